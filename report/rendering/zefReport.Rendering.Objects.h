// Report engine: drawing of the report objects that have no text layout of their own (shapes,
// check boxes, barcodes, tables, subreport placeholders) into display-list items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Objects.h"
#include "report/rendering/zefReport.Rendering.Chart.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"
#include "report/rendering/zefReport.Rendering.Grid.h"

// Maps a text with [expression] parts to its evaluated text.
using TzrExpandFunc = std::function<std::string(const std::string&)>;

// A zero item of the kind with Source = the object's name and the given box.
TzrDrawItem ZrMakeDrawItem(TzrDrawKind AKind, const TzrObject& AObject, int64_t ALeft, int64_t ATop, int64_t AWidth,
                           int64_t AHeight);

// Draws AObject with its own Left and Width and the given top and height; False, drawing
// nothing, for a class this unit does not draw. AExpand may be empty; AWarnings may be null.
bool ZrDrawExtObject(const TzrObject& AObject, int64_t ATop, int64_t AHeight, const TzrExpandFunc& AExpand, bool ADesign,
                     std::vector<TzrDrawItem>& AItems, std::vector<std::string>* AWarnings);

void ZrDrawShape(const TzrShapeObject& AObject, int64_t ATop, int64_t AHeight, std::vector<TzrDrawItem>& AItems);
void ZrDrawCheckBox(const TzrCheckBoxObject& AObject, int64_t ATop, int64_t AHeight, bool AChecked,
                    std::vector<TzrDrawItem>& AItems);
// Encoding errors never escape: they become a warning line and the error box.
void ZrDrawBarcode(const TzrBarcodeObject& AObject, int64_t ATop, int64_t AHeight, std::string_view AText,
                   std::vector<TzrDrawItem>& AItems, std::vector<std::string>* AWarnings);
void ZrDrawBarcodeError(const TzrObject& AObject, int64_t ATop, int64_t AHeight, const std::string& AMessage,
                        std::vector<TzrDrawItem>& AItems);

// The design-time sample text of a barcode type.
std::string ZrBarcodeSampleText(TzrBarcodeType AType);

// The labelled placeholder of a subreport.
void ZrDrawSubreport(const TzrSubreportObject& AObject, int64_t ATop, int64_t AHeight, std::vector<TzrDrawItem>& AItems);

TzrGridStyle ZrTableGridStyle(const TzrTableObject& AObject);
// The stored cells (texts not expanded) with the column widths spread over the table's width
// and the row heights over AHeight.
TzrGrid ZrTableGrid(const TzrTableObject& AObject, int64_t AHeight);
// A cross table's grid: heading row, one row per row key, and the totals row and column the
// object asks for; the widths are absolute.
TzrGrid ZrCrossTabGrid(const TzrCrossTabObject& AObject, const std::vector<std::string>& ARowKeys,
                       const std::vector<std::string>& AColKeys, const std::vector<std::vector<std::string>>& ACells,
                       const std::vector<std::string>& ARowTotals, const std::vector<std::string>& AColTotals,
                       const std::string& AGrandTotal);

TzrChartStyle ZrChartStyle(const TzrChartObject& AObject);
