// Optional content groups (layers): listed in the order and nesting the default configuration
// presents them, with their default state; the default visibility of one group switched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TpdfDocument;

// One entry of the layer list: a group or a text label of the presentation order.
struct TpdfLayer {
  // Object number of the group's dictionary; -1 for a label.
  int32_t Num = -1;
  // The group's name, or the label's text; empty when the group has no usable name.
  std::string Name;
  // Nesting depth in the presentation order; 0 for groups the order does not list.
  int32_t Level = 0;
  // On in the default configuration; true for labels.
  bool DefaultVisible = true;
  // Listed as locked in the default configuration; false for labels.
  bool Locked = false;
  bool IsLabel = false;
};

// The layers in presentation order: the Order array's groups and labels (each group once,
// at its first place, arrays nested at most 10 deep), then the remaining groups of OCGs at
// level 0. Empty without OCProperties. Raises nothing of its own.
std::vector<TpdfLayer> PdfReadLayers(TpdfDocument* ADocument);

// Switches the group's default visibility (its references move between the default
// configuration's ON and OFF arrays); renderers made afterwards honour it
// (PdfDefaultHiddenLayers). Raises EpdfError
// "Das Dokument hat keine Ebenen." without OCProperties.
void PdfSetLayerVisible(TpdfDocument* ADocument, int32_t ANum, bool AVisible);
