// The form state of a shown document: forms, controls and options read from its HTML, hidden
// inputs merged from the source text, reset and the texts drawn for controls. The state keeps
// node ids only, never a DOM node.
#include <algorithm>
#include <charconv>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerForms_State {

using namespace uHtmlViewerForms_detail;

using std::u16string;
using std::u16string_view;

// A null node gives false, so callers can pass a parent link unchecked. Tag names match without
// regard to ASCII case.
bool IsElementNamed(const THtmlNode* ANode, u16string_view ATag) {
  return ANode && ANode->Kind == hnElement && AsciiSameText(ANode->TagName, ATag);
}

// An optional sign and digits within 32 bits; -1 for anything else and for a negative value.
int32_t LengthAttribute(u16string_view AText) {
  size_t i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) negative = AText[i++] == u'-';
  // Ends both an empty text and a lone sign with -1; without this test "+" would leave the loop
  // unentered and return 0.
  if (i == AText.size()) return -1;
  int64_t v = 0;
  for (; i < AText.size(); ++i) {
    if (AText[i] < u'0' || AText[i] > u'9') return -1;
    v = v * 10 + (AText[i] - u'0');
    // Tested after every digit, so v never exceeds 2147483647 before the next multiplication and
    // the 64-bit sum can't overflow, however long the digit string is.
    if (v > INT32_MAX) return -1;
  }
  // "-0" is accepted as 0, while "-5" gives -1 like any unusable text.
  return negative ? (v == 0 ? 0 : -1) : static_cast<int32_t>(v);
}

// Pre-order over the tree with its own stack (parsed trees are bounded in depth, edited ones not).
template <typename TVisit>
void WalkPreOrder(const THtmlNode* ARoot, TVisit&& AVisit) {
  // ARoot must not be null, and the visitor must leave the tree unchanged, since the stack holds
  // bare pointers to nodes still to be visited.
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    AVisit(n);
    // Children go on in reverse so that the first child is popped first; this gives document
    // order, on which first-id-wins and the pairing of forms rely.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
}

// A cheap text test that lets LoadHtml skip parsing. It may say yes too often, for example for
// "<input" inside an HTML comment, which only costs a parse. A form tag alone doesn't count.
bool ContainsControlTag(const u16string& AHtml) {
  static constexpr u16string_view kTags[] = {u"<input", u"<button", u"<select", u"<textarea"};
  const u16string lower = AsciiLowerText(AHtml);
  for (const u16string_view tag : kTags)
    if (lower.find(tag) != u16string::npos) return true;
  return false;
}

// Walks the select's subtree in document order and passes the disabled state and group label down
// with each frame, so an option needn't look up through its ancestors.
void CollectSelectOptions(const THtmlNode* ASelect, TControlState& AControl) {
  struct TFrame {
    const THtmlNode* Node;
    bool Disabled;
    u16string Label;
  };
  std::vector<TFrame> stack;
  for (size_t i = ASelect->Children.size(); i-- > 0;) stack.push_back({ASelect->Children[i].get(), false, u16string()});
  while (!stack.empty()) {
    TFrame f = std::move(stack.back());
    stack.pop_back();
    if (IsElementNamed(f.Node, u"optgroup")) {
      // The disabled state adds up through nested groups, while the label of the innermost
      // optgroup replaces the outer one.
      f.Disabled = f.Disabled || NodeHasAttribute(f.Node, u"disabled");
      f.Label = f.Node->Attr(u"label");
    }
    if (!IsElementNamed(f.Node, u"option")) {
      // Elements other than options are looked through, so options inside wrappers are still
      // found. An option itself isn't descended into, as its text is taken whole.
      for (size_t i = f.Node->Children.size(); i-- > 0;) stack.push_back({f.Node->Children[i].get(), f.Disabled, f.Label});
      continue;
    }
    TOptionState o;
    o.Text = NodeTrimmedTextContent(f.Node);
    // Tests for the attribute and not for its text: value="" submits an empty value, while an
    // option without the attribute uses its trimmed text.
    o.Value = NodeHasAttribute(f.Node, u"value") ? f.Node->Attr(u"value") : o.Text;
    o.GroupLabel = f.Label;
    o.Disabled = f.Disabled || NodeHasAttribute(f.Node, u"disabled");
    o.DefaultSelected = NodeHasAttribute(f.Node, u"selected");
    o.Selected = o.DefaultSelected;
    // Only the first option found can be the placeholder, and only if its value is empty and it
    // sits directly in the select. An empty first option inside an optgroup doesn't qualify.
    o.PlaceholderLabel = AControl.Options.empty() && o.Value.empty() && IsElementNamed(f.Node->Parent, u"select");
    AControl.Options.push_back(std::move(o));
  }
}

// Key by which forms of two separately parsed documents are matched, as node ids can't be compared
// between them. " /Find" with "GET" gives "/find", U+0001, "get"; the separator keeps the end of
// the action from running into the method.
u16string SourceFormKey(u16string_view AAction, u16string_view AMethod) {
  return AsciiLowerText(zef::html::detail::TrimmedView(AAction)) + u'\u0001' + AsciiLowerText(zef::html::detail::TrimmedView(AMethod));
}

// The form's node id takes up the first four UTF-16 units as raw bits, so the name needs no
// separator. Radios without a form share id 0 and group by name alone. Names are compared with
// case. The key is for lookup in memory and isn't readable text.
u16string RadioGroupKey(const TControlState& AControl) {
  const uint64_t form = AControl.Form ? AControl.Form->NodeId : 0;
  u16string key(reinterpret_cast<const char16_t*>(&form), sizeof form / sizeof(char16_t));
  return key + AControl.Name;
}

}  // namespace uHtmlViewerForms_State

using namespace uHtmlViewerForms_detail;
using namespace uHtmlViewerForms_State;

namespace uHtmlViewerForms_detail {

// Leaves at most one option selected in a single select: the last one that is selected and
// enabled, else the first enabled one. With options 0 and 2 selected and 2 disabled, 0 stays. If
// every option is disabled, k remains -1 and all are deselected.
void NormalizeSingleSelection(TControlState& AControl) {
  if (AControl.Multiple) return;
  int32_t k = -1;
  const int32_t count = static_cast<int32_t>(AControl.Options.size());
  for (int32_t i = count - 1; i >= 0 && k < 0; --i)
    if (AControl.Options[i].Selected && !AControl.Options[i].Disabled) k = i;
  for (int32_t i = 0; i < count && k < 0; ++i)
    if (!AControl.Options[i].Disabled) k = i;
  for (int32_t i = 0; i < count; ++i) AControl.Options[i].Selected = i == k;
}

// Puts the active option and the anchor on the first selected enabled option, else on the first
// enabled one, or on -1 if there is none. Call it after NormalizeSingleSelection, which may still
// move the selection.
void InitializeActiveOption(TControlState& AControl) {
  int32_t k = -1;
  const int32_t count = static_cast<int32_t>(AControl.Options.size());
  for (int32_t i = 0; i < count && k < 0; ++i)
    if (AControl.Options[i].Selected && !AControl.Options[i].Disabled) k = i;
  for (int32_t i = 0; i < count && k < 0; ++i)
    if (!AControl.Options[i].Disabled) k = i;
  AControl.ActiveOptionIndex = k;
  AControl.SelectionAnchorIndex = k;
  AControl.TopOptionIndex = 0;
}

}  // namespace uHtmlViewerForms_detail

THtmlViewerFormState::THtmlViewerFormState() = default;
THtmlViewerFormState::~THtmlViewerFormState() = default;

// Takes ownership and destroys the previous runtime. The new one gets no document here; that
// happens in the next LoadHtml. Null is allowed, as each use tests the pointer.
void THtmlViewerFormState::SetScriptEventRuntime(std::unique_ptr<IHtmlViewerFormEventRuntime> ARuntime) {
  FScriptEventRuntime = std::move(ARuntime);
}

// Switching off drops the runtime's state at once. Switching on loads nothing, so script events
// need another LoadHtml to take effect.
void THtmlViewerFormState::SetScriptEventsEnabled(bool AValue) {
  FScriptEventsEnabled = AValue;
  if (!AValue && FScriptEventRuntime) FScriptEventRuntime->Clear();
}

// The maps and groups hold bare pointers into FControls and FForms, so they are emptied before the
// owning lists. The runtime object and the enabled flag survive.
void THtmlViewerFormState::Clear() {
  if (FScriptEventRuntime) FScriptEventRuntime->Clear();
  FControlsByNodeId.clear();
  FFormsById.clear();
  FFormsByNodeId.clear();
  FRadioGroups.clear();
  FControls.clear();
  FForms.clear();
}

int32_t THtmlViewerFormState::ScriptStartupDispatchCount() const {
  return FScriptEventsEnabled && FScriptEventRuntime ? FScriptEventRuntime->StartupDispatchCount() : 0;
}

bool THtmlViewerFormState::TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const {
  // Reset first, so that a false return doesn't leave the caller with the result of an earlier
  // call.
  AResult = THtmlViewerFormEventResult();
  return FScriptEventsEnabled && FScriptEventRuntime && FScriptEventRuntime->TryGetStartupDispatch(AIndex, AResult);
}

// Id 0 stands for no node and is never looked up. The pointer is owned by FControls and dangles
// after Clear or the next LoadHtml.
THtmlViewerFormState::TControlState* THtmlViewerFormState::FindControl(uint64_t ANodeId) const {
  if (ANodeId == 0) return nullptr;
  const auto it = FControlsByNodeId.find(ANodeId);
  return it == FControlsByNodeId.end() ? nullptr : it->second;
}

THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::FindForm(uint64_t ANodeId) const {
  if (ANodeId == 0) return nullptr;
  const auto it = FFormsByNodeId.find(ANodeId);
  return it == FFormsByNodeId.end() ? nullptr : it->second;
}

// Disabled controls, hidden inputs and buttons are left out of validation. A readonly flag exempts
// a control only if its input type is one to which readonly applies.
bool THtmlViewerFormState::ControlWillValidate(const TControlState* AControl) {
  if (!AControl || AControl->Disabled) return false;
  switch (AControl->Kind) {
    case hfckHidden:
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit: return false;
    default: break;
  }
  return !(AControl->ReadOnly && IsReadOnlyApplicableType(AControl->InputType));
}

// The group includes AControl itself. For null, a control that isn't a radio or a radio without a
// name, the shared empty list comes back, so callers must handle the control on its own then.
// Groups are built once in LoadHtml; a later change of Name or Form wouldn't regroup.
const std::vector<THtmlViewerFormState::TControlState*>& THtmlViewerFormState::RadioGroupOf(
    const TControlState* AControl) const {
  static const std::vector<TControlState*> kAlone;
  if (!AControl || AControl->Kind != hfckRadio || AControl->Name.empty()) return kAlone;
  const auto it = FRadioGroups.find(RadioGroupKey(*AControl));
  return it == FRadioGroups.end() ? kAlone : it->second;
}

void THtmlViewerFormState::LoadHtml(const std::u16string& AHtml, const std::u16string& AScriptSourceHtml) {
  Clear();
  if (zef::html::detail::TrimmedView(AHtml).empty()) return;
  const bool scripts = FScriptEventsEnabled && FScriptEventRuntime;
  // With script events enabled the document is parsed even if it has no control tags, since
  // scripts may concern other elements.
  if (!FScriptEventsEnabled && !ContainsControlTag(AHtml)) return;
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(AHtml);
  if (!doc || !doc->Root()) return;
  // Forms come first, because ResolveControlForm looks them up while the controls are collected.
  CollectForms(doc->Root());
  CollectControls(doc->Root());
  // Runs after both collections, as it compares against the hidden inputs that each form already
  // has. Identical source text could add nothing and is skipped.
  if (!AScriptSourceHtml.empty() && AScriptSourceHtml != AHtml) MergeHiddenControlsFromSource(AScriptSourceHtml);
  for (const auto& c : FControls)
    if (c->Kind == hfckRadio && !c->Name.empty()) FRadioGroups[RadioGroupKey(*c)].push_back(c.get());
  if (!scripts) return;
  // The parsed tree is destroyed when LoadHtml returns, so its root may be used only until then.
  FScriptEventRuntime->LoadDocument(AScriptSourceHtml.empty() ? AHtml : AScriptSourceHtml, doc->Root());
  const int32_t count = FScriptEventRuntime->StartupDispatchCount();
  // Messages that scripts set at startup are applied in dispatch order, once all controls are
  // registered and can be found by node id.
  for (int32_t i = 0; i < count; ++i) {
    THtmlViewerFormEventResult r;
    if (!FScriptEventRuntime->TryGetStartupDispatch(i, r)) continue;
    for (const THtmlViewerFormCustomValidityChange& change : r.CustomValidityChanges)
      SetCustomValidity(change.TargetNodeId, change.MessageText);
  }
}

void THtmlViewerFormState::CollectForms(const THtmlNode* ARoot) {
  WalkPreOrder(ARoot, [this](const THtmlNode* n) {
    if (!IsElementNamed(n, u"form")) return;
    auto form = std::make_unique<TFormDefinition>();
    form->NodeId = n->NodeId;
    form->Id = n->Attr(u"id");
    form->Action = n->Attr(u"action");
    form->Method = AsciiLowerText(n->Attr(u"method"));
    form->Encoding = AsciiLowerText(n->Attr(u"enctype"));
    form->Target = n->Attr(u"target");
    form->NoValidate = NodeHasAttribute(n, u"novalidate");
    FFormsByNodeId[form->NodeId] = form.get();
    // emplace keeps the first form when an id occurs twice. The key is lower-cased here and in
    // ResolveControlForm; both sides must stay alike.
    if (!form->Id.empty()) FFormsById.emplace(AsciiLowerText(form->Id), form.get());
    FForms.push_back(std::move(form));
  });
}

// A non-empty form attribute decides alone: an unknown id leaves the control without a form, even
// inside one. Otherwise the nearest enclosing registered form is taken.
THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::ResolveControlForm(const THtmlNode* ANode) const {
  const u16string key = AsciiLowerText(ANode->Attr(u"form"));
  if (!key.empty()) {
    const auto it = FFormsById.find(key);
    return it == FFormsById.end() ? nullptr : it->second;
  }
  for (const THtmlNode* p = ANode->Parent; p; p = p->Parent)
    if (IsElementNamed(p, u"form")) {
      if (TFormDefinition* form = FindForm(p->NodeId)) return form;
    }
  return nullptr;
}

void THtmlViewerFormState::CollectControls(const THtmlNode* ARoot) {
  using namespace uHtmlViewerForms_detail;
  // The disabled state top-down: the walk up from every control would scan a disabled
  // fieldset's children for its legend once per control inside it.
  struct TFrame {
    const THtmlNode* Node;
    bool Disabled;
  };
  std::vector<TFrame> stack{{ARoot, false}};
  while (!stack.empty()) {
    const TFrame f = stack.back();
    stack.pop_back();
    const THtmlNode* n = f.Node;
    // What children inherit unless the node is a disabled fieldset: disabled from above or by the
    // node's own attribute.
    const bool own = f.Disabled || (IsDisablingControlTag(n) && NodeHasAttribute(n, u"disabled"));
    const bool disabledFieldset = IsElementNamed(n, u"fieldset") && NodeHasAttribute(n, u"disabled");
    const THtmlNode* legend = disabledFieldset ? FirstLegendChild(n) : nullptr;
    for (size_t i = n->Children.size(); i-- > 0;) {
      const THtmlNode* child = n->Children[i].get();
      // In a disabled fieldset everything is disabled except the content of its first legend,
      // which keeps the state from outside. An input in that legend stays enabled, one next to it
      // doesn't; if an outer fieldset is disabled too, both are.
      stack.push_back({child, disabledFieldset ? (child == legend ? f.Disabled : true) : own});
    }
    const THtmlViewerFormControlKind kind = FormControlKindOfNode(n);
    // Children were pushed above, so leaving here for an element that is no control still visits
    // what it contains.
    if (kind == hfckNone) continue;
    auto c = std::make_unique<TControlState>();
    c->NodeId = n->NodeId;
    c->Form = ResolveControlForm(n);
    c->Kind = kind;
    c->InputType = FormControlInputTypeOfNode(n);
    c->Name = n->Attr(u"name");
    c->Caption = FormControlDisplayTextOfNode(n);
    c->Placeholder = n->Attr(u"placeholder");
    c->Accept = n->Attr(u"accept");
    c->DirName = n->Attr(u"dirname");
    c->Disabled = own;
    c->ReadOnly = NodeHasAttribute(n, u"readonly") && IsReadOnlyApplicableType(c->InputType);
    c->Multiple = NodeHasAttribute(n, u"multiple");
    if (kind == hfckSelect) c->VisibleOptionCount = SelectVisibleOptionCountOfNode(n);
    c->Required = NodeHasAttribute(n, u"required");
    c->Pattern = n->Attr(u"pattern");
    c->PatternSpecified = NodeHasAttribute(n, u"pattern");
    c->MinValue = n->Attr(u"min");
    c->MaxValue = n->Attr(u"max");
    c->Step = n->Attr(u"step");
    c->MinLength = LengthAttribute(n->Attr(u"minlength"));
    c->MaxLength = LengthAttribute(n->Attr(u"maxlength"));
    c->FormAction = n->Attr(u"formaction");
    // The Specified flags tell an empty attribute from a missing one, which the text alone can't.
    c->FormActionSpecified = NodeHasAttribute(n, u"formaction");
    c->FormMethod = AsciiLowerText(n->Attr(u"formmethod"));
    c->FormMethodSpecified = NodeHasAttribute(n, u"formmethod");
    c->FormEncoding = AsciiLowerText(n->Attr(u"formenctype"));
    c->FormEncodingSpecified = NodeHasAttribute(n, u"formenctype");
    c->FormTarget = n->Attr(u"formtarget");
    c->FormTargetSpecified = NodeHasAttribute(n, u"formtarget");
    c->FormNoValidate = NodeHasAttribute(n, u"formnovalidate");
    c->DefaultChecked = NodeHasAttribute(n, u"checked");
    c->Checked = c->DefaultChecked;
    c->Switch = kind == hfckCheckbox && (NodeHasAttribute(n, u"switch") || AsciiSameText(n->Attr(u"role"), u"switch"));
    switch (kind) {
      // A file input takes no default from the page; its value attribute is ignored.
      case hfckFile: break;
      case hfckTextarea: c->DefaultValue = NodeTextContent(n); break;
      case hfckSelect:
        CollectSelectOptions(n, *c);
        NormalizeSingleSelection(*c);
        InitializeActiveOption(*c);
        break;
      case hfckCheckbox:
      // Without a value attribute a checked box submits "on"; an explicit value="" stays empty.
      case hfckRadio: c->DefaultValue = NodeHasAttribute(n, u"value") ? n->Attr(u"value") : u16string(u"on"); break;
      default: c->DefaultValue = n->Attr(u"value"); break;
    }
    // Needs MinValue, MaxValue and Multiple, which are set above. The default itself is sanitized,
    // so Reset restores the same text that was shown at first.
    if (kind == hfckText || kind == hfckPassword)
      c->DefaultValue = SanitizeControlValue(c->InputType, c->DefaultValue, c->MinValue, c->MaxValue, c->Multiple);
    c->Value = c->DefaultValue;
    c->EditValue = c->Value;
    c->CommittedEditValue = c->EditValue;
    if (FControlsByNodeId.count(c->NodeId)) continue;  // ids are unique per parse; never index one twice
    // The bare pointers are stored before the move below, after which c is null. They stay valid
    // when FControls grows, since only the owning pointers move.
    FControlsByNodeId[c->NodeId] = c.get();
    if (c->Form) c->Form->Controls.push_back(c.get());
    FControls.push_back(std::move(c));
  }
}

// Adds hidden inputs that the source text has but the shown HTML lacks. Existing controls are
// never altered, and forms found only in the source are ignored.
void THtmlViewerFormState::MergeHiddenControlsFromSource(const std::u16string& ASourceHtml) {
  if (FForms.empty()) return;
  const std::unique_ptr<THtmlDomDocument> doc = THtmlDomDocument::Parse(ASourceHtml);
  if (!doc || !doc->Root()) return;
  struct TSourceHidden {
    u16string Name;
    u16string Value;
  };
  struct TSourceForm {
    u16string Key;
    std::vector<TSourceHidden> Hidden;
  };
  std::vector<TSourceForm> sourceForms;
  std::unordered_map<const THtmlNode*, size_t> formIndex;
  std::unordered_map<u16string, size_t> formById;
  WalkPreOrder(doc->Root(), [&](const THtmlNode* n) {
    if (!IsElementNamed(n, u"form")) return;
    formIndex[n] = sourceForms.size();
    const u16string id = AsciiLowerText(n->Attr(u"id"));
    if (!id.empty()) formById.emplace(id, sourceForms.size());
    sourceForms.push_back({SourceFormKey(n->Attr(u"action"), n->Attr(u"method")), {}});
  });
  WalkPreOrder(doc->Root(), [&](const THtmlNode* n) {
    if (FormControlKindOfNode(n) != hfckHidden) return;
    // SIZE_MAX means no form. The search below follows the same rule as ResolveControlForm, and a
    // hidden input without a form or a name is dropped.
    size_t index = SIZE_MAX;
    const u16string key = AsciiLowerText(n->Attr(u"form"));
    if (!key.empty()) {
      const auto it = formById.find(key);
      if (it != formById.end()) index = it->second;
    } else {
      for (const THtmlNode* p = n->Parent; p && index == SIZE_MAX; p = p->Parent) {
        const auto it = formIndex.find(p);
        if (it != formIndex.end()) index = it->second;
      }
    }
    const u16string name = n->Attr(u"name");
    if (index != SIZE_MAX && !name.empty()) sourceForms[index].Hidden.push_back({name, n->Attr(u"value")});
  });
  // Source forms by key in document order, so that pairing stays linear.
  std::unordered_map<u16string, std::vector<size_t>> byKey;
  for (size_t i = 0; i < sourceForms.size(); ++i) byKey[sourceForms[i].Key].push_back(i);
  uint64_t nextId = kMergedHiddenNodeIdBase;
  std::unordered_map<u16string, size_t> occurrences;
  for (const auto& form : FForms) {
    const u16string key = SourceFormKey(form->Action, form->Method);
    // Forms with the same key are paired by position: the second "/go" form shown gets the hidden
    // inputs of the second "/go" form in the source. A third one with only two in the source gets
    // none.
    const size_t n = occurrences[key]++;
    const auto it = byKey.find(key);
    if (it == byKey.end() || n >= it->second.size()) continue;
    std::unordered_map<u16string, bool> present;
    for (const TControlState* c : form->Controls)
      if (c->Kind == hfckHidden) present[c->Name] = true;
    for (const TSourceHidden& h : sourceForms[it->second[n]].Hidden) {
      // Names are also marked as present when added, so of several source inputs with one name
      // only the first is merged.
      if (present.count(h.Name)) continue;
      while (FControlsByNodeId.count(nextId)) ++nextId;
      auto c = std::make_unique<TControlState>();
      // Merged controls have no node in the shown document, so they get ids from a range of their
      // own; the loop above steps past ids already in use.
      c->NodeId = nextId;
      c->Form = form.get();
      c->Kind = hfckHidden;
      c->InputType = u"hidden";
      c->Name = h.Name;
      c->DefaultValue = h.Value;
      c->Value = h.Value;
      c->EditValue = h.Value;
      c->CommittedEditValue = h.Value;
      present[h.Name] = true;
      FControlsByNodeId[c->NodeId] = c.get();
      form->Controls.push_back(c.get());
      FControls.push_back(std::move(c));
    }
  }
}

std::u16string THtmlViewerFormState::TControlState::DisplayText() const {
  u16string text;
  switch (Kind) {
    case hfckFile:
      if (Files.size() == 1) return Files[0].FileName;
      if (Files.size() > 1) return FormatFormNumber(static_cast<double>(Files.size())) + u" files";
      return Caption;
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit: return Caption;
    // One bullet for each UTF-16 unit, so a character outside the basic plane shows as two.
    case hfckPassword: text.assign(EditValue.size(), u'\u2022'); break;
    case hfckSelect:
      // A multiple select lists its selected texts, as in "Red, Blue"; a single one stops at the
      // first. An empty result is returned as it is, without falling back to Placeholder.
      for (const TOptionState& o : Options) {
        if (!o.Selected) continue;
        if (!text.empty()) text += u", ";
        text += o.Text;
        if (!Multiple) break;
      }
      return text;
    default: text = EditValue; break;
  }
  if (text.empty() && (Kind == hfckText || Kind == hfckPassword || Kind == hfckTextarea)) return Placeholder;
  return text;
}

// Returns the control to its state after loading, from the Default fields alone, so no HTML is
// needed.
void THtmlViewerFormState::TControlState::Reset() {
  Value = DefaultValue;
  EditValue = DefaultValue;
  CommittedEditValue = DefaultValue;
  DirtyValue = false;
  BadInput = false;
  Checked = DefaultChecked;
  if (Kind == hfckFile) {
    Files.clear();
    Value.clear();
    EditValue.clear();
  }
  // The page's selected flags are restored raw, and may mark several options or none in a single
  // select. Normalizing and then setting the active option must follow, in the same order as in
  // CollectControls.
  for (TOptionState& o : Options) o.Selected = o.DefaultSelected;
  if (Kind == hfckSelect) {
    uHtmlViewerForms_detail::NormalizeSingleSelection(*this);
    uHtmlViewerForms_detail::InitializeActiveOption(*this);
  }
}
