/*
 * Turns one laid-out table cell into canvas calls, and walks the same geometry again without a
 * canvas to report where texts and images lie. Both DrawTableCell and CollectTableCellSceneProbes
 * work on a copy of the cell, let ResolveCellChrome choose between a button-like label and
 * ordinary content and fix the paddings, then split the content through PrepareTableCellContent.
 * Label, image and paragraph positions come from helpers the two paths share (ChromeLabelRect,
 * CellImageRect, ParagraphCell), so a change to placement belongs there, or painted and reported
 * positions drift apart. The adjusted paddings must be in the copy before the content is prepared.
 * Text measuring, image caching and nested HTML are left to the context.
 */
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "htmlviewer/paint/uHtmlViewerTextPaint.h"
#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/paint/uHtmlViewerTextProbe.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

using zef::html::detail::TrimmedView;

namespace html_table_cell_render {

// Copies the trimmed view into a string of its own, so the result does not depend on the lifetime
// of AText.
std::u16string Trimmed(const std::u16string& AText) { return std::u16string(TrimmedView(AText)); }

// Negative for an inverted rectangle; nothing is clamped here, so callers test or clamp the result
// where it matters.
float Width(const TRectF& R) { return R.Right - R.Left; }
float Height(const TRectF& R) { return R.Bottom - R.Top; }

// The label of a cell: its text, else its plain text when the text holds nothing meaningful.
std::u16string CellLabel(IHtmlTableCellRenderContext& AContext, const std::u16string& AText,
                         const THtmlLayoutCell& ACell) {
  // AText comes back unchanged, surrounding whitespace included; trimming is left to the later
  // steps.
  if (AContext.HasMeaningfulWhitespaceNormalizedText(AText)) return AText;
  return AContext.BuildCellPlainText(ACell);
}

// What ResolveCellChrome decided: Box is the whole cell rectangle for an ordinary cell and the
// label's own box when Chrome is set. Label is filled in both cases, so a caller must look at
// Chrome before drawing it as a button label.
struct TCellChrome {
  bool Chrome = false;
  std::u16string Label;
  TRectF Box;
};

// Decides the chrome and puts its paddings into ACopy.
TCellChrome ResolveCellChrome(IHtmlTableCellRenderContext& AContext, IHtmlTableCellChromeContext* AChrome,
                              const TRectF& ACellRect, const std::u16string& AText, THtmlLayoutCell& ACopy,
                              const THtmlPaintTableCellMeta& AMeta, int32_t AIndex, const std::vector<TRectF>& ARects,
                              const std::vector<THtmlPaintTableCellMeta>& AMetas,
                              const std::vector<THtmlLayoutCell>& ACells) {
  // ACopy must be a fresh copy of the cell: the ordinary branch adds border widths to its
  // paddings, so a second call on the same copy would count the borders twice. With padding 10 and
  // a 2 px left border, the left padding becomes 12.
  TCellChrome out;
  out.Label = CellLabel(AContext, AText, ACopy);
  out.Box = ACellRect;
  // An empty label rules chrome out before the neighbouring cells are looked at. AIndex is this
  // cell's position in ARects, AMetas and ACells.
  out.Chrome = AContext.HasMeaningfulWhitespaceNormalizedText(out.Label) &&
               ShouldDrawTableCellChrome(AChrome, AMeta, AIndex, ARects, AMetas, ACells);
  if (!out.Chrome) {
    // The cell's borders take room as its paddings do: its content lies inside both.
    ACopy.PaddingLeft += ResolveCellBorderSideWidth(ACopy, hbeLeft);
    ACopy.PaddingTop += ResolveCellBorderSideWidth(ACopy, hbeTop);
    ACopy.PaddingRight += ResolveCellBorderSideWidth(ACopy, hbeRight);
    ACopy.PaddingBottom += ResolveCellBorderSideWidth(ACopy, hbeBottom);
    return out;
  }
  // Done before the box is resolved, so breaks at the ends of the text do not count in the box's
  // size.
  out.Label = TrimCellTextLineBreaks(out.Label);
  float l = 0, t = 0, r = 0, b = 0;
  out.Box = ResolveTableCellChromeBox(AChrome, ACellRect, out.Label, ACopy, l, t, r, b);
  // Replaced, not added to as in the ordinary branch: the four values were resolved together with
  // the box and apply inside it, not inside the cell rectangle.
  ACopy.PaddingLeft = l;
  ACopy.PaddingTop = t;
  ACopy.PaddingRight = r;
  ACopy.PaddingBottom = b;
  return out;
}

// Looks in the cache only and starts no loading. Null stands for both an empty URL and a picture
// not cached yet; callers treat the two alike.
const TBitmap* CachedBitmap(IHtmlTableCellRenderContext& AContext, const std::u16string& AUrl) {
  if (AUrl.empty()) return nullptr;
  const TBitmap* bitmap = nullptr;
  return AContext.TryGetCachedBitmap(AUrl, bitmap) ? bitmap : nullptr;
}

// The rectangle an image fragment's picture takes: the rendered size, no higher than allowed,
// at the fragment's top by the cell's alignment.
TRectF CellImageRect(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell, const TRectF& AFragment,
                     const TBitmap* ABitmap) {
  // Three cases in order: a picture with nothing to show collapses to an empty box, a missing one
  // takes the size of its alternative text, and the rest get the rendered size. Both painting and
  // probing take the image box from here.
  const float fragmentWidth = Width(AFragment);
  const float hint = AContext.ResolveCellImageWidthHint(ACell, fragmentWidth);
  const float content = AContext.ResolveCellImageContentWidth(ACell, fragmentWidth);
  // True when the picture's width is given as a percentage or limited by a maximum; a plain pixel
  // width does not count here.
  const bool constrained = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
  float w = 0, h = 0;
  // A picture that cannot be shown takes the box of its alternative text, as the cell's flow does.
  if (!ABitmap && AContext.CellImageShowsNothing(ACell)) return AlignTableCellBox(ACell.Align, AFragment, 0, 0);
  // A cached bitmap forces the height to 0 and so skips this branch. Without a bitmap, an
  // alternative text of no height also falls through to the computed dimensions below, which must
  // therefore cope with a null bitmap.
  if (const float altHeight = ABitmap ? 0 : AContext.CellImageAltTextHeight(ACell, fragmentWidth); altHeight > 0) {
    float altWidth = std::min(fragmentWidth, AContext.CellImageAltTextWidth(ACell));
    // A maximum of a percentage is a share of the cell's line, as its text's flow took it.
    if (ACell.ImageMaxWidthPercent > 0 && std::isfinite(ACell.ImageMaxWidthPercent))
      altWidth = std::min(altWidth, fragmentWidth * ACell.ImageMaxWidthPercent / 100);
    // For a fragment 400 wide, a text 300 wide and a maximum of 50 percent, the width is min(300,
    // 400 * 50 / 100) = 200.
    return AlignTableCellBox(ACell.Align, AFragment, altWidth, altHeight);
  }
  AContext.ComputeRenderedImageDimensions(ABitmap, constrained, hint, CellImageHeightHintIn(AContext, ACell, hint, ABitmap), content, w, h);
  // Comes after the width rules, so a limited height also narrows the picture: 400x300 with a
  // maximum height of 150 becomes 200x150. Aligning has to wait for this final width.
  ClampImageBoxHeight(w, h, ACell.ImageMaxHeightPx);
  return AlignTableCellBox(ACell.Align, AFragment, w, h);
}

void DrawCellImage(IHtmlTableCellRenderContext& AContext, TCanvas* ACanvas, const THtmlLayoutCell& ACell,
                   const TRectF& AFragment) {
  const std::u16string& url = ACell.ImageUrl;
  const std::u16string alt = Trimmed(ACell.ImageAlt);
  const bool remote = AContext.IsRemoteUrl(url);
  const TBitmap* bitmap = CachedBitmap(AContext, url);
  const TRectF rect = CellImageRect(AContext, ACell, AFragment, bitmap);
  if (bitmap) {
    DrawRoundedBitmap(ACanvas, bitmap, rect, ACell.ImageBorderRadius);
    return;
  }
  // In the picture's own size and colour (a link's): a cell of font size 0 (a builder's gap
  // trick) would hide it.
  const auto fallback = [&](const std::u16string& AText) {
    // Each image property falls back to the cell's own when unset: a colour with alpha 0, a size
    // that is not positive, an empty family. Words may be broken if the cell breaks anywhere or
    // has an overflow-wrap other than normal.
    AContext.DrawBrowserImageFallback(ACanvas, rect, AText,
                                      (ACell.ImageFontColor >> 24) != 0 ? ACell.ImageFontColor : ACell.FontColor,
                                      ACell.ImageFontSize > 0 ? ACell.ImageFontSize : ACell.FontSize,
                                      ACell.ImageFontFamily.empty() ? ACell.FontFamily : ACell.ImageFontFamily,
                                      ACell.WordBreakKind == mwbBreakAll || ACell.OverflowWrapKind != mowNormal);
  };
  // This branch returns before QueueImageLoad, which keeps a blocked remote picture from being
  // requested. Alternative text that does not fit the placeholder is drawn as fallback text
  // instead; without any, the placeholder carries the blocked notice.
  if (remote && !AContext.AllowRemoteImages()) {
    if (!alt.empty() && !ImagePlaceholderHoldsLabel(ACanvas, rect, alt))
      fallback(alt);
    else
      AContext.DrawImagePlaceholder(ACanvas, rect, alt.empty() ? TableImageBlockedText() : alt);
    return;
  }
  // Reached for permitted remote pictures and for local ones that are not in the cache.
  AContext.QueueImageLoad(url);
  // A remote picture without alternative text shows the loading notice. The missing-image icon is
  // left for a picture that is neither remote nor described.
  if (remote || !alt.empty())
    fallback(alt.empty() ? TableImageLoadingText() : alt);
  else
    AContext.DrawMissingImageIcon(ACanvas, rect);
}

// The cell as its paragraphs are drawn: its own runs, or one plain run of the fragment text;
// false when there is nothing to draw.
bool ParagraphCell(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACopy,
                   const std::u16string& AFragmentText, THtmlLayoutCell& AOut) {
  // The cell's own runs win over the fragment's text, since they carry styles the plain text has
  // lost. AOut is written only when the result is true.
  if (AContext.HasMeaningfulCellRuns(ACopy.Runs)) {
    AOut = ACopy;
    return true;
  }
  if (TrimmedView(AFragmentText).empty()) return false;
  AOut = ACopy;
  // Replaces whatever runs the copy held, so blank runs do not end up beside the plain one.
  AOut.Runs = {AContext.BuildPlainCellTextRun(ACopy, AFragmentText)};
  return true;
}

// Short names for the flow part of the log line; text and any kind without a case of its own give
// "text".
const char* FragmentKindName(THtmlCellFragmentKind AKind) {
  switch (AKind) {
    case mcfImage: return "img";
    case mcfNestedHtml: return "nested";
    default: return "text";
  }
}

void LogThinBackgroundCell(const TRectF& ABox, const THtmlLayoutCell& ACell, const THtmlPaintTableCellMeta& AMeta,
                           const std::u16string& AText) {
  // Leaves before the text is trimmed and formatted, so the diagnostic costs next to nothing while
  // logging is off.
  if (!ComponentLogEnabled()) return;
  // At most 40 UTF-16 units of the text, to keep the log line short.
  const std::u16string text = Trimmed(AText).substr(0, 40);
  ComponentLog(u"MAILHTML",
               Utf8ToUtf16(Format("thin-bg-cell paint rect=%.2fx%.2f cellH=%.2f row=%d col=%d span=%d bg=%.8x "
                                  "text=\"%s\" nested=%d content=%d runs=%d",
                                  {static_cast<double>(Width(ABox)), static_cast<double>(Height(ABox)),
                                   static_cast<double>(ACell.HeightPx), AMeta.RowIndex, AMeta.ColumnIndex,
                                   std::max(AMeta.ColSpan, 1), static_cast<int64_t>(ACell.BackgroundColor),
                                   Utf16ToUtf8(text), static_cast<int64_t>(TrimmedView(ACell.NestedHtml).size()),
                                   static_cast<int64_t>(TrimmedView(ACell.ContentHtml).size()),
                                   static_cast<int64_t>(ACell.Runs.size())})));
}

void LogWideStructuredCell(const TRectF& ACellRect, const THtmlLayoutCell& ACell,
                           const THtmlPreparedTableCellContent& APrepared) {
  if (!ComponentLogEnabled()) return;
  std::string flow;
  // Joins kind and height of the fragments in flow order, for example "text:18|img:120"; an empty
  // flow stays an empty string.
  for (const THtmlCellFlowFragment& f : APrepared.FlowFragments) {
    if (!flow.empty()) flow += "|";
    flow += std::string(FragmentKindName(f.Kind)) + ":" + FormatFloat("0.##", f.Height);
  }
  ComponentLog(u"MAILHTML",
               Utf8ToUtf16(Format("wide-struct-cell rect=%.2fx%.2f cellH=%.2f widthHint=%.2f content=%d nested=%d "
                                  "flow=%s",
                                  {static_cast<double>(Width(ACellRect)), static_cast<double>(Height(ACellRect)),
                                   static_cast<double>(ACell.HeightPx), static_cast<double>(Width(APrepared.TextRect)),
                                   static_cast<int64_t>(TrimmedView(ACell.ContentHtml).size()),
                                   static_cast<int64_t>(TrimmedView(ACell.NestedHtml).size()), flow})));
}

// Restores the clip, matrix, fill, stroke and font of the canvas when it goes out of scope.
class TCanvasStateGuard {
 public:
  // Fill, stroke and font are copied by hand alongside Save, whose count marks the state to return
  // to. A null canvas is accepted and makes both ends do nothing.
  explicit TCanvasStateGuard(TCanvas* ACanvas) : FCanvas(ACanvas) {
    if (!FCanvas) return;
    FFill = FCanvas->Fill;
    FStroke = FCanvas->Stroke;
    FFont = FCanvas->Font;
    FCount = FCanvas->Save();
  }
  ~TCanvasStateGuard() {
    if (!FCanvas) return;
    // Restoring by count also drops states saved later and left open. The three copies are
    // assigned afterwards, so they have the last word whatever Restore did to them.
    FCanvas->Restore(FCount);
    FCanvas->Fill = FFill;
    FCanvas->Stroke = FStroke;
    FCanvas->Font = FFont;
  }
  // A copy would restore the same saved state a second time, perhaps in the middle of someone
  // else's drawing.
  TCanvasStateGuard(const TCanvasStateGuard&) = delete;
  TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

 private:
  TCanvas* FCanvas;
  TBrush FFill;
  TStrokeBrush FStroke;
  TFont FFont;
  int32_t FCount = 0;
};

// Declared ahead of its definition because DrawChromeLabel needs the measured line for labels with
// emoji.
TRectF ChromeLabelRect(const THtmlLayoutCell& ACell, const std::u16string& ALabel, const TRectF& AInner);

// Leaves its colour and font set on the canvas; DrawTableCell's state guard puts them back. Labels
// with an emoji are placed by measured runs, others by the canvas's own alignment within AInner.
void DrawChromeLabel(TCanvas* ACanvas, const THtmlLayoutCell& ACell, const std::u16string& ALabel,
                     const TRectF& AInner) {
  if (!ACanvas) return;
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = ResolveCellLabelColor(ACell);
  ACanvas->Font.Size = ACell.FontSize > 0 ? ACell.FontSize : kTableCellLabelDefaultFontSize;
  const std::u16string family = ResolveTextFontFamily(ACell.FontFamily, ALabel);
  // With no resolved family, the canvas keeps the font family it already has.
  if (!family.empty()) ACanvas->Font.Family = Utf16ToUtf8(family);
  // The bold flag and the numeric font weight are merged, so either can make the label bold.
  ACanvas->Font.Style = static_cast<uint8_t>((ACell.Bold ? fsBold : 0) | HtmlFontWeightStyleBits(ACell) |
                                             (ACell.Italic ? fsItalic : 0));
  const std::u16string label = Trimmed(ALabel);
  const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(label);
  if (std::any_of(runs.begin(), runs.end(), [](const TEmojiTextRun& r) { return r.Kind == etrEmoji; })) {
    // Emoji are pictures of their own advance, the words beside them in the cell's fonts: drawn
    // run by run where ChromeLabelRect measured them, the text centred from top to bottom.
    const TRectF line = ChromeLabelRect(ACell, label, AInner);
    const uint8_t styles = static_cast<uint8_t>((ACell.Bold ? 1 : 0) | HtmlFontWeightStyleBits(ACell) |
                                                (ACell.Italic ? 2 : 0));
    // Never higher than the box, so the centring below cannot start above AInner.Top. In a box 40
    // high, text 16 high starts 12 below the top.
    const float text = std::min(Height(AInner), MeasureHtmlTextHeight(nullptr, label, styles, family, 0,
                                                                      ACanvas->Font.Size));
    const float top = AInner.Top + (Height(AInner) - text) / 2;
    DrawTextWithEmojiRuns(ACanvas, TRectF{line.Left, top, line.Right, top + text}, label,
                          styles, ACell.FontFamily, ACanvas->Fill.Color, mtdLtr,
                          ACanvas->Font.Size, std::isfinite(ACell.LetterSpacing) ? ACell.LetterSpacing : 0);
    return;
  }
  ACanvas->FillText(AInner, Utf16ToUtf8(label), false, 1, ToCanvasTextAlign(ACell.Align), taCenter);
}

// Where DrawChromeLabel puts the label: its line box (as high as the cell's line height, at least
// the text's) placed in the box by the cell's alignment, centred from top to bottom.
TRectF ChromeLabelRect(const THtmlLayoutCell& ACell, const std::u16string& ALabel, const TRectF& AInner) {
  // Trimmed here as well, so callers may pass the raw or the trimmed label and get the same
  // rectangle. Needs no canvas, which lets the probe path use it.
  const std::u16string label = Trimmed(ALabel);
  const float size = ACell.FontSize > 0 ? ACell.FontSize : kTableCellLabelDefaultFontSize;
  const std::u16string family = ResolveTextFontFamily(ACell.FontFamily, label);
  const uint8_t styles = static_cast<uint8_t>((ACell.Bold ? 1 : 0) | HtmlFontWeightStyleBits(ACell) |
                                              (ACell.Italic ? 2 : 0));
  // A letter spacing that is not finite counts as none; otherwise it would spoil the measured
  // width.
  const float spacing = std::isfinite(ACell.LetterSpacing) ? ACell.LetterSpacing : 0;
  // Measured against the cell's own families: the family a label with an emoji resolves to is
  // the emoji font's, which set its words narrower than the page's fonts do.
  const float w = std::min(Width(AInner), MeasureHtmlTextWidth(nullptr, label, styles, ACell.FontFamily, size, spacing));
  // Unlike the width, the height is taken with the resolved family, so a taller fallback font is
  // allowed for.
  const float text = MeasureHtmlTextHeight(nullptr, label, styles, family, 0, size);
  const float h = std::min(Height(AInner), std::max(text, std::isfinite(ACell.LineHeight) ? ACell.LineHeight : 0));
  // The whole inner box is the answer when nothing usable was measured. Written as !(w > 0) so
  // that NaN is caught along with zero and negative sizes.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return AInner;
  // For a box 200 wide and a label 80 wide, the left edge moves by 0, by 60 when centred, or by
  // 120 when right-aligned. Any other alignment stays at the left.
  float left = AInner.Left;
  if (ACell.Align == mtaCenter) left += (Width(AInner) - w) / 2;
  else if (ACell.Align == mtaRight) left = AInner.Right - w;
  const float top = AInner.Top + (Height(AInner) - h) / 2;
  return TRectF{left, top, left + w, top + h};
}

// The cell's own corner radii when its corners differ; false when one radius stands for all (or
// a later rule gave the cell another single radius).
bool CellCornerRadii(const THtmlLayoutCell& ACell, THtmlCornerRadii& ARadii) {
  // ARadii is filled even when the result is false, so callers must go by the result and not by
  // the radii.
  ARadii = ACell.BorderCornerRadii;
  const float largest = *std::max_element(ARadii.begin(), ARadii.end());
  // Radii of 8, 0, 0 and 8 count while BorderRadius is 8; if it has since become 4, the largest no
  // longer matches and the single radius is used.
  return largest > 0 && largest == ACell.BorderRadius;
}

}  // namespace html_table_cell_render

using namespace html_table_cell_render;

std::u16string TableImageBlockedText() { return Utf8ToUtf16(RtlTr("[Externes Bild blockiert]")); }
std::u16string TableImageLoadingText() { return Utf8ToUtf16(RtlTr("[Bild wird geladen]")); }

std::u16string TrimCellTextLineBreaks(const std::u16string& AText) {
  // Works on a view into AText and copies only at the return. The second trim removes spaces that
  // stood between the breaks and the words.
  std::u16string_view s = TrimmedView(AText);
  const auto isBreak = [](char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; };
  while (!s.empty() && isBreak(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBreak(s.back())) s.remove_suffix(1);
  return std::u16string(TrimmedView(s));
}

void ClampImageBoxHeight(float& AWidth, float& AHeight, float AMaxHeight) {
  // A maximum of 0 or less means no limit, and the test for a positive height keeps the division
  // away from zero. The width must be scaled first, while AHeight still holds the old height.
  if (AMaxHeight > 0 && AHeight > 0 && AHeight > AMaxHeight) {
    AWidth = AWidth * AMaxHeight / AHeight;
    AHeight = AMaxHeight;
  }
}

TTextAlign ToCanvasTextAlign(THtmlTextAlign AAlign) {
  // Any alignment other than centre and right is drawn as leading.
  if (AAlign == mtaCenter) return taCenter;
  if (AAlign == mtaRight) return taTrailing;
  return taLeading;
}

bool IsTableCellBorderBackgroundColored(const THtmlLayoutCell& ACell) {
  // The negated comparisons also turn away NaN. A gradient has no single colour a border could
  // match, so its border is kept.
  if (!(ACell.BorderWidth > 0) || !(ACell.BorderRadius > 0) || ACell.HasLinearGradient) return false;
  // A background of alpha 0 paints nothing, so a border of the same value is not treated as merged
  // with it.
  if ((ACell.BackgroundColor >> 24) == 0) return false;
  THtmlBorderEdges edges = ACell.BorderEdges;
  // An empty set of edges means that all four are drawn.
  if (edges.Empty()) edges = THtmlBorderEdges{hbeTop, hbeRight, hbeBottom, hbeLeft};
  for (THtmlBorderEdge edge : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    if (!edges.Contains(edge)) continue;
    const TAlphaColor side = ACell.BorderSideColors[static_cast<size_t>(edge)];
    // A side without a colour of its own, told by alpha 0, takes the common border colour. One
    // drawn edge that differs from the background is enough to keep the whole border.
    const TAlphaColor color = (side >> 24) != 0 ? side : ACell.BorderColor;
    if (color != ACell.BackgroundColor) return false;
  }
  return true;
}

TAlphaColor ResolveCellLabelColor(const THtmlLayoutCell& ACell) {
  TAlphaColor color = ACell.FontColor;
  for (const THtmlLayoutRun& run : ACell.Runs) {
    std::u16string text = run.Text;
    // No-break spaces become ordinary ones in a local copy, so a run of nothing but them counts as
    // blank and cannot set the label's colour.
    std::replace(text.begin(), text.end(), char16_t(0xA0), u' ');
    // Later runs overwrite earlier ones: a red run followed by a visible white one gives white,
    // while a run with alpha 0 leaves the colour as it was.
    if (!TrimmedView(text).empty() && (run.FontColor >> 24) != 0) color = run.FontColor;
  }
  return color;
}

void DrawTableCellParagraphs(IHtmlTableCellRenderContext& AContext, TCanvas* ACanvas, const TRectF& ARect,
                             const THtmlLayoutCell& ACell) {
  float height = 0;
  // The context returns the tokens already laid out in ARect and sets height to that of the
  // content; a height of 0 or less leaves nothing to draw.
  std::vector<THtmlTextLayoutToken> tokens = AContext.BuildCellParagraphTokens(ACell, ARect, height);
  if (!(height > 0)) return;
  // The cell's own background is its box's, painted already: behind words that overflow the
  // cell it would paint past the cell's edge.
  if (IsVisibleHtmlColor(ACell.BackgroundColor))
    for (THtmlTextLayoutToken& token : tokens)
      if (token.Style().BackgroundColor == ACell.BackgroundColor && !token.Style().BoxPaint.HasBorder())
        token.EditStyle()->BackgroundColor = 0;
  // A cast across to another interface of the same object; it gives null if the object does not
  // implement it.
  DrawHtmlTextTokens(dynamic_cast<IHtmlTextTokenDrawContext*>(&AContext), ACanvas, tokens);
}

std::u16string BuildTableCellProbeText(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                                       const std::u16string& AFallback) {
  // Joins the runs as they stand, with no separator, and trims the result. Runs that join to
  // nothing fall back to the given text.
  if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
    std::u16string joined;
    for (const THtmlLayoutRun& run : ACell.Runs) joined += run.Text;
    std::u16string trimmed = Trimmed(joined);
    if (!trimmed.empty()) return trimmed;
  }
  return Trimmed(AFallback);
}

void DrawTableCell(const THtmlTableCellRenderContextRef& AContext, TCanvas* ACanvas, const TRectF& ACellRect,
                   const std::u16string& ACellText, const THtmlLayoutCell& ACell, bool ABorderCollapse,
                   const THtmlPaintTableCellMeta& AMeta, int32_t AIndex, const std::vector<TRectF>& ARects,
                   const std::vector<THtmlPaintTableCellMeta>& AMetas, const std::vector<THtmlLayoutCell>& ACells) {
  if (!AContext) return;
  // Created before the first drawing step, so each early return below also undoes the clip,
  // brushes and font.
  TCanvasStateGuard guard(ACanvas);
  // A hidden cell loses its background and border along with its content.
  if (ACell.VisibilityHidden) return;
  IHtmlTableCellRenderContext& context = *AContext;
  // The copy carries the adjusted paddings for laying out content, while background and border
  // below read the untouched ACell.
  THtmlLayoutCell copy = ACell;
  const TCellChrome chrome =
      ResolveCellChrome(context, static_cast<IHtmlTableCellChromeContext*>(AContext.get()), ACellRect, ACellText,
                        copy, AMeta, AIndex, ARects, AMetas, ACells);
  // The label stays on one line; set before the content is prepared, so that the layout knows of
  // it.
  if (chrome.Chrome) copy.NoWrapText = true;
  const TRectF box = chrome.Box;
  // Limits the radius to half the shorter side: 50 on a box of 100x20 becomes 10. A negative
  // radius or an inverted box gives 0.
  const float radius = std::min(std::max(0.0f, ACell.BorderRadius), std::max(0.0f, std::min(Width(box), Height(box)) / 2));
  THtmlCornerRadii cornerRadii{};
  const bool corners = CellCornerRadii(ACell, cornerRadii);

  // Fills the whole cell rectangle behind the label's smaller box, so it has to come before that
  // box's own background.
  if (chrome.Chrome && (ACell.InlineChromeCellFill >> 24) != 0) {
    const float r = std::min(ACell.InlineChromeCellFillRadius, std::min(Width(ACellRect), Height(ACellRect)) / 2);
    FillHtmlBoxBackground(ACanvas, ACellRect, ACell.InlineChromeCellFill, false, {}, 0, r);
  }
  if (ACell.BackgroundColor != 0 || ACell.HasLinearGradient) {
    // Logs only; the painting does not change. A cell asking for 2 px whose box came out 12 px
    // high is reported, as 12 exceeds 2 + 4.
    if (ACell.HeightPx > 0 && ACell.HeightPx <= kThinBackgroundCellMaxHeight && Height(box) > ACell.HeightPx + 4)
      LogThinBackgroundCell(box, ACell, AMeta, ACellText);
    // Painted before the fill, which then covers the part of the shadow under the box. A cell with
    // neither a background nor a gradient gets no shadow.
    if (ACell.HasShadow) context.DrawSoftShadow(ACanvas, box, radius);
    if (corners)
      FillHtmlBoxBackground(ACanvas, box, ACell.BackgroundColor, ACell.HasLinearGradient, ACell.LinearGradientStops,
                            ACell.LinearGradientAngleDeg, cornerRadii);
    else
      FillHtmlBoxBackground(ACanvas, box, ACell.BackgroundColor, ACell.HasLinearGradient, ACell.LinearGradientStops,
                            ACell.LinearGradientAngleDeg, radius);
  }
  const std::u16string backgroundUrl = Trimmed(ACell.BackgroundImageUrl);
  if (!backgroundUrl.empty()) {
    DrawTableBackgroundImage(context, ACanvas, backgroundUrl, box, box, BackgroundPlacementOf(ACell));
  }
  if (ACell.BorderWidth > 0 && !IsTableCellBorderBackgroundColored(ACell)) {
    // A collapsed border is drawn at half its width but not below 0.5: 3 px gives 1.5, and 1 px
    // gives 0.5.
    const float stroke = ABorderCollapse ? std::max(0.5f, ACell.BorderWidth / 2) : ACell.BorderWidth;
    if (ACell.IsDivider) {
      if (ACanvas) {
        ACanvas->Stroke.Kind = bkSolid;
        ACanvas->Stroke.Dash = sdSolid;
        ACanvas->Stroke.Color = ACell.BorderColor;
        ACanvas->Stroke.Thickness = stroke;
        // A line is stroked around its centre, so it is set half a thickness down to stay in the
        // box: at top 10 and stroke 2 it runs at 11 and covers 10 to 12.
        ACanvas->DrawLine({box.Left, box.Top + stroke / 2}, {box.Right, box.Top + stroke / 2}, 1);
      }
    } else if (corners && !ABorderCollapse &&
               StrokeHtmlBoxCornerBorder(ACanvas, box, ACell.BorderColor, ACell.BorderEdges, ACell.BorderSideWidths,
                                         ACell.BorderSideColors, ACell.BorderDashed, stroke, ACell.BorderRadius,
                                         cornerRadii)) {
    } else {
      // Sides of a collapsed border are shared lines, drawn solid or dashed and never rounded (a
      // link's own box inside keeps its corners).
      const bool square = ABorderCollapse && !ACell.HasInlineChrome;
      // Also the way out when the corner-by-corner stroke above reports false: the border is then
      // drawn with the single radius.
      DrawHtmlBoxBorder(ACanvas, box, ACell.BorderColor, ACell.BorderEdges, ACell.BorderSideWidths,
                        ACell.BorderSideColors, ACell.BorderDashed, stroke, square ? 0.0f : radius,
                        ACell.BorderSideStyles);
    }
  }
  // The continuation of a spanning cell has its background and border painted by now, but its
  // content must not appear again.
  if (AMeta.IsSpanContinuation) return;

  // Set after shadow, background and border, so that it cuts only the content; the state guard
  // lifts it at the end.
  if (ACell.OverflowHidden && ACanvas) ACanvas->IntersectClipRect(box);
  const TBitmap* bitmap = CachedBitmap(context, Trimmed(ACell.ImageUrl));
  THtmlPreparedTableCellContent prepared;
  if (!PrepareTableCellContent(AContext, copy, chrome.Label, box, bitmap, prepared)) return;
  const bool labelMeaningful = context.HasMeaningfulWhitespaceNormalizedText(chrome.Label);
  // A label replaces the whole content: the prepared fragments, images among them, are not drawn
  // after it.
  if (chrome.Chrome && labelMeaningful) {
    DrawChromeLabel(ACanvas, copy, chrome.Label, prepared.InnerRect);
    return;
  }
  const bool runsMeaningful = context.HasMeaningfulCellRuns(copy.Runs);
  if (!Trimmed(context.GetCellStructuredHtml(copy)).empty() && Width(ACellRect) >= kWideStructuredCellMinWidth &&
      Height(ACellRect) <= kWideStructuredCellMaxHeight && Trimmed(ACell.ImageUrl).empty() && !runsMeaningful &&
      !labelMeaningful)
    LogWideStructuredCell(ACellRect, ACell, prepared);
  for (const THtmlCellContentFragment& fragment : prepared.Fragments) {
    // Only inverted rectangles are skipped. One of zero height is still drawn, since its content
    // may have a height of its own.
    if (fragment.Rect.Bottom < fragment.Rect.Top) continue;
    switch (fragment.Kind) {
      case mcfText: {
        THtmlLayoutCell paragraphs;
        if (ParagraphCell(context, copy, fragment.Text, paragraphs))
          DrawTableCellParagraphs(context, ACanvas, fragment.Rect, paragraphs);
        // Nothing is drawn for a text fragment when ParagraphCell finds neither meaningful runs
        // nor visible text.
        break;
      }
      case mcfImage: DrawCellImage(context, ACanvas, copy, fragment.Rect); break;
      case mcfNestedHtml: context.DrawNestedHtml(ACanvas, fragment.Rect, fragment.Text); break;
    }
  }
}

void CollectTableCellSceneProbes(const THtmlTableCellRenderContextRef& AContext, const THtmlPaintItem& AItem,
                                 std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                                 int32_t ADepth) {
  if (!AContext) return;
  IHtmlTableCellRenderContext& context = *AContext;
  IHtmlTableCellChromeContext* chromeContext = static_cast<IHtmlTableCellChromeContext*>(AContext.get());
  // The three lists are read by the same index, so the shortest one sets the limit.
  const size_t count =
      std::min({AItem.Table().CellItems.size(), AItem.Table().CellRects.size(), AItem.Table().TableCells.size()});
  for (size_t i = 0; i < count; ++i) {
    const THtmlLayoutCell& cell = AItem.Table().CellItems[i];
    const THtmlPaintTableCellMeta& meta = AItem.Table().TableCells[i];
    // The same cells that DrawTableCell leaves without content are left out here.
    if (cell.VisibilityHidden || meta.IsSpanContinuation) continue;
    const TRectF& rect = AItem.Table().CellRects[i];
    // The list of texts may be shorter than the others; the cell's own text then steps in.
    const std::u16string& text = i < AItem.Table().Cells.size() ? AItem.Table().Cells[i] : cell.Text;
    THtmlLayoutCell copy = cell;
    // Same call and same order as in DrawTableCell, on a fresh copy, so that paddings and box
    // agree with what is painted.
    const TCellChrome chrome =
        ResolveCellChrome(context, chromeContext, rect, text, copy, meta, static_cast<int32_t>(i),
                          AItem.Table().CellRects, AItem.Table().TableCells, AItem.Table().CellItems);
    const TBitmap* bitmap = CachedBitmap(context, Trimmed(cell.ImageUrl));
    THtmlPreparedTableCellContent prepared;
    if (!PrepareTableCellContent(AContext, copy, chrome.Label, chrome.Box, bitmap, prepared)) continue;
    if (chrome.Chrome && context.HasMeaningfulWhitespaceNormalizedText(chrome.Label)) {
      // Reports the measured line of the label and not the whole button box, then goes on to the
      // next cell, as painting stops after a label too.
      AddTextProbe(ATextProbes, Trimmed(chrome.Label), cell.LinkHref,
                   ChromeLabelRect(copy, chrome.Label, prepared.InnerRect));
      continue;
    }
    for (const THtmlCellContentFragment& fragment : prepared.Fragments) {
      // Stricter than painting: a fragment without a positive width and height is not reported.
      if (!(Width(fragment.Rect) > 0) || !(Height(fragment.Rect) > 0)) continue;
      switch (fragment.Kind) {
        case mcfImage:
          AddSceneProbe(AImageProbes, cell.ImageAlt, u"", cell.ImageUrl, cell.LinkHref,
                        CellImageRect(context, copy, fragment.Rect, CachedBitmap(context, cell.ImageUrl)));
          break;
        case mcfNestedHtml:
          if (!TrimmedView(fragment.Text).empty())
            context.CollectNestedSceneProbes(fragment.Text, fragment.Rect, ATextProbes, AImageProbes, ADepth + 1);
          break;
        case mcfText: {
          THtmlLayoutCell paragraphs;
          std::vector<THtmlTextLayoutToken> tokens;
          if (ParagraphCell(context, copy, fragment.Text, paragraphs)) {
            float height = 0;
            // The content height has to be passed but is not used here. Merging neighbouring
            // tokens of equal style gives one probe text where painting handles several tokens.
            tokens = context.BuildExportTextTokens(context.BuildCellParagraphTokens(paragraphs, fragment.Rect, height));
          }
          // Without tokens, the text is still reported as a single probe over the whole fragment,
          // with the cell's link.
          if (tokens.empty())
            AddTextProbe(ATextProbes, BuildTableCellProbeText(context, copy, fragment.Text), cell.LinkHref,
                         fragment.Rect);
          else
            AddTokenProbes(tokens, ATextProbes, AImageProbes);
          break;
        }
      }
    }
  }
}
