// The desktop's clipboard for plain text.
#pragma once

#include <string>

// True when an application object runs and the platform gives a clipboard.
bool FmxClipboardAvailable();
// Puts the UTF-8 text on the clipboard as a string; nothing without a clipboard.
void FmxSetClipboardText(const std::string& AText);
// The clipboard's text; empty without one.
std::string FmxClipboardText();
