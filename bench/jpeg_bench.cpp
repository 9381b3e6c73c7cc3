// Decoding a 4,000 x 3,000 JPEG with our decoder and with djpeg on the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/image/zefPdf.Jpeg.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A photograph-like pattern: smooth gradients, some edges and noise.
TBytes MakeImage() {
  TBytes p(size_t(kW) * kH * 3);
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int n = int((seed >> 16) & 7) - 4;
      const double s = std::sin(x * 0.01) * std::cos(y * 0.013);
      uint8_t* o = &p[(size_t(y) * kW + x) * 3];
      o[0] = uint8_t(std::clamp(int(128 + 100 * s) + n, 0, 255));
      o[1] = uint8_t(std::clamp(x * 255 / kW + n, 0, 255));
      o[2] = uint8_t(((x / 50 + y / 50) % 2 ? 200 : 40) + n);
    }
  return p;
}

// cjpeg's file when it is installed (the typical baseline 4:2:0 at quality 85), else ours.
const std::string& JpegFile() {
  static const std::string path = [] {
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string ppm = dir + "/zef_jpeg_bench.ppm", jpg = dir + "/zef_jpeg_bench.jpg";
    const TBytes px = MakeImage();
    std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    TBytes f(head.begin(), head.end());
    f.insert(f.end(), px.begin(), px.end());
    WriteAllBytes(ppm, f);
    if (std::system(("cjpeg -quality 85 -outfile " + jpg + " " + ppm + " 2>/dev/null").c_str()) != 0)
      WriteAllBytes(jpg, PdfJpegEncode(px, kW, kH, 3, 85));
    std::remove(ppm.c_str());
    return jpg;
  }();
  return path;
}

void BM_PdfJpegDecode_4000x3000(benchmark::State& state) {
  const TBytes data = ReadAllBytes(JpegFile());
  for (auto _ : state) {
    TpdfJpegImage img;
    if (!PdfJpegDecode(data, img, -1)) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(img.Samples.data());
  }
}
BENCHMARK(BM_PdfJpegDecode_4000x3000)->Unit(benchmark::kMillisecond);

// The same file through djpeg (process start and output to /dev/null included).
void BM_Djpeg_4000x3000(benchmark::State& state) {
  const std::string cmd = "djpeg -outfile /dev/null " + JpegFile() + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("djpeg missing or failed");
}
BENCHMARK(BM_Djpeg_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfJpegEncode_4000x3000(benchmark::State& state) {
  const TBytes px = MakeImage();
  for (auto _ : state) benchmark::DoNotOptimize(PdfJpegEncode(px, kW, kH, 3, 85).size());
}
BENCHMARK(BM_PdfJpegEncode_4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace
