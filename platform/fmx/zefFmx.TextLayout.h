// One line of text laid out in a box: font, colour, alignment and trimming with an ellipsis.
// Qt-free like TCanvas, so painting code that measures with it runs headless.
#pragma once

#include <string>

#include "platform/fmx/zefFmx.Graphics.h"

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

  // The untrimmed line's advance and height (ascent plus descent).
  float TextWidth() const;
  float TextHeight() const;
  // The text as drawn: with character trimming and a line wider than MaxSize.X, the longest
  // start of it (whole characters) followed by "…" that fits; "…" alone, or nothing, when
  // not even that fits.
  std::string DisplayText() const;
  // Draws the line in the box (TopLeft, MaxSize) with the canvas's current matrix.
  void RenderLayout(TCanvas& ACanvas) const;
};
