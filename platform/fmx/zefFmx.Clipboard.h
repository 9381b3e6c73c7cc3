// The desktop's clipboard: plain text, and a rich copy of text, HTML and a PNG image at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when an application object runs and the platform gives a clipboard.
bool FmxClipboardAvailable();
// Puts the UTF-8 text on the clipboard as a string; nothing without a clipboard.
void FmxSetClipboardText(const std::string& AText);
// Puts the UTF-8 text into the X primary selection (what a middle click pastes on Linux);
// false where the platform has no such selection.
bool FmxSetPrimarySelectionText(const std::string& AText);
// The clipboard's text; empty without one.
std::string FmxClipboardText();
// Replaces the clipboard's content with the given forms (UTF-8 text/plain and text/html, PNG
// bytes as image/png); empty forms are left out, and nothing is written when all are empty.
void FmxSetClipboardData(const std::string& AText, const std::string& AHtml, const std::vector<uint8_t>& APng);
