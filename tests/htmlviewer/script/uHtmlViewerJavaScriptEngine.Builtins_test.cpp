// Composite texts and the built-in objects: splitting and reading array and object texts, the
// members of Object, Array, errors, Sets, Maps and iterators, indexing, and the collection limits
// as failures that leave the receiver unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Builtins_test {

using zef::test::html::U;
using zef::test::html::U8;

// Evaluates the text without an event name and with a default event, then writes the result back
// as source text. Strings therefore come back in quotes, so a script string spelled FAIL would
// read "\"FAIL\"" and cannot be mistaken for the bare FAIL that marks a refused evaluation.
std::string Eval(const std::string& AText, TSimpleEventEnvironment* AEnv = nullptr) {
  TSimpleEventValue v;
  if (!EvaluateScriptExpression(U(AText), u"", THtmlViewerDomEventResult(), AEnv, v)) return "FAIL";
  return U8(ScriptValueToSourceText(v));
}

// The expression is evaluated in the environment it is stored into, so it may use names bound
// earlier. A failing ASSERT returns from this helper only: the calling test records the failure
// and runs on with the name unbound.
void Bind(TSimpleEventEnvironment& AEnv, const char16_t* AName, const std::u16string& AExpression) {
  TSimpleEventValue v;
  ASSERT_TRUE(EvaluateScriptExpression(AExpression, u"", {}, &AEnv, v)) << U8(AExpression);
  ASSERT_TRUE(AEnv.Assign(AName, v, true));
}

TEST(HtmlScriptCollections, SplitsTopLevelListsAndReadsLiterals) {
  const struct {
    const char* Text;
    bool Ok;
    // Compared for the failing rows too, so a refused text must leave the list empty. A comma at
    // the very end adds no item, but a blank after it does: "1," gives one item and "1, " gives
    // two, the second one empty.
    std::vector<std::string> Items;
  } splits[] = {
      {"1,,3", true, {"1", "", "3"}},          {"1,", true, {"1"}},
      {"1, ", true, {"1", ""}},                {"  ", true, {}},
      {"f(1,2), [3,4], {a:5,b:6}", true, {"f(1,2)", "[3,4]", "{a:5,b:6}"}},
      {"'a,b', \"c,\\\"d\"", true, {"'a,b'", "\"c,\\\"d\""}},
      {"(1", false, {}},                       {"1)", false, {}},
      {"'open", false, {}},                    {"], [", false, {}},
  };
  for (const auto& c : splits) {
    std::vector<std::u16string> items;
    EXPECT_EQ(SplitScriptTopLevelList(U(c.Text), items), c.Ok) << c.Text;
    std::vector<std::string> got;
    for (const auto& i : items) got.push_back(U8(i));
    EXPECT_EQ(got, c.Items) << c.Text;
  }
  // Positions count from 1, and 0 means no colon was found. The colon inside the quotes is passed
  // over and the one at index 6 is reported as 7. The colon of a conditional counts like any
  // other, and an unmatched closing bracket ends the search with 0.
  EXPECT_EQ(FindScriptTopLevelColon(u"'a:b' : {c:d}"), 7u);
  EXPECT_EQ(FindScriptTopLevelColon(u"a ? b : c"), 7u);
  EXPECT_EQ(FindScriptTopLevelColon(u") : 1"), 0u);

  // Holes travel as presence flags and format back unchanged.
  std::vector<TSimpleEventValue> values;
  // Runs parallel to values: the hole at index 1 still takes a slot in both lists, and only its
  // false flag tells it from an element that is undefined.
  std::vector<bool> present;
  ASSERT_TRUE(EvaluateScriptArrayLiteral(u"[1,,3]", u"", {}, nullptr, values, present));
  EXPECT_EQ(present, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(FormatScriptArrayText(values, present), u"[1,,3]");
  for (const char16_t* bad : {u"[...a]", u"[1", u"1]", u"[", u"[nope]"})
    EXPECT_FALSE(EvaluateScriptArrayLiteral(bad, u"", {}, nullptr, values, present)) << U8(bad);

  TSimpleEventEnvironment env;
  Bind(env, u"a", u"7");
  std::vector<std::u16string> keys;
  // A repeated key keeps its first position and takes the last value. Here a is 1, then 4, and
  // then the shorthand reads the variable a, so values[0] is 7. A numeric key is normalised as a
  // number, which turns 1.50 into 1.5.
  ASSERT_TRUE(EvaluateScriptObjectLiteral(u"{a: 1, 'q k': 2, 1.50: 3, a: 4, a}", u"", {}, &env, keys, values));
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"a", u"q k", u"1.5"}));
  EXPECT_EQ(ScriptValueToSourceText(values[0]), u"7");
  for (const char16_t* bad : {u"{...a}", u"{[k]: 1}", u"{f() {}}", u"{a:}", u"{:1}", u"{get a() {}}",
                              u"{1x: 2}", u"{a b: 1}"})
    EXPECT_FALSE(EvaluateScriptObjectLiteral(bad, u"", {}, &env, keys, values)) << U8(bad);
}

TEST(HtmlScriptCollections, IterablesMapsAndSameValue) {
  std::vector<TSimpleEventValue> values, keys;
  std::vector<bool> present;
  TSimpleEventValue s;
  // A string expands to one item per character, so 256 characters just fit the item limit and 257
  // are refused as a whole, not cut short.
  ASSERT_TRUE(MakeScriptString(std::u16string(256, u'x'), s));
  EXPECT_TRUE(ExpandScriptIterable(s, u"", {}, nullptr, values, present));
  EXPECT_EQ(values.size(), 256u);
  ASSERT_TRUE(MakeScriptString(std::u16string(257, u'x'), s));
  EXPECT_FALSE(ExpandScriptIterable(s, u"", {}, nullptr, values, present));
  // An iterator with cursor 2 expands to the items it has not returned yet.
  TSimpleEventValue it;
  ASSERT_TRUE(EvaluateScriptExpression(u"[1,2,3,4,5].values()", u"", {}, nullptr, it));
  it.NumberValue = 2;
  ASSERT_TRUE(ExpandScriptIterable(it, u"", {}, nullptr, values, present));
  EXPECT_EQ(FormatScriptArrayText(values, present), u"[3,4,5]");
  // A cursor past the end is a finished iterator, not an error: the call succeeds and has to clear
  // the three items left in values by the previous call.
  it.NumberValue = 99;
  ASSERT_TRUE(ExpandScriptIterable(it, u"", {}, nullptr, values, present));
  EXPECT_TRUE(values.empty());

  TSimpleEventValue map;
  map.Kind = sevMap;
  // A Map keeps its entries as the text of an array of pairs. Elements after the second are
  // ignored, an entry with fewer than two is refused, and a hole in the key's place counts as an
  // element and reads as undefined.
  map.StringValue = u"[[1,2,3]]";
  ASSERT_TRUE(DecodeScriptMapEntries(map, u"", {}, nullptr, keys, values));
  EXPECT_EQ(ScriptValueToSourceText(keys[0]) + u"=" + ScriptValueToSourceText(values[0]), u"1=2");
  map.StringValue = u"[[1]]";
  EXPECT_FALSE(DecodeScriptMapEntries(map, u"", {}, nullptr, keys, values));
  map.StringValue = u"[[,2]]";
  ASSERT_TRUE(DecodeScriptMapEntries(map, u"", {}, nullptr, keys, values));
  EXPECT_EQ(keys[0].Kind, sevUndefined);

  // Sameness needs equal kinds, so 1 and '1' differ. Two arrays evaluated separately differ
  // although both read [1], while an array is the same as itself. NaN does not match even itself.
  TSimpleEventValue one, oneText, a, b, nan;
  SetScriptNumberValue(one, 1);
  ASSERT_TRUE(MakeScriptString(u"1", oneText));
  SetScriptNumberValue(nan, std::nan(""));
  ASSERT_TRUE(EvaluateScriptExpression(u"[1]", u"", {}, nullptr, a));
  ASSERT_TRUE(EvaluateScriptExpression(u"[1]", u"", {}, nullptr, b));
  EXPECT_FALSE(ScriptValuesSame(one, oneText));
  EXPECT_FALSE(ScriptValuesSame(a, b));
  EXPECT_TRUE(ScriptValuesSame(a, a));
  EXPECT_FALSE(ScriptValuesSame(nan, nan));
}

TEST(HtmlScriptBuiltins, MembersOfTheBuiltInObjects) {
  TSimpleEventEnvironment env;
  // The fixtures hold duplicates on purpose. In o the key a stays first but ends as 3, st drops
  // the second 1 and keeps '1' as a separate member, and mp ends with 'b' under the key 1. The
  // middle element of arr is a hole.
  Bind(env, u"o", u"{a: 1, b: 2, a: 3}");
  Bind(env, u"arr", u"[1, , 3]");
  Bind(env, u"st", u"new Set([1, 1, '1'])");
  Bind(env, u"mp", u"new Map([[1, 'a'], [1, 'b'], ['k', true]])");
  Bind(env, u"err", u"new TypeError('bad')");
  // The rows only read the shared bindings. at(-1) counts from the end and gives 3, while [-1] is
  // simply out of range. An index may be off by a tiny rounding error, so 2.0000000000001 reads
  // element 2 but 2.00001 fails. Member names of the built-in objects match in either case,
  // whereas the keys of a plain object must match exactly, so o.A is undefined.
  const std::pair<const char*, const char*> cases[] = {
      // Object and Array
      {"Object.keys(o)", "[\"a\",\"b\"]"},     {"Object.values(o)", "[3,2]"},
      {"Object.entries(o)", "[[\"a\",3],[\"b\",2]]"}, {"OBJECT.KEYS(o)", "[\"a\",\"b\"]"},
      {"Object.keys(arr)", "FAIL"},            {"Object.keys(mp)", "FAIL"},          {"Object.keys()", "FAIL"},
      {"Object.assign(o)", "FAIL"},            {"Array.from('abc')", "[\"a\",\"b\",\"c\"]"},
      {"Array.from(st)", "[1,\"1\"]"},         {"Array.from(arr)", "[1,undefined,3]"},
      {"Array.from(5)", "FAIL"},               {"Array.isArray(arr)", "FAIL"},
      // arrays
      {"arr.length", "3"},                     {"arr.at(1)", "undefined"},            {"arr[1]", "undefined"},
      {"arr.at(-1)", "3"},                     {"arr[-1]", "undefined"},              {"arr.at(1.5)", "FAIL"},
      {"arr.at('2')", "3"},                    {"arr.at(9)", "undefined"},            {"arr['1']", "undefined"},
      {"arr['x']", "FAIL"},                    {"arr['0x2']", "3"},                   {"arr['$2']", "3"},
      {"arr[' 2']", "3"},                      {"arr['2 ']", "FAIL"},                 {"arr[2.00001]", "FAIL"},
      {"arr[2.0000000000001]", "3"},
      {"arr.keys()", "[0,1,2].values()"},      {"arr.entries()", "[[0,1],[1,undefined],[2,3]].values()"},
      {"arr.push(1)", "FAIL"},                 {"arr.LENGTH", "3"},
      // strings
      {"'abc'.length", "3"},                   {"'abc'[1]", "\"b\""},                 {"'abc'[5]", "undefined"},
      {"'abc'.toUpperCase()", "FAIL"},         {"'abc'.length()", "FAIL"},
      // Sets
      {"st.size", "2"},                        {"st.has('1')", "true"},               {"st.has(2)", "false"},
      {"st.SIZE", "2"},                        {"st.entries()", "[[1,1],[\"1\",\"1\"]].values()"},
      {"new Set([1], [2])", "FAIL"},           {"new Set(5)", "FAIL"},
      // Maps
      {"mp.size", "2"},                        {"mp.get(1)", "\"b\""},                {"mp.get('1')", "undefined"},
      {"mp.has('k')", "true"},                 {"mp.keys()", "[1,\"k\"].values()"},
      {"new Map([1])", "FAIL"},                {"new Map([[1]])", "FAIL"},            {"new Map([[1, 2, 3]]).get(1)", "2"},
      {"new Map([[1, 2]], 3)", "FAIL"},
      // errors
      {"err.name", "\"TypeError\""},           {"err.message", "\"bad\""},            {"err.toString()", "\"TypeError: bad\""},
      {"err.stack", "FAIL"},                   {"new Error(undefined).message", "\"\""},
      {"new AggregateError([1], 'all').message", "\"all\""},                          {"RangeError('r')", "new RangeError(\"r\")"},
      {"Set(1)", "FAIL"},                      {"Object()", "FAIL"},
      // plain objects
      {"o.a", "3"},                            {"o.A", "undefined"},                  {"o['b']", "2"},
      {"o[1]", "undefined"},                   {"o.hasOwnProperty('a')", "true"},     {"o.hasOwnProperty('c')", "false"},
      {"{1: 'x'}[1]", "\"x\""},                {"o.toString()", "FAIL"},
      // no members at all
      {"(1).x", "FAIL"},                       {"true.x", "FAIL"},                    {"null.x", "FAIL"},
      {"undefined[0]", "FAIL"},                {"st[0]", "FAIL"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Eval(text, &env), want) << text;
}

TEST(HtmlScriptBuiltins, AddAndSetChangeTheReceiverWithinTheLimits) {
  TSimpleEventEnvironment env;
  Bind(env, u"s", u"new Set()");
  Bind(env, u"m", u"new Map()");
  TSimpleEventValue before;
  ASSERT_TRUE(env.TryGetValue(u"s", before));
  EXPECT_EQ(Eval("s.add(1)", &env), "new Set([1])");
  EXPECT_EQ(Eval("s.add(1)", &env), "new Set([1])");
  EXPECT_EQ(Eval("m.set('a', 1).set('a', 2).get('a')", &env), "2");
  EXPECT_EQ(Eval("m", &env), "new Map([[\"a\",2]])");
  TSimpleEventValue after;
  ASSERT_TRUE(env.TryGetValue(u"s", after));
  // Storing the changed Set back replaces its text but must keep its identity, because objects are
  // compared by reference and not by content.
  EXPECT_EQ(after.ReferenceId, before.ReferenceId);

  // 256 members fill a Set: one more fails and leaves the variable as it was.
  for (int i = 2; i <= 256; ++i) ASSERT_EQ(Eval("s.add(" + std::to_string(i) + ").size", &env), std::to_string(i));
  ASSERT_TRUE(env.TryGetValue(u"s", before));
  EXPECT_EQ(Eval("s.add(257)", &env), "FAIL");
  // A full Set still accepts a member it already has, since nothing is added. Only a new member
  // runs into the limit.
  EXPECT_EQ(Eval("s.add(256).size", &env), "256");
  ASSERT_TRUE(env.TryGetValue(u"s", after));
  EXPECT_EQ(after.StringValue, before.StringValue);
  // The Map already holds 'a', so 255 further keys fill it to 256. The key 256 is then refused,
  // while setting the existing key 1 only replaces its value and still works.
  for (int i = 1; i <= 255; ++i) ASSERT_NE(Eval("m.set(" + std::to_string(i) + ", 0)", &env), "FAIL");
  EXPECT_EQ(Eval("m.set(256, 0)", &env), "FAIL");
  EXPECT_EQ(Eval("m.set(1, 1).get(1)", &env), "1");

  // Written texts stay within 65,536 characters.
  Bind(env, u"big", u"new Set()");
  const std::string chunk(3000, 'w');
  std::string result;
  int added = 0;
  while ((result = Eval("big.add('" + chunk + std::to_string(added) + "').size", &env)) != "FAIL") ++added;
  // The first ten members take 3,003 characters each with their quotes and one digit, the next
  // eleven take 3,004. With 20 commas and 2 brackets that makes 63,096 characters, and a 22nd
  // member would bring the text to 66,101.
  EXPECT_EQ(added, 21);
  ASSERT_TRUE(env.TryGetValue(u"big", after));
  EXPECT_LE(after.StringValue.size(), kScriptMaxCollectionText);
}

// ---- Hostile input ----

TEST(HtmlScriptBuiltins, TwoHundredFiftySevenSetMembersAreRefused) {
  std::string items = "[";
  for (int i = 0; i < 257; ++i) items += (i ? "," : "") + std::to_string(i);
  items += "]";
  EXPECT_EQ(Eval("new Set(" + items + ")"), "FAIL");
  EXPECT_EQ(Eval("new Map(" + items + ")"), "FAIL");
  EXPECT_EQ(Eval(items + ".keys()"), "FAIL");
  EXPECT_EQ(Eval("Array.from(" + items + ")"), "FAIL");
  // The member limit applies to building a collection or iterator from the array. Asking the same
  // array for its length is still allowed.
  EXPECT_EQ(Eval(items + ".length"), "257");
}

TEST(HtmlScriptBuiltins, ArrayTextNestedThirtyThousandDeep) {
  const double start = zef::test::CpuSeconds();
  const std::u16string nested = std::u16string(30000, u'[') + u"1" + std::u16string(30000, u']');
  TSimpleEventEnvironment env;
  // A reference to the engine's own work counters, so they can be cleared before a step and read
  // after it without fetching them again.
  auto& work = zef::html::detail::ScriptWork();
  work = {};
  // The literal is kept as text; reading it evaluates one level at a time.
  Bind(env, u"a", nested);
  EXPECT_EQ(Eval("a.length", &env), "1");
  EXPECT_EQ(Eval("a[0][0][0].length", &env), "1");
  EXPECT_EQ(Eval("Array.from(a).length", &env), "1");
  EXPECT_LE(work.DeepestLevel, 8);
  EXPECT_LE(work.Evaluations, 20u);
  // Nesting that each read has to evaluate stops at the depth limit.
  Bind(env, u"p", u"[" + std::u16string(30000, u'(') + u"1" + std::u16string(30000, u')') + u"]");
  // Cleared after Bind, so the bounds below cover the read alone. Binding succeeds because the
  // parentheses are still plain text inside the array; they are evaluated only when p[0] asks for
  // the element.
  work = {};
  EXPECT_EQ(Eval("p[0]", &env), "FAIL");
  EXPECT_LE(work.DeepestLevel, kScriptMaxNestingDepth + 1);
  EXPECT_TRUE(zef::test::NoHang(start));
}

// A composite whose element text reads the composite itself: every read nests one evaluation
// deeper, and the depth limit ends it.
TEST(HtmlScriptBuiltins, SelfReadingCompositesStopAtTheDepthLimit) {
  const double start = zef::test::CpuSeconds();
  TSimpleEventEnvironment env;
  TSimpleEventValue v;
  v.Kind = sevArray;
  v.ReferenceId = NextScriptReferenceId();
  // Built by hand because the element refers to the variable that will hold it. Reading a[0]
  // evaluates the text a[0], which reads the same element again.
  v.StringValue = u"[a[0]]";
  ASSERT_TRUE(env.Assign(u"a", v, true));
  // Only the kind and the text change here, so the object carries the same ReferenceId as the
  // array. That does not matter, as no row compares the two.
  v.Kind = sevObject;
  v.StringValue = u"{k: o.k}";
  ASSERT_TRUE(env.Assign(u"o", v, true));
  for (const char* text : {"a[0]", "a.at(0)", "Array.from(a)", "o.k", "o['k']", "Object.keys(o)"}) {
    auto& work = zef::html::detail::ScriptWork();
    work = {};
    EXPECT_EQ(Eval(text, &env), "FAIL") << text;
    EXPECT_LE(work.DeepestLevel, kScriptMaxNestingDepth + 1) << text;
    // Depth alone would not show repeated work. One evaluation per level stays within this bound,
    // while reading the element twice at each level would double the count with every step down.
    EXPECT_LE(work.Evaluations, static_cast<uint64_t>(kScriptMaxNestingDepth) + 1) << text;
  }
  // Taking the array apart for its length evaluates the element too; the depth unwinds after
  // every failure, so nesting within the limit still evaluates.
  EXPECT_EQ(Eval("a.length", &env), "FAIL");
  // These 250 levels fit only if the failures above gave back all the depth they had used. Depth
  // left behind by one of them would make this harmless expression fail.
  EXPECT_EQ(Eval(std::string(250, '(') + "1" + std::string(250, ')'), &env), "1");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerJavaScriptEngine_Builtins_test
