// Where a table cell's content goes inside the rectangle the cell occupies: the inner rectangle
// inside the paddings, the text rectangle the flow uses, and the flow placed in it.
#pragma once

#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"

struct THtmlPreparedTableCellContent {
  TRectF InnerRect;
  TRectF TextRect;
  THtmlCellFlow FlowFragments;
  std::vector<THtmlCellContentFragment> Fragments;
};

// False when nothing of the content fits; the rectangles found until then stay in APrepared.
bool PrepareTableCellContent(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                             const std::u16string& AText, const TRectF& ACellRect, const TBitmap* ABitmap,
                             THtmlPreparedTableCellContent& APrepared);
TRectF ResolveCellTextRect(const THtmlLayoutCell& ACell, const TRectF& AInner);
// A width × height box at the rectangle's top, aligned horizontally.
TRectF AlignTableCellBox(THtmlTextAlign AAlign, const TRectF& ARect, float AWidth, float AHeight);
