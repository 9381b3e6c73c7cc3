/*
 * Turns text and layout tokens into canvas calls, and also merges neighbouring tokens and lays out
 * the text of table cells. DrawHtmlTextLayoutToken finds the band the glyphs stand in, splits a
 * complex token into shaping runs and places them in visual order. DrawHtmlTextRun draws one piece
 * of text by trying emoji images first, then spaced clusters, then a single fill. These methods
 * share a pen that starts at the left or right edge, moves by measured widths and stops at the far
 * edge. The canvas's font and fill carry over from call to call, so they are set again before text
 * is drawn.
 */
#include "htmlviewer/paint/uHtmlViewerTextPaint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/paint/uEmojiImageRenderer.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_textpaint {

namespace {

// Folds A to Z alone; other letters must match exactly, so É and é count as different.
char16_t AsciiFold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Comparing the lengths first keeps the index valid for both texts.
bool SameAsciiText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiFold(a[i]) != AsciiFold(b[i])) return false;
  return true;
}

bool IsBlank(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

// The tolerance is inclusive. A NaN on either side compares as not near, so a token with such a
// measure is not merged.
bool Near(float a, float b, float ATolerance) { return std::fabs(a - b) <= ATolerance; }

}  // namespace

// Bold, italic and underline are translated one by one, while the weight bits are passed on as
// they stand. Strike-through is not set here, as DrawHtmlStrikeThrough draws it as a line of its
// own.
void SetCanvasFontSizeAndStyle(TCanvas& ACanvas, float AFontSize, THtmlFontStyles AStyles) {
  ACanvas.Font.Size = HtmlCanvasFontSize(AFontSize);
  ACanvas.Font.Style = static_cast<uint8_t>(((AStyles & kHtmlFontBold) ? fsBold : 0) |
                                            ((AStyles & kHtmlFontItalic) ? fsItalic : 0) |
                                            ((AStyles & kHtmlFontUnderline) ? fsUnderline : 0) |
                                            (AStyles & kHtmlFontWeightMask));
}

// A blank family leaves the canvas with the one set last, which can belong to text drawn earlier.
// Callers that need a certain face resolve it first.
void SetCanvasFontFamily(TCanvas& ACanvas, std::u16string_view AFamily) {
  if (IsBlank(AFamily)) return;
  ACanvas.Font.Family = Utf16ToUtf8(HtmlCanvasFontFamily(AFamily));
}

// The text stands at the top of the box, against its right edge if ARightToLeft and against its
// left edge otherwise. The flag does nothing but pick that edge, and the vertical position has to
// be worked into ABox beforehand.
void FillTextInBox(TCanvas& ACanvas, const TRectF& ABox, std::u16string_view AText, bool ARightToLeft) {
  ACanvas.FillText(ABox, Utf16ToUtf8(AText), false, 1, ARightToLeft ? taTrailing : taLeading, taLeading);
}

bool SameFamilyText(std::u16string_view a, std::u16string_view b) { return SameAsciiText(a, b); }

// Moves the pen by the advance (leftwards for right-to-left); true once it reaches the far edge.
bool AdvancePen(float& AX, float AAdvance, bool ARightToLeft, const TRectF& ARect) {
  if (ARightToLeft) {
    AX -= AAdvance;
    return AX <= ARect.Left;
  }
  AX += AAdvance;
  return AX >= ARect.Right;
}

// The horizontal span of the boxes drawn, for one strike-through over all of them.
struct TDrawnSpan {
  // Lo and Hi mean nothing until Any is set; without the flag the initial 0 would pull Lo to the
  // canvas's edge. Boxes from 40 to 60 and from 60 to 85 give a span of 40 to 85.
  float Lo = 0, Hi = 0;
  bool Any = false;
  void Add(const TRectF& ABox) {
    Lo = Any ? std::min(Lo, ABox.Left) : ABox.Left;
    Hi = Any ? std::max(Hi, ABox.Right) : ABox.Right;
    Any = true;
  }
};
bool NearlyEqual(float a, float b, float ATolerance) { return Near(a, b, ATolerance); }

}  // namespace zef::html::detail_textpaint

using namespace zef::html::detail_textpaint;

// Tells whether B can be drawn as the direct continuation of A in one run. The order of the
// arguments matters, since source offsets and the gap are measured from A's end to B's start.
// Whatever changes the look, the shaping or the reading order has to agree.
bool CanMergeTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B) {
  if (A.Kind != mlrText || B.Kind != mlrText || A.Text.empty() || B.Text.empty()) return false;
  if (!NearlyEqual(A.Style().FontSize, B.Style().FontSize, 0.05f) || A.Style().FontStyles != B.Style().FontStyles ||
      !SameFamilyText(A.Style().FontFamily, B.Style().FontFamily) || A.Style().FontColor != B.Style().FontColor ||
      A.Style().StrikeThrough != B.Style().StrikeThrough)
    return false;
  if (!NearlyEqual(A.Style().LineHeight, B.Style().LineHeight, 0.05f) ||
      !NearlyEqual(A.Style().LetterSpacing, B.Style().LetterSpacing, 0.05f))
    return false;
  // Joined text is ordered and shaped as one piece, so parts that differ in direction, embedding
  // or whitespace handling have to stay apart.
  if (A.TextDirection != B.TextDirection || A.UnicodeBidiKind != B.UnicodeBidiKind || A.BidiLevel != B.BidiLevel ||
      A.EmbeddingLevelHint != B.EmbeddingLevelHint || A.BidiContextDepth != B.BidiContextDepth ||
      A.PreserveWhitespace != B.PreserveWhitespace || A.HasBidiControls != B.HasBidiControls ||
      A.NeedsComplexShaping != B.NeedsComplexShaping)
    return false;
  if (!SameFamilyText(A.Shaping.Script(), B.Shaping.Script()) ||
      !SameFamilyText(A.Shaping.Family(), B.Shaping.Family()) || A.Shaping.Signature() != B.Shaping.Signature())
    return false;
  // Whitespace and tab stops have their own ways of being drawn or skipped, which they would lose
  // inside a word.
  if (A.IsCollapsibleWhitespace || B.IsCollapsibleWhitespace || A.IsTabStop || B.IsTabStop) return false;
  // A kept tab's advance is its token's width, which text drawn through it would lose.
  if (A.Text.View().find(u'\t') != std::u16string_view::npos || B.Text.View().find(u'\t') != std::u16string_view::npos)
    return false;
  if (A.SourceNodeId != B.SourceNodeId) return false;
  // B must begin where A ends in the source: offset 10 and length 5 ask for an offset of 15, so
  // the merged token still covers one unbroken range. The sum is made in 64 bits so that it cannot
  // overflow. A node id of 0 skips this test.
  if (A.SourceNodeId != 0 && int64_t(A.SourceTextOffset) + A.SourceTextLength != B.SourceTextOffset) return false;
  if (!SameFamilyText(A.Style().LinkHref, B.Style().LinkHref)) return false;
  if (!NearlyEqual(A.Rect.Top, B.Rect.Top, 0.5f) || !NearlyEqual(A.Rect.Bottom, B.Rect.Bottom, 0.5f)) return false;
  const float gap = B.Rect.Left - A.Rect.Right;
  // Half a pixel of overlap is allowed for rounding. The widest gap is 0.75 of the larger font
  // size but no less than 6 px: 12 px at size 16, and 6 px at size 6, where 0.75 would give 4.5.
  return gap >= -0.5f && gap <= std::max(6.0f, 0.75f * std::max(A.Style().FontSize, B.Style().FontSize));
}

// Works on copies in one pass, comparing each token with the last one put out. The first token of
// a merge keeps its style, source offset, left and top; the input list is left unchanged.
std::vector<THtmlTextLayoutToken> MergeAdjacentTextRuns(const std::vector<THtmlTextLayoutToken>& ATokens) {
  std::vector<THtmlTextLayoutToken> out;
  out.reserve(ATokens.size());
  // The joined text of the last token grows here and is stored once it is whole.
  std::u16string joined;
  bool joining = false;
  // Writes to out.back(), so it has to run before the next token is pushed and once more after the
  // loop; otherwise the text would land in the wrong token or be lost.
  auto settle = [&] {
    if (joining) out.back().Text = THtmlSharedText::Unshared(std::move(joined));
    joined.clear();
    joining = false;
  };
  for (const THtmlTextLayoutToken& t : ATokens) {
    if (!out.empty() && CanMergeTextTokens(out.back(), t)) {
      THtmlTextLayoutToken& last = out.back();
      // Copied at the first join alone. From then on last.Text still holds just the first part,
      // yet the tests made on it for empty text and tabs remain true, since a part that failed
      // them would not have been joined.
      if (!joining) joined = last.Text.Str();
      joining = true;
      joined += t.Text.View();
      // Keeps the source range in step with the text: offset 10 and length 5 joined with a length
      // of 3 covers 10 to 18.
      last.SourceTextLength += t.SourceTextLength;
      last.Rect.Right = std::max(last.Rect.Right, t.Rect.Right);
      last.Rect.Bottom = std::max(last.Rect.Bottom, t.Rect.Bottom);
      last.ClusterCount += t.ClusterCount;
      last.ShapingRunCount += t.ShapingRunCount;
      last.Shaping = last.Shaping.WithSignature(
          HtmlTextDigest(Utf8ToUtf16(last.Shaping.Signature().Hex() + "|" + t.Shaping.Signature().Hex())));
      last.HasComplexClusters = last.HasComplexClusters || t.HasComplexClusters;
      last.NeedsComplexShaping = last.NeedsComplexShaping || t.NeedsComplexShaping;
    } else {
      settle();
      out.push_back(t);
    }
  }
  settle();
  return out;
}

// 0 stands for no clipping, and LayoutHtmlCellTextTokens picks its layout call by it. A cell that
// hides its overflow but has no positive height is laid out in full.
float HtmlCellClipHeight(const THtmlLayoutCell& ACell, float AHeight) {
  return ACell.OverflowHidden && AHeight > 0 ? AHeight : 0;
}

// AHeight is an output; it is cleared first so that a cell without paragraphs reports 0 and not
// the caller's old value.
std::vector<THtmlTextLayoutToken> LayoutHtmlCellTextTokens(IHtmlTextLayoutMetrics* AMetrics,
                                                           const THtmlLayoutCell& ACell, const TRectF& ARect,
                                                           float& AHeight) {
  AHeight = 0;
  const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphs(ACell.Runs);
  if (paragraphs.empty()) return {};
  // A cell without a size of its own is laid out at 13.
  const float size = ACell.FontSize > 0 ? ACell.FontSize : 13;
  const float clip = HtmlCellClipHeight(ACell, ARect.Height());
  const THtmlTextFlowExclusions none;
  if (clip > 0) {
    // The clipped layout can report where it broke off. That place is not passed on, so the caller
    // receives just the tokens that were laid out.
    bool hasBreak = false;
    THtmlTextLayoutBreakToken breakToken;
    return LayoutHtmlParagraphs(AMetrics, paragraphs, ARect, ACell.FontFamily, ACell.FontColor, ACell.Align, none,
                                AHeight, size, 0, ACell.LineHeight, clip, hasBreak, breakToken, false, {});
  }
  return LayoutHtmlParagraphs(AMetrics, paragraphs, ARect, ACell.FontFamily, ACell.FontColor, ACell.Align, none,
                              AHeight, size, 0, ACell.LineHeight);
}

// Gives the band in which a token's glyphs are drawn, which can differ from its line box. Drawing,
// the overflow clip and the underline between words all use it, so they agree on the height.
// Pictures, empty text, and tokens without a font size or height get their rectangle back
// unchanged.
TRectF HtmlTextTokenInkRect(const THtmlTextLayoutToken& AToken) {
  TRectF r = AToken.Rect;
  if (AToken.Kind != mlrText || AToken.Text.empty() || !(AToken.Style().FontSize > 0) || !(r.Height() > 0)) return r;
  const std::u16string family = ResolveTextFontFamily(AToken.Style().FontFamily, AToken.Text);
  const float size = AToken.Style().FontSize;
  // The great width keeps the text from wrapping, so the result is the height of a single line.
  const float h = MeasureHtmlTextHeight(nullptr, AToken.Text, AToken.Style().FontStyles, family, 10000, size);
  // The measured height is centred on the line, whether it is smaller or larger: 20 px of text in
  // a line from 100 to 130 stands from 105 to 125.
  if (h < r.Height() - 0.05f || h > r.Height() + 0.05f) {
    const float mid = (r.Top + r.Bottom) / 2;
    r.Top = mid - h / 2;
    r.Bottom = mid + h / 2;
  }
  // Over an installed face the text stands on its baseline a whole number of pixels down its box:
  // the face's rounded ascent below the box's top and the floored half of the leading, as a
  // browser puts it; centring the engine's unrounded ascent and descent in the box would drop
  // it a pixel at some sizes (Arial at 16 px).
  if (THtmlFaceLine line; InstalledFaceLine(family, size, line)) {
    const float ascent = MeasureHtmlTextAscent(AToken.Text, AToken.Style().FontStyles, family, size);
    // In a box from 100 to 124 with a face of ascent 15 and descent 4, this is 15 + 2 = 17 and the
    // baseline is 117. If the text itself measures an ascent of 14.5, its band is moved to start
    // at 102.5.
    const float own = line.Ascent + std::floor((AToken.Rect.Height() - line.Ascent - line.Descent) * 0.5f);
    const float shift = std::round(AToken.Rect.Top + own) - ascent - r.Top;
    // A shift without a measured ascent, one that is not finite, or one as large as the font
    // itself is dropped, and the text stays centred.
    if (ascent > 0 && std::isfinite(shift) && std::fabs(shift) < size) {
      r.Top += shift;
      r.Bottom += shift;
    }
  }
  if (AToken.Style().FontStyles & kHtmlFontItalic) {
    // Slanted glyphs lean out past their advance: the room is 2.88 px at size 16 and 2 px at size
    // 10. It is added at the end of the text, so the edge from which drawing starts does not move.
    const float widen = std::max(2.0f, 0.18f * AToken.Style().FontSize);
    if (AToken.TextDirection == mtdRtl)
      r.Left -= widen;
    else
      r.Right += widen;
  }
  return r;
}

// Never returns mtdAuto, so callers can simply compare with mtdRtl.
THtmlTextDirectionKind ShapingRunDirection(const THtmlTextShapingRun& ARun, THtmlTextDirectionKind ADefault) {
  if (ARun.TextDirection != mtdAuto) return ARun.TextDirection;
  return ADefault != mtdAuto ? ADefault : mtdLtr;
}

// Returns indexes into ARuns from left to right as they appear on the line. Each run gets a level,
// and stretches at or above a level are reversed from the highest level down to the lowest odd
// one. In a left-to-right line, runs going L R R L have levels 0 1 1 0 and come out as 0 2 1 3. In
// a right-to-left line, R L R has levels 1 2 1 and becomes 2 1 0.
std::vector<int32_t> VisualShapingRunOrder(const std::vector<THtmlTextShapingRun>& ARuns,
                                           THtmlTextDirectionKind ABaseDirection) {
  const int32_t n = static_cast<int32_t>(ARuns.size());
  std::vector<int32_t> order(n);
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  if (n == 0) return order;
  THtmlTextDirectionKind base = ABaseDirection;
  // With no base direction given, the first run decides; if that is open as well, the line counts
  // as left-to-right.
  if (base == mtdAuto) base = ARuns.front().TextDirection;
  if (base == mtdAuto) base = mtdLtr;
  const int32_t baseLevel = base == mtdRtl ? 1 : 0;
  std::vector<int32_t> levels(n);
  int32_t highest = 0, lowestOdd = 0;
  for (int32_t i = 0; i < n; ++i) {
    const THtmlTextDirectionKind d = ShapingRunDirection(ARuns[i], base);
    // A run against the base direction lies one level deeper, so levels are 0 and 1 in a
    // left-to-right line and 1 and 2 in a right-to-left one.
    const bool raise = (d == mtdRtl && baseLevel % 2 == 0) || (d == mtdLtr && baseLevel % 2 == 1);
    levels[i] = baseLevel + (raise ? 1 : 0);
    highest = std::max(highest, levels[i]);
    if (levels[i] % 2 == 1 && (lowestOdd == 0 || levels[i] < lowestOdd)) lowestOdd = levels[i];
  }
  // With no odd level the highest is 0, so the loop below does not run and the order stays as it
  // was.
  if (lowestOdd == 0) lowestOdd = 1;
  for (int32_t level = highest; level >= lowestOdd; --level) {
    for (int32_t i = 0; i < n;) {
      if (levels[i] < level) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < n && levels[j] >= level) ++j;
      std::reverse(order.begin() + i, order.begin() + j);
      // The levels are turned along with the order, so that they still belong to the same runs
      // when the next lower level is handled.
      std::reverse(levels.begin() + i, levels.begin() + j);
      i = j;
    }
  }
  return order;
}

// Returns false without touching the canvas when the text has no emoji, which leaves the drawing
// to the caller. True means that the text has been dealt with here and must not be drawn again. A
// strike-through is left to the caller.
bool DrawTextWithEmojiRuns(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText, THtmlFontStyles AStyles,
                           std::u16string_view AFamily, TAlphaColor AColor, THtmlTextDirectionKind ADirection,
                           float AFontSize, float ALetterSpacing) {
  if (!ACanvas) return false;
  const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(AText);
  if (std::none_of(runs.begin(), runs.end(), [](const TEmojiTextRun& r) { return r.Kind == etrEmoji; })) return false;
  TCanvas& c = *ACanvas;
  SetCanvasFontSizeAndStyle(c, AFontSize, AStyles);
  SetCanvasFontFamily(c, AFamily);
  c.Fill.Kind = bkSolid;
  c.Fill.Color = AColor;
  // The images hold the colour font's whole glyph cell, as wide as its advance, centred on the
  // cell's middle, which lies where the middle of a Latin face's ascent and descent does; like
  // the browser, it may stand out of a short line.
  const float e = EmojiAdvanceForFontSize(AFontSize);
  // An emoji taller than its line reaches out evenly above and below: 24 px in a line from 100 to
  // 120 starts at 98 and ends at 122.
  const float emojiTop = ARect.Top + (ARect.Height() - e) / 2;
  const bool rtl = ADirection == mtdRtl;
  float x = rtl ? ARect.Right : ARect.Left;
  const int32_t n = static_cast<int32_t>(runs.size());
  for (int32_t k = 0; k < n; ++k) {
    const TEmojiTextRun& run = runs[rtl ? n - 1 - k : k];
    const bool emoji = run.Kind == etrEmoji;
    // The text between emoji is set in the family its own characters pick, as it is measured.
    if (!emoji) SetCanvasFontFamily(c, ResolveTextFontFamily(AFamily, run.Text));
    const float w = emoji ? EmojiAdvanceForFontSize(AFontSize)
                          : MeasureHtmlTextWidth(nullptr, run.Text, AStyles, AFamily, AFontSize, ALetterSpacing);
    const TRectF box = rtl ? TRectF{x - w, ARect.Top, x, ARect.Bottom} : TRectF{x, ARect.Top, x + w, ARect.Bottom};
    bool drawn = false;
    if (emoji)
      drawn = TEmojiImageRenderer::TryDrawCluster(ACanvas, run.Text,
                                                  TRectF{box.Left, emojiTop, box.Left + e, emojiTop + e}, 1);
    // An emoji whose image cannot be drawn is set as text in the same box, so the pen moves on by
    // the same width either way.
    if (!drawn) FillTextInBox(c, box, run.Text, rtl);
    // Once the pen has reached the far edge, the remaining runs would lie outside the rectangle.
    if (AdvancePen(x, w + ALetterSpacing, rtl, ARect)) break;
  }
  return true;
}

// Saves the canvas because it changes the stroke, which the text calls around it do not set again.
void DrawHtmlStrikeThrough(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, float AFontSize) {
  if (!ACanvas || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return;
  TCanvas& c = *ACanvas;
  const int32_t saved = c.Save();
  c.Stroke.Kind = bkSolid;
  c.Stroke.Color = AColor;
  c.Stroke.Dash = sdSolid;
  // A line of 1 px up to font size 14, then growing with the text: 2 px at size 28.
  c.Stroke.Thickness = std::max(1.0f, AFontSize / 14);
  // Slightly below the middle: in a band from 100 to 120 the line lies at 111.
  const float y = ARect.Top + 0.55f * ARect.Height();
  c.DrawLine({ARect.Left, y}, {ARect.Right, y}, 1);
  c.Restore(saved);
}

// Takes the first way that suits the text: emoji runs, clusters placed one by one for letter
// spacing, or one fill of the whole text. In all of them ARect's top is the top of the glyphs, so
// the caller has to place the band beforehand.
void DrawHtmlTextRun(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText, THtmlFontStyles AStyles,
                     std::u16string_view AFamily, TAlphaColor AColor, bool AStrikeThrough,
                     THtmlTextDirectionKind ADirection, float AFontSize, float ALetterSpacing) {
  if (!ACanvas) return;
  TCanvas& c = *ACanvas;
  SetCanvasFontSizeAndStyle(c, AFontSize, AStyles);
  c.Fill.Kind = bkSolid;
  c.Fill.Color = AColor;
  const std::u16string family = ResolveTextFontFamily(AFamily, AText);
  SetCanvasFontFamily(c, family);
  // The family is passed on unresolved, because the emoji path resolves it afresh for each stretch
  // of text between the images.
  if (DrawTextWithEmojiRuns(ACanvas, ARect, AText, AStyles, AFamily, AColor, ADirection, AFontSize, ALetterSpacing)) {
    if (AStrikeThrough) DrawHtmlStrikeThrough(ACanvas, ARect, AColor, AFontSize);
    return;
  }
  // Text of direction mtdAuto counts as left-to-right here and starts at the left edge.
  const bool rtl = ADirection == mtdRtl;
  // A single cluster has no gap in it, so spacing would change nothing and the plain fill below
  // does.
  if (ALetterSpacing != 0 && GraphemeClusterCount(AText) > 1) {
    const std::vector<std::u16string> clusters = SplitGraphemeClusters(AText);
    // Measured in the family that is now set on the canvas, so the advances belong to the face
    // that is drawn.
    const std::vector<float> advances = MeasureHtmlClusterAdvances(nullptr, AText, AStyles, Utf8ToUtf16(c.Font.Family),
                                                                   ADirection, AFontSize, ALetterSpacing);
    // The two lists are indexed together below, so nothing is drawn if their sizes differ.
    if (advances.size() != clusters.size()) return;
    const int32_t n = static_cast<int32_t>(clusters.size());
    TDrawnSpan span;
    // The measured spacing lies between clusters, so a cluster's share of the advances starts
    // with the gap before it: each cluster is placed against the far end of its share (where its
    // advance ends), left to right in logical order, and from the right edge in logical order for
    // right-to-left text, whose first cluster is the rightmost.
    float x = rtl ? ARect.Right : ARect.Left;
    for (int32_t i = 0; i < n; ++i) {
      // The advances are running totals, and the difference of two is one cluster's share: 10, 22
      // and 31 give widths of 10, 12 and 9.
      const float width = i == 0 ? advances[0] : advances[i] - advances[i - 1];
      // The extra 2 px lie behind the pen, away from the edge the cluster is set against, so they
      // give room without moving it.
      const TRectF box = rtl ? TRectF{x - width, ARect.Top, x + 2, ARect.Bottom}
                             : TRectF{x - 2, ARect.Top, x + width, ARect.Bottom};
      // The negated flag sets the cluster against the far end of its box: the right one for
      // left-to-right text, the left one for right-to-left text.
      FillTextInBox(c, box, clusters[i], !rtl);
      span.Add(box);
      if (AdvancePen(x, width, rtl, ARect)) break;
    }
    if (AStrikeThrough && span.Any)
      DrawHtmlStrikeThrough(ACanvas, TRectF{span.Lo, ARect.Top, span.Hi, ARect.Bottom}, AColor, AFontSize);
    return;
  }
  FillTextInBox(c, ARect, AText, rtl);
  if (AStrikeThrough) DrawHtmlStrikeThrough(ACanvas, ARect, AColor, AFontSize);
}

// Draws one token in its ink band. Simple text goes to DrawHtmlTextRun whole; text that needs
// shaping is split into runs, each with its own family, direction and width, which are drawn side
// by side from the token's starting edge.
void DrawHtmlTextLayoutToken(TCanvas* ACanvas, const THtmlTextLayoutToken& AToken) {
  if (!ACanvas || AToken.IsCollapsibleWhitespace || AToken.IsTabStop || AToken.Text.empty()) return;
  // A kept tab shows nothing: its advance is its token's width.
  const std::u16string_view text = AToken.Text.View();
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u'\t'; })) return;
  const TRectF rect = HtmlTextTokenInkRect(AToken);
  std::vector<THtmlTextShapingRun> runs;
  if (AToken.NeedsComplexShaping || AToken.ShapingRunCount > 1)
    runs = BuildHtmlTextShapingRuns(AToken.Text, AToken.Style().FontFamily, AToken.TextDirection);
  // Holds for simple tokens and also when the split yields nothing, so the text is still drawn in
  // one piece.
  if (runs.empty()) {
    DrawHtmlTextRun(ACanvas, rect, AToken.Text, AToken.Style().FontStyles, AToken.Style().FontFamily,
                    AToken.Style().FontColor, AToken.Style().StrikeThrough, AToken.TextDirection,
                    AToken.Style().FontSize, AToken.Style().LetterSpacing);
    return;
  }
  TCanvas& c = *ACanvas;
  const bool rtl = AToken.TextDirection == mtdRtl;
  float x = rtl ? rect.Right : rect.Left;
  TDrawnSpan span;
  // From the right edge the visual order is taken from its right end, so that the rightmost run
  // is drawn first; taking it from the left would mirror the line.
  std::vector<int32_t> order = VisualShapingRunOrder(runs, AToken.TextDirection);
  // For runs going R L R the visual order is 2 1 0; reversed it is 0 1 2, and the first run stands
  // at the right edge.
  if (rtl) std::reverse(order.begin(), order.end());
  for (const int32_t index : order) {
    const THtmlTextShapingRun& run = runs[index];
    // An empty run would still add its 2 px box to the span of the strike-through.
    if (run.Text.empty()) continue;
    // Set again for each run, since drawing the one before may have left another family on the
    // canvas.
    SetCanvasFontSizeAndStyle(c, AToken.Style().FontSize, AToken.Style().FontStyles);
    if (!IsBlank(run.FontFamily))
      SetCanvasFontFamily(c, run.FontFamily);
    else
      SetCanvasFontFamily(c, ResolveTextFontFamily(AToken.Style().FontFamily, run.Text));
    c.Fill.Kind = bkSolid;
    c.Fill.Color = AToken.Style().FontColor;
    const THtmlTextDirectionKind runDirection = ShapingRunDirection(run, AToken.TextDirection);
    const bool runRtl = runDirection == mtdRtl;
    // Read back from the canvas so that the width is measured in the face just chosen, whichever
    // branch chose it.
    const std::u16string family = Utf8ToUtf16(c.Font.Family);
    // A run with complex shaping is filled in one piece without letter spacing, so its width is
    // measured without it too.
    const float w =
        MeasureHtmlTextRunsWidth(nullptr, run.Text, AToken.Style().FontStyles, family, runDirection,
                                 AToken.Style().FontSize, run.NeedsComplexShaping ? 0 : AToken.Style().LetterSpacing);
    const TRectF box = rtl ? TRectF{x - w - 2, rect.Top, x, rect.Bottom} : TRectF{x, rect.Top, x + w + 2, rect.Bottom};
    if (run.ScriptTag == u"emoji") {
      DrawTextWithEmojiRuns(ACanvas, box, run.Text, AToken.Style().FontStyles, family, AToken.Style().FontColor,
                            runDirection, AToken.Style().FontSize, 0);
    } else if (run.NeedsComplexShaping) {
      FillTextInBox(c, box, run.Text, runRtl);
    } else {
      // Told not to strike: one line is drawn across all the runs at the end, without breaks
      // between them.
      DrawHtmlTextRun(ACanvas, box, run.Text, AToken.Style().FontStyles, family, AToken.Style().FontColor, false,
                      runDirection, AToken.Style().FontSize, AToken.Style().LetterSpacing);
    }
    span.Add(box);
    // Both directions advance by the run's width; the 2 px of the box are slack for overhang.
    if (AdvancePen(x, w, rtl, rect)) break;
  }
  // The span covers just the runs drawn before the pen reached the edge, so the line ends with
  // them.
  if (AToken.Style().StrikeThrough && span.Any)
    DrawHtmlStrikeThrough(ACanvas, TRectF{span.Lo, rect.Top, span.Hi, rect.Bottom}, AToken.Style().FontColor,
                          AToken.Style().FontSize);
}
