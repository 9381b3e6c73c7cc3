// The character-reference decoders. HTML: Python's html.unescape judges every named reference
// and the numeric edge set where both follow HTML5. XML: a table of each rule, and Python's
// expat judges the strict reading.
#include "platform/rtl/zefRtl.HtmlEntities.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zefRtl_HtmlEntities_test {

std::u16string FromHex(std::string_view hex) {
  std::u16string r;
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
    const auto b = [&](size_t k) { return static_cast<char16_t>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)); };
    r += static_cast<char16_t>(b(i) | (b(i + 2) << 8));
  }
  return r;
}

// Numeric references where HTML5 and Python agree (with ";").
constexpr const char* kNumericEdges[] = {
    "&#0;", "&#x0;", "&#65;", "&#x41;", "&#X41;", "&#xD800;", "&#xDFFF;", "&#55296;", "&#x10FFFD;", "&#x110000;",
    "&#1114112;", "&#99999999999999999999;", "&#xFFFFFFFFFFFFFFFF41;", "&#4294967361;", "&#x80;", "&#x81;",
    "&#x8D;", "&#x9F;", "&#128;", "&#150;", "&#x20AC;", "&#x1F600;", "&#0000000065;", "&#x00000000041;",
    "&#x0D;", "a&#x41;b&#66;c", "&#x;", "&#;", "&#a;", "&#-1;", "&&#65;;"};

TEST(HtmlEntities, AgreeWithPythonForEveryNameAndTheNumericEdges) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  zef::test::TTempDir dir;
  std::string edges;
  for (const char* e : kNumericEdges) edges += std::string(e) + "\n";
  zef::test::WriteText(dir.File("edges.txt"), edges);
  const std::string script =
      "import html, html.entities, sys\n"
      "h = lambda s: s.encode('utf-16-le', 'surrogatepass').hex()\n"
      "names = ['&' + n for n in html.entities.html5 if n.endswith(';')]\n"
      "edges = open(sys.argv[1]).read().split('\\n')[:-1]\n"
      "print(len(names))\n"
      "for s in names + edges: print(h(s), h(html.unescape(s)))\n";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script, dir.File("edges.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  size_t names = 0, lines = 0;
  in >> names;
  EXPECT_EQ(names, HtmlNamedReferenceCount());
  EXPECT_EQ(names, 2125u);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    ++lines;
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const std::string a = line.substr(0, space), b = line.substr(space + 1);
    const std::u16string input = FromHex(a);
    EXPECT_EQ(HtmlDecodeText(input), FromHex(b)) << Utf16ToUtf8(input);
  }
  EXPECT_EQ(lines, names + std::size(kNumericEdges));
}

// A sweep of decimal and hexadecimal references over the whole code space (every code point
// near the edges, a stride between them), with and without leading zeros. Python drops the
// code points HTML5 only warns about (controls, noncharacters); the case table below has them.
TEST(HtmlEntities, NumericSweepAgreesWithPython) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const std::string script =
      "import html\n"
      "h = lambda s: s.encode('utf-16-le', 'surrogatepass').hex()\n"
      "cps = set(range(0, 0x400)) | set(range(0xD7F0, 0xE010)) | set(range(0xFFF0, 0x10010))\n"
      "cps |= set(range(0x10FFF0, 0x110010)) | set(range(0, 0x110000, 251)) | {2**32 + 65, 10**30}\n"
      "n = 0\n"
      "for cp in sorted(cps):\n"
      "  if cp in html._invalid_codepoints and cp not in html._invalid_charrefs: continue\n"
      "  for s in ('&#%d;' % cp, '&#x%x;' % cp, '&#X%X;' % cp, '&#000%d;' % cp, 'a&#x00%X;b' % cp):\n"
      "    print(h(s), h(html.unescape(s))); n += 1\n"
      "print('end', n)\n";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string a, b;
  size_t lines = 0, mismatches = 0;
  while (in >> a >> b && a != "end") {
    ++lines;
    const std::u16string input = FromHex(a);
    if (HtmlDecodeText(input) != FromHex(b) && ++mismatches <= 10) ADD_FAILURE() << Utf16ToUtf8(input);
  }
  EXPECT_EQ(a, "end");
  EXPECT_EQ(std::to_string(lines), b);
  EXPECT_GT(lines, 30000u);
  EXPECT_EQ(mismatches, 0u);
}

// Where HTML5 (and so we) differ from Python: names and numbers without ";" stay as written,
// and controls and noncharacters are kept rather than removed.
TEST(HtmlEntities, WithoutSemicolonStaysAsWritten) {
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"&amp", u"&amp"},
      {u"&auml x", u"&auml x"},
      {u"&#65", u"&#65"},
      {u"&#x41 ", u"&#x41 "},
      {u"&nosuchname;", u"&nosuchname;"},
      {u"&AMP;amp;", u"&amp;"},
      {u"&#x1;&#xFFFF;&#x10FFFF;", u"\u0001\uFFFF\xDBFF\xDFFF"},
      {u"&NotEqualTilde;", u"\u2242\u0338"},
      {u"&", u"&"},
      {u"&;", u"&;"},
      {u"\xD800&lt;\xDC00", u"\xD800<\xDC00"},  // lone surrogates pass through
      {u"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", u"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HtmlDecodeText(in), want) << Utf16ToUtf8(in);
}

// XML ------------------------------------------------------------------------------------

using A = TXmlRefAction;

// Every rule Keep: the tolerant reading; each case names what it shows.
TEST(XmlEntities, DecodesAndKeepsWhatItCannotRead) {
  const TXmlDecodeOptions keep;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},              // the five names
      {"&#65;&#x42;&#X43;&#0000000000000000068;", "ABCD"},               // decimal, hex, leading zeros
      {"&#x1F600;&#128512;", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},  // above U+FFFF
      {"&#x80;&#xA0;", "\xC2\x80\xC2\xA0"},                            // no Windows-1252 mapping
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},                              // the last code point
      {"&#x110000;&#1114112;&#0;&#xD800;&#xDFFF;", "&#x110000;&#1114112;&#0;&#xD800;&#xDFFF;"},
      {"&#99999999999999999999999999;&#xFFFFFFFFFFFFFFFF41;", "&#99999999999999999999999999;&#xFFFFFFFFFFFFFFFF41;"},
      {"&#;&#x;&#a;&#xG;&#+65;&#-1;&#\xD9\xA3;", "&#;&#x;&#a;&#xG;&#+65;&#-1;&#\xD9\xA3;"},  // no digits
      {"&amp &lt", "&amp &lt"},                                          // no ";"
      {"&nbsp;&AMP;&;&unknown;", "&nbsp;&AMP;&;&unknown;"},              // not XML's names
      {"&x &amp;", "&x &"},                                              // "&" ends a name
      {"&#38;lt;&amp;amp;", "&lt;&amp;"},                                // each reference once
      {"&", "&"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    std::string out = "pre:";
    EXPECT_TRUE(XmlDecodeText(in, out, keep)) << in;
    EXPECT_EQ(out, "pre:" + std::string(want)) << in;
  }
}

// One input through each action of each problem: what the reader gets back, or the fault.
TEST(XmlEntities, EachRuleActsOnItsProblemOnly) {
  constexpr std::string_view kText = "<&amp;|&bad;|&#x;|&#0;|&#xD800;|&#x110000;|&#99999999999;|&end>";
  struct TCase {
    TXmlRefRule TXmlDecodeOptions::*Rule;
    TXmlRefRule Value;
    std::string_view Want;
  };
  const TCase cases[] = {
      {&TXmlDecodeOptions::UnknownName, {A::Drop}, "<&||&#x;|&#0;|&#xD800;|&#x110000;|&#99999999999;|&end>"},
      {&TXmlDecodeOptions::UnknownName, {A::Replace, U'?'}, "<&|?|&#x;|&#0;|&#xD800;|&#x110000;|&#99999999999;|&end>"},
      {&TXmlDecodeOptions::BadNumber, {A::Replace, U' '}, "<&|&bad;| |&#0;|&#xD800;|&#x110000;|&#99999999999;|&end>"},
      {&TXmlDecodeOptions::BadCodePoint, {A::Replace, 0xFFFD},
       "<&|&bad;|&#x;|\uFFFD|\uFFFD|\uFFFD|\uFFFD|&end>"},
      {&TXmlDecodeOptions::BadCodePoint, {A::Drop}, "<&|&bad;|&#x;|||||&end>"},
      {&TXmlDecodeOptions::NoSemicolon, {A::Drop}, "<&|&bad;|&#x;|&#0;|&#xD800;|&#x110000;|&#99999999999;|end>"},
      {&TXmlDecodeOptions::NoSemicolon, {A::Replace, U'+'}, "<&|&bad;|&#x;|&#0;|&#xD800;|&#x110000;|&#99999999999;|+end>"},
  };
  for (const TCase& c : cases) {
    TXmlDecodeOptions o;
    o.*c.Rule = c.Value;
    std::string out;
    EXPECT_TRUE(XmlDecodeText(kText, out, o));
    EXPECT_EQ(out, c.Want);
  }
  // Fail stops at the first problem of its kind and says where and what.
  struct TFailCase {
    TXmlRefRule TXmlDecodeOptions::*Rule;
    TXmlRefProblem Problem;
    size_t Offset;
    std::string_view Name, Before;
  };
  const TFailCase fails[] = {
      {&TXmlDecodeOptions::UnknownName, TXmlRefProblem::UnknownName, 7, "bad", "<&|"},
      {&TXmlDecodeOptions::BadNumber, TXmlRefProblem::BadNumber, 13, "#x", "<&|&bad;|"},
      {&TXmlDecodeOptions::BadCodePoint, TXmlRefProblem::BadCodePoint, 18, "#0", "<&|&bad;|&#x;|"},
      {&TXmlDecodeOptions::NoSemicolon, TXmlRefProblem::NoSemicolon, 58, "", ""},
  };
  for (const TFailCase& c : fails) {
    TXmlDecodeOptions o;
    o.*c.Rule = {A::Fail};
    std::string out;
    TXmlRefFault fault;
    EXPECT_FALSE(XmlDecodeText(kText, out, o, &fault));
    EXPECT_EQ(fault.Problem, c.Problem);
    EXPECT_EQ(fault.Offset, c.Offset);
    EXPECT_EQ(fault.Name, c.Name);
    if (!c.Before.empty()) {
      EXPECT_EQ(out, c.Before);
    }
  }
}

// The reader-specific switches: name search, lengths, case, extra names, surrogate pairs.
TEST(XmlEntities, ReaderSwitches) {
  static constexpr TXmlNamedReference kNames[] = {{"amp", U'&'}, {"nbsp", 0xA0}, {"euro", 0x20AC}};
  struct TCase {
    TXmlDecodeOptions Options;
    std::string_view In, Want;
  };
  const TCase cases[] = {
      // The name runs to the first ";", however far, when "&" does not end it.
      {{.AmpersandEndsName = false}, "&x &amp;|&#&#65;", "&x &amp;|&#&#65;"},
      {{.AmpersandEndsName = false, .BadNumber = {A::Replace, U'?'}}, "&#&#65;", "?"},
      {{.MaxNameLength = 4}, "&quot;&apos;&abcde;&amp;", "\"'&abcde;&"},
      {{.MaxNameLength = 3, .NoSemicolon = {A::Drop}}, "&quot;&amp;", "quot;&"},
      {{.MaxNameLength = 2, .NoSemicolon = {A::Drop}}, "&\xC3\xA9\xC3\xA9;", "&\xC3\xA9\xC3\xA9;"},
      {{.MaxNameLength = 2, .UnknownName = {A::Drop}}, "&\xC3\xA9\xC3\xA9;", ""},  // characters, not bytes
      {{.MaxDigits = 3, .BadNumber = {A::Replace, U' '}}, "&#065;&#0065;&#x041;&#x0041;", "A A "},
      {{.Names = kNames}, "&nbsp;&euro;&lt;&amp;", "\xC2\xA0\xE2\x82\xAC&lt;&"},
      {{.Names = kNames, .NamesIgnoreCase = true}, "&NBSP;&Euro;&AmP;", "\xC2\xA0\xE2\x82\xAC&"},
      {{.NumericReferences = false}, "&#65;&lt;", "&#65;<"},
      {{.NumericReferences = false, .UnknownName = {A::Drop}}, "&#65;&lt;", "<"},
      // Huge numbers: out of range by default, unreadable when the reader says so.
      {{.BadNumber = {A::Replace, U'?'}, .BadCodePoint = {A::Replace, U'!'}}, "&#2147483647;&#2147483648;&#x80000000;",
       "!!!"},
      {{.HugeNumberIsBad = true, .BadNumber = {A::Replace, U'?'}, .BadCodePoint = {A::Replace, U'!'}},
       "&#2147483647;&#2147483648;&#x7FFFFFFF;&#x80000000;&#xFFFFFFFFFFFFFFFFFFFF;", "!?!??"},
      // Pairs of references to the halves join; a lone half, or one split by text, gives U+FFFD.
      {{.JoinSurrogatePairs = true}, "&#xD83D;&#xDE00;|&#55357;&#56832;", "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80"},
      {{.JoinSurrogatePairs = true}, "&#xD83D;x&#xDE00;|&#xDE00;&#xD83D;|&#xD83D;", "\uFFFDx\uFFFD|\uFFFD\uFFFD|\uFFFD"},
      {{.JoinSurrogatePairs = true}, "&#xD83D;&amp;&#xD83D;&#xD83D;&#xDE00;", "\uFFFD&\uFFFD\xF0\x9F\x98\x80"},
      {{.JoinSurrogatePairs = true, .BadCodePoint = {A::Fail}}, "&#xD800;&#xDC00;", "\xF0\x90\x80\x80"},
  };
  for (const TCase& c : cases) {
    std::string out;
    EXPECT_TRUE(XmlDecodeText(c.In, out, c.Options)) << c.In;
    EXPECT_EQ(out, c.Want) << c.In;
  }
}

TEST(XmlEntities, Utf16TextDecodesTheSame) {
  TXmlDecodeOptions o;
  o.BadCodePoint = {A::Replace, 0xFFFD};
  std::u16string out;
  EXPECT_TRUE(XmlDecodeText(u"\u00E9&lt;&#x1F600;&#xD800;&unknown;\xD83D", out, o));
  EXPECT_EQ(out, u"\u00E9<\U0001F600\uFFFD&unknown;\xD83D");  // a raw lone half is text, kept
  o.UnknownName = {A::Fail};
  TXmlRefFault fault;
  out.clear();
  EXPECT_FALSE(XmlDecodeText(u"ab&\u00E9t\u00E9;", out, o, &fault));
  EXPECT_EQ(fault.Offset, 2u);
  EXPECT_EQ(fault.Name, "\xC3\xA9t\xC3\xA9");
}

// Texts made to make a naive search quadratic: many "&" with no ";", or one far away.
TEST(XmlEntities, HostileTextsStayLinear) {
  const std::string amps(2'000'000, '&');
  const std::string farSemicolon = std::string(1'000'000, '&') + std::string(1'000'000, 'a') + ";";
  const std::string refs = [] {
    std::string r;
    for (int i = 0; i < 200'000; ++i) r += "&#x41;&amp;";
    return r;
  }();
  for (const bool ampEnds : {true, false}) {
    TXmlDecodeOptions o;
    o.AmpersandEndsName = ampEnds;
    o.MaxNameLength = ampEnds ? 0 : 10;
    std::string out;
    EXPECT_TRUE(XmlDecodeText(amps, out, o));
    EXPECT_EQ(out, amps);
    out.clear();
    o.MaxNameLength = 0;
    EXPECT_TRUE(XmlDecodeText(farSemicolon, out, o));
    EXPECT_EQ(out.size(), farSemicolon.size());
    out.clear();
    EXPECT_TRUE(XmlDecodeText(refs, out, o));
    EXPECT_EQ(out.size(), 400'000u);
  }
}

// Every rule Fail is a strict XML reading: expat must accept exactly what we accept, with the
// same text. (Expat also refuses controls below U+0020 and "&#X"; every reader here has always
// taken the capital X, so those cases are left out.)
TEST(XmlEntities, StrictReadingAgreesWithExpat) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const char* inputs[] = {"a&amp;b&lt;&gt;&quot;&apos;", "&#65;&#x42;&#x4a;", "&#x1F600;&#128512;", "&#x10FFFF;",
                          "&#0000000065;", "&#xFFFD;&#xE000;", "&#x110000;", "&#1114112;", "&#0;", "&#xD800;",
                          "&#xDFFF;", "&#99999999999999999999;", "&#;", "&#x;", "&#a;", "&#xG;", "&#+65;",
                          "&amp", "a & b", "&unknown;", "&nbsp;", "&AMP;", "&;", "&x &amp;", "&#38;lt;"};
  TXmlDecodeOptions strict;
  strict.NoSemicolon = strict.UnknownName = strict.BadNumber = strict.BadCodePoint = {A::Fail};
  zef::test::TTempDir dir;
  std::string list;
  for (const char* s : inputs) list += std::string(s) + "\n";
  zef::test::WriteText(dir.File("inputs.txt"), list);
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "for s in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
      "  try: print('ok', ET.fromstring('<a>' + s + '</a>').text.encode('utf-8').hex())\n"
      "  except ET.ParseError: print('error -')\n";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script, dir.File("inputs.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  for (const char* s : inputs) {
    std::string verdict, hex;
    ASSERT_TRUE(in >> verdict >> hex) << s;
    std::string out;
    const bool ok = XmlDecodeText(s, out, strict);
    EXPECT_EQ(ok, verdict == "ok") << s;
    if (ok && verdict == "ok") {
      std::string ours;
      for (const unsigned char c : out) ours += "0123456789abcdef"[c >> 4], ours += "0123456789abcdef"[c & 15];
      EXPECT_EQ(ours, hex) << s;
    }
  }
}

}  // namespace zefRtl_HtmlEntities_test
