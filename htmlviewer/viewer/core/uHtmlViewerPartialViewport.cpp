// The viewport's side of the partial layout update and the editable text replacement: the
// viewport's fields are handed to the toolkit-free units and read back, and the layers that show
// a patched item are marked for repainting.
#include <algorithm>
#include <unordered_set>

#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerPartialLayout.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

// The viewport as the editable updates see it (text replacement and structural updates).
class THtmlViewportEditHost : public IHtmlEditableUpdateHost {
 public:
  // The viewport is held by reference, so this host must not outlive it; the edit entry points
  // below build one on the stack for a single call.
  explicit THtmlViewportEditHost(THtmlViewerViewportCore& AViewport) : V(AViewport) {}
  float EditableLayoutWidth() const override { return V.LayoutWidth(); }
  void SetEditedHtml(const std::u16string& AHtml) override { V.FHtml = AHtml; }
  // Work that captured the earlier document generation can now tell that it is outdated: the
  // completion queued by QueueDocumentPreloads compares its captured number with this one and
  // leaves when they differ.
  void RaiseEditGenerations() override {
    ++V.FDocumentGeneration;
    ++V.FImageSceneWarmGeneration;
    V.FEditableSceneDetached = true;  // the blocks now differ from any cached scene's
  }
  void DropLogicalTextNodeIds() override {}
  // The edit runs through the normal document lifecycle with layout, pre-paint and paint marked
  // dirty. The answer is read from FLastLayoutUsedPartialUpdate only after that run, so it tells
  // how this edit was laid out.
  bool RunEditLifecycle() override {
    V.FPartialState.LastLoadTrace.clear();
    V.MarkDocumentDirty(THtmlDocumentDirtyFlags{hddfLayout, hddfPrePaint, hddfPaint});
    V.UpdateDocumentLifecycle(false);
    // TryApplyEditableTextReplacement copies the state's trace back to the viewport on success, so
    // the trace of this run has to be put there first; the one cleared above would replace it
    // otherwise.
    V.FPartialState.LastLoadTrace = V.FLastLoadTrace;
    return V.FLastLayoutUsedPartialUpdate;
  }
  std::u16string EditableEmbeddedStyles() const override { return V.FEmbeddedStylesText; }
  void StructuralUpdateCommitted(float AHeight) override {
    // The structure was rebuilt over the new items: the scene is complete without a lifecycle run.
    V.FPartialItemsCurrent = true;
    V.FLastLayoutUsedPartialUpdate = true;
    V.FSelectionTokensValid = false;
    // Tokens rebound over the split are the selection's from now on; otherwise it builds anew.
    THtmlPartialLayoutState& st = V.FPartialState;
    if (st.SelectionTokensValid)
      V.AdoptPatchedSelectionTokens(st.SelectionTokens);
    else
      V.InvalidateSelectionTokens();
    // The lent list is emptied whether or not it was adopted, so a later update cannot take up
    // tokens that belong to this one.
    st.SelectionTokens.clear();
    st.SelectionTokensValid = false;
    // The height is worked out from the rebuilt items and applied before the phase is set and the
    // repaint requested, so the repaint is asked for with the canvas already at its new size.
    V.PartialContentHeightChanged(ResolveSceneContentHeight(V.FSceneStructure.Items, &V, AHeight, kSceneBottomPadding));
    V.ResetDocumentLifecycle();
    V.SetLifecyclePhase(hdlpComplete);
    V.RequestCanvasRepaint();
  }
  bool PlaceCaretAtSourceRange(const THtmlTextSourceRange& ARange) override { return V.RestoreCaretAfterEdit(ARange); }
  void CancelObjectGestures() override { V.CancelEditGestures(); }

 private:
  THtmlViewerViewportCore& V;
};

// Loads the viewport's fields into FPartialState, lets THtmlPartialLayout work on the structure
// and blocks, and reads the results back only on success. After false the viewport keeps its image
// generation, pending refresh and load trace; only the validity of the selection tokens may have
// been dropped.
bool THtmlViewerViewportCore::TryPartialLayoutUpdate(bool AAllowFastPass) {
  // A class local to a member function has the same access as that function, so this host reaches
  // the viewport's non-public members without being named a friend.
  class THost : public IHtmlPartialLayoutHost {
   public:
    explicit THost(THtmlViewerViewportCore& AViewport) : V(AViewport) {}
    float ViewerLayoutWidth() const override { return V.LayoutWidth(); }
    IHtmlViewerSceneHost* PartialSceneHost() override { return &V; }
    void PartialContentHeightChanged(float AHeight) override { V.PartialContentHeightChanged(AHeight); }
    int64_t ReadPartialImageGeneration() override { return V.ActiveBuildImageGeneration(); }

   private:
    THtmlViewerViewportCore& V;
  } host(*this);
  THtmlPartialLayoutState& st = FPartialState;
  st.DocumentDirtyFlags = FDocumentDirtyFlags;
  // Only an edit patches the selection's tokens; anything else builds them again.
  st.SelectionTokens.clear();
  // The flag is tested first, so tokens are lent only while a text edit is active. In other cases
  // the state stays invalid and a successful update ends in InvalidateSelectionTokens.
  st.SelectionTokensValid = st.Edit.TextUpdateActive && LendSelectionTokens(st.SelectionTokens);
  st.SceneUsesDeferredContentPlaceholders = FSceneUsesDeferredContentPlaceholders;
  st.Editable = FEditable;
  st.CaptureSnapshotMode = FCaptureSnapshotMode;
  st.AllowRemoteImages = FAllowRemoteImages;
  st.LastBuiltImageGeneration = FLastBuiltImageGeneration;
  st.PendingImageLayoutRefresh = FPendingImageLayoutRefresh;
  // The structure stands for the scene that was built last (its items are a copy of it).
  if (FSceneStructure.Items.empty()) {
    st.LastRejectReason = "eligibility-state";
    return false;
  }
  THtmlPartialLayout partial(FSceneStructure, FBlocks, st, host);
  const bool done = partial.TryPartialLayoutUpdate(AAllowFastPass);
  // This comes before the result is checked, so a rejected update also marks the viewport's tokens
  // invalid if the lent ones did not stay valid.
  if (!st.SelectionTokensValid) FSelectionTokensValid = false;
  if (!done) return false;
  FPartialItemsCurrent = true;
  // The items changed in place (same vector, same count): a list that was not patched is stale.
  if (st.SelectionTokensValid)
    AdoptPatchedSelectionTokens(st.SelectionTokens);
  else
    InvalidateSelectionTokens();
  st.SelectionTokens.clear();
  st.SelectionTokensValid = false;
  // The image generation and the pending refresh may have been changed by the run, so they go back
  // to the viewport; the next call copies them into the state again from there.
  FLastBuiltImageGeneration = st.LastBuiltImageGeneration;
  FPendingImageLayoutRefresh = st.PendingImageLayoutRefresh;
  FLastLoadTrace = st.LastLoadTrace;
  MarkPartialLayersDirty(partial.Work());
  ClearDirtyFragmentFlags(FSceneStructure);
  return true;
}

void THtmlViewerViewportCore::PartialContentHeightChanged(float AHeight) {
  EnsureCanvas();
  // The flag is up only while the canvas is resized, so code reached from SetCanvasSize can tell
  // this resize from one that calls for a rebuild.
  FSuppressResizeRebuild = true;
  // The destructor lowers the flag on every way out, an exception from SetCanvasSize included;
  // left up, it would go on suppressing rebuilds for later resizes.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FSuppressResizeRebuild};
  // The width never goes below 1: a layout width of 0 gives a canvas 1 wide.
  SetCanvasSize(std::max(1.0f, LayoutWidth()), EditableMinimumHeight(AHeight));
}

// The layers holding a changed or moved item, with their ancestors, are drawn again.
void THtmlViewerViewportCore::MarkPartialLayersDirty(const THtmlPartialLayoutWork& AWork) {
  // An item that both changed and moved is kept once, and each layer's items can be looked up
  // without going through the two lists again.
  std::unordered_set<int32_t> touched(AWork.Changed.begin(), AWork.Changed.end());
  touched.insert(AWork.Shifted.begin(), AWork.Shifted.end());
  // With item 4 changed and items 5 and 6 shifted, a layer holding 2 and 5 is marked, while one
  // holding 1 and 2 is left alone.
  for (size_t l = 0; l < FSceneStructure.PaintLayers.size(); ++l) {
    const THtmlNgChildIndexes& items = FSceneStructure.PaintLayers[l].ItemIndexes;
    if (std::any_of(items.begin(), items.end(), [&](int32_t i) { return touched.count(i) != 0; }))
      MarkPaintLayerChainDirty(FSceneStructure, static_cast<int32_t>(l));
  }
}

bool THtmlViewerViewportCore::TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange,
                                                              const std::u16string& AReplacement,
                                                              const std::u16string& AUpdatedHtml,
                                                              bool ANormalizeLeadingSplitSpace) {
  if (!FEditable) return false;
  THtmlViewportEditHost host(*this);
  THtmlEditableTextUpdate update(FSceneStructure, FBlocks, FPartialState, FEditableRunCache, FEditableSceneDetached,
                                 host);
  if (!update.TryApplyEditableTextReplacement(ARange, AReplacement, AUpdatedHtml, ANormalizeLeadingSplitSpace))
    return false;
  // Taken over only after success, so a refused replacement leaves the trace of the last load in
  // place.
  FLastLoadTrace = FPartialState.LastLoadTrace;
  return true;
}

bool THtmlViewerViewportCore::TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange,
                                                               const THtmlTextSourceRange& ACaretRange,
                                                               const std::u16string& AUpdatedHtml) {
  // A null fragment selects the update that works from the whole new HTML; this is the only
  // difference from the fragment entry point.
  return ApplyEditableStructure(ARange, ACaretRange, AUpdatedHtml, nullptr);
}

bool THtmlViewerViewportCore::TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange,
                                                                 const THtmlTextSourceRange& ACaretRange,
                                                                 const std::u16string& AUpdatedHtml,
                                                                 const std::u16string& AFragmentHtml) {
  return ApplyEditableStructure(ARange, ACaretRange, AUpdatedHtml, &AFragmentHtml);
}

bool THtmlViewerViewportCore::ApplyEditableStructure(const THtmlTextSourceRange& ARange,
                                                     const THtmlTextSourceRange& ACaretRange,
                                                     const std::u16string& AUpdatedHtml,
                                                     const std::u16string* AFragmentHtml) {
  // Without items there is no built structure to change in place, so the update is refused before
  // any state is touched.
  if (!FEditable || FSceneStructure.Items.empty()) return false;
  THtmlViewportEditHost host(*this);
  FPartialState.Editable = FEditable;
  FPartialState.SelectionTokens.clear();
  // TryPartialLayoutUpdate lends the tokens only for text edits, so a structural edit lends them
  // here. StructuralUpdateCommitted takes them back if they are still valid.
  FPartialState.SelectionTokensValid = LendSelectionTokens(FPartialState.SelectionTokens);
  THtmlEditableStructureUpdate update(FSceneStructure, FBlocks, FPartialState, FEditableRunCache, host);
  const bool done = AFragmentHtml
                        ? update.TryApplyEditableStructuralFragment(ARange, ACaretRange, AUpdatedHtml, *AFragmentHtml)
                        : update.TryApplyEditableStructuralUpdate(ARange, ACaretRange, AUpdatedHtml);
  // The state's trace is shared with other updates, so it is taken only when the last update was
  // partial, its items are current and the trace begins with one of the two structure prefixes.
  // Calling rfind with position 0 is a test for the start: "editable-structure-x" matches,
  // "x-editable-structure" does not.
  if (FLastLayoutUsedPartialUpdate && FPartialItemsCurrent && !FPartialState.LastLoadTrace.empty() &&
      (FPartialState.LastLoadTrace.rfind("editable-structure", 0) == 0 ||
       FPartialState.LastLoadTrace.rfind("editable-table-structure", 0) == 0))
    FLastLoadTrace = FPartialState.LastLoadTrace;
  return done;
}
