// The host editor's text edits applied to the shown scene without a new layout of the document:
// the text of the edited runs is patched in place in private copies of the scene arrays (a scene
// from the scene cache shares them with other viewports), the one paint item that shows the block
// is marked layout-dirty, and the lifecycle lays out only that item through the partial update.
// Anything that does not fit returns false before the scene changes; the host then reloads.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/viewer/uHtmlViewerPartialLayout.h"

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

// The run's text length without paragraph separators (U+2029).
int32_t EditableRunSourceLength(const THtmlLayoutRun& ARun);
