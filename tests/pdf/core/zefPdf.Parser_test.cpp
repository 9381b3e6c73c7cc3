/*
 * Checks the lexer and the parser on sound, damaged and hostile bytes. A text goes into a
 * TpdfLexer, or into a TpdfParser that reads tokens through its own lexer; the objects that come
 * out are compared by their written syntax, and the lexer's position shows how much input was used
 * up. The common thread is tolerance: broken syntax yields a repaired object or null, the end of
 * the data yields no object, and an EpdfError is expected where no indirect object starts. The
 * later cases bound running time and nesting depth.
 */
#include "pdf/core/zefPdf.Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pdf/core/zefPdf.Limits.h"
#include "tests/common/TestSupport.h"

namespace {

TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Parses one object from text and returns it with its syntax.
struct TParsed {
  TpdfObjectPtr Obj;
  int64_t End = 0;
};

TParsed ParseOne(const TBytes& data) {
  TpdfParser p(data, 0);
  TParsed r;
  r.Obj = p.ParseObject();
  r.End = p.Lexer().Position();
  return r;
}

// The text <nil> marks that no object came back at all, which keeps the end of the input apart
// from a null object, written as null.
std::string Roundtrip(const std::string& text) {
  TBytes d = Bytes(text);
  auto r = ParseOne(d);
  return r.Obj ? r.Obj->ToPdfString() : "<nil>";
}

TEST(PdfParser, ObjectsRoundtrip) {
  // Repairs worth knowing: a key without a value stays with null, while a key given as null is
  // dropped; a stray >> inside an array and a non-name key are skipped; endobj closes whatever is
  // open. Among numbers, doubled signs are tolerated and the last one wins, so --5 is -5 and +-5
  // is 5. There are no exponents in PDF, so 1e5 counts as an unknown word and reads as null.
  struct { const char* in; const char* out; } cases[] = {
      {"1 0 R", "1 0 R"},
      {"<< /A 1 /B >>", "<</A 1/B null>>"},
      {"<< /A null /B 2 >>", "<</B 2>>"},
      {"<</A 1 /A 2 /C 3>>", "<</A 2/C 3>>"},
      {"[1 2 0 R /N (s) <41> true false null]", "[1 2 0 R /N (s) <41> true false null]"},
      {"[1 ] 2]", "[1]"},
      {"[1 >> 2]", "[1 2]"},
      {"<< 5 /K /V >>", "<</K /V>>"},
      {"<</A [1 2 endobj", "<</A [1 2]>>"},
      {"--5", "-5"},
      {"+-5", "5"},
      {"3.14", "3.14"},
      {"5.", "5"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"-.", "0"},
      {"1e5", "null"},
      {"% comment\r\ntrue", "true"},
      {") true", "true"},
      {"{ 1 }", "null"},
      {"/A#20B", "/A#20B"},
  };
  for (const auto& c : cases) EXPECT_EQ(Roundtrip(c.in), c.out) << c.in;
}

TEST(PdfParser, ReferenceLookahead) {
  TBytes d = Bytes("1 0 obj");
  TpdfParser p(d, 0);
  auto o = p.ParseObject();
  ASSERT_TRUE(PdfCast<TpdfNumber>(o.get()));
  // The parser had to look at 0 and obj to rule out a reference. Position 1 shows that both were
  // given back and will be read again.
  EXPECT_EQ(p.Lexer().Position(), 1);

  TBytes neg = Bytes("-1 0 R");
  TpdfParser q(neg, 0);
  // A negative number can't begin a reference, so the three tokens come out one by one: -1, 0, and
  // the bare R as null. After that the data is used up and the result is no object.
  EXPECT_EQ(q.ParseObject()->ToPdfString(), "-1");
  EXPECT_EQ(q.ParseObject()->ToPdfString(), "0");
  EXPECT_TRUE(q.ParseObject()->IsNull());
  EXPECT_EQ(q.ParseObject(), nullptr);
}

TEST(PdfParser, Strings) {
  // An octal escape takes at most three digits, so \0053 is byte 5 followed by the character 3,
  // and \777 keeps its low eight bits, FF. Line ends inside a string become a single \n, and an
  // escaped one vanishes. In hex strings blanks and foreign characters are skipped and a missing
  // last digit counts as 0: 414 gives 41 40.
  struct { std::string in; std::string bytes; } cases[] = {
      {"(a(b)c)", "a(b)c"},
      {"(\\0053)", std::string("\x05") + "3"},
      {"(line\\\ncontinued)", "linecontinued"},
      {"(a\r\nb\rc)", "a\nb\nc"},
      {"(\\n\\r\\t\\b\\f\\(\\\\\\q)", "\n\r\t\b\f(\\q"},
      {"(\\777)", "\xFF"},
      {"(unterminated", "unterminated"},
      {"(ends with backslash\\", "ends with backslash"},
      {"<41 4 2>", "AB"},
      {"<414>", "A@"},
      {"<>", ""},
      {"<4g1>", "A"},
  };
  for (const auto& c : cases) {
    TBytes d = Bytes(c.in);
    auto r = ParseOne(d);
    auto* s = PdfCast<TpdfString>(r.Obj.get());
    ASSERT_TRUE(s) << c.in;
    EXPECT_EQ(std::string(s->Bytes().begin(), s->Bytes().end()), c.bytes) << c.in;
    // The string remembers the form it was written in, so that writing it again can use the same
    // one.
    EXPECT_EQ(s->Hex(), c.in[0] == '<') << c.in;
  }
}

TEST(PdfParser, Names) {
  // Escapes are undone first and the bytes then read as UTF-8; bytes that are not valid UTF-8 are
  // taken one by one, so FF gives ÿ and E4 gives ä. An incomplete or non-hex escape stays in the
  // name as it stands.
  struct { const char* in; const char* value; } cases[] = {
      {"/A#20B", "A B"}, {"/#E2#82#AC", "€"}, {"/#FF", "ÿ"}, {"/A#2", "A#2"}, {"/ ", ""}, {"/#zz", "#zz"},
      {"/\xC3\xA4", "ä"}, {"/\xE4", "ä"},
  };
  for (const auto& c : cases) {
    TBytes d = Bytes(c.in);
    TpdfLexer lx(d, 0);
    TpdfToken t = lx.NextToken();
    EXPECT_EQ(t.Kind, tkName) << c.in;
    EXPECT_EQ(t.Text, c.value) << c.in;
  }
}

TEST(PdfParser, LexerTokens) {
  TBytes d = Bytes("  [ ]<<>>{} > obj 12 -3.5 %c\n");
  TpdfLexer lx(d, 0);
  // The single > late in the text also counts as a dictionary end, and the comment after the
  // numbers yields no token.
  TpdfTokenKind kinds[] = {tkArrayStart, tkArrayEnd, tkDictStart, tkDictEnd, tkBraceStart, tkBraceEnd,
                           tkDictEnd, tkKeyword, tkNumber, tkNumber, tkEof};
  for (auto k : kinds) EXPECT_EQ(lx.NextToken().Kind, k);
  TpdfLexer lx2(d, 0);
  // Peeking skips the two blanks to report the token's start but leaves the position at 0.
  EXPECT_EQ(lx2.PeekToken().Start, 2);
  EXPECT_EQ(lx2.Position(), 0);
  // With an end of 5 the lexer sees just the bytes up to the closing bracket, although the data
  // goes on.
  TpdfLexer lx3(d, 0, 5);
  lx3.NextToken();
  lx3.NextToken();
  EXPECT_TRUE(lx3.AtEnd());
  TBytes n = Bytes("-3.5 12");
  TpdfLexer lx4(n, 0);
  TpdfToken t = lx4.NextToken();
  EXPECT_FALSE(t.IsInt);
  EXPECT_DOUBLE_EQ(t.RealValue, -3.5);
  t = lx4.NextToken();
  EXPECT_TRUE(t.IsInt);
  EXPECT_EQ(t.IntValue, 12);
  EXPECT_DOUBLE_EQ(t.RealValue, 12);
}

TEST(PdfParser, StreamsWithRightAndWrongLength) {
  {
    TBytes d = Bytes("<< /Length 5 >>stream\r\nabcde\nendstream rest");
    TpdfParser p(d, 0);
    auto* s = PdfCast<TpdfStream>(p.ParseObject().release());
    std::unique_ptr<TpdfStream> own(s);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Data(), Bytes("abcde"));
    EXPECT_EQ(p.ParseObject()->IsNull(), true);  // "rest" is a keyword
  }
  {
    TBytes d = Bytes("<< /Length 3 >>stream\r\nabcde\nendstream");
    auto r = ParseOne(d);
    auto* s = PdfCast<TpdfStream>(r.Obj.get());
    ASSERT_TRUE(s);
    // After three bytes no endstream follows, so the length is not believed: the data is found by
    // searching for endstream, without the line end before it, and Length is corrected to 5.
    EXPECT_EQ(s->Data(), Bytes("abcde"));
    EXPECT_EQ(s->Dict()->IntValue("Length", 0), 5);
    EXPECT_EQ(r.End, static_cast<int64_t>(d.size()));
  }
  {
    // Length past the end of the data, and no endstream at all.
    TBytes d = Bytes("<< /Length 99999999999 >>\nstream\nabc");
    auto r = ParseOne(d);
    auto* s = PdfCast<TpdfStream>(r.Obj.get());
    ASSERT_TRUE(s);
    // With neither a usable length nor an endstream, everything up to the end of the data belongs
    // to the stream.
    EXPECT_EQ(s->Data(), Bytes("abc"));
  }
  {
    // Indirect Length through the resolver; -1 falls back to the search.
    TBytes d = Bytes("<< /Length 7 0 R >>stream\nabcd\r\nendstream");
    TpdfParser p(d, 0);
    int calls = 0;
    // The resolver supplies the length for object 7 and is asked once. Its 4 bytes end before
    // \r\n, which must not become part of the data.
    p.SetOnResolveLength([&](int32_t num, int32_t) { ++calls; return num == 7 ? int64_t{4} : int64_t{-1}; });
    auto o = p.ParseObject();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(PdfCast<TpdfStream>(o.get())->Data(), Bytes("abcd"));
  }
  {
    // A dictionary without ">>" still becomes a stream.
    TBytes d = Bytes("<< /Length 2 stream\nxy\nendstream");
    auto r = ParseOne(d);
    ASSERT_TRUE(PdfCast<TpdfStream>(r.Obj.get()));
  }
}

TEST(PdfParser, Indirect) {
  TBytes d = Bytes("12 3 obj << /A 1 >> endobj 4 0 obj endobj 5 0 obj 7");
  TpdfParser p(d, 0);
  int32_t n = 0, g = 0;
  auto o = p.ParseIndirect(n, g);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(g, 3);
  EXPECT_EQ(o->ToPdfString(), "<</A 1>>");
  // An object without content reads as null, and its number is still reported. The one after it
  // has no endobj and is closed by the end of the data.
  EXPECT_TRUE(p.ParseIndirect(n, g)->IsNull());
  EXPECT_EQ(n, 4);
  EXPECT_EQ(p.ParseIndirect(n, g)->ToPdfString(), "7");
  TBytes bad = Bytes("  trailer << >>");
  TpdfParser q(bad, 0);
  try {
    q.ParseIndirect(n, g);
    FAIL();
  } catch (const EpdfError& e) {
    // The position in the message is that of the first token, after the two blanks, not where the
    // call began.
    EXPECT_STREQ(e.what(), "Kein indirektes Objekt an Position 2.");
  }
}

TEST(PdfParser, ByteSearch) {
  TBytes d = Bytes("abc startxref 12 startxref 99");
  EXPECT_EQ(PdfFindBytes(d, "startxref", 0), 4);
  EXPECT_EQ(PdfFindBytes(d, "startxref", 5), 17);
  // The end is exclusive: the match fills bytes 4 to 12, so an end of 12 cuts off its last byte.
  EXPECT_EQ(PdfFindBytes(d, "startxref", 0, 12), -1);
  EXPECT_EQ(PdfFindBytes(d, "", 3), 3);
  // Searching backwards, a start beyond the data means from the end. A start of 16 lies just
  // before the second match at 17, so the first one at 4 is found.
  EXPECT_EQ(PdfFindBytesBack(d, "startxref", 1000), 17);
  EXPECT_EQ(PdfFindBytesBack(d, "startxref", 16), 4);
  EXPECT_EQ(PdfFindBytesBack(d, "zzz", 1000), -1);
}

// Hostile input: each case must end quickly with an object or an error, never a crash.
TEST(PdfParser, HostileInputIsBounded) {
  std::vector<std::string> inputs;
  inputs.push_back(std::string(100000, '['));
  inputs.push_back([] { std::string s; for (int i = 0; i < 100000; ++i) s += "<<"; return s; }());
  inputs.push_back([] { std::string s; for (int i = 0; i < 100000; ++i) s += "<</A "; return s; }());
  inputs.push_back("/" + [] { std::string s; for (int i = 0; i < 350000; ++i) s += "#41"; return s; }());
  inputs.push_back("/" + std::string(1 << 20, '#'));
  inputs.push_back(std::string(5000, '9'));
  inputs.push_back("0." + std::string(5000, '0') + "1");
  inputs.push_back("-" + std::string(5000, '7') + ".5");
  inputs.push_back("(" + std::string(100000, '('));
  inputs.push_back("<" + std::string(100000, 'A'));
  inputs.push_back("<</Length 2147483647>>stream\n" + std::string(1000, 'x'));
  inputs.push_back("<</Length -5>>stream\nabc\nendstream");
  for (const auto& in : inputs) {
    TBytes d = Bytes(in);
    double start = zef::test::CpuSeconds();
    TpdfParser p(d, 0);
    try {
      // Reads on until no object is left, so a parser that returned something without moving
      // forward would hang here. An error is as good an outcome as the end.
      while (p.ParseObject()) {
      }
    } catch (const EpdfError&) {
    }
    EXPECT_TRUE(zef::test::NoHang(start)) << in.substr(0, 20);
  }
  // A huge integer reads as a real, written as the largest number readers take; a tiny one as zero.
  EXPECT_EQ(Roundtrip(std::string(30, '9')), "9223372036854775807");
  EXPECT_EQ(Roundtrip("0." + std::string(5000, '0') + "1"), "0");
}

// Arrays are kept down to the limit's depth; a deeper one reads as null, and its nesting is
// consumed whole.
TEST(PdfParser, DeepNestingReadsAsNull) {
  const int limit = TpdfObjectLimits::kParseNesting;
  // Exactly at the limit, one above it and far more brackets. The 42 behind them is the probe: if
  // closing brackets of a cut-off array were left over, reading would not continue at the number.
  for (const int n : {limit, limit + 1, 1000}) {
    SCOPED_TRACE(n);
    std::string s(n, '[');
    s += std::string(n, ']');
    s += " 42";
    TBytes d = Bytes(s);
    TpdfParser p(d, 0);
    auto o = p.ParseObject();
    ASSERT_TRUE(o);
    int arrays = 0;
    const TpdfObject* at = o.get();
    // Walks down through the first items and counts arrays. It ends either at the empty innermost
    // array, leaving at null, or at the null object put in place of whatever was too deep.
    while (const auto* a = PdfCast<TpdfArray>(at)) {
      ++arrays;
      at = a->Count() > 0 ? a->Items(0) : nullptr;
    }
    EXPECT_EQ(arrays, std::min(n, limit));
    EXPECT_EQ(at ? at->ToPdfString() : std::string("(empty)"), n > limit ? "null" : "(empty)");
    EXPECT_EQ(p.ParseObject()->ToPdfString(), "42");
  }
}

// A huge dictionary reads in linear time, and a repeated key keeps its first place and its
// last value, small or large.
TEST(PdfParser, LargeDictionariesAndRepeatedKeys) {
  for (int n : {5, 100000}) {
    std::string text = "<<";
    for (int i = 0; i < n; ++i) text += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
    // Three extras follow the n regular entries: new values for K1 and K0, and a null entry. None
    // of them may add to the count, so it stays n and the last key is still K with n - 1.
    text += "/K1 /Again /Null null /K0 7>>";
    TBytes d = Bytes(text);
    const double start = zef::test::CpuSeconds();
    TpdfParser p(d, 0);
    auto o = p.ParseObject();
    EXPECT_TRUE(zef::test::NoHang(start)) << n;
    auto* dict = dynamic_cast<TpdfDict*>(o.get());
    ASSERT_TRUE(dict) << n;
    EXPECT_EQ(dict->Count(), n) << n;
    EXPECT_EQ(dict->Keys(0), "K0");
    EXPECT_EQ(dict->Get("K0")->ToPdfString(), "7");
    EXPECT_EQ(dict->Get("K1")->ToPdfString(), "/Again");
    EXPECT_EQ(dict->Keys(n - 1), "K" + std::to_string(n - 1));
    EXPECT_FALSE(dict->Has("Null"));
  }
}

}  // namespace
