/*
 * Runs image loads on worker threads and brings their results back to the viewers.
 * QueueViewerImageLoad claims a key and queues it, a worker takes it through
 * ProcessQueuedHtmlImageLoad, the bitmap goes into the shared image state, and refreshes and
 * outcomes are posted with TThread::ForceQueue. A key stays in Queued from its claim to its
 * outcome, which prevents double loads, and demand counts let a remote load be dropped once no
 * client wants it. The image lock guards claims, demand and the shared state; LiveLock guards the
 * clients and the keys awaiting a refresh. GState exists from start to stop, and the workers must
 * be joined before it is freed.
 */
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_imgload {

// A bounded queue of keys whose push and pop give up after a time-out.
class TImageKeyQueue {
 public:
  explicit TImageKeyQueue(size_t ADepth) : FDepth(ADepth) {}
  // On false the key was not queued, and the caller still has to undo its claim. A depth of N lets
  // N keys wait; the next push blocks until a pop or the time-out.
  bool Push(std::u16string AKey, std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    if (!FNotFull.wait_for(lock, ATimeout, [&] { return FItems.size() < FDepth; })) return false;
    FItems.push_back(std::move(AKey));
    FNotEmpty.notify_one();
    return true;
  }
  // Hands keys out in the order they came. On a time-out AKey is left as it was.
  bool Pop(std::u16string& AKey, std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    if (!FNotEmpty.wait_for(lock, ATimeout, [&] { return !FItems.empty(); })) return false;
    AKey = std::move(FItems.front());
    FItems.pop_front();
    FNotFull.notify_one();
    return true;
  }

 private:
  std::mutex FLock;
  // One condition for each direction, so a push wakes a waiting pop and a pop wakes a waiting
  // push. Each call changes the queue by one item, hence one wake-up is enough.
  std::condition_variable FNotEmpty, FNotFull;
  std::deque<std::u16string> FItems;
  size_t FDepth;
};

// The loader's own part of the image state: claims and demand (under the shared image lock),
// the queue, the workers, and the keys waiting for the main thread (under the live lock).
struct TState {
  THtmlImageLoaderOptions Options;
  // Keys claimed by a queued load, a running one or a warm-up; a further request for such a key is
  // not queued again.
  std::unordered_set<std::u16string> Queued;
  // How many clients want each remote key. An entry is erased when its last client lets go, so no
  // zero counts remain.
  std::unordered_map<std::u16string, int32_t> DemandCounts;
  TImageKeyQueue Queue{kViewerImageQueueDepth};
  // Guards Clients, LoadedKeys and RefreshQueued.
  std::mutex LiveLock;
  std::vector<IHtmlImageLoadClient*> Clients;
  std::unordered_set<std::u16string> LoadedKeys;
  // True while a ServeLoadedImages call is posted, so that images arriving close together share
  // one refresh.
  bool RefreshQueued = false;
  std::vector<std::thread> Workers;
  // Atomic because workers and running loads read it without a lock.
  std::atomic<bool> Terminated{false};
};

std::unique_ptr<TState> GState;

std::recursive_mutex& ImageLock() { return ViewerImageLock(); }

int64_t Now(TState& s) { return s.Options.Clock ? s.Options.Clock() : ViewerImageClockMs(); }

// The bitmap under the key with the header's natural size (the bitmap itself may already be
// downscaled), through the shared store.
bool StoreBitmap(const std::u16string& key, TViewerBitmap bmp, TSizeF natural) {
  return StoreDecodedViewerImageByKey(key, std::move(bmp), natural);
}

// Compares in place instead of folding a copy, as an inline key carries its whole payload and can
// be megabytes long.
bool IsInlineImageKey(std::u16string_view key) {
  constexpr std::u16string_view kData = u"data:image/";
  if (key.size() < kData.size()) return false;
  for (size_t i = 0; i < kData.size(); ++i)
    if ((key[i] >= u'A' && key[i] <= u'Z' ? key[i] + 32 : key[i]) != kData[i]) return false;
  return true;
}

bool IsCached(const std::u16string& key) { return ViewerImageState().DecodedImages.contains(key); }

// The caller holds the image lock. The block ends when the clock reaches the stored time, and the
// call that notices this removes the entry.
bool InBackOff(TState& s, const std::u16string& key) {
  auto& retry = ViewerImageState().RetryUntil;
  auto it = retry.find(key);
  if (it == retry.end()) return false;
  if (Now(s) < it->second) return true;
  retry.erase(it);
  return false;
}

// A repeated failure overwrites the old time, so the delay counts from the latest one. The caller
// holds the image lock.
void SetBackOff(TState& s, const std::u16string& key) {
  ViewerImageState().RetryUntil[key] = Now(s) + kViewerImageRetryDelayMs;
}

int32_t DemandOf(TState& s, const std::u16string& key) {
  auto it = s.DemandCounts.find(key);
  return it == s.DemandCounts.end() ? 0 : it->second;
}

void ServeLoadedImages() {
  if (!GState) return;
  std::vector<std::u16string> keys;
  {
    std::lock_guard lock(GState->LiveLock);
    keys.assign(GState->LoadedKeys.begin(), GState->LoadedKeys.end());
    // Keys and flag are cleared under the same lock that copied them; a key arriving afterwards
    // therefore posts a refresh of its own.
    GState->LoadedKeys.clear();
    GState->RefreshQueued = false;
  }
  // The set has no defined order, so sorting gives the callback a repeatable one. The callback
  // runs with LiveLock released.
  std::sort(keys.begin(), keys.end());
  if (!keys.empty() && GState->Options.RefreshLoadedImages) GState->Options.RefreshLoadedImages(keys);
}

// Ends a request that will not reach a worker: the demand is dropped at once, while the outcome is
// posted and arrives later.
void FinishFailed(IHtmlImageLoadClient* client, const std::u16string& key, bool remote, bool report) {
  if (remote) ReleaseRemoteImageDemand(*client, key);
  if (report) QueueRemoteImageLoadResult(key, false);
}

// The time-out on Pop lets an idle worker look at Terminated again. An empty key is merely a
// wake-up from StopViewerImageLoader.
void WorkerLoop(TState* s) {
  while (!s->Terminated.load()) {
    std::u16string key;
    const bool got = s->Queue.Pop(key, std::chrono::milliseconds(kViewerImageQueueTimeoutMs));
    // Checked again after the wait, so keys left in the queue are not loaded while stopping.
    if (s->Terminated.load()) break;
    if (got && !key.empty()) ProcessQueuedHtmlImageLoad(key);
  }
}

}  // namespace zef::html::detail_imgload

using namespace zef::html::detail_imgload;

// A second start changes nothing and drops its options. The threads come last because they use
// GState and its options at once.
void StartViewerImageLoader(THtmlImageLoaderOptions AOptions) {
  if (GState) return;
  GState = std::make_unique<TState>();
  GState->Options = std::move(AOptions);
  SetPersistentViewerImageLoader(WarmPersistentViewerImage);
  InstallNestedSceneBuilder();
  for (int32_t i = 0; i < GState->Options.ThreadCount; ++i) GState->Workers.emplace_back(WorkerLoop, GState.get());
}

void StopViewerImageLoader() {
  if (!GState) return;
  // The order matters: the flag makes running loads cancel, the empty keys wake idle workers, and
  // only after the joins is it certain that no worker touches the state freed below.
  GState->Terminated = true;
  // One wake-up per worker. If a push times out on a full queue, the workers still see the flag
  // after their next Pop.
  for (size_t i = 0; i < GState->Workers.size(); ++i)
    GState->Queue.Push(std::u16string(), std::chrono::milliseconds(kViewerImageQueueTimeoutMs));
  for (std::thread& t : GState->Workers) t.join();
  // Queued hand-overs must not run against freed state.
  TThread::RemoveQueuedEvents(GState.get());
  SetPersistentViewerImageLoader(nullptr);
  GState.reset();
  // Cleared after the joins, since a worker finishing late could otherwise store into the fresh
  // state.
  ResetViewerImageState();
  ClearViewerSceneCaches();
}

bool ViewerImageLoaderRunning() { return GState != nullptr; }

// The list holds plain pointers and owns nothing, so a client has to unregister before it is
// destroyed. Registering twice adds it once.
void RegisterImageLoadClient(IHtmlImageLoadClient* AClient) {
  if (!GState || !AClient) return;
  std::lock_guard lock(GState->LiveLock);
  if (std::find(GState->Clients.begin(), GState->Clients.end(), AClient) == GState->Clients.end())
    GState->Clients.push_back(AClient);
}

void UnregisterImageLoadClient(IHtmlImageLoadClient* AClient) {
  if (!GState || !AClient) return;
  // Dropping the demand first allows loads that only this client wanted to be discarded or
  // cancelled.
  ReleaseAllRemoteImageDemand(*AClient);
  std::lock_guard lock(GState->LiveLock);
  std::erase(GState->Clients, AClient);
}

void QueueViewerImageLoad(IHtmlImageLoadClient* AClient, const std::u16string& AUrl, bool AReportOutcome) {
  // In capture snapshot mode the request is ignored and no outcome is reported.
  if (!GState || !AClient || AClient->ImageCaptureSnapshotMode()) return;
  TState& s = *GState;
  if (AClient->ImageAsyncRefreshSuspended())
    LogViewerImage("image load queued during batch/capture: " + ViewerLogUrl(AUrl));
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return;
  const bool remote = IsRemoteImageUrl(key);
  // Web documents get no local images: the request fails at once and nothing is read.
  if (!IsImageAllowedForDocument(AClient->ImageDocumentBaseUrl(), key)) {
    if (AReportOutcome) QueueRemoteImageLoadResult(key, false);
    return;
  }
  // Demand has to be in place before the key is queued, because a worker discards a remote key
  // that nobody wants.
  if (remote) RetainRemoteImageDemand(*AClient, key);
  bool cached = false, queued = false, deferred = false;
  {
    // Checking and claiming under one lock ensures that of two simultaneous requests just one
    // queues the key.
    std::lock_guard lock(ImageLock());
    // A remote request that wants an outcome is loaded even when the bitmap is in memory, because
    // success there also requires the bytes to be in the persistent cache.
    cached = IsCached(key) && !(remote && AReportOutcome);
    queued = s.Queued.count(key) > 0;
    if (!cached && !queued) {
      if (InBackOff(s, key))
        deferred = true;
      else
        s.Queued.insert(key);
    }
  }
  if (cached) {
    if (remote) ReleaseRemoteImageDemand(*AClient, key);
    return;
  }
  // The load already under way serves this request too: its outcome goes to all registered clients
  // and releases their demand.
  if (queued) return;
  if (deferred) {
    FinishFailed(AClient, key, remote, AReportOutcome);
    return;
  }
  // This can block the caller for the whole time-out, so it runs without the image lock, which
  // workers need to finish their loads and make room.
  if (!s.Queue.Push(key, std::chrono::milliseconds(kViewerImageQueueTimeoutMs))) {
    {
      std::lock_guard lock(ImageLock());
      // Without this the key would count as queued for good and could not be requested again. No
      // back-off is set, so the next request may try at once.
      s.Queued.erase(key);
    }
    LogViewerImage("image queue full, request deferred: " + ViewerLogUrl(key));
    FinishFailed(AClient, key, remote, AReportOutcome);
  }
}

// The bitmap is lent, not handed over: the cache still owns it, so the pointer is good only as
// long as the entry stays.
bool TryGetCachedViewerImage(const std::u16string& AUrl, const TBitmap*& ABitmap) {
  ABitmap = nullptr;
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return false;
  std::lock_guard lock(ImageLock());
  THtmlViewerImageState& st = ViewerImageState();
  auto it = st.DecodedImages.find(key);
  if (it == st.DecodedImages.end()) return false;
  TouchViewerImageCacheKey(key);
  ABitmap = it->second.get();
  return ABitmap != nullptr;
}

// Counts running loads and warm-ups as well as the keys still waiting.
int32_t GetPendingImageLoadCount() {
  if (!GState) return 0;
  std::lock_guard lock(ImageLock());
  return static_cast<int32_t>(GState->Queued.size());
}

void ProcessQueuedHtmlImageLoad(const std::u16string& AKey) {
  if (!GState) return;
  TState& s = *GState;
  const bool remote = IsRemoteImageUrl(AKey);
  TViewerBitmap bmp;
  try {
    if (remote) {
      bool stale = false;
      {
        std::lock_guard lock(ImageLock());
        // Test and release share one lock. A client that adds demand earlier is seen here; one
        // that comes later finds the key unclaimed and queues it anew.
        if (DemandOf(s, AKey) <= 0) {
          s.Queued.erase(AKey);
          stale = true;
        }
      }
      if (stale) {
        LogViewerImage("discarded stale queued image before fetch: " + ViewerLogUrl(AKey));
        return;
      }
    }
    std::atomic<bool> cancelled{false};
    // Polled while the load runs. A local or inline load is cancelled only by stopping, a remote
    // one also when its demand falls to zero.
    const TViewerImageCancelQuery isCancelled = [&]() {
      // Stopping the loader cancels running fetches, so that joining the workers does not wait.
      if (s.Terminated.load()) {
        cancelled = true;
        return true;
      }
      if (!remote) return false;
      std::lock_guard lock(ImageLock());
      if (DemandOf(s, AKey) > 0) return false;
      cancelled = true;
      return true;
    };
    TSizeF natural;
    bool durable = false;
    try {
      bmp = s.Options.Load ? s.Options.Load(AKey, natural, durable, isCancelled)
                           : LoadViewerImageBitmap(AKey, natural, durable, isCancelled);
    } catch (const std::exception& e) {
      // An exception is treated like an empty result, so both take the same failure path below,
      // back-off included.
      LogViewerImage(std::string("image queue load exception: ") + ViewerExceptionClassName(e) + ": " + e.what() +
                     " url=" + ViewerLogUrl(AKey));
      bmp = nullptr;
    }
    // A cancelled load is not a failure and sets no back-off. If the bitmap was finished anyway,
    // it is kept.
    if (cancelled && !bmp) {
      bool again = false;
      {
        std::lock_guard lock(ImageLock());
        s.Queued.erase(AKey);
        // A client may have asked again during the cancellation. It found the key claimed and did
        // not queue it, so that has to be done here.
        if (DemandOf(s, AKey) > 0) {
          s.Queued.insert(AKey);
          again = true;
        }
      }
      if (again && !s.Queue.Push(AKey, std::chrono::milliseconds(kViewerImageQueueTimeoutMs))) {
        {
          std::lock_guard lock(ImageLock());
          s.Queued.erase(AKey);
        }
        QueueRemoteImageLoadResult(AKey, false);
      }
      return;
    }
    bool isCached = false, brokenNow = false;
    {
      std::lock_guard lock(ImageLock());
      // The claim ends under the same lock that records the result, so no other thread finds the
      // key neither queued nor settled.
      s.Queued.erase(AKey);
      // Recorded even when the bitmap itself is dropped below as a duplicate.
      if (bmp && natural.Width > 0 && natural.Height > 0) {
        bool changed = false;
        StoreImageNaturalSize(AKey, natural, changed);
      }
      if (!bmp || IsCached(AKey)) {
        if (!bmp && !cancelled) {
          SetBackOff(s, AKey);
          // A missing or undecodable file or inline picture is broken, not pending: the viewers lay
          // it out again once, as for an arrived one.
          brokenNow = (IsLocalImageUrl(AKey) || IsInlineImageKey(AKey)) && MarkLocalImageLoadFailed(AKey);
          LogViewerImage("image load returned nil: " + ViewerLogUrl(AKey));
        }
        // Reached with a bitmap when another path stored the key first: the existing entry stays,
        // the new copy is dropped, and the load still counts as cached. It must be read before bmp
        // is cleared.
        isCached = bmp && IsCached(AKey);
        bmp = nullptr;
      } else {
        isCached = StoreBitmap(AKey, std::move(bmp), natural);
        LogViewerImage("image cached: " + ViewerLogUrl(AKey));
      }
    }
    // A remote image that is in memory but could not be kept on disk is refreshed on screen, yet
    // its outcome is reported as failed.
    const bool succeeded = isCached && (!remote || durable);
    {
      std::lock_guard lock(s.LiveLock);
      if (isCached || brokenNow) s.LoadedKeys.insert(AKey);
      if (!s.LoadedKeys.empty() && !s.RefreshQueued) {
        s.RefreshQueued = true;
        // Posted under the address of the state, by which StopViewerImageLoader removes calls that
        // have not run yet.
        TThread::ForceQueue(&s, ServeLoadedImages);
      }
    }
    QueueRemoteImageLoadResult(AKey, succeeded);
  } catch (const std::exception& e) {
    bmp = nullptr;
    LogViewerImage(std::string("image queue outer exception: ") + ViewerExceptionClassName(e) + ": " + e.what() +
                   " url=" + ViewerLogUrl(AKey));
    {
      std::lock_guard lock(ImageLock());
      // Releases the claim after an unexpected exception too, and the back-off prevents an
      // immediate repeat.
      s.Queued.erase(AKey);
      SetBackOff(s, AKey);
    }
    QueueRemoteImageLoadResult(AKey, false);
  }
}

void QueueRemoteImageLoadResult(const std::u16string& AKey, bool ASucceeded) {
  if (!GState) return;
  TThread::ForceQueue(GState.get(), [AKey, ASucceeded]() {
    if (!GState) return;
    std::vector<IHtmlImageLoadClient*> clients;
    {
      std::lock_guard lock(GState->LiveLock);
      // Copied so that LiveLock is not held while the clients' outcome code runs.
      clients = GState->Clients;
    }
    for (IHtmlImageLoadClient* c : clients) {
      // Released before the outcome is delivered: if the client asks for the key again from there,
      // its new demand is not taken away.
      ReleaseRemoteImageDemand(*c, AKey);
      c->RemoteImageLoadOutcome(AKey, ASucceeded);
    }
  });
}

// The client's own key set makes it count once: two requests by one client give 1, requests by two
// clients give 2.
void RetainRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey) {
  if (!GState || AKey.empty() || !IsRemoteImageUrl(AKey) || AClient.RemoteImageDemandKeys.count(AKey)) return;
  AClient.RemoteImageDemandKeys.insert(AKey);
  std::lock_guard lock(ImageLock());
  ++GState->DemandCounts[AKey];
}

void ReleaseRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey) {
  // Only a key this client really held lowers the count, so releasing twice does no harm.
  if (!GState || !AClient.RemoteImageDemandKeys.erase(AKey)) return;
  std::lock_guard lock(ImageLock());
  auto it = GState->DemandCounts.find(AKey);
  if (it == GState->DemandCounts.end()) return;
  if (it->second > 1)
    --it->second;
  else
    GState->DemandCounts.erase(it);
}

void ReleaseAllRemoteImageDemand(IHtmlImageLoadClient& AClient) {
  // Works on a copy because each release erases from the set being walked.
  const std::vector<std::u16string> keys(AClient.RemoteImageDemandKeys.begin(), AClient.RemoteImageDemandKeys.end());
  for (const std::u16string& k : keys) ReleaseRemoteImageDemand(AClient, k);
  // Also empties the set when the loader is stopped, as the release then returns before erasing.
  AClient.RemoteImageDemandKeys.clear();
}

int32_t RemoteImageDemandCount(const std::u16string& AKey) {
  if (!GState) return 0;
  std::lock_guard lock(ImageLock());
  return DemandOf(*GState, AKey);
}

// Decodes on the calling thread and stores the file's picture under the key of AUrl, not under
// that of the file. Any failure returns false and stores nothing.
bool RegisterLocalImage(const std::u16string& AUrl, const std::string& AFileName) {
  if (!GState) return false;
  const std::u16string key = ViewerImageKey(AUrl);
  const std::string path = ViewerLocalImagePath(Utf8ToUtf16(AFileName));
  if (key.empty() || path.empty()) return false;
  TSizeF natural;
  bool durable = false;
  TViewerBitmap bmp;
  try {
    bmp = LoadViewerImageBitmap(Utf8ToUtf16(path), natural, durable, nullptr);
  } catch (const std::exception&) {
    return false;
  }
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) return false;
  bool result = false;
  {
    std::lock_guard lock(ImageLock());
    result = StoreBitmap(key, std::move(bmp), natural);
    GState->Queued.erase(key);
  }
  // Called directly rather than posted, and after the image lock is released.
  if (result && GState->Options.RefreshLoadedImages) GState->Options.RefreshLoadedImages({key});
  return result;
}

// Fills the memory cache from the persistent one without using the network. True means the bitmap
// is in memory on return; false also covers a key another load has claimed.
bool WarmPersistentViewerImage(const std::u16string& AUrl) {
  if (!GState) return false;
  TState& s = *GState;
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty() || !IsRemoteImageUrl(key)) return false;
  {
    std::lock_guard lock(ImageLock());
    if (IsCached(key)) return true;
    if (s.Queued.count(key)) return false;
    s.Queued.insert(key);
  }
  // Every failing exit after the claim has to call this, or the key would stay blocked for later
  // requests.
  const auto unclaim = [&]() {
    std::lock_guard lock(ImageLock());
    s.Queued.erase(key);
  };
  TBytes bytes;
  std::u16string finalUrl, contentType;
  TViewerBitmap bmp;
  TSizeF natural;
  if (zef::html::TryReadPersistentHtmlImage(key, bytes, finalUrl, contentType)) {
    try {
      if (IsSvgImageResource(contentType, finalUrl)) {
        bmp = RasterizeSvgBytes(bytes);
        if (bmp) natural = {float(bmp->Width()), float(bmp->Height())};
      }
      // Covers raster images as well as bytes marked as SVG that did not rasterise.
      if (!bmp) bmp = DecodeViewerImageBytes(bytes, natural);
    } catch (const std::exception&) {
      // The unreadable entry is removed, so that a later request fetches the image afresh.
      zef::html::RemovePersistentHtmlImage(key);
      unclaim();
      return false;
    }
  }
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) {
    unclaim();
    return false;
  }
  std::lock_guard lock(ImageLock());
  s.Queued.erase(key);
  // Checked again because the key may have been stored while the lock was free for decoding; the
  // entry already there is kept.
  if (!IsCached(key)) StoreBitmap(key, std::move(bmp), natural);
  return true;
}

// All figures are taken under one lock and so belong to the same moment. RetryBlocked includes
// expired delays whose keys have not been asked for since.
THtmlImageCacheFigures ViewerImageCacheFigures() {
  THtmlImageCacheFigures f;
  if (!GState) return f;
  std::lock_guard lock(ImageLock());
  const THtmlViewerImageState& st = ViewerImageState();
  f.Entries = st.DecodedImages.size();
  for (const auto& [key, bmp] : st.DecodedImages) f.Bytes += ViewerBitmapByteSize(bmp.get());
  f.Queued = GState->Queued.size();
  f.RetryBlocked = st.RetryUntil.size();
  return f;
}
