#include "app/services/zefPDFApp.Instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

std::vector<std::string> FilesIn(const std::string& AFolder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(AFolder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own cache folder, so its instance folder starts empty.
class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CACHE_HOME");
    FOldCache = old ? old : "";
    FHadCache = old != nullptr;
    setenv("XDG_CACHE_HOME", FCache.Path().c_str(), 1);
    FFolder = zef::app::detail::InstanceFolder();
    ZpSetProgramArgs({"zefPDF"});
  }
  void TearDown() override {
    zef::app::detail::StopInstanceForTests();
    if (FHadCache)
      setenv("XDG_CACHE_HOME", FOldCache.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    ZpSetProgramArgs({"zefPDF"});
  }
  std::string FOldCache;
  bool FHadCache = false;
  // A process-id file naming APid, written ASecondsAgo seconds ago (negative: in the future).
  void PidFile(const std::string& AContent, int ASecondsAgo = 0) {
    fs::create_directories(FFolder);
    WriteText(FFolder + "/zefPDF.pid", AContent);
    // A time in the future gets half a second more: the check comes a moment after the touch and
    // counts whole seconds.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const int64_t at = now - int64_t{ASecondsAgo} * 1000 + (ASecondsAgo < 0 ? 500 : 0);
    char when[64];
    std::snprintf(when, sizeof when, "@%lld.%03d", static_cast<long long>(at / 1000), static_cast<int>(at % 1000));
    ASSERT_EQ(RunProgram({"touch", "-d", when, FFolder + "/zefPDF.pid"}).ExitCode, 0);
  }
  TTempDir FCache;
  std::string FFolder;
};

// The parent process (the test runner) lives and may be signalled: it stands in for a primary.
TEST_F(Instance, LivenessOfThePrimary) {
  const std::string parent = std::to_string(::getppid());
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const struct {
    std::string Content;
    int Age;
    bool Live;
  } cases[] = {
      {parent, 0, true},
      {" " + parent + "\n", 14, true},
      {parent, 16, false},
      {parent, -16, false},
      {std::to_string(::getpid()), 0, false},
      {std::to_string(child), 0, false},  // ended
      {"keine Zahl", 0, false},
      {"", 0, false},
      {"99999999999999", 0, false},  // would wrap into a process group
      {"-1", 0, false},
      {"0", 0, false},
  };
  for (const auto& c : cases) {
    PidFile(c.Content, c.Age);
    EXPECT_EQ(ZpForwardToRunningInstance(), c.Live) << c.Content << " aged " << c.Age;
    for (const std::string& n : FilesIn(FFolder))
      if (n != "zefPDF.pid") fs::remove(FFolder + "/" + n);
  }
  fs::remove(FFolder + "/zefPDF.pid");
  fs::create_directory(FFolder + "/zefPDF.pid");  // a folder of that name is no primary
  EXPECT_FALSE(ZpForwardToRunningInstance());
}

TEST_F(Instance, HandOverWritesOneArgumentFile) {
  PidFile(std::to_string(::getppid()));
  for (const char* own : {"--SelfTest", "--screenshots", "--neuerungen=1", "--farbwahl", "--druckerwache"}) {
    ZpSetProgramArgs({"zefPDF", "a.pdf", own});
    EXPECT_FALSE(ZpForwardToRunningInstance()) << own;
  }
  EXPECT_EQ(FilesIn(FFolder), std::vector<std::string>{"zefPDF.pid"});

  const fs::path cwd = fs::current_path();
  const std::string suffix = "-" + std::to_string(::getpid()) + ".args";
  const struct {
    std::vector<std::string> Args;
    std::string Content;
  } cases[] = {
      {{"zefPDF", "a.pdf", "--befehl=file.open", " ", "../b.pdf"},
       (cwd / "a.pdf").string() + "\n--befehl=file.open\n" + (cwd.parent_path() / "b.pdf").string() + "\n"},
      {{"zefPDF"}, "--vordergrund\n"},
  };
  for (const auto& c : cases) {
    ZpSetProgramArgs(c.Args);
    ASSERT_TRUE(ZpForwardToRunningInstance());
    const auto names = FilesIn(FFolder);
    ASSERT_EQ(names.size(), 2u);  // the argument file and the process-id file; no temporary file
    ASSERT_EQ(names[0].size(), 17 + suffix.size()) << names[0];
    EXPECT_EQ(names[0].substr(17), suffix);
    EXPECT_EQ(ReadText(FFolder + "/" + names[0]), c.Content);
    fs::remove(FFolder + "/" + names[0]);
  }

  // The temporary file cannot be written: no hand-over, the start runs on its own.
  fs::create_directory(FFolder + "/." + std::to_string(::getpid()) + ".tmp");
  EXPECT_FALSE(ZpForwardToRunningInstance());
}

TEST_F(Instance, PollStepTakesArgumentFilesInOrder) {
  Application().Initialize();
  std::vector<std::vector<std::string>> got;
  bool fail = false;
  ZpInstanceListen([&](const std::vector<std::string>& args) {
    got.push_back(args);
    if (fail) throw std::runtime_error("handler");
  });
  ZpInstanceListen([&](const std::vector<std::string>& args) {  // replaces the handler only
    got.push_back(args);
    if (fail) throw std::runtime_error("handler");
  });
  struct stat st {};
  ASSERT_EQ(::stat(FFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadText(FFolder + "/zefPDF.pid"), std::to_string(::getpid()));
  WriteText(FFolder + "/20260101120000000-20.args", "b\n");
  WriteText(FFolder + "/20260101120000000-100.args", "a1\r\na2\rö\xFF\n");
  WriteText(FFolder + "/.4711.tmp", "nie\n");
  WriteText(FFolder + "/notiz.txt", "nie\n");
  ASSERT_EQ(::mkfifo((FFolder + "/x.args").c_str(), 0600), 0);
  WriteText(FCache.File("draussen"), "geheim\n");
  fs::create_symlink(FCache.File("draussen"), FFolder + "/y.args");
  {
    std::ofstream big(FFolder + "/z.args");
  }
  fs::resize_file(FFolder + "/z.args", 100u << 20);

  ZpBusy("Beschäftigt", [] { TzpInstanceTimer::Tick(nullptr); }, true);
  EXPECT_TRUE(got.empty()) << "nothing is taken while busy";

  TzpInstanceTimer::Tick(nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"a1", "a2", "ö\xEF\xBF\xBD"}));
  EXPECT_EQ(got[1], std::vector<std::string>{"b"});
  EXPECT_EQ(FilesIn(FFolder),
            (std::vector<std::string>{".4711.tmp", "notiz.txt", "x.args", "y.args", "z.args", "zefPDF.pid"}));
  EXPECT_EQ(ReadText(FCache.File("draussen")), "geheim\n");

  for (const char* n : {"x.args", "y.args", "z.args"}) fs::remove(FFolder + "/" + n);
  WriteText(FFolder + "/1-1.args", "eins\n");
  WriteText(FFolder + "/2-1.args", "zwei\n");
  got.clear();
  fail = true;
  EXPECT_THROW(TzpInstanceTimer::Tick(nullptr), std::runtime_error);
  EXPECT_EQ(got, std::vector<std::vector<std::string>>{{"eins"}});
  fail = false;
  TzpInstanceTimer::Tick(nullptr);
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"eins"}, {"zwei"}}));
}

// The primary keeps its process-id file fresh from a thread of its own, so a start while a
// message box holds the window still finds it; a file another primary took over is left alone.
TEST_F(Instance, KeepAliveRenewsOnlyTheOwnProcessIdFile) {
  Application().Initialize();
  ZpInstanceListen([](const std::vector<std::string>&) {});
  EXPECT_TRUE(zef::app::detail::InstanceKeepAliveRunning());
  const auto age = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((FFolder + "/zefPDF.pid").c_str(), &st), 0);
    return std::time(nullptr) - st.st_mtim.tv_sec;
  };
  PidFile(std::to_string(::getpid()), 20);  // as if the poll timer had stood for 20 s
  EXPECT_GE(age(), 19);
  EXPECT_TRUE(zef::app::detail::InstanceKeepAliveTouch());
  EXPECT_LE(age(), 1);
  PidFile(std::to_string(::getppid()), 20);
  EXPECT_FALSE(zef::app::detail::InstanceKeepAliveTouch());
  EXPECT_GE(age(), 19);
  zef::app::detail::StopInstanceForTests();
  EXPECT_FALSE(zef::app::detail::InstanceKeepAliveRunning());
}

// A window that goes drops its handler: later argument files wait instead of reaching it; a
// handler another window installed stays.
TEST_F(Instance, AGoneOwnersHandlerIsDropped) {
  Application().Initialize();
  int first = 0, second = 0;
  const int ownerA = 0, ownerB = 0;
  ZpInstanceListen([&](const std::vector<std::string>&) { ++first; }, &ownerA);
  ZpInstanceForgetHandler(&ownerB);  // not the one that installed it: stays
  WriteText(FFolder + "/1-1.args", "eins\n");
  TzpInstanceTimer::Tick(nullptr);
  EXPECT_EQ(first, 1);
  ZpInstanceForgetHandler(&ownerA);
  WriteText(FFolder + "/2-1.args", "zwei\n");
  TzpInstanceTimer::Tick(nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(fs::exists(FFolder + "/2-1.args")) << "the file waits for the next handler";
  ZpInstanceListen([&](const std::vector<std::string>&) { ++second; }, &ownerB);
  TzpInstanceTimer::Tick(nullptr);
  EXPECT_EQ(second, 1);
}

// The real program as a second start hands its arguments to a running primary and ends.
TEST_F(Instance, SecondStartOfTheProgramHandsOver) {
  FILE* host = ::popen((std::string(ZEF_INSTANCE_HOST) + " 2").c_str(), "r");
  ASSERT_NE(host, nullptr);
  char line[4096];
  ASSERT_NE(std::fgets(line, sizeof line, host), nullptr);
  EXPECT_STREQ(line, "listening\n");
  struct stat st {};
  ASSERT_EQ(::stat(FFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadText(FFolder + "/zefPDF.pid").find('\n'), std::string::npos);

  TTempDir work;
  const fs::path here = fs::current_path();
  fs::current_path(work.Path());
  const auto first = RunProgram({ZEF_PROGRAM, "a.pdf"});
  const auto second = RunProgram({ZEF_PROGRAM});
  // Kept in its own process, this start opens its window: without a display it fails.
  const auto selftest =
      RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", ZEF_PROGRAM, "--neuerungen"});
  fs::current_path(here);
  EXPECT_EQ(first.ExitCode, 0) << first.Output;
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_NE(selftest.ExitCode, 0) << "kept its own process";

  std::string received;
  while (std::fgets(line, sizeof line, host)) received += line;
  EXPECT_EQ(::pclose(host), 0);
  EXPECT_EQ(received, work.File("a.pdf") + "\n--vordergrund\n");
  EXPECT_FALSE(fs::exists(FFolder + "/zefPDF.pid")) << "the primary removes its process-id file";
}

}  // namespace
