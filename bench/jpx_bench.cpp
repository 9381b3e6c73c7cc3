// Decoding a 2,000 x 2,000 JPEG 2000 image (lossless 5-3 and lossy 9-7) with our decoder and
// with opj_decompress on the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/image/zefPdf.Jpx.h"

namespace {

// A generated PPM picture is compressed by opj_compress into a lossless and a lossy file, and each
// file is decoded by our decoder and by opj_decompress. The paths are held in function statics, so
// each encoding is tried once per process, and a failed one stays empty and makes both of its
// benchmarks skip. Ours reads the file into memory before timing, while the tool reads it in every
// pass.
constexpr int kW = 2000, kH = 2000;

std::string TempDir() { return std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"; }

// A photograph-like pattern: smooth gradients, some edges and noise.
void WritePattern(const std::string& path) {
  std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  TBytes f(head.begin(), head.end());
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Three bits of the generator give noise from -4 to 3.
      const int n = int((seed >> 16) & 7) - 4;
      const double s = std::sin(x * 0.01) * std::cos(y * 0.013);
      // The clamp matters for the ramp on the next line, which would fall below 0 at the left
      // edge. The chequered third channel stays within 36 to 203 and needs none.
      f.push_back(uint8_t(std::clamp(int(128 + 100 * s) + n, 0, 255)));
      f.push_back(uint8_t(std::clamp(x * 255 / kW + n, 0, 255)));
      f.push_back(uint8_t(((x / 50 + y / 50) % 2 ? 200 : 40) + n));
    }
  WriteAllBytes(path, f);
}

// opj_compress's file for the given options (made once per run); empty when the tool is missing.
std::string Encoded(const std::string& name, const std::string& options) {
  const std::string ppm = TempDir() + "/zef_jpx_bench.ppm", j2k = TempDir() + "/zef_jpx_bench_" + name + ".j2k";
  // Both encodings share this picture, so the second call finds it already there.
  if (!FileExists(ppm)) WritePattern(ppm);
  const std::string cmd = "opj_compress -i " + ppm + " -o " + j2k + " " + options + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? j2k : std::string();
}

const std::string& Lossless() {
  static const std::string p = Encoded("lossless", "");
  return p;
}
const std::string& Lossy() {
  // -I selects the irreversible 9-7 transform and -r 20 a compression ratio of 20 to 1.
  static const std::string p = Encoded("lossy", "-I -r 20");
  return p;
}

void Ours(benchmark::State& state, const std::string& file) {
  if (file.empty()) return state.SkipWithError("opj_compress missing");
  const TBytes data = ReadAllBytes(file);
  for (auto _ : state) {
    // A new image in each pass keeps the allocation of its samples in the measured time.
    TpdfJpxImage img;
    if (!PdfJpxDecode(data, img)) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(img.Samples.data());
  }
}

// opj_decompress on one thread; process start and writing a PPM file included.
void Opj(benchmark::State& state, const std::string& file) {
  if (file.empty()) return state.SkipWithError("opj_compress missing");
  const std::string out = TempDir() + "/zef_jpx_bench_out.ppm";
  const std::string cmd = "opj_decompress -threads 1 -i " + file + " -o " + out + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("opj_decompress failed");
  std::remove(out.c_str());
}

void BM_PdfJpxDecode_2000x2000_Lossless(benchmark::State& s) { Ours(s, Lossless()); }
void BM_OpjDecompress_2000x2000_Lossless(benchmark::State& s) { Opj(s, Lossless()); }
void BM_PdfJpxDecode_2000x2000_Lossy(benchmark::State& s) { Ours(s, Lossy()); }
void BM_OpjDecompress_2000x2000_Lossy(benchmark::State& s) { Opj(s, Lossy()); }
BENCHMARK(BM_PdfJpxDecode_2000x2000_Lossless)->Unit(benchmark::kMillisecond);
// The work happens in a child process, which this process's CPU time doesn't include, so wall time
// is used.
BENCHMARK(BM_OpjDecompress_2000x2000_Lossless)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfJpxDecode_2000x2000_Lossy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpjDecompress_2000x2000_Lossy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
