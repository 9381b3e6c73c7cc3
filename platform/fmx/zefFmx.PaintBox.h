// A paint box: a plain surface whose owner paints it (OnPaint) and takes its pointer input,
// double clicks and wheel turns; and the device scale of the screen a control is shown on.
#pragma once

#include <functional>

#include "platform/fmx/zefFmx.Controls.h"

class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* AOwner);
  const char* ClassName() const override { return "TPaintBox"; }
  std::function<void(TControl*)> OnDblClick;

 protected:
  void DblClick() override;
};

// Device pixels per logical unit of the screen the control's window stands on (2 on a
// high-density display); 1 when the control is not shown in a window or the ratio is not positive.
float FmxScreenScale(TControl& AControl);
