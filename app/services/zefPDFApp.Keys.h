// Keyboard shortcuts: the built-in command table with its default keys, the fixed alternate
// keys, the user's overrides ("tasten." settings) and the conversions between key strokes,
// key texts ("Strg+Umschalt+S", stored and compared in German) and their display form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "platform/fmx/zefFmx.Controls.h"

struct TzpKeyAction {
  std::string Id;       // command string of the main window, e.g. "file.open"
  std::string Name;     // translated
  std::string Group;    // translated
  std::string Default;  // default key text, empty for none; never translated
};

// The 60 commands that can carry a shortcut, in table order.
std::vector<TzpKeyAction> ZpKeyActions();
// The seven fixed alternates as (command id, key text), in their order.
std::vector<std::pair<std::string, std::string>> ZpKeyAlternates();
// Rebuilds the binding table from the settings.
void ZpKeysReload();
// The key text bound to the command now; empty for none or an unknown id.
std::string ZpKeyOf(std::string_view AId);
std::string ZpKeyDefault(std::string_view AId);
// Stores the override ("" = default, "-" = no key) in the settings store, without saving it.
void ZpSetKey(std::string_view AId, std::string_view AText);
std::string ZpKeySettingName(std::string_view AId);
// Key names and texts of a stroke; only Shift, Alt and Ctrl of the modifiers count.
std::string ZpKeyName(uint16_t AKeyCode, char32_t AKeyChar);
std::string ZpKeyText(uint16_t AKeyCode, char32_t AKeyChar, TShiftState AShift);
bool ZpKeyParse(std::string_view AText, uint16_t& AKeyCode, TShiftState& AShift);
// The translated words joined with "+" ("Strg+Umschalt+S", in English "Ctrl+Shift+S").
std::string ZpKeyDisplay(std::string_view AText);
// The command the stroke triggers; empty when none.
std::string ZpCommandForKey(uint16_t AKeyCode, char32_t AKeyChar, TShiftState AShift);
