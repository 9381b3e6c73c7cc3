/*
 * Paints a fragment of HTML as a scene of its own inside a rectangle of the host, and lists the
 * text and image probes of a scene down through its containers. Both paths get their nested scene
 * from BuildNestedHtmlScene and move its items from scene coordinates to the place they take in
 * the host. Both also stop at a depth limit, drawing by the count in the nested-layout context and
 * probing by the depth handed down as an argument. Table items go to a collector that must be
 * installed beforehand, otherwise they yield no probes.
 */
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/paint/uHtmlViewerTextProbe.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_nesteddraw {

// One collector for the whole process. It is an empty function until one is set, which is why the
// caller tests it before the call.
THtmlTableItemProbeCollector& TableProbeCollector() {
  static THtmlTableItemProbeCollector collector;
  return collector;
}

void LogNestedDraw(const char* AFormat, auto... AArgs) {
  if (!ComponentLogEnabled()) return;
  // Longer messages are cut to 511 characters and the terminating zero.
  char line[512];
  std::snprintf(line, sizeof line, AFormat, AArgs...);
  ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
}

// Probes are listed in the order of the blocks the items came from, not in paint order: layers and
// deferred items are painted after blocks that follow them in the document. An item without a block
// stays behind the item before it.
std::vector<size_t> ItemsInSourceOrder(const std::vector<THtmlPaintItem>& AItems) {
  std::vector<std::pair<int32_t, size_t>> keyed;
  keyed.reserve(AItems.size());
  int32_t block = -1;
  for (size_t i = 0; i < AItems.size(); ++i) {
    // Items of blocks 2, none and 0 get the keys 2, 2 and 0, so the resulting order of indexes is
    // 2, 0, 1.
    if (AItems[i].SourceBlockIndex >= 0) block = AItems[i].SourceBlockIndex;
    keyed.emplace_back(block, i);
  }
  // The sort must be stable: items with the same key keep their paint order, and an item without a
  // block stays behind its predecessor.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<size_t> order;
  order.reserve(keyed.size());
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
}

std::string HtmlDigest12(const std::u16string& AHtml) { return HtmlMd5Hex(AHtml).substr(0, 12); }

TRectF MovedRect(TRectF ARect, float ADx, float ADy) {
  ARect.Left += ADx;
  ARect.Right += ADx;
  ARect.Top += ADy;
  ARect.Bottom += ADy;
  return ARect;
}

}  // namespace zef::html::detail_nesteddraw

using namespace zef::html::detail_nesteddraw;

void SetTableItemProbeCollector(THtmlTableItemProbeCollector ACollector) {
  TableProbeCollector() = std::move(ACollector);
}

void DrawNestedHtmlScene(IHtmlViewerSceneHost& AViewport, TCanvas& ACanvas, const TRectF& ARect,
                         const std::u16string& AHtml) {
  if (zef::html::detail::TrimmedView(AHtml).empty()) return;
  if (AViewport.SceneUsesDeferredContentPlaceholders() && !AViewport.CaptureSnapshotMode()) {
    AViewport.DrawDeferredContentPlaceholder(ACanvas, ARect);
    return;
  }
  // The depth is read before the scope below enters another level, so both limits compare against
  // the number of nested draws already under way.
  const int32_t depth = NestedLayoutContext().NestedDrawDepth;
  if (depth >= kNestedDrawDepthLimit) {
    LogNestedDraw("nested-scene draw depth limit hit depth=%d html=%s", depth, HtmlDigest12(AHtml).c_str());
    return;
  }
  std::u16string html = AHtml;
  if (depth == kNestedDrawFallbackDepth) {
    LogNestedDraw("nested-scene draw fallback depth=%d html=%s", depth, HtmlDigest12(AHtml).c_str());
    html = BuildFallbackDocumentHtml(AHtml);
  }
  THtmlNestedLayoutScope scope;
  scope.EnterNestedDraw();
  TRectF r = ARect;
  if (!(r.Width() > 0)) return;
  // A rectangle without width draws nothing, but one without height is made 1 high so that it can
  // still meet the visible area. The items may reach below it, as nothing here clips them.
  if (!(r.Height() > 0)) r.Bottom = r.Top + 1;
  float w = std::max(24.0f, r.Width());
  // A width of 10 becomes 24, or 40 when the fragment has more than 2048 characters. The length
  // tested is that of the given HTML, even when the fallback is drawn.
  if (AHtml.size() > kNestedNarrowLongHtmlChars && w < 40) w = 40;
  const TRectF visible = AViewport.VisibleSceneRect(kNestedDrawVisibleMargin);
  // While a layer bitmap is painted, neither the rectangle nor its items are tested against the
  // visible area, so the bitmap also receives what lies outside the view.
  const bool layer = AViewport.PaintingLayerBitmap();
  if (!layer && !RectsIntersect(r, visible)) return;
  // The styles and the host must be in the context before the scene is built, because the build
  // reads them from there.
  scope.SetEmbeddedStylesText(AViewport.EmbeddedStylesText());
  scope.SetHostViewport(&AViewport);
  const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(html, &AViewport, w);
  // Stored bounds are matched to items by index, so they count only when both lists have the same
  // length; otherwise the bounds are computed per item.
  const bool precomputed = scene.ItemVisualBounds.size() == scene.Items.size();
  for (size_t i = 0; i < scene.Items.size(); ++i) {
    const THtmlPaintItem& item = scene.Items[i];
    if (!layer) {
      const TRectF bounds =
          MovedRect(precomputed ? scene.ItemVisualBounds[i] : PaintItemVisualBounds(item), r.Left, r.Top);
      if (!RectsIntersect(bounds, visible)) continue;
    }
    // Caught per item, so one that fails to draw is logged and the rest of the scene still
    // appears.
    try {
      AViewport.DrawPaintItem(ACanvas, OffsetPaintItemCopy(item, TPointF{r.Left, r.Top}));
    } catch (const Exception& e) {
      LogNestedDraw("nested scene draw failed idx=%d kind=%d err=%s: %s", static_cast<int>(i),
                    static_cast<int>(item.Kind), e.ClassName(), e.Message().c_str());
    } catch (const std::exception& e) {
      LogNestedDraw("nested scene draw failed idx=%d kind=%d err=%s: %s", static_cast<int>(i),
                    static_cast<int>(item.Kind), "Exception", e.what());
    }
  }
}

// Appends to both lists without clearing them. AOrigin is where the scene's own 0,0 lies in the
// caller's coordinates, so the rectangles of nested items come out in the same space as those of
// the outermost ones.
void CollectSceneProbes(IHtmlViewerSceneHost* AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOrigin,
                        std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                        int32_t ADepth) {
  if (ADepth > kNestedProbeMaxDepth) return;
  for (const size_t index : ItemsInSourceOrder(AItems)) {
    const THtmlPaintItem item = OffsetPaintItemCopy(AItems[index], AOrigin);
    if (item.VisibilityHidden) continue;
    switch (item.Kind) {
      case mpiText:
        AddPaintItemProbes(item, ATextProbes, AImageProbes);
        break;
      case mpiImage:
        AddSceneProbe(AImageProbes, item.Image().ImageAlt, item.Image().ImageCaption, item.Image().ImageKey, item.Url,
                      item.Rect);
        break;
      case mpiTableRow:
      case mpiTableGroup:
        // The depth goes on unchanged; a collector that descends into the scenes of cells has to
        // raise it itself for the limit to take effect.
        if (TableProbeCollector()) TableProbeCollector()(AViewport, item, ATextProbes, AImageProbes, ADepth);
        break;
      case mpiContainer: {
        if (zef::html::detail::TrimmedView(item.Nested().NestedHtml).empty()) break;
        const TRectF c = PaintItemContentRect(item);
        if (!(c.Width() > 0)) break;
        const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(item.Nested().NestedHtml, AViewport, c.Width());
        // The nested scene starts where the container's content was aligned vertically, then
        // shifted by its content offset. Its left edge stays that of the content rectangle.
        const TRectF placed =
            MovedRect(VerticallyAlignHtmlRect(c, item.VerticalAlign, item.Nested().NestedVisualHeight), 0,
                      item.Nested().NestedContentOffsetY);
        CollectSceneProbes(AViewport, scene.Items, TPointF{placed.Left, placed.Top}, ATextProbes, AImageProbes,
                           ADepth + 1);
        break;
      }
      default:
        break;
    }
  }
}
