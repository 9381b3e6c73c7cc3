// The form side of a viewer viewport, free of the toolkit: the form state of the shown document,
// the focused control, keys and clicks turned into form actions, submission with its "submit"
// and "invalid" events, the validity report with its bubble, the edit state of single-line text
// fields and the drop-down list of select controls with its type-ahead. The viewport answers the
// few platform questions (scene items, scroll, clipboard, clock, popup window, events to the host)
// through IHtmlViewerFormHost. The viewer never sends a form: the submission goes to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerSelectList.h"
#include "htmlviewer/viewer/core/uHtmlViewerTextFieldEdit.h"

// Virtual key codes and shift bits as the toolkit delivers them.
namespace html_form_keys {
inline constexpr uint16_t Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35,
                          Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Delete = 46, A = 65, C = 67, V = 86,
                          X = 88;
inline constexpr uint16_t Shift = 1, Alt = 2, Ctrl = 4, Command = 0x80;
}  // namespace html_form_keys

// vkPrior, vkNext, vkEnd, vkHome, vkUp and vkDown move in a select.
bool IsSelectNavigationKey(uint16_t AKey);
THtmlViewerFormSelectNavigation SelectNavigationOfKey(uint16_t AKey);

// The validation bubble.
inline constexpr float kValidationBubbleHeight = 48, kValidationBubbleGap = 6, kValidationBubbleMargin = 4,
                       kValidationBubbleMinWidth = 100, kValidationBubbleMaxWidth = 360,
                       kValidationBubbleTextMinWidth = 140, kValidationBubbleCharWidth = 6.2f,
                       kValidationBubbleTextPadding = 24, kValidationScrollMargin = 12;

// What the form side needs of its viewport.
class IHtmlViewerFormHost {
 public:
  virtual ~IHtmlViewerFormHost() = default;
  virtual const std::vector<THtmlPaintItem>& FormPaintItems() const = 0;
  virtual void RepaintForms() = 0;
  virtual float FormScrollPosition() const = 0;
  virtual void ScrollFormViewTo(float ATop) = 0;
  virtual float FormViewportHeight() const = 0;
  virtual float FormLayoutWidth() const = 0;
  // Canvas height; false when there is no canvas.
  virtual bool TryGetFormCanvasHeight(float& AHeight) const = 0;
  virtual bool FormViewerEditable() const { return false; }
  virtual bool FormCanvasFocused() const { return true; }
  virtual void FocusFormCanvas() {}
  virtual void RestartFormCaretBlink() {}
  // The clipboard as text; false when there is no service or no text.
  virtual bool TryGetClipboardText(std::u16string& AText) { (void)AText; return false; }
  virtual void SetClipboardText(const std::u16string&) {}
  // A monotonic clock in milliseconds (the type-ahead window).
  virtual int64_t FormClockMs() const = 0;
  // The drop-down popup window: whether one can be shown (popup, canvas, scene and form present),
  // showing it under the control box with a size, closing it, repainting it.
  virtual bool CanShowSelectPopup() const { return false; }
  virtual void ShowSelectPopup(const TRectF& AControlBox, float AWidth, float AHeight) {
    (void)AControlBox, (void)AWidth, (void)AHeight;
  }
  virtual void CloseSelectPopupWindow() {}
  virtual bool SelectPopupWindowShown() const { return false; }
  // The width of a field's text in its font (the same layout that draws it).
  virtual float MeasureFormFieldText(const THtmlPaintItem& AItem, const std::u16string& AText) {
    return MeasureFieldText(AItem, AText);
  }
  // Events to the host; unassigned handlers do nothing.
  virtual void FormSubmitted(const THtmlViewerFormSubmission&) {}
  virtual void FormFileRequested(const THtmlViewerFormControlSnapshot&) {}
  virtual void FormInvalid(const THtmlViewerFormControlSnapshot&, bool& APreventDefault) { (void)APreventDefault; }
  // The focused and the reported control changed (a viewport keeps its own copy of both).
  virtual void FormControlIdsChanged(uint64_t AActive, uint64_t AReported) { (void)AActive, (void)AReported; }
};

class THtmlViewerFormController {
 public:
  // With a form state of its own, or working on one its viewport owns.
  explicit THtmlViewerFormController(IHtmlViewerFormHost& AHost)
      : FHost(AHost), FOwnState(std::make_unique<THtmlViewerFormState>()), FFormState(*FOwnState) {}
  THtmlViewerFormController(IHtmlViewerFormHost& AHost, THtmlViewerFormState& AState)
      : FHost(AHost), FFormState(AState) {}
  THtmlViewerFormState& FormState() { return FFormState; }
  const THtmlViewerFormState& FormState() const { return FFormState; }

  // A document load, ShowLoading and Clear: the list closes and nothing is focused or reported.
  void ResetForDocument();

  // ---- the form API ----
  bool TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const;
  bool TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& AControl,
                              TPointF& APoint) const;
  bool SetFormControlValue(uint64_t ANodeId, const std::u16string& AValue);
  bool SetFormControlCustomValidity(uint64_t ANodeId, const std::u16string& AMessage);
  bool SelectFormControlOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
  bool SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
  bool SetFormControlFile(uint64_t ANodeId, const std::u16string& AFileName, const std::u16string& AContentType,
                          const TBytes& AData);
  // What a primary click does at the point (the form-control item there, by kind).
  bool ActivateFormControlAtPoint(TPointF APoint, uint16_t AShift);
  bool TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds) const;
  // The key handler; a used key is cleared.
  bool DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift);
  bool HandleFormControlKey(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift);

  // ---- focus, submission, validity ----
  uint64_t ActiveFormControlNodeId() const { return FActiveFormControlNodeId; }
  uint64_t ReportedFormControlNodeId() const { return FReportedFormControlNodeId; }
  void SetActiveFormControl(uint64_t ANodeId);
  bool SubmitForm(uint64_t ASubmitterNodeId, int32_t AImageX, int32_t AImageY);
  bool SubmitFormImplicitly(uint64_t ANodeId);
  void ReportFormValidity(uint64_t ANodeId);
  void RefreshReportedValidation();
  void RequestFormFile(uint64_t ANodeId);
  void PasteIntoTextArea();
  bool TryGetFormControlPaintItem(uint64_t ANodeId, THtmlPaintItem& AItem) const;
  bool ComputeValidationBubbleRect(uint64_t ANodeId, const std::u16string& AMessage, TRectF& ARect) const;
  // The form-control item under the point (last to first); 0 when none.
  uint64_t HitTestFormControlItem(TPointF APoint) const;

  // ---- text fields ----
  bool HasActiveTextCaret() const;
  bool TryGetActiveTextField(THtmlViewerFormControlSnapshot& ASnapshot);
  void SyncFieldEditState(const THtmlViewerFormControlSnapshot& ASnapshot);
  bool ReplaceFieldSelection(const std::u16string& AText);
  bool DeleteFieldText(bool AForward, bool AByWord);
  void SetFieldCaret(int32_t AIndex, bool AExtend);
  std::u16string GetFieldSelectedText();
  int32_t FieldCaretIndexAtX(TPointF APoint);
  bool HandleTextFieldKey(uint16_t AKey, char16_t AKeyChar, uint16_t AShift, const THtmlViewerFormControlSnapshot& ASnapshot);
  void EnsureFieldCaretVisible(const THtmlPaintItem& AItem, const std::u16string& AText);
  // A press in the active field (caret, or the word or whole value on a double click) and its drag.
  void BeginFieldPointer(TPointF APoint, bool AShift, bool ADoubleClick);
  void UpdateFieldDrag(TPointF APoint);
  void EndFieldDrag() { FFieldDragging = false; }
  const THtmlFieldEditState& FieldEditState() const { return FField; }
  // The field measure and canvas focus the painter shares with editing.
  float MeasureFieldWidth(const THtmlPaintItem& AItem, const std::u16string& AText) {
    return FHost.MeasureFormFieldText(AItem, AText);
  }
  bool FormCanvasFocused() const { return FHost.FormCanvasFocused(); }
  bool FieldDragging() const { return FFieldDragging; }

  // ---- the drop-down list ----
  bool IsFormSelectPopupOpen(uint64_t ANodeId) const;
  bool ActivateOpenFormSelectOption(int32_t AOptionIndex);
  bool ToggleSelectPopup(uint64_t ANodeId);
  void CloseSelectPopup(bool ARestoreFocus);
  // The popup closed by itself: the state is reset without moving the focus.
  void SelectPopupClosed();
  void ClampSelectPopupScroll();
  void UpdateSelectPopupBounds();
  bool HandleSelectPopupClick(TPointF APoint);
  bool HandleSelectTypeAhead(const THtmlViewerFormControlSnapshot& ASnapshot, char16_t AKeyChar);
  // The rows of the open list at the popup width; empty when closed.
  std::vector<THtmlSelectPopupRow> OpenSelectPopupRows(float AWidth) const;
  uint64_t OpenSelectNodeId() const { return FOpenSelectNodeId; }
  int32_t OpenSelectTopOptionIndex() const { return FOpenSelectTopOptionIndex; }
  int32_t OpenSelectVisibleOptionCount() const { return FOpenSelectVisibleOptionCount; }
  // The popup size last computed for the open list.
  float SelectPopupWidth() const { return FSelectPopupWidth; }
  float SelectPopupHeight() const { return FSelectPopupHeight; }
  const std::u16string& SelectTypeAheadText() const { return FSelectTypeAheadText; }

 private:
  bool HandleOpenSelectKey(uint16_t AKey, char16_t AKeyChar, uint16_t AShift, const THtmlViewerFormControlSnapshot& AControl);
  bool ActivateFromKeyboard(const THtmlViewerFormControlSnapshot& AControl);
  bool FinishSubmission(bool ABuilt, uint64_t ANodeId, const THtmlViewerFormSubmission& ASubmission);
  void FocusAdjacentControl(uint64_t ANodeId, bool ABackwards);

  void NotifyFormControlIds() { FHost.FormControlIdsChanged(FActiveFormControlNodeId, FReportedFormControlNodeId); }

  IHtmlViewerFormHost& FHost;
  std::unique_ptr<THtmlViewerFormState> FOwnState;
  THtmlViewerFormState& FFormState;
  uint64_t FActiveFormControlNodeId = 0;
  THtmlFieldEditState FField;
  bool FFieldDragging = false;
  uint64_t FReportedFormControlNodeId = 0;
  uint64_t FOpenSelectNodeId = 0;
  int32_t FOpenSelectTopOptionIndex = 0;
  int32_t FOpenSelectVisibleOptionCount = 0;
  float FSelectPopupWidth = 0, FSelectPopupHeight = 0;
  uint64_t FSelectTypeAheadNodeId = 0;
  std::u16string FSelectTypeAheadText;
  int64_t FSelectTypeAheadTicks = 0;
  bool FSelectTypeAheadStamped = false;
};
