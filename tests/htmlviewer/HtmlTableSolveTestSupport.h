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
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace zef::test::html {

// A table-row block of the key with one text cell per entry, in consecutive columns.
inline THtmlLayoutBlock TableRowBlock(const char16_t* AKey, int32_t ARowIndex, std::vector<const char16_t*> ACells) {
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.TableKey = AKey;
  b.Table.Mut().TableRowIndex = ARowIndex;
  for (size_t i = 0; i < ACells.size(); ++i) {
    THtmlLayoutCell c;
    c.Text = ACells[i];
    c.ColumnIndex = static_cast<int32_t>(i);
    b.CellItems.push_back(c);
    b.Cells.push_back(ACells[i]);
  }
  return b;
}

// The hostile rows of the table tests: one row of 10,000 one-letter cells, and one cell spanning
// 1,000 columns.
inline std::vector<THtmlLayoutBlock> HostileTableRows(const char16_t* AWideKey, const char16_t* ASpanKey) {
  THtmlLayoutBlock wide = TableRowBlock(AWideKey, 0, {});
  for (int i = 0; i < 10000; ++i) {
    THtmlLayoutCell c;
    c.Text = u"c";
    c.ColumnIndex = i;
    wide.CellItems.push_back(c);
    wide.Cells.push_back(u"c");
  }
  THtmlLayoutBlock span = TableRowBlock(ASpanKey, 0, {u"spans"});
  span.CellItems[0].ColSpan = 1000;
  return {wide, span};
}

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
    if (C.HeightPx > 0)
      h = C.HeightPx;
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

// The blocks stacked as the scene build stacks them: every table group solved with the blocks'
// metrics index at the width, 20 px for any other block. Returns the flow's height.
inline float SolveTableFlow(IHtmlTableSolveHost& AHost, const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                            std::vector<THtmlSolvedTableLayout>* ASolved = nullptr) {
  const THtmlTableGroupMetricsIndex index =
      BuildTableGroupMetricsIndex(AHost.IntrinsicContext(), ABlocks, false, AWidth);
  float y = 0;
  for (size_t i = 0; i < ABlocks.size();) {
    if (ABlocks[i].Kind != mlbTableRow) {
      y += 20;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < ABlocks.size() && ABlocks[end].Kind == mlbTableRow && ABlocks[end].TableKey == ABlocks[i].TableKey)
      ++end;
    const std::vector<THtmlLayoutBlock> rows(ABlocks.begin() + static_cast<std::ptrdiff_t>(i),
                                             ABlocks.begin() + static_cast<std::ptrdiff_t>(end));
    THtmlSolvedTableLayout s =
        ComputeAutoTableMetrics(AHost, rows, index, {static_cast<int32_t>(i), 0, y, AWidth, 0, AWidth});
    y = std::max(y, s.Rect.Bottom);
    if (ASolved) ASolved->push_back(std::move(s));
    i = end;
  }
  return y;
}

// Cells with structured HTML are laid out and their tables solved as nested flows, down to a
// depth limit below which the quick estimate stands in, as the viewer's nested measuring does.
class TNestedTableSolveHost : public TFakeTableSolveHost {
 public:
  static constexpr int32_t kNestedDepthLimit = 44;
  int32_t DepthLimit = kNestedDepthLimit;
  int32_t Depth = 0, DeepestLevel = 0;
  int64_t NestedLayouts = 0;

  TNestedTableSolveHost() { Measure = std::make_shared<TNestedMeasure>(this); }

 private:
  class TNestedMeasure : public IHtmlTableCellHeightMeasure {
   public:
    explicit TNestedMeasure(TNestedTableSolveHost* AHost) : FHost(AHost), FDeclared(&AHost->Context) {}
    float MeasureCellHeight(const THtmlLayoutCell& C, float AWidth) override {
      const std::u16string& html = C.NestedHtml.empty() ? C.ContentHtml : C.NestedHtml;
      if (html.empty()) return FDeclared.MeasureCellHeight(C, AWidth);
      const float inner = std::max(1.0f, AWidth - C.PaddingLeft - C.PaddingRight);
      float h = 0;
      if (FHost->Depth >= FHost->DepthLimit) {
        h = EstimateNestedHtmlHeight(html, inner);
      } else {
        ++FHost->Depth;
        FHost->DeepestLevel = std::max(FHost->DeepestLevel, FHost->Depth);
        ++FHost->NestedLayouts;
        h = SolveTableFlow(*FHost, BuildHtmlLayout(html, u"", inner, 0), inner);
        --FHost->Depth;
      }
      return std::max(h, C.HeightPx) + C.PaddingTop + C.PaddingBottom;
    }

   private:
    TNestedTableSolveHost* FHost;
    TDeclaredCellHeightMeasure FDeclared;
  };
};

}  // namespace zef::test::html
