// A dynamic XFA form whose item subform repeats over 2,000 data records (about 100 pages)
// laid out, drawn, given its fields and saved. No tool on Debian lays XFA out to compare.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/forms/zefPdf.XfaLayout.h"

namespace {

constexpr int kRecords = 2000;

const char* const kTemplate =
    "<template><subform name='form1' layout='tb'>"
    "<pageSet><pageArea><contentArea x='0.5in' y='0.5in' w='7.5in' h='10in'/>"
    "<draw x='0.5in' y='0.2in' w='3in'><value><text>Bestellung</text></value></draw></pageArea></pageSet>"
    "<subform name='item' layout='lr-tb' w='7.5in'><occur min='0' max='-1'/>"
    "<draw w='3in'><value><text>Position</text></value></draw>"
    "<field name='desc' w='3in' h='36pt'/><field name='qty' w='1.5in' h='36pt'/>"
    "</subform></subform></template>";

std::unique_ptr<TpdfXmlNode> Records() {
  std::string data = "<form1>";
  for (int i = 0; i < kRecords; ++i)
    data += "<item><desc>Artikel " + std::to_string(i) + "</desc><qty>" + std::to_string(i % 17) + "</qty></item>";
  data += "</form1>";
  return PdfParseXml(data, false);
}

// Binding, flow and pagination alone: the layout's own share.
void BM_LayoutOnly(benchmark::State& state) {
  const auto tmpl = PdfParseXml(kTemplate, false);
  const auto record = Records();
  const TpdfXmlNode* root = tmpl->Child("subform");
  int64_t pages = 0;
  for (auto _ : state) {
    zef::pdf::xfa::TXfaLayouter layouter(nullptr, tmpl.get(), record.get());
    layouter.ReadPageSet(root);
    zef::pdf::xfa::TBlockList blocks;
    layouter.FlowChildren(root, record.get(), blocks, 540);
    pages += static_cast<int64_t>(layouter.Paginate(blocks).size());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

// The whole run: pages replaced, drawn, 4,000 fields added through the field designer, saved.
void BM_LayoutRepeatedSubform(benchmark::State& state) {
  const auto tmpl = PdfParseXml(kTemplate, false);
  const auto record = Records();
  int64_t pages = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 612, 792));
    zef::pdf::xfa::TXfaLayouter layouter(doc.get(), tmpl.get(), record.get());
    pages += layouter.Run();
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutRepeatedSubform)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
