// Reading mode, full screen, the presentation window, reading aloud, hostile view commands, the
// capture settings dialog and the quit request of the desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Speech.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"

namespace zefPDFApp_Main_Reading_test {

using zef::test::FlushQueued;
using zef::test::MessageOf;
using zef::test::ToBytes;

// Pages of 200 × 300; the first one carries a line of text when AText is not empty.
std::string PagesPdf(int32_t ACount, const std::string& AText = "") {
  std::string kids;
  for (int32_t i = 0; i < ACount; ++i) kids += std::to_string(5 + i) + " 0 R ";
  const std::string ops = AText.empty() ? "" : "BT /F1 14 Tf 20 200 Td " + zef::test::PdfLiteral(AText) + " Tj ET";
  std::vector<std::string> objects = {
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ACount) + ">>",
      "<</Length " + std::to_string(ops.size()) + ">>stream\n" + ops + "\nendstream",
      "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
  for (int32_t i = 0; i < ACount; ++i)
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources <</Font <</F1 4 0 R>>>>" +
                      std::string(i == 0 ? " /Contents 3 0 R" : "") + ">>");
  return zef::test::MakePdf(objects);
}

class MainReading : public zef::test::TMainWindowTest {
 protected:
  void PrepareSettings() override {
    ZpSettings().SetString("app.beenden.fragen", "0");
    zef::app::detail::ResetLanguageForTests();
  }
  void TearDown() override {
    if (Application().MainForm() == F.get()) Application().SetMainForm(nullptr);
    ZpStopSpeaking();
    zef::app::detail::SetSpeechWaveFileForTests("");
    TMainWindowTest::TearDown();
  }
  TzpPageView* Open(int32_t APages, const std::string& AText = "") {
    F->OpenBytes("folien.pdf", ToBytes(PagesPdf(APages, AText)), "");
    return F->ActiveTab()->View;
  }
  zef::test::TTempDir Dir;
};

// Reading mode hides ribbon and status bar; full screen brings reading mode along, and the
// second "view.fullscreen" returns to the normal window with both bars.
TEST_F(MainReading, ReadingModeAndFullScreen) {
  const TRectF normal = F->Dock()->AbsoluteRect();
  F->ExecuteCommand("view.reading");
  EXPECT_TRUE(F->ReadingMode());
  // The documents take the room of the bars.
  EXPECT_LT(F->Dock()->AbsoluteRect().Top, normal.Top);
  EXPECT_GT(F->Dock()->AbsoluteRect().Height(), normal.Height());
  EXPECT_FALSE(F->Ribbon()->Visible());
  EXPECT_FALSE(F->StatusBar()->Visible());
  F->ExecuteCommand("view.reading");
  EXPECT_FALSE(F->ReadingMode());
  EXPECT_TRUE(F->Ribbon()->Visible());

  F->ExecuteCommand("view.fullscreen");
  EXPECT_TRUE(FmxIsFullScreen(*F));
  EXPECT_TRUE(F->ReadingMode());
  EXPECT_FALSE(F->Ribbon()->Visible());
  F->ExecuteCommand("view.fullscreen");
  EXPECT_FALSE(FmxIsFullScreen(*F));
  EXPECT_FALSE(F->ReadingMode());
  EXPECT_TRUE(F->Ribbon()->Visible());
  EXPECT_TRUE(F->StatusBar()->Visible());

  // Escape leaves reading mode, and full screen with it.
  F->ExecuteCommand("view.reading");
  F->KeyDown(27, 0, {});
  EXPECT_FALSE(F->ReadingMode());
  EXPECT_TRUE(F->Ribbon()->Visible());
  F->ExecuteCommand("view.fullscreen");
  F->KeyDown(27, 0, {});
  EXPECT_FALSE(FmxIsFullScreen(*F));
  EXPECT_FALSE(F->ReadingMode());
  EXPECT_TRUE(F->StatusBar()->Visible());
}

// The presentation opens on the active page, fitted; arrows, page keys and space turn pages
// within the document; Escape closes it and frees it later, never inside its key handler; a
// closed tab takes its presentation along.
TEST_F(MainReading, PresentationKeysAndLifecycle) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("view.present"); }), "Kein Dokument geöffnet.");
  EXPECT_EQ(F->PresentationWindow(), nullptr);
  TzpPageView* v = Open(3);
  v->GoToPage(1);
  F->ExecuteCommand("view.present");
  TForm* p = F->PresentationWindow();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->BorderStyle, TFmxFormBorderStyle::None);
  EXPECT_EQ(p->Fill.Color, 0xFF000000u);
  EXPECT_TRUE(FmxIsFullScreen(*p));
  TzpPageView* shown = nullptr;
  for (int32_t i = 0; i < p->ChildrenCount(); ++i)
    if (auto* pv = dynamic_cast<TzpPageView*>(p->Children(i))) shown = pv;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->CurrentPage(), 1);
  EXPECT_EQ(shown->ZoomMode(), zmFitPage);
  EXPECT_FALSE(shown->CanFocus()) << "the window takes the keys, not the view";
  EXPECT_EQ(shown->Background(), 0xFF000000u) << "black around the pages too";
  struct Step {
    uint16_t Key;
    char32_t Char;
    int32_t Page;
  };
  for (const Step& s : {Step{39, 0, 2}, Step{0, U' ', 2}, Step{34, 0, 2}, Step{37, 0, 1}, Step{38, 0, 0},
                        Step{33, 0, 0}, Step{40, 0, 1}}) {
    p->KeyDown(s.Key, s.Char, {});
    EXPECT_EQ(shown->CurrentPage(), s.Page) << s.Key << " " << static_cast<int>(s.Char);
  }
  EXPECT_EQ(v->CurrentPage(), 1);  // the window's own view stays where it was

  // The wheel turns whole pages: a notch one page, small touchpad steps once they add up to one.
  const auto wheel = [&](int32_t ADelta) {
    bool handled = false;
    for (int32_t i = 0; i < shown->ChildrenCount(); ++i)
      if (auto* box = dynamic_cast<TPaintBox*>(shown->Children(i)); box && box->OnMouseWheel)
        box->OnMouseWheel(box, {}, ADelta, handled);
    return handled;
  };
  ASSERT_TRUE(wheel(-120));
  EXPECT_EQ(shown->CurrentPage(), 2);
  wheel(120);
  EXPECT_EQ(shown->CurrentPage(), 1);
  wheel(-40);
  wheel(-40);
  EXPECT_EQ(shown->CurrentPage(), 1);
  wheel(-40);
  EXPECT_EQ(shown->CurrentPage(), 2);
  wheel(-120);
  EXPECT_EQ(shown->CurrentPage(), 2) << "the last page stays";

  // Escape comes back to the window on the page last shown.
  p->KeyDown(27, 0, {});
  EXPECT_EQ(v->CurrentPage(), 2);
  EXPECT_EQ(F->PresentationWindow(), p);  // still alive after its own key handler
  EXPECT_FALSE(p->Visible());
  FlushQueued();
  EXPECT_EQ(F->PresentationWindow(), nullptr);

  F->ExecuteCommand("view.present");
  ASSERT_NE(F->PresentationWindow(), nullptr);
  F->ActiveTab()->Doc->SetModified(false);
  F->ExecuteCommand("file.close");
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(F->PresentationWindow(), nullptr);
}

// Hostile view commands: far, negative and zero page numbers leave the view where it is; a
// thousand zoom steps stop at the largest zoom.
TEST_F(MainReading, HostilePageNumbersAndZoomSteps) {
  TzpPageView* v = Open(3);
  F->ExecuteCommand("view.page:2");
  ASSERT_EQ(v->CurrentPage(), 1);
  for (const char* arg : {"999999", "0", "-1", "-2147483648", "2147483647"}) {
    F->ExecuteCommand(std::string("view.page:") + arg);
    EXPECT_EQ(v->CurrentPage(), 1) << arg;
  }
  for (int i = 0; i < 1000; ++i) F->ExecuteCommand("view.zoomin");
  EXPECT_DOUBLE_EQ(v->Zoom(), 8.0);
  for (int i = 0; i < 1000; ++i) F->ExecuteCommand("view.zoomout");
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.1);
}

// Reading aloud: without the speech tool the message comes before the document is looked at;
// with it, the current page's text is spoken (here into a wave file) and a page without text
// only stops a running reading.
TEST_F(MainReading, SpeakReadsThePageAndStops) {
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "/usr/bin:/bin";
  ::setenv("PATH", "/nonexistent", 1);
  const std::string missing = MessageOf([&] { F->ExecuteCommand("view.speak"); });
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(missing, "Keine Sprachausgabe des Systems gefunden.");
  ZEF_REQUIRE_TOOLS("espeak-ng");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("view.speak"); }), "Kein Dokument geöffnet.");
  F->ExecuteCommand("view.speakstop");  // nothing to stop

  TzpPageView* v = Open(2, "Guten Tag, liebe Leser.");
  const std::string wav = Dir.File("seite.wav");
  zef::app::detail::SetSpeechWaveFileForTests(wav);
  F->ExecuteCommand("view.speak");
  const pid_t pid = ZpSpeakingPid();
  ASSERT_GT(pid, 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  F->ExecuteCommand("view.speakstop");
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_GT(std::filesystem::file_size(wav), 1000u);

  v->GoToPage(1);
  std::filesystem::remove(wav);
  F->ExecuteCommand("view.speak");
  EXPECT_EQ(ZpSpeakingPid(), 0);
  EXPECT_FALSE(std::filesystem::exists(wav));
}

// Every "file." and "view." command of the ribbon and the backstage reaches its handler.
TEST_F(MainReading, NoFileOrViewCommandOfTheRibbonIsHeldBack) {
  int32_t seen = 0;
  for (const auto& e : F->RibbonControls()) {
    const TzpCommandParts c = ZpSplitCommand(e.Control->TagString);
    if (c.Group != "file" && c.Group != "view") continue;
    ++seen;
    EXPECT_FALSE(ZpCommandUnavailable(c.Group, c.Name)) << e.Control->TagString;
  }
  EXPECT_GT(seen, 20);
  // Those that need a document say so instead of doing nothing.
  for (const char* c : {"file.print", "file.printadv", "file.printlayout", "file.savepdfa", "view.present"})
    EXPECT_EQ(MessageOf([&] { F->ExecuteCommand(c); }), "Kein Dokument geöffnet.") << c;
  for (const char* name : {"invoicesettings", "reading", "fullscreen", "present", "speak", "speakstop"})
    EXPECT_FALSE(ZpCommandUnavailable(name[0] == 'i' ? "file" : "view", name)) << name;
}

// The capture settings: presets from the settings, Cancel changes nothing, OK stores trimmed texts and the
// switches, and a reset shows its note in the status bar.
TEST_F(MainReading, InvoiceSettingsDialog) {
  // Earlier tests of this process may have stored any of them.
  ZpSetCaptureTarget(etZugferd);
  for (const auto& [key, value] : {std::pair{"erfassen.ordner", "/vorher"}, {"erfassen.drucker.auto", "1"},
                                   {"erfassen.eigene_firma", ""}, {"lernen.aktiv", "1"}, {"lernen.teilen", "0"}})
    ZpSettings().SetString(key, value);
  std::vector<TzpField> f = zef::app::detail::InvoiceSettingsFields("/start");
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].Value, ZpTargetName(etZugferd));
  EXPECT_EQ(f[0].Choices.size(), 3u);
  EXPECT_EQ(f[1].Kind, fkFolder);
  EXPECT_EQ(f[1].Choices, std::vector<std::string>{"/start"});
  EXPECT_EQ(f[2].Value, "Ja");
  EXPECT_EQ(f[4].Value, "Ja");
  EXPECT_EQ(f[5].Value, "Nein");
  EXPECT_EQ(f[5].Choices, (std::vector<std::string>{"Nein", "Ja"}));
  EXPECT_EQ(f[6].Value, "Nein");

  ZpScriptCancel();
  F->ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(ZpSettings().GetString("lernen.teilen", ""), "0");
  EXPECT_EQ(ZpSettings().GetString("erfassen.ordner", ""), "/vorher");

  ZpScriptAnswer({"XRechnung (CII)", "  " + Dir.Path() + "/aus  ", "Nein", " ACME GmbH; Beta AG ", "Nein", "Nein",
                  "Nein"});
  F->ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(ZpCaptureTarget(), etXRechnungCii);
  EXPECT_EQ(ZpSettings().GetString("erfassen.ordner", ""), Dir.Path() + "/aus");
  EXPECT_EQ(ZpSettings().GetString("erfassen.drucker.auto", ""), "0");
  EXPECT_EQ(ZpSettings().GetString("erfassen.eigene_firma", ""), "ACME GmbH; Beta AG");
  EXPECT_EQ(ZpSettings().GetString("lernen.aktiv", ""), "0");
  EXPECT_EQ(ZpSettings().GetString("lernen.teilen", ""), "0");
  EXPECT_EQ(zef::app::detail::InvoiceSettingsFields("")[2].Value, "Nein");

  // Only the reset changes: the folder may be emptied, and the note shows.
  ZpScriptAnswer({"XRechnung (CII)", " ", "Nein", "", "Ja", "Nein", "Ja"});
  F->ExecuteCommand("file.invoicesettings");
  EXPECT_EQ(ZpSettings().GetString("erfassen.ordner", "absent"), "");
  EXPECT_EQ(ZpSettings().GetString("lernen.aktiv", ""), "1");
  EXPECT_EQ(F->StatusBar()->LeftText(), "Gelerntes zurückgesetzt – Grundmodell wird wieder verwendet.");
  // Later tests of this process see the defaults again.
  ZpSetCaptureTarget(etZugferd);
  ZpSettings().SetString("erfassen.drucker.auto", "1");
}

// A quit request of the desktop goes through the close query: refused while a save runs (the
// save finishes), refused when the save question is cancelled (the document stays open), and
// granted without a question when no window exists.
TEST_F(MainReading, QuitRequestGoesThroughTheCloseQuery) {
  EXPECT_TRUE(Application().TerminateQueryAll());  // no main form yet
  Open(2);
  F->ActiveTab()->Doc->SetModified(true);
  Application().SetMainForm(F.get());
  F->Show();
  const std::string file = Dir.File("gespeichert.pdf");
  bool during = true;
  ZpBusy(
      "Speichern",
      [&] {
        during = Application().TerminateQueryAll();
        F->ActiveTab()->Doc->SaveTo(file, false);
      },
      true);
  EXPECT_FALSE(during);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(F->ActiveTab()->Doc->Modified());
  EXPECT_EQ(TpdfDocument::LoadFromFile(file)->PageCount(), 2);

  F->ActiveTab()->Doc->SetModified(true);
  ZpScriptCancel();
  EXPECT_FALSE(Application().Terminate());
  EXPECT_FALSE(Application().Terminated());
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_TRUE(F->Visible());
}

}  // namespace zefPDFApp_Main_Reading_test
