// An HTML file of about 1,000 pages (headings, justified paragraphs with links, lists and
// tables) read into a flow document and typeset into a new PDF.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/office/zefPdf.HtmlImport.h"

namespace {

// A long HTML string is built once, then each timed pass imports it into a new document, counts
// the pages and saves the result to bytes. The text has 2,200 sections, each with a heading, three
// paragraphs, a list and a table. Building it stays outside the timed loop.
std::string LongHtml() {
  std::string h = "<html><head><title>Bericht</title></head><body>";
  for (int i = 0; i < 2200; ++i) {
    h += "<h2>Abschnitt " + std::to_string(i + 1) + "</h2>";
    for (int p = 0; p < 3; ++p)
      h += "<p align=justify>Die Lieferung vom 12. M&auml;rz umfasst <b>mehrere Positionen</b>, deren Gr&ouml;&szlig;e "
           "das &uuml;bliche Ma&szlig; &uuml;bersteigt; Einzelheiten stehen auf <a href=\"https://example.org/x\">"
           "unserer Seite</a>. Bitte &uuml;berweisen Sie den Betrag innerhalb von vierzehn Tagen.</p>";
    h += "<ul><li>Erster Punkt</li><li>Zweiter Punkt</li></ul>";
    h += "<table><tr><th>Artikel</th><th>Menge</th><th>Preis</th></tr>"
         "<tr><td>Schrauben</td><td>100</td><td>4,50</td></tr>"
         "<tr><td>Muttern</td><td>100</td><td>3,20</td></tr></table>";
  }
  return h + "</body></html>";
}

void BM_HtmlToPdf(benchmark::State& state) {
  const std::string html = LongHtml();
  int64_t pages = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    PdfImportHtml(*doc, html, "");
    // The pages are summed over all passes, because the rate counter divides the total by the time
    // of the whole run.
    pages += doc->PageCount();
    // Saving lies inside the loop, so the figure covers writing the PDF and not just the
    // typesetting.
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HtmlToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
