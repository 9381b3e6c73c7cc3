// One CSS value through every value parser: lengths, percentages, calc(), min(), max(),
// clamp(), var() against a style holding custom properties, colours, borders, gradients, fonts,
// backgrounds, shadows, layout values, transforms, clips and filters. The first byte picks the
// text's encoding (UTF-16LE, so that lone surrogates occur, or UTF-8).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Rejects NaN as well as both infinities.
void Finite(float f) { Check(std::isfinite(f)); }

}  // namespace

// One text goes through parsers of unrelated properties, so most see input meant for another. The
// style s is shared: each Apply call starts from what the earlier ones left, and the range checks
// must hold on that mixture, including when a call rejects the text and keeps the old values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string v;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) v += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    v = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }

  Finite(ParseCssLength(v, -1, 500, 16));
  Finite(ParseCssLength16(v, -1));
  const float pct = ParseCssPercent(v);
  Check(pct >= 0 && pct <= 100);
  Finite(EvaluateCssCalcLength(v, -1, 500));
  // Starts at 0 because the parser's result is ignored: f is checked after a failure too, and is
  // reused for the border width below.
  float f = 0;
  (void)TryEvaluateCssMinMaxLength(v, f, -1, 500, 16);
  Finite(f);
  for (const std::u16string& d : SplitCssDeclarations(v)) Check(!d.empty() && d.front() > u' ' && d.back() > u' ');
  (void)SplitCssValueTokens(v, true);

  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  SetCssCustomProperty(s, u"--a", v);
  // Naming --a twice doubles the text at this level. When v itself contains var(--b), the two
  // properties refer to each other, so resolving must also end on a cycle.
  SetCssCustomProperty(s, u"--b", u"var(--a) var(--a)");
  std::u16string resolved;
  // The larger of the two sizes is the bound because an input may already exceed kCssVarMaxLength
  // before anything is replaced. On failure the output must equal the input, not a half-resolved
  // text.
  if (TryResolveCssVariables(v, s, resolved)) Check(resolved.size() <= std::max(v.size(), kCssVarMaxLength));
  else Check(resolved == v);

  TAlphaColor c = 0;
  (void)ParseCssColor(v, 0);
  (void)ParseCssBackgroundColor(v, 1, 2);
  (void)TryExtractCssBorderColor(v, 3, c);
  THtmlBorderSideColors sides{};
  (void)TryParseCssBorderSideColors(v, 4, sides);
  (void)TryParseCssBorderWidth(v, f, -1);
  Finite(f);
  float angle = 0;
  std::vector<THtmlLinearGradientStop> stops;
  if (TryParseCssLinearGradient(v, angle, stops)) {
    // An accepted gradient has at least two stops, and its angle lies in a half-open range: 360
    // itself must come out as 0.
    Check(stops.size() >= 2 && stops.size() <= kCssGradientMaxStops && angle >= 0 && angle < 360);
    for (size_t i = 0; i < stops.size(); ++i) {
      Check(stops[i].Offset >= 0 && stops[i].Offset <= 1);
      // Offsets may repeat but not fall: 0, 0.5, 0.5, 1 passes, while 0, 0.6, 0.5 traps. The i ==
      // 0 test keeps the first stop from reading before the vector.
      Check(i == 0 || stops[i].Offset >= stops[i - 1].Offset);
    }
  }
  (void)HasVisibleCssBoxShadow(v);

  ApplyCssFontShorthand(v, s);
  Check(s.FontSize >= 1 && s.FontSize <= 144);
  Finite(s.LineHeight);
  Finite(ParseCssFontSize(v, -1, 16));
  Finite(ParseCssLineHeight(v, 16, -1));
  (void)NormalizeCssFontFamilyList(v);
  (void)ExtractCssUrl(v);
  (void)ExtractBackgroundShorthandSize(v);
  ApplyCssBackgroundSize(v, s);
  ApplyCssBackgroundPosition(v, s);
  ApplyCssObjectPosition(v, s);
  Finite(s.BackgroundPositionXPx);
  Finite(s.ObjectPositionYPx);

  ApplyCssFlexShorthand(v, s);
  Check(s.FlexGrow >= 0 && s.FlexShrink >= 0);
  Finite(s.FlexBasisPx);
  ApplyCssGridArea(v, s);
  Check(s.GridRowSpan >= 1 && s.GridColumnSpan >= 1);
  ApplyCssGridTemplate(v, s);
  ApplyCssMarginShorthand(v, s);
  ApplyCssPaddingShorthand(v, s);
  // Pixels below 0 stand only beside a percentage (calc(10% - 4px)): the sum is what may not be.
  for (const auto& [px, percent] : {std::pair{s.PaddingTop, s.PaddingTopPercent}, std::pair{s.PaddingRight, s.PaddingRightPercent},
                                   std::pair{s.PaddingBottom, s.PaddingBottomPercent}, std::pair{s.PaddingLeft, s.PaddingLeftPercent}})
    Check(percent >= 0 && (px >= 0 || percent > 0));
  ApplyCssInsetShorthand(v, s);
  float w = 0, h = 0;
  (void)TryParseCssAspectRatio(v, w, h);
  Finite(w);
  Finite(h);
  std::u16string a, b;
  SplitCssPlaceShorthand(v, a, b);

  // Left without initial values while the result is ignored, so the parser has to write all seven
  // outputs even when it returns false.
  float t[7];
  (void)TryParseCssTransform(v, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
  for (const float x : t) Finite(x);
  bool p[4];
  // Shared by two parsers. The origin fills only the first two entries; the inset must set all
  // four, also on failure, because the loop after it reads each one.
  float ins[4];
  (void)TryParseCssTransformOrigin(v, ins[0], ins[1], p[0], p[1]);
  Finite(ins[0]);
  (void)TryParseCssClipPathInset(v, ins[0], ins[1], ins[2], ins[3], p[0], p[1], p[2], p[3]);
  for (const float x : ins) Finite(x);
  float blur = 0, bright = 0, gray = 0;
  (void)TryParseCssFilter(v, blur, bright, gray);
  Finite(blur);
  Finite(bright);
  Check(gray >= 0 && gray <= 1);
  return 0;
}
