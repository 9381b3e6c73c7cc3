/*
 * Applies a small text replacement straight to the laid-out runs in FBlocks, so that an edit
 * confined to one run list needs no full rebuild unless it leaves the text empty. The main method
 * locates the runs holding the range ends, finds the single paint item showing them, computes the
 * new text, and only then writes to FBlocks and S. Each refusal returns false before those writes,
 * so the order of checks and writes matters. After writing, it marks root fragments dirty, fills
 * St.Edit and runs the host's lifecycle, which works from that state.
 */
#include "htmlviewer/viewer/core/uHtmlViewerEditableUpdate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "htmlviewer/layout/uHtmlViewerLayout.h"

namespace zef::html::detail_editable {

// Negative values fail, so the -1 used below for "not found" can be passed in without a separate
// test.
bool EditValid(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

int64_t EditElapsedMs(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

// Cell stays -1 when the run belongs to the block itself rather than to one of its cells.
struct TRunPosition {
  int32_t Block = -1, Cell = -1, Run = -1;
};

// Returns null for a block or cell index out of range, which lets a remembered position be tested
// after the blocks have changed.
const std::vector<THtmlLayoutRun>* RunsAt(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t ABlock,
                                           int32_t ACell) {
  if (!EditValid(ABlock, ABlocks.size())) return nullptr;
  const THtmlLayoutBlock& b = ABlocks[static_cast<size_t>(ABlock)];
  if (ACell < 0) return &b.Runs;
  if (!EditValid(ACell, b.CellItems.size())) return nullptr;
  return &b.CellItems[static_cast<size_t>(ACell)].Runs;
}

// Source offsets can be mapped to text indexes only while the recorded length agrees with the
// text, so a run where they differ is refused for editing.
bool ConsistentTextRun(const THtmlLayoutRun& ARun) {
  return ARun.Kind == mlrText && ARun.SourceTextLength == EditableRunSourceLength(ARun);
}

// Both ends are inclusive, since a caret may sit after the last character: offset 10 with length 5
// accepts 10 to 15. The sum is widened to 64 bits so it cannot overflow.
bool OffsetInRun(const THtmlLayoutRun& ARun, int32_t AOffset) {
  return AOffset >= ARun.SourceTextOffset &&
         static_cast<int64_t>(AOffset) <= static_cast<int64_t>(ARun.SourceTextOffset) + ARun.SourceTextLength;
}

// A local offset into the run's text, which may hold separators the source offsets skip.
size_t TextIndexOfSourceOffset(const std::u16string& AText, int32_t ALocal) {
  // For "ab", a separator, then "cd", local offset 2 gives index 2, before the separator, while 3
  // gives index 4, past the separator and "c". An offset beyond the text stops at its size.
  size_t i = 0;
  int32_t seen = 0;
  while (i < AText.size() && seen < ALocal) {
    if (AText[i] != u'\x2029') ++seen;
    ++i;
  }
  return i;
}

}  // namespace zef::html::detail_editable

using namespace zef::html::detail_editable;

int32_t EditableRunSourceLength(const THtmlLayoutRun& ARun) {
  // Separators take no source position, so "ab", a separator and "c" count as 3, not 4.
  return static_cast<int32_t>(ARun.Text.size() - static_cast<size_t>(std::count(ARun.Text.begin(), ARun.Text.end(), u'\x2029')));
}

void THtmlEditableTextUpdate::DetachScene() {
  // The flag keeps the kernel from being copied again on each further edit.
  if (FDetached) return;
  // Blocks and items are the viewport's own vectors; the kernel may be shared with the cache.
  if (S.LayoutKernel) S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(*S.LayoutKernel);
  FDetached = true;
}

bool THtmlEditableTextUpdate::TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange,
                                                             const std::u16string& AReplacement,
                                                             const std::u16string& AUpdatedHtml,
                                                             bool ANormalizeLeadingSplitSpace) {
  if (ARange.StartNodeId == 0 || ARange.EndNodeId == 0 || ARange.StartTextOffset < 0 || FBlocks.empty() ||
      S.Items.empty() || S.LayoutFragments.empty())
    return false;
  const bool sameNode = ARange.StartNodeId == ARange.EndNodeId;
  if (!sameNode) FHost.DropLogicalTextNodeIds();
  const auto started = std::chrono::steady_clock::now();

  TRunPosition start, end;
  int32_t startMatches = 0, endMatches = 0;
  bool cached = false;
  // The cached position is only a hint: it is used if its indexes still exist and the run there
  // still carries the node id. A hit skips the scan and stands for one match at each end.
  if (sameNode && FCache.NodeId == ARange.StartNodeId) {
    const std::vector<THtmlLayoutRun>* runs = RunsAt(FBlocks, FCache.BlockIndex, FCache.CellIndex);
    if (runs && EditValid(FCache.RunIndex, runs->size()) &&
        (*runs)[static_cast<size_t>(FCache.RunIndex)].SourceNodeId == ARange.StartNodeId) {
      start = end = {FCache.BlockIndex, FCache.CellIndex, FCache.RunIndex};
      startMatches = endMatches = 1;
      cached = true;
    }
  }
  if (!cached) {
    auto scan = [&](const std::vector<THtmlLayoutRun>& ARuns, int32_t ABlock, int32_t ACell) {
      for (size_t r = 0; r < ARuns.size(); ++r) {
        if (ARuns[r].SourceNodeId == ARange.StartNodeId) {
          start = {ABlock, ACell, static_cast<int32_t>(r)};
          // Counting goes on after the first hit because a node spread over several runs makes the
          // position ambiguous; two matches lead to refusal below.
          ++startMatches;
        }
        if (ARuns[r].SourceNodeId == ARange.EndNodeId) {
          end = {ABlock, ACell, static_cast<int32_t>(r)};
          ++endMatches;
        }
      }
    };
    for (size_t b = 0; b < FBlocks.size(); ++b) {
      const THtmlLayoutBlock& block = FBlocks[b];
      scan(block.Runs, static_cast<int32_t>(b), -1);
      for (size_t c = 0; c < block.CellItems.size(); ++c)
        scan(block.CellItems[c].Runs, static_cast<int32_t>(b), static_cast<int32_t>(c));
    }
  }
  // Both ends must lie in the same run list, in order, because the edit below rewrites one list
  // only.
  if (startMatches != 1 || endMatches != 1 || start.Block != end.Block || start.Cell != end.Cell ||
      end.Run < start.Run)
    return false;
  if (sameNode) FCache = {ARange.StartNodeId, start.Block, start.Cell, start.Run};

  const std::vector<THtmlLayoutRun>& runs = *RunsAt(FBlocks, start.Block, start.Cell);
  const THtmlLayoutRun startRun = runs[static_cast<size_t>(start.Run)];
  const THtmlLayoutRun endRun = runs[static_cast<size_t>(end.Run)];
  const bool oneRun = start.Run == end.Run;
  if (!ConsistentTextRun(startRun) || !OffsetInRun(startRun, ARange.StartTextOffset)) return false;
  if (!ConsistentTextRun(endRun) || !OffsetInRun(endRun, ARange.EndTextOffset)) return false;
  if (oneRun && ARange.EndTextOffset < ARange.StartTextOffset) return false;
  // Runs strictly between the ends will be emptied, so each must be plain text that comes from a
  // source node.
  for (int32_t r = start.Run + 1; r < end.Run; ++r) {
    const THtmlLayoutRun& mid = runs[static_cast<size_t>(r)];
    if (!ConsistentTextRun(mid) || mid.SourceNodeId == 0) return false;
  }

  // The one item that shows the edited block.
  int32_t itemIndex = -1, itemMatches = 0;
  for (size_t i = 0; i < S.Items.size(); ++i) {
    const THtmlPaintItem& item = S.Items[i];
    // A block edit needs an item covering just that block. A cell edit accepts a table item
    // spanning several: index 4 with count 3 covers blocks 4 to 6.
    const bool match =
        start.Cell < 0
            ? item.SourceBlockIndex == start.Block && item.SourceBlockCount == 1
            : (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) && item.SourceBlockIndex <= start.Block &&
                  static_cast<int64_t>(start.Block) < static_cast<int64_t>(item.SourceBlockIndex) + item.SourceBlockCount;
    if (match) {
      itemIndex = static_cast<int32_t>(i);
      ++itemMatches;
    }
  }
  if (itemMatches != 1 || !EditValid(itemIndex, S.ItemRootFragmentIndexes.size()) ||
      !EditValid(S.ItemRootFragmentIndexes[static_cast<size_t>(itemIndex)], S.LayoutFragments.size()))
    return false;
  const int64_t scanMs = EditElapsedMs(started);

  // Typing at a caret in a placeholder replaces its whole text: with "Type" and "a", the local
  // range becomes 0 to 4 and the result is "a".
  const bool placeholderTyping = startRun.IsEditorPlaceholder && oneRun && sameNode && !AReplacement.empty() &&
                                 ARange.StartTextOffset == ARange.EndTextOffset;
  size_t localStart = 0, localEnd = 0;
  if (placeholderTyping) {
    localEnd = startRun.Text.size();
  } else {
    localStart = TextIndexOfSourceOffset(startRun.Text, ARange.StartTextOffset - startRun.SourceTextOffset);
    localEnd = TextIndexOfSourceOffset(endRun.Text, ARange.EndTextOffset - endRun.SourceTextOffset);
  }
  std::u16string newText, endText;
  if (oneRun) {
    if (localStart == startRun.Text.size() && localEnd == localStart)
      newText = startRun.Text + AReplacement;
    else
      newText = startRun.Text.substr(0, localStart) + AReplacement + startRun.Text.substr(localEnd);
    // Inserting "x" before a run that starts with a no-break space turns that space, now at index
    // 1, into an ordinary one. The size comparison covers an empty run, where no character follows
    // the insertion.
    if (ANormalizeLeadingSplitSpace && localStart == 0 && localEnd == 0 && !AReplacement.empty() &&
        AReplacement.size() < newText.size() && newText[AReplacement.size()] == u'\x00A0')
      newText[AReplacement.size()] = u' ';
    endText = newText;
  } else {
    // The first run takes the whole replacement and the last keeps its tail: "hello" cut at 2 and
    // "world" cut at 3 with "X" become "heX" and "ld".
    newText = startRun.Text.substr(0, localStart) + AReplacement;
    endText = endRun.Text.substr(localEnd);
  }
  if (AReplacement.find_first_of(u"\n\r") != std::u16string::npos) return false;

  const bool emptied = newText.empty() && endText.empty();
  if (emptied) {
    if (AUpdatedHtml.empty()) return false;
    std::vector<THtmlLayoutBlock> fresh = BuildHtmlLayout(AUpdatedHtml, u"", FHost.EditableLayoutWidth(), 0);
    // Paint items refer to blocks by index, so the rebuilt layout is accepted only with the same
    // number and kinds of blocks.
    if (fresh.size() != FBlocks.size()) return false;
    for (size_t b = 0; b < fresh.size(); ++b)
      if (fresh[b].Kind != FBlocks[b].Kind) return false;
    DetachScene();
    FBlocks = std::move(fresh);
  } else {
    DetachScene();
    THtmlLayoutBlock& block = FBlocks[static_cast<size_t>(start.Block)];
    std::vector<THtmlLayoutRun>& target =
        start.Cell < 0 ? block.Runs : block.CellItems[static_cast<size_t>(start.Cell)].Runs;
    THtmlLayoutRun& first = target[static_cast<size_t>(start.Run)];
    first.Text = newText;
    // Recomputing the length keeps the run consistent, which the next edit checks before it
    // accepts the run.
    first.SourceTextLength = EditableRunSourceLength(first);
    if (placeholderTyping) {
      first.IsEditorPlaceholder = false;
      first.FontColor =
          start.Cell < 0 ? block.FontColor : block.CellItems[static_cast<size_t>(start.Cell)].FontColor;
    }
    if (!oneRun) {
      // Middle runs are emptied, not erased, so that end.Run and other run indexes still point at
      // the same runs.
      for (int32_t r = start.Run + 1; r < end.Run; ++r) {
        target[static_cast<size_t>(r)].Text.clear();
        target[static_cast<size_t>(r)].SourceTextLength = 0;
      }
      THtmlLayoutRun& last = target[static_cast<size_t>(end.Run)];
      last.Text = endText;
      last.SourceTextLength = EditableRunSourceLength(last);
    }
    // A cell's text is also held in cell.Text and block.Cells, so both are rebuilt from all its
    // runs.
    if (start.Cell >= 0) {
      THtmlLayoutCell& cell = block.CellItems[static_cast<size_t>(start.Cell)];
      std::u16string text;
      for (const THtmlLayoutRun& run : cell.Runs) text += run.Text;
      cell.Text = text;
      if (EditValid(start.Cell, block.Cells.size())) block.Cells[static_cast<size_t>(start.Cell)] = text;
    }
  }
  if (!AUpdatedHtml.empty()) FHost.SetEditedHtml(AUpdatedHtml);
  FHost.RaiseEditGenerations();
  // Scan time is subtracted so the two phases do not overlap: 7 ms elapsed with 3 ms of scanning
  // reports 4.
  const int64_t prepareMs = EditElapsedMs(started) - scanMs;

  St.Edit.TextUpdateActive = true;
  St.Edit.AuthoritativeBlockUpdateActive = placeholderTyping || emptied;
  St.Edit.Range = ARange;
  St.Edit.Replacement = AReplacement;
  SyncDirtyFragmentFlags(S);
  const THtmlDocumentDirtyFlags dirty{hddfLayout, hddfPrePaint, hddfPaint};
  auto markItem = [&](size_t AItem) {
    if (AItem >= S.ItemRootFragmentIndexes.size()) return;
    const int32_t r = S.ItemRootFragmentIndexes[AItem];
    if (EditValid(r, S.DirtyFragmentFlags.size()))
      S.DirtyFragmentFlags[static_cast<size_t>(r)] = S.DirtyFragmentFlags[static_cast<size_t>(r)] + dirty;
  };
  // A rebuild replaced every block, so all items are marked; otherwise only the item showing the
  // edit is.
  if (emptied)
    for (size_t i = 0; i < S.Items.size(); ++i) markItem(i);
  else
    markItem(static_cast<size_t>(itemIndex));
  // The edit state lives only while the lifecycle runs, also when it raises.
  struct TEditStateReset {
    THtmlEditableTextEdit& Edit;
    ~TEditStateReset() { Edit = {}; }
  } reset{St.Edit};
  const auto lifecycleStarted = std::chrono::steady_clock::now();
  // The result is only reported in the trace; the edit counts as applied either way.
  const bool partial = FHost.RunEditLifecycle();
  const int64_t lifecycleMs = EditElapsedMs(lifecycleStarted);
  char head[160];
  std::snprintf(head, sizeof head, "editable-text scan=%dms prepare=%dms lifecycle=%dms partial=%s snapshot=%s ",
                static_cast<int>(scanMs), static_cast<int>(prepareMs), static_cast<int>(lifecycleMs),
                partial ? "True" : "False", AUpdatedHtml.empty() ? "deferred" : "current");
  St.LastLoadTrace = head + St.LastLoadTrace;
  return true;
}
