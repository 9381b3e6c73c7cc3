// The status bar on Qt's offscreen platform: its defaults and clamps, the areas of its texts and
// progress, the colours it takes from a styler, and how it looks in two presets.
#include "ui/ribbon/zefRibbon.StatusBar.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/fmx/zefFmx.Forms.h"
#include "tests/platform/fmx/FmxTestSupport.h"
#include "ui/ribbon/zefRibbon.Layout.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

using TQuad = std::array<float, 4>;
TQuad Q(const TRectF& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

class RibbonStatusBar : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    Form = std::make_unique<TForm>(nullptr);
    Form->BorderStyle = TFmxFormBorderStyle::None;
    Form->SetBounds(50, 50, 800, 300);
    Bar = new TZefRibbonStatusBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->RefreshWindowState();
  }
  std::unique_ptr<TForm> Form;
  TZefRibbonStatusBar* Bar = nullptr;
};

}  // namespace

TEST_F(RibbonStatusBar, DefaultsAndAreas) {
  EXPECT_EQ(Bar->Height(), 28);
  EXPECT_EQ(Bar->Width(), 800);
  EXPECT_EQ(Bar->Align(), TAlignLayout::Bottom);
  EXPECT_EQ(Bar->LeftText(), "Bereit");
  EXPECT_EQ(Bar->AccentColor(), 0xFF2D4B73u);
  EXPECT_EQ(Bar->TopBorderColor(), Bar->AccentColor());
  EXPECT_EQ(Bar->ResizeBorderThickness(), 5);
  EXPECT_EQ(Bar->SizeGripHandle()->Width(), 28);
  EXPECT_EQ(Bar->BottomResizeHandle()->ResizeEdge(), zreBottom);

  struct TCase {
    const char* Name;
    std::function<void()> Setup;
    bool GripVisible, HandleVisible;
  };
  const TCase cases[] = {
      {"borderless with grip", [] {}, true, true},
      {"framed window", [&] { Form->BorderStyle = TFmxFormBorderStyle::Sizeable; }, false, false},
      {"maximised", [&] { ZefRibbonSetWindowState(Form.get(), TWindowState::wsMaximized); }, false, false},
      {"form resizing off", [&] { Bar->SetEnableFormResize(false); }, false, false},
      {"grip not wanted", [&] { Bar->SetShowSizeGrip(false); }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->BorderStyle = TFmxFormBorderStyle::None;
    ZefRibbonSetWindowState(Form.get(), TWindowState::wsNormal);
    Form->SetBounds(50, 50, 800, 300);
    Bar->SetEnableFormResize(true);
    Bar->SetShowSizeGrip(true);
    c.Setup();
    Bar->RefreshWindowState();
    const auto l = Bar->ComputeLayout();
    // 800 wide with the grip: E 760, Z 60, left text 10..690, centre 690..700; without: E 790.
    const float E = Bar->Width() - 10 - (c.GripVisible ? 30 : 0);
    EXPECT_EQ(l.RightEdge, E);
    EXPECT_EQ(l.ZoneWidth, 60);
    EXPECT_EQ(l.LeftArea.Left, 10);
    EXPECT_EQ(l.LeftArea.Right, E - 70);
    EXPECT_EQ(l.CenterArea.Left, E - 70);
    EXPECT_EQ(l.CenterArea.Right, E - 60);
    EXPECT_EQ(Bar->SizeGripHandle()->Visible(), c.GripVisible);
    EXPECT_EQ(Bar->BottomResizeHandle()->Visible(), c.HandleVisible);
  }
  ZefRibbonSetWindowState(Form.get(), TWindowState::wsNormal);
  Form->SetBounds(50, 50, 800, 300);
  Bar->SetShowSizeGrip(true);
  EXPECT_EQ(Bar->ComputeLayout().RightEdge, 760);
  // The grip sits at the right end, the bottom handle along the bottom edge, both on top.
  EXPECT_EQ(Q(Bar->SizeGripHandle()->BoundsRect()), (TQuad{772, 0, 800, 28}));
  EXPECT_EQ(Bar->BottomResizeHandle()->Height(), 5);
  Bar->SetResizeBorderThickness(9);
  EXPECT_EQ(Bar->BottomResizeHandle()->Height(), 9);

  // Children aligned left or right keep the texts away.
  auto* left = new TControl(Form.get());
  left->SetParent(Bar);
  left->SetWidth(100);
  left->SetAlign(TAlignLayout::Left);
  EXPECT_EQ(left->Left(), 0);
  EXPECT_EQ(Bar->ComputeLayout().LeftArea.Left, 108);
  auto* right = new TControl(Form.get());
  right->SetParent(Bar);
  right->SetWidth(300);
  right->SetAlign(TAlignLayout::Right);
  EXPECT_EQ(right->Left(), 500);
  EXPECT_EQ(Bar->ComputeLayout().RightEdge, 492);
  // Controls added later never cover the window edge.
  const int32_t n = Bar->ChildrenCount();
  EXPECT_EQ(Bar->Children(n - 2), Bar->BottomResizeHandle());
  EXPECT_EQ(Bar->Children(n - 1), Bar->SizeGripHandle());
}

TEST_F(RibbonStatusBar, ProgressAndClamps) {
  Bar->SetProgressVisible(true);
  Bar->SetProgressValue(50);
  EXPECT_EQ(Bar->ComputeLayout().ProgressLabel, "50%");
  Bar->SetProgressMax(8);
  Bar->SetProgressValue(1);  // 12.5 rounds half to even
  EXPECT_EQ(Bar->ComputeLayout().ProgressLabel, "12%");
  Bar->SetProgressText("3 von 8");
  EXPECT_EQ(Bar->ComputeLayout().ProgressLabel, "3 von 8");
  const auto l = Bar->ComputeLayout();
  // Track, gap and text end at the right edge; the zone is at least 260 wide.
  EXPECT_EQ(l.ProgressTextArea.Right, l.RightEdge);
  EXPECT_EQ(l.Track.Right, l.ProgressTextArea.Left - 8);
  EXPECT_EQ(l.Track.Width(), 150);  // 20 % of 800 is over the 150 maximum
  EXPECT_EQ(l.ZoneWidth, 260);
  EXPECT_EQ(l.Track.Height(), 8);
  // Texts are measured at the size they are drawn in: a larger font widens the right text's area.
  Bar->SetProgressVisible(false);
  Bar->SetRightText("Seite 12 von 345 – 125 %");
  const float small = Bar->ComputeLayout(9).RightArea.Width(), large = Bar->ComputeLayout(20).RightArea.Width();
  EXPECT_GT(large, small * 1.8f);
  EXPECT_EQ(Bar->ComputeLayout().RightArea.Width(), Bar->ComputeLayout(TFont{}.Size).RightArea.Width());
  Bar->SetRightText("");
  // A text wider than its area is cut at its end with "…" and drawn from its left edge, never
  // centred with both ends lost (a 640 px window with an invoice's long status).
  Form->SetBounds(50, 50, 640, 300);
  Bar->SetCenterText("E-Rechnung ungültig (13 Fehler) – UN/CEFACT CII D16B – Profil EN 16931 – Seite 1 von 12");
  const auto cut = Bar->ComputeLayout();
  EXPECT_TRUE(cut.CenterCut);
  EXPECT_TRUE(cut.CenterShown.starts_with("E-Rechnung ung")) << cut.CenterShown;
  EXPECT_TRUE(cut.CenterShown.ends_with("\u2026")) << cut.CenterShown;
  EXPECT_LE(ZefRibbonTextWidth(cut.CenterShown, 0, TFont{}.Size, 0, 0), cut.CenterArea.Width() + 12);
  Bar->SetCenterText("Seite 1");
  EXPECT_FALSE(Bar->ComputeLayout().CenterCut);
  EXPECT_EQ(Bar->ComputeLayout().CenterShown, "Seite 1");
  Bar->SetCenterText("");
  Form->SetBounds(50, 50, 800, 300);
  Bar->SetProgressVisible(true);

  struct TClamp {
    const char* Name;
    std::function<void()> Set;
    std::function<float()> Get;
    float Expected;
  };
  const TClamp clamps[] = {
      {"maximum 0", [&] { Bar->SetProgressMax(0); }, [&] { return Bar->ProgressMax(); }, 1},
      {"value over the maximum",
       [&] {
         Bar->SetProgressMax(100);
         Bar->SetProgressValue(150);
       },
       [&] { return Bar->ProgressValue(); }, 100},
      {"lower maximum lowers the value",
       [&] {
         Bar->SetProgressMax(100);
         Bar->SetProgressValue(60);
         Bar->SetProgressMax(40);
       },
       [&] { return Bar->ProgressValue(); }, 40},
      {"negative value", [&] { Bar->SetProgressValue(-5); }, [&] { return Bar->ProgressValue(); }, 0},
      {"progress height 2", [&] { Bar->SetProgressHeight(2); }, [&] { return Bar->ProgressHeight(); }, 4},
      {"resize border 1", [&] { Bar->SetResizeBorderThickness(1); }, [&] { return Bar->ResizeBorderThickness(); }, 3},
      {"top border -1", [&] { Bar->SetTopBorderThickness(-1); }, [&] { return Bar->TopBorderThickness(); }, 0},
      {"track never taller than the bar - 4",
       [&] { Bar->SetProgressHeight(100); }, [&] { return Bar->ComputeLayout().Track.Height(); }, 24},
  };
  for (const TClamp& c : clamps) {
    SCOPED_TRACE(c.Name);
    c.Set();
    EXPECT_EQ(c.Get(), c.Expected);
  }
}

TEST_F(RibbonStatusBar, AccentAndStyler) {
  Bar->SetGripColor(0xFF112233);
  Bar->SetAccentColor(0xFF445566);
  EXPECT_EQ(Bar->ProgressFillColor(), 0xFF445566u);
  EXPECT_EQ(Bar->TopBorderColor(), 0xFF445566u);
  EXPECT_EQ(Bar->GripColor(), 0xFF112233u);
  EXPECT_EQ(Bar->SizeGripHandle()->GripColor(), 0xFF112233u);

  // A component that is no styler changes nothing.
  TComponent other(nullptr);
  Bar->SetStyleManager(&other);
  EXPECT_EQ(Bar->BarColor(), 0xFFF7F9FBu);
  Bar->SetStyleManager(nullptr);

  auto* styler = new TZefRibbonStyler(Form.get());
  styler->SetStyle(zrsStyle2026Black);
  Bar->SetStyleManager(styler);
  const TZefRibbonStylePalette p = ZefRibbonDefaultPalette(zrsStyle2026Black);
  EXPECT_EQ(Bar->BarColor(), p.StatusBarColor);
  EXPECT_EQ(Bar->AccentColor(), p.StatusBarAccentColor);
  EXPECT_EQ(Bar->GripColor(), p.StatusBarAccentColor);
  EXPECT_EQ(Bar->SizeGripHandle()->GripColor(), p.StatusBarAccentColor);
  EXPECT_EQ(Bar->ProgressBackColor(), p.ButtonCheckedColor);
  EXPECT_EQ(Bar->TextColor(), p.TextColor);
  // The styler keeps telling: a new colour arrives at once.
  styler->SetStatusBarColor(0xFF010203);
  EXPECT_EQ(Bar->BarColor(), 0xFF010203u);
  // Freed styler: forgotten, no dangling registration.
  delete styler;
  EXPECT_EQ(Bar->StyleManager(), nullptr);
}

// The bar as a new user sees it: page position, e-invoice state, a right text and progress, in
// the White and the Black preset.
TEST_F(RibbonStatusBar, Pictures) {
  const zef::test::TScopedDefaultFont font("DejaVu Sans", 12);
  ZefRibbonClearTextCaches();
  auto* styler = new TZefRibbonStyler(Form.get());
  Bar->SetStyleManager(styler);
  Bar->SetLeftText("Seite 3 von 12");
  Bar->SetCenterText("E-Rechnung: gültig");
  Bar->SetRightText("100 %");
  Bar->SetProgressVisible(true);
  Bar->SetProgressValue(40);
  for (const auto& [style, name] : {std::pair{zrsStyle2026White, "ribbon_status_bar_white"},
                                    std::pair{zrsStyle2026Black, "ribbon_status_bar_black"}}) {
    SCOPED_TRACE(name);
    styler->SetStyle(style);
    EXPECT_EQ(zef::test::CompareWithReference(Bar->MakeScreenshot(), name), "");
  }
}

// Without a styler the bar and the layout host take the colours of the ribbon on their form,
// even when nobody linked them; a ribbon that takes either as its style manager links itself.
TEST_F(RibbonStatusBar, ColoursOfTheRibbonOnTheForm) {
  auto* ribbon = new TZefRibbon(Form.get());
  ribbon->SetParent(Form.get());
  ribbon->SetHeaderColor(0xFF102030);
  ribbon->SetSurfaceColor(0xFF405060);
  auto* host = new TZefRibbonLayout(Form.get());
  host->SetParent(Form.get());
  EXPECT_EQ(Bar->Ribbon(), nullptr);
  EXPECT_EQ(Bar->MakeScreenshot().Pixel(400, 14), 0xFF102030u);
  EXPECT_EQ(host->MakeScreenshot().Pixel(100, 100), 0xFF405060u);
  ribbon->SetStyleManager(Bar);
  EXPECT_EQ(Bar->Ribbon(), ribbon);
  ribbon->SetStyleManager(host);
  EXPECT_EQ(host->Ribbon(), ribbon);
  // A styler of the linked ribbon becomes the bar's style source.
  auto* styler = new TZefRibbonStyler(Form.get());
  styler->SetStyle(zrsStyle2026Gray);
  ribbon->SetStyleManager(styler);
  auto* bar2 = new TZefRibbonStatusBar(Form.get());
  bar2->SetRibbon(ribbon);
  EXPECT_EQ(bar2->StyleManager(), styler);
  EXPECT_EQ(bar2->BarColor(), ZefRibbonDefaultPalette(zrsStyle2026Gray).StatusBarColor);
  // The ribbon goes: forgotten by both.
  delete ribbon;
  EXPECT_EQ(Bar->Ribbon(), nullptr);
  EXPECT_EQ(host->Ribbon(), nullptr);
  EXPECT_EQ(bar2->Ribbon(), nullptr);
  EXPECT_EQ(Bar->MakeScreenshot().Pixel(400, 14), 0xFFF7F9FBu);
}
