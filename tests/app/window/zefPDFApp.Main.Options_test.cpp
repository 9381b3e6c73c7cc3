#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {

using zef::test::FlushQueued;

using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

// A key of the saved settings file as jq reads it.
std::string SavedValue(const std::string& AKey) {
  const auto r = RunProgram({"jq", "-r", ".[\"" + AKey + "\"] // \"fehlt\"", ZpSettings().SettingsFile()});
  std::string out = r.Output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class MainOptions : public zef::test::TMainWindowTest {
 protected:
  void SetUp() override {
    PrepareWindow();
    // Window bounds an earlier test of this process stored would change the grabs' layout.
    for (const char* key : {"fenster.links", "fenster.oben", "fenster.breite", "fenster.hoehe"})
      ZpSettings().SetString(key, "");
    ZpSettings().SetString("fenster.maximiert", "0");
    ZpSettings().SetString("ui.sprache", "");
    // A style an earlier test chose would already stand in the chooser, so choosing it runs no change.
    ZpSettings().SetString("ui.style", "system");
    ZpSettings().SetString("app.beenden.fragen", "1");
    ZpSettings().SetString("umwandeln.kopie", "0");
    ZpSettings().Save();
    StyleBefore = ZpThemeAktuell();
  }
  void Create() {
    F = std::make_unique<TzpMainForm>(nullptr);
    F->OnRestart = [this] { ++Restarts; };
    F->OnClose = [this, inner = F->OnClose](TCommonCustomForm* AForm, TCloseAction& AAction) {
      ++Closes;
      if (inner) inner(AForm, AAction);
    };
    FlushQueued();
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    ZpSettings().SetString("ui.sprache", "");
    ZpSettings().SetString("ui.style", "system");
    ZpSettings().Save();
    // Later windows are built in the style the other tests expect.
    ZpThemeSetAktuell(StyleBefore);
  }
  TTempDir Dir;
  int Restarts = 0;
  int Closes = 0;
  TzpVisualStyle StyleBefore = zvsSystem;
};

// The two check boxes show the settings at start; each change stores "1" or "0" and saves.
TEST_F(MainOptions, CheckBoxesStoreAndSave) {
  ZEF_REQUIRE_TOOLS("jq");
  Create();
  ASSERT_NE(F->AskOnQuitCheck(), nullptr);
  ASSERT_NE(F->ConvertCopyCheck(), nullptr);
  EXPECT_TRUE(F->AskOnQuitCheck()->IsChecked());
  EXPECT_FALSE(F->ConvertCopyCheck()->IsChecked());
  struct Step {
    TCheckBox* Box;
    const char* Key;
    bool Checked;
  };
  for (const Step& s : {Step{F->AskOnQuitCheck(), "app.beenden.fragen", false},
                        Step{F->ConvertCopyCheck(), "umwandeln.kopie", true},
                        Step{F->AskOnQuitCheck(), "app.beenden.fragen", true},
                        Step{F->ConvertCopyCheck(), "umwandeln.kopie", false}}) {
    s.Box->SetIsChecked(s.Checked);
    EXPECT_EQ(ZpSettings().GetString(s.Key, "x"), s.Checked ? "1" : "0") << s.Key;
    EXPECT_EQ(SavedValue(s.Key), s.Checked ? "1" : "0") << s.Key;
  }
  EXPECT_TRUE(F->LastError().empty()) << F->LastError();
}

// The stored language asks nothing (compared ignoring case); another one is stored and asks for
// the restart: "no" keeps the window, "yes" closes it and restarts once it is gone, and a close
// the user turns down restarts nothing.
TEST_F(MainOptions, LanguageChooserAsksOnlyForAnotherLanguage) {
  Create();
  TComboBox* combo = F->LanguageCombo();
  ASSERT_NE(combo, nullptr);
  const std::vector<std::string> tags = F->LanguageTags();
  ASSERT_EQ(tags.size(), combo->Items().size());
  ASSERT_GE(tags.size(), 2u) << "the system entry and at least the built-in language";
  EXPECT_EQ(tags.front(), "");
  EXPECT_EQ(combo->Items().front(), ZpTr("Systemsprache"));
  EXPECT_EQ(combo->ItemIndex(), 0);

  // Stored already: no question (an empty answer queue would raise on one).
  ZpSettings().SetString("ui.sprache", UpperCase(tags[1]));
  combo->SetItemIndex(1);
  EXPECT_TRUE(F->LastError().empty()) << F->LastError();
  EXPECT_EQ(ZpLanguageSaved(), UpperCase(tags[1]));

  ZpScriptAnswer({"Nein"});
  combo->SetItemIndex(0);
  EXPECT_TRUE(F->LastError().empty()) << F->LastError();
  EXPECT_EQ(ZpLanguageSaved(), "");
  EXPECT_EQ(Closes, 0);
  EXPECT_FALSE(F->RestartAfterClose());

  // Yes, but the user keeps an unsaved document: the window stays and nothing restarts later.
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  const std::string path = Dir.File("offen.pdf");
  WriteText(path, zef::test::ToString(pdf->SaveToBytes()));
  F->OpenPath(path);
  F->ExecuteCommand("page.rotateright");
  ASSERT_TRUE(F->ActiveTab()->Doc->Modified());
  ZpScriptAnswer({"Ja"});
  ZpScriptCancel();
  combo->SetItemIndex(1);
  EXPECT_EQ(ZpLanguageSaved(), tags[1]);
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(Closes, 0);
  EXPECT_FALSE(F->RestartAfterClose());

  F->ActiveTab()->Doc->SetModified(false);
  ZpScriptAnswer({"Ja"});
  combo->SetItemIndex(0);
  EXPECT_TRUE(F->LastError().empty()) << F->LastError();
  EXPECT_EQ(Closes, 1);
  EXPECT_TRUE(F->RestartAfterClose());
  EXPECT_EQ(Restarts, 0);
  F.reset();
  EXPECT_EQ(Restarts, 1);
  // The document open at the restart comes back in the next window, once.
  EXPECT_EQ(ZpSettings().GetString("app.neustart.dateien", ""), path + "\n");
  Create();
  F->ReopenAfterRestart();
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveTab()->Doc->FileName(), path);
  F->ReopenAfterRestart();
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(ZpSettings().GetString("app.neustart.dateien", ""), "");
}

// The style chooser follows TzpVisualStyle, applies and stores a chosen style, and shows a style
// set elsewhere without running its own handler.
TEST_F(MainOptions, StyleChooserAppliesStoresAndStaysQuietWhenSetByCode) {
  ZEF_REQUIRE_TOOLS("jq");
  Create();
  TComboBox* combo = F->DesignCombo();
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->Items().size(), 3u);
  EXPECT_EQ(combo->Items()[zvsHell], ZpTr("Hell"));
  EXPECT_EQ(combo->Items()[zvsDunkel], ZpTr("Dunkel"));

  std::vector<bool> guarded;
  const auto handler = combo->OnChange;
  combo->OnChange = [&, handler](TControl* c) {
    guarded.push_back(F->ThemeUpdating());
    handler(c);
  };
  F->ExecuteCommand("view.theme:hell");
  EXPECT_EQ(combo->ItemIndex(), zvsHell);
  const TAlphaColor light = F->Ribbon()->EffectiveFaceColor();
  F->ExecuteCommand("view.theme:dunkel");
  EXPECT_EQ(combo->ItemIndex(), zvsDunkel);
  ASSERT_EQ(guarded.size(), 2u);
  EXPECT_TRUE(guarded[0] && guarded[1]) << "set by code under the guard";

  guarded.clear();
  combo->SetItemIndex(zvsHell);
  EXPECT_EQ(ZpThemeAktuell(), zvsHell);
  EXPECT_EQ(F->Ribbon()->EffectiveFaceColor(), light);
  EXPECT_EQ(SavedValue("ui.style"), "hell");
  // The user's change ran once, outside the guard; positioning the box by code ran no second time.
  EXPECT_EQ(guarded, std::vector<bool>({false}));
  EXPECT_FALSE(F->ThemeUpdating());
}

// Offscreen grabs of the ribbon, the backstage's "Optionen" and "Info" and the status bar in
// the light and the dark style match the committed references within a tolerance
// (ZEF_UPDATE_REFERENCES=1 writes them anew).
TEST_F(MainOptions, GrabsMatchReferences) {
  Create();
  F->SetBounds(0, 0, 1200, 960);
  const auto check = [&](const TBitmap& AShot, const std::string& AName) {
    const auto diff =
        zef::test::CompareGrabWithReference(AShot, ZEF_SOURCE_DIR "/tests/fixtures/app/surface_" + AName + ".png");
    EXPECT_TRUE(diff.SameSize) << AName << ": " << diff.Message;
    EXPECT_LT(diff.DifferentFraction, 0.01) << AName << ": " << diff.Message;
  };
  TZefRibbonBackstage* backstage = F->BackstageView();
  const auto sectionIndex = [&](const std::string& AKey) {
    for (int32_t i = 0; i < backstage->ItemCount(); ++i)
      if (backstage->SectionAt(i)->TagString == AKey) return i;
    return -1;
  };
  ASSERT_EQ(sectionIndex("datenschutz"), 3);
  ASSERT_EQ(sectionIndex("optionen"), 4);
  for (const char* style : {"hell", "dunkel"}) {
    F->ExecuteCommand(std::string("view.theme:") + style);
    FlushQueued();
    check(F->Ribbon()->MakeScreenshot(), std::string("ribbon_") + style);
    check(F->StatusBar()->MakeScreenshot(), std::string("statusbar_") + style);
    F->Ribbon()->ToggleBackstage();
    ASSERT_TRUE(backstage->Visible());
    for (const char* key : {"optionen", "datenschutz"}) {
      backstage->SetActiveIndex(sectionIndex(key));
      FlushQueued();
      check(F->MakeScreenshot(), std::string("backstage_") + key + "_" + style);
    }
    F->Ribbon()->ToggleBackstage();
  }
}

// In the dark style the bar under the ribbon is dark and the panels' tabs stay light: the page
// count and the hit count are written in the bar's text colour and the side panels' icons in a
// colour that stands out from the tabs (both were nearly invisible), in both styles.
TEST_F(MainOptions, DarkStyleKeepsBarLabelsAndPanelIconsReadable) {
  Create();
  F->SetBounds(0, 0, 1200, 800);
  const auto luminance = [](TAlphaColor C) {
    const auto ch = [](uint32_t v) {
      const double c = static_cast<double>(v & 0xFF) / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(C >> 16) + 0.7152 * ch(C >> 8) + 0.0722 * ch(C);
  };
  const auto contrast = [&](TAlphaColor A, TAlphaColor B) {
    const double a = luminance(A), b = luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  };
  for (const char* style : {"dunkel", "hell"}) {
    F->ExecuteCommand(std::string("view.theme:") + style);
    FlushQueued();
    const TAlphaColor bar = F->SearchBar()->Theme().Header();
    EXPECT_GE(contrast(F->PageCountLabel()->FontColor(), bar), 4.5) << style;
    EXPECT_GE(contrast(F->SearchInfo()->FontColor(), bar), 4.5) << style;
    TzefDockPanel* thumbs = F->Dock()->FindPanel("thumbs");
    ASSERT_NE(thumbs, nullptr);
    const TBitmap& icon = thumbs->Icon();
    ASSERT_GT(icon.Width(), 0);
    // The most opaque pixel is the glyph's colour.
    TAlphaColor ink = 0;
    for (int32_t y = 0; y < icon.Height(); ++y)
      for (int32_t x = 0; x < icon.Width(); ++x)
        if ((icon.Pixel(x, y) >> 24) > (ink >> 24)) ink = icon.Pixel(x, y);
    EXPECT_GE(contrast(ink | 0xFF000000u, ZpDockPalette().Header), 3.0) << style << " " << std::hex << ink;
  }
}

}  // namespace
