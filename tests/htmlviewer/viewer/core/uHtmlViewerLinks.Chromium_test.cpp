// Fragment scrolling where it means the browser's behaviour: Debian's chromium reports where
// scrollIntoView puts the top of each fragment's target on simple pages (spacers of fixed height,
// headings and paragraphs of one fixed-height line, an empty named anchor, an id on an inline
// element); the viewer's scroll target agrees within 2 px.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLinks_Chromium_test {

using namespace zef::test::html;

// The same style and body are laid out twice, by Chromium and by the viewer core, in an 800 by 600
// viewport. A script in the Chromium copy writes each target's page position into a data attribute
// on body, and the test parses the dumped DOM to read those numbers back. Each one is then
// compared with the scroll top the viewer finds for the same fragment.
TEST(HtmlViewerLinksChromium, FragmentTargetsScrollWhereTheBrowserScrolls) {
  ZEF_REQUIRE_TOOLS("chromium");
  InstallViewerSceneBuildServices();
  const char* const fragments[] = {"kapitel", "absatz", "wort", "marke", "spaet"};
  const std::string body =
      "<div style=\"height:137px\">Kopf</div><h2 id=\"kapitel\">Kapitel</h2>"
      "<div style=\"height:411px\">Mitte</div><p id=\"absatz\">Ein Absatz</p>"
      "<p>Vor dem <span id=\"wort\">Wort</span> danach</p><div style=\"height:250px\">Luft</div>"
      "<p><a name=\"marke\"></a>Nach der Marke</p><div style=\"height:900px\">Ende</div>"
      "<p id=\"spaet\">Spaet</p><div style=\"height:900px\">Schluss</div>";
  // Fixed line heights keep block positions independent of the font: the h2 starts at 137 + 18 =
  // 155, and the first paragraph at 155 + 24 + 18 + 411 = 608.
  const std::string style =
      "<style>html,body{margin:0;padding:0} body{font:16px/20px sans-serif}"
      " h2{font-size:20px;line-height:24px;margin:18px 0} p{margin:0 0 16px} div{margin:0}</style>";
  const std::string html = "<!DOCTYPE html><html><head>" + style + "</head><body>" + body + "</body></html>";
  // An empty anchor has no text, so its parent is measured instead. Adding scrollY turns the
  // viewport-relative top into a page position.
  std::string probe = "<!DOCTYPE html><html><head>" + style + "</head><body>" + body +
                      "<script>for (const f of " +
                      "['kapitel','absatz','wort','marke','spaet']) { const e = document.getElementById(f) ||"
                      " document.getElementsByName(f)[0]; const t = e.textContent ? e : e.parentElement;"
                      " document.body.setAttribute('data-' + f, String(t.getBoundingClientRect().top +"
                      " window.scrollY)); }</script></body></html>";
  const std::string dom = ChromiumDumpDom(probe, 800, 600);
  ASSERT_FALSE(dom.empty());
  const auto theirs = ParseHtmlTree(U(dom));
  const THtmlNode* bodyNode = nullptr;
  // Descends through the first non-body element child of each level without backtracking; body is
  // found as a sibling of head while html's children are scanned.
  for (const THtmlNode* n = theirs.get(); n && !bodyNode;) {
    const THtmlNode* next = nullptr;
    for (const auto& c : n->Children)
      if (c->Kind == hnElement) {
        if (zef::html::detail::IsTag(c.get(), u"body")) bodyNode = c.get();
        else if (!next) next = c.get();
      }
    n = next;
  }
  ASSERT_TRUE(bodyNode);

  THtmlViewerViewportCore v;
  v.SetViewportPadding({0, 0, 0, 0});
  v.SetControlSize(800, 600);
  v.LoadHtml(U(html));
  ASSERT_FALSE(v.Items().empty());
  for (const char* fragment : fragments) {
    float want = 0;
    // Requiring one converted number keeps empty text from passing as a position of 0.
    ASSERT_EQ(std::sscanf(U8(bodyNode->Attr(U(std::string("data-") + fragment))).c_str(), "%f", &want), 1)
        << fragment;
    float top = -1;
    ASSERT_TRUE(FindHtmlFragmentScrollTop(v, U(std::string("#") + fragment), top)) << fragment;
    // An inline span's rectangle follows the font's content area, not the 20px line, so exact
    // equality would be too strict.
    EXPECT_NEAR(top, want, 2) << fragment;
  }
}

}  // namespace uHtmlViewerLinks_Chromium_test
