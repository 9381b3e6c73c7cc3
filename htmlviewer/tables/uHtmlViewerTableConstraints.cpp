// Column constraints of a table and the distribution of spanning cells over their columns.
#include "htmlviewer/tables/uHtmlViewerTableConstraints.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_table_constraints {

using zef::html::detail::TrimmedView;

// A cell whose structured HTML is at least this long lays out a section of its own.
constexpr size_t kLargeStructuredCellLength = 256;
// The hint factors apply in presentation auto layout only: there a least-width hint of 100 raises
// the minimum to 82, and a column hint of 100 asks for 90. Other modes take the hints unscaled.
constexpr double kPresentationMinHintFactor = 0.82, kPresentationColumnHintFactor = 0.9;
// Explicit widths count as filling the table when they reach 94 percent of it, or miss it by no
// more than the larger of 12 px and 4 percent. The 12 px only matter for tables under 200 px: at
// 100 px wide, a total of 88 is enough.
constexpr double kPromoteShareOfWidth = 0.94, kPromoteToleranceShare = 0.04, kPromoteTolerance = 12;

// Both ends are inclusive, so a range holds Last - First + 1 columns, at least one when Valid is
// set.
struct TColumnRange {
  size_t First = 0, Last = 0;  // inclusive
  bool Valid = false;
};

// Clips a span to the columns that exist. With 4 columns, start 2 and span 5 give 2 to 3, and
// start 9 gives only column 3. A span below 1 counts as 1, and the 64-bit sum keeps a huge span
// from overflowing.
TColumnRange RangeOf(const THtmlTableColumnConstraints& C, int32_t AStart, int32_t ASpan) {
  TColumnRange r;
  if (C.empty()) return r;
  const int64_t n = static_cast<int64_t>(C.size());
  const int64_t first = std::clamp<int64_t>(AStart, 0, n - 1);
  r.First = static_cast<size_t>(first);
  r.Last = static_cast<size_t>(std::min<int64_t>(n - 1, first + std::max<int64_t>(1, ASpan) - 1));
  r.Valid = true;
  return r;
}

constexpr float kAutoLayoutColumnFloor = 1;

// The build mode: floor and the presentation scale factors.
struct TConstraintMode {
  // Stays false in a fixed layout even when the caller asks for presentation, because ModeOf
  // returns before setting it.
  bool Presentation = false;  // presentation auto layout
  float Floor = kHtmlTableShrinkBaseFloor;
  double SpanFactor = 1;

  // Only presentation mode changes a declared width. A single-column cell is merely held to the
  // floor, while a spanning one is also scaled: 200 px in a table of three columns becomes 184.
  double CellWidth(int32_t ASpan, double AValue) const {
    if (!(AValue > 0) || !Presentation) return AValue;
    return ASpan <= 1 ? std::max<double>(Floor, AValue) : std::max<double>(Floor, AValue * SpanFactor);
  }
};

// A fixed layout keeps the struct's defaults, that is the shrink base floor and no scaling.
TConstraintMode ModeOf(bool AFixed, bool APresentation, int32_t AColumns) {
  TConstraintMode m;
  if (AFixed) return m;
  // Auto columns are as narrow as their content allows, as in a browser: a floor of 24 px widened
  // a column of one digit and took its share from the columns beside it.
  m.Floor = kAutoLayoutColumnFloor;
  if (!APresentation) return m;
  m.Presentation = true;
  // The factor follows the column count of the whole table, not the span of the cell it is later
  // applied to.
  if (AColumns <= 1)
    m.SpanFactor = 0.96;
  else if (AColumns == 2)
    m.SpanFactor = 0.95;
  else
    m.SpanFactor = 0.92;
  return m;
}

// Tells whether an image is wider than the cell's declared width, so that ApplyAutoCell does not
// cut the minimum down to that width. Half a pixel is tolerated, and images sized in percent do
// not count.
bool CellHasOversizedImage(const THtmlLayoutCell& ACell, double APx) {
  if (ACell.ImageWidth > APx + 0.5 && !(ACell.ImageWidthPercent > 0)) return true;
  for (const THtmlLayoutRun& run : ACell.Runs)
    if (run.Kind == mlrImage && run.Replaced->ImageWidth > APx + 0.5 && !(run.Replaced->ImageWidthPercent > 0)) return true;
  return false;
}

// The row whose cells set the columns of a fixed layout. A head row wins even if body rows precede
// it in the model. Rows of other section kinds are not considered, and 0 is the answer when
// neither kind is present.
int32_t FindTableReferenceRow(const THtmlTableModel& AModel) {
  for (THtmlLayoutTableSectionKind kind : {mtsHead, mtsBody})
    for (const THtmlTableModelRow& row : AModel.Rows)
      if (row.SectionKind == kind) return row.RowIndex;
  return 0;
}

// Single-column cells in model order, then spanning cells by increasing span.
std::vector<size_t> OrderTableCellsBySpan(const THtmlTableModel& AModel) {
  // Sorts indices, so the model itself stays untouched. Narrow cells have to come first: a
  // spanning cell then only adds the width that the columns still lack after their own cells were
  // counted. The sort is stable, so equal spans keep model order and the result does not vary
  // between runs.
  std::vector<size_t> order(AModel.Cells.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto spanOf = [&](size_t i) { return std::clamp(AModel.Cells[i].Cell.ColSpan, 1, kHtmlLayoutMaxColumns); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spanOf(a) < spanOf(b); });
  return order;
}

// The explicit widths of single-column cells in presentation auto layout.
struct TExplicitTally {
  // Largest explicit width seen for each column. It must be sized to the column count before
  // Record is called, which indexes it directly.
  std::vector<double> Values;
  double Total = 0;
  int32_t Count = 0;

  // Keeps one width per column, the largest, with pixels taking precedence over percent and both
  // capped at the table width. Cells of 100 and then 150 px in one column move Total from 100 to
  // 150 and leave Count at 1.
  void Record(size_t AColumn, const THtmlLayoutCell& ACell, double AW) {
    double e = 0;
    if (HtmlTableWidthOrZero(ACell.WidthPx) > 0)
      e = std::min(AW, HtmlTableWidthOrZero(ACell.WidthPx));
    else if (HtmlTableWidthOrZero(ACell.WidthPercent) > 0 && AW > 0)
      e = std::min(AW, AW * HtmlTableWidthOrZero(ACell.WidthPercent) / 100.0);
    if (!(e > 0) || !(e > Values[AColumn])) return;
    if (Values[AColumn] > 0)
      Total -= Values[AColumn];
    else
      ++Count;
    Values[AColumn] = e;
    Total += e;
  }
};

// When every column has an explicit width and together they roughly fill the table, makes those
// widths the columns' specified ones. Values are only raised, and HasFixedWidth stays as it is, so
// NormalizeColumns can still treat the columns as declared in pixels.
void PromoteExplicitSpanWidths(THtmlTableColumnConstraints& C, const TExplicitTally& ATally, double AW) {
  const int32_t n = static_cast<int32_t>(C.size());
  // One column without an explicit width is enough to stop the promotion.
  if (ATally.Count < n || !(ATally.Total > 0) || !(AW > 0)) return;
  if (!(ATally.Total >= kPromoteShareOfWidth * AW ||
        std::fabs(ATally.Total - AW) <= std::max(kPromoteTolerance, kPromoteToleranceShare * AW)))
    return;
  ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("table explicit-span promote target=%.2f total=%.2f cols=%d",
                                               {AW, ATally.Total, n})));
  for (size_t i = 0; i < C.size(); ++i) {
    if (!(ATally.Values[i] > 0)) continue;
    C[i].SpecifiedWidth = static_cast<float>(std::max<double>(C[i].SpecifiedWidth, ATally.Values[i]));
    C[i].MaxContentWidth = static_cast<float>(std::max<double>(C[i].MaxContentWidth, ATally.Values[i]));
    C[i].Seeded = true;
  }
}

// Seeds the columns from the hints before any cell is looked at, so the cells' widths are later
// distributed on top of them.
void ApplyHints(THtmlTableColumnConstraints& C, std::vector<bool>& ATouched, const std::vector<float>& AMin,
                const std::vector<float>& AMinPercent, const std::vector<float>& AColumn,
                const std::vector<float>& APercent, bool AFixed, const TConstraintMode& AMode, double AW) {
  // Hint lists may be shorter than the column list; a missing entry reads as 0, which means no
  // hint.
  auto at = [](const std::vector<float>& A, size_t i) { return i < A.size() ? HtmlTableWidthOrZero(A[i]) : 0.0; };
  for (size_t i = 0; i < C.size(); ++i) {
    THtmlTableColumnConstraint& c = C[i];
    const double m = at(AMin, i), q = at(AMinPercent, i), h = at(AColumn, i), p = at(APercent, i);
    if (m > 0)
      c.MinWidth =
          static_cast<float>(std::max<double>(c.MinWidth, AMode.Presentation ? m * kPresentationMinHintFactor : m));
    if (q > 0) c.MinWidth = static_cast<float>(std::max<double>(c.MinWidth, AW * q / 100.0));
    // In auto layout the hint raises only what the column would like. In presentation a hint of
    // 300 in a 600 px table asks for 270, but never for less than the column's minimum.
    if (h > 0) {
      const double wanted =
          AMode.Presentation ? std::max<double>(c.MinWidth, std::min(AW, h * kPresentationColumnHintFactor)) : h;
      c.MaxContentWidth = static_cast<float>(std::max<double>(c.MaxContentWidth, wanted));
      // A fixed layout takes the hint as a hard width: the column moves to the strongest class, so
      // span distribution prefers to grow other columns.
      if (AFixed) {
        c.SpecifiedWidth = static_cast<float>(std::max<double>(c.SpecifiedWidth, h));
        c.MinWidth = static_cast<float>(std::max<double>(c.MinWidth, h));
        c.FixedWidth = static_cast<float>(std::max<double>(c.FixedWidth, h));
        c.HasFixedWidth = true;
      }
      // Besides marking a declared column, this keeps NormalizeColumns from widening it to an even
      // share in a fixed layout.
      c.Seeded = true;
    }
    if (p > 0) {
      // The percentage is kept even if the table width is 0; its pixel equivalent needs a known
      // width.
      c.PercentWidth = static_cast<float>(std::max<double>(c.PercentWidth, p));
      if (AW > 0)
        c.IntrinsicPercentWidth =
            static_cast<float>(std::max<double>(c.IntrinsicPercentWidth, AW * p / 100.0));
    }
    // Any hint marks the column as used, so it cannot become a phantom.
    if (m > 0 || q > 0 || h > 0 || p > 0) ATouched[i] = true;
  }
}

// Sizes columns from the declared widths alone and never measures content, which is why it takes
// no measuring context. The caller passes it cells of the reference row only.
void ApplyFixedCell(THtmlTableColumnConstraints& C, const THtmlLayoutCell& cell, int32_t col, int32_t span, double AW) {
  const double widthPercent = HtmlTableWidthOrZero(cell.WidthPercent), widthPx = HtmlTableWidthOrZero(cell.WidthPx);
  if (widthPercent > 0) {
    DistributeSpanPercent(C, col, span, static_cast<float>(widthPercent), static_cast<float>(AW));
    // A fixed layout gives the cell its share as a content width: its paddings and borders come on top.
    const double chrome = span == 1 ? CellHorizontalChromeWidth(cell) : 0.0;
    // For a single column, 25 percent of a 400 px table with 10 px of paddings and borders gives
    // 110 here, above the plain 100 that DistributeSpanPercent has set.
    DistributeSpanLevelWidth(C, col, span, 1, static_cast<float>(AW * widthPercent / 100.0 + chrome));
    C[static_cast<size_t>(col)].Seeded = true;
    // A border-box cell's share holds its paddings and borders.
    if (span == 1 && cell.BoxSizingKind != mbxBorderBox)
      C[static_cast<size_t>(col)].FixedCellChrome =
          std::max(C[static_cast<size_t>(col)].FixedCellChrome, static_cast<float>(chrome));
  }
  if (widthPx > 0) {
    const float v = static_cast<float>(std::min(AW, widthPx));
    DistributeSpanWidth(C, col, span, false, span == 1, v);
    DistributeSpanWidth(C, col, span, true, span == 1, v);
    THtmlTableColumnConstraint& c = C[static_cast<size_t>(col)];
    // Repeated here because DistributeSpanWidth returns early when the column is already wide
    // enough. With a hint of 150 and a cell of 120 it would do nothing, and the column would miss
    // the cell's fixed mark.
    if (span == 1) {
      c.FixedWidth = std::max(c.FixedWidth, v);
      c.SpecifiedWidth = std::max(c.SpecifiedWidth, v);
      c.HasFixedWidth = true;
    }
    c.Seeded = true;
  }
}

// A declared width narrows a minimum that defaults made up, never below what the content
// measures: its longest word or widest box would overflow the column and run into the next one.
double KeepMeasuredMinimum(IHtmlTableIntrinsicContext& ACtx, const THtmlLayoutCell& ACell, float AAvail, double ACut,
                           double AMinimum) {
  // With a cut of 80 and a minimum of 140, measured content of 110 gives 110, content of 60 gives
  // 80, and content of 200 gives 140. The result thus lies between the cut and the old minimum.
  const double measured = ComputeCellMeasuredMinContentWidth(ACtx, ACell, AAvail);
  return std::max(ACut, std::min(AMinimum, measured));
}

// Works out the cell's minimum, maximum and preferred widths, adjusts them by what the cell
// declares, then raises its columns level by level: 0 least, 1 percent, 2 specified, 3 preferred.
// It counts on cells of smaller span having been applied before.
void ApplyAutoCell(IHtmlTableIntrinsicContext& ACtx, THtmlTableColumnConstraints& C, const THtmlLayoutCell& cell,
                   int32_t col, int32_t span, const TConstraintMode& AMode, bool APresentation, double AW,
                   float AAvail) {
  const double widthPx = HtmlTableWidthOrZero(cell.WidthPx), widthPercent = HtmlTableWidthOrZero(cell.WidthPercent);
  const double minWidthPx = HtmlTableWidthOrZero(cell.MinWidthPx);
  const double minWidthPercent = HtmlTableWidthOrZero(cell.MinWidthPercent);
  const float floor = AMode.Floor;
  double minimum = 0, maximum = 0, preferred = 0;
  // Either kind of content reaching the threshold after trimming is enough, but only for a
  // single-column cell in presentation mode.
  const bool large = span == 1 && APresentation &&
                     (TrimmedView(cell.ContentHtml).size() >= kLargeStructuredCellLength ||
                      TrimmedView(cell.NestedHtml).size() >= kLargeStructuredCellLength);
  if (large && (widthPx > 0 || widthPercent > 0)) {
    // Pixels take precedence over percent. The declared width replaces the measured maximum, so
    // long content does not make the column ask for more.
    const double l = widthPx > 0 ? std::min(AW, AMode.CellWidth(1, widthPx)) : AW * widthPercent / 100.0;
    maximum = preferred = l;
    // Its content still cannot go narrower than its longest word or widest box: a column squeezed
    // below that would hand its width to the others and overflow.
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(ACtx, cell, AAvail, mn, mx, raw);
    // A declared 200 with a measured least width of 260 gives 200 at first. The next step then
    // raises it again to what the content really needs, for instance 240.
    minimum = std::max<double>(floor, std::min(l, std::max<double>({floor, minWidthPx, mn})));
    if (mn > minimum) minimum = KeepMeasuredMinimum(ACtx, cell, AAvail, minimum, std::min<double>(mn, AW));
  } else {
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(ACtx, cell, AAvail, mn, mx, raw);
    minimum = mn;
    maximum = mx;
    // The raw width may exceed the maximum, so the preferred width takes the larger of the two.
    preferred = std::max<double>(maximum, raw);
  }
  if (minWidthPx > 0) minimum = std::max(minimum, std::min(AW, minWidthPx));
  bool declared = false;
  double pct = 0, px = 0;
  if (widthPercent > 0) {
    pct = widthPercent;
    declared = true;
    // The last argument makes automatic columns share the percentage by their preferred widths
    // instead of their least ones.
    DistributeSpanPercent(C, col, span, static_cast<float>(pct), static_cast<float>(AW), true);
    DistributeSpanLevelWidth(C, col, span, 1, static_cast<float>(AW * pct / 100.0));
  }
  if (widthPx > 0) {
    // A least width beats the width.
    px = std::min<double>(AAvail, AMode.CellWidth(span, std::max(widthPx, minWidthPx)));
    declared = true;
    maximum = std::max(maximum, px);
    preferred = std::max(preferred, px);
  }
  // Lets a declared width pull the content's minimum down, for single-column presentation cells
  // only. A declared 100 with a minimum of 160 and measured content of 130 ends at 130. An
  // oversized image blocks this for pixel widths, and nowrap text blocks it for percent widths.
  if (APresentation && span == 1) {
    if (px > 0) {
      if (!CellHasOversizedImage(cell, px)) {
        const double cut = std::max<double>(floor, px);
        if (minimum > cut) minimum = KeepMeasuredMinimum(ACtx, cell, AAvail, cut, std::min<double>(minimum, AW));
      }
    } else if (pct > 0 && !cell.NoWrapText) {
      const double cut = std::max<double>(floor, AW * pct / 100.0);
      if (minimum > cut) minimum = KeepMeasuredMinimum(ACtx, cell, AAvail, cut, std::min<double>(minimum, AW));
    }
    // Only a minimum the content made up is narrowed: the cell's declared one holds.
    if (minWidthPx > 0) minimum = std::max(minimum, std::min(AW, minWidthPx));
  }
  // Quirks: a nowrap cell of a fixed width never gets narrower than it, so the columns' widths
  // may add up to more than the table's own.
  if (cell.NoWrapWidthIsLeast && px > 0) minimum = std::max(minimum, px);
  // One column takes the cell's widths directly. Over several columns the content is spread
  // fragment by fragment instead.
  if (span == 1) {
    // The column is at least as wide as its cells' least widths, whatever percent it already took.
    RaiseConstraintLevel(C[static_cast<size_t>(col)], 0, static_cast<float>(minimum));
    DistributeSpanLevelWidth(C, col, 1, 3, static_cast<float>(preferred));
  } else {
    // A spanning presentation cell with a declared width does not force its content's least width
    // on the columns. Its preferred width and its own declared least width still count below.
    if (!(APresentation && declared)) {
      DistributeCellFragmentsOverSpan(ACtx, C, col, span, cell, 0, false, AAvail);
      if (minWidthPercent > 0 || pct > 0) DistributeCellFragmentsOverSpan(ACtx, C, col, span, cell, 1, false, AAvail);
    }
    DistributeCellFragmentsOverSpan(ACtx, C, col, span, cell, 3, true, AAvail);
    if (minWidthPx > 0) DistributeSpanLevelWidth(C, col, span, 0, static_cast<float>(minimum));
  }
  if (widthPercent > 0)
    DistributeSpanLevelWidth(C, col, span, 1, static_cast<float>(AW * widthPercent / 100.0));
  THtmlTableColumnConstraint& c = C[static_cast<size_t>(col)];
  // A spanning cell's pixel width only raises what its columns would like. Giving them a specified
  // width would change their class and so their share in later distributions.
  if (px > 0) {
    if (span == 1) DistributeSpanLevelWidth(C, col, 1, 2, static_cast<float>(px));
    DistributeSpanLevelWidth(C, col, span, 3, static_cast<float>(px));
    if (span == 1) {
      // Needed besides the distribution, which does nothing when the column already has the width.
      // With a minimum of 150 and a declared 120, the column would otherwise not be recorded as
      // declared.
      c.SpecifiedWidth = std::max(c.SpecifiedWidth, static_cast<float>(px));
      c.MaxContentWidth = std::max(c.MaxContentWidth, static_cast<float>(px));
      c.Seeded = true;
    }
  }
}

// Puts the widths in order so that the minimum is never above the percent, specified or preferred
// width. It has to run last: in an auto layout the floor leaves each ordinary column with a
// specified width above 0, and ClassifyConstraintColumn can then no longer recognise automatic
// columns.
void NormalizeColumns(THtmlTableColumnConstraints& C, bool AFixed, float AFloor, double AW) {
  const double evenShare = std::max<double>(AFloor, AW / static_cast<double>(std::max<size_t>(1, C.size())));
  for (THtmlTableColumnConstraint& c : C) {
    // A phantom column gets no floor and may shrink to nothing; it asks for no more than its
    // specified or least width.
    if (c.IsPhantom) {
      c.MinWidth = std::max(0.0f, c.MinWidth);
      c.MaxContentWidth = std::max(c.MinWidth, c.SpecifiedWidth);
      continue;
    }
    // A column of a declared pixel width would like that width, whatever longer text it holds:
    // the text wraps inside it (its least width still wins). Hints of col elements only raise
    // what the column would like and leave no declared width here.
    const bool declaredPx = !AFixed && c.Seeded && !c.HasFixedWidth && c.SpecifiedWidth > 0 && c.PercentWidth <= 0;
    // A fixed layout takes a declared column width as it stands: the floor made a 1 px divider
    // column 24 px wide and pushed the columns beside it.
    // A column of no width there has no floor either: it takes a share of what the declared
    // columns leave, nothing when they fill the table.
    const bool unsized = AFixed && !c.HasFixedWidth && !(c.PercentWidth > 0) && !(c.SpecifiedWidth > 0);
    const float floor = AFixed && c.HasFixedWidth && c.FixedWidth > 0 ? std::min(AFloor, c.FixedWidth)
                        : unsized                                      ? 0.0f
                                                                       : AFloor;
    // The minimum is settled first because the lines after it build on it.
    c.MinWidth = std::max(floor, c.MinWidth);
    c.IntrinsicPercentWidth = std::max(c.IntrinsicPercentWidth, c.MinWidth);
    c.SpecifiedWidth = std::max(c.SpecifiedWidth, c.MinWidth);
    c.MaxContentWidth = std::max({c.MaxContentWidth, c.MinWidth, c.SpecifiedWidth});
    // Must follow the general raise, which it overrides. A declared width of 100 with a least
    // width of 130 and text that would like 400 ends with both specified and preferred at 130.
    if (declaredPx) c.MaxContentWidth = c.SpecifiedWidth;
    if (c.HasFixedWidth) {
      c.SpecifiedWidth = std::max(c.SpecifiedWidth, c.FixedWidth);
      c.MaxContentWidth = std::max(c.MaxContentWidth, c.FixedWidth);
    }
    // Columns without any declaration ask for an equal part of the table: 150 each for 4 columns
    // in 600 px. Only the preferred width is raised, so they can still give way.
    if (!c.Seeded && AFixed) c.MaxContentWidth = std::max(c.MaxContentWidth, static_cast<float>(evenShare));
  }
}

}  // namespace zef::html::detail_table_constraints

using namespace zef::html::detail_table_constraints;

// Returns at least 1 even for an empty table, so callers can index column 0 and clamp to the last
// column.
int32_t EffectiveTableColumnCount(const THtmlTableModel& AModel, int32_t ARequested) {
  return std::clamp(std::max(ARequested, AModel.ColumnCount), 1, kHtmlLayoutMaxColumns);
}

// The strongest declaration decides: 3 fixed, 2 specified, 1 percent, 0 automatic. Least and
// preferred widths play no part. The class can change while cells are applied, since raising level
// 1 or 2 turns an automatic column into a percent or specified one.
int32_t ClassifyConstraintColumn(const THtmlTableColumnConstraint& C) {
  if (C.HasFixedWidth) return 3;
  if (C.SpecifiedWidth > 0) return 2;
  if (C.PercentWidth > 0 || C.IntrinsicPercentWidth > 0) return 1;
  return 0;
}

// Levels are cumulative: each includes the ones below it. A minimum of 50, percent width of 80 and
// preferred width of 70 give 80 at level 3, so the result never falls as the level rises.
float ConstraintLevelWidth(const THtmlTableColumnConstraint& C, int32_t ALevel) {
  float w = C.MinWidth;
  if (ALevel >= 1) w = std::max(w, C.IntrinsicPercentWidth);
  if (ALevel >= 2) w = std::max(w, C.SpecifiedWidth);
  if (ALevel >= 3) w = std::max(w, C.MaxContentWidth);
  return w;
}

// Never lowers a width, and a raised level also takes in those below it. Higher fields are left
// alone when a lower one grows past them, because ConstraintLevelWidth evens that out on reading.
void RaiseConstraintLevel(THtmlTableColumnConstraint& C, int32_t ALevel, float AWidth) {
  switch (std::clamp(ALevel, 0, 3)) {
    case 0: C.MinWidth = std::max(C.MinWidth, AWidth); break;
    case 1: C.IntrinsicPercentWidth = std::max(C.IntrinsicPercentWidth, std::max(C.MinWidth, AWidth)); break;
    case 2: C.SpecifiedWidth = std::max(C.SpecifiedWidth, std::max(ConstraintLevelWidth(C, 1), AWidth)); break;
    default: C.MaxContentWidth = std::max(C.MaxContentWidth, std::max(ConstraintLevelWidth(C, 2), AWidth)); break;
  }
}

// Raises the columns of a span until their widths at the given level add up to AWidth, and does
// nothing if they already do. Columns with weaker declarations are asked to grow first.
void DistributeSpanLevelWidth(THtmlTableColumnConstraints& C, int32_t AStartColumn, int32_t ASpan, int32_t ALevel,
                              float AWidth) {
  const TColumnRange r = RangeOf(C, AStartColumn, ASpan);
  const double width = HtmlTableWidthOrZero(AWidth);
  if (!r.Valid || !(width > 0)) return;
  const int32_t level = std::clamp(ALevel, 0, 3);
  const size_t count = r.Last - r.First + 1;
  // Called for every cell and level: the scratch rows are the thread's, not four heap blocks a call.
  thread_local std::vector<double> current, weight, deficit;
  thread_local std::vector<int32_t> cls;
  // The scratch rows still hold the previous call's values and size, so they are refilled before
  // use.
  current.assign(count, 0);
  weight.assign(count, 0);
  cls.assign(count, 0);
  double sum = 0;
  for (size_t k = 0; k < count; ++k) {
    const THtmlTableColumnConstraint& c = C[r.First + k];
    // Classes are read once, before anything grows, so a column raised in one pass keeps its place
    // in the next.
    cls[k] = ClassifyConstraintColumn(c);
    current[k] = ConstraintLevelWidth(c, level);
    // A declared column counts with its declared width even at a lower level. With a minimum of 20
    // and a specified 120 it covers 120 of a spanning cell's least width, and its neighbours have
    // to grow less.
    if (cls[k] > level) current[k] = std::max<double>(current[k], ConstraintLevelWidth(c, std::min(cls[k], 3)));
    sum += current[k];
  }
  double remaining = width - sum;
  // A spanning cell's least width over automatic columns is shared as a table shares its width:
  // each column grows from its least toward its preferred width in proportion to the gap, and
  // past all preferred widths in proportion to those.
  if (level == 0 && remaining > 0 &&
      std::all_of(cls.begin(), cls.end(), [](int32_t AClass) { return AClass == 0; })) {
    double preferred = 0;
    for (size_t k = 0; k < count; ++k) preferred += std::max<double>(current[k], C[r.First + k].MaxContentWidth);
    if (preferred > sum) {
      // Two columns with minimums of 20 and preferred widths of 60 and 100 get 40 and 60 from a
      // cell of 100, half of each gap. A cell of 200 is 40 past their preferred total, which is
      // split 15 and 25, giving 75 and 125.
      const double share = std::min(1.0, remaining / (preferred - sum));
      const double over = std::max(0.0, width - preferred);
      for (size_t k = 0; k < count; ++k) {
        const double wanted = std::max<double>(current[k], C[r.First + k].MaxContentWidth);
        RaiseConstraintLevel(C[r.First + k], 0,
                             static_cast<float>(current[k] + (wanted - current[k]) * share + over * wanted / preferred));
      }
      return;
    }
  }
  // Keeps the scratch width and the column in step; the sums are taken from the scratch row.
  auto grow = [&](size_t k, double AGain) {
    current[k] += AGain;
    RaiseConstraintLevel(C[r.First + k], level, static_cast<float>(current[k]));
  };
  auto recompute = [&] {
    sum = 0;
    for (double v : current) sum += v;
    remaining = width - sum;
  };
  // Levels 0 and 3 begin with automatic columns alone, level 1 adds percent columns at once and
  // level 2 specified ones. A pass that finds eligible columns hands out all that remains, apart
  // from rounding, so stronger columns grow only when the span has no weaker ones.
  const int32_t startClass = level == 1 ? 1 : level == 2 ? 2 : 0;
  for (int32_t pass = startClass; pass <= 3 && remaining > 0; ++pass) {
    double weights = 0;
    size_t eligible = 0;
    for (size_t k = 0; k < count; ++k) {
      weight[k] = 0;
      if (cls[k] > pass) continue;
      ++eligible;
      double w = std::max(0.0, current[k]);
      // A column without width at this level is weighted by the next level, or by 1, so it still
      // gets a share and the weights never add up to zero.
      if (w == 0) w = ConstraintLevelWidth(C[r.First + k], std::min(level + 1, 3));
      if (!(w > 0)) w = 1;
      weight[k] = w;
      weights += w;
    }
    if (eligible == 0) continue;
    double deficits = 0;
    // Each eligible column is measured against its proportional part of the width. Columns of 50
    // and 100 under a cell of 300 have targets of 100 and 200, lack 50 and 100, and get just that.
    // The gains are scaled to what remains, so they do not overshoot when other columns hold part
    // of the width.
    deficit.assign(count, 0);
    for (size_t k = 0; k < count; ++k)
      if (cls[k] <= pass) deficits += deficit[k] = std::max(0.0, width * weight[k] / weights - current[k]);
    if (deficits > 0.01) {
      const double share = remaining;
      for (size_t k = 0; k < count; ++k)
        if (deficit[k] > 0) grow(k, share * deficit[k] / deficits);
      recompute();
      if (remaining <= 0) return;
    }
    // Whatever the proportional step left, or all of it when no column fell short of its target,
    // is split equally.
    const double even = remaining / static_cast<double>(eligible);
    for (size_t k = 0; k < count; ++k)
      if (cls[k] <= pass) grow(k, even);
    recompute();
  }
}

// Brings the percentages of the spanned columns up to APercent in total. What they already have
// counts: a column at 30 under a cell of 50 leaves 20 to hand out. Nothing is taken away when they
// have more.
void DistributeSpanPercent(THtmlTableColumnConstraints& C, int32_t AStartColumn, int32_t ASpan, float APercent,
                           float ATableWidth, bool AByContent) {
  const TColumnRange r = RangeOf(C, AStartColumn, ASpan);
  const double p = HtmlTableWidthOrZero(APercent), w = HtmlTableWidthOrZero(ATableWidth);
  if (!r.Valid || !(p > 0)) return;
  auto remainingNow = [&] {
    double current = 0;
    for (size_t i = r.First; i <= r.Last; ++i) current += std::max(0.0f, C[i].PercentWidth);
    return p - current;
  };
  double remaining = remainingNow();
  for (int32_t pass = 0; pass <= 3 && remaining > 0; ++pass) {
    std::vector<size_t> eligible;
    double weights = 0;
    // By content, the first pass weighs automatic columns by their preferred widths: 100 and 300
    // split 40 percent into 10 and 30. Otherwise it has only their least widths to go by.
    const int32_t level = AByContent && pass == 0 ? 3 : std::min(pass + 1, 2);
    for (size_t i = r.First; i <= r.Last; ++i) {
      // The class is read anew in each pass, unlike in DistributeSpanLevelWidth. The list is
      // complete before any percentage is written, so all columns of a pass are judged by the same
      // state.
      if (ClassifyConstraintColumn(C[i]) > pass) continue;
      eligible.push_back(i);
      // Counting at least 1 per column lets empty columns take part and keeps the divisor above
      // zero.
      weights += std::max(1.0f, ConstraintLevelWidth(C[i], level));
    }
    if (eligible.empty()) continue;
    std::vector<double> deficit(eligible.size());
    double deficits = 0;
    for (size_t k = 0; k < eligible.size(); ++k) {
      const THtmlTableColumnConstraint& c = C[eligible[k]];
      const double target = p * std::max(1.0f, ConstraintLevelWidth(c, level)) / weights;
      deficits += deficit[k] = std::max(0.0, target - std::max(0.0f, c.PercentWidth));
    }
    if (deficits > 0.01) {
      for (size_t k = 0; k < eligible.size(); ++k)
        C[eligible[k]].PercentWidth =
            static_cast<float>(std::max(0.0f, C[eligible[k]].PercentWidth) + remaining * deficit[k] / deficits);
      remaining = remainingNow();
      if (remaining <= 0) break;
    }
    for (size_t i : eligible)
      C[i].PercentWidth =
          static_cast<float>(std::max(0.0f, C[i].PercentWidth) + remaining / static_cast<double>(eligible.size()));
    remaining = remainingNow();
  }
  // Runs even when no percentage was added, so the pixel widths follow the percentages already
  // there: 25 percent of 600 gives at least 150, and never less than the column's minimum.
  for (size_t i = r.First; i <= r.Last; ++i)
    if (C[i].PercentWidth > 0)
      C[i].IntrinsicPercentWidth = std::max(
          C[i].IntrinsicPercentWidth, std::max(C[i].MinWidth, static_cast<float>(w * C[i].PercentWidth / 100.0)));
}

// Shares the missing width equally, without regard to the columns' classes or contents.
void DistributeSpanWidth(THtmlTableColumnConstraints& C, int32_t AStartColumn, int32_t ASpan, bool AToMaxContent,
                         bool AMakeFixed, float AWidth) {
  const TColumnRange r = RangeOf(C, AStartColumn, ASpan);
  const double width = HtmlTableWidthOrZero(AWidth);
  if (!r.Valid || !(width > 0)) return;
  double sum = 0;
  for (size_t i = r.First; i <= r.Last; ++i)
    sum += AToMaxContent ? std::max(C[i].MinWidth, C[i].MaxContentWidth) : C[i].MinWidth;
  if (!(width - sum > 0)) return;
  const size_t count = r.Last - r.First + 1;
  // Minimums of 30 and 50 under a width of 120 lack 40, so each column gains 20 and they end at 50
  // and 70.
  const double share = (width - sum) / static_cast<double>(count);
  for (size_t i = r.First; i <= r.Last; ++i) {
    THtmlTableColumnConstraint& c = C[i];
    if (AToMaxContent)
      c.MaxContentWidth = static_cast<float>(std::max<double>(c.MaxContentWidth, c.MinWidth + share));
    else
      c.MinWidth = static_cast<float>(c.MinWidth + share);
    if (AMakeFixed && count == 1) {
      c.FixedWidth = static_cast<float>(std::max<double>(c.FixedWidth, width));
      c.SpecifiedWidth = static_cast<float>(std::max<double>(c.SpecifiedWidth, width));
      c.HasFixedWidth = true;
    }
    c.Seeded = true;
  }
}

// Applies each fragment of the cell on its own, so the columns have to hold the widest fragment
// and not the sum of all. Single-column cells are left to the caller.
void DistributeCellFragmentsOverSpan(IHtmlTableIntrinsicContext& AContext, THtmlTableColumnConstraints& C,
                                     int32_t AStartColumn, int32_t ASpan, const THtmlLayoutCell& ACell, int32_t ALevel,
                                     bool AUsePreferredWidths, float ACellAvailableWidth) {
  if (ASpan <= 1 || C.empty()) return;
  const std::vector<THtmlCellIntrinsicFragment> fragments =
      BuildCellIntrinsicFragments(AContext, ACell, ACellAvailableWidth);
  // The size of the list stands for no principal fragment. Only the widest one, the first among
  // equals, carries the cell's paddings and borders: fragments of 80 and 120 with 10 px of them
  // ask for 80 and 130.
  size_t principal = fragments.size();
  double best = 0;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const double v = HtmlTableWidthOrZero(AUsePreferredWidths ? fragments[i].PreferredWidth : fragments[i].MinWidth);
    if (v > best) best = v, principal = i;
  }
  const double chrome = CellHorizontalChromeWidth(ACell);
  for (size_t i = 0; i < fragments.size(); ++i) {
    const double v = HtmlTableWidthOrZero(AUsePreferredWidths ? fragments[i].PreferredWidth : fragments[i].MinWidth);
    if (v > 0)
      DistributeSpanLevelWidth(C, AStartColumn, ASpan, ALevel, static_cast<float>(i == principal ? v + chrome : v));
  }
}

// The order of steps matters: hints seed the columns, cells raise them by increasing span,
// promotion and phantom marks use the outcome, and normalizing closes the work.
THtmlTableColumnConstraints BuildTableColumnConstraints(IHtmlTableIntrinsicContext& AContext,
                                                        const THtmlTableModel& AModel,
                                                        const std::vector<float>& AMinHints,
                                                        const std::vector<float>& AMinPercentHints,
                                                        const std::vector<float>& AColumnHints,
                                                        const std::vector<float>& APercentHints, bool AFixedLayout,
                                                        bool APresentation, float ATableWidth,
                                                        float ACellAvailableWidth) {
  const int32_t n = EffectiveTableColumnCount(AModel, 0);
  const TConstraintMode mode = ModeOf(AFixedLayout, APresentation, n);
  const double w = HtmlTableWidthOrZero(ATableWidth);
  const float avail = static_cast<float>(HtmlTableWidthOrZero(ACellAvailableWidth));
  THtmlTableColumnConstraints C(static_cast<size_t>(n));
  for (THtmlTableColumnConstraint& c : C) c.LayoutMinWidthFloor = mode.Floor;
  std::vector<bool> touched(C.size(), false);
  ApplyHints(C, touched, AMinHints, AMinPercentHints, AColumnHints, APercentHints, AFixedLayout, mode, w);

  const int32_t referenceRow = AFixedLayout ? FindTableReferenceRow(AModel) : 0;
  TExplicitTally tally;
  // Record relies on one entry per column being there.
  tally.Values.assign(C.size(), 0);
  for (size_t index : OrderTableCellsBySpan(AModel)) {
    const THtmlTableModelCell& mc = AModel.Cells[index];
    // In a fixed layout the other rows neither size a column nor mark it as used.
    if (AFixedLayout && mc.RowIndex != referenceRow) continue;
    const THtmlLayoutCell& cell = mc.Cell;
    const int32_t span = std::clamp(cell.ColSpan, 1, kHtmlLayoutMaxColumns);
    const int32_t col = std::clamp(mc.ColumnIndex, 0, n - 1);
    // Only the column where a cell starts is marked. In an auto table whose single cell spans
    // three columns, and without hints, the second and third therefore become phantoms.
    touched[static_cast<size_t>(col)] = true;
    if (span == 1 && mode.Presentation) tally.Record(static_cast<size_t>(col), cell, w);
    const double minWidthPercent = HtmlTableWidthOrZero(cell.MinWidthPercent);
    // A least width in percent is applied in both layouts, and before the cell's other widths, so
    // these are distributed over columns that already hold it.
    if (minWidthPercent > 0) {
      const double q = minWidthPercent;
      DistributeSpanPercent(C, col, span, static_cast<float>(q), static_cast<float>(w));
      DistributeSpanLevelWidth(C, col, span, 1, static_cast<float>(w * q / 100.0));
    }
    if (AFixedLayout)
      ApplyFixedCell(C, cell, col, span, w);
    else
      ApplyAutoCell(AContext, C, cell, col, span, mode, APresentation, w, avail);
  }
  // Has to wait until all cells are recorded, and has to precede NormalizeColumns, which reads the
  // specified widths set here.
  if (mode.Presentation) PromoteExplicitSpanWidths(C, tally, w);
  if (!AFixedLayout) {
    // If no column was used at all, none is a phantom, and a table without cells or hints keeps
    // its ordinary floors.
    const size_t touchedCount = static_cast<size_t>(std::count(touched.begin(), touched.end(), true));
    if (touchedCount > 0 && touchedCount < C.size())
      for (size_t i = 0; i < C.size(); ++i)
        if (!touched[i]) C[i].IsPhantom = true, C[i].LayoutMinWidthFloor = 0;
  }
  NormalizeColumns(C, AFixedLayout, mode.Floor, w);
  return C;
}
