// The expression evaluator: precedence and what lies outside the subset, the event object, the
// member chain storing changed collections back, the scanners, name substitution, and hostile
// nesting and string growth bounded by counting.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Evaluator_test {

using zef::test::html::U;
using zef::test::html::U8;

// Returns the result as source text, or FAIL when the evaluation is refused. Strings come back
// quoted, so the two cannot be confused. Unless a caller names it otherwise, the event is known to
// the expression as e.
std::string Eval(const std::string& AText, TSimpleEventEnvironment* AEnv = nullptr,
                 const THtmlViewerDomEventResult& AEvent = THtmlViewerDomEventResult(), const std::u16string& AName = u"e") {
  TSimpleEventValue v;
  if (!EvaluateScriptExpression(U(AText), AName, AEvent, AEnv, v)) return "FAIL";
  return U8(ScriptValueToSourceText(v));
}

TEST(HtmlScriptEvaluator, PrecedenceOperatorsAndTheEdgesOfTheSubset) {
  TSimpleEventEnvironment env;
  ASSERT_TRUE(env.Assign(u"x", TSimpleEventValue(), true));
  TSimpleEventValue s;
  ASSERT_TRUE(MakeScriptString(u"abc", s));
  ASSERT_TRUE(env.Assign(u"s", s, true));
  std::string sixteen = "new Error(1", seventeen;
  for (int i = 2; i <= 16; ++i) sixteen += "," + std::to_string(i);
  // Copied while the argument list is still open, so this must come before the closing parenthesis
  // is added to sixteen. Sixteen arguments are accepted and the first becomes the message; the
  // seventeenth makes the call fail.
  seventeen = sixteen + ",17)";
  sixteen += ")";
  // Logical operators give a boolean and not one of their operands, so 0 || s is true. Both sides
  // are evaluated in any case: x && x.length fails although x is falsy, and so does a conditional
  // whose unchosen branch is invalid. Comparisons of the same rank do not chain, so 1 < 2 < 3
  // fails, while 1 < 2 == true works because < binds tighter than ==.
  const std::pair<std::string, const char*> cases[] = {
      {"1 + 2 * 3", "7"},          {"(1 + 2) * 3", "9"},        {"10 - 4 - 3", "3"},
      {"2 * -3", "-6"},            {"- -2", "2"},               {"+'4' + 1", "5"},
      {"!0", "true"},              {"!!s", "true"},             {"!x", "true"},
      {"0 || s", "true"},          {"s && 0", "false"},         {"x && x.length", "FAIL"},
      {"true ? 1 : undefined + 1", "FAIL"},                     {"1 ? 'a' : 'b'", "\"a\""},
      {"0 ? 1 : 1 ? 2 : 3", "2"},  {"1 == 1 == 1", "FAIL"},     {"1 < 2 < 3", "FAIL"},
      {"1 < 2 == true", "true"},   {"'a' + 1 + 2", "\"a12\""},  {"1 + 2 + 'a'", "\"3a\""},
      {"\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},             {"'it\\'s'", "\"it's\""},
      {"`q\\q`", "\"qq\""},         {"'a\\nb'.length", "3"},     {"'a\nb'", "\"a\\nb\""},
      {"1.5e3", "1500"},           {".5", "0.5"},               {"1e+2", "100"},
      {"0x10", "FAIL"},            {"1_000", "FAIL"},           {"1;", "FAIL"},
      {"", "FAIL"},                {"  \t", "FAIL"},            {"'open", "FAIL"},
      {"(1", "FAIL"},              {"typeof x", "FAIL"},        {"x = 1", "FAIL"},
      {"x ?? 1", "FAIL"},          {"x?.y", "FAIL"},            {"2 ** 3", "FAIL"},
      {"1 & 1", "FAIL"},           {"1, 2", "FAIL"},            {"() => 1", "FAIL"},
      {"/a/", "FAIL"},             {"unbound", "FAIL"},         {"undefined", "undefined"},
      {"null", "null"},            {"True", "FAIL"},            {sixteen, "new Error(\"1\")"},
      {seventeen, "FAIL"},         {"new error('m')", "new error(\"m\")"},
      {"NEW Set()", "new Set([])"}, {"new Set", "FAIL"},        {"new Object()", "FAIL"},
      {"new TypeError('t') instanceof Error", "true"},          {"new typeerror() instanceof TypeError", "true"},
      {"new TypeError() instanceof RangeError", "false"},       {"1 instanceof Error", "false"},
      {"[1, 2][1]", "2"},          {"{a: 1}.a", "1"},           {"'abc'[1]", "\"b\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Eval(text, &env), want) << text;
  // Evaluate gives the truthiness and restarts at the beginning every time.
  TSimpleEventConditionParser p(u"s.length > 2", u"", {}, &env);
  bool b = false;
  EXPECT_TRUE(p.Evaluate(b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(p.Evaluate(b));
  EXPECT_TRUE(b);
}

TEST(HtmlScriptEvaluator, EventObject) {
  THtmlViewerDomEventResult ev;
  ev.EventType = u"click";
  ev.Bubbles = true;
  ev.IsTrusted = true;
  // The kind decides how the detail text is read. A boolean is true for the word true in either
  // case and false for other text such as yes, while a number whose text does not parse makes the
  // expression fail.
  const struct {
    THtmlViewerDomEventDetailKind Kind;
    const char* Detail;
    const char* Want;
  } details[] = {
      {hdedUndefined, "", "undefined"}, {hdedNull, "null", "null"},   {hdedBoolean, "TRUE", "true"},
      {hdedBoolean, "yes", "false"},    {hdedNumber, "2.50", "2.5"}, {hdedNumber, "two", "FAIL"},
      {hdedString, "hi", "\"hi\""},
  };
  for (const auto& d : details) {
    ev.DetailKind = d.Kind;
    ev.DetailText = U(d.Detail);
    EXPECT_EQ(Eval("ev.detail", nullptr, ev, u"ev"), d.Want) << d.Detail;
  }
  ev.DetailKind = hdedNumber;
  ev.DetailText = u"2.50";
  TSimpleEventValue v;
  ASSERT_TRUE(EvaluateScriptExpression(u"ev.detail", u"ev", ev, nullptr, v));
  // The number keeps the text it came from. Its source form is 2.5, as the table above shows, but
  // StringValue still holds the original 2.50.
  EXPECT_EQ(v.StringValue, u"2.50");
  // The event answers to the given name and to event alike. Its property names must match in case,
  // and the event object itself is not a value, so a bare ev fails.
  const std::pair<const char*, const char*> cases[] = {
      {"ev.type", "\"click\""},   {"event.type", "\"click\""},  {"ev.bubbles && ev.isTrusted", "true"},
      {"ev.cancelable", "false"}, {"ev.composed", "false"},     {"ev", "FAIL"},
      {"ev.target", "FAIL"},      {"ev.Type", "FAIL"},          {"other.type", "FAIL"},
      {"ev.type.length", "5"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Eval(text, nullptr, ev, u"ev"), want) << text;
  // Without an event name the event is visible as "event" alone.
  EXPECT_EQ(Eval("event.type", nullptr, ev, u""), "\"click\"");
}

TEST(HtmlScriptEvaluator, MemberChainStoresChangedCollectionsBack) {
  TSimpleEventEnvironment env;
  TSimpleEventValue v;
  ASSERT_TRUE(EvaluateScriptExpression(u"new Set()", u"", {}, nullptr, v));
  // Bound as a constant to show that storing a changed collection back is not treated as an
  // assignment to the name. The contents may change while the binding and its identity stay.
  ASSERT_TRUE(env.PredeclareBinding(u"s", sebkConst));
  ASSERT_TRUE(env.DeclareBinding(u"s", v, sebkConst, true));
  const uint64_t id = v.ReferenceId;
  EXPECT_EQ(Eval("s.add(1).add(2).size", &env), "2");
  // Parentheses turn the variable into a plain value with no place to store to. The 3 goes into a
  // temporary Set, so the chain reports 3 members while s still has 2.
  EXPECT_EQ(Eval("(s).add(3).size", &env), "3");
  EXPECT_EQ(Eval("s.size", &env), "2");
  ASSERT_TRUE(env.TryGetValue(u"s", v));
  EXPECT_EQ(v.ReferenceId, id);
  EXPECT_EQ(v.StringValue, u"[1,2]");
  // A failure later in the chain keeps what was stored before it.
  EXPECT_EQ(Eval("s.add(4).nope", &env), "FAIL");
  EXPECT_EQ(Eval("s.size", &env), "3");
  // Stepping an iterator held in a variable walks it and then stays done.
  ASSERT_TRUE(EvaluateScriptExpression(u"[1, , 3]", u"", {}, nullptr, v));
  ASSERT_TRUE(env.Assign(u"a", v, true));
  ASSERT_TRUE(EvaluateScriptExpression(u"a.values()", u"", {}, &env, v));
  ASSERT_TRUE(env.Assign(u"it", v, true));
  // The hole and the end both give the value undefined, so only done tells them apart. The last
  // row repeats the one before it because a finished iterator does not start again.
  const char* const walk[] = {"{value:1,done:false}", "{value:undefined,done:false}", "{value:3,done:false}",
                              "{value:undefined,done:true}", "{value:undefined,done:true}"};
  for (const char* want : walk) EXPECT_EQ(Eval("it.next()", &env), want);
  EXPECT_EQ(Eval("it.next().done", &env), "true");
  // Iterators made on the fly are not stored anywhere.
  EXPECT_EQ(Eval("a.values().next().value", &env), "1");
  EXPECT_EQ(Eval("a.values().next().value", &env), "1");
  ASSERT_TRUE(env.TryGetValue(u"a", v));
  // Walking the array leaves its text alone, even the blanks around the hole. The position is kept
  // in the iterator and not in the array.
  EXPECT_EQ(v.StringValue, u"[1, , 3]");
  // Without an environment nothing can be stored back.
  EXPECT_EQ(Eval("new Set().add(1).size"), "1");
}

TEST(HtmlScriptEvaluator, Scanners) {
  size_t close = 0;
  // The brackets in both kinds of quotes and in both kinds of comments must not count. The line
  // comment ends at the line break, which is why the last parenthesis is seen again and closes the
  // call at position 7 of nothing nested but the end of the text.
  const std::u16string call = u"f(')', \"(\", /* ) */ g(1) // )\n)";
  EXPECT_TRUE(FindMatchingScriptBracket(call, 2, u'(', u')', close));
  EXPECT_EQ(close, call.size());
  // Positions count from 1 and the start must be the opening bracket itself. Position 1 is the f,
  // so the search fails and resets close to 0 instead of leaving the earlier result in place.
  EXPECT_FALSE(FindMatchingScriptBracket(call, 1, u'(', u')', close));
  EXPECT_EQ(close, 0u);
  EXPECT_FALSE(FindMatchingScriptBracket(u"(a /* ) */", 1, u'(', u')', close));
  EXPECT_FALSE(FindMatchingScriptBracket(u"(/*/)", 1, u'(', u')', close));
  EXPECT_FALSE(FindMatchingScriptBracket(u"(", 5, u'(', u')', close));
  EXPECT_TRUE(FindMatchingScriptBracket(u"[a[1]] ", 1, u'[', u']', close));
  EXPECT_EQ(close, 6u);

  size_t pos = 3;
  SkipScriptWhitespace(u"ab \t\r\nc", pos);
  EXPECT_EQ(pos, 7u);

  std::u16string body;
  size_t next = 0;
  const std::u16string text = u"  a(1;2); b;";
  ASSERT_TRUE(ReadScriptBlockOrStatement(text, 1, body, next));
  EXPECT_EQ(body, u"a(1;2);");
  // The position just after the semicolon that ended the statement, ready to be passed in as the
  // next start. The semicolon inside the parentheses did not end it, and the blanks before the
  // statement are not part of the body.
  EXPECT_EQ(next, 10u);
  ASSERT_TRUE(ReadScriptBlockOrStatement(text, next, body, next));
  EXPECT_EQ(body, u"b;");
  EXPECT_FALSE(ReadScriptBlockOrStatement(text, next, body, next));
  ASSERT_TRUE(ReadScriptBlockOrStatement(u"{ x('}'); } y;", 1, body, next));
  // A block gives its inside without the braces but with its blanks. The brace in the string is
  // passed over, so the block closes at position 11 and reading continues at 12.
  EXPECT_EQ(body, u" x('}'); ");
  EXPECT_EQ(next, 12u);
  EXPECT_FALSE(ReadScriptBlockOrStatement(u"x = ';'", 1, body, next));
  EXPECT_FALSE(ReadScriptBlockOrStatement(u"{ x;", 1, body, next));
}

TEST(HtmlScriptEvaluator, SubstitutesBoundNamesOutsideStringsAndMembers) {
  TSimpleEventEnvironment env;
  TSimpleEventValue five, text;
  SetScriptNumberValue(five, 5);
  ASSERT_TRUE(MakeScriptString(u"a\"b", text));
  ASSERT_TRUE(env.Assign(u"x", five, true));
  ASSERT_TRUE(env.Assign(u"t", text, true));
  ASSERT_TRUE(env.PredeclareBinding(u"later", sebkLet));
  // Only whole names bound to a value are replaced. A name after a dot is a member even with
  // blanks around the dot, xx is not x, y is unbound, and later has no value yet. The text value
  // goes in as a quoted literal with its inner quote escaped, so the result can still be parsed.
  EXPECT_EQ(SubstituteScriptVariables(u"f(x, 'x', o.x, o . x, t, y, xx, later)", &env),
            u"f(5, 'x', o.x, o . x, \"a\\\"b\", y, xx, later)");
  // Looking at a binding in its dead zone is no use of it.
  EXPECT_FALSE(env.HadUninitializedAccess());
  EXPECT_EQ(SubstituteScriptVariables(u"x", nullptr), u"x");
  EXPECT_EQ(SubstituteScriptVariables(u"'it\\'s x' + x", &env), u"'it\\'s x' + 5");
}

// ---- Hostile input ----

TEST(HtmlScriptEvaluator, HundredThousandParenthesesFailWithinTheDepthLimit) {
  const double start = zef::test::CpuSeconds();
  const std::u16string text = std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')');
  auto& work = zef::html::detail::ScriptWork();
  work = {};
  TSimpleEventValue v;
  EXPECT_FALSE(EvaluateScriptExpression(text, u"", {}, nullptr, v));
  EXPECT_LE(work.DeepestLevel, kScriptMaxNestingDepth + 1);
  // Levels counts the work in total, not just the depth. A parser that went over the same
  // parentheses repeatedly would stay within DeepestLevel and still exceed this bound.
  EXPECT_LE(work.Levels, static_cast<uint64_t>(kScriptMaxNestingDepth) + 1);
  // Within the limit the same shape evaluates.
  const std::u16string fits = std::u16string(200, u'(') + u"1" + std::u16string(200, u')');
  EXPECT_TRUE(EvaluateScriptExpression(fits, u"", {}, nullptr, v));
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlScriptEvaluator, HundredThousandNegationsFailWithinTheDepthLimit) {
  const double start = zef::test::CpuSeconds();
  auto& work = zef::html::detail::ScriptWork();
  work = {};
  TSimpleEventValue v;
  EXPECT_FALSE(EvaluateScriptExpression(std::u16string(100000, u'!') + u"1", u"", {}, nullptr, v));
  EXPECT_LE(work.DeepestLevel, kScriptMaxNestingDepth + 1);
  EXPECT_LE(work.Levels, static_cast<uint64_t>(kScriptMaxNestingDepth) + 1);
  EXPECT_TRUE(EvaluateScriptExpression(std::u16string(200, u'!') + u"1", u"", {}, nullptr, v));
  // An even number of negations gives back the truthiness of 1, so 200 of them must end in true.
  EXPECT_TRUE(v.BooleanValue);
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlScriptEvaluator, StringsStopAtTheirLimit) {
  const double start = zef::test::CpuSeconds();
  // A literal of exactly the limit reads; one unit more fails.
  TSimpleEventValue v;
  EXPECT_TRUE(EvaluateScriptExpression(u"'" + std::u16string(kScriptMaxStringLength, u'a') + u"'.length", u"", {},
                                       nullptr, v));
  EXPECT_EQ(v.NumberValue, static_cast<double>(kScriptMaxStringLength));
  EXPECT_FALSE(EvaluateScriptExpression(u"'" + std::u16string(kScriptMaxStringLength + 1, u'a') + u"'", u"", {},
                                        nullptr, v));
  // s = s + s in a loop: the doubling that would pass the limit fails and s keeps its value.
  TSimpleEventEnvironment env;
  ASSERT_TRUE(MakeScriptString(u"ab", v));
  ASSERT_TRUE(env.Assign(u"s", v, true));
  int rounds = 0;
  while (EvaluateScriptExpression(u"s + s", u"", {}, &env, v)) {
    // Reached only when the evaluation succeeded, so the doubling that fails leaves s with its
    // last value.
    ASSERT_TRUE(env.Assign(u"s", v, false));
    ASSERT_LT(++rounds, 64);
  }
  // The string starts with 2 units and doubles each round, so 19 rounds give 1,048,576 units,
  // which is exactly the limit. The twentieth doubling would pass it.
  EXPECT_EQ(rounds, 19);
  ASSERT_TRUE(env.TryGetValue(u"s", v));
  EXPECT_EQ(v.StringValue.size(), kScriptMaxStringLength);
  // A chain of 100,000 "+" writes each code unit of its result about once.
  std::u16string chain = u"'x'";
  for (int i = 0; i < 100000; ++i) chain += u" + 'ab'";
  // Cleared here so that the doublings above do not count towards the bound on written units.
  zef::html::detail::ScriptWork() = {};
  ASSERT_TRUE(EvaluateScriptExpression(chain, u"", {}, nullptr, v));
  EXPECT_EQ(v.StringValue.size(), 200001u);
  // The result has 1 + 2 * 100,000 units. Copying the whole left side again at each + would write
  // about 10,000,000,000 units instead.
  EXPECT_LE(zef::html::detail::ScriptWork().StringUnits, 200001u);
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerJavaScriptEngine_Evaluator_test
