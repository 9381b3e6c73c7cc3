// The shared image loader: one load per key, back-off on an injected clock, stale and cancelled
// remote loads, outcomes for tracked requests, the cache limits, start and stop of the workers,
// and a loopback HTTP server that counts requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

using namespace zef::test;

namespace {

using zef::test::html::TScopedComponentLog;

class TFakeViewport : public IHtmlImageLoadClient {
 public:
  bool Capture = false, Suspended = false;
  std::u16string BaseUrl;
  std::vector<std::pair<std::u16string, bool>> Outcomes;
  bool ImageCaptureSnapshotMode() const override { return Capture; }
  bool ImageAsyncRefreshSuspended() const override { return Suspended; }
  std::u16string ImageDocumentBaseUrl() const override { return BaseUrl; }
  void RemoteImageLoadOutcome(const std::u16string& AKey, bool ASucceeded) override {
    Outcomes.emplace_back(AKey, ASucceeded);
  }
};

// An opaque bitmap of a known size. The size matters more than the colour, because the tests of
// the byte limit count on width x height x 4 bytes.
TViewerBitmap SolidBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h);
  b->Canvas().Clear(0xFF00AA00);
  return b;
}

// Runs the main-thread queue until the condition holds (a far hang guard only).
template <typename F>
bool ServeUntil(F&& AReady) {
  // A steady clock keeps the guard right if the wall clock is changed during a run. It is separate
  // from the injected loader clock, which stands still while this loop waits.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    // The queue is run before the condition is tested, so at least one pass is served even when
    // the condition already holds. Refreshes and outcomes would not arrive if the test merely
    // slept.
    TThread::CheckSynchronize();
    if (AReady()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The loader with an injected load step and clock; no workers unless asked for, so that the
// tests drive ProcessQueuedHtmlImageLoad themselves.
class ViewerImageLoader : public ::testing::Test {
 protected:
  // With the default of zero threads a queued key stays pending until the test calls
  // ProcessQueuedHtmlImageLoad, which makes the counts between the two steps exact. Both clients
  // are registered for every test of the fixture, even where B is not used.
  void Start(int32_t AThreads = 0) {
    THtmlImageLoaderOptions o;
    o.ThreadCount = AThreads;
    // The loader sees time pass only when a test adds to ClockNs, so the back-off limits can be
    // checked to the millisecond without sleeping.
    o.Clock = [this] { return ClockNs.load(); };
    // The callbacks capture the fixture, so the loader has to be stopped before the fixture's
    // members are destroyed. TearDown sees to that.
    o.Load = [this](const std::u16string& AKey, TSizeF& ANatural, bool& ADurable,
                    const TViewerImageCancelQuery& ACancel) -> TViewerBitmap {
      {
        // The lock covers just the count and is released before Hook runs, since a hook may block
        // for long and LoadsOf takes the same mutex. Counting comes first, so attempts that fail
        // or are cancelled are counted too.
        std::lock_guard lock(Lock);
        ++Loads[AKey];
      }
      // Hook is read without a lock, so a test may replace it only while no load is running. A
      // null result from it stands for a load that gave no image.
      if (Hook) return Hook(AKey, ANatural, ADurable, ACancel);
      ANatural = {10, 5};
      ADurable = true;
      return SolidBitmap(10, 5);
    };
    // One entry is one refresh round with all its keys, so a test can tell one round with two keys
    // from two rounds with one key.
    o.RefreshLoadedImages = [this](const std::vector<std::u16string>& AKeys) {
      std::lock_guard lock(Lock);
      Refreshes.push_back(AKeys);
    };
    StartViewerImageLoader(std::move(o));
    RegisterImageLoadClient(&A);
    RegisterImageLoadClient(&B);
  }
  void TearDown() override {
    UnregisterImageLoadClient(&A);
    UnregisterImageLoadClient(&B);
    StopViewerImageLoader();
    // Calls that were queued before the stop may still be waiting. They are run here, while the
    // fixture they refer to is alive, instead of during a later test.
    while (TThread::CheckSynchronize()) {
    }
  }
  int LoadsOf(const std::u16string& AKey) {
    std::lock_guard lock(Lock);
    // The map's operator[] adds a zero for a key that was not loaded, so asking about such a key
    // gives 0.
    return Loads[AKey];
  }
  std::atomic<int64_t> ClockNs{1000};  // milliseconds
  std::mutex Lock;
  std::map<std::u16string, int> Loads;
  std::vector<std::vector<std::u16string>> Refreshes;
  std::function<TViewerBitmap(const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery&)> Hook;
  TFakeViewport A, B;
};

const std::u16string kRemote = u"https://img.example/a.png";

}  // namespace

TEST_F(ViewerImageLoader, TwoViewportsOneLoadBothRefreshed) {
  Start();
  QueueViewerImageLoad(&A, kRemote, false);
  // The blank in front and the line break behind are trimmed from the key, so this request joins
  // the first one: one pending load, but a demand of two, one for each viewport.
  QueueViewerImageLoad(&B, u" " + kRemote + u"\n", false);  // the same key
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  EXPECT_EQ(RemoteImageDemandCount(kRemote), 2);
  ProcessQueuedHtmlImageLoad(kRemote);
  EXPECT_EQ(LoadsOf(kRemote), 1);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  ASSERT_TRUE(ServeUntil([&] { return !Refreshes.empty(); }));
  // The two requests end in one round that names the key once. The refresh is told which images
  // arrived, not who asked for them.
  EXPECT_EQ(Refreshes, (std::vector<std::vector<std::u16string>>{{kRemote}}));
  const TBitmap* bmp = nullptr;
  ASSERT_TRUE(TryGetCachedViewerImage(kRemote, bmp));
  EXPECT_EQ(bmp->Width(), 10);
  TSizeF natural;
  // The size comes from what the load step wrote to ANatural, here 10 x 5, and is looked up apart
  // from the bitmap.
  EXPECT_TRUE(TryGetImageNaturalSize(kRemote, natural));
  EXPECT_EQ(natural.Width, 10);
  EXPECT_EQ(natural.Height, 5);
  // An untracked request of a cached key loads nothing and keeps no demand.
  QueueViewerImageLoad(&A, kRemote, false);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  EXPECT_EQ(RemoteImageDemandCount(kRemote), 0);
  // A tracked one loads it once more, so that the tracker hears the outcome.
  QueueViewerImageLoad(&A, kRemote, true);
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  ProcessQueuedHtmlImageLoad(kRemote);
  ASSERT_TRUE(ServeUntil([&] { return !A.Outcomes.empty(); }));
  EXPECT_EQ(A.Outcomes.back(), std::make_pair(kRemote, true));
  EXPECT_EQ(LoadsOf(kRemote), 2);
}

TEST_F(ViewerImageLoader, FailedLoadBacksOffFor15Seconds) {
  Start();
  Hook = [](const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery&) { return nullptr; };
  QueueViewerImageLoad(&A, kRemote, true);
  // The failure happens at clock 1000, so the key is blocked up to 1000 +
  // kViewerImageRetryDelayMs.
  ProcessQueuedHtmlImageLoad(kRemote);
  ASSERT_TRUE(ServeUntil([&] { return A.Outcomes.size() == 1; }));
  EXPECT_EQ(A.Outcomes[0], std::make_pair(kRemote, false));
  // Inside the back-off: failed at once, nothing queued.
  ClockNs += kViewerImageRetryDelayMs - 1;
  // The clock is now one millisecond short of the limit. The tracker still gets an outcome, a
  // failure, so a viewport that waits for one is not left hanging.
  QueueViewerImageLoad(&A, kRemote, true);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  ASSERT_TRUE(ServeUntil([&] { return A.Outcomes.size() == 2; }));
  EXPECT_EQ(A.Outcomes[1], std::make_pair(kRemote, false));
  // A request refused by the back-off must not leave demand behind, or the key would look wanted
  // although nothing is pending for it.
  EXPECT_EQ(RemoteImageDemandCount(kRemote), 0);
  // After it: loaded again.
  ClockNs += 1;
  Hook = nullptr;
  // The clock now stands exactly at the limit, which already counts as past it: the block covers
  // times before the limit, not the limit itself.
  QueueViewerImageLoad(&A, kRemote, true);
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  ProcessQueuedHtmlImageLoad(kRemote);
  // Two and not three: the refused request in between did not reach the load step. The success
  // also removes the key's back-off entry.
  EXPECT_EQ(LoadsOf(kRemote), 2);
  EXPECT_EQ(ViewerImageCacheFigures().RetryBlocked, 0u);
}

// A local file or inline picture that fails to load is broken (its viewers lay it out once more),
// not pending; a later load that works mends it. A remote failure keeps its own rule.
TEST_F(ViewerImageLoader, FailedLocalAndInlineLoadsAreBrokenUntilOneWorks) {
  Start();
  Hook = [](const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery&) { return nullptr; };
  const std::u16string local = u"no-such-folder/pic.png", inlined = u"data:image/png;base64,AAAA";
  for (const std::u16string& key : {local, inlined, kRemote}) EXPECT_FALSE(ImageCannotLoad(key));
  // The keys are processed without being queued first. A local or inline key needs no demand to be
  // loaded, unlike a remote one.
  for (const std::u16string& key : {local, inlined, kRemote}) ProcessQueuedHtmlImageLoad(key);
  ASSERT_TRUE(ServeUntil([&] { return !Refreshes.empty(); }));
  // Both failures share one round because the queue was not run between them. The inline key comes
  // first although the local one was loaded first, so the keys of a round are not in load order.
  EXPECT_EQ(Refreshes, (std::vector<std::vector<std::u16string>>{{inlined, local}}));
  EXPECT_TRUE(ImageCannotLoad(local));
  EXPECT_TRUE(ImageCannotLoad(inlined));
  EXPECT_FALSE(ImageCannotLoad(kRemote));
  // Failing again after the back-off lays nothing out again.
  ClockNs += kViewerImageRetryDelayMs;
  ProcessQueuedHtmlImageLoad(local);
  // The test expects that no refresh comes, so there is no condition to wait for. The queue is
  // emptied instead, and after that the count of rounds is final.
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(Refreshes.size(), 1u);
  EXPECT_TRUE(ImageCannotLoad(local));
  ClockNs += kViewerImageRetryDelayMs;
  Hook = nullptr;
  ProcessQueuedHtmlImageLoad(local);
  // The key is mended as soon as the load returns, before the main-thread queue runs again. The
  // inline key keeps its own broken state.
  EXPECT_FALSE(ImageCannotLoad(local));
  EXPECT_TRUE(ImageCannotLoad(inlined));
}

TEST_F(ViewerImageLoader, StaleRemoteKeyIsDroppedBeforeFetching) {
  Start();
  std::vector<std::u16string> lines;
  // The key is processed on this thread as well, so a log scope limited to this thread sees the
  // loader's line.
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(m); }, TScopedComponentLog::tlThisThread);
  QueueViewerImageLoad(&A, kRemote, false);
  // The key stays in the queue when its demand goes. The check is made when the key is taken out,
  // so the load step is not called and the claim is given up.
  ReleaseAllRemoteImageDemand(A);  // remote images switched off meanwhile
  ProcessQueuedHtmlImageLoad(kRemote);
  EXPECT_EQ(LoadsOf(kRemote), 0);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Utf16ToUtf8(lines.back()), "discarded stale queued image before fetch: https://img.example/a.png");
}

TEST_F(ViewerImageLoader, CancelledWhileFetchingAndQueuedAgainOnNewDemand) {
  Start();
  std::atomic<bool> fetching{false};
  Hook = [&](const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery& ACancel) -> TViewerBitmap {
    fetching = true;
    // The loop ends after 30000 rounds of at least 1 ms even if the cancel does not come, so a
    // broken cancel makes the test fail instead of hang.
    for (int i = 0; i < 30000 && !ACancel(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return nullptr;
  };
  QueueViewerImageLoad(&A, kRemote, false);
  // The load blocks until its demand is released, so it needs a thread of its own. The release
  // must wait for fetching: if it came earlier, the key would be dropped as stale and the hook
  // would not run.
  std::thread worker([] { ProcessQueuedHtmlImageLoad(kRemote); });
  while (!fetching) std::this_thread::yield();
  ReleaseAllRemoteImageDemand(A);
  // The join must come before Hook is replaced below, as the worker is still running the old one
  // until then.
  worker.join();
  // Cancelled: no back-off, no claim left.
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  // The hook returned null, just as in a failed load, but the cancel decides: the key is not
  // blocked and can be queued again at once.
  EXPECT_EQ(ViewerImageCacheFigures().RetryBlocked, 0u);
  // Demand that returns after the fetch was cancelled gets the key queued again.
  std::atomic<int> step{0};
  Hook = [&](const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery& ACancel) -> TViewerBitmap {
    step = 1;
    while (step != 2) std::this_thread::yield();
    const bool cancelled = ACancel();
    step = cancelled ? 3 : -1;
    while (step != 4) std::this_thread::yield();
    return nullptr;
  };
  QueueViewerImageLoad(&A, kRemote, false);
  std::thread worker2([] { ProcessQueuedHtmlImageLoad(kRemote); });
  while (step != 1) std::this_thread::yield();
  ReleaseAllRemoteImageDemand(A);
  step = 2;
  while (step == 2) std::this_thread::yield();
  // This is an EXPECT because an ASSERT would return with worker2 still joinable, which ends the
  // program. With -1 the worker is still released by step 4.
  EXPECT_EQ(step, 3);
  QueueViewerImageLoad(&B, kRemote, false);  // claimed: not pushed twice
  step = 4;
  worker2.join();
  // The pending load is B's. The worker found new demand when it gave up the cancelled fetch and
  // put the key back in the queue.
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  EXPECT_EQ(ViewerImageCacheFigures().RetryBlocked, 0u);
}

TEST_F(ViewerImageLoader, SnapshotSuspendedAndOriginRules) {
  Start();
  std::vector<std::u16string> lines;
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(m); }, TScopedComponentLog::tlThisThread);
  A.Capture = true;
  // During a snapshot capture even a tracked request queues nothing.
  QueueViewerImageLoad(&A, kRemote, true);
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  A.Capture = false;
  A.Suspended = true;
  QueueViewerImageLoad(&A, kRemote, false);
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  ASSERT_FALSE(lines.empty());
  // This is the first line logged, so the refused capture request above wrote none. Suspension
  // does not stop the queueing, it is just noted in the log.
  EXPECT_EQ(Utf16ToUtf8(lines[0]), "image load queued during batch/capture: https://img.example/a.png");
  // A web document gets no local image: nothing is queued or read; a mail without a base does.
  B.BaseUrl = u"https://shop.example/page";
  // Both spellings of a local image, a file URL and an absolute path, are refused because B's base
  // is a web address. The count stays at A's one remote key.
  QueueViewerImageLoad(&B, u"file:///etc/hostname", false);
  QueueViewerImageLoad(&B, u"/etc/hostname", false);
  EXPECT_EQ(GetPendingImageLoadCount(), 1);
  A.Suspended = false;
  // The same path is accepted for A, whose base is empty. No worker runs, so the file is queued
  // but not read.
  QueueViewerImageLoad(&A, u"/etc/hostname", false);
  EXPECT_EQ(GetPendingImageLoadCount(), 2);
}

TEST_F(ViewerImageLoader, CacheKeepsTheNewest256AndAHitProtectsAKey) {
  Start();
  for (int i = 0; i < 257; ++i) {
    const std::u16string key = u"img" + Utf8ToUtf16(std::to_string(i)) + u".png";
    QueueViewerImageLoad(&A, key, false);
    ProcessQueuedHtmlImageLoad(key);
    const TBitmap* b = nullptr;
    if (i == 255) {
      // With i = 255 the cache holds img0 to img255 and is full. The hit makes img1 the oldest, so
      // img256 pushes out img1 and not img0.
      ASSERT_TRUE(TryGetCachedViewerImage(u"img0.png", b));  // touched: now the newest but one
    }
  }
  const TBitmap* b = nullptr;
  EXPECT_EQ(ViewerImageCacheFigures().Entries, 256u);
  EXPECT_TRUE(TryGetCachedViewerImage(u"img0.png", b));
  EXPECT_FALSE(TryGetCachedViewerImage(u"img1.png", b));
  // Bytes: twelve 2048 x 2048 bitmaps (16 MiB each) pass 192 MiB; the oldest leaves.
  Hook = [](const std::u16string&, TSizeF& n, bool&, const TViewerImageCancelQuery&) {
    // The natural size differs from the bitmap's on purpose: the byte limit has to count the 2048
    // x 2048 pixels that are held, not the 4096 x 4096 of the source.
    n = {4096, 4096};
    return SolidBitmap(2048, 2048);
  };
  // Thirteen bitmaps make 13 x 16 = 208 MiB, so big0 has to leave whatever small entries went
  // before it. The entry count is far below 256 here, so the byte limit alone decides.
  for (int i = 0; i < 13; ++i) {
    const std::u16string key = u"big" + Utf8ToUtf16(std::to_string(i)) + u".png";
    QueueViewerImageLoad(&A, key, false);
    ProcessQueuedHtmlImageLoad(key);
  }
  EXPECT_LE(ViewerImageCacheFigures().Bytes, kViewerImageCacheBytes);
  EXPECT_FALSE(TryGetCachedViewerImage(u"big0.png", b));
  EXPECT_TRUE(TryGetCachedViewerImage(u"big12.png", b));
  TSizeF natural;
  EXPECT_TRUE(TryGetImageNaturalSize(u"img1.png", natural));  // kept after eviction
}

TEST_F(ViewerImageLoader, WorkersLoadAndStopWakesAndJoinsThemAll) {
  Start(kViewerImageLoaderThreads);
  // Taken before the loads are queued, so that the check at the end covers the loading as well as
  // the stop.
  const double start = CpuSeconds();
  for (int i = 0; i < 40; ++i) QueueViewerImageLoad(&A, u"w" + Utf8ToUtf16(std::to_string(i)) + u".png", false);
  ASSERT_TRUE(ServeUntil([&] { return GetPendingImageLoadCount() == 0; }));
  // No pending loads does not yet mean that the refreshes were delivered, hence a second wait.
  // Keys are counted instead of rounds, because how the 40 arrivals are split into rounds depends
  // on timing.
  ASSERT_TRUE(ServeUntil([&] {
    std::lock_guard lock(Lock);
    size_t n = 0;
    for (const auto& r : Refreshes) n += r.size();
    return n == 40;
  }));
  // Every refresh round carries what arrived since the last: no key twice.
  std::set<std::u16string> seen;
  for (const auto& r : Refreshes)
    for (const auto& k : r) EXPECT_TRUE(seen.insert(k).second);
  // TearDown stops the loader once more, so a stop must also work when nothing is running.
  StopViewerImageLoader();
  EXPECT_FALSE(ViewerImageLoaderRunning());
  EXPECT_TRUE(NoHang(start));
}

TEST(ViewerImageLoaderHttp, TwoViewportsOneRequestAndDurableOutcome) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  zef::test::html::THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  TBitmap png(7, 3);
  png.Canvas().Clear(0xFF112233);
  // The delay holds the first answer back, so that the second viewport's request meets a load that
  // is still running and has to join it.
  server.Routes("{\"/a.png\": {\"headers\": [[\"Content-Type\", \"image/png\"]], \"hex\": \"" +
                BytesToHex(png.EncodePng()) + "\", \"delay\": 0.2}}");
  std::vector<std::vector<std::u16string>> refreshes;
  // No load step, clock or thread count is set, so this test goes through the loader's own fetch
  // and workers.
  THtmlImageLoaderOptions o;
  o.RefreshLoadedImages = [&](const std::vector<std::u16string>& k) { refreshes.push_back(k); };
  StartViewerImageLoader(std::move(o));
  TFakeViewport a, b;
  RegisterImageLoadClient(&a);
  RegisterImageLoadClient(&b);
  const std::u16string url = Utf8ToUtf16(server.Url("/a.png"));
  QueueViewerImageLoad(&a, url, true);
  QueueViewerImageLoad(&b, url, true);
  // The refresh and the two outcomes may arrive in different passes of the queue, so all three are
  // awaited before anything is checked.
  EXPECT_TRUE(ServeUntil([&] { return !refreshes.empty() && a.Outcomes.size() == 1 && b.Outcomes.size() == 1; }));
  EXPECT_EQ(server.Count("/a.png"), 1);
  const TBitmap* bmp = nullptr;
  ASSERT_TRUE(TryGetCachedViewerImage(url, bmp));
  EXPECT_EQ(bmp->Pixel(3, 1), 0xFF112233u);
  // Without the persistent cache the image shows but does not count as durable.
  EXPECT_FALSE(a.Outcomes[0].second);
  // There is no fixture here, so the test cleans up itself. The loader holds pointers to a and b,
  // and its callback refers to refreshes, so all of this must be done before these locals go out
  // of scope.
  UnregisterImageLoadClient(&a);
  UnregisterImageLoadClient(&b);
  StopViewerImageLoader();
  while (TThread::CheckSynchronize()) {
  }
}

TEST(ViewerImageLoaderHttp, NonImageTypesDecodeAnywayAndThePersistentCacheServesAgain) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  zef::test::html::THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  TBitmap png(5, 4);
  png.Canvas().Clear(0xFF445566);
  server.Routes("{\"/b\": {\"headers\": [[\"Content-Type\", \"text/html\"]], \"hex\": \"" +
                BytesToHex(png.EncodePng()) + "\"}, \"/s\": {\"headers\": [[\"Content-Type\", \"image/svg+xml\"]], "
                "\"body\": \"<svg xmlns='http://www.w3.org/2000/svg' width='12' height='9'/>\"}}");
  std::vector<std::string> lines;
  TScopedComponentLog log([&](const std::u16string&, const std::u16string& m) { lines.push_back(Utf16ToUtf8(m)); }, TScopedComponentLog::tlThisThread);
  // The setting is global and outlives the test, so it is replaced at the end. Otherwise later
  // tests would go on using a folder inside this test's temporary directory.
  zef::html::SetPersistentImageCacheDirectory(dir.File("cache"));
  const std::u16string url = Utf8ToUtf16(server.Url("/b"));
  TSizeF natural;
  bool durable = false;
  // The load step is called directly, without a running loader, so its log lines stay on this
  // thread. A null cancel query means that the load cannot be cancelled.
  TViewerBitmap bmp = LoadViewerImageBitmap(url, natural, durable, nullptr);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Pixel(2, 2), 0xFF445566u);
  EXPECT_TRUE(durable);
  ASSERT_GE(lines.size(), 2u);
  // The byte count at the end of the message varies, so just the start of the line is compared.
  EXPECT_EQ(lines[0].rfind("image resource non-image mime, decode anyway bytes=", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("durable=True contentType=text/html"), std::string::npos) << lines[1];
  // Again: from the persistent cache, no request.
  lines.clear();
  bmp = LoadViewerImageBitmap(url, natural, durable, nullptr);
  ASSERT_TRUE(bmp);
  EXPECT_TRUE(durable);
  // The count is still one after two loads, which shows that the second came from disk. It is
  // durable as well.
  EXPECT_EQ(server.Count("/b"), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("image persistent-cache hit bytes=", 0), 0u) << lines[0];
  // SVG by its content type.
  bmp = LoadViewerImageBitmap(Utf8ToUtf16(server.Url("/s")), natural, durable, nullptr);
  ASSERT_TRUE(bmp);
  // The size is the width and height given in the SVG itself, 12 x 9.
  EXPECT_EQ(natural.Width, 12);
  EXPECT_EQ(natural.Height, 9);
  zef::html::SetPersistentImageCacheDirectory("");
}

TEST(ViewerImageLoaderHttp, ReleasedDemandCancelsARunningFetch) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  zef::test::html::THtmlResourceServer server(dir.Path());
  ASSERT_FALSE(server.Port().empty());
  server.Routes("{\"/endless.png\": {\"headers\": [[\"Content-Type\", \"image/png\"]], \"endless\": true}}");
  StartViewerImageLoader({});
  TFakeViewport a;
  RegisterImageLoadClient(&a);
  const std::u16string url = Utf8ToUtf16(server.Url("/endless.png"));
  QueueViewerImageLoad(&a, url, false);
  // The release has to wait until the server has seen the request. Before that the key could be
  // dropped as stale, and no running fetch would be cancelled.
  ASSERT_TRUE(ServeUntil([&] { return server.Count("/endless.png") == 1; }));
  ReleaseAllRemoteImageDemand(a);
  // The body has no end, so the claim can go away only because the fetch is broken off.
  ASSERT_TRUE(ServeUntil([&] { return GetPendingImageLoadCount() == 0; }));
  // Cancelled, not failed: no back-off (a body past the size limit would have set one).
  EXPECT_EQ(ViewerImageCacheFigures().RetryBlocked, 0u);
  EXPECT_EQ(ViewerImageCacheFigures().Entries, 0u);
  UnregisterImageLoadClient(&a);
  StopViewerImageLoader();
  while (TThread::CheckSynchronize()) {
  }
}

TEST(ViewerImagePersistentWarmup, WarmsDistinctRemoteKeysFromTheDiskCache) {
  TTempDir dir;
  zef::html::SetPersistentImageCacheDirectory(dir.File("cache"));
  TBitmap png(6, 6);
  png.Canvas().Clear(0xFF808000);
  ASSERT_TRUE(zef::html::StorePersistentHtmlImage(u"https://img.example/w.png", u"https://img.example/w.png",
                                                  u"image/png", png.EncodePng()));
  // Storing does not decode the bytes, so a broken entry can get into the disk cache. It is
  // noticed when it is warmed.
  ASSERT_TRUE(zef::html::StorePersistentHtmlImage(u"https://img.example/bad.png", u"https://img.example/bad.png",
                                                  u"image/png", ToBytes("not a png")));
  // Without workers nothing else can bring an image into the memory cache, so what is found there
  // afterwards came from the warm-up.
  StartViewerImageLoader({.ThreadCount = 0});
  std::vector<THtmlBrowserPreloadHint> hints;
  for (const char16_t* u : {u"https://img.example/w.png", u"  https://img.example/w.png", u"https://img.example/bad.png",
                            u"https://img.example/none.png", u"local.png"}) {
    THtmlBrowserPreloadHint h;
    h.Kind = hbpkImage;
    h.Url = u;
    hints.push_back(h);
  }
  // Of five hints one counts: the second is the first again after trimming, bad.png does not
  // decode, none.png was not stored, and local.png is not remote. The misses are not queued for
  // loading either.
  EXPECT_EQ(WarmPersistentHtmlImagesForScene(hints, true), 1);
  const TBitmap* bmp = nullptr;
  EXPECT_TRUE(TryGetCachedViewerImage(u"https://img.example/w.png", bmp));
  EXPECT_EQ(GetPendingImageLoadCount(), 0);
  // The entry that did not decode is gone from the disk cache.
  TBytes bytes;
  std::u16string finalUrl, type;
  EXPECT_FALSE(zef::html::TryReadPersistentHtmlImage(u"https://img.example/bad.png", bytes, finalUrl, type));
  EXPECT_TRUE(WarmPersistentViewerImage(u"https://img.example/w.png"));  // already cached
  StopViewerImageLoader();
  zef::html::SetPersistentImageCacheDirectory("");
}
