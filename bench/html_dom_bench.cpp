// The HTML document model: the lean tree, the source-keeping document and the export form on a
// generated help page (200 KB) and a mail-style page (2 MB), and lean trees of 1,000 to 10,000
// empty style elements (the time must grow linearly). Chromium beside it: navigation start to a
// closing script of the same pages (headless, the script writes performance.now() into the title).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::string HelpPage() {
  std::string s = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Hilfe</title><style>"
                  "body{font-family:sans-serif} h2{color:#246} td{padding:4px}</style></head><body>";
  for (int i = 0; s.size() < 200 * 1024; ++i) {
    s += "<h2 id=\"s" + std::to_string(i) + "\">Abschnitt " + std::to_string(i) + "</h2>";
    s += "<p>Mit <b>Seiten &amp; Formularen</b> arbeiten Sie &uuml;ber die <a href=\"#s" + std::to_string(i + 1) +
         "\">n&auml;chste Seite</a>; Tastenk&uuml;rzel <code>Strg+P</code> &ndash; siehe unten.</p>";
    s += "<ul><li>Erster Punkt<li>Zweiter Punkt mit <i>Betonung</i><li>Dritter &euro; Punkt</ul>";
    s += "<table><tr><th>Befehl<th>Wirkung<tr><td>Öffnen<td>Lädt eine Datei<tr><td>Speichern<td>Schreibt sie</table>";
  }
  return s + "</body></html>";
}

std::string MailPage() {
  std::string s = "<html><head><style>@media screen{.x{color:red}} #outlook a{padding:0}</style>"
                  "<!--[if mso]><xml><o:OfficeDocumentSettings/></xml><![endif]--></head><body>";
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    s += "<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\"><tr><td align=\"center\">"
         "<table width=\"600\"><tr><td style=\"font-family:Arial;font-size:14px;color:#333\">"
         "<font face=\"Arial\">Sehr geehrte Damen&nbsp;und&nbsp;Herren, Ihre Bestellung Nr. " +
         std::to_string(i) + " &ndash; <span style=\"color:#c00\">versandt</span>.</font><br>"
         "<img src=\"cid:logo\" width=\"120\" height=\"40\" alt=\"\"></td></tr></table></td></tr></table>\n";
  }
  return s + "</body></html>";
}

std::string EmptyStyles(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<style></style>";
  return s + "<p>Ende</p>";
}

const std::u16string& Help() {
  static const std::u16string s = Utf8ToUtf16(HelpPage());
  return s;
}
const std::u16string& Mail() {
  static const std::u16string s = Utf8ToUtf16(MailPage());
  return s;
}

void BM_LeanTree(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlTree(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size() * 2));
}
void BM_Document(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlDocument(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size() * 2));
}
void BM_Export(benchmark::State& state, const std::u16string& (*page)()) {
  auto doc = ParseHtmlDocument(page());
  for (auto _ : state) benchmark::DoNotOptimize(doc->ToHtmlForExport());
}
BENCHMARK_CAPTURE(BM_LeanTree, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeanTree, mail2m, Mail)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, mail2m, Mail)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, mail2m, Mail)->Unit(benchmark::kMillisecond);

void BM_LeanEmptyStyles(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(EmptyStyles(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlTree(html));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LeanEmptyStyles)->RangeMultiplier(2)->Range(1000, 10000)->Unit(benchmark::kMicrosecond)->Complexity();

// Chromium's milliseconds from navigation start to the page's closing script.
void BM_Chromium(benchmark::State& state, std::string (*page)()) {
  const std::string path = "/tmp/zef_html_dom_bench_" + std::to_string(getpid()) + ".html";
  {
    std::string html = page();
    const size_t end = html.rfind("</body>");
    html.insert(end, "<script>document.title='T'+performance.now()</script>");
    std::ofstream(path) << html;
  }
  const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --dump-dom file://" + path + " 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("chromium not started");
      break;
    }
    std::string out;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    const size_t t = out.find("<title>T");
    if (t == std::string::npos) {
      state.SkipWithError("no time in chromium's page");
      break;
    }
    state.SetIterationTime(std::stod(out.substr(t + 8, 32)) / 1000.0);
  }
  std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_Chromium, help200k, HelpPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chromium, mail2m, MailPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
