// The builder walk: every node of the styled tree becomes inline runs, a block of its own, an
// atomic block, a table row or a pass-through, with the mail-template routes in their fixed
// place. The styles of one level live on the heap so that the 512 levels the parser allows fit a
// worker thread's stack; deeper levels (a hand-built tree) add only their text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

[[gnu::noinline]] static bool InRowOfPictureBoxes(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                THtmlCssStylesheet* ASheet);
static bool HasLineTextNearby(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AParentStyle,
                              THtmlCssStylesheet* ASheet, bool ABreakCounts);

static bool IsInlineWordsBoxInWords(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                    const THtmlResolvedStyle& S);

namespace zef::html::detail_walk {
namespace {

bool IsSymbolListMarker(THtmlListStyleType AType) {
  return AType == mlstDisc || AType == mlstCircle || AType == mlstSquare;
}

// What the children's blocks need of an element that may leave no block of its own (a list, a
// plain wrapper holding only blocks): small, as it stays in the frames the recursion stacks up.
struct TDroppedBlockEdges {
  uint64_t SourceNodeId = 0;
  float MarginTop = 0, MarginBottom = 0;
  // Paddings and borders: the content of a box that leaves no block still lies inside them.
  float InsetLeft = 0, InsetRight = 0, InsetTop = 0, InsetBottom = 0;
  bool BareTop = false, BareBottom = false, Eligible = false;
  // The html element's top inset is placed with the body's margin, which lies inside it.
  bool Root = false;
  THtmlClearKind Clear = mcNone;
};

// While an element's children are visited: once its own block is emitted, the blocks made inside
// it stand in its box, which is already AAbsorbed of the list indent in.
class TListIndentScope {
 public:
  TListIndentScope(THtmlLayoutBuilderState& AState, uint64_t AOwner, float AAbsorbed)
      : FState(AState), FOwner(AState.ListScopeOwner), FScopeAbsorbed(AState.ListScopeAbsorbed),
        FOuterAbsorbed(AState.ListScopeOuterAbsorbed), FAbsorbed(AState.ListIndentAbsorbed),
        FPlaced(AState.ListScopeOwnerPlaced) {
    AState.ListScopeOwner = AOwner;
    AState.ListScopeOwnerPlaced = false;
    AState.ListScopeAbsorbed = AAbsorbed;
    AState.ListScopeOuterAbsorbed = AState.ListIndentAbsorbed;
  }
  ~TListIndentScope() {
    FState.ListScopeOwner = FOwner;
    FState.ListScopeAbsorbed = FScopeAbsorbed;
    FState.ListScopeOuterAbsorbed = FOuterAbsorbed;
    FState.ListIndentAbsorbed = FAbsorbed;
    FState.ListScopeOwnerPlaced = FPlaced;
  }
  TListIndentScope(const TListIndentScope&) = delete;
  TListIndentScope& operator=(const TListIndentScope&) = delete;

 private:
  THtmlLayoutBuilderState& FState;
  uint64_t FOwner;
  float FScopeAbsorbed, FOuterAbsorbed, FAbsorbed;
  bool FPlaced;
};

float EdgeBorder(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) {
  const float side = B.Rare->BorderSideWidths[AEdge];
  if (side > 0) return side;
  return B.BorderWidth > 0 && (B.BorderEdges.Empty() || B.BorderEdges.Contains(AEdge)) ? B.BorderWidth : 0;
}

}  // namespace

void LineHalves(const std::u16string* AFamily, float ASize, float ALineHeight, float& AAbove, float& ABelow) {
  const THtmlFaceLine face = NormalFaceLine(AFamily ? std::u16string_view(*AFamily) : std::u16string_view(), ASize);
  const float ascent = face.Ascent, descent = face.Descent;
  const float line = ALineHeight > 0 && std::isfinite(ALineHeight) ? std::min(ALineHeight, 10000.0f) : face.Height();
  const float half = std::floor((line - ascent - descent) / 2);
  AAbove = ascent + half;
  ABelow = line - ascent - half;
}

namespace {

// An inline block alone on a line of a box with a strut: the line holds the strut of the box's
// font and line height, and the block sits on its baseline by its text's baseline, or hangs from
// the line's top or bottom, or centres on half the x-height above the baseline. Where the strut
// reaches past the block, the rest is room above and below it that collapses with nothing.
void SitLoneInlineBlockOnStrut(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& S, const THtmlNode* ANode) {
  if (HtmlStylesLineHeightQuirk() || !(AState.ContainerStrutSize > 0) || !std::isfinite(AState.ContainerStrutSize) ||
      !(S.FontSize > 0) || !std::isfinite(S.FontSize) || !ANode || !ANode->Parent)
    return;
  const bool plainShift = S.BaselineShiftKind == mbsNone;
  const bool baseline = S.VerticalAlign == mvaUnset || (S.VerticalAlign == mvaTop && S.LineEdgeAlign == mleNone && plainShift);
  const bool top = S.VerticalAlign == mvaTop && S.LineEdgeAlign == mleTop;
  const bool bottom = S.VerticalAlign == mvaBottom && S.LineEdgeAlign == mleBottom;
  const bool middle = S.VerticalAlign == mvaMiddle && plainShift;
  if (!baseline && !top && !bottom && !middle) return;
  for (const auto& c : ANode->Parent->Children) {
    if (c.get() == ANode || c->Kind == hnComment) continue;
    if (c->Kind != hnText || !zef::html::detail::TrimmedView(c->Text).empty()) return;
  }
  bool text = false, elements = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) text = text || !zef::html::detail::TrimmedView(c->Text).empty();
    else if (c->Kind == hnElement && !AsciiMatchText(c->TagName, {u"span", u"b", u"strong", u"em", u"i", u"a", u"u",
                                                                   u"small", u"font"}))
      return;
    else if (c->Kind == hnElement) elements = true;
  }
  THtmlLayoutBlock& b = AState.PendingBlock;
  // An empty box has no line inside: its baseline is its bottom margin edge. Of no height at all
  // it still makes a line, of the strut's height.
  const bool empty = !text && !elements;
  if (!text && !empty) return;
  float strutAbove = 0, strutBelow = 0, ownAbove = 0, ownBelow = 0;
  LineHalves(AState.ContainerStrutFamily, AState.ContainerStrutSize, AState.ContainerStrutLineHeight, strutAbove,
             strutBelow);
  LineHalves(&S.FontFamily, S.FontSize, S.LineHeight, ownAbove, ownBelow);
  const float insetTop = std::max(0.0f, b.MarginTop) + std::max(0.0f, b.PaddingTop) + EdgeBorder(b, hbeTop);
  const float insetBottom = std::max(0.0f, b.MarginBottom) + std::max(0.0f, b.PaddingBottom) + EdgeBorder(b, hbeBottom);
  if (S.OverflowHidden || empty) {
    // One that clips its overflow stands on its bottom margin edge: all of it (at least its line,
    // or its set height) lies above the baseline, the strut's part below stays below it.
    float content = empty ? 0 : ownAbove + ownBelow;
    if (S.HeightPx > 0 && std::isfinite(S.HeightPx))
      content = std::max(content, S.BoxSizingKind == mbxBorderBox
                                      ? S.HeightPx - std::max(0.0f, b.PaddingTop) - std::max(0.0f, b.PaddingBottom) -
                                            EdgeBorder(b, hbeTop) - EdgeBorder(b, hbeBottom)
                                      : S.HeightPx);
    ownAbove = insetTop + content + insetBottom;
    ownBelow = 0;
  } else {
    ownAbove += insetTop;
    ownBelow += insetBottom;
  }
  float above = strutAbove - ownAbove, below = strutBelow - ownBelow;
  const float whole = ownAbove + ownBelow;
  if (top || bottom) {
    // The line is the strut or the box, whichever is taller; the box stands at one edge of it.
    const float room = strutAbove + strutBelow - whole;
    above = bottom ? room : 0;
    below = top ? room : 0;
  } else if (middle) {
    const float xHeight = FaceXHeightRatio(AState.ContainerStrutFamily ? std::u16string_view(*AState.ContainerStrutFamily)
                                                                         : std::u16string_view()) *
                          std::min(AState.ContainerStrutSize, 1000.0f);
    above = strutAbove - (whole + xHeight) / 2;
    below = strutBelow - (whole - xHeight) / 2;
  }
  if (!std::isfinite(above) || !std::isfinite(below)) return;
  // A box of no height would let its margins meet through it: the line's room goes above it alone.
  if (!(whole > 0)) above = std::max(0.0f, above) + std::max(0.0f, below), below = 0;
  if (above > 0) {
    b.MarginTop = std::max(0.0f, b.MarginTop) + above;
    b.Rare.Mut().MarginTopInset = b.Rare->MarginTopInset + above;
  }
  if (below > 0) {
    b.MarginBottom = std::max(0.0f, b.MarginBottom) + below;
    b.Rare.Mut().MarginBottomInset = b.Rare->MarginBottomInset + below;
  }
}

// A rule hides its overflow, so it stands below a float it cannot sit beside, and its top margin
// is taken up by the float's height. A floated table as wide as its box is laid out in the flow:
// the rule after it keeps no top margin.
bool FollowsFullWidthFloatInFlow(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, size_t AIndex,
                                 const THtmlResolvedStyle& AParent) {
  if (!ANode || !ANode->Parent || AState.Blocks.size() < 2) return false;
  const auto& siblings = ANode->Parent->Children;
  if (AIndex >= siblings.size() || siblings[AIndex].get() != ANode) return false;
  const THtmlLayoutBlock& before = AState.Blocks[AState.Blocks.size() - 2];
  if ((before.Kind != mlbTableRow && before.Kind != mlbContainer) || before.FloatKind != mfNone ||
      before.WidthPercent < 100)
    return false;
  // The element just before, past white space and comments (a few steps: the walk visits every rule).
  const THtmlNode* previous = nullptr;
  for (size_t i = AIndex, steps = 0; i > 0 && steps < 8 && !previous; --i, ++steps) {
    const THtmlNode* c = siblings[i - 1].get();
    if (c->Kind == hnElement) previous = c;
    else if (c->Kind == hnText && !zef::html::detail::TrimmedView(c->Text).empty()) return false;
  }
  return previous && AsciiSameText(previous->TagName, u"table") &&
         EnclosingTableFloat(previous, AParent, AState.Stylesheet) != mfNone;
}

THtmlClearKind UnionOfClears(THtmlClearKind A, THtmlClearKind B) {
  return A == mcNone ? B : B == mcNone || A == B ? A : mcBoth;
}

TDroppedBlockEdges DroppedBlockEdgesOf(const THtmlLayoutBlock& B, bool AOwnContext) {
  TDroppedBlockEdges e;
  e.SourceNodeId = B.SourceNodeId;
  e.MarginTop = B.MarginTop;
  e.MarginBottom = B.MarginBottom;
  // A padded or bordered side is the kernel's box edge already; only a bare side lets the margins meet.
  // A clipping box, a flow root or a table box holds its content's margins (a formatting context
  // of its own).
  const bool own = AOwnContext || B.Effects->OverflowHidden;
  e.BareTop = !own && B.PaddingTop <= 0 && EdgeBorder(B, hbeTop) <= 0;
  e.BareBottom = !own && B.PaddingBottom <= 0 && EdgeBorder(B, hbeBottom) <= 0;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  e.InsetLeft = px(B.PaddingLeft) + px(EdgeBorder(B, hbeLeft));
  e.InsetRight = px(B.PaddingRight) + px(EdgeBorder(B, hbeRight));
  e.InsetTop = px(B.PaddingTop) + px(EdgeBorder(B, hbeTop));
  e.InsetBottom = px(B.PaddingBottom) + px(EdgeBorder(B, hbeBottom));
  e.Eligible = B.SourceNodeId != 0 && B.FloatKind == mfNone && B.PositionKind != mpAbsolute;
  e.Clear = B.ClearKind;
  return e;
}

// The top margin of a bare box a float opens: nested such boxes' margins adjoin, so they collapse
// with the ones the float holds already.
void AddFloatBoxesMarginTop(THtmlLayoutBlock& AFloat, float AMargin) {
  const float margin = std::max(0.0f, AMargin), held = std::max(0.0f, AFloat.Rare->FloatBoxesMarginTop);
  if (!(margin > held)) return;
  AFloat.MarginTop += margin - held;
  AFloat.Rare.Mut().FloatBoxesMarginTop = margin;
}

// Blocks after a box's first lines (a nested block, the text after it) are its content too: its
// bottom margin adjoins the last of them, not the lines it opened with. A bottom padding or
// border goes with it, below the last block, whose own margin it keeps apart from the box's.
// AOwn is the box's block at AHead, the block of its first lines.
void KeepBottomEdgeBelowContent(std::vector<THtmlLayoutBlock>& ABlocks, size_t AHead, const TDroppedBlockEdges& AOwn) {
  size_t last = ABlocks.size() - 1;
  while (last > AHead && (ABlocks[last].FloatKind != mfNone || ABlocks[last].PositionKind == mpAbsolute)) --last;
  if (last <= AHead) return;
  THtmlLayoutBlock& head = ABlocks[AHead];
  THtmlLayoutBlock& tail = ABlocks[last];
  // A later part of the box's own block (its lines split around a float) has its bottom edge already.
  if (!AOwn.BareBottom && tail.SourceNodeId == AOwn.SourceNodeId) return;
  const float headInset = head.Rare->MarginBottomInset, tailInset = tail.Rare->MarginBottomInset;
  const THtmlMarginSet margin = BottomMarginSetOf(head, head.MarginBottom - headInset);
  SetBottomMarginSet(head, {}, headInset);
  if (AOwn.BareBottom) {
    SetBottomMarginSet(tail, BottomMarginSetOf(tail, tail.MarginBottom - tailInset).With(margin), tailInset);
    return;
  }
  const float inside = tail.MarginBottom + AOwn.InsetBottom;
  SetBottomMarginSet(tail, margin, inside);
  if (inside != tailInset) tail.Rare.Mut().MarginBottomInset = inside;
  // The box is still one box: its frame is drawn round all its blocks, from its first lines'
  // top to below the last of them.
  if (tail.SourceNodeId != 0 && EdgeBorder(head, hbeBottom) + EdgeBorder(head, hbeTop) + EdgeBorder(head, hbeLeft) +
                                        EdgeBorder(head, hbeRight) > 0) {
    THtmlLayoutRareFields& rare = head.Rare.Mut();
    rare.FrameTailNodeId = tail.SourceNodeId;
    rare.FrameTailOffset = static_cast<int32_t>(last - AHead);
    rare.FrameTailInset = inside;
    rare.FrameBorderWidth = head.BorderWidth;
    rare.FrameBorderEdges = head.BorderEdges;
    rare.FrameBottomSide = rare.BorderSideWidths[hbeBottom];
  }
  head.PaddingBottom = 0;
  if (head.Rare->BorderSideWidths[hbeBottom] > 0) head.Rare.Mut().BorderSideWidths[hbeBottom] = 0;
  if (head.BorderWidth > 0) {
    if (head.BorderEdges.Empty()) head.BorderEdges.Include(hbeTop).Include(hbeRight).Include(hbeLeft);
    else if (head.BorderEdges.Exclude(hbeBottom).Empty()) head.BorderWidth = 0;
  }
}

// The same for a list item, unless a block that opened it lent the item's block its own edges
// (its margin or inset differs then): those stand between that block and the ones after it.
[[gnu::noinline]] void KeepItemBottomEdgeBelowContent(std::vector<THtmlLayoutBlock>& ABlocks, size_t AFirst,
                                                     const TDroppedBlockEdges& AItem) {
  size_t own = AFirst;
  while (own + 1 < ABlocks.size() && (ABlocks[own].FloatKind != mfNone || ABlocks[own].PositionKind == mpAbsolute))
    ++own;
  if (own + 1 >= ABlocks.size() || ABlocks[own].SourceNodeId != AItem.SourceNodeId) return;
  const TDroppedBlockEdges now = DroppedBlockEdgesOf(ABlocks[own], false);
  if (now.MarginBottom != AItem.MarginBottom || now.InsetBottom != AItem.InsetBottom) return;
  KeepBottomEdgeBelowContent(ABlocks, own, now);
}

// An element whose own block held no text (its first flush came from a nested block) leaves no
// block, and its margins would vanish with it: its top margin adjoins the first block of its
// content and its bottom margin the last, so both collapse into theirs.
// Kept out of line: inlined, it grew the frame of the walk's recursion.
[[gnu::noinline]] void KeepDroppedBlockMargins(std::vector<THtmlLayoutBlock>& ABlocks, size_t AFirst,
                                              const TDroppedBlockEdges& AEdges, const THtmlResolvedStyle* ABoxStyle) {
  if (ABlocks.size() <= AFirst || !AEdges.Eligible) return;
  // Its side margins too place its content in from the edges of the area it stands in (a float
  // that opens its text stood at the page's edge, and the text with it).
  const auto side = [](float v, bool AAuto) { return !AAuto && std::isfinite(v) && v > 0 ? v : 0.0f; };
  const float marginLeft = ABoxStyle ? side(ABoxStyle->MarginLeft, ABoxStyle->MarginLeftAuto) : 0.0f;
  const float marginRight = ABoxStyle ? side(ABoxStyle->MarginRight, ABoxStyle->MarginRightAuto) : 0.0f;
  TDroppedBlockEdges AOwn = AEdges;
  AOwn.InsetLeft += marginLeft;
  AOwn.InsetRight += marginRight;
  // The element's own block, when it held text, is the first one made after it began, or the
  // first after the floats that opened its line; those stand at its top edge.
  // Absolute boxes are out of the flow: the margin passes them by to the first block in it.
  const auto outOfFlow = [&ABlocks](size_t f) {
    return ABlocks[f].FloatKind != mfNone || ABlocks[f].PositionKind == mpAbsolute;
  };
  size_t own = AFirst;
  while (own + 1 < ABlocks.size() && (outOfFlow(own) || ABlocks[own].MarginsCollapseThroughFloats)) ++own;
  if (ABlocks[own].SourceNodeId == AOwn.SourceNodeId) {
    // A block that clears keeps its clearance: the floats opening it stand at its top, where its
    // margin and the clearance put it.
    const bool atClearedTop = ABlocks[own].ClearKind != mcNone && own > AFirst;
    if (AOwn.BareTop)
      for (size_t f = AFirst; f < own; ++f) {
        if (ABlocks[f].FloatKind == mfNone || ABlocks[f].PositionKind == mpAbsolute) continue;
        // A float met after text on the first line stands at that line, or below it: the
        // block's margin is no part of its own.
        if ((atClearedTop && (ABlocks[f].Kind == mlbImage || ABlocks[f].Kind == mlbParagraph)) ||
            ABlocks[f].Rare->FloatLineRoom >= 0)
          ABlocks[f].FloatTopAtNextBlock = true;
        else
          // That margin adjoins the one above the element, so it collapses with it.
          AddFloatBoxesMarginTop(ABlocks[f], AOwn.MarginTop);
      }
    // Those floats stand inside its side margins, borders and paddings, which its own block holds
    // already; only the first float on a side stands past them.
    const float insetLeft = AOwn.InsetLeft, insetRight = AOwn.InsetRight;
    for (size_t f = AFirst; f < own; ++f) {
      THtmlLayoutBlock& b = ABlocks[f];
      if (b.FloatKind == mfNone || (insetLeft <= 0 && insetRight <= 0)) continue;
      b.MarginLeft += insetLeft;
      b.MarginRight += insetRight;
      b.Rare.Mut().BodyInsetLeft = b.Rare->BodyInsetLeft + insetLeft;
      b.Rare.Mut().BodyInsetRight = b.Rare->BodyInsetRight + insetRight;
    }
    KeepBottomEdgeBelowContent(ABlocks, own, AOwn);
    return;
  }
  // Floats alone in a bare box stand side by side at its top, each below its margin; the box's
  // bottom margin collapses through with its top one.
  const bool onlyFloats = ABlocks[own].FloatKind != mfNone;
  const bool floatsAlone = onlyFloats && AOwn.BareTop && AOwn.BareBottom;
  // Its clearance moves its top edge below the floats before it, and its content with it: the
  // first block in the flow clears.
  // Where floats open it, the first of them takes the clearance, as for a box of its own text.
  if (AOwn.Clear != mcNone) {
    if (own == AFirst && !outOfFlow(own)) {
      ABlocks[own].ClearKind = UnionOfClears(ABlocks[own].ClearKind, AOwn.Clear);
    } else {
      for (size_t f = AFirst; f < ABlocks.size(); ++f)
        if (ABlocks[f].FloatKind != mfNone && ABlocks[f].PositionKind != mpAbsolute) {
          ABlocks[f].ClearKind = UnionOfClears(ABlocks[f].ClearKind, AOwn.Clear);
          break;
        }
    }
  }
  if (floatsAlone) {
    for (size_t f = AFirst; f < ABlocks.size(); ++f) AddFloatBoxesMarginTop(ABlocks[f], AOwn.MarginTop);
  } else {
    // Only the part of the child's margin outside any inset collapses; a padded or bordered side
    // keeps the margins apart (the box's margin, its inset, the child's), and all inside the box's
    // margin is then inset that no neighbour's margin collapses with.
    // Floats that open the box leave its top margin to the first block in the flow, at whose top
    // they then stand.
    bool floatsLead = own > AFirst && !outOfFlow(own) && AOwn.BareTop && AOwn.MarginTop > 0;
    for (size_t f = AFirst; floatsLead && f < own; ++f)
      floatsLead = ABlocks[f].PositionKind == mpAbsolute || ABlocks[f].Kind == mlbParagraph || ABlocks[f].Kind == mlbImage ||
                   ABlocks[f].Kind == mlbContainer || ABlocks[f].Kind == mlbTableRow;
    if (floatsLead)
      for (size_t f = AFirst; f < own; ++f)
        if (ABlocks[f].PositionKind != mpAbsolute) ABlocks[f].FloatTopAtNextBlock = true;
    size_t first = AFirst;
    while (first < own && ABlocks[first].PositionKind == mpAbsolute) ++first;
    THtmlLayoutBlock& head = ABlocks[floatsLead ? own : first];
    const float headInset = head.Rare->MarginTopInset;
    if (AOwn.BareTop) {
      SetTopMarginSet(head, TopMarginSetOf(head, head.MarginTop - headInset).With(MarginSetOf(AOwn.MarginTop)),
                      headInset);
    } else {
      const float inside = head.MarginTop + AOwn.InsetTop;
      head.MarginTop = inside + std::max(0.0f, AOwn.MarginTop);
      if (inside != headInset && !AOwn.Root) head.Rare.Mut().MarginTopInset = inside;
    }
    // The bottom margin follows the last block in the flow: a float that ends the content is no
    // part of the box's height.
    size_t last = ABlocks.size() - 1;
    while (!onlyFloats && last > AFirst && ABlocks[last].FloatKind != mfNone) --last;
    THtmlLayoutBlock& tail = ABlocks[last];
    if (tail.SourceNodeId != AOwn.SourceNodeId) {
      const float tailInset = tail.Rare->MarginBottomInset;
      if (AOwn.BareBottom) {
        SetBottomMarginSet(
            tail, BottomMarginSetOf(tail, tail.MarginBottom - tailInset).With(MarginSetOf(AOwn.MarginBottom)),
            tailInset);
      } else {
        const float inside = tail.MarginBottom + AOwn.InsetBottom;
        tail.MarginBottom = inside + std::max(0.0f, AOwn.MarginBottom);
        if (inside != tailInset) tail.Rare.Mut().MarginBottomInset = inside;
      }
    }
  }
  // Its side insets move every block of its content in from the box's edges. They are not the
  // blocks' own margins: a percentage width is of the box's content width, which lies inside them.
  if (AOwn.InsetLeft > 0 || AOwn.InsetRight > 0)
    for (size_t i = AFirst; i < ABlocks.size(); ++i) {
      THtmlLayoutBlock& b = ABlocks[i];
      b.MarginLeft += AOwn.InsetLeft;
      b.MarginRight += AOwn.InsetRight;
      // A float of text keeps them apart from its own margin: only the first float stands past them.
      if (b.WidthPercent > 0 || b.Rare->MinWidthPercent > 0 || b.Rare->MaxWidthPercent > 0 ||
          (b.FloatKind != mfNone && b.Kind <= mlbListItem)) {
        b.Rare.Mut().BodyInsetLeft = b.Rare->BodyInsetLeft + AOwn.InsetLeft;
        b.Rare.Mut().BodyInsetRight = b.Rare->BodyInsetRight + AOwn.InsetRight;
      }
    }
}

// Whether the blocks made since AFirst are floats, at least one, and empty boxes of floats alone.
[[gnu::noinline]] bool HoldsOnlyFloatBlocks(const THtmlLayoutBuilderState& AState, size_t AFirst) {
  if (AState.Blocks.size() <= AFirst || !AState.PendingRuns.empty() || AState.PendingKeepEmpty) return false;
  bool any = false;
  for (size_t i = AFirst; i < AState.Blocks.size(); ++i) {
    const THtmlLayoutBlock& b = AState.Blocks[i];
    if (b.FloatKind == mfNone && !b.MarginsCollapseThroughFloats) return false;
    any = any || b.FloatKind != mfNone;
  }
  return any;
}

// A box with nothing that takes room or paints: no height, inset, border, background, shadow,
// float, clearance, position or clip. A list's side padding is its items' indent, not its own.
bool IsBareEmptyBox(const THtmlLayoutBlock& B, bool AList) {
  return B.HeightPx <= 0 && B.Rare->MinHeightPx <= 0 && (AList || (B.PaddingLeft <= 0 && B.PaddingRight <= 0)) &&
         B.PaddingTop <= 0 && B.PaddingBottom <= 0 && B.BorderWidth <= 0 &&
         std::all_of(B.Rare->BorderSideWidths.begin(), B.Rare->BorderSideWidths.end(),
                     [](float w) { return !(w > 0); }) &&
         B.BackgroundColor == 0 && TrimmedView(B.BackgroundImageUrl).empty() && !B.Rare->HasLinearGradient &&
         !B.HasShadow && B.FloatKind == mfNone && B.ClearKind == mcNone && B.PositionKind == mpStatic &&
         !B.Effects->OverflowHidden && B.Cells.empty() && TrimmedView(B.Rare->MetaText).empty() &&
         TrimmedView(B.NestedHtml).empty();
}

// A marker is laid out in the item's direction: a right-to-left item's "10. " reads ".10" at the
// line's start, and a right-to-left mark keeps its letters from joining the item's words. Apart
// from the walk, whose frame deep documents repeat.

// Spaces the marker run just appended out to the advance its digits take as tabular figures, and
// gives the item that advance. Apart from VisitElement: its frame stays small.
[[gnu::noinline]] void SetMarkerTabularFigures(THtmlLayoutBuilderState& AState, std::u16string_view AText,
                                               uint8_t AStyles, const THtmlResolvedStyle& S, float ASize,
                                               float& AMarker) {
  const float extra = MeasureHtmlTabularFiguresExtra(AText, AStyles, S.FontFamily, ASize);
  if (!(std::fabs(extra) > 0.01f) || AText.empty()) return;
  THtmlLayoutRun& run = AState.PendingRuns.back();
  // The line sets the spacing after every letter, the last one too.
  run.LetterSpacing += extra / static_cast<float>(AText.size());
  AMarker += extra;
  if (!(AMarker == AState.PendingBlock.Rare->ListMarkerAdvance)) AState.PendingBlock.Rare.Mut().ListMarkerAdvance = AMarker;
}

[[gnu::noinline]] void TurnMarkerRightToLeft(THtmlLayoutBlock& AItem, const THtmlResolvedStyle& AStyle) {
  const std::u16string_view text = AItem.ListMarkerText.View();
  if (IsSymbolListMarker(AStyle.ListStyleType) || !text.ends_with(u". ")) return;
  AItem.ListMarkerText = std::u16string(text.substr(0, text.size() - 2)) + u"\u200F. ";
}

// The item's paragraph opens it; a later one (a second paragraph, one after the item's text) is a
// block of its own below, as in a browser, not words run on behind the first.
bool ItemHoldsOnlyItsMarker(const THtmlLayoutBuilderState& AState) {
  const std::vector<THtmlLayoutRun>& runs = AState.PendingRuns;
  if (runs.empty() || runs.front().Text != AState.PendingBlock.ListMarkerText) return false;
  return std::all_of(runs.begin() + 1, runs.end(), [](const THtmlLayoutRun& r) {
    return r.Kind == mlrText && !r.IsStructuralBreak && TrimmedView(r.Text).empty();
  });
}

// A block that opens an item lends the item its first line, yet its own margins, borders and
// paddings still stand between the item's box and its text: the item's lines take them as insets.
// Its top and bottom margins are not among them: they collapse with the item's.
void TakeOpeningBlockEdges(THtmlLayoutBlock& AItem, const THtmlResolvedStyle& S) {
  if (AItem.ListMarkerInside) return;
  const auto border = [&S](THtmlBorderEdge AEdge) {
    const float side = S.BorderSideWidths[AEdge];
    if (side > 0) return side;
    return S.BorderWidth > 0 && (S.BorderEdges.Empty() || S.BorderEdges.Contains(AEdge)) ? S.BorderWidth : 0.0f;
  };
  const auto add = [](float& AInset, float AMore) {
    if (std::isfinite(AMore) && AMore > 0) AInset += AMore;
  };
  const float left = std::max(0.0f, S.MarginLeft) + border(hbeLeft) + std::max(0.0f, S.PaddingLeft);
  const float right = std::max(0.0f, S.MarginRight) + border(hbeRight) + std::max(0.0f, S.PaddingRight);
  // The marker's side is the line's start: the right one of a right-to-left item.
  const bool rtl = AItem.TextDirection == mtdRtl;
  const float start = rtl ? right : left;
  if (std::isfinite(start) && start > 0) AItem.Rare.Mut().ListOpeningInset = AItem.Rare->ListOpeningInset + start;
  add(rtl ? AItem.MarginLeft : AItem.MarginRight, rtl ? left : right);
  add(AItem.PaddingTop, border(hbeTop) + std::max(0.0f, S.PaddingTop));
  add(AItem.PaddingBottom, border(hbeBottom) + std::max(0.0f, S.PaddingBottom));
}

constexpr int32_t kWalkLargeWrapperHtml = 24576;

// False when the node's markup surely holds more than white space and source-id comments: a
// written element below it, or text with a character other than white space. Saves writing
// out every paragraph to test it.
bool MayHoldOnlySpace(const THtmlNode* ANode) {
  std::vector<const THtmlNode*> stack(ANode->Children.size());
  for (size_t i = 0; i < ANode->Children.size(); ++i) stack[i] = ANode->Children[i].get();
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      for (const char16_t c : n->Text)
        if (!(c == u' ' || (c >= 9 && c <= 13))) return false;
      continue;
    }
    if (n->Kind == hnElement && IsWritableHtmlName(n->TagName)) return false;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return true;
}
constexpr int32_t kWalkMaxRowCursor = kHtmlLayoutMaxColumns - 1;
constexpr float kWalkMarginWrapperMax = 160;
constexpr float kWalkPaddedWrapperMax = 200;
// The mail heuristics scan an element's subtree, so a deep chain above a large subtree would cost
// depth x size. Below this depth an element whose subtree holds more than kWalkHeavySubtree
// elements takes the generic decisions only (real mail keeps its large wrappers near the top).
constexpr size_t kWalkHeuristicDepth = 32;
constexpr uint32_t kWalkHeavySubtree = 20000;

// What every row of one table shares: found once per table, not once per row, so that a table
// of n rows costs n steps.
struct TWalkTableFacts {
  const THtmlNode* FirstRow = nullptr;
  const THtmlNode* LastRow = nullptr;
  bool Presentation = false;
  bool Fixed = false;
  float CellSpacing = 0, RowSpacing = 0;
  TAlphaColor AncestorBackground = 0;
  // The least width the cells' content declares, for a table of a set px width in the automatic
  // layout (0 for others).
  float DeclaredLeast = 0;
  std::vector<float> MinHints, MinPercentHints, Hints, PercentHints;
};

// One walk's look-ups: the elements whose subtree is past the heuristics bound above, and the
// table facts.
struct TWalkContext {
  std::unordered_set<const THtmlNode*> HeavyElements;
  std::unordered_map<const THtmlNode*, TWalkTableFacts> Tables;
};
thread_local TWalkContext* tWalkContext = nullptr;
// The index among its parent's children of the node VisitChildren visits next (npos for others).
thread_local size_t tChildIndex = static_cast<size_t>(-1);

bool IsHeavyDeepElement(const THtmlNode* ANode, size_t ADepth) {
  if (ADepth <= kWalkHeuristicDepth || !tWalkContext) return false;
  return tWalkContext->HeavyElements.count(ANode) != 0;
}

// The facts of a table whose style is ATableStyle; without a walk context they are found afresh.
const TWalkTableFacts& TableFacts(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
                                  THtmlCssStylesheet* ASheet, TWalkTableFacts& AScratch) {
  TWalkTableFacts* facts = &AScratch;
  if (tWalkContext) {
    auto [it, fresh] = tWalkContext->Tables.try_emplace(ATable);
    if (!fresh) return it->second;
    facts = &it->second;
  }
  facts->FirstRow = FindTableRow(ATable, true);
  facts->LastRow = FindTableRow(ATable, false);
  facts->Presentation = IsPresentationTable(ATable);
  facts->Fixed = IsFixedTableLayout(ATable, ATableStyle);
  facts->CellSpacing = ResolveTableCellSpacing(ATable, ATableStyle);
  facts->RowSpacing = ResolveTableRowSpacing(ATable, ATableStyle);
  facts->AncestorBackground = AncestorLayoutBackground(ATable, ASheet);
  BuildColumnHints(ATable, ATableStyle, ASheet, facts->MinHints, facts->MinPercentHints, facts->Hints,
                   facts->PercentHints);
  if (!facts->Fixed && ATableStyle.WidthPx > 0 && ATableStyle.WidthPercent <= 0) {
    const float chrome = std::max(0.0f, ATableStyle.PaddingLeft) + std::max(0.0f, ATableStyle.PaddingRight) +
                         2 * std::max(0.0f, ATableStyle.BorderWidth);
    const float least = DeclaredLeastContentWidth(ATable, ATableStyle, ASheet);
    if (least > 0 && std::isfinite(least)) facts->DeclaredLeast = least + chrome;
  }
  return *facts;
}

bool Blank(std::u16string_view AText) { return zef::html::detail::TrimmedView(AText).empty(); }
std::u16string Trimmed(std::u16string_view AText) { return std::u16string(zef::html::detail::TrimmedView(AText)); }
std::u16string Lower(std::u16string_view AText) { return AsciiLowerText(AText); }

bool Has(std::u16string_view AText, std::u16string_view ANeedle) {
  return AText.find(ANeedle) != std::u16string_view::npos;
}

bool WalkIsTag(const THtmlNode* ANode, std::u16string_view ATag) {
  return ANode && ANode->Kind == hnElement && Lower(ANode->TagName) == ATag;
}

// What the routes read of the element.
struct TWalkElement {
  const THtmlNode* Node = nullptr;
  THtmlResolvedStyle S;
  const THtmlResolvedStyle* P = nullptr;
  THtmlTextAlign A = mtaAuto;
  THtmlLayoutSectionKind Section = mlsNone;
  std::u16string Tag, Id, Class, Style;
  std::u16string LastHtml;  // the most recent markup a route produced
  size_t Depth = 0;
  bool Heavy = false;  // a deep element over a large subtree: no mail heuristics
};

bool HasBackground(const TWalkElement& E) {
  return E.S.BackgroundColor != 0 || !E.S.BackgroundImageUrl.empty() || !Blank(E.Node->Attr(u"background")) ||
         !Blank(E.Node->Attr(u"bgcolor")) || Has(E.Style, u"background-image") || Has(E.Style, u"background-color") ||
         Has(E.Style, u"background:");
}

bool HasBackgroundColorOrAttribute(const TWalkElement& E) {
  return E.S.BackgroundColor != 0 || !E.S.BackgroundImageUrl.empty() || !Blank(E.Node->Attr(u"background")) ||
         !Blank(E.Node->Attr(u"bgcolor"));
}

bool PaintsBox(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || !Blank(S.BackgroundImageUrl) || S.BorderWidth > 0 || S.BorderRadius > 0 ||
         S.HasShadow || S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
}

// Boxes of the default sheet that hold blocks as a div does.
bool IsWrapperTag(std::u16string_view ATag) {
  return ATag == u"div" || ATag == u"center" || ATag == u"section" || ATag == u"article" || ATag == u"figure" ||
         ATag == u"header" || ATag == u"footer" || ATag == u"aside" || ATag == u"main" || ATag == u"nav";
}

bool IsHeroNamed(const TWalkElement& E) {
  return Has(E.Class, u"u-row-container") || Has(E.Class, u"hero") || Has(E.Class, u"banner") || Has(E.Id, u"hero") ||
         Has(E.Id, u"banner");
}

// An align attribute (or a centre element) that no rule replaced places the narrow block children
// as well, as -webkit-center and -webkit-right do; a CSS text-align places lines only.
THtmlTextAlign LegacyChildAlign(const THtmlResolvedStyle& S) {
  return S.TextAlignFromAlignAttribute && (S.TextAlign == mtaCenter || S.TextAlign == mtaRight) ? S.TextAlign
                                                                                                : mtaAuto;
}

// A float narrower than its line: others may stand beside it.
bool SharesLineAsFloat(const THtmlResolvedStyle& S) { return S.FloatKind != mfNone && !(S.WidthPercent >= 99.5f); }

THtmlTextAlign BoxAlignAttribute(const THtmlNode* ANode, THtmlTextAlign AKeep) {
  std::u16string v = Lower(Trimmed(ANode->Attr(u"data-htmlviewer-box-align")));
  if (v == u"center") return mtaCenter;
  if (v == u"right") return mtaRight;
  return AKeep;
}

void CompleteBackgroundColor(THtmlResolvedStyle& S, const THtmlNode* ANode, bool ABgColorAttribute) {
  if (S.BackgroundColor != 0) return;
  TAlphaColor color = 0;
  std::u16string value;
  const std::u16string style = ANode->Attr(u"style");
  if (ABgColorAttribute && ParseHtmlColor(ANode->Attr(u"bgcolor"), color)) S.BackgroundColor = color;
  else if (TryGetInlineStyleValue(style, u"background-color", value) && ParseHtmlColor(value, color))
    S.BackgroundColor = color;
  else if (TryGetInlineStyleValue(style, u"background", value) && ParseHtmlColor(value, color))
    S.BackgroundColor = color;
}

void VisitChildren(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                   THtmlTextAlign AAlign, size_t ADepth);
void Visit(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
           THtmlTextAlign AAlign, size_t ADepth);
void VisitElement(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                  THtmlTextAlign AAlign, size_t ADepth, size_t AIndex);

std::optional<float> LineRoomOfBlock(const THtmlLayoutBuilderState& AState, const THtmlNode* ABlock);

// A candidate for the container builder; true when accepted.
bool Candidate(THtmlLayoutBuilderState& AState, TWalkElement& E, std::u16string AHtml, bool AForce,
               const THtmlResolvedStyle* AStyle = nullptr, const THtmlNode* ANode = nullptr) {
  E.LastHtml = AHtml;
  if (AHtml.empty()) return false;
  return TryAppendContainerBlock(AState, AStyle ? *AStyle : E.S, E.Section, AHtml, ANode ? ANode : E.Node, AForce);
}

std::u16string ChildrenHtml(const THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  return SerializeStyledChildrenHtml(E.Node, E.S, AState.Stylesheet);
}

[[gnu::noinline]] void WriteHeroDiagnostics(const TWalkElement& E) {
  if (!IsHeroNamed(E) || !HasBackground(E) || !ComponentLogEnabled()) return;
  const bool image = !E.S.BackgroundImageUrl.empty() || Has(E.Style, u"background-image") ||
                     !Blank(E.Node->Attr(u"background"));
  char line[256];
  std::snprintf(line, sizeof line, "display=%d structured=%s nestedTable=%s bg=%s bgColor=%.8x class=",
                static_cast<int>(E.S.Display), IsStructuredContent(E.Node) ? "True" : "False",
                ContainsTable(E.Node) ? "True" : "False", image ? "True" : "False",
                static_cast<unsigned>(E.S.BackgroundColor));
  std::string l(line);
  ComponentLog(u"MAILHTML",
               u"visit hero-node tag=" + E.Tag + u" " + std::u16string(l.begin(), l.end()) + E.Class.substr(0, 80));
}

// Route 1.
[[gnu::noinline]] bool RoutePromotedTable(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  if (E.Tag != u"table" || Lower(Trimmed(E.Node->Attr(kPromotedContainerSourceAttribute))) != u"1") return false;
  const THtmlNode* cell = nullptr;
  if (!TryGetSoleCell(E.Node, cell)) return false;
  std::optional<THtmlResolvedStyle> CScratch;
  const THtmlResolvedStyle& C = ResolveHtmlNodeStyleRef(cell, E.S, AState.Stylesheet, CScratch);
  auto merged = std::make_unique<THtmlResolvedStyle>(*E.P);
  merged->FontSize = C.FontSize;
  merged->FontFamily = C.FontFamily;
  merged->FontColor = C.FontColor;
  merged->Bold = C.Bold;
  merged->FontWeight = C.FontWeight;
  merged->Italic = C.Italic;
  merged->Underline = C.Underline;
  merged->StrikeThrough = C.StrikeThrough;
  merged->Monospace = C.Monospace;
  merged->PreserveWhitespace = C.PreserveWhitespace;
  merged->PreserveLineBreaks = C.PreserveLineBreaks;
  merged->NoWrapText = C.NoWrapText;
  merged->LetterSpacing = C.LetterSpacing;
  merged->WordSpacing = C.WordSpacing;
  merged->LineHeight = C.LineHeight;
  merged->LineHeightIsUnitless = C.LineHeightIsUnitless;
  merged->LineHeightMultiplier = C.LineHeightMultiplier;
  merged->TextAlign = C.TextAlign;
  merged->TextDirection = C.TextDirection;
  merged->UnicodeBidiKind = C.UnicodeBidiKind;
  merged->TextTransform = C.TextTransform;
  merged->WordBreakKind = C.WordBreakKind;
  merged->OverflowWrapKind = C.OverflowWrapKind;
  merged->TextAlignFromAlignAttribute = C.TextAlignFromAlignAttribute;
  // The cell an inline block became keeps the legacy centring of the line it stands in, which
  // the inline block's box passes on to the tables it holds.
  const bool legacyItem = cell->Attr(u"data-htmlviewer-legacy-align") == u"1" && C.TextAlign == mtaCenter;
  VisitChildren(AState, cell, *merged, legacyItem ? mtaCenter : LegacyChildAlign(C), E.Depth);
  return true;
}

THtmlTextAlign FlexRowAlign(const THtmlResolvedStyle& S, THtmlTextAlign AKeep) {
  if (S.FlexDirection != mfdRow) return AKeep;
  switch (S.FlexJustify) {
    case mfjCenter:
    case mfjSpaceAround:
    case mfjSpaceEvenly:
      return mtaCenter;
    case mfjEnd:
      return mtaRight;
    default:
      return AKeep;
  }
}

// The breaks of a button's wrapper cell before and after its link, in document order. Each is a
// line of the cell's strut; the first one after the link ends the link's own line when the two
// share their block, and adds nothing.
void ButtonCellBreakLines(const THtmlNode* ACell, std::vector<const THtmlNode*>& ABefore,
                          std::vector<const THtmlNode*>& AAfter) {
  const auto blockOf = [ACell](const THtmlNode* n) {
    for (n = n->Parent; n && n != ACell; n = n->Parent)
      if (n->Kind == hnElement &&
          AsciiMatchText(n->TagName, {u"div", u"p", u"center", u"table", u"tr", u"td", u"th", u"li", u"ul", u"ol",
                                      u"blockquote", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}))
        return n;
    return ACell;
  };
  const THtmlNode* link = nullptr;
  bool sameLine = false;
  std::vector<const THtmlNode*> stack{ACell};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (WalkIsTag(n, u"a")) {
      link = n;
      continue;
    }
    if (WalkIsTag(n, u"br")) {
      if (!link) {
        ABefore.push_back(n);
      } else if (AAfter.empty() && !sameLine && blockOf(n) == blockOf(link)) {
        sameLine = true;
      } else {
        AAfter.push_back(n);
      }
      continue;
    }
    if (AsciiMatchText(n->TagName, {u"style", u"script"})) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// One paragraph of a break's line in the text style of the wrapper cell, with the cell's padding
// above or below it (a padding: it never collapses with a neighbour's margin).
void AppendBreakLine(THtmlLayoutBuilderState& AState, const THtmlNode* ABreak, const THtmlResolvedStyle& ACellStyle,
                     float APaddingTop, float APaddingBottom) {
  FlushPendingBlock(AState);
  AppendParagraphLineBreakRun(AState, ABreak, ACellStyle);
  AState.PendingBlock.PaddingTop = APaddingTop;
  AState.PendingBlock.PaddingBottom = APaddingBottom;
  FlushPendingBlock(AState);
}

static float NonNegativePx(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; }

// The table's set width is only a floor: a block of a wider least width inside the padded cell
// widens the table (the automatic table layout).
static void WidenToLeastContent(THtmlResolvedStyle& M, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                         THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyle& ATableStyle) {
  if (!ACell || !(M.WidthPx > 0) || M.BoxSizingKind != mbxBorderBox || ATableStyle.TableLayoutFixed) return;
  const float least = DeclaredLeastContentWidth(ACell, ACellStyle, AStylesheet) + NonNegativePx(M.PaddingLeft) +
                      NonNegativePx(M.PaddingRight) + 2 * NonNegativePx(M.BorderWidth);
  if (least > M.WidthPx) M.WidthPx = M.MinWidthPx = least;
}

// The dissolved table's cell spacing still lies between its edges and its cell, on every side.
// Added to the block once it is made, so that it does not change which form the table takes.
static bool PaintsBackground(const THtmlResolvedStyle& S) {
  return S.BackgroundColor != 0 || S.HasLinearGradient || !Blank(S.BackgroundImageUrl);
}

// The block paints this style's border as its own.
static void TakeFrameOf(THtmlLayoutBlock& ABlock, const THtmlResolvedStyle& AStyle) {
  ABlock.BorderWidth = AStyle.BorderWidth;
  ABlock.BorderColor = AStyle.BorderColor;
  ABlock.BorderDashed = AStyle.BorderDashed;
  ABlock.BorderEdges = AStyle.BorderEdges;
  ABlock.Rare.Mut().BorderSideWidths = AStyle.BorderSideWidths;
  ABlock.Rare.Mut().BorderSideColors = AStyle.BorderSideColors;
  ABlock.Rare.Mut().BorderSideStyles = AStyle.BorderSideStyles;
}

// Both frames of a one-cell table, apart by the spacing: the block paints the table's, and its
// content is a box of the cell's frame, paddings and fill (which leaves the spacing unfilled).
// Only where the cell's box is plain.
[[gnu::noinline]] static bool FrameWrapperCellApart(THtmlLayoutBlock& ABlock, const THtmlResolvedStyle& ATableStyle,
                                                    const THtmlResolvedStyle& ACellStyle, float ASpacing,
                                                    float ARowSpacing) {
  const THtmlResolvedStyle& C = ACellStyle;
  const THtmlLayoutRareFields& rare = *ABlock.Rare;
  const bool cellFill = (C.BackgroundColor >> 24) != 0;
  if (!(C.BorderWidth > 0 || (cellFill && !PaintsBackground(ATableStyle))) || !(ATableStyle.BorderWidth > 0) ||
      ATableStyle.BorderCollapse || ABlock.NestedHtml.empty() || C.BorderRadius > 0 || C.HasShadow ||
      !C.BackgroundImageUrl.empty() || C.HasLinearGradient || ABlock.HeightPx > 0 || rare.MinHeightPx > 0 ||
      rare.PaddingLeftPercent > 0 || rare.PaddingTopPercent > 0 || rare.PaddingRightPercent > 0 ||
      rare.PaddingBottomPercent > 0)
    return false;
  const auto keyword = [&C](THtmlBorderEdge AEdge) -> std::u16string {
    switch (C.BorderSideStyles[AEdge]) {
      case hbsDashed: return u"dashed";
      case hbsDotted: return u"dotted";
      case hbsDouble: return u"double";
      case hbsGroove: return u"groove";
      case hbsRidge: return u"ridge";
      case hbsInset: return u"inset";
      case hbsOutset: return u"outset";
      default: return C.BorderDashed ? u"dashed" : u"solid";
    }
  };
  const auto color = [](TAlphaColor AColor) {
    char text[48];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", (AColor >> 16) & 255u, (AColor >> 8) & 255u, AColor & 255u,
                  ((AColor >> 24) & 255u) / 255.0);
    return std::u16string(text, text + std::strlen(text));
  };
  // The block's paddings are the cell's until here.
  const float pads[4] = {ABlock.PaddingTop, ABlock.PaddingRight, ABlock.PaddingBottom, ABlock.PaddingLeft};
  const char16_t* const names[4] = {u"top", u"right", u"bottom", u"left"};
  std::u16string style;
  for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    const float w = StyleBorderSideWidth(C, e);
    const TAlphaColor c = (C.BorderSideColors[e] >> 24) != 0 ? C.BorderSideColors[e] : C.BorderColor;
    if (w > 0)
      style += std::u16string(u"border-") + names[e] + u":" + HtmlNumberText(w) + u"px " + keyword(e) + u" " +
               color(c) + u";";
    style += std::u16string(u"padding-") + names[e] + u":" + HtmlNumberText(NonNegativePx(pads[e])) + u"px;";
  }
  if (cellFill) style += u"background-color:" + color(C.BackgroundColor) + u";";
  // A box that shrinks to its content holds one that does too.
  if (ABlock.ShrinkToFit) style += u"display:inline-block;";
  ABlock.NestedHtml =
      u"<div data-htmlviewer-engine-box=\"1\" style=\"" + style + u"\">" + ABlock.NestedHtml.Get() + u"</div>";
  ABlock.BackgroundColor = ATableStyle.BackgroundColor;
  TakeFrameOf(ABlock, ATableStyle);
  ABlock.Rare.Mut().TableCellSpacing = ASpacing;
  ABlock.PaddingLeft = ABlock.PaddingRight = ASpacing;
  ABlock.PaddingTop = ABlock.PaddingBottom = ARowSpacing;
  if (ABlock.WidthPercent > 0) ABlock.BoxSizingKind = mbxBorderBox;
  return true;
}

static void AddWrapperCellSpacing(THtmlLayoutBlock& ABlock, const THtmlNode* ATable,
                                  const THtmlResolvedStyle& ATableStyle, const THtmlResolvedStyle& ACellStyle) {
  float spacing = NonNegativePx(ResolveTableCellSpacing(ATable, ATableStyle));
  float rowSpacing = NonNegativePx(ResolveTableRowSpacing(ATable, ATableStyle));
  if (!(spacing > 0) && !(rowSpacing > 0)) return;
  // The spacing lies between the table's border and its cell's: the block paints one of them,
  // the cell's where it styles one, and the rest of the joined border lies past the spacing.
  std::array<float, 4> inner{};
  if (const THtmlResolvedStyle& P = ACellStyle.BorderWidth > 0 ? ACellStyle : ATableStyle;
      P.BorderWidth > 0 && ATableStyle.BorderWidth > 0) {
    for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft})
      inner[e] = std::max(0.0f, EdgeBorder(ABlock, e) - StyleBorderSideWidth(P, e));
    TakeFrameOf(ABlock, P);
    ABlock.PaddingTop = NonNegativePx(ABlock.PaddingTop) + inner[hbeTop];
    ABlock.PaddingRight = NonNegativePx(ABlock.PaddingRight) + inner[hbeRight];
    ABlock.PaddingBottom = NonNegativePx(ABlock.PaddingBottom) + inner[hbeBottom];
    ABlock.PaddingLeft = NonNegativePx(ABlock.PaddingLeft) + inner[hbeLeft];
  }
  // Kept with the block, so that the scene tells the spacing in its margins from margins proper.
  ABlock.Rare.Mut().TableCellSpacing = spacing + inner[hbeLeft];
  ABlock.PaddingLeft = NonNegativePx(ABlock.PaddingLeft) + spacing;
  ABlock.PaddingRight = NonNegativePx(ABlock.PaddingRight) + spacing;
  ABlock.PaddingTop = NonNegativePx(ABlock.PaddingTop) + rowSpacing;
  ABlock.PaddingBottom = NonNegativePx(ABlock.PaddingBottom) + rowSpacing;
  // A table's percentage width is its border box: the spacing lies inside it.
  if (ABlock.WidthPercent > 0) ABlock.BoxSizingKind = mbxBorderBox;
}

// The spacing of a one-cell table that paints nothing, kept outside the cell's painted box: it
// lies inside the table's box, so a neighbour's margin collapses only with the table's own.
static void AddWrapperCellSpacingOutside(THtmlLayoutBlock& ABlock, const THtmlNode* ATable,
                                         const THtmlResolvedStyle& ATableStyle) {
  const float spacing = NonNegativePx(ResolveTableCellSpacing(ATable, ATableStyle));
  const float rowSpacing = NonNegativePx(ResolveTableRowSpacing(ATable, ATableStyle));
  if (!(spacing > 0) && !(rowSpacing > 0)) return;
  // A percentage is of the table's border box, which the cell's box no longer is; a full width
  // less the spacing on both sides is the automatic width inside those margins.
  if (ABlock.Rare->MaxWidthPercent > 0 || ABlock.Rare->MinWidthPercent > 0) return;
  if (ABlock.WidthPercent > 0) {
    if (std::abs(ABlock.WidthPercent - 100) > 0.01f || ABlock.MarginLeft > 0 || ABlock.MarginRight > 0) return;
    ABlock.WidthPercent = 0;
  }
  // Widths the cell's box took from the table are the table's outer ones: the spacing lies inside.
  const auto fromTable = [](float AWidth, float ATableWidth) {
    return ATableWidth > 0 && std::isfinite(AWidth) && std::abs(AWidth - ATableWidth) < 0.5f;
  };
  if (ABlock.BoxSizingKind == mbxBorderBox && fromTable(ABlock.WidthPx, ATableStyle.WidthPx))
    ABlock.WidthPx = std::max(1.0f, ABlock.WidthPx - 2 * spacing);
  if (fromTable(ABlock.MaxWidthPx, ATableStyle.MaxWidthPx))
    ABlock.MaxWidthPx = std::max(1.0f, ABlock.MaxWidthPx - 2 * spacing);
  ABlock.MarginLeft = NonNegativePx(ABlock.MarginLeft) + spacing;
  ABlock.MarginRight = NonNegativePx(ABlock.MarginRight) + spacing;
  ABlock.MarginTop = NonNegativePx(ABlock.MarginTop) + rowSpacing;
  ABlock.MarginBottom = NonNegativePx(ABlock.MarginBottom) + rowSpacing;
  ABlock.Rare.Mut().MarginTopInset = ABlock.Rare->MarginTopInset + rowSpacing;
  ABlock.Rare.Mut().MarginBottomInset = ABlock.Rare->MarginBottomInset + rowSpacing;
}

// Around a table that paints nothing the spacing stands outside the cell's box. Where only the cell paints
// a fill, padding would put the fill over the spacing. A table without side margins keeps it as
// padding: a wrapper around it places only boxes of no side margins. True where the block's content
// became a box of the cell's own frame and paddings.
static bool PlaceWrapperCellSpacing(THtmlLayoutBlock& ABlock, const THtmlNode* ATable,
                                    const THtmlResolvedStyle& ATableStyle, const THtmlResolvedStyle& ACellStyle) {
  // The cell's frame the table's border attribute gives it counts too.
  const THtmlNode* cell = nullptr;
  const float spacing = NonNegativePx(ResolveTableCellSpacing(ATable, ATableStyle));
  const float rowSpacing = NonNegativePx(ResolveTableRowSpacing(ATable, ATableStyle));
  if ((spacing > 0 || rowSpacing > 0) && TryGetSoleCell(ATable, cell) &&
      FrameWrapperCellApart(ABlock, ATableStyle, WithTableAttributeFrame(ATable, cell, ACellStyle), spacing,
                            rowSpacing))
    return true;
  const bool cellFillOnly = PaintsBackground(ACellStyle) && !PaintsBackground(ATableStyle);
  const bool sideMargins = ABlock.MarginLeft > 0 || ABlock.MarginRight > 0;
  const bool percent = ABlock.WidthPercent > 0 || ABlock.Rare->MaxWidthPercent > 0 || ABlock.Rare->MinWidthPercent > 0;
  if (!PaintsBox(ATableStyle) && (cellFillOnly || (sideMargins && !percent))) {
    AddWrapperCellSpacingOutside(ABlock, ATable, ATableStyle);
  } else if (!cellFillOnly) {
    AddWrapperCellSpacing(ABlock, ATable, ATableStyle, ACellStyle);
  }
  return false;
}

// The style of the box that holds a link below a cell (the cell's own where the link is not below it).
static THtmlResolvedStyle LinkParentStyle(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                                          const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet) {
  std::vector<const THtmlNode*> path;
  const THtmlNode* n = ALink->Parent;
  for (; n && n != ACell && path.size() < kHtmlMaxNesting; n = n->Parent) path.push_back(n);
  if (n != ACell) return ACellStyle;
  THtmlResolvedStyle s = ACellStyle;
  for (auto it = path.rbegin(); it != path.rend(); ++it) s = ResolveHtmlNodeStyle(*it, s, AStylesheet);
  return s;
}

bool StandsInWalkWidth(const THtmlNode* ANode);
float WalkAreaRoom(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, float AAreaWidth);

// Whether the alignment of the cell nearest round ANode is a declaration's, which places the
// cell's lines but not the tables in it.
[[gnu::noinline]] static bool AlignDeclaredOnCell(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n; n = n->Parent) {
    if (IsTag(n, u"table")) return false;
    if (!zef::html::detail::IsCellTag(n)) continue;
    if (!TrimmedView(n->Attr(u"align")).empty()) return false;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AStylesheet, scratch);
    return s.TextAlign != mtaAuto && !s.TextAlignFromAlignAttribute && !s.TextAlignLegacy;
  }
  return false;
}

// The alignment of the cell nearest round ANode that places the tables in it: an align
// attribute's or one inherited from such, not a declaration's.
static THtmlTextAlign CellAlignPlacingTables(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet) {
  return AlignDeclaredOnCell(ANode, AStylesheet) ? mtaAuto : AncestorCellAlign(ANode, AStylesheet);
}

// The room right of a table of a px width standing at its area's start: a label its cell aligns
// is aligned in the cell, not in the whole width (0 where the table is placed otherwise or the room
// is unknown).
static float LooseTableRoom(const THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  const THtmlResolvedStyle& T = E.S;
  if (!(T.WidthPx > 0) || T.WidthPercent > 0 || !std::isfinite(T.WidthPx) || T.MarginLeftAuto || T.MarginRightAuto ||
      T.MarginLeft != 0 || T.MarginRight != 0 || T.FloatKind != mfNone || T.TextDirection == mtdRtl ||
      E.A != mtaAuto || CellAlignPlacingTables(E.Node, AState.Stylesheet) != mtaAuto || !StandsInWalkWidth(E.Node))
    return 0;
  const float room = WalkAreaRoom(AState, E.Node, AState.ViewportWidth);
  return room > T.WidthPx ? room - T.WidthPx : 0;
}

// Where the sole cell of a set width round ANode starts in its area, its table of an automatic
// width centred there by its auto side margins; 0 for any other.
[[gnu::noinline]] static float StartOfCentredSetCell(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode) {
  const THtmlNode* around = ANode ? ANode->Parent : nullptr;
  if (!around || !(IsTag(around, u"td") || IsTag(around, u"th"))) return 0;
  const THtmlNode* table = NearestTable(around);
  const THtmlNode* sole = nullptr;
  if (!table || !TryGetSoleCell(table, sole) || sole != around) return 0;
  std::optional<THtmlResolvedStyle> cellScratch, tableScratch;
  const THtmlResolvedStyle& c = ResolveOwnHtmlNodeStyleRef(around, AState.Stylesheet, cellScratch);
  const THtmlResolvedStyle& t = ResolveOwnHtmlNodeStyleRef(table, AState.Stylesheet, tableScratch);
  if (!(c.WidthPx > 0) || c.WidthPercent > 0 || !std::isfinite(c.WidthPx) || !t.MarginLeftAuto ||
      !t.MarginRightAuto || t.WidthPx > 0 || t.WidthPercent > 0 || t.FloatKind != mfNone)
    return 0;
  const float room = WalkAreaRoom(AState, table, AState.ViewportWidth);
  return room > c.WidthPx && std::isfinite(room) ? (room - c.WidthPx) / 2 : 0;
}

// Whether a table of a px width stands between the wrapper table and its link: the wrapper is
// then at least that wide, whatever the link's width.
[[gnu::noinline]] static bool SizedTableAroundLink(const THtmlNode* ATable, const THtmlNode* ALink,
                                                   THtmlCssStylesheet* AStylesheet) {
  for (const THtmlNode* n = ALink ? ALink->Parent : nullptr; n && n != ATable; n = n->Parent) {
    if (!IsTag(n, u"table")) continue;
    std::optional<THtmlResolvedStyle> scratch;
    if (ResolveOwnHtmlNodeStyleRef(n, AStylesheet, scratch).WidthPx > 0) return true;
  }
  return false;
}

bool CentredOnlyByCenter(const THtmlNode* ATable);

// Whether a wrapper table round a link shrunk to its label stays the table it is, laid out as
// such: a table of a set width is a box of that width, the link inside it where the cell puts it.
// As a box of the link's width, the button would be centred itself where the surroundings centre
// the table, and a table that shrinks round it would be as narrow as the link.
[[gnu::noinline]] static bool KeepsTableBoxAroundLink(const THtmlLayoutBuilderState& AState, const TWalkElement& E,
                                                      const THtmlNode* ACell, const THtmlNode* ALink,
                                                      const THtmlResolvedStyle& ACellStyle) {
  if (SizedTableAroundLink(E.Node, ALink, AState.Stylesheet)) return true;
  if (!(E.S.WidthPx > 0) && !(E.S.WidthPercent > 0 && E.S.WidthPercent < 100)) return false;
  const THtmlTextAlign around = CellAlignPlacingTables(E.Node, AState.Stylesheet);
  const bool placed = E.A == mtaCenter || E.A == mtaRight || around == mtaCenter || around == mtaRight ||
                      E.S.MarginLeftAuto || CentredOnlyByCenter(E.Node);
  // A cell that inherits a declared alignment from outside the table aligns the link in the
  // table's width, which it does not move: the route knows that room only for a table at the
  // start of the walk's own width.
  if (ACellStyle.TextAlign == mtaCenter || ACellStyle.TextAlign == mtaRight) {
    const bool own = ACellStyle.TextAlign != E.S.TextAlign || !TrimmedView(ACell->Attr(u"align")).empty();
    return !own && !placed && !(LooseTableRoom(AState, E) > 0);
  }
  if (placed) return true;
  const THtmlNode* outer = NearestTable(E.Node->Parent);
  if (!outer) return false;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& os = ResolveOwnHtmlNodeStyleRef(outer, AState.Stylesheet, scratch);
  return !(os.WidthPx > 0) && !(os.WidthPercent > 0);
}

// A table's height is its border box's; its one row takes what its frame, spacing and the cell's
// own padding and border leave, and the cell's content stands where its vertical alignment puts it.
// Where the cell's frame and paddings are a box inside the block, that box holds them.
[[gnu::noinline]] static void KeepTableHeightInSoleCell(THtmlLayoutBlock& ABlock, const THtmlNode* ATable,
                                                        const THtmlResolvedStyle& T, const THtmlResolvedStyle& C,
                                                        bool ACellBoxInside) {
  if (!(T.HeightPx > 0) || !std::isfinite(T.HeightPx)) return;
  const float tablePad = T.BorderCollapse ? 0.0f : NonNegativePx(T.PaddingTop) + NonNegativePx(T.PaddingBottom);
  const float frame = StyleBorderSideWidth(T, hbeTop) + StyleBorderSideWidth(T, hbeBottom) + tablePad +
                      2 * NonNegativePx(ResolveTableRowSpacing(ATable, T)) +
                      (ACellBoxInside ? 0.0f
                                      : NonNegativePx(C.PaddingTop) + NonNegativePx(C.PaddingBottom) +
                                            StyleBorderSideWidth(C, hbeTop) + StyleBorderSideWidth(C, hbeBottom));
  const float content = T.HeightPx - frame;
  if (content > ABlock.HeightPx) ABlock.HeightPx = content;
}

[[gnu::noinline]] bool RouteSingleCellWrapper(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  const THtmlNode* cell = nullptr;
  THtmlResolvedStyle cellStyle;
  if (!IsSingleCellWrapperTable(E.Node, E.S, AState.Stylesheet, cell, cellStyle)) return false;
  THtmlResolvedStyle M = MergeContainerStyle(E.S, WithTableAttributeFrame(E.Node, cell, cellStyle));
  // Collapsed borders are never rounded (the fill inside keeps its corners, all but hidden under
  // the square frame).
  if (E.S.BorderCollapse && M.BorderWidth > 0) {
    M.BorderRadius = 0;
    M.BorderCornerRadii = {};
  }
  const THtmlNode* parent = E.Node->Parent;
  // A nested page's text-align is its lines' only: its box alignment tells how it places tables,
  // but for one with an auto side margin of its own, which that margin places.
  if (parent && parent->Kind == hnElement && Trimmed(parent->Attr(u"data-htmlviewer-inherit")) == u"1" &&
      Lower(Trimmed(parent->Attr(u"data-htmlviewer-box-align"))) == u"center" &&
      E.S.MarginLeftAuto == E.S.MarginRightAuto)
    M.MarginLeftAuto = M.MarginRightAuto = true;
  THtmlButton button;
  // A table between the cell and its link that places itself is placed within the cell's content
  // box: in a wrapper of a set width, which the button route does not keep, the cell is laid out
  // as a container of its own.
  const THtmlTextAlign innerAlign = IsSoleLinkContent(cell) ? InnerButtonTableAlign(cell, AState.Stylesheet) : mtaAuto;
  // A wrapper cell of a set height around a further table is a box of that height, which the
  // button route would not keep.
  const auto heldFurtherIn = [&] {
    return cellStyle.HeightPx > 0 && button.Node && NearestTableCell(button.Node->Parent) != cell;
  };
  // A plain inline link in a cell without a frame is a line of the table's own cell: laid out
  // apart from its cell, it would lose the cell that keeps it inline.
  if (IsSoleLinkContent(cell) && IsPlainCellLink(cell, cellStyle, AState.Stylesheet)) return false;
  if (IsSoleLinkContent(cell) && !(innerAlign != mtaAuto && M.WidthPx > 0) &&
      FindButton(E.Node, *E.P, AState.Stylesheet, button) && !heldFurtherIn()) {
    THtmlResolvedStyle& B = button.Style;
    const bool wasInlineBlock = B.IsInlineBlock;
    if (wasInlineBlock && KeepsTableBoxAroundLink(AState, E, cell, button.Node, cellStyle)) return false;
    // A link of a box of its own in a table or cell that paints another round it is laid out in
    // the table, which paints both boxes: the button paints one.
    if (button.Node && IsTag(button.Node, u"a")) {
      std::optional<THtmlResolvedStyle> linkScratch;
      if (OuterBoxShowsRoundLink(ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, linkScratch), E.S,
                                 cellStyle))
        return false;
    }
    bool tableBox = false;
    std::u16string width;
    const bool widthAuto = !TryGetInlineStyleValue(E.Node->Attr(u"style"), u"width", width) ||
                           Lower(width) == u"auto";
    const bool stretched = E.Node->Attr(u"width").empty() && E.Node->Attr(u"class").empty() &&
                           E.Node->Attr(u"id").empty() && widthAuto;
    if ((stretched && (M.BorderRadius > 0 || M.HasShadow || M.BorderWidth > 0)) || button.InlineBlock) {
      // The table shrinks to the link's box: a px width the link sets itself is still its width.
      float ownWidth = 0;
      if (!button.InlineBlock && button.Node && IsTag(button.Node, u"a")) {
        std::optional<THtmlResolvedStyle> linkScratch;
        const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, linkScratch);
        if ((own.IsInlineBlock || own.Display == mdBlock) && own.WidthPx > 0 && std::isfinite(own.WidthPx) &&
            !(own.WidthPercent > 0))
          ownWidth = own.WidthPx;
      }
      B.WidthPx = ownWidth;
      B.WidthPercent = 0;
      B.IsInlineBlock = true;
    }
    // A link shown as a block fills its cell: a set cell width in a table of none is the link's
    // border box, its label wraps inside its paddings and starts where the cell's text does.
    // Shown so by a rule as well as by its own style.
    const auto shownAsBlock = [&] {
      std::optional<THtmlResolvedStyle> linkScratch;
      const THtmlResolvedStyle& own = ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, linkScratch);
      return own.Display == mdBlock && !own.IsInlineBlock;
    };
    if (button.Node && IsTag(button.Node, u"a") && button.Node->Parent == cell && !B.IsInlineBlock && shownAsBlock()) {
      if (B.WidthPx <= 0 && B.WidthPercent <= 0 && cellStyle.WidthPx > 0 && std::isfinite(cellStyle.WidthPx) &&
          E.S.WidthPx <= 0 && E.S.WidthPercent <= 0) {
        B.WidthPx = cellStyle.WidthPx;
        B.BoxSizingKind = mbxBorderBox;
      }
      if (B.TextAlign == mtaAuto && B.TextDirection != mtdRtl) B.TextAlign = mtaLeft;
    }
    // A float inside the wrapper's cell stays in that cell, which holds its floats: the button
    // stands where it floats, at the start or the end of the cell, and nothing after the wrapper
    // flows beside it.
    const bool floatInCell = E.S.FloatKind == mfNone && B.FloatKind != mfNone && button.Node != E.Node;
    const bool floatsRight = floatInCell && B.FloatKind == mfRight;
    if (floatInCell) B.FloatKind = mfNone;
    if (!wasInlineBlock) {
      B.MarginLeftAuto = M.MarginLeftAuto;
      B.MarginRightAuto = M.MarginRightAuto;
    } else if (cellStyle.TextAlign == mtaCenter || cellStyle.TextAlign == mtaRight) {
      // The cell centres (or pushes right) the label inside the table's box, not the table: a
      // table that shrinks to the label stays where it stands; one of a set width that paints the
      // cell is a box of that width about the aligned label; otherwise the label is aligned in the
      // whole width (pushed right only in a table that fills it), or in the cell where the table of a
      // set width stands at the start.
      const bool sized = E.S.WidthPx > 0 || E.S.WidthPercent > 0;
      if (sized && E.S.WidthPercent < 100 && (PaintsBox(cellStyle) || PaintsBox(E.S)) && !B.MarginLeftAuto &&
          !B.MarginRightAuto) {
        B.WidthPx = E.S.WidthPercent > 0 ? 0 : E.S.WidthPx;
        B.WidthPercent = E.S.WidthPercent;
        B.BoxSizingKind = mbxBorderBox;
        tableBox = true;
        B.TextAlign = cellStyle.TextAlign;
      } else if (sized && cellStyle.TextAlign == mtaCenter) {
        B.MarginLeftAuto = B.MarginRightAuto = true;
        B.MarginRight += LooseTableRoom(AState, E);
      } else if (sized && cellStyle.TextAlign == mtaRight && LooseTableRoom(AState, E) > 0) {
        B.MarginLeftAuto = true;
        B.MarginRightAuto = false;
        B.MarginRight += LooseTableRoom(AState, E);
      } else if (E.S.WidthPercent >= 100) {
        // The button's band is the whole width only when the table fills it.
        B.MarginLeftAuto = true;
        B.MarginRightAuto = false;
      }
    }
    if (floatInCell) {
      B.MarginLeftAuto = floatsRight;
      B.MarginRightAuto = !floatsRight;
    }
    for (THtmlTextAlign align : {floatInCell ? mtaAuto : CellAlignPlacingTables(E.Node, AState.Stylesheet),
                                 floatInCell ? mtaAuto : E.A, floatInCell ? mtaAuto : innerAlign}) {
      if (align == mtaCenter) B.MarginLeftAuto = B.MarginRightAuto = true;
      else if (align == mtaRight) {
        B.MarginLeftAuto = true;
        B.MarginRightAuto = false;
      }
    }
    // A table between the cell and the link held at its start stands at the start of a wrapper
    // that fills its band: at the start of the cell of a set width round that wrapper.
    if (innerAlign == mtaLeft && E.S.WidthPercent >= 100) {
      B.MarginLeftAuto = B.MarginRightAuto = false;
      B.MarginLeft += StartOfCentredSetCell(AState, E.Node);
    }
    // The wrapper cell's paddings still lie around the button: it is aligned inside them. When
    // the button's box is the cell itself (a link without paddings of its own), they are already
    // the button's paddings.
    const bool cellIsChrome = !button.OwnPadding && button.Node && NearestTableCell(button.Node->Parent) == cell;
    const auto pad = [cellIsChrome](float v) { return !cellIsChrome && std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
    // The wrapper table's own vertical margins stay outside the button, also when the button's
    // style came from a table further in. They are plain block margins and collapse with the
    // neighbours'; the cell spacing and paddings inside the table are added as insets below.
    if (std::isfinite(M.MarginTop)) B.MarginTop = std::max(B.MarginTop, M.MarginTop);
    if (std::isfinite(M.MarginBottom)) B.MarginBottom = std::max(B.MarginBottom, M.MarginBottom);
    // The column spacing stands between the table's edge and the cell, unless the button's box
    // is the table's own border box.
    const float colGap = tableBox ? 0 : NonNegativePx(ResolveTableCellSpacing(E.Node, E.S));
    // So does the cell's border, unless the button took it over as its own.
    std::optional<THtmlResolvedStyle> ownScratch;
    const float linkBorder =
        button.Node ? ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, ownScratch).BorderWidth : 0.0f;
    const bool cellFrame = !cellIsChrome && !tableBox && (linkBorder > 0 || B.BorderWidth <= 0);
    const auto sideOf = [](const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge) {
      if (!(AStyle.BorderWidth > 0)) return 0.0f;
      if (!AStyle.BorderEdges.Empty() && !AStyle.BorderEdges.Contains(AEdge)) return 0.0f;
      const float side = AStyle.BorderSideWidths[AEdge];
      return std::isfinite(side) && side > 0 ? side : AStyle.BorderWidth;
    };
    // The cells of the tables between the wrapper cell and the link frame it as well.
    std::vector<THtmlResolvedStyle> innerCells;
    if (cellFrame && button.Node)
      for (const THtmlNode* n = button.Node->Parent; n && n != cell && innerCells.size() < kHtmlMaxNesting; n = n->Parent)
        if (IsTag(n, u"td") || IsTag(n, u"th")) {
          std::optional<THtmlResolvedStyle> innerScratch;
          innerCells.push_back(ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, innerScratch));
        }
    // The margins and spacing of the tables inside the cell, and the paddings of the cells, lie
    // within its paddings and collapse with nothing.
    const THtmlButtonInsets insets = ButtonInnerInsets(cell, AState.Stylesheet, false);
    // The one border round a link without a border of its own, with no paddings between them, is
    // painted as the button's border: the button's box is then that cell's border box.
    const auto paddingOf = [](const THtmlResolvedStyle& AStyle) {
      float sum = 0;
      for (float v : {AStyle.PaddingLeft, AStyle.PaddingRight, AStyle.PaddingTop, AStyle.PaddingBottom})
        sum += std::isfinite(v) ? std::max(0.0f, v) : 1.0f;
      return sum;
    };
    const THtmlResolvedStyle* taken = nullptr;
    if (cellFrame && linkBorder <= 0 && B.BorderWidth <= 0) {
      std::vector<const THtmlResolvedStyle*> chain;  // from the link outwards
      for (const THtmlResolvedStyle& inner : innerCells) chain.push_back(&inner);
      chain.push_back(&cellStyle);
      int bordered = 0;
      bool tight = true;
      for (const THtmlResolvedStyle* c : chain) {
        const bool framed = c->BorderWidth > 0 && std::isfinite(c->BorderWidth);
        if (!taken && tight && framed && paddingOf(*c) <= 0) taken = c;
        if (paddingOf(*c) > 0 && !taken) tight = false;
        bordered += framed;
      }
      const bool insetInside = insets.Left > 0 || insets.Top > 0 || insets.Right > 0 || insets.Bottom > 0;
      if (bordered != 1 || (taken == &cellStyle && insetInside)) taken = nullptr;
    }
    if (taken) {
      B.BorderWidth = taken->BorderWidth;
      B.BorderColor = taken->BorderColor;
      B.BorderDashed = taken->BorderDashed;
      B.BorderEdges = taken->BorderEdges;
      B.BorderSideWidths = taken->BorderSideWidths;
      B.BorderSideColors = taken->BorderSideColors;
      if (taken->BorderRadius > 0) B.BorderRadius = taken->BorderRadius;
    }
    const auto frame = [&](THtmlBorderEdge AEdge) {
      if (!cellFrame) return 0.0f;
      float width = taken == &cellStyle ? 0.0f : sideOf(cellStyle, AEdge);
      for (const THtmlResolvedStyle& inner : innerCells)
        if (&inner != taken) width += sideOf(inner, AEdge);
      return width;
    };
    // The table's own padding lies round its spacing, in a table of separate borders.
    const auto tablePad = [&](float v) {
      return !tableBox && !E.S.BorderCollapse && std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    };
    B.MarginLeft += tablePad(E.S.PaddingLeft) + colGap + pad(cellStyle.PaddingLeft) + frame(hbeLeft) + insets.Left;
    B.MarginRight += tablePad(E.S.PaddingRight) + colGap + pad(cellStyle.PaddingRight) + frame(hbeRight) + insets.Right;
    // The table's own side margins stand outside it, as its vertical ones do, when the button is
    // a link inside it and not the table itself, inline-block or not.
    if (button.Node && button.Node != E.Node) {
      if (!E.S.MarginLeftAuto && std::isfinite(E.S.MarginLeft)) B.MarginLeft += E.S.MarginLeft;
      if (!E.S.MarginRightAuto && std::isfinite(E.S.MarginRight)) B.MarginRight += E.S.MarginRight;
    }
    // The wrapper's width held the paddings that now stand beside the button: a button as wide as
    // the wrapper is as wide as what they leave.
    const float sides = pad(cellStyle.PaddingLeft) + pad(cellStyle.PaddingRight) + tablePad(E.S.PaddingLeft) +
                        tablePad(E.S.PaddingRight);
    if (sides > 0 && !B.IsInlineBlock && E.S.WidthPx > 0 && button.Node) {
      std::optional<THtmlResolvedStyle> linkScratch;
      const THtmlResolvedStyle& link = ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, linkScratch);
      const auto wrapperWide = [&](float AWidth) { return std::abs(AWidth - E.S.WidthPx) < 0.5f; };
      if (link.WidthPx <= 0 && link.WidthPercent <= 0 && link.MaxWidthPx <= 0) {
        if (wrapperWide(B.WidthPx)) B.WidthPx = std::max(1.0f, B.WidthPx - sides);
        if (wrapperWide(B.MaxWidthPx)) {
          B.MaxWidthPx = std::max(1.0f, B.MaxWidthPx - sides);
          if (B.WidthPercent >= 100) B.WidthPercent = 0;
        }
      }
    }
    // Breaks around the button are lines of their own inside those paddings, as in a browser.
    std::vector<const THtmlNode*> before, after;
    ButtonCellBreakLines(cell, before, after);
    // The row spacing lies inside the table's box, above and below its one row.
    const float rowGap = NonNegativePx(ResolveTableRowSpacing(E.Node, E.S));
    const float padTop = tablePad(E.S.PaddingTop), padBottom = tablePad(E.S.PaddingBottom);
    const float insetTop =
        before.empty() ? padTop + rowGap + pad(cellStyle.PaddingTop) + frame(hbeTop) + insets.Top : 0;
    const float insetBottom =
        after.empty() ? padBottom + rowGap + pad(cellStyle.PaddingBottom) + frame(hbeBottom) + insets.Bottom : 0;
    B.MarginTop += insetTop;
    B.MarginBottom += insetBottom;
    for (size_t i = 0; i < before.size(); ++i)
      AppendBreakLine(AState, before[i], cellStyle, i == 0 ? padTop + rowGap + pad(cellStyle.PaddingTop) : 0, 0);
    // The table's own margins still collapse with the neighbours'; what lies inside the cell
    // (its paddings, the margins further in) stands apart as an inset.
    // A floated table's margins collapse with none.
    const bool collapses = before.empty() && after.empty() && E.S.FloatKind == mfNone;
    const size_t count = AState.Blocks.size();
    AppendAtomicBlock(AState, mlbButton, button.Text, button.Href, B, mlsCta, E.Node, 0, 0);
    if (AState.Blocks.size() > count) {
      THtmlLayoutBlock& added = AState.Blocks.back();
      added.AllowAdjacentParagraphMarginCollapse = collapses;
      if (collapses && insetTop > 0) added.Rare.Mut().MarginTopInset = insetTop;
      if (collapses && insetBottom > 0) added.Rare.Mut().MarginBottomInset = insetBottom;
      // The label's line holds the strut of the box around the link, the cell's font as a rule;
      // in quirks mode a line whose text lies only in the link is the link's own.
      if (button.Node && IsTag(button.Node, u"a") && added.Kind == mlbButton) {
        std::optional<THtmlResolvedStyle> linkScratch;
        const THtmlResolvedStyle& link = ResolveOwnHtmlNodeStyleRef(button.Node, AState.Stylesheet, linkScratch);
        // A block link holds lines of its own, on the strut of its own font.
        const bool ownLines = link.Display == mdBlock && !link.IsInlineBlock;
        const THtmlResolvedStyle around = HtmlStylesLineHeightQuirk() || ownLines
                                              ? B
                                              : LinkParentStyle(cell, cellStyle, button.Node, AState.Stylesheet);
        if (around.FontSize > 0 && std::isfinite(around.FontSize)) {
          added.Rare.Mut().StrutFontSize = around.FontSize;
          added.Rare.Mut().StrutLineHeight = around.LineHeight;
          // A plain link's label shares the cell's line, so it sits on the baseline of the
          // cell's face, which may reach above and below the label's own.
          if (!link.IsInlineBlock && link.Display == mdInline && !HtmlStylesLineHeightQuirk()) {
            float above = 0, below = 0;
            LineHalves(&around.FontFamily, std::min(around.FontSize, 1000.0f), around.LineHeight, above, below);
            added.Rare.Mut().LineStrutAscent = std::max(0.0f, above);
            added.Rare.Mut().LineStrutDescent = std::max(0.0f, below);
          }
        }
      }
    }
    for (size_t i = 0; i < after.size(); ++i)
      AppendBreakLine(AState, after[i], cellStyle, 0, i + 1 == after.size() ? rowGap + pad(cellStyle.PaddingBottom) + padBottom : 0);
    return true;
  }
  if (IsPromotedContainerCandidate(cell, AState.Stylesheet) && !IsImageWrapperTable(E.Node)) {
    WidenToLeastContent(M, cell, cellStyle, AState.Stylesheet, E.S);
    const size_t before = AState.Blocks.size();
    // A line of text around an inline table stays one line of the cell.
    std::u16string html;
    if (std::any_of(cell->Children.begin(), cell->Children.end(),
                    [](const auto& c) { return c->Kind == hnElement && WalkIsTag(c.get(), u"table"); }))
      html = InlineTableLineHtml(cell, M, AState.Stylesheet, AncestorContentWidth(cell, M, AState.Stylesheet));
    if (html.empty()) html = SerializeStyledChildrenHtml(cell, M, AState.Stylesheet);
    if (!Candidate(AState, E, std::move(html), false, &M, cell)) return false;
    if (AState.Blocks.size() > before) {
      const bool cellBoxInside = PlaceWrapperCellSpacing(AState.Blocks.back(), E.Node, E.S, cellStyle);
      KeepTableHeightInSoleCell(AState.Blocks.back(), E.Node, E.S, WithTableAttributeFrame(E.Node, cell, cellStyle),
                                cellBoxInside);
    }
    return true;
  }
  return false;
}

// An element child that is an inline block with text (the label span of a block link).
bool HoldsInlineBlockChild(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), S, ASheet, scratch);
    if (cs.IsInlineBlock && cs.Display != mdHidden && !Blank(zef::html::layout::NodeTextContent(c.get()))) return true;
  }
  return false;
}

bool Candidate(THtmlLayoutBuilderState& AState, TWalkElement& E, std::u16string AHtml, bool AForce,
               const THtmlResolvedStyle* AStyle, const THtmlNode* ANode);
std::u16string ChildrenHtml(const THtmlLayoutBuilderState& AState, const TWalkElement& E);

// An inline-block laid out as a box of its own round its content, at the start of its line: a box
// that shrinks to its content there (the line's centring or end would need its width first).
[[gnu::noinline]] bool RouteInlineBoxOfItsOwn(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  if (!E.P || E.P->TextDirection == mtdRtl || E.S.MarginLeftAuto || E.S.MarginRightAuto) return false;
  if (E.P->TextAlign != mtaCenter && E.P->TextAlign != mtaRight)
    return Candidate(AState, E, ChildrenHtml(AState, E), true, nullptr, nullptr);
  // On a centred or right-aligned line the box shrinks to its content and stands where the line
  // puts it, as a box of auto side margins would.
  auto placed = std::make_unique<THtmlResolvedStyle>(E.S);
  placed->MarginLeftAuto = true;
  placed->MarginRightAuto = E.P->TextAlign == mtaCenter;
  return Candidate(AState, E, ChildrenHtml(AState, E), true, placed.get(), nullptr);
}

// A filled or framed box whose content is inline-blocks alone (no links), framed itself, or round
// one that paints a box of its own, or round several.
[[gnu::noinline]] bool PaintsBoxRoundInlineBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                                  THtmlCssStylesheet* ASheet) {
  if (S.BackgroundColor == 0 && !(S.BorderWidth > 0)) return false;
  int boxes = 0;
  bool painted = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && Blank(c->Text)) continue;
    if (c->Kind == hnComment) continue;
    // A link is a button that the link route boxes with what is round it.
    if (c->Kind != hnElement || WalkIsTag(c.get(), u"a")) return false;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), S, ASheet, scratch);
    if (cs.Display == mdHidden) continue;
    if (!cs.IsInlineBlock || cs.FloatKind != mfNone || cs.PositionKind != mpStatic ||
        Blank(zef::html::layout::NodeTextContent(c.get())))
      return false;
    ++boxes;
    painted = painted || cs.BackgroundColor != 0 || cs.BorderWidth > 0;
  }
  return boxes > 0 && (S.BorderWidth > 0 || painted || boxes > 1);
}

// A set height of the one row is the least border-box height of its one cell: the box made of that
// cell holds it (its HeightPx is of the content, inside the cell's paddings and border).
void KeepSoleRowHeight(THtmlResolvedStyle& AStyle, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                       THtmlCssStylesheet* ASheet, const THtmlResolvedStyle& ATableStyle) {
  const THtmlNode* row = ACell->Parent;
  if (!row || row->Kind != hnElement || !AsciiSameText(row->TagName, u"tr")) return;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& rs = ResolveHtmlNodeStyleRef(row, ATableStyle, ASheet, scratch);
  if (!(rs.HeightPx > 0) || !std::isfinite(rs.HeightPx)) return;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  const auto side = [&ACellStyle, &px](THtmlBorderEdge AEdge) {
    const float own = px(ACellStyle.BorderSideWidths[AEdge]);
    if (own > 0) return own;
    return ACellStyle.BorderEdges.Empty() || ACellStyle.BorderEdges.Contains(AEdge) ? px(ACellStyle.BorderWidth)
                                                                                     : 0.0f;
  };
  const float frame = px(ACellStyle.PaddingTop) + px(ACellStyle.PaddingBottom) + side(hbeTop) + side(hbeBottom);
  AStyle.HeightPx = std::max(AStyle.HeightPx, rs.HeightPx - frame);
}

bool RoutePromotedWrapper(THtmlLayoutBuilderState& AState, TWalkElement& E, bool ABuilderSection) {
  std::u16string html = PromotedContainerSourceHtml(AState, E.Node, E.S);
  THtmlResolvedStyle style = E.S;
  const THtmlNode* cell = nullptr;
  std::optional<THtmlResolvedStyle> cellStyleScratch;
  const THtmlResolvedStyle* cellStyleOf = nullptr;
  if (TryGetSoleCell(E.Node, cell)) {
    const THtmlResolvedStyle& cellStyle = ResolveHtmlNodeStyleRef(cell, E.S, AState.Stylesheet, cellStyleScratch);
    cellStyleOf = &cellStyle;
    style = MergeContainerStyle(E.S, WithTableAttributeFrame(E.Node, cell, cellStyle));
    KeepSoleRowHeight(style, cell, cellStyle, AState.Stylesheet, E.S);
    if (E.Tag == u"table") WidenToLeastContent(style, cell, cellStyle, AState.Stylesheet, E.S);
    if (ABuilderSection && E.Tag == u"table") {
      if (E.S.WidthPx > 0) {
        style.WidthPx = E.S.WidthPx;
        style.WidthPercent = 0;
      } else if (E.S.WidthPercent > 0) {
        style.WidthPercent = E.S.WidthPercent;
        style.WidthPx = 0;
      }
      style.BoxSizingKind = mbxBorderBox;
      html = ForceTableTagFullWidth(html);
    }
  }
  const size_t before = AState.Blocks.size();
  if (!Candidate(AState, E, std::move(html), false, &style)) return false;
  // The table's own box is laid out from its cell's content alone. A box that paints the cell's
  // background alone would paint it over the spacing too: around a table that paints nothing, the
  // spacing stands outside the cell's box instead.
  if (cellStyleOf && E.Tag == u"table" && AState.Blocks.size() > before) {
    const bool cellBoxInside = PlaceWrapperCellSpacing(AState.Blocks.back(), E.Node, E.S, *cellStyleOf);
    KeepTableHeightInSoleCell(AState.Blocks.back(), E.Node, E.S, WithTableAttributeFrame(E.Node, cell, *cellStyleOf),
                              cellBoxInside);
  }
  return true;
}

// Routes 2 to 14.
[[gnu::noinline]] bool RouteTemplates(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  const THtmlResolvedStyle& S = E.S;
  // Asked only where a route needs it: it walks the subtree.
  int structuredState = -1;
  auto structured = [&] {
    if (structuredState < 0) structuredState = IsStructuredContent(E.Node) ? 1 : 0;
    return structuredState == 1;
  };
  const bool cellTag = E.Tag == u"td" || E.Tag == u"th";
  // 2. Structured quotes.
  if (E.Tag == u"blockquote") {
    int32_t blocks = 0;
    for (std::u16string_view t : {u"p", u"div", u"blockquote", u"center", u"pre", u"section", u"article"})
      blocks += CountDescendantTags(E.Node, t, 1);
    if ((blocks > 0 || structured()) && Candidate(AState, E, ChildrenHtml(AState, E), true)) return true;
  }
  // 3. Block links.
  // A painted one holding a block or an inline block keeps its box too: its padding and border are
  // its own, and walked through they would become its first and last block's margins.
  if (E.Tag == u"a" && S.Display == mdBlock && !S.IsInlineBlock && !S.IsFlexContainer &&
      (CountTextBlockChildren(E.Node) > 1 ||
       (PaintsBox(S) && (CountTextBlockChildren(E.Node, S, sheet) > 0 || HoldsInlineBlockChild(E.Node, S, sheet)))) &&
      Candidate(AState, E, ChildrenHtml(AState, E), true))
    return true;
  // 4. Hero sections.
  if (IsWrapperTag(E.Tag) && !S.IsFlexContainer && IsHeroNamed(E) && HasBackground(E) &&
      Candidate(AState, E, ChildrenHtml(AState, E), false))
    return true;
  // 5. Hero cells.
  if (cellTag) {
    if (const THtmlNode* hero = FindHeroSectionChild(E.Node)) {
      std::optional<THtmlResolvedStyle> heroStyleScratch;
      const THtmlResolvedStyle& heroStyle = ResolveHtmlNodeStyleRef(hero, S, sheet, heroStyleScratch);
      if (Candidate(AState, E, ChildrenHtml(AState, E), false, &heroStyle, hero)) return true;
    }
  }
  // 6. Template cells.
  if (cellTag &&
      (E.Id.rfind(u"template", 0) == 0 ||
       ContainsAnyLowerText(E.Class, {u"container", u"columnwrapper", u"columncontainer", u"headercontainer",
                                      u"bodycontainer", u"footercontainer"})) &&
      (structured() || ContainsTable(E.Node)) && Candidate(AState, E, ChildrenHtml(AState, E), false))
    return true;
  // 7. Styled structured cells.
  if (cellTag && HasBackgroundColorOrAttribute(E) && structured() &&
      Candidate(AState, E, ChildrenHtml(AState, E), false))
    return true;
  // 8. Flex containers.
  if (S.IsFlexContainer) {
    if (IsBlockFlexRow(E.Node, S, sheet)) {
      AppendAtomicBlock(AState, mlbContainer, u"", u"", S, E.Section, E.Node, 0, 0);
      VisitChildren(AState, E.Node, S, mtaAuto, E.Depth);
      return true;
    }
    if (Candidate(AState, E, FlexContainerToTableHtml(AState, E.Node, S), true)) return true;
    if (CountContentChildren(E.Node) == 1) {
      VisitChildren(AState, E.Node, S, FlexRowAlign(S, E.A), E.Depth);
      return true;
    }
  }
  // A grid of block items without a box of its own, under the same conditions: the container's
  // block carries the tracks, and the kernel places the items on them.
  if (S.IsGridContainer && !S.IsFlexContainer) {
    THtmlResolvedStyle rowTest = S;
    rowTest.IsFlexContainer = true;
    rowTest.FlexGap = 0;
    if (IsBlockFlexRow(E.Node, rowTest, sheet)) {
      AppendAtomicBlock(AState, mlbContainer, u"", u"", S, E.Section, E.Node, 0, 0);
      VisitChildren(AState, E.Node, S, mtaAuto, E.Depth);
      return true;
    }
  }
  // 9. Structured block links.
  if (E.Tag == u"a" && S.Display == mdBlock && PaintsBox(S) && structured() &&
      Candidate(AState, E, ChildrenHtml(AState, E), false))
    return true;
  // An inline-block painting its own box round inline-blocks, framed or round one that paints a box
  // of its own or round several: a box of its own round them, where both boxes are painted.
  if (S.IsInlineBlock && S.Display == mdBlock && S.FloatKind == mfNone && S.PositionKind == mpStatic &&
      !S.IsFlexContainer && !S.IsGridContainer && E.Tag != u"a" && PaintsBoxRoundInlineBlocks(E.Node, S, sheet) &&
      RouteInlineBoxOfItsOwn(AState, E))
    return true;
  // A line of text around an inline table of rows: one row of the text and the table, on one baseline.
  // (The line's room is looked up only for a block with a table child: the look-up climbs the tree.)
  if (S.Display == mdBlock && !E.Heavy &&
      (std::any_of(E.Node->Children.begin(), E.Node->Children.end(),
                   [](const auto& c) { return c->Kind == hnElement && WalkIsTag(c.get(), u"table"); }) ||
       HoldsInlineBlockOfBlocks(E.Node, S, sheet)) &&
      Candidate(AState, E,
                InlineTableLineHtml(E.Node, S, sheet,
                                    LineRoomOfBlock(AState, E.Node).value_or(AncestorContentWidth(E.Node, S, sheet))),
                true))
    return true;
  // 10. Inline-block fallback.
  if (S.Display == mdBlock && Candidate(AState, E, BuilderInlineBlockFallbackHtml(AState, E.Node, S), true))
    return true;
  // 11. Single-cell wrappers.
  if (RouteSingleCellWrapper(AState, E)) return true;
  // 12, 13. Promotable wrapper tables and builder section containers.
  if (IsPromotableWrapperTable(E.Node, S, sheet) && IsPromotedContainerCandidate(E.Node, sheet) &&
      RoutePromotedWrapper(AState, E, false))
    return true;
  if (IsBuilderSectionContainer(E.Node, S) && IsPromotedContainerCandidate(E.Node, sheet) &&
      RoutePromotedWrapper(AState, E, true))
    return true;
  // 14. Full-width cell promotion.
  {
    const THtmlNode* cell = nullptr;
    auto merged = std::make_unique<THtmlResolvedStyle>();
    if (TryPromoteFullWidthCell(E.Node, S, sheet, cell, *merged)) {
      VisitChildren(AState, cell, *merged, E.A, E.Depth);
      return true;
    }
  }
  return false;
}

void AppendPaddingSpacer(THtmlLayoutBuilderState& AState, const TWalkElement& E, float APadding) {
  if (APadding <= 0) return;
  auto s = std::make_unique<THtmlResolvedStyle>(E.S);
  s->MarginTop = s->MarginBottom = s->MarginLeft = s->MarginRight = 0;
  s->MarginLeftAuto = s->MarginRightAuto = false;
  s->PaddingLeft = s->PaddingTop = s->PaddingRight = s->PaddingBottom = 0;
  s->PaddingLeftPercent = s->PaddingTopPercent = s->PaddingRightPercent = s->PaddingBottomPercent = 0;
  s->HeightPx = s->MinHeightPx = APadding;
  AppendAtomicBlock(AState, mlbContainer, u"", u"", *s, E.Section, E.Node, 0, APadding);
}

// Routes 15 to 17.
// The box alignment a div's align attribute gives its block-level children (center, middle,
// right), as -webkit-center and -webkit-right do: a child narrower than the div is centred or
// pushed right, not only its text. A style sheet's text-align on the div replaces the attribute.
THtmlTextAlign DivAlignForChildren(const TWalkElement& E) {
  // That alignment is inherited: a block placed by it places its own narrow children the same
  // way, unless it sets a text alignment of its own.
  if ((E.A == mtaCenter || E.A == mtaRight) && E.S.TextAlign == E.A && E.P && E.P->TextAlign == E.A &&
      Trimmed(E.Node->Attr(u"align")).empty())
    return E.A;
  // center's own -webkit-center places its blocks as align="center" does, until a rule replaces it.
  if (E.Tag == u"center") return E.S.TextAlign == mtaCenter && E.S.TextAlignFromAlignAttribute ? mtaCenter : mtaAuto;
  if (E.Tag != u"div") return mtaAuto;
  const std::u16string a = Lower(Trimmed(E.Node->Attr(u"align")));
  const THtmlTextAlign want = a == u"center" || a == u"middle" ? mtaCenter : a == u"right" ? mtaRight : mtaAuto;
  if (want == mtaAuto) return mtaAuto;
  // "middle" sets no text alignment of its own: only a rule's differs from the inherited one.
  // Any declaration replaces the attribute, also one of the same value: a plain text-align
  // centres only the lines, not the blocks.
  const bool kept = (E.S.TextAlign == want && E.S.TextAlignFromAlignAttribute) ||
                    (a == u"middle" && E.P && E.S.TextAlign == E.P->TextAlign);
  return kept ? want : mtaAuto;
}

// A table's box alignment already takes a center element around it, and the blocks in its cells
// are not centred by it (in either mode), so nothing more is handed on to the table.
// Kept out of line: the walk's frame is on every level of a deep tree.
[[gnu::noinline]] bool CentredOnlyByCenter(const THtmlNode* ATable) {
  size_t steps = 0;
  for (const THtmlNode* n = ATable->Parent; n && n->Kind == hnElement && steps < 32; n = n->Parent, ++steps) {
    if (WalkIsTag(n, u"table") || WalkIsTag(n, u"td") || WalkIsTag(n, u"th") || WalkIsTag(n, u"body")) return false;
    if (!Trimmed(n->Attr(u"align")).empty()) return false;
    if (WalkIsTag(n, u"center")) return true;
  }
  return false;
}

// A block of a set width inside such a div takes auto side margins: its margin box, own margins
// included, is centred or pushed right.
void AlignBlockInLegacyDiv(THtmlLayoutBlock& B, THtmlTextAlign AAlign) {
  if (AAlign != mtaCenter && AAlign != mtaRight) return;
  if (B.MarginLeftAuto || B.MarginRightAuto || B.FloatKind != mfNone) return;
  if (!(B.WidthPx > 0) && !(B.WidthPercent > 0 && B.WidthPercent < 100) && !(B.MaxWidthPx > 0) &&
      !(B.Rare->MaxWidthPercent > 0 && B.Rare->MaxWidthPercent < 100))
    return;
  B.MarginLeftAuto = true;
  B.MarginRightAuto = AAlign == mtaCenter;
}

// The container a wrapper became, placed as its legacy-aligned parent div places it.
void AlignWrapperBlock(THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  if (E.A != mtaAuto && !AState.Blocks.empty() && AState.Blocks.back().SourceNodeId == LayoutSourceNodeId(E.Node))
    AlignBlockInLegacyDiv(AState.Blocks.back(), E.A);
}

bool IsFloatedBox(const THtmlResolvedStyle& S) {
  return S.FloatKind != mfNone && S.Display == mdBlock && !S.IsInlineBlock && S.PositionKind != mpAbsolute;
}

// A floated box that holds blocks of its own: block-level tags, or children a rule makes blocks
// (a link of display:block is a block box of the float as a div would be).
bool IsBlockFloat(const THtmlResolvedStyle& S, const THtmlNode* ANode, THtmlCssStylesheet* ASheet) {
  if (!IsFloatedBox(S)) return false;
  if (HasBlockLevelContent(ANode)) return true;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement) {
      const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c.get(), S, ASheet);
      if (cs.Display == mdBlock && !cs.IsInlineBlock && cs.FloatKind == mfNone && cs.PositionKind != mpAbsolute)
        return true;
      // So is an inline-block: laid out as a box of its own, it still stands inside the float's.
      if (cs.IsInlineBlock && cs.PositionKind != mpAbsolute) return true;
    }
  return false;
}

// Whether a child box of the element floats: it stands at the element's edges, not the page's.
// A floated phrase element is a block box as a floated div is.
[[gnu::noinline]] bool HoldsFloatedBox(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const std::u16string tag = Lower(c->TagName);
    if (IsWrapperTag(tag) && IsFloatedBox(ResolveHtmlNodeStyle(c.get(), S, ASheet))) return true;
    if (AsciiMatchText(tag, {u"span", u"a", u"font", u"b", u"strong", u"em", u"i", u"small", u"label"})) {
      const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c.get(), S, ASheet);
      if (cs.FloatKind != mfNone && cs.PositionKind == mpStatic && cs.Display == mdInline && !cs.IsInlineBlock)
        return true;
    }
  }
  return false;
}

// Whether a child box, picture or table of the element floats.
bool HoldsFloatOfItsOwn(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const std::u16string tag = Lower(c->TagName);
    if (!IsWrapperTag(tag) && tag != u"img" && tag != u"table") continue;
    const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c.get(), S, ASheet);
    if (cs.FloatKind != mfNone && cs.PositionKind != mpAbsolute && cs.Display != mdHidden) return true;
  }
  return false;
}

// Whether a float stands inside a child in the flow that makes no formatting context of its own
// (a plain block, through more such blocks): the element's context holds it as its own.
[[gnu::noinline]] bool HoldsFloatInPlainChild(const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                              THtmlCssStylesheet* ASheet) {
  int budget = 64;
  const auto holds = [&](const auto& self, const THtmlNode* AParent, const THtmlResolvedStyle& AStyle, int ADepth,
                         bool AInPlain) -> bool {
    for (const auto& c : AParent->Children) {
      if (c->Kind != hnElement) continue;
      if (--budget < 0) return false;
      std::optional<THtmlResolvedStyle> scratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), AStyle, ASheet, scratch);
      if (cs.Display == mdHidden || cs.PositionKind == mpAbsolute) continue;
      if (cs.FloatKind != mfNone) {
        if (AInPlain) return true;
        continue;
      }
      const bool plain = cs.Display == mdBlock && !cs.IsInlineBlock && !cs.IsFlowRoot && !cs.OverflowHidden &&
                         !cs.IsFlexContainer && !cs.IsGridContainer &&
                         (IsWrapperTag(Lower(c->TagName)) || WalkIsTag(c.get(), u"p"));
      if (plain && ADepth < 4 && self(self, c.get(), cs, ADepth + 1, true)) return true;
    }
    return false;
  };
  return holds(holds, ANode, S, 0, false);
}

// Whether the element's content is floats alone: no text, every element child floated, hidden or
// placed absolutely, one floated at least. Just after a float the element is left to the flow,
// which sets it beside that float.
bool HoldsFloatsOnly(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  const THtmlNode* before = nullptr;
  if (ANode->Parent)
    for (const auto& c : ANode->Parent->Children) {
      if (c.get() == ANode) break;
      if (c->Kind == hnElement) before = c.get();
    }
  if (before && ResolveHtmlNodeStyle(before, S, ASheet).FloatKind != mfNone) return false;
  bool floated = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !zef::html::detail::TrimmedView(c->Text).empty()) return false;
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c.get(), S, ASheet);
    if (cs.Display == mdHidden || cs.PositionKind == mpAbsolute) continue;
    if (cs.FloatKind == mfNone) return false;
    floated = true;
  }
  return floated;
}

// Whether a child table of the element floats (align="left" or "right").
bool HoldsFloatedTable(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && WalkIsTag(c.get(), u"table") && ResolveHtmlNodeStyle(c.get(), S, ASheet).FloatKind != mfNone)
      return true;
  return false;
}

// Tables narrower than a sized element, placed by their own align or auto margins, by the
// element's legacy align or (a lone inline-level one) its text-align, or left at the start of an
// element its auto margins centre: they stand within the element's box, not in the area the
// element stands in. That holds for a stack of them
// too (the line tables of wrapped inline blocks), which the walk would otherwise hand on one by one.
bool HoldsNarrowTableToPlace(const TWalkElement& E, THtmlCssStylesheet* ASheet) {
  const THtmlResolvedStyle& S = E.S;
  const float limit = S.WidthPx > 0 ? S.WidthPx : S.MaxWidthPx;
  if (!(limit > 0) || S.WidthPercent > 0 || S.MaxWidthPercent > 0 || HasDirectText(E.Node)) return false;
  bool placed = false, any = false, inlineAlone = false;
  for (const auto& c : E.Node->Children) {
    if (c->Kind != hnElement) continue;
    if (!WalkIsTag(c.get(), u"table")) return false;
    const THtmlResolvedStyle ts = ResolveHtmlNodeStyle(c.get(), S, ASheet);
    if (ts.Display == mdHidden || ts.FloatKind != mfNone || ts.WidthPercent > 0 || ts.WidthPx >= limit) return false;
    placed = placed || ts.MarginLeftAuto;
    // A lone inline-level one is an atomic inline of the element's line, which its text-align places.
    inlineAlone = !any && ts.IsInlineBlock && (S.TextAlign == mtaCenter || S.TextAlign == mtaRight);
    any = true;
  }
  placed = placed || inlineAlone;
  if (!any) return false;
  const std::u16string own = Lower(Trimmed(E.Node->Attr(u"align")));
  return placed || own == u"center" || own == u"right" || E.A == mtaCenter || E.A == mtaRight ||
         (S.MarginLeftAuto && S.MarginRightAuto);
}

void KeepInlineTableStrutBelow(THtmlLayoutBuilderState& AState, size_t AFirst, float ABelow);

// An inline-block whose content made one block of a nested element fills its padding box round
// that block: the block takes its fill and its paddings, which no longer lie outside it as insets.
// Out of line: the walk's frames stay small.
[[gnu::noinline]] void HandFillToLoneInnerBlock(THtmlLayoutBuilderState& AState, size_t AFirst,
                                                TDroppedBlockEdges& AOwn, TAlphaColor AFill) {
  if (AFill == 0 || !AOwn.Eligible || AState.Blocks.size() != AFirst + 1) return;
  THtmlLayoutBlock& b = AState.Blocks[AFirst];
  if (b.SourceNodeId == AOwn.SourceNodeId || b.BackgroundColor != 0 || b.Kind != mlbParagraph ||
      b.FloatKind != mfNone || b.PositionKind != mpStatic)
    return;
  b.BackgroundColor = AFill;
  b.PaddingLeft += AOwn.InsetLeft;
  b.PaddingRight += AOwn.InsetRight;
  b.PaddingTop += AOwn.InsetTop;
  b.PaddingBottom += AOwn.InsetBottom;
  AOwn.InsetLeft = AOwn.InsetRight = AOwn.InsetTop = AOwn.InsetBottom = 0;
}

// An inline-block laid out as a block of its own paints its border and fill as that block: its
// text does not paint them again round itself. Out of line: the walk's frames stay small.
[[gnu::noinline]] void DropOwnBoxPaintOfRuns(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& S,
                                             size_t AFirst) {
  const THtmlInlineBoxPaint ownBox = zef::html::layout::detail::InlineBoxPaintOf(S);
  if (ownBox == THtmlInlineBoxPaint{}) return;
  for (size_t k = AFirst; k < AState.Blocks.size(); ++k)
    for (THtmlLayoutRun& r : AState.Blocks[k].Runs)
      if (r.BoxPaint == ownBox) r.BoxPaint = THtmlInlineBoxPaint{};
}


// Whether nothing but white space and comments shares the element's line: its neighbours up to
// the block boxes or breaks around it.
bool AloneOnItsLine(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet) {
  if (!ANode || !ANode->Parent) return false;
  const auto& kids = ANode->Parent->Children;
  size_t at = 0;
  while (at < kids.size() && kids[at].get() != ANode) ++at;
  if (at == kids.size()) return false;
  // 1: ends the line, 0: passed over, -1: shares it.
  const auto neighbour = [&](const THtmlNode* c) {
    if (c->Kind == hnComment) return 0;
    if (c->Kind == hnText) return zef::html::detail::TrimmedView(c->Text).empty() ? 0 : -1;
    if (c->Kind != hnElement) return -1;
    if (WalkIsTag(c, u"br")) return 1;
    const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c, AParent, ASheet);
    if (cs.Display == mdHidden || cs.PositionKind == mpAbsolute) return 0;
    if ((cs.Display == mdBlock || cs.Display == mdListItem || cs.Display == mdTable) && !cs.IsInlineBlock &&
        cs.FloatKind == mfNone)
      return 1;
    return -1;
  };
  for (size_t i = at; i-- > 0;)
    if (const int n = neighbour(kids[i].get()); n != 0) {
      if (n < 0) return false;
      break;
    }
  for (size_t i = at + 1; i < kids.size(); ++i)
    if (const int n = neighbour(kids[i].get()); n != 0) {
      if (n < 0) return false;
      break;
    }
  return true;
}

// Whether the content makes no line box: floats, hidden or absolutely placed boxes, and plain
// blocks holding nothing else (a picture's wrapper, an empty clearing div).
[[gnu::noinline]] bool HoldsNoLineBox(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  int budget = 64;
  const auto none = [&](const auto& self, const THtmlNode* AParent, const THtmlResolvedStyle& AStyle,
                        int ADepth) -> bool {
    for (const auto& c : AParent->Children) {
      if (c->Kind == hnComment) continue;
      if (c->Kind == hnText) {
        if (!zef::html::detail::TrimmedView(c->Text).empty()) return false;
        continue;
      }
      if (c->Kind != hnElement || --budget < 0) return false;
      std::optional<THtmlResolvedStyle> scratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), AStyle, ASheet, scratch);
      if (cs.Display == mdHidden || cs.PositionKind == mpAbsolute || cs.FloatKind != mfNone) continue;
      const bool plain = cs.Display == mdBlock && !cs.IsInlineBlock && !cs.IsFlexContainer && !cs.IsGridContainer &&
                         (IsWrapperTag(Lower(c->TagName)) || WalkIsTag(c.get(), u"p"));
      if (!plain || ADepth >= 4 || !self(self, c.get(), cs, ADepth + 1)) return false;
    }
    return true;
  };
  return none(none, ANode, S, 0);
}

// An inline block whose content makes no line box (floats alone, or plain blocks of floats) has
// its bottom margin edge on the baseline of its line, which keeps the strut's part below it.
float FloatsOnlyInlineBlockStrutBelow(const THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  if (HtmlStylesLineHeightQuirk() || !(AState.ContainerStrutSize > 0) || !std::isfinite(AState.ContainerStrutSize) ||
      E.S.VerticalAlign != mvaUnset)
    return 0;
  if (!HoldsNoLineBox(E.Node, E.S, AState.Stylesheet)) return 0;
  float above = 0, below = 0;
  LineHalves(AState.ContainerStrutFamily, AState.ContainerStrutSize, AState.ContainerStrutLineHeight, above, below);
  return std::isfinite(below) ? std::clamp(below, 0.0f, 1000.0f) : 0;
}

// A child element of a block-level kind (a line break is none).
bool HoldsBlockChild(const THtmlNode* ANode) {
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !AsciiSameText(c->TagName, u"br") && IsBlockLevelTagName(TrimmedView(c->TagName)))
      return true;
  return false;
}

[[gnu::noinline]] bool RouteBlockWrappers(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  const THtmlResolvedStyle& S = E.S;
  const bool wrapper = IsWrapperTag(E.Tag);
  // 15. Margin wrappers. The side margins stand whatever the wrapper holds: with two or more blocks
  // the walk would otherwise hand them on as blocks of their own and drop the margins. A negative
  // side margin (a builder's list pulled back over its cell's padding) moves the box out as well.
  if (wrapper && CountContentChildren(E.Node) >= 1 && !HasDirectText(E.Node) &&
      (S.MarginLeft != 0 || S.MarginRight > 0) && std::abs(S.MarginLeft) <= kWalkMarginWrapperMax &&
      S.MarginRight >= 0 && S.MarginRight <= kWalkMarginWrapperMax &&
      Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    AlignWrapperBlock(AState, E);
    return true;
  }
  // A float is the containing block of its blocks: they stand inside its box, beside what follows.
  // A sized box around a floated box keeps its box too, as the float stands at its edges.
  if (wrapper && S.PositionKind != mpAbsolute && !S.IsInlineBlock && CountContentChildren(E.Node) >= 1 &&
      (IsBlockFloat(S, E.Node, AState.Stylesheet) ||
       ((S.WidthPx > 0 || S.MaxWidthPx > 0) && HoldsFloatedBox(E.Node, S, AState.Stylesheet))) &&
      Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    AlignWrapperBlock(AState, E);
    return true;
  }
  // An inline block contains its floats: a floated table stands at the edges of its box.
  if (wrapper && S.IsInlineBlock && S.PositionKind == mpStatic && S.FloatKind == mfNone &&
      (S.WidthPx > 0 || S.MaxWidthPx > 0) && HoldsFloatedTable(E.Node, S, AState.Stylesheet) &&
      Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    AlignWrapperBlock(AState, E);
    return true;
  }
  // An inline block alone on its line starts a formatting context: its floated boxes stand in it,
  // it shrinks to hold them and grows down to their bottom. So do those of its plain children.
  if (wrapper && S.IsInlineBlock && S.PositionKind == mpStatic && S.FloatKind == mfNone && !S.IsFlexContainer &&
      !S.IsGridContainer && AloneOnItsLine(E.Node, *E.P, AState.Stylesheet) &&
      (HoldsFloatOfItsOwn(E.Node, S, AState.Stylesheet) || HoldsFloatInPlainChild(E.Node, S, AState.Stylesheet))) {
    const size_t first = AState.Blocks.size();
    if (Candidate(AState, E, ChildrenHtml(AState, E), true)) {
      AlignWrapperBlock(AState, E);
      KeepInlineTableStrutBelow(AState, first, FloatsOnlyInlineBlockStrutBelow(AState, E));
      return true;
    }
  }
  // A flow root starts a formatting context: its floats stand in its box, which grows down to them.
  // A table box of floats is one too: they stand in its anonymous cell.
  // A box that clips its overflow is one too; its floats alone would leave no block of it to hold them
  // (beside text the line layout keeps its box).
  // So are floats of its plain children: no box between makes a context of its own.
  const auto plainChildFloat = [&] {
    return (S.IsFlowRoot || S.OverflowHidden) && HoldsFloatInPlainChild(E.Node, S, AState.Stylesheet);
  };
  if (wrapper &&
      (S.IsFlowRoot || (S.Display == mdTable && !WalkIsTag(E.Node, u"table")) ||
       (S.OverflowHidden && (HoldsFloatsOnly(E.Node, S, AState.Stylesheet) || plainChildFloat()))) &&
      !S.IsInlineBlock && S.FloatKind == mfNone && S.PositionKind != mpAbsolute &&
      !S.IsFlexContainer && !S.IsGridContainer &&
      (HoldsFloatOfItsOwn(E.Node, S, AState.Stylesheet) || plainChildFloat()) &&
      Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    if (THtmlLayoutBlock& b = AState.Blocks.back(); b.SourceNodeId == LayoutSourceNodeId(E.Node)) b.HoldsItsFloats = true;
    AlignWrapperBlock(AState, E);
    return true;
  }
  // A sized box keeps its box around a table it places; its own align places its content, not itself.
  if (wrapper && S.PositionKind != mpAbsolute && !S.IsInlineBlock && S.FloatKind == mfNone &&
      HoldsNarrowTableToPlace(E, AState.Stylesheet) && Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    THtmlLayoutBlock& b = AState.Blocks.back();
    if (b.SourceNodeId == LayoutSourceNodeId(E.Node)) {
      b.MarginLeftAuto = S.MarginLeftAuto;
      b.MarginRightAuto = S.MarginRightAuto;
      // A block of automatic width fills its area up to its max-width, not the table's width:
      // that box is what its auto margins place, the table stands at its start.
      if (S.WidthPx <= 0 && S.MaxWidthPx > 0 && b.WidthPx > 0 && b.WidthPx < S.MaxWidthPx) b.WidthPx = 0;
    }
    AlignWrapperBlock(AState, E);
    return true;
  }
  // A box of a set height that holds blocks keeps its box: what follows stands below that height,
  // whatever its blocks take (they overflow it or leave it partly empty). So does one that holds
  // only pictures: unwrapped, the picture's line would stand in for the box.
  // A link made a block is such a box as well.
  const auto set = [](float AValue) { return AValue > 0 && std::isfinite(AValue); };
  const bool blockLink = E.Tag == u"a" && S.Display == mdBlock;
  if ((wrapper || blockLink) && (set(S.HeightPx) || set(S.MinHeightPx)) && S.PositionKind == mpStatic &&
      !S.IsInlineBlock && S.FloatKind == mfNone && !S.IsFlexContainer && !S.IsGridContainer &&
      (HoldsBlockChild(E.Node) || IsImageOnlyBranch(E.Node, *E.P, AState.Stylesheet)) &&
      Candidate(AState, E, ChildrenHtml(AState, E), true)) {
    AlignWrapperBlock(AState, E);
    return true;
  }
  // 16. Nested layout containers.
  if (IsNestedLayoutContainer(E.Node, S, AState.Stylesheet)) {
    std::u16string html = HasBackgroundColorOrAttribute(E) ? ScopedResetWrapperHtml(E.Node, S, AState.Stylesheet)
                                                           : ChildrenHtml(AState, E);
    if (Candidate(AState, E, std::move(html), false)) {
      AlignWrapperBlock(AState, E);
      return true;
    }
  }
  // 17. Large padded wrappers.
  if (CommentFreeHtmlLength(E.LastHtml) > kWalkLargeWrapperHtml && wrapper && !HasDirectText(E.Node) &&
      ContainsTable(E.Node) && (S.PaddingTop > 0 || S.PaddingBottom > 0) && S.PaddingTop <= kWalkPaddedWrapperMax &&
      S.PaddingBottom <= kWalkPaddedWrapperMax && S.PaddingLeft <= 0 && S.PaddingRight <= 0 &&
      S.BackgroundColor == 0 && Blank(S.BackgroundImageUrl) && !S.HasLinearGradient && S.BorderWidth <= 0 &&
      !S.HasShadow) {
    AppendPaddingSpacer(AState, E, S.PaddingTop);
    VisitChildren(AState, E.Node, S, mtaAuto, E.Depth);
    AppendPaddingSpacer(AState, E, S.PaddingBottom);
    return true;
  }
  return false;
}

// The paragraph conditions of the tracking-pixel and empty-paragraph rules.
bool IsPlainParagraphBox(const TWalkElement& E) {
  const THtmlResolvedStyle& S = E.S;
  return !Has(E.Class, u"msonormal") && !Has(E.Style, u"mso-") && S.HeightPx <= 0 && S.MinHeightPx <= 0 &&
         S.PaddingLeft <= 0 && S.PaddingTop <= 0 && S.PaddingRight <= 0 && S.PaddingBottom <= 0 &&
         S.BorderWidth <= 0 && S.BackgroundColor == 0 && Blank(S.BackgroundImageUrl);
}

// A box whose paddings and margins only move its text: nothing of it is painted or sized.
bool IsUnpaintedSideInsetBox(const TWalkElement& E) {
  const THtmlResolvedStyle& S = E.S;
  return !Has(E.Class, u"msonormal") && !Has(E.Style, u"mso-") && S.HeightPx <= 0 && S.MinHeightPx <= 0 &&
         S.BorderWidth <= 0 && S.BackgroundColor == 0 && Blank(S.BackgroundImageUrl) && !(S.PaddingLeftPercent > 0) &&
         !(S.PaddingRightPercent > 0) && !(S.PaddingTopPercent > 0) && !(S.PaddingBottomPercent > 0);
}

// Cells displayed as blocks are no cells: together they make one anonymous cell of the row, in
// which they stack as blocks. A row of nothing else is laid out as one row per block, each holding
// that block as its sole cell of the first column: the same boxes, without a model of its own for
// the anonymous cell. Spacing between rows or a row height would tell them apart, so those rows
// stay as they are.
bool VisitStackedBlockCells(THtmlLayoutBuilderState& AState, const TWalkElement& E, const THtmlResolvedStyle& ARow,
                            const THtmlResolvedStyle& ATable, const TWalkTableFacts& AFacts) {
  if (AFacts.CellSpacing > 0 || AFacts.RowSpacing > 0 || E.S.HeightPx > 0 || E.S.MinHeightPx > 0) return false;
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> cells;
  for (const auto& child : E.Node->Children) {
    if (!WalkIsTag(child.get(), u"td") && !WalkIsTag(child.get(), u"th")) continue;
    // Read in place: an ordinary row stops at its first cell.
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(child.get(), ARow, AState.Stylesheet, scratch);
    if (cs.Display == mdHidden) continue;
    if (!cs.CellDisplayedAsBlock || EffectiveColumnSpan(child.get()) > 1 ||
        !TrimmedView(child->Attr(u"rowspan")).empty() || cells.size() >= static_cast<size_t>(kWalkMaxRowCursor))
      return false;
    cells.emplace_back(child.get(), cs);
  }
  if (cells.size() < 2) return false;
  const THtmlLayoutBlock row = AState.PendingBlock;
  const THtmlLayoutBlockKind kind = AState.PendingKind;
  const int32_t level = AState.PendingLevel;
  const float strutSize = AState.PendingStrutSize, strutLineHeight = AState.PendingStrutLineHeight;
  const bool first = AFacts.FirstRow == E.Node, last = AFacts.LastRow == E.Node;
  std::vector<TPendingRowSpan> none;
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) {
      AState.PendingBlock = row;
      AState.PendingKind = kind;
      AState.PendingLevel = level;
      AState.PendingStrutSize = strutSize;
      AState.PendingStrutLineHeight = strutLineHeight;
      AState.BlockStyled = true;
    }
    // The table's own vertical margins lie above its first block and below its last.
    if (first && k > 0) AState.PendingBlock.MarginTop -= ATable.MarginTop;
    if (last && k + 1 < cells.size()) AState.PendingBlock.MarginBottom -= ATable.MarginBottom;
    BuildLayoutCell(AState, cells[k].first, cells[k].second, 0, none);
    AState.PendingBlock.Table.Mut().TableColumnCount =
        std::clamp(std::max(1, row.Table->TableColumnCount), 1, kHtmlLayoutMaxColumns);
    FlushPendingBlock(AState);
  }
  return true;
}

void ResolveBoxSidePercents(THtmlResolvedStyle& S, std::u16string_view ATag, float ABase);
void ResolvePercentExtrasOfBox(THtmlResolvedStyle& S, std::u16string_view ATag, float ABase);

// The table's style as its rows take it: its percentage margins, and widths with pixels beside a
// percentage, of the table's containing block.
const THtmlResolvedStyle& TableStyleOfRow(const THtmlLayoutBuilderState& AState, const THtmlNode* ATable,
                                          const THtmlResolvedStyle& AParent, std::optional<THtmlResolvedStyle>& AScratch) {
  const THtmlResolvedStyle& T = ResolveHtmlNodeStyleRef(ATable, AParent, AState.Stylesheet, AScratch);
  if (T.MarginLeftPercent == 0 && T.MarginRightPercent == 0 && T.MarginTopPercent == 0 && T.MarginBottomPercent == 0 &&
      !T.WidthExtras.Any())
    return T;
  if (!AScratch || &T != &*AScratch) AScratch.emplace(T);
  ResolveBoxSidePercents(*AScratch, u"table", AState.TableContainingWidth);
  ResolvePercentExtrasOfBox(*AScratch, u"table", AState.TableContainingWidth);
  return *AScratch;
}

[[gnu::noinline]] void VisitRow(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  const THtmlNode* table = RowOwnerTable(E.Node);
  if (!table) return;
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  THtmlResolvedStyle& S = E.S;
  CompleteBackgroundColor(S, E.Node, true);
  BeginLayoutBlock(AState, mlbTableRow, 0, S, E.Section, E.Node);
  THtmlLayoutBlock& block = AState.PendingBlock;
  // The row stands where the table's containing block puts the table.
  block.FlowRightToLeft = FlowsRightToLeft(table, S.TextDirection, false);
  JudgeFlowBox(AState, block, E.Node, table, S.TextDirection);
  const THtmlNode* parent = E.Node->Parent;
  block.Table.Mut().TableSectionKind = WalkIsTag(parent, u"thead")   ? mtsHead
                                       : WalkIsTag(parent, u"tfoot") ? mtsFoot
                                                                     : mtsBody;
  const THtmlNode* group =
      (WalkIsTag(parent, u"thead") || WalkIsTag(parent, u"tfoot") || WalkIsTag(parent, u"tbody")) ? parent : table;
  auto R = std::make_unique<THtmlResolvedStyle>(S);
  THtmlTableBoxAlignment box;
  if (ResolveTableBoxAlignment(E.Node, *E.P, sheet, box)) {
    auto apply = [&](float& AWidth, float& AWidthPercent, float& AMaxWidth, float& AMaxWidthPercent, bool& AAutoLeft,
                     bool& AAutoRight, THtmlTextAlign& AAlign, THtmlFloatKind& AFloat) {
      if (AWidth <= 0) AWidth = box.Width;
      if (AWidthPercent <= 0) AWidthPercent = box.WidthPercent;
      if (AMaxWidth <= 0) AMaxWidth = box.MaxWidth;
      if (AMaxWidthPercent <= 0) AMaxWidthPercent = box.MaxWidthPercent;
      if (AWidth > 0 && (AWidthPercent > 0 || box.WidthPercent > 0 || (box.Width <= 0 && box.MaxWidth <= 0)))
        AMaxWidth = AMaxWidth > 0 ? std::min(AMaxWidth, AWidth) : AWidth;
      if (AWidthPercent > 0) AWidth = 0;
      AAutoLeft = AAutoLeft || box.AutoLeft;
      AAutoRight = AAutoRight || box.AutoRight;
      if (AAlign == mtaAuto) AAlign = box.Align;
      if (AFloat == mfNone && !box.AutoLeft && !box.AutoRight) {
        THtmlFloatKind f = EnclosingTableFloat(E.Node, *E.P, sheet);
        if (f != mfNone) AFloat = f;
      }
    };
    bool autoLeft = block.MarginLeftAuto, autoRight = block.MarginRightAuto;
    float maxWidthPercent = block.Rare->MaxWidthPercent;
    apply(block.WidthPx, block.WidthPercent, block.MaxWidthPx, maxWidthPercent, autoLeft, autoRight, block.TextAlign,
          block.FloatKind);
    block.MarginLeftAuto = autoLeft;
    block.MarginRightAuto = autoRight;
    if (!(maxWidthPercent == block.Rare->MaxWidthPercent)) block.Rare.Mut().MaxWidthPercent = maxWidthPercent;
    apply(R->WidthPx, R->WidthPercent, R->MaxWidthPx, R->MaxWidthPercent, R->MarginLeftAuto, R->MarginRightAuto,
          R->TextAlign, R->FloatKind);
  } else if (block.FloatKind == mfNone && !block.MarginLeftAuto && !block.MarginRightAuto) {
    // A table floated by its style alone, with no width or alignment, floats all the same.
    if (const THtmlFloatKind f = EnclosingTableFloat(E.Node, *E.P, sheet); f != mfNone) block.FloatKind = R->FloatKind = f;
  }
  // The row's own style does not float; the table's float is the block's by now. A legacy
  // alignment around the table places only a table with neither side margin auto.
  std::optional<THtmlResolvedStyle> tableScratch;
  const THtmlResolvedStyle& tableOwn = ResolveOwnHtmlNodeStyleRef(table, sheet, tableScratch);
  if (tableOwn.MarginLeftAuto || tableOwn.MarginRightAuto) {
  } else if (E.A == mtaCenter && !(block.FloatKind != mfNone && !(block.WidthPercent >= 99.5f))) {
    block.MarginLeftAuto = block.MarginRightAuto = R->MarginLeftAuto = R->MarginRightAuto = true;
    block.FloatKind = R->FloatKind = mfNone;
  } else if (E.A == mtaRight) {
    block.MarginLeftAuto = R->MarginLeftAuto = true;
    block.MarginRightAuto = R->MarginRightAuto = false;
    block.FloatKind = R->FloatKind = mfNone;
  }
  block.Cells.clear();
  block.CellItems.clear();
  block.TableKey = AState.TableKeyOf(table);
  std::optional<THtmlResolvedStyle> TScratch;
  const THtmlResolvedStyle& T = TableStyleOfRow(AState, table, *E.P, TScratch);
  // The table's clear moves its rows below the floats before it.
  if (block.ClearKind == mcNone) block.ClearKind = T.ClearKind;
  // The table's least width beats its width attribute (a 620 px layout of min-width:100% fills the page).
  if (block.Rare->MinWidthPx <= 0 && block.Rare->MinWidthPercent <= 0 &&
      ((T.MinWidthPx > 0 && std::isfinite(T.MinWidthPx)) || (T.MinWidthPercent > 0 && std::isfinite(T.MinWidthPercent)))) {
    block.Rare.Mut().MinWidthPx = T.MinWidthPx > 0 && std::isfinite(T.MinWidthPx) ? T.MinWidthPx : 0;
    block.Rare.Mut().MinWidthPercent = T.MinWidthPercent > 0 && std::isfinite(T.MinWidthPercent) ? T.MinWidthPercent : 0;
    if (block.MaxWidthPx > 0 && block.MaxWidthPx < block.Rare->MinWidthPx) block.MaxWidthPx = block.Rare->MinWidthPx;
  }
  if (block.BackgroundColor == 0 && T.BackgroundColor != 0) {
    block.BackgroundColor = T.BackgroundColor;
    if (block.Rare->BorderRadius <= 0 && !(T.BorderRadius == block.Rare->BorderRadius))
      block.Rare.Mut().BorderRadius = T.BorderRadius;
  }
  if (!block.Rare->HasLinearGradient && T.HasLinearGradient) {
    block.Rare.Mut().HasLinearGradient = true;
    block.LinearGradientAngleDeg = T.LinearGradientAngleDeg;
    block.Rare.Mut().LinearGradientStops = T.LinearGradientStops.Items();
  }
  if (block.BackgroundImageUrl.empty() && !T.BackgroundImageUrl.empty()) {
    block.BackgroundImageUrl = T.BackgroundImageUrl;
    CopyBackgroundLayoutFields(block, T);
    block.BackgroundLayerSpansTable = true;
  }
  if (R->BackgroundColor == 0 && T.BackgroundColor != 0) {
    R->BackgroundColor = T.BackgroundColor;
    if (R->BorderRadius <= 0) R->BorderRadius = T.BorderRadius;
  }
  if (!R->HasLinearGradient && T.HasLinearGradient) {
    R->HasLinearGradient = true;
    R->LinearGradientAngleDeg = T.LinearGradientAngleDeg;
    R->LinearGradientStops = T.LinearGradientStops;
  }
  if (R->BackgroundImageUrl.empty() && !T.BackgroundImageUrl.empty()) {
    R->BackgroundImageUrl = T.BackgroundImageUrl;
    CopyBackgroundLayoutFields(*R, T);
  }
  TWalkTableFacts scratch;
  const TWalkTableFacts& facts = TableFacts(table, T, sheet, scratch);
  if (block.BackgroundColor == 0 && R->BackgroundColor == 0 && facts.AncestorBackground != 0)
    block.BackgroundColor = R->BackgroundColor = facts.AncestorBackground;
  // A set width is only a floor: the automatic layout widens the table to its cells' least content.
  if (facts.DeclaredLeast > block.WidthPx + 0.5f && block.WidthPx > 0 && T.WidthPx > 0) {
    block.WidthPx = R->WidthPx = facts.DeclaredLeast;
    if (block.MaxWidthPx > 0) block.MaxWidthPx = std::max(block.MaxWidthPx, facts.DeclaredLeast);
    if (R->MaxWidthPx > 0) R->MaxWidthPx = std::max(R->MaxWidthPx, facts.DeclaredLeast);
  }
  block.Table.Mut().TableColumnMinHints = facts.MinHints;
  block.Table.Mut().TableColumnMinPercentHints = facts.MinPercentHints;
  block.Table.Mut().TableColumnHints = facts.Hints;
  block.Table.Mut().TableColumnPercentHints = facts.PercentHints;
  block.Rare.Mut().TableCellSpacing = facts.CellSpacing;
  if (facts.RowSpacing != facts.CellSpacing) block.Rare.Mut().TableRowSpacing = facts.RowSpacing;
  // The table's own frame lies around its cells as its paddings do.
  const auto own = [&T](THtmlBorderEdge AEdge) {
    if (!(T.BorderWidth > 0) || !T.BorderEdges.Contains(AEdge)) return 0.0f;
    const float side = T.BorderSideWidths[AEdge];
    const float w = side > 0 ? side : T.BorderWidth;
    return std::isfinite(w) ? std::clamp(w, 0.0f, 1000.0f) : 0.0f;
  };
  // A table promoted to a box has its frame drawn by that box already, which its rows stand in.
  const bool frameInBox = Trimmed(table->Attr(kPromotedContainerSourceAttribute)) == u"1";
  const auto frame = [&](THtmlBorderEdge AEdge) { return T.BorderCollapse || frameInBox ? 0.0f : own(AEdge); };
  // Tables are border-box by default; one that declares content-box gets its paddings and frame
  // on top of its widths.
  if (T.BoxSizingDeclared && T.BoxSizingKind == mbxContentBox && !T.BorderCollapse && !frameInBox) {
    const auto finite = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0.0f; };
    const float chrome = finite(T.PaddingLeft) + finite(T.PaddingRight) + own(hbeLeft) + own(hbeRight);
    const auto grow = [chrome](float& v) {
      if (v > 0) v += chrome;
    };
    grow(block.WidthPx);
    grow(block.MaxWidthPx);
    grow(R->WidthPx);
    grow(R->MaxWidthPx);
    if (block.Rare->MinWidthPx > 0) block.Rare.Mut().MinWidthPx += chrome;
  }
  // Collapsed, the table's sides join its outer cells' lines.
  if (T.BorderCollapse) {
    block.Table.Mut().TableCollapsedBorderLeft = own(hbeLeft);
    block.Table.Mut().TableCollapsedBorderRight = own(hbeRight);
    block.Table.Mut().TableCollapsedBorderTop = own(hbeTop);
    block.Table.Mut().TableCollapsedBorderBottom = own(hbeBottom);
    block.Table.Mut().TableCollapsedFrameInBox = frameInBox;
  }
  // A table of collapsed borders has no padding (a class's padding on it moved its cells); a
  // promoted table's box holds its paddings already.
  const auto pad = [&](float v) { return T.BorderCollapse || frameInBox ? 0.0f : v; };
  block.Table.Mut().TablePaddingLeft = pad(T.PaddingLeft) + frame(hbeLeft);
  block.Table.Mut().TablePaddingTop = pad(T.PaddingTop) + frame(hbeTop);
  block.Table.Mut().TablePaddingRight = pad(T.PaddingRight) + frame(hbeRight);
  block.Table.Mut().TablePaddingBottom = pad(T.PaddingBottom) + frame(hbeBottom);
  // The box a promoted table was made into stands where the table's margins put it already.
  const float marginShare = frameInBox ? 0.0f : 1.0f;
  if (facts.FirstRow == E.Node) block.MarginTop += marginShare * T.MarginTop;
  if (facts.LastRow == E.Node) block.MarginBottom += marginShare * T.MarginBottom;
  // Every row stands where the table's side margins put the table.
  const auto side = [&](float v) {
    return std::isfinite(v) ? marginShare * std::clamp(v, -10000.0f, 10000.0f) : 0.0f;
  };
  if (!T.MarginLeftAuto) block.MarginLeft += side(T.MarginLeft);
  if (!T.MarginRightAuto) block.MarginRight += side(T.MarginRight);
  block.Table.Mut().TableBackgroundColor = T.BackgroundColor;
  block.Table.Mut().TableBorderRadius = T.BorderRadius;
  // Collapsed, the frame is painted over the outer cells' share of the line.
  if (!frameInBox && T.BorderWidth > 0 && std::isfinite(T.BorderWidth)) {
    block.Table.Mut().TableBorderColor = T.BorderColor;
    block.Table.Mut().TableBorderWidth = std::min(T.BorderWidth, 1000.0f);
    block.Table.Mut().TableBorderDashed = T.BorderDashed;
    block.Table.Mut().TableBorderEdges = T.BorderEdges;
    block.Table.Mut().TableBorderSideWidths = T.BorderSideWidths;
    block.Table.Mut().TableBorderSideColors = T.BorderSideColors;
    block.Table.Mut().TableBorderSideStyles = T.BorderSideStyles;
  }
  block.Table.Mut().TableHeightPx = T.HeightPx;
  block.Table.Mut().TableMinHeightPx = T.MinHeightPx;
  block.Table.Mut().TableLayoutFixed = facts.Fixed;
  block.Table.Mut().TableKeepsPercentShares = !table->Attr(kInlineBlockFallbackAttribute).empty();
  block.Table.Mut().TableIsPresentation = facts.Presentation;
  block.Table.Mut().TableBorderCollapse = T.BorderCollapse;

  std::vector<TPendingRowSpan> carried;
  if (auto it = AState.PendingRowSpans.find(group); it != AState.PendingRowSpans.end()) {
    carried = std::move(it->second);
    AState.PendingRowSpans.erase(it);
  }
  int32_t cursor = 0;
  const int32_t previousColumns = block.Table->TableColumnCount;
  if (carried.empty() && VisitStackedBlockCells(AState, E, *R, T, facts)) return;
  for (const auto& child : E.Node->Children) {
    if (cursor > kWalkMaxRowCursor) break;
    if (!WalkIsTag(child.get(), u"td") && !WalkIsTag(child.get(), u"th")) continue;
    std::optional<THtmlResolvedStyle> cellStyleScratch;
    const THtmlResolvedStyle& cellStyle = ResolveHtmlNodeStyleRef(child.get(), *R, sheet, cellStyleScratch);
    if (cellStyle.Display == mdHidden) continue;
    EmitPendingRowSpans(AState, carried, cursor, INT32_MAX, false);
    if (cursor > kWalkMaxRowCursor) break;
    const size_t before = AState.PendingBlock.CellItems.size();
    BuildLayoutCell(AState, child.get(), cellStyle, cursor, carried);
    const int32_t span = AState.PendingBlock.CellItems.size() > before
                             ? AState.PendingBlock.CellItems.back().ColSpan
                             : EffectiveColumnSpan(child.get());
    cursor += ClampColumnSpan(span);
  }
  EmitPendingRowSpans(AState, carried, cursor, INT32_MAX, true);
  AState.PendingBlock.Table.Mut().TableColumnCount =
      std::clamp(std::max(cursor, previousColumns), 1, kHtmlLayoutMaxColumns);
  if (!carried.empty()) AState.PendingRowSpans[group] = std::move(carried);
  FlushPendingBlock(AState);
}

// The pending block and what goes with it, kept while a float's own block is appended before it.
struct TPendingBlockState {
  THtmlLayoutBlock Block;
  bool Styled;
  float StrutSize, StrutLineHeight;
  THtmlLayoutBlockKind Kind;
  int32_t Level;
  explicit TPendingBlockState(const THtmlLayoutBuilderState& AState)
      : Styled(AState.BlockStyled), StrutSize(AState.PendingStrutSize),
        StrutLineHeight(AState.PendingStrutLineHeight), Kind(AState.PendingKind), Level(AState.PendingLevel) {}
  void RestoreInto(THtmlLayoutBuilderState& AState) {
    AState.PendingBlock = std::move(Block);
    AState.BlockStyled = Styled;
    AState.PendingStrutSize = StrutSize;
    AState.PendingStrutLineHeight = StrutLineHeight;
    AState.PendingKind = Kind;
    AState.PendingLevel = Level;
  }
};

// A float on the first line of a block that clears stands below the floats before that block,
// and beside the block's text: the float block, which comes first, takes the block's clearance,
// so that the block no longer clears its own floats. A top margin would collapse differently.
bool HandOverLineClearance(THtmlLayoutBlock& ALineBlock, THtmlResolvedStyle& AFloat) {
  if (ALineBlock.ClearKind == mcNone || ALineBlock.MarginTop != 0) return false;
  AFloat.ClearKind = UnionOfClears(AFloat.ClearKind, ALineBlock.ClearKind);
  ALineBlock.ClearKind = mcNone;
  return true;
}

// A float that opens its block's line stands before the block's text, which keeps its element's
// box (margins, paddings) as if the float were not there.
[[gnu::noinline]] void AppendOpeningFloatImage(THtmlLayoutBuilderState& AState, TWalkElement& E, const std::u16string& AUrl,
                                               float AWidth) {
  // A list item's marker alone is no line yet: it goes on the line of the text beside the float.
  const bool marker = !AState.PendingRuns.empty() && !AState.PendingKeepEmpty && AState.PendingKind == mlbListItem &&
                      ItemHoldsOnlyItsMarker(AState);
  const bool keep = (AState.PendingRuns.empty() && !AState.PendingKeepEmpty) || marker;
  std::vector<THtmlLayoutRun> runs;
  if (marker) {
    runs = std::move(AState.PendingRuns);
    AState.PendingRuns.clear();
  }
  TPendingBlockState saved(AState);
  if (keep) saved.Block = AState.PendingBlock;
  THtmlResolvedStyle style = E.S;
  // The float takes the clearance: the line's block, set aside, no longer clears.
  if (keep && !marker && HandOverLineClearance(saved.Block, style)) AState.PendingBlock.ClearKind = mcNone;
  AppendAtomicBlock(AState, mlbImage, E.Node->Attr(u"alt"), AUrl, style, E.Section, E.Node, AWidth,
                    ResolveDeclaredHeightPx(E.Node, E.S));
  if (keep) saved.RestoreInto(AState);
  if (marker) AState.PendingRuns = std::move(runs);
}

// A float met in the middle of a line goes to that line's side when it fits beside the line's
// content so far, and the whole line runs beside it. Only the first line of plain text is
// measured here: there the float stands as if it opened the block.
bool FloatFitsBesideFirstLine(const THtmlLayoutBuilderState& AState, const TWalkElement& E, float AWidth) {
  if (AState.PendingRuns.empty() || !(AState.ViewportWidth > 0) || !(AWidth > 0)) return false;
  const THtmlNode* parent = E.Node->Parent;
  if (!parent || parent->Kind != hnElement ||
      AsciiMatchText(parent->TagName, {u"a", u"span", u"picture", u"font", u"strong", u"b", u"em", u"i", u"u",
                                       u"small", u"label"}))
    return false;
  float used = AWidth + std::max(0.0f, E.S.MarginLeft) + std::max(0.0f, E.S.MarginRight);
  for (const THtmlLayoutRun& r : AState.PendingRuns) {
    if (r.Kind != mlrText || r.IsStructuralBreak || r.IsTabStop || r.Text.find(u'\n') != std::u16string::npos)
      return false;
    const uint8_t styles = static_cast<uint8_t>((r.Bold ? 1 : 0) | HtmlFontWeightStyleBits(r) | (r.Italic ? 2 : 0));
    const float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), r.Text, styles, r.FontFamily, r.FontSize, r.LetterSpacing);
    if (!std::isfinite(w)) return false;
    used += std::max(0.0f, w);
  }
  float room = AState.ViewportWidth;
  if (AState.HasBodyStyle)
    room -= std::max(0.0f, AState.BodyStyle.MarginLeft) + std::max(0.0f, AState.BodyStyle.MarginRight) +
            std::max(0.0f, AState.BodyStyle.PaddingLeft) + std::max(0.0f, AState.BodyStyle.PaddingRight);
  const THtmlLayoutBlock& b = AState.PendingBlock;
  room -= std::max(0.0f, b.MarginLeft) + std::max(0.0f, b.MarginRight) + std::max(0.0f, b.PaddingLeft) +
          std::max(0.0f, b.PaddingRight) + 2 * std::max(0.0f, b.BorderWidth);
  return used <= room;
}

// The float stands before the pending text, which stays one block with the text after the float.
void AppendMidLineFloatImage(THtmlLayoutBuilderState& AState, TWalkElement& E, const std::u16string& AUrl,
                             float AWidth) {
  std::vector<THtmlLayoutRun> before = std::move(AState.PendingRuns);
  AState.PendingRuns.clear();
  AppendOpeningFloatImage(AState, E, AUrl, AWidth);
  for (THtmlLayoutRun& r : AState.PendingRuns) before.push_back(std::move(r));
  AState.PendingRuns = std::move(before);
}

// The width the lines of ABlock get: a nested scene's viewport is its box's content, and the page's
// is the body's less its side insets. Nothing when a box on the way down to ABlock has a width or
// side insets of its own, or is sized by what the walk cannot see (a cell, a float, an inline
// block, a flex or grid item).
// Whether ANode is a part of a promoted table, from the table down to its sole cell: the walk lays
// the cell's children out in the table's parent's lines, so those parts take no room of their own.
bool IsPromotedTablePart(const THtmlNode* ANode) {
  const THtmlNode* table = ANode;
  for (int k = 0; k < 3 && table && !WalkIsTag(table, u"table"); ++k) table = table->Parent;
  if (!table || !WalkIsTag(table, u"table") ||
      Lower(Trimmed(table->Attr(kPromotedContainerSourceAttribute))) != u"1")
    return false;
  const THtmlNode* cell = nullptr;
  if (!TryGetSoleCell(table, cell) || !cell) return false;
  for (const THtmlNode* n = cell; n; n = n->Parent) {
    if (n == ANode) return true;
    if (n == table) break;
  }
  return false;
}

std::optional<float> LineRoomOfBlock(const THtmlLayoutBuilderState& AState, const THtmlNode* ABlock) {
  constexpr size_t kMaxChain = 64;
  std::vector<const THtmlNode*> chain;
  for (const THtmlNode* n = ABlock; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (chain.size() >= kMaxChain) return std::nullopt;
    chain.push_back(n);
  }
  float room = AState.ViewportWidth;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const THtmlNode* n = *it;
    if (IsPromotedTablePart(n)) continue;
    if (AsciiMatchText(n->TagName, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"li", u"ul",
                                    u"ol", u"dl", u"dd", u"fieldset", u"button"}))
      return std::nullopt;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, scratch);
    const bool root = AsciiMatchText(n->TagName, {u"html", u"body"});
    if (!root && (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone ||
                  (s.PositionKind != mpStatic && s.PositionKind != mpRelative) || s.IsFlexContainer ||
                  s.IsGridContainer || s.MinWidthPx > 0 ||
                  s.MinWidthPercent > 0 || s.PaddingLeftPercent > 0 || s.PaddingRightPercent > 0 ||
                  s.WidthIntrinsicSize.Kind != misNone || s.MaxWidthIntrinsicSize.Kind != misNone))
      return std::nullopt;
    const float chrome = px(s.PaddingLeft) + px(s.PaddingRight) + 2 * px(s.BorderWidth);
    // The float block stands at the edges of the nearest box the scene keeps, which a box of a
    // width or side insets of its own inside the scene may not be.
    if (!root && (s.WidthPx > 0 || s.MaxWidthPx > 0 || (s.WidthPercent > 0 && s.WidthPercent < 100) ||
                  (s.MaxWidthPercent > 0 && s.MaxWidthPercent < 100) || s.MarginLeftAuto || s.MarginRightAuto ||
                  (n != ABlock && (chrome > 0 || px(s.MarginLeft) + px(s.MarginRight) > 0))))
      return std::nullopt;
    room -= px(s.MarginLeft) + px(s.MarginRight) + chrome;
  }
  if (!(room > 0)) return std::nullopt;
  return room;
}

// Where the last line of ARuns starts when their text is broken into lines of ARoom at its
// spaces (run, offset into the run), and how wide that line is; nothing when the runs hold more
// than plain text that may wrap.
struct TLastLine {
  size_t Run = 0, Offset = 0;
  float Width = 0;
  bool Later = false;  // the text runs past its first line
  bool EndsInSpace = false;
};
// The room on its line of an inline picture of set width and height and a blank alternative text,
// which takes that box whether it loads or not; 0 for any other run.
float SetBoxImageAdvance(const THtmlLayoutRun& ARun) {
  if (ARun.Kind != mlrImage) return 0;
  const THtmlLayoutRunReplacedFields& r = *ARun.Replaced;
  if (r.ImageIsBlock || r.ImageWidthPercent > 0 || r.ImageMaxWidthPercent > 0 || r.ImageMaxWidthPx > 0 ||
      r.ImageMaxHeightPx > 0 || !(r.ImageWidth > 0) || !(r.ImageHeight > 0) || !std::isfinite(r.ImageWidth) ||
      !TrimSpaceChars(r.ImageAlt).empty())
    return 0;
  const float w = r.ImageWidth + std::max(0.0f, r.ImageOffsetX) + std::max(0.0f, r.ImageMarginRight);
  return std::isfinite(w) ? w : 0;
}
std::optional<TLastLine> LastLineOfRuns(const std::vector<THtmlLayoutRun>& ARuns, float ARoom) {
  TLastLine last, word;  // the last line's start, and the start of the word being built
  float x = 0, pending = 0, space = 0;  // the line so far, the word (across runs), the space before it
  bool lineHasWord = false;
  const auto place = [&] {
    if (!(pending > 0)) return;
    if (lineHasWord && x + space + pending > ARoom) {
      last = word;
      last.Later = true;
      x = pending;
    } else {
      x += (lineHasWord ? space : 0) + pending;
    }
    lineHasWord = true;
    pending = 0;
  };
  for (size_t r = 0; r < ARuns.size(); ++r) {
    const THtmlLayoutRun& run = ARuns[r];
    // A picture of a set box and no alternative text is a word of its own: the line may break on
    // either side of it, loaded or not.
    if (const float w = SetBoxImageAdvance(run); w > 0) {
      place();
      word = TLastLine{r, 0};
      space = 0;
      pending = w;
      place();
      continue;
    }
    // A line break ends its line: the next line starts after it.
    if (run.Kind == mlrText && run.IsStructuralBreak && run.Text == u"\n") {
      place();
      last = TLastLine{r + 1, 0};
      last.Later = true;
      x = space = 0;
      lineHasWord = false;
      continue;
    }
    if (run.Kind != mlrText || run.IsStructuralBreak || run.IsTabStop || run.NoWrapText || run.PreserveWhitespace ||
        run.Text.find(u'\n') != std::u16string::npos)
      return std::nullopt;
    const uint8_t styles = static_cast<uint8_t>((run.Bold ? 1 : 0) | (run.Italic ? 2 : 0));
    const auto measure = [&](std::u16string_view AText) {
      return MeasureHtmlTextWidth(HtmlTextResultMemo(), AText, styles, run.FontFamily, run.FontSize, run.LetterSpacing);
    };
    const std::u16string_view text = run.Text;
    for (size_t k = 0; k < text.size();) {
      if (text[k] == u' ') {
        place();
        while (k < text.size() && text[k] == u' ') ++k;
        space = std::max(0.0f, measure(u" "));
        continue;
      }
      size_t e = k;
      while (e < text.size() && text[e] != u' ') ++e;
      if (!(pending > 0)) word = TLastLine{r, k};
      const float w = measure(text.substr(k, e - k));
      if (!std::isfinite(w)) return std::nullopt;
      pending += std::max(0.0f, w);
      k = e;
    }
  }
  place();
  last.Width = x;
  last.EndsInSpace = !ARuns.empty() && !ARuns.back().Text.empty() && ARuns.back().Text.back() == u' ';
  return last;
}

// The p or div whose lines ANode stands on, through inline boxes that take no room at their
// sides (a link or a bold run around a picture); nothing past any other box.
const THtmlNode* LineBlockOf(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, bool AAnyBlock = false,
                              bool ABody = false) {
  constexpr int kMaxInlineDepth = 8;
  const THtmlNode* n = ANode->Parent;
  for (int depth = 0; n && n->Kind == hnElement && depth < kMaxInlineDepth; ++depth, n = n->Parent) {
    if (AsciiMatchText(n->TagName, {u"p", u"div"}) || (ABody && WalkIsTag(n, u"body"))) return n;
    if (AsciiMatchText(n->TagName, {u"td", u"th"}) && IsPromotedTablePart(n)) return n;
    if (AAnyBlock && AsciiMatchText(n->TagName, {u"body", u"td", u"th", u"center", u"blockquote", u"li"})) return n;
    if (!AsciiMatchText(n->TagName, {u"a", u"span", u"font", u"strong", u"b", u"em", u"i", u"u", u"small"}))
      return nullptr;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, scratch);
    if (s.Display != mdInline || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind != mpStatic ||
        s.MarginLeft != 0 || s.MarginRight != 0 || s.PaddingLeft != 0 || s.PaddingRight != 0 || s.BorderWidth > 0)
      return nullptr;
  }
  return nullptr;
}

// The first word of the text that follows ANode in its block ABlock, and whether white space comes
// before it; nothing when another box or a break comes first, or the block ends.
std::optional<std::pair<std::u16string, bool>> NextWordInLine(const THtmlNode* ANode, const THtmlNode* ABlock) {
  constexpr size_t kMaxChildren = 256;
  const THtmlNode* block = ABlock;
  const auto after = [block](const THtmlNode* n) -> const THtmlNode* {
    for (; n && n != block && n->Parent; n = n->Parent) {
      const auto& kids = n->Parent->Children;
      if (kids.size() > kMaxChildren) return nullptr;
      for (size_t k = 0; k + 1 < kids.size(); ++k)
        if (kids[k].get() == n) return kids[k + 1].get();
    }
    return nullptr;
  };
  const auto white = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; };
  bool space = false;
  const THtmlNode* n = after(ANode);
  for (int steps = 0; n && steps < 64; ++steps) {
    if (n->Kind == hnText) {
      const std::u16string& t = n->Text;
      size_t k = 0;
      while (k < t.size() && white(t[k])) ++k;
      space = space || k > 0;
      if (k < t.size()) {
        size_t e = k;
        while (e < t.size() && !white(t[e])) ++e;
        return std::make_pair(t.substr(k, e - k), space);
      }
    } else if (n->Kind == hnElement) {
      if (!AsciiMatchText(n->TagName, {u"span", u"a", u"b", u"strong", u"em", u"i", u"u", u"font", u"small"}))
        return std::nullopt;
      if (!n->Children.empty()) {
        n = n->Children.front().get();
        continue;
      }
    }
    n = after(n);
  }
  return std::nullopt;
}

// Ends the pending block where a line is cut and goes on with a block of the same style holding
// ARuns: the cut gets no margin, padding or inset on either side of it.
void SplitPendingBlock(THtmlLayoutBuilderState& AState, std::vector<THtmlLayoutRun> ARuns, THtmlClearKind AClear) {
  THtmlLayoutBlock second = AState.PendingBlock;
  const bool styled = AState.BlockStyled;
  const float strutSize = AState.PendingStrutSize, strutLine = AState.PendingStrutLineHeight;
  const int32_t level = AState.PendingLevel;
  THtmlLayoutBlock& first = AState.PendingBlock;
  first.MarginBottom = 0;
  first.PaddingBottom = 0;
  if (first.Rare->MarginBottomInset != 0) first.Rare.Mut().MarginBottomInset = 0;
  FlushPendingBlock(AState);
  second.MarginTop = 0;
  second.PaddingTop = 0;
  if (second.Rare->MarginTopInset != 0) second.Rare.Mut().MarginTopInset = 0;
  if (AClear != mcNone) second.ClearKind = AClear;
  AState.PendingBlock = std::move(second);
  AState.BlockStyled = styled;
  AState.PendingStrutSize = strutSize;
  AState.PendingStrutLineHeight = strutLine;
  AState.PendingLevel = level;
  AState.PendingRuns = std::move(ARuns);
}

// Ends the pending block before the line ALine starts (at its end when null) and goes on with
// the rest in a block of the same style.
void CutPendingAtLine(THtmlLayoutBuilderState& AState, const TLastLine* ALine) {
  std::vector<THtmlLayoutRun> tail;
  std::vector<THtmlLayoutRun>& runs = AState.PendingRuns;
  if (ALine && ALine->Offset > 0) {
    THtmlLayoutRun& cut = runs[ALine->Run];
    THtmlLayoutRun rest = cut;
    rest.Text = cut.Text.substr(ALine->Offset);
    cut.Text.resize(ALine->Offset);
    if (cut.SourceTextLength == static_cast<int32_t>(cut.Text.size() + rest.Text.size())) {
      rest.SourceTextOffset = cut.SourceTextOffset + static_cast<int32_t>(ALine->Offset);
      rest.SourceTextLength = static_cast<int32_t>(rest.Text.size());
      cut.SourceTextLength = static_cast<int32_t>(ALine->Offset);
    }
    tail.push_back(std::move(rest));
    for (size_t r = ALine->Run + 1; r < runs.size(); ++r) tail.push_back(std::move(runs[r]));
    runs.resize(ALine->Run + 1);
  } else if (ALine) {
    for (size_t r = ALine->Run; r < runs.size(); ++r) tail.push_back(std::move(runs[r]));
    runs.resize(ALine->Run);
  }
  SplitPendingBlock(AState, std::move(tail), mcNone);
}

bool IsBlockOfLines(const THtmlLayoutBlock& B, const THtmlNode* ALines);

// A float met on a later line of its block stands at the top of that line when it fits beside
// the line's content so far: the block's lines before it keep the whole width. The block is cut
// where that line starts; the two parts keep the box's outer edges and nothing between them.
// AFloatWidth is the float's margin box; AEmit appends it before the pending text.
template <typename TEmit>
bool SplitBlockAtFloatLine(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, float AFloatWidth, TEmit AEmit) {
  if (AState.PendingRuns.empty() || AState.PendingKeepEmpty || !(AState.ViewportWidth > 0) || !(AFloatWidth > 0) ||
      AState.ListIndent != 0 || AState.PendingKind != mlbParagraph)
    return false;
  // The body's own lines too, as a floated table's: a cell's content stands there.
  const THtmlNode* parent = LineBlockOf(AState, ANode, false, true);
  if (!parent) return false;
  const THtmlLayoutBlock& b = AState.PendingBlock;
  if (!IsBlockOfLines(b, parent) || b.BorderWidth > 0 || b.HeightPx > 0 || b.Rare->TextIndent != 0 ||
      b.TextAlign == mtaJustify || b.FloatKind != mfNone || b.ClearKind != mcNone || !b.ListMarkerText.empty() ||
      b.Rare->MinHeightPx > 0 ||
      b.Rare->PaddingTopPercent > 0 || b.Rare->PaddingBottomPercent > 0)
    return false;
  const std::optional<float> room = LineRoomOfBlock(AState, parent);
  if (!room) return false;
  const std::optional<TLastLine> last = LastLineOfRuns(AState.PendingRuns, *room);
  const float floatWidth = AFloatWidth;
  if (!last) return false;
  // Where it does not fit, it goes below the line, and the line holds the text after it as well:
  // only where the next word does not fit there either does the float's line start with it.
  // Where the next word still fits, the line goes on with it and the float stands below that
  // line: the block is cut where the line starts, and the float follows the line's block.
  bool below = false, belowLine = false;
  if (last->Width + floatWidth > *room) {
    const auto word = NextWordInLine(ANode, parent);
    if (!word || (!word->second && !last->EndsInSpace)) return false;
    const THtmlLayoutRun& r = AState.PendingRuns.back();
    const uint8_t styles = static_cast<uint8_t>((r.Bold ? 1 : 0) | (r.Italic ? 2 : 0));
    const float w = MeasureHtmlTextWidth(HtmlTextResultMemo(), u" " + word->first, styles, r.FontFamily, r.FontSize, r.LetterSpacing);
    if (!std::isfinite(w)) return false;
    if (last->Width + w <= *room) belowLine = true;
    else below = true;
  }
  const auto emitBelowLine = [&] {
    const size_t before = AState.Blocks.size();
    AEmit();
    if (AState.Blocks.size() == before + 1 && AState.Blocks.back().FloatKind != mfNone)
      AState.Blocks.back().FloatBelowNextLine = true;
  };
  if (belowLine && !last->Later) {
    emitBelowLine();
    return true;
  }
  if (belowLine) {
  } else if (last->Width + floatWidth > *room) {
  } else if (!last->Later) {
    // On the first line a float whose parent is the block is placed before this is asked.
    if (ANode->Parent == parent) return false;
    AEmit();
    return true;
  }

  CutPendingAtLine(AState, below ? nullptr : &*last);
  if (belowLine) emitBelowLine();
  else AEmit();
  return true;
}

// Borders on a side, a picture, gradient or shadow: a cut in the box would show.
bool PaintsItsBox(const THtmlLayoutBlock& B) {
  return std::any_of(B.Rare->BorderSideWidths.begin(), B.Rare->BorderSideWidths.end(),
                     [](float w) { return w > 0; }) ||
         !TrimmedView(B.BackgroundImageUrl).empty() || B.Rare->HasLinearGradient || B.HasShadow;
}

// A sibling after ANode that is an element or text that is not blank.
bool ShowsContentAfter(const THtmlNode* ANode) {
  const auto& kids = ANode->Parent->Children;
  size_t k = 0;
  while (k < kids.size() && kids[k].get() != ANode) ++k;
  for (++k; k < kids.size(); ++k) {
    const THtmlNode* n = kids[k].get();
    if (n->Kind == hnElement || (n->Kind == hnText && !Blank(n->Text))) return true;
  }
  return false;
}

// Whether B is ALines' block: the box's own, or, where the box is the bare wrapper of a cell's
// content (it has no source of its own), the anonymous block of the text on its lines.
bool IsBlockOfLines(const THtmlLayoutBlock& B, const THtmlNode* ALines) {
  if (B.SourceNodeId == LayoutSourceNodeId(ALines)) return true;
  if (!ALines->Attr(kLayoutSourceIdAttribute).empty()) return false;
  int budget = 256;
  const auto holds = [&](const auto& self, const THtmlNode* n, int depth) -> bool {
    for (const auto& c : n->Children) {
      if (--budget < 0) return false;
      if (c->Kind == hnText && LayoutSourceNodeId(c.get()) == B.SourceNodeId) return true;
      if (c->Kind == hnElement && depth < 8 &&
          AsciiMatchText(c->TagName, {u"a", u"span", u"font", u"strong", u"b", u"em", u"i", u"u", u"small"}) &&
          self(self, c.get(), depth + 1))
        return true;
    }
    return false;
  };
  return holds(holds, ALines, 0);
}

// A line break that clears ends its line below the floats it clears: the block is cut there, and
// the part after it, which clears them, starts with the floats that open its line.
[[gnu::noinline]] bool CutBlockAtClearingBreak(THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  const std::u16string attr = Lower(TrimSpaceChars(E.Node->Attr(u"clear")));
  THtmlClearKind clear = E.S.ClearKind;
  if (clear == mcNone)
    clear = attr == u"left" ? mcLeft : attr == u"right" ? mcRight : attr == u"all" || attr == u"both" ? mcBoth : mcNone;
  // A list item's own lines are cut as a paragraph's: the part after the break keeps its inset
  // and loses the marker.
  const bool item = AState.PendingKind == mlbListItem && !AState.PendingBlock.ListMarkerInside;
  if (clear == mcNone || AState.PendingKeepEmpty || (AState.ListIndent != 0 && !item)) return false;
  const bool opens = AState.PendingRuns.empty();
  if (!opens && ((AState.PendingKind != mlbParagraph && !item) || AState.PendingRuns.back().IsStructuralBreak))
    return false;
  const THtmlNode* parent = LineBlockOf(AState, E.Node, true);
  if (!parent) return false;
  // A break that opens its line still makes a line of its own, and the clearance comes after it;
  // once its run is in, the break is done whether or not it cuts.
  if (opens) {
    AppendParagraphLineBreakRun(AState, E.Node, E.S);
    if (AState.PendingKind != mlbParagraph) return true;
  }
  // The clearance is the line's when the break ends it: one that an inline box closes right
  // after (only blank text between) is not the line's last item and clears nothing.
  if (E.Node->Parent != parent && !ShowsContentAfter(E.Node)) return opens;
  THtmlLayoutBlock& b = AState.PendingBlock;
  if ((!opens && !IsBlockOfLines(b, parent)) || b.HeightPx > 0 || b.Rare->TextIndent != 0 ||
      b.FloatKind != mfNone || b.ClearKind != mcNone || (!b.ListMarkerText.empty() && !item) ||
      b.Rare->MinHeightPx > 0 || b.Rare->PaddingTopPercent > 0 || b.Rare->PaddingBottomPercent > 0)
    return opens;
  // A painted box stays whole: one ending in the break grows down past the floats it clears.
  const bool painted = b.BorderWidth > 0 || b.BackgroundColor != 0;
  if ((painted || PaintsItsBox(b)) && E.Node->Parent == parent && !ShowsContentAfter(E.Node)) {
    b.Rare.Mut().ClearAtEnd = UnionOfClears(b.Rare->ClearAtEnd, clear);
    return true;
  }
  if (b.BorderWidth > 0 || PaintsItsBox(b)) return opens;
  // A box of a background alone is cut as well: its first part grows down past the floats the
  // break clears, so the background stays unbroken from the line before it to the line after it.
  const THtmlClearKind atEnd = b.Rare->ClearAtEnd;
  if (painted) b.Rare.Mut().ClearAtEnd = UnionOfClears(atEnd, clear);
  SplitPendingBlock(AState, {}, clear);
  if (painted && AState.PendingBlock.Rare->ClearAtEnd != atEnd) AState.PendingBlock.Rare.Mut().ClearAtEnd = atEnd;
  if (item) {
    AState.PendingKind = mlbListItem;
    THtmlLayoutBlock& rest = AState.PendingBlock;
    rest.ListMarkerText = THtmlLayoutShortText{};
    rest.OutsideSymbolMarker = false;
    if (rest.Rare->ListMarkerAdvance != 0) rest.Rare.Mut().ListMarkerAdvance = 0;
  }
  AState.PendingClearCut = true;
  return true;
}

// A floated inline element of plain text met after text on its line is a float box as wide as
// its text (shrink-to-fit), placed as a floated picture there would be. The text around it stays
// one block, beside the float.
[[gnu::noinline]] bool VisitMidLineFloatedText(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  const THtmlResolvedStyle& S = E.S;
  // Italic lines take more room than their measured text here: such a box is left in its line.
  if (AState.PendingRuns.empty() || AState.PendingKeepEmpty || S.PositionKind != mpStatic || S.IsInlineBlock || S.Italic ||
      S.WidthPercent > 0 || S.HasMaxHeightPx || S.HeightPx > 0 || E.Node->Children.empty() ||
      !AsciiMatchText(E.Tag, {u"span", u"strong", u"b", u"font", u"small", u"label"}))
    return false;
  const THtmlNode* firstText = nullptr;
  for (const auto& c : E.Node->Children) {
    if (c->Kind != hnText && c->Kind != hnComment) return false;
    if (c->Kind == hnText && !firstText) firstText = c.get();
  }
  const std::u16string text(TrimSpaceChars(NormalizeNodeRunText(E.Node, S)));
  if (Blank(text)) return false;
  const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | (S.Italic ? 2 : 0));
  // Measured as the line measures its run.
  const float measured =
      MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, mtdAuto, S.FontSize, S.LetterSpacing);
  if (!std::isfinite(measured) || !(measured > 0)) return false;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  const float chrome = px(S.PaddingLeft) + px(S.PaddingRight) + 2 * px(S.BorderWidth);
  // The box's content holds its text on one line; a set width holds it as set.
  const float content = S.WidthPx > 0
                            ? (S.BoxSizingKind == mbxBorderBox ? std::max(0.0f, S.WidthPx - chrome) : S.WidthPx)
                            : std::ceil(measured * 64) / 64 + 1.0f / 64;
  const float outer = content + chrome + px(S.MarginLeft) + px(S.MarginRight);
  const auto emit = [&](bool AFirstLine) {
    std::vector<THtmlLayoutRun> before = std::move(AState.PendingRuns);
    AState.PendingRuns.clear();
    TPendingBlockState saved(AState);
    saved.Block = std::move(AState.PendingBlock);
    ResetPendingBlock(AState);
    THtmlResolvedStyle box = S;
    if (AFirstLine) HandOverLineClearance(saved.Block, box);
    box.Display = mdBlock;
    box.WidthPx = S.BoxSizingKind == mbxBorderBox ? content + chrome : content;
    BeginLayoutBlock(AState, mlbParagraph, 1, box, E.Section, E.Node);
    AppendParagraphTextRun(AState, text, S, firstText);
    FlushPendingBlock(AState);
    // It stands in the flow the text's block stands in: where part of that block comes before
    // it, it is no block inside that part.
    if (!AState.Blocks.empty() && AState.Blocks.back().SourceNodeId == LayoutSourceNodeId(E.Node))
      AState.Blocks.back().ParentNodePath = saved.Block.ParentNodePath;
    saved.RestoreInto(AState);
    AState.PendingRuns = std::move(before);
  };
  // On the first line: the float goes to its side when it fits beside the text so far.
  const THtmlNode* parent = LineBlockOf(AState, E.Node);
  if (!parent) return false;
  // A box that clears hands its clearance to a float of its first line (see HandOverLineClearance).
  // The float block stands in the flow of the block's parent, beside the block's side insets.
  const THtmlLayoutBlock& b = AState.PendingBlock;
  const bool plainSides = b.MarginLeft == 0 && b.MarginRight == 0 && b.PaddingLeft == 0 && b.PaddingRight == 0 &&
                          !(b.BorderWidth > 0) && !b.MarginLeftAuto && !b.MarginRightAuto;
  const bool clears = b.ClearKind != mcNone;
  const std::optional<float> room =
      AState.PendingKind == mlbParagraph && AState.ListIndent == 0 && (!clears || b.MarginTop == 0) && plainSides
          ? LineRoomOfBlock(AState, parent)
          : std::nullopt;
  if (!room || outer > *room) return false;
  const std::optional<TLastLine> last = LastLineOfRuns(AState.PendingRuns, *room);
  if (!last) return false;
  if (!last->Later && last->Width + outer <= *room) {
    emit(true);
    return true;
  }
  if (clears) return false;
  return SplitBlockAtFloatLine(AState, E.Node, outer, [&] { emit(false); });
}

// A floated table met after text on the first line of its block goes to that line's side when it
// fits beside the text so far, else below the line; either way the line goes on with the text
// after it. Its width is known only when laid out: the float stands before the line's block with
// the room that text leaves, and the layout places it. Kept out of line: the saved block would
// grow the frame of the walk's recursion.
[[gnu::noinline]] bool VisitFloatTableOfLine(THtmlLayoutBuilderState& AState, TWalkElement& E, size_t AIndex) {
  if (AState.PendingKeepEmpty || AState.PendingKind != mlbParagraph || AState.ListIndent != 0) return false;
  // The body's own lines too: a box's content laid out on a page of its own stands there.
  const THtmlNode* parent = LineBlockOf(AState, E.Node, false, true);
  const THtmlLayoutBlock& b = AState.PendingBlock;
  if (!parent || !IsBlockOfLines(b, parent) || b.FloatKind != mfNone || b.ClearKind != mcNone || b.Rare->TextIndent != 0)
    return false;
  const std::optional<float> room = LineRoomOfBlock(AState, parent);
  if (!room) return false;
  const std::optional<TLastLine> last = LastLineOfRuns(AState.PendingRuns, *room);
  if (!last) return false;
  // On a later line the block is cut where that line starts, and the float opens the second part's
  // first line: the lines before it keep the whole width.
  if (last->Later) {
    // A line of nothing yet after a break: a cut there would leave the box's end no line to keep.
    if (last->Run >= AState.PendingRuns.size() || b.BorderWidth > 0 || b.HeightPx > 0 || b.TextAlign == mtaJustify ||
        !b.ListMarkerText.empty() || b.Rare->MinHeightPx > 0 || b.Rare->PaddingTopPercent > 0 ||
        b.Rare->PaddingBottomPercent > 0 || PaintsItsBox(b))
      return false;
    CutPendingAtLine(AState, &*last);
  }
  std::vector<THtmlLayoutRun> before = std::move(AState.PendingRuns);
  AState.PendingRuns.clear();
  TPendingBlockState saved(AState);
  saved.Block = std::move(AState.PendingBlock);
  ResetPendingBlock(AState);
  const size_t first = AState.Blocks.size();
  VisitElement(AState, E.Node, *E.P, E.A, E.Depth, AIndex);
  FlushPendingBlock(AState);
  const float left = std::max(0.0f, *room - last->Width);
  for (size_t f = first; f < AState.Blocks.size(); ++f)
    if (THtmlLayoutBlock& fb = AState.Blocks[f]; fb.FloatKind != mfNone) {
      fb.Rare.Mut().FloatLineRoom = left;
      // It stands in the flow the text's block stands in, not inside the part of it cut off before.
      if (last->Later) fb.ParentNodePath = saved.Block.ParentNodePath;
    }
  saved.RestoreInto(AState);
  AState.PendingRuns = std::move(before);
  return true;
}

// An inline picture that opens a list item, in it or in phrase wrappers, stands on the line of
// the item's marker: the marker is no line of its own.
bool OpensItemLine(const THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  if (AState.PendingKind != mlbListItem || AState.PendingKeepEmpty || !ItemHoldsOnlyItsMarker(AState) ||
      E.S.FloatKind != mfNone || E.S.PositionKind != mpStatic || E.S.ReplacedIsBlock || !E.P)
    return false;
  const THtmlNode* cur = E.Node->Parent;
  for (size_t level = 0; cur && cur->Kind == hnElement && level < kHtmlMaxNesting; ++level, cur = cur->Parent) {
    if (WalkIsTag(cur, u"li")) return LayoutSourceNodeId(cur) == AState.PendingBlock.SourceNodeId;
    if (!AsciiMatchText(cur->TagName, {u"a", u"span", u"picture", u"font", u"strong", u"b", u"em", u"i", u"u",
                                       u"small", u"label"}))
      return false;
  }
  return false;
}

// A block picture or a table that opens a list item has no line box for the outside marker to
// stand on: the marker stands beside the block's top, a line of no height of its own.
void MarkerBesideOpeningBlock(THtmlLayoutBuilderState& AState, const TWalkElement& E) {
  if (AState.PendingKind != mlbListItem || AState.PendingKeepEmpty || AState.PendingBlock.ListMarkerInside ||
      !ItemHoldsOnlyItsMarker(AState) || E.S.FloatKind != mfNone || E.S.PositionKind != mpStatic ||
      E.S.IsInlineBlock ||
      !WalkIsTag(E.Node->Parent, u"li") || LayoutSourceNodeId(E.Node->Parent) != AState.PendingBlock.SourceNodeId)
    return;
  AState.PendingBlock.HeightPx = 0.01f;
}

// A block picture of a percentage width that is the only content of an inline-block of an
// automatic width: the box shrinks to the picture's content, the percentage then resolves
// against that box.
bool ImageSizesShrinkBox(const TWalkElement& E) {
  const THtmlNode* box = E.Node->Parent;
  if (!E.P || !box || !(E.S.WidthPercent > 0) || !E.S.ReplacedIsBlock) return false;
  const THtmlResolvedStyle& P = *E.P;
  return P.IsInlineBlock && P.FloatKind == mfNone && !P.IsInlineTable && !(P.WidthPx > 0) &&
         !(P.WidthPercent > 0) && !(P.MinWidthPx > 0) && !(P.MinWidthPercent > 0) &&
         CountContentChildren(box) == 1 && !HasDirectText(box);
}

[[gnu::noinline]] bool VisitImage(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  const float attrWidth = ParseCssPixelLength(E.Node->Attr(u"width"), 0);
  const float width = std::max(attrWidth, E.S.WidthPx);
  const std::u16string url = ResolveImageSourceUrl(E.Node, E.S, width);
  if (!Blank(url)) {
    const bool shares = ImageSharesLine(E.Node, *E.P, AState.Stylesheet) || OpensItemLine(AState, E);
    // After a line break that cut the block, a float opens the line of the part after it.
    const bool opening = shares && E.S.FloatKind != mfNone &&
                         (FloatOpensItsLine(E.Node, *E.P, AState.Stylesheet) ||
                          FloatOpensItsLineInPhrases(E.Node, *E.P, AState.Stylesheet) ||
                          (AState.PendingRuns.empty() && !AState.PendingKeepEmpty &&
                           AState.PendingBlock.ClearKind != mcNone && AState.PendingKind == mlbParagraph));
    const bool midLine = shares && !opening && E.S.FloatKind != mfNone && !AState.PendingKeepEmpty &&
                         FloatFitsBesideFirstLine(AState, E, width);
    const bool laterLine =
        shares && !opening && !midLine && E.S.FloatKind != mfNone && width > 0 &&
        SplitBlockAtFloatLine(AState, E.Node,
                              width + std::max(0.0f, E.S.MarginLeft) + std::max(0.0f, E.S.MarginRight),
                              [&] {
                                AppendMidLineFloatImage(AState, E, url, attrWidth);
                                // Inside a link it stands in the flow of the block's lines, as
                                // one right in the block does.
                                if (!AState.Blocks.empty() && AState.Blocks.back().Kind == mlbImage &&
                                    E.Node->Parent && LayoutSourceNodeId(E.Node->Parent) != AState.PendingBlock.SourceNodeId)
                                  AState.Blocks.back().ParentNodePath = AState.PendingBlock.SourceNodePath;
                              });
    if (midLine || laterLine) {
      if (midLine) AppendMidLineFloatImage(AState, E, url, attrWidth);
      if (!AState.Blocks.empty() && AState.Blocks.back().Kind == mlbImage && E.P) {
        AState.Blocks.back().Rare.Mut().StrutFontSize = E.P->FontSize;
        AState.Blocks.back().Rare.Mut().StrutLineHeight = E.P->LineHeight;
      }
    } else if (shares && !opening) {
      AppendParagraphImageRun(AState, E.Node, E.S);
    } else if (Has(E.Class, u"button")) {
      AppendAtomicBlock(AState, mlbButton, E.Node->Attr(u"alt"), url, E.S, mlsCta, E.Node, attrWidth,
                        ResolveDeclaredHeightPx(E.Node, E.S));
    } else {
      if (opening) {
        AppendOpeningFloatImage(AState, E, url, attrWidth);
        // Inside a link it stands in the flow of the block's lines, as one right in the block does.
        if (!AState.Blocks.empty() && AState.Blocks.back().Kind == mlbImage && E.Node->Parent &&
            !FloatOpensItsLine(E.Node, *E.P, AState.Stylesheet))
          AState.Blocks.back().ParentNodePath = AState.PendingBlock.SourceNodePath;
      } else {
        MarkerBesideOpeningBlock(AState, E);
        AppendAtomicBlock(AState, mlbImage, E.Node->Attr(u"alt"), url, E.S, E.Section, E.Node,
                          E.S.WidthPx > 0 && E.S.WidthPercent <= 0 ? E.S.WidthPx : attrWidth,
                          ResolveDeclaredHeightPx(E.Node, E.S));
      }
      if (!AState.Blocks.empty() && AState.Blocks.back().Kind == mlbImage) {
        AState.Blocks.back().ImageAltEmpty =
            E.Node->Attributes.IndexOfName(u"alt") >= 0 && Blank(E.Node->Attr(u"alt"));
        AState.Blocks.back().ImageKeepsSetBox =
            ImageKeepsDeclaredBoxWhenBroken(E.Node, E.S, width, ResolveDeclaredHeightPx(E.Node, E.S));
        if (ImageSizesShrinkBox(E)) {
          AState.Blocks.back().ImageSizesShrinkBox = true;
          AState.Blocks.back().ImageShrinkBoxOnLineTop = E.P->LineEdgeAlign == mleTop;
          AState.Blocks.back().ImageShrinkBoxOnLineBottom = E.P->LineEdgeAlign == mleBottom;
        }
      }
      // The strut is the surrounding box's, whatever line height the picture sets itself.
      if (E.P && !AState.Blocks.empty() && AState.Blocks.back().Kind == mlbImage) {
        AState.Blocks.back().Rare.Mut().StrutFontSize = E.P->FontSize;
        AState.Blocks.back().Rare.Mut().StrutLineHeight = E.P->LineHeight;
        AlignBlockInLegacyDiv(AState.Blocks.back(), E.A);
      }
    }
  } else if (!Blank(E.Node->Attr(u"alt"))) {
    AppendParagraphTextRun(AState, E.Node->Attr(u"alt"), E.S, E.Node);
  }
  return true;
}

// Whether the cell is the sole cell of a table the walk unwrapped, painting no box of its own.
[[gnu::noinline]] static bool UnwrappedPlainCell(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet) {
  if (!IsPromotedTablePart(ACell)) return false;
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& s = ResolveOwnHtmlNodeStyleRef(ACell, AStylesheet, scratch);
  if (PaintsBox(s) && !(s.BackgroundColor != 0 || !Blank(s.BackgroundImageUrl) || s.BorderWidth > 0 ||
                        s.BorderRadius > 0 || s.HasShadow)) {
    // Paddings paint nothing: in a table of a set width, which leaves the line room round the
    // link, the box that holds them aligns it no more than a bare cell does.
    const THtmlNode* table = NearestTable(ACell);
    std::u16string width;
    return table && Blank(ACell->Attr(u"bgcolor")) &&
           (!Blank(table->Attr(u"width")) || TryGetInlineStyleValue(table->Attr(u"style"), u"width", width));
  }
  return !PaintsBox(s) && Blank(ACell->Attr(u"bgcolor"));
}

// An inline-level button stands on its line where the text-align of the block around it puts it.
// A cell it stands alone in aligns it through the cell's own button route.
void AlignInlineButton(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle* AParent, const THtmlNode* ANode,
                       THtmlCssStylesheet* AStylesheet) {
  if (!AStyle.IsInlineBlock || !AParent || AStyle.MarginLeftAuto || AStyle.MarginRightAuto) return;
  if (!ANode || !ANode->Parent) return;
  // The cell places its sole link itself, unless the walk unwrapped its table into the lines
  // around and the cell paints no box of its own there.
  if ((IsTag(ANode->Parent, u"td") || IsTag(ANode->Parent, u"th")) && CountContentChildren(ANode->Parent) == 1 &&
      !HasDirectText(ANode->Parent) && !UnwrappedPlainCell(ANode->Parent, AStylesheet))
    return;
  if (AParent->TextAlign != mtaCenter && AParent->TextAlign != mtaRight) return;
  // A block of a set width at the start of its line holds the line: the button stands where that
  // block's text-align puts it, not where the whole width's would.
  const auto plain = [](const THtmlResolvedStyle& S) {
    return S.WidthPercent <= 0 && S.MarginLeft == 0 && S.PaddingLeft == 0 && S.PaddingRight == 0 &&
           !(S.BorderWidth > 0) && !S.MarginLeftAuto && !S.MarginRightAuto;
  };
  const float outer = AStyle.WidthPx + (AStyle.BoxSizingKind == mbxBorderBox
                                            ? 0
                                            : AStyle.PaddingLeft + AStyle.PaddingRight + 2 * std::max(0.0f, AStyle.BorderWidth));
  if (AParent->WidthPx > 0 && std::isfinite(AParent->WidthPx) && plain(*AParent) && AStyle.WidthPx > 0 &&
      AStyle.WidthPercent <= 0 && AStyle.MarginLeft == 0 && AStyle.MarginRight == 0 && std::isfinite(outer)) {
    // One wider than the block starts at its start and overflows its end.
    const float room = std::max(0.0f, AParent->WidthPx - outer);
    AStyle.MarginLeft = AParent->TextAlign == mtaCenter ? room / 2 : room;
    return;
  }
  if (AParent->TextAlign == mtaCenter) AStyle.MarginLeftAuto = AStyle.MarginRightAuto = true;
  else AStyle.MarginLeftAuto = true;
}

// An inline-block laid out as inline text: its side room, a set width's room and its words; a
// short group keeps together. Out of line, the style copy on the heap: the walk recurses through
// its caller, whose frame stays small.
[[gnu::noinline]] void VisitInlineBlockWords(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                             const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent,
                                             THtmlTextAlign AAlign, size_t ADepth) {
  // Its own text-align places its words within its box only: a line it opens is aligned by the
  // text-align of the box it stands in.
  if (!AState.BlockStyled && AStyle.TextAlign != AParent.TextAlign) {
    auto line = std::make_unique<THtmlResolvedStyle>(AStyle);
    line->TextAlign = AParent.TextAlign;
    OpenTextBlock(AState, *line, nullptr);
  }
  float roomStart = 0, roomEnd = 0;
  FixedInlineBlockRoom(ANode, AStyle, roomStart, roomEnd);
  const float keep = InlineBlockKeepWidth(ANode, AStyle, AState.ViewportWidth);
  const size_t first = AState.PendingRuns.size();
  AppendInlineBoxSide(AState, AStyle, false, roomStart);
  struct TWordsDepth {
    int32_t& Depth;
    ~TWordsDepth() { --Depth; }
  } depth{++AState.InlineWordsDepth};
  if (keep > 0) {
    auto kept = std::make_unique<THtmlResolvedStyle>(AStyle);
    kept->NoWrapText = true;
    VisitChildren(AState, ANode, *kept, AAlign, ADepth);
  } else {
    VisitChildren(AState, ANode, AStyle, AAlign, ADepth);
  }
  AppendInlineBoxSide(AState, AStyle, true, roomEnd);
  if (keep > 0 && first < AState.PendingRuns.size()) AState.PendingRuns[first].Rare.Mut().KeepTogetherWidth = keep;
  RaiseMiddleInlineBlockRuns(AState.PendingRuns, first, AStyle, AParent);
  if (first < AState.PendingRuns.size()) {
    AState.PendingRuns[first].StartsInlineBlock = true;
    AState.PendingRuns.back().EndsInlineBlock = true;
  }
  // Its top and bottom sides lie above and below its line: the line box holds its margin box.
  const float above = InlineBoxVerticalSpace(AStyle, false), below = InlineBoxVerticalSpace(AStyle, true);
  // Sides of no height leave a run without its group.
  for (size_t i = first; i < AState.PendingRuns.size() && !(above == 0 && below == 0); ++i) {
    AState.PendingRuns[i].Rare.Mut().InlineBoxAbove += above;
    AState.PendingRuns[i].Rare.Mut().InlineBoxBelow += below;
  }
  // A box that clips its overflow has no baseline of its own text: its bottom margin edge stands
  // on the line's baseline.
  if (AStyle.OverflowHidden && AStyle.VerticalAlign == mvaUnset)
    for (size_t i = first; i < AState.PendingRuns.size(); ++i) AState.PendingRuns[i].Rare.Mut().InlineBoxBottomOnBaseline = true;
}

// Out of line: the walk recurses through its caller, whose frame stays small.
[[gnu::noinline]] bool VisitInlineTableOfLine(THtmlLayoutBuilderState& AState, const TWalkElement& E,
                                              THtmlTextAlign AAlign, size_t AIndex) {
  std::vector<const THtmlNode*> cells;
  std::vector<THtmlResolvedStyle> boxes;
  if (!InlineTableCellsOfLineText(E.Node, AIndex, E.S, *E.P, AState.Stylesheet, cells, boxes)) return false;
  const size_t first = AState.PendingRuns.size();
  float whole = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    VisitInlineBlockWords(AState, cells[k], boxes[k], *E.P, AAlign, E.Depth);
    const float keep = InlineBlockKeepWidth(cells[k], boxes[k], AState.ViewportWidth);
    whole = keep > 0 && whole >= 0 ? whole + keep : -1;
  }
  for (size_t i = first; i < AState.PendingRuns.size(); ++i)
    AState.PendingRuns[i].Rare.Mut().InlineBoxBottomOnBaseline = true;
  // The table is one box of the line: it goes on to the next line whole.
  if (cells.size() > 1 && whole > 0 && first < AState.PendingRuns.size())
    AState.PendingRuns[first].Rare.Mut().KeepTogetherWidth = whole;
  return true;
}

// Out of line: the walk recurses through its caller, whose frame stays small.
[[gnu::noinline]] void AppendInlineButton(THtmlLayoutBuilderState& AState, TWalkElement& E,
                                          const std::u16string& ALabel) {
  THtmlResolvedStyle placed = E.S;
  // The label is drawn in its own text's style, inside the padding of the boxes around it; the
  // link's own line stays its least line.
  AdoptButtonTextStyle(E.Node, *E.P, AState.Stylesheet, placed);
  if (E.S.LineHeight > placed.LineHeight) placed.LineHeight = E.S.LineHeight;
  AlignInlineButton(placed, E.P, E.Node, AState.Stylesheet);
  AppendAtomicBlock(AState, mlbButton, ALabel, E.Node->Attr(u"href"), placed, mlsCta, E.Node, 0, 0);
}

[[gnu::noinline]] void VisitButton(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  auto button = std::make_unique<THtmlButton>();
  if (FindButton(E.Node, *E.P, AState.Stylesheet, *button)) {
    AlignInlineButton(button->Style, E.P, E.Node, AState.Stylesheet);
    AppendAtomicBlock(AState, mlbButton, button->Text, button->Href, button->Style, mlsCta, E.Node, 0, 0);
  } else {
    THtmlResolvedStyle s = E.S;
    AlignInlineButton(s, E.P, E.Node, AState.Stylesheet);
    AppendAtomicBlock(AState, mlbButton, NormalizeNodeRunText(E.Node, E.S),
                      E.Node->Attr(u"href"), s, mlsCta, E.Node, 0, 0);
  }
}

// A plain block of a set width that leaves no block of its own is still its children's containing
// block: their boxes lie within its content width, from its left edge (a width-less paragraph's
// text wraps and is aligned inside it). Boxes of a px width of their own keep it and overflow.
// Where its auto side margins, or the align of the div around it, centre it or push it right, the
// children that stand for it are aligned as it would be.
// Whether a box stands in the walk's whole width: no cell, table or box of a set width above it
// (looked at up to 64 levels).
[[gnu::noinline]] bool StandsInWalkWidth(const THtmlNode* ANode) {
  int depth = 0;
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n && n->Kind == hnElement; n = n->Parent) {
    if (WalkIsTag(n, u"body") || WalkIsTag(n, u"html")) return true;
    // A nested page's own wrapper fills that page, whose width is the walk's.
    if (Trimmed(n->Attr(u"data-htmlviewer-inherit")) == u"1" &&
        (!n->Parent || n->Parent->Kind != hnElement || WalkIsTag(n->Parent, u"body")))
      continue;
    if (++depth > 64 || WalkIsTag(n, u"table") || WalkIsTag(n, u"td") || WalkIsTag(n, u"th") ||
        !Trimmed(n->Attr(u"width")).empty() || AsciiContainsText(n->Attr(u"style"), u"width"))
      return false;
  }
  return true;
}

// The room of ANode's parent content box in an area of AAreaWidth, when the parents up to the body
// are no boxes (0 otherwise).
[[gnu::noinline]] float WalkAreaRoom(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode, float AAreaWidth) {
  float room = AAreaWidth;
  if (AState.HasBodyStyle) {
    const THtmlResolvedStyle& body = AState.BodyStyle;
    const bool plainBody = !(body.WidthPx > 0) && !(body.WidthPercent > 0) && !(body.MaxWidthPx > 0) &&
                           !(body.MaxWidthPercent > 0) && !body.MarginLeftAuto && !body.MarginRightAuto;
    room = plainBody ? AAreaWidth - SumBoxEdges(body.MarginLeft, body.MarginRight, 0) -
                           SumBoxEdges(body.PaddingLeft, body.PaddingRight, body.BorderWidth)
                     : 0;
  }
  for (const THtmlNode* n = ANode->Parent; n && n->Kind == hnElement && room > 0; n = n->Parent) {
    if (WalkIsTag(n, u"body") || WalkIsTag(n, u"html")) break;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& p = ResolveOwnHtmlNodeStyleRef(n, AState.Stylesheet, scratch);
    if (SumBoxEdges(p.MarginLeft, p.MarginRight, 0) + SumBoxEdges(p.PaddingLeft, p.PaddingRight, p.BorderWidth) > 0)
      room = 0;
  }
  return room;
}

// AArea: the width the wrapper's area is known to have, 0 when unknown. Kept out of line: inlined,
// it grew the frame of the walk's recursion.
[[gnu::noinline]] void KeepDroppedBlockWidth(const THtmlLayoutBuilderState& AState, std::vector<THtmlLayoutBlock>& ABlocks,
                                             size_t AFirst, const TWalkElement& E, uint64_t AOwnId, float AArea) {
  const THtmlResolvedStyle& S = E.S;
  // A list's items are its blocks as a div's children are; its side margins are in its items'
  // margins already, so the limit takes them in too.
  const bool list = E.Tag == u"ul" || E.Tag == u"ol" || E.Tag == u"menu" || E.Tag == u"dir";
  const bool listSides = list && !S.MarginLeftAuto && !S.MarginRightAuto && std::isfinite(S.MarginLeft) &&
                         std::isfinite(S.MarginRight) && (S.MarginLeft != 0 || S.MarginRight != 0);
  // An inline-block whose blocks were laid out in the flow is as wide as its own width allows too.
  if (ABlocks.size() <= AFirst || !(IsWrapperTag(E.Tag) || list) || S.Display != mdBlock ||
      S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone || S.PositionKind == mpAbsolute ||
      (!listSides && ((S.MarginLeft != 0 && !S.MarginLeftAuto) || (S.MarginRight != 0 && !S.MarginRightAuto))))
    return;
  // A padded or bordered box counts only when it left no block: its content's blocks then stand
  // inside its side insets (KeepDroppedBlockMargins), and the limit is its border box.
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  float sides = 0;
  for (const THtmlBorderEdge edge : {hbeLeft, hbeRight}) {
    const float side = S.BorderSideWidths[edge];
    sides += px(side > 0 ? side : (S.BorderEdges.Empty() || S.BorderEdges.Contains(edge) ? S.BorderWidth : 0));
  }
  sides += px(S.PaddingLeft) + px(S.PaddingRight);
  // The wrapper's own block is never a row: the row of a table written for its cells (an
  // anonymous table) has an id of that written tree, which may equal the wrapper's by chance.
  const auto isOwn = [AOwnId](const THtmlLayoutBlock& b) { return b.SourceNodeId == AOwnId && b.Kind != mlbTableRow; };
  if (sides > 0 && isOwn(ABlocks[AFirst])) return;
  float limit = S.WidthPx > 0 && S.WidthPercent <= 0 ? S.WidthPx : 0;
  if (S.MaxWidthPx > 0 && S.MaxWidthPercent <= 0) limit = limit > 0 ? std::min(limit, S.MaxWidthPx) : S.MaxWidthPx;
  if (limit > 0 && S.MinWidthPx > limit) limit = S.MinWidthPx;
  if (!std::isfinite(limit)) return;
  // A share of the same area the children are placed in, when no minimum overrides it.
  float share = S.WidthPercent > 0 && S.WidthPercent < 100 ? S.WidthPercent : 0;
  if (S.MaxWidthPercent > 0 && S.MaxWidthPercent < 100)
    share = share > 0 ? std::min(share, S.MaxWidthPercent) : S.MaxWidthPercent;
  if (share > 0 && S.MinWidthPercent > 0 && std::isfinite(S.MinWidthPercent))
    share = std::max(share, S.MinWidthPercent);
  const bool autoSides = S.MarginLeftAuto || S.MarginRightAuto;
  // A share of a known area is that many pixels of the wrapper's parent content box.
  if (share > 0 && AArea > 0) {
    const float room = WalkAreaRoom(AState, E.Node, AArea);
    if (room > 0) {
      const float part = room * std::min(share, 100.0f) / 100;
      limit = std::max(limit > 0 ? std::min(limit, part) : part, S.MinWidthPx > 0 ? S.MinWidthPx : 0.0f);
      share = 0;
    }
  }
  // Unknown area: the children take the share themselves, when no minimum overrides it.
  if (S.MinWidthPx > 0 || S.MinWidthPercent > 0) share = 0;
  if (!(limit > 0) && !(share > 0)) return;
  if (limit > 0 && S.BoxSizingKind != mbxBorderBox) limit += sides;
  if (listSides) {
    if (!(limit > 0)) return;
    limit += S.MarginLeft + S.MarginRight;
  }
  const THtmlTextAlign align = S.MarginLeftAuto && S.MarginRightAuto ? mtaCenter
                               : S.MarginLeftAuto                    ? mtaRight
                               : S.MarginRightAuto                   ? mtaAuto
                                                                     : E.A;
  // The wrapper's children tables that nothing but the wrapper centres, and those that float by
  // their align or style: the auto margins their rows were given are the wrapper's, which centre
  // the wrapper, not a narrower table in it.
  std::optional<std::unordered_map<std::u16string, THtmlFloatKind>> childTables;
  const auto ownTablePlacement = [&](const THtmlLayoutBlock& b, THtmlFloatKind& AFloat) {
    if (!childTables) {
      childTables.emplace();
      const bool legacy = DivAlignForChildren(E) != mtaAuto;
      for (const auto& c : E.Node->Children) {
        if (c->Kind != hnElement || !WalkIsTag(c.get(), u"table")) continue;
        const std::u16string align = Lower(Trimmed(c->Attr(u"align")));
        std::optional<THtmlResolvedStyle> scratch;
        const THtmlResolvedStyle& t = ResolveOwnHtmlNodeStyleRef(c.get(), AState.Stylesheet, scratch);
        const THtmlFloatKind f = t.FloatKind != mfNone ? t.FloatKind
                                 : align == u"left"    ? mfLeft
                                 : align == u"right"   ? mfRight
                                                       : mfNone;
        if (f != mfNone || (!legacy && align.empty() && !t.MarginLeftAuto && !t.MarginRightAuto))
          childTables->emplace(AState.TableKeyOf(c.get()), f);
      }
    }
    const auto it = childTables->find(b.TableKey);
    if (it == childTables->end()) return false;
    AFloat = it->second;
    return true;
  };
  // Where the wrapper stands in its parent's content box: the parents up to the body are no boxes
  // of their own, and the body's side insets are added to every block later.
  float leftOffset = -1, rightOffset = -1;
  // The room of the wrapper's parent content box, when the parents up to the body are no boxes.
  const auto areaRoom = [&](float AAreaWidth) { return WalkAreaRoom(AState, E.Node, AAreaWidth); };
  if (limit > 0 && autoSides && AArea >= limit) {
    const float room = areaRoom(AArea);
    if (room >= limit) {
      const float free = room - limit;
      leftOffset = S.MarginLeftAuto ? (S.MarginRightAuto ? free / 2 : free) : 0;
      rightOffset = free - leftOffset;
    }
  }
  std::optional<float> inlineRoom;  // areaRoom of the whole width, taken once when needed
  // An inline picture of a set width that does not load is its alternative text, its set width
  // dropped: the text wraps at the wrapper's line.
  const auto keepLineRoom = [&](THtmlLayoutBlock& b, float ARoom) {
    if (!(limit > 0) || !(ARoom > 0) || b.Kind != mlbImage || b.ReplacedIsBlock || b.IsInlineBlock ||
        !(b.WidthPx > 0) || TrimmedView(b.Rare->MetaText).empty())
      return;
    const float kept = b.Rare->InlineLineRoomPx;
    b.Rare.Mut().InlineLineRoomPx = kept > 0 ? std::min(kept, ARoom) : ARoom;
  };
  for (size_t i = AFirst; i < ABlocks.size(); ++i) {
    THtmlLayoutBlock& b = ABlocks[i];
    // The wrapper's own block (a picture in a link alone in it) stands in its content box.
    if (isOwn(b) && sides == 0 && b.FloatKind == mfNone && b.PositionKind == mpStatic) keepLineRoom(b, limit);
    if (isOwn(b) || b.PositionKind == mpAbsolute) continue;
    THtmlFloatKind ownFloat = mfNone;
    if (b.Kind == mlbTableRow && autoSides && b.FloatKind == mfNone && b.MarginLeftAuto == S.MarginLeftAuto &&
        b.MarginRightAuto == S.MarginRightAuto && b.MarginLeft == 0 && b.MarginRight == 0 &&
        ownTablePlacement(b, ownFloat)) {
      if (ownFloat != mfNone && leftOffset >= 0) {
        b.MarginLeftAuto = b.MarginRightAuto = false;
        b.FloatKind = ownFloat;
      } else if (ownFloat == mfNone && b.WidthPx <= 0 && b.WidthPercent > 0 && b.WidthPercent < 100) {
        b.MarginLeftAuto = b.MarginRightAuto = false;
      }
    }
    if (b.FloatKind != mfNone) {
      // A float stands at its side of the wrapper's content box, not of the page.
      if (leftOffset >= 0) {
        if (b.FloatKind == mfLeft) b.MarginLeft += leftOffset;
        else b.MarginRight += rightOffset;
        // Its share is of the wrapper's content width.
        if (b.WidthPercent > 0 && b.WidthPx <= 0) {
          b.WidthPx = std::max(0.0f, limit - sides) * b.WidthPercent / 100;
          b.WidthPercent = 0;
        }
      }
      continue;
    }
    // Centred or pushed right inside a wrapper that stands at the start of its area: a block's own
    // auto margins are taken of the wrapper's width, as a fixed start margin.
    const bool startWrapper = limit > 0 && !autoSides && E.A == mtaAuto;
    const auto settleAutoMargins = [&](float AWidth) {
      // A full-width box fills the wrapper: centred or aligned, it stays at the wrapper's start.
      if (startWrapper && b.WidthPercent >= 100 && b.MarginLeft == 0 && b.MarginRight == 0 &&
          b.MaxWidthPx > 0 && b.MaxWidthPx <= limit) {
        b.MarginLeftAuto = b.MarginRightAuto = false;
        b.HasBoxTextAlign = true;
        b.BoxTextAlign = mtaAuto;
        return;
      }
      if (!startWrapper || !(b.MarginLeftAuto || b.MarginRightAuto) || (b.Kind == mlbTableRow && !(b.WidthPx > 0)) ||
          b.MarginLeft != 0 ||
          b.MarginRight != 0 || b.WidthPercent > 0 || b.Rare->MaxWidthPercent > 0)
        return;
      // An inline-block button shrinks to its label, not to the wrapper: its auto margins align it
      // in the wrapper, whose end lies the rest of the parent's room before the parent's end.
      if (b.Kind == mlbButton && b.IsInlineBlock && !(b.WidthPx > 0) && S.TextDirection != mtdRtl) {
        if (!inlineRoom) inlineRoom = StandsInWalkWidth(E.Node) ? areaRoom(AState.ViewportWidth) : 0.0f;
        if (*inlineRoom >= limit) {
          b.MarginRight = *inlineRoom - limit;
          return;
        }
      }
      const float room = std::max(0.0f, limit - AWidth);
      b.MarginLeft = b.MarginLeftAuto ? (b.MarginRightAuto ? room / 2 : room) : 0;
      b.MarginLeftAuto = b.MarginRightAuto = false;
    };
    // A box narrower than a centred or right-pushed wrapper stands at the wrapper's start side:
    // its margin box is widened to the wrapper's width on its end side, and that box is aligned.
    // Only where the area is known to hold the wrapper: a narrower one would squeeze the box.
    const auto keepAtWrapperStart = [&](float AWidth) {
      if (!(limit > 0) || !autoSides || !(AArea >= limit) || b.Kind == mlbImage || b.IsInlineBlock ||
          b.MarginLeftAuto || b.MarginRightAuto || b.MarginLeft != 0 || b.MarginRight != 0 ||
          (b.Rare->MaxWidthPercent > 0 && b.Rare->MaxWidthPercent < 100) || !(AWidth > 0) || AWidth >= limit - 0.5f)
        return;
      // A cap of the whole area (a nested page's own) would hold the widened box to it.
      if (b.Rare->MaxWidthPercent > 0) b.Rare.Mut().MaxWidthPercent = 0;
      // A share of the wrapper's known width is that many pixels; the end margin below would
      // otherwise take its part of the share.
      if (b.WidthPercent > 0) {
        b.WidthPx = AWidth;
        b.WidthPercent = 0;
      }
      (S.TextDirection == mtdRtl ? b.MarginLeft : b.MarginRight) = limit - AWidth;
      b.MarginLeftAuto = S.MarginLeftAuto;
      b.MarginRightAuto = S.MarginRightAuto;
    };
    if (b.WidthPx > 0) {
      keepLineRoom(b, limit - std::max(0.0f, b.MarginLeft) - std::max(0.0f, b.MarginRight));
      // A percentage maximum is a share of the wrapper's width, however wide the box is set.
      if (limit > 0 && b.Rare->MaxWidthPercent > 0) {
        const float room =
            std::max(0.0f, limit - std::max(0.0f, b.MarginLeft) - std::max(0.0f, b.MarginRight)) *
            std::min(b.Rare->MaxWidthPercent, 100.0f) / 100;
        if (room < b.WidthPx) b.MaxWidthPx = b.MaxWidthPx > 0 ? std::min(b.MaxWidthPx, room) : room;
      }
      settleAutoMargins(b.WidthPx);
      keepAtWrapperStart(b.WidthPx);
      continue;
    }
    if (limit > 0) {
      float room = std::max(0.0f, limit - std::max(0.0f, b.MarginLeft) - std::max(0.0f, b.MarginRight));
      // A percentage width is a share of the wrapper's width, its margins aside.
      if (b.WidthPercent > 0 && b.WidthPercent < 100) room = std::min(room, limit * b.WidthPercent / 100);
      // So is a percentage maximum (a share an inner wrapper handed down).
      if (b.Rare->MaxWidthPercent > 0 && b.Rare->MaxWidthPercent < 100)
        room = std::min(room, limit * b.Rare->MaxWidthPercent / 100);
      b.MaxWidthPx = b.MaxWidthPx > 0 ? std::min(b.MaxWidthPx, room) : room;
      if (b.Rare->MinWidthPx > b.MaxWidthPx) b.MaxWidthPx = b.Rare->MinWidthPx;
      settleAutoMargins(b.MaxWidthPx);
      keepAtWrapperStart(b.MaxWidthPx);
    }
    if (share > 0 && (autoSides || !(limit > 0)) && b.WidthPercent <= 0 && b.MarginLeft == 0 && b.MarginRight == 0)
      b.Rare.Mut().MaxWidthPercent = b.Rare->MaxWidthPercent > 0 ? std::min(b.Rare->MaxWidthPercent, share) : share;
    AlignBlockInLegacyDiv(b, align);
  }
}

bool IsAbsoluteBlockChild(const THtmlResolvedStyle& AChild) {
  return AChild.PositionKind == mpAbsolute && AChild.Display == mdBlock && AChild.FloatKind == mfNone;
}

// The absolute boxes inside an inline element, each with the style of its parent, when the
// element holds inline content and such boxes only; none otherwise.
std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> InlineAbsoluteBoxes(const THtmlNode* ANode,
                                                                                 const THtmlResolvedStyle& S,
                                                                                 THtmlCssStylesheet* ASheet) {
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> found;
  constexpr size_t kMaxVisited = 256;
  size_t visited = 0;
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    size_t Depth;
  };
  std::vector<TItem> stack{{ANode, S, 0}};
  while (!stack.empty()) {
    TItem item = std::move(stack.back());
    stack.pop_back();
    for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it) {
      const THtmlNode* c = it->get();
      if (c->Kind != hnElement) continue;
      if (++visited > kMaxVisited || item.Depth >= kHtmlMaxNesting) return {};
      std::optional<THtmlResolvedStyle> scratch;
      const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c, item.Style, ASheet, scratch);
      if (cs.Display == mdHidden) continue;
      if (cs.PositionKind == mpAbsolute && cs.Display == mdBlock && cs.FloatKind == mfNone) {
        found.emplace_back(c, item.Style);
        continue;
      }
      if (cs.Display != mdInline || cs.IsInlineBlock || cs.FloatKind != mfNone || cs.PositionKind == mpAbsolute ||
          WalkIsTag(c, u"img"))
        return {};
      if (!c->Children.empty()) stack.push_back({c, cs, item.Depth + 1});
    }
  }
  // In the order of the document.
  std::reverse(found.begin(), found.end());
  return found;
}

// A box whose children are inline content and absolute boxes only. Kept out of the walk's
// recursive frames, which must stay small on deep pages.
[[gnu::noinline]] bool HoldsInlineContentAndAbsoluteBoxes(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  if (S.IsFlexContainer || S.IsGridContainer || S.PreserveWhitespace) return false;
  bool absolute = false, text = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      text = text || !Blank(c->Text);
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), S, ASheet, scratch);
    if (cs.Display == mdHidden) continue;
    if (IsAbsoluteBlockChild(cs)) {
      absolute = true;
      continue;
    }
    if (cs.Display != mdInline || cs.IsInlineBlock || cs.FloatKind != mfNone || cs.PositionKind == mpAbsolute ||
        WalkIsTag(c.get(), u"img") || HasBlockLevelContent(c.get()))
      return false;
    absolute = absolute || !InlineAbsoluteBoxes(c.get(), cs, ASheet).empty();
    text = text || !Blank(zef::html::layout::NodeTextContent(c.get()));
  }
  return absolute && text;
}

// Those inside an inline child go before the box's block too; the walk of its lines passes them by.
[[gnu::noinline]] void VisitInlineAbsoluteBoxes(THtmlLayoutBuilderState& AState, const THtmlNode* AChild,
                                                const THtmlResolvedStyle& S, THtmlTextAlign AAlign, size_t ADepth) {
  std::optional<THtmlResolvedStyle> scratch;
  const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(AChild, S, AState.Stylesheet, scratch);
  for (const auto& [box, parentStyle] : InlineAbsoluteBoxes(AChild, cs, AState.Stylesheet)) {
    Visit(AState, box, parentStyle, AAlign, ADepth + 2);
    AState.VisitedOutOfFlow.insert(box);
  }
}

// The absolute children alone (AAbsolute) or all the others.
[[gnu::noinline]] void VisitAbsoluteChildren(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& S,
                           THtmlTextAlign AAlign, size_t ADepth, bool AAbsolute) {
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    const THtmlNode* c = ANode->Children[i].get();
    bool absolute = false;
    if (c->Kind == hnElement) {
      std::optional<THtmlResolvedStyle> scratch;
      absolute = IsAbsoluteBlockChild(ResolveHtmlNodeStyleRef(c, S, AState.Stylesheet, scratch));
    }
    if (absolute != AAbsolute) {
      if (AAbsolute && c->Kind == hnElement) VisitInlineAbsoluteBoxes(AState, c, S, AAlign, ADepth);
      continue;
    }
    tChildIndex = i;
    Visit(AState, c, S, AAlign, ADepth + 1);
  }
  tChildIndex = static_cast<size_t>(-1);
}

// The children left in the flow: all of them, or all but the absolute boxes visited before the
// box's block. Decided again here so that no flag stays live in the walk's recursive frame.
[[gnu::noinline]] void VisitInFlowChildren(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                           THtmlTextAlign AAlign, size_t ADepth) {
  if (HoldsInlineContentAndAbsoluteBoxes(ANode, S, AState.Stylesheet)) {
    VisitAbsoluteChildren(AState, ANode, S, AAlign, ADepth, false);
    return;
  }
  VisitChildren(AState, ANode, S, AAlign, ADepth);
}

// A bare box of floats alone has no in-flow content: its margins collapse through it with the
// ones around it (floats do not stop that), so it keeps an empty block of them after its floats.
// Kept out of line, as it runs in the walk's recursion.
[[gnu::noinline]] void KeepMarginsOfFloatsAlone(THtmlLayoutBuilderState& AState, const TWalkElement& E, size_t AFirst,
                                                bool AList) {
  if (!HoldsOnlyFloatBlocks(AState, AFirst)) return;
  BeginLayoutBlock(AState, mlbParagraph, 0, E.S, E.Section, E.Node);
  AState.PendingKeepEmpty = IsBareEmptyBox(AState.PendingBlock, AList);
  AState.PendingBlock.MarginsCollapseThroughFloats = AState.PendingKeepEmpty;
}

void VisitBlock(THtmlLayoutBuilderState& AState, TWalkElement& E);

// A float that opens a box's content stands before the box's block, which keeps its box (borders,
// paddings, fill) and, in a list item, its marker for the first line of its text beside the float
// instead of a line of its own; so does an absolute box amid the box's inline content. Kept out of line: the saved block would grow the frame of the
// walk's recursion.
[[gnu::noinline]] void VisitFloatOpeningBox(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  std::vector<THtmlLayoutRun> before = std::move(AState.PendingRuns);
  AState.PendingRuns.clear();
  TPendingBlockState saved(AState);
  saved.Block = std::move(AState.PendingBlock);
  ResetPendingBlock(AState);
  VisitBlock(AState, E);
  FlushPendingBlock(AState);
  saved.RestoreInto(AState);
  AState.PendingRuns = std::move(before);
}

[[gnu::noinline]] void VisitBlock(THtmlLayoutBuilderState& AState, TWalkElement& E) {
  THtmlResolvedStyle& S = E.S;
  // An inline block alone on its line stands where the line's text-align puts it.
  if (S.IsInlineBlock && S.FloatKind == mfNone && S.PositionKind == mpStatic)
    AlignInlineButton(S, E.P, E.Node, AState.Stylesheet);
  // a. Tracking-pixel paragraphs.
  if (E.Tag == u"p" && IsPlainParagraphBox(E) && IsTrackingPixelOnly(E.Node, *E.P, AState.Stylesheet)) {
    if (S.MarginTop > 0.01f || S.MarginBottom > 0.01f || S.MarginLeft > 0.01f || S.MarginRight > 0.01f)
      AppendAtomicBlock(AState, mlbContainer, u"", u"", S, E.Section, E.Node, 0, 0);
    return;
  }
  // b. Paragraphs holding only white space and source-id comments.
  if (E.Tag == u"p" && IsPlainParagraphBox(E) && MayHoldOnlySpace(E.Node) &&
      TCachedRegEx::IsMatch(SerializeNodeHtml(E.Node),
                            u"(?is)^<p\\b[^>]*>(?:\\s|<!--zefmail-layout-text-source-id=\\d+-->)*</p>$")) {
    // Its margins still part its neighbours: they collapse through it with theirs.
    if (S.MarginTop > 0.01f || S.MarginBottom > 0.01f)
      AppendAtomicBlock(AState, mlbContainer, u"", u"", S, E.Section, E.Node, 0, 0);
    return;
  }
  if (S.FloatKind != mfNone && S.PositionKind == mpStatic && !S.IsInlineBlock && !AState.PendingKeepEmpty && E.Node->Parent &&
      ((WalkIsTag(E.Node->Parent, u"li") && AState.PendingKind == mlbListItem && ItemHoldsOnlyItsMarker(AState)) ||
       (AState.PendingRuns.empty() && AState.PendingBlock.SourceNodeId != 0 &&
        AState.PendingBlock.SourceNodeId == LayoutSourceNodeId(E.Node->Parent)))) {
    VisitFloatOpeningBox(AState, E);
    return;
  }
  // An absolute box met amid inline content leaves those lines whole: it is laid out apart and
  // stands before their block.
  if (S.PositionKind == mpAbsolute && S.FloatKind == mfNone && !AState.PendingRuns.empty() &&
      !AState.PendingKeepEmpty) {
    VisitFloatOpeningBox(AState, E);
    return;
  }
  // c. Routes 15 to 17.
  if (!E.Heavy && RouteBlockWrappers(AState, E)) return;
  // d. A paragraph inside a list item joins the item.
  if (E.Tag == u"p" && WalkIsTag(E.Node->Parent, u"li") && AState.PendingKind == mlbListItem &&
      ItemHoldsOnlyItsMarker(AState)) {
    THtmlLayoutBlock& item = AState.PendingBlock;
    item.MarginTop = std::max(item.MarginTop, S.MarginTop);
    item.MarginBottom = std::max(item.MarginBottom, S.MarginBottom);
    if (S.LineHeight > 0) item.LineHeight = S.LineHeight;
    else if (item.LineHeight <= 0) item.LineHeight = S.FontSize * 1.0625f;
    TakeOpeningBlockEdges(item, S);
    THtmlLayoutRun& first = AState.PendingRuns.front();
    if (first.Text == item.ListMarkerText && first.LineHeight <= 0) first.LineHeight = item.LineHeight;
    VisitChildren(AState, E.Node, S, mtaAuto, E.Depth);
    return;
  }
  // A plain div that opens a list item starts on the marker's line as well, as a browser puts the
  // marker on the first line of the item's first block instead of on a line of its own.
  if (E.Tag == u"div" && WalkIsTag(E.Node->Parent, u"li") && AState.PendingKind == mlbListItem &&
      ItemHoldsOnlyItsMarker(AState) && IsUnpaintedSideInsetBox(E) && !(S.MarginLeft < 0) && !(S.MarginRight < 0) &&
      S.TextAlign == E.P->TextAlign && S.FloatKind == mfNone && S.PositionKind == mpStatic && !S.IsInlineBlock &&
      !S.IsFlexContainer && !S.IsGridContainer) {
    THtmlLayoutBlock& item = AState.PendingBlock;
    item.MarginTop = std::max(item.MarginTop, S.MarginTop);
    item.MarginBottom = std::max(item.MarginBottom, S.MarginBottom);
    if (S.LineHeight > 0) item.LineHeight = S.LineHeight;
    TakeOpeningBlockEdges(item, S);
    VisitChildren(AState, E.Node, S, mtaAuto, E.Depth);
    return;
  }
  const THtmlTextAlign childAlign = DivAlignForChildren(E);
  // e. Transparent wrappers.
  if (IsTransparentWrapper(E.Node, S)) {
    VisitChildren(AState, E.Node, S, childAlign, E.Depth);
    return;
  }
  // f. A block of its own.
  THtmlLayoutBlockKind kind = mlbParagraph;
  int32_t level = 0;
  if (S.HeadingLevel >= 1) {
    kind = mlbHeading;
    level = S.HeadingLevel;
  } else if (E.Tag == u"blockquote") {
    kind = mlbQuote;
  } else if (S.PreserveWhitespace) {
    kind = mlbPreformatted;
  }
  // Absolute children are out of the flow: they do not make the box's inline content block-level,
  // so they go before its block, which keeps its text, paddings and fill.
  if (HoldsInlineContentAndAbsoluteBoxes(E.Node, S, AState.Stylesheet))
    VisitAbsoluteChildren(AState, E.Node, S, childAlign, E.Depth, true);
  BeginLayoutBlock(AState, kind, level, S, E.Section, E.Node);
  AdoptTableAlignment(AState.PendingBlock, E.Node, *E.P, AState.Stylesheet);
  AlignBlockInLegacyDiv(AState.PendingBlock, E.A);
  if (S.IsInlineBlock && kind == mlbParagraph && S.FloatKind == mfNone && S.PositionKind == mpStatic &&
      !S.IsFlexContainer && !S.IsGridContainer)
    SitLoneInlineBlockOnStrut(AState, S, E.Node);
  const size_t first = AState.Blocks.size();
  TDroppedBlockEdges own =
      DroppedBlockEdgesOf(AState.PendingBlock, S.IsFlowRoot || (S.Display == mdTable && E.Tag != u"table"));
  // A list's padding is its items' indent, which the items take themselves.
  const bool isList = E.Tag == u"ul" || E.Tag == u"ol" || E.Tag == u"menu" || E.Tag == u"dir";
  if (isList) own.InsetLeft = own.InsetRight = 0;
  own.Root = E.Tag == u"html";
  const TAlphaColor ownFill = AState.PendingBlock.BackgroundColor;
  const bool ownBorderless = !(AState.PendingBlock.BorderWidth > 0) && !(EdgeBorder(AState.PendingBlock, hbeTop) > 0) &&
                             !(EdgeBorder(AState.PendingBlock, hbeBottom) > 0) &&
                             !(EdgeBorder(AState.PendingBlock, hbeLeft) > 0) && !(EdgeBorder(AState.PendingBlock, hbeRight) > 0);
  {
    const TListIndentScope scope(AState, AState.PendingBlock.SourceNodeId, AState.ListIndent);
    VisitInFlowChildren(AState, E.Node, S, childAlign, E.Depth);
    if (AState.PendingRuns.empty() && AState.PendingKind == mlbParagraph && IsVisuallyEmpty(E.Node, AState.Stylesheet)) {
      // A bare empty box counts only with its margins and needs no run to lay out; past the
      // nesting limit every list of a deep page is one of them.
      if (IsBareEmptyBox(AState.PendingBlock, isList)) {
        OpenTextBlock(AState, S, nullptr);
        AState.PendingKeepEmpty = true;
      } else {
        AppendParagraphSpaceRun(AState, S);
      }
    } else if (kind == mlbParagraph) {
      KeepMarginsOfFloatsAlone(AState, E, first, isList);
    }
    // A clearing break at the end of the box: the box's content still reaches below the floats.
    if (AState.PendingClearCut && AState.PendingRuns.empty() && AState.PendingBlock.ClearKind != mcNone &&
        AState.PendingBlock.SourceNodeId == LayoutSourceNodeId(E.Node))
      AState.PendingKeepEmpty = true;
    FlushPendingBlock(AState);
  }
  if (S.IsInlineBlock && kind == mlbParagraph) DropOwnBoxPaintOfRuns(AState, S, first);
  if (S.IsInlineBlock && kind == mlbParagraph && ownBorderless) HandFillToLoneInnerBlock(AState, first, own, ownFill);
  KeepDroppedBlockMargins(AState.Blocks, first, own, isList ? nullptr : &S);
  if (E.Depth <= kWalkHeuristicDepth) {
    const bool autoSides = E.S.MarginLeftAuto || E.S.MarginRightAuto;
    const bool share = (E.S.WidthPercent > 0 && E.S.WidthPercent < 100) ||
                       (E.S.MaxWidthPercent > 0 && E.S.MaxWidthPercent < 100);
    const float area = (autoSides || share) && StandsInWalkWidth(E.Node) ? AState.ViewportWidth : 0.0f;
    KeepDroppedBlockWidth(AState, AState.Blocks, first, E, own.SourceNodeId, area);
  }
}

// No text or shown inline before ANode in its parent, and the next sibling that shows is a block.
bool FloatedPhraseOpensBlockContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                    THtmlCssStylesheet* ASheet) {
  if (!ANode || !ANode->Parent || !FloatOpensItsLine(ANode, AStyle, ASheet)) return false;
  const auto& kids = ANode->Parent->Children;
  size_t k = 0;
  while (k < kids.size() && kids[k].get() != ANode) ++k;
  for (++k; k < kids.size(); ++k) {
    const THtmlNode* c = kids[k].get();
    if (c->Kind == hnText) {
      if (!Blank(c->Text)) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c, AStyle, ASheet, scratch);
    if (cs.Display == mdHidden) continue;
    return (cs.Display == mdBlock || cs.Display == mdListItem || cs.Display == mdTable) && !cs.IsInlineBlock &&
           cs.FloatKind == mfNone && cs.PositionKind != mpAbsolute;
  }
  return false;
}

// The body's content width in the viewport: 0 when the body has a width or limit of its own.
float BodyContentWidth(const THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& ABody) {
  if (ABody.WidthPx > 0 || ABody.WidthPercent > 0 || ABody.MaxWidthPx > 0 || ABody.MaxWidthPercent > 0 ||
      ABody.MarginLeftAuto || ABody.MarginRightAuto)
    return 0;
  const float room = AState.ContainingWidth - SumBoxEdges(ABody.MarginLeft, ABody.MarginRight, 0) -
                     ResolvePxPlusPercent(ABody.PaddingLeft, ABody.PaddingLeftPercent, AState.ContainingWidth) -
                     ResolvePxPlusPercent(ABody.PaddingRight, ABody.PaddingRightPercent, AState.ContainingWidth) -
                     HorizontalBorderWidth(ABody.BorderWidth, ABody.BorderEdges, ABody.BorderSideWidths);
  return std::isfinite(room) && room > 0 ? room : 0;
}

// Percentages of a box's margins and paddings are of its containing block's content width,
// top and bottom too; a cell's and a table part's paddings are left to the table's solve.
void ResolveBoxSidePercents(THtmlResolvedStyle& S, std::u16string_view ATag, float ABase) {
  // Content measured for its own width counts them as 0, as browsers do.
  if (THtmlContentMeasureScope::Active())
    S.MarginLeftPercent = S.MarginRightPercent = S.MarginTopPercent = S.MarginBottomPercent = 0;
  if (!(ABase > 0) || !std::isfinite(ABase)) return;
  const auto fold = [ABase](float& APx, float& APercent) {
    if (APercent == 0) return;
    APx += ABase * APercent / 100;
    APercent = 0;
  };
  if (!S.MarginLeftAuto) fold(S.MarginLeft, S.MarginLeftPercent);
  if (!S.MarginRightAuto) fold(S.MarginRight, S.MarginRightPercent);
  fold(S.MarginTop, S.MarginTopPercent);
  fold(S.MarginBottom, S.MarginBottomPercent);
  if (ATag == u"td" || ATag == u"th" || ATag == u"table" || ATag == u"body" || ATag == u"html") return;
  const auto foldPadding = [ABase](float& APx, float& APercent) {
    if (!(APercent > 0)) return;
    APx = std::max(0.0f, APx + ABase * APercent / 100);
    APercent = 0;
  };
  foldPadding(S.PaddingLeft, S.PaddingLeftPercent);
  foldPadding(S.PaddingRight, S.PaddingRightPercent);
  foldPadding(S.PaddingTop, S.PaddingTopPercent);
  foldPadding(S.PaddingBottom, S.PaddingBottomPercent);
}

// A box in the flow of a known containing block takes its share of that block's content width,
// its margins, paddings and borders outside it (content-box) or inside it (border-box) as a set
// width does.
void ResolvePercentWidthOfFlowBox(THtmlResolvedStyle& S, std::u16string_view ATag, float ABase) {
  if (!(ABase > 0) || !std::isfinite(ABase) || !(S.WidthPercent > 0) || !(S.WidthPercent < 100) ||
      (S.Display != mdBlock && S.Display != mdListItem) || S.IsInlineBlock ||
      S.PositionKind == mpAbsolute || S.IsFlexContainer || S.IsGridContainer || ATag == u"table" || ATag == u"img" ||
      ATag == u"body" || ATag == u"html")
    return;
  S.WidthPx = ABase * S.WidthPercent / 100;
  S.WidthPercent = 0;
  // Its limits are of the same block.
  if (S.MinWidthPercent > 0 && std::isfinite(S.MinWidthPercent)) {
    S.MinWidthPx = std::max(S.MinWidthPx, ABase * S.MinWidthPercent / 100);
    S.MinWidthPercent = 0;
  }
  if (S.MaxWidthPercent > 0 && std::isfinite(S.MaxWidthPercent)) {
    const float cap = ABase * S.MaxWidthPercent / 100;
    S.MaxWidthPx = S.MaxWidthPx > 0 ? std::min(S.MaxWidthPx, cap) : cap;
    S.MaxWidthPercent = 0;
  }
}

// A width of a percentage with pixels beside it (calc(100% - 40px), min(100%, 600px)) is of the
// containing block whatever the box, once the walk knows that block; a box laid out on its own
// (absolute, or the body) keeps the cascade's share of its parent's declared width.
void ResolvePercentExtrasOfBox(THtmlResolvedStyle& S, std::u16string_view ATag, float ABase) {
  if (!(ABase > 0) || !std::isfinite(ABase) || S.PositionKind == mpAbsolute || ATag == u"body" || ATag == u"html")
    return;
  if (!S.WidthExtras.Any()) return;
  const auto resolve = [&](float& APx, float& APercent, THtmlPercentExtraSlot ASlot) {
    const THtmlPercentExtra& e = S.WidthExtras[ASlot];
    if (!e.Mixed()) return;
    APx = ResolvePercentLength(e.Percent, e, ABase);
    APercent = 0;
  };
  resolve(S.WidthPx, S.WidthPercent, mpeWidth);
  resolve(S.MinWidthPx, S.MinWidthPercent, mpeMinWidth);
  resolve(S.MaxWidthPx, S.MaxWidthPercent, mpeMaxWidth);
  S.WidthExtras = THtmlPercentExtras();
}

// The content width E's children get as their containing block, from E's own in ABase; 0 where
// the walk cannot tell (tables and their parts, flex and grid containers, boxes taken out of the
// flow or sized by their content).
float ContainingWidthForChildren(const TWalkElement& E, float ABase) {
  const THtmlResolvedStyle& S = E.S;
  if (S.Display == mdInline && !S.IsInlineBlock) return ABase;
  const std::u16string& t = E.Tag;
  // The body's was set when it was prepared.
  if (t == u"html" || t == u"body") return ABase;
  if (t == u"table" || t == u"tbody" || t == u"thead" || t == u"tfoot" || t == u"tr" || t == u"td" || t == u"th" ||
      t == u"caption" || S.IsFlexContainer || S.IsGridContainer || S.Display == mdTable ||
      S.Display == mdTableRow || S.Display == mdTableCell || S.Display == mdImage || S.Display == mdButton)
    return 0;
  const auto px = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  const float chrome = px(S.PaddingLeft) + px(S.PaddingRight) +
                       HorizontalBorderWidth(S.BorderWidth, S.BorderEdges, S.BorderSideWidths);
  const bool borderBox = S.BoxSizingKind == mbxBorderBox;
  const auto content = [&](float AWidth) { return borderBox ? AWidth - chrome : AWidth; };
  const bool sized = S.FloatKind != mfNone || S.IsInlineBlock || S.PositionKind == mpAbsolute;
  float w = 0;
  if (S.WidthPx > 0 && std::isfinite(S.WidthPx)) w = content(S.WidthPx);
  else if (S.WidthPercent > 0 && ABase > 0 && !sized) w = content(ABase * S.WidthPercent / 100);
  else if (sized || !(ABase > 0)) return 0;
  else w = ABase - (S.MarginLeftAuto ? 0 : S.MarginLeft) - (S.MarginRightAuto ? 0 : S.MarginRight) - chrome;
  if (S.MaxWidthPx > 0 && std::isfinite(S.MaxWidthPx)) w = std::min(w, content(S.MaxWidthPx));
  else if (S.MaxWidthPercent > 0 && ABase > 0) w = std::min(w, content(ABase * S.MaxWidthPercent / 100));
  if (S.MinWidthPx > 0 && std::isfinite(S.MinWidthPx)) w = std::max(w, content(S.MinWidthPx));
  return std::isfinite(w) && w > 0 ? w : 0;
}

// A box clipped to no height shows nothing, yet it is a box of its own in the flow: the margins
// before and after it do not collapse through it.
[[gnu::noinline]] void AppendClippedEmptyBox(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& S,
                                             const THtmlNode* ANode) {
  FlushPendingBlock(AState);
  THtmlResolvedStyle box = S;
  box.Display = mdBlock;
  // Empty, it is of no height whatever its limit.
  box.HasMaxHeightPx = false;
  box.MaxHeightPx = 0;
  BeginLayoutBlock(AState, mlbParagraph, 0, box, mlsNone, ANode);
  AState.PendingBlock.Effects.Mut().OverflowHidden = true;
  AppendParagraphSpaceRun(AState, box);
  FlushPendingBlock(AState);
}

// Steps 1 to 8; false when the element produces nothing. Its temporaries (a resolved style is
// about a kilobyte) stay out of the frames that the recursion stacks up.
[[gnu::noinline]] bool PrepareElement(THtmlLayoutBuilderState& AState, TWalkElement& E,
                                      THtmlViewerFormControlKind& AControl) {
  const THtmlNode* ANode = E.Node;
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  // 1-2.
  E.S = ResolveHtmlNodeStyle(ANode, *E.P, sheet);
  THtmlResolvedStyle& S = E.S;
  if (S.Display == mdHidden) {
    if (S.ClippedToNothing) AppendClippedEmptyBox(AState, S, ANode);
    return false;
  }
  CompleteBackgroundColor(S, ANode, false);
  E.Tag = Lower(ANode->TagName);
  ResolveBoxSidePercents(S, E.Tag, AState.ContainingWidth);
  ResolvePercentExtrasOfBox(S, E.Tag, AState.ContainingWidth);
  ResolvePercentWidthOfFlowBox(S, E.Tag, AState.ContainingWidth);
  // 3.
  if (IsEmptyLinkAnchor(ANode)) return false;
  // 4.
  E.Heavy = IsHeavyDeepElement(ANode, E.Depth);
  E.Section = E.Heavy ? mlsNone : ClassifyLayoutSection(ANode, S);
  // A table shown as a flex or grid container holds its rows in one anonymous table, the
  // container's only item: they are laid out as the table's own.
  if (E.Tag == u"table") S.IsFlexContainer = S.IsGridContainer = false;
  if (E.Tag == u"table" && PlainInlineBlockAroundTable(ANode, S, sheet)) S.IsInlineBlock = true;
  AControl = FormControlKindOfNode(ANode);
  // 5.
  if (E.Tag == u"html") {
    // Its side margins and width are placed with the body's box; its paddings and border stay.
    AState.HtmlStyle = S;
    AState.HasHtmlStyle = true;
    S.MarginLeft = S.MarginRight = 0;
    S.MarginLeftAuto = S.MarginRightAuto = false;
    S.WidthPx = S.WidthPercent = S.MinWidthPx = S.MinWidthPercent = S.MaxWidthPx = S.MaxWidthPercent = 0;
  }
  // Quirks mode drops the default top margin of the body's first block, padded body or not.
  // An empty one there takes its default bottom margin with it: it collapses into the one dropped.
  if (AState.QuirkyBodyTop && S.MarginTop > 0 && QuirkyMarginAtBodyTop(ANode, sheet)) S.MarginTop = 0;
  if (AState.QuirkyBodyTop && S.MarginBottom > 0 && QuirkyEmptyBlockBottomAtBodyTop(ANode, sheet)) S.MarginBottom = 0;
  if (E.Tag == u"body") {
    AState.BodyStyle = S;
    AState.HasBodyStyle = true;
    AState.ContainingWidth = BodyContentWidth(AState, S);
    S.MarginTop = S.MarginBottom = S.MarginLeft = S.MarginRight = 0;
    S.MarginLeftAuto = S.MarginRightAuto = false;
    S.PaddingLeft = S.PaddingTop = S.PaddingRight = S.PaddingBottom = 0;
    // The body's box (its width, limits and border) is placed once in the viewport, from BodyStyle.
    S.BorderWidth = 0;
    S.BorderSideWidths = {};
    S.WidthPx = S.WidthPercent = S.MinWidthPx = S.MinWidthPercent = S.MaxWidthPx = S.MaxWidthPercent = 0;
  }
  // 6.
  E.Id = Lower(Trimmed(ANode->Attr(u"id")));
  E.Class = Lower(Trimmed(ANode->Attr(u"class")));
  E.Style = Lower(Trimmed(ANode->Attr(u"style")));
  // 7. A parent's legacy centring places tables in the flow; a floated one that can share its line
  // keeps its side (its auto margins are zero), so that icon tables aligned left in a centred cell
  // stand in a row. One as wide as its line stands alone there as a block would. A table with an
  // auto side margin of its own is placed by that margin instead.
  if (E.Tag == u"table" && S.MarginLeftAuto != S.MarginRightAuto) {
  } else if (E.Tag == u"table" && E.A == mtaCenter && !SharesLineAsFloat(S)) {
    S.MarginLeftAuto = S.MarginRightAuto = true;
    S.FloatKind = mfNone;
  } else if (E.Tag == u"table" && E.A == mtaRight) {
    S.MarginLeftAuto = true;
    S.MarginRightAuto = false;
  }
  // A float's box is a block: a floated phrase with no text before it on its line is laid out as
  // a floated block is (its set width and height hold, its box holds its content). One that opens
  // its box's content before a block child leaves an empty line and stands beside that block. One
  // after text on its line is placed by that line.
  if (S.FloatKind != mfNone && S.Display == mdInline && !S.IsInlineBlock && S.PositionKind == mpStatic &&
      E.Tag != u"img" && (AState.PendingRuns.empty() || FloatedPhraseOpensBlockContent(ANode, S, sheet))) {
    S.Display = mdBlock;
    // It comes before the text of a box that clears: it takes that box's clearance.
    if (AState.PendingRuns.empty() && !AState.PendingKeepEmpty) HandOverLineClearance(AState.PendingBlock, S);
  }
  // 8.
  WriteHeroDiagnostics(E);
  return true;
}

// A table of display inline-block alone on a line of a box with a strut: it has no line box of
// its own, so its bottom edge stands on the baseline and the line keeps the strut's part below it.
// An inline-table stands on its first row's baseline: the line keeps what of the strut's part
// the table does not reach below it.
[[gnu::noinline]] float InlineTableStrutBelow(const THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& S,
                                              const TWalkElement& E) {
  // A rewritten copy of such a table says how far the table reached below its baseline.
  const std::u16string reach = E.Tag == u"table" ? E.Node->Attr(kLineReachAttribute) : std::u16string();
  const float rewrittenReach = reach.empty() ? -1 : ParseCssLength16(reach, -1);
  // A cell's or box's own page holds the line of the copy inside it (the page round it never walks
  // it); a copy alone on its page loses the attribute, as the page round it keeps the line.
  if (!reach.empty() && !(rewrittenReach >= 0)) return 0;
  if (E.Tag != u"table" || (rewrittenReach < 0 && (!S.IsInlineBlock || S.Display != mdTable)) || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || S.VerticalAlign != mvaUnset || HtmlStylesLineHeightQuirk() ||
      !(AState.ContainerStrutSize > 0) || !std::isfinite(AState.ContainerStrutSize) || !E.Node->Parent)
    return 0;
  for (const auto& c : E.Node->Parent->Children) {
    if (c.get() == E.Node || c->Kind == hnComment) continue;
    if (c->Kind != hnText || !zef::html::detail::TrimmedView(c->Text).empty()) return 0;
  }
  float above = 0, below = 0;
  LineHalves(AState.ContainerStrutFamily, AState.ContainerStrutSize, AState.ContainerStrutLineHeight, above, below);
  if (rewrittenReach >= 0) below -= rewrittenReach;
  else if (S.IsInlineTable)
    if (const float own = InlineTableBelowBaseline(E.Node, S, AState.Stylesheet); own >= 0) below -= own;
  return std::isfinite(below) ? std::clamp(below, 0.0f, 1000.0f) : 0;
}

// The strut's part below the baseline onto the last block a table of display inline-block made.
[[gnu::noinline]] void KeepInlineTableStrutBelow(THtmlLayoutBuilderState& AState, size_t AFirst, float ABelow) {
  if (!(ABelow > 0) || AState.Blocks.size() <= AFirst) return;
  THtmlLayoutBlock& last = AState.Blocks.back();
  if (last.Kind != mlbTableRow && last.Kind != mlbContainer) return;
  last.MarginBottom = std::max(0.0f, last.MarginBottom) + ABelow;
  last.Rare.Mut().MarginBottomInset = last.Rare->MarginBottomInset + ABelow;
}

void VisitElement(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                  THtmlTextAlign AAlign, size_t ADepth, size_t AIndex) {
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  auto holder = std::make_unique<TWalkElement>();
  TWalkElement& E = *holder;
  E.Node = ANode;
  E.P = &AParent;
  E.A = AAlign == mtaCenter && WalkIsTag(ANode, u"table") && CentredOnlyByCenter(ANode) ? mtaAuto : AAlign;
  E.Depth = ADepth;
  THtmlViewerFormControlKind control = hfckNone;
  struct TContainingWidth {
    THtmlLayoutBuilderState& State;
    float Outer, OuterTable;
    ~TContainingWidth() {
      State.ContainingWidth = Outer;
      State.TableContainingWidth = OuterTable;
    }
  } containing{AState, AState.ContainingWidth, AState.TableContainingWidth};
  if (!PrepareElement(AState, E, control)) return;
  if (E.Tag == u"table") {
    AState.TableContainingWidth = containing.Outer;
    MarkerBesideOpeningBlock(AState, E);
  }
  AState.ContainingWidth = ContainingWidthForChildren(E, AState.ContainingWidth);
  THtmlResolvedStyle& S = E.S;
  // Whatever route lays the table out, its last block keeps the strut's part below the baseline.
  struct TInlineTableStrut {
    THtmlLayoutBuilderState& State;
    size_t First;
    float Below;
    ~TInlineTableStrut() {
      if (Below > 0) KeepInlineTableStrutBelow(State, First, Below);
    }
  } inlineTable{AState, AState.Blocks.size(), InlineTableStrutBelow(AState, S, E)};
  // A taller inline box holds its strut on the lines of its text; a box that is not inline starts
  // lines of its own, without the strut of the inline boxes around it, and the text of an
  // anonymous block in it takes its strut.
  struct TStruts {
    THtmlLayoutBuilderState& State;
    float Size, LineHeight, ContainerSize, ContainerLineHeight;
    const std::u16string* ContainerFamily;
    ~TStruts() {
      State.InlineStrutSize = Size;
      State.InlineStrutLineHeight = LineHeight;
      State.ContainerStrutSize = ContainerSize;
      State.ContainerStrutLineHeight = ContainerLineHeight;
      State.ContainerStrutFamily = ContainerFamily;
    }
  } struts{AState, AState.InlineStrutSize, AState.InlineStrutLineHeight, AState.ContainerStrutSize,
           AState.ContainerStrutLineHeight, AState.ContainerStrutFamily};
  if (S.Display != mdInline) {
    AState.InlineStrutSize = AState.InlineStrutLineHeight = 0;
    // An inline block's words stand on the lines of the box around it.
    const bool strut = S.FontSize > 0 && std::isfinite(S.FontSize) && std::isfinite(S.LineHeight);
    if (!S.IsInlineBlock) {
      AState.ContainerStrutSize = strut ? S.FontSize : -1;
      AState.ContainerStrutLineHeight = strut && S.LineHeight > 0 ? S.LineHeight : 0;
      AState.ContainerStrutFamily = strut ? &S.FontFamily : nullptr;
    }
  } else if (InlineBoxRaisesStrut(S, AParent, AState.InlineStrutSize, AState.InlineStrutLineHeight)) {
    AState.InlineStrutSize = S.FontSize;
    AState.InlineStrutLineHeight = S.LineHeight > 0 ? S.LineHeight : 0;
  }
  // 9.
  if (IsInheritOrScopeFlagged(ANode)) {
    VisitChildren(AState, ANode, S, BoxAlignAttribute(ANode, AAlign), ADepth);
    return;
  }
  // 10.
  if (control != hfckNone) {
    if (S.Display == mdBlock) AppendFormControlBlock(AState, ANode, S);
    else AppendParagraphFormControlRun(AState, ANode, S);
    return;
  }
  // So is a floated box of a set width, which the line's room is known against as the table's.
  if ((E.Tag == u"table" || (IsWrapperTag(E.Tag) && S.WidthPx > 0 && S.WidthPercent <= 0 && !S.IsInlineBlock)) &&
      SharesLineAsFloat(S) && S.PositionKind == mpStatic && !AState.PendingRuns.empty() &&
      VisitFloatTableOfLine(AState, E, AIndex))
    return;
  // An inline-table of one row of cells beside text: the cells' words stand on that line side by
  // side, and the bottom of their line (the row's baseline) on the line's baseline.
  if (E.Tag == u"table" && S.IsInlineTable && VisitInlineTableOfLine(AState, E, AAlign, AIndex)) return;
  // 11.
  if (!E.Heavy && RoutePromotedTable(AState, E)) return;
  // 12. A rule set inline-block (the separator of web mail replies) is a rule on a line of its own too.
  if (S.Display == mdRule || (E.Tag == u"hr" && S.IsInlineBlock)) {
    AppendAtomicBlock(AState, mlbRule, u"", u"", S, E.Section, ANode, 0, 0);
    if (!AState.Blocks.empty() && AState.Blocks.back().Kind == mlbRule) {
      AlignBlockInLegacyDiv(AState.Blocks.back(), E.A);
      if (FollowsFullWidthFloatInFlow(AState, ANode, AIndex, AParent)) AState.Blocks.back().MarginTop = 0;
    }
    return;
  }
  // 13.
  if (S.Display == mdImage || E.Tag == u"img") {
    VisitImage(AState, E);
    return;
  }
  // 14.
  if (S.Display == mdButton) {
    VisitButton(AState, E);
    return;
  }
  // An inline-block without paint of its own that holds a picture alone, beside text of its line,
  // is that picture on the line (a social icon before its label): it stands on the baseline, and
  // the text goes on beside it instead of below.
  if (AppendLonePictureOfInlineBlock(AState, ANode, AIndex, S, AParent)) return;
  // 15.
  // A link painted as a box of its own line; one that shares its line with text stays there.
  if (E.Tag == u"a" && S.IsInlineBlock && !Blank(ANode->Attr(u"href")) && CountDescendantTags(ANode, u"img", 1) == 0 &&
      PaintsBox(S) && !IsInlineBlockOfLineText(ANode, AIndex, S, AParent, sheet)) {
    const std::u16string label = NormalizeNodeRunText(ANode, S);
    if (!Blank(label)) {
      AppendInlineButton(AState, E, label);
      return;
    }
  }
  if (IsInlineBlockOfLineText(ANode, AIndex, S, AParent, sheet) || ::IsInlineWordsBoxInWords(AState, ANode, S)) {
    VisitInlineBlockWords(AState, ANode, S, AParent, AAlign, ADepth);
    return;
  }
  // An empty inline-block of a set width beside text: its room on the line, its bottom on the
  // baseline (it has no height to raise the line).
  if (const float room = EmptyInlineBlockWidth(ANode, S);
      room > 0 && HasLineTextNearby(ANode, AIndex, AParent, sheet, false)) {
    AppendInlineBoxSide(AState, S, false, room);
    AppendInlineBoxSide(AState, S, true, 0);
    return;
  }
  // One of a height or a paint (a coloured square before a label) is an atomic box on the line;
  // one of an automatic width and paddings is too, alone or beside others (in quirks mode such a
  // line without text has no strut, its boxes alone make its height).
  if (S.IsInlineBlock && (!(S.WidthPx > 0) ||
                          HasLineTextNearby(ANode, AIndex, AParent, sheet, false)))
    if (const auto gaps = EmptyInlineBlockBoxGaps(ANode, S); !gaps.empty()) {
      for (const auto& [gap, style] : gaps) AppendParagraphTextRun(AState, gap, style, nullptr);
      return;
    }
  // 16.
  if (!E.Heavy && RouteTemplates(AState, E)) return;
  // 17.
  switch (S.Display) {
    case mdBlock:
      VisitBlock(AState, E);
      return;
    case mdListItem: {
      BeginLayoutBlock(AState, mlbListItem, 1, S, E.Section, ANode);
      AdoptTableAlignment(AState.PendingBlock, ANode, AParent, sheet);
      ApplyListItemInset(AState.PendingBlock, ANode, AParent);
      AState.PendingBlock.ListMarkerText = BuildListMarkerText(ANode, S, &AState.ListOrdinals);
      if (S.TextDirection == mtdRtl) TurnMarkerRightToLeft(AState.PendingBlock, S);
      if (!AState.PendingBlock.ListMarkerText.empty())
        AppendParagraphTextRun(AState, AState.PendingBlock.ListMarkerText, S, nullptr);
      // A floated item's box stands in the list's content box and keeps its own width: its outside
      // marker hangs left of the box, the first line's indent pulled back by the marker's advance.
      if (S.FloatKind != mfNone && S.TextDirection != mtdRtl && !S.ListMarkerInside) {
        THtmlLayoutBlock& floated = AState.PendingBlock;
        float marker = 0;
        if (!floated.ListMarkerText.empty()) {
          const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
          marker = MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), floated.ListMarkerText, styles, S.FontFamily, mtdAuto,
                                            std::max(10.0f, S.FontSize), S.LetterSpacing);
          // A disc, circle or square is spaced out to its browser advance below.
          if (IsSymbolListMarker(S.ListStyleType)) marker = std::max(marker, OutsideSymbolMarkerAdvance(S.FontSize));
        }
        if (std::isfinite(marker) && marker >= 0) {
          floated.MarginLeft += floated.ListContentInset;
          // The list's inset is no margin of the item's own: floats after it do not count it again.
          floated.Rare.Mut().BodyInsetLeft = floated.Rare->BodyInsetLeft + floated.ListContentInset;
          floated.ListContentInset = 0;
          floated.Rare.Mut().TextIndent = floated.Rare->TextIndent - marker;
        }
      }
      const float outer = AState.ListIndent;
      const THtmlLayoutBlock& item = AState.PendingBlock;
      // The item's margin is taken from its kernel parent's box; the indent is counted from the page.
      const float itemEdge = item.MarginLeft + AState.PendingListAbsorbed + std::max(0.0f, item.PaddingLeft) +
                             EdgeBorder(item, hbeLeft);
      AState.ListIndent = itemEdge + item.ListContentInset;
      // An inside marker is the first thing of the item's line: the text follows it, nothing hangs.
      if (S.ListMarkerInside && !AState.PendingBlock.ListMarkerText.empty()) {
        AState.PendingBlock.ListMarkerInside = true;
        const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
        const std::u16string_view text = AState.PendingBlock.ListMarkerText;
        const float size = std::max(10.0f, S.FontSize);
        // Measured as the line measures the marker's run.
        float marker = MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, mtdAuto, size,
                                                S.LetterSpacing);
        // Browsers draw an inside disc, circle or square as a shape a third of the ascent (and a
        // pixel) wide and keep 1em after it, whatever the font: the run is spaced out to that.
        const bool symbol = IsSymbolListMarker(S.ListStyleType);
        if (symbol && std::isfinite(marker) && !AState.PendingRuns.empty() && AState.PendingRuns.back().Text == text) {
          const float ascent = std::floor(size * 1854 / 2048 + 0.5f);
          const float advance = size + std::ceil((ascent + 2) / 3);
          THtmlLayoutRun& run = AState.PendingRuns.back();
          const float bare = MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, mtdAuto, size, 0);
          run.LetterSpacing = (advance - bare) / static_cast<float>(text.size());
          marker = MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, mtdAuto, size,
                                            run.LetterSpacing);
          if (!(marker == AState.PendingBlock.Rare->ListMarkerAdvance))
            AState.PendingBlock.Rare.Mut().ListMarkerAdvance = marker;
        }
        // A marker's digits are tabular figures: where the face's own are proportional, the run is
        // spaced out (or in) to their advance.
        if (!symbol && std::isfinite(marker) && !AState.PendingRuns.empty() && AState.PendingRuns.back().Text == text)
          SetMarkerTabularFigures(AState, text, styles, S, size, marker);
        if (std::isfinite(marker) && marker > 0) AState.PendingBlock.ListContentInset += marker;
      } else if (!AState.PendingBlock.ListMarkerText.empty() && IsSymbolListMarker(S.ListStyleType) &&
                 !AState.PendingRuns.empty() && AState.PendingRuns.back().Text == AState.PendingBlock.ListMarkerText) {
        // An outside disc, circle or square starts two thirds of the ascent and 8 px before the
        // text, as browsers place the shape: the run is spaced out to reach the text.
        const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
        const std::u16string text(AState.PendingBlock.ListMarkerText.View());
        const float size = std::max(10.0f, S.FontSize);
        const float advance = OutsideSymbolMarkerAdvance(S.FontSize);
        const float bare = MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, mtdAuto, size, 0);
        if (std::isfinite(bare) && bare > 0 && advance > bare) {
          THtmlLayoutRun& run = AState.PendingRuns.back();
          run.LetterSpacing = (advance - bare) / static_cast<float>(text.size());
          // The line sets the spacing after every letter, the last one too.
          AState.PendingBlock.OutsideSymbolMarker = true;
        }
      }
      const TListIndentScope scope(AState, item.SourceNodeId, itemEdge);
      const size_t first = AState.Blocks.size();
      const TDroppedBlockEdges itemEdges = DroppedBlockEdgesOf(item, false);
      VisitChildren(AState, ANode, S, mtaAuto, ADepth);
      AState.ListIndent = outer;
      FlushPendingBlock(AState);
      KeepItemBottomEdgeBelowContent(AState.Blocks, first, itemEdges);
      return;
    }
    case mdTable:
      if (E.Tag != u"table") {
        const std::u16string html = CssTableFallbackHtml(ANode, S, sheet);
        if (!html.empty()) {
          const THtmlNode* tree = AState.KeepWrittenTree(ANode, html);
          if (const THtmlNode* table = FindCssTableFallbackTable(tree)) {
            {
              // What the samples learn of this tree goes with it.
              const THtmlLayoutRunMemo memo;
              Visit(AState, table, S, AAlign, ADepth + 1);
            }
            // The chain of paths must not outlive the nodes it names.
            AState.PathChain.clear();
            return;
          }
        }
        // Of no table parts, the children stand in one anonymous cell, inside the element's own
        // box: of a set width, that box lies in the flow as a block's does.
        if (S.WidthPx > 0 || S.WidthPercent > 0) {
          VisitBlock(AState, E);
          return;
        }
        VisitChildren(AState, ANode, S, mtaAuto, ADepth);
        return;
      }
      // A table without a cell is still a box of its own: the margins around it do not collapse
      // through it (rows whose content the parser moved out before it leave it so).
      if (CountDescendantTags(ANode, u"td", 1) == 0 && CountDescendantTags(ANode, u"th", 1) == 0 &&
          Blank(zef::html::layout::NodeTextContent(ANode))) {
        FlushPendingBlock(AState);
        BeginLayoutBlock(AState, mlbParagraph, 1, S, E.Section, ANode);
        AState.PendingBlock.Effects.Mut().OverflowHidden = true;
        AState.PendingKeepEmpty = true;
        FlushPendingBlock(AState);
        return;
      }
      break;
    case mdTableRow:
      VisitRow(AState, E);
      return;
    case mdTableCell:
      if ((E.Tag == u"td" || E.Tag == u"th") && !AState.PendingRuns.empty())
        AppendParagraphTextRun(AState, u" | ", S, nullptr);
      VisitChildren(AState, ANode, S, LegacyChildAlign(S), ADepth);
      return;
    default:
      break;
  }
  if (E.Tag == u"br") {
    if (CutBlockAtClearingBreak(AState, E)) return;
    AppendParagraphLineBreakRun(AState, ANode, S);
    return;
  }
  if (S.Display == mdInline && S.FloatKind != mfNone && VisitMidLineFloatedText(AState, E)) return;
  // An inline box's side margins, borders and paddings take room before and after its text.
  const bool inlineGaps = S.Display == mdInline;
  if (inlineGaps) AppendInlineBoxSide(AState, S, false);
  VisitChildren(AState, ANode, S, AAlign, ADepth);
  if (inlineGaps) AppendInlineBoxSide(AState, S, true);
}

// Kept out of line: the walk's recursive frame must stay small.
[[gnu::noinline]] bool PassedOutOfFlow(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode) {
  return !AState.VisitedOutOfFlow.empty() && AState.VisitedOutOfFlow.contains(ANode);
}

void Visit(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
           THtmlTextAlign AAlign, size_t ADepth) {
  const size_t index = tChildIndex;
  tChildIndex = static_cast<size_t>(-1);
  if (ANode->Kind == hnText) {
    AppendParagraphTextRun(AState, ANode->Text, AParent, ANode);
    return;
  }
  if (PassedOutOfFlow(AState, ANode)) return;
  if (ADepth > kHtmlMaxNesting) {
    // Past the bound only the text stays.
    const std::u16string text = zef::html::layout::NodeTextContent(ANode);
    if (!Blank(text)) AppendParagraphTextRun(AState, text, AParent, nullptr);
    return;
  }
  if (ANode->Kind != hnElement) {
    VisitChildren(AState, ANode, AParent, AAlign, ADepth);
    return;
  }
  VisitElement(AState, ANode, AParent, AAlign, ADepth, index);
}

// Out of the walk's frames: the style's scratch is large and the walk recurses as deep as the page.
[[gnu::noinline]] bool IsBottomCaption(THtmlLayoutBuilderState& AState, const THtmlNode* ACaption,
                                       const THtmlResolvedStyle& ATableStyle) {
  std::optional<THtmlResolvedStyle> scratch;
  return ResolveHtmlNodeStyleRef(ACaption, ATableStyle, AState.Stylesheet, scratch).CaptionSideBottom;
}

// A table's children with its bottom-side captions after its rows; false when it has none.
[[gnu::noinline]] bool VisitTableChildrenCaptionsLast(THtmlLayoutBuilderState& AState, const THtmlNode* ATable,
                                                      const THtmlResolvedStyle& AStyle, THtmlTextAlign AAlign,
                                                      size_t ADepth) {
  std::vector<size_t> below;
  for (size_t i = 0; i < ATable->Children.size(); ++i) {
    const THtmlNode* c = ATable->Children[i].get();
    if (IsTag(c, u"caption") && IsBottomCaption(AState, c, AStyle)) below.push_back(i);
  }
  if (below.empty()) return false;
  for (size_t i = 0, k = 0; i < ATable->Children.size(); ++i) {
    if (k < below.size() && below[k] == i) {
      ++k;
      continue;
    }
    tChildIndex = i;
    Visit(AState, ATable->Children[i].get(), AStyle, AAlign, ADepth + 1);
  }
  for (const size_t i : below) {
    tChildIndex = i;
    Visit(AState, ATable->Children[i].get(), AStyle, AAlign, ADepth + 1);
  }
  tChildIndex = static_cast<size_t>(-1);
  return true;
}

void VisitChildren(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                   THtmlTextAlign AAlign, size_t ADepth) {
  // Children that are all table cells ("display:table-cell" columns) sit side by side in one row.
  const std::u16string cells = AnonymousCssTableHtml(ANode, AStyle, AState.Stylesheet);
  if (!cells.empty()) {
    const THtmlNode* tree = AState.KeepWrittenTree(ANode, cells);
    if (const THtmlNode* table = FindCssTableFallbackTable(tree)) {
      {
        const THtmlLayoutRunMemo memo;
        Visit(AState, table, AStyle, AAlign, ADepth + 1);
      }
      // The chain of paths must not outlive the nodes it names.
      AState.PathChain.clear();
      return;
    }
  }
  if (IsTag(ANode, u"table") && VisitTableChildrenCaptionsLast(AState, ANode, AStyle, AAlign, ADepth)) return;
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    tChildIndex = i;
    Visit(AState, ANode->Children[i].get(), AStyle, AAlign, ADepth + 1);
  }
  tChildIndex = static_cast<size_t>(-1);
}

}  // namespace
}  // namespace zef::html::detail_walk

static float BottomBorderOf(const THtmlResolvedStyle& S) {
  if (S.BorderSideWidths[hbeBottom] > 0) return S.BorderSideWidths[hbeBottom];
  return S.BorderWidth > 0 && (S.BorderEdges.Empty() || S.BorderEdges.Contains(hbeBottom)) ? S.BorderWidth : 0;
}

// Its first row's baseline is the bottom content edge of that row's lowest cell when no cell of
// it sits on the baseline (one that does has its text's descent below it). Rows below the first
// that hold anything reach further than a strut's descent.
float InlineTableBelowBaseline(const THtmlNode* ATable, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet) {
  const THtmlNode* first = nullptr;
  bool laterContent = false;
  const auto row = [&](const THtmlNode* ARow) {
    if (!first) {
      first = ARow;
      return;
    }
    for (const auto& cell : ARow->Children)
      if (cell->Kind == hnElement && zef::html::detail::IsCellTag(cell.get()))
        for (const auto& c : cell->Children)
          if (c->Kind == hnElement || (c->Kind == hnText && !zef::html::detail::TrimmedView(c->Text).empty()))
            laterContent = true;
  };
  for (const auto& c : ATable->Children) {
    if (c->Kind != hnElement) continue;
    if (IsTag(c.get(), u"tr")) row(c.get());
    else if (IsTag(c.get(), u"tbody") || IsTag(c.get(), u"thead") || IsTag(c.get(), u"tfoot"))
      for (const auto& r : c->Children)
        if (r->Kind == hnElement && IsTag(r.get(), u"tr")) row(r.get());
    if (laterContent) return 1000;
  }
  if (!first) return -1;
  float cellBelow = -1;
  for (const auto& cell : first->Children) {
    if (cell->Kind != hnElement || !zef::html::detail::IsCellTag(cell.get())) continue;
    if (AsciiSameText(zef::html::detail::TrimmedView(cell->Attr(u"valign")), u"baseline")) return 1000;
    const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(cell.get(), S, ASheet);
    const float below = std::max(0.0f, cs.PaddingBottom) + BottomBorderOf(cs);
    cellBelow = cellBelow < 0 ? below : std::min(cellBelow, below);
  }
  if (cellBelow < 0) return -1;
  const float below = cellBelow + ResolveTableCellSpacing(ATable, S) + std::max(0.0f, S.PaddingBottom) + BottomBorderOf(S);
  return std::isfinite(below) ? below : -1;
}


// Inline content alone, of a few elements: text and inline elements without boxes of their own.
static bool HasVisibleText(std::u16string_view AText) {
  return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return c > u' '; });
}

// An inline-block that paints nothing and sets no size: its words and side room stand on the line
// of the inline-block laid out as words around it.
static bool IsPlainInlineWordsBox(const THtmlResolvedStyle& S) {
  return S.IsInlineBlock && !S.IsInlineTable && S.Display == mdBlock && !S.IsFlexContainer && !S.IsGridContainer &&
         S.FloatKind == mfNone && S.PositionKind == mpStatic && S.VerticalAlign == mvaUnset && !(S.WidthPx > 0) &&
         !(S.WidthPercent > 0) && !(S.HeightPx > 0) && !(S.MinWidthPx > 0) && !(S.MinHeightPx > 0) &&
         !(S.MaxWidthPx > 0) && !(S.MaxWidthPercent > 0) && S.WidthIntrinsicSize.Kind == misNone &&
         S.BackgroundColor == 0 && zef::html::detail::TrimmedView(S.BackgroundImageUrl).empty() && !(S.BorderWidth > 0) &&
         !std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; }) &&
         !(S.BorderRadius > 0) && !S.HasShadow && !S.OverflowHidden;
}

// AInlineBlocks: plain inline-blocks of such text count as its text too.
static bool HoldsOnlyInlineText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
                                THtmlCssStylesheet* ASheet, int& ABudget, bool AInlineBlocks = false) {
  using zef::html::detail::IsTag;
  for (const auto& child : ANode->Children) {
    if (--ABudget < 0) return false;
    if (child->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> sScratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(child.get(), AStyle, ASheet, sScratch);
    const bool plainBox = AInlineBlocks && IsPlainInlineWordsBox(s);
    if (plainBox ? false : s.Display != mdInline || s.IsInlineBlock) return false;
    if (s.FloatKind != mfNone ||
        s.PositionKind == mpAbsolute || IsTag(child.get(), u"img") || IsTag(child.get(), u"br") ||
        FormControlKindOfNode(child.get()) != hfckNone)
      return false;
    if (!HoldsOnlyInlineText(child.get(), s, ASheet, ABudget, AInlineBlocks)) return false;
  }
  return true;
}

[[gnu::noinline]] bool IsPlainInlineWordsBoxOfText(const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                                  THtmlCssStylesheet* ASheet) {
  if (!ANode || !IsPlainInlineWordsBox(S) || !HasVisibleText(zef::html::layout::NodeTextContent(ANode))) return false;
  int budget = 64;
  return HoldsOnlyInlineText(ANode, S, ASheet, budget, true);
}

// A plain inline-block of inline text inside an inline-block laid out as words is words too.
[[gnu::noinline]] static bool IsInlineWordsBoxInWords(const THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                                      const THtmlResolvedStyle& S) {
  return AState.InlineWordsDepth > 0 && IsPlainInlineWordsBoxOfText(ANode, S, AState.Stylesheet);
}


// Whether a text or a plain inline element with text stands among the nearest siblings of ANode;
// ABreakCounts: a break that ends the line counts as its text.
static bool HasLineTextNearby(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AParentStyle,
                              THtmlCssStylesheet* ASheet, bool ABreakCounts) {
  using zef::html::detail::IsTag;
  if (!ANode->Parent) return false;
  const auto& siblings = ANode->Parent->Children;
  if (AIndex >= siblings.size() || siblings[AIndex].get() != ANode) return false;
  constexpr size_t kNear = 8;
  for (size_t i = AIndex > kNear ? AIndex - kNear : 0; i < std::min(siblings.size(), AIndex + kNear + 1); ++i) {
    const THtmlNode* sibling = siblings[i].get();
    if (i == AIndex) continue;
    if (sibling->Kind == hnText) {
      if (HasVisibleText(sibling->Text)) return true;
    } else if (IsTag(sibling, u"br")) {
      if (ABreakCounts) return true;
    } else if (IsTag(sibling, u"img")) {
      // An inline picture stands on the line too (a logo before its name).
      std::optional<THtmlResolvedStyle> sScratch;
      const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(sibling, AParentStyle, ASheet, sScratch);
      if (s.Display == mdImage && !s.ReplacedIsBlock && s.FloatKind == mfNone && s.PositionKind != mpAbsolute &&
          !zef::html::detail::TrimmedView(sibling->Attr(u"src")).empty())
        return true;
    } else if (sibling->Kind == hnElement) {
      std::optional<THtmlResolvedStyle> sScratch;
      const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(sibling, AParentStyle, ASheet, sScratch);
      if (s.Display == mdInline && !s.IsInlineBlock && s.FloatKind == mfNone && s.PositionKind != mpAbsolute &&
          HasVisibleText(zef::html::layout::NodeTextContent(sibling)))
        return true;
    }
  }
  // A run of inline-blocks (a row of tags after a label, or before trailing words) shares the line
  // of the text it starts or ends with, however long it is: step over the boxes and the spaces
  // between them to a text or a plain inline element with text.
  for (const int step : {-1, 1}) {
    int budget = 48;
    for (size_t i = AIndex; budget-- > 0;) {
      if (step < 0 ? i == 0 : i + 1 >= siblings.size()) break;
      i = step < 0 ? i - 1 : i + 1;
      const THtmlNode* sibling = siblings[i].get();
      if (sibling->Kind == hnText) {
        if (HasVisibleText(sibling->Text)) {
          if (i + kNear < AIndex || i > AIndex + kNear) return true;
          break;
        }
        continue;
      }
      if (sibling->Kind != hnElement) continue;
      std::optional<THtmlResolvedStyle> sScratch;
      const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(sibling, AParentStyle, ASheet, sScratch);
      if (s.Display == mdInline && !s.IsInlineBlock && s.FloatKind == mfNone && s.PositionKind != mpAbsolute &&
          !IsTag(sibling, u"br") && !IsTag(sibling, u"img") && HasVisibleText(zef::html::layout::NodeTextContent(sibling)))
        return true;
      if (!s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind == mpAbsolute) break;
    }
  }
  return false;
}

// Whether ANode stands in a row of boxes round a picture each, white space between them: the row
// is a line of those pictures (social icons), each on its box's baseline.
[[gnu::noinline]] static bool InRowOfPictureBoxes(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                THtmlCssStylesheet* ASheet) {
  if (!ANode->Parent) return false;
  int boxes = 0;
  for (const auto& c : ANode->Parent->Children) {
    if (c->Kind == hnText) {
      if (HasVisibleText(c->Text)) return false;
      continue;
    }
    if (c->Kind != hnElement || AsciiMatchText(c->TagName, {u"style", u"script"})) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), AParentStyle, ASheet, scratch);
    if (s.Display == mdHidden) continue;
    if (++boxes > 48 || (!LonePictureOfBareInlineBlock(c.get(), s, ASheet) &&
                         !LonePictureOfBareInlineBlock(c.get(), s, ASheet, true)))
      return false;
  }
  return boxes >= 2;
}

// The same, or beside an inline element (a link, a span) the node stands in: text beside that
// element is on the node's line too.
static bool HasLineTextAround(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& AParentStyle,
                              THtmlCssStylesheet* ASheet) {
  if (HasLineTextNearby(ANode, AIndex, AParentStyle, ASheet, true)) return true;
  if (AParentStyle.Display != mdInline || AParentStyle.IsInlineBlock) return false;
  const THtmlNode* cur = ANode;
  for (int level = 0; level < 4; ++level) {
    const THtmlNode* parent = cur->Parent;
    if (!parent || parent->Kind != hnElement || !parent->Parent ||
        !AsciiMatchText(parent->TagName,
                        {u"a", u"span", u"font", u"strong", u"b", u"em", u"i", u"u", u"small", u"label"}))
      return false;
    const auto& siblings = parent->Parent->Children;
    size_t index = 0;
    while (index < siblings.size() && siblings[index].get() != parent) ++index;
    if (HasLineTextNearby(parent, index, AParentStyle, ASheet, true)) return true;
    cur = parent;
  }
  return false;
}

// An inline-block of a few words beside text of its parent's line (a footer's link group between
// separators) shrinks to those words: laid out as inline text with its side room, it keeps its
// place on the line, where a block of its own would start a line of its own; its room above and
// below widens that line. One that paints a box or has a size of its own keeps the block route.
// Kept out of line: its resolved style would otherwise grow the frame of the walk's recursion.
[[gnu::noinline]] bool AppendLonePictureOfInlineBlock(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                                      size_t AIndex, const THtmlResolvedStyle& S,
                                                      const THtmlResolvedStyle& AParent) {
  THtmlCssStylesheet* sheet = AState.Stylesheet;
  const THtmlNode* picture = LonePictureOfBareInlineBlock(ANode, S, sheet);
  // A padded or painted one (a round social icon) stands on the line too, its sides room around it.
  if (!picture) picture = LonePictureOfBareInlineBlock(ANode, S, sheet, true);
  if (!picture || !(HasLineTextNearby(ANode, AIndex, AParent, sheet, false) || InRowOfPictureBoxes(ANode, AParent, sheet)))
    return false;
  THtmlResolvedStyle ps = ResolveHtmlNodeStyle(picture, S, sheet);
  // A block picture is the inline box's content: it is that box, not a line of its own, and keeps
  // its size when it does not load, as a block does.
  const bool block = ps.ReplacedIsBlock;
  if (ps.ReplacedIsBlock) {
    ps.ReplacedIsBlock = false;
    ps.IsInlineBlock = true;
  }
  const size_t first = AState.PendingRuns.size();
  AppendParagraphImageRun(AState, picture, ps);
  if (AState.PendingRuns.size() == first) return true;
  // The box's margins, borders and paddings are room round the picture on its line.
  THtmlLayoutRun& run = AState.PendingRuns.back();
  const float left = InlineBoxSideSpace(S, false), right = InlineBoxSideSpace(S, true);
  const float above = InlineBoxVerticalSpace(S, false), below = InlineBoxVerticalSpace(S, true);
  if (left > 0) run.Replaced.Mut().ImageOffsetX += left;
  if (right > 0) run.Replaced.Mut().ImageMarginRight += right;
  if (above > 0 || below > 0) {
    run.Rare.Mut().InlineBoxAbove += above;
    run.Rare.Mut().InlineBoxBelow += below;
    // Round a block picture the box holds no line: a picture that shows no lines of its
    // alternative text puts the box's bottom edge on the baseline.
    if (block) run.Rare.Mut().InlineBoxBottomOnBaseline = true;
  }
  MarkPictureAloneOnInlineBlockLine(AState.PendingRuns, first);
  return true;
}

const THtmlNode* LonePictureOfBareInlineBlock(const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                              THtmlCssStylesheet* ASheet, bool AFramed) {
  const auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!S.IsInlineBlock || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || positive(S.WidthPx) || S.WidthPercent > 0 || positive(S.HeightPx) ||
      positive(S.MinHeightPx) || positive(S.MinWidthPx) || S.OverflowHidden)
    return nullptr;
  const bool frame = positive(S.PaddingLeft) || positive(S.PaddingRight) || positive(S.PaddingTop) ||
                     positive(S.PaddingBottom) || positive(S.BorderWidth) || (S.BackgroundColor >> 24) != 0 ||
                     !zef::html::detail::TrimmedView(S.BackgroundImageUrl).empty() || S.HasShadow;
  if (frame != AFramed || (AFramed && S.VerticalAlign != mvaUnset)) return nullptr;
  const THtmlNode* picture = nullptr;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (HasVisibleText(c->Text)) return nullptr;
      continue;
    }
    if (c->Kind != hnElement) continue;
    if (picture || !zef::html::detail::IsTag(c.get(), u"img")) return nullptr;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), S, ASheet, scratch);
    if (cs.Display == mdHidden || cs.FloatKind != mfNone || cs.PositionKind != mpStatic) return nullptr;
    picture = c.get();
  }
  return picture;
}

static bool IsInlineBlockOfWords(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& S,
                                 const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, bool AAlone);

bool IsInlineBlockOfLineText(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& S,
                             const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet) {
  return IsInlineBlockOfWords(ANode, AIndex, S, AParentStyle, ASheet, false);
}

[[gnu::noinline]] bool IsInlineBlockOfNestedWords(const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                                 THtmlCssStylesheet* ASheet) {
  if (!ANode || !S.IsInlineBlock) return false;
  bool nested = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    if (IsPlainInlineWordsBox(ResolveHtmlNodeStyleRef(c.get(), S, ASheet, scratch))) nested = true;
  }
  return nested && IsInlineBlockOfWords(ANode, 0, S, S, ASheet, true);
}

static bool IsInlineBlockOfWords(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& S,
                                 const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, bool AAlone) {
  // A set width or a background stays: the runs take the width as room beside the text and paint
  // the background under it, with its round corners (a badge); a set height stays when it is the
  // height of its line (a round step number whose line height is its height).
  const bool heightOfLine = S.HeightPx > 0 && S.LineHeight > 0 && std::fabs(S.HeightPx - S.LineHeight) < 0.5f &&
                            S.PaddingTop == 0 && S.PaddingBottom == 0;
  // A solid border whose drawn sides share one colour (or take the background's): the runs
  // stroke those sides round their box, with its round corners (an outline pill).
  bool uniformBorder = S.BorderWidth > 0 && !S.BorderDashed;
  TAlphaColor first = 0;
  const bool sided = std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
  for (size_t k = 0; k < 4 && uniformBorder; ++k) {
    const auto edge = static_cast<THtmlBorderEdge>(k);
    const float w = !(S.BorderEdges.Empty() || S.BorderEdges.Contains(edge)) ? 0
                    : sided                                                   ? S.BorderSideWidths[k]
                                                                              : S.BorderWidth;
    const TAlphaColor c = (S.BorderSideColors[k] >> 24) != 0 ? S.BorderSideColors[k] : S.BorderColor;
    if (!(w > 0) || (c >> 24) == 0 || c == S.BackgroundColor) continue;
    if (first == 0) first = c;
    uniformBorder = c == first;
  }
  if (!S.IsInlineBlock || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind == mpAbsolute || S.WidthPercent > 0 || S.WidthIntrinsicSize.Kind != misNone ||
      (S.HeightPx > 0 && !heightOfLine) || S.MinWidthPx > 0 || S.MinHeightPx > 0 ||
      !zef::html::detail::TrimmedView(S.BackgroundImageUrl).empty() || (S.BorderWidth > 0 && !uniformBorder) ||
      (S.BorderRadius > 0 && (S.BackgroundColor >> 24) == 0 && !(uniformBorder && first != 0)) || S.HasShadow ||
      !ANode->Parent)
    return false;
  // Text of the line: a text or a plain inline element among the nearest siblings, or a break that
  // ends the line the inline-block stands on.
  if ((!AAlone && !HasLineTextAround(ANode, AIndex, AParentStyle, ASheet)) ||
      !HasVisibleText(zef::html::layout::NodeTextContent(ANode)))
    return false;
  int budget = 64;
  // Text that wraps inside a set width keeps the block route, which wraps it there.
  return HoldsOnlyInlineText(ANode, S, ASheet, budget, true) && InlineBlockTextFitsWidth(ANode, S);
}

[[gnu::noinline]] bool InlineTableCellsOfLineText(const THtmlNode* ANode, size_t AIndex, const THtmlResolvedStyle& S,
                                                 const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                                                 std::vector<const THtmlNode*>& ACells,
                                                 std::vector<THtmlResolvedStyle>& ABoxes) {
  using zef::html::detail::IsTag;
  const auto bare = [](const THtmlResolvedStyle& B) {
    return !(B.PaddingTop > 0) && !(B.PaddingBottom > 0) && !(B.PaddingLeft > 0) && !(B.PaddingRight > 0) &&
           !(B.BorderWidth > 0) && B.BackgroundColor == 0 && B.BackgroundImageUrl.empty() && !(B.WidthPx > 0) &&
           !(B.WidthPercent > 0) && !(B.HeightPx > 0) && !(B.MinHeightPx > 0);
  };
  if (!S.IsInlineTable || S.FloatKind != mfNone || S.PositionKind != mpStatic || S.VerticalAlign != mvaUnset ||
      !bare(S) || !ANode->Parent || !(ResolveTableCellSpacing(ANode, S) == 0) || !ANode->Attr(u"width").empty())
    return false;
  // One row (in at most one section) of a few cells.
  const THtmlNode* row = nullptr;
  int rows = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    if (IsTag(c.get(), u"tr")) {
      row = c.get();
      ++rows;
    } else if (IsTag(c.get(), u"tbody") || IsTag(c.get(), u"thead") || IsTag(c.get(), u"tfoot")) {
      for (const auto& r : c->Children)
        if (r->Kind == hnElement) {
          row = r.get();
          ++rows;
        }
    } else {
      return false;
    }
  }
  if (rows != 1 || !IsTag(row, u"tr")) return false;
  ACells.clear();
  ABoxes.clear();
  for (const auto& c : row->Children) {
    if (c->Kind != hnElement) continue;
    if (ACells.size() >= 8 || !zef::html::detail::IsCellTag(c.get())) return false;
    ACells.push_back(c.get());
  }
  if (ACells.empty()) return false;
  // Text of the line among the nearest siblings.
  if (!HasLineTextNearby(ANode, AIndex, AParentStyle, ASheet, false)) return false;
  const THtmlResolvedStyle rowStyle = ResolveHtmlNodeStyle(row, S, ASheet);
  for (const THtmlNode* cell : ACells) {
    if (!cell->Attr(u"width").empty() || !cell->Attr(u"height").empty() || EffectiveColumnSpan(cell) != 1 ||
        EffectiveRowSpan(cell) != 1)
      return false;
    THtmlResolvedStyle& box = ABoxes.emplace_back(ResolveHtmlNodeStyle(cell, rowStyle, ASheet));
    if (!bare(box) || box.Display != mdTableCell) return false;
    box.Display = mdBlock;
    box.IsInlineBlock = true;
    box.VerticalAlign = mvaUnset;
    int budget = 64;
    if (!HasVisibleText(zef::html::layout::NodeTextContent(cell)) || !HoldsOnlyInlineText(cell, box, ASheet, budget) ||
        !InlineBlockTextFitsWidth(cell, box))
      return false;
  }
  return true;
}

void VisitLayoutNode(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                     THtmlTextAlign AAlign) {
  using namespace zef::html::detail_walk;
  // Element counts of the subtrees without recursion: a subtree is a run of the pre-order, so its
  // count is a difference of running counts. Only the few heavy elements are kept.
  TWalkContext context;
  const std::vector<const THtmlNode*> order = HtmlNodesInPreOrder(ANode);
  std::vector<uint32_t> elementsBefore(order.size() + 1, 0);
  for (size_t i = 0; i < order.size(); ++i)
    elementsBefore[i + 1] = elementsBefore[i] + (order[i]->Kind == hnElement ? 1 : 0);
  if (elementsBefore.back() > kWalkHeavySubtree) {
    const std::vector<uint32_t> nodes = HtmlSubtreeSizes(order);
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i]->Kind == hnElement && elementsBefore[i + nodes[i]] - elementsBefore[i] > kWalkHeavySubtree)
        context.HeavyElements.insert(order[i]);
  }
  TWalkContext* previous = tWalkContext;
  tWalkContext = &context;
  try {
    Visit(AState, ANode, AParentStyle, AAlign, 0);
  } catch (...) {
    tWalkContext = previous;
    throw;
  }
  tWalkContext = previous;
}

// A top border's width, of the side's own declaration or the box's.
static float TopBorderOf(const THtmlResolvedStyle& S) {
  if (S.BorderSideWidths[hbeTop] > 0) return S.BorderSideWidths[hbeTop];
  return S.BorderWidth > 0 && (S.BorderEdges.Empty() || S.BorderEdges.Contains(hbeTop)) ? S.BorderWidth : 0;
}

// Whether a block element (a div or a paragraph) stands among ANode's children.
static bool HoldsBlockElement(const THtmlNode* ANode) {
  return std::any_of(ANode->Children.begin(), ANode->Children.end(), [](const auto& c) {
    return c->Kind == hnElement && (zef::html::detail::IsTag(c.get(), u"div") || zef::html::detail::IsTag(c.get(), u"p"));
  });
}

// Whether a floated box stands among ANode's children (its style AStyle).
[[gnu::noinline]] static bool HoldsFloatChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  int budget = 64;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    if (--budget < 0) return false;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), AStyle, ASheet, scratch);
    if (s.FloatKind != mfNone && s.Display != mdHidden && s.PositionKind == mpStatic) return true;
  }
  return false;
}

bool HoldsInlineBlockOfBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const bool blocks = HoldsBlockElement(c.get());
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), AStyle, ASheet, scratch);
    if (s.IsInlineBlock && !s.IsInlineTable && (blocks || HoldsFloatChild(c.get(), s, ASheet))) return true;
  }
  return false;
}

[[gnu::noinline]] std::u16string InlineTableLineHtml(const THtmlNode* ANode, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet,
                                   float AWidth) {
  using zef::html::detail::IsTag;
  if (!ANode || (CS.Display != mdBlock && CS.Display != mdTableCell) || CS.IsInlineBlock || CS.IsFlexContainer || CS.IsGridContainer ||
      CS.PreserveWhitespace || CS.NoWrapText || !(CS.FontSize > 1) ||
      !std::isfinite(CS.FontSize) || CS.TextDirection == mtdRtl)
    return {};
  // Inline text, one inline table, inline text.
  const THtmlNode* table = nullptr;
  THtmlResolvedStyle ts;
  std::u16string lead, tail;
  int budget = 96;
  // Plain blocks before or after the line: its text is an anonymous block between them.
  std::vector<const THtmlNode*> blocksBefore, blocksAfter;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!blocksAfter.empty() && HasVisibleText(c->Text)) return {};
      if (blocksAfter.empty()) (table ? tail : lead) += c->Text;
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), CS, ASheet, scratch);
    if (s.Display == mdHidden) continue;
    if (s.Display == mdBlock && !s.IsInlineBlock && s.FloatKind == mfNone && s.PositionKind == mpStatic &&
        AsciiMatchText(c->TagName, {u"div", u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}) &&
        !HoldsFloatChild(c.get(), s, ASheet)) {
      (table || HasVisibleText(lead) ? blocksAfter : blocksBefore).push_back(c.get());
      continue;
    }
    if (!blocksAfter.empty()) return {};
    if (IsTag(c.get(), u"table") ||
        (s.IsInlineBlock && !s.IsInlineTable && (HoldsBlockElement(c.get()) || HoldsFloatChild(c.get(), s, ASheet)))) {
      if (table || (IsTag(c.get(), u"table") && !s.IsInlineTable) || s.FloatKind != mfNone ||
          s.PositionKind != mpStatic || s.VerticalAlign != mvaUnset)
        return {};
      table = c.get();
      ts = s;
      continue;
    }
    if (s.Display != mdInline || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind != mpStatic ||
        IsTag(c.get(), u"img") || IsTag(c.get(), u"br") || FormControlKindOfNode(c.get()) != hfckNone ||
        !HoldsOnlyInlineText(c.get(), s, ASheet, budget))
      return {};
    (table ? tail : lead) += zef::html::layout::NodeTextContent(c.get());
  }
  if (!table || (!HasVisibleText(lead) && !HasVisibleText(tail))) return {};
  // The block's own width bounds its line.
  const float sides = std::max(0.0f, CS.PaddingLeft) + std::max(0.0f, CS.PaddingRight) + 2 * std::max(0.0f, CS.BorderWidth);
  for (const float w : {CS.WidthPx, CS.MaxWidthPx})
    if (w > 0) AWidth = std::min(AWidth, CS.BoxSizingKind == mbxBorderBox ? w - sides : w);
  for (const float p : {CS.WidthPercent, CS.MaxWidthPercent})
    if (p > 0 && p < 100) AWidth *= p / 100;
  const auto styles = [](const THtmlResolvedStyle& S) {
    return static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
  };
  const auto textWidth = [&](const std::u16string& AText, const THtmlResolvedStyle& S) {
    std::u16string t;
    for (const char16_t ch : AText) {
      const bool space = ch == u' ' || ch == u'\n' || ch == u'\t' || ch == u'\r';
      if (space && (t.empty() || t.back() == u' ')) continue;
      t += space ? u' ' : ch;
    }
    while (!t.empty() && t.back() == u' ') t.pop_back();
    const float w = t.empty() ? 0 : MeasureHtmlTextWidth(HtmlTextResultMemo(), t, styles(S), S.FontFamily, S.FontSize, S.LetterSpacing);
    return std::isfinite(w) ? w : 1e6f;
  };
  float tableWidth = 0, baseline = 0;
  // The preferred width of an inline block holding floats, which its box is given in the line.
  float floatsBoxWidth = 0;
  bool holdsFloats = false;
  if (!IsTag(table, u"table")) {
    // An inline-block of block lines stands on the baseline of its last line (CSS 2.1 10.8.1):
    // blocks of one line of inline text each, without boxes of their own.
    if (ts.HeightPx > 0 || ts.MinHeightPx > 0 || ts.WidthPercent > 0 || ts.OverflowHidden || ts.IsFlexContainer ||
        ts.IsGridContainer)
      return {};
    float top = 0, lastAbove = 0;
    int lines = 0;
    // Floats that open the box (CSS 2.1 9.5): it is a formatting context of its own, so they stand
    // in it, its lines beside them, and it grows down to their bottom. Their margin boxes, side by
    // side from its top.
    struct TOpening {
      float Width, Height;
    };
    std::vector<TOpening> floats;
    float lineText = 0, lineBox = 0, inlineExtra = 0;
    std::u16string inlineText;
    bool blockLines = false;
    const auto outer = [](float AValue) { return std::isfinite(AValue) && AValue > 0 ? AValue : 0.0f; };
    for (const auto& c : table->Children) {
      if (c->Kind == hnText) {
        if (HasVisibleText(c->Text)) {
          if (floats.empty() || blockLines) return {};
          inlineText += c->Text;
        }
        continue;
      }
      if (c->Kind != hnElement) continue;
      std::optional<THtmlResolvedStyle> scratch;
      const THtmlResolvedStyle& s = ResolveHtmlNodeStyleRef(c.get(), ts, ASheet, scratch);
      if (s.Display == mdHidden) continue;
      if (s.FloatKind != mfNone) {
        // Only those before every line, of a set size: each line then knows the room beside them.
        if (lines > 0 || HasVisibleText(inlineText) || s.PositionKind != mpStatic || floats.size() >= 8) return {};
        float w = IsTag(c.get(), u"img") ? std::max(s.WidthPx, ParseCssPixelLength(c->Attr(u"width"), 0)) : s.WidthPx;
        float h = IsTag(c.get(), u"img") ? std::max(s.HeightPx, ParseCssPixelLength(c->Attr(u"height"), 0)) : s.HeightPx;
        if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || s.WidthPercent > 0) return {};
        const float chromeW = outer(s.PaddingLeft) + outer(s.PaddingRight) + 2 * outer(s.BorderWidth);
        const float chromeH = outer(s.PaddingTop) + outer(s.PaddingBottom) + 2 * outer(s.BorderWidth);
        if (s.BoxSizingKind != mbxBorderBox || IsTag(c.get(), u"img")) {
          w += chromeW;
          h += chromeH;
        }
        floats.push_back({w + outer(s.MarginLeft) + outer(s.MarginRight), h + outer(s.MarginTop) + outer(s.MarginBottom)});
        continue;
      }
      if (!floats.empty() && s.Display == mdInline && !s.IsInlineBlock && s.PositionKind == mpStatic && !blockLines &&
          !IsTag(c.get(), u"img") && !IsTag(c.get(), u"br") && FormControlKindOfNode(c.get()) == hfckNone &&
          HoldsOnlyInlineText(c.get(), s, ASheet, budget)) {
        const std::u16string piece = zef::html::layout::NodeTextContent(c.get());
        inlineText += piece;
        // Its own face may be wider (bold) than the box's the line is measured in.
        inlineExtra += textWidth(piece, s) - textWidth(piece, ts);
        continue;
      }
      if (HasVisibleText(inlineText)) return {};
      blockLines = true;
      if (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone || s.PositionKind != mpStatic ||
          s.MarginTop != 0 || s.MarginBottom != 0 || s.PaddingTop != 0 || s.PaddingBottom != 0 || s.BorderWidth > 0 ||
          s.HeightPx > 0 || s.MinHeightPx > 0 || s.TextDirection == mtdRtl || ++lines > 24 ||
          !HoldsOnlyInlineText(c.get(), s, ASheet, budget) || !HasVisibleText(zef::html::layout::NodeTextContent(c.get())))
        return {};
      float above = 0, below = 0;
      zef::html::detail_walk::LineHalves(&s.FontFamily, s.FontSize, s.LineHeight, above, below);
      const float sides = std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) +
                          std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
      lineText = textWidth(zef::html::layout::NodeTextContent(c.get()), s);
      lineBox = s.WidthPx > 0 && s.BoxSizingKind != mbxBorderBox && !(s.WidthPercent > 0) ? s.WidthPx + sides : 0;
      tableWidth = std::max(tableWidth, lineText + sides);
      lineText += sides;
      baseline = top;
      lastAbove = above;
      top += above + below;
    }
    if (!floats.empty()) {
      float beside = 0, floatsBottom = 0;
      for (const TOpening& f : floats) {
        beside += f.Width;
        floatsBottom = std::max(floatsBottom, f.Height);
      }
      float text = 0, room = 0, content = 0;
      if (HasVisibleText(inlineText)) {
        // One anonymous line of the box's own text: the floats and the text side by side make
        // its preferred width.
        float above = 0, below = 0;
        zef::html::detail_walk::LineHalves(&ts.FontFamily, ts.FontSize, ts.LineHeight, above, below);
        text = textWidth(inlineText, ts) + inlineExtra;
        baseline = 0;
        lastAbove = above;
        lines = 1;
        content = ts.WidthPx > 0 ? ts.WidthPx : text + beside;
        room = content - beside;
      } else {
        // One block of one line: no float widens it, and its line stands beside them where it
        // fits, below them where it does not.
        if (lines != 1) return {};
        text = lineText;
        content = std::max(ts.WidthPx > 0 ? ts.WidthPx : std::max(lineBox, lineText), beside);
        room = (lineBox > 0 ? std::min(lineBox, content) : content) - beside;
      }
      if (ts.MaxWidthPx > 0 || ts.MinWidthPx > 0 || (ts.WidthPx > 0 && ts.BoxSizingKind == mbxBorderBox) ||
          !std::isfinite(content) || text > content)
        return {};
      if (text > room + 0.01f) baseline += floatsBottom;
      tableWidth = content;
      if (!(ts.WidthPx > 0)) floatsBoxWidth = content;
      holdsFloats = true;
    } else if (lines < 2) {
      return {};
    }
    baseline += lastAbove + TopBorderOf(ts) + std::max(0.0f, ts.PaddingTop) + std::max(0.0f, ts.MarginTop);
    tableWidth += 2 * std::max(0.0f, ts.BorderWidth) + std::max(0.0f, ts.PaddingLeft) + std::max(0.0f, ts.PaddingRight) +
                  std::max(0.0f, ts.MarginLeft) + std::max(0.0f, ts.MarginRight);
    tableWidth = std::max(tableWidth, ts.WidthPx);
  } else {
  // Rows of cells of inline text.
  std::vector<const THtmlNode*> rows;
  for (const auto& c : table->Children) {
    if (c->Kind != hnElement) continue;
    if (IsTag(c.get(), u"tr")) rows.push_back(c.get());
    else if (IsTag(c.get(), u"tbody") || IsTag(c.get(), u"thead") || IsTag(c.get(), u"tfoot"))
      for (const auto& r : c->Children) {
        if (r->Kind != hnElement) continue;
        if (!IsTag(r.get(), u"tr")) return {};
        rows.push_back(r.get());
      }
    else if (!IsTag(c.get(), u"colgroup") && !IsTag(c.get(), u"col"))
      return {};
    if (rows.size() > 24) return {};
  }
  if (rows.empty()) return {};
  const float spacing = ResolveTableCellSpacing(table, ts);
  // A lone row of bare cells is words of the line; one with frames or spacing is one box here.
  const auto framed = [](const THtmlResolvedStyle& B) {
    return B.PaddingTop > 0 || B.PaddingBottom > 0 || B.PaddingLeft > 0 || B.PaddingRight > 0 || B.BorderWidth > 0 ||
           B.BackgroundColor != 0 || !B.BackgroundImageUrl.empty();
  };
  bool boxed = spacing > 0 || framed(ts);
  float rowHeight = 0;
  struct TCellLine {
    float Height, Bottom;
  };
  std::vector<TCellLine> first;
  for (size_t r = 0; r < rows.size(); ++r) {
    const THtmlResolvedStyle rowStyle = ResolveHtmlNodeStyle(rows[r], ts, ASheet);
    float rowWidth = spacing;
    for (const auto& cell : rows[r]->Children) {
      if (cell->Kind != hnElement) continue;
      if (!zef::html::detail::IsCellTag(cell.get()) || !cell->Attr(u"rowspan").empty() ||
          !cell->Attr(u"height").empty())
        return {};
      const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(cell.get(), rowStyle, ASheet);
      if (cs.Display != mdTableCell || cs.HeightPx > 0 || cs.MinHeightPx > 0 || cs.VerticalAlign == mvaTop ||
          cs.VerticalAlign == mvaBottom || AsciiSameText(zef::html::detail::TrimmedView(cell->Attr(u"valign")), u"baseline") ||
          !HoldsOnlyInlineText(cell.get(), cs, ASheet, budget))
        return {};
      boxed = boxed || framed(cs);
      const float sides = std::max(0.0f, cs.PaddingLeft) + std::max(0.0f, cs.PaddingRight) + 2 * std::max(0.0f, cs.BorderWidth);
      rowWidth += std::max(cs.WidthPx, textWidth(zef::html::layout::NodeTextContent(cell.get()), cs)) + sides + spacing;
      if (r == 0) {
        float above = 0, below = 0;
        zef::html::detail_walk::LineHalves(&cs.FontFamily, cs.FontSize, cs.LineHeight, above, below);
        const float top = std::max(0.0f, cs.PaddingTop) + TopBorderOf(cs);
        const float height = top + above + below + std::max(0.0f, cs.PaddingBottom) + BottomBorderOf(cs);
        first.push_back({height, top + above + below});
        rowHeight = std::max(rowHeight, height);
      }
    }
    tableWidth = std::max(tableWidth, rowWidth);
  }
  if (first.empty() || (rows.size() < 2 && !boxed)) return {};
  // The table's baseline, its first row's: the bottom content edge of that row's lowest cell
  // (the cells are middle-aligned).
  for (const TCellLine& c : first) baseline = std::max(baseline, (rowHeight - c.Height) / 2 + c.Bottom);
  baseline += TopBorderOf(ts) + std::max(0.0f, ts.PaddingTop) + ResolveTableRowSpacing(table, ts);
  tableWidth += 2 * std::max(0.0f, ts.BorderWidth) + std::max(0.0f, ts.PaddingLeft) + std::max(0.0f, ts.PaddingRight);
  tableWidth = std::max(tableWidth, ts.WidthPx);
  }
  // The whole line must fit: a wrapped one is left to the block route.
  const float space = MeasureHtmlTextWidth(HtmlTextResultMemo(), u" ", styles(CS), CS.FontFamily, CS.FontSize, CS.LetterSpacing);
  // A space stands between the table and the text on each side that has text; none hangs at the end.
  float lineWidth = textWidth(lead, CS) + textWidth(tail, CS) + tableWidth +
                    (HasVisibleText(lead) ? space : 0) + (HasVisibleText(tail) ? space : 0);
  // Where the table fits but plain text after it does not, the text wraps: the words that fit end
  // the table's line, the rest go on in lines below it.
  bool wrapsTail = false;
  std::u16string tailLine, tailRest;
  if (AWidth > 0 && std::isfinite(lineWidth) && lineWidth + 1 > AWidth && HasVisibleText(tail) && blocksAfter.empty()) {
    bool seenTable = false, plain = true;
    for (const auto& c : ANode->Children) {
      if (c.get() == table) seenTable = true;
      else if (seenTable && c->Kind != hnText && c->Kind != hnComment) plain = false;
    }
    float x = textWidth(lead, CS) + (HasVisibleText(lead) ? space : 0) + tableWidth;
    // The text after the table starts after a space: the line may break there.
    if (plain && tail.size() && (tail[0] == u' ' || tail[0] == u'\n' || tail[0] == u'\t' || tail[0] == u'\r') &&
        x + 1 <= AWidth) {
      std::vector<std::u16string> words;
      std::u16string word;
      for (const char16_t ch : tail + u" ") {
        if (ch == u' ' || ch == u'\n' || ch == u'\t' || ch == u'\r') {
          if (!word.empty()) words.push_back(std::move(word));
          word.clear();
        } else {
          word += ch;
        }
      }
      size_t k = 0;
      for (; k < words.size(); ++k) {
        const float w = textWidth(words[k], CS);
        if (x + space + w + 1 > AWidth) break;
        x += space + w;
      }
      for (size_t i = 0; i < words.size(); ++i) {
        std::u16string& part = i < k ? tailLine : tailRest;
        if (!part.empty()) part += u' ';
        part += words[i];
      }
      wrapsTail = !tailRest.empty();
      if (wrapsTail) lineWidth = x;
    }
  }
  if (!(AWidth > 0) || !std::isfinite(lineWidth) || lineWidth + 1 > AWidth || !std::isfinite(baseline)) return {};
  float above = 0, below = 0;
  zef::html::detail_walk::LineHalves(&CS.FontFamily, CS.FontSize, CS.LineHeight, above, below);
  // The text's baseline and the table's meet on the line; the higher top is the line's.
  const float textTop = std::max(0.0f, baseline - above), tableTop = std::max(0.0f, above - baseline);
  const auto endsInSpace = [](const std::u16string& AText, bool AEnd) {
    if (AText.empty()) return false;
    const char16_t ch = AEnd ? AText.back() : AText.front();
    return ch == u' ' || ch == u'\n' || ch == u'\t' || ch == u'\r';
  };
  std::u16string out = u"<table role=\"presentation\" data-htmlviewer-engine-table=\"1\"";
  if (CS.TextAlign == mtaCenter) out += u" align=\"center\"";
  else if (CS.TextAlign == mtaRight) out += u" align=\"right\"";
  out += u" style=\"width:auto;border-collapse:collapse;border-spacing:0;";
  // Without a doctype a table starts its text over from the initial font: the line's is given on.
  if (HtmlStylesQuirksMode()) out += ItemTextDeclarations(CS, DefaultHtmlResolvedStyle());
  out += u"\"><tr>";
  const auto isSpace = [](char16_t ch) { return ch == u' ' || ch == u'\n' || ch == u'\t' || ch == u'\r'; };
  // The space between the text and the table stays a space of the text's line: one that does not
  // collapse at the cell's edge, or the cell's padding where markup ends the text.
  const auto textCell = [&](bool ALead, bool ASpace) {
    std::u16string html;
    bool seen = false;
    for (const auto& c : ANode->Children) {
      if (c.get() == table) {
        seen = true;
        continue;
      }
      if (seen != !ALead || std::find(blocksBefore.begin(), blocksBefore.end(), c.get()) != blocksBefore.end() ||
          std::find(blocksAfter.begin(), blocksAfter.end(), c.get()) != blocksAfter.end())
        continue;
      AppendStyledNodeHtml(c.get(), CS, ASheet, html, AWidth);
    }
    float pad = 0;
    if (ASpace && ALead) {
      if (!html.empty() && isSpace(html.back())) {
        while (!html.empty() && isSpace(html.back())) html.pop_back();
        html += u'\u00A0';
      } else {
        pad = space;
      }
    } else if (ASpace) {
      size_t at = 0;
      while (html.compare(at, 4, u"<!--") == 0) {
        const size_t next = HtmlCommentSpan(html, at).Next;
        if (next == kHtmlNoPosition) break;
        at = next;
      }
      size_t end = at;
      while (end < html.size() && isSpace(html[end])) ++end;
      // The cell's padding: the text then starts where its first glyph does.
      html.erase(at, end - at);
      pad = space;
    }
    return u"<td style=\"vertical-align:top;white-space:nowrap;padding:" + HtmlNumberText(textTop) + u"px " +
           HtmlNumberText(ALead ? pad : 0) + u"px 0 " + HtmlNumberText(ALead ? 0 : pad) + u"px;\">" + html + u"</td>";
  };
  if (HasVisibleText(lead)) out += textCell(true, endsInSpace(lead, true));
  // The line has room for the table's widest content: its cells do not wrap.
  std::u16string box = SerializeStyledNodeHtml(table, CS, ASheet, AWidth);
  // A span holding floats is a div of its box there: the cell lays out the floats of a block.
  if (holdsFloats && IsTag(table, u"span") && box.starts_with(u"<span") && box.ends_with(u"</span>"))
    box = u"<div" + box.substr(5, box.size() - 5 - 7) + u"</div>";
  out += u"<td style=\"vertical-align:top;white-space:nowrap;padding:" + HtmlNumberText(tableTop) + u"px 0 0 0;\">" +
         (IsTag(table, u"table") ? std::move(box)
                                 // Alone in its cell the box is a block of its lines, of the cell's width.
                                 : InjectStyleIntoFirstTag(box,
                                                           floatsBoxWidth > 0
                                                               ? u"display:block;width:" + HtmlNumberText(floatsBoxWidth) + u"px;"
                                                               : std::u16string(u"display:block;"))) +
         u"</td>";
  if (wrapsTail && !tailLine.empty())
    out += u"<td style=\"vertical-align:top;white-space:nowrap;padding:" + HtmlNumberText(textTop) + u"px 0 0 " +
           HtmlNumberText(space) + u"px;\">" + HtmlEscapeText(tailLine) + u"</td>";
  else if (HasVisibleText(tail) && !wrapsTail)
    out += textCell(false, endsInSpace(tail, false));
  out += u"</tr></table>";
  if (wrapsTail) out += u"<div>" + HtmlEscapeText(tailRest) + u"</div>";
  if (blocksBefore.empty() && blocksAfter.empty()) return out;
  std::u16string whole;
  for (const THtmlNode* b : blocksBefore) AppendStyledNodeHtml(b, CS, ASheet, whole, AWidth);
  whole += out;
  for (const THtmlNode* b : blocksAfter) AppendStyledNodeHtml(b, CS, ASheet, whole, AWidth);
  return whole;
}
