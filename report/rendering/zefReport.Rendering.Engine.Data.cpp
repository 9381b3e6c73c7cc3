// The data side of the render engine: tables, cached expressions, filters, sorting, the loops
// of master and detail bands with their groups, and the rows that aggregates cover.
#include <algorithm>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.EngineState.h"

using namespace zef::report::detail;

namespace {

// Puts a table's current row back (or removes it) when the scope ends.
class TSavedRow {
 public:
  // Notes both whether the table had a row and which one; FRow matters only when FHad is true. The
  // context must outlive this object, because the destructor writes to it.
  TSavedRow(TzrRunContext& AContext, const TzrDataTable* ATable)
      : FContext(AContext), FTable(ATable), FHad(AContext.HasRow(ATable)), FRow(AContext.CurrentRow(ATable)) {}
  ~TSavedRow() {
    if (FHad) FContext.SetRow(FTable, FRow);
    else FContext.ClearRow(FTable);
  }
  TSavedRow(const TSavedRow&) = delete;
  TSavedRow& operator=(const TSavedRow&) = delete;

 private:
  TzrRunContext& FContext;
  const TzrDataTable* FTable;
  bool FHad;
  int32_t FRow;
};

bool EndsWithNoCase(const std::string& AText, std::string_view ASuffix) {
  return AText.size() >= ASuffix.size() && SameText(std::string_view(AText).substr(AText.size() - ASuffix.size()), ASuffix);
}

}  // namespace

// Spellings that differ only in case share one key, and the cache saves repeating the Unicode
// conversion for a spelling already seen.
std::string TzrRenderEngine::SourceKey(std::string_view AName) {
  std::string name(AName);
  auto it = FKeyCache.find(name);
  if (it != FKeyCache.end()) return it->second;
  std::string key = ZrUnicodeLower(name);
  FKeyCache.emplace(std::move(name), key);
  return key;
}

// Loads a data source on first use and keeps it under its lower-case key. The engine owns the
// table, and the pointer stays valid until the entry in FTables is replaced. Returns null for a
// source that cannot be found or read, so callers have to check.
TzrDataTable* TzrRenderEngine::Table(std::string_view AName) {
  const std::string key = SourceKey(AName);
  if (auto it = FTables.find(key); it != FTables.end()) return it->second.get();
  if (std::find(FMissing.begin(), FMissing.end(), key) != FMissing.end() || !FReport) return nullptr;
  std::string error;
  IzrDataSourcePtr source = FReport->TryFindDataSource(AName, error);
  if (source) {
    try {
      auto table = std::make_unique<TzrDataTable>(*source);
      TzrDataTable* result = table.get();
      FTables[key] = std::move(table);
      return result;
    } catch (const Exception& ex) {
      Warn("Datenquelle \"" + std::string(AName) + "\" nicht lesbar: " + ex.Message());
    }
  } else if (!error.empty()) {
    Warn("Datenquelle \"" + std::string(AName) + "\": " + error);
  }
  // Reached both when the source is absent and when reading it failed, so neither is tried again
  // on the next call.
  FMissing.push_back(key);
  return nullptr;
}

// The text alone is the key; AContext only words the warning. A text that cannot be parsed is
// stored as null, so it warns once and later calls get null without another attempt.
const TzrExpression* TzrRenderEngine::CachedExpression(const std::string& AText, const std::string& AContext) {
  if (auto it = FExprCache.find(AText); it != FExprCache.end()) return it->second.get();
  std::unique_ptr<TzrExpression> e;
  try {
    e = std::make_unique<TzrExpression>(Utf8ToUtf16(AText));
  } catch (const Exception& ex) {
    Warn(AContext + ": \"" + AText + "\": " + ex.Message());
  }
  const TzrExpression* result = e.get();
  FExprCache.emplace(AText, std::move(e));
  return result;
}

// Sorts row numbers by expressions separated by semicolons, each with an optional " asc" or "
// desc". "Ort desc; Name" gives two keys, the first descending. Evaluating them moves the table's
// current row, which the guard puts back at the end.
void TzrRenderEngine::SortRowsBy(const TzrDataTable& ATable, const std::string& ASort, const std::string& AContext,
                                 std::vector<int32_t>& ARows) {
  if (Trim(ASort).empty()) return;
  TSavedRow saved(*FContext, &ATable);
  std::vector<const TzrExpression*> keys;
  std::vector<bool> desc;
  size_t start = 0;
  // With "<=" and start = end + 1, the part after the last semicolon is still read, and the loop
  // ends once start has passed the end of the text.
  while (start <= ASort.size()) {
    size_t end = ASort.find(';', start);
    if (end == std::string::npos) end = ASort.size();
    std::string part = Trim(std::string_view(ASort).substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    bool d = false;
    if (EndsWithNoCase(part, " desc")) {
      part = Trim(std::string_view(part).substr(0, part.size() - 5));
      d = true;
    } else if (EndsWithNoCase(part, " asc")) {
      part = Trim(std::string_view(part).substr(0, part.size() - 4));
    }
    keys.push_back(CachedExpression(part, AContext + ", Sortierung"));
    desc.push_back(d);
  }
  // The keys are evaluated once per row before sorting, so the comparison needs neither the
  // context nor another evaluation.
  struct TKey {
    int32_t Row = 0;
    int32_t Pos = 0;
    std::vector<TzrValue> Values;
  };
  std::vector<TKey> list(ARows.size());
  for (size_t i = 0; i < ARows.size(); ++i) {
    TKey& k = list[i];
    k.Row = ARows[i];
    k.Pos = static_cast<int32_t>(i);
    FContext->SetRow(&ATable, k.Row);
    for (const TzrExpression* e : keys) {
      // The value stays in place even when the expression is missing or fails, because Values must
      // line up with desc by index.
      TzrValue v;
      if (e) {
        try {
          v = e->Evaluate(FContext.get());
        } catch (const Exception&) {
          v = TzrValue::Null();
        }
      }
      k.Values.push_back(std::move(v));
    }
  }
  FContext->ClearRow(&ATable);
  ZrStableSort<TKey>(list, [&](const TKey& a, const TKey& b) {
    for (size_t i = 0; i < desc.size(); ++i) {
      int c = ZrCompareValues(a.Values[i], b.Values[i]);
      if (desc[i]) c = -c;
      if (c != 0) return c;
    }
    // Rows with equal keys keep the order in which they arrived.
    return a.Pos < b.Pos ? -1 : a.Pos > b.Pos ? 1 : 0;
  });
  for (size_t i = 0; i < list.size(); ++i) ARows[i] = list[i].Row;
}

void TzrRenderEngine::SortBandRows(TzrBand& ABand, const TzrDataTable& ATable, std::vector<int32_t>& ARows) {
  SortRowsBy(ATable, ABand.FSort, ABand.Name(), ARows);
}

// An empty filter keeps all rows, and so does one that cannot be parsed, after its warning. A row
// whose evaluation fails is left out with a warning.
std::vector<int32_t> TzrRenderEngine::FilterRows(const TzrDataTable& ATable, const std::string& AFilter,
                                                 const std::string& ASort, const std::string& AContext) {
  const TzrExpression* filter = Trim(AFilter).empty() ? nullptr : CachedExpression(AFilter, AContext + ", Filter");
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(ATable.RowCount()));
  for (int32_t r = 0; r < ATable.RowCount(); ++r) {
    if (!filter) {
      rows.push_back(r);
      continue;
    }
    FContext->SetRow(&ATable, r);
    try {
      if (filter->Evaluate(FContext.get()).AsBool()) rows.push_back(r);
    } catch (const Exception& ex) {
      Warn(AContext + ": Filter \"" + AFilter + "\": " + ex.Message());
    }
  }
  SortRowsBy(ATable, ASort, AContext, rows);
  return rows;
}

// Returns false when the band has neither a filter nor a sort order; ARows is then untouched and
// the caller goes on with the table as it is. The filter counts only for master bands, since
// detail bands use FFilter as their link in EmitDetails.
bool TzrRenderEngine::BandRows(TzrBand& ABand, const TzrDataTable& ATable, std::vector<int32_t>& ARows) {
  const bool filtered = ABand.Kind() == bkMasterData && !Trim(ABand.FFilter).empty();
  if (!filtered && Trim(ABand.FSort).empty()) return false;
  const TzrExpression* filter = filtered ? CachedExpression(ABand.FFilter, ABand.Name() + ", Filter") : nullptr;
  ARows.clear();
  for (int32_t r = 0; r < ATable.RowCount(); ++r) {
    if (!filter) {
      ARows.push_back(r);
      continue;
    }
    FContext->SetRow(&ATable, r);
    try {
      if (filter->Evaluate(FContext.get()).AsBool()) ARows.push_back(r);
    } catch (const Exception& ex) {
      Warn(ABand.Name() + ": Filter \"" + ABand.FFilter + "\": " + ex.Message());
    }
  }
  FContext->ClearRow(&ATable);
  SortBandRows(ABand, ATable, ARows);
  return true;
}

// Puts a filtered and sorted view in the place of the table in FTables, so lookups by name reach
// the same rows that the band walks through. The original waits in FPs->Saved until
// RestoreDriverTable or RestoreAllTables puts it back.
TzrDataTable* TzrRenderEngine::PrepareDriverTable(TzrBand& ABand, TzrDataTable* ATable) {
  std::vector<int32_t> rows;
  if (!BandRows(ABand, *ATable, rows)) return ATable;
  const std::string key = SourceKey(ABand.FDataSource);
  auto it = FTables.find(key);
  if (it == FTables.end()) return ATable;
  // Moving the pointer leaves the table itself where it is, so the view can be built from it on
  // the next lines.
  FPs->Saved.emplace_back(key, std::move(it->second));
  std::vector<int> viewRows(rows.begin(), rows.end());
  it->second = std::make_unique<TzrDataTable>(TzrDataTable::CreateView(*FPs->Saved.back().second, viewRows));
  return it->second.get();
}

// Searches from the newest swap backwards for the entry whose key now holds AView.
void TzrRenderEngine::RestoreDriverTable(TzrDataTable* AView) {
  auto& saved = FPs->Saved;
  for (size_t i = saved.size(); i-- > 0;) {
    auto it = FTables.find(saved[i].first);
    if (it == FTables.end() || it->second.get() != AView) continue;
    // The next line destroys the view, so the context must drop its row for it first.
    FContext->ClearRow(AView);
    it->second = std::move(saved[i].second);
    saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// Undoes the swaps from newest to oldest. If a key was swapped twice, the older entry is put back
// last, and the original table is the one that remains.
void TzrRenderEngine::RestoreAllTables() {
  if (!FPs) return;
  auto& saved = FPs->Saved;
  while (!saved.empty()) {
    auto& [key, table] = saved.back();
    if (auto it = FTables.find(key); it != FTables.end()) FContext->ClearRow(it->second.get());
    FTables[key] = std::move(table);
    saved.pop_back();
  }
}

// Makes aggregates cover the rows AFrom to ATo, both included. A null table with 0 and −1 is the
// empty range that callers set afterwards. The explicit row list is cleared because EmitDetails
// uses it instead of a range.
void TzrRenderEngine::SetAggregateRange(const TzrDataTable* ATable, int32_t AFrom, int32_t ATo) {
  FContext->FAggTable = ATable;
  FContext->FAggFrom = AFrom;
  FContext->FAggTo = ATo;
  FContext->FAggRows.clear();
}

// Evaluates one key per group level for the current row, so the caller must set the row first. A
// level without a usable condition, or one that fails, keeps Null.
void TzrRenderEngine::GroupKeys(TLoopState& ALoop, int32_t, std::vector<TzrValue>& AKeys) {
  AKeys.assign(static_cast<size_t>(ALoop.Levels()), TzrValue::Null());
  for (int32_t l = 0; l < ALoop.Levels(); ++l) {
    const TzrExpression* cond = ALoop.Conditions[static_cast<size_t>(l)].get();
    if (!cond) continue;
    try {
      AKeys[static_cast<size_t>(l)] = cond->Evaluate(FContext.get());
    } catch (const Exception& ex) {
      TzrBand* h = ALoop.Headers[static_cast<size_t>(l)];
      Warn(h->Name() + ": Gruppenbedingung \"" + h->FCondition + "\": " + ex.Message());
    }
  }
}

// Returns the outermost level whose key differs, or the number of levels if none does. From (Nord,
// A) to (Nord, B) the result is 1: the inner group changes and the outer one stays open. APrev
// must be as long as AKeys.
int32_t TzrRenderEngine::ChangeLevel(const std::vector<TzrValue>& AKeys, const std::vector<TzrValue>& APrev) {
  for (size_t l = 0; l < AKeys.size(); ++l) {
    int c = 0;
    try {
      c = ZrCompareValues(AKeys[l], APrev[l]);
    } catch (const Exception&) {
      c = 1;  // keys that cannot be compared are different groups
    }
    if (c != 0) return static_cast<int32_t>(l);
  }
  return static_cast<int32_t>(AKeys.size());
}

// Prints footers from the innermost level out to ALevel. Each one covers the rows from its group's
// first row to ALastRow, so GroupFirst must still hold the old start. The current row is left at
// ALastRow, and a caller that goes on must set its own.
void TzrRenderEngine::CloseGroups(TLoopState& ALoop, int32_t ALevel, int32_t ALastRow) {
  for (int32_t l = ALoop.Levels() - 1; l >= ALevel; --l) {
    TzrBand* footer = ALoop.GroupFooter(l);
    if (!footer) continue;
    SetAggregateRange(ALoop.Table, ALoop.GroupFirst[static_cast<size_t>(l)], ALastRow);
    FContext->SetRow(ALoop.Table, ALastRow);
    EmitBand(*footer);
    SetAggregateRange(nullptr, 0, -1);
  }
}

// Adds up the height of the whole group that starts at AFirstRow, in the order LayoutMasterData
// would print it: headers, rows with their details, and the footers and headers of inner groups
// that change on the way. Nothing is printed, and the current row is back at AFirstRow at the end.
int64_t TzrRenderEngine::MeasureGroup(TLoopState& ALoop, int32_t ALevel, int32_t AFirstRow) {
  int64_t h = 0;
  const int32_t levels = ALoop.Levels();
  FContext->SetRow(ALoop.Table, AFirstRow);
  for (int32_t l = ALevel; l < levels; ++l) h += LaidOutHeight(*ALoop.Headers[static_cast<size_t>(l)]);
  std::vector<TzrValue> prev, keys;
  GroupKeys(ALoop, AFirstRow, prev);
  for (int32_t i = AFirstRow; i < ALoop.Table->RowCount(); ++i) {
    FContext->SetRow(ALoop.Table, i);
    GroupKeys(ALoop, i, keys);
    if (i > AFirstRow) {
      const int32_t change = ChangeLevel(keys, prev);
      // A change at this level or further out ends the group; a change further in only adds the
      // footers and headers between inner groups.
      if (change <= ALevel) break;
      if (change < levels) {
        for (int32_t l = change; l < levels; ++l) {
          if (TzrBand* f = ALoop.GroupFooter(l)) h += LaidOutHeight(*f);
          h += LaidOutHeight(*ALoop.Headers[static_cast<size_t>(l)]);
        }
      }
    }
    FContext->SetRow(ALoop.Table, i);
    h += LaidOutHeight(*ALoop.Master);
    EmitDetails(*ALoop.Master, ALoop.TopLevel, true, h);
    prev = keys;
  }
  // The groups still open at the end have not had their footers counted yet.
  for (int32_t l = levels - 1; l >= ALevel; --l)
    if (TzrBand* f = ALoop.GroupFooter(l)) h += LaidOutHeight(*f);
  FContext->SetRow(ALoop.Table, AFirstRow);
  return h;
}

// Walks through the table and, for each row, closes the groups that changed, opens the new ones
// and prints the band and its details. The position in AHeaders is the group level, 0 being the
// outermost.
void TzrRenderEngine::LayoutMasterData(TzrBand& ABand, TzrDataTable& ATable, const std::vector<TzrBand*>& AHeaders,
                                       const std::vector<TzrBand*>& AFooters, bool ATopLevel) {
  TLoopState loop;
  loop.Table = &ATable;
  loop.Master = &ABand;
  loop.Headers = AHeaders;
  loop.Footers = AFooters;
  loop.TopLevel = ATopLevel;
  loop.GroupFirst.assign(AHeaders.size(), 0);
  for (TzrBand* h : AHeaders) {
    std::unique_ptr<TzrExpression> cond;
    if (!Trim(h->FCondition).empty()) {
      try {
        cond = std::make_unique<TzrExpression>(Utf8ToUtf16(h->FCondition));
      } catch (const Exception& ex) {
        Warn(h->Name() + ": Gruppenbedingung \"" + h->FCondition + "\": " + ex.Message());
      }
    }
    loop.Conditions.push_back(std::move(cond));
  }
  // Clears row and line number on every way out, also when printing a band raises an exception.
  struct TEnd {
    TzrRenderEngine& E;
    TzrDataTable& T;
    ~TEnd() {
      E.FContext->ClearRow(&T);
      E.FContext->FLine = 0;
    }
  } end{*this, ATable};
  const int32_t levels = loop.Levels();
  std::vector<TzrValue> prev, keys;
  for (int32_t j = 0; j < ATable.RowCount(); ++j) {
    FContext->SetRow(&ATable, j);
    FContext->FLine = j + 1;
    GroupKeys(loop, j, keys);
    // The first row counts as a change at level 0, so all headers are printed; there is nothing to
    // close yet.
    const int32_t change = j == 0 ? 0 : ChangeLevel(keys, prev);
    if (j > 0 && change < levels) {
      CloseGroups(loop, change, j - 1);
      // CloseGroups has moved to the previous row for the footers, while the headers need the new
      // one.
      FContext->SetRow(&ATable, j);
    }
    if (change < levels) {
      TzrBand* header = AHeaders[static_cast<size_t>(change)];
      int64_t h = 0;
      // Keeping together asks for room for the whole group, keeping with data only for the new
      // headers and one row. The space must be requested before the first header is printed.
      if (header->FKeepTogether) {
        h = MeasureGroup(loop, change, j);
      } else if (header->FKeepWithData) {
        for (int32_t l = change; l < levels; ++l) h += LaidOutHeight(*AHeaders[static_cast<size_t>(l)]);
        h += LaidOutHeight(ABand);
      }
      FContext->SetRow(&ATable, j);
      if (h > 0) KeepSpace(h);
      for (int32_t l = change; l < levels; ++l) {
        loop.GroupFirst[static_cast<size_t>(l)] = j;
        EmitBand(*AHeaders[static_cast<size_t>(l)]);
      }
    }
    EmitBand(ABand);
    if (ATopLevel) {
      // Only the top-level band tracks which rows are on the page; a negative FPageFirstRow means
      // that none has been noted yet.
      if (FPageFirstRow < 0) FPageFirstRow = j;
      FPageLastRow = j;
      FEmittedLastRow = j;
    }
    int64_t unused = 0;
    EmitDetails(ABand, ATopLevel, false, unused);
    // A detail band on the same table has moved or cleared the row by now.
    FContext->SetRow(&ATable, j);
    prev = keys;
  }
  if (ATable.RowCount() > 0) {
    const int32_t last = ATable.RowCount() - 1;
    CloseGroups(loop, 0, last);
    // Footers beyond the number of headers belong to no group. They are printed once at the end
    // and cover all rows: with one header and two footers, the second one is such a total.
    for (size_t f = static_cast<size_t>(levels); f < AFooters.size(); ++f) {
      SetAggregateRange(&ATable, 0, last);
      FContext->SetRow(&ATable, last);
      EmitBand(*AFooters[f]);
      SetAggregateRange(nullptr, 0, -1);
    }
  }
}

void TzrRenderEngine::LayoutSecondaryData(TzrBand& ABand) {
  TzrDataTable* table = Table(ABand.FDataSource);
  if (!table) {
    Warn(ABand.Name() + ": Datenquelle \"" + ABand.FDataSource + "\" ist nicht verfügbar.");
    return;
  }
  TzrDataTable* view = PrepareDriverTable(ABand, table);
  // Declared after the view was made, so the table is put back even if the layout raises an
  // exception. By then LayoutMasterData has returned and no longer uses the view.
  struct TPut {
    TzrRenderEngine& E;
    TzrDataTable* V;
    ~TPut() { E.RestoreDriverTable(V); }
  } put{*this, view};
  LayoutMasterData(ABand, *view, {}, {}, false);
}

// Finds the visible bands of one kind that belong to a detail band. Bands without a parent name go
// to the first detail band.
std::vector<TzrBand*> TzrRenderEngine::ChildBands(TzrBand& ADetail, int AKind) {
  std::vector<TzrBand*> out;
  for (TzrBand* b : FPs->Bands) {
    if (b->Kind() != AKind || !b->FVisible) continue;
    if (SameText(b->FParentBand, ADetail.Name()) || (b->FParentBand.empty() && &ADetail == FPs->FirstDetail))
      out.push_back(b);
  }
  return out;
}

void TzrRenderEngine::EmitOrMeasure(TzrBand& ABand, bool AMeasure, int64_t& ASum) {
  if (AMeasure) ASum += LaidOutHeight(ABand);
  else EmitBand(ABand);
}

// Prints the detail bands below AParent or, with AMeasure, only adds their heights to ASum. Both
// go through the same code, so measured and printed height follow the same bands and rows. It
// calls itself for the details of each detail row.
void TzrRenderEngine::EmitDetails(TzrBand& AParent, bool ATopLevel, bool AMeasure, int64_t& ASum) {
  const int32_t savedLine = FContext->FLine;
  struct TLine {
    TzrRunContext& C;
    int32_t L;
    ~TLine() { C.FLine = L; }
  } restoreLine{*FContext, savedLine};
  // Detail bands nest through ParentBand; a chain of names deeper than the page's bands is a cycle.
  if (FDetailDepth > static_cast<int32_t>(FPs->Bands.size())) return;
  ++FDetailDepth;
  struct TDepth {
    int32_t& D;
    ~TDepth() { --D; }
  } depthGuard{FDetailDepth};
  for (TzrBand* band : FPs->Bands) {
    if (band->Kind() != bkDetailData || !band->FVisible) continue;
    if (!(SameText(band->FParentBand, AParent.Name()) || (band->FParentBand.empty() && ATopLevel))) continue;
    if (band == &AParent) continue;
    // Without a data source the band appears once per parent row.
    if (band->FDataSource.empty()) {
      EmitOrMeasure(*band, AMeasure, ASum);
      continue;
    }
    TzrDataTable* table = Table(band->FDataSource);
    if (!table) {
      Warn(band->Name() + ": Datenquelle \"" + band->FDataSource + "\" ist nicht verfügbar.");
      continue;
    }
    std::unique_ptr<TzrExpression> link;
    // A link that cannot be parsed leaves out the whole band, since without it all rows would
    // appear below each parent.
    if (!Trim(band->FFilter).empty()) {
      try {
        link = std::make_unique<TzrExpression>(Utf8ToUtf16(band->FFilter));
      } catch (const Exception& ex) {
        Warn(band->Name() + ": Verknüpfung \"" + band->FFilter + "\": " + ex.Message());
        continue;
      }
    }
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < table->RowCount(); ++i) {
      if (!link) {
        rows.push_back(i);
        continue;
      }
      // Only the detail table's row moves here; the row of a different parent table stays set, so
      // the link can compare fields of both.
      FContext->SetRow(table, i);
      try {
        if (link->Evaluate(FContext.get()).AsBool()) rows.push_back(i);
      } catch (const Exception& ex) {
        Warn(band->Name() + ": Verknüpfung \"" + band->FFilter + "\": " + ex.Message());
      }
    }
    if (rows.empty()) {
      FContext->ClearRow(table);
      continue;
    }
    SortBandRows(*band, *table, rows);
    const std::vector<TzrBand*> headers = ChildBands(*band, bkDetailHeader);
    const std::vector<TzrBand*> footers = ChildBands(*band, bkDetailFooter);
    {
      TSavedRange savedRange(*FContext);
      FContext->FAggTable = table;
      // Set directly and not through SetAggregateRange, which would clear the list. The matching
      // rows need not be adjacent: with rows 2, 5 and 9, aggregates cover exactly these three.
      FContext->FAggRows = rows;
      FContext->SetRow(table, rows.front());
      FContext->FLine = 1;
      // Room is asked for the headers that stay with the data plus one detail row, so they do not
      // end up alone at the bottom of a page. Measuring must not reserve anything.
      if (!AMeasure && !headers.empty()) {
        int64_t h = LaidOutHeight(*band);
        for (TzrBand* hb : headers)
          if (hb->FKeepWithData) h += LaidOutHeight(*hb);
        if (headers.front()->FKeepWithData) KeepSpace(h);
      }
      for (TzrBand* hb : headers) EmitOrMeasure(*hb, AMeasure, ASum);
      for (size_t k = 0; k < rows.size(); ++k) {
        FContext->SetRow(table, rows[k]);
        FContext->FLine = static_cast<int32_t>(k) + 1;
        EmitOrMeasure(*band, AMeasure, ASum);
        EmitDetails(*band, false, AMeasure, ASum);
        // The nested call may have used the same table and cleared its row.
        FContext->SetRow(table, rows[k]);
      }
      FContext->SetRow(table, rows.back());
      for (TzrBand* fb : footers) EmitOrMeasure(*fb, AMeasure, ASum);
    }
    FContext->ClearRow(table);
  }
}
