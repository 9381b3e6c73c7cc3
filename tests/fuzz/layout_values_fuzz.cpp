// Mail HTML through the layout's value routines: the text as white-space normalised text in
// its three modes, as attribute length, height, colour and gradient, and parsed as a tree whose
// elements give tab attributes, spans and list markers. The first byte picks the encoding
// (UTF-16LE, so that lone surrogates occur, or UTF-8).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool HasDoubleSpace(const std::u16string& s) { return s.find(u"  ") != std::u16string::npos; }

// Lists this long are compared with the per-item walk, which is quadratic.
constexpr size_t kCompareItems = 200;

void Visit(const THtmlNode* n, THtmlListOrdinals& ordinals) {
  std::vector<const THtmlNode*> stack{n};
  while (!stack.empty()) {
    const THtmlNode* e = stack.back();
    stack.pop_back();
    for (const auto& c : e->Children) stack.push_back(c.get());
    if (e->Kind != hnElement) continue;
    float interval = 0, position = 0;
    THtmlEditorTabAlignment alignment;
    THtmlEditorTabLeader leader;
    (void)ReadEditorTabAttributes(e, interval, position, alignment, leader);
    Check(std::isfinite(interval) && interval >= 8 && position >= 0 && position <= 100000);
    const int32_t rows = EffectiveRowSpan(e), cols = EffectiveColumnSpan(e);
    Check(rows >= 1 && rows <= 128 && cols >= 1 && cols <= 96);
    if (e->Parent && e->Parent->Children.size() <= kCompareItems)
      Check(ordinals.Ordinal(e->Parent, e) == ListItemOrdinal(e->Parent, e));
    THtmlResolvedStyle style;
    style.ListStyleType = static_cast<THtmlListStyleType>(e->Children.size() % 10);
    (void)BuildListMarkerText(e, style, &ordinals);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string v;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) v += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    v = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }

  const std::u16string collapsed = NormalizeHtmlText(v, false, false);
  Check(collapsed.find_first_of(u"\r\n\t") == std::u16string::npos && !HasDoubleSpace(collapsed));
  const std::u16string lines = NormalizeHtmlText(v, false, true);
  Check(lines.find_first_of(u"\r\t") == std::u16string::npos && !HasDoubleSpace(lines));
  Check(NormalizeHtmlText(v, true, false).find(u'\r') == std::u16string::npos);
  Check(ApplyHtmlTextTransform(v, mttCapitalize).size() == v.size());

  const float px = ParseCssPixelLength(v, -1);
  Check(px == -1 || px == 0 || (px >= 1 && px <= 32768));
  TAlphaColor color = 1;
  if (ParseHtmlColor(v, color)) Check((color >> 24) == 0xFF);
  else Check(color == 0);
  (void)GradientFirstColorText(v);
  (void)IsTrackingPixelImage(v, v, 1, 1);

  const auto root = ParseHtmlTree(v);
  THtmlListOrdinals ordinals;
  Visit(root.get(), ordinals);
  THtmlResolvedStyle style;
  style.HeightPx = 20;
  for (const auto& c : root->Children) {
    const float h = ResolveDeclaredHeightPx(c.get(), style);
    Check(std::isfinite(h) && h >= 0);
  }
  return 0;
}
