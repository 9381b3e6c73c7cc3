// The startup-script pass over a help page of about 200 KB with 50 startup statements, and over
// a mail page of about 2 MB without scripts (the pass finds no block and returns at once), each
// with jsdom (Debian node-jsdom) loading the same page with its scripts beside it ("jsdom_ms").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::u16string ScriptedHelpPage() {
  std::string page = zef::bench::HelpPage();
  while (page.size() < 200000) page += zef::bench::HelpPage();
  std::string script = "<script>";
  for (int i = 0; i < 50; ++i) {
    script += "document.getElementById('s" + std::to_string(i) + "').classList.add('seen');";
  }
  script += "</script>";
  return Utf8ToUtf16(page + script);
}

std::u16string LargeMailPage() {
  std::string page;
  while (page.size() < 2000000) page += zef::bench::MailPage();
  return Utf8ToUtf16(page);
}

// jsdom's best milliseconds for the page and its startup scripts; 0 without node or jsdom.
double JsdomMilliseconds(const std::u16string& AHtml) {
  const std::string page = "/tmp/zef_html_script_pass_bench_page.html";
  std::ofstream(page) << Utf16ToUtf8(AHtml);
  const std::string cmd = "NODE_PATH=/usr/share/nodejs node " + std::string(ZEF_SOURCE_DIR) +
                          "/bench/html_script_pass_jsdom.js " + page + " 2>/dev/null";
  double ms = 0;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &ms) != 1) ms = 0;
    pclose(f);
  }
  std::remove(page.c_str());
  return ms;
}

void RunPass(benchmark::State& AState, const std::u16string& AHtml) {
  THtmlViewerPrepareOptions options = DefaultPipelineOptions(800);
  options.EnableJavaScriptEngine = true;
  for (auto _ : AState) {
    THtmlViewerJavaScriptResult result;
    benchmark::DoNotOptimize(RunInternalJavaScriptPass(AHtml, options, result));
  }
  if (const double jsdom = JsdomMilliseconds(AHtml); jsdom > 0) AState.counters["jsdom_ms"] = jsdom;
}

void BM_ScriptPassHelpPage(benchmark::State& AState) { RunPass(AState, ScriptedHelpPage()); }
void BM_ScriptPassMailWithoutScripts(benchmark::State& AState) { RunPass(AState, LargeMailPage()); }

}  // namespace

BENCHMARK(BM_ScriptPassHelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPassMailWithoutScripts)->Unit(benchmark::kMillisecond);
