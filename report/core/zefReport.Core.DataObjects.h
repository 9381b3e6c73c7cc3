// Report engine: objects that show data in more than one cell. The table holds a fixed grid
// of cells (read and written as one JSON text); the subreport names a page rendered in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/core/zefReport.Core.Model.h"

// How a cross table or chart summarises the values of one cell.
enum TzrAggregateKind : uint8_t { akSum, akCount, akAvg, akMin, akMax };

std::string ZrAggregateKindKey(TzrAggregateKind AValue);
std::string ZrAggregateKindCaption(TzrAggregateKind AValue);

enum TzrChartType : uint8_t { ctColumn, ctBar, ctLine, ctArea, ctPie, ctDoughnut };

std::string ZrChartTypeKey(TzrChartType AValue);
std::string ZrChartTypeCaption(TzrChartType AValue);

struct TzrTableCell {
  // May hold [expression] parts.
  std::string Text;
  TzrHAlign Align = haLeft;
  bool Bold = false;
  // Alpha 0 means no background.
  uint32_t FillColor = 0x00FFFFFFu;
  int32_t ColSpan = 1;

  static TzrTableCell Create(std::string AText);
};

class TzrTableObject : public TzrObject {
 public:
  static constexpr int32_t kMaxCols = 50;
  static constexpr int32_t kMaxRows = 200;

  TzrTableObject();
  ZR_OBJECT_KIND(TzrTableObject, "table", "Tabelle")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  int32_t ColCount() const { return static_cast<int32_t>(FColWidths.size()); }
  int32_t RowCount() const { return static_cast<int32_t>(FRowHeights.size()); }
  // Clamped to 1 .. 50 / 1 .. 200; new columns and rows copy the size of the last one.
  void SetColCount(int32_t AValue);
  void SetRowCount(int32_t AValue);
  // Zero-based; bounds are the caller's. SetCell does not notify the report.
  TzrTableCell GetCell(int32_t ARow, int32_t ACol) const { return FCells[static_cast<size_t>(ARow)][static_cast<size_t>(ACol)]; }
  void SetCell(int32_t ARow, int32_t ACol, const TzrTableCell& ACell) {
    FCells[static_cast<size_t>(ARow)][static_cast<size_t>(ACol)] = ACell;
  }
  std::string CellsToText() const;
  // All or nothing: on an error (EzrError) the table stays as it was.
  void CellsFromText(std::string_view AText);

  std::vector<int64_t> FColWidths;
  std::vector<int64_t> FRowHeights;
  std::vector<std::vector<TzrTableCell>> FCells;
  std::string FDataSource;
  // 1-based row printed once per data record; 0 for none.
  int32_t FDataRow = 0;
  std::string FFilter;
  std::string FSort;
  std::string FFontFamily = "Roboto";
  double FFontSize = 9;
  uint32_t FTextColor = 0xFF000000u;
  uint32_t FBorderColor = 0xFF808080u;
  int64_t FBorderWidth = 200;
  int64_t FPadding = 1000;
  bool FCanGrow = true;
};

class TzrCrossTabObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrCrossTabObject, "crosstab", "Kreuztabelle")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  std::string FDataSource;
  std::string FRowExpr;
  std::string FColumnExpr;
  std::string FValueExpr;
  TzrAggregateKind FAggregate = akSum;
  bool FRowTotals = true;
  bool FColumnTotals = true;
  std::string FDisplayFormat;
  int64_t FHeaderWidth = 35000;
  int64_t FCellWidth = 25000;
  int64_t FRowHeight = 6000;
  std::string FFontFamily = "Roboto";
  double FFontSize = 9;
  uint32_t FHeaderFill = 0xFFE8ECF1u;
  uint32_t FBorderColor = 0xFF808080u;
  std::string FCorner;
};

class TzrChartObject : public TzrObject {
 public:
  static constexpr int32_t kSeriesSlots = 3;
  ZR_OBJECT_KIND(TzrChartObject, "chart", "Diagramm")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  // Index 0 .. 2; bounds are the caller's. No trimming, no change notification.
  const std::string& GetSeriesExpr(int32_t AIndex) const { return FSeriesExpr[static_cast<size_t>(AIndex)]; }
  void SetSeriesExpr(int32_t AIndex, std::string AValue) { FSeriesExpr[static_cast<size_t>(AIndex)] = std::move(AValue); }
  const std::string& GetSeriesName(int32_t AIndex) const { return FSeriesName[static_cast<size_t>(AIndex)]; }
  void SetSeriesName(int32_t AIndex, std::string AValue) { FSeriesName[static_cast<size_t>(AIndex)] = std::move(AValue); }
  uint32_t GetSeriesColor(int32_t AIndex) const { return FSeriesColor[static_cast<size_t>(AIndex)]; }
  void SetSeriesColor(int32_t AIndex, uint32_t AValue) { FSeriesColor[static_cast<size_t>(AIndex)] = AValue; }
  // How many value expressions are not blank (counted, not stopped at the first blank).
  int32_t SeriesCount() const;

  TzrChartType FChartType = ctColumn;
  std::string FDataSource;
  std::string FCategoryExpr;
  std::string FSeriesExpr[kSeriesSlots];
  std::string FSeriesName[kSeriesSlots];
  uint32_t FSeriesColor[kSeriesSlots] = {0xFF1F6FB2u, 0xFFE07B24u, 0xFF3A9E4Fu};
  TzrAggregateKind FAggregate = akSum;
  std::string FTitle;
  bool FShowLegend = true;
  bool FShowValues = false;
  bool FShowGrid = true;
  std::string FFontFamily = "Roboto";
  double FFontSize = 8;
  std::string FFilter;
};

class TzrSubreportObject : public TzrObject {
 public:
  ZR_OBJECT_KIND(TzrSubreportObject, "subreport", "Unterbericht")
  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(std::string_view AKey, std::string_view AValue) override;
  std::string DisplayText() const override;

  std::string FPageName;
};

// The data-source entry the data objects share: "(keine)", the report's sources, and the
// current name marked " (nicht verfügbar)" when the report does not know it.
TzrProperty ZrDataSourceProperty(const TzrObject& AObject, std::string ACategory, const std::string& ACurrent);
