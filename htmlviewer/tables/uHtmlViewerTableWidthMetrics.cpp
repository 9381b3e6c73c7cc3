// Table width metrics and the one-call column solve.
#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

namespace zef::html::detail_table_metrics {

using zef::html::detail::TrimmedView;

// Least values of the width cap in ComputeTableWidthMetrics: in a 50 px room an ordinary table
// still plans its columns against 120. A max-width can pull the cap below them again.
constexpr float kPresentationMinCappedWidth = 80, kOrdinaryMinCappedWidth = 120;
// Column hints within this share of the width (at least 4 px) describe the whole table.
constexpr double kHintToleranceShare = 0.04, kHintTolerance = 4;

// Horizontal chrome only. Each part goes through HtmlTableWidthOrZero first, so a negative or
// non-finite padding or border adds nothing and the sum is never below 0.
double TableChrome(const THtmlLayoutBlock& B) {
  return HtmlTableWidthOrZero(B.PaddingLeft) + HtmlTableWidthOrZero(B.PaddingRight) +
         2 * HtmlTableWidthOrZero(B.BorderWidth);
}

// Turns a content-box width into an outer one: 300 with paddings of 10 and 10 and a border of 1
// becomes 322. A value of 0 must come back as 0, because the callers read it as "not given";
// chrome added to it would look like a declared width. Only widths derived from percents pass
// through here, pixel widths are used as they are.
double AddTableContentBoxChrome(const THtmlLayoutBlock& B, double AValue) {
  if (B.BoxSizingKind != mbxContentBox || !(AValue > 0)) return AValue;
  return AValue + std::max(0.0, TableChrome(B));
}

bool NotBlank(const std::u16string& AText) { return !TrimmedView(AText).empty(); }

}  // namespace zef::html::detail_table_metrics

using namespace zef::html::detail_table_metrics;

// The gaps are counted by the number of columns, not by the widths above 0: 100, 0 and 50 with a
// spacing of 2 give 154. The size test also keeps the unsigned size() - 1 from wrapping on an
// empty list.
float SumColumnWidthsWithSpacing(const THtmlTableColumnWidths& AWidths, float ACellSpacing) {
  double sum = SumColumnWidths(AWidths);
  if (AWidths.size() >= 2) sum += static_cast<double>(AWidths.size() - 1) * HtmlTableWidthOrZero(ACellSpacing);
  return static_cast<float>(sum);
}

bool HasFullWidthContentRows(const THtmlTableModel& AModel) {
  if (AModel.Rows.size() <= 1 || AModel.ColumnCount <= 1) return false;
  // A set, so that several filled cells of one row count as one content row.
  std::set<int32_t> contentRows;
  bool fullWidth = false, mixed = false;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const THtmlLayoutCell& c = mc.Cell;
    const bool text = NotBlank(mc.CellText), runs = !c.Runs.empty();
    const bool image = NotBlank(c.ImageUrl), content = NotBlank(c.ContentHtml), nested = NotBlank(c.NestedHtml);
    if (runs || text || image || content || nested) contentRows.insert(mc.RowIndex);
    // Stricter than the test above: a full-width cell whose only content is a single run makes its
    // row a content row but does not count as full width.
    if (std::max(1, c.ColSpan) >= AModel.ColumnCount && (text || c.Runs.size() > 1 || image || content || nested))
      fullWidth = true;
    if (((text || runs) && image) || (content && (text || runs))) mixed = true;
  }
  if (!fullWidth) return false;
  // One content row is enough when a cell mixes text with an image or with HTML content.
  if (contentRows.size() > 1 || mixed) return true;
  // Last chance for a table with a single content row: a row where two or more cells start shows
  // that the columns are really used side by side.
  for (size_t r = 0; r < AModel.Rows.size(); ++r)
    if (GetTableRowOriginCells(AModel, static_cast<int32_t>(r)).size() > 1) return true;
  return false;
}

namespace {

// A Percent of 0 marks an automatic column. All values are doubles already cleaned by
// HtmlTableWidthOrZero or derived from such values.
struct TPercentColumn {
  double Min = 0, Max = 0, Percent = 0;
};

// A width shared over columns as an automatic table shares its own: every column its minimum
// first, then percent columns towards their share, then the others towards their maximum, then
// the excess to the columns without a percent (to the percent ones when all have one).
std::vector<double> ShareOverPercentColumns(const std::vector<TPercentColumn>& ACols, double ATarget) {
  const size_t n = ACols.size();
  std::vector<double> out(n, 0), share(n, 0);
  // pctSum is the width with percent columns at their share and the others at their minimum,
  // maxSum the same with the others at their maximum. Comparing the target with minSum, pctSum and
  // maxSum picks the stage below.
  double minSum = 0, pctSum = 0, maxSum = 0, pctGrow = 0, autoGrow = 0, autoMax = 0, percents = 0;
  size_t pctCount = 0, autoCount = 0;
  for (size_t i = 0; i < n; ++i) {
    const TPercentColumn& c = ACols[i];
    minSum += c.Min;
    if (c.Percent > 0) {
      share[i] = std::max(c.Min, c.Percent * ATarget / 100.0);
      pctSum += share[i];
      maxSum += share[i];
      pctGrow += share[i] - c.Min;
      percents += c.Percent;
      ++pctCount;
    } else {
      pctSum += c.Min;
      maxSum += c.Max;
      autoGrow += c.Max - c.Min;
      autoMax += c.Max;
      ++autoCount;
    }
  }
  // Minimums are never cut: a target below their sum is raised to it and the next return hands out
  // the bare minimums.
  const double target = std::max(ATarget, minSum);
  for (size_t i = 0; i < n; ++i) out[i] = ACols[i].Min;
  if (minSum >= target || n == 0) return out;
  // The percent shares do not all fit, so the room above the minimums is split by how far each
  // share exceeds its minimum. Target 100, a 60 percent column of minimum 20 and an automatic one
  // of minimum 50: the share is 60, pctSum 110, and the percent column gets 20 + 30 = 50.
  if (pctSum >= target) {
    for (size_t i = 0; i < n; ++i)
      if (ACols[i].Percent > 0)
        out[i] += (target - minSum) * (pctGrow > 0 ? (share[i] - ACols[i].Min) / pctGrow : 1.0 / pctCount);
    return out;
  }
  for (size_t i = 0; i < n; ++i)
    if (ACols[i].Percent > 0) out[i] = share[i];
  // Percent columns hold their share and the rest grow by their distance from minimum to maximum.
  // Target 200, a share of 50 and automatic columns of 30 to 100 and 30 to 60: the 90 left over
  // split 63 to 27, giving 93 and 57.
  if (maxSum >= target) {
    for (size_t i = 0; i < n; ++i)
      if (!(ACols[i].Percent > 0))
        out[i] += (target - pctSum) * (autoGrow > 0 ? (ACols[i].Max - ACols[i].Min) / autoGrow : 1.0 / autoCount);
    return out;
  }
  // Everything fits and room is left. Automatic maximums of 100 and 50 at a target of 300 become
  // 200 and 100; with percent columns alone, 20 and 30 percent at a target of 200 go from 40 and
  // 60 to 80 and 120.
  const double excess = target - maxSum;
  for (size_t i = 0; i < n; ++i) {
    if (autoCount > 0 && !(ACols[i].Percent > 0))
      out[i] = ACols[i].Max + excess * (autoMax > 0 ? ACols[i].Max / autoMax : 1.0 / autoCount);
    else if (autoCount == 0)
      out[i] += excess * (percents > 0 ? ACols[i].Percent / percents : 1.0 / pctCount);
  }
  return out;
}

}  // namespace

// The max-content width of an auto table with percent columns, as browsers size it: each percent
// column asks the table to be wide enough that its share holds its content, the other columns ask
// for what the percentages leave; percentages of 100 or more beside content columns ask for all
// the room. A spanning cell first lends its percent to the spanned columns without one (by their
// widths) and its widths to all of them, as the table's own width is shared. 0 where columns of
// declared pixel widths or no content leave it open.
double PercentColumnsMaxWidth(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                              const THtmlTableColumnConstraints& C, float ACellAvailableWidth, double ASpacing) {
  // Seeded without a percent means a declared pixel width. The 0 tells ComputeTableWidthMetrics to
  // keep its blend of the width levels.
  for (const THtmlTableColumnConstraint& c : C)
    if (!c.IsPhantom && ((c.Seeded && !(c.PercentWidth > 0)) || c.HasFixedWidth)) return 0;
  std::vector<TPercentColumn> cols(C.size());
  std::vector<const THtmlTableModelCell*> spans;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    // Checked before a spanning cell is put aside too, so the second pass can use its column index
    // unchecked.
    if (mc.ColumnIndex < 0 || static_cast<size_t>(mc.ColumnIndex) >= C.size()) return 0;
    if (mc.Cell.ColSpan > 1) {
      // A spanning cell of a pixel width makes its columns ones of declared widths.
      if (HtmlTableWidthOrZero(mc.Cell.WidthPx) > 0) return 0;
      spans.push_back(&mc);
      continue;
    }
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(AContext, mc.Cell, ACellAvailableWidth, mn, mx, raw);
    TPercentColumn& c = cols[static_cast<size_t>(mc.ColumnIndex)];
    // The widest cell of the column decides; Max is kept at or above Min.
    c.Min = std::max(c.Min, HtmlTableWidthOrZero(mn));
    // A pixel width in a percent column is content the percent must hold.
    c.Max = std::max({c.Max, c.Min, HtmlTableWidthOrZero(mx), HtmlTableWidthOrZero(mc.Cell.WidthPx)});
    c.Percent = std::max(c.Percent, HtmlTableWidthOrZero(mc.Cell.WidthPercent));
  }
  // Narrow spans go first, since each span reads the percents and widths that earlier ones wrote
  // into cols. Equal spans stay in model order.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const THtmlTableModelCell* a, const THtmlTableModelCell* b) { return a->Cell.ColSpan < b->Cell.ColSpan; });
  for (const THtmlTableModelCell* mc : spans) {
    std::vector<size_t> idx;
    const size_t first = static_cast<size_t>(mc->ColumnIndex);
    // The span is limited before the addition and the end is cut at the last column, so an
    // oversized ColSpan cannot run past cols.
    const size_t last = std::min(C.size(), first + static_cast<size_t>(std::min(mc->Cell.ColSpan, kHtmlLayoutMaxColumns)));
    for (size_t i = first; i < last; ++i)
      if (!C[i].IsPhantom) idx.push_back(i);
    // A span over phantom columns alone has nobody to give to; leaving here also keeps idx.size()
    // - 1 from wrapping.
    if (idx.empty()) continue;
    // The spacing inside the span already carries part of the cell, so the columns have to supply
    // only the remainder.
    const double gaps = static_cast<double>(idx.size() - 1) * ASpacing;
    if (const double pct = HtmlTableWidthOrZero(mc->Cell.WidthPercent); pct > 0) {
      double have = 0, otherMax = 0;
      size_t others = 0;
      for (size_t i : idx) {
        if (cols[i].Percent > 0)
          have += cols[i].Percent;
        else
          otherMax += cols[i].Max, ++others;
      }
      // Only the percent not yet covered is lent. A 60 percent cell over a 20 percent column and
      // two others with maximums of 100 and 300 gives those 10 and 30.
      if (pct > have && others > 0)
        for (size_t i : idx)
          if (!(cols[i].Percent > 0))
            cols[i].Percent = (pct - have) * (otherMax > 0 ? cols[i].Max / otherMax : 1.0 / others);
    }
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(AContext, mc->Cell, ACellAvailableWidth, mn, mx, raw);
    std::vector<TPercentColumn> part;
    // Copied after the percents were lent, so the sharing below already treats those columns as
    // percent columns.
    for (size_t i : idx) part.push_back(cols[i]);
    // Minimums first: the raised ones are written to part as well, because the sharing of the
    // maximum width starts from them.
    std::vector<double> got = ShareOverPercentColumns(part, std::max(0.0, HtmlTableWidthOrZero(mn) - gaps));
    for (size_t k = 0; k < idx.size(); ++k) part[k].Min = cols[idx[k]].Min = std::max(cols[idx[k]].Min, got[k]);
    got = ShareOverPercentColumns(part, std::max(0.0, HtmlTableWidthOrZero(mx) - gaps));
    for (size_t k = 0; k < idx.size(); ++k)
      cols[idx[k]].Max = std::max({cols[idx[k]].Min, cols[idx[k]].Max, got[k]});
  }
  double percentSum = 0, estimate = 0, otherMax = 0, sumMax = 0;
  for (size_t i = 0; i < C.size(); ++i) {
    if (C[i].IsPhantom) continue;
    // The constraint's minimum can be larger than what the cells measured, so it counts as content
    // here.
    const double max = std::max(cols[i].Max, HtmlTableWidthOrZero(C[i].MinWidth));
    // Without spans the columns keep the percents the constraints resolved (col elements included).
    const double pct = spans.empty() ? HtmlTableWidthOrZero(C[i].PercentWidth) : std::min(100.0, cols[i].Percent);
    if (pct > 0) {
      percentSum += pct;
      // The table width at which this share just holds its content: 100 px in a 25 percent column
      // asks for 400.
      estimate = std::max(estimate, max * 100.0 / pct);
    } else {
      otherMax += max;
    }
    sumMax += max;
  }
  if (!(percentSum > 0)) return 0;
  // The tolerance takes in percents that miss 100 by rounding and keeps the division below away
  // from 0. Infinity is cut to the available width by the caller.
  if (percentSum >= 99.999) return otherMax > 0 ? std::numeric_limits<double>::infinity() : std::max(estimate, sumMax);
  // With 25 percent holding 100 and other columns of 150 in total, the candidates are 400, 250 and
  // 150 / 0.75 = 200, so the table asks for 400.
  return std::max({estimate, sumMax, otherMax * 100.0 / (100.0 - percentSum)});
}

THtmlTableWidthMetrics ComputeTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& B, float AAvailableWidth,
                                                float ACellAvailableWidth) {
  THtmlTableWidthMetrics m;
  const bool F = B.Table->TableLayoutFixed, P = B.Table->TableIsPresentation;
  const double A = HtmlTableWidthOrZero(AAvailableWidth);
  const double widthPercent = HtmlTableWidthOrZero(B.WidthPercent), widthPx = HtmlTableWidthOrZero(B.WidthPx);
  const double minWidthPercent = HtmlTableWidthOrZero(B.Rare->MinWidthPercent);
  const double minWidthPx = HtmlTableWidthOrZero(B.Rare->MinWidthPx);
  const double maxWidthPercent = HtmlTableWidthOrZero(B.Rare->MaxWidthPercent);
  const double maxWidthPx = HtmlTableWidthOrZero(B.MaxWidthPx);
  // The cap is the width the columns are planned against, which may exceed the available width in
  // a tiny room. The maximum widths are applied last so that they win over the floor of 80 or 120.
  double cap = std::max<double>(P ? kPresentationMinCappedWidth : kOrdinaryMinCappedWidth, A);
  if (maxWidthPx > 0) cap = std::min(cap, maxWidthPx);
  const double maxByPercent = maxWidthPercent > 0 ? AddTableContentBoxChrome(B, A * maxWidthPercent / 100.0) : 0;
  if (maxByPercent > 0) cap = std::min(cap, maxByPercent);

  THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(
      AContext, AModel, B.Table->TableColumnMinHints, B.Table->TableColumnMinPercentHints, B.Table->TableColumnHints,
      B.Table->TableColumnPercentHints, F, P, static_cast<float>(cap), ACellAvailableWidth);
  // Must come before percentSum and the levels are taken, as both read the constraints' percents.
  if (!F) NormalizePercentColumns(constraints, static_cast<float>(cap));

  double percentSum = 0;
  for (const THtmlTableColumnConstraint& c : constraints) percentSum += HtmlTableWidthOrZero(c.PercentWidth);
  // The columns' percents as a share from 0 to 1. It drives the thresholds here and the factors
  // applied to the cap further down.
  const double pc = std::clamp(percentSum / 100.0, 0.0, 1.0);
  const bool fw = P && !F && widthPx <= 0 && widthPercent <= 0 && HasFullWidthContentRows(AModel);
  const bool sw = P && (widthPercent >= 95 || pc >= 0.95);
  const bool ww = P && (sw || widthPercent >= 80 || pc >= 0.8);

  THtmlTableColumnWidths minimum, percent, soft, maximum, content;
  BuildColumnWidthLevels(constraints, F, minimum, percent, soft, maximum, static_cast<float>(cap));
  BuildSoftColumnWidths(constraints, minimum, percent, soft, content);
  const THtmlTableColumnWidths intrinsic = BuildIntrinsicPreferredColumnWidths(constraints, minimum);
  const float spacing = static_cast<float>(HtmlTableWidthOrZero(B.Rare->TableCellSpacing));
  const float capF = static_cast<float>(cap);
  // The two grid sums stay uncapped, while the three preferred widths below are limited to the
  // cap.
  m.GridMinWidth = SumColumnWidthsWithSpacing(minimum, spacing);
  m.GridMaxWidth = SumColumnWidthsWithSpacing(maximum, spacing);
  m.IntrinsicPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(intrinsic, spacing));
  m.SoftPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(soft, spacing));
  m.ContentPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(content, spacing));

  // The floor of every later step: the columns' minimums with spacing, raised by a declared
  // min-width.
  double usedMin = m.GridMinWidth;
  if (minWidthPercent > 0) usedMin = std::max(usedMin, AddTableContentBoxChrome(B, A * minWidthPercent / 100.0));
  if (minWidthPx > 0) usedMin = std::max(usedMin, minWidthPx);
  // A percent width wins over a pixel width when both are given.
  const double declared =
      widthPercent > 0 ? AddTableContentBoxChrome(B, A * widthPercent / 100.0) : widthPx > 0 ? widthPx : 0.0;

  double used = 0;
  bool percentSized = false;
  if (declared > 0) {
    used = std::max(declared, usedMin);
  } else if (F) {
    // Fixed layout without a declared width takes its maximum level as far as the room allows,
    // with no blending.
    used = std::max(std::min<double>(m.GridMaxWidth, A), usedMin);
  } else {
    size_t autoColumns = 0;
    for (const THtmlTableColumnConstraint& c : constraints)
      if (!c.HasFixedWidth && !(c.SpecifiedWidth > 0) && !(c.PercentWidth > 0) && !(c.IntrinsicPercentWidth > 0))
        ++autoColumns;
    const double a = static_cast<double>(autoColumns) / static_cast<double>(std::max<size_t>(1, constraints.size()));
    const double base = std::max(m.SoftPreferredWidth, m.IntrinsicPreferredWidth);
    // The more columns without any declared width, the closer to the content level: the factor
    // runs from 0.25 with none to 1 with all. Base 200, content 400 and one such column of two
    // give 200 + 200 * 0.625 = 325.
    double w = base + (m.ContentPreferredWidth - base) * (a * 0.75 + 0.25);
    // Percent columns pull a presentation table towards the cap: a share of 0.5 at a cap of 600
    // asks for at least 0.87 * 600 = 522. The next two lines raise this for wide and nearly full
    // shares.
    if (P && pc > 0) w = std::max(w, cap * (pc * 0.18 + 0.78));
    if (ww) w = std::max(w, cap * (pc * 0.08 + 0.9));
    if (sw) w = std::max(w, cap);
    if (fw && m.ContentPreferredWidth > base) w = std::max(w, base + (m.ContentPreferredWidth - base) * 0.9);
    used = std::max(usedMin, std::min(A, std::max(base, w)));
    const double percentEstimate = PercentColumnsMaxWidth(AContext, AModel, constraints, ACellAvailableWidth, spacing);
    // A positive estimate replaces the blended width altogether. It covers columns only, so the
    // spacing is added before the cut to the available width.
    if (percentEstimate > 0) {
      const double gaps = constraints.size() > 1 ? static_cast<double>(constraints.size() - 1) * spacing : 0.0;
      used = std::max(usedMin, std::min(A, percentEstimate + gaps));
      percentSized = true;
    }
  }
  if (maxWidthPx > 0) used = std::min(used, maxWidthPx);
  if (maxWidthPercent > 0) used = std::min(used, AddTableContentBoxChrome(B, A * maxWidthPercent / 100.0));
  // The floor beats the maximum widths applied just above, and a declared width beyond the room is
  // cut: 800 in 600 gives 600, or 700 if the floor is 700. The upper bound takes in usedMin
  // because std::clamp needs ordered bounds.
  used = std::clamp(used, usedMin, std::max(usedMin, A));
  // Raising the width after the maximums is fine because the cap already includes them. Tables
  // sized by their percent columns are left out, or they would be stretched back to the room.
  if (ww && !percentSized) used = std::max(used, std::min(A, cap * (pc * 0.06 + 0.92)));
  if (sw && !percentSized) used = std::max(used, std::min(A, cap));

  // Percent shares sized the table: no level of the shares of the whole room stands above it.
  if (percentSized)
    m.IntrinsicPreferredWidth = m.SoftPreferredWidth = m.ContentPreferredWidth = m.GridMaxWidth = static_cast<float>(used);
  m.PercentSized = percentSized;
  m.UsedMinWidth = static_cast<float>(usedMin);
  m.UsedWidth = static_cast<float>(used);
  const double gaps = constraints.size() > 1 ? static_cast<double>(constraints.size() - 1) * spacing : 0.0;
  // What the columns share: 500 with four columns and a spacing of 2 leaves 494. The floor of 80
  // can make this larger than UsedWidth.
  m.AssignableWidth = static_cast<float>(std::max<double>(kHtmlTableMinAssignableWidth, used - gaps));
  return m;
}

THtmlTableColumnWidths SolveHtmlTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                  int32_t AColumnCount, const std::vector<float>& AColumnHints,
                                                  bool AFixedLayout, bool APresentation, float ATableWidth,
                                                  float ACellSpacing, float ACellAvailableWidth,
                                                  bool AWidenPercents) {
  const size_t hintCount = std::min<size_t>(AColumnHints.size(), kHtmlLayoutMaxColumns);
  // Hints beyond the model's columns add columns, so the result can have more widths than the
  // model has columns.
  const size_t n = std::max<size_t>(static_cast<size_t>(EffectiveTableColumnCount(AModel, AColumnCount)), hintCount);
  const double T = HtmlTableWidthOrZero(ATableWidth), spacing = HtmlTableWidthOrZero(ACellSpacing);
  if (hintCount >= n && T > 0) {
    double H = 0;
    bool allGiven = true;
    // Stops at the first missing hint; one gap is enough to send the table through the full solve.
    for (size_t i = 0; i < n && allGiven; ++i) {
      allGiven = HtmlTableWidthOrZero(AColumnHints[i]) > 0;
      H += HtmlTableWidthOrZero(AColumnHints[i]);
    }
    const double S = std::max(0.0, T - static_cast<double>(n - 1) * spacing);
    // For 600 px without spacing the tolerance is 24, so hints of 200, 200 and 220 pass and are
    // scaled by 600 / 620. With no columns at all, H stays 0 and the shortcut is skipped.
    if (allGiven && H > 0 && std::fabs(H - S) <= std::max(kHintTolerance, kHintToleranceShare * S)) {
      THtmlTableColumnWidths widths(n);
      for (size_t i = 0; i < n; ++i) widths[i] = static_cast<float>(std::max(1.0, AColumnHints[i] * S / H));
      return widths;
    }
  }
  const std::vector<float> hints(AColumnHints.begin(), AColumnHints.begin() + static_cast<std::ptrdiff_t>(hintCount));
  THtmlLayoutBlock block;
  block.Kind = mlbTableRow;
  block.Table.Mut().TableColumnMinHints = AModel.ColumnMinHints;
  block.Table.Mut().TableColumnMinPercentHints = AModel.ColumnMinPercentHints;
  block.Table.Mut().TableColumnPercentHints = AModel.ColumnPercentHints;
  block.Table.Mut().TableColumnHints = hints;
  block.Rare.Mut().TableCellSpacing = ACellSpacing;
  block.Table.Mut().TableLayoutFixed = AFixedLayout;
  block.Table.Mut().TableIsPresentation = APresentation;
  block.WidthPx = static_cast<float>(T);
  const THtmlTableWidthMetrics metrics =
      ComputeTableWidthMetrics(AContext, AModel, block, static_cast<float>(T), ACellAvailableWidth);
  // A table is never narrower than its columns' least widths, whatever width it declares.
  double target = std::min<double>(std::max<double>(T, metrics.UsedMinWidth), metrics.AssignableWidth);
  // Reached when there is neither a table width nor any minimum; the columns then share the
  // assignable floor of 80.
  if (target <= 0) target = std::max(0.0f, metrics.AssignableWidth);
  // Built anew because the metrics resolved theirs against the cap, while the solver needs them
  // for the final target without the spacing.
  const THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(
      AContext, AModel, AModel.ColumnMinHints, AModel.ColumnMinPercentHints, hints, AModel.ColumnPercentHints,
      AFixedLayout, APresentation, static_cast<float>(target), ACellAvailableWidth);
  return SolveColumnConstraintWidths(constraints, AFixedLayout, static_cast<float>(target), AWidenPercents);
}
