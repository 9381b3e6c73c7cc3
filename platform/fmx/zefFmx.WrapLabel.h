// A label whose text wraps at word boundaries to the label's width (FireMonkey's label with
// WordWrap), laid out as a paragraph by platform/skia.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

class TWrapLabel : public TLabel {
 public:
  using TLabel::TLabel;
  const char* ClassName() const override { return "TWrapLabel"; }
  // Height of the wrapped text at the label's width (at AWidth when given).
  float WrappedHeight(float AWidth = -1);

 protected:
  void Paint(TCanvas& ACanvas) override;
};
