/*
 * Turns a fragment of nested HTML into a scene and keeps the result in a cache bounded by entry
 * count and cost. A request first tries an alias made from the unprepared source, then prepares
 * the HTML and looks under the key of the prepared text, and lays it out when that misses too.
 * Building can come back here for containers inside the fragment, so a depth count and a list of
 * active keys in the nested-layout context end the recursion. The cache lock and the services lock
 * are held just for short steps, never across preparation or layout.
 */
#include <algorithm>
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"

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
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_nested {

// Read and replaced under GServicesLock. A service left empty makes the build use its own default
// or skip that step.
THtmlNestedSceneServices& Services() {
  static THtmlNestedSceneServices services;
  return services;
}
std::mutex GServicesLock;

// Under the cache lock: the key becomes the most recently used.
void TouchScene(THtmlNestedSceneCache& c, const std::string& key) {
  // Through the index: a page of thousands of containers touches the cache for each of them.
  if (auto it = c.RecencyIndex.find(key); it != c.RecencyIndex.end()) {
    // Splicing moves the node without invalidating its iterator, so the index entry stays right.
    // The front of the list is the least recently used key.
    c.Recency.splice(c.Recency.end(), c.Recency, it->second);
    return;
  }
  c.RecencyIndex.emplace(key, c.Recency.insert(c.Recency.end(), key));
}

// Takes the source out of the alias map, the recency list and its index together, so the three
// stay in step. The caller holds the cache lock.
void RemoveAlias(THtmlNestedSceneCache& c, const std::string& source) {
  c.SourceAliases.erase(source);
  if (auto it = c.AliasRecencyIndex.find(source); it != c.AliasRecencyIndex.end()) {
    c.AliasRecency.erase(it->second);
    c.AliasRecencyIndex.erase(it);
  }
}

void TouchAlias(THtmlNestedSceneCache& c, const std::string& source) {
  if (auto it = c.AliasRecencyIndex.find(source); it != c.AliasRecencyIndex.end())
    c.AliasRecency.splice(c.AliasRecency.end(), c.AliasRecency, it->second);
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut, which is enough for log lines.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string Short(const std::string& key) { return key.substr(0, 12); }

// Drops the least recently used scenes until both limits hold; the caller holds the cache lock. A
// scene that alone exceeds the cost limit goes as well, even if it was just stored. Aliases
// pointing to a dropped scene stay behind and are removed when a lookup finds no entry for them.
void Evict(THtmlNestedSceneCache& c) {
  while (!c.Recency.empty() &&
         (c.Recency.size() > kNestedSceneCacheEntries || c.TotalCost > kNestedSceneCacheCostLimit)) {
    // A copy, because pop_front destroys the string while the key is still needed for the other
    // maps.
    const std::string key = c.Recency.front();
    const int64_t before = c.TotalCost;
    c.Recency.pop_front();
    c.RecencyIndex.erase(key);
    if (ComponentLogEnabled())
      LogViewerImage(Fmt("nested-cache evict key=%s entries=%d total=%lld", Short(key).c_str(),
                         int(c.Recency.size()), static_cast<long long>(before)));
    if (auto it = c.Costs.find(key); it != c.Costs.end()) {
      c.TotalCost -= it->second;
      c.Costs.erase(it);
    }
    c.Entries.erase(key);
  }
}

// Code units up to 32 count as blank, so a no-break space (160) makes the text non-empty.
bool NestedTrimsEmpty(const std::u16string& s) {
  for (char16_t ch : s)
    if (ch > 32) return false;
  return true;
}

std::u16string NestedLowerAscii(const std::u16string& s) {
  std::u16string r(s);
  for (auto& ch : r)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  return r;
}

// The steady clock keeps the durations right when the system time is changed.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace zef::html::detail_nested

using namespace zef::html::detail_nested;

void SetNestedSceneServices(THtmlNestedSceneServices AServices) {
  std::lock_guard lock(GServicesLock);
  Services() = std::move(AServices);
}

void InstallNestedSceneBuilder() { SetNestedSceneEntryBuilder(BuildNestedScene); }

// The default build when no BuildScene service is set. It settles the margins that may pass out
// through the scene's top and bottom edges first, then creates the items in paint order, and last
// corrects the height by what the items really cover. Without layout blocks the scene stays empty.
THtmlSceneCacheEntry BuildNestedSceneFromLayout(const std::u16string& APrepared, const std::u16string& AStyles,
                                                float AWidth, float ACssWidth, IHtmlViewerSceneHost* AHost) {
  THtmlSceneCacheEntry scene;
  const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(APrepared, AStyles, AWidth, ACssWidth);
  if (!blocks) return scene;
  FindLeadingCollapsibleMargin(*blocks, scene);
  // A first box that passes its content's top margin on passes it further: the copy's own first
  // block is a painted box holding the paragraph whose margin meets the outer edge.
  for (const THtmlLayoutBlock& b : *blocks) {
    // Hidden, absolute and floating boxes are passed over, since they do not stand at the edge of
    // the normal flow. The break below ends the search at the first block that is left, whether or
    // not it is a container.
    if (b.Effects->VisibilityHidden || b.PositionKind == mpAbsolute || b.FloatKind != mfNone) continue;
    if (scene.HasLeadingCollapsibleMargin && b.Kind == mlbContainer && ContainerPassesLeadingMargin(b)) {
      // Hoisting changes the block's top margin, and the block list is shared and constant, so it
      // works on a copy.
      THtmlLayoutBlock first = b;
      HoistContainerLeadingMargin(first, AHost, AWidth);
      scene.LeadingCollapsibleMargin = first.MarginTop;
      scene.LeadingCollapsibleNegative = TopMarginSetOf(first, first.MarginTop).Negative;
    }
    break;
  }
  FindTrailingCollapsibleMargin(*blocks, scene);
  // And the last one's bottom margin from its own content goes out through this box too.
  for (auto it = blocks->rbegin(); it != blocks->rend(); ++it) {
    const THtmlLayoutBlock& b = *it;
    if (b.Effects->VisibilityHidden || b.PositionKind == mpAbsolute || b.FloatKind != mfNone) continue;
    if (scene.HasTrailingCollapsibleMargin && b.Kind == mlbContainer && ContainerPassesTrailingMargin(b) &&
        !b.Table->TableIsPresentation && !IsBlankViewerText(b.NestedHtml)) {
      // The width left for the content must match what the container will really get, or the inner
      // scene wraps differently. With 600 available, margins of 10, paddings of 20 and a border of
      // 1, chrome is 42 and the width 538; a maximum width of 300 lowers it to 258.
      const float chrome = b.PaddingLeft + b.PaddingRight + 2 * b.BorderWidth;
      float width = std::max(24.0f, AWidth - b.MarginLeft - b.MarginRight - chrome);
      if (b.MaxWidthPx > 0) width = std::min(width, std::max(24.0f, b.MaxWidthPx - chrome));
      const THtmlSceneCacheEntry inner = BuildNestedHtmlScene(BuildBlockInheritedNestedHtml(b), AHost, width);
      // Positive and negative ones: the largest of each kind.
      if (inner.HasTrailingCollapsibleMargin && inner.TrailingCollapsibleMargin != 0 &&
          std::isfinite(inner.TrailingCollapsibleMargin)) {
        // Adjoining margins collapse rather than add up: 20 here and 30 inside give 30, not 50.
        // The negative part is kept separately, so that a further box outside can still combine
        // with both kinds.
        const THtmlMarginSet set =
            MarginSetOf(scene.TrailingCollapsibleMargin, scene.TrailingCollapsibleNegative)
                .With(MarginSetOf(inner.TrailingCollapsibleMargin, inner.TrailingCollapsibleNegative));
        scene.TrailingCollapsibleMargin = set.Value();
        scene.TrailingCollapsibleNegative = set.Negative;
      }
    }
    break;
  }
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(*blocks, AWidth);
  scene.Height = BuildSceneItemsFromBlocks(*blocks, kSceneModeNested, AHost, kernel, scene.Items, AWidth, &scene);
  PrepareSceneItemOrder(scene.Items);
  // Absolute boxes take no room in the box that holds the scene.
  if (std::any_of(scene.Items.begin(), scene.Items.end(), [](const THtmlPaintItem& i) { return i.PositionKind == mpAbsolute; })) {
    // The items are copied without the absolute ones just for measuring; scene.Items keeps them
    // all for painting.
    std::vector<THtmlPaintItem> flow;
    for (const THtmlPaintItem& i : scene.Items)
      if (i.PositionKind != mpAbsolute) flow.push_back(i);
    scene.Height = ResolveSceneContentHeight(flow, AHost, scene.Height, 0);
  } else {
    scene.Height = ResolveSceneContentHeight(scene.Items, AHost, scene.Height, 0);
  }
  return scene;
}

// A weight for eviction rather than a measured size: 1000 characters with 10 items and 10 bounds
// cost 2000 + 5120 + 160 = 7280. The sum is made in 64 bits and capped, and is at least 1.
int32_t NestedSceneCacheCost(const std::u16string& APrepared, const THtmlSceneCacheEntry& AScene) {
  const int64_t cost = 2 * int64_t(APrepared.size()) + 512 * int64_t(AScene.Items.size()) +
                       16 * int64_t(AScene.ItemVisualBounds.size());
  if (cost >= 2147483648LL) return 2147483647;
  return static_cast<int32_t>(std::max<int64_t>(1, cost));
}

// Answers an empty scene for blank HTML, for a fragment that is already being built further up,
// and for a failed build. The result is a copy, so the caller may change it without touching the
// cache.
THtmlSceneCacheEntry BuildNestedScene(const std::u16string& AHtml, IHtmlViewerSceneHost* AHost, float AWidth) {
  THtmlSceneCacheEntry scene;
  if (NestedTrimsEmpty(AHtml)) return scene;
  THtmlNestedSceneCache& c = NestedSceneCache();
  THtmlNestedLayoutContext& context = NestedLayoutContext();
  IHtmlViewerSceneHost* host = AHost ? AHost : context.HostViewport;
  float width = std::max(kNestedSceneMinWidth, AWidth);
  // The CSS width belongs to the surrounding document rather than to this box: the context's
  // layout width comes first, then the host's, and the box's own width is the last resort. It is
  // part of the key, as the same fragment can lay out differently under another one.
  float css = width;
  if (context.LayoutWidth > 0)
    css = context.LayoutWidth;
  else if (host && host->LayoutWidth() > 0)
    css = host->LayoutWidth();
  const std::u16string styles = context.EmbeddedStylesText;

  // Repeated requests answer from the alias without preparing the HTML again.
  // The keys hash the whole fragment: each is made once, and reused when the preparation changed
  // nothing.
  std::string sourceKey, sourceSceneKey;
  int64_t sourceGeneration = 0;
  const float requestWidth = width;
  // Longer input gets no source key. Both strings then stay empty, which later code takes as the
  // sign that there is no alias to store and no key to reuse.
  if (AHtml.size() + styles.size() <= kCacheableNestedHtmlMaxChars) {
    sourceGeneration = NestedHtmlImageGeneration(AHtml, host);
    sourceSceneKey = FormatNestedSceneCacheKey(AHtml, styles, sourceGeneration, width, css);
    sourceKey = "source|" + sourceSceneKey;
    std::lock_guard lock(c.Lock);
    if (auto alias = c.SourceAliases.find(sourceKey); alias != c.SourceAliases.end()) {
      if (auto hit = c.Entries.find(alias->second); hit != c.Entries.end()) {
        TouchScene(c, alias->second);
        TouchAlias(c, sourceKey);
        return hit->second;
      }
      // The scene was evicted after the alias was stored. The alias goes too, and the request
      // continues as a miss.
      RemoveAlias(c, std::string(sourceKey));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  THtmlNestedSceneServices services;
  {
    // The services are copied and the lock released before they are called. A build can enter this
    // function again on the same thread, and the mutex is not recursive.
    std::lock_guard lock(GServicesLock);
    services = Services();
  }
  std::u16string prepared = services.PrepareHtml ? services.PrepareHtml(AHtml) : PrepareNestedHtmlWithEmbeddedStyles(AHtml);
  // Inline blocks only matter for column layouts: counted only when there are columns.
  const auto countInlineBlocks = [&]() {
    return CountHtmlMarker(prepared, u"display:inline-block", 8) + CountHtmlMarker(prepared, u"display: inline-block", 8);
  };
  const int32_t columns = CountHtmlMarker(prepared, u"mj-column-per-", 8);
  // The cheaper tests stand first, so inline blocks are counted only with at least 3 columns and a
  // normalizer present. A blank result from the normalizer is ignored and the prepared text kept.
  if (columns >= 3 && services.NormalizeColumns && countInlineBlocks() >= 3) {
    std::u16string normalized;
    if (services.NormalizeColumns(prepared, styles, css, normalized) && !NestedTrimsEmpty(normalized)) {
      LogViewerImage(Fmt("builder-nested normalize srcLen=%d dstLen=%d width=%.2f css=%.2f", int(prepared.size()),
                         int(normalized.size()), width, css));
      prepared = std::move(normalized);
    }
  }
  const int64_t prepareMs = ElapsedMs(start);
  THtmlNestedLayoutScope depthScope;
  // The level is entered before the depth is read, so the count includes this build; the log lines
  // print depth - 1 for that reason. The scope lasts until the function returns.
  depthScope.EnterNestedBuild();
  const int32_t depth = context.NestedBuildDepth;
  // Widening comes after the source key was made: the alias remembers the width asked for, the
  // scene key the width really used.
  if (prepared.size() > kNestedSceneLongHtmlChars && width < kNestedSceneLongHtmlMinWidth)
    width = kNestedSceneLongHtmlMinWidth;
  std::string sceneKey, htmlKey, shortHash;
  int64_t generation = 0;
  const auto makeKeys = [&](bool AMayReuse) {
    // The source's scene key fits only if preparation changed neither the text nor the width.
    // Otherwise the image generation and the digest are taken again from the prepared text.
    if (AMayReuse && !sourceSceneKey.empty() && width == requestWidth && prepared == AHtml) {
      sceneKey = sourceSceneKey;
      generation = sourceGeneration;
    } else {
      generation = NestedHtmlImageGeneration(prepared, host);
      sceneKey = FormatNestedSceneCacheKey(prepared, styles, generation, width, css);
    }
    // "nested|" is followed by the fragment's digest.
    htmlKey = "html:" + sceneKey.substr(7, 32);
    // The offset 7 is the length of "nested|". These 12 characters of the digest serve for log
    // lines, while the html key above uses 32.
    shortHash = sceneKey.substr(7, 12);
  };
  makeKeys(true);
  // Too deep a fragment is still shown, but as the fallback document. Its keys are made anew, so
  // the fallback is not stored under the key of the full fragment.
  if (depth > kNestedSceneDepthLimit) {
    LogViewerImage(Fmt("nested-scene depth limit hit depth=%d html=%s", depth - 1, shortHash.c_str()));
    prepared = BuildFallbackDocumentHtml(prepared);
    makeKeys(false);
  }
  // A fragment met again inside its own build would recurse without end, so it yields an empty
  // scene. The html key leaves out the widths, which also catches the same fragment nested at
  // another width; the scene key alone would miss that.
  if (IsNestedSceneKeyActive(sceneKey) || IsNestedSceneKeyActive(htmlKey)) {
    // The counts and the text length are gathered for the log line alone, so this scanning is
    // skipped when logging is off.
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
          depth - 1, shortHash.c_str(), width, CountHtmlMarker(prepared, u"<table", 12),
          CountHtmlMarker(prepared, u"<tr", 24), CountHtmlMarker(prepared, u"<td", 24),
          CountHtmlMarker(prepared, u"<img", 12) + CountHtmlMarker(prepared, u"<picture", 8),
          CountHtmlMarker(prepared, u"<a", 16), CountHtmlMarker(prepared, u"<p", 16),
          CountHtmlMarker(prepared, u"<div", 16), int(b - a),
          lower.find(u"latestcollection") != std::u16string::npos || lower.find(u"20260312-") != std::u16string::npos
              ? "True"
              : "False",
          has(u"dual_benefit"), has(u"shop now")));
    }
    return scene;
  }
  if (ComponentLogEnabled())
    LogViewerImage(Fmt("nested-cache miss key=%s html=%d width=%.0f css=%.0f gen=%lld styles=%d depth=%d viewer=%s "
                       "avail=%.0f activeCss=%.0f viewerStyles=%d",
                       Short(sceneKey).c_str(), int(prepared.size()), width, css, static_cast<long long>(generation),
                       int(styles.size()), depth, host ? "True" : "False", host ? host->LayoutWidth() : -1.0f,
                       context.LayoutWidth, host ? int(host->EmbeddedStylesText().size()) : -1));
  PushNestedSceneKey(sceneKey);
  PushNestedSceneKey(htmlKey);
  // Takes the keys off in reverse order on every way out, the early return of a cache hit
  // included. It holds references to the two strings, so neither may change from here on; a
  // changed key would no longer match the one that was pushed.
  struct TKeysScope {
    const std::string &Scene, &Html;
    ~TKeysScope() {
      PopNestedSceneKey(Html);
      PopNestedSceneKey(Scene);
    }
  } keysScope{sceneKey, htmlKey};
  int64_t buildMs = 0;
  try {
    const bool cacheable = IsCacheableNestedHtml(prepared);
    // The second lookup serves different sources that prepare to the same text. A hit also stores
    // the alias, so the next request for this source ends before preparation.
    if (cacheable) {
      std::lock_guard lock(c.Lock);
      if (auto hit = c.Entries.find(sceneKey); hit != c.Entries.end()) {
        TouchScene(c, sceneKey);
        if (!sourceKey.empty()) StoreNestedSceneSourceAlias(sourceKey, sceneKey);
        if (ComponentLogEnabled())
          LogViewerImage(
              Fmt("nested-cache hit key=%s html=%d width=%.0f", Short(sceneKey).c_str(), int(prepared.size()), width));
        return hit->second;
      }
    }
    const auto buildStart = std::chrono::steady_clock::now();
    {
      // Containers built further down without a host of their own find this one through the
      // context. The scope ends with the build, which restores what the caller had set.
      THtmlNestedLayoutScope hostScope;
      hostScope.SetHostViewport(host);
      scene = services.BuildScene ? services.BuildScene(prepared, styles, width, css, host)
                                  : BuildNestedSceneFromLayout(prepared, styles, width, css, host);
    }
    buildMs = ElapsedMs(buildStart);
    // Bounds are filled in before storing, so drawing a cached scene can test visibility without
    // computing them again.
    if (scene.ItemVisualBounds.size() != scene.Items.size()) {
      scene.ItemVisualBounds.clear();
      for (const THtmlPaintItem& item : scene.Items) scene.ItemVisualBounds.push_back(PaintItemVisualBounds(item));
    }
    // The kernel has served its purpose once the items exist; dropping it keeps cached copies from
    // holding on to it.
    scene.LayoutKernel = nullptr;
    if (cacheable && scene.Items.size() <= kNestedSceneStoredItems) {
      std::lock_guard lock(c.Lock);
      // The lock was free during the build, so another thread may have stored this scene
      // meanwhile. Adding it again would count its cost twice in the total.
      if (!c.Entries.contains(sceneKey)) {
        const int32_t cost = NestedSceneCacheCost(prepared, scene);
        c.Entries[sceneKey] = scene;
        TouchScene(c, sceneKey);
        c.Costs[sceneKey] = cost;
        c.TotalCost += cost;
        if (!sourceKey.empty()) StoreNestedSceneSourceAlias(sourceKey, sceneKey);
        if (ComponentLogEnabled())
          LogViewerImage(Fmt("nested-cache store key=%s html=%d width=%.0f css=%.0f gen=%lld cost=%d entries=%d "
                             "total=%lld",
                             Short(sceneKey).c_str(), int(prepared.size()), width, css,
                             static_cast<long long>(generation), cost, int(c.Recency.size()),
                             static_cast<long long>(c.TotalCost)));
        // Evicting comes last, because it relies on the entry, its recency and its cost all being
        // in place.
        Evict(c);
      }
    }
  } catch (const std::exception& e) {
    LogViewerImage(Fmt("nested-scene build failed depth=%d width=%.0f html=%s err=%s", depth, width,
                       shortHash.c_str(), e.what()));
    // The caller gets an empty scene instead of a half-built one, and the rest of the document can
    // go on.
    scene = {};
  }
  const int64_t totalMs = ElapsedMs(start);
  // Builds under 20 ms are left out of the log. The total includes preparation and the cache
  // lookups, the build figure just the layout and its items.
  if (totalMs >= 20)
    LogViewerImage(Fmt("nested-scene profile html=%d width=%.0f total=%lldms prepare=%lldms layout=%lldms "
                       "scene=%lldms items=%d kernel=0ms build=%lldms prep=0ms norm=0ms depth=%d",
                       int(prepared.size()), width, static_cast<long long>(totalMs),
                       static_cast<long long>(prepareMs), static_cast<long long>(buildMs), 0LL,
                       int(scene.Items.size()), static_cast<long long>(buildMs), depth - 1));
  return scene;
}

THtmlNestedSceneCacheFigures NestedSceneCacheFigures() {
  THtmlNestedSceneCache& c = NestedSceneCache();
  // The three figures are read under one lock, so they belong to the same state of the cache.
  std::lock_guard lock(c.Lock);
  return {c.Recency.size(), c.TotalCost, c.SourceAliases.size()};
}
