/*
 * Answers questions about a text selection over a list of laid-out tokens: which offset lies under
 * a point, where the caret and highlights go, what a key press does, and which text, styles and
 * source range are covered. It also resizes images by their handles and pairs typed surrogates. A
 * selection is an anchor and an active point, each a token index with a UTF-16 offset. The anchor
 * may come after the active point, so range functions check validity first and then sort the ends
 * with OrderedEnds. No state is kept between calls.
 */
#include "htmlviewer/paint/uHtmlViewerSelection.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "htmlviewer/text/uEmojiCore.h"
#include "platform/rtl/zefRtl.Math.h"

namespace zef::html::detail_selection {

using TTokens = THtmlSelectableTokens;
using TPoint = THtmlTextSelectionPoint;

// Counted in UTF-16 units, the unit of the text offsets throughout.
int32_t TextLength(const THtmlSelectableTextToken& T) { return static_cast<int32_t>(T.Text.size()); }

// IsValidTextSelection does not look at offsets, so they are brought into 0 to length here before
// the text is indexed with them.
int32_t ClampOffset(const THtmlSelectableTextToken& T, int32_t AOffset) {
  return std::clamp(AOffset, 0, TextLength(T));
}

// Lines have no record of their own: tokens whose centres differ by at most 1 are taken as one
// line.
float CentreY(const TRectF& R) { return (R.Top + R.Bottom) / 2; }

// Asks for more than 1 unit of vertical overlap. Tokens at 0 to 20 and 5 to 18 overlap by 13 and
// share a line; 0 to 20 and 19.5 to 40 do not.
bool ShareLine(const TRectF& A, const TRectF& B) { return std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top) > 1; }

// Right and bottom edges are outside, so a point on the border of two touching tokens belongs to
// just one of them.
bool ContainsPoint(const TRectF& R, TPointF P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// Every offset where a cluster starts, and the text's end.
std::vector<int32_t> ClusterBoundaries(std::u16string_view AText) {
  // Starts with 0 even for empty text and rises steadily, which the binary search in TextOffsetAtX
  // needs.
  std::vector<int32_t> b{0};
  for (size_t pos = 0; pos < AText.size();) {
    pos = GraphemeClusterEnd(AText, pos);
    b.push_back(static_cast<int32_t>(pos));
  }
  return b;
}

// At the end of the text this returns the end itself, which MoveVisual reads as "no step left in
// this token".
int32_t NextBoundaryAfter(std::u16string_view AText, int32_t AOffset) {
  for (const int32_t b : ClusterBoundaries(AText))
    if (b > AOffset) return b;
  return static_cast<int32_t>(AText.size());
}

// With boundaries 0, 2 and 3, offset 3 gives 2 and offset 1 gives 0. Offset 0 stays 0, which again
// means that no step is left.
int32_t PreviousBoundaryBefore(std::u16string_view AText, int32_t AOffset) {
  int32_t best = 0;
  for (const int32_t b : ClusterBoundaries(AText))
    if (b < AOffset) best = b;
  return best;
}

// Document order is list order, not position on screen. The outputs must not be the selection's
// own points, as S is read again after AStart is written.
void OrderedEnds(const THtmlTextSelection& S, TPoint& AStart, TPoint& AEnd) {
  const bool swap = CompareTextSelectionPoints(S.Anchor, S.Active) > 0;
  AStart = swap ? S.Active : S.Anchor;
  AEnd = swap ? S.Anchor : S.Active;
}

// The part of token i inside the ordered ends.
void TokenSpan(const TTokens& T, int32_t i, const TPoint& AStart, const TPoint& AEnd, int32_t& AFrom, int32_t& ATo) {
  // With ends (1, 3) and (3, 2), token 1 gives 3 to its length, token 2 is whole and token 3 gives
  // 0 to 2. The span may be empty, so callers test for from < to.
  AFrom = i == AStart.TokenIndex ? ClampOffset(T[i], AStart.TextOffset) : 0;
  ATo = i == AEnd.TokenIndex ? ClampOffset(T[i], AEnd.TextOffset) : TextLength(T[i]);
}

// The tokens that take part in the selection; empty for an invalid one.
std::vector<int32_t> ParticipatingTokens(const TTokens& T, const THtmlTextSelection& S) {
  std::vector<int32_t> r;
  if (!IsValidTextSelection(S, static_cast<int32_t>(T.size()))) return r;
  if (IsCollapsedTextSelection(S)) {
    // A bare caret counts the token it stands in, so style queries have an answer without a range.
    r.push_back(S.Active.TokenIndex);
    return r;
  }
  TPoint start, end;
  OrderedEnds(S, start, end);
  for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
    int32_t from, to;
    TokenSpan(T, i, start, end, from, to);
    // A token touched only at its edge is left out; a selection ending at offset 0 of a token does
    // not mix in that token's style.
    if (from < to) r.push_back(i);
  }
  return r;
}

// Spreads the offsets evenly over the token's width instead of measuring glyphs. For width 100 and
// 4 units, offset 1 lies 25 from the left edge, or 25 from the right edge in right-to-left text.
// TextOffsetAtX divides the width the same way, so the two agree.
float CaretX(const THtmlSelectableTextToken& T, int32_t AOffset) {
  const int32_t n = TextLength(T);
  // Also keeps the division below from dividing by zero.
  if (n == 0) return T.Rect.Left;
  const int32_t o = std::clamp(AOffset, 0, n);
  const float w = T.Rect.Width();
  return T.Direction == mtdRtl ? T.Rect.Right - w * float(o) / float(n) : T.Rect.Left + w * float(o) / float(n);
}

// Right-to-left text begins at its right edge, so its left edge is the end of the text.
int32_t LeftEdgeOffset(const THtmlSelectableTextToken& T) { return T.Direction == mtdRtl ? TextLength(T) : 0; }
int32_t RightEdgeOffset(const THtmlSelectableTextToken& T) { return T.Direction == mtdRtl ? 0 : TextLength(T); }

// Zero anywhere between the edges, both included.
float HorizontalDistance(const TRectF& R, float AX) {
  if (AX < R.Left) return R.Left - AX;
  if (AX > R.Right) return AX - R.Right;
  return 0;
}

// The centre y of the nearest line above (AUp) or below the given centre; none when there is none.
std::optional<float> NeighbourLineCentre(const TTokens& T, float ACentre, bool AUp) {
  std::optional<float> best;
  for (const THtmlSelectableTextToken& tok : T) {
    const float c = CentreY(tok.Rect);
    // The margin of 1 keeps tokens of the current line, whose centres may differ slightly, from
    // passing as a neighbour.
    if (AUp ? c < ACentre - 1 : c > ACentre + 1)
      if (!best || (AUp ? c > *best : c < *best)) best = c;
  }
  return best;
}

// Picks the token of the line nearest to AX; at equal distance the earlier one in the list stays.
std::optional<TPoint> PointOnLineNearX(const TTokens& T, float ALineCentre, float AX) {
  int32_t best = -1;
  float bestDistance = FLT_MAX;
  for (int32_t i = 0; i < static_cast<int32_t>(T.size()); ++i) {
    if (std::fabs(CentreY(T[i].Rect) - ALineCentre) > 1) continue;
    const float d = HorizontalDistance(T[i].Rect, AX);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (best < 0) return std::nullopt;
  return TPoint{best, TextOffsetAtX(T[best], AX)};
}

// Tries three places in turn: the next cluster inside the token, the nearest token on that side of
// the same line, then the facing end of the line above or below. No value means the caret is at
// the edge of the document.
std::optional<TPoint> MoveVisual(const TTokens& T, const TPoint& P, bool ALeft) {
  const THtmlSelectableTextToken& t = T[P.TokenIndex];
  const int32_t offset = ClampOffset(t, P.TextOffset);
  const bool rtl = t.Direction == mtdRtl;
  // True when the key moves towards the end of the text: right in left-to-right text, left in
  // right-to-left text.
  const bool forward = ALeft == rtl;
  const int32_t inside = forward ? NextBoundaryAfter(t.Text, offset) : PreviousBoundaryBefore(t.Text, offset);
  // Compares with the raw offset, not the clamped one, so an offset beyond the text is also pulled
  // back into the token here.
  if (inside != P.TextOffset) return TPoint{P.TokenIndex, inside};
  const float c = CaretX(t, offset);
  const int32_t count = static_cast<int32_t>(T.size());
  int32_t found = -1;
  for (int32_t j = 0; j < count; ++j) {
    if (j == P.TokenIndex || !ShareLine(T[j].Rect, t.Rect)) continue;
    // The half unit allows for rounding where neighbouring tokens meet.
    if (ALeft ? T[j].Rect.Right <= c + 0.5f : T[j].Rect.Left >= c - 0.5f)
      if (found < 0 || (ALeft ? T[j].Rect.Right > T[found].Rect.Right : T[j].Rect.Left < T[found].Rect.Left))
        found = j;
  }
  if (found < 0) {
    // Left goes on at the right end of the line above, right at the left end of the line below,
    // whatever the direction of the text.
    const std::optional<float> line = NeighbourLineCentre(T, CentreY(t.Rect), ALeft);
    if (!line) return std::nullopt;
    for (int32_t j = 0; j < count; ++j) {
      if (std::fabs(CentreY(T[j].Rect) - *line) > 1) continue;
      if (found < 0 || (ALeft ? T[j].Rect.Right > T[found].Rect.Right : T[j].Rect.Left < T[found].Rect.Left))
        found = j;
    }
    if (found < 0) return std::nullopt;
  }
  // The caret enters the token from the side it came from: moving left it lands on the right edge.
  return TPoint{found, ALeft ? RightEdgeOffset(T[found]) : LeftEdgeOffset(T[found])};
}

// MoveWord only asks for wckWord, so spaces and punctuation both count as gaps between words.
enum TWordClusterKind : uint8_t { wckSpace, wckWord, wckOther };

// The first code point decides for the whole cluster, so a letter with combining marks is judged
// by the letter.
TWordClusterKind WordClusterKindOf(std::u16string_view ACluster) {
  char32_t cp = 0;
  size_t len = 0;
  if (!EmojiCodePointAt(ACluster, 0, cp, len)) return wckOther;
  if (u_isUWhiteSpace(UChar32(cp))) return wckSpace;
  switch (u_charType(UChar32(cp))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK: case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER: case U_CONNECTOR_PUNCTUATION:
      return wckWord;
    default:
      return wckOther;
  }
}

// Joins the texts of all tokens, because a word may run across several, moves in that flat text by
// whole clusters and then maps the result back to a token and offset.
std::optional<TPoint> MoveWord(const TTokens& T, const TPoint& P, bool ALeft) {
  std::u16string text;
  int32_t flat = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(T.size()); ++i) {
    // Taken before the token's own text is added, so text.size() is the flat position where the
    // token starts.
    if (i == P.TokenIndex) flat = static_cast<int32_t>(text.size()) + ClampOffset(T[i], P.TextOffset);
    text += T[i].Text;
  }
  struct TCluster {
    int32_t Start, End;
    bool Word;
  };
  std::vector<TCluster> clusters;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = GraphemeClusterEnd(text, pos);
    clusters.push_back({int32_t(pos), int32_t(end),
                        WordClusterKindOf(std::u16string_view(text).substr(pos, end - pos)) == wckWord});
    pos = end;
  }
  const int32_t count = static_cast<int32_t>(clusters.size());
  const int32_t textLength = static_cast<int32_t>(text.size());
  // The direction of the caret's token decides for the whole move, even when it crosses into
  // tokens of the other direction.
  const bool forward = ALeft == (T[P.TokenIndex].Direction == mtdRtl);
  int32_t result = flat;
  if (forward) {
    // Passes what lies before the caret, the rest of the current word and the gap after it. In
    // "ab, cd" a caret at 1 goes to 4, the start of "cd".
    int32_t k = 0;
    while (k < count && clusters[k].End <= flat) ++k;
    while (k < count && clusters[k].Word) ++k;
    while (k < count && !clusters[k].Word) ++k;
    result = k < count ? clusters[k].Start : textLength;
  } else {
    // Takes the clusters before the caret, drops the gap and then walks to the start of the word.
    // In "ab, cd" a caret at 5 goes to 4, and from 4 to 0.
    int32_t j = 0;
    while (j < count && clusters[j].Start < flat) ++j;
    while (j > 0 && !clusters[j - 1].Word) --j;
    while (j > 0 && clusters[j - 1].Word) --j;
    result = j < count ? clusters[j].Start : textLength;
  }
  if (result == flat) return std::nullopt;
  int32_t base = 0;
  const int32_t last = static_cast<int32_t>(T.size()) - 1;
  for (int32_t i = 0; i <= last; ++i) {
    const int32_t n = TextLength(T[i]);
    if (result >= base && result < base + n) return TPoint{i, result - base};
    // A border between tokens is both the end of one and the start of the next. With lengths 3 and
    // 4, flat position 3 becomes (1, 0) going forward and (0, 3) going back.
    if (result == base + n && (!forward || i == last)) return TPoint{i, n};
    base += n;
  }
  return TPoint{last, TextLength(T[last])};
}

std::optional<TPoint> MoveLineEdge(const TTokens& T, const TPoint& P, bool AEnd) {
  const TRectF& line = T[P.TokenIndex].Rect;
  int32_t found = -1;
  for (int32_t j = 0; j < static_cast<int32_t>(T.size()); ++j) {
    // The caret's own token is let in without the overlap test, which it would fail at a height of
    // 1 or less; so found is set for any valid point.
    if (j != P.TokenIndex && !ShareLine(T[j].Rect, line)) continue;
    if (found < 0 || (AEnd ? T[j].Rect.Right > T[found].Rect.Right : T[j].Rect.Left < T[found].Rect.Left)) found = j;
  }
  const TPoint r{found, AEnd ? RightEdgeOffset(T[found]) : LeftEdgeOffset(T[found])};
  // No value when the caret is already there, which MoveTextSelection reports as no change.
  if (r == P) return std::nullopt;
  return r;
}

std::optional<TPoint> MoveLine(const TTokens& T, const TPoint& P, bool AUp, float APreferredX) {
  const THtmlSelectableTextToken& t = T[P.TokenIndex];
  // A preferred x of 0 or more keeps the column over several moves through short lines; a negative
  // one means the caret's present x.
  const float x = APreferredX >= 0 ? APreferredX : CaretX(t, P.TextOffset);
  const std::optional<float> line = NeighbourLineCentre(T, CentreY(t.Rect), AUp);
  if (!line) return std::nullopt;
  return PointOnLineNearX(T, *line, x);
}

// Aims one page height away and takes the line whose centre is nearest to that, among those beyond
// the current line. From 100 with a page of 300 the target is 400, so a line at 390 beats one at
// 420. Near the end of the document, the last line is the nearest.
std::optional<TPoint> MovePage(const TTokens& T, const TPoint& P, bool AUp, float APreferredX, float APageHeight) {
  const THtmlSelectableTextToken& t = T[P.TokenIndex];
  const float x = APreferredX >= 0 ? APreferredX : CaretX(t, P.TextOffset);
  const float current = CentreY(t.Rect);
  // At least 1, so a zero or negative page height still aims in the direction of the move.
  const float target = AUp ? current - std::max(1.0f, APageHeight) : current + std::max(1.0f, APageHeight);
  std::optional<float> line;
  float bestDistance = FLT_MAX;
  for (const THtmlSelectableTextToken& tok : T) {
    const float c = CentreY(tok.Rect);
    if (!(AUp ? c < current - 1 : c > current + 1)) continue;
    if (!line || std::fabs(c - target) < bestDistance) {
      line = c;
      bestDistance = std::fabs(c - target);
    }
  }
  if (!line) return std::nullopt;
  return PointOnLineNearX(T, *line, x);
}

}  // namespace zef::html::detail_selection

using namespace zef::html::detail_selection;

// The index -1 fails IsValidTextSelection, so this point can stand for "none".
THtmlTextSelectionPoint NoTextSelectionPoint() { return {-1, 0}; }

// Checks the token indexes only; offsets are clamped where they are used. An empty token list
// makes every selection invalid.
bool IsValidTextSelection(const THtmlTextSelection& S, int32_t ATokenCount) {
  return ATokenCount >= 1 && S.Anchor.TokenIndex >= 0 && S.Anchor.TokenIndex < ATokenCount &&
         S.Active.TokenIndex >= 0 && S.Active.TokenIndex < ATokenCount;
}

bool IsCollapsedTextSelection(const THtmlTextSelection& S) { return S.Anchor == S.Active; }

// The token decides first and the offset only within the same token.
int32_t CompareTextSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B) {
  if (A.TokenIndex != B.TokenIndex) return A.TokenIndex < B.TokenIndex ? -1 : 1;
  if (A.TextOffset != B.TextOffset) return A.TextOffset < B.TextOffset ? -1 : 1;
  return 0;
}

// Takes the share of the width left of AX, rounds it to a text offset and moves that to a cluster
// boundary, so the caret cannot land inside an emoji or an accented letter. A point outside the
// token gives one of its ends.
int32_t TextOffsetAtX(const THtmlSelectableTextToken& AToken, float AX) {
  const int32_t n = TextLength(AToken);
  const float width = AToken.Rect.Width();
  // The negated test also catches a NaN width, which would spoil the division.
  if (n == 0 || !(width > 0)) return 0;
  double f = std::clamp(double(AX - AToken.Rect.Left) / width, 0.0, 1.0);
  if (AToken.Direction == mtdRtl) f = 1 - f;
  // For width 100 and 5 units, x at 38 gives 1.9 and so offset 2. An exact half goes to the even
  // neighbour: 2.5 becomes 2.
  const int32_t o = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(f * n), 0, n));
  const std::vector<int32_t> bounds = ClusterBoundaries(AToken.Text);
  const auto hiIt = std::lower_bound(bounds.begin(), bounds.end(), o);
  if (hiIt != bounds.end() && *hiIt == o) return o;
  const int32_t hi = hiIt == bounds.end() ? n : *hiIt;
  const int32_t lo = hiIt == bounds.begin() ? 0 : *(hiIt - 1);
  // The nearer boundary wins and a tie goes to the lower one: between 0 and 2, offset 1 becomes 0.
  // Between 0 and 4, offset 3 becomes 4.
  return hi - o < o - lo ? hi : lo;
}

// Any point finds a token, however far away, as long as one token has text. Height counts first
// and horizontal distance only breaks ties, so a click in the margin goes to the line beside it.
bool HitTestTextSelectionPoint(const THtmlSelectableTokens& ATokens, TPointF APoint,
                               THtmlTextSelectionPoint& ASelectionPoint) {
  ASelectionPoint = NoTextSelectionPoint();
  int32_t chosen = -1;
  float bestDy = FLT_MAX, bestDx = FLT_MAX;
  for (int32_t i = 0; i < static_cast<int32_t>(ATokens.size()); ++i) {
    const TRectF& r = ATokens[i].Rect;
    if (ATokens[i].Text.empty()) continue;
    if (ContainsPoint(r, APoint)) {
      chosen = i;
      // A direct hit ends the search; the first such token in the list wins.
      break;
    }
    const float dy = APoint.Y < r.Top ? r.Top - APoint.Y : APoint.Y > r.Bottom ? APoint.Y - r.Bottom : 0;
    const float dx = HorizontalDistance(r, APoint.X);
    // Heights within 0.01 of each other count as equal, so rounding does not decide between tokens
    // of one line.
    if (chosen < 0 || dy < bestDy || (std::fabs(dy - bestDy) <= 0.01f && dx < bestDx)) {
      chosen = i;
      bestDy = dy;
      bestDx = dx;
    }
  }
  if (chosen < 0) return false;
  ASelectionPoint = {chosen, TextOffsetAtX(ATokens[chosen], APoint.X)};
  return true;
}

// Stricter than HitTestTextSelectionPoint: the point must lie within a token's height, edges
// included, so a gap between lines or the space below the text gives false.
bool HitTestTextLinePoint(const THtmlSelectableTokens& ATokens, TPointF APoint,
                          THtmlTextSelectionPoint& ASelectionPoint) {
  ASelectionPoint = NoTextSelectionPoint();
  int32_t chosen = -1;
  float bestDx = FLT_MAX;
  for (int32_t i = 0; i < static_cast<int32_t>(ATokens.size()); ++i) {
    const TRectF& r = ATokens[i].Rect;
    if (ATokens[i].Text.empty() || APoint.Y < r.Top || APoint.Y > r.Bottom) continue;
    const float dx = HorizontalDistance(r, APoint.X);
    if (chosen < 0 || dx < bestDx) {
      chosen = i;
      bestDx = dx;
    }
  }
  if (chosen < 0) return false;
  ASelectionPoint = {chosen, TextOffsetAtX(ATokens[chosen], APoint.X)};
  return true;
}

// Gives one rectangle per token with a selected part and does not merge neighbours.
std::vector<TRectF> SelectionRectangles(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection) {
  std::vector<TRectF> rects;
  if (!IsValidTextSelection(ASelection, static_cast<int32_t>(ATokens.size())) ||
      IsCollapsedTextSelection(ASelection))
    return rects;
  TPoint start, end;
  OrderedEnds(ASelection, start, end);
  for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
    const THtmlSelectableTextToken& t = ATokens[i];
    const int32_t n = TextLength(t);
    if (n == 0) continue;
    int32_t from, to;
    TokenSpan(ATokens, i, start, end, from, to);
    if (from >= to) continue;
    // Shares of the width from the start of the text. For width 80 and 8 units, offsets 0 to 2
    // cover the first 20 from the left, or the last 20 up to the right edge in right-to-left text.
    const float w = t.Rect.Width(), a = float(from) / float(n), b = float(to) / float(n);
    if (t.Direction == mtdRtl)
      rects.push_back({t.Rect.Left + w * (1 - b), t.Rect.Top, t.Rect.Left + w * (1 - a), t.Rect.Bottom});
    else
      rects.push_back({t.Rect.Left + w * a, t.Rect.Top, t.Rect.Left + w * b, t.Rect.Bottom});
  }
  return rects;
}

// False for a bare caret, which has no rectangles.
bool IsPointInTextSelection(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                            TPointF APoint) {
  const std::vector<TRectF> rects = SelectionRectangles(ATokens, ASelection);
  return std::any_of(rects.begin(), rects.end(), [&](const TRectF& r) { return ContainsPoint(r, APoint); });
}

// Only a collapsed selection has a caret; a range is shown by SelectionRectangles instead.
bool TryGetCaretRect(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection, TRectF& ARect) {
  ARect = {};
  if (!IsValidTextSelection(ASelection, static_cast<int32_t>(ATokens.size())) ||
      !IsCollapsedTextSelection(ASelection))
    return false;
  const THtmlSelectableTextToken& t = ATokens[ASelection.Active.TokenIndex];
  const int32_t n = TextLength(t);
  if (n == 0 || !(t.Rect.Height() > 0)) return false;
  const int32_t o = ClampOffset(t, ASelection.Active.TextOffset);
  float x = CaretX(t, o);
  // At the end of a token that shows fewer units than its source has, the caret moves on by the
  // collapsed width, which is leftwards in right-to-left text.
  if (o == n && n < t.SourceTextLength && t.CollapsedTrailingWidth > 0)
    x += t.Direction == mtdRtl ? -t.CollapsedTrailingWidth : t.CollapsedTrailingWidth;
  // 1.5 wide, centred on the caret's x.
  ARect = {x - 0.75f, t.Rect.Top, x + 0.75f, t.Rect.Bottom};
  return true;
}

namespace {

// A word wrapped after a hyphen, dash or soft hyphen goes on in the next token at the next
// character of the same text: no line feed parts it.
bool ContinuesWord(const THtmlSelectableTextToken& ALeft, const THtmlSelectableTextToken& ARight) {
  // Both tokens must be plain text from one known source node; node id 0 stands for no source.
  if (ALeft.SourceNodeId == 0 || ARight.SourceNodeId != ALeft.SourceNodeId || ALeft.IsLineBreak ||
      ARight.IsLineBreak || ALeft.IsObject || ARight.IsObject || ALeft.Text.empty() || ARight.Text.empty())
    return false;
  // The sources must meet without a gap: after a token at 10 with length 5, the next must start at
  // 15. A space dropped at the wrap leaves a gap and so parts the words.
  if (ARight.SourceTextOffset != ALeft.SourceTextOffset + ALeft.SourceTextLength) return false;
  const char16_t last = ALeft.Text.back(), first = ARight.Text.front();
  // The line may break after a hyphen, a soft hyphen or a dash from U+2010 to U+2014, or before an
  // em dash.
  return last == u'-' || last == u'\u00AD' || (last >= u'\u2010' && last <= u'\u2014') || first == u'\u2014';
}

}  // namespace

// Strings together the selected part of each token and rebuilds the line structure from layout: a
// line feed before a new block, for a break token, and where the next token lies lower.
std::u16string SelectedTextOfTokens(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection) {
  std::u16string text;
  if (!IsValidTextSelection(ASelection, static_cast<int32_t>(ATokens.size())) ||
      IsCollapsedTextSelection(ASelection))
    return text;
  TPoint start, end;
  OrderedEnds(ASelection, start, end);
  // Block starts and lower lines often coincide; this check keeps them from adding two line feeds.
  // Break tokens do not ask it, so two breaks in a row keep their blank line.
  const auto endsWithLineFeed = [&] { return !text.empty() && text.back() == u'\n'; };
  for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
    const THtmlSelectableTextToken& t = ATokens[i];
    // The first token gets no line feed in front, even when it starts a block.
    if (i > start.TokenIndex && t.StartsTextBlock && !endsWithLineFeed()) text += u'\n';
    int32_t from, to;
    TokenSpan(ATokens, i, start, end, from, to);
    if (from < to) {
      // A break gives one line feed whatever its own text holds, and an editor placeholder gives
      // nothing.
      if (t.IsLineBreak)
        text += u'\n';
      else if (!t.IsEditorPlaceholder)
        text.append(t.Text, size_t(from), size_t(to - from));
    }
    // The next token is on a lower line when its top reaches this one's bottom, with 1 unit of
    // slack for slight overlap.
    if (i < end.TokenIndex && ATokens[i + 1].Rect.Top >= t.Rect.Bottom - 1 && !endsWithLineFeed() &&
        !ContinuesWord(t, ATokens[i + 1]))
      text += u'\n';
  }
  return text;
}

// True only when the selection is exactly one image: a single token, covered from 0 to 1, whose
// source is that one unit of a known node.
bool TryGetSelectedImageToken(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                              uint64_t& ASourceNodeId, TRectF& ARect) {
  ASourceNodeId = 0;
  ARect = {};
  if (!IsValidTextSelection(ASelection, static_cast<int32_t>(ATokens.size()))) return false;
  TPoint start, end;
  OrderedEnds(ASelection, start, end);
  if (start.TokenIndex != end.TokenIndex || start.TextOffset != 0 || end.TextOffset != 1) return false;
  const THtmlSelectableTextToken& t = ATokens[start.TokenIndex];
  if (!t.IsObject || !t.IsImage || t.SourceNodeId == 0 || t.SourceTextOffset != 0 || t.SourceTextLength != 1)
    return false;
  ASourceNodeId = t.SourceNodeId;
  ARect = t.Rect;
  return true;
}

// Any on without all on means a mixed selection. False is returned only when no token takes part.
bool TryGetSelectionStyleState(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                               THtmlFontStyles AStyle, bool& AAnyOn, bool& AAllOn) {
  AAnyOn = false;
  AAllOn = false;
  const std::vector<int32_t> part = ParticipatingTokens(ATokens, ASelection);
  if (part.empty()) return false;
  // Starts true so that one token without the style can clear it; the empty case has already
  // returned.
  AAllOn = true;
  for (const int32_t i : part) {
    // Strikeout has its own field in the token, so it is not looked up among the style bits.
    const bool on = AStyle == kHtmlFontStrikeOut ? ATokens[i].StrikeThrough : (ATokens[i].FontStyles & AStyle) != 0;
    AAnyOn = AAnyOn || on;
    AAllOn = AAllOn && on;
  }
  return true;
}

namespace zef::html::detail_selection {

// Ignores surrounding space and the case of A to Z; other letters must match exactly.
bool SameFamilyName(std::u16string_view a, std::u16string_view b) {
  a = zef::html::detail::TrimmedView(a);
  b = zef::html::detail::TrimmedView(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + 32) : a[i];
    const char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? char16_t(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The first participating token's value, mixed when a later one differs.
template <class TValue, class TGet, class TDiffers>
bool SelectionValue(const TTokens& T, const THtmlTextSelection& S, TValue& AValue, bool& AMixed, TGet AGet,
                    TDiffers ADiffers) {
  // Gives the outputs a default first, so a failed call leaves no old value behind.
  AValue = TValue();
  AMixed = false;
  const std::vector<int32_t> part = ParticipatingTokens(T, S);
  if (part.empty()) return false;
  AValue = AGet(T[part.front()]);
  // Each token is compared with the first one, not with its neighbour, so small steps cannot add
  // up unnoticed: sizes 12, 12.008 and 12.016 are mixed. The loop stops at the first difference.
  for (size_t k = 1; k < part.size() && !AMixed; ++k) AMixed = ADiffers(AValue, AGet(T[part[k]]));
  return true;
}

}  // namespace zef::html::detail_selection

// The family comes back in the first token's spelling; names differing only in ASCII case or outer
// space are not mixed.
bool TryGetSelectionFontFamily(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                               std::u16string& AFamily, bool& AMixed) {
  return SelectionValue(
      ATokens, ASelection, AFamily, AMixed, [](const THtmlSelectableTextToken& t) { return t.FontFamily; },
      [](const std::u16string& a, const std::u16string& b) { return !SameFamilyName(a, b); });
}

// Sizes up to 0.01 apart count as equal, which absorbs rounding from unit conversion.
bool TryGetSelectionFontSize(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection, float& ASize,
                             bool& AMixed) {
  return SelectionValue(
      ATokens, ASelection, ASize, AMixed, [](const THtmlSelectableTextToken& t) { return t.FontSize; },
      [](float a, float b) { return std::fabs(a - b) > 0.01f; });
}

bool TryGetSelectionFontColor(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                              TAlphaColor& AColor, bool& AMixed) {
  return SelectionValue(
      ATokens, ASelection, AColor, AMixed, [](const THtmlSelectableTextToken& t) { return t.FontColor; },
      [](TAlphaColor a, TAlphaColor b) { return a != b; });
}

bool TryGetSelectionBackgroundColor(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                                    TAlphaColor& AColor, bool& AMixed) {
  return SelectionValue(
      ATokens, ASelection, AColor, AMixed, [](const THtmlSelectableTextToken& t) { return t.BackgroundColor; },
      [](TAlphaColor a, TAlphaColor b) { return a != b; });
}

// Equal lengths map one to one. When layout changed the length, only the two ends have a certain
// place in the source: with 5 units shown for 7 at source offset 10, 0 gives 10, 5 gives 17 and 3
// gives false.
bool TokenSourceOffset(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset) {
  ASourceOffset = 0;
  const int32_t n = TextLength(AToken);
  if (AOffset < 0 || AOffset > n) return false;
  if (n == AToken.SourceTextLength) {
    ASourceOffset = AToken.SourceTextOffset + AOffset;
    return true;
  }
  // A token that takes up no source text maps all its offsets to the one place where it stands.
  if (AOffset == 0 || AToken.SourceTextLength == 0) {
    ASourceOffset = AToken.SourceTextOffset;
    return true;
  }
  if (AOffset == n) {
    ASourceOffset = AToken.SourceTextOffset + AToken.SourceTextLength;
    return true;
  }
  return false;
}

// Turns the selection into node ids and source offsets, the form TextSelectionFromSourceRange
// reads back. Ends that have no place in the source are first moved inwards.
bool TryGetTextSelectionSourceRange(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                                    THtmlTextSourceRange& ARange) {
  ARange = {};
  if (!IsValidTextSelection(ASelection, static_cast<int32_t>(ATokens.size()))) return false;
  TPoint start, end;
  OrderedEnds(ASelection, start, end);
  const auto maps = [&](const TPoint& p) {
    int32_t so = 0;
    const THtmlSelectableTextToken& t = ATokens[p.TokenIndex];
    return t.SourceNodeId != 0 && TokenSourceOffset(t, ClampOffset(t, p.TextOffset), so);
  };
  // An end without a source place moves inwards: the start to the beginning of the next token, the
  // end to the last offset of the one before. A caret is not moved, as that would put it somewhere
  // else.
  if (!IsCollapsedTextSelection(ASelection)) {
    while (CompareTextSelectionPoints(start, end) <= 0 && !maps(start)) start = {start.TokenIndex + 1, 0};
    // The comparison stands before maps so that an index outside the list is not looked up. The
    // point (-1, 0) sorts before any start and so ends the loop.
    while (CompareTextSelectionPoints(end, start) >= 0 && !maps(end))
      end = end.TokenIndex > 0 ? TPoint{end.TokenIndex - 1, TextLength(ATokens[end.TokenIndex - 1])} : TPoint{-1, 0};
    // The ends have crossed, so nothing in the selection has a place in the source.
    if (CompareTextSelectionPoints(end, start) < 0) return false;
  }
  const THtmlSelectableTextToken& a = ATokens[start.TokenIndex];
  const THtmlSelectableTextToken& b = ATokens[end.TokenIndex];
  if (a.SourceNodeId == 0 || b.SourceNodeId == 0) return false;
  int32_t so = 0, eo = 0;
  if (!TokenSourceOffset(a, ClampOffset(a, start.TextOffset), so) ||
      !TokenSourceOffset(b, ClampOffset(b, end.TextOffset), eo))
    return false;
  ARange = {a.SourceNodeId, so, b.SourceNodeId, eo};
  return true;
}

// The reverse of TokenSourceOffset: searches for the token whose source span holds the offset,
// both ends included.
bool TryFindTextSelectionPoint(const THtmlSelectableTokens& ATokens, uint64_t ANodeId, int32_t ASourceOffset,
                               bool APreferFollowing, THtmlTextSelectionPoint& APoint) {
  APoint = NoTextSelectionPoint();
  if (ANodeId == 0 || ASourceOffset < 0) return false;
  const int32_t count = static_cast<int32_t>(ATokens.size());
  for (int32_t i = 0; i < count; ++i) {
    const THtmlSelectableTextToken& t = ATokens[i];
    // Added in 64 bits so that a large offset plus length cannot overflow.
    const int64_t spanStart = t.SourceTextOffset, spanEnd = spanStart + t.SourceTextLength;
    if (t.SourceNodeId != ANodeId || ASourceOffset < spanStart || ASourceOffset > spanEnd) continue;
    // Two tokens can meet at one source offset. With spans 0 to 5 and 5 to 9, offset 5 is the
    // start of the second when the following one is preferred, otherwise the end of the first.
    if (APreferFollowing && ASourceOffset == spanEnd && i + 1 < count && ATokens[i + 1].SourceNodeId == ANodeId &&
        ATokens[i + 1].SourceTextOffset == ASourceOffset)
      continue;
    const int32_t n = TextLength(t);
    // As in TokenSourceOffset, equal lengths map one to one and otherwise only the ends match; an
    // offset in between goes on to the next token.
    if (t.SourceTextLength == n) {
      APoint = {i, int32_t(ASourceOffset - spanStart)};
      return true;
    }
    if (ASourceOffset == spanStart) {
      APoint = {i, 0};
      return true;
    }
    if (ASourceOffset == spanEnd) {
      APoint = {i, n};
      return true;
    }
  }
  return false;
}

// The start prefers the following token and the end the preceding one, so the range does not begin
// or end with an empty touch on a neighbour. If only the end is not found, the anchor is already
// set but the active point stays invalid.
bool TextSelectionFromSourceRange(const THtmlSelectableTokens& ATokens, const THtmlTextSourceRange& ARange,
                                  THtmlTextSelection& ASelection) {
  ASelection = {NoTextSelectionPoint(), NoTextSelectionPoint()};
  if (!TryFindTextSelectionPoint(ATokens, ARange.StartNodeId, ARange.StartTextOffset, true, ASelection.Anchor))
    return false;
  if (ARange.StartNodeId != ARange.EndNodeId || ARange.StartTextOffset != ARange.EndTextOffset)
    return TryFindTextSelectionPoint(ATokens, ARange.EndNodeId, ARange.EndTextOffset, false, ASelection.Active);
  // A caret is looked up once and copied; two lookups with opposite preferences could give two
  // different points and so a range.
  ASelection.Active = ASelection.Anchor;
  return true;
}

// Returns true only when the selection changes; otherwise ANewSelection equals the input. Moves
// start from the active point, and extending keeps the anchor.
bool MoveTextSelection(const THtmlSelectableTokens& ATokens, const THtmlTextSelection& ASelection,
                       THtmlTextSelectionMove AMove, bool AExtend, THtmlTextSelection& ANewSelection,
                       float APreferredX, float APageHeight) {
  ANewSelection = ASelection;
  const int32_t count = static_cast<int32_t>(ATokens.size());
  if (!IsValidTextSelection(ASelection, count)) return false;
  const bool horizontal = AMove == htmVisualLeft || AMove == htmVisualRight || AMove == htmWordLeft ||
                          AMove == htmWordRight;
  // Without extending, a horizontal key on a range only collapses it; the caret does not step
  // further.
  if (!AExtend && horizontal && !IsCollapsedTextSelection(ASelection)) {
    TPoint start, end;
    OrderedEnds(ASelection, start, end);
    const TPoint p = AMove == htmVisualLeft ? start : end;
    ANewSelection = {p, p};
    return true;
  }
  const TPoint& p = ASelection.Active;
  std::optional<TPoint> next;
  switch (AMove) {
    case htmVisualLeft: next = MoveVisual(ATokens, p, true); break;
    case htmVisualRight: next = MoveVisual(ATokens, p, false); break;
    case htmWordLeft: next = MoveWord(ATokens, p, true); break;
    case htmWordRight: next = MoveWord(ATokens, p, false); break;
    case htmLineStart: next = MoveLineEdge(ATokens, p, false); break;
    case htmLineEnd: next = MoveLineEdge(ATokens, p, true); break;
    case htmLineUp: next = MoveLine(ATokens, p, true, APreferredX); break;
    case htmLineDown: next = MoveLine(ATokens, p, false, APreferredX); break;
    case htmPageUp: next = MovePage(ATokens, p, true, APreferredX, APageHeight); break;
    case htmPageDown: next = MovePage(ATokens, p, false, APreferredX, APageHeight); break;
    case htmDocumentStart: next = TPoint{0, 0}; break;
    case htmDocumentEnd: next = TPoint{count - 1, TextLength(ATokens[count - 1])}; break;
  }
  // The document moves yield a point even when the caret is already there, so they are compared
  // here; the other moves report a missing target by having no value.
  if (!next || ((AMove == htmDocumentStart || AMove == htmDocumentEnd) && *next == p)) return false;
  THtmlTextSelection moved = AExtend ? THtmlTextSelection{ASelection.Anchor, *next} : THtmlTextSelection{*next, *next};
  if (moved == ASelection) return false;
  ANewSelection = moved;
  return true;
}

// Any value other than the eight handles gives the centre.
TPointF ObjectHandlePoint(const TRectF& R, THtmlImageResizeHandle AHandle) {
  const float cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  switch (AHandle) {
    case hirhTopLeft: return {R.Left, R.Top};
    case hirhTop: return {cx, R.Top};
    case hirhTopRight: return {R.Right, R.Top};
    case hirhRight: return {R.Right, cy};
    case hirhBottomRight: return {R.Right, R.Bottom};
    case hirhBottom: return {cx, R.Bottom};
    case hirhBottomLeft: return {R.Left, R.Bottom};
    case hirhLeft: return {R.Left, cy};
    default: return {cx, cy};
  }
}

bool HitTestObjectHandle(const TRectF& ARect, TPointF APoint, THtmlImageResizeHandle& AHandle) {
  AHandle = hirhNone;
  if (!(ARect.Width() > 0) || !(ARect.Height() > 0)) return false;
  // Relies on the eight handles being consecutive values from hirhTopLeft to hirhLeft. On a small
  // image the handle areas overlap and the first in that order wins.
  for (int h = hirhTopLeft; h <= hirhLeft; ++h) {
    const TPointF hp = ObjectHandlePoint(ARect, THtmlImageResizeHandle(h));
    // A square reaching 5 units to each side of the handle, the edge included.
    if (std::fabs(hp.X - APoint.X) <= 5 && std::fabs(hp.Y - APoint.Y) <= 5) {
      AHandle = THtmlImageResizeHandle(h);
      return true;
    }
  }
  return false;
}

// Scales the rectangle by one factor for both sides, so the proportions stay, while the point
// opposite the handle keeps its place. When it returns false, ANewRect is the unchanged rectangle.
bool ResizeObjectRectByHandle(const TRectF& ARect, THtmlImageResizeHandle AHandle, TPointF APoint, TRectF& ANewRect) {
  ANewRect = ARect;
  const double W = ARect.Width(), H = ARect.Height();
  if (AHandle == hirhNone || !(W > 0) || !(H > 0)) return false;
  // Direction of the handle from the rectangle's centre: -1, 0 or 1 on each axis.
  const int dxs = (AHandle == hirhTopRight || AHandle == hirhRight || AHandle == hirhBottomRight)  ? 1
                  : (AHandle == hirhTopLeft || AHandle == hirhLeft || AHandle == hirhBottomLeft) ? -1
                                                                                                 : 0;
  const int dys = (AHandle == hirhBottomLeft || AHandle == hirhBottom || AHandle == hirhBottomRight) ? 1
                  : (AHandle == hirhTopLeft || AHandle == hirhTop || AHandle == hirhTopRight)     ? -1
                                                                                                  : 0;
  // The opposite point: the bottom right corner is held at the top left, and the right side at the
  // middle of the left side.
  const TPointF anchor = ObjectHandlePoint(ARect, THtmlImageResizeHandle(dxs == 0   ? (dys > 0 ? hirhTop : hirhBottom)
                                                                         : dys == 0 ? (dxs > 0 ? hirhLeft : hirhRight)
                                                                         : dxs > 0  ? (dys > 0 ? hirhTopLeft : hirhBottomLeft)
                                                                         : (dys > 0 ? hirhTopRight : hirhBottomRight)));
  // Distances measured in the handle's direction, so a drag across the anchor shrinks to the minimum.
  const double w2 = dxs == 0 ? W : dxs * (double(APoint.X) - anchor.X);
  // A side handle ignores movement along its own side: that axis keeps the old size here and just
  // follows the scale.
  const double h2 = dys == 0 ? H : dys * (double(APoint.Y) - anchor.Y);
  // A side uses its own axis alone. A corner projects the pointer onto the diagonal, so both axes
  // count: for 200 by 100 dragged to 300 by 100, (60000 + 10000) / 50000 gives 1.4 and so 280 by
  // 140.
  double s = dxs == 0 ? h2 / H : dys == 0 ? w2 / W : (w2 * W + h2 * H) / (W * W + H * H);
  // Both sides must end between 16 and 32767, so the shorter side sets the minimum and the longer
  // one the maximum. For 200 by 100 the smallest scale is 0.16, which gives 32 by 16.
  const double lo = std::max(16 / W, 16 / H), hi = std::min(32767 / W, 32767 / H);
  // The maximum is applied last, so it wins for a very long, thin image where the two limits
  // cross.
  s = std::min(std::max(s, lo), hi);
  // An infinite scale was clamped above, but NaN passes through both comparisons and is caught
  // here.
  if (!std::isfinite(s)) return false;
  const double nw = s * W, nh = s * H;
  // A corner grows away from the anchor on both axes. A side handle has no direction on the other
  // axis, where the size changes evenly around the centre.
  double left, top;
  if (dxs == 0)
    left = anchor.X - nw / 2;
  else
    left = dxs > 0 ? anchor.X : anchor.X - nw;
  if (dys == 0)
    top = anchor.Y - nh / 2;
  else
    top = dys > 0 ? anchor.Y : anchor.Y - nh;
  ANewRect = {float(left), float(top), float(left + nw), float(top + nh)};
  return true;
}

// Typed text arrives one UTF-16 unit at a time. A high surrogate is held in APendingHighSurrogate
// and false is returned; true means AText is ready to insert. The caller keeps the held unit
// between calls, 0 meaning none.
bool ComposeUtf16InputUnit(char16_t AUnit, char16_t& APendingHighSurrogate, std::u16string& AText) {
  AText.clear();
  const bool low = AUnit >= 0xDC00 && AUnit <= 0xDFFF, high = AUnit >= 0xD800 && AUnit <= 0xDBFF;
  if (APendingHighSurrogate != 0) {
    // The two halves are joined: D83D, then DE00, gives the single character U+1F600.
    if (low)
      AText = {APendingHighSurrogate, AUnit};
    else
      AText = {u'\uFFFD', AUnit};
    APendingHighSurrogate = 0;
    return true;
  }
  if (high) {
    APendingHighSurrogate = AUnit;
    return false;
  }
  // A low surrogate with nothing held has lost its first half and becomes U+FFFD.
  AText = low ? std::u16string(1, u'\uFFFD') : std::u16string(1, AUnit);
  return true;
}
