// A layout block from bytes through the viewer's builders and flow estimates: the kind, flags
// and sixteen lengths (any float bit pattern: NaN, infinities, huge values) from the first 72
// bytes, the rest as markup for the block's nested HTML and a cell's content. Items, bottoms and
// estimates must stay finite, and the cell markup decisions must not fail.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerCellHeuristics.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "tests/fuzz/HtmlFuzzText.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool FiniteRect(const TRectF& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

float FloatAt(const uint8_t* AData, size_t AIndex) {
  float v = 0;
  std::memcpy(&v, AData + 8 + AIndex * 4, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 8 + 16 * 4;
  if (size < kHeader || size > (1 << 16)) return 0;
  THtmlLayoutBlock b;
  b.Kind = static_cast<THtmlLayoutBlockKind>(data[0] % 10);
  b.FloatKind = static_cast<THtmlFloatKind>(data[1] % 3);
  b.ClearKind = static_cast<THtmlClearKind>(data[2] % 4);
  b.Table.Mut().TableIsPresentation = data[3] & 1;
  b.HasMaxHeightPx = data[3] & 2;
  b.MarginLeftAuto = data[3] & 4;
  b.MarginRightAuto = data[3] & 8;
  b.Effects.Mut().HasClipPathInset = data[3] & 16;
  b.Effects.Mut().ClipPathInsetTopIsPercent = data[3] & 32;
  b.SectionKind = static_cast<THtmlLayoutSectionKind>(data[4] % 6);
  b.TextAlign = static_cast<THtmlTextAlign>(data[5] % 5);
  b.Rare.Mut().MetaWidth = FloatAt(data, 0);
  b.Rare.Mut().MetaHeight = FloatAt(data, 1);
  b.WidthPx = FloatAt(data, 2);
  b.WidthPercent = FloatAt(data, 3);
  b.HeightPx = FloatAt(data, 4);
  b.Rare.Mut().MaxHeightPx = FloatAt(data, 5);
  b.PaddingTop = FloatAt(data, 6);
  b.PaddingLeft = FloatAt(data, 7);
  b.MarginTop = FloatAt(data, 8);
  b.BorderWidth = FloatAt(data, 9);
  b.FontSize = FloatAt(data, 10);
  b.LineHeight = FloatAt(data, 11);
  b.Effects.Mut().ClipPathInsetTop = FloatAt(data, 12);
  b.Effects.Mut().ClipPathInsetLeft = FloatAt(data, 13);
  const float width = std::isfinite(FloatAt(data, 14)) ? std::fmod(std::fabs(FloatAt(data, 14)), 4000.0f) : 300;
  const std::u16string markup = zef::test::fuzz::DecodeHtmlFuzzText(data + kHeader, size - kHeader);
  b.NestedHtml = markup;
  b.Rare.Mut().MetaText = markup.substr(0, 64);
  b.Rare.Mut().MetaUrl = u"fuzz.png";
  THtmlLayoutRun run;
  run.Text = markup.substr(0, 256);
  b.Runs.push_back(run);

  THtmlPaintItem item;
  float bottom = 0;
  if (TryBuildBlockPaintItem(b, data[6] & 1, nullptr, nullptr, 0, item, bottom, 0, 0, width)) {
    Check(FiniteRect(item.Rect));
    Check(std::isfinite(bottom));
  }
  if (b.Kind <= mlbListItem) {
    // Text layout of long markup is the text units' business; a short text keeps the run quick.
    b.Runs[0].Text = markup.substr(0, 64);
    Check(FiniteRect(BuildTextBlockPaintItem(b, THtmlTextFlowExclusions{}, 0, 0, width).Rect));
  }
  Check(std::isfinite(EstimateFloatBlockWidth(b, nullptr, nullptr, 0, width)));
  Check(std::isfinite(EstimateFloatBlockHeight(b, nullptr, nullptr, nullptr, 0, width)));

  THtmlLayoutCell cell;
  cell.ContentHtml = markup;
  cell.NestedHtml = markup.substr(markup.size() / 2);
  cell.TableIsPresentation = b.Table->TableIsPresentation;
  const std::u16string structured = ResolveCellStructuredHtml(cell);
  Check(structured.size() <= markup.size());
  ShouldPreferStructuredCellHtmlOnly(cell, structured);
  return 0;
}
