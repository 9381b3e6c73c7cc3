/*
 * Stores the display settings and, on paint, turns them into one bitmap sized in device pixels.
 * Each setter returns early on an equal value and otherwise only repaints, so nothing is rendered
 * until Paint runs. Paint works out the target rectangle and pixel size, renders the SVG text or
 * looks up the glyph, then draws the result into a snapped rectangle. With neither source set, or
 * a null bitmap, only the inherited painting remains.
 */
#include "ui/ribbon/zefRibbon.SVGImage.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"

TZefSvgImage::TZefSvgImage(TComponent* AOwner) : TControl(AOwner) {
  SetClipChildren(false);
  SetSize(32, 32);
}

void TZefSvgImage::SetFixedColor(TAlphaColor AValue) {
  if (FFixedColor == AValue) return;
  FFixedColor = AValue;
  Repaint();
}

void TZefSvgImage::SetGlyph(const std::string& AValue) {
  if (FGlyph == AValue) return;
  FGlyph = AValue;
  Repaint();
}

void TZefSvgImage::SetGlyphCollections(const std::string& AValue) {
  if (FGlyphCollections == AValue) return;
  FGlyphCollections = AValue;
  Repaint();
}

void TZefSvgImage::SetKeepAspect(bool AValue) {
  if (FKeepAspect == AValue) return;
  FKeepAspect = AValue;
  Repaint();
}

void TZefSvgImage::SetSvgText(const std::string& AValue) {
  if (FSvgText == AValue) return;
  FSvgText = AValue;
  Repaint();
}

// Commas become semicolons first, so a single separator is enough: "A; B,,C" gives A, B and C.
// Without a further separator the end is capped at the string's size, and the step past it ends
// the loop.
std::vector<std::string> TZefSvgImage::CollectionList() const {
  std::string s = FGlyphCollections;
  std::replace(s.begin(), s.end(), ',', ';');
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    const size_t e = std::min(s.find(';', at), s.size());
    std::string part = Trim(s.substr(at, e - at));
    if (!part.empty()) out.push_back(std::move(part));
    at = e + 1;
  }
  if (out.empty()) out = {"RibbonIconsColor", "RibbonIconsWhite"};
  return out;
}

float TZefSvgImage::PixelScaleX() {
  return std::max(1.0f, AbsoluteScale().X * zef::ribbon::detail::GlyphSceneScale(this));
}

float TZefSvgImage::PixelScaleY() {
  return std::max(1.0f, AbsoluteScale().Y * zef::ribbon::detail::GlyphSceneScale(this));
}

void TZefSvgImage::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  if (!(Width() > 0) || !(Height() > 0)) return;
  TRectF r = LocalRect();
  if (FKeepAspect) {
    const float side = std::min(r.Width(), r.Height());
    // Centres the square: a 40 x 32 control has side 32, and its left edge moves in by 4.
    r = {r.Left + (r.Width() - side) / 2, r.Top + (r.Height() - side) / 2, r.Left + (r.Width() + side) / 2,
         r.Top + (r.Height() + side) / 2};
  }
  const float w = std::max(1.0f, r.Width()), h = std::max(1.0f, r.Height());
  const int32_t pw = static_cast<int32_t>(std::max<int64_t>(1, RoundHalfEven(static_cast<double>(w) * PixelScaleX())));
  const int32_t ph = static_cast<int32_t>(std::max<int64_t>(1, RoundHalfEven(static_cast<double>(h) * PixelScaleY())));
  // Holds a freshly rendered bitmap until the draw below; the glyph path leaves it empty and frees
  // nothing here.
  std::unique_ptr<TBitmap> own;
  TBitmap* bmp = nullptr;
  if (!FSvgText.empty()) {
    FLastPixelWidth = pw;
    FLastPixelHeight = ph;
    own = ZefRibbonRenderSvg(FSvgText, pw, ph, FFixedColor, FFixedColor);
    bmp = own.get();
  } else if (!FGlyph.empty()) {
    FLastPixelWidth = pw;
    FLastPixelHeight = ph;
    bmp = ZefRibbonGlyphBitmapSized(FGlyph, CollectionList(), pw, ph, FFixedColor, FFixedColor);
  }
  if (!bmp) return;
  const TRectF dst = ZefRibbonSnapRect(r, ZefRibbonGlyphScale(this));
  // Nearest-neighbour: the bitmap already has the destination's device pixels.
  TSkPaint paint;
  paint.SetAlphaF(std::clamp(AbsoluteOpacity(), 0.0f, 1.0f));
  ACanvas.Sk()->DrawImageRect(bmp->Image(), {0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())},
                              dst, {TSkFilterMode::Nearest, TSkMipmapMode::None}, &paint);
}
