/*
 * Works out the preferred widths, column widths and height of groups of table rows, and keeps the
 * results in a process-wide cache keyed by content and width. BuildTableGroupMetricsIndex splits a
 * block list into runs of consecutive rows with one table key and looks each run up; on a miss it
 * builds a table model and, unless the run is a skipped single-column stack, has
 * ComputeTableGroupMetrics measure it. That method measures the width limits, lets
 * ResolveTablePreferredWidth reduce them to one width and solves the columns for it. Groups may be
 * measured ahead on several threads, but results enter cache and index in document order.
 */
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <deque>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "platform/rtl/zefRtl.Hash.h"

namespace zef::html::detail_tablemetrics {
namespace {

// Largest share of the width (0 to 1) that percent columns may claim while the table still counts
// as compact; exactly 0.35 still does.
constexpr float kCompactShareLimit = 0.35f;
// Floor for floats that are not presentation tables, the fallback where nothing was measured, and
// the least grid width the columns are solved for, unless the room is smaller.
constexpr float kTableMinWidth = 80;
constexpr float kPresentationFloatMinWidth = 24;

// Lock guards both containers. Order holds each key of Values once, oldest insertion first, so
// entries leave by age and a lookup does not renew them.
struct TTableMetricsCache {
  std::mutex Lock;
  std::unordered_map<std::string, THtmlTableGroupMetrics> Values;
  std::deque<std::string> Order;
};

TTableMetricsCache& MetricsCache() {
  static auto* cache = new TTableMetricsCache;  // never destroyed: worker threads may outlive statics
  return *cache;
}

// Every code unit up to U+0020 is blank, control characters included, and so is empty text. A
// no-break space is not, unlike in HasMeaningfulWhitespaceNormalizedText.
bool IsBlankTableText(const std::u16string& AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c <= u' '; });
}

// Text that is blank throughout leaves first equal to last and gives an empty string.
std::u16string TrimTableText(const std::u16string& AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ') ++first;
  while (last > first && AText[last - 1] <= u' ') --last;
  return AText.substr(first, last - first);
}

// Slack added to a content width: 6 percent, but at least 4. A width of 50 gets 4 (not 3), one of
// 200 gets 12.
float FirstRowFitGrowth(float AValue) { return std::max(4.0f, 0.06f * AValue); }

bool RowIsFitContent(const THtmlLayoutBlock& ARow) { return ARow.Rare->WidthIntrinsicSize.Kind == misFitContent; }

// Counts real measurements: cache hits and skipped stack tables do not enter. Relaxed order is
// enough, since no other data is published through it.
std::atomic<int64_t> GMetricsComputeCount{0};

// GridMinWidth and IntrinsicPreferredWidth are not consulted, so metrics that hold nothing else
// still count as having no widths.
bool MetricsHoldWidths(const THtmlTableGroupMetrics& M) {
  return M.PreferredWidth > 0 || M.SoftPreferredWidth > 0 || M.ContentPreferredWidth > 0 || !M.ColumnWidths.empty();
}

// A lower bound from declared heights, paddings and images; text is not measured. A declared
// height is compared as it stands, while an image gets the cell's padding on top: a cell with
// HeightPx 20, padding 5 + 5 and an image of 40 asks for 50.
float RowPreferredHeight(const THtmlLayoutBlock& ARow) {
  float h = std::max(std::max(0.0f, ARow.HeightPx), ARow.PaddingTop + ARow.PaddingBottom);
  for (const THtmlLayoutCell& c : ARow.CellItems) {
    const float vertical = c.PaddingTop + c.PaddingBottom;
    h = std::max(h, std::max(std::max(0.0f, c.HeightPx), vertical));
    if (c.ImageHeight > 0) h = std::max(h, c.ImageHeight + vertical);
  }
  return h;
}

}  // namespace
}  // namespace zef::html::detail_tablemetrics

using namespace zef::html::detail_tablemetrics;

int32_t ClampTableColumnCount(int32_t ACount) { return std::clamp(ACount, 1, kTableMaxColumns); }

bool HasTableGroupMetrics(const THtmlTableGroupMetrics& M) {
  return M.PreferredWidth > 0 || M.SoftPreferredWidth > 0 || M.ContentPreferredWidth > 0 || !M.ColumnWidths.empty();
}

// The table-wide fields are read from the first row alone; each row then adds its column count,
// index, section and cells. The field names and separators keep neighbouring values apart, so 1
// followed by 23 cannot read like 12 followed by 3.
std::string BuildTableGroupKey(std::span<const THtmlLayoutBlock> ARows) {
  // The first row is read below, so an empty group has to leave here, with an empty key.
  if (ARows.empty()) return {};
  const THtmlCellSignatureMemoScope signatures(ARows);
  const THtmlLayoutBlock& f = ARows.front();
  std::string s;
  s += "key=" + Utf16ToUtf8(TrimTableText(f.TableKey));
  s += "|rows=" + std::to_string(ARows.size());
  s += "|spacing=" + FormatScaledSingle(f.Rare->TableCellSpacing);
  // A negative row spacing writes nothing and so keys apart from a spacing of 0, which is written.
  if (f.Rare->TableRowSpacing >= 0) s += "|rowspacing=" + FormatScaledSingle(f.Rare->TableRowSpacing);
  s += "|tablepad=" + FormatScaledSingle(f.Table->TablePaddingLeft) + "/" +
       FormatScaledSingle(f.Table->TablePaddingTop) + "/" + FormatScaledSingle(f.Table->TablePaddingRight) + "/" +
       FormatScaledSingle(f.Table->TablePaddingBottom);
  s += "|height=" + FormatScaledSingle(f.Table->TableHeightPx) +
       "|minheight=" + FormatScaledSingle(f.Table->TableMinHeightPx);
  // For the layout, 0 is automatic, 1 fixed and 2 fixed with percent shares kept.
  s += std::string("|fixed=") + (f.Table->TableLayoutFixed ? (f.Table->TableKeepsPercentShares ? "2" : "1") : "0") +
       "|present=" + (f.Table->TableIsPresentation ? "1" : "0") +
       "|collapse=" + (f.Table->TableBorderCollapse ? "1" : "0");
  s += "|mins=" + FormatScaledSingleList(f.Table->TableColumnMinHints);
  s += "|minpct=" + FormatScaledSingleList(f.Table->TableColumnMinPercentHints);
  s += "|hints=" + FormatScaledSingleList(f.Table->TableColumnHints);
  s += "|hintpct=" + FormatScaledSingleList(f.Table->TableColumnPercentHints);
  for (size_t i = 0; i < ARows.size(); ++i) {
    const THtmlLayoutBlock& r = ARows[i];
    s += "|r" + std::to_string(i) + ":" + std::to_string(r.Table->TableColumnCount) + ":" +
         std::to_string(r.Table->TableRowIndex) + ":" + std::to_string(static_cast<int>(r.Table->TableSectionKind));
    // Cells may be shorter than CellItems; a cell without a text of its own there is signed with
    // an empty one.
    for (size_t c = 0; c < r.CellItems.size(); ++c)
      s += "|c" + BuildCellContentSignature(r.CellItems[c], c < r.Cells.size() ? r.Cells[c] : std::u16string());
  }
  return Hash64Hex(FastHash64(std::string_view(s)));
}

// The width enters in hundredths, so 600 and 600.001 share a key. The image generation joins only
// for rows that refer to images: a newly loaded image then renews their metrics and leaves the
// entries of other tables usable.
std::string TableGroupMetricsCacheKey(std::span<const THtmlLayoutBlock> ARows, float AWidth) {
  std::string key = "table-metrics|" + BuildTableGroupKey(ARows) + "|w=" + FormatScaledSingle(AWidth);
  if (BlocksReferenceImages(ARows)) key += "|img=" + std::to_string(CurrentSignatureImageGeneration());
  return key;
}

// On a miss AMetrics stays untouched.
bool TryGetCachedTableGroupMetrics(const std::string& AKey, THtmlTableGroupMetrics& AMetrics) {
  TTableMetricsCache& c = MetricsCache();
  std::lock_guard guard(c.Lock);
  const auto it = c.Values.find(AKey);
  if (it == c.Values.end()) return false;
  // Copied while the lock is held, because another thread may evict the entry as soon as it is
  // released.
  AMetrics = it->second;
  return true;
}

void StoreCachedTableGroupMetrics(const std::string& AKey, const THtmlTableGroupMetrics& AMetrics) {
  TTableMetricsCache& c = MetricsCache();
  std::lock_guard guard(c.Lock);
  // The first result stored for a key stays; a later one is dropped, and the key is not queued a
  // second time.
  const auto [kept, added] = c.Values.emplace(AKey, AMetrics);
  if (!added) return;
  kept->second.ModelAutoWidths.reset();  // measured for one build's model copies only
  c.Order.push_back(AKey);
  while (c.Order.size() > kTableGroupMetricsCacheMaxEntries) {
    // The erase reads the key from the front of the queue, so it has to come before the pop.
    c.Values.erase(c.Order.front());
    c.Order.pop_front();
  }
}

// The columns the cells reach, at least ACount: a cell at column 2 spanning 3 makes it 5. A
// negative index counts as 0 and a span below 1 as 1.
int32_t CountCellGridColumns(const std::vector<THtmlLayoutCell>& ACells, int32_t ACount) {
  // Index plus span is added in 64 bits, as two large 32-bit values would overflow before the
  // clamp.
  int64_t count = ACount;
  for (const THtmlLayoutCell& cell : ACells)
    count = std::max<int64_t>(count, int64_t{std::max(0, cell.ColumnIndex)} + std::max(1, cell.ColSpan));
  return ClampTableColumnCount(static_cast<int32_t>(std::min<int64_t>(count, kTableMaxColumns)));
}

// The largest of the declared column count, the number of cell texts and the reach of the cell
// items, so a row that declares too few columns still gets room for its cells.
int32_t TableRowColumnCount(const THtmlLayoutBlock& ARow) {
  const int32_t cells = static_cast<int32_t>(std::min<size_t>(ARow.Cells.size(), kTableMaxColumns));
  return ClampTableColumnCount(std::max(ARow.Table->TableColumnCount, CountCellGridColumns(ARow.CellItems, cells)));
}

// Columns can only grow, and new ones start from 0: {100, 50} merged with {80, 70, 30} gives {100,
// 70, 30}.
void MergeColumnWidthsMax(std::vector<float>& AWidths, const std::vector<float>& ANewWidths) {
  if (AWidths.size() < ANewWidths.size()) AWidths.resize(ANewWidths.size(), 0.0f);
  for (size_t i = 0; i < ANewWidths.size(); ++i) AWidths[i] = std::max(AWidths[i], ANewWidths[i]);
}

// Share of the width the percent columns claim, from 0 to 1. Percent hints add up, but of the
// minimum hints just the largest counts: hints 30 and 40 with a minimum of 80 give 0.8. Sums over
// 100 end at 1, and a NaN counts as no claim.
float TablePercentShare(const THtmlLayoutBlock& AFirstRow) {
  const float sum = std::accumulate(AFirstRow.Table->TableColumnPercentHints.begin(),
                                    AFirstRow.Table->TableColumnPercentHints.end(), 0.0f);
  float largestMin = 0;
  for (float v : AFirstRow.Table->TableColumnMinPercentHints) largestMin = std::max(largestMin, v);
  const float s = std::max(sum, largestMin);
  if (std::isnan(s)) return 0;
  return std::min(1.0f, std::max(0.0f, s / 100.0f));
}

// A presentation table that nothing sizes from outside: no float, fixed layout, width or minimum
// width, and few percent columns. ResolveTablePreferredWidth lets such a table grow to its widest
// content plus some slack.
bool IsCompactPresentationTable(const THtmlLayoutBlock& R, float AShare) {
  return R.Table->TableIsPresentation && R.FloatKind == mfNone && !R.Table->TableLayoutFixed && R.WidthPx <= 0 &&
         R.WidthPercent <= 0 && R.Rare->MinWidthPx <= 0 && R.Rare->MinWidthPercent <= 0 && AShare <= kCompactShareLimit;
}

// Takes the first source that yields a positive width: the table's own preferred widths, its used
// width, then the group's in the same order if AUseGroup is set. The result can be 0, which
// ClampFloatTableWidth lifts to its floor.
float TablePreferredWidthFromMetrics(const THtmlTableWidthMetrics& M, const THtmlTableGroupMetrics& G, bool AUseGroup) {
  float w = std::max({M.ContentPreferredWidth, M.IntrinsicPreferredWidth, M.SoftPreferredWidth});
  if (w <= 0) w = M.UsedWidth;
  if (w <= 0 && AUseGroup) {
    w = std::max({G.ContentPreferredWidth, G.IntrinsicPreferredWidth, G.SoftPreferredWidth});
    if (w <= 0) w = G.PreferredWidth;
  }
  return w;
}

// The floor beats the available room. With a floor of 80, a preferred 500 in a room of 300 gives
// 300, a preferred 120 gives 120, and a room of 50 still gives 80.
float ClampFloatTableWidth(const THtmlLayoutBlock& ARow, float AAvailable, float AMinimum, float APreferred) {
  const float floor = std::max(ARow.Table->TableIsPresentation ? kPresentationFloatMinWidth : kTableMinWidth, AMinimum);
  if (AAvailable <= 0) return floor;
  return std::max(floor, std::min(AAvailable, std::min(std::max(floor, AAvailable), std::max(floor, APreferred))));
}

// The cases are tried from special to general and the first that fits returns: percent-sized,
// fit-content, float, plain automatic, then the blend of limits at the end. Moving one changes
// which tables reach the rules below it. G is read only when AUseGroup is set.
float ResolveTablePreferredWidth(const THtmlLayoutBlock& R, const THtmlTableWidthMetrics& M,
                                 const THtmlTableGroupMetrics& G, bool AUseGroup, float AAvailable) {
  // Its percent columns sized it from their content, as browsers do: no rule below widens it.
  if (M.PercentSized && R.WidthPx <= 0 && R.WidthPercent <= 0 && !R.Table->TableLayoutFixed &&
      R.FloatKind == mfNone)
    return std::max(M.UsedMinWidth, std::min(AAvailable, M.UsedWidth));
  const float share = TablePercentShare(R);
  const bool compact = IsCompactPresentationTable(R, share);
  // base is what the blend will not go below, target what the content asks for, cand the candidate
  // between them. With base 100, content 180 and used width 150, target is 180 and cand 150; a
  // compact table with GridMaxWidth 200 raises both to 212.
  float base = std::max(M.SoftPreferredWidth, M.IntrinsicPreferredWidth);
  const float content = M.ContentPreferredWidth > 0 ? M.ContentPreferredWidth : M.UsedWidth;
  float target = std::max(base, content);
  if (compact) target = std::max(target, M.GridMaxWidth + FirstRowFitGrowth(M.GridMaxWidth));
  float cand = std::max(base, std::min(M.UsedWidth, target));
  if (compact && target > base) cand = std::max(cand, target);
  const bool groupHasPreferred = AUseGroup && G.PreferredWidth > 0;
  // Pulls the candidate 30 percent towards the width the group had before, so parts of one table
  // come out alike: cand 200 and group 300 give 230, held between base and target. A compact table
  // goes straight to its target instead.
  if (AUseGroup) {
    base = std::max({base, G.SoftPreferredWidth, G.IntrinsicPreferredWidth});
    const float t = G.ContentPreferredWidth > 0 ? G.ContentPreferredWidth : G.PreferredWidth;
    if (t > 0) target = std::max(target, t);
    if (G.PreferredWidth > 0)
      cand = compact ? std::max(cand, target) : std::max(base, std::min(target, 0.7f * cand + 0.3f * G.PreferredWidth));
  }
  // Here the available width has the last word, even below the minimum: a content width of 300
  // becomes 318, but 310 in a room of 310.
  if (RowIsFitContent(R)) {
    const float u = std::max({M.UsedMinWidth, M.GridMinWidth, M.GridMaxWidth, target});
    return std::min(AAvailable, u + FirstRowFitGrowth(u));
  }
  if (R.FloatKind != mfNone && R.WidthPx <= 0 && R.WidthPercent <= 0 && !R.Table->TableLayoutFixed)
    return ClampFloatTableWidth(R, AAvailable, std::max(M.UsedMinWidth, M.GridMinWidth),
                                TablePreferredWidthFromMetrics(M, G, AUseGroup));
  // A table of no set width, nor any set column or cell width, is as wide as its columns' widest content,
  // within the room there is (the automatic table layout of browsers), a layout table or one
  // column as well: the rules below left their text columns narrower than a browser does.
  // Pixel widths of cells and columns are part of the columns' widest content; percentages need
  // the rules below.
  const bool cellWidths = std::any_of(R.CellItems.begin(), R.CellItems.end(),
                                      [](const THtmlLayoutCell& c) { return c.WidthPercent > 0; });
  const auto hinted = [](const std::vector<float>& AHints) {
    return std::any_of(AHints.begin(), AHints.end(), [](float h) { return h > 0; });
  };
  const bool columnWidths = hinted(R.Table->TableColumnPercentHints) || hinted(R.Table->TableColumnMinPercentHints);
  // The minimum beats the room: a widest content of 700 in a room of 500 gives 500, or 520 if the
  // columns cannot go below 520.
  if (!cellWidths && !columnWidths && R.WidthPx <= 0 && R.WidthPercent <= 0 && R.Rare->MinWidthPx <= 0 &&
      !R.Table->TableLayoutFixed && M.GridMaxWidth > 0 && AAvailable > 0)
    return std::max({M.UsedMinWidth, M.GridMinWidth, std::min(AAvailable, M.GridMaxWidth)});
  float lo, hi;
  // With a width set or a fixed layout the table takes all of AAvailable, unless its minimum or
  // base is larger. ComputeTableGroupMetrics has by then cut the room of an automatic table down
  // to its declared width.
  if (R.WidthPx > 0 || R.WidthPercent > 0 || R.Table->TableLayoutFixed) {
    lo = M.UsedMinWidth;
    hi = AAvailable;
  } else {
    lo = base;
    // Goes 82 percent of the way from base to target: 100 and 200 give 182.
    float a = base + 0.82f * (target - base);
    if (R.Table->TableIsPresentation) {
      if (compact && base < target) a = std::max(a, target);
      // A presentation table keeps 88 to 96 percent of its used width, more as its percent share
      // rises: share 0.5 and used width 500 give 460.
      a = std::max(a, M.UsedWidth * (0.88f + 0.08f * share));
      if (groupHasPreferred) a = std::max(a, std::min(AAvailable, 0.7f * M.UsedWidth + 0.3f * G.PreferredWidth));
    }
    // cand caps whatever the steps above raised a to.
    hi = std::min(cand, a);
  }
  float w = std::max(lo, hi);
  // The steps build on each other and only raise w. With a share of 0.85, a used width of 500 and
  // a room of 600, w becomes at least 460, then 480; from 95 percent on it is the full 500.
  if (R.Table->TableIsPresentation) {
    if (R.WidthPercent >= 60 || share >= 0.6f) w = std::max(w, std::min(AAvailable, 0.92f * M.UsedWidth));
    if (R.WidthPercent >= 80 || share >= 0.8f) w = std::max(w, std::min(AAvailable, 0.96f * M.UsedWidth));
    if (R.WidthPercent >= 95 || share >= 0.95f) w = std::max(w, std::min(AAvailable, M.UsedWidth));
  }
  // As wide as the content, no wider; the floor stands in only where nothing was measured.
  float lower = std::max(M.UsedMinWidth, base);
  // Written as a negation so that a NaN takes the floor as well as a zero.
  if (!(lower > 0)) lower = kTableMinWidth;
  const float upper = std::max({M.UsedMinWidth, base, std::min(AAvailable, std::max(target, w))});
  // The lower limit wins when the two cross.
  if (w < lower) return lower;
  return w > upper ? upper : w;
}

// Meant for a layout of 2 to 4 columns that leaves room unused, with one broad cell beside a
// padded one that has no width. In a room of 600 the used width must be under 510, one cell must
// set a width or minimum of at least 180, and one with content must have side paddings of 32 or
// more. One cell can meet both tests through its minimum width.
bool ShouldStretchPresentationTable(const THtmlLayoutBlock& R, const THtmlTableModel& AModel,
                                    const THtmlTableWidthMetrics& M, float AAvailable) {
  if (!R.Table->TableIsPresentation || R.Table->TableLayoutFixed || R.FloatKind != mfNone || R.WidthPx > 0 ||
      R.WidthPercent > 0)
    return false;
  if (AModel.ColumnCount < 2 || AModel.ColumnCount > 4 || AAvailable <= 0 || M.UsedWidth >= 0.85f * AAvailable)
    return false;
  bool hasWideCell = false, hasPaddedFluidCell = false;
  for (const THtmlLayoutCell& c : R.CellItems) {
    if (c.IsSpanContinuation) continue;
    if (c.WidthPx >= 0.3f * AAvailable || c.MinWidthPx >= 0.3f * AAvailable) hasWideCell = true;
    const bool hasContent = !IsBlankTableText(c.Text) || !IsBlankTableText(c.ContentHtml) ||
                            !IsBlankTableText(c.NestedHtml);
    if (c.WidthPx <= 0 && c.WidthPercent <= 0 && c.PaddingLeft + c.PaddingRight >= 32 && hasContent)
      hasPaddedFluidCell = true;
  }
  return hasWideCell && hasPaddedFluidCell;
}

// Decides whether a cache key carries the image generation. An image source missed here would
// leave metrics in use that were measured before the image arrived.
bool BlocksReferenceImages(std::span<const THtmlLayoutBlock> ABlocks) {
  for (const THtmlLayoutBlock& b : ABlocks) {
    if (!IsBlankTableText(b.BackgroundImageUrl) || HtmlHasImageMarkers(b.NestedHtml)) return true;
    for (const THtmlLayoutCell& c : b.CellItems)
      if (CellReferencesImages(c)) return true;
  }
  return false;
}

// A no-break space does not count, so a cell holding nothing but one is treated as empty.
bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) {
  return std::any_of(AText.begin(), AText.end(),
                     [](char16_t c) { return c > u' ' && c != 0x00A0; });
}

bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) {
  // The gap that stands for an empty inline-block's box is content: the box has a height.
  return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& r) {
    // Replaced is read for image runs alone, because the kind is tested first; keep that order.
    return r.IsEditorPlaceholder || (r.Kind == mlrImage && !IsBlankTableText(r.Replaced->ImageUrl)) ||
           r.Kind == mlrFormControl || HasMeaningfulWhitespaceNormalizedText(r.Text) || r.BoxPaint->BoxHeight > 0;
  });
}

// A cell that has a height and nothing to show. Background colour and border are not looked at, so
// a coloured strip still counts as a spacer.
bool IsExplicitSpacerCell(const THtmlLayoutCell& C) {
  return C.HeightPx > 0 && IsBlankTableText(C.ImageUrl) && IsBlankTableText(C.ContentHtml) &&
         IsBlankTableText(C.NestedHtml) && IsBlankTableText(C.BackgroundImageUrl) && !HasMeaningfulCellRuns(C.Runs) &&
         !HasMeaningfulWhitespaceNormalizedText(C.Text);
}

// An image and nothing that would draw or act around it: a link, border, shadow, clipping or a
// background colour whose top byte is not 0 rules the cell out. Padding does not.
bool IsBareImageCell(const THtmlLayoutCell& C) {
  return !IsBlankTableText(C.ImageUrl) && IsBlankTableText(C.LinkHref) && IsBlankTableText(C.ContentHtml) &&
         IsBlankTableText(C.NestedHtml) && IsBlankTableText(C.BackgroundImageUrl) && (C.BackgroundColor >> 24) == 0 &&
         C.BorderWidth <= 0 && C.BorderRadius <= 0 && !C.HasShadow && !C.OverflowHidden && !C.VisibilityHidden &&
         C.SectionKind == mlsNone && !HasMeaningfulCellRuns(C.Runs) && !HasMeaningfulWhitespaceNormalizedText(C.Text);
}

// A cheap test on the row alone, so that IsSingleColumnStackTable can give up before it walks the
// cells. One sign of a page-layout table is enough: presentation role, a pixel width, at least 90
// percent, or both side margins automatic.
bool MayBeSingleColumnStackTable(const THtmlLayoutBlock& R) {
  if (!IsBlankTableText(R.BackgroundImageUrl) || R.HasShadow || R.SectionKind != mlsNone || R.Effects->OverflowHidden ||
      R.Effects->VisibilityHidden)
    return false;
  return R.Table->TableIsPresentation || R.WidthPx > 0 || R.WidthPercent >= 90 ||
         (R.MarginLeftAuto && R.MarginRightAuto);
}

// Holds when each row of the model has exactly one cell, in column 0 and without spans. A table
// with a width may hold any content; one without must consist of spacers and bare images, since
// its content would otherwise decide its width. Tables that pass get no metrics unless forced.
bool IsSingleColumnStackTable(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutBlock& R,
                              const THtmlTableModel& AModel) {
  if (AModel.ColumnCount != 1 || AModel.Rows.empty() || AModel.Cells.empty()) return false;
  if (!MayBeSingleColumnStackTable(R)) return false;
  // A maximum only caps a table of automatic width: it still shrinks to its content.
  const bool unconstrained = R.WidthPx <= 0 && R.WidthPercent <= 0;
  std::vector<int32_t> cellsPerRow(AModel.Rows.size(), 0);
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const THtmlLayoutCell& c = mc.Cell;
    if (mc.ColumnIndex != 0 || c.ColSpan != 1 || c.RowSpan != 1 || c.IsSpanContinuation ||
        mc.RowIndex != mc.LastRowIndex || mc.RowIndex < 0 || mc.RowIndex >= static_cast<int32_t>(AModel.Rows.size()))
      return false;
    if (unconstrained) {
      if (!IsBlankTableText(AContext.GetCellStructuredHtml(c)) || !IsBlankTableText(c.ContentHtml) ||
          !IsBlankTableText(c.NestedHtml) || !IsBlankTableText(c.BackgroundImageUrl))
        return false;
      if (!IsExplicitSpacerCell(c) && !IsBareImageCell(c)) return false;
    }
    // RowIndex was range-checked above, which this indexing depends on.
    ++cellsPerRow[static_cast<size_t>(mc.RowIndex)];
  }
  // A row without a cell fails here as much as a row with two.
  return std::all_of(cellsPerRow.begin(), cellsPerRow.end(), [](int32_t n) { return n == 1; });
}

THtmlTableWidthMetrics MeasureTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& ARow, float AWidth) {
  return ComputeTableWidthMetrics(AContext, AModel, ARow, AWidth, kTableIntrinsicLimit);
}

std::vector<float> ComputeTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                            int32_t AColumnCount, const std::vector<float>& AColumnHints,
                                            bool AFixed, bool APresentation, float AWidth, float ASpacing,
                                            bool AWidenPercents) {
  const THtmlTableColumnWidths widths = SolveHtmlTableColumnWidths(AContext, AModel, AColumnCount, AColumnHints, AFixed,
                                                                   APresentation, AWidth, ASpacing, kTableIntrinsicLimit,
                                                                   AWidenPercents);
  // Copied into a plain vector, the form MergeColumnWidthsMax and the metrics use.
  return std::vector<float>(widths.begin(), widths.end());
}

// M is both input and output: widths, heights and column count merge by maximum, so a further
// group of the same table can widen the result but not narrow it. F is the group's first row and
// supplies the table-wide fields.
void ComputeTableGroupMetrics(IHtmlTableIntrinsicContext& AContext, THtmlTableGroupMetrics& M,
                              const std::vector<THtmlLayoutBlock>& ARows, const THtmlTableModel& AModel,
                              const THtmlLayoutBlock& F, float AWidth) {
  GMetricsComputeCount.fetch_add(1, std::memory_order_relaxed);
  // The columns share the room the table is placed in, inside its block's side margins and under
  // its maximum width, as its own solve does; measured for the whole page they seeded other widths.
  float room = std::max(1.0f, AWidth - std::max(0.0f, F.MarginLeft) - std::max(0.0f, F.MarginRight));
  if (F.MaxWidthPx > 0) room = std::min(room, F.MaxWidthPx);
  // Percentages refer to AWidth, not to what the margins leave: 50 percent of 600 with a left
  // margin of 50 is 300, not 275.
  if (F.Rare->MaxWidthPercent > 0) room = std::min(room, AWidth * F.Rare->MaxWidthPercent / 100);
  // An automatic table of a declared width shares that width, not the room around it: widths
  // solved for the room seeded every column a share of the difference. (A fixed one grows past
  // its width for declared columns.)
  if (!F.Table->TableLayoutFixed && F.WidthPx > 0)
    room = std::min(room, std::max(F.WidthPx, 1.0f));
  else if (!F.Table->TableLayoutFixed && F.WidthPercent > 0 && F.WidthPercent < 100)
    room = std::min(room, std::max(AWidth * F.WidthPercent / 100, 1.0f));
  const THtmlCellSignatureMemoScope signatures(ARows), modelSignatures(AModel);
  // Stays in force to the end of the method, where the automatic widths are recorded.
  const THtmlCellAutoWidthsMemoScope modelWidths(AModel);
  M.ColumnCount = std::max({M.ColumnCount, AModel.ColumnCount, TableRowColumnCount(F)});
  // Taken before this pass adds its own measurements; asked later it would be true for a first
  // group too, and the table would be blended with itself.
  const bool holdsWidths = MetricsHoldWidths(M);
  // A later part of a fixed table keeps the widths its earlier rows settled and adds only to the
  // height.
  if (!(F.Table->TableLayoutFixed && holdsWidths && F.Table->TableRowIndex > 0)) {
    // A table without widths of its own is its unsized copy already: measured once.
    const auto unset = [](float v) { return std::bit_cast<uint32_t>(v) == 0; };
    const bool sized =
        !unset(F.WidthPx) || !unset(F.WidthPercent) || !unset(F.MaxWidthPx) || !unset(F.Rare->MaxWidthPercent);
    THtmlTableWidthMetrics m1;
    if (sized) {
      THtmlLayoutBlock unsized = F;
      unsized.WidthPx = unsized.WidthPercent = unsized.MaxWidthPx = 0;
      if (THtmlLayoutRareFields* rare = unsized.Rare.Held()) rare->MaxWidthPercent = 0;
      m1 = MeasureTableWidthMetrics(AContext, AModel, unsized, room);
    }
    const THtmlTableWidthMetrics m2 = MeasureTableWidthMetrics(AContext, AModel, F, room);
    if (!sized) m1 = m2;
    // The grid minimum and intrinsic width come from the measurement without the table's own
    // widths, capped by the general limit; the soft and content widths below come from the one
    // with them, capped by the room.
    M.GridMinWidth = std::max(M.GridMinWidth, std::min(kTableIntrinsicLimit, m1.GridMinWidth));
    M.IntrinsicPreferredWidth = std::max(M.IntrinsicPreferredWidth, std::min(kTableIntrinsicLimit, m1.IntrinsicPreferredWidth));
    M.SoftPreferredWidth = std::max(M.SoftPreferredWidth, std::min(room, m2.SoftPreferredWidth));
    M.ContentPreferredWidth = std::max(M.ContentPreferredWidth, std::min(room, m2.ContentPreferredWidth));
    // Has to run before PreferredWidth is merged, because the blend reads the value left by
    // earlier groups.
    const float p = ResolveTablePreferredWidth(F, m2, M, holdsWidths, room);
    M.PreferredWidth = std::max(M.PreferredWidth, std::min(room, p));
    // The rows share what a table of a declared width leaves inside its padding and the spacing
    // around its grid, as the rows' own solve does: widths for the whole width never matched it.
    const float grid = std::min(room, std::max(kTableMinWidth, p));
    const bool declared = F.WidthPx > 0 || F.WidthPercent > 0 || F.Table->TableLayoutFixed;
    // With padding 10 + 10 and cell spacing 2 this is 24, so a declared table with a grid of 500
    // solves its columns for 476. A table without a declared width solves for the whole grid.
    const float chrome = std::max(0.0f, F.Table->TablePaddingLeft) + std::max(0.0f, F.Table->TablePaddingRight) +
                         2 * std::max(0.0f, F.Rare->TableCellSpacing);
    MergeColumnWidthsMax(
        M.ColumnWidths,
        ComputeTableColumnWidths(AContext, AModel, M.ColumnCount, F.Table->TableColumnHints, F.Table->TableLayoutFixed,
                                 F.Table->TableIsPresentation, declared ? std::max(1.0f, grid - chrome) : grid,
                                 F.Rare->TableCellSpacing, !F.Table->TableKeepsPercentShares));
  }
  float total = 0;
  for (const THtmlLayoutBlock& row : ARows) total += RowPreferredHeight(row);
  // Spacing lies between rows only: heights 40, 60 and 30 with spacing 5 make 140.
  if (const float rowSpacing = TableRowSpacingOf(F); rowSpacing > 0 && ARows.size() > 1)
    total += static_cast<float>(ARows.size() - 1) * rowSpacing;
  total = std::max(total, std::max(F.Table->TableHeightPx, F.Table->TableMinHeightPx));
  // Groups that share a table key do not add up their heights; the tallest wins.
  if (total > 0) M.PreferredHeight = std::max(M.PreferredHeight, total);
  // Recorded only if M holds this very model, so that the widths are not paired with another one;
  // otherwise an earlier record is dropped.
  M.ModelAutoWidths = M.Model.get() == &AModel ? THtmlCellAutoWidthsMemoScope::Record(AModel) : nullptr;
}

int64_t TableGroupMetricsComputeCount() { return GMetricsComputeCount.load(std::memory_order_relaxed); }

namespace {

// Begin and End are indexes into the block list, End exclusive.
struct TMetricsGroup {
  size_t Begin = 0, End = 0;
  bool Alone = false;  // the only group of its table key: its metrics start from none
  // Worked out ahead for a group alone: its cache key, and its metrics unless it is skipped.
  std::string Key;
  // Ready stays false for a group found in the cache or left out of the pass ahead; the final pass
  // then settles it. With Skipped set, Metrics holds a model but no measurements.
  bool Ready = false, Skipped = false;
  THtmlTableGroupMetrics Metrics;
};

// The groups of consecutive table rows by table key.
std::vector<TMetricsGroup> TableMetricsGroups(const std::vector<THtmlLayoutBlock>& ABlocks) {
  std::vector<TMetricsGroup> groups;
  // The keys are views into the blocks' own strings, so the blocks must not change while this map
  // lives.
  std::unordered_map<std::u16string_view, int32_t> perKey;
  for (size_t i = 0; i < ABlocks.size();) {
    const THtmlLayoutBlock& first = ABlocks[i];
    // Other blocks, and rows with a blank key, belong to no group and get no metrics.
    if (first.Kind != mlbTableRow || IsBlankTableText(first.TableKey)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < ABlocks.size() && ABlocks[end].Kind == mlbTableRow && ABlocks[end].TableKey == first.TableKey) ++end;
    groups.push_back({i, end});
    ++perKey[first.TableKey];
    i = end;
  }
  // Known only after the whole walk: for the keys A, B, A, group B is alone and both A groups are
  // not.
  for (TMetricsGroup& g : groups) g.Alone = perKey[ABlocks[g.Begin].TableKey] == 1;
  return groups;
}

}  // namespace

// A table missing from the result was skipped as a single-column stack. AForce measures those too
// and keeps all measuring on the calling thread, but cached results are still used.
THtmlTableGroupMetricsIndex BuildTableGroupMetricsIndex(IHtmlTableIntrinsicContext& AContext,
                                                        const std::vector<THtmlLayoutBlock>& ABlocks, bool AForce,
                                                        float AWidth) {
  THtmlTableGroupMetricsIndex index;
  std::vector<TMetricsGroup> groups = TableMetricsGroups(ABlocks);
  // The tables' cells keep the digests their keys wrote until each model built from them takes them.
  const THtmlCellSignatureMemoScope blockSignatures(ABlocks);
  // A document's tables are measured beside each other ahead, each alone in its key and the first
  // of its content; the pass below goes in document order as before and takes what was ready,
  // so that the cache and the index end as one pass alone leaves them.
  const int32_t helpers = SceneSpreadHelpers();
  // Nested builds and short documents go straight to the pass in document order.
  if (!AForce && helpers > 0 && groups.size() >= kTableMetricsSpreadMinGroups &&
      NestedLayoutContext().NestedBuildDepth == 0) {
    std::vector<size_t> alone, ahead;
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g].Alone) alone.push_back(g);
    // Each task writes only its own group, so no lock is needed. The keys are read right after
    // this call, which therefore has to return with all tasks finished.
    RunSceneTasksSpread(alone.size(), helpers, [&](size_t k) {
      TMetricsGroup& g = groups[alone[k]];
      g.Key = TableGroupMetricsCacheKey(std::span(ABlocks.data() + g.Begin, g.End - g.Begin), AWidth);
    });
    // Of several tables with the same content and width only the first is measured ahead; the
    // others wait for the final pass, which can take the stored result. The views point into the
    // groups' keys, which are moved from only after this map is gone.
    std::unordered_map<std::string_view, size_t> firstOfKey;
    for (const size_t g : alone)
      if (firstOfKey.emplace(groups[g].Key, g).second) ahead.push_back(g);
    RunSceneTasksSpread(ahead.size(), helpers, [&](size_t k) {
      TMetricsGroup& g = groups[ahead[k]];
      THtmlTableGroupMetrics cached;
      // Leaves Ready false: the final pass asks the cache again, and measures the group itself if
      // the entry has been evicted by then.
      if (TryGetCachedTableGroupMetrics(g.Key, cached)) return;
      const std::vector<THtmlLayoutBlock> rows(ABlocks.begin() + static_cast<ptrdiff_t>(g.Begin),
                                               ABlocks.begin() + static_cast<ptrdiff_t>(g.End));
      auto model = std::make_shared<const THtmlTableModel>(BuildHtmlTableModel(rows));
      CarryCellFieldsDigests(*model, std::span(ABlocks.data() + g.Begin, g.End - g.Begin));
      // Set before the measuring, since the automatic widths are recorded only for the model the
      // metrics hold.
      g.Metrics.Model = model;
      if (IsSingleColumnStackTable(AContext, rows.front(), *model)) {
        g.Skipped = true;
      } else {
        ComputeTableGroupMetrics(AContext, g.Metrics, rows, *model, rows.front(), AWidth);
      }
      g.Ready = true;
    });
  }
  for (TMetricsGroup& g : groups) {
    const THtmlLayoutBlock& first = ABlocks[g.Begin];
    const std::span<const THtmlLayoutBlock> group(ABlocks.data() + g.Begin, g.End - g.Begin);
    const std::string key = g.Key.empty() ? TableGroupMetricsCacheKey(group, AWidth) : std::move(g.Key);
    THtmlTableGroupMetrics cached;
    // Asked even when a result is ready, so equal content that was stored first wins, as it does
    // in the cache. A hit replaces whatever the index held for this table key.
    if (TryGetCachedTableGroupMetrics(key, cached)) {
      index[first.TableKey] = std::move(cached);
      continue;
    }
    if (g.Ready) {
      if (g.Skipped) continue;
      // Stored before the move below empties the metrics. The index keeps the recorded automatic
      // widths, while the cached copy drops them.
      StoreCachedTableGroupMetrics(key, g.Metrics);
      index[first.TableKey] = std::move(g.Metrics);
      continue;
    }
    const std::vector<THtmlLayoutBlock> rows(group.begin(), group.end());
    auto model = std::make_shared<const THtmlTableModel>(BuildHtmlTableModel(rows));
    CarryCellFieldsDigests(*model, group);
    if (!AForce && IsSingleColumnStackTable(AContext, rows.front(), *model)) continue;
    const auto existing = index.find(first.TableKey);
    // A later group of the same table key starts from a copy of what the earlier ones gave. It
    // depends on their results, which is why such groups are not measured ahead.
    THtmlTableGroupMetrics metrics = existing != index.end() ? existing->second : THtmlTableGroupMetrics{};
    metrics.Model = model;
    ComputeTableGroupMetrics(AContext, metrics, rows, *model, rows.front(), AWidth);
    StoreCachedTableGroupMetrics(key, metrics);
    index[first.TableKey] = std::move(metrics);
  }
  return index;
}
