// A layer paint host for tests: every item drawn as its filled box (FillColor over Rect), the
// draws counted, and a drawer that fails on request.
#pragma once

#include <stdexcept>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"

namespace zef::test::html {

class TBoxLayerPaintHost : public IHtmlLayerPaintHost {
 public:
  float Height = 600;
  bool IsEditable = false, Snapshot = false;
  int32_t Draws = 0;
  TAlphaColor FailOnColor = 0;  // items of this colour raise; 0 never
  THtmlLayerPaintState State;
  float ViewportHeight() const override { return Height; }
  bool Editable() const override { return IsEditable; }
  bool CaptureSnapshotMode() const override { return Snapshot; }
  THtmlLayerPaintState& LayerPaintState() override { return State; }
  IHtmlViewerSceneHost* NestedSceneHost() override { return nullptr; }
  std::u16string EmbeddedStylesText() const override { return {}; }
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override {
    ++Draws;
    if (FailOnColor != 0 && AItem.FillColor == FailOnColor) throw std::runtime_error("drawer failed");
    ACanvas.Fill.Color = AItem.FillColor;
    ACanvas.FillRect(AItem.Rect, 0, 0, 1);
  }
};

}  // namespace zef::test::html
