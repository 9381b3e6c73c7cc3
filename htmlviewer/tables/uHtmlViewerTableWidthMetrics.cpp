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

constexpr float kPresentationMinCappedWidth = 80, kOrdinaryMinCappedWidth = 120;
// Column hints within this share of the width (at least 4 px) describe the whole table.
constexpr double kHintToleranceShare = 0.04, kHintTolerance = 4;

double TableChrome(const THtmlLayoutBlock& B) {
  return HtmlTableWidthOrZero(B.PaddingLeft) + HtmlTableWidthOrZero(B.PaddingRight) +
         2 * HtmlTableWidthOrZero(B.BorderWidth);
}

double AddTableContentBoxChrome(const THtmlLayoutBlock& B, double AValue) {
  if (B.BoxSizingKind != mbxContentBox || !(AValue > 0)) return AValue;
  return AValue + std::max(0.0, TableChrome(B));
}

bool NotBlank(const std::u16string& AText) { return !TrimmedView(AText).empty(); }

}  // namespace zef::html::detail_table_metrics

using namespace zef::html::detail_table_metrics;

float SumColumnWidthsWithSpacing(const THtmlTableColumnWidths& AWidths, float ACellSpacing) {
  double sum = SumColumnWidths(AWidths);
  if (AWidths.size() >= 2) sum += static_cast<double>(AWidths.size() - 1) * HtmlTableWidthOrZero(ACellSpacing);
  return static_cast<float>(sum);
}

bool HasFullWidthContentRows(const THtmlTableModel& AModel) {
  if (AModel.Rows.size() <= 1 || AModel.ColumnCount <= 1) return false;
  std::set<int32_t> contentRows;
  bool fullWidth = false, mixed = false;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const THtmlLayoutCell& c = mc.Cell;
    const bool text = NotBlank(mc.CellText), runs = !c.Runs.empty();
    const bool image = NotBlank(c.ImageUrl), content = NotBlank(c.ContentHtml), nested = NotBlank(c.NestedHtml);
    if (runs || text || image || content || nested) contentRows.insert(mc.RowIndex);
    if (std::max(1, c.ColSpan) >= AModel.ColumnCount && (text || c.Runs.size() > 1 || image || content || nested))
      fullWidth = true;
    if (((text || runs) && image) || (content && (text || runs))) mixed = true;
  }
  if (!fullWidth) return false;
  if (contentRows.size() > 1 || mixed) return true;
  for (size_t r = 0; r < AModel.Rows.size(); ++r)
    if (GetTableRowOriginCells(AModel, static_cast<int32_t>(r)).size() > 1) return true;
  return false;
}

// The max-content width of an auto table with percent columns, as browsers size it: each percent
// column asks the table to be wide enough that its share holds its content, the other columns ask
// for what the percentages leave; percentages of 100 or more beside content columns ask for all
// the room. 0 where columns of declared pixel widths, spans or no content leave it open.
double PercentColumnsMaxWidth(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                              const THtmlTableColumnConstraints& C, float ACellAvailableWidth) {
  std::vector<double> widest(C.size(), 0);
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    if (mc.Cell.ColSpan > 1 || mc.ColumnIndex < 0 || static_cast<size_t>(mc.ColumnIndex) >= C.size()) return 0;
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(AContext, mc.Cell, ACellAvailableWidth, mn, mx, raw);
    double& w = widest[static_cast<size_t>(mc.ColumnIndex)];
    w = std::max({w, HtmlTableWidthOrZero(mn), HtmlTableWidthOrZero(mx)});
  }
  double percentSum = 0, estimate = 0, otherMax = 0, sumMax = 0;
  for (size_t i = 0; i < C.size(); ++i) {
    const THtmlTableColumnConstraint& c = C[i];
    if (c.IsPhantom) continue;
    if (c.Seeded || c.HasFixedWidth) return 0;
    const double max = std::max(widest[i], HtmlTableWidthOrZero(c.MinWidth));
    const double pct = HtmlTableWidthOrZero(c.PercentWidth);
    if (pct > 0) {
      percentSum += pct;
      estimate = std::max(estimate, max * 100.0 / pct);
    } else {
      otherMax += max;
    }
    sumMax += max;
  }
  if (!(percentSum > 0)) return 0;
  if (percentSum >= 100) return otherMax > 0 ? std::numeric_limits<double>::infinity() : std::max(estimate, sumMax);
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
  double cap = std::max<double>(P ? kPresentationMinCappedWidth : kOrdinaryMinCappedWidth, A);
  if (maxWidthPx > 0) cap = std::min(cap, maxWidthPx);
  const double maxByPercent = maxWidthPercent > 0 ? AddTableContentBoxChrome(B, A * maxWidthPercent / 100.0) : 0;
  if (maxByPercent > 0) cap = std::min(cap, maxByPercent);

  THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(
      AContext, AModel, B.Table->TableColumnMinHints, B.Table->TableColumnMinPercentHints, B.Table->TableColumnHints,
      B.Table->TableColumnPercentHints, F, P, static_cast<float>(cap), ACellAvailableWidth);
  if (!F) NormalizePercentColumns(constraints, static_cast<float>(cap));

  double percentSum = 0;
  for (const THtmlTableColumnConstraint& c : constraints) percentSum += HtmlTableWidthOrZero(c.PercentWidth);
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
  m.GridMinWidth = SumColumnWidthsWithSpacing(minimum, spacing);
  m.GridMaxWidth = SumColumnWidthsWithSpacing(maximum, spacing);
  m.IntrinsicPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(intrinsic, spacing));
  m.SoftPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(soft, spacing));
  m.ContentPreferredWidth = std::min(capF, SumColumnWidthsWithSpacing(content, spacing));

  double usedMin = m.GridMinWidth;
  if (minWidthPercent > 0) usedMin = std::max(usedMin, AddTableContentBoxChrome(B, A * minWidthPercent / 100.0));
  if (minWidthPx > 0) usedMin = std::max(usedMin, minWidthPx);
  const double declared =
      widthPercent > 0 ? AddTableContentBoxChrome(B, A * widthPercent / 100.0) : widthPx > 0 ? widthPx : 0.0;

  double used = 0;
  bool percentSized = false;
  if (declared > 0) {
    used = std::max(declared, usedMin);
  } else if (F) {
    used = std::max(std::min<double>(m.GridMaxWidth, A), usedMin);
  } else {
    size_t autoColumns = 0;
    for (const THtmlTableColumnConstraint& c : constraints)
      if (!c.HasFixedWidth && !(c.SpecifiedWidth > 0) && !(c.PercentWidth > 0) && !(c.IntrinsicPercentWidth > 0))
        ++autoColumns;
    const double a = static_cast<double>(autoColumns) / static_cast<double>(std::max<size_t>(1, constraints.size()));
    const double base = std::max(m.SoftPreferredWidth, m.IntrinsicPreferredWidth);
    double w = base + (m.ContentPreferredWidth - base) * (a * 0.75 + 0.25);
    if (P && pc > 0) w = std::max(w, cap * (pc * 0.18 + 0.78));
    if (ww) w = std::max(w, cap * (pc * 0.08 + 0.9));
    if (sw) w = std::max(w, cap);
    if (fw && m.ContentPreferredWidth > base) w = std::max(w, base + (m.ContentPreferredWidth - base) * 0.9);
    used = std::max(usedMin, std::min(A, std::max(base, w)));
    const double percentEstimate = PercentColumnsMaxWidth(AContext, AModel, constraints, ACellAvailableWidth);
    if (percentEstimate > 0) {
      const double gaps = constraints.size() > 1 ? static_cast<double>(constraints.size() - 1) * spacing : 0.0;
      used = std::max(usedMin, std::min(A, percentEstimate + gaps));
      percentSized = true;
    }
  }
  if (maxWidthPx > 0) used = std::min(used, maxWidthPx);
  if (maxWidthPercent > 0) used = std::min(used, AddTableContentBoxChrome(B, A * maxWidthPercent / 100.0));
  used = std::clamp(used, usedMin, std::max(usedMin, A));
  if (ww && !percentSized) used = std::max(used, std::min(A, cap * (pc * 0.06 + 0.92)));
  if (sw && !percentSized) used = std::max(used, std::min(A, cap));

  // Percent shares sized the table: no level of the shares of the whole room stands above it.
  if (percentSized)
    m.IntrinsicPreferredWidth = m.SoftPreferredWidth = m.ContentPreferredWidth = m.GridMaxWidth = static_cast<float>(used);
  m.PercentSized = percentSized;
  m.UsedMinWidth = static_cast<float>(usedMin);
  m.UsedWidth = static_cast<float>(used);
  const double gaps = constraints.size() > 1 ? static_cast<double>(constraints.size() - 1) * spacing : 0.0;
  m.AssignableWidth = static_cast<float>(std::max<double>(kHtmlTableMinAssignableWidth, used - gaps));
  return m;
}

THtmlTableColumnWidths SolveHtmlTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                  int32_t AColumnCount, const std::vector<float>& AColumnHints,
                                                  bool AFixedLayout, bool APresentation, float ATableWidth,
                                                  float ACellSpacing, float ACellAvailableWidth,
                                                  bool AWidenPercents) {
  const size_t hintCount = std::min<size_t>(AColumnHints.size(), kHtmlLayoutMaxColumns);
  const size_t n = std::max<size_t>(static_cast<size_t>(EffectiveTableColumnCount(AModel, AColumnCount)), hintCount);
  const double T = HtmlTableWidthOrZero(ATableWidth), spacing = HtmlTableWidthOrZero(ACellSpacing);
  if (hintCount >= n && T > 0) {
    double H = 0;
    bool allGiven = true;
    for (size_t i = 0; i < n && allGiven; ++i) {
      allGiven = HtmlTableWidthOrZero(AColumnHints[i]) > 0;
      H += HtmlTableWidthOrZero(AColumnHints[i]);
    }
    const double S = std::max(0.0, T - static_cast<double>(n - 1) * spacing);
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
  if (target <= 0) target = std::max(0.0f, metrics.AssignableWidth);
  const THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(
      AContext, AModel, AModel.ColumnMinHints, AModel.ColumnMinPercentHints, hints, AModel.ColumnPercentHints,
      AFixedLayout, APresentation, static_cast<float>(target), ACellAvailableWidth);
  return SolveColumnConstraintWidths(constraints, AFixedLayout, static_cast<float>(target), AWidenPercents);
}
