#include "htmlviewer/viewer/uHtmlViewer.Input.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/uHtmlViewerImageLoader.h"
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

THtmlViewerInput::THtmlViewerInput(THtmlViewerViewport& AViewport)
    : FViewport(AViewport), FSelection(*this), FComposition(*this) {}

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
  if (FSelection.SelectionActive()) return;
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
  const std::u16string link = LinkAtPoint(APoint);
  TCursor formCursor = crIBeam;
  if (!link.empty())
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

bool THtmlViewerInput::RaiseEditCommand(uint8_t AAction, const THtmlTextSourceRange& ARange,
                                        const std::u16string& AText) {
  if (!FViewport.Editable()) return false;
  bool accepted = false;
  const auto action = static_cast<THtmlViewerEditAction>(AAction);
  if (THtmlViewer* viewer = OwnerViewer())
    viewer->DoEditCommand(action, ARange, AText, accepted);
  else if (FViewport.Handlers.OnEditCommand)
    FViewport.Handlers.OnEditCommand(&FViewport, action, ARange, AText, accepted);
  return accepted;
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
  return RaiseEditCommand(heaReplaceText, range, AText);
}

bool THtmlViewerInput::NudgeSelectedObject(float, float) { return false; }

void THtmlViewerInput::SelectAllKey() {
  Selection().SelectAll();
}

bool THtmlViewerInput::ToggleInlineFormatKey(THtmlViewerKeyFormat AFormat) {
  static constexpr THtmlViewerEditAction kActions[] = {heaToggleBold, heaToggleItalic, heaToggleUnderline,
                                                       heaToggleStrikeThrough};
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return RaiseEditCommand(kActions[AFormat], range, u"");
}

bool THtmlViewerInput::UndoRedoKey(bool ARedo) { return RaiseEditCommand(ARedo ? heaRedo : heaUndo, {}, u""); }

bool THtmlViewerInput::MoveSelectionKey(THtmlTextSelectionMove AMove, bool AExtend) {
  return Selection().MoveSelectionByKey(AMove, AExtend);
}

bool THtmlViewerInput::DeleteWordKey(bool) { return false; }

bool THtmlViewerInput::DeleteKey(bool AForward) {
  if (!FViewport.Editable()) return false;
  THtmlTextSourceRange range;
  if (SelectionRangeOrZero(range)) {
    if (IsCollapsedTextSelection(FSelection.Selection()))
      return RaiseEditCommand(AForward ? heaDeleteForward : heaDeleteBackward, range, u"");
    if (range.StartNodeId != range.EndNodeId || range.StartTextOffset != range.EndTextOffset)
      return RaiseEditCommand(heaReplaceText, range, u"");
    return RaiseEditCommand(heaDeleteSelectionFallback, range, u"");
  }
  if (!FSelection.IsValid() || IsCollapsedTextSelection(FSelection.Selection())) return false;
  return RaiseEditCommand(heaDeleteSelectionFallback, {}, u"");
}

bool THtmlViewerInput::EnterKey(bool ALineBreak) {
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return RaiseEditCommand(ALineBreak ? heaInsertLineBreak : heaInsertParagraph, range, u"");
}

bool THtmlViewerInput::TabKey(bool ABackward) {
  THtmlTextSourceRange range;
  SelectionRangeOrZero(range);
  return RaiseEditCommand(ABackward ? heaTabBackward : heaTabForward, range, u"");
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
