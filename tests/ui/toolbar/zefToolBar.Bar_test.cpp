// Toolbars: the arrangement of buttons, separators and embedded controls, the grip and its
// drag as a host sees it, and the theme the bar hands to its buttons.
#include <gtest/gtest.h>

#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/ui/toolbar/ToolBarTestSupport.h"

using namespace zef::test;

namespace {

std::string BoundsOf(TControl* c) {
  const TRectF r = c->BoundsRect();
  return Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Width()) + "," + Num(r.Height());
}

// Two glyph buttons and a separator in a bar of the given height.
struct TBand {
  TTestForm Host{500, 200};
  TRecordingHost* Layout;
  TzefToolBar* Bar;
  TzefToolButton *A, *B, *Sep;
  explicit TBand(bool AWithHost = false, float AHeight = 28) {
    Layout = new TRecordingHost(Host.Form.get());
    Layout->SetBounds(0, 0, 500, 200);
    Layout->SetParent(Host.Form.get());
    Bar = new TzefToolBar(Host.Form.get());
    Bar->SetBounds(10, 20, 120, AHeight);
    Bar->SetParent(AWithHost ? static_cast<TFmxObject*>(Layout) : Host.Form.get());
    A = Bar->AddButton(kPlus, "Neu", nullptr, tbsButton, "Neu");
    B = Bar->AddButton(kSquare, "Öffnen", nullptr, tbsButton, "Öffnen");
    Sep = Bar->AddSeparator();
    Layout->Take();
  }
};

}  // namespace

TEST(ToolBar, BandLayout) {
  struct TCase {
    const char* Name;
    bool Grip;
    TzefToolBarStyle Style;
    float Height;
    std::string A, B, Sep;
    float Width;
  };
  const TCase cases[] = {
      {"band with grip", true, tbbBand, 28, "11,1,26,26", "38,1,26,26", "65,1,9,26", 78},
      {"band without grip", false, tbbBand, 28, "3,1,26,26", "30,1,26,26", "57,1,9,26", 70},
      {"menu bar keeps its width", true, tbbMenuBar, 28, "3,1,26,26", "30,1,26,26", "57,1,9,26", 120},
      {"low bar", false, tbbBand, 20, "3,1,26,18", "30,1,26,18", "57,1,9,18", 70},
  };
  for (const TCase& c : cases) {
    TBand band(false, c.Height);
    band.Bar->SetBarStyle(c.Style);
    if (c.Style == tbbMenuBar) band.Bar->SetWidth(120);
    band.Bar->SetShowGrip(c.Grip);
    EXPECT_EQ(BoundsOf(band.A), c.A) << c.Name;
    EXPECT_EQ(BoundsOf(band.B), c.B) << c.Name;
    EXPECT_EQ(BoundsOf(band.Sep), c.Sep) << c.Name;
    EXPECT_EQ(band.Bar->Width(), c.Width) << c.Name;
    EXPECT_EQ(band.Bar->ContentWidth(), c.Width == 120 ? 70 : c.Width) << c.Name;
    EXPECT_EQ(band.Bar->GripVisible(), c.Grip && c.Style == tbbBand) << c.Name;
  }
}

TEST(ToolBar, EmbeddedControlsAndHiddenButtons) {
  TTestForm host(600, 100);
  auto* bar = new TzefToolBar(host.Form.get());
  bar->SetBounds(0, 0, 600, 34);
  bar->SetShowGrip(false);
  bar->SetParent(host.Form.get());
  auto* hidden = bar->AddButton(kPlus, "", nullptr);
  hidden->SetVisible(false);
  auto* edit = new TEdit(host.Form.get());
  edit->SetHeight(22);
  bar->AddControl(edit, 280);
  EXPECT_EQ(BoundsOf(edit), "3,6,280,22");  // centred
  EXPECT_EQ(edit->Widget()->geometry(), QRect(3, 6, 280, 22));
  hidden->SetVisible(true);
  EXPECT_EQ(BoundsOf(edit), "30,6,280,22");
  EXPECT_EQ(bar->Width(), 314);
  // A control taller than the bar gets the bar's height less 2.
  auto* tall = new TEdit(host.Form.get());
  tall->SetHeight(50);
  bar->AddControl(tall, 40);
  EXPECT_EQ(BoundsOf(tall), "311,1,40,32");
  delete tall;
  EXPECT_EQ(bar->Width(), 314);
}

TEST(ToolBar, HostHearsOfWidthAndVisibility) {
  TBand band(true);
  band.B->SetVisible(false);
  EXPECT_EQ(band.Bar->Width(), 51);
  EXPECT_EQ(band.Layout->Take(), "BarChanged");
  band.B->SetVisible(true);
  EXPECT_EQ(band.Bar->Width(), 78);
  EXPECT_EQ(band.Layout->Take(), "BarChanged");
  band.Bar->SetVisible(false);
  EXPECT_EQ(band.Layout->Take(), "BarChanged");
  band.Bar->SetVisible(true);
  band.Layout->Take();

  // Locked bars show no grip and start at 3.
  band.Layout->Locked = true;
  band.Bar->Realign();
  EXPECT_FALSE(band.Bar->GripVisible());
  EXPECT_EQ(BoundsOf(band.A), "3,1,26,26");
  EXPECT_EQ(band.Bar->Width(), 70);
  EXPECT_EQ(band.Layout->Take(), "BarChanged");

  // Captions widen the band.
  band.Bar->SetShowCaptions(true);
  EXPECT_TRUE(band.A->ShowCaption());
  EXPECT_GT(band.A->Width(), 26 + 16 + 5);
  EXPECT_EQ(band.Bar->Width(), std::ceil(3 + band.A->Width() + 1 + band.B->Width() + 1 + 9 + 1 + 3));
  EXPECT_EQ(band.Layout->Take(), "BarChanged BarChanged");  // once for each button that grew
}

TEST(ToolBar, GripDragStartsAtFourUnitsAndEscapeCancels) {
  TBand band(true);
  TzefToolBar& bar = *band.Bar;
  // The bar stands at (10, 20) in the host: points arrive in host coordinates.
  Press(bar, 5, 14);
  Move(bar, 8, 14, Qt::LeftButton);
  EXPECT_EQ(band.Layout->Take(), "");
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_EQ(bar.Cursor(), crSizeAll);
  Move(bar, 9, 14, Qt::LeftButton);
  EXPECT_TRUE(bar.IsDragging());
  EXPECT_EQ(band.Layout->Take(), "BeginBarDrag(15,34) DragBar(19,34)");
  Move(bar, 40, 16, Qt::LeftButton);
  EXPECT_EQ(band.Layout->Take(), "DragBar(50,36)");
  Key(bar, Qt::Key_Escape);
  EXPECT_FALSE(bar.IsDragging());
  EXPECT_EQ(band.Layout->Take(), "EndBarDrag(cancel)");
  Release(bar, 40, 16);
  EXPECT_EQ(band.Layout->Take(), "");

  // Released after a drag, and released before the threshold.
  Press(bar, 5, 14);
  Move(bar, 5, 24, Qt::LeftButton);
  Release(bar, 5, 24);
  EXPECT_EQ(band.Layout->Take(), "BeginBarDrag(15,34) DragBar(15,44) EndBarDrag");
  Press(bar, 5, 14);
  Move(bar, 6, 15, Qt::LeftButton);
  Release(bar, 6, 15);
  Move(bar, 30, 15);
  EXPECT_EQ(band.Layout->Take(), "");
  EXPECT_EQ(bar.Cursor(), crDefault);

  // A press outside the grip drags nothing; the right button asks for the host's menu.
  Press(bar, 76, 14);
  Move(bar, 76, 4, Qt::LeftButton);
  Release(bar, 76, 4);
  Press(bar, 76, 14, Qt::RightButton);
  Release(bar, 76, 14, Qt::RightButton);
  EXPECT_EQ(band.Layout->Take(), "ShowBarMenu");

  // Without a host the grip drags nothing.
  TBand alone(false);
  Press(*alone.Bar, 5, 14);
  Move(*alone.Bar, 5, 30, Qt::LeftButton);
  Release(*alone.Bar, 5, 30);
  EXPECT_FALSE(alone.Bar->IsDragging());
}

TEST(ToolBar, ButtonsTakeTheBarsTheme) {
  TBand band;
  band.Bar->Theme().SetMode(ttmDark);
  EXPECT_EQ(&band.A->Theme(), &band.Bar->Theme());
  TzefToolButton loose(nullptr);
  EXPECT_EQ(&loose.Theme(), &TzefToolBarTheme::SharedDefault());
  // A bigger button size in the theme re-arranges the bar at once.
  band.Bar->Theme().SetButtonSize(30);
  EXPECT_EQ(BoundsOf(band.B), "42,1,30,26");
  // SetTheme copies the values.
  TzefToolBarTheme other;
  other.SetMode(ttmLight);
  other.SetGripWidth(20);
  band.Bar->SetTheme(other);
  EXPECT_EQ(band.Bar->Theme().Mode(), ttmLight);
  EXPECT_EQ(BoundsOf(band.A), "21,1,26,26");
}
