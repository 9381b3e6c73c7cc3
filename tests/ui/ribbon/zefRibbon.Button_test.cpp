// The ribbon button: preferred widths, the hint that follows the caption, split zones, the
// split main part, drop-down opening and placement, state painting and a hostile caption.
#include "ui/ribbon/zefRibbon.Button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/fmx/zefFmx.ImageList.h"
#include "tests/ui/ribbon/RibbonContentSupport.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"

using namespace zef::test::ribbon;

namespace {

float LargeCaption(const std::string& c) { return ZefRibbonCaptionWidth(c, 0, -1, 9); }

// Painted through the widget, as the user sees it.
TAlphaColor PixelAt(TControl& c, int x, int y) { return c.MakeScreenshot().Pixel(x, y); }

}  // namespace

TEST(RibbonButton, PreferredWidths) {
  TShownForm form;
  TZefRibbonGroup compact(nullptr);
  compact.SetCompact(true);
  struct TCase {
    const char* Name;
    std::function<void(TZefRibbonButton&)> Setup;
    std::function<float()> Expected;
  };
  const std::string wrapCaption = "Seiten aus Datei einfügen und sortieren";
  const TCase cases[] = {
      {"small without caption", [](TZefRibbonButton& b) { b.SetGlyph("Save"); b.SetShowCaption(false); },
       [] { return 24.0f; }},
      {"small with caption and glyph", [](TZefRibbonButton& b) { b.SetGlyph("Save"); b.SetCaption("Speichern unter"); },
       [] { return std::max(34.0f, std::ceil(3 + 6 + 13 + ZefRibbonCaptionWidth("Speichern unter") + 4)); }},
      {"small short caption at least 34", [](TZefRibbonButton& b) { b.SetCaption("A"); }, [] { return 34.0f; }},
      {"small with badge", [](TZefRibbonButton& b) { b.SetCaption("Kommentare"); b.SetBadge("12"); },
       [] { return std::ceil(3 + 6 + ZefRibbonCaptionWidth("Kommentare") + 4 + ZefRibbonBadgeWidth("12") + 3); }},
      {"large one word keeps one line, at least 52",
       [](TZefRibbonButton& b) { b.SetLayout(blLarge); b.SetGlyph("Save"); b.SetCaption("Neu"); },
       [] { return std::max(52.0f, std::ceil(LargeCaption("Neu") + 8)); }},
      {"large bar break keeps the wider line",
       [](TZefRibbonButton& b) { b.SetLayout(blLarge); b.SetCaption("Text|erkennen lassen"); },
       [] { return std::max(52.0f, std::ceil(LargeCaption("Text|erkennen lassen") + 8)); }},
      {"manual 10 becomes 28", [](TZefRibbonButton& b) {
         b.SetLayout(blLarge); b.SetCaption("Neu"); b.SetLargeWidthMode(bwmManual); b.SetLargeWidth(10); },
       [] { return 28.0f; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZefRibbonButton b(nullptr);
    c.Setup(b);
    EXPECT_EQ(b.PreferredWidth(), c.Expected());
  }
  // Manual with 0 behaves like auto.
  TZefRibbonButton manual0(nullptr), autoB(nullptr);
  for (TZefRibbonButton* b : {&manual0, &autoB}) {
    b->SetLayout(blLarge);
    b->SetCaption(wrapCaption);
  }
  manual0.SetLargeWidthMode(bwmManual);
  manual0.SetLargeWidth(0);
  EXPECT_EQ(manual0.LargeWidth(), 0);
  EXPECT_EQ(manual0.PreferredWidth(), autoB.PreferredWidth());
  // A long caption wraps into two lines: wider than 64 only as far as two lines need.
  const float w = autoB.PreferredWidth();
  EXPECT_GE(w, 52);
  EXPECT_LE(ZefRibbonWrapLineCount(wrapCaption, w - 8, 0, -1, 9), 2);
  if (w > 64) {
    EXPECT_GT(ZefRibbonWrapLineCount(wrapCaption, w - 9, 0, -1, 9), 2);
  }
  EXPECT_LT(w, std::ceil(LargeCaption(wrapCaption) + 8));
  // A two-word caption that fits 52..64 on two lines stays in the range.
  TZefRibbonButton two(nullptr);
  two.SetLayout(blLarge);
  two.SetCaption("Seite drehen");
  EXPECT_GE(two.PreferredWidth(), 52);
  EXPECT_LE(two.PreferredWidth(), std::max(64.0f, std::ceil(ZefRibbonLongestWordWidth("Seite drehen", 0, -1, 9) + 8)));
  // In a compact group: small at least 26, right padding 2.
  auto* small = new TZefRibbonButton(&compact);
  small->SetParent(&compact);
  small->SetCaption("A");
  EXPECT_EQ(small->PreferredWidth(), std::max(26.0f, std::ceil(2 + 6 + ZefRibbonCaptionWidth("A") + 4)));
  // The legacy stream value: > 0 is a manual width of at least 28.
  TZefRibbonButton legacy(nullptr);
  legacy.ReadLargePreferredWidth(12);
  EXPECT_EQ(legacy.LargeWidthMode(), bwmManual);
  EXPECT_EQ(legacy.LargeWidth(), 28);
}

TEST(RibbonButton, CaptionRoutines) {
  EXPECT_EQ(ZefRibbonDisplayCaption("Neue|Datei"), "Neue\nDatei");
  EXPECT_TRUE(ZefRibbonCaptionHasLineBreak("a|b"));
  EXPECT_FALSE(ZefRibbonCaptionHasLineBreak("a b"));
  EXPECT_TRUE(ZefRibbonCaptionHasBreakPoint("a b"));
  EXPECT_FALSE(ZefRibbonCaptionHasBreakPoint("Datei"));
  EXPECT_EQ(ZefRibbonCaptionWidth(""), 0);
  EXPECT_EQ(ZefRibbonWrapLineCount("", 10), 0);
  EXPECT_EQ(ZefRibbonWrapLineCount("a|", 100), 2);  // an empty paragraph still gives a line
  EXPECT_EQ(ZefRibbonWrapLineCount("eins zwei drei", 0), 1);
  // A word wider than the maximum stands alone and is never broken.
  EXPECT_EQ(ZefRibbonWrapLineCount("Donaudampfschifffahrt a", 5), 2);
  TBitmap bmp(10, 10);
  const auto lines = ZefRibbonWrapCaption(&bmp.Canvas(), "eins zwei|drei", 1000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "eins zwei");
  EXPECT_EQ(lines[1], "drei");
  // The first whole width with at most two lines; hi when none qualifies.
  const float w = ZefRibbonMinWrapWidth("aa bb cc dd", 2, 1, 400);
  EXPECT_LE(ZefRibbonWrapLineCount("aa bb cc dd", w), 2);
  EXPECT_GT(ZefRibbonWrapLineCount("aa bb cc dd", w - 1), 2);
  EXPECT_EQ(ZefRibbonMinWrapWidth("aa bb cc dd", 1, 1, 3), 3);
}

TEST(RibbonButton, HintFollowsCaption) {
  TZefRibbonButton b(nullptr);
  EXPECT_TRUE(b.ShowHint());
  b.SetCaption("Neue|Datei");
  EXPECT_EQ(b.Hint(), "Neue Datei");
  b.SetCaption("Datei öffnen");
  EXPECT_EQ(b.Hint(), "Datei öffnen");
  b.SetHint("Öffnet eine Datei");
  b.SetCaption("Öffnen");
  EXPECT_EQ(b.Hint(), "Öffnet eine Datei");
  EXPECT_TRUE(b.ShowHint());
  b.SetHint("");
  b.SetCaption("");
  EXPECT_EQ(b.Hint(), "");
  EXPECT_FALSE(b.ShowHint());
}

TEST(RibbonButton, SplitZones) {
  TZefRibbonButton large(nullptr);
  large.SetLayout(blLarge);
  EXPECT_EQ(large.Height(), 84);
  EXPECT_EQ(large.ArrowZoneRect(true).Top, 52);  // 84 x 0.62 = 52.08 to the nearest
  EXPECT_EQ(large.ArrowZoneRect(false).Bottom, 52);
  EXPECT_FALSE(large.IsInArrowZone(10, 52.0f));
  EXPECT_TRUE(large.IsInArrowZone(10, 52.1f));
  TZefRibbonButton small(nullptr);
  small.SetWidth(60);
  EXPECT_EQ(small.ArrowZoneRect(true).Left, 42);
  EXPECT_FALSE(small.IsInArrowZone(41.9f, 5));
  EXPECT_TRUE(small.IsInArrowZone(42, 5));
}

// A split menu button on a form with its menu; the menu's first item counts its runs.
struct TSplitFixture {
  TShownForm Form{400, 300};
  TZefRibbonPopupMenu* Menu;
  TZefRibbonMenuButton* Button;
  TZefRibbonButton* First;
  int Runs = 0;
  int ButtonClicks = 0;
  TSplitFixture() {
    Menu = new TZefRibbonPopupMenu(Form.get());
    Menu->SetParent(Form.get());
    First = new TZefRibbonButton(Menu);
    First->SetCaption("Erstes");
    First->SetParent(Menu);
    auto* second = new TZefRibbonButton(Menu);
    second->SetCaption("Zweites");
    second->SetParent(Menu);
    Button = new TZefRibbonMenuButton(Form.get());
    Button->SetParent(Form.get());
    Button->SetLayout(blLarge);
    Button->SetBounds(20, 20, 70, 84);
    Button->SetDropDownControl(Menu);
    Button->SetSplitButton(true);
    Button->OnClick = [this](TControl*) { ++ButtonClicks; };
  }
};

TEST(RibbonButton, SplitMainRunsFirstItemElseOpensMenu) {
  TSplitFixture f;
  f.First->OnClick = [&](TControl*) { ++f.Runs; };
  Click(*f.Button, 30, 20);  // main part
  EXPECT_EQ(f.Runs, 1);
  EXPECT_FALSE(f.Menu->Visible());
  EXPECT_EQ(f.ButtonClicks, 1);  // the ordinary click runs as for any control
  Click(*f.Button, 30, 70);      // arrow zone opens
  EXPECT_TRUE(f.Menu->Visible());
  EXPECT_EQ(f.Menu->OpenerControl(), f.Button);
  EXPECT_EQ(f.Runs, 1);
  Click(*f.Button, 30, 70);  // a second click closes
  EXPECT_FALSE(f.Menu->Visible());
  // Without a handler on the first item the main part opens the menu.
  f.First->OnClick = nullptr;
  Click(*f.Button, 30, 20);
  EXPECT_TRUE(f.Menu->Visible());
  f.Menu->CloseMenu(false);
  // A disabled first item is skipped; the next one has no handler: the menu opens.
  f.First->SetEnabled(false);
  f.Button->ExecuteCommand(false);
  EXPECT_TRUE(f.Menu->Visible());
  EXPECT_EQ(f.Runs, 1);
}

TEST(RibbonButton, DropDownPlacement) {
  TShownForm form(400, 300);
  auto* menu = new TZefRibbonPopupMenu(form.get());
  menu->SetParent(form.get());
  for (int i = 0; i < 3; ++i) {
    auto* item = new TZefRibbonButton(menu);
    item->SetParent(menu);
  }
  auto* b = new TZefRibbonButton(form.get());
  b->SetParent(form.get());
  b->SetDropDownControl(menu);
  int opening = 0;
  b->OnDropDownOpening = [&](TControl*) { ++opening; };
  // Under the button.
  b->SetBounds(390, 40, 60, 24);
  b->OpenDropDown();
  EXPECT_EQ(opening, 1);
  EXPECT_EQ(menu->Height(), 100);
  EXPECT_EQ(menu->Top(), 66);
  EXPECT_EQ(menu->Left(), 400 - 180 - 4);  // kept inside the form
  b->OpenDropDown();
  EXPECT_FALSE(menu->Visible());
  // Near the bottom edge: above the button.
  b->SetBounds(10, 250, 60, 24);
  b->OpenDropDown();
  EXPECT_EQ(menu->Top(), 250 - 100 - 2);
  EXPECT_EQ(menu->Left(), 10);
  menu->CloseMenu(false);
  // No room above either: max(4, form height - height - 4).
  form->SetClientHeight(120);
  b->SetBounds(10, 60, 60, 24);
  b->OpenDropDown();
  EXPECT_EQ(menu->Top(), 120 - 100 - 4);
  menu->CloseMenu(false);
  // A plain control as drop-down toggles and gets the drop-down width.
  auto* panel = new TControl(form.get());
  panel->SetParent(form.get());
  panel->SetVisible(false);
  panel->SetSize(50, 40);
  b->SetDropDownControl(panel);
  b->SetDropDownWidth(20);
  EXPECT_EQ(b->DropDownWidth(), 80);
  b->SetBounds(10, 10, 60, 24);
  b->OpenDropDown();
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(panel->Width(), 80);
  EXPECT_EQ(panel->Top(), 36);
  b->OpenDropDown();
  EXPECT_FALSE(panel->Visible());
  // A freed drop-down is forgotten.
  delete panel;
  EXPECT_EQ(b->DropDownControl(), nullptr);
}

TEST(RibbonButton, DisabledAndCheckedPainting) {
  TShownForm form(200, 100);
  auto* b = new TZefRibbonButton(form.get());
  b->SetParent(form.get());
  b->SetBounds(10, 10, 60, 24);
  b->SetButtonColor(0xFF336699);
  EXPECT_EQ(PixelAt(*b, 30, 2), 0xFF336699u);
  b->SetEnabled(false);
  // Disabled: no background, whatever the state.
  EXPECT_NE(PixelAt(*b, 30, 2), 0xFF336699u);
  b->SetEnabled(true);
  // In a popup menu a checked item shows the check bar at its left edge.
  auto* menu = new TZefRibbonPopupMenu(form.get());
  menu->SetParent(form.get());
  menu->SetVisible(true);
  auto* item = new TZefRibbonButton(menu);
  item->SetParent(menu);
  item->SetChecked(true);
  const TAlphaColor bar = PixelAt(*item, 2, 14);
  item->SetChecked(false);
  EXPECT_NE(PixelAt(*item, 2, 14), bar);
}

TEST(RibbonButton, HostileCaptionStaysBounded) {
  std::string caption;
  for (int i = 0; caption.size() < 10000; ++i) caption += (i % 7 == 0 ? "Wort " : "abc ");
  TZefRibbonButton b(nullptr);
  b.SetLayout(blLarge);
  b.SetCaption(caption);
  const float w = b.PreferredWidth();
  EXPECT_GT(w, 64);
  TZefRibbonMenuButton m(nullptr);
  m.SetLayout(blLarge);
  m.SetCaption(caption);
  EXPECT_GE(m.PreferredWidth(), 60);
  b.SetBounds(0, 0, 80, 84);
  TBitmap shot = b.MakeScreenshot();
  EXPECT_EQ(shot.Width(), 80);
}

TEST(RibbonButton, GlyphsAtDevicePixelsInScaledSubtrees) {
  for (float scale : {0.5f, 1.0f, 1.25f, 1.5f}) {
    SCOPED_TRACE(scale);
    TControl host(nullptr);
    host.SetScale({scale, scale});
    auto* b = new TZefRibbonButton(&host);
    b->SetGlyph("Save");
    b->SetLayout(blLarge);
    b->SetParent(&host);
    const float device = std::max(1.0f, scale);
    EXPECT_EQ(b->GlyphScale(), device);
    const TBitmap* bmp = b->GlyphBitmap(b->GlyphSize(), b->GlyphSize());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), ZefRibbonGlyphPixels(b, b->GlyphSize()));
    EXPECT_EQ(bmp->Width(), static_cast<int32_t>(std::ceil(36 * device)));
    // The same request is served from the glyph cache.
    EXPECT_EQ(b->GlyphBitmap(b->GlyphSize(), b->GlyphSize()), bmp);
  }
}

TEST(RibbonButton, ImageListMarginsAreCutAway) {
  TBitmap art(32, 32);
  art.Canvas().Clear(0);
  art.Canvas().Fill = {bkSolid, 0xFFD02020};
  art.Canvas().FillRect({8, 8, 24, 24}, 0, 0, 1);
  EXPECT_EQ(ZefRibbonOpaqueBounds(art).Left, 8);
  EXPECT_EQ(ZefRibbonOpaqueBounds(art).Bottom, 24);
  TImageList images(nullptr);
  images.Add(art);
  TZefRibbonButton b(nullptr);
  b.SetShowCaption(false);
  b.SetSize(24, 24);
  b.SetImages(&images);
  b.SetImageIndex(0);
  // The opaque 16 x 16 fills the 18 x 18 glyph box, centred: (3, 3) to (21, 21).
  const TBitmap shot = b.MakeScreenshot();
  EXPECT_LE(ColorDistance(shot.Pixel(5, 12), 0xFFD02020), 8);
  EXPECT_LE(ColorDistance(shot.Pixel(19, 12), 0xFFD02020), 8);
  EXPECT_EQ(shot.Pixel(1, 12) >> 24, 0u);
}
