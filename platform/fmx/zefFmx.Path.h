// A shape that draws a vector path (SVG path data) in its rectangle.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

// Stretch fills the rectangle; Fit scales evenly to fit and centres; Original draws the path's
// own coordinates.
enum class TPathWrapMode : uint8_t { Stretch, Fit, Original };

class TPath : public TShape {
 public:
  explicit TPath(TComponent* AOwner);
  const char* ClassName() const override { return "TPath"; }
  TPathData Data;
  TPathWrapMode WrapMode = TPathWrapMode::Stretch;
  // The path as it is drawn, in local units.
  TPathData PlacedPath() const;

 protected:
  void Paint(TCanvas& ACanvas) override;
};
