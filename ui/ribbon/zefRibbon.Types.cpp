/*
 * Measures and draws ribbon texts through two process-wide caches, one for widths and heights and
 * one for shaped layouts. Each cached routine joins what its result depends on into a string key
 * and measures or shapes only when that key is absent. A plain single line is positioned at
 * drawing time, so its layout serves any rectangle, while wrapped or right-to-left text takes the
 * rectangle's size into the key. Counters and stopwatches next to the caches supply the
 * statistics.
 */
#include "ui/ribbon/zefRibbon.Types.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TClock = std::chrono::steady_clock;

// Process-wide state of the text routines; main thread only, so nothing is locked.
struct TTextState {
  // Heights are kept here too, under their own key prefix. The map is null until the first store,
  // so readers test the pointer first.
  std::unique_ptr<std::unordered_map<std::string, float>> Widths;
  std::unique_ptr<std::unordered_map<std::string, std::unique_ptr<TTextLayout>>> Layouts;
  // TextsMeasured counts the misses, so TextCalls minus TextsMeasured gives the hits. Estimates
  // made without a canvas count in neither.
  uint64_t TextCalls = 0, TextsMeasured = 0, DrawCalls = 0, LayoutsBuilt = 0;
  TClock::duration MeasureTime{}, LayoutTime{};
};

TTextState& State() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static TTextState s;
  return s;
}

// Accumulates the time of one measurement or layout into a stopwatch.
class TStopwatchRun {
 public:
  explicit TStopwatchRun(TClock::duration& ATotal) : FTotal(ATotal), FStart(TClock::now()) {}
  // The scope of the object decides what is timed; leaving it early still adds the time.
  ~TStopwatchRun() { FTotal += TClock::now() - FStart; }

 private:
  TClock::duration& FTotal;
  TClock::time_point FStart;
};

// Ends each field of a key. Without it family "Arial1" at size 2 and "Arial" at size 12 would both
// read "Arial12".
constexpr char kSep = '\x01';

void AddNumber(std::string& k, float v) {
  char b[32];
  // Writes the shortest text that reads back as the same float, so different sizes get different
  // keys. No terminating zero is written, hence the end pointer.
  const auto r = std::to_chars(b, b + sizeof b, v);
  k.append(b, r.ptr);
  k += kSep;
}

void AddInt(std::string& k, unsigned v) {
  k += std::to_string(v);
  k += kSep;
}

void AddColor(std::string& k, TAlphaColor c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Starts at the top four bits, so 0xFF2A6FD6 becomes "FF2A6FD6", always eight digits.
  for (int shift = 28; shift >= 0; shift -= 4) k += kHex[(c >> shift) & 0xF];
  k += kSep;
}

// The prefix marks the kind of value: canvas widths are stored without padding, captions with it.
// Callers append the text last, where its content cannot run into another field.
std::string FontKey(std::string_view APrefix, const std::string& AFamily, float ASize, uint8_t AStyle) {
  std::string k(APrefix);
  k += AFamily;
  k += kSep;
  AddNumber(k, ASize);
  AddInt(k, AStyle);
  return k;
}

// The pointer leads into the map and holds until the map is emptied, which the next Store may do,
// so callers copy the value at once. A miss is counted as a measurement here, before the caller
// makes it.
const float* Lookup(const std::string& AKey) {
  TTextState& s = State();
  ++s.TextCalls;
  if (s.Widths)
    if (auto it = s.Widths->find(AKey); it != s.Widths->end()) return &it->second;
  ++s.TextsMeasured;
  return nullptr;
}

void Store(const std::string& AKey, float AValue) {
  TTextState& s = State();
  if (!s.Widths) s.Widths = std::make_unique<std::unordered_map<std::string, float>>();
  // Emptied whole, not evicted: the captions of one window fit many times over.
  if (s.Widths->size() >= zef::ribbon::kMaxWidths && !s.Widths->count(AKey)) s.Widths->clear();
  (*s.Widths)[AKey] = AValue;
}

// A measured 0 is stored like any other value.
float CanvasMeasure(TCanvas* ACanvas, std::string_view AText, bool AHeight) {
  if (!ACanvas || AText.empty()) return 0;
  std::string key = FontKey(AHeight ? "H" : "C", ACanvas->Font.Family, ACanvas->Font.Size, ACanvas->Font.Style);
  key += AText;
  if (const float* hit = Lookup(key)) return *hit;
  float v;
  {
    TStopwatchRun run(State().MeasureTime);
    v = AHeight ? ACanvas->TextHeight(AText) : ACanvas->TextWidth(AText);
  }
  Store(key, v);
  return v;
}

// Cuts off fractions, but only of the accumulated total, so short runs still add up.
int64_t Ms(TClock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace

// The lower bound is applied last and wins when the bounds cross: value 5 with minimum 10 and
// maximum 3 gives 10.
float ZefRibbonEnsureRange(float AValue, float AMin, float AMax) { return std::max(AMin, std::min(AMax, AValue)); }

TZefRibbonPresentationMode ZefRibbonResolvePresentationMode(TZefRibbonPresentationMode AMode) {
  return AMode == rpmAuto ? rpmClassic : AMode;
}

float ZefRibbonEstimateTextWidth(std::string_view AText, uint8_t AStyle, float ASize, float ASizeDelta,
                                 float AMinSize) {
  float s = ASize > 0 ? ASize : ASizeDelta + 12;
  if (AMinSize > 0) s = std::max(s, AMinSize);
  s = std::max(s, 8.0f);
  // For "Save as" in regular style at size 12 this is 7 * 12 * 0.56 = 47.04; the space adds 3.6,
  // once however many there are, giving 50.64, and bold would add 2.16.
  float w = static_cast<float>(CodePointCount(AText)) * s * 0.56f;
  if (AText.find(' ') != std::string_view::npos) w += s * 0.3f;
  if (AStyle & fsBold) w += s * 0.18f;
  return w;
}

float ZefRibbonTextWidth(std::string_view AText, uint8_t AStyle, float ASize, float ASizeDelta, float AMinSize) {
  if (AText.empty()) return 0;
  TCanvas* c = FmxMeasureCanvas();
  if (!c) return ZefRibbonEstimateTextWidth(AText, AStyle, ASize, ASizeDelta, AMinSize);
  float s = ASize > 0 ? ASize : c->Font.Size + ASizeDelta;
  if (AMinSize > 0) s = std::max(s, AMinSize);
  // The key takes the style measured with, so bold and regular captions never share a width.
  std::string key = FontKey("", c->Font.Family, s, AStyle);
  key += AText;
  float w = 0;
  if (const float* hit = Lookup(key)) {
    w = *hit;
  } else {
    // The measuring canvas is shared, so its font is borrowed and put back before anything else
    // can measure with it.
    const float size = c->Font.Size;
    const uint8_t style = c->Font.Style;
    if (s > 0) c->Font.Size = s;
    {
      TStopwatchRun run(State().MeasureTime);
      c->Font.Style = AStyle;
      w = c->TextWidth(AText) + ZefRibbonTextPadding;
    }
    c->Font.Size = size;
    c->Font.Style = style;
    if (w > 0) Store(key, w);
  }
  return w > 0 ? w : ZefRibbonEstimateTextWidth(AText, AStyle, ASize, ASizeDelta, AMinSize);
}

float ZefRibbonCanvasTextWidth(TCanvas* ACanvas, std::string_view AText) { return CanvasMeasure(ACanvas, AText, false); }

float ZefRibbonCanvasTextHeight(TCanvas* ACanvas, std::string_view AText) { return CanvasMeasure(ACanvas, AText, true); }

void ZefRibbonFillText(TCanvas* ACanvas, const TRectF& ARect, std::string_view AText, bool AWordWrap,
                       float AOpacity, TFillTextFlags AFlags, TTextAlign ATextAlign, TTextAlign AVTextAlign) {
  // Written as a negated comparison so that NaN sizes are refused as well.
  if (!ACanvas || AText.empty() || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return;
  TTextState& st = State();
  ++st.DrawCalls;
  const bool rtl = (AFlags & ftRightToLeft) != 0;
  const bool single = !AWordWrap && !rtl;
  std::string key = FontKey("TCanvas\x01", ACanvas->Font.Family, ACanvas->Font.Size, ACanvas->Font.Style);
  // Colour and opacity are set on the layout itself, so another colour needs another layout.
  AddColor(key, ACanvas->Fill.Color);
  AddNumber(key, AOpacity);
  if (single) {
    key += 'F';
  } else {
    AddNumber(key, ARect.Width());
    AddNumber(key, ARect.Height());
    key += static_cast<char>('0' + AWordWrap);
    key += static_cast<char>('0' + ATextAlign);
    key += static_cast<char>('0' + AVTextAlign);
    key += static_cast<char>('0' + rtl);
  }
  key += kSep;
  key += AText;
  if (!st.Layouts) st.Layouts = std::make_unique<std::unordered_map<std::string, std::unique_ptr<TTextLayout>>>();
  TTextLayout* layout;
  if (auto it = st.Layouts->find(key); it != st.Layouts->end()) {
    layout = it->second.get();
  } else {
    TStopwatchRun run(st.LayoutTime);
    // Destroys the kept layouts; no pointer to one outlives a call, so nothing is left dangling.
    if (st.Layouts->size() >= zef::ribbon::kMaxLayouts) st.Layouts->clear();
    auto l = std::make_unique<TTextLayout>();
    l->TopLeft = {ARect.Left, ARect.Top};
    if (single) {
      // Practically unlimited room makes the shaped line independent of the rectangle; its
      // alignment is worked out below.
      l->MaxSize = {100000, 100000};
    } else {
      l->MaxSize = {ARect.Width(), ARect.Height()};
      l->HorizontalAlign = ATextAlign;
      l->VerticalAlign = AVTextAlign;
    }
    l->Text = std::string(AText);
    l->WordWrap = AWordWrap;
    l->Opacity = AOpacity;
    l->Font = ACanvas->Font;
    l->Color = ACanvas->Fill.Color;
    l->RightToLeft = rtl;
    l->TextWidth();  // shapes the text now, inside the layout time
    layout = l.get();
    (*st.Layouts)[key] = std::move(l);
    ++st.LayoutsBuilt;
  }
  if (single) {
    const float tw = layout->TextWidth(), th = layout->TextHeight();
    float x = ARect.Left, y = ARect.Top;
    // With Left 10, width 100 and a text 40 wide, x becomes 40. A text 140 wide starts at -10 and
    // overhangs both sides equally, and the clip cuts it.
    if (ATextAlign == taCenter) x = ARect.Left + (ARect.Width() - tw) / 2;
    else if (ATextAlign == taTrailing) x = ARect.Right - tw;
    if (AVTextAlign == taCenter) y = ARect.Top + (ARect.Height() - th) / 2;
    else if (AVTextAlign == taTrailing) y = ARect.Bottom - th;
    layout->TopLeft = {x, y};
    const int32_t saved = ACanvas->Save();
    // The layout knows nothing of the rectangle, so the clip keeps a long line inside it.
    ACanvas->IntersectClipRect(ARect);
    layout->RenderLayout(*ACanvas);
    ACanvas->Restore(saved);
  } else {
    // The position is not part of the key, so a cached layout still stands where it was last
    // drawn.
    layout->TopLeft = {ARect.Left, ARect.Top};
    layout->RenderLayout(*ACanvas);
  }
}

// The counters and times keep running; only the entries go.
void ZefRibbonClearTextCaches() {
  TTextState& s = State();
  if (s.Widths) s.Widths->clear();
  if (s.Layouts) s.Layouts->clear();
}

std::string ZefRibbonTextStatsText() {
  const TTextState& s = State();
  return "Text: " + std::to_string(s.TextCalls) + " Aufrufe, " + std::to_string(s.TextsMeasured) + " gemessen, " +
         std::to_string(Ms(s.MeasureTime)) + " ms; Zeichnen: " + std::to_string(s.DrawCalls) + " Aufrufe, " +
         std::to_string(s.LayoutsBuilt) + " Layouts, " + std::to_string(Ms(s.LayoutTime)) + " ms";
}

zef::ribbon::TTextCacheStats zef::ribbon::TextCacheStats() {
  const TTextState& s = State();
  return {s.TextCalls, s.TextsMeasured, s.DrawCalls, s.LayoutsBuilt, s.Widths ? s.Widths->size() : 0,
          s.Layouts ? s.Layouts->size() : 0};
}
