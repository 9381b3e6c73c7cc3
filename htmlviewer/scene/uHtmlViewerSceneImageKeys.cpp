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
std::atomic<int64_t> GGlobalImageGeneration{0};
}  // namespace zef::html::detail_imagekeys

using namespace zef::html::detail_imagekeys;

std::u16string NormalizeViewerImageUrl(std::u16string_view AUrl) {
  std::u16string s;
  const std::u16string_view trimmed = zef::html::detail::TrimmedView(AUrl);
  s.reserve(trimmed.size());
  for (char16_t c : trimmed)
    if (c != u'\r' && c != u'\n' && c != u'\t') s += c;
  if (s.size() > 1) {
    const char16_t q = s.front();
    if ((q == u'"' || q == u'\'') && s.back() == q) s = s.substr(1, s.size() - 2);
  }
  if (s.starts_with(u"//")) return u"https:" + s;
  const size_t colon = s.find(u':');
  if (colon == std::u16string::npos) return s;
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

void ResetViewerImageState() {
  std::lock_guard lock(ViewerImageLock());
  ViewerImageState() = THtmlViewerImageState{};
  GGlobalImageGeneration.store(0);
}

int64_t ViewerImageClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StoreImageNaturalSize(const std::u16string& AUrl, const TSizeF& ASize, bool& AChanged) {
  AChanged = false;
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty() || !(ASize.Width > 0) || !(ASize.Height > 0)) return;
  THtmlViewerImageState& s = ViewerImageState();
  if (auto it = s.NaturalSizes.find(key); it != s.NaturalSizes.end() &&
                                          std::fabs(it->second.Size.Width - ASize.Width) <= 0.01f &&
                                          std::fabs(it->second.Size.Height - ASize.Height) <= 0.01f)
    return;
  s.NaturalSizes[key] = {ASize, ++s.NaturalSizeRevision};
  AChanged = true;
}

bool TryGetImageNaturalSize(const std::u16string& AUrl, TSizeF& ASize) {
  ASize = {};
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return false;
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

bool ImageCannotLoad(const std::u16string& AUrl) {
  if (!NestedLayoutContext().RemoteImagesBlocked || !IsRemoteImageUrl(AUrl)) return false;
  TSizeF natural;
  return !TryGetImageNaturalSize(AUrl, natural);
}

bool ImageKeepsDeclaredBox(float AWidth, float AHeight) {
  return NestedLayoutContext().QuirksMode && AWidth > 0 && AHeight > 0 && std::isfinite(AWidth) &&
         std::isfinite(AHeight);
}

bool ImageShowsAltText(const std::u16string& AUrl, std::u16string_view AAlt, float AWidth, float AHeight) {
  return !zef::html::detail::TrimmedView(AAlt).empty() && !ImageKeepsDeclaredBox(AWidth, AHeight) &&
         ImageCannotLoad(AUrl);
}

namespace {

char16_t LowerAscii16(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsCaseBlind(std::u16string_view AText, std::string_view APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (LowerAscii16(AText[i]) != LowerAscii16(static_cast<char16_t>(static_cast<unsigned char>(APrefix[i]))))
      return false;
  return true;
}

bool SameCaseBlind(std::u16string_view AText, std::string_view AOther) {
  return AText.size() == AOther.size() && StartsCaseBlind(AText, AOther);
}

bool IsDoctypeSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Public identifiers that put a document in quirks mode when they start its own.
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//", "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//", "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//", "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//", "-//IETF//DTD HTML 2.0 Strict//", "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//", "-//IETF//DTD HTML 3.0//", "-//IETF//DTD HTML 3.2 Final//", "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//", "-//IETF//DTD HTML Level 0//", "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//", "-//IETF//DTD HTML Level 3//", "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//", "-//IETF//DTD HTML Strict Level 2//", "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//", "-//IETF//DTD HTML//", "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//", "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//", "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//", "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//", "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//", "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//", "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//", "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//", "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//", "-//W3C//DTD HTML 3.2 Draft//", "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//", "-//W3C//DTD HTML 3.2S Draft//", "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//", "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//", "-//W3C//DTD W3 HTML//", "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//", "-//WebTechs//DTD Mozilla HTML//"};

}  // namespace

bool IsQuirksModeHtml(std::u16string_view AHtml) {
  size_t p = 0;
  const size_t n = AHtml.size();
  // Only white space, a byte order mark and comments may come before the doctype.
  for (;;) {
    while (p < n && (IsDoctypeSpace(AHtml[p]) || AHtml[p] == 0xFEFF)) ++p;
    if (AHtml.substr(p, 4) != u"<!--") break;
    const size_t end = AHtml.find(u"-->", p + 4);
    if (end == std::u16string_view::npos) return true;
    p = end + 3;
  }
  if (!StartsCaseBlind(AHtml.substr(p), "<!doctype")) return true;
  const size_t close = AHtml.find(u'>', p);
  if (close == std::u16string_view::npos) return true;
  const std::u16string_view d = AHtml.substr(p + 9, close - p - 9);
  size_t i = 0;
  while (i < d.size() && IsDoctypeSpace(d[i])) ++i;
  size_t nameEnd = i;
  while (nameEnd < d.size() && !IsDoctypeSpace(d[nameEnd])) ++nameEnd;
  if (!SameCaseBlind(d.substr(i, nameEnd - i), "html")) return true;
  i = nameEnd;
  while (i < d.size() && IsDoctypeSpace(d[i])) ++i;
  if (i == d.size()) return false;
  // A quoted identifier after the keyword; nullopt when it is missing or not closed.
  auto quoted = [&](size_t& at, std::u16string_view& out) {
    while (at < d.size() && IsDoctypeSpace(d[at])) ++at;
    if (at >= d.size() || (d[at] != u'"' && d[at] != u'\'')) return false;
    const size_t end = d.find(d[at], at + 1);
    if (end == std::u16string_view::npos) return false;
    out = d.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  };
  std::u16string_view publicId, systemId;
  bool hasPublic = false, hasSystem = false;
  if (StartsCaseBlind(d.substr(i), "public")) {
    i += 6;
    if (!quoted(i, publicId)) return true;
    hasPublic = true;
    hasSystem = quoted(i, systemId);
  } else if (StartsCaseBlind(d.substr(i), "system")) {
    i += 6;
    if (!quoted(i, systemId)) return true;
    hasSystem = true;
  } else {
    return true;
  }
  if (hasSystem && SameCaseBlind(systemId, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) return true;
  if (!hasPublic) return false;
  if (SameCaseBlind(publicId, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
      SameCaseBlind(publicId, "-/W3C/DTD HTML 4.0 Transitional/EN") || SameCaseBlind(publicId, "HTML"))
    return true;
  for (std::string_view prefix : kQuirksPublicPrefixes)
    if (StartsCaseBlind(publicId, prefix)) return true;
  return !hasSystem && (StartsCaseBlind(publicId, "-//W3C//DTD HTML 4.01 Frameset//") ||
                        StartsCaseBlind(publicId, "-//W3C//DTD HTML 4.01 Transitional//"));
}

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
    if (it == s.NaturalSizes.end()) continue;
    ASnapshot.emplace(key, it->second);
    revision = std::max(revision, it->second.Revision);
  }
  return revision;
}

int64_t CurrentGlobalImageGeneration() {
  std::lock_guard lock(ViewerImageLock());
  return GGlobalImageGeneration.load();
}

void IncrementGlobalImageGeneration() { GGlobalImageGeneration.fetch_add(1); }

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
  return int64_t{std::max(ABitmap->Width(), 1)} * int64_t{std::max(ABitmap->Height(), 1)} * 4;
}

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
  TThread::ForceQueue(nullptr, [held]() mutable { held.reset(); });
}

void TrimViewerImageCache() {
  THtmlViewerImageState& s = ViewerImageState();
  int64_t total = 0;
  for (const auto& [key, bitmap] : s.DecodedImages) total += ViewerBitmapByteSize(bitmap.get());
  while (!s.Recency.empty() && (s.Recency.size() > kViewerImageCacheMaxKeys || total > kViewerImageCacheMaxBytes)) {
    const std::u16string oldest = std::move(s.Recency.front());
    s.Recency.pop_front();
    s.RecencyIndex.erase(oldest);
    if (auto it = s.DecodedImages.find(oldest); it != s.DecodedImages.end()) {
      total -= ViewerBitmapByteSize(it->second.get());
      s.BitmapNaturalSizes.erase(it->second.get());
      ReleaseViewerBitmapLater(std::move(it->second));
      s.DecodedImages.erase(it);
    }
  }
}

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
  const TSizeF natural = ANaturalSize.Width > 0 && ANaturalSize.Height > 0
                             ? ANaturalSize
                             : TSizeF{float(ABitmap->Width()), float(ABitmap->Height())};
  LimitBitmapSize(ABitmap);
  std::lock_guard lock(ViewerImageLock());
  THtmlViewerImageState& s = ViewerImageState();
  if (auto it = s.DecodedImages.find(key); it != s.DecodedImages.end()) {
    s.BitmapNaturalSizes.erase(it->second.get());
    ReleaseViewerBitmapLater(std::move(it->second));
  }
  const TBitmap* stored = ABitmap.get();
  s.DecodedImages[key] = std::move(ABitmap);
  s.BitmapNaturalSizes[stored] = natural;
  bool changed = false;
  StoreImageNaturalSize(key, natural, changed);
  s.RetryUntil.erase(key);
  TouchViewerImageCacheKey(key);
  TrimViewerImageCache();
  if (!s.DecodedImages.contains(key)) return false;
  IncrementGlobalImageGeneration();
  return true;
}

void StoreViewerImageLoadFailure(const std::u16string& AUrl, int64_t AHoldOffMs) {
  const std::u16string key = ViewerImageKey(AUrl);
  if (key.empty()) return;
  std::lock_guard lock(ViewerImageLock());
  ViewerImageState().RetryUntil[key] = ViewerImageClockMs() + std::max<int64_t>(0, AHoldOffMs);
}

bool TryGetDecodedViewerImage(const std::u16string& AUrl, const TBitmap*& ABitmap) {
  ABitmap = nullptr;
  std::lock_guard lock(ViewerImageLock());
  const THtmlViewerImageState& s = ViewerImageState();
  const auto it = s.DecodedImages.find(ViewerImageKey(AUrl));
  if (it == s.DecodedImages.end()) return false;
  ABitmap = it->second.get();
  return true;
}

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
  AWidth = std::clamp(AWidth, 1.0f, kViewerInlineImageMaxSize);
  AHeight = std::clamp(AHeight, 1.0f, kViewerInlineImageMaxSize);
}
