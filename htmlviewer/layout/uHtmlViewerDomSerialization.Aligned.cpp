// Scoped reset wrappers and side-aligned sibling tables rewritten as one full-width row.
#include <algorithm>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace {

// Stands in for the style attribute that ScopedResetWrapperHtml leaves out. It clears box, size
// and placement properties but sets no font, colour or alignment. It goes into a double-quoted
// attribute, so it must hold no double quote.
constexpr std::u16string_view kResetStyle =
    u"display:block;margin:0;padding:0;border:0;border-radius:0;box-shadow:none;background:none;"
    u"background-image:none;width:auto;min-width:0;max-width:none;height:auto;min-height:0;max-height:none;"
    u"overflow:visible;position:static;left:auto;top:auto;right:auto;bottom:auto;float:none;clear:none;";

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
u16string R(float AValue) { return Utf8ToUtf16(std::to_string(RoundHalfEven(AValue))); }

// The tree keeps references undecoded: "&nbsp;" is as blank as the character it names.
u16string NbspTrimmed(u16string_view AText) {
  u16string s = ReplaceNbspReferences(AText);
  std::replace(s.begin(), s.end(), u'\u00A0', u' ');
  return u16string(TrimmedView(s));
}

// Searches depth first in document order and returns the first positive cell width, or 0. The
// table itself is depth 0, so a cell under tbody and tr is at depth 3, and nodes deeper than 6 are
// not looked at. A cell without a width ends the search of its own subtree, while its siblings are
// still tried.
float FindCellWidthPx(const THtmlNode* ANode, int32_t ADepth, const THtmlResolvedStyle& AParent,
                      THtmlCssStylesheet* ASheet) {
  if (!ANode || ADepth > 6) return 0;
  if (ANode->Kind == hnElement && AsciiMatchText(ANode->TagName, {u"td", u"th"})) {
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(ANode, AParent, ASheet);
    if (s.WidthPx > 0) return s.WidthPx;
    float w = 0;
    return ParsePixelWidth(ANode->Attr(u"width"), w) ? w : 0;
  }
  for (const auto& c : ANode->Children)
    if (const float w = FindCellWidthPx(c.get(), ADepth + 1, AParent, ASheet); w > 0) return w;
  return 0;
}

// The table's resolved style comes first, then its width attribute, then the first sized cell
// inside it. A result of 0 means that no pixel width was found, which keeps the caller from
// building a pixel pair.
float ColumnWidthPx(const THtmlNode* ATable, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet) {
  const THtmlResolvedStyle s = ResolveHtmlNodeStyle(ATable, AParent, ASheet);
  if (s.WidthPx > 0) return s.WidthPx;
  float w = 0;
  if (ParsePixelWidth(ATable->Attr(u"width"), w)) return w;
  return FindCellWidthPx(ATable, 0, AParent, ASheet);
}

}  // namespace

// The top byte, the alpha, is dropped: 0xFF1A2B3C gives #1A2B3C. Callers must decide beforehand
// whether a transparent colour should be written at all.
u16string HtmlHexColor(TAlphaColor AColor) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  u16string out = u"#";
  for (const int shift : {16, 8, 0}) {
    const uint32_t v = (AColor >> shift) & 0xFF;
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
  return out;
}

// On failure AValue keeps what it held. A negative number is raised to 0 and still succeeds, so
// callers that need a real share must also test for more than 0.
bool ParsePercentValue(u16string_view AText, float& AValue) {
  const u16string_view t = TrimmedView(AText);
  if (t.empty() || t.back() != u'%') return false;
  u16string digits;
  for (const char16_t c : t)
    if (c != u'%') digits += c;
  double v = 0;
  if (!zef::html::layout::detail::TryReadAttributeNumber(digits, v)) return false;
  AValue = static_cast<float>(std::max(0.0, v));
  return true;
}

// Success means a width above 0: "120px" and "120" both give 120, while "0" and "50%" fail and
// leave AValue untouched.
bool ParsePixelWidth(u16string_view AText, float& AValue) {
  u16string t = AsciiLowerText(TrimmedView(AText));
  if (!t.empty() && t.back() == u'%') return false;
  if (t.ends_with(u"px")) t.resize(t.size() - 2);
  double v = 0;
  if (!zef::html::layout::detail::TryReadAttributeNumber(t, v) || v <= 0) return false;
  AValue = static_cast<float>(v);
  return true;
}

// A missing node counts as blank. Nodes that are neither text nor element do not, and of the
// elements besides br only p, div and span can, judged by their text content.
bool IsBlankSpacerNode(const THtmlNode* ANode) {
  if (!ANode) return true;
  if (ANode->Kind == hnText) return NbspTrimmed(ANode->Text).empty();
  if (ANode->Kind != hnElement) return false;
  if (AsciiSameText(ANode->TagName, u"br")) return true;
  return AsciiMatchText(ANode->TagName, {u"p", u"div", u"span"}) && NbspTrimmed(HtmlTextContent(ANode)).empty();
}

u16string ScopedResetWrapperHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                 THtmlCssStylesheet* AStylesheet) {
  const u16string inner = SerializeStyledChildrenHtml(ANode, AStyle, AStylesheet);
  // Without a writable tag name there is nothing to wrap with, so the children are returned bare;
  // empty content gets no wrapper either.
  if (!ANode || ANode->Kind != hnElement || inner.empty() || !IsWritableHtmlName(ANode->TagName)) return inner;
  u16string out = u"<" + ANode->TagName;
  for (const auto& a : ANode->Attributes.Items()) {
    // The style and scope attributes are written anew after this loop, and copying them here would
    // give the tag each of them twice.
    if (AsciiMatchText(a.Name, {u"style", kInheritAttribute, kScopeAttribute}) || !IsWritableHtmlName(a.Name)) continue;
    out += u" " + a.Name + u"=\"";
    // Only the double quote would end the value. Ampersands stay as they are, because the tree
    // keeps references undecoded and escaping them would encode them twice.
    for (const char16_t c : a.Value) {
      if (c == u'"') out += u"&quot;";
      else out += c;
    }
    out += u"\"";
  }
  out += u" " + u16string(kScopeAttribute) + u"=\"1\" style=\"" + u16string(kResetStyle) + u"\">";
  return out + inner + u"</" + ANode->TagName + u">";
}

// Changes the live node for the length of one serialization, so the node must not be read
// elsewhere meanwhile. The cell around the result holds the column's width, and the table has only
// to fill that cell.
u16string SerializeAtFullWidth(THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                               THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return {};
  // The whole list comes back as it was, order and empty values included, on every way out.
  struct TRestore {
    THtmlNode* Node;
    THtmlAttributes Saved;
    // Runs after the return expression has been evaluated, so the serializer still sees the
    // widened attributes.
    ~TRestore() { Node->Attributes = std::move(Saved); }
  } restore{ANode, ANode->Attributes};
  // The match must begin at the start or after a semicolon, which spares max-width and min-width.
  // The closing semicolon is only looked at, not consumed: "color:red;width:50%;margin:0" becomes
  // "color:red;;margin:0", and CSS skips the empty declaration.
  u16string style(TrimmedView(TCachedRegEx::Replace(ANode->Attributes.Values(u"style"),
                                                    u"(?i)(^|;)\\s*width\\s*:[^;]*(?=;|$)", u"$1")));
  // Without this semicolon the appended width would run into the last declaration and spoil both.
  if (!style.empty() && style.back() != u';') style += u';';
  style += u"width:100%;";
  ANode->Attributes.SetValues(u"width", u"100%");
  ANode->Attributes.SetValues(u"style", style);
  return SerializeStyledNodeHtml(ANode, AParentStyle, AStylesheet, 0);
}

// An empty result means that the container does not qualify. The visible tables must number two or
// three, at least one with a side or centre alignment, none filling the line, and no text may
// stand beside them.
u16string SynthesizeAlignedTablesRow(THtmlNode* AContainer, const THtmlResolvedStyle& P,
                                     THtmlCssStylesheet* AStylesheet) {
  if (!AContainer) return {};
  // Two tables side by side at least: a container with fewer among its children is none.
  if (std::count_if(AContainer->Children.begin(), AContainer->Children.end(), [](const auto& c) {
        return c->Kind == hnElement && c->TagName == u"table";
      }) < 2)
    return {};
  struct TItem {
    // Borrowed from the container's tree, which must outlive the row being built.
    THtmlNode* Node;
    THtmlResolvedStyle Style;
  };
  std::vector<TItem> items;
  bool sideAligned = false, fullWidth = false;
  u16string stray;
  // Breaks before the first table are lines of the container's strut above the tables.
  size_t leadingBreaks = 0;
  for (const auto& child : AContainer->Children) {
    THtmlNode* c = child.get();
    if (items.empty() && c->Kind == hnElement && AsciiSameText(c->TagName, u"br") && leadingBreaks < 64) ++leadingBreaks;
    if ((c->Kind == hnText && TrimmedView(c->Text).empty()) || IsBlankSpacerNode(c)) continue;
    if (c->Kind != hnElement || c->TagName != u"table") {
      // The new row has no cell for text beside the tables, so the first such text gives the
      // rewrite up.
      stray = u16string(TrimmedView(stray + u" " + HtmlTextContent(c)));
      if (!stray.empty()) return {};
      continue;
    }
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(c, P, AStylesheet);
    // Hidden tables passed the count above but take no column, which is why the number of items is
    // tested again after the loop.
    if (s.Display == mdHidden) continue;
    if (AsciiMatchText(AsciiLowerText(c->Attr(u"align")), {u"left", u"right", u"center"})) sideAligned = true;
    float percent = 0;
    // A table this wide leaves no room for another beside it; 99.5 rather than 100 allows for
    // rounded shares.
    if ((ParsePercentValue(c->Attr(u"width"), percent) && percent >= 99.5f) || s.WidthPercent >= 99.5f) fullWidth = true;
    // More than three tables never apply.
    if (items.size() >= 3) return {};
    items.push_back({c, std::move(s)});
  }
  if (items.size() < 2 || !sideAligned || fullWidth || !stray.empty()) return {};
  // Floats of one side without widths shrink to their content and stand one beside the other
  // from that side, as they are: shares of a full-width row would spread them out.
  const auto sideFloat = [&](const TItem& AItem, u16string_view ASide) {
    float w = 0;
    return AsciiSameText(AItem.Node->Attr(u"align"), ASide) && !(AItem.Style.WidthPx > 0) &&
           !(AItem.Style.WidthPercent > 0) && !ParsePercentValue(AItem.Node->Attr(u"width"), w) &&
           !ParsePixelWidth(AItem.Node->Attr(u"width"), w);
  };
  // Tables floated to different sides fail both tests and go on to the row.
  for (const u16string_view side : {u16string_view(u"left"), u16string_view(u"right")})
    if (std::all_of(items.begin(), items.end(), [&](const TItem& AItem) { return sideFloat(AItem, side); })) return {};

  const u16string bg =
      P.BackgroundColor != 0 ? u"background-color:" + HtmlHexColor(P.BackgroundColor) + u";" : u16string();
  // An index of -1 means that no table has that side. With two tables of one side the later one
  // overwrites the earlier, and the other index stays -1, so they do not form a pair.
  int32_t leftIndex = -1, rightIndex = -1;
  float leftPercent = 0, rightPercent = 0, leftPx = 0, rightPx = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const u16string a = AsciiLowerText(items[i].Node->Attr(u"align"));
    float v = 0;
    if (ParsePercentValue(items[i].Node->Attr(u"width"), v)) {
      if (a == u"left") leftIndex = static_cast<int32_t>(i), leftPercent = v;
      else if (a == u"right") rightIndex = static_cast<int32_t>(i), rightPercent = v;
    }
    if (a == u"left") leftIndex = static_cast<int32_t>(i), leftPx = ColumnWidthPx(items[i].Node, P, AStylesheet);
    else if (a == u"right") rightIndex = static_cast<int32_t>(i), rightPx = ColumnWidthPx(items[i].Node, P, AStylesheet);
  }
  const auto full = [&](int32_t i) { return SerializeAtFullWidth(items[static_cast<size_t>(i)].Node, P, AStylesheet); };
  const bool pair = items.size() == 2 && leftIndex >= 0 && rightIndex >= 0 && leftIndex != rightIndex;
  // Shares of 48 and 48 add up to 96 and qualify, leaving a gap of 4; 50 and 50 reach 100 and do
  // not.
  const bool percentPair = pair && leftPercent > 0 && rightPercent > 0 && leftPercent + rightPercent < 99.5f;
  const bool pixelPair = !percentPair && pair && leftPx > 0 && rightPx > 0;
  // The width attributes of the items, each going into two quoted values: a quote in one must not end them.
  std::vector<u16string> widths;
  for (const TItem& it : items) {
    u16string w;
    for (const char16_t c : it.Node->Attr(u"width")) {
      if (c == u'"') w += u"&quot;";
      else w += c;
    }
    // Without an attribute the resolved style decides, and failing that an equal share: three
    // tables get 33% each.
    if (w.empty()) {
      if (it.Style.WidthPercent > 0) w = HtmlNumberText(it.Style.WidthPercent) + u"%";
      else if (it.Style.WidthPx > 0) w = R(it.Style.WidthPx);
      else w = R(100.0f / static_cast<float>(items.size())) + u"%";
    }
    widths.push_back(std::move(w));
  }
  // Shares of the width floated to the left leave the rest of the line empty after them: a cell
  // of its own holds it, or the table would spread it over theirs.
  float shares = 0;
  bool leftShares = !percentPair && !pixelPair;
  for (size_t i = 0; i < items.size() && leftShares; ++i) {
    float share = 0;
    // Tests the filled-in widths, so a default share counts too: a left table of 30% beside one
    // without any width gives 30 + 50 = 80, and the empty cell at the end gets 20%.
    leftShares = AsciiSameText(items[i].Node->Attr(u"align"), u"left") && ParsePercentValue(widths[i], share);
    shares += share;
  }
  leftShares = leftShares && shares < 99.5f;
  u16string out;
  for (size_t i = 0; i < leadingBreaks; ++i) out += u"<br>";
  out += u"<table ";
  if (percentPair || pixelPair || leftShares) out += u16string(kAlignedSizedRowAttribute) + u"=\"1\" ";
  out += u"width=\"100%\" role=\"presentation\" style=\"width:100%;border-collapse:collapse;" + bg + u"\"><tbody><tr>";
  if (percentPair) {
    const float gap = std::max(0.0f, 100 - leftPercent - rightPercent);
    const auto cell = [&](float w, const u16string& html) {
      const u16string f = HtmlNumberText(w);
      return u"<td valign=\"top\" width=\"" + f + u"%\" style=\"width:" + f + u"%;\">" + html + u"</td>";
    };
    // The left table is written first whatever its place in the source, since its float put it
    // there.
    out += cell(leftPercent, full(leftIndex)) + cell(gap, u"") + cell(rightPercent, full(rightIndex));
  } else if (pixelPair) {
    const auto cell = [&](float w, const u16string& html) {
      const u16string r = R(w);
      return u"<td valign=\"top\" width=\"" + r + u"\" style=\"width:" + r + u"px;\">" + html + u"</td>";
    };
    // The middle cell has no width, so it takes what the two fixed columns leave of the full-width
    // row.
    out += cell(leftPx, full(leftIndex)) + u"<td valign=\"top\"></td>" + cell(rightPx, full(rightIndex));
  } else {
    // The shares' cells have no paddings: the floats stood at the edges of their shares.
    const u16string pad = leftShares ? u"padding:0;" : u"";
    // Here the tables keep their source order.
    for (size_t i = 0; i < items.size(); ++i)
      out += u"<td valign=\"top\" width=\"" + widths[i] + u"\" style=\"width:" + widths[i] + u";" + pad + u"\">" +
             full(static_cast<int32_t>(i)) + u"</td>";
    if (leftShares) {
      const u16string rest = HtmlNumberText(100 - shares) + u"%";
      out += u"<td width=\"" + rest + u"\" style=\"width:" + rest + u";padding:0;\"></td>";
    }
  }
  return out + u"</tr></tbody></table>";
}
