// The 2 MB mail-style page from its HTML to the first screen drawn into a bitmap (preparation,
// layout, kernel, scene build, the items of an 800 x 600 band through the drawers), with the
// wall time of `chromium --headless --screenshot` of the same file at the same window beside it
// ("chromium_ms", its start included, as a user waits for it); also the first screen of a page
// already laid out, and the whole page drawn band by band.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace {

constexpr float kWidth = 800;
constexpr int kBand = 600;

class TBenchHost : public zef::test::html::TFakeViewerHost {
 public:
  TBenchHost() { Width = kWidth; }
  TViewerItemDrawHost Draw{this, nullptr, u""};
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override {
    DrawViewerPaintItem(Draw, &ACanvas, AItem);
  }
};

struct TScene {
  std::vector<THtmlPaintItem> Items;
  float Height = 0;
};

TScene BuildScene(const std::u16string& AHtml, TBenchHost& AHost) {
  TScene s;
  // Uncached: each round lays the page out anew, as a first showing does.
  const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(AHtml, u"", kWidth, kWidth);
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(blocks, kWidth);
  s.Height = BuildSceneItemsFromBlocks(blocks, kSceneModeDocument, &AHost, kernel, s.Items, kWidth);
  PrepareSceneItemOrder(s.Items);
  return s;
}

// The items that meet the band [ATop, ATop + kBand), drawn shifted to the bitmap's top.
void DrawBand(const TScene& AScene, TBenchHost& AHost, TBitmap& ABitmap, float ATop) {
  TCanvas& c = ABitmap.Canvas();
  c.Clear(0xFFFFFFFF);
  const int32_t saved = c.Save();
  c.Translate(0, -ATop);
  for (const THtmlPaintItem& item : AScene.Items)
    if (item.Rect.Bottom >= ATop && item.Rect.Top < ATop + kBand) DrawViewerPaintItem(AHost.Draw, &c, item);
  c.Restore(saved);
}

double ChromiumScreenshotMs(const std::string& AHtml) {
  const std::string page = "/tmp/zef_viewer_page_draw_bench.html", shot = "/tmp/zef_viewer_page_draw_bench.png";
  std::ofstream(page) << AHtml;
  const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --window-size=800,600 --screenshot=" + shot +
                          " file://" + page + " >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::remove(page.c_str());
  std::remove(shot.c_str());
  return rc == 0 ? ms : 0;
}

std::string LargeMailPage() {
  std::string page;
  while (page.size() < 2000000) page += zef::bench::MailPage();
  return page;
}

void BM_MailPageToFirstScreen(benchmark::State& AState) {
  InstallViewerSceneBuildServices();
  const std::string html = LargeMailPage();
  const std::u16string text = Utf8ToUtf16(html);
  TBenchHost host;
  TBitmap bitmap(static_cast<int>(kWidth), kBand);
  size_t items = 0;
  for (auto _ : AState) {
    const TScene scene = BuildScene(text, host);
    DrawBand(scene, host, bitmap, 0);
    items = scene.Items.size();
  }
  AState.counters["items"] = static_cast<double>(items);
  if (const double ms = ChromiumScreenshotMs(html); ms > 0) AState.counters["chromium_ms"] = ms;
}

void BM_MailPageWholeInBands(benchmark::State& AState) {
  InstallViewerSceneBuildServices();
  TBenchHost host;
  const TScene scene = BuildScene(Utf8ToUtf16(LargeMailPage()), host);
  TBitmap bitmap(static_cast<int>(kWidth), kBand);
  int bands = 0;
  for (auto _ : AState) {
    bands = 0;
    for (float top = 0; top < scene.Height; top += kBand, ++bands) DrawBand(scene, host, bitmap, top);
  }
  AState.counters["bands"] = bands;
  AState.counters["height_px"] = scene.Height;
}

}  // namespace

BENCHMARK(BM_MailPageToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MailPageWholeInBands)->Unit(benchmark::kMillisecond)->Iterations(2);
