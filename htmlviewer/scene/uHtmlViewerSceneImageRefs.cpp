/*
 * Finds out what a changed image asks of content that may show it: nothing, a repaint or a new
 * layout. HTML text is searched for img tags and backgrounds, while layout runs and cells are
 * checked through their fields, and a cell also has its HTML searched. An image whose width and
 * height are both fixed needs a repaint; one whose box depends on the picture needs layout.
 * Partial answers are joined with MaxImageRefreshMode, and several searches stop early once layout
 * is certain.
 */
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"

#include <charconv>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace zef::html::detail_imgrefs {

using zef::html::detail::TrimmedView;

// The groups of a match are alternative spellings of one URL: double-quoted, single-quoted or
// bare. The first non-blank group is the URL, so the inner loop ends there whether or not it is
// equal, and the next match follows. Entities are decoded first, since "&amp;" in the markup
// stands for "&" in AUrl.
bool RegexMatchesImageUrl(const std::u16string& AUrl, const TMatchCollection& AMatches) {
  for (const TMatch& m : AMatches)
    for (size_t g = 1; g < m.Groups.size(); ++g) {
      if (!m.Groups[g].Success || TrimmedView(m.Groups[g].Value).empty()) continue;
      if (SameViewerImageUrl(HtmlDecodeText(TrimmedView(m.Groups[g].Value)), AUrl)) return true;
      break;
    }
  return false;
}

}  // namespace zef::html::detail_imgrefs

using namespace zef::html::detail_imgrefs;

// Two blank URLs share the empty key and compare equal, so the refresh functions below return
// early for a blank AUrl.
bool SameViewerImageUrl(std::u16string_view A, std::u16string_view B) { return ViewerImageKey(A) == ViewerImageKey(B); }

bool ContainsImageUrlText(std::u16string_view AText, std::u16string_view AUrl) {
  const std::u16string text = AsciiLowerText(TrimmedView(AText));
  const std::u16string url = AsciiLowerText(TrimmedView(AUrl));
  // An empty needle would be found in any text, so blank input is ruled out first.
  return !text.empty() && !url.empty() && text.find(url) != std::u16string::npos;
}

// The whole trimmed name must be equal, in the same letter case, so "max-width" is not taken for
// "width". An empty result means either no such property or one without a value.
std::u16string GetInlineStyleProperty(std::u16string_view AStyleText, std::u16string_view AName) {
  size_t start = 0;
  while (start <= AStyleText.size()) {
    size_t end = AStyleText.find(u';', start);
    if (end == std::u16string_view::npos) end = AStyleText.size();
    const std::u16string_view piece = AStyleText.substr(start, end - start);
    // Only the first colon separates name and value, so a value may contain colons itself.
    if (const size_t colon = piece.find(u':'); colon != std::u16string_view::npos &&
                                               TrimmedView(piece.substr(0, colon)) == AName)
      return std::u16string(TrimmedView(piece.substr(colon + 1)));
    // After the last piece this passes the text's size and ends the loop; a start equal to the
    // size still gives one empty piece, which is harmless.
    start = end + 1;
  }
  return {};
}

// Reads the leading number, with a comma taken as the decimal point: "12,5px" gives 12.5. Zero
// stands for everything unusable: "auto", "-5", which has no leading digit, or a value too large
// for a double.
float ParseCssPixelLength(std::u16string_view AText) {
  const std::u16string text = AsciiLowerText(TrimmedView(AText));
  if (text.empty() || text == u"auto") return 0;
  std::string number;
  for (char16_t c : text) {
    if (c == u',') number += '.';
    else if ((c >= u'0' && c <= u'9') || c == u'.') number += static_cast<char>(c);
    else break;
  }
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must be consumed completely; "1.2.3" is collected whole, but conversion stops at
  // the second point, so it gives 0.
  if (number.empty() || result.ec != std::errc() || result.ptr != number.data() + number.size()) return 0;
  return value > 0 ? static_cast<float>(value) : 0;
}

// An empty view ends the iteration, also when the last tag has no closing bracket. APos then
// stands at the end of the text, otherwise just behind the tag. The view points into AHtml, which
// must outlive it.
std::u16string_view NextImgTag(const std::u16string& AHtml, size_t& APos) {
  const size_t hit = AsciiPosText(u"<img", AHtml, APos);
  if (hit == kHtmlNoPosition) {
    APos = AHtml.size();
    return {};
  }
  const size_t close = AHtml.find(u'>', hit + 4);
  if (close == std::u16string::npos) {
    APos = AHtml.size();
    return {};
  }
  APos = close + 1;
  return std::u16string_view(AHtml).substr(hit, close + 1 - hit);
}

THtmlImageRefreshMode HtmlImgTagsImageRefreshMode(const std::u16string& AHtml, const std::u16string& AUrl) {
  if (TrimmedView(AHtml).empty() || TrimmedView(AUrl).empty()) return hirmNone;
  THtmlImageRefreshMode result = hirmNone;
  size_t pos = 0;
  for (std::u16string_view tag = NextImgTag(AHtml, pos); !tag.empty(); tag = NextImgTag(AHtml, pos)) {
    // The text search also finds the URL in attributes other than src.
    const bool refers = SameViewerImageUrl(HtmlDecodeText(GetHtmlTagAttribute(tag, u"src")), AUrl) ||
                        ContainsImageUrlText(HtmlDecodeText(tag), AUrl);
    if (!refers) continue;
    const std::u16string style = GetHtmlTagAttribute(tag, u"style");
    // A value in the style attribute settles the side alone, even when it is no positive length;
    // the width or height attribute is asked only when the style has none. A tag with style
    // "width:100px" and a height attribute of 50 has both sides known.
    auto known = [&](std::u16string_view AName) {
      const std::u16string declared = GetInlineStyleProperty(style, AName);
      if (!declared.empty()) return HasPositiveCssPixelLength(declared);
      return HasPositiveCssPixelLength(GetHtmlTagAttribute(tag, AName));
    };
    // One referring tag with an open side decides the result, since no mode ranks above layout;
    // the remaining tags need no look.
    if (known(u"width") && known(u"height")) result = MaxImageRefreshMode(result, hirmRepaint);
    else return hirmLayout;
  }
  return result;
}

bool HtmlReferencesBackgroundImage(const std::u16string& AHtml, const std::u16string& AUrl) {
  if (TrimmedView(AHtml).empty() || TrimmedView(AUrl).empty()) return false;
  // A plain search rules out most HTML before the two regular expressions run, first for CSS
  // declarations and then for the background attribute.
  if (!ContainsImageUrlText(HtmlDecodeText(AHtml), AUrl)) return false;
  if (RegexMatchesImageUrl(AUrl, TCachedRegEx::Matches(AHtml,
          u"(?is)\\bbackground(?:-image)?\\s*:\\s*[^;<>]*?url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s)]+))\\s*\\)")))
    return true;
  return RegexMatchesImageUrl(
      AUrl, TCachedRegEx::Matches(AHtml, u"(?is)\\bbackground\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"));
}

THtmlImageRefreshMode HtmlImageRefreshMode(const std::u16string& AHtml, const std::u16string& AUrl) {
  const THtmlImageRefreshMode tags = HtmlImgTagsImageRefreshMode(AHtml, AUrl);
  if (tags == hirmLayout) return tags;
  // A background does not affect the size of its box, so it asks for a repaint at most.
  return MaxImageRefreshMode(tags, HtmlReferencesBackgroundImage(AHtml, AUrl) ? hirmRepaint : hirmNone);
}

THtmlImageRefreshMode LayoutRunImageRefreshMode(const THtmlLayoutRun& ARun, const std::u16string& AUrl) {
  if (TrimmedView(AUrl).empty()) return hirmNone;
  // The kind is tested first, so Replaced is read for image runs only.
  if (ARun.Kind != mlrImage || !SameViewerImageUrl(ARun.Replaced->ImageUrl, AUrl)) return hirmNone;
  return ARun.Replaced->ImageWidth > 0 && ARun.Replaced->ImageHeight > 0 ? hirmRepaint : hirmLayout;
}

THtmlImageRefreshMode LayoutCellImageRefreshMode(const THtmlLayoutCell& ACell, const std::u16string& AUrl) {
  if (TrimmedView(AUrl).empty()) return hirmNone;
  THtmlImageRefreshMode result = hirmNone;
  if (SameViewerImageUrl(ACell.ImageUrl, AUrl)) {
    if (!(ACell.ImageWidth > 0 && ACell.ImageHeight > 0)) return hirmLayout;
    result = hirmRepaint;
  }
  if (SameViewerImageUrl(ACell.BackgroundImageUrl, AUrl)) result = MaxImageRefreshMode(result, hirmRepaint);
  for (const THtmlLayoutRun& run : ACell.Runs) result = MaxImageRefreshMode(result, LayoutRunImageRefreshMode(run, AUrl));
  const THtmlImageRefreshMode nested =
      MaxImageRefreshMode(HtmlImageRefreshMode(ACell.ContentHtml, AUrl), HtmlImageRefreshMode(ACell.NestedHtml, AUrl));
  if (nested == hirmNone) return result;
  // A cell that hides overflow limits what its nested HTML can ask for to a repaint. Layout
  // already demanded by one of the cell's own runs still stands, because the larger mode is kept.
  if (ACell.OverflowHidden || nested == hirmRepaint) return MaxImageRefreshMode(result, hirmRepaint);
  return hirmLayout;
}

// Positions count from 1, and 0 means not found: "cd" in "abcd" from 1 is found at index 2 and
// returned as 3. An empty needle or a start below 1 also gives 0.
int32_t PosLowerText(std::u16string_view ANeedle, std::u16string_view AText, int32_t AStart) {
  if (ANeedle.empty() || AStart < 1) return 0;
  const size_t at = AsciiPosText(ANeedle, AText, static_cast<size_t>(AStart - 1));
  return at == kHtmlNoPosition ? 0 : static_cast<int32_t>(at + 1);
}
