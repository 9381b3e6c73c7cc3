// Image keys and the process-wide image state all viewers share: every image URL is reduced to
// one key before it is queued, cached, measured or compared; natural sizes carry revisions so
// scene keys change exactly when a size does; decoded bitmaps stay within 256 keys and 192 MiB,
// each at most 2048 pixels a side; failed loads wait out a hold-off on one monotonic clock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

inline constexpr size_t kViewerImageCacheMaxKeys = 256;
inline constexpr int64_t kViewerImageCacheMaxBytes = 201326592;  // 192 MiB
inline constexpr int32_t kViewerBitmapMaxSide = 2048;

std::u16string NormalizeViewerImageUrl(std::u16string_view AUrl);
std::u16string ViewerImageKey(std::u16string_view AUrl);
// The trimmed, lower-cased URL starts with "http://", "https://" or "//".
bool IsRemoteImageUrl(std::u16string_view AUrl);

// The shared image state; every member only under ViewerImageLock().
struct THtmlViewerImageState {
  std::unordered_map<std::u16string, std::unique_ptr<TBitmap>> DecodedImages;
  std::unordered_map<const TBitmap*, TSizeF> BitmapNaturalSizes;  // size before limiting
  THtmlImageNaturalSizeMap NaturalSizes;
  int64_t NaturalSizeRevision = 0;
  // Oldest first, with each key's place for O(1) touches.
  std::list<std::u16string> Recency;
  std::unordered_map<std::u16string, std::list<std::u16string>::iterator> RecencyIndex;
  // Key to the ViewerImageClockMs() time before which it is not queued again.
  std::unordered_map<std::u16string, int64_t> RetryUntil;
  // Local and inline keys whose last load failed, shown broken as a browser shows them, each with
  // the revision (of the natural sizes' count) it failed at: a layout made while it was pending
  // must not be taken for the broken one.
  std::unordered_map<std::u16string, int64_t> FailedLocalKeys;
};

// Re-entrant, so routines that lock may be called with it held.
std::recursive_mutex& ViewerImageLock();
THtmlViewerImageState& ViewerImageState();
// Empties every table and resets the counters (module shutdown and tests).
void ResetViewerImageState();
// Milliseconds of the monotonic clock the retry table uses.
int64_t ViewerImageClockMs();

// Caller holds the lock.
void StoreImageNaturalSize(const std::u16string& AUrl, const TSizeF& ASize, bool& AChanged);
// The thread's snapshot alone when one is active, else the shared table under the lock.
bool TryGetImageNaturalSize(const std::u16string& AUrl, TSizeF& ASize);
// The known natural sizes of the image URLs (remote ones only when allowed), under the lock;
// returns the largest revision among them, 0 for none.
int64_t SnapshotImageNaturalSizes(const std::vector<std::u16string>& AImageUrls, bool AAllowRemoteImages,
                                  THtmlImageNaturalSizeMap& ASnapshot);

// A browser lays out the alternative text of an image it cannot show: true for a non-blank
// AAlt when the thread's build blocks remote images, AUrl is remote and no size of it is known,
// unless the image keeps its declared box (ImageKeepsDeclaredBox of AWidth and AHeight).
bool ImageShowsAltText(const std::u16string& AUrl, std::u16string_view AAlt, float AWidth, float AHeight);
// In a quirks-mode document an image that cannot be shown and declares both its width and its
// height stays a box of that size, its alternative text inside.
bool ImageKeepsDeclaredBox(float AWidth, float AHeight);
// A quirks-mode picture that does not load, of one set side and the other automatic: a square of
// that side, the broken-image icon's shape.
bool ImageIsQuirksSquare(const std::u16string& AUrl, float AWidth, float AHeight);
// The document is in quirks mode as an HTML parser decides it from the doctype: none, a name
// other than html, or one of the legacy public and system identifiers.
bool IsQuirksModeHtml(std::u16string_view AHtml);
// AUrl is remote, the thread's build blocks remote images and no size of it is known; or AUrl is
// local or inline and its last load failed.
bool ImageCannotLoad(const std::u16string& AUrl);
// Caller holds the lock. A local or inline key whose load failed (missing file, bad bytes); true
// when it was not marked before.
bool MarkLocalImageLoadFailed(const std::u16string& AKey);
// The broken-image icon's side, which leads the alternative text.
inline constexpr float kBrokenImageIconSide = 16;

int64_t CurrentGlobalImageGeneration();
void IncrementGlobalImageGeneration();
int64_t ViewportImageGeneration(const IHtmlViewerSceneHost* AViewport);
// Of the thread's nested-layout host viewport.
int64_t CurrentImageGeneration();

int64_t ViewerBitmapByteSize(const TBitmap* ABitmap);
// Caller holds the lock.
void TouchViewerImageCacheKey(const std::u16string& AKey);
void TrimViewerImageCache();
bool IsViewerImageLoadDeferred(const std::u16string& AKey);
// Takes the lock.
bool TryGetBitmapNaturalSize(const TBitmap* ABitmap, TSizeF& ASize);
// At most 2048 pixels a side, the aspect kept (halves to even); may replace the bitmap.
void LimitBitmapSize(std::unique_ptr<TBitmap>& ABitmap);

// The loader's store of a decoded image, under the lock: limit, forget the previous bitmap's
// size, store, record sizes, leave the retry table, touch, trim, and when the key survived the
// trim a new global generation. False when the trim dropped it at once.
bool StoreDecodedViewerImage(const std::u16string& AUrl, std::unique_ptr<TBitmap> ABitmap);
// The same under a key already made; ANaturalSize (when not empty) is the size the image has
// before it was decoded smaller, else the bitmap's own.
bool StoreDecodedViewerImageByKey(const std::u16string& AKey, std::unique_ptr<TBitmap> ABitmap, TSizeF ANaturalSize);
// A bitmap leaving the cache: freed at once on the main thread, else handed to it, since the
// pointers TryGetDecodedViewerImage lends are used there.
void ReleaseViewerBitmapLater(std::unique_ptr<TBitmap> ABitmap);
// A failed load: the key is not queued again before ViewerImageClockMs() + AHoldOffMs.
void StoreViewerImageLoadFailure(const std::u16string& AUrl, int64_t AHoldOffMs);
// Borrowed under the lock; on the main thread valid until it next changes the cache (a bitmap
// that another thread's change drops is freed on the main thread).
bool TryGetDecodedViewerImage(const std::u16string& AUrl, const TBitmap*& ABitmap);

// Natural size (aspect kept, hints win), else the hints alone, else 16 x 16.
void ResolveViewerImageKeyDimensions(const std::u16string& AUrl, float& AWidth, float& AHeight, float AWidthHint,
                                     float AHeightHint);
