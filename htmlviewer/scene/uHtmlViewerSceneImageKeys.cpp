/*
 * Turns image URLs into keys and keeps the tables behind them: decoded bitmaps, natural sizes,
 * retry times and failed local keys. A decoded image enters through StoreDecodedViewerImageByKey,
 * which shrinks it, replaces the older bitmap, records its size, makes its key the newest, trims
 * the cache and raises the global generation if the bitmap stayed. Layout code reads sizes through
 * TryGetImageNaturalSize, from the thread's snapshot when it has one and otherwise from the shared
 * table. Size changes and local load failures draw revisions from one counter, so a later event
 * has the larger number. Functions that change the tables without locking rely on the caller
 * holding ViewerImageLock().
 */
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string_view>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace zef::html::detail_imagekeys {
// Atomic because IncrementGlobalImageGeneration changes it without taking the lock itself.
std::atomic<int64_t> GGlobalImageGeneration{0};
}  // namespace zef::html::detail_imagekeys

using namespace zef::html::detail_imagekeys;

// Only the text is cleaned: letter case stays, so URLs that differ in case get different keys.
// Line breaks and tabs are dropped anywhere in the URL, not just at its ends, so a URL wrapped
// over two lines gives the key of the unwrapped one.
std::u16string NormalizeViewerImageUrl(std::u16string_view AUrl) {
  std::u16string s;
  const std::u16string_view trimmed = zef::html::detail::TrimmedView(AUrl);
  s.reserve(trimmed.size());
  for (char16_t c : trimmed)
    if (c != u'\r' && c != u'\n' && c != u'\t') s += c;
  // One matching pair of quotes is removed. A lone quote character is both front and back of the
  // string, and the size test leaves it as it is.
  if (s.size() > 1) {
    const char16_t q = s.front();
    if ((q == u'"' || q == u'\'') && s.back() == q) s = s.substr(1, s.size() - 2);
  }
  // A URL without a scheme gets https, and so shares its key with the same URL written out in
  // full.
  if (s.starts_with(u"//")) return u"https:" + s;
  const size_t colon = s.find(u':');
  if (colon == std::u16string::npos) return s;
  // Local paths and inline data leave here unchanged; only http and https URLs have their slashes
  // repaired.
  if (!AsciiStartsText(u"http:", s) && !AsciiStartsText(u"https:", s)) return s;
  std::u16string_view rest = std::u16string_view(s).substr(colon + 1);
  while (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
  while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  return s.substr(0, colon + 1) + u"//" + std::u16string(rest);
}

std::u16string ViewerImageKey(std::u16string_view AUrl) { return NormalizeViewerImageUrl(AUrl); }

bool IsRemoteImageUrl(std::u16string_view AUrl) {
  const std::u16string_view s = zef::html::detail::TrimmedView(AUrl);
  return AsciiStartsText(u"http://", s) || AsciiStartsText(u"https://", s) || s.starts_with(u"//");
}

std::recursive_mutex& ViewerImageLock() {
  static std::recursive_mutex lock;
  return lock;
}

THtmlViewerImageState& ViewerImageState() {
  static THtmlViewerImageState state;
  return state;
}

// The old bitmaps are destroyed right here on the calling thread, not through
// ReleaseViewerBitmapLater, so no borrowed bitmap pointer may be used after this call.
void ResetViewerImageState() {
  std::lock_guard lock(ViewerImageLock());
  ViewerImageState() = THtmlViewerImageState{};
  GGlobalImageGeneration.store(0);
}

int64_t ViewerImageClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// AChanged is true only when the table was written. A size within 0.01 of the stored one on both
// sides keeps the old entry and revision: after 100 x 50, a report of 100.005 x 50 changes
// nothing.
void StoreImageNaturalSize(const std::u16string& AUrl, const TSizeF& ASize, bool& AChanged) {
  AChanged = false;
  const std::u16string key = ViewerImageKey(AUrl);
  // The negated comparisons also turn away NaN, and they keep zero out of the table, which
  // ResolveViewerImageKeyDimensions relies on when it divides.
  if (key.empty() || !(ASize.Width > 0) || !(ASize.Height > 0)) return;
  THtmlViewerImageState& s = ViewerImageState();
  if (auto it = s.NaturalSizes.find(key); it != s.NaturalSizes.end() &&
                                          std::fabs(it->second.Size.Width - ASize.Width) <= 0.01f &&
                                          std::fabs(it->second.Size.Height - ASize.Height) <= 0.01f)
    return;
  // The counter is raised before use, so the first revision is 1 and 0 stays free to mean that
  // nothing is known.
  s.NaturalSizes[key] = {ASize, ++s.NaturalSizeRevision};
  AChanged = true;
}

bool TryGetImageNaturalSize(const std::u16string& AUrl, TSizeF& ASize) {
  ASize = {};
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return false;
  // An active snapshot is final: a key absent from it counts as unknown even if the shared table
  // has gained it since, so one layout pass sees the same sizes throughout. No lock is needed on
  // this path.
  const auto& snapshot = NestedLayoutContext().NaturalSizeSnapshot;
  if (snapshot) {
    const auto it = snapshot->find(key);
    if (it == snapshot->end()) return false;
    ASize = it->second.Size;
    return true;
  }
  std::lock_guard lock(ViewerImageLock());
  const THtmlViewerImageState& s = ViewerImageState();
  const auto it = s.NaturalSizes.find(key);
  if (it == s.NaturalSizes.end()) return false;
  ASize = it->second.Size;
  return true;
}

// A remote image that is merely pending gives false; it must be blocked and without a known size.
// A snapshot taken with remote images disallowed holds no remote keys, so under it each blocked
// remote image gives true.
bool ImageCannotLoad(const std::u16string& AUrl) {
  if (!IsRemoteImageUrl(AUrl)) {
    const std::u16string key = ViewerImageKey(AUrl);
    if (key.empty()) return false;
    std::lock_guard lock(ViewerImageLock());
    return ViewerImageState().FailedLocalKeys.contains(key);
  }
  if (!NestedLayoutContext().RemoteImagesBlocked) return false;
  TSizeF natural;
  return !TryGetImageNaturalSize(AUrl, natural);
}

// AKey is used as given, so it must already be normalised. A repeated failure returns false and
// raises neither the revision nor the generation, so it does not invalidate layouts again.
bool MarkLocalImageLoadFailed(const std::u16string& AKey) {
  if (AKey.empty() || IsRemoteImageUrl(AKey)) return false;
  std::lock_guard lock(ViewerImageLock());
  THtmlViewerImageState& s = ViewerImageState();
  // The key is stored with the number the counter takes on the next line: at revision 7 it is
  // marked 8 and the counter becomes 8.
  if (!s.FailedLocalKeys.try_emplace(AKey, s.NaturalSizeRevision + 1).second) return false;
  ++s.NaturalSizeRevision;
  // Layouts cached while the key was pending must not stand for the broken picture.
  IncrementGlobalImageGeneration();
  return true;
}

bool ImageKeepsDeclaredBox(float AWidth, float AHeight) {
  return NestedLayoutContext().QuirksMode && AWidth > 0 && AHeight > 0 && std::isfinite(AWidth) &&
         std::isfinite(AHeight);
}

bool ImageIsQuirksSquare(const std::u16string& AUrl, float AWidth, float AHeight) {
  const auto set = [](float v) { return v > 0 && std::isfinite(v); };
  // Comparing the two flags gives true when exactly one side is set; both set or both automatic is
  // no square.
  return NestedLayoutContext().QuirksMode && set(AWidth) != set(AHeight) && ImageCannotLoad(AUrl);
}

bool ImageShowsAltText(const std::u16string& AUrl, std::u16string_view AAlt, float AWidth, float AHeight) {
  // ImageCannotLoad comes last because it may build a key and take the lock, while the tests
  // before it are cheap.
  return !zef::html::detail::TrimmedView(AAlt).empty() && !ImageKeepsDeclaredBox(AWidth, AHeight) &&
         ImageCannotLoad(AUrl);
}


// The result covers failures as well as sizes: sizes at revisions 3 and 5 with a local key that
// failed at 8 give 8, although the failed key gets no entry in ASnapshot. Blank URLs, repeated
// keys and disallowed remote ones are passed over.
int64_t SnapshotImageNaturalSizes(const std::vector<std::u16string>& AImageUrls, bool AAllowRemoteImages,
                                  THtmlImageNaturalSizeMap& ASnapshot) {
  ASnapshot.clear();
  int64_t revision = 0;
  std::lock_guard lock(ViewerImageLock());
  const THtmlViewerImageState& s = ViewerImageState();
  for (const std::u16string& url : AImageUrls) {
    const std::u16string key = ViewerImageKey(url);
    if (key.empty() || (!AAllowRemoteImages && IsRemoteImageUrl(key)) || ASnapshot.contains(key)) continue;
    const auto it = s.NaturalSizes.find(key);
    if (it == s.NaturalSizes.end()) {
      if (const auto failed = s.FailedLocalKeys.find(key); failed != s.FailedLocalKeys.end())
        revision = std::max(revision, failed->second);
      continue;
    }
    ASnapshot.emplace(key, it->second);
    revision = std::max(revision, it->second.Revision);
  }
  return revision;
}

int64_t CurrentGlobalImageGeneration() {
  // The lock makes a reader wait for a store in progress, so it gets the number that belongs to
  // the finished tables.
  std::lock_guard lock(ViewerImageLock());
  return GGlobalImageGeneration.load();
}

void IncrementGlobalImageGeneration() { GGlobalImageGeneration.fetch_add(1); }

// The live global counter is the last resort, used only without a viewport and without an override
// on the thread.
int64_t ViewportImageGeneration(const IHtmlViewerSceneHost* AViewport) {
  if (AViewport)
    return AViewport->BuildSceneBusy() ? AViewport->ActiveBuildImageGeneration()
                                       : AViewport->LastBuiltImageGeneration();
  const THtmlNestedLayoutContext& c = NestedLayoutContext();
  return c.HasImageGenerationOverride ? c.ImageGenerationOverride : CurrentGlobalImageGeneration();
}

int64_t CurrentImageGeneration() { return ViewportImageGeneration(NestedLayoutContext().HostViewport); }

int64_t ViewerBitmapByteSize(const TBitmap* ABitmap) {
  if (!ABitmap) return 0;
  // Four bytes a pixel, multiplied in 64 bits. A bitmap at the size limit, 2048 x 2048, counts 16
  // MiB, so twelve of them just fill the cache. An empty bitmap still counts 4 bytes.
  return int64_t{std::max(ABitmap->Width(), 1)} * int64_t{std::max(ABitmap->Height(), 1)} * 4;
}

// Moving a node with splice keeps its iterator valid, so RecencyIndex needs no update when a known
// key becomes the newest.
void TouchViewerImageCacheKey(const std::u16string& AKey) {
  THtmlViewerImageState& s = ViewerImageState();
  if (auto it = s.RecencyIndex.find(AKey); it != s.RecencyIndex.end())
    s.Recency.splice(s.Recency.end(), s.Recency, it->second);
  else
    s.RecencyIndex.emplace(AKey, s.Recency.insert(s.Recency.end(), AKey));
}

void ReleaseViewerBitmapLater(std::unique_ptr<TBitmap> ABitmap) {
  if (!ABitmap || TThread::IsMainThread()) return;
  // The main thread may be drawing with a borrowed pointer to it: it is freed there, between
  // two events.
  std::shared_ptr<TBitmap> held(std::move(ABitmap));
  // The shared_ptr keeps the lambda copyable, which one holding a unique_ptr would not be.
  TThread::ForceQueue(nullptr, [held]() mutable { held.reset(); });
}

// Evicts from the oldest key until both limits hold. NaturalSizes is left alone, so layouts still
// know the size of an image whose bitmap is gone.
void TrimViewerImageCache() {
  THtmlViewerImageState& s = ViewerImageState();
  int64_t total = 0;
  for (const auto& [key, bitmap] : s.DecodedImages) total += ViewerBitmapByteSize(bitmap.get());
  while (!s.Recency.empty() && (s.Recency.size() > kViewerImageCacheMaxKeys || total > kViewerImageCacheMaxBytes)) {
    // The key is moved out before its node is popped, because the lookups below still need the
    // text.
    const std::u16string oldest = std::move(s.Recency.front());
    s.Recency.pop_front();
    s.RecencyIndex.erase(oldest);
    if (auto it = s.DecodedImages.find(oldest); it != s.DecodedImages.end()) {
      // The byte count and the BitmapNaturalSizes entry both need the pointer, so they are dealt
      // with before the bitmap is moved away.
      total -= ViewerBitmapByteSize(it->second.get());
      s.BitmapNaturalSizes.erase(it->second.get());
      ReleaseViewerBitmapLater(std::move(it->second));
      s.DecodedImages.erase(it);
    }
  }
}

// An expired entry is removed by the query itself, so the table changes here and the caller must
// hold the lock.
bool IsViewerImageLoadDeferred(const std::u16string& AKey) {
  THtmlViewerImageState& s = ViewerImageState();
  const auto it = s.RetryUntil.find(AKey);
  if (it == s.RetryUntil.end()) return false;
  if (ViewerImageClockMs() < it->second) return true;
  s.RetryUntil.erase(it);
  return false;
}

bool TryGetBitmapNaturalSize(const TBitmap* ABitmap, TSizeF& ASize) {
  ASize = {};
  if (!ABitmap) return false;
  std::lock_guard lock(ViewerImageLock());
  const THtmlViewerImageState& s = ViewerImageState();
  const auto it = s.BitmapNaturalSizes.find(ABitmap);
  if (it == s.BitmapNaturalSizes.end()) return false;
  ASize = it->second;
  return true;
}

// One scale serves both sides: 4096 x 1000 gives 0.5 and becomes 2048 x 500. Sides are kept to at
// least 1, so 8192 x 1 becomes 2048 x 1 and not a bitmap of no height.
void LimitBitmapSize(std::unique_ptr<TBitmap>& ABitmap) {
  if (!ABitmap) return;
  const int32_t w = ABitmap->Width(), h = ABitmap->Height();
  if (w <= kViewerBitmapMaxSide && h <= kViewerBitmapMaxSide) return;
  const double scale = std::min(double(kViewerBitmapMaxSide) / std::max(w, 1), double(kViewerBitmapMaxSide) / std::max(h, 1));
  if (scale >= 1) return;
  const auto nw = static_cast<int32_t>(std::max<int64_t>(1, RoundHalfEven(w * scale)));
  const auto nh = static_cast<int32_t>(std::max<int64_t>(1, RoundHalfEven(h * scale)));
  auto limited = std::make_unique<TBitmap>(nw, nh);
  if (!limited->IsEmpty() && !ABitmap->IsEmpty()) {
    limited->Canvas().Clear(0);
    limited->Canvas().DrawBitmap(*ABitmap, TRectF{0, 0, float(w), float(h)}, TRectF{0, 0, float(nw), float(nh)}, 1,
                                 true);
  }
  ABitmap = std::move(limited);
}

bool StoreDecodedViewerImage(const std::u16string& AUrl, std::unique_ptr<TBitmap> ABitmap) {
  return StoreDecodedViewerImageByKey(ViewerImageKey(AUrl), std::move(ABitmap), TSizeF{});
}

bool StoreDecodedViewerImageByKey(const std::u16string& AKey, std::unique_ptr<TBitmap> ABitmap, TSizeF ANaturalSize) {
  const std::u16string& key = AKey;
  if (key.empty() || !ABitmap) return false;
  // Taken before LimitBitmapSize, which may replace the bitmap by a smaller one; layout must go on
  // using the full size.
  const TSizeF natural = ANaturalSize.Width > 0 && ANaturalSize.Height > 0
                             ? ANaturalSize
                             : TSizeF{float(ABitmap->Width()), float(ABitmap->Height())};
  // Scaling happens before the lock is taken, so other threads need not wait for it.
  LimitBitmapSize(ABitmap);
  std::lock_guard lock(ViewerImageLock());
  THtmlViewerImageState& s = ViewerImageState();
  if (auto it = s.DecodedImages.find(key); it != s.DecodedImages.end()) {
    // The table is keyed by address, so the old entry has to go before its bitmap is released; a
    // later bitmap could be given the same address.
    s.BitmapNaturalSizes.erase(it->second.get());
    ReleaseViewerBitmapLater(std::move(it->second));
  }
  const TBitmap* stored = ABitmap.get();
  s.DecodedImages[key] = std::move(ABitmap);
  s.BitmapNaturalSizes[stored] = natural;
  bool changed = false;
  StoreImageNaturalSize(key, natural, changed);
  s.RetryUntil.erase(key);
  s.FailedLocalKeys.erase(key);
  TouchViewerImageCacheKey(key);
  TrimViewerImageCache();
  // If trimming removed the new bitmap at once, the generation stays, but the recorded natural
  // size and the cleared retry and failure marks remain.
  if (!s.DecodedImages.contains(key)) return false;
  IncrementGlobalImageGeneration();
  return true;
}

// A later failure overwrites the earlier deadline. At clock 5000 with a hold-off of 3000 the key
// is deferred up to 7999 and may load again at 8000; a negative hold-off counts as 0.
void StoreViewerImageLoadFailure(const std::u16string& AUrl, int64_t AHoldOffMs) {
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return;
  std::lock_guard lock(ViewerImageLock());
  ViewerImageState().RetryUntil[key] = ViewerImageClockMs() + std::max<int64_t>(0, AHoldOffMs);
}

// The lookup does not make the key newer in Recency, so reading a bitmap does not by itself keep
// it from being trimmed.
bool TryGetDecodedViewerImage(const std::u16string& AUrl, const TBitmap*& ABitmap) {
  ABitmap = nullptr;
  std::lock_guard lock(ViewerImageLock());
  const THtmlViewerImageState& s = ViewerImageState();
  const auto it = s.DecodedImages.find(ViewerImageKey(AUrl));
  if (it == s.DecodedImages.end()) return false;
  ABitmap = it->second.get();
  return true;
}

// One hint derives the other side from the natural ratio: 800 x 400 with a width hint of 200 gives
// 200 x 100. Two hints are taken as they are, even if they distort the picture.
void ResolveViewerImageKeyDimensions(const std::u16string& AUrl, float& AWidth, float& AHeight, float AWidthHint,
                                     float AHeightHint) {
  TSizeF natural;
  if (!TryGetImageNaturalSize(AUrl, natural)) {
    ResolveViewerInlineImageDimensions(AWidthHint, AHeightHint, AWidth, AHeight);
    return;
  }
  const float ratio = natural.Height / natural.Width;
  if (AWidthHint > 0 && AHeightHint > 0) {
    AWidth = AWidthHint;
    AHeight = AHeightHint;
  } else if (AWidthHint > 0) {
    AWidth = AWidthHint;
    AHeight = AWidthHint * ratio;
  } else if (AHeightHint > 0) {
    AHeight = AHeightHint;
    AWidth = AHeightHint / ratio;
  } else {
    AWidth = natural.Width;
    AHeight = natural.Height;
  }
  // Each side is clamped on its own after the ratio was applied, so a very flat image, such as
  // 1000 x 1 at width 100, ends with height 1 and not 0.1.
  AWidth = std::clamp(AWidth, 1.0f, kViewerInlineImageMaxSize);
  AHeight = std::clamp(AHeight, 1.0f, kViewerInlineImageMaxSize);
}
