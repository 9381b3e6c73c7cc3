// Font files the program brings along, made known to every text path of the interface.
#pragma once

#include <string>

// Registers the file with the shaping engine's registry, with fontconfig (the application's own
// fonts, for code that asks fontconfig) and with Qt's font database (now, or when the application
// object starts). False when the file cannot be read as a font; nothing else is registered then.
bool FmxRegisterFontFile(const std::string& APath);
// Qt's application font: the family list ("A, B, C") at the size in pixels; set now or when the
// application object starts.
void FmxSetApplicationFont(const std::string& AFamilies, float APixelSize);
// Runs the Qt registrations that waited for the application object (TApplication::Initialize).
void FmxApplyPendingAppFonts();
