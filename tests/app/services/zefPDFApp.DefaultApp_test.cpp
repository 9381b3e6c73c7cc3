// The default PDF program through xdg-mime in a private XDG tree: reading the handler, taking
// it over, and the starter's wait for an idle main window.
#include "app/services/zefPDFApp.DefaultApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Sets an environment variable for the scope and puts the old value back.
class TEnvVar {
 public:
  TEnvVar(const char* AName, const std::string& AValue) : FName(AName) {
    // The text getenv returns may be overwritten or freed by a later setenv, so it is copied into
    // FOld before the variable changes.
    const char* old = std::getenv(AName);
    // Unset and set-but-empty are different states. FHad tells them apart, so the destructor
    // removes a variable that did not exist instead of leaving it empty.
    FHad = old != nullptr;
    if (FHad) FOld = old;
    ::setenv(AName, AValue.c_str(), 1);
  }
  ~TEnvVar() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// XDG folders with another PDF program as the handler; our entry only when asked for. The
// program named by an entry's Exec must be on PATH for xdg-mime to accept it.
class DefaultApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests query and change the real xdg-mime, so everything below redirects it into FDir
    // before a test body runs.
    ZEF_REQUIRE_TOOLS("xdg-mime");
    AppTestSettings();
    for (const char* sub : {"data/applications", "config", "dirs/applications", "bin"})
      std::filesystem::create_directories(FDir.File(sub));
    WriteText(FDir.File("dirs/applications/other-viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=application/pdf;\n");
    WriteText(FDir.File("config/mimeapps.list"), "[Default Applications]\napplication/pdf=other-viewer.desktop\n");
    // Our desktop entry needs a program of this name on PATH. A stub that exits at once is enough,
    // but it must be executable, hence the permissions on the next line.
    WriteText(FDir.File("bin/zefPDF"), "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(FDir.File("bin/zefPDF"), std::filesystem::perms::owner_all);
    FVars.emplace_back(std::make_unique<TEnvVar>("XDG_DATA_HOME", FDir.File("data")));
    FVars.emplace_back(std::make_unique<TEnvVar>("XDG_CONFIG_HOME", FDir.File("config")));
    FVars.emplace_back(std::make_unique<TEnvVar>("XDG_DATA_DIRS", FDir.File("dirs")));
    // This folder is never created, so no system-wide mimeapps.list can override the one written
    // above.
    FVars.emplace_back(std::make_unique<TEnvVar>("XDG_CONFIG_DIRS", FDir.File("config-dirs")));
    FVars.emplace_back(std::make_unique<TEnvVar>("XDG_CURRENT_DESKTOP", ""));
    const char* path = std::getenv("PATH");
    // The private bin folder goes first and the rest of PATH stays, because xdg-mime and the tools
    // it calls are still needed.
    FVars.emplace_back(std::make_unique<TEnvVar>("PATH", FDir.File("bin") + ":" + (path ? path : "/usr/bin:/bin")));
    ZpScriptClear();
    ZpScriptMessages().clear();
  }
  void TearDown() override {
    ZpScriptClear();
    // The setting is not part of FDir, so it has to be cleared by hand or the next test would
    // start with the question suppressed.
    ZpSettings().SetString("pdf.standard.nichtfragen", "");
  }
  // Copies the shipped entry into the private XDG_DATA_HOME. Another AName installs the same
  // content under a different id.
  void InstallOurEntry(const std::string& AName = "zefpdf.desktop") {
    WriteText(FDir.File("data/applications/" + AName), ReadText(ZEF_SOURCE_DIR "/app/zefpdf.desktop"));
  }
  // Asks xdg-mime itself, so the tests compare against an answer that does not come from the code
  // under test. Only the first line counts; without a line break find gives npos and substr keeps
  // the whole output.
  std::string Handler() {
    const TRunResult r = RunProgram({"xdg-mime", "query", "default", "application/pdf"});
    return r.Output.substr(0, r.Output.find('\n'));
  }

  TTempDir FDir;
  // Declared after FDir and therefore destroyed before it: the environment is restored while the
  // folders it points to still exist.
  std::vector<std::unique_ptr<TEnvVar>> FVars;
};

TEST_F(DefaultApp, StateTakeOverAndReadBack) {
  // Without our entry there is nothing to be the handler with.
  EXPECT_EQ(ZpDefaultAppOwnId(), "");
  // The three states met in this test are 0 when there is no usable entry of ours, 2 when another
  // program is the handler and 1 when we are.
  EXPECT_EQ(ZpDefaultPdfAppState(), 0);
  ZpScriptAnswer({});
  // The argument false silences only the success message; a failure is still reported, as the next
  // two checks show.
  EXPECT_FALSE(ZpMakeDefaultPdfApp(false));
  ASSERT_EQ(ZpScriptMessages().size(), 1u);
  EXPECT_NE(ZpScriptMessages()[0].find("konnte nicht festgelegt werden"), std::string::npos);
  EXPECT_EQ(Handler(), "other-viewer.desktop");

  InstallOurEntry();
  EXPECT_EQ(ZpDefaultAppOwnId(), "zefpdf.desktop");
  EXPECT_EQ(ZpDefaultPdfAppState(), 2);
  ZpScriptMessages().clear();
  EXPECT_TRUE(ZpMakeDefaultPdfApp(true));
  ASSERT_EQ(ZpScriptMessages().size(), 1u);
  EXPECT_NE(ZpScriptMessages()[0].find("ist jetzt das Standardprogramm"), std::string::npos);
  EXPECT_EQ(Handler(), "zefpdf.desktop");
  EXPECT_EQ(ZpDefaultPdfAppState(), 1);

  // The start-up path announces nothing on success.
  ZpScriptMessages().clear();
  EXPECT_TRUE(ZpMakeDefaultPdfApp(false));
  EXPECT_TRUE(ZpScriptMessages().empty());
}

TEST_F(DefaultApp, HandlerInOtherLetterCaseIsUs) {
  InstallOurEntry();
  // Both spellings are now installed, and the handler is the one that differs from the id
  // zefpdf.desktop only in letter case.
  WriteText(FDir.File("data/applications/ZefPDF.desktop"), ReadText(ZEF_SOURCE_DIR "/app/zefpdf.desktop"));
  WriteText(FDir.File("config/mimeapps.list"), "[Default Applications]\napplication/pdf=ZefPDF.desktop\n");
  // Confirms that xdg-mime accepts the mixed-case entry; otherwise the state check below would be
  // testing a different handler.
  ASSERT_EQ(Handler(), "ZefPDF.desktop");
  EXPECT_EQ(ZpDefaultPdfAppState(), 1);
}

TEST_F(DefaultApp, EntryWithoutPdfIsUndetermined) {
  WriteText(FDir.File("data/applications/zefpdf.desktop"),
            "[Desktop Entry]\nType=Application\nName=zefPDF\nExec=zefPDF %F\nMimeType=image/png;\n");
  // The entry exists but does not list application/pdf, so the result is 0 and not 2, although
  // another program is the handler.
  EXPECT_EQ(ZpDefaultPdfAppState(), 0);
  // Type names match regardless of case and of blanks around them, while the key must match whole:
  // X-MimeType does not count as MimeType.
  EXPECT_TRUE(ZpDesktopEntryHandlesPdf("[Desktop Entry]\nMimeType=image/png; Application/PDF ;\n"));
  EXPECT_FALSE(ZpDesktopEntryHandlesPdf("[Desktop Entry]\nX-MimeType=application/pdf;\n"));
}

TEST_F(DefaultApp, WhenTheStartUpCheckRuns) {
  const std::string probe = ZpDefaultAppProbeFile();
  std::filesystem::create_directories(std::filesystem::path(probe).parent_path());
  const std::string cwd = std::filesystem::current_path().string();
  // The relative argument zefPDF.pdf can only expand to the probe file from its own folder. The
  // old working directory is put back after the loop, since it applies to the whole process.
  std::filesystem::current_path(std::filesystem::path(probe).parent_path());
  struct TCase {
    std::vector<std::string> Args;
    std::string Setting;
    bool Wanted;
  } cases[] = {
      {{}, "", true},
      {{}, "0", true},
      {{}, "1", false},
      {{"--selftest=alle"}, "", false},
      {{"--screenshots"}, "", false},
      {{"brief.pdf"}, "", true},
      {{probe}, "", false},
      {{"zefPDF.pdf"}, "", false},  // relative, expands to the probe file
      {{std::filesystem::path(probe).parent_path().string() + "/ZEFPDF.PDF"}, "", false},
  };
  for (const TCase& c : cases) {
    // An empty value and "0" both leave the check on; only "1" turns it off.
    ZpSettings().SetString("pdf.standard.nichtfragen", c.Setting);
    EXPECT_EQ(ZpDefaultAppCheckWanted(c.Args), c.Wanted) << (c.Args.empty() ? "" : c.Args[0]) << " " << c.Setting;
  }
  std::filesystem::current_path(cwd);
}

TEST_F(DefaultApp, StarterWaitsForIdleWindowAndGivesUp) {
  const TzpStarterView idle{true, false, true, false};
  // Each busy view differs from the idle one in exactly one flag, so each condition is shown to
  // block on its own.
  const TzpStarterView busy[] = {{false, false, true, false}, {true, true, true, false}, {true, false, false, false},
                                 {true, false, true, true}};
  for (const TzpStarterView& view : busy) {
    TzpDefaultAppWait wait;
    EXPECT_EQ(wait.Tick(view), TzpStarterStep::Wait);
    EXPECT_EQ(wait.Tick(idle), TzpStarterStep::Show);
    EXPECT_EQ(wait.Tick(idle), TzpStarterStep::Drop);  // at most once
  }
  // A modal dialog that stays open: the 1500th tick (600000 ms) still waits, the next drops.
  TzpDefaultAppWait wait;
  // The loop makes 1499 ticks and the line after it the 1500th. At 600000 ms in total, one tick
  // counts as 400 ms.
  for (int i = 1; i < 1500; ++i) ASSERT_EQ(wait.Tick(busy[3]), TzpStarterStep::Wait);
  EXPECT_EQ(wait.Tick(busy[3]), TzpStarterStep::Wait);
  EXPECT_EQ(wait.Waited(), 600000);
  // The limit wins over the view: even an idle window no longer gets the question.
  EXPECT_EQ(wait.Tick(idle), TzpStarterStep::Drop);
}

TEST_F(DefaultApp, DontAskStoresOneWithEitherButton) {
  InstallOurEntry();
  ZpScriptAnswer({});
  // The order matters: "no" runs first, while the other viewer is still the handler, because "yes"
  // changes it for good.
  for (const bool yes : {false, true}) {
    ZpSettings().SetString("pdf.standard.nichtfragen", "");
    ZpDefaultAppApplyAnswer(yes, true);
    EXPECT_TRUE(ZpDefaultAppAskSuppressed());
    EXPECT_EQ(Handler(), yes ? "zefpdf.desktop" : "other-viewer.desktop");
  }
  ZpSettings().SetString("pdf.standard.nichtfragen", "");
  // With the box unticked nothing is stored, so the question may come again.
  ZpDefaultAppApplyAnswer(false, false);
  EXPECT_FALSE(ZpDefaultAppAskSuppressed());
  EXPECT_TRUE(ZpScriptMessages().empty());
}

// The starter goes quietly when the main window goes while it waits, and after asking when
// the window is idle (here the question is suppressed meanwhile, so nothing is shown).
TEST_F(DefaultApp, StarterEndsWithItsWindowOrAfterTheAskStep) {
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  auto* starter = new TzpDefaultAppStarter(form.get());
  EXPECT_EQ(ZpDefaultAppStarter(), starter);
  EXPECT_TRUE(starter->FTimer->Enabled());
  starter->FTimer->Fire();  // hidden window: it waits
  EXPECT_TRUE(starter->FTimer->Enabled());
  form.reset();
  // The starter is still read after its form is gone: it stops its timer at once but goes away
  // only when the queue is drained below. Reading it after that loop would touch a dead object.
  EXPECT_FALSE(starter->FTimer->Enabled());
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(ZpDefaultAppStarter(), nullptr);

  form = std::make_unique<TForm>(nullptr);
  form->Show();
  starter = new TzpDefaultAppStarter(form.get());
  // Set after the starter was created, so the suppression has to be noticed at the tick, not at
  // construction.
  ZpSettings().SetString("pdf.standard.nichtfragen", "1");
  starter->FTimer->Fire();
  EXPECT_FALSE(starter->FTimer->Enabled());
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(ZpDefaultAppStarter(), nullptr);
  ZpSettings().SetString("pdf.standard.nichtfragen", "");
}

}  // namespace

namespace {

TEST(DefaultAppDialog, LayoutFitsGermanAndDoubledTexts) {
  EXPECT_EQ(ZpDefaultAppDialogLayoutProblems(), "");
  Application().Initialize();
  TzpDefaultAppForm form(nullptr);
  const int32_t narrow = form.ClientWidth();
  EXPECT_EQ(narrow, 460);
  // A pseudo-locale that doubles every text: the window widens and the question wraps.
  for (TTextControl* c : std::initializer_list<TTextControl*>{form.FText, form.FCheck, form.FYes, form.FNo})
    c->SetText(c->Text() + " " + c->Text());
  form.Relayout();
  EXPECT_EQ(ZpDefaultAppLayoutProblemsOf(form), "");
  EXPECT_GT(form.ClientWidth(), narrow);
  // The check finds what it is there for.
  form.FCheck->SetIsChecked(true);
  form.FYes->ModalResult = mrNone;
  // Same top as the Yes button and only 4 to the right of its left edge, so the two are bound to
  // overlap.
  form.FNo->SetBounds(form.FYes->BoundsRect().Left + 4, form.FYes->BoundsRect().Top, 200, 28);
  const std::string problems = ZpDefaultAppLayoutProblemsOf(form);
  EXPECT_NE(problems.find("überlappt TButton"), std::string::npos) << problems;
  EXPECT_NE(problems.find("ist vorab angekreuzt; "), std::string::npos);
  EXPECT_NE(problems.find("ohne Ergebnis; "), std::string::npos);
}

TEST(DefaultAppDialog, AnswerAndTickBoxComeBack) {
  Application().Initialize();
  // Each step runs once the dialog is modal and presses a button as a user would.
  const auto onDialog = [](std::function<void(TzpDefaultAppForm*)> AStep) {
    // The hook only queues the step. Run directly, it would press a button before the modal loop
    // could take the result.
    zef::app::detail::SetDialogHook([AStep](TForm* AForm) {
      TThread::ForceQueue(nullptr, [AStep, AForm] { AStep(dynamic_cast<TzpDefaultAppForm*>(AForm)); });
    });
  };
  bool dontAsk = false;
  onDialog([](TzpDefaultAppForm* AForm) {
    ASSERT_NE(AForm, nullptr);
    AForm->FCheck->SetIsChecked(true);
    AForm->FNo->Click();
  });
  EXPECT_FALSE(ZpAskDefaultPdfApp(dontAsk));
  EXPECT_TRUE(dontAsk);
  onDialog([](TzpDefaultAppForm* AForm) { AForm->FYes->Click(); });
  EXPECT_TRUE(ZpAskDefaultPdfApp(dontAsk));
  // dontAsk went in as true from the first round; the unticked box must overwrite it.
  EXPECT_FALSE(dontAsk);
  // The hook is global, so it would otherwise act on dialogs opened by later tests.
  zef::app::detail::SetDialogHook(nullptr);
}

}  // namespace
