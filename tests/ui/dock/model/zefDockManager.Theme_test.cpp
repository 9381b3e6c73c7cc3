// The dock theme: built-in palettes, derived colours, clamps, notifications, assignment.
#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

// Checks the theme object on its own, with the system's light or dark setting replaced by a fixed
// answer. The guard installs that answer when it is built and sets the query to null when it goes,
// so a guard has to live as long as the themes that depend on it. Colours are compared as ARGB
// values, and a counter in OnChange shows how many notifications a group of setter calls produces.
struct TAppearance {
  explicit TAppearance(bool ADark) { TzefDockTheme::SetSystemAppearanceQuery([ADark] { return ADark; }); }
  ~TAppearance() { TzefDockTheme::SetSystemAppearanceQuery(nullptr); }
};

// A persistent class foreign to the theme. Its name reaches the conversion error at the end of
// BlendAndAssign.
class TOther : public TzefDockPersistent {
 public:
  const char* ClassName() const override { return "TOther"; }
};

}  // namespace

TEST(DockTheme, ModesAndPalettes) {
  const struct {
    bool SystemDark;
    TzefDockThemeMode Mode;
    // The expected hover colours fit a 55 % blend from background to accent: light red is 217 -
    // 0.55 * 199 = 107.55, so 108 or 0x6C. The preview fill is the accent with alpha 0x55.
    TAlphaColor Accent, Background, Header, Content, SplitterHover, IndicatorBackground, PreviewFill;
    bool Dark;
  } cases[] = {
      {false, tmAutomatic, 0xFF1264A3, 0xFFD9DEE5, 0xFFEEF1F5, 0xFFFFFFFF, 0xFF6C9BC1, 0xFFFFFFFF, 0x551264A3, false},
      {true, tmAutomatic, 0xFF1F5C8A, 0xFF3C3C3C, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF2C4E67, 0xFF3F3F3F, 0x551F5C8A, true},
      {true, tmLight, 0xFF1264A3, 0xFFD9DEE5, 0xFFEEF1F5, 0xFFFFFFFF, 0xFF6C9BC1, 0xFFFFFFFF, 0x551264A3, false},
      {false, tmDark, 0xFF1F5C8A, 0xFF3C3C3C, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF2C4E67, 0xFF3F3F3F, 0x551F5C8A, true},
  };
  for (const auto& c : cases) {
    // Installed before the theme is built, so the row's answer already holds whenever the theme
    // asks.
    TAppearance appearance(c.SystemDark);
    TzefDockTheme t;
    t.SetMode(c.Mode);
    EXPECT_EQ(t.Mode(), c.Mode);
    EXPECT_EQ(t.Accent(), c.Accent);
    EXPECT_EQ(t.Background(), c.Background);
    EXPECT_EQ(t.Splitter(), c.Background);
    EXPECT_EQ(t.HeaderBackground(), c.Header);
    EXPECT_EQ(t.ContentBackground(), c.Content);
    EXPECT_EQ(t.SplitterHover(), c.SplitterHover);
    EXPECT_EQ(t.IndicatorBackground(), c.IndicatorBackground);
    EXPECT_EQ(t.PreviewFill(), c.PreviewFill);
    EXPECT_EQ(t.IsDark(), c.Dark);
    EXPECT_FALSE(t.IsColorStored());
  }
  TAppearance light(false);
  TzefDockTheme t;
  EXPECT_EQ(t.TabHeight(), 30);
  EXPECT_EQ(t.TabMinWidth(), 48);
  EXPECT_EQ(t.TabMaxWidth(), 240);
  EXPECT_EQ(t.SplitterSize(), 3);
  EXPECT_EQ(t.FontSize(), 12);
  t.ApplyPalette(DockDarkPalette());
  EXPECT_EQ(t.Mode(), tmCustom);
  EXPECT_TRUE(t.IsColorStored());
  t.SetMode(tmLight);
  EXPECT_EQ(t.HeaderBackground(), 0xFFEEF1F5u);
  // Refresh follows a changed appearance in the automatic mode only.
  t.SetMode(tmAutomatic);
  // Replaces the answer of the guard above while the theme lives; the header colour changes at
  // Refresh.
  TAppearance dark(true);
  t.Refresh();
  EXPECT_EQ(t.HeaderBackground(), 0xFF4A4A4Au);
  EXPECT_EQ(t.Mode(), tmAutomatic);
}

TEST(DockTheme, ClampsAndNotifications) {
  TzefDockTheme t;
  int changes = 0;
  t.OnChange = [&](TzefDockTheme* ASender) {
    EXPECT_EQ(ASender, &t);
    ++changes;
  };
  t.SetTabHeight(10);
  t.SetTabMaxWidth(20);
  t.SetSplitterSize(0);
  t.SetFontSize(4);
  // The lower limits replace the requested values: 10 becomes 18, 20 becomes 48, 0 becomes 2 and 4
  // becomes 6.
  EXPECT_EQ(t.TabHeight(), 18);
  EXPECT_EQ(t.TabMaxWidth(), 48);
  EXPECT_EQ(t.SplitterSize(), 2);
  EXPECT_EQ(t.FontSize(), 6);
  EXPECT_EQ(changes, 4);
  t.SetAccent(t.Accent());
  t.SetFontFamily("");
  EXPECT_EQ(changes, 4);
  t.BeginUpdate();
  for (int i = 0; i < 10; ++i) t.SetAccent(0xFF000000u + i + 1);
  EXPECT_EQ(changes, 4);
  t.EndUpdate();
  EXPECT_EQ(changes, 5);
  t.BeginUpdate();
  t.EndUpdate();
  EXPECT_EQ(changes, 5);
  t.ApplyPalette(DockLightPalette());
  EXPECT_EQ(changes, 6);
  t.SetMode(tmDark);  // once for the palette, once for the mode
  EXPECT_EQ(changes, 8);
}

TEST(DockTheme, BlendAndAssign) {
  // Half of 255 is 127.5 and rounds up to 128, or 0x80. Factors 2 and -1 act like 1 and 0.
  EXPECT_EQ(DockBlendColor(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF808080u);
  EXPECT_EQ(DockBlendColor(0xFF000000, 0xFFFFFFFF, 2), 0xFFFFFFFFu);
  EXPECT_EQ(DockBlendColor(0xFF000000, 0xFFFFFFFF, -1), 0xFF000000u);
  EXPECT_EQ(DockColorWithAlpha(0xFF123456, 0x55), 0x55123456u);
  TzefDockTheme a, b;
  a.SetTabHeight(30);
  b.SetTabHeight(44);
  b.SetFontFamily("Inter");
  int changes = 0;
  b.OnChange = [&](TzefDockTheme*) { ++changes; };
  b.Assign(&a);
  EXPECT_EQ(b.TabHeight(), 30);
  EXPECT_EQ(b.FontFamily(), "");
  // Tab height and font family both change, yet the assignment reports once.
  EXPECT_EQ(changes, 1);
  TOther other;
  try {
    b.Assign(&other);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "TOther kann nicht zu TzefDockTheme zugewiesen werden.");
  }
}
