// The flow of a table cell's content: its image, text and nested HTML as measured blocks, the
// one process-wide cache of flows, and the height of a cell measured from its flow. Viewer
// services come through IHtmlTableCellFlowContext; the table code never calls the viewer itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/rtl/zefRtl.BriefLock.h"

class TBitmap;  // only handed on to the context, never read here

// What one block of a cell's content is; the intrinsic width fragments use the same kinds.
enum THtmlCellFragmentKind : uint8_t { mcfText = 0, mcfImage = 1, mcfNestedHtml = 2 };

struct THtmlCellFlowFragment {
  THtmlCellFragmentKind Kind = mcfText;
  std::u16string Text;  // the text shown, or the wrapped nested HTML; empty for an image
  float Height = 0;
  bool Block = false;  // a picture shown as a block: no line of its own, so no descent below it
  // A picture on a line without a strut (quirks and limited-quirks mode): no descent below it.
  bool Strutless = false;
};

// A placed block, in the coordinates of the text rectangle it was placed in.
struct THtmlCellContentFragment {
  THtmlCellFragmentKind Kind = mcfText;
  TRectF Rect;
  std::u16string Text;
};

// A built flow never changes, so the cache and every caller share one array: copies are cheap.
class THtmlCellFlow {
 public:
  THtmlCellFlow() = default;
  explicit THtmlCellFlow(std::vector<THtmlCellFlowFragment> AFragments);
  bool empty() const { return size() == 0; }
  size_t size() const { return FItems ? FItems->size() : 0; }
  const THtmlCellFlowFragment& operator[](size_t AIndex) const { return (*FItems)[AIndex]; }
  std::vector<THtmlCellFlowFragment>::const_iterator begin() const { return Fragments().begin(); }
  std::vector<THtmlCellFlowFragment>::const_iterator end() const { return Fragments().end(); }
  const std::vector<THtmlCellFlowFragment>& Fragments() const;
  // Whether both hold the very same stored array.
  bool SharesWith(const THtmlCellFlow& AOther) const { return FItems && FItems == AOther.FItems; }

 private:
  std::shared_ptr<const std::vector<THtmlCellFlowFragment>> FItems;
};

// The viewer's services to the cell flow; one shared instance, used from any thread. Widths and
// heights are px; a bitmap is the cell image's decoded bitmap, or none.
class IHtmlTableCellFlowContext {
 public:
  virtual ~IHtmlTableCellFlowContext() = default;
  // Differs whenever the cell's content or style, the width (to 0.01 px) or the loaded images do.
  virtual std::u16string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) = 0;
  // As MakeCellHeightKey, telling bitmaps of different pixel size apart; equal to it without one.
  virtual std::u16string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, const TBitmap* ABitmap,
                                                     float AWidth) = 0;
  virtual bool TryGetMeasureCacheValue(const std::u16string& AKey, float& AValue) = 0;
  virtual void StoreMeasureCacheValue(const std::u16string& AKey, float AValue) = 0;
  virtual bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) = 0;
  // The HTML that stands for the cell as a nested document; empty when its runs are drawn.
  virtual std::u16string GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml) = 0;
  // Non-overlapping occurrences of the lower-cased marker, ASCII case-insensitively, up to the limit.
  virtual int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t ALimit) = 0;
  virtual float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AAvailableWidth) = 0;
  virtual float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AAvailableWidth) = 0;
  // The height of the line that shows a cell image's alternative text in its place, which a
  // browser lays out for an image it cannot show; 0 while the image itself is shown. The words
  // wrap within AWidth, the cell's content width (0: no limit).
  virtual float CellImageAltTextHeight(const THtmlLayoutCell& ACell, float AWidth) {
    (void)ACell;
    (void)AWidth;
    return 0;
  }
  // Whether a line that holds only a picture keeps the strut of the cell's line height: so in a
  // standards-mode document, not in quirks or limited-quirks mode.
  virtual bool PictureLinesHaveStrut() { return true; }
  // Whether the cell's picture will not load (a remote one while remote pictures are blocked).
  virtual bool CellImageCannotLoad(const THtmlLayoutCell& ACell) {
    (void)ACell;
    return false;
  }
  // Whether the cell's picture has loaded (its natural size is known).
  virtual bool CellImageLoaded(const THtmlLayoutCell& ACell) {
    (void)ACell;
    return false;
  }
  // In quirks mode a picture that will not load, of a set width and an automatic height, takes
  // that width as its height too: the side of that square, else 0.
  virtual float CellImageQuirksSquareSide(const THtmlLayoutCell& ACell) {
    (void)ACell;
    return 0;
  }
  // A cell's set height is that of its content box, its paddings and borders added (outside
  // quirks mode); else of its border box.
  virtual bool CellHeightIsContentHeight() { return false; }
  // Whether a cell image that cannot be shown takes no room at all (a blank alt attribute).
  virtual bool CellImageShowsNothing(const THtmlLayoutCell& ACell) {
    (void)ACell;
    return false;
  }
  // The width of that text behind the broken-image icon; 0 while the image itself is shown.
  virtual float CellImageAltTextWidth(const THtmlLayoutCell& ACell) {
    (void)ACell;
    return 0;
  }
  virtual float ComputeRenderedImageHeight(const std::u16string& AImageUrl, const TBitmap* ABitmap,
                                           bool AHasRelativeWidth, float AWidthHint, float AImageHeight,
                                           float AContentWidth) = 0;
  virtual bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) = 0;
  virtual bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) = 0;
  // 0 when the runs make no paragraph.
  virtual float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) = 0;
  virtual THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::u16string& AText) = 0;
  virtual std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell,
                                                      const std::u16string& AStructuredHtml) = 0;
  // 0 for blank HTML.
  virtual float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth) = 0;
};

using THtmlTableCellFlowContextRef = std::shared_ptr<IHtmlTableCellFlowContext>;

// ---- The cache of flows ----

inline constexpr size_t kCellFlowCacheMaxEntries = 1024;
inline constexpr int64_t kCellFlowCacheMaxCost = 67108864;  // 64 MiB of estimated cost

// 64 per fragment and 2 per character of its text, at least 1 and at most INT32_MAX.
int32_t EstimateCellFlowCacheCost(const THtmlCellFlow& AFlow);

// Least recently used first out, bounded by entries and by cost. The lock is held only around
// the map and list operations; the first flow stored under a key stays.
class THtmlCellFlowCache {
 public:
  bool TryGet(const std::u16string& AKey, THtmlCellFlow& AFlow);
  void Store(const std::u16string& AKey, const THtmlCellFlow& AFlow);
  size_t Count() const;
  int64_t TotalCost() const;

 private:
  struct TEntry {
    THtmlCellFlow Flow;
    int32_t Cost = 0;
    std::list<const std::u16string*>::iterator Use;
  };
  mutable TBriefLock FLock;
  std::unordered_map<std::u16string, TEntry> FEntries;
  std::list<const std::u16string*> FUses;  // the entries' own keys, least recently used first
  int64_t FTotalCost = 0;
};

// The one cache of the process.
THtmlCellFlowCache& CellFlowCache();
bool TryGetCachedCellFlow(const std::u16string& AKey, THtmlCellFlow& AFlow);
void StoreCachedCellFlow(const std::u16string& AKey, const THtmlCellFlow& AFlow);

// ---- The flow ----

// The display text's part of a flow key: the 64-bit hash of its UTF-16 units in 16 hex digits.
std::u16string CellFlowDisplayDigest(const std::u16string& ADisplayText);
// "cell-flow|" + the height key + "|display=" + the digest.
std::u16string MakeCellFlowCacheKey(const std::u16string& AHeightKey, const std::u16string& ADisplayText);

THtmlCellFlow BuildCellFlowFragments(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                                     const std::u16string& AText, const TBitmap* ABitmap, float AWidth);
std::vector<THtmlCellContentFragment> PlaceCellFlowFragments(const THtmlTableCellFlowContextRef& AContext,
                                                             const THtmlLayoutCell& ACell, const TRectF& ATextRect,
                                                             const THtmlCellFlow& AFlow);
// The height hint for a cell's picture as drawn in that context: the square of a broken one in
// quirks mode, else CellImageHeightHint's.
inline float CellImageHeightHintIn(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth,
                                   bool ALoaded) {
  if (!ALoaded)
    if (const float side = AContext.CellImageQuirksSquareSide(ACell); side > 0) return side;
  return CellImageHeightHint(ACell, AWidth, ALoaded);
}
float MeasureCellFlowHeight(const THtmlCellFlow& AFlow);
float CellFlowFragmentGap(THtmlCellFragmentKind AUpper, THtmlCellFragmentKind ALower);
float CellFlowFragmentGap(const THtmlCellFlowFragment& AUpper, const THtmlCellFlowFragment& ALower);
// "<img" and "<picture" in any letter case.
int32_t CountHtmlImageMarkers(const std::u16string& AHtml);
float ClampCellFlowWidth(const THtmlLayoutCell& ACell, float AWidth);
// A layout-table cell that holds nothing visible: a no-break space in a tiny font.
bool IsPresentationSpacerCell(const THtmlLayoutCell& ACell);

// The decisions the flow is built from.
bool HtmlDeclaresVisibleFontSize(const std::u16string& AHtml);
// A hero cell: a background image with an overlay table in a layout table.
bool IsBackgroundImageTableCell(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml);
// The structured HTML is nothing but the cell's image, perhaps in a link.
bool IsDirectOnlyImageCell(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell,
                           const std::u16string& ADisplayText, const std::u16string& AStructuredHtml,
                           bool ACheckPadding);
bool HtmlDeclaresHeightBeyond(const std::u16string& AHtml, float AImageHeight);
bool HtmlDeclaresPaddingBeyond(const std::u16string& AHtml, float ATop, float ABottom);
bool CellRunsHoldOnlyImage(const std::vector<THtmlLayoutRun>& ARuns, const std::u16string& AImageUrl);

// ---- The height of a cell ----

float MeasureTableCellHeight(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell, float AWidth);
float MeasureTableCellHeightWithBitmap(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                                       const TBitmap* ABitmap, float AWidth);
float ResolveCellBorderSideWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge);
