// FindBest over 1,000 stored supplier templates (five markers, twelve labelled rules each)
// against a three-page layout: every call lists, parses and matches them all afresh.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Template.h"
#include "tests/einvoice/MemoryStorage.h"

namespace {


// Builds a store of 1,000 templates in memory and times the search for the one that best fits a
// small layout. ThreePages lays out label and value pairs with a footer on each page, and
// BM_FindBest fills the store before the loop. The store sits on TMemoryStorage, so the figures
// hold no disk access.
std::unique_ptr<TeiDocumentLayout> ThreePages() {
  auto L = std::make_unique<TeiDocumentLayout>();
  std::vector<TeiTextItem> items;
  for (int32_t p = 0; p < 3; ++p) {
    L->AddPage(595, 842);
    for (int32_t i = 0; i < 60; ++i) {
      // Rows run from 800 down to 800 - 12 * 59 = 92, clear of the footer at 30 to 40.
      const double y = 800 - 12 * i;
      items.push_back({p, "Bezeichnung " + std::to_string(i) + ":", TeiRect::Create(50, y, 150, y + 10), y + 2, 10, false});
      // Values differ from page to page: row 2 on page 1 reads "Wert 75".
      items.push_back({p, "Wert " + std::to_string(i * 37 + p), TeiRect::Create(400, y, 480, y + 10), y + 2, 10, false});
    }
    items.push_back({p, "Muster GmbH - Hauptstr. 1 - 12345 Stadt - USt-IdNr. DE000000500", TeiRect::Create(50, 30, 500, 40), 32, 8, false});
  }
  L->Build(items);
  return L;
}

void BM_FindBest(benchmark::State& state) {
  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store("", storage);
  for (int i = 0; i < 1000; ++i) {
    TeiTemplate T;
    T.Name = "Lieferant " + std::to_string(i);
    // Ids run from DE1000000 to DE1499500, so none equals the DE000000500 in the footer.
    T.Markers().push_back({mkVatId, "DE" + std::to_string(1000000 + i * 500), 0, TeiRect::Empty()});
    T.Markers().push_back({mkIban, "DE89370400440532" + std::to_string(100000 + i), 0, TeiRect::Empty()});
    for (int m = 0; m < 3; ++m) T.Markers().push_back({mkText, "Fußzeile " + std::to_string(i) + " Zeile " + std::to_string(m), 0, TeiRect::Empty()});
    // The labels "bezeichnung 0" to "bezeichnung 11" do occur on every page, apart from case and
    // the colon.
    for (int r = 0; r < 12; ++r)
      T.Rules().push_back({static_cast<TeiFieldKey>(r), true, "bezeichnung " + std::to_string(r), r % 3,
                           TeiRect::Create(0.6, 0.05 + 0.014 * r, 0.8, 0.06 + 0.014 * r)});
    store.Save(T);
  }
  const auto L = ThreePages();
  TeiTemplateMatch M;
  for (auto _ : state) benchmark::DoNotOptimize(store.FindBest(*L, M));
}
BENCHMARK(BM_FindBest)->Unit(benchmark::kMillisecond);

}  // namespace
