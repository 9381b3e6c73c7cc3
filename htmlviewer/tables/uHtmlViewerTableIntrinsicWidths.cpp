// Intrinsic cell widths: fragments of a cell's content, their aggregation and the clamps.
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTableSolver.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "platform/rtl/zefRtl.Hash.h"

namespace zef::html::detail_table_intrinsic {

using zef::html::detail::TrimmedView;

// The pads and defaults of ordinary and of presentation (page-layout) tables.
struct TIntrinsicPads {
  float TextMinPad, TextPreferredPad;
  float UnsizedImageMin, UnsizedImagePreferred;
  float PercentImageMin, PercentImagePreferred;
  float NestedMin, NestedPreferred;
};
constexpr TIntrinsicPads kOrdinaryPads{0, 0, 48, 120, 48, 120, 96, 180};
constexpr TIntrinsicPads kPresentationPads{0, 0, 24, 72, 24, 72, 40, 72};
// An image of this size was not sized by anything.
constexpr float kDefaultImageSide = 16;
constexpr float kDefaultAltFontSize = 16;
constexpr float kSmallImageHeight = 24, kSmallImageMin = 24, kSmallImagePreferred = 40;
constexpr float kMinMeasureFontSize = 10, kDefaultCompactFontSize = 13;

const TIntrinsicPads& PadsOf(const THtmlLayoutCell& ACell) {
  return ACell.TableIsPresentation ? kPresentationPads : kOrdinaryPads;
}

// Measures that are not finite or below 0 count as 0.
float Fin(float AValue) { return static_cast<float>(HtmlTableWidthOrZero(AValue)); }

// Below lo gives lo even when hi is below lo.
float ClampLow(float AValue, float ALow, float AHigh) {
  if (!(AValue >= ALow)) return ALow;
  return AValue > AHigh ? AHigh : AValue;
}

bool IsBlank(std::u16string_view AText) { return TrimmedView(AText).empty(); }

// A cell displayed as a block is a block box in its column: its max-width (a border-box width, as
// all the cell's widths are) caps what it asks of the column, and what is wider overflows it.
float BlockCellCap(const THtmlLayoutCell& ACell, float AWidth) {
  if (!ACell.IsBlockBox || !(ACell.MaxWidthPx > 0) || !std::isfinite(ACell.MaxWidthPx)) return AWidth;
  return std::min(AWidth, ACell.MaxWidthPx);
}

bool IsMeasureSpace(char16_t ACh) { return ACh == u'\t' || ACh == u'\n' || ACh == u'\r' || ACh == u' '; }

// Text that may break between any two characters (overflow-wrap:anywhere, word-break:break-all)
// is as narrow as its widest character; overflow-wrap:break-word leaves its words whole here.
bool BreaksBetweenAnyCharacters(THtmlWordBreakKind AWordBreak, THtmlOverflowWrapKind AOverflowWrap, bool ANoWrap) {
  return !ANoWrap && (AWordBreak == mwbBreakAll || AOverflowWrap == mowAnywhere);
}

float WidestCharacterWidth(IHtmlTableIntrinsicContext& AContext, std::u16string_view AText, THtmlFontStyles AStyles,
                           const std::u16string& AFamily, float ASize, float ALetterSpacing) {
  const float spacing = std::isfinite(ALetterSpacing) ? ALetterSpacing : 0;
  float widest = 0;
  std::unordered_set<std::u16string> seen;  // each character is measured once
  for (size_t i = 0; i < AText.size();) {
    size_t n = 1;
    if (AText[i] >= 0xD800 && AText[i] <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 &&
        AText[i + 1] <= 0xDFFF)
      n = 2;
    // Combining marks stay with their letter.
    while (i + n < AText.size() && AText[i + n] >= 0x0300 && AText[i + n] <= 0x036F) ++n;
    const std::u16string ch(AText.substr(i, n));
    i += n;
    if (IsMeasureSpace(ch[0]) || !seen.insert(ch).second) continue;
    widest = std::max(widest, Fin(AContext.MeasureTextWidth(ch, AStyles, AFamily, ASize, ALetterSpacing)) + spacing);
  }
  return widest;
}

// The broken-image icon and the alternative text that stand for an image a browser cannot show;
// ALongestWord: the narrowest the box wraps to, a line may break after the icon and between words.
// ALongestWord: the least width, the icon or the longest word, or the icon alone where the words
// break between any characters (AAnywhere).
float AltTextBoxWidth(IHtmlTableIntrinsicContext& AContext, const std::u16string& AAlt, THtmlFontStyles AStyles,
                      const std::u16string& AFamily, float ASize, float ALetterSpacing, bool ALongestWord = false,
                      bool AAnywhere = false) {
  const std::u16string alt(TrimmedView(AAlt));
  const float size = std::max(kMinMeasureFontSize, Fin(ASize > 0 ? ASize : kDefaultAltFontSize));
  if (ALongestWord && AAnywhere) return kDefaultImageSide;
  if (ALongestWord)
    return std::max(kDefaultImageSide,
                    Fin(AContext.MeasureLongestTokenWidth(alt, AStyles, AFamily, size, ALetterSpacing, false)));
  return kDefaultImageSide + Fin(AContext.MeasureTextWidth(alt, AStyles, AFamily, size, ALetterSpacing));
}

// An inline picture's side margins and borders are part of its line, as the lines lay them out.
float InlineImageSides(const THtmlParagraphFragment& AFragment) {
  return std::max(0.0f, Fin(AFragment.ImageOffsetX)) + std::clamp(Fin(AFragment.ImageMarginRight), 0.0f, 10000.0f);
}

void AddParagraphFragment(IHtmlTableIntrinsicContext& AContext, const THtmlParagraph& AParagraph,
                          const TIntrinsicPads& APads, float AAvailable,
                          std::vector<THtmlCellIntrinsicFragment>& AOut) {
  std::u16string text;
  double line = 0, minimum = 0, widest = 0;
  bool lineStart = true;  // nothing of the line yet: a collapsible space here takes no room
  // A word runs on across runs that no space parts ("User:<a>Jon</a>"): carry is the width of the
  // piece of it measured so far.
  double carry = 0;
  // Text that may not wrap is one piece however long: its whole line is the least width.
  double unbroken = 0;
  const std::vector<THtmlParagraphFragment>& fragments = AParagraph.Fragments;
  auto startsWord = [&](size_t AIndex) {
    return AIndex < fragments.size() && fragments[AIndex].Kind == mlrText && !fragments[AIndex].Text.empty() &&
           !IsMeasureSpace(fragments[AIndex].Text.front());
  };
  for (size_t index = 0; index < fragments.size(); ++index) {
    const THtmlParagraphFragment& f = fragments[index];
    const double joined = carry;
    carry = 0;
    // The runs of an inline-block that keeps together do not break between them.
    minimum = std::max<double>(minimum, Fin(f.KeepTogetherWidth));
    const bool wasLineStart = lineStart;
    lineStart = lineStart && f.Kind == mlrText && !f.PreserveWhitespace && IsBlank(f.Text);
    if (f.Kind == mlrFormControl) {
      const double w = std::max(1.0f, Fin(f.FormControlWidth) + Fin(f.FormControlMarginLeft) +
                                          Fin(f.FormControlMarginRight));
      minimum = std::max(minimum, w);
      line += w;
    } else if (f.Kind == mlrImage && !f.ImageIsBlock && !f.ImageKeepsSetBox &&
               !(f.ImageInlineBlock && f.ImageWidth > 0 && !(f.ImageWidthPercent > 0)) &&
               AContext.ShowsImageAltText(f.ImageKey, f.ImageAlt, f.ImageWidth, f.ImageHeight)) {
      // The alternative text wraps between its words like any text; the box's margins stay on its line.
      minimum = std::max<double>(
          minimum, AltTextBoxWidth(AContext, f.ImageAlt, f.FontStyles, f.FontFamily, f.FontSize, f.LetterSpacing, true,
                                   BreaksBetweenAnyCharacters(f.WordBreakKind, f.OverflowWrapKind, f.NoWrapText)));
      line += AltTextBoxWidth(AContext, f.ImageAlt, f.FontStyles, f.FontFamily, f.FontSize, f.LetterSpacing) +
              InlineImageSides(f);
    } else if (f.Kind == mlrImage && f.ImageIsBlock && !(f.ImageWidth > 0) && !(f.ImageHeight > 0) &&
               AContext.ShowsImageAltText(f.ImageKey, f.ImageAlt, f.ImageWidth, f.ImageHeight)) {
      // A broken block picture of no size is the box of its alternative text, on a line of its own.
      minimum = std::max<double>(minimum, AltTextBoxWidth(AContext, f.ImageAlt, f.FontStyles, f.FontFamily,
                                                          f.FontSize, f.LetterSpacing, true));
      widest = std::max({widest, line,
                         static_cast<double>(AltTextBoxWidth(AContext, f.ImageAlt, f.FontStyles, f.FontFamily,
                                                             f.FontSize, f.LetterSpacing))});
      line = 0;
      lineStart = true;
    } else if (f.Kind == mlrImage && f.ImageAltEmpty && AContext.ImageCannotLoad(f.ImageKey) &&
               (f.ImageIsBlock ? !(f.ImageHeight > 0)
                               : !((f.ImageWidth > 0 || f.ImageWidthPercent > 0) && f.ImageHeight > 0)) &&
               !AContext.ImageKeepsQuirksBox(f.ImageKey, f.ImageWidth, f.ImageHeight)) {
      // A broken one of a blank alternative text and no box of its own shows nothing: no room.
    } else if (f.Kind == mlrImage && (f.ImageWidthPercent > 0 || f.ImageMaxWidthPercent > 0)) {
      minimum = std::max<double>(minimum, APads.PercentImageMin);
      line += APads.PercentImagePreferred;
    } else if (f.Kind == mlrImage) {
      float w = 0, h = 0;
      AContext.ResolveInlineImageDimensions(f.ImageKey, w, h, f.ImageWidth, f.ImageHeight);
      w = Fin(w), h = Fin(h);
      if (f.ImageMaxHeightPx > 0 && h > 0 && f.ImageMaxHeightPx < h) w = w * f.ImageMaxHeightPx / h;
      if (!f.ImageIsBlock) w += InlineImageSides(f);
      minimum = std::max<double>(minimum, w);
      if (f.ImageIsBlock) {
        // A block picture stands on a line of its own: the text beside it in the source does not
        // widen that line, nor the picture the text's.
        widest = std::max({widest, line, static_cast<double>(w)});
        line = 0;
        lineStart = true;
      } else {
        line += w;
      }
    } else {
      text += f.Text;
      const float size = std::max(kMinMeasureFontSize, Fin(f.FontSize));
      const bool anywhere = BreaksBetweenAnyCharacters(f.WordBreakKind, f.OverflowWrapKind, f.NoWrapText);
      minimum = std::max<double>(
          minimum, anywhere ? WidestCharacterWidth(AContext, f.Text, f.FontStyles, f.FontFamily, size, f.LetterSpacing)
                            : Fin(AContext.MeasureLongestTokenWidth(f.Text, f.FontStyles, f.FontFamily, size,
                                                                    f.LetterSpacing, f.WordBreakKind == mwbKeepAll)));
      // A piece of a word keeps the spacing after its last letter, as on a line: an inline box's
      // side narrower than a space is a no-break space of negative spacing.
      auto width = [&](size_t AFrom, size_t ACount) {
        const float spacing = std::isfinite(f.LetterSpacing) ? f.LetterSpacing : 0;
        return std::max(0.0f, Fin(AContext.MeasureTextWidth(f.Text.substr(AFrom, ACount), f.FontStyles, f.FontFamily,
                                                            size, f.LetterSpacing)) + spacing);
      };
      // A line may break after a hyphen or a URL's question mark: the word's piece ends there.
      size_t lead = 0;
      const auto endsPiece = [&](size_t AAt) {
        return f.Text[AAt] == u'-' || IsLineBreakAfterDash(f.Text, AAt) || IsLineBreakAfterQuery(f.Text, AAt);
      };
      while (lead < f.Text.size() && !IsMeasureSpace(f.Text[lead]) && (lead == 0 || !endsPiece(lead - 1))) ++lead;
      const bool whole = lead == f.Text.size();
      if (joined > 0 && lead > 0 && !anywhere) {
        const double w = joined + width(0, lead);
        minimum = std::max(minimum, w);
        if (whole) carry = w;
      }
      if (startsWord(index + 1) && !(carry > 0) && !anywhere) {
        size_t tail = f.Text.size();
        while (tail > 0 && !IsMeasureSpace(f.Text[tail - 1]) && (tail == f.Text.size() || !endsPiece(tail - 1)))
          --tail;
        if (tail < f.Text.size() && (tail > 0 || !(joined > 0))) carry = width(tail, f.Text.size() - tail);
      }
      size_t from = 0;
      if (wasLineStart && !f.PreserveWhitespace)
        while (from < f.Text.size() && IsMeasureSpace(f.Text[from])) ++from;
      const double piece = std::max(0.0f, MeasureTextWidthByWhitespaceRuns(AContext, from ? f.Text.substr(from) : f.Text,
                                                                           f.FontStyles, f.FontFamily, size,
                                                                           f.LetterSpacing, f.WordSpacing));
      line += piece;
      unbroken = f.NoWrapText ? unbroken + piece : 0;
      minimum = std::max(minimum, unbroken);
    }
  }
  line = std::max(line, widest);
  if (text.empty() && !(line > 0)) return;
  THtmlCellIntrinsicFragment frag;
  frag.Kind = mcfText;
  frag.Text = std::move(text);
  frag.MinWidth = static_cast<float>(minimum + APads.TextMinPad);
  frag.PreferredWidth = static_cast<float>(std::min<double>(AAvailable, line + APads.TextPreferredPad));
  AOut.push_back(std::move(frag));
}

// The alternative text of a cell's picture is set in the picture's own face, size and spacing,
// which may differ from the cell's (a rule on the picture, a wrapper of another size).
// So is its breaking: a wrapper's word-break may let its words break anywhere.
struct TAltFont {
  const std::u16string& Family;
  float Size, LetterSpacing;
  bool BreaksAnywhere;
};
TAltFont AltFontOf(const THtmlLayoutCell& ACell) {
  const bool own = !ACell.ImageFontFamily.empty();
  return {own ? ACell.ImageFontFamily : ACell.FontFamily, ACell.ImageFontSize > 0 ? ACell.ImageFontSize : ACell.FontSize,
          own ? ACell.ImageLetterSpacing : ACell.LetterSpacing,
          own ? ACell.ImageAltBreaksAnywhere
              : BreaksBetweenAnyCharacters(ACell.WordBreakKind, ACell.OverflowWrapKind, ACell.NoWrapText)};
}

void AddImageFragment(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, const TIntrinsicPads& APads,
                      float AAvailable, std::vector<THtmlCellIntrinsicFragment>& AOut) {
  const TAltFont font = AltFontOf(ACell);
  const bool brokenShare = ACell.ImageWidthPercent > 0 && AContext.ImageCannotLoad(ACell.ImageUrl);
  // In quirks mode one of a percentage width is a replaced box round its text, framed by 1 px of
  // border and padding on each side.
  const float quirksFrame = brokenShare && AContext.QuirksDocument() ? 4.0f : 0.0f;
  if (!ACell.ImageIsBlock && !ACell.ImageKeepsSetBox && AContext.ShowsImageAltText(ACell.ImageUrl, ACell.ImageAlt, ACell.ImageWidth, ACell.ImageHeight)) {
    THtmlCellIntrinsicFragment frag;
    frag.Kind = mcfImage;
    const float w = AltTextBoxWidth(AContext, ACell.ImageAlt, CellFontStylesOf(ACell), font.Family, font.Size,
                                    font.LetterSpacing);
    const float word =
        AltTextBoxWidth(AContext, ACell.ImageAlt, CellFontStylesOf(ACell), font.Family, font.Size, font.LetterSpacing,
                        true, font.BreaksAnywhere);
    frag.PreferredWidth = std::min(AAvailable, std::max(1.0f, w + quirksFrame));
    frag.MinWidth = std::min(frag.PreferredWidth, std::max(1.0f, word + quirksFrame));
    // Too wide for the inline block of a set width round it, the text wraps inside that block,
    // which keeps its own width.
    if (ACell.ImageLinkBoxWidth > 0 && w > ACell.ImageLinkBoxWidth + 0.01f)
      frag.PreferredWidth = frag.MinWidth = std::min(AAvailable, ACell.ImageLinkBoxWidth);
    AOut.push_back(std::move(frag));
    return;
  }
  // A broken picture is a box round its fallback, not a picture: of a percentage width it is no
  // narrower than what its set height gives through its shape.
  const float ratioWidth = brokenShare ? std::min(AAvailable, Fin(ACell.ImageRatioWidth)) : 0.0f;
  // One of a set height and no alternative text is the framed icon, 1 px of border and padding round it.
  const float framedIcon = brokenShare && ACell.ImageHeight > 0 && !ACell.ImageHeightAuto && IsBlank(ACell.ImageAlt)
                               ? std::max(std::min(AAvailable, kDefaultImageSide + 4), ratioWidth)
                               : 0.0f;
  // A broken block picture of a percentage width or of no size is the block of its fallback: the
  // icon and the alternative text are its content widths; a width attribute gives way to the percentage.
  if (ACell.ImageIsBlock && AContext.ImageCannotLoad(ACell.ImageUrl) &&
      (ACell.ImageWidthPercent > 0 || (!(ACell.ImageWidth > 0) && !(ACell.ImageHeight > 0) &&
                                       !(ACell.ImageMaxWidthPercent > 0)))) {
    THtmlCellIntrinsicFragment frag;
    frag.Kind = mcfImage;
    if (ACell.ImageAltEmpty || framedIcon > 0) {
      if (!(framedIcon > 0) && !(ratioWidth > 0)) return;
      frag.MinWidth = frag.PreferredWidth = std::max(framedIcon, ratioWidth);
      AOut.push_back(std::move(frag));
      return;
    }
    const bool alt = !IsBlank(ACell.ImageAlt);
    const THtmlFontStyles styles = CellFontStylesOf(ACell);
    frag.PreferredWidth = std::min(AAvailable, alt ? AltTextBoxWidth(AContext, ACell.ImageAlt, styles, font.Family,
                                                                     font.Size, font.LetterSpacing)
                                                   : kDefaultImageSide);
    // It shrinks to its longest word, or to the icon where its words break anywhere.
    frag.MinWidth = std::min(frag.PreferredWidth,
                             alt ? AltTextBoxWidth(AContext, ACell.ImageAlt, styles, font.Family, font.Size,
                                                   font.LetterSpacing, true, font.BreaksAnywhere)
                                 : kDefaultImageSide);
    if (alt) {
      frag.MinWidth = std::min(AAvailable, frag.MinWidth + quirksFrame);
      frag.PreferredWidth = std::min(AAvailable, frag.PreferredWidth + quirksFrame);
    }
    frag.MinWidth = std::max(frag.MinWidth, ratioWidth);
    frag.PreferredWidth = std::max(frag.PreferredWidth, frag.MinWidth);
    AOut.push_back(std::move(frag));
    return;
  }
  float w = 0, h = 0;
  if (!(ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPercent > 0)) {
    AContext.ResolveInlineImageDimensions(ACell.ImageUrl, w, h, ACell.ImageWidth, ACell.ImageHeight);
    w = Fin(w), h = Fin(h);
  }
  THtmlCellIntrinsicFragment frag;
  frag.Kind = mcfImage;
  // An inline picture of a blank alternative text that cannot load, without both sizes set and
  // without the box quirks mode gives it, shows nothing and takes no room in its column.
  if (!ACell.ImageIsBlock && ACell.ImageAltEmpty && !(ACell.ImageWidth > 0 && ACell.ImageHeight > 0) &&
      !(framedIcon > 0) && AContext.ImageCannotLoad(ACell.ImageUrl) &&
      !AContext.ImageKeepsQuirksBox(ACell.ImageUrl, ACell.ImageWidth, ACell.ImageHeight))
    return;
  const bool sized = w > 0 && h > 0 &&
                     (std::fabs(w - kDefaultImageSide) > 0.01f || std::fabs(h - kDefaultImageSide) > 0.01f);
  // An inline picture that cannot load and declares no size is the icon alone.
  const bool icon = !ACell.ImageIsBlock && !(ACell.ImageWidth > 0) && !(ACell.ImageHeight > 0) &&
                    !(ACell.ImageWidthPercent > 0) && !(ACell.ImageMaxWidthPercent > 0) &&
                    AContext.ImageCannotLoad(ACell.ImageUrl);
  if (icon) {
    frag.MinWidth = frag.PreferredWidth = std::min(AAvailable, kDefaultImageSide);
  } else if ((ACell.ImageWidth > 0 && !(ACell.ImageWidthPercent > 0)) || sized) {
    const float v = w > 0 ? w : Fin(ACell.ImageWidth);
    frag.MinWidth = frag.PreferredWidth = std::min(AAvailable, std::max(1.0f, v));
  } else if (ACell.ImageHeight > 0 && ACell.ImageHeight <= kSmallImageHeight) {
    frag.MinWidth = kSmallImageMin;
    frag.PreferredWidth = kSmallImagePreferred;
    frag.Guessed = true;
  } else {
    frag.MinWidth = APads.UnsizedImageMin;
    frag.PreferredWidth = APads.UnsizedImagePreferred;
    frag.Guessed = true;
  }
  if (framedIcon > 0) {
    frag.MinWidth = frag.PreferredWidth = framedIcon;
    frag.Guessed = false;
  } else if (ratioWidth > 0) {
    frag.MinWidth = ratioWidth;
    frag.Guessed = false;
  }
  frag.PreferredWidth = std::max(frag.PreferredWidth, frag.MinWidth);
  AOut.push_back(std::move(frag));
}

void AddNestedFragment(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                       const std::u16string& AStructured, const TIntrinsicPads& APads, float AAvailable,
                       std::vector<THtmlCellIntrinsicFragment>& AOut) {
  THtmlCellIntrinsicFragment frag;
  frag.Kind = mcfNestedHtml;
  frag.Text = AContext.PrepareNestedHtmlWithEmbeddedStyles(AContext.BuildCellInheritedNestedHtml(ACell, AStructured));
  float minimum = 0, maximum = 0;
  AContext.ExtractNestedHtmlIntrinsicWidths(frag.Text, minimum, maximum);
  minimum = Fin(minimum), maximum = Fin(maximum);
  float t = ExtractMaxHtmlTableWidth(AStructured);
  if (t > 0) {
    t = std::min(AAvailable, t);
    minimum = std::max(minimum, t);
    maximum = std::max(maximum, t);
  }
  // The paddings and margins of the wrappers round a lone picture were taken into the cell's
  // padding, which is added around these widths: measured with the wrappers, they counted twice.
  if (const float insets = Fin(std::max(0.0f, ACell.WrapperInsetLeft) + std::max(0.0f, ACell.WrapperInsetRight));
      insets > 0 && !IsBlank(ACell.ImageUrl)) {
    minimum = std::max(0.0f, minimum - insets);
    maximum = std::max(0.0f, maximum - insets);
  }
  if (!AContext.HtmlHasComplexIntrinsicLayoutStructure(AStructured)) {
    std::u16string plain;
    float inlineMin = 0, inlinePreferred = 0;
    AContext.ExtractIntrinsicInlineHtmlMetrics(frag.Text, plain, inlineMin, inlinePreferred);
    if (!plain.empty()) {
      minimum = std::max(minimum, Fin(inlineMin) + APads.TextMinPad);
      maximum = std::max(maximum, std::min(AAvailable, Fin(inlinePreferred) + APads.TextPreferredPad));
    }
  }
  // The defaults stand in only when nothing was measured; measured nested content is as narrow
  // as a browser makes it (a spacer table of 100 % is as wide as its own content).
  if (!(maximum > 0)) {
    frag.MinWidth = APads.NestedMin;
    frag.PreferredWidth = APads.NestedPreferred;
    frag.Guessed = true;
  } else {
    frag.MinWidth = std::min(AAvailable, minimum);
    frag.PreferredWidth = std::min(AAvailable, std::max(frag.MinWidth, maximum));
  }
  AOut.push_back(std::move(frag));
}

// Widens a compact call-to-action cell to its label on one line.
void WidenCompactActionText(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailable,
                            float& AMin, float& APreferred) {
  std::u16string text = AContext.BuildCellPlainText(ACell);
  std::replace_if(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; }, u' ');
  text = std::u16string(TrimmedView(text));
  if (text.empty()) return;
  float size = ACell.FontSize > 0 ? ACell.FontSize : kDefaultCompactFontSize;
  std::u16string family = ACell.FontFamily;
  float spacing = ACell.LetterSpacing;
  THtmlFontStyles styles = CellFontStylesOf(ACell);
  for (const THtmlLayoutRun& run : ACell.Runs) {
    if (run.Kind != mlrText || !AContext.HasMeaningfulWhitespaceNormalizedText(run.Text)) continue;
    if (run.FontSize > 0) size = run.FontSize;
    if (!IsBlank(run.FontFamily)) family = run.FontFamily;
    spacing = run.LetterSpacing;
    styles = static_cast<THtmlFontStyles>((run.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(run) |
                                          (run.Italic ? kHtmlFontItalic : 0) |
                                          (run.Underline ? kHtmlFontUnderline : 0));
    break;
  }
  family = ResolveTextFontFamily(family, text);
  size = std::max(kMinMeasureFontSize, Fin(size));
  const float token = Fin(AContext.MeasureLongestTokenWidth(text, styles, family, size, spacing,
                                                            ACell.WordBreakKind == mwbKeepAll));
  // No room beyond the label's own: the cell's sides are added as any cell's are.
  AMin = std::max(AMin, token);
  const float line = MeasureTextWidthByWhitespaceRuns(AContext, text, styles, family, size, spacing);
  APreferred = std::max(APreferred, std::min(AAvailable, std::max(AMin, line)));
}

}  // namespace zef::html::detail_table_intrinsic

using namespace zef::html::detail_table_intrinsic;

float CellHorizontalChromeWidth(const THtmlLayoutCell& ACell) {
  // Each side holds its own border: a cell of 10 px left and 2 px right is 12 px wider, not 20.
  const auto side = [&ACell](THtmlBorderEdge AEdge) {
    if (!ACell.BorderEdges.Contains(AEdge)) return 0.0;
    const float w = ACell.BorderSideWidths[static_cast<size_t>(AEdge)];
    return HtmlTableWidthOrZero(w > 0 ? w : ACell.BorderWidth);
  };
  // No edges named is a border all round; borders above or below alone take no width.
  double borders = ACell.BorderEdges.Empty() ? 2 * HtmlTableWidthOrZero(ACell.BorderWidth)
                                             : side(hbeLeft) + side(hbeRight);
  // Collapsed, a column holds only its half of each line beside it (at the table's sides that of
  // the table's own line, which can be wider), however wide the cell's own borders are.
  if (ACell.CollapsedBorderLeft >= 0 && ACell.CollapsedBorderRight >= 0)
    borders = HtmlTableWidthOrZero(ACell.CollapsedBorderLeft) + HtmlTableWidthOrZero(ACell.CollapsedBorderRight);
  return static_cast<float>(HtmlTableWidthOrZero(ACell.PaddingLeft) + HtmlTableWidthOrZero(ACell.PaddingRight) +
                            borders);
}

THtmlFontStyles CellFontStylesOf(const THtmlLayoutCell& ACell) {
  return static_cast<THtmlFontStyles>((ACell.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(ACell) |
                                      (ACell.Italic ? kHtmlFontItalic : 0) |
                                      (ACell.Underline ? kHtmlFontUnderline : 0));
}

float MeasureTextWidthByWhitespaceRuns(IHtmlTableIntrinsicContext& AContext, const std::u16string& AText,
                                       THtmlFontStyles AStyles, const std::u16string& AFamily, float ASize,
                                       float ALetterSpacing, float AWordSpacing) {
  double total = 0;
  // Word spacing widens each space and no-break space, as on a line.
  if (AWordSpacing != 0 && std::isfinite(AWordSpacing))
    total += AWordSpacing * static_cast<double>(std::count_if(AText.begin(), AText.end(), [](char16_t c) {
               return c == u' ' || c == u'\u00A0';
             }));
  for (size_t i = 0; i < AText.size();) {
    const bool space = IsMeasureSpace(AText[i]);
    size_t j = i + 1;
    while (j < AText.size() && IsMeasureSpace(AText[j]) == space) ++j;
    // As on a line: each piece keeps the spacing after its last letter. The spacing may be
    // negative: an inline box's padding narrower than a space is such a piece.
    const float spacing = std::isfinite(ALetterSpacing) ? ALetterSpacing : 0;
    total += std::max(0.0f, Fin(AContext.MeasureTextWidth(AText.substr(i, j - i), AStyles, AFamily, ASize,
                                                           ALetterSpacing)) + spacing);
    i = j;
  }
  return static_cast<float>(total);
}

namespace {
// The widest pixel width the table tags of the markup declare, read tag by tag.
float ReadMaxHtmlTableWidth(const std::u16string& AHtml) {
  double result = 0;
  for (const std::u16string_view tagText : HtmlTableStartTags(AHtml)) {
    // Every width below is written with the word: a cell holding thousands of tables reads most
    // of their tags once.
    if (AsciiPosText(u"width", tagText) == kHtmlNoPosition) continue;
    const std::u16string tag(tagText);
    for (const std::u16string pattern :
         {u"(?is)\\bwidth\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]+)?)(?![0-9.]|\\s*%)",
          u"(?is)(?:^|;)\\s*width\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*!important)?"}) {
      const TMatch m = TCachedRegEx::Match(tag, pattern);
      double v = 0;
      if (m.Success && m.Groups.size() > 1 && zef::html::layout::detail::TryReadAttributeNumber(m.Groups[1].Value, v))
        result = std::max(result, v);
    }
    // The same declaration as the only or first one of the style attribute.
    result = std::max<double>(result, TagStyleAttributeWidthPx(tag));
  }
  return static_cast<float>(result);
}

}  // namespace

float ExtractMaxHtmlTableWidth(const std::u16string& AHtml) {
  if (AHtml.empty()) return 0;
  // Each measure of a cell reads the same markup again: what its tags declare is remembered,
  // found by two fast hashes of the markup and its length.
  constexpr size_t kMemoEntries = 2048;
  thread_local std::unordered_map<TTextMemoKey, float, TTextMemoKeyHash> memo;
  const TTextMemoKey key = TextMemoKey(AHtml);
  if (const auto it = memo.find(key); it != memo.end()) return it->second;
  const float width = ReadMaxHtmlTableWidth(AHtml);
  if (memo.size() >= kMemoEntries) memo.clear();
  memo.emplace(key, width);
  return width;
}

std::vector<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
                                                                    const THtmlLayoutCell& ACell,
                                                                    float ACellAvailableWidth) {
  std::vector<THtmlCellIntrinsicFragment> out;
  const TIntrinsicPads& pads = PadsOf(ACell);
  const float available = Fin(ACellAvailableWidth);
  const std::u16string structured = AContext.GetCellStructuredHtml(ACell);
  const bool structuredOnly = AContext.ShouldPreferStructuredCellOnly(ACell, structured);
  if (!structuredOnly) {
    const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphs(ACell.Runs);
    if (paragraphs.empty()) {
      const std::u16string text(TrimmedView(ACell.Text));
      if (!text.empty()) {
        const THtmlFontStyles styles = CellFontStylesOf(ACell);
        const float size = std::max(kMinMeasureFontSize, Fin(ACell.FontSize));
        THtmlCellIntrinsicFragment frag;
        frag.Kind = mcfText;
        frag.Text = text;
        frag.MinWidth = (BreaksBetweenAnyCharacters(ACell.WordBreakKind, ACell.OverflowWrapKind, ACell.NoWrapText)
                             ? WidestCharacterWidth(AContext, text, styles, ACell.FontFamily, size, 0)
                             : Fin(AContext.MeasureLongestTokenWidth(text, styles, ACell.FontFamily, size, 0,
                                                                     ACell.WordBreakKind == mwbKeepAll))) +
                        pads.TextMinPad;
        frag.PreferredWidth = std::min(
            available, Fin(AContext.MeasureTextWidth(text, styles, ACell.FontFamily, size, 0)) + pads.TextPreferredPad);
        out.push_back(std::move(frag));
      }
    } else {
      for (const THtmlParagraph& p : paragraphs) AddParagraphFragment(AContext, p, pads, available, out);
    }
    if (!IsBlank(ACell.ImageUrl)) AddImageFragment(AContext, ACell, pads, available, out);
  }
  if (!IsBlank(structured)) AddNestedFragment(AContext, ACell, structured, pads, available, out);
  return out;
}

void AggregateCellIntrinsicFragments(const std::vector<THtmlCellIntrinsicFragment>& AFragments, float& AMin,
                                     float& APreferred) {
  AMin = 0, APreferred = 0;
  for (const THtmlCellIntrinsicFragment& f : AFragments) {
    AMin = std::max(AMin, Fin(f.MinWidth));
    APreferred = std::max(APreferred, Fin(f.PreferredWidth));
  }
  APreferred = std::max(APreferred, AMin);
}

namespace {

// A cell's max-width caps what its content asks of an automatic layout (its content width), never
// its least width.
float CappedByCellMaxWidth(const THtmlLayoutCell& ACell, float AContentWidth) {
  if (!(ACell.MaxWidthPx > 0) || !std::isfinite(ACell.MaxWidthPx) || ACell.IsBlockBox) return AContentWidth;
  return std::min(AContentWidth, std::max(0.0f, ACell.MaxWidthPx - CellHorizontalChromeWidth(ACell)));
}

void CellIntrinsicWidthsOf(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                           const std::vector<THtmlCellIntrinsicFragment>& fragments, float& AMin, float& APreferred,
                           float ACellAvailableWidth) {
  // The preferred width is the content's on one line, in layout tables as in any other: browsers
  // make no table kind narrower than its content would like.
  AggregateCellIntrinsicFragments(fragments, AMin, APreferred);
  const float available = Fin(ACellAvailableWidth);
  if (AContext.IsCompactActionCell(ACell) || AContext.HasCompactActionLinkChrome(ACell))
    WidenCompactActionText(AContext, ACell, available, AMin, APreferred);
  if (ACell.NoWrapText) AMin = std::max(AMin, APreferred);
  // A button of a set width is one box of that width (its border box; the cell's chrome adds
  // the border again): the column never gets narrower.
  if (ACell.HasInlineChrome && ACell.InlineChromeWidthPx > 0)
    AMin = std::max(AMin, Fin(ACell.InlineChromeWidthPx) - 2 * Fin(ACell.BorderWidth));
  // A button as wide as its label holds the label on one line inside the button's own paddings,
  // which are not the cell's: without them the column cuts the label off.
  if (ACell.HasInlineChrome && !(ACell.InlineChromeWidthPx > 0) && !(ACell.InlineChromeWidthPercent > 0)) {
    const std::u16string label(TrimmedView(ACell.Text));
    if (!label.empty()) {
      const float size = std::max(kMinMeasureFontSize, Fin(ACell.FontSize));
      const float spacing = std::isfinite(ACell.LetterSpacing) ? ACell.LetterSpacing : 0;
      AMin = std::max(AMin, Fin(AContext.MeasureTextWidth(label, CellFontStylesOf(ACell), ACell.FontFamily, size,
                                                          spacing)) +
                                Fin(ACell.InlineChromePaddingLeft) + Fin(ACell.InlineChromePaddingRight));
    }
  }
  APreferred = std::max(CappedByCellMaxWidth(ACell, APreferred), AMin);
}

}  // namespace

void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float& AMin,
                                float& APreferred, float ACellAvailableWidth) {
  CellIntrinsicWidthsOf(AContext, ACell, BuildCellIntrinsicFragments(AContext, ACell, ACellAvailableWidth), AMin,
                        APreferred, ACellAvailableWidth);
}

namespace zef::html::detail_table_intrinsic {
namespace {

// The widths measured for one cell, per context and available width (as bits).
struct TAutoWidthsEntry {
  using TWidths = THtmlCellAutoWidthsRecord::TWidths;
  std::vector<TWidths> Widths;
};
std::mutex GAutoWidthsLock;
std::unordered_map<const THtmlLayoutCell*, TAutoWidthsEntry> GAutoWidths;
std::atomic<size_t> GAutoWidthsCells{0};
std::atomic<int64_t> GAutoWidthsMeasured{0};
constexpr size_t kAutoWidthsPerCell = 8;

uint32_t FloatBits(float AValue) {
  uint32_t bits = 0;
  std::memcpy(&bits, &AValue, sizeof bits);
  return bits;
}

// Cells whose widths hang on nothing but their own fields and the fonts: no HTML, no images.
bool KeepsAutoWidths(const THtmlLayoutCell& C) {
  return TrimmedView(C.ContentHtml).empty() && TrimmedView(C.NestedHtml).empty() && TrimmedView(C.ImageUrl).empty() &&
         TrimmedView(C.BackgroundImageUrl).empty() && !RunsHaveImage(C.Runs);
}

}  // namespace

// The widths as measured, without the memo.
void MeasureCellAutoWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                           float ACellAvailableWidth, float& AMinContent, float& AMaxContent, float& ARawPreferred);

}  // namespace zef::html::detail_table_intrinsic

THtmlCellAutoWidthsMemoScope::THtmlCellAutoWidthsMemoScope(const THtmlTableModel& AModel) {
  std::lock_guard lock(GAutoWidthsLock);
  for (const THtmlTableModelCell& mc : AModel.Cells)
    if (KeepsAutoWidths(mc.Cell) && GAutoWidths.try_emplace(&mc.Cell).second) FOwned.push_back(&mc.Cell);
  GAutoWidthsCells.store(GAutoWidths.size(), std::memory_order_relaxed);
}

THtmlCellAutoWidthsMemoScope::~THtmlCellAutoWidthsMemoScope() {
  std::lock_guard lock(GAutoWidthsLock);
  for (const THtmlLayoutCell* cell : FOwned) GAutoWidths.erase(cell);
  GAutoWidthsCells.store(GAutoWidths.size(), std::memory_order_relaxed);
}

std::shared_ptr<const THtmlCellAutoWidthsRecord> THtmlCellAutoWidthsMemoScope::Record(const THtmlTableModel& AModel) {
  auto record = std::make_shared<THtmlCellAutoWidthsRecord>();
  record->Cells.resize(AModel.Cells.size());
  std::lock_guard lock(GAutoWidthsLock);
  for (size_t i = 0; i < AModel.Cells.size(); ++i)
    if (const auto it = GAutoWidths.find(&AModel.Cells[i].Cell); it != GAutoWidths.end())
      record->Cells[i] = it->second.Widths;
  return record;
}

void THtmlCellAutoWidthsMemoScope::Seed(const THtmlTableModel& ACopy, const THtmlCellAutoWidthsRecord& ARecord) {
  if (ACopy.Cells.size() != ARecord.Cells.size()) return;
  std::lock_guard lock(GAutoWidthsLock);
  for (size_t i = 0; i < ACopy.Cells.size(); ++i)
    if (const auto it = GAutoWidths.find(&ACopy.Cells[i].Cell); it != GAutoWidths.end() && it->second.Widths.empty())
      it->second.Widths = ARecord.Cells[i];
}

int64_t CellAutoWidthsMeasured() { return GAutoWidthsMeasured.load(std::memory_order_relaxed); }

void ComputeCellAutoWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                           float ACellAvailableWidth, float& AMinContent, float& AMaxContent, float& ARawPreferred) {
  const bool memo = GAutoWidthsCells.load(std::memory_order_relaxed) != 0;
  const uint32_t available = FloatBits(ACellAvailableWidth);
  if (memo) {
    std::lock_guard lock(GAutoWidthsLock);
    if (const auto it = GAutoWidths.find(&ACell); it != GAutoWidths.end())
      for (const TAutoWidthsEntry::TWidths& w : it->second.Widths)
        if (w.Context == &AContext && w.Available == available) {
          AMinContent = w.Min;
          AMaxContent = w.Max;
          ARawPreferred = w.Raw;
          return;
        }
  }
  MeasureCellAutoWidths(AContext, ACell, ACellAvailableWidth, AMinContent, AMaxContent, ARawPreferred);
  if (!memo) return;
  std::lock_guard lock(GAutoWidthsLock);
  if (const auto it = GAutoWidths.find(&ACell); it != GAutoWidths.end() && it->second.Widths.size() < kAutoWidthsPerCell)
    it->second.Widths.push_back({&AContext, available, AMinContent, AMaxContent, ARawPreferred});
}

void zef::html::detail_table_intrinsic::MeasureCellAutoWidths(IHtmlTableIntrinsicContext& AContext,
                                                              const THtmlLayoutCell& ACell, float ACellAvailableWidth,
                                                              float& AMinContent, float& AMaxContent,
                                                              float& ARawPreferred) {
  GAutoWidthsMeasured.fetch_add(1, std::memory_order_relaxed);
  const std::vector<THtmlCellIntrinsicFragment> fragments =
      BuildCellIntrinsicFragments(AContext, ACell, ACellAvailableWidth);
  float minimum = 0, preferred = 0;
  CellIntrinsicWidthsOf(AContext, ACell, fragments, minimum, preferred, ACellAvailableWidth);
  const float chrome = CellHorizontalChromeWidth(ACell);
  AMinContent = BlockCellCap(ACell, ClampLow(minimum + chrome, 0, kHtmlTableCellMaxMinContentWidth));
  AMaxContent = BlockCellCap(ACell, ClampLow(preferred + chrome, 0, Fin(ACellAvailableWidth)));
  float rawMin = 0, rawPreferred = 0;
  AggregateCellIntrinsicFragments(fragments, rawMin, rawPreferred);
  ARawPreferred = BlockCellCap(ACell, ClampLow(std::max(CappedByCellMaxWidth(ACell, rawPreferred), minimum) + chrome,
                                                0, Fin(ACellAvailableWidth)));
}

float ComputeCellMeasuredMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                         float ACellAvailableWidth) {
  float minimum = 0;
  for (const THtmlCellIntrinsicFragment& f : BuildCellIntrinsicFragments(AContext, ACell, ACellAvailableWidth))
    if (!f.Guessed) minimum = std::max(minimum, Fin(f.MinWidth));
  if (!(minimum > 0)) return 0;
  return BlockCellCap(ACell, ClampLow(minimum + CellHorizontalChromeWidth(ACell), 0, kHtmlTableCellMaxMinContentWidth));
}

float ComputeCellMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                 float ACellAvailableWidth) {
  float minimum = 0, preferred = 0;
  ComputeCellIntrinsicWidths(AContext, ACell, minimum, preferred, ACellAvailableWidth);
  return BlockCellCap(ACell, ClampLow(minimum + CellHorizontalChromeWidth(ACell), 0, kHtmlTableCellMaxMinContentWidth));
}

float ComputeCellMaxContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                 float ACellAvailableWidth) {
  float minimum = 0, preferred = 0;
  ComputeCellIntrinsicWidths(AContext, ACell, minimum, preferred, ACellAvailableWidth);
  return BlockCellCap(ACell, ClampLow(preferred + CellHorizontalChromeWidth(ACell), 0, Fin(ACellAvailableWidth)));
}

float ComputeCellRawPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                   float ACellAvailableWidth) {
  float minimum = 0, preferred = 0;
  AggregateCellIntrinsicFragments(BuildCellIntrinsicFragments(AContext, ACell, ACellAvailableWidth), minimum,
                                  preferred);
  return BlockCellCap(ACell, ClampLow(preferred + CellHorizontalChromeWidth(ACell), 0, Fin(ACellAvailableWidth)));
}
