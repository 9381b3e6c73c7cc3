// Writing a 1,000-page document through the canvas: per page a wrapped and justified text
// box, headings and footers in two fonts, rules, rectangles, ellipses and an opacity
// state; then the font subsets and the saved file.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Writer.h"

namespace {

// Serves both as the page loop's bound and as the total printed in each footer, so the text stays
// right when it is changed.
constexpr int kPages = 1000;

const std::string kParagraph =
    "Sehr geehrte Damen und Herren, wir berechnen Ihnen für die Lieferung vom 12. März die folgenden "
    "Positionen. Die Größe der Sendung übersteigt das übliche Maß, deshalb fällt ein Zuschlag von 12,50 € an. "
    "Bitte überweisen Sie den Betrag innerhalb von vierzehn Tagen auf das unten genannte Konto.";

// The document, fonts and canvases are created inside the timed loop, so their set-up is part of
// the result. The save flag adds only the SaveToBytes call, which makes the gap between the two
// benchmarks the cost of saving.
void WriteDocument(benchmark::State& state, bool save) {
  int64_t pages = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    TpdfWriterFonts fonts;
    TpdfWriterFont* body = fonts.System("Helvetica", false, false);
    TpdfWriterFont* bold = fonts.System("Helvetica", true, false);
    for (int i = 0; i < kPages; ++i) {
      TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
      TpdfCanvas c(&fonts, page);
      c.SetFont(bold, 16);
      c.Text(56, 780, "Rechnung Nr. " + std::to_string(10000 + i));
      c.SetStrokeColor(0.2, 0.2, 0.6);
      c.SetLineWidth(0.75);
      c.Line(56, 770, 539, 770);
      c.SetFont(body, 10);
      double y = 740;
      for (int block = 0; block < 4; ++block) {
        // The value returned by TextBox moves y down, plus a gap of 12. A return of 60 takes y
        // from 740 to 668 for the next block.
        y -= c.TextBox(TpdfRect::Create(56, y - 120, 539, y), kParagraph, block % 2 ? taJustify : taLeft, 1.2) + 12;
      }
      for (int row = 0; row < 12; ++row) {
        // Rows run downwards from 300 in steps of 16, so the twelfth starts at 124, above the
        // ellipse's top edge at 100.
        const double ry = 300 - row * 16;
        c.SetFillColor(row % 2 ? 0.95 : 0.88, 0.9, 0.95);
        c.Rectangle(TpdfRect::Create(56, ry, 539, ry + 16), true, row == 0);
        // Back to black, otherwise the row's text would take the pale fill of its rectangle.
        c.SetFillColor(0, 0, 0);
        c.Text(60, ry + 4, "Position " + std::to_string(row + 1) + ": Artikel Größe " + std::to_string(row * 7));
        c.Text(480, ry + 4, std::to_string(row * 3) + ",50 €");
      }
      // The saved state keeps the 0.3 opacity and the CMYK fill away from the footer drawn
      // afterwards.
      c.SaveState();
      c.SetOpacity(0.3);
      c.SetFillCMYK(0, 0.6, 1, 0);
      c.Ellipse(TpdfRect::Create(420, 40, 540, 100), true, true);
      c.RestoreState();
      c.SetFont(body, 8);
      c.Text(56, 30, "Seite " + std::to_string(i + 1) + " von " + std::to_string(kPages));
      c.Finish();
    }
    // Called once after the last page, when the text of all pages has been drawn, and before
    // saving.
    fonts.Finish();
    if (save) benchmark::DoNotOptimize(doc->SaveToBytes());
    pages += kPages;
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

void BM_CanvasThousandPages(benchmark::State& state) { WriteDocument(state, false); }
BENCHMARK(BM_CanvasThousandPages)->Unit(benchmark::kMillisecond);

void BM_CanvasThousandPagesSaved(benchmark::State& state) { WriteDocument(state, true); }
BENCHMARK(BM_CanvasThousandPagesSaved)->Unit(benchmark::kMillisecond);

}  // namespace
