#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <regex>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

void Flush() {
  for (int i = 0; i < 10; ++i) {
    Application().ProcessMessages();
    if (!TThread::CheckSynchronize()) break;
  }
}

// The window on the manual clock with its private temporary folder; learning is off so that the
// first showing starts no download.
class MainState : public ::testing::Test {
 protected:
  void SetUp() override {
    ZpScriptCancel();
    ZpScriptClear();
    ZpScriptMessages().clear();
    zef::test::AppTestSettings();
    const char* tmp = std::getenv("TMPDIR");
    if (tmp) OldTmp = tmp;
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
    TzpSettings& s = ZpSettings();
    for (const char* key : {"fenster.layout", "fenster.links", "fenster.oben", "fenster.breite", "fenster.hoehe"})
      s.SetString(key, "");
    s.SetString("fenster.maximiert", "0");
    s.SetString("app.beenden.fragen", "0");
    s.SetString("lernen.aktiv", "0");
    TFmxClock::SetManual(true);
  }
  void TearDown() override {
    F.reset();
    Flush();
    TFmxClock::SetManual(false);
    zef::app::detail::StopInstanceForTests();
    zef::app::detail::ResetScriptForTests();
    if (OldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", OldTmp.c_str(), 1);
  }
  void Make() {
    F.reset();
    F = std::make_unique<TzpMainForm>(nullptr);
    Flush();
  }
  void Show() {
    F->ShowMain();
    Flush();
  }
  // Ctrl+Z without a document: its command fails inside the key event.
  // Ctrl+O whose command fails unexpectedly.
  void PressFailingShortcut() {
    if (!F->Visible()) Show();
    F->OnCommandProbe = [](const std::string&) { throw Exception("Unerwarteter Testfehler."); };
    QTest::keyClick(F->Widget(), Qt::Key_O, Qt::ControlModifier);
    F->OnCommandProbe = nullptr;
    Flush();
  }
  std::string Jq(const std::string& AFilter) {
    const auto r = RunProgram({"jq", "-c", AFilter, ZpSettings().SettingsFile()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
  TTempDir Tmp;
  std::string OldTmp;
  std::unique_ptr<TzpMainForm> F;
};

// Closing stores bounds, window and ribbon state and the layout; the next window starts with them.
TEST_F(MainState, KeysAfterClosing) {
  Make();
  F->SetBounds(30, 40, 700, 500);
  bool can = false;
  F->FormCloseQuery(can);
  ASSERT_TRUE(can);
  EXPECT_EQ(Jq("[.\"fenster.links\", .\"fenster.oben\", .\"fenster.breite\", .\"fenster.hoehe\", "
               ".\"fenster.maximiert\", .\"fenster.menueband\"]"),
            "[30,40,700,500,\"0\",\"1\"]\n");
  EXPECT_EQ(Jq(".\"fenster.layout\" | fromjson | type"), "\"object\"\n");
  Make();
  EXPECT_EQ(F->Left(), 30);
  EXPECT_EQ(F->Top(), 40);
  EXPECT_EQ(F->Width(), 700);
  EXPECT_EQ(F->Height(), 500);
}

// The quit question comes first: refused, nothing else is asked and the window stays; with the
// setting off only the save questions remain.
TEST_F(MainState, QuitQuestion) {
  Make();
  ZpSettings().SetString("app.beenden.fragen", "1");
  ZpScriptCancel();
  bool can = true;
  F->FormCloseQuery(can);
  EXPECT_FALSE(can);
  ZpScriptAnswer({"Ja"});
  F->FormCloseQuery(can);
  EXPECT_TRUE(can);
  // Answered once, a second close attempt of the same quit asks no more.
  F->FormCloseQuery(can);
  EXPECT_TRUE(can);
  Make();
  ZpSettings().SetString("app.beenden.fragen", "0");
  F->FormCloseQuery(can);
  EXPECT_TRUE(can);
}

// Below 640 × 480 the stored bounds are left alone (the window keeps its built-in size).
TEST_F(MainState, RestoresOnlyFrom640By480) {
  struct Case {
    int32_t Width, Height;
    bool Restored;
  };
  for (const Case& c : {Case{639, 480, false}, Case{640, 479, false}, Case{640, 480, true}}) {
    ZpSettings().SetInt("fenster.links", 10);
    ZpSettings().SetInt("fenster.oben", 20);
    ZpSettings().SetInt("fenster.breite", c.Width);
    ZpSettings().SetInt("fenster.hoehe", c.Height);
    Make();
    EXPECT_EQ(F->Width() == c.Width && F->Height() == c.Height && F->Left() == 10, c.Restored)
        << c.Width << "x" << c.Height << " gave " << F->Width() << "x" << F->Height();
  }
}

// The timer stores only what changed: a second tick without a change leaves the file alone.
TEST_F(MainState, TicksWithoutChangeWriteOnce) {
  Make();
  Show();
  const std::string file = ZpSettings().SettingsFile();
  TFmxClock::Advance(1000);
  EXPECT_NE(ReadText(file).find("fenster.layout"), std::string::npos);
  WriteText(file, "unverändert");
  TFmxClock::Advance(1000);
  EXPECT_EQ(ReadText(file), "unverändert");
  F->SetBounds(50, 60, 720, 520);
  TFmxClock::Advance(1000);
  EXPECT_EQ(Jq(".\"fenster.breite\""), "720\n");
}

// Bounds whose title strip lies on no display are ignored; the maximised state still comes back.
TEST_F(MainState, BoundsOnAMissingDisplayAreIgnoredButMaximisedStays) {
  const TRect area = TScreen::Displays(0).WorkArea;
  ZpSettings().SetInt("fenster.links", area.Right + 2000);
  ZpSettings().SetInt("fenster.oben", 100);
  ZpSettings().SetInt("fenster.breite", 800);
  ZpSettings().SetInt("fenster.hoehe", 600);
  ZpSettings().SetString("fenster.maximiert", "1");
  Make();
  EXPECT_NE(F->Left(), area.Right + 2000);
  EXPECT_NE(F->Width(), 800);
  Show();
  EXPECT_TRUE(FmxIsMaximized(*F));
}

// A stored maximised window is maximised as it is first shown, not by a request after the showing
// that the window manager may take before it has placed the window; the stored bounds stay the
// normal ones.
TEST_F(MainState, StoredMaximisedWindowIsShownMaximised) {
  ZpSettings().SetInt("fenster.links", 20);
  ZpSettings().SetInt("fenster.oben", 30);
  ZpSettings().SetInt("fenster.breite", 700);
  ZpSettings().SetInt("fenster.hoehe", 500);
  ZpSettings().SetString("fenster.maximiert", "1");
  Make();
  F->ShowMain();
  ASSERT_NE(F->Widget()->windowHandle(), nullptr);
  EXPECT_TRUE(F->Widget()->windowHandle()->windowStates() & Qt::WindowMaximized);
  Flush();
  EXPECT_TRUE(FmxIsMaximized(*F));
  TFmxClock::Advance(1000);
  EXPECT_EQ(ZpSettings().GetString("fenster.maximiert", ""), "1");
  EXPECT_EQ(ZpSettings().GetInt("fenster.breite", 0), 700);
  FmxSetWindowState(*F, TWindowState::wsNormal);
  Flush();
  EXPECT_EQ(F->Width(), 700);
  EXPECT_EQ(F->Height(), 500);
}

// Minimising keeps the stored maximised flag; a maximised window keeps the last normal width.
TEST_F(MainState, MinimisingKeepsTheMaximisedFlag) {
  Make();
  Show();
  F->SetBounds(20, 30, 700, 500);
  TFmxClock::Advance(1000);
  EXPECT_EQ(ZpSettings().GetString("fenster.maximiert", ""), "0");
  for (const char* stored : {"0", "1"}) {
    if (std::string(stored) == "1") {
      FmxSetWindowState(*F, TWindowState::wsMaximized);
      Flush();
      TFmxClock::Advance(1000);
      EXPECT_EQ(ZpSettings().GetString("fenster.maximiert", ""), "1");
      EXPECT_EQ(ZpSettings().GetInt("fenster.breite", 0), 700);
    }
    FmxSetWindowState(*F, TWindowState::wsMinimized);
    Flush();
    TFmxClock::Advance(1000);
    EXPECT_EQ(ZpSettings().GetString("fenster.maximiert", ""), stored);
    FmxSetWindowState(*F, TWindowState::wsNormal);
    Flush();
  }
}

// A shortcut's failing command reaches the crash handler: one time-stamped line in memory and
// in the log, and no dialog while answers are scripted.
TEST_F(MainState, ShortcutExceptionIsLoggedOnce) {
  Make();
  PressFailingShortcut();
  ASSERT_EQ(F->Exceptions().size(), 1u);
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Exception: Unerwarteter Testfehler\.)");
  EXPECT_TRUE(std::regex_match(F->Exceptions()[0], line)) << F->Exceptions()[0];
  EXPECT_EQ(ReadText(ZpCrashLogFile()), F->Exceptions()[0] + "\n");
  EXPECT_EQ(ZpFeedbackDialog(), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(PrivateTempFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The handler goes with the window.
  F.reset();
  EXPECT_FALSE(Application().OnException);
}

// A symbolic link planted at the log's path is not written through; the line stays in memory.
TEST_F(MainState, PlantedLinkIsNotFollowed) {
  const std::string target = Tmp.File("fremd.txt");
  WriteText(target, "");
  ASSERT_EQ(::symlink(target.c_str(), ZpCrashLogFile().c_str()), 0);
  Make();
  PressFailingShortcut();
  EXPECT_EQ(F->Exceptions().size(), 1u);
  EXPECT_EQ(ReadText(target), "");
  struct stat st {};
  ASSERT_EQ(::lstat(ZpCrashLogFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A log past 1 MiB moves to "zefPDF.log.1" before the next line; one at the cap stays.
TEST_F(MainState, LogOverTheCapIsRotated) {
  const std::string log = ZpCrashLogFile(), old = log + ".1";
  Make();
  WriteText(log, std::string(1024 * 1024, 'x'));
  PressFailingShortcut();
  EXPECT_FALSE(FileExists(old));
  WriteText(log, std::string(1024 * 1024 + 1, 'y'));
  PressFailingShortcut();
  ASSERT_TRUE(FileExists(old));
  EXPECT_EQ(ReadText(old), std::string(1024 * 1024 + 1, 'y'));
  EXPECT_EQ(ReadText(log), F->Exceptions()[1] + "\n");
}

// Hostile bounds: a number beyond 32 bits is no width, a huge one is cut to the screen.
TEST_F(MainState, HostileWidthGivesDefaults) {
  const TRect area = TScreen::Displays(0).WorkArea;
  ZpSettings().SetInt("fenster.hoehe", 600);
  ZpSettings().SetString("fenster.breite", "99999999999");
  Make();
  EXPECT_EQ(F->Width(), 1200);
  // The same as a number in the file.
  ZpSettings().Save();
  const std::string file = ZpSettings().SettingsFile(), before = ReadText(file);
  const auto r = RunProgram({"jq", ".\"fenster.breite\" = 99999999999", file});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  WriteText(file, r.Output);
  ZpSettings().Load();
  Make();
  EXPECT_EQ(F->Width(), 1200);
  WriteText(file, before);
  ZpSettings().Load();
  ZpSettings().SetInt("fenster.breite", 2000000000);
  Make();
  EXPECT_LE(F->Width(), std::max(area.Width(), 640));
  EXPECT_LE(F->Height(), std::max(area.Height(), 480));
}

// Ten megabytes of garbage as the layout: the default arrangement, no crash.
TEST_F(MainState, HostileLayoutGivesTheDefault) {
  std::string noise;
  noise.reserve(10 * 1024 * 1024);
  uint32_t x = 12345;
  while (noise.size() < 10 * 1024 * 1024) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  // Unreadable, and readable but of no layout's shape.
  const std::string shapeless = R"({"type":"tabs","active":[1],"panels":")" + std::string(10 * 1024 * 1024, 'x') + "\"}";
  for (const std::string& layout : {std::string(5000, '[') + noise, shapeless}) {
    ZpSettings().SetString("fenster.layout", layout);
    Make();
    EXPECT_NE(F->Dock()->FindPanel("start"), nullptr);
  }
}

// A language setting naming no pack: the window builds in the fallback language.
TEST_F(MainState, LanguageWithoutPackGivesDefaults) {
  ZpSettings().SetString("ui.sprache", "xx/../../nichts");
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  EXPECT_EQ(ZpLanguageCurrent(), "en");
  Make();
  EXPECT_EQ(F->Ribbon()->PageCount(), 10);
  F.reset();
  ZpSettings().SetString("ui.sprache", "");
  zef::app::detail::ResetLanguageForTests();
}

}  // namespace

// A resize just before maximising is kept as the normal size; a collapsed ribbon comes back
// collapsed.
TEST_F(MainState, ResizeBeforeMaximisingAndCollapsedRibbon) {
  Make();
  Show();
  F->SetBounds(40, 50, 760, 540);
  Flush();
  FmxSetWindowState(*F, TWindowState::wsMaximized);
  Flush();
  TFmxClock::Advance(1000);
  EXPECT_EQ(ZpSettings().GetInt("fenster.breite", 0), 760);
  EXPECT_EQ(ZpSettings().GetInt("fenster.hoehe", 0), 540);
  for (const char* expanded : {"0", "1"}) {
    ZpSettings().SetString("fenster.menueband", expanded);
    F->RestoreLayout();
    EXPECT_EQ(F->Ribbon()->Expanded(), std::string(expanded) == "1");
  }
}
