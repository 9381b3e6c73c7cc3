// The installer script run by /bin/sh against recording stand-ins of hdiutil, ditto, open and
// sleep, and the launch's refusals.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/zefPDFApp.Update.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Lays out a disk image folder and an installed bundle in a temporary folder. The version file in
// each bundle holds "new" or "old", so reading it from the installed place tells which bundle is
// there.
class UpdateScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("sh", "mktemp");
    std::filesystem::create_directories(FDir.File("stubs"));
    std::filesystem::create_directories(FDir.File("image/zefPDF.app/Contents"));
    std::filesystem::create_directories(FDir.File("Applications/zefPDF.app/Contents"));
    std::filesystem::create_directories(FDir.File("home/.Trash"));
    WriteText(FDir.File("image/zefPDF.app/Contents/version"), "new");
    WriteText(FDir.File("Applications/zefPDF.app/Contents/version"), "old");
    WriteText(FDir.File("update.dmg"), "image");
    // Appends the command's name and arguments as one line. The tests search this record and count
    // its lines, so a stub must write one line per call.
    const std::string record = "echo \"$(basename \"$0\") $*\" >>\"$STUB_LOG\"\n";
    // The sixth argument is the mount point, after attach, three flags and -mountpoint, so the
    // stub depends on the order in which the script passes them. Detaching deletes the folder in
    // place of unmounting it.
    Stub("hdiutil", record + "if [ \"$1\" = attach ]; then cp -R \"$FAKE_IMAGE/zefPDF.app\" \"$6/\"; fi\n"
                             "if [ \"$1\" = detach ]; then rm -rf \"$2\"; fi\n");
    Stub("ditto", record + "[ -z \"$DITTO_FAIL\" ] || exit 1\ncp -R \"$1\" \"$2\"\n");
    // Fails on request when the source ends in .neu and passes other moves on. The full path
    // /bin/mv keeps the stub, which comes first on PATH, from calling itself.
    Stub("mv", "case \"$1\" in *.neu) [ -z \"$MV_FAIL\" ] || exit 1;; esac\nexec /bin/mv \"$@\"\n");
    Stub("open", record);
    // Returns at once, so the script's waiting costs no time.
    Stub("sleep", record);
    WriteText(FDir.File("update.sh"), ZpUpdateInstallerScript());
  }
  void Stub(const std::string& AName, const std::string& ABody) {
    const std::string path = FDir.File("stubs/" + AName);
    WriteText(path, "#!/bin/sh\n" + ABody);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // Runs the script for the process APid; the stubs' record.
  std::string Run(pid_t APid, const std::vector<std::string>& AEnv = {}) {
    std::vector<std::string> argv = {"env", "PATH=" + FDir.File("stubs") + ":/usr/bin:/bin", "HOME=" + FDir.File("home"),
                                     "STUB_LOG=" + FDir.File("stubs.log"), "FAKE_IMAGE=" + FDir.File("image")};
    argv.insert(argv.end(), AEnv.begin(), AEnv.end());
    for (const std::string& a : {std::string("/bin/sh"), FDir.File("update.sh"), std::to_string(APid),
                                 FDir.File("update.dmg"), FDir.File("Applications/zefPDF.app"), FDir.File("update.log")})
      argv.push_back(a);
    FExit = RunProgram(argv).ExitCode;
    return std::filesystem::exists(FDir.File("stubs.log")) ? ReadText(FDir.File("stubs.log")) : "";
  }
  // The id of a process that has ended.
  static pid_t EndedProcess() {
    // The child leaves with _exit, so it runs none of the test program's exit handlers. Without
    // waitpid it would stay a zombie, whose id still counts as an existing process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }
  std::string Installed() { return ReadText(FDir.File("Applications/zefPDF.app/Contents/version")); }

  TTempDir FDir;
  int FExit = -1;
};

TEST_F(UpdateScript, PassesShellChecks) {
  ZEF_REQUIRE_TOOLS("shellcheck");
  const TRunResult syntax = RunProgram({"sh", "-n", FDir.File("update.sh")});
  EXPECT_EQ(syntax.ExitCode, 0) << syntax.Output;
  const TRunResult lint = RunProgram({"shellcheck", "-s", "sh", FDir.File("update.sh")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
}

TEST_F(UpdateScript, ReplacesTheBundleAndStartsIt) {
  const std::string record = Run(EndedProcess());
  EXPECT_EQ(FExit, 0) << ReadText(FDir.File("update.log"));
  EXPECT_EQ(Installed(), "new");
  EXPECT_FALSE(std::filesystem::exists(FDir.File("update.dmg")));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("Applications/.zefPDF.app.alt")));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("Applications/.zefPDF.app.neu")));
  // Just the start of the mount point is compared, as its ending differs from run to run.
  EXPECT_NE(record.find("hdiutil attach -nobrowse -noautoopen -readonly -mountpoint /tmp/zefpdf-update."), std::string::npos);
  EXPECT_NE(record.find("open " + FDir.File("Applications/zefPDF.app") + "\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("sleep"), std::string::npos);
}

// DITTO_FAIL stops the script while copying, MV_FAIL when the .neu copy is to be moved into place.
// In both cases the old bundle must stand under its own name with no .alt or .neu beside it, the
// image must be detached, and the update file is kept and opened instead of the program.
TEST_F(UpdateScript, FailedCopyKeepsTheOldBundle) {
  for (const char* failure : {"DITTO_FAIL=1", "MV_FAIL=1"}) {
    // The stubs append, so lines from the first round would otherwise satisfy the checks of the
    // second.
    std::filesystem::remove(FDir.File("stubs.log"));
    const std::string record = Run(EndedProcess(), {failure});
    EXPECT_EQ(Installed(), "old") << failure;
    EXPECT_TRUE(std::filesystem::exists(FDir.File("update.dmg")));
    EXPECT_FALSE(std::filesystem::exists(FDir.File("Applications/.zefPDF.app.alt"))) << failure;
    EXPECT_FALSE(std::filesystem::exists(FDir.File("Applications/.zefPDF.app.neu"))) << failure;
    EXPECT_NE(record.find("hdiutil detach"), std::string::npos) << failure;
    EXPECT_NE(record.find("open " + FDir.File("update.dmg") + "\n"), std::string::npos) << record;
  }
}

TEST_F(UpdateScript, StillRunningProcessKeepsItsBundle) {
  const std::string record = Run(getpid());
  EXPECT_EQ(Installed(), "old");
  // The test's own process outlives the script, so the script waits until it gives up: 180 waits
  // and the closing open make 181 lines.
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 181) << record;
  EXPECT_EQ(record.find("hdiutil"), std::string::npos);
  EXPECT_TRUE(record.ends_with("open " + FDir.File("update.dmg") + "\n")) << record;
}

TEST(UpdateInstall, BundleAndLaunchRefusals) {
  // The bundle is the path up to the folder ending in .app, which is also found as .APP and
  // returned as written. Contents/MacOS is not required below it, and does not make a bundle by
  // itself.
  const std::pair<const char*, const char*> bundles[] = {
      {"/Applications/zefPDF.app/Contents/MacOS/zefPDF", "/Applications/zefPDF.app"},
      {"/Applications/zefPDF.APP/contents/macos/zefPDF", "/Applications/zefPDF.APP"},
      {"/home/u/build/zefPDF", ""},
      {"/Applications/zefPDF.app/zefPDF", "/Applications/zefPDF.app"},
      {"/x/Contents/MacOS/zefPDF", ""},
  };
  for (const auto& [exe, bundle] : bundles) EXPECT_EQ(ZpAppBundleOfExecutable(exe), bundle) << exe;

  TTempDir dir;
  std::string error;
  EXPECT_FALSE(TzpUpdateInstaller::LaunchInstaller(dir.File("missing.dmg"), "/x/zefPDF", error));
  EXPECT_EQ(error, "Das geprüfte Update-Setup wurde nicht gefunden.");
  std::filesystem::create_directories(dir.File("it's"));
  // The image exists this time, so the refusal comes from the apostrophe in its path, and it comes
  // before the script is written beside the image.
  WriteText(dir.File("it's/u.dmg"), "x");
  EXPECT_FALSE(TzpUpdateInstaller::LaunchInstaller(dir.File("it's/u.dmg"), "/x/zefPDF", error));
  EXPECT_EQ(error, "Der Installationspfad enthält ungültige Zeichen.");
  EXPECT_FALSE(std::filesystem::exists(dir.File("it's/zefpdf-update.sh")));
}

TEST(UpdateInstall, WindowsSetupParameters) {
  TTempDir dir;
  // The spaces around the value must be trimmed for the program's folder to be found below it. A
  // program there is set up with /CURRENTUSER, one elsewhere with /ALLUSERS.
  setenv("LOCALAPPDATA", (" " + dir.Path() + " ").c_str(), 1);
  EXPECT_EQ(TzpUpdateInstaller::BuildInstallerParameters(dir.File("Programs/zefPDF/zefPDF.exe")),
            "/CURRENTUSER /DIR=\"" + dir.File("Programs/zefPDF") +
                "\" /SILENT /SP- /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /ZEFPDFUPDATE=1");
  EXPECT_TRUE(TzpUpdateInstaller::BuildInstallerParameters("/opt/zefPDF/zefPDF.exe").starts_with("/ALLUSERS /DIR=\"/opt/zefPDF\""));
  // A double quote in the path would end the quoted /DIR value early, so it is refused.
  EXPECT_THROW(TzpUpdateInstaller::BuildInstallerParameters("/opt/a\"b/zefPDF.exe"), Exception);
  unsetenv("LOCALAPPDATA");
}

}  // namespace

namespace {

// A stand-in xdg-open on PATH records its arguments; the test waits for its record to appear.
TEST(UpdateInstall, OpenExternalUrl) {
  for (const char* url : {"ftp://example.org/a", "file:///etc/passwd", "javascript:x", "-h"})
    EXPECT_THROW(ZpOpenExternalUrl(url), Exception) << url;
  TTempDir dir;
  const std::string fifo = dir.File("record");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // printf repeats its format for each argument, so the record is the argument count and then the
  // arguments. "1|" at the front proves that the address arrived as one piece, with its space,
  // quotes and $(id) untouched by a shell.
  WriteText(dir.File("xdg-open"), "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >" + fifo + "\n");
  std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);
  ZpOpenExternalUrl("HTTPS://example.org/a b?x='1';$(id)");
  setenv("PATH", oldPath.c_str(), 1);
  // Opening the FIFO blocks until the stand-in writes, so no polling is needed.
  EXPECT_EQ(ReadText(fifo), "1|HTTPS://example.org/a b?x='1';$(id)|");
}

}  // namespace
