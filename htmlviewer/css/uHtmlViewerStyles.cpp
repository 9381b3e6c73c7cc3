#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/css/uHtmlViewerRecentMemo.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

using std::u16string;
using std::u16string_view;

thread_local zef::html::detail::TStylesheetWork tStylesheetWork;

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;

// The process-wide cache of candidate lists, oldest evicted first. Its order queue points at the
// keys held by the map's nodes, which stay in place while the map grows.
struct TCandidateCache {
  std::mutex Lock;
  std::unordered_map<u16string, THtmlCssCandidateList> Lists;
  std::deque<const u16string*> Order;
  size_t KeyUnits = 0;
  size_t Indexes = 0;

  void EvictOldest() {
    const auto it = Lists.find(*Order.front());
    Order.pop_front();
    KeyUnits -= it->first.size();
    Indexes -= it->second->size();
    Lists.erase(it);
  }
};

TCandidateCache& CandidateCache() {
  static TCandidateCache cache;
  return cache;
}

// The thread's copies of the lists it met, emptied when full: by entries, and by the indexes they
// hold, so that a sheet of thousands of universal rules (each list repeats them) keeps about a
// megabyte per thread.
constexpr size_t kOwnCandidateEntries = 4096;
constexpr size_t kOwnCandidateIndexes = size_t{1} << 18;
thread_local std::unordered_map<u16string, THtmlCssCandidateList> tOwnCandidates;
thread_local size_t tOwnCandidateIndexes = 0;

// A list another thread made is copied, so that the threads share no reference count.
void KeepOwnCandidates(const u16string& AKey, THtmlCssCandidateList AList, bool AMadeHere) {
  if (AList->size() > kOwnCandidateIndexes / 16) return;
  if (tOwnCandidates.size() >= kOwnCandidateEntries || tOwnCandidateIndexes + AList->size() > kOwnCandidateIndexes) {
    tOwnCandidates.clear();
    tOwnCandidateIndexes = 0;
  }
  if (!AMadeHere) AList = std::make_shared<const std::vector<int32_t>>(*AList);
  const size_t count = AList->size();
  if (tOwnCandidates.try_emplace(AKey, std::move(AList)).second) tOwnCandidateIndexes += count;
}

void FileUnder(std::vector<u16string>& AKeys, std::vector<std::vector<int32_t>>& ALists,
               std::unordered_map<u16string, int32_t>& AIndex, const u16string& AKey, int32_t ARule) {
  if (AKey.empty()) return;
  const auto [it, added] = AIndex.try_emplace(Lower(AKey), static_cast<int32_t>(AKeys.size()));
  if (added) {
    AKeys.push_back(AKey);
    ALists.emplace_back();
  }
  ALists[static_cast<size_t>(it->second)].push_back(ARule);
}

}  // namespace

THtmlResolvedStyle DefaultHtmlResolvedStyle() {
  THtmlResolvedStyle s;
  s.FontSize = 16;
  s.FontFamily = u"Times New Roman";
  s.FontColor = 0xFF000000;
  s.LinearGradientAngleDeg = 180;
  s.Opacity = 1;
  s.TransformScaleX = 1;
  s.TransformScaleY = 1;
  s.TransformOriginX = 50;
  s.TransformOriginY = 50;
  s.TransformOriginXIsPercent = true;
  s.TransformOriginYIsPercent = true;
  s.FilterBrightness = 1;
  s.ObjectPositionX = mbpCenter;
  s.ObjectPositionY = mbpCenter;
  s.HasObjectPositionXPercent = true;
  s.HasObjectPositionYPercent = true;
  s.ObjectPositionXPercent = 50;
  s.ObjectPositionYPercent = 50;
  s.FlexShrink = 1;
  s.GridColumnSpan = 1;
  s.GridRowSpan = 1;
  return s;
}

bool ClassifyCssKeyCompound(u16string_view ACompound, THtmlCssSelectorKind& AKind, u16string& ATag, u16string& AClass,
                            u16string& AId) {
  AKind = mskComplex;
  ATag.clear();
  AClass.clear();
  AId.clear();
  const u16string t = NormalizeCssSelectorWhitespace(ACompound);
  if (t.empty() || t.find_first_of(u" >[:") != u16string::npos) return false;
  if (t == u"*") {
    AKind = mskUniversal;
    return true;
  }
  if (t[0] == u'*') return false;
  if (t[0] == u'.' || t[0] == u'#') {
    const u16string_view rest = u16string_view(t).substr(1);
    if (t[0] == u'.') {
      AKind = mskClass;
      AClass = Lower(rest);
    } else {
      AKind = mskId;
      AId = Lower(rest);
    }
    if (rest.find_first_of(u".#") != u16string_view::npos) return false;
    return !rest.empty();
  }
  const size_t hashes = static_cast<size_t>(std::count(t.begin(), t.end(), u'#'));
  const size_t dots = static_cast<size_t>(std::count(t.begin(), t.end(), u'.'));
  if ((hashes > 0 && dots > 0) || hashes > 1 || dots > 1) return false;
  if (hashes == 1 || dots == 1) {
    const size_t at = t.find(hashes == 1 ? u'#' : u'.');
    ATag = Lower(u16string_view(t).substr(0, at));
    u16string name = Lower(u16string_view(t).substr(at + 1));
    const bool ok = !ATag.empty() && !name.empty();
    if (hashes == 1) {
      AKind = mskTagId;
      AId = std::move(name);
    } else {
      AKind = mskTagClass;
      AClass = std::move(name);
    }
    return ok;
  }
  AKind = mskTag;
  ATag = Lower(t);
  return true;
}

THtmlCssStylesheet::~THtmlCssStylesheet() = default;

std::unique_ptr<THtmlCssStylesheet> THtmlCssStylesheet::CloneRulesOnly() const {
  auto c = std::make_unique<THtmlCssStylesheet>();
  c->FRules = FRules;
  c->FUniversalRules = FUniversalRules;
  c->FTagRules = FTagRules;
  c->FClassRules = FClassRules;
  c->FIdRules = FIdRules;
  c->FTagClassRules = FTagClassRules;
  c->FTagIdRules = FTagIdRules;
  c->FTagKeys = FTagKeys;
  c->FClassKeys = FClassKeys;
  c->FIdKeys = FIdKeys;
  c->FTagClassKeys = FTagClassKeys;
  c->FTagIdKeys = FTagIdKeys;
  c->FTagIndex = FTagIndex;
  c->FClassIndex = FClassIndex;
  c->FIdIndex = FIdIndex;
  c->FTagClassIndex = FTagClassIndex;
  c->FTagIdIndex = FTagIdIndex;
  c->FCacheNamespace = FCacheNamespace;
  c->FViewportWidth = FViewportWidth;
  return c;
}

void THtmlCssStylesheet::AddRule(const THtmlCssRule& ARule) {
  const auto index = static_cast<int32_t>(FRules.size());
  FRules.push_back(ARule);
  switch (ARule.SelectorKind) {
    case mskTag:
      FileUnder(FTagKeys, FTagRules, FTagIndex, ARule.TagName, index);
      break;
    case mskClass:
      FileUnder(FClassKeys, FClassRules, FClassIndex, ARule.ClassName, index);
      break;
    case mskId:
      FileUnder(FIdKeys, FIdRules, FIdIndex, ARule.IdName, index);
      break;
    case mskTagClass:
      FileUnder(FTagClassKeys, FTagClassRules, FTagClassIndex, ARule.TagName + u"|" + ARule.ClassName, index);
      break;
    case mskTagId:
      FileUnder(FTagIdKeys, FTagIdRules, FTagIdIndex, ARule.TagName + u"|" + ARule.IdName, index);
      break;
    default:  // mskUniversal, mskComplex
      FUniversalRules.push_back(index);
      break;
  }
}

THtmlCssCandidateList THtmlCssStylesheet::GetCandidateRuleIndexes(const THtmlNode* ANode) const {
  // Each thread hands out an empty list of its own: one shared by all had every thread of a
  // parallel cascade write its reference count for every node.
  static thread_local const THtmlCssCandidateList kEmpty = std::make_shared<const std::vector<int32_t>>();
  // A sheet without rules (most nested fragments of a page without style elements) has nothing
  // to gather: no key is built for it.
  if (!ANode || FRules.empty()) return kEmpty;
  // All three are lower-cased already, so they are their own folded lookup keys.
  const u16string tag = Lower(ANode->TagName);
  const u16string id = Lower(ANode->Attr(u"id"));
  const u16string classText = Lower(ANode->Attr(u"class"));

  u16string key;
  if (!FCacheNamespace.empty() &&
      FCacheNamespace.size() + tag.size() + id.size() + classText.size() + 3 <= kCandidateCacheMaxKeyLength) {
    key.reserve(FCacheNamespace.size() + tag.size() + id.size() + classText.size() + 3);
    key.append(FCacheNamespace).append(u"|").append(tag).append(u"|").append(id).append(u"|").append(classText);
    // A list depends on the key alone, so each thread keeps copies of its own in front of the
    // shared cache: threads resolving one page beside each other neither queue for its lock nor
    // share the lists' reference counts.
    const auto own = tOwnCandidates.find(key);
    if (own != tOwnCandidates.end()) {
      ++tStylesheetWork.CacheHits;
      return own->second;
    }
    THtmlCssCandidateList shared;
    {
      TCandidateCache& cache = CandidateCache();
      std::lock_guard<std::mutex> guard(cache.Lock);
      const auto it = cache.Lists.find(key);
      if (it != cache.Lists.end()) shared = it->second;
    }
    if (shared) {
      ++tStylesheetWork.CacheHits;
      KeepOwnCandidates(key, shared, false);
      return shared;
    }
  }

  ++tStylesheetWork.Gathers;
  std::vector<int32_t> list(FUniversalRules);
  const auto take = [&](const TKeyIndex& AIndex, const std::vector<std::vector<int32_t>>& ALists,
                        const u16string& AKey) {
    const auto it = AIndex.find(AKey);
    if (it == AIndex.end()) return;
    const std::vector<int32_t>& rules = ALists[static_cast<size_t>(it->second)];
    list.insert(list.end(), rules.begin(), rules.end());
  };
  take(FTagIndex, FTagRules, tag);
  if (!id.empty()) {
    take(FIdIndex, FIdRules, id);
    take(FTagIdIndex, FTagIdRules, tag + u"|" + id);
  }
  for (size_t from = 0; from < classText.size();) {
    size_t sp = classText.find(u' ', from);
    if (sp == u16string::npos) sp = classText.size();
    // Each name trimmed as the selectors' class test trims it, so that a class followed by a
    // line feed or tab ("a\n  b") still finds the rules that match it.
    const u16string cls(Trim(u16string_view(classText).substr(from, sp - from)));
    from = sp + 1;
    if (cls.empty()) continue;
    take(FClassIndex, FClassRules, cls);
    take(FTagClassIndex, FTagClassRules, tag + u"|" + cls);
  }
  tStylesheetWork.GatheredIndexes += list.size();
  // Sorting by (specificity, index) and dropping the neighbours that repeat an index gives the
  // list without duplicates in cascade order. Both go into one 64-bit key (the specificity's
  // sign bit flipped so that it orders as unsigned), which sorts without looking up the rules.
  std::vector<uint64_t> order(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    const auto spec = static_cast<uint32_t>(FRules[static_cast<size_t>(list[k])].Specificity) ^ 0x80000000u;
    order[k] = (uint64_t{spec} << 32) | static_cast<uint32_t>(list[k]);
  }
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  list.resize(order.size());
  for (size_t k = 0; k < order.size(); ++k) list[k] = static_cast<int32_t>(order[k] & 0xFFFFFFFFu);
  THtmlCssCandidateList result = std::make_shared<const std::vector<int32_t>>(std::move(list));

  if (!key.empty() && result->size() <= kCandidateCacheMaxIndexes) {
    KeepOwnCandidates(key, result, true);
    TCandidateCache& cache = CandidateCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    const size_t units = key.size();
    const auto [it, added] = cache.Lists.try_emplace(std::move(key), result);
    if (added) {
      cache.Order.push_back(&it->first);
      cache.KeyUnits += units;
      cache.Indexes += result->size();
      while (cache.Lists.size() > kCandidateCacheMaxEntries || cache.Indexes > kCandidateCacheMaxIndexes)
        cache.EvictOldest();
    }
  }
  return result;
}

uint64_t THtmlCssStylesheet::NextInstance() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Each thread's records read last: threads resolving one page beside each other read the records
// they share without queueing for the sheet's lock. A record under a key never changes, so an
// entry stays right after the sheet's cache let the key go.
struct TOwnResolvedSlot {
  uint64_t Sheet = 0;
  THtmlResolvedStyleCacheKey Key;
  std::shared_ptr<const THtmlResolvedStyle> Style;
};
constexpr size_t kOwnResolvedSets = 32;
// The shards are picked by the hash's bits above the sets'.
constexpr size_t kOwnResolvedHashSpan = 64;
thread_local THtmlRecentMemo<TOwnResolvedSlot, kOwnResolvedSets> tOwnResolved;

}  // namespace

bool THtmlCssStylesheet::TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const {
  const size_t hash = THtmlResolvedStyleCacheKeyHash{}(AKey);
  if (const TOwnResolvedSlot* own = tOwnResolved.Find(
          hash, [&](const TOwnResolvedSlot& A) { return A.Sheet == FInstance && A.Key == AKey; })) {
    AStyle = *own->Style;
    return true;
  }
  std::shared_ptr<const THtmlResolvedStyle> found;
  {
    const TResolvedShard& shard = FResolvedShards[(hash / kOwnResolvedHashSpan) % kResolvedCacheShards];
    std::lock_guard guard(shard.Lock);
    const auto it = shard.Records.find(AKey);
    if (it != shard.Records.end()) found = it->second;
  }
  if (!found) {
    AStyle = THtmlResolvedStyle{};
    return false;
  }
  AStyle = *found;
  tOwnResolved.Fill(hash) = {FInstance, AKey, std::move(found)};
  return true;
}

void THtmlCssStylesheet::StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle) {
  auto record = std::make_shared<const THtmlResolvedStyle>(AStyle);
  std::shared_ptr<const THtmlResolvedStyle> evicted;
  const size_t hash = THtmlResolvedStyleCacheKeyHash{}(AKey);
  TResolvedShard& shard = FResolvedShards[(hash / kOwnResolvedHashSpan) % kResolvedCacheShards];
  std::lock_guard guard(shard.Lock);
  if (!shard.Records.try_emplace(AKey, std::move(record)).second) return;
  shard.Order.push_back(AKey);
  while (shard.Records.size() > kResolvedCacheMaxEntries / kResolvedCacheShards) {
    // The record itself goes after the lock is let go.
    auto node = shard.Records.extract(shard.Order.front());
    if (node) evicted = std::move(node.mapped());
    shard.Order.pop_front();
  }
}

size_t THtmlCssStylesheet::ResolvedCacheSize() const {
  size_t n = 0;
  for (const TResolvedShard& shard : FResolvedShards) {
    std::lock_guard guard(shard.Lock);
    n += shard.Records.size();
  }
  return n;
}

zef::html::detail::TStylesheetWork& zef::html::detail::StylesheetWork() { return tStylesheetWork; }

size_t zef::html::detail::CandidateCacheCount() {
  TCandidateCache& cache = CandidateCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Lists.size();
}

size_t zef::html::detail::OwnCandidateIndexes() { return tOwnCandidateIndexes; }

size_t zef::html::detail::CandidateCacheKeyUnits() {
  TCandidateCache& cache = CandidateCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.KeyUnits;
}

bool zef::html::detail::CandidateCacheHolds(u16string_view AKey) {
  TCandidateCache& cache = CandidateCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Lists.count(u16string(AKey)) != 0;
}

size_t zef::html::detail::CandidateCacheIndexes() {
  TCandidateCache& cache = CandidateCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Indexes;
}
