/*
 * Turns clicks and keys on the form controls of the shown scene into changes of the form state,
 * submissions and validity reports. Pointer input finds its control through the paint items, while
 * key input goes to the control that last became active; both then work on a snapshot fetched from
 * the form state by node id. Node id 0 stands for no control throughout. A submission that cannot
 * be built leads to a validity report, which picks one control to show a bubble for, and the next
 * key or click handled for a control ends that report. The host is asked to repaint after changes
 * and receives finished submissions and file requests.
 */
#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

#include <algorithm>
#include <cmath>

namespace zef::html::detail_formcontrols {

// Hidden items and items without a source node never count, so a hit test falls through them to
// whatever lies beneath.
bool IsFormItem(const THtmlPaintItem& AItem) {
  return AItem.FormControlKind != hfckNone && AItem.SourceNodeId != 0 && !AItem.VisibilityHidden;
}

bool IsTextLike(THtmlViewerFormControlKind AKind) {
  return AKind == hfckText || AKind == hfckPassword || AKind == hfckTextarea;
}

}  // namespace zef::html::detail_formcontrols

using namespace zef::html::detail_formcontrols;

bool IsSelectNavigationKey(uint16_t AKey) {
  namespace k = html_form_keys;
  return AKey == k::Prior || AKey == k::Next || AKey == k::End || AKey == k::Home || AKey == k::Up || AKey == k::Down;
}

// Expects a key that IsSelectNavigationKey accepted: Down has no case of its own, and any other
// key would also come out as hfsnNext.
THtmlViewerFormSelectNavigation SelectNavigationOfKey(uint16_t AKey) {
  namespace k = html_form_keys;
  switch (AKey) {
    case k::Prior: return hfsnPagePrevious;
    case k::Next: return hfsnPageNext;
    case k::End: return hfsnLast;
    case k::Home: return hfsnFirst;
    case k::Up: return hfsnPrevious;
    default: return hfsnNext;
  }
}

// Drops the focus without SetActiveFormControl, so no pending change of the formerly active
// control is committed here. The host is notified last and sees both ids already at 0.
void THtmlViewerFormController::ResetForDocument() {
  CloseSelectPopup(false);
  FActiveFormControlNodeId = 0;
  FReportedFormControlNodeId = 0;
  FField = {};
  FFieldDragging = false;
  NotifyFormControlIds();
}

bool THtmlViewerFormController::TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const {
  AControl = {};
  const uint64_t node = HitTestFormControlItem(APoint);
  return node != 0 && FFormState.TryGetControl(node, AControl);
}

// Walks the items from last to first, so where controls overlap the one later in the list wins.
uint64_t THtmlViewerFormController::HitTestFormControlItem(TPointF APoint) const {
  const std::vector<THtmlPaintItem>& items = FHost.FormPaintItems();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (IsFormItem(*it) && ViewerRectContainsPoint(it->Rect, APoint)) return it->SourceNodeId;
  return 0;
}

// Searches from the first item on, the opposite direction to the hit test. An empty kind set
// accepts every kind, and disabled controls are skipped. The point is the centre of the item's
// box: edges at 10 and 30 give 20.
bool THtmlViewerFormController::TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds,
                                                       THtmlViewerFormControlSnapshot& AControl,
                                                       TPointF& APoint) const {
  AControl = {};
  APoint = {0, 0};
  for (const THtmlPaintItem& item : FHost.FormPaintItems()) {
    if (!IsFormItem(item) || (!AKinds.Empty() && !AKinds.Contains(item.FormControlKind))) continue;
    THtmlViewerFormControlSnapshot c;
    if (!FFormState.TryGetControl(item.SourceNodeId, c) || c.Disabled) continue;
    AControl = c;
    APoint = {(item.Rect.Left + item.Rect.Right) / 2, (item.Rect.Top + item.Rect.Bottom) / 2};
    return true;
  }
  return false;
}

// A change the form state refuses leaves the report and the picture alone. An accepted one ends
// any validity report, even one about another control, since the new value may have made it
// outdated. The option and file setters below keep the same order.
bool THtmlViewerFormController::SetFormControlValue(uint64_t ANodeId, const std::u16string& AValue) {
  if (!FFormState.SetControlValue(ANodeId, AValue)) return false;
  RefreshReportedValidation();
  FHost.RepaintForms();
  return true;
}

// Only clearing the message of the reported control ends the report. A new non-empty message keeps
// it, and the repaint suffices because TryGetFormValidationMessage reads the text from the form
// state each time.
bool THtmlViewerFormController::SetFormControlCustomValidity(uint64_t ANodeId, const std::u16string& AMessage) {
  if (!FFormState.SetCustomValidity(ANodeId, AMessage)) return false;
  if (ANodeId == FReportedFormControlNodeId && AMessage.empty()) RefreshReportedValidation();
  else FHost.RepaintForms();
  return true;
}

bool THtmlViewerFormController::SelectFormControlOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle,
                                                        bool AExtend, bool AAdditive) {
  if (!FFormState.SelectOption(ANodeId, AOptionIndex, AToggle, AExtend, AAdditive)) return false;
  RefreshReportedValidation();
  FHost.RepaintForms();
  return true;
}

bool THtmlViewerFormController::SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles) {
  if (!FFormState.SetControlFiles(ANodeId, AFiles)) return false;
  RefreshReportedValidation();
  FHost.RepaintForms();
  return true;
}

bool THtmlViewerFormController::SetFormControlFile(uint64_t ANodeId, const std::u16string& AFileName,
                                                   const std::u16string& AContentType, const TBytes& AData) {
  if (!FFormState.SetControlFile(ANodeId, AFileName, AContentType, AData)) return false;
  RefreshReportedValidation();
  FHost.RepaintForms();
  return true;
}

// The snapshot is taken before the focus moves, so the branches below judge the control as it was
// when the click arrived. Moving the focus commits the pending change of the control that loses
// it.
bool THtmlViewerFormController::ActivateFormControlAtPoint(TPointF APoint, uint16_t AShift) {
  namespace k = html_form_keys;
  const uint64_t node = HitTestFormControlItem(APoint);
  THtmlViewerFormControlSnapshot c;
  if (node == 0 || !FFormState.TryGetControl(node, c)) return false;
  RefreshReportedValidation();
  if (FOpenSelectNodeId != 0 && FOpenSelectNodeId != node) CloseSelectPopup(false);
  SetActiveFormControl(node);
  const std::vector<THtmlPaintItem>& items = FHost.FormPaintItems();
  // A node may own several paint items, so the geometry must come from the item of the right kind
  // under the point, not just from the first one with this node id.
  const auto topmostItem = [&](THtmlViewerFormControlKind AKind) -> const THtmlPaintItem* {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->SourceNodeId == node && it->FormControlKind == AKind && ViewerRectContainsPoint(it->Rect, APoint)) return &*it;
    return nullptr;
  };
  if (c.Kind == hfckSelect && !c.ListBox) return ToggleSelectPopup(node);
  if (c.Kind == hfckSelect) {
    if (const THtmlPaintItem* item = topmostItem(hfckSelect)) {
      // The box has 2 units of inset above and below the rows. With a height of 84 and 4 visible
      // options a row is 20 high; a click 47 below the top gives floor(45 / 20) = 2, and with
      // TopOptionIndex 3 that is option 5. Both lower bounds of 1 keep the division defined for
      // tiny boxes or a visible count of 0.
      const float rowHeight = std::max(1.0f, (item->Rect.Height() - 4) / std::max(1, c.VisibleOptionCount));
      // Rounding with floor, not by truncation, puts a click in the top inset on row -1 instead of
      // row 0; in an unscrolled list the range check below then drops it.
      const int32_t row = c.TopOptionIndex + static_cast<int32_t>(std::floor((APoint.Y - item->Rect.Top - 2) / rowHeight));
      // The command modifier is passed both as toggle and as additive, and Shift extends. The
      // click counts as used even when no option was hit.
      const bool command = (AShift & (k::Ctrl | k::Command)) != 0;
      if (row >= 0 && row < static_cast<int32_t>(c.Options.size()))
        FFormState.SelectOption(node, row, command, (AShift & k::Shift) != 0, command);
    }
    FHost.RepaintForms();
    return true;
  }
  THtmlViewerFormActivation activation = hfaNone;
  if (!FFormState.ActivateControl(node, activation)) return false;
  // Only an image button reports where it was clicked, in whole units from its own top left corner
  // and never negative; every other submitter sends 0, 0.
  if (activation == hfaSubmit) {
    int32_t x = 0, y = 0;
    if (c.Kind == hfckImageSubmit)
      if (const THtmlPaintItem* item = topmostItem(hfckImageSubmit)) {
        x = static_cast<int32_t>(std::floor(std::max(0.0f, APoint.X - item->Rect.Left)));
        y = static_cast<int32_t>(std::floor(std::max(0.0f, APoint.Y - item->Rect.Top)));
      }
    SubmitForm(node, x, y);
  } else if (activation == hfaRequestFile) {
    RequestFormFile(node);
  }
  FHost.RepaintForms();
  return true;
}

// Validity and text are read afresh, so the bubble vanishes as soon as the control is valid, has
// no message or has no visible item, even while its id is still the reported one.
bool THtmlViewerFormController::TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl,
                                                            TRectF& ABounds) const {
  AControl = {};
  ABounds = {};
  THtmlViewerFormControlSnapshot c;
  if (FReportedFormControlNodeId == 0 || !FFormState.TryGetControl(FReportedFormControlNodeId, c) || c.Valid ||
      c.ValidationMessage.empty() || !ComputeValidationBubbleRect(c.NodeId, c.ValidationMessage, ABounds))
    return false;
  AControl = c;
  return true;
}

// Key and character are zeroed only when the key was used, so the caller can tell a consumed key
// from one it should handle itself.
bool THtmlViewerFormController::DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift) {
  if (!HandleFormControlKey(AKey, AKeyChar, AShift)) return false;
  AKey = 0;
  AKeyChar = 0;
  return true;
}

// The order of the branches decides who gets a key. An open list takes all keys of its select
// first, and the specific chords come before the general rules for typed characters.
bool THtmlViewerFormController::HandleFormControlKey(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift) {
  namespace k = html_form_keys;
  THtmlViewerFormControlSnapshot c;
  if (FActiveFormControlNodeId == 0 || !FFormState.TryGetControl(FActiveFormControlNodeId, c)) return false;
  RefreshReportedValidation();
  if (FOpenSelectNodeId != 0 && FOpenSelectNodeId != c.NodeId) CloseSelectPopup(false);
  if (c.Kind == hfckSelect && FOpenSelectNodeId == c.NodeId) return HandleOpenSelectKey(AKey, AKeyChar, AShift, c);

  const uint16_t key = AKey;
  const char16_t ch = AKeyChar;
  const bool shift = (AShift & k::Shift) != 0, alt = (AShift & k::Alt) != 0;
  const bool command = (AShift & (k::Ctrl | k::Command)) != 0;
  // Characters below 32 are control codes such as Tab or Return, which the key branches handle and
  // which must not be inserted as text.
  const bool typed = ch >= 32;
  const bool writable = !c.Disabled && !c.ReadOnly;
  bool answer = false;
  // Must stand before the navigation branch, or Alt+Down would move the selection instead of
  // opening the list.
  if (c.Kind == hfckSelect && !c.ListBox && (key == k::Return || key == k::Space || (alt && key == k::Down))) {
    answer = ToggleSelectPopup(c.NodeId);
  } else if (c.Kind == hfckSelect && c.Multiple && command && (key == k::A || ch == u'a' || ch == u'A')) {
    answer = FFormState.SelectAllOptions(c.NodeId);
  } else if (c.Kind == hfckSelect && IsSelectNavigationKey(key)) {
    // Comes before type-ahead, since Space is also a typed character and would otherwise start a
    // search in the list box.
    answer = FFormState.NavigateSelect(c.NodeId, SelectNavigationOfKey(key), shift, command);
  } else if (c.Kind == hfckSelect && c.ListBox && key == k::Space) {
    answer = c.Multiple ? FFormState.ToggleActiveSelectOption(c.NodeId)
                        : FFormState.SelectOption(c.NodeId, c.ActiveOptionIndex, false, false, false);
  } else if ((c.Kind == hfckText || c.Kind == hfckPassword) && writable && HandleTextFieldKey(key, ch, AShift, c)) {
    answer = true;
  } else if (c.Kind == hfckTextarea && command && key == k::V && writable) {
    PasteIntoTextArea();
    answer = true;
  } else if (command) {
    return false;
  } else if (c.Kind == hfckSelect && typed) {
    answer = HandleSelectTypeAhead(c, ch);
  } else if (key == k::Tab) {
    FocusAdjacentControl(c.NodeId, shift);
    answer = true;
  } else if (key == k::Back) {
    FFormState.DeleteLastControlCharacter(c.NodeId);
    answer = IsTextLike(c.Kind);
  } else if (key == k::Delete) {
    answer = IsTextLike(c.Kind);
  } else if (key == k::Return) {
    // Return is assumed used, and the last else takes that back for kinds without a Return action,
    // such as a checkbox. A textarea gets a line break, a single-line field submits its form.
    answer = true;
    if (c.Kind == hfckTextarea) FFormState.AppendControlText(c.NodeId, u"\n");
    else if (c.Kind == hfckSubmit || c.Kind == hfckImageSubmit) ActivateFromKeyboard(c);
    else if (c.Kind == hfckText || c.Kind == hfckPassword) SubmitFormImplicitly(c.NodeId);
    else if (c.Kind == hfckFile) RequestFormFile(c.NodeId);
    else answer = false;
  } else if (key == k::Space && (c.Kind == hfckCheckbox || c.Kind == hfckRadio || c.Kind == hfckSubmit ||
                                 c.Kind == hfckImageSubmit || c.Kind == hfckFile)) {
    ActivateFromKeyboard(c);
    answer = true;
  } else if (typed && IsTextLike(c.Kind)) {
    FFormState.AppendControlText(c.NodeId, std::u16string(1, ch));
    answer = true;
  }
  if (answer) FHost.RepaintForms();
  return answer;
}

// There is no pointer position here, so an image button submits 0, 0.
bool THtmlViewerFormController::ActivateFromKeyboard(const THtmlViewerFormControlSnapshot& AControl) {
  THtmlViewerFormActivation activation = hfaNone;
  if (!FFormState.ActivateControl(AControl.NodeId, activation)) return false;
  if (activation == hfaSubmit) SubmitForm(AControl.NodeId, 0, 0);
  else if (activation == hfaRequestFile) RequestFormFile(AControl.NodeId);
  return true;
}

void THtmlViewerFormController::FocusAdjacentControl(uint64_t ANodeId, bool ABackwards) {
  THtmlViewerFormControlSnapshot next;
  if (FFormState.TryGetAdjacentControl(ANodeId, ABackwards, next)) SetActiveFormControl(next.NodeId);
}

// The old control's change is committed while its id is still the active one. Choosing the active
// control again returns early, so its caret, selection and drag survive; a real change unbinds the
// field edit state from its node and ends the drag. Passing 0 removes the focus.
void THtmlViewerFormController::SetActiveFormControl(uint64_t ANodeId) {
  if (ANodeId == FActiveFormControlNodeId) return;
  if (FActiveFormControlNodeId != 0) FFormState.CommitControlChange(FActiveFormControlNodeId);
  FActiveFormControlNodeId = ANodeId;
  FField.NodeId = 0;
  FFieldDragging = false;
  NotifyFormControlIds();
  FHost.RestartFormCaretBlink();
}

bool THtmlViewerFormController::SubmitForm(uint64_t ASubmitterNodeId, int32_t AImageX, int32_t AImageY) {
  THtmlViewerFormSubmission submission;
  const bool built = FFormState.BuildSubmission(ASubmitterNodeId, u"", submission, AImageX, AImageY);
  return FinishSubmission(built, ASubmitterNodeId, submission);
}

// The focus stays in the field on Return, so nothing else would commit its change before the
// submission is built.
bool THtmlViewerFormController::SubmitFormImplicitly(uint64_t ANodeId) {
  FFormState.CommitControlChange(ANodeId);
  THtmlViewerFormSubmission submission;
  const bool built = FFormState.BuildImplicitSubmission(ANodeId, u"", submission);
  return FinishSubmission(built, ANodeId, submission);
}

// True means that the submission was built, not that the host received it: a script that prevents
// the default of "submit" holds it back and the answer is still true. When no event was
// dispatched, the result is ignored and the host gets the submission.
bool THtmlViewerFormController::FinishSubmission(bool ABuilt, uint64_t ANodeId,
                                                 const THtmlViewerFormSubmission& ASubmission) {
  if (!ABuilt) {
    ReportFormValidity(ANodeId);
    return false;
  }
  RefreshReportedValidation();
  THtmlViewerFormEventResult result;
  const bool dispatched = FFormState.DispatchScriptEvent(u"submit", ASubmission.FormNodeId, true, true, result);
  if (!dispatched || !result.DefaultPrevented) FHost.FormSubmitted(ASubmission);
  return true;
}

// Every invalid control gets its script event and its host call, but only the first one for which
// neither prevented the default is reported. If all are prevented, no bubble is shown and the
// focus stays where it was.
void THtmlViewerFormController::ReportFormValidity(uint64_t ANodeId) {
  FReportedFormControlNodeId = 0;
  for (const THtmlViewerFormControlSnapshot& invalid : FFormState.GetInvalidControls(ANodeId)) {
    THtmlViewerFormEventResult result;
    const bool dispatched = FFormState.DispatchScriptEvent(u"invalid", invalid.NodeId, false, true, result);
    // The script handler may have changed the control, so the host is given its state after the
    // event; the earlier snapshot serves only if the control can no longer be found.
    THtmlViewerFormControlSnapshot fresh;
    if (!FFormState.TryGetControl(invalid.NodeId, fresh)) fresh = invalid;
    bool prevent = false;
    FHost.FormInvalid(fresh, prevent);
    if (!prevent && !(dispatched && result.DefaultPrevented) && FReportedFormControlNodeId == 0)
      FReportedFormControlNodeId = fresh.NodeId;
  }
  NotifyFormControlIds();
  if (FReportedFormControlNodeId != 0) {
    // The id is kept in a local because moving the focus calls out to the host, and the steps
    // after it must still concern the same control.
    const uint64_t reported = FReportedFormControlNodeId;
    SetActiveFormControl(reported);
    THtmlViewerFormControlSnapshot c;
    TRectF bubble;
    THtmlPaintItem item;
    if (FFormState.TryGetControl(reported, c) && ComputeValidationBubbleRect(reported, c.ValidationMessage, bubble) &&
        TryGetFormControlPaintItem(reported, item)) {
      const float scroll = FHost.FormScrollPosition();
      // Scrolls only if the bubble is not wholly in view, and then brings the control, not the
      // bubble, to 12 units below the top edge: an item at 500 scrolls to 488, one at 5 to 0.
      if (bubble.Top < scroll || bubble.Bottom > scroll + FHost.FormViewportHeight())
        FHost.ScrollFormViewTo(std::max(0.0f, item.Rect.Top - kValidationScrollMargin));
    }
  }
  FHost.RepaintForms();
}

// Ends the report rather than checking the control again. With nothing reported it returns without
// a repaint, so callers that changed something must ask for their own.
void THtmlViewerFormController::RefreshReportedValidation() {
  if (FReportedFormControlNodeId == 0) return;
  FReportedFormControlNodeId = 0;
  NotifyFormControlIds();
  FHost.RepaintForms();
}

// The control is looked up again, so the host is asked only for a file control that still exists
// and is enabled.
void THtmlViewerFormController::RequestFormFile(uint64_t ANodeId) {
  THtmlViewerFormControlSnapshot c;
  if (FFormState.TryGetControl(ANodeId, c) && c.Kind == hfckFile && !c.Disabled) FHost.FormFileRequested(c);
}

// The text goes to the end of the value. An empty or unavailable clipboard changes nothing, though
// the key handler still counts the key as used.
void THtmlViewerFormController::PasteIntoTextArea() {
  std::u16string text;
  if (FActiveFormControlNodeId != 0 && FHost.TryGetClipboardText(text) && !text.empty())
    FFormState.AppendControlText(FActiveFormControlNodeId, text);
}

// Takes the last matching item, in line with the hit test, and hands out a copy that stays valid
// when the host's item list changes.
bool THtmlViewerFormController::TryGetFormControlPaintItem(uint64_t ANodeId, THtmlPaintItem& AItem) const {
  const std::vector<THtmlPaintItem>& items = FHost.FormPaintItems();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (it->SourceNodeId == ANodeId && it->FormControlKind != hfckNone && !it->VisibilityHidden) {
      AItem = *it;
      return true;
    }
  AItem = {};
  return false;
}

bool THtmlViewerFormController::ComputeValidationBubbleRect(uint64_t ANodeId, const std::u16string& AMessage,
                                                            TRectF& ARect) const {
  ARect = {};
  THtmlPaintItem item;
  if (ANodeId == 0 || AMessage.empty() || !TryGetFormControlPaintItem(ANodeId, item)) return false;
  const float w = FHost.FormLayoutWidth();
  // The width is estimated from the message length, not measured. 40 characters give 40 * 6.2 + 24
  // = 272, which fits a layout 800 wide, where the cap is 360. In a layout 90 wide the cap is
  // max(100, 82) = 100, so the bubble is 100 wide.
  const float width = std::min(std::max(kValidationBubbleMinWidth, std::min(kValidationBubbleMaxWidth, w - 8)),
                               std::max(kValidationBubbleTextMinWidth,
                                        static_cast<float>(AMessage.size()) * kValidationBubbleCharWidth +
                                            kValidationBubbleTextPadding));
  // Aligns with the control but moves left to keep 4 units free at the right edge; the left margin
  // has the last word when the layout is too narrow for both.
  const float left = std::max(kValidationBubbleMargin, std::min(item.Rect.Left, w - width - kValidationBubbleMargin));
  float top = item.Rect.Bottom + kValidationBubbleGap;
  float canvasHeight = 0;
  // The bubble goes below the control and flips above only if it would cross the canvas bottom and
  // at least 54 units are free above. For a control from 560 to 580 on a canvas of 600, the bottom
  // would be 634, so the top becomes 506 and the bubble ends 6 above the control. Without a canvas
  // height it stays below.
  if (FHost.TryGetFormCanvasHeight(canvasHeight) && top + kValidationBubbleHeight > canvasHeight &&
      item.Rect.Top >= kValidationBubbleHeight + kValidationBubbleGap)
    top = item.Rect.Top - kValidationBubbleHeight - kValidationBubbleGap;
  ARect = {left, top, left + width, top + kValidationBubbleHeight};
  return true;
}
