// HTML from bytes through the layout engine and the table solve: every table group of the blocks
// is solved with the group metrics index at 600 px, one level of nested cell HTML included. The
// solved rectangles and column widths must stay finite, the columns within the 96-column grid.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/fuzz/HtmlFuzzText.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool FiniteRect(const TRectF& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::vector<THtmlLayoutBlock> blocks =
      BuildHtmlLayout(zef::test::fuzz::DecodeHtmlFuzzText(data, size), u"", 600, 0);
  zef::test::html::TNestedTableSolveHost host;
  host.DepthLimit = 1;
  std::vector<THtmlSolvedTableLayout> solved;
  Check(std::isfinite(zef::test::html::SolveTableFlow(host, blocks, 600, &solved)));
  for (const THtmlSolvedTableLayout& s : solved) {
    Check(FiniteRect(s.Rect));
    Check(s.TableColumnWidths.size() <= static_cast<size_t>(kTableMaxColumns));
    for (float w : s.TableColumnWidths) Check(std::isfinite(w) && w >= 0);
    Check(s.CellRects.size() == s.TableCells.size() && s.CellItems.size() == s.TableCells.size());
    for (const TRectF& r : s.CellRects) Check(FiniteRect(r));
    for (const THtmlPaintTableCellMeta& m : s.TableCells) Check(m.TextSnippet.size() <= kTableCellSnippetMaxChars);
  }
  return 0;
}
