#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"

#include <numeric>

#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"

namespace html_scene_paint_order {

// Sorts an index permutation by (layer class, z-index, index) of the parts it points at.
template <class TPart>
void SortPartOrder(const std::vector<TPart>& AParts, std::vector<int32_t>& AOrder) {
  if (AOrder.size() < 2) return;
  const int32_t count = static_cast<int32_t>(AParts.size());
  const auto key = [&](int32_t index, int32_t& layer, int32_t& z) {
    if (index >= 0 && index < count) {
      z = AParts[static_cast<size_t>(index)].ZIndex;
      layer = PaintLayerOfPosition(AParts[static_cast<size_t>(index)].PositionKind, z);
    } else {
      z = 0;
      layer = 1;
    }
  };
  const auto greater = [&](int32_t a, int32_t b) {
    int32_t la = 0, za = 0, lb = 0, zb = 0;
    key(a, la, za);
    key(b, lb, zb);
    return PaintOrderKeyGreater(la, za, a, lb, zb, b);
  };
  std::vector<int32_t> temp(AOrder.size());
  html_scene_sort::MergeSort(AOrder, temp, 0, static_cast<int32_t>(AOrder.size()) - 1, greater, nullptr);
}

}  // namespace html_scene_paint_order

void SortTableRowPaintOrder(const std::vector<THtmlPaintTableRow>& ARows, std::vector<int32_t>& AOrder) {
  html_scene_paint_order::SortPartOrder(ARows, AOrder);
}

void SortCellPaintOrder(const std::vector<THtmlLayoutCell>& ACells, std::vector<int32_t>& AOrder) {
  html_scene_paint_order::SortPartOrder(ACells, AOrder);
}

void OrderTableItemParts(THtmlPaintItem& AItem) {
  if (AItem.Kind != mpiTableRow && AItem.Kind != mpiTableGroup) return;
  AItem.TableRowPaintOrder.resize(AItem.TableRows.size());
  std::iota(AItem.TableRowPaintOrder.begin(), AItem.TableRowPaintOrder.end(), 0);
  SortTableRowPaintOrder(AItem.TableRows, AItem.TableRowPaintOrder);
  AItem.CellPaintOrder.resize(AItem.CellItems.size());
  std::iota(AItem.CellPaintOrder.begin(), AItem.CellPaintOrder.end(), 0);
  SortCellPaintOrder(AItem.CellItems, AItem.CellPaintOrder);
}

void SortSceneItemsByPaintOrder(std::vector<THtmlPaintItem>& AItems) {
  if (AItems.size() < 2) return;
  std::vector<THtmlPaintItem> temp(AItems.size());
  MergeSortPaintItems(AItems, temp, 0, static_cast<int32_t>(AItems.size()) - 1);
}

void PrepareSceneItemOrder(std::vector<THtmlPaintItem>& AItems) {
  SortSceneItemsByPaintOrder(AItems);
  for (THtmlPaintItem& item : AItems) OrderTableItemParts(item);
}

std::string DocumentLifecyclePhaseName(THtmlDocumentLifecyclePhase APhase) {
  switch (APhase) {
    case hdlpIdle: return "idle";
    case hdlpDomReady: return "dom-ready";
    case hdlpPreloadScan: return "preload-scan";
    case hdlpStyle: return "style";
    case hdlpLayout: return "layout";
    case hdlpPrePaint: return "prepaint";
    case hdlpPaint: return "paint";
    case hdlpComposite: return "composite";
    case hdlpComplete: return "complete";
  }
  return "unknown";
}

std::string AppendCommaSeparated(const std::string& AList, const std::string& AName) {
  return AList.empty() ? AName : AList + "," + AName;
}
