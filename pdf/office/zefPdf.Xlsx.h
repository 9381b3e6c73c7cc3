// Spreadsheet workbooks (XLSX) to PDF pages: every visible sheet becomes one table on pages
// of its own, oriented and scaled to fit, with cells shown through their number formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/office/zefPdf.Flow.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

// A ZIP package holding "xl/workbook.xml"; damaged data counts as no workbook.
bool PdfIsXlsx(const TBytes& AData);
// The flow document of the workbook; the caller owns it. Raises for a damaged package, a
// package without workbook part, XML syntax errors and sheets beyond the cell limit.
std::unique_ptr<TpdfFlowDocument> PdfReadXlsx(const TBytes& AData, const TFormatSettings& ASettings);
std::unique_ptr<TpdfFlowDocument> PdfReadXlsx(const TBytes& AData);
// Appends the converted pages to ADoc, cells formatted for the user's locale.
void PdfImportXlsx(TpdfDocument& ADoc, const TBytes& AData);

// Number formats: the display text of a numeric cell through its format (a built-in id or a
// custom code), translated into pictures for FormatDateTime and FormatFloat.
std::string FormatCellValue(int32_t ANumFmtId, const std::string& ACode, bool ADate1904,
                            const TFormatSettings& ASettings, double X);
// The code of a built-in format id; empty (General) for ids without one.
std::string BuiltinNumFormat(int32_t AId, const TFormatSettings& ASettings);
// The sections of a code, split at ";" outside quotes and brackets.
std::vector<std::string> SplitFormatSections(std::string_view ACode);
// The picture of one section and what kind of value it formats.
std::string TranslateNumFormat(std::string_view ASection, bool& AIsDate, bool& AIsPercent, bool& AIsText,
                               bool& AIsElapsed);
std::string FormatGeneral(const TFormatSettings& ASettings, double X);
