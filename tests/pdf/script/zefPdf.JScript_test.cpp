// Form JavaScript: number text, values, lexer, parser, interpreter and the budgets.
#include "pdf/script/zefPdf.JScript.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace {

// Test sources and expected texts are UTF-8 literals while the engine works on UTF-16, so U
// converts on the way in and N on the way out.
std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(const std::u16string& s) { return Utf16ToUtf8(s); }

// One line per value, the same form the node oracle prints.
std::string Escape(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) {
    if (c == u'\\') r += "\\\\";
    else if (c == u'"') r += "\\\"";
    else if (c >= 0x20 && c <= 0x7E) r += static_cast<char>(c);
    else {
      // The escape has six characters, a backslash, "u" and four hex digits, and a terminator. A
      // char16_t cannot need more than four digits, so eight bytes are enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      r += buf;
    }
  }
  return r;
}

// The object case leaves the switch on purpose: the code after it follows v.O, which must not
// happen for the other kinds. Every other case returns at once.
std::string Canonical(const TjsValue& v) {
  switch (v.Kind) {
    case jkUndefined: return "undefined";
    case jkNull: return "null";
    case jkBool: return v.B ? "boolean true" : "boolean false";
    case jkNumber: return "number " + N(JsNumToStr(v.N));
    case jkString: return "string \"" + Escape(v.S) + "\"";
    case jkObject: break;
  }
  // The callable test comes first, so a function prints as the bare word and its source text never
  // enters a comparison. Arrays and other objects print with their text, for instance array "1,2".
  if (v.O->IsCallable()) return "function";
  return std::string(v.O->IsArray() ? "array" : "object") + " \"" + Escape(v.ToStr()) + "\"";
}

// Runs a script in a fresh engine: its completion value, or "throw " and the error name
// (or the thrown value) when it ends with an exception.
std::string RunJs(TjsEngine& e, const std::string& src) {
  // Canonical is called inside the try, so an exception raised while an object is turned into text
  // is reported like one from the script itself. A platform Exception that is not an EjsThrow is
  // not caught here; scripts that can end with one go through ErrorOf or Outcome.
  try {
    return Canonical(e.Eval(U(src)));
  } catch (const EjsThrow& ex) {
    const TjsValue& t = ex.Value;
    // Each error object has the class name Error, whatever its kind, so the kind is read from its
    // name property. The message is left out because node words its messages differently; a spent
    // budget therefore shows as "throw RangeError".
    if (t.Kind == jkObject && t.O->ClassName == u"Error") return "throw " + N(t.O->Get(u"name").ToStr());
    return "throw " + Canonical(t);
  }
}

// A new engine per call keeps globals that one script leaves behind out of the next. Use the
// overload with an engine when scripts are meant to see each other's state.
std::string RunJs(const std::string& src) {
  TjsEngine e;
  return RunJs(e, src);
}

// The message of the error a script ends with ("" when it ends normally).
std::string ErrorOf(const std::string& src, TjsEngine* engine = nullptr) {
  // Passing an engine lets the caller look at what the failed script left in it, such as the step
  // count, or run a further script in the same state. Without one, a private engine is used and
  // dropped.
  TjsEngine own;
  TjsEngine& e = engine ? *engine : own;
  try {
    e.Eval(U(src));
  } catch (const EjsThrow& ex) {
    return ex.Message();
  } catch (const Exception& ex) {
    // The prefix tells platform exceptions, such as a failed number conversion, from errors thrown
    // by the script engine. The expectations in MalformedNumbersAreConversionErrors depend on it.
    return "convert: " + ex.Message();
  }
  return "";
}

// Runs f on a thread with the given stack size, as the busy dialog's worker would.
void OnStack(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t th;
  // pthread_create takes a plain function pointer, so the lambda captures nothing and gets f
  // through the void pointer. f has to catch its own exceptions, as ErrorOf does for script and
  // platform errors, because one that leaves the thread function ends the process.
  auto thunk = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  // The const_cast is needed because the argument is a void pointer; the thunk casts back to a
  // const function, so f is not changed. The assertion returns from OnStack only, and the calling
  // test goes on.
  ASSERT_EQ(pthread_create(&th, &attr, thunk, const_cast<std::function<void()>*>(&f)), 0);
  // f and whatever it captured by reference, such as a message variable of the test, belong to the
  // caller's stack. Waiting here keeps them alive while the thread runs and makes its results
  // readable afterwards.
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

// ---- number text ----

// Integral values below 1e21 keep every digit; others take the shortest digits strictly inside the
// half gaps, a tie in the last digit rounded up.
const struct TNumText {
  // The double nearest to the literal is what gets tested, not the literal: -9007199254740993 lies
  // halfway between two doubles and becomes -9007199254740992, which is then the expected text.
  double V;
  // For -1113178120592002.25 the neighbouring doubles are 0.125 away, so the half gap is 0.0625.
  // Both .2 and .3 are 0.05 away and lie inside it; the tie goes up to .3. Plain notation reaches
  // down to 0.000001, while 1e-7 gets an exponent, and both zeros print as "0".
  const char* Text;
} kNumTexts[] = {
    {0.0, "0"}, {-0.0, "0"}, {std::nan(""), "NaN"}, {-INFINITY, "-Infinity"}, {INFINITY, "Infinity"},
    {1152921504606846976.0, "1152921504606846976"}, {1e20, "100000000000000000000"},
    {9007199254740991.0, "9007199254740991"}, {9007199254740992.0, "9007199254740992"},
    {9007199254740994.0, "9007199254740994"}, {-9007199254740993.0, "-9007199254740992"},
    {999999999999876500000.0, "999999999999876530176"}, {999999999999999868928.0, "999999999999999868928"},
    {0.1, "0.1"}, {0.1 + 0.2, "0.30000000000000004"}, {1.0 / 3, "0.3333333333333333"},
    {123.456, "123.456"}, {0.000001, "0.000001"}, {1.5e-7, "1.5e-7"}, {1e-7, "1e-7"}, {123e-20, "1.23e-18"},
    {0.00001234, "0.00001234"}, {1e21, "1e+21"}, {1.0000000000000001e21, "1.0000000000000001e+21"},
    {1.5e21, "1.5e+21"}, {5e-324, "5e-324"}, {-5e-324, "-5e-324"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    // 1e+23 lies exactly on the upper edge of the double's gap, so it is not inside it.
    {1e23, "9.999999999999999e+22"},
    {-1113178120592002.25, "-1113178120592002.3"}, {-12.5, "-12.5"}, {2.5, "2.5"}, {4.35, "4.35"},
};

TEST(JsNumberText, NumToStrCases) {
  for (const auto& c : kNumTexts) EXPECT_EQ(N(JsNumToStr(c.V)), c.Text) << c.Text;
}

// Every text reads back as the same double; the fast path gives the digits of the exact one.
TEST(JsNumberText, MillionDoublesRoundTripAndMatchTheExactPath) {
  const uint64_t seed = zef::test::TestSeed(1);
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 1000000; ++i) {
    // Random bit patterns spread over all exponents, signs and subnormals. They include NaN and
    // the infinities, which have no digits to read back and are skipped below.
    double v = std::bit_cast<double>(rng());
    // Every second value is an integer below 2^52 divided by a power of two from 1 to 2048. Both
    // steps are exact, which gives ordinary magnitudes with short binary fractions, the place
    // where ties in the last digit turn up; random bit patterns rarely hit them.
    if (i % 2) v = static_cast<double>(static_cast<int64_t>(rng() >> 12)) / (1 << (rng() % 12));
    if (!std::isfinite(v)) continue;
    // ASCII text: narrowed directly, as this runs a million times.
    const std::u16string text = JsNumToStr(v);
    std::string ours(text.size(), '\0');
    // A unit outside ASCII becomes "?", at which from_chars stops reading, instead of being cut to
    // some other character that might pass for a digit.
    for (size_t k = 0; k < text.size(); ++k) ours[k] = static_cast<char>(text[k] < 0x80 ? text[k] : u'?');
    double back = 0;
    std::from_chars(ours.data(), ours.data() + ours.size(), back);
    // The assertion ends the test at the first mismatch, so a broken conversion does not print a
    // million failures. Negative zero passes although its text is "0", since 0 and -0 compare
    // equal. The seed in the message allows the same run to be repeated.
    ASSERT_EQ(back, v) << "seed " << seed << ": " << ours;
    // The second argument asks for the exact path, which is compared on a sample of at most 20,000
    // values. The sampled indices are even, so these are the random bit patterns.
    if (i % 50 == 0) ASSERT_EQ(ours, zef::pdf::detail::JsNumberText(v, true)) << "seed " << seed;
  }
  // Powers of two have a narrower gap below: their texts read back too.
  for (int k = -1074; k <= 1023; ++k) {
    // The exponents run from the smallest subnormal, 2^-1074, to the largest finite power of two,
    // 2^1023. ldexp gives each of them exactly, so v has a single bit set.
    const double v = std::ldexp(1.0, k);
    const std::string t = N(JsNumToStr(v));
    double back = 0;
    std::from_chars(t.data(), t.data() + t.size(), back);
    EXPECT_EQ(back, v) << t;
  }
}

// The same texts as an independent oracle on Python's exact integers: the table above and
// fixed-seed doubles of every kind, ties and gap edges among them.
TEST(JsNumberText, AgreesWithAnExactOracle) {
  const uint64_t seed = zef::test::TestSeed(53);
  std::mt19937_64 rng(seed);
  std::vector<double> values;
  for (const auto& c : kNumTexts) values.push_back(c.V);
  for (int i = 0; i < 4000; ++i) values.push_back(std::bit_cast<double>(rng()));
  // Quarters give fractions such as .25 and .75 that sit halfway between two one-digit fractions.
  // Where the gap between doubles is wide enough for one digit to do, the rounding of the tie
  // decides the text.
  for (int i = 0; i < 4000; ++i) values.push_back(static_cast<double>(rng() % (uint64_t(1) << 53)) / 4 + 0.25);
  // A factor of 2^10 to 2^79 turns integers below 2^53 into large integral values. Most of them
  // lie between about 1e18 and 1e40, so both sides of the change to exponent form at 1e21 are
  // covered.
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(static_cast<double>(rng() % (uint64_t(1) << 53)), 10 + i % 70));
  for (int q = 15; q <= 40; ++q)
    for (int d = 1; d < 100; d += 7) {
      const double v = d * std::pow(10.0, q);
      // Small multiples of powers of ten have very short decimal texts that can fall on or next to
      // the edge of a gap, as 1e23 does. The two neighbouring doubles check that the short text is
      // given to the right one of the three.
      for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, INFINITY)}) values.push_back(w);
    }
  for (int k = -1074; k <= 1023; k += 13) values.push_back(std::ldexp(1.0, k));
  // The doubles are handed over as the integer value of their 64 bits, so no decimal conversion
  // stands between this test and the oracle. finite keeps the same order, as answers are matched
  // by line number.
  std::string bits;
  std::vector<double> finite;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    finite.push_back(v);
    bits += std::to_string(std::bit_cast<uint64_t>(v)) + "\n";
  }
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("bits.txt"), bits);
  const auto res = zef::test::RunProgram(
      {"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/pdf/script/js_number_oracle.py", dir.File("bits.txt")});
  ASSERT_EQ(res.ExitCode, 0) << res.Output;
  size_t pos = 0, i = 0, bad = 0;
  // Walks the output lines and the values in step and stops at the shorter of the two. The count
  // check after the loop turns missing lines into a failure.
  while (pos < res.Output.size() && i < finite.size()) {
    size_t eol = res.Output.find('\n', pos);
    if (eol == std::string::npos) eol = res.Output.size();
    const std::string theirs = res.Output.substr(pos, eol - pos), ours = N(JsNumToStr(finite[i]));
    // Only the first ten mismatches are printed; the counter goes up for each one, but the test
    // has failed by then anyway.
    if (ours != theirs && ++bad <= 10) ADD_FAILURE() << "seed " << seed << ": " << ours << " != " << theirs;
    pos = eol + 1;
    ++i;
  }
  EXPECT_EQ(i, finite.size());
}

// The whole text has to be a number: blanks around it are dropped and a blank text gives 0, but
// trailing letters, a decimal comma or a no-break space give NaN. Hex digits are taken without a
// sign only, so "0x1A" is 26 and "-0x1A" is NaN. Too large and too small values become Infinity
// and 0 without an error.
TEST(JsNumberText, StrToNumCases) {
  const double nan = std::nan("");
  const struct {
    const char16_t* Text;
    double V;
  } kCases[] = {
      {u"  12  ", 12}, {u"", 0}, {u" \t\n", 0}, {u"1,5", nan}, {u".5", 0.5}, {u"5.", 5}, {u"+5", 5},
      {u"-.5e-3", -0.0005}, {u"1e3", 1000}, {u"1e", nan}, {u".", nan}, {u"0x1A", 26}, {u"0X1a", 26},
      {u"0x", nan}, {u"-0x1A", nan}, {u"Infinity", INFINITY}, {u"-Infinity", -INFINITY},
      {u"+Infinity", INFINITY}, {u"infinity", nan}, {u"Inf", nan}, {u"\u00A012\u00A0", nan},
      {u"1e400", INFINITY}, {u"1e-400", 0}, {u"1.2.3", nan}, {u"12abc", nan},
  };
  for (const auto& c : kCases) {
    double v = JsStrToNum(c.Text);
    // NaN is unequal to itself, so an expected NaN needs its own check; the comparison in the
    // other branch would fail even for a right result.
    if (std::isnan(c.V)) EXPECT_TRUE(std::isnan(v)) << N(c.Text);
    else EXPECT_EQ(v, c.V) << N(c.Text);
  }
}

// ---- values, objects and the engine ----

TEST(JsValues, ConversionsOfValuesAndObjects) {
  // All rows share this engine, so each script declares what it uses with var. A bare assignment
  // would create a global that later rows could see.
  TjsEngine e;
  const struct {
    // Array keys have to be plain index texts: a['03'] is an ordinary property and leaves the
    // length at 0, while a[3] makes it 4. Deleting an item by its index leaves it in place, so
    // [1,2] still prints as "1,2", and deleting an object's property and setting it again moves it
    // to the end of the key order.
    const char* Script;
    // Bit operations wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives
    // -2147483648. An array met again inside its own text counts as empty, so the array that holds
    // itself as its sole item has the text "" and the number 0.
    const char* Result;
  } kCases[] = {
      {"[1, null, undefined, 'a'] + ''", "string \"1,,,a\""},
      {"[] + ''", "string \"\""},
      {"[[1, 2], 3] + ''", "string \"1,2,3\""},
      {"+[]", "number 0"}, {"+['7']", "number 7"}, {"+[1, 2]", "number NaN"}, {"+{}", "number NaN"},
      {"+[undefined]", "number NaN"}, {"+[true]", "number 1"},
      {"var o = {toString: function () { return 'eigen'; }}; o + ''", "string \"eigen\""},
      {"({}) + ''", "string \"[object Object]\""},
      {"(function () {}) + ''", "string \"function () { [native code] }\""},
      {"!!'0'", "boolean true"}, {"!!''", "boolean false"}, {"!!(0/0)", "boolean false"}, {"!![]", "boolean true"},
      {"4294967297 | 0", "number 1"}, {"-1.9 | 0", "number -1"}, {"(1/0) | 0", "number 0"},
      {"2147483648 | 0", "number -2147483648"},
      {"typeof null", "string \"object\""},
      {"var a = [1,2,3,4,5]; a.length = 2; a + ''", "string \"1,2\""},
      {"var a = [1,2]; a.length = 4; a.length + ':' + a", "string \"4:1,2,,\""},
      {"var a = []; a[3] = 1; a.length", "number 4"},
      {"var a = []; a['03'] = 1; a.length + ':' + a['03']", "string \"0:1\""},
      {"var a = [1,2]; a[5]", "undefined"},
      {"var a = [1,2]; delete a[0]; a + ''", "string \"1,2\""},
      {"var r = ''; var a = [7,8]; a.x = 1; for (var k in a) r += k; r", "string \"01x\""},
      {"var r = ''; var o = {x: 1, y: 2}; delete o.x; o.x = 3; for (var k in o) r += k; r", "string \"yx\""},
      {"var a = []; a[0] = a; a[1] = 1; a + ''", "string \",1\""},
      {"var a = []; a[0] = a; +a", "number 0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RunJs(e, c.Script), c.Result) << c.Script;
  EXPECT_EQ(ErrorOf("var a = []; a.length = -1"), "RangeError: Ungültige Arraylänge");
}

TEST(JsValues, EngineFactoriesAndProperties) {
  TjsEngine e;
  EXPECT_TRUE(e.GetGlobal(u"nothing").IsUndef());
  EXPECT_EQ(N(TjsValue::Obj(e.Global()).TypeName()), "object");
  EXPECT_EQ(N(TjsValue::Obj(e.Global()).ToStr()), "[object global]");
  // A null pointer turns into the null value, not into an object value without an object.
  // Canonical relies on this when it follows the pointer of an object value unchecked.
  EXPECT_EQ(TjsValue::Obj(nullptr).Kind, jkNull);

  // The native function answers with the number of arguments it received, so the Call below can
  // show that both were handed over.
  TjsObject* f = e.NewFunction(u"f", [](const TjsValue&, const std::vector<TjsValue>& a) { return TjsValue::Num(a.size()); }, 2);
  EXPECT_EQ(f->Keys(), (std::vector<std::u16string>{u"name", u"length"}));
  EXPECT_EQ(N(TjsValue::Obj(f).TypeName()), "function");
  EXPECT_EQ(N(TjsValue::Obj(f).ToStr()), "function () { [native code] }");
  EXPECT_EQ(e.Call(TjsValue::Obj(f), TjsValue(), {TjsValue::Num(1), TjsValue::Num(2)}).N, 2);

  TjsValue err = e.NewError(u"Skript abgebrochen (zu viele Schritte)", u"RangeError");
  // RangeError is the error's name, while its class name stays Error. RunJs uses that class name
  // to tell error objects from other thrown values.
  EXPECT_EQ(err.O->ClassName, u"Error");
  EXPECT_EQ(N(err.ToStr()), "RangeError: Skript abgebrochen (zu viele Schritte)");
  EXPECT_EQ(N(e.NewError(u"", u"Error").ToStr()), "Error: ");
  EXPECT_EQ(EjsThrow::CreateValue(TjsValue::Num(42)).Message(), "42");

  // A number, a string, undefined and a plain object all have to be refused in the same way.
  // ADD_FAILURE is reached only when Call returns normally.
  for (TjsValue notFn : {TjsValue::Num(1), TjsValue::Str(u"f"), TjsValue(), TjsValue::Obj(e.NewObject(u"Object"))}) {
    try {
      e.Call(notFn, TjsValue(), {});
      ADD_FAILURE();
    } catch (const EjsThrow& ex) {
      EXPECT_EQ(ex.Message(), "TypeError: Keine Funktion");
    }
  }
  try {
    e.GetProp(TjsValue(), u"x");
    ADD_FAILURE();
  } catch (const EjsThrow& ex) {
    EXPECT_EQ(ex.Message(), "TypeError: Eigenschaft \"x\" von undefined kann nicht gelesen werden");
  }
  try {
    e.SetProp(TjsValue::Null(), u"x", TjsValue());
    ADD_FAILURE();
  } catch (const EjsThrow& ex) {
    EXPECT_EQ(ex.Message(), "TypeError: Eigenschaft \"x\" von null kann nicht gesetzt werden");
  }
  e.SetProp(TjsValue::Num(5), u"x", TjsValue::Num(1));  // dropped silently
  TjsValue abc = TjsValue::Str(u"abc");
  EXPECT_EQ(e.GetProp(abc, u"length").N, 3);
  EXPECT_EQ(e.GetProp(abc, u"1").S, u"b");
  // String indices are read as numbers, so "01" and "+1" both mean position 1. Array keys are
  // stricter, as the '03' row in the conversions table shows.
  EXPECT_EQ(e.GetProp(abc, u"01").S, u"b");
  EXPECT_EQ(e.GetProp(abc, u"+1").S, u"b");
  EXPECT_TRUE(e.GetProp(abc, u"3").IsUndef());

  // Published objects and hooks; top-level declarations stay in the global scope.
  TjsObject* app = e.NewObject(u"App");
  // Returning true tells the engine that v holds the property's value. For any other name the hook
  // returns false and leaves v alone, and turning app into text still gives "[object App]".
  app->OnGet = [](const std::u16string& n, TjsValue& v) {
    if (n != u"viewerVersion") return false;
    v = TjsValue::Num(9);
    return true;
  };
  e.SetGlobal(u"app", TjsValue::Obj(app));
  EXPECT_EQ(RunJs(e, "app.viewerVersion + ':' + app"), "string \"9:[object App]\"");
  // The declared x lives in the script's scope and is not a property of the global object, while
  // the undeclared y becomes one. Host code can therefore read back only y through GetGlobal.
  e.Eval(u"var x = 1; y = 2;");
  EXPECT_TRUE(e.GetGlobal(u"x").IsUndef());
  EXPECT_EQ(e.GetGlobal(u"y").N, 2);
  TjsObject* host = e.NewObject(u"Field");
  EXPECT_EQ(RunJs(e, "this") , "object \"[object global]\"");
  // The second argument of Eval is the script's "this"; without it, "this" is the global object,
  // as the line before shows. That is how a script can be run on behalf of a field.
  EXPECT_EQ(Canonical(e.Eval(u"this", TjsValue::Obj(host))), "object \"[object Field]\"");
}

// ---- lexer ----

namespace {
std::string Tokens(const std::u16string& src) {
  TjsLexer lex(src);
  std::string r;
  // The bound keeps a lexer that never reports the end from looping for ever; the test then fails
  // on the overlong text.
  for (int i = 0; i < 100; ++i) {
    TjsTok t = lex.Next();
    if (!r.empty()) r += " ";
    if (t.NewlineBefore) r += "^";
    // The table is indexed by the token kind, so its order has to follow the enumeration: end,
    // number, string, identifier, punctuator, regular expression. A kind added there needs an
    // entry here.
    static const char* kKinds[] = {"eof", "num", "str", "id", "p", "re"};
    r += kKinds[t.Kind];
    // The end token prints as the bare word "eof", after its line break mark if it has one; the
    // parts for text, number and flags do not apply to it.
    if (t.Kind == tkEof) break;
    r += ":" + Escape(t.Text);
    if (t.Kind == tkNum) r += "=" + N(JsNumToStr(t.Num));
    if (t.Kind == tkRegex) r += "/" + N(t.Flags);
  }
  return r;
}
}  // namespace

TEST(JsLexer, Tokens) {
  const struct {
    // A slash starts a regular expression at the beginning or after "return", but divides after an
    // identifier, a number or a closing parenthesis. Inside brackets it does not end the
    // expression, so /[/]/ is one token.
    const char16_t* Src;
    const char* Tokens;
  } kCases[] = {
      {u"a\n/b/g", "id:a ^p:/ id:b p:/ id:g eof"},
      {u"return /x+/i", "id:return re:x+/i eof"},
      {u"x = (1) /2/ 3", "id:x p:= p:( num:1=1 p:) p:/ num:2=2 p:/ num:3=3 eof"},
      {u"/[/]/", "re:[/]/ eof"},
      {u"/a\\/b/", "re:a\\\\/b/ eof"},
      {u".5 a.b", "num:.5=0.5 id:a p:. id:b eof"},
      {u"1.toString", "num:1.=1 id:toString eof"},
      {u"0x1F 0X1f", "num:0x1F=31 num:0X1f=31 eof"},
      {u"'\\u0041\\x42\\q' '\\u00G1x' 'a\\\nb'", "str:ABq str:?x str:ab eof"},
      {u"`a${b}`", "str:a${b} eof"},
      {u"a >>>= b ?? c ?. d === e => f", "id:a p:>>>= id:b p:?? id:c p:?. id:d p:=== id:e p:=> id:f eof"},
      {u"/* a\n */ x // c", "^id:x eof"},
      {u"'abc", "str:abc eof"},
      {u"#", "p:# eof"},
      {u"\u00e4\u00df1 \u0661", "id:\\u00e4\\u00df1 p:\\u0661 eof"},
      {u"x\u2028y \u00a0z", "id:x ^id:y id:z eof"},
      {u"'\\0' \"\\r\\n\"", "str:\\u0000 str:\\u000d\\u000a eof"},
      {u"3in", "num:3=3 id:in eof"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Tokens(c.Src), c.Tokens) << N(c.Src);
  TjsLexer lex(u"a ");
  lex.Next();
  // Positions count from 1, so the end of the two-unit text "a " is 3. Asking again after the end
  // has to give the same position, since a parser may look at the end token more than once.
  EXPECT_EQ(lex.Next().Pos, 3);
  EXPECT_EQ(lex.Next().Pos, 3);
}

// These texts are taken as number tokens and fail when converted, so they end with a platform
// exception and not with a SyntaxError. "3else" shows the reach of the token: the "e" is read as
// the start of an exponent, which gives "3e".
TEST(JsLexer, MalformedNumbersAreConversionErrors) {
  const struct {
    const char* Src;
    const char* Message;
  } kCases[] = {
      {"1..toString", "'1..' ist kein gültiger Gleitkommawert"},
      {"x = 1.2.3", "'1.2.3' ist kein gültiger Gleitkommawert"},
      {"3else", "'3e' ist kein gültiger Gleitkommawert"},
      {"1e+", "'1e+' ist kein gültiger Gleitkommawert"},
      {"0x", "'$' ist kein gültiger Integerwert"},
      {"0x12345678901234567", "'$12345678901234567' ist kein gültiger Integerwert"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.Src), std::string("convert: ") + c.Message) << c.Src;
  EXPECT_EQ(RunJs("1e400"), "number Infinity");
  // Sixteen hex digits still fit in 64 bits. The value 2^64 - 1 has no double of its own and
  // rounds to 2^64, hence the last digits 616; a seventeenth digit is a conversion error in the
  // table above.
  EXPECT_EQ(RunJs("0xFFFFFFFFFFFFFFFF"), "number 18446744073709551616");
}

// ---- parser ----

namespace {
// The tree is only built and printed, nothing is evaluated, so the sources can use names that
// exist nowhere. The engine is declared before the parser that gets its address and so outlives
// it.
std::string Tree(const std::string& src) {
  TjsEngine e;
  TjsParser p(&e, U(src));
  return N(JsDumpTree(p.Program_()));
}
}  // namespace

TEST(JsParser, Trees) {
  const struct {
    // Line breaks matter in two rows: "return" followed by a break returns nothing and leaves 1 as
    // a statement of its own, and "++" on a new line belongs to the operand after it. A missing
    // comma between parameters is accepted, and 5++ parses and fails only when it runs.
    const char* Src;
    const char* Tree;
  } kCases[] = {
      {"", "(Program)"},
      {"/* nur */ // Kommentar", "(Program)"},
      {"x = 1\ny = 2", "(Program (Expr (Assign = (Ident x) (Num 1))) (Expr (Assign = (Ident y) (Num 2))))"},
      {"return\n1", "(Program (Return) (Expr (Num 1)))"},
      {"a\n++b", "(Program (Expr (Ident a)) (Expr (Update ++ prefix (Ident b))))"},
      {"if (a) b; else c", "(Program (If (Ident a) (Expr (Ident b)) (Expr (Ident c))))"},
      {"if (a) b", "(Program (If (Ident a) (Expr (Ident b)) -))"},
      {"for (var k in o);", "(Program (ForIn in (Var (Ident k) -) (Ident o) (Empty)))"},
      {"for (k of l) {}", "(Program (ForIn of (Ident k) (Ident l) (Block)))"},
      {"for (;;) ;", "(Program (For - - - (Empty)))"},
      {"for (var i = 0, n = ('a' in o); i < n; i++) ;",
       "(Program (For (Var (Ident i) (Num 0) (Ident n) (Binary in (Str \"a\") (Ident o))) (Binary < (Ident i) (Ident n)) (Update ++ postfix (Ident i)) (Empty)))"},
      {"function f(a b) {}", "(Program (FuncDecl f(a,b) (Block)))"},
      {"var f = x => x * 2;", "(Program (Var (Ident f) (Func (x) (Block (Return (Binary * (Ident x) (Num 2)))))))"},
      {"x = {a, \"b\": 2, 3: c,}", "(Program (Expr (Assign = (Ident x) (Object (Str \"a\") (Ident a) (Str \"b\") (Num 2) (Str \"3\") (Ident c)))))"},
      {"a?.b; a.b", "(Program (Expr (Member .b (Ident a))) (Expr (Member .b (Ident a))))"},
      {"5++", "(Program (Expr (Update ++ postfix (Num 5))))"},
      {"2 ** 3 ** 2", "(Program (Expr (Binary ** (Num 2) (Binary ** (Num 3) (Num 2)))))"},
      {"1 - 2 - 3", "(Program (Expr (Binary - (Binary - (Num 1) (Num 2)) (Num 3))))"},
      {"a || b && c", "(Program (Expr (Logical || (Ident a) (Logical && (Ident b) (Ident c)))))"},
      {"a ?? b || c", "(Program (Expr (Logical || (Logical ?? (Ident a) (Ident b)) (Ident c))))"},
      {"-2 ** 2", "(Program (Expr (Binary ** (Unary - (Num 2)) (Num 2))))"},
      {"for (;;) { break outer; }", "(Program (For - - - (Block (Break))))"},
      {"try { } catch { }", "(Program (Try (Block) (Block) -))"},
      {"try { } catch (e) { } finally { }", "(Program (Try e (Block) (Block) (Block)))"},
      {"new a.b.C(x).d", "(Program (Expr (Member .d (New (Member .C (Member .b (Ident a))) (Ident x)))))"},
      {"new F", "(Program (Expr (New (Ident F))))"},
      {"[1,,2]; [1,]", "(Program (Expr (Array (Num 1) - (Num 2))) (Expr (Array (Num 1))))"},
      {"a = b += c ? d : e, f", "(Program (Expr (Seq (Assign = (Ident a) (Assign += (Ident b) (Cond (Ident c) (Ident d) (Ident e)))) (Ident f))))"},
      {"switch (x) { case 1: a; default: b; }", "(Program (Switch (Ident x) (Case (Num 1) (Expr (Ident a))) (Case - (Expr (Ident b)))))"},
      {"do x; while (y) z", "(Program (DoWhile (Expr (Ident x)) (Ident y)) (Expr (Ident z)))"},
      {"typeof a; delete a.b; void 0; !~+-x", "(Program (Expr (Typeof (Ident a))) (Expr (Delete (Member .b (Ident a)))) (Expr (Void (Num 0))) (Expr (Unary ! (Unary ~ (Unary + (Unary - (Ident x)))))))"},
      {"/re/g.source; true; null; undefined; this", "(Program (Expr (Member .source (Regex /re/g))) (Expr (Num true)) (Expr (Num null)) (Expr (Num undefined)) (Expr (This)))"},
      {"a[b](c, d,)", "(Program (Expr (Call (Member [] (Ident a) (Ident b)) (Ident c) (Ident d))))"},
      {"a instanceof b in c", "(Program (Expr (Binary in (Binary instanceof (Ident a) (Ident b)) (Ident c))))"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Tree(c.Src), c.Tree) << c.Src;
}

TEST(JsParser, HoistingLists) {
  TjsEngine e;
  TjsParser p(&e, u"var a; if (x) { function g() { var inner; } } try {} catch (err) {} let a, b; const c = 1;");
  TjsNode* prog = p.Program_();
  // let and const are hoisted to the whole program like var, and so are the catch variable and a
  // function declared inside a block. The second declaration of a adds no second entry. inner
  // belongs to g and appears in that function's own list below.
  EXPECT_EQ(prog->Hoisted, (std::vector<std::u16string>{u"a", u"g", u"err", u"b", u"c"}));
  ASSERT_EQ(prog->FuncDecls->size(), 1u);
  EXPECT_EQ((*prog->FuncDecls)[0]->Hoisted, (std::vector<std::u16string>{u"inner"}));
}

// Positions count from 1 and point at the token that did not fit: in "x = 1 y = 2" that is y at 7.
// At the end of the text the position is one past the last character, so "x = " gives 5. Arrow
// functions with a parameter list and labelled statements are not part of the grammar, so their
// rows fail at "=>" and ":".
TEST(JsParser, SyntaxErrors) {
  const struct {
    const char* Src;
    const char* Message;
  } kCases[] = {
      {"x = 1 y = 2", "\";\" erwartet, \"y\" gefunden (Position 7)"},
      {"{ a;", "\"}\" fehlt (Position 5)"},
      {"do x; until (y)", "\"while\" erwartet (Position 7)"},
      {"switch (x) { y: }", "\"case\" erwartet (Position 14)"},
      {"var 1", "Variablenname erwartet (Position 5)"},
      {"function (a) {}", "Funktionsname erwartet (Position 10)"},
      {"function f(a = 1) {}", "Parametername erwartet (Position 14)"},
      {"1 = 2", "Ungültiges Zuweisungsziel (Position 3)"},
      {"f() = 1", "Ungültiges Zuweisungsziel (Position 5)"},
      {"f(a b)", "\",\", oder \")\" erwartet (Position 5)"},
      {"a?.[0]", "Eigenschaftsname erwartet (Position 4)"},
      {"x = {1 2}", "\",\", oder \"}\" erwartet (Position 8)"},
      {"x = {[a]: 1}", "Eigenschaftsname erwartet (Position 6)"},
      {"[1 2]", "\",\", oder \"]\" erwartet (Position 4)"},
      {"x = #", "Unerwartetes Zeichen \"#\" (Position 5)"},
      {"x = ", "Unerwartetes Ende (Position 5)"},
      {"if x", "\"(\" erwartet, \"x\" gefunden (Position 4)"},
      {"var f = (a, b) => a + b;", "\";\" erwartet, \"=>\" gefunden (Position 16)"},
      {"outer: for (;;) {}", "\";\" erwartet, \":\" gefunden (Position 6)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.Src), std::string("SyntaxError: ") + c.Message) << c.Src;
}

// ---- interpreter ----

TEST(JsRunner, CompletionValuesAndStatements) {
  const struct {
    // A program's value is that of its last expression statement; a var statement does not replace
    // it, but a bare return does, with undefined. A function gives a value only through return. A
    // return in finally wins over the one in try.
    const char* Script;
    // A let loop has one variable for all rounds, so the stored closures all see 3 and the sum is
    // 6. In the switch on 3 no case fits, so default runs b and falls through into c. for-of takes
    // the characters of a string but yields nothing for a plain object, which is why "01ab01" has
    // no value from {a: 1}.
    const char* Result;
  } kCases[] = {
      {"1; 2;", "number 2"}, {"1; var a = 2;", "number 1"}, {"1; return;", "undefined"},
      {"1; undefined;", "undefined"}, {"x = 5; if (x) {}", "number 5"}, {"if (true) { 7; }", "number 7"},
      {"function f() { x = 5; return; } f()", "undefined"}, {"function h() { 5; } h()", "undefined"},
      {"var y = 1; this.y + ':' + y", "string \"undefined:1\""},
      {"var fs = []; for (let i = 0; i < 3; i++) fs[i] = function () { return i; }; fs[0]() + fs[2]()", "number 6"},
      {"const c = 1; c = 2; c", "number 2"},
      {"if (false) { function g() { return 1; } } g()", "number 1"},
      {"var r = v; var v = 1; r", "undefined"},
      {"var s = ''; function a() { s += 'a'; } function b() { s += 'b'; } function c() { s += 'c'; }"
       " switch (3) { case 1: a(); default: b(); case 2: c(); } s", "string \"bc\""},
      {"var s = ''; function a() { s += 'a'; } function b() { s += 'b'; } function c() { s += 'c'; }"
       " switch (2) { case 1: a(); case 2: b(); break; case 3: c(); } s", "string \"b\""},
      {"var r; try { null.x } catch (e) { r = e.name } r", "string \"TypeError\""},
      {"var r; try { throw 1 } catch (e) { r = e } r + ':' + e", "string \"1:undefined\""},
      {"function k() { try { return 1; } finally { return 2; } } k()", "number 2"},
      {"function m() { try { return 1; } finally { } } m()", "number 1"},
      {"var f = function g() { return typeof g; }; f()", "string \"function\""},
      {"function a(p, q, r, s) { return arguments.length + ':' + arguments + ':' + s; } a(1, 2, 3)",
       "string \"3:1,2,3:undefined\""},
      {"var r = ''; for (var k in 'ab') r += k; for (var c of 'ab') r += c; for (var v of {a: 1}) r += v;"
       " for (var k in null) r += k; for (var k in [7, 8]) r += k; r", "string \"01ab01\""},
      {"var r = ''; for (var i = 0; i < 3; i++) { switch (i) { case 1: continue; default: r += i; break; } r += '.'; } r",
       "string \"0.2.\""},
      {"var i = 0; do { i++; if (i == 2) continue; } while (i < 5); i", "number 5"},
      {"var n = 0; while (true) { if (++n > 9) break; } n", "number 10"},
      {"function F() { this.a = 1; } new F().a", "number 1"},
      {"function G() { this.a = 1; return {b: 2}; } new G().b", "number 2"},
      {"function H() { this.a = 1; return 5; } new H().a", "number 1"},
      {"function F() {} new F() instanceof F", "boolean true"}, {"function F() {} 1 instanceof F", "boolean false"},
      {"'a' in {a: 1}", "boolean true"}, {"var o = {x: 1}; delete o.x; 'x' in o", "boolean false"},
      {"delete x", "boolean true"}, {"typeof nirgends", "string \"undefined\""},
      {"x = 1; x", "number 1"}, {"[1, 2] + 1", "string \"1,21\""}, {"true + 1", "number 2"},
      {"'3' * '4'", "number 12"}, {"'10' < '9'", "boolean true"}, {"'10' < 9", "boolean false"},
      {"1 / 0", "number Infinity"}, {"-1 / 0", "number -Infinity"}, {"1 / -0", "number -Infinity"},
      {"0 / 0", "number NaN"}, {"5 % 0", "number NaN"}, {"-5 % 3", "number -2"}, {"5 % (1/0)", "number 5"},
      {"(1/0) % 2", "number NaN"}, {"1e17 % 3", "number 1"}, {"1 << 31", "number -2147483648"},
      {"-1 >>> 0", "number 4294967295"}, {"-8 >> 1", "number -4"}, {"~5", "number -6"},
      {"null == undefined", "boolean true"}, {"null == 0", "boolean false"}, {"'1' == 1", "boolean true"},
      {"[1] == 1", "boolean true"}, {"0/0 == 0/0", "boolean false"}, {"0 === -0", "boolean true"},
      {"var a = 0; a && b", "number 0"}, {"null ?? 'x'", "string \"x\""}, {"0 ?? 'x'", "number 0"},
      {"var i = '5'; var j = i++; j + ':' + i", "string \"5:6\""},
      {"var a = /a/g; var b = /a/g; (a === b) + ':' + a.lastIndex + ':' + a + ':' + a.global", "string \"false:0:/a/g:true\""},
      {"var o = {f: function () { return this; }}; var g = o.f; (o.f() === o) + ':' + (g() === this)",
       "string \"true:true\""},
      {"'abc'.length + 'abc'[1]", "string \"3b\""},
      {"2 ** 10", "number 1024"}, {"var x = 2; x **= 3; x", "number 8"},
      {"var o = {}; o.x = o.y = 3; o.x + o.y", "number 6"},
      {"function f(a) { return a ? a + f(a - 1) : 0; } f(100)", "number 5050"},
      {"var c = (function () { var n = 0; return function () { return ++n; }; })(); c(); c(); c()", "number 3"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RunJs(c.Script), c.Result) << c.Script;
}

TEST(JsRunner, ErrorMessages) {
  const struct {
    const char* Script;
    // A failed call names the last property or variable, and "Ausdruck" stands in where the callee
    // has no name, as in (1)(). A thrown string is its own message, without an error name in
    // front.
    const char* Message;
  } kCases[] = {
      {"nirgends", "ReferenceError: nirgends is not defined"},
      {"var o = {}; o.fehlt()", "TypeError: fehlt ist keine Funktion"},
      {"(1)()", "TypeError: Ausdruck ist keine Funktion"},
      {"new 5", "TypeError: Kein Konstruktor"},
      {"'a' in 'abc'", "TypeError: \"in\" verlangt ein Objekt"},
      {"5++", "ReferenceError: Ungültiges Zuweisungsziel"},
      {"undefined.x", "TypeError: Eigenschaft \"x\" von undefined kann nicht gelesen werden"},
      {"var n = null; n.x = 1", "TypeError: Eigenschaft \"x\" von null kann nicht gesetzt werden"},
      {"throw 'Text'", "Text"},
      {"var o = {toString: {}}; o + ''", "TypeError: Keine Funktion"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.Script), c.Message) << c.Script;
}

TEST(JsRunner, StepCounts) {
  const struct {
    const char* Script;
    // Evaluated nodes are what counts: "x = 1;" is the statement, the assignment and the literal,
    // while the target x adds nothing. An if pays for the branch taken only, so the last row is 4.
    // The step budget is measured in this unit, so a change here moves the point at which long
    // scripts are stopped.
    int64_t Steps;
  } kCases[] = {
      {"x = 1;", 3},
      {"", 0},
      {"var a = 1, b;", 2},
      // loop, declaration with its literal, four tests of three nodes, three empty
      // bodies, three updates of two nodes
      {"for (var i = 0; i < 3; i++) ;", 1 + 2 + 4 * 3 + 3 + 3 * 2},
      // declaration, statement, call, callee, invocation, body block
      {"function f() {} f()", 6},
      {"if (0) 1; else 2;", 4},
  };
  for (const auto& c : kCases) {
    TjsEngine e;
    e.Eval(U(c.Script));
    EXPECT_EQ(e.Steps(), c.Steps) << c.Script;
  }
}

TEST(JsRunner, StepBudget) {
  TjsEngine e;
  EXPECT_EQ(ErrorOf("while (true) {}", &e), "RangeError: Skript abgebrochen (zu viele Schritte)");
  // The budget is 2,000,000 steps; the step that goes past it is counted before the error is
  // thrown, hence the extra one. Running further scripts on the same engine below also shows that
  // each top-level Eval starts with a full budget.
  EXPECT_EQ(e.Steps(), 2000001);
  EXPECT_EQ(ErrorOf("while (true) { try { while (true) {} } catch (e) { } }", &e),
            "RangeError: Skript abgebrochen (zu viele Schritte)");
  // A script must not outlive its budget by catching the error, and its finally block must not run
  // either. The next check sees that the assignment to x never happened.
  EXPECT_EQ(ErrorOf("try { for (;;); } finally { x = 1; }", &e), "RangeError: Skript abgebrochen (zu viele Schritte)");
  EXPECT_EQ(RunJs(e, "typeof x"), "string \"undefined\"");
}

TEST(JsRunner, CallsAfterASpentBudgetFailUntilTheNextEval) {
  TjsEngine e;
  // The function value is kept after its script has ended, as host code would keep a handler to
  // call later.
  TjsValue f = e.Eval(u"(function () { return 1; })");
  EXPECT_EQ(ErrorOf("for (;;);", &e), "RangeError: Skript abgebrochen (zu viele Schritte)");
  // Call does not refill the budget by itself. After a script has used it up, each call from
  // outside fails until an Eval starts a new one, which the lines below check with the same
  // function.
  EXPECT_THROW(e.Call(f, TjsValue(), {}), EjsThrow);
  e.Eval(u"1");
  EXPECT_EQ(e.Call(f, TjsValue(), {}).N, 1);
}

// A host function that evaluates a script while a script runs (a Format script run
// from a value store) must not hand the running script a fresh budget.
TEST(JsRunner, NestedEvalKeepsTheRunningBudget) {
  TjsEngine e;
  e.SetGlobal(u"store", TjsValue::Obj(e.NewFunction(u"store", [&e](const TjsValue&, const std::vector<TjsValue>&) {
                  return e.Eval(u"1 + 1");
                }, 0)));
  EXPECT_EQ(ErrorOf("while (true) store();", &e), "RangeError: Skript abgebrochen (zu viele Schritte)");
  // The inner scripts draw on the outer budget; if each nested Eval refilled it, the loop would
  // never end. The bound leaves a few steps beyond the limit of 2,000,000, as the exact count is
  // not the point here.
  EXPECT_LE(e.Steps(), 2000010);
  // The inner program's "this" does not stay behind for the outer one.
  TjsObject* field = e.NewObject(u"Field");
  // The inner script runs with the field as its "this". In the check below, inner() is evaluated
  // before the outer "this", so a value that was not restored would show up as a second "[object
  // Field]".
  e.SetGlobal(u"inner", TjsValue::Obj(e.NewFunction(u"inner", [&e, field](const TjsValue&, const std::vector<TjsValue>&) {
                  return e.Eval(u"this", TjsValue::Obj(field));
                }, 0)));
  EXPECT_EQ(RunJs(e, "inner() + '|' + this"), "string \"[object Field]|[object global]\"");
}

// ---- hostile input ----

TEST(JsHostile, DeepParentheses) {
  // The depth limit has to act before the 8 MiB stack is used up, otherwise the process would end
  // instead of the script. The position at which it acts is not fixed, so only the start of the
  // message is compared.
  std::string src(100000, '(');
  src += "1" + std::string(100000, ')');
  std::string msg;
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf(src); });
  EXPECT_EQ(msg.rfind("SyntaxError: Zu tief verschachtelt (Position ", 0), 0u) << msg;
  // Sums group to the left, so 1 + 1 + 1 is a sum inside a sum. The tree gets as deep as the chain
  // is long although the source has no brackets, and it needs the same limit. The member chain
  // below is the same case.
  std::string chain = "x = 1";
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf(chain); });
  EXPECT_EQ(msg.rfind("SyntaxError: Zu tief verschachtelt", 0), 0u) << msg;
  std::string members = "x";
  for (int i = 0; i < 100000; ++i) members += ".a";
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf(members); });
  EXPECT_EQ(msg.rfind("SyntaxError: Zu tief verschachtelt", 0), 0u) << msg;
}

TEST(JsHostile, EndlessRecursion) {
  std::string msg;
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf("function r() { r(); } r()"); });
  EXPECT_EQ(msg, "RangeError: Skript abgebrochen (zu tiefe Rekursion)");
  // toString that converts itself again.
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf("var o = {toString: function () { return this + ''; }}; o + ''"); });
  // Here the recursion runs through the conversion of an object to text and not through direct
  // script calls alone, so that path has to be limited as well.
  EXPECT_EQ(msg, "RangeError: Skript abgebrochen (zu tiefe Rekursion)");
  // Deeply nested arrays turned into text.
  OnStack(size_t(8) << 20, [&] { msg = ErrorOf("var a = [1]; for (var i = 0; i < 100000; i++) a = [a]; a + ''"); });
  // Building the nested array is a flat loop and has to succeed; only turning it into text goes
  // down level by level. The depth limit therefore has to hold in the native conversion too.
  EXPECT_EQ(msg, "RangeError: Skript abgebrochen (zu tiefe Rekursion)");
  // On a small thread stack the same scripts still end with the script error.
  OnStack(size_t(512) << 10, [&] { msg = ErrorOf("function r() { r(); } r()"); });
  // This stack is a sixteenth of the one above, so a depth that fits in 8 MiB could overrun it.
  // The script still has to end with the same error here.
  EXPECT_EQ(msg, "RangeError: Skript abgebrochen (zu tiefe Rekursion)");
  OnStack(size_t(512) << 10, [&] { msg = ErrorOf(std::string(5000, '[') + std::string(5000, ']')); });
  EXPECT_EQ(msg.rfind("SyntaxError: Zu tief verschachtelt", 0), 0u) << msg;
  // The engine is usable afterwards.
  TjsEngine e;
  ErrorOf("function r() { r(); } r()", &e);
  // The recursion was cut off in the middle of many open calls. A depth count that stayed up would
  // make this simple script fail as well.
  EXPECT_EQ(RunJs(e, "1 + 1"), "number 2");
}

TEST(JsHostile, StringDoubling) {
  // The length doubles each round, so 30 rounds would give over a thousand million characters for
  // very few steps. The step budget cannot stop this; the size of strings has to count against
  // memory.
  EXPECT_EQ(ErrorOf("var s = 'x'; while (1) s += s"), "RangeError: Skript abgebrochen (zu viel Speicher)");
}

TEST(JsHostile, IndexFarPastTheEnd) {
  // A single assignment asks for a thousand million items, as the length of an array grows to the
  // highest index plus one. 4294967295 in the next check is the largest length JavaScript allows.
  EXPECT_EQ(ErrorOf("a = []; a[1e9] = 1"), "RangeError: Skript abgebrochen (zu viel Speicher)");
  EXPECT_EQ(ErrorOf("a = []; a.length = 4294967295"), "RangeError: Skript abgebrochen (zu viel Speicher)");
}

TEST(JsHostile, ManyObjectsAndLongStringsInArrays) {
  TjsEngine small;
  // The limit of 16 MiB is there so that small objects and closures run into the memory limit
  // before the loop has used up its steps.
  small.SetMaxMemory(int64_t(16) << 20);
  EXPECT_EQ(ErrorOf("var a = []; for (;;) a[a.length] = {}", &small), "RangeError: Skript abgebrochen (zu viel Speicher)");
  EXPECT_EQ(ErrorOf("function f() { return function () {}; } for (;;) f()", &small),
            "RangeError: Skript abgebrochen (zu viel Speicher)");
  // Doubling 22 times gives a string of 4,194,304 characters, which the endless loop then stores
  // again and again. This one runs with the default memory limit.
  EXPECT_EQ(ErrorOf("var s = 'x'; for (var i = 0; i < 22; i++) s += s; var a = []; for (;;) a[a.length] = s"),
            "RangeError: Skript abgebrochen (zu viel Speicher)");
}

TEST(JsHostile, SelfContainingArrayAsText) {
  // While a is being written, a[1] is a again and gives nothing, and a[2] is b, whose first item
  // is a once more: "1", "" and ",2" join to "1,,,2". Starting from b, a gives "1,," and the 2
  // follows, with the same result.
  EXPECT_EQ(RunJs("var a = [1]; a[1] = a; var b = [a, 2]; a[2] = b; a + '|' + b"), "string \"1,,,2|1,,,2\"");
}

TEST(JsHostile, UnterminatedCommentAndStringOfOneMegabyte) {
  std::string big(1 << 20, 'x');
  EXPECT_EQ(RunJs("/*" + big), "undefined");
  // A var statement has no value, so the result is "undefined". It is cut to ten characters so
  // that a failure does not print a megabyte; ten and not nine, so that a longer text still
  // differs.
  EXPECT_EQ(RunJs("var s = '" + big).substr(0, 10), "undefined");
  // The string runs to the end of the text without its closing quote. The nine extra characters
  // are the word string, a blank and the two quotes that Canonical adds.
  EXPECT_EQ(RunJs("'" + big).size(), big.size() + 9);
}

// ---- differential harness against node ----

namespace {

struct TScript {
  std::string Name, Src;
};

// A corpus is a text with a header line "//# name" before each script. The header has to end with
// a line break, and names have to be unique because results are looked up by them.
std::vector<TScript> ReadCorpus(const std::string& path) {
  std::vector<TScript> r;
  std::string text = zef::test::ReadText(path);
  size_t pos = 0;
  while ((pos = text.find("//# ", pos)) != std::string::npos) {
    size_t eol = text.find('\n', pos);
    // The search starts at the line break that ends the header, so an empty script followed
    // directly by the next header is recognised.
    size_t next = text.find("\n//# ", eol);
    TScript s;
    s.Name = text.substr(pos + 4, eol - pos - 4);
    // The length includes the line break that ends the script: in "//# a", "1", "//# b" the header
    // ends at 5 and the next break is at 7, so two characters are taken, the 1 and its break. The
    // last script takes the rest of the text.
    s.Src = text.substr(eol + 1, next == std::string::npos ? std::string::npos : next - eol);
    r.push_back(s);
    pos = next == std::string::npos ? text.size() : next + 1;
  }
  return r;
}

std::map<std::string, std::string> RunNode(const std::string& corpus, bool shared) {
  std::string driver = std::string(ZEF_SOURCE_DIR) + "/tests/tools/js_oracle.js";
  // The mode has to match how the caller runs its own side: the corpus gets a new engine for each
  // script, the generated expressions share one.
  auto res = zef::test::RunProgram({"node", driver, corpus, shared ? "shared" : "fresh"});
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < res.Output.size()) {
    size_t eol = res.Output.find('\n', pos);
    if (eol == std::string::npos) eol = res.Output.size();
    std::string line = res.Output.substr(pos, eol - pos);
    size_t tab = line.find('\t');
    // Lines without a tab are passed over, so an error text from node does not become a result.
    // The exit code is not looked at; callers compare the number of results with the number of
    // scripts instead.
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    pos = eol + 1;
  }
  return out;
}


}  // namespace

namespace {

// Runs the corpus scripts whose names begin with APrefix here and in node, and compares
// them apart from the listed intended differences.
void CompareCorpusWithNode(const std::string& APrefix) {
  std::string dir = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/js/";
  std::vector<TScript> corpus = ReadCorpus(dir + "corpus.js");
  // Guards against a corpus that was found but read wrongly; with few or no scripts the comparison
  // would say little.
  ASSERT_GT(corpus.size(), 50u);
  std::map<std::string, std::string> intended;
  {
    std::string text = zef::test::ReadText(dir + "differences.txt");
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      std::string line = text.substr(pos, eol - pos);
      pos = eol == std::string::npos ? text.size() : eol + 1;
      if (line.empty() || line[0] == '#') continue;
      // The key is the script's name, the text up to the first blank; what follows is a remark for
      // the reader. A line without a blank is taken as a name as a whole.
      intended[line.substr(0, line.find(' '))] = line;
    }
  }
  std::map<std::string, std::string> node = RunNode(dir + "corpus.js", false);
  // With one result for each script, the lookup by name below does not quietly add an empty entry
  // for a script that node never answered.
  ASSERT_EQ(node.size(), corpus.size());
  size_t compared = 0;
  for (const auto& s : corpus) {
    if (s.Name.compare(0, APrefix.size(), APrefix) != 0) continue;
    ++compared;
    std::string ours = RunJs(s.Src);
    const std::string& theirs = node[s.Name];
    if (intended.count(s.Name)) {
      // A listed difference has to be a real one. Once both sides agree the entry is out of date
      // and the test fails, so the list cannot hide a later change in that script.
      EXPECT_NE(ours, theirs) << s.Name << " is listed as a difference but agrees";
      continue;
    }
    EXPECT_EQ(ours, theirs) << s.Name << ":\n" << s.Src;
  }
  // A prefix that fits no script name would otherwise pass without comparing anything. The empty
  // prefix fits all of them.
  EXPECT_GT(compared, 0u);
}

// Sets TZ for this process and the programs it starts; restores it when it ends.
class TZone {
 public:
  explicit TZone(const char* AZone) {
    const char* old = std::getenv("TZ");
    FHad = old != nullptr;
    // The value is copied because the text getenv points to may not survive the setenv below. FHad
    // keeps an unset variable apart from an empty one, so the destructor can restore either state.
    if (old) FOld = old;
    setenv("TZ", AZone, 1);
    // The C library keeps the zone it last read; tzset makes it look at the variable again. The
    // environment belongs to the whole process, so no other thread should be working with local
    // time meanwhile.
    tzset();
  }
  ~TZone() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool FHad = false;
  std::string FOld;
};

}  // namespace

TEST(JsDifferential, CorpusAgreesWithNode) {
  ZEF_REQUIRE_TOOLS("node");
  CompareCorpusWithNode("");
}

TEST(JsDifferential, DatesInBerlinAgreeWithNode) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/zoneinfo/Europe/Berlin");
  // A named object, so the zone holds until the test ends. It is set before node is started, which
  // inherits it, so both sides work out the dates in the same zone.
  TZone zone("Europe/Berlin");
  CompareCorpusWithNode("date_");
}

namespace {

// Random expressions over numbers, strings and the other primitives.
class TGen {
 public:
  explicit TGen(uint32_t seed) : FRng(seed) {}
  std::string Expr(int depth) {
    // At depth 0 a leaf is forced, which ends the recursion. Above that, three draws in ten give a
    // leaf, five a binary operation, one a unary operation and one a conditional.
    int pick = depth <= 0 ? 0 : static_cast<int>(FRng() % 10);
    if (pick < 3) return Leaf();
    if (pick < 8) {
      // Plus is listed three times among the 24 entries because it either adds or joins texts,
      // depending on its operands, and so covers the most conversions.
      static const char* kOps[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "===", "!==",
                                   "&", "|", "^", "<<", ">>", ">>>", "&&", "||", "??", "+", "+"};
      return "(" + Expr(depth - 1) + " " + kOps[FRng() % (sizeof kOps / sizeof kOps[0])] + " " + Expr(depth - 1) + ")";
    }
    if (pick < 9) {
      static const char* kUn[] = {"-", "+", "!", "~", "typeof "};
      // The inner parentheses keep a minus before -1 from becoming "--1", which is another
      // operator.
      return std::string("(") + kUn[FRng() % 5] + "(" + Expr(depth - 1) + "))";
    }
    return "(" + Expr(depth - 1) + " ? " + Expr(depth - 1) + " : " + Expr(depth - 1) + ")";
  }

 private:
  std::string Leaf() {
    // The strings are chosen for number conversion: blanks around a digit, hex, an exponent, a
    // missing digit on either side of the point, and "10" next to "9", which compare differently
    // as texts and as numbers.
    static const char* kLeaves[] = {"0", "1", "2", "3", "7", "10", "255", "-1", "0.5", "1.25", "0.1", "3.75",
                                    "1e3", "2.5e-3", "1e21", "123456789", "4294967296", "1/3", "\"\"", "\"a\"",
                                    "\"1\"", "\" 2 \"", "\"0x1f\"", "\"abc\"", "\"1e3\"", "\"-0\"", "\"Infinity\"",
                                    "\"5.\"", "\".5\"", "\"10\"", "\"9\"", "true", "false", "null", "undefined"};
    return kLeaves[FRng() % (sizeof kLeaves / sizeof kLeaves[0])];
  }
  std::mt19937 FRng;
};

}  // namespace

// Cases the generator once found in disagreement, checked on every run.
const char* const kFoundExpressions[] = {
    // Found with "1e3" right after the number; the blank keeps the two texts apart for the
    // comparison of number texts.
    "(((1e21 + (!(1e3))) - 123456789) + \" 1e3\")",
};

namespace {

// Node's output with every number written by our number text: the two differ on purpose only in
// how a number is written (all digits of large integers, ties rounded up), never in its value.
std::string WithOurNumberTexts(const std::string& ANode) {
  std::string out;
  size_t i = 0;
  while (i < ANode.size()) {
    // A digit counts as the start of a number only if no letter, digit or point stands before it,
    // so the digits of "a1" or the tail of "0x1f" are left alone. A minus sign is copied as an
    // ordinary character before its number.
    const bool startsNumber = ANode[i] >= '0' && ANode[i] <= '9' &&
                              (i == 0 || !(std::isalnum(static_cast<unsigned char>(ANode[i - 1])) || ANode[i - 1] == '.'));
    if (!startsNumber) {
      out += ANode[i++];
      continue;
    }
    double v = 0;
    // The text at i begins with a digit, so at least one character is read and the loop moves on.
    // A value too large for a double leaves v at 0, whose text is not the token, and the token is
    // kept.
    const auto r = std::from_chars(ANode.data() + i, ANode.data() + ANode.size(), v);
    const size_t len = static_cast<size_t>(r.ptr - (ANode.data() + i));
    // Only a token that is how node writes its value is a number text.
    const std::string token = ANode.substr(i, len);
    // A "1e3" inside a string is the value 1000, which node would write as "1000"; the texts
    // differ, so it was not written from a number and stays. A token that equals node's own form
    // is replaced by ours.
    out += FloatToJsText(v) == token ? zef::pdf::detail::JsNumberText(v, false) : token;
    i += len;
  }
  return out;
}

}  // namespace

TEST(JsDifferential, GeneratedExpressionsAgreeWithNode) {
  ZEF_REQUIRE_TOOLS("node");
  zef::test::TTempDir dir;
  const uint64_t seed = zef::test::TestSeed(20970009);
  TGen gen(static_cast<uint32_t>(seed));
  std::vector<TScript> scripts;
  // The number in the name is the count before the script is added, so these are found0 onwards
  // and cannot clash with the g names of the generated ones.
  for (const char* src : kFoundExpressions) scripts.push_back({"found" + std::to_string(scripts.size()), src});
  for (int i = 0; i < 3000; ++i) scripts.push_back({"g" + std::to_string(i), gen.Expr(4)});
  std::string file;
  for (const auto& s : scripts) file += "//# " + s.Name + "\n" + s.Src + "\n";
  zef::test::WriteText(dir.File("gen.js"), file);
  std::map<std::string, std::string> node = RunNode(dir.File("gen.js"), true);
  ASSERT_EQ(node.size(), scripts.size()) << "seed " << seed;
  TjsEngine e;
  for (const auto& s : scripts) {
    std::string ours = RunJs(e, s.Src);
    const std::string& theirs = node[s.Name];
    // For the found expression node writes 999999999999876500000 where our text is
    // 999999999999876530176, the same double with all its digits. Such a pair agrees once node's
    // numbers are rewritten; a difference in value still fails. The plain comparison comes first.
    if (ours != theirs && ours != WithOurNumberTexts(theirs))
      ADD_FAILURE() << "seed " << seed << ", " << s.Name << ": " << s.Src << "\n" << ours << "\n" << theirs;
  }
}

// ---- built-in library ----

namespace {

// The script's completion value, or the name and message of the error it ends with
// (platform errors reach a catch clause as Error "Error" with their own message).
std::string Outcome(const std::string& src) {
  // Unlike RunJs, this reports messages and keeps the two kinds of failure apart: "throw" for
  // errors of the script engine, "platform" for exceptions from the library below it. Each call
  // has its own engine, so no case sees changes another one made.
  TjsEngine e;
  try {
    TjsValue v = e.Eval(U(src));
    // Strings as they are, so that German and other texts read plainly in the tables.
    return v.Kind == jkString ? "string \"" + N(v.S) + "\"" : Canonical(v);
  } catch (const EjsThrow& ex) {
    return "throw " + ex.Message();
  } catch (const Exception& ex) {
    return "platform " + ex.Message();
  }
}

struct TCase {
  const char* Src;
  // The exact text Outcome returns, its prefix included. Strings are not escaped here, so a quote
  // inside the value appears as it is.
  const char* Expected;
};

void ExpectCases(std::initializer_list<TCase> ACases) {
  for (const TCase& c : ACases) EXPECT_EQ(Outcome(c.Src), c.Expected) << c.Src;
}

}  // namespace

// Keys come out in the order in which they were installed, so these rows also fix the order a
// for-in loop sees, and an addition to the library has to be entered here. No prototype has its
// own constructor property, and console.log is the same function as println, name included. NaN
// and Infinity can be overwritten by a script.
TEST(JsLibrary, InstallOrderLengthsAndNoConstructors) {
  ExpectCases({
      {"Object.keys(this) + ''",
       "string \"Object,Function,Array,String,Number,Boolean,parseInt,parseFloat,isNaN,isFinite,escape,NaN,Infinity,"
       "undefined,Math,Date,RegExp,Error,TypeError,RangeError,SyntaxError,ReferenceError,JSON,console\""},
      {"Object.keys(Object.prototype) + ''", "string \"toString,hasOwnProperty,valueOf\""},
      {"Object.keys(Array) + ''", "string \"name,length,prototype,isArray\""},
      {"Object.keys(TypeError) + ''", "string \"name,length\""},
      {"Object.keys(Array.prototype).length + ':' + Object.keys(String.prototype).length", "string \"16:17\""},
      {"Object.keys(Date.prototype).slice(-3) + ''", "string \"setMinutes,setTime,toString\""},
      {"Object.keys(Math).slice(0, 6) + '|' + Object.keys(Number).slice(3) + ''",
       "string \"PI,E,LN2,LN10,SQRT2,abs|MAX_VALUE,MIN_VALUE,NaN,POSITIVE_INFINITY,NEGATIVE_INFINITY\""},
      {"Object.keys(Error.prototype) + '|' + Object.keys(console) + '|' + Object.keys(JSON)",
       "string \"name,toString|println,log,show,clear|stringify\""},
      {"[Date.length, RegExp.length, Function.length, Array.prototype.slice.length, Math.max.length, console.show.length] + ''",
       "string \"7,2,0,2,2,0\""},
      {"[Array.prototype, String.prototype, Number.prototype, Date.prototype, Error.prototype].filter(function (p) "
       "{ return p.hasOwnProperty('constructor'); }).length",
       "number 0"},
      {"console.log === console.println && console.log.name", "string \"println\""},
      {"Object.prototype.toString.call(Math) + Object.prototype.toString.call(this) + Object.prototype.toString.call(JSON)",
       "string \"[object Math][object global][object JSON]\""},
      {"Function()", "throw TypeError: Function() wird nicht unterstützt"},
      {"new Function('a')", "throw TypeError: Function() wird nicht unterstützt"},
      {"this.NaN = 5; this.Infinity = 1; [NaN, Infinity] + ''", "string \"5,1\""},
  });
}

TEST(JsLibrary, ConsoleWritesToTheEngineBuffer) {
  TjsEngine e;
  e.Eval(u"console.println(1, 2); console.log('ä'); console.clear(); console.show(); console.println()");
  // println writes its first argument and a line break, so the 2 is missing, and without an
  // argument it writes "undefined". clear does not empty the buffer, and show adds nothing to it.
  EXPECT_EQ(e.Output(), u"1\nä\nundefined\n");
}

// An uncaught platform exception reaches the host unchanged, while a catch clause in the script
// sees it as an Error object. The first two rows show the same failure both ways.
TEST(JsLibrary, PlatformErrorsSeenAsError) {
  // In the forEach row the first callback leaves one item, so index 1 is the first one out of
  // range, while filter keeps to the three items it started with. A pattern is compiled at first
  // use, so new RegExp('(') alone does not fail. (1).toFixed(222) has 224 characters: "1." and 222
  // zeros. sort ignores a number as comparator but refuses an object that is no function.
  ExpectCases({
      {"try { [1, 2].indexOf(1, -1); } catch (e) { e.name + ': ' + e.message }",
       "string \"Error: Listenindex überschreitet das Maximum (-1)\""},
      {"[1, 2].indexOf(1, -1)", "platform Listenindex überschreitet das Maximum (-1)"},
      {"var a = [1, 2, 3]; try { a.forEach(function () { a.pop(); a.pop(); }); } catch (e) { e.message }",
       "string \"Listenindex überschreitet das Maximum (1)\""},
      {"var a = [1, 2, 3]; try { a.map(function (v) { a.length = 0; return v; }); } catch (e) { e.name }", "string \"Error\""},
      {"var a = [1, 2, 3]; a.filter(function (v, i) { if (i == 0) a.push(9); return true; }) + '|' + a", "string \"1,2,3|1,2,3,9\""},
      {"try { new Date(2024, 1, 29).setFullYear(2023); } catch (e) { e.name + ': ' + e.message }",
       "string \"Error: Ungültiges Argument für Datumscodierung\""},
      {"new Date(10000, 0, 1)", "platform Ungültiges Argument für Datumscodierung"},
      {"new Date(2024, 0, 1).setFullYear(0)", "platform Ungültiges Argument für Datumscodierung"},
      {"new Date(1e300).getFullYear()", "platform Ungültiges Argument für Datumscodierung"},
      {"String(new Date(1e300))", "string \"Invalid Date\""},
      {"(1).toFixed(300)", "platform Formatstring zu lang"},
      {"(1).toFixed(222).length", "number 224"},
      {"try { new RegExp('a(').test('a'); } catch (e) { e.name + ': ' + e.message.slice(0, 29) }",
       "string \"Error: Fehler im regulären Ausdruck:\""},
      {"var r = new RegExp('('); 'made'", "string \"made\""},
      {"(5).toString(1)", "throw RangeError: Ungültige Basis für toString"},
      {"(5).toString(0)", "throw RangeError: Ungültige Basis für toString"},
      {"Date.prototype.getTime.call({})", "throw TypeError: Kein Datum"},
      {"[].reduce(function () {})", "throw TypeError: reduce ohne Startwert"},
      {"Array.prototype.pop.call('ab')", "throw TypeError: Kein Array"},
      {"[1].forEach(5)", "throw TypeError: Keine Funktion"},
      {"[].forEach(5)", "undefined"},
      {"[2, 1].sort({}) + ''", "throw TypeError: Keine Funktion"},
      {"[2, 10, 1].sort(5) + ''", "string \"1,10,2\""},
      {"RegExp.prototype.test.call('a', 'a')", "throw TypeError: Kein RegExp-Objekt"},
  });
}

// A comparator that throws leaves the array as it was. The call counts fix the sorting method's
// cost: 3 for four equal items and 4 * 3 / 2 = 6 for four in reverse. Setting a month or year
// keeps to the last valid day, so January 31 moved to February 2024 is the 29th.
TEST(JsLibrary, EdgeCasesNodeCannotJudge) {
  // The object that holds itself is written 21 levels deep and then ends with null: 21 times the
  // nine characters of the braces and the key, plus four, is 193. parseInt takes base 40 with "z"
  // as 35, so "zz" is 35 * 40 + 35 = 1435. A year is cut to 16 bits, so 65536 + 2024 is 2024.
  ExpectCases({
      {"Object.keys(Math).slice(0, 2) + ''", "string \"PI,E\""},
      {"var a = [3, 1, 2]; try { a.sort(function (x, y) { if (x == 2) throw 1; return x - y; }); } catch (e) {} a + ''",
       "string \"3,1,2\""},
      {"var calls = 0; [1, 2, 3, 4].sort(function (a, b) { calls++; return 0; }); calls", "number 3"},
      {"var calls = 0; [4, 3, 2, 1].sort(function (a, b) { calls++; return a - b; }); calls", "number 6"},
      {"'ﬀ'.toUpperCase() + 'İ'.toLowerCase().length", "string \"FF2\""},
      {"'\\ud800x'.indexOf('x') + ':' + /x/.exec('\\ud800x').index + ':' + '\\ud800\\ud801x'.search(/x/)", "string \"1:1:2\""},
      {"'😀a😀'.replace(/a/, '-') + ':' + '😀a'.match(/a/).index", "string \"😀-😀:2\""},
      {"(2.5).toFixed(0) + (0.125).toFixed(2) + ':' + (1e20).toFixed(2) + ':' + (1e17 + 16).toFixed(1)",
       "string \"30.13:1E+20:100000000000000020.0\""},
      {"(123456789012345680000).toFixed(1)", "string \"1.23456789012346E+20\""},
      {"(-255).toString(16) + (2e10).toString(36) + (1e300).toString(2).length", "string \"-ff96rherk63\""},
      {"new Date(2024, 0, 31).setMonth(1) === new Date(2024, 1, 29).getTime()", "boolean true"},
      {"var d = new Date(2024, 2, 31); d.setMonth(1); d.getDate()", "number 29"},
      {"new Date(2023, 0, 31, 10, 5); var d = new Date(2023, 0, 31, 10, 5, 7); d.setHours(3); [d.getHours(), d.getMinutes(), "
       "d.getSeconds()] + ''",
       "string \"3,5,7\""},
      {"var d = new Date(2023, 0, 31, 10, 5); d.setHours(3, 70); d.getHours() + ':' + d.getMinutes()", "string \"4:10\""},
      {"new Date(65536 + 2024, 0, 1).getFullYear()", "number 2024"},
      {"isNaN(new Date('13/01/2024').getTime()) + ':' + isNaN(new Date('2/30/2024').getTime()) + ':' + "
       "new Date('1/2/2020 12:00 AM').getHours() + ':' + isNaN(new Date('1/2/2020 13:00 PM').getTime())",
       "string \"true:true:0:true\""},
      {"[Math.round(0.49999999999999994), Math.pow(1, 1 / 0), Math.max(-0, 0)] + ''", "string \"1,1,0\""},
      {"parseInt('1', 1) + ':' + parseInt('0', 1) + ':' + parseInt('{', 37) + ':' + parseInt('5', -3)", "string \"NaN:0:NaN:NaN\""},
      {"parseInt('zz', 40) + ':' + parseFloat('1e400') + ':' + parseFloat('-1e400')", "string \"1435:Infinity:-Infinity\""},
      {"escape('\\ud83d\\ude00')", "string \"%uD83D%uDE00\""},
      {"var o = {}; o.self = o; JSON.stringify(o).split('null').length + ':' + JSON.stringify(o).length",
       "string \"2:193\""},
      {"JSON.stringify({a: 1, toJSON: 2}) + JSON.stringify([function () {}, /x/]) + JSON.stringify('\\r\\u0001')",
       R"(string "{"a":1,"toJSON":2}[null,{"source":"x","global":false,"ignoreCase":false,"lastIndex":0}]"\r)" "\x01" R"("")"},
      {"var p = {inherited: 1}; function F() {} F.prototype = p; var o = new F(); o.own = 2; JSON.stringify(o)",
       R"(string "{"own":2}")"},
      {"'aaa'.match('a*') + ':' + 'abc'.match('x*') + ':' + 'a.c'.search('.') + ':' + 'abc'.split(/(?:)/)",
       "string \"aaa:null:0:a,b,c\""},
      {"var re = /a/g; re.lastIndex = 9; re.exec('aa') + ':' + re.lastIndex + ':' + re.test('a') + ':' + re.lastIndex",
       "string \"null:0:true:0\""},
      {"var re = /x*/g; re.exec('ab').index + ':' + re.lastIndex", "string \"0:0\""},
      {"var re = /a/; re.source = 'b'; re.global = true; re.test('a') + ':' + 'aa'.replace(re, 'c')", "string \"true:ca\""},
  });
}

TEST(JsLibrary, ReplacementSyntax) {
  // "abcd" with groups (b)(c), the match "bc" at 1.
  struct TRep {
    // The text is placed in a script string, so four backslashes here are two in the script and
    // one in the replacement itself.
    const char* Replacement;
    // What stands between "a[" and "]d" is what the replacement produced. A reference to a group
    // that does not exist stays as written, but $12 falls back to group 1 followed by a "2"
    // because the pattern has two groups. A backslash works like the dollar sign in most
    // references.
    const char* Result;
  };
  const TRep cases[] = {
      {"[$&]", "a[bc]d"},     {"[$0]", "a[bc]d"},      {"[\\\\&]", "a[bc]d"},   {"[\\\\0]", "a[bc]d"},
      {"[$2$1]", "a[cb]d"},   {"[\\\\2\\\\1]", "a[cb]d"}, {"[$$]", "a[$]d"},       {"[\\\\$]", "a[$]d"},
      {"[\\\\\\\\]", "a[\\]d"}, {"[$`]", "a[a]d"},     {"[$']", "a[d]d"},       {"[\\\\`]", "a[a]d"},
      {"[$+]", "a[c]d"},      {"[$_]", "a[abcd]d"},    {"[${2}]", "a[c]d"},     {"[${x}]", "a[c]d"},
      {"[\\\\g<x>]", "a[c]d"}, {"[${y}]", "a[${y}]d"}, {"[$3]", "a[$3]d"},      {"[$12]", "a[b2]d"},
      {"[$]", "a[$]d"},       {"[\\\\q]", "a[\\q]d"},
  };
  for (const TRep& c : cases) {
    std::string src = std::string("'abcd'.replace(/(b)(?<x>c)/, \"") + c.Replacement + "\")";
    EXPECT_EQ(Outcome(src), std::string("string \"") + c.Result + "\"") << c.Replacement;
  }
  // Twelve groups: "$12" is group 12, "$13" is group 1 and a "3".
  EXPECT_EQ(Outcome("'abcdefghijkl'.replace(/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)/, '$12$13')"), "string \"la3\"");
}

TEST(JsLibrary, TimeZoneBerlin) {
  ZEF_REQUIRE_FILES("/usr/share/zoneinfo/Europe/Berlin");
  TZone zone("Europe/Berlin");
  // The skipped hour does not exist; the repeated hour is standard time.
  EXPECT_EQ(Outcome("try { new Date(2024, 2, 31, 2, 30); } catch (e) { e.name + ': ' + e.message }"),
            "string \"Error: Die angegebene Ortszeit \"2024-03-31 02:30:00\" ist ungültig (sie liegt in der Lücke der "
            "Sommerzeitumstellung)\"");
  // Moving an existing date into the skipped hour has to end as the constructor does, so the two
  // outcomes are compared with each other instead of repeating the message. The setDate case at
  // the end does the same across a change of day.
  EXPECT_EQ(Outcome("var d = new Date(2024, 2, 31, 1, 30); d.setHours(2)"), Outcome("new Date(2024, 2, 31, 2, 30)"));
  EXPECT_EQ(Outcome("var d = new Date(2024, 9, 27, 2, 30); [d.getTime(), d.getTimezoneOffset(), d.getHours()] + ''"),
            "string \"1729992600000,-60,2\"");
  // 1729992600000 is 01:30 UTC, one hour ahead of which is 2:30 in standard time. The value read
  // back below is 3,600,000 less, 00:30 UTC, and is also 2:30, but with an offset of two hours.
  EXPECT_EQ(Outcome("new Date('10/27/2024 2:30 AM').getTime()"), "number 1729992600000");
  // Reading back a time value in the first, summer-time pass of that hour.
  EXPECT_EQ(Outcome("var d = new Date(1729989000000); [d.getHours(), d.getTimezoneOffset()] + ''"), "string \"2,-120\"");
  EXPECT_EQ(Outcome("var d = new Date(2024, 2, 30, 2, 30); d.setDate(31)"), Outcome("new Date(2024, 2, 31, 2, 30)"));
}

TEST(JsHostile, NativeLoopsStayInTheirBudgets) {
  // Measured in processor time, so a busy machine does not count against the script. The result is
  // handed back for the caller to compare.
  auto timed = [](const std::string& src) {
    double t0 = zef::test::CpuSeconds();
    std::string r = Outcome(src);
    // The budgets are counts, not clocks; this only catches a hang.
    EXPECT_TRUE(zef::test::NoHang(t0, 240)) << src;
    return r;
  };
  // Used where a native function does the looping: one call costs the script few steps, so the
  // work inside has to be charged as well. The first check compares only the start of the message,
  // as it does not matter which budget ends it.
  const std::string steps = "throw RangeError: Skript abgebrochen (zu viele Schritte)";
  // 200,000 items that the comparator always moves to the front: n(n-1)/2 calls unbounded.
  EXPECT_EQ(timed("var a = Array(200000); a.sort(function (x, y) { return -1; }); 1").rfind("throw RangeError: Skript abgebrochen", 0), 0u);
  // Descending texts without a comparator: the comparisons draw on the work budget.
  EXPECT_EQ(timed("var a = []; for (var i = 0; i < 20000; i++) a[i] = 20000 - i; a.sort(); 1"), steps);
  // Backtracking ends quickly or with the engine's limit, never hangs.
  std::string r = timed("/(a+)+b/.test('" + std::string(40, 'a') + "')");
  // Forty letters can be split between the nested repeats in about 2^39 ways, and none of them
  // finds a "b". Either the matcher sees that quickly or it gives up at its limit; both are
  // accepted.
  EXPECT_TRUE(r == "boolean false" || r.rfind("platform Fehler im regulären Ausdruck", 0) == 0) << r;
  EXPECT_EQ(timed("/^(a|a)+$/.test('" + std::string(40, 'a') + "b')"),
            "platform Fehler im regulären Ausdruck: Suchlimit überschritten");
  // Thirty levels that share their children: 2^21 writes before the depth limit.
  std::string json = timed("var o = 1; for (var i = 0; i < 30; i++) o = {a: o, b: o}; JSON.stringify(o).length");
  // The objects share their children, so 30 of them stand for 2^30 values once written out. Which
  // of the two budgets runs out first is left open.
  EXPECT_TRUE(json == steps || json == "throw RangeError: Skript abgebrochen (zu viel Speicher)") << json;
  {
    TjsEngine e;
    // Lowered so that the loops below end early. 20,000 splits of a text of 400 characters pass
    // over 8 million characters, far more than this, while the loop itself stays within the step
    // budget.
    e.SetMaxWork(100000);
    EXPECT_EQ(RunJs(e, "var s = ''; for (var i = 0; i < 200; i++) s += 'ab'; var n = 0; "
                       "for (var k = 0; k < 20000; k++) n += s.split('a').length; n"),
              "throw RangeError");
    EXPECT_EQ(RunJs(e, "var s = ''; for (var i = 0; i < 200; i++) s += 'ab'; var n = 0; "
                       "for (var k = 0; k < 20000; k++) n += s.replace(/b/g, 'c').length; n"),
              "throw RangeError");
    // The same engine works again after two scripts have spent their budget, and modest use stays
    // within the lowered limit: 100 replacements of four characters each give 400.
    EXPECT_EQ(RunJs(e, "var n = 0; for (var k = 0; k < 100; k++) n += 'abab'.replace(/b/g, 'c').length; n"), "number 400");
  }
  // Searches in texts of millions of units stay linear.
  EXPECT_EQ(timed("var s = 'a'; for (var i = 0; i < 22; i++) s += s; var t = s.slice(0, 1 << 20) + 'b'; "
                  "[s.indexOf(t), s.lastIndexOf(t), s.split(t).length, s.replace(t, '').length] + ''"),
            "string \"-1,-1,1,4194304\"");
  // Doubling "${" 20 times gives 2,097,152 characters of references that are never closed. They
  // are kept as text, and with the x in front the length is 2,097,153. Looking for the closing
  // brace from each one to the end would take quadratic time.
  EXPECT_EQ(timed("var r = '${'; for (var i = 0; i < 20; i++) r += r; 'xa'.replace(/a/, r).length"), "number 2097153");
  EXPECT_EQ(timed("Array(2147483647)"), "throw RangeError: Skript abgebrochen (zu viel Speicher)");
  // A negative length becomes 0, and 4294967297 is 2^32 + 1 and wraps to 1, so the sum is 1.
  EXPECT_EQ(timed("Array(-5).length + Array(4294967297).length"), "number 1");
  EXPECT_EQ(timed("(1.5).toFixed(300)"), "platform Formatstring zu lang");
  EXPECT_EQ(timed("(5).toString(1)"), "throw RangeError: Ungültige Basis für toString");
  EXPECT_EQ(timed("String(new Date(1e300))"), "string \"Invalid Date\"");
}
