// Scaled content and the update bracket of controls. Qt cannot scale a widget subtree, so the
// layer does it itself: a scaled layout lays its content out at a logical size (its own area
// divided by the factor) and every control below it paints and places its widget enlarged by
// the factor; wrapped Qt controls also get a font enlarged by it.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

class QWidget;

// Aligned in its parent, the layout covers the parent's area as any aligned control does; its
// children see the logical size (that area divided by the factor).
class TScaledLayout : public TLayout {
 public:
  using TLayout::TLayout;
  const char* ClassName() const override { return "TScaledLayout"; }
  float Factor() const { return Scale().X; }
  // Factors of 0 or below are ignored. The parent places the layout again at once.
  void SetFactor(float AFactor);
  // The size the content is laid out at, and the size the layout covers in its parent.
  float LogicalWidth() const { return Width(); }
  float LogicalHeight() const { return Height(); }
  float PhysicalWidth() const { return Width() * Scale().X; }
  float PhysicalHeight() const { return Height() * Scale().Y; }
};

// Between FmxBeginUpdate and FmxEndUpdate the control does not place its aligned children; the
// last FmxEndUpdate places them once. Brackets nest; a freed control leaves its bracket.
void FmxBeginUpdate(TControl& AControl);
void FmxEndUpdate(TControl& AControl);
bool FmxIsUpdating(const TControl& AControl);

namespace zef::fmx::detail {
// The font of a wrapped Qt control enlarged by AScale; the font set by the control itself is
// kept as the base (SetNativeBaseFont after every font change of the control).
void ScaleNativeFont(QWidget& AWidget, float AScale);
void SetNativeBaseFont(QWidget& AWidget, float AScale);
// A control freed while updating leaves the bracket list.
void ForgetUpdating(const TControl* AControl);
}  // namespace zef::fmx::detail
