// Ribbon glyphs: a cache hit (name resolution, key, lookup), the first render of 500 glyphs at
// 24 px beside rsvg-convert on the same drawings, and the build of the glyph table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/ribbon/zefRibbon.GlyphData.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"

namespace {

const std::vector<std::string> kRibbon{"RibbonIconsColor", "RibbonIconsWhite"};

std::vector<std::string> FirstNames(size_t ACount) {
  std::vector<std::string> names;
  ZefRibbonGlyphNames(&names);
  // Every sixth name, so that the sample spans the alphabet.
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size() && out.size() < ACount; i += 6) out.push_back(names[i]);
  // The quick-access spellings (ARROW_HOOK_UP_LEFT) have no ribbon key: callers skip them.
  return out;
}

void BM_GlyphCacheHit(benchmark::State& state) {
  ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46);
  for (auto _ : state)
    benchmark::DoNotOptimize(ZefRibbonGlyphBitmap("zoom_in", kRibbon, 24, 0xFF0078D4, 0xFF2F3B46));
}
BENCHMARK(BM_GlyphCacheHit);

void BM_GlyphTableBuild(benchmark::State& state) {
  for (auto _ : state) {
    zef::ribbon::detail::ResetGlyphTable();
    ZefRibbonEnsureGlyphTable();
  }
}
BENCHMARK(BM_GlyphTableBuild)->Unit(benchmark::kMillisecond);

void BM_FirstRender500(benchmark::State& state) {
  std::vector<std::string> svgs;
  for (const std::string& n : FirstNames(500)) svgs.push_back(ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__" + n));
  std::erase(svgs, std::string());
  for (auto _ : state)
    for (const std::string& s : svgs) benchmark::DoNotOptimize(ZefRibbonRenderSvg(s, 24, 24, 0xFF0078D4, 0xFF2F3B46));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * svgs.size()));
}
BENCHMARK(BM_FirstRender500)->Unit(benchmark::kMillisecond);

// The same 500 drawings through rsvg-convert, one process per file as a user would run it.
void BM_RsvgConvert500(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "zef_glyph_bench";
  std::filesystem::create_directories(dir);
  std::string script;
  size_t i = 0;
  for (const std::string& n : FirstNames(500)) {
    if (ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__" + n).empty()) continue;
    const auto f = dir / (std::to_string(i++) + ".svg");
    std::ofstream(f) << ZefRibbonGlyphSvg("ZRSVG_RibbonIconsColor__" + n);
    script += "rsvg-convert -w 24 -h 24 -o " + (dir / "out.png").string() + " " + f.string() + "\n";
  }
  std::ofstream(dir / "run.sh") << script;
  for (auto _ : state) benchmark::DoNotOptimize(std::system(("sh " + (dir / "run.sh").string()).c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * i));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RsvgConvert500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
