// The statement executor: simple statements, return and throw, blocks, if, try and switch, and
// the residual text of everything it does not interpret.
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Executor.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"

namespace zef::html::detail_statements {

using namespace html_script_common;
using namespace zef::html::detail_exec;

// Runs script text as a list of statements against an environment of variables and gathers what it
// does not interpret as output text. ExecuteScriptStatements packs its arguments into a TScriptRun
// and calls RunScriptStatements, which hands the statement at the current position to the runner
// for its keyword and goes on at the position that runner reports. The runners for blocks, if, try
// and switch call RunScriptStatements again on their bodies, one level deeper. How a statement
// ended travels back in a TScriptCompletion, and a list stops once one is set. The runners count
// positions from 1, while the parsers of simple statements index from 0.
void SkipPatternSpace(std::u16string_view t, size_t& i) {
  while (i < t.size() && IsScriptPatternSpace(t[i])) ++i;
}

// The identifier at the 0-based index i, or an empty view.
std::u16string_view IdentifierAt(std::u16string_view t, size_t i) {
  if (i >= t.size() || !IsScriptIdentStart(t[i])) return {};
  size_t j = i + 1;
  while (j < t.size() && IsScriptIdentChar(t[j])) ++j;
  return t.substr(i, j - i);
}

// Does not look at the character after the word, so "throw" is found at the start of "throwing";
// callers test what follows themselves.
bool WordAt(std::u16string_view t, size_t i, std::u16string_view AWord) {
  return i + AWord.size() <= t.size() && SameAscii(t.substr(i, AWord.size()), AWord);
}

// What a statement's trailing "\s*;?\s*$" leaves of the text.
std::u16string_view WithoutStatementEnd(std::u16string_view t) {
  size_t end = t.size();
  while (end > 0 && IsScriptPatternSpace(t[end - 1])) --end;
  // At most one semicolon goes, with the blanks on both sides of it: "a ; " becomes "a", but "a;;"
  // becomes "a;", which is why OnlyStatementEnd turns ";;" down.
  if (end > 0 && t[end - 1] == u';') --end;
  while (end > 0 && IsScriptPatternSpace(t[end - 1])) --end;
  return t.substr(0, end);
}

bool OnlyStatementEnd(std::u16string_view t) { return WithoutStatementEnd(t).empty(); }

bool IsUpdateOperator(std::u16string_view t, size_t i) {
  return i + 1 < t.size() && ((t[i] == u'+' && t[i + 1] == u'+') || (t[i] == u'-' && t[i + 1] == u'-'));
}

// Leaves out the dollar sign, which IsScriptIdentChar accepts.
bool IsWordChar(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

bool Evaluate(const std::u16string& AText, const std::u16string& AEventName, const THtmlViewerDomEventResult& AEvent,
              TSimpleEventEnvironment* AVariables, TSimpleEventValue& AValue) {
  return EvaluateScriptExpression(AText, AEventName, AEvent, AVariables, AValue);
}

// "++x", "x--": true when handled.
bool TryUpdate(std::u16string_view t, TSimpleEventEnvironment* AVariables, bool& AError) {
  size_t i = 0;
  SkipPatternSpace(t, i);
  bool prefix = false, postfix = false, decrement = false;
  if (IsUpdateOperator(t, i)) {
    prefix = true;
    decrement = t[i] == u'-';
    i += 2;
    SkipPatternSpace(t, i);
  }
  const std::u16string_view name = IdentifierAt(t, i);
  if (name.empty()) return false;
  i += name.size();
  SkipPatternSpace(t, i);
  if (IsUpdateOperator(t, i)) {
    postfix = true;
    decrement = decrement || t[i] == u'-';
    i += 2;
  }
  // Text after the operator, or a name without any operator, belongs to another parser: "x++ + 1"
  // and "x" return false with AError untouched.
  if (!OnlyStatementEnd(t.substr(i)) || (!prefix && !postfix)) return false;
  // "++x++" is recognised as an update but is an error, so it counts as handled and does not end
  // up as residual text.
  if (prefix && postfix) {
    AError = true;
    return true;
  }
  const std::u16string key(name);
  TSimpleEventValue value;
  double number = 0;
  if (!AVariables->TryGetValue(key, value) || !TryScriptValueToNumber(value, number)) {
    AError = true;
    return true;
  }
  // Both forms store the same result, because the value of the statement itself is not used: with
  // x at 5, "x--" and "--x" each store 4.
  SetScriptNumberValue(value, decrement ? number - 1 : number + 1);
  AError = !AVariables->Assign(key, value, false);
  return true;
}

// "let x = 1": true when handled.
bool TryDeclaration(std::u16string_view t, const std::u16string& AEventName, const THtmlViewerDomEventResult& AEvent,
                    TSimpleEventEnvironment* AVariables, bool& AError) {
  size_t i = 0;
  SkipPatternSpace(t, i);
  // The whole identifier is compared, so in "letter = 1" the keyword is "letter", and the text is
  // left for TryAssignment.
  const std::u16string_view keyword = IdentifierAt(t, i);
  TSimpleEventBindingKind kind;
  if (SameAscii(keyword, u"let")) kind = sebkLet;
  else if (SameAscii(keyword, u"const")) kind = sebkConst;
  else if (SameAscii(keyword, u"var")) kind = sebkVar;
  else return false;
  i += keyword.size();
  if (i >= t.size() || !IsScriptPatternSpace(t[i])) return false;
  SkipPatternSpace(t, i);
  const std::u16string_view name = IdentifierAt(t, i);
  if (name.empty()) return false;
  i += name.size();
  SkipPatternSpace(t, i);
  const bool hasInitializer = i < t.size() && t[i] == u'=';
  TSimpleEventValue value;
  if (hasInitializer) {
    const std::u16string initializer(Trim(WithoutStatementEnd(t.substr(i + 1))));
    // The text is known to be a declaration by now, so a missing or failing initializer is an
    // error, not a refusal: "let x = ;" returns true with AError set.
    if (initializer.empty() || !Evaluate(initializer, AEventName, AEvent, AVariables, value)) {
      AError = true;
      return true;
    }
  } else if (!OnlyStatementEnd(t.substr(i))) {
    return false;
  }
  // hasInitializer lets DeclareBinding tell a computed value from the default one that "let x;"
  // passes.
  AError = !AVariables->DeclareBinding(std::u16string(name), value, kind, hasInitializer);
  return true;
}

// "x = 1", "x += 1": true when handled.
bool TryAssignment(std::u16string_view t, const std::u16string& AEventName, const THtmlViewerDomEventResult& AEvent,
                   TSimpleEventEnvironment* AVariables, bool& AError) {
  size_t i = 0;
  SkipPatternSpace(t, i);
  const std::u16string_view name = IdentifierAt(t, i);
  if (name.empty()) return false;
  i += name.size();
  SkipPatternSpace(t, i);
  if (i >= t.size()) return false;
  char16_t op = 0;
  if (i + 1 < t.size() && t[i + 1] == u'=' && std::u16string_view(u"+-*/%").find(t[i]) != std::u16string_view::npos) {
    op = t[i];
    i += 2;
  } else if (t[i] == u'=') {
    ++i;
  } else {
    return false;
  }
  // The operator settles that this is an assignment. AError starts out true so that the early
  // returns below report failure, and the result of Assign replaces it at the end.
  AError = true;
  TSimpleEventValue value;
  const std::u16string right(Trim(WithoutStatementEnd(t.substr(i))));
  if (!Evaluate(right, AEventName, AEvent, AVariables, value)) return true;
  const std::u16string key(name);
  if (op == 0) {
    AError = !AVariables->Assign(key, value, true);
    return true;
  }
  TSimpleEventValue current, result;
  if (!AVariables->TryGetValue(key, current)) return true;
  // The old value is the left operand: with x at 5, "x -= 2" has op '-' and computes 5 - 2.
  if (!ApplyScriptArithmetic(current, value, std::u16string_view(&op, 1), result)) return true;
  AError = !AVariables->Assign(key, result, false);
  return true;
}

// ---- Statements of the executor ----

// AOpen at APos after white space, with its match: the text between; APos moves after the match.
bool ReadBracketedAt(std::u16string_view t, size_t& APos, char16_t AOpen, char16_t AClose, std::u16string& AInner) {
  SkipScriptWhitespace(t, APos);
  size_t close = 0;
  // Skipping white space can leave APos past the last character, so the range is tested before
  // t[APos - 1] is read. On failure AInner is unchanged, but APos may have moved over the white
  // space.
  if (APos > t.size() || t[APos - 1] != AOpen || !FindMatchingScriptBracket(t, APos, AOpen, AClose, close))
    return false;
  // APos is 1-based, so the text after the bracket starts at index APos. For "(ab)" at 1 the match
  // is at 4: two characters are copied from index 1, and APos becomes 5.
  AInner = std::u16string(t.substr(APos, close - APos - 1));
  APos = close + 1;
  return true;
}

bool ReadBlockAt(std::u16string_view t, size_t& APos, std::u16string& ABody) {
  return ReadBracketedAt(t, APos, u'{', u'}', ABody);
}

bool ReadParenthesesAt(std::u16string_view t, size_t& APos, std::u16string& AInner) {
  return ReadBracketedAt(t, APos, u'(', u')', AInner);
}

// APos is a copy, so the caller's position stays put. Ask before reading the branch, because
// reading moves the position past the brace.
bool StartsBlock(std::u16string_view t, size_t APos) {
  SkipScriptWhitespace(t, APos);
  return APos <= t.size() && t[APos - 1] == u'{';
}

// The extent of the if statement whose keyword is at APos, with its else-if chain; ANext is the
// position after its last branch.
bool ReadIfExtent(std::u16string_view t, size_t APos, size_t& ANext) {
  std::u16string scratch;
  // Each round reads one "if (...) branch" and moves past it, so the chain ends with the text.
  while (true) {
    // Steps over the two letters of "if". In "if(a)b;else if(c)d;" the first round starts at 1,
    // finds else at 8 and the next if at 13, where the second round starts.
    size_t p = APos + 2;
    if (!ReadParenthesesAt(t, p, scratch) || !ReadScriptBlockOrStatement(t, p, scratch, p)) return false;
    size_t q = p;
    // q looks ahead while p stays right behind the branch, so without an else the extent leaves
    // out the white space that follows.
    SkipScriptWhitespace(t, q);
    if (!IsScriptStatementKeywordAt(t, q, u"else")) {
      ANext = p;
      return true;
    }
    size_t r = q + 4;
    SkipScriptWhitespace(t, r);
    // A plain else ends the chain, and its branch sets ANext.
    if (!IsScriptStatementKeywordAt(t, r, u"if")) return ReadScriptBlockOrStatement(t, q + 4, scratch, ANext);
    APos = r;
  }
}

// A branch: a block, one statement, or an if statement with its branches (so that else-if
// chains with blocks stay whole).
bool ReadBranch(std::u16string_view t, size_t APos, std::u16string& ABody, bool& AIsBlock, size_t& ANext) {
  size_t p = APos;
  SkipScriptWhitespace(t, p);
  AIsBlock = p <= t.size() && t[p - 1] == u'{';
  if (!AIsBlock && IsScriptStatementKeywordAt(t, p, u"if")) {
    if (!ReadIfExtent(t, p, ANext)) return false;
    // Takes the text from the "if" up to, but not including, ANext: with p at 5 and ANext at 12
    // these are the 7 characters at 5 to 11. Run as a list of its own, it comes back to RunIf.
    ABody = std::u16string(t.substr(p - 1, ANext - p));
    return true;
  }
  return ReadScriptBlockOrStatement(t, APos, ABody, ANext);
}

// Returns whether the statement list goes on (at ANext) without a completion.
bool RunBlock(TScriptRun& R, const std::u16string& t, size_t APos, int32_t ADepth, TScriptCompletion& C,
              size_t& ANext) {
  size_t close = 0;
  // Without a closing brace there is no position to go on from, so everything from the opening
  // brace becomes residual text and the list ends.
  if (!FindMatchingScriptBracket(t, APos, u'{', u'}', close)) {
    AppendScriptResidual(R, std::u16string_view(t).substr(APos - 1), false, C);
    return false;
  }
  // The body gets its own scope. A completion set inside stays in C; this method still returns
  // true, and the loop in RunScriptStatements stops on C.Any().
  RunScriptStatements(R, t.substr(APos, close - APos - 1), ADepth + 1, true, C);
  ANext = close + 1;
  return true;
}

// Reads the condition and both branches before it evaluates anything, so a malformed else is
// noticed before the then branch has had any effect. Unreadable text goes to the residual from the
// "if" to the end, and the list stops.
bool RunIf(TScriptRun& R, const std::u16string& t, size_t APos, int32_t ADepth, TScriptCompletion& C, size_t& ANext) {
  size_t p = APos + 2;
  std::u16string condition, thenBody, elseBody;
  bool thenBlock = false, elseBlock = false, hasElse = false;
  bool readable = ReadParenthesesAt(t, p, condition);
  if (readable) {
    thenBlock = StartsBlock(t, p);
    readable = ReadScriptBlockOrStatement(t, p, thenBody, p);
  }
  if (readable) {
    size_t q = p;
    SkipScriptWhitespace(t, q);
    if (IsScriptStatementKeywordAt(t, q, u"else")) {
      hasElse = true;
      readable = ReadBranch(t, q + 4, elseBody, elseBlock, p);
    }
  }
  if (!readable) {
    AppendScriptResidual(R, std::u16string_view(t).substr(APos - 1), false, C);
    return false;
  }
  ANext = p;
  TSimpleEventConditionParser parser(condition, R.EventName, R.EventResult, R.Variables);
  bool value = false;
  if (!parser.Evaluate(value)) {
    // A condition that cannot be evaluated has two outcomes. Reading a variable before its
    // initialization fails the script; otherwise the whole if statement, with its branches,
    // becomes residual text and the list goes on at ANext.
    if (R.Variables->HadUninitializedAccess()) {
      C.Failed = true;
      return false;
    }
    return AppendScriptResidual(R, std::u16string_view(t).substr(APos - 1, ANext - APos), false, C);
  }
  // A braced branch runs in a scope of its own, a single statement in the current one. A false
  // condition without an else changes nothing.
  if (value) RunScriptStatements(R, thenBody, ADepth + 1, thenBlock, C);
  else if (hasElse) RunScriptStatements(R, elseBody, ADepth + 1, elseBlock, C);
  return true;
}

// The identifier has to cover the whole text: "e" passes, while "e.x" and "{a}" do not.
bool IsPlainIdentifier(std::u16string_view s) { return !s.empty() && IdentifierAt(s, 0).size() == s.size(); }

// Reads all the blocks first and runs them afterwards, so malformed syntax sets Failed before any
// part has run. There is no fallback to residual text here, unlike in RunIf.
bool RunTry(TScriptRun& R, const std::u16string& t, size_t APos, int32_t ADepth, TScriptCompletion& C, size_t& ANext) {
  size_t p = APos + 3;
  std::u16string tryBody, parameter, catchBody, finallyBody;
  bool hasCatch = false, hasFinally = false;
  if (!ReadBlockAt(t, p, tryBody)) {
    C.Failed = true;
    return false;
  }
  size_t q = p;
  SkipScriptWhitespace(t, q);
  if (IsScriptStatementKeywordAt(t, q, u"catch")) {
    hasCatch = true;
    p = q + 5;
    size_t r = p;
    SkipScriptWhitespace(t, r);
    // The parameter is optional. p still stands before the white space, so without a parenthesis
    // ReadBlockAt reads from there.
    if (r <= t.size() && t[r - 1] == u'(') {
      if (!ReadParenthesesAt(t, p, parameter) || !IsPlainIdentifier(Trim(parameter))) {
        C.Failed = true;
        return false;
      }
      parameter = std::u16string(Trim(parameter));
    }
    if (!ReadBlockAt(t, p, catchBody)) {
      C.Failed = true;
      return false;
    }
    q = p;
    SkipScriptWhitespace(t, q);
  }
  if (IsScriptStatementKeywordAt(t, q, u"finally")) {
    hasFinally = true;
    p = q + 7;
    if (!ReadBlockAt(t, p, finallyBody)) {
      C.Failed = true;
      return false;
    }
  }
  if (!hasCatch && !hasFinally) {
    C.Failed = true;
    return false;
  }
  ANext = p;
  TScriptCompletion pending;
  RunScriptStatements(R, tryBody, ADepth + 1, true, pending);
  // A throw is what the catch block takes; a failure, return, break or continue passes it by.
  if (pending.Thrown && hasCatch) {
    TScriptCompletion caught;
    if (parameter.empty()) {
      RunScriptStatements(R, catchBody, ADepth + 1, true, caught);
    } else {
      // The parameter and the declarations of the catch body share the scope opened here, so the
      // body runs with AEnterScope false. The parameter is bound to the thrown value before the
      // names of the body are predeclared.
      TScriptScope scope(R.Variables);
      scope.Open();
      if (R.Variables->PredeclareBinding(parameter, sebkLet) &&
          R.Variables->DeclareBinding(parameter, pending.ThrownValue, sebkLet, true) &&
          PredeclareScriptBlockBindings(catchBody, R.Variables))
        RunScriptStatements(R, catchBody, ADepth + 1, false, caught);
      else
        caught.Failed = true;
    }
    // The outcome of the catch block replaces the throw: a normal end clears it, a new throw takes
    // its place. This has to follow the binding above, which still reads pending.ThrownValue.
    pending = std::move(caught);
  }
  if (hasFinally) {
    TScriptCompletion closing;
    RunScriptStatements(R, finallyBody, ADepth + 1, true, closing);
    // The finally block runs after any outcome, a failure included, and overrides it if it sets a
    // completion itself: a return in try followed by a throw in finally ends as the throw.
    if (closing.Any()) pending = std::move(closing);
  }
  C = std::move(pending);
  return true;
}

bool RunSwitch(TScriptRun& R, const std::u16string& t, size_t APos, int32_t ADepth, TScriptCompletion& C,
               size_t& ANext) {
  size_t p = APos + 6;
  std::u16string discriminant, body, selected, all;
  // The discriminant and the case expressions are evaluated here, before the scope of the switch
  // is opened. An unreadable label or a failing expression fails the script.
  if (!ReadParenthesesAt(t, p, discriminant) || !ReadBlockAt(t, p, body) ||
      !SelectScriptSwitchClauses(body, discriminant, R.EventName, R.EventResult, R.Variables, selected, all)) {
    C.Failed = true;
    return false;
  }
  ANext = p;
  TScriptScope scope(R.Variables);
  scope.Open();
  // The clauses share one scope, so the names of all of them are predeclared, including those in
  // clauses that were not selected.
  if (!PredeclareScriptBlockBindings(all, R.Variables)) {
    C.Failed = true;
    return false;
  }
  TScriptCompletion inner;
  RunScriptStatements(R, selected, ADepth + 1, false, inner);
  // A break inside the switch ends here, while continue, return, throw and failure go on to the
  // enclosing list.
  inner.Break = false;
  C = std::move(inner);
  return !C.Any();
}

// Catches what TryScriptThrowStatement declines, such as "throw;" or a throw with a line break
// right after it, which would otherwise go on to the residual text. "throwing" is not matched,
// because a word character follows.
bool MatchesBareThrow(std::u16string_view s) {
  size_t i = 0;
  SkipPatternSpace(s, i);
  return WordAt(s, i, u"throw") && (i + 5 >= s.size() || !IsWordChar(s[i + 5]));
}

bool RunSimple(TScriptRun& R, const std::u16string& t, size_t APos, TScriptCompletion& C, size_t& ANext) {
  std::u16string s;
  const bool terminated = ReadScriptBlockOrStatement(t, APos, s, ANext);
  if (!terminated) {
    // An unterminated statement takes the rest of the text, and ANext one past the end makes it
    // the last.
    s = t.substr(APos - 1);
    ANext = t.size() + 1;
  }
  const std::u16string word = AsciiLowerText(Trim(WithoutStatementEnd(Trim(s))));
  if (word == u"break" || word == u"continue") {
    (word == u"break" ? C.Break : C.Continue) = true;
    return false;
  }
  if (terminated) {
    if (TryScriptThrowStatement(s, R.EventName, R.EventResult, R.Variables, C.Thrown, C.Failed, C.ThrownValue))
      return false;
    if (MatchesBareThrow(s)) {
      C.Failed = true;
      return false;
    }
  }
  // The throw and return helpers reset their flags in C on entry, so an attempt that declines
  // leaves nothing behind for the next one.
  if (TryScriptReturnStatement(s, R.EventName, R.EventResult, R.Variables, C.Returned, C.Failed)) return false;
  bool error = false;
  if (ExecuteSimpleScriptStatement(s, R.EventName, R.EventResult, R.Variables, error)) {
    C.Failed = error;
    return terminated && !error;
  }
  // Passes true for ADeadZoneFails, so a use before initialization in a simple statement fails the
  // script.
  return AppendScriptResidual(R, s, true, C) && terminated;
}

}  // namespace zef::html::detail_statements

using namespace zef::html::detail_statements;
using namespace zef::html::detail_exec;
using namespace html_script_common;

// The result says whether the text has one of the three forms, and AError whether running it
// failed. False always comes with AError false, so the caller can try something else.
bool ExecuteSimpleScriptStatement(const std::u16string& AText, const std::u16string& AEventName,
                                  const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                  bool& AError) {
  AError = false;
  // The three parsers use AVariables unchecked and rely on this test.
  if (!AVariables) return false;
  return TryUpdate(AText, AVariables, AError) || TryDeclaration(AText, AEventName, AEventResult, AVariables, AError) ||
         TryAssignment(AText, AEventName, AEventResult, AVariables, AError);
}

bool TryScriptReturnStatement(const std::u16string& AText, const std::u16string& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              bool& AReturned, bool& AFailed) {
  AReturned = AFailed = false;
  const std::u16string_view t = AText;
  size_t i = 0;
  SkipPatternSpace(t, i);
  if (!WordAt(t, i, u"return")) return false;
  const std::u16string_view rest = t.substr(i + 6);
  // The word has to be followed by nothing, white space or a lone semicolon, so "returned = 1" is
  // not taken for a return.
  if (!rest.empty() && !IsScriptPatternSpace(rest[0]) && !OnlyStatementEnd(rest)) return false;
  const std::u16string expression(Trim(WithoutStatementEnd(rest)));
  TSimpleEventValue value;
  // The value is evaluated and dropped, and just its success counts. A bare "return;" has no
  // expression and counts as returned.
  if (expression.empty() || Evaluate(expression, AEventName, AEventResult, AVariables, value)) AReturned = true;
  else AFailed = true;
  return true;
}

bool TryScriptThrowStatement(const std::u16string& AText, const std::u16string& AEventName,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             bool& AThrown, bool& AFailed, TSimpleEventValue& AThrownValue) {
  AThrown = AFailed = false;
  AThrownValue = TSimpleEventValue();
  const std::u16string_view t = AText;
  size_t i = 0;
  SkipPatternSpace(t, i);
  if (!WordAt(t, i, u"throw")) return false;
  size_t j = i + 5;
  while (j < t.size() && (t[j] == u' ' || t[j] == u'\t')) ++j;
  if (j == i + 5) return false;
  // Nothing after the blanks: the pattern needs one character of expression, so one blank is too
  // few and more than one leave a blank expression.
  if (j == t.size() && j - (i + 5) < 2) return false;
  const std::u16string expression(Trim(WithoutStatementEnd(t.substr(j))));
  if (expression.empty() || !Evaluate(expression, AEventName, AEventResult, AVariables, AThrownValue)) {
    AThrownValue = TSimpleEventValue();
    AFailed = true;
    return true;
  }
  AThrown = true;
  return true;
}

// The word must be whole on both sides: "case" is not found in "showcase" or in "cases". The
// position is 1-based, so the character before the word is AText[APos - 2].
bool IsScriptKeywordAt(std::u16string_view AText, size_t APos, std::u16string_view AKeyword) {
  if (APos < 1 || AKeyword.empty() || APos - 1 + AKeyword.size() > AText.size()) return false;
  if (!SameAscii(AText.substr(APos - 1, AKeyword.size()), AKeyword)) return false;
  if (APos > 1 && IsScriptIdentChar(AText[APos - 2])) return false;
  const size_t after = APos - 1 + AKeyword.size();
  return after >= AText.size() || !IsScriptIdentChar(AText[after]);
}

// Tests the character after the word but not the one before it, so the caller must already stand
// where a statement or an else can begin. A position past the end gives false, which lets callers
// skip white space first without a range test.
bool zef::html::detail_exec::IsScriptStatementKeywordAt(std::u16string_view AText, size_t APos,
                                                         std::u16string_view AKeyword) {
  if (APos < 1 || APos - 1 + AKeyword.size() > AText.size()) return false;
  if (AText.substr(APos - 1, AKeyword.size()) != AKeyword) return false;
  const size_t after = APos - 1 + AKeyword.size();
  return after >= AText.size() || !IsScriptIdentChar(AText[after]);
}

bool zef::html::detail_exec::AppendScriptResidual(TScriptRun& ARun, std::u16string_view AText, bool ADeadZoneFails,
                                                  TScriptCompletion& ACompletion) {
  const size_t before = ARun.Out.size();
  bool deadZone = false;
  if (!zef::html::detail::AppendSubstitutedScriptText(AText, ARun.Variables, kScriptMaxResidualText, ARun.Out,
                                                      deadZone)) {
    ACompletion.Failed = true;
    return false;
  }
  // For callers that ask for it, a use before initialization fails the script. The output is cut
  // back to its length before this call, so the text of earlier statements stays and this one
  // leaves none.
  if (deadZone && ADeadZoneFails) {
    ARun.Out.resize(before);
    ACompletion.Failed = true;
    return false;
  }
  return true;
}

void zef::html::detail_exec::RunScriptStatements(TScriptRun& R, const std::u16string& AText, int32_t ADepth,
                                                 bool AEnterScope, TScriptCompletion& C) {
  // Clears what the caller had in C, so a runner can pass its own C down. The loop below stops on
  // a set completion before C is used again.
  C = TScriptCompletion();
  // At the depth limit the text is not run but becomes residual text, which bounds the recursion
  // through nested bodies.
  if (AText.empty() || ADepth >= kScriptMaxStatementDepth) {
    AppendScriptResidual(R, AText, false, C);
    return;
  }
  TScriptScope scope(R.Variables);
  if (AEnterScope) {
    scope.Open();
    if (!PredeclareScriptBlockBindings(AText, R.Variables)) {
      C.Failed = true;
      return;
    }
  }
  const std::u16string_view t = AText;
  size_t pos = 1;
  // Every statement moves the position forward or ends the list.
  while (pos <= t.size()) {
    // Access errors count per statement. Without this reset, an earlier one would make RunIf fail
    // the script for an unrelated condition it cannot evaluate.
    R.Variables->ClearAccessError();
    SkipScriptWhitespace(t, pos);
    if (pos > t.size()) break;
    // Starts at pos, so a runner that leaves it unset ends the loop at the test below and the same
    // statement is not run again.
    size_t next = pos;
    bool goOn = false;
    if (t[pos - 1] == u'{') goOn = RunBlock(R, AText, pos, ADepth, C, next);
    else if (IsScriptStatementKeywordAt(t, pos, u"try")) goOn = RunTry(R, AText, pos, ADepth, C, next);
    else if (IsScriptStatementKeywordAt(t, pos, u"do")) {
      RunScriptDoWhile(R, AText, pos, ADepth, C, next);
      goOn = true;
    } else if (IsScriptStatementKeywordAt(t, pos, u"switch")) goOn = RunSwitch(R, AText, pos, ADepth, C, next);
    else if (IsScriptStatementKeywordAt(t, pos, u"for") || IsScriptStatementKeywordAt(t, pos, u"while")) {
      // The loop runner reports through C alone, so goOn is set to true and C.Any() decides. The
      // first letter tells for from while.
      RunScriptForOrWhile(R, AText, pos, t[pos - 1] == u'f', ADepth, C, next);
      goOn = true;
    } else if (IsScriptStatementKeywordAt(t, pos, u"if")) goOn = RunIf(R, AText, pos, ADepth, C, next);
    else goOn = RunSimple(R, AText, pos, C, next);
    if (!goOn || C.Any() || next <= pos) break;
    pos = next;
  }
}

std::u16string ExecuteScriptStatements(const std::u16string& AText, const std::u16string& AEventName,
                                       const THtmlViewerDomEventResult& AEventResult,
                                       TSimpleEventEnvironment* AVariables, int32_t ADepth, bool AEnterScope,
                                       int32_t& ABudget, bool& AFailed, bool& AReturned, bool& ABreak,
                                       bool& AContinue, bool& AThrown, TSimpleEventValue& AThrownValue) {
  AFailed = AReturned = ABreak = AContinue = AThrown = false;
  AThrownValue = TSimpleEventValue();
  // Without an environment there is nowhere to keep a binding: nothing runs.
  if (!AVariables) {
    // These are the two cases RunScriptStatements turns into residual text; with no bindings to
    // substitute, the text goes back as it is.
    if (AText.empty() || ADepth >= kScriptMaxStatementDepth) return AText;
    AFailed = true;
    return {};
  }
  std::u16string out;
  out.reserve(AText.size());
  TScriptRun run{AEventName, AEventResult, AVariables, ABudget, out};
  TScriptCompletion c;
  RunScriptStatements(run, AText, ADepth, AEnterScope, c);
  AFailed = c.Failed;
  AReturned = c.Returned;
  ABreak = c.Break;
  AContinue = c.Continue;
  AThrown = c.Thrown;
  AThrownValue = std::move(c.ThrownValue);
  return out;
}

// ---- Switch clauses ----

void AddScriptSwitchClause(TScriptSwitchClauses& AClauses, const std::u16string& ACaseText,
                           const std::u16string& ABodyText, bool AIsDefault) {
  // The three vectors run in parallel: index k is the same clause in each.
  AClauses.CaseTexts.push_back(ACaseText);
  AClauses.BodyTexts.push_back(ABodyText);
  AClauses.IsDefault.push_back(AIsDefault);
  AClauses.Count = AClauses.CaseTexts.size();
}

// Gives the 1-based position of the label's colon. For "case 1:" at 1 the expression starts at 6
// and the colon is at 7, so ACaseText is "1". An empty expression is turned down.
bool ReadScriptSwitchLabel(std::u16string_view AText, size_t APos, std::u16string& ACaseText, bool& AIsDefault,
                           size_t& AColonPos) {
  ACaseText.clear();
  AIsDefault = false;
  AColonPos = 0;
  if (IsScriptKeywordAt(AText, APos, u"default")) {
    size_t p = APos + 7;
    SkipScriptWhitespace(AText, p);
    if (p > AText.size() || AText[p - 1] != u':') return false;
    AIsDefault = true;
    AColonPos = p;
    return true;
  }
  if (!IsScriptKeywordAt(AText, APos, u"case")) return false;
  size_t start = APos + 4;
  SkipScriptWhitespace(AText, start);
  TScriptBracketCounts counts;
  int64_t conditionals = 0;
  size_t i = start - 1;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (IsQuote(c)) {
      SkipScriptStringLiteral(AText, i);
      continue;
    }
    if (!counts.Step(c)) return false;
    if (counts.Zero()) {
      // A question mark outside brackets claims one later colon: in "case a ? b : c:" the first
      // colon brings the count back to 0 and the second ends the label, which gives "a ? b : c".
      if (c == u'?') {
        ++conditionals;
      } else if (c == u':') {
        if (conditionals == 0) {
          ACaseText = std::u16string(Trim(AText.substr(start - 1, i - (start - 1))));
          AColonPos = i + 1;
          return !ACaseText.empty();
        }
        --conditionals;
      } else if (c == u';') {
        return false;
      }
    }
    ++i;
  }
  return false;
}

size_t FindNextScriptSwitchLabel(std::u16string_view AText, size_t APos) {
  // Positions start at 1, so 0 is free to mean that no label was found.
  if (APos < 1) return 0;
  TScriptBracketCounts counts;
  char16_t last = 0;
  size_t i = APos - 1;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (IsQuote(c)) {
      SkipScriptStringLiteral(AText, i);
      last = c;
      continue;
    }
    // A label counts outside brackets and at the start of a statement, judged by the last
    // character that is not white space. So a nested switch keeps its own labels, and "o.case" is
    // none because a dot comes before it.
    if (counts.Zero() && (IsScriptKeywordAt(AText, i + 1, u"case") || IsScriptKeywordAt(AText, i + 1, u"default")) &&
        (last == 0 || last == u':' || last == u';' || last == u'}'))
      return i + 1;
    if (!counts.Step(c)) return 0;
    if (!IsWhite(c)) last = c;
    ++i;
  }
  return 0;
}

bool SelectScriptSwitchClauses(const std::u16string& ABody, const std::u16string& ADiscriminant,
                               const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                               TSimpleEventEnvironment* AVariables, std::u16string& ASelectedText,
                               std::u16string& AAllText) {
  ASelectedText.clear();
  AAllText.clear();
  TSimpleEventValue discriminant;
  if (!EvaluateScriptExpression(ADiscriminant, AEventName, AEventResult, AVariables, discriminant)) return false;
  TScriptSwitchClauses clauses;
  size_t p = 1;
  SkipScriptWhitespace(ABody, p);
  bool seenDefault = false;
  // Each clause ends at the next label, which lies after its colon: the list moves forward.
  while (p <= ABody.size()) {
    std::u16string caseText;
    bool isDefault = false;
    size_t colon = 0;
    if (!ReadScriptSwitchLabel(ABody, p, caseText, isDefault, colon)) return false;
    if (isDefault && seenDefault) return false;
    seenDefault = seenDefault || isDefault;
    const size_t next = FindNextScriptSwitchLabel(ABody, colon + 1);
    const size_t end = next ? next : ABody.size() + 1;
    // The body runs from behind the colon to just before the next label. In "case 1:a;case 2:b;"
    // the first colon is at 7 and the next label at 10, so two characters from index 7 give "a;".
    AddScriptSwitchClause(clauses, caseText, ABody.substr(colon, end - 1 - colon), isDefault);
    if (!next) break;
    p = next;
  }
  // Count stands for no match, since valid indexes end at Count - 1.
  size_t match = clauses.Count;
  for (size_t k = 0; k < clauses.Count; ++k) {
    AAllText += clauses.BodyTexts[k];
    AAllText += u'\n';
    // After a match the loop goes on just to gather AAllText, and later case expressions are not
    // evaluated. A default is passed over here, so a matching case behind it still wins.
    if (match < clauses.Count || clauses.IsDefault[k]) continue;
    TSimpleEventValue value;
    if (!EvaluateScriptExpression(clauses.CaseTexts[k], AEventName, AEventResult, AVariables, value)) return false;
    if (ScriptValuesSame(discriminant, value)) match = k;
  }
  if (match == clauses.Count)
    for (size_t k = 0; k < clauses.Count; ++k)
      if (clauses.IsDefault[k]) match = k;
  // Bodies from the match to the last clause are joined, which gives fall-through until a break
  // stops the run. With index 1 of 3 matched, bodies 1 and 2 are taken; with no match and no
  // default, none.
  for (size_t k = match; k < clauses.Count; ++k) {
    ASelectedText += clauses.BodyTexts[k];
    ASelectedText += u'\n';
  }
  return true;
}
