// Where a block starts horizontally and how wide its box and content are: the layout kernel's
// placement reconciled with the block's own width rules (pixel and percentage widths, minimum
// and maximum, auto margins, replaced-box alignment, list markers, presentation tables), a
// computation of its own without a kernel fragment, and the intrinsic widths that size
// absolutely positioned blocks to fit their content.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

// The widths nested content stands for when it cannot be measured (a layout re-entered).
inline constexpr float kIntrinsicMinFloor = 48;
inline constexpr float kIntrinsicMaxFloor = 80;
inline constexpr float kIntrinsicCeiling = 1200;
inline constexpr float kListIndentStep = 14;

float BlockHorizontalChrome(const THtmlLayoutBlock& ABlock);
float CellHorizontalChrome(const THtmlLayoutCell& ACell);
float BorderBoxLength(bool ABorderBoxSizing, float AValue, float AChrome);
std::u16string BuildRunsPlainText(const std::vector<THtmlLayoutRun>& ARuns);
// Positive results are at most 1200, the maximum no less than the minimum; 0 = none.
void MeasureBlockIntrinsicWidths(const THtmlLayoutBlock& ABlock, float& AMinWidth, float& AMaxWidth);
// An inline picture of a set px width that will not load and has alternative text, in a page in
// standards mode: it is that text behind the icon, its set width dropped.
bool ImageIsInlineAltTextOfSetWidth(const THtmlLayoutBlock& ABlock);
float ShrinkToFitBlockWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
bool HasBlockWidthConstraint(const THtmlLayoutBlock& ABlock);
// A table of align="left" or "right" and no width, made a box (of the table or of its sole
// cell): it floats at its content's width in
// the band beside the floats before it.
bool IsShrinkingFloatedTableBox(const THtmlLayoutBlock& ABlock);
// The same table laid out as a table: it shrinks to its columns' widths.
bool IsShrinkingFloatedTableRow(const THtmlLayoutBlock& ABlock);
inline bool IsAbsolutelyPositionedBlock(const THtmlLayoutBlock& ABlock) { return ABlock.PositionKind == mpAbsolute; }
// The widest intrinsically sized image; APercentImageCap the largest pixel cap of images with a
// percentage width.
float MeasureNestedHtmlImageWidths(const std::u16string& AHtml, float& APercentImageCap);
float NestedHtmlPreferredWidth(const std::u16string& AHtml);
bool TryGetKernelBlockFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment);
// The content box is clamped into the border box (Bounds when the border box is empty).
bool TryGetKernelBlockBoxes(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& ABorderBox,
                            TRectF& AContentBox);
// The width of the box a block's relative offsets in per cent are taken of: a block of an
// automatic width fills it (its margins hold those of the wrappers folded into it, so they are
// left out); else its parent's content box in the kernel, or the area's.
float KernelContainingWidth(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                            float AAreaWidth);
// A block laid out as an item (or the content of an item) of a flex or grid container: the
// container's block index, the top of the item's border box and of the container's content box.
bool TryGetKernelContainerItem(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, int32_t& AContainerBlock,
                               float& AItemTop, float& AContainerTop);
float ListMarkerGap(const THtmlLayoutBlock& ABlock);
// The advance of an item's marker run as its first line sets it.
float ListMarkerRunAdvance(const THtmlLayoutBlock& ABlock);
// How far an outside marker hangs before the start of the item's later lines (0: none).
float ListMarkerHang(const THtmlLayoutBlock& ABlock);
void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel& AKernel,
                                     int32_t ABlockIndex, float& ALeft, float& AWidth, float& AContentWidth,
                                     float AAreaLeft, float AAreaWidth);
// The widest space-separated word of the text in the font (size at least 10).
float MeasureLongestWordWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                              float ASize, float ALetterSpacing);
