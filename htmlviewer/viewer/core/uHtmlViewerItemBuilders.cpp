#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerAltTextFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageBox.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_itembuilders {
namespace {

std::atomic<TSolveTableGroupProc> GSolveTable{nullptr};

// Lengths of outside data are read within this range, so sums and products stay finite.
constexpr float kBuilderMaxLength = 1.0e6f;

float Sane(float V) { return std::isfinite(V) ? std::clamp(V, -kBuilderMaxLength, kBuilderMaxLength) : 0; }

THtmlFontStyles StylesOf(const THtmlLayoutBlock& B) {
  return static_cast<THtmlFontStyles>((B.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(B) |
                                      (B.Italic ? kHtmlFontItalic : 0) |
                                      (B.Underline ? kHtmlFontUnderline : 0));
}

void CopyEffects(const THtmlLayoutBlock& B, THtmlPaintItem& I) { I.SetEffects(*B.Effects); }
// Corners of their own radii only: most boxes keep one radius and no background record.
void CopyCornerRadii(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  if (B.Rare->BorderCornerRadii != THtmlCornerRadii{}) I.EditBackground().CornerRadii = B.Rare->BorderCornerRadii;
}

void CopyBackgroundSizing(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  I.SetBackgroundPlacement(BackgroundPlacementOf(B));
}

void CopyFill(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  I.FillColor = B.BackgroundColor;
  // Most boxes paint a plain colour: their item makes no background record (the angle, which
  // every block carries, only turns a gradient).
  if (!I.BackgroundRecord.Has() && !B.Rare->HasLinearGradient && B.Rare->LinearGradientStops.empty() &&
      B.BackgroundImageUrl.empty())
    return;
  THtmlPaintBackgroundFields& background = I.EditBackground();
  background.HasLinearGradient = B.Rare->HasLinearGradient;
  background.LinearGradientAngleDeg = B.LinearGradientAngleDeg;
  background.LinearGradientStops = B.Rare->LinearGradientStops;
  background.BackgroundImageKey = B.BackgroundImageUrl;
}

void CopyBorder(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  I.StrokeColor = B.BorderColor;
  I.StrokeThickness = B.BorderWidth;
  I.StrokeDashed = B.BorderDashed;
  I.StrokeEdges = B.BorderEdges;
  I.SetStrokeSides(B.Rare->BorderSideWidths, B.Rare->BorderSideColors, B.Rare->BorderSideStyles);
}

void CopyVisibility(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  I.OverflowHidden = B.Effects->OverflowHidden;
  I.VisibilityHidden = B.Effects->VisibilityHidden;
  I.Opacity = B.Effects->Opacity;
}

void CopyPlacement(const THtmlLayoutBlock& B, THtmlPaintItem& I, bool AWithFloat) {
  if (AWithFloat) I.FloatKind = B.FloatKind;
  I.PositionKind = B.PositionKind;
  I.ZIndex = B.Position->ZIndex;
}

void CopyEscapingZIndex(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  I.HasEscapingPositiveZIndex = B.Position->HasEscapingPositiveZIndex;
  I.EscapingPositiveZIndex = B.Position->EscapingPositiveZIndex;
}

// Last: the clip follows the item's final box.
void ApplyClip(const THtmlLayoutBlock& B, THtmlPaintItem& I) {
  const THtmlBoxEffectFields& e = *B.Effects;
  I.HasLocalClipRect = TryResolveClipPathInsetRect(
      I.Rect, e.HasClipPathInset, e.ClipPathInsetTopIsPercent, e.ClipPathInsetRightIsPercent,
      e.ClipPathInsetBottomIsPercent, e.ClipPathInsetLeftIsPercent, I.LocalClipRect, e.ClipPathInsetTop,
      e.ClipPathInsetRight, e.ClipPathInsetBottom, e.ClipPathInsetLeft);
}

// The box and the next position within the length bound, whatever the block's numbers did.
void BoundItemBox(THtmlPaintItem& AItem, float& ABottom) {
  AItem.Rect = TRectF{Sane(AItem.Rect.Left), Sane(AItem.Rect.Top), Sane(AItem.Rect.Right), Sane(AItem.Rect.Bottom)};
  ABottom = Sane(ABottom);
}

// A side's border width as the box draws it: per-side widths when any was given, else the one width
// on the bordered edges. A side without a visible colour is never drawn and takes no room here
// either: the layout's own placement of such boxes already agrees with a browser's.
float TextBlockBorderSide(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) {
  if (!(B.BorderWidth > 0)) return 0;
  const size_t e = static_cast<size_t>(AEdge);
  const TAlphaColor color = (B.Rare->BorderSideColors[e] >> 24) != 0 ? B.Rare->BorderSideColors[e] : B.BorderColor;
  if ((color >> 24) == 0) return 0;
  const bool sided =
      std::any_of(B.Rare->BorderSideWidths.begin(), B.Rare->BorderSideWidths.end(), [](float w) { return w > 0; });
  if (sided) return Sane(std::max(0.0f, B.Rare->BorderSideWidths[e]));
  if (!(B.BorderEdges.Empty() || B.BorderEdges.Contains(AEdge))) return 0;
  return Sane(B.BorderWidth);
}

// Where the fallback painter sets the alternative text after the glyph.
constexpr float kBrokenImageGlyphWidth = 18;

bool TextAndButtonShadow(const THtmlLayoutBlock& B) { return B.HasShadow || B.SectionKind == mlsCard; }
bool ImageAndContainerShadow(const THtmlLayoutBlock& B) {
  return B.HasShadow || (!B.Table->TableIsPresentation && (B.SectionKind == mlsHero || B.SectionKind == mlsCard));
}

// How far a shrunk box moves right inside its band: a right float to the band's right edge (the
// scene build hands a float the free band beside the other floats), then auto margins, then the
// alignment.
float AlignOffset(const THtmlLayoutBlock& B, THtmlTextAlign AAlign, float AOldWidth, float ANewWidth) {
  const float diff = AOldWidth - ANewWidth;
  float offset = 0;
  if (B.FloatKind == mfRight) offset = diff;
  else if (B.FloatKind == mfLeft) offset = 0;
  else if (B.MarginLeftAuto && B.MarginRightAuto) offset = diff * 0.5f;
  else if (B.MarginLeftAuto) offset = diff;
  else if (AAlign == mtaCenter) offset = diff * 0.5f;
  else if (AAlign == mtaRight) offset = diff;
  return std::max(0.0f, offset);
}

// Content rectangle and optional maximum height of a text box (steps shared by text and buttons).
float MaximumContentHeight(const THtmlLayoutBlock& B, bool AFormControlCase) {
  if (AFormControlCase && B.FormControlKind != hfckNone && B.HeightPx > 0) return B.HeightPx;
  // A text block's lines overflow a set or greatest height unless the block clips them; the height
  // is its content box's unless it sizes its border box.
  const bool capped = B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0;
  if (AFormControlCase && B.FormControlKind == hfckNone && (B.HeightPx > 0 || capped)) {
    if (!B.Effects->OverflowHidden) return 0;
    float limit = B.HeightPx > 0 ? B.HeightPx : B.Rare->MaxHeightPx;
    if (B.HeightPx > 0 && capped) limit = std::min(limit, B.Rare->MaxHeightPx);
    limit = std::max(limit, B.Rare->MinHeightPx);
    if (B.BoxSizingKind != mbxBorderBox) return limit;
    return std::max(0.0f, limit - B.PaddingTop - B.PaddingBottom - std::max(0.0f, TextBlockBorderSide(B, hbeTop)) -
                              std::max(0.0f, TextBlockBorderSide(B, hbeBottom)));
  }
  if (B.HeightPx > 0) return std::max(0.0f, B.HeightPx - B.PaddingTop - B.PaddingBottom);
  if (B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0)
    return std::max(0.0f, B.Rare->MaxHeightPx - B.PaddingTop - B.PaddingBottom);
  return 0;
}

std::vector<THtmlTextLayoutToken> LayoutTextBox(const std::vector<THtmlParagraph>& AParagraphs,
                                                const THtmlLayoutBlock& B, const TRectF& AContent,
                                                THtmlTextAlign AAlign, const THtmlTextFlowExclusions& AExclusions,
                                                float AFontSize, float ATextIndent, float AMaxHeight, float& AHeight,
                                                bool& AHasBreak, THtmlTextLayoutBreakToken& ABreak,
                                                THtmlTextVerticalTrace* ATrace = nullptr) {
  AHasBreak = false;
  ABreak = {};
  return LayoutViewerParagraphTokens(AParagraphs, AContent, B.FontFamily, B.FontColor, AAlign, AExclusions, AHeight,
                                     AFontSize, ATextIndent, B.LineHeight, AMaxHeight, AHasBreak, ABreak, false,
                                     THtmlTextLayoutBreakToken{}, ATrace);
}


}  // namespace
}  // namespace zef::html::detail_itembuilders

using namespace zef::html::detail_itembuilders;

void SetTableGroupSolver(TSolveTableGroupProc AProc) { GSolveTable.store(AProc); }

THtmlBlockPlacement PlaceBlockInBand(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel* AKernel,
                                     int32_t ABlockIndex, float AAvailLeft, float AAvailWidth) {
  static const THtmlLayoutKernel kEmptyKernel;
  THtmlBlockPlacement p;
  ResolveBlockHorizontalPlacement(ABlock, AKernel ? *AKernel : kEmptyKernel, ABlockIndex, p.Left, p.Width,
                                  p.ContentWidth, AAvailLeft, AAvailWidth);
  return p;
}

bool TryGetBlockKernelBoxes(const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, TRectF& ABorderBox,
                            TRectF& AContentBox) {
  ABorderBox = AContentBox = {};
  return AKernel && TryGetKernelBlockBoxes(*AKernel, ABlockIndex, ABorderBox, AContentBox);
}

float ResolveClipInsetLength(bool AIsPercent, float AValue, float ABase) {
  return AIsPercent ? std::max(0.0f, ABase) * AValue * 0.01f : AValue;
}

bool TryResolveClipPathInsetRect(const TRectF& ABox, bool AHasInset, bool ATopIsPercent, bool ARightIsPercent,
                                 bool ABottomIsPercent, bool ALeftIsPercent, TRectF& AClipRect, float ATop,
                                 float ARight, float ABottom, float ALeft) {
  AClipRect = {};
  if (!AHasInset) return false;
  const float top = ResolveClipInsetLength(ATopIsPercent, ATop, ABox.Height());
  const float bottom = ResolveClipInsetLength(ABottomIsPercent, ABottom, ABox.Height());
  const float right = ResolveClipInsetLength(ARightIsPercent, ARight, ABox.Width());
  const float left = ResolveClipInsetLength(ALeftIsPercent, ALeft, ABox.Width());
  AClipRect = TRectF{ABox.Left + left, ABox.Top + top, ABox.Right - right, ABox.Bottom - bottom};
  return AClipRect.Width() > 0 && AClipRect.Height() > 0;
}

void ResolveImageItemDimensions(const std::u16string& AUrl, const TBitmap* ABitmap, bool AHasWidthConstraint,
                                float& AWidth, float& AHeight, float AWidthHint, float AHeightHint, float AMaxWidth) {
  if (ABitmap && !ABitmap->IsEmpty()) {
    ComputeRenderedImageDimensions(ViewerCellOpsHost(), ABitmap, AHasWidthConstraint, AWidthHint, AHeightHint,
                                   AMaxWidth, AWidth, AHeight);
    return;
  }
  TSizeF natural;
  if (!TryGetImageNaturalSize(AUrl, natural)) natural = {};
  ResolveRenderedImageSize(AHasWidthConstraint, AWidth, AHeight, natural.Width, natural.Height, AWidthHint,
                           AHeightHint, AMaxWidth);
}

namespace zef::html::detail_itembuilders {
namespace {

THtmlPaintItem BuildRulePaintItem(const THtmlLayoutBlock& B, const THtmlLayoutKernel* AKernel,
                                  int32_t AIndex, float& ABottom, float ATop, float ALeft, float AWidth) {
  THtmlPaintItem item;
  item.Kind = mpiRule;
  float offset = 0, advance = 0;
  // A rule drawn by the author's own borders is as tall as they are: its margins make the space.
  const float top = std::max(0.0f, TextBlockBorderSide(B, hbeTop)),
              bottom = std::max(0.0f, TextBlockBorderSide(B, hbeBottom));
  // So is one of a set height (a bar drawn by its background): the height and its borders.
  const float height = std::isfinite(B.HeightPx) ? std::max(0.0f, B.HeightPx) : 0.0f;
  if (top > 0 || bottom > 0) {
    advance = top + bottom + height;
    offset = top > 0 ? top / 2 : top + height + bottom / 2;
  } else if (height > 0) {
    advance = height;
    offset = height / 2;
  } else {
    // The default rule has its border: one whose author took it away is an empty box.
    advance = offset = 0;
  }
  ABottom = ATop + advance;
  const THtmlBlockPlacement place = PlaceBlockInBand(B, AKernel, AIndex, ALeft, AWidth);
  item.Rect = TRectF{place.Left, ATop + offset, place.Left + place.Width, ATop + offset};
  item.SourceNodeId = B.SourceNodeId;
  item.StrokeColor = kRuleStrokeColor;
  item.StrokeThickness = 1;
  // A rule the author styled draws in its own top border's colour and width, or its bottom one's
  // when only that is set (a zero-height rule shows either on the same line).
  for (const THtmlBorderEdge edge : {hbeTop, hbeBottom}) {
    const float width = TextBlockBorderSide(B, edge);
    if (!(width > 0)) continue;
    const TAlphaColor side = B.Rare->BorderSideColors[static_cast<size_t>(edge)];
    const TAlphaColor color = (side >> 24) != 0 ? side : B.BorderColor;
    if ((color >> 24) == 0) continue;
    item.StrokeColor = color;
    item.StrokeThickness = width;
    break;
  }
  if (!(advance > 0)) item.StrokeColor = 0;
  // A filled box (a bar, a noshade or coloured rule) is painted whole in its fill; its borders,
  // drawn in one line with it, take that colour too.
  if (height > 0 && (B.BackgroundColor >> 24) != 0) {
    item.StrokeColor = B.BackgroundColor;
    item.StrokeThickness = advance;
    item.Rect.Top = item.Rect.Bottom = ATop + advance / 2;
  }
  CopyEffects(B, item);
  item.PositionKind = B.PositionKind;
  item.ZIndex = B.Position->ZIndex;
  ApplyClip(B, item);
  return item;
}

THtmlPaintItem BuildButtonPaintItem(const THtmlLayoutBlock& B, const THtmlLayoutKernel* AKernel, int32_t AIndex,
                                    float& ABottom, float ATop, float ALeft, float AWidth) {
  THtmlPaintItem item;
  item.Kind = mpiText;
  const THtmlFontStyles styles = StylesOf(B);
  const float fontSize = B.FontSize > 0 ? B.FontSize : 16;
  const THtmlTextAlign align = B.TextAlign == mtaAuto ? mtaCenter : B.TextAlign;
  const THtmlBlockPlacement place = PlaceBlockInBand(B, AKernel, AIndex, ALeft, AWidth);
  TRectF kernelBox, kernelContent;
  const bool hasKernel = TryGetBlockKernelBoxes(AKernel, AIndex, kernelBox, kernelContent);
  float left = place.Left, width = place.Width;
  const std::u16string text = TrimViewerText(B.Rare->MetaText);
  const bool sized = B.WidthPx > 0 || B.WidthPercent > 0 || B.Rare->MinWidthPx > 0 || B.Rare->MinWidthPercent > 0;
  if (!hasKernel && (B.Table->TableIsPresentation || !sized)) {
    const float textWidth = MeasureViewerTextWidth(text, fontSize, styles, B.FontFamily, 0);
    const bool padded = B.PaddingLeft > 0 || B.PaddingRight > 0;
    const float wanted = textWidth + (padded ? B.PaddingLeft + B.PaddingRight + 8 : 24);
    if (wanted > 0 && wanted < width - 20) {
      const float newWidth = std::max(72.0f, std::min(width, wanted));
      left += AlignOffset(B, align, width, newWidth);
      width = newWidth;
    }
  }
  const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphsFromFragment(BuildBlockPlainTextRun(B, text));
  // The label lies inside the border as well as the paddings.
  const auto side = [&](THtmlBorderEdge AEdge) {
    if (!B.BorderEdges.Empty() && !B.BorderEdges.Contains(AEdge)) return 0.0f;  // no edges: all four
    const float w = B.Rare->BorderSideWidths[static_cast<size_t>(AEdge)] > 0
                        ? B.Rare->BorderSideWidths[static_cast<size_t>(AEdge)]
                        : B.BorderWidth;
    return std::isfinite(w) ? std::max(0.0f, std::min(w, width / 2)) : 0.0f;
  };
  const float borderLeft = side(hbeLeft), borderTop = side(hbeTop), borderRight = side(hbeRight);
  TRectF content{left + B.PaddingLeft + borderLeft, ATop + B.PaddingTop + borderTop,
                 left + width - B.PaddingRight - borderRight, ATop + kTextBlockOpenHeight};
  // A button as wide as its label is measured whole; its words laid out one by one may come out
  // a fraction wider, which must not wrap the label a browser keeps on one line.
  if (B.FormControlKind == hfckNone && B.IsInlineBlock && !sized) {
    constexpr float kSlack = 2;
    if (align == mtaRight) content.Left -= kSlack;
    else if (align == mtaCenter) content.Left -= kSlack / 2, content.Right += kSlack / 2;
    else content.Right += kSlack;
  }
  float textHeight = 0;
  THtmlTextLayoutBreakToken breakToken = item.TextBreakToken();
  item.TextTokens = LayoutTextBox(paragraphs, B, content, align, THtmlTextFlowExclusions{}, fontSize, 0,
                                  MaximumContentHeight(B, false), textHeight, item.HasTextBreakToken, breakToken);
  item.SetTextBreakToken(breakToken);
  float height;
  // A bordered label's box is its laid-out lines with the paddings and the border, as a browser
  // sizes it, not the kernel's estimate of the line; so is an inline-block link's.
  const bool bordered = B.FormControlKind == hfckNone && (borderTop > 0 || side(hbeBottom) > 0);
  // A label of vertical paddings of its own is boxed by them alone, a block link's as well.
  const bool linkBox = B.FormControlKind == hfckNone && (B.IsInlineBlock || B.PaddingTop > 0 || B.PaddingBottom > 0) &&
                       B.HeightPx <= 0 && textHeight > 0 && !(B.LineHeight > 0);
  // A label that stands for a link in a table cell lies on a line of that cell's font, its strut:
  // the line is the taller of the two, the paddings around it (no allowance on top).
  const bool strutLine = B.FormControlKind == hfckNone && B.Kind == mlbButton && B.Rare->MinHeightPx <= 0 &&
                         textHeight > 0 && B.Rare->StrutFontSize > 0 && !bordered &&
                         (!B.IsInlineBlock || B.Rare->LineStrutAscent > 0);
  if (bordered && textHeight > 0) {
    const float chrome = B.PaddingTop + B.PaddingBottom + borderTop + side(hbeBottom);
    height = textHeight + chrome;
    // A set height is the content's outside quirks mode, the border box's in it, as a cell's.
    if (B.HeightPx > 0)
      height = std::max(height, NestedLayoutContext().QuirksMode ? B.HeightPx : B.HeightPx + chrome);
  } else if (B.FormControlKind == hfckNone && B.IsInlineBlock && B.HeightPx <= 0 && B.LineHeight > 0) {
    // Its lines of the set height, however many the label wraps to.
    const float lines = textHeight <= B.LineHeight + 0.5f ? B.LineHeight : textHeight;
    height = lines + B.PaddingTop + B.PaddingBottom + borderTop + side(hbeBottom);
  } else if (strutLine && (B.Rare->LineStrutAscent > 0 || B.Rare->LineStrutDescent > 0)) {
    // The label's first line drops to the strut's baseline; its last reaches the strut's descent.
    const THtmlFaceLine face = NormalFaceLine(B.FontFamily, std::min(fontSize, 1000.0f));
    const float line = B.LineHeight > 0 && std::isfinite(B.LineHeight) ? std::min(B.LineHeight, 10000.0f) : face.Height();
    const float textAbove = face.Ascent + std::floor((line - face.Ascent - face.Descent) / 2);
    const float dy = std::max(0.0f, Sane(B.Rare->LineStrutAscent) - textAbove);
    const float below = std::max(0.0f, Sane(B.Rare->LineStrutDescent) - (line - textAbove));
    for (THtmlTextLayoutToken& t : item.TextTokens) t.Rect.Top += dy, t.Rect.Bottom += dy;
    height = textHeight + dy + below + B.PaddingTop + B.PaddingBottom;
    // The cell's set height is its content box outside quirks mode, else its border box.
    if (B.HeightPx > 0)
      height = std::max(height, NestedLayoutContext().QuirksMode ? B.HeightPx
                                                                 : B.HeightPx + B.PaddingTop + B.PaddingBottom);
  } else if (strutLine) {
    THtmlLayoutBlock strut = B;
    strut.FontSize = std::min(B.Rare->StrutFontSize, 1000.0f);
    strut.LineHeight = B.Rare->StrutLineHeight;
    strut.Bold = strut.Italic = false;
    strut.WeightClass = 0;
    const std::vector<THtmlParagraph> one = BuildHtmlParagraphsFromFragment(BuildBlockPlainTextRun(strut, u"x"));
    float strutHeight = 0;
    bool strutBreak = false;
    THtmlTextLayoutBreakToken strutToken{};
    LayoutTextBox(one, strut, content, align, THtmlTextFlowExclusions{}, strut.FontSize, 0, 0, strutHeight, strutBreak,
                  strutToken);
    height = std::max(textHeight, strutHeight) + B.PaddingTop + B.PaddingBottom;
    // The cell's set height is its content box outside quirks mode, else its border box.
    if (B.HeightPx > 0)
      height = std::max(height, NestedLayoutContext().QuirksMode ? B.HeightPx
                                                                 : B.HeightPx + B.PaddingTop + B.PaddingBottom);
  } else if (linkBox) {
    // The cell's height around the link's paddings is its least content height.
    height = std::max(textHeight, B.Rare->MinHeightPx) + B.PaddingTop + B.PaddingBottom + borderTop + side(hbeBottom);
  } else if (B.FormControlKind != hfckNone && hasKernel && kernelBox.Height() > 0) {
    height = kernelBox.Height();
  } else if (B.FormControlKind == hfckNone && B.HeightPx <= 0 && B.Rare->MinHeightPx > 0 && textHeight > 0) {
    // A least height is the content's; the paddings lie around it.
    height = std::max(textHeight, B.Rare->MinHeightPx) + B.PaddingTop + B.PaddingBottom;
  } else {
    height = textHeight + B.PaddingTop + B.PaddingBottom;
    height = B.Table->TableIsPresentation ? std::max(20.0f, height + 1) : std::max(32.0f, height + 4);
  }
  if (hasKernel && kernelBox.Height() > 0 && !(bordered && textHeight > 0) && !linkBox && !strutLine)
    height = std::max(height, kernelBox.Height());
  item.Rect = TRectF{left, ATop, left + width, ATop + height};
  if (B.HeightPx > 0) item.Rect.Bottom = std::max(item.Rect.Bottom, ATop + B.HeightPx);
  // In a box of a set content height (a cell's) taller than its lines, the lines sit by its
  // vertical alignment; the room a button is given beyond that height does not count.
  if ((B.VerticalAlign == mvaMiddle || B.VerticalAlign == mvaBottom) && textHeight > 0) {
    const float chrome = B.PaddingTop + B.PaddingBottom + borderTop + side(hbeBottom);
    const float box = std::min(item.Rect.Height(), std::max(B.HeightPx, B.Rare->MinHeightPx) + chrome);
    const float room = box - chrome - textHeight;
    const float dy = room > 0.5f ? (B.VerticalAlign == mvaMiddle ? room / 2 : room) : 0;
    if (dy > 0)
      for (THtmlTextLayoutToken& t : item.TextTokens) t.Rect.Top += dy, t.Rect.Bottom += dy;
  }
  ABottom = item.Rect.Bottom;
  item.Text = text;
  // Square unless the author rounds it: border-radius starts at 0 for buttons as for any box.
  item.CornerRadius = std::max(0.0f, B.Rare->BorderRadius);
  CopyCornerRadii(B, item);
  item.PaddingLeft = B.PaddingLeft;
  item.PaddingTop = B.PaddingTop;
  item.PaddingRight = B.PaddingRight;
  item.PaddingBottom = B.PaddingBottom;
  item.FontSize = fontSize;
  item.FontStyles = styles;
  item.FontFamily = B.FontFamily;
  item.FontColor = B.FontColor;
  item.StrikeThrough = B.StrikeThrough;
  item.TextAlign = align;
  item.Url = B.Rare->MetaUrl;
  item.HasShadow = TextAndButtonShadow(B);
  item.FormControlKind = B.FormControlKind;
  if (B.FormControlKind != hfckNone) item.SourceNodeId = B.SourceNodeId;
  CopyEffects(B, item);
  CopyBackgroundSizing(B, item);
  CopyFill(B, item);
  CopyBorder(B, item);
  CopyVisibility(B, item);
  CopyPlacement(B, item, true);
  ApplyClip(B, item);
  return item;
}

THtmlPaintItem BuildImagePaintItem(const THtmlLayoutBlock& B, bool ATopLevel, IHtmlViewerSceneHost* AViewport,
                                   const THtmlLayoutKernel* AKernel, int32_t AIndex, float& ABottom, float ATop,
                                   float ALeft, float AWidth) {
  THtmlPaintItem item;
  item.Kind = mpiImage;
  const std::u16string alt = TrimViewerText(B.Rare->MetaText);
  // Its alternative text is set in the picture's own letter spacing, which widens its words.
  const float altSpacing = Sane(B.Rare->LetterSpacing);
  const float metaW = Sane(B.Rare->MetaWidth), metaH = Sane(B.Rare->MetaHeight);
  bool tiny = alt.empty() && metaW > 0 && metaW <= 48 && metaH <= 48;
  bool hasRatio = B.Rare->HasAspectRatio && B.Rare->AspectRatioWidth > 0.001f && B.Rare->AspectRatioHeight > 0.001f;
  float ratio = hasRatio ? B.Rare->AspectRatioWidth / B.Rare->AspectRatioHeight : 0;
  const THtmlBlockPlacement place = PlaceBlockInBand(B, AKernel, AIndex, ALeft, AWidth);
  TRectF kernelBox, kernelContent;
  const bool hasKernel = TryGetBlockKernelBoxes(AKernel, AIndex, kernelBox, kernelContent);
  // A picture of a set width that fits its band is aligned within the band, however narrow.
  const bool fits = metaW > 0 && metaW <= place.Width - B.PaddingLeft - B.PaddingRight + 0.01f;
  const float widthFloor = tiny || fits ? 1 : (B.Table->TableIsPresentation ? 24 : 80);
  const float contentFloor = tiny ? 1 : (B.Table->TableIsPresentation ? 24 : 40);
  const float available = std::max(widthFloor, place.Width - B.PaddingLeft - B.PaddingRight);
  float maxWidth = std::max(contentFloor, place.ContentWidth);
  if (B.WidthPercent > 0 && AViewport) {
    const float layoutWidth = GetViewerLayoutWidth(AViewport);
    if (layoutWidth > 0) maxWidth = std::min(maxWidth, layoutWidth);
  }
  float widthHint = B.WidthPercent > 0 ? maxWidth : metaW;
  if (widthHint <= 0 && B.WidthPx > 0) widthHint = maxWidth;
  const TBitmap* bitmap = nullptr;
  if (AViewport && !TryGetDecodedViewerImage(B.Rare->MetaUrl, bitmap)) bitmap = nullptr;
  TSizeF natural;
  const bool hasNatural = TryGetImageNaturalSize(B.Rare->MetaUrl, natural) && natural.Width > 0 && natural.Height > 0;
  // The size attributes' ratio stands in only until the picture loads: then its own ratio holds.
  const bool ownRatio = B.Rare->AspectRatioAuto && ((bitmap && !bitmap->IsEmpty()) || hasNatural);
  float heightHint = metaH;
  if (heightHint <= 0 && hasRatio && widthHint > 0 && !ownRatio) heightHint = widthHint / ratio;
  // One side set and the other automatic, in quirks mode a picture that does not load is a square
  // of that side, whatever shape its size attributes give.
  const float setWidth = B.WidthPx > 0 ? B.WidthPx : metaW, setHeight = metaH > 0 ? metaH : Sane(B.HeightPx);
  const bool square = !bitmap && !hasNatural && B.WidthPercent <= 0 && !tiny &&
                      ImageIsQuirksSquare(B.Rare->MetaUrl, setWidth, setHeight);
  if (square) {
    widthHint = heightHint = std::min(setWidth > 0 ? setWidth : setHeight, kImageBoxMaxSide);
    hasRatio = setWidth > 0;
    ratio = hasRatio ? 1.0f : ratio;
  }
  const bool constrained = B.WidthPercent > 0 || B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
  float w = 0, h = 0;
  ResolveImageItemDimensions(B.Rare->MetaUrl, bitmap, constrained, w, h, widthHint, heightHint, maxWidth);
  // The square keeps its set side as its height when a maximum width narrows it.
  if (square) h = std::max(1.0f, heightHint);
  if (B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0 && B.Rare->MaxHeightPx < h) {
    if (B.HeightPx <= 0 && h > 0) w *= B.Rare->MaxHeightPx / h;
    h = B.Rare->MaxHeightPx;
  }
  const bool hasSize = h > 0.5f && (bitmap || hasNatural || metaW > 0 || heightHint > 0 || hasRatio);
  float drawn = available;
  float x = place.Left;
  if (B.SectionKind != mlsHero && w > 0 && w < available - 0.01f) {
    drawn = w;
    x += AlignOffset(B, B.TextAlign, available, drawn);
  }
  if (!constrained && w > drawn + 0.01f) drawn = w;
  if (hasKernel && B.PositionKind == mpStatic && B.FloatKind == mfNone && drawn < AWidth - 0.01f) {
    if ((B.MarginLeftAuto && B.MarginRightAuto) || B.TextAlign == mtaCenter) x = ALeft + (AWidth - drawn) * 0.5f;
    else if (B.MarginLeftAuto || B.TextAlign == mtaRight) x = ALeft + AWidth - drawn;
  }
  // A centred or right-aligned line holds the picture's margin box, not its box alone.
  if (!B.ReplacedIsBlock && B.FloatKind == mfNone && drawn < AWidth - 0.01f) {
    const float ml = B.Rare->InlineMarginLeft, mr = B.Rare->InlineMarginRight;
    if ((B.MarginLeftAuto && B.MarginRightAuto) || B.TextAlign == mtaCenter) x += (ml - mr) * 0.5f;
    else if (B.MarginLeftAuto || B.TextAlign == mtaRight) x -= mr;
  }
  float height = h;
  if (!hasSize && hasKernel && kernelBox.Height() > 0) height = std::max(height, kernelBox.Height());
  float boxHeight;
  float right = x + drawn;
  if (tiny) {
    boxHeight = std::max(1.0f, std::min(kImageBoxMaxSide, std::max(1.0f, height)));
    right = x + std::max(1.0f, drawn);
  } else if (!B.Table->TableIsPresentation || B.SectionKind == mlsHero || B.SectionKind == mlsCard) {
    // A portrait one of no known size stands in with a taller box; a known size is the box.
    const bool tall = !hasSize && (metaH > 480 || (metaW > 0 && metaH > 0 && metaH / metaW > 1.2f));
    // A floated one of both sizes that will not load keeps that box, as a browser draws it.
    const bool failedSetFloat = B.FloatKind != mfNone && metaW > 0 && metaH > 0 && !bitmap && !hasNatural &&
                                ImageCannotLoad(B.Rare->MetaUrl);
    if (failedSetFloat) boxHeight = std::max(1.0f, std::min(kImageBoxMaxSide, height));
    else if (tall) boxHeight = std::clamp(height, 160.0f, kImageBoxMaxSide);
    else if (B.SectionKind == mlsHero) boxHeight = std::clamp(height, 220.0f, kImageBoxMaxSide);
    else if (hasSize) boxHeight = std::max(1.0f, std::min(kImageBoxMaxSide, height));
    else boxHeight = std::clamp(height, ATopLevel ? 80.0f : 72.0f, kImageBoxMaxSide);
  } else {
    boxHeight = std::max(24.0f, std::min(kImageBoxMaxSide, h));
  }
  bool altLine = false;  // the box is a line of alternative text, its baseline inside it
  float altLastLine = -1;  // a box of wrapped lines of it: its last line's height, the baseline inside
  // An image of no size that has not been decoded shows its alternative text as a browser does:
  // the broken-image glyph and the text on one line of the font. Remote images keep their
  // placeholder box, which stands for them while they load or while remote images are off.
  const bool sized = metaW > 0 || heightHint > 0 || B.WidthPx > 0 || B.WidthPercent > 0 || B.HeightPx > 0 || hasRatio;
  if (!alt.empty() && !bitmap && !hasNatural && !sized && !IsRemoteImageUrl(B.Rare->MetaUrl)) {
    const float size = B.FontSize > 0 ? B.FontSize : 16;
    const float textWidth = MeasureViewerTextWidth(alt, size, StylesOf(B), B.FontFamily, altSpacing);
    const float boxWidth = std::min(std::max(1.0f, available), kBrokenImageGlyphWidth + textWidth);
    x = place.Left + AlignOffset(B, B.TextAlign, available, boxWidth);
    right = x + boxWidth;
    boxHeight = B.LineHeight > 0 ? B.LineHeight : NormalFaceLine(B.FontFamily, std::min(size, 1000.0f)).Height();
    altLine = true;
  }
  // A block picture that will not load and has no height of its own is a block of its content:
  // the line of its alternative text, else the broken-image icon; a declared width it keeps. An
  // inline one with alternative text is that text behind the icon, its declared size dropped,
  // unless a quirks-mode document keeps a box of both declared sizes.
  // With its height automatic and a shape from its size attributes, one with alternative text is
  // that shape, or taller when the text needs more room.
  // A floated one is a block too: of a declared width and no height, it keeps that width and its
  // text wraps inside.
  const bool floatBroken = !B.ReplacedIsBlock && B.FloatKind != mfNone && metaW > 0 && metaH <= 0 &&
                           B.HeightPx <= 0 && !hasRatio && !alt.empty() && !B.ImageKeepsSetBox;
  const bool blockBroken =
      (B.ReplacedIsBlock && metaH <= 0 && B.HeightPx <= 0 && (!hasRatio || !alt.empty())) || floatBroken;
  // An inline-block or floated one of both sizes keeps that box, as a block one keeps its width.
  // An automatic height keeps the shape the size attributes give.
  const bool keepsSetBox = ((B.IsInlineBlock || B.FloatKind != mfNone) && metaW > 0 &&
                            (metaH > 0 || (hasRatio && B.HeightPx <= 0))) ||
                           B.ImageKeepsSetBox;
  const bool inlineBroken = !B.ReplacedIsBlock && !floatBroken && !alt.empty() && !keepsSetBox && !square &&
                            !ImageKeepsDeclaredBox(metaW, metaH);
  const bool broken = (blockBroken || inlineBroken) && !bitmap && !hasNatural && ImageCannotLoad(B.Rare->MetaUrl);
  bool shrinkBox = false;  // it alone sizes the shrink-to-fit box round it
  if (broken) {
    const float size = B.FontSize > 0 ? B.FontSize : 16;
    float boxWidth = metaW > 0 ? std::min(metaW, std::max(1.0f, available)) : std::max(1.0f, available);
    // A block one is as wide as the layout made its box (a percentage of its column, a maximum).
    if (blockBroken && hasKernel && kernelBox.Width() > 1 && std::isfinite(kernelBox.Width()))
      boxWidth = kernelBox.Width();
    // Alone in a shrink-to-fit box, its percentage is a share of that box, which is as wide as
    // the picture's content: the icon and its text on one line, within its band and maximum.
    shrinkBox = blockBroken && B.ImageSizesShrinkBox && B.WidthPercent > 0 && !alt.empty() && AWidth > 1 &&
                std::isfinite(AWidth);
    if (shrinkBox) {
      const THtmlAltTextFlow one = FlowHtmlAltText(
          alt, std::numeric_limits<float>::max(), 0, kBrokenImageIconSide,
          [&](std::u16string_view AText) {
            return MeasureViewerTextWidth(std::u16string(AText), size, StylesOf(B), B.FontFamily, altSpacing);
          },
          B.WordBreakKind == mwbBreakAll || B.OverflowWrapKind != mowNormal);
      float content = std::min(std::max(one.MinWidth, AWidth), one.MaxWidth);
      if (B.MaxWidthPx > 0 && std::isfinite(B.MaxWidthPx)) content = std::min(content, B.MaxWidthPx);
      boxWidth = std::max(1.0f, content * std::min(B.WidthPercent, 100.0f) / 100);
      if (B.MaxWidthPx > 0 && std::isfinite(B.MaxWidthPx)) boxWidth = std::min(boxWidth, B.MaxWidthPx);
    }
    // An inline one wraps at the width of its line, its set width dropped. A percentage of the
    // line or a maximum sizes its box as the line would: that box is the band. One of a px width
    // is given the band of its flow, its side insets inside it, and the room of a wrapper of a
    // set width it stands in; a band as wide as its box is that line.
    const bool bandIsLine = !(metaW > 0) || !(B.WidthPx > 0);
    float lineWidth = std::numeric_limits<float>::max();
    if (bandIsLine && AWidth > 1 && std::isfinite(AWidth)) {
      lineWidth = AWidth;
    } else if (!bandIsLine && ImageIsInlineAltTextOfSetWidth(B)) {
      const float flowLine = AWidth - std::max(0.0f, Sane(B.MarginLeft)) - std::max(0.0f, Sane(B.MarginRight));
      const float room = B.Rare->InlineLineRoomPx;
      lineWidth = std::abs(AWidth - place.Width) < 0.01f ? place.Width : flowLine;
      if (room > 1 && std::isfinite(room)) lineWidth = std::min(lineWidth, room);
      // Its maximum width still holds, its set width dropped.
      if (B.MaxWidthPx > 0 && std::isfinite(B.MaxWidthPx)) lineWidth = std::min(lineWidth, B.MaxWidthPx);
    }
    if (inlineBroken)
      boxWidth = std::min(std::max(1.0f, bandIsLine ? available : lineWidth),
                          kBrokenImageIconSide + MeasureViewerTextWidth(alt, size, StylesOf(B), B.FontFamily, altSpacing));
    // That box stands on its line where the line's text-align puts it.
    x = shrinkBox ? ALeft + AlignOffset(B, B.TextAlign, AWidth, boxWidth)
                  : place.Left + AlignOffset(B, B.TextAlign, available, boxWidth);
    right = x + boxWidth;
    const float line = B.LineHeight > 0 ? B.LineHeight : NormalFaceLine(B.FontFamily, std::min(size, 1000.0f)).Height();
    // A block one whose alt attribute is blank is nothing, not even the icon, as in a browser.
    boxHeight = alt.empty() ? (blockBroken && B.ImageAltEmpty ? 0 : kBrokenImageIconSide)
                            : std::max(kBrokenImageIconSide, line);
    if (!alt.empty()) {
      // Its words wrap after the icon in the declared width or the line's, as a browser lays the
      // text out; an inline one too wide for its line is as wide as the line or its widest word.
      const float flowWidth =
          inlineBroken ? lineWidth
                       : std::max(1.0f, boxWidth - BlockBorderSide(B, hbeLeft) - BlockBorderSide(B, hbeRight));
      const THtmlAltTextFlow flow =
          FlowHtmlAltText(
              alt, flowWidth, line, kBrokenImageIconSide,
              [&](std::u16string_view AText) {
                return MeasureViewerTextWidth(std::u16string(AText), size, StylesOf(B), B.FontFamily, altSpacing);
              },
              B.WordBreakKind == mwbBreakAll || B.OverflowWrapKind != mowNormal);
      if (inlineBroken && flow.MaxWidth > flowWidth + 0.01f) {
        boxWidth = std::max(flow.MinWidth, flowWidth);
        x = place.Left + AlignOffset(B, B.TextAlign, available, boxWidth);
        right = x + boxWidth;
      }
      boxHeight = std::max(flow.Height, blockBroken && hasRatio ? boxWidth / ratio : 0.0f);
      if (inlineBroken && boxHeight > std::max(kBrokenImageIconSide, line) + 0.01f) altLastLine = line;
    }
    tiny = false;
    altLine = !alt.empty() && boxHeight <= std::max(kBrokenImageIconSide, line) + 0.01f;
    // In quirks mode one of a percentage width is a replaced box round its text, whose silver
    // border and padding (1 px each) add 4 px to its height.
    const THtmlNestedLayoutContext& mode = NestedLayoutContext();
    if (!alt.empty() && B.WidthPercent > 0 && mode.QuirksMode) boxHeight += 4;
    // A block one's border frames its content as any block's does.
    if (blockBroken && !square) boxHeight += BlockBorderSide(B, hbeTop) + BlockBorderSide(B, hbeBottom);
  }
  // Outside quirks mode one that will not load and lacks a width or a height is no replaced box
  // but an inline of its content: nothing when a blank alt attribute says it shows nothing, else
  // the broken-image icon; its sizes dropped. An inline-block or floated one keeps its one size.
  const bool setW = metaW > 0 || B.WidthPx > 0 || B.WidthPercent > 0, setH = metaH > 0 || B.HeightPx > 0;
  const bool fallbackInline = !broken && !tiny && !square && alt.empty() && !NestedLayoutContext().QuirksMode &&
                              !B.ReplacedIsBlock && !bitmap && !hasNatural && !hasRatio && !(setW && setH) &&
                              (B.ImageAltEmpty || (B.FloatKind == mfNone && !B.IsInlineBlock)) &&
                              ImageCannotLoad(B.Rare->MetaUrl);
  const bool showsNothing = fallbackInline && B.ImageAltEmpty;
  if (fallbackInline && B.FloatKind == mfNone && !B.IsInlineBlock) {
    const float side = showsNothing ? 0 : kBrokenImageIconSide;
    x = place.Left + AlignOffset(B, B.TextAlign, available, side);
    right = x + side;
    boxHeight = side;
  } else if (showsNothing) {
    boxHeight = setH ? std::min(kImageBoxMaxSide, metaH > 0 ? metaH : Sane(B.HeightPx)) : 0;
  }
  // One that keeps its set box while it does not load has its alternative text flowed inside
  // and stands on the baseline of that text's last line, also when the text runs below the box.
  float altBaseline = -1;
  if (keepsSetBox && !broken && !alt.empty() && !bitmap && !hasNatural && ImageCannotLoad(B.Rare->MetaUrl)) {
    const float size = std::min(B.FontSize > 0 ? B.FontSize : 16.0f, 1000.0f);
    const THtmlFaceLine face = NormalFaceLine(B.FontFamily, size);
    const float line = B.LineHeight > 0 ? B.LineHeight : face.Height();
    const THtmlAltTextFlow flow =
        FlowHtmlAltText(alt, std::max(1.0f, right - x), line, kBrokenImageIconSide, [&](std::u16string_view AText) {
          return MeasureViewerTextWidth(std::u16string(AText), size, StylesOf(B), B.FontFamily, altSpacing);
        });
    altBaseline = flow.LastLineTop + face.Ascent + std::floor((line - face.Ascent - face.Descent) / 2);
  }
  item.Rect = TRectF{x, ATop, right, ATop + boxHeight};
  if (B.HeightPx > 0 && !broken && !fallbackInline) item.Rect.Bottom = std::max(item.Rect.Bottom, ATop + Sane(B.HeightPx));
  ABottom = item.Rect.Bottom + (tiny && ATopLevel ? 2 : 0);
  // A block one keeps its vertical paddings round its box, loaded or broken (a pending one has no
  // box of its own yet).
  if (B.ReplacedIsBlock && (bitmap || hasNatural || ImageCannotLoad(B.Rare->MetaUrl)) && !tiny) {
    const float top = std::max(0.0f, Sane(B.PaddingTop)), bottom = std::max(0.0f, Sane(B.PaddingBottom));
    item.Rect.Top += top;
    item.Rect.Bottom += top;
    ABottom += top + bottom;
  }
  // The shrink-to-fit box round it, on its line's top or bottom: that line is the strut's at least.
  if (shrinkBox && (B.ImageShrinkBoxOnLineTop || B.ImageShrinkBoxOnLineBottom)) {
    const bool around = B.Rare->StrutFontSize > 0 && std::isfinite(B.Rare->StrutFontSize);
    const float size = std::min(around ? B.Rare->StrutFontSize : (B.FontSize > 0 ? B.FontSize : 16.0f), 1000.0f);
    const float own = around ? B.Rare->StrutLineHeight : B.LineHeight;
    const float line = own > 0 && std::isfinite(own) ? std::min(own, 10000.0f) : NormalFaceLine(B.FontFamily, size).Height();
    const float room = ATop + line - ABottom;
    if (room > 0) {
      if (B.ImageShrinkBoxOnLineBottom) item.Rect.Top += room, item.Rect.Bottom += room;
      ABottom += room;
    }
  }
  // On the baseline of its line: lower by what the strut rises above it, the strut's descent below.
  // A picture's box ends on the baseline; a line of alternative text has its baseline inside, the
  // descent of its font and the lower half of its leading below it.
  if (B.Rare->LineStrutAscent > 0 || B.Rare->LineStrutDescent > 0) {
    const float box = item.Rect.Height();
    float boxAscent = box, boxDescent = 0;
    if (altLine || altLastLine > 0) {
      const float size = std::min(B.FontSize > 0 ? B.FontSize : 16.0f, 1000.0f);
      const THtmlFaceLine face = NormalFaceLine(B.FontFamily, size);
      const float ascent = face.Ascent, descent = face.Descent;
      const float last = altLastLine > 0 ? std::min(altLastLine, box) : box;
      boxAscent = std::clamp(box - last + ascent + std::floor((last - ascent - descent) / 2), 0.0f, box);
      boxDescent = box - boxAscent;
    }
    if (altBaseline >= 0) boxAscent = altBaseline, boxDescent = box - altBaseline;
    // Middle aligned: its middle half the x-height of the line's font above the baseline, or on
    // the baseline itself.
    if (B.VerticalAlign == mvaMiddle) {
      const bool around = B.Rare->StrutFontSize > 0 && std::isfinite(B.Rare->StrutFontSize);
      const float size = std::min(around ? B.Rare->StrutFontSize : (B.FontSize > 0 ? B.FontSize : 16.0f), 1000.0f);
      boxAscent = (box + (B.Rare->BaselineMiddle ? 0.0f : FaceXHeightRatio(B.FontFamily) * size)) / 2;
      boxDescent = box - boxAscent;
    }
    const float above = std::max(Sane(B.Rare->LineStrutAscent), boxAscent);
    item.Rect.Top += above - boxAscent;
    item.Rect.Bottom += above - boxAscent;
    // A browser keeps no strut descent under the box of a broken picture whose height follows the
    // shape of its size attributes.
    const bool shapeOnly = !altLine && altLastLine <= 0 && altBaseline < 0 && hasRatio && !(B.HeightPx > 0) &&
                           !bitmap && !hasNatural && ImageCannotLoad(B.Rare->MetaUrl);
    ABottom = ATop + above + std::max(shapeOnly ? 0.0f : Sane(B.Rare->LineStrutDescent), boxDescent);
  } else if (fallbackInline && B.FloatKind == mfNone && !B.IsInlineBlock && B.VerticalAlign != mvaUnset &&
             !NestedLayoutContext().LimitedQuirksMode) {
    // Off the baseline (no strut was handed over) the inline still stands on a line of its font.
    const float size = std::min(B.FontSize > 0 ? B.FontSize : 16.0f, 1000.0f);
    const float line = B.LineHeight > 0 ? B.LineHeight : NormalFaceLine(B.FontFamily, size).Height();
    ABottom = std::max(ABottom, ATop + line);
  }
  THtmlPaintImageFields& image = item.EditImage();
  image.ImageWidthHint = widthHint;
  image.ImageHeightHint = heightHint;
  item.SourceNodeId = B.SourceNodeId;
  item.FontColor = B.FontColor;
  item.FontSize = B.FontSize;
  item.FontFamily = B.FontFamily;
  item.Url = B.LinkHref;
  image.ImageKey = B.Rare->MetaUrl;
  image.ImageAlt = alt;
  image.ObjectFit = B.Rare->ObjectFit;
  image.ObjectPositionX = B.Rare->ObjectPositionX;
  image.ObjectPositionY = B.Rare->ObjectPositionY;
  image.HasObjectPositionXPercent = B.Rare->HasObjectPositionXPercent;
  image.HasObjectPositionYPercent = B.Rare->HasObjectPositionYPercent;
  image.HasObjectPositionXPx = B.Rare->HasObjectPositionXPx;
  image.HasObjectPositionYPx = B.Rare->HasObjectPositionYPx;
  image.ObjectPositionXPercent = B.Rare->ObjectPositionXPercent;
  image.ObjectPositionYPercent = B.Rare->ObjectPositionYPercent;
  image.ObjectPositionXPx = B.Rare->ObjectPositionXPx;
  image.ObjectPositionYPx = B.Rare->ObjectPositionYPx;
  item.CornerRadius = std::max(0.0f, B.Rare->BorderRadius);
  CopyCornerRadii(B, item);
  if (broken && blockBroken) CopyBorder(B, item);
  item.HasShadow = ImageAndContainerShadow(B);
  CopyEffects(B, item);
  CopyBackgroundSizing(B, item);
  CopyVisibility(B, item);
  item.OverflowHidden = B.Effects->OverflowHidden || item.CornerRadius > 0.01f;
  CopyPlacement(B, item, true);
  ApplyClip(B, item);
  return item;
}

// How wide laid-out nested content is where nothing wraps: the farthest right edge of its lines,
// pictures and boxes, each line measured from its box's left side plus its box's right padding
// and border (the kernel's boxes of the nested blocks give both insets).
float NestedSceneContentExtent(const THtmlSceneCacheEntry& AScene, float ABandWidth) {
  float extent = 0, leftFloats = 0, rightFloats = 0;
  const THtmlLayoutKernel* kernel = AScene.LayoutKernel.get();
  for (const THtmlPaintItem& I : AScene.Items) {
    // A float's box is its own width, whatever its text: left ones stand from the start, right
    // ones from the end of the unwrapped band, and the two sides share the widest line.
    if (I.FloatKind == mfLeft && I.Rect.Right > I.Rect.Left) {
      leftFloats = std::max(leftFloats, Sane(I.Rect.Right));
      continue;
    }
    if (I.FloatKind == mfRight && I.Rect.Right > I.Rect.Left) {
      rightFloats = std::max(rightFloats, Sane(ABandWidth - I.Rect.Left));
      continue;
    }
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const THtmlTextLayoutToken& t : I.TextTokens)
      if (t.Rect.Right > t.Rect.Left) lo = std::min(lo, t.Rect.Left), hi = std::max(hi, t.Rect.Right);
    if (I.Kind == mpiText && hi > lo) {
      TRectF border, content;
      float leftInset = lo - I.Rect.Left, rightInset = leftInset;
      // Centred or right-aligned lines of a block that fills the band stand away from its start by
      // their alignment, not by an inset: the block's own paddings and border are its insets then.
      // Lines of right-to-left text start on the right.
      const bool startRight =
          I.TextAlign == mtaAuto && !I.TextTokens.empty() && I.TextTokens.front().TextDirection == mtdRtl;
      if ((I.TextAlign == mtaCenter || I.TextAlign == mtaRight || startRight) && I.Rect.Width() >= ABandWidth - 0.5f) {
        const float stroke = std::isfinite(I.StrokeThickness) ? std::max(0.0f, I.StrokeThickness) : 0.0f;
        leftInset = std::max(0.0f, Sane(I.PaddingLeft)) + stroke;
        rightInset = std::max(0.0f, Sane(I.PaddingRight)) + stroke;
      }
      if (kernel && TryGetBlockKernelBoxes(kernel, I.SourceBlockIndex, border, content) && border.Width() > 0)
        leftInset = content.Left - border.Left, rightInset = border.Right - content.Right;
      extent = std::max(extent, I.Rect.Left + std::max(0.0f, leftInset) + (hi - lo) + std::max(0.0f, rightInset));
    } else if (I.Kind != mpiText || I.FillColor != 0 || I.StrokeThickness > 0) {
      // An empty text block (a spacer) has no width of its own; anything else spans its box.
      extent = std::max(extent, I.Rect.Right);
    }
  }
  return Sane(std::max(extent, leftFloats + rightFloats));
}

// A box that takes the width of its content (a table of automatic width, an inline block) is
// laid out in its whole band first; when its content needs less, it narrows to that, keeping its
// alignment in the band, unless its content would then take more lines.
void ShrinkContainerToContent(const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AViewport, const std::u16string& ANested,
                              const std::u16string& AMeasured, float ALeft, float AWidth, THtmlBlockPlacement& APlace,
                              THtmlSceneCacheEntry& AScene) {
  const float marginLeft = std::max(0.0f, Sane(B.MarginLeft)), marginRight = std::max(0.0f, Sane(B.MarginRight));
  // Its paddings and the borders of its left and right sides only: a top rule adds no width.
  const auto side = [&B](THtmlBorderEdge AEdge) { return BlockBorderSide(B, AEdge); };
  const float chrome = std::max(0.0f, Sane(B.PaddingLeft)) + std::max(0.0f, Sane(B.PaddingRight)) + side(hbeLeft) +
                       side(hbeRight);
  const float band = AWidth - marginLeft - marginRight;
  const float measureWidth = band - chrome;
  if (!(measureWidth >= 24) || !(APlace.Width > 0)) return;
  // The content's width without wrapping: laid out far wider than any band, where only lines
  // broken by the author end early. Anything that fills its band (a rule, a full-width table)
  // reaches that width and keeps the box in its band.
  constexpr float kUnwrappedWidth = 4096;
  const THtmlSceneCacheEntry unwrapped = BuildNestedHtmlScene(AMeasured, AViewport, kUnwrappedWidth);
  if (unwrapped.Items.empty()) return;
  const float content = std::max(1.0f, std::ceil(NestedSceneContentExtent(unwrapped, kUnwrappedWidth) * 4 - 0.01f) / 4);
  if (!(content + chrome < APlace.Width - 0.5f) || !(content < measureWidth)) return;
  THtmlSceneCacheEntry narrow = BuildNestedHtmlScene(ANested, AViewport, content);
  if (narrow.Items.empty() || narrow.Height > unwrapped.Height + 0.5f) return;
  const float width = content + chrome;
  const float leftGap = APlace.Left - (ALeft + marginLeft), rightGap = ALeft + AWidth - marginRight - APlace.Left - APlace.Width;
  // A box made of a table's sole cell follows the table's own alignment (align="center" of its
  // cell or of the table); otherwise its auto margins, or where the band already put it; in a
  // right-to-left block it starts at the right.
  const THtmlTextAlign boxAlign = B.HasBoxTextAlign ? B.BoxTextAlign : mtaAuto;
  float left = APlace.Left;
  // A float keeps to its side of the band, whatever the alignment.
  if (B.FloatKind == mfLeft)
    left = APlace.Left;
  else if (B.FloatKind == mfRight)
    left = APlace.Left + APlace.Width - width;
  else if ((B.MarginLeftAuto && B.MarginRightAuto) || boxAlign == mtaCenter ||
      (leftGap > 0.5f && std::abs(leftGap - rightGap) <= 1))
    left = APlace.Left + (APlace.Width - width) / 2;
  else if (B.MarginLeftAuto || boxAlign == mtaRight || (leftGap > 0.5f && rightGap <= 0.5f) ||
           (boxAlign != mtaLeft && !B.MarginRightAuto && B.TextDirection == mtdRtl))
    left = APlace.Left + APlace.Width - width;
  APlace.Left = left;
  APlace.Width = width;
  APlace.ContentWidth = content;
  AScene = std::move(narrow);
}

// A box in the flow that starts no formatting context of its own (no float, clip, inline block,
// table or cell, flex or grid, absolute box): its content's floats reach on past its bottom.
// A table or cell holds its floats; a plain box inside a layout table does not.
bool HandsFloatsOn(const THtmlLayoutBlock& B) {
  return B.FloatKind == mfNone && B.PositionKind != mpAbsolute && !B.BoxIsTable && !B.HasBoxTextAlign && !B.HoldsItsFloats &&
         !B.ShrinkToFit && !B.IsInlineBlock && !B.SourceNodePath.EndsAtTablePart() && !B.FlexGrid->IsFlexContainer &&
         !B.FlexGrid->IsGridContainer && !B.Effects->OverflowHidden && !(B.HeightPx > 0) &&
         !(B.Rare->MinHeightPx > 0) && !B.HasMaxHeightPx && B.SectionKind != mlsHero && B.SectionKind != mlsCta &&
         B.SectionKind != mlsCard && IsBlankViewerText(B.BackgroundImageUrl);
}

// The containing block of the absolute boxes that leave the box, in its nested page's pixels: the
// page starts at the content box of the box at ALeft, ATop. Empty when the flow gave none; a box
// that shrinks to its content moves after its page is laid out, so it keeps its page's own.
std::u16string OuterBoxText(const THtmlLayoutBlock& B, float ALeft, float ATop) {
  const THtmlLayoutPositionFields& p = *B.Position;
  if (!p.PageBoxSet || B.ShrinkToFit || B.PositionKind != mpStatic) return {};
  const float x = ALeft + BlockBorderSide(B, hbeLeft) + std::max(0.0f, Sane(B.PaddingLeft));
  const float y = ATop + BlockBorderSide(B, hbeTop) + std::max(0.0f, Sane(B.PaddingTop)) + B.Rare->NestedLeadingMarginAdjustment;
  std::string text = CssPixelNumber(p.PageBoxLeft - x) + " " + CssPixelNumber(p.PageBoxTop - y) + " " +
                     CssPixelNumber(p.PageBoxRight - x) + " " +
                     (p.PageBoxBottomKnown ? CssPixelNumber(p.PageBoxBottom - y) : std::string("-"));
  return Utf8ToUtf16(text);
}

THtmlPaintItem BuildContainerPaintItem(const THtmlLayoutBlock& B, bool ATopLevel, IHtmlViewerSceneHost* AViewport,
                                       const THtmlLayoutKernel* AKernel, int32_t AIndex, float& ABottom, float ATop,
                                       float ALeft, float AWidth) {
  THtmlPaintItem item;
  item.Kind = mpiContainer;
  THtmlBlockPlacement place = PlaceBlockInBand(B, AKernel, AIndex, ALeft, AWidth);
  TRectF kernelBox, kernelContent;
  const bool hasKernel = TryGetBlockKernelBoxes(AKernel, AIndex, kernelBox, kernelContent);
  const std::u16string nested = BuildBlockInheritedNestedHtml(B, OuterBoxText(B, place.Left, ATop));
  const bool meaningful = HasMeaningfulHtml(nested);
  const bool explicitHeight = HasExplicitHeightHtml(nested);
  THtmlSceneCacheEntry scene;
  // Measuring takes a layout of its own; a box of much content (a wrapper of a whole mail, a deep
  // nest of such tables) is not measured, which keeps that cost bounded per box.
  constexpr size_t kShrinkMeasureMaxHtml = 4096;
  if (B.ShrinkToFit && !IsBlankViewerText(nested) && nested.size() <= kShrinkMeasureMaxHtml) {
    // The content's widest line does not depend on where the box aligns its lines: measured
    // centred or at the end of the unwrapped band, boxes on them reached its far end.
    std::u16string measured = nested;
    if (B.TextAlign == mtaCenter || B.TextAlign == mtaRight) {
      THtmlLayoutBlock start = B;
      start.TextAlign = B.TextDirection == mtdRtl ? mtaRight : mtaLeft;
      measured = BuildBlockInheritedNestedHtml(start, OuterBoxText(start, place.Left, ATop));
    }
    ShrinkContainerToContent(B, AViewport, nested, measured, ALeft, AWidth, place, scene);
  }
  const float sceneWidth = std::max(24.0f, std::min(AWidth, place.ContentWidth));
  if (scene.Items.empty() && !IsBlankViewerText(nested)) scene = BuildNestedHtmlScene(nested, AViewport, sceneWidth);
  float contentHeight = std::max(0.0f, Sane(scene.Height) + B.Rare->NestedLeadingMarginAdjustment);
  // The box ends below its in-flow content; the floats that reach further are handed on.
  const bool handsOn = !scene.OverhangFloats.empty() && scene.FlowHeight >= 0 && HandsFloatsOn(B);
  const float visualHeight = contentHeight;
  if (handsOn) contentHeight = std::max(0.0f, Sane(scene.FlowHeight) + B.Rare->NestedLeadingMarginAdjustment);
  float absorbed = 0;
  // A table cell's box and a float hold their content's last bottom margin: it makes them taller
  // instead of leaving through their bottom (it would cut into a float that ends the content).
  if (scene.HasTrailingCollapsibleMargin && scene.TrailingCollapsibleMargin > 0 && ContainerPassesTrailingMargin(B)) {
    absorbed = scene.TrailingCollapsibleMargin;
    contentHeight = std::max(0.0f, contentHeight - absorbed);
  }
  // Kept in, a negative one ends the content box above the last block's bottom, when that block
  // is what ends the content.
  if (scene.HasTrailingCollapsibleMargin && scene.TrailingCollapsibleMargin < 0 &&
      std::isfinite(scene.TrailingCollapsibleMargin) && !ContainerPassesTrailingMargin(B) && !handsOn) {
    float bottom = 0;
    for (const THtmlPaintItem& i : scene.Items)
      if (i.PositionKind != mpAbsolute) bottom = std::max(bottom, i.Rect.Bottom);
    if (std::fabs(bottom - Sane(scene.Height)) < 0.5f)
      contentHeight = std::max(0.0f, contentHeight + std::max(-kBuilderMaxLength, scene.TrailingCollapsibleMargin));
  }
  // Its positive and negative parts leave apart, each to join the box's own bottom margin.
  THtmlMarginSet leaving;
  if (scene.HasTrailingCollapsibleMargin && std::isfinite(scene.TrailingCollapsibleMargin) &&
      ContainerPassesTrailingMargin(B))
    leaving = MarginSetOf(std::max(-kBuilderMaxLength, scene.TrailingCollapsibleMargin),
                          std::max(-kBuilderMaxLength, scene.TrailingCollapsibleNegative));
  const float trailingNegative = leaving.Negative < 0 ? leaving.Negative : 0.0f;
  const float leavingPositive = trailingNegative < 0 ? std::max(0.0f, leaving.Positive) : absorbed;
  const IHtmlViewerServicesHost* services = ViewerServicesOf(AViewport);
  const bool specialSection = B.SectionKind == mlsHero || B.SectionKind == mlsCta || B.SectionKind == mlsCard;
  const bool plainBackground =
      B.BackgroundColor == 0 || (services && B.BackgroundColor == services->DocumentBackgroundColor());
  const bool surface = B.Rare->HasLinearGradient || !plainBackground || !IsBlankViewerText(B.BackgroundImageUrl) ||
                       B.BorderWidth > 0 || B.HasShadow || specialSection;
  const bool holdsNothing =
      !surface && !meaningful && !explicitHeight && B.HeightPx <= 0 && !HasNoBreakSpaceText(nested) &&
      !HasTableCellHtml(nested);
  if (holdsNothing) contentHeight = 0;
  const bool placeholder = !IsBlankViewerText(B.BackgroundImageUrl) ||
                           ((B.SectionKind == mlsHero || B.SectionKind == mlsCard) && !meaningful && contentHeight <= 0);
  // The border's top and bottom sides take room of their own: a rule under the content lies
  // below it, not over its last line.
  const auto side = [&B](THtmlBorderEdge AEdge) { return BlockBorderSide(B, AEdge); };
  const float borders = B.BorderWidth > 0 ? side(hbeTop) + side(hbeBottom) : 0.0f;
  // Only the sides drawn count: a rule of a top border alone is as tall as that border.
  const float chrome = B.PaddingTop + B.PaddingBottom + borders;
  float minimum = 0;
  if (surface) {
    // A footer or speaker section is named by its words only and draws as any other box.
    if (B.Table->TableIsPresentation && !placeholder && !specialSection)
      minimum = chrome;
    // A box of a set height keeps it: a background picture that stands in for content does not.
    else if (placeholder && !(B.HeightPx > 0)) minimum = ATopLevel ? 120 : 88;
    else if (B.Table->TableIsPresentation && contentHeight > 0)
      minimum = ATopLevel ? 48 : 32;
    else minimum = chrome;
  }
  if (B.HeightPx > 0) minimum = std::max(minimum, Sane(B.HeightPx));
  // A shadow or a section's name is paint: the box takes the room of its content and chrome alone.
  float height = std::max(minimum, contentHeight + B.PaddingTop + B.PaddingBottom + borders);
  // The estimate's floor of a pixel is no height of a box of nothing (an empty positioned table),
  // nor of one whose lines of a line height of 0 take less than a pixel.
  const bool belowPixel = holdsNothing || (contentHeight > 0 && contentHeight < 0.5f);
  if (hasKernel && kernelBox.Height() > 0 && !(belowPixel && kernelBox.Height() <= 1.0f))
    height = std::max(height, kernelBox.Height());
  if (B.HasMaxHeightPx) height = std::min(height, std::max(0.0f, B.Rare->MaxHeightPx));
  // A set height is the box's whatever its content: lines that do not fit overflow it (or are
  // clipped), and the next block follows the box. The height of a table
  // or a cell is only its least.
  const bool heldAtSetHeight = B.HeightPx > 0 && !B.BoxIsTable && !B.Table->TableIsPresentation &&
                               !B.FlexGrid->IsFlexContainer && !B.FlexGrid->IsGridContainer &&
                               !B.SourceNodePath.EndsAtTablePart();
  if (heldAtSetHeight) {
    const float frame = B.BoxSizingKind == mbxBorderBox ? 0.0f : std::max(0.0f, chrome);
    const auto outer = [frame](float AValue) { return Sane(AValue) + frame; };
    height = outer(B.HeightPx);
    if (B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0) height = std::min(height, outer(B.Rare->MaxHeightPx));
    if (B.Rare->MinHeightPx > 0) height = std::max(height, outer(B.Rare->MinHeightPx));
    height = std::max(height, std::max(0.0f, chrome));
  }
  item.Rect = TRectF{place.Left, ATop, place.Left + place.Width, ATop + height};
  THtmlPaintNestedFields& content = item.EditNested();
  content.HeldAtSetHeight = heldAtSetHeight;
  content.NestedHtml = nested;
  content.NestedVisualHeight = contentHeight;
  content.NestedContentOffsetY = B.Rare->NestedLeadingMarginAdjustment;
  content.TrailingNegativeMargin = trailingNegative;
  ABottom = item.Rect.Bottom + std::max(0.0f, leavingPositive - std::max(0.0f, B.MarginBottom));
  item.SourceNodeId = B.SourceNodeId;
  item.Url = B.LinkHref;
  item.PaddingLeft = B.PaddingLeft;
  item.PaddingTop = B.PaddingTop;
  item.PaddingRight = B.PaddingRight;
  item.PaddingBottom = B.PaddingBottom;
  item.VerticalAlign = B.VerticalAlign;
  item.CornerRadius = B.Rare->BorderRadius;
  CopyCornerRadii(B, item);
  item.HasShadow = ImageAndContainerShadow(B);
  CopyEffects(B, item);
  CopyBackgroundSizing(B, item);
  CopyFill(B, item);
  CopyBorder(B, item);
  CopyVisibility(B, item);
  CopyPlacement(B, item, false);
  CopyEscapingZIndex(B, item);
  float bottom = item.Rect.Bottom;
  BoundItemBox(item, bottom);
  ApplyClip(B, item);
  if (handsOn) {
    // Drawn and probed as tall as its floats make it, from the box's top.
    THtmlPaintNestedFields& nestedFields = item.EditNested();
    nestedFields.NestedVisualHeight = std::max(contentHeight, visualHeight - absorbed);
    const TRectF origin = PaintItemContentRect(item);
    const float dx = origin.Left, dy = origin.Top + B.Rare->NestedLeadingMarginAdjustment;
    for (const THtmlHandedFloat& f : scene.OverhangFloats)
      if (dy + f.Rect.Bottom > item.Rect.Bottom + 0.5f)
        nestedFields.HandedFloats.push_back(
            {TRectF{f.Rect.Left + dx, f.Rect.Top + dy, f.Rect.Right + dx, f.Rect.Bottom + dy}, f.Left});
  }
  return item;
}

// Without the scene's table solver: the rows stacked at the band, each at its estimated height.
void StackTableRows(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStart, int32_t ALast, float ALeft,
                    float ATop, float AWidth, THtmlPaintItem& AItem) {
  float y = ATop;
  for (int32_t i = AStart; i <= ALast; ++i) {
    const THtmlLayoutBlock& row = ABlocks[static_cast<size_t>(i)];
    const float h = std::max(row.HeightPx, std::max(20.0f, BlockFontSizeOrDefault(row) * 1.5f + row.PaddingTop +
                                                               row.PaddingBottom));
    AItem.EditTable().TableRowRects.push_back(TRectF{ALeft, y, ALeft + AWidth, y + h});
    y += h;
  }
  AItem.Rect = TRectF{ALeft, ATop, ALeft + AWidth, y};
  AItem.EditTable().TableKey = ABlocks[static_cast<size_t>(AStart)].TableKey;
}

}  // namespace
}  // namespace zef::html::detail_itembuilders

bool TryBuildBlockPaintItem(const THtmlLayoutBlock& ABlock, bool ATopLevel, IHtmlViewerSceneHost* AViewport,
                            const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, THtmlPaintItem& AItem,
                            float& ABottom, float ATop, float ALeft, float AWidth) {
  AItem = THtmlPaintItem{};
  ABottom = ATop;
  switch (ABlock.Kind) {
    case mlbImage:
      AItem = BuildImagePaintItem(ABlock, ATopLevel, AViewport, AKernel, ABlockIndex, ABottom, ATop, ALeft, AWidth);
      break;
    case mlbRule:
      AItem = BuildRulePaintItem(ABlock, AKernel, ABlockIndex, ABottom, ATop, ALeft, AWidth);
      break;
    case mlbButton:
      AItem = BuildButtonPaintItem(ABlock, AKernel, ABlockIndex, ABottom, ATop, ALeft, AWidth);
      break;
    case mlbContainer:
      AItem = BuildContainerPaintItem(ABlock, ATopLevel, AViewport, AKernel, ABlockIndex, ABottom, ATop, ALeft, AWidth);
      break;
    default:
      return false;
  }
  BoundItemBox(AItem, ABottom);
  return true;
}

bool TryBuildTableGroupPaintItem(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex,
                                 const THtmlTableGroupMetricsIndex* ATableMetrics, IHtmlViewerSceneHost* AViewport,
                                 const THtmlLayoutKernel* AKernel, THtmlPaintItem& AItem, float& ABottom,
                                 int32_t& ALastIndex, float ATop, float ALeft, float AWidth, float AReserved,
                                 float ALayoutWidth) {
  AItem = THtmlPaintItem{};
  ABottom = ATop;
  ALastIndex = AStartIndex;
  if (AStartIndex < 0 || static_cast<size_t>(AStartIndex) >= ABlocks.size()) return false;
  const THtmlLayoutBlock& first = ABlocks[static_cast<size_t>(AStartIndex)];
  if (first.Kind != mlbTableRow) return false;
  int32_t last = AStartIndex;
  if (!IsBlankViewerText(first.TableKey))
    while (static_cast<size_t>(last) + 1 < ABlocks.size() && ABlocks[static_cast<size_t>(last) + 1].Kind == mlbTableRow &&
           ABlocks[static_cast<size_t>(last) + 1].TableKey == first.TableKey)
      ++last;
  ALastIndex = last;
  if (const auto solve = GSolveTable.load())
    solve(ABlocks, AStartIndex, last, ATableMetrics, AViewport, AKernel, ALeft, ATop, AWidth, AReserved, ALayoutWidth,
          AItem);
  else
    StackTableRows(ABlocks, AStartIndex, last, ALeft, ATop, AWidth, AItem);
  AItem.Kind = last > AStartIndex ? mpiTableGroup : mpiTableRow;
  AItem.EditTable().TableRowPaintOrder.clear();
  AItem.EditTable().CellPaintOrder.clear();
  CopyEffects(first, AItem);
  AItem.Opacity = std::clamp(first.Effects->Opacity, 0.0f, 1.0f);
  AItem.FillColor = first.Table->TableBackgroundColor;
  AItem.CornerRadius = first.Table->TableBorderRadius;
  AItem.StrokeColor = first.Table->TableBorderColor;
  AItem.StrokeThickness = first.Table->TableBorderWidth;
  AItem.StrokeDashed = first.Table->TableBorderDashed;
  AItem.StrokeEdges = first.Table->TableBorderEdges;
  AItem.SetStrokeSides(first.Table->TableBorderSideWidths, first.Table->TableBorderSideColors,
                       first.Table->TableBorderSideStyles);
  ABottom = AItem.Rect.Bottom;
  BoundItemBox(AItem, ABottom);
  ApplyClip(first, AItem);
  return true;
}

namespace zef::html::detail_itembuilders {
namespace {

struct TTextBlockBorders {
  float Top = 0, Bottom = 0, Left = 0, Right = 0;
};

TTextBlockBorders TextBlockBorders(const THtmlLayoutBlock& B) {
  // The border belongs to the box: an empty paragraph with a top border is a divider line.
  return {TextBlockBorderSide(B, hbeTop), TextBlockBorderSide(B, hbeBottom), TextBlockBorderSide(B, hbeLeft),
          TextBlockBorderSide(B, hbeRight)};
}

// The box from the top and the text's height; last the bounds and the clip, which follow it.
void SetTextBlockBox(const THtmlLayoutBlock& B, const TTextBlockBorders& AB, THtmlPaintItem& AItem, float ALeft,
                     float ATop, float AWidth, float ATextHeight) {
  const float chrome = AB.Top + B.PaddingTop + B.PaddingBottom + AB.Bottom;
  AItem.Rect = TRectF{ALeft, ATop, ALeft + AWidth, ATop + ATextHeight + chrome};
  // Set and least heights size the content box (the paddings and borders lie around it) unless
  // the box sizes its border box; a form control's heights are already its content's.
  const bool borderBox = B.BoxSizingKind == mbxBorderBox && B.FormControlKind == hfckNone;
  const auto outer = [&](float AValue) { return borderBox ? std::max(AValue, chrome) : AValue + chrome; };
  if (B.HeightPx > 0 && B.FormControlKind != hfckNone)
    AItem.Rect.Bottom = std::max(AItem.Rect.Bottom, ATop + Sane(B.HeightPx));
  else if (B.HeightPx > 0)  // the box keeps its set height; longer lines overflow it
    AItem.Rect.Bottom = ATop + outer(Sane(B.HeightPx));
  // A greatest height caps the box as a set height does (lines past it overflow); a least height
  // wins over both.
  if (B.FormControlKind == hfckNone && B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0)
    AItem.Rect.Bottom = std::min(AItem.Rect.Bottom, ATop + outer(Sane(B.Rare->MaxHeightPx)));
  if (B.FormControlKind == hfckNone && B.Rare->MinHeightPx > 0)
    AItem.Rect.Bottom = std::max(AItem.Rect.Bottom, ATop + outer(Sane(B.Rare->MinHeightPx)));
  float bottom = AItem.Rect.Bottom;
  BoundItemBox(AItem, bottom);
  ApplyClip(B, AItem);
}

THtmlPaintItem LayOutTextBlock(const THtmlLayoutBlock& B, const THtmlTextFlowExclusions& AExclusions, float ALeft,
                               float ATop, float AWidth, float AMaxHeight, THtmlTextVerticalTrace* ATrace) {
  THtmlPaintItem item;
  item.Kind = mpiText;
  const std::vector<THtmlParagraph> paragraphs = BuildBlockParagraphs(B);
  const float fontSize = BlockFontSizeOrDefault(B);
  const TTextBlockBorders borders = TextBlockBorders(B);
  TRectF content{ALeft + borders.Left + B.PaddingLeft, ATop + borders.Top + B.PaddingTop,
                 ALeft + AWidth - borders.Right - B.PaddingRight, ATop + kTextBlockOpenHeight};
  // The first line keeps its start (the marker's); the later ones start under its text.
  const float hang = std::min(ListMarkerHang(B), std::max(0.0f, content.Width() - 24));
  content.Left += hang;
  // An outside marker stands outside a framed or filled item's border box: the box starts after it.
  const float boxShift = hang > 0 && (borders.Left > 0 || B.BackgroundColor != 0) ? hang : 0;
  const float textIndent = B.Rare->TextIndent - hang;
  float textHeight = 0;
  THtmlTextLayoutBreakToken breakToken = item.TextBreakToken();
  // A clipping box of a greatest height only is as tall as all its lines up to that height: the
  // lines decide first, then the ones past the cap are dropped.
  const bool clippedCap = AMaxHeight > 0 && B.FormControlKind == hfckNone && !(B.HeightPx > 0) &&
                          B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0 && B.Effects->OverflowHidden;
  item.TextTokens = LayoutTextBox(paragraphs, B, content, B.TextAlign, AExclusions, fontSize, textIndent,
                                  clippedCap ? 0 : AMaxHeight, textHeight, item.HasTextBreakToken, breakToken, ATrace);
  if (clippedCap && textHeight > AMaxHeight + 0.05f) {
    float cutHeight = 0;
    item.TextTokens = LayoutTextBox(paragraphs, B, content, B.TextAlign, AExclusions, fontSize, textIndent,
                                    AMaxHeight, cutHeight, item.HasTextBreakToken, breakToken, ATrace);
  }
  item.SetTextBreakToken(breakToken);
  item.FormControlKind = B.FormControlKind;
  if (B.FormControlKind != hfckNone) item.SourceNodeId = B.SourceNodeId;
  item.FontSize = fontSize;
  item.FontFamily = B.FontFamily;
  item.FontColor = B.FontColor;
  item.StrikeThrough = B.StrikeThrough;
  item.TextAlign = B.TextAlign;
  item.CornerRadius = B.Rare->BorderRadius;
  CopyCornerRadii(B, item);
  item.HasShadow = TextAndButtonShadow(B);
  item.TextIndent = B.Rare->TextIndent;
  CopyEffects(B, item);
  CopyBackgroundSizing(B, item);
  CopyFill(B, item);
  if (B.BorderWidth > 0) CopyBorder(B, item);
  CopyVisibility(B, item);
  CopyPlacement(B, item, true);
  CopyEscapingZIndex(B, item);
  SetTextBlockBox(B, borders, item, ALeft + boxShift, ATop, AWidth - boxShift, textHeight);
  return item;
}

}  // namespace
}  // namespace zef::html::detail_itembuilders

THtmlPaintItem BuildTextBlockPaintItem(const THtmlLayoutBlock& ABlock, const THtmlTextFlowExclusions& AExclusions,
                                       float ALeft, float ATop, float AWidth) {
  return LayOutTextBlock(ABlock, AExclusions, ALeft, ATop, AWidth, MaximumContentHeight(ABlock, true), nullptr);
}

THtmlTextBlockPlan PlanTextBlockPaintItem(const THtmlLayoutBlock& ABlock, float ALeft, float AWidth) {
  THtmlTextBlockPlan plan;
  plan.Left = ALeft;
  plan.Width = AWidth;
  // A height limit is checked against positions that depend on the top.
  if (MaximumContentHeight(ABlock, true) > 0) return plan;
  plan.Item = LayOutTextBlock(ABlock, THtmlTextFlowExclusions{}, ALeft, 0, AWidth, 0, &plan.Trace);
  plan.Valid = plan.Trace.Exact && !plan.Item.HasTextBreakToken &&
               plan.Trace.TokenHeights.size() == plan.Item.TextTokens.size();
  return plan;
}

THtmlPaintItem PlaceTextBlockPlan(THtmlTextBlockPlan&& APlan, const THtmlLayoutBlock& ABlock, float ATop) {
  const THtmlLayoutBlock& B = ABlock;
  const TTextBlockBorders borders = TextBlockBorders(B);
  THtmlPaintItem item = std::move(APlan.Item);
  const float contentTop = ATop + borders.Top + B.PaddingTop;
  const float textHeight = PlaceTracedHtmlLines(item.TextTokens, APlan.Trace, contentTop);
  SetTextBlockBox(B, borders, item, APlan.Left, ATop, APlan.Width, textHeight);
  return item;
}
