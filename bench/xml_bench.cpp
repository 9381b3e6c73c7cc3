// Reading a 20 MB XML file into the read-only tree (whitespace dropped and kept) beside
// xmllint --noout on the same file; and an XFA packet of 2 MB parsed and written back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/forms/zefPdf.Xfa.h"

namespace {

// Records of an XFA data packet with attributes, references and indentation.
std::string XmlOfSize(size_t ABytes) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n<xfa:data>\n<form1>\n";
  // The size is tested before each record, so the text ends up longer than ABytes by at most part
  // of one record plus the closing tags.
  for (int i = 0; x.size() < ABytes; ++i) {
    const std::string n = std::to_string(i);
    // Each record mixes both quote styles, a reference, a two-byte UTF-8 letter and a CDATA
    // section whose <text> must not be read as a tag.
    x += "  <row id=\"" + n + "\" kind='item'>\n    <name>Position " + n + " &amp; Zubeh\xC3\xB6r</name>\n    <qty>" + n +
         "</qty>\n    <note><![CDATA[frei <text>]]></note>\n  </row>\n";
  }
  return x + "</form1>\n</xfa:data>\n</xfa:datasets>\n";
}

const std::string& Xml20() {
  // Built on the first call and then shared, so the parser and xmllint get identical bytes.
  static const std::string x = XmlOfSize(20u << 20);
  return x;
}

void BM_PdfParseXml20MB(benchmark::State& state) {
  // The benchmark argument becomes the parser's second parameter: 0 drops whitespace, 1 keeps it.
  const bool keep = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(PdfParseXml(Xml20(), keep));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Xml20().size()));
}
BENCHMARK(BM_PdfParseXml20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XmllintNoout20MB(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "zef_xml_bench.xml").string();
  {
    // The inner block closes the stream, which flushes the file before xmllint opens it.
    std::ofstream out(path, std::ios::binary);
    out << Xml20();
  }
  const std::string cmd = "xmllint --noout " + path;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("xmllint failed");
    // Manual timing covers the whole command, including the start of the shell and of the xmllint
    // process, not the parsing alone.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Xml20().size()));
}
BENCHMARK(BM_XmllintNoout20MB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XfaParseAndWrite2MB(benchmark::State& state) {
  // Built before the loop, so only parsing and writing back are timed.
  const std::string packet = XmlOfSize(2u << 20);
  for (auto _ : state) {
    auto doc = zef::pdf::xfa::XfaParse(packet);
    benchmark::DoNotOptimize(zef::pdf::xfa::XfaToXml(doc.get()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_XfaParseAndWrite2MB)->Unit(benchmark::kMillisecond);

}  // namespace
