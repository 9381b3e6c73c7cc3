// A laid-out page drawn without a window: layout, the scene build with the viewer's services,
// then every item through the drawers into a bitmap; an inline image is loaded by the loader
// threads between two paints.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerPageDraw_test {

// The test viewport with its images loaded through the shared loader and items drawn by the drawers.
class TPageHost : public zef::test::html::TFakeViewerHost, public IHtmlImageLoadClient {
 public:
  TPageHost() { Width = 600; }
  TViewerItemDrawHost Draw{this, this, u""};
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override {
    DrawViewerPaintItem(Draw, &ACanvas, AItem);
  }
  void QueueImageLoad(const std::u16string& AUrl) override { QueueViewerImageLoad(this, AUrl, false); }
  bool ImageCaptureSnapshotMode() const override { return false; }
  bool ImageAsyncRefreshSuspended() const override { return false; }
  std::u16string ImageDocumentBaseUrl() const override { return {}; }
  void RemoteImageLoadOutcome(const std::u16string&, bool) override {}
};

int CountColour(const TBitmap& ABitmap, TAlphaColor AColour, int ATolerance) {
  int n = 0;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < ABitmap.Width(); ++x) {
      const TAlphaColor p = ABitmap.Pixel(x, y);
      bool close = true;
      for (int s = 0; s <= 16; s += 8) close &= std::abs(int((p >> s) & 255) - int((AColour >> s) & 255)) <= ATolerance;
      n += close;
    }
  return n;
}

}  // namespace uHtmlViewerPageDraw_test

using namespace uHtmlViewerPageDraw_test;

TEST(ViewerPageDraw, LaidOutPageWithAnImageLoadedBetweenTwoPaints) {
  InstallViewerSceneBuildServices();
  StartViewerImageLoader({});
  TBitmap image(40, 20);
  image.Canvas().Clear(0xFF11AA44);
  const std::string src = "data:image/png;base64," + Base64Encode(image.EncodePng());
  const std::u16string html = Utf8ToUtf16(
      "<html><body style=\"margin:0\">"
      "<div style=\"background:#3366cc;padding:10px;color:#ffffff\">Hallo Welt</div>"
      "<p><img src=\"" + src + "\" width=\"40\" height=\"20\"></p></body></html>");
  TPageHost host;
  RegisterImageLoadClient(&host);
  const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(html, u"", 600, 600);
  ASSERT_TRUE(blocks);
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(*blocks, 600);
  std::vector<THtmlPaintItem> items;
  BuildSceneItemsFromBlocks(*blocks, kSceneModeDocument, &host, kernel, items, 600);
  PrepareSceneItemOrder(items);
  ASSERT_FALSE(items.empty());
  const auto paint = [&]() {
    TBitmap page(600, 400);
    page.Canvas().Clear(0xFFFFFFFF);
    for (const THtmlPaintItem& item : items) DrawViewerPaintItem(host.Draw, &page.Canvas(), item);
    return page;
  };
  const TBitmap first = paint();
  EXPECT_GT(CountColour(first, 0xFF3366CC, 2), 600 * 20);  // the box across the page
  EXPECT_EQ(CountColour(first, 0xFF11AA44, 2), 0);         // not loaded yet, queued
  // The loader threads decode it; the main thread hears of it through the queue.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const TBitmap* cached = nullptr;
  while (!TryGetCachedViewerImage(Utf8ToUtf16(src), cached) && std::chrono::steady_clock::now() < end) {
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(cached);
  const TBitmap second = paint();
  EXPECT_GE(CountColour(second, 0xFF11AA44, 2), 40 * 20 - 40);
  UnregisterImageLoadClient(&host);
  StopViewerImageLoader();
  while (TThread::CheckSynchronize()) {
  }
}
