// Row heights: cell measures, row-span surplus spread by originating rows, by the share of the
// non-empty rows of an automatic height, of all non-empty rows, or into the last row, and the
// stretch to the table's height.
#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"

#include <algorithm>
#include <cmath>

namespace zef::html::detail_row_heights {

// A cell over several rows, kept aside until the single-row cells have settled the row heights.
// SpanRows is already cut to the rows that exist.
struct TRowSpanMeasure {
  int32_t StartRow = 0;
  int32_t SpanRows = 0;
  float DesiredHeight = 0;
};

// A measurer's answer that is not finite or below 0 counts as 0.
float SaneHeight(float AValue) { return std::isfinite(AValue) && AValue > 0 ? AValue : 0; }

bool RowOriginatesRowSpan(const THtmlLayoutBlock& ARow) {
  return std::any_of(ARow.CellItems.begin(), ARow.CellItems.end(),
                     [](const THtmlLayoutCell& c) { return !c.IsSpanContinuation && c.RowSpan >= 2; });
}

// A row of a set height, on itself or on one of its cells, takes a spanning cell's extra only
// where no row of an automatic height is there to take it.
bool RowIsConstrained(const THtmlLayoutBlock& ARow) {
  if (ARow.HeightPx > 0) return true;
  return std::any_of(ARow.CellItems.begin(), ARow.CellItems.end(), [](const THtmlLayoutCell& c) {
    return !c.IsSpanContinuation && c.RowSpan <= 1 && (c.HeightPx > 0 || c.RowHeightPx > 0);
  });
}

// Spreads the extra over the covered rows by the first rule that finds a target, changes AHeights
// in place and returns the name of that rule for the adjustment record. The caller must pass a
// span that lies within both vectors.
std::u16string DistributeRowSpanExtraHeight(const std::vector<THtmlLayoutBlock>& ARows, std::vector<float>& AHeights,
                                            int32_t AStart, int32_t ASpan, double AExtra) {
  // Written as a negation so that a NaN extra is turned away as well.
  if (!(AExtra > 0) || ASpan < 1) return u"none";
  std::vector<int32_t> originating, nonEmpty, unconstrained;
  double sum = 0, unconstrainedSum = 0;
  for (int32_t i = 0; i < ASpan; ++i) {
    const int32_t row = AStart + i;
    // The first row is skipped because it holds the spanning cell itself and would otherwise
    // qualify each time.
    if (i >= 1 && RowOriginatesRowSpan(ARows[row])) originating.push_back(row);
    if (AHeights[row] > 0) {
      nonEmpty.push_back(row);
      sum += AHeights[row];
      if (!RowIsConstrained(ARows[row])) {
        unconstrained.push_back(row);
        unconstrainedSum += AHeights[row];
      }
    }
  }
  // The last share takes the remainder, so the shares add up to the extra exactly.
  auto share = [&](const std::vector<int32_t>& ATargets, auto APart) {
    double left = AExtra;
    for (size_t k = 0; k < ATargets.size(); ++k) {
      // The part is worked out before its row grows and a row is listed once, so proportional
      // shares rest on the old heights, matching the sums taken above.
      const double part = k + 1 < ATargets.size() ? APart(ATargets[k]) : left;
      left -= part;
      AHeights[ATargets[k]] = static_cast<float>(AHeights[ATargets[k]] + part);
    }
  };
  if (!originating.empty()) {
    share(originating, [&](int32_t) { return AExtra / static_cast<double>(originating.size()); });
    return u"originating-rows";
  }
  // Applies only to a mix of set and automatic rows. With a set row of 20, automatic rows of 30
  // and 10 and an extra of 40, the automatic rows gain 30 and 10 and the set row nothing.
  if (!unconstrained.empty() && unconstrained.size() < nonEmpty.size() && unconstrainedSum > 0) {
    share(unconstrained, [&](int32_t ARow) { return AExtra * AHeights[ARow] / unconstrainedSum; });
    return u"proportional-unconstrained";
  }
  if (!nonEmpty.empty() && sum > 0) {
    share(nonEmpty, [&](int32_t ARow) { return AExtra * AHeights[ARow] / sum; });
    return u"proportional-nonempty";
  }
  // Reached when no covered row has a height yet, so there is no proportion to share by.
  const int32_t last = AStart + ASpan - 1;
  AHeights[last] = static_cast<float>(AHeights[last] + AExtra);
  return u"last-row";
}

}  // namespace zef::html::detail_row_heights

using namespace zef::html::detail_row_heights;

// Sizes 50, 60 and 70 from index 1 over two tracks with spacing 2 give 60 + 70 + 2 = 132. A count
// below 1 is taken as 1 and negative spacing as 0; the 64-bit arithmetic keeps start plus count
// from overflowing.
float SumTableSpanSize(const std::vector<float>& ASizes, int32_t AStart, int32_t ACount, float ASpacing) {
  const int64_t n = ACount > 0 ? ACount : 1;
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(AStart) + n - 1, static_cast<int64_t>(ASizes.size()) - 1);
  double sum = 0;
  for (int64_t i = std::max<int64_t>(0, AStart); i <= last; ++i) sum += ASizes[static_cast<size_t>(i)];
  if (n >= 2) sum += static_cast<double>(n - 1) * std::max(0.0f, ASpacing);
  return static_cast<float>(sum);
}

float ResolveTableRowBaseHeight(const THtmlLayoutBlock& ARow) {
  float h = std::max(0.0f, ARow.HeightPx);
  if (ARow.PaddingTop > 0 || ARow.PaddingBottom > 0) h = std::max(h, ARow.PaddingTop + ARow.PaddingBottom);
  // The cap comes last and so beats both the set height and the paddings: height 20, paddings 15
  // and 15 and a maximum of 25 give 25.
  if (ARow.HasMaxHeightPx && ARow.Rare->MaxHeightPx > 0) h = std::min(h, ARow.Rare->MaxHeightPx);
  return h;
}

// Works in two passes: the first raises each row to its single-row cells, the second compares
// spanning cells with those finished heights. Merging the passes would measure a surplus against
// rows that later cells still raise.
void SolveTableRowHeights(const THtmlTableCellHeightMeasureRef& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
                          const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
                          std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments, float ARowSpacing) {
  const float rowSpacing = ARowSpacing >= 0 ? ARowSpacing : ACellSpacing;
  ARowHeights.clear();
  AAdjustments.clear();
  const int32_t rowCount = static_cast<int32_t>(ARows.size());
  ARowHeights.reserve(ARows.size());
  for (const THtmlLayoutBlock& row : ARows) ARowHeights.push_back(ResolveTableRowBaseHeight(row));

  std::vector<TRowSpanMeasure> spans;
  for (int32_t r = 0; r < rowCount; ++r) {
    for (const THtmlLayoutCell& cell : ARows[r].CellItems) {
      const float width = SumTableSpanSize(AColumnWidths, cell.ColumnIndex, std::max(1, cell.ColSpan), ACellSpacing);
      // Without a measurer each cell counts as 0 and the rows keep their base heights.
      const float measured =
          AMeasure ? SaneHeight(AMeasure->MeasureCellHeight(cell, std::max(kTableRowCellMinMeasureWidth, width))) : 0;
      if (cell.IsSpanContinuation) continue;
      if (cell.RowSpan > 1) {
        // A span of 5 starting at row index 3 of 5 rows covers 2.
        const int32_t covered = std::min(cell.RowSpan, rowCount - r);
        if (covered >= 2 && measured > 0) spans.push_back({r, covered, measured});
        continue;
      }
      ARowHeights[r] = std::max(ARowHeights[r], measured);
    }
  }

  // Spans are handled in row order and each sees the growth made by earlier ones, so height
  // already added to a shared row is not added again.
  for (const TRowSpanMeasure& s : spans) {
    double current = 0;
    for (int32_t i = 0; i < s.SpanRows; ++i) {
      current += ARowHeights[s.StartRow + i];
      if (i + 1 < s.SpanRows) current += rowSpacing;
    }
    // Rows of 20 and 30 with spacing 2 make 52, so a cell of 80 leaves 28 to spread. If both rows
    // are automatic and no span starts in the second, they gain 11.2 and 16.8. A cell that already
    // fits leaves no record.
    if (!(s.DesiredHeight > current)) continue;
    const double surplus = s.DesiredHeight - current;
    std::u16string mode = DistributeRowSpanExtraHeight(ARows, ARowHeights, s.StartRow, s.SpanRows, surplus);
    AAdjustments.push_back({s.StartRow, s.SpanRows, s.DesiredHeight, static_cast<float>(current),
                            static_cast<float>(surplus), std::move(mode)});
  }
}

// Sizes 20 and 60 with spacing 4 use 84; a target of 100 leaves 16, shared as 4 and 12, giving 24
// and 72.
void DistributeTableExtraSize(std::vector<float>& ASizes, float ATarget, float ASpacing) {
  if (!(ATarget > 0) || ASizes.empty()) return;
  const size_t n = ASizes.size();
  double sum = 0;
  for (float v : ASizes) sum += std::max(0.0f, v);
  const double used = sum + static_cast<double>(n - 1) * std::max(0.0f, ASpacing);
  const double surplus = ATarget - used;
  if (!(surplus > 0)) return;
  double left = surplus;
  for (size_t i = 0; i < n; ++i) {
    const double base = std::max(0.0f, ASizes[i]);
    // Sizes that are all zero offer no proportion and get equal shares. The last entry takes what
    // is left, so rounding in the shares does not miss the target.
    const double share = i + 1 < n ? (sum > 0 ? surplus * base / sum : surplus / static_cast<double>(n)) : left;
    left -= share;
    ASizes[i] = static_cast<float>(base + share);
  }
}
