// The HTML character-reference decoder; Python's html.unescape judges every named reference and
// the numeric edge set where both follow HTML5.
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

}  // namespace zefRtl_HtmlEntities_test
