// Text blocks laid out before their top is known and put there afterwards, and the document build
// that lays blocks out ahead on the task pool: both must give exactly the numbers of one thread
// laying out every block at its place.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneBuilder_Lookahead_test {

using zef::test::html::U;

bool SameBits(float A, float B) { return std::bit_cast<uint32_t>(A) == std::bit_cast<uint32_t>(B); }

bool SameRect(const TRectF& A, const TRectF& B) {
  return SameBits(A.Left, B.Left) && SameBits(A.Top, B.Top) && SameBits(A.Right, B.Right) &&
         SameBits(A.Bottom, B.Bottom);
}

std::string Describe(const TRectF& R) {
  char s[128];
  std::snprintf(s, sizeof s, "%.9g,%.9g %.9g,%.9g", R.Left, R.Top, R.Right, R.Bottom);
  return s;
}

// Items, their boxes, cells, rows and tokens, bit for bit.
void ExpectSameItems(const std::vector<THtmlPaintItem>& AExpected, const std::vector<THtmlPaintItem>& AActual) {
  ASSERT_EQ(AExpected.size(), AActual.size());
  for (size_t i = 0; i < AExpected.size(); ++i) {
    const THtmlPaintItem& e = AExpected[i];
    const THtmlPaintItem& a = AActual[i];
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(e.Kind, a.Kind);
    EXPECT_EQ(e.SourceBlockIndex, a.SourceBlockIndex);
    EXPECT_EQ(e.PaintOrder, a.PaintOrder);
    EXPECT_TRUE(SameRect(e.Rect, a.Rect)) << Describe(e.Rect) << " / " << Describe(a.Rect);
    ASSERT_EQ(e.Table().CellRects.size(), a.Table().CellRects.size());
    for (size_t k = 0; k < e.Table().CellRects.size(); ++k)
      EXPECT_TRUE(SameRect(e.Table().CellRects[k], a.Table().CellRects[k]));
    ASSERT_EQ(e.Table().TableRowRects.size(), a.Table().TableRowRects.size());
    for (size_t k = 0; k < e.Table().TableRowRects.size(); ++k)
      EXPECT_TRUE(SameRect(e.Table().TableRowRects[k], a.Table().TableRowRects[k]));
    ASSERT_EQ(e.TextTokens.size(), a.TextTokens.size());
    for (size_t k = 0; k < e.TextTokens.size(); ++k) {
      EXPECT_EQ(e.TextTokens[k].Text, a.TextTokens[k].Text);
      EXPECT_TRUE(SameRect(e.TextTokens[k].Rect, a.TextTokens[k].Rect))
          << "token " << k << " " << Describe(e.TextTokens[k].Rect) << " / " << Describe(a.TextTokens[k].Rect);
    }
  }
}

THtmlLayoutRun TextRun(const std::u16string& AText, float ASize, const std::u16string& AFamily) {
  THtmlLayoutRun r;
  r.Text = AText;
  r.FontSize = ASize;
  r.FontFamily = AFamily;
  return r;
}

// Line heights of 1.2 times 13 or 17.5 px are no binary fractions: their sums round by the size
// of the top they start from, which a layout moved afterwards would not repeat.
TEST(HtmlSceneTextPlan, PlacedPlanEqualsTheLayoutAtItsTop) {
  THtmlLayoutBlock b;
  b.Kind = mlbParagraph;
  b.FontSize = 13;
  b.FontFamily = u"Georgia, serif";
  b.PaddingTop = 3.3f;
  b.PaddingBottom = 1.7f;
  b.Runs = {TextRun(u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor ", 13, u"Georgia"),
            TextRun(u"incididunt ut labore et dolore magna aliqua.\nUt enim ad minim veniam, quis ", 17.5f, u"Verdana"),
            TextRun(u"nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.", 11, u"")};
  const float left = 12.5f, width = 311.3f;
  int32_t movedDiffers = 0;
  for (const float top : {0.0f, 7.3f, 4097.9f, 262135.98f, 1048576.3f, 3.0e6f}) {
    SCOPED_TRACE("top " + std::to_string(top));
    const THtmlPaintItem direct = BuildTextBlockPaintItem(b, THtmlTextFlowExclusions{}, left, top, width);
    THtmlTextBlockPlan plan = PlanTextBlockPaintItem(b, left, width);
    ASSERT_TRUE(plan.Valid);
    ASSERT_GT(direct.TextTokens.size(), 10u);
    THtmlPaintItem moved = plan.Item;
    OffsetPaintItem(moved, 0, top);
    for (size_t k = 0; k < direct.TextTokens.size(); ++k)
      if (!SameRect(direct.TextTokens[k].Rect, moved.TextTokens[k].Rect)) {
        ++movedDiffers;
        break;
      }
    const THtmlPaintItem placed = PlaceTextBlockPlan(std::move(plan), b, top);
    ExpectSameItems({direct}, {placed});
  }
  // The case the plan's trace is for: the layout at top 0 merely moved down differs.
  EXPECT_GT(movedDiffers, 0);
}

// A height limit is checked against positions from the top: such a block is laid out at its place.
// A set height that does not clip is no limit: the lines overflow it.
TEST(HtmlSceneTextPlan, BlocksWithAHeightLimitAreNotPlanned) {
  THtmlLayoutBlock b;
  b.Kind = mlbParagraph;
  b.HeightPx = 20;
  b.Runs = {TextRun(u"one two three four five six seven eight nine ten", 14, u"")};
  EXPECT_TRUE(PlanTextBlockPaintItem(b, 0, 80).Valid);
  b.Effects.Mut().OverflowHidden = true;
  EXPECT_FALSE(PlanTextBlockPaintItem(b, 0, 80).Valid);
}

std::string Page() {
  std::string html = "<html><body style=\"font-family:Georgia\">";
  for (int i = 0; i < 40; ++i) {
    html += "<p style=\"font-size:" + std::to_string(11 + i % 7) + ".5px;line-height:" + std::to_string(1.1 + i % 3 * 0.17) +
            "\">Paragraph " + std::to_string(i) + " with enough words to wrap over more than one line of the page "
            "at its width, again and again, so that the lines stack up.</p>";
    if (i % 5 == 0)
      html += "<table border=\"1\" cellpadding=\"3\"><tr><td>cell " + std::to_string(i) +
              "</td><td>a longer cell of text that wraps</td></tr><tr><td colspan=\"2\">row two</td></tr></table>";
    if (i % 7 == 3)
      html += "<div style=\"padding:4px;border:1px solid #888\"><h3 style=\"margin-top:12px\">Box " + std::to_string(i) +
              "</h3><p>Nested text in a box.</p></div>";
    if (i % 11 == 6) html += "<div style=\"float:left;width:120px;height:40px;background:#eee\">float</div>";
    // Far down, where a top's size changes how sums round: the tables below are solved ahead.
    if (i == 24) html += "<div style=\"height:262139.7px\"></div>";
  }
  return html + "</body></html>";
}

class HtmlSceneLookahead : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerSceneBuildServices();
    InstallNestedSceneBuilder();
    THtmlViewerPrepareOptions options;
    options.ViewportWidth = 640;
    FDoc = PrepareHtmlDocument(U(Page()), options);
    FKernel = BuildHtmlLayoutKernel(FDoc.Blocks, 640);
  }
  std::vector<THtmlPaintItem> Build(int32_t AWorkers, size_t AWindow = kSceneLookaheadWindow) {
    // Each build starts from empty caches, so that the second does not only read the first's.
    ClearViewerSceneCaches();
    ForgetHtmlTextMeasureMemo();
    THtmlSceneBuildServices s = DefaultSceneBuildServices();
    s.LookaheadWorkers = AWorkers;
    s.LookaheadWindow = AWindow;
    std::vector<THtmlPaintItem> items;
    FHeight = BuildSceneItemsFromBlocks(s, FDoc.Blocks, kSceneModeDocument, nullptr, FKernel, items, 640);
    return items;
  }
  THtmlPreparedDocument FDoc;
  THtmlLayoutKernel FKernel;
  float FHeight = 0;
};

TEST_F(HtmlSceneLookahead, WorkersGiveTheItemsOfOneThread) {
  const std::vector<THtmlPaintItem> alone = Build(0);
  const float height = FHeight;
  ASSERT_GT(alone.size(), 40u);
  for (const int32_t workers : {1, 3, 7}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    ExpectSameItems(alone, Build(workers));
    EXPECT_TRUE(SameBits(height, FHeight));
  }
}

// The workers wait for the build to come within their window of a block: what they hold ready
// stays bounded on a deep page, and the items are still those of one thread.
TEST_F(HtmlSceneLookahead, WorkersStayWithinTheirWindowOfTheBuild) {
  const std::vector<THtmlPaintItem> alone = Build(0);
  const float height = FHeight;
  for (const size_t window : {size_t{1}, size_t{3}, size_t{16}}) {
    SCOPED_TRACE("window " + std::to_string(window));
    ExpectSameItems(alone, Build(7, window));
    EXPECT_TRUE(SameBits(height, FHeight));
    // How far they got ahead is the scheduler's; that they never pass the window is the build's.
    EXPECT_LE(SceneLookaheadMostAhead(), window);
  }
}

// The kernel built while the table metrics are worked out beside it is the kernel alone, and the
// scene built with those metrics is the scene that works them out itself.
TEST_F(HtmlSceneLookahead, TableMetricsBesideTheKernelGiveTheSameScene) {
  const std::vector<THtmlPaintItem> alone = Build(0);
  const float height = FHeight;
  ClearViewerSceneCaches();
  ForgetHtmlTextMeasureMemo();
  THtmlSceneBuildServices s = DefaultSceneBuildServices();
  s.LookaheadWorkers = 0;
  THtmlTableGroupMetricsMap metrics;
  const THtmlLayoutKernel kernel = BuildDocumentKernelAndTableMetrics(s, FDoc.Blocks, 640, metrics);
  EXPECT_FALSE(metrics.empty());
  ASSERT_EQ(kernel.Fragments.size(), FKernel.Fragments.size());
  for (size_t i = 0; i < kernel.Fragments.size(); ++i)
    EXPECT_TRUE(SameRect(kernel.Fragments[i].Bounds, FKernel.Fragments[i].Bounds)) << "fragment " << i;
  std::vector<THtmlPaintItem> items;
  const float h = BuildSceneItemsFromBlocks(s, FDoc.Blocks, kSceneModeDocument, nullptr, kernel, items, 640, &metrics);
  ExpectSameItems(alone, items);
  EXPECT_TRUE(SameBits(height, h));
}

// The cancel counts the building thread's own polls, at least one a block, so that the build is
// cancelled however far the workers got (their polls once made a late count miss the end).
TEST_F(HtmlSceneLookahead, CancelStopsTheBuildWithWorkersAtWork) {
  const int32_t quarter = static_cast<int32_t>(FDoc.Blocks.size() / 4);
  ASSERT_GT(quarter, 2);
  for (const int32_t after : {0, 1, quarter}) {
    THtmlNestedLayoutScope scope;
    std::atomic<int32_t> polls{0};
    const std::thread::id builder = std::this_thread::get_id();
    scope.SetCancelQuery([&] { return (std::this_thread::get_id() == builder ? ++polls : polls.load()) > after; });
    try {
      Build(4);
      ADD_FAILURE() << "not cancelled";
    } catch (const EAbort& e) {
      EXPECT_EQ(e.Message(), "HTML scene preparation cancelled.");
    }
  }
  // The workers left nothing behind that a later build would meet.
  ExpectSameItems(Build(0), Build(4));
}

// A block of a few letters is laid out by the build itself (a worker's plan of it cost more than
// the layout); the paragraphs of enough text are still handed out, and the items are one thread's.
TEST(HtmlSceneLookaheadSlots, OnlyBlocksOfEnoughTextAreHandedOut) {
  InstallViewerSceneBuildServices();
  InstallNestedSceneBuilder();
  std::string html = "<html><body>";
  for (int i = 0; i < 60; ++i) {
    html += "<p>x" + std::to_string(i) + "</p>";
    if (i % 2 == 0) html += "<p>A paragraph of more words than a short line holds, " + std::to_string(i) + "</p>";
  }
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 640;
  const THtmlPreparedDocument doc = PrepareHtmlDocument(U(html + "</body></html>"), options);
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(doc.Blocks, 640);
  const auto build = [&](int32_t AWorkers) {
    ClearViewerSceneCaches();
    ForgetHtmlTextMeasureMemo();
    THtmlSceneBuildServices s = DefaultSceneBuildServices();
    s.LookaheadWorkers = AWorkers;
    std::vector<THtmlPaintItem> items;
    BuildSceneItemsFromBlocks(s, doc.Blocks, kSceneModeDocument, nullptr, kernel, items, 640);
    return items;
  };
  const std::vector<THtmlPaintItem> alone = build(0);
  EXPECT_EQ(SceneLookaheadSlots(), 0u);
  ExpectSameItems(alone, build(4));
  EXPECT_EQ(SceneLookaheadSlots(), 30u);
}

// A deep page holds an item per block: a text item, laid out ahead or at its turn, carries no
// table, image, nested content or background record and no spare room for tokens (a list item's marker is one word),
// while the tables and images keep theirs.
TEST(HtmlSceneItems, TextItemsHoldNoRecordsOfOtherKindsAndNoSpareTokens) {
  InstallViewerSceneBuildServices();
  std::string html = "<html><body>";
  for (int i = 0; i < 40; ++i) html += "<ul><li>item " + std::to_string(i);
  html += "<table border=\"1\"><tr><td>a</td><td>b</td></tr></table>"
          "<img alt=\"picture\" width=\"40\" height=\"30\" style=\"display:block\" src=\"missing.png\">";
  for (int i = 0; i < 40; ++i) html += "</li></ul>";
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 640;
  const THtmlPreparedDocument doc = PrepareHtmlDocument(U(html + "</body></html>"), options);
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(doc.Blocks, 640);
  for (const int32_t workers : {0, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    ClearViewerSceneCaches();
    THtmlSceneBuildServices s = DefaultSceneBuildServices();
    s.LookaheadWorkers = workers;
    s.LookaheadWindow = 4;
    std::vector<THtmlPaintItem> items;
    BuildSceneItemsFromBlocks(s, doc.Blocks, kSceneModeDocument, nullptr, kernel, items, 640);
    size_t texts = 0, tables = 0, images = 0;
    for (const THtmlPaintItem& item : items) {
      const std::string at = "block " + std::to_string(item.SourceBlockIndex);
      if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
        EXPECT_FALSE(item.Table().CellRects.empty()) << at;
        ++tables;
      }
      if (item.Kind == mpiImage) {
        EXPECT_EQ(item.Image().ImageAlt, u"picture") << at;
        ++images;
      }
      if (item.Kind != mpiText) continue;
      ++texts;
      EXPECT_FALSE(item.TableRecord.Has()) << at;
      EXPECT_FALSE(item.ImageRecord.Has()) << at;
      EXPECT_FALSE(item.NestedRecord.Has()) << at;
      EXPECT_FALSE(item.BackgroundRecord.Has()) << at;
      EXPECT_LE(item.TextTokens.capacity() - item.TextTokens.size(), item.TextTokens.size() / 8) << at;
    }
    EXPECT_GE(texts, 40u);
    EXPECT_EQ(tables, 1u);
    EXPECT_EQ(images, 1u);
  }
}

}  // namespace uHtmlViewerSceneBuilder_Lookahead_test
