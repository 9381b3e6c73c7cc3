// The subtree queries and the shared probes of the mail heuristics. Walks keep their own stacks;
// the one recursive test (image-only branches) stops at kHtmlMaxNesting.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

// The layout's text content, apart from the forms module's global one of the same name.
namespace zl = zef::html::layout;

using zef::html::detail::IsTag;

namespace {

u16string ClassIdKey(const THtmlNode* ANode) {
  return AsciiLowerText(ANode->Attr(u"class")) + u" " + AsciiLowerText(ANode->Attr(u"id"));
}

u16string LowerStyle(const THtmlNode* ANode) { return AsciiLowerText(ANode->Attr(u"style")); }

bool Contains(u16string_view AText, u16string_view ANeedle) { return AText.find(ANeedle) != u16string_view::npos; }


// The first element below the node, in pre-order through element children, that the test accepts.
const THtmlNode* FindBelow(const THtmlNode* ANode, const std::function<bool(const THtmlNode*)>& APredicate) {
  const THtmlNode* found = nullptr;
  zef::html::layout::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    if (APredicate(n)) found = n;
    return found == nullptr;
  });
  return found;
}

u16string DecodedTwice(u16string_view AText) { return HtmlDecodeText(HtmlDecodeText(AText)); }

int32_t SpanValue(const THtmlNode* ANode, u16string_view AName) {
  int32_t v = 1;
  if (!zef::html::layout::detail::TryReadAttributeInteger(ANode->Attr(AName), v)) v = 1;
  return v;
}

bool ImageOnlyBranch(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                     size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) return false;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
  if (s.Display == mdHidden) return false;
  if (s.Display == mdImage) return true;
  if (AsciiSameText(ANode->TagName, u"table")) return IsSingleImageTable(ANode);
  if (!AsciiMatchText(ANode->TagName, {u"a", u"div", u"span", u"center", u"picture"})) return false;
  bool found = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return false;
    if (c->Kind != hnElement) continue;
    if (ResolveHtmlNodeStyle(c.get(), AStyle, ASheet).Display == mdHidden) continue;
    if (!ImageOnlyBranch(c.get(), AStyle, ASheet, ADepth + 1)) return false;
    found = true;
  }
  return found;
}

}  // namespace

int32_t CountClassOrIdContaining(const THtmlNode* ANode, u16string_view ANeedle, int32_t ALimit) {
  return zef::html::layout::detail::CountDescendantsWhere(ANode, ALimit, [&](const THtmlNode* n) { return Contains(ClassIdKey(n), ANeedle); });
}

int32_t CountElementsWithClassOrId(const THtmlNode* ANode, int32_t ALimit) {
  return zef::html::layout::detail::CountDescendantsWhere(ANode, ALimit, [](const THtmlNode* n) { return !n->Attr(u"class").empty() || !n->Attr(u"id").empty(); });
}

int32_t CountElementsWithStyle(const THtmlNode* ANode, int32_t ALimit) {
  return zef::html::layout::detail::CountDescendantsWhere(ANode, ALimit, [](const THtmlNode* n) { return !n->Attr(u"style").empty(); });
}

const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode) {
  // The count is kept per node for large subtrees: without a table below, no walk at all.
  if (CountDescendantTags(ANode, u"table", 1) == 0) return nullptr;
  return FindBelow(ANode, [](const THtmlNode* n) { return AsciiSameText(n->TagName, u"table"); });
}

bool ContainsTable(const THtmlNode* ANode) { return FindFirstDescendantTable(ANode) != nullptr; }

bool ContainsImage(const THtmlNode* ANode) {
  return FindBelow(ANode, [](const THtmlNode* n) { return AsciiMatchText(n->TagName, {u"img", u"picture"}); }) != nullptr;
}

bool HasTableStructureChild(const THtmlNode* ANode) {
  if (!ANode) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && AsciiMatchText(c->TagName, {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th",
                                                            u"caption", u"colgroup", u"col"}))
      return true;
  return false;
}

const THtmlNode* NearestTableCell(const THtmlNode* ANode) {
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n->Kind == hnElement && AsciiMatchText(n->TagName, {u"td", u"th"})) return n;
  return nullptr;
}

namespace {

// Within a layout run: the last parent asked about and its nearest table. Siblings ask from the
// same parent and a chain's next level from its child, so neither climbs the whole chain again.
struct TNearestTableHint {
  const THtmlNode* Node = nullptr;
  const THtmlNode* Table = nullptr;
};

thread_local bool tRunMemoActive = false;
thread_local TNearestTableHint tNearestTableHint;
thread_local uint64_t tNearestTableSteps = 0;

}  // namespace

const THtmlNode* NearestTable(const THtmlNode* ANode) {
  if (!ANode) return nullptr;
  ++tNearestTableSteps;
  if (IsTag(ANode, u"table")) return ANode;
  const THtmlNode* found = nullptr;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent) {
    ++tNearestTableSteps;
    if (tRunMemoActive && n == tNearestTableHint.Node) {
      found = tNearestTableHint.Table;
      break;
    }
    if (IsTag(n, u"table")) {
      found = n;
      break;
    }
  }
  if (tRunMemoActive && ANode->Parent) tNearestTableHint = {ANode->Parent, found};
  return found;
}

uint64_t NearestTableSteps() { return tNearestTableSteps; }

bool IsSoleCellOfRow(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement || !AsciiMatchText(ANode->TagName, {u"td", u"th"})) return false;
  if (!IsTag(ANode->Parent, u"tr")) return false;
  int32_t cells = 0;
  for (const auto& c : ANode->Parent->Children)
    if (c->Kind == hnElement && AsciiMatchText(c->TagName, {u"td", u"th"})) ++cells;
  return cells == 1;
}

bool FindSoleTableRow(const THtmlNode* ATable, const THtmlNode*& ARow) {
  ARow = nullptr;
  if (!ATable) return false;
  bool result = false;
  for (const auto& c : ATable->Children) {
    if (c->Kind != hnElement) continue;
    if (AsciiSameText(c->TagName, u"tr")) {
      if (ARow) return false;
      ARow = c.get();
      result = true;
    } else if (AsciiMatchText(c->TagName, {u"tbody", u"thead", u"tfoot"})) {
      // Row groups do not nest in a parsed tree; one level down is the whole search.
      const THtmlNode* inner = nullptr;
      if (!FindSoleTableRow(c.get(), inner)) return false;
      if (ARow) return false;
      ARow = inner;
      result = true;
    }
  }
  return result;
}

bool TryGetSoleCell(const THtmlNode* ATable, const THtmlNode*& ACell) {
  ACell = nullptr;
  if (!IsTag(ATable, u"table")) return false;
  const THtmlNode* row = nullptr;
  if (!FindSoleTableRow(ATable, row) || !row) return false;
  const THtmlNode* cell = nullptr;
  int32_t cells = 0;
  for (const auto& c : row->Children) {
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return false;
    if (c->Kind != hnElement) continue;
    if (AsciiMatchText(c->TagName, {u"td", u"th"})) {
      ++cells;
      cell = c.get();
    } else if (!AsciiMatchText(c->TagName, {u"script", u"style"})) {
      for (const auto& g : c->Children)
        if (g->Kind == hnText && !TrimmedView(g->Text).empty()) return false;
    }
  }
  if (cells != 1 || SpanValue(cell, u"colspan") > 1 || SpanValue(cell, u"rowspan") > 1) return false;
  ACell = cell;
  return true;
}

const THtmlNode* FindInheritScope(const THtmlNode* ANode) {
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (n->Attr(u"data-htmlviewer-inherit") == u"1" || n->Attr(u"data-htmlviewer-scope") == u"1") return n;
    if (AsciiMatchText(n->TagName, {u"body", u"html"})) return nullptr;
  }
  return nullptr;
}

int32_t CountVisibleElementChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                    THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return 0;
  int32_t count = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return INT32_MAX;
    if (c->Kind != hnElement || AsciiMatchText(c->TagName, {u"style", u"script", u"meta", u"link"})) continue;
    if (ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet).Display != mdHidden && ++count >= 2) return count;
  }
  return count;
}

bool ContainsUnsizedImage(const THtmlNode* ANode) {
  return FindBelow(ANode, [](const THtmlNode* n) {
           if (!AsciiSameText(n->TagName, u"img") || !n->Attr(u"width").empty()) return false;
           return !TCachedRegEx::IsMatch(n->Attributes.Values(u"style"), u"(?i)(?:^|;)\\s*width\\s*:");
         }) != nullptr;
}

namespace {

// The text of the node's subtree, each child after a space and each non-text node's part trimmed
// at its end once its children are done. AEnough sees the text after each text child; the walk
// stops when it answers true.
template <typename TEnough>
u16string CollectNodeText(const THtmlNode* ANode, TEnough AEnough) {
  u16string out;
  if (!ANode) return out;
  if (ANode->Kind == hnText) {
    out = DecodedTwice(ANode->Text);
    std::replace(out.begin(), out.end(), u'\u00A0', u' ');
    return out;
  }
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    size_t Start;
  };
  std::vector<TFrame> stack{{ANode, 0, 0}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next >= f.Node->Children.size()) {
      while (out.size() > f.Start && out.back() <= u' ') out.pop_back();
      stack.pop_back();
      continue;
    }
    const THtmlNode* c = f.Node->Children[f.Next++].get();
    out += u' ';
    if (c->Kind == hnText) {
      u16string t = DecodedTwice(c->Text);
      std::replace(t.begin(), t.end(), u'\u00A0', u' ');
      out += t;
      if (AEnough(out)) break;
    } else {
      stack.push_back({c, 0, out.size()});
    }
  }
  return out;
}

// Whether NodeTextContent would be longer than ALength, given up once a character other than a
// blank lies past ALength: the trims take only blanks off the end.
bool NodeTextLongerThan(const THtmlNode* ANode, size_t ALength) {
  bool longer = false;
  const u16string text = CollectNodeText(ANode, [&](const u16string& AText) {
    size_t mark = AText.size();
    while (mark > 0 && AText[mark - 1] <= u' ') --mark;
    return longer = mark > ALength;
  });
  return longer || text.size() > ALength;
}

}  // namespace

u16string zef::html::layout::NodeTextContent(const THtmlNode* ANode) {
  return CollectNodeText(ANode, [](const u16string&) { return false; });
}

bool IsCompactTextContainer(const THtmlNode* ANode) {
  if (!ANode) return false;
  size_t textLength = 0;
  int32_t paragraphs = 0, headings = 0, sections = 0, breaks = 0, links = 0;
  std::vector<const THtmlNode*> stack;
  for (auto it = ANode->Children.rbegin(); it != ANode->Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      // A text without references decodes to itself: its trimmed length is read in place.
      if (n->Text.find(u'&') == u16string::npos) {
        const u16string_view v = n->Text;
        auto kept = [](char16_t c) { return c > u' ' && c != u'\u00A0'; };
        size_t b = 0, e = v.size();
        while (b < e && !kept(v[b])) ++b;
        while (e > b && !kept(v[e - 1])) --e;
        textLength += e - b;
        continue;
      }
      u16string t = DecodedTwice(n->Text);
      for (char16_t& c : t)
        if (c == u'\u00A0' || c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
      textLength += TrimmedView(t).size();
      continue;
    }
    if (n->Kind == hnElement) {
      const u16string_view tag = n->TagName;
      if (AsciiMatchText(tag, {u"p", u"blockquote"})) ++paragraphs;
      else if (AsciiMatchText(tag, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})) ++headings;
      else if (AsciiMatchText(tag, {u"ul", u"ol", u"li", u"table", u"img", u"picture", u"svg", u"canvas", u"video",
                                    u"form", u"input", u"button", u"select", u"textarea"}))
        return false;  // lists, tables, images, media and forms never pass
      else if (AsciiMatchText(tag, {u"div", u"center", u"section", u"article"})) ++sections;
      else if (AsciiSameText(tag, u"br")) ++breaks;
      else if (AsciiSameText(tag, u"a")) ++links;
      const u16string k = ClassIdKey(n);
      const u16string s = LowerStyle(n);
      if (Contains(k, u"buttonwrapper") || Contains(k, u"buttonclass")) return false;
      if (AsciiSameText(tag, u"a") && (Contains(s, u"display:inline-block") || Contains(s, u"display: inline-block")) &&
          (Contains(s, u"background-color") || Contains(s, u"padding")))
        return false;
      if (AsciiMatchText(tag, {u"div", u"center", u"section", u"article"}) && Contains(s, u"height:") &&
          (Contains(s, u"background:") || Contains(s, u"background-color:") || Contains(s, u"border:") ||
           Contains(s, u"border-top:") || Contains(s, u"border-bottom:")))
        return false;
      if (paragraphs > 10 || headings > 2 || sections > 12 || breaks > 24 || links > 24) return false;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  if (textLength < 12) return false;
  if (headings == 0) return !((paragraphs >= 2 && breaks > 1) || (paragraphs > 2 && textLength >= 96));
  if (headings == 1) return paragraphs <= 1;
  return paragraphs == 0;
}

namespace {

// The shared walk of the two beside-tables tests; AVisible selects the stricter one.
bool ContentBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                         bool AVisible) {
  if (!ANode) return false;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText && !TrimmedView(c->Text).empty()) return true;
    if (c->Kind != hnElement) continue;
    if (AsciiMatchText(c->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption",
                                    u"colgroup", u"col", u"script", u"style", u"meta", u"link", u"head"}))
      continue;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c, AStyle, ASheet, sScratch);
    if (s.Display == mdHidden) continue;
    if (!AVisible) {
      if (AsciiMatchText(c->TagName, {u"img", u"picture"}) || ContainsImage(c) || !zl::NodeTextContent(c).empty())
        return true;
      continue;
    }
    if (s.Display == mdImage || IsImageOnlyBranch(c, AStyle, ASheet)) continue;
    if (!zl::NodeTextContent(c).empty() || ContainsImage(c) || HasBoxPresence(c, s)) return true;
  }
  return false;
}

}  // namespace

bool HasContentBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  return ContentBesideTables(ANode, AStyle, AStylesheet, false);
}

bool HasVisibleContentBesideTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                   THtmlCssStylesheet* AStylesheet) {
  return ContentBesideTables(ANode, AStyle, AStylesheet, true);
}

bool IsImageOnlyBranch(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Kind != hnElement) return false;
  // An element's text is empty exactly when no text below it is: one look serves the whole branch.
  if (!zl::NodeTextContent(ANode).empty()) return false;
  return ImageOnlyBranch(ANode, AStyle, AStylesheet, 0);
}

bool IsSingleImageTable(const THtmlNode* ATable) {
  if (!IsTag(ATable, u"table")) return false;
  if (CountDescendantTags(ATable, u"img", 3) != 1) return false;
  int32_t blocks = CountDescendantTags(ATable, u"p", 3) + CountDescendantTags(ATable, u"ul", 2) +
                   CountDescendantTags(ATable, u"ol", 2) + CountDescendantTags(ATable, u"li", 4);
  for (const u16string_view h : {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}) blocks += CountDescendantTags(ATable, h, 2);
  if (blocks != 0) return false;
  if (CountDescendantTags(ATable, u"br", 6) >= 2 || CountDescendantTags(ATable, u"a", 4) >= 3) return false;
  if (TrimmedView(zl::NodeTextContent(ATable)).size() >= 25) return false;
  if (CountDescendantTags(ATable, u"td", 4) + CountDescendantTags(ATable, u"th", 4) >= 2) return false;
  return CountDescendantTags(ATable, u"tr", 4) < 2;
}

bool HasBoxPresence(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode) return false;
  if (AStyle.Display == mdRule || AStyle.BorderWidth > 0 || AStyle.BorderRadius > 0 || AStyle.PaddingLeft > 0 ||
      AStyle.PaddingRight > 0 || AStyle.PaddingTop > 0 || AStyle.PaddingBottom > 0 || AStyle.HeightPx > 0 ||
      AStyle.BackgroundColor != 0 || !TrimmedView(AStyle.BackgroundImageUrl).empty())
    return true;
  const u16string s = LowerStyle(ANode);
  for (const u16string_view k : {u"min-height", u"height:", u"background", u"border", u"padding"})
    if (Contains(s, k)) return true;
  if (!AsciiMatchText(ANode->TagName, {u"div", u"p", u"center"})) return false;
  // The tree keeps references undecoded, so the plain copy writes "&nbsp;" as "&amp;nbsp;": both
  // spellings name the same spacer.
  const u16string html = AsciiLowerText(SerializeNodeHtml(ANode));
  for (const u16string_view k : {u"\u00A0", u"&nbsp;", u"&#160;", u"&#xa0;", u"&amp;nbsp;", u"&amp;#160;",
                                 u"&amp;#xa0;", u"<br"})
    if (Contains(html, k)) return true;
  return false;
}

// ---- Inline style and content probes ----

bool TryGetInlineStyleValue(u16string_view AStyle, u16string_view AName, u16string& AValue) {
  AValue.clear();
  const u16string_view name = TrimmedView(AName);
  if (TrimmedView(AStyle).empty() || name.empty()) return false;
  // An ASCII style that does not name the property cannot match: no expression is run for it.
  auto ascii = [](u16string_view t) { return std::all_of(t.begin(), t.end(), [](char16_t c) { return c < 0x80; }); };
  if (ascii(AStyle) && ascii(name) && AsciiPosText(name, AStyle) == kHtmlNoPosition) return false;
  const TMatchCollection matches =
      TCachedRegEx::Matches(u16string(AStyle), u"(?i)(?:^|;)\\s*" + TCachedRegEx::Escape(u16string(name)) +
                                                   u"\\s*:\\s*([^;]*)");
  if (matches.empty() || matches.back().Groups.size() < 2) return false;
  AValue = u16string(TrimmedView(matches.back().Groups[1].Value));
  return !AValue.empty();
}

std::vector<u16string_view> HtmlTableStartTags(u16string_view AHtml) {
  std::vector<u16string_view> tags;
  const size_t n = AHtml.size();
  for (size_t lt = AHtml.find(u'<'); lt != u16string_view::npos && n - lt > 6; lt = AHtml.find(u'<', lt + 1)) {
    if (!AsciiSameText(AHtml.substr(lt + 1, 5), u"table")) continue;
    const char16_t next = AHtml[lt + 6];
    if ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || (next >= u'0' && next <= u'9') ||
        next == u'_')
      continue;
    const size_t gt = AHtml.find(u'>', lt + 6);
    if (gt == u16string_view::npos) break;  // no later tag ends either
    tags.push_back(AHtml.substr(lt, gt + 1 - lt));
    lt = gt;
  }
  return tags;
}

float TagStyleAttributeWidthPx(u16string_view ATagText) {
  const TMatch attr = TCachedRegEx::Match(u16string(ATagText),
                                          u"(?is)[\\s\"'/]style\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))");
  if (!attr.Success) return 0;
  u16string value;
  for (size_t g = 1; g < attr.Groups.size(); ++g)
    if (attr.Groups[g].Success) {
      value = attr.Groups[g].Value;
      break;
    }
  float best = 0;
  for (const TMatch& m :
       TCachedRegEx::Matches(value, u"(?is)(?:^|;)\\s*width\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*!important)?")) {
    float v = 0;
    if (m.Groups.size() > 1 && TryParseCssFloat(m.Groups[1].Value, v) && std::isfinite(v)) best = std::max(best, v);
  }
  return best;
}

bool HasMeaningfulStyleValue(const THtmlNode* ANode, u16string_view AName) {
  if (!ANode) return false;
  u16string value;
  if (!TryGetInlineStyleValue(ANode->Attributes.Values(u"style"), AName, value)) return false;
  return !AsciiMatchText(TrimmedView(value), {u"initial", u"inherit", u"unset", u"revert", u"revert-layer", u"none",
                                              u"transparent"});
}

bool IsStructuredContent(const THtmlNode* ANode) {
  if (!ANode) return false;
  // One walk gives every capped count at once: the same numbers as a counter per tag and token.
  enum TCount { cH, cUl, cOl, cLi, cTable, cButton, cImg, cP, cQuote, cDiv, cCenter, cSection, cArticle, cBr, cBuilder };
  static constexpr int32_t kCaps[] = {4, 4, 4, 16, 8, 8, 8, 8, 4, 16, 8, 8, 8, 24, 0};
  struct TToken {
    u16string_view Needle;
    int32_t Cap;
  };
  static constexpr TToken kBuilder[] = {{u"stylingblock-content-wrapper", 24}, {u"camarker-inner", 24},
                                        {u"responsive-td", 16},               {u"socialshare-wrapper", 8},
                                        {u"socialshare-innertable", 12},      {u"mj-column-per-", 24},
                                        {u"mj-outlook-group-fix", 24},        {u"u-row-container", 8},
                                        {u"u-row ", 12},                      {u" u-col", 16}};
  int32_t counts[15] = {};
  int32_t headingCounts[6] = {};
  int32_t builderCounts[std::size(kBuilder)] = {};
  auto bump = [&](TCount c) { counts[c] = std::min(counts[c] + 1, kCaps[c]); };
  // A heading, list, table or button decides at once: the walk stops at the first.
  bool decided = false;
  zef::html::layout::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    const u16string_view t = n->TagName;
    auto is = [&](u16string_view AName) { return AsciiSameText(t, AName); };
    switch (t.size()) {
      case 1:
        if (is(u"p")) bump(cP);
        break;
      case 2:
        if ((t[0] == u'h' || t[0] == u'H') && t[1] >= u'1' && t[1] <= u'6') {
          const size_t h = static_cast<size_t>(t[1] - u'1');
          headingCounts[h] = std::min(headingCounts[h] + 1, 4);
          decided = true;
        } else if (is(u"ul")) {
          bump(cUl);
          decided = true;
        } else if (is(u"ol")) {
          bump(cOl);
          decided = true;
        } else if (is(u"li")) {
          bump(cLi);
          decided = true;
        } else if (is(u"br")) {
          bump(cBr);
        }
        break;
      case 3:
        if (is(u"img")) bump(cImg);
        else if (is(u"div")) bump(cDiv);
        break;
      case 5:
        if (is(u"table")) {
          bump(cTable);
          decided = true;
        }
        break;
      case 6:
        if (is(u"center")) bump(cCenter);
        break;
      case 7:
        if (is(u"section")) bump(cSection);
        else if (is(u"article")) bump(cArticle);
        break;
      case 10:
        if (is(u"blockquote")) bump(cQuote);
        break;
      default:
        break;
    }
    if (decided) return false;
    if (n->Attributes.Count() == 0) return true;
    const u16string key = ClassIdKey(n);
    if (key.size() <= 1) return true;
    if (Contains(key, u"buttonblock")) {
      bump(cButton);
      return false;
    }
    for (size_t k = 0; k < std::size(kBuilder); ++k)
      if (Contains(key, kBuilder[k].Needle)) builderCounts[k] = std::min(builderCounts[k] + 1, kBuilder[k].Cap);
    return true;
  });
  if (decided || counts[cButton] > 0) return true;
  int32_t headings = 0, builder = 0;
  for (const int32_t h : headingCounts) headings += h;
  for (const int32_t b : builderCounts) builder += b;
  const int32_t lists = counts[cUl] + counts[cOl] + counts[cLi];
  if (headings > 0 || lists > 0 || counts[cTable] > 0 || counts[cButton] > 0) return true;
  const int32_t images = counts[cImg];
  if (builder > 1 || (builder > 0 && images > 0)) return true;
  const int32_t quotes = counts[cP] + counts[cQuote];
  const int32_t blocks = counts[cDiv] + counts[cCenter] + counts[cSection] + counts[cArticle];
  if (quotes > 0 && blocks > 0) return true;
  if (blocks > 1 && NodeTextLongerThan(ANode, 23)) return true;
  return images > 0 && (quotes > 0 || blocks > 0 || counts[cBr] > 1 || NodeTextLongerThan(ANode, 23));
}

bool IsInheritOrScopeFlagged(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return false;
  return AsciiSameText(ANode->Attr(u"data-htmlviewer-inherit"), u"1") ||
         AsciiSameText(ANode->Attr(u"data-htmlviewer-scope"), u"1");
}

TAlphaColor AncestorLayoutBackground(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return 0;
  std::vector<const THtmlNode*> chain;
  for (const THtmlNode* a = ANode->Parent; a; a = a->Parent)
    if (a->Kind == hnElement) chain.push_back(a);
  THtmlResolvedStyle style = DefaultHtmlResolvedStyle();
  TAlphaColor result = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    style = ResolveHtmlNodeStyle(*it, style, AStylesheet);
    if (style.BackgroundColor != 0 &&
        AsciiMatchText((*it)->TagName, {u"body", u"center", u"section", u"article", u"div", u"table", u"tbody",
                                        u"thead", u"tfoot", u"tr", u"td", u"th"}))
      result = style.BorderRadius > 0 ? 0 : style.BackgroundColor;
  }
  return result;
}

namespace {

bool IsUnsampledTag(u16string_view ATag) {
  return AsciiMatchText(ATag, {u"style", u"script", u"meta", u"link", u"head"});
}

// Within one layout run the ancestors of a deep chain each sample the same subtree: past the
// nesting limit one element holds thousands of text-free siblings. The memo keeps, per element
// and walk depth, the children that give any text, found once bottom-up.
struct TSampleMemoEntry {
  int32_t Depth = -1;
  bool Cut = false;          // an element below lay past the depth limit
  uint32_t ChildCount = 0;   // a changed child list makes the entry stale
  std::vector<uint32_t> Live;
};

struct TSampleMemo {
  std::unordered_map<const THtmlNode*, TSampleMemoEntry> Entries;
};

thread_local TSampleMemo* tSampleMemo = nullptr;
thread_local uint64_t tSampleVisits = 0;

bool SampleSkipsElement(const THtmlNode* ANode, int32_t ADepth) {
  const u16string_view tag = TrimmedView(ANode->TagName);
  return IsUnsampledTag(tag) || (ADepth >= 1 && AsciiSameText(tag, u"table"));
}

// Whether any child of the node, walked at its depth, gives text; ALive takes their indices.
bool SampleLiveChildren(TSampleMemo& AMemo, const THtmlNode* ANode, int32_t ADepth, bool& ACut,
                        std::vector<uint32_t>* ALive);

// Whether the child, walked at its depth, gives any text; ACut notes a subtree cut by the limit.
bool SampleChildIsLive(TSampleMemo& AMemo, const THtmlNode* AChild, int32_t ADepth, bool& ACut) {
  ++tSampleVisits;
  if (AChild->Kind == hnText) return !TrimmedView(AChild->Text).empty();
  if (AChild->Kind == hnElement && SampleSkipsElement(AChild, ADepth)) return false;
  if (static_cast<size_t>(ADepth) > kHtmlMaxNesting) {
    ACut = ACut || !AChild->Children.empty();
    return false;
  }
  if (AChild->Children.empty()) return false;
  return SampleLiveChildren(AMemo, AChild, ADepth, ACut, nullptr);
}

// An entry made at one depth holds at any smaller one when nothing below was cut. Small subtrees
// are not kept: walking them again costs less than their entries.
bool SampleLiveChildren(TSampleMemo& AMemo, const THtmlNode* ANode, int32_t ADepth, bool& ACut,
                        std::vector<uint32_t>* ALive) {
  constexpr uint64_t kKeptFrom = 32;
  if (const auto it = AMemo.Entries.find(ANode); it != AMemo.Entries.end()) {
    const TSampleMemoEntry& e = it->second;
    if (e.ChildCount == ANode->Children.size() && (e.Depth == ADepth || (!e.Cut && ADepth < e.Depth))) {
      ACut = ACut || e.Cut;
      if (ALive) *ALive = e.Live;
      return !e.Live.empty();
    }
  }
  const uint64_t before = tSampleVisits;
  const int32_t childDepth = ANode->Kind == hnElement ? ADepth + 1 : ADepth;
  std::vector<uint32_t> live;
  bool cut = false;
  for (size_t i = 0; i < ANode->Children.size(); ++i)
    if (SampleChildIsLive(AMemo, ANode->Children[i].get(), childDepth, cut)) live.push_back(static_cast<uint32_t>(i));
  const bool any = !live.empty();
  ACut = ACut || cut;
  if (tSampleVisits - before >= kKeptFrom) {
    TSampleMemoEntry& e = AMemo.Entries[ANode];
    e.Depth = ADepth;
    e.Cut = cut;
    e.ChildCount = static_cast<uint32_t>(ANode->Children.size());
    if (ALive) e.Live = live;
    else e.Live = std::move(live);
  }
  if (ALive) *ALive = std::move(live);
  return any;
}

// Appends the node's pieces to one buffer, a space between two pieces. A text piece cut by the
// budget inside an element loses its trailing blanks, as the element's own trim would take them.
void AppendVisibleTextSample(const THtmlNode* ANode, int32_t ADepth, int32_t& ABudget, u16string& AOut) {
  if (!ANode || ABudget <= 0) return;
  ++tSampleVisits;
  if (ANode->Kind == hnText) {
    u16string_view t = TrimmedView(ANode->Text);
    if (t.empty()) return;
    if (t.size() > static_cast<size_t>(ABudget)) {
      t = t.substr(0, static_cast<size_t>(ABudget));
      ABudget = 0;
      if (ADepth > 0) t = TrimmedView(t);
    } else {
      ABudget -= static_cast<int32_t>(t.size());
    }
    if (!AOut.empty()) AOut += u' ';
    AOut += t;
    return;
  }
  if (ANode->Kind == hnElement && SampleSkipsElement(ANode, ADepth)) return;
  // Deeper than the parser ever nests, the sample stops: the budget bounds the text, this the stack.
  if (static_cast<size_t>(ADepth) > kHtmlMaxNesting) return;
  const int32_t childDepth = ANode->Kind == hnElement ? ADepth + 1 : ADepth;
  if (tSampleMemo && ADepth >= 1 && !ANode->Children.empty()) {
    std::vector<uint32_t> live;
    bool cut = false;
    SampleLiveChildren(*tSampleMemo, ANode, ADepth, cut, &live);
    for (const uint32_t i : live) {
      if (ABudget < 1) break;
      AppendVisibleTextSample(ANode->Children[i].get(), childDepth, ABudget, AOut);
    }
    return;
  }
  for (const auto& c : ANode->Children) {
    if (ABudget < 1) break;
    AppendVisibleTextSample(c.get(), childDepth, ABudget, AOut);
  }
}

}  // namespace

THtmlLayoutRunMemo::THtmlLayoutRunMemo()
    : FOuter(tSampleMemo), FOwn(new TSampleMemo), FOuterActive(tRunMemoActive),
      FOuterHint{tNearestTableHint.Node, tNearestTableHint.Table} {
  tSampleMemo = static_cast<TSampleMemo*>(FOwn);
  tRunMemoActive = true;
  tNearestTableHint = {};
}

THtmlLayoutRunMemo::~THtmlLayoutRunMemo() {
  tSampleMemo = static_cast<TSampleMemo*>(FOuter);
  delete static_cast<TSampleMemo*>(FOwn);
  tRunMemoActive = FOuterActive;
  tNearestTableHint = {FOuterHint[0], FOuterHint[1]};
}

uint64_t VisibleTextSampleVisits() { return tSampleVisits; }

u16string VisibleTextSample(const THtmlNode* ANode, int32_t ADepth, int32_t& ABudget) {
  u16string out;
  AppendVisibleTextSample(ANode, ADepth, ABudget, out);
  if (ANode && ANode->Kind == hnElement) return u16string(TrimmedView(out));
  return out;
}

namespace {

float NonNegativeLength(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; }

// The paddings and the left and right borders: a border below alone takes no width.
float HorizontalChrome(const THtmlResolvedStyle& S) {
  float borders = 0;
  if (S.BorderWidth > 0) {
    const bool sided = std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
    for (THtmlBorderEdge edge : {hbeLeft, hbeRight})
      if (S.BorderEdges.Empty() || S.BorderEdges.Contains(edge))
        borders += NonNegativeLength(sided ? S.BorderSideWidths[edge] : S.BorderWidth);
  }
  return NonNegativeLength(S.PaddingLeft) + NonNegativeLength(S.PaddingRight) + borders;
}

// One element's share of its parent's least content width: its declared px width or min-width
// (a maximum in px caps them, a percentage maximum does not) or what its own content declares
// inside its paddings and borders, with its margins.
float DeclaredLeastElementWidth(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet,
                                float ASpacing, size_t ADepth);

// The children's largest share; the cells of a row stand side by side with the table's spacing
// around each.
float DeclaredLeastChildrenWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                                 float ASpacing, size_t ADepth) {
  float least = 0, row = 0;
  int32_t cells = 0;
  const bool isRow = IsTag(ANode, u"tr");
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(c.get(), AStyle, ASheet);
    // A caption that takes its table's width asks the table for nothing.
    if (IsTag(c.get(), u"caption") && IsTag(ANode, u"table") && s.WidthPx == AStyle.WidthPx &&
        s.WidthPercent == AStyle.WidthPercent)
      continue;
    if (isRow && (IsTag(c.get(), u"td") || IsTag(c.get(), u"th"))) {
      if (s.Display == mdHidden) continue;
      row += DeclaredLeastElementWidth(c.get(), s, ASheet, ASpacing, ADepth);
      ++cells;
    } else {
      least = std::max(least, DeclaredLeastElementWidth(c.get(), s, ASheet, ASpacing, ADepth));
    }
  }
  if (row > 0) row += static_cast<float>(cells + 1) * ASpacing;
  return std::max(least, row);
}

float DeclaredLeastElementWidth(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet,
                                float ASpacing, size_t ADepth) {
  // Deep enough for the tables of mail builders; hostile nesting ends here.
  constexpr size_t kMaxDepth = 64;
  if (ADepth >= kMaxDepth || S.Display == mdHidden || S.PositionKind == mpAbsolute) return 0;
  const bool table = IsTag(ANode, u"table");
  // A table the walk unwraps into its parent (the box of a promoted wrapper stands for it) gives
  // only its cell's content; the rows of one of several cells stand in that box, which holds the
  // table's width, paddings and frame.
  const THtmlNode* cell = nullptr;
  if (table && TrimmedView(ANode->Attr(kPromotedContainerSourceAttribute)) == u"1") {
    if (TryGetSoleCell(ANode, cell))
      return DeclaredLeastChildrenWidth(cell, ResolveHtmlNodeStyle(cell, S, ASheet), ASheet, ASpacing, ADepth + 1);
    return DeclaredLeastChildrenWidth(ANode, S, ASheet, NonNegativeLength(ResolveTableCellSpacing(ANode, S)),
                                      ADepth + 1);
  }
  // A picture of a set px width is that wide whether it loads or not when it keeps its box then: it
  // has no alternative text to show, or is a block, an inline-block or a float, or the page is in
  // quirks mode (an inline one that does not load is its alternative text, of no set width). One
  // of no width is measured once it loads; one of a percentage width or maximum shrinks with its box.
  if (IsTag(ANode, u"img")) {
    if (!(S.WidthPx > 0) || !std::isfinite(S.WidthPx) || S.WidthPercent > 0 || S.MaxWidthPercent > 0) return 0;
    const bool keepsBox = TrimmedView(ANode->Attr(u"alt")).empty() || S.ReplacedIsBlock || S.IsInlineBlock ||
                          S.FloatKind != mfNone || HtmlStylesQuirksMode() ||
                          AsciiMatchText(AsciiLowerText(TrimmedView(ANode->Attr(u"align"))), {u"left", u"right"});
    if (!keepsBox) return 0;
    const float side = HorizontalChrome(S);
    float w = S.WidthPx + (S.BoxSizingKind == mbxContentBox ? side : 0.0f);
    if (S.MaxWidthPx > 0) w = std::min(w, S.MaxWidthPx + (S.BoxSizingKind == mbxContentBox ? side : 0.0f));
    return w + (S.MarginLeftAuto ? 0 : NonNegativeLength(S.MarginLeft)) +
           (S.MarginRightAuto ? 0 : NonNegativeLength(S.MarginRight));
  }
  // An inline box's width does not apply, but blocks inside it still count (rows and row groups
  // may resolve as inline here too). A cell's width is only what its column prefers.
  const bool sized = (S.Display != mdInline || S.IsInlineBlock) && !IsTag(ANode, u"td") && !IsTag(ANode, u"th");
  const float chrome = HorizontalChrome(S);
  // A table's width is its border box, whatever its box sizing: its frame lies inside it.
  const auto outer = [&](float v) {
    v = NonNegativeLength(v);
    return v > 0 && S.BoxSizingKind == mbxContentBox && !table ? v + chrome : v;
  };
  float w = sized ? std::max(outer(S.WidthPx), outer(S.MinWidthPx)) : 0.0f;
  if (sized && S.MaxWidthPx > 0) w = std::min(w, std::max(outer(S.MaxWidthPx), outer(S.MinWidthPx)));
  // A fixed-layout table of a set width is that wide whatever its cells hold.
  if (!(table && S.WidthPx > 0 && IsFixedTableLayout(ANode, S))) {
    const float spacing = table ? NonNegativeLength(ResolveTableCellSpacing(ANode, S)) : ASpacing;
    const float inner = DeclaredLeastChildrenWidth(ANode, S, ASheet, spacing, ADepth + 1);
    if (inner > 0) w = std::max(w, inner + chrome);
  }
  if (w <= 0) return 0;
  return w + (S.MarginLeftAuto ? 0 : NonNegativeLength(S.MarginLeft)) +
         (S.MarginRightAuto ? 0 : NonNegativeLength(S.MarginRight));
}

}  // namespace

float DeclaredLeastContentWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return 0;
  const float spacing = IsTag(ANode, u"table") ? NonNegativeLength(ResolveTableCellSpacing(ANode, AStyle)) : 0;
  return DeclaredLeastChildrenWidth(ANode, AStyle, AStylesheet, spacing, 0);
}

const THtmlResolvedStyle& ResolveHtmlNodeStyleRef(const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                                  THtmlCssStylesheet* AStylesheet,
                                                  std::optional<THtmlResolvedStyle>& AScratch) {
  if (const THtmlComputedStyleMap* map = ActiveHtmlStyleMap(); map && ANode)
    if (const THtmlResolvedStyle* stored = map->Find(ANode)) return *stored;
  return AScratch.emplace(ResolveHtmlNodeStyle(ANode, AParent, AStylesheet));
}

const THtmlResolvedStyle& ResolveOwnHtmlNodeStyleRef(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet,
                                                     std::optional<THtmlResolvedStyle>& AScratch) {
  if (const THtmlComputedStyleMap* map = ActiveHtmlStyleMap(); map && ANode)
    if (const THtmlResolvedStyle* stored = map->Find(ANode)) return *stored;
  return AScratch.emplace(ResolveHtmlNodeStyle(ANode, DefaultHtmlResolvedStyle(), AStylesheet));
}
