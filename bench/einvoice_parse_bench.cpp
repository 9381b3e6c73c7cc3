// The invoice text finders and parsers over the lines of a generated 1,000-page invoice text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Parse.h"

namespace {

// Times fourteen line-level finders and parsers by calling them one after another on each line of
// a synthetic German invoice. InvoiceLines repeats one 17-line page 1,000 times, and
// BM_EiParseAllFinders builds that list before its timed loop. Most finders meet many lines that
// hold nothing for them, so the cost of a miss weighs as much in the result as that of a hit.
std::vector<std::string> InvoiceLines() {
  static const char* const kPage[] = {
      "Muster GmbH · Hauptstr. 1 · 12345 Musterstadt · Tel 0123 456789",
      "R E C H N U N G",
      "Rechnungsnummer: 2024-00017",
      "Rechnungsdatum: 5. März 2024",
      "Fällig am 19.03.2024",
      "Kunde GmbH",
      "Lindenweg 7",
      "D-10115 Berlin",
      "Pos Beschreibung Menge Einheit Einzelpreis MwSt Betrag",
      "1 Beratung 3 Std. 120,00 € 19 % 360,00 €",
      "2 Lizenzen 12 Stk. 15,50 € 19 % 186,00 €",
      "Summe netto 546,00 €",
      "zzgl. 19% MwSt 103,74 €",
      "Gesamtbetrag 649,74 €",
      "IBAN: DE89 3704 0044 0532 0130 00 · BIC: COBADEFFXXX",
      "USt-IdNr.: DE 136.695.976 · St.-Nr. 12/345/67890",
      "E-Mail: rechnung@muster-gmbh.de · Sitz: 12345 Musterstadt Amtsgericht X",
  };
  std::vector<std::string> lines;
  for (int page = 0; page < 1000; ++page)
    for (const char* l : kPage) lines.emplace_back(l);
  return lines;
}

void BM_EiParseAllFinders(benchmark::State& AState) {
  const auto lines = InvoiceLines();
  // Output slots shared by the calls, declared outside the loop so that the strings can keep their
  // capacity. A later call may overwrite what an earlier one found; the values are not read here.
  std::string a, b;
  TeiDecimal d;
  for (auto _ : AState) {
    for (const auto& line : lines) {
      benchmark::DoNotOptimize(EiParseAnyDate(line, a));
      benchmark::DoNotOptimize(EiFindVatRate(line, d));
      benchmark::DoNotOptimize(EiFindVatId(line, a));
      benchmark::DoNotOptimize(EiFindIban(line, a));
      benchmark::DoNotOptimize(EiFindBic(line, a));
      benchmark::DoNotOptimize(EiFindEmail(line, a));
      benchmark::DoNotOptimize(EiFindTaxNumber(line, a));
      benchmark::DoNotOptimize(EiCurrencyOf(line));
      benchmark::DoNotOptimize(EiCountryOfPostcodePrefix(line));
      benchmark::DoNotOptimize(EiFindPostcodeCity(line, a, b));
      benchmark::DoNotOptimize(EiLooksLikeStreet(line));
      benchmark::DoNotOptimize(EiLooksLikeStreetLine(line));
      benchmark::DoNotOptimize(EiDocumentTypeOf(line));
      benchmark::DoNotOptimize(EiParseAmount(line, dsAuto, d));
    }
  }
  // The library multiplies the value by the iterations and divides by the time: 17,000 lines in 10
  // iterations over 2 s show as 85,000 lines/s.
  AState.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EiParseAllFinders)->Unit(benchmark::kMillisecond);

}  // namespace
