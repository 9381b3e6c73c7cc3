/*
 * Loads viewer images on worker threads and keeps the bitmaps in a memory cache that drops the
 * least recently used ones. QueueViewerImageLoad claims a key in Queued and pushes it; a worker
 * takes it to ProcessQueuedHtmlImageLoad, which loads and caches the image and hands refreshes and
 * outcomes over through TThread::ForceQueue. Demand counts tell whether a remote image is still
 * wanted, and a failed load blocks its key for a while. The shared state lives in GState from
 * start to stop: the image lock guards the cache side, the live lock the clients and finished
 * keys.
 */
#include "htmlviewer/viewer/uHtmlViewerImageLoader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"
#include "htmlviewer/viewer/uHtmlViewerImageLog.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_imgload {

// A bounded queue of keys whose push and pop give up after a time-out.
class TImageKeyQueue {
 public:
  explicit TImageKeyQueue(size_t ADepth) : FDepth(ADepth) {}
  bool Push(std::u16string AKey, std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    // The wait gives the lock up, so a Pop can make room meanwhile. False means the key was not
    // queued and the caller must undo its claim.
    if (!FNotFull.wait_for(lock, ATimeout, [&] { return FItems.size() < FDepth; })) return false;
    FItems.push_back(std::move(AKey));
    FNotEmpty.notify_one();
    return true;
  }
  bool Pop(std::u16string& AKey, std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    // On a time-out AKey stays as it was.
    if (!FNotEmpty.wait_for(lock, ATimeout, [&] { return !FItems.empty(); })) return false;
    AKey = std::move(FItems.front());
    FItems.pop_front();
    FNotFull.notify_one();
    return true;
  }

 private:
  std::mutex FLock;
  std::condition_variable FNotEmpty, FNotFull;
  std::deque<std::u16string> FItems;
  size_t FDepth;
};

// Options are read by the workers without a lock, so they have to be in place before the first
// worker starts.
struct TState {
  THtmlImageLoaderOptions Options;
  // The image lock: the cache, sizes, recency, claims, demand and back-off.
  std::recursive_mutex ImageLock;
  std::unordered_map<std::u16string, TViewerBitmap> Cache;
  // Keyed by address: an entry must go together with its bitmap, or a later bitmap at the same
  // address would inherit a wrong size.
  std::unordered_map<const TBitmap*, TViewerImageSize> BitmapSizes;
  // Sizes stay when Trim drops the bitmap, so an image's natural size remains known after
  // eviction.
  std::unordered_map<std::u16string, THtmlImageNaturalSize> NaturalSizes;
  int64_t NaturalSizeRevision = 0;
  std::list<std::u16string> Order;  // oldest first
  // List iterators stay valid while other entries come and go, which lets Touch move a key without
  // searching the list.
  std::unordered_map<std::u16string, std::list<std::u16string>::iterator> OrderPos;
  int64_t CacheBytes = 0;
  // Claims, from the request to the end of the load; a key a worker has already taken from the
  // queue is still in here.
  std::unordered_set<std::u16string> Queued;
  std::unordered_map<std::u16string, int32_t> DemandCounts;
  // The time, as Now counts it, before which a failed key is not tried again.
  std::unordered_map<std::u16string, int64_t> RetryAfter;
  std::atomic<int64_t> Generation{0};
  TImageKeyQueue Queue{kViewerImageQueueDepth};
  // The live lock: registered viewports and the keys waiting for the refresh.
  std::mutex LiveLock;
  std::vector<IHtmlImageLoadClient*> Clients;
  std::unordered_set<std::u16string> LoadedKeys;
  bool RefreshQueued = false;
  std::vector<std::thread> Workers;
  std::atomic<bool> Terminated{false};
};

std::unique_ptr<TState> GState;

// An installed Clock must count nanoseconds like the steady clock, since the retry delay is added
// in that unit.
int64_t Now(TState& s) {
  if (s.Options.Clock) return s.Options.Clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Counts 4 bytes a pixel: 800 by 600 gives 1,920,000. A null bitmap counts 0.
int64_t BitmapBytes(const TViewerBitmap& b) {
  return b ? int64_t(std::max(b->Width(), 1)) * std::max(b->Height(), 1) * 4 : 0;
}

// Under the image lock from here on.
void Touch(TState& s, const std::u16string& key) {
  if (auto it = s.OrderPos.find(key); it != s.OrderPos.end()) s.Order.erase(it->second);
  s.OrderPos[key] = s.Order.insert(s.Order.end(), key);
}

// Leaves the key's place in Order alone: Trim has already removed it, and StoreBitmap renews it
// with Touch. The size entry is erased first, while the bitmap's address can still be read from
// the cache entry.
void RemoveCached(TState& s, const std::u16string& key) {
  if (auto it = s.Cache.find(key); it != s.Cache.end()) {
    s.CacheBytes -= BitmapBytes(it->second);
    s.BitmapSizes.erase(it->second.get());
    s.Cache.erase(it);
  }
}

// Drops the oldest keys until both limits hold. A bitmap that exceeds the byte limit by itself is
// dropped too, even if it was stored a moment ago.
void Trim(TState& s) {
  while (!s.Order.empty() && (s.Order.size() > kViewerImageCacheEntries || s.CacheBytes > kViewerImageCacheBytes)) {
    // Copied, because pop_front destroys the string that is still needed below.
    const std::u16string key = s.Order.front();
    s.Order.pop_front();
    s.OrderPos.erase(key);
    RemoveCached(s, key);
  }
}

void StoreNatural(TState& s, const std::u16string& key, TViewerImageSize size) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (key.empty() || !(size.Width > 0) || !(size.Height > 0)) return;
  auto it = s.NaturalSizes.find(key);
  // A difference of up to 0.01 counts as the same size and does not raise the revision: 100
  // against 100.005 keeps the old entry.
  if (it != s.NaturalSizes.end() && std::abs(it->second.Size.Width - size.Width) <= 0.01f &&
      std::abs(it->second.Size.Height - size.Height) <= 0.01f)
    return;
  s.NaturalSizes[key] = {size, ++s.NaturalSizeRevision};
}

// Stores a fresh bitmap under the key (replacing any); true when it is still cached after trimming.
bool StoreBitmap(TState& s, const std::u16string& key, TViewerBitmap bmp, TViewerImageSize natural) {
  // The replaced bitmap's bytes are taken off first, otherwise they would stay in CacheBytes for
  // good.
  RemoveCached(s, key);
  s.CacheBytes += BitmapBytes(bmp);
  // The address has to be read before the bitmap is moved into the cache.
  if (natural.Width > 0 && natural.Height > 0) s.BitmapSizes[bmp.get()] = natural;
  s.Cache[key] = std::move(bmp);
  StoreNatural(s, key, natural);
  s.RetryAfter.erase(key);
  // Touch comes before Trim, so the new key is the last candidate for eviction.
  Touch(s, key);
  Trim(s);
  return s.Cache.count(key) > 0;
}

// An expired entry is erased when it is looked at, which makes the key loadable again.
bool InBackOff(TState& s, const std::u16string& key) {
  auto it = s.RetryAfter.find(key);
  if (it == s.RetryAfter.end()) return false;
  if (Now(s) < it->second) return true;
  s.RetryAfter.erase(it);
  return false;
}

int32_t DemandOf(TState& s, const std::u16string& key) {
  auto it = s.DemandCounts.find(key);
  return it == s.DemandCounts.end() ? 0 : it->second;
}

// Hands the finished keys to the refresh callback in one batch. The flag is reset under the same
// lock that empties the set, so a key finished afterwards queues a new run. The callback runs
// outside the lock and may call the loader again.
void ServeLoadedImages() {
  if (!GState) return;
  std::vector<std::u16string> keys;
  {
    std::lock_guard lock(GState->LiveLock);
    keys.assign(GState->LoadedKeys.begin(), GState->LoadedKeys.end());
    GState->LoadedKeys.clear();
    GState->RefreshQueued = false;
  }
  // The set has no order of its own; sorting gives the callback a repeatable one.
  std::sort(keys.begin(), keys.end());
  if (!keys.empty() && GState->Options.RefreshLoadedImages) GState->Options.RefreshLoadedImages(keys);
}

// Ends a request that reaches no worker: the client's demand is given back at once, while the
// outcome is queued and goes to the registered clients.
void FinishFailed(IHtmlImageLoadClient* client, const std::u16string& key, bool remote, bool report) {
  if (remote) ReleaseRemoteImageDemand(*client, key);
  if (report) QueueRemoteImageLoadResult(key, false);
}

// The time-out on Pop lets an idle worker look at Terminated regularly. Empty keys are wake-up
// calls from StopViewerImageLoader and are not loaded.
void WorkerLoop(TState* s) {
  while (!s->Terminated.load()) {
    std::u16string key;
    const bool got = s->Queue.Pop(key, std::chrono::milliseconds(kViewerImageQueueTimeoutMs));
    if (s->Terminated.load()) break;
    if (got && !key.empty()) ProcessQueuedHtmlImageLoad(key);
  }
}

}  // namespace zef::html::detail_imgload

using namespace zef::html::detail_imgload;

void StartViewerImageLoader(THtmlImageLoaderOptions AOptions) {
  // A second start while the loader runs does nothing, and its options are dropped.
  if (GState) return;
  GState = std::make_unique<TState>();
  GState->Options = std::move(AOptions);
  for (int32_t i = 0; i < GState->Options.ThreadCount; ++i) GState->Workers.emplace_back(WorkerLoop, GState.get());
}

void StopViewerImageLoader() {
  if (!GState) return;
  // The flag is set before the empty keys go out, so a worker woken by one sees it and leaves.
  GState->Terminated = true;
  // One wake-up per worker. If a push times out on a full queue, the worker still ends, because it
  // checks the flag after its next Pop.
  for (size_t i = 0; i < GState->Workers.size(); ++i)
    GState->Queue.Push(std::u16string(), std::chrono::milliseconds(kViewerImageQueueTimeoutMs));
  for (std::thread& t : GState->Workers) t.join();
  // Queued hand-overs must not run against freed state.
  TThread::RemoveQueuedEvents(GState.get());
  GState.reset();
}

bool ViewerImageLoaderRunning() { return GState != nullptr; }

void RegisterImageLoadClient(IHtmlImageLoadClient* AClient) {
  if (!GState || !AClient) return;
  std::lock_guard lock(GState->LiveLock);
  // A client registered twice is kept once, so it gets an outcome once.
  if (std::find(GState->Clients.begin(), GState->Clients.end(), AClient) == GState->Clients.end())
    GState->Clients.push_back(AClient);
}

void UnregisterImageLoadClient(IHtmlImageLoadClient* AClient) {
  if (!GState || !AClient) return;
  // Demand is given back first, under the image lock, which is released before the live lock is
  // taken.
  ReleaseAllRemoteImageDemand(*AClient);
  std::lock_guard lock(GState->LiveLock);
  std::erase(GState->Clients, AClient);
}

// Requests an image and returns without waiting for the load. A request ends as cached, already
// claimed, in back-off, refused for the document or pushed to the queue; the demand taken for a
// remote key is given back at once in the cases where no load will report it later.
void QueueViewerImageLoad(IHtmlImageLoadClient* AClient, const std::u16string& AUrl, bool AReportOutcome) {
  if (!GState || !AClient || AClient->ImageCaptureSnapshotMode()) return;
  TState& s = *GState;
  // This is logged only; the request goes on as usual.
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
  // Demand has to be in place before the key can reach a worker, which discards a remote key
  // without demand.
  if (remote) RetainRemoteImageDemand(*AClient, key);
  bool cached = false, queued = false, deferred = false;
  {
    std::lock_guard lock(s.ImageLock);
    // A remote request that wants an outcome goes through the queue even if the bitmap is cached,
    // so that a worker reports to it.
    cached = s.Cache.count(key) > 0 && !(remote && AReportOutcome);
    // Looking up and claiming happen under one lock, so two callers cannot both claim the key and
    // load it twice.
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
  // The load under way serves this request too; the demand retained above is given back when its
  // outcome is delivered.
  if (queued) return;
  if (deferred) {
    FinishFailed(AClient, key, remote, AReportOutcome);
    return;
  }
  // Pushed without the image lock: the push may wait for room, and the workers need that lock to
  // finish their loads. If it fails the claim is withdrawn, or later requests would take the key
  // for queued.
  if (!s.Queue.Push(key, std::chrono::milliseconds(kViewerImageQueueTimeoutMs))) {
    {
      std::lock_guard lock(s.ImageLock);
      s.Queued.erase(key);
    }
    LogViewerImage("image queue full, request deferred: " + ViewerLogUrl(key));
    FinishFailed(AClient, key, remote, AReportOutcome);
  }
}

bool TryGetCachedViewerImage(const std::u16string& AUrl, TViewerBitmap& ABitmap) {
  ABitmap = nullptr;
  if (!GState) return false;
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return false;
  std::lock_guard lock(GState->ImageLock);
  auto it = GState->Cache.find(key);
  if (it == GState->Cache.end()) return false;
  // A hit makes the key the newest one, which keeps images in use from being trimmed.
  Touch(*GState, key);
  ABitmap = it->second;
  return true;
}

bool TryGetImageNaturalSize(const std::u16string& AUrl, TViewerImageSize& ASize) {
  ASize = {};
  if (!GState) return false;
  const std::u16string key = ViewerImageKey(AUrl);
  std::lock_guard lock(GState->ImageLock);
  auto it = GState->NaturalSizes.find(key);
  if (it == GState->NaturalSizes.end()) return false;
  ASize = it->second.Size;
  return true;
}

int32_t GetPendingImageLoadCount() {
  if (!GState) return 0;
  std::lock_guard lock(GState->ImageLock);
  // Includes keys being loaded at the moment, not just those waiting in the queue.
  return static_cast<int32_t>(GState->Queued.size());
}

int64_t ViewerImageGeneration() { return GState ? GState->Generation.load() : 0; }
void RaiseViewerImageGeneration() {
  if (GState) GState->Generation.fetch_add(1);
}

// Loads one claimed key and settles its claim. A remote key nobody wants any more is dropped, a
// cancelled load is either dropped or queued again, a failure starts the back-off, and a success
// is cached and announced.
void ProcessQueuedHtmlImageLoad(const std::u16string& AKey) {
  if (!GState) return;
  TState& s = *GState;
  const bool remote = IsRemoteImageUrl(AKey);
  TViewerBitmap bmp;
  try {
    if (remote) {
      bool stale = false;
      {
        std::lock_guard lock(s.ImageLock);
        // Demand is tested and the claim dropped under one lock; a request that comes later finds
        // no claim and makes its own.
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
    // Asked by the load while it runs. It records its answer in cancelled, so that a null bitmap
    // after a cancel can be told from a failed load. A local image is cancelled just by stopping
    // the loader.
    const TViewerImageCancelQuery isCancelled = [&]() {
      // Stopping the loader cancels running fetches, so that joining the workers does not wait.
      if (s.Terminated.load()) {
        cancelled = true;
        return true;
      }
      if (!remote) return false;
      std::lock_guard lock(s.ImageLock);
      if (DemandOf(s, AKey) > 0) return false;
      cancelled = true;
      return true;
    };
    TViewerImageSize natural;
    bool durable = false;
    try {
      bmp = s.Options.Load ? s.Options.Load(AKey, natural, durable, isCancelled)
                           : LoadViewerImageBitmap(AKey, natural, durable, isCancelled);
    } catch (const std::exception& e) {
      LogViewerImage(std::string("image queue load exception: ") + ViewerExceptionClassName(e) + ": " + e.what() +
                     " url=" + ViewerLogUrl(AKey));
      // An exception from the load is treated like a null bitmap and starts the same back-off.
      bmp = nullptr;
    }
    if (cancelled && !bmp) {
      bool again = false;
      {
        std::lock_guard lock(s.ImageLock);
        s.Queued.erase(AKey);
        // Demand may have returned after the cancel. That request found the key claimed and pushed
        // nothing, so the key is claimed and queued again here; otherwise the request would wait
        // for a load that does not come.
        if (DemandOf(s, AKey) > 0) {
          s.Queued.insert(AKey);
          again = true;
        }
      }
      if (again && !s.Queue.Push(AKey, std::chrono::milliseconds(kViewerImageQueueTimeoutMs))) {
        {
          std::lock_guard lock(s.ImageLock);
          s.Queued.erase(AKey);
        }
        QueueRemoteImageLoadResult(AKey, false);
      }
      return;
    }
    bool isCached = false;
    {
      std::lock_guard lock(s.ImageLock);
      s.Queued.erase(AKey);
      if (bmp && natural.Width > 0 && natural.Height > 0) StoreNatural(s, AKey, natural);
      // If the key was cached meanwhile, for instance by RegisterLocalImage, that bitmap stays and
      // the fresh one is dropped.
      if (!bmp || s.Cache.count(AKey)) {
        if (!bmp && !cancelled) {
          s.RetryAfter[AKey] = Now(s) + kViewerImageRetryDelayNs;
          LogViewerImage("image load returned nil: " + ViewerLogUrl(AKey));
        }
        isCached = bmp && s.Cache.count(AKey);
        bmp = nullptr;
      } else {
        // Can be false for a fresh bitmap, when trimming dropped it at once.
        isCached = StoreBitmap(s, AKey, std::move(bmp), natural);
        LogViewerImage("image cached: " + ViewerLogUrl(AKey));
      }
    }
    // A remote image must also be durable to count as a success. One that is just in memory is
    // still refreshed on screen but reported as failed.
    const bool succeeded = isCached && (!remote || durable);
    {
      std::lock_guard lock(s.LiveLock);
      if (isCached) s.LoadedKeys.insert(AKey);
      // One queued run serves the keys that finish before it starts: three loads in a row give one
      // refresh with three keys.
      if (!s.LoadedKeys.empty() && !s.RefreshQueued) {
        s.RefreshQueued = true;
        // Queued under the state's address, the same one StopViewerImageLoader uses to remove
        // events still waiting.
        TThread::ForceQueue(&s, ServeLoadedImages);
      }
    }
    QueueRemoteImageLoadResult(AKey, succeeded);
  } catch (const std::exception& e) {
    bmp = nullptr;
    LogViewerImage(std::string("image queue outer exception: ") + ViewerExceptionClassName(e) + ": " + e.what() +
                   " url=" + ViewerLogUrl(AKey));
    {
      std::lock_guard lock(s.ImageLock);
      // The claim is dropped on this path too, or the key could not be requested again.
      s.Queued.erase(AKey);
      s.RetryAfter[AKey] = Now(s) + kViewerImageRetryDelayNs;
    }
    QueueRemoteImageLoadResult(AKey, false);
  }
}

void QueueRemoteImageLoadResult(const std::u16string& AKey, bool ASucceeded) {
  if (!GState) return;
  // The key and result are captured by value, since the caller's are gone when the event runs.
  TThread::ForceQueue(GState.get(), [AKey, ASucceeded]() {
    if (!GState) return;
    std::vector<IHtmlImageLoadClient*> clients;
    {
      std::lock_guard lock(GState->LiveLock);
      // The list is copied so that the calls below run without the live lock and a client may
      // register or unregister during them.
      clients = GState->Clients;
    }
    for (IHtmlImageLoadClient* c : clients) {
      // Demand is released before the callback, so a new request made inside it keeps the demand
      // it takes.
      ReleaseRemoteImageDemand(*c, AKey);
      c->RemoteImageLoadOutcome(AKey, ASucceeded);
    }
  });
}

void RetainRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey) {
  // A client counts once per key, however often it asks; the shared count is thus the number of
  // clients that want the image.
  if (!GState || AKey.empty() || !IsRemoteImageUrl(AKey) || AClient.RemoteImageDemandKeys.count(AKey)) return;
  AClient.RemoteImageDemandKeys.insert(AKey);
  std::lock_guard lock(GState->ImageLock);
  ++GState->DemandCounts[AKey];
}

void ReleaseRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey) {
  // The erase answers whether this client held demand at all, so a repeated release does not lower
  // the count for others.
  if (!GState || !AClient.RemoteImageDemandKeys.erase(AKey)) return;
  std::lock_guard lock(GState->ImageLock);
  auto it = GState->DemandCounts.find(AKey);
  if (it == GState->DemandCounts.end()) return;
  // The last release removes the entry, and DemandOf then answers 0.
  if (it->second > 1)
    --it->second;
  else
    GState->DemandCounts.erase(it);
}

void ReleaseAllRemoteImageDemand(IHtmlImageLoadClient& AClient) {
  // The keys are copied because each release erases from the set that would otherwise be walked.
  const std::vector<std::u16string> keys(AClient.RemoteImageDemandKeys.begin(), AClient.RemoteImageDemandKeys.end());
  for (const std::u16string& k : keys) ReleaseRemoteImageDemand(AClient, k);
  // Without a running loader the releases return early, and this still empties the set.
  AClient.RemoteImageDemandKeys.clear();
}

int32_t RemoteImageDemandCount(const std::u16string& AKey) {
  if (!GState) return 0;
  std::lock_guard lock(GState->ImageLock);
  return DemandOf(*GState, AKey);
}

// Loads a local file on the calling thread and caches it under the URL's key, replacing a bitmap
// already there. True means it is still cached after trimming.
bool RegisterLocalImage(const std::u16string& AUrl, const std::string& AFileName) {
  if (!GState) return false;
  const std::u16string key = ViewerImageKey(AUrl);
  const std::string path = ViewerLocalImagePath(Utf8ToUtf16(AFileName));
  if (key.empty() || path.empty()) return false;
  TViewerImageSize natural;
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
    std::lock_guard lock(GState->ImageLock);
    result = StoreBitmap(*GState, key, std::move(bmp), natural);
    // Withdraws the claim of a load under way; its worker then finds the key cached and keeps this
    // bitmap.
    GState->Queued.erase(key);
    if (result) GState->Generation.fetch_add(1);
  }
  // Called directly on this thread and after the image lock is released.
  if (result && GState->Options.RefreshLoadedImages) GState->Options.RefreshLoadedImages({key});
  return result;
}

// Brings a remote image from the persistent cache into memory on the calling thread. False can
// also mean that another load holds the claim.
bool WarmPersistentViewerImage(const std::u16string& AUrl) {
  if (!GState) return false;
  TState& s = *GState;
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty() || !IsRemoteImageUrl(key)) return false;
  {
    std::lock_guard lock(s.ImageLock);
    if (s.Cache.count(key)) return true;
    if (s.Queued.count(key)) return false;
    s.Queued.insert(key);
  }
  const auto unclaim = [&]() {
    std::lock_guard lock(s.ImageLock);
    s.Queued.erase(key);
  };
  TBytes bytes;
  std::u16string finalUrl, contentType;
  TViewerBitmap bmp;
  TViewerImageSize natural;
  if (zef::html::TryReadPersistentHtmlImage(key, bytes, finalUrl, contentType)) {
    try {
      // If rasterising gives no bitmap, the bytes still go to the ordinary decoder below.
      if (IsSvgImageResource(contentType, finalUrl)) {
        bmp = RasterizeSvgBytes(bytes);
        if (bmp) natural = {float(bmp->Width()), float(bmp->Height())};
      }
      if (!bmp) bmp = DecodeViewerImageBytes(bytes, natural);
    } catch (const std::exception&) {
      // Bytes that make the decoder throw are removed from the persistent cache, so they are not
      // read again. A null bitmap leaves them there.
      zef::html::RemovePersistentHtmlImage(key);
      unclaim();
      return false;
    }
  }
  if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0) {
    unclaim();
    return false;
  }
  // Limited after the natural size was taken, so natural keeps the size from before the reduction.
  bmp = LimitBitmapSize(bmp);
  std::lock_guard lock(s.ImageLock);
  s.Queued.erase(key);
  // A bitmap stored by someone else meanwhile is kept.
  if (!s.Cache.count(key)) StoreBitmap(s, key, std::move(bmp), natural);
  return true;
}

// Warms the distinct remote keys not yet in memory and returns how many are ready. It blocks until
// its threads are done.
int32_t WarmPersistentViewerImages(const std::vector<std::u16string>& AUrls) {
  std::vector<std::u16string> keys;
  std::unordered_set<std::u16string> seen;
  for (const std::u16string& u : AUrls) {
    const std::u16string k = ViewerImageKey(u);
    TViewerBitmap b;
    // The cache lookup also marks images already present as recently used, so the warm-up is less
    // likely to push them out.
    if (IsRemoteImageUrl(k) && seen.insert(k).second && !TryGetCachedViewerImage(k, b)) keys.push_back(k);
  }
  std::atomic<size_t> next{0};
  std::atomic<int32_t> warmed{0};
  std::vector<std::thread> threads;
  // Two keys start two threads, ten start four, and an empty list none.
  const size_t count = std::min<size_t>(4, keys.size());
  for (size_t t = 0; t < count; ++t)
    threads.emplace_back([&]() {
      // fetch_add gives each index to one thread, so no key is handled twice and a fast thread
      // simply takes more.
      for (size_t i; (i = next.fetch_add(1)) < keys.size();) {
        // An exception leaving a thread's function would end the program; a failed key is just not
        // counted.
        try {
          if (WarmPersistentViewerImage(keys[i])) warmed.fetch_add(1);
        } catch (...) {
        }
      }
    });
  // The threads use the local variables by reference, so they must be joined before this function
  // returns.
  for (std::thread& t : threads) t.join();
  LogViewerImage("persistent image scene warmup: " + std::to_string(warmed.load()) + "/" +
                 std::to_string(keys.size()) + " cached images ready");
  return warmed.load();
}

THtmlImageCacheFigures ViewerImageCacheFigures() {
  THtmlImageCacheFigures f;
  if (!GState) return f;
  std::lock_guard lock(GState->ImageLock);
  f.Entries = GState->Cache.size();
  f.Bytes = GState->CacheBytes;
  f.Queued = GState->Queued.size();
  // May include keys whose delay has run out, because those are erased when next asked for.
  f.RetryBlocked = GState->RetryAfter.size();
  return f;
}
