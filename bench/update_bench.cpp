// SHA-256 of a downloaded update image (256 MiB) against sha256sum reading the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.Update.h"
#include "platform/rtl/zefRtl.Files.h"

namespace {

// Compares the updater's SHA-256 function with the sha256sum tool on the same 256 MiB file.
// ImageFile writes that file on its first call and afterwards just returns the path, and both
// benchmarks report bytes processed so that their rates can be set side by side.
const std::string& ImageFile() {
  static const std::string path = [] {
    const std::string p = CreatePrivateTempFile("update-bench-", ".dmg");
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<unsigned char> block(size_t{1} << 20);
    // 31 and 253 share no factor, so the pattern runs through all values from 0 to 252 before it
    // repeats; i = 9 gives 279 % 253 = 26.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31 % 253);
    for (int i = 0; i < 256; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(ImageFile().c_str()); });
    return p;
  }();
  return path;
}

void BM_UpdateFileSha256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ZpUpdateFileSha256(ImageFile()));
  state.SetBytesProcessed(state.iterations() * (int64_t{256} << 20));
}
BENCHMARK(BM_UpdateFileSha256)->Unit(benchmark::kMillisecond);

void BM_Sha256sumTool(benchmark::State& state) {
  // The shell and the tool start anew in each iteration, so their start-up counts in the result.
  const std::string command = "sha256sum '" + ImageFile() + "' >/dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetBytesProcessed(state.iterations() * (int64_t{256} << 20));
}
BENCHMARK(BM_Sha256sumTool)->Unit(benchmark::kMillisecond);

}  // namespace
