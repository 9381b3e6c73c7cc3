/*
 * Updates an already built scene after a layout change by laying out again only the items whose
 * fragments carry the layout dirty flag, then patching what was derived from them.
 * TryPartialLayoutUpdate drives a run: it collects candidates, rebuilds each through
 * RebuildCandidate, then refreshes fragments, tree nodes, objects, chunks, stacking contexts and
 * paint layers, in that order because each level reads boxes from the ones before it. S is the
 * scene, St the viewer state with the current edit, and W the working data of one run. A change
 * that does not fit the existing fragments and flow is refused, and the run returns false.
 */
#include "htmlviewer/viewer/core/uHtmlViewerPartialLayout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"

// The structure pass's own rules for a root fragment and a layer's relative values, so that a
// patched entry equals a built one.
namespace zef::html::detail_structure {
void ApplyPaintItemToFragment(const THtmlPaintItem& AItem, int32_t AItemIndex, THtmlLayoutFragment& F);
}
namespace zef::html::detail_paint_chunks {
void SetRelativeValues(const THtmlSceneStructure& S, THtmlPaintLayer& L, int32_t AParentEffect,
                       int32_t AParentTransform);
void SetRoundingFrom(const THtmlSceneStructure& S, int32_t AFragment, THtmlPaintLayer& L);
}

namespace zef::html::detail_partial {

// The sign is tested before the cast, so -1, which these tables use for no entry, is refused
// without relying on how it converts to size_t.
bool PartialValid(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }
// The limit itself still counts as near. A NaN on either side compares false, so a broken
// measurement is treated as a difference.
bool PartialNear(float A, float B, float ATolerance = kPartialGeometryTolerance) { return std::fabs(A - B) <= ATolerance; }
const char* PartialTrueFalseText(bool AValue) { return AValue ? "True" : "False"; }

// Only a to z are folded, by the 32 that separates the two cases in ASCII: q (113) becomes Q (81).
// Accented letters pass through unchanged and so stay case-sensitive.
char16_t PartialUpperAscii(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }
bool PartialSameTextIgnoringAsciiCase(std::u16string_view A, std::u16string_view B) {
  // Besides being a quick way out, equal lengths let one index run over both views.
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (PartialUpperAscii(A[i]) != PartialUpperAscii(B[i])) return false;
  return true;
}
bool PartialSameTextIgnoringAsciiCase(const std::string& A, const std::string& B) {
  return PartialSameTextIgnoringAsciiCase(Utf8ToUtf16(A), Utf8ToUtf16(B));
}

std::u16string PartialSignatureText(const std::string& ASignature) { return Utf8ToUtf16(ASignature); }

bool PartialIsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

// D is added on every side, so width and height grow by twice that: {10, 10, 20, 20} grown by 4
// becomes {6, 6, 24, 24}.
TRectF PartialGrowRect(const TRectF& R, float D) { return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D}; }

// The steady clock does not jump with the system time, so differences are not negative. Fractions
// are cut off, and a step shorter than a millisecond reads as 0.
int64_t PartialElapsedMs(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

// The block as the full scene build sees it before it builds the item.
THtmlLayoutBlock PartialPreparedBlock(const THtmlLayoutBlock& ABlock, IHtmlViewerSceneHost* AHost, float AWidth) {
  // Works on a copy, so the resolved paddings and the folded margin do not flow back into the
  // stored block.
  THtmlLayoutBlock block = ABlock;
  ResolveBlockPercentPaddings(block, std::max(0.0f, AWidth));
  const THtmlSceneBuildServices& services = DefaultSceneBuildServices();
  // The entries of the service table are optional; without this one the margin stays unfolded.
  if (services.FoldNestedLeadingMargin) services.FoldNestedLeadingMargin(block, AHost, AWidth);
  return block;
}

// Puts placement and effects back to their defaults so that nothing of the previous layout
// survives in a cell that now sets less. RefreshChangedItemFragments calls it before it writes the
// new cell's style, so the order of the two must not be swapped.
void PartialResetCellFragmentStyle(THtmlLayoutFragment& F) {
  const THtmlSceneBoxPlacement defaults;
  // Saved first and written back last, so the result does not depend on which of the three
  // SetPlacement also covers.
  const int32_t order = F.PaintOrder, z = F.ZIndex();
  const THtmlPositionKind position = F.PositionKind;
  F.SetPlacement(defaults);
  F.SetEffects(THtmlSceneTransformFilterFields());
  F.PaintOrder = order;
  F.SetZIndex(z);
  F.PositionKind = position;
}

// An index outside the list counts as not absolute, and TryShiftFollowingItems then moves the item
// with the flow.
bool PartialIsAbsolute(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AIndex) {
  return PartialValid(AIndex, ABlocks.size()) && IsAbsolutelyPositionedBlock(ABlocks[static_cast<size_t>(AIndex)]);
}

// How far ApplyRelativePositionOffset moves an item of the block.
TPointF PartialRelativeOffset(const THtmlLayoutBlock& ABlock) {
  if (ABlock.PositionKind != mpRelative) return {0, 0};
  // Takes the rule from the function the items themselves go through instead of repeating it. It
  // relies on a fresh item's rectangle starting at zero: a move of 5 right and 10 down then reads
  // back as {5, 10}.
  THtmlPaintItem probe;
  ApplyRelativePositionOffset(probe, ABlock);
  return {probe.Rect.Left, probe.Rect.Top};
}

// The band the scene build gives a box block in the flow: the kernel's border box for box kinds
// and box-sized blocks, else the whole layout width.
void PartialFlowBand(const THtmlLayoutBlock& ABlock, const TRectF& ABorderBox, float AWidth, float& ALeft,
                     float& ABandWidth) {
  // The full layout width is the starting answer; each early return further down leaves it in
  // place.
  ALeft = 0;
  ABandWidth = AWidth;
  const THtmlSceneBuildServices& services = DefaultSceneBuildServices();
  const bool sized = services.IsBoxSizedBlock && services.IsBoxSizedBlock(ABlock);
  const bool boxKind = ABlock.Kind == mlbTableRow || ABlock.Kind == mlbImage || ABlock.Kind == mlbRule ||
                       ABlock.Kind == mlbButton || ABlock.Kind == mlbContainer;
  if (!(sized || boxKind)) return;
  // An image that is centred or right-aligned in the line keeps the full band, because a band cut
  // to its own width would leave no room to align it in. A 200 px image in a 600 px layout
  // therefore gets 0 to 600. The 0.01 keeps rounding from making a full-width image look narrower.
  if (ABlock.Kind == mlbImage && !ABlock.ReplacedIsBlock && ABlock.PositionKind == mpStatic &&
      (ABlock.TextAlign == mtaCenter || ABlock.TextAlign == mtaRight) && ABorderBox.Width() < AWidth - 0.01f)
    return;
  // A fit-content row is also offered the full width and not the border box as its band.
  if (ABlock.Kind == mlbTableRow && ABlock.Rare->WidthIntrinsicSize.Kind == misFitContent) return;
  ALeft = ABorderBox.Left;
  // At least one pixel, so a collapsed box does not pass a zero or negative width to the builders.
  ABandWidth = std::max(1.0f, ABorderBox.Width());
}

}  // namespace zef::html::detail_partial

using namespace zef::html::detail_partial;

// ---------------------------------------------------------------------------------------------
// Free-standing tests

bool SameBreakToken(const THtmlTextLayoutBreakToken& A, const THtmlTextLayoutBreakToken& B) {
  // Equality means that text would resume at the same place and in the same bidi state. The same
  // offset at another embedding depth is a different token, since the rest of the line could be
  // ordered differently.
  return A.ParagraphIndex == B.ParagraphIndex && A.FragmentIndex == B.FragmentIndex &&
         A.FragmentTextOffset == B.FragmentTextOffset && A.FragmentTextLength == B.FragmentTextLength &&
         A.TextDirection == B.TextDirection && A.EmbeddingLevelHint == B.EmbeddingLevelHint &&
         A.BidiContextDepth == B.BidiContextDepth;
}

// In a table the text may be cut inside a cell while the item itself carries no token, so the
// cells are asked as well.
bool PaintItemHasBreakToken(const THtmlPaintItem& AItem) {
  if (AItem.HasTextBreakToken) return true;
  return std::any_of(AItem.Table().TableCells.begin(), AItem.Table().TableCells.end(),
                     [](const THtmlPaintTableCellMeta& C) { return C.HasTextBreakToken; });
}

// Containment is asked both ways, each with the tolerance, so neither rectangle may stick out of
// the other by more than that.
bool SameSceneRect(const TRectF& A, const TRectF& B) {
  return RectContainsRect(A, B, kPartialGeometryTolerance) && RectContainsRect(B, A, kPartialGeometryTolerance);
}

// Lets a different height pass when the box and not its text decides it: the old item must end in
// a break token, and a set height, a maximum height or hidden overflow must hold the box. Left,
// top and width still have to agree. RebuildCandidate then puts the old rectangle back on the new
// item.
bool AcceptFixedBoxGeometry(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) {
  if (!PaintItemHasBreakToken(AOld)) return false;
  const bool fixed = ABlock.HeightPx > 0 || (ABlock.HasMaxHeightPx && ABlock.Rare->MaxHeightPx > 0) ||
                     AOld.OverflowHidden || ANew.OverflowHidden;
  return fixed && PartialNear(AOld.Rect.Left, ANew.Rect.Left) && PartialNear(AOld.Rect.Top, ANew.Rect.Top) &&
         PartialNear(AOld.Rect.Width(), ANew.Rect.Width());
}

// Two tokens may be joined only when B carries on exactly where A ends, in the source text as well
// as on the line, with the same bidi state and the same look. A token at offset 10 with length 5
// accepts only one at offset 15.
bool CanMergeEditedTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B) {
  auto plain = [](const THtmlTextLayoutToken& T) {
    return T.Kind == mlrText && !T.IsStructuralBreak && !T.IsEditorPlaceholder && !T.IsTabStop;
  };
  // A node id of 0 is refused even when both tokens share it, since two zeros do not show that the
  // text comes from one node.
  return plain(A) && plain(B) && A.SourceNodeId != 0 && A.SourceNodeId == B.SourceNodeId &&
         A.SourceParagraphIndex == B.SourceParagraphIndex && A.SourceFragmentIndex == B.SourceFragmentIndex &&
         A.SourceTextOffset + A.SourceTextLength == B.SourceTextOffset && A.TextDirection == B.TextDirection &&
         A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel &&
         A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth &&
         A.PreserveWhitespace == B.PreserveWhitespace && A.Style().FontSize == B.Style().FontSize &&
         A.Style().FontStyles == B.Style().FontStyles && A.Style().FontColor == B.Style().FontColor &&
         A.Style().BackgroundColor == B.Style().BackgroundColor && A.Style().StrikeThrough == B.Style().StrikeThrough &&
         A.Style().LineHeight == B.Style().LineHeight && A.Style().LetterSpacing == B.Style().LetterSpacing &&
         PartialSameTextIgnoringAsciiCase(A.Style().FontFamily, B.Style().FontFamily) &&
         PartialSameTextIgnoringAsciiCase(A.Style().LinkHref, B.Style().LinkHref) &&
         PartialNear(A.Rect.Top, B.Rect.Top) && PartialNear(A.Rect.Bottom, B.Rect.Bottom) &&
         PartialNear(A.Rect.Right, B.Rect.Left);
}

// Used once the old outer rectangle has been put back, so that the cells agree with it again. Each
// list is taken over only at unchanged length, since otherwise a rectangle could land on a
// different cell.
void KeepOldTableRects(THtmlPaintItem& ANew, const THtmlPaintItem& AOld) {
  if (!ANew.TableRecord.Has()) return;  // no rectangles of its own to keep
  THtmlPaintTableFields& t = ANew.EditTable();
  const THtmlPaintTableFields& old = AOld.Table();
  if (t.CellRects.size() == old.CellRects.size()) t.CellRects = old.CellRects;
  if (t.TableRowRects.size() == old.TableRowRects.size()) t.TableRowRects = old.TableRowRects;
  if (t.TableCells.size() == old.TableCells.size())
    for (size_t k = 0; k < t.TableCells.size(); ++k) t.TableCells[k].Rect = old.TableCells[k].Rect;
}

// Moves a fragment and everything below it vertically by ADY. Only absolute positions change here;
// FragmentOffsetY is left to the caller.
void ShiftKernelFragmentSubtree(THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, float ADY) {
  if (!PartialValid(AFragmentIndex, AKernel.Fragments.size())) return;
  // Children always have higher indexes than their parent; the explicit stack keeps deep trees
  // off the call stack and the visited bound stops a malformed cycle.
  std::vector<int32_t> stack{AFragmentIndex};
  size_t visited = 0;
  while (!stack.empty() && visited++ <= AKernel.Fragments.size()) {
    const int32_t i = stack.back();
    stack.pop_back();
    if (!PartialValid(i, AKernel.Fragments.size())) continue;
    THtmlNgFragment& f = AKernel.Fragments[static_cast<size_t>(i)];
    f.Bounds = OffsetSceneRect(f.Bounds, {0, ADY});
    f.BorderBox = OffsetSceneRect(f.BorderBox, {0, ADY});
    f.ContentBox = OffsetSceneRect(f.ContentBox, {0, ADY});
    if (PartialValid(f.ConstraintSpaceIndex, AKernel.ConstraintSpaces.size())) {
      THtmlNgConstraintSpace& space = AKernel.ConstraintSpaces[static_cast<size_t>(f.ConstraintSpaceIndex)];
      // Several fragments can refer to one constraint space, as a line box added for a grown
      // paragraph does with its parent's. Only the owner moves the origin; otherwise three users
      // and a shift of 20 would move it by 60.
      if (space.OwnerFragmentIndex == i) space.OriginY += ADY;
    }
    // Pushed in reverse, so the first child is taken off the stack first. The index test drops
    // links that lead back to the fragment itself or to an earlier one.
    for (auto it = f.ChildIndexes.rbegin(); it != f.ChildIndexes.rend(); ++it)
      if (*it > i) stack.push_back(*it);
  }
}

// Runs the selection collector on a single token without any offset. False means that the
// collector makes no entry for this token; S then keeps its value and the caller leaves the token
// out.
bool TryMakeSelectableTextToken(const THtmlTextLayoutToken& T, bool AStartsTextBlock, THtmlSelectableTextToken& S) {
  // The selection model's own rule, so patched tokens equal freshly collected ones.
  THtmlSelectableTokens one;
  AddLayoutTokenAsSelectable(one, T, TPointF{0, 0}, AStartsTextBlock);
  if (one.empty()) return false;
  S = std::move(one.front());
  return true;
}

// A token is recognised by where it starts, in the source and on the page. Its text, length and
// width are not compared.
bool SameSelectableToken(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B) {
  return A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset &&
         PartialNear(A.Rect.Left, B.Rect.Left) && PartialNear(A.Rect.Top, B.Rect.Top);
}

namespace zef::html::detail_partial {
// Collects what one item contributes to the selection list, in token order. Only token 0 of a
// plain text item counts as starting a text block; if it yields no entry, no later token inherits
// that mark.
THtmlSelectableTokens PartialSelectableTokensOfItem(const THtmlPaintItem& AItem) {
  THtmlSelectableTokens out;
  out.reserve(AItem.TextTokens.size());
  for (size_t k = 0; k < AItem.TextTokens.size(); ++k) {
    THtmlSelectableTextToken sel;
    if (TryMakeSelectableTextToken(AItem.TextTokens[k], k == 0 && AItem.Kind == mpiText, sel))
      out.push_back(std::move(sel));
  }
  return out;
}
}  // namespace zef::html::detail_partial

// Replaces the run of selection tokens that the old item contributed with those of the new item.
// The run has to occur exactly once: none means the list does not match the item, and two leave
// open which one belongs to it. ATokens is unchanged whenever the result is false.
bool PatchSelectionTokens(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) {
  const THtmlSelectableTokens oldSel = PartialSelectableTokensOfItem(AOld);
  if (oldSel.empty() || oldSel.size() > ATokens.size()) return false;
  // Matches are counted only up to two: a second one already refuses.
  size_t found = 0, position = 0;
  // Written as a sum and not as a difference of unsigned sizes. With 10 tokens and a run of 3, the
  // last start tried is 7, so p + g stays inside the list.
  for (size_t p = 0; p + oldSel.size() <= ATokens.size() && found < 2; ++p) {
    if (!SameSelectableToken(ATokens[p], oldSel[0])) continue;
    bool all = true;
    for (size_t g = 1; g < oldSel.size() && all; ++g) all = SameSelectableToken(ATokens[p + g], oldSel[g]);
    if (all) {
      if (found == 0) position = p;
      ++found;
    }
  }
  if (found != 1) return false;
  THtmlSelectableTokens newSel = PartialSelectableTokensOfItem(ANew);
  if (newSel.empty()) return false;
  // With equal counts the entries are overwritten in place and the rest of the list does not move.
  if (newSel.size() == oldSel.size()) {
    std::move(newSel.begin(), newSel.end(), ATokens.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
  }
  const auto first = ATokens.begin() + static_cast<std::ptrdiff_t>(position);
  ATokens.erase(first, first + static_cast<std::ptrdiff_t>(oldSel.size()));
  // The position is worked out again from its number because erase invalidates iterators from that
  // point on. Replacing 3 tokens with 5 moves the tail up by 2.
  ATokens.insert(ATokens.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(newSel.begin()),
                 std::make_move_iterator(newSel.end()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Eligibility and shape checks

bool THtmlPartialLayout::Reject(const char* AReason) {
  // The result is always false, so a refusal with its reason can be written as one return
  // statement.
  St.LastRejectReason = AReason;
  return false;
}

// Collects each item that owns a layout-dirty fragment once, and refuses the whole update as soon
// as one of them has a shape that cannot be laid out by itself. All candidates are checked before
// the first one is rebuilt. After a refusal ACandidates may hold part of the list.
bool THtmlPartialLayout::CheckPartialLayoutEligibility(std::vector<int32_t>& ACandidates) {
  ACandidates.clear();
  const size_t kernelCount = S.LayoutKernel ? S.LayoutKernel->Fragments.size() : 0;
  const bool style = St.DocumentDirtyFlags.Contains(hddfStyle);
  const bool layoutDirty = AnyFragmentDirty(S, THtmlDocumentDirtyFlags{hddfLayout});
  // Every table that is patched later must already exist, a style change refuses outright, and
  // something must be dirty for layout. The counts go into the reason so that the failed condition
  // can be read from it: items=12 with kernel=0 means that only the kernel was absent.
  if (S.Items.empty() || FBlocks.empty() || S.LayoutFragments.empty() || S.LayoutObjects.empty() ||
      kernelCount == 0 || style || !layoutDirty) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "eligibility-state items=%d blocks=%d fragments=%d objects=%d kernel=%d style=%s layout-dirty=%s",
                  static_cast<int>(S.Items.size()), static_cast<int>(FBlocks.size()),
                  static_cast<int>(S.LayoutFragments.size()), static_cast<int>(S.LayoutObjects.size()),
                  static_cast<int>(kernelCount), PartialTrueFalseText(style), PartialTrueFalseText(layoutDirty));
    St.LastRejectReason = text;
    return false;
  }
  std::unordered_set<int32_t> seen;
  // Each dirty fragment is followed to its layout object, from there to the item and on to the
  // source block. A broken link refuses the update, since the dirty content could not be placed.
  for (size_t i = 0; i < S.DirtyFragmentFlags.size(); ++i) {
    if (!S.DirtyFragmentFlags[i].Contains(hddfLayout)) continue;
    const int32_t o = FragmentLayoutObjectIndex(S, static_cast<int32_t>(i));
    if (!PartialValid(o, S.LayoutObjects.size())) return Reject("eligibility-layout-object");
    const int32_t I = S.LayoutObjects[static_cast<size_t>(o)].ItemIndex;
    if (!PartialValid(I, S.Items.size())) return Reject("eligibility-item");
    // Several dirty fragments, such as the words of one paragraph, lead to the same item, which is
    // checked only the first time.
    if (seen.count(I)) continue;
    const THtmlPaintItem& item = S.Items[static_cast<size_t>(I)];
    const int32_t B = item.SourceBlockIndex;
    if (!PartialValid(B, FBlocks.size())) return Reject("eligibility-source-block");
    const THtmlLayoutBlock& block = FBlocks[static_cast<size_t>(B)];
    // A table item covers one or more blocks and begins at a table row; any other item must stand
    // for exactly one block that is not a row.
    if (PartialIsTableItem(item)) {
      if (item.SourceBlockCount < 1 || block.Kind != mlbTableRow) return Reject("eligibility-table-shape");
    } else {
      if (item.SourceBlockCount != 1) return Reject("eligibility-block-count");
      if (block.Kind == mlbTableRow) return Reject("eligibility-block-kind");
    }
    // Floats and clears tie the block's place to its surroundings, which laying out one item does
    // not redo.
    if (block.FloatKind != mfNone || block.ClearKind != mcNone || block.Rare->ClearAtEnd != mcNone)
      return Reject("eligibility-float-clear");
    // A relative offset in per cent is taken of a width only the full build knows.
    if (block.PositionKind == mpRelative && (block.Position->PositionLeftIsPercent || block.Position->PositionRightIsPercent))
      return Reject("eligibility-relative-percent");
    // An item without text passes only when something accounts for that: a break token on the item
    // or in its fragments, or a set or maximum height that holds the box.
    if ((item.Kind == mpiText || item.Kind == mpiContainer) && item.TextTokens.empty() && !item.HasTextBreakToken &&
        !ItemHasBreakTokenFragment(I) && !(block.HeightPx > 0) &&
        !(block.HasMaxHeightPx && block.Rare->MaxHeightPx > 0))
      return Reject("eligibility-empty-text");
    // The boxes are not used here. The call makes sure that the kernel knows the block, because
    // RebuildCandidate reads the same boxes later.
    TRectF border, content;
    if (!TryGetKernelBlockBoxes(*S.LayoutKernel, B, border, content)) return Reject("eligibility-kernel");
    seen.insert(I);
    ACandidates.push_back(I);
  }
  if (ACandidates.empty()) return Reject("eligibility-no-items");
  return true;
}

// Looks at the item's root fragment first and then through the whole subtree below it. An item
// without a mapped root or tree node has no further fragments to ask and gives false.
bool THtmlPartialLayout::ItemHasBreakTokenFragment(int32_t AItemIndex) const {
  if (!PartialValid(AItemIndex, S.ItemRootFragmentIndexes.size())) return false;
  const int32_t r = S.ItemRootFragmentIndexes[static_cast<size_t>(AItemIndex)];
  if (!PartialValid(r, S.LayoutFragments.size())) return false;
  if (S.LayoutFragments[static_cast<size_t>(r)].Source().HasTextBreakToken) return true;
  const int32_t n = FragmentTreeNodeIndex(S, r);
  if (n < 0) return false;
  std::vector<int32_t> stack{n};
  size_t visited = 0;
  // The visit count ends the walk even if child links should form a cycle.
  while (!stack.empty() && visited++ <= S.FragmentTreeNodes.size()) {
    const int32_t node = stack.back();
    stack.pop_back();
    if (!PartialValid(node, S.FragmentTreeNodes.size())) continue;
    // Tree nodes and layout fragments share their numbering: node 7 speaks for fragment 7.
    if (PartialValid(node, S.LayoutFragments.size()) &&
        S.LayoutFragments[static_cast<size_t>(node)].Source().HasTextBreakToken)
      return true;
    for (int32_t child : S.FragmentTreeNodes.Children(static_cast<size_t>(node))) stack.push_back(child);
  }
  return false;
}

// How much must agree depends on the kind of update. An authoritative block update accepts every
// pair. A text update compares node, direction and look but not offsets, because typing moves
// them. Otherwise source range, bidi state, shaping and token signature must all be the same.
bool THtmlPartialLayout::EquivalentTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B) const {
  if (St.Edit.AuthoritativeBlockUpdateActive) return true;
  if (St.Edit.TextUpdateActive)
    return A.SourceNodeId == B.SourceNodeId && A.TextDirection == B.TextDirection &&
           A.UnicodeBidiKind == B.UnicodeBidiKind && A.Style().FontSize == B.Style().FontSize &&
           A.Style().FontColor == B.Style().FontColor && A.Style().BackgroundColor == B.Style().BackgroundColor &&
           A.Style().FontStyles == B.Style().FontStyles && A.Style().StrikeThrough == B.Style().StrikeThrough &&
           PartialSameTextIgnoringAsciiCase(A.Style().FontFamily, B.Style().FontFamily) &&
           PartialSameTextIgnoringAsciiCase(A.Style().LinkHref, B.Style().LinkHref);
  return A.SourceParagraphIndex == B.SourceParagraphIndex && A.SourceFragmentIndex == B.SourceFragmentIndex &&
         A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset &&
         A.SourceTextLength == B.SourceTextLength && A.TextDirection == B.TextDirection &&
         A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel &&
         A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth &&
         A.ClusterCount == B.ClusterCount && A.HasComplexClusters == B.HasComplexClusters &&
         A.HasBidiControls == B.HasBidiControls && A.ShapingRunCount == B.ShapingRunCount &&
         A.NeedsComplexShaping == B.NeedsComplexShaping && PartialSameTextIgnoringAsciiCase(A.Shaping.Script(), B.Shaping.Script()) &&
         PartialSameTextIgnoringAsciiCase(A.Shaping.Family(), B.Shaping.Family()) &&
         A.Shaping.Signature() == B.Shaping.Signature() &&
         BuildTextTokenSignature(A) == BuildTextTokenSignature(B);
}

// Checks that the new item can take over the old item's fragments one for one, since those are
// refreshed in place and none is added or removed. During a text update token counts and
// signatures may differ, but the kind, the table grid and the presence of a break token may not.
// Where the item sits is judged later in RebuildCandidate.
bool THtmlPartialLayout::SameItemChildShape(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) const {
  const bool editing = St.Edit.TextUpdateActive;
  if (AOld.Kind != ANew.Kind) return false;
  if (!editing && AOld.TextTokens.size() != ANew.TextTokens.size()) return false;
  if (AOld.Table().TableRowRects.size() != ANew.Table().TableRowRects.size() ||
      AOld.Table().CellRects.size() != ANew.Table().CellRects.size() ||
      AOld.Table().TableCells.size() != ANew.Table().TableCells.size() ||
      AOld.Table().CellItems.size() != ANew.Table().CellItems.size())
    return false;
  if (AOld.HasTextBreakToken != ANew.HasTextBreakToken) return false;
  if (!editing) {
    if (BuildPaintItemSignature(AOld) != BuildPaintItemSignature(ANew)) return false;
    if (AOld.HasTextBreakToken && !SameBreakToken(AOld.TextBreakToken(), ANew.TextBreakToken())) return false;
    // Equal counts were established further up for this mode, so one index serves both lists.
    for (size_t k = 0; k < AOld.TextTokens.size(); ++k) {
      const THtmlTextLayoutToken &a = AOld.TextTokens[k], &b = ANew.TextTokens[k];
      if (a.Kind != b.Kind || !EquivalentTextTokens(a, b)) return false;
      // An authoritative block update accepts any pair of tokens, so these flags are compared only
      // without one.
      if (!St.Edit.AuthoritativeBlockUpdateActive &&
          (a.IsCollapsibleWhitespace != b.IsCollapsibleWhitespace || a.HasBidiControls != b.HasBidiControls))
        return false;
    }
  }
  // The grid has to match cell by cell: with another row, column or span, the k-th fragment would
  // stand for a different cell.
  for (size_t k = 0; k < AOld.Table().TableCells.size(); ++k) {
    const THtmlPaintTableCellMeta &a = AOld.Table().TableCells[k], &b = ANew.Table().TableCells[k];
    if (a.RowIndex != b.RowIndex || a.LastRowIndex != b.LastRowIndex || a.ColumnIndex != b.ColumnIndex ||
        a.CellIndex != b.CellIndex || a.ColSpan != b.ColSpan || a.RowSpan != b.RowSpan ||
        a.IsSpanContinuation != b.IsSpanContinuation)
      return false;
    // What depends on the cell's text, its break, clipping and resume signature, may change while
    // text is being edited.
    if (!editing) {
      if (a.HasTextBreakToken != b.HasTextBreakToken || a.HasClippedText != b.HasClippedText ||
          a.ContentResumeSignature != b.ContentResumeSignature)
        return false;
      if (a.HasTextBreakToken && !SameBreakToken(a.TextBreakToken, b.TextBreakToken)) return false;
    }
  }
  return true;
}

// Checks that the scene's fragments still describe the old item before they are reused for the new
// one: the root by its resume signature, the children by count and then, outside a text update,
// one by one. A fragment list that had drifted from its item would otherwise receive the wrong
// tokens or cells.
bool THtmlPartialLayout::CheckItemFragmentShape(int32_t AItemIndex, const THtmlPaintItem& AOld) {
  const bool editing = St.Edit.TextUpdateActive;
  if (!PartialValid(AItemIndex, S.ItemRootFragmentIndexes.size())) return Reject("scene-fragment-item-map");
  const int32_t r = S.ItemRootFragmentIndexes[static_cast<size_t>(AItemIndex)];
  if (!PartialValid(r, S.LayoutFragments.size())) return Reject("scene-fragment-root-map");
  // Skipped during a text update, because RefreshChangedItemFragments leaves the root's signature
  // empty in that mode and the next keystroke would fail on it.
  if (!editing && S.LayoutFragments[static_cast<size_t>(r)].ResumeSignature() !=
                      PartialSignatureText(BuildPaintItemSignature(AOld)))
    return Reject("scene-fragment-root-signature");
  // The number of words may change with every edit, and a text item has no rows or cells to count,
  // so the mapped root is enough.
  if (editing && AOld.Kind == mpiText) return true;
  std::vector<int32_t> tokens, cells;
  size_t rows = 0;
  // The children of a root follow it; the scan starts there.
  for (size_t f = static_cast<size_t>(r) + 1; f < S.LayoutFragments.size(); ++f) {
    const THtmlLayoutFragment& fr = S.LayoutFragments[f];
    // Only direct children of the root count; a deeper fragment of the same item is passed over.
    if (fr.ParentIndex != r || fr.ItemIndex != AItemIndex) continue;
    if (fr.Kind == mlfTextToken) {
      // During a text update the indexes are not read again, so a plain -1 is stored.
      if (!editing) tokens.push_back(static_cast<int32_t>(f));
      else tokens.push_back(-1);
    } else if (fr.Kind == mlfTableRow) {
      ++rows;
    } else if (fr.Kind == mlfTableCell) {
      cells.push_back(static_cast<int32_t>(f));
    }
  }
  if (rows != AOld.Table().TableRowRects.size() || cells.size() != AOld.Table().CellRects.size() ||
      (!editing && tokens.size() != AOld.TextTokens.size()))
    return Reject("scene-fragment-child-count");
  if (editing) return true;
  // The fragments were gathered in ascending order, so the m-th token fragment belongs to the m-th
  // token of the item. Source range and signature confirm the pairing.
  for (size_t m = 0; m < tokens.size(); ++m) {
    const THtmlLayoutFragment& fr = S.LayoutFragments[static_cast<size_t>(tokens[m])];
    const THtmlTextLayoutToken& t = AOld.TextTokens[m];
    const THtmlLayoutFragmentSource& src = fr.Source();
    if (src.SourceParagraphIndex != t.SourceParagraphIndex || src.SourceFragmentIndex != t.SourceFragmentIndex ||
        src.SourceTextOffset != t.SourceTextOffset || src.SourceTextLength != t.SourceTextLength ||
        fr.ResumeSignature() != PartialSignatureText(BuildTextTokenSignature(t)))
      return Reject("scene-fragment-text-signature");
  }
  for (size_t m = 0; m < cells.size(); ++m) {
    // The fragments were counted against CellRects, while the details come from TableCells, which
    // may be shorter.
    if (m >= AOld.Table().TableCells.size()) return Reject("scene-fragment-cell-signature");
    const THtmlLayoutFragment& fr = S.LayoutFragments[static_cast<size_t>(cells[m])];
    const THtmlPaintTableCellMeta& meta = AOld.Table().TableCells[m];
    if (fr.ResumeSignature() != meta.ContentResumeSignature || fr.Source().HasTextBreakToken != meta.HasTextBreakToken ||
        (meta.HasTextBreakToken && !SameBreakToken(fr.Source().TextBreakToken(), meta.TextBreakToken)))
      return Reject("scene-fragment-cell-signature");
  }
  return true;
}

// During a text update a text or table item may change its width, as long as left, top and height
// hold; what follows in the flow can then stay where it is.
bool THtmlPartialLayout::SameEditedItemPlacement(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) const {
  return St.Edit.TextUpdateActive && AOld.Kind == ANew.Kind &&
         (AOld.Kind == mpiText || PartialIsTableItem(AOld)) && PartialNear(AOld.Rect.Left, ANew.Rect.Left) &&
         PartialNear(AOld.Rect.Top, ANew.Rect.Top) && PartialNear(AOld.Rect.Height(), ANew.Rect.Height());
}

// Joins neighbouring tokens of one node when an edit has left more tokens than the old item had.
// True means that at least one pair was joined; otherwise ANew is left as it was.
bool THtmlPartialLayout::MergeAdjacentTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew) const {
  if (!St.Edit.TextUpdateActive || ANew.TextTokens.size() <= AOld.TextTokens.size()) return false;
  std::vector<THtmlTextLayoutToken> merged;
  merged.reserve(ANew.TextTokens.size());
  for (const THtmlTextLayoutToken& t : ANew.TextTokens) {
    // Each token is tested against the last joined one, which may already have grown, so longer
    // chains collapse too: lengths 3, 1 and 4 from offset 0 end as one token of length 8.
    if (!merged.empty() && CanMergeEditedTextTokens(merged.back(), t)) {
      THtmlTextLayoutToken& m = merged.back();
      m.Text = THtmlSharedText::Unshared(m.Text.Str() + t.Text.Str());
      m.Rect.Right = t.Rect.Right;
      m.SourceTextLength += t.SourceTextLength;
      m.CollapsedTrailingWidth += t.CollapsedTrailingWidth;
      m.ClusterCount += t.ClusterCount;
      m.ShapingRunCount += t.ShapingRunCount;
      // The joined token is collapsible whitespace only if both parts are, but it has complex
      // clusters, bidi controls or complex shaping as soon as one part does.
      m.IsCollapsibleWhitespace = m.IsCollapsibleWhitespace && t.IsCollapsibleWhitespace;
      m.HasComplexClusters = m.HasComplexClusters || t.HasComplexClusters;
      m.HasBidiControls = m.HasBidiControls || t.HasBidiControls;
      m.NeedsComplexShaping = m.NeedsComplexShaping || t.NeedsComplexShaping;
      // The separator keeps joined signatures distinct: ab and c give ab|c, while a and bc give
      // a|bc.
      m.Shaping = m.Shaping.WithSignature(m.Shaping.Signature().Hex() + "|" + t.Shaping.Signature().Hex());
      continue;
    }
    merged.push_back(t);
  }
  if (merged.size() >= ANew.TextTokens.size()) return false;
  ANew.TextTokens = std::move(merged);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Edited-text shortcuts

bool THtmlPartialLayout::TryFastAppendTextUpdate(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AItem,
                                                 const TRectF& ABorderBox, THtmlPaintItem& ANew) const {
  // A shortcut for typing at the very end of a paragraph made of one run: the lines above the last
  // are kept, and only the last line is laid out again from its first token. On false the caller
  // builds the item in the normal way and overwrites whatever ANew holds.
  ANew = {};
  const THtmlEditableTextEdit& e = St.Edit;
  if (!e.TextUpdateActive || e.AuthoritativeBlockUpdateActive) return false;
  // Start and end must be the same place in one known node, so that the edit is a pure insertion
  // with nothing selected.
  if (e.Range.StartNodeId == 0 || e.Range.StartNodeId != e.Range.EndNodeId ||
      e.Range.StartTextOffset != e.Range.EndTextOffset)
    return false;
  // An empty replacement is a deletion, and a line break would start a new line or paragraph;
  // neither just continues the last line.
  if (e.Replacement.empty() || e.Replacement.find_first_of(u"\n\r") != std::u16string::npos) return false;
  // A set or maximum height would cut the text or fix the box, and the code that follows reads the
  // first run and the last token, so both must exist.
  if (ABlock.Runs.size() != 1 || ABlock.HeightPx > 0 || ABlock.HasMaxHeightPx || AItem.TextTokens.empty())
    return false;
  const THtmlLayoutRun& run = ABlock.Runs[0];
  if (run.Kind != mlrText || run.SourceNodeId != e.Range.StartNodeId || run.IsStructuralBreak || run.IsTabStop ||
      run.PreserveLineBreaks || run.TextDirection == mtdRtl)
    return false;
  // The run already contains the inserted text, so the insertion point has to be the run's end
  // less the replacement. For a run that starts at 0 and is now 12 long, a replacement of 2 passes
  // only with a start offset of 10. The 64-bit signed sums avoid unsigned wrap-around.
  if (static_cast<int64_t>(e.Range.StartTextOffset) !=
      static_cast<int64_t>(run.SourceTextOffset) + static_cast<int64_t>(run.Text.size()) -
          static_cast<int64_t>(e.Replacement.size()))
    return false;
  const THtmlTextLayoutToken& last = AItem.TextTokens.back();
  if (last.IsStructuralBreak || last.IsTabStop || last.Kind != mlrText || last.SourceNodeId != run.SourceNodeId ||
      last.SourceParagraphIndex != 0 || last.TextDirection == mtdRtl)
    return false;
  // Walks back to the first token with the same top as the last one, which is the start of the
  // last line. Tops of 0, 0, 18, 18, 18 give j = 2. Should the whole text be one line, j ends at 0
  // and nothing is kept.
  size_t j = AItem.TextTokens.size() - 1;
  while (j > 0 && PartialNear(AItem.TextTokens[j - 1].Rect.Top, last.Rect.Top)) --j;
  const THtmlTextLayoutToken& lineStart = AItem.TextTokens[j];

  // One run can still split into several paragraphs or fragments, so this is checked again on the
  // built form.
  const std::vector<THtmlParagraph> paragraphs = BuildBlockParagraphs(ABlock);
  if (paragraphs.size() != 1 || paragraphs[0].Fragments.size() != 1) return false;
  const THtmlParagraphFragment& F = paragraphs[0].Fragments[0];
  if (F.SourceNodeId != run.SourceNodeId) return false;
  // Turns the source offset into an offset within the fragment's text: a line starting at 140 in a
  // fragment starting at 100 gives 40. An offset before the fragment or past its end is refused on
  // the next line.
  const int32_t D = lineStart.SourceTextOffset - F.SourceTextOffset;
  if (D < 0 || static_cast<size_t>(D) > F.Text.size()) return false;

  // The line height comes from the token's own style, else from the block, else from the token's
  // measured height.
  float lh = lineStart.Style().LineHeight;
  if (!(lh > 0)) lh = ABlock.LineHeight;
  // A normal line of one fragment is as tall as its text: the face's own line, not 1.2 em.
  if (!(lh > 0)) lh = lineStart.Rect.Height();
  lh = std::max(lh, lineStart.Rect.Height());
  const float top = lineStart.Rect.Top - std::max(0.0f, lh - lineStart.Rect.Height()) / 2;
  // The text runs between the paddings of the border box. The bottom is only an open limit for the
  // layout; the item's own bottom is set later from the measured height.
  const TRectF rect{ABorderBox.Left + ABlock.PaddingLeft, top, ABorderBox.Right - ABlock.PaddingRight,
                    top + kTextBlockOpenHeight};
  // Makes the layout resume at the first character of the last line, with the direction and bidi
  // state that line began with, so that it does not repeat the lines before it.
  THtmlTextLayoutBreakToken start;
  start.ParagraphIndex = lineStart.SourceParagraphIndex;
  start.FragmentIndex = lineStart.SourceFragmentIndex;
  start.FragmentTextOffset = D;
  start.FragmentTextLength = 0;
  start.TextDirection = lineStart.TextDirection;
  start.EmbeddingLevelHint = lineStart.EmbeddingLevelHint;
  start.BidiContextDepth = lineStart.BidiContextDepth;
  float height = 0;
  bool hasBreak = false;
  THtmlTextLayoutBreakToken breakToken;
  std::vector<THtmlTextLayoutToken> lineTokens = LayoutViewerParagraphTokens(
      paragraphs, rect, ABlock.FontFamily, ABlock.FontColor, ABlock.TextAlign, THtmlTextFlowExclusions{}, height,
      BlockFontSizeOrDefault(ABlock), 0, ABlock.LineHeight, 0, hasBreak, breakToken, true, start);
  if (lineTokens.empty()) return false;
  // Starting from the old item keeps everything apart from the tokens, the break token and the
  // bottom edge.
  ANew = AItem;
  ANew.TextTokens.assign(AItem.TextTokens.begin(), AItem.TextTokens.begin() + static_cast<std::ptrdiff_t>(j));
  ANew.TextTokens.insert(ANew.TextTokens.end(), std::make_move_iterator(lineTokens.begin()),
                         std::make_move_iterator(lineTokens.end()));
  ANew.HasTextBreakToken = hasBreak;
  ANew.SetTextBreakToken(breakToken);
  // The height counts from the top of the last line and not from the item's top. With that line at
  // 102, two lines of 20 after a wrap and a bottom padding of 8, the bottom becomes 150.
  ANew.Rect.Bottom = top + height + ABlock.PaddingBottom;
  return ANew.Rect.Bottom >= ANew.Rect.Top;
}

// Stretches a copy of the kernel for a paragraph that grew by G, so that an added line does not
// need a new kernel. AKernel is assigned only once every check has passed; on false the caller
// builds a kernel from the blocks.
bool THtmlPartialLayout::TryPatchKernelForGrownLine(const THtmlPaintItem& ANew, const THtmlPaintItem& AOld,
                                                    int32_t ABlockIndex, THtmlLayoutKernel& AKernel) const {
  const float G = ANew.Rect.Height() - AOld.Rect.Height();
  // Only growth beyond the tolerance and up to the cap is handled. Shrinking is refused, and so is
  // a NaN, because the first test is written as a negation.
  if (!(G > kPartialGeometryTolerance) || G > kPartialKernelMaxGrowth) return false;
  if (!PartialValid(ABlockIndex, FBlocks.size()) || FBlocks[static_cast<size_t>(ABlockIndex)].Kind != mlbParagraph)
    return false;
  if (!S.LayoutKernel) return false;
  const THtmlLayoutKernel& old = *S.LayoutKernel;
  const int32_t R = old.RootFragmentIndex;
  if (!PartialValid(R, old.Fragments.size()) || !PartialValid(ABlockIndex, old.BlockToFragmentIndexes.size())) return false;
  const int32_t F = old.BlockToFragmentIndexes[static_cast<size_t>(ABlockIndex)];
  if (!PartialValid(F, old.Fragments.size())) return false;
  auto inFlow = [&](int32_t AIndex) {
    const THtmlNgFragment& f = old.Fragments[static_cast<size_t>(AIndex)];
    return f.FlowKind == mnffInFlow && !f.IsOutOfFlow;
  };
  // The paragraph must be an in-flow child of the root itself. With a container in between, that
  // container's height would have to grow as well.
  if (old.Fragments[static_cast<size_t>(F)].ParentIndex != R || !inFlow(F)) return false;
  const THtmlNgChildIndexes& siblings = old.Fragments[static_cast<size_t>(R)].ChildIndexes;
  const auto at = std::find(siblings.begin(), siblings.end(), F);
  if (at == siblings.end()) return false;
  // Everything after the paragraph is moved down by the same G, which holds only for children that
  // take part in the flow.
  for (auto it = at + 1; it != siblings.end(); ++it)
    if (!PartialValid(*it, old.Fragments.size()) || !inFlow(*it)) return false;

  // The iterator and the sibling list still refer to the old kernel and not to this copy, so they
  // stay valid while fragments are added here.
  AKernel = old;
  const THtmlLayoutBlock& block = FBlocks[static_cast<size_t>(ABlockIndex)];
  THtmlNgFragment& f = AKernel.Fragments[static_cast<size_t>(F)];
  f.Bounds.Bottom += G;
  f.BorderBox.Bottom += G;
  f.ContentBox.Bottom += G;
  f.BlockSize += G;
  // One line box stands for the whole growth, at the bottom of the enlarged content box: with G =
  // 20 and a new content bottom of 150 it spans 130 to 150. Its block index of -1 keeps it from
  // passing as a block's own fragment.
  THtmlNgFragment line;
  line.ParentIndex = F;
  line.ConstraintSpaceIndex = f.ConstraintSpaceIndex;
  line.BlockIndex = -1;
  line.SourceNodePath = block.SourceNodePath + u"/partial-line";
  line.FormattingContextPath = block.FormattingContextPath;
  line.Kind = mnfLineBox;
  line.FlowKind = mnffInFlow;
  line.Bounds = line.BorderBox = line.ContentBox = {f.ContentBox.Left, f.ContentBox.Bottom - G, f.ContentBox.Right,
                                                    f.ContentBox.Bottom};
  line.InlineSize = line.Bounds.Width();
  line.BlockSize = line.Bounds.Height();
  const auto lineIndex = static_cast<int32_t>(AKernel.Fragments.size());
  // The child is entered before the fragment is appended, because push_back may reallocate the
  // list and leave f dangling.
  f.ChildIndexes.push_back(lineIndex);
  AKernel.Fragments.push_back(std::move(line));
  const size_t position = static_cast<size_t>(at - siblings.begin());
  for (size_t k = position + 1; k < siblings.size(); ++k) {
    // The subtree shift moves rectangles but not this offset, so it is raised here, for the
    // sibling alone and not for what lies inside it.
    AKernel.Fragments[static_cast<size_t>(siblings[k])].FragmentOffsetY += G;
    ShiftKernelFragmentSubtree(AKernel, siblings[k], G);
  }
  for (THtmlNgConstraintSpace& space : AKernel.ConstraintSpaces)
    if (space.OwnerBlockIndex == ABlockIndex) space.AvailableBlockSize += G;
  // Fetched only after the new fragment was appended, since a reference taken earlier might no
  // longer hold. The root and the estimated content height grow by the same G as the paragraph.
  THtmlNgFragment& root = AKernel.Fragments[static_cast<size_t>(R)];
  root.Bounds.Bottom += G;
  root.BorderBox.Bottom += G;
  root.ContentBox.Bottom += G;
  root.BlockSize += G;
  AKernel.EstimatedContentHeight += G;
  return true;
}

// Every later block is checked in both kernels before any item moves, so a refused shift leaves
// the items as they were.
bool THtmlPartialLayout::TryShiftFollowingItems(int32_t AItemIndex, int32_t ABlockIndex, const THtmlPaintItem& AOld,
                                                const THtmlPaintItem& ANew) {
  // Handles an edited item whose height has changed: it gets a kernel for the new text, moves the
  // later items and installs that kernel. Just one candidate is allowed, because the flow offset
  // is taken from that one item's bottom edge.
  if (!St.Edit.TextUpdateActive || W.HasFloats || W.Candidates.size() != 1) return false;
  if (AOld.Kind != ANew.Kind || !(AOld.Kind == mpiText || PartialIsTableItem(AOld))) return false;
  if (!PartialNear(AOld.Rect.Left, ANew.Rect.Left) || !PartialNear(AOld.Rect.Top, ANew.Rect.Top)) return false;
  // A text item must keep its width, while a table may become wider or narrower with its content.
  if (AOld.Kind == mpiText && !PartialNear(AOld.Rect.Width(), ANew.Rect.Width())) return false;
  if (!S.LayoutKernel) return false;
  THtmlLayoutKernel K;
  // The patched copy is tried first, and only when that is refused is the kernel built from all
  // blocks.
  if (!TryPatchKernelForGrownLine(ANew, AOld, ABlockIndex, K))
    K = BuildHtmlLayoutKernel(FBlocks, FHost.ViewerLayoutWidth());
  const THtmlLayoutKernel& old = *S.LayoutKernel;
  TRectF oldBox, newBox, content;
  // The edited block itself must keep its left, top and width in both kernels; only its height may
  // change. The content box is asked for because the call returns it and is not read.
  if (!TryGetKernelBlockBoxes(old, ABlockIndex, oldBox, content) ||
      !TryGetKernelBlockBoxes(K, ABlockIndex, newBox, content))
    return false;
  if (!PartialNear(oldBox.Left, newBox.Left) || !PartialNear(oldBox.Top, newBox.Top) || !PartialNear(oldBox.Width(), newBox.Width()))
    return false;
  // Following items move by the change of the bottom edge: from 120 to 140 they go down by 20, and
  // a shorter text gives a negative value that pulls them up.
  const TPointF flowOffset{0, ANew.Rect.Bottom - AOld.Rect.Bottom};
  struct TMove {
    int32_t Item;
    TPointF Offset;
  };
  std::vector<TMove> moves;
  for (size_t j = 0; j < S.Items.size(); ++j) {
    if (static_cast<int32_t>(j) == AItemIndex) continue;
    const int32_t U = S.Items[j].SourceBlockIndex;
    // Items of this block or an earlier one stay where they are, which also covers a negative
    // block index.
    if (U <= ABlockIndex) continue;
    TRectF a, b;
    if (!TryGetKernelBlockBoxes(old, U, a, content) || !TryGetKernelBlockBoxes(K, U, b, content)) return false;
    // Later items are only moved and not laid out again, so a block whose size differs between the
    // two kernels cannot be handled here.
    if (!PartialNear(a.Width(), b.Width()) || !PartialNear(a.Height(), b.Height())) return false;
    // The scene stacks flow blocks below the item before them, so they move with the edited
    // item's bottom edge; the kernel's own estimate of the new height may differ from the text's.
    const TPointF d = PartialIsAbsolute(FBlocks, U) ? TPointF{b.Left - a.Left, b.Top - a.Top} : flowOffset;
    // Items that practically do not move are left out, which also spares their fragments and
    // geometry a refresh.
    if (std::fabs(d.X) <= kPartialShiftNoMove && std::fabs(d.Y) <= kPartialShiftNoMove) continue;
    moves.push_back({static_cast<int32_t>(j), d});
  }
  bool haveOffset = false;
  TPointF common{0, 0};
  for (const TMove& m : moves) {
    // The first move sets the common offset. If another differs, as it can with an absolutely
    // positioned block, the selection patch is dropped, because the loop over the selection tokens
    // applies one offset to all of them.
    if (!haveOffset) {
      common = m.Offset;
      haveOffset = true;
    } else if (!PartialNear(common.X, m.Offset.X) || !PartialNear(common.Y, m.Offset.Y)) {
      W.PatchSelection = false;
    }
    THtmlPaintItem& moved = S.Items.Edit()[static_cast<size_t>(m.Item)];
    OffsetPaintItem(moved, m.Offset.X, m.Offset.Y);
    // The cells' own rectangles move with the table, as a new build would place them.
    if (moved.TableRecord.Has())
      for (THtmlPaintTableCellMeta& cell : moved.EditTable().TableCells)
        cell.Rect = OffsetSceneRect(cell.Rect, m.Offset);
    // The two lists are read in parallel by OffsetShiftedItemFragments, so an item and its offset
    // must be added together.
    W.Shifted.push_back(m.Item);
    W.Offsets.push_back(m.Offset);
  }
  // Tokens that start at or below the old bottom edge move along with the later items. Those above
  // it, the edited item's own among them, keep their old place, and PatchSelectionTokens needs
  // that to find them afterwards.
  if (W.PatchSelection && haveOffset)
    for (THtmlSelectableTextToken& t : W.SelectionCopy)
      if (t.Rect.Top >= AOld.Rect.Bottom - kPartialGeometryTolerance) {
        t.Rect = OffsetSceneRect(t.Rect, common);
        t.LineOriginX += common.X;
      }
  // Comes last because the old kernel is still referred to until here. The shared kernel is
  // constant, so it is replaced as a whole and not edited.
  S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(std::move(K));
  return true;
}

// ---------------------------------------------------------------------------------------------
// The driver

bool THtmlPartialLayout::RebuildCandidate(int32_t c) {
  // Lays item c out again from its block, compares the result with the old item and its fragments,
  // and stores it only when everything agrees. Nothing refuses any more once
  // TryShiftFollowingItems has moved other items, so an item that is turned down leaves its
  // neighbours in place.
  if (!PartialValid(c, S.Items.size())) return Reject("item-index");
  // A copy and not a reference, because the old state is still read after S.Items has been opened
  // for editing.
  const THtmlPaintItem old = S.Items[static_cast<size_t>(c)];
  const int32_t B = old.SourceBlockIndex;
  if (!PartialValid(B, FBlocks.size())) return Reject("block-index");
  TRectF border, content;
  if (!S.LayoutKernel || !TryGetKernelBlockBoxes(*S.LayoutKernel, B, border, content)) return Reject("kernel-geometry");
  const float layoutWidth = FHost.ViewerLayoutWidth();
  IHtmlViewerSceneHost* host = FHost.PartialSceneHost();
  const THtmlLayoutBlock block = PartialPreparedBlock(FBlocks[static_cast<size_t>(B)], host, layoutWidth);
  THtmlPaintItem item;
  // The item is laid out again where the flow put it: the old box without the relative offset
  // (it is applied again below), and in flow blocks the band the scene build gave them, so that
  // the result equals a full build; an absolutely positioned block sits in its kernel box.
  const TPointF relative = PartialRelativeOffset(block);
  const bool absolute = IsAbsolutelyPositionedBlock(block);
  const float flowTop = absolute ? border.Top : old.Rect.Top - relative.Y;
  // The kernel box is the band for absolutely positioned blocks; in-flow blocks get theirs
  // replaced by PartialFlowBand.
  float bandLeft = border.Left, bandWidth = std::max(1.0f, border.Width());
  if (!absolute) PartialFlowBand(block, border, layoutWidth, bandLeft, bandWidth);
  switch (old.Kind) {
    case mpiText:
      if (W.HasFloats) return Reject("float-layout");
      // The fast path continues the old tokens, which already carry a relative offset.
      W.Fast = block.PositionKind != mpRelative && TryFastAppendTextUpdate(block, old, border, item);
      if (!W.Fast)
        item = BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, old.Rect.Left - relative.X, flowTop,
                                       std::max(1.0f, old.Rect.Width()));
      break;
    case mpiTableRow:
    case mpiTableGroup: {
      if (W.HasFloats) return Reject("");
      // Built from all blocks and not just from this group's, with the same layout width that the
      // table builder is given.
      const THtmlTableGroupMetricsMap metrics = BuildTableGroupMetricsMap(FBlocks, false, layoutWidth);
      const THtmlSceneBuildServices& services = DefaultSceneBuildServices();
      float bottom = 0;
      int32_t last = B;
      if (!services.TryBuildTableGroupPaintItem ||
          !services.TryBuildTableGroupPaintItem(FBlocks, B, metrics, host, *S.LayoutKernel, item, bottom, last,
                                                flowTop, bandLeft, bandWidth, bandLeft, layoutWidth))
        return Reject("");
      // The builder reports the last block it took in. If it now covers blocks 4 to 6, which is 3,
      // while the old item covered 2, the new item would run into its neighbour.
      if (last - B + 1 != old.SourceBlockCount) return Reject("");
      item.ZIndex = block.Position->ZIndex;
      item.PositionKind = block.PositionKind;
      break;
    }
    default: {
      // A box beside floats may have taken their stand-ins into its content, which only the full
      // build knows.
      if (W.HasFloats && old.Kind == mpiContainer) return Reject("float-layout");
      float bottom = 0;
      if (!TryBuildBlockPaintItem(block, true, host, S.LayoutKernel.get(), B, item, bottom, flowTop, bandLeft,
                                  bandWidth))
        return Reject("");
      // Floats its content hands on to the flow move what follows, which only the full build redoes.
      if (item.Kind == mpiContainer && (!item.Nested().HandedFloats.empty() ||
                                        (old.Kind == mpiContainer && !old.Nested().HandedFloats.empty())))
        return Reject("float-layout");
      break;
    }
  }
  // Adjacent tokens of one node are not merged here: the builders lay text out a word a token, as
  // a full build does, and a merged line would neither equal nor paint like the full build.
  // Stamped before the shape checks: the item signature holds the block range.
  item.SourceBlockIndex = B;
  item.SourceBlockCount = old.SourceBlockCount;
  // PrepareSceneItemOrder does not run during a text update, so the old paint order has to be
  // carried over here.
  item.PaintOrder = old.PaintOrder;
  if (!SameItemChildShape(old, item)) return Reject("scene-child-shape");
  if (!CheckItemFragmentShape(c, old)) {
    if (St.LastRejectReason.empty()) St.LastRejectReason = "scene-fragment-shape";
    return false;
  }
  // Put back before the geometry checks, because the old rectangle contains the offset as well.
  // The text and table builders worked without it.
  if (block.PositionKind == mpRelative) ApplyRelativePositionOffset(item, block);
  // The order of the tests matters. The first three only compare, while TryShiftFollowingItems
  // moves other items and replaces the kernel, so it runs last and only when the others have
  // failed. An absolutely positioned block is accepted at any size, since the flow does not depend
  // on it.
  const bool accepted = IsAbsolutelyPositionedBlock(block) || SameSceneRect(old.Rect, item.Rect) ||
                        SameEditedItemPlacement(old, item) || TryShiftFollowingItems(c, B, old, item);
  if (!accepted) {
    if (!AcceptFixedBoxGeometry(block, old, item)) {
      char text[320];
      std::snprintf(text, sizeof text,
                    "flow-geometry old=%.2f,%.2f %.2fx%.2f new=%.2f,%.2f %.2fx%.2f kernel=%.2f,%.2f %.2fx%.2f",
                    old.Rect.Left, old.Rect.Top, old.Rect.Width(), old.Rect.Height(), item.Rect.Left, item.Rect.Top,
                    item.Rect.Width(), item.Rect.Height(), border.Left, border.Top, border.Width(), border.Height());
      St.LastRejectReason = text;
      return false;
    }
    // The box decides the size here, so the old rectangle stands and only the content is new. The
    // table rectangles are then brought back to match it.
    item.Rect = old.Rect;
    if (PartialIsTableItem(item)) KeepOldTableRects(item, old);
  }
  // Only the bottom edge is watched, as the content height is worked out from it. The flag stays
  // set once any candidate has changed it.
  W.GeometryChanged = W.GeometryChanged || std::fabs(old.Rect.Bottom - item.Rect.Bottom) > kPartialGeometryTolerance;
  // A failed patch holds for the rest of the run: later candidates no longer try, and the
  // selection tokens are marked invalid at the end.
  if (W.PatchSelection && !PatchSelectionTokens(W.SelectionCopy, old, item)) W.PatchSelection = false;
  S.Items.Edit()[static_cast<size_t>(c)] = std::move(item);
  return true;
}

// Runs one update from start to end; W is reset first, so nothing of an earlier run carries over.
// Items come first, then the content height taken from them, then the fragments, then the geometry
// that rests on the fragments, and finally the dirty flags for painting.
bool THtmlPartialLayout::TryPartialLayoutUpdate(bool AAllowFastPass) {
  const auto started = std::chrono::steady_clock::now();
  St.LastRejectReason.clear();
  W = {};
  if (AAllowFastPass || St.SceneUsesDeferredContentPlaceholders) return Reject("deferred-scene");
  if (!CheckPartialLayoutEligibility(W.Candidates)) {
    if (St.LastRejectReason.empty()) St.LastRejectReason = "eligibility";
    return false;
  }
  W.Changed = W.Candidates;
  // Each time is the total so far less the phases before it: readings of 2, 5 and 15 ms give a
  // probe of 2, a selection of 3 and items of 10.
  const int64_t probe = PartialElapsedMs(started);
  W.PatchSelection = St.Edit.TextUpdateActive && St.SelectionTokensValid;
  // The patch works on a copy, so a refusal halfway leaves St.SelectionTokens as it was. Without a
  // patch the tokens are marked invalid straight away, even if the update is refused later.
  if (W.PatchSelection)
    W.SelectionCopy = St.SelectionTokens;
  else
    St.SelectionTokensValid = false;
  const int64_t selection = PartialElapsedMs(started) - probe;
  // A float anywhere in the document counts, not just one close to a candidate.
  W.HasFloats = std::any_of(FBlocks.begin(), FBlocks.end(),
                            [](const THtmlLayoutBlock& B) { return B.FloatKind != mfNone; });
  // The first refusal ends the run. Candidates before it are already stored in S.Items, so a false
  // result does not mean that the scene is unchanged.
  for (int32_t c : W.Candidates)
    if (!RebuildCandidate(c)) return false;
  const int64_t items = PartialElapsedMs(started) - probe - selection;

  if (W.PatchSelection) {
    St.SelectionTokens = std::move(W.SelectionCopy);
    St.SelectionTokensValid = true;
  } else if (St.Edit.TextUpdateActive) {
    St.SelectionTokensValid = false;
  }
  // The height is taken over all items and not just the changed ones, because the lowest edge may
  // belong to any of them.
  if (W.GeometryChanged) {
    float h = 0;
    for (const THtmlPaintItem& item : S.Items) h = std::max(h, item.Rect.Bottom);
    h = ResolveSceneContentHeight(S.Items, FHost.PartialSceneHost(), h, kPartialSceneBottomSpacing);
    FHost.PartialContentHeightChanged(h);
  }
  // Skipped during a text update, where the items keep the paint order they had.
  if (!St.Edit.TextUpdateActive) PrepareSceneItemOrder(S.Items.Edit());
  // Rebuilt items write new content into their fragments, while shifted items only have theirs
  // moved. Both must be done before RefreshSceneGeometry, which reads the fragment rectangles.
  RefreshChangedItemFragments(W.Changed);
  OffsetShiftedItemFragments(W.Shifted, W.Offsets);
  const int64_t sync = PartialElapsedMs(started) - probe - selection - items;
  std::vector<int32_t> touched = W.Changed;
  touched.insert(touched.end(), W.Shifted.begin(), W.Shifted.end());
  RefreshSceneGeometry(touched);
  const int64_t geometry = PartialElapsedMs(started) - probe - selection - items - sync;
  SyncDirtyFragmentFlags(S);
  // An editable view marks only the rebuilt items for painting, unless a snapshot is being
  // captured; in every other case the shifted items are marked too.
  const std::vector<int32_t>& marked = St.Editable && !St.CaptureSnapshotMode ? W.Changed : touched;
  for (int32_t i : marked)
    if (PartialValid(i, S.ItemRootFragmentIndexes.size()) && S.ItemRootFragmentIndexes[static_cast<size_t>(i)] >= 0)
      MarkFragmentSubtreeDirty(S, S.ItemRootFragmentIndexes[static_cast<size_t>(i)],
                               THtmlDocumentDirtyFlags{hddfPrePaint, hddfPaint, hddfComposite});
  if (St.AllowRemoteImages) St.LastBuiltImageGeneration = FHost.ReadPartialImageGeneration();
  St.PendingImageLayoutRefresh = false;
  char trace[320];
  std::snprintf(trace, sizeof trace,
                "editable-partial candidates=%d changed=%d shifted=%d fast=%s probe=%dms selection=%dms items=%dms "
                "sync=%dms geometry=%dms",
                static_cast<int>(W.Candidates.size()), static_cast<int>(W.Changed.size()),
                static_cast<int>(W.Shifted.size()), PartialTrueFalseText(W.Fast), static_cast<int>(probe),
                static_cast<int>(selection), static_cast<int>(items), static_cast<int>(sync),
                static_cast<int>(geometry));
  St.LastLoadTrace = trace;
  if (ComponentLogEnabled()) {
    char line[128];
    std::snprintf(line, sizeof line, "partial-layout update items=%d partial-scene=%s",
                  static_cast<int>(W.Candidates.size()), PartialTrueFalseText(!S.PaintLayers.empty()));
    ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
  }
  // A successful run leaves no reason behind, so text in this field belongs to a refusal.
  St.LastRejectReason.clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Structure refresh

void THtmlPartialLayout::RefreshChangedItemFragments(const std::vector<int32_t>& AChanged) {
  // Writes the rebuilt items into the fragments they already own; none is added or removed. Where
  // an item's list and its fragments differ in number, that group is left as it was, which can
  // happen to the words of an edited text.
  if (S.LayoutFragments.empty()) return;
  // Has to come before the first change to a fragment's bounds; OffsetShiftedItemFragments keeps
  // the same order.
  HoldFragmentTreeNodeBounds(S);
  const bool editing = St.Edit.TextUpdateActive;
  const THtmlLayoutKernel* kernel = S.LayoutKernel.get();
  for (int32_t a : AChanged) {
    if (!PartialValid(a, S.Items.size()) || !PartialValid(a, S.ItemRootFragmentIndexes.size())) continue;
    const int32_t R = S.ItemRootFragmentIndexes[static_cast<size_t>(a)];
    if (!PartialValid(R, S.LayoutFragments.size())) continue;
    const THtmlPaintItem& item = S.Items[static_cast<size_t>(a)];
    THtmlLayoutFragment& root = S.LayoutFragments[static_cast<size_t>(R)];
    zef::html::detail_structure::ApplyPaintItemToFragment(item, a, root);
    // Left empty during a text update, the mode in which CheckItemFragmentShape does not compare
    // it.
    root.SetResumeSignature(editing ? std::u16string() : PartialSignatureText(BuildPaintItemSignature(item)));
    root.Bounds = PaintItemVisualBounds(item);
    // A root that stands for a kernel box also covers the box, as the structure pass builds it.
    if (kernel && PartialValid(item.SourceBlockIndex, kernel->BlockToFragmentIndexes.size())) {
      // The kernel fragment and the scene fragment stand for the same box when they carry the same
      // index.
      const int32_t k = kernel->BlockToFragmentIndexes[static_cast<size_t>(item.SourceBlockIndex)];
      if (k == R && PartialValid(k, kernel->Fragments.size()))
        root.Bounds = UnionSceneRects(kernel->Fragments[static_cast<size_t>(k)].Bounds, root.Bounds);
    }
    // The item's children: through the tree node when there is one, else by a scan.
    std::vector<int32_t> tokens, rows, cells;
    // Keeps only direct children of this root that belong to the item and sorts them by kind. The
    // order in which they arrive decides the pairing with the item's lists further down.
    auto take = [&](int32_t f) {
      if (!PartialValid(f, S.LayoutFragments.size())) return;
      const THtmlLayoutFragment& fr = S.LayoutFragments[static_cast<size_t>(f)];
      if (fr.ItemIndex != a || fr.ParentIndex != R) return;
      if (fr.Kind == mlfTextToken) tokens.push_back(f);
      else if (fr.Kind == mlfTableRow) rows.push_back(f);
      else if (fr.Kind == mlfTableCell) cells.push_back(f);
    };
    const int32_t node = FragmentTreeNodeIndex(S, R);
    if (PartialValid(node, S.FragmentTreeNodes.size())) {
      for (int32_t child : S.FragmentTreeNodes.Children(static_cast<size_t>(node)))
        if (PartialValid(child, S.FragmentTreeNodes.size())) take(child);
    } else {
      for (size_t f = 0; f < S.LayoutFragments.size(); ++f) take(static_cast<int32_t>(f));
    }
    if (tokens.size() == item.TextTokens.size())
      for (size_t k = 0; k < tokens.size(); ++k) {
        const THtmlTextLayoutToken& t = item.TextTokens[k];
        THtmlLayoutFragment& fr = S.LayoutFragments[static_cast<size_t>(tokens[k])];
        fr.Bounds = t.Rect;
        // The source is copied, changed and set again, so fields that SetTokenFragmentSource does
        // not write keep their values.
        THtmlLayoutFragmentSource source = fr.Source();
        SetTokenFragmentSource(source, t);
        fr.SetSource(std::move(source));
        fr.SetResumeSignature(editing ? std::u16string() : PartialSignatureText(BuildTextTokenSignature(t)));
      }
    if (rows.size() == item.Table().TableRowRects.size())
      for (size_t k = 0; k < rows.size(); ++k)
        S.LayoutFragments[static_cast<size_t>(rows[k])].Bounds = item.Table().TableRowRects[k];
    if (cells.size() == item.Table().CellRects.size())
      for (size_t k = 0; k < cells.size(); ++k) {
        THtmlLayoutFragment& fr = S.LayoutFragments[static_cast<size_t>(cells[k])];
        fr.Bounds = item.Table().CellRects[k];
        // Cleared first, so a cell without an entry in TableCells ends up with no signature and
        // not with the old one.
        fr.SetResumeSignature(THtmlResumeSignature());
        PartialResetCellFragmentStyle(fr);
        if (k < item.Table().CellItems.size()) {
          const THtmlLayoutCell& cell = item.Table().CellItems[k];
          fr.OverflowHidden = cell.OverflowHidden;
          fr.SetOpacity(std::clamp(cell.Opacity, 0.0f, 1.0f));
          THtmlLayoutFragmentClip clip;
          clip.CornerRadius = std::max(0.0f, cell.BorderRadius);
          // Takes over only the transform and filter part of the cell, as a copy, so the limits
          // applied next do not reach the cell held by the item.
          THtmlTransformFilterFields effects = cell;
          // Within the ranges painting understands.
          effects.TransformScaleX = NonZeroScale(effects.TransformScaleX);
          effects.TransformScaleY = NonZeroScale(effects.TransformScaleY);
          effects.FilterBlurPx = std::max(0.0f, effects.FilterBlurPx);
          // Brightness may rise above 1 but stops at 8, while greyscale stays between 0 and 1: 12
          // becomes 8, and -0.5 becomes 0.
          effects.FilterBrightness = std::clamp(effects.FilterBrightness, 0.0f, 8.0f);
          effects.FilterGrayscale = std::clamp(effects.FilterGrayscale, 0.0f, 1.0f);
          fr.SetEffects(effects);
          // Resolved against the cell's new rectangle, because percentage insets depend on its
          // size: 10 per cent on the left of a cell 200 px wide is 20 px.
          clip.HasLocalClipRect = TryResolveClipPathInsetRect(
              item.Table().CellRects[k], cell.HasClipPathInset, cell.ClipPathInsetTopIsPercent,
              cell.ClipPathInsetRightIsPercent, cell.ClipPathInsetBottomIsPercent, cell.ClipPathInsetLeftIsPercent,
              clip.LocalClipRect, cell.ClipPathInsetTop, cell.ClipPathInsetRight, cell.ClipPathInsetBottom,
              cell.ClipPathInsetLeft);
          fr.SetClip(clip);
        }
        // A cell keeps its text and link; its source and break token come from the new build.
        THtmlLayoutFragmentSource source;
        source.Text = fr.Source().Text;
        source.Url = fr.Source().Url;
        if (k < item.Table().TableCells.size()) {
          const THtmlPaintTableCellMeta& meta = item.Table().TableCells[k];
          if (meta.HasTextBreakToken) {
            source.HasTextBreakToken = true;
            source.SetTextBreakToken(meta.TextBreakToken);
          }
          fr.SetResumeSignature(meta.ContentResumeSignature);
        }
        fr.SetSource(std::move(source));
      }
  }
  // Fragments changed in place: the memoised property nodes no longer hold.
  ResetPropertyNodeMemos(S);
}

void THtmlPartialLayout::OffsetShiftedItemFragments(const std::vector<int32_t>& AShifted,
                                                    const std::vector<TPointF>& AOffsets) {
  // Moves every fragment of a shifted item by that item's offset. The two lists belong together
  // entry by entry, so different lengths make the call do nothing.
  if (AShifted.empty() || AOffsets.size() != AShifted.size() || S.Items.empty()) return;
  HoldFragmentTreeNodeBounds(S);
  // The offsets are spread into a table by item, so one pass over the fragments is enough and no
  // fragment has to search the list. Fragments without an item stay where they are.
  std::vector<char> has(S.Items.size(), 0);
  std::vector<TPointF> offset(S.Items.size(), TPointF{0, 0});
  for (size_t k = 0; k < AShifted.size(); ++k)
    if (PartialValid(AShifted[k], S.Items.size())) {
      has[static_cast<size_t>(AShifted[k])] = 1;
      offset[static_cast<size_t>(AShifted[k])] = AOffsets[k];
    }
  for (THtmlLayoutFragment& f : S.LayoutFragments)
    if (PartialValid(f.ItemIndex, S.Items.size()) && has[static_cast<size_t>(f.ItemIndex)])
      f.Bounds = OffsetSceneRect(f.Bounds, offset[static_cast<size_t>(f.ItemIndex)]);
  ResetPropertyNodeMemos(S);
}

// Works out the boxes of a node and everything below it from the leaves upwards: each is the
// node's own fragment box joined with those of its children. Nodes above ANode are not touched. An
// invalid index gives an empty rectangle.
TRectF THtmlPartialLayout::RefreshTreeNodeBounds(int32_t ANode) {
  if (!PartialValid(ANode, S.FragmentTreeNodes.size())) return {};
  HoldFragmentTreeNodeBounds(S);
  // Post-order over an explicit stack: children have higher indexes than their parent.
  struct TFrame {
    int32_t Node;
    size_t Next;
    TRectF Bounds;
  };
  auto own = [this](int32_t N) {
    const int32_t f = N;
    return PartialValid(f, S.LayoutFragments.size()) ? S.LayoutFragments[static_cast<size_t>(f)].Bounds : TRectF{};
  };
  std::vector<TFrame> stack;
  stack.push_back(TFrame{ANode, 0, own(ANode)});
  TRectF result;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const std::span<const int32_t> children = S.FragmentTreeNodes.Children(static_cast<size_t>(top.Node));
    if (top.Next < children.size()) {
      const int32_t child = children[top.Next++];
      // The push may move the frames in memory, so top is not used after it; the loop fetches it
      // again.
      if (PartialValid(child, S.FragmentTreeNodes.size()) && child > top.Node) stack.push_back(TFrame{child, 0, own(child)});
      continue;
    }
    // Copied before pop_back destroys the frame, then joined into the parent's box: {0, 0, 100,
    // 20} with a child of {10, 5, 120, 40} becomes {0, 0, 120, 40}.
    const TRectF bounds = top.Bounds;
    S.FragmentTreeNodeBounds[static_cast<size_t>(top.Node)] = bounds;
    stack.pop_back();
    if (stack.empty())
      result = bounds;
    else
      stack.back().Bounds = UnionSceneRects(stack.back().Bounds, bounds);
  }
  return result;
}

// Returns the first chunk that lists the object's root fragment, or -1 when there is no root or no
// chunk holds it. Each call searches the chunks from the start.
int32_t THtmlPartialLayout::PaintChunkOfLayoutObject(int32_t AObjectIndex) const {
  if (!PartialValid(AObjectIndex, S.LayoutObjects.size())) return -1;
  const int32_t root = S.LayoutObjects[static_cast<size_t>(AObjectIndex)].RootFragmentIndex;
  if (root < 0) return -1;
  for (size_t k = 0; k < S.PaintChunks.size(); ++k) {
    const THtmlNgChildIndexes& list = S.PaintChunks[k].FragmentIndexes;
    if (std::find(list.begin(), list.end(), root) != list.end()) return static_cast<int32_t>(k);
  }
  return -1;
}

// Rebuilds the context's box from its chunks and child contexts, then its clip chain and property
// nodes from the owner fragment. The children's boxes are read as stored, so they have to be
// refreshed first.
void THtmlPartialLayout::RefreshStackingContext(int32_t x) {
  if (!PartialValid(x, S.StackingContexts.size())) return;
  TRectF b;
  THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(x)];
  // A chunk named both here and in ChunkIndexes does no harm, since joining the same box twice
  // changes nothing.
  if (PartialValid(ctx.ChunkIndex, S.PaintChunks.size())) b = UnionSceneRects(b, S.PaintChunks[static_cast<size_t>(ctx.ChunkIndex)].Bounds);
  for (int32_t k : ctx.ChunkIndexes)
    if (PartialValid(k, S.PaintChunks.size())) b = UnionSceneRects(b, S.PaintChunks[static_cast<size_t>(k)].Bounds);
  for (int32_t c : ctx.ChildContextIndexes)
    if (PartialValid(c, S.StackingContexts.size())) b = UnionSceneRects(b, S.StackingContexts[static_cast<size_t>(c)].Bounds);
  ctx.Bounds = b;
  const int32_t f = ctx.OwnerFragmentIndex;
  // A context without an owner fragment gets a new box only; its clip and node indexes stay as
  // they are.
  if (f >= 0) {
    ctx.ClipFragmentIndexes.clear();
    TRectF clip;
    std::vector<int32_t> chain;
    ctx.HasClipRect = CollectFragmentClipChain(S, f, clip, chain);
    ctx.ClipRect = clip;
    ctx.ClipFragmentIndexes = std::move(chain);
    // The Ensure calls may grow the node arrays; the context is re-read by index.
    const int32_t clipNode = EnsureClipNodeForFragment(S, f);
    const int32_t effectNode = EnsureEffectNodeForFragment(S, f);
    const int32_t transformNode = EnsureTransformNodeForFragment(S, f);
    THtmlStackingContext& again = S.StackingContexts[static_cast<size_t>(x)];
    again.ClipNodeIndex = clipNode;
    again.EffectNodeIndex = effectNode;
    again.TransformNodeIndex = transformNode;
  }
}

// Works out one layer in steps that build on each other: base box, property nodes, values relative
// to the parent, the children of a group, the blur margin and last the clip. The parent's node
// indexes and the children's boxes are read as stored at that moment.
void THtmlPartialLayout::RefreshPaintLayer(int32_t L) {
  if (!PartialValid(L, S.PaintLayers.size())) return;
  THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
  // The box comes from the layer's chunk, else from the context it owns, else from the context it
  // lies in. If none of these exists, the old box remains the base.
  TRectF base = layer.Bounds;
  if (PartialValid(layer.ChunkIndex, S.PaintChunks.size()))
    base = S.PaintChunks[static_cast<size_t>(layer.ChunkIndex)].Bounds;
  else if (PartialValid(layer.OwnedContextIndex, S.StackingContexts.size()))
    base = S.StackingContexts[static_cast<size_t>(layer.OwnedContextIndex)].Bounds;
  else if (PartialValid(layer.ContextIndex, S.StackingContexts.size()))
    base = S.StackingContexts[static_cast<size_t>(layer.ContextIndex)].Bounds;
  int32_t parentEffect = 0, parentTransform = 0;
  if (PartialValid(layer.ParentLayerIndex, S.PaintLayers.size())) {
    parentEffect = S.PaintLayers[static_cast<size_t>(layer.ParentLayerIndex)].EffectNodeIndex;
    parentTransform = S.PaintLayers[static_cast<size_t>(layer.ParentLayerIndex)].TransformNodeIndex;
  }
  // An ordinary layer takes its nodes from the root fragment of its chunk, while a group layer
  // takes them from the context it owns, which must therefore be refreshed before the layer.
  if (!layer.IsGroupLayer) {
    const int32_t F = PaintChunkRootFragment(S, layer.ChunkIndex);
    if (F >= 0) {
      const int32_t clipNode = EnsureClipNodeForFragment(S, F);
      const int32_t effectNode = EnsureEffectNodeForFragment(S, F);
      const int32_t transformNode = EnsureTransformNodeForFragment(S, F);
      THtmlPaintLayer& l = S.PaintLayers[static_cast<size_t>(L)];
      l.ClipNodeIndex = clipNode;
      l.EffectNodeIndex = effectNode;
      l.TransformNodeIndex = transformNode;
      zef::html::detail_paint_chunks::SetRoundingFrom(S, F, l);
    }
  } else if (PartialValid(layer.OwnedContextIndex, S.StackingContexts.size())) {
    const THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(layer.OwnedContextIndex)];
    layer.ClipNodeIndex = ctx.ClipNodeIndex;
    layer.EffectNodeIndex = ctx.EffectNodeIndex;
    layer.TransformNodeIndex = ctx.TransformNodeIndex;
  }
  THtmlPaintLayer& l = S.PaintLayers[static_cast<size_t>(L)];
  // Needs the layer's own nodes, set just before, as well as the parent's, because the values
  // express the one relative to the other.
  zef::html::detail_paint_chunks::SetRelativeValues(S, l, parentEffect, parentTransform);
  if (l.IsGroupLayer)
    for (int32_t c : l.ChildLayerIndexes)
      if (PartialValid(c, S.PaintLayers.size())) {
        // A child's box is kept in the child's own space, so it is mapped through its relative
        // matrix first: under a move of 50 to the right, a child from 0 to 100 counts as 50 to
        // 150.
        const THtmlPaintLayer& child = S.PaintLayers[static_cast<size_t>(c)];
        base = UnionSceneRects(base, TransformRectBounds(child.Bounds, child.RelativeTransformMatrix));
      }
  // Blur paints beyond the box, so every side grows by twice the radius; a radius of 4 adds 8 per
  // side. This comes before the clip test, which has to see the enlarged box.
  if (l.LocalBlurPx > 0.01f) base = PartialGrowRect(base, 2 * l.LocalBlurPx);
  l.Bounds = base;
  TRectF clip;
  // The clip is kept only if it cuts something off. When it holds the whole box to within half a
  // pixel, the layer is marked as having no clip.
  l.HasClipRect = TryGetClipNodeRect(S, l.ClipNodeIndex, clip) && !RectContainsRect(clip, l.Bounds, 0.5f);
  l.ClipRect = l.HasClipRect ? clip : TRectF{};
}

// Brings the boxes of tree nodes, layout objects, chunks, contexts and layers up to date for the
// given items, whose fragments must already be current. True means that the whole scene was
// refreshed; false means that only the affected parts were, or that a needed table was empty, so
// it is no sign of failure.
bool THtmlPartialLayout::RefreshSceneGeometry(const std::vector<int32_t>& AItems) {
  if (AItems.empty() || S.LayoutFragments.empty() || S.FragmentTreeNodes.empty() || S.LayoutObjects.empty() ||
      S.PaintChunks.empty() || S.StackingContexts.empty() || S.PaintLayers.empty())
    return false;
  // Prefers the tree node, whose box covers its whole subtree, and falls back to the root
  // fragment's own rectangle.
  auto objectBounds = [this](int32_t o) {
    const THtmlLayoutObject& obj = S.LayoutObjects[static_cast<size_t>(o)];
    if (PartialValid(obj.FragmentTreeNodeIndex, S.FragmentTreeNodes.size()))
      return FragmentTreeNodeBoundsOf(S, obj.FragmentTreeNodeIndex);
    if (PartialValid(obj.RootFragmentIndex, S.LayoutFragments.size()))
      return S.LayoutFragments[static_cast<size_t>(obj.RootFragmentIndex)].Bounds;
    return TRectF{};
  };
  auto chunkBounds = [this](int32_t k) {
    if (!PartialValid(k, S.PaintChunks.size())) return;
    THtmlPaintChunk& chunk = S.PaintChunks[static_cast<size_t>(k)];
    TRectF b;
    for (int32_t i : chunk.ItemIndexes)
      if (PartialValid(i, S.Items.size())) b = UnionSceneRects(b, PaintItemVisualBounds(S.Items[static_cast<size_t>(i)]));
    // If the items yield no area, the root fragments are joined in, so a chunk whose items draw
    // nothing still gets a place. The negated tests also catch a NaN.
    if (!(b.Width() > 0) || !(b.Height() > 0))
      for (int32_t i : chunk.ItemIndexes)
        if (PartialValid(i, S.ItemRootFragmentIndexes.size())) {
          const int32_t r = S.ItemRootFragmentIndexes[static_cast<size_t>(i)];
          if (PartialValid(r, S.LayoutFragments.size())) b = UnionSceneRects(b, S.LayoutFragments[static_cast<size_t>(r)].Bounds);
        }
    chunk.Bounds = b;
  };
  // Past a minimum count, and once at least half of the items are affected, refreshing everything
  // replaces the search for what depends on them. Of 80 items, 40 reach the half.
  const bool full = AItems.size() >= kPartialFullRefreshMinItems && 2 * AItems.size() >= S.Items.size();
  if (full) {
    // Only nodes without a parent are started from, since each call covers the whole subtree
    // below.
    for (size_t n = 0; n < S.FragmentTreeNodes.size(); ++n)
      if (FragmentTreeNodeParent(S, static_cast<int32_t>(n)) < 0) RefreshTreeNodeBounds(static_cast<int32_t>(n));
    for (size_t o = 0; o < S.LayoutObjects.size(); ++o) S.LayoutObjects[o].Bounds = objectBounds(static_cast<int32_t>(o));
    for (size_t k = 0; k < S.PaintChunks.size(); ++k) chunkBounds(static_cast<int32_t>(k));
    // Children come after their parents: refreshing in descending order is the tree's post-order.
    for (size_t x = S.StackingContexts.size(); x-- > 0;) RefreshStackingContext(static_cast<int32_t>(x));
    for (size_t l = S.PaintLayers.size(); l-- > 0;) RefreshPaintLayer(static_cast<int32_t>(l));
    return true;
  }
  std::vector<char> objectSet(S.LayoutObjects.size(), 0), chunkSet(S.PaintChunks.size(), 0),
      contextSet(S.StackingContexts.size(), 0);
  std::vector<int32_t> objects, chunks;
  for (int32_t a : AItems) {
    if (!PartialValid(a, S.ItemRootFragmentIndexes.size())) continue;
    const int32_t R = S.ItemRootFragmentIndexes[static_cast<size_t>(a)];
    if (!PartialValid(R, S.LayoutFragments.size())) continue;
    RefreshTreeNodeBounds(FragmentTreeNodeIndex(S, R));
    // The parents are listed as well, because their boxes may include this one. The step count
    // ends the climb should the parent links form a cycle.
    for (int32_t o = FragmentLayoutObjectIndex(S, R), steps = 0;
         PartialValid(o, S.LayoutObjects.size()) && steps <= static_cast<int32_t>(S.LayoutObjects.size());
         o = S.LayoutObjects[static_cast<size_t>(o)].ParentIndex, ++steps) {
      if (objectSet[static_cast<size_t>(o)]) break;  // the rest of the chain is already listed
      objectSet[static_cast<size_t>(o)] = 1;
      objects.push_back(o);
    }
  }
  // Root fragments to chunks once, instead of a scan over every chunk per object.
  std::vector<int32_t> chunkOfFragment(S.LayoutFragments.size(), -1);
  // Going from the last chunk to the first leaves the lowest index for a fragment listed in
  // several, the same answer that PaintChunkOfLayoutObject gives.
  for (size_t k = S.PaintChunks.size(); k-- > 0;)
    for (int32_t f : S.PaintChunks[k].FragmentIndexes)
      if (PartialValid(f, chunkOfFragment.size())) chunkOfFragment[static_cast<size_t>(f)] = static_cast<int32_t>(k);
  // Every tree node was refreshed in the loop before, so the object boxes can be read from them
  // now. Each chunk is listed only once, however many objects lead to it.
  for (int32_t o : objects) {
    S.LayoutObjects[static_cast<size_t>(o)].Bounds = objectBounds(o);
    const int32_t root = S.LayoutObjects[static_cast<size_t>(o)].RootFragmentIndex;
    const int32_t k = PartialValid(root, chunkOfFragment.size()) ? chunkOfFragment[static_cast<size_t>(root)] : -1;
    if (k >= 0 && !chunkSet[static_cast<size_t>(k)]) {
      chunkSet[static_cast<size_t>(k)] = 1;
      chunks.push_back(k);
    }
  }
  for (int32_t k : chunks) {
    chunkBounds(k);
    // Climbs from the chunk's context to the outermost one, so each parent reads a child that is
    // already new. A context above two chunks is refreshed once for each; skipping it the second
    // time would lose the second chunk's new box.
    for (int32_t x = S.PaintChunks[static_cast<size_t>(k)].ContextIndex, steps = 0;
         PartialValid(x, S.StackingContexts.size()) && steps <= static_cast<int32_t>(S.StackingContexts.size());
         x = S.StackingContexts[static_cast<size_t>(x)].ParentIndex, ++steps) {
      RefreshStackingContext(x);
      contextSet[static_cast<size_t>(x)] = 1;
    }
  }
  // An index of -1 or past the end counts as not affected.
  auto inSet = [](const std::vector<char>& ASet, int32_t AIndex) {
    return AIndex >= 0 && static_cast<size_t>(AIndex) < ASet.size() && ASet[static_cast<size_t>(AIndex)];
  };
  // A layer is affected when its chunk, the context it owns or the context it lies in was
  // refreshed.
  for (size_t l = 0; l < S.PaintLayers.size(); ++l) {
    const THtmlPaintLayer& layer = S.PaintLayers[l];
    if (!inSet(chunkSet, layer.ChunkIndex) && !inSet(contextSet, layer.OwnedContextIndex) &&
        !inSet(contextSet, layer.ContextIndex))
      continue;
    // The parents follow from the inside out, because a group's box includes those of its child
    // layers. A group with several affected children is worked out again after each of them.
    for (int32_t L = static_cast<int32_t>(l), steps = 0;
         PartialValid(L, S.PaintLayers.size()) && steps <= static_cast<int32_t>(S.PaintLayers.size());
         L = S.PaintLayers[static_cast<size_t>(L)].ParentLayerIndex, ++steps)
      RefreshPaintLayer(L);
  }
  return false;
}
