// An image control that shows one glyph of the glyph table by name, or an SVG text of its own,
// rendered at the exact device pixels it covers.
#pragma once

#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Controls.h"

class TZefSvgImage : public TControl {
 public:
  explicit TZefSvgImage(TComponent* AOwner);
  const char* ClassName() const override { return "TZefSvgImage"; }

  // Colour of the glyph and its accent; 0 keeps the document's own colours.
  TAlphaColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TAlphaColor AValue);
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(const std::string& AValue);
  // Collections to search, separated by ";" or ",".
  const std::string& GlyphCollections() const { return FGlyphCollections; }
  void SetGlyphCollections(const std::string& AValue);
  // Draw into a centred square instead of the whole control.
  bool KeepAspect() const { return FKeepAspect; }
  void SetKeepAspect(bool AValue);
  // An SVG document of its own; takes precedence over the glyph.
  const std::string& SvgText() const { return FSvgText; }
  void SetSvgText(const std::string& AValue);

  // The collection names to search.
  std::vector<std::string> CollectionList() const;
  // Device pixels per logical unit, at least 1.
  float PixelScaleX();
  float PixelScaleY();
  // The pixel size of the bitmap the last paint asked for (0 x 0 before the first).
  int32_t LastPixelWidth() const { return FLastPixelWidth; }
  int32_t LastPixelHeight() const { return FLastPixelHeight; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  TAlphaColor FFixedColor = 0;
  std::string FGlyph;
  std::string FGlyphCollections = "RibbonIconsColor;RibbonIconsWhite";
  bool FKeepAspect = true;
  std::string FSvgText;
  int32_t FLastPixelWidth = 0, FLastPixelHeight = 0;
};
