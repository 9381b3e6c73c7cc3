// Report engine: charts (column, bar, line, area, pie, doughnut) drawn as display-list items
// into a box, with title, value axis, grid lines and legend. Nothing is measured: every size
// follows from the box and the font size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/core/zefReport.Core.DataObjects.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"

struct TzrChartSeries {
  std::string Name;
  uint32_t Color = 0;
  std::vector<double> Values;
};

// Every series holds one value per category; missing values count as 0.
struct TzrChartData {
  std::vector<std::string> Categories;
  std::vector<TzrChartSeries> Series;
};

struct TzrChartStyle {
  TzrChartType ChartType = ctColumn;
  std::string Title;
  bool ShowLegend = true;
  bool ShowValues = false;
  bool ShowGrid = true;
  std::string FontFamily = "Roboto";
  double FontSize = 8;
};

struct TzrChartScale {
  double Min = 0;
  double Max = 1;
  double Step = 0.2;
};

// An axis that contains 0 with about five steps of 1, 2 or 5 times a power of ten. Non-finite
// limits count as 0; the result is always finite with a step above 0.
TzrChartScale ZrNiceScale(double ADataMin, double ADataMax);
// German separators whatever the system: 1234567 → "1.234.567", 2.5 → "2,5".
std::string ZrFormatChartNumber(double AValue);
uint32_t ZrColorWithAlpha(uint32_t AColor, uint8_t AAlpha);
uint32_t ZrChartPaletteColor(size_t AIndex);
// Categories A to D with one to three sample series.
TzrChartData ZrSampleChartData(int32_t ASeriesCount, const std::vector<std::string>& ANames,
                               const std::vector<uint32_t>& AColors);
// Non-finite values are drawn as 0.
void ZrDrawChart(const TzrChartData& AData, const TzrChartStyle& AStyle, int64_t ALeft, int64_t ATop, int64_t AWidth,
                 int64_t AHeight, const std::string& ASource, std::vector<TzrDrawItem>& AItems);
