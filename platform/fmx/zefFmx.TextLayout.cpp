/*
 * Measures one line of text, shortens it to its box and draws it. RenderLayout takes the string
 * from DisplayText and measures that result again, so alignment follows the shortened text.
 * Nothing is cached: each call works from the current field values.
 */
#include "platform/fmx/zefFmx.TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Byte offsets where code points start (lead bytes), and the end.
std::vector<size_t> CharStarts(std::string_view s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "aé", three bytes long, gives
  // 0, 1, 3.
  std::vector<size_t> r;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
  r.push_back(s.size());
  return r;
}

}  // namespace

float TTextLayout::TextWidth() const { return SkMeasureText(Font.Spec(), Text).Width; }

float TTextLayout::TextHeight() const {
  const TSkTextMetrics m = SkMeasureText(Font.Spec(), Text.empty() ? std::string_view("Ag") : Text);
  return m.Ascent + m.Descent;
}

std::string TTextLayout::DisplayText() const {
  if (Trimming == TTextTrimming::None) return Text;
  const TSkFontSpec spec = Font.Spec();
  if (SkMeasureText(spec, Text).Width <= MaxSize.X) return Text;
  const std::vector<size_t> starts = CharStarts(Text);
  // Widths grow with the prefix: binary search for the longest that fits with the ellipsis.
  size_t lo = 0, hi = starts.size() - 1;
  while (lo < hi) {
    // Rounding up is needed for the loop to end: with lo 2 and hi 3, rounding down would test 2
    // again and again.
    const size_t mid = (lo + hi + 1) / 2;
    std::string t = Text.substr(0, starts[mid]);
    t += kEllipsis;
    if (SkMeasureText(spec, t).Width <= MaxSize.X) lo = mid;
    else hi = mid - 1;
  }
  std::string t = Text.substr(0, starts[lo]);
  // Trailing spaces before the ellipsis only look like a gap.
  while (!t.empty() && t.back() == ' ') t.pop_back();
  t += kEllipsis;
  // The search never tests lo 0, so the ellipsis alone may still be too wide here.
  if (SkMeasureText(spec, t).Width <= MaxSize.X) return t;
  return {};
}

void TTextLayout::RenderLayout(TCanvas& ACanvas) const {
  const std::string shown = DisplayText();
  if (shown.empty()) return;
  const TSkFontSpec spec = Font.Spec();
  const TSkTextMetrics m = SkMeasureText(spec, shown);
  float x = TopLeft.X;
  // Untrimmed text wider than the box starts left of it: width 140 centred in 100 gives an offset
  // of -20.
  if (HorizontalAlign == taCenter) x += (MaxSize.X - m.Width) / 2;
  else if (HorizontalAlign == taTrailing) x += MaxSize.X - m.Width;
  const float h = m.Ascent + m.Descent;
  float y = TopLeft.Y;
  if (VerticalAlign == taCenter) y += (MaxSize.Y - h) / 2;
  else if (VerticalAlign == taTrailing) y += MaxSize.Y - h;
  TSkPaint p;
  // The colour's own alpha is multiplied by the opacity: 0x80 at 0.5 gives 64. The clamp keeps the
  // result within one byte.
  const float a = static_cast<float>(Color >> 24) * std::clamp(Opacity, 0.0f, 1.0f);
  p.SetColor((Color & 0x00FFFFFF) | (static_cast<TAlphaColor>(std::lround(a)) << 24));
  p.SetAntiAlias(true);
  ACanvas.Sk()->DrawSimpleText(shown, x, y + m.Ascent, spec, p);
}
