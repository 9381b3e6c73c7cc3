// A page's style elements into a style sheet, then the computed style map of the page's tree
// against it: media queries, rule blocks, the sheet cache, the cascade and its cache key. The
// first byte picks the viewport width.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const float width = static_cast<float>(data[0]) * 8;
  const std::u16string html = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, width);
  Check(sheet != nullptr);
  for (const THtmlCssRule& r : sheet->FRules) Check(!r.Selector.empty() && !r.StyleText.empty());
  (void)EmbedDocumentStyles(html);

  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  THtmlComputedStyleMap map;
  map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
  Check(map.Find(root.get()) != nullptr);
  map.ForEach([](const THtmlNode*, const THtmlResolvedStyle& style) { Check(style.FontSize >= 0 && style.FontSize <= 144); });
  return 0;
}
