// The inline runs of a paragraph: text runs merged with the previous run when style, link and
// source continue it, inline images, form controls with their estimated box, line breaks, the
// preserved space of an empty paragraph, margins as wide spaces, and button captions.
// Character references are decoded twice on every path, once per text, so a run's text and the
// source text it is compared with are decoded alike.
#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace uHtmlViewerLayout_Runs {

// A margin wider than this many spaces is capped: a huge or unbounded width makes no more room.
constexpr int32_t kInlineGapMaxSpaces = 1024;
// A gap wider than any page is no wider than this.
constexpr float kInlineGapMaxWidthPx = 100000;
// The line height of a gap that sets no height of its line: zero means the normal one.
constexpr float kInlineGapNoLineHeightPx = 0.001f;

bool IsRunBlank(u16string_view s) { return TrimmedView(s).empty(); }

}  // namespace uHtmlViewerLayout_Runs

using namespace uHtmlViewerLayout_Runs;

namespace zef::html::layout::detail {

THtmlInlineBoxPaint InlineBoxPaintOf(const THtmlResolvedStyle& AStyle) {
  THtmlInlineBoxPaint paint;
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  // The border's sides in the colour of its first visible side (the line route takes only
  // borders of one colour).
  std::array<float, 4> sides{};
  TAlphaColor color = 0;
  if (AStyle.BorderWidth > 0)
    for (size_t k = 0; k < 4; ++k) {
      const auto edge = static_cast<THtmlBorderEdge>(k);
      if (!(AStyle.BorderEdges.Empty() || AStyle.BorderEdges.Contains(edge))) continue;
      const bool sided = std::any_of(AStyle.BorderSideWidths.begin(), AStyle.BorderSideWidths.end(),
                                     [](float w) { return w > 0; });
      const float w = sided ? nn(AStyle.BorderSideWidths[k]) : nn(AStyle.BorderWidth);
      const TAlphaColor c = (AStyle.BorderSideColors[k] >> 24) != 0 ? AStyle.BorderSideColors[k] : AStyle.BorderColor;
      if (!(w > 0) || (c >> 24) == 0) continue;
      sides[k] = std::min(w, 50.0f);
      if (color == 0) color = c;
    }
  const bool background = (AStyle.BackgroundColor >> 24) != 0;
  const bool border = sides[0] > 0 || sides[1] > 0 || sides[2] > 0 || sides[3] > 0;
  if (AStyle.EmptyBoxHeight > 0) {
    paint.BoxHeight = std::min(AStyle.EmptyBoxHeight, 10000.0f);
    paint.BoxRaise = std::clamp(AStyle.EmptyBoxMarginBottom, -10000.0f, 10000.0f);
    paint.BoxMarginTop = std::clamp(AStyle.EmptyBoxMarginTop, 0.0f, 10000.0f);
    if (AStyle.LineEdgeAlign == mleTop || AStyle.LineEdgeAlign == mleBottom) paint.BoxLineEdge = AStyle.LineEdgeAlign;
  }
  if (!background && !border) return paint;
  // Only an inline box paints round its text; a block's or a cell's own box is painted by it.
  if (AStyle.Display != mdInline && !AStyle.IsInlineBlock) return paint;
  paint.Radius = nn(AStyle.BorderRadius);
  paint.InlineBlock = AStyle.IsInlineBlock;
  if (!(paint.BoxHeight > 0)) {
    paint.OutsetTop = nn(AStyle.PaddingTop) + sides[hbeTop];
    paint.OutsetBottom = nn(AStyle.PaddingBottom) + sides[hbeBottom];
  }
  // A border in the background's colour is more of the background.
  if (border && color != AStyle.BackgroundColor) {
    paint.BorderSides = sides;
    paint.BorderStyles = AStyle.BorderSideStyles;
    paint.BorderColor = color;
  }
  return paint;
}

void FillRunTextStyle(THtmlLayoutRun& ARun, const THtmlResolvedStyle& AStyle, bool ACopyBidi) {
  ARun.TextDirection = AStyle.TextDirection;
  if (ACopyBidi) ARun.UnicodeBidiKind = AStyle.UnicodeBidiKind;
  ARun.FontSize = AStyle.FontSize;
  ARun.FontFamily = AStyle.FontFamily;
  ARun.FontColor = AStyle.FontColor;
  ARun.BackgroundColor = AStyle.BackgroundColor;
  ARun.BoxPaint = InlineBoxPaintOf(AStyle);
  ARun.Bold = AStyle.Bold;
  ARun.WeightClass = HtmlFontWeightClass(AStyle);
  ARun.Italic = AStyle.Italic;
  ARun.Underline = AStyle.Underline;
  ARun.StrikeThrough = AStyle.StrikeThrough;
  // Raised text of a line height of 0 shrinks its box to its middle below, from its normal metrics.
  ARun.LineHeight = AStyle.LineHeightZero && AStyle.BaselineRaise != 0 ? 0.0f : AStyle.LineHeight;
  ARun.LetterSpacing = AStyle.LetterSpacing;
  if (ARun.Rare->WordSpacing != AStyle.WordSpacing || ARun.Rare->TabSize != AStyle.TabSize ||
      ARun.Rare->TabSizePx != AStyle.TabSizePx) {
    THtmlLayoutRunRareFields& rare = ARun.Rare.Mut();
    rare.WordSpacing = AStyle.WordSpacing;
    rare.TabSize = AStyle.TabSize;
    rare.TabSizePx = AStyle.TabSizePx;
  }
  ARun.PreserveWhitespace = AStyle.PreserveWhitespace;
  ARun.PreserveLineBreaks = AStyle.PreserveLineBreaks;
  ARun.NoWrapText = AStyle.NoWrapText;
  ARun.WordBreakKind = AStyle.WordBreakKind;
  ARun.OverflowWrapKind = AStyle.OverflowWrapKind;
  ARun.LinkHref = AStyle.LinkHref;
  // Held only where it is set: the rare fields of plain text stay shared.
  if (AStyle.BaselineRaise != 0 || ARun.Rare->BaselineRaise != 0) {
    ARun.Rare.Mut().BaselineRaise = AStyle.BaselineRaise;
    ARun.Rare.Mut().RaisedWithoutLineHeight = AStyle.BaselineRaise != 0 && AStyle.LineHeightZero;
    // A picture's raise is its own length of vertical-align on top of the text's around it.
    const float own = AStyle.BaselineShiftKind == mbsLength ? AStyle.BaselineShiftSixteenths / 16.0f : 0.0f;
    ARun.Rare.Mut().TextRaise = AStyle.Display == mdImage ? AStyle.BaselineRaise - own : 0.0f;
  }
  if (AStyle.PaintLift != 0 || ARun.Rare->PaintLift != 0) ARun.Rare.Mut().PaintLift = AStyle.PaintLift;
  if (AStyle.PaintShift != 0 || ARun.Rare->PaintShift != 0) ARun.Rare.Mut().PaintShift = AStyle.PaintShift;
}

u16string DecodeHtmlTextTwice(u16string_view AText) {
  // Text without an ampersand decodes to itself: no copies of a large text node for nothing.
  if (AText.find(u'&') == u16string_view::npos) return u16string(AText);
  u16string t = HtmlDecodeText(HtmlDecodeText(AText));
  if (AsciiPosText(u"&nbsp;", t) != kHtmlNoPosition) t = ReplaceNbspReferences(t);
  return t;
}

void SetTextRunSource(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlNode* const* APrevious) {
  if (!ANode) return;
  if (IsTag(ANode, u"br")) {
    ARun.IsStructuralBreak = true;
    ARun.SourceNodeId = LayoutSourceNodeId(ANode);
    ARun.SourceTextLength = 1;
    return;
  }
  if (ANode->Kind != hnText || ANode->NodeId == 0) return;
  // A text that normalisation or a transform changed carries no source.
  const bool same = ANode->Text.find(u'&') == u16string::npos ? ANode->Text == ARun.Text
                                                              : DecodeHtmlTextTwice(ANode->Text) == ARun.Text;
  if (!same) return;
  ARun.SourceNodeId = APrevious ? LayoutSourceNodeIdAfter(ANode, *APrevious) : LayoutSourceNodeId(ANode);
  ARun.SourceTextOffset = 0;
  ARun.SourceTextLength = static_cast<int32_t>(std::min<size_t>(ARun.Text.size(), INT32_MAX));
}

u16string PrepareTextRun(THtmlLayoutRun& ARun, u16string_view AText, const THtmlResolvedStyle& AStyle,
                         const THtmlNode* ANode) {
  float position = ARun.Rare->TabPositionPx;
  ARun.IsTabStop = ReadEditorTabAttributes(ANode, ARun.TabIntervalPx, position, ARun.TabAlignment, ARun.TabLeader);
  if (!(position == ARun.Rare->TabPositionPx)) ARun.Rare.Mut().TabPositionPx = position;
  ARun.IsEditorPlaceholder = IsInEditorPlaceholder(ANode);
  // NormalizeHtmlText decodes the references (twice); nothing else decodes them.
  u16string t = NormalizeHtmlText(AText, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
  if (AStyle.TextTransform != mttNone) t = ApplyHtmlTextTransform(t, AStyle.TextTransform);
  // Under hyphens:none a soft hyphen is no opportunity and never shown: it is as if absent.
  if (AStyle.Hyphens == mhyNone) std::erase(t, u'\u00AD');
  if (ARun.IsTabStop) t = u"\t";
  return t;
}

void CompleteTextRun(THtmlLayoutRun& ARun, u16string AText, const THtmlResolvedStyle& AStyle, bool ACopyBidi,
                     const THtmlNode* ANode, const THtmlNode* const* APrevious) {
  ARun.Kind = mlrText;
  ARun.Text = std::move(AText);
  FillRunTextStyle(ARun, AStyle, ACopyBidi);
  ARun.PreserveWhitespace = ARun.IsTabStop || AStyle.PreserveWhitespace;
  SetTextRunSource(ARun, ANode, APrevious);
}

void KeepAttributeRatioBox(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  // In quirks mode one that does not load, of one set side and the other automatic, is a square of
  // that side (the broken-image icon's shape), whatever its size attributes give; the text layout
  // knows whether it loads.
  if (HtmlStylesQuirksMode() && ANode && !(AStyle.WidthPercent > 0)) {
    const bool autoHeight = !(ResolveDeclaredHeightPx(ANode, AStyle) > 0) && !(AStyle.HeightPx > 0);
    const float w = ARun.Replaced->ImageWidth, h = ARun.Replaced->ImageHeight;
    if (autoHeight && w > 0 && std::isfinite(w)) {
      ARun.Replaced.Mut().ImageKeepsSetBox = true;
      ARun.Replaced.Mut().ImageRatioHeight = std::min(w, 100000.0f);
      return;
    }
    if (!(w > 0) && h > 0 && std::isfinite(h)) {
      ARun.Replaced.Mut().ImageKeepsSetBox = true;
      return;
    }
  }
  // Width and height attributes give the picture its shape when a rule makes its height auto:
  // an inline-block or a float of both keeps that box whether it loads or not.
  const bool boxed = AStyle.IsInlineBlock || AStyle.FloatKind != mfNone;
  if (!boxed || ARun.Replaced->ImageHeight > 0 || !(ARun.Replaced->ImageWidth > 0)) return;
  const float w = ParseCssPixelLength(ANode->Attributes.Values(u"width"), 0);
  const float h = ParseCssPixelLength(ANode->Attributes.Values(u"height"), 0);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
  ARun.Replaced.Mut().ImageKeepsSetBox = true;
  ARun.Replaced.Mut().ImageRatioHeight = std::min(ARun.Replaced->ImageWidth * h / w, 100000.0f);
}

void FillImageRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  ARun.Kind = mlrImage;
  const THtmlNode* source = ANode->Parent && IsEditorAtomNode(ANode->Parent) ? ANode->Parent : ANode;
  ARun.SourceNodeId = LayoutSourceNodeId(source);
  FillRunTextStyle(ARun, AStyle, true);
  ARun.PreserveWhitespace = true;
  ARun.NoWrapText = true;
  ARun.Replaced.Mut().ImageWidthPercent = AStyle.WidthPercent;
  ARun.Replaced.Mut().ImageMaxWidthPercent = AStyle.MaxWidthPercent;
  ARun.Replaced.Mut().ImageMaxWidthPx = AStyle.MaxWidthPx;
  ARun.Replaced.Mut().ImageMaxHeightPx = AStyle.HasMaxHeightPx ? AStyle.MaxHeightPx : 0;
  ARun.Replaced.Mut().ImageBorderRadius = std::max(0.0f, AStyle.BorderRadius);
  ARun.Replaced.Mut().ImageIsBlock = AStyle.ReplacedIsBlock;
  ARun.Replaced.Mut().ImageInlineBlock = AStyle.IsInlineBlock && !AStyle.ReplacedIsBlock;
  // In quirks mode a picture that does not load but has its size is still a replaced box (HTML
  // rendering of img): it stands on its bottom edge, not on its alternative text's baseline.
  ARun.Replaced.Mut().ImageBrokenReplaced = HtmlStylesQuirksMode();
  ARun.Replaced.Mut().ImageAltEmpty = ANode->Attributes.IndexOfName(u"alt") >= 0 && ANode->Attr(u"alt").empty();
  ARun.Replaced.Mut().ImageMiddle = !AStyle.ReplacedIsBlock && AStyle.VerticalAlign == mvaMiddle;
  ARun.Replaced.Mut().ImageBaselineMiddle = ARun.Replaced->ImageMiddle && AStyle.BaselineShiftKind == mbsBaselineMiddle;
  ARun.Replaced.Mut().ImageLineEdge = AStyle.ReplacedIsBlock ? mleNone : AStyle.LineEdgeAlign;
  // The border lies around the picture inside its margins: the line keeps room for both.
  float border[4] = {0, 0, 0, 0};
  if (AStyle.BorderWidth > 0 && std::isfinite(AStyle.BorderWidth) && !AStyle.BorderDashed) {
    const bool sided = std::any_of(AStyle.BorderSideWidths.begin(), AStyle.BorderSideWidths.end(),
                                   [](float w) { return w > 0; });
    for (size_t k = 0; k < 4; ++k) {
      const auto edge = static_cast<THtmlBorderEdge>(k);
      if (!(AStyle.BorderEdges.Empty() || AStyle.BorderEdges.Contains(edge))) continue;
      const float w = sided ? AStyle.BorderSideWidths[k] : AStyle.BorderWidth;
      border[k] = w > 0 && std::isfinite(w) ? std::min(w, 100.0f) : 0;
    }
  }
  ARun.Replaced.Mut().ImageOffsetX = AStyle.MarginLeft + border[hbeLeft];
  ARun.Replaced.Mut().ImageOffsetY = AStyle.MarginTop + border[hbeTop];
  ARun.Replaced.Mut().ImageMarginRight = (AStyle.MarginRightAuto ? 0 : AStyle.MarginRight) + border[hbeRight];
  // A middle-aligned one is placed by its whole margin box, a negative margin making it smaller.
  const float marginBottom = !std::isfinite(AStyle.MarginBottom) ? 0
                             : ARun.Replaced->ImageMiddle     ? AStyle.MarginBottom
                                                              : std::max(0.0f, AStyle.MarginBottom);
  const float below = marginBottom + border[hbeBottom];
  if (below != 0) ARun.Replaced.Mut().ImageMarginBottom = std::clamp(below, -10000.0f, 10000.0f);
}

}  // namespace zef::html::layout::detail

namespace zld = zef::html::layout::detail;

bool CanMergeTextRun(const THtmlLayoutRun& L, const THtmlLayoutRun& R) {
  if (L.Kind != mlrText || R.Kind != mlrText) return false;
  if (L.IsStructuralBreak || R.IsStructuralBreak || L.IsTabStop || R.IsTabStop) return false;
  // An inline-block's edge stays a run's edge: a line may break there.
  if (L.EndsInlineBlock || R.StartsInlineBlock) return false;
  if (L.IsEditorPlaceholder != R.IsEditorPlaceholder) return false;
  if (L.FontSize != R.FontSize || !AsciiSameText(L.FontFamily, R.FontFamily)) return false;
  if (L.FontColor != R.FontColor || L.BackgroundColor != R.BackgroundColor ||
      L.BoxPaint != R.BoxPaint || L.Bold != R.Bold || L.WeightClass != R.WeightClass ||
      L.Italic != R.Italic || L.Underline != R.Underline || L.StrikeThrough != R.StrikeThrough)
    return false;
  if (!(std::fabs(L.LineHeight - R.LineHeight) < 0.01f) || !(std::fabs(L.LetterSpacing - R.LetterSpacing) < 0.01f))
    return false;
  if (L.Rare->InlineBoxAbove != R.Rare->InlineBoxAbove || L.Rare->InlineBoxBelow != R.Rare->InlineBoxBelow ||
      L.Rare->InlineBoxBottomOnBaseline != R.Rare->InlineBoxBottomOnBaseline || R.Rare->KeepTogetherWidth > 0 ||
      L.Rare->BaselineRaise != R.Rare->BaselineRaise ||
      L.Rare->RaisedWithoutLineHeight != R.Rare->RaisedWithoutLineHeight || L.Rare->PaintLift != R.Rare->PaintLift ||
      L.Rare->PaintShift != R.Rare->PaintShift || L.Rare->WordSpacing != R.Rare->WordSpacing ||
      L.Rare->TabSize != R.Rare->TabSize || L.Rare->TabSizePx != R.Rare->TabSizePx)
    return false;
  if (L.BlockFontSize != R.BlockFontSize || L.BlockLineHeight != R.BlockLineHeight) return false;
  if (L.PreserveWhitespace != R.PreserveWhitespace || L.PreserveLineBreaks != R.PreserveLineBreaks ||
      L.NoWrapText != R.NoWrapText || L.WordBreakKind != R.WordBreakKind || L.OverflowWrapKind != R.OverflowWrapKind ||
      L.TextDirection != R.TextDirection || L.UnicodeBidiKind != R.UnicodeBidiKind)
    return false;
  if (!AsciiSameText(L.LinkHref, R.LinkHref)) return false;
  if (L.SourceNodeId == 0 && R.SourceNodeId == 0) return true;
  return L.SourceNodeId == R.SourceNodeId &&
         static_cast<int64_t>(L.SourceTextOffset) + L.SourceTextLength == R.SourceTextOffset;
}

void AppendMergedTextRun(std::vector<THtmlLayoutRun>& ARuns, THtmlLayoutRun ARun) {
  if (!ARuns.empty() && CanMergeTextRun(ARuns.back(), ARun)) {
    THtmlLayoutRun& last = ARuns.back();
    last.Text += ARun.Text;
    last.SourceTextLength = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(last.SourceTextLength) + ARun.SourceTextLength, INT32_MAX));
    return;
  }
  ARuns.push_back(std::move(ARun));
}

// The strut of the tallest inline box around the run, when there is one.
static void HoldInlineStrut(const THtmlLayoutBuilderState& AState, THtmlLayoutRun& ARun) {
  if (!(AState.InlineStrutSize > 0)) return;
  ARun.BlockFontSize = AState.InlineStrutSize;
  ARun.BlockLineHeight = AState.InlineStrutLineHeight;
  ARun.StrutOfInlineBox = true;
}

float StrutLineOf(float AFontSize, float ALineHeight) { return ALineHeight > 0 ? ALineHeight : AFontSize * 1.2f; }

bool InlineBoxRaisesStrut(const THtmlResolvedStyle& ABox, const THtmlResolvedStyle& AParent, float AAroundSize,
                          float AAroundLineHeight) {
  if (ABox.Display != mdInline || HtmlStylesLineHeightQuirk() || !(ABox.FontSize > 0) || !std::isfinite(ABox.FontSize) ||
      !std::isfinite(ABox.LineHeight))
    return false;
  const float line = StrutLineOf(ABox.FontSize, ABox.LineHeight);
  return line > StrutLineOf(AParent.FontSize, AParent.LineHeight) + 0.05f &&
         (AAroundSize <= 0 || line > StrutLineOf(AAroundSize, AAroundLineHeight) + 0.05f);
}

void GiveBlockStrut(THtmlLayoutRun& ARun, float AFontSize, float ALineHeight) {
  if (ARun.Kind != mlrText) return;
  const bool held = ARun.BlockFontSize != 0;
  if (held && !ARun.StrutOfInlineBox) return;
  ARun.StrutOfInlineBox = false;
  if (held && !(AFontSize > 0 && StrutLineOf(AFontSize, ALineHeight) > StrutLineOf(ARun.BlockFontSize, ARun.BlockLineHeight)))
    return;
  ARun.BlockFontSize = AFontSize;
  ARun.BlockLineHeight = AFontSize > 0 ? ALineHeight : 0;
}

void AppendParagraphTextRun(THtmlLayoutBuilderState& AState, std::u16string_view AText,
                            const THtmlResolvedStyle& AStyle, const THtmlNode* ANode) {
  THtmlLayoutRun run;
  u16string t = zld::PrepareTextRun(run, AText, AStyle, ANode);
  // Preserved white space, and a preserved line feed, is not collapsible: it stays as written.
  const bool kept = AStyle.PreserveWhitespace || (AStyle.PreserveLineBreaks && t.find(u'\n') != u16string::npos);
  if (!run.IsTabStop && !run.IsEditorPlaceholder && !kept) {
    bool visible = false, onlyBidi = !t.empty();
    for (const char16_t c : t) {
      if (IsBidiControl(c)) continue;
      onlyBidi = false;
      if (c > u' ') {
        visible = true;
        break;
      }
    }
    if (!visible && !onlyBidi) {
      // White space between inline elements is one space, unless the text before ends in one.
      const auto& runs = AState.PendingRuns;
      if (runs.empty()) return;
      const THtmlLayoutRun& last = runs.back();
      // Bidi controls at the end are looked through.
      size_t end = last.Text.size();
      while (end > 0 && IsBidiControl(last.Text[end - 1])) --end;
      const bool spaced = last.Kind == mlrText && (end == 0 || last.Text[end - 1] <= u' ');
      if (last.Kind != mlrImage && last.Kind != mlrFormControl && (last.Kind != mlrText || spaced)) return;
      t = u" ";
    }
  }
  OpenTextBlock(AState, AStyle, ANode);
  zld::CompleteTextRun(run, std::move(t), AStyle, true, ANode, nullptr);
  HoldInlineStrut(AState, run);
  AppendMergedTextRun(AState.PendingRuns, std::move(run));
}

void AppendParagraphImageRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode) return;
  const float width = ParseCssPixelLength(ANode->Attributes.Values(u"width"), 0);
  const u16string url = ResolveImageSourceUrl(ANode, AStyle, std::max(width, AStyle.WidthPx));
  if (IsRunBlank(url)) return;
  OpenTextBlock(AState, AStyle, ANode);
  THtmlLayoutRun run;
  zld::FillImageRun(run, ANode, AStyle);
  run.Replaced.Mut().ImageUrl = url;
  run.Replaced.Mut().ImageAlt = ANode->Attr(u"alt");
  // A CSS width overrides the width attribute.
  run.Replaced.Mut().ImageWidth =
      AStyle.WidthPx > 0 ? AStyle.WidthPx : ParseCssPixelLength(ANode->Attributes.Values(u"width"), 0);
  run.Replaced.Mut().ImageHeight = ResolveRunImageHeightPx(ANode, AStyle, run.Replaced->ImageWidth);
  run.Replaced.Mut().ImageHeightFromRatio = RunImageHeightIsRatioStandIn(ANode, AStyle, run.Replaced->ImageWidth);
  // A non-inline box takes its width and height whether the picture loads or not.
  run.Replaced.Mut().ImageKeepsSetBox =
      ImageKeepsDeclaredBoxWhenBroken(ANode, AStyle, run.Replaced->ImageWidth, run.Replaced->ImageHeight);
  zld::KeepAttributeRatioBox(run, ANode, AStyle);
  AState.PendingRuns.push_back(std::move(run));
}

bool BuildFormControlRun(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlLayoutRun& ARun) {
  ARun = THtmlLayoutRun{};
  const THtmlViewerFormControlKind kind = FormControlKindOfNode(ANode);
  if (kind == hfckNone || kind == hfckHidden) return false;
  const THtmlResolvedStyle& s = AStyle;
  THtmlLayoutRun& r = ARun;
  r.Kind = mlrFormControl;
  r.FormControlKind = kind;
  r.SourceNodeId = LayoutSourceNodeId(ANode);
  r.Replaced.Mut().FormControlKey = ANode->Attr(u"id");
  if (r.Replaced->FormControlKey.empty()) r.Replaced.Mut().FormControlKey = ANode->Attr(u"name");
  r.TextDirection = s.TextDirection;
  r.UnicodeBidiKind = s.UnicodeBidiKind;
  r.FontSize = s.FontSize;
  r.FontFamily = s.FontFamily;
  r.FontColor = s.FontColor;
  r.BackgroundColor = s.BackgroundColor;
  r.Bold = s.Bold;
  r.WeightClass = HtmlFontWeightClass(s);
  r.Italic = s.Italic;
  r.Underline = s.Underline;
  r.StrikeThrough = s.StrikeThrough;
  r.LineHeight = s.LineHeight;
  r.WordBreakKind = s.WordBreakKind;
  r.OverflowWrapKind = s.OverflowWrapKind;
  r.PreserveWhitespace = true;
  r.NoWrapText = true;
  const auto nn = [](float v) { return std::max(0.0f, v); };
  r.Replaced.Mut().FormControlMarginLeft = nn(s.MarginLeft);
  r.Replaced.Mut().FormControlMarginTop = nn(s.MarginTop);
  r.Replaced.Mut().FormControlMarginRight = nn(s.MarginRight);
  r.Replaced.Mut().FormControlMarginBottom = nn(s.MarginBottom);
  r.Replaced.Mut().FormControlBorderColor = s.BorderColor;
  r.Replaced.Mut().FormControlBorderWidth = nn(s.BorderWidth);
  r.Replaced.Mut().FormControlBorderRadius = nn(s.BorderRadius);
  r.Replaced.Mut().FormControlHasLinearGradient = s.HasLinearGradient;
  r.Replaced.Mut().FormControlLinearGradientAngleDeg = s.LinearGradientAngleDeg;
  r.Replaced.Mut().FormControlLinearGradientStops = s.LinearGradientStops.Items();
  r.Replaced.Mut().FormControlHasShadow = s.HasShadow;
  r.Replaced.Mut().FormControlPaddingLeft = nn(s.PaddingLeft);
  r.Replaced.Mut().FormControlPaddingTop = nn(s.PaddingTop);
  r.Replaced.Mut().FormControlPaddingRight = nn(s.PaddingRight);
  r.Replaced.Mut().FormControlPaddingBottom = nn(s.PaddingBottom);
  r.Replaced.Mut().FormControlTextAlign = s.TextAlign;
  const float h = nn(s.PaddingLeft) + nn(s.PaddingRight) + 2 * nn(s.BorderWidth);
  const float v = nn(s.PaddingTop) + nn(s.PaddingBottom) + 2 * nn(s.BorderWidth);
  float width = s.WidthPx, height = s.HeightPx;
  if (s.BoxSizingKind == mbxContentBox) {
    if (width > 0) width += h;
    if (height > 0) height += v;
  }
  if (width <= 0) {
    const u16string caption = kind == hfckSelect && IsListBoxSelectElement(ANode) ? SelectOptionTexts(ANode)
                                                                                  : FormControlDisplayTextOfNode(ANode);
    if (kind == hfckSubmit || kind == hfckReset || kind == hfckButton) {
      const uint8_t styles = static_cast<uint8_t>((s.Bold ? 1 : 0) | HtmlFontWeightStyleBits(s) | (s.Italic ? 2 : 0));
      width = MeasureHtmlTextWidth(HtmlTextResultMemo(), caption, styles, s.FontFamily, s.FontSize, s.LetterSpacing) + h;
    } else {
      width = static_cast<float>(GraphemeClusterCount(caption)) * std::max(5.0f, s.FontSize * 0.55f) + h + 12;
    }
    width = std::max(24.0f, width);
  }
  if (height <= 0) {
    const float lh = s.LineHeight > 0 ? s.LineHeight : std::round(s.FontSize * 1.15f);
    height = std::max(21.0f, lh + v);
  }
  r.Replaced.Mut().FormControlWidth = std::max(1.0f, width);
  r.Replaced.Mut().FormControlHeight = std::max(1.0f, height);
  return true;
}

void AppendParagraphFormControlRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                   const THtmlResolvedStyle& AStyle) {
  THtmlLayoutRun run;
  if (!BuildFormControlRun(ANode, AStyle, run)) return;
  OpenTextBlock(AState, AStyle, ANode);
  AState.PendingRuns.push_back(std::move(run));
}

void AppendParagraphLineBreakRun(THtmlLayoutBuilderState& AState, const THtmlNode* ANode,
                                 const THtmlResolvedStyle& AStyle) {
  OpenTextBlock(AState, AStyle, ANode);
  THtmlLayoutRun run;
  zld::FillRunTextStyle(run, AStyle, true);
  run.Text = u"\n";
  run.SourceNodeId = ANode ? LayoutSourceNodeId(ANode) : 0;
  run.SourceTextLength = 1;
  run.IsStructuralBreak = true;
  run.PreserveLineBreaks = true;
  HoldInlineStrut(AState, run);
  AState.PendingRuns.push_back(std::move(run));
}

void AppendParagraphSpaceRun(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle) {
  OpenTextBlock(AState, AStyle, nullptr);
  THtmlLayoutRun run;
  zld::FillRunTextStyle(run, AStyle, false);
  run.Text = u" ";
  run.PreserveWhitespace = true;
  AState.PendingRuns.push_back(std::move(run));
}

// Margin, padding and border of one edge of an inline box; nothing for values that are not finite.
static float InlineBoxEdgeSpace(const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge) {
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  float border = 0;
  // No edges named: the border is drawn all round.
  if (AStyle.BorderEdges.Empty() || AStyle.BorderEdges.Contains(AEdge))
    border = nn(AStyle.BorderSideWidths[AEdge]) != 0 ? nn(AStyle.BorderSideWidths[AEdge]) : nn(AStyle.BorderWidth);
  switch (AEdge) {
    case hbeLeft: return nn(AStyle.MarginLeft) + nn(AStyle.PaddingLeft) + border;
    case hbeRight: return nn(AStyle.MarginRight) + nn(AStyle.PaddingRight) + border;
    case hbeTop: return nn(AStyle.MarginTop) + nn(AStyle.PaddingTop) + border;
    default: return nn(AStyle.MarginBottom) + nn(AStyle.PaddingBottom) + border;
  }
}

float InlineBoxSideSpace(const THtmlResolvedStyle& AStyle, bool AEnd) {
  return InlineBoxEdgeSpace(AStyle, AEnd ? hbeRight : hbeLeft);
}

float InlineBoxVerticalSpace(const THtmlResolvedStyle& AStyle, bool ABottom) {
  return InlineBoxEdgeSpace(AStyle, ABottom ? hbeBottom : hbeTop);
}

void RaiseMiddleInlineBlockRuns(std::vector<THtmlLayoutRun>& ARuns, size_t AFirst, const THtmlResolvedStyle& AStyle,
                                const THtmlResolvedStyle& AParent) {
  if (AStyle.VerticalAlign != mvaMiddle || !AStyle.IsInlineBlock || AFirst >= ARuns.size() ||
      !(AStyle.FontSize > 0) || !std::isfinite(AStyle.FontSize) || !(AParent.FontSize > 0) ||
      !std::isfinite(AParent.FontSize))
    return;
  float above = 0, below = 0;
  zef::html::detail_walk::LineHalves(&AStyle.FontFamily, std::min(AStyle.FontSize, 1000.0f), AStyle.LineHeight, above,
                                     below);
  above += InlineBoxVerticalSpace(AStyle, false);
  below += InlineBoxVerticalSpace(AStyle, true);
  const float xHeight = FaceXHeightRatio(AParent.FontFamily) * std::min(AParent.FontSize, 1000.0f);
  const float raise = xHeight / 2 + (below - above) / 2;
  if (!std::isfinite(raise) || std::fabs(raise) < 0.01f) return;
  for (size_t i = AFirst; i < ARuns.size(); ++i)
    ARuns[i].Rare.Mut().BaselineRaise = std::clamp(ARuns[i].Rare->BaselineRaise + raise, -1000.0f, 1000.0f);
}

// Phrasing elements that keep an inline-block's text one run of words.
static bool HoldsPhrasingOnly(const THtmlNode* ANode, int& ABudget) {
  for (const auto& child : ANode->Children) {
    if (--ABudget < 0) return false;
    if (child->Kind != hnElement) continue;
    if (!AsciiMatchText(child->TagName, {u"span", u"b", u"strong", u"i", u"em", u"font", u"u", u"small", u"big"}) ||
        !HoldsPhrasingOnly(child.get(), ABudget))
      return false;
  }
  return true;
}

static size_t NoBreakSpacesIn(const THtmlNode* ANode, int ABudget) {
  size_t n = 0;
  for (const auto& child : ANode->Children) {
    if (--ABudget < 0) break;
    if (child->Kind == hnText) {
      const u16string t = HtmlDecodeText(HtmlDecodeText(child->Text));
      n += static_cast<size_t>(std::count(t.begin(), t.end(), u'\u00A0'));
    } else if (child->Kind == hnElement) {
      n += NoBreakSpacesIn(child.get(), ABudget);
    }
  }
  return n;
}

// The width of an element's text as one line in its own font, white space collapsed; 0 for none.
static float OneLineTextWidth(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  u16string text;
  for (char16_t c : zef::html::layout::NodeTextContent(ANode)) {
    const bool space = c <= u' ' || c == u'\u00A0';
    if (space && (text.empty() || text.back() == u' ')) continue;
    text.push_back(space ? u' ' : c);
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  // No-break spaces do not collapse: a box of them alone (a dot, a spacer button) holds their width.
  if (text.empty()) text.assign(NoBreakSpacesIn(ANode, 32), u'\u00A0');
  if (text.empty()) return 0;
  const uint8_t styles = static_cast<uint8_t>((S.Bold ? 1 : 0) | HtmlFontWeightStyleBits(S) | (S.Italic ? 2 : 0));
  const float width = MeasureHtmlTextWidth(HtmlTextResultMemo(), text, styles, S.FontFamily, S.FontSize, S.LetterSpacing);
  return std::isfinite(width) ? std::max(0.0f, width) : 0;
}

float InlineBlockKeepWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float AViewportWidth) {
  if (!ANode || !AStyle.IsInlineBlock || AStyle.NoWrapText) return 0;
  const float width = OneLineTextWidth(ANode, AStyle);
  const float page = AViewportWidth > 0 && std::isfinite(AViewportWidth) ? AViewportWidth : 800;
  if (!(width > 0) || width > page / 2) return 0;
  float roomStart = 0, roomEnd = 0;
  FixedInlineBlockRoom(ANode, AStyle, roomStart, roomEnd);
  return width + roomStart + roomEnd + InlineBoxSideSpace(AStyle, false) + InlineBoxSideSpace(AStyle, true);
}

// The content width a set width leaves: the width less paddings and borders for a border box.
static float SetContentWidth(const THtmlResolvedStyle& S) {
  float content = S.WidthPx;
  if (S.BoxSizingKind == mbxBorderBox)
    content -= InlineBoxEdgeSpace(S, hbeLeft) + InlineBoxEdgeSpace(S, hbeRight) - std::max(0.0f, S.MarginLeft) -
               std::max(0.0f, S.MarginRight);
  return content;
}

bool InlineBlockTextFitsWidth(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  if (!(S.WidthPx > 0) || !std::isfinite(S.WidthPx)) return true;
  return ANode && OneLineTextWidth(ANode, S) <= SetContentWidth(S) + 0.5f;
}

float EmptyInlineBlockWidth(const THtmlNode* ANode, const THtmlResolvedStyle& S) {
  if (!ANode || !S.IsInlineBlock || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || !(S.WidthPx > 0) || !std::isfinite(S.WidthPx) || S.WidthPercent > 0 ||
      S.HeightPx > 0 || S.MinHeightPx > 0 || S.PaddingTop > 0 || S.PaddingBottom > 0 || (S.BackgroundColor >> 24) != 0 ||
      !TrimmedView(S.BackgroundImageUrl).empty() || S.BorderWidth > 0 || S.HasShadow ||
      std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; }))
    return 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !TrimmedView(c->Text).empty())) return 0;
  const float content = SetContentWidth(S);
  return std::isfinite(content) && content > 0 ? content : 0;
}

std::vector<std::pair<std::u16string, THtmlResolvedStyle>> EmptyInlineBlockBoxGaps(const THtmlNode* ANode,
                                                                                  const THtmlResolvedStyle& S) {
  std::vector<std::pair<std::u16string, THtmlResolvedStyle>> gaps;
  // An automatic width shrinks to no content: the box is its paddings and borders.
  if (!ANode || !S.IsInlineBlock || S.IsFlexContainer || S.IsGridContainer || S.FloatKind != mfNone ||
      S.PositionKind != mpStatic || !(S.WidthPx >= 0) || !std::isfinite(S.WidthPx) || S.WidthPercent > 0 ||
      S.MinWidthPercent > 0 || !TrimmedView(S.BackgroundImageUrl).empty() || S.HasShadow)
    return gaps;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !TrimmedView(c->Text).empty())) return gaps;
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  const auto edge = [&](THtmlBorderEdge AEdge, float AMargin) { return InlineBoxEdgeSpace(S, AEdge) - nn(AMargin); };
  const float sidesX = edge(hbeLeft, S.MarginLeft) + edge(hbeRight, S.MarginRight);
  const float sidesY = edge(hbeTop, S.MarginTop) + edge(hbeBottom, S.MarginBottom);
  const bool borderBox = S.BoxSizingKind == mbxBorderBox;
  const float set = std::max(S.WidthPx, std::isfinite(S.MinWidthPx) ? S.MinWidthPx : 0.0f);
  const float width = borderBox ? std::max(set, sidesX) : set + sidesX;
  float height = nn(S.HeightPx);
  if (S.MinHeightPx > height && std::isfinite(S.MinHeightPx)) height = S.MinHeightPx;
  height = borderBox ? std::max(height, sidesY) : height + sidesY;
  // A box of no height that paints nothing is room on the line alone (EmptyInlineBlockWidth).
  if (!(height > 0) || !(width > 0) || !std::isfinite(width) || !std::isfinite(height)) return gaps;
  THtmlResolvedStyle outer = S;
  outer.BackgroundColor = 0;
  outer.BorderRadius = 0;
  outer.BorderWidth = 0;
  outer.BorderSideWidths = {};
  THtmlResolvedStyle box = S;
  box.PaddingTop = box.PaddingBottom = box.PaddingLeft = box.PaddingRight = 0;
  box.EmptyBoxHeight = std::min(height, 10000.0f);
  box.EmptyBoxMarginTop = nn(S.MarginTop);
  box.EmptyBoxMarginBottom = nn(S.MarginBottom);
  // Middle aligned, its margin box's middle stands half an x-height above the baseline: its
  // bottom edge may drop below the baseline.
  if (S.VerticalAlign == mvaMiddle && S.LineEdgeAlign == mleNone && S.FontSize > 0 && std::isfinite(S.FontSize)) {
    const float xHeight = FaceXHeightRatio(S.FontFamily) * std::min(S.FontSize, 1000.0f);
    const float lift = (xHeight - (height + box.EmptyBoxMarginTop + box.EmptyBoxMarginBottom)) / 2;
    if (std::isfinite(lift)) box.EmptyBoxMarginBottom = std::clamp(lift + box.EmptyBoxMarginBottom, -10000.0f, 10000.0f);
  }
  // Without a strut (quirks mode) the room of a side margin is no text that sets a line height.
  if (HtmlStylesLineHeightQuirk()) {
    outer.LineHeight = kInlineGapNoLineHeightPx;
    outer.LineHeightIsUnitless = false;
    outer.LineHeightMultiplier = 0;
  }
  const auto add = [&](const THtmlResolvedStyle& AFrom, float AWidth) {
    std::u16string gap;
    THtmlResolvedStyle gapStyle;
    if (BuildInlineGapText(AFrom, AWidth, gap, gapStyle)) gaps.emplace_back(std::move(gap), std::move(gapStyle));
  };
  add(outer, nn(S.MarginLeft));
  add(box, width);
  add(outer, nn(S.MarginRight));
  return gaps;
}

void MarkPictureAloneOnInlineBlockLine(std::vector<THtmlLayoutRun>& ARuns, size_t AFirst) {
  if (!HtmlStylesLineHeightQuirk() || AFirst + 1 != ARuns.size()) return;
  THtmlLayoutRun& r = ARuns.back();
  if (r.Kind != mlrImage || r.Replaced->ImageIsBlock || r.Replaced->ImageMiddle) return;
  const THtmlLineEdgeAlign edge = r.Replaced->ImageLineEdge;
  if (edge == mleTop || edge == mleBottom) r.Replaced.Mut().ImageEdgeOfOwnLine = true;
}

void FixedInlineBlockRoom(const THtmlNode* ANode, const THtmlResolvedStyle& S, float& AStart, float& AEnd) {
  AStart = AEnd = 0;
  if (!ANode || !S.IsInlineBlock || !(S.WidthPx > 0) || !std::isfinite(S.WidthPx)) return;
  int budget = 32;
  if (!HoldsPhrasingOnly(ANode, budget)) return;
  const float width = OneLineTextWidth(ANode, S);
  if (!(width > 0)) return;
  const float room = SetContentWidth(S) - width;
  // Text that fills the box or wraps in it leaves no room.
  if (!std::isfinite(room) || room <= 0.5f) return;
  if (S.TextAlign == mtaCenter) {
    AStart = AEnd = room / 2;
  } else if (S.TextAlign == mtaRight) {
    AStart = room;
  } else {
    AEnd = room;
  }
}

bool BuildInlineGapText(const THtmlResolvedStyle& AStyle, float AWidthPx, std::u16string& AText,
                        THtmlResolvedStyle& AGapStyle) {
  if (!(AWidthPx > 0.1f) || !std::isfinite(AWidthPx)) return false;
  AGapStyle = AStyle;
  AGapStyle.LinkHref.clear();
  AGapStyle.Underline = false;
  AGapStyle.StrikeThrough = false;
  AGapStyle.TextTransform = mttNone;
  AGapStyle.PreserveWhitespace = true;
  // One no-break space: never collapsed, trimmed at a line start or a break opportunity. Lines
  // keep the letter spacing after a unit's last letter, so the spacing makes up the rest of the
  // width exactly.
  const uint8_t styles = static_cast<uint8_t>((AStyle.Bold ? 1 : 0) | HtmlFontWeightStyleBits(AStyle) |
                                              (AStyle.Italic ? 2 : 0));
  float space = MeasureHtmlTextWidth(HtmlTextResultMemo(), u"\u00A0", styles, AStyle.FontFamily, AStyle.FontSize, 0);
  if (!std::isfinite(space) || space < 0) space = 0;
  AGapStyle.LetterSpacing = std::min(AWidthPx, kInlineGapMaxWidthPx) - space;
  AText = u"\u00A0";
  return true;
}

std::vector<std::pair<std::u16string, THtmlResolvedStyle>> InlineBoxSideGaps(const THtmlResolvedStyle& AStyle,
                                                                             bool AEnd, float ARoom) {
  std::vector<std::pair<std::u16string, THtmlResolvedStyle>> gaps;
  const float total = InlineBoxSideSpace(AStyle, AEnd) + ARoom;
  const float rawMargin = AEnd ? AStyle.MarginRight : AStyle.MarginLeft;
  const float margin = std::isfinite(rawMargin) ? std::clamp(rawMargin, 0.0f, std::max(0.0f, total)) : 0.0f;
  // In a quirks or limited-quirks document an inline box without side borders and paddings sets no
  // height of its lines, nor does the side margin of an inline block (its box does): room of a
  // margin alone is a gap of (almost) no line height.
  const bool heightless = HtmlStylesLineHeightQuirk();
  const auto add = [&](const THtmlResolvedStyle& AFrom, float AWidth, bool AMarginOnly) {
    u16string gap;
    THtmlResolvedStyle gapStyle;
    if (!BuildInlineGapText(AFrom, AWidth, gap, gapStyle)) return;
    if (AMarginOnly && heightless) {
      gapStyle.LineHeight = kInlineGapNoLineHeightPx;
      gapStyle.LineHeightIsUnitless = false;
      gapStyle.LineHeightMultiplier = 0;
    }
    gaps.emplace_back(std::move(gap), std::move(gapStyle));
  };
  // The margin lies outside the box's background: its room is a gap of its own, unpainted.
  if ((AStyle.BackgroundColor >> 24) == 0 || !(margin > 0.1f)) {
    add(AStyle, total, total - margin <= 0.1f);
    return gaps;
  }
  THtmlResolvedStyle outer = AStyle;
  outer.BackgroundColor = 0;
  outer.BorderRadius = 0;
  outer.BorderWidth = 0;
  outer.BorderSideWidths = {};
  if (!AEnd) add(outer, margin, true);
  add(AStyle, total - margin, false);
  if (AEnd) add(outer, margin, true);
  return gaps;
}

void AppendInlineBoxSide(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, bool AEnd, float ARoom) {
  for (const auto& [gap, style] : InlineBoxSideGaps(AStyle, AEnd, ARoom))
    AppendParagraphTextRun(AState, gap, style, nullptr);
}

void AppendInlineGapSpaces(THtmlLayoutBuilderState& AState, const THtmlResolvedStyle& AStyle, float AWidthPx) {
  if (!(AWidthPx > 0.1f)) return;
  const float unit = std::max(1.0f, AStyle.FontSize);
  float rest = AWidthPx;
  u16string s;
  // bounded: widths in floats; the space count has its own limit
  while (rest >= unit * 0.8f && s.size() < kInlineGapMaxSpaces) {
    s.push_back(u'\u2003');
    rest -= unit;
  }
  // bounded: widths in floats; the space count has its own limit
  while (rest >= unit * 0.12f && s.size() < kInlineGapMaxSpaces) {
    s.push_back(u'\u2009');
    rest -= unit * 0.2f;
  }
  if (s.empty()) s = u"\u200A";
  THtmlResolvedStyle gap = AStyle;
  gap.LinkHref.clear();
  gap.Underline = false;
  gap.StrikeThrough = false;
  AppendParagraphTextRun(AState, s, gap, nullptr);
}

namespace {

u16string NormalizeCaption(u16string t, const THtmlResolvedStyle& AStyle) {
  std::erase(t, u'\u2060');
  if (AStyle.Hyphens == mhyNone) std::erase(t, u'\u00AD');
  for (char16_t& c : t)
    if (c == u'\u00A0' || c == u'\u202F') c = u' ';
  if (AStyle.TextTransform != mttNone) t = ApplyHtmlTextTransform(t, AStyle.TextTransform);
  const auto isLineEnd = [](char16_t c) { return c == u'\u2028' || c == u'\u2029' || c == u'\n' || c == u'\r'; };
  u16string_view v = TrimmedView(t);
  while (!v.empty() && isLineEnd(v.front())) v.remove_prefix(1);
  while (!v.empty() && isLineEnd(v.back())) v.remove_suffix(1);
  return u16string(TrimmedView(v));
}

}  // namespace

std::u16string NormalizeRunText(std::u16string_view AText, const THtmlResolvedStyle& AStyle) {
  return NormalizeCaption(NormalizeHtmlText(AText, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks), AStyle);
}

std::u16string NormalizeNodeRunText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  // The text content is decoded twice already; a "&nbsp;" left over is U+00A0, as in a run.
  u16string t = zef::html::layout::NodeTextContent(ANode);
  if (AsciiPosText(u"&nbsp;", t) != kHtmlNoPosition) t = ReplaceNbspReferences(t);
  return NormalizeCaption(NormalizeDecodedHtmlText(std::move(t), AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks),
                          AStyle);
}
