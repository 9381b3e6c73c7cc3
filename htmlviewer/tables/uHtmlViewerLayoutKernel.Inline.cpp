// Text sizing of the kernel: fixed-advance line breaking, content weights and the min-content,
// preferred, max-content and used widths of a block. Only a plain button's label is measured.
#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::TrimmedView;

namespace zef::html::detail_kernel_inline {

// Counts UTF-16 units left after trimming, so a character outside the basic plane weighs two. The
// sizes below treat such a unit as one letter.
int32_t TrimmedLength(const u16string& s) { return static_cast<int32_t>(TrimmedView(s).size()); }

// U+0009..U+000D, space, U+0085, no-break space and the Unicode space, line and paragraph separators.
bool IsKernelWhiteSpace(char16_t c) {
  // Letters, digits and punctuation of ASCII first: the estimate asks for every character.
  if (c > 0x20 && c < 0x85) return false;
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0) return true;
  // U+200B lies just past the range, so a zero-width space counts as part of a word.
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// A normal line is the face's own, as the line builder lays the text out.
double FaceLineHeight(u16string_view AFamily, double ASize) {
  // The size is held to 0..1000 before it is narrowed to float and handed to the face metrics.
  return NormalFaceLine(AFamily, static_cast<float>(std::clamp(ASize, 0.0, 1000.0))).Height();
}

// A block line height above 0 wins over the face's own. The result is at least 1, so a line keeps
// some height even with a zero font size.
double DefaultLineHeight(const THtmlLayoutBlock& b) {
  const double l = b.LineHeight > 0 ? b.LineHeight : FaceLineHeight(b.FontFamily, b.FontSize);
  return std::max(1.0, l);
}

// Keeps an estimate between 12 and the available width. The upper bound is raised to 12 as well,
// because std::clamp is undefined when its bounds cross: with 5 available the result is 12.
double LimitWidth(double w, double available) { return std::clamp(w, 12.0, std::max(12.0, available)); }

// Builds lines one at a time: Place adds a piece to the open line, and Finish closes it and
// appends one entry to each of the two vectors. Block, Widths and Heights must be set before the
// first call, since both methods dereference them without a check.
struct TLineBuilder {
  const THtmlLayoutBlock* Block = nullptr;
  const THtmlLayoutRun* Run = nullptr;
  double Available = 12;
  // True once the open line holds a piece or an indent. A wrap needs it, so a piece too wide for
  // an empty line is placed there instead of producing blank lines.
  bool HasContent = false;
  double Width = 0;
  double Height = 0;
  // Waits for the first piece of a line and is cleared by Finish, so the indent applies to the
  // first line alone.
  double PendingIndent = 0;
  // Width of a collapsed space seen but not yet placed. It joins the line with the next piece and
  // is dropped if that piece wraps, so it leaves no width at a line's end.
  double PendingSpace = 0;
  std::vector<float>* Widths = nullptr;
  std::vector<float>* Heights = nullptr;

  // Closes the open line and resets the state for the next one. A forced call records an empty
  // line too, with width 1 and the block's line height, which is how two preserved breaks in a row
  // leave a blank line.
  void Finish(bool AForced) {
    if (AForced || HasContent || Widths->empty()) {
      // An unwrapped or over-wide line may run past the box, but its recorded width is capped at
      // Available.
      Widths->push_back(static_cast<float>(std::min(Available, std::max(1.0, Width))));
      Heights->push_back(static_cast<float>(std::max(1.0, Height)));
    }
    PendingIndent = 0;
    Width = 0;
    PendingSpace = 0;
    HasContent = false;
    // The next line starts at the block's line height, and Place can only raise it.
    Height = DefaultLineHeight(*Block);
  }

  // Adds one unbreakable piece of width w and height h, wrapping first if it does not fit.
  void Place(double w, double h) {
    if (!HasContent) {
      Width = PendingIndent;
      HasContent = PendingIndent > 0.01;
    }
    // Either the block or the current run can forbid wrapping.
    const bool wrap = !Block->NoWrapText && !(Run && Run->NoWrapText);
    // With 100 available, a line at 60, a pending space of 4.48 and a word of 44.8 come to 109.28,
    // so the line closes at 60 and the word starts the next. Finish has then cleared the pending
    // space, so the step below adds nothing.
    if (wrap && HasContent && Width + PendingSpace + w > Available) Finish(false);
    if (PendingSpace > 0) {
      Width += PendingSpace;
      PendingSpace = 0;
      HasContent = true;
    }
    Width += w;
    // The tallest piece sets the height of the line.
    Height = std::max(Height, h);
    HasContent = true;
  }
};

// Estimated advance of one letter: a share of the font size plus letter spacing, but not under the
// floor. Negative spacing is ignored. Size 16 at 0.48 gives 7.68; size 8 gives 3.84 and is raised
// to a floor of 5.
double WordsAdvance(double fontSize, double letterSpacing, double factor, double floor) {
  return std::max(floor, factor * fontSize + std::max(0.0, letterSpacing));
}

// The largest font size of the block and its runs, 14 when none is set.
double LargestFontSize(const THtmlLayoutBlock& b) {
  double f = b.FontSize;
  for (const THtmlLayoutRun& r : b.Runs) f = std::max(f, static_cast<double>(r.FontSize));
  return f > 0 ? f : 14.0;
}

}  // namespace zef::html::detail_kernel_inline

namespace ki = zef::html::detail_kernel_inline;

// The kinds for which LayoutInlineLines produces lines. For the others it leaves both lists empty.
bool IsInlineTextBlock(const THtmlLayoutBlock& ABlock) {
  switch (ABlock.Kind) {
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem:
      return true;
    default:
      return false;
  }
}

// Weight is a rough letter count that stands in for measured text. An image or form control counts
// as 4 letters on top of any text in its run. The sum is kept in 64 bits and capped at INT32_MAX,
// so long content cannot overflow.
int32_t RunsContentWeight(const std::vector<THtmlLayoutRun>& ARuns) {
  int64_t w = 0;
  for (const THtmlLayoutRun& r : ARuns) {
    w += ki::TrimmedLength(r.Text);
    if (r.Kind == mlrImage || r.Kind == mlrFormControl) w += 4;
  }
  return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
}

// Markup weighs less than plain text because much of it is tags: 10 letters of text and 80 units
// of ContentHtml give 10 + 80 / 8 = 20, and an image URL raises that to 26.
int32_t CellContentWeight(const THtmlLayoutCell& ACell) {
  int64_t w = ki::TrimmedLength(ACell.Text) + ki::TrimmedLength(ACell.ContentHtml) / 8 +
              ki::TrimmedLength(ACell.NestedHtml) / 10 + RunsContentWeight(ACell.Runs);
  if (!TrimmedView(ACell.ImageUrl).empty()) w += 6;
  return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
}

// Sums everything a block may carry, whatever its kind. Rare must not be null, as it is read
// without a check here and throughout the sizing code.
int32_t BlockContentWeight(const THtmlLayoutBlock& ABlock) {
  int64_t w = ki::TrimmedLength(ABlock.Rare->MetaText) + ki::TrimmedLength(ABlock.Rare->MetaUrl) +
              ki::TrimmedLength(ABlock.NestedHtml) / 10 + RunsContentWeight(ABlock.Runs);
  for (const u16string& c : ABlock.Cells) w += ki::TrimmedLength(c);
  for (const THtmlLayoutCell& c : ABlock.CellItems) w += CellContentWeight(c);
  // A background image and the image kind share one bonus, so a block with both still gets 12.
  if (!TrimmedView(ABlock.BackgroundImageUrl).empty() || ABlock.Kind == mlbImage) w += 12;
  return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
}

// Text for a block that has no runs. MetaUrl is used only when MetaText is blank; cell texts
// follow, trimmed and joined by single spaces, with blank ones skipped. MetaText "Total" with
// cells "3" and " " gives "Total 3".
u16string BlockFallbackText(const THtmlLayoutBlock& ABlock) {
  u16string out(TrimmedView(ABlock.Rare->MetaText));
  if (out.empty()) out = u16string(TrimmedView(ABlock.Rare->MetaUrl));
  auto add = [&out](u16string_view piece) {
    piece = TrimmedView(piece);
    if (piece.empty()) return;
    if (!out.empty()) out += u' ';
    out += piece;
  };
  for (const u16string& c : ABlock.Cells) add(c);
  for (const THtmlLayoutCell& c : ABlock.CellItems) add(c.Text);
  return out;
}

// Length in UTF-16 units of the longest stretch without a tab, line feed, carriage return or
// space; 0 for blank text. Other spaces, such as the no-break space, count as letters here.
int32_t LongestWordLength(u16string_view AText) {
  int32_t best = 0, run = 0;
  for (const char16_t c : AText) {
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') {
      run = 0;
    } else {
      ++run;
      best = std::max(best, run);
    }
  }
  return best;
}

// Counts line feeds plus one, so empty text is one line and a text ending in a line feed has an
// empty last line.
int32_t CountTextLines(u16string_view AText) {
  return static_cast<int32_t>(std::count(AText.begin(), AText.end(), u'\n')) + 1;
}

// The run's own line height wins, then the block's. With neither, the taller of the block's line
// and the run's face line is used, so a small run does not shrink the line.
float RunLineHeight(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun) {
  if (ARun.LineHeight > 0) return ARun.LineHeight;
  if (ABlock.LineHeight > 0) return ABlock.LineHeight;
  // The block's strut stands on every line.
  const u16string_view family =
      ARun.FontFamily.empty() ? u16string_view(ABlock.FontFamily) : u16string_view(ARun.FontFamily);
  return static_cast<float>(std::max(ki::DefaultLineHeight(ABlock),
                                     ki::FaceLineHeight(family, ARun.FontSize > 0 ? ARun.FontSize : ABlock.FontSize)));
}

float RunCharAdvance(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun) {
  const double font = ARun.FontSize > 0 ? ARun.FontSize : ABlock.FontSize;
  // A run spacing within 0.01 of zero counts as not set and falls back to the block's.
  const double spacing = std::fabs(ARun.LetterSpacing) < 0.01 ? ABlock.Rare->LetterSpacing : ARun.LetterSpacing;
  // Size 16 without spacing gives 8.96; sizes under about 7.1 end at the minimum of 4.
  return static_cast<float>(std::max(4.0, 0.56 * font + std::max(0.0, spacing)));
}

// Fills the two lists in parallel, one width and one height per line, replacing what they held.
// Each run is cut into pieces with estimated widths and passed to the line builder, which decides
// the wraps. A text block yields at least one line, even when empty.
void LayoutInlineLines(const THtmlLayoutBlock& ABlock, float AWidth, std::vector<float>& ALineWidths,
                       std::vector<float>& ALineHeights) {
  ALineWidths.clear();
  ALineHeights.clear();
  if (!IsInlineTextBlock(ABlock)) return;
  ki::TLineBuilder lb;
  lb.Block = &ABlock;
  // A width that is not finite falls back to the minimum of 12.
  lb.Available = std::isfinite(AWidth) ? std::max(12.0, static_cast<double>(AWidth)) : 12.0;
  lb.Widths = &ALineWidths;
  lb.Heights = &ALineHeights;
  lb.PendingIndent = std::max(0.0, static_cast<double>(ABlock.Rare->TextIndent));
  lb.Height = ki::DefaultLineHeight(ABlock);
  const double W = lb.Available;

  THtmlLayoutRun made;
  const std::vector<THtmlLayoutRun>* runs = &ABlock.Runs;
  std::vector<THtmlLayoutRun> madeList;
  // Without runs, the fallback text becomes a single run with the block's own settings, so the
  // loop below handles both cases alike.
  if (ABlock.Runs.empty()) {
    made.Kind = mlrText;
    made.Text = BlockFallbackText(ABlock);
    made.FontSize = ABlock.FontSize;
    made.LineHeight = ABlock.LineHeight;
    made.LetterSpacing = ABlock.Rare->LetterSpacing;
    made.PreserveWhitespace = ABlock.PreserveWhitespace;
    made.PreserveLineBreaks = ABlock.PreserveLineBreaks;
    made.NoWrapText = ABlock.NoWrapText;
    made.WordBreakKind = ABlock.WordBreakKind;
    made.OverflowWrapKind = ABlock.OverflowWrapKind;
    madeList.push_back(std::move(made));
    runs = &madeList;
  }
  for (const THtmlLayoutRun& run : *runs) {
    lb.Run = &run;
    const double L = RunLineHeight(ABlock, run);
    const double A = RunCharAdvance(ABlock, run);
    // A space takes half a letter's advance, at least 2: at size 16 that is 4.48.
    const double S = std::max(2.0, 0.5 * A);
    if (run.Kind == mlrImage) {
      double w = run.Replaced->ImageWidth, h = run.Replaced->ImageHeight;
      // An image of unknown width takes two letters or the line height, whichever is larger.
      if (w <= 0) w = std::max(2 * A, L);
      // The image limits run in a fixed order, each working on the size left by the one before and
      // scaling the height along when it is known. On a 400 wide line, a 100 by 80 image at 50
      // percent becomes 200 by 160.
      if (run.Replaced->ImageWidthPercent > 0) {
        const double target = W * run.Replaced->ImageWidthPercent / 100.0;
        if (h > 0 && w > 0) h *= target / w;
        w = target;
      }
      if (run.Replaced->ImageMaxWidthPx > 0) {
        const double limit = run.Replaced->ImageMaxWidthPx;
        if (h > 0 && limit < w) h *= limit / w;
        w = std::min(w, limit);
      }
      if (run.Replaced->ImageMaxWidthPercent > 0) {
        const double limit = W * run.Replaced->ImageMaxWidthPercent / 100.0;
        if (h > 0 && w > limit) h *= limit / w;
        w = std::min(w, limit);
      }
      // The height limit comes last because the width steps change the height. With a limit of 80,
      // the 200 by 160 image ends at 100 by 80.
      if (run.Replaced->ImageMaxHeightPx > 0 && run.Replaced->ImageMaxHeightPx < h) {
        if (h > 0) w *= run.Replaced->ImageMaxHeightPx / h;
        h = run.Replaced->ImageMaxHeightPx;
      }
      lb.Place(w, std::max(L, h));
    } else if (run.Kind == mlrFormControl) {
      // Margins widen the piece, but negative ones are ignored.
      const double w = std::max(1.0, static_cast<double>(run.Replaced->FormControlWidth) +
                                         std::max(0.0f, run.Replaced->FormControlMarginLeft) +
                                         std::max(0.0f, run.Replaced->FormControlMarginRight));
      const double lineB = std::max(L, static_cast<double>(ABlock.LineHeight));
      // The control's box with margins competes with the line height plus an eighth of the space
      // the control leaves in it. A control 16 high on a line of 24 gives 24 + 8 / 8 = 25; one 30
      // high with margins of 2 and 2 gives 34.
      const double h = std::max(lineB + std::max(0.0, (lineB - run.Replaced->FormControlHeight) / 8.0),
                                static_cast<double>(run.Replaced->FormControlHeight) +
                                    std::max(0.0f, run.Replaced->FormControlMarginTop) +
                                    std::max(0.0f, run.Replaced->FormControlMarginBottom));
      lb.Place(w, h);
    } else if (!run.Text.empty()) {
      // For spaces, breaks and breaking inside words, a setting on either the block or the run is
      // enough.
      const bool preserveSpaces = ABlock.PreserveWhitespace || run.PreserveWhitespace;
      const bool preserveBreaks = ABlock.PreserveLineBreaks || run.PreserveLineBreaks;
      const bool breakAnywhere = run.WordBreakKind == mwbBreakAll || ABlock.WordBreakKind == mwbBreakAll ||
                                 run.OverflowWrapKind == mowAnywhere || run.OverflowWrapKind == mowBreakWord ||
                                 ABlock.OverflowWrapKind == mowAnywhere || ABlock.OverflowWrapKind == mowBreakWord;
      const u16string& t = run.Text;
      size_t i = 0;
      while (i < t.size()) {
        const char16_t c = t[i];
        // Carriage returns take no space, so a CR LF pair makes one break.
        if (c == u'\r') {
          ++i;
        } else if (c == u'\n' && preserveBreaks) {
          // Forced, so that an empty line between two breaks is kept.
          lb.Finish(true);
          ++i;
        } else if (ki::IsKernelWhiteSpace(c)) {
          // Preserved spaces are placed one by one and can wrap. Collapsed ones share a single
          // pending width, the largest rather than the sum, so three blanks take the room of one,
          // even across runs. A line feed that is not preserved arrives here as a blank.
          if (preserveSpaces) lb.Place(S, L);
          else lb.PendingSpace = std::max(lb.PendingSpace, S);
          ++i;
        } else if (breakAnywhere) {
          // Each UTF-16 unit is a piece of its own, so the line can wrap after any of them.
          lb.Place(A, L);
          ++i;
        } else {
          size_t j = i;
          while (j < t.size() && !ki::IsKernelWhiteSpace(t[j])) ++j;
          // A whole word is one piece: five letters at size 16 take 5 * 8.96 = 44.8.
          lb.Place(std::max(1.0, static_cast<double>(j - i) * A), L);
          i = j;
        }
      }
    }
  }
  lb.Run = nullptr;
  // Closes the last line. Text ending in a preserved break has already closed its line, so no
  // extra one is added, while a block without content still gets one.
  if (lb.HasContent || ALineWidths.empty()) lb.Finish(true);
}

// The left and right borders as the box draws them: its sides' own widths when any was given.
double HorizontalBorders(const THtmlLayoutBlock& B) {
  // Written as a negation so that NaN also gives 0. Without a positive BorderWidth the side widths
  // are not looked at.
  if (!(B.BorderWidth > 0)) return 0;
  const auto nn = [](float v) { return std::isfinite(v) ? std::max(0.0, static_cast<double>(v)) : 0.0; };
  // One positive width on any side, even top or bottom, makes the side widths replace BorderWidth:
  // with only left set to 3, the result is 3.
  if (std::any_of(B.Rare->BorderSideWidths.begin(), B.Rare->BorderSideWidths.end(), [](float w) { return w > 0; }))
    return nn(B.Rare->BorderSideWidths[hbeLeft]) + nn(B.Rare->BorderSideWidths[hbeRight]);
  // An empty edge set stands for all sides: a width of 2 gives 4, or 2 when the set holds the left
  // edge but not the right.
  double r = 0;
  for (const THtmlBorderEdge e : {hbeLeft, hbeRight})
    if (B.BorderEdges.Empty() || B.BorderEdges.Contains(e)) r += nn(B.BorderWidth);
  return r;
}

// The narrowest width that should still hold the longest word or widest item, chosen by block
// kind. The result is kept between 12 and the available width, so it can be smaller than the
// content needs; an available width that is not finite counts as 0 and gives 12.
float EstimateMinContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable) {
  const double avail = std::isfinite(AAvailable) ? AAvailable : 0.0;
  double r = 0;
  const THtmlLayoutBlock& b = ABlock;
  switch (b.Kind) {
    case mlbTableRow: {
      // The row takes its widest cell, not the sum of its cells.
      for (const THtmlLayoutCell& c : b.CellItems) {
        double w = std::max(0.0f, c.MinWidthPx);
        if (c.ImageWidth > 0) w = std::max(w, static_cast<double>(c.ImageWidth));
        u16string_view text = TrimmedView(c.Text);
        // Markup is consulted only when the cell has no text, and then the longest stretch without
        // blanks counts, tags included.
        if (text.empty()) text = TrimmedView(c.ContentHtml);
        if (text.empty()) text = TrimmedView(c.NestedHtml);
        const int32_t words = LongestWordLength(text);
        if (words > 0)
          w = std::max(w, words * ki::WordsAdvance(c.FontSize, c.LetterSpacing, 0.54, 4) + c.PaddingLeft +
                              c.PaddingRight + 2.0 * c.BorderWidth);
        r = std::max(r, w);
      }
      // A row with nothing to size takes an equal share for at most three columns: 600 available
      // and five columns give 200, with 120 as the lower bound before the final limit.
      if (r <= 0) r = std::max(120.0, avail / std::clamp(b.Table->TableColumnCount, 1, 3));
      break;
    }
    case mlbImage:
      // A given width wins, then a given height times the aspect ratio, then 160 or what is
      // available.
      if (b.Rare->MetaWidth > 0)
        r = b.Rare->MetaWidth;
      else if (b.Rare->MetaHeight > 0 && BlockAspectRatio(b) > 0)
        r = static_cast<double>(b.Rare->MetaHeight) * BlockAspectRatio(b);
      else r = std::min(avail, 160.0);
      break;
    case mlbRule:
      r = avail;
      break;
    case mlbButton:
      if (b.FormControlKind != hfckNone) {
        const double n = ki::TrimmedLength(b.Rare->MetaText);
        // A form control counts its whole label rather than its longest word, plus a fixed
        // allowance that is larger for a select.
        r = n * ki::WordsAdvance(b.FontSize, b.Rare->LetterSpacing, 0.48, 5) +
            (b.FormControlKind == hfckSelect ? 20 : 16);
      } else {
        // Other buttons may wrap between words, so the longest word counts, taken as at least four
        // letters.
        const double n = std::max(4, LongestWordLength(TrimmedView(b.Rare->MetaText)));
        // The extra allowance drops from 24 to 8 when the button has horizontal padding of its
        // own, since that padding is added too.
        r = n * ki::WordsAdvance(b.FontSize, b.Rare->LetterSpacing, 0.58, 5) +
            ((b.PaddingLeft > 0 || b.PaddingRight > 0) ? 8 : 24) + std::max(0.0f, b.PaddingLeft) +
            std::max(0.0f, b.PaddingRight) + HorizontalBorders(b);
      }
      break;
    case mlbContainer:
      if (!TrimmedView(b.NestedHtml).empty()) {
        const double n = std::max<size_t>(1, b.NestedHtml.size());
        // Grows with the square root of the markup's length, so long content does not demand a
        // matching width: 100 units give 7 * 10 + 84 = 154.
        r = std::max(72.0, std::min(avail, 7 * std::sqrt(n) + 84));
      } else {
        r = std::max(56.0, std::min(avail, 120.0));
      }
      break;
    default: {  // text kinds
      // The fallback text takes part even when there are runs.
      int32_t words = LongestWordLength(BlockFallbackText(b));
      for (const THtmlLayoutRun& run : b.Runs) {
        if (run.Kind == mlrText) {
          words = std::max(words, LongestWordLength(TrimmedView(run.Text)));
        } else if (run.Kind == mlrImage) {
          r = std::max(r, static_cast<double>(run.Replaced->ImageWidth));
        } else {
          r = std::max(r, static_cast<double>(run.Replaced->FormControlWidth) + std::max(0.0f, run.Replaced->FormControlMarginLeft) +
                              std::max(0.0f, run.Replaced->FormControlMarginRight));
        }
      }
      for (const THtmlLayoutCell& c : b.CellItems) words = std::max(words, LongestWordLength(TrimmedView(c.Text)));
      // Without any word, the square root of the weight serves as the word length: a lone image
      // run weighs 4 and counts as 2 letters.
      if (words <= 0)
        words = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(std::max(1, BlockContentWeight(b))))));
      // Images and controls compete with the longest word by maximum, since each can stand on a
      // line of its own.
      r = std::max(r, words * ki::WordsAdvance(b.FontSize, b.Rare->LetterSpacing, 0.56, 4) +
                          std::max(0.0f, b.Rare->TextIndent) +
                          SumBoxEdges(b.PaddingLeft, b.PaddingRight, b.BorderWidth));
      break;
    }
  }
  return static_cast<float>(ki::LimitWidth(r, avail));
}

// The width of a block's text runs on one line; 0 when it holds anything else or a break, or
// is too long to be one short line (a label, not a paragraph).
// Word by word and with the spacing after every letter, as the line breaker measures it:
// measured whole, a label with letter spacing comes out narrower and wraps. Negative when a part
// cannot be measured.
double LineTextWidth(std::u16string_view AText, uint8_t AStyles, std::u16string_view AFamily, float ASize,
                     float ALetterSpacing, float AWordSpacing) {
  double w = 0;
  size_t parts = 0;
  for (size_t at = 0; at < AText.size();) {
    // Cuts the text into alternating stretches of spaces and non-spaces. "ab cd" has three parts,
    // so a letter spacing of 1 adds 3 after the loop, and a word spacing of 2 adds 2 for its one
    // space.
    const bool space = AText[at] == u' ';
    size_t end = at;
    while (end < AText.size() && (AText[end] == u' ') == space) ++end;
    const double m = MeasureHtmlTextWidth(nullptr, AText.substr(at, end - at), AStyles, AFamily, ASize, ALetterSpacing);
    // One failed part makes the whole width unusable, and -1 keeps that apart from the 0 of empty
    // text.
    if (!std::isfinite(m) || m < 0) return -1;
    w += m;
    ++parts;
    at = end;
  }
  // Each part is measured with the spacing between its letters; the one after its last follows.
  if (std::isfinite(ALetterSpacing)) w += static_cast<double>(parts) * std::max(0.0f, ALetterSpacing);
  // Word spacing widens each space.
  if (AWordSpacing != 0 && std::isfinite(AWordSpacing))
    w += AWordSpacing *
         static_cast<double>(std::count_if(AText.begin(), AText.end(), [](char16_t c) { return c == u' ' || c == u'\u00A0'; }));
  return w;
}

// Returns 0 when the runs cannot be treated as one measured line, including when there are none.
// Callers must take 0 as a sign to use an estimate, not as a width.
double MeasuredSingleLineWidth(const THtmlLayoutBlock& ABlock) {
  constexpr size_t kMaxMeasuredUnits = 256;
  double w = 0;
  size_t units = 0;
  for (const THtmlLayoutRun& run : ABlock.Runs) {
    if (run.Kind != mlrText || run.IsStructuralBreak) return 0;
    // The limit covers all runs together, counted before the text transform.
    units += run.Text.size();
    if (units > kMaxMeasuredUnits) return 0;
    for (const char16_t c : run.Text)
      if (c == u'\n' || c == 0x2028) return 0;
    // Transformed before measuring, because capitals differ in width from small letters.
    const u16string t = ApplyHtmlTextTransform(run.Text, ABlock.TextTransform);
    const uint8_t styles = static_cast<uint8_t>((run.Bold ? 1 : 0) | HtmlFontWeightStyleBits(run) |
                                                (run.Italic ? 2 : 0));
    const float size = run.FontSize > 0 ? run.FontSize : 16;
    const double m = LineTextWidth(t, styles, run.FontFamily, size, run.LetterSpacing, run.Rare->WordSpacing);
    // Turns the failure value into this function's own 0, so a partly measured line is not
    // returned.
    if (m < 0) return 0;
    w += m;
  }
  // A little room for rounding, so that the measured line does not wrap.
  return w > 0 ? w + 0.5 : 0;
}

// Gives the measured widths of a one-line block with its indent, padding and borders: AMax for the
// whole line and AMin for the widest word. On false both are 0, since they are assigned only after
// every word has been measured.
bool MeasuredTextContentWidths(const THtmlLayoutBlock& ABlock, double& AMin, double& AMax) {
  AMin = AMax = 0;
  const double line = MeasuredSingleLineWidth(ABlock);
  if (line <= 0) return false;
  double widest = 0;
  for (const THtmlLayoutRun& run : ABlock.Runs) {
    const u16string t = ApplyHtmlTextTransform(run.Text, ABlock.TextTransform);
    const uint8_t styles = static_cast<uint8_t>((run.Bold ? 1 : 0) | (run.Italic ? 2 : 0));
    const float size = run.FontSize > 0 ? run.FontSize : 16;
    for (size_t at = 0; at < t.size();) {
      size_t end = at;
      while (end < t.size() && t[end] != u' ') ++end;
      if (end > at) {
        const double m = MeasureHtmlTextWidth(nullptr, std::u16string_view(t).substr(at, end - at), styles,
                                              run.FontFamily, size, run.LetterSpacing);
        if (!std::isfinite(m) || m < 0) return false;
        widest = std::max(widest, m + (end - at) * std::max(0.0f, run.LetterSpacing));
      }
      at = end + 1;
    }
  }
  const double edges = std::max(0.0f, ABlock.Rare->TextIndent) +
                       SumBoxEdges(ABlock.PaddingLeft, ABlock.PaddingRight, ABlock.BorderWidth);
  AMax = line + edges;
  // The minimum cannot pass the maximum. A line of 80.5, a widest word of 50 and edges of 10 give
  // AMin 60.5 and AMax 90.5.
  AMin = std::min(line, widest + 0.5) + edges;
  return true;
}

// The width a block would like to have, for shrink-to-fit sizing. It works by kind like the
// minimum estimate, but counts all the content on one line instead of the longest word, and ends
// with the same limits.
float EstimatePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailable) {
  const double avail = std::isfinite(AAvailable) ? AAvailable : 0.0;
  const THtmlLayoutBlock& b = ABlock;
  const double F = ki::LargestFontSize(b);
  double r = 0;
  THtmlLayoutBlockKind kind = b.Kind;
  // A row of one column or none takes the full width, as a rule does.
  if (kind == mlbTableRow && b.Table->TableColumnCount <= 1) kind = mlbRule;
  switch (kind) {
    case mlbTableRow:
      r = std::min(avail, std::max(120.0, avail / std::clamp(b.Table->TableColumnCount, 1, 3)));
      break;
    case mlbRule:
      r = avail;
      break;
    case mlbImage:
      // As in the minimum estimate, with one more step: a height without a ratio assumes a width
      // of 1.4 times that height if it fits, so a height of 100 gives 140.
      if (b.Rare->MetaWidth > 0)
        r = b.Rare->MetaWidth;
      else if (b.Rare->MetaHeight > 0 && BlockAspectRatio(b) > 0)
        r = static_cast<double>(b.Rare->MetaHeight) * BlockAspectRatio(b);
      else if (b.Rare->MetaHeight > 0 && 1.4 * b.Rare->MetaHeight <= avail)
        r = 1.4 * b.Rare->MetaHeight;
      else r = std::min(avail, 160.0);
      break;
    case mlbButton:
      if (b.FormControlKind != hfckNone) {
        const double n = ki::TrimmedLength(b.Rare->MetaText);
        r = n * ki::WordsAdvance(F, b.Rare->LetterSpacing, 0.48, 5) + (b.FormControlKind == hfckSelect ? 20 : 16);
      } else {
        const u16string t = ApplyHtmlTextTransform(TrimmedView(b.Rare->MetaText), b.TextTransform);
        const double n = std::max<size_t>(4, t.size());
        // Bold capitals are wider, so they get a larger share of the font size.
        const double advance = (b.Bold && b.TextTransform == mttUppercase)
                                   ? ki::WordsAdvance(F, b.Rare->LetterSpacing, 0.62, 5)
                                   : ki::WordsAdvance(F, b.Rare->LetterSpacing, 0.48, 5);
        const uint8_t styles = static_cast<uint8_t>((b.Bold ? 1 : 0) | HtmlFontWeightStyleBits(b) | (b.Italic ? 2 : 0));
        const double m =
            LineTextWidth(t, styles, b.FontFamily, static_cast<float>(F), b.Rare->LetterSpacing, b.Rare->WordSpacing);
        // Shrink to fit: the measured label and the box's edges, as a browser sizes an inline
        // block; the count of letters only when nothing could be measured.
        const double label = std::isfinite(m) && m > 0 ? m : n * advance + 2;
        r = label + std::max(0.0f, b.PaddingLeft) + std::max(0.0f, b.PaddingRight) + HorizontalBorders(b);
      }
      break;
    case mlbContainer: {
      double base = 80;
      if (!TrimmedView(b.NestedHtml).empty()) {
        const double n = std::max<size_t>(1, b.NestedHtml.size());
        // The growing part stops at 220: 100 units of markup give 100 + 96 = 196, and from 484
        // units on the base stays at 316.
        base = std::min(220.0, 10 * std::sqrt(n)) + 96;
      }
      r = std::min(avail, std::max(72.0, base));
      break;
    }
    default: {
      const double advance = ki::WordsAdvance(F, b.Rare->LetterSpacing, 0.48, 4);
      // Takes the whole weight as letters on one line: 20 letters at size 16 make 153.6 before
      // indent and edges.
      r = std::max(1, BlockContentWeight(b)) * advance + std::max(0.0f, b.Rare->TextIndent) +
          SumBoxEdges(b.PaddingLeft, b.PaddingRight, b.BorderWidth);
      // An inline block of one line of text shrinks to its measured text, as a browser sizes it:
      // the count of letters may fall short of it and wrap the label.
      if (const double m = b.IsInlineBlock ? MeasuredSingleLineWidth(b) : 0; m > 0)
        r = m + std::max(0.0f, b.Rare->TextIndent) + SumBoxEdges(b.PaddingLeft, b.PaddingRight, b.BorderWidth);
      // The weight already counted each control as 4 letters, so that share is taken off its real
      // width: at an advance of 7.68, a control 100 wide adds 69.28. A block with a control is not
      // measured as a single line, so the weight is in the sum here.
      for (const THtmlLayoutRun& run : b.Runs)
        if (run.Kind == mlrFormControl)
          r += std::max(0.0, static_cast<double>(run.Replaced->FormControlWidth) + std::max(0.0f, run.Replaced->FormControlMarginLeft) +
                                 std::max(0.0f, run.Replaced->FormControlMarginRight) - 4 * advance);
      break;
    }
  }
  return static_cast<float>(ki::LimitWidth(r, avail));
}

float EstimateMaxContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable) {
  // The preferred estimate uses a smaller letter advance than the minimum one, so a single long
  // word could come out narrower than its own minimum: ten letters at size 16 give 76.8 against
  // 89.6. Taking the larger keeps the maximum from falling below the minimum.
  return std::max(EstimatePreferredWidth(ABlock, std::max(32.0f, AAvailable)), EstimateMinContentWidth(ABlock, AAvailable));
}

// A percentage limit goes before a pixel limit, and the available width serves when neither is
// positive. The result is at least 12.
float FitContentLimit(const THtmlIntrinsicSizeSpec& ASpec, float AAvailable) {
  if (ASpec.HasPercentLimit && ASpec.LimitPercent > 0)
    return static_cast<float>(std::max(12.0, static_cast<double>(AAvailable) * ASpec.LimitPercent * 0.01));
  if (ASpec.LimitPx > 0) return std::max(12.0f, ASpec.LimitPx);
  return std::max(12.0f, AAvailable);
}

float ResolveIntrinsicWidth(const THtmlLayoutBlock& ABlock, const THtmlIntrinsicSizeSpec& ASpec, float AAvailable) {
  switch (ASpec.Kind) {
    case misMinContent:
      return EstimateMinContentWidth(ABlock, AAvailable);
    case misMaxContent:
      return EstimateMaxContentWidth(ABlock, AAvailable);
    case misFitContent:
      // The limit applies between the two content widths: with a minimum of 60 and a maximum of
      // 400, a limit of 150 gives 150, one of 30 gives 60 and one of 500 gives 400.
      return std::min(EstimateMaxContentWidth(ABlock, AAvailable),
                      std::max(EstimateMinContentWidth(ABlock, AAvailable), FitContentLimit(ASpec, AAvailable)));
    default:
      return EstimatePreferredWidth(ABlock, AAvailable);
  }
}

float ResolveIntrinsicHeight(const THtmlIntrinsicSizeSpec&, float AContentHeight, float) {
  // The content height is used as it is, but at least 1, and 1 when it is not finite.
  return std::isfinite(AContentHeight) ? std::max(1.0f, AContentHeight) : 1.0f;
}

bool HasWidthConstraints(const THtmlLayoutBlock& b) {
  return b.Rare->WidthIntrinsicSize.Kind != misNone || b.Rare->MinWidthIntrinsicSize.Kind != misNone ||
         b.Rare->MaxWidthIntrinsicSize.Kind != misNone || b.WidthPx > 0 || b.WidthPercent > 0 ||
         b.Rare->MinWidthPx > 0 || b.Rare->MinWidthPercent > 0 || b.MaxWidthPx > 0 || b.Rare->MaxWidthPercent > 0;
}

// A positive maximum height counts as explicit too, provided its flag is set.
bool HasExplicitHeight(const THtmlLayoutBlock& b) {
  return b.HeightPx > 0 || (b.HasMaxHeightPx && b.Rare->MaxHeightPx > 0);
}

// Width divided by height, or 0 when no usable ratio is given, which callers test for. Sides up to
// 0.001 are refused, which also avoids dividing by zero; 16 to 9 gives about 1.78.
float BlockAspectRatio(const THtmlLayoutBlock& b) {
  const THtmlLayoutRareFields& r = *b.Rare;
  if (r.HasAspectRatio && r.AspectRatioWidth > 0.001f && r.AspectRatioHeight > 0.001f)
    return static_cast<float>(static_cast<double>(r.AspectRatioWidth) / r.AspectRatioHeight);
  return 0;
}

// Settles the final width in three steps: a starting width, then the minimums, then the maximums.
// The order matters, because the default maximum is taken from the width already raised by the
// minimums.
float ResolveUsedWidth(const THtmlLayoutBlock& ABlock, bool APreferContentWidth, float AAvailable) {
  const THtmlLayoutBlock& b = ABlock;
  // A length that is not finite counts as not given; "> 0" already refuses NaN.
  const double A = std::isfinite(AAvailable) ? std::max(32.0f, AAvailable) : 32.0;
  const float fa = static_cast<float>(A);
  auto given = [](float v) { return v > 0 && std::isfinite(v); };
  double w;
  // The first source that applies wins: pixels, percentage, intrinsic size, content estimate for
  // inline blocks or on request, and otherwise the full available width.
  if (given(b.WidthPx)) w = b.WidthPx;
  else if (given(b.WidthPercent)) w = A * b.WidthPercent * 0.01;
  else if (b.Rare->WidthIntrinsicSize.Kind != misNone) w = ResolveIntrinsicWidth(b, b.Rare->WidthIntrinsicSize, fa);
  else if (APreferContentWidth || b.IsInlineBlock) w = EstimatePreferredWidth(b, fa);
  else w = A;
  // The largest of the given minimums counts.
  double mn = 0;
  if (b.Rare->MinWidthIntrinsicSize.Kind != misNone)
    mn = std::max(0.0f, ResolveIntrinsicWidth(b, b.Rare->MinWidthIntrinsicSize, fa));
  if (given(b.Rare->MinWidthPx)) mn = std::max(mn, static_cast<double>(b.Rare->MinWidthPx));
  if (given(b.Rare->MinWidthPercent)) mn = std::max(mn, A * b.Rare->MinWidthPercent * 0.01);
  if (mn > 0) w = std::max(w, mn);
  // Starts at the larger of the available and the wanted width, so a block without a maximum may
  // overflow: 500 pixels asked for in 300 stays 500. The given maximums then lower it, and the
  // smallest counts.
  double mx = std::max(A, w);
  if (b.Rare->MaxWidthIntrinsicSize.Kind != misNone)
    mx = std::min(mx, static_cast<double>(ResolveIntrinsicWidth(b, b.Rare->MaxWidthIntrinsicSize, fa)));
  if (given(b.MaxWidthPx)) mx = std::min(mx, static_cast<double>(b.MaxWidthPx));
  if (given(b.Rare->MaxWidthPercent)) mx = std::min(mx, A * b.Rare->MaxWidthPercent * 0.01);
  // The upper bound is raised to 12 if needed, so the clamp stays valid under a tiny maximum.
  return static_cast<float>(std::clamp(w, 12.0, std::max(12.0, mx)));
}
