// Input of the viewer canvas: the mouse protocol (press, 6 px drag, release on the same link),
// hover cursors and link hover events, the key map, typed and composed text, focus and the caret
// blink, and the clipboard. The viewport owns one; the canvas hands it its events. The selection
// and the key and composition logic are the toolkit-free units it drives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerEditGestures.h"
#include "htmlviewer/viewer/core/uHtmlViewerSelectionModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerTextInput.h"
#include "platform/fmx/zefFmx.Controls.h"

class THtmlViewerViewport;
class THtmlViewer;

// A selection drag moved this far from the press point no longer activates a link.
inline constexpr float kLinkDragThreshold = 6;
inline constexpr TAlphaColor kSelectionFillColor = 0x553399FF;
inline constexpr TAlphaColor kCaretColor = 0xFF1B1B1B;
inline constexpr TAlphaColor kCompositionTextColor = 0xFF1B1B1B;
inline constexpr TAlphaColor kObjectFrameColor = 0xFF2B72D6;
inline constexpr TAlphaColor kObjectDropIndicatorColor = 0xFF1A9B52;
inline constexpr float kObjectHandleSize = 8;

// The cursor over a resize handle (crSizeAll for none).
TCursor ResizeHandleCursor(THtmlImageResizeHandle AHandle);

// The platform shift state in the viewer's terms (Ctrl stands for Cmd on Linux).
THtmlShiftState ViewerShiftState(TShiftState AShift);
// The viewer's shift state as the form controller reads it (html_form_keys bits).
uint16_t FormKeyShiftOf(THtmlShiftState AShift);

// What the platform's input method sees of the canvas.
class IHtmlViewerTextInput {
 public:
  virtual ~IHtmlViewerTextInput() = default;
  virtual void StartIMEInput() = 0;
  virtual void EndIMEInput() = 0;
  virtual void IMEStateUpdated(const std::u16string& AUncommitted) = 0;
  virtual void SetSelection(int32_t AStart, int32_t ALength) = 0;
  virtual std::u16string GetSelection() = 0;
  virtual TRectF GetSelectionRect() = 0;
  virtual TRect GetSelectionBounds() = 0;
  virtual TPointF GetSelectionPointSize() = 0;
  virtual TPointF GetTargetClausePointF() = 0;
  virtual bool HasText() = 0;
};

class THtmlViewerInput final : public ISelectionModelHost,
                               public IHtmlViewerKeyActions,
                               public IHtmlCompositionSink,
                               public IHtmlViewerTextInput,
                               public IHtmlEditGestureHost {
 public:
  explicit THtmlViewerInput(THtmlViewerViewport& AViewport);
  ~THtmlViewerInput() override;
  THtmlViewerInput(const THtmlViewerInput&) = delete;
  THtmlViewerInput& operator=(const THtmlViewerInput&) = delete;

  // The selection, its token list dropped first when the scene changed.
  THtmlViewerSelectionModel& Selection();
  // The scene changed in place (the viewport says so): the token list is built again.
  void InvalidateTokens() { FSelection.Invalidate(); }
  // The current token list for an edit's partial update to patch, and the patched list taken back.
  bool LendTokens(THtmlSelectableTokens& ATokens);
  void AdoptPatchedTokens(THtmlSelectableTokens& ATokens);
  THtmlCompositionState& Composition() { return FComposition; }
  // The object gestures (select, resize, move, nudge) and their state.
  THtmlEditGestures& Gestures() { return FGestures; }
  const THtmlObjectGestureState& GestureState() const { return FGestureState; }
  // Ends a running resize or move without reporting it.
  void CancelObjectGestures() { FGestures.CancelImageResize(); }

  // ---- canvas events (canvas coordinates are document coordinates) ----
  void MouseDown(TMouseButton AButton, THtmlShiftState AShift, TPointF APoint, bool AHadFocus);
  void MouseMove(THtmlShiftState AShift, TPointF APoint);
  void MouseUp(TMouseButton AButton, THtmlShiftState AShift, TPointF APoint);
  void MouseLeave();
  // Key and character are cleared when consumed.
  void KeyDown(uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift);
  void Enter();
  void Exit();
  // One input-method event: the text being composed and the text committed.
  void InputMethodEvent(const std::u16string& APreedit, const std::u16string& ACommit);
  bool HandleTypedChar(char16_t AUnit) { return FComposition.HandleTypedChar(AUnit); }

  // ---- viewport operations ----
  bool InsertTypedText(const std::u16string& AText) override;
  void CopySelectionToClipboard();
  bool PasteKey() override;
  bool PasteClipboardText();
  bool TryGetSelectedImageClipboardData(std::u16string& ADataUrl, std::vector<uint8_t>& APng);
  void RestartCaretBlink();
  void StopCaretBlink();
  void CaretBlinkTimerFired();
  bool CaretVisible() const { return FCaretVisible; }
  void UpdateHoverCursor(TPointF APoint);
  void ClearHoverState();
  // The topmost link under the point, nested scenes and table cells included; empty when none.
  std::u16string LinkAtPoint(TPointF APoint);
  void ActivateLinkAtPoint(TPointF APoint);
  const std::u16string& HoveredLink() const { return FHoveredLink; }
  TCursor HoverCursor() const { return FHoverCursor; }
  void DrawSelectionOverlay(TCanvas& ACanvas);
  void DrawCompositionText(TCanvas& ACanvas);

  // ---- ISelectionModelHost ----
  void CollectSelectionTokens(THtmlSelectableTokens& ATokens) override;
  bool SelectionEditable() const override;
  float SelectionViewportHeight() const override;
  float SelectionScrollY() const override;
  void SelectionScrollToY(float AY) override;
  void SelectionRepaint() override;
  void SelectionChanged() override;
  void SelectionFocusCanvas() override;

  // ---- IHtmlViewerKeyActions ----
  bool NudgeSelectedObject(float ADx, float ADy) override;
  void SelectAllKey() override;
  void CopyKey() override { CopySelectionToClipboard(); }
  bool ToggleInlineFormatKey(THtmlViewerKeyFormat AFormat) override;
  bool UndoRedoKey(bool ARedo) override;
  bool MoveSelectionKey(THtmlTextSelectionMove AMove, bool AExtend) override;
  bool DeleteWordKey(bool AForward) override;
  bool DeleteKey(bool AForward) override;
  bool EnterKey(bool ALineBreak) override;
  bool TabKey(bool ABackward) override;
  bool TypeCharKey(char16_t AChar) override { return HandleTypedChar(AChar); }

  // ---- IHtmlCompositionSink ----
  void QueueCompositionFlush() override;
  void CancelCompositionFlush() override;
  void SyncTextService() override;
  void CompositionRepaint() override { SelectionRepaint(); }

  // ---- IHtmlEditGestureHost ----
  bool GestureEditable() const override;
  const std::vector<THtmlPaintItem>& GestureItems() const override;
  const THtmlSelectableTokens& GestureTokens() override;
  THtmlTextSelection& GestureSelection() override { return FSelection.MutableSelection(); }
  bool& GestureSelectionActive() override { return FSelection.MutableSelectionActive(); }
  uint64_t& GestureSelectedObjectNodeId() override { return FSelection.MutableSelectedObjectNodeId(); }
  bool ResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId) override;
  bool HasImageMoveHandler() const override;
  void RaiseImageResize(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx) override;
  void RaiseImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADeltaX, float ADeltaY,
                      bool ATargetValid) override;
  void GestureRepaint() override { SelectionRepaint(); }
  void GestureSelectionChanged() override { SelectionChanged(); }

  // ---- IHtmlViewerTextInput ----
  void StartIMEInput() override { FComposition.StartIMEInput(); }
  void EndIMEInput() override { FComposition.EndIMEInput(); }
  void IMEStateUpdated(const std::u16string& AUncommitted) override { FComposition.IMEStateUpdated(AUncommitted); }
  void SetSelection(int32_t AStart, int32_t ALength) override;
  std::u16string GetSelection() override { return Selection().GetSelectedText(); }
  TRectF GetSelectionRect() override { return Selection().SelectionRect(); }
  TRect GetSelectionBounds() override;
  TPointF GetSelectionPointSize() override;
  TPointF GetTargetClausePointF() override;
  bool HasText() override;
  // The one-line text the input method reads, with the caret's place in it.
  const std::u16string& TextServiceText() const { return FTextServiceText; }
  int32_t TextServiceCaret() const { return FTextServiceCaret; }

 private:
  THtmlViewer* OwnerViewer() const;
  // The hover cursor of the form control under the point; false when there is none.
  bool TryGetFormControlCursor(TPointF APoint, TCursor& ACursor);
  // The caret blinks: a caret in an editable viewer, or a focused text field's caret.
  bool CaretShouldBlink();
  // The left press on an editable object: a handle or the selected object's body, an object's edge
  // band, or an image token; true when a gesture took the press.
  bool BeginObjectGestureAt(TPointF APoint, THtmlShiftState AShift);
  // The cursor over the selected object (its handle, else crSizeAll inside it); false elsewhere.
  bool TryGetObjectCursor(TPointF APoint, TCursor& ACursor);
  void DrawObjectSelection(TCanvas& ACanvas);
  bool SelectionRangeOrZero(THtmlTextSourceRange& ARange);

  THtmlViewerViewport& FViewport;
  THtmlViewerSelectionModel FSelection;
  THtmlCompositionState FComposition;
  THtmlObjectGestureState FGestureState;
  THtmlEditGestures FGestures;
  const void* FTokenScene = nullptr;
  const void* FTokenItems = nullptr;
  size_t FTokenItemCount = 0;
  std::u16string FMouseDownLink;
  uint64_t FMouseDownFormControlNodeId = 0;
  TPointF FMouseDownPoint;
  bool FSelectionMoved = false;
  std::u16string FHoveredLink;
  TCursor FHoverCursor = crDefault;
  bool FCaretVisible = false;
  std::u16string FTextServiceText;
  int32_t FTextServiceCaret = 0;
};
