// Export of a 1,000-page text document to HTML and DOCX, beside poppler's pdftohtml on the same
// file (processor time of the child process).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Export.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Builds a synthetic PDF in memory, writes it to a temporary file and times three conversions of
// it: the library's HTML export, its DOCX export and the external pdftohtml. DocumentPath creates
// the file on its first call and hands out the same path afterwards, so the three benchmarks work
// on identical input. The two library runs include reading and loading the file, as a pdftohtml
// run does.
constexpr int kPages = 1000;

const char* kWords[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
                        "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "magna"};

// Every page: a heading, three paragraphs of eight lines and a page number.
std::string MakeDocument() {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  auto obj = [&](const std::string& body) {
    // The offset is taken before the object is appended, because the xref table needs the position
    // of its first byte. The new count serves as the object number, so calls must come in number
    // order: catalog 1, page tree 2, fonts 3 and 4.
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page p is object 5 + 2p and its content stream 6 + 2p: page 0 has 5 and 6, page 999 has 2003
  // and 2004. An object added before the pages would shift these numbers and break the references.
  for (int p = 0; p < kPages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  // Resources and MediaBox stand on the page tree node, from which the pages inherit them.
  obj("<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids +
      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /MediaBox [0 0 595 842] >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  unsigned seed = 1;
  auto words = [&](int n) {
    std::string s;
    for (int w = 0; w < n; ++w) {
      // The fixed seed and wrapping unsigned arithmetic give the same text on each run. The word
      // index uses the upper bits, as the low bits of such a generator repeat after few steps.
      seed = seed * 1103515245 + 12345;
      s += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
      s += ' ';
    }
    return s;
  };
  for (int p = 0; p < kPages; ++p) {
    std::string c = "BT /F2 16 Tf 56 790 Td (Kapitel " + std::to_string(p + 1) + ") Tj ET\n";
    c += "BT /F1 10 Tf 12 TL 56 750 Td\n";
    for (int para = 0; para < 3; ++para) {
      for (int l = 0; l < 8; ++l) c += "(" + words(10) + ") Tj T*\n";
      c += "T* T*\n";
    }
    c += "ET\nBT /F1 8 Tf 280 30 Td (Seite " + std::to_string(p + 1) + ") Tj ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    // Length counts the bytes of c; the line break before endstream lies outside it.
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char buf[32];
  for (size_t o : offsets) {
    // A classic xref entry has to be exactly 20 bytes, so the space before the line feed must
    // stay.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

struct TBenchFile {
  // The process id keeps benchmark processes running side by side from sharing a file.
  std::string Path = "/tmp/zefpdf_export_bench_" + std::to_string(getpid()) + ".pdf";
  TBenchFile() {
    const std::string d = MakeDocument();
    WriteAllBytes(Path, TBytes(d.begin(), d.end()));
  }
  ~TBenchFile() {
    std::remove(Path.c_str());
    std::remove((Path + ".html").c_str());
  }
};

const std::string& DocumentPath() {
  // Being a function-local static, the object deletes its files at normal program exit.
  static TBenchFile file;
  return file.Path;
}

void BM_ExportHtml(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(DocumentPath()), "");
    bytes = PdfExportHtml(doc.get(), TpdfExportOptions::Default()).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportDocx(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(DocumentPath()), "");
    bytes = PdfExportDocx(doc.get(), TpdfExportOptions::Default()).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

// Manual time: the child's processor time of one pdftohtml run to a single HTML file.
void BM_Pdftohtml(benchmark::State& state) {
  for (auto _ : state) {
    const double s = ToolCpuSeconds({"pdftohtml", "-q", "-s", "-i", "-noframes", DocumentPath(), DocumentPath() + ".html"});
    // A negative time means there is no measurement to report; the break is required because
    // SkipWithError does not leave the loop itself.
    if (s < 0) {
      state.SkipWithError("pdftohtml not found");
      break;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_Pdftohtml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
