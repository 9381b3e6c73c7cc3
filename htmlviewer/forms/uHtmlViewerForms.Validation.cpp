// Constraint validation of form controls (the flags and the message the user sees) and the small
// rules of control interaction: change signature, list-box scrolling, enabled options, file names.
#include <algorithm>

#include "htmlviewer/forms/uHtmlViewerForms.h"

namespace uHtmlViewerForms_Validation {

using namespace uHtmlViewerForms_detail;


// A radio button is judged by its group: one enabled required member makes the whole group
// required, and any enabled checked member satisfies it. If the first of three is required and the
// third is checked, none of them is missing.
bool RadioGroupMissing(const THtmlViewerFormState& AState, const TControlState& c, TRadioGroupMemo* AMemo) {
  const std::vector<TControlState*>& group = AState.RadioGroupOf(&c);
  if (group.empty()) return c.Required && !c.Checked;  // enabled: disabled ones do not validate
  if (AMemo) {
    // The address of the group vector is the key, so the members of a group share one result and
    // the group is scanned once per memo. A memo is valid only while the groups stay in place and
    // no member changes its checked, required or disabled state.
    const auto it = AMemo->find(&group);
    if (it != AMemo->end()) return it->second;
  }
  bool required = false, checked = false;
  for (const TControlState* member : group) {
    if (member->Disabled) continue;
    required = required || member->Required;
    checked = checked || member->Checked;
  }
  const bool missing = required && !checked;
  if (AMemo) (*AMemo)[&group] = missing;
  return missing;
}

bool ValueMissing(const THtmlViewerFormState& AState, const TControlState& c, TRadioGroupMemo* AMemo) {
  // Radio buttons go first because one that is not required itself can still be missing through a
  // required sibling.
  if (c.Kind == hfckRadio) return RadioGroupMissing(AState, c, AMemo);
  if (!c.Required || !IsRequiredApplicableType(c.InputType)) return false;
  switch (c.Kind) {
    case hfckText:
    case hfckPassword:
    case hfckTextarea: return c.Value.empty();
    case hfckCheckbox: return !c.Checked;
    case hfckFile: return c.Files.empty();
    case hfckSelect: {
      bool any = false, placeholder = false;
      for (const THtmlViewerFormState::TOptionState& o : c.Options) {
        if (!o.Selected || o.Disabled) continue;
        any = true;
        placeholder = placeholder || o.PlaceholderLabel;
      }
      // A select fails when no enabled option is selected. A selected placeholder counts as no
      // choice only in a single select that shows one row; in a multiple select or a taller list
      // it is an ordinary option.
      return !any || (!c.Multiple && c.VisibleOptionCount == 1 && placeholder);
    }
    default: return false;
  }
}

void NumericFlags(const TControlState& c, THtmlViewerFormValidity& AFlags) {
  const std::u16string& type = c.InputType;
  double value = 0;
  // Without a number there is nothing to compare, so the range and step checks are skipped and bad
  // input is the only flag set here.
  if (!TryParseControlValueNumber(type, c.Value, value)) {
    AFlags.Include(hfvBadInput);
    return;
  }
  double base = 0, bound = 0;
  if (TryParseControlValueNumber(type, c.MinValue, bound)) {
    if (value < bound) AFlags.Include(hfvRangeUnderflow);
    // The minimum is also the origin of the steps: with min 3 and step 5, the values 3, 8 and 13
    // fit and 5 does not.
    base = bound;
  } else {
    if (type == u"range" && value < 0) AFlags.Include(hfvRangeUnderflow);
    // Without a usable minimum the steps start at the default value, then at a fixed origin. For
    // weeks that is three days before 1970-01-01 in milliseconds, the Monday that TryWeek returns
    // for 1970-W01; from zero, each whole week would look like a mismatch.
    if (!TryParseControlValueNumber(type, c.DefaultValue, base)) base = type == u"week" ? -2.592e8 : 0;
  }
  if (TryParseControlValueNumber(type, c.MaxValue, bound)) {
    if (bound < value) AFlags.Include(hfvRangeOverflow);
  } else if (type == u"range" && value > 100) {
    AFlags.Include(hfvRangeOverflow);
  }
  if (IsStepMismatch(type, c.Step, value, base)) AFlags.Include(hfvStepMismatch);
}

// The first %d is replaced, and text without one is returned unchanged.
std::u16string WithNumber(std::u16string_view AText, int32_t ANumber) {
  std::u16string out(AText);
  const size_t at = out.find(u"%d");
  if (at != std::u16string::npos) out.replace(at, 2, FormatFormNumber(ANumber));
  return out;
}

}  // namespace uHtmlViewerForms_Validation

using namespace uHtmlViewerForms_detail;
using namespace uHtmlViewerForms_Validation;

THtmlViewerFormValidity ComputeControlValidity(const THtmlViewerFormState& AState, const TControlState* AControl) {
  return uHtmlViewerForms_detail::ComputeControlValidity(AState, AControl, nullptr);
}

// Several flags can be set at once; ValidationMessageOf decides which of them the user reads. A
// caller that checks many controls in one pass can hand in a memo so that radio groups are not
// scanned again for each member. AMemo may be null.
THtmlViewerFormValidity uHtmlViewerForms_detail::ComputeControlValidity(const THtmlViewerFormState& AState,
                                                                        const TControlState* AControl,
                                                                        TRadioGroupMemo* AMemo) {
  THtmlViewerFormValidity flags;
  if (!THtmlViewerFormState::ControlWillValidate(AControl)) return flags;
  const TControlState& c = *AControl;
  const std::u16string& type = c.InputType;
  if (!c.CustomValidityMessage.empty()) flags.Include(hfvCustomError);
  if (ValueMissing(AState, c, AMemo)) flags.Include(hfvValueMissing);
  // An empty value is not a type, pattern or length error; whether it may be empty is decided by
  // ValueMissing alone.
  if (type == u"email" && !c.Value.empty() && !IsValidEmailValue(c.Value, c.Multiple)) flags.Include(hfvTypeMismatch);
  if (type == u"url" && !c.Value.empty() && !IsValidAbsoluteUrl(c.Value)) flags.Include(hfvTypeMismatch);
  if (!c.Value.empty() && c.PatternSpecified && IsSingleLineTextInputType(type) &&
      !MatchesPatternAttribute(c.Value, c.Pattern))
    flags.Include(hfvPatternMismatch);
  // Length limits apply only while DirtyValue is set, so an untouched default value of any length
  // passes. The length counts UTF-16 units, which makes a character outside the basic plane count
  // as two. A negative limit means there is none.
  if (c.DirtyValue && !c.Value.empty() && IsTextEntryInputType(type)) {
    const size_t length = c.Value.size();
    if (c.MinLength >= 0 && length < static_cast<size_t>(c.MinLength)) flags.Include(hfvTooShort);
    if (c.MaxLength >= 0 && length > static_cast<size_t>(c.MaxLength)) flags.Include(hfvTooLong);
  }
  // Except for range, an empty value skips the numeric check below, so this stored flag is what
  // can still mark it as bad input.
  if (c.BadInput) flags.Include(hfvBadInput);
  if (type == u"color") {
    if (!IsValidSimpleColor(c.Value)) flags.Include(hfvBadInput);
  } else if (IsNumericInputType(type) && (!c.Value.empty() || type == u"range")) {
    NumericFlags(c, flags);
  }
  return flags;
}

std::u16string ControlValidationMessage(const THtmlViewerFormState& AState, const TControlState* AControl) {
  const THtmlViewerFormValidity flags = ComputeControlValidity(AState, AControl);
  return flags.Empty() ? std::u16string() : ValidationMessageOf(*AControl, flags);
}

// The order of the tests is the priority of the messages, because the first match returns. A
// control that is both too short and off its pattern shows the pattern message, and a custom
// message wins over all others.
std::u16string uHtmlViewerForms_detail::ValidationMessageOf(const TControlState& c, THtmlViewerFormValidity flags) {
  if (flags.Empty()) return std::u16string();
  if (flags.Contains(hfvCustomError)) return c.CustomValidityMessage;
  if (flags.Contains(hfvValueMissing)) {
    if (c.Kind == hfckSelect) return u"Please select an item in the list.";
    if (c.Kind == hfckFile) return u"Please select a file.";
    if (c.Kind == hfckCheckbox || c.Kind == hfckRadio) return u"Please select this option.";
    return u"Please fill out this field.";
  }
  if (flags.Contains(hfvTypeMismatch)) {
    if (c.InputType == u"email") return u"Please enter an email address.";
    if (c.InputType == u"url") return u"Please enter a URL.";
  }
  if (flags.Contains(hfvPatternMismatch)) return u"Please match the requested format.";
  if (flags.Contains(hfvTooLong)) return WithNumber(u"Please shorten this text to %d characters or less.", c.MaxLength);
  if (flags.Contains(hfvTooShort)) return WithNumber(u"Please lengthen this text to %d characters or more.", c.MinLength);
  if (flags.Contains(hfvRangeUnderflow)) return u"Value must be greater than or equal to " + c.MinValue + u".";
  if (flags.Contains(hfvRangeOverflow)) return u"Value must be less than or equal to " + c.MaxValue + u".";
  if (flags.Contains(hfvStepMismatch)) return u"Please enter a valid value.";
  if (flags.Contains(hfvBadInput)) return u"Please enter a number.";
  return std::u16string();
}

bool IsControlValid(const THtmlViewerFormState& AState, const TControlState* AControl) {
  return ComputeControlValidity(AState, AControl).Empty();
}

std::u16string SanitizeFileName(std::u16string_view AFileName) {
  std::u16string name = RemoveLineBreaks(AFileName);
  const size_t cut = name.find_last_of(u"/\\");
  if (cut != std::u16string::npos) name.erase(0, cut + 1);
  return name;
}

// Two signatures of the same control can be compared to see whether the user changed it.
std::u16string ControlChangeSignature(const TControlState& AControl) {
  if (AControl.Kind == hfckCheckbox || AControl.Kind == hfckRadio) return AControl.Checked ? u"True" : u"False";
  if (AControl.Kind != hfckSelect) return AControl.Value;
  std::u16string key;
  // A select is described by the positions of its selected options, such as 0;2; for the first and
  // third. Positions tell apart options that have the same value, which a list of values would
  // not.
  for (size_t i = 0; i < AControl.Options.size(); ++i)
    if (AControl.Options[i].Selected) key += FormatFormNumber(static_cast<double>(i)) + u';';
  return key;
}

void EnsureActiveOptionVisible(TControlState& AControl) {
  if (AControl.ActiveOptionIndex < 0) return;
  if (AControl.ActiveOptionIndex < AControl.TopOptionIndex) AControl.TopOptionIndex = AControl.ActiveOptionIndex;
  // With 4 visible rows, top row 0 and active option 6, the top becomes 6 - 4 + 1 = 3, so rows 3
  // to 6 show and the active one is last.
  if (AControl.ActiveOptionIndex >= AControl.TopOptionIndex + AControl.VisibleOptionCount)
    AControl.TopOptionIndex = AControl.ActiveOptionIndex - AControl.VisibleOptionCount + 1;
  // The max with 0 matters for lists shorter than the box: std::clamp needs a lower bound that
  // does not exceed the upper one.
  const int32_t most = std::max(0, static_cast<int32_t>(AControl.Options.size()) - AControl.VisibleOptionCount);
  AControl.TopOptionIndex = std::clamp(AControl.TopOptionIndex, 0, most);
}

// The search begins with the option at AStart itself and does not wrap round. AStep gives just the
// direction, and 0 means forward.
int32_t FindEnabledOptionIndex(const TControlState& AControl, int32_t AStart, int32_t AStep) {
  const int32_t count = static_cast<int32_t>(AControl.Options.size());
  if (count == 0) return -1;
  AStep = AStep < 0 ? -1 : 1;
  // Clamping lets a caller pass a position beyond either end: with 5 options, start 9 and step -1,
  // the search begins at index 4.
  for (int32_t i = std::clamp(AStart, 0, count - 1); i >= 0 && i < count; i += AStep)
    if (!AControl.Options[i].Disabled) return i;
  return -1;
}
