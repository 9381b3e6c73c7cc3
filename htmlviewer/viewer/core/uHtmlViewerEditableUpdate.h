// The host editor's text edits applied to the shown scene without a new layout of the document:
// the text of the edited runs is patched in place in private copies of the scene arrays (a scene
// from the scene cache shares them with other viewports), the one paint item that shows the block
// is marked layout-dirty, and the lifecycle lays out only that item through the partial update.
// Anything that does not fit returns false before the scene changes; the host then reloads.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerPartialLayout.h"

// Where the last single-node edit was found (a hint, checked on every use).
struct THtmlEditableRunCache {
  uint64_t NodeId = 0;
  int32_t BlockIndex = -1;
  int32_t CellIndex = -1;  // -1: the block's own runs
  int32_t RunIndex = -1;
};

// What the edit needs of the viewport beyond the partial update's state.
class IHtmlEditableUpdateHost {
 public:
  virtual ~IHtmlEditableUpdateHost() = default;
  virtual float EditableLayoutWidth() const = 0;
  virtual void SetEditedHtml(const std::u16string& AHtml) = 0;
  // Raises the document and warm-up generations by one.
  virtual void RaiseEditGenerations() = 0;
  virtual void DropLogicalTextNodeIds() = 0;
  // Marks layout, prepaint and paint dirty and runs the lifecycle (no fast pass); answers whether
  // its layout phase took the partial update. The lifecycle's trace is in the state afterwards.
  virtual bool RunEditLifecycle() = 0;
  // The structural updates: the embedded style text (a full update refuses documents with one),
  // the committed scene's content height (the canvas follows, the lifecycle is complete), the
  // caret put back at a source range, and the end of any object gesture.
  virtual std::u16string EditableEmbeddedStyles() const { return {}; }
  virtual void StructuralUpdateCommitted(float /*AContentHeight*/) {}
  virtual bool PlaceCaretAtSourceRange(const THtmlTextSourceRange& /*ARange*/) { return true; }
  virtual void CancelObjectGestures() {}
};

class THtmlEditableTextUpdate {
 public:
  THtmlEditableTextUpdate(THtmlSceneStructure& AScene, std::vector<THtmlLayoutBlock>& ABlocks,
                          THtmlPartialLayoutState& AState, THtmlEditableRunCache& ACache, bool& ASceneDetached,
                          IHtmlEditableUpdateHost& AHost)
      : S(AScene), FBlocks(ABlocks), St(AState), FCache(ACache), FDetached(ASceneDetached), FHost(AHost) {}

  bool TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement,
                                       const std::u16string& AUpdatedHtml, bool ANormalizeLeadingSplitSpace);

 private:
  void DetachScene();
  THtmlSceneStructure& S;
  std::vector<THtmlLayoutBlock>& FBlocks;
  THtmlPartialLayoutState& St;
  THtmlEditableRunCache& FCache;
  bool& FDetached;
  IHtmlEditableUpdateHost& FHost;
};

// Edits that change the block structure: a paragraph split by Return (one block becomes two) or
// relaid without a change of block count. The new layout (the whole updated document, or in
// fragment mode just the edited paragraph) is spliced in; every other item is kept and moved to
// its new place, the edited items are built anew and the structure is rebuilt over the items.
class THtmlEditableStructureUpdate {
 public:
  THtmlEditableStructureUpdate(THtmlSceneStructure& AScene, std::vector<THtmlLayoutBlock>& ABlocks,
                               THtmlPartialLayoutState& AState, THtmlEditableRunCache& ACache,
                               IHtmlEditableUpdateHost& AHost)
      : S(AScene), FBlocks(ABlocks), St(AState), FCache(ACache), FHost(AHost) {}

  bool TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                        const std::u16string& AUpdatedHtml);
  bool TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                          const std::u16string& AUpdatedHtml, const std::u16string& AFragmentHtml);

 private:
  bool TryApplyParagraph(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                         const std::u16string& AUpdatedHtml, const std::u16string& AFragmentHtml, bool AFragmentMode);
  // The rows of the edited table laid out anew and rebound to the old rows; the table's item is
  // then laid out through the partial update. Refusals leave "table-structure-" and a reason
  // (some refuse silently).
  bool TryApplyTableStructure(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                              const std::u16string& AUpdatedHtml, const std::u16string& AFragmentHtml, bool& AApplied);
  bool RefuseTable(const std::string& AReason);
  THtmlSceneStructure& S;
  std::vector<THtmlLayoutBlock>& FBlocks;
  THtmlPartialLayoutState& St;
  THtmlEditableRunCache& FCache;
  IHtmlEditableUpdateHost& FHost;
};

// Maps a kept item onto the block of a new layout with the same runs (node ids follow the runs).
bool RebindRetainedPaintItem(const THtmlLayoutBlock& AOldBlock, const THtmlLayoutBlock& ANewBlock, int32_t ANewIndex,
                             THtmlPaintItem& AItem);
bool SameLayoutRun(const THtmlLayoutRun& A, const THtmlLayoutRun& B);
bool SameLayoutCell(const THtmlLayoutCell& A, const THtmlLayoutCell& B);
// Gives the new cell's runs the old cell's source positions; for the edited cell the split at the
// edit point (ARange) places the caret node (ACaretNodeId) on the part after it. ADetail says how
// the runs were matched.
bool RebindCellRuns(const THtmlLayoutCell& AOldCell, THtmlLayoutCell& ANewCell, bool AEdited, int32_t AEditedRun,
                    const THtmlTextSourceRange& ARange, uint64_t ACaretNodeId, std::string& ADetail);
// The paths of the blocks a fragment laid out to, moved under the edited block's parent.
void RebindFragmentBlockPaths(const THtmlLayoutBlock& AEdited, uint64_t ACaretNodeId,
                              std::vector<THtmlLayoutBlock>& ANewBlocks);

// The run's text length without paragraph separators (U+2029).
int32_t EditableRunSourceLength(const THtmlLayoutRun& ARun);
