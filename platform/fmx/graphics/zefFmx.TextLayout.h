// Text laid out in a box: font, colour, opacity, alignment, wrapping, right-to-left text and
// trimming of a single line with an ellipsis.
// Qt-free like TCanvas, so painting code that measures with it runs headless.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/graphics/zefFmx.Graphics.h"

enum class TTextTrimming : uint8_t { None, Character };

class TTextLayout {
 public:
  std::string Text;
  TFont Font;
  TAlphaColor Color = TAlphaColors::Black;
  TTextAlign HorizontalAlign = taLeading;
  TTextAlign VerticalAlign = taLeading;
  TTextTrimming Trimming = TTextTrimming::None;
  TPointF TopLeft;
  TPointF MaxSize{10000, 10000};
  float Opacity = 1;
  // Lines break at MaxSize.X and are aligned there; without it the text stays one line.
  bool WordWrap = false;
  // Right-to-left paragraph: leading is the right side.
  bool RightToLeft = false;

  // The untrimmed text's widest line and its height (ascent plus descent per line).
  float TextWidth() const;
  float TextHeight() const;
  // Without word wrap: the width of the shaped line before each UTF-16 position of the text
  // (the text as UTF-16), from one shaping of the whole line.
  std::vector<float> PrefixWidths(const std::vector<size_t>& AUtf16Ends) const;
  // The text as drawn: with character trimming and a line wider than MaxSize.X, the longest
  // start of it (whole characters) followed by "…" that fits; "…" alone, or nothing, when
  // not even that fits.
  std::string DisplayText() const;
  // Draws the line in the box (TopLeft, MaxSize) with the canvas's current matrix.
  void RenderLayout(TCanvas& ACanvas) const;

 private:
  // The shaped text of the last measure or paint, built again when a field it rests on changed.
  struct TShaped;
  const TShaped& Shaped(bool ADisplay) const;
  mutable std::shared_ptr<TShaped> FShaped, FShapedDisplay;
};
