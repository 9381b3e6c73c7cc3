// The search bar and the display size of the main window: the stored size, the step buttons,
// a dragged track bar, the content scale, the search box keys, the page box and the zoom box.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.ExtCtrls.h"
#include "platform/fmx/zefFmx.ScaledLayout.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace {

using zef::test::FlushQueued;

namespace fs = std::filesystem;
using zef::test::TTempDir;
using zef::test::WriteText;

// Pages with the text "Hallo zefPDF" each.
std::string TextPdf(int32_t APages) {
  std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", ""};
  std::string kids;
  for (int32_t i = 0; i < APages; ++i) {
    const int32_t page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + ">>";
  objects.push_back("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>");
  for (int32_t i = 0; i < APages; ++i) {
    objects.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources <</Font <</F1 3 0 R>>>>>>");
    objects.push_back("<</Length 44>>stream\nBT /F1 36 Tf 40 150 Td (Hallo zefPDF) Tj ET\nendstream");
  }
  return zef::test::MakePdf(objects);
}

class MainZoom : public zef::test::TMainWindowTest {
 protected:
  // Each test makes its window itself (CreateForm), some after settings of their own.
  void SetUp() override {
    PrepareWindow();
    ZpSettings().SetString("ui.anzeige", "");
  }
  void AfterClose() override {
    // The store is the process's: later tests start at the default size.
    ZpSettings().SetString("ui.anzeige", "");
    TFmxClock::SetManual(false);
  }
  void Open(int32_t APages) { OpenFile(Dir.File("text.pdf"), TextPdf(APages)); }
  // A key as the focused box gets it.
  static void Key(TControl* ABox, uint16_t AKey, TShiftState AShift = 0) {
    char32_t ch = 0;
    ABox->OnKeyDown(ABox, AKey, ch, AShift);
  }
  TTempDir Dir;
};

// The stored display size is forced into 50..150; the content is laid out at the window's
// size divided by the factor, and placing the track bar at start runs no change handler.
TEST_F(MainZoom, StoredDisplaySizeScalesTheContent) {
  struct TCase {
    const char* Stored;
    bool Integer;  // stored as a number, else as a text
    int32_t Start;
  };
  for (const TCase& c : {TCase{"30", true, 50}, TCase{"200", true, 150}, TCase{"50", true, 50},
                         TCase{"75", true, 75}, TCase{"", false, 100}, TCase{"groß", false, 100}}) {
    if (c.Integer)
      ZpSettings().SetInt("ui.anzeige", std::stoi(c.Stored));
    else
      ZpSettings().SetString("ui.anzeige", c.Stored);
    CreateForm();
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(F->ZoomTrack()->Value(), static_cast<float>(c.Start));
    EXPECT_EQ(F->ZoomLabel()->Text(), std::to_string(c.Start) + " %");
    EXPECT_FALSE(F->ZoomTimer()->Enabled());
    EXPECT_EQ(F->StatusBar()->LeftText(), ZpTr("Kein Dokument"));
    const TScaledLayout* s = F->ScaleLayout();
    const float factor = static_cast<float>(c.Start) / 100;
    EXPECT_FLOAT_EQ(s->PhysicalWidth(), static_cast<float>(F->ClientWidth()));
    EXPECT_NEAR(s->LogicalWidth(), F->ClientWidth() / factor, 0.01);
    EXPECT_NEAR(s->LogicalHeight(), F->ClientHeight() / factor, 0.01);
    F.reset();
  }
}

TEST_F(MainZoom, StepButtonsStopAtTheEnds) {
  CreateForm();
  TFmxClock::SetManual(true);
  struct TCase {
    float From;
    TSpeedButton* Button;
    float To;
  };
  for (const TCase& c : {TCase{148, F->ZoomPlusButton(), 150}, TCase{52, F->ZoomMinusButton(), 50},
                         TCase{100, F->ZoomPlusButton(), 105}, TCase{100, F->ZoomMinusButton(), 95}}) {
    F->ZoomTrack()->SetValue(c.From);
    c.Button->Click();
    EXPECT_EQ(F->ZoomTrack()->Value(), c.To) << c.From;
  }
  EXPECT_EQ(F->ZoomMinusButton()->Hint(), ZpTr("Anzeige verkleinern"));
  EXPECT_EQ(F->ZoomPlusButton()->Hint(), ZpTr("Anzeige vergrößern"));
}

// Dragging shows every value at once but rescales only when the track bar rests, and the
// setting is written once.
TEST_F(MainZoom, DraggedTrackBarRescalesWhenItRests) {
  CreateForm();
  TFmxClock::SetManual(true);
  for (float v : {101.0f, 110.0f, 121.0f}) {
    F->ZoomTrack()->SetValue(v);
    TFmxClock::Advance(10);
  }
  EXPECT_EQ(F->ZoomLabel()->Text(), "121 %");
  EXPECT_EQ(F->StatusBar()->LeftText(), ZpTrFmt("Anzeigegröße %d %%", {121}));
  EXPECT_FLOAT_EQ(F->ScaleLayout()->Factor(), 1);
  EXPECT_EQ(ZpSettings().GetInt("ui.anzeige", 100), 100);
  TFmxClock::Advance(16);
  EXPECT_FLOAT_EQ(F->ScaleLayout()->Factor(), 1.21f);
  EXPECT_NEAR(F->ScaleLayout()->LogicalWidth(), F->ClientWidth() / 1.21f, 0.01);
  EXPECT_EQ(ZpSettings().GetInt("ui.anzeige", 100), 121);
  EXPECT_FALSE(F->ZoomTimer()->Enabled());
  // The release after the rest finds the value stored: the settings file is not written again.
  const std::string file = ZpSettings().SettingsFile();
  ASSERT_TRUE(fs::exists(file));
  fs::remove(file);
  F->ZoomTrack()->OnMouseUp(F->ZoomTrack(), mbLeft, 0, 0, 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FLOAT_EQ(F->ScaleLayout()->Factor(), 1.21f);
}

// Enter searches, Shift+Enter steps back, Esc clears box, hits and counter; emptying the box
// clears the hits; typing alone never searches.
TEST_F(MainZoom, SearchBoxKeys) {
  CreateForm();
  Open(3);
  TzpPageView* view = F->ActiveTab()->View;
  TEdit* box = F->SearchBox();
  box->SetText("hallo");
  EXPECT_EQ(view->HitCount(), 0);
  Key(box, vk::Return);
  EXPECT_EQ(F->CommandLog().back(), "search.go");
  EXPECT_EQ(view->HitCount(), 3);
  EXPECT_EQ(F->SearchInfo()->Text(), ZpTrFmt("%d von %d", {1, 3}));
  Key(box, vk::Return, ssShift);
  EXPECT_EQ(F->CommandLog().back(), "search.prev");
  EXPECT_EQ(view->HitIndex(), 2);
  EXPECT_EQ(F->SearchInfo()->Text(), ZpTrFmt("%d von %d", {3, 3}));
  Key(box, vk::Escape);
  EXPECT_EQ(box->Text(), "");
  EXPECT_EQ(view->HitCount(), 0);
  EXPECT_EQ(F->SearchInfo()->Text(), "");

  box->SetText("h");
  Key(box, vk::Return);
  EXPECT_EQ(view->HitCount(), 3);
  box->SetText("");
  EXPECT_EQ(view->HitCount(), 0);
  EXPECT_EQ(F->SearchInfo()->Text(), "");
  box->SetText("nirgends");
  Key(box, vk::Return);
  EXPECT_EQ(F->SearchInfo()->Text(), ZpTr("Keine Treffer"));
}

// The page box goes to a page of the document and nowhere else; the view takes the focus.
TEST_F(MainZoom, PageBoxAndStatus) {
  CreateForm();
  EXPECT_EQ(F->PageBox()->Text(), "");
  EXPECT_EQ(F->PageCountLabel()->Text(), "/ 0");
  Open(12);
  TzpPageView* view = F->ActiveTab()->View;
  EXPECT_EQ(F->StatusBar()->LeftText(), ZpTrFmt("Seite %d von %d", {1, 12}));
  EXPECT_EQ(F->PageBox()->Text(), "1");
  EXPECT_EQ(F->PageCountLabel()->Text(), "/ 12");
  struct TCase {
    const char* Typed;
    int32_t Page;  // zero-based, afterwards
  };
  for (const TCase& c : {TCase{"5", 4}, TCase{"0", 4}, TCase{"-3", 4}, TCase{"13", 4}, TCase{"12", 11},
                         TCase{"sieben", 0}}) {
    F->PageBox()->SetText(c.Typed);
    Key(F->PageBox(), vk::Return);
    EXPECT_EQ(view->CurrentPage(), c.Page) << c.Typed;
    EXPECT_TRUE(view->IsFocused()) << c.Typed;
  }
  view->GoToPage(6);
  EXPECT_EQ(F->PageBox()->Text(), "7");
}

// The zoom box sets a factor or a fit mode, and shows the view's zoom.
TEST_F(MainZoom, ZoomBoxFollowsTheView) {
  CreateForm();
  Open(2);
  TzpPageView* view = F->ActiveTab()->View;
  TComboBox* box = F->ZoomBox();
  EXPECT_EQ(box->ItemIndex(), 0) << "a new view fits the width";
  const auto choose = [&](const std::string& AEntry) {
    const auto& items = box->Items();
    const auto it = std::find(items.begin(), items.end(), AEntry);
    ASSERT_NE(it, items.end()) << AEntry;
    box->SetItemIndex(static_cast<int32_t>(it - items.begin()));
  };
  choose("125%");
  EXPECT_EQ(view->ZoomMode(), zmCustom);
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.25);
  EXPECT_EQ(box->Items()[static_cast<size_t>(box->ItemIndex())], "125%");
  choose(ZpTr("Ganze Seite"));
  EXPECT_EQ(view->ZoomMode(), zmFitPage);
  EXPECT_EQ(box->ItemIndex(), 1);
  choose(ZpTr("Seitenbreite"));
  EXPECT_EQ(view->ZoomMode(), zmFitWidth);
  // A free zoom without an entry of its own shows its percentage.
  view->SetZoom(1.37);
  FlushQueued();
  ASSERT_GE(box->ItemIndex(), 0);
  EXPECT_EQ(box->Items()[static_cast<size_t>(box->ItemIndex())], "137%");
  F->ExecuteCommand("view.zoomin");
  EXPECT_EQ(box->Items()[static_cast<size_t>(box->ItemIndex())], std::to_string(std::lround(view->Zoom() * 100)) + "%");
}

// A zoom typed into the box and confirmed with Return; anything else leaves the zoom and shows it again.
TEST_F(MainZoom, TypedZoomIsTakenOnReturn) {
  CreateForm();
  Open(2);
  TzpPageView* view = F->ActiveTab()->View;
  auto* combo = static_cast<QComboBox*>(F->ZoomBox()->Widget());
  ASSERT_TRUE(combo->isEditable());
  const struct {
    const char* Typed;
    double Zoom;
    const char* Shown;
  } cases[] = {
      {"150", 1.5, "150%"},     {"87,5 %", 0.875, "88%"}, {"abc", 0.875, "88%"},   {"0", 0.875, "88%"},
      {"-20", 0.875, "88%"},    {"1e999", 0.875, "88%"},  {"12abc", 0.875, "88%"}, {"99999", kZpMaxZoom, "800%"},
      {" 200% ", 2.0, "200%"},
  };
  for (const auto& c : cases) {
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(c.Typed));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    FlushQueued();
    EXPECT_EQ(view->ZoomMode(), zmCustom) << c.Typed;
    EXPECT_DOUBLE_EQ(view->Zoom(), c.Zoom) << c.Typed;
    EXPECT_EQ(F->ZoomBox()->Text(), c.Shown) << c.Typed;
    EXPECT_EQ(combo->lineEdit()->text().toStdString(), c.Shown) << c.Typed;
  }
  combo->lineEdit()->clear();
  QTest::keyClicks(combo->lineEdit(), QString::fromStdString(ZpTr("Ganze Seite")));
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  FlushQueued();
  EXPECT_EQ(view->ZoomMode(), zmFitPage);
  // Typing never adds an entry to the list.
  EXPECT_EQ(F->ZoomBox()->Items().size(), static_cast<size_t>(combo->count()));
}

TEST_F(MainZoom, GlyphNamesWithoutDuplicatesOrEmpties) {
  CreateForm();
  const auto before = TzpMainForm::UsedGlyphNames();
  for (const char* n : {"search", "zoom_in", "chevron_double_up", "folder_thin"})
    EXPECT_NE(std::find(before.begin(), before.end(), n), before.end()) << n;
  TzpMainForm::NoteGlyphName("");
  TzpMainForm::NoteGlyphName("search");
  TzpMainForm::NoteGlyphName("zz_neu");
  TzpMainForm::NoteGlyphName("zz_neu");
  const auto after = TzpMainForm::UsedGlyphNames();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), "zz_neu");
  std::vector<std::string> sorted = after;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), std::string()), after.end());
}

// A search bar button runs the command before its "|"; the search bar is never disabled.
TEST_F(MainZoom, ToolButtonsRunTheirCommand) {
  CreateForm();
  std::vector<std::string> seen;
  F->OnCommandProbe = [&](const std::string& ACommand) { seen.push_back(ACommand); };
  std::vector<std::string> tags;
  for (int32_t i = 0; i < F->SearchBar()->ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(F->SearchBar()->Children(i));
    if (!c || c->TagString.empty()) continue;
    tags.push_back(c->TagString);
    EXPECT_TRUE(c->Enabled()) << c->TagString;
    c->Click();
  }
  const std::vector<std::string> want = {"search.go|search",          "search.prev|arrow_previous",
                                         "search.next|arrow_next",    "view.first|chevron_double_up",
                                         "view.prev|arrow_up",        "view.next|arrow_down",
                                         "view.last|chevron_double_down", "view.zoomout|zoom_out",
                                         "view.zoomin|zoom_in"};
  EXPECT_EQ(tags, want);
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(seen[i], want[i].substr(0, want[i].find('|')));
}

// The display-size area takes the ribbon's muted text colour of each style.
TEST_F(MainZoom, StyleRecoloursTheDisplaySizeArea) {
  CreateForm();
  F->ExecuteCommand("view.theme:hell");
  const TAlphaColor light = F->ZoomLabel()->FontColor();
  EXPECT_EQ(F->ZoomTrack()->TrackColor, light);
  F->ExecuteCommand("view.theme:dunkel");
  EXPECT_NE(F->ZoomLabel()->FontColor(), light);
  EXPECT_EQ(F->ZoomTrack()->TrackColor, F->ZoomLabel()->FontColor());
  F->ExecuteCommand("view.theme:hell");
  EXPECT_EQ(F->ZoomLabel()->FontColor(), light);
}

}  // namespace
