// The ribbon control: properties and clamps, geometry of both presentations, heights, the
// visible-page list, resize handles and the style binding with a real styler.
#include "ui/ribbon/zefRibbon.Ribbon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Page.h"

namespace {

// These tests drive a ribbon through its public setters and compare what the getters then report,
// without drawing anything. The fixture supplies an unparented ribbon 800 wide, AddPage hangs
// pages on it, and Str turns rectangles into text so that tables can hold the expected geometry as
// strings. State builds up within a test, so many expectations depend on the calls above them; the
// table of size clamps instead takes a new ribbon for each row. The styler tests follow colours in
// both directions between the ribbon and its style manager.
std::string Str(const TRectF& r) {
  // Rounds to tenths, so float noise does not break the string comparison: 12.34 becomes 123 and
  // prints "12.3", while 12.04 becomes 120 and prints "12".
  auto n = [](float v) {
    const long i = std::lround(v * 10);
    return i % 10 == 0 ? std::to_string(i / 10) : std::to_string(i / 10) + "." + std::to_string(std::labs(i % 10));
  };
  return n(r.Left) + " " + n(r.Top) + " " + n(r.Right) + " " + n(r.Bottom);
}

// The ribbon is both owner and parent of the page, so callers keep only a plain pointer. Caption
// and tab index are set before the parent, so the page joins the ribbon with its sort key already
// in place.
TZefRibbonPage* AddPage(TZefRibbon& ARibbon, const char* ACaption, int32_t ATabIndex = -1) {
  auto* p = new TZefRibbonPage(&ARibbon);
  p->SetCaption(ACaption);
  p->SetTabIndex(ATabIndex);
  p->SetParent(&ARibbon);
  return p;
}

// Alignment is switched off because a new ribbon is aligned to the top; the width of 800 is what
// the expected right edges in the geometry tables are computed from. The height stays at the
// default 166.
class RibbonControl : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Ribbon = std::make_unique<TZefRibbon>(nullptr);
    Ribbon->SetAlign(TAlignLayout::None);
    Ribbon->SetWidth(800);
  }
  std::unique_ptr<TZefRibbon> Ribbon;
};

}  // namespace

TEST_F(RibbonControl, DefaultsAfterConstruction) {
  // A separate ribbon is needed here, since SetUp has already changed alignment and width on the
  // fixture's one.
  TZefRibbon r(nullptr);
  EXPECT_EQ(r.Align(), TAlignLayout::Top);
  EXPECT_EQ(r.Width(), 980);
  EXPECT_EQ(r.Height(), 166);
  EXPECT_EQ(r.AppButtonCaption(), "File");
  EXPECT_EQ(r.Caption(), "zefRibbon");
  EXPECT_EQ(r.CaptionHeight(), 30);
  EXPECT_EQ(r.TabHeight(), 28);
  EXPECT_EQ(r.ResizeBorderThickness(), 7);
  EXPECT_EQ(r.Style(), zrsStyle2026White);
  EXPECT_EQ(r.HeaderColor(), 0xFFFFFFFFu);
  EXPECT_EQ(r.ButtonAccentColor(), 0xFF2A6FD6u);
  EXPECT_EQ(r.FaceColor(), 0u);
  EXPECT_EQ(r.PresentationMode(), rpmAuto);
  // The automatic mode is kept as the stored value, and only the effective mode resolves it to
  // classic.
  EXPECT_EQ(r.EffectivePresentationMode(), rpmClassic);
  EXPECT_FALSE(r.ShowWindowButtons());
  EXPECT_EQ(r.WindowButtons(), ZefRibbonAllWindowButtons);
  // Without pages: −1, 0, nil, and setting keeps −1.
  EXPECT_EQ(r.ActivePageIndex(), -1);
  EXPECT_EQ(r.PageCount(), 0);
  EXPECT_EQ(r.ActivePage(), nullptr);
  r.SetActivePageIndex(3);
  EXPECT_EQ(r.ActivePageIndex(), -1);
  EXPECT_THROW(r.PageByIndex(0), EArgumentOutOfRangeException);
  EXPECT_EQ(r.Pages(), "(0 pages)");
}

// Two rules are checked: values under a minimum are raised to it, and a change of less than about
// a hundredth is dropped. The value 30.005 therefore leaves the caption height at 30, a difference
// EXPECT_FLOAT_EQ would notice.
TEST_F(RibbonControl, SizeSettersClampAndIgnoreTinyChanges) {
  struct TCase {
    const char* Name;
    // Setter and getter are member pointers, so one loop serves all the size properties.
    void (TZefRibbon::*Set)(float);
    float (TZefRibbon::*Get)() const;
    float Value, Expected;
  } cases[] = {
      {"caption height 10", &TZefRibbon::SetCaptionHeight, &TZefRibbon::CaptionHeight, 10, 24},
      {"caption height 30.005", &TZefRibbon::SetCaptionHeight, &TZefRibbon::CaptionHeight, 30.005f, 30},
      {"caption height 40", &TZefRibbon::SetCaptionHeight, &TZefRibbon::CaptionHeight, 40, 40},
      {"tab height 20", &TZefRibbon::SetTabHeight, &TZefRibbon::TabHeight, 20, 24},
      {"tab height 28.004", &TZefRibbon::SetTabHeight, &TZefRibbon::TabHeight, 28.004f, 28},
      {"border 1", &TZefRibbon::SetResizeBorderThickness, &TZefRibbon::ResizeBorderThickness, 1, 3},
      {"page margin -4", &TZefRibbon::SetPageLeftMargin, &TZefRibbon::PageLeftMargin, -4, 0},
      {"page margin 8.009", &TZefRibbon::SetPageRightMargin, &TZefRibbon::PageRightMargin, 8.009f, 8},
  };
  for (const TCase& c : cases) {
    // A new ribbon per row makes the defaults the starting point; the tiny changes are only tiny
    // when measured against those.
    TZefRibbon r(nullptr);
    (r.*c.Set)(c.Value);
    EXPECT_FLOAT_EQ((r.*c.Get)(), c.Expected) << c.Name;
  }
}

// The pages are added in the order A, B, C, D but sort by tab index to C, D, B, A, so insertion
// order cannot pass by accident.
TEST_F(RibbonControl, ActivePageIndexClampsAndTabIndexSorts) {
  TZefRibbonPage* a = AddPage(*Ribbon, "A");
  TZefRibbonPage* b = AddPage(*Ribbon, "B", 2);
  TZefRibbonPage* c = AddPage(*Ribbon, "C", 0);
  TZefRibbonPage* d = AddPage(*Ribbon, "D", 1);
  ASSERT_EQ(Ribbon->PageCount(), 4);
  // −1 after 0, 1, 2.
  EXPECT_EQ(Ribbon->PageByIndex(0), c);
  EXPECT_EQ(Ribbon->PageByIndex(1), d);
  EXPECT_EQ(Ribbon->PageByIndex(2), b);
  EXPECT_EQ(Ribbon->PageByIndex(3), a);
  // A page with a hidden tab leaves the list altogether, and the later indexes move down: C, B, A
  // remain as 0, 1, 2.
  d->SetTabVisible(false);
  EXPECT_EQ(Ribbon->PageCount(), 3);
  EXPECT_FALSE(d->Visible());
  EXPECT_FALSE(d->HitTest());
  // Too large an index lands on the last listed page, here 2 of three pages, and a negative one on
  // the first.
  Ribbon->SetActivePageIndex(99);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 2);
  EXPECT_EQ(Ribbon->ActivePage(), a);
  Ribbon->SetActivePageIndex(-5);
  EXPECT_EQ(Ribbon->ActivePageIndex(), 0);
  EXPECT_EQ(Ribbon->Pages(), "(3 pages)");
  // Only the active page is shown, inside the page area.
  EXPECT_TRUE(c->Visible());
  EXPECT_FALSE(b->Visible());
  // The page area 0 58 800 166 is inset by the side margins of 8 and by 1 at top and bottom.
  EXPECT_EQ(Str(c->BoundsRect()), "8 59 792 165");
  // Freeing a page takes it off the list.
  delete c;
  EXPECT_EQ(Ribbon->PageCount(), 2);
  EXPECT_EQ(Ribbon->ActivePage(), b);
  EXPECT_TRUE(b->Visible());
}

// One table per presentation: window buttons shown, ribbon 800 × 166 (classic) or 83 (Mac).
TEST_F(RibbonControl, GeometryClassic) {
  // The buttons must be shown before the table is built, because they push the caption text to the
  // right.
  Ribbon->SetShowWindowButtons(true);
  AddPage(*Ribbon, "Start");
  TZefRibbon& r = *Ribbon;
  struct TCase {
    const char* Name;
    // Filled when the table is initialised, so each row holds the geometry of that moment and
    // later setters do not alter it.
    TRectF Got;
    const char* Expected;
  } cases[] = {
      {"close", r.WindowButtonRect(rwbClose), "12 9 24 21"},
      {"minimize", r.WindowButtonRect(rwbMinimize), "32 9 44 21"},
      {"maximize", r.WindowButtonRect(rwbMaximize), "52 9 64 21"},
      {"app", r.AppButtonRect(), "6 32 60 56"},
      {"help", r.HelpButtonRect(), "742 34 764 54"},
      {"collapse", r.CollapseButtonRect(), "770 34 792 54"},
      {"caption", r.CaptionTextRect(), "72 0 788 30"},
      {"page area", r.PageAreaRect(), "0 58 800 166"},
      {"first tab top and left", {r.TabRect(0).Left, r.TabRect(0).Top, 0, 0}, "68 31 0 0"},
      {"no such tab", r.TabRect(1), "0 0 0 0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Str(c.Got), c.Expected) << c.Name;
  EXPECT_EQ(r.HeaderLeftInset(), 74);
  // The extent reaches to the right edge of the last button: three buttons 12 wide in steps of 20,
  // starting at 12, end at 64.
  EXPECT_EQ(r.WindowButtonsExtent(), 64);
  EXPECT_EQ(r.WindowButtonAt({13, 10}), rwbClose);
  EXPECT_EQ(r.WindowButtonAt({63, 20}), rwbMaximize);
  // The right edge is exclusive: x = 63 still hits the maximize button, x = 64 does not.
  EXPECT_EQ(r.WindowButtonAt({64, 20}), rwbNone);
  // Without the maximize button minimize keeps its place; without the close button the others move left.
  r.SetWindowButtons(ZefRibbonWindowButtonBit(rwbMinimize) | ZefRibbonWindowButtonBit(rwbMaximize));
  // Minimize takes over the first slot, the place the close button had in the table above.
  EXPECT_EQ(Str(r.WindowButtonRect(rwbMinimize)), "12 9 24 21");
  EXPECT_EQ(Str(r.WindowButtonRect(rwbClose)), "0 0 0 0");
  r.SetAppButtonVisible(false);
  // Without the application button the first tab starts at 8 instead of 68.
  EXPECT_EQ(r.TabRect(0).Left, 8);
  EXPECT_TRUE(r.AppButtonRect().IsEmpty());
  r.SetShowWindowButtons(false);
  // The same point hit the close button earlier; hidden buttons must not react. The caption then
  // starts at 8, which is 72 less the extent of 64.
  EXPECT_EQ(r.WindowButtonAt({13, 10}), rwbNone);
  EXPECT_EQ(Str(r.CaptionTextRect()), "8 0 788 30");
}

TEST_F(RibbonControl, GeometryMacToolbar) {
  Ribbon->SetShowWindowButtons(true);
  // The mode change also lowers the height to 83, which is why the page area in the table ends
  // there. It has to precede the table.
  Ribbon->SetPresentationMode(rpmMacToolbar);
  TZefRibbon& r = *Ribbon;
  ASSERT_TRUE(r.IsMacToolbarPresentation());
  struct TCase {
    const char* Name;
    TRectF Got;
    const char* Expected;
  } cases[] = {
      {"close", r.WindowButtonRect(rwbClose), "12 9 24 21"},
      {"maximize", r.WindowButtonRect(rwbMaximize), "52 9 64 21"},
      {"app", r.AppButtonRect(), "0 0 0 0"},
      {"help", r.HelpButtonRect(), "0 0 0 0"},
      {"collapse", r.CollapseButtonRect(), "766 38 792 75"},
      {"caption centred", r.CaptionTextRect(), "72 0 728 30"},
      {"page area", r.PageAreaRect(), "0 58 800 83"},
  };
  // The caption keeps the same distance on both sides to stay centred: it starts at 72 and ends at
  // 800 - 72 = 728.
  for (const TCase& c : cases) EXPECT_EQ(Str(c.Got), c.Expected) << c.Name;
  EXPECT_EQ(r.HeaderLeftInset(), 8);
  r.Collapse();
  // Collapsed, the button moves up into the 30 high caption row, with 4 left free above and below.
  EXPECT_EQ(Str(r.CollapseButtonRect()), "766 4 792 26");
}

// rpmAuto is classic here; the Mac toolbar chosen explicitly is 83 high, 30 collapsed, and the
// classic presentation comes back at its remembered height.
TEST_F(RibbonControl, HeightsOfBothPresentations) {
  TZefRibbon& r = *Ribbon;
  EXPECT_EQ(r.Height(), 166);
  r.SetPresentationMode(rpmMacToolbar);
  EXPECT_EQ(r.Height(), 83);
  r.Collapse();
  EXPECT_EQ(r.Height(), 30);
  r.Expand();
  EXPECT_EQ(r.Height(), 83);
  r.SetPresentationMode(rpmClassic);
  EXPECT_EQ(r.Height(), 166);
  r.Collapse();
  EXPECT_EQ(r.Height(), 60);  // 30 + 28 + 2
  r.Expand();
  EXPECT_EQ(r.Height(), 166);
  // A user-resized expanded ribbon keeps its height across collapse and presentations.
  r.SetHeight(200);
  // The collapsed height must not overwrite the remembered 200, or Expand would come back too low.
  r.Collapse();
  r.Expand();
  EXPECT_EQ(r.Height(), 200);
  r.SetPresentationMode(rpmMacToolbar);
  r.SetPresentationMode(rpmAuto);
  EXPECT_EQ(r.Height(), 200);
  // Never below the header plus 72.
  r.SetTabHeight(100);
  r.SetHeight(150);
  r.Collapse();
  r.Expand();
  EXPECT_EQ(r.Height(), 204);
}

TEST_F(RibbonControl, CollapsedHidesPagesAndMacHidesThemAlways) {
  TZefRibbonPage* p = AddPage(*Ribbon, "Start");
  EXPECT_TRUE(p->Visible());
  Ribbon->Collapse();
  EXPECT_FALSE(p->Visible());
  Ribbon->Expand();
  EXPECT_TRUE(p->Visible());
  // The ribbon is expanded again by now, so the page can only be hidden by the presentation.
  Ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_FALSE(p->Visible());
  EXPECT_FALSE(p->HitTest());
}

// Handles: visible only on a borderless form, and only along the edges the ribbon touches.
TEST_F(RibbonControl, ResizeHandlesFollowTheParentEdges) {
  TForm form(nullptr);
  form.BorderStyle = TFmxFormBorderStyle::None;
  form.SetBounds(100, 100, 600, 400);
  auto* host = new TLayout(&form);
  host->SetParent(&form);
  host->SetBounds(0, 0, 600, 400);
  auto* r = new TZefRibbon(&form);
  r->SetAlign(TAlignLayout::None);
  r->SetParent(host);
  struct TCase {
    const char* Name;
    TRectF Bounds;
    // The expected state of the three edges; the corner handles are derived from them, since a
    // corner shows only where both of its edges do.
    bool Left, Right, Top;
  } cases[] = {
      {"whole width", {0, 0, 600, 166}, true, true, true},
      {"inset 2 within tolerance", {2, 2, 598, 166}, true, true, true},
      {"inset 10 on the left", {10, 0, 600, 166}, false, true, true},
      {"below the top", {0, 40, 600, 206}, true, true, false},
      {"short of the right", {0, 0, 500, 166}, true, false, true},
  };
  for (const TCase& c : cases) {
    r->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height());
    r->UpdateLayout();  // a move alone is no resize
    EXPECT_EQ(r->ResizeHandle(zreLeft)->Visible(), c.Left) << c.Name;
    EXPECT_EQ(r->ResizeHandle(zreRight)->Visible(), c.Right) << c.Name;
    EXPECT_EQ(r->ResizeHandle(zreTop)->Visible(), c.Top) << c.Name;
    EXPECT_EQ(r->ResizeHandle(zreTopLeft)->Visible(), c.Top && c.Left) << c.Name;
    EXPECT_EQ(r->ResizeHandle(zreTopRight)->Visible(), c.Top && c.Right) << c.Name;
  }
  r->SetBounds(0, 0, 600, 166);
  // The corner handles are 3 larger than the border: 7 + 3 = 10 here, and 12 + 3 = 15 after the
  // next change.
  EXPECT_EQ(Str(r->ResizeHandle(zreTopRight)->BoundsRect()), "590 0 600 10");
  r->SetResizeBorderThickness(12);
  EXPECT_EQ(Str(r->ResizeHandle(zreTopRight)->BoundsRect()), "585 0 600 15");
  EXPECT_EQ(r->ResizeHandle(zreLeft)->Width(), 12);
  r->SetEnableFormResize(false);
  EXPECT_FALSE(r->ResizeHandle(zreTop)->Visible());
  // Resizing is enabled again first, so that the border style alone accounts for the hidden handle
  // below.
  r->SetEnableFormResize(true);
  form.BorderStyle = TFmxFormBorderStyle::Sizeable;
  r->UpdateLayout();
  EXPECT_FALSE(r->ResizeHandle(zreLeft)->Visible());
}

TEST_F(RibbonControl, PresetsWithoutStyler) {
  TZefRibbon& r = *Ribbon;
  // A colour set by hand, different from the presets, shows which later calls overwrite it.
  r.SetHeaderColor(0xFF112233);
  EXPECT_EQ(r.HeaderColor(), 0xFF112233u);
  r.SetStyle(zrsCustom);
  EXPECT_EQ(r.HeaderColor(), 0xFF112233u);  // custom keeps the colours
  r.SetStyle(zrsStyle2026Black);
  EXPECT_EQ(r.HeaderColor(), 0xFF2F3337u);
  r.SetHeaderColor(0xFF112233);
  r.SetStyle(zrsStyle2026Black);  // the same preset again re-applies it
  EXPECT_EQ(r.HeaderColor(), 0xFF2F3337u);
  EXPECT_EQ(r.SurfaceColor(), 0xFF2B2D30u);
  // No header text colour has been set yet, so the effective one is derived; once set explicitly,
  // it wins and also survives the preset change further down.
  EXPECT_EQ(r.EffectiveHeaderTextColor(), 0xFFFFFFFFu);
  r.SetHeaderTextColor(0xFF00FF00);
  EXPECT_EQ(r.EffectiveHeaderTextColor(), 0xFF00FF00u);
  r.SetFaceColor(0xFF808080);
  EXPECT_EQ(r.EffectiveFaceColor(), 0xFF808080u);
  r.SetStyle(zrsStyle2026White);
  EXPECT_EQ(r.FaceColor(), 0xFF808080u);  // presets leave the face colour alone
  EXPECT_EQ(r.EffectiveHeaderTextColor(), 0xFF00FF00u);
}

// The styler is held by a pointer so that the test can free it while the fixture's ribbon lives
// on.
TEST_F(RibbonControl, StylerBinding) {
  auto styler = std::make_unique<TZefRibbonStyler>(nullptr);
  TZefRibbon& r = *Ribbon;
  r.SetStyleManager(styler.get());
  EXPECT_EQ(styler->Ribbon(), &r);
  styler->SetStyle(zrsStyle2026Black);
  EXPECT_EQ(r.Style(), zrsStyle2026Black);
  EXPECT_EQ(r.HeaderColor(), 0xFF2F3337u);
  // A colour set on the ribbon goes to the styler's preset and comes back through the push.
  r.SetHeaderColor(0xFF101010);
  EXPECT_EQ(styler->HeaderColor(), 0xFF101010u);
  EXPECT_EQ(r.HeaderColor(), 0xFF101010u);
  styler->SetStyle(zrsStyle2026White);
  EXPECT_EQ(r.HeaderColor(), 0xFFFFFFFFu);
  // The styler keeps its colours per preset: Black was changed to 0xFF101010 above, and that value
  // returns after the detour through White.
  r.SetStyle(zrsStyle2026Black);  // through the styler, which remembers the changed colour
  EXPECT_EQ(styler->Style(), zrsStyle2026Black);
  EXPECT_EQ(r.HeaderColor(), 0xFF101010u);
  // Without a styler a repeated preset restores the stock colours; with one it must not bring back
  // 0xFF2F3337.
  r.SetStyle(zrsStyle2026Black);  // twice: the styler's Black values stay the ribbon's
  EXPECT_EQ(r.HeaderColor(), 0xFF101010u);
  EXPECT_EQ(r.BorderColor(), styler->BorderColor());
  // The header text colour stays with the ribbon.
  r.SetHeaderTextColor(0xFFABCDEF);
  EXPECT_EQ(r.HeaderTextColor(), 0xFFABCDEFu);
  styler->SetTextColor(0xFF123456);
  EXPECT_EQ(r.TextColor(), 0xFF123456u);
  EXPECT_EQ(r.HeaderTextColor(), 0xFFABCDEFu);
  styler->SetFaceColor(0xFF445566);
  EXPECT_EQ(r.FaceColor(), 0xFF445566u);
  // Freeing the styler clears StyleManager; the ribbon keeps its last colours.
  styler.reset();
  EXPECT_EQ(r.StyleManager(), nullptr);
  EXPECT_EQ(r.HeaderColor(), 0xFF101010u);
  // With the styler gone, the setter has to work on the ribbon's own value again.
  r.SetHeaderColor(0xFF202020);
  EXPECT_EQ(r.HeaderColor(), 0xFF202020u);
}

TEST_F(RibbonControl, StyleManagerSwitchAndPublishedRibbonProperty) {
  TZefRibbonStyler s1(nullptr), s2(nullptr);
  TZefRibbon& r = *Ribbon;
  r.SetStyleManager(&s1);
  r.SetStyleManager(&s2);
  // Switching managers must release the old one, otherwise two stylers would both claim the
  // ribbon.
  EXPECT_EQ(s1.Ribbon(), nullptr);
  EXPECT_EQ(s2.Ribbon(), &r);
  // Another component with a published "Ribbon" property gets it set.
  struct TOther : TComponent {
    using TComponent::TComponent;
    // This name is the key under which the setter is registered below, so the two strings must
    // match.
    const char* ClassName() const override { return "TRibbonTestOther"; }
    TComponent* Ribbon = nullptr;
  };
  // The registration has to come before SetStyleManager, which looks up the setter for the new
  // manager.
  ZefRibbonPublishRibbonProperty("TRibbonTestOther",
                                 [](TComponent* AInstance, TComponent* AValue) {
                                   // The setter receives a plain TComponent, so the cast checks
                                   // the type before the field is written.
                                   if (auto* o = dynamic_cast<TOther*>(AInstance)) o->Ribbon = AValue;
                                 });
  TOther other(nullptr);
  r.SetStyleManager(&other);
  EXPECT_EQ(other.Ribbon, &r);
  EXPECT_EQ(s2.Ribbon(), nullptr);
  // One that publishes nothing is kept and ignored.
  TComponent plain(nullptr);
  r.SetStyleManager(&plain);
  EXPECT_EQ(r.StyleManager(), &plain);
  // The fixture's ribbon outlives the local components, so it lets go of the last one before that
  // goes out of scope.
  r.SetStyleManager(nullptr);
}

TEST_F(RibbonControl, DerivedColours) {
  TZefRibbon& r = *Ribbon;
  EXPECT_FLOAT_EQ(ZefRibbonColorLuminance(0xFFFFFFFF), 255);
  EXPECT_FALSE(r.HeaderNeedsContrast());  // white header on white surface
  r.SetHeaderColor(0xFF2F3337);
  EXPECT_TRUE(r.HeaderNeedsContrast());
  EXPECT_EQ(r.EffectiveTabAccentColor(), r.ButtonAccentColor());
  // Each channel differs by just 1 from the header's 0xFF2F3337, so an accent in this colour would
  // be invisible there.
  r.SetButtonAccentColor(0xFF303438);  // too close to the header: text colour instead
  EXPECT_EQ(r.EffectiveTabAccentColor(), r.TextColor());
  EXPECT_EQ(r.StyleGlyphColor(), 0u);
  r.SetUseStyleGlyphColors(true);
  // The glyph colour is the button accent itself, without the fallback to the text colour that the
  // tab accent takes.
  EXPECT_EQ(r.StyleGlyphColor(), 0xFF303438u);
  EXPECT_EQ(r.TabGlyphCollections().front(), "RibbonIconsColor");
  // The first collection is the one preferred for tab glyphs; the dark preset puts the white icons
  // there.
  r.ApplyStylePreset(zrsStyle2026Black);
  EXPECT_EQ(r.TabGlyphCollections().front(), "RibbonIconsWhite");
}
