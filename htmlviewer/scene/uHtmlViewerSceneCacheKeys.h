// Keys of the document scene cache and the nested-scene cache: a hit must mean that a rebuild
// gives the same items, so each key carries the HTML's MD5 digest, the widths, the remote-image
// permission, the image state the content depends on and the screen size media queries read.
// Also the two caches' shared state, the alias table of nested source keys, and the per-thread
// lists of keys under construction that stop a nested scene from building itself again.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"

inline constexpr size_t kDocumentSceneCacheMaxEntries = 32;
// The approximate bytes the document scene cache holds together (a help-page scene is about 31 MB).
inline constexpr int64_t kDocumentSceneCacheMaxBytes = int64_t{256} * 1024 * 1024;
inline constexpr size_t kNestedSceneSourceAliasMaxEntries = 1024;
inline constexpr size_t kCacheableNestedHtmlMaxChars = 2097152;

// A built scene is never changed once stored: the cache and every viewport that took it share
// one copy; a viewport that patches its items in place copies them first.
using THtmlSceneCacheEntryRef = std::shared_ptr<const THtmlSceneCacheEntry>;

// Guarded by Lock; use the routines below, which keep Order and OrderIndex in step with Entries.
struct THtmlDocumentSceneCache {
  std::mutex Lock;
  std::unordered_map<std::string, THtmlSceneCacheEntryRef> Entries;
  std::list<std::string> Order;  // least recently used first
  std::unordered_map<std::string, std::list<std::string>::iterator> OrderIndex;
  std::unordered_map<std::string, int64_t> EntryBytes;
  int64_t TotalBytes = 0;
  int64_t MaxBytes = kDocumentSceneCacheMaxBytes;  // tests lower it
};
THtmlDocumentSceneCache& DocumentSceneCache();

// The heap a scene holds: its items with their texts, tokens, cells and rows, and its kernel.
int64_t EstimateSceneCacheEntryBytes(const THtmlSceneCacheEntry& AEntry);
// The heap one paint item holds beyond its record: texts, tokens, cells, rows and side records.
int64_t EstimatePaintItemHeapBytes(const THtmlPaintItem& AItem);
// The estimated bytes of the stored scenes.
int64_t DocumentSceneCacheBytes();

// Each takes the cache's lock for the look-up or store only.
// A hit makes the key the most recently used.
bool TryTakeDocumentScene(const std::string& AKey, THtmlSceneCacheEntryRef& AEntry);
// Looks without touching the order.
bool IsDocumentSceneCached(const std::string& AKey);
// The first store of a key wins (a warm-up thread may have stored it meanwhile); beyond 32 keys or
// the byte bound the least recently used leave. False when the key was already there or the scene
// alone is larger than the bound (it is not cached; the viewport that built it keeps it).
bool StoreDocumentScene(const std::string& AKey, THtmlSceneCacheEntryRef AEntry);
// The same, and AOldKey leaves where it holds this very scene: a scene that became another key's
// is held, and counted, once.
bool StoreDocumentSceneInsteadOf(const std::string& AOldKey, const std::string& AKey, THtmlSceneCacheEntryRef AEntry);
// Least recently used first.
std::vector<std::string> DocumentSceneCacheKeys();

// Guarded by Lock; the nested-scene builder keeps its entries, recency and costs here.
struct THtmlNestedSceneCache {
  std::recursive_mutex Lock;
  std::unordered_map<std::string, THtmlSceneCacheEntry> Entries;
  std::list<std::string> Recency;  // oldest first
  std::unordered_map<std::string, std::list<std::string>::iterator> RecencyIndex;
  std::unordered_map<std::string, int32_t> Costs;
  int64_t TotalCost = 0;
  std::unordered_map<std::string, std::string> SourceAliases;
  std::list<std::string> AliasRecency;  // oldest first
  std::unordered_map<std::string, std::list<std::string>::iterator> AliasRecencyIndex;
};
THtmlNestedSceneCache& NestedSceneCache();

// Round, halves to even, as decimal text.
std::string RoundedKeyNumber(double AValue);

// "|quirks" or "|limited-quirks" for a document in such a mode, else nothing: scenes of one HTML
// lay out otherwise there.
inline const char* DocumentModeKeySuffix(bool AQuirks, bool ALimitedQuirks) {
  return AQuirks ? "|quirks" : ALimitedQuirks ? "|limited-quirks" : "";
}
std::string BuildDocumentSceneCacheKey(const std::u16string& AHtml, bool AAllowRemoteImages, int64_t AImageRevision,
                                       bool AFast, float AWidth);
std::string FormatNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                      int64_t AImageGeneration, float AWidth, float ACssWidth);
// img, picture, svg, video, canvas, object or embed elements; cached by digest in the measure cache.
bool HtmlHasIntrinsicImageElements(const std::u16string& AHtml);
int64_t NestedHtmlImageGeneration(const std::u16string& AHtml, const IHtmlViewerSceneHost* AViewport);
std::string BuildNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                     const IHtmlViewerSceneHost* AViewport, float AWidth, float ACssWidth);
std::string BuildNestedSceneSourceKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                      const IHtmlViewerSceneHost* AViewport, float AWidth, float ACssWidth);
// Caller holds NestedSceneCache().Lock; beyond 1024 source keys the oldest leaves.
void StoreNestedSceneSourceAlias(const std::string& ASourceKey, const std::string& ANestedKey);
// Empties both scene caches and the alias table.
void ClearViewerSceneCaches();
std::string BuildHtmlHashKey(const std::u16string& AHtml);
// Non-blank and at most 2 Mi code units.
bool IsCacheableNestedHtml(const std::u16string& AHtml);

std::string WrapActiveKeyToken(std::string_view AKey);
bool IsNestedSceneKeyActive(std::string_view AKey);
void PushNestedSceneKey(std::string_view AKey);
// The last token when the list ends with it, else the first occurrence; absent keys change nothing.
void PopNestedSceneKey(std::string_view AKey);
bool IsNestedIntrinsicKeyActive(std::string_view AKey);
void PushNestedIntrinsicKey(std::string_view AKey);
void PopNestedIntrinsicKey(std::string_view AKey);
