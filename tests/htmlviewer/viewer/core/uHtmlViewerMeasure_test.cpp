// The viewer's measurement services: layout width, inline image completion from natural sizes,
// the metrics that see the nested-layout context, and the shared
// measure cache under eight threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlViewerServicesTestSupport.h"

namespace uHtmlViewerMeasure_test {

using namespace zef::test::html;

// The image state holds one natural size while the scope lives.
struct TNaturalSizeScope {
  TNaturalSizeScope() {
    ResetViewerImageState();
    std::lock_guard lock(ViewerImageLock());
    bool changed = false;
    StoreImageNaturalSize(u"nat.png", {200, 100}, changed);
  }
  ~TNaturalSizeScope() { ResetViewerImageState(); }
};

TEST(HtmlViewerMeasure, LayoutWidthIsTheViewportsAnswer) {
  TFakeViewerHost host;
  EXPECT_EQ(GetViewerLayoutWidth(nullptr), 0);
  host.Width = 760;
  EXPECT_EQ(GetViewerLayoutWidth(&host), 760);
}

TEST(HtmlViewerMeasure, InlineImagesAreCompletedFromHintsAndNaturalSizes) {
  TNaturalSizeScope images;
  const struct { const char16_t* Key; float W, H, ExpectW, ExpectH; } cases[] = {
      {u"", 0, 0, 16, 16},          {u"", 50, 0, 50, 50},           {u"", 0, 40, 40, 40},
      {u"", 100000, 10, 32768, 10}, {u"nat.png", 50, 0, 50, 25},    {u"nat.png", 0, 0, 200, 100},
      {u"nat.png", 30, 30, 30, 30}, {u"nat.png", 0, 50, 100, 50},   {u"  ", 0, 0, 16, 16},
      {u"unknown.png", 0, 0, 16, 16},
  };
  for (const auto& c : cases) {
    float w = -1, h = -1;
    ResolveViewerInlineImageDimensions(c.Key, c.W, c.H, w, h);
    EXPECT_FLOAT_EQ(w, c.ExpectW) << std::u16string(c.Key).size() << " " << c.W << "x" << c.H;
    EXPECT_FLOAT_EQ(h, c.ExpectH) << std::u16string(c.Key).size() << " " << c.W << "x" << c.H;
  }
  // The metrics object takes the same road.
  float w = 0, h = 0;
  ViewerHostTextLayoutMetrics()->ResolveInlineImageDimensions(u"nat.png", w, h, 50, 0);
  EXPECT_FLOAT_EQ(h, 25);
}

TEST(HtmlViewerMeasure, DocumentViewportWidthFollowsTheNestedContext) {
  auto metrics = ViewerHostTextLayoutMetrics();
  EXPECT_EQ(metrics.get(), ViewerHostTextLayoutMetrics().get());
  EXPECT_EQ(metrics->GetDocumentViewportWidth(), 0);
  {
    THtmlNestedLayoutScope scope;
    scope.SetLayoutWidth(333);
    EXPECT_EQ(metrics->GetDocumentViewportWidth(), 333);
    TFakeViewerHost host;
    host.Width = 640;
    THtmlNestedLayoutScope inner;
    inner.SetHostViewport(&host);
    EXPECT_EQ(metrics->GetDocumentViewportWidth(), 640);
  }
  EXPECT_EQ(metrics->GetDocumentViewportWidth(), 0);
}

// Eight threads storing distinct keys and reading them back: the cache never exceeds its bound,
// a key never reads another key's value, and since eviction follows the key queue, a full cache
// holding exactly the bound shows the queue and the map stayed in step. A thread descheduled
// between its two stores may find its key evicted by the others (on two cores it does), so the
// second value is a legal answer here; keep-first on a present key is checked single-threaded.
TEST(HtmlViewerMeasure, EightThreadsKeepTheMeasureCacheBounded) {
  constexpr int kThreads = 8, kPerThread = static_cast<int>(kViewerMeasureCacheMaxEntries / kThreads) + 4000;
  std::atomic<bool> overflow{false};
  std::atomic<int> lostOwn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &overflow, &lostOwn] {
      const std::u16string prefix = u"mt-probe|" + Utf8ToUtf16(std::to_string(t)) + u"|";
      for (int i = 0; i < kPerThread; ++i) {
        const std::u16string key = prefix + Utf8ToUtf16(std::to_string(i));
        StoreViewerMeasureCacheValue(key, static_cast<float>(i));
        StoreViewerMeasureCacheValue(key, -1);
        float v = 0;
        if (TryGetViewerMeasureCacheValue(key, v) && v != static_cast<float>(i) && v != -1) lostOwn.fetch_add(1);
        if (ViewerMeasureCacheCount() > kViewerMeasureCacheMaxEntries) overflow = true;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overflow.load());
  EXPECT_EQ(lostOwn.load(), 0);
  EXPECT_EQ(ViewerMeasureCacheCount(), kViewerMeasureCacheMaxEntries);
}

}  // namespace uHtmlViewerMeasure_test
