// Widths and heights of text through the text engine that draws it, with the cache keys.
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.Internal.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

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
  for (char c : std::to_string(v)) s += static_cast<char16_t>(c);
}

std::u16string KeyBase(std::u16string_view text, double first, double second, uint8_t styles,
                       std::u16string_view family) {
  std::u16string k;
  for (char c : HtmlTextDigest(text)) k += static_cast<char16_t>(c);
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
  layout.Font.Style = styles & (fsBold | fsItalic);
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

}  // namespace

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
  TTextLayout layout = MakeLayout(AText, AStyles, ResolveTextFontFamily(AFamily, AText), AFontSize);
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
  if (emoji) height = std::max(height, EmojiAdvanceForFontSize(AFontSize));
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
    piece += c;
    if (c == u'#' || c == u'&' || c == u'-' || c == u'/' || c == u'=' || c == u'?' || c == u'\\') flush();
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

float MeasureHtmlTextHeight(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                            std::u16string_view AFamily, float AWrapWidth, float AFontSize) {
  return Remembered(ACache, Query(mkHeight, AText, AFamily, AStyles, AFontSize, 0, AWrapWidth), [&] {
    return TextHeightBody(Keyed(ACache), AText, AStyles, AFamily, AWrapWidth, AFontSize);
  });
}

float MeasureHtmlMinContentWidth(IHtmlTextMeasureCache* ACache, std::u16string_view AText, uint8_t AStyles,
                                 std::u16string_view AFamily, float AFontSize, float ALetterSpacing) {
  return Remembered(ACache, Query(mkMinContent, AText, AFamily, AStyles, AFontSize, ALetterSpacing), [&] {
    return MinContentBody(ACache, AText, AStyles, AFamily, AFontSize, ALetterSpacing);
  });
}

void ForgetHtmlTextMeasureMemo() {
  Memo().Clear();
  zef::html::text::ForgetHtmlTextShapingSummaries();
  zef::html::text::ForgetResolvedFontFamilies();
}

uint64_t HtmlTextMeasureMemoGeneration() { return Memo().Generation.load(); }

IHtmlTextMeasureCache* HtmlTextResultMemo() { return &ResultMemoOnly(); }

uint64_t HtmlTextToolkitMeasureCount() { return GToolkitMeasures.load(std::memory_order_relaxed); }

size_t HtmlTextMeasureMemoCount() { return Memo().Count(); }
