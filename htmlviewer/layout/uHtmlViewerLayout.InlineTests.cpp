// The inline content tests of the builder: whether a subtree shows anything, whether an image
// shares its line or stands alone in its cell, whether something follows in the block, and
// whether a subtree is only tracking pixels. Pure: styles resolve on the fly and nothing is
// cached. Walks recurse at most kHtmlMaxNesting levels; a deeper subtree counts by its text
// alone, and climbs stop after as many ancestors.
#include <algorithm>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_InlineTests {

namespace zld = zef::html::layout::detail;

bool IsInlineBlank(u16string_view s) { return TrimmedView(s).empty(); }

// A rule counts as a block here, while the list that ends the climb in
// HasFollowingContentInBlockAt leaves it out. Hidden and image displays are in neither; the walks
// test those before they ask this.
bool IsInlineTestBlockDisplay(THtmlDisplayKind D) {
  return D == mdBlock || D == mdListItem || D == mdTable || D == mdTableRow || D == mdTableCell || D == mdButton ||
         D == mdRule;
}

bool IsInlineTestImage(const THtmlNode* ANode, const THtmlResolvedStyle& S) { return IsTag(ANode, u"img") || S.Display == mdImage; }

// U+00A0 as a space.
bool IsBlankWithNbsp(u16string_view s) {
  // Control characters count as blank, and so does an empty text. Zero-width spaces do not, unlike
  // in HasVisibleText.
  for (const char16_t c : s)
    if (c > u' ' && c != u'\u00A0') return false;
  return true;
}

struct TImageProbe {
  u16string Url;
  bool Tracker = false;
};

// URL and tracker verdict come from one measurement, so they cannot disagree about the size. The
// candidate is chosen for the larger of the width read here and the style's width. An img with no
// source but a set box comes back as about:blank, which FindUsableImage accepts as an image unless
// the tracker test rejects it.
TImageProbe ProbeImage(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  TImageProbe p;
  const float width = ParseCssPixelLength(ANode->Attributes.Values(u"width"), S.WidthPx);
  const float height = ResolveDeclaredHeightPx(ANode, S);
  p.Url = ResolveImageSourceUrl(ANode, S, std::max(width, S.WidthPx));
  p.Tracker = IsTrackingPixelImage(p.Url, ANode->Attr(u"alt"), width, height);
  return p;
}

// Text of a visually-empty check: references decoded twice, the no-break and zero-width spaces as blanks.
bool HasVisibleText(u16string_view AText) {
  u16string t = zld::DecodeHtmlTextTwice(AText);
  // A reference escaped three times still stands here as text: &amp;amp;#160; decodes to
  // &amp;#160; and then to &#160;, which is turned into a space. The search resumes at the
  // replaced position, and as a space cannot match again the loop ends.
  if (AsciiPosText(u"&#", t) != kHtmlNoPosition) {
    for (const u16string_view ref : {u16string_view(u"&#160;"), u16string_view(u"&#xa0;")})
      for (size_t at = AsciiPosText(ref, t); at != kHtmlNoPosition; at = AsciiPosText(ref, t, at))
        t.replace(at, ref.size(), u" ");
  }
  for (const char16_t c : t)
    if (c > u' ' && c != u'\u00A0' && c != u'\u200B' && c != u'\uFEFF') return true;
  return false;
}

// The walk ends at the first text or visual it finds, and the caller needs both flags false on
// entry. ARoot spares the starting node the block test: a block with blank text is empty, but a
// block holding another block is not, even when the inner one has nothing in it.
void VisualWalk(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, bool ARoot,
                bool& AText, bool& AVisual, size_t ADepth) {
  // This test at the entry is what stops the walk: the loops over the children go on calling after
  // a find, and each further call returns here.
  if (AText || AVisual) return;
  if (ADepth > kHtmlMaxNesting) {
    if (HasVisibleText(HtmlTextContent(ANode))) AText = true;
    return;
  }
  if (ANode->Kind == hnText) {
    if (HasVisibleText(ANode->Text)) AText = true;
    return;
  }
  if (ANode->Kind == hnElement) {
    if (IsTag(ANode, u"br")) return;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
    // Hidden comes before the block and tag tests, so a hidden image or block leaves its parent
    // empty.
    if (s.Display == mdHidden) return;
    if (!ARoot && IsInlineTestBlockDisplay(s.Display)) {
      AVisual = true;
      return;
    }
    if (AsciiMatchText(ANode->TagName, {u"img", u"picture", u"svg", u"canvas", u"video", u"hr"})) {
      AVisual = true;
      return;
    }
    for (const auto& c : ANode->Children) VisualWalk(c.get(), s, ASheet, false, AText, AVisual, ADepth + 1);
    return;
  }
  for (const auto& c : ANode->Children) VisualWalk(c.get(), AStyle, ASheet, false, AText, AVisual, ADepth + 1);
}

// The image test comes before the block test, so an img styled as a block is still found, while
// any other block closes its subtree, the starting node included: called on a block that wraps an
// image, this returns false. A tracker or an image without a URL does not end the search; its
// siblings are still tried.
bool FindUsableImage(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, size_t ADepth) {
  if (!ANode || ANode->Kind == hnText || ADepth > kHtmlMaxNesting) return false;
  if (ANode->Kind == hnElement) {
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
    if (s.Display == mdHidden) return false;
    if (IsInlineTestImage(ANode, s)) {
      const TImageProbe p = ProbeImage(ANode, s);
      return !IsInlineBlank(p.Url) && !p.Tracker;
    }
    if (IsInlineTestBlockDisplay(s.Display)) return false;
    for (const auto& c : ANode->Children)
      if (FindUsableImage(c.get(), s, ASheet, ADepth + 1)) return true;
    return false;
  }
  for (const auto& c : ANode->Children)
    if (FindUsableImage(c.get(), AStyle, ASheet, ADepth + 1)) return true;
  return false;
}

void AppendPlainText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, u16string& AOut,
               size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) {
    AOut += NormalizeHtmlText(HtmlTextContent(ANode), AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
    return;
  }
  if (ANode->Kind == hnText) {
    AOut += NormalizeHtmlText(ANode->Text, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
    return;
  }
  if (ANode->Kind == hnElement) {
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(ANode, AStyle, ASheet);
    if (s.Display == mdHidden) return;
    // The display is changed before the children resolve against this style, which is why this
    // walk takes its own copy of it instead of a reference as the others do. The hidden test above
    // must stay first, or a hidden table would be turned into a visible one.
    if (IsTag(ANode, u"table") && s.Display != mdTable && !IsSingleColumnTable(ANode)) s.Display = mdTable;
    if (IsTag(ANode, u"br")) {
      // A br adds only a line break to the text, so the callers that count it as content
      // (SiblingShows, HasFollowingContentInBlockAt) test its tag before they read the text.
      AOut.push_back(u'\n');
      return;
    }
    for (const auto& c : ANode->Children) AppendPlainText(c.get(), s, ASheet, AOut, ADepth + 1);
    return;
  }
  for (const auto& c : ANode->Children) AppendPlainText(c.get(), AStyle, ASheet, AOut, ADepth + 1);
}

bool HasInlinePlainText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  return !IsInlineBlank(NodePlainText(ANode, AStyle, ASheet));
}

// A sibling that shows something. AInlineTextOnly: an element's text counts only when it is not
// a block (the line test).
bool SiblingShows(const THtmlNode* C, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
                  bool AInlineTextOnly) {
  // AStyle is the style of the parent, from which C's own is resolved; a text node has none and is
  // normalized with the parent's whitespace settings.
  if (C->Kind == hnText)
    return !IsInlineBlank(NormalizeHtmlText(C->Text, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks));
  if (C->Kind != hnElement) return false;
  std::optional<THtmlResolvedStyle> sScratch;
  const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(C, AStyle, ASheet, sScratch);
  if (s.Display == mdHidden) return false;
  if (IsTag(C, u"br") || HasUsableImage(C, AStyle, ASheet)) return true;
  // An inline block of an inline element's text is words of the line (a logo's name beside it).
  const bool textBox = s.IsInlineBlock && !IsBlockLevelTagName(TrimmedView(C->TagName)) && !HasBlockLevelContent(C);
  // With AInlineTextOnly a div of words beside an image shows nothing, as its words stand on lines
  // of their own, while a span of the same words does. Without the flag both count.
  if (AInlineTextOnly && IsInlineTestBlockDisplay(s.Display) && !textBox) return false;
  return HasInlinePlainText(C, AStyle, ASheet);
}

bool AnySiblingShows(const THtmlNode* ANode, const THtmlNode* AParent, const THtmlResolvedStyle& AStyle,
                     THtmlCssStylesheet* ASheet, bool AInlineTextOnly,
                     zef::html::layout::detail::THtmlSiblingContentMemo* AMemo = nullptr) {
  if (AMemo) {
    // The children that show, counted once per parent: many images under one parent cost one
    // pass over its children, not one per image.
    auto& counts = AInlineTextOnly ? AMemo->InlineShowing : AMemo->AnyShowing;
    // The key is the parent alone, one map for each mode, so every call that shares a memo must
    // pass the same style and stylesheet for the same parent, and the children must not change
    // while the memo lives.
    auto it = counts.find(AParent);
    if (it == counts.end()) {
      int64_t n = 0;
      for (const auto& c : AParent->Children) n += SiblingShows(c.get(), AStyle, ASheet, AInlineTextOnly) ? 1 : 0;
      it = counts.emplace(AParent, n).first;
    }
    // The count includes ANode itself, so its own share is taken off: three showing children,
    // ANode among them, leave 2 and the answer is true; if ANode is the only one, 1 - 1 leaves 0.
    // ANode must be a child of AParent for this to hold.
    return it->second - (SiblingShows(ANode, AStyle, ASheet, AInlineTextOnly) ? 1 : 0) > 0;
  }
  for (const auto& c : AParent->Children)
    if (c.get() != ANode && SiblingShows(c.get(), AStyle, ASheet, AInlineTextOnly)) return true;
  return false;
}

// Whether nothing visible lies in the subtree; a tracking pixel sets AFound.
bool NothingVisible(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, bool& AFound,
                    size_t ADepth) {
  if (!ANode) return true;
  if (ADepth > kHtmlMaxNesting) return IsBlankWithNbsp(HtmlTextContent(ANode));
  if (ANode->Kind == hnText) return IsBlankWithNbsp(ANode->Text);
  if (ANode->Kind == hnElement) {
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(ANode, AStyle, ASheet, sScratch);
    // A hidden subtree is passed over without a look inside, so a hidden pixel does not set
    // AFound.
    if (s.Display == mdHidden) return true;
    if (IsInlineTestImage(ANode, s)) {
      const bool tracker = ProbeImage(ANode, s).Tracker;
      // AFound may already be true when a later node makes the walk return false, so it means
      // something only together with a true result.
      if (tracker) AFound = true;
      return tracker;
    }
    // A plain block is missing from this list on purpose of the result: a div around a pixel is
    // looked into. List items, tables, rows, cells, buttons and rules count as visible even when
    // they hold nothing.
    if (AsciiMatchText(ANode->TagName, {u"br", u"svg", u"canvas", u"video", u"hr"}) ||
        FormControlKindOfNode(ANode) != hfckNone || s.Display == mdListItem || s.Display == mdTable ||
        s.Display == mdTableRow || s.Display == mdTableCell || s.Display == mdButton || s.Display == mdRule)
      return false;
    for (const auto& c : ANode->Children)
      if (!NothingVisible(c.get(), s, ASheet, AFound, ADepth + 1)) return false;
    return true;
  }
  for (const auto& c : ANode->Children)
    if (!NothingVisible(c.get(), AStyle, ASheet, AFound, ADepth + 1)) return false;
  return true;
}

// Cell is the one cell the table may have. Failed is set when another cell turns up or the nesting
// is too deep to count; a second row does not set it and shows in Rows alone.
struct TRowCellCount {
  const THtmlNode* Cell = nullptr;
  int32_t Rows = 0;
  int32_t Cells = 0;
  bool Failed = false;
};

void CountWalk(const THtmlNode* ANode, TRowCellCount& ACount, size_t ADepth) {
  if (ADepth > kHtmlMaxNesting) {
    ACount.Failed = true;
    return;
  }
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind != hnElement) continue;
    // A table met outside the cells is not entered, and neither are the cells themselves, so the
    // rows of nested tables never add to the counts.
    if (IsTag(c, u"table")) continue;
    if (IsTag(c, u"tr")) {
      ++ACount.Rows;
      CountWalk(c, ACount, ADepth + 1);
    } else if (IsTag(c, u"td") || IsTag(c, u"th")) {
      ++ACount.Cells;
      if (ACount.Cells != 1 || c != ACount.Cell) {
        ACount.Failed = true;
        return;
      }
      continue;
    } else {
      CountWalk(c, ACount, ADepth + 1);
    }
    // A failure or a second row found deeper down has to end the loop at each level on the way up;
    // the verdict can no longer change.
    if (ACount.Failed || ACount.Rows > 1 || ACount.Cells > 1) return;
  }
}

}  // namespace uHtmlViewerLayout_InlineTests

using namespace uHtmlViewerLayout_InlineTests;

// Styles start from the default, not from the node's ancestors, so something hidden only by an
// ancestor is still judged by its own content. Null counts as empty.
bool IsVisuallyEmpty(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  if (!ANode) return true;
  bool text = false, visual = false;
  VisualWalk(ANode, DefaultHtmlResolvedStyle(), AStylesheet, true, text, visual, 0);
  return !text && !visual;
}

bool HasUsableImage(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  return FindUsableImage(ANode, AStyle, AStylesheet, 0);
}

std::u16string NodePlainText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  u16string out;
  if (ANode) AppendPlainText(ANode, AStyle, AStylesheet, out, 0);
  return out;
}

// AStyle is the parent's style. Text inside sibling blocks counts here, unlike in the line tests.
bool SiblingsHaveContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || !ANode->Parent || ANode->Parent->Kind != hnElement) return false;
  return AnySiblingShows(ANode, ANode->Parent, AStyle, AStylesheet, false);
}

namespace {

// Decided by the tag alone; the callers look at the style attribute themselves where it matters.
// The list in ImageSharesLineMemo is longer by sup and sub.
bool IsPhraseWrapper(const THtmlNode* ANode) {
  return AsciiMatchText(ANode->TagName, {u"a", u"span", u"picture", u"font", u"strong", u"b", u"em", u"i", u"u",
                                         u"small", u"label"});
}

// Nothing shows before ANode in its parent: earlier floats are no line content.
bool NothingShowsBefore(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  const auto& kids = ANode->Parent->Children;
  size_t k = 0;
  while (k < kids.size() && kids[k].get() != ANode) ++k;
  // Starts at the child just before ANode and goes back to the first; for a first child it does
  // not run at all. ANode must have a parent.
  while (k-- > 0) {
    const THtmlNode* c = kids[k].get();
    if (IsTag(c, u"img")) {
      std::optional<THtmlResolvedStyle> scratch;
      if (ResolveHtmlNodeStyleRef(c, AStyle, AStylesheet, scratch).FloatKind != mfNone) continue;
    }
    // The line test is used, so an earlier block of text does not count: the float starts below it
    // on a line of its own.
    if (SiblingShows(c, AStyle, AStylesheet, true)) return false;
  }
  return true;
}

}  // namespace

// Answers only for a float that is not directly inside a phrase element;
// FloatOpensItsLineInPhrases takes the others, so the two are never both true for one node.
bool FloatOpensItsLine(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  if (!ANode || !ANode->Parent || ANode->Parent->Kind != hnElement) return false;
  if (IsPhraseWrapper(ANode->Parent)) return false;
  return NothingShowsBefore(ANode, AStyle, AStylesheet);
}

bool FloatOpensItsLineInPhrases(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* cur = ANode;
  for (size_t level = 0; level < kHtmlMaxNesting; ++level) {
    if (!cur || !cur->Parent || cur->Parent->Kind != hnElement) return false;
    if (!NothingShowsBefore(cur, AStyle, AStylesheet)) return false;
    const THtmlNode* parent = cur->Parent;
    // The first ancestor that is no phrase ends the climb. For an img in a link in a cell, level 0
    // passes the link and level 1 reaches the cell, which gives true if nothing shows before the
    // img or before the link. At level 0 there was no phrase at all, which is the case of
    // FloatOpensItsLine.
    if (!IsPhraseWrapper(parent)) return level > 0;
    // A phrase made a block by its own style is the float's block.
    u16string style = AsciiLowerText(parent->Attributes.Values(u"style"));
    // Blanks go first so that "display : block" is found as well. Any display or float declaration
    // ends the climb, whatever its value.
    std::erase_if(style, [](char16_t c) { return c <= u' '; });
    if (style.find(u"display:") != u16string::npos || style.find(u"float:") != u16string::npos) return false;
    cur = parent;
  }
  return false;
}

bool ImageSharesLine(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  return zef::html::layout::detail::ImageSharesLineMemo(ANode, AStyle, AStylesheet, nullptr);
}

// Climbs from the image through phrase elements and looks for siblings on the same line at each
// level. For an img alone in a link with words after the link, level 0 finds nothing and level 1
// finds the words. If the link were a div, the climb would end there with false.
bool zef::html::layout::detail::ImageSharesLineMemo(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                                    THtmlCssStylesheet* AStylesheet, THtmlSiblingContentMemo* AMemo) {
  if (!ANode || ANode->Kind != hnElement) return false;
  if (AsciiLowerText(TrimmedView(ANode->Attributes.Values(u"style"))).find(u"display:block") != u16string::npos)
    return false;
  const THtmlNode* cur = ANode;
  for (size_t level = 0; level < kHtmlMaxNesting; ++level) {
    const THtmlNode* parent = cur->Parent;
    if (!parent || parent->Kind != hnElement) return false;
    // Only the first level goes through the memo. Higher levels are still tested with the style
    // given for the image's own parent, and a count made that way must not be stored under an
    // ancestor.
    if (AnySiblingShows(cur, parent, AStyle, AStylesheet, true, level == 0 ? AMemo : nullptr)) return true;
    // A raised or lowered mark (a registered sign after a brand) is a phrase as well.
    if (!AsciiMatchText(parent->TagName, {u"a", u"span", u"picture", u"font", u"strong", u"b", u"em", u"i", u"u",
                                          u"small", u"label", u"sup", u"sub"}))
      return false;
    u16string style = AsciiLowerText(parent->Attributes.Values(u"style"));
    std::erase_if(style, [](char16_t c) { return c <= u' '; });
    if (style.find(u"display:block") != u16string::npos) return false;
    cur = parent;
  }
  return false;
}

bool HasContentBesideInCell(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  return zef::html::layout::detail::HasContentBesideInCellMemo(ANode, AStyle, AStylesheet, nullptr);
}

// Looks wider than the line test: block text counts, and the climb passes through any element up
// to the cell. For an img in a div with a paragraph after the div, ImageSharesLine is false but
// this is true. Without a cell around the node the answer is false.
bool zef::html::layout::detail::HasContentBesideInCellMemo(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                                           THtmlCssStylesheet* AStylesheet,
                                                           THtmlSiblingContentMemo* AMemo) {
  if (!ANode || ANode->Kind != hnElement) return false;
  const THtmlNode* cell = NearestTableCell(ANode);
  if (!cell) return false;
  const THtmlNode* cur = ANode;
  THtmlResolvedStyle st = AStyle;
  for (size_t level = 0; level < kHtmlMaxNesting; ++level) {
    const THtmlNode* parent = cur->Parent;
    // The cell's own children are tested before cur becomes the cell, so neighbouring cells are
    // never looked at.
    if (!parent || cur == cell || parent->Kind != hnElement) return false;
    THtmlResolvedStyle s = ResolveHtmlNodeStyle(parent, st, AStylesheet);
    if (AnySiblingShows(cur, parent, s, AStylesheet, false, level == 0 ? AMemo : nullptr)) return true;
    cur = parent;
    st = std::move(s);
  }
  return false;
}

bool HasFollowingContentInBlock(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* AStylesheet) {
  if (!ANode || !ANode->Parent) return false;
  const int32_t index = zef::html::detail::IndexOfChild(ANode);
  if (index < 0) return false;
  return zef::html::layout::detail::HasFollowingContentInBlockAt(ANode, static_cast<size_t>(index), AStyle,
                                                                 AStylesheet);
}

// Looks at the siblings after AIndex, then climbs and does the same for the parent until that
// parent is a block. An image that ends a bold phrase thus still finds the words after the phrase,
// but not those after the paragraph. AIndex must be ANode's position among its parent's children.
bool zef::html::layout::detail::HasFollowingContentInBlockAt(const THtmlNode* ANode, size_t AIndex,
                                                             const THtmlResolvedStyle& AStyle,
                                                             THtmlCssStylesheet* AStylesheet) {
  const THtmlNode* cur = ANode;
  size_t index = AIndex;
  // The style given, until the climb resolves the ancestors' (no copy for the common first level).
  const THtmlResolvedStyle* st = &AStyle;
  THtmlResolvedStyle climbed;
  for (size_t level = 0; level < kHtmlMaxNesting; ++level) {
    const THtmlNode* parent = cur->Parent;
    if (!parent) return false;
    for (size_t i = index + 1; i < parent->Children.size(); ++i) {
      const THtmlNode* c = parent->Children[i].get();
      if (c->Kind == hnText) {
        if (!IsBlankWithNbsp(c->Text)) return true;
        continue;
      }
      if (c->Kind != hnElement) continue;
      if (ResolveHtmlNodeStyle(c, *st, AStylesheet).Display == mdHidden) continue;
      if (IsTag(c, u"br") || HasUsableImage(c, *st, AStylesheet) || HasInlinePlainText(c, *st, AStylesheet)) return true;
    }
    if (parent->Kind == hnElement) {
      // From the second level on st points at climbed, so the new style is built apart and moved
      // in afterwards; otherwise the input would be overwritten while it is read.
      THtmlResolvedStyle next = ResolveHtmlNodeStyle(parent, *st, AStylesheet);
      climbed = std::move(next);
      st = &climbed;
      const THtmlDisplayKind d = climbed.Display;
      if (d == mdBlock || d == mdListItem || d == mdTable || d == mdTableRow || d == mdTableCell || d == mdButton)
        return false;
    }
    if (!parent->Parent) return false;
    const int32_t up = zef::html::detail::IndexOfChild(parent);
    if (up < 0) return false;
    index = static_cast<size_t>(up);
    cur = parent;
  }
  return false;
}

bool IsTrackingPixelOnly(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet) {
  bool found = false;
  // The walk has to be the left operand, as it fills found. A subtree with nothing in it, or null,
  // is not tracking-only, since found stays false.
  return NothingVisible(ANode, AStyle, AStylesheet, found, 0) && found;
}

// Judged by tags alone, without styles, so a hidden img counts too. Exactly one img inside plain
// wrappers with blank text passes; any other element refuses the subtree. The stack replaces
// recursion, so the nesting limit does not apply.
bool IsSingleImageSubtree(const THtmlNode* ANode) {
  if (!ANode) return false;
  int32_t images = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      if (!IsInlineBlank(n->Text)) return false;
      continue;
    }
    if (n->Kind != hnElement) continue;
    if (IsTag(n, u"img")) {
      if (++images > 1) return false;
      continue;
    }
    if (!AsciiMatchText(n->TagName, {u"a", u"div", u"span", u"center", u"picture", u"source"})) return false;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return images == 1;
}

// True for a cell whose first element is a single image and whose next one is a table, with only
// blank text between. What follows the table is not looked at. Two images before the table, or a
// table with nothing before it, give false.
bool IsLeadElementAndTableCell(const THtmlNode* ANode) {
  if (!IsTag(ANode, u"td") && !IsTag(ANode, u"th")) return false;
  bool lead = false;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText) {
      if (!IsInlineBlank(c->Text)) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    if (IsTag(c, u"table")) return lead;
    if (lead || !IsSingleImageSubtree(c)) return false;
    lead = true;
  }
  return false;
}

// Goes by tags alone, so hidden elements count, and a br is enough.
bool ContainsMediaElement(const THtmlNode* ANode) {
  if (!ANode) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement &&
        AsciiMatchText(n->TagName, {u"br", u"img", u"picture", u"svg", u"canvas", u"video", u"hr"}))
      return true;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

// True only when the table's own single row holds a single cell and that cell is ACell itself,
// compared by address.
bool CountRowsAndCells(const THtmlNode* ATable, const THtmlNode* ACell) {
  if (!ATable || !ACell) return false;
  TRowCellCount count;
  count.Cell = ACell;
  CountWalk(ATable, count, 0);
  return !count.Failed && count.Rows == 1 && count.Cells == 1;
}

// The returned test keeps the stylesheet pointer, so the stylesheet must outlive it. An image with
// nothing beside it is taken at once. One followed by a table of text has content beside it, and
// the lead test is what still accepts it.
THtmlImageTakenTest CellImageTakenTest(THtmlCssStylesheet* AStylesheet) {
  return [AStylesheet](const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle) {
    if (!ImageSharesLine(AImage, AParentStyle, AStylesheet) && !HasContentBesideInCell(AImage, AParentStyle, AStylesheet))
      return true;
    return IsLeadElementAndTableCell(NearestTableCell(AImage));
  };
}
