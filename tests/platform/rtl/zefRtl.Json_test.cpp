/*
 * Checks the JSON value tree, its parser, path lookup and writer, and the Base64 codec, mostly
 * against literal expected texts. The parsing tests read a text into a TJsonValue and inspect it
 * through Find, Item and the typed getters. The writing tests go the other way and feed the output
 * back to the parser, or to Python's json module as an outside judge. Each test builds its own
 * values, so their order does not matter.
 */
#include "platform/rtl/zefRtl.Json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/zefRtl.Base64.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(Json, ParseKindsAndOrder) {
  TJsonValue v;
  // The leading byte order mark and space are accepted, and the two surrogate escapes join into
  // one character.
  ASSERT_TRUE(JsonTryParse("\xEF\xBB\xBF {\"b\":1,\"a\":[true,null,-2.5e3,\"x\\u00e4\\ud83d\\ude00\"],\"b\":{},"
                           "\"big\":18446744073709551615,\"i\":-9223372036854775808}",
                           v));
  ASSERT_TRUE(v.IsObject());
  // A repeated name keeps its own slot, so b, a, b, big and i make five.
  ASSERT_EQ(v.Count(), 5u);
  EXPECT_EQ(v.Name(0), "b");
  EXPECT_EQ(v.Name(1), "a");
  // The first of duplicate names counts.
  EXPECT_TRUE(v.Find("b")->IsInteger());
  const TJsonValue& a = *v.Find("a");
  EXPECT_TRUE(a.Item(0).AsBool());
  EXPECT_TRUE(a.Item(1).IsNull());
  EXPECT_EQ(a.Item(2).AsNumber(), -2500);
  EXPECT_FALSE(a.Item(2).IsInteger());
  EXPECT_EQ(a.Item(3).AsString(), "xä😀");
  EXPECT_EQ(v.Find("big")->AsNumber(), 18446744073709551615.0);
  int64_t i = 0;
  // 2^64 - 1 is readable as a double but does not fit int64_t, so the integer read refuses it
  // instead of wrapping.
  EXPECT_FALSE(v.Find("big")->TryGetInt64(i));
  EXPECT_TRUE(v.Find("i")->TryGetInt64(i));
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_EQ(v.Find("zz"), nullptr);
  EXPECT_EQ(a.Find("b"), nullptr);
}

TEST(Json, ParseFailuresNeverRaise) {
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  const char* bad[] = {"", " ", "{", "[1,]", "{\"a\" 1}", "01", "1e400", "-1e999", "\"\xC3\"", "\"a\nb\"", "nul",
                       "{} {}", "NaN", "[1] x", "'a'", "\"\\ud800\""};
  for (const char* t : bad) {
    // Starts as a number, so the null check proves that a failed parse resets the value.
    TJsonValue v = TJsonValue::Integer(3);
    EXPECT_FALSE(JsonTryParse(t, v)) << t;
    EXPECT_TRUE(v.IsNull()) << t;
  }
  TJsonValue v;
  EXPECT_FALSE(JsonTryParse(deep, v));
  // 512 nested arrays are the deepest accepted; the 513 above fail although their brackets
  // balance.
  EXPECT_TRUE(JsonTryParse(std::string(512, '[') + std::string(512, ']'), v));
  EXPECT_FALSE(JsonTryParse(std::string(1000000, '['), v));
}

TEST(Json, LenientReads) {
  TJsonValue v;
  ASSERT_TRUE(JsonTryParse(R"({"n":"42","f":" 1.5 ","x":"4x","d":7.0,"h":7.5,"b":false,"o":{},"z":null})", v));
  int32_t i = 0;
  double d = 0;
  EXPECT_TRUE(v.Find("n")->TryGetInt32(i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(v.Find("d")->TryGetInt32(i));
  EXPECT_EQ(i, 7);
  // 7.0 above converts because it is whole; 7.5 is refused, not truncated.
  EXPECT_FALSE(v.Find("h")->TryGetInt32(i));
  EXPECT_FALSE(v.Find("x")->TryGetInt32(i));
  EXPECT_FALSE(v.Find("b")->TryGetInt32(i));
  EXPECT_TRUE(v.Find("f")->TryGetDouble(d));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(v.Find("o")->TryGetDouble(d));
  EXPECT_EQ(v.Find("b")->Text("-"), "false");
  EXPECT_EQ(v.Find("h")->Text("-"), "7.5");
  EXPECT_EQ(v.Find("o")->Text("-"), "-");
  EXPECT_EQ(v.Find("z")->Text("-"), "-");
  // Find returns a member that holds null, while Member treats it as absent.
  EXPECT_NE(v.Find("z"), nullptr);
  EXPECT_EQ(v.Member("z"), nullptr);
}

TEST(Json, PathLookup) {
  TJsonValue v;
  ASSERT_TRUE(JsonTryParse(R"({"a":{"b":{"c":"tief"},"n":3,"l":[{"x":"eins"},[1,"zwei"]],"nul":null},"":"leer"})", v));
  // Whatever does not end at a scalar gives the default: a bad index, an unclosed bracket, an
  // empty step, an object or null. The empty path means the root, an object, and not the member
  // named "".
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"a.b.c", "tief"},  {"a.n", "3"},          {"a.l[0].x", "eins"}, {"a.l[1][1]", "zwei"}, {"a.l[1][0]", "1"},
      {"a.l[2]", "def"},  {"a.l[-1]", "def"},    {"a.l[x]", "def"},    {"a.b", "def"},        {"a.nul", "def"},
      {"a.b.c.d", "def"}, {"missing", "def"},    {"a.l[0", "def"},     {"a..b", "def"},       {"", "def"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZpJsonStr(v, c.path, "def"), c.want) << c.path;
  EXPECT_EQ(JsonPath(v, ""), &v);
  EXPECT_EQ(ZpJsonStr(v, "a.n"), "3");
  EXPECT_EQ(ZpJsonStr(TJsonValue(), "a"), "");
}

TEST(Json, NumberText) {
  // Shows 15 significant digits, ".0" on whole numbers, no sign on zero, and an exponent from
  // 1E+15 up and for the values near 1E-06. JSON has no NaN or infinity, so both become null.
  struct {
    double v;
    const char* text;
  } cases[] = {{0.0, "0.0"},     {-0.0, "0.0"},        {2, "2.0"},       {-3, "-3.0"},        {0.1, "0.1"},
               {1e-6, "1E-06"},  {1e20, "1E+20"},      {1.0 / 3, "0.333333333333333"},   {123456789012345.0, "123456789012345.0"},
               {1e15, "1E+15"},  {2.5e-5, "0.000025"}, {2.5e-6, "2.5E-06"},  {0.00012, "0.00012"}, {NAN, "null"}, {INFINITY, "null"}};
  for (const auto& c : cases) EXPECT_EQ(JsonNumberText(c.v), c.text) << c.v;
  // Every text reads back as JSON.
  for (const auto& c : cases) {
    TJsonValue v;
    EXPECT_TRUE(JsonTryParse(JsonNumberText(c.v), v)) << c.text;
  }
}

TEST(Json, ExactNumbersReadBackUnchanged) {
  TJsonWriteOptions options;
  // With 15 digits 0.1 + 0.2 would read back as 0.3; the exact form writes the 17 it needs.
  options.ExactNumbers = true;
  TJsonWriter w(options);
  const double values[] = {1.0 / 3, 0.1 + 0.2, 2, -1, 1e20, 5e-324, 1.7976931348623157e308, NAN};
  w.BeginArray();
  for (double v : values) w.Number(v);
  w.EndArray();
  EXPECT_EQ(w.Text(), "[0.3333333333333333,0.30000000000000004,2.0,-1.0,1e+20,5e-324,1.7976931348623157e+308,null]");
  TJsonValue back;
  ASSERT_TRUE(JsonTryParse(w.Text(), back));
  // Stops before the last value: NaN was written as null and would not equal itself anyway.
  for (size_t i = 0; i + 1 < std::size(values); ++i) EXPECT_EQ(back.Item(i).AsNumber(), values[i]) << i;
}

TEST(Json, WriterBytes) {
  EXPECT_EQ(JsonQuote("a\"b\\c/\x01\t\x7f"), R"("a\"b\\c/\u0001\u0009)" "\x7f\"");
  EXPECT_EQ(JsonQuote("ä€😀"), "\"ä€😀\"");
  EXPECT_EQ(JsonQuote("ä€😀", true), R"("\u00e4\u20ac\ud83d\ude00")");
  // Ill-formed UTF-8 becomes U+FFFD, so the output stays valid JSON.
  EXPECT_EQ(JsonQuote("a\xC3", true), R"("a\ufffd")");
  TJsonValue v = TJsonValue::Object();
  v.Add("n", TJsonValue::Integer(-5));
  // The reference is used only before the next v.Add, so nothing here relies on it outlasting
  // later additions.
  TJsonValue& list = v.Add("l", TJsonValue::Array());
  list.Add(TJsonValue::Number(1.5));
  list.Add(TJsonValue::Bool(true));
  list.Add(TJsonValue());
  v.Add("o", TJsonValue::Object());
  v.Add("e", TJsonValue::Array());
  EXPECT_EQ(JsonToString(v), R"({"n":-5,"l":[1.5,true,null],"o":{},"e":[]})");
  EXPECT_EQ(JsonToString(v, {2, false}), "{\n  \"n\": -5,\n  \"l\": [\n    1.5,\n    true,\n    null\n  ],\n"
                                         "  \"o\": {},\n  \"e\": []\n}");
  // What we write we read back the same.
  TJsonValue back;
  ASSERT_TRUE(JsonTryParse(JsonToString(v, {2, false}), back));
  EXPECT_EQ(JsonToString(back), JsonToString(v));
  // Copies are deep: growing the array in back leaves the one in copy at three items.
  TJsonValue copy = back;
  back.Item(1).Add(TJsonValue::String("neu"));
  EXPECT_EQ(copy.Item(1).Count(), 3u);
  EXPECT_EQ(back.Item(1).Count(), 4u);
}

// Python's json module reads what we write, escapes and all.
TEST(Json, PythonReadsOurText) {
  ZEF_REQUIRE_PYTHON_MODULE("json");
  // No indent and ASCII only; the script asserts that each byte is below 128.
  TJsonWriter w({0, true});
  w.BeginObject();
  w.Key("t\u00e4xt\n");
  w.String("\x01\"\\😀€");
  w.Key("n");
  w.BeginArray();
  for (double d : {0.0, 2.0, 1e-6, 1e20, -1.0 / 3}) w.Number(d);
  w.EndArray();
  w.EndObject();
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("t.json"), w.Text());
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import json, sys\n"
       "raw = open(sys.argv[1], 'rb').read()\n"
       "assert all(b < 128 for b in raw)\n"
       "d = json.loads(raw)\n"
       "print(ascii(d))\n",
       dir.File("t.json")});
  EXPECT_EQ(r.Output, "{'t\\xe4xt\\n': '\\x01\"\\\\\\U0001f600\\u20ac', 'n': [0.0, 2.0, 1e-06, 1e+20, -0.333333333333333]}\n");
}

TEST(Base64, RoundTripAndStrictness) {
  for (const char* s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::string text = Base64Encode(zef::test::ToBytes(s));
    TBytes back;
    EXPECT_TRUE(Base64TryDecode(text, back)) << s;
    EXPECT_EQ(zef::test::ToString(back), s);
  }
  EXPECT_EQ(Base64Encode(zef::test::ToBytes("foobar")), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode(zef::test::ToBytes("fo")), "Zm8=");
  // The bits 111110 111111 111100 are the digits 62, 63 and 60, which covers both "+" and "/".
  EXPECT_EQ(Base64Encode(TBytes{0xFB, 0xFF}), "+/8=");
  // Starts non-empty, so the first bad text shows that failure clears the output.
  TBytes out{1};
  // Padding must be present, exact and last; whitespace and the URL alphabet's "-" and "_" are
  // refused.
  for (const char* bad : {"Zm8", "Zm8==", "Z===", "====", "Zm 8=", "Zm8=\n", "Z=m8", "Zm-_", "Zm8=Zm8="}) {
    EXPECT_FALSE(Base64TryDecode(bad, out)) << bad;
    EXPECT_TRUE(out.empty()) << bad;
  }
}

}  // namespace
