// The two Mac palettes and the choice between them.
#include "ui/ribbon/zefRibbon.MacTheme.h"

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

TEST(RibbonMacTheme, PalettesAndChoice) {
  struct TRow {
    TAlphaColor TZefRibbonMacPalette::*Field;
    TAlphaColor Light, Dark;
  };
  const TRow rows[] = {
      {&TZefRibbonMacPalette::SurfaceColor, 0xFFF4F4F5, 0xFF28282A},
      {&TZefRibbonMacPalette::BorderColor, 0xFFD1D1D3, 0xFF4A4A4D},
      {&TZefRibbonMacPalette::TextColor, 0xFF252528, 0xFFF5F5F7},
      {&TZefRibbonMacPalette::MutedTextColor, 0xFF717176, 0xFFA9A9AE},
      {&TZefRibbonMacPalette::HotColor, 0xFFE8E8EA, 0xFF3A3A3D},
      {&TZefRibbonMacPalette::PressedColor, 0xFFDCDCE0, 0xFF48484C},
      {&TZefRibbonMacPalette::CheckedColor, 0xFFDDE7F5, 0xFF454B56},
      {&TZefRibbonMacPalette::AccentColor, 0xFF3276D2, 0xFF78A9FF},
  };
  const TZefRibbonMacPalette light = ZefRibbonMacPaletteOf(rmtLight), dark = ZefRibbonMacPaletteOf(rmtDark);
  for (const TRow& r : rows) {
    EXPECT_EQ(light.*r.Field, r.Light);
    EXPECT_EQ(dark.*r.Field, r.Dark);
  }
  // The system's answer is one of the two, and the palette follows it.
  const TZefRibbonMacTheme sys = ZefRibbonEffectiveMacTheme(rmtSystem);
  ASSERT_NE(sys, rmtSystem);
  EXPECT_EQ(ZefRibbonMacPaletteOf(rmtSystem).TextColor, sys == rmtDark ? 0xFFF5F5F7u : 0xFF252528u);
  EXPECT_EQ(sys == rmtDark, ZefRibbonSystemIsDark());
}

// The kept answer follows the portal's change signal; a fake portal on a private bus switches
// from dark to light after the first read.
TEST(RibbonMacTheme, FollowsThePortalsChangeSignal) {
  ZEF_REQUIRE_TOOLS("dbus-run-session");
  ZEF_REQUIRE_PYTHON_MODULE("dbus");
  ZEF_REQUIRE_PYTHON_MODULE("gi");
  const auto r = zef::test::RunProgram({"dbus-run-session", "--", "/usr/bin/python3",
                                        ZEF_SOURCE_DIR "/tests/app/fake_portal.py", "1>0", ZEF_RIBBON_THEME_PROBE});
  EXPECT_NE(r.Output.find("first dunkel"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("later hell"), std::string::npos) << r.Output;
}
