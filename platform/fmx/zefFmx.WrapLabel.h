// A label whose text wraps at word boundaries to the label's width (FireMonkey's label with
// WordWrap), laid out as a paragraph by platform/skia.
#pragma once

#include <string>

#include "platform/fmx/zefFmx.Controls.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"

class TWrapLabel : public TLabel {
 public:
  using TLabel::TLabel;
  const char* ClassName() const override { return "TWrapLabel"; }
  // Height of the wrapped text at the label's width (at AWidth when given).
  float WrappedHeight(float AWidth = -1);
  // Width of the text laid out on one line.
  float NaturalWidth();
  bool Underline = false;
  // Character: a text too long for the label ends with "…" after the last whole character that
  // fits (on its one line, or on the last line the label's height holds when it wraps).
  TTextTrimming Trimming = TTextTrimming::None;
  // The text as painted, trimmed as Trimming says.
  std::string DisplayText();
  // Off: the text stays on one line whatever the width.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue) {
    FWordWrap = AValue;
    Repaint();
  }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  bool FWordWrap = true;
};
