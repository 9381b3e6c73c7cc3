/*
 * Cleans up malformed and mail-client HTML with text rewrites before any tree exists. Each repair
 * takes the whole page as a string and returns a new one, without state kept between calls, so a
 * caller can chain them. Most are one or more pattern replacements, and a cheap literal search
 * often comes first to spare pages that cannot match. The centring repair goes further: it finds
 * start tags by pattern, reads them with ParseHtmlStartTag and inserts an attribute. Within a
 * function the order of the rewrites often matters, as a later one works on what an earlier one
 * left.
 */
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"

namespace zef::html::detail_tag_soup_rules {

// Applies the patterns one after the other, so a later pattern sees the text already changed by
// the earlier ones.
std::u16string ReplaceEach(std::u16string s, std::initializer_list<const char16_t*> patterns,
                           const std::u16string& replacement) {
  for (const char16_t* p : patterns) s = PrepReplace(std::move(s), p, replacement);
  return s;
}

// Whether the text holds ALiteral as a case-insensitive pattern reads it (U+017F taken for s and
// the Kelvin sign for k): a rewrite whose every match holds the literal is skipped without its
// pattern scanning a page that lacks it.
bool Holds(const std::u16string& AText, std::u16string_view ALiteral) {
  return PatternLastPosText(ALiteral, AText) != kHtmlNoPosition;
}

bool IsTagSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// An empty value removes the entry, so the list never holds an attribute with an empty value. A
// repeated name overwrites: id "a" followed by id "b" leaves one entry with "b".
void SetAttribute(THtmlStartTagAttributes& list, std::u16string name, std::u16string value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!AsciiSameText(list[i].first, name)) continue;
    if (value.empty()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      list[i].second = std::move(value);
    }
    return;
  }
  if (!value.empty()) list.emplace_back(std::move(name), std::move(value));
}

// An empty result covers both an absent attribute and one written without a value, since
// SetAttribute does not store the latter.
std::u16string GetAttribute(const THtmlStartTagAttributes& list, std::u16string_view name) {
  for (const auto& [n, v] : list)
    if (AsciiSameText(n, name)) return v;
  return {};
}

}  // namespace zef::html::detail_tag_soup_rules

using namespace zef::html::detail_tag_soup_rules;

// Turns a tag whose name has a stray quote stuck to it into a span, for start and end tags alike
// so that a pair damaged the same way still matches. The lookahead leaves the next character in
// place, so attributes after the quote survive.
std::u16string RepairQuotedTagNames(const std::u16string& AHtml) {
  std::u16string repaired;
  // The reference may point into repaired, which therefore has to be declared first and outlive
  // html. The other repairs follow the same pattern.
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  return PrepReplace(html, u"(?is)<(/?)([a-z][a-z0-9:-]*)[\"']+(?=[\\s/>])", u"<$1span");
}

std::u16string RepairStyleTagAttributeText(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // Both rewrites need a "type" after a "<style" (a doctype's "TYPE" before it does not count).
  const size_t type = PatternLastPosText(u"type", html);
  // Testing the last "type" is enough: if no "<style" stands before it, none stands before an
  // earlier one.
  if (type == kHtmlNoPosition ||
      PatternLastPosText(u"<style", std::u16string_view(html).substr(0, type)) == kHtmlNoPosition)
    return html;
  // Removes attribute text that slipped behind the closing bracket of a style tag and would
  // otherwise be read as CSS. This pattern takes a type followed by an id, the next one a type
  // alone.
  std::u16string s = PrepReplace(
      html, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s+id\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
  return PrepReplace(s, u"(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s*>", u"$1");
}

// Removes scripts, XML islands and Office markup. Most matches become a space, not nothing, so
// that words on either side do not run together.
std::u16string StripXmlScriptAndOfficeMarkup(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  std::u16string s = PrepReplaceClosed(html, u"(?is)<\\?xml\\b.*?\\?>", u" ", {u"?>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<xml\\b[^>]*>.*?</xml>", u" ", {u"</xml>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<script\\b[^>]*>.*?</script>", u" ", {u"</script>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<noscript\\b[^>]*>.*?</noscript>", u" ", {u"</noscript>"});
  // Has to run before the next rewrite: this block holds the fallback for viewers without VML, so
  // its content is kept, while the general rule would delete it along with the markers.
  s = PrepReplaceClosed(std::move(s), u"(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", u"$1", {u"<![endif]>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<!\\[if\\b.*?<!\\[endif\\]>", u" ", {u"<![endif]>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<!--\\[if\\b.*?<!\\[endif\\]-->", u" ", {u"<![endif]-->"});
  s = PrepReplaceComments(std::move(s), u" ", true);
  // Unwraps o:p and keeps its text. The next rewrite matches o:p as well and drops the content, so
  // swapping the two would lose paragraph text.
  s = PrepReplaceClosed(std::move(s), u"(?is)<o:p\\b[^>]*>(.*?)</o:p>", u"$1", {u"</o:p>"});
  // The back reference ties the end tag to the same local name, not to the same prefix. The closer
  // list has one entry for each prefix in the pattern, so the two change together.
  s = PrepReplaceClosed(std::move(s), u"(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>", u" ",
                        {u"</o:", u"</v:", u"</w:", u"</m:", u"</st1:"});
  // Catches what the paired rewrite left behind, such as self-closing or unbalanced Office tags;
  // only the tags go, and text around them stays.
  s = PrepReplace(std::move(s), u"(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>", u" ");
  if (!Holds(s, u"xmlns:")) return s;
  return PrepReplace(s, u"(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", u"");
}

// Takes off the page frame so that the content can be embedded. Form tags are dropped without
// their content: the label of a button or an option remains as plain text. With AKeepForms set,
// form markup passes through untouched.
std::u16string StripDocumentShellAndForms(const std::u16string& AHtml, bool AKeepForms) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  std::u16string s = ReplaceEach(html, {u"(?is)<!DOCTYPE\\b[^>]*>", u"(?is)</?(?:html|body)\\b[^>]*>"}, u" ");
  // The word boundary keeps header elements out of this match. Unlike html and body, whose tags
  // alone are removed, the head goes with its content.
  s = PrepReplaceClosed(std::move(s), u"(?is)<head\\b[^>]*>.*?</head>", u" ", {u"</head>"});
  // Catches a title outside a closed head; one inside is already gone.
  s = PrepReplaceClosed(std::move(s), u"(?is)<title\\b[^>]*>.*?</title>", u" ", {u"</title>"});
  s = ReplaceEach(s, {u"(?is)<meta\\b[^>]*>", u"(?is)<link\\b[^>]*>", u"(?is)<base\\b[^>]*>"}, u" ");
  // A mail's check boxes and radio buttons stay: they are part of its text (a task list's ticks)
  // and take their room on its lines, as in a browser.
  if (!AKeepForms)
    s = ReplaceEach(s,
                    {u"(?is)<form\\b[^>]*>", u"(?is)</form>",
                     u"(?is)<(?:input(?![^>]*\\stype\\s*=\\s*[\"']?(?:checkbox|radio)[\"'\\s/>])|button|textarea|select|"
                     u"optgroup|option)\\b[^>]*>",
                     u"(?is)</(?:button|textarea|select|optgroup|option)>"},
                    u" ");
  // Applies when @font-face is the first thing in the style block, and then takes the whole block.
  s = PrepReplaceClosed(std::move(s), u"(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>", u" ", {u"</style>"});
  // A span shown inline-block is the box of its tables' line, not a mere wrapper: it stays.
  return PrepReplaceClosed(s,
                           u"(?is)<span\\b(?![^>]*\\bdisplay\\s*:\\s*inline-block)([^>]*)>\\s*((?:<table\\b[\\s\\S]*?"
                           u"</table>\\s*){1,})</span>",
                           u"$2", {u"</span>"});
}

// Matches when the class attribute is exactly one of the three names and the div holds nothing but
// white space; a wrapper with content stays.
std::u16string RemoveEmptyContainerWrappers(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  if (!Holds(html, u"-container-wrapper")) return html;
  return PrepReplace(
      html, u"(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", u"");
}

// Works in two passes: first tiny images with a telltale source, then images of any size hidden by
// their inline style.
std::u16string RemoveTrackingPixelImages(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  if (!Holds(html, u"<img")) return html;
  // The three lookaheads start from the same point, so source, width and height may come in any
  // order, but all three must fit. The digit must be followed by px, a quote, white space, a slash
  // or the bracket, so a width of 1 matches and 10 does not.
  std::u16string s = PrepReplace(
      html,
      u"(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
      u"(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
      u"(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>",
      u" ");
  // Only a zero opacity hides the image; 0.5 is half transparent and stays.
  return PrepReplace(
      s,
      u"(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|"
      u"opacity\\s*:\\s*(?:0+(?:\\.0*)?|\\.0+)%?(?![0-9.%])|display\\s*:\\s*none)[^\"']*[\"'][^>]*>",
      u" ");
}

// Drops link end tags that close nothing useful: one right after an opening block tag with another
// link following, and one after a closed block where a span, the end of the body or the end of the
// text follows.
std::u16string RepairAnchorEndTags(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  std::u16string s =
      PrepReplace(html, u"(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", u"$1$2");
  s = PrepReplace(std::move(s), u"(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))",
                            u"$1$2");
  if (!Holds(s, u"unsub")) return s;
  return PrepReplace(s, u"(?is)(Unsub)\\s*</a>\\s*<a\\b", u"$1 <a");
}

std::u16string RepairZeroLineHeightParagraphs(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  if (!Holds(html, u"line-height")) return html;
  return PrepReplace(html, u"(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?",
                               u"$1line-height:1.25em;");
}

std::u16string RemoveImageMaps(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // The leading white space is part of the match, so the attribute vanishes without leaving a
  // double gap.
  std::u16string s =
      Holds(html, u"usemap") ? PrepReplace(html, u"(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", u"") : html;
  // Areas inside a closed map go with it; the last rewrite is for areas whose map was never
  // closed.
  s = PrepReplaceClosed(std::move(s), u"(?is)<map\\b[^>]*>.*?</map>", u" ", {u"</map>"});
  if (!Holds(s, u"<area")) return s;
  return PrepReplace(s, u"(?is)<area\\b[^>]*>", u" ");
}

std::u16string CenterAlignTemplateTables(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // The second call works on the result of the first, so both the tables and the cells end up
  // centred.
  const std::u16string s =
      CenterAlignElementsById(html, u"table", {u"templateTable", u"contentTableInner", u"contentTableOuter"});
  return CenterAlignElementsById(s, u"td", {u"contentCell"});
}

std::u16string CollapseStrayCellEndInEmptyRows(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // A row holding just a stray cell end tag becomes an empty row; the row's attributes are kept
  // through $1.
  return PrepReplace(html, u"(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", u"<tr$1></tr>");
}

// Content such as a link, image or div placed directly in a table body, after any complete rows,
// is wrapped in a row and cell of its own so that it remains inside the table.
std::u16string WrapStrayTableBodyContent(const std::u16string& AHtml) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // Without a "</tbody>" the rewrite below leaves the text as it is.
  if (AsciiLastPosText(u"</tbody>", html) == kHtmlNoPosition) return html;
  // Every pass wraps at least one body's content or ends the loop, so this many always suffice.
  size_t passes = 1;
  // Steps over the six characters of the tag start just found. Two table bodies give three passes:
  // one for each body and a last one that finds nothing.
  for (size_t p = AsciiPosText(u"<tbody", html); p != kHtmlNoPosition; p = AsciiPosText(u"<tbody", html, p + 6))
    ++passes;
  std::u16string s = html;
  for (size_t i = 0; i < passes; ++i) {
    std::u16string next = PrepReplaceClosed(
        s,
        u"(?is)(<tbody\\b[^>]*>\\s*(?:<tr\\b[\\s\\S]*?</tr>\\s*)*)(<(?:a|img|div|center|section|article|map)\\b[\\s\\S]*?)"
        u"(?=\\s*</tbody>)",
        u"$1<tr><td>$2</td></tr>", {u"</tbody>"});
    // A wrap adds 18 characters to the text, so two equal strings mean that this pass matched
    // nothing, even though the comparison ignores case.
    if (AsciiSameText(next, s)) break;
    s = std::move(next);
  }
  return s;
}

// Copies the page piece by piece into a new string and changes matching start tags on the way;
// text between them is copied as it is.
std::u16string CenterAlignElementsById(const std::u16string& AHtml, const std::u16string& ATagName,
                                       const std::vector<std::u16string>& AIds) {
  std::u16string repaired;
  const std::u16string& html = SanitizedUtf16(AHtml, repaired);
  // Only an element with one of the ids changes: a document that names none is read no further.
  if (std::none_of(AIds.begin(), AIds.end(),
                   [&](const std::u16string& AId) { return AsciiPosText(AId, html) != kHtmlNoPosition; }))
    return html;
  const TMatchCollection matches =
      PrepMatches(html, u"(?is)<" + TCachedRegEx::Escape(ATagName) + u"\\b[^>]*>");
  if (matches.empty()) return html;
  std::u16string out;
  out.reserve(html.size() + 64);
  size_t done = 0;
  std::u16string name;
  THtmlStartTagAttributes attributes;
  bool selfClosing = false;
  for (const TMatch& m : matches) {
    const size_t at = static_cast<size_t>(m.Index);
    // Here done is the end of the previous match. Copying from there to the current match carries
    // over the text in between, and the append after the loop adds the tail.
    out.append(html, done, at - done);
    done = at + static_cast<size_t>(m.Length);
    // The name is checked again because the pattern's word boundary also accepts a longer name
    // such as table-x. An element with an alignment of its own keeps it.
    if (ParseHtmlStartTag(m.Value, name, attributes, selfClosing) && AsciiSameText(name, ATagName) &&
        GetAttribute(attributes, u"align").empty() && AsciiMatchText(GetAttribute(attributes, u"id"), AIds)) {
      // Cuts before the closing bracket, or before the slash of a self-closing tag, so the new
      // attribute lands inside. A 21-character td tag is cut at 20.
      const size_t cut = m.Value.size() - (selfClosing ? 2 : 1);
      out.append(m.Value, 0, cut).append(u" align=\"center\"").append(m.Value, cut, std::u16string::npos);
    } else {
      out += m.Value;
    }
  }
  out.append(html, done, std::u16string::npos);
  return out;
}

// Reads one start tag into a lower-case name and an attribute list. The outputs are cleared first,
// so the same variables can serve a loop over many tags. End tags, comments, declarations and
// processing instructions give false.
bool ParseHtmlStartTag(const std::u16string& ATagText, std::u16string& ATagName, THtmlStartTagAttributes& AAttributes,
                       bool& ASelfClosing) {
  ATagName.clear();
  AAttributes.clear();
  ASelfClosing = false;
  const std::u16string_view t = TrimHtmlView(ATagText);
  if (t.empty() || t[0] != u'<' || t.starts_with(u"</") || t.starts_with(u"<!") || t.starts_with(u"<?")) return false;
  ASelfClosing = t.ends_with(u"/>");
  const std::u16string& s = ATagText;
  size_t i = 1;
  while (i < s.size() && IsTagSpace(s[i])) ++i;
  const size_t nameStart = i;
  while (i < s.size() && !IsTagSpace(s[i]) && s[i] != u'/' && s[i] != u'>') ++i;
  ATagName = AsciiLowerText(std::u16string_view(s).substr(nameStart, i - nameStart));
  if (ATagName.empty()) return false;
  while (i < s.size()) {
    while (i < s.size() && (IsTagSpace(s[i]) || s[i] == u'/')) ++i;
    if (i >= s.size() || s[i] == u'>') break;
    const size_t an = i;
    while (i < s.size() && !IsTagSpace(s[i]) && s[i] != u'/' && s[i] != u'=' && s[i] != u'>') ++i;
    std::u16string attrName = AsciiLowerText(TrimHtmlView(std::u16string_view(s).substr(an, i - an)));
    // An equals sign with no name before it ends the scan; the attributes read so far are kept and
    // the result is still true.
    if (attrName.empty()) break;
    while (i < s.size() && IsTagSpace(s[i])) ++i;
    std::u16string value;
    if (i < s.size() && s[i] == u'=') {
      ++i;
      while (i < s.size() && IsTagSpace(s[i])) ++i;
      if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
        const char16_t q = s[i++];
        const size_t vs = i;
        while (i < s.size() && s[i] != q) ++i;
        value = s.substr(vs, i - vs);
        // When the closing quote is missing the value runs to the end of the text, and there is no
        // quote to step over.
        if (i < s.size()) ++i;
      } else {
        // An unquoted value ends at white space or the bracket, not at a slash, so a path like a/b
        // stays whole.
        const size_t vs = i;
        while (i < s.size() && !IsTagSpace(s[i]) && s[i] != u'>') ++i;
        value = s.substr(vs, i - vs);
      }
    }
    // An attribute without a value arrives here with an empty one and so does not enter the list.
    SetAttribute(AAttributes, std::move(attrName), std::move(value));
  }
  return true;
}
