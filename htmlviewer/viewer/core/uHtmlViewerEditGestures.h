// The edit side of an editable viewer that never changes its document itself: which handler an
// edit command reaches, the word a Cmd+Backspace removes, and the gestures on editable objects
// (images): picking one by its edge band, resizing it by a handle with its aspect kept, moving it
// to a text position, and nudging it with the arrow keys. Only a gesture's result is reported to
// the host. Toolkit-free; the viewport answers through IHtmlEditGestureHost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/paint/uHtmlViewerSelection.h"

// The interior of an object shrunk by this much belongs to text selection unless Ctrl is held.
inline constexpr float kObjectEdgeBand = 6;
// A move starts once the pointer went this far (Euclidean) from where it was pressed.
inline constexpr float kObjectMoveThreshold = 1;
inline constexpr int32_t kObjectMaxSidePx = 32767;

// The handler an edit command goes to (THtmlViewerEditAction 0 is the text replacement).
enum class THtmlEditCommandRoute : uint8_t { None, ViewerHook, EditCommand, TextEdit };
inline constexpr uint8_t kEditActionReplaceText = 0;
THtmlEditCommandRoute RouteEditCommand(bool AEditable, bool AOwnerIsViewer, bool AHasEditCommandHandler,
                                       bool AHasTextEditHandler, uint8_t AAction);

// The range Cmd+Backspace (backward) or Cmd+Delete removes at a caret: the caret extended by one
// word, towards the left when deleting backward in left-to-right text or forward in right-to-left
// text. False when the selection is no caret or the extension has no source range.
bool DeleteWordRangeAtCaret(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ACaret, bool ABackward,
                            THtmlTextSourceRange& ARange);

// What the gestures need of the viewport.
class IHtmlEditGestureHost {
 public:
  virtual ~IHtmlEditGestureHost() = default;
  virtual bool GestureEditable() const = 0;
  virtual const std::vector<THtmlPaintItem>& GestureItems() const = 0;
  // The selectable tokens, built when missing.
  virtual const THtmlSelectableTokens& GestureTokens() = 0;
  virtual THtmlTextSelection& GestureSelection() = 0;
  virtual bool& GestureSelectionActive() = 0;
  virtual uint64_t& GestureSelectedObjectNodeId() = 0;
  // OnResolveEditableObject: false without a handler or when it named no object.
  virtual bool ResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId) = 0;
  virtual bool HasImageMoveHandler() const = 0;
  virtual void RaiseImageResize(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx) = 0;
  virtual void RaiseImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADeltaX, float ADeltaY,
                              bool ATargetValid) = 0;
  virtual void GestureRepaint() = 0;
  virtual void GestureSelectionChanged() = 0;
};

struct THtmlObjectGestureState {
  bool ImageResizeActive = false;
  THtmlImageResizeHandle ImageResizeHandle = hirhNone;
  uint64_t ImageResizeNodeId = 0;
  TRectF ImageResizeStartBounds, ImageResizePreviewBounds;
  bool ImageMoveActive = false, ImageMoveMoved = false;
  uint64_t ImageMoveNodeId = 0;
  TPointF ImageMoveStartPoint{0, 0};
  TRectF ImageMoveStartBounds, ImageMovePreviewBounds;
  THtmlTextSourceRange ImageMoveTargetRange;
  bool ImageMoveTargetValid = false;
};

class THtmlEditGestures {
 public:
  THtmlEditGestures(IHtmlEditGestureHost& AHost, THtmlObjectGestureState& AState) : FHost(AHost), G(AState) {}

  // The selected object: the one the resolver picked (bounds the union of its items), else an
  // image selected as one token.
  bool TryGetSelectedObject(uint64_t& ANodeId, TRectF& ABounds);
  bool SelectObjectAtPoint(TPointF APoint, bool ACtrl);
  bool NudgeSelectedObject(float ADx, float ADy);
  bool BeginImageResize(TPointF APoint);
  void UpdateImageResize(TPointF APoint);
  void FinishImageResize(TPointF APoint);
  void CancelImageResize();
  bool BeginImageMove(TPointF APoint);
  void UpdateImageMove(TPointF APoint);
  void FinishImageMove(TPointF APoint);
  void CancelImageMove();

 private:
  IHtmlEditGestureHost& FHost;
  THtmlObjectGestureState& G;
};
