/*
 * Builds the skia paragraphs that both measuring and drawing use, and supplies the family and size
 * a new TFont starts with. Because FmxMeasureText goes through FmxBuildText like the drawing code,
 * the two agree on shaping. The installed font service is shared state that default TFont
 * construction reads through Service(). A font keeps the values it was built with, so a service
 * should be installed before the fonts that are to follow it.
 */
#include "platform/fmx/graphics/zefFmx.TextEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/skia/zefSkia.Text.h"

namespace {

// A local static is created on first use, so a TFont built during the static initialisation of
// another file finds it ready.
std::shared_ptr<IFMXSystemFontService>& Service() {
  static std::shared_ptr<IFMXSystemFontService> s;
  return s;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Empty entries are dropped: "A, ,B" gives A and B, and an empty string gives an empty list.
std::vector<std::string> FmxFontFamilies(std::string_view AFamily) {
  std::vector<std::string> r;
  size_t start = 0;
  // start may equal the size after a final comma; substr then yields an empty piece, which is
  // skipped.
  while (start <= AFamily.size()) {
    const size_t comma = AFamily.find(',', start);
    const size_t end = comma == std::string_view::npos ? AFamily.size() : comma;
    if (std::string f = Trimmed(AFamily.substr(start, end - start)); !f.empty()) r.push_back(std::move(f));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return r;
}

std::unique_ptr<TSkParagraph> FmxBuildText(const TFont& AFont, std::string_view AText, TAlphaColor AColor,
                                           const TFmxTextLine& ALine) {
  TSkParagraphStyle ps;
  ps.TextStyle.FontFamilies = FmxFontFamilies(AFont.Family);
  // A zero or negative size is laid out at 1.
  ps.TextStyle.FontSize = AFont.Size > 0 ? AFont.Size : 1;
  // A weight in the high bits wins over fsBold: style 0x61 gives 600, not 700.
  ps.TextStyle.FontStyle.Weight = FontStyleWeight(AFont.Style);
  ps.TextStyle.FontStyle.Italic = (AFont.Style & fsItalic) != 0;
  ps.TextStyle.Decorations = static_cast<uint8_t>(((AFont.Style & fsUnderline) ? tdUnderline : tdNoDecoration) |
                                                  ((AFont.Style & fsStrikeOut) ? tdLineThrough : tdNoDecoration));
  ps.TextStyle.Color = AColor;
  // Start and End below follow this direction, so leading lines of wrapped right-to-left text sit
  // at the right.
  ps.TextDirection = ALine.RightToLeft ? TSkTextDirection::RTL : TSkTextDirection::LTR;
  // A single line is placed by the caller; wrapped lines are aligned by the paragraph.
  ps.TextAlign = !ALine.WordWrap               ? TSkTextAlign::Left
                 : ALine.Align == taCenter   ? TSkTextAlign::Center
                 : ALine.Align == taTrailing ? TSkTextAlign::End
                                             : TSkTextAlign::Start;
  TSkParagraphBuilder b(ps, SkDefaultTypefaceProvider());
  b.AddText(AText);
  std::unique_ptr<TSkParagraph> p = b.Build();
  // An unwrapped line gets its own width rounded up plus one, 40.2 becoming 42, so that float
  // rounding cannot push its end onto a second line.
  if (ALine.WordWrap) p->Layout(std::max(ALine.MaxWidth, 1.0f));
  else p->Layout(std::ceil(p->MaxIntrinsicWidth()) + 1);
  return p;
}

// Empty text is measured through "Ag" to get a line's height, with the width reported as 0. The
// colour is 0 because nothing is painted.
TFmxTextSize FmxMeasureText(const TFont& AFont, std::string_view AText) {
  const std::unique_ptr<TSkParagraph> p = FmxBuildText(AFont, AText.empty() ? std::string_view("Ag") : AText, 0);
  return {AText.empty() ? 0 : p->MaxIntrinsicWidth(), p->Height()};
}

TCanvas* FmxMeasureCanvas() {
  static TBitmap* bitmap = new TBitmap(1, 1);  // lives for the program, like the canvas it lends
  return bitmap->IsEmpty() ? nullptr : &bitmap->Canvas();
}

std::shared_ptr<IFMXSystemFontService> FmxSystemFontService() { return Service(); }
void FmxSetSystemFontService(std::shared_ptr<IFMXSystemFontService> AService) {
  // Store the service first: the TFont() below, and the canvas if this call creates it, read their
  // defaults from it.
  Service() = std::move(AService);
  // Measurements must use the font that new texts are drawn in.
  if (TCanvas* c = FmxMeasureCanvas()) c->Font = TFont();
}

std::string FmxDefaultFontFamily() {
  const auto& s = Service();
  return s ? s->GetDefaultFontFamilyName() : std::string("DejaVu Sans");
}

float FmxDefaultFontSize() {
  const auto& s = Service();
  return s ? s->GetDefaultFontSize() : 12.0f;
}
