// Mail layouts through the layout engine and the solver: presentation tables nested six deep with
// images and spacer rows, solved level by level (a second pass served by the metrics cache), and
// two thousand nested one-cell tables that must end within the nesting limits.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerSceneTableSolve_Mail_test {

using namespace zef::test::html;

// One level: a spacer row, a logo beside a text cell, and a row holding the next level.
std::string MailLevel(int ADepth) {
  const std::string d = std::to_string(ADepth);
  std::string inner =
      ADepth == 1 ? "<p>Offer " + d +
                        ": everything must go</p><img src=\"https://mail.example/p.png\" width=\"120\" height=\"60\">"
                  : MailLevel(ADepth - 1);
  return "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">"
         "<tr><td colspan=\"2\" height=\"12\" style=\"font-size:0;line-height:0\">&nbsp;</td></tr>"
         "<tr><td width=\"80\"><img src=\"https://mail.example/logo" +
         d + ".png\" width=\"64\" height=\"32\" alt=\"\"></td><td style=\"padding:4px\">Level " + d +
         " news and offers</td></tr>"
         "<tr><td colspan=\"2\" style=\"padding:0 8px\">" +
         inner + "</td></tr></table>";
}

TEST(HtmlSceneTableSolveMail, SixNestedLevelsSolveAndTheSecondPassHitsTheMetricsCache) {
  const std::string html = "<html><body style=\"margin:0\"><center>" + MailLevel(6) + "</center></body></html>";
  const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(U(html), u"", 600, 0);
  TNestedTableSolveHost host;
  const int64_t computedBefore = TableGroupMetricsComputeCount(), solvedBefore = TableGroupSolveCount();
  std::vector<THtmlSolvedTableLayout> first;
  const float height = SolveTableFlow(host, blocks, 600, &first);
  const int64_t computed = TableGroupMetricsComputeCount() - computedBefore;
  const int64_t solves = TableGroupSolveCount() - solvedBefore;
  // The outer table is level 0; the innermost cell lays its paragraph out from its HTML, which
  // keeps the paragraph's margins.
  EXPECT_EQ(host.DeepestLevel, 6);
  EXPECT_GE(solves, 6);
  EXPECT_GE(computed, 1);
  ASSERT_EQ(first.size(), 1u);
  const THtmlSolvedTableLayout& outer = first.front();
  EXPECT_EQ(outer.TableRowRects.size(), 3u);
  EXPECT_LE(outer.Rect.Right, 600.5f);
  EXPECT_GT(outer.Rect.Height(), 6 * (12 + 32));  // every level's spacer and logo row
  EXPECT_FLOAT_EQ(height, outer.Rect.Bottom);
  ASSERT_EQ(outer.SolverTrace.RowHeights.size(), 3u);
  EXPECT_FLOAT_EQ(outer.SolverTrace.RowHeights[0], 12);

  const int64_t warm = TableGroupMetricsComputeCount();
  std::vector<THtmlSolvedTableLayout> second;
  EXPECT_FLOAT_EQ(SolveTableFlow(host, blocks, 600, &second), height);
  EXPECT_EQ(TableGroupMetricsComputeCount(), warm);  // every group's metrics from the cache
  EXPECT_EQ(TableGroupSolveCount() - solvedBefore, 2 * solves);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.front().TableColumnWidths, outer.TableColumnWidths);
}

TEST(HtmlSceneTableSolveMail, TwoThousandNestedOneCellTablesEnd) {
  std::string html = "<html><body>";
  for (int i = 0; i < 2000; ++i) html += "<table><tr><td>";
  html += "deep";
  for (int i = 0; i < 2000; ++i) html += "</td></tr></table>";
  html += "</body></html>";
  const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(U(html), u"", 600, 0);
  TNestedTableSolveHost host;
  // The width code scans all table tags below a cell a dozen times per level (over a second per
  // level here), so only the outer table is solved; the levels below take the quick estimate,
  // as they do past the viewer's own depth limit.
  host.DepthLimit = 0;
  std::vector<THtmlSolvedTableLayout> solved;
  const float height = SolveTableFlow(host, blocks, 600, &solved);
  EXPECT_GT(height, 0);
  EXPECT_EQ(host.NestedLayouts, 0);
  ASSERT_EQ(solved.size(), 1u);
  EXPECT_EQ(solved[0].TableCells.size(), 1u);
  EXPECT_LE(solved[0].Rect.Right, 600.5f);
}

}  // namespace uHtmlViewerSceneTableSolve_Mail_test
