// The toolbar theme: modes and palettes, metrics with their minimums, notification, copying and
// the colour blend the buttons paint with.
#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/toolbar/zefToolBar.Theme.h"

namespace {

// The desktop's appearance as the test sets it; light again afterwards.
struct TAppearance {
  bool Dark = false;
  TAppearance() {
    // The query captures this object and is set for all themes, so it must be replaced before the
    // object dies; the destructor does that, or a later automatic theme would call into a dead
    // object.
    TzefToolBarTheme::SetSystemAppearanceQuery([this] { return Dark; });
  }
  ~TAppearance() { TzefToolBarTheme::SetSystemAppearanceQuery([] { return false; }); }
};


}  // namespace

// The appearance object is declared before the themes because an automatic theme asks for the
// appearance while it is constructed.
TEST(ToolBarTheme, ModesFollowTheAppearanceAndNotifyOnce) {
  TAppearance desktop;
  TzefToolBarTheme t;
  EXPECT_EQ(t.Mode(), ttmAutomatic);
  EXPECT_EQ(t.Accent(), 0xFF1264A3u);
  EXPECT_EQ(t.Header(), 0xFFF7F9FBu);
  EXPECT_EQ(t.ButtonSize(), 26);
  EXPECT_EQ(t.GlyphSize(), 16);
  EXPECT_EQ(t.GripWidth(), 10);
  EXPECT_EQ(t.CornerRadius(), 3);
  EXPECT_EQ(t.FontSize(), 12);
  EXPECT_EQ(t.RowSize(), 32);
  EXPECT_EQ(t.BandSpacing(), 3);
  EXPECT_FALSE(t.IsDark());  // luminance 248

  int changes = 0;
  t.OnChange = [&](TzefToolBarTheme* s) {
    EXPECT_EQ(s, &t);
    ++changes;
  };
  t.SetMode(ttmDark);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(t.Header(), 0xFF4A4A4Au);
  EXPECT_EQ(t.Text(), 0xFFF2F2F2u);
  EXPECT_TRUE(t.IsDark());  // luminance 74
  // Setting the mode that is already active notifies nobody, so the count stays at 1.
  t.SetMode(ttmDark);
  EXPECT_EQ(changes, 1);

  // Automatic reads the desktop when a palette is applied, not later by itself.
  desktop.Dark = true;
  // This theme is built while the desktop is dark and keeps the dark palette after the desktop
  // turns light, until Refresh asks again.
  TzefToolBarTheme a;
  EXPECT_TRUE(a.IsDark());
  desktop.Dark = false;
  EXPECT_TRUE(a.IsDark());
  a.Refresh();
  EXPECT_FALSE(a.IsDark());
  EXPECT_EQ(a.Mode(), ttmAutomatic);
}

TEST(ToolBarTheme, WritersNotifyAndClamp) {
  TzefToolBarTheme t;
  int changes = 0;
  t.OnChange = [&](TzefToolBarTheme*) { ++changes; };
  t.SetAccent(t.Accent());  // colours notify even when unchanged
  EXPECT_EQ(changes, 1);
  t.SetButtonSize(26);  // metrics only when changed
  t.SetFontFamily("");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(t.Mode(), ttmAutomatic);  // a colour leaves the mode alone

  // Setter and getter are member pointers, so one loop covers all metrics. The rows share one
  // theme, which is why button size can appear twice: 5 is raised to the minimum 12, while 30 lies
  // above it and passes unchanged.
  struct TCase {
    void (TzefToolBarTheme::*Set)(float);
    float (TzefToolBarTheme::*Get)() const;
    float Value, Expected;
  };
  const TCase cases[] = {
      {&TzefToolBarTheme::SetButtonSize, &TzefToolBarTheme::ButtonSize, 5, 12},
      {&TzefToolBarTheme::SetGlyphSize, &TzefToolBarTheme::GlyphSize, 2, 8},
      {&TzefToolBarTheme::SetGripWidth, &TzefToolBarTheme::GripWidth, 1, 4},
      {&TzefToolBarTheme::SetFontSize, &TzefToolBarTheme::FontSize, 4, 6},
      {&TzefToolBarTheme::SetRowSize, &TzefToolBarTheme::RowSize, 10, 16},
      {&TzefToolBarTheme::SetCornerRadius, &TzefToolBarTheme::CornerRadius, -2, 0},
      {&TzefToolBarTheme::SetBandSpacing, &TzefToolBarTheme::BandSpacing, -1, 0},
      {&TzefToolBarTheme::SetButtonSize, &TzefToolBarTheme::ButtonSize, 30, 30},
  };
  for (const TCase& c : cases) {
    (t.*c.Set)(c.Value);
    EXPECT_EQ((t.*c.Get)(), c.Expected) << c.Value;
  }
}

TEST(ToolBarTheme, CustomPaletteAndRefresh) {
  TzefToolBarTheme t;
  t.SetMode(ttmLight);
  int changes = 0;
  t.OnChange = [&](TzefToolBarTheme*) { ++changes; };
  // Starting from a complete palette and changing one colour leaves every other field with a
  // defined value.
  TzefToolBarPalette p = TzefToolBarPalette::Dark();
  p.Content = 0xFF112233;
  // Applying a palette by hand switches the mode to custom with a single notification, and that
  // mode is what makes the Refresh below keep the colours.
  t.ApplyPalette(p);
  EXPECT_EQ(t.Mode(), ttmCustom);
  EXPECT_EQ(t.Content(), 0xFF112233u);
  EXPECT_EQ(changes, 1);
  t.Refresh();  // custom colours stay
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(t.Content(), 0xFF112233u);
  EXPECT_TRUE(t.IsColorStored());
  // Going back to a built-in mode overwrites the custom colours, and colours then no longer count
  // as stored.
  t.SetMode(ttmLight);
  EXPECT_EQ(t.Content(), 0xFFFFFFFFu);
  EXPECT_EQ(t.Header(), 0xFFF7F9FBu);
  EXPECT_FALSE(t.IsColorStored());

  // A colour set in a built-in mode lasts until the palette is applied again.
  t.SetHover(0xFF00FF00);
  EXPECT_EQ(t.Hover(), 0xFF00FF00u);
  // The mode change and the hover colour have both notified by now, so the count restarts to
  // measure Refresh alone.
  changes = 0;
  t.Refresh();
  EXPECT_EQ(t.Hover(), 0xFFDCE8F4u);
  EXPECT_EQ(changes, 1);
}

TEST(ToolBarTheme, AssignCopiesEverythingAsItIs) {
  TzefToolBarTheme a, b;
  a.SetMode(ttmDark);
  a.SetButtonSize(40);
  a.SetFontFamily("DejaVu Serif");
  // The colour must be set after SetMode, since applying the dark palette would overwrite it. Its
  // odd value then shows whether Assign copies the colours or rebuilds them from the mode.
  a.SetSelection(0xFF010203);
  int changes = 0;
  b.OnChange = [&](TzefToolBarTheme*) { ++changes; };
  b.Assign(&a);
  // Mode, size, font and colours arrive as one change, so a listener sees no half-copied theme.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.Mode(), ttmDark);
  EXPECT_EQ(b.Selection(), 0xFF010203u);  // not re-applied from the dark palette
  EXPECT_EQ(b.ButtonSize(), 40);
  EXPECT_EQ(b.FontFamily(), "DejaVu Serif");
  // The source has no handler; the target's own one must survive the copy, or its owner would stop
  // hearing of changes.
  EXPECT_TRUE(static_cast<bool>(b.OnChange));

  // A persistent object of another class serves as the wrong source: Assign accepts it at compile
  // time and refuses it at run time.
  struct TOther : TzefDockPersistent {
    const char* ClassName() const override { return "TOther"; }
  } other;
  EXPECT_THROW(b.Assign(&other), EConvertError);
}

TEST(ToolBarTheme, BlendRoundsHalvesToEvenAndClampsTheFraction) {
  struct TCase {
    TAlphaColor A, B;
    float T;
    TAlphaColor Expected;
  };
  // In the last row red goes from 207 towards 18: 207 - 189 × 0.28 = 154.08, which rounds to 154
  // or 0x9A. This is also the light fill that the button tests expect for a pressed, hovered
  // button.
  const TCase cases[] = {
      {0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF808080},  // 127.5 becomes 128
      {0xFF000000, 0xFFFFFFFF, 2, 0xFFFFFFFF},
      {0xFF000000, 0xFFFFFFFF, -1, 0xFF000000},
      {0x00000000, 0xFF000000, 0.5f, 0x80000000},  // alpha blends too
      {0xFFCFE0F2, 0xFF1264A3, 0.28f, 0xFF9ABDDC},
  };
  for (const TCase& c : cases) EXPECT_EQ(ZefToolBarBlend(c.A, c.B, c.T), c.Expected) << c.T;
}

// The size check holds only as long as no other test in the same process changes the shared theme.
TEST(ToolBarTheme, SharedDefaultIsOneThemeInItsInitialState) {
  TzefToolBarTheme& a = TzefToolBarTheme::SharedDefault();
  EXPECT_EQ(&a, &TzefToolBarTheme::SharedDefault());
  EXPECT_EQ(a.ButtonSize(), 26);
}
