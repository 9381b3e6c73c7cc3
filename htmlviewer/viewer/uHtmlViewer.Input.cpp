#include "htmlviewer/viewer/uHtmlViewer.Input.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

THtmlShiftState ViewerShiftState(TShiftState AShift) {
  THtmlShiftState s = 0;
  if (AShift & ssShift) s |= kShiftShift;
  if (AShift & ssAlt) s |= kShiftAlt;
  if (AShift & ssCtrl) s |= kShiftCtrl;
  if (AShift & ssLeft) s |= kShiftLeft;
  if (AShift & ssDouble) s |= kShiftDouble;
  return s;
}

uint16_t FormKeyShiftOf(THtmlShiftState AShift) {
  namespace k = html_form_keys;
  uint16_t s = 0;
  if (AShift & kShiftShift) s |= k::Shift;
  if (AShift & kShiftAlt) s |= k::Alt;
  if (AShift & kShiftCtrl) s |= k::Ctrl;
  if (AShift & kShiftCommand) s |= k::Command;
  return s;
}

TCursor ResizeHandleCursor(THtmlImageResizeHandle AHandle) {
  switch (AHandle) {
    case hirhTopLeft:
    case hirhBottomRight:
      return crSizeNWSE;
    case hirhTop:
    case hirhBottom:
      return crSizeNS;
    case hirhTopRight:
    case hirhBottomLeft:
      return crSizeNESW;
    case hirhRight:
    case hirhLeft:
      return crSizeWE;
    default:
      return crSizeAll;
  }
}

THtmlViewerInput::THtmlViewerInput(THtmlViewerViewport& AViewport)
    : FViewport(AViewport), FSelection(*this), FComposition(*this), FGestures(*this, FGestureState) {}

THtmlViewerInput::~THtmlViewerInput() {
  TThread::RemoveQueuedEvents(this);
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) canvas->SetInput(nullptr);
}

THtmlViewerSelectionModel& THtmlViewerInput::Selection() {
  // A new scene, or new items of the same one, need a new token list.
  const void* scene = FViewport.Scene().get();
  const void* items = FViewport.Items().data();
  if (scene != FTokenScene || items != FTokenItems || FViewport.Items().size() != FTokenItemCount) {
    FSelection.Invalidate();
    FTokenScene = scene;
    FTokenItems = items;
    FTokenItemCount = FViewport.Items().size();
  }
  return FSelection;
}

bool THtmlViewerInput::LendTokens(THtmlSelectableTokens& ATokens) {
  THtmlViewerSelectionModel& sel = Selection();
  if (!sel.TokensValid()) return false;
  ATokens = sel.Tokens();
  return true;
}

void THtmlViewerInput::AdoptPatchedTokens(THtmlSelectableTokens& ATokens) {
  FSelection.AdoptPatchedTokens(ATokens);
  // The list now belongs to the patched items: Selection() must not drop it.
  FTokenScene = FViewport.Scene().get();
  FTokenItems = FViewport.Items().data();
  FTokenItemCount = FViewport.Items().size();
}

THtmlViewer* THtmlViewerInput::OwnerViewer() const { return dynamic_cast<THtmlViewer*>(FViewport.Owner()); }

// ---- mouse ----

void THtmlViewerInput::MouseDown(TMouseButton AButton, THtmlShiftState AShift, TPointF APoint, bool AHadFocus) {
  if (FViewport.ShowingDocumentSkeleton()) return;
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) canvas->SetFocus();
  RestartCaretBlink();
  FMouseDownPoint = APoint;
  THtmlViewerSelectionModel& sel = Selection();
  if (AButton == mbRight) {
    if (sel.PointInSelection(APoint))
      sel.SetSelectionActive(false);
    else
      sel.BeginSelectionAt(APoint, false);
    return;
  }
  if (AButton != mbLeft) return;
  FMouseDownLink.clear();
  FMouseDownFormControlNodeId = 0;
  FSelectionMoved = false;
  if (BeginObjectGestureAt(APoint, AShift)) {
    FSelectionMoved = true;
    return;
  }
  THtmlViewerFormController& forms = FViewport.Forms();
  // A press in a form control focuses it and places the field caret; the release activates it.
  if (const uint64_t control = forms.HitTestFormControlItem(APoint)) {
    FMouseDownFormControlNodeId = control;
    forms.SetActiveFormControl(control);
    forms.BeginFieldPointer(APoint, (AShift & kShiftShift) != 0, (AShift & kShiftDouble) != 0);
    FViewport.RequestCanvasRepaint();
    return;
  }
  forms.SetActiveFormControl(0);
  if (forms.OpenSelectNodeId() != 0) forms.CloseSelectPopup(false);
  FMouseDownLink = LinkAtPoint(APoint);
  sel.EnsureTokens();
  THtmlTextSelectionPoint onLine;
  if (!FViewport.Editable() || HitTestTextLinePoint(sel.Tokens(), APoint, onLine)) {
    sel.BeginSelectionAt(APoint, (AShift & kShiftShift) != 0);
  } else if (!AHadFocus && !sel.IsValid()) {
    sel.BeginSelectionAt(APoint, false);
  }
}

void THtmlViewerInput::MouseMove(THtmlShiftState AShift, TPointF APoint) {
  if (FViewport.ShowingDocumentSkeleton()) return;
  const bool left = (AShift & kShiftLeft) != 0;
  if (FGestureState.ImageResizeActive || FGestureState.ImageMoveActive) {
    if (left) {
      if (FGestureState.ImageResizeActive)
        FGestures.UpdateImageResize(APoint);
      else
        FGestures.UpdateImageMove(APoint);
    }
    UpdateHoverCursor(APoint);
    return;
  }
  THtmlViewerFormController& forms = FViewport.Forms();
  if (forms.FieldDragging() && left) {
    forms.UpdateFieldDrag(APoint);
    return;
  }
  THtmlViewerSelectionModel& sel = Selection();
  if (sel.SelectionActive() && left) {
    if (std::hypot(APoint.X - FMouseDownPoint.X, APoint.Y - FMouseDownPoint.Y) >= kLinkDragThreshold)
      FSelectionMoved = true;
    sel.ExtendSelectionTo(APoint);
    return;
  }
  UpdateHoverCursor(APoint);
}

void THtmlViewerInput::MouseUp(TMouseButton AButton, THtmlShiftState AShift, TPointF APoint) {
  if (AButton != mbLeft) return;
  THtmlViewerFormController& forms = FViewport.Forms();
  forms.EndFieldDrag();
  if (FViewport.ShowingDocumentSkeleton()) {
    FMouseDownLink.clear();
    FMouseDownFormControlNodeId = 0;
    return;
  }
  if (FGestureState.ImageResizeActive || FGestureState.ImageMoveActive) {
    if (FGestureState.ImageResizeActive)
      FGestures.FinishImageResize(APoint);
    else
      FGestures.FinishImageMove(APoint);
    FMouseDownLink.clear();
    FMouseDownFormControlNodeId = 0;
    UpdateHoverCursor(APoint);
    return;
  }
  if (FMouseDownFormControlNodeId != 0) {
    // Only a release on the control that was pressed activates it.
    if (forms.HitTestFormControlItem(APoint) == FMouseDownFormControlNodeId)
      forms.ActivateFormControlAtPoint(APoint, FormKeyShiftOf(AShift));
    FMouseDownLink.clear();
    FMouseDownFormControlNodeId = 0;
    return;
  }
  Selection().EndSelectionDrag(APoint);
  const std::u16string releaseLink = LinkAtPoint(APoint);
  if (!FSelectionMoved && !FMouseDownLink.empty() && AsciiSameText(FMouseDownLink, releaseLink))
    ActivateLinkAtPoint(APoint);
  FMouseDownLink.clear();
  UpdateHoverCursor(APoint);
}

void THtmlViewerInput::MouseLeave() {
  if (FSelection.SelectionActive() || FGestureState.ImageResizeActive) return;
  ClearHoverState();
}

std::u16string THtmlViewerInput::LinkAtPoint(TPointF APoint) {
  std::u16string href;
  uint64_t node = 0;
  if (!HitTestSceneLink(&FViewport, APoint, FViewport.Items(), href, node)) return {};
  return href;
}

void THtmlViewerInput::ActivateLinkAtPoint(TPointF APoint) {
  THtmlViewerLinkActivation activation;
  if (!FViewport.TryGetLinkActivationAt(APoint, activation)) return;
  if (FViewport.Handlers.OnLinkActivate) FViewport.Handlers.OnLinkActivate(&FViewport, activation);
  if (FViewport.Handlers.OnLinkClick) FViewport.Handlers.OnLinkClick(&FViewport, activation.Href);
}

bool THtmlViewerInput::TryGetFormControlCursor(TPointF APoint, TCursor& ACursor) {
  const uint64_t node = FViewport.Forms().HitTestFormControlItem(APoint);
  if (node == 0) return false;
  THtmlViewerFormControlSnapshot c;
  if (!FViewport.Forms().FormState().TryGetControl(node, c))
    ACursor = crIBeam;
  else if (c.Disabled)
    ACursor = crDefault;
  else if (c.Kind == hfckText || c.Kind == hfckPassword || c.Kind == hfckTextarea)
    ACursor = crIBeam;
  else
    ACursor = crHandPoint;
  return true;
}

void THtmlViewerInput::UpdateHoverCursor(TPointF APoint) {
  TCursor objectCursor = crSizeAll;
  const bool overObject = TryGetObjectCursor(APoint, objectCursor);
  const std::u16string link = overObject ? std::u16string() : LinkAtPoint(APoint);
  TCursor formCursor = crIBeam;
  if (overObject)
    FHoverCursor = objectCursor;
  else if (!link.empty())
    FHoverCursor = crHandPoint;
  else if (TryGetFormControlCursor(APoint, formCursor))
    FHoverCursor = formCursor;
  else
    FHoverCursor = crIBeam;
  FViewport.SetCursor(FHoverCursor);
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) {
    canvas->SetCursor(FHoverCursor);
    canvas->SetHint(Utf16ToUtf8(link));
    canvas->SetShowHint(!link.empty());
  }
  if (link != FHoveredLink) {
    FHoveredLink = link;
    if (FViewport.Handlers.OnLinkHover) FViewport.Handlers.OnLinkHover(&FViewport, link);
  }
}

void THtmlViewerInput::ClearHoverState() {
  FHoverCursor = crDefault;
  FViewport.SetCursor(crDefault);
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) {
    canvas->SetCursor(crDefault);
    canvas->SetHint({});
    canvas->SetShowHint(false);
  }
  if (!FHoveredLink.empty()) {
    FHoveredLink.clear();
    if (FViewport.Handlers.OnLinkHover) FViewport.Handlers.OnLinkHover(&FViewport, u"");
  }
}

// ---- object gestures ----

bool THtmlViewerInput::BeginObjectGestureAt(TPointF APoint, THtmlShiftState AShift) {
  if (!FViewport.Editable()) return false;
  if (FGestures.BeginImageResize(APoint) || FGestures.BeginImageMove(APoint)) return true;
  if (FGestures.SelectObjectAtPoint(APoint, (AShift & kShiftCtrl) != 0)) {
    FGestures.BeginImageMove(APoint);
    return true;
  }
  // A press on an image token selects the image; a move may start from there.
  THtmlViewerSelectionModel& sel = Selection();
  sel.EnsureTokens();
  THtmlTextSelectionPoint hit;
  if (!HitTestTextSelectionPoint(sel.Tokens(), APoint, hit) || hit.TokenIndex < 0 ||
      static_cast<size_t>(hit.TokenIndex) >= sel.Tokens().size() ||
      !sel.Tokens()[static_cast<size_t>(hit.TokenIndex)].IsImage)
    return false;
  sel.BeginSelectionAt(APoint, false);
  return FGestures.BeginImageMove(APoint);
}

bool THtmlViewerInput::TryGetObjectCursor(TPointF APoint, TCursor& ACursor) {
  if (!FViewport.Editable()) return false;
  if (FGestureState.ImageResizeActive) {
    ACursor = ResizeHandleCursor(FGestureState.ImageResizeHandle);
    return true;
  }
  if (FGestureState.ImageMoveActive) {
    ACursor = crSizeAll;
    return true;
  }
  uint64_t node = 0;
  TRectF bounds;
  if (!FGestures.TryGetSelectedObject(node, bounds)) return false;
  THtmlImageResizeHandle handle = hirhNone;
  if (HitTestObjectHandle(bounds, APoint, handle)) {
    ACursor = ResizeHandleCursor(handle);
    return true;
  }
  if (APoint.X < bounds.Left || APoint.X > bounds.Right || APoint.Y < bounds.Top || APoint.Y > bounds.Bottom)
    return false;
  ACursor = crSizeAll;
  return true;
}

bool THtmlViewerInput::GestureEditable() const { return FViewport.Editable(); }
const std::vector<THtmlPaintItem>& THtmlViewerInput::GestureItems() const { return FViewport.Items(); }

const THtmlSelectableTokens& THtmlViewerInput::GestureTokens() {
  THtmlViewerSelectionModel& sel = Selection();
  sel.EnsureTokens();
  return sel.Tokens();
}

bool THtmlViewerInput::ResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId) {
  return FViewport.ResolveEditableObject(ASourceNodeId, AObjectNodeId);
}

bool THtmlViewerInput::HasImageMoveHandler() const { return static_cast<bool>(FViewport.OnImageMove); }

void THtmlViewerInput::RaiseImageResize(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx) {
  if (FViewport.OnImageResize) FViewport.OnImageResize(&FViewport, ANodeId, AWidthPx, AHeightPx);
}

void THtmlViewerInput::RaiseImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADeltaX,
                                      float ADeltaY, bool ATargetValid) {
  if (FViewport.OnImageMove) FViewport.OnImageMove(&FViewport, ANodeId, ATarget, ADeltaX, ADeltaY, ATargetValid);
}

// ---- keys, typed and composed text ----

void THtmlViewerInput::KeyDown(uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift) {
  RestartCaretBlink();
  // The focused form control sees every key before the viewer's own map.
  if (FViewport.Forms().DispatchFormControlKeyInput(AKey, AKeyChar, FormKeyShiftOf(AShift))) return;
  if (DispatchViewerKey(AKey, AKeyChar, AShift, *this)) {
    AKey = 0;
    AKeyChar = 0;
  }
}

void THtmlViewerInput::Enter() { RestartCaretBlink(); }

void THtmlViewerInput::Exit() {
  FComposition.FocusLost();
  // The open drop-down list of the focused select takes the focus; its control stays active so
  // the list's keys still reach it.
  if (FViewport.Forms().OpenSelectNodeId() == 0) FViewport.Forms().SetActiveFormControl(0);
  StopCaretBlink();
}

void THtmlViewerInput::InputMethodEvent(const std::u16string& APreedit, const std::u16string& ACommit) {
  if (!FComposition.Active()) {
    if (APreedit.empty() && ACommit.empty()) return;
    FComposition.StartIMEInput();
  }
  if (!ACommit.empty() || APreedit.empty()) {
    FComposition.EndIMEInput(ACommit);
    if (APreedit.empty()) return;
    FComposition.StartIMEInput();
  }
  FComposition.IMEStateUpdated(APreedit);
}

bool THtmlViewerInput::SelectionRangeOrZero(THtmlTextSourceRange& ARange) {
  ARange = {};
  Selection().EnsureTokens();
  return FSelection.TryGetSourceRange(ARange);
}

bool THtmlViewerInput::InsertTypedText(const std::u16string& AText) {
  THtmlViewerFormController& forms = FViewport.Forms();
  THtmlViewerFormControlSnapshot control;
  if (forms.ActiveFormControlNodeId() != 0 &&
      forms.FormState().TryGetControl(forms.ActiveFormControlNodeId(), control)) {
    const bool writable = !control.Disabled && !control.ReadOnly;
    if (!writable || (control.Kind != hfckText && control.Kind != hfckPassword && control.Kind != hfckTextarea))
      return false;
    if (control.Kind == hfckTextarea)
      forms.FormState().AppendControlText(control.NodeId, AText);
    else
      forms.ReplaceFieldSelection(AText);
    FViewport.RequestCanvasRepaint();
    return true;
  }
  if (!FViewport.Editable() || AText.empty()) return false;
  THtmlTextSourceRange range;
  if (!SelectionRangeOrZero(range)) return false;
  return FViewport.RaiseEditCommand(heaReplaceText, range, AText);
}

bool THtmlViewerInput::NudgeSelectedObject(float ADx, float ADy) { return FGestures.NudgeSelectedObject(ADx, ADy); }

void THtmlViewerInput::SelectAllKey() {
  Selection().SelectAll();
}

bool THtmlViewerInput::ToggleInlineFormatKey(THtmlViewerKeyFormat AFormat) {
  static constexpr THtmlViewerEditAction kActions[] = {heaToggleBold, heaToggleItalic, heaToggleUnderline,
                                                       heaToggleStrikeThrough};
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return FViewport.RaiseEditCommand(kActions[AFormat], range, u"");
}

bool THtmlViewerInput::UndoRedoKey(bool ARedo) { return FViewport.RaiseEditCommand(ARedo ? heaRedo : heaUndo, {}, u""); }

bool THtmlViewerInput::MoveSelectionKey(THtmlTextSelectionMove AMove, bool AExtend) {
  return Selection().MoveSelectionByKey(AMove, AExtend);
}

bool THtmlViewerInput::DeleteWordKey(bool AForward) {
  if (!FViewport.Editable()) return false;
  THtmlViewerSelectionModel& sel = Selection();
  sel.EnsureTokens();
  if (!sel.IsValid()) return false;
  if (!IsCollapsedTextSelection(sel.Selection())) return DeleteKey(AForward);
  // At a caret the key is consumed even when there is no word to take.
  THtmlTextSourceRange range;
  if (!DeleteWordRangeAtCaret(sel.Tokens(), sel.Selection(), !AForward, range)) return true;
  return FViewport.ReplaceTextRange(range, u"");
}

bool THtmlViewerInput::DeleteKey(bool AForward) {
  if (!FViewport.Editable()) return false;
  THtmlTextSourceRange range;
  if (SelectionRangeOrZero(range)) {
    if (IsCollapsedTextSelection(FSelection.Selection()))
      return FViewport.RaiseEditCommand(AForward ? heaDeleteForward : heaDeleteBackward, range, u"");
    if (range.StartNodeId != range.EndNodeId || range.StartTextOffset != range.EndTextOffset)
      return FViewport.RaiseEditCommand(heaReplaceText, range, u"");
    return FViewport.RaiseEditCommand(heaDeleteSelectionFallback, range, u"");
  }
  if (!FSelection.IsValid() || IsCollapsedTextSelection(FSelection.Selection())) return false;
  return FViewport.RaiseEditCommand(heaDeleteSelectionFallback, {}, u"");
}

bool THtmlViewerInput::EnterKey(bool ALineBreak) {
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return FViewport.RaiseEditCommand(ALineBreak ? heaInsertLineBreak : heaInsertParagraph, range, u"");
}

bool THtmlViewerInput::TabKey(bool ABackward) {
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return FViewport.RaiseEditCommand(ABackward ? heaTabBackward : heaTabForward, range, u"");
}

void THtmlViewerInput::QueueCompositionFlush() {
  TThread::ForceQueue(this, [this] { FComposition.FlushCompositionCommit(); });
}

void THtmlViewerInput::CancelCompositionFlush() { TThread::RemoveQueuedEvents(this); }

void THtmlViewerInput::SyncTextService() {
  if (FComposition.Active()) return;
  THtmlViewerSelectionModel& sel = Selection();
  FTextServiceText = sel.FlatText();
  FTextServiceCaret = sel.IsValid() ? sel.FlatTextOffsetOf(sel.Selection().Active) : 0;
}

// ---- clipboard ----

void THtmlViewerInput::CopySelectionToClipboard() {
  THtmlViewerSelectionModel& sel = Selection();
  sel.EnsureTokens();
  if (!sel.IsValid() || IsCollapsedTextSelection(sel.Selection())) return;
  const std::u16string text = sel.GetSelectedText();
  if (THtmlViewer* viewer = OwnerViewer()) {
    THtmlTextSourceRange range;
    if (!sel.TryGetSourceRange(range)) range = {};
    bool handled = false;
    viewer->DoCopySelectionToClipboard(range, text, handled);
    if (handled) return;
  }
  const std::u16string plain = sel.CopyText();
  if (!plain.empty() && FmxClipboardAvailable()) FmxSetClipboardText(Utf16ToUtf8(plain));
}

bool THtmlViewerInput::PasteKey() {
  if (THtmlViewer* viewer = OwnerViewer()) {
    bool handled = false;
    viewer->DoPasteFromClipboard(handled);
    if (handled) return true;
  }
  return PasteClipboardText();
}

bool THtmlViewerInput::PasteClipboardText() {
  if (!FViewport.Editable() || !FmxClipboardAvailable()) return false;
  const std::string text = FmxClipboardText();
  if (text.empty()) return false;
  return InsertTypedText(Utf8ToUtf16(text));
}

bool THtmlViewerInput::TryGetSelectedImageClipboardData(std::u16string& ADataUrl, std::vector<uint8_t>& APng) {
  ADataUrl.clear();
  APng.clear();
  std::u16string url;
  if (!Selection().TryGetSelectedImageUrl(url)) return false;
  const TBitmap* bitmap = nullptr;
  if (!TryGetCachedViewerImage(url, bitmap) || !bitmap || bitmap->IsEmpty()) return false;
  std::vector<uint8_t> png = bitmap->EncodePng();
  if (!SelectedImagePngWithinLimit(png)) return false;
  APng = std::move(png);
  ADataUrl = PngDataUrl(APng);
  return true;
}

// ---- caret blink ----

void THtmlViewerInput::RestartCaretBlink() {
  FCaretVisible = true;
  FViewport.SetTimerEnabled(THtmlViewerTimer::CaretBlink, false);
  if (CaretShouldBlink()) FViewport.SetTimerEnabled(THtmlViewerTimer::CaretBlink, true);
  SelectionRepaint();
}

bool THtmlViewerInput::CaretShouldBlink() {
  const THtmlViewerCanvas* canvas = FViewport.Canvas();
  const bool focused = canvas && canvas->IsFocused();
  if (FViewport.Editable() && focused && FSelection.IsValid() && IsCollapsedTextSelection(FSelection.Selection()))
    return true;
  return FViewport.Forms().HasActiveTextCaret();
}

void THtmlViewerInput::StopCaretBlink() {
  FCaretVisible = false;
  FViewport.SetTimerEnabled(THtmlViewerTimer::CaretBlink, false);
  SelectionRepaint();
}

void THtmlViewerInput::CaretBlinkTimerFired() {
  if (!CaretShouldBlink()) {
    StopCaretBlink();
    return;
  }
  FCaretVisible = !FCaretVisible;
  FViewport.SetTimerEnabled(THtmlViewerTimer::CaretBlink, true);
  SelectionRepaint();
}

// ---- painting ----

void THtmlViewerInput::DrawSelectionOverlay(TCanvas& ACanvas) {
  // A selection survives a new scene: its tokens are built for the paint (nothing to build without one).
  if (FSelection.Selection().Anchor.TokenIndex < 0 || FSelection.Selection().Active.TokenIndex < 0) return;
  Selection().EnsureTokens();
  const THtmlTextSelection& s = FSelection.Selection();
  if (!FSelection.IsValid()) return;
  uint64_t objectNode = 0;
  TRectF objectBounds;
  if (FViewport.Editable() && FGestures.TryGetSelectedObject(objectNode, objectBounds)) {
    DrawObjectSelection(ACanvas);
    return;
  }
  if (IsCollapsedTextSelection(s)) {
    TRectF caret;
    if (!FViewport.Editable() || !FCaretVisible || !TryGetCaretRect(FSelection.Tokens(), s, caret)) return;
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = kCaretColor;
    const float x = std::round((caret.Left + caret.Right) / 2);
    ACanvas.FillRect({x, caret.Top, x + 1, caret.Bottom}, 0, 0, 1);
    return;
  }
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = kSelectionFillColor;
  for (const TRectF& r : SelectionRectangles(FSelection.Tokens(), s)) ACanvas.FillRect(r, 0, 0, 1);
}

void THtmlViewerInput::DrawObjectSelection(TCanvas& ACanvas) {
  uint64_t node = 0;
  TRectF frame;
  if (!FGestures.TryGetSelectedObject(node, frame)) return;
  const THtmlObjectGestureState& g = FGestureState;
  if (g.ImageResizeActive && g.ImageResizeNodeId == node)
    frame = g.ImageResizePreviewBounds;
  else if (g.ImageMoveActive && g.ImageMoveNodeId == node)
    frame = g.ImageMovePreviewBounds;
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Color = kObjectFrameColor;
  ACanvas.Stroke.Thickness = 1;
  ACanvas.Stroke.Dash = sdSolid;
  ACanvas.DrawRect(frame, 0, 0, 1);
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = TAlphaColors::White;
  constexpr float half = kObjectHandleSize / 2;
  for (int h = hirhTopLeft; h <= hirhLeft; ++h) {
    const TPointF c = ObjectHandlePoint(frame, static_cast<THtmlImageResizeHandle>(h));
    const TRectF box{c.X - half, c.Y - half, c.X + half, c.Y + half};
    ACanvas.FillRect(box, 0, 0, 1);
    ACanvas.DrawRect(box, 0, 0, 1);
  }
  if (!g.ImageMoveActive || !g.ImageMoveTargetValid) return;
  THtmlTextSelection drop;
  TRectF caret;
  if (!TextSelectionFromSourceRange(FSelection.Tokens(), g.ImageMoveTargetRange, drop) ||
      !TryGetCaretRect(FSelection.Tokens(), drop, caret))
    return;
  ACanvas.Fill.Color = kObjectDropIndicatorColor;
  ACanvas.FillRect({caret.Left - 1.5f, caret.Top - 1, caret.Right + 1.5f, caret.Bottom + 1}, 0, 0, 1);
}

void THtmlViewerInput::DrawCompositionText(TCanvas& ACanvas) {
  const std::u16string& text = FComposition.CompositionText();
  TRectF caret;
  if (text.empty() || !FSelection.TokensValid() || !TryGetCaretRect(FSelection.Tokens(), FSelection.Selection(), caret))
    return;
  const std::string utf8 = Utf16ToUtf8(text);
  ACanvas.Font.Size = std::max(10.0f, caret.Height() * 0.75f);
  const float w = std::max(2.0f, ACanvas.TextWidth(utf8));
  const float cx = (caret.Left + caret.Right) / 2;
  const THtmlTextSelectionPoint& active = FSelection.Selection().Active;
  const bool rtl = active.TokenIndex >= 0 && static_cast<size_t>(active.TokenIndex) < FSelection.Tokens().size() &&
                   FSelection.Tokens()[static_cast<size_t>(active.TokenIndex)].Direction == mtdRtl;
  const TRectF box = rtl ? TRectF{cx - w, caret.Top, cx, caret.Bottom} : TRectF{cx, caret.Top, cx + w, caret.Bottom};
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = kCompositionTextColor;
  ACanvas.FillText(box, utf8, false, 1, taLeading, taCenter);
  ACanvas.FillRect({box.Left, box.Bottom - 1, box.Right, box.Bottom}, 0, 0, 1);
}

// ---- ISelectionModelHost ----

void THtmlViewerInput::CollectSelectionTokens(THtmlSelectableTokens& ATokens) {
  ATokens.reserve(FViewport.Items().size() * 2);
  THtmlNestedLayoutScope scope;
  scope.SetEmbeddedStylesText(FViewport.EmbeddedStylesText());
  scope.SetHostViewport(&FViewport);
  THtmlSelectableCollectHooks hooks;
  hooks.NestedItems = [this](const std::u16string& AHtml, float AWidth) {
    return BuildNestedHtmlScene(AHtml, &FViewport, AWidth).Items;
  };
  const THtmlTableCellRenderContextRef cells = CreateViewerTableCellRenderContext(&FViewport);
  hooks.CellSelectables = [&](const THtmlLayoutCell& ACell, const std::u16string& AHtml, const TRectF& ARect,
                              TPointF AOffset, int32_t ADepth, THtmlSelectableTokens& AOut) {
    AddTableCellSelectables(cells, ACell, AHtml, ARect, AOffset, ADepth, hooks, AOut);
  };
  CollectSelectableTokens(FViewport.Items(), {0, 0}, 0, hooks, ATokens);
}

bool THtmlViewerInput::SelectionEditable() const { return FViewport.Editable(); }
float THtmlViewerInput::SelectionViewportHeight() const { return FViewport.Height(); }
float THtmlViewerInput::SelectionScrollY() const { return FViewport.ViewportPositionY(); }
void THtmlViewerInput::SelectionScrollToY(float AY) { FViewport.ScrollTo(AY); }

void THtmlViewerInput::SelectionRepaint() {
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) canvas->Repaint();
}

void THtmlViewerInput::SelectionChanged() {
  RestartCaretBlink();
  if (FViewport.Handlers.OnSelectionChanged) FViewport.Handlers.OnSelectionChanged(&FViewport);
}

void THtmlViewerInput::SelectionFocusCanvas() {
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) canvas->SetFocus();
}

// ---- IHtmlViewerTextInput ----

void THtmlViewerInput::SetSelection(int32_t AStart, int32_t ALength) {
  Selection().SetFlatSelection(AStart, ALength);
  SyncTextService();
}

TRect THtmlViewerInput::GetSelectionBounds() {
  int32_t l = 0, r = 0;
  Selection().FlatSelectionBounds(l, r);
  return {l, 0, r, 0};
}

TPointF THtmlViewerInput::GetSelectionPointSize() {
  TRectF caret;
  if (Selection().TryGetCaretBounds(caret)) return {1, std::max(1.0f, caret.Height())};
  return {1, 16};
}

TPointF THtmlViewerInput::GetTargetClausePointF() {
  const TRectF r = Selection().SelectionRect();
  if (r.IsEmpty() && r.Left == 0 && r.Top == 0 && r.Bottom == 0) return {0, 0};
  const TPointF p{r.Left, r.Bottom + 2};
  if (THtmlViewerCanvas* canvas = FViewport.Canvas()) return canvas->LocalToAbsolute(p);
  return p;
}

bool THtmlViewerInput::HasText() {
  THtmlViewerSelectionModel& sel = Selection();
  sel.EnsureTokens();
  return !sel.Tokens().empty();
}
