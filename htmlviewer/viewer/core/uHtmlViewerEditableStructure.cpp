/*
 * Applies a structural edit at a caret, such as a paragraph split, to the blocks, paint items and
 * selection tokens at hand, reusing the items the edit doesn't touch. A whole updated document
 * goes straight to the paragraph path; a fragment is tried as a table first and as a paragraph
 * only if the table path applied nothing. The paragraph path builds everything aside and replaces
 * blocks, kernel and items together once every check has passed. The table path swaps in new row
 * blocks, marks the table's root fragment dirty and leaves the layout to the host's lifecycle.
 * Both finish by placing the caret.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerEditableUpdate.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerPartialLayout.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

namespace zef::html::detail_structural {

bool StructValid(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

// Empty text is blank too. U+00A0 isn't, so a paragraph holding only the placeholder character
// counts as content.
bool StructBlank(const std::u16string& AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t C) { return C == u' ' || (C >= 9 && C <= 13); });
}

// Folds a to z only; other letters must match exactly. The size test lets one index serve both
// texts.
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
  // Only two collapsible blocks share their margins; otherwise both count, so 10 above and 16
  // below give 26.
  if (IsMarginCollapsibleBlock(AAbove) && IsMarginCollapsibleBlock(ABelow))
    return CollapseMargins(AAbove.MarginBottom, ABelow.MarginTop);
  return AAbove.MarginBottom + ABelow.MarginTop;
}

// A text block's item where the scene flow places it at ATop.
THtmlPaintItem StructBuildTextItem(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel& AKernel, int32_t AIndex,
                                   float ATop, float AWidth) {
  // Worked on as a copy, because resolving the percent paddings changes the block.
  THtmlLayoutBlock block = ABlock;
  ResolveBlockPercentPaddings(block, std::max(0.0f, AWidth));
  float areaLeft = 0, areaWidth = AWidth;
  TRectF border, content;
  // A block that avoids floats takes its left edge and width from the kernel's border box, at
  // least 1 wide; any other block starts from the full layout width at 0.
  if (BlockAvoidsFloats(block) && TryGetKernelBlockBoxes(AKernel, AIndex, border, content)) {
    areaLeft = border.Left;
    areaWidth = std::max(1.0f, border.Width());
  }
  float left = 0, width = 0, contentWidth = 0;
  ResolveBlockHorizontalPlacement(block, AKernel, AIndex, left, width, contentWidth, areaLeft, areaWidth);
  THtmlPaintItem item = BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, left, ATop, width);
  // Applied last, on top of the flow position. The caller therefore passes a top from which the
  // relative offset has been removed.
  if (block.PositionKind == mpRelative)
    ApplyRelativePositionOffset(item, block, KernelContainingWidth(block, AKernel, AIndex, AWidth));
  return item;
}

// After a split into two items: the saved selection tokens with the second item's tokens put
// after the last token of the edited node, and the later tokens moved as their items moved. The
// edited item's own tokens must equal the saved ones of its node (a split at the end of the
// paragraph); a split inside it changes them, and the list is then built anew. AIdMap gives the
// updated document's node id of every saved one (empty: the ids stay); an unmapped id refuses.
bool RebindSelectionTokensAfterSplit(const THtmlSelectableTokens& ASavedTokens,
                                     const std::vector<THtmlPaintItem>& AOldItems,
                                     const std::vector<THtmlPaintItem>& ANewItems, int32_t AEdited,
                                     uint64_t AStartNodeId, uint64_t ACaretNodeId,
                                     const std::unordered_map<uint64_t, uint64_t>& AIdMap, THtmlSelectableTokens& AOut) {
  AOut.clear();
  // Ids are translated in a copy, so a refusal leaves the caller's tokens as they were.
  THtmlSelectableTokens saved = ASavedTokens;
  uint64_t startId = AStartNodeId;
  if (!AIdMap.empty()) {
    const auto start = AIdMap.find(AStartNodeId);
    if (start == AIdMap.end()) return false;
    startId = start->second;
    // Translating first lets all comparisons below work with the new ids. A token with id 0 names
    // no node and stays as it is.
    for (THtmlSelectableTextToken& t : saved) {
      if (t.SourceNodeId == 0) continue;
      const auto found = AIdMap.find(t.SourceNodeId);
      if (found == AIdMap.end()) return false;
      t.SourceNodeId = found->second;
    }
  }
  const auto second = static_cast<size_t>(AEdited) + 1;
  // The new list must be exactly one item longer, for example 5 old items and 6 new ones, and the
  // second half must have tokens to insert.
  if (AEdited < 0 || second >= ANewItems.size() || ANewItems[second].TextTokens.empty() ||
      AOldItems.size() + 1 != ANewItems.size() || AStartNodeId == 0)
    return false;
  // The size stands for "not found". With saved nodes 7, 8, 8, 9 and start node 8, first becomes 1
  // and insert 3, the place right after the node's last token.
  size_t first = saved.size(), insert = saved.size();
  for (size_t i = 0; i < saved.size(); ++i)
    if (saved[i].SourceNodeId == startId) {
      if (first == saved.size()) first = i;
      insert = i + 1;
    }
  if (first == saved.size()) return false;
  // The edited item's tokens of that node must be the saved ones.
  size_t at = first;
  // Stays true until a token converts, so skipped tokens don't use up the start of the item.
  bool starts = true;
  for (const THtmlTextLayoutToken& t : ANewItems[static_cast<size_t>(AEdited)].TextTokens) {
    THtmlSelectableTextToken made;
    if (!TryMakeSelectableTextToken(t, starts, made)) continue;
    starts = false;
    if (made.SourceNodeId != startId) continue;
    // Tokens are compared one for one from first up to insert: a surplus fails here, a shortage at
    // the check after the loop.
    if (at >= insert || !SameSelectableToken(made, saved[at])) return false;
    ++at;
  }
  if (at != insert) return false;
  THtmlSelectableTokens added;
  for (const THtmlTextLayoutToken& t : ANewItems[second].TextTokens) {
    THtmlSelectableTextToken made;
    if (!TryMakeSelectableTextToken(t, added.empty(), made)) continue;
    // Only tokens of the caret's node may make up the second half; a half that mixes nodes is
    // refused.
    if (made.SourceNodeId != ACaretNodeId) return false;
    added.push_back(std::move(made));
  }
  if (added.empty()) return false;
  // Items before the split stay, the later ones move by one common offset.
  bool haveOffset = false;
  // Stays zero when the edited item is the last one, as nothing after it has to move.
  TPointF offset{0, 0};
  for (size_t l = 0; l < AOldItems.size(); ++l) {
    if (static_cast<int32_t>(l) == AEdited) continue;
    const bool after = static_cast<int32_t>(l) > AEdited;
    const TRectF& o = AOldItems[l].Rect;
    // An item after the edited one sits one place further on in the new list: with item 2 edited,
    // old item 3 is compared with new item 4.
    const TRectF& n = ANewItems[after ? l + 1 : l].Rect;
    const TPointF d{n.Left - o.Left, n.Top - o.Top};
    if (!after) {
      // Items before the edit may not have moved at all, as their tokens are copied without a
      // shift.
      if (std::fabs(d.X) > kPartialGeometryTolerance || std::fabs(d.Y) > kPartialGeometryTolerance) return false;
    } else if (!haveOffset) {
      // The first later item sets the offset and the others must agree with it, since one shift is
      // applied to all later tokens. An absolutely positioned item that stayed put while the rest
      // moved down leads to a refusal.
      offset = d;
      haveOffset = true;
    } else if (std::fabs(d.X - offset.X) > kPartialGeometryTolerance ||
               std::fabs(d.Y - offset.Y) > kPartialGeometryTolerance) {
      return false;
    }
  }
  AOut.reserve(saved.size() + added.size());
  AOut.insert(AOut.end(), saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(insert));
  AOut.insert(AOut.end(), added.begin(), added.end());
  for (size_t i = insert; i < saved.size(); ++i) {
    THtmlSelectableTextToken t = saved[i];
    t.Rect = OffsetSceneRect(t.Rect, offset);
    // The line origin is kept apart from the rectangle and has to move with it.
    t.LineOriginX += offset.X;
    AOut.push_back(std::move(t));
  }
  return true;
}

}  // namespace zef::html::detail_structural

using namespace zef::html::detail_structural;

// Makes a kept item usable with the renumbered document: runs at the same position must agree in
// kind, text and source span, and then each old node id is replaced by the new one of that
// position.
bool RebindRetainedPaintItem(const THtmlLayoutBlock& AOldBlock, const THtmlLayoutBlock& ANewBlock, int32_t ANewIndex,
                             THtmlPaintItem& AItem) {
  // Items with table content are refused, as the mapping below covers only text tokens and the
  // item's own id.
  if (AOldBlock.Runs.size() != ANewBlock.Runs.size() || !AItem.Table().Cells.empty() ||
      !AItem.Table().CellItems.empty() || !AItem.Table().CellRects.empty() || !AItem.Table().TableRowRects.empty())
    return false;
  for (size_t r = 0; r < AOldBlock.Runs.size(); ++r) {
    const THtmlLayoutRun &a = AOldBlock.Runs[r], &b = ANewBlock.Runs[r];
    if (a.Kind != b.Kind || a.Text != b.Text || a.SourceTextOffset != b.SourceTextOffset ||
        a.SourceTextLength != b.SourceTextLength)
      return false;
  }
  // Finds the first run with the old id and takes the new id from the same position; when several
  // runs share an id, the first decides.
  auto map = [&](uint64_t& AId) {
    for (size_t r = 0; r < AOldBlock.Runs.size(); ++r)
      if (AOldBlock.Runs[r].SourceNodeId == AId) {
        AId = ANewBlock.Runs[r].SourceNodeId;
        return true;
      }
    return false;
  };
  // Changed as a copy and moved back at the end, so a refusal halfway leaves no item with mixed
  // ids.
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

// The fragment was laid out on its own, so its paths don't fit the document. The first block takes
// over the edited block's path, and a further one gets a path of its own under the same parent.
void RebindFragmentBlockPaths(const THtmlLayoutBlock& AEdited, uint64_t ACaretNodeId,
                              std::vector<THtmlLayoutBlock>& ANewBlocks) {
  const THtmlSharedPath& parent = AEdited.ParentNodePath;
  for (size_t k = 0; k < ANewBlocks.size(); ++k) {
    THtmlLayoutBlock& b = ANewBlocks[k];
    // Read before they are overwritten, because the formatting context is compared with them
    // below.
    const std::u16string oldSource = b.SourceNodePath.Text(), oldParent = b.ParentNodePath.Text();
    if (k == 0) {
      b.SourceNodePath = AEdited.SourceNodePath;
    } else {
      const std::string id = std::to_string(ACaretNodeId);
      // Built from the caret's node id, so it differs from the first block's step: node 42 gives
      // "block[zef-editor-42]", placed after the parent path and a slash when there is a parent.
      const std::u16string step = u"block[zef-editor-" + std::u16string(id.begin(), id.end()) + u"]";
      b.SourceNodePath = parent.empty() ? THtmlSharedPath(step) : parent + (u"/" + step);
    }
    b.ParentNodePath = parent;
    const std::u16string context = b.FormattingContextPath.Text();
    // A context that was the block itself or its parent follows to the new path; any other context
    // stays as laid out.
    if (StructSameIgnoringAsciiCase(context, oldSource))
      b.FormattingContextPath = b.SourceNodePath;
    else if (StructSameIgnoringAsciiCase(context, oldParent))
      b.FormattingContextPath = parent;
  }
}

bool THtmlEditableStructureUpdate::TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange,
                                                                    const THtmlTextSourceRange& ACaretRange,
                                                                    const std::u16string& AUpdatedHtml) {
  // The whole document serves both as the text to store and as the text to lay out.
  return TryApplyParagraph(ARange, ACaretRange, AUpdatedHtml, AUpdatedHtml, false);
}

bool THtmlEditableStructureUpdate::TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange,
                                                                     const THtmlTextSourceRange& ACaretRange,
                                                                     const std::u16string& AUpdatedHtml,
                                                                     const std::u16string& AFragmentHtml) {
  // Tells a table path that did nothing from one that replaced the rows but couldn't place the
  // caret. In the second case the paragraph path would work on blocks that have already changed.
  bool applied = false;
  const bool placed = TryApplyTableStructure(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, applied);
  // A table update that was applied but could not place the caret is done all the same.
  if (applied) return placed;
  // The updated document may be empty here; the stored HTML is then left alone and the trace says
  // "deferred".
  return TryApplyParagraph(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, true);
}

bool THtmlEditableStructureUpdate::TryApplyParagraph(const THtmlTextSourceRange& ARange,
                                                     const THtmlTextSourceRange& ACaretRange,
                                                     const std::u16string& AUpdatedHtml,
                                                     const std::u16string& AFragmentHtml, bool AFragmentMode) {
  // Only a caret inside one node is handled: start and end must be the same place, and the node
  // that receives the new caret must be known.
  if (!St.Editable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId ||
      ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 || StructBlank(AFragmentHtml))
    return false;
  if (!AFragmentMode && (StructBlank(AUpdatedHtml) || !StructBlank(FHost.EditableEmbeddedStyles()))) return false;
  // One index is used for both blocks and items all the way down, which works only while the two
  // lists match one to one.
  if (FBlocks.empty() || S.Items.size() != FBlocks.size() || !S.LayoutKernel) return false;

  // The edited block: the cached run when it still carries the node, else exactly one run.
  int32_t edited = -1;
  // The cache may stem from earlier blocks, so each index is checked before it is used as a
  // subscript and the run's node id is compared last. A cell index of 0 or more means a run inside
  // a table cell, which isn't handled here.
  if (FCache.NodeId == ARange.StartNodeId && FCache.CellIndex < 0 && StructValid(FCache.BlockIndex, FBlocks.size()) &&
      StructValid(FCache.RunIndex, FBlocks[static_cast<size_t>(FCache.BlockIndex)].Runs.size()) &&
      FBlocks[static_cast<size_t>(FCache.BlockIndex)].Runs[static_cast<size_t>(FCache.RunIndex)].SourceNodeId ==
          ARange.StartNodeId) {
    edited = FCache.BlockIndex;
  } else {
    int32_t matches = 0;
    for (size_t b = 0; b < FBlocks.size(); ++b)
      for (const THtmlLayoutRun& run : FBlocks[b].Runs)
        if (run.SourceNodeId == ARange.StartNodeId) {
          edited = static_cast<int32_t>(b);
          ++matches;
        }
    if (matches != 1) return false;
  }
  // Both refer into the live lists, so they mustn't be read once the commit has replaced those
  // lists.
  const THtmlLayoutBlock& editedBlock = FBlocks[static_cast<size_t>(edited)];
  const THtmlPaintItem& editedItem = S.Items[static_cast<size_t>(edited)];
  // Stacking by top and gap is valid only for a plain text block in the flow, so floats, absolute
  // blocks, nested HTML and cells are refused, and so is an item that stands for more than this
  // one block.
  if (editedItem.Kind != mpiText || editedItem.SourceBlockIndex != edited || editedItem.SourceBlockCount != 1 ||
      editedBlock.FloatKind != mfNone || editedBlock.PositionKind == mpAbsolute ||
      !StructBlank(editedBlock.NestedHtml) || !editedBlock.Cells.empty() || !editedBlock.CellItems.empty())
    return false;

  const auto total = std::chrono::steady_clock::now();
  auto phase = total;
  const float width = FHost.EditableLayoutWidth();
  std::vector<THtmlLayoutBlock> laid = BuildHtmlLayout(AFragmentHtml, u"", width, 0);
  const int64_t fragmentMs = StructElapsedMs(phase);
  std::vector<THtmlLayoutBlock> combined;
  int32_t delta = 0;
  if (AFragmentMode) {
    // One block means the paragraph changed without splitting, two mean a split.
    if (laid.empty() || laid.size() > 2) return false;
    // Levels in the fragment count from its own root: an edited block at level 5 and a fragment
    // starting at 2 shift every fragment block by 3.
    const int32_t levelShift = editedBlock.Level - laid.front().Level;
    for (THtmlLayoutBlock& b : laid) b.Level += levelShift;
    RebindFragmentBlockPaths(editedBlock, ACaretRange.StartNodeId, laid);
    // Number of added blocks, 0 or 1; it is also the distance by which later blocks and items move
    // in their lists.
    delta = static_cast<int32_t>(laid.size()) - 1;
    combined.reserve(FBlocks.size() + static_cast<size_t>(delta));
    combined.insert(combined.end(), FBlocks.begin(), FBlocks.begin() + edited);
    combined.insert(combined.end(), laid.begin(), laid.end());
    combined.insert(combined.end(), FBlocks.begin() + edited + 1, FBlocks.end());
  } else {
    // May come out negative or above 1 here, for instance when the new document has fewer blocks;
    // the check below refuses both.
    delta = static_cast<int32_t>(laid.size()) - static_cast<int32_t>(FBlocks.size());
    combined = std::move(laid);
  }
  if (delta < 0 || delta > 1 || !StructValid(edited + delta, combined.size()) ||
      combined.size() != FBlocks.size() + static_cast<size_t>(delta))
    return false;
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const int32_t ii = static_cast<int32_t>(i);
    if (ii == edited) continue;
    // With block 3 edited and one block added, old block 2 is compared with new block 2 and old
    // block 4 with new block 5.
    const size_t j = ii < edited ? i : i + static_cast<size_t>(delta);
    if (combined[j].Kind != FBlocks[i].Kind) return false;
  }
  // Both halves must be of the edited block's kind, so a split that turns into another kind of
  // block isn't applied.
  for (int32_t k = 0; k <= delta; ++k)
    if (combined[static_cast<size_t>(edited + k)].Kind != editedBlock.Kind) return false;

  phase = std::chrono::steady_clock::now();
  const THtmlLayoutKernel newKernel = BuildHtmlLayoutKernel(combined, width);
  const int64_t kernelMs = StructElapsedMs(phase);
  std::vector<THtmlPaintItem> items(combined.size());

  // The edited items where the flow puts them: the first at the old item's top, the second one
  // gap below it; the blocks after them move by how much further down the last one ends.
  phase = std::chrono::steady_clock::now();
  const THtmlLayoutKernel& oldKernel = *S.LayoutKernel;
  // The stored top includes a relative block's own offset, which building the item adds again. The
  // probe starts at zero and thus yields the offset alone: an item at 108 with an offset of 8 has
  // its flow top at 100.
  float top = editedItem.Rect.Top;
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
    if (k > 0) top = items[static_cast<size_t>(index - 1)].Rect.Bottom + StructFlowGap(combined[static_cast<size_t>(index - 1)], block);
    THtmlPaintItem item = StructBuildTextItem(block, newKernel, index, top, width);
    if (item.Kind != mpiText || item.TextTokens.empty()) return false;
    // Blocks and items match one to one, so the same index serves as paint order and source block.
    item.PaintOrder = item.SourceBlockIndex = index;
    item.SourceBlockCount = 1;
    items[static_cast<size_t>(index)] = std::move(item);
  }
  const int64_t editedMs = StructElapsedMs(phase);
  phase = std::chrono::steady_clock::now();
  const THtmlPaintItem& lastEdited = items[static_cast<size_t>(edited + delta)];
  // The shift is the change of the bottom edge plus the change of the gap to the next block. A
  // bottom that goes from 120 to 156 while the gap goes from 16 to 10 gives 36 - 6 = 30. Without a
  // next block there is no gap to compare.
  float dy = lastEdited.Rect.Bottom - editedItem.Rect.Bottom;
  if (StructValid(edited + 1, FBlocks.size()))
    dy += StructFlowGap(combined[static_cast<size_t>(edited + delta)], FBlocks[static_cast<size_t>(edited + 1)]) -
          StructFlowGap(editedBlock, FBlocks[static_cast<size_t>(edited + 1)]);
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const int32_t ii = static_cast<int32_t>(i);
    if (ii == edited) continue;
    const int32_t j = ii < edited ? ii : ii + delta;
    THtmlPaintItem copy = S.Items[i];
    // In fragment mode the other blocks are the old ones with their ids, so only the index
    // changes. A whole document has new ids, which must be mapped.
    if (AFragmentMode)
      copy.SourceBlockIndex = j;
    else if (!RebindRetainedPaintItem(FBlocks[i], combined[static_cast<size_t>(j)], j, copy))
      return false;
    TRectF oldBox, newBox, content;
    // A kept item is only moved, not laid out again, so its box must have the same size in both
    // kernels; a block whose size changed elsewhere refuses the whole update.
    if (!TryGetKernelBlockBoxes(oldKernel, ii, oldBox, content) || !TryGetKernelBlockBoxes(newKernel, j, newBox, content) ||
        std::fabs(oldBox.Width() - newBox.Width()) > kPartialGeometryTolerance ||
        std::fabs(oldBox.Height() - newBox.Height()) > kPartialGeometryTolerance)
      return false;
    if (ii > edited) {
      // An absolute block isn't pushed by the flow, so it follows its own box in the kernels. The
      // others after the edit move down by dy, and the items before it stay.
      const TPointF offset = IsAbsolutelyPositionedBlock(FBlocks[i])
                                 ? TPointF{newBox.Left - oldBox.Left, newBox.Top - oldBox.Top}
                                 : TPointF{0, dy};
      OffsetPaintItem(copy, offset.X, offset.Y);
      // The rectangles in the cell metadata get the same shift, or they would stay behind the
      // moved item.
      if (copy.TableRecord.Has())
        for (THtmlPaintTableCellMeta& cell : copy.EditTable().TableCells)
          cell.Rect = OffsetSceneRect(cell.Rect, offset);
    }
    copy.PaintOrder = j;
    items[static_cast<size_t>(j)] = std::move(copy);
  }
  const int64_t retainedMs = StructElapsedMs(phase);
  const int64_t itemsMs = StructElapsedMs(total);

  THtmlSelectableTokens rebound;
  bool tokensRebound = false;
  // Only a split can keep the saved tokens. In all other cases the new list stays empty and is
  // stored as not valid.
  if (delta == 1 && St.SelectionTokensValid) {
    // A whole updated document numbers its nodes anew: runs at the same place map old ids to new.
    std::unordered_map<uint64_t, uint64_t> ids;
    if (!AFragmentMode)
      for (size_t i = 0; i < FBlocks.size(); ++i) {
        const int32_t ii = static_cast<int32_t>(i);
        const THtmlLayoutBlock& now = combined[static_cast<size_t>(ii <= edited ? ii : ii + delta)];
        // The edited block may have a different number of runs after the split, so only positions
        // present in both are paired. When an id occurs twice, emplace keeps its first pairing.
        for (size_t r = 0; r < std::min(FBlocks[i].Runs.size(), now.Runs.size()); ++r)
          if (FBlocks[i].Runs[r].SourceNodeId != 0)
            ids.emplace(FBlocks[i].Runs[r].SourceNodeId, now.Runs[r].SourceNodeId);
      }
    // Must run before the commit, as it compares the old items with the new ones. A failure
    // doesn't refuse the update; the tokens are merely marked as not valid.
    tokensRebound = RebindSelectionTokensAfterSplit(St.SelectionTokens, S.Items, items, edited, ARange.StartNodeId,
                                                    ACaretRange.StartNodeId, ids, rebound);
  }

  // Commit.
  if (!AUpdatedHtml.empty()) FHost.SetEditedHtml(AUpdatedHtml);
  // All refusals lie above this point; from here on the update is carried through, so blocks,
  // kernel and items can't end up from different states.
  FBlocks = std::move(combined);
  // A new kernel object is stored instead of changing the old one, so other holders of the old
  // pointer still see the old geometry.
  S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(newKernel);
  S.Items = std::move(items);
  FHost.DropLogicalTextNodeIds();
  FHost.RaiseEditGenerations();
  St.LastRejectReason.clear();
  St.SelectionTokens = std::move(rebound);
  St.SelectionTokensValid = tokensRebound;
  // The cached indexes belong to the replaced blocks.
  FCache = {};
  FHost.CancelObjectGestures();
  const auto layers = std::chrono::steady_clock::now();
  PrepareSceneItemOrder(S.Items.Edit());
  BuildPaintLayers(S, AFragmentMode);
  const int64_t layersMs = StructElapsedMs(layers);
  float height = 0;
  // The content height is the lowest bottom edge of all items, and at least 0.
  for (const THtmlPaintItem& item : S.Items) height = std::max(height, item.Rect.Bottom);
  FHost.StructuralUpdateCommitted(height);
  char trace[320];
  // The items figure is the time since the start, with fragment layout and kernel included, not a
  // number of items; retained and edited are parts of it.
  std::snprintf(trace, sizeof trace,
                "editable-structure blocks=%d delta=%d fragment=%s snapshot=%s items=%d fragment_layout=%dms "
                "kernel=%dms retained=%dms edited=%dms layers=%d",
                static_cast<int>(FBlocks.size()), static_cast<int>(delta), AFragmentMode ? "True" : "False",
                AUpdatedHtml.empty() ? "deferred" : "current", static_cast<int>(itemsMs), static_cast<int>(fragmentMs),
                static_cast<int>(kernelMs), static_cast<int>(retainedMs), static_cast<int>(editedMs),
                static_cast<int>(layersMs));
  St.LastLoadTrace = trace;
  // The result tells only whether the caret was placed; the update itself stays in force either
  // way.
  return FHost.PlaceCaretAtSourceRange(ACaretRange);
}

// ---------------------------------------------------------------------------------------------
// Table structure

namespace zef::html::detail_structural {

// U+2029 marks a paragraph end inside a run and isn't part of the text, so offsets and comparisons
// are made without it.
std::u16string StructWithoutSeparators(const std::u16string& AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (char16_t c : AText)
    if (c != u'\x2029') out += c;
  return out;
}

// For the detail text only: each UTF-16 unit beyond ASCII becomes one question mark, so a
// surrogate pair gives two.
std::string StructUtf8(const std::u16string& AText) {
  std::string out;
  for (char16_t c : AText) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace zef::html::detail_structural

// Source ids and offsets are left out on purpose, as those are what the caller carries over
// between runs that are otherwise equal.
bool SameLayoutRun(const THtmlLayoutRun& A, const THtmlLayoutRun& B) {
  return A.Kind == B.Kind && A.Text == B.Text && A.IsStructuralBreak == B.IsStructuralBreak &&
         A.IsTabStop == B.IsTabStop && A.IsEditorPlaceholder == B.IsEditorPlaceholder;
}

// Compares the content alone; a cell that differs only in its styles counts as the same.
bool SameLayoutCell(const THtmlLayoutCell& A, const THtmlLayoutCell& B) {
  if (A.Text != B.Text || A.ContentHtml != B.ContentHtml || A.NestedHtml != B.NestedHtml || A.ImageUrl != B.ImageUrl ||
      A.Runs.size() != B.Runs.size())
    return false;
  for (size_t r = 0; r < A.Runs.size(); ++r)
    if (!SameLayoutRun(A.Runs[r], B.Runs[r])) return false;
  return true;
}

// Gives the newly laid-out runs of a cell the source ids the document knows. Unchanged runs are
// paired with the old ones in order. In the edited cell the two halves of the split run are then
// found by their text: the first keeps the range's node, the second gets the caret's node. The
// detail text records what was compared, for the refusal reason.
bool RebindCellRuns(const THtmlLayoutCell& AOldCell, THtmlLayoutCell& ANewCell, bool AEdited, int32_t AEditedRun,
                    const THtmlTextSourceRange& ARange, uint64_t ACaretNodeId, std::string& ADetail) {
  ADetail.clear();
  std::vector<THtmlLayoutRun>& runs = ANewCell.Runs;
  size_t cursor = 0;
  for (size_t o = 0; o < AOldCell.Runs.size(); ++o) {
    // The split run has no equal among the new ones and is dealt with further down.
    if (AEdited && static_cast<int32_t>(o) == AEditedRun) continue;
    const THtmlLayoutRun& old = AOldCell.Runs[o];
    for (size_t n = cursor; n < runs.size(); ++n)
      if (SameLayoutRun(old, runs[n])) {
        runs[n].SourceNodeId = old.SourceNodeId;
        runs[n].SourceTextOffset = old.SourceTextOffset;
        runs[n].SourceTextLength = old.SourceTextLength;
        // The search goes on after the last match, so equal runs pair up in order, first with
        // first and second with second. An old run without a match leaves the cursor where it was.
        cursor = n + 1;
        break;
      }
  }
  // An unedited cell is accepted when the number of runs is unchanged.
  if (!AEdited) return AOldCell.Runs.size() == runs.size();
  if (!StructValid(AEditedRun, AOldCell.Runs.size())) return false;
  const THtmlLayoutRun& editedRun = AOldCell.Runs[static_cast<size_t>(AEditedRun)];
  if (editedRun.Kind != mlrText) return false;
  // Splitting an empty paragraph can come back as a single run that holds both empty paragraphs.
  // It is cut after the separator, so U+00A0 U+2029 U+00A0 becomes U+00A0 U+2029 and U+00A0.
  // Longer text without a separator is replaced by the same pair, and a single character stays one
  // run.
  if (editedRun.IsEditorPlaceholder && runs.size() == 1) {
    const THtmlLayoutRun t = runs[0];
    const size_t sep = t.Text.find(u'\x2029');
    THtmlLayoutRun first = t, second = t;
    first.IsEditorPlaceholder = second.IsEditorPlaceholder = true;
    if (sep != std::u16string::npos) {
      first.Text = t.Text.substr(0, sep + 1);
      second.Text = t.Text.substr(sep + 1);
      runs = {first, second};
    } else if (t.Text.size() > 1) {
      first.Text = u"\x00A0\x2029";
      first.PreserveLineBreaks = true;
      second.Text = u"\x00A0";
      runs = {first, second};
    }
  }
  // The offset is turned from the node's count into the run's: range offset 12 in a run that
  // starts at 7 gives 5, which splits "Hello world" into "Hello" and " world". A placeholder
  // counts as empty text, so there only a split at 0 passes.
  const int64_t split = static_cast<int64_t>(ARange.StartTextOffset) - editedRun.SourceTextOffset;
  const std::u16string oldText = editedRun.IsEditorPlaceholder ? std::u16string() : StructWithoutSeparators(editedRun.Text);
  if (split < 0 || split > static_cast<int64_t>(oldText.size())) return false;
  const std::u16string prefix = oldText.substr(0, static_cast<size_t>(split));
  const std::u16string suffix = oldText.substr(static_cast<size_t>(split));
  char head[96];
  std::snprintf(head, sizeof head, "old=%d new=%d", static_cast<int>(AOldCell.Runs.size()), static_cast<int>(runs.size()));
  ADetail = "prefix=" + StructUtf8(prefix) + " suffix=" + StructUtf8(suffix) + " " + head;
  int32_t prefixRun = -1, suffixRun = -1;
  // A break is either a run of its own or a U+2029 inside a text run. In the second case it takes
  // effect from the next run on, as the run holding it still belongs to the paragraph before.
  bool seenBreak = false, breakAfterThis = false;
  for (size_t j = 0; j < runs.size(); ++j) {
    if (breakAfterThis) seenBreak = true;
    breakAfterThis = false;
    const THtmlLayoutRun& run = runs[j];
    const std::u16string text = StructWithoutSeparators(run.Text);
    if (run.IsStructuralBreak) {
      ADetail += " [" + std::to_string(j) + ":break:" + StructUtf8(run.Text) + "]";
      seenBreak = true;
      continue;
    }
    ADetail += " [" + std::to_string(j) + ":text:" + StructUtf8(text) + ":ph=" +
               (run.IsEditorPlaceholder ? "True" : "False") + "]";
    // The first half is looked for only before the first break and the second only after it. An
    // empty half has no text to compare and is recognised by a placeholder run.
    if (!seenBreak && prefixRun < 0 &&
        ((!prefix.empty() && text == prefix) || (prefix.empty() && run.IsEditorPlaceholder)))
      prefixRun = static_cast<int32_t>(j);
    else if (seenBreak && ((!suffix.empty() && text == suffix) || (suffix.empty() && run.IsEditorPlaceholder))) {
      suffixRun = static_cast<int32_t>(j);
      break;
    }
    if (run.Text.find(u'\x2029') != std::u16string::npos) breakAfterThis = true;
  }
  if (suffixRun < 0 && prefixRun >= 0 && suffix.empty()) {
    // Split at the end: the edited run ends its paragraph and an empty placeholder follows.
    std::vector<THtmlLayoutRun> rebuilt = AOldCell.Runs;
    // Built on the old runs, so the others keep their ids. The first half comes from the new
    // layout if a break was found there; otherwise it is the old run cut to the prefix, with the
    // separator added.
    THtmlLayoutRun head = seenBreak ? runs[static_cast<size_t>(prefixRun)] : editedRun;
    if (!seenBreak) head.Text = prefix + u"\x2029";
    head.PreserveLineBreaks = true;
    head.IsEditorPlaceholder = prefix.empty();
    head.SourceNodeId = ARange.StartNodeId;
    // Counts the text without the separator, so "Hello" gives 5.
    head.SourceTextLength = static_cast<int32_t>(prefix.size());
    THtmlLayoutRun tail = editedRun;
    tail.Text = u"\x00A0";
    tail.PreserveLineBreaks = false;
    tail.IsEditorPlaceholder = true;
    // The new paragraph is a node of its own, so its offsets start at 0, and its single U+00A0
    // gives length 1.
    tail.SourceNodeId = ACaretNodeId;
    tail.SourceTextOffset = 0;
    tail.SourceTextLength = 1;
    rebuilt[static_cast<size_t>(AEditedRun)] = head;
    // Old runs A, B, C with B edited become A, the first half of B, the placeholder, C.
    rebuilt.insert(rebuilt.begin() + AEditedRun + 1, tail);
    runs = std::move(rebuilt);
    return true;
  }
  if (suffixRun >= 0) {
    // The first half may be missing here; its run then keeps the ids from the layout, and the
    // second half alone is enough to succeed.
    if (prefixRun >= 0) {
      THtmlLayoutRun& p = runs[static_cast<size_t>(prefixRun)];
      p.SourceNodeId = ARange.StartNodeId;
      p.SourceTextOffset = editedRun.SourceTextOffset;
      p.SourceTextLength = static_cast<int32_t>(p.IsEditorPlaceholder ? StructWithoutSeparators(p.Text).size()
                                                                      : prefix.size());
    }
    THtmlLayoutRun& q = runs[static_cast<size_t>(suffixRun)];
    q.SourceNodeId = ACaretNodeId;
    q.SourceTextOffset = 0;
    // A placeholder has one character although the suffix is empty, so its own text is measured:
    // length 1 rather than 0.
    q.SourceTextLength =
        static_cast<int32_t>(q.IsEditorPlaceholder ? StructWithoutSeparators(q.Text).size() : suffix.size());
    return true;
  }
  return false;
}

// Returns false in each case, so a caller can refuse and record the reason in one statement. It is
// called only before anything in the blocks or the scene has changed.
bool THtmlEditableStructureUpdate::RefuseTable(const std::string& AReason) {
  St.LastRejectReason = "table-structure-" + AReason;
  return false;
}

bool THtmlEditableStructureUpdate::TryApplyTableStructure(const THtmlTextSourceRange& ARange,
                                                         const THtmlTextSourceRange& ACaretRange,
                                                         const std::u16string& AUpdatedHtml,
                                                         const std::u16string& AFragmentHtml, bool& AApplied) {
  AApplied = false;
  if (!St.Editable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId ||
      ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 || StructBlank(AUpdatedHtml) ||
      StructBlank(AFragmentHtml) || FBlocks.empty() || S.Items.empty())
    return RefuseTable("state");
  // Counts runs, not cells. A later match overwrites the position of an earlier one, which does no
  // harm, as anything but one match is refused.
  int32_t matches = 0, editedRow = -1, editedCell = -1, editedRun = -1;
  THtmlLayoutCell cellCopy;
  for (size_t b = 0; b < FBlocks.size(); ++b)
    for (size_t c = 0; c < FBlocks[b].CellItems.size(); ++c)
      for (size_t r = 0; r < FBlocks[b].CellItems[c].Runs.size(); ++r)
        if (FBlocks[b].CellItems[c].Runs[r].SourceNodeId == ARange.StartNodeId) {
          ++matches;
          editedRow = static_cast<int32_t>(b);
          editedCell = static_cast<int32_t>(c);
          editedRun = static_cast<int32_t>(r);
          cellCopy = FBlocks[b].CellItems[c];
        }
  auto isTable = [](const THtmlPaintItem& I) { return I.Kind == mpiTableRow || I.Kind == mpiTableGroup; };
  auto inRange = [this](const THtmlPaintItem& I) {
    // Added in 64 bits, so a large index and count can't overflow and pass the test.
    return I.SourceBlockIndex >= 0 && I.SourceBlockCount > 0 &&
           static_cast<int64_t>(I.SourceBlockIndex) + I.SourceBlockCount <= static_cast<int64_t>(FBlocks.size());
  };
  // The blocks don't carry the node, but the copies of the cells in the paint items may. The
  // cell's row index then leads back to the block of that row within the item's range.
  if (matches == 0) {
    for (const THtmlPaintItem& item : S.Items) {
      if (!isTable(item) || !inRange(item)) continue;
      // The cells and their metadata are parallel lists; the shorter one sets the limit.
      const size_t cells = std::min(item.Table().CellItems.size(), item.Table().TableCells.size());
      for (size_t c = 0; c < cells; ++c)
        for (size_t r = 0; r < item.Table().CellItems[c].Runs.size(); ++r) {
          if (item.Table().CellItems[c].Runs[r].SourceNodeId != ARange.StartNodeId) continue;
          const THtmlPaintTableCellMeta& meta = item.Table().TableCells[c];
          for (int32_t b = item.SourceBlockIndex; b < item.SourceBlockIndex + item.SourceBlockCount; ++b)
            if (FBlocks[static_cast<size_t>(b)].Table->TableRowIndex == meta.RowIndex &&
                StructValid(meta.CellIndex, FBlocks[static_cast<size_t>(b)].CellItems.size())) {
              ++matches;
              editedRow = b;
              editedCell = meta.CellIndex;
              editedRun = static_cast<int32_t>(r);
              cellCopy = FBlocks[static_cast<size_t>(b)].CellItems[static_cast<size_t>(meta.CellIndex)];
            }
        }
    }
  }
  const float width = FHost.EditableLayoutWidth();
  const auto started = std::chrono::steady_clock::now();
  std::vector<THtmlLayoutBlock> rows;
  bool laidOut = false;
  if (matches == 0) {
    // A node the layout does not know yet (a just-created cell paragraph): the one cell that differs.
    rows = BuildHtmlLayout(AFragmentHtml, u"", width, 0);
    laidOut = true;
    // A fragment that is empty or holds anything but table rows isn't a table edit, and the
    // paragraph path gets its turn.
    if (rows.empty() ||
        std::any_of(rows.begin(), rows.end(), [](const THtmlLayoutBlock& B) { return B.Kind != mlbTableRow; }))
      return false;
    int32_t candidates = 0;
    for (const THtmlPaintItem& item : S.Items) {
      // Rows are compared by position, so only a table with the same number of rows comes into
      // question.
      if (!isTable(item) || !inRange(item) || static_cast<size_t>(item.SourceBlockCount) != rows.size()) continue;
      int32_t differing = 0, row = -1, cell = -1;
      bool shaped = true;
      for (size_t r = 0; r < rows.size() && shaped; ++r) {
        const THtmlLayoutBlock& old = FBlocks[static_cast<size_t>(item.SourceBlockIndex) + r];
        if (old.Kind != mlbTableRow || old.CellItems.size() != rows[r].CellItems.size()) shaped = false;
        for (size_t c = 0; shaped && c < old.CellItems.size(); ++c)
          if (!SameLayoutCell(old.CellItems[c], rows[r].CellItems[c])) {
            ++differing;
            row = item.SourceBlockIndex + static_cast<int32_t>(r);
            cell = static_cast<int32_t>(c);
          }
      }
      // Exactly one cell must differ; with none or several it can't be said where the edit took
      // place.
      if (!shaped || differing != 1) continue;
      // Two items that point to the same cell count once. A second, different cell makes two
      // candidates and is refused below.
      if (candidates == 0 || row != editedRow || cell != editedCell) ++candidates;
      editedRow = row;
      editedCell = cell;
    }
    if (candidates != 1) return false;
    cellCopy = FBlocks[static_cast<size_t>(editedRow)].CellItems[static_cast<size_t>(editedCell)];
    editedRun = -1;
    // The unknown node is taken to be the cell's first text placeholder. When there is none, one
    // is added to the copy, so the block's own cell stays unchanged.
    for (size_t r = 0; r < cellCopy.Runs.size() && editedRun < 0; ++r)
      if (cellCopy.Runs[r].Kind == mlrText && cellCopy.Runs[r].IsEditorPlaceholder) editedRun = static_cast<int32_t>(r);
    if (editedRun < 0) {
      THtmlLayoutRun placeholder;
      placeholder.Text = u"\x00A0";
      placeholder.IsEditorPlaceholder = true;
      cellCopy.Runs.push_back(placeholder);
      editedRun = static_cast<int32_t>(cellCopy.Runs.size() - 1);
    }
    THtmlLayoutRun& run = cellCopy.Runs[static_cast<size_t>(editedRun)];
    // The placeholder gets the range's node and one character, so that from here on it is treated
    // like an edited run found directly.
    run.SourceNodeId = ARange.StartNodeId;
    run.SourceTextOffset = 0;
    run.SourceTextLength = 1;
    matches = 1;
  }
  if (matches != 1 || editedRow < 0 || editedCell < 0 || editedRun < 0)
    return RefuseTable("match-" + std::to_string(matches));
  int32_t itemIndex = -1, items = 0;
  for (size_t i = 0; i < S.Items.size(); ++i) {
    const THtmlPaintItem& item = S.Items[i];
    // An item that starts at block 4 and has 3 blocks covers the rows 4 to 6.
    if (isTable(item) && item.SourceBlockIndex <= editedRow &&
        static_cast<int64_t>(editedRow) < static_cast<int64_t>(item.SourceBlockIndex) + item.SourceBlockCount) {
      itemIndex = static_cast<int32_t>(i);
      ++items;
    }
  }
  if (items > 1) return RefuseTable("multiple-items");
  // The root fragment is looked up and checked before anything changes, because it is the one
  // marked dirty after the commit.
  if (items == 0 || !StructValid(itemIndex, S.ItemRootFragmentIndexes.size())) return RefuseTable("item");
  const int32_t root = S.ItemRootFragmentIndexes[static_cast<size_t>(itemIndex)];
  if (!StructValid(root, S.LayoutFragments.size())) return RefuseTable("root-fragment");
  const THtmlPaintItem& tableItem = S.Items[static_cast<size_t>(itemIndex)];
  if (!inRange(tableItem)) return RefuseTable("block-range");
  if (!laidOut) rows = BuildHtmlLayout(AFragmentHtml, u"", width, 0);
  // An edit inside a cell leaves the number of rows alone; the rows replace the old blocks one for
  // one, so no index elsewhere has to move.
  if (rows.size() != static_cast<size_t>(tableItem.SourceBlockCount))
    return RefuseTable("fragment-count-" + std::to_string(rows.size()) + "-" + std::to_string(tableItem.SourceBlockCount));
  const int32_t first = tableItem.SourceBlockIndex;
  for (size_t r = 0; r < rows.size(); ++r) {
    const THtmlLayoutBlock& old = FBlocks[static_cast<size_t>(first) + r];
    THtmlLayoutBlock& row = rows[r];
    if (old.Kind != mlbTableRow || row.Kind != mlbTableRow || old.CellItems.size() != row.CellItems.size())
      return RefuseTable("row-shape-" + std::to_string(r));
    // The fragment's table was laid out alone and has a key and paths of its own. Taking over
    // those of the old row keeps the row tied to the same table and place in the document.
    row.TableKey = old.TableKey;
    row.SourceNodeId = old.SourceNodeId;
    row.SourceNodePath = old.SourceNodePath;
    row.ParentNodePath = old.ParentNodePath;
    row.FormattingContextPath = old.FormattingContextPath;
    for (size_t c = 0; c < row.CellItems.size(); ++c) {
      const bool edited = first + static_cast<int32_t>(r) == editedRow && static_cast<int32_t>(c) == editedCell;
      std::string detail;
      // The edited cell is matched against the copy, which may hold the added placeholder that the
      // block's cell lacks.
      if (!RebindCellRuns(edited ? cellCopy : old.CellItems[c], row.CellItems[c], edited, editedRun, ARange,
                          ACaretRange.StartNodeId, detail))
        return RefuseTable("run-rebind-" + std::to_string(r) + "-" + std::to_string(c) + "-" + detail);
    }
  }
  const int64_t buildMs = StructElapsedMs(started);

  // Commit: the rows replace the table's blocks; the lifecycle lays the table out partially.
  for (size_t r = 0; r < rows.size(); ++r) FBlocks[static_cast<size_t>(first) + r] = std::move(rows[r]);
  // Same contents under a new pointer; no geometry is recomputed here.
  if (S.LayoutKernel) S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(*S.LayoutKernel);
  FHost.SetEditedHtml(AUpdatedHtml);
  FHost.RaiseEditGenerations();
  FCache = {};
  // These flags describe the edit to the lifecycle run below and must be set before it.
  St.Edit.TextUpdateActive = St.Edit.AuthoritativeBlockUpdateActive = true;
  St.Edit.Range = ARange;
  St.Edit.Replacement.clear();
  // Holds a reference, so its destructor clears the edit state itself on leaving the method, after
  // the caret was placed and also when an exception is thrown.
  struct TEditStateReset {
    THtmlEditableTextEdit& Edit;
    ~TEditStateReset() { Edit = {}; }
  } reset{St.Edit};
  // Has to come first, because the next statement uses the root as an index into the flags.
  SyncDirtyFragmentFlags(S);
  S.DirtyFragmentFlags[static_cast<size_t>(root)] =
      S.DirtyFragmentFlags[static_cast<size_t>(root)] + THtmlDocumentDirtyFlags{hddfLayout, hddfPrePaint, hddfPaint};
  // Set before the lifecycle runs: the rows are already replaced, so the caller mustn't go on to
  // the paragraph path, whatever is returned.
  AApplied = true;
  const bool partial = FHost.RunEditLifecycle();
  char trace[96];
  std::snprintf(trace, sizeof trace, "editable-table-structure blocks=%d build=%dms partial=%s ",
                static_cast<int>(tableItem.SourceBlockCount), static_cast<int>(buildMs), partial ? "True" : "False");
  // Put in front of the trace as it stands after the lifecycle run, so both parts remain readable.
  St.LastLoadTrace = trace + St.LastLoadTrace;
  const bool placed = FHost.PlaceCaretAtSourceRange(ACaretRange);
  if (!placed) St.LastLoadTrace += " selection-rebind=False caret=" + std::to_string(ACaretRange.StartNodeId);
  return placed;
}
