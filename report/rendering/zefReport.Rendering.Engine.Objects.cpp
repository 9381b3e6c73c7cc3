// Data objects of the render engine: tables bound to data, cross tables, charts and subreports.
#include <algorithm>
#include <unordered_map>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.EngineState.h"
#include "report/rendering/zefReport.Rendering.Objects.h"

using namespace zef::report::detail;

namespace {

struct TAggAcc {
  double Sum = 0;
  int32_t Count = 0;
  double MinV = 0, MaxV = 0;
  // Integers and decimals also add up exactly, so that a cell shows money as a band total
  // does (0,285 stays 0,285 and "0.00" shows 0,29); any other value falls back to the doubles.
  bool Exact = true;
  __int128 DSum = 0;
  int64_t DMin = 0, DMax = 0;

  void Add(double x) {
    if (Count == 0) {
      MinV = MaxV = x;
    } else {
      MinV = std::min(MinV, x);
      MaxV = std::max(MaxV, x);
    }
    Sum += x;
    ++Count;
  }
  void Add(const TzrValue& v) {
    if (Exact && (v.Kind == vkInt || v.Kind == vkDecimal) &&
        (v.Kind == vkDecimal || (v.I <= INT64_MAX / kZrDecimalScale && v.I >= INT64_MIN / kZrDecimalScale))) {
      const int64_t d = v.AsDecimal();
      DMin = Count == 0 ? d : std::min(DMin, d);
      DMax = Count == 0 ? d : std::max(DMax, d);
      DSum += d;
    } else {
      Exact = false;
    }
    Add(v.AsFloat());
  }
  double Value(TzrAggregateKind AKind) const {
    switch (AKind) {
      case akCount: return Count;
      case akAvg: return Count == 0 ? 0 : Sum / Count;
      case akMin: return MinV;
      case akMax: return MaxV;
      default: return Sum;
    }
  }
  // The value to show: exact while every value was an integer or decimal and the result fits.
  TzrValue Shown(TzrAggregateKind AKind) const {
    if (!Exact || Count == 0 || AKind == akCount) return TzrValue::FromFloat(Value(AKind));
    __int128 r = DSum;
    if (AKind == akMin) r = DMin;
    else if (AKind == akMax) r = DMax;
    else if (AKind == akAvg) {
      // Rounded to four places, ties to even, as decimal arithmetic rounds.
      __int128 q = DSum / Count, rem = DSum % Count;
      const __int128 twice = (rem < 0 ? -rem : rem) * 2;
      if (twice > Count || (twice == Count && (q & 1) != 0)) q += DSum < 0 ? -1 : 1;
      r = q;
    }
    if (r > INT64_MAX || r < INT64_MIN) return TzrValue::FromFloat(Value(AKind));
    return TzrValue::FromDecimal(static_cast<int64_t>(r));
  }
};

// Adds AValue to AKeys unless an equal value is there already.
void KeyIndex(std::vector<TzrValue>& AKeys, const TzrValue& AValue) {
  for (const TzrValue& k : AKeys) {
    try {
      if (ZrCompareValues(k, AValue) == 0) return;
    } catch (const Exception&) {
    }
  }
  AKeys.push_back(AValue);
}

void SortKeys(std::vector<TzrValue>& AKeys) {
  ZrStableSort<TzrValue>(AKeys, [](const TzrValue& a, const TzrValue& b) { return ZrCompareValues(a, b); });
}

// Saves what a data object changes in the run context: a table's current row, the line and the
// aggregate table, range and rows.
class TSavedRowState {
 public:
  TSavedRowState(TzrRunContext& AContext, const TzrDataTable* ATable)
      : FContext(AContext), FTable(ATable), FHad(AContext.HasRow(ATable)), FRow(AContext.CurrentRow(ATable)),
        FLine(AContext.FLine), FRange(AContext) {}
  ~TSavedRowState() {
    if (FHad) FContext.SetRow(FTable, FRow);
    else FContext.ClearRow(FTable);
    FContext.FLine = FLine;
  }

 private:
  TzrRunContext& FContext;
  const TzrDataTable* FTable;
  bool FHad;
  int32_t FRow;
  int32_t FLine;
  TSavedRange FRange;
};

}  // namespace

std::vector<TzrDrawItem> TzrRenderEngine::LayoutDataObject(TzrObject& AObject, int64_t& AHeight,
                                                           std::vector<std::string>& AWarnings) {
  if (auto* t = dynamic_cast<TzrTableObject*>(&AObject)) return LayoutTable(*t, AHeight, AWarnings);
  if (auto* c = dynamic_cast<TzrCrossTabObject*>(&AObject)) return LayoutCrossTab(*c, AHeight);
  if (auto* ch = dynamic_cast<TzrChartObject*>(&AObject)) return LayoutChart(*ch);
  if (auto* s = dynamic_cast<TzrSubreportObject*>(&AObject)) return LayoutSubreport(*s, AHeight);
  return {};
}

std::vector<TzrDrawItem> TzrRenderEngine::LayoutTable(TzrTableObject& AObject, int64_t& AHeight,
                                                      std::vector<std::string>& AWarnings) {
  const TzrGrid design = ZrTableGrid(AObject, AObject.Height());
  TzrGrid out;
  out.ColWidths = design.ColWidths;
  out.Style = design.Style;
  const int32_t designRows = static_cast<int32_t>(design.Cells.size());
  auto addRow = [&](int32_t ARow) {
    std::vector<TzrGridCell> cells = design.Cells[static_cast<size_t>(ARow)];
    for (TzrGridCell& c : cells) c.Text = Expand(c.Text, "", &AWarnings);
    out.AddRow(std::move(cells), design.RowHeights[static_cast<size_t>(ARow)]);
  };
  TzrDataTable* table = nullptr;
  if (AObject.FDataRow > 0 && !AObject.FDataSource.empty()) {
    table = Table(AObject.FDataSource);
    if (!table)
      AWarnings.push_back(AObject.Name() + ": Datenquelle \"" + AObject.FDataSource + "\" ist nicht verfügbar.");
  }
  // A data row beyond the design rows (rows removed after it was set) binds nothing.
  if (table && AObject.FDataRow <= designRows) {
    TSavedRowState saved(*FContext, table);
    const std::vector<int32_t> rows = FilterRows(*table, AObject.FFilter, AObject.FSort, AObject.Name());
    const int32_t dataRow = AObject.FDataRow - 1;
    for (int32_t r = 0; r < dataRow; ++r) addRow(r);
    for (size_t k = 0; k < rows.size(); ++k) {
      FContext->SetRow(table, rows[k]);
      FContext->FLine = static_cast<int32_t>(k) + 1;
      addRow(dataRow);
    }
    FContext->FAggTable = table;
    FContext->FAggRows = rows;
    FContext->FAggFrom = 0;
    FContext->FAggTo = -1;
    if (!rows.empty()) FContext->SetRow(table, rows.back());
    // An empty row list would read as "use the range", which is empty as well.
    for (int32_t r = dataRow + 1; r < designRows; ++r) addRow(r);
  } else {
    for (int32_t r = 0; r < designRows; ++r) addRow(r);
  }
  if (AObject.FCanGrow && FMeasurer) {
    for (size_t r = 0; r < out.RowHeights.size(); ++r)
      for (size_t c = 0; c < out.Cells[r].size(); ++c) {
        if (out.Cells[r][c].Text.empty()) continue;
        const TzrDrawItem item = ZrGridCellText(out, static_cast<int32_t>(r), static_cast<int32_t>(c));
        out.RowHeights[r] = std::max(out.RowHeights[r], FMeasurer->MeasureHeight(item) + 2 * out.Style.Padding);
      }
  }
  AHeight = out.Height();
  std::vector<TzrDrawItem> items;
  ZrDrawGrid(out, AObject.Left(), 0, AObject.Name(), items);
  return items;
}

std::vector<TzrDrawItem> TzrRenderEngine::LayoutCrossTab(TzrCrossTabObject& AObject, int64_t& AHeight) {
  std::vector<TzrDrawItem> items;
  TzrDataTable* table = Table(AObject.FDataSource);
  if (!table) {
    Warn(AObject.Name() + ": Datenquelle \"" + AObject.FDataSource + "\" ist nicht verfügbar.");
    return items;
  }
  const TzrExpression* rowExpr = CachedExpression(AObject.FRowExpr, AObject.Name() + ", Zeilen");
  const TzrExpression* colExpr = CachedExpression(AObject.FColumnExpr, AObject.Name() + ", Spalten");
  const bool counting = AObject.FAggregate == akCount;
  const TzrExpression* valueExpr = counting ? nullptr : CachedExpression(AObject.FValueExpr, AObject.Name() + ", Wert");
  if (!rowExpr || !colExpr || (!valueExpr && !counting)) return items;
  const std::u16string fmt = Utf8ToUtf16(AObject.FDisplayFormat.empty() ? "#,##0.##" : AObject.FDisplayFormat);

  std::vector<TzrValue> rowKeys, colKeys;
  std::unordered_map<std::u16string, TAggAcc> cells, rowTotals, colTotals;
  TAggAcc grand;
  {
    TSavedRowState saved(*FContext, table);
    for (int32_t r = 0; r < table->RowCount(); ++r) {
      try {
        FContext->SetRow(table, r);
        const TzrValue rv = rowExpr->Evaluate(FContext.get());
        const TzrValue cv = colExpr->Evaluate(FContext.get());
        TzrValue x = TzrValue::FromInt(1);
        if (valueExpr) {
          x = valueExpr->Evaluate(FContext.get());
          if (x.IsNull()) continue;
          x.AsFloat();  // a value that is no number fails here, before any key is added
        }
        const std::u16string rt = rv.AsText(), ct = cv.AsText();
        KeyIndex(rowKeys, rv);
        KeyIndex(colKeys, cv);
        cells[rt + u'\x01' + ct].Add(x);
        rowTotals[rt].Add(x);
        colTotals[ct].Add(x);
        grand.Add(x);
      } catch (const Exception& ex) {
        Warn(AObject.Name() + ": " + ex.Message());
      }
    }
  }
  SortKeys(rowKeys);
  SortKeys(colKeys);
  auto accText = [&](const TAggAcc& a) {
    return a.Count == 0 ? std::string()
                        : Utf16ToUtf8(ZrFormatValue(a.Shown(AObject.FAggregate), fmt));
  };
  std::vector<std::string> rowTexts, colTexts, rowTotalTexts, colTotalTexts;
  std::vector<std::vector<std::string>> cellTexts;
  for (const TzrValue& c : colKeys) {
    const std::u16string ct = c.AsText();
    colTexts.push_back(Utf16ToUtf8(ct));
    auto it = colTotals.find(ct);
    colTotalTexts.push_back(it == colTotals.end() ? std::string() : accText(it->second));
  }
  for (const TzrValue& r : rowKeys) {
    const std::u16string rt = r.AsText();
    rowTexts.push_back(Utf16ToUtf8(rt));
    auto it = rowTotals.find(rt);
    rowTotalTexts.push_back(it == rowTotals.end() ? std::string() : accText(it->second));
    std::vector<std::string> line;
    for (const TzrValue& c : colKeys) {
      auto cell = cells.find(rt + u'\x01' + c.AsText());
      line.push_back(cell == cells.end() ? std::string() : accText(cell->second));
    }
    cellTexts.push_back(std::move(line));
  }
  const TzrGrid grid =
      ZrCrossTabGrid(AObject, rowTexts, colTexts, cellTexts, rowTotalTexts, colTotalTexts, accText(grand));
  AHeight = grid.Height();
  ZrDrawGrid(grid, AObject.Left(), 0, AObject.Name(), items);
  return items;
}

std::vector<TzrDrawItem> TzrRenderEngine::LayoutChart(TzrChartObject& AObject) {
  TzrChartData data;
  TzrDataTable* table = Table(AObject.FDataSource);
  if (!table) {
    Warn(AObject.Name() + ": Datenquelle \"" + AObject.FDataSource + "\" ist nicht verfügbar.");
  } else {
    const TzrExpression* category = CachedExpression(AObject.FCategoryExpr, AObject.Name() + ", Kategorie");
    struct TSeries {
      int32_t Index;
      const TzrExpression* Expr;
      std::vector<TAggAcc> Acc;
    };
    std::vector<TSeries> series;
    for (int32_t s = 0; s < TzrChartObject::kSeriesSlots; ++s) {
      if (Trim(AObject.GetSeriesExpr(s)).empty()) continue;
      series.push_back({s, CachedExpression(AObject.GetSeriesExpr(s), AObject.Name() + ", Reihe " + std::to_string(s + 1)),
                        {}});
    }
    std::unordered_map<std::u16string, size_t> index;
    TSavedRowState saved(*FContext, table);
    const std::vector<int32_t> rows = FilterRows(*table, AObject.FFilter, "", AObject.Name());
    for (int32_t r : rows) {
      try {
        FContext->SetRow(table, r);
        const std::u16string cat = category ? category->Evaluate(FContext.get()).AsText() : std::u16string();
        auto [it, added] = index.emplace(cat, data.Categories.size());
        if (added) {
          data.Categories.push_back(Utf16ToUtf8(cat));
          for (TSeries& s : series) s.Acc.emplace_back();
        }
        for (TSeries& s : series) {
          if (!s.Expr) continue;
          const TzrValue v = s.Expr->Evaluate(FContext.get());
          if (!v.IsNull()) s.Acc[it->second].Add(v.AsFloat());
        }
      } catch (const Exception& ex) {
        Warn(AObject.Name() + ": " + ex.Message());
      }
    }
    for (const TSeries& s : series) {
      TzrChartSeries cs;
      cs.Name = AObject.GetSeriesName(s.Index);
      cs.Color = AObject.GetSeriesColor(s.Index);
      for (const TAggAcc& a : s.Acc) cs.Values.push_back(a.Value(AObject.FAggregate));
      cs.Values.resize(data.Categories.size(), 0);
      data.Series.push_back(std::move(cs));
    }
  }
  std::vector<TzrDrawItem> items;
  ZrDrawChart(data, ZrChartStyle(AObject), AObject.Left(), 0, AObject.Width(), AObject.Height(), AObject.Name(), items);
  return items;
}

std::vector<TzrDrawItem> TzrRenderEngine::LayoutSubreport(TzrSubreportObject& AObject, int64_t& AHeight) {
  AHeight = 0;
  std::vector<TzrDrawItem> items;
  auto* page = dynamic_cast<TzrPage*>(FReport->FindElement(AObject.FPageName));
  if (!page || !page->FSubreport) {
    Warn(AObject.Name() + ": Unterberichtsseite \"" + AObject.FPageName + "\" fehlt.");
    return items;
  }
  if (FSubDepth >= kMaxSubreportDepth) {
    Warn(AObject.Name() + ": Unterberichte zu tief verschachtelt (Ringbezug?).");
    return items;
  }
  struct TSaved {
    TzrRenderEngine& E;
    std::unordered_map<const TzrDataTable*, int32_t> Current;
    int32_t Line, Page;
    const TzrDataTable* AggTable;
    int32_t AggFrom, AggTo;
    std::vector<int32_t> AggRows;
    TzrDataTable* Driver;
    int32_t First, Last, Emitted;
    bool Fire;
    std::unique_ptr<TzrRenderedReport> Result;
    ~TSaved() {
      --E.FSubDepth;
      std::unique_ptr<TzrRenderedReport> inner = std::move(E.FResult);
      E.FResult = std::move(Result);
      if (inner)
        for (const std::string& w : inner->Warnings()) E.Warn(w);
      TzrRunContext& c = *E.FContext;
      c.FCurrent = std::move(Current);
      c.FLine = Line;
      c.FPage = Page;
      c.FAggTable = AggTable;
      c.FAggFrom = AggFrom;
      c.FAggTo = AggTo;
      c.FAggRows = std::move(AggRows);
      E.FDriverTable = Driver;
      E.FPageFirstRow = First;
      E.FPageLastRow = Last;
      E.FEmittedLastRow = Emitted;
      E.FFireObjectEvents = Fire;
    }
  };
  TzrRunContext& c = *FContext;
  TSaved saved{*this,          c.FCurrent,     c.FLine,         c.FPage,           c.FAggTable,
               c.FAggFrom,     c.FAggTo,       c.FAggRows,      FDriverTable,      FPageFirstRow,
               FPageLastRow,   FEmittedLastRow, FFireObjectEvents, std::move(FResult)};
  FResult = std::make_unique<TzrRenderedReport>(FReport->Title());
  ++FSubDepth;
  FFireObjectEvents = false;
  LayoutPage(*page, true, AObject.Width());
  AHeight = FEmbeddedHeight;
  if (FResult->Count() > 0) {
    items = FResult->GetPage(0)->Items();
    for (TzrDrawItem& it : items) it.Left += AObject.Left();
  }
  return items;
}
