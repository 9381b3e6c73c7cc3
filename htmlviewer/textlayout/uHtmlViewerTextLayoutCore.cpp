// The layout of paragraphs into positioned tokens and lines.
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/textlayout/uHtmlViewerAltTextFlow.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace html_layout_core;

namespace {

// A picture's right margin on its line; a negative one pulls nothing back.
float InlineMargin(float AMargin) { return std::isfinite(AMargin) ? std::clamp(AMargin, 0.0f, 10000.0f) : 0.0f; }

// The side of a browser's broken-image icon, which leads an image's alternative text.
constexpr float kAltIconSide = 16;

// An inline-block picture of a set width keeps that width when it cannot be shown: its
// alternative text flows inside, as in a block one's box.
bool AltBoxHoldsSetWidth(const THtmlParagraphFragment& AFragment) {
  return AFragment.ImageInlineBlock && AFragment.ImageWidth > 0 && std::isfinite(AFragment.ImageWidth) &&
         !(AFragment.ImageWidthPercent > 0);
}

// An inline image that cannot be shown lays out its alternative text; a block one keeps its box.
bool ShowsAltText(IHtmlTextLayoutMetrics* AMetrics, const THtmlParagraphFragment& AFragment) {
  return AMetrics && !AFragment.ImageIsBlock && !AFragment.ImageKeepsSetBox && !AltBoxHoldsSetWidth(AFragment) &&
         AMetrics->ShowsImageAltText(AFragment.ImageKey, AFragment.ImageAlt, AFragment.ImageWidth,
                                     AFragment.ImageHeight);
}

std::u16string_view TrimmedAlt(std::u16string_view AText) {
  while (!AText.empty() && AText.front() <= u' ') AText.remove_prefix(1);
  while (!AText.empty() && AText.back() <= u' ') AText.remove_suffix(1);
  return AText;
}


float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.0f; }

// A line overflows only by a browser's layout unit (1/64 px) or more: text measured as wide as a
// column shrunk to it, give or take the float error of summing its pieces, still fits.
constexpr float kLineFitSlack = 1.0f / 64;

struct TFragmentMetrics {
  float Size = 0;
  std::u16string Family;
  float Height = 0, Ascent = 0, Descent = 0;
};

TFragmentMetrics MeasureFragmentLineMetrics(IHtmlTextLayoutMetrics* AMetrics, const THtmlParagraphFragment& AFragment,
                                            std::u16string_view AFallbackFontFamily, std::u16string_view ASample,
                                            float ADefaultFontSize) {
  TFragmentMetrics m;
  if (AFragment.Kind == mlrFormControl) {
    m.Height = std::max(1.0f, AFragment.FormControlHeight + std::max(0.0f, AFragment.FormControlMarginTop) +
                                  std::max(0.0f, AFragment.FormControlMarginBottom));
    m.Ascent = m.Height;
    return m;
  }
  if (AFragment.Kind == mlrImage && !ShowsAltText(AMetrics, AFragment)) {
    m.Height = AFragment.ImageHeight > 0 ? AFragment.ImageHeight : AFragment.ImageWidth > 0 ? AFragment.ImageWidth : 16;
    if (AFragment.LineHeight > 0) m.Height = std::max(m.Height, AFragment.LineHeight);
    m.Ascent = m.Height;
    return m;
  }
  m.Size = AFragment.FontSize > 0 ? AFragment.FontSize : ADefaultFontSize > 0 ? ADefaultFontSize : 13;
  m.Family = IsTrimmedEmpty(AFragment.FontFamily) ? std::u16string(AFallbackFontFamily) : AFragment.FontFamily;
  const std::u16string_view sample = IsTrimmedEmpty(ASample) ? std::u16string_view(u"Mg") : ASample;
  const std::u16string resolved = ResolveTextFontFamily(m.Family, sample);
  const float base = DefaultHtmlLineHeight(m.Size);
  const float lineHeight = AFragment.LineHeight;
  THtmlFaceLine faceLine;
  const bool face = InstalledFaceLine(resolved, m.Size, faceLine);
  // A normal line holds the ascent and descent of each face its glyphs fall back to as well,
  // beside the first face's own with the halves of its line gap.
  if (lineHeight <= 0 && face)
    for (const std::u16string& f : HtmlFallbackFamiliesFor(sample, AFragment.FontStyles, resolved))
      if (THtmlFaceLine other; InstalledFaceLine(f, m.Size, other)) {
        const float above = std::max(faceLine.Above(), other.Ascent);
        faceLine.Descent = std::max(faceLine.Height() - faceLine.Above(), other.Descent);
        faceLine.Ascent = above;
        faceLine.LineGap = 0;
      }
  const auto measured = [&] {
    return AMetrics ? AMetrics->MeasureTextHeight(sample, AFragment.FontStyles, m.Family, 10000, m.Size)
                    : MeasureHtmlTextHeight(nullptr, sample, AFragment.FontStyles, m.Family, 10000, m.Size);
  };
  float natural;
  // The face's ascent, descent and line gap each rounded to a pixel, as a browser sums them: one
  // ceiling of the sum is a pixel short at some sizes (Arial at 22, 36 or 46 px).
  if (lineHeight <= 0 && face) natural = std::max(1.0f, faceLine.Height());
  else if (lineHeight > 0) natural = std::max(base, measured());
  else if (IsRegisteredWebFontFamily(PrimaryResolvedFamily(resolved))) natural = std::max(base, std::floor(measured() + 0.01f));
  else natural = std::max(base, measured());
  if (lineHeight > 0 && face) {
    // Half the leading above the face's rounded ascent, half below its descent: faces of other
    // sizes on one line then stand by their baselines and the line grows as a browser's does.
    m.Height = lineHeight;
    // The half above is floored to a whole pixel and the rest goes below, as browsers split it.
    m.Ascent = faceLine.Ascent + std::floor((lineHeight - faceLine.Ascent - faceLine.Descent) * 0.5f);
    // A line height of 0 leaves the baseline inside the box of no height: the glyphs straddle it.
    if (!IsHtmlZeroLineHeight(lineHeight)) m.Ascent = std::clamp(m.Ascent, 0.0f, lineHeight);
  } else if (lineHeight > 0) {
    m.Height = lineHeight;
    m.Ascent = m.Size * 0.8f + (lineHeight - natural) * 0.5f;
    if (!IsHtmlZeroLineHeight(lineHeight)) m.Ascent = std::clamp(m.Ascent, 0.0f, lineHeight);
  } else if (face) {
    // The text sits by its rounded ascent and half the gap above it, so that faces of other
    // sizes on the line align by their baselines as in a browser.
    m.Height = natural;
    m.Ascent = std::min(natural, faceLine.Above());
  } else {
    m.Height = natural;
    m.Ascent = std::max(1.0f, m.Size * 0.8f);
  }
  m.Descent = m.Height - m.Ascent;
  return m;
}

// Some cluster of the text is an emoji; text below U+2190 holds none.
bool HoldsEmoji(std::u16string_view AText) {
  if (std::all_of(AText.begin(), AText.end(), [](char16_t u) { return u < 0x2190; })) return false;
  for (size_t pos = 0; pos < AText.size();) {
    const size_t start = pos;
    pos = GraphemeClusterEnd(AText, start);
    if (IsEmojiCluster(AText.substr(start, pos - start))) return true;
  }
  return false;
}

// A word's line metrics, width, clusters and shaping.
struct TUnitFacts {
  THtmlSharedText Text;
  float Height = 0, Ascent = 0, Descent = 0, Width = 0;
  int32_t ClusterCount = 0, RunCount = 0;
  bool HasComplexClusters = false, NeedsComplexShaping = false;
  THtmlTextShaping Shaping;
};

// Those facts under their inputs.
struct TUnitRecord {
  uint64_t Hash = 0, Generation = 0;
  bool Full = false;
  std::u16string Family;
  uint32_t Size = 0, LineHeight = 0, Spacing = 0;  // bits, so that a NaN finds itself
  THtmlFontStyles Styles = 0;
  THtmlTextDirectionKind Direction = mtdAuto;
  bool TabStop = false;
  TUnitFacts Facts;
};

constexpr size_t kUnitRecordSlots = 1024;

TUnitRecord& UnitRecordSlot(uint64_t AHash) {
  thread_local std::vector<TUnitRecord> slots(kUnitRecordSlots);
  return slots[AHash & (kUnitRecordSlots - 1)];
}

uint64_t MixKey(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

uint64_t UnitKeyBase(const THtmlParagraphFragment& f, const TFragmentMetrics& m) {
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : m.Family) h = MixKey(h, c);
  h = MixKey(h, 0x10000 | static_cast<uint64_t>(f.FontStyles) << 17 | static_cast<uint64_t>(f.IsTabStop) << 25);
  h = MixKey(h, std::bit_cast<uint32_t>(m.Size));
  h = MixKey(h, std::bit_cast<uint32_t>(f.LineHeight));
  return MixKey(h, std::bit_cast<uint32_t>(f.LetterSpacing));
}

uint64_t UnitKeyHash(uint64_t ABase, std::u16string_view AUnit, THtmlTextDirectionKind ADirection) {
  uint64_t h = MixKey(ABase, static_cast<uint64_t>(ADirection));
  for (char16_t c : AUnit) h = MixKey(h, c);
  // The slot comes from the low bits: fold the high ones in.
  return h ^ (h >> 29);
}

bool SameUnitInputs(const TUnitRecord& r, const THtmlParagraphFragment& f, const TFragmentMetrics& m,
                    std::u16string_view AUnit, THtmlTextDirectionKind ADirection) {
  return r.Direction == ADirection && r.Styles == f.FontStyles && r.TabStop == f.IsTabStop &&
         r.Size == std::bit_cast<uint32_t>(m.Size) && r.LineHeight == std::bit_cast<uint32_t>(f.LineHeight) &&
         r.Spacing == std::bit_cast<uint32_t>(f.LetterSpacing) && r.Facts.Text.View() == AUnit && r.Family == m.Family;
}

class TParagraphLayout {
 public:
  TParagraphLayout(IHtmlTextLayoutMetrics* AMetrics, std::u16string_view AFallbackFontFamily, TAlphaColor ADefaultColor)
      : FMetrics(AMetrics), FFallback(AFallbackFontFamily), FDefaultColor(ADefaultColor) {}

  THtmlLineFlow Flow;

  // False when the height limit stopped the flow.
  bool LayoutParagraph(const THtmlParagraph& AParagraph, int32_t AParagraphIndex, size_t AStartFragment,
                       size_t AStartOffset) {
    FParagraph = &AParagraph;
    FParagraphIndex = AParagraphIndex;
    ResetHtmlLineState(Flow.Line);
    Flow.ParagraphDirection = AParagraph.Direction;
    FStack.Reset(AParagraph.Direction);
    for (size_t f = AStartFragment; f < AParagraph.Fragments.size(); ++f) {
      const THtmlParagraphFragment& fragment = AParagraph.Fragments[f];
      FFragmentIndex = static_cast<int32_t>(f);
      bool ok = true;
      if (fragment.Kind == mlrFormControl) ok = PlaceFormControl(fragment);
      else if (fragment.Kind == mlrImage) ok = PlaceImage(fragment);
      else ok = PlaceText(fragment, f == AStartFragment ? AStartOffset : 0);
      if (!ok) return false;
    }
    if (AParagraph.BreakSourceNodeId != 0) PlaceStructuralBreak(AParagraph);
    return CommitHtmlLine(Flow, true);
  }

 private:
  IHtmlTextLayoutMetrics* FMetrics;
  std::u16string FFallback;
  TAlphaColor FDefaultColor;
  // Every other unit of a paragraph is one space: its line metrics are taken once per fragment.
  const THtmlParagraphFragment* FSpaceMetricsOf = nullptr;
  float FSpaceMetricsDefaultSize = 0;
  TFragmentMetrics FSpaceMetrics;

  const TFragmentMetrics& SpaceMetrics(const THtmlParagraphFragment& f) {
    if (FSpaceMetricsOf != &f || FSpaceMetricsDefaultSize != Flow.DefaultFontSize) {
      FSpaceMetrics = MeasureFragmentLineMetrics(FMetrics, f, FFallback, u" ", Flow.DefaultFontSize);
      FSpaceMetricsOf = &f;
      FSpaceMetricsDefaultSize = Flow.DefaultFontSize;
    }
    return FSpaceMetrics;
  }

  // The block's strut beside a fragment of another font or line height: the same for all its words.
  const THtmlParagraphFragment* FStrutOf = nullptr;
  float FStrutDefaultSize = 0;
  TFragmentMetrics FStrutMetrics;

  const TFragmentMetrics& StrutMetrics(const THtmlParagraphFragment& f) {
    if (FStrutOf != &f || FStrutDefaultSize != Flow.DefaultFontSize) {
      THtmlParagraphFragment strut;
      strut.FontSize = std::min(f.BlockFontSize, 1000.0f);
      // The strut is the block's own font, not the fragment's (a monospace span in sans text).
      strut.FontFamily = IsTrimmedEmpty(FFallback) ? f.FontFamily : std::u16string(FFallback);
      strut.FontStyles = f.FontStyles;
      strut.LineHeight = std::clamp(f.BlockLineHeight, 0.0f, 10000.0f);
      FStrutMetrics = MeasureFragmentLineMetrics(FMetrics, strut, FFallback, u"Mg", Flow.DefaultFontSize);
      FStrutOf = &f;
      FStrutDefaultSize = Flow.DefaultFontSize;
    }
    return FStrutMetrics;
  }

  // A text token's style is the fragment's, at its measured size and family: made once per fragment.
  const THtmlParagraphFragment* FStyleOf = nullptr;
  float FStyleSize = 0;
  THtmlTokenStyle FStyle;

  const THtmlTokenStyle& TextStyleOf(const THtmlParagraphFragment& f, const TFragmentMetrics& m) {
    if (FStyleOf != &f || std::bit_cast<uint32_t>(FStyleSize) != std::bit_cast<uint32_t>(m.Size) ||
        FStyle.Fields().FontFamily != m.Family) {
      THtmlTextLayoutToken t;
      SetTextTokenStyle(t, f, m, f.LineHeight);
      FStyle = t.StyleRecord;
      FStyleOf = &f;
      FStyleSize = m.Size;
    }
    return FStyle;
  }

  // What a word takes from the text code, found again by one hash of its text and the fragment's
  // font instead of a lookup per fact each hashing the text again; kept per thread across
  // layouts while the metrics share their results and the text memo is not forgotten.
  uint64_t FUnitKeyBase = 0;
  const THtmlParagraphFragment* FUnitKeyOf = nullptr;
  float FUnitKeyDefaultSize = 0;
  TFragmentMetrics FUnitKeyMetrics;  // the fragment's size and family, the current word's heights
  TUnitFacts FUnitFacts;             // the current word's, copied out of its thread's slot

  // The current word's facts, else null when the metrics keep nothing.
  const TUnitFacts* FindUnitFacts(const THtmlParagraphFragment& f, const std::u16string& AUnit,
                                  THtmlTextDirectionKind ADirection) {
    if (FMetrics && !FMetrics->SharesResults()) return nullptr;
    TFragmentMetrics& m = FUnitKeyMetrics;
    if (FUnitKeyOf != &f || FUnitKeyDefaultSize != Flow.DefaultFontSize) {
      m = {};
      m.Size = f.FontSize > 0 ? f.FontSize : Flow.DefaultFontSize > 0 ? Flow.DefaultFontSize : 13;
      m.Family = IsTrimmedEmpty(f.FontFamily) ? FFallback : f.FontFamily;
      FUnitKeyBase = UnitKeyBase(f, m);
      FUnitKeyOf = &f;
      FUnitKeyDefaultSize = Flow.DefaultFontSize;
    }
    const uint64_t h = UnitKeyHash(FUnitKeyBase, AUnit, ADirection);
    const uint64_t generation = HtmlTextMeasureMemoGeneration();
    TUnitRecord& r = UnitRecordSlot(h);
    if (!(r.Full && r.Hash == h && r.Generation == generation && SameUnitInputs(r, f, m, AUnit, ADirection))) {
      ++UnitRecordsBuilt();
      // Each fact as the path without the record takes it.
      const TFragmentMetrics measured =
          MeasureFragmentLineMetrics(FMetrics, f, FFallback, AUnit, Flow.DefaultFontSize);
      r.Full = false;
      r.Hash = h;
      r.Generation = generation;
      r.Family = m.Family;
      r.Size = std::bit_cast<uint32_t>(m.Size);
      r.LineHeight = std::bit_cast<uint32_t>(f.LineHeight);
      r.Spacing = std::bit_cast<uint32_t>(f.LetterSpacing);
      r.Styles = f.FontStyles;
      r.Direction = ADirection;
      r.TabStop = f.IsTabStop;
      TUnitFacts& facts = r.Facts;
      facts.Text = THtmlSharedText(AUnit);
      facts.Height = measured.Height;
      facts.Ascent = measured.Ascent;
      facts.Descent = measured.Descent;
      facts.Width = UnitWidth(f, measured, AUnit, ADirection);
      facts.ClusterCount = static_cast<int32_t>(GraphemeClusterCount(AUnit));
      facts.HasComplexClusters = HasComplexClusters(AUnit);
      THtmlTextShapingSummary shaping =
          HtmlTextShapingSummaryOf(AUnit, m.Family, ADirection == mtdRtl ? mtdRtl : mtdLtr);
      facts.Shaping = std::move(shaping.Shaping);
      facts.NeedsComplexShaping = shaping.NeedsComplexShaping;
      facts.RunCount = shaping.RunCount;
      r.Full = true;
    }
    FUnitFacts = r.Facts;
    m.Height = FUnitFacts.Height;
    m.Ascent = FUnitFacts.Ascent;
    m.Descent = FUnitFacts.Descent;
    return &FUnitFacts;
  }

  // A space's width and shaping, kept for the fragment and direction they were taken for.
  const THtmlParagraphFragment* FSpaceRunOf = nullptr;
  THtmlTextDirectionKind FSpaceRunDirection = mtdAuto;
  float FSpaceRunDefaultSize = 0, FSpaceWidth = 0;
  THtmlTextShapingSummary FSpaceShaping;

  bool HasSpaceRun(const THtmlParagraphFragment& f, THtmlTextDirectionKind ADirection) const {
    return FSpaceRunOf == &f && FSpaceRunDirection == ADirection && FSpaceRunDefaultSize == Flow.DefaultFontSize;
  }
  float SpaceWidth(const THtmlParagraphFragment& f, const TFragmentMetrics& m, THtmlTextDirectionKind ADirection) {
    if (!HasSpaceRun(f, ADirection)) {
      FSpaceWidth = UnitWidth(f, m, u" ", ADirection);
      FSpaceShaping = HtmlTextShapingSummaryOf(u" ", m.Family, ADirection == mtdRtl ? mtdRtl : mtdLtr);
      FSpaceRunOf = &f;
      FSpaceRunDirection = ADirection;
      FSpaceRunDefaultSize = Flow.DefaultFontSize;
    }
    return FSpaceWidth;
  }
  THtmlBidiEmbeddingStack FStack;
  const THtmlParagraph* FParagraph = nullptr;
  int32_t FParagraphIndex = 0, FFragmentIndex = 0;
  bool FWrapSpaceLast = false;  // the line's last token is a space a line may break at
  TRectF FLineBox;
  float FAvailable = 20;
  // For every U+2068 of one fragment, the first strong direction up to its closer: found in two
  // sweeps, so that many of them do not each scan the rest of the text.
  const THtmlParagraphFragment* FIsolatesOf = nullptr;
  std::vector<THtmlTextDirectionKind> FIsolateDirection;

  THtmlTextDirectionKind FirstStrongAfterIsolate(const THtmlParagraphFragment& f, size_t APos) {
    const std::u16string_view text = f.Text;
    if (FIsolatesOf != &f) {
      FIsolatesOf = &f;
      const size_t n = text.size();
      std::vector<size_t> starts;  // code point starts
      std::vector<char32_t> cps;
      for (size_t i = 0; i < n;) {
        size_t len = 1;
        cps.push_back(CodePointAt(text, i, len));
        starts.push_back(i);
        i += len;
      }
      const size_t m = cps.size();
      std::vector<size_t> match(m, m), firstStrong(m + 1, m), unmatched(m + 1, m);
      std::vector<size_t> open;
      for (size_t k = 0; k < m; ++k) {
        if (cps[k] >= 0x2066 && cps[k] <= 0x2068) open.push_back(k);
        else if (cps[k] == 0x2069 && !open.empty()) {
          match[open.back()] = k;
          open.pop_back();
        }
      }
      for (size_t k = m; k-- > 0;) {
        const THtmlUnicodeBidiClass c = HtmlUnicodeBidiClassOf(cps[k]);
        const bool strong = !IsBidiEmbeddingControl(cps[k]) &&
                            (c == hubcStrongLtr || c == hubcStrongRtl || c == hubcArabicLetter);
        firstStrong[k] = strong ? k : firstStrong[k + 1];
        if (cps[k] == 0x2069) unmatched[k] = k;
        else if (cps[k] >= 0x2066 && cps[k] <= 0x2068) unmatched[k] = match[k] < m ? unmatched[match[k] + 1] : m;
        else unmatched[k] = unmatched[k + 1];
      }
      FIsolateDirection.assign(n, mtdAuto);
      for (size_t k = 0; k < m; ++k) {
        if (cps[k] != 0x2068) continue;
        const size_t s = firstStrong[k + 1];
        if (s < unmatched[k + 1])
          FIsolateDirection[starts[k]] = HtmlUnicodeBidiClassOf(cps[s]) == hubcStrongLtr ? mtdLtr : mtdRtl;
      }
    }
    return APos < FIsolateDirection.size() ? FIsolateDirection[APos] : mtdAuto;
  }

  TAlphaColor ResolvedColor(const THtmlParagraphFragment& AFragment) const {
    return (AFragment.FontColor >> 24) != 0 ? AFragment.FontColor : FDefaultColor;
  }

  // A text token's style: the fragment's, at the measured size and family and the line height given.
  void SetTextTokenStyle(THtmlTextLayoutToken& t, const THtmlParagraphFragment& f, const TFragmentMetrics& m,
                         float ALineHeight) const {
    auto style = t.EditStyle();
    style.FontSize = m.Size;
    style.FontStyles = f.FontStyles;
    style.FontFamily = m.Family;
    style.FontColor = ResolvedColor(f);
    style.BackgroundColor = f.BackgroundColor;
    style.BoxPaint = f.BoxPaint;
    style.StrikeThrough = f.StrikeThrough;
    style.LineHeight = ALineHeight;
    style.LetterSpacing = f.LetterSpacing;
    style.LinkHref = f.LinkHref;
    style.PaintShift = std::isfinite(f.PaintShift) ? std::clamp(f.PaintShift, -10000.0f, 10000.0f) : 0.0f;
  }

  // The line box for an item of height AHeight; a line too narrow beside a float moves below
  // it. Tokens already on the line go along: dropping them would lose text.
  void ComputeLineBox(float AHeight) {
    const size_t guard = Flow.Exclusions.LeftRects.size() + Flow.Exclusions.RightRects.size() + 1;
    for (size_t i = 0;; ++i) {
      FLineBox = ResolveLineBounds(Flow.ContentRect, Flow.FirstLine, Flow.Exclusions, Flow.Y,
                                   EffectiveHtmlLineHeight(Flow, AHeight), Flow.TextIndent);
      FAvailable = std::max(20.0f, FLineBox.Width());
      if (i >= guard || FAvailable > 24 || !HasExclusionInBand(Flow.Exclusions, Flow.Y, AHeight)) return;
      const float below = NextExclusionBottom(Flow.Exclusions, Flow.Y, AHeight);
      if (!(below > Flow.Y)) return;
      Flow.Y = below;
      if (Flow.Trace) Flow.Trace->Exact = false;
      Flow.FirstLine = false;
      if (Flow.Line.Tokens.empty()) ResetHtmlLineState(Flow.Line);
    }
  }

  void SetPendingBreak(int32_t AOffset, int32_t ALength, THtmlTextDirectionKind ADirection, int32_t AHint,
                       int32_t ADepth) {
    if (Flow.Line.HasPendingBreak) return;
    Flow.Line.HasPendingBreak = true;
    Flow.Line.PendingBreak = {FParagraphIndex, FFragmentIndex, AOffset, ALength, ADirection, AHint, ADepth};
  }

  // What each token of the current line took, and whether the line may break before it: a run
  // of tokens without a break opportunity between them moves to the next line whole.
  // A deferred entry (collapsible white space in a block without a strut) sets the line's height
  // only once content follows it on the line: at the line's end it collapses away with its height.
  struct TLineEntry {
    float Advance = 0, Height = 0, Ascent = 0, Descent = 0;
    bool BreakBefore = true;
    bool Deferred = false;
  };
  std::vector<TLineEntry> FEntries;
  size_t FLastBreak = 0;  // the line's last token a line may break before; 0 for none
  // Where the text that may not wrap, ending the line, began after a space the line may break at;
  // npos when the line does not end in such text or it starts the line.
  size_t FNoWrapFrom = std::u16string_view::npos;
  TLineEntry FDeferred;   // the maxima of the deferred entries since the line's last content

  // The line's height, ascent and descent take the entry's, and those of the deferred entries
  // before it when it is content.
  void TakeEntryMetrics(THtmlLineState& ALine, const TLineEntry& AEntry, TLineEntry& ADeferred) {
    const auto raise = [](TLineEntry& ATo, const TLineEntry& AFrom) {
      ATo.Height = std::max(ATo.Height, AFrom.Height);
      ATo.Ascent = std::max(ATo.Ascent, AFrom.Ascent);
      ATo.Descent = std::max(ATo.Descent, AFrom.Descent);
    };
    if (AEntry.Deferred) {
      raise(ADeferred, AEntry);
      return;
    }
    TLineEntry taken{0, ALine.Height, ALine.Ascent, ALine.Descent};
    const auto none = [](const TLineEntry& e) { return e.Height == 0 && e.Ascent == 0 && e.Descent == 0; };
    if (!none(ADeferred)) raise(taken, ADeferred);
    // Boxes of a line height of 0 reach below their baseline by less than nothing: a line of them
    // alone has no height.
    if (none(taken) && AEntry.Descent < 0) taken.Descent = AEntry.Descent;
    raise(taken, AEntry);
    ADeferred = {};
    ALine.Height = taken.Height;
    ALine.Ascent = taken.Ascent;
    ALine.Descent = taken.Descent;
  }

  // True when the line holds a token that is not collapsible white space.
  bool LineHasContent() const {
    for (const THtmlTextLayoutToken& t : Flow.Line.Tokens)
      if (!t.IsCollapsibleWhitespace) return true;
    return false;
  }

  void AddToLine(THtmlTextLayoutToken&& AToken, float AAdvance, float AHeight, float AAscent, float ADescent,
                 bool ABreakBefore = true, bool ADeferred = false) {
    FWrapSpaceLast = false;
    THtmlLineState& line = Flow.Line;
    if (line.Tokens.empty()) {
      FEntries.clear();
      FLastBreak = 0;
      FDeferred = {};
    }
    if (line.Tokens.empty() || AToken.Kind != mlrText) FNoWrapFrom = std::u16string_view::npos;
    FEntries.push_back({AAdvance, AHeight, AAscent, ADescent, ABreakBefore, ADeferred});
    if (ABreakBefore && FEntries.size() > 1) FLastBreak = FEntries.size() - 1;
    line.Width += AAdvance;
    TakeEntryMetrics(line, FEntries.back(), FDeferred);
    if (AToken.IsTabStop) ++line.TabTokens;
    line.Tokens.push_back(std::move(AToken));
  }

  // The line box for an image or control; when the item does not fit, it ends the line. False
  // when that commit hit the height limit.
  bool FitItem(float AAdvance, float AHeight) {
    ComputeLineBox(AHeight);
    if (Flow.Line.Tokens.empty()) return true;
    if (MeasureLineWidthWith(Flow.Line, false, {}, 0, {}, Flow.ParagraphDirection, AAdvance, 0, 0) <= FAvailable)
      return true;
    if (!WrapLine()) return false;
    ComputeLineBox(AHeight);
    return true;
  }

  void FillItemToken(THtmlTextLayoutToken& t, const THtmlParagraphFragment& f, THtmlLayoutRunKind AKind) {
    t.Kind = AKind;
    t.SourceParagraphIndex = FParagraphIndex;
    t.SourceFragmentIndex = FFragmentIndex;
    t.SourceNodeId = f.SourceNodeId;
    t.SourceTextLength = f.SourceNodeId != 0 ? 1 : 0;
    t.TextDirection = FStack.ResolveFragmentDirection(f, {});
    t.UnicodeBidiKind = FStack.EffectiveUnicodeBidiKind(f);
    t.EmbeddingLevelHint = FStack.EmbeddingLevelFor(f, {});
    t.BidiContextDepth = FStack.BidiContextDepthFor(f);
    t.PreserveWhitespace = true;
    t.ClusterCount = 1;
    t.Shaping = THtmlTextShaping(u"common", {}, {});
    SetPendingBreak(0, 0, t.TextDirection, t.EmbeddingLevelHint, t.BidiContextDepth);
  }

  bool PlaceFormControl(const THtmlParagraphFragment& f) {
    const float w = std::max(1.0f, f.FormControlWidth + std::max(0.0f, f.FormControlMarginLeft) +
                                       std::max(0.0f, f.FormControlMarginRight));
    const float h = std::max(1.0f, f.FormControlHeight + std::max(0.0f, f.FormControlMarginTop) +
                                       std::max(0.0f, f.FormControlMarginBottom));
    const float inset = std::min(f.FormControlHeight - 1,
                                 std::max(1.0f, std::max(0.0f, (f.FormControlHeight - std::max(1.0f, f.LineHeight)) * 0.5f) +
                                                    std::max(1.0f, f.FontSize * 0.2f)));
    float ascent = std::max(0.0f, f.FormControlMarginTop) + f.FormControlHeight - inset;
    float descent =
        inset + std::max(0.0f, f.FormControlMarginBottom) +
        std::min(2.0f, std::max(0.0f, (std::max(std::max(1.0f, f.LineHeight), Flow.LineHeight) - f.FormControlHeight) * 0.5f));
    // A check box or radio button has no text: its box's bottom edge stands on the baseline.
    if (f.FormControlKind == hfckCheckbox || f.FormControlKind == hfckRadio) {
      ascent = std::max(0.0f, f.FormControlMarginTop) + f.FormControlHeight;
      descent = std::max(0.0f, f.FormControlMarginBottom);
    }
    if (!FitItem(w, h)) return false;
    THtmlTextLayoutToken t;
    FillItemToken(t, f, mlrFormControl);
    t.Rect = {0, 0, w, h};
    {
      auto style = t.EditStyle();
      style.FontSize = f.FontSize;
      style.FontStyles = f.FontStyles;
      style.FontFamily = f.FontFamily;
      style.FontColor = f.FontColor;
      style.BackgroundColor = f.BackgroundColor;
      style.StrikeThrough = f.StrikeThrough;
      style.LineHeight = f.LineHeight;
    }
    t.FormControlKind = f.FormControlKind;
    CopyHtmlFormControlBoxFields(t.EditItem(), f);
    t.BaselineOffset = ascent;
    AddToLine(std::move(t), w, h, ascent, descent);
    return true;
  }

  // An image shown as its alternative text is an inline box of the broken-image icon and that
  // text on the text's baseline; its declared sizes do not apply.
  // The flow of a picture's alternative text in AWidth, in the fragment's font and line.
  THtmlAltTextFlow FlowAltText(const THtmlParagraphFragment& f, std::u16string_view AAlt, const TFragmentMetrics& m,
                               float AWidth) {
    const THtmlTextDirectionKind direction = FStack.ResolveFragmentDirection(f, AAlt);
    return FlowHtmlAltText(
        AAlt, AWidth, m.Height, kAltIconSide,
        [&](std::u16string_view AText) {
          return MeasureWidth(AText, f.FontStyles, m.Family, direction, m.Size, f.LetterSpacing);
        },
        f.WordBreakKind == mwbBreakAll || f.OverflowWrapKind != mowNormal);
  }

  // The line metrics of a picture's alternative text: those of a text in its font, not its box's.
  TFragmentMetrics AltTextLineMetrics(const THtmlParagraphFragment& f, std::u16string_view AAlt) {
    THtmlParagraphFragment text = f;
    text.Kind = mlrText;
    return MeasureFragmentLineMetrics(FMetrics, text, FFallback, AAlt, Flow.DefaultFontSize);
  }

  bool PlaceImageAltText(const THtmlParagraphFragment& f) {
    const std::u16string alt(TrimmedAlt(f.ImageAlt));
    const TFragmentMetrics m = MeasureFragmentLineMetrics(FMetrics, f, FFallback, alt, Flow.DefaultFontSize);
    // One line when it fits the line's width, else an inline-block of its words wrapped after
    // the icon, as wide as that width or its widest word, standing on its last line's baseline.
    // The icon stands in the text's line; only a line lower than the icon grows to hold it.
    const float single = std::max(m.Height, kAltIconSide);
    ComputeLineBox(single);
    const float band = std::max(FAvailable, kAltIconSide);
    THtmlAltTextFlow flow = FlowAltText(f, alt, m, band);
    bool wrapped = flow.LastLineTop > 0 || flow.Height > single + 0.01f;
    float w = wrapped ? std::max(flow.MinWidth, band) : std::min(band, flow.MaxWidth);
    // Its maximum width still holds (its width and height do not): a box that narrow, its words
    // wrapped inside.
    float cap = f.ImageMaxWidthPx > 0 && std::isfinite(f.ImageMaxWidthPx) ? f.ImageMaxWidthPx : w;
    if (f.ImageMaxWidthPercent > 0 && std::isfinite(f.ImageMaxWidthPercent))
      cap = std::min(cap, std::max(0.0f, FAvailable) * f.ImageMaxWidthPercent / 100);
    if (cap < w - 0.01f) {
      w = cap;
      flow = FlowAltText(f, alt, m, w);
      wrapped = flow.LastLineTop > 0 || flow.Height > single + 0.01f;
    }
    const float h = wrapped ? flow.Height : single;
    float ascent = wrapped ? std::min(h, flow.LastLineTop + m.Ascent) : m.Ascent + (h - m.Height);
    float descent = wrapped ? h - ascent : std::max(0.0f, m.Descent);
    // Middle aligned, its box's middle stands half an x-height above the baseline, or on it.
    if (f.ImageMiddle && f.FontSize > 0 && std::isfinite(f.FontSize)) {
      const float xHeight =
          f.ImageBaselineMiddle ? 0.0f : FaceXHeightRatio(f.FontFamily) * std::min(f.FontSize, 1000.0f);
      ascent = std::clamp((h + xHeight) / 2, 0.0f, h);
      descent = h - ascent;
    }
    float baseline = ascent;
    RaiseItem(f, baseline, ascent, descent);
    // The sides of an inline block round it widen the line above and below it.
    const auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0.0f; };
    const float boxAbove = side(f.InlineBoxAbove), boxBelow = side(f.InlineBoxBelow);
    if (wrapped) ComputeLineBox(h);
    // The box of its text keeps the picture's side margins around it.
    const float margins = std::max(0.0f, f.ImageOffsetX) + InlineMargin(f.ImageMarginRight);
    if (!FitItem(w + margins, h + boxAbove + boxBelow)) return false;
    THtmlTextLayoutToken t;
    FillItemToken(t, f, mlrImage);
    t.Rect = {0, 0, w, h};
    {
      auto style = t.EditStyle();
      style.FontSize = m.Size;
      style.FontStyles = f.FontStyles;
      style.FontFamily = f.FontFamily;
      style.FontColor = f.FontColor;
      style.LinkHref = f.LinkHref;
    }
    THtmlTextLayoutTokenItem& item = t.EditItem();
    item.ImageKey = f.ImageKey;
    item.ImageAlt = f.ImageAlt;
    item.ImageOffsetX = std::max(0.0f, f.ImageOffsetX);
    item.ImageMarginRight = InlineMargin(f.ImageMarginRight);
    t.BaselineOffset = baseline;
    AddToLine(std::move(t), w + margins, h + boxAbove + boxBelow, ascent + boxAbove, descent + boxBelow);
    return true;
  }

  // A picture of a vertical-align length (or inside raised text) stands that far above the baseline.
  static void RaiseItem(const THtmlParagraphFragment& f, float& ABaseline, float& AAscent, float& ADescent) {
    const float raise = std::isfinite(f.BaselineRaise) ? std::clamp(f.BaselineRaise, -1000.0f, 1000.0f) : 0.0f;
    ABaseline += raise;
    AAscent += raise;
    ADescent -= raise;
  }

  // A broken image without both sizes declared: inline, the broken-image icon, or nothing for a
  // blank alt attribute; a block one, or an inline-block one of a set width and an alternative
  // text, is as wide as declared or as its line, as high as its alternative text's lines, the
  // icon, or nothing. False when the image is not such a one.
  bool BrokenImageBox(const THtmlParagraphFragment& f, float& AWidth, float& AHeight) {
    // A block one of a percentage width is that share of its line, as high as its content; an
    // inline one of a percentage width keeps a box in quirks mode only.
    if ((f.ImageWidth > 0 && f.ImageHeight > 0) || !FMetrics ||
        (f.ImageWidthPercent > 0 && !f.ImageIsBlock && (f.ImageHeight > 0 || FMetrics->QuirksDocument())) ||
        !FMetrics->ImageIsBroken(f.ImageKey))
      return false;
    const std::u16string alt(TrimmedAlt(f.ImageAlt));
    if (!f.ImageIsBlock && !(AltBoxHoldsSetWidth(f) && !alt.empty())) {
      AWidth = AHeight = f.ImageAltEmpty ? 0 : kAltIconSide;
      return true;
    }
    AWidth = f.ImageWidthPercent > 0 ? std::max(0.0f, FAvailable) * std::min(f.ImageWidthPercent, 100.0f) / 100
             : f.ImageWidth > 0      ? f.ImageWidth
                                     : std::max(0.0f, FAvailable);
    if (!alt.empty())
      AHeight = FlowAltText(f, alt, AltTextLineMetrics(f, alt), AWidth).Height;
    else
      AHeight = f.ImageAltEmpty ? 0 : kAltIconSide;
    return true;
  }

  bool PlaceImage(const THtmlParagraphFragment& f) {
    if (ShowsAltText(FMetrics, f)) return PlaceImageAltText(f);
    // A block picture is a line of its own: the text before it ends its line, and the white
    // space after it leads the next line, where it is dropped instead of adding its strut.
    if (f.ImageIsBlock && !Flow.Line.Tokens.empty() && !CommitHtmlLine(Flow, false)) return false;
    if (!PlaceInlineImage(f)) return false;
    return !f.ImageIsBlock || CommitHtmlLine(Flow, false);
  }

  bool PlaceInlineImage(const THtmlParagraphFragment& f) {
    float w = f.ImageWidth > 0 ? f.ImageWidth : 16, h = f.ImageHeight > 0 ? f.ImageHeight : w;
    // A broken block one is as wide as its line: that line is measured first.
    if (f.ImageIsBlock) ComputeLineBox(h);
    // A set box of an automatic height that does not load takes its size attributes' shape.
    // (The height the size attributes' shape gives it stays for one that may still load.)
    const bool ratioBox = f.ImageKeepsSetBox && f.ImageWidth > 0 && f.ImageRatioHeight > 0 && FMetrics &&
                          FMetrics->ImageIsBroken(f.ImageKey);
    // A set box of its height alone (quirks mode) is a square of it.
    const bool heightBox = f.ImageKeepsSetBox && !(f.ImageWidth > 0) && f.ImageHeight > 0 && FMetrics &&
                           FMetrics->ImageIsBroken(f.ImageKey);
    bool brokenBox = false;  // a broken one's box: its content sets its height, not its width
    if (ratioBox) {
      h = f.ImageRatioHeight;
    } else if (heightBox) {
      w = h;
    } else if (BrokenImageBox(f, w, h)) {
      brokenBox = true;
    } else {
      // The size attributes' shape gives way to the loaded picture's own.
      const bool ownRatio = f.ImageHeightFromRatio && f.ImageWidth > 0 && FMetrics &&
                            FMetrics->ImageHasNaturalSize(f.ImageKey);
      if (FMetrics)
        FMetrics->ResolveInlineImageDimensions(f.ImageKey, w, h, f.ImageWidth, ownRatio ? 0 : f.ImageHeight);
      // Sizes that are not positive and finite would poison the line: they count as one pixel.
      if (!(w > 0) || !std::isfinite(w)) w = 1;
      if (!(h > 0) || !std::isfinite(h)) h = 1;
    }
    if (f.ImageMaxHeightPx > 0 && h > f.ImageMaxHeightPx) {
      w = w * f.ImageMaxHeightPx / h;
      h = f.ImageMaxHeightPx;
    }
    ComputeLineBox(h);
    float basis = FAvailable;
    const float viewport = FMetrics ? FMetrics->GetDocumentViewportWidth() : 0;
    if (viewport > 0 && viewport < basis) basis = viewport;
    float target = w;
    if (f.ImageWidthPercent > 0) target = basis * f.ImageWidthPercent / 100;
    if (f.ImageMaxWidthPx > 0) target = std::min(target, f.ImageMaxWidthPx);
    if (f.ImageMaxWidthPercent > 0) target = std::min(target, basis * f.ImageMaxWidthPercent / 100);
    // A set height stays under a percentage width: only a height from the picture's shape follows it.
    const bool setHeight = f.ImageWidthPercent > 0 && f.ImageHeight > 0 && !f.ImageHeightFromRatio && !ratioBox;
    if (target > 0 && w > 0 && std::fabs(target - w) > 0.01f) {
      if (!brokenBox && !setHeight) h = h * target / w;
      w = target;
    }
    // Its side margins keep room on the line: the left one shifts it, the right one follows it.
    const float advance = w + std::max(0.0f, f.ImageOffsetX) + InlineMargin(f.ImageMarginRight);
    // Its bottom margin and border keep room below it (an icon over its caption).
    const float below = std::max(0.0f, f.ImageMarginBottom);
    float itemHeight = h + std::fabs(f.ImageOffsetY) + below;
    float ascent = h + std::max(0.0f, -f.ImageOffsetY), descent = std::max(0.0f, f.ImageOffsetY) + below;
    float baseline = h;
    // Middle aligned: the middle of its margin box half the x-height above the baseline (CSS 2.1
    // 10.8.1). The picture is drawn its top margin below that box's top.
    const bool middle = f.ImageMiddle && !f.ImageIsBlock && f.FontSize > 0 && std::isfinite(f.FontSize);
    if (middle) {
      const float xHeight =
          f.ImageBaselineMiddle ? 0.0f : FaceXHeightRatio(f.FontFamily) * std::min(f.FontSize, 1000.0f);
      const float box = std::max(0.0f, h + f.ImageOffsetY + f.ImageMarginBottom);
      baseline = (box + xHeight) / 2;
      ascent = std::max(0.0f, baseline);
      descent = std::max(0.0f, box - baseline);
      itemHeight = box;
    }
    // Aligned to an edge: to its line's top or bottom, taken as the strut's (the text's line
    // where the line holds none), or to its text's top or bottom. Taller than that line, it
    // stretches the line on the other side of the baseline.
    if (f.ImageLineEdge != mleNone && !f.ImageMiddle && !f.ImageIsBlock) {
      THtmlParagraphFragment text;
      text.FontSize = f.FontSize;
      text.FontFamily = f.FontFamily;
      text.FontStyles = f.FontStyles;
      text.LineHeight = f.LineHeight;
      const TFragmentMetrics own = MeasureFragmentLineMetrics(FMetrics, text, FFallback, u"Mg", Flow.DefaultFontSize);
      const bool lineEdge = f.ImageLineEdge == mleTop || f.ImageLineEdge == mleBottom;
      const bool strut =
          lineEdge && f.BlockFontSize > 0 && std::isfinite(f.BlockFontSize) && std::isfinite(f.BlockLineHeight);
      const TFragmentMetrics& m = strut ? StrutMetrics(f) : own;
      const float box = std::max(0.0f, ascent + descent);
      // Alone on an inline block's line without a strut, that line is the picture's own box: the
      // block's baseline, at the line's top, is the picture's top (its bottom when bottom aligned).
      const bool ownLine = f.ImageEdgeOfOwnLine && lineEdge;
      if (f.ImageLineEdge == mleTop || f.ImageLineEdge == mleTextTop) {
        ascent = ownLine ? 0.0f : std::max(0.0f, m.Ascent);
        descent = std::max(0.0f, box - ascent);
        baseline = ascent - std::max(0.0f, -f.ImageOffsetY);
      } else {
        descent = ownLine ? 0.0f : std::max(0.0f, m.Descent);
        ascent = std::max(0.0f, box - descent);
        baseline = ascent - std::max(0.0f, -f.ImageOffsetY);
      }
    }
    // A broken inline-block keeps its box (or its set width), its alternative text flowing inside,
    // and stands on the baseline of that text's last line, also when the text overflows the box.
    // Middle aligned, its box's middle stands where the middle of any box does.
    const std::u16string shownAlt(brokenBox || f.ImageKeepsSetBox ? TrimmedAlt(f.ImageAlt) : std::u16string_view());
    bool onAltLine = false;
    // Aligned to an edge, its baseline places nothing.
    const bool edgeAligned = f.ImageLineEdge != mleNone && !f.ImageIsBlock;
    if (!middle && !edgeAligned && (f.ImageKeepsSetBox || (brokenBox && AltBoxHoldsSetWidth(f))) && !f.ImageBrokenReplaced &&
        FMetrics && FMetrics->ImageIsBroken(f.ImageKey)) {
      if (!shownAlt.empty()) {
        const TFragmentMetrics m = AltTextLineMetrics(f, shownAlt);
        baseline = FlowAltText(f, shownAlt, m, w).LastLineTop + m.Ascent;
        ascent = baseline + std::max(0.0f, -f.ImageOffsetY);
        descent = h - baseline + std::max(0.0f, f.ImageOffsetY);
        onAltLine = true;
      }
    }
    // The sides of an inline block round the picture widen the line above and below it. A box on
    // its bottom edge (round a block picture) puts that edge on the baseline, unless the picture
    // shows lines of its alternative text: the last of them is the box's baseline then.
    {
      const auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0.0f; };
      const float boxAbove = side(f.InlineBoxAbove), boxBelow = side(f.InlineBoxBelow);
      if (f.InlineBoxBottomOnBaseline && !onAltLine && !middle) {
        baseline += boxBelow;
        ascent += boxAbove + boxBelow;
      } else {
        ascent += boxAbove;
        descent += boxBelow;
      }
      itemHeight += boxAbove + boxBelow;
    }
    // A length of vertical-align moves the box off the baseline, the line growing to hold it.
    if (!f.ImageIsBlock) RaiseItem(f, baseline, ascent, descent);
    // The line holds its block's strut, however alone the picture stands on it.
    if (!f.ImageIsBlock && f.BlockFontSize > 0 && std::isfinite(f.BlockFontSize) && std::isfinite(f.BlockLineHeight)) {
      const TFragmentMetrics& s = StrutMetrics(f);
      ascent = std::max(ascent, s.Ascent);
      descent = std::max(descent, s.Descent);
      // Inside super or sub text it stands in that text's inline box, which holds its own font's
      // line as raised as the picture.
      const float raise = std::isfinite(f.TextRaise) ? std::clamp(f.TextRaise, -1000.0f, 1000.0f) : 0.0f;
      if (raise != 0 && f.FontSize > 0 && std::isfinite(f.FontSize)) {
        THtmlParagraphFragment text;
        text.FontSize = std::min(f.FontSize, 1000.0f);
        text.FontFamily = f.FontFamily;
        text.FontStyles = f.FontStyles;
        text.LineHeight = f.LineHeight;
        const TFragmentMetrics own = MeasureFragmentLineMetrics(FMetrics, text, FFallback, u"Mg", Flow.DefaultFontSize);
        ascent = std::max(ascent, own.Ascent + raise);
        descent = std::max(descent, own.Descent - raise);
      }
    }
    if (!FitItem(advance, itemHeight)) return false;
    THtmlTextLayoutToken t;
    FillItemToken(t, f, mlrImage);
    t.Rect = {0, 0, w, h};
    t.EditStyle()->LinkHref = f.LinkHref;
    // A broken box of its alternative text paints that text in the picture's font.
    if (brokenBox && !shownAlt.empty()) {
      auto style = t.EditStyle();
      style.FontSize = AltTextLineMetrics(f, shownAlt).Size;
      style.FontStyles = f.FontStyles;
      style.FontFamily = f.FontFamily;
      style.FontColor = f.FontColor;
    }
    THtmlTextLayoutTokenItem& item = t.EditItem();
    item.ImageKey = f.ImageKey;
    item.ImageAlt = f.ImageAlt;
    item.ImageBorderRadius = f.ImageBorderRadius;
    item.ImageAltInBox = brokenBox && !shownAlt.empty();
    item.ImageAltBreaksWords =
        item.ImageAltInBox && (f.WordBreakKind == mwbBreakAll || f.OverflowWrapKind != mowNormal);
    item.ImageOffsetX = f.ImageOffsetX;
    item.ImageOffsetY = f.ImageOffsetY;
    item.ImageMarginRight = InlineMargin(f.ImageMarginRight);
    t.BaselineOffset = baseline;
    // A relative offset moves the picture only, after its line's ascent and descent are taken.
    if (std::isfinite(f.PaintLift)) t.BaselineOffset += std::clamp(f.PaintLift, -10000.0f, 10000.0f);
    if (std::isfinite(f.PaintShift) && f.PaintShift != 0)
      t.EditStyle()->PaintShift = std::clamp(f.PaintShift, -10000.0f, 10000.0f);
    AddToLine(std::move(t), advance, itemHeight, ascent, descent);
    return true;
  }

  float UnitWidth(const THtmlParagraphFragment& f, const TFragmentMetrics& m, std::u16string_view AUnit,
                  THtmlTextDirectionKind ADirection) const {
    if (f.IsTabStop) return 0;
    // The measure puts the spacing between a unit's clusters; the one after its last cluster
    // separates it from the next unit (a browser keeps it after the line's last letter too).
    const float spacing = std::isfinite(f.LetterSpacing) && !AUnit.empty() ? f.LetterSpacing : 0;
    return MeasureWidth(AUnit, f.FontStyles, m.Family, ADirection, m.Size, f.LetterSpacing) + spacing;
  }

  // The text is shaped whole, so a unit's last character kerns with the next unit's first (a
  // space before "T" or "Y"): units measured alone would lose that pair and make lines too wide.
  float PairKernAfter(const THtmlParagraphFragment& f, const TFragmentMetrics& m, std::u16string_view AUnit,
                      std::u16string_view AText, size_t AEnd, THtmlTextDirectionKind ADirection) const {
    // Letter spacing keeps the kerning: the pair is measured without it.
    if (AUnit.empty() || AEnd >= AText.size()) return 0;
    // Only scripts whose characters stand one by one: a joining script kerns through its shaping.
    const auto plain = [](char16_t c) {
      return (c >= 0x20 && c < 0x0300 && c != 0xAD) || (c >= 0x0370 && c < 0x0483) || (c >= 0x2010 && c <= 0x2027);
    };
    const char16_t a = AUnit.back(), b = AText[AEnd];
    if (!plain(a) || !plain(b)) return 0;
    // A mark on b shapes with it.
    if (AEnd + 1 < AText.size() && AText[AEnd + 1] >= 0x0300 && AText[AEnd + 1] < 0x0370) return 0;
    const char16_t pair[2] = {a, b};
    IHtmlTextMeasureCache* memo = HtmlTextResultMemo();
    const auto w = [&](std::u16string_view t) {
      return MeasureHtmlTextRunsWidth(memo, t, f.FontStyles, m.Family, ADirection, m.Size, 0);
    };
    const float kern = w(std::u16string_view(pair, 2)) - w(std::u16string_view(pair, 1)) - w(std::u16string_view(pair + 1, 1));
    // Rounding leaves a trace of a unit's thousandth where nothing kerns.
    return std::fabs(kern) < 0.001f ? 0 : kern;
  }

  bool TryMergeWithPreviousToken(const THtmlParagraphFragment& f, const TFragmentMetrics& m, std::u16string_view AUnit,
                                 THtmlTextDirectionKind ADirection, int32_t AOffset, int32_t AConsumed) {
    THtmlLineState& line = Flow.Line;
    if (line.Tokens.empty()) return false;
    THtmlTextLayoutToken& last = line.Tokens.back();
    if (last.Kind != mlrText || last.IsStructuralBreak) return false;
    if (std::fabs(last.Style().FontSize - m.Size) > 0.05f ||
        std::fabs(last.Style().LineHeight - f.LineHeight) > 0.05f ||
        std::fabs(last.Style().LetterSpacing - f.LetterSpacing) > 0.05f)
      return false;
    if (last.Style().FontStyles != f.FontStyles || last.Style().FontFamily != m.Family ||
        last.Style().FontColor != ResolvedColor(f) || last.Style().BackgroundColor != f.BackgroundColor ||
        last.Style().BoxPaint != f.BoxPaint ||
        last.Style().StrikeThrough != f.StrikeThrough || last.TextDirection != ADirection ||
        last.UnicodeBidiKind != FStack.EffectiveUnicodeBidiKind(f) ||
        last.EmbeddingLevelHint != FStack.EmbeddingLevelFor(f, AUnit) ||
        last.BidiContextDepth != FStack.BidiContextDepthFor(f) || last.PreserveWhitespace != f.PreserveWhitespace ||
        last.SourceParagraphIndex != FParagraphIndex || last.SourceFragmentIndex != FFragmentIndex ||
        last.SourceNodeId != f.SourceNodeId || last.Style().LinkHref != f.LinkHref)
      return false;
    if (static_cast<int64_t>(last.SourceTextOffset) + last.SourceTextLength !=
        static_cast<int64_t>(f.SourceTextOffset) + AOffset)
      return false;
    if (last.IsCollapsibleWhitespace || ContainsWhitespaceCluster(last.Text) || ContainsWhitespaceCluster(AUnit))
      return false;
    std::u16string joined = last.Text.Str() + std::u16string(AUnit);
    const float joinedWidth = UnitWidth(f, m, joined, ADirection);
    const float newWidth = line.Width - last.Rect.Width() + joinedWidth;
    // Joined, the word fits by the same slack as any unit: a wider one would take away the break
    // inside it that the line needs when what follows does not fit either.
    if (!(newWidth <= FAvailable + kLineFitSlack)) return false;
    last.Text = THtmlSharedText::Unshared(std::move(joined));
    last.SourceTextLength += AConsumed;
    last.Rect.Right = last.Rect.Left + joinedWidth;
    last.ClusterCount = static_cast<int32_t>(GraphemeClusterCount(last.Text));
    line.Width = newWidth;
    line.Height = std::max(line.Height, m.Height);
    if (FEntries.size() == line.Tokens.size()) {
      FEntries.back().Advance = joinedWidth;
      FEntries.back().Height = std::max(FEntries.back().Height, m.Height);
    }
    return true;
  }

  // Typographic spaces that end a unit hang at the line's end: they need not fit.
  float HangingSpaceWidth(const THtmlParagraphFragment& f, const TFragmentMetrics& m, std::u16string_view AUnit,
                          THtmlTextDirectionKind ADirection) {
    if (f.PreserveWhitespace) return 0;
    size_t from = AUnit.size();
    while (from > 0 && IsSpaceGlyphCodePoint(AUnit[from - 1])) --from;
    if (from == AUnit.size()) return 0;
    return std::max(0.0f, UnitWidth(f, m, AUnit.substr(from), ADirection));
  }

  // The hanging typographic spaces at the end of the line's last token.
  float LastTokenHang() const {
    const THtmlLineState& line = Flow.Line;
    if (line.Tokens.empty()) return 0;
    const THtmlTextLayoutToken& t = line.Tokens.back();
    if (t.Kind != mlrText || t.PreserveWhitespace || t.Text.empty() || !IsSpaceGlyphCodePoint(t.Text.View().back()))
      return 0;
    std::u16string_view v = t.Text.View();
    size_t from = v.size();
    while (from > 0 && IsSpaceGlyphCodePoint(v[from - 1])) --from;
    const auto& st = t.Style();
    return std::max(0.0f, MeasureWidth(v.substr(from), st.FontStyles, st.FontFamily, t.TextDirection, st.FontSize,
                                       st.LetterSpacing));
  }

  // Whether a line may end between its last token and this unit of f at APos: within a fragment
  // between its units (a word's piece cut off at a direction change of weak characters is none),
  // across fragments only where the characters on both sides allow it, as an element's edge is
  // no opportunity; always after white space and around pictures, controls and inline-blocks.
  bool MayBreakBefore(const THtmlParagraphFragment& f, std::u16string_view AUnit, bool AContinuation,
                      size_t APos) const {
    const THtmlLineState& line = Flow.Line;
    if (line.Tokens.empty() || FWrapSpaceLast || f.IsTabStop) return true;
    const THtmlTextLayoutToken& last = line.Tokens.back();
    if (last.Kind != mlrText || last.IsTabStop || last.IsStructuralBreak || last.IsCollapsibleWhitespace) return true;
    if (last.SourceFragmentIndex == FFragmentIndex) return !AContinuation;
    if ((APos == 0 && f.StartsInlineBlock) || BreaksAnywhere(f)) return true;
    const auto& fragments = FParagraph->Fragments;
    const size_t li = static_cast<size_t>(std::max(0, last.SourceFragmentIndex));
    if (li >= fragments.size() || fragments[li].EndsInlineBlock || BreaksAnywhere(fragments[li])) return true;
    const std::u16string_view before = last.Text.View();
    if (before.empty() || AUnit.empty() || before.back() == u'\u200B') return true;
    if (IsCjkCodeUnit(AUnit.front()) || IsCjkCodeUnit(before.back())) {
      // East Asian punctuation keeps to its neighbour across an element's edge too; under keep-all
      // two letters join as inside one text.
      const size_t lastAt = before.size() >= 2 && before.back() >= 0xDC00 && before.back() <= 0xDFFF ? before.size() - 2
                                                                                                       : before.size() - 1;
      const std::u16string_view a = before.substr(lastAt), b = AUnit.substr(0, ClusterEnd(AUnit, 0));
      if (NoLineBreakBeforeCluster(b) || NoLineBreakAfterCluster(a)) return false;
      const auto letter = [](std::u16string_view v) { return UnicodeIsLetter(v[0]) || UnicodeIsDecimalDigit(v[0]); };
      if (!(f.WordBreakKind == mwbKeepAll && letter(a) && letter(b))) return true;
    }
    // A dash or hyphen breaks as inside one text: the characters beside the edge decide.
    const size_t keep = std::min<size_t>(before.size(), 2);
    const std::u16string edge = std::u16string(before.substr(before.size() - keep)) + AUnit.front();
    if (IsLineBreakAfterDash(edge, keep - 1) || IsLineBreakBeforeDash(edge, keep)) return true;
    const THtmlTextDirectionKind a = FirstStrongTextDirection(before), b = FirstStrongTextDirection(AUnit);
    return a != mtdAuto && b != mtdAuto && a != b;
  }

  // The width of a hyphen shown for the soft hyphen that ends the line's last word; 0 when the
  // line does not end in one.
  float SoftHyphenGrowth(std::u16string* AShown = nullptr) const {
    const THtmlLineState& line = Flow.Line;
    if (line.Tokens.empty()) return 0;
    const THtmlTextLayoutToken& t = line.Tokens.back();
    if (t.Kind != mlrText || t.IsStructuralBreak || t.Text.empty() || t.Text.View().back() != u'\u00AD') return 0;
    std::u16string shown = t.Text.Str();
    shown.back() = u'-';
    const auto& st = t.Style();
    const float spacing = std::isfinite(st.LetterSpacing) ? st.LetterSpacing : 0;
    const float width =
        MeasureWidth(shown, st.FontStyles, st.FontFamily, t.TextDirection, st.FontSize, st.LetterSpacing) + spacing;
    if (AShown) *AShown = std::move(shown);
    return std::max(0.0f, width - t.Rect.Width());
  }

  // A line that wraps after a soft hyphen shows a hyphen there.
  bool WrapLine() {
    std::u16string shown;
    const float grow = SoftHyphenGrowth(&shown);
    THtmlLineState& line = Flow.Line;
    if (!shown.empty()) {
      THtmlTextLayoutToken& t = line.Tokens.back();
      t.Text = THtmlSharedText::Unshared(std::move(shown));
      t.ShowsSoftHyphen = true;
      t.Rect.Right += grow;
      line.Width += grow;
      if (FEntries.size() == line.Tokens.size()) FEntries.back().Advance += grow;
      ResolveTokenShaping(t, t.Text.View(), t.Style().FontFamily, t.TextDirection);
    }
    return CommitHtmlLine(Flow, false);
  }

  // The tokens from AFrom on start the next line ahead of a unit that cannot break from them.
  // False when that commit hit the height limit.
  bool CarryRunToNextLine(size_t AFrom, float AHeight) {
    THtmlLineState& line = Flow.Line;
    const auto from = static_cast<std::ptrdiff_t>(AFrom);
    std::vector<THtmlTextLayoutToken> tokens(std::make_move_iterator(line.Tokens.begin() + from),
                                             std::make_move_iterator(line.Tokens.end()));
    std::vector<TLineEntry> entries(FEntries.begin() + from, FEntries.end());
    line.Tokens.resize(AFrom);
    FEntries.resize(AFrom);
    line.Width = line.Height = line.Ascent = line.Descent = 0;
    TLineEntry deferred;
    for (const TLineEntry& e : FEntries) {
      line.Width += e.Advance;
      TakeEntryMetrics(line, e, deferred);
    }
    if (!WrapLine()) return false;
    float height = AHeight;
    for (const TLineEntry& e : entries) height = std::max(height, e.Height);
    ComputeLineBox(height);
    const THtmlTextLayoutToken& first = tokens.front();
    const auto& fragments = FParagraph->Fragments;
    const size_t fi = static_cast<size_t>(std::max(0, first.SourceFragmentIndex));
    const bool text = first.Kind == mlrText && fi < fragments.size();
    Flow.Line.HasPendingBreak = true;
    Flow.Line.PendingBreak = {FParagraphIndex,
                              first.SourceFragmentIndex,
                              text ? std::max(0, first.SourceTextOffset - fragments[fi].SourceTextOffset) : 0,
                              text ? first.SourceTextLength : 0,
                              first.TextDirection,
                              first.EmbeddingLevelHint,
                              first.BidiContextDepth};
    for (size_t i = 0; i < tokens.size(); ++i)
      AddToLine(std::move(tokens[i]), entries[i].Advance, entries[i].Height, entries[i].Ascent, entries[i].Descent,
                entries[i].BreakBefore, entries[i].Deferred);
    return true;
  }

  // Where the run of tokens that ends the line and cannot break starts; 0 when the whole line is
  // one such run, npos when the line's tab stops have moved its tokens.
  size_t UnbreakableRunStart() const {
    const THtmlLineState& line = Flow.Line;
    if (line.TabTokens > 0 || FEntries.size() != line.Tokens.size()) return std::u16string_view::npos;
    return FLastBreak;
  }

  void ResolveTokenShaping(THtmlTextLayoutToken& t, std::u16string_view AUnit, std::u16string_view AFamily,
                           THtmlTextDirectionKind ADirection) {
    THtmlTextShapingSummary s = HtmlTextShapingSummaryOf(AUnit, AFamily, ADirection == mtdRtl ? mtdRtl : mtdLtr);
    t.Shaping = std::move(s.Shaping);
    t.NeedsComplexShaping = s.NeedsComplexShaping;
    t.ShapingRunCount = s.RunCount;
  }

  bool PlaceText(const THtmlParagraphFragment& f, size_t AStartOffset) {
    const std::u16string_view text = f.Text;
    size_t pos = std::min(AStartOffset, text.size());
    // The last word taken: a word cut at a direction change is taken again from the cut, and a
    // long one would be scanned again for every piece.
    size_t wordFrom = 0, wordEnd = 0, wordLastStrong = std::u16string_view::npos;
    // A kept group is measured at its first word; a resumed fragment is past it.
    bool keepPending = f.KeepTogetherWidth > 0 && std::isfinite(f.KeepTogetherWidth) && pos == 0;
    // One buffer for the units of the fragment: a word longer than the string's own room would
    // take a heap block each.
    std::u16string unit;
    size_t cutEnd = std::u16string_view::npos;  // where a too wide word was cut: a line may break there
    while (pos < text.size()) {
      size_t consumedUnits = 0;
      const bool continuation = pos > wordFrom && pos < wordEnd && pos != cutEnd;
      if (pos > wordFrom && pos < wordEnd && wordLastStrong != std::u16string_view::npos && pos <= wordLastStrong) {
        // The rest of a word holds no controls and no white space: its next directional segment
        // is the unit, measured for its height too (the whole rest would make every piece cost
        // the length of the word).
        const std::u16string_view rest = text.substr(pos, wordEnd - pos);
        unit.assign(rest.substr(0, DirectionalSegmentLength(rest)));
        consumedUnits = unit.size();
      } else {
        size_t lastStrong = std::u16string_view::npos;
        unit.assign(NextBreakUnitAt(text, pos, f, consumedUnits, &lastStrong));
        // Text that keeps its spaces but does not wrap comes as one unit: its tabs are units of
        // their own, each advancing to its stop.
        if (f.PreserveWhitespace && !f.IsTabStop && consumedUnits > 1 && unit.size() == consumedUnits)
          if (const size_t tab = unit.find(u'\t'); tab != std::u16string::npos) {
            consumedUnits = tab == 0 ? 1 : tab;
            unit.resize(consumedUnits);
            lastStrong = std::u16string_view::npos;
          }
        wordFrom = pos;
        wordEnd = pos + consumedUnits;
        wordLastStrong = lastStrong;
      }
      if (consumedUnits == 0) break;
      // A word that may be cut where no line holds it is taken up to a prefix wider than the line:
      // the whole rest of a long word, measured again for every line, would cost its length each time.
      if (CanBreakInsideWord(f) && !BreaksAnywhere(f) && unit.size() > 32 && unit.size() == consumedUnits) {
        const TFragmentMetrics& sm = SpaceMetrics(f);
        for (size_t take = 32; take < unit.size(); take *= 2) {
          const size_t end = ClusterEnd(unit, take - 1);
          if (end >= unit.size()) break;
          if (MeasureWidth(std::u16string_view(unit).substr(0, end), f.FontStyles, sm.Family, mtdLtr, sm.Size,
                           f.LetterSpacing) > FAvailable) {
            unit.resize(end);
            consumedUnits = end;
            break;
          }
        }
      }
      int32_t consumed = static_cast<int32_t>(std::max(consumedUnits, unit.size()));
      const int32_t offset = static_cast<int32_t>(pos);
      const bool spaceUnit = unit == u" ";
      // Every bidi control lies at U+061C or above: a unit below it holds none.
      const bool belowControls = std::all_of(unit.begin(), unit.end(), [](char16_t u) { return u < 0x061C; });
      if (!belowControls && IsOnlyBidiEmbeddingControls(unit)) {
        for (size_t i = 0; i < unit.size(); ++i) {
          if (unit[i] == u'\u2068') FStack.PushFirstStrongIsolate(FirstStrongAfterIsolate(f, pos + i));
          else FStack.ApplyBidiControlCharacter(std::u16string_view(unit).substr(i, 1), {});
        }
        pos += consumedUnits;
        continue;
      }
      bool hadControls = false;
      if (!belowControls)
        for (char16_t u : unit)
          if (IsBidiControl(u)) hadControls = true;
      // The line metrics are those of the unit as it was found, before its controls went and its
      // direction cut it: kept only when it differs.
      std::u16string sample;
      bool removed = false;
      if (hadControls) {
        std::u16string stripped = StripBidiEmbeddingControls(unit);
        removed = stripped.size() != unit.size();
        if (removed) sample = std::move(unit);
        unit = std::move(stripped);
      }
      if (unit.empty()) {
        pos += consumedUnits;
        continue;
      }
      const bool whiteOnly = IsWhitespaceOnlyText(unit);
      if (!removed && !whiteOnly) {
        const size_t segment = DirectionalSegmentLength(unit);
        if (segment < unit.size()) {
          if (!spaceUnit) sample = unit;
          unit.resize(segment);
          consumed = static_cast<int32_t>(segment);
        }
      }
      THtmlTextDirectionKind direction = FStack.ResolveFragmentDirection(f, unit);
      const bool space = unit == u" " && !f.IsTabStop;
      const TUnitFacts* record = nullptr;
      TFragmentMetrics measured;
      const TFragmentMetrics* metrics = &measured;
      if (spaceUnit) metrics = &SpaceMetrics(f);
      else if (!space && sample.empty() && (record = FindUnitFacts(f, unit, direction))) metrics = &FUnitKeyMetrics;
      else measured = MeasureFragmentLineMetrics(FMetrics, f, FFallback, sample.empty() ? unit : sample, Flow.DefaultFontSize);
      const TFragmentMetrics& m = *metrics;
      float width = space ? SpaceWidth(f, m, direction) : record ? record->Width : UnitWidth(f, m, unit, direction);
      // Word spacing widens every space and no-break space, kept ones and those inside a unit that
      // may not wrap too (a negative one narrows them).
      if (f.WordSpacing != 0 && std::isfinite(f.WordSpacing) && !f.IsTabStop)
        width += f.WordSpacing * static_cast<float>(std::count_if(unit.begin(), unit.end(), [](char16_t c) {
                   return c == u' ' || c == u'\u00A0';
                 }));
      if (!hadControls && sample.empty() && !f.IsTabStop)
        width += PairKernAfter(f, m, unit, text, pos + static_cast<size_t>(consumed), direction);
      // The record holds the facts of the whole unit: a cut one takes its own.
      bool uncut = true;
      ComputeLineBox(m.Height);
      THtmlLineState& line = Flow.Line;
      // A kept tab advances to the next stop from the line's start: every tab-size spaces (a space
      // with its letter and word spacing) or every tab-size length.
      if (!f.IsTabStop && f.PreserveWhitespace && unit == u"\t") {
        const float spaceAdvance = SpaceWidth(f, SpaceMetrics(f), direction) +
                                   (std::isfinite(f.WordSpacing) ? f.WordSpacing : 0);
        const float interval = f.TabSizePx > 0 ? f.TabSizePx : f.TabSize * spaceAdvance;
        if (interval > 0.5f && std::isfinite(interval)) {
          // A stop nearer than half a space is passed over for the one after it.
          width = interval - std::fmod(std::max(0.0f, line.Width), interval);
          if (width < 0.5f * spaceAdvance) width += interval;
        } else if (interval >= 0 && std::isfinite(interval)) {
          width = 0;
        }
      }
      if (f.IsTabStop) {
        if (!line.Tokens.empty())
          ApplyLineTabStops(line, ResolveParagraphDirection(line.Tokens, Flow.ParagraphDirection));
        const float interval = f.TabIntervalPx < 8 ? 48 : f.TabIntervalPx;
        width = NextTabStopX(line.Width, f.TabPositionPx, interval) - line.Width;
        if (!line.Tokens.empty() && line.Width + width > FAvailable) {
          if (!WrapLine()) return false;
          ComputeLineBox(m.Height);
          width = std::min(FAvailable, NextTabStopX(0, f.TabPositionPx, interval));
        }
      }
      // Leading white space of a line never survives, nor white space right after collapsible
      // white space (a space at an element's start after one at the end of the text before);
      // an editor tab keeps its advance.
      if (whiteOnly && !f.PreserveWhitespace && !f.IsTabStop &&
          (line.Tokens.empty() || line.Tokens.back().IsCollapsibleWhitespace)) {
        pos += consumedUnits;
        continue;
      }
      auto cutTo = [&](float ARoom) {
        std::u16string head, tail;
        if (!SplitTextToWidth(unit, f.FontStyles, m.Family, direction, head, tail, ARoom, m.Size, f.LetterSpacing))
          return;
        unit = head;
        uncut = false;
        consumed = static_cast<int32_t>(head.size());
        cutEnd = pos + head.size();
        direction = FStack.ResolveFragmentDirection(f, unit);
        width = UnitWidth(f, m, unit, direction);
      };
      // A unit of several clusters there holds punctuation that may not be parted from its neighbour.
      if (!whiteOnly && !f.IsTabStop && BreaksAnywhere(f) && ClusterEnd(unit, 0) >= unit.size()) {
        const float room = std::max(8.0f, FAvailable - line.Width);
        if (room < width) cutTo(room);
      }
      bool breakBefore = true;  // whether the line may end before this unit
      const bool noWrapText = f.NoWrapText && f.Kind == mlrText;
      const bool afterWrapSpace = FWrapSpaceLast;
      // A group kept together starts on the next line when it does not fit the rest of this one
      // and a space before it, or its own start as an inline-block's, lets the line break.
      const float keep = keepPending && !whiteOnly ? f.KeepTogetherWidth : 0;
      if (!whiteOnly) keepPending = false;
      // A line too narrow beside floats for its first word moves down past them until it fits
      // (CSS 2.1 9.5), as one too narrow for anything does.
      if (!whiteOnly && !f.IsTabStop && line.Tokens.empty() && !CanBreakInsideWord(f) && width > FAvailable + 0.05f) {
        const size_t guard = Flow.Exclusions.LeftRects.size() + Flow.Exclusions.RightRects.size() + 1;
        for (size_t g = 0; g < guard && width > FAvailable + 0.05f && HasExclusionInBand(Flow.Exclusions, Flow.Y, m.Height);
             ++g) {
          const float below = NextExclusionBottom(Flow.Exclusions, Flow.Y, m.Height);
          if (!(below > Flow.Y)) break;
          Flow.Y = below;
          if (Flow.Trace) Flow.Trace->Exact = false;
          ComputeLineBox(m.Height);
        }
      }
      if (keep > 0 && (FWrapSpaceLast || (pos == 0 && f.StartsInlineBlock)) && !line.Tokens.empty() &&
          line.Width + keep > FAvailable) {
        if (!WrapLine()) return false;
        ComputeLineBox(m.Height);
      } else if (noWrapText && !whiteOnly && !line.Tokens.empty() &&
                 (FWrapSpaceLast || FNoWrapFrom != std::u16string_view::npos) &&
                 MeasureLineWidthWith(line, true, unit, f.FontStyles, m.Family, Flow.ParagraphDirection, width,
                                      m.Size, f.LetterSpacing) > FAvailable + kLineFitSlack) {
        // Text that may not wrap still moves whole to the next line from the wrapping space before it.
        if (FWrapSpaceLast) {
          if (!WrapLine()) return false;
          ComputeLineBox(m.Height);
        } else if (!CarryRunToNextLine(FNoWrapFrom, m.Height)) {
          return false;
        }
      } else if (!f.NoWrapText && !whiteOnly && !line.Tokens.empty() &&
          MeasureLineWidthWith(line, true, unit, f.FontStyles, m.Family, Flow.ParagraphDirection, width, m.Size,
                               f.LetterSpacing) - HangingSpaceWidth(f, m, unit, direction) > FAvailable + kLineFitSlack) {
        if (TryMergeWithPreviousToken(f, m, unit, direction, offset, consumed)) {
          pos += static_cast<size_t>(consumed);
          continue;
        }
        breakBefore = MayBreakBefore(f, unit, continuation, pos);
        // Where the line would end after a soft hyphen, the hyphen shown there must fit too.
        if (breakBefore && FLastBreak > 0 && FLastBreak + 1 == line.Tokens.size() &&
            line.Width - LastTokenHang() + SoftHyphenGrowth() > FAvailable)
          breakBefore = false;
        // No opportunity before the unit: the run it belongs to moves whole from the line's last
        // opportunity, or overflows when the line has none.
        const size_t run = breakBefore ? std::u16string_view::npos : UnbreakableRunStart();
        if (run > 0 && run != std::u16string_view::npos) {
          if (!CarryRunToNextLine(run, m.Height)) return false;
        } else if (run == std::u16string_view::npos || CanBreakInsideWord(f)) {
          breakBefore = true;
          if (!WrapLine()) return false;
          ComputeLineBox(m.Height);
          if (CanBreakInsideWord(f) && width > FAvailable) cutTo(FAvailable);
        }
      } else if (!whiteOnly && !f.IsTabStop && line.Tokens.empty() && CanBreakInsideWord(f) && width > FAvailable) {
        // The first word of a paragraph is cut like every later one.
        cutTo(FAvailable);
      }
      THtmlTextLayoutToken t;
      t.Kind = mlrText;
      t.Rect = {0, 0, width, m.Height};
      if (record && uncut) t.Text = record->Text;
      else t.Text = std::move(unit);
      t.SourceParagraphIndex = FParagraphIndex;
      t.SourceFragmentIndex = FFragmentIndex;
      t.SourceNodeId = f.SourceNodeId;
      t.SourceTextOffset = f.SourceTextOffset + offset;
      t.SourceTextLength = consumed;
      t.IsEditorPlaceholder = f.IsEditorPlaceholder;
      t.IsTabStop = f.IsTabStop;
      t.SetTabStops(f.TabIntervalPx, f.TabPositionPx);
      t.TabAlignment = f.TabAlignment;
      t.TabLeader = f.TabLeader;
      t.TextDirection = direction;
      t.UnicodeBidiKind = FStack.EffectiveUnicodeBidiKind(f);
      t.EmbeddingLevelHint = FStack.EmbeddingLevelFor(f, t.Text);
      t.BidiContextDepth = FStack.BidiContextDepthFor(f);
      t.PreserveWhitespace = f.PreserveWhitespace;
      t.IsCollapsibleWhitespace = whiteOnly && !f.PreserveWhitespace;
      t.HasBidiControls = hadControls;
      if (record && uncut) {
        t.ClusterCount = record->ClusterCount;
        t.HasComplexClusters = record->HasComplexClusters;
        t.Shaping = record->Shaping;
        t.NeedsComplexShaping = record->NeedsComplexShaping;
        t.ShapingRunCount = record->RunCount;
      } else {
        t.ClusterCount = static_cast<int32_t>(GraphemeClusterCount(t.Text));
        t.HasComplexClusters = HasComplexClusters(t.Text);
        if (space && t.Text.Str() == u" " && HasSpaceRun(f, direction)) {
          t.Shaping = FSpaceShaping.Shaping;
          t.NeedsComplexShaping = FSpaceShaping.NeedsComplexShaping;
          t.ShapingRunCount = FSpaceShaping.RunCount;
        } else {
          ResolveTokenShaping(t, t.Text, m.Family, direction);
        }
      }
      t.StyleRecord = TextStyleOf(f, m);
      // An emoji's box is its element's font's, as text's is; the emoji face widens only a normal
      // line, by its own ascent and descent, while a set line height holds the element's font alone.
      float lineHeight = m.Height, lineAscent = m.Ascent, lineDescent = m.Descent;
      t.BaselineOffset = m.Ascent;
      if (HoldsEmoji(t.Text.View())) {
        const TFragmentMetrics own = MeasureFragmentLineMetrics(FMetrics, f, FFallback, u"Mg", Flow.DefaultFontSize);
        t.Rect.Bottom = t.Rect.Top + own.Height;
        t.BaselineOffset = own.Ascent;
        if (f.LineHeight > 0) {
          lineHeight = own.Height;
          lineAscent = own.Ascent;
          lineDescent = own.Descent;
        }
      }
      SetPendingBreak(offset, consumed, direction, t.EmbeddingLevelHint, t.BidiContextDepth);
      // An inline block's sides widen the line box around its text's baseline, and the line holds
      // its block's strut.
      const auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 10000.0f) : 0.0f; };
      float ascent = lineAscent + side(f.InlineBoxAbove), descent = lineDescent + side(f.InlineBoxBelow);
      // An empty inline-block's box stands on the baseline by its bottom margin edge. Without a
      // strut (quirks mode, marked by a block font size below 0) its gap is no text: the box alone
      // makes its part of the line.
      if (f.BoxPaint.BoxHeight > 0) {
        // A middle-aligned one may stand below the baseline: its raise is negative.
        const float raise =
            std::isfinite(f.BoxPaint.BoxRaise) ? std::clamp(f.BoxPaint.BoxRaise, -10000.0f, 10000.0f) : 0.0f;
        const float box = side(f.BoxPaint.BoxHeight) + raise + side(f.BoxPaint.BoxMarginTop);
        const float dip = std::max(0.0f, -raise);
        // Aligned to the line's top or bottom it hangs from that edge: its margin box stretches the
        // line on the far side of the baseline only as far as the strut leaves it short.
        const THtmlLineEdgeAlign edge = f.BoxPaint.BoxLineEdge;
        const float whole = side(f.BoxPaint.BoxHeight) + side(f.BoxPaint.BoxMarginTop) + std::max(0.0f, raise);
        if (f.BlockFontSize < 0 && (edge == mleTop || edge == mleBottom)) {
          // Without a strut its line's text sets the baseline it hangs from.
          const float near = std::min(whole, edge == mleTop ? lineAscent : lineDescent);
          ascent = (edge == mleTop ? near : whole - near) + side(f.InlineBoxAbove);
          descent = (edge == mleTop ? whole - near : near) + side(f.InlineBoxBelow);
          lineHeight = ascent + descent;
        } else if (f.BlockFontSize < 0) {
          ascent = std::max(0.0f, box) + side(f.InlineBoxAbove);
          descent = dip + side(f.InlineBoxBelow);
          lineHeight = ascent + descent;
        } else if (edge == mleTop) {
          descent = std::max(descent, whole - ascent);
        } else if (edge == mleBottom) {
          ascent = std::max(ascent, whole - descent);
        } else {
          ascent = std::max(ascent, box);
          descent = std::max(descent, dip);
        }
      }
      // A box that clips its overflow stands on its bottom edge: its text rises by all below it,
      // and below the baseline the line keeps the strut of the font around it (taken as the box's).
      // A quirks-mode line has no strut (marked by a block font size below 0): nothing is below.
      const bool onBottomEdge = f.InlineBoxBottomOnBaseline;
      if (onBottomEdge) {
        t.BaselineOffset += descent;
        ascent += descent;
        descent = f.BlockFontSize < 0 ? 0.0f : lineDescent;
      }
      // Text of super or sub stands off the baseline: its box rises (or drops) with it and the
      // line grows to hold it; the strut keeps the line's own ascent and descent.
      const float raise = std::isfinite(f.BaselineRaise) ? std::clamp(f.BaselineRaise, -1000.0f, 1000.0f) : 0.0f;
      if (raise != 0) {
        t.BaselineOffset += raise;
        ascent += raise;
        descent -= raise;
        // Under line-height 0 the box shrinks to the middle of its text, half way up from its
        // descent to its ascent.
        if (f.RaisedWithoutLineHeight) {
          ascent = raise + (lineAscent - lineDescent) * 0.5f;
          descent = -ascent;
        }
      }
      // A relative offset moves the text only: the line's ascent and descent are taken above.
      if (std::isfinite(f.PaintLift)) t.BaselineOffset += std::clamp(f.PaintLift, -10000.0f, 10000.0f);
      if (f.BlockFontSize > 0 && std::isfinite(f.BlockFontSize) && std::isfinite(f.BlockLineHeight) &&
          (std::fabs(f.BlockLineHeight - f.LineHeight) > 0.05f || std::fabs(f.BlockFontSize - m.Size) > 0.05f ||
           raise != 0)) {
        const TFragmentMetrics& s = StrutMetrics(f);
        ascent = std::max(ascent, s.Ascent);
        descent = std::max(descent, s.Descent);
      }
      // A line breaks after white space, never before it.
      if (whiteOnly) breakBefore = false;
      else if (noWrapText && !afterWrapSpace && !Flow.Line.Tokens.empty() && Flow.Line.Tokens.back().Kind == mlrText)
        breakBefore = false;
      else if (breakBefore && !Flow.Line.Tokens.empty())
        breakBefore = MayBreakBefore(f, t.Text.View(), continuation, pos);
      const size_t noWrapFrom = FNoWrapFrom;
      AddToLine(std::move(t), width, lineHeight, ascent, descent, breakBefore,
                whiteOnly && !f.PreserveWhitespace && f.BlockFontSize < 0);
      if (!noWrapText) FNoWrapFrom = std::u16string_view::npos;
      else if (FEntries.size() == 1) FNoWrapFrom = std::u16string_view::npos;
      else if (afterWrapSpace && !whiteOnly) FNoWrapFrom = FEntries.size() - 1;
      else if (FNoWrapFrom == std::u16string_view::npos) FNoWrapFrom = noWrapFrom;
      FWrapSpaceLast = whiteOnly && !f.NoWrapText;
      pos += static_cast<size_t>(consumed);
    }
    return true;
  }

  void PlaceStructuralBreak(const THtmlParagraph& p) {
    const THtmlParagraphFragment& s = p.BreakStyle;
    const TFragmentMetrics m = MeasureFragmentLineMetrics(FMetrics, s, FFallback, u"Mg", Flow.DefaultFontSize);
    THtmlTextLayoutToken t;
    t.Kind = mlrText;
    t.Rect = {0, 0, 0, m.Height};
    t.SourceParagraphIndex = FParagraphIndex;
    t.SourceFragmentIndex = static_cast<int32_t>(p.Fragments.size());
    t.SourceNodeId = p.BreakSourceNodeId;
    t.SourceTextLength = std::max(1, p.BreakSourceTextLength);
    t.IsStructuralBreak = true;
    t.TextDirection = (p.Direction == mtdLtr || p.Direction == mtdRtl) ? p.Direction : mtdLtr;
    t.UnicodeBidiKind = mubNormal;
    t.Shaping = THtmlTextShaping(u"common", {}, {});
    SetTextTokenStyle(t, s, m, m.Height);
    t.BaselineOffset = m.Ascent;
    if (!Flow.Line.HasPendingBreak) {
      Flow.Line.HasPendingBreak = true;
      Flow.Line.PendingBreak = {FParagraphIndex, t.SourceFragmentIndex, 0, t.SourceTextLength, t.TextDirection, 0, 0};
    }
    // Without a strut a break sets the height of its line only when nothing else stands on it;
    // beside other content it is no content itself either, so white space before it stays deferred.
    if (s.BlockFontSize < 0 && LineHasContent()) AddToLine(std::move(t), 0, 0, 0, 0, true, true);
    else AddToLine(std::move(t), 0, m.Height, m.Ascent, m.Descent);
  }
};

// About as many tokens as the paragraphs hold words and gaps between them, so that the output is
// not moved again and again while it grows (its tokens are large) and holds little spare room.
size_t EstimatedTokenCount(const std::vector<THtmlParagraph>& AParagraphs, size_t AFirst) {
  size_t n = 0;
  for (size_t p = AFirst; p < AParagraphs.size(); ++p) {
    n += 1;
    for (const THtmlParagraphFragment& f : AParagraphs[p].Fragments) {
      n += 1;
      bool space = true;
      for (const char16_t c : f.Text) {
        const bool s = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
        if (s != space) n += 1;
        space = s;
      }
    }
  }
  return n;
}

// The output lives on in the paint items: spare room of more than an eighth is given back, also
// in the short outputs of one word, whose estimate counts their paragraph and fragment too.
void FitOutputCapacity(std::vector<THtmlTextLayoutToken>& ATokens) {
  if (ATokens.capacity() - ATokens.size() > ATokens.size() / 8) ATokens.shrink_to_fit();
}

}  // namespace

std::vector<THtmlTextLayoutToken> LayoutHtmlParagraphs(
    IHtmlTextLayoutMetrics* AMetrics, const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect,
    std::u16string_view AFallbackFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign,
    const THtmlTextFlowExclusions& AExclusions, float& AHeight, float ADefaultFontSize, float ATextIndent,
    float ALineHeight, float AMaxHeight, bool& AHasBreak, THtmlTextLayoutBreakToken& ABreakToken, bool AResume,
    const THtmlTextLayoutBreakToken& AResumeAt, THtmlTextVerticalTrace* ATrace) {
  AHasBreak = false;
  ABreakToken = {};
  AHeight = 0;
  TParagraphLayout layout(AMetrics, AFallbackFontFamily, ADefaultColor);
  THtmlLineFlow& flow = layout.Flow;
  // A rectangle or size that is not finite would turn every position into NaN.
  flow.ContentRect = {Finite(AContentRect.Left), Finite(AContentRect.Top), Finite(AContentRect.Right),
                      Finite(AContentRect.Bottom)};
  flow.ContentRect.Right = std::max(flow.ContentRect.Right, flow.ContentRect.Left);
  flow.Exclusions = AExclusions;
  flow.TextIndent = Finite(ATextIndent);
  flow.TextAlign = ATextAlign;
  flow.LineHeight = Finite(ALineHeight);
  flow.DefaultFontSize = Finite(ADefaultFontSize);
  flow.MaxHeight = std::isfinite(AMaxHeight) ? AMaxHeight : 0;
  flow.Y = flow.ContentRect.Top;
  flow.FirstLine = true;
  flow.Trace = ATrace;
  auto advance = [&flow](float ADelta) {
    if (flow.Trace) flow.Trace->Steps.push_back({0, 0, 0, 0, ADelta});
    flow.Y += ADelta;
  };
  // A resume position beyond the paragraphs, fragments or text is clamped to their end.
  size_t startParagraph = 0, startFragment = 0, startOffset = 0;
  if (AResume) {
    startParagraph = static_cast<size_t>(std::max(0, AResumeAt.ParagraphIndex));
    startFragment = static_cast<size_t>(std::max(0, AResumeAt.FragmentIndex));
    startOffset = static_cast<size_t>(std::max(0, AResumeAt.FragmentTextOffset));
  }
  // A height-limited layout (one page of a long text after another) stops early: it reserves
  // nothing, so that no page scans or reserves for the whole rest.
  if (flow.MaxHeight <= 0)
    flow.Output.reserve(std::min<size_t>(EstimatedTokenCount(AParagraphs, startParagraph), size_t{1} << 22));
  for (size_t p = startParagraph; p < AParagraphs.size(); ++p) {
    const THtmlParagraph& paragraph = AParagraphs[p];
    const bool isStart = AResume && p == startParagraph;
    const size_t fragment = isStart ? std::min(startFragment, paragraph.Fragments.size()) : 0;
    const size_t offset = isStart && fragment < paragraph.Fragments.size()
                              ? std::min(startOffset, paragraph.Fragments[fragment].Text.size())
                              : 0;
    if (paragraph.Fragments.empty() && paragraph.BreakSourceNodeId == 0) {
      // An empty line (two line feeds of preformatted text) is one strut line of the block, the
      // face's normal line as the lines of text have it.
      THtmlFaceLine strut;
      const bool face = flow.DefaultFontSize > 0 &&
                        InstalledFaceLine(ResolveTextFontFamily(AFallbackFontFamily, u"Mg"), flow.DefaultFontSize, strut);
      advance(flow.LineHeight > 0 ? flow.LineHeight
              : face              ? std::max(1.0f, strut.Height())
                                  : DefaultHtmlLineHeight(flow.DefaultFontSize));
    } else if (!layout.LayoutParagraph(paragraph, static_cast<int32_t>(p), fragment, offset)) {
      if (ATrace) ATrace->Exact = false;
      AHasBreak = flow.HasBreak;
      ABreakToken = flow.BreakToken;
      AHeight = flow.Height;
      FitOutputCapacity(flow.Output);
      return std::move(flow.Output);  // the lines committed before the stop
    }
    if (paragraph.BreakKind == mpbParagraph && p + 1 < AParagraphs.size())
      advance(HtmlParagraphGap(flow.DefaultFontSize));
  }
  AHeight = std::max(0.0f, flow.Y - flow.ContentRect.Top);
  FitOutputCapacity(flow.Output);
  return std::move(flow.Output);
}

std::vector<THtmlTextLayoutToken> LayoutHtmlParagraphs(
    IHtmlTextLayoutMetrics* AMetrics, const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect,
    std::u16string_view AFallbackFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign,
    const THtmlTextFlowExclusions& AExclusions, float& AHeight, float ADefaultFontSize, float ATextIndent,
    float ALineHeight) {
  bool hasBreak = false;
  THtmlTextLayoutBreakToken breakToken;
  return LayoutHtmlParagraphs(AMetrics, AParagraphs, AContentRect, AFallbackFontFamily, ADefaultColor, ATextAlign,
                              AExclusions, AHeight, ADefaultFontSize, ATextIndent, ALineHeight, 0, hasBreak,
                              breakToken, false, {});
}
