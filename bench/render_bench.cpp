// Rendering a generated 50-page text-and-vector document at 150 dpi, against MuPDF and poppler
// on the same file. All times are CPU times (the machine is shared).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Render.Skia.h"

extern char** environ;

namespace {

constexpr int kPages = 50;

// Each page: 60 lines of 9-point Helvetica, rectangles, stroked curves with dashes and joins,
// an even-odd star and a clipped block.
const std::string& DocumentFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto obj = [&](const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] >>");
  obj("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >> >> >>");
  for (int p = 0; p < kPages; ++p) {
    std::string c;
    for (int i = 0; i < 40; ++i) {
      int x = 40 + (i * 37 + p * 11) % 480, y = 420 + (i * 53) % 340;
      c += std::to_string((i % 5) / 5.0) + " " + std::to_string((i % 3) / 3.0) + " 0.6 rg " + std::to_string(x) + " " +
           std::to_string(y) + " 60 30 re f\n";
    }
    c += "0 0 0 RG 2 w 1 j [6 3] 0 d\n";
    for (int i = 0; i < 30; ++i) {
      int y = 420 + i * 11;
      c += std::to_string(30 + i) + " " + std::to_string(y) + " m " + std::to_string(200 + i * 3) + " " +
           std::to_string(y + 40) + " 400 " + std::to_string(y - 30) + " 580 " + std::to_string(y) + " c S\n";
    }
    c += "[] 0 d 0 1 0 rg 300 600 m 340 500 l 240 560 l 360 560 l 260 500 l h f*\n";
    c += "q 100 100 200 200 re W n 0 0 1 rg 150 150 m 350 180 l 200 350 l h f Q\n";
    c += "0 g BT /F1 9 Tf 11 TL 40 400 Td\n";
    for (int i = 0; i < 34; ++i)
      c += "(Line " + std::to_string(i) + " of page " + std::to_string(p + 1) +
           ": the quick brown fox jumps over the lazy dog, 0123456789 ABCDEFG.) '\n";
    c += "ET BT /F2 20 Tf 40 760 Td (Generated page " + std::to_string(p + 1) + ") Tj ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  size_t xref = text.size();
  text += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    text += line;
  }
  text += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  path = (std::filesystem::temp_directory_path() / ("zef-render-bench-" + std::to_string(getpid()) + ".pdf")).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_ZefRender50Pages150Dpi(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromFile(DocumentFile(), "");
  for (auto _ : state) {
    double t0 = CpuSeconds();
    TpdfRenderer renderer(doc.get());
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = 150.0 / 72;
    for (int p = 0; p < kPages; ++p) benchmark::DoNotOptimize(PdfRenderPageImage(&renderer, p, o));
    state.SetIterationTime(CpuSeconds() - t0);
  }
}
BENCHMARK(BM_ZefRender50Pages150Dpi)->Unit(benchmark::kMillisecond)->UseManualTime();

// Runs a tool and reports its CPU time.
void RunTool(benchmark::State& state, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      state.SkipWithError((args[0] + " not found").c_str());
      break;
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    state.SetIterationTime(static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6);
  }
}

// mutool without -o renders every page and discards the pixels.
void BM_MutoolDraw50Pages150Dpi(benchmark::State& state) {
  RunTool(state, {"mutool", "draw", "-q", "-r", "150", DocumentFile()});
}
BENCHMARK(BM_MutoolDraw50Pages150Dpi)->Unit(benchmark::kMillisecond)->UseManualTime();

// pdftoppm must write; PPM to memory-backed /dev/shm is the cheapest output it has.
void BM_Pdftoppm50Pages150Dpi(benchmark::State& state) {
  std::string prefix = "/dev/shm/zef-render-bench-" + std::to_string(getpid());
  RunTool(state, {"pdftoppm", "-r", "150", DocumentFile(), prefix});
  for (int p = 1; p <= kPages; ++p) {
    char n[16];
    std::snprintf(n, sizeof n, "-%02d.ppm", p);
    std::remove((prefix + n).c_str());
  }
}
BENCHMARK(BM_Pdftoppm50Pages150Dpi)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
