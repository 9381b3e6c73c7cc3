/*
 * Turns an HTML fragment inside a larger document into a scene of its own, caches it and paints it
 * into a rectangle. Drawing completes the thread's layout context, asks for the scene and paints
 * the items that meet the clip. A build first looks for an alias of the raw HTML, then prepares
 * the HTML and looks under the prepared key, and calls the installed BuildScene if neither
 * answers. The cache is shared between threads under one lock, while context, depths and active
 * keys belong to each thread and are undone by scope objects.
 */
#include "htmlviewer/viewer/uHtmlViewerNestedScenes.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/viewer/uHtmlViewerImageLog.h"
#include "htmlviewer/viewer/uHtmlViewerItemDraw.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_nested {

// Lock guards every other member. Scenes, Order, OrderPos and Costs describe the same set of keys
// and change together. Aliases map a raw-HTML key to a scene key and may outlive that scene, so an
// alias has to be checked against Scenes before use.
struct TCache {
  std::mutex Lock;
  THtmlNestedSceneServices Services;
  std::unordered_map<std::u16string, THtmlNestedSceneRef> Scenes;
  std::list<std::u16string> Order;  // least recently used first
  std::unordered_map<std::u16string, std::list<std::u16string>::iterator> OrderPos;
  std::unordered_map<std::u16string, int32_t> Costs;
  int64_t TotalCost = 0;
  std::unordered_map<std::u16string, std::u16string> Aliases;
  std::list<std::u16string> AliasOrder;
  std::unordered_map<std::u16string, std::list<std::u16string>::iterator> AliasPos;
};

// Plain data, no threads: safe to make on first use.
TCache& Cache() {
  static TCache cache;
  return cache;
}

// Inherited by builds that run inside another build on the same thread; a field already set by an
// outer level wins over the host's value.
thread_local THtmlNestedLayoutContext GContext;
thread_local int32_t GDepth = 0;
thread_local int32_t GDrawDepth = 0;
// Keys of the scenes being built on this thread, each wrapped in bars, which is how a fragment
// that contains itself is noticed.
thread_local std::u16string GActiveKeys;

// Moves the key to the most recent end, or adds it there. The key must not be a reference to the
// list's own string, because that node is erased before the key is read again. List iterators stay
// valid while other nodes come and go, so pos can hold them.
void TouchIn(std::list<std::u16string>& order,
             std::unordered_map<std::u16string, std::list<std::u16string>::iterator>& pos, const std::u16string& key) {
  if (auto it = pos.find(key); it != pos.end()) order.erase(it->second);
  pos[key] = order.insert(order.end(), key);
}

void RemoveAlias(TCache& c, const std::u16string& source) {
  c.Aliases.erase(source);
  if (auto it = c.AliasPos.find(source); it != c.AliasPos.end()) {
    c.AliasOrder.erase(it->second);
    c.AliasPos.erase(it);
  }
}

// Points the source key at the scene and then drops the oldest aliases beyond the limit. The front
// key is copied for the removal, since its list node is destroyed on the way.
void StoreAlias(TCache& c, const std::u16string& source, const std::u16string& scene) {
  c.Aliases[source] = scene;
  TouchIn(c.AliasOrder, c.AliasPos, source);
  while (c.AliasOrder.size() > kNestedSceneAliasEntries) RemoveAlias(c, std::u16string(c.AliasOrder.front()));
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut off by the buffer, so this suits log lines and not keys.
std::string Fmt(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// For a scene key the 12 characters are "nested|" plus the first 5 of the HTML digest.
std::string Short(const std::u16string& key) { return Utf16ToUtf8(std::u16string_view(key).substr(0, 12)); }

// Drops the least recently used scenes until both the entry count and the total cost are within
// limits. A scene that alone costs more than the limit goes too, and lives on only through
// references already handed out. Aliases to dropped scenes stay behind and are removed when next
// looked up.
void Evict(TCache& c) {
  while (!c.Order.empty() && (c.Order.size() > kNestedSceneCacheEntries || c.TotalCost > kNestedSceneCacheCostLimit)) {
    const std::u16string key = c.Order.front();
    const int64_t before = c.TotalCost;
    c.Order.pop_front();
    c.OrderPos.erase(key);
    if (ComponentLogEnabled())
      LogViewerImage(Fmt("nested-cache evict key=%s entries=%d total=%lld", Short(key).c_str(), int(c.Order.size()),
                         static_cast<long long>(before)));
    if (auto it = c.Costs.find(key); it != c.Costs.end()) {
      c.TotalCost -= it->second;
      c.Costs.erase(it);
    }
    c.Scenes.erase(key);
  }
}

bool IsActive(const std::u16string& key) { return GActiveKeys.find(u"|" + key + u"|") != std::u16string::npos; }
void Enter(const std::u16string& key) { GActiveKeys += u"|" + key + u"|"; }
// Scopes leave in reverse order, so the entry is normally the tail and is simply cut off; the
// search handles one that is not last.
void Leave(const std::u16string& key) {
  const std::u16string entry = u"|" + key + u"|";
  if (GActiveKeys.size() >= entry.size() &&
      GActiveKeys.compare(GActiveKeys.size() - entry.size(), entry.size(), entry) == 0) {
    GActiveKeys.resize(GActiveKeys.size() - entry.size());
    return;
  }
  if (const size_t at = GActiveKeys.find(entry); at != std::u16string::npos) GActiveKeys.erase(at, entry.size());
}

// Everything up to code 32 counts as blank, control characters included.
bool NestedTrimsEmpty(const std::u16string& s) {
  for (char16_t ch : s)
    if (ch > 32) return false;
  return true;
}

bool IsCacheable(const std::u16string& prepared) {
  return !NestedTrimsEmpty(prepared) && prepared.size() <= kNestedSceneCacheableChars;
}

std::u16string NestedLowerAscii(const std::u16string& s) {
  std::u16string r(s);
  for (auto& ch : r)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  return r;
}

// One pass over the HTML for "<img", "<picture", "<svg", "<image", "background" and "url(",
// ASCII case ignored.
bool HasImageLikeElement(const std::u16string& html) {
  static const std::u16string_view kMarkers[] = {u"<img", u"<picture", u"<svg", u"<image", u"background", u"url("};
  const size_t n = html.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t first = html[i];
    if (first >= u'A' && first <= u'Z') first = static_cast<char16_t>(first + 32);
    // Quick filter on the first letters of the markers. A new marker that starts with another
    // character has to be added here as well, or it is never compared.
    if (first != u'<' && first != u'b' && first != u'u') continue;
    for (std::u16string_view m : kMarkers) {
      if (m[0] != first || n - i < m.size()) continue;
      size_t k = 1;
      for (; k < m.size(); ++k) {
        char16_t c = html[i + k];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != m[k]) break;
      }
      if (k == m.size()) return true;
    }
  }
  return false;
}

// The scene key from the digests, so that a long fragment is hashed once per request.
std::u16string SceneKeyOf(const std::string& AHtmlDigest, const std::string& AStyleDigest, int64_t AGeneration,
                          float AWidth, float ACssWidth) {
  const TScreenFacts screen = ScreenFacts();
  // Widths are rounded to whole units, so 599.6 and 600.4 both become 600 and share a scene. The
  // screen size is part of the key, so a scene built for one screen is not reused on another.
  const auto r = [](float v) { return std::to_string(static_cast<long long>(std::nearbyint(v))); };
  return Utf8ToUtf16("nested|" + AHtmlDigest + "|style=" + AStyleDigest + "|" + r(AWidth) + "|css=" + r(ACssWidth) +
                     "|img=" + std::to_string(AGeneration) + "|dev=" + r(screen.Width) + "x" + r(screen.Height));
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Restores the thread's host viewport on every way out of a build.
struct THostScope {
  IHtmlNestedSceneHost* Saved;
  explicit THostScope(IHtmlNestedSceneHost* host) : Saved(GContext.Host) { GContext.Host = host; }
  ~THostScope() { GContext.Host = Saved; }
};

}  // namespace zef::html::detail_nested

using namespace zef::html::detail_nested;

// Install the services before the first build: without BuildScene a scene comes out empty, and
// that empty scene may be cached and keep answering. Scenes already cached are not dropped here.
void SetNestedSceneServices(THtmlNestedSceneServices AServices) {
  std::lock_guard lock(Cache().Lock);
  Cache().Services = std::move(AServices);
}

const THtmlNestedLayoutContext& CurrentNestedLayoutContext() { return GContext; }

// Fills only the context fields that are still unset, so a nested call keeps the styles, width and
// host of the outermost one. The saved context is put back after the build, also when an exception
// leaves it.
THtmlNestedSceneRef EnterNestedLayoutContext(const std::u16string& AHtml, IHtmlNestedSceneHost* AHost, float AWidth) {
  IHtmlNestedSceneHost* host = AHost ? AHost : GContext.Host;
  const THtmlNestedLayoutContext saved = GContext;
  bool changed = false;
  if (GContext.EmbeddedStyles.empty() && host) {
    GContext.EmbeddedStyles = host->EmbeddedStylesText();
    changed = true;
  }
  if (!(GContext.LayoutWidth > 0) && host) {
    GContext.LayoutWidth = host->ViewerLayoutWidth();
    changed = true;
  }
  if (!GContext.Host && host) {
    GContext.Host = host;
    changed = true;
  }
  struct TRestore {
    const THtmlNestedLayoutContext& Saved;
    bool Changed;
    ~TRestore() {
      if (Changed) GContext = Saved;
    }
  } restore{saved, changed};
  return BuildNestedScene(AHtml, host, AWidth);
}

std::u16string BuildNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                        IHtmlNestedSceneHost* AHost, float AWidth, float ACssWidth) {
  // HTML without image markers gets generation 0, so its key survives image changes. A null host
  // also gives 0; the thread's host is not consulted here.
  const int64_t generation = AHost && HasImageLikeElement(AHtml) ? AHost->SceneImageGeneration() : 0;
  return SceneKeyOf(ViewerMd5Hex(AHtml), ViewerMd5Hex(AStyles), generation, AWidth, ACssWidth);
}

// An estimate of weight: 10,000 characters with 40 items and 40 bounds cost 20,000 + 20,480 + 640
// = 41,120. The result stays between 1 and the largest int32.
int32_t NestedSceneCacheCost(const std::u16string& APrepared, const THtmlSceneCacheEntry& AScene) {
  const int64_t cost = 2 * int64_t(APrepared.size()) + 512 * int64_t(AScene.Items.size()) +
                       16 * int64_t(AScene.ItemVisualBounds.size());
  if (cost >= 2147483648LL) return 2147483647;
  return static_cast<int32_t>(std::max<int64_t>(1, cost));
}

// Returns a shared, immutable scene and never null. Blank HTML, a fragment already being built on
// this thread and a failed build all give an empty scene.
THtmlNestedSceneRef BuildNestedScene(const std::u16string& AHtml, IHtmlNestedSceneHost* AHost, float AWidth) {
  static const THtmlNestedSceneRef kEmpty = std::make_shared<const THtmlSceneCacheEntry>();
  THtmlSceneCacheEntry scene;
  if (NestedTrimsEmpty(AHtml)) return kEmpty;
  TCache& c = Cache();
  IHtmlNestedSceneHost* host = AHost ? AHost : GContext.Host;
  float width = std::max(kNestedSceneMinWidth, AWidth);
  // The CSS width is that of the surrounding document, taken from the context, then the host, and
  // only then the fragment's own width. It may therefore be larger than the width being laid out.
  float css = width;
  if (GContext.LayoutWidth > 0)
    css = GContext.LayoutWidth;
  else if (host && host->ViewerLayoutWidth() > 0)
    css = host->ViewerLayoutWidth();
  const std::u16string styles = GContext.EmbeddedStyles;
  const std::string styleDigest = ViewerMd5Hex(styles);
  const auto generationOf = [&](const std::u16string& html) {
    return host && HasImageLikeElement(html) ? host->SceneImageGeneration() : 0;
  };

  // Repeated requests answer from the alias without preparing the HTML again.
  std::u16string sourceKey;
  std::string sourceDigest;
  int64_t sourceGeneration = 0;
  // Longer input gets no source key, which saves hashing it here and also means no alias is stored
  // for it later.
  if (AHtml.size() + styles.size() <= kNestedSceneCacheableChars) {
    sourceDigest = ViewerMd5Hex(AHtml);
    sourceGeneration = generationOf(AHtml);
    // Uses the width before any widening for long HTML. The alias leads to a scene key that holds
    // the final width, so the two may differ.
    sourceKey = u"source|" + SceneKeyOf(sourceDigest, styleDigest, sourceGeneration, width, css);
    std::lock_guard lock(c.Lock);
    if (auto alias = c.Aliases.find(sourceKey); alias != c.Aliases.end()) {
      if (auto hit = c.Scenes.find(alias->second); hit != c.Scenes.end()) {
        // Both entries are touched, so a scene reached through its alias does not age out of
        // either list.
        TouchIn(c.Order, c.OrderPos, alias->second);
        TouchIn(c.AliasOrder, c.AliasPos, sourceKey);
        return hit->second;
      }
      // The scene was evicted, so the alias is stale; the build below may store it again.
      RemoveAlias(c, std::u16string(sourceKey));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  THtmlNestedSceneServices services;
  {
    // The services are copied so that they run without the lock. The mutex is not recursive, and a
    // BuildScene that asks for a nested scene would otherwise block on it.
    std::lock_guard lock(c.Lock);
    services = c.Services;
  }
  std::u16string prepared = services.PrepareHtml ? services.PrepareHtml(AHtml) : AHtml;
  // Inline blocks only matter for column layouts: counted only when there are columns.
  const auto countInlineBlocks = [&]() {
    return CountHtmlMarker(prepared, u"display:inline-block", 8) + CountHtmlMarker(prepared, u"display: inline-block", 8);
  };
  int32_t columns = CountHtmlMarker(prepared, u"mj-column-per-", 8);
  int32_t inlineBlocks = columns >= 2 ? countInlineBlocks() : 0;
  // Needs at least three of both markers: a layout with two columns is left as prepared. An
  // unsuccessful or blank result is ignored too.
  if (columns >= 3 && inlineBlocks >= 3 && services.NormalizeColumns) {
    std::u16string normalized;
    if (services.NormalizeColumns(prepared, styles, css, normalized) && !NestedTrimsEmpty(normalized)) {
      LogViewerImage(Fmt("builder-nested normalize srcLen=%d dstLen=%d width=%.2f css=%.2f", int(prepared.size()),
                         int(normalized.size()), width, css));
      prepared = std::move(normalized);
      columns = CountHtmlMarker(prepared, u"mj-column-per-", 8);
      inlineBlocks = columns >= 2 ? countInlineBlocks() : 0;
    }
  }
  const int64_t prepareMs = ElapsedMs(start);
  // The outermost build runs at depth 1; the scope lowers the count on each return and on
  // exceptions.
  ++GDepth;
  struct TDepthScope {
    ~TDepthScope() { --GDepth; }
  } depthScope;
  // Must come before the keys are made, since the widened value is part of the scene key.
  if (prepared.size() > kNestedSceneLongHtmlChars && width < kNestedSceneLongHtmlMinWidth)
    width = kNestedSceneLongHtmlMinWidth;
  std::u16string sceneKey, htmlKey;
  std::string shortHash;
  int64_t generation = 0;
  const auto makeKeys = [&]() {
    // A preparation that changed nothing is not hashed again.
    const bool same = !sourceDigest.empty() && prepared == AHtml;
    const std::string digest = same ? sourceDigest : ViewerMd5Hex(prepared);
    generation = same ? sourceGeneration : generationOf(prepared);
    sceneKey = SceneKeyOf(digest, styleDigest, generation, width, css);
    // Holds no width, so a fragment that contains itself is caught even when the inner copy is
    // narrower.
    htmlKey = u"html:" + Utf8ToUtf16(digest);
    shortHash = digest.substr(0, 12);
  };
  makeKeys();
  // Too deep a build goes on with the simpler fallback document instead of stopping. The HTML has
  // changed, so the keys are made again.
  if (GDepth > kNestedSceneDepthLimit) {
    LogViewerImage(Fmt("nested-scene depth limit hit depth=%d html=%s", GDepth - 1, shortHash.c_str()));
    prepared = BuildFallbackDocumentHtml(prepared);
    makeKeys();
  }
  // This fragment is already being built further up on this thread. Answering with the empty scene
  // ends the recursion, and nothing is cached for it.
  if (IsActive(sceneKey) || IsActive(htmlKey)) {
    if (ComponentLogEnabled()) {
      const std::u16string lower = NestedLowerAscii(prepared);
      const std::u16string text = TCachedRegEx::Replace(prepared, u"<[^>]+>", u" ");
      size_t a = 0, b = text.size();
      while (a < b && text[a] <= 32) ++a;
      while (b > a && text[b - 1] <= 32) --b;
      const auto has = [&](const char16_t* m) { return lower.find(m) != std::u16string::npos ? "True" : "False"; };
      LogViewerImage(Fmt(
          "nested-scene reentrant guard hit depth=%d html=%s width=%.0f tables=%d rows=%d cells=%d imgs=%d "
          "anchors=%d paras=%d divs=%d text=%d hero=%s banner=%s shop=%s",
          GDepth - 1, shortHash.c_str(), width, CountHtmlMarker(prepared, u"<table", 12),
          CountHtmlMarker(prepared, u"<tr", 24), CountHtmlMarker(prepared, u"<td", 24),
          CountHtmlMarker(prepared, u"<img", 12) + CountHtmlMarker(prepared, u"<picture", 8),
          CountHtmlMarker(prepared, u"<a", 16), CountHtmlMarker(prepared, u"<p", 16),
          CountHtmlMarker(prepared, u"<div", 16), int(b - a),
          lower.find(u"latestcollection") != std::u16string::npos || lower.find(u"20260312-") != std::u16string::npos
              ? "True"
              : "False",
          has(u"dual_benefit"), has(u"shop now")));
    }
    return kEmpty;
  }
  if (ComponentLogEnabled())
    LogViewerImage(Fmt("nested-cache miss key=%s html=%d width=%.0f css=%.0f gen=%lld styles=%d depth=%d viewer=%s "
                       "avail=%.0f activeCss=%.0f viewerStyles=%d",
                       Short(sceneKey).c_str(), int(prepared.size()), width, css, static_cast<long long>(generation),
                       int(styles.size()), GDepth, host ? "True" : "False", host ? host->ViewerLayoutWidth() : -1.0f,
                       GContext.LayoutWidth, host ? int(host->EmbeddedStylesText().size()) : -1));
  // Entered after the check above, which would otherwise find the build's own keys.
  Enter(sceneKey);
  Enter(htmlKey);
  struct TKeysScope {
    const std::u16string &Scene, &Html;
    ~TKeysScope() {
      Leave(Html);
      Leave(Scene);
    }
  } keysScope{sceneKey, htmlKey};
  int64_t buildMs = 0;
  THtmlNestedSceneRef stored;
  try {
    const bool cacheable = IsCacheable(prepared);
    if (cacheable) {
      std::lock_guard lock(c.Lock);
      // Different sources can prepare to the same HTML and then share one scene. Storing the alias
      // lets the next request for this source skip the preparation.
      if (auto hit = c.Scenes.find(sceneKey); hit != c.Scenes.end()) {
        TouchIn(c.Order, c.OrderPos, sceneKey);
        if (!sourceKey.empty()) StoreAlias(c, sourceKey, sceneKey);
        if (ComponentLogEnabled())
          LogViewerImage(
              Fmt("nested-cache hit key=%s html=%d width=%.0f", Short(sceneKey).c_str(), int(prepared.size()), width));
        return hit->second;
      }
    }
    const auto buildStart = std::chrono::steady_clock::now();
    {
      // Makes the host known to nested calls that pass none; it covers just the build.
      THostScope hostScope(host);
      if (services.BuildScene) scene = services.BuildScene(prepared, styles, width, css, host);
    }
    buildMs = ElapsedMs(buildStart);
    // Bounds are matched to items by index when drawing, so a list of another length is rebuilt in
    // full.
    if (scene.ItemVisualBounds.size() != scene.Items.size()) {
      scene.ItemVisualBounds.clear();
      for (const THtmlPaintItem& item : scene.Items) scene.ItemVisualBounds.push_back(PaintItemVisualBounds(item));
    }
    // No scene handed out from here carries a layout kernel, whether it is cached or not.
    scene.LayoutKernel = nullptr;
    if (cacheable && scene.Items.size() <= kNestedSceneStoredItems) {
      std::lock_guard lock(c.Lock);
      // The build ran without the lock, so another thread may have stored the same scene
      // meanwhile. The first one stays, and this call returns its own copy uncached.
      if (!c.Scenes.count(sceneKey)) {
        // The cost has to be taken before the move on the next line, because it counts the scene's
        // items.
        const int32_t cost = NestedSceneCacheCost(prepared, scene);
        stored = std::make_shared<const THtmlSceneCacheEntry>(std::move(scene));
        c.Scenes[sceneKey] = stored;
        TouchIn(c.Order, c.OrderPos, sceneKey);
        c.Costs[sceneKey] = cost;
        c.TotalCost += cost;
        if (!sourceKey.empty()) StoreAlias(c, sourceKey, sceneKey);
        if (ComponentLogEnabled())
          LogViewerImage(Fmt("nested-cache store key=%s html=%d width=%.0f css=%.0f gen=%lld cost=%d entries=%d "
                             "total=%lld",
                             Short(sceneKey).c_str(), int(prepared.size()), width, css,
                             static_cast<long long>(generation), cost, int(c.Order.size()),
                             static_cast<long long>(c.TotalCost)));
        // Runs after the new cost is added. Even if the new scene is evicted at once, stored keeps
        // it alive for the caller.
        Evict(c);
      }
    }
  } catch (const std::exception& e) {
    LogViewerImage(Fmt("nested-scene build failed depth=%d width=%.0f html=%s err=%s", GDepth, width,
                       shortHash.c_str(), e.what()));
    // Throws away a partly built scene, so the caller gets the empty one and the exception goes no
    // further.
    scene = {};
    stored = nullptr;
  }
  // Once stored, the scene has been moved from, so its items are counted through the stored
  // reference.
  const size_t itemCount = stored ? stored->Items.size() : scene.Items.size();
  const int64_t totalMs = ElapsedMs(start);
  if (totalMs >= 20)
    LogViewerImage(Fmt("nested-scene profile html=%d width=%.0f total=%lldms prepare=%lldms layout=%lldms "
                       "scene=%lldms items=%d kernel=0ms build=%lldms prep=0ms norm=0ms depth=%d",
                       int(prepared.size()), width, static_cast<long long>(totalMs),
                       static_cast<long long>(prepareMs), static_cast<long long>(buildMs), 0LL,
                       int(itemCount), static_cast<long long>(buildMs), GDepth - 1));
  if (stored) return stored;
  // A scene without items but with a height is kept, because it still takes up space.
  return scene.Items.empty() && scene.Height == 0 ? kEmpty : std::make_shared<const THtmlSceneCacheEntry>(std::move(scene));
}

// References handed out earlier stay valid, since each shares ownership of its scene. The
// installed services are kept.
void ClearNestedSceneCache() {
  TCache& c = Cache();
  std::lock_guard lock(c.Lock);
  c.Scenes.clear();
  c.Order.clear();
  c.OrderPos.clear();
  c.Costs.clear();
  c.TotalCost = 0;
  c.Aliases.clear();
  c.AliasOrder.clear();
  c.AliasPos.clear();
}

// Read under one lock, so the three figures belong to the same moment.
THtmlNestedSceneCacheFigures NestedSceneCacheFigures() {
  TCache& c = Cache();
  std::lock_guard lock(c.Lock);
  return {c.Order.size(), c.TotalCost, c.Aliases.size()};
}

void DrawNestedHtmlScene(IHtmlItemDrawHost& ADrawHost, IHtmlNestedSceneHost* AHost, TCanvas* ACanvas,
                         const TRectF& ARect, const std::u16string& AHtml) {
  if (!ACanvas) return;
  IHtmlNestedSceneHost* host = AHost ? AHost : GContext.Host;
  // A snapshot capture gets the real content even while the host shows placeholders.
  if (host && host->ShowsDeferredContentPlaceholders() && !host->CaptureSnapshotMode()) {
    DrawNestedContentSkeleton(ACanvas, ARect);
    return;
  }
  // Drawing an item can lead back here, and this count is separate from the build depth. With a
  // limit of 3, levels 1 and 2 draw the HTML itself, level 3 draws the fallback document and a
  // fourth draws nothing.
  if (GDrawDepth >= kNestedSceneDrawDepthLimit) {
    LogViewerImage(Fmt("nested-scene draw depth limit hit depth=%d html=%s", GDrawDepth,
                       ViewerMd5Hex(AHtml).substr(0, 12).c_str()));
    return;
  }
  ++GDrawDepth;
  struct TDrawDepthScope {
    ~TDrawDepthScope() { --GDrawDepth; }
  } depthScope;
  const std::u16string html =
      GDrawDepth == kNestedSceneDrawDepthLimit ? BuildFallbackDocumentHtml(AHtml) : AHtml;
  const float width = std::max(html.size() > kNestedSceneLongHtmlChars ? kNestedSceneLongHtmlMinWidth
                                                                        : kNestedSceneMinWidth,
                               ARect.Width());
  // Holding the reference keeps the scene alive while it is drawn, even if the cache evicts or
  // clears it meanwhile.
  const THtmlNestedSceneRef ref = EnterNestedLayoutContext(html, host, width);
  const THtmlSceneCacheEntry& scene = *ref;
  // Clip and shifted bounds share the canvas's local coordinates: with ARect.Left at 100, an item
  // spanning 10 to 60 is tested as 110 to 160. Items that merely touch the clip edge are still
  // drawn.
  const TRectF clip = ACanvas->Sk()->GetLocalClipBounds();
  for (size_t i = 0; i < scene.Items.size(); ++i) {
    const TRectF bounds = OffsetSceneRect(
        i < scene.ItemVisualBounds.size() ? scene.ItemVisualBounds[i] : PaintItemVisualBounds(scene.Items[i]),
        {ARect.Left, ARect.Top});
    if (bounds.Right < clip.Left || bounds.Left > clip.Right || bounds.Bottom < clip.Top || bounds.Top > clip.Bottom)
      continue;
    // Caught per item, so one that fails is logged and the rest still appear.
    try {
      // The scene is shared and const, so a shifted copy is drawn and the cached item keeps its
      // coordinates from the scene's origin.
      DrawViewerPaintItem(ADrawHost, ACanvas, OffsetPaintItemCopy(scene.Items[i], {ARect.Left, ARect.Top}));
    } catch (const std::exception& e) {
      LogViewerImage(Fmt("nested-scene item draw failed index=%d err=%s", int(i), e.what()));
    }
  }
}
