// The viewport's end of remote image loads: a tracked batch over the shared loader (no worker
// threads; the test runs each load step), its one completion, and the outcomes it ignores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace uHtmlViewerRemoteImages_test {

// The fixture's Load returns a bitmap for kGood alone; kBad, like any other key, gets nullptr
// there, which counts as a failed load.
const std::u16string kGood = u"https://img.example/good.png", kBad = u"https://img.example/bad.png";

// The document asks for the images in Urls (the image walk of a real document).
class TImageViewport : public THtmlViewerViewportCore {
 public:
  TImageViewport() { SetControlSize(600, 400); }
  // Called here and not left to the base destructor, because overrides such as
  // RemoteImagesLoadComplete still dispatch to this class only while its own destructor runs.
  ~TImageViewport() override { BeginViewportDestroy(); }
  std::vector<std::u16string> Urls;
  std::vector<bool> Completions;

 protected:
  float BuildSceneItems(const THtmlLayoutKernel&, std::vector<THtmlPaintItem>&, float) override { return 20; }
  // Stands in for the walk over blocks, so the HTML and the empty block the tests load don't
  // matter. Urls must be filled before LoadRemoteImages.
  void QueueDocumentImageLoads() override {
    for (const std::u16string& url : Urls) QueueImageLoad(url);
  }
  void RemoteImagesLoadComplete(bool ASucceeded) override { Completions.push_back(ASucceeded); }
};

// Ends at the first round in which CheckSynchronize returns false; the limit of eight keeps
// callbacks that go on queueing work from hanging a test.
void Pump() {
  for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
  }
}

class HtmlViewerRemoteImages : public ::testing::Test {
 protected:
  void SetUp() override {
    THtmlImageLoaderOptions o;
    o.ThreadCount = 0;
    o.Load = [](const std::u16string& AKey, TSizeF& ANatural, bool& ADurable,
                const TViewerImageCancelQuery&) -> TViewerBitmap {
      if (AKey != kGood) return nullptr;
      ANatural = {4, 4};
      ADurable = true;
      auto b = std::make_unique<TBitmap>(4, 4);
      b->Canvas().Clear(0xFF00AA00);
      return b;
    };
    StartViewerImageLoader(std::move(o));
  }
  void TearDown() override {
    // The loader stops before the last pump, so that calls it left for the main thread run here
    // and not in the next test.
    StopViewerImageLoader();
    Pump();
  }
};

TEST_F(HtmlViewerRemoteImages, ABatchCompletesOnceWithWhetherAnyImageArrived) {
  struct TCase {
    const char* Name;
    std::vector<std::u16string> Urls;
    std::vector<bool> Completions;
  };
  // One success is enough: with kGood and kBad the batch reports true although the load that ends
  // it fails.
  const TCase cases[] = {
      {"no remote image: at once", {u"local.png"}, {true}},
      {"one of two arrives", {kGood, kBad}, {true}},
      {"the only one fails", {kBad}, {false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearViewerSceneCaches();
    TImageViewport v;
    v.Urls = c.Urls;
    v.LoadPreparedHtml(u"<p>x</p>", std::vector<THtmlLayoutBlock>(1), u"");
    v.LoadRemoteImages();
    EXPECT_TRUE(v.AllowRemoteImages());
    for (const std::u16string& url : c.Urls) {
      // True only for the last URL of a longer list, so for {kGood, kBad} it checks at kBad, after
      // kGood has arrived. Lists of one are skipped, since local.png has completed by then.
      if (url == c.Urls.back() && url != c.Urls.front()) {
        EXPECT_TRUE(v.Completions.empty());  // still waiting for the last one
      }
      ProcessQueuedHtmlImageLoad(url);
      Pump();
    }
    EXPECT_EQ(v.Completions, c.Completions);
    EXPECT_FALSE(v.RemoteImageLoadTracker().Active());
    for (const std::u16string& url : c.Urls) EXPECT_EQ(RemoteImageDemandCount(url), 0);
  }
}

TEST_F(HtmlViewerRemoteImages, CancellingOrSwitchingOffEndsTheBatchSilently) {
  for (bool switchOff : {false, true}) {
    SCOPED_TRACE(switchOff);
    ClearViewerSceneCaches();
    TImageViewport v;
    v.Urls = {kBad};
    v.LoadPreparedHtml(u"<p>x</p>", std::vector<THtmlLayoutBlock>(1), u"");
    v.LoadRemoteImages();
    // An assertion that stops the test, because with nothing pending the empty Completions below
    // would prove nothing.
    ASSERT_EQ(v.RemoteImageLoadTracker().PendingCount(), 1u);
    EXPECT_EQ(RemoteImageDemandCount(kBad), 1);
    if (switchOff)
      v.SetAllowRemoteImages(false);
    else
      v.CancelRemoteImagesLoad();
    // Checked before any pump: the demand has to be gone when the call returns.
    EXPECT_EQ(RemoteImageDemandCount(kBad), 0);
    // The failure arrives after the batch has ended; a live batch would answer it with one false
    // completion.
    ProcessQueuedHtmlImageLoad(kBad);
    Pump();
    EXPECT_TRUE(v.Completions.empty());
  }
}

TEST_F(HtmlViewerRemoteImages, OutcomesOfKeysTheBatchDoesNotExpectChangeNothing) {
  TImageViewport v;
  v.Urls = {kBad};
  v.LoadPreparedHtml(u"<p>x</p>", std::vector<THtmlLayoutBlock>(1), u"");
  v.LoadRemoteImages();
  QueueRemoteImageLoadResult(u"https://other.example/x.png", true);
  Pump();
  EXPECT_TRUE(v.Completions.empty());
  EXPECT_TRUE(v.RemoteImageLoadTracker().Active());
  // A new document drops the batch: its late outcome reaches nobody.
  v.LoadPreparedHtml(u"<p>y</p>", std::vector<THtmlLayoutBlock>(1), u"");
  // This is the key the dropped batch was waiting for, so had it survived the second load,
  // Completions would now hold false.
  QueueRemoteImageLoadResult(kBad, false);
  Pump();
  EXPECT_TRUE(v.Completions.empty());
}

}  // namespace uHtmlViewerRemoteImages_test
