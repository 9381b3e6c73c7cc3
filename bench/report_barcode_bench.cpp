// QR codes of version 40 (2,953 bytes at level L) per second, beside libqrencode's 8-bit
// encoder (what "qrencode -8 -l L" runs) on the same text, loaded at run time so that the
// build needs no header of it; and linear codes per second.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

#include "report/rendering/zefReport.Rendering.Barcode.h"

namespace {

std::string Text2953() {
  std::string text;
  for (int i = 0; text.size() < 2953; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
  return text;
}

void BM_ZrEncodeQrVersion40(benchmark::State& state) {
  const std::string text = Text2953();
  for (auto _ : state) benchmark::DoNotOptimize(ZrEncodeQr(text, qlL));
  state.counters["codes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZrEncodeQrVersion40)->Unit(benchmark::kMillisecond);

struct TQrcodeResult {
  int version;
  int width;
  unsigned char* data;
};
using TEncodeData = TQrcodeResult* (*)(int size, const unsigned char* data, int version, int level);
using TFree = void (*)(TQrcodeResult*);

void BM_LibQrencodeVersion40(benchmark::State& state) {
  void* lib = dlopen("libqrencode.so.4", RTLD_NOW);
  if (!lib) {
    state.SkipWithError("libqrencode.so.4 missing (package qrencode)");
    return;
  }
  auto encode = reinterpret_cast<TEncodeData>(dlsym(lib, "QRcode_encodeData"));
  auto release = reinterpret_cast<TFree>(dlsym(lib, "QRcode_free"));
  const std::string text = Text2953();
  for (auto _ : state) {
    TQrcodeResult* r = encode(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                              0 /* QR_ECLEVEL_L */);
    if (!r || r->version != 40) {
      state.SkipWithError("libqrencode did not give version 40");
      break;
    }
    release(r);
  }
  state.counters["codes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  dlclose(lib);
}
BENCHMARK(BM_LibQrencodeVersion40)->Unit(benchmark::kMillisecond);

void BM_Code128(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ZrBarcode1D(btGs1_128, "(01)09501101530003(17)251231(10)ABC123"));
  state.counters["codes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Code128);

}  // namespace
