// Display lists to PDF (pages per second) and text measuring (MeasureHeight calls per second).
#include <benchmark/benchmark.h>

#include "platform/rtl/zefRtl.Classes.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

namespace {

// Makes synthetic pages of draw items and times writing them as PDF, then times measuring the
// height of a single text item. The logo is drawn and encoded as PNG here, and MakeReport puts it
// on each page together with twelve framed paragraphs. The report is built before the timed loop,
// so only the PDF writer is measured.
TBytes LogoPng() {
  auto s = TSkSurface::MakeRaster(64, 64);
  s->Canvas()->Clear(0xFF2060C0);
  TSkPaint p;
  p.SetColor(0xFFFFC000);
  s->Canvas()->DrawRect({8, 8, 56, 40}, p);
  return s->MakeImageSnapshot()->Encode(TSkEncodedImageFormat::PNG, 100);
}

std::unique_ptr<TzrRenderedReport> MakeReport(int pages) {
  auto r = std::make_unique<TzrRenderedReport>("Benchmark");
  // Encoded once; each page's image item is given the same bytes.
  const TBytes logo = LogoPng();
  for (int i = 0; i < pages; ++i) {
    // An A4 page is 210 by 297 mm, so lengths here are in thousandths of a millimetre.
    TzrRenderedPage* p = r->AddPage(210000, 297000);
    TzrDrawItem img;
    img.Kind = zdkImage;
    img.Left = img.Top = 15000;
    img.Width = img.Height = 20000;
    img.ImageMode = imFit;
    img.ImageData = logo;
    p->Add(img);
    for (int row = 0; row < 12; ++row) {
      TzrDrawItem frame;
      frame.Kind = zdkRect;
      frame.Left = 15000;
      // The last row starts at 45000 + 11 * 20000 = 265000 and ends at 283000, still inside the
      // page height of 297000.
      frame.Top = 45000 + row * 20000;
      frame.Width = 180000;
      frame.Height = 18000;
      frame.StrokeColor = 0xFF404040;
      frame.StrokeWidth = 200;
      frame.FillColor = row % 2 ? 0xFFF0F0F0 : 0;
      p->Add(frame);
      TzrDrawItem t;
      t.Kind = zdkText;
      // The text box sits 2000 inside the frame on the left and right and 1000 at the top and
      // bottom; change it together with the frame's numbers.
      t.Left = 17000;
      t.Top = frame.Top + 1000;
      t.Width = 176000;
      t.Height = 16000;
      t.FontFamily = "Roboto";
      t.FontSize = 9;
      t.TextColor = 0xFF000000;
      t.WordWrap = true;
      // Row and page number make each paragraph's text different from all the others in the
      // report.
      t.Text = "Position " + std::to_string(row + 1) + " auf Seite " + std::to_string(i + 1) +
               ": Lieferung frei Haus, zahlbar innerhalb von 14 Tagen ohne Abzug. Grüße aus Köln, "
               "die Buchhaltung bittet um Überweisung des Betrags von 1.234,56 € auf das bekannte Konto.";
      p->Add(t);
    }
  }
  return r;
}

void BM_DisplayListToPdf(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  auto r = MakeReport(pages);
  std::vector<int32_t> all(pages);
  for (int i = 0; i < pages; ++i) all[i] = i;
  for (auto _ : state) {
    // A new stream per iteration, so each pass writes one whole document from the start.
    TMemoryStream s;
    ZrSkiaWritePdf(*r, all, s);
    benchmark::DoNotOptimize(s.Size());
  }
  // With 1000 pages and 2 iterations the counter holds 2000, which the library divides by the
  // elapsed time.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayListToPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MeasureHeight(benchmark::State& state) {
  TzrDrawItem t;
  t.Kind = zdkText;
  t.Width = 80000;
  t.FontFamily = "Roboto";
  t.FontSize = 10;
  t.WordWrap = true;
  t.Text = "Lieferung frei Haus, zahlbar innerhalb von 14 Tagen ohne Abzug. Grüße aus Köln, die Buchhaltung.";
  // Created outside the loop: its construction is not timed, and whatever it keeps between calls
  // is there for the later ones.
  TzrSkiaTextMeasurer m;
  for (auto _ : state) benchmark::DoNotOptimize(m.MeasureHeight(t));
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureHeight);

}  // namespace
