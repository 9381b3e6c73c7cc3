// Report engine: lays a report out into a display list. The run context answers names and
// aggregates of expressions; the engine runs the passes, the page flow with headers, footers,
// columns, watermarks and splitting, the data loops with groups, details, filters and sorting,
// and the data objects (tables, cross tables, charts, subreports).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "report/core/zefReport.Core.Data.h"
#include "report/core/zefReport.Core.Expr.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"
#include "report/rendering/zefReport.Rendering.TextMeasurer.h"

class TzrReport;
class TzrElement;
class TzrPage;
class TzrBand;
class TzrObject;
class TzrTextObject;
class TzrTableObject;
class TzrCrossTabObject;
class TzrChartObject;
class TzrSubreportObject;
class TzrRenderEngine;

// What "TotalPages" gives before the total is known: U+E000, "T", "P", U+E000. The finished
// display list has it replaced by the page count.
inline constexpr std::u16string_view kZrPageTotalPlaceholder = u"\uE000TP\uE000";
inline constexpr std::string_view kZrPageTotalPlaceholderUtf8 = "\xEE\x80\x80TP\xEE\x80\x80";

// The expression context of one rendering run: current rows, line, page and aggregate rows.
class TzrRunContext : public TzrExpressionContext {
 public:
  explicit TzrRunContext(TzrRenderEngine* AEngine = nullptr) : FEngine(AEngine) {}

  void SetRow(const TzrDataTable* ATable, int32_t ARow) { FCurrent[ATable] = ARow; }
  void ClearRow(const TzrDataTable* ATable) { FCurrent.erase(ATable); }
  // 0 when the table has no current row, so such a table reads as its first row.
  int32_t CurrentRow(const TzrDataTable* ATable) const;
  bool HasRow(const TzrDataTable* ATable) const { return FCurrent.count(ATable) != 0; }
  void ClearRows() { FCurrent.clear(); }

  bool ResolveName(const std::u16string& AName, TzrValue& AValue) override;
  bool Aggregate(TzrAggregate AKind, const TzrExprNode* AArg, TzrValue& AValue) override;

  TzrRenderEngine* FEngine;  // the engine that owns this context
  std::unordered_map<const TzrDataTable*, int32_t> FCurrent;
  int32_t FLine = 0;
  const TzrDataTable* FAggTable = nullptr;
  int32_t FAggFrom = 0;
  int32_t FAggTo = 0;
  std::vector<int32_t> FAggRows;
  int32_t FPage = 0;
};

// The report script's side of a pass. The script binding implements it and registers a factory;
// without one, reports render without their script.
class TzrScriptHooks {
 public:
  virtual ~TzrScriptHooks() = default;
  virtual void RunMain() = 0;
  virtual void SetPage(int32_t APage, int32_t APageCount) = 0;
  virtual void BeforePrint(TzrElement& AElement) = 0;
  virtual void AfterPrint(TzrBand& ABand) = 0;
  virtual bool TryGetVariable(const std::u16string& AName, TzrValue& AValue) = 0;
};

struct TzrScriptCallbacks {
  std::function<TzrValue(const std::u16string&)> Value;
  std::function<int32_t()> Page;
  std::function<int32_t()> Line;
  std::function<int32_t()> PageCount;
};

using TzrScriptFactory = std::function<std::unique_ptr<TzrScriptHooks>(TzrReport&, const TzrScriptCallbacks&)>;
// Registers the binding that runs report scripts (an empty function removes it).
void ZrSetScriptFactory(TzrScriptFactory AFactory);
// Its Script is not blank, or a band or object names a print routine.
bool ZrReportUsesScript(const TzrReport& AReport);

// One laid-out band: items relative to the band's top-left corner and the band's height.
struct TzrBandInstance {
  std::vector<TzrDrawItem> Items;
  int64_t Height = 0;
};

// Sorts AItems stably by ACompare (negative, 0, positive); whatever the comparison answers,
// the sort stays in bounds, and a comparison that raises counts as equal.
template <typename T>
void ZrStableSort(std::vector<T>& AItems, const std::function<int(const T&, const T&)>& ACompare);

class TzrRenderEngine {
 public:
  explicit TzrRenderEngine(TzrTextMeasurer* AMeasurer = nullptr, TDateTime ANow = 0);
  ~TzrRenderEngine();
  TzrRenderEngine(const TzrRenderEngine&) = delete;
  TzrRenderEngine& operator=(const TzrRenderEngine&) = delete;

  // A new display list that the caller owns; EzrError "Kein Report zum Rendern." for nullptr.
  // The clock defaults to now; the measurer (not owned) may be nullptr: texts then neither
  // grow, shrink nor split.
  static std::unique_ptr<TzrRenderedReport> Render(TzrReport* AReport);
  static std::unique_ptr<TzrRenderedReport> Render(TzrReport* AReport, TDateTime ANow);
  static std::unique_ptr<TzrRenderedReport> Render(TzrReport* AReport, TDateTime ANow, TzrTextMeasurer* AMeasurer);
  // The value's text ("(leer)" for null) or the error message.
  static bool PreviewExpression(TzrReport* AReport, const std::string& AExpression, std::string& AText);

  // The data table of a source (loaded once per engine), or nullptr with a warning.
  TzrDataTable* Table(std::string_view AName);
  // The compiled expression, or nullptr after one warning per text.
  const TzrExpression* CachedExpression(const std::string& AText, const std::string& AContext);
  void Warn(const std::string& AText);

  TzrBandInstance LayoutBand(TzrBand& ABand);
  // True when the first part holds at least one item.
  bool SplitInstance(const TzrBandInstance& AInstance, int64_t AAvail, TzrBandInstance& AFirst, TzrBandInstance& ARest);

  TzrReport* Report() const { return FReport; }
  void SetReport(TzrReport* AReport) { FReport = AReport; }
  TzrRunContext& Context() { return *FContext; }
  TDateTime Now() const { return FNow; }
  int32_t KnownTotal() const { return FKnownTotal; }
  TzrScriptHooks* Script() const { return FScript.get(); }
  TzrRenderedReport* Result() const { return FResult.get(); }

 private:
  struct TPageState;
  struct TLoopState;

  std::unique_ptr<TzrRenderedReport> RunPass(TzrReport& AReport, bool AUseScript);
  std::unique_ptr<TzrRenderedReport> LayoutReport();
  void FillPageTotals();
  void LayoutPage(TzrPage& APage, bool AEmbedded, int64_t AWidth);
  void StartPage();
  void NewPage();
  void EmitPageHeaders();
  void EmitPageFooters();
  void EmitBand(TzrBand& ABand);
  void EmitColumnBand(TzrBand& ABand, TzrBandInstance& AInstance);
  void FlushColumns();
  void PlaceItems(const TzrBandInstance& AInstance, int64_t AY, int64_t ADx);
  void AddWatermark();
  bool EnsureSpace(int64_t AHeight, bool AForce);
  void KeepSpace(int64_t AHeight);
  int64_t PageSpace() const;
  bool Fits(int64_t AHeight) const;
  bool PlacedSomething() const;
  void FireBeforePrint(TzrElement& AElement);
  void FireAfterPrint(TzrBand& ABand);
  TzrBandInstance LayoutWithEvents(TzrBand& ABand);
  int64_t LaidOutHeight(TzrBand& ABand);

  // Data side.
  void SortRowsBy(const TzrDataTable& ATable, const std::string& ASort, const std::string& AContext,
                  std::vector<int32_t>& ARows);
  void SortBandRows(TzrBand& ABand, const TzrDataTable& ATable, std::vector<int32_t>& ARows);
  std::vector<int32_t> FilterRows(const TzrDataTable& ATable, const std::string& AFilter, const std::string& ASort,
                                  const std::string& AContext);
  bool BandRows(TzrBand& ABand, const TzrDataTable& ATable, std::vector<int32_t>& ARows);
  TzrDataTable* PrepareDriverTable(TzrBand& ABand, TzrDataTable* ATable);
  void RestoreDriverTable(TzrDataTable* AView);
  void RestoreAllTables();
  void SetAggregateRange(const TzrDataTable* ATable, int32_t AFrom, int32_t ATo);
  void LayoutMasterData(TzrBand& ABand, TzrDataTable& ATable, const std::vector<TzrBand*>& AHeaders,
                        const std::vector<TzrBand*>& AFooters, bool ATopLevel);
  void LayoutSecondaryData(TzrBand& ABand);
  void EmitDetails(TzrBand& AParent, bool ATopLevel, bool AMeasure, int64_t& ASum);
  std::vector<TzrBand*> ChildBands(TzrBand& ADetail, int AKind);
  void EmitOrMeasure(TzrBand& ABand, bool AMeasure, int64_t& ASum);
  void GroupKeys(TLoopState& ALoop, int32_t ARow, std::vector<TzrValue>& AKeys);
  int32_t ChangeLevel(const std::vector<TzrValue>& AKeys, const std::vector<TzrValue>& APrev);
  void CloseGroups(TLoopState& ALoop, int32_t ALevel, int32_t ALastRow);
  int64_t MeasureGroup(TLoopState& ALoop, int32_t ALevel, int32_t AFirstRow);
  std::string SourceKey(std::string_view AName);

  // Data objects.
  std::vector<TzrDrawItem> LayoutDataObject(TzrObject& AObject, int64_t& AHeight, std::vector<std::string>& AWarnings);
  std::vector<TzrDrawItem> LayoutTable(TzrTableObject& AObject, int64_t& AHeight, std::vector<std::string>& AWarnings);
  std::vector<TzrDrawItem> LayoutCrossTab(TzrCrossTabObject& AObject, int64_t& AHeight);
  std::vector<TzrDrawItem> LayoutChart(TzrChartObject& AObject);
  std::vector<TzrDrawItem> LayoutSubreport(TzrSubreportObject& AObject, int64_t& AHeight);

  std::string Expand(const std::string& AText, const std::string& APattern, std::vector<std::string>* AWarnings,
                     bool AEscapeHtml = false);

  TzrReport* FReport = nullptr;  // the caller's report, or the pass's render copy
  std::unique_ptr<TzrRenderedReport> FResult;
  TDateTime FNow = 0;
  TzrTextMeasurer* FMeasurer = nullptr;  // the caller's; outlives the engine
  std::unique_ptr<TzrRunContext> FContext;
  std::map<std::string, std::unique_ptr<TzrDataTable>> FTables;
  std::vector<std::string> FMissing;
  int32_t FKnownTotal = 0;
  TzrDataTable* FDriverTable = nullptr;
  int32_t FPageFirstRow = -1;
  int32_t FPageLastRow = -1;
  int32_t FEmittedLastRow = -1;
  std::unique_ptr<TzrScriptHooks> FScript;
  bool FFireObjectEvents = false;
  std::unordered_map<std::string, std::unique_ptr<TzrExpression>> FExprCache;
  int64_t FEmbeddedHeight = 0;
  int32_t FSubDepth = 0;
  int32_t FDetailDepth = 0;
  TPageState* FPs = nullptr;  // the page being laid out (a local of LayoutPage)
  // Source names as written → their lower-case key, so lookups fold each spelling once.
  std::unordered_map<std::string, std::string> FKeyCache;
};

template <typename T>
void ZrStableSort(std::vector<T>& AItems, const std::function<int(const T&, const T&)>& ACompare) {
  // Bottom-up merge sort: each step reads only inside its two runs, so a comparison that is
  // not transitive can disorder the result but never leave the range.
  const size_t n = AItems.size();
  if (n < 2) return;
  auto less = [&](const T& a, const T& b) {
    try {
      return ACompare(a, b) < 0;
    } catch (const std::exception&) {
      return false;
    }
  };
  std::vector<T> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buf[k++] = less(AItems[j], AItems[i]) ? std::move(AItems[j++]) : std::move(AItems[i++]);
      while (i < mid) buf[k++] = std::move(AItems[i++]);
      while (j < hi) buf[k++] = std::move(AItems[j++]);
    }
    AItems.swap(buf);
  }
}
