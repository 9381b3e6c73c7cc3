// A document's text through the background scan: every source, the exact colour reading and the
// brace walk. Whatever the text, the scan ends and gives a colour or the "none" value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::u16string html = zef::test::fuzz::DecodeHtmlFuzzText(data, size);
  const TAlphaColor color = ResolveDocumentBackgroundColor(html);
  TAlphaColor c = 0;
  // The body's own colour is the first source: when it answers, the whole scan gives its colour.
  if (TryGetBodyBackgroundColor(html, c)) Check(c == color);
  (void)TryGetSoleWrapperBackgroundColor(html, c);
  const int32_t depth = CssBraceDepthAt(html, static_cast<int64_t>(html.size()));
  Check(depth >= 0 && static_cast<size_t>(depth) <= html.size());
  Check(CssBraceDepthAt(html, -1) == 0);
  (void)GetHtmlTagAttribute(html, u"bgcolor");
  return 0;
}
