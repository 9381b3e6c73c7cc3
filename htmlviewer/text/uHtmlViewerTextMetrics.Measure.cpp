// Widths and heights of text through the text engine that draws it, with the cache keys.
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Text.h"

using namespace zef::html::text;

namespace {

std::atomic<uint64_t> GToolkitMeasures{0};

// ---- results kept in front of a sharing cache ----

enum TMemoKind : uint8_t { mkWidth, mkRunsWidth, mkHeight, mkMinContent };

// One measurement's inputs; numbers compare by their bits, so a NaN spacing finds itself.
struct TMemoQuery {
  TMemoKind Kind;
  uint8_t Styles;
  uint8_t Direction;
  uint32_t Size, Spacing, Wrap;
  std::u16string_view Text, Family;
};

struct TMemoEntry {
  TMemoKind Kind;
  uint8_t Styles;
  uint8_t Direction;
  uint32_t Size, Spacing, Wrap;
  float Value;
  std::u16string Text, Family;
};

// 64-bit FNV-1a over the UTF-16 units and the numbers: cheap next to a digest, and every hit is
// confirmed by comparing the inputs themselves.
uint64_t MemoHash(const TMemoQuery& q) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (char16_t c : q.Text) mix(c);
  mix(0x10000);
  for (char16_t c : q.Family) mix(c);
  mix(static_cast<uint64_t>(q.Kind) | static_cast<uint64_t>(q.Styles) << 8 | static_cast<uint64_t>(q.Direction) << 16);
  mix(q.Size);
  mix(q.Spacing);
  mix(q.Wrap);
  return h;
}

bool SameInputs(const TMemoEntry& e, const TMemoQuery& q) {
  return e.Kind == q.Kind && e.Styles == q.Styles && e.Direction == q.Direction && e.Size == q.Size &&
         e.Spacing == q.Spacing && e.Wrap == q.Wrap && e.Text == q.Text && e.Family == q.Family;
}

size_t EntryBytes(const TMemoEntry& e) {
  constexpr size_t kNodeOverhead = sizeof(TMemoEntry) + 4 * sizeof(void*);
  constexpr size_t kInline = 15 / sizeof(char16_t);  // what a string holds without a heap block
  auto heap = [](const std::u16string& t) { return t.size() > kInline ? (t.size() + 1) * sizeof(char16_t) : 0; };
  return kNodeOverhead + heap(e.Text) + heap(e.Family);
}

using TMeasureMemo = TShardedMemo<TMemoEntry>;  // a hash shared by two inputs keeps the later

TMeasureMemo& Memo() {
  static auto* memo = new TMeasureMemo;  // never destroyed: measuring threads may outlive statics
  return *memo;
}

class TResultMemoOnly final : public IHtmlTextMeasureCache {
 public:
  bool TryGetValue(const std::u16string&, float&) override { return false; }
  void StoreValue(const std::u16string&, float) override {}
  bool SharesResults() const override { return true; }
};

TResultMemoOnly& ResultMemoOnly() {
  static auto* memo = new TResultMemoOnly;  // never destroyed, like the results it stands for
  return *memo;
}

// The cache the string keys go to: none for the memo alone, which would only waste the digests.
IHtmlTextMeasureCache* Keyed(IHtmlTextMeasureCache* ACache) {
  return ACache == &ResultMemoOnly() ? nullptr : ACache;
}

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

TMemoQuery Query(TMemoKind AKind, std::u16string_view AText, std::u16string_view AFamily, uint8_t AStyles,
                 float ASize, float ASpacing = 0, float AWrap = 0, uint8_t ADirection = 0) {
  return {AKind, AStyles, ADirection, Bits(ASize), Bits(ASpacing), Bits(AWrap), AText, AFamily};
}

// The kept result of q, else the one compute gives, kept when the cache shares its results.
template <typename F>
float Remembered(IHtmlTextMeasureCache* ACache, const TMemoQuery& q, F compute) {
  if (!ACache || !ACache->SharesResults()) return compute();
  const uint64_t h = MemoHash(q);
  thread_local TThreadMemoFront<TMemoEntry> front;
  const uint64_t generation = Memo().Generation.load();
  if (const TMemoEntry* f = front.Find(h, generation); f && SameInputs(*f, q)) return f->Value;
  TMeasureMemo::TShard& m = Memo().For(h);
  {
    std::lock_guard guard(m.Lock);
    if (const auto it = m.Entries.find(h); it != m.Entries.end() && SameInputs(it->second, q)) {
      front.Keep(h, generation, it->second);
      return it->second.Value;
    }
  }
  const float v = compute();
  TMemoEntry e{q.Kind, q.Styles, q.Direction, q.Size, q.Spacing, q.Wrap, v, std::u16string(q.Text),
               std::u16string(q.Family)};
  front.Keep(h, generation, e);
  const size_t bytes = EntryBytes(e);
  decltype(m.Entries) dropped;  // a full shard is freed after the lock is let go
  std::lock_guard guard(m.Lock);
  if (m.Bytes + bytes > kHtmlTextMeasureMemoMaxBytes / TMeasureMemo::kShards) {
    dropped.swap(m.Entries);
    m.Bytes = 0;
  }
  auto [it, added] = m.Entries.try_emplace(h, std::move(e));
  if (added) {
    m.Bytes += bytes;
  } else if (!SameInputs(it->second, q)) {
    m.Bytes = m.Bytes - EntryBytes(it->second) + bytes;
    it->second = std::move(e);
  }
  return v;
}

void AppendNumber(std::u16string& s, int64_t v) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  s.append(static_cast<const char*>(digits), end);
}

std::u16string KeyBase(std::u16string_view text, double first, double second, uint8_t styles,
                       std::u16string_view family) {
  std::u16string k;
  k.reserve(64 + family.size());  // the digest, three numbers, the family and the caller's tail
  const std::string digest = HtmlTextDigest(text);
  k.append(digest.begin(), digest.end());
  k += u'|';
  AppendNumber(k, RoundHalfEven(first));
  k += u'|';
  AppendNumber(k, RoundHalfEven(second * 10));
  k += u'|';
  AppendNumber(k, styles);
  k += u'|';
  for (char16_t c : family) k += LowerAscii(c);
  return k;
}

// Complex runs up to this many clusters measure each prefix alone, as it would be drawn if the
// text ended there; beyond, that work grows with the square of the run.
constexpr int32_t kMaxPrefixMeasuredClusters = 256;

// A spacing that is no number would turn every width it touches into none, and share the key of
// spacing 0: it counts as 0.
float Spacing(float ls) { return std::isfinite(ls) ? ls : 0; }

bool HasLineBreak(std::u16string_view t) {
  return std::any_of(t.begin(), t.end(),
                     [](char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; });
}

TTextLayout MakeLayout(std::u16string_view text, uint8_t styles, std::u16string_view family, float fontSize) {
  GToolkitMeasures.fetch_add(1, std::memory_order_relaxed);
  TTextLayout layout;
  layout.TopLeft = {0, 0};
  layout.Text = Utf16ToUtf8(text);
  layout.Font.Size = HtmlCanvasFontSize(fontSize);
  layout.Font.Style = styles & (fsBold | fsItalic | fsWeightMask);
  if (const std::u16string_view f = Trimmed(family); !f.empty()) layout.Font.Family = Utf16ToUtf8(f);
  return layout;
}

float WrappedHeight(std::u16string_view text, uint8_t styles, std::u16string_view family, float wrapWidth,
                    float fontSize) {
  TTextLayout layout = MakeLayout(text, styles, family, fontSize);
  layout.MaxSize = {std::max(40.0f, wrapWidth), 10000};
  layout.WordWrap = true;
  return std::max(0.0f, layout.TextHeight());
}

// Widths of the text's first 1, 2, ... clusters as MeasureHtmlTextWidth gives them for each
// prefix, from one shaping pass per text piece between emoji instead of one per prefix.
void SimpleRunPrefixWidths(std::u16string_view run, uint8_t styles, std::u16string_view family, float fontSize,
                           float letterSpacing, std::vector<float>& out) {
  float done = 0;  // the width of the pieces before the current one
  size_t k = 0;
  for (const TEmojiTextRun& piece : SplitEmojiTextRuns(run)) {
    if (piece.Kind == etrEmoji) {
      done += EmojiAdvanceForFontSize(fontSize);
      out.push_back(done + static_cast<float>(k++) * letterSpacing);
      continue;
    }
    std::vector<size_t> ends;
    for (size_t pos = 0; pos < piece.Text.size();) ends.push_back(pos = GraphemeClusterEnd(piece.Text, pos));
    const TTextLayout layout =
        MakeLayout(piece.Text, styles, ResolveTextFontFamily(family, piece.Text), fontSize);
    const std::vector<float> widths = layout.PrefixWidths(ends);
    for (float w : widths) out.push_back(done + std::max(0.0f, w) + static_cast<float>(k++) * letterSpacing);
    done += widths.empty() ? 0 : std::max(0.0f, widths.back());
  }
}

// ---- numbers summed from their characters' advances ----

// Digits and the punctuation of amounts, dates and times. Where a face neither kerns nor joins two
// of them, a run of them is as wide as its characters' advances alone, added in order as the shaper
// adds them: a page of distinct amounts then shapes each character once instead of every amount.
constexpr std::u16string_view kNumberChars = u"0123456789.,-:/";
constexpr size_t kNumberCharCount = kNumberChars.size();
// Number texts a face measures the ordinary way before it is probed (the probe shapes some 250
// short texts): a short page never pays for it.
constexpr uint32_t kNumberFaceProbeAfter = 256;
constexpr size_t kMaxNumberFaces = 512;

int NumberCharIndex(char16_t c) {
  const size_t p = kNumberChars.find(c);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

bool IsNumberText(std::u16string_view t) {
  return std::all_of(t.begin(), t.end(), [](char16_t c) { return NumberCharIndex(c) >= 0; });
}

struct TNumberAdvances {
  float Advance[kNumberCharCount] = {};
  // Pairs shaped as their two advances added (a kerned "11" is not).
  bool Plain[kNumberCharCount][kNumberCharCount] = {};
};

struct TNumberFace {
  uint32_t Measured = 0;
  bool Probed = false;
  bool Usable = false;  // the probe confirmed the plain pairs in every context of three
  TNumberAdvances A;
};

std::mutex GNumberFacesLock;
std::map<std::tuple<std::u16string, uint8_t, uint32_t>, TNumberFace> GNumberFaces;
std::atomic<uint64_t> GNumberFaceProbes{0};

TTextLayout NumberLayout(std::u16string_view text, uint8_t styles, std::u16string_view family, float fontSize) {
  TTextLayout layout = MakeLayout(text, styles, family, fontSize);
  layout.MaxSize = {10000, 1000};
  layout.WordWrap = false;
  return layout;
}

// Every prefix of the text shaped is its characters' advances added in order.
bool ShapesAsAdded(std::u16string_view text, const TNumberAdvances& A, uint8_t styles, std::u16string_view family,
                   float fontSize) {
  std::vector<size_t> ends(text.size());
  for (size_t i = 0; i < ends.size(); ++i) ends[i] = i + 1;
  const std::vector<float> widths = NumberLayout(text, styles, family, fontSize).PrefixWidths(ends);
  double sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    sum += A.Advance[NumberCharIndex(text[i])];
    if (static_cast<float>(sum) != widths[i]) return false;
  }
  return true;
}

// Each character alone and each pair are shaped; then walks through the plain pairs shape every
// sequence of three whose two pairs are plain, in the middle of a text. Kerning, a ligature or a
// contextual form changes the prefix width where it acts, so any of them among the plain pairs
// leaves the face unused.
void ProbeNumberFace(TNumberFace& F, std::u16string_view family, uint8_t styles, float fontSize) {
  GNumberFaceProbes.fetch_add(1, std::memory_order_relaxed);
  F.Probed = true;
  constexpr size_t n = kNumberCharCount;
  TNumberAdvances& A = F.A;
  for (size_t i = 0; i < n; ++i)
    A.Advance[i] = NumberLayout(kNumberChars.substr(i, 1), styles, family, fontSize).PrefixWidths({1}).front();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const char16_t pair[2] = {kNumberChars[i], kNumberChars[j]};
      A.Plain[i][j] = ShapesAsAdded(std::u16string_view(pair, 2), A, styles, family, fontSize);
    }
  // The triples left to shape, by their first pair.
  std::vector<size_t> next[n][n];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; A.Plain[i][j] && k < n; ++k)
        if (A.Plain[j][k]) next[i][j].push_back(k);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      while (!next[i][j].empty()) {
        std::u16string walk{kNumberChars[i], kNumberChars[j]};
        for (size_t a = i, b = j; !next[a][b].empty();) {
          const size_t c = next[a][b].back();
          next[a][b].pop_back();
          walk += kNumberChars[c];
          a = b;
          b = c;
        }
        if (!ShapesAsAdded(walk, A, styles, family, fontSize)) return;
      }
  F.Usable = true;
}

// The face's advances and plain pairs once the probe has confirmed them (copied: a new font
// clears the faces), else false and the text is shaped.
bool NumberFaceAdvances(std::u16string_view family, uint8_t styles, float fontSize, TNumberAdvances& AAdvances) {
  std::lock_guard guard(GNumberFacesLock);
  auto key = std::make_tuple(std::u16string(family), styles, std::bit_cast<uint32_t>(fontSize));
  auto it = GNumberFaces.find(key);
  if (it == GNumberFaces.end()) {
    if (GNumberFaces.size() >= kMaxNumberFaces) return false;
    it = GNumberFaces.emplace(std::move(key), TNumberFace{}).first;
  }
  TNumberFace& f = it->second;
  if (!f.Probed && ++f.Measured > kNumberFaceProbeAfter) ProbeNumberFace(f, family, styles, fontSize);
  if (!f.Usable) return false;
  AAdvances = f.A;
  return true;
}

// The width of a number text from its characters' advances; false where a pair of it is not plain.
bool AddedNumberWidth(std::u16string_view text, const TNumberAdvances& A, float& AWidth) {
  double sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = NumberCharIndex(text[i]);
    if (i > 0 && !A.Plain[NumberCharIndex(text[i - 1])][c]) return false;
    sum += A.Advance[c];
  }
  AWidth = std::max(0.0f, static_cast<float>(sum));
  return true;
}

void ForgetNumberFaces() {
  std::lock_guard guard(GNumberFacesLock);
  GNumberFaces.clear();
}

}  // namespace

uint64_t HtmlNumberFaceProbeCount() { return GNumberFaceProbes.load(std::memory_order_relaxed); }

std::u16string HtmlTextWidthKey(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                float AFontSize, float ALetterSpacing) {
  std::u16string k = u"text-width|" + KeyBase(AText, 0, AFontSize, AStyles, AFamily) + u"|ls=";
  AppendNumber(k, RoundHalfEven(static_cast<double>(Spacing(ALetterSpacing)) * 100));
  return k;
}

std::u16string HtmlTextHeightKey(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                 float AWrapWidth, float AFontSize, THtmlTextDirectionKind ADirection) {
  std::u16string k = u"text-height|" + KeyBase(AText, AWrapWidth, AFontSize, AStyles, AFamily) + u"|dir=";
  AppendNumber(k, static_cast<int>(ADirection));
  return k;
}

float MeasureHtmlTextRunWidth(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                              float AFontSize) {
  if (AText.empty()) return 0;
  const std::u16string family = ResolveTextFontFamily(AFamily, AText);
  if (TNumberAdvances advances; IsNumberText(AText) && NumberFaceAdvances(family, AStyles, AFontSize, advances))
    if (float width = 0; AddedNumberWidth(AText, advances, width)) return width;
  TTextLayout layout = MakeLayout(AText, AStyles, family, AFontSize);
  layout.MaxSize = {10000, 1000};
  layout.WordWrap = false;
  // The advance of the whole line, trailing spaces included: a space token has its width.
  if (HasLineBreak(AText)) return std::max(0.0f, layout.TextWidth());
  return std::max(0.0f, layout.PrefixWidths({AText.size()}).front());
}

static float TextWidthBody(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                           std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  const float ls = Spacing(ALetterSpacing);
  const std::u16string stripped = StripBidiControls(AText);
  if (stripped.empty()) return 0;
  std::u16string key;
  if (ACache) {
    key = HtmlTextWidthKey(stripped, AStyles, AFamily, AFontSize, ls);
    if (float v = 0; ACache->TryGetValue(key, v)) return v;
  }
  float width = 0;
  // No cluster of units below U+0300 is an emoji: such a text is one run of text.
  if (std::all_of(stripped.begin(), stripped.end(), [](char16_t u) { return u < 0x300; }))
    width += MeasureHtmlTextRunWidth(stripped, AStyles, AFamily, AFontSize);
  else
    for (const TEmojiTextRun& r : SplitEmojiTextRuns(stripped))
      width += r.Kind == etrEmoji ? EmojiAdvanceForFontSize(AFontSize)
                                  : MeasureHtmlTextRunWidth(r.Text, AStyles, AFamily, AFontSize);
  if (ls != 0)
    if (const size_t n = GraphemeClusterCount(stripped); n > 1) width += static_cast<float>(n - 1) * ls;
  if (ACache) ACache->StoreValue(key, width);
  return width;
}

static float RunsWidthBody(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                               std::u16string_view AFamily, THtmlTextDirectionKind ADirection, float AFontSize,
                               float ALetterSpacing) {
  const float ls = Spacing(ALetterSpacing);
  const std::u16string stripped = StripBidiControls(AText);
  if (stripped.empty()) return 0;
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(stripped, AFamily, ADirection);
  if (runs.size() <= 1) return TextWidthBody(ACache, stripped, AStyles, AFamily, AFontSize, ls);
  float width = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const THtmlTextShapingRun& r = runs[i];
    width += TextWidthBody(ACache, r.Text, AStyles, r.FontFamily, AFontSize, r.NeedsComplexShaping ? 0 : ls);
    if (ls != 0 && i > 0 && !r.NeedsComplexShaping && !runs[i - 1].NeedsComplexShaping) width += ls;
  }
  return width;
}

std::vector<float> MeasureHtmlClusterAdvances(IHtmlTextMeasureCache* ACache, std::u16string_view AText,
                                              uint8_t AStyles, std::u16string_view AFamily,
                                              THtmlTextDirectionKind ADirection, float AFontSize,
                                              float ALetterSpacing) {
  const float ls = Spacing(ALetterSpacing);
  const std::u16string stripped = StripBidiControls(AText);
  std::vector<float> result;
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(stripped, AFamily, ADirection);
  if (runs.empty()) return result;
  std::vector<size_t> ends;  // cluster ends in stripped
  for (size_t pos = 0; pos < stripped.size();) ends.push_back(pos = GraphemeClusterEnd(stripped, pos));
  const size_t total = ends.size();
  result.reserve(total);
  float offset = 0;
  bool previousSimple = false;
  std::vector<float> widths;
  for (const THtmlTextShapingRun& r : runs) {
    if (result.size() >= total) break;
    const bool simple = !r.NeedsComplexShaping;
    if (!result.empty() && ls != 0 && previousSimple && simple) offset += ls;
    widths.clear();
    if (simple || r.ClusterCount > kMaxPrefixMeasuredClusters) {
      // Prefix widths of a simple run come from one shaping pass and are not cached one by one:
      // measuring every prefix alone is quadratic and fills the cache with an entry each. A long
      // complex run (a paragraph of Thai has no spaces) takes the widths as the run is drawn.
      SimpleRunPrefixWidths(r.Text, AStyles, r.FontFamily, AFontSize, simple ? ls : 0, widths);
    } else {
      std::u16string prefix;
      for (size_t pos = 0; pos < r.Text.size();) {
        const size_t start = pos;
        pos = GraphemeClusterEnd(r.Text, start);
        prefix.append(r.Text, start, pos - start);
        widths.push_back(TextWidthBody(ACache, prefix, AStyles, r.FontFamily, AFontSize, 0));
      }
    }
    for (size_t i = 0; i < widths.size() && i < static_cast<size_t>(r.ClusterCount) && result.size() < total; ++i)
      result.push_back(offset + widths[i]);
    if (!result.empty()) offset = result.back();
    previousSimple = simple;
  }
  // Clusters the runs did not reach: the width of the first k + 1 clusters.
  while (result.size() < total) {
    const size_t k = result.size();
    result.push_back(RunsWidthBody(ACache, std::u16string_view(stripped).substr(0, ends[k]), AStyles,
                                              AFamily, ADirection, AFontSize, ls));
  }
  return result;
}

static float TextHeightBody(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                            std::u16string_view AFamily, float AWrapWidth, float AFontSize) {
  const std::u16string stripped = StripBidiControls(AText);
  if (stripped.empty()) return 0;
  const THtmlTextDirectionKind direction = FirstStrongCodePointDirection(stripped);
  std::u16string key;
  if (ACache) {
    key = HtmlTextHeightKey(stripped, AStyles, AFamily, AWrapWidth, AFontSize, direction);
    if (float v = 0; ACache->TryGetValue(key, v)) return v;
  }
  float height =
      WrappedHeight(stripped, AStyles, ResolveTextFontFamily(AFamily, stripped), AWrapWidth, AFontSize);
  const std::vector<THtmlTextShapingRun> runs = BuildHtmlTextShapingRuns(stripped, AFamily, direction);
  if (runs.size() > 1)
    for (const THtmlTextShapingRun& r : runs)
      height = std::max(height, WrappedHeight(r.Text, AStyles, HtmlCanvasFontFamily(r.FontFamily), AWrapWidth,
                                              AFontSize));
  bool emoji = false;
  for (size_t pos = 0; pos < stripped.size() && !emoji;) {
    const size_t start = pos;
    pos = GraphemeClusterEnd(stripped, start);
    emoji = IsEmojiCluster(std::u16string_view(stripped).substr(start, pos - start));
  }
  if (emoji) height = std::max(height, std::max(1.0f, AFontSize));
  if (ACache) ACache->StoreValue(key, height);
  return height;
}

static float MinContentBody(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                                 std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  const std::u16string stripped = StripBidiControls(AText);
  float widest = 0;
  std::u16string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    widest = std::max(widest, MeasureHtmlTextRunsWidth(ACache, piece, AStyles, AFamily,
                                                       FirstStrongCodePointDirection(piece), AFontSize,
                                                       ALetterSpacing));
    piece.clear();
  };
  for (char16_t c : stripped) {
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') {
      flush();
      continue;
    }
    // An em dash may also start a line after a word; the other dashes end one.
    if (c == u'\u2014' && !piece.empty() && piece.back() != u'\u2014') flush();
    piece += c;
    if (c == u'#' || c == u'&' || c == u'-' || c == u'/' || c == u'=' || c == u'?' || c == u'\\' || c == u'\u2010' ||
        c == u'\u2012' || c == u'\u2013' || c == u'\u2014')
      flush();
  }
  flush();
  return widest;
}

float MeasureHtmlTextWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                           std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  return Remembered(ACache, Query(mkWidth, AText, AFamily, AStyles, AFontSize, ALetterSpacing), [&] {
    return TextWidthBody(Keyed(ACache), AText, AStyles, AFamily, AFontSize, ALetterSpacing);
  });
}

float MeasureHtmlTextRunsWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                               std::u16string_view AFamily, THtmlTextDirectionKind ADirection, float AFontSize,
                               float ALetterSpacing) {
  const TMemoQuery q = Query(mkRunsWidth, AText, AFamily, AStyles, AFontSize, ALetterSpacing, 0,
                             static_cast<uint8_t>(ADirection));
  return Remembered(ACache, q, [&] {
    return RunsWidthBody(Keyed(ACache), AText, AStyles, AFamily, ADirection, AFontSize, ALetterSpacing);
  });
}

std::vector<std::u16string> HtmlFallbackFamiliesFor(std::u16string_view AText, uint8_t AStyles,
                                                    std::u16string_view AResolvedFamily) {
  std::vector<std::u16string> families;
  // Invisible format characters (a zero-width no-break space, joiners, direction marks) have no
  // glyph to draw: browsers seek no other face for them, so its line metrics never join.
  std::u16string visible;
  visible.reserve(AText.size());
  for (char16_t c : AText)
    if (!(c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
          (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF))
      visible += c;
  // Latin text is drawn by every face the viewer resolves to.
  if (std::all_of(visible.begin(), visible.end(), [](char16_t c) { return c < 0x370; })) return families;
  AText = visible;
  TSkTextStyle style;
  style.FontFamilies = FmxFontFamilies(Utf16ToUtf8(AResolvedFamily));
  style.FontSize = 16;
  style.FontStyle.Weight = FontStyleWeight(AStyles);
  style.FontStyle.Italic = (AStyles & fsItalic) != 0;
  for (const std::string& f : SkFallbackFamiliesFor(style, AText)) families.push_back(Utf8ToUtf16(f));
  return families;
}

float MeasureHtmlTabularFiguresExtra(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily,
                                     float AFontSize) {
  if (std::none_of(AText.begin(), AText.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) return 0;
  const std::string family = Utf16ToUtf8(ResolveTextFontFamily(AFamily, AText));
  TSkTextStyle style;
  for (size_t start = 0; start <= family.size();) {
    const size_t comma = std::min(family.find(',', start), family.size());
    std::string_view f = std::string_view(family).substr(start, comma - start);
    while (!f.empty() && (f.front() == ' ' || f.front() == '"' || f.front() == '\'')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '"' || f.back() == '\'')) f.remove_suffix(1);
    if (!f.empty()) style.FontFamilies.emplace_back(f);
    start = comma + 1;
  }
  style.FontSize = HtmlCanvasFontSize(AFontSize);
  style.FontStyle.Weight = FontStyleWeight(AStyles);
  style.FontStyle.Italic = (AStyles & fsItalic) != 0;
  const float extra = SkTabularFiguresExtraWidth(style, AText);
  return std::isfinite(extra) ? extra : 0;
}

float MeasureHtmlTextHeight(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                            std::u16string_view AFamily, float AWrapWidth, float AFontSize) {
  return Remembered(ACache, Query(mkHeight, AText, AFamily, AStyles, AFontSize, 0, AWrapWidth), [&] {
    return TextHeightBody(Keyed(ACache), AText, AStyles, AFamily, AWrapWidth, AFontSize);
  });
}

float MeasureHtmlTextAscent(std::u16string_view AText, uint8_t AStyles, std::u16string_view AResolvedFamily,
                            float AFontSize) {
  const TTextLayout layout = MakeLayout(AText.empty() ? std::u16string_view(u"Mg") : AText, AStyles, AResolvedFamily,
                                        AFontSize);
  const std::unique_ptr<TSkParagraph> p = FmxBuildText(layout.Font, layout.Text, 0);
  const std::vector<TSkLineMetrics> lines = p->LineMetrics();
  return lines.empty() ? 0.0f : static_cast<float>(lines.front().Ascent);
}

float MeasureHtmlMinContentWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                                 std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  return Remembered(ACache, Query(mkMinContent, AText, AFamily, AStyles, AFontSize, ALetterSpacing), [&] {
    return MinContentBody(ACache, AText, AStyles, AFamily, AFontSize, ALetterSpacing);
  });
}

void ForgetHtmlTextMeasureMemo() {
  Memo().Clear();
  ForgetNumberFaces();
  zef::html::text::ForgetHtmlTextShapingSummaries();
  zef::html::text::ForgetResolvedFontFamilies();
}

uint64_t HtmlTextMeasureMemoGeneration() { return Memo().Generation.load(); }

IHtmlTextMeasureCache* HtmlTextResultMemo() { return &ResultMemoOnly(); }

uint64_t HtmlTextToolkitMeasureCount() { return GToolkitMeasures.load(std::memory_order_relaxed); }

size_t HtmlTextMeasureMemoCount() { return Memo().Count(); }
