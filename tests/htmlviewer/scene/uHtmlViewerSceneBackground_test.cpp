// The document background: the sources in their order, the exact colour reading, the rule scan
// with its block depth, the sole wrapper, and Chromium's computed background for pages that set
// one source.
#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneBackground_test {

using zef::test::html::U;

struct TBackgroundCase {
  const char* Name;
  const char* Html;
  TAlphaColor Expected;
};

constexpr TAlphaColor kNone = kHtmlNoDocumentBackground;

TEST(HtmlSceneBackground, SourcesInOrder) {
  const TBackgroundCase kCases[] = {
      {"empty document", "", kNone},
      {"body without colour", "<html><body><p>x</p></body></html>", kNone},
      {"unknown bgcolor name falls to the style colour",
       "<body bgcolor=\"notacolour\" style=\"background-color:#336699\">x</body>", 0xFF336699},
      {"bgcolor", "<BODY BGCOLOR='#0A0B0C'>x</BODY>", 0xFF0A0B0C},
      {"background shorthand in the style attribute", "<body style='background: url(a.png) #102030 no-repeat'>",
       0xFF102030},
      {"shorthand with url() in a body rule",
       "<style>body { background: url(\"bg.png\") #abcdef repeat-x; }</style><body>x</body>", 0xFFABCDEF},
      {"a later body rule wins",
       "<style>body{background-color:red}</style><style>p{color:blue} body{background-color:#00ff00}</style><body>",
       0xFF00FF00},
      {"a body rule inside @media is ignored",
       "<style>@media screen { body { background:#111111 } } html{background:#222222}</style><body>", 0xFF222222},
      {"a selector list holding body", "<style>h1, body ,p{background-color:#333333}</style><body>", 0xFF333333},
      {"a descendant selector is not body", "<style>div body{background-color:#333333}</style><body>", kNone},
      {"a commented-out rule", "<style>/* body{background:#444444} */ p{}</style><body>", kNone},
      {"a comment holding a brace does not hide the rule", "<style>/* { */ body{background:#454545}</style><body>",
       0xFF454545},
      {"body tag before body rule", "<style>body{background:#555555}</style><body bgcolor=#666666>", 0xFF666666},
      {"a style end tag with a space", "<style media=screen>body{background:#0e0e0e}</style\n><body>", 0xFF0E0E0E},
      {"<styles> is no style element", "<styles>body{background:#0e0e0e}</styles><body>", kNone},
      {"</stylex> does not end it", "<style>p{content:'</stylex>'} body{background:#0f0f0f}</style><body>", 0xFF0F0F0F},
      {"an unclosed style element", "<style>body{background:#0f0f0f}<body>", kNone},
      {"bodyCell before bodyTable",
       "<body><table id=\"bodyTable\" bgcolor=\"#777777\"><tr><td id='bodyCell' bgcolor=\"#888888\">x</td></tr>"
       "</table>",
       0xFF888888},
      {"bodyTable by style", "<body><table id=\"bodyTable\" style=\"background-color: rgb(1, 2, 3)\">", 0xFF010203},
      {"data-id is no id", "<body><table data-id=\"bodyTable\" bgcolor=\"#777777\"><tr><td>x</td></tr></table>t",
       kNone},
      {"#bodyCell rule", "<style>#bodyCell{background:#0a0b0d}</style><body>", 0xFF0A0B0D},
      {"html rule last of the rules", "<style>html{background-color:#999999}</style><body>", 0xFF999999},
      {"data-bgcolor is no bgcolor", "<body data-bgcolor=\"#ff0000\" xstyle=\"background:#ff0000\">x", kNone},
      {"sole wrapper table with white space, comments and &nbsp; after it",
       "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table>\n <!-- c --> &NBSP;&nbsp; </body>", 0xFFFAFAFA},
      // Comments close where the tokenizer closes them; one left open hides the rest of the page.
      {"text between an empty comment and another",
       "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table><!--->more<!-- c --></body>", kNone},
      {"text after a comment closed by --!>",
       "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table><!-- a --!>more<!-- c --></body>", kNone},
      {"a comment left open after the wrapper",
       "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table><!-- more</body>", 0xFFFAFAFA},
      {"text after the wrapper", "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table>more</body>", kNone},
      {"nested wrappers of one name",
       "<body><div style=\"background:#123456\"><div>inner</div><div>2</div></div>\r\n</body>", 0xFF123456},
      {"an unclosed wrapper", "<body><div style=\"background:#123456\"><div>inner</div>", kNone},
      {"no body end: the wrapper runs to the end of the text", "<body><center bgcolor=navy>x</center>", 0xFF000080},
  };
  for (const TBackgroundCase& c : kCases) EXPECT_EQ(ResolveDocumentBackgroundColor(U(c.Html)), c.Expected) << c.Name;
}

TEST(HtmlSceneBackground, DeclarationsAndExactColours) {
  TAlphaColor c = 0;
  // The first piece of the property decides, even when it does not parse.
  EXPECT_FALSE(
      TryGetDeclarationBackgroundColor(u"BACKGROUND-COLOR : bogus; background-color: red", u"background-color", c));
  EXPECT_EQ(c, kNone);
  ASSERT_TRUE(TryGetDeclarationBackgroundColor(u"color:red;  Background-Color:#0f0 ;", u"background-color", c));
  EXPECT_EQ(c, 0xFF00FF00u);
  // "background" is read as the shorthand, "background-color" as one colour.
  EXPECT_TRUE(TryGetDeclarationBackgroundColor(u"background: #010101 url(x.png)", u"background", c));
  EXPECT_EQ(c, 0xFF010101u);
  EXPECT_FALSE(TryGetDeclarationBackgroundColor(u"background-color: #010101 url(x.png)", u"background-color", c));
  EXPECT_FALSE(TryGetDeclarationBackgroundColor(u"colour", u"background", c));

  // A colour that happens to equal one probe default still parses: only both defaults reveal
  // a failure.
  c = 0;
  ASSERT_TRUE(TryParseCssColorExact(u"#23456701", c));
  EXPECT_EQ(c, 0x01234567u);
  EXPECT_FALSE(TryParseCssColorExact(u"", c));
  EXPECT_EQ(c, kNone);
  EXPECT_TRUE(TryParseCssBackgroundColorExact(u"currentcolor", c));
  EXPECT_EQ(c, 0xFF000000u);
  EXPECT_FALSE(TryParseCssBackgroundColorExact(u"url(a.png) no-repeat", c));

  std::u16string tag;
  EXPECT_FALSE(TryGetBodyOpenTag(u"<bodyx><p>", tag));
  ASSERT_TRUE(TryGetBodyOpenTag(u"<p><Body\nclass=a>", tag));
  EXPECT_EQ(tag, u"<Body\nclass=a>");
  EXPECT_FALSE(TryGetElementIdBackgroundColor(u"<td id=\" \" bgcolor=red>", u" ", c));
  EXPECT_FALSE(TryGetStyleRuleBackgroundColor(u"<style>{background:red}</style>", u"", c));
  // An id is matched as text, never as a pattern.
  EXPECT_FALSE(TryGetElementIdBackgroundColor(u"<td id=\"aXb\" bgcolor=red>", u"a.b", c));
  EXPECT_TRUE(TryGetElementIdBackgroundColor(u"<td id=\"a.b\" bgcolor=red>", u"a.b", c));
  // Lone surrogates anywhere in the text change nothing.
  std::u16string lone = u"<style>body{background:#0d0d0d}</style><body>\xD800<div>\xDC00</div>";
  EXPECT_EQ(ResolveDocumentBackgroundColor(lone), 0xFF0D0D0Du);
  lone.insert(lone.find(u"<body>") + 5, u" bgcolor='#\xDBFF'");
  EXPECT_EQ(ResolveDocumentBackgroundColor(lone), 0xFF0D0D0Du);
}

TEST(HtmlSceneBackground, AttributesByWholeName) {
  const struct {
    const char* Tag;
    const char* Name;
    const char* Value;
  } kCases[] = {
      {"<body bgcolor=red>", "bgcolor", "red"},
      {"<body data-bgcolor=red bgcolor=blue>", "bgcolor", "blue"},
      {"<body BGCOLOR = ' blue ' bgcolor=red>", "bgcolor", "blue"},
      {"<body title=\"bgcolor=red\">", "bgcolor", ""},
      {"<body style=\"a:b\"/ bgcolor=\"x>y\">", "bgcolor", "x>y"},
      {"<body bgcolor>", "bgcolor", ""},
      {"<body bgcolor=\"unterminated", "bgcolor", "unterminated"},
      {"body bgcolor=red", "bgcolor", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(GetHtmlTagAttribute(U(c.Tag), U(c.Name)), U(c.Value)) << c.Tag;
}

TEST(HtmlSceneBackground, BraceDepth) {
  const struct {
    const char* Css;
    int64_t Count;
    int32_t Depth;
  } kCases[] = {
      {"@media x { a { } b", 100, 1},
      {"@media x { a { ", 14, 2},
      {"@media x { a { ", 13, 1},
      {"@media x { a { ", -5, 0},
      {"a[title=\"{\"] { x: url({) }", 14, 1},
      {"a[title='\\'{'] {", 100, 1},
      {"}}} {", 5, 1},
      {"a { b: fn(() ) } c", 100, 0},
      {"a { b: (( } c", 100, 1},
  };
  for (const auto& c : kCases) EXPECT_EQ(CssBraceDepthAt(U(c.Css), c.Count), c.Depth) << c.Css << " @" << c.Count;
}

// A long sheet of rules is scanned once: the block depth of each rule continues from the last,
// and every search runs over a text known to be well formed (else each search of all matches
// checks the rest of the text again). Quadratic work here would take minutes; the sheet of two
// megabytes is beyond what a lazy pattern over the style element can match.
TEST(HtmlSceneBackground, LargeSheetsAndDocuments) {
  std::string css;
  for (int i = 0; i < 80000; ++i) css += ".c" + std::to_string(i) + " { color: red; }\n";
  std::string body = "<body>";
  for (int i = 0; i < 80000; ++i) body += "<div><p>paragraph " + std::to_string(i) + "</p></div>";
  body += "</body>";
  const double start = zef::test::CpuSeconds();
  EXPECT_EQ(ResolveDocumentBackgroundColor(U("<style>" + css + "body { background-color: #0c0c0c }</style>" + body)),
            0xFF0C0C0Cu);
  // Nothing found: every source runs over the whole text.
  EXPECT_EQ(ResolveDocumentBackgroundColor(U("<style>" + css + "</style>" + body)), kNone);
  EXPECT_TRUE(zef::test::NoHang(start));
}

// Chromium's computed background of the element that carries the one source.
TEST(HtmlSceneBackground, ChromiumComputedBackground) {
  ZEF_REQUIRE_TOOLS("chromium");
  const struct {
    const char* Html;
    const char* Probe;  // the element whose computed background is the page colour
  } kPages[] = {
      {"<body bgcolor=\"#123456\"><p>x</p>", "body"},
      {"<body style=\"background: #fedcba url(none.png) no-repeat\"><p>x</p>", "body"},
      {"<style>p{color:red} body { background-color: rgb(10, 200, 30) }</style><body><p>x</p>", "body"},
      {"<body><table id=\"bodyTable\"><tr><td id=\"bodyCell\" bgcolor=\"teal\">x</td></tr></table><p>y</p>",
       "#bodyCell"},
      {"<style>#bodyTable{background:#0000ff}</style><body><table id=\"bodyTable\"><tr><td>x</td></tr></table>t",
       "#bodyTable"},
      {"<style>html { background-color: #c0ffee }</style><body><p>x</p>", "html"},
      {"<body><div style=\"background-color:#abcabc\"><p>x</p></div> <!-- end --> &nbsp;", "body > div"},
  };
  // One run for all pages: each page is the document of an iframe, read once all have loaded.
  const auto escape = [](const std::string& AText) {
    std::string out;
    for (const char ch : AText) {
      if (ch == '&')
        out += "&amp;";
      else if (ch == '"')
        out += "&quot;";
      else if (ch == '<')
        out += "&lt;";
      else if (ch == '>')
        out += "&gt;";
      else
        out += ch;
    }
    return out;
  };
  std::string frames;
  for (const auto& page : kPages)
    frames += std::string("<iframe data-probe=\"") + page.Probe + "\" srcdoc=\"" +
              escape(std::string("<!DOCTYPE html>") + page.Html) + "\"></iframe>";
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("pages.html"),
                       "<!DOCTYPE html><html><body>" + frames +
                           "<script>window.onload = () => { for (const f of document.querySelectorAll('iframe'))"
                           " f.setAttribute('data-bg', getComputedStyle(f.contentDocument.querySelector("
                           "f.dataset.probe)).backgroundColor); };</script></body></html>");
  const auto r = zef::test::RunProgram(
      {"chromium", "--headless", "--no-sandbox", "--dump-dom", "file://" + dir.File("pages.html")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  size_t at = 0;
  for (const auto& page : kPages) {
    at = r.Output.find("data-bg=\"", at);
    ASSERT_NE(at, std::string::npos) << r.Output;
    int red = -1, green = -1, blue = -1;
    ASSERT_EQ(std::sscanf(r.Output.c_str() + at, "data-bg=\"rgb(%d, %d, %d)\"", &red, &green, &blue), 3)
        << r.Output.substr(at, 40);
    ++at;
    const TAlphaColor theirs = 0xFF000000u | static_cast<TAlphaColor>(red << 16 | green << 8 | blue);
    EXPECT_EQ(ResolveDocumentBackgroundColor(U(page.Html)), theirs) << page.Html;
  }
}

}  // namespace uHtmlViewerSceneBackground_test
