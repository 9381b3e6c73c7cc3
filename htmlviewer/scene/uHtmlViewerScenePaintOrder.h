// Puts a scene's items into stacking order and the rows and cells of its tables into their own
// paint order; the names of the document lifecycle phases for diagnostics and the scene dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

// Sorts the items by paint order, then orders the rows and cells of every table item.
void PrepareSceneItemOrder(std::vector<THtmlPaintItem>& AItems);
void SortSceneItemsByPaintOrder(std::vector<THtmlPaintItem>& AItems);
// Table rows and groups: rows and cells in paint order (negative z-index, static, positioned
// by z-index; document order on ties). Other items are untouched.
void OrderTableItemParts(THtmlPaintItem& AItem);

std::string DocumentLifecyclePhaseName(THtmlDocumentLifecyclePhase APhase);
std::string AppendCommaSeparated(const std::string& AList, const std::string& AName);
