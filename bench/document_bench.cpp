// Opening, listing and importing pages of large generated documents.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

// A classic file of n pages under a two-level page tree (nodes of 100 kids), each page
// with its own content stream and a shared resource dictionary.
const TBytes& PagesFile(int n) {
  static std::string text;
  static TBytes bytes;
  if (!bytes.empty()) return bytes;
  const int perNode = 100;
  const int nodes = (n + perNode - 1) / perNode;
  // Numbers: 1 catalog, 2 root, 3 resources, 4.. nodes, then page/content pairs.
  std::vector<size_t> offsets;
  text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  auto obj = [&](const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int firstNode = 4, firstPage = firstNode + nodes;
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < nodes; ++i) kids += std::to_string(firstNode + i) + " 0 R ";
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " /MediaBox [0 0 612 792] >>");
  obj("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  for (int i = 0; i < nodes; ++i) {
    std::string k;
    int count = 0;
    for (int p = i * perNode; p < std::min(n, (i + 1) * perNode); ++p, ++count)
      k += std::to_string(firstPage + 2 * p) + " 0 R ";
    obj("<< /Type /Pages /Parent 2 0 R /Kids [" + k + "] /Count " + std::to_string(count) + " >>");
  }
  for (int p = 0; p < n; ++p) {
    obj("<< /Type /Page /Parent " + std::to_string(firstNode + p / perNode) + " 0 R /Resources 3 0 R /Contents " +
        std::to_string(firstPage + 2 * p + 1) + " 0 R >>");
    std::string c = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  AppendBenchPdfXref(text, offsets);
  bytes.assign(text.begin(), text.end());
  return bytes;
}

constexpr int kPages = 10000;

void BM_OpenAndCountPages(benchmark::State& state) {
  const TBytes& data = PagesFile(kPages);
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    if (doc->PageCount() != kPages) state.SkipWithError("wrong page count");
  }
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_OpenAndCountPages)->Unit(benchmark::kMillisecond);

void BM_ListPages(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(PagesFile(kPages));
  doc->PageCount();  // objects loaded once; the list itself is rebuilt below
  double sum = 0;
  for (auto _ : state) {
    doc->InvalidatePages();
    for (int i = 0; i < doc->PageCount(); ++i) sum += doc->GetPage(i)->CropBox().Width();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ListPages)->Unit(benchmark::kMillisecond);

void BM_ImportThousandPages(benchmark::State& state) {
  auto src = TpdfDocument::LoadFromBytes(PagesFile(kPages));
  std::vector<int32_t> indices;
  for (int i = 0; i < 1000; ++i) indices.push_back((i * 7) % kPages);
  for (auto _ : state) {
    auto dst = TpdfDocument::Create();
    dst->ImportPages(src.get(), indices, -1);
    if (dst->PageCount() != 1000) state.SkipWithError("wrong page count");
  }
}
BENCHMARK(BM_ImportThousandPages)->Unit(benchmark::kMillisecond);

// The same file through `qpdf --show-npages`, for comparison: the reported time is qpdf's
// CPU time (process start included); compare it with the CPU column of BM_OpenAndCountPages.
void BM_QpdfShowNpages(benchmark::State& state) {
  const TBytes& data = PagesFile(kPages);
  std::string path = "/tmp/zefpdf-bench-pages.pdf";
  {
    TFileStream fs(path, fmCreate);
    fs.WriteBytes(data);
  }
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds({"qpdf", "--show-npages", path});
    if (cpu < 0) {
      state.SkipWithError("qpdf not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_QpdfShowNpages)->Unit(benchmark::kMillisecond)->UseManualTime();

// "--info" of the same file as a whole process beside `pdfinfo` (both CPU time, process start
// included): the page count reads the tree without building the page dictionaries.
void RunInfo(benchmark::State& state, const std::vector<std::string>& AArgs) {
  const TBytes& data = PagesFile(kPages);
  const std::string path = "/tmp/zefpdf-bench-info-" + std::to_string(::getpid()) + ".pdf";
  {
    TFileStream fs(path, fmCreate);
    fs.WriteBytes(data);
  }
  std::vector<std::string> args = AArgs;
  args.push_back(path);
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds(args);
    if (cpu < 0) {
      state.SkipWithError("program not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  std::remove(path.c_str());
}
void BM_CliInfo(benchmark::State& state) { RunInfo(state, {ZEF_PROGRAM, "--info"}); }
BENCHMARK(BM_CliInfo)->Unit(benchmark::kMillisecond)->UseManualTime();
void BM_PdfinfoPeer(benchmark::State& state) { RunInfo(state, {"pdfinfo"}); }
BENCHMARK(BM_PdfinfoPeer)->Unit(benchmark::kMillisecond)->UseManualTime();

// A start: "--help", and "--text" of a one-page file, as whole processes beside mutool's bare
// start and `mutool draw -F txt` of the same page (CPU time). The start maps only libc,
// libstdc++ and zlib; the other libraries load at their first call.
void RunStart(benchmark::State& state, std::vector<std::string> AArgs, bool AWithFile) {
  const std::string path = "/tmp/zefpdf-bench-start-" + std::to_string(::getpid()) + ".pdf";
  if (AWithFile) {
    TBenchPdf pdf;
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>");
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string content = "BT /F1 11 Tf 14 TL 60 780 Td\n";
    for (int i = 0; i < 45; ++i) content += "(Rechnung Nummer " + std::to_string(1000 + i) + " an die Firma Muster GmbH) '\n";
    content += "ET";
    pdf.Add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::string bytes = pdf.Finish();
    TFileStream fs(path, fmCreate);
    fs.WriteBytes(TBytes(bytes.begin(), bytes.end()));
    AArgs.push_back(path);
  }
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds(AArgs);
    if (cpu < 0) {
      state.SkipWithError("program not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  if (AWithFile) std::remove(path.c_str());
}
void BM_CliHelp(benchmark::State& state) { RunStart(state, {ZEF_PROGRAM, "--help"}, false); }
BENCHMARK(BM_CliHelp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
void BM_MutoolStartPeer(benchmark::State& state) { RunStart(state, {"mutool"}, false); }
BENCHMARK(BM_MutoolStartPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
void BM_CliTextOnePage(benchmark::State& state) { RunStart(state, {ZEF_PROGRAM, "--text"}, true); }
BENCHMARK(BM_CliTextOnePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
void BM_MutoolTextOnePagePeer(benchmark::State& state) {
  RunStart(state, {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null"}, true);
}
BENCHMARK(BM_MutoolTextOnePagePeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace
