// The colour set the docking manager's theme takes.
#pragma once

#include "platform/skia/zefSkia.h"

struct TzefDockPalette {
  TAlphaColor Accent = 0;
  TAlphaColor Header = 0;
  TAlphaColor Content = 0;
  TAlphaColor Surface = 0;
  TAlphaColor Border = 0;
  TAlphaColor Line = 0;
  TAlphaColor Text = 0;
  TAlphaColor TextMuted = 0;
  TAlphaColor Selection = 0;
  TAlphaColor Hover = 0;
  TAlphaColor AccentText = 0;
};
