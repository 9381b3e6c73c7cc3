// The kernel builder: parents by node path, the walk that gives every block its space and
// fragment (margins, floats, out-of-flow boxes, flex and grid wrappers), the passes after it
// (children lists, growth deepest first, centring, final sizes) and the block height estimate.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::detail_kernel_block {

// Counts NaN, infinity and negative values as 0 and returns double, so sums of edges are made in
// double and narrowed to float once, in Rect.
double Pos(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0; }

// A side margin of a block in the flow may be negative: it pulls the box out over its
// container's edge and widens it by as much.
double SideMargin(float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), -10000.0, 10000.0) : 0.0; }

// The width of one drawn border side: a side of its own width, else the shared width on the
// sides it names (all four when it names none).
double BorderSide(const THtmlLayoutBlock& b, THtmlBorderEdge AEdge) {
  // The callers here ask for a side only when BorderWidth is above 0. With BorderWidth 1, the left
  // edge named and a left side width of 4, left gives 4 and right gives 0.
  const float side = b.Rare->BorderSideWidths[static_cast<size_t>(AEdge)];
  if (side > 0) return Pos(side);
  return b.BorderEdges.Empty() || b.BorderEdges.Contains(AEdge) ? Pos(b.BorderWidth) : 0.0;
}

// Digits for the indexes inside fragment paths. A negative number is written as 0, and since the
// digits are ASCII, widening them one by one is enough.
u16string Number(int64_t v) {
  const std::string s = std::to_string(std::max<int64_t>(0, v));
  return u16string(s.begin(), s.end());
}

// Every float of a block, its runs and cells, for the test and repair of lengths that are not finite.
template <class TBlock, class TVisit>
void VisitBlockFloats(TBlock& b, TVisit&& f) {
  // TBlock may be const or not: HasLengthsOutOfRange reads through the visitor and BlocksInRange
  // writes through it. A length that is not listed here is neither tested nor repaired, so a new
  // length field belongs in these lists too.
  for (auto* v :
       {&b.BorderWidth,  &b.PaddingLeft,     &b.PaddingTop,  &b.PaddingRight, &b.PaddingBottom, &b.MarginTop,
        &b.MarginBottom, &b.MarginLeft, &b.MarginRight, &b.LineHeight, &b.FontSize, &b.WidthPx, &b.WidthPercent,
        &b.MaxWidthPx, &b.HeightPx, &b.FlexShrink})
    f(*v);
  // Held() gives a null pointer for a part the block does not hold, and that part is then skipped.
  if (auto* r = b.Rare.Held())
    for (auto* v :
         {&r->MetaWidth, &r->MetaHeight, &r->WidthIntrinsicSize.LimitPx, &r->WidthIntrinsicSize.LimitPercent,
          &r->MinWidthIntrinsicSize.LimitPx, &r->MinWidthIntrinsicSize.LimitPercent, &r->MaxWidthIntrinsicSize.LimitPx,
          &r->MaxWidthIntrinsicSize.LimitPercent, &r->AspectRatioWidth, &r->AspectRatioHeight, &r->TableCellSpacing,
          &r->TableRowSpacing, &r->PaddingLeftPercent, &r->PaddingTopPercent, &r->PaddingRightPercent, &r->PaddingBottomPercent,
          &r->MinHeightPx, &r->TextIndent, &r->LetterSpacing, &r->MinWidthPx, &r->MinWidthPercent,
          &r->MaxWidthPercent, &r->MaxHeightPx})
      f(*v);
  if (auto* p = b.Position.Held())
    for (auto* v : {&p->PositionLeftPx, &p->PositionTopPx}) f(*v);
  if (auto* g = b.FlexGrid.Held())
    for (auto* v : {&g->FlexGap, &g->FlexGapPercent, &g->FlexGrow, &g->FlexBasisPx, &g->FlexBasisPercent, &g->GridColumnGap, &g->GridRowGap,
                    &g->FlexBasisIntrinsicSize.LimitPx, &g->FlexBasisIntrinsicSize.LimitPercent})
      f(*v);
  if (auto* t = b.Table.Held())
    for (auto* list :
         {&t->TableColumnMinHints, &t->TableColumnMinPercentHints, &t->TableColumnHints, &t->TableColumnPercentHints})
      for (auto& v : *list) f(v);
  // Runs are visited for the block itself and again for its cells below, where a smaller set of
  // lengths is covered.
  for (auto& r : b.Runs) {
    for (auto* v : {&r.FontSize, &r.LineHeight, &r.LetterSpacing}) f(*v);
    if (auto* o = r.Replaced.Held())
      for (auto* v : {&o->ImageWidth, &o->ImageHeight, &o->ImageWidthPercent, &o->ImageMaxWidthPercent,
                      &o->ImageMaxWidthPx, &o->ImageMaxHeightPx, &o->FormControlWidth, &o->FormControlHeight,
                      &o->FormControlMarginLeft, &o->FormControlMarginTop, &o->FormControlMarginRight,
                      &o->FormControlMarginBottom})
        f(*v);
  }
  for (auto& c : b.CellItems) {
    for (auto* v : {&c.ImageWidth, &c.ImageHeight, &c.MinWidthPx, &c.WidthPx, &c.PaddingLeft, &c.PaddingTop,
                    &c.PaddingRight, &c.PaddingBottom, &c.PaddingLeftPercent, &c.PaddingTopPercent,
                    &c.PaddingRightPercent, &c.PaddingBottomPercent, &c.BorderWidth, &c.FontSize, &c.LetterSpacing})
      f(*v);
    for (auto& r : c.Runs) {
      f(r.FontSize);
      if (auto* o = r.Replaced.Held()) f(o->ImageWidth);
    }
  }
}

// The finite test comes first, and the limit holds in both directions, since negative margins are
// legal input.
bool LengthInRange(float v) { return std::isfinite(v) && std::fabs(v) <= kKernelMaxInputLength; }

// The visitor cannot stop inside a block, so the flag stays set once raised and is looked at
// between blocks.
bool HasLengthsOutOfRange(const std::vector<THtmlLayoutBlock>& ABlocks) {
  bool found = false;
  for (const THtmlLayoutBlock& b : ABlocks) {
    VisitBlockFloats(b, [&found](const float& v) { found = found || !LengthInRange(v); });
    if (found) return true;
  }
  return false;
}

// Lengths that are not finite count as not given; the others are limited to the range.
std::vector<THtmlLayoutBlock> BlocksInRange(const std::vector<THtmlLayoutBlock>& ABlocks) {
  // The caller's list is const, so the repair works on a full copy. Build pays for it just when
  // the scan has found a bad length.
  std::vector<THtmlLayoutBlock> out(ABlocks);
  for (THtmlLayoutBlock& b : out)
    VisitBlockFloats(b, [](float& v) {
      // Zero works as "not given" because the layout code mostly asks whether a length is above 0.
      v = std::isfinite(v) ? std::clamp(v, -kKernelMaxInputLength, kKernelMaxInputLength) : 0.0f;
    });
  return out;
}

TRectF Rect(double l, double t, double r, double b) {
  return TRectF{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
}

// Offsets are measured from the parent's content box, not from its border box. They have to be set
// again when either box moves its left or top edge.
void SetOffsets(THtmlNgFragment& f, const TRectF& parentContent) {
  f.FragmentOffsetX = static_cast<float>(static_cast<double>(f.Bounds.Left) - parentContent.Left);
  f.FragmentOffsetY = static_cast<float>(static_cast<double>(f.Bounds.Top) - parentContent.Top);
}

void WalkBlock(THtmlKernelBuildState& S, int32_t i);

// Fills the kernel from the block list. On return S still points at the kernel and at the block
// list, so both must outlive a state that is used further.
void Build(THtmlKernelBuildState& S, THtmlLayoutKernel& kernel, const std::vector<THtmlLayoutBlock>& ABlocks,
           float AViewportWidth) {
  // Both are reset so that a reused state starts empty. The height memo is keyed by block index
  // and would otherwise answer for blocks of an earlier list.
  kernel = THtmlLayoutKernel{};
  S = THtmlKernelBuildState{};
  const std::vector<THtmlLayoutBlock>* blocks = &ABlocks;
  if (HasLengthsOutOfRange(ABlocks)) {
    // The repaired list lives in the state and S.Blocks then points into that same state, so a
    // state copied or moved elsewhere would still point at the old one.
    S.RepairedBlocks = BlocksInRange(ABlocks);
    blocks = &S.RepairedBlocks;
  }
  S.Kernel = &kernel;
  S.Blocks = blocks;
  // A width that is not finite becomes 1, and so does one below 1, so the root has a positive
  // width to divide and wrap by.
  const float width = std::isfinite(AViewportWidth) ? std::clamp(AViewportWidth, 1.0f, kKernelMaxInputLength) : 1.0f;
  kernel.ViewportWidth = width;
  kernel.RootFragmentIndex = 0;
  kernel.RootConstraintSpaceIndex = 0;
  // The value -1 means that the block has no fragment yet. WalkBlock fills the entry in and reads
  // its parent's entry to find where the block belongs.
  kernel.BlockToFragmentIndexes.assign(blocks->size(), -1);
  ResolveKernelBlockParents(S);
  const int32_t n = S.BlockCount();
  S.ChildBlocks.assign(n, {});
  S.SiblingOrdinal.assign(n, -1);
  // SiblingOrdinal is the block's position in its parent's child list. PlaceKernelContainerItem
  // uses it as the slot in a container's layout, so the two lists must be filled together. Blocks
  // without a parent keep -1.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = S.ParentBlock[i];
    if (p < 0) continue;
    S.SiblingOrdinal[i] = static_cast<int32_t>(S.ChildBlocks[p].size());
    S.ChildBlocks[p].push_back(i);
  }
  THtmlNgConstraintSpace space;
  space.ParentIndex = -1;
  space.OwnerBlockIndex = -1;
  // The root space and the root fragment name each other by index 0, so the owner is written here
  // before that fragment exists.
  space.OwnerFragmentIndex = 0;
  space.Kind = mncsViewport;
  space.OwnerNodePath = space.FormattingContextPath = u"viewport";
  space.AvailableInlineSize = width;
  space.IsFormattingContextRoot = true;
  kernel.ConstraintSpaces.push_back(space);
  THtmlNgFragment root;
  root.ParentIndex = -1;
  root.ConstraintSpaceIndex = 0;
  root.SourceNodePath = root.FormattingContextPath = u"viewport";
  root.Kind = mnfViewport;
  // The root starts with no height. Growth and the flow cursor give it one after the walk.
  root.Bounds = root.BorderBox = root.ContentBox = TRectF{0, 0, width, 0};
  root.InlineSize = width;
  root.IsFormattingContextRoot = true;
  kernel.Fragments.push_back(root);
  // The flow entry of fragment 0 must exist before the first block is walked, since WalkBlock
  // reads the cursor of its parent fragment.
  EnsureFragmentFlowState(S);
  ResetKernelTableState(S);

  // List order is enough for parents to come first: ResolveKernelBlockParents finds a parent among
  // earlier blocks alone, so its fragment is there when the child is walked.
  for (int32_t i = 0; i < n; ++i) WalkBlock(S, i);

  // The order of these passes matters. Fragments appended by the first two must be in the child
  // lists, growth needs the final parents, and centring needs grown containers as well as child
  // lists to move whole subtrees.
  BuildMissingTableFragments(S);
  BuildMissingLineBoxFragments(S);
  RebuildFragmentChildIndexes(S);
  GrowKernelFragments(S);
  CenterOutOfFlowFragments(S);
  THtmlNgFragment& f0 = kernel.Fragments[0];
  // The cursor includes the bottom margin of the last block, which growth does not see, while
  // growth includes content that sticks out below. A last block ending at 180 with a margin of 20
  // gives 200.
  kernel.EstimatedContentHeight = std::max(S.Flow[0].Cursor, f0.Bounds.Bottom);
  f0.Bounds.Bottom = kernel.EstimatedContentHeight;
  f0.BorderBox = f0.ContentBox = f0.Bounds;
  f0.BlockSize = kernel.EstimatedContentHeight;
  // The block size of a space can be filled in only now, as the content boxes have their final
  // heights after growth.
  for (THtmlNgConstraintSpace& sp : kernel.ConstraintSpaces)
    if (S.ValidFragment(sp.OwnerFragmentIndex))
      sp.AvailableBlockSize = std::max(0.0f, kernel.Fragments[sp.OwnerFragmentIndex].ContentBox.Height());
  // The arrays grew by doubling; the kernel lives as long as its scene, so the slack would stay.
  kernel.Fragments.shrink_to_fit();
  kernel.ConstraintSpaces.shrink_to_fit();
}

// A float stands beside the floats of its band while the room left holds it, else below them, as
// a browser places floats of one side in a row.
void PlaceBesideFloats(THtmlKernelFragmentFlow& F, const THtmlLayoutBlock& b, const TRectF& C, double W, double H,
                       double ACursor, double& x, double& y) {
  // A body wider than the window carries a negative right inset: a right float stands at the
  // body's edge past the window.
  const double overflow = b.Rare->BodyInsetRight < 0 ? b.Rare->BodyInsetRight : 0;
  // With a body inset of -20 and a right margin of -15, the float's own margin is 5 and mr stays
  // -15. Pos alone would lose the part past the window.
  const double mt = Pos(b.MarginTop), ml = Pos(b.MarginLeft), mr = Pos(b.MarginRight - overflow) + overflow;
  const double outer = ml + W + mr, width = C.Width();
  // Heights in the band are offsets from the content top, like the cursor. A float that joins a
  // running band stands no higher than the band's top, even if the cursor is still above it.
  double top = ACursor;
  if (top >= F.FloatBandBottom) F.FloatLeftRoom = F.FloatRightRoom = 0;  // the floats above have ended
  else top = std::max(top, static_cast<double>(F.FloatBandTop));
  // A float that clears a side taken in the band starts below the band.
  const bool clearsLeft = b.ClearKind == mcLeft || b.ClearKind == mcBoth;
  const bool clearsRight = b.ClearKind == mcRight || b.ClearKind == mcBoth;
  // A float moves down only if another float already takes room, so a lone float wider than the
  // container keeps its place. With a width of 600, 400 taken and 250 needed, it goes below the
  // band; the 0.01 absorbs rounding.
  if ((clearsLeft && F.FloatLeftRoom > 0) || (clearsRight && F.FloatRightRoom > 0) ||
      ((F.FloatLeftRoom > 0 || F.FloatRightRoom > 0) && F.FloatLeftRoom + F.FloatRightRoom + outer > width + 0.01)) {
    top = F.FloatBandBottom;
    F.FloatLeftRoom = F.FloatRightRoom = 0;
  }
  // With both rooms empty this float opens a new band. Top and bottom start at the same height, so
  // the bottom computed at the end comes from this float and not from an older band.
  if (F.FloatLeftRoom <= 0 && F.FloatRightRoom <= 0) F.FloatBandTop = F.FloatBandBottom = static_cast<float>(top);
  // The body's insets carried in the side margins stand between the page's edge and the first
  // float only; floats side by side meet at their own margins.
  const double insetLeft = Pos(b.Rare->BodyInsetLeft), insetRight = Pos(b.Rare->BodyInsetRight);
  if (b.FloatKind == mfRight) {
    // The right floats' room is taken from the body's edge, past the window or not.
    const double edge = static_cast<double>(C.Right) - overflow, own = mr - overflow;
    // With the content's right edge at 600, side margins of 10, no insets and a width of 200, x is
    // 390 and the room taken becomes 220. A second float of width 100 then lands at 270.
    x = edge - F.FloatRightRoom - own - W + (F.FloatRightRoom > 0 ? std::min(insetRight, own) : 0);
    F.FloatRightRoom = static_cast<float>(edge - x + ml - std::min(insetLeft, ml));
  } else {
    // An inset of 8 carried in a left margin of 8 puts the first float at 8. With a width of 200
    // and a right margin of 10 the room is 218, and the next such float starts at 218, not at 226.
    x = static_cast<double>(C.Left) + F.FloatLeftRoom + ml - (F.FloatLeftRoom > 0 ? std::min(insetLeft, ml) : 0);
    F.FloatLeftRoom = static_cast<float>(x - static_cast<double>(C.Left) + W + mr - std::min(insetRight, mr));
  }
  y = static_cast<double>(C.Top) + top + mt;
  // The band ends at the lowest outer edge of its floats, so the next band clears the tallest of
  // them and not just the last.
  F.FloatBandBottom = static_cast<float>(std::max(static_cast<double>(F.FloatBandBottom), top + mt + H +
                                                                                              Pos(b.MarginBottom)));
}

// The block before block AIndex is a float of AIndex's own content.
bool OpensWithOwnFloat(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AIndex) {
  // The slash is added before the prefix test so that a path ending in "b" does not match a
  // sibling ending in "bc". A block without a path cannot own the float.
  if (AIndex <= 0 || ABlocks[AIndex - 1].FloatKind == mfNone || ABlocks[AIndex].SourceNodePath.empty()) return false;
  return ABlocks[AIndex - 1].SourceNodePath.starts_with(ABlocks[AIndex].SourceNodePath.Text() + u"/");
}

// Places one block: finds the parent fragment, resolves width and then height, picks the position
// by the kind of flow, appends the fragment with its wrappers and moves the parent's cursor on. It
// relies on the earlier blocks having been walked.
void WalkBlock(THtmlKernelBuildState& S, int32_t i) {
  THtmlLayoutKernel& k = *S.Kernel;
  const std::vector<THtmlLayoutBlock>& blocks = *S.Blocks;
  const int32_t parentBlock = S.ParentBlock[i];
  // Fragment 0, the viewport, takes a block that has no parent block or whose parent has no
  // fragment.
  int32_t P = 0;
  if (parentBlock >= 0 && k.BlockToFragmentIndexes[parentBlock] >= 0) P = k.BlockToFragmentIndexes[parentBlock];
  // The content box is copied and fragments are held by index, because each append may reallocate
  // the fragment list and leave references into it dangling.
  TRectF C = k.Fragments[P].ContentBox;
  const float parentContentTop = C.Top;
  // The list is never changed: a block whose paddings resolution would change is copied first
  // (most have neither percentages nor negative paddings, and copying every block is costly).
  const THtmlLayoutBlock& source = blocks[i];
  std::optional<THtmlLayoutBlock> copy;
  if (HasBlockPercentMargins(source) || source.Rare->PaddingLeftPercent > 0 || source.Rare->PaddingTopPercent > 0 ||
      source.Rare->PaddingRightPercent > 0 || source.Rare->PaddingBottomPercent > 0 || source.PaddingLeft < 0 ||
      source.PaddingTop < 0 || source.PaddingRight < 0 || source.PaddingBottom < 0) {
    // The copy is not an element of the block list, and EstimateBlockHeight sees that by its
    // address and leaves the memo alone for it.
    copy.emplace(source);
    ResolveBlockPercentPaddings(*copy, std::max(0.0f, C.Width()));
  }
  const THtmlLayoutBlock& b = copy ? *copy : source;
  // K is the container's block index and may be no valid block, as under the viewport. Where a
  // block is marked as both, flex wins over grid.
  int32_t K = k.Fragments[P].BlockIndex;
  bool parentFlex = S.ValidBlock(K) && blocks[K].FlexGrid->IsFlexContainer;
  bool parentGrid = !parentFlex && S.ValidBlock(K) && blocks[K].FlexGrid->IsGridContainer;
  const THtmlNgFragmentFlowKind flow = FragmentFlowKindForBlock(b);
  const bool tablePath =
      b.Kind == mlbTableRow && !TrimmedView(b.TableKey).empty() && flow == mnffInFlow && !parentFlex && !parentGrid;
  if (tablePath) {
    // From here on P is the fragment that the table step returned, and C is its content box.
    // parentContentTop keeps the top of the original parent, which the row accounting needs as
    // well. K is cleared so that no flex or grid branch takes the row.
    P = KernelTableStep(S, i, b, P);
    C = k.Fragments[P].ContentBox;
    K = -1;
    parentFlex = parentGrid = false;
  }
  // Only a block in the flow takes a negative side margin; floats and positioned boxes keep theirs at 0.
  const bool signedSides = !tablePath && flow == mnffInFlow && !parentFlex && !parentGrid;
  const auto side = [signedSides](float v) { return signedSides ? SideMargin(v) : Pos(v); };
  // A float's containing block is the body, past the window where the body is wider than it.
  const double overflow = b.Rare->BodyInsetRight < 0 ? b.Rare->BodyInsetRight : 0;
  const double marginRight = signedSides ? side(b.MarginRight) : Pos(b.MarginRight - overflow) + overflow;
  // The width left between the side margins. A negative margin adds to it: a container of 600 with
  // a left margin of -20 leaves 620.
  const double A = tablePath ? C.Width() : static_cast<double>(C.Width()) - side(b.MarginLeft) - marginRight;
  // An item of a row flex container without width constraints is sized by its content instead of
  // filling the line.
  const bool preferContent = parentFlex && blocks[K].FlexGrid->FlexDirection == mfdRow && !HasWidthConstraints(b);
  float W = ResolveUsedWidth(b, preferContent, static_cast<float>(A));
  // The table's wrapper took the row's percentage width of the container already; taken again of
  // the wrapper, a table of 80 % came out 64 % wide.
  if (tablePath && (b.WidthPercent > 0 || b.Rare->MinWidthPercent > 0 || b.Rare->MaxWidthPercent > 0))
    W = static_cast<float>(std::max(0.0, A));
  // Height comes after width because wrapped lines and aspect ratios depend on W.
  float H = EstimateBlockHeight(S, i, b, W);
  const bool outOfFlow = flow != mnffInFlow;
  // A block directly under the viewport fragment counts as a formatting context root, whether or
  // not it says so itself.
  const bool isRoot = b.EstablishesFormattingContext || P == 0;
  int32_t space = k.Fragments[P].ConstraintSpaceIndex;
  int32_t ownSpace = -1;
  // Other blocks share the space of their parent fragment. The new space has no owner until the
  // block's fragment is appended below.
  if (isRoot || outOfFlow) {
    ownSpace = AppendKernelSpace(S, k.Fragments[P].ConstraintSpaceIndex, i, ConstraintSpaceKindForBlock(b),
                                 b.SourceNodePath, b.FormattingContextPath, static_cast<float>(std::max(0.0, A)), C.Left,
                                 C.Top, isRoot);
    space = ownSpace;
  }
  double x = C.Left, y = C.Top;
  int32_t line = 0;
  TRectF lineRect{C.Left, C.Top, C.Right, C.Top};
  // The cursor is an offset from the content top, so C.Top is added wherever it becomes a
  // coordinate.
  const double cursor = S.Flow[P].Cursor;
  if (!outOfFlow && parentFlex) {
    float fx = C.Left, fy = C.Top;
    LayoutFlexItem(S, K, i, C, W, H, fx, fy, line, lineRect);
    x = fx;
    y = fy;
  } else if (!outOfFlow && parentGrid) {
    float fx = C.Left, fy = C.Top;
    LayoutGridItem(S, K, i, C, W, H, fx, fy);
    x = fx;
    y = fy;
  } else if (tablePath) {
    x = C.Left;
    y = C.Top + cursor;
  } else if (!outOfFlow) {
    // A block that clears a side ends the row of floats there: the floats after it start a new one.
    // Pictures opening its own content come before it and stay in the row.
    if (b.ClearKind != mcNone && !OpensWithOwnFloat(blocks, i)) {
      // This frees the room at the sides but does not move the block itself. With both rooms free,
      // the next float opens a new band.
      if (b.ClearKind == mcLeft || b.ClearKind == mcBoth) S.Flow[P].FloatLeftRoom = 0;
      if (b.ClearKind == mcRight || b.ClearKind == mcBoth) S.Flow[P].FloatRightRoom = 0;
    }
    // The cursor already holds the previous bottom margin, so just the excess is added and the
    // larger margin remains. After 16, a top margin of 20 adds 4, and one of 10 adds nothing.
    double mt = Pos(b.MarginTop);
    if (CanCollapseAdjacentParagraphMargins(S, S.Flow[P].PreviousChild, i))
      mt = std::max(0.0, mt - S.Flow[P].PreviousBottomMargin);
    y = C.Top + cursor + mt;
    // Text alignment moves a presentation table only if some width is given.
    const bool sized = b.WidthPx > 0 || b.WidthPercent > 0 || b.Rare->MinWidthPx > 0 || b.Rare->MinWidthPercent > 0 ||
                       b.MaxWidthPx > 0 || b.Rare->MaxWidthPercent > 0;
    const bool presentation =
        b.Table->TableIsPresentation && (b.Kind == mlbTableRow || b.Kind == mlbContainer) && sized;
    const THtmlTextAlign boxAlign = b.HasBoxTextAlign ? b.BoxTextAlign : b.TextAlign;
    // A block of a wrapper that left no block stands in that wrapper's box.
    double boxLeft = C.Left, boxRight = C.Right;
    // On false the two edges keep the container's values they were seeded with.
    KernelFlowBoxOfBlock(S, P, b, C, boxLeft, boxRight);
    // The offset is held at 0 or more, so a box wider than its space starts at the left edge and
    // sticks out on the right. A box of 600 in 800 without margins starts at 100.
    if ((b.MarginLeftAuto && b.MarginRightAuto) || (presentation && boxAlign == mtaCenter))
      x = boxLeft +
          std::max(0.0, side(b.MarginLeft) + (boxRight - boxLeft - side(b.MarginLeft) - side(b.MarginRight) - W) * 0.5);
    else if (b.MarginLeftAuto || (presentation && boxAlign == mtaRight))
      x = boxRight - side(b.MarginRight) - W;
    else {
      // Over-constrained, a right-to-left flow gives up the left margin.
      if (b.FlowRightToLeft) x = boxRight - side(b.MarginRight) - W;
      else x = boxLeft + side(b.MarginLeft);
    }
  } else {
    // Centring goes before a given left position, which goes before the float side. The plain left
    // margin is what remains.
    if (b.Position->PositionCenterX) x = C.Left + (static_cast<double>(C.Width()) - W) * 0.5;
    else if (b.Position->HasPositionLeft) x = static_cast<double>(C.Left) + b.Position->PositionLeftPx;
    else if (b.FloatKind == mfRight) x = static_cast<double>(C.Right) - Pos(b.MarginRight) - W;
    else x = C.Left + Pos(b.MarginLeft);
    // The container's height is still provisional here. CenterOutOfFlowFragments centres again
    // once the container has grown.
    if (b.Position->PositionCenterY) y = C.Top + (static_cast<double>(C.Height()) - H) * 0.5;
    else if (b.Position->HasPositionTop) y = static_cast<double>(C.Top) + b.Position->PositionTopPx;
    else y = C.Top + cursor + Pos(b.MarginTop);
    // A float with a centred or given position on either axis keeps that position and takes no
    // room in the float band.
    if (b.FloatKind != mfNone && !b.Position->PositionCenterX && !b.Position->HasPositionLeft &&
        !b.Position->PositionCenterY && !b.Position->HasPositionTop)
      PlaceBesideFloats(S.Flow[P], b, C, W, H, cursor, x, y);
  }
  const TRectF R = Rect(x, y, x + W, y + H);
  int32_t parent = P;
  if (!outOfFlow && parentFlex) {
    // The nesting is container, flex line, flex item, block, so the line must exist before the
    // item. The third child on the first line gets the suffix "/flex-item[0-2]".
    const int32_t F = EnsureFlexLineFragment(S, K, P, line, lineRect);
    parent = AppendKernelFragment(S, F, k.Fragments[P].ConstraintSpaceIndex, -1,
                                  b.SourceNodePath + u"/flex-item[" + Number(line) + u"-" + Number(S.SiblingOrdinal[i]) + u"]",
                                  blocks[K].FormattingContextPath, mnfFlexItem, W, H, R, false);
  } else if (!outOfFlow && parentGrid) {
    // A grid item hangs directly under the container, with no line level between. Like the flex
    // wrapper it carries block index -1, so the block maps to its own fragment and not to the
    // wrapper.
    parent = AppendKernelFragment(S, P, k.Fragments[P].ConstraintSpaceIndex, -1,
                                  b.SourceNodePath + u"/grid-item[" + Number(S.SiblingOrdinal[i]) + u"]",
                                  blocks[K].FormattingContextPath, mnfGridItem, W, H, R, false);
  }
  const int32_t f = AppendKernelFragment(S, parent, space, i, b.SourceNodePath, b.FormattingContextPath,
                                         FragmentKindForBlock(b), W, H, R, isRoot);
  {
    // The reference lives only in this scope, since the line and cell builders called below may
    // append fragments and move the list.
    THtmlNgFragment& fr = k.Fragments[f];
    fr.FlowKind = flow;
    // Each side insets by its own border: a quote's left bar leaves the right side its full width.
    const auto bw = [&](THtmlBorderEdge AEdge) { return b.BorderWidth > 0 ? BorderSide(b, AEdge) : 0.0; };
    // Children are placed in this box, so it has to be set before the next blocks are walked.
    // InsetKernelRect counts negative insets as 0.
    fr.ContentBox = InsetKernelRect(R, static_cast<float>(b.PaddingLeft + bw(hbeLeft)),
                                    static_cast<float>(b.PaddingTop + bw(hbeTop)),
                                    static_cast<float>(b.PaddingRight + bw(hbeRight)),
                                    static_cast<float>(b.PaddingBottom + bw(hbeBottom)));
    // This is true for floats as well as for absolute boxes, and growth skips both: neither makes
    // its container taller or wider.
    fr.IsOutOfFlow = outOfFlow;
    if (ownSpace >= 0) k.ConstraintSpaces[ownSpace].OwnerFragmentIndex = f;
  }
  // Later blocks find their parent fragment through this entry, so it is written before the walk
  // reaches them.
  k.BlockToFragmentIndexes[i] = f;
  if (IsInlineTextBlock(b)) BuildBlockLineBoxFragments(S, i, f);
  if (tablePath) {
    BuildTableRowCellFragments(S, i, f);
    // A row leaves here, because its share of the flow is handed to the table accounting and not
    // to the cursor code below.
    AccountKernelTableRow(S, b, f, C.Top, parentContentTop);
    return;
  }
  // Floats and positioned boxes leave the cursor alone, so the next block in the flow starts at
  // the height where it would have started without them.
  if (outOfFlow) return;
  // The bottom is read back from the fragment and not taken from y + H, so a change made to it
  // while its lines were built counts.
  const double bottom = static_cast<double>(k.Fragments[f].Bounds.Bottom) - C.Top;
  // The maximum matters for flex and grid items, which may stand side by side: a short item after
  // a tall one must not pull the cursor back up.
  S.Flow[P].Cursor = static_cast<float>(std::max<double>(S.Flow[P].Cursor, bottom + Pos(b.MarginBottom)));
  if (!parentFlex && !parentGrid) {
    // Remembered for the margin collapse of the next sibling. Flex and grid items are left out, as
    // their margins do not collapse.
    S.Flow[P].PreviousBottomMargin = static_cast<float>(Pos(b.MarginBottom));
    S.Flow[P].PreviousChild = i;
  }
}

}  // namespace zef::html::detail_kernel_block

// Finds the left and right edges of the box of a wrapper that has no block of its own. On false it
// leaves ALeft and ARight as the caller set them.
bool KernelFlowBoxOfBlock(const THtmlKernelBuildState& S, int32_t AParent, const THtmlLayoutBlock& ABlock,
                          const TRectF& AContent, double& ALeft, double& ARight) {
  const float width = ABlock.Rare->FlowBoxWidthPx;
  if (!(width > 0) || !S.ValidFragment(AParent)) return false;
  THtmlSharedPath wrapper = ABlock.SourceNodePath;
  // Climbs from the block's path to the wrapper's: with two levels, "a/b/c/d" gives "a/b". Running
  // out of steps means there is no wrapper.
  for (int32_t k = 0; k < ABlock.Rare->FlowBoxLevels && !wrapper.empty(); ++k) wrapper = wrapper.Parent();
  if (wrapper.empty()) return false;
  // The wrapper left no block when the container the block stands in lies above it.
  const THtmlSharedPath& container = S.Kernel->Fragments[AParent].SourceNodePath;
  bool above = AParent == 0 || container == u"viewport";
  // The search starts at the wrapper's parent, so a container that is the wrapper itself does not
  // count as lying above it. In that case the content box already is the wrapper's box.
  for (THtmlSharedPath p = wrapper.Parent(); !above && !p.empty(); p = p.Parent()) above = p == container;
  if (!above) return false;
  // The wrapper's box is cut to the content width, so alignment inside it cannot reach past the
  // container.
  const double w = std::min(static_cast<double>(width), static_cast<double>(AContent.Width()));
  if (ABlock.Rare->FlowBoxAtRight) {
    ALeft = AContent.Right - w;
    ARight = AContent.Right;
  } else {
    ALeft = AContent.Left;
    ARight = AContent.Left + w;
  }
  return true;
}

namespace kb = zef::html::detail_kernel_block;

// The build state is local and goes away with the call, along with its memos and any repaired copy
// of the blocks. The kernel is returned by value.
THtmlLayoutKernel BuildLayoutKernel(const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth) {
  THtmlLayoutKernel kernel;
  THtmlKernelBuildState state;
  kb::Build(state, kernel, ABlocks, AViewportWidth);
  return kernel;
}

// Leaves the build state with the caller, counters and memos included. The state keeps pointers to
// AKernel and ABlocks, so it must not be used after either is gone.
void BuildLayoutKernelInto(THtmlKernelBuildState& S, THtmlLayoutKernel& AKernel,
                           const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth) {
  kb::Build(S, AKernel, ABlocks, AViewportWidth);
}

int32_t AppendKernelSpace(THtmlKernelBuildState& S, int32_t AParentSpace, int32_t AOwnerBlock,
                          THtmlNgConstraintSpaceKind AKind, const THtmlSharedPath& AOwnerPath,
                          const THtmlSharedPath& AFormattingPath,
                          float AInlineSize, float AX, float AY, bool AIsRoot) {
  THtmlNgConstraintSpace sp;
  sp.ParentIndex = AParentSpace;
  sp.OwnerBlockIndex = AOwnerBlock;
  // The value -1 marks the space as unclaimed. The first fragment appended with this space becomes
  // its owner.
  sp.OwnerFragmentIndex = -1;
  sp.Kind = AKind;
  sp.OwnerNodePath = AOwnerPath;
  sp.FormattingContextPath = AFormattingPath;
  sp.AvailableInlineSize = AInlineSize;
  sp.OriginX = AX;
  sp.OriginY = AY;
  sp.IsFormattingContextRoot = AIsRoot;
  S.Kernel->ConstraintSpaces.push_back(std::move(sp));
  return static_cast<int32_t>(S.Kernel->ConstraintSpaces.size()) - 1;
}

// Returns the layout of a container at one size, computed once per size. Null means an invalid or
// childless container or nesting that is too deep, and callers need another way to a size then.
const THtmlKernelContainerLayout* MemoKernelContainerLayout(
    THtmlKernelBuildState& S, std::unordered_map<uint64_t, std::unordered_map<uint64_t, THtmlKernelContainerLayout>>& AMemo,
    int32_t AContainer, double AWidth, double AHeight, THtmlKernelContainerCompute ACompute) {
  if (!S.ValidBlock(AContainer) || S.ChildBlocks[AContainer].empty()) return nullptr;
  if (S.ContainerDepth >= kKernelMaxContainerNesting) return nullptr;
  // The key packs the bits of both floats, width in the upper half and height in the lower. Sizes
  // that round to the same float share one entry.
  const uint64_t key = (static_cast<uint64_t>(std::bit_cast<uint32_t>(static_cast<float>(AWidth))) << 32) |
                       std::bit_cast<uint32_t>(static_cast<float>(AHeight));
  auto& perSize = AMemo[static_cast<uint64_t>(AContainer)];
  if (auto it = perSize.find(key); it != perSize.end()) return &it->second;
  ++S.ContainerLayoutCount;
  // The depth counts layouts in progress, since computing one container may ask for another inside
  // it. It must drop again after the computation, else later siblings would run into the limit.
  ++S.ContainerDepth;
  THtmlKernelContainerLayout layout = ACompute(S, AContainer, AWidth, AHeight);
  --S.ContainerDepth;
  // The inner passes may have added containers meanwhile; node references stay valid.
  return &AMemo[static_cast<uint64_t>(AContainer)].insert_or_assign(key, std::move(layout)).first->second;
}

// Turns an item's place inside its container into absolute coordinates by adding the corner of
// ARect. On null the four output values are untouched.
const THtmlKernelContainerItem* PlaceKernelContainerItem(const THtmlKernelBuildState& S,
                                                         const THtmlKernelContainerLayout* ALayout, int32_t AItem,
                                                         const TRectF& ARect, float& AWidth, float& AHeight, float& AX,
                                                         float& AY) {
  if (!ALayout || !S.ValidBlock(AItem)) return nullptr;
  const int32_t slot = S.SiblingOrdinal[AItem];
  // The slot is trusted only if it names this very block, so a layout whose items do not match the
  // child list is refused.
  if (slot < 0 || slot >= static_cast<int32_t>(ALayout->Items.size()) || ALayout->Items[slot].BlockIndex != AItem)
    return nullptr;
  const THtmlKernelContainerItem& r = ALayout->Items[slot];
  AWidth = static_cast<float>(r.Width);
  AHeight = static_cast<float>(r.Height);
  AX = static_cast<float>(ARect.Left + r.X);
  AY = static_cast<float>(ARect.Top + r.Y);
  return &r;
}

// Flow runs parallel to the fragment list and is indexed by the same numbers. It just grows, and
// existing cursors are kept.
void EnsureFragmentFlowState(THtmlKernelBuildState& S) {
  if (S.Kernel && S.Flow.size() < S.Kernel->Fragments.size()) S.Flow.resize(S.Kernel->Fragments.size());
}

// Appends a fragment and links it to its parent and its space. It returns an index because
// references into the fragment list may dangle after the call.
int32_t AppendKernelFragment(THtmlKernelBuildState& S, int32_t AParent, int32_t ASpace, int32_t ABlockIndex,
                             const THtmlSharedPath& APath, const THtmlSharedPath& AFormattingPath,
                             THtmlNgFragmentKind AKind,
                             float AInlineSize, float ABlockSize, const TRectF& ARect, bool AIsRoot) {
  THtmlLayoutKernel& k = *S.Kernel;
  THtmlNgFragment f;
  f.ParentIndex = AParent;
  f.ConstraintSpaceIndex = ASpace;
  f.BlockIndex = ABlockIndex;
  f.SourceNodePath = APath;
  f.FormattingContextPath = AFormattingPath;
  f.Kind = AKind;
  f.FlowKind = mnffInFlow;
  f.Bounds = f.BorderBox = f.ContentBox = ARect;
  f.InlineSize = AInlineSize;
  f.BlockSize = ABlockSize;
  f.IsFormattingContextRoot = AIsRoot;
  const int32_t index = static_cast<int32_t>(k.Fragments.size());
  // An invalid parent leaves the fragment detached, with parent -1 and no offset set here. For the
  // others, link and offset are made again in RebuildFragmentChildIndexes.
  if (S.ValidFragment(AParent)) {
    k.Fragments[AParent].ChildIndexes.push_back(index);
    kb::SetOffsets(f, k.Fragments[AParent].ContentBox);
  } else {
    f.ParentIndex = -1;
  }
  // The first fragment to come with an unclaimed space becomes its owner; later ones sharing the
  // space do not replace it.
  if (S.ValidSpace(ASpace) && k.ConstraintSpaces[ASpace].OwnerFragmentIndex == -1)
    k.ConstraintSpaces[ASpace].OwnerFragmentIndex = index;
  k.Fragments.push_back(std::move(f));
  EnsureFragmentFlowState(S);
  return index;
}

TRectF InsetKernelRect(const TRectF& ARect, float ALeft, float ATop, float ARight, float ABottom) {
  const double l = static_cast<double>(ARect.Left) + kb::Pos(ALeft);
  const double t = static_cast<double>(ARect.Top) + kb::Pos(ATop);
  // The right edge cannot pass the left one, nor the bottom the top. Insets of 8 on both sides of
  // a box from 10 to 20 give an empty box at 18, not one of negative width.
  const double r = std::max(l, static_cast<double>(ARect.Right) - kb::Pos(ARight));
  const double b = std::max(t, static_cast<double>(ARect.Bottom) - kb::Pos(ABottom));
  return kb::Rect(l, t, r, b);
}

// The order of the tests decides: an absolute or floated flex container gets the space kind of its
// placement, and flex or grid counts only for a box in the flow.
THtmlNgConstraintSpaceKind ConstraintSpaceKindForBlock(const THtmlLayoutBlock& b) {
  if (b.PositionKind == mpAbsolute) return mncsOutOfFlowFormattingContext;
  if (b.FloatKind != mfNone) return mncsFloatFormattingContext;
  if (b.FlexGrid->IsFlexContainer) return mncsFlexFormattingContext;
  if (b.FlexGrid->IsGridContainer) return mncsGridFormattingContext;
  if (b.Kind == mlbTableRow) return mncsTableRowFormattingContext;
  switch (b.Kind) {
    case mlbImage:
    case mlbRule:
    case mlbButton:
      return mncsBlockFormattingContext;
    case mlbContainer:
      return mncsIndependentFormattingContext;
    default:
      return mncsInlineFormattingContext;
  }
}

THtmlNgFragmentKind FragmentKindForBlock(const THtmlLayoutBlock& b) {
  switch (b.Kind) {
    case mlbParagraph:
    case mlbQuote:
    case mlbPreformatted:
      return mnfInlineFormattingRoot;
    case mlbHeading: return mnfHeading;
    case mlbListItem: return mnfListItem;
    case mlbImage: return mnfImage;
    case mlbRule: return mnfRule;
    case mlbButton: return mnfButton;
    case mlbTableRow: return mnfTableRow;
    case mlbContainer:
      // Flex and grid are told apart for containers only. That a box floats is not part of its
      // kind; FlowKind holds that.
      if (b.FlexGrid->IsFlexContainer) return mnfFlexContainer;
      if (b.FlexGrid->IsGridContainer) return mnfGridContainer;
      return mnfContainer;
  }
  return mnfBlock;
}

THtmlNgFragmentFlowKind FragmentFlowKindForBlock(const THtmlLayoutBlock& b) {
  // An absolute position wins over a float, in line with ConstraintSpaceKindForBlock.
  if (b.PositionKind == mpAbsolute) return mnffOutOfFlow;
  if (b.FloatKind != mfNone) return mnffFloat;
  return mnffInFlow;
}

// One pass in list order, where a block enters the map after its own lookup. A parent therefore
// has a lower index than its child, and no block can become its own ancestor.
void ResolveKernelBlockParents(THtmlKernelBuildState& S) {
  const std::vector<THtmlLayoutBlock>& blocks = *S.Blocks;
  const int32_t n = S.BlockCount();
  S.ParentBlock.assign(n, -1);
  // Keyed by the blocks' shared paths: a path compares and hashes by its steps, not its text, which
  // runs to thousands of code units on deep pages.
  std::unordered_map<THtmlSharedPath, int32_t, THtmlSharedPath::THasher> byPath;
  byPath.reserve(static_cast<size_t>(n));
  THtmlSharedPath memoStart;
  int32_t memoParent = -1;
  for (int32_t i = 0; i < n; ++i) {
    const THtmlLayoutBlock& b = blocks[i];
    int32_t parent = -1;
    // The given parent path is tried first, which costs a single lookup when that parent has a
    // block.
    if (!b.ParentNodePath.empty()) {
      ++S.ParentPathStepsRead;
      if (auto it = byPath.find(b.ParentNodePath); it != byPath.end()) parent = it->second;
    }
    if (parent < 0) {
      // The nearest ancestor path with a block: the path cut before its last "/", again and again.
      // Siblings without a parent block (past the nesting limit: thousands) start from one path:
      // its answer holds until a block enters a path no longer than it.
      // An anonymous block (text after a nested block) has no path of its own: its parent path may
      // be an inline element's (the text stood in a span), which has no block either.
      const THtmlSharedPath start = b.SourceNodePath.empty() ? b.ParentNodePath.Parent() : b.SourceNodePath.Parent();
      if (!memoStart.empty() && memoStart.StepIdentity() == start.StepIdentity()) {
        parent = memoParent;
      } else {
        THtmlSharedPath p = start;
        // With a block at "a" alone, a block at "a/b/c/d" tries "a/b/c", "a/b" and then "a". The
        // step limit bounds the cost on very deep paths; past it the block goes to the viewport.
        for (int32_t step = 0; step < kKernelMaxParentPathSteps && !p.empty(); ++step, p = p.Parent()) {
          ++S.ParentPathStepsRead;
          if (auto it = byPath.find(p); it != byPath.end()) {
            parent = it->second;
            break;
          }
        }
        // A search that found nothing is remembered too, so further siblings skip the climb in
        // that case as well.
        memoStart = start;
        memoParent = parent;
      }
    }
    S.ParentBlock[i] = parent;
    if (!b.SourceNodePath.empty()) {
      // If two blocks share a path, the later one takes it over and becomes the parent of the
      // blocks that follow.
      byPath.insert_or_assign(b.SourceNodePath, i);
      // A path longer than the remembered start can be neither that start nor one of its
      // ancestors, so it cannot change the answer.
      if (b.SourceNodePath.size() <= memoStart.size()) memoStart = THtmlSharedPath();
    }
  }
}

// "a/b" gives "a", a single step gives "#root", and a blank path gives an empty string.
u16string ParentNodePathOf(u16string_view APath) {
  const u16string_view t = TrimmedView(APath);
  if (t.empty()) return {};
  const size_t slash = t.rfind(u'/');
  if (slash == u16string_view::npos) return u"#root";
  return u16string(t.substr(0, slash));
}

bool SameParentNodePath(const THtmlSharedPath& A, const THtmlSharedPath& B) {
  // The paths are written by the builder, without blanks around them; a path of one step stands
  // in the root.
  if (A.empty() || B.empty()) return false;
  // Two paths of one step are siblings in the root. If just one of them has a parent, they are not
  // siblings.
  if (!A.HasParent() || !B.HasParent()) return !A.HasParent() && !B.HasParent();
  const THtmlSharedPath pa = A.Parent();
  return !pa.empty() && pa == B.Parent();
}

// Takes the last step without its index and in lower case: "body/P[3]" gives "p".
u16string NodePathTagName(u16string_view APath) {
  u16string_view t = APath;
  const size_t slash = t.rfind(u'/');
  if (slash != u16string_view::npos) t = t.substr(slash + 1);
  const size_t bracket = t.find(u'[');
  if (bracket != u16string_view::npos) t = t.substr(0, bracket);
  return AsciiLowerText(TrimmedView(t));
}

bool CanCollapseAdjacentParagraphMargins(const THtmlKernelBuildState& S, int32_t APrevious, int32_t ACurrent) {
  if (!S.ValidBlock(APrevious) || !S.ValidBlock(ACurrent)) return false;
  const THtmlLayoutBlock& p = (*S.Blocks)[APrevious];
  const THtmlLayoutBlock& c = (*S.Blocks)[ACurrent];
  // The earlier block must be a paragraph that allows the collapse. The later one may be a
  // paragraph that allows it too, or a button, which needs no such flag.
  if (p.Kind != mlbParagraph || !p.AllowAdjacentParagraphMarginCollapse) return false;
  if (c.Kind == mlbParagraph) {
    if (!c.AllowAdjacentParagraphMarginCollapse) return false;
    // For a block whose own tag is "p" the margins collapse only if both paragraphs have a line
    // height given. Paragraph blocks of other tags skip this condition.
    if (NodePathTagName(c.SourceNodePath.LastStep()) == u"p" && !(p.LineHeight > 0 && c.LineHeight > 0)) return false;
  } else if (c.Kind != mlbButton) {
    return false;
  }
  return SameParentNodePath(p.SourceNodePath, c.SourceNodePath);
}

// Keeps one fragment per container and line. The first item creates it, and later items of that
// line stretch it over their line rectangle.
int32_t EnsureFlexLineFragment(THtmlKernelBuildState& S, int32_t AContainer, int32_t AParentFragment, int32_t ALine,
                               const TRectF& ALineRect) {
  if (!S.ValidBlock(AContainer) || ALine < 0) return -1;
  auto& lines = S.FlexLineFragments[AContainer];
  if (auto it = lines.find(ALine); it != lines.end() && S.ValidFragment(it->second)) {
    THtmlNgFragment& f = S.Kernel->Fragments[it->second];
    TRectF u = f.Bounds;
    // A rectangle with reversed edges adds nothing, so it cannot distort the line.
    if (!(ALineRect.Right < ALineRect.Left || ALineRect.Bottom < ALineRect.Top)) {
      u.Left = std::min(u.Left, ALineRect.Left);
      u.Top = std::min(u.Top, ALineRect.Top);
      u.Right = std::max(u.Right, ALineRect.Right);
      u.Bottom = std::max(u.Bottom, ALineRect.Bottom);
    }
    if (!(u.Right > u.Left && u.Bottom > u.Top)) u = TRectF{};
    f.Bounds = f.BorderBox = f.ContentBox = u;
    f.InlineSize = u.Width();
    f.BlockSize = u.Height();
    return it->second;
  }
  if (!S.ValidFragment(AParentFragment)) return -1;
  const THtmlLayoutBlock& c = (*S.Blocks)[AContainer];
  const int32_t f = AppendKernelFragment(S, AParentFragment, S.Kernel->Fragments[AParentFragment].ConstraintSpaceIndex,
                                         -1, c.SourceNodePath + u"/flex-line[" + kb::Number(ALine) + u"]",
                                         c.FormattingContextPath, mnfFlexLine, ALineRect.Width(), ALineRect.Height(),
                                         ALineRect, false);
  // The index is stored for the next items of the line. Without it each item would get a line
  // fragment of its own.
  lines[ALine] = f;
  return f;
}

// ParentIndex is what counts, and the child lists are derived from it, so fragments that changed
// parent after being appended end up in the right list.
void RebuildFragmentChildIndexes(THtmlKernelBuildState& S) {
  std::vector<THtmlNgFragment>& fr = S.Kernel->Fragments;
  const int32_t n = static_cast<int32_t>(fr.size());
  // Children are counted first so that each list can reserve its size in one step.
  std::vector<int32_t> counts(n, 0);
  for (int32_t i = 1; i < n; ++i)
    if (S.ValidFragment(fr[i].ParentIndex)) ++counts[fr[i].ParentIndex];
  for (int32_t i = 0; i < n; ++i) {
    fr[i].ChildIndexes.clear();
    fr[i].ChildIndexes.reserve(counts[i]);
  }
  for (int32_t i = 1; i < n; ++i) {
    const int32_t p = fr[i].ParentIndex;
    if (!S.ValidFragment(p)) continue;
    fr[p].ChildIndexes.push_back(i);
    // Offsets taken before growth stay right after it, since growth moves right and bottom edges
    // while offsets use left and top.
    kb::SetOffsets(fr[i], fr[p].ContentBox);
  }
}

void GrowKernelFragments(THtmlKernelBuildState& S) {
  std::vector<THtmlNgFragment>& fr = S.Kernel->Fragments;
  const int32_t n = static_cast<int32_t>(fr.size());
  // Depth in the tree: rows moved under sections made after them have parents of higher index,
  // so a sweep by index alone would grow their ancestors too early.
  std::vector<int32_t> depth(n, -1);
  if (n > 0) depth[0] = 0;
  std::vector<int32_t> chain;
  int32_t deepest = 0;
  for (int32_t i = 1; i < n; ++i) {
    chain.clear();
    int32_t f = i;
    // Climbs to the nearest ancestor of known depth and then numbers the chain on the way down, so
    // known stretches are not climbed again. The length check ends the climb if parent links
    // should form a ring.
    while (S.ValidFragment(f) && depth[f] < 0 && static_cast<int32_t>(chain.size()) <= n) {
      chain.push_back(f);
      f = fr[f].ParentIndex;
    }
    // When the climb ends at no known depth, counting starts at -1, so the topmost fragment of the
    // chain gets depth 0.
    int32_t d = S.ValidFragment(f) && depth[f] >= 0 ? depth[f] : -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) depth[*it] = ++d;
    deepest = std::max(deepest, depth[i]);
  }
  std::vector<std::vector<int32_t>> byDepth(static_cast<size_t>(deepest) + 1);
  for (int32_t i = n - 1; i >= 1; --i) byDepth[std::max(0, depth[i])].push_back(i);
  // A fragment has taken in its children, one level deeper, before its own edges are passed on, so
  // one sweep carries a deep overflow up to the root.
  for (int32_t d = deepest; d >= 0; --d)
    for (const int32_t i : byDepth[d]) {
      const THtmlNgFragment& c = fr[i];
      if (c.IsOutOfFlow || !S.ValidFragment(c.ParentIndex) || c.ParentIndex == i) continue;
      THtmlNgFragment& p = fr[c.ParentIndex];
      p.ContentBox.Right = std::max(p.ContentBox.Right, c.Bounds.Right);
      p.Bounds.Right = std::max(p.Bounds.Right, c.Bounds.Right);
      p.ContentBox.Bottom = std::max(p.ContentBox.Bottom, c.Bounds.Bottom);
      p.Bounds.Bottom = std::max(p.Bounds.Bottom, c.Bounds.Bottom);
      p.BlockSize = std::max(p.BlockSize, p.Bounds.Height());
    }
}

// Moves a fragment and its descendants by the same distance. It follows ChildIndexes, so those
// must be current. Shifts below 0.01 on both axes are dropped.
void ShiftFragmentTree(THtmlKernelBuildState& S, int32_t AFragment, float ADx, float ADy) {
  if (!S.ValidFragment(AFragment) || (std::fabs(ADx) < 0.01f && std::fabs(ADy) < 0.01f)) return;
  THtmlLayoutKernel& k = *S.Kernel;
  auto move = [&](TRectF& r) {
    r = kb::Rect(static_cast<double>(r.Left) + ADx, static_cast<double>(r.Top) + ADy, static_cast<double>(r.Right) + ADx,
                 static_cast<double>(r.Bottom) + ADy);
  };
  std::vector<int32_t> stack{AFragment};
  size_t visits = 0;
  // The number of visits is bounded by the number of fragments, so a ring in the child lists
  // cannot keep the loop running.
  while (!stack.empty() && visits++ < k.Fragments.size()) {
    const int32_t f = stack.back();
    stack.pop_back();
    THtmlNgFragment& fr = k.Fragments[f];
    move(fr.Bounds);
    move(fr.BorderBox);
    move(fr.ContentBox);
    // A space may be shared by several fragments. Moving its origin only with its owner shifts it
    // once and not once per fragment.
    if (S.ValidSpace(fr.ConstraintSpaceIndex) && k.ConstraintSpaces[fr.ConstraintSpaceIndex].OwnerFragmentIndex == f) {
      THtmlNgConstraintSpace& sp = k.ConstraintSpaces[fr.ConstraintSpaceIndex];
      sp.OriginX = static_cast<float>(static_cast<double>(sp.OriginX) + ADx);
      sp.OriginY = static_cast<float>(static_cast<double>(sp.OriginY) + ADy);
    }
    for (const int32_t c : fr.ChildIndexes)
      if (S.ValidFragment(c) && c != f) stack.push_back(c);
  }
}

void CenterOutOfFlowFragments(THtmlKernelBuildState& S) {
  std::vector<THtmlNgFragment>& fr = S.Kernel->Fragments;
  for (int32_t i = 1; i < static_cast<int32_t>(fr.size()); ++i) {
    if (!fr[i].IsOutOfFlow || !S.ValidBlock(fr[i].BlockIndex) || !S.ValidFragment(fr[i].ParentIndex)) continue;
    const THtmlLayoutBlock& b = (*S.Blocks)[fr[i].BlockIndex];
    if (!b.Position->PositionCenterX && !b.Position->PositionCenterY) continue;
    const TRectF C = fr[fr[i].ParentIndex].ContentBox;
    // Measured from where the box stands now: a box of width 200 at 0 in a content box of 800
    // moves by 300.
    const double dx = b.Position->PositionCenterX
                          ? C.Left + (static_cast<double>(C.Width()) - fr[i].Bounds.Width()) * 0.5 - fr[i].Bounds.Left
                          : 0.0;
    const double dy = b.Position->PositionCenterY
                          ? C.Top + (static_cast<double>(C.Height()) - fr[i].Bounds.Height()) * 0.5 - fr[i].Bounds.Top
                          : 0.0;
    ShiftFragmentTree(S, i, static_cast<float>(dx), static_cast<float>(dy));
    // The offsets inside the moved subtree still hold, as parent and child moved together. Just
    // the offset of its top fragment changes.
    kb::SetOffsets(fr[i], C);
  }
}

float EstimateBlockHeight(THtmlKernelBuildState& S, int32_t ABlockIndex, const THtmlLayoutBlock& ABlock, float AWidth) {
  // The memo serves only the list's own element. A copy with resolved paddings has the same index
  // but may have another height, so it is computed anew and not stored.
  const bool listBlock = S.ValidBlock(ABlockIndex) && &ABlock == &(*S.Blocks)[ABlockIndex];
  const float width = std::isfinite(AWidth) ? AWidth : 0.0f;
  // Block index in the upper half, bits of the width in the lower: one block may be asked for at
  // several widths.
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(ABlockIndex)) << 32) | std::bit_cast<uint32_t>(width);
  if (listBlock)
    if (auto it = S.HeightMemo.find(key); it != S.HeightMemo.end()) return it->second;
  ++S.EstimateCount;
  const THtmlLayoutBlock& b = ABlock;
  // Without a line height, a font size of 16 gives 20.48, and one of 10 gives the least value of
  // 14.
  const double L = b.LineHeight > 0 ? b.LineHeight : std::max(14.0, 1.28 * b.FontSize);
  // Only the sides that draw a border narrow the lines (a quote's left bar takes nothing on the right).
  const double across = b.BorderWidth > 0 ? kb::BorderSide(b, hbeLeft) + kb::BorderSide(b, hbeRight) : 0.0;
  // The content width is held at 8 or more, since lines are wrapped to it and ratios are taken of
  // it.
  const double C = std::max(8.0, static_cast<double>(width) - SumBoxEdges(b.PaddingLeft, b.PaddingRight, 0) - across);
  double h = 0;
  // The top and bottom sides drawn: a rule of a top border alone is as tall as that border.
  const double sides = b.BorderWidth > 0 ? kb::BorderSide(b, hbeTop) + kb::BorderSide(b, hbeBottom) : 0.0;
  // A container's border-box lengths hold its padding and border; h is its content's height. A
  // cell's height stays its content's least, padding aside.
  const double frame = b.Kind == mlbContainer && b.BoxSizingKind == mbxBorderBox && !b.SourceNodePath.EndsAtTablePart()
                           ? kb::Pos(b.PaddingTop) + kb::Pos(b.PaddingBottom) + sides
                           : 0.0;
  // Takes the frame off a given height, because padding and border are added back at the end. A
  // border-box height of 100 with paddings of 10 and borders of 1 becomes 78 here and 100 in the
  // result.
  const auto content = [frame](float AValue) { return std::max(0.0, static_cast<double>(AValue) - frame); };
  if (IsInlineTextBlock(b)) {
    for (const float v : KernelInlineLines(S, ABlockIndex, b, static_cast<float>(C)).Heights) h += v;
    // At least one line of the face's normal height, as the line builder lays it out.
    const float size = std::clamp(b.FontSize, 0.0f, 1000.0f);
    h = std::max<double>(h, b.LineHeight > 0 ? b.LineHeight : NormalFaceLine(b.FontFamily, size).Height());
  } else if (b.Kind == mlbTableRow) {
    h = std::max(1.5 * L, 24.0);
    for (const THtmlLayoutCell& c : b.CellItems) {
      if (c.ImageHeight > 0) h = std::max(h, c.ImageHeight + 8.0);
      const int32_t weight = CellContentWeight(c);
      if (weight > 0) {
        // A rough count of characters per line across the full content width. With a width of 400
        // and a font size of 16 about 45 fit, so a weight of 100 takes 3 lines.
        const double perLine = std::max(8.0, C / std::max(4.0, 0.55 * b.FontSize));
        const double lines = std::max(1.0, std::ceil(weight / perLine));
        h = std::max(h, L * lines);
      }
    }
  } else if (b.Kind == mlbImage) {
    // A known height goes first, then the aspect ratio, where a width of 320 at ratio 2 gives 160,
    // and last a fixed least size.
    if (b.Rare->MetaHeight > 0)
      h = b.Rare->MetaHeight;
    else if (BlockAspectRatio(b) > 0) h = std::max(1.6 * L, C / BlockAspectRatio(b));
    else h = std::max(1.6 * L, 48.0);
  } else if (b.Kind == mlbRule) {
    h = std::max(1.0f, b.BorderWidth);
  } else if (b.Kind == mlbButton) {
    // The first source that applies decides: a form control's own height, the meta height, the
    // line height, the bare line inside given chrome, and then the default button size.
    if (b.FormControlKind != hfckNone && b.HeightPx > 0) h = b.HeightPx;
    else if (b.Rare->MetaHeight > 0)
      h = b.Rare->MetaHeight;
    else if (b.LineHeight > 0) h = b.LineHeight;
    // A border is chrome the author gave, as a padding is: the label's line alone fills the rest.
    // So is an inline-block link: its box is its line, without a button's default chrome.
    else if (b.PaddingTop > 0 || b.PaddingBottom > 0 || b.BorderWidth > 0 ||
             (b.IsInlineBlock && b.FormControlKind == hfckNone))
      h = L;
    else h = std::max(1.8 * L, 32.0);
    // This matters where the height came from MetaHeight: a height of 10 with a line of 20.48 is
    // raised to about 28.7 so that the label fits.
    if (b.FormControlKind == hfckNone && !TrimmedView(b.Rare->MetaText).empty() && !(b.LineHeight > 0) &&
        !(b.PaddingTop > 0) && !(b.PaddingBottom > 0) && !(b.BorderWidth > 0) && !b.IsInlineBlock)
      h = std::max(h, 1.4 * L);
  } else {  // container
    const THtmlKernelContainerLayout* layout = nullptr;
    // Both layouts may come back null, as for a container without children. The container is then
    // estimated by the branches below like a plain one.
    if (b.FlexGrid->IsFlexContainer) layout = KernelFlexLayout(S, ABlockIndex, C, 0);
    if (!layout && b.FlexGrid->IsGridContainer) layout = KernelGridLayout(S, ABlockIndex, C, 0);
    if (layout) {
      // The lowest edge of the items and not the last one's, since items may stand side by side.
      // Slots without a block are skipped.
      double bottom = 0;
      for (const THtmlKernelContainerItem& it : layout->Items)
        if (it.BlockIndex >= 0) bottom = std::max(bottom, it.Y + it.Height);
      h = std::max(24.0, bottom);
    } else if (b.HeightPx > 0) {
      h = content(b.HeightPx);
    } else if (!TrimmedView(b.NestedHtml).empty()) {
      // Nested content adds no height here. An aspect ratio, the limits below, padding and borders
      // can still give the box some.
      h = 0;
    } else {
      h = std::max(2 * L, 24.0);
    }
    if (BlockAspectRatio(b) > 0) h = std::max(h, C / BlockAspectRatio(b));
  }
  if (b.Rare->HeightIntrinsicSize.Kind != misNone)
    h = ResolveIntrinsicHeight(b.Rare->HeightIntrinsicSize, static_cast<float>(h), static_cast<float>(C));
  // A given height works as a lower bound: text 60 tall in a block with a height of 40 stays at
  // 60.
  if (b.HeightPx > 0) h = std::max(h, content(b.HeightPx));
  if (b.Rare->MinHeightIntrinsicSize.Kind != misNone)
    h = std::max<double>(
        h, ResolveIntrinsicHeight(b.Rare->MinHeightIntrinsicSize, static_cast<float>(h), static_cast<float>(C)));
  if (b.Rare->MinHeightPx > 0) h = std::max(h, content(b.Rare->MinHeightPx));
  if (b.Rare->MaxHeightIntrinsicSize.Kind != misNone)
    h = std::min<double>(
        h, ResolveIntrinsicHeight(b.Rare->MaxHeightIntrinsicSize, static_cast<float>(h), static_cast<float>(C)));
  if (b.HasMaxHeightPx && b.Rare->MaxHeightPx > 0) h = std::min(h, content(b.Rare->MaxHeightPx));
  // The limits above apply to the content height, so padding and borders come on top of them. The
  // result is at least 1 and at least as tall as the borders drawn.
  const float result = static_cast<float>(
      std::max(std::max(1.0, sides), h + kb::Pos(b.PaddingTop) + kb::Pos(b.PaddingBottom) + sides));
  if (listBlock) S.HeightMemo.emplace(key, result);
  return result;
}
