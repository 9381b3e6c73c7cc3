// The resource loader against curl on one loopback server: 500 fetches of a 64 KB image on four
// threads (every answer "no-store", so each one is a request), curl --parallel --parallel-max 4
// over the same 500 addresses, and fresh hits from the response cache.
#include <benchmark/benchmark.h>

#include <thread>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

// One local server, started on first use and shared by all three benchmarks, answers both the
// loader and curl. The two fetch benchmarks request the same numbered addresses with the same
// parallelism and count 500 items a round, so their rates compare directly. The third asks for one
// cacheable address again and again.
constexpr int kFetches = 500;
constexpr int kThreads = 4;

// Dir must stay declared before Server, whose initialiser reads its path; destruction then runs in
// reverse, server first.
struct TBenchServer {
  TTempDir Dir;
  THtmlResourceServer Server{Dir.Path()};
  TBenchServer() {
    Server.Routes(R"({"/img": {"body": "x", "repeat": 65536, "headers": [["Cache-Control", "no-store"],
                      ["Content-Type", "image/png"]]},
                      "/fresh": {"body": "x", "repeat": 65536, "headers": [["Cache-Control", "max-age=3600"]]}})");
    std::string config;
    // Each address gets its own output line, which discards the body. The query runs from 0 to
    // 499.
    for (int i = 0; i < kFetches; ++i) config += "url = \"" + Server.Url("/img?" + std::to_string(i)) + "\"\noutput = \"/dev/null\"\n";
    WriteText(Dir.File("curl.cfg"), config);
  }
};

TBenchServer& Bench() {
  static TBenchServer server;
  return server;
}

void BM_LoaderFetches(benchmark::State& state) {
  TBenchServer& b = Bench();
  THtmlBrowserResourceLoader loader(256, 64 << 20);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Threads stride through the numbers without sharing any: thread 1 takes 1, 5, 9 up to
        // 497, and each thread makes 125 fetches.
        for (int i = t; i < kFetches; i += kThreads) {
          TBytes bytes;
          std::u16string f, m;
          loader.FetchBytes(Utf8ToUtf16(b.Server.Url("/img?" + std::to_string(i))), bytes, f, m, hbrkImage, u"", nullptr);
          benchmark::DoNotOptimize(bytes.data());
        }
      });
    // Joining makes the round cover all fetches, and a thread destroyed while still joinable would
    // end the program.
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kFetches);
}
// Wall time is used because the work runs on threads other than the one being measured.
BENCHMARK(BM_LoaderFetches)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlParallel(benchmark::State& state) {
  TBenchServer& b = Bench();
  for (auto _ : state) {
    const TRunResult r = RunProgram({"curl", "-s", "--parallel", "--parallel-max", "4", "--config", b.Dir.File("curl.cfg")});
    if (r.ExitCode != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(state.iterations() * kFetches);
}
BENCHMARK(BM_CurlParallel)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FreshHits(benchmark::State& state) {
  TBenchServer& b = Bench();
  THtmlBrowserResourceLoader loader(256, 64 << 20);
  const std::u16string url = Utf8ToUtf16(b.Server.Url("/fresh"));
  TBytes bytes;
  std::u16string f, m;
  // Fills the cache before the clock starts, so the timed fetches can be hits.
  loader.FetchBytes(url, bytes, f, m, hbrkImage, u"", nullptr);
  for (auto _ : state) {
    loader.FetchBytes(url, bytes, f, m, hbrkImage, u"", nullptr);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshHits);

}  // namespace
