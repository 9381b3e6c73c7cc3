// The statement executor run as a listener body: comments, hoisting and its early errors, simple
// statements, blocks, if, try, switch and the loops with their budget, each case as the body, the
// residual text and the completion; plus hostile bodies that must end with their failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlScriptListenerRun.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Statements_test {

using zef::test::html::RunScriptListenerBody;
using zef::test::html::ScriptListenerOutcome;
using zef::test::html::TScriptListenerRun;
using zef::test::html::U;
using zef::test::html::U8;

// One row of a statement test: the listener body to run, the text expected to remain, and how the
// run should end. Rows use aggregate initialisation, so a row that leaves off the last value skips
// the budget check.
struct TRunCase {
  const char* Body;
  const char* Residual;
  const char* Outcome;  // see ScriptListenerOutcome
  // Zero is a real expectation, for a loop whose body is not entered, so the "not checked" mark
  // has to be negative.
  int32_t BudgetUsed = -1;  // -1: not checked
};

// Runs each row in a fresh environment, so a name declared by one body cannot be seen by the next.
// The checks are EXPECT rather than ASSERT, so a failing row is reported with its body and the
// remaining rows still run.
void ExpectRuns(const std::vector<TRunCase>& ACases) {
  for (const TRunCase& c : ACases) {
    TSimpleEventEnvironment env;
    const TScriptListenerRun run = RunScriptListenerBody(U(c.Body), &env);
    EXPECT_EQ(U8(run.Residual), c.Residual) << c.Body;
    EXPECT_EQ(U8(ScriptListenerOutcome(run)), c.Outcome) << c.Body;
    // The run reports the budget left over, so usage is the full budget minus that. A loop of
    // three passes leaves the full budget less 3 and the difference is 3.
    if (c.BudgetUsed >= 0) {
      EXPECT_EQ(kScriptListenerBudget - run.Budget, c.BudgetUsed) << c.Body;
    }
    // Every scope a statement opened was closed again, whatever the way out.
    EXPECT_EQ(env.ScopeCount(), 1u) << c.Body;
  }
}

// Builds the long inputs used below. The final size is reserved first, so the large repeats append
// without reallocating; a count of 0 gives empty text.
std::u16string Repeat(std::u16string_view AText, size_t ACount) {
  std::u16string out;
  out.reserve(AText.size() * ACount);
  for (size_t i = 0; i < ACount; ++i) out += AText;
  return out;
}

TEST(HtmlScriptStatements, CommentsAreStripped) {
  const struct {
    const char* Text;
    const char* Stripped;
  } cases[] = {
      {"a/**/b", "ab"},
      {"x(); // note\ny();", "x(); \ny();"},
      {"x(); // note\r\ny();", "x(); \r\ny();"},
      {"s = '//a'; t = \"/*b*/\"; u = `\\`//`;", "s = '//a'; t = \"/*b*/\"; u = `\\`//`;"},
      {"a/*/b*/c", "ac"},
      {"a/*/b", "a"},
      {"a // open", "a "},
      {"'open // string", "'open // string"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(StripScriptComments(U(c.Text))), c.Stripped) << c.Text;
}

// Hoisting returns false for a body that must not start at all. A var counts for the enclosing
// body even when written in a block, so { var a; } clashes with an outer let a in either order,
// while a let inside a block or a for head clashes with neither. Keywords match in any case, so
// LET a and let a are duplicates. Text after a dot or inside a string declares nothing. A const
// needs an initialiser, but it may stand on the next line.
TEST(HtmlScriptStatements, EarlyErrorsAndTheirNonErrors) {
  const struct {
    const char* Body;
    bool Accepted;
  } cases[] = {
      {"const c;", false},
      {"const c\n= 1;", true},
      {"let a = 1; let a = 2;", false},
      {"{ let a = 1; let a = 2; }", false},
      {"LET a = 1; let a = 2;", false},
      {"let a; { var a; }", false},
      {"{ var a; } let a;", false},
      {"{ let a; } var a;", true},
      {"var a; { let a = 1; }", true},
      {"var a; var a;", true},
      {"let a; { let a; }", true},
      {"for (let i = 0; i < 1; i++) {} let i = 2;", true},
      {"x.let y; let y = 1;", true},
      {"f('let y'); let y = 1;", true},
      {"}", false},
      {"{", false},
      {"{ a(); }}", false},
      {"f('open);", false},
      {"f(\"a\\\"\");", true},
  };
  for (const auto& c : cases) {
    TSimpleEventEnvironment env;
    EXPECT_EQ(HoistScriptDeclarations(U(c.Body), &env), c.Accepted) << c.Body;
  }
  // Without an environment there is nowhere to declare names, so even an empty body is refused.
  EXPECT_FALSE(HoistScriptDeclarations(u"", nullptr));
}

TEST(HtmlScriptStatements, HoistingPutsLetInItsDeadZoneAndVarAtUndefined) {
  TSimpleEventEnvironment env;
  ASSERT_TRUE(HoistScriptDeclarations(u"let a = 1; const b = 2; { var c = 3; let d = 4; }", &env));
  TSimpleEventValue v;
  EXPECT_FALSE(env.TryGetValue(u"a", v));
  // A lookup fails both for an unknown name and for a let or const not yet initialised. This flag
  // tells the two apart, which decides whether the executor fails or leaves the name in the
  // residual text.
  EXPECT_TRUE(env.HadUninitializedAccess());
  EXPECT_FALSE(env.TryGetValue(u"b", v));
  ASSERT_TRUE(env.TryGetValue(u"c", v));
  EXPECT_EQ(v.Kind, sevUndefined);
  // The flag raised by the lookups of a and b is cleared so that the check after d speaks for d
  // alone. The let d belongs to the inner block, so at this level it is simply unknown.
  env.ClearAccessError();
  EXPECT_FALSE(env.TryGetValue(u"d", v));
  EXPECT_FALSE(env.HadUninitializedAccess());

  // A block's own names: only its top level, not for heads, not nested blocks.
  env.EnterBlock();
  ASSERT_TRUE(PredeclareScriptBlockBindings(u"let e = 1; for (let i = 0;;) {} { let f; } const g = 1;", &env));
  EXPECT_FALSE(env.TryGetValue(u"e", v));
  EXPECT_TRUE(env.HadUninitializedAccess());
  env.ClearAccessError();
  EXPECT_FALSE(env.TryGetValue(u"i", v));
  EXPECT_FALSE(env.TryGetValue(u"f", v));
  EXPECT_FALSE(env.HadUninitializedAccess());
  // The name e already exists in this scope from the call above, so predeclaring it again is a
  // duplicate and fails.
  EXPECT_FALSE(PredeclareScriptBlockBindings(u"let e;", &env));
  EXPECT_FALSE(PredeclareScriptBlockBindings(u"} let h;", &env));
}

// A statement the executor fully handles leaves no text; others are copied with known values
// filled in, so let w = 1; el.style.width = w; leaves el.style.width = 1;. Plain assignment
// creates an undeclared name, but += and ++ need an existing value and fail. The compound row goes
// 4, 3, 9, then 9 % 5 = 4. Reading a before its let fails, yet o.a is a member name and passes. A
// throw without its semicolon is copied as text, not thrown.
TEST(HtmlScriptStatements, SimpleStatementsReturnAndThrow) {
  ExpectRuns({
      {"", "", ""},
      {"a(); b();", "a();b();", ""},
      {"let w = 1; el.style.width = w;", "el.style.width = 1;", ""},
      {"let x = '5'; x++; f(x);", "f(6);", ""},
      {"let x = 5; --x; x --; f(x);", "f(3);", ""},
      {"let x; x++;", "", "failed"},
      {"y++;", "", "failed"},
      {"let x = 1; ++x++;", "", "failed"},
      {"const c = 1; c++;", "", "failed"},
      {"z = 2; f(z);", "f(2);", ""},
      {"w += 1;", "", "failed"},
      {"let d = 4; d /= 0;", "", "failed"},
      {"let d = 4; d -= 1; d *= 3; d %= 5; f(d);", "f(4);", ""},
      {"let s = 'a'; s += 1; f(s);", "f(\"a1\");", ""},
      {"let a = 1, b = 2;", "", "failed"},
      {"let e = ;", "", "failed"},
      {"f(a); let a = 1;", "", "failed"},
      {"f(v); var v = 1; g(v);", "f(undefined);g(1);", ""},
      {"f(o.a); let a = 1;", "f(o.a);", ""},
      {"return;", "", "returned"},
      {"let r = 1; RETURN r; f();", "", "returned"},
      {"f(); return q;", "f();", "failed"},
      {"throw 'x'; f();", "", "thrown:x"},
      {"throw new Error('m');", "", "thrown:Error: m"},
      {"throw;", "", "failed"},
      {"throw\n1;", "", "failed"},
      {"throw q;", "", "failed"},
      {"f(); throw 1", "f();throw 1", ""},
      {"BREAK;", "", "break"},
      {"Continue ;", "", "continue"},
      {"break outer;", "break outer;", ""},
  });
}

// A condition that can be evaluated picks one branch; one with an unknown name copies the whole
// if, still filling in known values such as n. A name in its dead zone is a failure, not an
// unknown. An if without parentheses or a final semicolon is copied as it stands. A name declared
// in a block is gone after it, so the second f(b) keeps its b.
TEST(HtmlScriptStatements, BlocksAndIf) {
  const std::string inner = "let m = 2; f(n);";
  // These two bodies sit on either side of the nesting limit. With 32 braces the innermost text is
  // copied with n filled in, so let m = 2; is still there. With 31 it is executed, the declaration
  // disappears and f(1); remains.
  const std::string deep32 = "let n = 1; " + U8(Repeat(u"{", 32)) + inner + U8(Repeat(u"}", 32));
  const std::string deep31 = "let n = 1; " + U8(Repeat(u"{", 31)) + inner + U8(Repeat(u"}", 31));
  ExpectRuns({
      {deep32.c_str(), "let m = 2; f(1);", ""},
      {deep31.c_str(), "f(1);", ""},
      {"{ let b = 1; f(b); } f(b);", "f(1);f(b);", ""},
      {"if (u) { a(); } else { b(); } c();", "if (u) { a(); } else { b(); }c();", ""},
      {"let n = 2; if (u) f(n); c();", "if (u) f(2);c();", ""},
      {"if x { a(); } b();", "if x { a(); } b();", ""},
      {"f(); if (1) g()", "f();if (1) g()", ""},
      {"let n = 2; if (n > 1) { f(n); } else { g(); }", "f(2);", ""},
      {"if (0) f(); else g(); h();", "g();h();", ""},
      {"let n = 2; if (n == 1) { a(); } else if (n == 2) { b(n); } else { c(); } d();", "b(2);d();", ""},
      {"if (a) {} let a = 1;", "", "failed"},
      {"if (1) { return; } f();", "", "returned"},
      {"if (1) { break; }", "", "break"},
  });
}

// A catch handles thrown values, not failures of the executor: x++ on an undeclared name skips
// g(), yet finally still runs h() and the run stays failed. After throw e + 1 with e = 1, finally
// runs f() and the completion is thrown:2. A return inside finally replaces the pending throw. The
// catch parameter shares its scope with the catch body, so let e there is a duplicate.
TEST(HtmlScriptStatements, TryCatchFinally) {
  ExpectRuns({
      {"let v = 0; try { throw 1; } catch (e) { v = e; } f(v);", "f(1);", ""},
      {"try { throw 1; } finally { f(); }", "f();", "thrown:1"},
      {"try { throw 1; } catch (e) { return; } f();", "", "returned"},
      {"try { throw 1; } catch (a b) { }", "", "failed"},
      {"try { throw 1; } catch () { }", "", "failed"},
      {"try { throw 1; } catch { f(); } g();", "f();g();", ""},
      {"try { f(); } g();", "", "failed"},
      {"try f(); catch (e) {}", "", "failed"},
      {"try { x++; } catch (e) { g(); } finally { h(); }", "h();", "failed"},
      {"try { throw 1; } catch (e) { throw e + 1; } finally { f(); }", "f();", "thrown:2"},
      {"try { throw 1; } finally { return; }", "", "returned"},
      {"try { f(); } catch (e) { g(); } finally { h(); } i();", "f();h();i();", ""},
      {"try { throw 1; } catch (e) { let e = 2; }", "", "failed"},
      {"try { throw 'a'; } catch (e) { let m = e + 'b'; f(m, e); }", "f(\"ab\", \"a\");", ""},
  });
}

// Matching is strict about type, so the string '1' does not select case 1. Labels are evaluated in
// order until one matches: with 1 selected, the unknown case u is never looked at, but with 2 it
// must be evaluated and fails. The default is chosen when no label matches, wherever it stands: 9
// runs d() and falls through to b(). A continue passes through the switch to the loop, so i = 0
// skips f(i).
TEST(HtmlScriptStatements, SwitchSelectsAndFallsThrough) {
  ExpectRuns({
      {"switch (2) { case 1: a(); case 2: b(); case 3: c(); break; default: d(); } e();", "b();c();e();", ""},
      {"switch (9) { case 1: a(); default: d(); case 2: b(); }", "d();b();", ""},
      {"switch ('1') { case 1: a(); }", "", ""},
      {"switch (1) { default: a(); default: b(); }", "", "failed"},
      {"switch (1) { f(); case 1: a(); }", "", "failed"},
      {"switch (u) { case 1: a(); }", "", "failed"},
      {"switch (1) { case 1: a(); case u: b(); }", "a();b();", ""},
      {"switch (2) { case u: a(); }", "", "failed"},
      {"switch (1) { case 1: let x = 2; f(x); }", "f(2);", ""},
      {"switch (1) { case (1 > 0 ? 1 : 2): a(); case 'x:y': b(); }", "a();b();", ""},
      {"for (let i = 0; i < 2; i++) { switch (i) { case 0: continue; } f(i); }", "f(1);", ""},
  });
}

// Each entry into a loop body costs one unit, and nested loops draw on the same budget: 40 outer
// and 1200 inner passes are more than it holds. A const counter lets the first pass run, then i++
// fails, so 1 is used. In the continue and break row each outer pass adds 1 at j = 0, skips j = 1
// and leaves at j = 2, giving 3. Names that merely begin with for, do or while are ordinary calls.
TEST(HtmlScriptStatements, LoopsAndTheirBudget) {
  ExpectRuns({
      {"for (let i = 0; i < 3; i++) { f(i); }", "f(0);f(1);f(2);", "", 3},
      {"for (;;) { break; }", "", "", 1},
      {"while (true) {}", "", "failed", kScriptListenerBudget},
      {"for (let i = 0; i < 40; i++) { for (let j = 0; j < 30; j++) {} }", "", "failed", kScriptListenerBudget},
      {"for (const i = 0; i < 3; i++) {}", "", "failed", 1},
      {"for (let i = 0; i < 1; i++) {} f(i);", "f(i);", ""},
      {"for (var i = 0; i < 2; i++) {} f(i);", "f(2);", ""},
      {"let i = 0; while (i < 2) { g(i); i++; }", "g(0);g(1);", ""},
      {"let n = 0; do { n++; } while (false) f(n);", "f(1);", ""},
      {"let n = 0; do n++; while (n < 3); f(n);", "f(3);", "", 3},
      {"do { f(); } until (0);", "", "failed"},
      {"for (let i = 0; i < 2; i++) f(i);", "f(0);f(1);", ""},
      {"for (let i = 0; i < 2; i++) f(i)", "", "failed"},
      {"for (let i = 0, j = 1; i < 2; i++) {}", "", "failed"},
      {"for (let i = 0; i < 2) {}", "", "failed"},
      {"let s = 0; for (let i = 0; i < 3; i++) { for (let j = 0; j < 3; j++) { if (j == 1) continue; "
       "if (j == 2) break; s += 1; } } f(s);",
       "f(3);", ""},
      {"for (;;) { return; }", "", "returned", 1},
      {"let n = 0; for (let i = 0; i < 3; i++) { try { throw i; } catch (e) { n += e; } } f(n);", "f(3);", ""},
      {"for (let i = 0; i < 3; i++) { let k = i * 2; g(k); }", "g(0);g(2);g(4);", ""},
      {"let i = 0; while (i < 5) { i++; if (i == 3) break; } f(i);", "f(3);", "", 3},
      {"format(1); document.x(); whiled();", "format(1);document.x();whiled();", ""},
  });
}

// In [1, , 3] for-in skips the hole and yields "0" and "2", while for-of visits it as undefined,
// hence 2 and 3 units. An iterator keeps its position: after one next() the loop starts at 2, and
// after a full loop done is true. Assigning to an undeclared q fails once a value arrives, so an
// empty array passes. Replacing a inside the loop does not change the array being walked.
TEST(HtmlScriptStatements, IterationLoops) {
  ExpectRuns({
      {"for (const k in [1, , 3]) { f(k); }", "f(\"0\");f(\"2\");", "", 2},
      {"for (const v of [1, , 3]) { f(v); }", "f(1);f(undefined);f(3);", "", 3},
      {"for (const c of 'ab') f(c);", "f(\"a\");f(\"b\");", ""},
      {"for (let k in 'ab') f(k);", "f(\"0\");f(\"1\");", ""},
      {"for (const k in {a: 1, b: 2}) f(k);", "f(\"a\");f(\"b\");", ""},
      {"for (const v of {a: 1}) {}", "", "failed"},
      {"for (const k in new Set([1])) { f(k); }", "", "", 0},
      {"for (const k in null) {}", "", "failed"},
      {"for (const e of new Map([[1, 'a'], [2, 'b']])) { let k = e[0]; let v = e[1]; f(k, v); }",
       "f(1, \"a\");f(2, \"b\");", ""},
      {"for (const v of new Set([3, 4])) f(v);", "f(3);f(4);", ""},
      {"let it = [1, 2].values(); for (const v of it) {} let d = it.next().done; f(d);", "f(true);", ""},
      {"let it = [1, 2].values(); let a = it.next().value; for (const v of it) f(v, a);", "f(2, 1);", ""},
      {"for (const v of Object.values({a: 1, b: 2})) f(v);", "f(1);f(2);", ""},
      {"for (const k of Object.keys({a: 1})) f(k);", "f(\"a\");", ""},
      {"for (const k in Object.keys({a: 1, b: 2})) f(k);", "f(\"0\");f(\"1\");", ""},
      {"for (const k of Object.keys([1])) {}", "", "failed"},
      {"for (q of [1]) {}", "", "failed", 1},
      {"for (q of []) {}", "", "", 0},
      {"let q = 0; for (q of [5, 6]) {} f(q);", "f(6);", ""},
      {"for (var v of [7]) {} f(v);", "f(7);", ""},
      {"for (let v of [7]) {} f(v);", "f(v);", ""},
      {"for (const [a, b] of [[1, 2]]) {}", "", "failed"},
      {"let a = [1, 2]; for (const v of a) { a = [9]; f(v); }", "f(1);f(2);", ""},
  });
}

TEST(HtmlScriptStatements, TheEventObjectReachesEveryEvaluation) {
  THtmlViewerDomEventResult event;
  event.EventType = u"click";
  // With no environment passed, ev must resolve from the event in the if condition, the for-of
  // source and the switch value. The loop counts the five letters of click, so the matching case
  // leaves f(5), while preventDefault() stays behind as residual text.
  const auto run = RunScriptListenerBody(
      u"let n = 0; if (ev.type == 'click') { ev.preventDefault(); } for (const c of ev.type) { n++; } "
      u"switch (ev.type) { case 'click': f(n); }",
      nullptr, event, u"ev");
  EXPECT_EQ(ScriptListenerOutcome(run), u"");
  EXPECT_EQ(run.Residual, u"ev.preventDefault();f(5);");
}

// Hostile bodies: each ends with its failure (or its copy), no crash, no hang, bounded output.
TEST(HtmlScriptStatements, HostileBodiesEndWithTheirFailure) {
  {
    const TScriptListenerRun run = RunScriptListenerBody(u"while (true) {}");
    EXPECT_TRUE(run.Failed);
    EXPECT_EQ(run.Budget, 0);
  }
  {
    // The executor enters 32 nested blocks and drops their braces, then copies what is left, so
    // 10000 - 32 = 9968 pairs remain around f();.
    const std::u16string body = Repeat(u"{", 10000) + u"f();" + Repeat(u"}", 10000);
    const TScriptListenerRun run = RunScriptListenerBody(body);
    EXPECT_EQ(ScriptListenerOutcome(run), u"");
    // The body at the nesting limit is copied, braces and all.
    EXPECT_EQ(run.Residual, Repeat(u"{", 10000 - 32) + u"f();" + Repeat(u"}", 10000 - 32));
  }
  {
    const TScriptListenerRun run = RunScriptListenerBody(Repeat(u"{", 10000) + u"f();");
    EXPECT_TRUE(run.EarlyError);
    TSimpleEventEnvironment env;
    int32_t budget = kScriptListenerBudget;
    bool failed, returned, broke, continued, thrown;
    TSimpleEventValue value;
    // The same unclosed text goes straight to the executor, without the early check that refused
    // it above. It must come back unchanged.
    const std::u16string body = Repeat(u"{", 10000) + u"f();";
    EXPECT_EQ(ExecuteScriptStatements(body, u"e", {}, &env, 0, false, budget, failed, returned, broke, continued,
                                      thrown, value),
              body);
  }
  {
    // A string left open is an early error, but an open block comment is stripped to the end, so
    // f(); before it still runs.
    const std::u16string open = u"f('" + Repeat(u"a", 1 << 20);
    EXPECT_TRUE(RunScriptListenerBody(open).EarlyError);
    const TScriptListenerRun run = RunScriptListenerBody(u"f(); /*" + Repeat(u"a", 1 << 20));
    EXPECT_EQ(run.Residual, u"f();");
  }
  {
    // The string doubles on each pass: it starts at 2 characters and would hold 2^30 after 29
    // passes. The run has to fail before 30 passes, while memory use is still moderate.
    const TScriptListenerRun run = RunScriptListenerBody(u"let s = 'ab'; while (true) { s = s + s; }");
    EXPECT_TRUE(run.Failed);
    EXPECT_LT(kScriptListenerBudget - run.Budget, 30);
  }
  {
    // A 1 Mi string named by a residual statement on every iteration.
    const TScriptListenerRun run = RunScriptListenerBody(
        u"let s = 'a'; for (let i = 0; i < 20; i++) s = s + s; while (true) { f(s); }");
    EXPECT_TRUE(run.Failed);
    EXPECT_LE(run.Residual.size(), kScriptMaxResidualText);
    // Each f(s) adds a little over 1 Mi characters, so ending within 2 Mi of the cap shows that
    // the residual text was filled up to the limit and not cut off early.
    EXPECT_GT(run.Residual.size(), kScriptMaxResidualText - (2u << 20));
    // The for loop spends 20 units on building s, which leaves at most nine passes for the while
    // loop.
    EXPECT_LT(kScriptListenerBudget - run.Budget, 30);
  }
}

TEST(HtmlScriptStatements, SwitchLabelsAndLoopHeads) {
  std::u16string caseText;
  bool isDefault = false;
  size_t colon = 0;
  // Positions count from 1. The colon at 12 belongs to the conditional expression, so the label
  // ends at the one at 15.
  EXPECT_TRUE(ReadScriptSwitchLabel(u"case a ? 1 : 2: x", 1, caseText, isDefault, colon));
  EXPECT_EQ(caseText, u"a ? 1 : 2");
  EXPECT_EQ(colon, 15u);
  EXPECT_FALSE(ReadScriptSwitchLabel(u"case 1; x:", 1, caseText, isDefault, colon));
  EXPECT_FALSE(ReadScriptSwitchLabel(u"case :", 1, caseText, isDefault, colon));
  EXPECT_TRUE(ReadScriptSwitchLabel(u"DEFAULT :", 1, caseText, isDefault, colon));
  EXPECT_TRUE(isDefault);
  // The case inside the braces of the argument and the one inside the string are passed over; the
  // real label starts at position 35.
  EXPECT_EQ(FindNextScriptSwitchLabel(u" a(); f({case: 1}); g('case 2:'); case 3:", 1), 35u);
  // A case after a dot is a property name. As positions start at 1, 0 can stand for no label
  // found.
  EXPECT_EQ(FindNextScriptSwitchLabel(u" x.case = 1", 1), 0u);

  std::u16string a, b, c;
  // The semicolon inside the string does not split the head, and each part comes back trimmed.
  // Exactly two separators are needed, so heads with three or one are refused below.
  EXPECT_TRUE(SplitScriptForHead(u" let i = 0 ; i < f(';') ; i++ ", a, b, c));
  EXPECT_EQ(a + u"|" + b + u"|" + c, u"let i = 0|i < f(';')|i++");
  EXPECT_FALSE(SplitScriptForHead(u"a; b; c; d", a, b, c));
  EXPECT_FALSE(SplitScriptForHead(u"a; b)", a, b, c));
  EXPECT_TRUE(SplitScriptForInOfHead(u" const k IN o ", a, b, c));
  EXPECT_EQ(a + u"|" + b + u"|" + c, u"const k|in|o");
  // The word in within the parentheses belongs to the iterated expression, so the split is made at
  // of.
  EXPECT_TRUE(SplitScriptForInOfHead(u"v of f(x in y)", a, b, c));
  EXPECT_EQ(c, u"f(x in y)");
  EXPECT_FALSE(SplitScriptForInOfHead(u"let i = 0; i < n; i++", a, b, c));
  // The keywords must stand as whole words: index begins with in and offset with of, and neither
  // splits the head.
  EXPECT_FALSE(SplitScriptForInOfHead(u"index < offset", a, b, c));
}

}  // namespace uHtmlViewerJavaScriptEngine_Statements_test
