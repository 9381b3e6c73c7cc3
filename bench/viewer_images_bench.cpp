// The viewer's image loader: 200 mixed images (PNG, JPEG, WebP, GIF, BMP; some above 2048 px)
// decoded by the 16 loader threads into the shared cache, beside Pillow decoding the same files
// in one Python process (process start included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "BenchTools.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Measures the viewer's image loader on a folder of mixed images and sets a Python script that
// decodes the same folder beside it. Corpus has the script make the images when they are missing.
// The loader benchmark starts the loader, queues all files, waits until they are reported and
// stops it again within each iteration.
const std::string& Corpus() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path().string() + "/zef-viewer-image-corpus";
    // The folder name is fixed, so later runs reuse the images. This one file stands for a
    // complete set; after a change to the script, the folder must be deleted to get new images.
    if (!std::filesystem::exists(f + "/img199.bmp"))
      ToolCpuSeconds({"/usr/bin/python3", ZEF_SOURCE_DIR "/bench/viewer_image_corpus.py", "make", f});
    return f;
  }();
  return folder;
}

class TBenchClient : public IHtmlImageLoadClient {
 public:
  bool ImageCaptureSnapshotMode() const override { return false; }
  bool ImageAsyncRefreshSuspended() const override { return false; }
  std::u16string ImageDocumentBaseUrl() const override { return {}; }
  void RemoteImageLoadOutcome(const std::u16string&, bool) override {}
};

void BM_ViewerLoaders16(benchmark::State& state) {
  std::vector<std::u16string> files;
  for (const auto& e : std::filesystem::directory_iterator(Corpus())) files.push_back(Utf8ToUtf16(e.path().string()));
  for (auto _ : state) {
    size_t arrived = 0;
    THtmlImageLoaderOptions o;
    // Captures arrived by reference, so the loader has to be stopped before that variable goes out
    // of scope.
    o.RefreshLoadedImages = [&](const std::vector<std::u16string>& k) { arrived += k.size(); };
    StartViewerImageLoader(std::move(o));
    TBenchClient client;
    for (const auto& f : files) QueueViewerImageLoad(&client, f, false);
    while (arrived < files.size()) {
      // Runs the calls that other threads have queued for this one, which is how their results can
      // get through while this thread waits.
      TThread::CheckSynchronize();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The cache size is read while the loader is still running, before the stop below.
    state.counters["cacheMiB"] = double(ViewerImageCacheFigures().Bytes) / (1 << 20);
    StopViewerImageLoader();
  }
  state.counters["images"] = double(files.size());
}
BENCHMARK(BM_ViewerLoaders16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PillowDecodesTheSameFiles(benchmark::State& state) {
  const std::string folder = Corpus();
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds({"/usr/bin/python3", ZEF_SOURCE_DIR "/bench/viewer_image_corpus.py", "decode",
                                       folder});
    // Reports the value ToolCpuSeconds returned, whereas the loader benchmark above is registered
    // for wall time.
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_PillowDecodesTheSameFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
