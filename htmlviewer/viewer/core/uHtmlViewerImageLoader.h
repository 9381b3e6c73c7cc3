// The process-wide image machinery of the viewer: one cache of decoded bitmaps shared by all
// viewports, the queue of image keys and the loader threads that serve it, the back-off of
// failed keys, the remote-image demand of the viewports, and the hand-over of results to the
// main thread through TThread::Queue. The program starts it and stops it by explicit calls
// (StartViewerImageLoader, StopViewerImageLoader), never by static initialisation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"

inline constexpr int32_t kViewerImageLoaderThreads = 16;
inline constexpr size_t kViewerImageQueueDepth = 1024;
inline constexpr int32_t kViewerImageQueueTimeoutMs = 100;
inline constexpr size_t kViewerImageCacheEntries = kViewerImageCacheMaxKeys;
inline constexpr int64_t kViewerImageCacheBytes = kViewerImageCacheMaxBytes;
inline constexpr int64_t kViewerImageRetryDelayMs = 15000;

// What the loader needs of a viewport. Main thread only; the viewport registers itself while
// it lives so that remote-image outcomes reach it.
class IHtmlImageLoadClient {
 public:
  virtual ~IHtmlImageLoadClient() = default;
  virtual bool ImageCaptureSnapshotMode() const = 0;
  virtual bool ImageAsyncRefreshSuspended() const = 0;
  // The document's base URL: documents from the web get no local images.
  virtual std::u16string ImageDocumentBaseUrl() const = 0;
  // The outcome of a remote key this viewport asked for, after its demand was released (the
  // remote-image tracker of the viewport judges it).
  virtual void RemoteImageLoadOutcome(const std::u16string& AKey, bool ASucceeded) = 0;
  // The remote keys this viewport counted in the shared demand.
  std::unordered_set<std::u16string> RemoteImageDemandKeys;
};

// Replaceable parts, for tests and the program's set-up.
struct THtmlImageLoaderOptions {
  int32_t ThreadCount = kViewerImageLoaderThreads;
  // Turns a key into a bitmap; LoadViewerImageBitmap when empty.
  std::function<TViewerBitmap(const std::u16string&, TSizeF&, bool&, const TViewerImageCancelQuery&)> Load;
  // Milliseconds of a monotonic clock for the back-off; ViewerImageClockMs when empty.
  std::function<int64_t()> Clock;
  // Main thread: the keys that arrived since the last call (RefreshLiveViewersForLoadedImages).
  std::function<void(const std::vector<std::u16string>&)> RefreshLoadedImages;
};

void StartViewerImageLoader(THtmlImageLoaderOptions AOptions = {});
// Wakes every worker with an empty key, joins them, and frees the shared state; keys still
// queued are not loaded.
void StopViewerImageLoader();
bool ViewerImageLoaderRunning();

void RegisterImageLoadClient(IHtmlImageLoadClient* AClient);
void UnregisterImageLoadClient(IHtmlImageLoadClient* AClient);

// Main thread. AReportOutcome only for images the caller's remote-image tracker counts.
void QueueViewerImageLoad(IHtmlImageLoadClient* AClient, const std::u16string& AUrl, bool AReportOutcome);
// Any thread. The bitmap stays the cache's (use it within the current paint or build); a hit
// makes the key the newest.
bool TryGetCachedViewerImage(const std::u16string& AUrl, const TBitmap*& ABitmap);
// The keys claimed for loading (queued or being loaded).
int32_t GetPendingImageLoadCount();

// One load step of a loader thread (public for the tests that drive it without threads).
void ProcessQueuedHtmlImageLoad(const std::u16string& AKey);
// Any thread: delivers one remote outcome to every registered viewport on the main thread.
void QueueRemoteImageLoadResult(const std::u16string& AKey, bool ASucceeded);

void RetainRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey);
void ReleaseRemoteImageDemand(IHtmlImageLoadClient& AClient, const std::u16string& AKey);
void ReleaseAllRemoteImageDemand(IHtmlImageLoadClient& AClient);
int32_t RemoteImageDemandCount(const std::u16string& AKey);

// Main thread: stores a local file under a URL at once; true when it is cached.
bool RegisterLocalImage(const std::u16string& AUrl, const std::string& AFileName);
// Worker threads of WarmPersistentHtmlImagesForScene (installed as its loader by the start):
// a remote key from the persistent image cache into the shared cache; true when it is cached
// afterwards.
bool WarmPersistentViewerImage(const std::u16string& AUrl);

// For tests and diagnostics.
struct THtmlImageCacheFigures {
  size_t Entries = 0;
  int64_t Bytes = 0;
  size_t Queued = 0;
  size_t RetryBlocked = 0;
};
THtmlImageCacheFigures ViewerImageCacheFigures();
