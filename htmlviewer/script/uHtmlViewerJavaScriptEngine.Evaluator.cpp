// The expression evaluator: a recursive-descent reader that computes values as it reads, the
// scanners over raw script text, and the substitution of bound names.
#include <cstdint>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace html_script_evaluator {

using namespace html_script_common;

// Turns script text into values by walking it once, each grammar level calling the next tighter
// one from ParseConditional down to ParsePrimary and ParseMemberChain. A false return at any level
// abandons the evaluation, while success leaves the read position just after the consumed text.
// The bracket and statement scanners work on raw text without computing anything, and the
// substitution writes bound names back as source text. Parser and scanner positions are 1-based,
// the helpers' indexes 0-based. This nesting counter and the work tally are per thread, so
// evaluations nested inside one another share them.
thread_local int32_t GDepth = 0;

// One nesting level; the evaluation fails when the guard does not hold.
class TDepthGuard {
 public:
  // The level is counted before anyone asks Holds, and the destructor takes it back even when the
  // guard did not hold, so the counter returns to its old value on failing paths too. Copying is
  // deleted because a copy would decrement without having incremented.
  TDepthGuard() {
    ++GDepth;
    auto& w = zef::html::detail::ScriptWork();
    ++w.Levels;
    if (GDepth > w.DeepestLevel) w.DeepestLevel = GDepth;
  }
  ~TDepthGuard() { --GDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  // The limit itself still passes: depth equal to kScriptMaxNestingDepth holds, one more fails.
  bool Holds() const { return GDepth <= kScriptMaxNestingDepth; }
};



// Scans comments and strings from the 0-based index i, which holds "/" or a quote; returns the
// index after them, or the text's size when they do not end.
size_t SkipCommentOrString(std::u16string_view t, size_t i) {
  const size_t n = t.size();
  if (IsQuote(t[i])) {
    const char16_t q = t[i++];
    while (i < n) {
      if (t[i] == u'\\') {
        // Steps over the backslash and the unit it escapes, so an escaped quote does not end the
        // string. A backslash as the last unit moves i past n; the loop then ends and n is
        // returned, not i.
        i += 2;
        continue;
      }
      if (t[i++] == q) return i;
    }
    return n;
  }
  // Reads t[i + 1] without a bounds check, relying on the caller having asked
  // StartsCommentOrString first. The line break after a "//" comment is not skipped, so the caller
  // still sees it.
  if (t[i + 1] == u'/') {
    i += 2;
    while (i < n && t[i] != u'\n' && t[i] != u'\r') ++i;
    return i;
  }
  // "/*": the comment ends at the first "*/" after the opening pair.
  for (i += 2; i + 1 < n; ++i)
    if (t[i] == u'*' && t[i + 1] == u'/') return i + 2;
  return n;
}

// Needs i below the text's size. A "/" that is the last unit, or is followed by anything but "/"
// or "*", counts as an ordinary character, and scanners step over it singly.
bool StartsCommentOrString(std::u16string_view t, size_t i) {
  return IsQuote(t[i]) || (t[i] == u'/' && i + 1 < t.size() && (t[i + 1] == u'/' || t[i + 1] == u'*'));
}

}  // namespace html_script_evaluator

using namespace html_script_evaluator;
using namespace html_script_common;

// One tally per thread, created on first use. Callers get a reference, so the depth guard, the
// constructor and the string appends all add to the same counters.
zef::html::detail::TScriptWork& zef::html::detail::ScriptWork() {
  thread_local TScriptWork work;
  return work;
}

// An empty event name falls back to "event". AVariables may be null: names are then not looked up
// as variables.
TSimpleEventConditionParser::TSimpleEventConditionParser(std::u16string AExpression, std::u16string AEventName,
                                                         const THtmlViewerDomEventResult& AEventResult,
                                                         TSimpleEventEnvironment* AVariables)
    : FEventName(AEventName.empty() ? std::u16string(u"event") : std::move(AEventName)),
      FEventResult(AEventResult),
      FText(std::move(AExpression)),
      FVariables(AVariables) {
  ++zef::html::detail::ScriptWork().Evaluations;
}

// Succeeds only when the whole text is one expression. For "1 2" the parser reads 1, skips the
// space and stands at position 3 of 3, so unread text remains and the result is false. Resetting
// the position lets the same parser evaluate again, and AValue stays a default value on failure
// because the result is moved in last.
bool TSimpleEventConditionParser::EvaluateValue(TSimpleEventValue& AValue) {
  FPosition = 1;
  AValue = TSimpleEventValue();
  TSimpleEventValue v;
  if (!ParseConditional(v)) return false;
  SkipWhitespace();
  if (FPosition <= FText.size()) return false;
  AValue = std::move(v);
  return true;
}

// The return value tells whether the evaluation worked, AValue what it gave: a failed evaluation
// and a falsy one both leave AValue false.
bool TSimpleEventConditionParser::Evaluate(bool& AValue) {
  AValue = false;
  TSimpleEventValue v;
  if (!EvaluateValue(v)) return false;
  AValue = IsTruthy(v);
  return true;
}

void TSimpleEventConditionParser::SkipWhitespace() {
  while (FPosition <= FText.size() && IsWhite(FText[FPosition - 1])) ++FPosition;
}

bool TSimpleEventConditionParser::TryConsume(std::u16string_view AToken) {
  SkipWhitespace();
  // The units left, computed without going below zero as long as FPosition is at most size + 1:
  // for "ab" with FPosition 3 it is 2 + 1 - 3 = 0. The same bound keeps the substr below from
  // throwing.
  if (FText.size() + 1 - FPosition < AToken.size()) return false;
  if (std::u16string_view(FText).substr(FPosition - 1, AToken.size()) != AToken) return false;
  FPosition += AToken.size();
  return true;
}

// On failure only white space has been consumed, so the caller can try another reading from the
// same place. ParseNumberLiteral keeps the same rule, which ParsePrimary depends on.
bool TSimpleEventConditionParser::ParseIdentifier(std::u16string& AName) {
  AName.clear();
  SkipWhitespace();
  if (FPosition > FText.size() || !IsScriptIdentStart(FText[FPosition - 1])) return false;
  const size_t start = FPosition;
  ++FPosition;
  while (FPosition <= FText.size() && IsScriptIdentChar(FText[FPosition - 1])) ++FPosition;
  AName = FText.substr(start - 1, FPosition - start);
  return true;
}

bool TSimpleEventConditionParser::ParseStringLiteral(std::u16string& AText) {
  AText.clear();
  SkipWhitespace();
  if (FPosition > FText.size() || !IsQuote(FText[FPosition - 1])) return false;
  const char16_t quote = FText[FPosition - 1];
  ++FPosition;
  while (FPosition <= FText.size()) {
    char16_t c = FText[FPosition - 1];
    ++FPosition;
    // The cap applies to the decoded text, after escapes are resolved, and is tested at the
    // closing quote. A literal that is too long fails like one that never closes.
    if (c == quote) return AText.size() <= kScriptMaxStringLength;
    if (c == u'\\') {
      if (FPosition > FText.size()) return false;
      c = FText[FPosition - 1];
      ++FPosition;
      // Only n, r and t are translated; another escaped unit stands for itself, which is how an
      // escaped quote or backslash gets into the text.
      if (c == u'n') c = u'\n';
      else if (c == u'r') c = u'\r';
      else if (c == u't') c = u'\t';
    }
    AText += c;
  }
  return false;
}

bool TSimpleEventConditionParser::ParseNumberLiteral(TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  SkipWhitespace();
  const std::u16string_view t = FText;
  size_t i = FPosition - 1;
  const size_t start = i;
  const size_t n = t.size();
  if (i < n && IsDigit(t[i])) {
    while (i < n && IsDigit(t[i])) ++i;
    if (i < n && t[i] == u'.') {
      ++i;
      while (i < n && IsDigit(t[i])) ++i;
    }
  } else if (i + 1 < n && t[i] == u'.' && IsDigit(t[i + 1])) {
    ++i;
    while (i < n && IsDigit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    // The exponent is scanned with a separate index and accepted only once a digit is found.
    // "12e+3" is read whole, whereas "12e+x" gives 12 and leaves "e+x" unread for the caller.
    size_t j = i + 1;
    if (j < n && (t[j] == u'+' || t[j] == u'-')) ++j;
    if (j < n && IsDigit(t[j])) {
      while (j < n && IsDigit(t[j])) ++j;
      i = j;
    }
  }
  const std::u16string text(t.substr(start, i - start));
  double v = 0;
  if (!TryReadScriptDecimal(text, v)) return false;
  FPosition = i + 1;
  AValue.Kind = sevNumber;
  AValue.NumberValue = v;
  // The number keeps its source spelling beside the numeric value.
  AValue.StringValue = text;
  return true;
}

bool TSimpleEventConditionParser::TryGetEventProperty(const std::u16string& AObject, const std::u16string& AProperty,
                                                      TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  // Both the configured event name and the plain word "event" reach the event's properties.
  if (AObject != FEventName && AObject != u"event") return false;
  const THtmlViewerDomEventResult& e = FEventResult;
  if (AProperty == u"type") return MakeScriptString(e.EventType, AValue);
  if (AProperty == u"detail") {
    switch (e.DetailKind) {
      // The default value set at the top is the result here, the same one ParsePrimary gives for
      // the word undefined.
      case hdedUndefined: return true;
      case hdedNull: AValue.Kind = sevNull; return true;
      case hdedBoolean: SetScriptBooleanValue(AValue, SameAscii(e.DetailText, u"true")); return true;
      case hdedNumber: {
        double v = 0;
        // The detail number arrives as text, so text that does not read as a decimal fails the
        // evaluation instead of giving a substitute value.
        if (!TryReadScriptDecimal(e.DetailText, v)) return false;
        AValue.Kind = sevNumber;
        AValue.NumberValue = v;
        AValue.StringValue = e.DetailText;
        return true;
      }
      case hdedString: return MakeScriptString(e.DetailText, AValue);
    }
    return false;
  }
  if (AProperty == u"bubbles") SetScriptBooleanValue(AValue, e.Bubbles);
  else if (AProperty == u"cancelable") SetScriptBooleanValue(AValue, e.Cancelable);
  else if (AProperty == u"composed") SetScriptBooleanValue(AValue, e.Composed);
  else if (AProperty == u"isTrusted") SetScriptBooleanValue(AValue, e.IsTrusted);
  else return false;
  return true;
}

bool TSimpleEventConditionParser::ParseCallArguments(std::vector<TSimpleEventValue>& AArguments) {
  AArguments.clear();
  if (!TryConsume(u"(")) return false;
  if (TryConsume(u")")) return true;
  for (;;) {
    // Tested before reading, so an argument beyond the cap is never evaluated. The empty list was
    // accepted earlier; from here on a comma must be followed by another expression.
    if (AArguments.size() >= kScriptMaxCallArguments) return false;
    TSimpleEventValue v;
    if (!ParseConditional(v)) return false;
    AArguments.push_back(std::move(v));
    if (TryConsume(u")")) return true;
    if (!TryConsume(u",")) return false;
  }
}

// Reading is evaluating, so both branches are computed before the condition picks one, and a
// failure in either fails the whole. Each branch recurses here, which makes "a ? b : c ? d : e"
// group as "a ? b : (c ? d : e)". Groups, arguments and indexes come back through this method too,
// so its guard bounds their nesting.
bool TSimpleEventConditionParser::ParseConditional(TSimpleEventValue& AValue) {
  TDepthGuard guard;
  if (!guard.Holds()) return false;
  if (!ParseLogicalOr(AValue)) return false;
  if (!TryConsume(u"?")) return true;
  TSimpleEventValue whenTrue, whenFalse;
  if (!ParseConditional(whenTrue)) return false;
  if (!TryConsume(u":")) return false;
  if (!ParseConditional(whenFalse)) return false;
  AValue = IsTruthy(AValue) ? std::move(whenTrue) : std::move(whenFalse);
  return true;
}

// Operands come from ParseLogicalAnd, so "a || b && c" groups as "a || (b && c)". The right side
// is read in any case to move the position past it. With an operator present the result is a
// Boolean; without one the operand's value passes through unchanged.
bool TSimpleEventConditionParser::ParseLogicalOr(TSimpleEventValue& AValue) {
  if (!ParseLogicalAnd(AValue)) return false;
  while (TryConsume(u"||")) {
    TSimpleEventValue right;
    if (!ParseLogicalAnd(right)) return false;
    const bool v = IsTruthy(AValue) || IsTruthy(right);
    SetScriptBooleanValue(AValue, v);
  }
  return true;
}

bool TSimpleEventConditionParser::ParseLogicalAnd(TSimpleEventValue& AValue) {
  if (!ParseEquality(AValue)) return false;
  while (TryConsume(u"&&")) {
    TSimpleEventValue right;
    if (!ParseEquality(right)) return false;
    const bool v = IsTruthy(AValue) && IsTruthy(right);
    SetScriptBooleanValue(AValue, v);
  }
  return true;
}

bool TSimpleEventConditionParser::ParseEquality(TSimpleEventValue& AValue) {
  if (!ParseRelational(AValue)) return false;
  bool strict = false, negate = false;
  // Longer operators are tried first: "==" would also match the start of "===" and leave a stray
  // "=" for the right operand to fail on.
  if (TryConsume(u"===")) strict = true;
  else if (TryConsume(u"!==")) strict = negate = true;
  else if (TryConsume(u"==")) {
  } else if (TryConsume(u"!=")) negate = true;
  else return true;
  TSimpleEventValue right;
  if (!ParseRelational(right)) return false;
  const bool eq = ValuesEqual(AValue, right, strict);
  SetScriptBooleanValue(AValue, negate ? !eq : eq);
  return true;
}

bool TSimpleEventConditionParser::ParseRelational(TSimpleEventValue& AValue) {
  if (!ParseAdditive(AValue)) return false;
  int op = 0;
  // "<=" and ">=" must come before "<" and ">", which would otherwise take the first unit and
  // leave "=" behind.
  if (TryConsume(u"<=")) op = 1;
  else if (TryConsume(u">=")) op = 2;
  else if (TryConsume(u"<")) op = 3;
  else if (TryConsume(u">")) op = 4;
  else if (TryConsume(u"instanceof")) op = 5;
  else return true;
  TSimpleEventValue right;
  if (!ParseAdditive(right)) return false;
  if (op == 5) {
    // An error value matches "Error" whatever its own type name, and otherwise only the builtin of
    // that same name. A left side that is not an error gives false, not a failure.
    const bool is = AValue.Kind == sevError && right.Kind == sevBuiltin &&
                    (SameAscii(right.TypeName, u"Error") || SameAscii(right.TypeName, AValue.TypeName));
    SetScriptBooleanValue(AValue, is);
    return true;
  }
  int32_t order = 0;
  // A pair that cannot be ordered fails the evaluation. Otherwise the sign of order decides: with
  // order -1, "<" and "<=" are true, ">" and ">=" false.
  if (!CompareScriptValues(AValue, right, order)) return false;
  const bool v = op == 1 ? order <= 0 : op == 2 ? order >= 0 : op == 3 ? order < 0 : order > 0;
  SetScriptBooleanValue(AValue, v);
  return true;
}

// Looping rather than recursing groups from the left: "10 - 4 - 3" first stores 6 in AValue, then
// 3. Operands come from ParseMultiplicative, so products are finished before they are added.
bool TSimpleEventConditionParser::ParseAdditive(TSimpleEventValue& AValue) {
  if (!ParseMultiplicative(AValue)) return false;
  for (;;) {
    std::u16string_view op;
    if (TryConsume(u"+")) op = u"+";
    else if (TryConsume(u"-")) op = u"-";
    else return true;
    TSimpleEventValue right, result;
    if (!ParseMultiplicative(right)) return false;
    if (op == u"+" && AValue.Kind == sevString) {
      // Appended in place: a long chain of "+" on one string stays linear in its length.
      const std::u16string text = right.Kind == sevString ? std::move(right.StringValue) : ScriptValueToString(right);
      // The joined length is tested before appending, so a string never grows beyond the cap here.
      // Only a left operand that is already a string takes this path; a number plus a string goes
      // to ApplyScriptArithmetic.
      if (AValue.StringValue.size() + text.size() > kScriptMaxStringLength) return false;
      AValue.StringValue += text;
      zef::html::detail::ScriptWork().StringUnits += text.size();
      continue;
    }
    if (!ApplyScriptArithmetic(AValue, right, op, result)) return false;
    AValue = std::move(result);
  }
}

bool TSimpleEventConditionParser::ParseMultiplicative(TSimpleEventValue& AValue) {
  if (!ParseUnary(AValue)) return false;
  for (;;) {
    std::u16string_view op;
    if (TryConsume(u"*")) op = u"*";
    else if (TryConsume(u"/")) op = u"/";
    else if (TryConsume(u"%")) op = u"%";
    else return true;
    TSimpleEventValue right, result;
    if (!ParseUnary(right)) return false;
    if (!ApplyScriptArithmetic(AValue, right, op, result)) return false;
    AValue = std::move(result);
  }
}

bool TSimpleEventConditionParser::ParseUnary(TSimpleEventValue& AValue) {
  if (TryConsume(u"!")) {
    // Prefix operators recurse without passing through ParseConditional, so they need a guard of
    // their own; a long run of "!" or "-" would otherwise deepen the call stack without limit.
    TDepthGuard guard;
    if (!guard.Holds() || !ParseUnary(AValue)) return false;
    SetScriptBooleanValue(AValue, !IsTruthy(AValue));
    return true;
  }
  const bool plus = TryConsume(u"+");
  const bool minus = !plus && TryConsume(u"-");
  if (plus || minus) {
    TDepthGuard guard;
    if (!guard.Holds() || !ParseUnary(AValue)) return false;
    double v = 0;
    if (!TryScriptValueToNumber(AValue, v)) return false;
    SetScriptNumberValue(AValue, minus ? -v : v);
    return true;
  }
  return ParsePrimary(AValue);
}

// The order of the tests decides what a name means. The literals true, false, null and undefined
// come before variables, so a binding cannot replace them; variables come before builtins and the
// event object, so a binding hides those.
bool TSimpleEventConditionParser::ParsePrimary(TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  SkipWhitespace();
  if (FPosition > FText.size()) return false;
  const char16_t c = FText[FPosition - 1];
  if (c == u'[' || c == u'{') {
    size_t close = 0;
    // The literal is not evaluated here: its source text, brackets included, becomes the value.
    // For "[1,2]" at position 1 the bracket closes at 5 and five units are kept. Each reading
    // takes a new reference id, so two literals with equal text remain distinguishable.
    if (!FindMatchingScriptBracket(FText, FPosition, c, c == u'[' ? u']' : u'}', close)) return false;
    AValue.Kind = c == u'[' ? sevArray : sevObject;
    AValue.StringValue = FText.substr(FPosition - 1, close - FPosition + 1);
    AValue.ReferenceId = NextScriptReferenceId();
    FPosition = close + 1;
    return ParseMemberChain(AValue, std::u16string());
  }
  if (c == u'(') {
    ++FPosition;
    if (!ParseConditional(AValue) || !TryConsume(u")")) return false;
    return ParseMemberChain(AValue, std::u16string());
  }
  if (IsQuote(c)) {
    std::u16string text;
    if (!ParseStringLiteral(text) || !MakeScriptString(std::move(text), AValue)) return false;
    return ParseMemberChain(AValue, std::u16string());
  }
  if (ParseNumberLiteral(AValue)) return ParseMemberChain(AValue, std::u16string());
  std::u16string name;
  if (!ParseIdentifier(name)) return false;
  if (SameAscii(name, u"new")) {
    std::u16string ctor;
    std::vector<TSimpleEventValue> args;
    if (!ParseIdentifier(ctor) || !ParseCallArguments(args)) return false;
    if (!ConstructScriptBuiltin(ctor, FEventName, args, FEventResult, FVariables, AValue)) return false;
    return ParseMemberChain(AValue, std::u16string());
  }
  if (name == u"true" || name == u"false") {
    SetScriptBooleanValue(AValue, name == u"true");
    return ParseMemberChain(AValue, std::u16string());
  }
  if (name == u"null") {
    AValue.Kind = sevNull;
    return ParseMemberChain(AValue, std::u16string());
  }
  if (name == u"undefined") return ParseMemberChain(AValue, std::u16string());
  // The only case that hands a name to ParseMemberChain, since only a variable has a place where a
  // changing member call can be stored.
  if (FVariables && FVariables->TryGetValue(name, AValue)) return ParseMemberChain(AValue, name);
  if (IsScriptBuiltinName(name)) {
    AValue.Kind = sevBuiltin;
    AValue.TypeName = name;
    return ParseMemberChain(AValue, std::u16string());
  }
  // What remains must be an event property such as "event.type"; the event name alone is no value
  // and fails.
  const size_t afterName = FPosition;
  std::u16string property;
  if (!TryConsume(u".") || !ParseIdentifier(property)) {
    FPosition = afterName;
    return false;
  }
  if (!TryGetEventProperty(name, property, AValue)) return false;
  return ParseMemberChain(AValue, std::u16string());
}

// Applies ".name", "[index]" and "(args)" steps from left to right, each result becoming the
// receiver of the next. ATarget names the variable AValue came from, or is empty when there is
// nothing to write back to; a change that cannot be stored fails the evaluation.
bool TSimpleEventConditionParser::ParseMemberChain(TSimpleEventValue& AValue, std::u16string ATarget) {
  for (;;) {
    SkipWhitespace();
    if (FPosition > FText.size()) return true;
    const char16_t c = FText[FPosition - 1];
    TSimpleEventValue result, changed;
    bool wasChanged = false;
    if (c == u'.') {
      ++FPosition;
      std::u16string member;
      if (!ParseIdentifier(member)) return false;
      SkipWhitespace();
      const bool call = FPosition <= FText.size() && FText[FPosition - 1] == u'(';
      std::vector<TSimpleEventValue> args;
      if (call && !ParseCallArguments(args)) return false;
      // Decided before AValue is overwritten, because it depends on the receiver's kind. Set add
      // and map set keep the target, so in "s.add(1).add(2)" the second change is written to s as
      // well; after other members the result no longer stands for the variable.
      const bool keepsTarget = call && ((AValue.Kind == sevSet && SameAscii(member, u"add")) ||
                                        (AValue.Kind == sevMap && SameAscii(member, u"set")));
      if (!InvokeScriptValueMember(AValue, member, FEventName, call, args, FEventResult, FVariables, result, changed,
                                   wasChanged))
        return false;
      if (wasChanged && !ATarget.empty()) {
        if (!FVariables || !FVariables->MutateValue(ATarget, changed)) return false;
      }
      if (!keepsTarget) ATarget.clear();
    } else if (c == u'[') {
      ++FPosition;
      TSimpleEventValue index;
      if (!ParseConditional(index) || !TryConsume(u"]")) return false;
      if (!IndexScriptValue(AValue, index, FEventName, FEventResult, FVariables, result)) return false;
      ATarget.clear();
    } else if (c == u'(') {
      std::vector<TSimpleEventValue> args;
      if (!ParseCallArguments(args)) return false;
      // An empty member name marks a call of the value itself.
      if (!InvokeScriptValueMember(AValue, std::u16string(), FEventName, true, args, FEventResult, FVariables, result,
                                   changed, wasChanged))
        return false;
      if (wasChanged && !ATarget.empty()) {
        if (!FVariables || !FVariables->MutateValue(ATarget, changed)) return false;
      }
      ATarget.clear();
    } else {
      return true;
    }
    AValue = std::move(result);
  }
}

bool EvaluateScriptExpression(const std::u16string& AText, const std::u16string& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              TSimpleEventValue& AValue) {
  // A composite text read back nests inside the evaluation that reads it: the depth counts on.
  TSimpleEventConditionParser parser(AText, AEventName, AEventResult, AVariables);
  return parser.EvaluateValue(AValue);
}

// ---- Scanners ----

bool FindMatchingScriptBracket(std::u16string_view AText, size_t AStart, char16_t AOpen, char16_t AClose,
                               size_t& AClosePosition) {
  AClosePosition = 0;
  // The start must be on the opening bracket, so depth is 1 after the first step and a close at
  // depth 1 is the match. Only the requested pair is counted. In "{a:'}'}" the quoted brace is
  // skipped as part of the string and the result is position 7.
  if (AStart < 1 || AStart > AText.size() || AText[AStart - 1] != AOpen) return false;
  int64_t depth = 0;
  size_t i = AStart - 1;
  while (i < AText.size()) {
    if (StartsCommentOrString(AText, i)) {
      i = SkipCommentOrString(AText, i);
      continue;
    }
    const char16_t c = AText[i];
    if (c == AOpen) {
      ++depth;
    } else if (c == AClose) {
      if (depth == 1) {
        AClosePosition = i + 1;
        return true;
      }
      --depth;
    }
    ++i;
  }
  return false;
}

// Position 0 is left alone, as is one past the end; the result can be size + 1, which callers must
// test before reading.
void SkipScriptWhitespace(std::u16string_view AText, size_t& APosition) {
  while (APosition >= 1 && APosition <= AText.size() && IsWhite(AText[APosition - 1])) ++APosition;
}

// Gives a block's body without its braces, but a statement's with its semicolon. On failure
// ANextPosition equals APosition and ABody is empty, so a caller must check the result or it would
// not advance.
bool ReadScriptBlockOrStatement(std::u16string_view AText, size_t APosition, std::u16string& ABody,
                                size_t& ANextPosition) {
  ABody.clear();
  ANextPosition = APosition;
  if (APosition < 1) return false;
  size_t p = APosition;
  SkipScriptWhitespace(AText, p);
  if (p > AText.size()) return false;
  if (AText[p - 1] == u'{') {
    size_t close = 0;
    if (!FindMatchingScriptBracket(AText, p, u'{', u'}', close)) return false;
    // With " {x;} y" from position 1, p is 2 and close is 5, so two units from index 2 give "x;"
    // and the next position is 6.
    ABody = std::u16string(AText.substr(p, close - p - 1));
    ANextPosition = close + 1;
    return true;
  }
  int64_t depth = 0;
  size_t i = p - 1;
  while (i < AText.size()) {
    if (StartsCommentOrString(AText, i)) {
      i = SkipCommentOrString(AText, i);
      continue;
    }
    const char16_t c = AText[i];
    // Semicolons inside round brackets do not end the statement, which keeps a loop head such as
    // "for (;;)" in one piece.
    if (c == u'(') ++depth;
    else if (c == u')') --depth;
    else if (c == u';' && depth == 0) {
      ABody = std::u16string(AText.substr(p - 1, i - (p - 1) + 1));
      ANextPosition = i + 2;
      return true;
    }
    ++i;
  }
  return false;
}

std::u16string SubstituteScriptVariables(const std::u16string& AText, TSimpleEventEnvironment* AVariables) {
  if (AText.empty() || !AVariables) return AText;
  std::u16string out;
  out.reserve(AText.size());
  bool deadZone = false;
  // With SIZE_MAX as the limit the cap cannot be exceeded, so the result needs no test. The
  // dead-zone report is dropped here; callers that need it use the function below.
  zef::html::detail::AppendSubstitutedScriptText(AText, AVariables, SIZE_MAX, out, deadZone);
  return out;
}

// ALimit bounds the whole of AOut, including what it held on entry. On a false return AOut is cut
// back to that entry length, so earlier text survives and no partial piece is left.
bool zef::html::detail::AppendSubstitutedScriptText(std::u16string_view AText, TSimpleEventEnvironment* AVariables,
                                                    size_t ALimit, std::u16string& AOut, bool& AReadDeadZone) {
  AReadDeadZone = false;
  const size_t start = AOut.size();
  const auto fits = [&](size_t AMore) {
    // Comparing with the room left avoids overflow in a sum, and the first test keeps the
    // subtraction from wrapping. With limit 10 and 8 units present, 3 more are refused because 3
    // exceeds 2.
    if (AOut.size() <= ALimit && AMore <= ALimit - AOut.size()) return true;
    AOut.resize(start);
    return false;
  };
  if (!AVariables) {
    if (!fits(AText.size())) return false;
    AOut.append(AText);
    return true;
  }
  const size_t n = AText.size();
  size_t i = 0;
  // The last character copied that is not white space, for the member test.
  char16_t lastNonWhite = 0;
  while (i < n) {
    const char16_t c = AText[i];
    // String literals are copied unchanged, so a bound name inside quotes is not replaced.
    if (IsQuote(c)) {
      size_t j = i + 1;
      while (j < n) {
        if (AText[j] == u'\\') {
          j += 2;
          continue;
        }
        if (AText[j++] == c) break;
      }
      // An escape at the very end steps beyond the text: for a quote followed by one backslash, n
      // is 2 and j becomes 3. Without the clamp the length would be wrong and i would pass n.
      if (j > n) j = n;
      if (!fits(j - i)) return false;
      AOut.append(AText, i, j - i);
      lastNonWhite = c;
      i = j;
      continue;
    }
    if (IsScriptIdentStart(c)) {
      size_t j = i + 1;
      while (j < n && IsScriptIdentChar(AText[j])) ++j;
      const std::u16string name(AText.substr(i, j - i));
      TSimpleEventValue v;
      // A lookup of a binding in its dead zone leaves the environment's flag as it was.
      const bool hadFlag = AVariables->HadUninitializedAccess();
      // A name after a dot is a member, even with white space between, and is copied without a
      // lookup. In "a.b" only a can be replaced.
      if (lastNonWhite != u'.' && AVariables->TryGetValue(name, v)) {
        const std::u16string literal = ScriptValueToSourceText(v);
        if (!fits(literal.size())) return false;
        AOut += literal;
      } else {
        if (!fits(name.size())) return false;
        AOut += name;
      }
      // Only a flag raised by this very lookup is reported. It is then cleared, while one that was
      // already set on entry stays for its owner.
      if (lastNonWhite != u'.' && !hadFlag && AVariables->HadUninitializedAccess()) AReadDeadZone = true;
      if (!hadFlag) AVariables->ClearAccessError();
      lastNonWhite = AText[j - 1];
      i = j;
      continue;
    }
    if (!fits(1)) return false;
    AOut += c;
    if (!IsWhite(c)) lastNonWhite = c;
    ++i;
  }
  return true;
}
