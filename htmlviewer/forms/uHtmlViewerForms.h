// HTML forms. The free functions at the top read the document tree alone (control type, kind,
// caption, select rows, disabled state) and take a null node with a neutral answer; the value
// rules below them are pure; THtmlViewerFormState keeps the live state of a shown document's
// forms: values, options, files, validity, form events and submissions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class THtmlNode;

// The control an element stands for; the layout makes no box for hfckNone and hfckHidden.
enum THtmlViewerFormControlKind : uint8_t {
  hfckNone = 0,
  hfckText,
  hfckPassword,
  hfckHidden,
  hfckCheckbox,
  hfckRadio,
  hfckSubmit,
  hfckReset,
  hfckButton,
  hfckImageSubmit,
  hfckFile,
  hfckTextarea,
  hfckSelect
};

// The element carries the attribute (name trimmed, A-Z folded); an empty value counts.
bool NodeHasAttribute(const THtmlNode* ANode, std::u16string_view AName);
// The text of a text or raw-text node; else the text content of the children in order.
std::u16string NodeTextContent(const THtmlNode* ANode);
// The same without leading and trailing characters up to U+0020.
std::u16string NodeTrimmedTextContent(const THtmlNode* ANode);
// "textarea", "select", a button's type ("reset", "button", else "submit"), an input's known type
// (else "text"); empty for every other node.
std::u16string FormControlInputTypeOfNode(const THtmlNode* ANode);
THtmlViewerFormControlKind FormControlKindOfNode(const THtmlNode* ANode);
// The caption before any state exists: value or placeholder, a password as one U+2022 per code
// unit, a button's text or its default caption, a select's chosen option.
std::u16string FormControlDisplayTextOfNode(const THtmlNode* ANode);
// The first enabled selected option with text, else the first enabled option with text.
std::u16string SelectDisplayTextOfNode(const THtmlNode* ANode);
// A select's rows: its size, else 4 with "multiple" and 1 without, within 1 to 1000.
int32_t SelectVisibleOptionCountOfNode(const THtmlNode* ANode);
bool IsListBoxSelectElement(const THtmlNode* ANode);
// The longest of a select's option texts and optgroup labels; of equal ones the first.
std::u16string SelectOptionTexts(const THtmlNode* ANode);
// The node is the ancestor or lies below it.
bool IsNodeWithin(const THtmlNode* ANode, const THtmlNode* AAncestor);
// A disabled control, option or group on the way up, or a disabled fieldset unless the element
// lies in that fieldset's first legend.
bool IsFormElementDisabled(const THtmlNode* ANode);

namespace uHtmlViewerForms_detail {
// The first child element of a fieldset named "legend", wherever it stands among the children.
const THtmlNode* FirstLegendChild(const THtmlNode* AFieldset);
// button, input, optgroup, option, select, textarea: a disabled attribute there disables the
// element and everything inside it.
bool IsDisablingControlTag(const THtmlNode* ANode);
}  // namespace uHtmlViewerForms_detail

// ---- Value syntax by input type (normalised, lower-case types). ----

bool IsNumericInputType(std::u16string_view AType);
bool IsSingleLineTextInputType(std::u16string_view AType);
bool IsTextEntryInputType(std::u16string_view AType);
bool IsRequiredApplicableType(std::u16string_view AType);
bool IsReadOnlyApplicableType(std::u16string_view AType);

// Without tab, LF, FF, CR and space at both ends.
std::u16string StripHtmlWhitespace(std::u16string_view AText);
std::u16string RemoveLineBreaks(std::u16string_view AText);
// With multiple each comma-separated part is stripped and the parts joined by a bare comma.
std::u16string SanitizeEmailValue(std::u16string_view AValue, bool AMultiple);
// The value a control of that type keeps: line breaks out, e-mail and URL stripped, a colour
// lower-cased or "#000000", a range clamped and written back, a number that does not read emptied.
std::u16string SanitizeControlValue(std::u16string_view AInputType, std::u16string_view AValue,
                                    std::u16string_view AMin, std::u16string_view AMax, bool AMultiple);
bool IsValidEmailAddress(std::u16string_view AText);
bool IsValidEmailValue(std::u16string_view AValue, bool AMultiple);
// An absolute http, https, ftp, ws or wss URL with a host.
bool IsValidAbsoluteUrl(std::u16string_view AText);
// "-1.5e3", "1.", ".5"; no sign "+", no blanks; the result is finite (an underflow reads as 0).
bool TryParseFloatingPointNumber(std::u16string_view AText, double& ANumber);
// The number range and step checks compare: the value, days or weeks as milliseconds since
// 1970-01-01, months since January 1970, milliseconds since midnight.
bool TryParseControlValueNumber(std::u16string_view AInputType, std::u16string_view AText, double& ANumber);
// "#" and six hexadecimal digits.
bool IsValidSimpleColor(std::u16string_view AText);
// The whole value against the pattern (dot-all, case-sensitive); a pattern that does not compile
// or a search that hits the engine's limits never rejects.
bool MatchesPatternAttribute(const std::u16string& AValue, const std::u16string& APattern);
// The default step of the type; AScale turns a step into the unit of the type's number.
double DefaultStepOfInputType(std::u16string_view AInputType, double& AScale);
bool IsStepMismatch(std::u16string_view AInputType, std::u16string_view AStep, double ANumber, double AStepBase);
// Decimal text with "." and at most 15 significant digits, no trailing zeros, whatever the locale.
std::u16string FormatFormNumber(double AValue);

// ---- Form events: the hook the page's event runtime plugs into. ----

struct THtmlViewerFormCustomValidityChange {
  uint64_t TargetNodeId = 0;
  std::u16string MessageText;
};

// What the form state needs to know of one dispatched event.
struct THtmlViewerFormEventResult {
  std::u16string EventType;
  uint64_t TargetNodeId = 0;
  bool DefaultPrevented = false;
  bool DispatchReturnValue = false;
  int32_t InvocationCount = 0;  // listeners that ran
  std::vector<THtmlViewerFormCustomValidityChange> CustomValidityChanges;
  std::u16string DiagnosticText;
};

// The event runtime of one loaded document as the form state uses it; the script engine
// provides it, tests stub it.
class IHtmlViewerFormEventRuntime {
 public:
  virtual ~IHtmlViewerFormEventRuntime() = default;
  virtual void Clear() = 0;
  // Finds the listeners of AHtml's scripts, bound to the node ids of the tree under ARoot.
  virtual void LoadDocument(const std::u16string& AHtml, const THtmlNode* ARoot) = 0;
  virtual bool DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles,
                             bool ACancelable, THtmlViewerFormEventResult& AResult) = 0;
  virtual int32_t StartupDispatchCount() const = 0;
  virtual bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const = 0;
};

// ---- Form state. ----

using THtmlViewerFormControlKinds = TSet<THtmlViewerFormControlKind>;

struct THtmlViewerFormFile {
  std::u16string FileName;
  std::u16string ContentType;
  TBytes Data;
};

enum THtmlViewerFormValidityFlag : uint8_t {
  hfvValueMissing,
  hfvTypeMismatch,
  hfvPatternMismatch,
  hfvTooLong,
  hfvTooShort,
  hfvRangeUnderflow,
  hfvRangeOverflow,
  hfvStepMismatch,
  hfvBadInput,
  hfvCustomError
};
using THtmlViewerFormValidity = TSet<THtmlViewerFormValidityFlag>;

enum THtmlViewerFormActivation : uint8_t { hfaNone, hfaFocus, hfaChanged, hfaSubmit, hfaReset, hfaRequestFile };

enum THtmlViewerFormSelectNavigation : uint8_t {
  hfsnPrevious,
  hfsnNext,
  hfsnFirst,
  hfsnLast,
  hfsnPagePrevious,
  hfsnPageNext
};

struct THtmlViewerFormOptionSnapshot {
  int32_t Index = 0;
  std::u16string Value;
  std::u16string Text;
  std::u16string GroupLabel;
  bool Selected = false;
  bool Disabled = false;
};

// A copy of one control's state, which the viewer draws from.
struct THtmlViewerFormControlSnapshot {
  uint64_t NodeId = 0;
  uint64_t FormNodeId = 0;
  THtmlViewerFormControlKind Kind = hfckNone;
  std::u16string InputType;
  std::u16string Name;
  std::u16string Value;
  std::u16string EditValue;
  std::u16string DisplayText;
  std::u16string Placeholder;
  bool Checked = false;
  bool Disabled = false;
  bool ReadOnly = false;
  bool Multiple = false;
  bool Required = false;
  bool WillValidate = false;
  bool Valid = false;
  THtmlViewerFormValidity Validity;
  std::u16string ValidationMessage;
  std::u16string Pattern;
  std::u16string MinValue;
  std::u16string MaxValue;
  std::u16string Step;
  int32_t MinLength = 0;
  int32_t MaxLength = 0;
  std::u16string Accept;
  int32_t FileCount = 0;
  bool ListBox = false;
  bool Switch = false;
  int32_t VisibleOptionCount = 0;
  int32_t TopOptionIndex = 0;
  int32_t ActiveOptionIndex = 0;
  std::vector<THtmlViewerFormOptionSnapshot> Options;
};

enum THtmlViewerFormMethod : uint8_t { hfmGet, hfmPost, hfmDialog };
enum THtmlViewerFormEncoding : uint8_t { hfeUrlEncoded, hfeMultipart, hfeTextPlain };

struct THtmlViewerFormEntry {
  std::u16string Name;
  std::u16string Value;  // a file entry's file name
  bool IsFile = false;
  std::u16string FileName;
  std::u16string ContentType;
  TBytes Data;
};

struct THtmlViewerFormSubmission {
  uint64_t FormNodeId = 0;
  uint64_t SubmitterNodeId = 0;
  std::u16string Action;
  THtmlViewerFormMethod Method = hfmGet;
  THtmlViewerFormEncoding Encoding = hfeUrlEncoded;
  std::u16string Target;
  std::u16string QueryString;
  std::u16string ContentType;
  TBytes Body;
  std::vector<THtmlViewerFormEntry> Entries;
  // A password entry would travel in a URL (GET) or to a plain http: action: the host refuses
  // or warns before it sends.
  bool PasswordExposed = false;
};

class THtmlViewerFormState {
 public:
  class TControlState;

  struct TOptionState {
    std::u16string Value;
    std::u16string Text;
    std::u16string GroupLabel;
    bool Selected = false;
    bool DefaultSelected = false;
    bool Disabled = false;
    bool PlaceholderLabel = false;
  };

  struct TFormDefinition {
    uint64_t NodeId = 0;
    std::u16string Id;
    std::u16string Action;
    std::u16string Method;
    std::u16string Encoding;
    std::u16string Target;
    bool NoValidate = false;
    std::vector<TControlState*> Controls;  // owned by the state's control list
  };

  class TControlState {
   public:
    uint64_t NodeId = 0;
    TFormDefinition* Form = nullptr;  // owned by the state's form list
    THtmlViewerFormControlKind Kind = hfckNone;
    std::u16string InputType;
    std::u16string Name;
    std::u16string Caption;
    std::u16string CommittedEditValue;
    std::u16string Value;
    std::u16string EditValue;
    std::u16string DefaultValue;
    std::u16string Placeholder;
    std::u16string Accept;
    std::u16string DirName;
    bool Checked = false;
    bool DefaultChecked = false;
    bool Switch = false;
    bool Disabled = false;
    bool ReadOnly = false;
    bool Multiple = false;
    int32_t VisibleOptionCount = 1;
    int32_t TopOptionIndex = 0;
    int32_t ActiveOptionIndex = -1;
    int32_t SelectionAnchorIndex = -1;
    bool Required = false;
    std::u16string Pattern;
    bool PatternSpecified = false;
    std::u16string MinValue;
    std::u16string MaxValue;
    std::u16string Step;
    int32_t MinLength = -1;
    int32_t MaxLength = -1;
    bool DirtyValue = false;
    bool BadInput = false;
    std::u16string CustomValidityMessage;
    std::u16string FormAction;
    bool FormActionSpecified = false;
    std::u16string FormMethod;
    bool FormMethodSpecified = false;
    std::u16string FormEncoding;
    bool FormEncodingSpecified = false;
    std::u16string FormTarget;
    bool FormTargetSpecified = false;
    bool FormNoValidate = false;
    std::vector<THtmlViewerFormFile> Files;
    std::vector<TOptionState> Options;

    // The text drawn while the control is not being edited.
    std::u16string DisplayText() const;
    // Back to the defaults; the custom validity message stays.
    void Reset();
  };

  // Node ids of hidden inputs merged from the source text start here; no DOM node has them.
  static constexpr uint64_t kMergedHiddenNodeIdBase = 0x7F00000000000000ULL;

  THtmlViewerFormState();
  ~THtmlViewerFormState();
  THtmlViewerFormState(const THtmlViewerFormState&) = delete;
  THtmlViewerFormState& operator=(const THtmlViewerFormState&) = delete;

  // Plugs in the page's event runtime; without one, form events reach no listener.
  void SetScriptEventRuntime(std::unique_ptr<IHtmlViewerFormEventRuntime> ARuntime);
  void SetScriptEventsEnabled(bool AValue);
  bool ScriptEventsEnabled() const { return FScriptEventsEnabled; }

  void Clear();
  // AHtml is the shown (prepared) text, AScriptSourceHtml the document's source before preparation.
  void LoadHtml(const std::u16string& AHtml, const std::u16string& AScriptSourceHtml);
  int32_t ScriptStartupDispatchCount() const;
  bool TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const;
  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }

  TControlState* FindControl(uint64_t ANodeId) const;
  TFormDefinition* FindForm(uint64_t ANodeId) const;
  const std::vector<std::unique_ptr<TControlState>>& Controls() const { return FControls; }
  const std::vector<std::unique_ptr<TFormDefinition>>& Forms() const { return FForms; }
  static bool ControlWillValidate(const TControlState* AControl);
  // The radio buttons of AControl's group (same form, same non-empty name), AControl included;
  // empty for an unnamed radio button, which stands alone, and for any other control.
  const std::vector<TControlState*>& RadioGroupOf(const TControlState* AControl) const;

  // Interaction.
  bool TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool TryGetFirstControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation);
  bool SelectOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
  bool NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend,
                      bool APreserveSelection);
  bool MoveSelectActiveOption(uint64_t ANodeId, int32_t AOptionIndex);
  bool ToggleActiveSelectOption(uint64_t ANodeId);
  bool SelectAllOptions(uint64_t ANodeId);
  bool SetControlValue(uint64_t ANodeId, const std::u16string& AValue);
  bool CommitControlChange(uint64_t ANodeId);
  bool SetCustomValidity(uint64_t ANodeId, const std::u16string& AMessage);
  bool DispatchScriptEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                           THtmlViewerFormEventResult& AResult);
  bool SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
  bool SetControlFile(uint64_t ANodeId, const std::u16string& AFileName, const std::u16string& AContentType,
                      const TBytes& AData);
  bool AppendControlText(uint64_t ANodeId, const std::u16string& AText);
  bool DeleteLastControlCharacter(uint64_t ANodeId);
  bool ResetFormForControl(uint64_t ANodeId);
  bool TryGetFirstInvalidControl(uint64_t AControlNodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
  std::vector<THtmlViewerFormControlSnapshot> GetInvalidControls(uint64_t AControlNodeId) const;

  // Submission.
  bool BuildSubmission(uint64_t AControlNodeId, const std::u16string& ACurrentUrl, THtmlViewerFormSubmission& ASubmission,
                       int32_t AImageX = 0, int32_t AImageY = 0) const;
  bool BuildImplicitSubmission(uint64_t AControlNodeId, const std::u16string& ACurrentUrl,
                               THtmlViewerFormSubmission& ASubmission) const;

 private:
  void CollectForms(const THtmlNode* ARoot);
  void CollectControls(const THtmlNode* ARoot);
  TFormDefinition* ResolveControlForm(const THtmlNode* ANode) const;
  void MergeHiddenControlsFromSource(const std::u16string& ASourceHtml);
  void RaiseFormEvent(const TControlState& AControl, const char16_t* AType);
  void RaiseInputAndChange(const TControlState& AControl);
  // The form a control id (its form) or a form id names; null for neither.
  TFormDefinition* FormOfControlOrForm(uint64_t ANodeId) const;
  void FillSnapshot(const TControlState& AControl, THtmlViewerFormControlSnapshot& ASnapshot,
                    std::unordered_map<const void*, bool>* AMemo) const;

  std::vector<std::unique_ptr<TControlState>> FControls;
  std::unordered_map<uint64_t, TControlState*> FControlsByNodeId;
  std::vector<std::unique_ptr<TFormDefinition>> FForms;
  std::unordered_map<std::u16string, TFormDefinition*> FFormsById;
  std::unordered_map<uint64_t, TFormDefinition*> FFormsByNodeId;
  // Radio buttons by form and exact name, for groups.
  std::unordered_map<std::u16string, std::vector<TControlState*>> FRadioGroups;
  bool FScriptEventsEnabled = false;
  std::unique_ptr<IHtmlViewerFormEventRuntime> FScriptEventRuntime;
};

namespace uHtmlViewerForms_detail {
using TControlState = THtmlViewerFormState::TControlState;
using TFormDefinition = THtmlViewerFormState::TFormDefinition;
using TOptionState = THtmlViewerFormState::TOptionState;
// A single select keeps one selected enabled option: the last selected one, else the first enabled.
void NormalizeSingleSelection(TControlState& AControl);
void InitializeActiveOption(TControlState& AControl);
// Whether a radio group misses its value, by group, for the queries that check a whole form:
// each group is then walked once, not once per member.
using TRadioGroupMemo = std::unordered_map<const void*, bool>;
THtmlViewerFormValidity ComputeControlValidity(const THtmlViewerFormState& AState, const TControlState* AControl,
                                               TRadioGroupMemo* AMemo);
// The message of the first flag that has one; empty for the empty set.
std::u16string ValidationMessageOf(const TControlState& AControl, THtmlViewerFormValidity AFlags);
}  // namespace uHtmlViewerForms_detail

// ---- Validation and interaction rules. ----

THtmlViewerFormValidity ComputeControlValidity(const THtmlViewerFormState& AState,
                                               const THtmlViewerFormState::TControlState* AControl);
std::u16string ControlValidationMessage(const THtmlViewerFormState& AState,
                                        const THtmlViewerFormState::TControlState* AControl);
bool IsControlValid(const THtmlViewerFormState& AState, const THtmlViewerFormState::TControlState* AControl);
// CR and LF out, then only the part after the last slash or backslash.
std::u16string SanitizeFileName(std::u16string_view AFileName);
std::u16string ControlChangeSignature(const THtmlViewerFormState::TControlState& AControl);
void EnsureActiveOptionVisible(THtmlViewerFormState::TControlState& AControl);
int32_t FindEnabledOptionIndex(const THtmlViewerFormState::TControlState& AControl, int32_t AStart, int32_t AStep);

// ---- Submission encoding. ----

std::vector<THtmlViewerFormEntry> BuildFormEntryList(const THtmlViewerFormState& AState,
                                                     const THtmlViewerFormState::TFormDefinition& AForm,
                                                     const THtmlViewerFormState::TControlState* ASubmitter,
                                                     int32_t AImageX, int32_t AImageY);
THtmlViewerFormMethod ParseFormMethod(std::u16string_view AText);
THtmlViewerFormEncoding ParseFormEncoding(std::u16string_view AText);
std::u16string NormalizeLineBreaksToCrLf(std::u16string_view AText);
std::u16string UrlEncodeFormComponent(std::u16string_view AText);
std::u16string EncodeUrlEncodedFormData(const std::vector<THtmlViewerFormEntry>& AEntries);
std::u16string EncodeTextPlainFormData(const std::vector<THtmlViewerFormEntry>& AEntries);
// The boundary is "----zefHtmlViewerForm" and a fresh GUID's 32 hexadecimal digits.
TBytes EncodeMultipartFormData(const std::vector<THtmlViewerFormEntry>& AEntries, std::u16string& AContentType);
std::u16string EscapeMultipartHeaderValue(std::u16string_view AText);
bool IsImplicitSubmissionBlockingField(const THtmlViewerFormState::TControlState& AControl);
// The action without its query and fragment, "?", the query string, the fragment.
std::u16string BuildGetSubmissionUrl(std::u16string_view AAction, std::u16string_view AQueryString);
