// The viewport filter: blocks hidden by media queries at 400 and 1200 px, judged by Debian's
// chromium (every block we drop is display:none there, every kept one is not), and the shape of
// the rebuilt document.
#include <gtest/gtest.h>

#include <set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerViewportFilter.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerViewportFilter_test {

using zef::test::html::U;
using zef::test::html::U8;

const std::string kPage =
    "<!DOCTYPE html><html lang=\"de\"><head><style>\n"
    ".mobile{display:none}\n"
    "@media (max-width:600px){.mobile{display:block}.desktop{display:none}}\n"
    "@media screen and (min-width:900px){.wide-hide{display:none}}\n"
    ".pre{display:none !important}\n"
    "#tracked{display:none}\n"
    "</style></head><body class=\"b\">"
    "<div id=\"a\" class=\"desktop\">desktop copy<p id=\"a1\">inner</p></div>"
    "<div id=\"b\" class=\"mobile\">mobile copy<span id=\"b1\">m</span></div>"
    "<span id=\"c\" class=\"pre\">preheader</span>"
    "<div id=\"d\" class=\"wide-hide\">narrow only</div>"
    "<div id=\"tracked\"><img id=\"t1\" src=\"p.gif\"></div>"
    "<table id=\"e\"><tr id=\"er\"><td id=\"e1\" class=\"mobile\">m</td><td id=\"e2\">x</td></tr></table>"
    "<div id=\"f\" style=\"display:none\">inline hidden</div>"
    "<p id=\"g\">always</p>";

void CollectIds(const THtmlNode* ANode, std::set<std::string>& AIds, bool AOnlyShown) {
  if (ANode->Kind == hnElement && !ANode->Attr(u"id").empty()) {
    if (!AOnlyShown || ANode->Attr(u"data-hidden") == u"0") AIds.insert(U8(ANode->Attr(u"id")));
  }
  for (const auto& c : ANode->Children) CollectIds(c.get(), AIds, AOnlyShown);
}

TEST(HtmlViewportFilter, DropsWhatChromiumHidesAtEachWidth) {
  ZEF_REQUIRE_TOOLS("chromium");
  zef::test::TTempDir dir;
  // Hidden: the element or an ancestor computes to display:none.
  zef::test::WriteText(dir.File("page.html"),
                       kPage +
                           "<script>for (const e of document.querySelectorAll('body [id]')) { let h = 0;"
                           " for (let p = e; p && p !== document.body; p = p.parentElement)"
                           " if (getComputedStyle(p).display === 'none') h = 1;"
                           " e.setAttribute('data-hidden', String(h)); }</script></body></html>");
  for (int width : {400, 1200}) {
    SCOPED_TRACE(width);
    const auto run = zef::test::RunProgram({"chromium", "--headless", "--no-sandbox",
                                            "--window-size=" + std::to_string(width) + ",800", "--dump-dom",
                                            "file://" + dir.File("page.html")});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const size_t start = run.Output.find("<html");
    ASSERT_NE(start, std::string::npos) << run.Output;
    std::set<std::string> shown, kept;
    CollectIds(ParseHtmlTree(U(run.Output.substr(start))).get(), shown, true);
    const std::u16string filtered = ApplyViewportVisibilityFilter(U(kPage + "</body></html>"), width);
    CollectIds(ParseHtmlTree(filtered).get(), kept, false);
    EXPECT_EQ(kept, shown) << U8(filtered);
    // The two widths differ, so the test sees the media queries at work.
    EXPECT_EQ(kept.count("b"), width == 400 ? 1u : 0u);
  }
}

TEST(HtmlViewportFilter, DocumentShape) {
  // A head is kept as written; the doctype goes; html and body keep their attributes.
  const std::u16string out = ApplyViewportVisibilityFilter(U(kPage + "</body></html>"), 1200);
  EXPECT_EQ(out.find(u"<!DOCTYPE"), std::u16string::npos);
  EXPECT_TRUE(out.starts_with(u"<html lang=\"de\"><head><style>")) << U8(out);
  EXPECT_NE(out.find(u"</style></head><body class=\"b\">"), std::u16string::npos);
  EXPECT_TRUE(out.ends_with(u"</body></html>"));
  // Without a head: the charset and every style block; without an html element, one is made.
  // (The serializer marks text with its source node in a comment.)
  const std::u16string made = ApplyViewportVisibilityFilter(u"<style>p{color:red}</style><body><p>x</p></body>", 800);
  EXPECT_TRUE(made.starts_with(u"<html><head><meta charset=\"utf-8\"><style>p{color:red}</style>\n</head><body><p>"))
      << U8(made);
  EXPECT_TRUE(made.ends_with(u"x</p></body></html>")) << U8(made);
  // A hidden body gives an empty one.
  const std::u16string hidden = ApplyViewportVisibilityFilter(u"<body style=\"display:none\"><p>x</p></body>", 800);
  EXPECT_NE(hidden.find(u"<body style=\"display:none\"></body>"), std::u16string::npos) << U8(hidden);
  // Blank text and a document without body come back unchanged.
  EXPECT_EQ(ApplyViewportVisibilityFilter(u"", 800), u"");
  EXPECT_EQ(ApplyViewportVisibilityFilter(u"  \n", 800), u"  \n");
  const std::u16string bodyless = u"<p>no body</p>";
  if (!FindFirstElementByTag(ParseHtmlTree(bodyless).get(), u"body")) {
    EXPECT_EQ(ApplyViewportVisibilityFilter(bodyless, 800), bodyless);
  }
}

}  // namespace uHtmlViewerViewportFilter_test
