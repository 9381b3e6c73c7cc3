/*
 * Builds the text keys of the document and nested scene caches, and stores, finds and evicts
 * document scenes by them. Both store routines end in one helper that measures the scene, enters
 * it in the map, the order list and the byte table, then evicts from the front of the list until
 * both bounds hold. That state is shared under the cache's lock. Nested keys combine digests,
 * widths and image state, and an alias table leads from source keys to nested keys. Keys under
 * construction are kept as tokens in strings of the nested layout context, pushed and popped in
 * pairs.
 */
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

// The function-local static is created on the first call, and the language makes that
// initialisation happen once even when several threads arrive together.
THtmlDocumentSceneCache& DocumentSceneCache() {
  static THtmlDocumentSceneCache cache;
  return cache;
}

bool TryTakeDocumentScene(const std::string& AKey, THtmlSceneCacheEntryRef& AEntry) {
  // Reset before the lock is taken: a miss leaves the caller with null, and a scene whose last
  // reference was here is freed without holding up other threads.
  AEntry.reset();
  THtmlDocumentSceneCache& c = DocumentSceneCache();
  std::lock_guard lock(c.Lock);
  const auto it = c.Entries.find(AKey);
  if (it == c.Entries.end()) return false;
  // Copying the shared reference under the lock keeps the scene alive for the caller even if its
  // key is evicted right afterwards.
  AEntry = it->second;
  // Splicing relinks the existing list node, so the iterator stored in OrderIndex stays valid and
  // needs no update.
  if (const auto at = c.OrderIndex.find(AKey); at != c.OrderIndex.end())
    c.Order.splice(c.Order.end(), c.Order, at->second);
  return true;
}

bool IsDocumentSceneCached(const std::string& AKey) {
  THtmlDocumentSceneCache& c = DocumentSceneCache();
  std::lock_guard lock(c.Lock);
  return c.Entries.contains(AKey);
}

namespace zef::html::detail_cachekeys {

template <typename T>
int64_t VectorBytes(const std::vector<T>& AVector) {
  // Capacity rather than size, because reserved but unused room is allocated as well.
  return static_cast<int64_t>(AVector.capacity() * sizeof(T));
}
// The added one is the terminating null: a capacity of 15 gives (15 + 1) * 2 = 32 bytes, a
// capacity of 7 gives 0.
int64_t TextBytes(const std::u16string& AText) {
  // Short texts live inside the string object.
  return AText.capacity() > 7 ? static_cast<int64_t>((AText.capacity() + 1) * sizeof(char16_t)) : 0;
}
// A held value lives outside its owner, so the string object itself is counted along with any
// buffer it has.
int64_t TextBytes(const THtmlLayoutColdValue<std::u16string>& AText) {
  return AText.Held() ? static_cast<int64_t>(sizeof(std::u16string)) + TextBytes(*AText.Held()) : 0;
}

// Adds up what hangs off one item: side records, then texts, then vector buffers, then the texts
// inside the vectors' elements. The item's own record is left out, since the scene estimate counts
// it through the Items vector.
int64_t PaintItemHeapBytes(const THtmlPaintItem& AItem) {
  const THtmlPaintTableFields& table = AItem.Table();
  const THtmlPaintImageFields& image = AItem.Image();
  // The records held apart, where the item has them.
  int64_t n =
      (AItem.TableRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintTableFields)) : 0) +
      (AItem.ImageRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintImageFields)) : 0) +
      (AItem.NestedRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintNestedFields)) : 0) +
      (AItem.BackgroundRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintBackgroundFields)) : 0) +
      (AItem.EffectsRecord.Has() ? static_cast<int64_t>(sizeof(THtmlSceneTransformFilterFields)) : 0) +
      (AItem.BackgroundPlacementRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintBackgroundPlacement)) : 0) +
      (AItem.StrokeSidesRecord.Has() ? static_cast<int64_t>(sizeof(THtmlPaintStrokeSides)) : 0) +
      (AItem.TextBreakTokenRecord.Has() ? static_cast<int64_t>(sizeof(THtmlTextLayoutBreakToken)) : 0);
  n += TextBytes(AItem.Text) + TextBytes(AItem.Nested().NestedHtml) + TextBytes(table.TableKey) +
       static_cast<int64_t>(AItem.FontFamily.OwnBytes()) + TextBytes(AItem.Background().BackgroundImageKey) +
       TextBytes(AItem.Url) + TextBytes(AItem.FormControlKey) + TextBytes(image.ImageKey) + TextBytes(image.ImageAlt) +
       TextBytes(image.ImageCaption);
  n += VectorBytes(table.Cells) + VectorBytes(table.CellItems) + VectorBytes(table.CellRects) +
       VectorBytes(table.CellPaintOrder) + VectorBytes(table.TableRows) + VectorBytes(table.TableRowRects) +
       VectorBytes(table.TableRowPaintOrder) + VectorBytes(table.TableColumnWidths) + VectorBytes(table.TableCells) +
       VectorBytes(AItem.TextTokens) + VectorBytes(AItem.Background().LinearGradientStops);
  // The vector buffers above already include the element records, so these loops add just what the
  // elements hold elsewhere. Counting sizeof again here would charge each element twice.
  for (const std::u16string& cell : table.Cells) n += TextBytes(cell);
  for (const THtmlLayoutCell& cell : table.CellItems)
    n += TextBytes(cell.Text) + TextBytes(cell.ContentHtml) + TextBytes(cell.NestedHtml) + VectorBytes(cell.Runs);
  for (const THtmlTextLayoutToken& token : AItem.TextTokens) n += TextBytes(token.Text);
  return n;
}

}  // namespace zef::html::detail_cachekeys

int64_t EstimatePaintItemHeapBytes(const THtmlPaintItem& AItem) {
  return zef::html::detail_cachekeys::PaintItemHeapBytes(AItem);
}

int64_t EstimateSceneCacheEntryBytes(const THtmlSceneCacheEntry& AEntry) {
  using namespace zef::html::detail_cachekeys;
  int64_t n = static_cast<int64_t>(sizeof(THtmlSceneCacheEntry)) + VectorBytes(AEntry.Items) +
              VectorBytes(AEntry.ItemVisualBounds);
  for (const THtmlPaintItem& item : AEntry.Items) n += PaintItemHeapBytes(item);
  // A scene may have no layout kernel; its three vectors are counted when it does.
  if (const THtmlLayoutKernel* k = AEntry.LayoutKernel.get())
    n += VectorBytes(k->ConstraintSpaces) + VectorBytes(k->Fragments) + VectorBytes(k->BlockToFragmentIndexes);
  return n;
}

int64_t DocumentSceneCacheBytes() {
  THtmlDocumentSceneCache& c = DocumentSceneCache();
  std::lock_guard lock(c.Lock);
  return c.TotalBytes;
}

namespace {

// Caller holds the lock. The key is a copy: the order list's own string is freed on the way.
void EraseDocumentSceneKey(THtmlDocumentSceneCache& c, const std::string AKey) {
  // An unknown key returns before anything is changed, so the byte total cannot be reduced twice
  // for one scene.
  const auto at = c.OrderIndex.find(AKey);
  if (at == c.OrderIndex.end()) return;
  // The list node goes first because its iterator is read from the index entry that the next line
  // destroys.
  c.Order.erase(at->second);
  c.OrderIndex.erase(at);
  c.Entries.erase(AKey);
  if (const auto it = c.EntryBytes.find(AKey); it != c.EntryBytes.end()) {
    // Subtracts the figure recorded at the store instead of measuring again, so the total falls by
    // exactly what was added.
    c.TotalBytes -= it->second;
    c.EntryBytes.erase(it);
  }
}

// Caller holds the lock.
bool KeyHoldsScene(const THtmlDocumentSceneCache& c, const std::string* AKey, const THtmlSceneCacheEntryRef& AEntry) {
  if (!AKey) return false;
  const auto it = c.Entries.find(*AKey);
  // Compares the pointers, not the contents: an equal scene in another object does not count as
  // the same one. A null key, meaning that nothing is replaced, never matches.
  return it != c.Entries.end() && it->second == AEntry;
}

bool StoreDocumentSceneKey(const std::string& AKey, THtmlSceneCacheEntryRef AEntry, const std::string* AReplacedKey) {
  if (!AEntry) return false;
  THtmlDocumentSceneCache& c = DocumentSceneCache();
  // -1 marks a size not yet known, as zero or more is a real figure.
  int64_t bytes = -1;
  // Where the old key still holds this scene its recorded size is reused, which spares a walk over
  // all items. The lock is released again at the end of this block.
  if (AReplacedKey) {
    std::lock_guard lock(c.Lock);
    const auto it = c.EntryBytes.find(*AReplacedKey);
    if (it != c.EntryBytes.end() && KeyHoldsScene(c, AReplacedKey, AEntry)) bytes = it->second;
  }
  // Measured outside the lock (the entry is immutable), unless the old key counted it already.
  if (bytes < 0) bytes = EstimateSceneCacheEntryBytes(*AEntry);
  std::lock_guard lock(c.Lock);
  // Asked again because another thread may have changed the cache between the two locks. The old
  // key leaves before the checks below, so it goes even when the new key is refused as too large
  // or already present. With equal keys nothing is erased.
  if (AReplacedKey && *AReplacedKey != AKey && KeyHoldsScene(c, AReplacedKey, AEntry))
    EraseDocumentSceneKey(c, *AReplacedKey);
  if (bytes > c.MaxBytes) return false;
  // Entries decides whether the key is new. Returning here leaves the order, index and byte tables
  // as they were, so a refused store adds nothing to the total.
  if (!c.Entries.emplace(AKey, std::move(AEntry)).second) return false;
  // The insert returns the iterator of the new last node, which the index keeps for later splices
  // and erasures.
  c.OrderIndex.emplace(AKey, c.Order.insert(c.Order.end(), AKey));
  c.EntryBytes[AKey] = bytes;
  c.TotalBytes += bytes;
  // The new scene is at the back and fits the bound by itself, so the loop ends before reaching
  // it. With a bound of 256, scenes of 200 and 40 and a new one of 50 make 290; dropping the
  // oldest leaves 90.
  while (c.Order.size() > kDocumentSceneCacheMaxEntries || c.TotalBytes > c.MaxBytes)
    EraseDocumentSceneKey(c, c.Order.front());
  return true;
}

}  // namespace

bool StoreDocumentScene(const std::string& AKey, THtmlSceneCacheEntryRef AEntry) {
  return StoreDocumentSceneKey(AKey, std::move(AEntry), nullptr);
}

bool StoreDocumentSceneInsteadOf(const std::string& AOldKey, const std::string& AKey, THtmlSceneCacheEntryRef AEntry) {
  return StoreDocumentSceneKey(AKey, std::move(AEntry), &AOldKey);
}

std::vector<std::string> DocumentSceneCacheKeys() {
  THtmlDocumentSceneCache& c = DocumentSceneCache();
  std::lock_guard lock(c.Lock);
  // Returns copies, so the caller can walk the keys after the lock is released.
  return {c.Order.begin(), c.Order.end()};
}

THtmlNestedSceneCache& NestedSceneCache() {
  static THtmlNestedSceneCache cache;
  return cache;
}

// Widths that round alike share a key: 639.6 and 640.4 both give "640".
std::string RoundedKeyNumber(double AValue) { return std::to_string(RoundHalfEven(AValue)); }

namespace zef::html::detail_cachekeys {
// A screen of 800 by 600 gives "|dev=800x600". Both sizes come from the screen helpers, so a
// changed screen changes the key.
std::string ScreenKeyPart(float AWidth) {
  return "|dev=" + RoundedKeyNumber(HtmlScreenWidth(AWidth)) + "x" + RoundedKeyNumber(HtmlScreenHeight(0));
}
}  // namespace zef::html::detail_cachekeys

using namespace zef::html::detail_cachekeys;

std::string BuildDocumentSceneCacheKey(const std::u16string& AHtml, bool AAllowRemoteImages, int64_t AImageRevision,
                                       bool AFast, float AWidth) {
  // The parts stand in a fixed order, as in digest|640|1|img=3|dev=800x600|fast=0. Any new input
  // that alters the built scene has to be added here, or a stale scene would be found.
  return HtmlMd5Hex(AHtml) + "|" + RoundedKeyNumber(AWidth) + "|" + (AAllowRemoteImages ? "1" : "0") +
         "|img=" + std::to_string(AImageRevision) + ScreenKeyPart(AWidth) + "|fast=" + (AFast ? "1" : "0");
}

std::string FormatNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                      int64_t AImageGeneration, float AWidth, float ACssWidth) {
  // HTML and styles are digested separately, so text moved from one to the other changes the key.
  // The screen part is taken from the CSS width, not from the layout width.
  return "nested|" + HtmlMd5Hex(AHtml) + "|style=" + HtmlMd5Hex(AStyles) + "|" + RoundedKeyNumber(AWidth) +
         "|css=" + RoundedKeyNumber(ACssWidth) + "|img=" + std::to_string(AImageGeneration) + ScreenKeyPart(ACssWidth);
}

bool HtmlHasIntrinsicImageElements(const std::u16string& AHtml) {
  // Blank HTML is answered without a digest or a cache entry.
  if (zef::html::detail::TrimmedView(AHtml).empty()) return false;
  const std::u16string key = u"img-intrinsic-html|" + Utf8ToUtf16(HtmlMd5Hex(AHtml));
  float value = 0;
  // The answer is kept as a float, 1 or 0, in the shared measure cache; the key's prefix separates
  // it from the other measurements there.
  if (TryGetViewerMeasureCacheValue(key, value)) return value > 0;
  // Searches for opening tags in any letter case; the word boundary keeps "<embedded" from
  // counting as embed.
  const bool found = TCachedRegEx::IsMatch(AHtml, u"(?is)<(?:img|picture|svg|video|canvas|object|embed)\\b");
  StoreViewerMeasureCacheValue(key, found ? 1 : 0);
  return found;
}

int64_t NestedHtmlImageGeneration(const std::u16string& AHtml, const IHtmlViewerSceneHost* AViewport) {
  // HTML without such elements gets 0, so its key stays the same while the viewport's image
  // generation moves on and its scene can be reused.
  return HtmlHasIntrinsicImageElements(AHtml) ? ViewportImageGeneration(AViewport) : 0;
}

std::string BuildNestedSceneCacheKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                     const IHtmlViewerSceneHost* AViewport, float AWidth, float ACssWidth) {
  // Pictures that will not load, tables and the line boxes of text lay out otherwise in a
  // quirks-mode or limited-quirks-mode document.
  const THtmlNestedLayoutContext& c = NestedLayoutContext();
  const bool moded = c.QuirksMode || c.LimitedQuirksMode;
  return FormatNestedSceneCacheKey(AHtml, AStyles, NestedHtmlImageGeneration(AHtml, AViewport), AWidth, ACssWidth) +
         (moded ? DocumentModeKeySuffix(c.QuirksMode, c.LimitedQuirksMode) : "");
}

std::string BuildNestedSceneSourceKey(const std::u16string& AHtml, const std::u16string& AStyles,
                                      const IHtmlViewerSceneHost* AViewport, float AWidth, float ACssWidth) {
  // The prefix keeps a source key distinct from the nested key of the same inputs, which starts
  // with "nested|".
  return "source|" + BuildNestedSceneCacheKey(AHtml, AStyles, AViewport, AWidth, ACssWidth);
}

void StoreNestedSceneSourceAlias(const std::string& ASourceKey, const std::string& ANestedKey) {
  if (ASourceKey.empty() || ANestedKey.empty()) return;
  THtmlNestedSceneCache& c = NestedSceneCache();
  // A known source key is pointed at the new nested key, and below it moves to the recent end
  // instead of being listed twice.
  c.SourceAliases[ASourceKey] = ANestedKey;
  if (auto it = c.AliasRecencyIndex.find(ASourceKey); it != c.AliasRecencyIndex.end())
    c.AliasRecency.splice(c.AliasRecency.end(), c.AliasRecency, it->second);
  else
    c.AliasRecencyIndex.emplace(ASourceKey, c.AliasRecency.insert(c.AliasRecency.end(), ASourceKey));
  while (c.AliasRecency.size() > kNestedSceneSourceAliasMaxEntries) {
    // This refers to the string inside the list node, so both maps must be cleared of it before
    // pop_front frees that string.
    const std::string& oldest = c.AliasRecency.front();
    c.SourceAliases.erase(oldest);
    c.AliasRecencyIndex.erase(oldest);
    c.AliasRecency.pop_front();
  }
}

void ClearViewerSceneCaches() {
  {
    // The inner block releases this lock before the nested cache's lock is taken, so the two are
    // not held together here. Viewports that share a document scene keep it through their own
    // references.
    THtmlDocumentSceneCache& d = DocumentSceneCache();
    std::lock_guard lock(d.Lock);
    d.Entries.clear();
    d.Order.clear();
    d.OrderIndex.clear();
    d.EntryBytes.clear();
    d.TotalBytes = 0;
  }
  THtmlNestedSceneCache& n = NestedSceneCache();
  std::lock_guard lock(n.Lock);
  n.Entries.clear();
  n.Recency.clear();
  n.RecencyIndex.clear();
  n.Costs.clear();
  n.TotalCost = 0;
  n.SourceAliases.clear();
  n.AliasRecency.clear();
  n.AliasRecencyIndex.clear();
}

std::string BuildHtmlHashKey(const std::u16string& AHtml) { return "html:" + HtmlMd5Hex(AHtml); }

bool IsCacheableNestedHtml(const std::u16string& AHtml) {
  return !zef::html::detail::TrimmedView(AHtml).empty() && AHtml.size() <= kCacheableNestedHtmlMaxChars;
}

std::string WrapActiveKeyToken(std::string_view AKey) { return "|" + std::string(AKey) + "|"; }

namespace zef::html::detail_cachekeys {
void PopActiveKey(std::string& AList, std::string_view AKey) {
  // The bars on both sides stop a key from matching the start of a longer one: "|ab|" is not found
  // in "|abc|".
  const std::string token = WrapActiveKeyToken(AKey);
  // The tail is tried first because nested builds end in reverse order. Popping a from "|a||b||a|"
  // leaves "|a||b|"; removing the first match would leave "|b||a|".
  if (AList.size() >= token.size() && AList.compare(AList.size() - token.size(), token.size(), token) == 0) {
    AList.resize(AList.size() - token.size());
    return;
  }
  if (const size_t at = AList.find(token); at != std::string::npos) AList.erase(at, token.size());
}
}  // namespace zef::html::detail_cachekeys

bool IsNestedSceneKeyActive(std::string_view AKey) {
  return NestedLayoutContext().ActiveNestedSceneKeys.find(WrapActiveKeyToken(AKey)) != std::string::npos;
}
// Duplicates are appended as they come, so each push needs its own pop; otherwise the key goes on
// being reported as active.
void PushNestedSceneKey(std::string_view AKey) { NestedLayoutContext().ActiveNestedSceneKeys += WrapActiveKeyToken(AKey); }
void PopNestedSceneKey(std::string_view AKey) { PopActiveKey(NestedLayoutContext().ActiveNestedSceneKeys, AKey); }
bool IsNestedIntrinsicKeyActive(std::string_view AKey) {
  return NestedLayoutContext().ActiveNestedIntrinsicKeys.find(WrapActiveKeyToken(AKey)) != std::string::npos;
}
void PushNestedIntrinsicKey(std::string_view AKey) {
  NestedLayoutContext().ActiveNestedIntrinsicKeys += WrapActiveKeyToken(AKey);
}
void PopNestedIntrinsicKey(std::string_view AKey) { PopActiveKey(NestedLayoutContext().ActiveNestedIntrinsicKeys, AKey); }
