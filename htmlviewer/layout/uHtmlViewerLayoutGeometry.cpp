/*
 * Turns paddings, borders and percentages into pixel sizes for layout cells and blocks.
 * Percentages are folded into the pixel fields against a width and then zeroed, so a second pass
 * adds nothing. For cells, a scope object can register a table width as the percentage base in a
 * mutex-guarded map; CellPercentPaddingBasis reads it back and otherwise falls back to the cell's
 * own width. That lookup has to precede the folding, since a cell whose percentages are cleared no
 * longer consults the map.
 */
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <type_traits>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

namespace {

// The constant comes first on purpose: std::max returns its first argument when the comparison
// fails, so NaN also ends up as 0.
double NotBelowZero(float v) { return std::max(0.0, static_cast<double>(v)); }

// The padding percentages stand beside the lengths in a cell and in a block's rare group; they
// are folded in and then cleared.
template <typename TBox, typename TPercents>
void ResolvePaddings(TBox& ABox, TPercents& P, float AWidth) {
  // Top and bottom percentages are taken of the width too, not of a height.
  ABox.PaddingLeft = ResolvePxPlusPercent(ABox.PaddingLeft, P.PaddingLeftPercent, AWidth);
  ABox.PaddingTop = ResolvePxPlusPercent(ABox.PaddingTop, P.PaddingTopPercent, AWidth);
  ABox.PaddingRight = ResolvePxPlusPercent(ABox.PaddingRight, P.PaddingRightPercent, AWidth);
  ABox.PaddingBottom = ResolvePxPlusPercent(ABox.PaddingBottom, P.PaddingBottomPercent, AWidth);
  // A const percentage source can only be read, so the clearing is compiled out for it.
  if constexpr (!std::is_const_v<TPercents>) {
    P.PaddingLeftPercent = 0;
    P.PaddingTopPercent = 0;
    P.PaddingRightPercent = 0;
    P.PaddingBottomPercent = 0;
  }
}

}  // namespace

float SumBoxEdges(float APaddingLeft, float APaddingRight, float ABorderWidth) {
  return static_cast<float>(NotBelowZero(APaddingLeft) + NotBelowZero(APaddingRight) + 2.0 * NotBelowZero(ABorderWidth));
}

float HorizontalBorderWidth(float ABorderWidth, const THtmlBorderEdges& AEdges, const THtmlBorderSideWidths& ASides) {
  const double all = NotBelowZero(ABorderWidth);
  if (!(all > 0)) return 0;
  // An empty edge set stands for a border on both sides, not for none.
  if (AEdges.Empty()) return static_cast<float>(2 * all);
  const auto side = [&](THtmlBorderEdge AEdge) {
    if (!AEdges.Contains(AEdge)) return 0.0;
    const float w = ASides[static_cast<size_t>(AEdge)];
    // A side without its own width takes the common one: with a common width of 2, left listed at
    // 5 and right listed at 0 give 5 + 2 = 7.
    return w > 0 ? static_cast<double>(w) : all;
  };
  return static_cast<float>(side(hbeLeft) + side(hbeRight));
}

void AddBoxEdgesToWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, THtmlBoxSizingKind ABoxSizing,
                         float APaddingLeft, float APaddingRight, float ABorderLeftRight) {
  if (ABoxSizing != mbxContentBox) return;
  const float edges =
      static_cast<float>(NotBelowZero(APaddingLeft) + NotBelowZero(APaddingRight) + NotBelowZero(ABorderLeftRight));
  if (!(edges > 0)) return;
  // Widths of 0 or less stay as they are, so an unset one does not turn into a real limit. With
  // paddings of 10 and 10 and borders of 2, a width of 100 becomes 122.
  for (float* w : {&AMinWidthPx, &AWidthPx, &AMaxWidthPx})
    if (*w > 0) *w = static_cast<float>(static_cast<double>(*w) + edges);
}

float ResolvePxPlusPercent(float APx, float APercent, float ABase) {
  // Pixels below 0 come only beside a percentage (calc(5% - 2px)): it is the sum that may not be.
  const double share = NotBelowZero(ABase) * NotBelowZero(APercent) * 0.01;
  // For -2px plus 5% of 200 the share is 10 and the result 8; on a base of 20 the sum is -1 and
  // becomes 0.
  return static_cast<float>(NotBelowZero(static_cast<float>((share > 0 ? APx : NotBelowZero(APx)) + share)));
}

void ResolveCellPercentPaddings(THtmlLayoutCell& ACell, float AWidth) { ResolvePaddings(ACell, ACell, AWidth); }

namespace {
// Cells may be measured on any thread while their table is solved.
std::mutex GPercentBasisLock;
// Callers hold GPercentBasisLock while they use the map. It is never deleted, so it stays usable
// during static destruction.
std::unordered_map<const THtmlLayoutCell*, float>& PercentBases() {
  static auto* map = new std::unordered_map<const THtmlLayoutCell*, float>;
  return *map;
}
bool HasPercentPadding(const THtmlLayoutCell& C) {
  return C.PaddingLeftPercent > 0 || C.PaddingTopPercent > 0 || C.PaddingRightPercent > 0 || C.PaddingBottomPercent > 0;
}
}  // namespace

void THtmlCellPercentBasisScope::Add(const THtmlLayoutCell& ACell, float ATableWidth) {
  if (!HasPercentPadding(ACell) || !std::isfinite(ATableWidth) || !(ATableWidth > 0)) return;
  std::lock_guard guard(GPercentBasisLock);
  auto& map = PercentBases();
  const auto it = map.find(&ACell);
  // Stored widths are above 0, so -1 can mark a cell that had no entry before.
  FPrevious.emplace_back(&ACell, it == map.end() ? -1.0f : it->second);
  map[&ACell] = ATableWidth;
}

THtmlCellPercentBasisScope::~THtmlCellPercentBasisScope() {
  std::lock_guard guard(GPercentBasisLock);
  auto& map = PercentBases();
  // Undone newest first, so a cell added twice gets back its state from before the first call:
  // after adding 300 and then 400, 300 is restored and then erased.
  for (auto it = FPrevious.rbegin(); it != FPrevious.rend(); ++it) {
    if (it->second < 0) map.erase(it->first);
    else map[it->first] = it->second;
  }
}

float CellPercentPaddingBasis(const THtmlLayoutCell& ACell, float ACellWidth) {
  if (!HasPercentPadding(ACell)) return ACellWidth;
  std::lock_guard guard(GPercentBasisLock);
  const auto& map = PercentBases();
  const auto it = map.find(&ACell);
  return it == map.end() ? ACellWidth : it->second;
}

bool HasBlockPercentMargins(const THtmlLayoutBlock& B) {
  return B.Rare->MarginLeftPercent != 0 || B.Rare->MarginTopPercent != 0 || B.Rare->MarginRightPercent != 0 ||
         B.Rare->MarginBottomPercent != 0;
}

void ResolveBlockPercentPaddings(THtmlLayoutBlock& ABlock, float AWidth) {
  // A block without its own rare group is read through the const path, with nothing to clear.
  if (THtmlLayoutRareFields* r = ABlock.Rare.Held()) ResolvePaddings(ABlock, *r, AWidth);
  else ResolvePaddings(ABlock, *ABlock.Rare, AWidth);
  if (!HasBlockPercentMargins(ABlock)) return;
  // Margins are signed: a negative percentage pulls the box out as a negative length does.
  THtmlLayoutRareFields& r = ABlock.Rare.Mut();
  const double base = NotBelowZero(AWidth) * 0.01;
  const auto fold = [base](float& APx, float& APercent) {
    // With a width of 200, 4px and -5% give 4 - 10 = -6, which is kept.
    APx = static_cast<float>(static_cast<double>(APx) + base * APercent);
    APercent = 0;
  };
  if (!ABlock.MarginLeftAuto) fold(ABlock.MarginLeft, r.MarginLeftPercent);
  if (!ABlock.MarginRightAuto) fold(ABlock.MarginRight, r.MarginRightPercent);
  fold(ABlock.MarginTop, r.MarginTopPercent);
  fold(ABlock.MarginBottom, r.MarginBottomPercent);
  // An auto margin skipped the fold, so its percentage is dropped here without being applied.
  r.MarginLeftPercent = r.MarginRightPercent = 0;
}
