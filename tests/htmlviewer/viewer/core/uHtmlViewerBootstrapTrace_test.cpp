// The start-up trace: off unless the variable holds more than blanks, appended to the file in the
// private temporary folder, never through a symbolic link planted at its name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerBootstrapTrace.h"
#include "platform/rtl/zefRtl.Files.h"

namespace uHtmlViewerBootstrapTrace_test {

namespace fs = std::filesystem;

class HtmlViewerBootstrapTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    FSavedTmp = tmp ? tmp : "";
    FHadTmp = tmp != nullptr;
    FRoot = fs::temp_directory_path() / ("zef-trace-test-" + std::to_string(::getpid()));
    fs::remove_all(FRoot);
    fs::create_directories(FRoot);
    ::setenv("TMPDIR", FRoot.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kBootstrapTraceVariable);
    if (FHadTmp)
      ::setenv("TMPDIR", FSavedTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(FRoot);
  }
  std::string Read(const fs::path& APath) {
    std::ifstream in(APath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path FRoot;
  std::string FSavedTmp;
  bool FHadTmp = false;
};

TEST_F(HtmlViewerBootstrapTrace, WritesTwoLinesPerStartOnlyWhenAsked) {
  const fs::path log = fs::path(PrivateTempFolder()) / kBootstrapTraceFileName;
  for (const char* value : {static_cast<const char*>(nullptr), " \t"}) {
    if (value)
      ::setenv(kBootstrapTraceVariable, value, 1);
    else
      ::unsetenv(kBootstrapTraceVariable);
    WriteUnitBootstrapTrace("initialization-start");
    EXPECT_FALSE(fs::exists(log));
  }
  ::setenv(kBootstrapTraceVariable, "1", 1);
  for (int start = 0; start < 2; ++start) {
    WriteUnitBootstrapTrace("initialization-start");
    WriteUnitBootstrapTrace("initialization-done");
  }
  const std::string text = Read(log);
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // "yyyy-mm-dd hh:nn:ss.zzz  uHtmlViewer  text"
    ASSERT_GE(line.size(), 23u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[19], '.');
    EXPECT_EQ(line.substr(23, 15), "  uHtmlViewer  ");
    EXPECT_TRUE(line.ends_with(n % 2 == 0 ? "initialization-start" : "initialization-done"));
    ++n;
  }
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(text.ends_with("\n"));
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(HtmlViewerBootstrapTrace, DoesNotFollowALinkAtItsName) {
  const fs::path log = fs::path(PrivateTempFolder()) / kBootstrapTraceFileName;
  const fs::path victim = FRoot / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, log);
  ::setenv(kBootstrapTraceVariable, "yes", 1);
  WriteUnitBootstrapTrace("initialization-start");
  EXPECT_EQ(Read(victim), "keep");
}

}  // namespace uHtmlViewerBootstrapTrace_test
