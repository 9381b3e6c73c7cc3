/*
 * Checks how a page is made self-contained: stylesheets are inlined, URLs made absolute, a base
 * element added, web fonts registered and preload hints collected. Most tests feed small strings
 * to single functions, with stylesheets served from a table where needed. One test runs the whole
 * load against a local HTTP server, including a redirect. The last compares the hand-written
 * scanners with the regular expressions they stand for, on generated text.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

const char* const kBrowserFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Stylesheets from a table instead of the loader, for the duration of a test.
class TFakeStylesheets {
 public:
  // The hook captures this, so the object must stay in place and alive while stylesheets are
  // fetched. A URL not in the table returns false and leaves AText untouched, which plays a failed
  // download.
  explicit TFakeStylesheets(std::map<std::u16string, std::u16string> ASheets) : FSheets(std::move(ASheets)) {
    SetBrowserStylesheetFetchForTesting([this](const std::u16string& AUrl, std::u16string& AText, const std::u16string&) {
      // Recorded before the lookup, so failed requests show up as well.
      Requested.push_back(AUrl);
      const auto it = FSheets.find(AUrl);
      if (it == FSheets.end()) return false;
      AText = it->second;
      return true;
    });
  }
  // Without this reset the hook would keep pointing at a destroyed object and later tests would
  // call into it.
  ~TFakeStylesheets() { SetBrowserStylesheetFetchForTesting(nullptr); }
  std::vector<std::u16string> Requested;

 private:
  std::map<std::u16string, std::u16string> FSheets;
};

TEST(HtmlBrowserDocument, LinkedStylesheetsAndImportsInline) {
  TFakeStylesheets fake({
      {u"http://h/css/a.css", u"@charset \"utf-8\";\n@import url(\"b.css\") screen;\na{background:url(img/a.png)}"},
      {u"http://h/css/b.css", u"@import 'deep/c.css';\nb{background:url('b.png')}"},
      {u"http://h/css/deep/c.css", u"@import \"d.css\";\nc{x:url(#f) url(data:x) url(c.png)}"},
      {u"http://h/css/deep/d.css", u"@import \"e.css\";\nd{}"},
      {u"http://h/css/deep/e.css", u"e{}"},
      {u"http://h/print.css", u"p{}"},
  });
  const std::u16string html =
      u"<html><head><link rel=\"Stylesheet\" href=\"css/a.css\"><link rel=stylesheet href=\"missing.css\">"
      u"<link rel=\"stylesheet\" media=\"print\" href=\"/print.css\"><link rel=\"icon\" href=\"i.css\">"
      u"<link rel=\"stylesheet\" href=\"f.woff2\"></head></html>";
  // The linked a.css imports b.css, which imports c.css, which imports d.css, and each import is
  // replaced by the text it names. References resolve against the sheet they stand in, so c.png
  // becomes /css/deep/c.png and not /css/c.png. A media condition, on an import or on the link,
  // becomes an @media block around the inserted text, and the @charset rule is dropped. Links that
  // cannot be fetched, are not stylesheets or point to a font file stay as they are.
  const std::u16string out = InlineLinkedStylesheets(html, u"http://h/page.html", nullptr);
  EXPECT_EQ(out,
            u"<html><head><style>\n@media screen {\n@import \"e.css\";\nd{}\n"
            u"c{x:url(#f) url(data:x) url(http://h/css/deep/c.png)}\n"
            u"b{background:url('http://h/css/b.png')}\n}\n"
            u"a{background:url(http://h/css/img/a.png)}</style><link rel=stylesheet href=\"missing.css\">"
            u"<style>@media print {\np{}\n}</style><link rel=\"icon\" href=\"i.css\">"
            u"<link rel=\"stylesheet\" href=\"f.woff2\"></head></html>");
  // Three levels below the linked sheet are read; the fourth is never asked for.
  EXPECT_EQ(std::count(fake.Requested.begin(), fake.Requested.end(), u"http://h/css/deep/e.css"), 0);
  // A cancel returns the input.
  EXPECT_EQ(InlineLinkedStylesheets(html, u"http://h/page.html", [] { return true; }), html);
  // Embedded style elements get their imports and url() references too, against the page.
  EXPECT_EQ(InlineDocumentStylesheets(u"<style media=x>@import \"/print.css\" all;\nq{background:url(q.png)}</STYLE >",
                                      u"http://h/d/page.html", nullptr),
            u"<style media=x>p{}\nq{background:url(http://h/d/q.png)}</style>");
}

TEST(HtmlBrowserDocument, BaseElementAndAbsoluteAttributes) {
  // The base URL passed below has outer blanks, a quote, an ampersand and a less-than sign. The
  // blanks are trimmed, the quote becomes %22, and the other two are escaped as HTML, so the value
  // cannot end its attribute early. A page without a head gets one around it, and a page that
  // already has a base element keeps its own.
  const std::pair<std::u16string, std::u16string> bases[] = {
      {u"<p>x</p>", u"<html><head><base href=\"http://h/a%22b?x=1&amp;y=&lt;\"></head><body><p>x</p></body></html>"},
      {u"<html><HEAD lang=de><title>t</title></HEAD></html>",
       u"<html><HEAD lang=de><base href=\"http://h/a%22b?x=1&amp;y=&lt;\"><title>t</title></HEAD></html>"},
      {u"<head><base href=\"/x\"></head>", u"<head><base href=\"/x\"></head>"},
      {u"<header>h</header>", u"<header>h</header>"},
  };
  for (const auto& [in, out] : bases) EXPECT_EQ(InjectBaseHref(in, u" http://h/a\"b?x=1&y=< "), out) << Utf16ToUtf8(in);
  // A blank base adds nothing, not even the html and head wrapper.
  EXPECT_EQ(InjectBaseHref(u"<p>", u" "), u"<p>");

  // Quoted values are rewritten and come back in double quotes, so a double quote inside one turns
  // into %22. Unquoted values, values whose quotes do not pair up, and schemes such as mailto are
  // left alone. A bare fragment resolves against the full page URL, file name included. In srcset
  // each candidate is resolved on its own and the spacing is normalised.
  const std::pair<std::u16string, std::u16string> attrs[] = {
      {u"<img src='i.png'>", u"<img src=\"http://h/d/i.png\">"},
      {u"<img src=i.png>", u"<img src=i.png>"},
      {u"<a title='say' href='q?a=1&amp;b=\"2\"'>", u"<a title='say' href=\"http://h/d/q?a=1&amp;b=%222%22\">"},
      {u"<a HREF=\"#top\">", u"<a HREF=\"http://h/d/p.html#top\">"},
      {u"<a href=\"mailto:x@y\">", u"<a href=\"mailto:x@y\">"},
      {u"<video poster=\"/p.jpg\" data-src=\"v.mp4\">", u"<video poster=\"http://h/p.jpg\" data-src=\"http://h/d/v.mp4\">"},
      {u"<img srcset=' a.png 1x,  b.png   2x '>", u"<img srcset=\"http://h/d/a.png 1x, http://h/d/b.png 2x\">"},
      {u"<img src=\"it's.png\">", u"<img src=\"http://h/d/it's.png\">"},
      {u"<img src='a.png\">", u"<img src='a.png\">"},
  };
  for (const auto& [in, out] : attrs) EXPECT_EQ(AbsolutizeHtmlUrls(in, u"http://h/d/p.html"), out) << Utf16ToUtf8(in);
  EXPECT_EQ(ResolveSrcsetUrls(u"http://h/", u"  "), u"");
}

TEST(HtmlBrowserDocument, SameDocumentUrls) {
  struct TCase {
    const char16_t* A;
    const char16_t* B;
    bool Same;
  };
  // Only the fragment is ignored. Scheme and host compare without case, path and query with it,
  // and a default port equals no port: 80 for http, 443 for https. Text that is not a URL must
  // match exactly up to its fragment, and two empty strings do not count as the same document.
  const TCase cases[] = {
      {u"http://h/p?q=1#a", u"http://h/p?q=1#b", true},
      {u"HTTP://H.example/p", u"http://h.EXAMPLE/p#x", true},
      {u"http://h:80/p", u"http://h/p", true},
      {u"https://h:443/p", u"https://h/p", true},
      {u"http://h:8080/p", u"http://h/p", false},
      {u"http://h/P", u"http://h/p", false},
      {u"http://h/p?q=1", u"http://h/p?q=2", false},
      {u"http://h/p", u"http://g/p", false},
      {u"http://h/p", u"https://h/p", false},
      {u"not a url#x", u"not a url#y", true},
      {u"not a url", u"not a URL", false},
      {u"", u"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsSameDocumentUrl(c.A, c.B), c.Same) << Utf16ToUtf8(c.A) << " " << Utf16ToUtf8(c.B);
}

TEST(HtmlBrowserDocument, WebFontsTryTheirSourcesInOrder) {
  ZEF_REQUIRE_FILES(kBrowserFontPath);
  TTempDir dir;
  // The page itself is a file URL, which is what lets its rules load fonts from disk.
  const std::u16string base = U("file://" + dir.Path() + "/page.html");
  const std::u16string css = u"@font-face{font-family:'Zef Browser Face';src:url(missing.ttf),url(\"file://" +
                             U(kBrowserFontPath) + u"\")} @font-face{src:url(x.ttf)}";
  // The first source does not exist, so the family is registered only if the loader goes on to the
  // second. The rule without a family name must not disturb the one before it.
  RegisterDocumentWebFonts(css, base, nullptr);
  EXPECT_TRUE(IsRegisteredWebFontFamily(u"Zef Browser Face"));
  // A web page never reads the machine's files.
  RegisterDocumentWebFonts(u"@font-face{font-family:Zef Web Only;src:url(\"file://" + U(kBrowserFontPath) + u"\")}",
                           u"http://h/page.html", nullptr);
  // A family name of its own is needed here: the first one is already registered and would be
  // found whatever this call did.
  EXPECT_FALSE(IsRegisteredWebFontFamily(u"Zef Web Only"));
}

TEST(HtmlBrowserDocument, PagesFromTheNetworkAreSelfContained) {
  ZEF_REQUIRE_TOOLS("python3");
  TTempDir dir;
  THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  WriteText(dir.File("local.css"), "body{color:red}");
  server.Routes(R"({
    "/site/page.html": {"body": "<html><head><link rel=stylesheet href=\"s/one.css\"><link rel=stylesheet href=\"file://)" +
                dir.File("local.css") + R"(\"><title>T</title></head><body><img src='pic.png'></body></html>",
                        "headers": [["Content-Type", "text/html"]]},
    "/site/s/one.css": {"body": "@import \"two.css\";\n.one{}", "headers": [["Content-Type", "text/css"]]},
    "/site/s/two.css": {"body": "@import \"three.css\";\n.two{}", "headers": [["Content-Type", "text/css"]]},
    "/site/s/three.css": {"body": "@import \"four.css\";\n.three{background:url(t.png)}", "headers": [["Content-Type", "text/css"]]},
    "/site/s/four.css": {"body": "@import \"five.css\";\n.four{}", "headers": [["Content-Type", "text/css"]]},
    "/site/s/five.css": {"body": ".five{}", "headers": [["Content-Type", "text/css"]]},
    "/moved": {"status": 301, "headers": [["Location", "/site/page.html"]]}
  })");
  THtmlBrowserDocumentLoadResult r;
  // The load starts at /moved, and everything must resolve against the redirect's target. Against
  // /moved itself, s/one.css would become /s/one.css, which has no route.
  ASSERT_TRUE(LoadBrowserDocumentFromUrl(U(server.Url("/moved")), r, nullptr));
  const std::u16string site = U(server.Url("/site/"));
  EXPECT_EQ(r.FinalUrl, site + u"page.html");
  EXPECT_NE(r.Html.find(u"<base href=\"" + site + u"page.html\">"), std::u16string::npos) << Utf16ToUtf8(r.Html);
  // An import's text stands where the import stood, so the deepest sheet comes first and the
  // linked one last, as the cascade requires. The import of five.css lies one level too deep and
  // stays as text.
  EXPECT_NE(r.Html.find(u"<style>@import \"five.css\";\n.four{}\n.three{background:url(" + site + u"s/t.png)}\n.two{}\n.one{}</style>"),
            std::u16string::npos)
      << Utf16ToUtf8(r.Html);
  // The local stylesheet stays a link: a web page reads no local file.
  EXPECT_NE(r.Html.find(u"local.css\">"), std::u16string::npos);
  EXPECT_EQ(r.Html.find(u"color:red"), std::u16string::npos);
  EXPECT_NE(r.Html.find(u"<img src=\"" + site + u"pic.png\">"), std::u16string::npos);
  // The count comes from the server, so this shows that no request was made, not merely that the
  // text is absent.
  EXPECT_EQ(server.Count("/site/s/five.css"), 0);
  // Other hints may be present in any order, so the loop looks for one that has both the right URL
  // and the right kind.
  bool hasImage = false;
  for (const THtmlBrowserPreloadHint& h : r.PreloadHints) hasImage |= h.Url == site + u"pic.png" && h.Kind == hbpkImage;
  EXPECT_TRUE(hasImage);
  EXPECT_FALSE(LoadBrowserDocumentFromUrl(U(server.Url("/nothing")), r, nullptr));
  // Without a base the HTML stays as it is and its hints stay relative.
  const THtmlBrowserDocumentLoadResult plain = LoadBrowserDocumentFromHtml(u"<img src='a.png'>", u" ", nullptr);
  EXPECT_EQ(plain.Html, u"<img src='a.png'>");
  // Stops the test before the index below could run past an empty list.
  ASSERT_EQ(plain.PreloadHints.size(), 1u);
  EXPECT_EQ(plain.PreloadHints[0].Url, u"a.png");
}

}  // namespace

namespace {

// The scans that stand for three patterns find what the patterns find.
TEST(HtmlBrowserDocument, ScansMatchTheirPatterns) {
  using namespace zef::html::detail_browser_document;
  // The pieces are chosen to meet at the patterns' edges: "<linkx" and "<styles" fail the word
  // boundary, case varies, and blanks stand before ">" and "{". Joined at random they also form
  // nested, unclosed and overlapping tags.
  const std::u16string atoms[] = {u"<link", u"<LINK", u"<linkx", u"<style", u"<Style ", u"</style", u"</STYLE \n>",
                                  u">",     u"x",     u" ",      u"\n",     u"@font-face", u"@FONT-FACE \t", u"{",
                                  u"}",     u"rel=stylesheet", u"<styles", u"</style>"};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, and the remainders taken below
    // would expose that, so they are shifted out.
    return seed >> 8;
  };
  // Both sides scan the same text, so equal index and length mean an equal whole match, and group
  // 0 needs no comparison. The caller states how many captures count: none for links, two for
  // style elements, one for font rules.
  auto same = [](const TMatchCollection& a, const TMatchCollection& b, size_t groups) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].Index != b[i].Index || a[i].Length != b[i].Length) return false;
      for (size_t g = 1; g <= groups; ++g)
        if (a[i].Groups[g].Value != b[i].Groups[g].Value) return false;
    }
    return true;
  };
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    // Between 0 and 23 pieces, so empty text can occur too.
    const uint32_t n = next() % 24;
    for (uint32_t i = 0; i < n; ++i) text += atoms[next() % std::size(atoms)];
    ASSERT_TRUE(same(ScanLinkTags(text), TCachedRegEx::Matches(text, uR"re((?is)<link\b[^>]*>)re"), 0))
        << Utf16ToUtf8(text);
    ASSERT_TRUE(same(ScanStyleElements(text), TCachedRegEx::Matches(text, uR"re((?is)(<style\b[^>]*>)(.*?)</style\s*>)re"),
                     2))
        << Utf16ToUtf8(text);
    ASSERT_TRUE(same(ScanFontFaceRules(text), TCachedRegEx::Matches(text, uR"re((?is)@font-face\s*\{(.*?)\})re"), 1))
        << Utf16ToUtf8(text);
  }
  // Many unclosed openers end the scan at the first.
  std::u16string hostile;
  // This makes 1.2 million characters with no closing style tag. A scan that searched to the end
  // again from each of the 100000 openers would take quadratic time.
  for (int i = 0; i < 100000; ++i) hostile += u"<style><link";
  EXPECT_TRUE(ScanStyleElements(hostile).empty());
  // "<link<style>" is a link tag; the last "<link" has no end.
  EXPECT_EQ(ScanLinkTags(hostile).size(), 99999u);
  EXPECT_EQ(InlineDocumentStylesheets(hostile, u"http://h/", nullptr), hostile);
}

}  // namespace
