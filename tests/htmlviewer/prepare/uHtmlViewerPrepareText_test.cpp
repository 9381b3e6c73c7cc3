// Text building blocks of preparation: surrogates, escaping, the fixed documents judged by
// xmllint, escaping against Python, the fallback document and the Office clean-up.
#include <gtest/gtest.h>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrepareText_test {

using zef::test::html::U;
using zef::test::html::U8;

const std::string kHead = "<html><head><meta charset=\"utf-8\"></head>";
const std::string kFlow = kHead + "<body style=\"font-family:Segoe UI, Arial, sans-serif; font-size:14px; margin:16px;\">";
const std::string kLineBody =
    kHead +
    "<body style=\"margin:10px; background:#ffffff; color:#000000; font-family:Calibri, 'Segoe UI', Arial, "
    "sans-serif; font-size:11pt; line-height:1.35;\">";
const std::string kLine = "<div style=\"margin:0; white-space:pre-wrap; overflow-wrap:break-word;\">";
const std::string kBlank = "<div style=\"min-height:1.35em;\">&#160;</div>";

TEST(HtmlPrepareText, SanitizeReplacesOnlyUnpairedSurrogates) {
  struct {
    std::u16string In, Out;
  } rows[] = {
      {u"a\xDC00" u"b", u"a?b"},           // lone low
      {u"ab\xD800", u"ab?"},               // high at the end
      {u"\xD83D\xDE00", u"\xD83D\xDE00"},  // a valid pair
      {u"\xDE00\xD83D", u"??"},            // reversed pair
      {u"\xD800\xD800\xDC00", u"?\xD800\xDC00"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SanitizeUtf16(r.In), r.Out) << U8(r.Out);
    // The reading form hands back the text itself when it is whole, the repair otherwise.
    std::u16string storage;
    const std::u16string& read = SanitizedUtf16(r.In, storage);
    EXPECT_EQ(read, r.Out) << U8(r.Out);
    EXPECT_EQ(&read == &r.In, r.In == r.Out);
  }
}

TEST(HtmlPrepareText, PlainTextDocuments) {
  // CR LF line ends and five empty lines: two blank elements between the two text lines.
  EXPECT_EQ(U8(PlainTextToHtmlDocument(u"Erste\r\n\r\n\r\n\r\n\r\n\r\nZweite\r\n")),
            kLineBody + kLine + "Erste</div>" + kBlank + kBlank + kLine + "Zweite</div></body></html>");
  // Tabs as four spaces, leading spaces kept, "<" escaped; "\n\r" and a lone "\r" end lines.
  EXPECT_EQ(U8(PlainTextToHtmlDocument(u"\n\n\n  a\tb<c\n\rd\re")),
            kLineBody + kBlank + kBlank + kLine + "  a    b&lt;c</div>" + kLine + "d</div>" + kLine +
                "e</div></body></html>");
  EXPECT_EQ(U8(WrapPlainTextDocument(u"a & b\nc\r\n", false)), kFlow + "a &amp; b<br/>c\r<br/></body></html>");
  EXPECT_EQ(U8(WrapPlainTextDocument(u"", false)), kFlow + "</body></html>");
}

TEST(HtmlPrepareText, TagCountingAndPlainTextRecognition) {
  struct {
    const char* Text;
    int32_t Tags;
    bool Plain;
  } rows[] = {
      {"3 < 4 and 5 > 2", 0, true}, {"<!DOCTYPE html>", 1, false}, {"a<b>c</B>", 2, false},
      {"a <b", 0, true},            {"  \n ", 0, false},          {"<1> <? x ?>", 0, true},
      {"<!-- c --><p>", 2, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(CountHtmlTags(U(r.Text)), r.Tags) << r.Text;
    EXPECT_EQ(LooksLikePlainText(U(r.Text)), r.Plain) << r.Text;
  }
}

TEST(HtmlPrepareText, FallbackDocument) {
  struct {
    const char* Html;
    const char* Text;  // the flowing document's content
  } rows[] = {
      // Two bodies joined by a blank line that the clean-up reduces to one line feed.
      {"<body>eins</body><body>zwei</body>", "eins<br/>zwei"},
      {"<body><script>x()</script><img src=a.png></body>", "HTML-Inhalt konnte nicht direkt dargestellt werden."},
      // Twofold decoding through the full table: nbsp, euro and uuml reach the reader decoded.
      {"<p>&amp;amp; &amp;lt;b&gt; 5&nbsp;&euro; M&uuml;ller &#x1F600; &bogus;</p>",
       "&amp; &lt;b&gt; 5\u00A0\u20AC M\u00FCller \U0001F600 &amp;bogus;"},
      {"<div aria-hidden=\"true\">weg</div><p>a</p><p>b</p><br>c", "a<br/> b<br/>c"},
      {"<head><title>T</title></head><style>p{}</style><p>x  \t y</p>", "x y"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(U8(BuildFallbackDocumentHtml(U(r.Html))), kFlow + r.Text + "</body></html>") << r.Html;
  EXPECT_EQ(BuildFallbackDocumentHtml(u"just text"), PlainTextToHtmlDocument(u"just text"));
}

TEST(HtmlPrepareText, OfficeMarkupAndExtractors) {
  struct {
    const char* In;
    const char* Out;
  } rows[] = {
      {"<p>a<o:p>b</o:p></p>", "<p>ab</p>"},
      {"x<xml><w:WordDocument>1</w:WordDocument></xml>y", "x y"},
      {"<v:shape id=s>keep</v:shape>", " keep "},
      {"a<!--[if gte mso 9]>x<![endif]-->b<noscript>n</noscript>", "a b "},
      {"<?xml version=\"1.0\"?><w:p>t</w:p>", " t "},
      // The prefixes in any case; a text without them stays as it is.
      {"<V:Shape>a</V:SHAPE><W:Sdt>b</w:sdt>", " a b "},
      {"<vw>a</vw> v : w", "<vw>a</vw> v : w"},
      // White space collapses outside pre and textarea only, also in an unclosed pre.
      {"a \n b<pre>  x\n\n y </pre> c  d<textarea>1  2</textarea><PRE class=p>  q", "a b<pre>  x\n\n y </pre> c d<textarea>1  2</textarea><PRE class=p>  q"},
      {"<preview>a  b</preview>", "<preview>a b</preview>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(StripOfficeMarkup(U(r.In))), r.Out) << r.In;

  EXPECT_EQ(U8(ExtractBodyInnerHtml(u"<html><BODY class=x>a<b>c")), "a<b>c");
  EXPECT_EQ(U8(ExtractBodyInnerHtml(u"<body>a</Body>b")), "a");
  EXPECT_EQ(U8(ExtractBodyInnerHtml(u"no body")), "no body");
  EXPECT_EQ(U8(CollectStyleBlocks(u"<style>a{}</style>x<STYLE media=p>b{}</STYLE>")),
            "<style>a{}</style>\n<STYLE media=p>b{}</STYLE>\n");
  EXPECT_EQ(U8(NormalizeWhitespaceText(u" \t a \r\n b\xD800 ")), "a b?");

  auto root = ParseHtmlTree(u"<div><p>x</p><span><p id=two>y</p></span></div>");
  THtmlNode* p = FindFirstElementByTag(root.get(), u"p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Attr(u"id"), u"");
  EXPECT_EQ(FindFirstElementByTag(root.get(), u"P"), nullptr);
  EXPECT_EQ(FindFirstElementByTag(nullptr, u"p"), nullptr);
}

// Comments go where the tokenizer closes them; one left open stays, and so may conditional ones.
TEST(HtmlPrepareText, CommentsAreReplacedWhereTheyClose) {
  const struct {
    const char* In;
    bool KeepConditional;
    const char* Out;
  } rows[] = {
      {"a<!-->b<!--->c<!---->d<!-- x --!>e<!-- y -- z -->f", false, "a b c d e f"},
      {"a<!-- x --!y -->b<!--x--->c", false, "a b c"},
      {"a<!-- x -->b<!-- open", false, "a b<!-- open"},
      {"a<!--[if mso]>x<![endif]-->b", false, "a b"},
      {"a<!--[IF mso]>x<![endif]-->b<!-- c -->d", true, "a<!--[IF mso]>x<![endif]-->b d"},
      {"no comment", false, "no comment"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(PrepReplaceComments(U(r.In), u" ", r.KeepConditional)), r.Out) << r.In;
}

TEST(HtmlPrepareText, EscapingAgreesWithPython) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string sample = "a&b<c>d\"e'f &amp; <<>> \t\n\u00E4\U0001F600";
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.txt"), sample);
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import html,sys;s=open(sys.argv[1],encoding='utf-8').read();"
       "open(sys.argv[2],'w',encoding='utf-8').write(html.escape(s,quote=False))",
       dir.File("in.txt"), dir.File("out.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(U8(HtmlEscapeText(U(sample))), zef::test::ReadText(dir.File("out.txt")));
}

TEST(HtmlPrepareText, FixedDocumentsPassXmllint) {
  ZEF_REQUIRE_TOOLS("xmllint");
  const std::u16string docs[] = {
      WrapPlainTextDocument(u"a < b & c\n", true), WrapPlainTextDocument(u"a < b\nc", false),
      WrapPlainTextDocument(u"", false),         PlainTextToHtmlDocument(u"x\n\n\n\ty<z"),
      BuildFallbackDocumentHtml(u"<body><p>a &lt; b</p></body>"), BuildFallbackDocumentHtml(u"<script>1</script>"),
  };
  zef::test::TTempDir dir;
  int n = 0;
  for (const auto& d : docs) {
    const std::string f = dir.File("d" + std::to_string(n++) + ".html");
    zef::test::WriteText(f, U8(d));
    const auto r = zef::test::RunProgram({"xmllint", "--html", "--noout", f});
    EXPECT_EQ(r.ExitCode, 0) << U8(d) << "\n" << r.Output;
    EXPECT_EQ(r.Output, "") << U8(d);
  }
}

}  // namespace uHtmlViewerPrepareText_test
