/*
 * Runs the searches, replacements and splits of the HTML units on cached compiled patterns. An
 * operation first calls Get, which finds or adds the ring for its options and pattern and takes
 * that ring's next instance, then runs the engine call inside Guarded, which turns a limit hit
 * into a neutral result. Get stands outside Guarded, so an error from compiling a pattern reaches
 * the caller. The cache is thread-local state, built on first use and dropped by ClearThreadCache.
 */
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

#include <unordered_map>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TRegExCache = std::unordered_map<std::u16string, std::unique_ptr<TRegExRing>>;

thread_local std::unique_ptr<TRegExCache> tCache;

// Asks ComponentLogEnabled first, so that the message is not put together when nobody logs.
void LogLimit(const std::u16string& APattern, size_t AInputLength) {
  if (!ComponentLogEnabled()) return;
  ComponentLog(u"MAILHTML", u"Regular expression hit its search limit on " + Utf8ToUtf16(std::to_string(AInputLength)) +
                                u" code units, taken as no match: " + APattern);
}

// Runs one operation; a limit hit gives AOnLimit instead.
template <typename T, typename F>
T Guarded(const std::u16string& AInput, const std::u16string& APattern, T AOnLimit, F AOp) {
  try {
    return AOp();
  } catch (const ERegExLimitError&) {
    // Only the limit error ends here; other exceptions pass through to the caller.
    LogLimit(APattern, AInput.size());
    return AOnLimit;
  }
}

}  // namespace

TRegExRing::TRegExRing(const std::u16string& APattern, TRegExOptions AOptions)
    : FPattern(APattern), FOptions(AOptions) {}

std::shared_ptr<TRegEx16> TRegExRing::Take() {
  if (!FCreated[FNext]) {
    // FCreated is set and FNext moved only after the constructor returns, so a pattern that raises
    // leaves both as they were and the next call tries the same slot again.
    FItems[FNext] = std::make_shared<TRegEx16>(FPattern, FOptions);
    FCreated[FNext] = true;
  }
  std::shared_ptr<TRegEx16> out = FItems[FNext];
  // Goes 0 to 5 and back to 0, so the seventh call hands out the first instance again.
  FNext = (FNext + 1) % kInstances;
  return out;
}

// Packs the options into one number: roIgnoreCase with roNotEmpty is 1 + 64, giving "65|pattern".
// The number holds digits only, so its end is clear even when the pattern contains bars itself.
std::u16string MakeRegExCacheKey(const std::u16string& APattern, TRegExOptions AOptions) {
  static constexpr TRegExOption kBits[] = {roIgnoreCase,      roMultiLine,  roExplicitCapture,   roCompiled,
                                           roSingleLine,      roIgnorePatternSpace, roNotEmpty};
  uint32_t n = 0;
  for (uint32_t i = 0; i < 7; ++i)
    if (AOptions & kBits[i]) n |= 1u << i;
  return Utf8ToUtf16(std::to_string(n)) + u"|" + APattern;
}

std::shared_ptr<TRegEx16> TCachedRegEx::Get(const std::u16string& APattern, TRegExOptions AOptions) {
  if (!tCache) tCache = std::make_unique<TRegExCache>();
  std::u16string key = MakeRegExCacheKey(APattern, AOptions);
  auto it = tCache->find(key);
  if (it == tCache->end()) {
    // At 2048 entries the whole cache goes. Instances already handed out live on through their
    // shared pointers, so an evaluator that causes this does not pull the pattern from under a
    // running Replace.
    if (tCache->size() > kMaxEntries - 1) tCache->clear();
    it = tCache->emplace(std::move(key), std::make_unique<TRegExRing>(APattern, AOptions)).first;
  }
  // A pattern that does not compile raises here, its ring staying behind.
  return it->second->Take();
}

bool TCachedRegEx::IsMatch(const std::u16string& AInput, const std::u16string& APattern, TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  return Guarded(AInput, APattern, false, [&] { return re->IsMatch(AInput); });
}

TMatch TCachedRegEx::Match(const std::u16string& AInput, const std::u16string& APattern, TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  return Guarded(AInput, APattern, TMatch{}, [&] { return re->Match(AInput); });
}

TMatchCollection TCachedRegEx::Matches(const std::u16string& AInput, const std::u16string& APattern,
                                       TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  return Guarded(AInput, APattern, TMatchCollection{}, [&] { return re->Matches(AInput); });
}

std::u16string TCachedRegEx::Replace(const std::u16string& AInput, const std::u16string& APattern,
                                     const std::u16string& AReplacement, TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  // On a limit hit the input comes back unchanged.
  return Guarded(AInput, APattern, AInput, [&] { return re->Replace(AInput, AReplacement); });
}

std::u16string TCachedRegEx::Replace(const std::u16string& AInput, const std::u16string& APattern,
                                     const TMatchEvaluator& AEvaluator, TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  return Guarded(AInput, APattern, AInput, [&] { return re->Replace(AInput, AEvaluator); });
}

bool TCachedRegEx::ReplaceIn(std::u16string& AText, const std::u16string& APattern, const std::u16string& AReplacement,
                             TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  return Guarded(AText, APattern, false, [&] {
    std::vector<int64_t> groups;
    // Matching first spares the copy for a text without a match. A limit hit in Replace leaves
    // before the assignment, so AText keeps its old content then too.
    if (!re->Match(AText, 0, groups)) return false;
    AText = re->Replace(AText, AReplacement);
    return true;
  });
}

std::vector<std::u16string> TCachedRegEx::Split(const std::u16string& AInput, const std::u16string& APattern,
                                                TRegExOptions AOptions) {
  const auto re = Get(APattern, AOptions);
  // A limit hit gives the whole input as the only part.
  return Guarded(AInput, APattern, std::vector<std::u16string>{AInput}, [&] { return re->Split(AInput); });
}

std::u16string TCachedRegEx::Escape(const std::u16string& AText, bool AUseWildCards) {
  return TRegEx16::Escape(AText, AUseWildCards);
}

void TCachedRegEx::ClearThreadCache() { tCache.reset(); }

size_t TCachedRegEx::ThreadCacheCount() { return tCache ? tCache->size() : 0; }
