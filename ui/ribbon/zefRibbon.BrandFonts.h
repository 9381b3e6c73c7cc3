// The brand typeface "Zefwerk Sans": four font files beside the program, registered at start so
// that every font made afterwards defaults to the brand family.
#pragma once

#include <string>
#include <string_view>

#include "platform/fmx/graphics/zefFmx.TextEngine.h"

// The toolkit's font service while the brand fonts are in use.
class TZefwerkFontService : public IFMXSystemFontService {
 public:
  explicit TZefwerkFontService(float ASize) : FSize(ASize) {}
  // The brand family, then the installed faces for emoji and symbols it lacks.
  std::string GetDefaultFontFamilyName() override { return "Zefwerk Sans, Noto Color Emoji, Symbola"; }
  float GetDefaultFontSize() override { return FSize; }

 private:
  float FSize;
};

// The folder to load the fonts from: "Fonts/ZefwerkSans" below ABase (the executable's folder
// when ABase is blank), else "../share/zefpdf/Fonts/ZefwerkSans" beside it (an installed tree),
// else ABase itself; as a full path without "..".
std::string ZefRibbonFindBrandFontDirectory(std::string_view ABase);
// Finds and registers the four files and installs the brand font service; true when done, now
// or by an earlier call. False (nothing installed) when a file is missing or unreadable.
bool ZefRibbonRegisterBrandFonts(std::string_view ABase = "");
// The folder found by the last registration attempt; empty before any.
std::string ZefRibbonBrandFontDirectory();
