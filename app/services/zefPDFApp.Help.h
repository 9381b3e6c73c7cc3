// The help's entry points for the rest of the application: the help window at a topic, F1 in
// dialogs and the topic of a window caption.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

// Opens the help window at a topic ("" means "start"), making it on first use.
void ZpShowHelp(const std::string& ATopic);
// Stores the help window's geometry and frees it (the main window calls it while closing).
void ZpHelpShutdown();
// Stores a help window's place and size under APrefix + ".links", ".oben", ".breite" and ".hoehe"
// and saves the settings; a minimised or maximised window stores nothing.
void ZpHelpStoreBounds(TCommonCustomForm& AForm, const std::string& APrefix);
// The topic of a dialog caption, empty when none fits.
std::string ZpHelpTopicForCaption(const std::string& ACaption);

// The key-down handler of dialogs: F1 opens the help at the sending form's topic.
struct TzpHelpKeys {
  static void FormKeyDown(TFmxObject* ASender, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
};

namespace zef::app::detail {
// The topic of the last ZpShowHelp and how often it ran.
std::string HelpLastTopic();
int32_t HelpShownCount();
}  // namespace zef::app::detail
