// User-interface text on the shaping engine of platform/skia: font family lists, fallback per
// character, right-to-left text and wrapping, so that a measured width is the drawn width.
// Qt-free like TCanvas.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmx/graphics/zefFmx.Graphics.h"

class TSkParagraph;

// "A, B, C" → {"A", "B", "C"}: a font's family may name fallbacks after the first.
std::vector<std::string> FmxFontFamilies(std::string_view AFamily);

struct TFmxTextLine {
  bool RightToLeft = false;
  bool WordWrap = false;
  TTextAlign Align = taLeading;  // with WordWrap: the lines' alignment in AMaxWidth
  float MaxWidth = 0;            // with WordWrap
};

// A laid-out paragraph of the text in the font and colour (the registered typefaces first, then
// the installed fonts).
std::unique_ptr<TSkParagraph> FmxBuildText(const TFont& AFont, std::string_view AText, TAlphaColor AColor,
                                           const TFmxTextLine& ALine = {});

struct TFmxTextSize {
  float Width = 0;   // the widest line, trailing blanks left out
  float Height = 0;  // all lines
};
TFmxTextSize FmxMeasureText(const TFont& AFont, std::string_view AText);

// The shared measuring canvas (of a 1 × 1 bitmap) of the main thread.
TCanvas* FmxMeasureCanvas();

// The system font service from which every new TFont takes its family and size.
class IFMXSystemFontService {
 public:
  virtual ~IFMXSystemFontService() = default;
  virtual std::string GetDefaultFontFamilyName() = 0;
  virtual float GetDefaultFontSize() = 0;
};
// Null before one is installed (then "DejaVu Sans" at 12).
std::shared_ptr<IFMXSystemFontService> FmxSystemFontService();
void FmxSetSystemFontService(std::shared_ptr<IFMXSystemFontService> AService);

// Flags of a text fill.
enum TFillTextFlag : uint8_t { ftRightToLeft = 1 };
using TFillTextFlags = uint8_t;
