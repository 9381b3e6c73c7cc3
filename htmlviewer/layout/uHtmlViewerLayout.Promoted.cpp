// Which elements lay out again as a nested document: mail-builder wrappers promoted to container
// blocks (never twice: the promoted copy carries a marker), styled sections and cards, and the
// plain wrappers that pass their children through instead. Every count is capped.
#include <algorithm>
#include <string>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zl = zef::html::layout;

namespace zef::html::layout::detail_promoted {

// Decides from tags, attributes, resolved styles and capped counts how a wrapper element is laid
// out: again as a nested document, as a container, or not at all with its children passed through.
// The public predicates share the small content tests of the detail namespace and the counting
// helpers, and they only read the tree. Most are chains of refusals followed by a final condition,
// so a new exception usually belongs among the early returns. Thresholds work together with the
// caps of the counts they test, and a cap must be no lower than the value it is compared with.
bool Has(u16string_view AText, u16string_view ANeedle) { return AText.find(ANeedle) != u16string_view::npos; }

u16string LowerAttr(const THtmlNode* ANode, u16string_view AName) { return AsciiLowerText(ANode->Attr(AName)); }

// The text content with no-break spaces as spaces, trimmed.
size_t PlainTextLength(const THtmlNode* ANode) {
  u16string t = zl::NodeTextContent(ANode);
  // Replaced before trimming so that a cell of no-break spaces alone measures 0. Spaces between
  // words still count, and the length is in UTF-16 units.
  for (char16_t& c : t)
    if (c == u'\u00A0') c = u' ';
  return TrimmedView(t).size();
}

// Each tag has its own cap, so {p, 8} with {blockquote, 4} can reach 12 at most. The sum is meant
// for small thresholds, not as an exact count.
int32_t Tags(const THtmlNode* ANode, std::initializer_list<std::pair<u16string_view, int32_t>> ATags) {
  int32_t n = 0;
  for (const auto& [tag, cap] : ATags) n += CountDescendantTags(ANode, tag, cap);
  return n;
}

bool AnyPxPadding(const THtmlResolvedStyle& S) {
  return S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
}

// Only the presence of a value matters; whether it names a usable colour or image is not examined.
bool HasBackgroundAttribute(const THtmlNode* ANode) {
  return !ANode->Attr(u"background").empty() || !ANode->Attr(u"bgcolor").empty();
}

bool IsScriptOrStyle(const THtmlNode* ANode) { return IsTag(ANode, u"style") || IsTag(ANode, u"script"); }

// Children that are line breaks or text of spaces with at least one no-break space or break.
bool HoldsOnlyBreaksAndNoBreakSpaces(const THtmlNode* ANode) {
  // Stays false for an empty node or one of ordinary spaces, so that neither passes for a line.
  bool line = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnElement && IsTag(c.get(), u"br")) {
      line = true;
    } else if (c->Kind == hnText) {
      // Decoded before the test so that a no-break space written as an entity is seen as the
      // character.
      const u16string t = zef::html::layout::detail::DecodeHtmlTextTwice(c->Text);
      for (const char16_t ch : t) {
        if (ch == u'\u00A0') line = true;
        else if (ch != u' ' && ch != u'\n' && ch != u'\t' && ch != u'\r') return false;
      }
    } else if (c->Kind != hnComment) {
      return false;
    }
  }
  return line;
}

// A table that draws no frame of its own and whose sole cell holds only such a line, directly or
// through more tables of the kind (a spacer row of a column grid).
bool IsNoBreakLineTable(const THtmlNode* ANode, int32_t ADepth = 0) {
  const THtmlNode* sole = nullptr;
  // The depth limit bounds the recursion: past nine nested tables the answer is no, whatever they
  // hold.
  if (ADepth > 8 || !IsTag(ANode, u"table") || !ANode->Attr(u"border").empty() || !ANode->Attr(u"bgcolor").empty() ||
      ContainsAnyLowerText(AsciiLowerText(ANode->Attr(u"style")), {u"border", u"background"}) ||
      !TryGetSoleCell(ANode, sole) || !sole)
    return false;
  if (HoldsOnlyBreaksAndNoBreakSpaces(sole)) return true;
  const THtmlNode* inner = nullptr;
  for (const auto& c : sole->Children) {
    if (c->Kind == hnComment || (c->Kind == hnText && TrimmedView(c->Text).empty())) continue;
    // A second element, or text that is not blank, means the cell holds more than one nested
    // spacer.
    if (c->Kind != hnElement || inner) return false;
    inner = c.get();
  }
  return inner && IsNoBreakLineTable(inner, ADepth + 1);
}

// Table parts, comments and white space only, down to the last cell.
bool HoldsOnlyEmptyTableParts(const THtmlNode* ANode, int32_t ADepth = 0) {
  // Too deep a tree counts as having content, which leaves the decision to the caller's other
  // tests. The node's own tag is not checked, only what lies below it, and a node without children
  // answers true.
  if (ADepth > 16) return false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnComment || (c->Kind == hnText && TrimmedView(c->Text).empty())) continue;
    if (c->Kind != hnElement ||
        !AsciiMatchText(c->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"col", u"colgroup"}) ||
        !HoldsOnlyEmptyTableParts(c.get(), ADepth + 1))
      return false;
  }
  return true;
}

// A cell of a set width in the node or below it, the node itself too.
bool HoldsCellOfSetWidth(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet, int32_t ADepth = 0) {
  if (ADepth > 16) return false;
  if (IsTag(ANode, u"td") || IsTag(ANode, u"th")) {
    // Any non-blank width attribute counts as set, without being parsed.
    if (!TrimmedView(ANode->Attr(u"width")).empty()) return true;
    // Resolved against the default style, not the real parent's: the question is whether the cell
    // sets a width itself.
    const THtmlResolvedStyle S = ResolveHtmlNodeStyle(ANode, DefaultHtmlResolvedStyle(), AStylesheet);
    if (S.WidthPx > 0 || S.WidthPercent > 0) return true;
  }
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && HoldsCellOfSetWidth(c.get(), AStylesheet, ADepth + 1)) return true;
  return false;
}

}  // namespace zef::html::layout::detail_promoted

namespace zp = zef::html::layout::detail_promoted;

// ---- Promoted containers ----

bool HasTextBlockContent(const THtmlNode* ANode) {
  // Looks for content that reads as blocks of text. A heading, a list or two paragraphs or quotes
  // are enough alone; weaker signs need a minimum of text as well.
  if (!ANode) return false;
  // Every test below counts elements: a node of text alone (most table cells) holds none.
  if (std::none_of(ANode->Children.begin(), ANode->Children.end(),
                   [](const auto& c) { return c->Kind == hnElement; }))
    return false;
  const int32_t headings =
      zp::Tags(ANode, {{u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"h6", 2}});
  const int32_t quotes = zp::Tags(ANode, {{u"p", 8}, {u"blockquote", 4}});
  const int32_t lists = zp::Tags(ANode, {{u"ul", 4}, {u"ol", 4}, {u"li", 16}});
  const int32_t blocks = zp::Tags(ANode, {{u"div", 16}, {u"center", 6}});
  if (headings > 0 || lists > 0 || quotes > 1) return true;
  if (quotes > 0 || blocks > 1) {
    // The text is gathered only when the counts leave the answer open, since that copies the whole
    // subtree's text. One paragraph with one div needs 48 characters, two divs without a paragraph
    // need 80.
    const size_t text = zp::PlainTextLength(ANode);
    if ((quotes > 0 && blocks > 0 && text >= 48) || (blocks > 1 && text >= 80)) return true;
  }
  return HasBlockLinkWithSeveralBlocks(ANode);
}

bool HasImageBlockContent(const THtmlNode* ANode) {
  if (!ANode) return false;
  // Everything below concerns blocks around an image, so without one the answer is settled.
  if (CountDescendantTags(ANode, u"img", 8) == 0) return false;
  const int32_t blocks = CountDescendantTags(ANode, u"div", 16);
  const int32_t paragraphs = CountDescendantTags(ANode, u"p", 12);
  const int32_t centres = CountDescendantTags(ANode, u"center", 8);
  const int32_t breaks = CountDescendantTags(ANode, u"br", 24);
  if (paragraphs > 0 || centres > 0) return true;
  // No div and at most one break cannot satisfy either half of the final test, so the text need
  // not be gathered.
  if (blocks == 0 && breaks <= 1) return false;
  const size_t text = zp::PlainTextLength(ANode);
  // One div asks for 24 characters, two breaks without a div for 32. This leaves an image with a
  // short caption out.
  return (blocks > 0 && text > 23) || (breaks > 1 && text >= 32);
}

bool HasInheritScopeAncestor(const THtmlNode* ANode) {
  // Starts at the parent, so the node's own markers do not count.
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    // Tested before the stop at body or html, so a marker on those elements themselves is still
    // found.
    if (n->Attr(kInheritAttribute) == u"1" || n->Attr(kScopeAttribute) == u"1") return true;
    if (IsTag(n, u"body") || IsTag(n, u"html")) return false;
  }
  return false;
}

bool SubtreeHasTable(const THtmlNode* ANode) { return ContainsTable(ANode); }

// Every early return refuses, so the order of the tests affects only the cost, not the answer.
// What survives them all must still fit the size limits of the last line.
bool IsPromotedContainerCandidate(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Children.empty() || ANode->Attr(kPromotedContainerSourceAttribute) == u"1") return false;
  // A cell of only no-break spaces and line breaks is one line of its font, which the table's
  // own cell holds; as a nested document it would have no line at all.
  if (zp::HoldsOnlyBreaksAndNoBreakSpaces(ANode)) return false;
  // (A table that paints a frame of its own stays a container, which draws it.)
  if (zp::IsNoBreakLineTable(ANode)) return false;
  // Empty cells of no set width are as wide as their paddings and borders, with the spacing
  // between them: a nested document of no content measures nothing of them.
  if (zp::HoldsOnlyEmptyTableParts(ANode) && !zp::HoldsCellOfSetWidth(ANode, AStylesheet)) return false;
  if (ContainsUnsizedImage(ANode) || IsPlainWrapperCell(ANode, AStylesheet) || IsScopedCompactTable(ANode, AStylesheet) ||
      IsCenteredTableInWrapperCell(ANode, AStylesheet))
    return false;
  const u16string style = AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style")));
  // The colon in "background:" matters: a style that sets only background-repeat or
  // background-position does not count as painted.
  const bool background = zp::HasBackgroundAttribute(ANode) ||
                          ContainsAnyLowerText(style, {u"background-image", u"background-color", u"background:"});
  const int32_t images = CountDescendantTags(ANode, u"img", 24);
  if (IsDecoratedLayoutTable(ANode) && !background) return false;
  // A compact table of several columns is taken only when it has both a background and an image; a
  // decorated table above needs the background alone.
  if (IsCompactMultiColumnTable(ANode) && !(background && images > 0)) return false;
  const bool holdsTable = ContainsTable(ANode);
  // Text and image blocks with no table inside can go through ordinary flow, so they are refused
  // here unless they form a centred card.
  if (!holdsTable && (HasTextBlockContent(ANode) || HasImageBlockContent(ANode)) &&
      !IsCenteredCardTable(ANode, AStylesheet))
    return false;
  // The hits of all five name fragments are added together. One match still passes; two, even of
  // different fragments, refuse the node.
  const int32_t builderHits =
      CountClassOrIdContaining(ANode, u"mj-column-per-", 24) + CountClassOrIdContaining(ANode, u"mj-outlook-group-fix", 24) +
      CountClassOrIdContaining(ANode, u"pl-tmpl-section--wrap", 16) + CountClassOrIdContaining(ANode, u"pl-tmpl-col", 24) +
      CountClassOrIdContaining(ANode, u"mobile-outlook", 16);
  if (builderHits > 1) return false;
  const int32_t tables = CountDescendantTags(ANode, u"table", 10);
  const int32_t rows = CountDescendantTags(ANode, u"tr", 40);
  const int32_t elements = CountDescendantElements(ANode, 250);
  // A small painted or padded box of text, with no image and no table inside, is left out: its
  // background or padding does not by itself ask for a nested document.
  if (!holdsTable && tables < 2 && rows < 5 && images == 0 && zp::PlainTextLength(ANode) > 0 &&
      (zp::HasBackgroundAttribute(ANode) || zp::Has(style, u"background") || zp::Has(style, u"padding")))
    return false;
  // The caps above equal these limits, so a count that reached its cap is refused as too large.
  // Seven tables pass with 20 rows and 150 elements but not with 24 rows, while five tables may
  // have up to 39 rows and 249 elements.
  return tables < 10 && rows < 40 && elements < 250 && (tables < 6 || (rows < 24 && elements < 160));
}

// Recognises a narrow kind of card: a centred single-column presentation table of set width that
// holds either little more than an image or a few links.
bool IsCentredBadgeTable(const THtmlNode* ANode, const THtmlResolvedStyle& ATableStyle,
                         THtmlCssStylesheet* AStylesheet) {
  if (!IsTag(ANode, u"table") || !IsPresentationTable(ANode) || !IsSingleColumnTable(ANode) ||
      IsCompactMultiColumnTable(ANode))
    return false;
  const THtmlNode* cell = nullptr;
  const bool hasCell = TryGetSoleCell(ANode, cell) && cell;
  // The cell is resolved against the table's style so that it inherits from it. Without a sole
  // cell the default style stands in, and the cell's centring is not asked for.
  const THtmlResolvedStyle cs =
      hasCell ? ResolveHtmlNodeStyle(cell, ATableStyle, AStylesheet) : DefaultHtmlResolvedStyle();
  const float width = std::max({ParseCssPixelLength(ANode->Attr(u"width"), 0), ATableStyle.WidthPx,
                                ATableStyle.MaxWidthPx, cs.WidthPx, cs.MaxWidthPx});
  const int32_t rows = CountDescendantTags(ANode, u"tr", 8);
  const int32_t tables = CountDescendantTags(ANode, u"table", 4);
  const int32_t media = zp::Tags(ANode, {{u"img", 6}, {u"picture", 4}});
  const int32_t links = CountDescendantTags(ANode, u"a", 8);
  const int32_t paragraphs = CountDescendantTags(ANode, u"p", 6);
  const int32_t headings = zp::Tags(ANode, {{u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}});
  const size_t text = zp::PlainTextLength(ANode);
  const u16string tableStyle = AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style")));
  const u16string cellStyle = hasCell ? AsciiLowerText(TrimmedView(cell->Attributes.Values(u"style"))) : u16string();
  // The word "width" anywhere in the inline style is enough, so width:100% counts as wide though
  // it gives no pixel value.
  const bool wide = width >= 240 || ContainsAnyLowerText(tableStyle, {u"width", u"max-width"}) ||
                    ContainsAnyLowerText(cellStyle, {u"width", u"max-width"});
  u16string align = ANode->Attr(u"align");
  // The cell's align is consulted only when the table has none: align="left" on the table hides
  // align="center" on the cell.
  if (align.empty() && hasCell) align = cell->Attr(u"align");
  const auto centredBy = [](const THtmlResolvedStyle& S) {
    // One automatic side margin is enough to count as centred.
    return S.MarginLeftAuto || S.MarginRightAuto || S.TextAlign == mtaCenter;
  };
  const bool centred = AsciiSameText(align, u"center") || centredBy(ATableStyle) || (hasCell && centredBy(cs)) ||
                       ContainsAnyLowerText(tableStyle, {u"text-align:center", u"text-align: center"}) ||
                       ContainsAnyLowerText(cellStyle, {u"text-align:center", u"text-align: center"});
  // Both forms allow one to four rows and no headings or paragraphs. An image card takes up to 64
  // characters, two links and one nested table; a link card takes no images, up to 48 characters,
  // one to four links, and one or two nested tables.
  const bool imageCard = rows > 0 && rows < 5 && tables < 2 && text <= 64 && headings == 0 && paragraphs == 0 &&
                         links < 3 && media > 0;
  const bool linkCard = rows > 0 && rows < 5 && headings == 0 && paragraphs == 0 && text <= 48 && media == 0 &&
                        links > 0 && links < 5 && tables > 0 && tables < 3;
  return wide && centred && (imageCard || linkCard);
}

// Refuses unsuitable tables first, then asks for a single positive sign: a presentation table, a
// known class fragment, an id with "section", or a table inside.
bool IsPromotableWrapperTable(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                              THtmlCssStylesheet* AStylesheet) {
  if (!ANode || AStyle.Display != mdTable || !IsSingleColumnTable(ANode)) return false;
  const u16string cls = zp::LowerAttr(ANode, u"class");
  if (IsCompactMultiColumnTable(ANode) || zp::Has(cls, u"button") || IsCenteredArticleTable(ANode)) return false;
  // Each cap is one above its limit, so "more than 6" shows as 7 and counting need go no further.
  if (CountDescendantTags(ANode, u"table", 7) > 6 || CountDescendantTags(ANode, u"tr", 25) > 24) return false;
  // A decorated table is normally refused. The exception needs both a marked ancestor and the
  // badge form.
  if (IsDecoratedLayoutTable(ANode) &&
      !(HasInheritScopeAncestor(ANode) && IsCentredBadgeTable(ANode, AStyle, AStylesheet)))
    return false;
  // The fragments match anywhere in the class text, so "main-wrapper" and "content-left" both
  // qualify.
  return IsPresentationTable(ANode) ||
         ContainsAnyLowerText(cls, {u"stylingblock-content-wrapper", u"socialshare-wrapper", u"mj-column-per-",
                                    u"mj-outlook-group-fix", u"tableblock", u"container", u"wrapper", u"content"}) ||
         zp::Has(zp::LowerAttr(ANode, u"id"), u"section") || ContainsTable(ANode);
}

// A node qualifies in two ways: by relative positioning, whatever its class, or by a section class
// or id backed by something visible, by centring or by a table.
bool IsBuilderSectionContainer(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  if (!ANode || ANode->Kind != hnElement || ANode->Attr(kInheritAttribute) == u"1") return false;
  const bool hasChildren = !ANode->Children.empty();
  // An inline element of inline content stays on its line: moved relatively, it is still text
  // (sup and sub of a normalising sheet are).
  if (hasChildren && S.PositionKind == mpRelative && !(S.Display == mdInline && !HasBlockLevelContent(ANode)))
    return true;
  const bool section =
      ContainsAnyLowerText(zp::LowerAttr(ANode, u"class"), {u"mcesection", u"mcewrapperinner", u"mcelayoutcontainer"}) ||
      zp::Has(zp::LowerAttr(ANode, u"id"), u"section_");
  // Without children there is nothing to lay out, however the section is named or painted.
  if (!section || !hasChildren) return false;
  const bool decorated = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || S.BorderRadius > 0 ||
                         S.HasShadow || S.BorderWidth > 0 || zp::AnyPxPadding(S);
  const bool special = S.OverflowHidden || S.ZIndex != 0 || S.PositionKind == mpAbsolute || S.HasMaxHeightPx;
  if (special || decorated) return true;
  if (AsciiSameText(ANode->Attributes.Values(u"align"), u"center")) return true;
  // A section with no decoration, special positioning or centring is still taken if it is a table
  // or contains one.
  return IsTag(ANode, u"table") || SubtreeHasTable(ANode);
}

// ---- Nested layout containers and transparent wrappers ----

int32_t CountClassOrIdElements(const THtmlNode* ANode, int32_t ALimit) {
  // The node itself counts when it has a class or id, and the rest of the limit goes to its
  // descendants, so the total stays within ALimit. With a limit of 1 and a named node the subtree
  // is not visited.
  if (!ANode || ALimit <= 0) return 0;
  const auto named = [](const THtmlNode* n) { return !n->Attr(u"class").empty() || !n->Attr(u"id").empty(); };
  const int32_t self = ANode->Kind == hnElement && named(ANode) ? 1 : 0;
  if (self >= ALimit) return self;
  return self + zl::detail::CountDescendantsWhere(ANode, ALimit - self, named);
}

int32_t CountVisibleChildElements(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                  THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return 0;
  int32_t n = 0;
  // Each child is resolved with AStyle as its parent style, so hiding through the stylesheet is
  // noticed. Text nodes are not counted, which is why callers test direct text separately.
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !zp::IsScriptOrStyle(c.get()) &&
        ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet).Display != mdHidden)
      ++n;
  return n;
}

bool HasSingleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return false;
  const THtmlNode* only = nullptr;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement || zp::IsScriptOrStyle(c.get()) ||
        ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet).Display == mdHidden)
      continue;
    // A second visible child settles the answer, so the remaining children need no style
    // resolution.
    if (only) return false;
    only = c.get();
  }
  return only && IsTag(only, u"table");
}

// Unlike CountVisibleChildElements this needs no stylesheet and counts hidden children as well.
int32_t CountContentElementChildren(const THtmlNode* ANode) {
  if (!ANode) return 0;
  int32_t n = 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !zp::IsScriptOrStyle(c.get())) ++n;
  return n;
}

// Two or more visible children, all tables that float (by style or align attribute), and no text.
bool HoldsOnlyFloatedTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || HasDirectText(ANode)) return false;
  int32_t n = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement || zp::IsScriptOrStyle(c.get())) continue;
    const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c.get(), AStyle, AStylesheet);
    if (cs.Display == mdHidden) continue;
    if (!IsTag(c.get(), u"table")) return false;
    const u16string align = AsciiLowerText(TrimmedView(c->Attr(u"align")));
    // Either source of floating will do, but a single visible table without one fails the whole
    // box.
    if (cs.FloatKind == mfNone && align != u"left" && align != u"right") return false;
    ++n;
  }
  return n >= 2;
}

// Works from two main facts, whether the box is decorated and whether it is sized, and then weighs
// them against capped counts of its content. Plain boxes must earn a nested layout by their
// content; decorated or centred ones pass more easily.
bool IsNestedLayoutContainer(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || ANode->Kind != hnElement || ANode->Attr(kInheritAttribute) == u"1" ||
      !AsciiMatchText(ANode->TagName, {u"div", u"center", u"section", u"article"}))
    return false;
  const u16string style = AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style")));
  if (ContainsAnyLowerText(style, {u"display:inline-block", u"display: inline-block"})) return false;
  // Resolved values and raw attributes are both consulted, so a declaration that appears only in
  // the inline text still counts.
  const bool decorated = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || S.BorderWidth > 0 ||
                         S.BorderRadius > 0 || S.HasShadow || zp::AnyPxPadding(S) || zp::HasBackgroundAttribute(ANode) ||
                         HasMeaningfulStyleValue(ANode, u"background-image") ||
                         HasMeaningfulStyleValue(ANode, u"background-color") ||
                         HasMeaningfulStyleValue(ANode, u"background") ||
                         ContainsAnyLowerText(style, {u"border", u"padding"});
  const bool sized = S.WidthPx > 0 || S.WidthPercent > 0 || S.MinWidthPx > 0 || S.MinWidthPercent > 0 ||
                     S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto ||
                     ContainsAnyLowerText(style, {u"max-width", u"min-width", u"width", u"margin-left:auto",
                                                  u"margin-right:auto"});
  // Floats alone in a plain box stand in the flow around it: the box does not hold them, and
  // what follows flows beside them.
  if (!decorated && !sized && HoldsOnlyFloatedTables(ANode, S, AStylesheet)) return false;
  const bool singleTable = HasSingleVisibleTableChild(ANode, S, AStylesheet);
  // Side margins of a lone table count when at least one is positive and both lie within 0 to 160
  // pixels: 20 and 0 pass, 200 and 0 or 20 and -5 do not.
  const bool sideMarginTable = singleTable && (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 &&
                               S.MarginLeft <= 160 && S.MarginRight >= 0 && S.MarginRight <= 160;
  const bool centring = S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto ||
                        sideMarginTable ||
                        ContainsAnyLowerText(style, {u"max-width", u"margin-left:auto", u"margin-right:auto"});
  if (!IsStructuredContent(ANode) && !decorated) return false;
  const int32_t elements = CountDescendantElements(ANode, 96);
  const int32_t blocks = zp::Tags(ANode, {{u"div", 24}, {u"center", 12}, {u"section", 12}, {u"article", 12}});
  const int32_t tables = CountDescendantTags(ANode, u"table", 6);
  const int32_t rows = CountDescendantTags(ANode, u"tr", 32);
  const int32_t images = CountDescendantTags(ANode, u"img", 16);
  const int32_t links = CountDescendantTags(ANode, u"a", 8);
  const int32_t paragraphs = CountDescendantTags(ANode, u"p", 16);
  const int32_t named = CountClassOrIdElements(ANode, 8);
  const bool decoratedMedia = decorated && (images > 0 || tables > 0);
  if (tables == 0) {
    // Without a table the test depends on size. Below 32 elements only a plain box with ten or
    // more blocks is refused; from 32 on, any box neither decorated nor sized is.
    if (elements < 32 ? (blocks >= 10 && !decorated && !sized) : !(decorated || sized)) return false;
    if (named >= 3 && blocks >= 2 && !decorated && !sized) return false;
  }
  // Two separate demands: something worth a layout of its own, and a sign that it is not merely
  // running text, which three or more paragraphs in a plain box suggest.
  if (!((tables > 0 || decorated || named > 1 || images > 1 || links > 2) &&
        (decorated || sized || tables > 1 || paragraphs < 3)))
    return false;
  const int32_t visibleChildren = CountVisibleChildElements(ANode, S, AStylesheet);
  const bool directText = HasDirectText(ANode);
  // A box that adds nothing around its only table is refused, so the table can be handled
  // directly.
  if (singleTable && visibleChildren == 1 && !directText && !decoratedMedia && !sideMarginTable) return false;
  if (IsCompactMultiColumnTable(ANode) && !decoratedMedia && !centring) return false;
  // Splits small content from large, large being two tables with eight rows, or ten rows with four
  // images. Small content fails only with three tables and two images and no decorated media or
  // centring; large content always needs one of those two.
  if ((tables < 2 || rows < 8) && (rows < 10 || images < 4)) {
    if (!(tables < 3 || images < 2 || decoratedMedia || centring)) return false;
  } else if (!(decoratedMedia || centring)) {
    return false;
  }
  const bool holdsTable = ContainsTable(ANode);
  // Direct text with no visible child element and at most one link is an ordinary line, even in a
  // decorated box.
  if (visibleChildren == 0 && directText && tables == 0 && images == 0 && links <= 1 && !holdsTable) return false;
  const bool centred = AsciiSameText(ANode->Attr(u"align"), u"center") || S.TextAlign == mtaCenter ||
                       S.TextAlign == mtaJustify || !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 ||
                       S.MarginLeftAuto || S.MarginRightAuto ||
                       ContainsAnyLowerText(style, {u"text-align:center", u"text-align:justify", u"margin-left:auto",
                                                    u"margin-right:auto"});
  // A box without direct text passes here. One with text of its own also needs decorated media, an
  // alignment or background, or a table.
  return !directText || decoratedMedia || centred || holdsTable;
}

// True when the box can be skipped and its children laid out in its place, so nothing the box
// itself contributes may be lost.
bool IsTransparentWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  if (!ANode || ANode->Kind != hnElement ||
      !AsciiMatchText(ANode->TagName, {u"center", u"div", u"section", u"article"}) || HasDirectText(ANode) ||
      !ContainsTable(ANode))
    return false;
  // A box that clears moves its content below the floats: it is a box of its own.
  if (S.ClearKind != mcNone) return false;
  // Builder rows and columns are accepted before the style checks, so padding or a width on them
  // does not stop them from being passed through. At most one content child is allowed, as several
  // would need the table display to arrange them.
  if (IsTag(ANode, u"div") && (S.Display == mdTable || S.Display == mdTableCell) &&
      CountContentElementChildren(ANode) <= 1 &&
      ContainsAnyLowerText(zp::LowerAttr(ANode, u"class"), {u"u-row", u"u-col", u"column", u"container"}))
    return true;
  // Every property that would paint, move, clip or size the content has to be unset. A new style
  // field with such an effect needs a test here, or it would vanish with the wrapper. Negative
  // margins pass, since only positive ones are refused.
  return S.BackgroundColor == 0 && S.BackgroundImageUrl.empty() && S.BorderWidth <= 0 && S.BorderRadius <= 0 &&
         !S.HasShadow && !S.OverflowHidden && S.ZIndex == 0 && !zp::AnyPxPadding(S) && S.MarginTop <= 0 &&
         S.MarginBottom <= 0 && S.MarginLeft <= 0 && S.MarginRight <= 0 && S.WidthPx <= 0 && S.WidthPercent <= 0 &&
         S.MinWidthPx <= 0 && S.MinWidthPercent <= 0 && S.MaxWidthPx <= 0 && S.MaxWidthPercent <= 0 &&
         !S.HasMaxHeightPx;
}
