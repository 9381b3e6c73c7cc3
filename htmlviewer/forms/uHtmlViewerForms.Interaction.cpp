// What the viewport does with controls: snapshots, focus order, activation, editing, option
// selection, files, reset, and the "input" and "change" events raised through the runtime.
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"

namespace uHtmlViewerForms_Interaction {

using namespace uHtmlViewerForms_detail;


// Accepts null, so callers can pass the result of FindControl straight in. The test is on Kind,
// not InputType: email or number fields of kind hfckText count as well.
bool IsEditable(const TControlState* c) {
  return c && !c->Disabled && !c->ReadOnly &&
         (c->Kind == hfckText || c->Kind == hfckPassword || c->Kind == hfckTextarea);
}

// Accepts null. ReadOnly plays no part for a select.
bool IsEnabledSelect(const TControlState* c) { return c && !c->Disabled && c->Kind == hfckSelect; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Signed, because option indexes use -1 for "none" and are compared with this count.
int32_t OptionCount(const TControlState& c) { return static_cast<int32_t>(c.Options.size()); }

}  // namespace uHtmlViewerForms_Interaction

using namespace uHtmlViewerForms_detail;
using namespace uHtmlViewerForms_Interaction;

// The snapshot is emptied before the lookup, so a false result never leaves the data of an earlier
// control in it.
bool THtmlViewerFormState::TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const {
  ASnapshot = THtmlViewerFormControlSnapshot();
  const TControlState* c = FindControl(ANodeId);
  if (!c) return false;
  FillSnapshot(*c, ASnapshot, nullptr);
  return true;
}

// Copies the state of a control into s and derives the rest, above all its validity. AMemo may be
// null; callers that walk a whole form pass one memo for all its controls.
void THtmlViewerFormState::FillSnapshot(const TControlState& AControl, THtmlViewerFormControlSnapshot& s,
                                        TRadioGroupMemo* AMemo) const {
  const TControlState* c = &AControl;
  s.NodeId = c->NodeId;
  s.FormNodeId = c->Form ? c->Form->NodeId : 0;
  s.Kind = c->Kind;
  s.InputType = c->InputType;
  s.Name = c->Name;
  s.Value = c->Value;
  // A select has no value of its own here: it is that of its first selected option, and empty when
  // none is selected.
  if (c->Kind == hfckSelect) {
    s.Value.clear();
    for (const TOptionState& o : c->Options)
      if (o.Selected) {
        s.Value = o.Value;
        break;
      }
  }
  s.EditValue = c->EditValue;
  s.DisplayText = c->DisplayText();
  s.Placeholder = c->Placeholder;
  s.Checked = c->Checked;
  s.Disabled = c->Disabled;
  s.ReadOnly = c->ReadOnly;
  s.Multiple = c->Multiple;
  s.Required = c->Required;
  s.WillValidate = ControlWillValidate(c);
  s.Validity = uHtmlViewerForms_detail::ComputeControlValidity(*this, c, AMemo);
  s.Valid = s.Validity.Empty();
  s.ValidationMessage = ValidationMessageOf(*c, s.Validity);
  s.Pattern = c->Pattern;
  s.MinValue = c->MinValue;
  s.MaxValue = c->MaxValue;
  s.Step = c->Step;
  s.MinLength = c->MinLength;
  s.MaxLength = c->MaxLength;
  s.Accept = c->Accept;
  s.FileCount = static_cast<int32_t>(c->Files.size());
  // A select shows as a list when it takes several options or has more than one visible row;
  // otherwise it is a drop-down.
  s.ListBox = c->Kind == hfckSelect && (c->Multiple || c->VisibleOptionCount > 1);
  s.Switch = c->Switch;
  s.VisibleOptionCount = c->VisibleOptionCount;
  s.TopOptionIndex = c->TopOptionIndex;
  s.ActiveOptionIndex = c->ActiveOptionIndex;
  s.Options.reserve(c->Options.size());
  for (size_t i = 0; i < c->Options.size(); ++i) {
    const TOptionState& o = c->Options[i];
    s.Options.push_back({static_cast<int32_t>(i), o.Value, o.Text, o.GroupLabel, o.Selected, o.Disabled});
  }
}

// Takes the first match in the order of FControls, passing over hidden and disabled controls. An
// empty AKinds admits every other kind.
bool THtmlViewerFormState::TryGetFirstControl(THtmlViewerFormControlKinds AKinds,
                                              THtmlViewerFormControlSnapshot& ASnapshot) const {
  ASnapshot = THtmlViewerFormControlSnapshot();
  for (const auto& c : FControls)
    if (c->Kind != hfckHidden && !c->Disabled && (AKinds.Empty() || AKinds.Contains(c->Kind)))
      return TryGetControl(c->NodeId, ASnapshot);
  return false;
}

// Steps through FControls in a ring, passing over hidden and disabled controls. After count steps
// the search is back at its start, so a lone usable control is its own neighbour; false means that
// no control is usable.
bool THtmlViewerFormState::TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards,
                                                 THtmlViewerFormControlSnapshot& ASnapshot) const {
  ASnapshot = THtmlViewerFormControlSnapshot();
  const int64_t count = static_cast<int64_t>(FControls.size());
  if (count == 0) return false;
  // An id that names no control starts before the first control (forwards) or after the last.
  int64_t p = ABackwards ? count : -1;
  for (int64_t i = 0; i < count; ++i)
    if (FControls[i]->NodeId == ANodeId) {
      p = i;
      break;
    }
  const int64_t step = ABackwards ? -1 : 1;
  for (int64_t i = 0; i < count; ++i) {
    // Adding count keeps the remainder from going negative: with 3 controls, one step back from 0
    // gives -1, then 2. The start values fit too: -1 steps forwards to 0, and 3 steps backwards to
    // 2.
    p = ((p + step) % count + count) % count;
    const TControlState& c = *FControls[p];
    if (c.Kind != hfckHidden && !c.Disabled) return TryGetControl(c.NodeId, ASnapshot);
  }
  return false;
}

// The event bubbles and cannot be cancelled, so the result is dropped. Custom validity messages
// set by its handlers are not lost: DispatchScriptEvent has stored them by then.
void THtmlViewerFormState::RaiseFormEvent(const TControlState& AControl, const char16_t* AType) {
  THtmlViewerFormEventResult result;
  DispatchScriptEvent(AType, AControl.NodeId, true, false, result);
}

void THtmlViewerFormState::RaiseInputAndChange(const TControlState& AControl) {
  RaiseFormEvent(AControl, u"input");
  RaiseFormEvent(AControl, u"change");
}

// Carries out what a click or key press does to a control and tells the caller through AActivation
// what is left to do, such as submitting or asking for a file. False means an unknown or disabled
// control; kinds without a case, such as hfckHidden, give true with hfaNone.
bool THtmlViewerFormState::ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation) {
  AActivation = hfaNone;
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled) return false;
  // Taken before the switch and compared after it, so that events follow a real change only. A
  // radio button that is already checked reports hfaChanged but raises nothing.
  const std::u16string before = ControlChangeSignature(*c);
  switch (c->Kind) {
    case hfckCheckbox:
      c->Checked = !c->Checked;
      AActivation = hfaChanged;
      break;
    case hfckRadio:
      if (!c->Checked) {
        // The group is cleared before this button is checked, so the order holds whether or not
        // the group lists the button itself.
        for (TControlState* other : RadioGroupOf(c)) other->Checked = false;  // empty when unnamed
        c->Checked = true;
      }
      AActivation = hfaChanged;
      break;
    case hfckSubmit:
    case hfckImageSubmit: AActivation = hfaSubmit; break;
    case hfckReset:
      // Resetting raises no "input" or "change" here, and hfaReset is reported for a button
      // without a form as well.
      ResetFormForControl(ANodeId);
      AActivation = hfaReset;
      break;
    case hfckFile: AActivation = hfaRequestFile; break;
    case hfckSelect:
      // A drop-down moves on to its next enabled option, wrapping at the end; a list only asks for
      // the focus.
      if (!c->Multiple && c->VisibleOptionCount < 2) {
        const int32_t count = OptionCount(*c);
        int32_t s = -1;
        for (int32_t i = 0; i < count && s < 0; ++i)
          if (c->Options[i].Selected) s = i;
        for (int32_t i = 1; i <= count; ++i) {
          // With 3 options and s = 2, the first try is (2 + 1) % 3 = 0. With nothing selected s is
          // -1, and the tries run from 0 to count - 1.
          const int32_t j = ((s + i) % count + count) % count;
          if (c->Options[j].Disabled) continue;
          // Cleared before the new one is set: when s is the only enabled option, the last try
          // comes back to it, and the opposite order would leave it unselected.
          if (s >= 0) c->Options[s].Selected = false;
          c->Options[j].Selected = true;
          c->ActiveOptionIndex = j;
          c->SelectionAnchorIndex = j;
          break;
        }
        AActivation = hfaChanged;
      } else {
        AActivation = hfaFocus;
      }
      break;
    case hfckText:
    case hfckPassword:
    case hfckButton:
    case hfckTextarea: AActivation = hfaFocus; break;
    default: break;
  }
  if (AActivation == hfaChanged && ControlChangeSignature(*c) != before) RaiseInputAndChange(*c);
  return true;
}

// Selects by click or key. A single select ignores the three flags; in a multiple one AExtend
// selects a range and goes before AToggle, AAdditive counts only together with AExtend, and
// without flags the option replaces the selection. A disabled option or an index out of range
// gives false and changes nothing; true does not mean that the selection changed.
bool THtmlViewerFormState::SelectOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend,
                                        bool AAdditive) {
  TControlState* c = FindControl(ANodeId);
  if (!IsEnabledSelect(c) || AOptionIndex < 0 || AOptionIndex >= OptionCount(*c) || c->Options[AOptionIndex].Disabled)
    return false;
  const std::u16string before = ControlChangeSignature(*c);
  const int32_t count = OptionCount(*c);
  if (!c->Multiple) {
    for (int32_t i = 0; i < count; ++i) c->Options[i].Selected = i == AOptionIndex;
    c->SelectionAnchorIndex = AOptionIndex;
  } else if (AExtend) {
    // The range runs from the anchor to the option in either direction: anchor 4 and option 1
    // select 1 to 4, without the disabled ones. The stored anchor is not moved, so a further
    // extension starts from the same place. Without a valid anchor the active option serves, and
    // failing that the option itself.
    int32_t anchor = c->SelectionAnchorIndex;
    if (anchor < 0 || anchor >= count) anchor = c->ActiveOptionIndex;
    if (anchor < 0 || anchor >= count) anchor = AOptionIndex;
    if (!AAdditive)
      for (TOptionState& o : c->Options) o.Selected = false;
    for (int32_t i = std::min(anchor, AOptionIndex); i <= std::max(anchor, AOptionIndex); ++i)
      if (!c->Options[i].Disabled) c->Options[i].Selected = true;
  } else {
    if (AToggle)
      c->Options[AOptionIndex].Selected = !c->Options[AOptionIndex].Selected;
    else
      for (int32_t i = 0; i < count; ++i) c->Options[i].Selected = i == AOptionIndex;
    c->SelectionAnchorIndex = AOptionIndex;
  }
  c->ActiveOptionIndex = AOptionIndex;
  EnsureActiveOptionVisible(*c);
  if (ControlChangeSignature(*c) != before) RaiseInputAndChange(*c);
  return true;
}

// Turns a key movement into a start index and a search direction, then takes the enabled option
// that FindEnabledOptionIndex reports. True means that the select handled the key, even if there
// was no option to go to.
bool THtmlViewerFormState::NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend,
                                          bool APreserveSelection) {
  TControlState* c = FindControl(ANodeId);
  if (!IsEnabledSelect(c) || c->Options.empty()) return false;
  const int32_t count = OptionCount(*c);
  const int32_t current = c->ActiveOptionIndex >= 0 && c->ActiveOptionIndex < count ? c->ActiveOptionIndex : 0;
  // One row less than is visible, so that a row of the old page stays in view: 5 rows move by 4.
  // At least 1, or a drop-down would not move at all.
  const int32_t page = std::max(1, c->VisibleOptionCount - 1);
  int32_t start = 0, step = 1;
  switch (ANavigation) {
    // Previous and next may start just outside the list, at -1 or count, while the page moves are
    // held inside it.
    case hfsnPrevious: start = current - 1, step = -1; break;
    case hfsnNext: start = current + 1; break;
    case hfsnFirst: start = 0; break;
    case hfsnLast: start = count - 1, step = -1; break;
    case hfsnPagePrevious: start = std::max(0, current - page), step = -1; break;
    case hfsnPageNext: start = std::min(count - 1, current + page); break;
  }
  const int32_t target = FindEnabledOptionIndex(*c, start, step);
  if (target < 0) return true;
  // Moves only the active option: selection and anchor stay and no event is raised.
  // ToggleActiveSelectOption can then change the option reached.
  if (APreserveSelection) {
    c->ActiveOptionIndex = target;
    EnsureActiveOptionVisible(*c);
  } else {
    SelectOption(ANodeId, target, false, AExtend, false);
  }
  return true;
}

// Leaves the selection and its anchor alone and raises no event, unlike SelectOption.
bool THtmlViewerFormState::MoveSelectActiveOption(uint64_t ANodeId, int32_t AOptionIndex) {
  TControlState* c = FindControl(ANodeId);
  if (!IsEnabledSelect(c) || AOptionIndex < 0 || AOptionIndex >= OptionCount(*c) || c->Options[AOptionIndex].Disabled)
    return false;
  c->ActiveOptionIndex = AOptionIndex;
  EnsureActiveOptionVisible(*c);
  return true;
}

// The checks for a disabled select, a disabled option and an active index of -1 are left to
// SelectOption, which returns false for them. The other options keep their state.
bool THtmlViewerFormState::ToggleActiveSelectOption(uint64_t ANodeId) {
  const TControlState* c = FindControl(ANodeId);
  if (!c || !c->Multiple) return false;
  return SelectOption(ANodeId, c->ActiveOptionIndex, true, false, false);
}

// For multiple selects only. Disabled options keep the state they have, and a list already fully
// selected raises no events.
bool THtmlViewerFormState::SelectAllOptions(uint64_t ANodeId) {
  TControlState* c = FindControl(ANodeId);
  if (!IsEnabledSelect(c) || !c->Multiple) return false;
  const std::u16string before = ControlChangeSignature(*c);
  for (TOptionState& o : c->Options)
    if (!o.Disabled) o.Selected = true;
  // Gives later key moves and range selections a starting point; existing positions are kept.
  if (c->ActiveOptionIndex < 0) c->ActiveOptionIndex = FindEnabledOptionIndex(*c, 0, 1);
  if (c->SelectionAnchorIndex < 0) c->SelectionAnchorIndex = c->ActiveOptionIndex;
  EnsureActiveOptionVisible(*c);
  if (ControlChangeSignature(*c) != before) RaiseInputAndChange(*c);
  return true;
}

// Cleans and stores a text as if the user had typed it. The result tells whether anything changed,
// so false may also mean that an editable control already held the value. It raises "input" only;
// "change" waits for CommitControlChange.
bool THtmlViewerFormState::SetControlValue(uint64_t ANodeId, const std::u16string& AValue) {
  TControlState* c = FindControl(ANodeId);
  if (!IsEditable(c)) return false;
  const std::u16string oldEdit = c->EditValue, oldValue = c->Value;
  std::u16string v = AValue;
  if (c->Kind == hfckText || c->Kind == hfckPassword) v = RemoveLineBreaks(v);
  if (c->InputType == u"email") v = SanitizeEmailValue(v, c->Multiple);
  if (c->InputType == u"url") v = StripHtmlWhitespace(v);
  // Comes after the cleaning, so that removed characters do not use up the length. A negative
  // MaxLength means no limit.
  if (IsTextEntryInputType(c->InputType) && c->MaxLength >= 0 && v.size() > static_cast<size_t>(c->MaxLength)) {
    size_t cut = static_cast<size_t>(c->MaxLength);
    // Never keep the high half of a pair whose low half falls behind the cut.
    if (cut > 0 && IsHighSurrogate(v[cut - 1]) && IsLowSurrogate(v[cut])) --cut;
    v.resize(cut);
  }
  c->BadInput = false;
  double number = 0;
  if (c->InputType == u"range" || c->InputType == u"color") {
    v = SanitizeControlValue(c->InputType, v, c->MinValue, c->MaxValue, c->Multiple);
    c->Value = v;
  } else if (IsNumericInputType(c->InputType) && !v.empty() && !TryParseControlValueNumber(c->InputType, v, number)) {
    // Text that is no number stays in EditValue for the user to go on with, while Value is emptied
    // and BadInput set. The parsed number itself is not used.
    c->Value.clear();
    c->BadInput = true;
  } else {
    c->Value = v;
  }
  c->EditValue = v;
  // Set even when the text comes out the same as before.
  c->DirtyValue = true;
  const bool changed = c->EditValue != oldEdit || c->Value != oldValue;
  if (changed) RaiseFormEvent(*c, u"input");
  return changed;
}

// Raises the "change" that SetControlValue leaves out. It compares with the text last committed,
// so typing something and taking it back raises none.
bool THtmlViewerFormState::CommitControlChange(uint64_t ANodeId) {
  TControlState* c = FindControl(ANodeId);
  if (!c || (c->Kind != hfckText && c->Kind != hfckPassword && c->Kind != hfckTextarea) ||
      c->EditValue == c->CommittedEditValue)
    return false;
  // Stored before the event, so a handler that commits the same control again finds nothing to do.
  c->CommittedEditValue = c->EditValue;
  RaiseFormEvent(*c, u"change");
  return true;
}

// Only stores the message; no event is raised, so DispatchScriptEvent can call it without starting
// another round.
bool THtmlViewerFormState::SetCustomValidity(uint64_t ANodeId, const std::u16string& AMessage) {
  TControlState* c = FindControl(ANodeId);
  if (!c) return false;
  c->CustomValidityMessage = AMessage;
  return true;
}

// Hands an event to the script runtime. False with an empty result when scripts are off or no
// runtime is set; controls work the same then, only without handlers.
bool THtmlViewerFormState::DispatchScriptEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles,
                                               bool ACancelable, THtmlViewerFormEventResult& AResult) {
  AResult = THtmlViewerFormEventResult();
  if (!FScriptEventsEnabled || !FScriptEventRuntime) return false;
  const bool r = FScriptEventRuntime->DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, AResult);
  // Applied before returning, so a caller that looks at validity next sees the handlers' messages.
  // Changes for unknown ids are passed over.
  if (r)
    for (const THtmlViewerFormCustomValidityChange& change : AResult.CustomValidityChanges)
      SetCustomValidity(change.TargetNodeId, change.MessageText);
  return r;
}

// Replaces the chosen files; an empty list clears them. Unlike the other setters it compares
// nothing, so each accepted call raises both events, even for the same files.
bool THtmlViewerFormState::SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles) {
  TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || c->Kind != hfckFile) return false;
  // Without Multiple only the first file is kept.
  const size_t n = c->Multiple ? AFiles.size() : std::min<size_t>(AFiles.size(), 1);
  c->Files.clear();
  for (size_t i = 0; i < n; ++i) {
    THtmlViewerFormFile f;
    f.FileName = SanitizeFileName(AFiles[i].FileName);
    f.ContentType = std::u16string(zef::html::detail::TrimmedView(AFiles[i].ContentType));
    if (f.ContentType.empty()) f.ContentType = u"application/octet-stream";
    f.Data = AFiles[i].Data;
    c->Files.push_back(std::move(f));
  }
  // The value is the cleaned name of the first file, whatever the number of files.
  c->Value = c->Files.empty() ? std::u16string() : c->Files[0].FileName;
  c->EditValue = c->Value;
  RaiseInputAndChange(*c);
  return true;
}

bool THtmlViewerFormState::SetControlFile(uint64_t ANodeId, const std::u16string& AFileName,
                                          const std::u16string& AContentType, const TBytes& AData) {
  return SetControlFiles(ANodeId, {THtmlViewerFormFile{AFileName, AContentType, AData}});
}

// Builds on EditValue rather than Value, because Value is empty while a number is incomplete: if
// "-" was refused as a number, adding "5" still gives "-5". SetControlValue does the checks and
// the cleaning.
bool THtmlViewerFormState::AppendControlText(uint64_t ANodeId, const std::u16string& AText) {
  const TControlState* c = FindControl(ANodeId);
  return c && SetControlValue(ANodeId, c->EditValue + AText);
}

// Removes one code point, not one unit: for "a" and a surrogate pair, n goes from 2 to 1 and "a"
// remains. A combining mark goes alone, leaving its base letter.
bool THtmlViewerFormState::DeleteLastControlCharacter(uint64_t ANodeId) {
  const TControlState* c = FindControl(ANodeId);
  if (!IsEditable(c) || c->EditValue.empty()) return false;
  size_t n = c->EditValue.size() - 1;
  if (n >= 1 && IsHighSurrogate(c->EditValue[n - 1]) && IsLowSurrogate(c->EditValue[n])) --n;
  return SetControlValue(ANodeId, c->EditValue.substr(0, n));
}

// Resets every control of the form, disabled ones included; only the control that asks must be
// enabled. False when it belongs to no form.
bool THtmlViewerFormState::ResetFormForControl(uint64_t ANodeId) {
  const TControlState* c = FindControl(ANodeId);
  if (!c || c->Disabled || !c->Form) return false;
  for (TControlState* member : c->Form->Controls) member->Reset();
  return true;
}

// Takes the id of a control or of a form, controls first. Null for a control outside any form, so
// callers must test the result.
THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::FormOfControlOrForm(uint64_t ANodeId) const {
  if (const TControlState* c = FindControl(ANodeId)) return c->Form;
  return FindForm(ANodeId);
}

// Walks the form's controls in their order and stops at the first with a validity error. False
// means that there is none, or no form to check.
bool THtmlViewerFormState::TryGetFirstInvalidControl(uint64_t AControlNodeId,
                                                     THtmlViewerFormControlSnapshot& ASnapshot) const {
  ASnapshot = THtmlViewerFormControlSnapshot();
  const TFormDefinition* form = FormOfControlOrForm(AControlNodeId);
  if (!form) return false;
  // Shared by the test and by FillSnapshot, which computes the validity once more. It lives for
  // this call only, so nothing in it outlasts a later change to the controls.
  TRadioGroupMemo memo;
  for (const TControlState* c : form->Controls)
    if (!uHtmlViewerForms_detail::ComputeControlValidity(*this, c, &memo).Empty()) {
      FillSnapshot(*c, ASnapshot, &memo);
      return true;
    }
  return false;
}

// Like TryGetFirstInvalidControl, but collects all of them. An empty list also stands for an id
// without a form.
std::vector<THtmlViewerFormControlSnapshot> THtmlViewerFormState::GetInvalidControls(uint64_t AControlNodeId) const {
  std::vector<THtmlViewerFormControlSnapshot> out;
  const TFormDefinition* form = FormOfControlOrForm(AControlNodeId);
  if (!form) return out;
  TRadioGroupMemo memo;
  for (const TControlState* c : form->Controls)
    if (!uHtmlViewerForms_detail::ComputeControlValidity(*this, c, &memo).Empty()) {
      // The entry is added first and filled in place, which saves copying a snapshot with all its
      // options.
      out.emplace_back();
      FillSnapshot(*c, out.back(), &memo);
    }
  return out;
}
