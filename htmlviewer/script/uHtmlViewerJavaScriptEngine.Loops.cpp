// The loops of the statement executor: for, while, do-while, for-in and for-of, each iteration
// paid from the one budget of the run.
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Executor.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html::detail_loops {

using namespace html_script_common;
using namespace zef::html::detail_exec;

// Returns the identifier that starts exactly at the 0-based index i, or an empty view when i is
// past the end or the character there cannot start a name. Callers use the length of the view to
// move on, and since it points into t it must not outlive that text.
std::u16string_view LoopIdentifierAt(std::u16string_view t, size_t i) {
  if (i >= t.size() || !IsScriptIdentStart(t[i])) return {};
  size_t j = i + 1;
  while (j < t.size() && IsScriptIdentChar(t[j])) ++j;
  return t.substr(i, j - i);
}

void SkipLoopSpace(std::u16string_view t, size_t& i) {
  while (i < t.size() && IsScriptPatternSpace(t[i])) ++i;
}

// An optional let, const or var and a name; AKeyword is empty without a keyword.
bool ReadLoopTarget(std::u16string_view t, std::u16string_view& AKeyword, std::u16string_view& AName,
                    bool ARequireEnd) {
  AKeyword = {};
  size_t i = 0;
  SkipLoopSpace(t, i);
  std::u16string_view first = LoopIdentifierAt(t, i);
  if (first.empty()) return false;
  size_t j = i + first.size();
  // A keyword counts only when white space and a name follow it. "let x" gives the keyword let and
  // the name x, while "let = 3" gives no keyword and let itself as the name.
  if ((SameAscii(first, u"let") || SameAscii(first, u"const") || SameAscii(first, u"var")) && j < t.size() &&
      IsScriptPatternSpace(t[j])) {
    size_t k = j;
    SkipLoopSpace(t, k);
    const std::u16string_view second = LoopIdentifierAt(t, k);
    if (!second.empty()) {
      AKeyword = first;
      first = second;
      j = k + second.size();
    }
  }
  AName = first;
  // The counting loop passes its whole init, such as "let i = 0", and wants just the name in
  // front. The for-in and for-of loops demand that nothing follows, so "let [a, b]" or "o.x" is
  // refused as a target.
  if (!ARequireEnd) return true;
  SkipLoopSpace(t, j);
  return j == t.size();
}

// No keyword at all also ends up as sebkVar, so callers look at the keyword itself first to tell
// "var x" from a bare "x".
TSimpleEventBindingKind KindOf(std::u16string_view AKeyword) {
  if (SameAscii(AKeyword, u"const")) return sebkConst;
  if (SameAscii(AKeyword, u"let")) return sebkLet;
  return sebkVar;
}

// Pays one iteration; false (the run failed) when the budget is spent.
bool TakeIteration(TScriptRun& R, TScriptCompletion& C) {
  // The test comes before the payment, so a budget of 3 pays for three rounds and the fourth one
  // fails the run.
  if (R.Budget <= 0) {
    C.Failed = true;
    return false;
  }
  --R.Budget;
  return true;
}

// One run of the body; false when the loop ends (break, or a completion for the run).
bool RunLoopBody(TScriptRun& R, const std::u16string& ABody, bool AIsBlock, int32_t ADepth, TScriptCompletion& C) {
  // The body writes to a completion of its own. Break and continue belong to this loop and stop
  // here, while a failure, a throw or a return is handed to C for the enclosing statements. After
  // a normal round C is left as it was.
  TScriptCompletion body;
  RunScriptStatements(R, ABody, ADepth + 1, AIsBlock, body);
  if (body.Failed || body.Thrown || body.Returned) {
    // Cleared before the hand-over, so that an enclosing loop does not take a leftover flag for
    // its own break or continue.
    body.Break = body.Continue = false;
    C = std::move(body);
    return false;
  }
  // A continue yields true like a normal end, so the counting loop still runs its update and the
  // do-while loop still evaluates its condition.
  return !body.Break;
}

// Runs the init as well as the update of a counting loop. The executor reports trouble in two
// ways, by its result and by the error flag, and either one counts as failure.
bool RunUpdate(TScriptRun& R, const std::u16string& AText) {
  bool error = false;
  return ExecuteSimpleScriptStatement(AText, R.EventName, R.EventResult, R.Variables, error) && !error;
}

// The result says whether the test could be evaluated, and AValue says whether it holds. A new
// parser reads the text each round, so the test sees the variables as the body and the update left
// them.
bool Holds(TScriptRun& R, const std::u16string& ATest, bool& AValue) {
  TSimpleEventConditionParser parser(ATest, R.EventName, R.EventResult, R.Variables);
  return parser.Evaluate(AValue);
}

void RunCountingLoop(TScriptRun& R, const std::u16string& AInit, const std::u16string& ATest,
                     const std::u16string& AUpdate, const std::u16string& ABody, bool AIsBlock, int32_t ADepth,
                     TScriptCompletion& C) {
  // One scope object serves the whole loop, and it is opened for let and const but not for var.
  // The counter is therefore one binding shared by all rounds, which the body and the update both
  // change.
  TScriptScope scope(R.Variables);
  std::u16string_view keyword, name;
  if (ReadLoopTarget(AInit, keyword, name, false) && !keyword.empty() && KindOf(keyword) != sebkVar) {
    scope.Open();
    if (!R.Variables->PredeclareBinding(std::u16string(name), KindOf(keyword))) {
      C.Failed = true;
      return;
    }
  }
  if (!AInit.empty() && !RunUpdate(R, AInit)) {
    C.Failed = true;
    return;
  }
  // Every round pays from the budget, which ends the loop at the latest.
  while (true) {
    // Stays true when the test is empty, so "for (;;)" runs until the body ends it or the budget
    // is spent.
    bool holds = true;
    if (!ATest.empty() && !Holds(R, ATest, holds)) {
      C.Failed = true;
      return;
    }
    // The order matters: the test is evaluated first and a round is paid for only if it holds.
    // With i from 0 and "i < 3" the test runs four times but three rounds are paid, so a loop that
    // ends just as the budget reaches 0 does not fail.
    if (!holds || !TakeIteration(R, C) || !RunLoopBody(R, ABody, AIsBlock, ADepth, C)) return;
    if (!AUpdate.empty() && !RunUpdate(R, AUpdate)) {
      C.Failed = true;
      return;
    }
  }
}

void RunIterationLoop(TScriptRun& R, const std::u16string& ATarget, const std::u16string& AKeyword,
                      const std::u16string& ASource, const std::u16string& ABody, bool AIsBlock, int32_t ADepth,
                      TScriptCompletion& C);

}  // namespace zef::html::detail_loops

using namespace zef::html::detail_loops;
using namespace zef::html::detail_exec;
using namespace html_script_common;

namespace zef::html::detail_loops {

// "Object.keys(" or "Object.values(" at the start; AOpen is the 1-based position of "(".
bool IsObjectListCall(std::u16string_view s, bool& AKeys, size_t& AOpen) {
  // The length check compares the whole identifier, so "Objects.keys(" does not match. In
  // "Object.keys(x)" the bracket has the 0-based index 11 and AOpen becomes 12, the 1-based form
  // that FindMatchingScriptBracket takes.
  if (LoopIdentifierAt(s, 0).size() != 6 || !SameAscii(s.substr(0, 6), u"Object")) return false;
  size_t i = 6;
  SkipLoopSpace(s, i);
  if (i >= s.size() || s[i] != u'.') return false;
  ++i;
  SkipLoopSpace(s, i);
  const std::u16string_view member = LoopIdentifierAt(s, i);
  AKeys = SameAscii(member, u"keys");
  if (!AKeys && !SameAscii(member, u"values")) return false;
  i += member.size();
  SkipLoopSpace(s, i);
  if (i >= s.size() || s[i] != u'(') return false;
  AOpen = i + 1;
  return true;
}

bool IsPlainName(std::u16string_view s) { return !s.empty() && LoopIdentifierAt(s, 0).size() == s.size(); }

// CollectScriptLoopItems with at most AMaxItems items from a string: more than the budget can pay
// for are never visited.
bool CollectLoopItems(const std::u16string& AText, const std::u16string& AKeyword, const std::u16string& AEventName,
                      const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                      std::vector<TSimpleEventValue>& AItems, size_t AMaxItems) {
  AItems.clear();
  const std::u16string source(Trim(AText));
  if (source.empty()) return false;
  // Anything but the lower-case text "in" is treated as "of". SplitScriptForInOfHead delivers
  // exactly these two spellings, whatever the case in the source.
  const bool in = AKeyword == u"in";
  // For-in yields positions as strings, "0", "1" and so on, and stops at the cap so that a long
  // string does not build items nobody can pay for.
  const auto indices = [&](size_t ACount) {
    for (size_t k = 0; k < ACount && k < AMaxItems; ++k) {
      const std::string digits = std::to_string(k);
      AppendScriptStringItem(AItems, std::u16string(digits.begin(), digits.end()));
    }
  };
  // Object.keys(...) and Object.values(...) of an object.
  bool keys = false;
  size_t open = 0;
  if (IsObjectListCall(source, keys, open)) {
    size_t close = 0;
    // The call has to be the whole source. "Object.keys(o).length" is refused here and does not
    // fall through to the general evaluation below.
    if (!FindMatchingScriptBracket(source, open, u'(', u')', close) || close != source.size()) return false;
    TSimpleEventValue object;
    std::vector<std::u16string> names;
    std::vector<TSimpleEventValue> values;
    // The 1-based position of the bracket is also the 0-based index of the character behind it.
    // For "Object.keys(x)" open is 12 and close is 14, so substr(12, 1) is "x".
    if (!EvaluateScriptExpression(std::u16string(Trim(std::u16string_view(source).substr(open, close - open - 1))),
                                  AEventName, AEventResult, AVariables, object) ||
        object.Kind != sevObject ||
        !EvaluateScriptObjectLiteral(object.StringValue, AEventName, AEventResult, AVariables, names, values))
      return false;
    // For-in walks the positions of the list that the call would return, not its contents: over
    // Object.keys of an object with the names a and b it yields "0" and "1".
    if (in) indices(names.size());
    else if (keys)
      for (const std::u16string& n : names) AppendScriptStringItem(AItems, n);
    else AItems = std::move(values);
    return true;
  }
  TSimpleEventValue value;
  if (!EvaluateScriptExpression(source, AEventName, AEventResult, AVariables, value)) return false;
  std::vector<TSimpleEventValue> values;
  std::vector<bool> present;
  switch (value.Kind) {
    case sevString:
      if (in) {
        indices(value.StringValue.size());
      } else {
        for (size_t k = 0; k < value.StringValue.size() && k < AMaxItems; ++k)
          AppendScriptStringItem(AItems, std::u16string(1, value.StringValue[k]));
      }
      return true;
    case sevArray:
      if (!EvaluateScriptArrayLiteral(value.StringValue, AEventName, AEventResult, AVariables, values, present))
        return false;
      // For-of visits a hole as a default-constructed value, whereas the for-in part below leaves
      // it out. Over [1,,3] for-of makes three items and for-in makes "0" and "2".
      if (!in) {
        for (size_t k = 0; k < values.size(); ++k)
          if (!present[k]) values[k] = TSimpleEventValue();
        AItems = std::move(values);
        return true;
      }
      for (size_t k = 0; k < values.size(); ++k) {
        if (!present[k]) continue;
        const std::string digits = std::to_string(k);
        AppendScriptStringItem(AItems, std::u16string(digits.begin(), digits.end()));
      }
      return true;
    case sevObject: {
      // A plain object is not iterable, so for-of over it fails; for-in takes its names.
      if (!in) return false;
      std::vector<std::u16string> names;
      if (!EvaluateScriptObjectLiteral(value.StringValue, AEventName, AEventResult, AVariables, names, values))
        return false;
      for (const std::u16string& n : names) AppendScriptStringItem(AItems, n);
      return true;
    }
    case sevSet:
    case sevMap:
    case sevIterator:
      // For-in over these kinds succeeds without items. It returns before the step that uses up an
      // iterator, so a named one keeps its position.
      if (in) return true;
      if (!ExpandScriptIterable(value, AEventName, AEventResult, AVariables, values, present)) return false;
      for (size_t k = 0; k < values.size(); ++k)
        if (k < present.size() && !present[k]) values[k] = TSimpleEventValue();
      AItems = std::move(values);
      break;
    default: return false;
  }
  // A named iterator is used up by the loop.
  if (value.Kind == sevIterator && IsPlainName(source)) {
    // The value moves forward by the number of items collected, from 2 to 5 for three items, and
    // is written back under the variable's name. This happens during collection, before the first
    // round of the body.
    value.NumberValue += static_cast<double>(AItems.size());
    return AVariables && AVariables->MutateValue(source, value);
  }
  return true;
}

}  // namespace zef::html::detail_loops

void zef::html::detail_loops::RunIterationLoop(TScriptRun& R, const std::u16string& ATarget,
                                               const std::u16string& AKeyword, const std::u16string& ASource,
                                               const std::u16string& ABody, bool AIsBlock, int32_t ADepth,
                                               TScriptCompletion& C) {
  std::u16string_view keyword, nameView;
  std::vector<TSimpleEventValue> items;
  // One item more than the budget pays for is enough to fail where the whole list would.
  const size_t most = R.Budget > 0 ? static_cast<size_t>(R.Budget) + 1 : 1;
  // All items are collected before the first round, so changes the body makes to the source do not
  // alter the list being walked.
  if (!ReadLoopTarget(ATarget, keyword, nameView, true) ||
      !CollectLoopItems(ASource, AKeyword, R.EventName, R.EventResult, R.Variables, items, most)) {
    C.Failed = true;
    return;
  }
  const std::u16string name(nameView);
  const bool declared = !Trim(keyword).empty();
  const TSimpleEventBindingKind kind = KindOf(keyword);
  for (const TSimpleEventValue& item : items) {
    // Paid before the name is bound. With a budget of 3 and a longer string four items were
    // collected: three rounds run and the fourth payment fails the run.
    if (!TakeIteration(R, C)) return;
    TScriptScope scope(R.Variables);
    bool bound = false;
    // A let or const target gets a new scope and a new binding for each item, which is why a const
    // can take a different value every round. A var target is declared again without a scope, and
    // a bare name is assigned.
    if (declared && kind != sebkVar) {
      scope.Open();
      bound = R.Variables->PredeclareBinding(name, kind) && R.Variables->DeclareBinding(name, item, kind, true);
    } else if (declared) {
      bound = R.Variables->DeclareBinding(name, item, sebkVar, true);
    } else {
      bound = R.Variables->Assign(name, item, false);
    }
    if (!bound) {
      C.Failed = true;
      return;
    }
    if (!RunLoopBody(R, ABody, AIsBlock, ADepth, C)) return;
  }
}

bool SplitScriptForHead(std::u16string_view AText, std::u16string& AInit, std::u16string& ATest,
                        std::u16string& AUpdate) {
  AInit.clear();
  ATest.clear();
  AUpdate.clear();
  TScriptBracketCounts counts;
  size_t semicolons[2] = {0, 0};
  size_t count = 0;
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (IsQuote(c)) {
      if (!SkipScriptStringLiteral(AText, i)) return false;
      continue;
    }
    if (c == u';' && counts.Zero()) {
      // More than two semicolons outside brackets and strings is not a for head. Those inside a
      // function body or a string in the init do not count.
      if (count == 2) return false;
      semicolons[count++] = i;
    }
    if (!counts.Step(c)) return false;
    ++i;
  }
  if (count != 2 || !counts.Zero()) return false;
  AInit = std::u16string(Trim(AText.substr(0, semicolons[0])));
  // For "let i = 0; i < 3; ++i" the semicolons are at 9 and 16, so six characters from index 10
  // are taken and trimmed to "i < 3". The head ";;" is valid and leaves three empty parts.
  ATest = std::u16string(Trim(AText.substr(semicolons[0] + 1, semicolons[1] - semicolons[0] - 1)));
  AUpdate = std::u16string(Trim(AText.substr(semicolons[1] + 1)));
  return true;
}

bool SplitScriptForInOfHead(std::u16string_view AText, std::u16string& ATarget, std::u16string& AKeyword,
                            std::u16string& ASource) {
  ATarget.clear();
  AKeyword.clear();
  ASource.clear();
  TScriptBracketCounts counts;
  bool found = false;
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (IsQuote(c)) {
      if (!SkipScriptStringLiteral(AText, i)) return false;
      continue;
    }
    // A semicolon at the top level before any "in" or "of" means a counting head, so the "in"
    // within the test of "i = 0; k in o; ++i" is never reached.
    if (counts.Zero() && c == u';') break;
    if (counts.Zero() && IsScriptIdentStart(c)) {
      const std::u16string_view word = LoopIdentifierAt(AText, i);
      // Whole words are compared, so names such as index or offset do not split the head. The
      // first match splits it: "k in a in b" has the target k and the source "a in b".
      if (SameAscii(word, u"in") || SameAscii(word, u"of")) {
        if (found) break;
        found = true;
        ATarget = std::u16string(Trim(AText.substr(0, i)));
        AKeyword = SameAscii(word, u"in") ? u"in" : u"of";
        ASource = std::u16string(Trim(AText.substr(i + word.size())));
        if (ATarget.empty() || ASource.empty()) return false;
      }
      i += word.size();
      continue;
    }
    if (!counts.Step(c)) return false;
    ++i;
  }
  return found && counts.Zero();
}

bool CollectScriptLoopItems(const std::u16string& AText, const std::u16string& AKeyword,
                            const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                            TSimpleEventEnvironment* AVariables, std::vector<TSimpleEventValue>& AItems) {
  return CollectLoopItems(AText, AKeyword, AEventName, AEventResult, AVariables, AItems, SIZE_MAX);
}

void zef::html::detail_exec::RunScriptForOrWhile(TScriptRun& R, const std::u16string& AText, size_t APos, bool AIsFor,
                                                 int32_t ADepth, TScriptCompletion& C, size_t& ANext) {
  // Positions here count from 1. APos is on the keyword, and 3 or 5 is the length of "for" or
  // "while".
  size_t p = APos + (AIsFor ? 3 : 5);
  SkipScriptWhitespace(AText, p);
  size_t close = 0;
  std::u16string body;
  if (p > AText.size() || AText[p - 1] != u'(' || !FindMatchingScriptBracket(AText, p, u'(', u')', close) ||
      !ReadScriptBlockOrStatement(AText, close + 1, body, ANext)) {
    C.Failed = true;
    return;
  }
  // For "for(a)" at position 1, p is 4 and close is 6, so one character from the 0-based index 4
  // is the head.
  const std::u16string head = AText.substr(p, close - p - 1);
  size_t b = close + 1;
  SkipScriptWhitespace(AText, b);
  const bool isBlock = AText[b - 1] == u'{';
  if (!AIsFor) {
    // A while loop is a counting loop without init and update.
    RunCountingLoop(R, {}, head, {}, body, isBlock, ADepth, C);
    return;
  }
  std::u16string first, second, third;
  // The in/of form is tried first and gives up at a top-level semicolon, which leaves heads with
  // semicolons to the second split. A head that fits neither fails the run.
  if (SplitScriptForInOfHead(head, first, second, third)) RunIterationLoop(R, first, second, third, body, isBlock, ADepth, C);
  else if (SplitScriptForHead(head, first, second, third)) RunCountingLoop(R, first, second, third, body, isBlock, ADepth, C);
  else C.Failed = true;
}

void zef::html::detail_exec::RunScriptDoWhile(TScriptRun& R, const std::u16string& AText, size_t APos, int32_t ADepth,
                                              TScriptCompletion& C, size_t& ANext) {
  size_t b = APos + 2;
  SkipScriptWhitespace(AText, b);
  const bool isBlock = b <= AText.size() && AText[b - 1] == u'{';
  std::u16string body, condition;
  size_t p = 0, close = 0;
  bool readable = ReadScriptBlockOrStatement(AText, APos + 2, body, p);
  if (readable) {
    SkipScriptWhitespace(AText, p);
    readable = IsScriptStatementKeywordAt(AText, p, u"while");
    p += 5;
    SkipScriptWhitespace(AText, p);
    readable = readable && p <= AText.size() && AText[p - 1] == u'(' &&
               FindMatchingScriptBracket(AText, p, u'(', u')', close);
  }
  if (!readable) {
    C.Failed = true;
    return;
  }
  condition = AText.substr(p, close - p - 1);
  // Set before the loop runs, so the caller knows where to go on even when the body ends the loop
  // early.
  ANext = close + 1;
  SkipScriptWhitespace(AText, ANext);
  // The semicolon after the condition is optional and belongs to this statement; left in place it
  // would be read as the start of the next one.
  if (ANext <= AText.size() && AText[ANext - 1] == u';') ++ANext;
  // Every round pays from the budget, which ends the loop at the latest.
  bool again = true;
  while (again) {
    // The body runs before the first evaluation of the condition, so at least one round is paid
    // for and executed.
    if (!TakeIteration(R, C) || !RunLoopBody(R, body, isBlock, ADepth, C)) return;
    if (!Holds(R, condition, again)) {
      C.Failed = true;
      return;
    }
  }
}
