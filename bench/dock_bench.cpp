// The dock layout's JSON form and the arranger on layouts larger than any real window holds.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/dock/model/zefDockManager.Layout.h"

namespace {

// Builds layout JSON by nesting text, groups inside a grid inside a whole document, and then times
// loading, saving and arranging it. The two counters travel by reference through Group and Grid,
// so group and panel ids stay unique across the main site and the floating ones. Both counters are
// raised before use, so ids begin at g1 and panel.1.
std::string Group(int& AGroup, int& APanel, int APanels) {
  std::string s = R"({"type":"tabs","id":"g)" + std::to_string(++AGroup) + R"(","size":1,"panels":[)";
  for (int i = 0; i < APanels; ++i) s += (i ? ",\"panel." : "\"panel.") + std::to_string(++APanel) + "\"";
  return s + "]}";
}

// Horizontal split of AColumns vertical splits with ARows groups each.
std::string Grid(int AColumns, int ARows, int APanels, int& AGroup, int& APanel) {
  std::string s = R"({"type":"split","orientation":"horizontal","children":[)";
  for (int c = 0; c < AColumns; ++c) {
    s += c ? "," : "";
    s += R"({"type":"split","orientation":"vertical","children":[)";
    for (int r = 0; r < ARows; ++r) s += (r ? "," : "") + Group(AGroup, APanel, APanels);
    s += "]}";
  }
  return s + "]}";
}

// 500 panels in 100 groups: 80 groups in the main site, 20 floating sites of one group each.
std::string BigLayout() {
  int group = 0, panel = 0;
  // Grid(8, 10, 5) leaves group at 80 and panel at 400, so the first floating site continues with
  // g81 and panel.401.
  std::string s = R"({"format":"zefDockManager.Layout","version":3,"main":{"root":)" + Grid(8, 10, 5, group, panel) +
                  R"(},"floating":[)";
  for (int f = 0; f < 20; ++f)
    s += (f ? "," : "") + std::string(R"({"id":"f)") + std::to_string(f + 1) + R"(","root":)" +
         Group(group, panel, 5) + "}";
  return s + "]}";
}

void BM_DockLayoutSave(benchmark::State& state) {
  TzefDockLayout layout;
  layout.LoadFromString(BigLayout());
  for (auto _ : state) benchmark::DoNotOptimize(layout.SaveToString(state.range(0) != 0));
}
BENCHMARK(BM_DockLayoutSave)->Arg(0)->Arg(1);

void BM_DockLayoutLoad(benchmark::State& state) {
  const std::string text = BigLayout();
  // One layout object takes each load, so from the second pass on the text replaces a layout that
  // is already filled.
  TzefDockLayout layout;
  for (auto _ : state) layout.LoadFromString(text);
}
BENCHMARK(BM_DockLayoutLoad);

void BM_DockArrange200Groups(benchmark::State& state) {
  int group = 0, panel = 0;
  TzefDockLayout layout;
  // Twenty columns of ten groups with one panel each give the 200 groups.
  layout.LoadFromString(R"({"version":3,"main":{"root":)" + Grid(20, 10, 1, group, panel) + "}}");
  TzefDockArranger arranger(3, nullptr);
  // Kept outside the loop so that each pass hands the same result object to the arranger.
  TzefDockArrangement result;
  for (auto _ : state) {
    arranger.Arrange(layout.Main()->Root(), TRectF{0, 0, 3840, 2160}, result);
    benchmark::DoNotOptimize(result.Groups().data());
  }
}
BENCHMARK(BM_DockArrange200Groups);

}  // namespace
