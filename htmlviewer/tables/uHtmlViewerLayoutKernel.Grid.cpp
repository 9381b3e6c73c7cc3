// Grid formatting of the kernel: named areas, line placement and auto-flow over an occupancy
// grid, column and row sizing, content distribution and self alignment. One pass per container
// and content size, kept for the build.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::detail_kernel_grid {

// Places the children of a grid container into cells and turns the cells into boxes relative to
// the container. TGridWork holds the named areas, the occupied cells and the auto-placement
// cursor, all living for a single pass. ComputeGridLayout first fixes the column count, then
// places the items, sizes columns, sizes rows from the heights at those widths, and finally aligns
// each item in its area. KernelGridLayout keeps the result in the build state's memo, and
// LayoutGridItem reads one item from it.
double GMargin(float m) { return std::isfinite(m) ? std::max(0.0f, m) : 0.0; }

// Line arithmetic is done in 64 bits and narrowed here, so large values end at the track limit
// instead of wrapping around.
int32_t ClampLine(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, kKernelMaxGridTracks)); }
int32_t ClampSpan(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kKernelMaxGridTracks)); }

// Lines are counted from 1 here, as in the style values, while placement counts cells from 0.
// TryGetArea converts between the two.
struct TGridArea {
  int32_t Column = 1, ColumnSpan = 1, Row = 1, RowSpan = 1;
};

// ParseAreas comes first, because its column total feeds ColumnCount. ColumnCount must be final
// before the first IsFree or Occupy, since each row of Occupied is created with that many cells.
struct TGridWork {
  std::vector<u16string> Names;
  std::vector<TGridArea> Areas;
  std::unordered_map<u16string, int32_t> ByName;
  int32_t TemplateColumns = 0, TemplateRows = 0;
  std::vector<std::vector<bool>> Occupied;
  int32_t ColumnCount = 1;
  THtmlGridAutoFlowKind Flow = mgafRow;
  bool Dense = false;
  int32_t CursorColumn = 0, CursorRow = 0;
  int64_t Work = 0;  // cells visited by IsFree and Occupy

  // A dot marks an unnamed cell. A repeated name stretches its area to the bounding rectangle: the
  // same name at column 1, row 1 and at column 2, row 2 covers two columns and two rows.
  void AddCell(u16string_view AName, int32_t c, int32_t r) {
    if (AName.empty() || AName == u".") return;
    const u16string name(AName);
    auto it = ByName.find(name);
    if (it == ByName.end()) {
      ByName.emplace(name, static_cast<int32_t>(Areas.size()));
      Names.push_back(name);
      Areas.push_back(TGridArea{c, 1, r, 1});
      return;
    }
    TGridArea& a = Areas[it->second];
    const int32_t colEnd = std::max(a.Column + a.ColumnSpan - 1, c), rowEnd = std::max(a.Row + a.RowSpan - 1, r);
    a.Column = std::min(a.Column, c);
    a.Row = std::min(a.Row, r);
    a.ColumnSpan = colEnd - a.Column + 1;
    a.RowSpan = rowEnd - a.Row + 1;
  }

  // Reads one template row from each quoted string and ignores text between the strings. A string
  // whose closing quote is missing adds nothing, as rows are handled at the closing quote.
  void ParseAreas(u16string_view AText) {
    Names.clear();
    Areas.clear();
    ByName.clear();
    TemplateColumns = TemplateRows = 0;
    if (TrimmedView(AText).empty()) return;
    char16_t quote = 0;
    u16string row;
    int32_t rowNumber = 0;
    for (const char16_t ch : AText) {
      if (!quote) {
        if (ch == u'"' || ch == u'\'') {
          quote = ch;
          row.clear();
        }
        continue;
      }
      if (ch != quote) {
        // Other white space becomes a plain space, because the splitting below looks for that
        // character alone.
        row += (ch == u'\t' || ch == u'\n' || ch == u'\r') ? u' ' : ch;
        continue;
      }
      quote = 0;
      std::vector<u16string_view> names;
      const u16string_view t = TrimmedView(row);
      size_t i = 0;
      while (i < t.size()) {
        while (i < t.size() && t[i] == u' ') ++i;
        size_t j = i;
        while (j < t.size() && t[j] != u' ') ++j;
        if (j > i) names.push_back(t.substr(i, j - i));
        i = j;
      }
      // A row without names does not advance the row number, and rows past the track limit are
      // dropped.
      if (names.empty() || rowNumber >= kKernelMaxGridTracks) continue;
      ++rowNumber;
      TemplateRows = std::max(TemplateRows, rowNumber);
      const int32_t cols = static_cast<int32_t>(std::min<size_t>(names.size(), kKernelMaxGridTracks));
      TemplateColumns = std::max(TemplateColumns, cols);
      // Names are stored in lower case and TryGetArea lowers its key too, so both sides have to
      // keep the same folding.
      for (int32_t c = 0; c < cols; ++c) AddCell(AsciiLowerText(TrimmedView(names[c])), c + 1, rowNumber);
    }
  }

  // Returns cells counted from 0, and leaves the outputs untouched when the item names no known
  // area.
  bool TryGetArea(const THtmlLayoutBlock& AItem, int32_t& ACol, int32_t& ARow, int32_t& ACs, int32_t& ARs) const {
    const u16string key = AsciiLowerText(TrimmedView(AItem.FlexGrid->GridAreaName));
    if (key.empty()) return false;
    const auto it = ByName.find(key);
    if (it == ByName.end()) return false;
    const TGridArea& a = Areas[it->second];
    ACol = std::max(0, a.Column - 1);
    ARow = std::max(0, a.Row - 1);
    ACs = std::max(1, a.ColumnSpan);
    ARs = std::max(1, a.RowSpan);
    return true;
  }

  // Rows are added on demand, so the grid grows downwards while its width stays fixed.
  void EnsureRows(int32_t r) {
    while (static_cast<int32_t>(Occupied.size()) <= r) Occupied.emplace_back(ColumnCount, false);
  }

  // A rectangle beyond the left, top or right edge is never free and costs no work. Below the last
  // row there is always room, because the rows are created before they are read.
  bool IsFree(int32_t c, int32_t r, int32_t cs, int32_t rs) {
    if (c < 0 || r < 0 || c + cs > ColumnCount) return false;
    Work += static_cast<int64_t>(cs) * rs;
    EnsureRows(r + rs - 1);
    for (int32_t y = r; y < r + rs; ++y)
      for (int32_t x = c; x < c + cs; ++x)
        if (Occupied[y][x]) return false;
    return true;
  }

  // Columns outside the grid are clipped, so the write stays within each row.
  void Occupy(int32_t c, int32_t r, int32_t cs, int32_t rs) {
    if (r < 0) return;
    Work += static_cast<int64_t>(cs) * rs;
    EnsureRows(r + rs - 1);
    for (int32_t y = r; y < r + rs; ++y)
      for (int32_t x = std::max(0, c); x < std::min(ColumnCount, c + cs); ++x) Occupied[y][x] = true;
  }

  // Moves one cell along the flow. In row flow with three columns, a span of 2 at column 1 steps
  // to column 2, no longer fits, and goes to column 0 of the next row. In column flow, limit is
  // the number of rows to fill before the next column starts.
  void Advance(int32_t& c, int32_t& r, int32_t cs, int32_t rs, int32_t limit) const {
    if (Flow == mgafColumn) {
      ++r;
      if (r + rs > std::max(1, limit)) {
        r = 0;
        ++c;
      }
    } else {
      ++c;
      if (c + cs > ColumnCount) {
        c = 0;
        ++r;
      }
    }
  }
};

// Start line (0 = auto) and span of one axis, clamped to the track limit.
void AxisLines(int32_t AStart, int32_t AEnd, bool AEndIsSpan, int32_t ASpan, int32_t& S, int32_t& N) {
  int64_t s = AStart, n = std::max(1, ASpan);
  // Start 2 with end 5 spans 3. End 5 alone with a span of 2 counts back to start 3. An end that
  // is itself a span leaves the start as it is.
  if (AEnd > 0) {
    if (AEndIsSpan) n = std::max(1, AEnd);
    else if (s >= 1) n = std::max<int64_t>(1, static_cast<int64_t>(AEnd) - s);
    else {
      s = static_cast<int64_t>(AEnd) - n;
      if (s <= 0) s = 1;
    }
  }
  S = s >= 1 ? ClampLine(s) : 0;
  N = ClampSpan(n);
}

// Final cells of an item, counted from 0, with the column span already cut to the grid's width.
struct TPlaced {
  int32_t Column = 0, Row = 0, ColumnSpan = 1, RowSpan = 1;
};

// Works on the children in sibling order, so index k means the same item in children, placed and
// out.Items. The stages cannot be swapped: track sizes need the spans, and row heights need the
// column widths.
THtmlKernelContainerLayout ComputeGridLayout(THtmlKernelBuildState& S, int32_t c, double wR, double hR) {
  const std::vector<THtmlLayoutBlock>& blocks = *S.Blocks;
  const THtmlLayoutBlock& g = blocks[c];
  const std::vector<int32_t>& children = S.ChildBlocks[c];
  const int32_t n = static_cast<int32_t>(children.size());
  THtmlKernelContainerLayout out;
  out.Items.resize(children.size());
  // A column gap of zero falls back to the general gap, and a row gap of zero to the resulting
  // column gap.
  double colGap = GMargin(g.FlexGrid->GridColumnGap);
  if (colGap == 0) colGap = GMargin(g.FlexGrid->FlexGap);
  double rowGap = GMargin(g.FlexGrid->GridRowGap);
  if (rowGap == 0) rowGap = colGap;
  TGridWork w;
  w.Flow = g.FlexGrid->GridAutoFlow;
  w.Dense = g.FlexGrid->GridAutoFlowDense;
  w.ParseAreas(g.FlexGrid->GridTemplateAreasText);
  const double W = std::max(1.0, wR), H = std::max(1.0, hR);

  std::vector<int32_t> colStart(n), colSpan(n), rowStart(n), rowSpan(n);
  int64_t columns = static_cast<int64_t>(ExpandGridTrackList(g.FlexGrid->GridTemplateColumnsText, std::max(1, n),
                                                             static_cast<float>(W), static_cast<float>(colGap))
                                             .size());
  columns = std::max<int64_t>(columns, w.TemplateColumns);
  for (int32_t k = 0; k < n; ++k) {
    const THtmlLayoutBlock& item = blocks[children[k]];
    AxisLines(item.FlexGrid->GridColumnStart, item.FlexGrid->GridColumnEnd, item.FlexGrid->GridColumnEndIsSpan,
              item.GridColumnSpan, colStart[k], colSpan[k]);
    AxisLines(item.FlexGrid->GridRowStart, item.FlexGrid->GridRowEnd, item.FlexGrid->GridRowEndIsSpan, item.GridRowSpan,
              rowStart[k], rowSpan[k]);
    columns = std::max<int64_t>(columns, colStart[k] >= 1 ? colStart[k] + colSpan[k] - 1 : colSpan[k]);
  }
  w.ColumnCount = static_cast<int32_t>(std::clamp<int64_t>(columns, 1, kKernelMaxGridTracks));

  // Placement.
  std::vector<TPlaced> placed(n);
  // Limits the steps tried for one item: 20 items in 4 columns allow 20 * 6 = 120, and small grids
  // get at least 64.
  const int64_t budget = std::max<int64_t>(64, static_cast<int64_t>(n) * (w.ColumnCount + 2));
  int32_t maxRow = 0;
  for (int32_t k = 0; k < n; ++k) {
    const THtmlLayoutBlock& item = blocks[children[k]];
    // An item wider than the grid would never find a free place, so its span is cut first.
    int32_t cs = std::min(colSpan[k], w.ColumnCount), rs = rowSpan[k];
    // Dense flow searches again from the first column and can fill earlier holes, while the other
    // mode goes on from the cursor.
    int32_t col = colStart[k] >= 1 ? colStart[k] - 1 : (w.Dense ? 0 : w.CursorColumn);
    int32_t row;
    if (rowStart[k] >= 1) row = rowStart[k] - 1;
    else if (w.Flow == mgafColumn) row = w.CursorRow;
    else row = w.Dense ? 0 : w.CursorRow;
    int32_t ac, ar, acs, ars;
    if (w.TryGetArea(item, ac, ar, acs, ars)) {
      // A line set on the item wins over the named area, separately for each axis, and so does a
      // span larger than 1.
      if (colStart[k] < 1) {
        col = std::min(ac, kKernelMaxGridTracks - 1);
        if (cs <= 1) cs = std::min(acs, w.ColumnCount);
      }
      if (rowStart[k] < 1) {
        row = std::min(ar, kKernelMaxGridTracks - 1);
        if (rs <= 1) rs = ClampSpan(ars);
      }
    }
    // The work limit is tested before IsFree, so that no more cells are scanned once it is
    // reached. If either limit ends the search, the item stays where the search stopped, even on
    // taken cells.
    for (int64_t steps = 0; w.Work < kKernelMaxGridPlacementWork && !w.IsFree(col, row, cs, rs) && steps < budget;
         ++steps)
      w.Advance(col, row, cs, rs, maxRow + rs + 1);
    // Column flow can run past the last column: the item goes into the last one.
    if (col + cs > w.ColumnCount) col = std::max(0, w.ColumnCount - cs);
    col = std::max(0, col);
    row = std::max(0, row);
    // Past the work limit cells are no longer marked, but the item still gets a position and
    // counts towards the rows.
    if (w.Work < kKernelMaxGridPlacementWork) w.Occupy(col, row, cs, rs);
    placed[k] = TPlaced{col, row, cs, rs};
    maxRow = std::max(maxRow, row + rs);
    w.CursorColumn = col;
    w.CursorRow = row;
    // The cursor moves by one step and not by the whole span. After an item over columns 0 and 1
    // it stands on column 1, and the next search finds that taken and moves on.
    w.Advance(w.CursorColumn, w.CursorRow, cs, rs, std::max(1, maxRow));
  }
  const int32_t rowTokens =
      static_cast<int32_t>(ExpandGridTrackList(g.FlexGrid->GridTemplateRowsText, std::max(1, maxRow),
                                               static_cast<float>(H), static_cast<float>(rowGap))
                               .size());
  // Template rows and area rows count even when no item lies in them.
  const int32_t rowCount = std::max({std::max(1, maxRow), rowTokens, std::max(1, w.TemplateRows)});

  // Columns.
  const int32_t cc = w.ColumnCount;
  std::vector<float> colMin(cc, 0), colMax(cc, 0);
  const float contribAvail = static_cast<float>(std::max(24.0, wR));
  for (int32_t k = 0; k < n; ++k) {
    const THtmlLayoutBlock& item = blocks[children[k]];
    const double margins = GMargin(item.MarginLeft) + GMargin(item.MarginRight);
    const double mn = EstimateMinContentWidth(item, contribAvail) + margins;
    const double mx = EstimateMaxContentWidth(item, contribAvail) + margins;
    const int32_t span = placed[k].ColumnSpan;
    for (int32_t j = placed[k].Column; j < placed[k].Column + span && j < cc; ++j) {
      // An item's width is spread evenly over its columns after taking off the gaps it covers. A
      // minimum of 210 over two columns with a gap of 10 asks for 100 from each, and a column
      // keeps the largest demand.
      colMin[j] = static_cast<float>(std::max<double>(colMin[j], std::max(0.0, mn - colGap * (span - 1)) / span));
      colMax[j] = static_cast<float>(std::max<double>(colMax[j], std::max(0.0, mx - colGap * (span - 1)) / span));
    }
  }
  const std::vector<float> colSizes =
      SizeGridTracks(g.FlexGrid->GridTemplateColumnsText, cc, g.FlexGrid->GridAutoColumnsText, colMin, colMax,
                     static_cast<float>(W), static_cast<float>(colGap));
  // From here on loops are bounded by the number of sizes returned, which is not assumed to equal
  // the column count.
  const int32_t nc = static_cast<int32_t>(colSizes.size());
  double colSum = 0;
  for (const float v : colSizes) colSum += v;
  double colLeading = 0, colSpacing = colGap;
  // Spare width can widen the spacing, so positions and spans further down use colSpacing in place
  // of colGap.
  DistributeGridContent(g.FlexGrid->FlexJustify, nc, W, colSum + colGap * (nc - 1), colGap, colLeading, colSpacing);
  // The caller chooses the distance between tracks. Columns of 100 and 100 with 30 between them
  // give 230.
  auto spanWidth = [&](const TPlaced& p, double between) {
    double sum = 0;
    int32_t used = 0;
    for (int32_t j = p.Column; j < p.Column + p.ColumnSpan && j < nc; ++j) {
      if (used++ > 0) sum += between;
      sum += colSizes[j];
    }
    return sum;
  };

  // Rows.
  std::vector<double> rowHeights(rowCount, 0);
  std::vector<float> itemWidthForRows(n);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t t = children[k];
    const THtmlLayoutBlock& item = blocks[t];
    // The item's height depends on its width, so it is measured at the width it can use in its
    // columns.
    const float width = std::max(1.0f, ResolveUsedWidth(item, !HasWidthConstraints(item),
                                                       static_cast<float>(std::max(1.0, spanWidth(placed[k], colSpacing)))));
    const double h = EstimateBlockHeight(S, t, item, width);
    for (int32_t r = placed[k].Row; r < placed[k].Row + placed[k].RowSpan && r < rowCount; ++r)
      rowHeights[r] = std::max(rowHeights[r], h / placed[k].RowSpan);
  }
  // With a row template the track sizes are worked out as well, from item heights that include the
  // vertical margins.
  if (!TrimmedView(g.FlexGrid->GridTemplateRowsText).empty()) {
    // Each row's demand serves as both its minimum and its maximum content size, since a height
    // has just one estimate here.
    std::vector<float> rowMin(std::min(rowCount, kKernelMaxGridTracks), 0);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t t = children[k];
      const THtmlLayoutBlock& item = blocks[t];
      const float width = std::max(1.0f, ResolveUsedWidth(item, !HasWidthConstraints(item),
                                                         static_cast<float>(std::max(1.0, spanWidth(placed[k], colGap)))));
      const double h = EstimateBlockHeight(S, t, item, width) + GMargin(item.MarginTop) + GMargin(item.MarginBottom);
      for (int32_t r = placed[k].Row; r < placed[k].Row + placed[k].RowSpan && r < static_cast<int32_t>(rowMin.size()); ++r)
        rowMin[r] = static_cast<float>(std::max<double>(rowMin[r], h / placed[k].RowSpan));
    }
    const std::vector<float> rowSizes =
        SizeGridTracks(g.FlexGrid->GridTemplateRowsText, rowCount, g.FlexGrid->GridAutoRowsText, rowMin, rowMin,
                       static_cast<float>(H), static_cast<float>(rowGap));
    // The larger value wins, so a template track can raise a row but not press it below its
    // estimated content.
    for (size_t r = 0; r < rowSizes.size() && r < rowHeights.size(); ++r)
      rowHeights[r] = std::max<double>(rowHeights[r], rowSizes[r]);
  }
  double rowSum = 0;
  for (const double v : rowHeights) rowSum += v;
  double rowLeading = 0, rowSpacing = rowGap;
  // When the height is still unknown H is 1, so rows that already use that much are packed from
  // the start with the plain gap.
  DistributeGridContent(g.FlexGrid->GridAlignContent, rowCount, H, rowSum + rowGap * (rowCount - 1), rowGap, rowLeading,
                        rowSpacing);
  std::vector<double> colEnd(nc), rowEnd(rowCount);
  // Running end positions let any start be read directly. Columns of 100 and 50 with a spacing of
  // 10 end at 100 and 160, so the second starts at 110.
  for (int32_t j = 0; j < nc; ++j) colEnd[j] = (j == 0 ? 0 : colEnd[j - 1] + colSpacing) + colSizes[j];
  for (int32_t r = 0; r < rowCount; ++r) rowEnd[r] = (r == 0 ? 0 : rowEnd[r - 1] + rowSpacing) + rowHeights[r];

  for (int32_t k = 0; k < n; ++k) {
    const int32_t t = children[k];
    const THtmlLayoutBlock& item = blocks[t];
    const TPlaced& p = placed[k];
    // Keeps the index inside the sizes returned when the placed column lies beyond them.
    const int32_t col = std::min(p.Column, nc - 1);
    const double x0 = colLeading + (col > 0 ? colEnd[col - 1] + colSpacing : 0);
    const double y0 = rowLeading + (p.Row > 0 ? rowEnd[p.Row - 1] + rowSpacing : 0);
    const double areaW = spanWidth(p, colSpacing);
    double areaH = 0;
    // The spacing inside a span belongs to the area, so an item over two rows also covers the
    // distance between them.
    for (int32_t r = p.Row, used = 0; r < p.Row + p.RowSpan && r < rowCount; ++r, ++used)
      areaH += (used > 0 ? rowSpacing : 0) + rowHeights[r];
    const double ml = GMargin(item.MarginLeft), mr = GMargin(item.MarginRight);
    const double mt = GMargin(item.MarginTop), mb = GMargin(item.MarginBottom);
    const THtmlFlexAlignItemsKind justify =
        item.FlexGrid->HasGridJustifySelf ? item.FlexGrid->GridJustifySelf : g.FlexGrid->GridJustifyItems;
    const THtmlFlexAlignItemsKind align =
        item.FlexGrid->HasFlexAlignSelf ? item.FlexGrid->FlexAlignSelf : g.FlexGrid->FlexAlignItems;
    double width;
    // A stretched item without width limits fills its area less the margins, and any other item
    // gets its resolved width.
    if (justify != mfaStretch || HasWidthConstraints(item))
      width = std::max(1.0f, ResolveUsedWidth(item, !HasWidthConstraints(item), static_cast<float>(areaW)));
    else width = std::max(1.0, areaW - ml - mr);
    double height = EstimateBlockHeight(S, t, item, static_cast<float>(width));
    // The estimate comes first, at the final width, and stretching replaces it unless the item has
    // a height of its own.
    if (align == mfaStretch && !HasExplicitHeight(item)) height = std::max(1.0, areaH - mt - mb);
    const double outerW = width + ml + mr, outerH = height + mt + mb;
    double x = x0, y = y0;
    // An item larger than its area gets no negative shift and stays at the start edge.
    if (justify == mfaCenter) x += std::max(0.0, (areaW - outerW) * 0.5);
    else if (justify == mfaEnd) x += std::max(0.0, areaW - outerW);
    if (align == mfaCenter) y += std::max(0.0, (areaH - outerH) * 0.5);
    else if (align == mfaEnd) y += std::max(0.0, areaH - outerH);
    THtmlKernelContainerItem r;
    r.BlockIndex = t;
    r.Width = width;
    r.Height = height;
    r.X = x + ml;
    r.Y = y + mt;
    out.Items[k] = r;
  }
  return out;
}

}  // namespace zef::html::detail_kernel_grid

namespace kg = zef::html::detail_kernel_grid;

// Shares spare space among ACount tracks as a leading offset and a spacing. With 400 available,
// 310 used, three tracks and a gap of 10, space-between gives 10 + 90 / 2 = 55.
void DistributeGridContent(THtmlFlexJustifyKind AKind, int32_t ACount, double AAvailable, double AUsed, double AGap,
                           double& ALeading, double& ASpacing) {
  // Both outputs are set before the early return, so full or empty axes get the plain gap and no
  // offset. The negated comparison sends a NaN the same way.
  ALeading = 0;
  ASpacing = AGap;
  if (ACount <= 0 || !(AUsed < AAvailable)) return;
  const double free = AAvailable - AUsed;
  switch (AKind) {
    case mfjCenter: ALeading = free * 0.5; break;
    case mfjEnd: ALeading = free; break;
    case mfjSpaceBetween: if (ACount > 1) ASpacing = AGap + free / (ACount - 1); break;
    case mfjSpaceAround: ASpacing = AGap + free / ACount; ALeading = ASpacing * 0.5; break;
    case mfjSpaceEvenly: ASpacing = AGap + free / (ACount + 1); ALeading = ASpacing; break;
    default: break;
  }
}

const THtmlKernelContainerLayout* KernelGridLayout(THtmlKernelBuildState& S, int32_t AContainer, double AWidth,
                                                   double AHeight) {
  // Unlike a flex row, the grid pass reads the height to size and distribute its rows, so the
  // height is handed on unchanged.
  return MemoKernelContainerLayout(S, S.GridMemo, AContainer, AWidth, AHeight, kg::ComputeGridLayout);
}

// The rectangle passed in supplies both the content size for the pass and the origin for the item,
// so it has to be the container's content box. Calls with the same size can share one pass.
void LayoutGridItem(THtmlKernelBuildState& S, int32_t AContainer, int32_t AItem, const TRectF& ARect, float& AWidth,
                    float& AHeight, float& AX, float& AY) {
  const THtmlKernelContainerLayout* layout =
      KernelGridLayout(S, AContainer, static_cast<double>(ARect.Right) - ARect.Left,
                       static_cast<double>(ARect.Bottom) - ARect.Top);
  PlaceKernelContainerItem(S, layout, AItem, ARect, AWidth, AHeight, AX, AY);
}
