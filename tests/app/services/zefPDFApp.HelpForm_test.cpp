#include "app/services/zefPDFApp.HelpForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_HelpForm_test {

namespace {

class HelpForm : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::test::AppTestSettings();
    Application().Initialize();
    ZpHelpShutdown();
    // The shipped German pack of the build.
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::SetHelpReaderForTests({});
    zef::app::detail::LanguageState().Current = "de";
  }
  void TearDown() override {
    ZpHelpShutdown();
    Application().SetMainForm(nullptr);
  }
  static void SetStored(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    ZpSettings().SetInt("hilfe.links", ALeft);
    ZpSettings().SetInt("hilfe.oben", ATop);
    ZpSettings().SetInt("hilfe.breite", AWidth);
    ZpSettings().SetInt("hilfe.hoehe", AHeight);
  }
  static void Link(TzpHelpForm* AForm, const char16_t* AHref) {
    AForm->Viewer()->Handlers().OnLinkActivate(AForm->Viewer()->Viewport(), {AHref, false, u""});
  }
  // The viewer holds the page as it prepared it, with marks of its own between the tags: the
  // page shown is told by its heading and the inserted style sheet.
  static bool ShowsPage(TzpHelpForm* AForm, const std::string& AId) {
    std::string page;
    if (!ZpHelpPageHtml(AId, page)) return false;
    const size_t h1 = page.find("<h1>"), end = page.find("</h1>");
    if (h1 == std::string::npos || end == std::string::npos) return false;
    const std::string shown = Utf16ToUtf8(AForm->Viewer()->Html());
    return shown.find(page.substr(h1 + 4, end - h1 - 4) + "</h1>") != std::string::npos &&
           shown.find("h1{font-size:22px") != std::string::npos && shown.find("HILFE-CSS") == std::string::npos;
  }
};

// Where the window opens: the stored place when it is whole, else centred on the main window at
// least 640 by 420; closing it stores the place unless it is maximised.
TEST_F(HelpForm, GeometryFromTheSettings) {
  TForm main(nullptr);
  main.SetBounds(100, 50, 1280, 800);
  Application().SetMainForm(&main);
  const struct {
    int32_t Left, Top, Width, Height;
    int32_t WantLeft, WantTop, WantWidth, WantHeight;
  } rows[] = {
      {-1, -1, 1100, 760, 190, 70, 1100, 760},   // nothing stored yet: the defaults, centred
      {300, 200, 500, 600, 420, 150, 640, 600},  // too narrow: centred at 640, the place ignored
      {300, 200, 900, 300, 290, 240, 900, 420},  // too low: centred at 420
      {30, 40, 900, 700, 30, 40, 900, 700},      // whole: as stored
      {30, -5, 900, 700, 290, 100, 900, 700},    // top unset
  };
  for (const auto& r : rows) {
    SetStored(r.Left, r.Top, r.Width, r.Height);
    TzpHelpForm form;
    EXPECT_EQ((std::vector<int32_t>{form.Left(), form.Top(), form.Width(), form.Height()}),
              (std::vector<int32_t>{r.WantLeft, r.WantTop, r.WantWidth, r.WantHeight}))
        << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height;
  }
  EXPECT_EQ(FmxConstraints(*std::make_unique<TzpHelpForm>()).MinWidth, 640);

  SetStored(30, 40, 900, 700);
  TzpHelpForm form;
  form.Show();
  FmxSetWindowState(form, TWindowState::wsMaximized);
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(ZpSettings().GetInt("hilfe.breite", 0), 900);
  FmxSetWindowState(form, TWindowState::wsNormal);
  form.SetBounds(60, 70, 1000, 650);
  form.Show();
  form.Close();
  EXPECT_EQ((std::vector<int32_t>{ZpSettings().GetInt("hilfe.links", 0), ZpSettings().GetInt("hilfe.oben", 0),
                                  ZpSettings().GetInt("hilfe.breite", 0), ZpSettings().GetInt("hilfe.hoehe", 0)}),
            (std::vector<int32_t>{form.Left(), form.Top(), 1000, 650}));
}

// History through links, buttons and keys: the topic shown last is added once, back twice and
// then a new topic drops the forward entries; "HILFE:" in capitals navigates, ftp does nothing;
// Escape hides the window, which keeps its history for the next ZpShowHelp.
TEST_F(HelpForm, HistoryLinksAndKeys) {
  ZpShowHelp("seiten");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->Caption(), "zefPDF-Hilfe");
  EXPECT_FALSE(form->Viewer()->AllowRemoteImages());
  EXPECT_FALSE(form->Viewer()->EnableJavaScriptEngine());
  EXPECT_EQ(form->Current(), "seiten");
  EXPECT_TRUE(ShowsPage(form, "seiten"));
  Link(form, u" HILFE:drucken ");
  EXPECT_EQ(form->Current(), "drucken");
  EXPECT_TRUE(ShowsPage(form, "drucken"));
  Link(form, u"ftp://zefwerk.example/drucken");
  Link(form, u"hilfe:drucken");  // the topic shown last: no second entry
  Link(form, u"hilfe:kennwort");
  EXPECT_EQ(form->History().Ids(), (std::vector<std::string>{"seiten", "drucken", "kennwort"}));
  EXPECT_TRUE(form->BackButton()->Enabled());
  EXPECT_FALSE(form->ForwardButton()->Enabled());

  form->BackButton()->Click();
  form->KeyDown(vk::Left, 0, ssAlt);
  EXPECT_EQ(form->Current(), "seiten");
  EXPECT_TRUE(ShowsPage(form, "seiten"));
  EXPECT_FALSE(form->BackButton()->Enabled());
  EXPECT_TRUE(form->ForwardButton()->Enabled());
  form->KeyDown(vk::Right, 0, ssAlt);
  EXPECT_EQ(form->Current(), "drucken");
  form->KeyDown(vk::Left, 0, 0);  // without Alt nothing moves
  EXPECT_EQ(form->Current(), "drucken");
  form->GoBack();
  Link(form, u"hilfe:optimieren");
  EXPECT_EQ(form->History().Ids(), (std::vector<std::string>{"seiten", "optimieren"}));
  EXPECT_FALSE(form->ForwardButton()->Enabled());
  // An unknown topic shows the start page.
  Link(form, u"hilfe:gibt-es-nicht");
  EXPECT_EQ(form->Current(), "start");

  // F1 is swallowed, other keys pass on; Escape hides.
  uint16_t key = vk::F1;
  char32_t ch = 0;
  form->OnKeyDown(form, key, ch, 0);
  EXPECT_EQ(key, 0);
  key = 'A';
  ch = U'a';
  form->OnKeyDown(form, key, ch, 0);
  EXPECT_EQ(key, 'A');
  form->KeyDown(vk::Escape, 0, 0);
  EXPECT_FALSE(form->Visible());
  ZpShowHelp("");
  EXPECT_EQ(ZpHelpWindow(), form);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->History().Ids(), (std::vector<std::string>{"seiten", "optimieren", "start"}));
  const std::string trace = ZpHelpTrace();
  EXPECT_EQ(trace.rfind("Fenster ", 0), 0u) << trace;
  EXPECT_NE(trace.find(" | Betrachter: Szene "), std::string::npos) << trace;
  ZpHelpShutdown();
  EXPECT_EQ(ZpHelpWindow(), nullptr);
  EXPECT_EQ(ZpHelpTrace().find("Betrachter"), std::string::npos);
}

// The list shows every topic, filtered by title and search text as typed; choosing a row opens
// its topic, and the row of the topic shown is selected.
TEST_F(HelpForm, TopicListFilterAndSelection) {
  ZpShowHelp("start");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ListIds().size(), ZpHelpTopics().size());
  EXPECT_EQ(form->SearchEdit()->TextPrompt(), "Hilfe durchsuchen …");
  const auto row = [&](const std::string& AId) {
    const auto& ids = form->ListIds();
    const auto it = std::find(ids.begin(), ids.end(), AId);
    return it == ids.end() ? -1 : static_cast<int32_t>(it - ids.begin());
  };
  EXPECT_EQ(form->TopicList()->ItemIndex(), row("start"));
  form->SearchEdit()->SetText("  KENNWORT ");
  std::vector<std::string> want;
  for (const TzpHelpTopic& t : ZpHelpListTopics("kennwort")) want.push_back(t.Id);
  EXPECT_EQ(form->ListIds(), want);
  ASSERT_NE(row("kennwort"), -1);
  EXPECT_LT(form->ListIds().size(), ZpHelpTopics().size());
  form->TopicList()->SetItemIndex(row("kennwort"));
  EXPECT_EQ(form->Current(), "kennwort");
  EXPECT_EQ(form->History().Ids().back(), "kennwort");
  form->SearchEdit()->SetText("xyzzy-quux");
  EXPECT_TRUE(form->ListIds().empty());
  form->SearchEdit()->SetText("");
  EXPECT_EQ(form->TopicList()->ItemIndex(), row("kennwort"));
  EXPECT_EQ(form->Current(), "kennwort");
}

// Web and mail links and the online button reach xdg-open; hilfe: links and others do not.
TEST_F(HelpForm, ExternalLinksAndTheOnlineManual) {
  zef::test::TXdgOpenStub opener;
  ZpShowHelp("start");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  for (const char16_t* link : {u"ftp://zefwerk.example/", u"file:///etc/passwd", u"javascript:alert(1)",
                               u" https://zefwerk.example/a ", u"http://zefwerk.example/b", u"mailto:hilfe@zefwerk.example"})
    Link(form, link);
  form->OnlineButton()->Click();
  const std::vector<std::string> calls = opener.Calls(4);
  std::vector<std::string> want{ZpHelpOnlineManualUrl(), "http://zefwerk.example/b", "https://zefwerk.example/a",
                                "mailto:hilfe@zefwerk.example"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(ZpHelpOnlineManualUrl().starts_with("https://")) << ZpHelpOnlineManualUrl();
  EXPECT_TRUE(ZpHelpOnlineManualUrl().ends_with("/zefpdf/handbuch/")) << ZpHelpOnlineManualUrl();
  EXPECT_EQ(form->Current(), "start");
}

// F1 in a dialog opens the window at the topic of its caption, "start" for an unknown one.
TEST_F(HelpForm, F1InDialogsOpensTheTopicOfTheCaption) {
  const std::pair<const char*, const char*> rows[] = {
      {"Kennwortschutz – a.pdf", "kennwort"}, {"Bereich abdecken", "schwaerzen"}, {"Ein Fenster ohne Thema", "start"}};
  for (const auto& [caption, topic] : rows) {
    TForm dialog(nullptr);
    dialog.SetCaption(caption);
    uint16_t key = vk::F1;
    char32_t ch = 0;
    TzpHelpKeys::FormKeyDown(&dialog, key, ch, 0);
    EXPECT_EQ(key, 0);
    ASSERT_NE(ZpHelpWindow(), nullptr);
    EXPECT_TRUE(ZpHelpWindow()->Visible());
    EXPECT_EQ(ZpHelpWindow()->Current(), topic) << caption;
  }
}

// Under French, Polish and Spanish the dialogs' translated captions open the chapter in that
// language, and the window lists the titles in that language.
TEST_F(HelpForm, F1InTranslatedDialogsOpensTheChapterInThatLanguage) {
  const std::pair<const char*, const char*> languages[] = {{"fr", "Caviarder"}, {"pl", "Zaczernianie"}, {"es", "Censurar"}};
  const std::pair<const char*, const char*> rows[] = {{"Kennwortschutz (AES-256)", "kennwort"},
                                                      {"Bereich abdecken", "schwaerzen"},
                                                      {"Drucken", "drucken"},
                                                      {"In PDF/A umwandeln", "pdfa"},
                                                      {"Rechnung (2/4): Verkäufer", "erechnung-erstellen"}};
  for (const auto& [lang, redactTitle] : languages) {
    zef::test::UseLanguage(lang);
    ZpHelpShutdown();
    for (const auto& [german, topic] : rows) {
      TForm dialog(nullptr);
      dialog.SetCaption(ZpTr(german));
      ASSERT_NE(dialog.Caption(), german) << lang;
      uint16_t key = vk::F1;
      char32_t ch = 0;
      TzpHelpKeys::FormKeyDown(&dialog, key, ch, 0);
      ASSERT_NE(ZpHelpWindow(), nullptr) << lang;
      EXPECT_EQ(ZpHelpWindow()->Current(), topic) << lang << ": " << dialog.Caption();
      std::string page;
      ASSERT_TRUE(ZpHelpPageHtml(topic, page)) << lang;
      EXPECT_NE(page.find(std::string("<html lang=\"") + lang + "\">"), std::string::npos) << lang << ": " << topic;
      EXPECT_TRUE(ShowsPage(ZpHelpWindow(), topic)) << lang << ": " << topic;
    }
    const std::vector<std::string>& ids = ZpHelpWindow()->ListIds();
    const auto at = std::find(ids.begin(), ids.end(), "schwaerzen");
    ASSERT_NE(at, ids.end()) << lang;
    EXPECT_EQ(ZpHelpWindow()->TopicList()->Items()[static_cast<size_t>(at - ids.begin())], redactTitle) << lang;
  }
  zef::test::UseLanguage("de");
}

// The splitter between list and page: dragging it widens or narrows the list, never below 160
// nor so far that the page gets less than 240.
TEST_F(HelpForm, SplitterSizesTheTopicPane) {
  SetStored(-1, -1, 1000, 700);
  ZpShowHelp("start");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  form->Realign();
  QWidget* splitter = form->Splitter()->Widget();
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(form->TopicPane()->Width(), 290);
  EXPECT_EQ(form->Splitter()->Width(), 6);
  EXPECT_EQ(form->Splitter()->Left(), 290);
  const auto drag = [&](int32_t ADx) {
    QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(3, 100));
    QTest::mouseMove(splitter, QPoint(3 + ADx, 100));
    QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(3 + ADx, 100));
    form->Realign();
    return form->TopicPane()->Width();
  };
  EXPECT_EQ(drag(100), 390);
  EXPECT_EQ(drag(-500), 160);
  // The page keeps 240 besides its margins (6 left, 12 right) and the splitter's 6.
  EXPECT_EQ(drag(2000), 1000 - 240 - 6 - 6 - 12);
  EXPECT_EQ(form->Viewer()->Width(), 240);
  EXPECT_EQ(form->Viewer()->Left(), 1000 - 240 - 12);
}

// F1 in a modal dialog: the help stands above the dialog and takes input until it is closed;
// opened from no dialog it is an ordinary window again.
TEST_F(HelpForm, AboveARunningDialog) {
  TForm dialog(nullptr);
  dialog.SetCaption("Kennwortschutz – a.pdf");
  bool checked = false;
  zef::test::WhenModal([&](TCommonCustomForm& AForm) {
    if (&AForm != &dialog) return false;
    uint16_t key = vk::F1;
    char32_t ch = 0;
    TzpHelpKeys::FormKeyDown(&dialog, key, ch, 0);
    TzpHelpForm* help = ZpHelpWindow();
    if (help) {
      EXPECT_TRUE(help->Visible());
      EXPECT_EQ(help->Current(), "kennwort");
      EXPECT_EQ(QApplication::activeModalWidget(), help->Widget());
      help->KeyDown(vk::Escape, 0, 0);
      EXPECT_EQ(QApplication::activeModalWidget(), dialog.Widget());
      checked = true;
    }
    dialog.SetModalResult(mrCancel);
    return true;
  });
  dialog.ShowModal();
  EXPECT_TRUE(checked);
  ZpShowHelp("start");
  ASSERT_NE(ZpHelpWindow(), nullptr);
  EXPECT_EQ(ZpHelpWindow()->Widget()->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Without any page, not even "start", the viewer says there is no help on the topic.
TEST_F(HelpForm, NoPageShowsTheMessage) {
  zef::app::detail::SetHelpReaderForTests([](TzpLibraryKind, const std::string&, TBytes&) { return false; });
  ZpShowHelp("drucken");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Current(), "start");
  EXPECT_EQ(Utf16ToUtf8(form->Viewer()->Viewport()->LoadingText()), "Zu diesem Thema gibt es noch keine Hilfe.");
  EXPECT_TRUE(form->ListIds().empty());
  ZpHelpShutdown();
  zef::app::detail::SetHelpReaderForTests({});
}

// A grab of the window: the page's heading in the help's blue and dark body text in the viewer,
// beside the list; Python's PIL reads the picture.
TEST_F(HelpForm, GrabShowsThePageBesideTheList) {
  if (!zef::test::HavePythonModule("PIL")) GTEST_SKIP() << "python3-pil missing";
  SetStored(-1, -1, 1000, 700);
  TFmxClock::SetManual(true);
  ZpShowHelp("drucken");
  TzpHelpForm* form = ZpHelpWindow();
  ASSERT_NE(form, nullptr);
  const auto settle = [] {
    for (int32_t i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
    }
    TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
  };
  // The deferred first paint runs to its exact scene.
  settle();
  TFmxClock::SetManual(false);
  const TRectF viewer = form->Viewer()->AbsoluteRect();
  zef::test::TTempDir dir;
  const std::string file = dir.File("hilfe.png");
  const std::vector<uint8_t> png = form->MakeScreenshotPng();
  zef::test::WriteText(file, std::string(png.begin(), png.end()));
  if (const char* keep = getenv("ZEF_KEEP_GRAB")) zef::test::WriteText(keep, std::string(png.begin(), png.end()));
  // Pixels of the heading colour (#1264A3) and of dark text (#1F2933) inside the viewer's area,
  // the first in logical units.
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
       "s = im.width / float(sys.argv[6])\nbox = [int(float(v) * s) for v in sys.argv[2:6]]\n"
       "px = im.crop(box).getdata()\n"
       "near = lambda p, c: all(abs(a - b) < 40 for a, b in zip(p, c))\n"
       "print(sum(near(p, (0x12, 0x64, 0xA3)) for p in px) / (s * s), sum(near(p, (0x1F, 0x29, 0x33)) for p in px))",
       file, std::to_string(viewer.Left), std::to_string(viewer.Top), std::to_string(viewer.Right),
       std::to_string(viewer.Bottom), std::to_string(form->ClientWidth())});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  double blue = 0;
  int64_t dark = 0;
  ASSERT_EQ(sscanf(r.Output.c_str(), "%lf %ld", &blue, &dark), 2) << r.Output;
  EXPECT_GT(blue, 100) << r.Output;
  EXPECT_GT(dark, 200) << r.Output;
}

// The main window takes the help window with it and keeps the help window's place for the next run.
class HelpWithMainWindow : public zef::test::TMainWindowTest {};

TEST_F(HelpWithMainWindow, GoesWithTheMainWindow) {
  ZpShowHelp("start");
  ASSERT_NE(ZpHelpWindow(), nullptr);
  ZpHelpWindow()->SetBounds(40, 50, 880, 610);
  ZpSettings().SetInt("hilfe.breite", 0);
  F.reset();
  EXPECT_EQ(ZpHelpWindow(), nullptr);
  EXPECT_EQ(ZpSettings().GetInt("hilfe.breite", 0), 880);
  EXPECT_EQ(ZpSettings().GetInt("hilfe.hoehe", 0), 610);
}

}  // namespace

}  // namespace zefPDFApp_HelpForm_test
