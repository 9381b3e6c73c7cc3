// The event runtime: LoadHtml of a 2 MB mail-style page with 200 script blocks and of a page with
// 5,000 listeners, and 1,000 dispatches on the latter, side by side with jsdom (Debian
// node-jsdom) loading the same pages with their scripts and dispatching the same events; also a
// page with one 64 Ki script of listeners calling pattern-parameter helpers and 10,000 dispatches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Paragraphs of mail text with a script block after every tenth; each block binds two elements
// and adds three listeners, one of them calling a page function.
std::string MailScriptsPage() {
  std::string html = "<!DOCTYPE html><html><head><title>Mail</title></head><body><script>"
                     "function check(e, n) { return n > 2; }</script>\n";
  const std::string words =
      "Dear customer, thank you for your order. The parcel leaves our warehouse today and should arrive "
      "within three working days. Please keep this message for your records. ";
  int block = 0;
  for (int p = 0; html.size() < (size_t{2} << 20) - 2000; ++p) {
    const std::string id = "p" + std::to_string(p);
    html += "<p id=\"" + id + "\">" + words + words + words + words + "</p><button id=\"b" + std::to_string(p) +
            "\">Reply</button>\n";
    if (p % 10 == 9 && block < 200) {
      ++block;
      const std::string el = "el" + std::to_string(p), btn = "btn" + std::to_string(p);
      html += "<script>const " + el + " = document.getElementById('" + id + "'); const " + btn +
              " = document.getElementById('b" + std::to_string(p) + "');\n" + btn +
              ".addEventListener('click', function (e) { if (check(e, 5)) { e.preventDefault(); } });\n" + el +
              ".addEventListener('input', (ev) => { ev.stopPropagation(); });\n"
              "document.addEventListener('click', function (d) { let n = 0; for (let i = 0; i < 3; i++) { n += i; } }, "
              "true);\n</script>\n";
    }
  }
  return html + "</body></html>";
}

// 5,000 listeners on 1,000 buttons, five event types each, in script elements of 100 buttons
// (each under the analysis limit).
std::string FiveThousandListenersPage() {
  std::string body, script = "<script>\n";
  for (int i = 0; i < 1000; ++i) {
    if (i && i % 100 == 0) script += "</script><script>\n";
    body += "<div id=\"d" + std::to_string(i) + "\"><button id=\"b" + std::to_string(i) + "\">x</button></div>\n";
    script += "const b" + std::to_string(i) + " = document.getElementById('b" + std::to_string(i) + "');\n";
    for (int t = 0; t < 5; ++t)
      script += "b" + std::to_string(i) + ".addEventListener('t" + std::to_string(t) +
                "', function (e) { if (e.cancelable) { e.preventDefault(); } });\n";
  }
  return "<!DOCTYPE html><html><head></head><body>" + body + script + "</script></body></html>";
}

std::vector<std::pair<std::string, std::string>> Dispatches(int ACount = 1000, const std::string& APrefix = "b",
                                                            int ATargets = 1000) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int k = 0; k < ACount; ++k)
    out.emplace_back("t" + std::to_string(k % 5), APrefix + std::to_string((k * 37) % ATargets));
  return out;
}

// One script element just under the analysis limit (64 Ki code units): a listener per button
// calling page functions with array, object and rest parameters, which preparation inlines.
int gPatternButtons = 0;
std::string PatternListenersPage() {
  std::string body, script =
                        "<script>\nfunction within(e, [lo, hi], {step = 1}) { return e.detail >= lo && e.detail <= "
                        "hi * step; }\nfunction count(e, ...xs) { return xs.length; }\n";
  for (int i = 0;; ++i) {
    const std::string n = std::to_string(i);
    const std::string add = "const c" + n + " = document.getElementById('c" + n + "');\nc" + n +
                            ".addEventListener('t" + std::to_string(i % 5) + "', function (e) { if (within(e, [0, " +
                            n + "], {step: 2}) && count(e, 1, 2) > 1) { e.preventDefault(); } });\n";
    if (script.size() + add.size() > 65000) break;
    body += "<button id=\"c" + n + "\">x</button>\n";
    script += add;
    gPatternButtons = i + 1;
  }
  return "<!DOCTYPE html><html><head></head><body>" + body + script + "</script></body></html>";
}

// jsdom's best load and dispatch milliseconds for a page and the dispatch list; zeros without it.
std::pair<double, double> JsdomMilliseconds(const std::string& APage,
                                            const std::vector<std::pair<std::string, std::string>>& ADispatches) {
  const std::string page = "/tmp/zef_html_events_bench_page.html", list = "/tmp/zef_html_events_bench_list.txt";
  std::ofstream(page) << APage;
  std::ofstream out(list);
  for (const auto& [type, id] : ADispatches) out << type << ' ' << id << '\n';
  out.close();
  const std::string cmd = "NODE_PATH=/usr/share/nodejs node " + std::string(ZEF_SOURCE_DIR) +
                          "/bench/html_events_jsdom.js " + page + " " + list + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  double load = 0, dispatch = 0;
  if (f) {
    if (std::fscanf(f, "%lf %lf", &load, &dispatch) != 2) load = dispatch = 0;
    pclose(f);
  }
  std::remove(page.c_str());
  std::remove(list.c_str());
  return {load, dispatch};
}

void ReportJsdom(benchmark::State& state, double AJsdomMs) {
  if (AJsdomMs > 0) state.counters["jsdom_ms"] = AJsdomMs;
}

// Loads of one page, with its listener count and jsdom's load of the same page beside.
void RunLoadBenchmark(benchmark::State& state, const std::string& AHtml) {
  const std::u16string text = Utf8ToUtf16(AHtml);
  THtmlViewerJavaScriptEventRuntime runtime;
  for (auto _ : state) {
    runtime.LoadHtml(text);
    benchmark::DoNotOptimize(runtime.ListenerCount());
  }
  state.counters["listeners"] = runtime.ListenerCount();
  state.counters["bytes"] = static_cast<double>(AHtml.size());
  ReportJsdom(state, JsdomMilliseconds(AHtml, {}).first);
}

void BM_LoadMailPage(benchmark::State& state) {
  static const std::string html = MailScriptsPage();
  RunLoadBenchmark(state, html);
}
BENCHMARK(BM_LoadMailPage)->Unit(benchmark::kMillisecond);

void BM_LoadFiveThousandListeners(benchmark::State& state) {
  static const std::string html = FiveThousandListenersPage();
  RunLoadBenchmark(state, html);
}
BENCHMARK(BM_LoadFiveThousandListeners)->Unit(benchmark::kMillisecond);

// Dispatches on a loaded page, with jsdom's dispatch of the same events beside.
void RunDispatchBenchmark(benchmark::State& state, const std::string& AHtml,
                          const std::vector<std::pair<std::string, std::string>>& ADispatches) {
  THtmlViewerJavaScriptEventRuntime runtime;
  runtime.LoadHtml(Utf8ToUtf16(AHtml));
  std::vector<std::pair<std::u16string, uint64_t>> events;
  for (const auto& [type, id] : ADispatches) {
    uint64_t node = 0;
    runtime.TryFindElementNodeId(Utf8ToUtf16(id), node);
    events.emplace_back(Utf8ToUtf16(type), node);
  }
  int64_t prevented = 0;
  for (auto _ : state) {
    for (const auto& [type, node] : events) {
      THtmlViewerDomEventResult r;
      runtime.DispatchEvent(type, node, true, true, r);
      prevented += r.DefaultPrevented;
    }
  }
  benchmark::DoNotOptimize(prevented);
  ReportJsdom(state, JsdomMilliseconds(AHtml, ADispatches).second);
}

void BM_ThousandDispatches(benchmark::State& state) {
  static const std::string html = FiveThousandListenersPage();
  RunDispatchBenchmark(state, html, Dispatches());
}
BENCHMARK(BM_ThousandDispatches)->Unit(benchmark::kMillisecond);

void BM_LoadPatternListeners(benchmark::State& state) {
  static const std::string html = PatternListenersPage();
  RunLoadBenchmark(state, html);
}
BENCHMARK(BM_LoadPatternListeners)->Unit(benchmark::kMillisecond);

void BM_TenThousandPatternDispatches(benchmark::State& state) {
  static const std::string html = PatternListenersPage();
  RunDispatchBenchmark(state, html, Dispatches(10000, "c", gPatternButtons));
}
BENCHMARK(BM_TenThousandPatternDispatches)->Unit(benchmark::kMillisecond);

}  // namespace
