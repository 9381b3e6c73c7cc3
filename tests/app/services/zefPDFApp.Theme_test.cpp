/*
 * Checks which style the setting and the command line ask for, the colours that follow from a
 * style, the ribbon styler's presets and clients, and the light or dark answer of the desktop.
 * Program arguments, settings and the current style are shared by the whole process, so tests set
 * what they read and put a plain value back for the arguments and the style. The desktop's answer
 * is read by a separate probe program, whose surroundings the test chooses.
 */
#include "app/services/zefPDFApp.Theme.h"

#include <gtest/gtest.h>

#include "app/services/zefPDFApp.Settings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/ribbon/zefRibbon.Styler.h"
#include "tests/common/TestPaths.h"

namespace {

using zef::test::AppTestSettings;
using zef::test::RunProgram;

// The option wins over the setting, the last of several options wins, and case does not count in
// names or values. An option with an empty or unknown value still wins and means zvsSystem:
// "dunkel" with --theme=lila does not fall back to zvsDunkel.
TEST(Theme, ConfiguredStyleFromSettingAndOptions) {
  const struct {
    std::string Setting;
    std::vector<std::string> Args;
    TzpVisualStyle Style;
  } cases[] = {
      {"", {}, zvsSystem},
      {"Hell", {}, zvsHell},
      {"dunkel", {"--THEME=system"}, zvsSystem},
      {"system", {"--theme=dunkel", "--theme=hell"}, zvsHell},
      {"", {"--theme=ZefWerk"}, zvsHell},
      {"dunkel", {"--theme="}, zvsSystem},
      {"dunkel", {"--theme=lila"}, zvsSystem},
      {"dunkel", {"--theme= hell"}, zvsSystem},  // not trimmed
      {"DUNKEL", {}, zvsDunkel},
  };
  for (const auto& c : cases) {
    if (c.Setting.empty()) AppTestSettings().SetInt("ui.style", 1);  // not a string: the default
    else AppTestSettings().SetString("ui.style", c.Setting);
    std::vector<std::string> args{"zefPDF"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    ZpSetProgramArgs(args);
    EXPECT_EQ(ZpThemeGespeichert(), c.Style) << c.Setting << " " << (c.Args.empty() ? "" : c.Args.back());
  }
  ZpSetProgramArgs({"zefPDF"});
}

TEST(Theme, PalettesGlyphBaseAndDockColours) {
  EXPECT_EQ(ZpPalette(zvsHell).Inhalt, 0xFFFFFFFFu);
  EXPECT_EQ(ZpPalette(zvsDunkel).Inhalt, 0xFFDCDCDCu);
  EXPECT_EQ(ZpPalette(zvsDunkel).Hinweis, 0xFFE8DFA8u);
  EXPECT_EQ(ZpThemeEffektiv(zvsHell), zvsHell);
  EXPECT_EQ(ZpThemeEffektiv(zvsDunkel), zvsDunkel);
  // ZpGlyphBase, ZpDockPalette and ZpPalette without an argument read the current style, so it is
  // set before them; ZpPalette with a style does not depend on it.
  ZpThemeSetAktuell(zvsHell);
  EXPECT_EQ(ZpGlyphBase(), 0xFF1F3B5Au);
  const TzefDockPalette d = ZpDockPalette();
  EXPECT_EQ(d.Accent, 0xFF1264A3u);
  EXPECT_EQ(d.Content, 0xFFFFFFFFu);
  EXPECT_EQ(d.Text, 0xFF14263Bu);
  EXPECT_EQ(d.Header, 0xFFEEF3F8u);
  EXPECT_EQ(d.AccentText, 0xFFFFFFFFu);
  ZpThemeSetAktuell(zvsDunkel);
  EXPECT_EQ(ZpGlyphBase(), 0xFFF0F0F0u);
  EXPECT_TRUE(ZpThemeIstDunkel());
  EXPECT_EQ(ZpPalette().Akzent, 0xFF1F5C8Au);
  ZpThemeSetAktuell(zvsSystem);
}

// Each of the four channels, alpha too, is A + (B - A) * T. T is not held to 0..1: in the last
// case blue becomes 0 + (1 - 0) * 3 = 3.
TEST(Theme, BlendPerChannelHalfToEven) {
  const struct {
    TAlphaColor A, B;
    float T;
    TAlphaColor Out;
  } cases[] = {
      {0xFF000000, 0xFFFFFFFF, 0.0f, 0xFF000000}, {0xFF000000, 0xFFFFFFFF, 1.0f, 0xFFFFFFFF},
      {0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF808080},  // 127.5 → 128
      {0x00000000, 0x03050709, 0.5f, 0x02020404},  // 1.5 → 2, 2.5 → 2, 3.5 → 4, 4.5 → 4
      {0xFF102030, 0xFF102030, 0.3f, 0xFF102030}, {0xFF000000, 0xFF000001, 3.0f, 0xFF000003},
  };
  for (const auto& c : cases) EXPECT_EQ(ZpBlend(c.A, c.B, c.T), c.Out) << std::hex << c.Out;
}

TEST(Theme, RibbonStylerColours) {
  TZefRibbonStyler styler(nullptr);
  ZpThemeSetAktuell(zvsHell);
  ZpThemeRibbon(&styler, nullptr);
  EXPECT_EQ(styler.Style(), zrsStyle2026White);
  EXPECT_EQ(styler.GlyphColor(), 0xFF1F3B5Au);
  EXPECT_EQ(styler.HeaderColor(), 0xFF1264A3u);
  EXPECT_EQ(styler.ButtonColor(), 0xFFFFFFFFu);  // the preset's
  EXPECT_EQ(styler.FaceColor(), 0u);
  EXPECT_EQ(styler.SurfaceColor(), 0xFFEEF3F8u);
  ZpThemeSetAktuell(zvsDunkel);
  ZpThemeRibbon(&styler, nullptr);
  EXPECT_EQ(styler.Style(), zrsCustom);
  EXPECT_EQ(styler.GlyphColor(), 0xFFF0F0F0u);
  EXPECT_EQ(styler.FaceColor(), 0xFF3C3C3Cu);
  EXPECT_EQ(styler.ButtonAccentColor(), 0xFF4F9EE3u);
  EXPECT_EQ(styler.QATColor(), 0xFF2E2E2Eu);
  EXPECT_EQ(styler.StatusBarColor(), 0xFF3C3C3Cu);
  // Other components are skipped.
  TComponent other(nullptr);
  ZpThemeRibbon(&other, &other);
  ZpThemeRibbon(nullptr, nullptr);
  ZpThemeSetAktuell(zvsSystem);
}

class TClient : public TComponent, public IZefRibbonStyleClient {
 public:
  using TComponent::TComponent;
  int Told = 0;
  void ApplyStyleManagerValues(TZefRibbonStyler*) override { ++Told; }
};

// A colour set by hand belongs to the style that was active at the time: the header colour set
// under White is gone under Gray and back under White.
TEST(RibbonStyler, PresetsOverridesAndClients) {
  TZefRibbonStyler s(nullptr);
  EXPECT_EQ(s.Style(), zrsStyle2026White);
  EXPECT_EQ(s.ButtonAccentColor(), 0xFF2A6FD6u);
  s.SetHeaderColor(0xFF102030);
  s.SetStyle(zrsStyle2026Gray);
  EXPECT_EQ(s.HeaderColor(), 0xFFF2F2F2u);
  s.SetStyle(zrsStyle2026White);
  EXPECT_EQ(s.HeaderColor(), 0xFF102030u);  // the override survived
  s.SetStyle(zrsStyle2026Black);
  s.SetStyle(zrsCustom);
  EXPECT_EQ(s.TextColor(), 0xFFF2F5F8u);
  s.SetTextColor(0xFF000001);
  s.SetStyle(zrsStyle2026Pink);
  s.SetStyle(zrsStyle2026Black);
  EXPECT_EQ(s.TextColor(), 0xFFF2F5F8u);
  s.SetFaceColor(0xFF3C3C3C);
  s.SetStyle(zrsStyle2026Gray);
  EXPECT_EQ(s.FaceColor(), 0u);
  s.SetStatusBarTopBorderThickness(-2);
  EXPECT_EQ(s.StatusBarTopBorderThickness(), 0.0f);

  // Registering tells the client at once and a repeat is ignored, so the count and Told stand at
  // 1; the one real change of the border colour makes Told 2.
  auto* client = new TClient(nullptr);
  s.RegisterClient(client);
  s.RegisterClient(client);
  EXPECT_EQ(s.ClientCount(), 1);
  EXPECT_EQ(client->Told, 1);
  s.SetBorderColor(0xFF010203);
  s.SetBorderColor(0xFF010203);  // unchanged: nobody is told
  EXPECT_EQ(client->Told, 2);
  auto* ribbon = new TClient(nullptr);
  s.SetRibbon(ribbon);
  EXPECT_EQ(ribbon->Told, 1);
  // Deleting a client must take it off the list, and deleting the ribbon must clear Ribbon();
  // otherwise the last SetTextColor would call a freed object.
  delete client;
  EXPECT_EQ(s.ClientCount(), 0);
  delete ribbon;
  EXPECT_EQ(s.Ribbon(), nullptr);
  s.SetTextColor(0xFF000002);  // no dangling clients
}

// The dark path asks the desktop portal over the session bus: a fake portal on a private bus.
TEST(Theme, SystemAppearanceFromThePortal) {
  ZEF_REQUIRE_TOOLS("dbus-run-session", "env");
  ZEF_REQUIRE_PYTHON_MODULE("dbus");
  ZEF_REQUIRE_PYTHON_MODULE("gi");
  const std::string portal = ZEF_SOURCE_DIR "/tests/app/fake_portal.py";
  // The bus daemon may complain on standard error (fd limits in containers): the last line counts.
  auto last = [](const std::string& out) {
    // One closing line break is left out, then the text after the break before it is taken. For
    // "warn\nhell\n" end is 9, the break is found at 4, and substr(5, 4) gives "hell". Without an
    // earlier break the text starts at 0.
    const size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
    const size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
  };
  auto r = RunProgram({"dbus-run-session", "--", "/usr/bin/python3", portal, "1", ZEF_THEME_PROBE});
  EXPECT_EQ(last(r.Output), "dunkel") << r.Output;
  r = RunProgram({"dbus-run-session", "--", "/usr/bin/python3", portal, "2", ZEF_THEME_PROBE});
  EXPECT_EQ(last(r.Output), "hell") << r.Output;
  r = RunProgram({"dbus-run-session", "--", ZEF_THEME_PROBE});  // a bus without a portal
  EXPECT_EQ(last(r.Output), "hell") << r.Output;
  // The address names a socket that is not there, so connecting itself fails; that too has to end
  // in light.
  r = RunProgram({"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                  ZEF_THEME_PROBE});
  EXPECT_EQ(last(r.Output), "hell") << r.Output;
}

}  // namespace
