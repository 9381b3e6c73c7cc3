#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneCellOps.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace zef::html::detail_placement {

using zef::html::detail::TrimmedView;

void RaisePlacementWidth(float& AValue, float ATo) { AValue = std::max(AValue, ATo); }

THtmlFontStyles BlockFontStyles(const THtmlLayoutBlock& B) {
  return static_cast<THtmlFontStyles>((B.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(B) |
                                      (B.Italic ? kHtmlFontItalic : 0) |
                                      (B.Underline ? kHtmlFontUnderline : 0));
}

bool IsTextKind(THtmlLayoutBlockKind AKind) {
  return AKind == mlbParagraph || AKind == mlbHeading || AKind == mlbQuote || AKind == mlbPreformatted ||
         AKind == mlbListItem;
}

bool IsWhite(char16_t c) { return c <= u' ' || c == 0xA0; }

// Text that may not wrap (nowrap, pre) breaks only where a kept newline or a line break ends
// its line: the widest such line is its least width, not its longest word.
float WidestUnbrokenLineWidth(const THtmlLayoutBlock& B, THtmlFontStyles AStyles, float ASize) {
  float widest = 0;
  std::u16string line;
  bool preserve = false;
  const auto flush = [&] {
    if (!line.empty())
      widest = std::max(widest, MeasureViewerTextWidth(preserve ? std::u16string_view(line) : TrimmedView(line), ASize,
                                                       AStyles, B.FontFamily, B.Rare->LetterSpacing));
    line.clear();
  };
  for (const THtmlLayoutRun& run : B.Runs) {
    if (run.Kind != mlrText || !run.NoWrapText || run.IsStructuralBreak) {
      flush();
      continue;
    }
    preserve = run.PreserveWhitespace;
    for (const char16_t c : run.Text) {
      if (run.PreserveLineBreaks && (c == u'\n' || c == u'\r')) {
        flush();
      } else if (!run.PreserveWhitespace && IsWhite(c) && c != 0xA0) {
        if (!line.empty() && line.back() != u' ') line += u' ';
      } else {
        line += c;
      }
    }
  }
  flush();
  return widest;
}

}  // namespace zef::html::detail_placement

using namespace zef::html::detail_placement;

float BlockHorizontalChrome(const THtmlLayoutBlock& B) { return B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth; }
float CellHorizontalChrome(const THtmlLayoutCell& C) { return C.PaddingLeft + C.PaddingRight + 2 * C.BorderWidth; }

float BorderBoxLength(bool ABorderBoxSizing, float AValue, float AChrome) {
  return ABorderBoxSizing || AValue <= 0 ? AValue : AValue + std::max(0.0f, AChrome);
}

std::u16string BuildRunsPlainText(const std::vector<THtmlLayoutRun>& ARuns) {
  std::u16string out;
  for (const THtmlLayoutRun& r : ARuns) {
    const std::u16string_view t = TrimmedView(r.Text);
    if (t.empty()) continue;
    if (!out.empty()) out += u' ';
    out += t;
  }
  return out;
}

float MeasureLongestWordWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                              float ASize, float ALetterSpacing) {
  return MeasureLongestTokenWidth(AText, AStyles, AFamily, std::max(10.0f, ASize), ALetterSpacing);
}

bool ImageIsInlineAltTextOfSetWidth(const THtmlLayoutBlock& B) {
  if (B.Kind != mlbImage || B.ReplacedIsBlock || B.FloatKind != mfNone || B.IsInlineBlock ||
      B.PositionKind != mpStatic || B.ImageKeepsSetBox || NestedLayoutContext().QuirksMode)
    return false;
  if (!(B.WidthPx > 0) || !std::isfinite(B.WidthPx) || TrimmedView(B.Rare->MetaText).empty()) return false;
  TSizeF natural;
  return !TryGetImageNaturalSize(B.Rare->MetaUrl, natural) && ImageCannotLoad(B.Rare->MetaUrl);
}

void MeasureBlockIntrinsicWidths(const THtmlLayoutBlock& B, float& AMinWidth, float& AMaxWidth) {
  AMinWidth = 0;
  AMaxWidth = 0;
  const float chrome = BlockHorizontalChrome(B);
  const THtmlFontStyles styles = BlockFontStyles(B);
  const float size = std::max(10.0f, B.FontSize);
  auto measureText = [&](const std::u16string& AText, float AMinExtra, float AMaxExtra) {
    RaisePlacementWidth(AMinWidth, MeasureLongestWordWidth(AText, styles, B.FontFamily, size, B.Rare->LetterSpacing) +
                                       chrome + AMinExtra);
    RaisePlacementWidth(AMaxWidth, std::min(kIntrinsicCeiling, MeasureViewerTextWidth(AText, size, styles, B.FontFamily,
                                                                                      B.Rare->LetterSpacing) +
                                                                   chrome + AMaxExtra));
  };
  if (IsTextKind(B.Kind)) {
    const std::u16string text = BuildRunsPlainText(B.Runs);
    // Word spacing widens each space of the line.
    float spaced = 0;
    for (const THtmlLayoutRun& run : B.Runs)
      if (run.Rare->WordSpacing != 0 && std::isfinite(run.Rare->WordSpacing))
        spaced += run.Rare->WordSpacing * static_cast<float>(std::count_if(run.Text.begin(), run.Text.end(), [](char16_t c) {
                    return c == u' ' || c == u'\u00A0';
                  }));
    // Text that may break between any two characters (word-break:break-all, overflow-wrap:
    // anywhere) asks for no more than its widest character: its words need not fit.
    const auto anywhere = [](const THtmlLayoutRun& ARun) {
      return !ARun.NoWrapText && (ARun.WordBreakKind == mwbBreakAll || ARun.OverflowWrapKind == mowAnywhere);
    };
    if (!text.empty() && std::any_of(B.Runs.begin(), B.Runs.end(), anywhere)) {
      std::u16string rest;  // the text whose words must fit, as BuildRunsPlainText joins it
      float widest = 0;
      for (const THtmlLayoutRun& run : B.Runs) {
        if (!anywhere(run)) {
          if (const std::u16string_view t = TrimmedView(run.Text); !t.empty()) {
            if (!rest.empty()) rest += u' ';
            rest += t;
          }
          continue;
        }
        for (size_t i = 0; i < run.Text.size(); ++i) {
          const char16_t c = run.Text[i];
          if (IsWhite(c)) continue;
          const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < run.Text.size();
          widest = std::max(widest, MeasureViewerTextWidth(std::u16string_view(run.Text).substr(i, pair ? 2 : 1), size,
                                                           styles, B.FontFamily, B.Rare->LetterSpacing));
          if (pair) ++i;
        }
      }
      RaisePlacementWidth(AMinWidth, widest + chrome);
      if (!rest.empty())
        RaisePlacementWidth(AMinWidth, MeasureLongestWordWidth(rest, styles, B.FontFamily, size, B.Rare->LetterSpacing) +
                                           chrome);
      RaisePlacementWidth(AMaxWidth, std::min(kIntrinsicCeiling, MeasureViewerTextWidth(text, size, styles, B.FontFamily,
                                                                                        B.Rare->LetterSpacing) +
                                                                     chrome + spaced));
    } else if (!text.empty()) {
      measureText(text, 0, spaced);  // as wide as its words, as in a browser
    }
    if (!text.empty()) RaisePlacementWidth(AMinWidth, WidestUnbrokenLineWidth(B, styles, size) + chrome);
  } else if (ImageIsInlineAltTextOfSetWidth(B)) {
    // As wide as the words of its text, the icon before them.
    measureText(std::u16string(TrimmedView(B.Rare->MetaText)), 0, kBrokenImageIconSide);
  } else if (B.Kind == mlbImage || B.Kind == mlbButton) {
    // A picture of a percentage width shrinks with its box: its size asks for room but sets no
    // least width.
    const bool shrinks = B.Kind == mlbImage && B.WidthPercent > 0;
    if (B.WidthPx > 0) {
      if (!shrinks) RaisePlacementWidth(AMinWidth, B.WidthPx);
      RaisePlacementWidth(AMaxWidth, B.WidthPx);
    }
    const std::u16string label(TrimmedView(B.Rare->MetaText));
    if (B.Kind == mlbButton && !label.empty()) measureText(label, chrome >= 16 ? 6 : 20, chrome >= 16 ? 6 : 24);
    if (B.Rare->MetaWidth > 0) {
      if (!shrinks) RaisePlacementWidth(AMinWidth, B.Rare->MetaWidth + chrome);
      RaisePlacementWidth(AMaxWidth, B.Rare->MetaWidth + chrome);
    }
  } else if (B.Kind == mlbContainer && !TrimmedView(B.NestedHtml).empty()) {
    const std::u16string wrapped = BuildBlockInheritedNestedHtml(B);
    float nmin = 0, nmax = 0;
    ExtractNestedHtmlIntrinsicWidths(wrapped, nmin, nmax);
    float preferred = nmax;
    if (B.Table->TableIsPresentation && nmax > nmin && HtmlHasComplexIntrinsicLayoutStructure(wrapped))
      preferred = nmin + (nmax - nmin) * 0.75f;
    if (nmin > 0) RaisePlacementWidth(AMinWidth, nmin + chrome);
    if (preferred > 0) RaisePlacementWidth(AMaxWidth, preferred + chrome);
    // A table cell's set width is what it prefers, not its least: a narrow table shrinks it.
    if (B.Rare->SoleCellBoxWidthPx > 0) RaisePlacementWidth(AMaxWidth, B.Rare->SoleCellBoxWidthPx);
  }
  // A box of a set border-box width (a table of width 94) is that wide in its parent's min- and
  // max-content whatever it holds: in a padded cell it makes the cell 94 px plus its padding wide.
  if (B.Kind == mlbContainer && B.BoxSizingKind == mbxBorderBox && B.WidthPx > 0 && B.WidthPercent <= 0 &&
      std::isfinite(B.WidthPx)) {
    RaisePlacementWidth(AMinWidth, B.WidthPx);
    RaisePlacementWidth(AMaxWidth, B.WidthPx);
  }
  // A table's width holds its borders and paddings, and its automatic layout widens it only to
  // its grid's least width: text that wraps inside it asks its parent for no more room.
  if (B.Kind == mlbContainer && B.BoxIsTable && B.WidthPx > 0 && B.WidthPercent <= 0 && std::isfinite(B.WidthPx)) {
    RaisePlacementWidth(AMinWidth, B.WidthPx);
    AMaxWidth = AMinWidth;
  }
  if (B.Rare->MinWidthPx > 0) {
    RaisePlacementWidth(AMinWidth, B.Rare->MinWidthPx);
    RaisePlacementWidth(AMaxWidth, B.Rare->MinWidthPx);
  }
  // A table's maximum width does not hold it below its content's least width.
  if (B.MaxWidthPx > 0) {
    if (AMinWidth > 0 && !B.BoxIsTable && !B.Table->MaxWidthIsTables) AMinWidth = std::min(AMinWidth, B.MaxWidthPx);
    if (AMaxWidth > 0) AMaxWidth = std::min(AMaxWidth, B.MaxWidthPx);
  }
  // Content is as narrow as it is: a short word or a spacer is no wider in a browser.
  if (AMinWidth > 0) AMinWidth = std::min(AMinWidth, kIntrinsicCeiling);
  if (AMaxWidth > 0) AMaxWidth = std::clamp(AMaxWidth, AMinWidth, kIntrinsicCeiling);
}

bool HasBlockWidthConstraint(const THtmlLayoutBlock& B) {
  return B.WidthPx > 0 || B.WidthPercent > 0 || B.Rare->MinWidthPx > 0 || B.Rare->MinWidthPercent > 0 ||
         B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
}

float ShrinkToFitBlockWidth(const THtmlLayoutBlock& B, float AAvailable) {
  if (HasBlockWidthConstraint(B) || B.Kind == mlbTableRow ||
      (B.Position->HasPositionLeft && B.Position->HasPositionRight))
    return AAvailable;
  float minWidth = 0, maxWidth = 0;
  MeasureBlockIntrinsicWidths(B, minWidth, maxWidth);
  if (maxWidth > 0) return std::min(AAvailable, std::max(minWidth, maxWidth));
  if (minWidth > 0) return std::min(AAvailable, minWidth);
  return AAvailable;
}

float MeasureNestedHtmlImageWidths(const std::u16string& AHtml, float& APercentImageCap) {
  APercentImageCap = 0;
  float widest = 0;
  size_t pos = 0;
  for (std::u16string_view tag = NextImgTag(AHtml, pos); !tag.empty(); tag = NextImgTag(AHtml, pos)) {
    const std::u16string style = GetHtmlTagAttribute(tag, u"style");
    const std::u16string sw = GetInlineStyleProperty(style, u"width");
    const std::u16string smw = GetInlineStyleProperty(style, u"max-width");
    const float maxH = ParseCssPixelLength(GetInlineStyleProperty(style, u"max-height"));
    const std::u16string widthAttr = GetHtmlTagAttribute(tag, u"width");
    const std::u16string_view swTrim = TrimmedView(sw);
    if (!swTrim.empty() && swTrim.back() == u'%' && ParseCssPixelLength(swTrim) > 0) {
      float cap = ParseCssPixelLength(widthAttr);
      const float maxWidth = ParseCssPixelLength(smw);
      if (maxWidth > 0) cap = cap > 0 ? std::min(cap, maxWidth) : maxWidth;
      if (cap > 16) APercentImageCap = std::max(APercentImageCap, cap);
    }
    const bool intrinsic = (swTrim.empty() && TrimmedView(widthAttr).empty() && TrimmedView(smw).empty()) ||
                           (swTrim == u"auto" && TrimmedView(smw).empty());
    if (!intrinsic) continue;
    const std::u16string src = HtmlDecodeText(GetHtmlTagAttribute(tag, u"src"));
    std::u16string heightText = GetInlineStyleProperty(style, u"height");
    if (TrimmedView(heightText).empty()) heightText = GetHtmlTagAttribute(tag, u"height");
    float w = 0, h = 0;
    ResolveViewerImageKeyDimensions(src, w, h, 0, ParseCssPixelLength(heightText));
    if (maxH > 0 && maxH < h) {
      w *= maxH / h;
      h = maxH;
    }
    if (w <= 0 || h <= 0) continue;
    if (std::abs(w - 16) <= 0.01f && std::abs(h - 16) <= 0.01f) continue;
    widest = std::max(widest, w);
  }
  return widest;
}

float NestedHtmlPreferredWidth(const std::u16string& AHtml) {
  float minWidth = 0, preferred = 0;
  ExtractNestedHtmlIntrinsicWidths(AHtml, minWidth, preferred);
  return preferred;
}

bool TryGetKernelBlockFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment) {
  AFragment = {};
  if (ABlockIndex < 0 || size_t(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size()) return false;
  const int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  if (f < 0 || size_t(f) >= AKernel.Fragments.size()) return false;
  AFragment = AKernel.Fragments[f];
  return true;
}

bool TryGetKernelBlockBoxes(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& ABorderBox,
                            TRectF& AContentBox) {
  ABorderBox = {};
  AContentBox = {};
  if (ABlockIndex < 0 || size_t(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size()) return false;
  const int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  if (f < 0 || size_t(f) >= AKernel.Fragments.size()) return false;
  const THtmlNgFragment& fragment = AKernel.Fragments[f];
  ABorderBox = fragment.BorderBox;
  if (!(ABorderBox.Width() > 0) && !(ABorderBox.Height() > 0)) ABorderBox = fragment.Bounds;
  AContentBox = fragment.ContentBox;
  AContentBox.Left = std::max(AContentBox.Left, ABorderBox.Left);
  AContentBox.Top = std::max(AContentBox.Top, ABorderBox.Top);
  AContentBox.Right = std::min(AContentBox.Right, ABorderBox.Right);
  AContentBox.Bottom = std::min(AContentBox.Bottom, ABorderBox.Bottom);
  return true;
}

float KernelContainingWidth(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                            float AAreaWidth) {
  TRectF border, content;
  if (!HasBlockWidthConstraint(ABlock) && ABlock.FloatKind == mfNone && !ABlock.IsInlineBlock &&
      TryGetKernelBlockBoxes(AKernel, ABlockIndex, border, content) && border.Width() > 0)
    return border.Width();
  if (ABlockIndex < 0 || size_t(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size()) return AAreaWidth;
  const int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  if (f < 0 || size_t(f) >= AKernel.Fragments.size()) return AAreaWidth;
  const int32_t parent = AKernel.Fragments[f].ParentIndex;
  if (parent < 0 || size_t(parent) >= AKernel.Fragments.size()) return AAreaWidth;
  const float width = AKernel.Fragments[parent].ContentBox.Width();
  return width > 0 && std::isfinite(width) ? width : AAreaWidth;
}

bool TryGetKernelContainerItem(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, int32_t& AContainerBlock,
                               float& AItemTop, float& AContainerTop) {
  AContainerBlock = -1;
  AItemTop = AContainerTop = 0;
  const auto valid = [&](int32_t AIndex) { return AIndex >= 0 && size_t(AIndex) < AKernel.Fragments.size(); };
  const auto isItem = [](THtmlNgFragmentKind K) { return K == mnfFlexItem || K == mnfGridItem; };
  if (ABlockIndex < 0 || size_t(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size()) return false;
  int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  if (!valid(f)) return false;
  // The block's own fragment is the item, or the item holds it.
  if (!isItem(AKernel.Fragments[f].Kind)) {
    f = AKernel.Fragments[f].ParentIndex;
    if (!valid(f) || !isItem(AKernel.Fragments[f].Kind)) return false;
  }
  const THtmlNgFragment& item = AKernel.Fragments[f];
  // bounded: an item sits in a container, at most through a flex line
  int32_t p = item.ParentIndex;
  for (int step = 0; step < 2 && valid(p); ++step, p = AKernel.Fragments[p].ParentIndex) {
    const THtmlNgFragment& c = AKernel.Fragments[p];
    if (c.Kind == mnfFlexLine) continue;
    if ((c.Kind != mnfFlexContainer && c.Kind != mnfGridContainer) || c.BlockIndex < 0 || c.BlockIndex >= ABlockIndex)
      return false;
    AContainerBlock = c.BlockIndex;
    const TRectF& box = item.BorderBox.Height() > 0 || item.BorderBox.Width() > 0 ? item.BorderBox : item.Bounds;
    AItemTop = box.Top;
    AContainerTop = c.ContentBox.Height() > 0 || c.ContentBox.Width() > 0 ? c.ContentBox.Top : c.BorderBox.Top;
    return std::isfinite(AItemTop) && std::isfinite(AContainerTop);
  }
  return false;
}

float ListMarkerRunAdvance(const THtmlLayoutBlock& B) {
  if (B.ListMarkerText.empty()) return 0;
  return B.OutsideSymbolMarker          ? OutsideSymbolMarkerAdvance(B.FontSize)
         : B.Rare->ListMarkerAdvance > 0 ? B.Rare->ListMarkerAdvance
                                         : MeasureViewerTextWidth(B.ListMarkerText, std::max(10.0f, B.FontSize),
                                                                  BlockFontStyles(B), B.FontFamily,
                                                                  B.Rare->LetterSpacing);
}

// An outside marker stands outside the item's line boxes: it opens the first line (the block
// starts at the marker), and every later line starts where the first line's text does.
float ListMarkerHang(const THtmlLayoutBlock& B) {
  // A floated item's marker hangs outside its box by its first line's indent instead.
  if (B.Kind != mlbListItem || B.ListMarkerInside || B.TextDirection == mtdRtl || B.FloatKind != mfNone ||
      B.Runs.empty() || B.Runs.front().Text != B.ListMarkerText)
    return 0;
  const float advance = ListMarkerRunAdvance(B);
  return std::isfinite(advance) ? std::max(0.0f, advance) : 0.0f;
}

// The room before an item's marker: an outside marker wider than the list's inset hangs into the
// margin (negative room), so the text still starts at the inset.
float ListMarkerGap(const THtmlLayoutBlock& B) {
  if (B.Kind != mlbListItem) return 0;
  // A floated item's marker hangs outside its box by the first line's indent: the box keeps its width.
  if (B.FloatKind != mfNone && B.TextDirection != mtdRtl && !B.ListMarkerInside && !(B.ListContentInset > 0)) return 0;
  // The opening block's start inset moves the item's text; the marker opens the line, so it goes along.
  const float opening = std::isfinite(B.Rare->ListOpeningInset) ? std::max(0.0f, B.Rare->ListOpeningInset) : 0.0f;
  if (B.ListMarkerText.empty()) return std::max(0.0f, B.ListContentInset) + opening;
  const float gap = std::max(0.0f, B.ListContentInset) - ListMarkerRunAdvance(B);
  return opening + (gap > 0 || B.ListContentInset > 0
                        ? std::max(0.0f, gap)
                        : std::max(gap, -(B.TextDirection == mtdRtl ? B.MarginRight : B.MarginLeft)));
}

bool IsShrinkingFloatedTableBox(const THtmlLayoutBlock& B) {
  return B.FloatKind != mfNone && B.Kind == mlbContainer && B.ShrinkToFit && B.WidthPx <= 0 && !(B.WidthPercent > 0) &&
         (B.BoxIsTable || AsciiStartsText(u"<table", TrimmedView(B.NestedHtml)));
}

bool IsShrinkingFloatedTableRow(const THtmlLayoutBlock& B) {
  return B.FloatKind != mfNone && B.Kind == mlbTableRow && B.Table->TableIsPresentation && !(B.WidthPx > 0) &&
         !(B.WidthPercent > 0);
}

namespace {
// Whether a word of the block's text could be wider than AWidth: its longest run without a
// space, every character an em of its largest font (no glyph is wider).
bool MayHoldWordWiderThan(const THtmlLayoutBlock& B, float AWidth) {
  float font = std::max(1.0f, B.FontSize);
  size_t word = 0, longest = 0;
  for (const THtmlLayoutRun& run : B.Runs) {
    if (run.Kind != mlrText) {
      word = 0;
      continue;
    }
    if (std::isfinite(run.FontSize)) font = std::max(font, run.FontSize);
    for (const char16_t c : run.Text) longest = std::max(longest, word = IsWhite(c) && c != 0xA0 ? 0 : word + 1);
  }
  return static_cast<float>(longest) * font > AWidth;
}

// The kernel centred or right-aligned a box at its set width; grown to its content's least width,
// it is aligned again by that width, never past the start of the box that holds it.
float RealignWidenedBox(const THtmlLayoutBlock& B, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                        const TRectF& AKernelBox, float AKernelWidth, float AWidth) {
  const bool sized = B.WidthPx > 0 || B.WidthPercent > 0 || B.Rare->MinWidthPx > 0 || B.Rare->MinWidthPercent > 0 ||
                     B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
  const bool presentation = B.Table->TableIsPresentation && (B.Kind == mlbTableRow || B.Kind == mlbContainer) && sized;
  const THtmlTextAlign boxAlign = B.HasBoxTextAlign ? B.BoxTextAlign : B.TextAlign;
  const float grow = AWidth - AKernelWidth;
  float left = AKernelBox.Left;
  if ((B.MarginLeftAuto && B.MarginRightAuto) || (presentation && boxAlign == mtaCenter))
    left -= grow / 2;
  else if (B.MarginLeftAuto || (presentation && boxAlign == mtaRight))
    left -= grow;
  else
    return AKernelBox.Left;
  if (ABlockIndex < 0 || size_t(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size()) return AKernelBox.Left;
  const int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  if (f < 0 || size_t(f) >= AKernel.Fragments.size()) return AKernelBox.Left;
  const int32_t parent = AKernel.Fragments[f].ParentIndex;
  if (parent < 0 || size_t(parent) >= AKernel.Fragments.size()) return AKernelBox.Left;
  const float start = AKernel.Fragments[parent].ContentBox.Left + std::max(0.0f, B.MarginLeft);
  return std::min(AKernelBox.Left, std::max(start, left));
}
}  // namespace

void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& B, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex,
                                     float& ALeft, float& AWidth, float& AContentWidth, float AAreaLeft,
                                     float AAreaWidth) {
  const float X = AAreaLeft, W = AAreaWidth;
  const bool presentation = B.Table->TableIsPresentation;
  const bool borderBox = B.BoxSizingKind == mbxBorderBox;
  const bool boxKind = B.Kind == mlbTableRow || B.Kind == mlbImage || B.Kind == mlbButton || B.Kind == mlbContainer;
  // A heading's level is its rank, not a list's depth: it takes no indent.
  const float indent = (presentation && boxKind) || B.Kind == mlbHeading
                           ? 0
                           : std::max(0.0f, kListIndentStep * B.Level - kListIndentStep);
  const float gap = ListMarkerGap(B);
  // A right-to-left item's marker room lies on its right: its lines end before it.
  const bool gapRight = B.TextDirection == mtdRtl && B.Kind == mlbListItem;
  const float startX = X + indent + B.MarginLeft + (gapRight ? 0 : gap);
  const float available = std::max(1.0f, W - indent - B.MarginLeft - gap - B.MarginRight);
  // An inline-block of text shrinks to what its content asks, however little: no floor widens it.
  const bool shrinkingInlineBlock = B.IsInlineBlock && IsTextKind(B.Kind) && B.FloatKind == mfNone &&
                                    !(B.WidthPx > 0) && !(B.WidthPercent > 0);
  float minWidth = shrinkingInlineBlock ? 1.0f : std::min(presentation ? 24.0f : 80.0f, available);
  const float minContent = shrinkingInlineBlock ? 1.0f : std::min(presentation ? 1.0f : 40.0f, available);
  const float chrome = BlockHorizontalChrome(B);
  // Percentages are of the containing block: the body's insets carried in the margins are not part of it.
  const float PW = std::max(1.0f, W - B.Rare->BodyInsetLeft - B.Rare->BodyInsetRight);
  const float specified = B.WidthPercent > 0 ? BorderBoxLength(borderBox, PW * B.WidthPercent / 100, chrome)
                          : B.WidthPx > 0   ? B.WidthPx
                                            : 0;
  // A float of a set width is that wide however narrow; only its own least width widens it (a
  // spacer of width and min-width 20px is 20 px wide, not the floor's 24).
  const bool setFloat = B.FloatKind != mfNone && specified > 0;
  if (setFloat) minWidth = std::min(minWidth, specified);
  if (B.Rare->MinWidthPercent > 0)
    RaisePlacementWidth(minWidth, BorderBoxLength(borderBox, PW * B.Rare->MinWidthPercent / 100, chrome));
  if (B.Rare->MinWidthPx > 0) RaisePlacementWidth(minWidth, B.Rare->MinWidthPx);
  // A table's maximum width does not hold it below its content's least width.
  const bool capped = (B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0) && !B.BoxIsTable;
  // A box of a set width other than a table's keeps it: a wider table in it overflows it.
  if (B.Kind == mlbContainer && !TrimmedView(B.NestedHtml).empty() && !B.Effects->OverflowHidden &&
      B.WidthPercent <= 0 && !capped && !(B.WidthPx > 0 && !B.BoxIsTable) &&
      (B.PreserveNestedTableMinContent || presentation ||
       (B.MarginLeftAuto && B.MarginRightAuto && AsciiContainsText(B.NestedHtml, u"<table")))) {
    float nmin = 0, nmax = 0;
    ExtractNestedHtmlIntrinsicWidths(BuildBlockInheritedNestedHtml(B), nmin, nmax);
    if (nmin > 0) RaisePlacementWidth(minWidth, nmin + chrome);
  }
  if (setFloat && !(B.Rare->MinWidthPx > 0) && !(B.Rare->MinWidthPercent > 0))
    minWidth = std::min(minWidth, specified);
  // The text of a table held to its maximum width: the table still grows to its longest word.
  if (B.Table->MaxWidthIsTables && IsTextKind(B.Kind) && B.MaxWidthPx > 0 &&
      MayHoldWordWiderThan(B, B.MaxWidthPx - chrome)) {
    float least = 0, most = 0;
    MeasureBlockIntrinsicWidths(B, least, most);
    RaisePlacementWidth(minWidth, least);
  }
  // A table is never narrower than its content's least width, whatever its set width.
  if (B.Kind == mlbContainer && B.BoxIsTable && specified > 0 &&
      !TrimmedView(B.NestedHtml).empty()) {
    float nmin = 0, nmax = 0;
    ExtractNestedHtmlIntrinsicWidths(BuildBlockInheritedNestedHtml(B), nmin, nmax);
    if (nmin > 0) RaisePlacementWidth(minWidth, nmin + chrome);
  }
  float width = std::max(specified > 0 ? specified : available, minWidth);
  if (B.MaxWidthPx > 0) width = std::min(width, B.MaxWidthPx);
  if (B.Rare->MaxWidthPercent > 0)
    width = std::min(width, BorderBoxLength(borderBox, PW * B.Rare->MaxWidthPercent / 100, chrome));
  width = std::max(width, minWidth);
  const bool alignable = B.Kind == mlbImage || B.Kind == mlbButton ||
                         (presentation && (B.Kind == mlbTableRow || B.Kind == mlbContainer) && !B.MarginLeftAuto &&
                          !B.MarginRightAuto && HasBlockWidthConstraint(B));
  // The margin rule; AAlwaysCentre centres a block with both margins auto whatever its room.
  auto marginLeft = [&](float AWidthNow, bool AAlwaysCentre, float ANeitherDefault) {
    const float freeRoom = std::max(0.0f, W - B.MarginLeft - B.MarginRight - AWidthNow);
    if (B.MarginLeftAuto && B.MarginRightAuto) {
      if (!AAlwaysCentre && (B.Kind == mlbTableRow || B.Kind == mlbContainer) && freeRoom < 24) return startX;
      // The margin box is centred: side room the block carries (a cell's padding, a list's
      // indent, a margin of its own) stays on its side.
      return X + std::max(0.0f, B.MarginLeft + (W - B.MarginLeft - B.MarginRight - AWidthNow) / 2);
    }
    if (B.MarginLeftAuto) return X + std::max(0.0f, W - B.MarginRight - AWidthNow);
    if (B.MarginRightAuto) return startX;
    const THtmlTextAlign boxAlign = B.HasBoxTextAlign ? B.BoxTextAlign : B.TextAlign;
    if (alignable && boxAlign == mtaCenter) return startX + std::max(0.0f, (available - AWidthNow) / 2);
    if (alignable && boxAlign == mtaRight) return startX + std::max(0.0f, available - AWidthNow);
    return ANeitherDefault;
  };
  float left = marginLeft(width, false, startX);
  float contentWidth = std::max(minContent, width - chrome);

  TRectF borderBoxRect, contentBoxRect;
  if (TryGetKernelBlockBoxes(AKernel, ABlockIndex, borderBoxRect, contentBoxRect)) {
    bool raised = false, clamped = false;
    if (borderBoxRect.Width() > 0) {
      // A float that shrinks to its content stands in the band beside the floats before it,
      // which the kernel's box does not know of.
      const bool bandFloat = IsShrinkingFloatedTableBox(B) || IsShrinkingFloatedTableRow(B);
      // So does a floated table of a set width: the kernel's row of floats took the set widths,
      // not the least widths that widened the floats before it.
      const bool sizedTableFloat = B.FloatKind == mfLeft && specified > 0 &&
                                   (B.Kind == mlbTableRow || (B.Kind == mlbContainer && B.BoxIsTable));
      // Past the floats before it, its margin box meets theirs: the body's inset carried in its
      // margin lies at the body's edge, not beside them.
      const float inset =
          std::isfinite(B.Rare->BodyInsetLeft) ? std::clamp(B.Rare->BodyInsetLeft, 0.0f, std::max(0.0f, B.MarginLeft)) : 0;
      left = !bandFloat && !sizedTableFloat ? borderBoxRect.Left
             : B.FloatKind == mfLeft        ? std::max(startX - inset, startX - X)
                                            : startX;
      width = specified > 0 && B.FloatKind != mfNone ? std::max(specified, minWidth)
                                                      : std::max(1.0f, borderBoxRect.Width());
      // Widened past its set width to its content's least width, its content is laid out at that
      // width, not in the kernel's narrower box.
      if (specified > 0 && B.FloatKind != mfNone && minWidth > specified && width > borderBoxRect.Width() + 0.01f)
        raised = true;
      // A right float its content widened past the kernel's box keeps that box's right edge.
      if (B.FloatKind == mfRight && !bandFloat && width > borderBoxRect.Width() + 0.01f)
        left = borderBoxRect.Right - width;
      // It shrinks within its band, not within the kernel's full line.
      if (bandFloat) width = std::min(width, available);
      if (B.MaxWidthPx > 0 && B.MaxWidthPx < width) {
        width = B.MaxWidthPx;
        clamped = true;
      }
      // A maximum percentage is the kernel's already, taken of the containing block: the area
      // here may be the block's own box (text placed again inside it) or a band beside a float,
      // and a share of that would narrow the block a second time.
      const bool ownBox = std::fabs(AAreaLeft - borderBoxRect.Left) < 0.01f &&
                          std::fabs(AAreaWidth - borderBoxRect.Width()) < 0.01f;
      if (B.Rare->MaxWidthPercent > 0 && !ownBox) {
        const float cap = BorderBoxLength(borderBox, PW * B.Rare->MaxWidthPercent / 100, chrome);
        if (width > cap) {
          width = cap;
          clamped = true;
        }
      }
      // The block's own box as the area leaves no room to narrow it to: its margins lie outside.
      const bool narrow = W < 80 && !ownBox && B.WidthPx <= 0 && B.Rare->MinWidthPx <= 0 &&
                          !(B.Kind == mlbTableRow && !presentation);
      if (narrow && width > available) {
        width = available;
        clamped = true;
      }
      if (minWidth > width && !narrow) {
        const float kernelWidth = width;
        width = minWidth;
        raised = true;
        // Widened, the box keeps the kernel's start: its margin is taken of the box it stands in,
        // which need not be the area's, and the marker's room follows below.
        left = marginLeft(width, true, borderBoxRect.Left);
        if (ownBox && B.FloatKind == mfNone)
          left = RealignWidenedBox(B, AKernel, ABlockIndex, borderBoxRect, kernelWidth, width);
      }
      // A float keeps the kernel's place at its side: the alignment of its line does not move it.
      if (!raised && (B.Kind == mlbImage || B.Kind == mlbButton) && B.FloatKind == mfNone &&
          width < W - B.MarginLeft - B.MarginRight - 0.5f)
        left = marginLeft(width, true, left);
    }
    contentWidth = !raised && !clamped && contentBoxRect.Width() > 0 ? std::max(1.0f, contentBoxRect.Width())
                                                                       : std::max(minContent, width - chrome);
    if (gap != 0) {
      if (!gapRight) left += gap;
      width = std::max(80.0f, width - gap);
      contentWidth = std::max(40.0f, contentWidth - gap);
    }
  }
  ALeft = left;
  AWidth = width;
  AContentWidth = contentWidth;
}
