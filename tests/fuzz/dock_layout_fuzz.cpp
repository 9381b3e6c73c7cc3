// The dock layout reader: any text either loads or raises the layout error, and what loads is
// written and read back with the same panels, sites and auto-hide items.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/dock/model/zefDockManager.Layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TzefDockLayout layout;
  try {
    layout.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EzefDockLayoutError&) {
    return 0;
  }
  const std::string once = layout.SaveToString(false);
  TzefDockLayout back;
  back.LoadFromString(once);
  if (back.PanelIds() != layout.PanelIds() || back.FloatingCount() != layout.FloatingCount()) __builtin_trap();
  for (TzefDockPosition side : {dkLeft, dkTop, dkRight, dkBottom})
    if (back.AutoHideCount(side) != layout.AutoHideCount(side)) __builtin_trap();
  return 0;
}
