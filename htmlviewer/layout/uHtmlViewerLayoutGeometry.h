// Box arithmetic shared by the layout builder, the kernel and the scene: edge sums, content-box
// widths made border-box, and percentage paddings resolved once the containing width is known.
// Sums are formed in double precision and rounded to float once; negative inputs count as 0.
#pragma once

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
void ResolveBlockPercentPaddings(THtmlLayoutBlock& ABlock, float AWidth);
