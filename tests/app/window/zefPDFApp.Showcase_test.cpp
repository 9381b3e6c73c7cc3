// The showcase's output folder as the arguments name it; the run itself is judged by
// scripts/showcase-check after the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Showcase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "platform/rtl/zefRtl.Files.h"

TEST(Showcase, OutputFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  struct {
    std::vector<std::string> Args;
    std::string Folder;
  } const cases[] = {
      {{"zefPDF", "--screenshots"}, PrivateTempFolder() + "/zefPDF-screenshots/"},
      {{"zefPDF", "--SCREENSHOTS=\"/tmp/a b\""}, "/tmp/a b/"},
      {{"zefPDF", "--screenshots=/tmp/x", "--screenshots=/tmp/y/"}, "/tmp/y/"},
      {{"zefPDF", "--screenshots=rel/../bilder"}, cwd + "/bilder/"},
      // The program's own path is no argument.
      {{"--screenshots=/tmp/z"}, PrivateTempFolder() + "/zefPDF-screenshots/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZpShowcaseFolder(c.Args), c.Folder) << c.Args.back();
}

namespace {

class ShowcaseRun : public zef::test::TMainWindowTest {};

// A window whose theme command fails and which opens no file: the failed commands stand in the
// index between their neighbours, the missing document ends the script with its exception
// after the captures that need none, and the run ends with 1.
TEST_F(ShowcaseRun, FailedStepsStandInTheIndexAndSetTheExitCode) {
  zef::test::TTempDir dir;
  ZpSetProgramArgs({"zefPDF", "--screenshots=" + dir.Path()});
  F->OnCommandProbe = [this](const std::string& ACommand) {
    if (ACommand == "view.theme:hell") throw Exception("kaputt");
    if (ACommand.rfind("file.openpath:", 0) == 0) return;
    // The real command runs without the probe, which comes back however the command ends.
    auto probe = std::move(F->OnCommandProbe);
    F->OnCommandProbe = nullptr;
    struct TRestore {
      TzpMainForm* Form;
      std::function<void(const std::string&)>& Probe;
      ~TRestore() { Form->OnCommandProbe = std::move(Probe); }
    } restore{F.get(), probe};
    F->ExecuteCommand(ACommand);
  };
  F->Show();
  TzpShowcase showcase(F.get());
  int32_t code = -1;
  showcase.OnFinished = [&](int32_t AExitCode) { code = AExitCode; };
  showcase.Tick();
  EXPECT_EQ(code, 1);
  const std::vector<std::string>& lines = showcase.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "FEHLER view.theme:hell: kaputt");
  EXPECT_EQ(lines.back(), "FEHLER Ausnahme Exception: kein aktives Dokument");
  // Without a document the embedding fails too; its line stands right before the first capture.
  EXPECT_EQ(lines[1], "FEHLER invoice.embed: Kein Dokument geöffnet.");
  EXPECT_EQ(lines[2].substr(0, 10), "start.png\t");
  const std::string index = zef::test::ReadText(dir.File("screenshots.txt"));
  EXPECT_EQ(index.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(index.find("geöffnet.\nstart.png\t"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("start.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Projektbericht-Q3-2026.pdf")));
}

}  // namespace
