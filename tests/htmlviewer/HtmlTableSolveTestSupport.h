// A fake solve host for the table-solving tests and benchmark: the fake intrinsic context with
// natural image sizes by URL, a placement that only subtracts the block's px margins (and takes a
// px width), and cell heights from what a cell declares: its height, its image's natural height
// (scaled down to the width), 20 px for text, plus its vertical padding.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace zef::test::html {

class TNaturalSizeIntrinsicContext : public TFakeTableIntrinsicContext {
 public:
  std::map<std::u16string, std::pair<float, float>> NaturalSizes;
  void ResolveInlineImageDimensions(const std::u16string& AKey, float& AWidth, float& AHeight, float AHintWidth,
                                    float AHintHeight) override {
    const auto it = NaturalSizes.find(AKey);
    if (it == NaturalSizes.end() || AHintWidth > 0) {
      TFakeTableIntrinsicContext::ResolveInlineImageDimensions(AKey, AWidth, AHeight, AHintWidth, AHintHeight);
      return;
    }
    AWidth = it->second.first;
    AHeight = it->second.second;
  }
};

class TDeclaredCellHeightMeasure : public IHtmlTableCellHeightMeasure {
 public:
  explicit TDeclaredCellHeightMeasure(TNaturalSizeIntrinsicContext* AContext) : FContext(AContext) {}
  float MeasureCellHeight(const THtmlLayoutCell& C, float AWidth) override {
    float h = 0;
    if (C.HeightPx > 0) h = C.HeightPx;
    else if (!C.ImageUrl.empty()) {
      float w = 0, ih = 0;
      FContext->ResolveInlineImageDimensions(C.ImageUrl, w, ih, C.ImageWidth, C.ImageHeight);
      h = w > AWidth && w > 0 ? ih * AWidth / w : ih;
    } else if (std::any_of(C.Text.begin(), C.Text.end(), [](char16_t c) { return c > u' '; })) {
      h = 20;
    }
    return h + C.PaddingTop + C.PaddingBottom;
  }

 private:
  TNaturalSizeIntrinsicContext* FContext;
};

class TFakeTableSolveHost : public IHtmlTableSolveHost {
 public:
  TNaturalSizeIntrinsicContext Context;
  bool Viewport = false;
  THtmlTableCellHeightMeasureRef Measure = std::make_shared<TDeclaredCellHeightMeasure>(&Context);

  IHtmlTableIntrinsicContext& IntrinsicContext() override { return Context; }
  bool HasViewport() override { return Viewport; }
  void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& B, int32_t, float AAreaLeft, float AAreaWidth,
                                       float& ALeft, float& AWidth) override {
    ALeft = AAreaLeft + std::max(0.0f, B.MarginLeft);
    AWidth = std::max(1.0f, AAreaWidth - std::max(0.0f, B.MarginLeft) - std::max(0.0f, B.MarginRight));
    if (B.WidthPx > 0) AWidth = B.WidthPx;
  }
  float MeasureTableCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    return Measure->MeasureCellHeight(ACell, AWidth);
  }
  THtmlTableCellHeightMeasureRef CellHeightMeasure() override { return Measure; }
};

}  // namespace zef::test::html
