// Qt's keys as the framework's virtual-key codes (the Windows numbering), in one table.
#include <Qt>
#include "platform/fmx/zefFmx.Keys.h"
#include "platform/fmx/zefFmx.Controls.h"

uint16_t FmxVirtualKeyOf(int AQtKey, bool AKeypad, uint32_t AScanCode) {
  // The digit row by its position (X keycodes 10-19), as Windows numbers it: Qt reports the
  // shifted symbol instead (Umschalt+0 is "=" on a German keyboard, digits need Shift on a French one).
  if (!AKeypad && AScanCode >= 10 && AScanCode <= 19)
    return static_cast<uint16_t>(AScanCode == 19 ? '0' : '1' + (AScanCode - 10));
  if (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (AQtKey - Qt::Key_A));
  if (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9)
    return static_cast<uint16_t>((AKeypad ? 96 : '0') + (AQtKey - Qt::Key_0));
  // F13 and beyond have no code: the shortcut table stops at F12.
  if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F12) return static_cast<uint16_t>(vk::F1 + (AQtKey - Qt::Key_F1));
  switch (AQtKey) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::PageUp;
    case Qt::Key_PageDown: return vk::PageDown;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    // The plus and minus keys with and without Shift: "=" and "+" on a US keyboard, "+" and "*"
    // on a German one (the digit row is told apart above); "-" and "_" on both.
    case Qt::Key_Plus: return AKeypad ? 107 : 187;
    case Qt::Key_Equal: case Qt::Key_Asterisk: return AKeypad ? 0 : 187;
    case Qt::Key_Minus: return AKeypad ? 109 : 189;
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Comma: return vk::Comma;
    default: return 0;
  }
}

