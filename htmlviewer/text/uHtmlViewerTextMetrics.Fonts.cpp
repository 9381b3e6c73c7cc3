// Scripts, family resolution and the process-wide font state with the web fonts in it.
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <bit>
#include <map>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "htmlviewer/text/uHtmlViewerWebFontContainer.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Text.h"

using namespace zef::html::text;

namespace {

bool In(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// The font state: nothing in it is evicted, so every container is bounded.
struct TFontState {
  TBriefLock Lock;
  std::set<std::u16string> Families;
  std::set<std::string> Keys;
  std::unordered_map<std::u16string, ISkTypeface> Typefaces;
  // 0: no face, 1: only an interface stand-in, 2: installed or a metric twin; made on first store
  std::optional<std::unordered_map<std::u16string, uint8_t>> Availability;
  size_t Faces = 0, Bytes = 0;
};

TFontState& State() {
  static TFontState* s = new TFontState();  // the typefaces outlive every paragraph drawn with them
  return *s;
}

bool IsEqualCaseBlind(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

template <typename F>
void ForEachCodePoint(std::u16string_view t, F f) {
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(t, i, cp, len); i += len)
    if (!f(cp)) return;
}

bool AllOf(std::u16string_view t, bool (*pred)(char32_t)) {
  if (t.empty()) return false;
  bool all = true;
  ForEachCodePoint(t, [&](char32_t cp) { return all = pred(cp); });
  return all;
}

std::u16string WithoutCodePoints(std::u16string_view t, bool (*pred)(char32_t)) {
  std::u16string r;
  r.reserve(t.size());
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(t, i, cp, len); i += len)
    if (!pred(cp)) r.append(t.substr(i, len));
  return r;
}

std::u16string FirstAvailable(std::initializer_list<std::u16string_view> names) {
  return FirstAvailableFontFamily(std::span<const std::u16string_view>(names.begin(), names.size()));
}

}  // namespace

namespace zef::html::text {

std::u16string TrimmedLower(std::u16string_view s) {
  std::u16string r(Trimmed(s));
  for (char16_t& c : r) c = LowerAscii(c);
  return r;
}

}  // namespace zef::html::text

// ---- scripts and bidi controls ----------------------------------------------------------

bool IsBidiEmbeddingControl(char32_t ACodePoint) {
  return In(ACodePoint, 0x202A, 0x202E) || In(ACodePoint, 0x2066, 0x2069);
}

bool IsBidiControl(char32_t ACodePoint) {
  return IsBidiEmbeddingControl(ACodePoint) || ACodePoint == 0x061C || ACodePoint == 0x200E || ACodePoint == 0x200F;
}

// Every bidi control lies at U+061C or above: text below it is taken as it is, not code point
// by code point (nearly every word of Latin text).
bool BelowBidiControls(std::u16string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t u) { return u < 0x061C; });
}

std::u16string StripBidiControls(std::u16string_view AText) {
  if (BelowBidiControls(AText)) return std::u16string(AText);
  return WithoutCodePoints(AText, IsBidiControl);
}
std::u16string StripBidiEmbeddingControls(std::u16string_view AText) {
  if (BelowBidiControls(AText)) return std::u16string(AText);
  return WithoutCodePoints(AText, IsBidiEmbeddingControl);
}
bool IsOnlyBidiControls(std::u16string_view AText) { return AllOf(AText, IsBidiControl); }
bool IsOnlyBidiEmbeddingControls(std::u16string_view AText) { return AllOf(AText, IsBidiEmbeddingControl); }

std::u16string_view HtmlScriptOfCodePoint(char32_t c) {
  // A zero-width no-break space closes the Arabic forms' block but is no letter of it: it takes
  // the face of the text round it, never an Arabic one of other line metrics.
  if (IsCombiningDiacritic(c) || IsEmojiVariationSelector(c) || IsEmojiSkinToneModifier(c) || c == 0x200D ||
      c == 0x200C || c == 0xFEFF || IsBidiControl(c))
    return u"inherited";
  if (In(c, 0x1F000, 0x1FAFF) || (In(c, 0x2600, 0x27BF) && HasEmojiPresentation(c))) return u"emoji";
  if (In(c, 0x0590, 0x05FF) || In(c, 0xFB1D, 0xFB4F)) return u"hebrew";
  if (In(c, 0x0600, 0x06FF) || In(c, 0x0750, 0x077F) || In(c, 0x08A0, 0x08FF) || In(c, 0xFB50, 0xFDFF) ||
      In(c, 0xFE70, 0xFEFC))
    return u"arabic";
  if (In(c, 0x0900, 0x0D7F)) return u"indic";
  if (In(c, 0x0E00, 0x0E7F)) return u"thai";
  if (In(c, 0x0E80, 0x0EFF)) return u"lao";
  if (In(c, 0x1000, 0x109F) || In(c, 0xA9E0, 0xA9FF) || In(c, 0xAA60, 0xAA7F)) return u"myanmar";
  if (In(c, 0x1780, 0x17FF) || In(c, 0x19E0, 0x19FF)) return u"khmer";
  if (In(c, 0x2E80, 0x9FFF) || In(c, 0xF900, 0xFAFF) || In(c, 0xAC00, 0xD7AF) || In(c, 0xFF01, 0xFF60)) return u"cjk";
  if (In(c, 'A', 'Z') || In(c, 'a', 'z') || In(c, '0', '9') || In(c, 0x00C0, 0x024F)) return u"latin";
  return u"common";
}

std::u16string_view HtmlPrimaryScriptOfText(std::u16string_view AText) {
  std::u16string_view script = u"common";
  ForEachCodePoint(AText, [&](char32_t cp) {
    if (IsBidiControl(cp)) return true;
    const std::u16string_view s = HtmlScriptOfCodePoint(cp);
    if (IsNeutralScript(s)) return true;
    script = s;
    return false;
  });
  return script;
}

bool IsNeutralScript(std::u16string_view AScript) { return AScript == u"common" || AScript == u"inherited"; }

bool IsComplexShapingScript(std::u16string_view AScript) {
  for (std::u16string_view s : {u"arabic", u"indic", u"thai", u"lao", u"myanmar", u"khmer"})
    if (IsEqualCaseBlind(AScript, s)) return true;
  return false;
}

// ---- font families ----------------------------------------------------------------------

namespace {

constexpr uint8_t kNoFace = 0, kStandIn = 1, kOwnFace = 2;

uint8_t FontFamilyAvailability(std::u16string_view AFamily) {
  const std::u16string key = TrimmedLower(AFamily);
  if (key.empty()) return kNoFace;
  TFontState& st = State();
  {
    std::lock_guard g(st.Lock);
    if (st.Families.count(key)) return kOwnFace;
    if (st.Availability)
      if (auto it = st.Availability->find(key); it != st.Availability->end()) return it->second;
  }
  // Installed under its own name or through the stand-in table; fontconfig's substitute for an
  // unknown name would hide the next family of the CSS list.
  const std::string name = Utf16ToUtf8(key);
  uint8_t available = SkIsFontFamilyInstalled(name, true) ? kOwnFace
                      : SkIsFontFamilyInstalled(name)     ? kStandIn
                                                          : kNoFace;
  // A browser takes no stand-in for a symbol font (Symbol: Standard Symbols PS), only the font
  // itself: text of the family falls to the next one of the list.
  if (available == kOwnFace && (key == u"symbol" || key == u"symbolmt" || key == u"zapfdingbats" ||
                                key == u"itczapfdingbats" || key == u"zapf dingbats" || key == u"itc zapf dingbats")) {
    const std::string own = SkFontconfigChoiceFor(name);
    if (TrimmedLower(Utf8ToUtf16(own)) != key) available = kStandIn;
  }
  std::lock_guard g(st.Lock);
  if (!st.Availability) st.Availability.emplace();
  // Past the bound the answer is computed again next time; it never changes.
  if (st.Availability->size() < kMaxFontAvailabilityEntries) (*st.Availability)[key] = available;
  return available;
}

}  // namespace

std::u16string_view PrimaryResolvedFamily(std::u16string_view AResolved) {
  return Trimmed(AResolved.substr(0, std::min(AResolved.find(u','), AResolved.size())));
}

bool IsFontFamilyAvailable(std::u16string_view AFamily) { return FontFamilyAvailability(AFamily) != kNoFace; }

bool IsFontFamilyInstalledAsNamed(std::u16string_view AFamily) { return FontFamilyAvailability(AFamily) == kOwnFace; }

bool IsRegisteredWebFontFamily(std::u16string_view AFamily) {
  const std::u16string key = TrimmedLower(AFamily);
  if (key.empty()) return false;
  TFontState& st = State();
  std::lock_guard g(st.Lock);
  return st.Families.count(key) > 0;
}

bool TypefaceCoversText(std::u16string_view AFamily, std::u16string_view AText) {
  ISkTypeface face;
  {
    TFontState& st = State();
    std::lock_guard g(st.Lock);
    const auto it = st.Typefaces.find(TrimmedLower(AFamily));
    if (it == st.Typefaces.end()) return true;
    face = it->second;
  }
  bool covered = true;
  ForEachCodePoint(AText, [&](char32_t cp) {
    if (IsBidiControl(cp) || cp <= 0x20 || cp == 0xA0) return true;
    return covered = face->GlyphId(cp) != 0;
  });
  return covered;
}

std::u16string UnquoteFontFamilyName(std::u16string_view AName) {
  std::u16string_view s = Trimmed(AName);
  if (s.size() > 1 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front())
    s = Trimmed(s.substr(1, s.size() - 2));
  return std::u16string(s);
}

std::u16string GenericFontFamilyOf(std::u16string_view AName) {
  std::u16string key(AName);
  for (char16_t& c : key) c = LowerAscii(c);
  if (key == u"sans-serif") return u"Arial";
  if (key == u"system-ui") {
    std::u16string f = FirstAvailable({u"Segoe UI", u"Arial"});
    return f.empty() ? u"Arial" : f;
  }
  if (key == u"serif") return u"Times New Roman";
  if (key == u"monospace") return u"Consolas";
  return {};
}

std::u16string FirstAvailableFontFamily(std::span<const std::u16string_view> ANames) {
  for (std::u16string_view n : ANames)
    if (IsFontFamilyAvailable(n)) return std::u16string(n);
  return {};
}

std::u16string FallbackFamilyForScript(std::u16string_view AScript) {
  if (AScript == u"emoji") return EmojiFallbackFamily();
  if (AScript == u"cjk") return FirstAvailable({u"Yu Gothic UI", u"Microsoft YaHei UI", u"Malgun Gothic", u"Segoe UI"});
  if (AScript == u"indic") return FirstAvailable({u"Nirmala UI", u"Segoe UI", u"Arial"});
  if (AScript == u"thai") return FirstAvailable({u"Leelawadee UI", u"Segoe UI", u"Tahoma"});
  if (AScript == u"lao") return FirstAvailable({u"Lao UI", u"Segoe UI", u"Tahoma"});
  if (AScript == u"myanmar") return FirstAvailable({u"Myanmar Text", u"Segoe UI", u"Tahoma"});
  if (AScript == u"khmer") return FirstAvailable({u"Khmer UI", u"Leelawadee UI", u"Segoe UI"});
  if (AScript == u"arabic" || AScript == u"hebrew") return FirstAvailable({u"Segoe UI", u"Tahoma", u"Arial"});
  return {};
}

std::u16string EmojiFallbackFamily() {
  std::u16string f = FirstAvailable({u"Apple Color Emoji", u"Apple Symbols"});
  return f.empty() ? u"Apple Color Emoji" : f;
}

namespace {

// The names fontconfig's configuration itself answers for ("Sans", a quoted "serif"): a browser
// takes fontconfig's choice for these, and skips its substitute for any other unknown name.
std::u16string FontconfigDefaultChoice(std::u16string_view AFamily) {
  static const struct TChoices {
    std::u16string Sans, Serif, Monospace;
  } kChoices = [] {
    auto choice = [](const char* n) {
      const std::string f = SkFontconfigChoiceFor(n);
      return f.empty() ? std::u16string() : Utf8ToUtf16(f);
    };
    return TChoices{choice("sans"), choice("serif"), choice("monospace")};
  }();
  if (IsEqualCaseBlind(AFamily, u"sans")) return kChoices.Sans;
  if (IsEqualCaseBlind(AFamily, u"serif")) return kChoices.Serif;
  if (IsEqualCaseBlind(AFamily, u"monospace")) return kChoices.Monospace;
  return {};
}

// The families this resolution hands out for generics, scripts and emoji (Segoe UI for
// system-ui, Consolas for monospace): shaping runs keep the resolved family and measure with it
// again, so such a name alone resolves to itself even where it is only a stand-in.
bool IsHandedOutFamily(std::u16string_view AFamily) {
  static const std::vector<std::u16string> kHandedOut = [] {
    std::vector<std::u16string> names;
    for (std::u16string_view g : {u"sans-serif", u"serif", u"monospace", u"system-ui"})
      names.push_back(GenericFontFamilyOf(g));
    for (std::u16string_view script : {u"cjk", u"indic", u"thai", u"lao", u"myanmar", u"khmer", u"arabic", u"hebrew"})
      names.push_back(FallbackFamilyForScript(script));
    names.push_back(EmojiFallbackFamily());
    return names;
  }();
  return std::any_of(kHandedOut.begin(), kHandedOut.end(),
                     [&](const std::u16string& n) { return !n.empty() && IsEqualCaseBlind(n, Trimmed(AFamily)); });
}

}  // namespace

bool IsHandedOutStandInFamily(std::u16string_view AFamily) {
  return IsHandedOutFamily(AFamily) && IsFontFamilyAvailable(AFamily) && !IsFontFamilyInstalledAsNamed(AFamily);
}

namespace {

// What a browser takes for one entry of a family list: the family it stands for, or empty where
// it passes the entry over. A generic always stands for a family and ends the list.
std::u16string ListEntryFamily(std::u16string_view ARaw, bool ALone, std::u16string_view AText, bool& AGeneric) {
  AGeneric = false;
  const std::u16string e = UnquoteFontFamilyName(ARaw);
  if (e.empty()) return {};
  // A quoted generic keyword names a family, not the generic.
  const bool quoted = ARaw.size() > 1 && (ARaw.front() == u'\'' || ARaw.front() == u'"') && ARaw.back() == ARaw.front();
  if (!quoted)
    if (std::u16string g = GenericFontFamilyOf(e); !g.empty()) {
      AGeneric = true;
      return g;
    }
  if (!TypefaceCoversText(e, AText)) return {};
  // A browser takes a named family only where it is installed under its name or through its
  // metric twin (Arial: Liberation Sans); an interface stand-in (Segoe UI: Noto Sans) is not
  // taken, the next family of the list is.
  if (IsFontFamilyInstalledAsNamed(e)) return e;
  // Only a bare name is one the resolution handed out; an author's name comes quoted.
  if (ALone && !quoted && IsHandedOutFamily(e) && IsFontFamilyAvailable(e)) return e;
  return FontconfigDefaultChoice(e);
}

template <typename F>
void ForEachListEntry(std::u16string_view AFamilyList, F f) {
  for (size_t start = 0; start <= AFamilyList.size();) {
    const size_t comma = std::min(AFamilyList.find(u',', start), AFamilyList.size());
    const std::u16string_view raw = Trimmed(AFamilyList.substr(start, comma - start));
    start = comma + 1;
    if (!f(raw)) return;
  }
}

std::u32string CodePointsLackedBy(std::u16string_view AFamily, std::u16string_view AText) {
  TSkTextStyle style;
  style.FontFamilies.emplace_back(Utf16ToUtf8(AFamily));
  return SkCodePointsLackedBy(style, AText);
}

// The family followed by the later families of the list that draw characters of the text its
// own face lacks: the text engine takes each such character from the first of them that has it,
// as a browser walks the list per character before any installed fallback.
std::u16string WithListFallbacks(std::u16string_view AFamilyList, const std::u16string& AFamily,
                                 std::u16string_view AText) {
  if (AFamily.empty() || AFamilyList.find(u',') == std::u16string_view::npos) return AFamily;
  std::u32string lacked = CodePointsLackedBy(AFamily, AText);
  if (lacked.empty()) return AFamily;
  std::u16string result = AFamily;
  bool past = false;
  ForEachListEntry(AFamilyList, [&](std::u16string_view raw) {
    bool generic = false;
    const std::u16string f = ListEntryFamily(raw, false, AText, generic);
    if (f.empty()) return true;
    // A generic family is one face of the list like any other: the walk goes on past it.
    if (!past) {
      past = IsEqualCaseBlind(f, AFamily);
      return true;
    }
    if (IsEqualCaseBlind(f, AFamily)) return true;
    std::u16string missing;
    for (char32_t cp : lacked) AppendUtf16(missing, cp);
    std::u32string still = CodePointsLackedBy(f, missing);
    if (still.size() < lacked.size()) {
      result += u", ";
      result += f;
      lacked = std::move(still);
    }
    return !lacked.empty();
  });
  return result;
}

}  // namespace

std::u16string ResolveCssFontFamilyList(std::u16string_view AFamilyList, std::u16string_view AText) {
  bool any = false;
  const bool lone = AFamilyList.find(u',') == std::u16string_view::npos;
  std::u16string found;
  ForEachListEntry(AFamilyList, [&](std::u16string_view raw) {
    if (UnquoteFontFamilyName(raw).empty()) return true;
    any = true;
    bool generic = false;
    found = ListEntryFamily(raw, lone, AText, generic);
    return found.empty();
  });
  if (!found.empty()) return found;
  return any ? std::u16string(u"Times New Roman") : std::u16string();
}

std::u16string zef::html::text::ResolveFontFamilyForTextFresh(std::u16string_view AFamilyList,
                                                               std::u16string_view AText) {
  std::u16string result = ResolveCssFontFamilyList(AFamilyList, AText);
  for (size_t pos = 0; pos < AText.size();) {
    const size_t start = pos;
    pos = GraphemeClusterEnd(AText, start);
    if (!IsEmojiCluster(AText.substr(start, pos - start))) continue;
    const std::u16string lower = TrimmedLower(result);
    if (result.empty() || (lower.find(u"emoji") == std::u16string::npos && lower.find(u"symbol") == std::u16string::npos))
      return EmojiFallbackFamily();
    break;
  }
  const std::u16string fallback = FallbackFamilyForScript(HtmlPrimaryScriptOfText(AText));
  if (fallback.empty()) return WithListFallbacks(AFamilyList, result, AText);
  if (result.empty()) return fallback;
  const std::u16string lower = TrimmedLower(result);
  for (std::u16string_view plain : {u"segoe ui", u"arial", u"tahoma", u"times new roman", u"consolas"})
    if (lower == plain) return fallback;
  return WithListFallbacks(AFamilyList, result, AText);
}

namespace {

// Resolved families kept per family list and text: the line layout asks for every word, and an
// answer changes only when a web font registers (which forgets them all).
struct TFamilyEntry {
  std::u16string List, Text, Family;
};

struct TFamilyMemo {
  TShardedMemo<TFamilyEntry> Memo;  // a hash shared by two inputs keeps the first
  std::atomic<uint64_t> Generation{0};  // counts the forgets, so an answer computed before one is not kept
};

TFamilyMemo& FamilyMemo() {
  static auto* memo = new TFamilyMemo;  // never destroyed: measuring threads may outlive statics
  return *memo;
}

uint64_t FamilyHash(std::u16string_view AList, std::u16string_view AText) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (char16_t c : AList) mix(c);
  mix(0x10000);
  for (char16_t c : AText) mix(c);
  return h;
}

size_t FamilyEntryBytes(const TFamilyEntry& e) {
  return sizeof(TFamilyEntry) + 4 * sizeof(void*) + (e.List.size() + e.Text.size() + e.Family.size()) * sizeof(char16_t);
}

}  // namespace

namespace {

// Below U+0300 a text's family depends only on which units it holds: coverage is asked code
// point by code point, no cluster there is an emoji and Latin is the only script. Such a text is
// kept as its distinct units in order, so that every amount with the same digits is one entry.
constexpr char16_t kUnitSetLimit = 0x300;

bool UnitSetOf(std::u16string_view AText, std::u16string& ASet) {
  std::array<uint64_t, kUnitSetLimit / 64> seen{};
  for (const char16_t u : AText) {
    if (u >= kUnitSetLimit) return false;
    seen[u / 64] |= uint64_t{1} << (u % 64);
  }
  ASet.clear();
  for (size_t w = 0; w < seen.size(); ++w)
    for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
      ASet += static_cast<char16_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
  return true;
}

}  // namespace

std::u16string ResolveFontFamilyForText(std::u16string_view AFamilyList, std::u16string_view AText) {
  std::u16string unitSet;
  const std::u16string_view text = UnitSetOf(AText, unitSet) ? std::u16string_view(unitSet) : AText;
  const uint64_t h = FamilyHash(AFamilyList, text);
  TFamilyMemo& memo = FamilyMemo();
  auto same = [&](const TFamilyEntry& e) { return e.Text == text && e.List == AFamilyList; };
  thread_local TThreadMemoFront<TFamilyEntry> front;
  const uint64_t generation = memo.Generation.load();
  if (const TFamilyEntry* f = front.Find(h, generation); f && same(*f)) return f->Family;
  auto& m = memo.Memo.For(h);
  {
    std::lock_guard guard(m.Lock);
    if (const auto it = m.Entries.find(h); it != m.Entries.end() && same(it->second)) {
      front.Keep(h, generation, it->second);
      return it->second.Family;
    }
  }
  std::u16string family = zef::html::text::ResolveFontFamilyForTextFresh(AFamilyList, text);
  TFamilyEntry e{std::u16string(AFamilyList), std::u16string(text), family};
  front.Keep(h, generation, e);
  const size_t bytes = FamilyEntryBytes(e);
  decltype(m.Entries) dropped;  // a full shard is freed after the lock is let go
  std::lock_guard guard(m.Lock);
  if (memo.Generation.load() != generation) return family;
  if (m.Bytes + bytes > kHtmlTextMeasureMemoMaxBytes / 4 / TShardedMemo<TFamilyEntry>::kShards) {
    dropped.swap(m.Entries);
    m.Bytes = 0;
  }
  if (m.Entries.try_emplace(h, std::move(e)).second) m.Bytes += bytes;
  return family;
}

void zef::html::text::ForgetResolvedFontFamilies() {
  TFamilyMemo& m = FamilyMemo();
  ++m.Generation;
  m.Memo.Clear();
}

std::u16string ResolveTextFontFamily(std::u16string_view AFamilyList, std::u16string_view AText) {
  return HtmlCanvasFontFamily(ResolveFontFamilyForText(AFamilyList, AText));
}

float THtmlFaceLine::Above() const { return Ascent + std::floor(LineGap * 0.5f); }

namespace {

// The hhea ascent, descent and line gap of the installed faces (their bold and italic faces share them).
// XHeight is the OS/2 x-height, or the glyph 'x' where the face has none (DejaVu).
struct TFaceLineUnits {
  int Ascent, Descent, LineGap;
  float UnitsPerEm;
  int XHeight;
};

constexpr TFaceLineUnits kSansLine{1854, 434, 67, 2048, 1082};

const TFaceLineUnits* FaceLineUnitsOf(std::u16string_view AResolved) {
  // A line's metrics are its first face's, whatever the later families draw.
  const std::u16string_view AFamily = PrimaryResolvedFamily(AResolved);
  static const TFaceLineUnits kSerif{1825, 443, 87, 2048, 940}, kMono{1705, 615, 0, 2048, 1082},
      kCarlito{1536, 512, 452, 2048, 978}, kCaladea{900, 250, 0, 1000, 467}, kDejaVu{1901, 483, 0, 2048, 1120},
      kDejaVuSerif{1901, 483, 0, 2048, 1063}, kNoto{1069, 293, 0, 1000, 536}, kRoboto{1900, 500, 0, 2048, 1082},
      kOpenSans{2189, 600, 0, 2048, 1096}, kEmoji{1900, 500, 0, 2048, 1082}, kWenQuanYi{1918, 483, 0, 2048, 1098},
      kDroidFallback{267, 68, 0, 256, 137};
  struct TEntry {
    std::u16string_view Family;
    const TFaceLineUnits* Units;
  };
  static const TEntry kFaces[] = {
      {u"Arial", &kSansLine}, {u"Helvetica", &kSansLine}, {u"Helvetica Neue", &kSansLine},
      {u"Liberation Sans", &kSansLine}, {u"Arimo", &kSansLine}, {u"Nimbus Sans", &kSansLine},
      {u"Nimbus Sans L", &kSansLine}, {u"Times New Roman", &kSerif}, {u"Times", &kSerif},
      {u"Liberation Serif", &kSerif}, {u"Tinos", &kSerif}, {u"Courier New", &kMono}, {u"Courier", &kMono},
      {u"Liberation Mono", &kMono}, {u"Cousine", &kMono}, {u"Calibri", &kCarlito}, {u"Carlito", &kCarlito},
      {u"Cambria", &kCaladea}, {u"Caladea", &kCaladea}, {u"DejaVu Sans", &kDejaVu}, {u"DejaVu Serif", &kDejaVuSerif},
      {u"DejaVu Sans Mono", &kDejaVu},
      {u"Consolas", &kDejaVu},  // monospace: drawn with DejaVu Sans Mono
      {u"Segoe UI", &kNoto},    // system-ui: drawn with Noto Sans
      {u"Noto Sans", &kNoto}, {u"Noto Serif", &kNoto}, {u"Roboto", &kRoboto}, {u"Roboto Condensed", &kRoboto},
      {u"Open Sans", &kOpenSans}, {u"Open Sans Condensed", &kOpenSans},
      // The CJK fallback families are drawn with WenQuanYi Micro Hei.
      {u"WenQuanYi Micro Hei", &kWenQuanYi}, {u"Yu Gothic UI", &kWenQuanYi}, {u"Microsoft YaHei UI", &kWenQuanYi},
      {u"Malgun Gothic", &kWenQuanYi}, {u"Droid Sans Fallback", &kDroidFallback},
      // Colour emoji are drawn with Noto Color Emoji, whatever emoji family the text asks for.
      {u"Apple Color Emoji", &kEmoji}, {u"Noto Color Emoji", &kEmoji}, {u"Segoe UI Emoji", &kEmoji}};
  // Family names match without regard to case, as in CSS ("arial" is Arial).
  for (const TEntry& e : kFaces)
    if (IsEqualCaseBlind(e.Family, AFamily)) return IsRegisteredWebFontFamily(AFamily) ? nullptr : e.Units;
  return nullptr;
}

THtmlFaceLine FaceLineAt(const TFaceLineUnits& AUnits, float ASize) {
  const auto px = [&](int AValue) { return std::floor(ASize * static_cast<float>(AValue) / AUnits.UnitsPerEm + 0.5f); };
  return {px(AUnits.Ascent), px(AUnits.Descent), px(AUnits.LineGap)};
}

}  // namespace

bool InstalledFaceLine(std::u16string_view AResolvedFamily, float ASize, THtmlFaceLine& ALine) {
  const TFaceLineUnits* units = FaceLineUnitsOf(AResolvedFamily);
  if (!units) return false;
  ALine = FaceLineAt(*units, ASize);
  return true;
}

THtmlFaceLine NormalFaceLine(std::u16string_view AFamilyList, float ASize) {
  // Asked for every block and line box, mostly of one list: the last list's face is kept until a
  // web font registers (which may change the face a list resolves to).
  thread_local std::u16string lastList;
  thread_local const TFaceLineUnits* lastUnits = nullptr;
  thread_local uint64_t lastGeneration = 0;
  const uint64_t generation = FamilyMemo().Generation.load();
  if (!lastUnits || lastGeneration != generation || lastList != AFamilyList) {
    const TFaceLineUnits* units =
        AFamilyList.empty() ? nullptr : FaceLineUnitsOf(ResolveTextFontFamily(AFamilyList, u"Mg"));
    lastList.assign(AFamilyList);
    lastUnits = units ? units : &kSansLine;
    lastGeneration = generation;
  }
  return FaceLineAt(*lastUnits, ASize);
}

float FaceXHeightRatio(std::u16string_view AFamilyList) {
  // Asked once per element that uses the unit: the last list's answer is kept.
  thread_local std::u16string lastList;
  thread_local float lastRatio = -1;
  if (lastRatio >= 0 && lastList == AFamilyList) return lastRatio;
  const TFaceLineUnits* units = AFamilyList.empty() ? nullptr : FaceLineUnitsOf(ResolveTextFontFamily(AFamilyList, u"x"));
  lastList.assign(AFamilyList);
  lastRatio = units ? static_cast<float>(units->XHeight) / units->UnitsPerEm : 0.5f;
  return lastRatio;
}

// Faces are sized in 64ths of a pixel, cut down, as browsers hand the size to FreeType: an 11pt
// line is that much narrower than one of the exact size.
float HtmlCanvasFontSize(float ASize) {
  if (!std::isfinite(ASize) || !(ASize > 0) || ASize > 1e6f) return ASize;
  return std::floor(ASize * 64.0f + 1e-3f) / 64.0f;
}
std::u16string HtmlCanvasFontFamily(std::u16string_view AFamily) { return std::u16string(AFamily); }
std::u16string HtmlTextFontDiagnostics() { return {}; }

// ---- web fonts ---------------------------------------------------------------------------

bool RegisterWebFont(std::u16string_view AFamily, std::span<const uint8_t> AData) {
  const std::u16string name = TrimmedLower(AFamily);
  if (name.empty() || AData.size() < 12 || AData.size() > kMaxWebFontBytes) return false;
  const std::string key = Utf16ToUtf8(name) + "|" + BytesToHex(MD5(AData));
  TFontState& st = State();
  std::lock_guard g(st.Lock);
  if (st.Keys.count(key)) return true;
  // FreeType would open WOFF and WOFF2 itself: the signature test comes before any font parser.
  if (AData.size() >= 4 && AData[0] == 'w' && AData[1] == 'O' && AData[2] == 'F') {
    std::vector<uint8_t> decoded;
    if (!TryDecodeWebFontContainer(AData, decoded)) return false;
  }
  if (st.Faces >= kMaxWebFontFaces || AData.size() > kMaxWebFontTotalBytes - st.Bytes) return false;
  ISkTypeface face = TSkTypeface::MakeFromData(std::vector<uint8_t>(AData.begin(), AData.end()));
  if (!face) return false;
  ++st.Faces;
  st.Bytes += AData.size();
  // Other data under the family replaces its face in the engine's registry as well, so that
  // coverage, measuring and drawing use the same face.
  SkDefaultTypefaceProvider()->RegisterTypeface(face, Utf16ToUtf8(Trimmed(AFamily)), true);
  st.Families.insert(name);
  st.Typefaces[name] = std::move(face);
  st.Keys.insert(key);
  if (st.Availability) (*st.Availability)[name] = kOwnFace;
  ForgetHtmlTextMeasureMemo();
  return true;
}
