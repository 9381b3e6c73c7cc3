// A memo with a font of its own and a choice of word wrap (report and code views).
#pragma once

#include <string>

#include "platform/fmx/zefFmx.StdCtrls.h"

class TStyledMemo : public TMemo {
 public:
  using TMemo::TMemo;
  const char* ClassName() const override { return "TStyledMemo"; }
  bool WordWrap = true;
  // Empty family: the style's font.
  std::string FontFamily;
  float FontSize = 0;

 protected:
  void UpdateWidget() override;
};
