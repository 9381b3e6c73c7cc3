// Solving every table group of the 2 MB mail-style page (layout tables nested in containers and
// cells, with images). The layout engine makes the row blocks of every nested document once
// beforehand; the rounds solve all of them with the fake solve host of the tests (cells measured
// by what they declare, nested documents not re-measured): cold, every group's metrics computed
// afresh (a new width each round), and warm, every group's metrics from the process-wide cache.
// Items are tables solved. Page 0 is the shared 2 MB mail page, whose one-cell layout tables the
// layout engine turns into containers (few groups remain); page 1 is a 2 MB mail of the same kind
// whose tables keep a logo, a text and a price cell per row beside spacer rows, and an inner
// table each; page 2 is its first 100 outer tables, whose groups all fit the metrics cache (the
// 2 MB page has far more groups than the cache's 256 entries, so its warm rounds miss as well).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"

namespace {

constexpr int kNestingLevels = 4;
// Outer tables of page 2: with their inner tables fewer groups than the metrics cache holds.
constexpr int kCacheSizedTables = 100;

void CollectTableDocuments(const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth, int ADepth,
                           std::vector<std::vector<THtmlLayoutBlock>>& ADocuments) {
  bool hasTables = false;
  for (const THtmlLayoutBlock& b : ABlocks) {
    hasTables = hasTables || b.Kind == mlbTableRow;
    if (ADepth >= kNestingLevels) continue;
    if (!b.NestedHtml.empty())
      CollectTableDocuments(BuildHtmlLayout(b.NestedHtml, u"", AWidth, 0), AWidth, ADepth + 1, ADocuments);
    for (const THtmlLayoutCell& c : b.CellItems) {
      const std::u16string& html = c.NestedHtml.empty() ? c.ContentHtml : c.NestedHtml;
      if (!html.empty()) CollectTableDocuments(BuildHtmlLayout(html, u"", AWidth, 0), AWidth, ADepth + 1, ADocuments);
    }
  }
  if (hasTables) ADocuments.push_back(ABlocks);
}

// 2 MB of tables, or the first ATables of them.
std::string MultiColumnMailPage(int ATables) {
  std::string s = "<html><head><style>td{font-family:Arial;font-size:14px}</style></head><body><center>";
  for (int i = 0; s.size() < 2 * 1024 * 1024 && i < ATables; ++i) {
    const std::string n = std::to_string(i);
    s += "<table role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\">"
         "<tr><td colspan=\"3\" height=\"16\" style=\"font-size:0;line-height:0\">&nbsp;</td></tr>"
         "<tr><td width=\"120\"><img src=\"https://mail.example/logo" +
         n + ".png\" width=\"100\" height=\"40\" alt=\"\"></td><td style=\"padding:0 12px\">Ihre Bestellung Nr. " + n +
         " &ndash; <b>versandt</b>, Lieferung in 2 Tagen</td><td width=\"90\" align=\"right\">" + n +
         ",99&nbsp;&euro;</td></tr><tr><td colspan=\"3\"><table role=\"presentation\" width=\"100%\"><tr>"
         "<td>Artikel</td><td>Menge</td><td>Preis</td></tr><tr><td>Buch " +
         n + "</td><td>1</td><td>9,99</td></tr></table></td></tr></table>\n";
  }
  return s + "</center></body></html>";
}

const std::vector<std::vector<THtmlLayoutBlock>>& MailTableDocuments(int64_t APage) {
  static const std::vector<std::vector<THtmlLayoutBlock>> documents[3] = {
      [] {
        std::vector<std::vector<THtmlLayoutBlock>> out;
        CollectTableDocuments(BuildHtmlLayout(Utf8ToUtf16(zef::bench::MailPage()), u"", 640, 0), 640, 0, out);
        return out;
      }(),
      [] {
        std::vector<std::vector<THtmlLayoutBlock>> out;
        CollectTableDocuments(BuildHtmlLayout(Utf8ToUtf16(MultiColumnMailPage(1 << 30)), u"", 640, 0), 640, 0, out);
        return out;
      }(),
      [] {
        std::vector<std::vector<THtmlLayoutBlock>> out;
        CollectTableDocuments(BuildHtmlLayout(Utf8ToUtf16(MultiColumnMailPage(kCacheSizedTables)), u"", 640, 0), 640, 0,
                              out);
        return out;
      }()};
  return documents[APage];
}

// Tables solved; AMetrics counts the groups whose metrics were computed rather than cached.
int64_t SolveAll(zef::test::html::TFakeTableSolveHost& AHost, int64_t APage, float AWidth, int64_t& AMetrics) {
  const int64_t before = TableGroupSolveCount(), metricsBefore = TableGroupMetricsComputeCount();
  for (const std::vector<THtmlLayoutBlock>& blocks : MailTableDocuments(APage))
    benchmark::DoNotOptimize(zef::test::html::SolveTableFlow(AHost, blocks, AWidth));
  AMetrics += TableGroupMetricsComputeCount() - metricsBefore;
  return TableGroupSolveCount() - before;
}

void ReportTables(benchmark::State& AState, int64_t ATables, int64_t AMetrics) {
  AState.SetItemsProcessed(ATables);
  const double rounds = static_cast<double>(std::max<int64_t>(1, AState.iterations()));
  AState.counters["tables"] = static_cast<double>(ATables) / rounds;
  AState.counters["computed"] = static_cast<double>(AMetrics) / rounds;
}

void BM_MailTableSolveCold(benchmark::State& AState) {
  zef::test::html::TFakeTableSolveHost host;
  MailTableDocuments(AState.range(0));  // laid out before the clock runs
  float width = 640;
  int64_t tables = 0, metrics = 0;
  for (auto _ : AState) {
    width += 0.01f;  // a new width (to 0.01 px) is a new metrics key for every group
    tables += SolveAll(host, AState.range(0), width, metrics);
  }
  ReportTables(AState, tables, metrics);
}
BENCHMARK(BM_MailTableSolveCold)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MailTableSolveWarm(benchmark::State& AState) {
  zef::test::html::TFakeTableSolveHost host;
  int64_t tables = 0, metrics = 0;
  SolveAll(host, AState.range(0), 640, metrics);
  metrics = 0;
  for (auto _ : AState) tables += SolveAll(host, AState.range(0), 640, metrics);
  ReportTables(AState, tables, metrics);
}
BENCHMARK(BM_MailTableSolveWarm)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
