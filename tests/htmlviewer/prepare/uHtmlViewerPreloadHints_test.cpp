// Sub-resource discovery: whole attribute names inside start tags, the hint scan's passes and
// kinds, URL resolution after RFC 3986 section 5.4 and against Python's urllib.parse.urljoin.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPreloadHints_test {

using zef::test::html::U;
using zef::test::html::U8;

// Names match whole and in any letter case, so "data-rel" never answers for "rel". The first of
// two equal attributes wins, and text inside another attribute's quoted value is no attribute. An
// attribute without a value, an absent one, an end tag and a comment all give the same empty
// string, so callers can't tell them apart. A value whose quote never closes runs to the end of
// the input.
TEST(HtmlPreloadHints, TagAttributesAreReadByWholeName) {
  struct {
    const char* Tag;
    const char* Name;
    const char* Value;
  } rows[] = {
      {"<link data-rel=\"preload\" rel=\"stylesheet\">", "rel", "stylesheet"},
      {"<a href = 'q r' >", "href", "q r"},
      {"<img src=a.png alt=x>", "src", "a.png"},
      {"<img alt=\"src=bad.png\" src=\"ok.png\">", "src", "ok.png"},
      {"<IMG SRC=\"x\">", "src", "x"},
      {"<a title=\"it's\">", "title", "it's"},
      {"<img src=\"first\" src=\"second\">", "src", "first"},
      {"<p hidden>", "hidden", ""},
      {"<img data-src=\"lazy\">", "src", ""},
      {"</a href=\"x\">", "href", ""},
      {"<!-- <a href=\"x\"> -->", "href", ""},
      {"<a href=\"unclosed", "href", "unclosed"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(GetTagAttribute(U(r.Tag), U(r.Name))), r.Value) << r.Tag;
}

// Writes one line per hint as kind, URL and then media and type if set, so a single string
// comparison checks the hints' number, order and fields together.
std::string Dump(const std::vector<THtmlBrowserPreloadHint>& AHints) {
  // Indexed directly by h.Kind, so the words must stand in the order of the enum's values, and a
  // new kind needs an entry here before a hint of that kind is dumped.
  static const char* kKinds[] = {"unknown", "style", "image", "script", "font"};
  std::string s;
  for (const auto& h : AHints) {
    s += std::string(kKinds[h.Kind]) + " " + U8(h.Url);
    if (!h.Media.empty()) s += " media=" + U8(h.Media);
    if (!h.MimeType.empty()) s += " type=" + U8(h.MimeType);
    s += "\n";
  }
  return s;
}

// Hints come out pass by pass, not in document order: in "one hint per url and kind" the link
// stands last but its style hint is listed first. URLs are compared without regard to case within
// one kind, so "a.png" is dropped after "A.PNG" as an image yet stays as a style, and the first
// spelling is kept. A reference that is only a fragment gives no hint.
TEST(HtmlPreloadHints, DocumentScan) {
  struct {
    const char* Name;
    const char* Html;
    const char* Base;
    const char* Expected;
  } rows[] = {
      {"blank", " \n ", "https://h/", ""},
      {"stylesheet in a folder", "<link rel=\"StyleSheet\" href=\"css/site.css\" media=\" print \" type=\"text/css\">",
       "https://h/docs/page.html", "style https://h/docs/css/site.css media=print type=text/css\n"},
      {"preload kinds", "<link rel=preload as=font href=f.woff2><link rel=prefetch href=next.html>", "",
       "font f.woff2\nunknown next.html\n"},
      {"image and srcset in order", "<img src=\"a.png\" srcset=\"b.png 1x,  c.png 2x\">", "",
       "image a.png\nimage b.png\nimage c.png\n"},
      {"one hint per url and kind", "<img src=\"A.PNG\"><img src=\"a.png\"><link rel=stylesheet href=a.png>", "",
       "style a.png\nimage A.PNG\n"},
      {"css urls", "<style>@font-face{src:url('f.ttf')}</style><div style=\"background:url(bg.jpg)\"></div>", "",
       "font f.ttf\nimage bg.jpg\n"},
      {"import", "<style>@import url(\"base.css\");</style>", "https://h/x/", "style https://h/x/base.css\n"},
      // The words the CSS patterns need are looked for in any letter case before they run.
      {"css words in capitals", "<STYLE>@IMPORT 'a.css'; @FONT-FACE{src:URL(g.woff)}</STYLE><p style=\"x:Url( h.gif )\">",
       "", "style a.css\nfont g.woff\nimage h.gif\n"},
      {"face without a url", "<style>@font-face{font-family:x}</style><p>url</p>", "", ""},
      {"references decoded", "<img src=\"i.png?a=1&amp;b=2\">", "", "image i.png?a=1&b=2\n"},
      {"fragments, data and mailto", "<img src=\"#x\"><img src=\"data:image/png;base64,AA\"><a background=\"mailto:a@b\">",
       "https://h/", "image data:image/png;base64,AA\nimage mailto:a@b\n"},
      // A script's src is a script; a frame's is a document, no hint at all.
      {"script and frames", "<script src=\"app.js\"></script><iframe src=\"f.html\"></iframe><frame src=\"g.html\">", "",
       "script app.js\n"},
      {"rel read whole", "<link data-rel=\"stylesheet\" rel=\"icon\" href=\"i.ico\">", "", ""},
      // Comments close where the tokenizer closes them: the tags after "<!--->" and "--!>" are tags.
      {"comments", "<!---><img src=a.png><!-- x --!><img src=b.png><!-- <img src=c.png> -- --><img src=d.png><!-- <img src=e.png>",
       "", "image a.png\nimage b.png\nimage d.png\n"},
      {"only inside start tags", "<p>write src=\"x.png\" here</p><script>var s='<img src=y.png>'</script>", "", ""},
      {"link image srcset", "<link rel=preload as=image imagesrcset=\"p1.png 1x, p2.png 2x\">", "",
       "image p1.png\nimage p2.png\n"},
      // A base the parser rejects leaves every URL as written instead of failing the scan.
      {"bad base", "<img src=\"a.png\"><link rel=stylesheet href=\"s.css\">", "http://[::1/x",
       "style s.css\nimage a.png\n"},
  };
  for (const auto& r : rows) {
    std::vector<THtmlBrowserPreloadHint> hints;
    // The vector is declared outside the macro because the macro runs its statement in a block of
    // its own. ASSERT ends the whole test on a throw, so the rows after it are not tried.
    ASSERT_NO_THROW(hints = CollectDocumentPreloadHints(U(r.Html), U(r.Base))) << r.Name;
    EXPECT_EQ(Dump(hints), r.Expected) << r.Name;
  }
}

// The "as" word is trimmed and matched in any case. A URL is judged by how it ends, so "x.png?v=1"
// is unknown because the query hides the extension, while a data: URL is judged by its media type.
TEST(HtmlPreloadHints, KindsFromAsAndUrl) {
  EXPECT_EQ(PreloadKindFromAs(u" Style "), hbpkStylesheet);
  EXPECT_EQ(PreloadKindFromAs(u"imagesrcset"), hbpkImage);
  EXPECT_EQ(PreloadKindFromAs(u"document"), hbpkUnknown);
  EXPECT_EQ(PreloadKindFromUrl(u"A.CSS"), hbpkStylesheet);
  EXPECT_EQ(PreloadKindFromUrl(u"x.woff2"), hbpkFont);
  EXPECT_EQ(PreloadKindFromUrl(u"data:image/gif;base64,R0"), hbpkImage);
  EXPECT_EQ(PreloadKindFromUrl(u"x.png?v=1"), hbpkUnknown);
}

TEST(HtmlPreloadHints, ResolvesTheRfc3986Examples) {
  // The base has a parameter and a query so that the rows show when each is dropped. For "../g"
  // the last segment "d;p" and the query go, "/b/c/../g" remains, and removing the dot segment
  // gives "/b/g". Only "?y" and "#s" keep "d;p".
  const std::u16string base = u"http://a/b/c/d;p?q";
  const char* rows[][2] = {
      // Normal examples.
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"}, {"../", "http://a/b/"},
      {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"}, {"../../g", "http://a/g"},
      // Abnormal examples.
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
      // Our own rules: blank, trimmed, and the schemes never resolved.
      {"", ""}, {"  g  ", "http://a/b/c/g"}, {"JavaScript:void(0)", "JavaScript:void(0)"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(ResolveDocumentUrl(base, U(r[0]))), r[1]) << r[0];
  // Without a usable absolute base the reference comes back as written; an empty base and one that
  // is no URL behave alike.
  EXPECT_EQ(ResolveDocumentUrl(u"", u"g"), u"g");
  EXPECT_EQ(ResolveDocumentUrl(u"not a url", u"g"), u"g");
}

// Known differences from urljoin, where we follow RFC 3986: empty path segments ("a//b") are
// kept, an empty query or fragment ("?", "#", "?#s") is kept, "//" alone is an empty authority,
// dot segments of a network-path reference ("//g/../x") are removed;
// an empty reference stays empty; references the URI parser rejects (a second "#", blanks,
// quotes, non-ASCII) stay unresolved. Such references are not generated.
TEST(HtmlPreloadHints, ResolutionAgreesWithUrljoin) {
  ZEF_REQUIRE_TOOLS("python3");
  // The bases cover a file with parameter and query, a folder with a port, a bare root, and user
  // info with a query and fragment that must not leak into the result.
  const char* bases[] = {"http://a/b/c/d;p?q", "https://h.example:8443/x/y/", "http://h/", "https://u@h/p?q#f"};
  const char* heads[] = {"", "/", "//g", "?", "#", "./", "../", "../../"};
  // "%41" and "a+b" must come through undecoded, since resolving joins text and does not unescape
  // it.
  const char* segments[] = {"g", "..", ".", "g;x", "h.png", "%41", "a+b"};
  // Filters out the references on which the two sides are known to disagree. For "//g..." the
  // search for an empty segment starts behind the two leading slashes, so "//gg/h.png" is kept,
  // while head "./" with tail "/" gives ".//" and is dropped.
  auto knownDifference = [](const std::string& r) {
    const size_t slashes = r.find("//", r.starts_with("//g") ? 2 : 0);
    return slashes != std::string::npos || r == "//" || std::count(r.begin(), r.end(), '#') > 1 || r.ends_with("?") ||
           r.ends_with("#") || r.find("?#") != std::string::npos ||
           (r.starts_with("//") && r.find("/.", 2) != std::string::npos);
  };
  const char* tails[] = {"", "?y", "#s", "?y#s", "/"};
  // A fixed seed makes every run draw the same cases. The standard fixes the numbers this
  // generator yields, and plain modulo keeps them the same across libraries, which a distribution
  // object would not promise.
  std::mt19937 random(169);
  std::vector<std::pair<std::string, std::string>> cases;
  for (int i = 0; i < 3000; ++i) {
    std::string ref = heads[random() % std::size(heads)];
    const int n = static_cast<int>(random() % 4);
    // The slash goes only between segments because the head brings its own. Head "../", segments
    // "g" and "..", tail "?y" make "../g/..?y".
    for (int k = 0; k < n; ++k) ref += std::string(k ? "/" : "") + segments[random() % std::size(segments)];
    ref += tails[random() % std::size(tails)];
    if (ref.empty() || knownDifference(ref)) continue;
    cases.emplace_back(bases[random() % std::size(bases)], ref);
  }
  zef::test::TTempDir dir;
  std::string input;
  // Tab and newline can serve as separators without escaping, as no base, head, segment or tail
  // contains either.
  for (const auto& c : cases) input += c.first + "\t" + c.second + "\n";
  zef::test::WriteText(dir.File("refs.tsv"), input);
  const auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys,urllib.parse as p\n"
       "for line in open(sys.argv[1]).read().splitlines():\n"
       "  b,r=line.split('\\t')\n"
       "  print(p.urljoin(b,r))\n",
       dir.File("refs.tsv")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::string ours;
  // Built in the order of cases and with one newline per result, as Python prints them, so line
  // numbers on both sides refer to the same case.
  for (const auto& c : cases) ours += U8(ResolveDocumentUrl(U(c.first), U(c.second))) + "\n";
  const auto theirs = U(run.Output), mine = U(ours);
  size_t a = 0, b = 0, line = 0, differences = 0;
  // Walks both texts in step. Each record must end in a newline, which print() and the loop above
  // provide, because the next start is computed from the newline found.
  while (a < theirs.size() && b < mine.size()) {
    const size_t ea = theirs.find(u'\n', a), eb = mine.find(u'\n', b);
    const auto x = theirs.substr(a, ea - a), y = mine.substr(b, eb - b);
    // Only the first ten differences are reported, so one broken rule doesn't flood the log; a
    // single one already fails the test.
    if (x != y && ++differences <= 10)
      ADD_FAILURE() << cases[line].first << " + " << cases[line].second << ": urljoin " << U8(x) << ", ours " << U8(y);
    a = ea + 1;
    b = eb + 1;
    ++line;
  }
  // The walk stops at the shorter text, so this check is what notices missing lines on either
  // side.
  EXPECT_EQ(line, cases.size());
  // Guards the test itself: if the filter grew to drop half of the 3000 draws, the comparison
  // would pass while proving little.
  EXPECT_GT(cases.size(), 1500u);
}

}  // namespace uHtmlViewerPreloadHints_test
