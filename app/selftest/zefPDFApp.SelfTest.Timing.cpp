// The text layout timing the runner writes before the first case: the framework's text
// layout, its measuring canvas, the graphics layer's own measuring (HarfBuzz), the creation of
// the Unicode line-break iterator (ICU) and paragraphs with the program's fonts or the system's.
#include <unicode/ubrk.h>

#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/skia/zefSkia.Text.h"

namespace {

// The log texts below spell out 20, so this count and those strings change together.
constexpr int32_t kRepeats = 20;

// Every block passes its own offset, giving texts 1 to 20, 101 to 120, 201 to 220 and so on. No
// block repeats a string an earlier one measured, so a cache keyed by text cannot flatter a later
// timing.
std::string Label(int32_t AOffset, int32_t AIndex) { return "Beschriftung " + std::to_string(AOffset + AIndex); }

}  // namespace

// Builds a whole paragraph per call, so the timing covers builder, shaping and layout. At width
// 1000 a short label stays on one line, which makes the longest line the width of the text. Layout
// has to run before that width is read.
float MeasureParagraph(const std::vector<std::string>& AFamilies, const std::string& AText, bool AAppFonts) {
  TSkParagraphStyle style;
  style.TextStyle.FontFamilies = AFamilies;
  style.TextStyle.FontSize = 12;
  TSkParagraphBuilder builder(style, AAppFonts ? SkDefaultTypefaceProvider() : nullptr, true);
  builder.AddText(AText);
  std::unique_ptr<TSkParagraph> p = builder.Build();
  p->Layout(1000);
  return p->LongestLine();
}

void TzpSelfTest::LayoutTiming() {
  const std::string family = FmxDefaultFontFamily();
  double total = 0;
  int64_t start = ZpElapsedMs();
  for (int32_t i = 1; i <= kRepeats; ++i) {
    TTextLayout layout;
    layout.Font.Family = family;
    layout.Font.Size = 12;
    layout.Text = Label(0, i);
    layout.MaxSize = TPointF{1000, 100};
    total += layout.TextWidth();
  }
  FLog.push_back(Format("  Textlayout: %d ms für 20 (Familie \"%s\", %s)", {ZpElapsedMs() - start, family, "TTextLayout"}));

  start = ZpElapsedMs();
  {
    // One pixel is enough because the canvas only measures. The enclosing block ends before the
    // time is read, so releasing canvas and surface counts too.
    ISkSurface surface = TSkSurface::MakeRaster(1, 1);
    TCanvas canvas(surface ? surface->Canvas() : nullptr);
    // Adds to the sum of the first block, so the logged width covers 40 labels.
    for (int32_t i = 1; i <= kRepeats; ++i) total += canvas.TextWidth(Label(100, i));
  }
  FLog.push_back(Format("  Mess-Canvas: %d ms für 20 (%s, Breiten zusammen %.0f)", {ZpElapsedMs() - start, "TCanvas", total}));

  start = ZpElapsedMs();
  TSkFontSpec spec;
  spec.Family = family;
  spec.Size = 12;
  double last = 0;
  // Overwritten each round: the log shows the width of label 220 alone.
  for (int32_t i = 1; i <= kRepeats; ++i) last = SkMeasureText(spec, Label(200, i)).Width;
  FLog.push_back(Format("  Skia direkt: %d ms für 20 (%.0f)", {ZpElapsedMs() - start, last}));

  start = ZpElapsedMs();
  for (int32_t i = 1; i <= kRepeats; ++i) {
    // Reset for each round, because ICU calls do nothing when handed an error code that already
    // signals failure.
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
    if (bi) ubrk_close(bi);
  }
  FLog.push_back(Format("  SkUnicode: %d ms für 20", {ZpElapsedMs() - start}));

  struct TBlock {
    const char* Line;
    std::vector<std::string> Families;
    bool AppFonts;
    int32_t Offset;
  };
  // Each format takes the elapsed time first and the last width second, matching the call in the
  // loop. The first row is the baseline: the others change either the family list or the font
  // source.
  const TBlock blocks[] = {
      {"  Absatz (FMX-Schriften): %d ms für 20 (%.0f)", {family}, true, 300},
      {"  Absatz (FMX-Schriften + Ubuntu): %d ms für 20 (%.0f)", {family, "Ubuntu"}, true, 500},
      {"  Absatz (FMX-Schriften + unbekannte Familie): %d ms für 20 (%.0f)", {family, "Gibt Es Nicht"}, true, 600},
      {"  Absatz (Systemschriften): %d ms für 20 (%.0f)", {family}, false, 400},
  };
  for (const TBlock& b : blocks) {
    start = ZpElapsedMs();
    for (int32_t i = 1; i <= kRepeats; ++i) last = MeasureParagraph(b.Families, Label(b.Offset, i), b.AppFonts);
    FLog.push_back(Format(b.Line, {ZpElapsedMs() - start, last}));
  }
}
