// Bidi classes, strong directions and the cut of a text into shaping runs.
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::text;

namespace {

struct TBidiRange {
  char32_t Low, High;
};

#include "htmlviewer/text/uHtmlViewerTextMetrics.Bidi.inc"

template <size_t N>
bool InTable(const TBidiRange (&table)[N], char32_t cp) {
  const auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                                   [](char32_t c, const TBidiRange& r) { return c < r.Low; });
  return it != std::begin(table) && cp <= std::prev(it)->High;
}

bool IsStrong(THtmlTextDirectionKind d) { return d == mtdLtr || d == mtdRtl; }

std::u16string_view ScriptOfCluster(std::u16string_view cluster) {
  const std::u16string_view s = HtmlPrimaryScriptOfText(cluster);
  if ((s == u"latin" || s == u"common") && IsEmojiCluster(cluster)) return u"emoji";
  return s;
}

bool EqualCaseBlind(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

namespace {

THtmlUnicodeBidiClass LookUpBidiClass(char32_t cp) {
  if (IsBidiEmbeddingControl(cp)) return hubcBoundaryNeutral;
  if (InTable(kBidiL, cp)) return hubcStrongLtr;
  if (InTable(kBidiR, cp)) return hubcStrongRtl;
  if (InTable(kBidiAL, cp)) return hubcArabicLetter;
  if (InTable(kBidiEN, cp)) return hubcEuropeanNumber;
  if (InTable(kBidiAN, cp)) return hubcArabicNumber;
  if (InTable(kBidiES, cp)) return hubcEuropeanSeparator;
  if (InTable(kBidiET, cp)) return hubcEuropeanTerminator;
  if (InTable(kBidiCS, cp)) return hubcCommonSeparator;
  if (InTable(kBidiNSM, cp)) return hubcNonSpacingMark;
  if (InTable(kBidiWS, cp)) return hubcWhitespace;
  if (InTable(kBidiBN, cp)) return hubcBoundaryNeutral;
  return hubcNeutral;
}

}  // namespace

const THtmlUnicodeBidiClass* HtmlLatin1BidiClasses() {
  // Latin text asks for every character: the first 256 are looked up once.
  static const auto kLatin1 = [] {
    std::array<THtmlUnicodeBidiClass, 256> t{};
    for (char32_t c = 0; c < t.size(); ++c) t[c] = LookUpBidiClass(c);
    return t;
  }();
  return kLatin1.data();
}

namespace {

// The classes of the basic plane by pages of 256, each looked up in the tables the first time a
// character of it is asked for: a bullet or dash of every list item searched all of them.
const THtmlUnicodeBidiClass* BidiClassPage(char32_t ACodePoint) {
  static std::array<std::atomic<const THtmlUnicodeBidiClass*>, 256> pages{};
  std::atomic<const THtmlUnicodeBidiClass*>& slot = pages[ACodePoint >> 8];
  const THtmlUnicodeBidiClass* page = slot.load(std::memory_order_acquire);
  if (page) return page;
  auto* fresh = new THtmlUnicodeBidiClass[256];  // kept for the process
  const char32_t first = ACodePoint & ~char32_t{0xFF};
  for (char32_t c = 0; c < 256; ++c) fresh[c] = LookUpBidiClass(first + c);
  if (slot.compare_exchange_strong(page, fresh, std::memory_order_acq_rel)) return fresh;
  delete[] fresh;
  return page;
}

}  // namespace

THtmlUnicodeBidiClass HtmlUnicodeBidiClassOf(char32_t cp) {
  if (cp < 256) return HtmlLatin1BidiClasses()[cp];
  if (cp < 0x10000) return BidiClassPage(cp)[cp & 0xFF];
  return LookUpBidiClass(cp);
}

THtmlTextDirectionKind HtmlDirectionOfCodePoint(char32_t c) {
  if (c == 0x200E) return mtdLtr;
  if (c == 0x200F || c == 0x061C) return mtdRtl;
  if ((c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return mtdLtr;
  // The byte order mark closing the Arabic forms is a format character of no direction.
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC)) return mtdRtl;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c <= 0x024F)) return mtdLtr;
  if (c < 0x10000 && UnicodeIsLetter(c)) return mtdLtr;
  return mtdAuto;
}

THtmlTextDirectionKind FirstStrongCodePointDirection(std::u16string_view AText) {
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(AText, i, cp, len); i += len) {
    if (IsBidiEmbeddingControl(cp)) continue;
    if (const THtmlTextDirectionKind d = HtmlDirectionOfCodePoint(cp); d != mtdAuto) return d;
  }
  return mtdAuto;
}

bool HasVariationSelectorOrJoiner(std::u16string_view AText) {
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(AText, i, cp, len); i += len)
    if (IsEmojiVariationSelector(cp) || cp == 0x200D || cp == 0x200C) return true;
  return false;
}

bool HasComplexClusters(std::u16string_view AText) {
  // Joiners and variation selectors lie above U+0300 too.
  if (IsEveryUnitItsOwnCluster(AText)) return false;
  const size_t n = GraphemeClusterCount(AText);
  return (n > 0 && n != AText.size()) || HasVariationSelectorOrJoiner(AText);
}

bool ClusterNeedsComplexShaping(std::u16string_view ACluster) {
  return IsComplexShapingScript(HtmlPrimaryScriptOfText(ACluster)) || HasComplexClusters(ACluster);
}

namespace {

// What the cut into runs asks of one cluster: its script (emoji told apart), whether its own
// script is neutral, its first strong direction and whether it needs complex shaping.
struct TClusterFacts {
  std::u16string_view Script;
  THtmlTextDirectionKind Direction = mtdAuto;
  bool NeutralOwnScript = true, Complex = false;
};

TClusterFacts ClusterFactsOf(std::u16string_view ACluster) {
  return {ScriptOfCluster(ACluster), FirstStrongCodePointDirection(ACluster),
          IsNeutralScript(HtmlPrimaryScriptOfText(ACluster)), ClusterNeedsComplexShaping(ACluster)};
}

// Below U+0300 (CR aside) every unit is a cluster of its own, whose facts depend on the unit
// alone: Latin text takes them from a table made once instead of four scans per character.
constexpr char16_t kTabledUnits = 0x300;

bool IsTabledCluster(std::u16string_view ACluster) {
  return ACluster.size() == 1 && ACluster[0] < kTabledUnits && ACluster[0] != 0x0D;
}

const TClusterFacts& TabledClusterFacts(char16_t AUnit) {
  static const auto kTable = [] {
    std::array<TClusterFacts, kTabledUnits> t{};
    for (char16_t u = 0; u < kTabledUnits; ++u) t[u] = ClusterFactsOf(std::u16string_view(&u, 1));
    return t;
  }();
  return kTable[AUnit];
}

// The scratch of one thread's cuts: a cut of every word would otherwise allocate six arrays.
constexpr size_t kScratchTextLength = 64;
struct TRunScratch {
  std::vector<std::u16string_view> Clusters, Before, After;
  std::vector<TClusterFacts> Facts;
  std::vector<THtmlTextDirectionKind> DirBefore, DirAfter;
  bool Busy = false;
};

std::vector<THtmlTextShapingRun> CutIntoShapingRuns(std::u16string_view AText, std::u16string_view AFamilyList,
                                                    THtmlTextDirectionKind ABaseDirection, bool ATabled,
                                                    TRunScratch& W) {
  std::vector<THtmlTextShapingRun> runs;
  std::u16string strippedText;
  std::u16string_view stripped = AText;
  if (!std::all_of(AText.begin(), AText.end(), [](char16_t u) { return u < 0x061C; }))
    stripped = strippedText = StripBidiControls(AText);
  if (stripped.empty()) return runs;
  const THtmlTextDirectionKind base = ABaseDirection == mtdAuto ? FirstStrongCodePointDirection(AText) : ABaseDirection;
  auto& clusters = W.Clusters;
  clusters.clear();
  // Below U+0300 (CR aside) every unit is a cluster: the table's texts need no cluster rules.
  if (ATabled && IsEveryUnitItsOwnCluster(stripped)) {
    for (size_t pos = 0; pos < stripped.size(); ++pos) clusters.push_back(stripped.substr(pos, 1));
  } else {
    for (size_t pos = 0; pos < stripped.size();) {
      const size_t start = pos;
      pos = GraphemeClusterEnd(stripped, start);
      clusters.push_back(stripped.substr(start, pos - start));
    }
  }
  const size_t n = clusters.size();
  // The neighbour searches of every cluster look for the nearest non-neutral script and strong
  // direction on either side: one pass each way instead of a walk per cluster.
  auto& facts = W.Facts;
  auto& before = W.Before;
  auto& after = W.After;
  auto& dirBefore = W.DirBefore;
  auto& dirAfter = W.DirAfter;
  facts.resize(n);
  before.assign(n, {});
  after.assign(n, {});
  dirBefore.assign(n, mtdAuto);
  dirAfter.assign(n, mtdAuto);
  for (size_t i = 0; i < n; ++i)
    facts[i] = ATabled && IsTabledCluster(clusters[i]) ? TabledClusterFacts(clusters[i][0]) : ClusterFactsOf(clusters[i]);
  for (size_t i = 1; i < n; ++i) {
    before[i] = !IsNeutralScript(facts[i - 1].Script) ? facts[i - 1].Script : before[i - 1];
    dirBefore[i] = IsStrong(facts[i - 1].Direction) ? facts[i - 1].Direction : dirBefore[i - 1];
  }
  for (size_t i = n - 1; i-- > 0;) {
    after[i] = !IsNeutralScript(facts[i + 1].Script) ? facts[i + 1].Script : after[i + 1];
    dirAfter[i] = IsStrong(facts[i + 1].Direction) ? facts[i + 1].Direction : dirAfter[i + 1];
  }
  THtmlTextShapingRun none;
  none.TextDirection = base;
  std::u16string ownFamily;
  for (size_t i = 0; i < n; ++i) {
    // The run being built is the last one; it grows in place.
    THtmlTextShapingRun& current = runs.empty() ? none : runs.back();
    const std::u16string_view cluster = clusters[i];
    std::u16string_view script = facts[i].Script;
    if (IsNeutralScript(script)) {
      if (!current.ScriptTag.empty() && !IsNeutralScript(current.ScriptTag)) script = current.ScriptTag;
      else if (!before[i].empty()) script = before[i];
      else if (!after[i].empty()) script = after[i];
      else script = u"common";
    }
    // A cluster of the current run's script keeps its family: no copy of it per cluster.
    std::u16string_view family;
    if (!current.FontFamily.empty() &&
        (EqualCaseBlind(script, current.ScriptTag) || HasVariationSelectorOrJoiner(cluster))) {
      family = current.FontFamily;
    } else {
      ownFamily = ResolveTextFontFamily(AFamilyList, cluster);
      if (script == u"emoji") {
        if (std::u16string f = FallbackFamilyForScript(u"emoji"); !f.empty()) ownFamily = std::move(f);
      } else if (facts[i].NeutralOwnScript && !IsNeutralScript(script)) {
        if (std::u16string f = FallbackFamilyForScript(script); !f.empty()) ownFamily = std::move(f);
      }
      family = ownFamily;
    }
    THtmlTextDirectionKind dir = facts[i].Direction;
    if (!IsStrong(dir)) {
      if (IsStrong(dirBefore[i]) && dirBefore[i] == dirAfter[i]) dir = dirBefore[i];
      else if (IsStrong(current.TextDirection)) dir = current.TextDirection;
      else if (IsStrong(dirBefore[i])) dir = dirBefore[i];
      else if (IsStrong(dirAfter[i])) dir = dirAfter[i];
      else if (IsStrong(base)) dir = base;
      else dir = mtdLtr;
    }
    if (!current.Text.empty() && EqualCaseBlind(current.ScriptTag, script) &&
        EqualCaseBlind(current.FontFamily, family) && current.TextDirection == dir) {
      current.Text.append(cluster);
      ++current.ClusterCount;
      if (!current.NeedsComplexShaping) current.NeedsComplexShaping = facts[i].Complex;
      continue;
    }
    THtmlTextShapingRun run;
    run.Text = std::u16string(cluster);
    run.ScriptTag = std::u16string(script);
    run.FontFamily = std::u16string(family);  // before the push: family may view the last run's
    run.TextDirection = dir != mtdAuto ? dir : base != mtdAuto ? base : mtdLtr;
    run.ClusterCount = 1;
    run.NeedsComplexShaping = facts[i].Complex;
    runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<THtmlTextShapingRun> CutIntoShapingRuns(std::u16string_view AText, std::u16string_view AFamilyList,
                                                    THtmlTextDirectionKind ABaseDirection, bool ATabled) {
  thread_local TRunScratch scratch;
  // A long text cuts into arrays of its own, freed after: the thread's stay word-sized.
  if (scratch.Busy || AText.size() > kScratchTextLength) {
    TRunScratch own;
    return CutIntoShapingRuns(AText, AFamilyList, ABaseDirection, ATabled, own);
  }
  scratch.Busy = true;
  struct TFree {
    TRunScratch& S;
    ~TFree() { S.Busy = false; }
  } release{scratch};
  return CutIntoShapingRuns(AText, AFamilyList, ABaseDirection, ATabled, scratch);
}

void AppendLowerTrimmedUtf8(std::string& AOut, std::u16string_view AText) {
  const std::u16string_view t = Trimmed(AText);
  if (std::all_of(t.begin(), t.end(), [](char16_t u) { return u < 0x80; })) {
    for (const char16_t u : t) AOut += static_cast<char>(LowerAscii(u));
    return;
  }
  AOut += Utf16ToUtf8(TrimmedLower(t));
}

void AppendNumber(std::string& AOut, int64_t AValue) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, AValue).ptr;
  AOut.append(digits, end);
}

// Hash64Hex's sixteen digits, written in place.
void AppendHex64(std::string& AOut, uint64_t AValue) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[16];
  for (int i = 15; i >= 0; --i, AValue >>= 4) digits[i] = kHex[AValue & 15];
  AOut.append(digits, sizeof digits);
}

}  // namespace

std::vector<THtmlTextShapingRun> BuildHtmlTextShapingRuns(std::u16string_view AText, std::u16string_view AFamilyList,
                                                          THtmlTextDirectionKind ABaseDirection) {
  return CutIntoShapingRuns(AText, AFamilyList, ABaseDirection, true);
}

std::vector<THtmlTextShapingRun> zef::html::text::BuildHtmlTextShapingRunsClusterByCluster(
    std::u16string_view AText, std::u16string_view AFamilyList, THtmlTextDirectionKind ABaseDirection) {
  return CutIntoShapingRuns(AText, AFamilyList, ABaseDirection, false);
}

std::string HtmlShapingRunSignature(const std::vector<THtmlTextShapingRun>& ARuns,
                                    THtmlTextDirectionKind ABaseDirection) {
  // The description is written into one buffer of the thread, then hashed.
  thread_local std::string s;
  s.assign("base=");
  AppendNumber(s, ABaseDirection == mtdAuto ? 1 : static_cast<int>(ABaseDirection));
  s += "|count=";
  AppendNumber(s, static_cast<int64_t>(ARuns.size()));
  for (const auto& r : ARuns) {
    s += "|r=";
    AppendHex64(s, FastHash64(std::u16string_view(r.Text)));  // HtmlTextDigest's two halves
    AppendHex64(s, FastHash64(std::u16string_view(r.Text), 1));
    s += ':';
    AppendLowerTrimmedUtf8(s, r.ScriptTag);
    s += ':';
    AppendLowerTrimmedUtf8(s, r.FontFamily);
    s += ':';
    AppendNumber(s, static_cast<int>(r.TextDirection));
    s += ':';
    AppendNumber(s, r.ClusterCount);
    s += r.NeedsComplexShaping ? ":1" : ":0";
  }
  std::string signature;
  signature.reserve(32);
  AppendHex64(signature, FastHash64(std::string_view(s)));
  AppendHex64(signature, FastHash64(std::string_view(s), 1));
  return signature;
}

// Two independent 64-bit hashes of the UTF-16 units: the 16-byte digest of keys, without a
// conversion to UTF-8 or a cryptographic digest per text.
std::string HtmlTextDigest(std::u16string_view AText) {
  std::string digest;
  digest.reserve(32);
  AppendHex64(digest, FastHash64(AText));
  AppendHex64(digest, FastHash64(AText, 1));
  return digest;
}

namespace {

struct TSummaryEntry {
  std::u16string Text, Family;
  THtmlTextDirectionKind Direction;
  THtmlTextShapingSummary Value;
};

using TSummaryMemo = TShardedMemo<TSummaryEntry>;  // a hash shared by two inputs keeps the first

TSummaryMemo& SummaryMemo() {
  static auto* memo = new TSummaryMemo;  // never destroyed: layout threads may outlive statics
  return *memo;
}

uint64_t SummaryHash(std::u16string_view AText, std::u16string_view AFamily, THtmlTextDirectionKind ADirection) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (char16_t c : AText) mix(c);
  mix(0x10000);
  for (char16_t c : AFamily) mix(c);
  mix(static_cast<uint64_t>(ADirection));
  return h;
}

THtmlTextShapingSummary ComputeShapingSummaryFields(std::u16string_view AText, std::u16string_view AFamily,
                                                    THtmlTextDirectionKind ABase) {
  THtmlTextShapingSummary s;
  s.PrimaryScript = HtmlPrimaryScriptOfText(AText);
  s.FontFamily = ResolveTextFontFamily(AFamily, AText);
  s.NeedsComplexShaping = IsComplexShapingScript(s.PrimaryScript) || HasComplexClusters(AText);
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(AText, AFamily, ABase);
  s.RunCount = static_cast<int32_t>(runs.size());
  s.Signature = HtmlShapingRunSignature(runs, ABase);
  if (runs.empty()) return s;
  for (const THtmlTextShapingRun& r : runs)
    if (!r.ScriptTag.empty() && r.ScriptTag != u"common") {
      s.PrimaryScript = r.ScriptTag;
      break;
    }
  s.FontFamily = runs.front().FontFamily;
  for (const THtmlTextShapingRun& r : runs) {
    if (r.FontFamily != runs.front().FontFamily) s.FontFamily.clear();
    s.NeedsComplexShaping = s.NeedsComplexShaping || r.NeedsComplexShaping;
  }
  if (runs.size() > 1) s.NeedsComplexShaping = true;
  return s;
}

THtmlTextShapingSummary ComputeShapingSummary(std::u16string_view AText, std::u16string_view AFamily,
                                              THtmlTextDirectionKind ABase) {
  THtmlTextShapingSummary s = ComputeShapingSummaryFields(AText, AFamily, ABase);
  s.Shaping = THtmlTextShaping(s.PrimaryScript, s.FontFamily, s.Signature);
  return s;
}

size_t SummaryBytes(const TSummaryEntry& e) {
  return sizeof(TSummaryEntry) + 4 * sizeof(void*) +
         (e.Text.size() + e.Family.size()) * sizeof(char16_t);
}

}  // namespace

THtmlTextShapingSummary HtmlTextShapingSummaryOf(std::u16string_view AText, std::u16string_view AFamily,
                                                 THtmlTextDirectionKind ABaseDirection) {
  const uint64_t h = SummaryHash(AText, AFamily, ABaseDirection);
  auto same = [&](const TSummaryEntry& e) {
    return e.Direction == ABaseDirection && e.Text == AText && e.Family == AFamily;
  };
  thread_local TThreadMemoFront<TSummaryEntry, 256> front;
  const uint64_t generation = SummaryMemo().Generation.load();
  if (const TSummaryEntry* f = front.Find(h, generation); f && same(*f)) return f->Value;
  TSummaryMemo::TShard& m = SummaryMemo().For(h);
  {
    std::lock_guard guard(m.Lock);
    if (const auto it = m.Entries.find(h); it != m.Entries.end() && same(it->second)) {
      front.Keep(h, generation, it->second);
      return it->second.Value;
    }
  }
  TSummaryEntry e{std::u16string(AText), std::u16string(AFamily), ABaseDirection,
                  ComputeShapingSummary(AText, AFamily, ABaseDirection)};
  front.Keep(h, generation, e);
  THtmlTextShapingSummary result = e.Value;
  const size_t bytes = SummaryBytes(e);
  decltype(m.Entries) dropped;  // a full shard is freed after the lock is let go
  std::lock_guard guard(m.Lock);
  if (m.Bytes + bytes > kHtmlTextMeasureMemoMaxBytes / 2 / TSummaryMemo::kShards) {
    dropped.swap(m.Entries);
    m.Bytes = 0;
  }
  if (auto [it, added] = m.Entries.try_emplace(h, std::move(e)); added) {
    m.Bytes += bytes;
  }
  return result;
}

void zef::html::text::ForgetHtmlTextShapingSummaries() { SummaryMemo().Clear(); }
