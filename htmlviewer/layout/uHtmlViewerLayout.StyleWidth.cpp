// The px width declared in a start tag's style attribute: table widths that mail templates
// give as style="width:600px" rather than as a width attribute.
#include <string>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

float ReadTagStyleAttributeWidthPx(std::u16string_view ATagText) {
  if (ATagText.empty()) return 0;
  const TMatch style =
      TCachedRegEx::Match(std::u16string(ATagText), u"(?is)\\bstyle\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
  if (!style.Success) return 0;
  std::u16string value;
  for (size_t g = 1; g < style.Groups.size() && value.empty(); ++g)
    if (style.Groups[g].Success) value = style.Groups[g].Value;
  const TMatch width =
      TCachedRegEx::Match(value, u"(?is)(?:^|;)\\s*width\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*!important)?");
  double px = 0;
  if (!width.Success || width.Groups.size() < 2 ||
      !zef::html::layout::detail::TryReadAttributeNumber(width.Groups[1].Value, px))
    return 0;
  return static_cast<float>(px);
}
