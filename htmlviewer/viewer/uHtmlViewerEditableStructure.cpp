/*
 * Applies an edit of one paragraph, such as splitting it in two, to the shown scene by building
 * new items for the edited block alone and moving the retained ones. Both public entry points end
 * in TryApplyParagraph: the first lays out the complete updated HTML, the second lays out just the
 * paragraph's fragment and splices it into the cached blocks. FBlocks and S.Items are parallel
 * arrays, so a block and its item share one index throughout. Every test that can refuse the edit
 * comes before the commit and works on local copies; after it the scene has changed and the result
 * is the caret placement's answer.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/viewer/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/uHtmlViewerEditableUpdate.h"
#include "htmlviewer/viewer/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/uHtmlViewerSceneBuilder.h"

namespace zef::html::detail_structural {

// The -1 defaults of the run cache count as invalid here.
bool StructValid(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

// Empty text is blank too. A no-break space is not in the set, so a paragraph holding one has
// content.
bool StructBlank(const std::u16string& AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t C) { return C == u' ' || (C >= 9 && C <= 13); });
}

// Folds a to z and compares other characters exactly, so an accented letter matches itself alone.
bool StructSameIgnoringAsciiCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const char16_t a = A[i] >= u'a' && A[i] <= u'z' ? static_cast<char16_t>(A[i] - 32) : A[i];
    const char16_t b = B[i] >= u'a' && B[i] <= u'z' ? static_cast<char16_t>(B[i] - 32) : B[i];
    if (a != b) return false;
  }
  return true;
}

int64_t StructElapsedMs(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

// The gap the scene flow puts between two stacked text blocks.
float StructFlowGap(const THtmlLayoutBlock& AAbove, const THtmlLayoutBlock& ABelow) {
  // Collapsing needs both blocks to allow it; otherwise the margins add up, so 10 below and 20
  // above give a gap of 30.
  if (IsMarginCollapsibleBlock(AAbove) && IsMarginCollapsibleBlock(ABelow))
    return CollapseMargins(AAbove.MarginBottom, ABelow.MarginTop);
  return AAbove.MarginBottom + ABelow.MarginTop;
}

// A text block's item where the scene flow places it at ATop.
THtmlPaintItem StructBuildTextItem(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel& AKernel, int32_t AIndex,
                                   float ATop, float AWidth) {
  // Percentage paddings are resolved in a copy, because the caller's block stays in the block list
  // and must keep its unresolved values.
  THtmlLayoutBlock block = ABlock;
  ResolveBlockPercentPaddings(block, std::max(0.0f, AWidth));
  float areaLeft = 0, areaWidth = AWidth;
  TRectF border, content;
  // A block that keeps clear of floats is placed inside the border box the kernel found for it,
  // not across the full width. The width is held at 1 or more so that the placement below gets a
  // usable area.
  if (BlockAvoidsFloats(block) && TryGetKernelBlockBoxes(AKernel, AIndex, border, content)) {
    areaLeft = border.Left;
    areaWidth = std::max(1.0f, border.Width());
  }
  float left = 0, width = 0, contentWidth = 0;
  ResolveBlockHorizontalPlacement(block, AKernel, AIndex, left, width, contentWidth, areaLeft, areaWidth);
  THtmlPaintItem item = BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, left, ATop, width);
  // The relative offset comes last: it shifts the finished item and has no part in the flow
  // position ATop.
  if (block.PositionKind == mpRelative) ApplyRelativePositionOffset(item, block);
  return item;
}

}  // namespace zef::html::detail_structural

using namespace zef::html::detail_structural;

// Carries an unchanged block's item over to a new layout, whose nodes can have other ids. Old and
// new runs are paired by position and the ids in the item are translated through that pairing. On
// false AItem is untouched, since the work is done on a copy. Items with cells or table rows are
// refused, because the ids inside those are not translated here.
bool RebindRetainedPaintItem(const THtmlLayoutBlock& AOldBlock, const THtmlLayoutBlock& ANewBlock, int32_t ANewIndex,
                             THtmlPaintItem& AItem) {
  if (AOldBlock.Runs.size() != ANewBlock.Runs.size() || !AItem.Cells.empty() || !AItem.CellItems.empty() ||
      !AItem.CellRects.empty() || !AItem.TableRowRects.empty())
    return false;
  // The pairing by position holds just while run r has the same kind, text and source span on both
  // sides; one difference makes the item unusable.
  for (size_t r = 0; r < AOldBlock.Runs.size(); ++r) {
    const THtmlLayoutRun &a = AOldBlock.Runs[r], &b = ANewBlock.Runs[r];
    if (a.Kind != b.Kind || a.Text != b.Text || a.SourceTextOffset != b.SourceTextOffset ||
        a.SourceTextLength != b.SourceTextLength)
      return false;
  }
  // Translates an id through the first old run that carries it: with old runs 7, 7, 9 and new runs
  // 12, 12, 14, id 7 becomes 12 and 9 becomes 14. An id that no run carries is left as it is and
  // answers false.
  auto map = [&](uint64_t& AId) {
    for (size_t r = 0; r < AOldBlock.Runs.size(); ++r)
      if (AOldBlock.Runs[r].SourceNodeId == AId) {
        AId = ANewBlock.Runs[r].SourceNodeId;
        return true;
      }
    return false;
  };
  THtmlPaintItem copy = AItem;
  for (THtmlTextLayoutToken& t : copy.TextTokens)
    if (t.SourceNodeId != 0 && !map(t.SourceNodeId)) return false;
  // An item names its block's element, which no run carries: it follows the block.
  if (copy.SourceNodeId != 0 && !map(copy.SourceNodeId)) {
    if (copy.SourceNodeId != AOldBlock.SourceNodeId) return false;
    copy.SourceNodeId = ANewBlock.SourceNodeId;
  }
  copy.SourceBlockIndex = ANewIndex;
  AItem = std::move(copy);
  return true;
}

// Gives blocks from a separately laid out fragment the paths they need inside the document. The
// first block takes over the edited block's identity; a following one gets a path made from the
// caret's node id. The caller admits two blocks at most, so that made path is given out once per
// edit.
void RebindFragmentBlockPaths(const THtmlLayoutBlock& AEdited, uint64_t ACaretNodeId,
                              std::vector<THtmlLayoutBlock>& ANewBlocks) {
  const std::u16string& parent = AEdited.ParentNodePath;
  for (size_t k = 0; k < ANewBlocks.size(); ++k) {
    THtmlLayoutBlock& b = ANewBlocks[k];
    // The fragment's own paths are kept before they are overwritten, because the formatting
    // context is recognised by comparing with them.
    const std::u16string oldSource = b.SourceNodePath, oldParent = b.ParentNodePath;
    if (k == 0) {
      b.SourceNodePath = AEdited.SourceNodePath;
    } else {
      b.SourceNodePath = parent;
      if (!parent.empty()) b.SourceNodePath += u"/";
      // With parent "body/div" and caret node 42 the path becomes "body/div/block[zef-editor-42]";
      // an empty parent leaves out the slash.
      const std::string id = std::to_string(ACaretNodeId);
      b.SourceNodePath += u"block[zef-editor-" + std::u16string(id.begin(), id.end()) + u"]";
    }
    b.ParentNodePath = parent;
    // A context that named the block itself follows the block's new path, one that named its
    // parent follows the new parent, and another path stays. The block's own path is tested first
    // and wins when both old paths are equal.
    if (StructSameIgnoringAsciiCase(b.FormattingContextPath, oldSource))
      b.FormattingContextPath = b.SourceNodePath;
    else if (StructSameIgnoringAsciiCase(b.FormattingContextPath, oldParent))
      b.FormattingContextPath = parent;
  }
}

bool THtmlEditableStructureUpdate::TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange,
                                                                    const THtmlTextSourceRange& ACaretRange,
                                                                    const std::u16string& AUpdatedHtml) {
  return TryApplyParagraph(ARange, ACaretRange, AUpdatedHtml, AUpdatedHtml, false);
}

bool THtmlEditableStructureUpdate::TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange,
                                                                     const THtmlTextSourceRange& ACaretRange,
                                                                     const std::u16string& AUpdatedHtml,
                                                                     const std::u16string& AFragmentHtml) {
  // AUpdatedHtml may be empty here: the host's HTML is then left as it was and the trace reports
  // the snapshot as deferred.
  return TryApplyParagraph(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, true);
}

bool THtmlEditableStructureUpdate::TryApplyParagraph(const THtmlTextSourceRange& ARange,
                                                     const THtmlTextSourceRange& ACaretRange,
                                                     const std::u16string& AUpdatedHtml,
                                                     const std::u16string& AFragmentHtml, bool AFragmentMode) {
  // The range must be a bare position inside one known node, so a selection with text in it is
  // refused. Node id 0 stands for no node.
  if (!St.Editable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId ||
      ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 || StructBlank(AFragmentHtml))
    return false;
  // Whole-document mode also needs the complete HTML and a host without embedded styles; fragment
  // mode skips both tests.
  if (!AFragmentMode && (StructBlank(AUpdatedHtml) || !StructBlank(FHost.EditableEmbeddedStyles()))) return false;
  // One index is used for blocks and items below, so lists of different length cannot be handled.
  if (FBlocks.empty() || S.Items.size() != FBlocks.size() || !S.LayoutKernel) return false;

  // The edited block: the cached run when it still carries the node, else exactly one run.
  int32_t edited = -1;
  // The cached place is a hint from an earlier edit. It is used if it names a block's own run,
  // both indexes are still in range and that run still carries the node.
  if (FCache.NodeId == ARange.StartNodeId && FCache.CellIndex < 0 && StructValid(FCache.BlockIndex, FBlocks.size()) &&
      StructValid(FCache.RunIndex, FBlocks[static_cast<size_t>(FCache.BlockIndex)].Runs.size()) &&
      FBlocks[static_cast<size_t>(FCache.BlockIndex)].Runs[static_cast<size_t>(FCache.RunIndex)].SourceNodeId ==
          ARange.StartNodeId) {
    edited = FCache.BlockIndex;
  } else {
    // Runs are counted, not blocks: a node spread over two runs is refused even when both lie in
    // the same block.
    int32_t matches = 0;
    for (size_t b = 0; b < FBlocks.size(); ++b)
      for (const THtmlLayoutRun& run : FBlocks[b].Runs)
        if (run.SourceNodeId == ARange.StartNodeId) {
          edited = static_cast<int32_t>(b);
          ++matches;
        }
    if (matches != 1) return false;
  }
  const THtmlLayoutBlock& editedBlock = FBlocks[static_cast<size_t>(edited)];
  const THtmlPaintItem& editedItem = S.Items[static_cast<size_t>(edited)];
  // The replacement is built as one plain text item in normal flow, so floats, absolutely
  // positioned blocks, nested HTML and cells are refused, as is an item that stands for several
  // blocks.
  if (editedItem.Kind != mpiText || editedItem.SourceBlockIndex != edited || editedItem.SourceBlockCount != 1 ||
      editedBlock.FloatKind != mfNone || editedBlock.PositionKind == mpAbsolute ||
      !StructBlank(editedBlock.NestedHtml) || !editedBlock.Cells.empty() || !editedBlock.CellItems.empty())
    return false;

  // total runs on to the last retained item, while phase is restarted for the separate steps.
  const auto total = std::chrono::steady_clock::now();
  auto phase = total;
  const float width = FHost.EditableLayoutWidth();
  std::vector<THtmlLayoutBlock> laid = BuildHtmlLayout(AFragmentHtml, u"", width, 0);
  const int64_t fragmentMs = StructElapsedMs(phase);
  std::vector<THtmlLayoutBlock> combined;
  int32_t delta = 0;
  if (AFragmentMode) {
    // One block means the paragraph was rewritten, two mean it was split; other results do not fit
    // this update.
    if (laid.empty() || laid.size() > 2) return false;
    // The fragment's levels start from its own root. With the edited block at level 3 and the
    // fragment's first block at 1 the shift is 2, and a second block at 1 also lands on 3.
    const int32_t levelShift = editedBlock.Level - laid.front().Level;
    for (THtmlLayoutBlock& b : laid) b.Level += levelShift;
    RebindFragmentBlockPaths(editedBlock, ACaretRange.StartNodeId, laid);
    delta = static_cast<int32_t>(laid.size()) - 1;
    combined.reserve(FBlocks.size() + static_cast<size_t>(delta));
    combined.insert(combined.end(), FBlocks.begin(), FBlocks.begin() + edited);
    combined.insert(combined.end(), laid.begin(), laid.end());
    combined.insert(combined.end(), FBlocks.begin() + edited + 1, FBlocks.end());
  } else {
    // The counts are made signed before the subtraction, so that a layout with fewer blocks gives
    // a negative delta and is refused below instead of wrapping round.
    delta = static_cast<int32_t>(laid.size()) - static_cast<int32_t>(FBlocks.size());
    combined = std::move(laid);
  }
  if (delta < 0 || delta > 1 || !StructValid(edited + delta, combined.size()) ||
      combined.size() != FBlocks.size() + static_cast<size_t>(delta))
    return false;
  // Blocks outside the edit must keep their kind. Those after it are compared delta places further
  // on: with edited 2 and delta 1, old block 3 is checked against new block 4.
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const int32_t ii = static_cast<int32_t>(i);
    if (ii == edited) continue;
    const size_t j = ii < edited ? i : i + static_cast<size_t>(delta);
    if (combined[j].Kind != FBlocks[i].Kind) return false;
  }
  for (int32_t k = 0; k <= delta; ++k)
    if (combined[static_cast<size_t>(edited + k)].Kind != editedBlock.Kind) return false;

  phase = std::chrono::steady_clock::now();
  // The kernel covers the complete new list, since the retained blocks are measured against it
  // too.
  const THtmlLayoutKernel newKernel = BuildHtmlLayoutKernel(combined, width);
  const int64_t kernelMs = StructElapsedMs(phase);
  std::vector<THtmlPaintItem> items(combined.size());

  // The edited items where the flow puts them: the first at the old item's top, the second one
  // gap below it; the blocks after them move by how much further down the last one ends.
  phase = std::chrono::steady_clock::now();
  const THtmlLayoutKernel& oldKernel = *S.LayoutKernel;
  float top = editedItem.Rect.Top;
  // A relatively positioned item's rectangle already includes its offset, which
  // StructBuildTextItem will apply again. An empty probe item reveals the offset, and taking it
  // off gives the flow position: a top of 110 with an offset of 10 starts at 100.
  if (editedBlock.PositionKind == mpRelative) {
    THtmlPaintItem probe;
    ApplyRelativePositionOffset(probe, editedBlock);
    top -= probe.Rect.Top;
  }
  for (int32_t k = 0; k <= delta; ++k) {
    const int32_t index = edited + k;
    const THtmlLayoutBlock& block = combined[static_cast<size_t>(index)];
    TRectF border, content;
    if (!TryGetKernelBlockBoxes(newKernel, index, border, content)) return false;
    // The second half of a split hangs below the first: if that one ends at 120 and the gap is 10,
    // it starts at 130.
    if (k > 0) top = items[static_cast<size_t>(index - 1)].Rect.Bottom + StructFlowGap(combined[static_cast<size_t>(index - 1)], block);
    THtmlPaintItem item = StructBuildTextItem(block, newKernel, index, top, width);
    if (item.Kind != mpiText || item.TextTokens.empty()) return false;
    // The builder does not know the block's place in the list. The next structural edit checks
    // SourceBlockIndex and SourceBlockCount before it accepts an item.
    item.PaintOrder = item.SourceBlockIndex = index;
    item.SourceBlockCount = 1;
    items[static_cast<size_t>(index)] = std::move(item);
  }
  const int64_t editedMs = StructElapsedMs(phase);
  phase = std::chrono::steady_clock::now();
  const THtmlPaintItem& lastEdited = items[static_cast<size_t>(edited + delta)];
  // How far the following flow blocks move. If the old item ended at 120 and the last new one ends
  // at 150, that is 30; if the gap to the next block also grows from 10 to 16, dy becomes 36.
  // Without a next block the gap plays no part.
  float dy = lastEdited.Rect.Bottom - editedItem.Rect.Bottom;
  if (StructValid(edited + 1, FBlocks.size()))
    dy += StructFlowGap(combined[static_cast<size_t>(edited + delta)], FBlocks[static_cast<size_t>(edited + 1)]) -
          StructFlowGap(editedBlock, FBlocks[static_cast<size_t>(edited + 1)]);
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const int32_t ii = static_cast<int32_t>(i);
    if (ii == edited) continue;
    const int32_t j = ii < edited ? ii : ii + delta;
    THtmlPaintItem copy = S.Items[i];
    // In fragment mode the other blocks are the cached ones with their node ids, so the index is
    // enough. A whole new layout needs the ids translated.
    if (AFragmentMode)
      copy.SourceBlockIndex = j;
    else if (!RebindRetainedPaintItem(FBlocks[i], combined[static_cast<size_t>(j)], j, copy))
      return false;
    TRectF oldBox, newBox, content;
    // A retained item is moved but not laid out again, so its box must have kept its size within
    // the tolerance. This covers the blocks before the edit as well.
    if (!TryGetKernelBlockBoxes(oldKernel, ii, oldBox, content) || !TryGetKernelBlockBoxes(newKernel, j, newBox, content) ||
        std::fabs(oldBox.Width() - newBox.Width()) > kPartialGeometryTolerance ||
        std::fabs(oldBox.Height() - newBox.Height()) > kPartialGeometryTolerance)
      return false;
    // Blocks before the edit stay where they are. Later flow blocks move by dy, whereas an
    // absolutely positioned one follows its own kernel box, which need not move with the flow.
    if (ii > edited) {
      const TPointF offset = IsAbsolutelyPositionedBlock(FBlocks[i])
                                 ? TPointF{newBox.Left - oldBox.Left, newBox.Top - oldBox.Top}
                                 : TPointF{0, dy};
      OffsetPaintItem(copy, offset.X, offset.Y);
      for (THtmlPaintTableCellMeta& cell : copy.TableCells) cell.Rect = OffsetSceneRect(cell.Rect, offset);
    }
    copy.PaintOrder = j;
    items[static_cast<size_t>(j)] = std::move(copy);
  }
  const int64_t retainedMs = StructElapsedMs(phase);
  const int64_t itemsMs = StructElapsedMs(total);

  // Commit.
  if (!AUpdatedHtml.empty()) FHost.SetEditedHtml(AUpdatedHtml);
  // Replacing the arrays ends the life of what editedBlock, editedItem and oldKernel refer to, so
  // none of them may be used from here on.
  FBlocks = std::move(combined);
  // The kernel is held as a shared constant object; a new one is installed and the old one is left
  // unchanged for other holders.
  S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(newKernel);
  S.Items = std::move(items);
  FHost.DropLogicalTextNodeIds();
  FHost.RaiseEditGenerations();
  St.LastRejectReason.clear();
  St.SelectionTokensValid = false;
  // The cached indexes described the old block list, so the next edit has to search again.
  FCache = {};
  FHost.CancelObjectGestures();
  const auto layers = std::chrono::steady_clock::now();
  PrepareSceneItemOrder(S.Items);
  BuildPaintLayers(S, AFragmentMode);
  const int64_t layersMs = StructElapsedMs(layers);
  float height = 0;
  // The new document height is the lowest bottom edge of the items, and 0 at the least.
  for (const THtmlPaintItem& item : S.Items) height = std::max(height, item.Rect.Bottom);
  FHost.StructuralUpdateCommitted(height);
  char trace[320];
  // snprintf cuts the text off at the buffer's size. The items figure spans the whole preparation
  // and so contains the layout, kernel, edited and retained times listed after it.
  std::snprintf(trace, sizeof trace,
                "editable-structure blocks=%d delta=%d fragment=%s snapshot=%s items=%d fragment_layout=%dms "
                "kernel=%dms retained=%dms edited=%dms layers=%d",
                static_cast<int>(FBlocks.size()), static_cast<int>(delta), AFragmentMode ? "True" : "False",
                AUpdatedHtml.empty() ? "deferred" : "current", static_cast<int>(itemsMs), static_cast<int>(fragmentMs),
                static_cast<int>(kernelMs), static_cast<int>(retainedMs), static_cast<int>(editedMs),
                static_cast<int>(layersMs));
  St.LastLoadTrace = trace;
  return FHost.PlaceCaretAtSourceRange(ACaretRange);
}
