// The HTML script interpreter over its expression corpus, every expression evaluated from its
// text in a fresh environment, side by side with node --jitless evaluating the same texts
// (start-up excluded; each text compiled through new Function on every pass, as ours is read
// on every pass).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlScriptListenerRun.h"

namespace {

const std::string kCorpus = std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/script_corpus/expressions.txt";

const std::vector<std::u16string>& Corpus() {
  static const std::vector<std::u16string> lines = [] {
    std::vector<std::u16string> out;
    std::ifstream in(kCorpus);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Utf8ToUtf16(line));
    return out;
  }();
  return lines;
}

// The number that node --jitless prints for a driver script and its argument; 0 without node.
double NodeJitlessNumber(const std::string& ADriver, const std::string& AArgument) {
  const std::string cmd = "node --jitless -e \"" + ADriver + "\" " + AArgument + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  char buf[64] = {};
  const size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
  if (f) pclose(f);
  double v = 0;
  std::from_chars(buf, buf + n, v);
  return v;
}

// Expressions per second of node --jitless, best of 10 rounds of 50 passes; 0 without node.
double NodeJitlessPerSecond() {
  static const double rate = [] {
    const std::string driver =
        "const l=require('fs').readFileSync(process.argv[1],'utf8').split('\\n').filter(x=>x);"
        "const run=()=>{for(const t of l){try{new Function('return ('+t+'\\n);')();}catch(e){}}};"
        "run();let best=1e9;for(let k=0;k<10;k++){const s=process.hrtime.bigint();"
        "for(let p=0;p<50;p++)run();const d=Number(process.hrtime.bigint()-s)/1e9;if(d<best)best=d;}"
        "console.log(l.length*50/best);";
    return NodeJitlessNumber(driver, kCorpus);
  }();
  return rate;
}

void BM_HtmlScriptCorpus(benchmark::State& state) {
  const std::vector<std::u16string>& corpus = Corpus();
  const THtmlViewerDomEventResult event;
  for (auto _ : state) {
    for (const std::u16string& text : corpus) {
      TSimpleEventEnvironment env;
      TSimpleEventValue v;
      benchmark::DoNotOptimize(EvaluateScriptExpression(text, u"event", event, &env, v));
    }
  }
  state.counters["expressions"] = static_cast<double>(corpus.size());
  state.counters["expressions_per_s"] =
      benchmark::Counter(static_cast<double>(corpus.size()), benchmark::Counter::kIsIterationInvariantRate);
  if (const double rate = NodeJitlessPerSecond(); rate > 0) state.counters["node_jitless_expressions_per_s"] = rate;
}
// Wall time, as node's own measurement.
BENCHMARK(BM_HtmlScriptCorpus)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Listener runs of bodies of about 1,000 loop iterations, each run from its text as the DOM
// bindings run it, side by side with node --jitless running the same body compiled through new
// Function on every run (start-up excluded).
const char* const kListenerBodies[] = {
    "let s = 0; for (let i = 0; i < 1000; i++) { s += i * 2 - 1; if (s > 100000) { s -= 100000; } } f(s);",
    "let st = new Set([]); let m = new Map([]); let x = 0; for (let i = 0; i < 1000; i++) { x = st.add(i % 50); "
    "x = m.set(i % 20, i); } let n = st.size + m.size; f(n);",
    "let s = ''; let i = 0; while (i < 1000) { s += 'ab'; i++; } let n = s.length; f(n);",
};

// Runs per second of node --jitless for one body, best of 10 rounds of 20 runs; 0 without node.
double NodeJitlessRunsPerSecond(const std::string& ABody) {
  const std::string driver =
      "const b=process.argv[1];const f=()=>{};const run=()=>new Function('f',b)(f);"
      "run();let best=1e9;for(let k=0;k<10;k++){const s=process.hrtime.bigint();"
      "for(let p=0;p<20;p++)run();const d=Number(process.hrtime.bigint()-s)/1e9;if(d<best)best=d;}"
      "console.log(20/best);";
  return NodeJitlessNumber(driver, "\"" + ABody + "\"");
}

void BM_HtmlScriptListenerRuns(benchmark::State& state) {
  const std::string body = kListenerBodies[state.range(0)];
  const std::u16string text = Utf8ToUtf16(body);
  for (auto _ : state) {
    const auto run = zef::test::html::RunScriptListenerBody(text);
    if (run.Failed || run.EarlyError) {
      state.SkipWithError("the body failed");
      break;
    }
    benchmark::DoNotOptimize(run.Residual.size());
  }
  state.counters["runs_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  if (const double rate = NodeJitlessRunsPerSecond(body); rate > 0) state.counters["node_jitless_runs_per_s"] = rate;
}
BENCHMARK(BM_HtmlScriptListenerRuns)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
