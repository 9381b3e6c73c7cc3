// The table width solver: width levels, percent normalisation and fitting, surplus, shrinking.
#include "htmlviewer/tables/uHtmlViewerTableSolver.h"

#include <algorithm>
#include <cmath>

namespace zef::html::detail_table_solver {

using TLevel = std::vector<double>;

// Widths that are not finite or below 0 count as not given.
THtmlTableColumnConstraints Sanitized(const THtmlTableColumnConstraints& AConstraints) {
  THtmlTableColumnConstraints copy = AConstraints;
  for (THtmlTableColumnConstraint& c : copy) {
    for (float* f : {&c.MinWidth, &c.MaxContentWidth, &c.FixedWidth, &c.PercentWidth, &c.SpecifiedWidth,
                     &c.IntrinsicPercentWidth, &c.LayoutMinWidthFloor, &c.FixedCellChrome})
      *f = static_cast<float>(HtmlTableWidthOrZero(*f));
  }
  return copy;
}

bool IsFixed(const THtmlTableColumnConstraint& C) { return C.HasFixedWidth; }
bool IsUnsizedInFixedLayout(const THtmlTableColumnConstraint& C) {
  return !C.IsPhantom && !C.HasFixedWidth && !(C.PercentWidth > 0) && !(C.SpecifiedWidth > 0);
}
// Every seeded column carries an intrinsic percent width of at least its minimum; a declared
// percent makes a percent column whether or not a declaration seeded it.
bool IsPercentClass(const THtmlTableColumnConstraint& C) {
  return !C.IsPhantom && !C.HasFixedWidth && (C.PercentWidth > 0 || (C.Seeded && C.IntrinsicPercentWidth > 0));
}
bool IsSpecifiedClass(const THtmlTableColumnConstraint& C) {
  return !C.IsPhantom && !C.HasFixedWidth && C.Seeded && !(C.PercentWidth > 0 || C.IntrinsicPercentWidth > 0) &&
         C.SpecifiedWidth > 0;
}
bool IsAutoClass(const THtmlTableColumnConstraint& C) {
  return !C.IsPhantom && !C.HasFixedWidth && !IsPercentClass(C) && !IsSpecifiedClass(C);
}

// Growth toward the content preferred level and toward the maximum level.
void GrowthFactors(const THtmlTableColumnConstraint& C, double& AContent, double& AExpanded) {
  if (C.IsPhantom) {
    AContent = AExpanded = 0;
  } else if (C.Seeded && C.SpecifiedWidth > 0 && C.PercentWidth > 0) {
    AContent = 0.22, AExpanded = 0.12;
  } else if (C.Seeded && C.SpecifiedWidth > 0) {
    AContent = 0, AExpanded = 0.08;
  } else if (C.Seeded && (C.PercentWidth > 0 || C.IntrinsicPercentWidth > 0)) {
    AContent = 0.26, AExpanded = 0.15;
  } else {
    AContent = 0.68, AExpanded = 1;
  }
}

double Sum(const TLevel& L) {
  double s = 0;
  for (double w : L) s += std::max(0.0, w);
  return s;
}

TLevel ToDouble(const THtmlTableColumnWidths& W) { return TLevel(W.begin(), W.end()); }
THtmlTableColumnWidths ToFloat(const TLevel& L) {
  THtmlTableColumnWidths out(L.size());
  for (size_t i = 0; i < L.size(); ++i) out[i] = static_cast<float>(L[i]);
  return out;
}

double AtOr(const THtmlTableColumnWidths& L, size_t I, double AFallback) {
  return I < L.size() ? static_cast<double>(L[I]) : AFallback;
}

void Levels(const THtmlTableColumnConstraints& C, bool AFixed, double A, TLevel& L0, TLevel& L1, TLevel& L2,
            TLevel& L5) {
  const size_t n = C.size();
  L0.assign(n, 0), L1.assign(n, 0), L2.assign(n, 0), L5.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const THtmlTableColumnConstraint& c = C[i];
    L0[i] = std::max<double>(ColumnShrinkFloor(c, kHtmlTableShrinkBaseFloor), IsFixed(c) ? c.FixedWidth : c.MinWidth);
    L1[i] = std::max<double>(L0[i], c.IntrinsicPercentWidth);
    if (c.PercentWidth > 0) L1[i] = std::max(L1[i], A * c.PercentWidth / 100.0);
    // A fixed layout reads no content: a column of no width asks for nothing, it takes a share of
    // what the declared columns leave.
    if (AFixed && IsUnsizedInFixedLayout(c)) L0[i] = L1[i] = 0;
  }
  if (!AFixed) {
    const double s0 = Sum(L0), s1 = Sum(L1);
    if (s1 > A && s0 < s1 && s0 < A) {
      double slack = 0;
      for (size_t i = 0; i < n; ++i)
        if (!IsFixed(C[i])) slack += std::max(0.0, L1[i] - L0[i]);
      if (slack > 0) {
        const double f = std::clamp((A - s0) / slack, 0.0, 1.0);
        for (size_t i = 0; i < n; ++i)
          if (!IsFixed(C[i])) L1[i] = L0[i] + std::max(0.0, L1[i] - L0[i]) * f;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    L2[i] = std::max<double>(L1[i], C[i].SpecifiedWidth);
    L5[i] = std::max<double>(L2[i], C[i].MaxContentWidth);
  }
}

TLevel ContentLevel(const THtmlTableColumnConstraints& C, const TLevel& L0, const TLevel& L1, const TLevel& L2) {
  TLevel L3(C.size());
  for (size_t i = 0; i < C.size(); ++i) {
    const THtmlTableColumnConstraint& c = C[i];
    const double base = i < L2.size()   ? L2[i]
                        : i < L1.size() ? L1[i]
                        : i < L0.size() ? L0[i]
                                        : std::max<double>(kHtmlTableShrinkBaseFloor, c.MinWidth);
    const double d = std::max<double>(base, c.MaxContentWidth);
    double factor = 0, expanded = 0;
    GrowthFactors(c, factor, expanded);
    L3[i] = IsFixed(c) ? std::max<double>(base, c.FixedWidth) : std::max(base, std::min(d, base + (d - base) * factor));
  }
  return L3;
}

TLevel ExpandedLevel(const THtmlTableColumnConstraints& C, const TLevel& L3, const TLevel& L5) {
  TLevel L4(C.size());
  for (size_t i = 0; i < C.size(); ++i) {
    const THtmlTableColumnConstraint& c = C[i];
    const double base = i < L3.size() ? L3[i] : std::max<double>(kHtmlTableShrinkBaseFloor, c.MinWidth);
    const double maximum = i < L5.size() ? L5[i] : base;
    double factor = 0, expanded = 0;
    GrowthFactors(c, factor, expanded);
    L4[i] = IsFixed(c) ? std::max(base, maximum)
                       : std::max(base, std::min(maximum, base + std::max(0.0, maximum - base) * expanded));
  }
  return L4;
}

void Surplus(const THtmlTableColumnConstraints& C, TLevel& W, double ASurplus) {
  if (C.size() != W.size() || !(ASurplus > 0)) return;
  const size_t n = C.size();
  std::vector<double> weights(n, 0);
  auto tryClass = [&](auto AIs, auto AWeight) {
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      weights[i] = AIs(C[i]) ? std::max(1.0, AWeight(i)) : 0;
      total += weights[i];
    }
    if (total <= 0) return false;
    for (size_t i = 0; i < n; ++i) W[i] += ASurplus * weights[i] / total;
    return true;
  };
  if (tryClass(IsAutoClass, [&](size_t i) {
        const double diff = C[i].MaxContentWidth - W[i];
        return diff <= 0.01 ? static_cast<double>(C[i].MaxContentWidth) : diff;
      }))
    return;
  // Every seeded column carries an intrinsic percent width of at least its minimum, so only a
  // declared percent makes a percent column here. Columns of declared widths then share in
  // proportion to those widths, as browsers do: a 20 px spacer beside two 270 px columns takes
  // 20/560 of the surplus, not a third.
  if (tryClass([](const THtmlTableColumnConstraint& c) { return IsPercentClass(c) && c.PercentWidth > 0; },
               [&](size_t i) { return C[i].PercentWidth + C[i].IntrinsicPercentWidth * 0.01; }))
    return;
  if (tryClass(
          [](const THtmlTableColumnConstraint& c) {
            return !c.IsPhantom && !c.HasFixedWidth && c.Seeded && !(c.PercentWidth > 0) && c.SpecifiedWidth > 0;
          },
          [&](size_t i) { return static_cast<double>(C[i].SpecifiedWidth); }))
    return;
  if (tryClass([](const THtmlTableColumnConstraint& c) { return !c.IsPhantom; }, [&](size_t i) { return W[i]; }))
    return;
  for (size_t i = 0; i < n; ++i) W[i] += ASurplus / static_cast<double>(n);
}

void TowardLevel(const THtmlTableColumnConstraints& C, TLevel& W, const TLevel& L, double A, bool ASpareFixed) {
  if (W.empty() || L.size() != W.size()) return;
  const double d = Sum(W);
  if (!(d > A)) return;
  const bool haveFloors = C.size() == W.size();
  std::vector<double> lower(W.size());
  double room = 0;
  for (size_t i = 0; i < W.size(); ++i) {
    const double floor = haveFloors ? ColumnShrinkFloor(C[i], kHtmlTableShrinkBaseFloor) : kHtmlTableShrinkBaseFloor;
    lower[i] = std::min(W[i], std::max(floor, L[i]));
    const bool shrinkable = W[i] > lower[i] && !(ASpareFixed && haveFloors && IsFixed(C[i]));
    if (!shrinkable) lower[i] = W[i];
    room += W[i] - lower[i];
  }
  if (room <= 0) return;
  for (size_t i = 0; i < W.size(); ++i)
    if (W[i] > lower[i]) W[i] = std::max(lower[i], W[i] - (W[i] - lower[i]) * (d - A) / room);
}

// A fixed layout's columns of no width have no floor (AFixed).
void ToTarget(const THtmlTableColumnConstraints& C, TLevel& W, double A, float ABase, bool AFixed = false) {
  const bool haveFloors = C.size() == W.size();
  auto floorOf = [&](size_t i) {
    if (!haveFloors) return static_cast<double>(ABase);
    return AFixed && IsUnsizedInFixedLayout(C[i]) ? 0.0 : ColumnShrinkFloor(C[i], ABase);
  };
  for (int pass = 0; pass < 2; ++pass) {
    const double sum = Sum(W);
    if (!(sum > A)) return;
    double room = 0;
    for (size_t i = 0; i < W.size(); ++i) {
      const bool spared = pass == 0 && haveFloors && IsFixed(C[i]);
      if (!spared && W[i] > floorOf(i)) room += W[i] - floorOf(i);
    }
    if (room <= 0) continue;
    for (size_t i = 0; i < W.size(); ++i) {
      const bool spared = pass == 0 && haveFloors && IsFixed(C[i]);
      if (!spared && W[i] > floorOf(i)) W[i] = std::max(floorOf(i), W[i] - (W[i] - floorOf(i)) * (sum - A) / room);
    }
  }
  const double sum = Sum(W);
  if (sum > A && sum > 0)
    for (size_t i = 0; i < W.size(); ++i) W[i] = std::max(floorOf(i), W[i] * A / sum);
}

TLevel SolveFixed(const THtmlTableColumnConstraints& C, double A, bool AWidenPercents) {
  TLevel L0, L1, L2, L5;
  Levels(C, true, A, L0, L1, L2, L5);
  TLevel W = L2;
  const double s = Sum(W);
  // Declared columns keep their widths; what the fixed and percent columns leave is shared by
  // the columns that take a share, so the table is filled.
  double declared = 0;
  size_t raised = 0, free = 0;
  for (size_t i = 0; i < C.size(); ++i) {
    if (IsFixed(C[i])) {
      declared += W[i];
      continue;
    }
    ++free;
    if (C[i].PercentWidth > 0)
      declared += W[i];
    else
      ++raised;
  }
  if (s < A && free > 0 && raised > 0) {
    const double share = std::max(0.0, A - declared) / static_cast<double>(raised);
    for (size_t i = 0; i < C.size(); ++i)
      if (!IsFixed(C[i]) && !(C[i].PercentWidth > 0)) W[i] = std::max(W[i], share);
  }
  // Percent columns that ask more than the pixel columns leave share what is left in proportion
  // to what they ask, their share of the table and the cells' paddings on top (50 %, 100 %, 50 %
  // of 600 px are 150, 300 and 150 px; 40 % and 60 % with 40 px of paddings each 247 and 353).
  // (The ask leaves out the floor a column of no content is given: a 1 % divider asks 1 %.)
  if (s > A && free > 0 && raised == 0) {
    const auto ask = [&](size_t i) {
      return A * C[i].PercentWidth / 100.0 + C[i].FixedCellChrome;
    };
    double fixedSum = 0, percentSum = 0, asked = 0;
    for (size_t i = 0; i < C.size(); ++i) {
      if (IsFixed(C[i])) fixedSum += W[i];
      else percentSum += C[i].PercentWidth, asked += ask(i);
    }
    if (fixedSum < A && percentSum > 0)
      for (size_t i = 0; i < C.size(); ++i)
        if (!IsFixed(C[i]))
          W[i] = asked > 0 ? (A - fixedSum) * ask(i) / asked : (A - fixedSum) * C[i].PercentWidth / percentSum;
  }
  // Where the pixel widths and the percentages ask for the whole table, columns of no width get
  // nothing and the percent columns share what the pixel columns leave, as above (70 %, 50 %, auto
  // of 500 px are 292, 208 and 0 px); their content does not widen a fixed table's columns.
  if (raised > 0 && free > raised) {
    double fixedSum = 0, percentSum = 0;
    for (size_t i = 0; i < C.size(); ++i) {
      if (IsFixed(C[i])) fixedSum += W[i];
      else if (C[i].PercentWidth > 0) percentSum += C[i].PercentWidth;
    }
    if (fixedSum < A && percentSum > 0 && fixedSum + A * percentSum / 100 >= A) {
      for (size_t i = 0; i < C.size(); ++i)
        if (!IsFixed(C[i])) W[i] = C[i].PercentWidth > 0 ? (A - fixedSum) * C[i].PercentWidth / percentSum : 0;
      return W;
    }
  }
  // With no column to take a share, what the declared columns leave widens the pixel columns in
  // proportion to their widths; percent columns keep their share. Of percent columns only, those
  // are widened in proportion to their widths (10 % and 30 % of 600 px are 150 and 450 px).
  if (s < A && raised == 0) {
    double pixels = 0, percents = 0;
    for (size_t i = 0; i < C.size(); ++i) {
      if (!C[i].IsPhantom && IsFixed(C[i])) pixels += W[i];
      else if (!C[i].IsPhantom && C[i].PercentWidth > 0) percents += W[i];
    }
    const bool byPixels = pixels > 0;
    const double base = byPixels ? pixels : AWidenPercents ? percents : 0;
    if (base > 0) {
      const double f = (A - s + base) / base;
      for (size_t i = 0; i < C.size(); ++i)
        if (!C[i].IsPhantom && (byPixels ? IsFixed(C[i]) : !IsFixed(C[i]) && C[i].PercentWidth > 0)) W[i] *= f;
    }
  }
  ToTarget(C, W, A, kHtmlTableShrinkBaseFloor, true);
  return W;
}

TLevel SolveAuto(THtmlTableColumnConstraints& C, double A) {
  const size_t n = C.size();
  NormalizePercentColumns(C, static_cast<float>(A));
  // A column of a declared percent would like that share of the table, never its content's width
  // on one line: longer text wraps inside it, and the room above goes to the other columns.
  for (THtmlTableColumnConstraint& c : C)
    if (!c.IsPhantom && !IsFixed(c) && c.PercentWidth > 0) c.MaxContentWidth = std::min(c.MaxContentWidth, c.MinWidth);
  TLevel L[6];
  Levels(C, false, A, L[0], L[1], L[2], L[5]);
  L[3] = ContentLevel(C, L[0], L[1], L[2]);
  L[4] = ExpandedLevel(C, L[3], L[5]);
  double S[6];
  for (int k = 0; k < 6; ++k) S[k] = Sum(L[k]);
  TLevel W;
  if (A <= S[0]) {
    W = L[0];
  } else {
    int found = -1;
    for (int k = 1; k <= 5 && found < 0; ++k)
      if (S[k] > S[k - 1] && A <= S[k]) found = k;
    if (found < 0) {
      W = L[5];
      Surplus(C, W, A - Sum(W));
    } else {
      // Between two levels every column moves the same part of its own step, so each grows in
      // proportion to the room it would still like. The step grows (S[found] > S[found - 1]), so
      // its true size divides safely; a floor of 1 px would leave a step under 1 px short.
      W.assign(n, 0);
      const double r = (A - S[found - 1]) / (S[found] - S[found - 1]);
      for (size_t i = 0; i < n; ++i) W[i] = L[found - 1][i] + (L[found][i] - L[found - 1][i]) * r;
    }
  }
  // Columns below their minimum take it back from the columns above theirs.
  double deficit = 0, excess = 0;
  for (size_t i = 0; i < n; ++i) {
    if (W[i] < L[0][i])
      deficit += L[0][i] - W[i];
    else
      excess += W[i] - L[0][i];
  }
  if (deficit > 0 && deficit <= excess + 0.01) {
    for (size_t i = 0; i < n; ++i) {
      if (W[i] < L[0][i])
        W[i] = L[0][i];
      else if (excess > 0)
        W[i] = std::max(L[0][i], W[i] - (W[i] - L[0][i]) * deficit / excess);
    }
  }
  TowardLevel(C, W, L[2], A, true);
  TowardLevel(C, W, L[1], A, true);
  TowardLevel(C, W, L[0], A, false);
  ToTarget(C, W, A, kHtmlTableShrinkBaseFloor);
  return W;
}

}  // namespace zef::html::detail_table_solver

using namespace zef::html::detail_table_solver;

float ColumnShrinkFloor(const THtmlTableColumnConstraint& C, float ABaseFloor) {
  if (C.IsPhantom) return 0;
  float v = ABaseFloor;
  if (C.LayoutMinWidthFloor > 0 && C.LayoutMinWidthFloor < v) v = C.LayoutMinWidthFloor;
  if (C.HasFixedWidth && C.FixedWidth > 0) return std::min(v, std::max(1.0f, C.FixedWidth));
  if (C.Seeded && C.SpecifiedWidth > 0 && C.SpecifiedWidth < v) return std::max(1.0f, C.SpecifiedWidth);
  return v;
}

float SumColumnWidths(const THtmlTableColumnWidths& AWidths) {
  double s = 0;
  for (float w : AWidths) s += HtmlTableWidthOrZero(w);
  return static_cast<float>(s);
}

void NormalizePercentColumns(THtmlTableColumnConstraints& C, float AAvailableWidth) {
  double sum = 0;
  size_t first = C.size();
  for (size_t i = 0; i < C.size(); ++i) {
    if (IsFixed(C[i]) || !(C[i].PercentWidth > 0)) continue;
    sum += C[i].PercentWidth;
    if (first == C.size()) first = i;
  }
  if (!(sum > 100)) return;
  const double p1 = std::min(100.0, static_cast<double>(C[first].PercentWidth));
  const bool keepFirst = p1 > 0 && p1 < 100 && sum - p1 > 0;
  const double scale = keepFirst ? (100 - p1) / (sum - p1) : 100 / sum;
  for (size_t i = first; i < C.size(); ++i) {
    if (IsFixed(C[i]) || !(C[i].PercentWidth > 0)) continue;
    C[i].PercentWidth = static_cast<float>(i == first ? p1 : C[i].PercentWidth * scale);
    if (AAvailableWidth > 0)
      C[i].IntrinsicPercentWidth =
          static_cast<float>(std::max<double>(C[i].MinWidth, AAvailableWidth * C[i].PercentWidth / 100.0));
  }
}

void BuildColumnWidthLevels(const THtmlTableColumnConstraints& AConstraints, bool AFixedLayout,
                            THtmlTableColumnWidths& AMinimum, THtmlTableColumnWidths& APercent,
                            THtmlTableColumnWidths& ASoftPreferred, THtmlTableColumnWidths& AMaximum,
                            float AAvailableWidth) {
  TLevel L0, L1, L2, L5;
  Levels(Sanitized(AConstraints), AFixedLayout, HtmlTableWidthOrZero(AAvailableWidth), L0, L1, L2, L5);
  AMinimum = ToFloat(L0), APercent = ToFloat(L1), ASoftPreferred = ToFloat(L2), AMaximum = ToFloat(L5);
}

void BuildSoftColumnWidths(const THtmlTableColumnConstraints& AConstraints, const THtmlTableColumnWidths& AMinimum,
                           const THtmlTableColumnWidths& APercent, const THtmlTableColumnWidths& ASoftPreferred,
                           THtmlTableColumnWidths& AContentPreferred) {
  AContentPreferred =
      ToFloat(ContentLevel(Sanitized(AConstraints), ToDouble(AMinimum), ToDouble(APercent), ToDouble(ASoftPreferred)));
}

void BuildContentColumnWidths(const THtmlTableColumnConstraints& AConstraints,
                              const THtmlTableColumnWidths& AContentPreferred, const THtmlTableColumnWidths& AMaximum,
                              THtmlTableColumnWidths& AExpanded) {
  AExpanded = ToFloat(ExpandedLevel(Sanitized(AConstraints), ToDouble(AContentPreferred), ToDouble(AMaximum)));
}

THtmlTableColumnWidths BuildIntrinsicPreferredColumnWidths(const THtmlTableColumnConstraints& AConstraints,
                                                           const THtmlTableColumnWidths& AMinimum) {
  const THtmlTableColumnConstraints C = Sanitized(AConstraints);
  THtmlTableColumnWidths out(C.size());
  const bool fits = AMinimum.size() == C.size();
  for (size_t i = 0; i < C.size(); ++i) {
    const THtmlTableColumnConstraint& c = C[i];
    double w = fits ? HtmlTableWidthOrZero(AMinimum[i])
                    : std::max<double>(kHtmlTableShrinkBaseFloor, IsFixed(c) ? c.FixedWidth : c.MinWidth);
    w = std::max<double>({w, c.IntrinsicPercentWidth, c.SpecifiedWidth});
    // Normalised constraints carry their minimum as a declared and a percent width: only a column
    // that no declaration gave a width lacks both.
    if (!c.Seeded || (c.SpecifiedWidth <= 0 && c.IntrinsicPercentWidth <= 0))
      w = std::max<double>(w, c.MaxContentWidth);
    out[i] = static_cast<float>(w);
  }
  return out;
}

void DistributeTableSurplus(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                            double ASurplus) {
  TLevel W = ToDouble(AWidths);
  Surplus(Sanitized(AConstraints), W, ASurplus);
  AWidths = ToFloat(W);
}

void ShrinkColumnsTowardLevel(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                              const THtmlTableColumnWidths& ALevel, double AAvailable, bool ASpareFixed) {
  TLevel W = ToDouble(AWidths);
  TowardLevel(Sanitized(AConstraints), W, ToDouble(ALevel), AAvailable, ASpareFixed);
  AWidths = ToFloat(W);
}

void ShrinkColumnsToTarget(const THtmlTableColumnConstraints& AConstraints, THtmlTableColumnWidths& AWidths,
                           double AAvailable, float ABaseFloor) {
  TLevel W = ToDouble(AWidths);
  ToTarget(Sanitized(AConstraints), W, AAvailable, ABaseFloor);
  AWidths = ToFloat(W);
}

THtmlTableColumnWidths SolveColumnConstraintWidths(const THtmlTableColumnConstraints& AConstraints, bool AFixedLayout,
                                                   float AAvailableWidth, bool AWidenPercents) {
  if (AConstraints.empty()) return {};
  THtmlTableColumnConstraints copy = Sanitized(AConstraints);
  const double a = HtmlTableWidthOrZero(AAvailableWidth);
  return ToFloat(AFixedLayout ? SolveFixed(copy, a, AWidenPercents) : SolveAuto(copy, a));
}
