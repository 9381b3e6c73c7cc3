/*
 * Works out the sizes, text and inherited style of single table cells for the scene builder. Image
 * helpers turn a cell's declared widths into a hint and a content width, and the host fits the
 * picture to them. Text helpers measure a cell's paragraphs through the shared measure cache, or
 * find its widest unbreakable piece. Others turn the cell into a text run or into the style its
 * nested HTML inherits. The compact-cell tests judge button-like and short cells from a one-line
 * label built out of the cell's text or runs. Nothing is kept here between calls except the cached
 * heights.
 */
#include "htmlviewer/scene/uHtmlViewerSceneCellOps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_cellops {
namespace {

// Paragraphs are measured in a box at least this wide, so a very narrow or negative width still
// gives a usable line.
constexpr float kCellParagraphBoxMinWidth = 24;
// A height meant to leave the text room to flow; the measured height comes from the layout, not
// from this box.
constexpr float kCellParagraphBoxHeight = 10000;
constexpr float kPresentationImageMinRoom = 24;
constexpr float kImageMinRoom = 40;

bool IsBlankCellText(const std::u16string& AText) { return zef::html::detail::TrimmedView(AText).empty(); }

std::u16string TrimCellText(const std::u16string& AText) {
  return std::u16string(zef::html::detail::TrimmedView(AText));
}

bool HasLineBreak(const std::u16string& AText) { return AText.find_first_of(u"\r\n") != std::u16string::npos; }

// The plain text as one trimmed line: line ends and tabs become spaces.
std::u16string CellLabelText(const THtmlLayoutCell& ACell) {
  // Each line end or tab becomes one space, so "Buy\r\nnow" turns into "Buy  now" with two spaces.
  // Both count towards the length limits of the callers.
  std::u16string text = BuildCellPlainText(ACell);
  std::replace_if(
      text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; }, u' ');
  return TrimCellText(text);
}

bool IsWordSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Counts the steps from separator to word, so repeated spaces add nothing: "Buy  now" has two
// words.
int32_t CountLabelWords(const std::u16string& AText) {
  int32_t words = 0;
  bool inWord = false;
  for (char16_t c : AText) {
    const bool separator = IsWordSeparator(c);
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

// A no-break space is not listed, so words joined by one stay a single token.
bool IsTokenBreak(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

}  // namespace
}  // namespace zef::html::detail_cellops

using namespace zef::html::detail_cellops;

// The percentage comes before the pixel width, then both maximums cut the result. With W 600, a
// width of 50% gives 300, a maximum of 200 px makes it 200 and a maximum of 25% makes it 150.
// Maximums alone give no hint: the result is 0.
float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float W) {
  float w = C.ImageWidthPercent > 0 ? W * C.ImageWidthPercent / 100 : 0;
  // Written as a negated test so that a NaN also falls back to the pixel width.
  if (!(w > 0)) w = C.ImageWidth;
  if (C.ImageMaxWidthPx > 0 && w > 0) w = std::min(w, C.ImageMaxWidthPx);
  if (C.ImageMaxWidthPercent > 0 && w > 0) w = std::min(w, W * C.ImageMaxWidthPercent / 100);
  return w > 0 ? w : 0;
}

// The caps narrow the available room and the minimum is applied last, so it wins over a smaller
// cap. With W 600 and a maximum of 30 px, a presentation table gives 30, but any other gives 40.
float ResolveCellImageContentWidth(const THtmlLayoutCell& C, float W) {
  float a = C.ImageMaxWidthPx > 0 ? std::min(W, C.ImageMaxWidthPx) : W;
  if (C.ImageMaxWidthPercent > 0) a = std::min(a, W * C.ImageMaxWidthPercent / 100);
  return std::max(C.TableIsPresentation ? kPresentationImageMinRoom : kImageMinRoom, a);
}

void ComputeRenderedImageDimensions(IHtmlCellOpsHost& AHost, const TBitmap* ABitmap, bool AConstrained,
                                    float AWidthHint, float AHeightHint, float AContentWidth, float& AWidth,
                                    float& AHeight) {
  // Zero by zero stands for an unknown natural size, and it goes to the fitting step like that
  // when neither source below supplies one.
  float naturalW = 0, naturalH = 0;
  if (ABitmap && ABitmap->Width() > 0 && ABitmap->Height() > 0) {
    naturalW = static_cast<float>(ABitmap->Width());
    naturalH = static_cast<float>(ABitmap->Height());
  }
  float beforeW = 0, beforeH = 0;
  // The host's natural size replaces the bitmap's pixel size, but just as a pair: if either side
  // is not positive, the pixel size stays.
  if (ABitmap && AHost.TryGetBitmapNaturalSize(ABitmap, beforeW, beforeH) && beforeW > 0 && beforeH > 0) {
    naturalW = beforeW;
    naturalH = beforeH;
  }
  AHost.ComputeFittedImageSize(naturalW, naturalH, AConstrained, AWidthHint, AHeightHint, AContentWidth, AWidth,
                               AHeight);
}

float ComputeRenderedImageHeight(IHtmlCellOpsHost& AHost, const std::u16string& AImageUrl, const TBitmap* ABitmap,
                                 bool AHasRelativeWidth, float AWidthHint, float AImageHeight, float AContentWidth) {
  float w = 0, h = 0;
  // A bitmap at hand is measured directly. Without one the host is asked for the size by URL, so
  // the height can be found before a bitmap is there.
  if (ABitmap) {
    ComputeRenderedImageDimensions(AHost, ABitmap, AHasRelativeWidth, AWidthHint, AImageHeight, AContentWidth, w, h);
    return h;
  }
  float naturalW = 0, naturalH = 0;
  // A failed or half-known answer clears both sides, so the fitting step does not work with a
  // ratio built from one real number and one zero.
  if (!AHost.TryGetImageNaturalSize(AImageUrl, naturalW, naturalH) || !(naturalW > 0) || !(naturalH > 0))
    naturalW = naturalH = 0;
  AHost.ComputeFittedImageSize(naturalW, naturalH, AHasRelativeWidth, AWidthHint, AImageHeight, AContentWidth, w, h);
  return h;
}

float MeasureCellParagraphsHeight(const THtmlLayoutCell& C, float AWidth) {
  // The key has to cover everything the measurement reads from the cell. A further field used
  // below must enter it too, or a height measured for other settings would be returned.
  const std::u16string key = Utf8ToUtf16(BuildCellParagraphsCacheKey(C, AWidth));
  float cached = 0;
  if (TryGetViewerMeasureCacheValue(key, cached)) return cached;
  const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphs(C.Runs);
  // No paragraphs means no height; this answer is not stored, since it costs no measuring.
  if (paragraphs.empty()) return 0;
  const float fontSize = C.FontSize > 0 ? C.FontSize : kCellDefaultFontSize;
  const float boxWidth = std::max(kCellParagraphBoxMinWidth, AWidth);
  // For hidden overflow the clip is the content height inside the paddings: 100 with 10 above and
  // below gives 80. A cell without such room gets 0 and is measured in full.
  const float clip = C.OverflowHidden ? std::max(0.0f, C.HeightPx - C.PaddingTop - C.PaddingBottom) : 0.0f;
  float height = 0;
  if (clip > 0) {
    bool hasBreak = false;
    THtmlTextLayoutBreakToken token, resumeAt;
    // This call reports the height through its reference argument. The break flag and tokens are
    // required by the call but are dropped, as the cell is not continued elsewhere from here.
    LayoutViewerParagraphTokens(paragraphs, TRectF{0, 0, boxWidth, kCellParagraphBoxHeight}, C.FontFamily, C.FontColor,
                                C.Align, THtmlTextFlowExclusions{}, height, fontSize, 0, C.LineHeight, clip, hasBreak,
                                token, false, resumeAt);
  } else {
    height = MeasureViewerParagraphHeight(paragraphs, boxWidth, C.FontFamily, fontSize, 0, C.LineHeight);
  }
  StoreViewerMeasureCacheValue(key, height);
  return height;
}

// Copies the cell's text style into one run, so text held directly by the cell can go wherever
// runs are expected. An unset font size is passed on as it is, without the default used in
// measuring.
THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& C, const std::u16string& AText) {
  THtmlLayoutRun run;
  run.Kind = mlrText;
  run.Text = AText;
  run.FontSize = C.FontSize;
  run.FontFamily = C.FontFamily;
  run.FontColor = C.FontColor;
  run.BackgroundColor = C.BackgroundColor;
  run.Bold = C.Bold;
  run.WeightClass = C.WeightClass;
  run.Italic = C.Italic;
  run.Underline = C.Underline;
  run.StrikeThrough = C.StrikeThrough;
  run.LineHeight = C.LineHeight;
  run.LetterSpacing = C.LetterSpacing;
  // Word spacing lives in the run's rare part, which is opened for writing just when there is a
  // value to put in.
  if (C.WordSpacing != 0) run.Rare.Mut().WordSpacing = C.WordSpacing;
  run.TextDirection = C.TextDirection;
  run.UnicodeBidiKind = C.UnicodeBidiKind;
  run.PreserveWhitespace = C.PreserveWhitespace;
  run.PreserveLineBreaks = C.PreserveLineBreaks;
  run.NoWrapText = C.NoWrapText;
  run.WordBreakKind = C.WordBreakKind;
  run.OverflowWrapKind = C.OverflowWrapKind;
  run.LinkHref = C.LinkHref;
  return run;
}

// AHtml is searched for a table and nothing else; all style values come from the cell.
THtmlNestedInheritedStyle BuildCellNestedInheritedStyle(const THtmlLayoutCell& C, const std::u16string& AHtml) {
  THtmlNestedInheritedStyle s;
  s.Flags = static_cast<uint8_t>((C.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(C) |
                                 (C.Italic ? kHtmlFontItalic : 0) |
                                 (C.Underline ? kHtmlFontUnderline : 0));
  s.TextAlign = C.Align;
  s.TextAlignLegacy = C.AlignIsLegacy;
  // Left at auto unless a case below applies. For a centred cell: with a table and text-only
  // alignment the box goes left; with a table otherwise it is centred; without a table it is
  // centred just for a legacy alignment that is not text-only.
  s.BoxAlign = mtaAuto;
  // A nested table is centred or right-aligned as a whole; the cell's own text beside it keeps the
  // cell's alignment (the table's text does not inherit it).
  // A CSS text-align leaves the table at the start (told apart from no alignment at all).
  if ((C.Align == mtaCenter || C.Align == mtaRight) && CountHtmlMarker(AHtml, u"<table", 1) > 0)
    s.BoxAlign = C.AlignIsTextOnly ? mtaLeft : C.Align;
  // An align attribute's alignment places the cell's narrower blocks as well, whatever text-align
  // they declare for their lines.
  else if ((C.Align == mtaCenter || C.Align == mtaRight) && !C.AlignIsTextOnly && C.AlignIsLegacy)
    s.BoxAlign = C.Align;
  s.FontFamily = C.FontFamily;
  s.FontColor = C.FontColor;
  s.NoWrapText = C.NoWrapText;
  s.PreserveWhitespace = C.PreserveWhitespace;
  s.PreserveLineBreaks = C.PreserveLineBreaks;
  s.FontSize = C.FontSize;
  // Tells a declared font size from one that the cell merely carries; the size itself is copied in
  // both cases.
  if (C.FontSizeDeclared) s.Flags |= kInheritFlagSizeSet;
  s.LineHeight = C.LineHeight;
  s.LineHeightFactor = C.LineHeightFactor;
  s.LetterSpacing = C.LetterSpacing;
  s.WordSpacing = C.WordSpacing;
  s.WordBreak = C.WordBreakKind;
  s.OverflowWrap = C.OverflowWrapKind;
  s.StrikeThrough = C.StrikeThrough;
  s.TextTransform = C.TextTransform;
  s.Direction = C.TextDirection;
  // Just a positioned cell passes on a padding box, and not when any padding is a percentage. The
  // numbers are written left, top, right, bottom, which is not the order of the CSS shorthand.
  if (C.PositionKind != mpStatic && C.PaddingLeftPercent <= 0 && C.PaddingTopPercent <= 0 &&
      C.PaddingRightPercent <= 0 && C.PaddingBottomPercent <= 0) {
    // The cell's paddings hold its borders; the padding box lies inside them.
    const auto px = [&C](float v, THtmlBorderEdge AEdge) {
      // A padding of 12 that includes a border of 2 leaves 10. A padding that is not finite counts
      // as 0, and one smaller than its border is raised to 0 below.
      const float pad = std::isfinite(v) ? v - ResolveCellBorderSideWidth(C, AEdge) : 0.0f;
      return CssPixelNumber(std::max(0.0f, pad));
    };
    // The row's height is not known yet: the content's bottom ends the box.
    s.PaddingBox = Utf8ToUtf16(px(C.PaddingLeft, hbeLeft) + " " + px(C.PaddingTop, hbeTop) + " " +
                               px(C.PaddingRight, hbeRight) + " " + px(C.PaddingBottom, hbeBottom) + " -1 -1 0");
  }
  return s;
}

std::u16string BuildCellInheritedNestedHtml(IHtmlCellOpsHost& AHost, const THtmlLayoutCell& C,
                                            const std::u16string& AHtml) {
  // The style is derived from the same HTML that is wrapped, so the table test and the wrapped
  // content agree.
  return AHost.BuildInheritedNestedHtml(AHtml, BuildCellNestedInheritedStyle(C, AHtml));
}

std::u16string BuildCellPlainText(const THtmlLayoutCell& C) {
  // The cell's own text wins. Otherwise the non-blank runs are trimmed and joined by single
  // spaces: " Buy " and "now" give "Buy now". Line ends inside a run remain.
  if (!IsBlankCellText(C.Text)) return TrimCellText(C.Text);
  std::u16string joined;
  for (const THtmlLayoutRun& run : C.Runs) {
    if (IsBlankCellText(run.Text)) continue;
    if (!joined.empty()) joined += u' ';
    joined += TrimCellText(run.Text);
  }
  return joined;
}

bool IsCompactActionCell(const THtmlLayoutCell& C) {
  // Decided from the cell's fields alone: a call-to-action cell with a link and some text or runs,
  // no picture and no HTML content, and at least one visible trait of a button.
  return C.SectionKind == mlsCta && !IsBlankCellText(C.LinkHref) && IsBlankCellText(C.ImageUrl) &&
         IsBlankCellText(C.NestedHtml) && IsBlankCellText(C.ContentHtml) &&
         (!IsBlankCellText(C.Text) || !C.Runs.empty()) &&
         (C.BackgroundColor != 0 || C.BorderWidth > 0 || C.BorderRadius > 0);
}

bool HasCompactActionLinkChrome(IHtmlCellOpsHost& AHost, const THtmlLayoutCell& C) {
  if (!C.TableIsPresentation || !IsBlankCellText(C.ImageUrl)) return false;
  // A border counts as a button's frame when it runs along all four edges; a line on one side does
  // not. A background or rounded corners suffice without it.
  const bool allEdges = C.BorderEdges.Contains(hbeTop) && C.BorderEdges.Contains(hbeRight) &&
                        C.BorderEdges.Contains(hbeBottom) && C.BorderEdges.Contains(hbeLeft);
  if (!(C.BackgroundColor != 0 || (C.BorderWidth > 0 && allEdges) || C.BorderRadius > 0)) return false;
  const std::u16string label = CellLabelText(C);
  if (label.empty() || label.size() > kCompactActionLabelMaxChars) return false;
  const std::u16string html = AHost.ResolveCellStructuredHtml(C);
  // Where structured HTML exists it decides alone, and neither the cell's link nor its runs are
  // consulted.
  if (!IsBlankCellText(html)) return IsShortSingleLinkHtml(label, html);
  if (!IsBlankCellText(C.LinkHref)) return true;
  // With no link on the cell itself, its runs must agree on one target. Two runs to /buy pass; one
  // to /buy and one to /help fail, as does a visible word without a link.
  bool found = false;
  std::u16string target;
  for (const THtmlLayoutRun& run : C.Runs) {
    // Tested before blank runs are skipped, so a run holding nothing but a line break still rules
    // the cell out.
    if (run.Kind != mlrText || HasLineBreak(run.Text)) return false;
    if (TrimCellText(run.Text).empty()) continue;
    if (IsBlankCellText(run.LinkHref)) return false;
    const std::u16string href = TrimCellText(run.LinkHref);
    if (found && href != target) return false;
    target = href;
    found = true;
  }
  // Still false when there were no runs or all were blank: no target was found.
  return found;
}

bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& C, const std::u16string& AHtml) {
  if (!C.TableIsPresentation || !IsBlankCellText(C.ImageUrl)) return false;
  const std::u16string label = CellLabelText(C);
  if (label.empty() || label.size() > kCompactPreferredLabelMaxChars) return false;
  if (!IsBlankCellText(AHtml)) {
    // Any of these elements means the content may be more than one short line, so the cell does
    // not qualify.
    static constexpr std::array<const char16_t*, 14> kBlockMarkers = {
        u"<table", u"<tr", u"<td",  u"<div",     u"<p",       u"<ul",      u"<ol",
        u"<li",    u"<br", u"<img", u"<picture", u"<section", u"<article", u"<center"};
    for (const char16_t* marker : kBlockMarkers)
      if (CountHtmlMarker(AHtml, marker, 1) > 0) return false;
  }
  int32_t textRuns = 0;
  for (const THtmlLayoutRun& run : C.Runs) {
    if (run.Kind != mlrText || HasLineBreak(run.Text)) return false;
    // Runs without meaningful text are not counted, so spacing between styled words does not use
    // up the limit.
    if (HasMeaningfulWhitespaceNormalizedText(run.Text) && ++textRuns > kCompactPreferredMaxTextRuns) return false;
  }
  return CountLabelWords(label) <= kCompactPreferredMaxWords;
}

// Gives the narrowest width at which no piece has to be broken. Where the helpers allow a break
// after the hyphen, "well-known fact" is measured as "well-", "known" and "fact", and the widest
// counts. Empty or blank text gives 0.
float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                               float AFontSize, float ALetterSpacing, bool AKeepAll) {
  float widest = 0;
  size_t i = 0;
  const std::u16string_view text(AText);
  while (i < text.size()) {
    while (i < text.size() && IsTokenBreak(text[i])) ++i;
    const size_t start = i;
    bool softHyphen = false;
    while (i < text.size() && !IsTokenBreak(text[i])) {
      // Lines break after a dash or hyphen as they may, before an em dash and after a URL's
      // question mark: the piece up to there is the unbreakable one.
      if (i > start && (IsLineBreakBeforeDash(text, i) || IsCjkLineBreakAt(text, i, AKeepAll))) break;
      // The break test above is skipped at the start of a piece, so each pass takes at least one
      // character. Without that, a dash at the front would stop the loop from moving on.
      ++i;
      // The index has already advanced, so these look back at the character just taken, which
      // stays in the piece.
      if (IsLineBreakAfterDash(text, i - 1) || IsLineBreakAfterQuery(text, i - 1)) break;
      // And after a soft hyphen, where the piece ends in a visible hyphen.
      if (text[i - 1] == u'\u00AD' && i < text.size() && !IsTokenBreak(text[i])) {
        // Set just when the word goes on after the soft hyphen; at the end of a word no line break
        // follows it, so the piece is measured as it stands.
        softHyphen = true;
        break;
      }
    }
    if (softHyphen) {
      std::u16string piece(text.substr(start, i - start));
      // Changed in a copy, since the view shows the caller's text. "auto", a soft hyphen and
      // "matic" are measured as "auto-" and "matic".
      piece.back() = u'-';
      widest = std::max(widest, MeasureViewerTextWidth(piece, AFontSize, AStyles, AFamily, ALetterSpacing));
    } else if (i > start) {
      widest = std::max(
          widest, MeasureViewerTextWidth(text.substr(start, i - start), AFontSize, AStyles, AFamily, ALetterSpacing));
    }
  }
  return widest;
}
