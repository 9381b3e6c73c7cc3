// The generic preparation and the newsletter text: whole documents in, the one prepared
// shape out; the script pass's record; newsletter rules as text pairs.
#include <gtest/gtest.h>

#include "htmlviewer/prepare/uHtmlViewerNewsletterText.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareGeneric.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrepareGeneric_test {

using zef::test::html::U;
using zef::test::html::U8;

const std::string kShell = "<html><head><meta charset=\"utf-8\">";

std::string Prepare(const std::string& html, THtmlViewerContentProfile profile = hvcpEmail) {
  THtmlViewerPrepareOptions o;
  o.ContentProfile = profile;
  THtmlViewerJavaScriptResult r;
  return U8(PrepareHtmlForViewer(U(html), o, r));
}

TEST(HtmlPrepareGeneric, DocumentShapes) {
  struct {
    const char* In;
    std::string Out;
  } rows[] = {
      {"<html><head><title>T</title><style>p{color:red}</style></head><body class=\"m\" style=\"margin:0\">"
       "<p>Hallo   Welt</p>\n\n</body></html>",
       kShell + "<style>p{color:red}</style>\n</head><body class=\"m\" style=\"margin:0\"> <p>Hallo Welt</p> </body></html>"},
      // Each removed shell tag leaves one space.
      {"<body><p>x</p>", kShell + "</head><body> <p>x</p></body></html>"},
      // Ten question marks give one space, seven stay.
      {"<p>a??????????b</p><p>c???????d</p>", kShell + "</head><body><p>a b</p><p>c???????d</p></body></html>"},
      // Preformatted text keeps its white space through the whole preparation.
      {"<p>x</p><pre>  a\n\n   b</pre>", kShell + "</head><body><p>x</p><pre>  a\n\n   b</pre></body></html>"},
      // Two bodies: the repair removes body tags, so their contents follow each other.
      {"<body class=a>eins</body><body class=b>zwei</body>", kShell + "</head><body class=a> eins zwei </body></html>"},
  };
  for (const auto& r : rows) EXPECT_EQ(Prepare(r.In), r.Out) << r.In;

  THtmlViewerPrepareOptions o;
  THtmlViewerJavaScriptResult js;
  js.Applied = true;
  js.OutputHtml = u"stale";
  EXPECT_EQ(PrepareHtmlForViewer(u" \r\n ", o, js), WrapPlainTextDocument(u"", false));
  EXPECT_FALSE(js.Applied);
  EXPECT_EQ(js.OutputHtml, u"");
  EXPECT_EQ(U8(PrepareHtmlForViewer(u"Zwei Zeilen\nohne Tags", o, js)),
            U8(PlainTextToHtmlDocument(u"Zwei Zeilen\nohne Tags")));
  EXPECT_EQ(js.DiagnosticText, u"");  // the script pass did not run

  // Forms stay for generic content only.
  const std::string form = "<p>a</p><form><input name=q><button>Go</button></form>";
  EXPECT_EQ(Prepare(form, hvcpGeneric), kShell + "</head><body><p>a</p><form><input name=q><button>Go</button></form></body></html>");
  EXPECT_EQ(Prepare(form, hvcpEmail), kShell + "</head><body><p>a</p> Go </body></html>");
}

bool ReplaceBodyRuntime(const std::u16string&, const THtmlViewerPrepareOptions&, std::u16string& out,
                        std::u16string& diagnostic) {
  out = u"<style>b{}</style><body id=js><p>from script</p></body>";
  diagnostic = u"ran";
  return true;
}

TEST(HtmlPrepareGeneric, ScriptPass) {
  THtmlViewerPrepareOptions o;
  THtmlViewerJavaScriptResult js;
  const std::u16string in = u"<style>a{}</style><body class=x><p>input</p></body>";
  struct {
    bool Enable;
    THtmlViewerJavaScriptEngine Engine;
    const char16_t* Diagnostic;
  } off[] = {{false, hjseInternal, u"JavaScript engine disabled"},
             {true, hjseNone, u"No JavaScript engine selected"},
             {true, static_cast<THtmlViewerJavaScriptEngine>(7), u"Unsupported JavaScript engine"},
             {true, hjseInternal, u"Internal JS runtime found no script blocks"}};
  for (const auto& r : off) {
    o.EnableJavaScriptEngine = r.Enable;
    o.JavaScriptEngine = r.Engine;
    // A style element outside the head stays where it is as well.
    EXPECT_EQ(U8(PrepareHtmlForViewer(in, o, js)),
              kShell + "<style>a{}</style>\n</head><body class=x><style>a{}</style> <p>input</p> </body></html>");
    EXPECT_FALSE(js.Applied);
    EXPECT_EQ(js.DiagnosticText, r.Diagnostic);
  }
  // Applied: styles, body attributes and body all come from the script's output.
  SetInternalJavaScriptRuntime(ReplaceBodyRuntime);
  o.EnableJavaScriptEngine = true;
  o.JavaScriptEngine = hjseInternal;
  const std::u16string out = PrepareHtmlForViewer(in, o, js);
  SetInternalJavaScriptRuntime(nullptr);
  EXPECT_TRUE(js.Applied);
  EXPECT_EQ(js.EngineName, u"Internal");
  EXPECT_EQ(U8(out), kShell + "<style>b{}</style>\n</head><body id=js><style>b{}</style> <p>from script</p> </body></html>");
}

TEST(HtmlPrepareGeneric, LinklessFragments) {
  struct {
    const char* Html;
    bool Linkless;
  } rows[] = {
      {"v\\:* {behavior:url(#default#VML);} <span>Text</span>", false},  // the rule has a ";" inside
      {"v\\:* {behavior:url(#default#VML)} <span>Text</span>", true},
      {"v\\:* {behavior:url(#default#VML)} <a href=x>Text</a>", false},
      {"v\\:* {behavior:url(#default#VML)} <span><b>Text</b></span>", false},  // four tags
      {"siehe https://example.org", true},
      {"Hi <img src=\"https://example.org/logo.png\" alt=\"Logo\"> there", false},  // the picture stays
      {"<img src=\"https://example.org/logo.png\" width=\"200\" height=\"50\">", false},
      {"1 &#43; 1", true},
      {"nur Text", false},
      {"  ", false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsLinklessVmlFragment(U(r.Html)), r.Linkless) << r.Html;
  // A tag-free address is plain text; wrapped in one span it takes the newsletter path.
  const std::string url = "Mehr unter https://example.org/x heute";
  EXPECT_EQ(Prepare(url), U8(PlainTextToHtmlDocument(U(url))));
  EXPECT_EQ(Prepare("<span>" + url + "</span>"),
            U8(WrapPlainTextDocument(u"Mehr unter\nhttps://example.org/x heute", false)));
}

TEST(HtmlPrepareGeneric, NewsletterRules) {
  struct {
    const char* In;
    const char* Out;
  } rows[] = {
      {"v\\:* {behavior:url(#default#VML);} o\\:* {behavior:url(#default#VML);} Liebe Kundin. Heute gibt es Neues.",
       "Liebe Kundin.\n\nHeute gibt es Neues."},
      {"Das ist gut. Der Rest folgt. Über uns.", "Das ist gut. Der Rest folgt.\n\nÜber uns."},
      {"Mit freundlichen Grüßen Max Muster / Vertrieb E-Mail: a@b.de Tel.: 123",
       "Mit freundlichen Grüßen\nMax Muster / Vertrieb\nE-Mail: a@b.de\nTel.: 123"},
      {"Ende gut. Sie möchten keine Mails mehr erhalten? Klicken", "Ende gut.\n\nSie möchten keine Mails mehr erhalten? Klicken"},
      {"Hallo. Sehr geehrte Frau Beispiel, wir schreiben", "Hallo.\nSehr geehrte Frau Beispiel,\n\nwir schreiben"},
      {"a\n\n\n\n\nb\nc  d -- e", "a\n\nb\nc d\n\ne"},
      {"<p>x&amp;amp;y&nbsp;z</p> P.S.: gern", "x&y\u00A0z\n\nP.S.: gern"},
      {"Thema: Digitale Sichtbarkeit erhöhen: mehr", "Thema:\nDigitale Sichtbarkeit erhöhen: mehr"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(NormalizeNewsletterText(U(r.In))), r.Out) << r.In;
}

}  // namespace uHtmlViewerPrepareGeneric_test
