/*
 * Puts a scene's items into stacking order in place, then gives table rows and groups index lists
 * holding the order in which their rows and cells paint.
 */
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"

#include <algorithm>
#include <numeric>

#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"

void OrderTableItemParts(THtmlPaintItem& AItem) {
  if (AItem.Kind != mpiTableRow && AItem.Kind != mpiTableGroup) return;
  THtmlPaintTableFields& t = AItem.EditTable();
  // The list restarts as the identity on every call, 0, 1, 2 for three rows, so no order from an
  // earlier call survives.
  t.TableRowPaintOrder.resize(t.TableRows.size());
  std::iota(t.TableRowPaintOrder.begin(), t.TableRowPaintOrder.end(), 0);
  SortTablePaintRowOrder(t.TableRows, t.TableRowPaintOrder);
  t.CellPaintOrder.resize(t.CellItems.size());
  std::iota(t.CellPaintOrder.begin(), t.CellPaintOrder.end(), 0);
  SortTablePaintCellOrder(t.CellItems, t.CellPaintOrder);
}

void SortSceneItemsByPaintOrder(std::vector<THtmlPaintItem>& AItems) {
  // Items that stand in order already (every deep page's) leave the merge sort nothing to move:
  // no buffer of as many items is made for them.
  const auto out = std::adjacent_find(AItems.begin(), AItems.end(), PaintItemOrderGreater);
  // No pair out of order also covers an empty vector, so the inclusive right bound below never
  // becomes -1.
  if (out == AItems.end()) return;
  std::vector<THtmlPaintItem> temp(AItems.size());
  // The last index is inclusive: five items sort from 0 to 4.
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
  // An empty list gives the name without a leading comma; an empty name still adds one, "a"
  // becoming "a,".
  return AList.empty() ? AName : AList + "," + AName;
}
