// A thin vertical line between the controls of a ribbon group; the group gives it its bounds.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

class TZefRibbonSeparator : public TControl {
 public:
  explicit TZefRibbonSeparator(TComponent* AOwner);
  const char* ClassName() const override { return "TZefRibbonSeparator"; }

 protected:
  void Paint(TCanvas& ACanvas) override;
};
