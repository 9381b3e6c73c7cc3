// Rendering a generated 50-page text, vector and image document at 150 dpi. The first two
// benchmarks write PNG files side by side with `mutool draw -r 150` on the same file in the same
// run (wall times; the counter "ratio" is ours / MuPDF's); the others compare rendering alone
// with MuPDF and poppler in CPU time. ZEF_BENCH_PDF=path keeps the generated document there.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"

extern char** environ;

namespace {

constexpr int kPages = 50;

std::string Deflate(const std::string& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  out.resize(n);
  return out;
}

// Each page: rectangles, dashed curves, an even-odd star, a clipped block, a photo-like RGB
// image, an enlarged 1-bit image, 34 lines of 9-point Helvetica and a Times-Bold heading.
const std::string& DocumentFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto obj = [&](const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string rgb;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      rgb += static_cast<char>(x * 255 / 399);
      rgb += static_cast<char>(y * 255 / 299);
      rgb += static_cast<char>(((x / 20 + y / 20) % 2) * 90 + (x * y) % 64);
    }
  std::string bits;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 8; ++x) bits += static_cast<char>((y % 8 == 0 || x == y / 8) ? 0x00 : 0xAA);
  const std::string rgbZ = Deflate(rgb), bitsZ = Deflate(bits);
  obj("<< /Type /Catalog /Pages 2 0 R >>");  // 1
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(6 + 2 * i) + " 0 R ";
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] >>");  // 2
  obj("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >> >> "
      "/XObject << /Im1 4 0 R /Im2 5 0 R >> >>");  // 3
  obj("<< /Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /FlateDecode /Length " + std::to_string(rgbZ.size()) + " >>\nstream\n" + rgbZ + "\nendstream");  // 4
  obj("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1 "
      "/Filter /FlateDecode /Length " + std::to_string(bitsZ.size()) + " >>\nstream\n" + bitsZ + "\nendstream");  // 5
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
    c += "q 200 0 0 150 " + std::to_string(380 + p % 7) + " 40 cm /Im1 Do Q\n";
    c += "q 90 0 0 90 " + std::to_string(420 + p % 5) + " 220 cm /Im2 Do Q\n";
    c += "0 g BT /F1 9 Tf 11 TL 40 400 Td\n";
    for (int i = 0; i < 34; ++i)
      c += "(Line " + std::to_string(i) + " of page " + std::to_string(p + 1) +
           ": the quick brown fox jumps over the lazy dog, 0123456789 ABCDEFG.) '\n";
    c += "ET BT /F2 20 Tf 40 760 Td (Generated page " + std::to_string(p + 1) + ") Tj ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents " + std::to_string(7 + 2 * p) + " 0 R >>");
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
  const char* keep = std::getenv("ZEF_BENCH_PDF");
  path = keep && *keep ? keep
                       : (std::filesystem::temp_directory_path() /
                          ("zef-render-bench-" + std::to_string(getpid()) + ".pdf"))
                             .string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const std::string& OutDir() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zef-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program to its end, its output discarded; false when it cannot be started or fails.
// ACpu receives its CPU seconds.
bool Run(std::vector<std::string> args, double* ACpu = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  if (ACpu)
    *ACpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Our program beside the benchmark: build/bench/x -> build/zefPDF.
std::string ZefProgram() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "zefPDF").string();
}

std::string OutFile(const char* prefix, int page) { return OutDir() + "/" + prefix + std::to_string(page) + ".png"; }

void Report(benchmark::State& state, double ours, double peer) {
  state.counters["zef_s"] = ours / static_cast<double>(state.iterations());
  state.counters["mutool_s"] = peer / static_cast<double>(state.iterations());
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

// One process: open once, render and write every page; against one mutool call for all pages.
void BM_InProcessVsMutool(benchmark::State& state) {
  const std::string& file = DocumentFile();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t0 = Now();
    {
      auto doc = TpdfDocument::LoadFromFile(file, "");
      TpdfRenderer renderer(doc.get());
      TpdfRenderOptions o = TpdfRenderOptions::Default();
      o.Scale = 150.0 / 72;
      for (int p = 0; p < kPages; ++p) PdfSkImageSavePng(PdfRenderPageImage(&renderer, p, o), OutFile("z", p + 1));
    }
    double t1 = Now();
    if (!Run({"mutool", "draw", "-q", "-r", "150", "-o", OutDir() + "/m%d.png", file})) {
      state.SkipWithError("mutool draw failed or is missing");
      break;
    }
    ours += t1 - t0;
    peer += Now() - t1;
    state.SetIterationTime(t1 - t0);
  }
  Report(state, ours, peer);
}
BENCHMARK(BM_InProcessVsMutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Page for page as a user runs them: `zefPDF --render FILE P OUT.png 150` against
// `mutool draw -r 150 -o OUT.png FILE P`, one process per page each.
void BM_CommandPerPageVsMutool(benchmark::State& state) {
  const std::string& file = DocumentFile();
  const std::string zef = ZefProgram();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t = 0;
    for (int p = 1; p <= kPages; ++p) {
      double t0 = Now();
      bool okZ = Run({zef, "--render", file, std::to_string(p), OutFile("cz", p), "150"});
      double t1 = Now();
      bool okM = Run({"mutool", "draw", "-q", "-r", "150", "-o", OutFile("cm", p), file, std::to_string(p)});
      double t2 = Now();
      if (!okZ || !okM) {
        state.SkipWithError(okZ ? "mutool draw failed or is missing" : "zefPDF --render failed");
        return;
      }
      ours += t1 - t0;
      peer += t2 - t1;
      t += t1 - t0;
    }
    state.SetIterationTime(t);
  }
  Report(state, ours, peer);
}
BENCHMARK(BM_CommandPerPageVsMutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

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
void RunTool(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    double cpu = 0;
    if (!Run(args, &cpu)) {
      state.SkipWithError((args[0] + " failed or is missing").c_str());
      break;
    }
    state.SetIterationTime(cpu);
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
