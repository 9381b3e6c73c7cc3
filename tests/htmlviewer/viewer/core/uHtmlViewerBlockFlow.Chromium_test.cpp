// Margin collapsing and float placement of the block flow routines where they mean the browser's
// behaviour: Debian's chromium lays out the same boxes (paragraphs of one fixed-height line,
// images of fixed size floated left and right, a block image beside the floats, a clearing
// paragraph, an image sized by one side and its aspect) at 600 and 1000 px and reports their rectangles; a small driver runs the flow
// routines in the scene builder's calling order. Places agree within 0.5 px except the
// differences listed in tests/fixtures/htmlviewer/block_flow_chromium_differences.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerBlockFlow_Chromium_test {

using namespace zef::test::html;

// Searches depth first and returns the first match, or null when no element has the id. The result
// points into the tree, so the tree has to outlive it.
const THtmlNode* FindElementWithId(const THtmlNode* ANode, std::u16string_view AId) {
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& child : ANode->Children)
    if (const THtmlNode* found = FindElementWithId(child.get(), AId)) return found;
  return nullptr;
}

// One box described twice: Css for the browser and Block for the flow routines. Both have to state
// the same margins, sizes, float and clear, or the comparison means nothing. Id links the page
// element, the computed rectangle and the entry in the list of differences.
struct TBox {
  std::string Id;
  std::string Css;  // the element's style in the page
  THtmlLayoutBlock Block;
};

// A 2 x 1 GIF; the page and the viewer's image state know it under the same URL.
const char16_t* const kWideImage = u"data:image/gif;base64,R0lGODdhAgABAIEAAP8AAAAAAAAAAAAAACwAAAAAAgABAAAIBQABAAgIADs=";

// The font size of 16 and line height of 20 repeat the page's "16px/20px" body font; a change to
// one needs the same change in the other.
THtmlLayoutBlock Line(const char16_t* AText, float AMarginTop, float AMarginBottom) {
  THtmlLayoutBlock b;
  b.Kind = mlbParagraph;
  b.FontSize = 16;
  b.LineHeight = 20;
  b.MarginTop = AMarginTop;
  b.MarginBottom = AMarginBottom;
  THtmlLayoutRun run;
  run.Text = AText;
  run.FontSize = 16;
  run.LineHeight = 20;
  b.Runs.push_back(run);
  return b;
}

// The page does not use the name pixel.gif: a picture whose URL is not kWideImage gets another
// inline GIF there. A height of 0 leaves that side to be derived from the image's aspect.
THtmlLayoutBlock Picture(float AWidth, float AHeight, THtmlFloatKind AFloat) {
  THtmlLayoutBlock b;
  b.Kind = mlbImage;
  b.Rare.Mut().MetaUrl = u"pixel.gif";
  b.Rare.Mut().MetaText = u"x";
  b.Rare.Mut().MetaWidth = AWidth;
  b.Rare.Mut().MetaHeight = AHeight;
  b.FloatKind = AFloat;
  return b;
}

// The order matters, because each box starts from the flow state left by the one before. The first
// four collapse margins: 30 px between a1 and a2, 30 - 10 = 20 between a2 and a3, and 10 between
// a3 and a4.
std::vector<TBox> Boxes() {
  std::vector<TBox> boxes;
  boxes.push_back({"a1", "margin:20px 0", Line(u"One", 20, 20)});
  boxes.push_back({"a2", "margin:30px 0", Line(u"Two", 30, 30)});
  boxes.push_back({"a3", "margin:-10px 0 5px", Line(u"Three", -10, 5)});
  boxes.push_back({"a4", "margin:10px 0 0", Line(u"Four", 10, 0)});
  boxes.push_back({"b1", "float:left;width:200px;height:100px", Picture(200, 100, mfLeft)});
  boxes.push_back({"b2", "float:right;width:150px;height:80px", Picture(150, 80, mfRight)});
  boxes.push_back({"b3", "display:block;width:300px;height:50px", Picture(300, 50, mfNone)});
  THtmlLayoutBlock after = Line(u"After", 0, 0);
  after.ClearKind = mcBoth;
  boxes.push_back({"b4", "margin:0;clear:both", after});
  // Only a width: the height follows the image's 2 x 1 aspect.
  THtmlLayoutBlock wide = Picture(300, 0, mfNone);
  // The URL has to be exactly the one the natural size is stored under. With 2 x 1 stored, a width
  // of 300 gives a height of 150.
  wide.Rare.Mut().MetaUrl = kWideImage;
  boxes.push_back({"c1", "display:block;width:300px", wide});
  return boxes;
}

// The scene builder's order of calls over the boxes, one band from 0 to AWidth.
std::map<std::string, TRectF> LayOut(const std::vector<TBox>& ABoxes, float AWidth) {
  std::map<std::string, TRectF> rects;
  THtmlBlockFlowContext flow;
  ResetBlockFlowContext(flow);
  std::vector<THtmlPaintItem> items;
  THtmlSceneItemList list;
  // The list only points at the local vector, so the rectangles are copied into the result before
  // both go away.
  list.Items = &items;
  for (const TBox& box : ABoxes) {
    const THtmlLayoutBlock& b = box.Block;
    THtmlPaintItem item;
    float bottom = 0;
    // A float is taken out of the flow. The `continue` at the end of this branch leaves TopPos,
    // the pending margin and the collapsible flag alone, so the next block still meets the margin
    // of the block before the float.
    if (b.FloatKind != mfNone) {
      const float w = EstimateFloatBlockWidth(b, nullptr, nullptr, -1, AWidth);
      const float h = EstimateFloatBlockHeight(b, nullptr, nullptr, nullptr, -1, AWidth);
      THtmlTextFlowExclusions exclusions;
      BuildTextFlowExclusions(flow.LeftFloatRects, flow.RightFloatRects, exclusions, flow.FloatBandTop);
      float y = 0, x = 0, free = 0;
      FindFloatPlacement(exclusions, y, x, free, flow.TopPos, AWidth, h, w);
      // A right float ends at the right edge of the free strip. At 600 px, with b1 taking the left
      // 200, b2 gets 200 + 400 - 150 = 450 and ends at 600.
      const float left = b.FloatKind == mfLeft ? x : x + free - w;
      TryBuildBlockPaintItem(b, true, nullptr, nullptr, -1, item, bottom, y, left, w);
      // Registration needs the rectangle that building the item has just filled in. Boxes further
      // on see this float only through these lists.
      RegisterFloatRect(b.FloatKind, item.Rect, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                        flow.RightFloatRects);
      AppendSceneItem(list, item);
      rects[box.Id] = item.Rect;
      continue;
    }
    // Margins collapse only if both neighbours allow it; otherwise they add up. The pending margin
    // belongs to the previous block and has not yet been added to TopPos.
    const bool collapsible = IsMarginCollapsibleBlock(b);
    float top = flow.TopPos + (flow.PreviousCollapsible && collapsible
                                   ? CollapseMargins(flow.PendingBottomMargin, b.MarginTop)
                                   : flow.PendingBottomMargin + b.MarginTop);
    // Clearing can move `top` down and empty the float lists, so it has to come before TopPos is
    // stored and before the exclusions are built.
    ApplyBlockClear(b.ClearKind, top, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                    flow.RightFloatRects);
    flow.TopPos = top;
    // Pruning gets nothing but the context, so the new top has to be in it by now.
    PruneBlockFlowFloats(flow);
    THtmlTextFlowExclusions exclusions;
    BuildTextFlowExclusions(flow.LeftFloatRects, flow.RightFloatRects, exclusions, flow.FloatBandTop);
    // Such a box stays in the flow but is placed like a float. At 600 px the floats leave 250 px
    // between them, too little for the 300 px of b3, so it has to go lower; at 1000 px they leave
    // 650.
    if (BlockAvoidsFloats(b)) {
      const float w = EstimateFloatBlockWidth(b, nullptr, nullptr, -1, AWidth);
      const float h = EstimateFloatBlockHeight(b, nullptr, nullptr, nullptr, -1, AWidth);
      float y = 0, x = 0, free = 0;
      FindFloatPlacement(exclusions, y, x, free, top, AWidth, h, w);
      TryBuildBlockPaintItem(b, true, nullptr, nullptr, -1, item, bottom, y, x, free);
    } else {
      // Text keeps the full width and its own top; the exclusions tell it where the floats are.
      item = BuildTextBlockPaintItem(b, exclusions, 0, top, AWidth);
      bottom = item.Rect.Bottom;
    }
    AppendSceneItem(list, item);
    rects[box.Id] = item.Rect;
    // The bottom margin is kept apart from TopPos, since only the next block decides whether it
    // collapses or is added.
    flow.TopPos = bottom;
    flow.PendingBottomMargin = b.MarginBottom;
    flow.PreviousCollapsible = collapsible;
  }
  return rects;
}

// Reads lines of a key and a pixel amount, the key being box id and page width, such as b3@600.
// Blank lines, '#' lines and lines that do not parse are skipped; a repeated key keeps its last
// value.
std::map<std::string, float> IntendedDifferences() {
  std::map<std::string, float> out;
  std::istringstream in(zef::test::ReadText(std::string(ZEF_SOURCE_DIR) +
                                            "/tests/fixtures/htmlviewer/block_flow_chromium_differences.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string id;
    float px = 0;
    if (fields >> id >> px) out[id] = px;
  }
  return out;
}

TEST(HtmlViewerBlockFlowChromium, MarginsAndFloatsLandWhereTheBrowserPutsThem) {
  ZEF_REQUIRE_TOOLS("chromium");
  ResetViewerImageState();
  {
    // The braces release the lock as soon as the size is stored, before any layout runs.
    std::lock_guard lock(ViewerImageLock());
    bool changed = false;
    StoreImageNaturalSize(kWideImage, {2, 1}, changed);
  }
  const std::vector<TBox> boxes = Boxes();
  const std::map<std::string, float> intended = IntendedDifferences();
  // An empty map would mean that no difference was read, and the listed places would then show up
  // as mismatches.
  ASSERT_FALSE(intended.empty());
  size_t compared = 0;
  for (const int width : {600, 1000}) {
    std::string html = "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0}"
                       " body{width:" + std::to_string(width) + "px;font:16px/20px sans-serif}"
                       " img{vertical-align:top}</style></head><body>";
    for (const TBox& box : boxes) {
      if (box.Block.Kind == mlbImage)
        html += "<img id=\"" + box.Id + "\" alt=\"x\" style=\"" + box.Css + "\" src=\"" +
                (box.Block.Rare->MetaUrl == kWideImage
                     ? U8(kWideImage)
                     : std::string("data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")) +
                "\">";
      else
        html += "<p id=\"" + box.Id + "\" style=\"" + box.Css + "\">" + U8(box.Block.Runs[0].Text) + "</p>";
    }
    // The dump holds markup but no geometry, so the script writes each rectangle into an attribute
    // that can be read back from the dumped tree.
    html += "<script>for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
            " e.setAttribute('data-r', [r.left, r.top, r.width, r.height].join(',')); }</script></body></html>";
    // The window is wider than both body widths, so the 1000 px page fits in it.
    const std::string dom = zef::test::html::ChromiumDumpDom(html, 1200, 800);
    ASSERT_FALSE(dom.empty());
    const auto theirs = ParseHtmlTree(U(dom));
    const std::map<std::string, TRectF> ours = LayOut(boxes, static_cast<float>(width));
    for (const TBox& box : boxes) {
      const THtmlNode* node = FindElementWithId(theirs.get(), U(box.Id));
      ASSERT_TRUE(node) << box.Id;
      float x = 0, y = 0, w = 0, h = 0;
      ASSERT_EQ(std::sscanf(U8(node->Attr(u"data-r")).c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << box.Id;
      const std::string key = box.Id + "@" + std::to_string(width);
      const auto it = intended.find(key);
      // A listed amount replaces the half pixel, and only for the top edge; the extra 0.01 absorbs
      // rounding. Left edges and sizes are held to 0.5 throughout.
      const float tolerance = it == intended.end() ? 0.5f : it->second + 0.01f;
      const TRectF& r = ours.at(box.Id);
      EXPECT_NEAR(r.Left, x, 0.5) << key;
      EXPECT_NEAR(r.Top, y, tolerance) << key;
      if (box.Block.Kind == mlbImage) {
        EXPECT_NEAR(r.Width(), w, 0.5) << key;
        EXPECT_NEAR(r.Height(), h, 0.5) << key;
      } else {
        EXPECT_NEAR(r.Height(), h, 0.5) << key;
      }
      ++compared;
    }
  }
  // Nine boxes at two widths. The count has to change whenever a box or a width is added.
  EXPECT_EQ(compared, 18u);
  ResetViewerImageState();
}

}  // namespace uHtmlViewerBlockFlow_Chromium_test
