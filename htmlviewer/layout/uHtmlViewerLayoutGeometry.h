// Box arithmetic shared by the layout builder, the kernel and the scene: edge sums, content-box
// widths made border-box, and percentage paddings resolved once the containing width is known.
// Sums are formed in double precision and rounded to float once; negative inputs count as 0.
#pragma once

#include <utility>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"

struct THtmlLayoutBlock;
struct THtmlLayoutCell;

// Both paddings plus the border on both sides.
float SumBoxEdges(float APaddingLeft, float APaddingRight, float ABorderWidth);
// The left and right border together: each side its own width; a border on the top or bottom
// alone adds none.
float HorizontalBorderWidth(float ABorderWidth, const THtmlBorderEdges& AEdges, const THtmlBorderSideWidths& ASides);
// For a content box, adds the paddings and both side borders to each of the three widths that is
// set (above 0).
void AddBoxEdgesToWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, THtmlBoxSizingKind ABoxSizing,
                         float APaddingLeft, float APaddingRight, float ABorderLeftRight);
// max(0, Px) + max(0, Base) × max(0, Percent) / 100.
float ResolvePxPlusPercent(float APx, float APercent, float ABase);
// Folds the percentage paddings into the pixel paddings and clears them, so that a second call
// at another width changes nothing.
void ResolveCellPercentPaddings(THtmlLayoutCell& ACell, float AWidth);
// A cell's percentage paddings refer to its table's width: while a scope lives, the given cells
// (those with percentage paddings, by address) answer that width in CellPercentPaddingBasis;
// any other cell, its own width. Scopes nest; a cell stays registered until its scope ends.
class THtmlCellPercentBasisScope {
 public:
  THtmlCellPercentBasisScope() = default;
  ~THtmlCellPercentBasisScope();
  THtmlCellPercentBasisScope(const THtmlCellPercentBasisScope&) = delete;
  THtmlCellPercentBasisScope& operator=(const THtmlCellPercentBasisScope&) = delete;
  void Add(const THtmlLayoutCell& ACell, float ATableWidth);

 private:
  std::vector<std::pair<const THtmlLayoutCell*, float>> FPrevious;
};
float CellPercentPaddingBasis(const THtmlLayoutCell& ACell, float ACellWidth);
// The block's percentage paddings and the margin percentages the walk left, of AWidth.
void ResolveBlockPercentPaddings(THtmlLayoutBlock& ABlock, float AWidth);
bool HasBlockPercentMargins(const THtmlLayoutBlock& ABlock);
