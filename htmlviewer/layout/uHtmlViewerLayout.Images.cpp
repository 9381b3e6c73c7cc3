// The one URL an img or picture element shows: picture sources first, then the element's own
// candidate lists and the attributes lazy-loading scripts fill, src last (often a placeholder).
#include "htmlviewer/layout/uHtmlViewerImageCandidates.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.SysUtils.h"

using std::u16string;

namespace {

// The order of ANames is the priority: the first attribute whose cleaned value is not empty wins,
// and the ones after it are not read.
u16string FirstLazyUrl(const THtmlNode* ANode, std::initializer_list<std::u16string_view> ANames) {
  for (const std::u16string_view name : ANames) {
    u16string url = CleanSrcsetToken(ANode->Attributes.Values(name));
    if (!url.empty()) return url;
  }
  return {};
}

}  // namespace

// Sources are tried in document order, and each is tried in full (srcset, data-srcset, then the
// lazy attributes) before the next one, so an early source with only a data-src beats a later one
// with a srcset. Only direct children of the picture count.
u16string SelectSourceElementUrl(const THtmlNode* APicture, float ATargetWidth) {
  if (!APicture) return {};
  for (const auto& c : APicture->Children) {
    if (c->Kind != hnElement || c->TagName != u"source") continue;
    u16string url = SelectSrcsetCandidate(c->Attributes.Values(u"srcset"), ATargetWidth);
    if (url.empty()) url = SelectSrcsetCandidate(c->Attributes.Values(u"data-srcset"), ATargetWidth);
    if (url.empty())
      url = FirstLazyUrl(c.get(), {u"data-src", u"data-lazy-src", u"data-actualsrc", u"data-original", u"data-orig-src",
                                   u"data-fallback-src", u"src"});
    if (!url.empty()) return url;
  }
  return {};
}

u16string ResolveImageSourceUrl(const THtmlNode* ANode, float ATargetWidth) {
  if (!ANode || ANode->Kind != hnElement) return {};
  float w = ATargetWidth;
  // A positive target width from the caller wins; the sizes attribute is read only without one.
  if (ATargetWidth <= 0) w = ParseSizesWidth(ANode->Attributes.Values(u"sizes"), 600);
  // A picture whose width is still unknown borrows it from its first img child: the width
  // attribute, then that child's sizes. The break keeps later img children out even when the first
  // gives no width.
  if (w <= 0 && ANode->TagName == u"picture") {
    for (const auto& c : ANode->Children) {
      if (c->Kind != hnElement || c->TagName != u"img") continue;
      double width = 0;
      w = zef::html::layout::detail::TryReadAttributeNumber(c->Attributes.Values(u"width"), width)
              ? static_cast<float>(width)
              : 0;
      if (w <= 0) w = ParseSizesWidth(c->Attributes.Values(u"sizes"), 600);
      break;
    }
  }
  u16string url;
  // An img inside a picture asks the picture's sources too, so both nodes agree on the URL for the
  // same width. Its own attributes count only when no source gives one.
  if (ANode->TagName == u"picture") url = SelectSourceElementUrl(ANode, w);
  else if (ANode->TagName == u"img" && ANode->Parent && ANode->Parent->Kind == hnElement &&
           ANode->Parent->TagName == u"picture")
    url = SelectSourceElementUrl(ANode->Parent, w);
  if (url.empty()) url = SelectSrcsetCandidate(ANode->Attributes.Values(u"srcset"), w);
  if (url.empty()) url = SelectSrcsetCandidate(ANode->Attributes.Values(u"data-srcset"), w);
  if (url.empty())
    url = FirstLazyUrl(ANode, {u"data-src", u"data-lazy-src", u"data-actualsrc", u"data-original", u"data-orig-src",
                               u"original", u"data-image", u"data-url", u"data-fallback-src", u"data-src-retina",
                               u"src"});
  return url;
}

// A picture without a source but of a set width and height still takes that box, as one that
// does not load would; the URL never loads, so it paints nothing.
u16string ResolveImageSourceUrl(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float ATargetWidth) {
  u16string url = ResolveImageSourceUrl(ANode, ATargetWidth);
  if (!zef::html::detail::TrimmedView(url).empty() || !ANode || ANode->TagName != u"img") return url;
  const float width = ParseCssPixelLength(ANode->Attributes.Values(u"width"), AStyle.WidthPx);
  const float height = ResolveDeclaredHeightPx(ANode, AStyle);
  // Both sides must be positive and finite: 200 by 100 without a source gives the placeholder,
  // while a width of 200 alone returns the empty URL.
  if (width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)) return u"about:blank";
  return url;
}
