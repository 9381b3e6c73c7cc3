// Mail repair: the duplicated tail, cid: images (escaped), quoted-printable debris against
// Python's quopri, byte decoding against Python's cp1252 codec, placeholders and Outlook
// conditional comments.
#include <gtest/gtest.h>

#include "htmlviewer/prepare/uHtmlViewerPrepareMail.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrepareMail_test {

using zef::test::html::U;
using zef::test::html::U8;

// Gives an empty string when n is zero or negative.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The cut needs a run of at least sixteen breaks and then a second doctype. Upper case,
// self-closing forms and white space between the breaks do not interrupt the run. The cut also
// removes the copy's closing tags, so "</body></html>" is put back for the first document.
TEST(HtmlPrepareMail, DuplicatedTailIsCutAfterSixteenBreaks) {
  const std::string second = "<!DOCTYPE html><html><body>copy</body></html>";
  const std::string first = "<!doctype html><html><body><p>mail</p>";
  EXPECT_EQ(U8(TrimDuplicatedDocumentTail(U(first + Repeat("<br>", 14) + "<BR/> <br />\n </br>  " + second))),
            first + "</body></html>");
  // One break below the limit: the text must come back unchanged, second document included.
  const std::string fifteen = first + Repeat("<br>", 15) + second;
  EXPECT_EQ(U8(TrimDuplicatedDocumentTail(U(fifteen))), fifteen);
  // Text between the breaks and the second doctype is kept, and so are the breaks before it; only
  // the blank at the cut goes. No closing tags are added to this document, which opened neither
  // html nor body.
  const std::string closed = "<!doctype html><p>x</p>" + Repeat("<br>", 16) + "text " + second;
  EXPECT_EQ(U8(TrimDuplicatedDocumentTail(U(closed))), "<!doctype html><p>x</p>" + Repeat("<br>", 16) + "text");
  EXPECT_EQ(U8(TrimDuplicatedDocumentTail(u"<p>no doctype</p>")), "<p>no doctype</p>");
}

TEST(HtmlPrepareMail, CidImagesBecomeEscapedReferences) {
  // Content ids are compared without surrounding blanks, angle brackets or case, so " <Logo@X> "
  // answers both "cid:logo@x" and "CID:<LOGO@X>". Designated initialisers must follow the member
  // order of the struct.
  TMailViewerMessageDto m;
  m.Attachments.push_back({.MimeType = u" image/png ", .ContentId = u" <Logo@X> ", .ContentBase64 = u" iVBORw== "});
  // With no content the file path is used. It holds each character that could end the attribute or
  // start a tag, and all of them must arrive as references.
  m.Attachments.push_back({.FilePath = u"/tmp/a\"b&c'<d>.png", .ContentId = u"pic"});
  m.Attachments.push_back({.ContentId = u"none"});  // neither content nor path
  m.Attachments.push_back({.FilePath = u"/x", .ContentId = u"<>"});
  const std::u16string html =
      u"<img src=\"cid:logo@x\"><img src='CID:<LOGO@X>'><img src=\"cid:pic\"><img src=\"cid:none\">";
  EXPECT_EQ(U8(InlineCidImages(html, m)),
            "<img src=\"data:image/png;base64,iVBORw==\"><img src='data:image/png;base64,iVBORw=='>"
            "<img src=\"/tmp/a&quot;b&amp;c&#39;&lt;d&gt;.png\"><img src=\"cid:none\">");
  // A message without attachments leaves the markup untouched.
  EXPECT_EQ(InlineCidImages(html, TMailViewerMessageDto()), html);
}

// The repair starts only from two markers on, so a text that happens to contain one "=3D" is not
// altered. In "=E2=80=\n=99" the soft break must go before the bytes are decoded, as only E2 80 99
// together form U+2019. A lone E9 is not valid UTF-8 and is read as Windows-1252.
TEST(HtmlPrepareMail, QuotedPrintableRepairByTable) {
  struct {
    const char* In;
    const char* Out;
  } rows[] = {
      // UTF-8 first, Windows-1252 for a lone byte.
      {"=3D caf=C3=A9 and caf=E9 =C2=A0", "= caf\xC3\xA9 and caf\xC3\xA9 \xC2\xA0"},
      // An attribute assignment keeps its "=", and quoted "3D&quot;" values are requoted.
      {"<td width=3D\"10\" class=3D&quot;x&quot;>=C3=A9</td>", "<td width=3D\"10\" class=\"x\">\xC3\xA9</td>"},
      {"<a href=\"3D&quot;u&quot;\"=>=3D</a>", "<a href=\"u\">=</a>"},
      // Soft breaks go, also inside one character's bytes; white space runs collapse outside pre.
      {"a=\r\nb =E2=80=\n=99 =3D  x\n\n<pre>p  q</pre>", "ab \xE2\x80\x99 = x <pre>p  q</pre>"},
      {"q?=\"\" =3D =C2=B0", "q = \xC2\xB0"},
      // One marker only: unchanged, double spaces included.
      {"only =3D  here", "only =3D  here"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(RepairQuotedPrintableArtefacts(U(r.In))), r.Out) << r.In;
}

std::string HexOfUtf16(const std::u16string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // Takes the highest four bits first, so U+20AC gives "20ac" and a surrogate pair gives eight
  // digits, the same as Python's utf-16-be in hex. Invisible characters thus show up in a failure
  // message.
  for (char16_t c : s)
    for (int shift : {12, 8, 4, 0}) h.push_back(d[(c >> shift) & 15]);
  return h;
}

std::vector<uint8_t> BytesOfHex(const std::string& h) {
  std::vector<uint8_t> b;
  // Reads two digits per byte, "c3a9" giving C3 and A9. The bound i + 1 skips an odd last digit
  // and holds for an empty string too.
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

// Python prints "bytes-hex<TAB>utf16-hex" per line; returns the pairs.
std::vector<std::pair<std::string, std::string>> PythonRows(const std::string& AScript) {
  const auto run = zef::test::RunProgram({"/usr/bin/python3", "-c", AScript});
  // EXPECT is used since ASSERT returns without a value and won't compile in a function that
  // returns rows. Callers therefore assert the row count themselves.
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::pair<std::string, std::string>> rows;
  size_t pos = 0;
  while (pos < run.Output.size()) {
    size_t end = run.Output.find('\n', pos);
    if (end == std::string::npos) end = run.Output.size();
    const std::string line = run.Output.substr(pos, end - pos);
    const size_t tab = line.find('\t');
    // A line without a tab is dropped silently, which again shows only in the caller's row count.
    if (tab != std::string::npos) rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    pos = end + 1;
  }
  return rows;
}

// Put in front of both scripts. The final newline is needed so that the next statement starts on
// its own line, and the big-endian codec writes no byte order mark.
const char* kPythonHex16 = "h16=lambda s: s.encode('utf-16-be').hex()\n";

TEST(HtmlPrepareMail, BytesDecodeAsPythonDoes) {
  ZEF_REQUIRE_TOOLS("python3");
  const auto rows = PythonRows(
      std::string(kPythonHex16) +
      "import random\n"
      "r=random.Random(169)\n"
      "def dec(b):\n"
      "  try:\n"
      "    s=b.decode('utf-8')\n"
      "    if '\\ufffd' not in s: return s\n"
      "  except UnicodeDecodeError: pass\n"
      "  return b.decode('cp1252',errors='replace')\n"
      "runs=[bytes([i]) for i in range(256)]\n"
      "for n in range(400):\n"
      "  if n%2: b=bytes(r.randrange(256) for _ in range(r.randrange(1,12)))\n"
      "  else: b=''.join(r.choice('a\\u00e9\\u20ac\\U0001F600\\u00ff\\ufffd') for _ in range(r.randrange(1,6))).encode()\n"
      "  runs.append(b)\n"
      "for b in runs: print(b.hex()+'\\t'+h16(dec(b)))\n");
  // 256 single bytes plus 400 random runs. The runs alternate between arbitrary bytes and valid
  // UTF-8, which may contain U+FFFD; the reference then falls back to cp1252 even though the bytes
  // decode.
  ASSERT_EQ(rows.size(), 656u);
  for (const auto& [bytes, expected] : rows) EXPECT_EQ(HexOfUtf16(DecodeMailBytes(BytesOfHex(bytes))), expected) << bytes;
  // Checked apart because each of Python's runs has at least one byte.
  EXPECT_TRUE(DecodeMailBytes({}).empty());
}

TEST(HtmlPrepareMail, QuotedPrintableAgreesWithQuopri) {
  ZEF_REQUIRE_TOOLS("python3");
  // Random texts after "=\u00A9" (which gives the markers "=3D" and "=C2="), encoded by quopri;
  // the repair must give quopri's decoding with white-space runs collapsed.
  const auto rows = PythonRows(
      std::string(kPythonHex16) +
      "import quopri,random,re\n"
      "r=random.Random(169)\n"
      "alphabet='abc XYZ=\\t\\n\\u00e9\\u20ac\\u00fc\\U0001F600\\u00a0\\u2019'\n"
      "for n in range(300):\n"
      "  t='=\\u00a9'+''.join(r.choice(alphabet) for _ in range(r.randrange(1,200)))\n"
      "  enc=quopri.encodestring(t.encode('utf-8')).decode('ascii')\n"
      "  dec=quopri.decodestring(enc.encode('ascii')).decode('utf-8')\n"
      "  print(h16(enc)+'\\t'+h16(re.sub('[\\t\\n\\x0b\\x0c\\r ]{2,}',' ',dec)))\n");
  ASSERT_EQ(rows.size(), 300u);
  // Texts of up to 199 characters make quopri wrap its lines, so soft breaks are covered too. Only
  // runs of two or more blanks collapse; a single tab or newline stays, and so does a no-break
  // space.
  for (const auto& [encoded, expected] : rows) {
    std::u16string in;
    for (size_t i = 0; i + 3 < encoded.size(); i += 4) in.push_back(static_cast<char16_t>(std::stoi(encoded.substr(i, 4), nullptr, 16)));
    EXPECT_EQ(HexOfUtf16(RepairQuotedPrintableArtefacts(in)), expected) << U8(in);
  }
}

// A placeholder counts only with exactly six hex digits and the closing underscores. Surrogates
// and values above 10FFFF stay as written. After a prefix that leads nowhere the search goes on
// right behind it, so the nested row still turns its inner 000041 into "A".
TEST(HtmlPrepareMail, PlaceholdersAndConditionalComments) {
  // The first expected value is split before "b" because a hex escape takes every hex digit that
  // follows, and "\x80b" would be one escape.
  struct {
    const char* In;
    const char* Out;
  } placeholders[] = {
      {"a__ZEFMAIL_UTF32_01F600__b", "a\xF0\x9F\x98\x80" "b"},
      {"__ZEFMAIL_UTF32_0000e9__", "\xC3\xA9"},
      {"__ZEFMAIL_UTF32_00D800__", "__ZEFMAIL_UTF32_00D800__"},
      {"__ZEFMAIL_UTF32_110000__", "__ZEFMAIL_UTF32_110000__"},
      {"__ZEFMAIL_UTF32_1F600__x", "__ZEFMAIL_UTF32_1F600__x"},
      {"__ZEFMAIL_UTF32___ZEFMAIL_UTF32_000041__", "__ZEFMAIL_UTF32_A"},
      {"end __ZEFMAIL_UTF32_0041", "end __ZEFMAIL_UTF32_0041"},
  };
  for (const auto& r : placeholders) EXPECT_EQ(U8(DecodeUtf32Placeholders(U(r.In))), r.Out) << r.In;

  // A block for Outlook goes with its content. For a negated condition only the markers go and the
  // content stays, in the hidden and in the revealed form alike.
  struct {
    const char* In;
    const char* Out;
  } comments[] = {
      {"a<!--[if mso]><table><tr><td>outlook</td></tr></table><![endif]-->b", "ab"},
      {"<!--[if !mso]><!--><div>others</div><!--<![endif]-->", "<div>others</div>"},
      {"<![if !supportLists]>1.<![endif]>", "1."},
      {"<!-- plain comment -->", "<!-- plain comment -->"},
  };
  for (const auto& r : comments) EXPECT_EQ(U8(StripConditionalComments(U(r.In))), r.Out) << r.In;
}

TEST(HtmlPrepareMail, FixesRunInOrderAndLeaveWellFormedText) {
  TMailViewerMessageDto m;
  m.Attachments.push_back({.MimeType = u"image/gif", .ContentId = u"<i1>", .ContentBase64 = u"R0lG"});
  // One input for all the repairs: a lone surrogate that becomes "?", a placeholder for the euro
  // sign, a cid: image and a conditional comment. The surrogate's escape ends at the underscore,
  // which is no hex digit.
  const std::u16string html =
      u"<p>\xD800__ZEFMAIL_UTF32_0020AC__<img src=\"cid:i1\"></p><!--[if gte mso 9]>x<![endif]-->";
  EXPECT_EQ(U8(ApplyMailMessageFixes(html, m)), "<p>?\xE2\x82\xAC<img src=\"data:image/gif;base64,R0lG\"></p>");
}

}  // namespace uHtmlViewerPrepareMail_test
