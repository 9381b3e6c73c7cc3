/*
 * Decides which visual style holds and derives the colours for it. The configured style comes from
 * the settings or the command line, GCurrent records the applied one, and ZpThemeEffektiv turns
 * "system" into light or dark by asking the desktop. The palette functions, the dock colours and
 * the ribbon colours all go through that step. Setting GCurrent repaints nothing; the caller has
 * to recolour the windows afterwards.
 */
#include "app/services/zefPDFApp.Theme.h"

#include <cmath>

#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Styler.h"

namespace {

// Values stand in the order of the TzpPalette fields. They also serve as search keys:
// ZpThemeUmfaerben recognises a control's role by comparing its colour with both palettes, so a
// changed value must also be changed where controls are built with it as a literal.
constexpr TzpPalette kHell = {0xFF1264A3, 0xFF1264A3, 0xFFFFFFFF, 0xFFFAFCFE, 0xFFE6EEF7, 0xFFEEF3F8, 0xFFBFD0E2,
                              0xFFD7E2EE, 0xFF14263B, 0xFF5B7391, 0xFFCFE3F7, 0xFFE4EFFA, 0xFFFFF2C8};
// Even here the content areas are light grey (Inhalt 0xFFDCDCDC) and Text is nearly black; the
// very dark surface is Kopf.
constexpr TzpPalette kDunkel = {0xFF1F5C8A, 0xFF2E2E2E, 0xFFDCDCDC, 0xFFF3F3F3, 0xFF8A8A8A, 0xFFCFCFCF, 0xFF9A9A9A,
                                0xFFB8B8B8, 0xFF1F1F1F, 0xFF4A4A4A, 0xFFB9B9B9, 0xFFC8C8C8, 0xFFE8DFA8};

TzpVisualStyle GCurrent = zvsSystem;

}  // namespace

TzpVisualStyle ZpThemeGespeichert() {
  std::string value = ZpSettings().GetString("ui.style", "system");
  const auto& args = ZpProgramArgs();
  for (size_t i = 1; i < args.size(); ++i)
    if (StartsText("--theme=", args[i])) value = args[i].substr(8);
  if (SameText(value, "system")) return zvsSystem;
  if (SameText(value, "hell") || SameText(value, "zefwerk")) return zvsHell;
  if (SameText(value, "dunkel")) return zvsDunkel;
  return zvsSystem;
}

TzpVisualStyle ZpThemeAktuell() { return GCurrent; }
void ZpThemeSetAktuell(TzpVisualStyle AStyle) { GCurrent = AStyle; }

bool ZpSystemDunkel() { return ZefRibbonEffectiveMacTheme(rmtSystem) == rmtDark; }

// Never returns zvsSystem, so callers can treat whatever is not zvsDunkel as light.
TzpVisualStyle ZpThemeEffektiv(TzpVisualStyle AStyle) {
  if (AStyle != zvsSystem) return AStyle;
  return ZpSystemDunkel() ? zvsDunkel : zvsHell;
}

bool ZpThemeIstDunkel() { return ZpThemeEffektiv(GCurrent) == zvsDunkel; }

TzpPalette ZpPalette(TzpVisualStyle AStyle) { return ZpThemeEffektiv(AStyle) == zvsDunkel ? kDunkel : kHell; }
TzpPalette ZpPalette() { return ZpPalette(GCurrent); }

TAlphaColor ZpBlend(TAlphaColor A, TAlphaColor B, float T) {
  TAlphaColor out = 0;
  // The four rounds cover alpha too. From 0x00 to 0xFF, T = 0.5 gives 127.5, rounded to 128
  // (0x80); T = 2 gives 510 (0x1FE), of which 0xFE is kept.
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (A >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    const double v = a + (b - a) * static_cast<double>(T);
    // T is not clamped; a value far outside 0..1 only has to keep its low bits defined.
    const int64_t i = std::isfinite(v) && std::fabs(v) < 1e15 ? RoundHalfEven(v) : 0;
    out |= (static_cast<TAlphaColor>(i) & 0xFF) << shift;
  }
  return out;
}

// ZpThemeRibbon passes the same two colours to SetGlyphColor as literals of its own, so both
// places change together.
TAlphaColor ZpGlyphBase() { return ZpThemeIstDunkel() ? 0xFFF0F0F0 : 0xFF1F3B5A; }

TzefDockPalette ZpDockPalette() {
  const TzpPalette p = ZpPalette();
  TzefDockPalette d;
  d.Accent = p.Akzent;
  d.Header = p.Sekundaer;
  d.Content = p.Inhalt;
  d.Surface = p.Navigation;
  d.Border = p.Rahmen;
  d.Line = p.Linie;
  d.Text = p.Text;
  d.TextMuted = p.TextGedaempft;
  d.Selection = p.Auswahl;
  d.Hover = p.Hover;
  // White in both styles, as Akzent is a dark blue in both palettes.
  d.AccentText = 0xFFFFFFFF;
  return d;
}

void ZpThemeRibbon(TComponent* AStyler, TComponent* ARibbon) {
  const TzpPalette p = ZpPalette();
  const bool dark = ZpThemeIstDunkel();
  if (auto* s = dynamic_cast<TZefRibbonStyler*>(AStyler)) {
    if (dark) {
      s->SetStyle(zrsStyle2026Black);
      s->SetStyle(zrsCustom);
      // The dark ribbon uses literals where the light one takes p.Text and p.TextGedaempft: the
      // dark palette's Text (0xFF1F1F1F) is made for light grey content and would hardly show on
      // these 0xFF3C3C3C faces.
      s->SetFaceColor(0xFF3C3C3C);
      s->SetButtonColor(0xFF3C3C3C);
      s->SetButtonHotColor(0xFF505050);
      s->SetButtonCheckedColor(0xFF5C5C5C);
      s->SetButtonPressedColor(0xFF6A6A6A);
      s->SetBorderColor(0xFF585858);
      s->SetTextColor(0xFFF4F4F4);
      s->SetMutedTextColor(0xFFD6D6D6);
      s->SetGlyphColor(0xFFF0F0F0);
      s->SetStatusBarColor(0xFF3C3C3C);
      s->SetStatusBarBorderColor(0xFF5A5A5A);
    } else {
      s->SetStyle(zrsStyle2026White);
      s->SetFaceColor(0);
      s->SetButtonHotColor(0xFFDCEAF8);
      s->SetButtonCheckedColor(0xFFC7DDF3);
      s->SetButtonPressedColor(0xFFADCBEB);
      s->SetBorderColor(0xFFC9D8E8);
      s->SetGlyphColor(0xFF1F3B5A);
      s->SetTextColor(p.Text);
      s->SetMutedTextColor(p.TextGedaempft);
      s->SetStatusBarColor(0xFFEAF0F7);
      s->SetStatusBarBorderColor(p.Rahmen);
    }
    s->SetHeaderColor(p.Kopf);
    s->SetQATColor(p.Kopf);
    s->SetQATButtonColor(p.Kopf);
    s->SetQATBorderColor(p.Kopf);
    s->SetQATButtonCheckedColor(p.Akzent);
    s->SetQATButtonHotColor(p.Akzent);
    s->SetQATButtonPressedColor(p.Akzent);
    s->SetQATButtonAccentColor(0xFFFFFFFF);
    s->SetButtonAccentColor(p.Akzent);
    // Replaces the accent set just before with a lighter blue for the dark buttons.
    if (dark) s->SetButtonAccentColor(0xFF4F9EE3);
    s->SetStatusBarAccentColor(p.Akzent);
    s->SetStatusBarTopBorderColor(p.Akzent);
    s->SetSurfaceColor(p.Sekundaer);
  }
  // The ribbon's half (glyph colours, header text, Mac theme) lands with the ribbon control.
  (void)ARibbon;
}
