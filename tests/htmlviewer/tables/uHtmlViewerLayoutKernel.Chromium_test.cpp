// The kernel's grid and flex placement where it follows CSS (px, %, fr, minmax and repeat tracks
// without content; row flex of fixed-size items) against headless Chromium: one page of cases
// whose script writes every item's box, relative to its container, into the DOM.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlKernelTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayoutKernel_Chromium_test {

using namespace zef::test::html;

// One comparison case, held twice: as CSS text for the page Chromium lays out and as field values
// for the kernel. Nothing derives one form from the other, so a change to Css needs the same
// change in the fields below it, or the two sides lay out different things.
struct TCase {
  bool Grid;
  std::string Css;                     // the container's declarations beside display and width
  // A width of 0 leaves the item without a width on both sides, so a grid item takes the width of
  // its tracks.
  std::vector<std::pair<float, float>> Items;  // width (0: none) and height
  // Kernel fields of the container and the items' grid spans.
  std::u16string Columns;
  // One value for both axes, so a case cannot give its rows and columns different gaps.
  float Gap = 0;
  THtmlFlexWrapKind Wrap = mfwNoWrap;
  THtmlFlexJustifyKind Justify = mfjStart;
  // Grow and Spans go by item index and may be shorter than Items; items past their end get
  // neither the CSS declaration nor the kernel value.
  std::vector<float> Grow = {};
  std::vector<int32_t> Spans = {};
};

// Expected boxes are not listed, since Chromium supplies them. With "25% 1fr" and 10px gaps in
// 400px, for example, the tracks are 100 and 290, and the third item starts at 12 + 10 = 22px,
// below the taller item of the first row.
std::vector<TCase> Cases() {
  return {
      {true, "grid-template-columns:100px 1fr 2fr", {{0, 10}, {0, 10}, {0, 10}}, u"100px 1fr 2fr"},
      {true, "grid-template-columns:repeat(3, 1fr 2fr)", {{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}},
       u"repeat(3, 1fr 2fr)"},
      {true, "grid-template-columns:25% 1fr;column-gap:10px;row-gap:10px", {{0, 10}, {0, 12}, {0, 10}},
       u"25% 1fr", 10},
      {true, "grid-template-columns:minmax(100px, 1fr) minmax(100px, 1fr);gap:20px", {{0, 10}, {0, 10}},
       u"minmax(100px, 1fr) minmax(100px, 1fr)", 20},
      {true, "grid-template-columns:repeat(auto-fill, 100px);gap:10px", {{0, 10}, {0, 10}, {0, 10}, {0, 10}},
       u"repeat(auto-fill, 100px)", 10},
      {true, "grid-template-columns:repeat(2, 50px) 1fr", {{0, 10}, {0, 10}, {0, 20}, {0, 10}, {0, 10}},
       u"repeat(2, 50px) 1fr"},
      {true, "grid-template-columns:1fr 1fr 1fr", {{0, 10}, {0, 10}, {0, 10}}, u"1fr 1fr 1fr", 0, mfwNoWrap,
       mfjStart, {}, {1, 2, 3}},
      {false, "gap:10px", {{100, 20}, {100, 30}, {100, 20}}, u"", 10},
      {false, "", {{100, 20}, {100, 20}, {100, 20}, {100, 20}, {100, 20}}, u""},
      {false, "flex-wrap:wrap;gap:10px", {{150, 20}, {150, 40}, {150, 20}}, u"", 10, mfwWrap},
      {false, "", {{50, 20}, {50, 20}}, u"", 0, mfwNoWrap, mfjStart, {1, 2}},
      {false, "justify-content:center;gap:5px", {{100, 20}, {60, 20}}, u"", 5, mfwNoWrap, mfjCenter},
      {false, "justify-content:space-between", {{100, 20}, {60, 20}, {20, 20}}, u"", 0, mfwNoWrap, mfjSpaceBetween},
      // Without a gap: the kernel's space-around and space-evenly lead with the gap as well.
      {false, "justify-content:space-around", {{50, 20}, {50, 20}, {50, 20}}, u"", 0, mfwNoWrap, mfjSpaceAround},
      {false, "justify-content:space-evenly", {{50, 20}, {50, 20}}, u"", 0, mfwNoWrap, mfjSpaceEvenly},
  };
}

TEST(HtmlLayoutKernelChromium, GridTracksAndRowFlexMatchWithinHalfAPixel) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    // A missing browser fails the test on CI, where a skip could go unnoticed, and only skips it
    // elsewhere.
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<TCase> cases = Cases();
  std::string html = "<!DOCTYPE html><html><head><style>body{margin:0} div{box-sizing:border-box}</style></head><body>";
  std::vector<THtmlLayoutBlock> blocks;
  for (size_t c = 0; c < cases.size(); ++c) {
    const TCase& k = cases[c];
    const std::string id = "c" + std::to_string(c);
    html += "<div id=\"" + id + "\" style=\"display:" + (k.Grid ? "grid" : "flex") + ";width:400px;align-items:" +
            (k.Grid ? "start;" : "flex-start;") + k.Css + "\">";
    THtmlLayoutBlock box = KernelBlock(mlbContainer, id);
    box.WidthPx = 400;
    box.FlexGrid.Mut().IsGridContainer = k.Grid;
    box.FlexGrid.Mut().IsFlexContainer = !k.Grid;
    box.FlexGrid.Mut().GridTemplateColumnsText = k.Columns;
    // The kernel keeps separate gaps for grid columns, flex items and rows; all three are set so
    // that one number serves both container kinds.
    box.FlexGrid.Mut().GridColumnGap = box.FlexGrid.Mut().FlexGap = box.FlexGrid.Mut().GridRowGap = k.Gap;
    box.FlexGrid.Mut().FlexWrap = k.Wrap;
    box.FlexGrid.Mut().FlexJustify = k.Justify;
    box.FlexGrid.Mut().FlexAlignItems = mfaStart;
    blocks.push_back(box);
    for (size_t i = 0; i < k.Items.size(); ++i) {
      const auto [w, h] = k.Items[i];
      std::string style = "height:" + std::to_string(h) + "px;";
      // The item's path extends its container's, which is how the kernel finds the parent.
      THtmlLayoutBlock item = KernelBlock(mlbContainer, id + "/i[" + std::to_string(i) + "]");
      item.HeightPx = h;
      // Matches the CSS initial flex-shrink of 1, which the page leaves unstated: five 100px items
      // in 400px become 80px each.
      item.FlexShrink = 1;
      if (w > 0) {
        style += "width:" + std::to_string(w) + "px;";
        item.WidthPx = w;
      }
      // Growth factors 1 and 2 share the 300px left by two 50px items, giving widths of 150 and
      // 250.
      if (i < k.Grow.size()) {
        style += "flex-grow:" + std::to_string(k.Grow[i]) + ";";
        item.FlexGrid.Mut().FlexGrow = k.Grow[i];
      }
      if (i < k.Spans.size()) {
        style += "grid-column:span " + std::to_string(k.Spans[i]) + ";";
        item.GridColumnSpan = k.Spans[i];
      }
      html += "<div id=\"" + id + "_" + std::to_string(i) + "\" style=\"" + style + "\"></div>";
      blocks.push_back(item);
    }
    html += "</div>";
  }
  // Only item ids contain an underscore, so containers are not measured. Subtracting the parent's
  // corner removes the effect of the cases being stacked down the page.
  html += "<script>for (const e of document.querySelectorAll('[id*=\"_\"]')) {"
          " const r = e.getBoundingClientRect(), p = e.parentElement.getBoundingClientRect();"
          " e.setAttribute('data-r', [r.left - p.left, r.top - p.top, r.width, r.height].join(',')); }</script>"
          "</body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(html);
  ASSERT_FALSE(dom.empty());
  const auto theirs = ParseHtmlTree(U(dom));

  const THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
  ExpectKernelInvariants(kernel, blocks.size());
  // Counts through the blocks in the order they were pushed, each container followed by its items;
  // both loops must keep that order or boxes are compared with the wrong elements.
  size_t block = 0, compared = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const THtmlNgFragment& container = BlockFragment(kernel, block++);
    for (size_t i = 0; i < cases[c].Items.size(); ++i) {
      const TRectF r = BlockFragment(kernel, block++).Bounds;
      const std::string id = "c" + std::to_string(c) + "_" + std::to_string(i);
      const THtmlNode* node = zef::test::html::ElementById(theirs.get(), U(id));
      ASSERT_TRUE(node) << id;
      float x = 0, y = 0, w = 0, h = 0;
      // Stops unless all four numbers were read, as when the script has not written the attribute.
      ASSERT_EQ(std::sscanf(U8(node->Attr(u"data-r")).c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << id;
      // The containers have no padding or border, so the kernel's content box and the border box
      // measured in the page share a corner.
      EXPECT_NEAR(r.Left - container.ContentBox.Left, x, 0.5) << id << " " << cases[c].Css;
      EXPECT_NEAR(r.Top - container.ContentBox.Top, y, 0.5) << id << " " << cases[c].Css;
      EXPECT_NEAR(r.Width(), w, 0.5) << id << " " << cases[c].Css;
      EXPECT_NEAR(r.Height(), h, 0.5) << id << " " << cases[c].Css;
      ++compared;
    }
  }
  // Guards against a run that compares little or nothing. The table holds 49 items, so removing
  // nine or more means lowering this bound.
  EXPECT_GT(compared, 40u);
}

}  // namespace uHtmlViewerLayoutKernel_Chromium_test
