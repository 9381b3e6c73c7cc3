// Cell flows and cell heights of a mail table through a fake flow context of fixed cost: per row
// a text cell, a linked image cell, a cell of nested HTML and a spacer. Cold runs use a new
// context (its keys are new to the shared flow cache), warm runs repeat one context. Counters:
// cells per second and the share of cells answered from a cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace {

// Every layout the fake does costs the same fixed work.
class TCostlyFlowContext : public zef::test::html::TFakeCellFlowContext {
 public:
  static void Work() {
    uint64_t x = 1;
    for (int i = 0; i < 2000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    benchmark::DoNotOptimize(x);
  }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    Work();
    return TFakeCellFlowContext::MeasureCellParagraphsHeight(ACell, AWidth);
  }
  float MeasureNestedHtmlLayoutHeight(const std::u16string& AHtml, float AWidth) override {
    Work();
    return TFakeCellFlowContext::MeasureNestedHtmlLayoutHeight(AHtml, AWidth);
  }
};

std::vector<THtmlLayoutCell> MailCells(int ARows) {
  std::vector<THtmlLayoutCell> cells;
  for (int r = 0; r < ARows; ++r) {
    const std::u16string n = std::u16string(u"#") + static_cast<char16_t>(u'0' + r % 10) + static_cast<char16_t>(u'a' + r / 10 % 26) +
                             static_cast<char16_t>(u'a' + r / 260);
    THtmlLayoutCell text;
    text.TableIsPresentation = true;
    text.FontSize = 14;
    text.Text = u"Order " + n + u" shipped to Köln";
    THtmlLayoutCell image = text;
    image.Text.clear();
    image.ImageUrl = u"https://cdn.mail.example/p" + n + u".png";
    image.ImageHeight = 80;
    image.ContentHtml = u"<a href=\"https://shop.example/\"><img src=\"" + image.ImageUrl + u"\" width=\"120\"></a>";
    THtmlLayoutCell nested = text;
    nested.Text = u"Price " + n;
    nested.ContentHtml = u"<table><tr><td style=\"padding:4px 0 4px\">Price " + n + u"</td></tr></table>";
    THtmlLayoutCell spacer;
    spacer.TableIsPresentation = true;
    spacer.FontSize = 1;
    spacer.Text = u"\u00A0";
    cells.insert(cells.end(), {text, image, nested, spacer});
  }
  return cells;
}

void Run(benchmark::State& AState, bool AWarm, bool AHeights) {
  const std::vector<THtmlLayoutCell> cells = MailCells(static_cast<int>(AState.range(0)));
  auto ctx = std::make_shared<TCostlyFlowContext>();
  uint64_t done = 0, layouts = 0;
  for (auto _ : AState) {
    if (!AWarm) ctx = std::make_shared<TCostlyFlowContext>();
    const uint64_t before = ctx->ParagraphMeasures + ctx->NestedMeasures;
    for (const THtmlLayoutCell& c : cells) {
      if (AHeights)
        benchmark::DoNotOptimize(MeasureTableCellHeight(ctx, c, 180));
      else
        benchmark::DoNotOptimize(BuildCellFlowFragments(ctx, c, c.Text, nullptr, 180).size());
    }
    layouts += ctx->ParagraphMeasures + ctx->NestedMeasures - before;
    done += cells.size();
  }
  // Three of four cells need a layout when nothing is cached.
  const double needed = static_cast<double>(done) * 3 / 4;
  AState.counters["cells/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  AState.counters["hit_rate"] = needed > 0 ? 1.0 - static_cast<double>(layouts) / needed : 0;
}

void BM_CellFlowsCold(benchmark::State& s) { Run(s, false, false); }
void BM_CellFlowsWarm(benchmark::State& s) { Run(s, true, false); }
void BM_CellHeightsCold(benchmark::State& s) { Run(s, false, true); }
void BM_CellHeightsWarm(benchmark::State& s) { Run(s, true, true); }

BENCHMARK(BM_CellFlowsCold)->Arg(500)->Arg(300);
BENCHMARK(BM_CellFlowsWarm)->Arg(500)->Arg(300);
BENCHMARK(BM_CellHeightsCold)->Arg(500);
BENCHMARK(BM_CellHeightsWarm)->Arg(500);

}  // namespace
