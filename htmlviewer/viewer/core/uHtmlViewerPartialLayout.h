// The partial layout update: after an edit (or an image that arrived) only the paint items whose
// root fragments are layout-dirty are laid out again, each checked against the scene structure it
// must still fit, and written back in place; later items are moved instead of rebuilt when the
// edited item grew or shrank, the layout kernel is patched to match, the cached selectable tokens
// are patched, and the fragments, objects, chunks, contexts and layers are refreshed along the
// chains of the touched items. Every refusal leaves a reason and the caller builds the whole scene.
// Toolkit-free; the viewport owns the state and answers the few questions through the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/paint/uHtmlViewerSelection.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageRefresh.h"
#include "htmlviewer/viewer/core/uHtmlViewerSelectionModel.h"

class IHtmlViewerSceneHost;

inline constexpr float kPartialGeometryTolerance = 0.5f;
inline constexpr float kPartialShiftNoMove = 0.01f;
// A grown paragraph up to this many px is patched into the kernel; more is laid out again.
inline constexpr float kPartialKernelMaxGrowth = 64;
// The geometry refresh walks everything once this many items changed and they are half of all.
inline constexpr size_t kPartialFullRefreshMinItems = 128;
inline constexpr float kPartialSceneBottomSpacing = 8;

// The edit being laid out, set by the editable text replacement for the duration of one update.
struct THtmlEditableTextEdit {
  bool TextUpdateActive = false;
  // The edited block's new content is the truth: token fields are not compared.
  bool AuthoritativeBlockUpdateActive = false;
  THtmlTextSourceRange Range;
  std::u16string Replacement;
};

// What the update asks of the viewport it runs in.
class IHtmlPartialLayoutHost {
 public:
  virtual ~IHtmlPartialLayoutHost() = default;
  virtual float ViewerLayoutWidth() const = 0;
  // The host the item builders measure with (may be null).
  virtual IHtmlViewerSceneHost* PartialSceneHost() = 0;
  // The scene's content grew or shrank to this height (items' bottom, bottom spacing included).
  virtual void PartialContentHeightChanged(float AHeight) = 0;
  // The shared image generation, read under the image lock.
  virtual int64_t ReadPartialImageGeneration() { return 0; }
};

// The viewport state the update reads and writes.
struct THtmlPartialLayoutState {
  THtmlEditableTextEdit Edit;
  THtmlDocumentDirtyFlags DocumentDirtyFlags;
  THtmlSelectableTokens SelectionTokens;
  bool SelectionTokensValid = false;
  bool SceneUsesDeferredContentPlaceholders = false;
  bool Editable = false;
  bool CaptureSnapshotMode = false;
  bool AllowRemoteImages = false;
  int64_t LastBuiltImageGeneration = 0;
  bool PendingImageLayoutRefresh = false;
  std::string LastRejectReason;
  std::string LastLoadTrace;
};

// One attempt's working lists (kept for tests and the trace).
struct THtmlPartialLayoutWork {
  std::vector<int32_t> Candidates, Changed, Shifted;
  std::vector<TPointF> Offsets;
  bool Fast = false;
  bool GeometryChanged = false;
  bool PatchSelection = false;
  THtmlSelectableTokens SelectionCopy;
  bool HasFloats = false;
};

class THtmlPartialLayout {
 public:
  // The layout blocks are the viewport's (the structure's own list may stay empty).
  THtmlPartialLayout(THtmlSceneStructure& AScene, std::vector<THtmlLayoutBlock>& ABlocks,
                     THtmlPartialLayoutState& AState, IHtmlPartialLayoutHost& AHost)
      : S(AScene), FBlocks(ABlocks), St(AState), FHost(AHost) {}

  // True when the scene is up to date and no full build must run.
  bool TryPartialLayoutUpdate(bool AAllowFastPass);
  const THtmlPartialLayoutWork& Work() const { return W; }

  // Eligibility and shape checks.
  bool CheckPartialLayoutEligibility(std::vector<int32_t>& ACandidates);
  bool ItemHasBreakTokenFragment(int32_t AItemIndex) const;
  bool SameItemChildShape(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) const;
  bool CheckItemFragmentShape(int32_t AItemIndex, const THtmlPaintItem& AOld);
  bool EquivalentTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B) const;
  bool SameEditedItemPlacement(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew) const;
  bool MergeAdjacentTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew) const;

  // Edited-text shortcuts.
  bool TryFastAppendTextUpdate(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AItem, const TRectF& ABorderBox,
                               THtmlPaintItem& ANew) const;
  bool TryShiftFollowingItems(int32_t AItemIndex, int32_t ABlockIndex, const THtmlPaintItem& AOld,
                              const THtmlPaintItem& ANew);
  bool TryPatchKernelForGrownLine(const THtmlPaintItem& ANew, const THtmlPaintItem& AOld, int32_t ABlockIndex,
                                  THtmlLayoutKernel& AKernel) const;

  // Structure refresh.
  void RefreshChangedItemFragments(const std::vector<int32_t>& AChanged);
  void OffsetShiftedItemFragments(const std::vector<int32_t>& AShifted, const std::vector<TPointF>& AOffsets);
  // Returns true when it took the full pass.
  bool RefreshSceneGeometry(const std::vector<int32_t>& AItems);
  int32_t PaintChunkOfLayoutObject(int32_t AObjectIndex) const;

 private:
  bool Reject(const char* AReason);
  bool RebuildCandidate(int32_t ACandidate);
  void RefreshPaintLayer(int32_t ALayer);
  void RefreshStackingContext(int32_t AContext);
  TRectF RefreshTreeNodeBounds(int32_t ANode);

  THtmlSceneStructure& S;
  std::vector<THtmlLayoutBlock>& FBlocks;
  THtmlPartialLayoutState& St;
  IHtmlPartialLayoutHost& FHost;
  THtmlPartialLayoutWork W;
};

// Free-standing tests shared with the editable updates.
bool SameBreakToken(const THtmlTextLayoutBreakToken& A, const THtmlTextLayoutBreakToken& B);
bool PaintItemHasBreakToken(const THtmlPaintItem& AItem);
bool SameSceneRect(const TRectF& A, const TRectF& B);
bool AcceptFixedBoxGeometry(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);
bool CanMergeEditedTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B);
void KeepOldTableRects(THtmlPaintItem& ANew, const THtmlPaintItem& AOld);
void ShiftKernelFragmentSubtree(THtmlLayoutKernel& AKernel, int32_t AFragmentIndex, float ADY);
bool TryMakeSelectableTextToken(const THtmlTextLayoutToken& AToken, bool AStartsTextBlock,
                                THtmlSelectableTextToken& ASel);
bool SameSelectableToken(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B);
bool PatchSelectionTokens(THtmlSelectableTokens& ATokens, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);
