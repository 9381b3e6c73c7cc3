// Converting the samples of a 4,000 x 4,000 CMYK image to sRGB through the shared ICC
// transform of a press profile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pdf/image/zefPdf.Color.h"
#include "pdf/image/zefPdf.Icc.h"

namespace {

// The same CMYK picture is converted to RGB in three ways: in one call through the ICC transform,
// pixel by pixel through that transform, and pixel by pixel without a profile. Input is four
// interleaved bytes a pixel, output three. The buffers are made before timing starts, and each
// benchmark reports its pixels as items, so the rates compare directly.
constexpr size_t kSide = 4000;
constexpr size_t kPixels = kSide * kSide;

TBytes PressProfile() {
  try {
    return ReadAllBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  } catch (const Exception&) {
    // A profile that can't be read becomes an empty array, which the callers test in order to skip
    // their benchmark.
    return {};
  }
}

// Noise is the worst case for the table's cache lines; a photograph lies between the two.
std::vector<uint8_t> Samples(bool noise) {
  std::vector<uint8_t> s(kPixels * 4);
  uint32_t x = 12345;
  for (size_t p = 0; p < kPixels; ++p) {
    const size_t row = p / kSide, col = p % kSide;
    for (int i = 0; i < 4; ++i) {
      // The generator starts from a fixed value and wraps at 32 bits, so every run converts the
      // same samples.
      x = x * 1664525u + 1013904223u;
      // The smooth picture ramps the first channel by column, the second by row and the third
      // along the diagonal, whose largest value is 7998 * 127 / 4000 = 253. The fourth keeps three
      // random bits, 0 to 7.
      s[p * 4 + i] = noise ? static_cast<uint8_t>(x >> 24)
                           : static_cast<uint8_t>(i == 0 ? col * 255 / kSide : i == 1 ? row * 255 / kSide
                                                          : i == 2 ? (row + col) * 127 / kSide : (x >> 29));
    }
  }
  return s;
}

void BM_CmykImageRow8(benchmark::State& state) {
  const bool noise = state.range(0) != 0;
  TBytes profile = PressProfile();
  if (profile.empty()) {
    state.SkipWithError("ghostscript's default_cmyk.icc is not installed");
    return;
  }
  std::vector<uint8_t> samples = Samples(noise);
  std::vector<uint8_t> rgb(kPixels * 3);
  for (auto _ : state) {
    auto t = PdfCachedIccTransform(profile);
    // The whole image goes in as a single row of 16 million pixels.
    t->ToSRGBRow8(samples.data(), rgb.data(), kPixels);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CmykImageRow8)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CmykImagePerPixel(benchmark::State& state) {
  TBytes profile = PressProfile();
  if (profile.empty()) {
    state.SkipWithError("ghostscript's default_cmyk.icc is not installed");
    return;
  }
  // The smooth samples are the ones of the noise:0 run above, so the two times can be compared.
  std::vector<uint8_t> samples = Samples(false);
  std::vector<uint8_t> rgb(kPixels * 3);
  for (auto _ : state) {
    auto t = PdfCachedIccTransform(profile);
    double in[4], r, g, b;
    for (size_t p = 0; p < kPixels; ++p) {
      for (int i = 0; i < 4; ++i) in[i] = samples[p * 4 + i] / 255.0;
      t->ToSRGB(in, r, g, b);
      // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
      rgb[p * 3] = static_cast<uint8_t>(r * 255 + 0.5);
      rgb[p * 3 + 1] = static_cast<uint8_t>(g * 255 + 0.5);
      rgb[p * 3 + 2] = static_cast<uint8_t>(b * 255 + 0.5);
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CmykImagePerPixel)->Unit(benchmark::kMillisecond);

// For comparison: device CMYK without a profile, through the CMYK table.
void BM_CmykImageDeviceTable(benchmark::State& state) {
  std::vector<uint8_t> samples = Samples(false);
  std::vector<uint8_t> rgb(kPixels * 3);
  for (auto _ : state) {
    for (size_t p = 0; p < kPixels; ++p) {
      const uint8_t* s = &samples[p * 4];
      TpdfRGB c = PdfCmykToRgb(s[0] / 255.0, s[1] / 255.0, s[2] / 255.0, s[3] / 255.0);
      rgb[p * 3] = static_cast<uint8_t>(c.R * 255 + 0.5);
      rgb[p * 3 + 1] = static_cast<uint8_t>(c.G * 255 + 0.5);
      rgb[p * 3 + 2] = static_cast<uint8_t>(c.B * 255 + 0.5);
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CmykImageDeviceTable)->Unit(benchmark::kMillisecond);

}  // namespace
