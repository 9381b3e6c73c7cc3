// Lowering a corpus of 1,000 helper bodies into expressions. With ZEF_LOWERING_CORPUS set to a
// file name the corpus is also written there as a JSON list, for the node comparison in
// html_script_lowering_node.js.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Times how long a fixed set of small JavaScript bodies takes to be lowered to single expressions.
// The bodies are generated from a constant seed, so repeated runs of one build measure the same
// texts. They are optionally dumped to disk and converted to UTF-16 once before the timed loop,
// which leaves the lowering call as the measured work.
std::vector<std::string> MakeLoweringCorpus() {
  std::mt19937 random(165);
  const auto pick = [&](int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(random); };
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    const std::string k = std::to_string(pick(0, 9));
    // Five shapes in rotation give 200 bodies of each; the digit drawn above varies bodies of one
    // shape, so i = 7 gives the destructuring shape with its own default for q.
    switch (i % 5) {
      case 0:
        out.push_back("const x = a + " + k + ", y = x * b; let n = 1; n += y; n++; return n - x;");
        break;
      case 1:
        out.push_back("const xs = [a, b, " + k + "]; return xs.reduce((acc, x, i) => acc + x * i, 0) + xs.length + "
                      "xs.findIndex(x => x > " + k + ");");
        break;
      case 2:
        out.push_back("const [p, , q = " + k + ", ...r] = [a, b, undefined, a]; const {u, ...rest} = {u: p, w: q}; "
                      "return p + q + r.length + rest.w + u;");
        break;
      case 3:
        out.push_back("let s = 'x'; if (a > " + k + ") { s = 'y'; } else { s += b; } if (b) return s; return a;");
        break;
      default:
        out.push_back("const xs = [a, " + k + ", b]; const ys = xs.concat([1]); const zs = ys.slice(1); return zs.join('-') + "
                      "xs.includes(" + k + ") + xs.some(x => x === b);");
        break;
    }
  }
  return out;
}

void WriteCorpusWhenAsked(const std::vector<std::string>& ACorpus) {
  const char* file = std::getenv("ZEF_LOWERING_CORPUS");
  if (!file) return;
  std::ofstream out(file);
  out << "[";
  // Bodies are quoted without escaping, which holds as long as they contain no double quote,
  // backslash or line break; hence the single quotes in the script texts.
  for (size_t i = 0; i < ACorpus.size(); ++i) out << (i ? ",\n" : "") << "\"" << ACorpus[i] << "\"";
  out << "]\n";
}

void BM_LowerHelperBodies(benchmark::State& AState) {
  const std::vector<std::string> corpus = MakeLoweringCorpus();
  WriteCorpusWhenAsked(corpus);
  std::vector<std::u16string> bodies;
  for (const std::string& body : corpus) bodies.push_back(Utf8ToUtf16(body));
  int64_t lowered = 0;
  for (auto _ : AState) {
    for (const std::u16string& body : bodies) {
      std::u16string expression;
      lowered += TryLowerBodyToExpression(body, u"e", expression);
      benchmark::DoNotOptimize(expression);
    }
  }
  // The sum runs over all passes, so dividing by the iterations gives the count for one pass over
  // the 1,000 bodies.
  AState.counters["lowered"] = static_cast<double>(lowered) / AState.iterations();
  AState.SetItemsProcessed(AState.iterations() * static_cast<int64_t>(bodies.size()));
}
BENCHMARK(BM_LowerHelperBodies)->Unit(benchmark::kMillisecond);

}  // namespace
