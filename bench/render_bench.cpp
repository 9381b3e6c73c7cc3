// Rendering a generated 50-page text, vector and image document at 150 dpi. The first two
// benchmarks write PNG files side by side with `mutool draw -r 150` on the same file in the same
// run (wall times; the counter "ratio" is ours / MuPDF's); the others compare rendering alone
// with MuPDF and poppler in CPU time. ZEF_BENCH_PDF=path keeps the generated document there.
// The scan benchmarks do the same for black-and-white page scans of 300 dpi (CCITT Group 4 made
// with tiffcp, JBIG2 with MMR and arithmetic coding, a plain 1-bit image and an image mask),
// ZEF_BENCH_SCANS=path keeps that document. The colour scan benchmarks draw A4 pages scanned at
// 300 dpi as JPEG pictures (RGB, ICC-based RGB, CMYK, a forced YCbCr transform, grey with a
// Decode array) at 72 dpi beside `mutool draw -r 72`; ZEF_BENCH_COLOUR_SCANS=path keeps them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "bench/BenchPdf.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "tests/pdf/MqEncoder.h"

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
  AppendBenchPdfXref(text, offsets);
  const char* keep = std::getenv("ZEF_BENCH_PDF");
  path = keep && *keep ? keep
                       : (std::filesystem::temp_directory_path() /
                          ("zef-render-bench-" + std::to_string(getpid()) + ".pdf"))
                             .string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A 2550 x 3300 page of 300 dpi as a scan of typed text looks: lines of words of glyph-like
// strokes and some specks; true is black.
std::vector<bool> ScanPage(int seed) {
  constexpr int W = 2550, H = 3300;
  std::vector<bool> px(static_cast<size_t>(W) * H, false);
  uint32_t r = 12345u + static_cast<uint32_t>(seed) * 7919u;
  auto next = [&](uint32_t n) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % n;
  };
  auto box = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y < std::min(y1, H); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, W); ++x) px[static_cast<size_t>(y) * W + x] = true;
  };
  for (int line = 0; line < 54; ++line) {
    const int base = 220 + line * 54;
    int x = 180;
    while (x < W - 260) {
      const int letters = 2 + static_cast<int>(next(9));
      for (int i = 0; i < letters; ++i) {
        const int w = 14 + static_cast<int>(next(10)), tall = next(4) == 0 ? 34 : 24;
        box(x, base - tall, x + 4, base);                        // stem
        if (next(2)) box(x, base - 24, x + w, base - 20);        // shoulder
        if (next(2)) box(x, base - 4, x + w, base);              // foot
        if (next(3)) box(x + w - 4, base - 24, x + w, base);     // second stem
        if (next(5) == 0) box(x, base + 2, x + 4, base + 10);    // descender
        x += w + 5;
      }
      x += 18 + static_cast<int>(next(8));
    }
  }
  for (int i = 0; i < 400; ++i) {
    const int x = static_cast<int>(next(W)), y = static_cast<int>(next(H));
    box(x, y, x + 1 + static_cast<int>(next(3)), y + 1 + static_cast<int>(next(3)));
  }
  return px;
}

// Packed rows, 1 for black when ABlackIs1, else 0 for black (a DeviceGray sample).
std::string PackBits(const std::vector<bool>& px, int w, int h, bool ABlackIs1) {
  const size_t stride = static_cast<size_t>(w + 7) / 8;
  std::string out(stride * static_cast<size_t>(h), ABlackIs1 ? '\0' : '\xFF');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * w + x]) out[y * stride + x / 8] ^= static_cast<char>(0x80 >> (x % 8));
  return out;
}

void Le(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Be(std::string& s, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The Group 4 data of the page as tiffcp writes it; empty when tiffcp is missing or fails.
std::string G4Data(const std::vector<bool>& px, int w, int h, const std::string& dir);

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

// One process: open once, render and write every page as PNG; against one mutool call for all
// pages. APrefix names the output files of each side apart.
void InProcessVsMutool(benchmark::State& state, const std::string& file, int pages, const std::string& APrefix) {
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t0 = Now();
    {
      auto doc = TpdfDocument::LoadFromFile(file, "");
      TpdfRenderer renderer(doc.get());
      TpdfRenderOptions o = TpdfRenderOptions::Default();
      o.Scale = 150.0 / 72;
      for (int p = 0; p < pages; ++p)
        PdfSkImageSavePng(PdfRenderPageImage(&renderer, p, o), OutFile((APrefix + "z").c_str(), p + 1));
    }
    double t1 = Now();
    if (!Run({"mutool", "draw", "-q", "-r", "150", "-o", OutDir() + "/" + APrefix + "m%d.png", file})) {
      state.SkipWithError("mutool draw failed or is missing");
      break;
    }
    ours += t1 - t0;
    peer += Now() - t1;
    state.SetIterationTime(t1 - t0);
  }
  Report(state, ours, peer);
}

void BM_InProcessVsMutool(benchmark::State& state) { InProcessVsMutool(state, DocumentFile(), kPages, ""); }
BENCHMARK(BM_InProcessVsMutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Page for page as a user runs them: `zefPDF --render FILE P OUT.png DPI` against
// `mutool draw -r DPI -o OUT.png FILE P`, one process per page each (wall times).
void CommandPerPageVsMutool(benchmark::State& state, const std::string& AFile, int APages, const char* ADpi,
                            const std::string& AOut) {
  const std::string zef = ZefProgram();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t = 0;
    for (int p = 1; p <= APages; ++p) {
      double t0 = Now();
      bool okZ = Run({zef, "--render", AFile, std::to_string(p), OutFile((AOut + "z").c_str(), p), ADpi});
      double t1 = Now();
      bool okM = Run({"mutool", "draw", "-q", "-r", ADpi, "-o", OutFile((AOut + "m").c_str(), p), AFile, std::to_string(p)});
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

void BM_CommandPerPageVsMutool(benchmark::State& state) {
  CommandPerPageVsMutool(state, DocumentFile(), kPages, "150", "c");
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

std::string G4Data(const std::vector<bool>& px, int w, int h, const std::string& dir) {
  // A one-strip WhiteIsZero TIFF for tiffcp to compress, then its strip back.
  const std::string pixels = PackBits(px, w, h, true);
  std::string t = "II*";
  t += '\0';
  Le(t, 8, 4);
  const uint32_t tags[][3] = {{256, 4, static_cast<uint32_t>(w)}, {257, 4, static_cast<uint32_t>(h)}, {258, 3, 1},
                              {259, 3, 1}, {262, 3, 0}, {273, 4, 0}, {277, 3, 1}, {278, 4, static_cast<uint32_t>(h)},
                              {279, 4, static_cast<uint32_t>(pixels.size())}};
  const uint32_t n = sizeof(tags) / sizeof(tags[0]);
  Le(t, n, 2);
  for (const auto& tag : tags) {
    Le(t, tag[0], 2);
    Le(t, tag[1], 2);
    Le(t, 1, 4);
    Le(t, tag[0] == 273 ? 8 + 2 + n * 12 + 4 : tag[2], 4);
  }
  Le(t, 0, 4);
  t += pixels;
  const std::string in = dir + "/scan-in.tif", out = dir + "/scan-g4.tif";
  std::ofstream(in, std::ios::binary) << t;
  if (!Run({"tiffcp", "-c", "g4", "-r", std::to_string(h), in, out})) return {};
  std::ifstream f(out, std::ios::binary);
  const std::string g((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(g[at + static_cast<size_t>(i)]);
    return v;
  };
  if (g.size() < 8 || g[0] != 'I') return {};
  const size_t ifd = u(4, 4);
  if (ifd + 2 > g.size()) return {};
  uint32_t off = 0, len = 0;
  for (size_t i = 0, count = u(ifd, 2); i < count && ifd + 14 + i * 12 <= g.size(); ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t v = u(e + 2, 2) == 3 ? u(e + 8, 2) : u(e + 8, 4);
    if (u(e, 2) == 273) off = v;
    if (u(e, 2) == 279) len = v;
  }
  if (off == 0 || static_cast<size_t>(off) + len > g.size()) return {};
  return g.substr(off, len);
}

// A JBIG2 stream as PDF embeds it: page information, one immediate generic region of the whole
// page with the flags byte and data given, end of page.
std::string Jbig2Page(int w, int h, char flags, const std::string& data) {
  auto segment = [](uint32_t num, int type, const std::string& body) {
    std::string s;
    Be(s, num, 4);
    s += static_cast<char>(type);
    s += '\0';  // no referred-to segments
    s += '\1';  // page 1
    Be(s, static_cast<uint32_t>(body.size()), 4);
    return s + body;
  };
  std::string info;
  Be(info, static_cast<uint32_t>(w), 4);
  Be(info, static_cast<uint32_t>(h), 4);
  Be(info, 0, 4);
  Be(info, 0, 4);
  info += '\x40';
  Be(info, 0, 2);
  std::string region;
  Be(region, static_cast<uint32_t>(w), 4);
  Be(region, static_cast<uint32_t>(h), 4);
  Be(region, 0, 4);
  Be(region, 0, 4);
  region += '\0';  // OR
  region += flags;
  return segment(0, 48, info) + segment(1, 38, region + data) + segment(2, 49, "");
}

// The Group 4 data inside a JBIG2 stream of a page and one MMR generic region.
std::string Jbig2Mmr(const std::string& g4, int w, int h) { return Jbig2Page(w, h, '\1', g4); }

// A JBIG2 stream of the page as one arithmetic-coded generic region (template 0, typical
// prediction on, the nominal adaptive pixels), as scanners' JBIG2 encoders write it.
std::string Jbig2Generic(const std::vector<bool>& px, int w, int h) {
  auto at = [&](int x, int y) -> uint32_t { return x >= 0 && y >= 0 && x < w ? px[static_cast<size_t>(y) * w + x] : 0; };
  zef::test::TMqEncoder e;
  std::vector<uint8_t> ctx(65536, 0);
  int ltp = 0;
  for (int y = 0; y < h; ++y) {
    bool same = true;  // the row above the first is white
    for (int x = 0; x < w && same; ++x) same = at(x, y) == at(x, y - 1);
    e.Encode(ctx[0x9B25], int(same) ^ ltp);
    ltp = same;
    if (same) continue;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = at(x - 1, y) | at(x - 2, y) << 1 | at(x - 3, y) << 2 | at(x - 4, y) << 3 | at(x + 3, y - 1) << 4 |
                         at(x + 2, y - 1) << 5 | at(x + 1, y - 1) << 6 | at(x, y - 1) << 7 | at(x - 1, y - 1) << 8 |
                         at(x - 2, y - 1) << 9 | at(x - 3, y - 1) << 10 | at(x + 2, y - 2) << 11 |
                         at(x + 1, y - 2) << 12 | at(x, y - 2) << 13 | at(x - 1, y - 2) << 14 | at(x - 2, y - 2) << 15;
      e.Encode(ctx[c], static_cast<int>(at(x, y)));
    }
  }
  const TBytes coded = e.FinishWithMarker();
  std::string data;  // the nominal adaptive pixels, then the coded region
  for (int v : {3, -1, -3, -1, 2, -2, -2, -2}) data += static_cast<char>(v);
  data.append(coded.begin(), coded.end());
  return Jbig2Page(w, h, '\x08', data);  // template 0, typical prediction
}

constexpr int kScanPages = 10;

// Ends a generated file with its cross-reference table and writes it, to the path the variable
// names when set (to keep the file), else into the bench's folder.
std::string SaveGeneratedPdf(std::string& text, const std::vector<size_t>& offsets, const char* keepVariable,
                             const char* name) {
  AppendBenchPdfXref(text, offsets);
  const char* keep = std::getenv(keepVariable);
  const std::string path = keep && *keep ? keep : OutDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Letter pages of 300 dpi scans in turn as Group 4, JBIG2 (MMR and arithmetic), a Flate 1-bit
// image and an image mask.
const std::string& ScanFile() {
  static std::string path;
  if (!path.empty()) return path;
  constexpr int W = 2550, H = 3300;
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto obj = [&](const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kScanPages; ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kScanPages) + " /MediaBox [0 0 612 792] >>");
  for (int p = 0; p < kScanPages; ++p) {
    const std::vector<bool> px = ScanPage(p);
    const std::string size = "/Width " + std::to_string(W) + " /Height " + std::to_string(H);
    std::string image, draw = "q 612 0 0 792 0 0 cm /Im Do Q";
    switch (p % 5) {
      case 0: {
        const std::string g4 = G4Data(px, W, H, OutDir());
        image = "<< /Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 "
                "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + std::to_string(W) + " /Rows " +
                std::to_string(H) + " >> /Length " + std::to_string(g4.size()) + " >>\nstream\n" + g4 + "\nendstream";
        break;
      }
      case 1: {
        const std::string jb = Jbig2Mmr(G4Data(px, W, H, OutDir()), W, H);
        image = "<< /Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 "
                "/Filter /JBIG2Decode /Length " + std::to_string(jb.size()) + " >>\nstream\n" + jb + "\nendstream";
        break;
      }
      case 2: {
        const std::string jb = Jbig2Generic(px, W, H);
        image = "<< /Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 "
                "/Filter /JBIG2Decode /Length " + std::to_string(jb.size()) + " >>\nstream\n" + jb + "\nendstream";
        break;
      }
      case 3: {
        const std::string z = Deflate(PackBits(px, W, H, false));
        image = "<< /Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 1 "
                "/Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z + "\nendstream";
        break;
      }
      default: {
        // Ink where the sample is 0, in dark blue.
        const std::string z = Deflate(PackBits(px, W, H, false));
        image = "<< /Type /XObject /Subtype /Image " + size + " /ImageMask true /Filter /FlateDecode /Length " +
                std::to_string(z.size()) + " >>\nstream\n" + z + "\nendstream";
        draw = "0.1 0.1 0.4 rg " + draw;
      }
    }
    obj("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im " + std::to_string(5 + 3 * p) +
        " 0 R >> >> /Contents " + std::to_string(4 + 3 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    obj(image);
  }
  path = SaveGeneratedPdf(text, offsets, "ZEF_BENCH_SCANS", "scans.pdf");
  return path;
}

// The scans written as PNG files in one process, against one mutool call for all pages.
void BM_ScansInProcessVsMutool(benchmark::State& state) { InProcessVsMutool(state, ScanFile(), kScanPages, "s"); }
BENCHMARK(BM_ScansInProcessVsMutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Rendering alone in CPU time, ours against mutool's without output, each page from a fresh
// renderer so that no decoded scan is reused.
void RenderAloneVsMutool(benchmark::State& state, const std::string& file, int pages, double dpi, const char* dpiText) {
  auto doc = TpdfDocument::LoadFromFile(file, "");
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    for (int p = 0; p < pages; ++p) {
      TpdfRenderer renderer(doc.get());
      TpdfRenderOptions o = TpdfRenderOptions::Default();
      o.Scale = dpi / 72;
      benchmark::DoNotOptimize(PdfRenderPageImage(&renderer, p, o));
    }
    const double t = CpuSeconds() - t0;
    double cpu = 0;
    if (!Run({"mutool", "draw", "-q", "-r", dpiText, file}, &cpu)) {
      state.SkipWithError("mutool draw failed or is missing");
      break;
    }
    ours += t;
    peer += cpu;
    state.SetIterationTime(t);
  }
  Report(state, ours, peer);
}

void BM_ScansRenderVsMutool150Dpi(benchmark::State& state) { RenderAloneVsMutool(state, ScanFile(), kScanPages, 150, "150"); }
BENCHMARK(BM_ScansRenderVsMutool150Dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- colour scans at 72 dpi ----------------------------------------------------------

constexpr int kColourScanPages = 5;

// A 2480 x 3508 colour scan of a typed page with a photo: off-white paper with grain, lines of
// dark strokes and a coloured block; AComps 1, 3 or 4 (CMYK as ink amounts).
std::string ColourScanPixels(int AComps, int seed) {
  constexpr int W = 2480, H = 3508;
  std::string px(static_cast<size_t>(W) * H * AComps, '\0');
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int r, g, b;
      if (y > 500 && y < 1400 && x > 1300 && x < 2200) {
        r = x * 255 / W;
        g = y * 255 / H;
        b = ((x ^ (y + seed)) & 127) + 60;
      } else {
        const bool ink = y > 300 && y < 3200 && (y / 50) % 2 == 0 && y % 50 < 28 && x > 200 && x < 2280 &&
                         (x / 9 + seed) % 3 != 0;
        const int v = ink ? 40 + (x * y) % 30 : 235 + (x * 7 + y * 13) % 17;
        r = v;
        g = v - 3;
        b = v - 8;
      }
      char* o = px.data() + (static_cast<size_t>(y) * W + x) * AComps;
      if (AComps == 1) {
        o[0] = static_cast<char>((r * 3 + g * 6 + b) / 10);
      } else if (AComps == 3) {
        o[0] = static_cast<char>(r), o[1] = static_cast<char>(g), o[2] = static_cast<char>(b);
      } else {
        const int k = 255 - std::max({r, g, b});
        o[0] = static_cast<char>(255 - r - k), o[1] = static_cast<char>(255 - g - k);
        o[2] = static_cast<char>(255 - b - k), o[3] = static_cast<char>(k);
      }
    }
  return px;
}

// A CMYK JPEG of quality 80 (libjpeg; the engine's encoder writes RGB and grey only).
std::string CmykJpeg(const std::string& px, int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(px.data()) + static_cast<size_t>(c.next_scanline) * w * 4);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

const std::string& ColourScanFile() {
  static std::string path;
  if (!path.empty()) return path;
  constexpr int W = 2480, H = 3508;
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto obj = [&](const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  auto jpeg = [](const std::string& px, int comps) {
    const TBytes in(px.begin(), px.end());
    const TBytes out = PdfJpegEncode(in, W, H, comps, 80);
    return std::string(out.begin(), out.end());
  };
  // An RGB profile other than sRGB, when the system has one: its colours go through the profile.
  std::string profile;
  {
    std::ifstream f("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", std::ios::binary);
    profile.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kColourScanPages; ++i) kids += std::to_string(4 + 3 * i) + " 0 R ";
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kColourScanPages) +
      " /MediaBox [0 0 595.2 841.92] >>");
  obj(profile.empty() ? std::string("<< >>")
                      : "<< /N 3 /Length " + std::to_string(profile.size()) + " >>\nstream\n" + profile + "\nendstream");
  const std::string size = "/Width " + std::to_string(W) + " /Height " + std::to_string(H);
  for (int p = 0; p < kColourScanPages; ++p) {
    std::string dict, data;
    switch (p) {
      case 0: dict = "/ColorSpace /DeviceRGB", data = jpeg(ColourScanPixels(3, p), 3); break;
      case 1:
        dict = profile.empty() ? "/ColorSpace /DeviceRGB" : "/ColorSpace [/ICCBased 3 0 R]";
        data = jpeg(ColourScanPixels(3, p), 3);
        break;
      case 2: dict = "/ColorSpace /DeviceCMYK", data = CmykJpeg(ColourScanPixels(4, p), W, H); break;
      case 3:
        dict = "/ColorSpace /DeviceRGB /DecodeParms << /ColorTransform 1 >>", data = jpeg(ColourScanPixels(3, p), 3);
        break;
      default: dict = "/ColorSpace /DeviceGray /Decode [1 0]", data = jpeg(ColourScanPixels(1, p), 1);
    }
    const std::string draw = "q 595.2 0 0 841.92 0 0 cm /Im Do Q";
    obj("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im " + std::to_string(6 + 3 * p) +
        " 0 R >> >> /Contents " + std::to_string(5 + 3 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    obj("<< /Type /XObject /Subtype /Image " + size + " " + dict + " /BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  path = SaveGeneratedPdf(text, offsets, "ZEF_BENCH_COLOUR_SCANS", "colour-scans.pdf");
  return path;
}

// The colour scans at 72 dpi, page for page as a user runs them.
void BM_ColourScansCommandVsMutool72Dpi(benchmark::State& state) {
  CommandPerPageVsMutool(state, ColourScanFile(), kColourScanPages, "72", "k");
}
BENCHMARK(BM_ColourScansCommandVsMutool72Dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The colour scans rendered alone at 72 dpi.
void BM_ColourScansRenderVsMutool72Dpi(benchmark::State& state) {
  RenderAloneVsMutool(state, ColourScanFile(), kColourScanPages, 72, "72");
}
BENCHMARK(BM_ColourScansRenderVsMutool72Dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
