// The operations of one script element executed against the runtime, listener bodies prepared
// by inlining calls of page functions, and events dispatched along the capture, target and
// bubble path with each listener body run through the interpreter.
#include <algorithm>
#include <cstdio>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Executor.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.Internal.h"

namespace zef::html::detail_events {

namespace {

using html_script_common::IsQuote;
using html_script_common::IsWhite;
using html_script_common::SameAscii;
using html_script_common::Trim;

// Bodies inlined into a listener nest at most this deep (depths 0 to 7).
constexpr int32_t kHelperInlineDepth = 8;
// A const without an initializer is an early error in JavaScript, and RunListenerBody gives up on
// a body whose declarations are rejected, before running a statement of it. Text that carries this
// line therefore has no effects, rather than the effects of a wrongly inlined value.
const std::u16string kPoisonStatement = u"const __zbs_invalid_helper_return;";

// One call of a page function inside a listener body. ArgumentTail holds the arguments after the
// first, each with a leading comma, so a call with no further arguments has an empty tail. Length
// runs from the first letter of the name through the closing parenthesis, which is the range
// PrepareListenerBody overwrites.
struct THelperCallSite {
  std::u16string ArgumentTail;
  std::u16string EventArgument;
  std::u16string HelperName;
  size_t Length = 0;
  size_t StartPosition = 0;  // 1-based
};

// Names are compared through their ASCII lower-case form, the same key ExecuteScriptOperations
// stores them under. The result points into the map, so it must not be kept across a change of
// CallbackDefinitions.
const TSimpleEventCallbackDefinition* DirectCallback(const TScriptLoadContext& AContext, const std::u16string& AName) {
  const auto found = AContext.CallbackDefinitions.find(AsciiLowerText(AName));
  if (found == AContext.CallbackDefinitions.end() || !found->second.DirectlyCallable) return nullptr;
  return &found->second;
}

// Visits every identifier outside strings (and comments, with ASkipComments) that does not follow
// a "."; AVisit(name, start, end) returns the 0-based position where the scan goes on.
template <typename F>
void ScanFreeScriptIdentifiers(const std::u16string& AText, bool ASkipComments, F&& AVisit) {
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (ASkipComments && c == u'/' && i + 1 < AText.size() && AText[i + 1] == u'/') {
      while (i < AText.size() && AText[i] != u'\n' && AText[i] != u'\r') ++i;
      // Steps over the line break as well; at the end of the text this leaves the index one past
      // the size, which the loop conditions accept.
      ++i;
      continue;
    }
    if (ASkipComments && c == u'/' && i + 1 < AText.size() && AText[i + 1] == u'*') {
      const size_t end = AText.find(u"*/", i + 2);
      // A block comment that never closes swallows the rest of the text.
      i = end == std::u16string::npos ? AText.size() : end + 2;
      continue;
    }
    if (IsQuote(c)) {
      zef::html::detail_exec::SkipScriptStringLiteral(AText, i);
      continue;
    }
    if (!IsScriptIdentStart(c)) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < AText.size() && IsScriptIdentChar(AText[i])) ++i;
    // Looks back over white space, so that in "a . b" the name b still counts as a member and is
    // not visited.
    size_t back = start;
    while (back > 0 && IsWhite(AText[back - 1])) --back;
    if (back > 0 && AText[back - 1] == u'.') continue;
    i = AVisit(AText.substr(start, i - start), start, i);
  }
}

// Sites come back in ascending order and never overlap, because the scan resumes behind the
// closing parenthesis of each accepted call. PrepareListenerBody relies on both when it replaces
// them from last to first.
std::vector<THelperCallSite> FindHelperCallSites(const TScriptLoadContext& AContext, const std::u16string& ABody,
                                                 const std::u16string& AEventObjectName) {
  std::vector<THelperCallSite> sites;
  std::u16string eventName(Trim(AEventObjectName));
  if (eventName.empty()) eventName = u"event";
  // Calls that never close would each scan to the end of the body.
  int64_t scanBudget = kScriptBracketScanFactor * (static_cast<int64_t>(ABody.size()) + 1);
  ScanFreeScriptIdentifiers(ABody, true, [&](const std::u16string& name, size_t start, size_t end) -> size_t {
    if (!DirectCallback(AContext, name)) return end;
    // The bracket helpers count from 1 while the scan counts from 0. For "f(e,x)" the name starts
    // at 0 and ends at 1, the bracket is found at 2 and its partner at 6. The argument text is
    // then substr(2, 3), "e,x", and the site length is 6.
    size_t open = end + 1;  // 1-based
    SkipScriptWhitespace(ABody, open);
    size_t close = 0;
    // A name without a call behind it is a plain reference and stays as written. Once the scan
    // budget is used up, later calls are left alone in the same way.
    if (open > ABody.size() || ABody[open - 1] != u'(' || scanBudget <= 0) return end;
    const bool closed = FindMatchingScriptBracket(ABody, open, u'(', u')', close);
    scanBudget -= static_cast<int64_t>((closed ? close : ABody.size()) - open + 1);
    if (!closed) return end;
    std::vector<std::u16string> items;
    if (!SplitScriptTopLevelList(std::u16string_view(ABody).substr(open, close - open - 1), items) || items.empty())
      return end;
    // Only calls that hand on the event object as their first argument are inlined. For others the
    // scan goes on right behind the name, so a matching call nested in their arguments is still
    // found.
    if (!SameAscii(items[0], eventName) && !SameAscii(items[0], u"event")) return end;
    THelperCallSite site;
    site.HelperName = name;
    site.EventArgument = items[0];
    for (size_t k = 1; k < items.size(); ++k) site.ArgumentTail += u"," + items[k];
    site.StartPosition = start + 1;
    site.Length = close - start;
    sites.push_back(std::move(site));
    // The 1-based position of the closing parenthesis is also the 0-based position just behind it,
    // so no adjustment is needed.
    return close;  // calls inside the arguments are prepared with the argument
  });
  return sites;
}

// A trial run: each free name that is not reserved is bound to the number 2 and the expression is
// evaluated once against a made-up event. The value is thrown away; what counts is whether the
// parser can evaluate the text at all. Blank text is refused.
bool ValidateInlinedArgument(const std::u16string& AExpression, const std::u16string& AEventName) {
  if (Trim(AExpression).empty()) return false;
  TSimpleEventEnvironment environment;
  TSimpleEventValue probe;
  probe.Kind = sevNumber;
  probe.NumberValue = 2.0;
  probe.StringValue = u"2";
  bool assigned = true;
  ScanFreeScriptIdentifiers(AExpression, false, [&](const std::u16string& name, size_t, size_t end) -> size_t {
    bool reserved = SameAscii(name, AEventName);
    for (const char16_t* word : {u"event", u"true", u"false", u"null", u"undefined"}) reserved |= SameAscii(name, word);
    if (!reserved && !environment.Assign(name, probe, true)) assigned = false;
    // Returning the text size ends the scan after the first name that could not be bound.
    return assigned ? end : AExpression.size();
  });
  if (!assigned) return false;
  THtmlViewerDomEventResult event;
  event.Bubbles = event.Cancelable = event.Composed = true;
  event.DetailKind = hdedNumber;
  event.DetailText = u"2";
  event.EventType = u"probe";
  TSimpleEventConditionParser parser(AExpression, AEventName, event, &environment);
  TSimpleEventValue value;
  return parser.EvaluateValue(value);
}

// The rest parameter is renamed to this first, so that the array lowering never meets a name
// the caller's arguments brought in.
const std::u16string kRestParameterName = u"__zbs_rest_parameter";

// An argument or default prepared in the caller's or the function's scope; false when the
// interpreter could not evaluate it.
bool PrepareInlinedValue(const TScriptLoadContext& AContext, std::u16string& AValue, const std::u16string& AEventName,
                         const std::u16string& AInner, int32_t ADepth) {
  // Calls of page functions inside the value are inlined first, one level deeper, so the check
  // sees the text that will really be inserted. AValue is rewritten even when the result is false,
  // so callers must drop it then.
  AValue = PrepareListenerBody(AContext, AValue, AEventName, AInner, ADepth + 1);
  return ValidateInlinedArgument(AValue, AEventName);
}

// Builds the function's body with its parameters replaced by the caller's argument texts. False
// means the call cannot be expressed that way, and the caller leaves it in place. ABody is
// meaningful only on true.
bool PrepareHelperCallBody(const TScriptLoadContext& AContext, const TSimpleEventCallbackDefinition& ADefinition,
                           const THelperCallSite& ASite, const std::u16string& AVisited, int32_t ADepth,
                           std::u16string& ABody) {
  ABody.clear();
  // The chain of functions being inlined has the form "|a|b|". The bar on both sides of each
  // identity keeps a search for "|a|" from matching an identity that merely contains a.
  const std::u16string inner = AVisited + ADefinition.Identity + u"|";
  if (Trim(ADefinition.ParameterText).empty()) {
    // Surplus arguments make the inlining fail instead of being dropped, since their text would
    // vanish from the body unevaluated.
    if (!Trim(ASite.ArgumentTail).empty()) return false;
    ABody = ADefinition.BodyText;
    if (!Trim(ADefinition.EventObjectName).empty())
      ABody = ReplaceScriptIdentifier(ABody, ADefinition.EventObjectName, ASite.EventArgument);
    return true;
  }
  std::u16string arrayParameters, arrayTail, flatParameters, flatTail;
  std::vector<std::u16string> names, defaults, arguments;
  int32_t restIndex = -1;
  // Destructuring patterns are flattened in two steps, arrays before objects. Each step rewrites
  // the parameter list and the argument tail together, so positions in the two still correspond
  // when the plain names are parsed.
  if (!BindArrayPatternParameters(ADefinition.ParameterText, ASite.ArgumentTail, arrayParameters, arrayTail) ||
      !BindObjectPatternParameters(arrayParameters, arrayTail, flatParameters, flatTail) ||
      !ParseScriptParameterList(flatParameters, names, defaults, restIndex) || names.empty())
    return false;
  if (!SplitArgumentTail(flatTail, arguments)) return false;
  // names[0] is the event parameter and has no entry in arguments, so parameter k belongs to
  // argument k - 1. With the parameters (e, a, b) two further arguments are accepted and a third
  // is refused, unless a rest parameter collects it.
  if (restIndex < 0 && arguments.size() > names.size() - 1) return false;
  // All parameters are replaced in one pass: an argument's text is never rewritten as if it
  // named a later parameter.
  std::vector<std::pair<std::u16string, std::u16string>> bindings;
  std::vector<std::u16string> restValues;
  const std::u16string eventName = names[0];
  for (size_t k = 1; k < names.size(); ++k) {
    if (static_cast<int32_t>(k) == restIndex) {
      // The rest parameter takes everything from its own position on. For (e, a, ...r) called with
      // (event, 1, 2, 3) its index is 2, so the loop starts at argument 1 and collects 2 and 3.
      for (size_t a = k - 1; a < arguments.size(); ++a) {
        std::u16string value = arguments[a];
        if (!PrepareInlinedValue(AContext, value, ASite.EventArgument, inner, ADepth)) return false;
        restValues.push_back(std::move(value));
      }
      bindings.emplace_back(names[k], kRestParameterName);
      continue;
    }
    std::u16string value;
    bool isDefault = false;
    if (k - 1 < arguments.size()) {
      value = arguments[k - 1];
      // An explicit undefined selects the default, as in JavaScript. Without a default the text
      // undefined is passed on as an ordinary argument.
      if (SameAscii(Trim(value), u"undefined") && !defaults[k].empty()) {
        value = defaults[k];
        isDefault = true;
      }
    } else {
      // A missing argument without a default stops the inlining; undefined is not filled in for
      // it.
      if (defaults[k].empty()) return false;
      value = defaults[k];
      isDefault = true;
    }
    if (isDefault) {
      // A default is written in the function's own scope: earlier parameters and its own event
      // name, which becomes the caller's event argument.
      std::u16string scoped;
      // At this point bindings holds only the parameters to the left, so a default can refer to
      // those. The event name is not among them yet, which is why the default is prepared under
      // the function's own event name and renamed to the caller's afterwards.
      if (!ReplaceScriptIdentifiers(value, bindings, kLoweringMaxText, scoped)) return false;
      if (!PrepareInlinedValue(AContext, scoped, eventName, inner, ADepth)) return false;
      if (!ReplaceScriptIdentifiers(scoped, {{eventName, ASite.EventArgument}}, kLoweringMaxText, value)) return false;
    } else if (!PrepareInlinedValue(AContext, value, ASite.EventArgument, inner, ADepth)) {
      return false;
    }
    // The parentheses keep the argument one operand: with a bound to "1 + 1", "a * 2" becomes "(1
    // + 1) * 2", which is 4, where bare text would give 3.
    bindings.emplace_back(names[k], u"(" + value + u")");
  }
  bindings.emplace_back(eventName, ASite.EventArgument);
  if (!ReplaceScriptIdentifiers(ADefinition.BodyText, bindings, kLoweringMaxText, ABody)) return false;
  // References to the rest array are resolved against the collected values only after the other
  // parameters are in place. If that lowering fails, the whole call is given up.
  if (restIndex >= 0) {
    std::u16string lowered;
    if (!LowerLocalArrayReferences(ABody, kRestParameterName, restValues, true, lowered)) return false;
    ABody = std::move(lowered);
  }
  return true;
}

}  // namespace

// Replaces calls of directly callable page functions by their bodies, recursing into what it
// inserts. The text comes back unchanged when it is blank, when the nesting limit is reached or
// when the budget is spent; a call that cannot be bound simply stays in the text. AVisited lists
// the functions already being expanded, each between bars.
std::u16string PrepareListenerBody(const TScriptLoadContext& AContext, const std::u16string& ABody,
                                   const std::u16string& AEventObjectName, const std::u16string& AVisited,
                                   int32_t ADepth) {
  std::u16string result = ABody;
  if (Trim(ABody).empty() || ADepth >= kHelperInlineDepth || AContext.PreparationBudget <= 0) return result;
  // The added 1 makes even the shortest body cost something, so repeated expansion of tiny
  // functions also drains the budget.
  AContext.PreparationBudget -= static_cast<int64_t>(ABody.size()) + 1;
  const std::vector<THelperCallSite> sites = FindHelperCallSites(AContext, result, AEventObjectName);
  // Working from the last site to the first keeps the positions of the remaining sites valid,
  // since a replacement only moves the text behind it.
  for (size_t s = sites.size(); s-- > 0;) {
    const THelperCallSite& site = sites[s];
    const TSimpleEventCallbackDefinition* d = DirectCallback(AContext, site.HelperName);
    // A function already on the chain is not expanded again, which ends direct and mutual
    // recursion: if a calls b and b calls a, the inner call of a stays as text.
    if (!d || AVisited.find(u"|" + d->Identity + u"|") != std::u16string::npos) continue;
    std::u16string bound;
    if (!PrepareHelperCallBody(AContext, *d, site, AVisited, ADepth, bound)) continue;
    const std::u16string inner = AVisited + d->Identity + u"|";
    // A body with an implicit return is an expression, so "return " is put in front before the
    // attempt to lower it.
    const std::u16string text = d->ImplicitReturn ? u"return " + bound : bound;
    // The test is textual: the word return anywhere in the bound body marks the function as one
    // that returns a value, even inside a string.
    const bool returnsValue = d->ImplicitReturn || ScriptIsMatch(bound, u"(?is)\\breturn\\b");
    // There are three outcomes. A body that reduces to an expression goes in parenthesised, so it
    // can stand inside a larger one. A body that returns a value but cannot be reduced becomes the
    // poison statement, because its statements would not yield that value. Anything else is
    // inserted as statements.
    std::u16string expression, replacement;
    if (TryLowerBodyToExpression(text, site.EventArgument, expression))
      replacement = u"(" + PrepareListenerBody(AContext, expression, site.EventArgument, inner, ADepth + 1) + u")";
    else if (returnsValue)
      replacement = kPoisonStatement;
    else
      replacement = PrepareListenerBody(AContext, bound, site.EventArgument, inner, ADepth + 1);
    // Charged after the expansion, so the budget can fall below zero; nested calls prepared later
    // then come back unchanged.
    AContext.PreparationBudget -= static_cast<int64_t>(replacement.size());
    // Fan-out is bounded by the size of the prepared body: a call whose expansion would pass it
    // is treated as one that cannot be inlined.
    const size_t cap = std::max(kLoweringMaxText, ABody.size());
    if (result.size() - site.Length + replacement.size() > cap) {
      // Over the cap, a call whose value is unused by its own body's design is left as it was. One
      // that returns a value is poisoned instead, provided the short poison text still fits.
      if (!returnsValue || result.size() - site.Length + kPoisonStatement.size() > cap) continue;
      replacement = kPoisonStatement;
    }
    result.replace(site.StartPosition - 1, site.Length, replacement);
  }
  return result;
}

// Operations run in the order of CompareEventOperations, and the stable sort keeps equal ones as
// they were recorded. The order matters: a listener is registered or removed through the
// definitions present at that moment, and a dispatch reaches the listeners registered before it.
void ExecuteScriptOperations(TScriptLoadContext& AContext) {
  std::stable_sort(AContext.Operations.begin(), AContext.Operations.end(), CompareEventOperations);
  THtmlViewerJavaScriptEventRuntime& runtime = *AContext.Runtime;
  for (const TSimpleEventOperation& op : AContext.Operations) {
    switch (op.Kind) {
      case seoDefineCallback: {
        TSimpleEventCallbackDefinition d;
        d.BodyText = op.BodyText;
        d.DirectlyCallable = op.CallbackDirectlyCallable;
        d.EventObjectName = op.EventObjectName;
        d.Identity = op.CallbackIdentity;
        d.ImplicitReturn = op.CallbackImplicitReturn;
        d.ParameterText = op.CallbackParameterText;
        // A later definition under the same name, ignoring ASCII case, replaces the earlier one.
        // Listeners already added were given text prepared from the old definition.
        AContext.CallbackDefinitions[AsciiLowerText(op.CallbackName)] = std::move(d);
        break;
      }
      case seoDefineAbortController:
        AContext.AbortControllers[AsciiLowerText(op.SignalName)] = op.SignalIdentity;
        break;
      case seoAddListener: {
        std::u16string signal;
        // No listener is added when its signal cannot be resolved.
        if (!TryResolveListenerSignal(AContext, op.OptionsText, signal)) break;
        // Each listener starts with a full budget, so one that expands heavily does not starve the
        // next.
        AContext.PreparationBudget = kScriptPreparationBudget;
        // An empty callback name means the operation carries the body itself. Its identity starts
        // the visited chain, as for a named callback, so the body is not inlined into itself.
        if (op.CallbackName.empty()) {
          const std::u16string body =
              PrepareListenerBody(AContext, op.BodyText, op.EventObjectName, u"|" + op.CallbackIdentity + u"|", 0);
          runtime.AddListener(op.TargetNodeId, op.EventType, op.CallbackIdentity, op.EventObjectName, body,
                              op.OptionsText, signal, op.SourceIndex);
          break;
        }
        const auto found = AContext.CallbackDefinitions.find(AsciiLowerText(op.CallbackName));
        if (found == AContext.CallbackDefinitions.end()) break;
        const TSimpleEventCallbackDefinition d = found->second;
        const std::u16string body = PrepareListenerBody(AContext, d.BodyText, d.EventObjectName, u"|" + d.Identity + u"|", 0);
        runtime.AddListener(op.TargetNodeId, op.EventType, d.Identity, d.EventObjectName, body, op.OptionsText, signal,
                            op.SourceIndex);
        break;
      }
      case seoRemoveListener: {
        // Removal goes by the identity of the current definition, the same value a named callback
        // is added under. An unknown name is ignored.
        const auto found = AContext.CallbackDefinitions.find(AsciiLowerText(op.CallbackName));
        if (found != AContext.CallbackDefinitions.end())
          runtime.RemoveListener(op.TargetNodeId, op.EventType, found->second.Identity, op.OptionsText);
        break;
      }
      case seoDispatchEvent: {
        THtmlViewerDomEventResult result;
        // Events dispatched by script are marked untrusted. A dispatch that was refused, for
        // example for a target outside the document, leaves no startup record.
        if (runtime.DispatchDomEvent(op.EventType, op.TargetNodeId, op.Bubbles, op.Cancelable, op.Composed, false,
                                     op.DetailKind, op.DetailText, result))
          runtime.AddStartupDispatch(result);
        break;
      }
      case seoAbortController: {
        // Aborting a controller that was never defined has no effect.
        const auto found = AContext.AbortControllers.find(AsciiLowerText(op.SignalName));
        if (found != AContext.AbortControllers.end()) runtime.AbortListenerSignal(found->second);
        break;
      }
    }
  }
}

}  // namespace zef::html::detail_events

using namespace zef::html::detail_events;

// ---- Dispatch ----

namespace {

std::u16string FormatDispatchMessage(const std::u16string& AType, size_t AInvocations, bool APrevented) {
  // Room for the 20 digits of the largest 64-bit count and the terminating zero. The digits are
  // ASCII, so widening them one by one gives valid UTF-16.
  char count[24];
  std::snprintf(count, sizeof count, "%zu", AInvocations);
  std::u16string out = u"DOM event " + AType + u" dispatched to ";
  for (const char* p = count; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  out += u" listener(s), defaultPrevented=";
  out += APrevented ? u"True" : u"False";
  return out;
}

}  // namespace

// Returns whether the event was dispatched, not whether its default action may proceed; that is
// DispatchReturnValue. AResult is reset first, and after a refusal it still carries the event's
// fields and a diagnostic.
bool THtmlViewerJavaScriptEventRuntime::DispatchDomEvent(const std::u16string& AEventType, uint64_t ATargetNodeId,
                                                         bool ABubbles, bool ACancelable, bool AComposed,
                                                         bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind,
                                                         const std::u16string& ADetailText,
                                                         THtmlViewerDomEventResult& AResult) {
  AResult = THtmlViewerDomEventResult();
  const std::u16string type = LowerTrimmed(AEventType);
  AResult.EventType = type;
  AResult.TargetNodeId = ATargetNodeId;
  AResult.Bubbles = ABubbles;
  AResult.Cancelable = ACancelable;
  AResult.Composed = AComposed;
  AResult.IsTrusted = AIsTrusted;
  AResult.DetailKind = ADetailKind;
  AResult.DetailText = ADetailText;
  if (type.empty() || ATargetNodeId == 0 ||
      (ATargetNodeId != kWindowNodeId && !FParentByNodeId.contains(ATargetNodeId))) {
    AResult.DiagnosticText = u"DOM event target is not part of the document";
    return false;
  }
  // path[0] is the target and each later entry the parent of the one before. The walk ends at the
  // window, at a node without a parent entry or at the length limit, so even a cycle in the parent
  // map could not keep it running.
  std::vector<uint64_t> path;
  for (uint64_t current = ATargetNodeId; current != 0 && path.size() < kScriptEventPathLimit;) {
    path.push_back(current);
    if (current == kWindowNodeId) break;
    const auto parent = FParentByNodeId.find(current);
    if (parent == FParentByNodeId.end()) break;
    current = parent->second;
  }
  // Counts down to index 1: with three entries it visits 2 and then 1, from the outermost node
  // inwards. The target itself is left to the next step.
  for (size_t i = path.size(); i-- > 1 && !AResult.PropagationStopped;)
    InvokeListenersAtNode(type, ATargetNodeId, path[i], hdepCapturing, true, ACancelable, AResult);
  // At the target, capturing listeners run before the others, both reported with the at-target
  // phase. Only an immediate stop in the first pass keeps the second from running.
  if (!AResult.PropagationStopped) {
    InvokeListenersAtNode(type, ATargetNodeId, path[0], hdepAtTarget, true, ACancelable, AResult);
    if (!AResult.ImmediatePropagationStopped)
      InvokeListenersAtNode(type, ATargetNodeId, path[0], hdepAtTarget, false, ACancelable, AResult);
  }
  if (ABubbles)
    for (size_t i = 1; i < path.size() && !AResult.PropagationStopped; ++i)
      InvokeListenersAtNode(type, ATargetNodeId, path[i], hdepBubbling, false, ACancelable, AResult);
  const std::u16string message = FormatDispatchMessage(type, AResult.Invocations.size(), AResult.DefaultPrevented);
  // A message left by a listener stays in front, joined to the summary by a semicolon.
  AResult.DiagnosticText = AResult.DiagnosticText.empty() ? message : AResult.DiagnosticText + u"; " + message;
  AResult.DispatchReturnValue = !AResult.DefaultPrevented;
  return true;
}

// Runs the listeners of one node whose capture flag matches the pass. Removed listeners are only
// marked, so their indexes stay in the bucket and are skipped here.
void THtmlViewerJavaScriptEventRuntime::InvokeListenersAtNode(const std::u16string& AType, uint64_t ATarget,
                                                              uint64_t ACurrent, THtmlViewerDomEventPhase APhase,
                                                              bool ACapture, bool ACancelable,
                                                              THtmlViewerDomEventResult& AResult) {
  const auto bucket = FListenersByNodeType.find(ListenerBucketKey(ACurrent, AType));
  if (bucket == FListenersByNodeType.end()) return;
  // The bucket is in list order and only grows at its end while a load registers.
  for (size_t k = 0; k < bucket->second.size(); ++k) {
    // Counts skipped entries too, so the number reflects the work done and not the bodies run.
    ++FListenerVisits;
    const size_t index = bucket->second[k];
    TListener& l = FListeners[index];
    if (l.Removed || l.TargetNodeId != ACurrent || l.Capture != ACapture) continue;
    THtmlViewerDomEventInvocation invocation;
    invocation.EventType = AType;
    invocation.TargetNodeId = ATarget;
    invocation.CurrentTargetNodeId = ACurrent;
    invocation.Phase = APhase;
    invocation.ListenerSequence = l.Sequence;
    invocation.Capture = l.Capture;
    // Recorded before the body runs, so a listener whose body is rejected still counts in the
    // dispatch message.
    AResult.Invocations.push_back(std::move(invocation));
    RunListenerBody(index, ATarget, ACurrent, ACancelable, AResult);
    // A once listener is used up by this run even if its body failed or was rejected.
    if (FListeners[index].Once) FListeners[index].Removed = true;
    if (AResult.ImmediatePropagationStopped) break;
  }
}

// The interpreter returns the text of what it executed, and the effects on the event are then read
// from that text by pattern. A stopPropagation call in a branch that was not taken therefore does
// not count, provided the interpreter left it out.
void THtmlViewerJavaScriptEventRuntime::RunListenerBody(size_t AIndex, uint64_t ATarget, uint64_t ACurrent,
                                                        bool ACancelable, THtmlViewerDomEventResult& AResult) {
  const TListener& l = FListeners[AIndex];
  TSimpleEventEnvironment environment;
  const std::u16string body = StripScriptComments(l.BodyText);
  int32_t budget = kScriptListenerBudget;
  std::u16string executed;
  // A declaration error rejects the body as a whole: nothing runs and the event is left untouched.
  if (!HoistScriptDeclarations(body, &environment)) {
    AResult.DiagnosticText = u"Listener execution rejected by a declaration early error";
    return;
  }
  bool failed = false, returned = false, broke = false, continued = false, thrown = false;
  TSimpleEventValue thrownValue;
  // The event object the interpreter reads: the event's own fields without what the dispatch has
  // gathered, which every evaluation would copy again.
  THtmlViewerDomEventResult event;
  event.EventType = AResult.EventType;
  event.TargetNodeId = AResult.TargetNodeId;
  event.Bubbles = AResult.Bubbles;
  event.Cancelable = AResult.Cancelable;
  event.Composed = AResult.Composed;
  event.IsTrusted = AResult.IsTrusted;
  event.DetailKind = AResult.DetailKind;
  event.DetailText = AResult.DetailText;
  // These three flags come from the running dispatch, so a listener can see what earlier ones did,
  // such as a default already prevented.
  event.DefaultPrevented = AResult.DefaultPrevented;
  event.PropagationStopped = AResult.PropagationStopped;
  event.ImmediatePropagationStopped = AResult.ImmediatePropagationStopped;
  executed = ExecuteScriptStatements(body, l.EventObjectName, event, &environment, 0, false, budget, failed, returned,
                                     broke, continued, thrown, thrownValue);
  // After a failure or an uncaught throw the code goes on, so effects of the statements executed
  // before it still apply. A stray break or continue returns instead and discards them. An earlier
  // diagnostic survives a failure but is overwritten by the other two cases.
  if (failed) {
    if (AResult.DiagnosticText.empty())
      AResult.DiagnosticText = u"Listener execution stopped after an invalid local binding operation";
  } else if (thrown) {
    AResult.DiagnosticText = u"Listener execution stopped after an uncaught throw: " + ScriptValueToString(thrownValue);
  } else if (broke || continued) {
    AResult.DiagnosticText = u"Listener execution rejected a loop control statement outside a loop";
    return;
  }
  // Both the listener's own parameter name and the plain word event are accepted. The name is
  // escaped because characters such as $ are legal in it but special in a pattern.
  const std::u16string ev = u"(?:event|" + EscapeScriptPattern(l.EventObjectName) + u")";
  if (ScriptIsMatch(executed, u"(?is)\\b" + ev + u"\\s*\\.\\s*stopImmediatePropagation\\s*\\(\\s*\\)")) {
    // An immediate stop also sets the ordinary flag, since the path loops in DispatchDomEvent test
    // only that one.
    AResult.ImmediatePropagationStopped = true;
    AResult.PropagationStopped = true;
  } else if (ScriptIsMatch(executed, u"(?is)(?:\\b" + ev + u"\\s*\\.\\s*stopPropagation\\s*\\(\\s*\\)|\\b" + ev +
                                         u"\\s*\\.\\s*cancelBubble\\s*=\\s*true\\b)")) {
    AResult.PropagationStopped = true;
  }
  // A passive listener, or an event that cannot be cancelled, ignores both preventDefault() and
  // returnValue = false. The flag is only ever set here, so a later listener cannot clear it.
  if (ACancelable && !l.Passive &&
      ScriptIsMatch(executed, u"(?is)(?:\\b" + ev + u"\\s*\\.\\s*preventDefault\\s*\\(\\s*\\)|\\b" + ev +
                                  u"\\s*\\.\\s*returnValue\\s*=\\s*false\\b)"))
    AResult.DefaultPrevented = true;
  // Matches a quoted message whose closing quote is the same kind as its opening one. For
  // event.target.setCustomValidity('Too short') group 2 is Too short, recorded for the node the
  // event was sent to.
  for (const TMatch& m : ScriptMatches(executed, u"(?is)\\b" + ev +
                                                     u"\\s*\\.\\s*target\\s*\\.\\s*setCustomValidity\\s*\\(\\s*"
                                                     u"(['\"])(.*?)\\1\\s*\\)"))
    if (ATarget != 0) AResult.CustomValidityChanges.push_back({ATarget, MatchGroupValue(m, 2)});
  // The same for this and currentTarget, which stand for the node whose listener is running; while
  // bubbling that is an ancestor of the target.
  for (const TMatch& m : ScriptMatches(executed, u"(?is)(?:\\bthis|\\b" + ev +
                                                     u"\\s*\\.\\s*currentTarget)\\s*\\.\\s*setCustomValidity\\s*\\(\\s*"
                                                     u"(['\"])(.*?)\\1\\s*\\)"))
    if (ACurrent != 0) AResult.CustomValidityChanges.push_back({ACurrent, MatchGroupValue(m, 2)});
}
