// The startup-script pass over a help page of about 200 KB with 50 startup statements, and over
// a mail page of about 2 MB without scripts (the pass finds no block and returns at once).
#include <benchmark/benchmark.h>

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

void RunPass(benchmark::State& AState, const std::u16string& AHtml) {
  THtmlViewerPrepareOptions options = DefaultPipelineOptions(800);
  options.EnableJavaScriptEngine = true;
  for (auto _ : AState) {
    THtmlViewerJavaScriptResult result;
    benchmark::DoNotOptimize(RunInternalJavaScriptPass(AHtml, options, result));
  }
}

void BM_ScriptPassHelpPage(benchmark::State& AState) { RunPass(AState, ScriptedHelpPage()); }
void BM_ScriptPassMailWithoutScripts(benchmark::State& AState) { RunPass(AState, LargeMailPage()); }

}  // namespace

BENCHMARK(BM_ScriptPassHelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPassMailWithoutScripts)->Unit(benchmark::kMillisecond);
