// The export item model shared by the writers of zefPdf.Export, and their building blocks.
// Only the export unit and its tests include this.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/prepress/zefPdf.Export.h"

struct TpdfLayoutBlock;

namespace zef::pdf::exporter {

enum TExKind : uint8_t { xkHeading = 0, xkPara, xkListItem, xkTable, xkImage, xkPageBreak };

struct TExCell {
  std::string Text;  // trimmed, may be empty
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t RowSpan = 1;
  int32_t ColSpan = 1;
  bool Header = false;
};

struct TExItem {
  TExKind Kind = xkPara;
  int32_t Level = 0;       // headings: 1 to 6
  std::string Text;        // headings, paragraphs, list items: trimmed, never empty
  bool Bold = false;
  double FontSize = 0;
  std::vector<TExCell> Cells;  // tables, in reading order
  int32_t Rows = 0;
  int32_t Cols = 0;
  TBytes Png;              // pictures, never empty
  double WidthPt = 0;
  double HeightPt = 0;
  double Top = 0;          // top edge on the page (y upwards); not for page breaks
};

std::vector<int32_t> ExportPages(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
// The items of one analysed page (blocks in reading order); pictures are rendered through
// AOptions.Render for page APageIndex.
std::vector<TExItem> BlockItems(std::span<const TpdfLayoutBlock> ABlocks, int32_t APageIndex,
                                const TpdfExportOptions& AOptions);
std::vector<TExItem> PageItems(TpdfDocument* ADoc, int32_t APageIndex, const TpdfExportOptions& AOptions);
std::vector<TExItem> DocumentItems(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
// Rows x Cols, row by row: the index of the cell covering each position, -1 for none.
std::vector<int32_t> CellGrid(const TExItem& ATable);
std::string XmlEscape(std::string_view AText);
void XmlEscapeTo(std::string& AOut, std::string_view AText);
std::string HtmlText(std::string_view AText);
// Options.Title, else the Info title, else empty.
std::string ExportTitle(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);

std::string TextFromItems(const std::vector<TExItem>& AItems);
std::string HtmlFromItems(const std::vector<TExItem>& AItems, std::string_view ATitle);

TBytes ZipParts(const std::vector<std::string>& ANames, const std::vector<TBytes>& AParts);
TBytes CoreProperties(std::string_view ATitle);
std::string DocxRun(std::string_view AText, bool ABold, double ASize);
bool TryCellNumber(std::string_view AText, double& AValue);
std::string ColumnName(int32_t AIndex);
void XlsxCell(std::string& AOut, std::string_view ARef, std::string_view AText, int32_t AStyle);
// APageBox: the crop box of the document's first page (0 0 595 842 without pages).
TBytes DocxFromItems(const std::vector<TExItem>& AItems, const TpdfRect& APageBox, std::string_view ATitle);
TBytes XlsxFromItems(const std::vector<TExItem>& AItems, std::string_view ATitle);

}  // namespace zef::pdf::exporter
