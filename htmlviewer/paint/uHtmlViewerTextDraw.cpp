/*
 * Paints laid-out text on a canvas, from single tab leaders and token lists up to whole paint
 * items. DrawHtmlTextPaintItem draws an item's box, sets the overflow clip and hands a non-empty
 * token list to DrawHtmlTextTokens. That method goes over the list twice, first for merged inline
 * backgrounds, then for pictures, leaders and text, so that no background covers a neighbour's
 * glyphs. Bitmaps come from the draw context's cache; one that is not there yet is queued and a
 * fallback is drawn for the time being. Fill, stroke and font are overwritten on the way, and
 * DrawHtmlTextTokens does not save or restore the canvas itself.
 */
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/paint/uHtmlViewerTextPaint.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail_textpaint;

namespace zef::html::detail_textdraw {

// The broken-image icon's room before a picture's alternative text.
constexpr float kAltTextIconRoom = 16;

// The result is a view into AText and lives no longer than the string behind it. Everything up to
// U+0020 counts as blank, so tabs and line breaks go too, while a no-break space (U+00A0) stays.
// Text made of blanks alone comes back empty.
std::u16string_view TrimmedAltText(std::u16string_view AText) {
  while (!AText.empty() && AText.front() <= u' ') AText.remove_prefix(1);
  while (!AText.empty() && AText.back() <= u' ') AText.remove_suffix(1);
  return AText;
}

// The views point at literals, so they stay valid after the call. The trailing space in the dot
// patterns is the gap between two copies. A kind without a pattern gives an empty view, which
// HtmlTabLeaderText takes as nothing to draw.
std::u16string_view LeaderPattern(THtmlEditorTabLeader ALeader) {
  switch (ALeader) {
    case hetlDots: return u". ";
    case hetlDashes: return u"-";
    case hetlUnderline: return u"_";
    case hetlMiddleDot: return u"\u00B7 ";
    default: return {};
  }
}

// An empty key counts as blank too, since all_of holds over no characters.
bool IsBlankKey(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

// The whole bitmap is stretched to ARect whatever its proportions; fitting is the caller's
// business.
void DrawWholeBitmap(TCanvas& ACanvas, const TBitmap& ABitmap, const TRectF& ARect) {
  ACanvas.DrawBitmap(ABitmap, TRectF{0, 0, float(ABitmap.Width()), float(ABitmap.Height())}, ARect, 1, true);
}

// A picture that is not there keeps its box visible, as a browser shows a broken image: a silver
// frame when the box is larger than the glyph, and the broken-image glyph in its corner.
void DrawMissingInlineImageBox(TCanvas& c, const TRectF& ARect) {
  // Written as a negation so that a NaN size also returns here.
  if (!(ARect.Width() > 0 && ARect.Height() > 0)) return;
  if (ARect.Width() > 16 && ARect.Height() > 16) {
    c.Stroke.Kind = bkSolid;
    c.Stroke.Dash = sdSolid;
    c.Stroke.Color = 0xFFC0C0C0;
    c.Stroke.Thickness = 1;
    c.DrawRect(ARect, 0, 0, 1);
  }
  DrawMissingImageIcon(&c, ARect);
}

}  // namespace zef::html::detail_textdraw

using namespace zef::html::detail_textdraw;

// The number of copies is estimated from the width of one pattern, then the whole text is measured
// and shortened until it fits. With a width of 100 and a pattern of 7, floor(100 / 7) gives 14
// copies; should those measure 101 together, one is dropped and 13 remain. An empty result means
// that there is no leader to draw.
std::u16string HtmlTabLeaderText(THtmlEditorTabLeader ALeader, THtmlFontStyles AStyles, std::u16string_view AFamily,
                                 float AWidth, float AFontSize) {
  const std::u16string_view pattern = LeaderPattern(ALeader);
  if (!(AWidth >= 1) || pattern.empty()) return {};
  const float w = MeasureHtmlTextRunsWidth(nullptr, pattern, AStyles, AFamily, mtdLtr, AFontSize, 0);
  // Guards the division below: a pattern with next to no width would ask for an enormous number of
  // copies.
  if (!(w > 0.1f)) return {};
  // The count stays a double until it has been capped, because converting a double beyond the
  // range of size_t is undefined.
  const double copies = std::floor(double(AWidth) / w);
  if (!(copies >= 1)) return {};
  // The token's rectangle clips the leader, so copies beyond any screen's width are never seen.
  const size_t n = static_cast<size_t>(std::min(copies, double(kMaxTabLeaderCopies)));
  std::u16string text;
  text.reserve(n * pattern.size());
  for (size_t i = 0; i < n; ++i) text += pattern;
  // Shortening takes a whole pattern off the end, so no half pattern is left. After n steps the
  // text is empty, which bounds the loop even if nothing fits. The 0.05 px tolerance keeps
  // rounding in the measured width from costing a copy.
  for (size_t i = 0; i < n && !text.empty(); ++i) {
    if (MeasureHtmlTextRunsWidth(nullptr, text, AStyles, AFamily, mtdLtr, AFontSize, 0) <= AWidth + 0.05f) break;
    text.resize(text.size() - pattern.size());
  }
  return text;
}

// The leader runs from the left edge of the token's rectangle, left to right and without letter
// spacing, whatever the token's own settings are. HtmlTabLeaderText measures it in the same way,
// so the count of copies matches what is drawn.
void DrawHtmlTabLeader(TCanvas* ACanvas, const THtmlTextLayoutToken& AToken) {
  if (!ACanvas) return;
  const std::u16string text = HtmlTabLeaderText(AToken.TabLeader, AToken.Style().FontStyles, AToken.Style().FontFamily,
                                                AToken.Rect.Width(), AToken.Style().FontSize);
  if (text.empty()) return;
  TCanvas& c = *ACanvas;
  const int32_t saved = c.Save();
  c.IntersectClipRect(AToken.Rect);
  c.Fill.Kind = bkSolid;
  c.Fill.Color = AToken.Style().FontColor;
  SetCanvasFontSizeAndStyle(c, AToken.Style().FontSize, AToken.Style().FontStyles);
  // Must come before the draw call, which reads the family back from the canvas.
  SetCanvasFontFamily(c, ResolveTextFontFamily(AToken.Style().FontFamily, text));
  DrawHtmlTextRun(ACanvas, AToken.Rect, text, AToken.Style().FontStyles, Utf8ToUtf16(c.Font.Family),
                  AToken.Style().FontColor, false, mtdLtr, AToken.Style().FontSize, 0);
  c.Restore(saved);
}

// Scales the visible part of the picture into a temporary bitmap, clears the pixels outside the
// corner arcs and draws the result back in place. With a radius near zero, or a mask beyond the
// size limits, the bitmap is drawn directly with square corners. A missing canvas, an empty bitmap
// or an empty rectangle draws nothing.
void DrawRoundedBitmap(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& ARect, float ARadius) {
  if (!ACanvas || !ABitmap || ABitmap->IsEmpty() || !(ARect.Width() > 0) || !(ARect.Height() > 0)) return;
  TCanvas& c = *ACanvas;
  const float width = ARect.Width(), height = ARect.Height();
  // A radius that is not finite counts as 0. Half the shorter side is the upper limit, since
  // larger arcs would overlap: a 100 x 40 picture with radius 50 gets 20.
  float r = std::min(std::max(0.0f, std::isfinite(ARadius) ? ARadius : 0.0f), std::min(width, height) / 2);
  if (r <= 0.01f) {
    DrawWholeBitmap(c, *ABitmap, ARect);
    return;
  }
  // The mask's pixel grid is that of a temporary bitmap of ceil(width) x ceil(height) over the
  // rectangle; only the part of it inside the clip is made, so a huge image costs what shows.
  const double gridW = std::max(1.0, std::ceil(double(width))), gridH = std::max(1.0, std::ceil(double(height)));
  // Grid pixels per unit of the rectangle, a little above 1 for a fractional size: a width of
  // 100.4 has a grid of 101 and sx of about 1.006. Dividing by the same factor further down leads
  // back to the rectangle.
  const double sx = gridW / width, sy = gridH / height;
  // The clip is asked for in local coordinates, the ones ARect is in. Without a Skia canvas the
  // whole rectangle counts as visible.
  const TRectF clip = c.Sk() ? c.Sk()->GetLocalClipBounds() : ARect;
  const double visL = std::max(ARect.Left, clip.Left), visT = std::max(ARect.Top, clip.Top);
  const double visR = std::min(ARect.Right, clip.Right), visB = std::min(ARect.Bottom, clip.Bottom);
  if (!(visR > visL) || !(visB > visT)) return;
  // Rounded outwards, so that partly visible pixels at the clip's edge are included: a visible
  // span of 10.4 to 20.2 at scale 1 takes pixels 10 to 21. The far edges are clamped to no less
  // than the near ones, which keeps the size from going negative.
  const double px0 = std::clamp(std::floor((visL - ARect.Left) * sx), 0.0, gridW);
  const double py0 = std::clamp(std::floor((visT - ARect.Top) * sy), 0.0, gridH);
  const double px1 = std::clamp(std::ceil((visR - ARect.Left) * sx), px0, gridW);
  const double py1 = std::clamp(std::ceil((visB - ARect.Top) * sy), py0, gridH);
  const double tw = px1 - px0, th = py1 - py0;
  if (tw < 1 || th < 1) return;
  // Tested while the sizes are still doubles, before the casts to int32_t below. The limit on one
  // side counts on its own: 40000 x 10 is a small area, yet it is drawn without rounding.
  if (tw * th > double(kMaxRoundedBitmapMaskPixels) || tw > 32767 || th > 32767) {
    DrawWholeBitmap(c, *ABitmap, ARect);
    return;
  }
  TBitmap temp(static_cast<int32_t>(tw), static_cast<int32_t>(th));
  if (temp.IsEmpty()) return;
  temp.Canvas().Clear(TAlphaColors::Null);
  // The whole picture is scaled to the whole grid and shifted by the visible part's offset, so the
  // temporary bitmap holds just the slice from px0, py0 and the rest falls outside it. The scale
  // is therefore the same however much of the picture is clipped away.
  temp.Canvas().DrawBitmap(*ABitmap, TRectF{0, 0, float(ABitmap->Width()), float(ABitmap->Height())},
                           TRectF{float(-px0), float(-py0), float(gridW - px0), float(gridH - py0)}, 1, true);
  const double rr = std::min(double(r), std::min(gridW, gridH) / 2);
  uint8_t* px = temp.Map();
  // If the pixels cannot be mapped, the picture is still drawn, with its corners square.
  if (px) {
    const int32_t stride = temp.Stride();
    for (int32_t y = 0; y < temp.Height(); ++y) {
      // Pixel centres are counted in the full grid and not in the temporary bitmap, so a partly
      // clipped picture has its arcs in the same places as a fully visible one.
      const double cy = py0 + y + 0.5;
      const bool midRow = cy >= rr && cy <= gridH - rr;
      // Rows between the upper and lower arcs lose nothing; columns between the left and right
      // arcs are skipped likewise below.
      if (midRow) continue;
      const double ccy = cy < rr ? rr : gridH - rr;
      uint8_t* row = px + size_t(y) * size_t(stride);
      for (int32_t x = 0; x < temp.Width(); ++x) {
        const double cx = px0 + x + 0.5;
        if (cx >= rr && cx <= gridW - rr) continue;
        const double ccx = cx < rr ? rr : gridW - rr;
        const double dx = cx - ccx, dy = cy - ccy;
        // With rr = 10 the arc's centre is (10, 10). Pixel (0, 0) has its centre at (0.5, 0.5) and
        // 9.5² + 9.5² = 180.5 is above 100, so it is cut; pixel (3, 3) gives 84.5 and stays.
        if (dx * dx + dy * dy <= rr * rr) continue;
        // Premultiplied pixels: a cut pixel clears its colour too, or it would add light.
        std::fill(row + size_t(x) * 4, row + size_t(x) * 4 + 4, uint8_t(0));
      }
    }
    temp.Unmap();
  }
  // The whole-pixel slice is turned back into rectangle units, so it may begin slightly outside
  // the clip but lies exactly where the full picture would have it. An unclipped picture gets
  // ARect back.
  const TRectF dst{float(ARect.Left + px0 / sx), float(ARect.Top + py0 / sy), float(ARect.Left + px1 / sx),
                   float(ARect.Top + py1 / sy)};
  DrawWholeBitmap(c, temp, dst);
}

// Tokens are taken in list order and a background run joins list neighbours, so tokens of one
// inline box must follow one another. The canvas's fill, stroke and font are left as the last
// drawing set them.
void DrawHtmlTextTokens(IHtmlTextTokenDrawContext* AContext, TCanvas* ACanvas,
                        const std::vector<THtmlTextLayoutToken>& ATokens, TAlphaColor ABoxFill) {
  if (!ACanvas) return;
  TCanvas& c = *ACanvas;
  // A space between two underlined words of one line is underlined too, as browsers draw a link.
  const auto underlinedNeighbours = [&](size_t i) {
    // Comparing the link target keeps the space between two different links plain, even though
    // both are underlined.
    const auto underlined = [&](const THtmlTextLayoutToken& n) {
      return n.Kind == mlrText && !n.IsCollapsibleWhitespace && (n.Style().FontStyles & kHtmlFontUnderline) &&
             std::fabs(n.Rect.Top - ATokens[i].Rect.Top) < 0.5f && n.Style().LinkHref == ATokens[i].Style().LinkHref;
    };
    // The first and the last token have a neighbour on one side at most and are turned down before
    // the list is indexed outside its range.
    return i > 0 && i + 1 < ATokens.size() && underlined(ATokens[i - 1]) && underlined(ATokens[i + 1]);
  };
  // Backgrounds first, one fill for each run of touching tokens of one line that share colour and
  // radius: an inline box's padding, words and spaces are one box, without seams between them
  // and with round corners only at its ends.
  const auto paintsBackground = [&](const THtmlTextLayoutToken& t) {
    // A border alone is enough, so a token with an invisible background still opens a run. A
    // picture or placeholder between two words ends theirs.
    return t.Kind == mlrText && !t.IsEditorPlaceholder &&
           (IsVisibleHtmlColor(t.Style().BackgroundColor) || t.Style().BoxPaint.HasBorder());
  };
  for (size_t index = 0; index < ATokens.size();) {
    const THtmlTextLayoutToken& t = ATokens[index];
    if (!paintsBackground(t)) {
      ++index;
      continue;
    }
    TRectF box = t.Rect;
    size_t next = index + 1;
    for (; next < ATokens.size(); ++next) {
      const THtmlTextLayoutToken& n = ATokens[next];
      // A gap of up to 1 px still joins, and both sides are tested because the next token may lie
      // to the left in right-to-left text. A box from 10 to 50 grows to 80 with a token from 50.8
      // to 80, while a token starting at 52 opens a run of its own.
      if (!paintsBackground(n) || n.Style().BackgroundColor != t.Style().BackgroundColor ||
          n.Style().BoxPaint != t.Style().BoxPaint || std::fabs(n.Rect.Top - box.Top) > 0.5f ||
          std::fabs(n.Rect.Bottom - box.Bottom) > 0.5f || n.Rect.Left > box.Right + 1 || n.Rect.Right < box.Left - 1)
        break;
      box.Left = std::min(box.Left, n.Rect.Left);
      box.Right = std::max(box.Right, n.Rect.Right);
    }
    // Moved on before the visibility test below, whose continue would otherwise meet the same run
    // for ever.
    index = next;
    // Over an installed face an inline box is the font's content area, its rounded ascent above
    // the text's baseline and its descent below, however tall the line is.
    if (const float size = t.Style().FontSize; size > 0 && !t.Text.empty() && !t.Style().BoxPaint.InlineBlock) {
      // The first token of the run speaks for all of it: its font and its text decide the content
      // area.
      const std::u16string family = ResolveTextFontFamily(t.Style().FontFamily, t.Text);
      if (THtmlFaceLine line; InstalledFaceLine(family, size, line)) {
        // With a line from 100 to 124, ascent 15 and descent 4, the leading is 5 and its floored
        // half 2. The baseline falls on 117 and the box runs from 102 to 121 instead of over the
        // full line. HtmlTextTokenInkRect uses the same sum, which keeps fill and glyphs together.
        const float baseline =
            std::round(t.Rect.Top + line.Ascent + std::floor((t.Rect.Height() - line.Ascent - line.Descent) * 0.5f));
        box.Top = baseline - line.Ascent;
        box.Bottom = baseline + line.Descent;
      }
    }
    // The box reaches over its padding and border above and below the line's text.
    const THtmlInlineBoxPaint& paint = t.Style().BoxPaint;
    box.Top -= std::min(paint.OutsetTop, 200.0f);
    box.Bottom += std::min(paint.OutsetBottom, 200.0f);
    // An empty inline-block's box has no text: it stands on the baseline.
    if (paint.BoxHeight > 0) {
      // Replaces the top and bottom found so far. For a token at 100 with a baseline offset of 15,
      // no raise and a height of 10, the box runs from 105 to 115.
      box.Bottom = t.Rect.Top + t.BaselineOffset - std::min(paint.BoxRaise, 10000.0f);
      box.Top = box.Bottom - std::min(paint.BoxHeight, 10000.0f);
    }
    // Asked with the finished box, as padding or border can reach into view while the text itself
    // is outside.
    if (AContext && !AContext->IsRectVisible(box)) continue;
    const float radius = std::min(std::max(0.0f, paint.Radius), std::max(0.0f, std::min(box.Width(), box.Height()) / 2));
    // The outsets must be zero as well: padding of the block's own colour reaches beyond the
    // line's text and can have something else beneath it, so it is filled.
    const bool boxShows = t.Style().BackgroundColor == ABoxFill && !paint.HasBorder() && !(paint.OutsetTop > 0) &&
                          !(paint.OutsetBottom > 0);
    if (IsVisibleHtmlColor(t.Style().BackgroundColor) && !boxShows) {
      c.Fill.Kind = bkSolid;
      c.Fill.Color = t.Style().BackgroundColor;
      c.FillRect(box, radius, radius, 1);
    }
    if (paint.HasBorder() && IsVisibleHtmlColor(paint.BorderColor)) {
      const THtmlBorderSideWidths widths{paint.BorderSides[0], paint.BorderSides[1], paint.BorderSides[2],
                                         paint.BorderSides[3]};
      const THtmlBorderSideColors colors{paint.BorderColor, paint.BorderColor, paint.BorderColor, paint.BorderColor};
      // On whole pixels, as a browser snaps a box before it paints its border: dashes and dots
      // stay crisp at a fractional start.
      const TRectF snapped{std::round(box.Left), std::round(box.Top), std::round(box.Right), std::round(box.Bottom)};
      DrawHtmlBoxBorder(ACanvas, snapped, paint.BorderColor, {}, widths, colors, false, paint.BorderSides[0], radius,
                        paint.BorderStyles);
    }
  }
  // Second pass, over single tokens. Visibility is asked anew with the token's own rectangle,
  // because a merged box can show while some of its words do not.
  for (size_t index = 0; index < ATokens.size(); ++index) {
    const THtmlTextLayoutToken& t = ATokens[index];
    if (AContext && !AContext->IsRectVisible(t.Rect)) continue;
    if (t.IsEditorPlaceholder || t.Kind == mlrFormControl) continue;
    if (t.Kind == mlrImage) {
      // Bitmaps are reached through the context alone, so without one a picture leaves its space
      // blank.
      if (!AContext) continue;
      const TBitmap* bmp = nullptr;
      if (AContext->TryGetCachedBitmap(t.Item().ImageKey, bmp) && bmp) {
        DrawRoundedBitmap(ACanvas, bmp, t.Rect, t.Item().ImageBorderRadius);
      } else {
        // Repeated on each paint for as long as the bitmap is not in the cache, so the context can
        // receive the same key many times.
        AContext->QueueImageLoad(t.Item().ImageKey);
        // A picture laid out as its alternative text (its token has a font): the text after the
        // room of the broken-image icon.
        const std::u16string_view alt = TrimmedAltText(t.Item().ImageAlt);
        // A box of a set width (as narrow as the icon, say) holds its text wrapped below the icon.
        const bool laidAsText =
            t.Style().FontSize > 0 && !alt.empty() && (t.Rect.Width() > kAltTextIconRoom || t.Item().ImageAltInBox);
        // The text has the token's width less the icon's room: in a token 100 px wide, text of up
        // to 84.5 px stays on one line beside the icon and wider text is wrapped.
        if (laidAsText && MeasureHtmlTextRunsWidth(nullptr, alt, t.Style().FontStyles, t.Style().FontFamily,
                                                   t.TextDirection, t.Style().FontSize, 0) >
                              t.Rect.Width() - kAltTextIconRoom + 0.5f) {
          // Wrapped below the icon, as its line was too narrow for it.
          DrawBrowserImageFallback(ACanvas, t.Rect, alt, t.Style().FontColor, t.Style().FontFamily, t.Style().FontSize,
                                   t.Item().ImageAltBreaksWords);
        } else if (laidAsText) {
          const TRectF box{t.Rect.Left + kAltTextIconRoom, t.Rect.Top, t.Rect.Right, t.Rect.Bottom};
          // The icon fills that room, centred on the line, as a browser leads the text with it.
          const float middle = (t.Rect.Top + t.Rect.Bottom) / 2, half = kAltTextIconRoom / 2;
          // The icon is given a square of 28 px, its 16 px room and 6 px more on each side. A
          // token with its left edge at 100 and a line from 20 to 40 gives 94 to 122 across and 16
          // to 44 down.
          DrawMissingImageIcon(ACanvas, {t.Rect.Left - 6, middle - half - 6, t.Rect.Left + kAltTextIconRoom + 6,
                                         middle + half + 6});
          DrawHtmlTextRun(ACanvas, box, alt, t.Style().FontStyles, t.Style().FontFamily,
                          t.Style().FontColor, false, t.TextDirection, t.Style().FontSize, 0);
        } else {
          // Reached without alternative text or font size, or when the box is no wider than the
          // icon and is not marked to hold its text.
          DrawMissingInlineImageBox(c, t.Rect);
        }
      }
      continue;
    }
    // Tested first, so a tab stop gets its leader whatever its whitespace flag says. Collapsible
    // whitespace that fails the next test draws nothing beyond its background.
    if (t.IsTabStop) {
      DrawHtmlTabLeader(ACanvas, t);
    } else if (t.IsCollapsibleWhitespace && (t.Style().FontStyles & kHtmlFontUnderline) && t.Rect.Width() > 0 &&
               underlinedNeighbours(index)) {
      c.Fill.Kind = bkSolid;
      c.Fill.Color = t.Style().FontColor;
      SetCanvasFontSizeAndStyle(c, t.Style().FontSize, t.Style().FontStyles);
      SetCanvasFontFamily(c, ResolveTextFontFamily(t.Style().FontFamily, u"a"));
      // In the band its neighbour was drawn in, so that the lines meet.
      const TRectF ink = HtmlTextTokenInkRect(ATokens[index - 1]);
      // A no-break space has no visible glyph, so what appears is the underline of the font set
      // above.
      FillTextInBox(c, TRectF{t.Rect.Left, ink.Top, t.Rect.Right, ink.Bottom}, u"\u00A0", t.TextDirection == mtdRtl);
    } else if (!t.IsCollapsibleWhitespace && !t.Text.empty()) {
      c.Fill.Kind = bkSolid;
      c.Fill.Color = t.Style().FontColor;
      SetCanvasFontSizeAndStyle(c, t.Style().FontSize, t.Style().FontStyles);
      SetCanvasFontFamily(c, ResolveTextFontFamily(t.Style().FontFamily, t.Text));
      DrawHtmlTextLayoutToken(ACanvas, t);
    }
  }
}

namespace {

// A text item's shadow, background and border.
void DrawHtmlTextItemBox(IHtmlTextPaintItemDrawContext* AContext, TCanvas* ACanvas, const THtmlPaintItem& AItem,
                         float radius) {
  // Each layer goes over the one before: shadow, colour or gradient, image, border. The caller has
  // already checked that AContext and ACanvas are not null.
  const TRectF& rect = AItem.Rect;
  if (AItem.HasShadow) AContext->DrawSoftShadow(ACanvas, rect, radius);
  FillHtmlBoxBackground(ACanvas, rect, AItem.FillColor, AItem.Background().HasLinearGradient,
                        AItem.Background().LinearGradientStops, AItem.Background().LinearGradientAngleDeg, radius,
                        AItem.CornerRadius, AItem.Background().CornerRadii);
  if (!IsBlankKey(AItem.Background().BackgroundImageKey)) {
    const std::u16string& key = AItem.Background().BackgroundImageKey;
    const TBitmap* bmp = nullptr;
    // The policy is asked before the cache, so a remote picture that is already loaded does not
    // show either while remote images are off.
    if (AContext->IsRemoteUrl(key) && !AContext->AllowRemoteImages()) {
      // Remote images are off: neither drawn nor fetched.
    } else if (AContext->TryGetCachedBitmap(key, bmp) && bmp) {
      const TRectF base = AContext->FitBitmapRect(
          float(bmp->Width()), float(bmp->Height()), rect, AItem.BackgroundPlacement().BackgroundSize,
          AItem.BackgroundPlacement().HasBackgroundWidthPercent, AItem.BackgroundPlacement().HasBackgroundHeightPercent,
          AItem.BackgroundPlacement().BackgroundWidthPercent, AItem.BackgroundPlacement().BackgroundHeightPercent,
          AItem.BackgroundPlacement().BackgroundWidthPx, AItem.BackgroundPlacement().BackgroundHeightPx,
          AItem.BackgroundPlacement().BackgroundPositionX, AItem.BackgroundPlacement().BackgroundPositionY,
          AItem.BackgroundPlacement().HasBackgroundPositionXPercent,
          AItem.BackgroundPlacement().HasBackgroundPositionYPercent,
          AItem.BackgroundPlacement().HasBackgroundPositionXPx, AItem.BackgroundPlacement().HasBackgroundPositionYPx,
          AItem.BackgroundPlacement().BackgroundPositionXPercent,
          AItem.BackgroundPlacement().BackgroundPositionYPercent, AItem.BackgroundPlacement().BackgroundPositionXPx,
          AItem.BackgroundPlacement().BackgroundPositionYPx);
      AContext->DrawBackgroundBitmapClipped(ACanvas, *bmp, rect, base, AItem.BackgroundPlacement().BackgroundRepeat);
    } else {
      AContext->QueueImageLoad(key);
    }
  }
  // The second call depends on the first one's result: DrawHtmlBoxBorder runs just when
  // StrokeHtmlBoxCornerBorder returns false.
  if (AItem.StrokeThickness > 0 &&
      !StrokeHtmlBoxCornerBorder(ACanvas, rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                                 AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness,
                                 AItem.CornerRadius, AItem.Background().CornerRadii))
    DrawHtmlBoxBorder(ACanvas, rect, AItem.StrokeColor, AItem.StrokeEdges, AItem.StrokeSides().Widths,
                      AItem.StrokeSides().Colors, AItem.StrokeDashed, AItem.StrokeThickness, radius, AItem.StrokeSides().Styles);
}

}  // namespace

// A caller painting in two passes asks for htipBox and later for htipContent, which together draw
// what htipAll draws at once. Each call saves and restores the canvas by itself. A hidden item
// draws nothing at all, not even its shadow.
void DrawHtmlTextPaintItem(IHtmlTextPaintItemDrawContext* AContext, TCanvas* ACanvas, const THtmlPaintItem& AItem,
                           THtmlTextItemPart APart) {
  if (!AContext || !ACanvas || AItem.VisibilityHidden) return;
  TCanvas& c = *ACanvas;
  const TRectF& rect = AItem.Rect;
  const int32_t saved = c.Save();
  const float radius = std::min(std::max(0.0f, AItem.CornerRadius),
                                std::max(0.0f, std::min(rect.Width(), rect.Height()) / 2));
  // Drawn before the overflow clip is set, which would otherwise cut off a shadow reaching outside
  // the rectangle.
  if (APart != htipContent) DrawHtmlTextItemBox(AContext, ACanvas, AItem, radius);
  if (APart == htipBox) {
    c.Restore(saved);
    return;
  }
  if (AItem.OverflowHidden) {
    // Glyphs may stand slightly out of a tight line, so the clip follows their ink by up to 3 px
    // at top and bottom. For a rectangle from 100 to 120, ink from 98 to 121 gives that same span,
    // while ink starting at 90 moves the top to 97. The sides stay where they are.
    TRectF clip = rect;
    for (const THtmlTextLayoutToken& t : AItem.TextTokens) {
      if (t.Kind != mlrText) continue;
      const TRectF ink = HtmlTextTokenInkRect(t);
      clip.Top = std::min(clip.Top, std::max(rect.Top - 3, ink.Top));
      clip.Bottom = std::max(clip.Bottom, std::min(rect.Bottom + 3, ink.Bottom));
    }
    c.IntersectClipRect(clip);
  }
  // Without tokens the item's text is drawn as one run in the item's own font.
  if (AItem.TextTokens.empty()) {
    c.Fill.Kind = bkSolid;
    c.Fill.Color = AItem.FontColor;
    SetCanvasFontSizeAndStyle(c, AItem.FontSize, AItem.FontStyles);
    SetCanvasFontFamily(c, ResolveTextFontFamily(AItem.FontFamily, AItem.Text));
    TRectF r = rect;
    // The indent leaves at least 12 px at the right: in a box 100 px wide, an indent of 95 is cut
    // to 88. A negative one moves the start out to the left.
    if (AItem.TextIndent != 0) r.Left = std::min(r.Right - 12, r.Left + AItem.TextIndent);
    DrawHtmlTextRun(ACanvas, r, AItem.Text, AItem.FontStyles, AItem.FontFamily, AItem.FontColor, false, mtdAuto,
                    AItem.FontSize, 0);
    // The run above is told not to strike, so the line is drawn once, here, across the whole of r.
    if (AItem.StrikeThrough) DrawHtmlStrikeThrough(ACanvas, r, AItem.FontColor, AItem.FontSize);
  } else {
    // The item's fill goes along as the box colour, so that tokens of that same colour need not
    // paint it again.
    DrawHtmlTextTokens(AContext, ACanvas, AItem.TextTokens, AItem.FillColor);
  }
  c.Restore(saved);
}
