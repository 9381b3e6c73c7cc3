// Form JavaScript: the interpreter loop on a script of about 1.9 million steps, side by
// side with node --jitless on the same script, and number text against std::to_chars.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf/script/zefPdf.JScript.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Loops, property reads, element reads, calls and string building.
const char* const kScript = R"JS(
function add(a, b) { return a + b; }
function Point(x, y) { this.x = x; this.y = y; }
var p = new Point(1, 2);
var list = [1, 2, 3, 4, 5];
var text = '';
var total = 0;
for (var i = 0; i < 61000; i++) {
  total = add(total, p.x + list[i % 5]);
  if (i % 50 == 0) text += i + ',';
}
total + text.length
)JS";

int64_t ScriptSteps() {
  static const int64_t steps = [] {
    TjsEngine e;
    e.Eval(Utf8ToUtf16(kScript));
    return e.Steps();
  }();
  return steps;
}

// Milliseconds node --jitless needs for one run of the compiled script in a fresh
// context (best of 10, start-up and compilation excluded); 0 when node is missing.
double NodeJitlessMs() {
  static const double ms = [] {
    char path[] = "/tmp/zef_jsbenchXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0.0;
    FILE* sf = fdopen(fd, "w");
    std::fputs(kScript, sf);
    std::fclose(sf);
    std::string driver =
        "const vm=require('vm');const s=new vm.Script(require('fs').readFileSync(process.argv[1],'utf8'));let best=1e9;"
        "for(let k=0;k<10;k++){const c=vm.createContext({});const t=process.hrtime.bigint();"
        "s.runInContext(c);const d=Number(process.hrtime.bigint()-t)/1e6;if(d<best)best=d;}"
        "console.log(best);";
    std::string cmd = "node --jitless -e \"" + driver + "\" " + path + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    char buf[64] = {};
    size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
    if (f) pclose(f);
    std::remove(path);
    double v = 0;
    std::from_chars(buf, buf + n, v);
    return v;
  }();
  return ms;
}

void BM_JsInterpreterLoop(benchmark::State& state) {
  std::u16string src = Utf8ToUtf16(kScript);
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<TjsEngine>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(e->Eval(src));
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  double steps = static_cast<double>(ScriptSteps());
  state.counters["steps"] = steps;
  state.counters["steps_per_s"] = benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
  if (double ms = NodeJitlessMs(); ms > 0) {
    state.counters["node_jitless_ms"] = ms;
    state.counters["node_jitless_steps_per_s"] = steps / (ms / 1000);
  }
}
// Wall time, as node's own measurement.
BENCHMARK(BM_JsInterpreterLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<double>& Doubles() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(7);
    std::vector<double> r;
    for (int i = 0; i < 4096; ++i) {
      // Mostly the numbers forms carry: amounts with a few decimals, some fractions.
      double d = static_cast<double>(rng() % 10000000) / (i % 3 ? 100 : 7);
      r.push_back(d);
    }
    return r;
  }();
  return v;
}

void BM_JsNumToStr(benchmark::State& state) {
  for (auto _ : state)
    for (double d : Doubles()) benchmark::DoNotOptimize(JsNumToStr(d));
  state.SetItemsProcessed(state.iterations() * Doubles().size());
}
BENCHMARK(BM_JsNumToStr);

void BM_ToCharsShortest(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double d : Doubles()) benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, d));
  state.SetItemsProcessed(state.iterations() * Doubles().size());
}
BENCHMARK(BM_ToCharsShortest);

}  // namespace

// The library's native loops as form scripts use them: sorting, pattern replacement,
// splitting, JSON text and amounts with toFixed.
void BM_JsLibrary(benchmark::State& state) {
  const std::u16string src = Utf8ToUtf16(
      "var a = []; for (var i = 0; i < 500; i++) a.push('Posten ' + ((i * 7919) % 500));"
      "a.sort();"
      "var text = a.join('; ');"
      "var r = text.replace(/(\\d+)/g, '<$1>').split(';').length;"
      "var rows = a.map(function (s, i) { return {name: s, amount: (i * 1.005).toFixed(2)}; });"
      "JSON.stringify(rows).length + r");
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<TjsEngine>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(e->Eval(src));
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JsLibrary)->Unit(benchmark::kMillisecond);
