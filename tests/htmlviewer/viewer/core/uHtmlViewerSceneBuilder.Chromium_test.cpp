// The scene build's vertical flow where it follows CSS, against headless Chromium: fixed-height
// blocks with collapsing margins, an empty block between them, fixed-size left and right floats
// and an absolutely positioned box. Each fixture is a block formatting context of its own; its
// script writes every box's position, relative to the fixture, into the DOM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneBuilder_Chromium_test {

using zef::test::html::U;
using zef::test::html::U8;

// Every block is a box of its declared height; blocks without text, height or background are empty.
THtmlSceneBuildServices FixedHeightServices() {
  THtmlSceneBuildServices s;
  s.IsEmptyCollapsibleBlock = [](const THtmlLayoutBlock& b) {
    return b.HeightPx <= 0 && b.BackgroundColor == 0 && BuildRunsPlainText(b.Runs).empty() && b.FloatKind == mfNone &&
           b.PositionKind == mpStatic;
  };
  s.IsBoxSizedBlock = [](const THtmlLayoutBlock& b) { return b.FloatKind == mfNone && HasBlockWidthConstraint(b); };
  s.BlockAllowsMarginCollapse = [](const THtmlLayoutBlock& b) {
    return b.FloatKind == mfNone && b.ClearKind == mcNone && b.PaddingTop <= 0 && b.PaddingBottom <= 0;
  };
  s.EstimateBlockBoxHeight = [](const THtmlLayoutBlock& b, IHtmlViewerSceneHost*, const THtmlTableGroupMetricsMap&,
                                const THtmlLayoutKernel&, int32_t, float) { return b.HeightPx; };
  s.EstimateBlockBoxWidth = [](const THtmlLayoutBlock& b, const THtmlTableGroupMetricsMap&, const THtmlLayoutKernel&,
                               int32_t, float AW) { return b.WidthPx > 0 ? b.WidthPx : AW; };
  s.BuildTextBlockPaintItem = [](const THtmlLayoutBlock& b, const THtmlTextFlowExclusions&, float left, float top,
                                 float width) {
    THtmlPaintItem item;
    item.Text = b.SourceNodePath.Text();
    item.Rect = {left, top, left + width, top + b.HeightPx};
    return item;
  };
  return s;
}

struct TFixture {
  const char* Name;
  std::vector<std::string> Boxes;  // the style of each div
};

TEST(HtmlSceneBuildChromium, FlowTopsAndLeftsMatchChromium) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<TFixture> fixtures = {
      {"margins", {"height:40px;margin:0 0 20px 0", "height:40px;margin:30px 0 0 0", "height:10px"}},
      {"empty", {"height:40px;margin:0 0 20px 0", "margin:-10px 0 0 0", "height:40px;margin:0"}},
      {"floats",
       {"float:left;width:100px;height:50px", "float:right;width:80px;height:30px", "height:40px;margin:0 0 10px 0",
        "height:20px"}},
      {"absolute", {"height:40px", "position:absolute;left:15px;top:25px;width:40px;height:20px", "height:30px"}},
  };
  std::string page = "<!DOCTYPE html><html><head><style>body{margin:0} .f{display:flow-root;position:relative;"
                     "width:600px;margin-bottom:50px}</style></head><body>";
  for (const TFixture& f : fixtures) {
    page += std::string("<div class=\"f\" id=\"") + f.Name + "\">";
    for (size_t i = 0; i < f.Boxes.size(); ++i)
      page += std::string("<div id=\"") + f.Name + "_" + std::to_string(i) + "\" style=\"" + f.Boxes[i] + "\"></div>";
    page += "</div>";
  }
  page += "<script>for (const e of document.querySelectorAll('[id*=\"_\"]')) {"
          " const r = e.getBoundingClientRect(), p = e.parentElement.getBoundingClientRect();"
          " e.setAttribute('data-r', [r.left - p.left, r.top - p.top].join(',')); }</script></body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page);
  ASSERT_FALSE(dom.empty());
  const auto theirs = ParseHtmlTree(U(dom));

  for (const TFixture& f : fixtures) {
    // Our side: the fixture alone as a document of 600 px, with a background so that empty
    // boxes stay apart from the one empty block under test.
    std::string html = "<html><body style=\"margin:0\">";
    for (size_t i = 0; i < f.Boxes.size(); ++i)
      html += std::string("<div style=\"") + f.Boxes[i] + "\"></div>";
    html += "</body></html>";
    const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(U(html), u"", 600, 600);
    ASSERT_EQ(blocks.size(), f.Boxes.size()) << f.Name;
    std::vector<THtmlPaintItem> items;
    BuildSceneItemsFromBlocks(FixedHeightServices(), blocks, kSceneModeDocument, nullptr, THtmlLayoutKernel{}, items,
                              600);
    size_t compared = 0;
    for (const THtmlPaintItem& item : items) {
      const std::string id = std::string(f.Name) + "_" + std::to_string(item.SourceBlockIndex);
      const THtmlNode* node = zef::test::html::ElementById(theirs.get(), U(id));
      ASSERT_TRUE(node) << id;
      float x = 0, y = 0;
      ASSERT_EQ(std::sscanf(U8(node->Attr(u"data-r")).c_str(), "%f,%f", &x, &y), 2) << id;
      EXPECT_NEAR(item.Rect.Left, x, 0.5) << id;
      EXPECT_NEAR(item.Rect.Top, y, 0.5) << id;
      ++compared;
    }
    // The empty block gives no item; every other box does.
    EXPECT_EQ(compared, std::string(f.Name) == "empty" ? 2u : f.Boxes.size()) << f.Name;
  }
}

}  // namespace uHtmlViewerSceneBuilder_Chromium_test
