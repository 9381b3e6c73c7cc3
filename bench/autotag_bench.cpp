// Page layout analysis of a 1,000-page document of text and ruled tables: PdfAnalyzePage over
// every page against pdftotext -bbox-layout on the same file. Tagging and the PDF/UA-1 check of
// a 500-page document of the same kind (no peer in Debian; pages per second are reported).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Generates PDF text in memory from a fixed pseudo-random word sequence, writes it to temporary
// files and runs layout analysis, pdftotext and tagging over them. The two layout benchmarks share
// one file through DocumentPath(), built on first use, while the tagging benchmark keeps a smaller
// one of its own. The files are static objects, so they outlive the repeated calls of a benchmark
// and are deleted at program end.
constexpr int kPages = 1000;

const char* kWords[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
                        "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "magna"};

// std::to_string writes a double with six decimals, so 56 becomes 56.000000. It follows the C
// locale, which must keep the point as decimal separator because PDF numbers allow no comma.
std::string N(double v) { return std::to_string(v); }

// Every page: a heading, two columns of paragraphs, a ruled table of 4 x 8 cells with a bold
// header row, and a page number in the footer.
std::string MakeDocument(int APages) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  // Objects are numbered by the order of the calls: 1 catalog, 2 page tree, 3 and 4 fonts, then
  // page p at 5 + 2p and its content at 6 + 2p. References are written as plain numbers, some
  // before their target exists, so an added or moved call means adjusting them all.
  auto obj = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < APages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  // Resources and MediaBox sit on the page tree node and are inherited, which is why the page
  // objects below carry neither.
  obj("<< /Type /Pages /Count " + std::to_string(APages) + " /Kids [" + kids +
      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /MediaBox [0 0 595 842] >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  unsigned seed = 1;
  auto words = [&](int n) {
    std::string s;
    for (int w = 0; w < n; ++w) {
      // Unsigned overflow wraps by definition, so every run yields the same text. The index comes
      // from the upper bits, since the low four bits of such a generator, which modulo 16 would
      // pick, repeat after 16 draws.
      seed = seed * 1103515245 + 12345;
      s += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
      s += ' ';
    }
    return s;
  };
  for (int p = 0; p < APages; ++p) {
    std::string c = "BT /F2 16 Tf 56 790 Td (Abschnitt " + std::to_string(p + 1) + ") Tj ET\n";
    for (int col = 0; col < 2; ++col) {
      c += "BT /F1 9 Tf 11 TL " + N(56 + 250.0 * col) + " 760 Td\n";
      // An extra T* after every sixth line leaves a blank one, giving five paragraphs per column.
      // The last line sits 33 steps of 11 below 760, at 397, clear of the table top at 330.
      for (int l = 0; l < 30; ++l) c += "(" + words(6) + ") Tj T*" + (l % 6 == 5 ? " T*\n" : "\n");
      c += "ET\n";
    }
    // Four columns of 120 and eight rows of 18 put the grid between x 56 and 536 and y 330 and
    // 186. It takes nine horizontal and five vertical lines, hence the inclusive loop bounds
    // below.
    const double x0 = 56, y0 = 330, cw = 120, rh = 18;
    c += "0.5 w\n";
    for (int r = 0; r <= 8; ++r) c += N(x0) + " " + N(y0 - rh * r) + " m " + N(x0 + 4 * cw) + " " + N(y0 - rh * r) + " l S\n";
    for (int k = 0; k <= 4; ++k) c += N(x0 + cw * k) + " " + N(y0) + " m " + N(x0 + cw * k) + " " + N(y0 - 8 * rh) + " l S\n";
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k)
        c += "BT /" + std::string(r == 0 ? "F2" : "F1") + " 9 Tf " + N(x0 + cw * k + 4) + " " + N(y0 - rh * r - 13) +
             " Td (" + words(2) + ") Tj ET\n";
    c += "BT /F1 8 Tf 280 30 Td (Seite " + std::to_string(p + 1) + " von " + std::to_string(APages) + ") Tj ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  size_t xref = out.size();
  // The count includes the free entry 0: 1,000 pages make 2,004 objects and a table of 2,005
  // entries.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char buf[32];
  for (size_t o : offsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The document file, removed when the program ends.
struct TBenchFile {
  // The page count in the name keeps the two files of one process apart.
  std::string Path;
  explicit TBenchFile(int pages)
      : Path("/tmp/zefpdf_autotag_bench_" + std::to_string(getpid()) + "_" + std::to_string(pages) + ".pdf") {
    std::string d = MakeDocument(pages);
    WriteAllBytes(Path, TBytes(d.begin(), d.end()));
  }
  ~TBenchFile() { std::remove(Path.c_str()); }
};

const std::string& DocumentPath() {
  static TBenchFile file(kPages);
  return file.Path;
}

void BM_PdfAnalyzeEveryPage(benchmark::State& state) {
  const std::string& path = DocumentPath();
  size_t blocks = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(path), "");
    // Reset in each round so that the counter shows the blocks of one pass, not the sum over all
    // rounds.
    blocks = 0;
    for (int32_t i = 0; i < doc->PageCount(); ++i) blocks += PdfAnalyzePage(doc.get(), i)->Blocks.size();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_PdfAnalyzeEveryPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftotextBboxLayout(benchmark::State& state) {
  const std::string cmd = "pdftotext -bbox-layout " + DocumentPath() + " /dev/null";
  // The tool runs as a child process, whose work the CPU column does not include, so the wall time
  // is the figure to compare.
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("pdftotext failed");
      break;
    }
  }
}
BENCHMARK(BM_PdftotextBboxLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TagAndValidate500Pages(benchmark::State& state) {
  static TBenchFile file(500);
  const TBytes data = ReadAllBytes(file.Path);
  TpdfAutoTagOptions options = TpdfAutoTagOptions::Default();
  options.PdfA = false;
  size_t issues = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data, "");
    PdfAutoTag(doc.get(), options);
    // Saving and loading again lets the check see the file as written; both steps count towards
    // the time.
    auto tagged = TpdfDocument::LoadFromBytes(doc->SaveToBytes(), "");
    issues = PdfValidateUA1(tagged.get()).size();
  }
  state.counters["issues"] = static_cast<double>(issues);
  // A rate counter is divided by the measured time: two rounds taking 20 seconds together give
  // 1000 / 20 = 50 pages per second.
  state.counters["pages/s"] = benchmark::Counter(500.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TagAndValidate500Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
