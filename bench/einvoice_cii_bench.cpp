// CII: an invoice of 10,000 lines written in the full and EN 16931 scopes, serialised,
// parsed and read back; counters give lines per second.
#include <benchmark/benchmark.h>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

// Three benchmarks share one kind of generated invoice, built before the timed loop. One runs the
// whole trip from model to XML text and back, while the other two stop at the document tree and so
// leave out text output and parsing.
constexpr int kLines = 10000;

void BM_CiiWriteSerialiseRead(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  // The argument is the enum value given to Arg at registration, cast back to the scope.
  const TeiCiiScope scope = static_cast<TeiCiiScope>(state.range(0));
  for (auto _ : state) {
    const std::string xml = EiWriteCii(*inv, scope, nullptr)->SaveToString(true);
    const auto back = EiReadCii(*TeiXmlDocument::ParseString(xml));
    benchmark::DoNotOptimize(back->Lines().size());
  }
  // kIsRate divides this total by the measured time: 10 passes in 2 seconds are 100,000 lines,
  // shown as 50,000 per second.
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CiiWriteSerialiseRead)->Arg(csFull)->Arg(csEN16931)->Unit(benchmark::kMillisecond);

void BM_CiiWrite(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  for (auto _ : state) benchmark::DoNotOptimize(EiWriteCii(*inv, csFull, nullptr));
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CiiWrite)->Unit(benchmark::kMillisecond);

void BM_CiiRead(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  // The tree is built once, so the loop times only the mapping from XML nodes to the model.
  const auto doc = EiWriteCii(*inv, csFull, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(EiReadCii(*doc));
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CiiRead)->Unit(benchmark::kMillisecond);

}  // namespace
