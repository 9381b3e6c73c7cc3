// Report engine: the state the render engine's source files share while a page is laid out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/rendering/zefReport.Rendering.Engine.h"

namespace zef::report::detail {

// Content of an embedded (subreport) page may reach 1,000 m: practically unlimited.
inline constexpr int64_t kEmbeddedBottom = 1000000000;
// A band that allows splitting gets this many page starts before it is placed as it is.
inline constexpr int kMaxSplitAttempts = 1000;
// Less room than 3 mm is not worth a split.
inline constexpr int64_t kMinSplitSpace = 3000;
// A display list keeps at most this many distinct warnings.
inline constexpr int kMaxWarnings = 1000;
// Subreports nested deeper than this are taken for a page that contains itself.
inline constexpr int32_t kMaxSubreportDepth = 5;

// Saves the aggregate table, range and rows of the run context and puts them back.
class TSavedRange {
 public:
  explicit TSavedRange(TzrRunContext& AContext)
      : FContext(AContext), FTable(AContext.FAggTable), FFrom(AContext.FAggFrom), FTo(AContext.FAggTo),
        FRows(AContext.FAggRows) {}
  ~TSavedRange() {
    FContext.FAggTable = FTable;
    FContext.FAggFrom = FFrom;
    FContext.FAggTo = FTo;
    FContext.FAggRows = std::move(FRows);
  }
  TSavedRange(const TSavedRange&) = delete;
  TSavedRange& operator=(const TSavedRange&) = delete;

 private:
  TzrRunContext& FContext;
  const TzrDataTable* FTable;
  int32_t FFrom, FTo;
  std::vector<int32_t> FRows;
};

}  // namespace zef::report::detail

struct TzrRenderEngine::TPageState {
  TzrPage* Page = nullptr;
  std::vector<TzrBand*> Bands;
  bool Embedded = false;
  TzrRenderedPage* Rendered = nullptr;
  int64_t X0 = 0;
  int64_t Y = 0;
  int64_t Top = 0;
  int64_t Bottom = 0;
  int64_t FooterReserve = 0;
  int64_t ContentWidth = 0;
  // Where content starts below the titles and page headers of the current page.
  int64_t ContentStart = 0;
  TzrBand* ColumnBand = nullptr;
  int32_t ColCount = 0;
  int64_t ColRowHeight = 0;
  TzrBand* FirstDetail = nullptr;
  // Tables that views replaced during the page, with their keys, in the order replaced.
  std::vector<std::pair<std::string, std::unique_ptr<TzrDataTable>>> Saved;
};

struct TzrRenderEngine::TLoopState {
  TzrDataTable* Table = nullptr;
  TzrBand* Master = nullptr;
  std::vector<TzrBand*> Headers;
  std::vector<TzrBand*> Footers;
  std::vector<std::unique_ptr<TzrExpression>> Conditions;
  std::vector<int32_t> GroupFirst;
  bool TopLevel = false;

  int32_t Levels() const { return static_cast<int32_t>(Headers.size()); }
  TzrBand* GroupFooter(int32_t ALevel) const {
    const int32_t pos = Levels() - 1 - ALevel;
    return pos >= 0 && pos < static_cast<int32_t>(Footers.size()) ? Footers[static_cast<size_t>(pos)] : nullptr;
  }
};
