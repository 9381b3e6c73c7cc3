// Script values and scopes: number text (also against C's "%.15G" over a million doubles), the
// decimal reader, equality and arithmetic as expressions see them, and the scopes with their
// dead zone.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Values_test {

using zef::test::html::U;
using zef::test::html::U8;

// The value's source text, or FAIL.
std::string Eval(const std::string& AText, TSimpleEventEnvironment* AEnv = nullptr) {
  TSimpleEventValue v;
  // A string result can't be mistaken for the failure word: strings come back in quotes, so 'FAIL'
  // as script gives "FAIL" with the quotes kept.
  if (!EvaluateScriptExpression(U(AText), u"e", THtmlViewerDomEventResult(), AEnv, v)) return "FAIL";
  return U8(ScriptValueToSourceText(v));
}

// Sets the double directly, with no parse in between, so the value never carries the text of a
// literal as the 1.50 below does.
TSimpleEventValue Number(double d) {
  TSimpleEventValue v;
  SetScriptNumberValue(v, d);
  return v;
}

// The rows pin where the notation changes: 1e20 is written out in full but 1e21 gets an exponent,
// and 0.00001 stays plain while 0.0000001 becomes 1e-7. Negative zero loses its sign, and 0.1 +
// 0.2 needs all 17 digits to read back as the same double.
TEST(HtmlScriptValues, NumberTextIsTheBrowsers) {
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {1.50, "1.5"},          {1e21, "1e+21"},      {0.0001, "0.0001"},  {0.00001, "0.00001"},
      {0.0000001, "1e-7"},    {123456789012345.0, "123456789012345"},    {1e15, "1000000000000000"},
      {100, "100"},           {-0.5, "-0.5"},       {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"},              {0.00000015, "1.5e-7"},
      {0, "0"},               {-0.0, "0"},          {999999999999999.9, "999999999999999.9"},
      {999999999999876500000.0, "999999999999876500000"}, {-1e-300, "-1e-300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"}, {5e-324, "5e-324"},
      {std::nan(""), "NaN"},  {HUGE_VAL, "Infinity"}, {-HUGE_VAL, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(FormatScriptNumber(c.Value)), c.Text) << c.Value;
  // Literals keep their text but convert by value.
  TSimpleEventValue v;
  ASSERT_TRUE(EvaluateScriptExpression(u"1.50", u"", {}, nullptr, v));
  EXPECT_EQ(v.StringValue, u"1.50");
  EXPECT_EQ(ScriptValueToString(v), u"1.5");
}

// Random bit patterns cover every magnitude, random short decimals the rounding edges: every
// text reads back as its double, with the shortest digits std::to_chars finds.
TEST(HtmlScriptValues, NumberTextRoundTripsOverAMillionDoubles) {
  // The fixed seed gives one build the same doubles on every run, so a failure can be repeated.
  std::mt19937_64 rng(161);
  std::uniform_int_distribution<int> digits(1, 17), exponent(-30, 30);
  for (int i = 0; i < 1000000; ++i) {
    double d;
    if (i % 2 == 0) {
      const uint64_t bits = rng();
      std::memcpy(&d, &bits, sizeof d);
      // Infinities and NaN have no digits to compare. Zero is left to the table above: stripping
      // leading zeros below would empty its text while to_chars keeps "0".
      if (!std::isfinite(d) || d == 0) continue;
    } else {
      // An integer of up to 17 digits is divided by 10^1 to 10^17, then scaled by 10^-30 to 10^30.
      d = static_cast<double>(rng() % 100000000000000000ull) / std::pow(10.0, digits(rng)) *
          std::pow(10.0, exponent(rng));
      // Only a drawn integer of 0 ends here; the smallest other result is about 1e-47, far above
      // underflow.
      if (d == 0) continue;
    }
    const std::string got = U8(FormatScriptNumber(d));
    double back = 0;
    // The result code isn't needed: d is never 0 here, so text that can't be read leaves back at 0
    // and fails the comparison.
    std::from_chars(got.data(), got.data() + got.size(), back);
    char buf[64];
    // Without a precision argument to_chars writes the shortest digits that round-trip, and the
    // scientific form puts them all before the 'e'.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string want(buf, r.ptr), mine;
    want = want.substr(0, want.find('e'));
    std::erase(want, '.');
    std::erase(want, '-');
    // Both sides are reduced to bare significant digits, since the notations differ: 0.00015 gives
    // 000015 and then 15, and to_chars' 1.5e-04 gives 15 as well. The magnitude lost here is
    // covered by comparing back with d.
    for (char c : got.substr(0, got.find('e')))
      if (c >= '0' && c <= '9') mine += c;
    mine.erase(0, std::min(mine.find_first_not_of('0'), mine.size()));
    while (mine.size() > 1 && mine.back() == '0') mine.pop_back();
    while (want.size() > 1 && want.back() == '0') want.pop_back();
    // Stops at the first mismatch, as a broken formatter would otherwise report up to a million of
    // them.
    if (back != d || mine != want) {
      ADD_FAILURE() << "bits of " << want << ": " << got;
      break;
    }
  }
}

// The reader takes spaces around a number but no tab, and the words nan and inf in any case,
// though nan without a sign. Underflow such as 1e-400 succeeds with 0, while overflow such as
// 1e400 is refused.
TEST(HtmlScriptValues, DecimalReaderAndConversions) {
  const struct {
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {"12", true, 12},      {" -1.5e2 ", true, -150}, {"+.5", true, 0.5},  {"5.", true, 5},
      {"1e-400", true, 0},   {"nan", true, NAN},       {"-Inf", true, -HUGE_VAL}, {"+INF", true, HUGE_VAL},
      {"1e400", false, 0},   {"0x10", false, 0},       {"1e", false, 0},    {".", false, 0},
      {"1.2.3", false, 0},   {"\t1", false, 0},        {"", false, 0},      {"1 2", false, 0},
      {"-nan", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value no row expects, because rejected text must store 0 as well and not leave
    // the variable alone.
    double v = -7;
    EXPECT_EQ(TryReadScriptDecimal(U(c.Text), v), c.Ok) << c.Text;
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct read.
    if (c.Ok && std::isnan(c.Value)) EXPECT_TRUE(std::isnan(v)) << c.Text;
    else EXPECT_EQ(v, c.Value) << c.Text;
  }
  // Strings are trimmed of all control characters first; an empty one is 0.
  TSimpleEventValue s;
  // The tab and newline matter: the reader alone refuses "\t1", so the conversion has to trim
  // before it calls for a number.
  ASSERT_TRUE(MakeScriptString(u"\t 7 \n", s));
  double d = 0;
  EXPECT_TRUE(TryScriptValueToNumber(s, d));
  EXPECT_EQ(d, 7);
  ASSERT_TRUE(MakeScriptString(u"  ", s));
  // d still holds 7 from the previous conversion, so the 0 checked next must have been written by
  // this call.
  EXPECT_TRUE(TryScriptValueToNumber(s, d));
  EXPECT_EQ(d, 0);
  TSimpleEventValue undefinedValue;
  EXPECT_FALSE(TryScriptValueToNumber(undefinedValue, d));
}

// Several rows differ from standard JavaScript and have to stay that way: true == 1 is false,
// dividing by zero fails instead of giving Infinity, and NaN satisfies <= and >= but not <. Two
// strings compare as text, so '10' < '9' holds, while a number on one side makes it numeric, so 10
// < '9' doesn't.
TEST(HtmlScriptValues, EqualityArithmeticAndComparison) {
  TSimpleEventEnvironment env;
  TSimpleEventValue arr, undef;
  ASSERT_TRUE(EvaluateScriptExpression(u"[1]", u"", {}, nullptr, arr));
  // The last argument lets Assign create a name that no scope holds yet; with false the call would
  // fail.
  ASSERT_TRUE(env.Assign(u"a", arr, true));
  // Binding u to undefined makes "u + 1" fail because of the value and not because the name is
  // missing.
  ASSERT_TRUE(env.Assign(u"u", undef, true));
  const std::pair<const char*, const char*> cases[] = {
      {"1 == '1'", "true"},          {"1 === '1'", "false"},        {"null == undefined", "true"},
      {"null === undefined", "false"}, {"true == 1", "false"},      {"true == 'true'", "false"},
      {"+'nan' == +'nan'", "false"}, {"0 == -0", "true"},           {"1 == ' 1 '", "true"},
      {"1 == '\\t1'", "false"},      {"[1] == [1]", "false"},       {"a == a", "true"},
      {"a === a", "true"},           {"Set == SET", "true"},        {"'A' == 'a'", "false"},
      {"null + 1", "1"},             {"u + 1", "FAIL"},             {"'5' * '2'", "10"},
      {"'5' + 2", "\"52\""},         {"5 / 0", "FAIL"},             {"5 % 0", "FAIL"},
      {"-7 % 3", "-1"},              {"7.5 % 2", "1.5"},            {"1 / 3", "0.3333333333333333"},
      {"true + true", "2"},          {"'x' + [1, 2]", "\"x[1, 2]\""}, {"'' + new Error()", "\"Error\""},
      {"'' + new TypeError('bad')", "\"TypeError: bad\""},          {"'' + {a:1}", "\"[object Object]\""},
      {"'' + new Set()", "\"[object Set]\""},                       {"'' + [1].values()", "\"[object Array Iterator]\""},
      {"'10' < '9'", "true"},        {"10 < '9'", "false"},         {"+'nan' <= 1", "true"},
      {"+'nan' >= 1", "true"},       {"+'nan' < 1", "false"},       {"'a' < 1", "FAIL"},
      {"null < 1", "true"},          {"'b' >= 'b'", "true"},        {"[1] < 2", "FAIL"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Eval(text, &env), want) << text;
}

TEST(HtmlScriptValues, SourceTextReadsBackToAnEqualValue) {
  TSimpleEventValue s;
  ASSERT_TRUE(MakeScriptString(u"a\\\"b\r\n\t", s));
  EXPECT_EQ(ScriptValueToSourceText(s), u"\"a\\\\\\\"b\\r\\n\\t\"");
  TSimpleEventValue back;
  ASSERT_TRUE(EvaluateScriptExpression(ScriptValueToSourceText(s), u"", {}, nullptr, back));
  EXPECT_TRUE(TSimpleEventConditionParser::ValuesEqual(s, back, true));
  // A Set, Map or error comes back as a new one; an iterator as a fresh iterator over its items.
  const std::pair<const char*, const char*> cases[] = {
      {"new Set([1,'a'])", "new Set([1,\"a\"])"},
      {"new Map([[1,true]])", "new Map([[1,true]])"},
      {"new RangeError('x\\ny')", "new RangeError(\"x\ny\")"},
      {"new Map([[1,2]]).entries()", "[[1,2]].values()"},
      {"Object", "Object"},
  };
  // The second Eval checks that the text is a fixed point: reading it back and writing it again
  // must change nothing. For the map iterator, [[1,2]].values() has to reproduce itself, not the
  // entries() call it came from.
  for (const auto& [text, want] : cases) {
    const std::string src = Eval(text);
    EXPECT_EQ(src, want) << text;
    EXPECT_EQ(Eval(src), want) << text;
  }
  TSimpleEventValue n = Number(-2.5);
  EXPECT_EQ(ScriptValueToSourceText(n), u"-2.5");
}

TEST(HtmlScriptValues, IdentitiesAreFreshPerLiteralAndKeptByCopies) {
  TSimpleEventEnvironment env;
  TSimpleEventValue first, second;
  ASSERT_TRUE(EvaluateScriptExpression(u"[1, 2]", u"", {}, nullptr, first));
  ASSERT_TRUE(EvaluateScriptExpression(u"[1, 2]", u"", {}, nullptr, second));
  EXPECT_NE(first.ReferenceId, 0u);
  // Identities are handed out in rising order, so two literals with the same text still differ in
  // ReferenceId and compare unequal.
  EXPECT_GT(second.ReferenceId, first.ReferenceId);
  EXPECT_FALSE(TSimpleEventConditionParser::ValuesEqual(first, second, false));
  ASSERT_TRUE(env.Assign(u"x", first, true));
  EXPECT_EQ(Eval("x === x", &env), "true");
  // A runtime array holds its items' source text: an object item read twice is two objects.
  ASSERT_TRUE(env.Assign(u"o", TSimpleEventValue(), true));
  EXPECT_EQ(Eval("Array.from([{a:1}])", &env), "[{a:1}]");
  EXPECT_EQ(Eval("Array.from([{a:1}])[0] == Array.from([{a:1}])[0]", &env), "false");
  // An array literal holding a name reads that name's current value.
  ASSERT_TRUE(env.Assign(u"n", Number(1), true));
  TSimpleEventValue holder;
  // This literal is evaluated with the environment because it names n. The array keeps the name
  // and not the 1 that n held then, so h[0] follows the later assignment and gives 2.
  ASSERT_TRUE(EvaluateScriptExpression(u"[n]", u"", {}, &env, holder));
  ASSERT_TRUE(env.Assign(u"h", holder, true));
  ASSERT_TRUE(env.Assign(u"n", Number(2), true));
  EXPECT_EQ(Eval("h[0]", &env), "2");
}

TEST(HtmlScriptValues, ScopesAndTheDeadZone) {
  TSimpleEventEnvironment env;
  const TSimpleEventValue one = Number(1), two = Number(2);
  TSimpleEventValue v;
  // A repeated var without initializer keeps its value; let twice in one block fails.
  EXPECT_TRUE(env.PredeclareBinding(u"v", sebkVar));
  // Predeclaring enters the name ahead of its statement, and DeclareBinding then runs the
  // statement. The last argument says whether there is an initializer: with false, the value two
  // passed further down is ignored and v stays 1.
  EXPECT_TRUE(env.DeclareBinding(u"v", one, sebkVar, true));
  EXPECT_TRUE(env.PredeclareBinding(u"v", sebkVar));
  EXPECT_TRUE(env.DeclareBinding(u"v", two, sebkVar, false));
  ASSERT_TRUE(env.TryGetValue(u"v", v));
  EXPECT_EQ(v.NumberValue, 1);
  EXPECT_TRUE(env.PredeclareBinding(u"l", sebkLet));
  EXPECT_FALSE(env.PredeclareBinding(u"l", sebkLet));
  // Redeclaring a let as var may be refused by either step; DeclareBinding runs only if the first
  // call lets the name through.
  EXPECT_FALSE(env.PredeclareBinding(u"l", sebkVar) && env.DeclareBinding(u"l", one, sebkVar, true));
  EXPECT_FALSE(env.DeclareBinding(u"c", one, sebkConst, false));
  // The dead zone: reading or assigning before the declaration ran fails and sets the flag.
  EXPECT_FALSE(env.TryGetValue(u"l", v));
  // v held the number 1 from the read above, so a failed read must reset its output as well.
  EXPECT_EQ(v.Kind, sevUndefined);
  EXPECT_TRUE(env.HadUninitializedAccess());
  // The flag stays set until cleared. Without this the next check would pass on the old access.
  env.ClearAccessError();
  // Permission to create doesn't get round the dead zone, as the name l already exists in this
  // scope.
  EXPECT_FALSE(env.Assign(u"l", one, true));
  EXPECT_TRUE(env.HadUninitializedAccess());
  env.ClearAccessError();
  EXPECT_EQ(Eval("l + 1", &env), "FAIL");
  EXPECT_TRUE(env.HadUninitializedAccess());
  env.ClearAccessError();
  EXPECT_TRUE(env.DeclareBinding(u"l", two, sebkLet, true));
  // A let can be initialized once only; the refused repeat isn't a dead zone access and leaves the
  // flag unset.
  EXPECT_FALSE(env.DeclareBinding(u"l", two, sebkLet, true));
  EXPECT_EQ(Eval("l + 1", &env), "3");
  EXPECT_FALSE(env.HadUninitializedAccess());
  // Const refuses Assign but takes a changed composite through MutateValue.
  EXPECT_TRUE(env.PredeclareBinding(u"k", sebkConst));
  EXPECT_TRUE(env.DeclareBinding(u"k", one, sebkConst, true));
  EXPECT_FALSE(env.Assign(u"k", two, false));
  EXPECT_TRUE(env.MutateValue(u"k", two));
  EXPECT_FALSE(env.MutateValue(u"nowhere", two));
  // Blocks shadow; created names go to the global scope and outlive the blocks.
  env.EnterBlock();
  EXPECT_TRUE(env.PredeclareBinding(u"l", sebkLet));
  EXPECT_TRUE(env.DeclareBinding(u"l", Number(10), sebkLet, true));
  env.EnterBlock();
  EXPECT_FALSE(env.Assign(u"g", one, false));
  // g is created from two blocks down yet lands in the global scope, which is why it can still be
  // read after both are left.
  EXPECT_TRUE(env.Assign(u"g", one, true));
  EXPECT_EQ(Eval("l", &env), "10");
  env.LeaveBlock();
  env.LeaveBlock();
  EXPECT_EQ(Eval("l", &env), "2");
  EXPECT_EQ(Eval("g", &env), "1");
  // This call has no matching EnterBlock. The global scope must survive it, so the count stays at
  // 1 and g keeps its value.
  env.LeaveBlock();
  EXPECT_EQ(env.ScopeCount(), 1u);
  EXPECT_EQ(Eval("g", &env), "1");
}

}  // namespace uHtmlViewerJavaScriptEngine_Values_test
