// Line boxes beside floats, tab stops, and the commit of a line: trimming, alignment,
// justification, the height limit and placement on a common baseline.
#include <algorithm>
#include <utility>
#include <cmath>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"

using namespace html_layout_core;

namespace {

// Both comparisons are strict, so a rectangle that only touches the band does not count: one with
// its bottom at 40 no longer narrows a line whose top is 40.
bool Overlaps(const TRectF& ARect, float ATop, float AHeight) {
  return ATop < ARect.Bottom && ATop + AHeight > ARect.Top;
}


}  // namespace

// The rectangles that reach furthest inward on each side set the edges. Where left and right ones
// meet, the result may have its right before its left; CommitHtmlLine clamps the width it takes
// from it.
TRectF ResolveLineBounds(const TRectF& AContentRect, bool AFirstLine, const THtmlTextFlowExclusions& AExclusions,
                         float ATop, float AHeight, float ATextIndent) {
  float left = AContentRect.Left, right = AContentRect.Right;
  for (const TRectF& r : AExclusions.LeftRects)
    if (Overlaps(r, ATop, AHeight)) left = std::max(left, r.Right);
  for (const TRectF& r : AExclusions.RightRects)
    if (Overlaps(r, ATop, AHeight)) right = std::min(right, r.Left);
  if (AFirstLine && ATextIndent != 0) {
    const float contentWidth = AContentRect.Right - AContentRect.Left;
    // A large indent leaves at least 12 for text: content 0 to 100 with an indent of 200 gives
    // min(88, 0 + min(88, 200)) = 88. A negative indent passes both caps and moves the start
    // outward.
    left = std::min(right - 12, left + std::min(std::max(0.0f, contentWidth - 12), ATextIndent));
  }
  return {left, ATop, right, ATop + AHeight};
}

// The nearest bottom among the overlapping rectangles, not the lowest: with bottoms at 40 and 60 a
// line at 10 gets 40, and may then fit beside the other one. An overlapping bottom lies below
// ATop, so a result equal to ATop means that nothing is in the way.
float NextExclusionBottom(const THtmlTextFlowExclusions& AExclusions, float ATop, float AHeight) {
  bool found = false;
  float bottom = 0;
  for (const auto* rects : {&AExclusions.LeftRects, &AExclusions.RightRects})
    for (const TRectF& r : *rects)
      if (Overlaps(r, ATop, AHeight) && (!found || r.Bottom < bottom)) {
        bottom = r.Bottom;
        found = true;
      }
  return found ? std::max(ATop, bottom) : ATop;
}

bool HasExclusionInBand(const THtmlTextFlowExclusions& AExclusions, float ATop, float AHeight) {
  for (const auto* rects : {&AExclusions.LeftRects, &AExclusions.RightRects})
    for (const TRectF& r : *rects)
      if (Overlaps(r, ATop, AHeight)) return true;
  return false;
}

float DefaultTabAdvance(float AX, float AInterval) {
  const float c = std::max(8.0f, AInterval);
  // The distance to the next multiple of the interval: at 30 with an interval of 48 it is 18.
  // Exactly on a multiple it is a whole interval, and so it is within half a unit before one, so
  // that a tab never becomes nearly invisible here.
  const float distance = c - (AX - std::floor(AX / c) * c);
  return distance < 0.5f ? c : distance;
}

// Returns a position, where DefaultTabAdvance returns a distance. A tab's own position counts only
// while it lies ahead of AX; once the text has passed it, the regular interval takes over.
float NextTabStopX(float AX, float ATabPosition, float AInterval) {
  if (ATabPosition > AX + 0.5f) return ATabPosition;
  return AX + DefaultTabAdvance(AX, AInterval);
}

// The position is one-based, so that 0 can mean none. The first point or comma counts, whichever
// it is: "12.5" gives 3 and "1,234.5" gives 2.
int32_t DecimalSeparatorPos(std::u16string_view AText) {
  const size_t dot = AText.find(u'.'), comma = AText.find(u',');
  const size_t p = std::min(dot, comma);
  return p == std::u16string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

// Sums the tokens after the tab up to the next tab or the end of the line. It relies on token
// widths that are already set and changes none of them.
THtmlTabSegment MeasureTabSegment(const std::vector<THtmlTextLayoutToken>& ALineTokens, size_t ATabIndex) {
  THtmlTabSegment s;
  size_t i = ATabIndex + 1;
  for (; i < ALineTokens.size() && !ALineTokens[i].IsTabStop; ++i) {
    const THtmlTextLayoutToken& t = ALineTokens[i];
    const float w = t.Rect.Width();
    s.SegmentWidth += w;
    if (s.FoundDecimal) continue;
    const int32_t p = t.Kind == mlrText ? DecimalSeparatorPos(t.Text) : 0;
    if (p > 0) {
      // Tokens before the one with the separator count whole, this one only up to it: for "12.5"
      // the measured part is "12".
      s.WidthBeforeDecimal +=
          MeasureWidth(std::u16string_view(t.Text).substr(0, p - 1), t.Style().FontStyles, t.Style().FontFamily,
                       t.TextDirection, t.Style().FontSize, t.Style().LetterSpacing);
      s.FoundDecimal = true;
    } else {
      s.WidthBeforeDecimal += w;
    }
  }
  // True when no other tab follows, so text added to the line would join this segment;
  // MeasureLineWidthWith depends on it.
  s.ReachesLineEnd = i >= ALineTokens.size();
  if (!s.FoundDecimal) s.WidthBeforeDecimal = s.SegmentWidth;
  return s;
}

float TabAlignedStartX(THtmlEditorTabAlignment AAlignment, THtmlTextDirectionKind ADirection, float AStopX,
                       float ASegmentWidth, float AWidthBeforeDecimal) {
  switch (AAlignment) {
    case hetaCenter: return AStopX - ASegmentWidth * 0.5f;
    case hetaRight: return AStopX - ASegmentWidth;
    case hetaDecimal:
      // With the stop at 200, a segment of 50 and 30 of it before the separator, the start is 170
      // left to right and 180 right to left, where the 20 after the separator are what ends at the
      // stop.
      return ADirection == mtdRtl ? AStopX - (ASegmentWidth - AWidthBeforeDecimal) : AStopX - AWidthBeforeDecimal;
    default: return AStopX;
  }
}

void ResetHtmlLineState(THtmlLineState& ALine) {
  ALine.Tokens.clear();
  ALine.Width = ALine.Height = ALine.Ascent = ALine.Descent = 0;
  ALine.HasPendingBreak = false;
  ALine.PendingBreak = {};
  ALine.TabTokens = 0;
}

// Tabs are settled in token order, because the position at each tab depends on the final widths of
// those before it.
void ApplyLineTabStops(THtmlLineState& ALine, THtmlTextDirectionKind ADirection) {
  float x = 0;
  for (size_t i = 0; i < ALine.Tokens.size(); ++i) {
    THtmlTextLayoutToken& t = ALine.Tokens[i];
    if (!t.IsTabStop) {
      x += t.Rect.Width();
      continue;
    }
    const float stop = NextTabStopX(x, t.TabPositionPx(), std::max(8.0f, t.TabIntervalPx()));
    const THtmlTabSegment s = MeasureTabSegment(ALine.Tokens, i);
    // A segment too wide for the room before its stop gives the tab no width: at 100, with a stop
    // at 150 and a right-aligned segment of 80, the start would be 70, so the text simply goes on
    // from 100.
    const float width = std::max(0.0f, TabAlignedStartX(t.TabAlignment, ADirection, stop, s.SegmentWidth,
                                                        s.WidthBeforeDecimal) - x);
    // The line takes the difference between new and old width, so this must come before the
    // token's rectangle is changed.
    ALine.Width += width - t.Rect.Width();
    t.Rect.Right = t.Rect.Left + width;
    x += width;
  }
}

// The width the line would have with one more piece of text, leaving the line as it is. Without
// tabs the running width is enough; with them the positions are worked out again, since the new
// piece can shift text already standing after the last tab.
float MeasureLineWidthWith(const THtmlLineState& ALine, bool AIsText, std::u16string_view AText,
                           THtmlFontStyles AStyles, std::u16string_view AFamily, THtmlTextDirectionKind ADirection,
                           float AWidth, float AFontSize, float ALetterSpacing) {
  float x = 0;
  const THtmlTextDirectionKind direction =
      ALine.TabTokens > 0 ? ResolveParagraphDirection(ALine.Tokens, ADirection) : ADirection;
  for (size_t i = 0; i < ALine.Tokens.size(); ++i) {
    if (ALine.TabTokens == 0) {
      x = ALine.Width;
      break;
    }
    const THtmlTextLayoutToken& t = ALine.Tokens[i];
    if (!t.IsTabStop) {
      x += t.Rect.Width();
      continue;
    }
    const float stop = NextTabStopX(x, t.TabPositionPx(), std::max(8.0f, t.TabIntervalPx()));
    THtmlTabSegment s = MeasureTabSegment(ALine.Tokens, i);
    if (s.ReachesLineEnd) {
      // For a right-aligned stop at 200, 30 already after the tab and a new piece of 20, the
      // segment becomes 50 and starts at 150; the 30 and the 20 then bring the result to exactly
      // 200.
      s.SegmentWidth += AWidth;
      if (!s.FoundDecimal) {
        const int32_t p = AIsText ? DecimalSeparatorPos(AText) : 0;
        if (p > 0) {
          s.WidthBeforeDecimal +=
              MeasureWidth(AText.substr(0, p - 1), AStyles, AFamily, ADirection, AFontSize, ALetterSpacing);
          s.FoundDecimal = true;
        } else {
          s.WidthBeforeDecimal += AWidth;
        }
      }
    }
    // Never goes back before x, which matches the zero width ApplyLineTabStops gives a tab in the
    // same case.
    x = std::max(x, TabAlignedStartX(t.TabAlignment, direction, stop, s.SegmentWidth, s.WidthBeforeDecimal));
  }
  // Lines break by the advances alone: an italic's slant past its last advance does not count.
  return x + AWidth;
}

// ---- commit -------------------------------------------------------------------------------

float DefaultHtmlLineHeight(float ASize) { return ASize <= 0 ? 15.6f : std::max(1.0f, ASize * 1.2f); }

// Half a default line: 9.6 for size 16. Raising the size to 1 first keeps a zero size from taking
// the 15.6 fallback, so it ends at the minimum of 2.
float HtmlParagraphGap(float ASize) { return std::max(2.0f, DefaultHtmlLineHeight(std::max(1.0f, ASize)) * 0.5f); }

float EffectiveHtmlLineHeight(const THtmlLineFlow& AFlow, float AHeight) {
  if (AHeight > 0) return AHeight;
  if (AFlow.LineHeight > 0) return AFlow.LineHeight;
  return DefaultHtmlLineHeight(AFlow.DefaultFontSize);
}

void TrimTrailingCollapsibleTokens(THtmlLineState& ALine) {
  // White space at the end of a line goes, also before the break that ends it.
  if (!ALine.Tokens.empty() && ALine.Tokens.back().IsStructuralBreak && ALine.Tokens.back().Rect.Width() <= 0 &&
      ALine.Tokens.size() >= 2 && ALine.Tokens[ALine.Tokens.size() - 2].IsCollapsibleWhitespace) {
    // The break is set aside while the spaces before it are trimmed and then put back, so it stays
    // the last token.
    THtmlTextLayoutToken brk = std::move(ALine.Tokens.back());
    ALine.Tokens.pop_back();
    TrimTrailingCollapsibleTokens(ALine);
    ALine.Tokens.push_back(std::move(brk));
    return;
  }
  while (!ALine.Tokens.empty() && ALine.Tokens.back().IsCollapsibleWhitespace) {
    THtmlTextLayoutToken& t = ALine.Tokens.back();
    const float advance = t.Rect.Width();
    ALine.Width = std::max(0.0f, ALine.Width - advance);
    float collapsed = advance;
    // A collapsed space may stand for more source characters than it shows: an advance of 4 for
    // one character out of 3 in the source counts as 12.
    if (!t.Text.empty() && t.SourceTextLength > static_cast<int32_t>(t.Text.size()))
      collapsed = advance * static_cast<float>(t.SourceTextLength) / static_cast<float>(t.Text.size());
    if (ALine.Tokens.size() >= 2) {
      THtmlTextLayoutToken& p = ALine.Tokens[ALine.Tokens.size() - 2];
      // The preceding token takes over the source range only if it is text of the same node and
      // ends exactly where the space begins; otherwise its range would cover characters that are
      // not its own.
      if (p.Kind == mlrText && p.SourceNodeId != 0 && p.SourceNodeId == t.SourceNodeId &&
          static_cast<int64_t>(p.SourceTextOffset) + p.SourceTextLength == t.SourceTextOffset) {
        p.SourceTextLength += t.SourceTextLength;
        p.CollapsedTrailingWidth += collapsed;
      }
      ALine.Tokens.pop_back();
      continue;
    }
    // The only token left stays, so its source position is kept, though the line no longer counts
    // its width. Its rectangle still holds the advance, so only the excess is recorded: 12 - 4 =
    // 8. The loop must end here, as nothing was removed.
    t.CollapsedTrailingWidth = std::max(0.0f, collapsed - advance);
    break;
  }
}

// Kept spaces and tabs where a line wraps hang past its end: they stand after its last word but take
// no part in its alignment. Before a forced break they stay.
static float HangingPreservedSpaceWidth(const THtmlLineState& ALine) {
  float hang = 0;
  for (size_t i = ALine.Tokens.size(); i-- > 0;) {
    const THtmlTextLayoutToken& t = ALine.Tokens[i];
    if (t.Kind != mlrText || !t.PreserveWhitespace || t.IsStructuralBreak || t.Text.empty() ||
        t.Text.View().find_first_not_of(u" \t") != std::u16string_view::npos)
      break;
    hang += t.Rect.Width();
  }
  return hang;
}

// Returns false only when the line would pass the height limit: nothing has then gone to the
// output and Y is unchanged, but the line keeps its tokens, already trimmed and with tabs applied.
// An empty line succeeds without moving Y or using up the first-line indent.
bool CommitHtmlLine(THtmlLineFlow& AFlow, bool AIsLastLine) {
  THtmlLineState& line = AFlow.Line;
  if (line.Tokens.empty()) {
    ResetHtmlLineState(line);
    return true;
  }
  TrimTrailingCollapsibleTokens(line);
  if (line.Tokens.empty()) {
    ResetHtmlLineState(line);
    return true;
  }
  const THtmlTextDirectionKind direction = ResolveParagraphDirection(line.Tokens, AFlow.ParagraphDirection);
  // Tabs change the line's width, so they come before the alignment and justification that compare
  // it with the room.
  ApplyLineTabStops(line, direction);
  const TRectF box = ResolveLineBounds(AFlow.ContentRect, AFlow.FirstLine, AFlow.Exclusions, AFlow.Y,
                                       EffectiveHtmlLineHeight(AFlow, line.Height), AFlow.TextIndent);
  const float available = std::max(20.0f, box.Width());
  // Lines are aligned in the box they have: the floor above only keeps a word on a line.
  const float room = std::max(0.0f, box.Width());
  THtmlTextAlign align = AFlow.TextAlign;
  if (align == mtaAuto) align = direction == mtdRtl ? mtaRight : mtaLeft;
  ResolveBidiLevels(line.Tokens, direction);
  const std::vector<int32_t> order = HtmlVisualOrder(line.Tokens, direction);
  float extra = 0;
  if (align == mtaJustify && !AIsLastLine) {
    const int32_t gaps = CountCollapsibleWhitespaceTokens(line.Tokens);
    // With a room of 300, a width of 270 and 3 gaps, each gap grows by 10.
    if (gaps > 0) extra = std::max(0.0f, room - line.Width) / static_cast<float>(gaps);
  }
  // For a right-aligned width of 120 with 10 of hanging spaces in a room of 200, the start is 90:
  // the words end at 200 and the spaces run on to 210.
  const float aligned = line.Width - (AIsLastLine || align == mtaLeft ? 0 : HangingPreservedSpaceWidth(line));
  float startX = box.Left;
  if (align == mtaCenter) startX += std::max(0.0f, (room - aligned) * 0.5f);
  else if (align == mtaRight) startX += std::max(0.0f, room - aligned);
  // Never less than ascent plus descent, so a small line height cannot make the line shorter than
  // its contents.
  const float committed = std::max(EffectiveHtmlLineHeight(AFlow, line.Height), line.Ascent + line.Descent);
  // A limit of zero or less means none; the 0.05 absorbs rounding in the summed heights. On a
  // stop, Height covers the lines committed so far.
  if (AFlow.MaxHeight > 0 && AFlow.Y - AFlow.ContentRect.Top + committed > AFlow.MaxHeight + 0.05f) {
    AFlow.HasBreak = line.HasPendingBreak;
    if (line.HasPendingBreak) AFlow.BreakToken = line.PendingBreak;
    AFlow.Height = std::max(0.0f, AFlow.Y - AFlow.ContentRect.Top);
    return false;
  }
  // Spare height is split evenly above and below: with 24 committed, ascent 12 and descent 4, the
  // baseline lies 4 + 12 = 16 below Y.
  const float center = std::max(0.0f, (committed - (line.Ascent + line.Descent)) * 0.5f);
  const float baseline = AFlow.Y + center + line.Ascent;
  const int32_t firstToken = static_cast<int32_t>(AFlow.Output.size());
  float pen = startX;
  for (const int32_t index : order) {
    THtmlTextLayoutToken& t = line.Tokens[static_cast<size_t>(index)];
    const float advance = t.Rect.Width(), height = t.Rect.Height();
    const float top = baseline - t.BaselineOffset;
    t.Rect = {pen, top, pen + advance, top + height};
    // PlaceTracedHtmlLines looks heights up by output index, so one is recorded for each token, in
    // the order of output.
    if (AFlow.Trace) AFlow.Trace->TokenHeights.push_back(height);
    t.LineOriginX = box.Left;
    t.LineAvailableWidth = available;
    if (t.Kind == mlrImage) {
      const THtmlTextLayoutTokenItem& item = t.Item();
      t.Rect.Left += item.ImageOffsetX;
      t.Rect.Right += item.ImageOffsetX;
      t.Rect.Top += item.ImageOffsetY;
      t.Rect.Bottom += item.ImageOffsetY;
      // An offset to the right pushes what follows along, one to the left does not pull it back:
      // width 40, offset 5 and margin 8 move the pen by 53.
      pen += advance + std::max(0.0f, item.ImageOffsetX) + item.ImageMarginRight;
    } else {
      pen += advance;
    }
    // A relative offset moves the text or picture only: the pen goes on from where its line put it.
    if (const float shift = t.Style().PaintShift; shift != 0 && t.Kind != mlrFormControl) {
      t.Rect.Left += shift;
      t.Rect.Right += shift;
    }
    // The gap is added after the space's own advance and must be decided before the token is moved
    // away.
    if (extra > 0 && t.Kind == mlrText && t.IsCollapsibleWhitespace) pen += extra;
    // The line is emptied below: its tokens move to the output.
    AppendLayoutToken(AFlow.Output, std::move(t));
  }
  if (AFlow.Trace)
    AFlow.Trace->Steps.push_back(
        {firstToken, static_cast<int32_t>(AFlow.Output.size()), center, line.Ascent, committed});
  AFlow.Y += committed;
  AFlow.FirstLine = false;
  ResetHtmlLineState(line);
  return true;
}

// Sets the lines at a new top from the recorded steps, without measuring or breaking again. Only
// vertical positions change, and the tokens must still be in the order in which the trace was
// taken. Returns the total height.
float PlaceTracedHtmlLines(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextVerticalTrace& ATrace,
                           float AContentTop) {
  // The same sums in the same order as the commit of each line.
  float y = AContentTop;
  for (const THtmlTextVerticalStep& s : ATrace.Steps) {
    if (s.EndToken > s.FirstToken) {
      const float baseline = y + s.Center + s.Ascent;
      for (int32_t k = s.FirstToken; k < s.EndToken; ++k) {
        THtmlTextLayoutToken& t = ATokens[static_cast<size_t>(k)];
        const float top = baseline - t.BaselineOffset;
        t.Rect.Top = top;
        t.Rect.Bottom = top + ATrace.TokenHeights[static_cast<size_t>(k)];
        if (t.Kind == mlrImage) {
          t.Rect.Top += t.Item().ImageOffsetY;
          t.Rect.Bottom += t.Item().ImageOffsetY;
        }
      }
    }
    y += s.Advance;
  }
  return std::max(0.0f, y - AContentTop);
}
