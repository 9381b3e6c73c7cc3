// The image scene warm-up of a viewport: switching remote images on waits for the 48 ms debounce,
// then one worker builds the scene into the shared cache and the relayout takes it from there;
// stale completions restart the warm-up, a freed viewport's completion is ignored, and rapid
// switching during a warm-up keeps to one worker and builds nothing twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerImageSceneWarm_test {

class TWarmViewport : public THtmlViewerViewportCore {
 public:
  TWarmViewport() { SetControlSize(600, 400); }
  ~TWarmViewport() override { BeginViewportDestroy(); }
};

// Serves the main-thread queue until ADone holds; the limit only guards against a hang.
bool PumpUntil(const std::function<bool()>& ADone) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (!TThread::CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Holds every warm-up body until opened; counts the bodies that ran to their end.
struct TWarmGate {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Open = false;
  std::atomic<int32_t> Entered{0}, Finished{0}, CancelSeen{0};
  bool Result = true;

  THtmlViewerViewportCore::TImageSceneWarmRoutine Routine() {
    return [this](const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                  const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemote,
                  const THtmlViewerSceneCancelQuery& ACancelled, float AWidth) {
      ++Entered;
      {
        std::unique_lock lock(Lock);
        while (!Open && !ACancelled()) Wake.wait_for(lock, std::chrono::milliseconds(1));
      }
      if (ACancelled()) ++CancelSeen;
      const bool warmed = Result && WarmImageSceneCache(AHtml, ABlocks, AHints, AAllowRemote, ACancelled, AWidth);
      ++Finished;
      return warmed;
    };
  }
  void Release() {
    {
      std::lock_guard lock(Lock);
      Open = true;
    }
    Wake.notify_all();
  }
};

class HtmlImageSceneWarm : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearViewerSceneCaches();
    // The warm-up logs on its workers: lines of every thread count.
    FLog.emplace([this](const std::u16string&, const std::u16string& AMessage) {
      std::lock_guard lock(FLogLock);
      FLines.push_back(AMessage);
    });
  }
  void TearDown() override {
    FLog.reset();
    ClearViewerSceneCaches();
  }
  int32_t CountLines(const std::u16string& ALine) {
    std::lock_guard lock(FLogLock);
    int32_t n = 0;
    for (const std::u16string& l : FLines) n += l == ALine;
    return n;
  }
  int32_t MissedLines() { return CountLines(u"image scene warmup missed; using lifecycle fallback"); }
  static void Load(TWarmViewport& AView) {
    THtmlLayoutBlock image;
    image.Rare.Mut().MetaUrl = u"https://img.test/a.png";
    AView.LoadPreparedHtml(u"<p><img src=\"https://img.test/a.png\"></p><p>text</p>",
                           {image, THtmlLayoutBlock{}}, u"");
  }

 private:
  std::mutex FLogLock;
  std::vector<std::u16string> FLines;
  std::optional<zef::test::html::TScopedComponentLog> FLog;
};

TEST_F(HtmlImageSceneWarm, SwitchingOnWarmsAfterTheDebounceAndTheRelayoutTakesTheWarmedScene) {
  TWarmViewport v;
  Load(v);
  const int64_t builds = v.SceneBuildCount();
  v.SetAllowRemoteImages(true);
  // Nothing is built yet: the relayout waits for the timer.
  EXPECT_TRUE(v.PendingImageLayoutRefresh());
  EXPECT_TRUE(v.TimerEnabled(THtmlViewerTimer::ImageLayoutRefresh));
  EXPECT_FALSE(v.ImageSceneWarmRunning());
  EXPECT_FALSE(v.IsExactSceneCached());
  v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  EXPECT_TRUE(v.ImageSceneWarmRunning());
  ASSERT_TRUE(PumpUntil([&] { return !v.ImageSceneWarmRunning(); }));
  EXPECT_TRUE(v.IsExactSceneCached());
  // The main thread built nothing: the warmed scene was taken from the cache.
  EXPECT_EQ(v.SceneBuildCount(), builds);
  EXPECT_FALSE(v.PendingImageLayoutRefresh());
  EXPECT_TRUE(v.DirtyFlags().Empty());
  EXPECT_EQ(v.LifecyclePhase(), hdlpComplete);
  EXPECT_EQ(MissedLines(), 0);
  EXPECT_EQ(v.ImageSceneWarmStarts(), 1);

  // Switching off shows the document without remote images at once, with no warm-up.
  v.SetAllowRemoteImages(false);
  EXPECT_FALSE(v.PendingImageLayoutRefresh());
  EXPECT_TRUE(v.DirtyFlags().Empty());
  EXPECT_EQ(v.ImageSceneWarmStarts(), 1);
}

// Starts that must not happen: the skeleton, a suspended refresh, nothing pending, no blocks.
TEST_F(HtmlImageSceneWarm, NoWarmUpWithoutAPendingRefreshOrADocumentToWarm) {
  struct TCase {
    const char* Name;
    std::function<void(TWarmViewport&)> Setup;
  } cases[] = {
      {"nothing pending", [](TWarmViewport& V) { Load(V); }},
      {"skeleton", [](TWarmViewport& V) {
         V.ShowDocumentSkeleton(2);
         V.SetAllowRemoteImages(true);
       }},
      {"suspended", [](TWarmViewport& V) {
         Load(V);
         V.SetSuspendAsyncRefresh(true);
         V.SetAllowRemoteImages(true);
       }},
      {"no blocks", [](TWarmViewport& V) {
         V.LoadPreparedHtml(u"<p>x</p>", {}, u"");
         V.SetAllowRemoteImages(true);
       }},
  };
  for (const TCase& c : cases) {
    TWarmViewport v;
    c.Setup(v);
    v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
    EXPECT_FALSE(v.ImageSceneWarmRunning()) << c.Name;
    EXPECT_EQ(v.ImageSceneWarmStarts(), 0) << c.Name;
  }
}

// A completion for an older warm generation starts the warm-up again; a missed warm-up logs its
// line and the main thread builds the scene itself.
TEST_F(HtmlImageSceneWarm, SupersededWarmUpRestartsAndAMissFallsBackToTheLifecycle) {
  TWarmGate gate;
  gate.Result = false;
  TWarmViewport v;
  v.SetImageSceneWarmRoutine(gate.Routine());
  Load(v);
  const int64_t builds = v.SceneBuildCount();
  v.SetAllowRemoteImages(true);
  v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  ASSERT_TRUE(PumpUntil([&] { return gate.Entered == 1; }));
  // A new generation while the first worker runs: no second worker meanwhile.
  v.SetAllowRemoteImages(false);
  v.SetAllowRemoteImages(true);
  v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  EXPECT_EQ(v.ImageSceneWarmStarts(), 1);
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return gate.Finished == 2 && !v.ImageSceneWarmRunning(); }));
  EXPECT_EQ(v.ImageSceneWarmStarts(), 2);
  EXPECT_EQ(MissedLines(), 1);  // the stale first result is not reported, only the current one
  EXPECT_EQ(v.SceneBuildCount(), builds + 1);
  EXPECT_TRUE(v.DirtyFlags().Empty());
  EXPECT_FALSE(v.PendingImageLayoutRefresh());
}

// Freeing a viewport cancels its running warm-up and waits for it; the completion the worker
// queued on its way out touches nothing, not even a new viewport at the same address.
TEST_F(HtmlImageSceneWarm, FreeingAViewportCancelsItsWarmUpAndIgnoresTheCompletion) {
  TWarmGate gate;
  auto v = std::make_unique<TWarmViewport>();
  v->SetImageSceneWarmRoutine(gate.Routine());
  Load(*v);
  v->SetAllowRemoteImages(true);
  v->TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  ASSERT_TRUE(PumpUntil([&] { return gate.Entered == 1; }));
  v.reset();  // the gate is still closed: only the cancellation lets the worker go
  EXPECT_EQ(gate.Finished, 1);
  EXPECT_EQ(gate.CancelSeen, 1);
  TWarmViewport w;
  Load(w);
  ASSERT_TRUE(PumpUntil([] { return TThread::QueuedCount() == 0; }));
  EXPECT_TRUE(w.DirtyFlags().Empty());
  EXPECT_EQ(MissedLines(), 0);
}

// A thousand switches while a warm-up runs: one worker at a time, one restart for the last
// generation, and the main thread builds no scene for the remote images at all.
TEST_F(HtmlImageSceneWarm, ThousandSwitchesDuringAWarmUpStayBounded) {
  TWarmGate gate;
  TWarmViewport v;
  v.SetImageSceneWarmRoutine(gate.Routine());
  Load(v);
  v.SetAllowRemoteImages(true);
  v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  ASSERT_TRUE(PumpUntil([&] { return gate.Entered == 1; }));
  const int64_t builds = v.SceneBuildCount();
  for (int32_t i = 0; i < 1000; ++i) {
    v.SetAllowRemoteImages(i % 2 == 1);
    if (v.TimerEnabled(THtmlViewerTimer::ImageLayoutRefresh)) v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
  }
  EXPECT_EQ(v.ImageSceneWarmStarts(), 1);
  EXPECT_TRUE(v.AllowRemoteImages());
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return !v.ImageSceneWarmRunning() && !v.PendingImageLayoutRefresh(); }));
  EXPECT_EQ(v.ImageSceneWarmStarts(), 2);
  EXPECT_EQ(v.SceneBuildCount(), builds);
  EXPECT_TRUE(v.IsExactSceneCached());
  EXPECT_TRUE(v.DirtyFlags().Empty());
  EXPECT_EQ(MissedLines(), 0);
}

// The worker gets the document's image hints: its remote images are read from the disk cache
// before the scene is built, and the main thread's relayout finds that very scene.
TEST_F(HtmlImageSceneWarm, TheWarmUpReadsTheHintedImagesFromTheDiskCacheFirst) {
  std::mutex lock;
  std::vector<std::u16string> asked;
  SetPersistentViewerImageLoader([&](const std::u16string& AKey) {
    std::lock_guard hold(lock);
    asked.push_back(AKey);
    return true;
  });
  const std::u16string url = u"https://img.example/w.png";
  {
    TWarmViewport v;
    v.SetDocumentPreloadHints({{url, hbpkImage, u"", u""}, {u" " + url, hbpkImage, u"", u""},
                               {u"local.png", hbpkImage, u"", u""}, {u"https://img.example/s.css", hbpkStylesheet, u"", u""}});
    THtmlLayoutBlock image;
    image.Rare.Mut().MetaUrl = url;
    v.LoadPreparedHtml(u"<p><img src=\"https://img.example/w.png\"></p>", {image}, u"");
    const int64_t builds = v.SceneBuildCount();
    v.SetAllowRemoteImages(true);
    v.TimerFired(THtmlViewerTimer::ImageLayoutRefresh);
    ASSERT_TRUE(PumpUntil([&] { return !v.ImageSceneWarmRunning() && !v.PendingImageLayoutRefresh(); }));
    {
      std::lock_guard hold(lock);
      EXPECT_EQ(asked, std::vector<std::u16string>{url});
    }
    EXPECT_EQ(CountLines(u"persistent image scene warmup: 1/1 cached images ready"), 1);
    EXPECT_EQ(v.SceneBuildCount(), builds);
    EXPECT_EQ(MissedLines(), 0);
  }
  SetPersistentViewerImageLoader(nullptr);
}

}  // namespace uHtmlViewerImageSceneWarm_test
