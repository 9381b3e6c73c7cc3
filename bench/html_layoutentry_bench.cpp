// The layout entry: a generated 200 KB help page and a 2 MB mail (nested 600 px tables, two
// columns, buttons, images) from HTML to blocks, and a cache hit. The bytes one cache entry of
// the mail holds are reported as a counter.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The size is tested before each round, so the mail ends up to one row above 2 MB.
std::string ColumnMail() {
  std::string s = "<html><head><style>.btn{background:#0066cc;border-radius:4px;padding:10px 20px}</style></head>"
                  "<body style=\"margin:0\">";
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    // Each round nests three tables: the full-width outer one, the centred 600 px one with two
    // columns, and the button's table in the second column. The number i makes image, heading and
    // link differ from row to row.
    s += "<table width=\"100%\" cellpadding=\"0\"><tr><td align=\"center\"><table width=\"600\" "
         "style=\"max-width:600px\"><tr><td width=\"50%\" valign=\"top\"><img src=\"cid:p" +
         std::to_string(i) + "\" width=\"280\" height=\"160\" alt=\"Produkt\"></td><td width=\"50%\" valign=\"top\" "
         "style=\"font-family:Arial;font-size:14px;color:#333\"><h3>Angebot " + std::to_string(i) +
         "</h3><p>Nur diese Woche: alles zum halben Preis, solange der Vorrat reicht.</p>"
         "<table><tr><td class=\"btn\"><a href=\"https://shop.example/" + std::to_string(i) +
         "\" style=\"color:#fff\">Jetzt kaufen</a></td></tr></table></td></tr></table></td></tr></table>\n";
  }
  return s + "</body></html>";
}

// Heap bytes only. A libstdc++ u16string keeps up to 7 units inside the object, which the record's
// sizeof already covers, so capacity 7 counts 0; capacity 20 counts (20 + 1) * 2 = 42, terminator
// included.
size_t StringBytes(const std::u16string& s) { return s.capacity() > 7 ? (s.capacity() + 1) * 2 : 0; }

// Capacity is used instead of size, since reserved but unused slots take memory too. The Replaced
// record is added only for runs that hold one, though its ImageUrl is read for every run.
size_t RunBytes(const std::vector<THtmlLayoutRun>& ARuns) {
  size_t n = ARuns.capacity() * sizeof(THtmlLayoutRun);
  for (const auto& r : ARuns) n += StringBytes(r.Text) + StringBytes(r.FontFamily) + StringBytes(r.LinkHref) +
                                   StringBytes(r.Replaced->ImageUrl) + (r.Replaced.Held() ? sizeof(*r.Replaced) : 0);
  return n;
}

// Approximately what the cache keeps for one list: the records and their heap parts.
size_t ListBytes(const std::vector<THtmlLayoutBlock>& ABlocks) {
  // The array covers all fields stored inside the blocks, so the loop may add only what they point
  // to; adding a string's own sizeof there would count it twice.
  size_t n = ABlocks.capacity() * sizeof(THtmlLayoutBlock);
  for (const auto& b : ABlocks) {
    n += RunBytes(b.Runs) + b.SourceNodePath.StepBytes() + StringBytes(b.TableKey) + StringBytes(b.Rare->MetaText) +
         StringBytes(b.Rare->MetaUrl) + StringBytes(b.NestedHtml) +
         b.Table->TableGridSlots.capacity() * sizeof(THtmlLayoutTableGridSlot) +
         b.CellItems.capacity() * sizeof(THtmlLayoutCell);
    // The cell records were counted with CellItems above; this adds their runs and string buffers.
    for (const auto& c : b.CellItems)
      n += RunBytes(c.Runs) + StringBytes(c.Text) + StringBytes(c.ContentHtml) + StringBytes(c.NestedHtml) +
           StringBytes(c.ImageUrl) + StringBytes(c.FontFamily);
    for (const auto& t : b.Cells) n += StringBytes(t);
  }
  return n;
}

void BM_LayoutHelpPage(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(zef::bench::HelpPage());
  for (auto _ : state) benchmark::DoNotOptimize(BuildHtmlLayout(html, u"", 800, 0));
}
BENCHMARK(BM_LayoutHelpPage)->Unit(benchmark::kMillisecond);

void BM_LayoutColumnMail(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(ColumnMail());
  size_t bytes = 0, blocks = 0;
  for (auto _ : state) {
    auto list = BuildHtmlLayout(html, u"", 800, 0);
    // The list lives only within the iteration, so it is measured here, and the counters show the
    // last iteration's values.
    bytes = ListBytes(list);
    blocks = list.size();
  }
  state.counters["entry_bytes"] = static_cast<double>(bytes);
  state.counters["blocks"] = static_cast<double>(blocks);
}
// A fixed count of three keeps the run short on a 2 MB input.
BENCHMARK(BM_LayoutColumnMail)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayoutCacheHit(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(ColumnMail());
  // This call fills the cache before timing starts. Its arguments must equal those in the loop,
  // otherwise the first timed call would build the layout instead of finding it.
  BuildHtmlLayoutCached(html, u"", 800, 0);
  for (auto _ : state) benchmark::DoNotOptimize(BuildHtmlLayoutCached(html, u"", 800, 0));
}
BENCHMARK(BM_LayoutCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
