// Subtrees written back as HTML that still names the node behind every text and editor atom
// (layout source ids), plainly or with computed styles, and the inline-block fallback that turns
// rows of inline-block columns into tables. Every walk here is iterative or bounded by
// kHtmlMaxNesting, so a hand-built tree of any depth serializes without exhausting the stack.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"

inline constexpr std::u16string_view kLayoutTextSourceIdPrefix = u"zefmail-layout-text-source-id=";
inline constexpr std::u16string_view kLayoutSourceIdAttribute = u"data-zef-layout-source-id";

// ---- Ids, paths and tag texts ----

uint64_t LayoutSourceNodeId(const THtmlNode* ANode);
// The same for a node whose previous sibling the caller knows (nil for a first child), without
// searching the parent's children: walks over long child lists stay linear.
uint64_t LayoutSourceNodeIdAfter(const THtmlNode* ANode, const THtmlNode* APrevious);
// "<!--zefmail-layout-text-source-id=N-->" for a text node with an id, else empty.
std::u16string TextSourceIdComment(const THtmlNode* ANode);
// "html[0]/body[1]/div[2]": lower-cased tags with the index among the parent's children.
std::u16string HtmlNodePath(const THtmlNode* ANode);
// The step of ANode alone ("tag[index]", no slash); empty for a node without parent.
std::u16string HtmlNodePathStep(const THtmlNode* ANode);
std::u16string HtmlEscapeText(std::u16string_view AText);
std::u16string HtmlEscapeAttribute(std::u16string_view AText);
bool IsHtmlVoidElement(std::u16string_view ATag);
// A tag or attribute name that reads back as itself: not empty, no space, control, quote,
// apostrophe, "/", "<", "=" or ">". The serializers leave other attributes out, and write an
// element with another name as its content alone, so that no name turns into markup.
bool IsWritableHtmlName(std::u16string_view AName);
std::u16string HtmlStartTagText(const THtmlNode* ANode);
std::u16string HtmlEndTagText(const THtmlNode* ANode);
// The text nodes below in document order without separators; comments and raw text add nothing.
std::u16string HtmlTextContent(const THtmlNode* ANode);
// Length after removing every comment, closed as the tokenizer closes it (an unclosed one stays:
// the length bounds work, and a text that is all one open comment is still long).
int32_t CommentFreeHtmlLength(std::u16string_view AHtml);

// ---- Serializers ----

// The plain copy: text and attribute values escaped, script and style content not written.
std::u16string SerializeNodeHtml(const THtmlNode* ANode);
// The styled copy: hidden elements dropped, text written as read, inline-block rows rewritten.
void AppendStyledNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                          THtmlCssStylesheet* AStylesheet, std::u16string& ABuilder, float AAvailableWidth);
std::u16string SerializeStyledNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                       THtmlCssStylesheet* AStylesheet, float AAvailableWidth);
// Children of this many nodes and more are serialized beside each other: the nodes with a large
// share of the tree below them here, runs of smaller siblings as tasks of their own; the text is
// the same as one after the other.
std::u16string SerializeChildrenHtmlFiltered(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                             THtmlCssStylesheet* AStylesheet);
// The children with links that the parser split around block content joined again.
std::u16string SerializeStyledChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                           THtmlCssStylesheet* AStylesheet);
bool IsEmptyLinkAnchor(const THtmlNode* ANode);
// Quirks mode: whether the element's default top margin falls away at the body's top edge.
bool QuirkyMarginAtBodyTop(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet);
// Quirks mode: whether the default bottom margin of an empty block at the body's top falls away.
bool QuirkyEmptyBlockBottomAtBodyTop(const THtmlNode* ANode, const THtmlCssStylesheet* ASheet);
bool HasBlockLikeContent(const THtmlNode* ANode);

// ---- Compact tables and table extraction ----

namespace zef::html::layout::detail {
// TextSourceIdComment written onto the end of AOut.
void AppendTextSourceIdComment(const THtmlNode* ANode, std::u16string& AOut);
// The size from which the filtered serializer splits a tree; tests lower or raise it.
extern size_t StyledSplitMinNodes;
// Pre-order over the element descendants through element children, the node itself left out,
// with an explicit stack; stops when AVisit returns false.
void ForEachDescendantElement(const THtmlNode* ANode, const std::function<bool(const THtmlNode*)>& AVisit);
// The descendants that walk meets which the predicate accepts, counting up to ALimit.
int32_t CountDescendantsWhere(const THtmlNode* ANode, int32_t ALimit,
                              const std::function<bool(const THtmlNode*)>& APredicate);
// Elements that CountDescendantTags looked at on this thread, walking or counting bottom-up.
uint64_t DescendantTagVisits();
}  // namespace zef::html::layout::detail

// Element descendants (the node itself not counted) with that tag (ASCII case-blind), at most ALimit.
int32_t CountDescendantTags(const THtmlNode* ANode, std::u16string_view ATag, int32_t ALimit);
int32_t CountDescendantElements(const THtmlNode* ANode, int32_t ALimit);
bool StyleHasBoxProperty(std::u16string_view AStyle);
bool StyleHasDecoration(std::u16string_view AStyle);
bool HasTableStylingAttributes(const THtmlNode* ANode);
bool HasDecoratedTableAttributes(const THtmlNode* ANode);
bool HasStyledTableDescendant(const THtmlNode* ANode, int32_t& ABudget);
bool HasDecoratedTableDescendant(const THtmlNode* ANode, int32_t& ABudget);
int32_t MaxCellsPerRow(const THtmlNode* ANode);
bool IsSimpleLayoutTable(const THtmlNode* ANode);
bool IsSimpleStackTable(const THtmlNode* ANode);
std::u16string ExtractComplexTablesHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                        THtmlCssStylesheet* AStylesheet);
std::u16string TopLevelTablesHtml(const THtmlNode* ANode);
// The children after a node's first element (a cell's lead picture) as HTML, when there is more
// than tables and white space among them; empty otherwise.
std::u16string HtmlAfterLeadElement(const THtmlNode* ANode);

// ---- Inline-block fallback ----

inline constexpr std::u16string_view kInlineBlockFallbackAttribute = u"data-htmlviewer-inlineblock-fallback";

// Styles of a container's element children resolved while its fallback was weighed, each by its
// node: a serializer that goes on to write those children takes them instead of resolving again.
using THtmlResolvedChildStyles = std::deque<std::pair<const THtmlNode*, THtmlResolvedStyle>>;

// The container's inline-block items as a presentation table, empty when the rewrite does not apply.
// AResolvedChildren, when given, receives the children's styles it resolved (not the active map's).
std::u16string InlineBlockFallbackHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& AContainerStyle,
                                       THtmlCssStylesheet* AStylesheet, bool ALogging, float AAvailableWidth,
                                       std::unique_ptr<THtmlResolvedChildStyles>* AResolvedChildren = nullptr);
// The rewrite of a whole document whose only content is one inline-block row.
bool TryInlineBlockFallbackDocument(std::u16string_view AHtml, std::u16string& AResultHtml,
                                    std::u16string_view AStyleText, float AWidth);
bool FindInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                             THtmlCssStylesheet* AStylesheet, float AWidth, std::u16string& AHtml);
bool IsShortInlineSeparator(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
bool UseInlineBlockChildrenAsCell(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, bool AAllPercent);
std::u16string StripFirstTagSpacing(const std::u16string& AHtml);
bool IsSoleContentChain(const THtmlNode* ANode);
// The container's content width from the nearest ancestor of a width in pixels, less the paddings
// on the way and shares of percentage widths; without one, from the width the tree is laid out
// in, less the margins on the way as well (a column row at the top of the body); 0 when unknown.
// The width handed down to a rewrite is often the viewport's, too wide to break lines by.
float AncestorContentWidth(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet);
bool IsNonVisualElement(const THtmlNode* ANode);
// A child text node with non-blank text.
bool HasDirectText(const THtmlNode* ANode);
// The number in HTML: "0.###" with a full stop in every locale.
std::u16string HtmlNumberText(double AValue, std::string_view APicture = "0.###");
// The inherited text properties S sets apart from CS, as declarations "name:value;…".
std::u16string ItemTextDeclarations(const THtmlResolvedStyle& S, const THtmlResolvedStyle& CS);

// ---- Scoped wrappers and aligned-table rows ----

inline constexpr std::u16string_view kScopeAttribute = u"data-htmlviewer-scope";
inline constexpr std::u16string_view kInheritAttribute = u"data-htmlviewer-inherit";
// Marks the stand-in of an outer float inside a nested box's content.
inline constexpr std::u16string_view kOuterFloatAttribute = u"data-htmlviewer-outer-float";
// Marks a row of aligned tables whose cells the row sizes itself: the tables' own measures leave it.
inline constexpr std::u16string_view kAlignedSizedRowAttribute = u"data-htmlviewer-aligned-sized-row";

// The children inside one copy of the element whose style resets every box property, flagged
// as an alignment scope; just the children when the node is no element; empty when they are.
std::u16string ScopedResetWrapperHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                      THtmlCssStylesheet* AStylesheet);
// The styled copy with width 100% in the width attribute and the style; the element's attributes
// are as before afterwards, also when the serialization raises. Not for a tree another thread reads.
std::u16string SerializeAtFullWidth(THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                    THtmlCssStylesheet* AStylesheet);
// Two or three side-aligned sibling tables as one full-width row; empty when that does not apply.
std::u16string SynthesizeAlignedTablesRow(THtmlNode* AContainer, const THtmlResolvedStyle& AContainerStyle,
                                          THtmlCssStylesheet* AStylesheet);
// "#RRGGBB", alpha ignored.
std::u16string HtmlHexColor(TAlphaColor AColor);
bool ParsePercentValue(std::u16string_view AText, float& AValue);
bool ParsePixelWidth(std::u16string_view AText, float& AValue);
bool IsBlankSpacerNode(const THtmlNode* ANode);
