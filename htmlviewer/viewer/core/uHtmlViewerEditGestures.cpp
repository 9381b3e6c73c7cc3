/*
 * Decides where an edit command goes, finds the range of a word deletion, and runs the selection,
 * resize and move gestures on objects. A Begin method stores the selected object and its bounds in
 * the shared state G. Update recomputes the preview from those start bounds and the current
 * pointer, so errors don't add up over a drag. Finish runs Update once more, copies the result,
 * clears the state and only then reports to the host. Update and Finish do nothing unless the
 * matching Begin succeeded.
 */
#include "htmlviewer/viewer/core/uHtmlViewerEditGestures.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"

namespace zef::html::detail_gestures {

// All four edges count as inside, so a point on an edge shared by two rectangles hits both.
bool GestureRectContains(const TRectF& R, TPointF P) {
  return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

// Whole pixels, ties to even, within 1..32767.
int32_t GestureSidePx(float AValue) {
  const double r = std::nearbyint(static_cast<double>(AValue));
  // The negated test also sends NaN to 1; 0.4 rounds to 0 and becomes 1, while 2.5 rounds to 2.
  if (!(r >= 1)) return 1;
  // Capped while still a double, since casting a value beyond the int32_t range is undefined.
  return static_cast<int32_t>(std::min<double>(r, kObjectMaxSidePx));
}

}  // namespace zef::html::detail_gestures

using namespace zef::html::detail_gestures;

THtmlEditCommandRoute RouteEditCommand(bool AEditable, bool AOwnerIsViewer, bool AHasEditCommandHandler,
                                       bool AHasTextEditHandler, uint8_t AAction) {
  // The order of the tests is the priority: an owning viewer wins over both handlers, and the
  // general handler over the text one, which gets replacements only.
  if (!AEditable) return THtmlEditCommandRoute::None;
  if (AOwnerIsViewer) return THtmlEditCommandRoute::ViewerHook;
  if (AHasEditCommandHandler) return THtmlEditCommandRoute::EditCommand;
  if (AHasTextEditHandler && AAction == kEditActionReplaceText) return THtmlEditCommandRoute::TextEdit;
  return THtmlEditCommandRoute::None;
}

bool DeleteWordRangeAtCaret(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ACaret, bool ABackward,
                            THtmlTextSourceRange& ARange) {
  ARange = {};
  const auto count = static_cast<int32_t>(ATokens.size());
  // Validity comes first because the caret's token index is used as a subscript right after.
  if (!IsValidTextSelection(ACaret, count) || !IsCollapsedTextSelection(ACaret)) return false;
  const bool rtl = ATokens[static_cast<size_t>(ACaret.Active.TokenIndex)].Direction == mtdRtl;
  const THtmlTextSelectionMove move = (ABackward != rtl) ? htmWordLeft : htmWordRight;
  THtmlTextSelection extended;
  if (!MoveTextSelection(ATokens, ACaret, move, true, extended, -1, 0)) return false;
  return TryGetTextSelectionSourceRange(ATokens, extended, ARange);
}

bool THtmlEditGestures::TryGetSelectedObject(uint64_t& ANodeId, TRectF& ABounds) {
  ANodeId = 0;
  ABounds = {};
  // A stored object id takes precedence: when no item resolves to it the answer is false, and the
  // image token isn't tried.
  const uint64_t selected = FHost.GestureSelectedObjectNodeId();
  if (selected != 0) {
    bool any = false;
    for (const THtmlPaintItem& item : FHost.GestureItems()) {
      uint64_t object = 0;
      if (item.SourceNodeId == 0 || !FHost.ResolveEditableObject(item.SourceNodeId, object) || object != selected)
        continue;
      // The first hit is taken as it is, so the zero rectangle set above doesn't enter the union.
      ABounds = any ? UnionSceneRects(ABounds, item.Rect) : item.Rect;
      any = true;
    }
    if (any) {
      ANodeId = selected;
      return true;
    }
    return false;
  }
  return TryGetSelectedImageToken(FHost.GestureTokens(), FHost.GestureSelection(), ANodeId, ABounds);
}

bool THtmlEditGestures::SelectObjectAtPoint(TPointF APoint, bool ACtrl) {
  const std::vector<THtmlPaintItem>& items = FHost.GestureItems();
  uint64_t object = 0;
  // Walks from the last item to the first, so the later of two overlapping items wins; items that
  // resolve to no object are passed over.
  for (size_t i = items.size(); i-- > 0;) {
    if (!GestureRectContains(items[i].Rect, APoint) || items[i].SourceNodeId == 0) continue;
    if (FHost.ResolveEditableObject(items[i].SourceNodeId, object) && object != 0) break;
    object = 0;
  }
  if (object == 0) return false;
  uint64_t& selected = FHost.GestureSelectedObjectNodeId();
  // Stored before the bounds are asked for, because TryGetSelectedObject reads the id back from
  // the host.
  selected = object;
  uint64_t id = 0;
  TRectF bounds;
  TryGetSelectedObject(id, bounds);
  const TRectF inner{bounds.Left + kObjectEdgeBand, bounds.Top + kObjectEdgeBand, bounds.Right - kObjectEdgeBand,
                     bounds.Bottom - kObjectEdgeBand};
  // For an object from 0 to 100 on both axes, (50, 50) lies within 6..94 and clears the selection,
  // while (3, 50) picks it. One no more than 12 wide or high has no interior and is picked
  // anywhere.
  if (!ACtrl && inner.Width() > 0 && inner.Height() > 0 && GestureRectContains(inner, APoint)) {
    selected = 0;
    return false;
  }
  THtmlTextSelection& selection = FHost.GestureSelection();
  selection.Anchor = selection.Active = NoTextSelectionPoint();
  FHost.GestureSelectionActive() = false;
  FHost.GestureRepaint();
  FHost.GestureSelectionChanged();
  return true;
}

bool THtmlEditGestures::NudgeSelectedObject(float ADx, float ADy) {
  if (!FHost.GestureEditable() || !FHost.HasImageMoveHandler() || (ADx == 0 && ADy == 0)) return false;
  FHost.GestureTokens();
  uint64_t id = 0;
  TRectF bounds;
  if (!TryGetSelectedObject(id, bounds)) return false;
  // A nudge has no text target: the range is empty and flagged invalid, so only the two deltas
  // count.
  FHost.RaiseImageMove(id, THtmlTextSourceRange{}, ADx, ADy, false);
  return true;
}

bool THtmlEditGestures::BeginImageResize(TPointF APoint) {
  if (!FHost.GestureEditable()) return false;
  uint64_t id = 0;
  TRectF bounds;
  THtmlImageResizeHandle handle = hirhNone;
  if (!TryGetSelectedObject(id, bounds) || !HitTestObjectHandle(bounds, APoint, handle) || handle == hirhNone)
    return false;
  FHost.GestureSelectionActive() = false;
  G.ImageResizeActive = true;
  G.ImageResizeHandle = handle;
  G.ImageResizeNodeId = id;
  G.ImageResizeStartBounds = G.ImageResizePreviewBounds = bounds;
  FHost.GestureRepaint();
  return true;
}

void THtmlEditGestures::UpdateImageResize(TPointF APoint) {
  if (!G.ImageResizeActive) return;
  TRectF preview;
  // A refused resize keeps the last good preview.
  if (ResizeObjectRectByHandle(G.ImageResizeStartBounds, G.ImageResizeHandle, APoint, preview))
    G.ImageResizePreviewBounds = preview;
  FHost.GestureRepaint();
}

void THtmlEditGestures::FinishImageResize(TPointF APoint) {
  if (!G.ImageResizeActive) return;
  UpdateImageResize(APoint);
  const int32_t width = GestureSidePx(G.ImageResizePreviewBounds.Width());
  const int32_t height = GestureSidePx(G.ImageResizePreviewBounds.Height());
  // Compared in whole pixels: going from 100.2 to 100.4 is 100 both times and isn't reported.
  const bool changed = width != GestureSidePx(G.ImageResizeStartBounds.Width()) ||
                       height != GestureSidePx(G.ImageResizeStartBounds.Height());
  // Copied because the cancel below zeroes it; the handler then runs with no gesture active.
  const uint64_t node = G.ImageResizeNodeId;
  CancelImageResize();
  FHost.GestureRepaint();
  if (changed) FHost.RaiseImageResize(node, width, height);
}

// Ends a move as well, whereas CancelImageMove leaves a resize alone.
void THtmlEditGestures::CancelImageResize() {
  G.ImageResizeActive = false;
  G.ImageResizeHandle = hirhNone;
  G.ImageResizeNodeId = 0;
  G.ImageResizeStartBounds = G.ImageResizePreviewBounds = {};
  CancelImageMove();
}

bool THtmlEditGestures::BeginImageMove(TPointF APoint) {
  if (!FHost.GestureEditable()) return false;
  uint64_t id = 0;
  TRectF bounds;
  if (!TryGetSelectedObject(id, bounds) || !GestureRectContains(bounds, APoint)) return false;
  FHost.GestureSelectionActive() = false;
  G.ImageMoveActive = true;
  G.ImageMoveMoved = false;
  G.ImageMoveNodeId = id;
  G.ImageMoveStartPoint = APoint;
  G.ImageMoveStartBounds = G.ImageMovePreviewBounds = bounds;
  G.ImageMoveTargetRange = {};
  G.ImageMoveTargetValid = false;
  FHost.GestureRepaint();
  return true;
}

void THtmlEditGestures::UpdateImageMove(TPointF APoint) {
  if (!G.ImageMoveActive) return;
  const float dx = APoint.X - G.ImageMoveStartPoint.X, dy = APoint.Y - G.ImageMoveStartPoint.Y;
  if (!G.ImageMoveMoved) {
    // A shift of (0.6, 0.6) is about 0.85 and still counts as a click. Once passed, the threshold
    // isn't tested again, so dragging back to the start remains a move.
    if (std::hypot(dx, dy) < kObjectMoveThreshold) return;
    G.ImageMoveMoved = true;
  }
  G.ImageMovePreviewBounds = OffsetSceneRect(G.ImageMoveStartBounds, {dx, dy});
  // Cleared on each update, so leaving the text leaves no stale target behind.
  G.ImageMoveTargetValid = false;
  G.ImageMoveTargetRange = {};
  const THtmlSelectableTokens& tokens = FHost.GestureTokens();
  THtmlTextSelectionPoint point;
  if (HitTestTextLinePoint(tokens, APoint, point)) {
    THtmlTextSourceRange range;
    // The same point at both ends asks for a caret position; one that starts in the moved object
    // itself is no target.
    if (TryGetTextSelectionSourceRange(tokens, THtmlTextSelection{point, point}, range) &&
        range.StartNodeId != G.ImageMoveNodeId) {
      G.ImageMoveTargetRange = range;
      G.ImageMoveTargetValid = true;
    }
  }
  FHost.GestureRepaint();
}

void THtmlEditGestures::FinishImageMove(TPointF APoint) {
  if (!G.ImageMoveActive) return;
  UpdateImageMove(APoint);
  const float dx = APoint.X - G.ImageMoveStartPoint.X, dy = APoint.Y - G.ImageMoveStartPoint.Y;
  const bool moved = G.ImageMoveMoved;
  const uint64_t node = G.ImageMoveNodeId;
  const THtmlTextSourceRange target = G.ImageMoveTargetRange;
  const bool valid = G.ImageMoveTargetValid;
  CancelImageMove();
  FHost.GestureRepaint();
  // A move without a valid target is still reported with its deltas; a press that didn't move
  // reports nothing.
  if (moved) FHost.RaiseImageMove(node, target, dx, dy, valid);
}

void THtmlEditGestures::CancelImageMove() {
  G.ImageMoveActive = G.ImageMoveMoved = false;
  G.ImageMoveNodeId = 0;
  G.ImageMoveStartPoint = {0, 0};
  G.ImageMoveStartBounds = G.ImageMovePreviewBounds = {};
  G.ImageMoveTargetRange = {};
  G.ImageMoveTargetValid = false;
}
