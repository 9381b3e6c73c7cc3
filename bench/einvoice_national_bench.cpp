// FatturaPA, Facturae and ebInterface: an invoice of 10,000 lines written, serialised, parsed
// and read back in each syntax; counters give lines per second.
#include <benchmark/benchmark.h>

#include "einvoice/syntax/zefEInvoice.EbInterface.h"
#include "einvoice/syntax/zefEInvoice.Facturae.h"
#include "einvoice/syntax/zefEInvoice.FatturaPA.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

// One round trip serves three syntaxes, with the writer and reader passed as function pointers.
// Each pass goes from the model to an XML tree, to text, back to a tree and to a new model, so the
// rate covers all four steps together. The invoice is built once, before timing.
constexpr int kLines = 10000;

using TWrite = std::unique_ptr<TeiXmlDocument> (*)(const TeiInvoice&, std::vector<std::string>*);
using TRead = std::unique_ptr<TeiInvoice> (*)(const TeiXmlDocument&);

void RoundTrip(benchmark::State& state, TWrite AWrite, TRead ARead) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  for (auto _ : state) {
    // A new list in each pass keeps notes from piling up over the run.
    std::vector<std::string> notes;
    const std::string xml = AWrite(*inv, &notes)->SaveToString(true);
    const auto back = ARead(*TeiXmlDocument::ParseString(xml));
    benchmark::DoNotOptimize(back->Lines().size());
  }
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}

// Writer and reader must belong to the same syntax, since the reader gets exactly what the writer
// produced. The function pointer types also fix the signatures that a further syntax would need.
void BM_FatturaPA(benchmark::State& state) { RoundTrip(state, EiWriteFatturaPA, EiReadFatturaPA); }
void BM_Facturae(benchmark::State& state) { RoundTrip(state, EiWriteFacturae, EiReadFacturae); }
void BM_EbInterface(benchmark::State& state) { RoundTrip(state, EiWriteEbInterface, EiReadEbInterface); }
BENCHMARK(BM_FatturaPA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Facturae)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EbInterface)->Unit(benchmark::kMillisecond);

}  // namespace
