// Qt's key events as the framework's virtual-key codes.
#pragma once

#include <cstdint>

// The virtual key code of a Qt key (Qt::Key), 0 for keys without one, with the native key code
// of the event (X11 and Wayland key codes; 0 when unknown), which places the digit row by position.
uint16_t FmxVirtualKeyOf(int AQtKey, bool AKeypad, uint32_t AScanCode);
