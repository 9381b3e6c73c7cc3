// Qt's keys as the framework's virtual-key codes (the Windows numbering), in one table.
#include <Qt>
#include "platform/fmx/zefFmx.Controls.h"

uint16_t FmxVirtualKey(int AQtKey, bool AKeypad) {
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
    // The "=" key of a US keyboard carries the plus sign (shifted) like the German "+" key.
    case Qt::Key_Plus: case Qt::Key_Equal: return AKeypad ? 107 : 187;
    case Qt::Key_Minus: return AKeypad ? 109 : 189;
    default: return 0;
  }
}
