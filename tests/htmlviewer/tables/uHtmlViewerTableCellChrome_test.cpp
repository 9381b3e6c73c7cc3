/*
 * Checks when a table cell is painted with button-like chrome, and where that chrome's box and
 * paddings end up. A fake context supplies text, white space and width answers by simple fixed
 * rules, so the expected coordinates can be worked out by hand. One builder makes a three-cell row
 * for the question whether chrome is drawn, another a single linked cell for the geometry. The
 * tables of cases start from a fresh copy of these and alter it through a callback before calling
 * the code under test. A last test looks for visual element tags in raw HTML.
 */
#include <gtest/gtest.h>

#include <functional>

#include "htmlviewer/tables/uHtmlViewerTableCellChrome.h"

namespace {

// Every character is 10 px wide; a cell is a compact action cell when it carries a link.
class TFakeChromeContext : public IHtmlTableCellChromeContext {
 public:
  // The cell's own text wins; the runs are joined only when it is empty.
  std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) override {
    if (!ACell.Text.empty()) return ACell.Text;
    std::u16string text;
    for (const THtmlLayoutRun& run : ACell.Runs) text += run.Text;
    return text;
  }
  // The no-break space 0xA0 counts as white space too, so a cell holding nothing else has no
  // meaningful text.
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) override {
    for (char16_t c : AText)
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != 0xA0) return true;
    return false;
  }
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return !ACell.LinkHref.empty(); }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  // The font arguments are ignored, so a label's width depends on its length alone: "abc" gives 30
  // at any font size.
  float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles, const std::u16string&, float,
                         float) override {
    return 10.0f * static_cast<float>(AText.size());
  }
};

constexpr TAlphaColor kChromeBlue = 0xFF1A73E8;

// Parallel vectors: index i in each describes the same cell, so they must grow together.
struct TChromeRow {
  std::vector<TRectF> Rects;
  std::vector<THtmlPaintTableCellMeta> Metas;
  std::vector<THtmlLayoutCell> Cells;
};

// Spacer | call-to-action | spacer in one row; the spacers are AWidth wide in AColor.
TChromeRow CtaBetweenSpacers(float AWidth, TAlphaColor AColor) {
  TChromeRow row;
  const float widths[] = {AWidth, 160, AWidth};
  float x = 0;
  // With AWidth 20 the rectangles run 0–20, 20–180 and 180–200, touching without gaps.
  for (int32_t i = 0; i < 3; ++i) {
    row.Rects.push_back(TRectF{x, 0, x + widths[i], 40});
    x += widths[i];
    THtmlPaintTableCellMeta meta;
    meta.ColumnIndex = i;
    meta.CellIndex = i;
    row.Metas.push_back(meta);
    THtmlLayoutCell cell;
    // The middle cell keeps the blue whatever AColor is, so passing kChromeBlue makes all three
    // cells one coloured strip.
    cell.BackgroundColor = i == 1 ? kChromeBlue : AColor;
    row.Cells.push_back(cell);
  }
  row.Cells[1].SectionKind = mlsCta;
  // The link is what makes the fake context report this cell as a compact action cell.
  row.Cells[1].LinkHref = u"https://example.org/buy";
  row.Cells[1].Text = u"Buy now";
  return row;
}

TEST(HtmlTableCellChrome, SpacerNeighboursOfTheSameColourSuppressChrome) {
  TFakeChromeContext context;
  struct Case {
    const char* Name;
    float Width;
    TAlphaColor Color;
    std::function<void(THtmlLayoutCell&)> Change;
    bool Chrome;
  };
  const auto none = [](THtmlLayoutCell&) {};
  const Case cases[] = {
      {"blue 20 px spacers", 20, kChromeBlue, none, false},
      {"spacers only hold white space", 20, kChromeBlue, [](THtmlLayoutCell& c) { c.Text = u" \t\r\n "; }, false},
      {"spacers 40 px wide", 40, kChromeBlue, none, true},
      {"spacers in another colour", 20, 0xFFFFFFFF, none, true},
      {"spacers without colour", 20, 0, none, true},
      {"spacers hold an image", 20, kChromeBlue, [](THtmlLayoutCell& c) { c.ImageUrl = u"a.png"; }, true},
      {"spacers hold an input", 20, kChromeBlue, [](THtmlLayoutCell& c) { c.ContentHtml = u"<INPUT type=text>"; }, true},
      {"spacers hold text", 20, kChromeBlue, [](THtmlLayoutCell& c) { c.Text = u"x"; }, true},
  };
  for (const Case& c : cases) {
    TChromeRow row = CtaBetweenSpacers(c.Width, c.Color);
    // Both spacers get the same change, so neither side is left as a plain neighbour of the same
    // colour.
    c.Change(row.Cells[0]);
    c.Change(row.Cells[2]);
    EXPECT_EQ(ShouldDrawTableCellChrome(&context, row.Metas[1], 1, row.Rects, row.Metas, row.Cells), c.Chrome)
        << c.Name;
  }
  // A spacer in another row, or one standing for a spanning cell, is no neighbour.
  TChromeRow row = CtaBetweenSpacers(20, kChromeBlue);
  // Unaltered, this row is the first case above, which draws no chrome. Each side is ruled out for
  // a different reason, and the true result needs both to be.
  row.Metas[0].RowIndex = 1;
  row.Metas[2].IsSpanContinuation = true;
  EXPECT_TRUE(ShouldDrawTableCellChrome(&context, row.Metas[1], 1, row.Rects, row.Metas, row.Cells));
  // Bad indexes and no context never draw chrome.
  EXPECT_FALSE(ShouldDrawTableCellChrome(&context, row.Metas[1], -1, row.Rects, row.Metas, row.Cells));
  // Three cells make 3 the first index past the end; the meta passed along is still a valid one.
  EXPECT_FALSE(ShouldDrawTableCellChrome(&context, row.Metas[1], 3, row.Rects, row.Metas, row.Cells));
  EXPECT_FALSE(ShouldDrawTableCellChrome(nullptr, row.Metas[1], 1, row.Rects, row.Metas, row.Cells));
  // A cell without any action look is no candidate even with a link.
  THtmlLayoutCell plain;
  plain.LinkHref = u"https://example.org";
  EXPECT_FALSE(IsTableCellChromeCandidate(&context, plain));
  // The fake already calls this linked cell compact, yet it qualifies only once centred, with 28
  // as the largest font size accepted.
  plain.Align = mtaCenter;
  plain.FontSize = 28;
  EXPECT_TRUE(IsTableCellChromeCandidate(&context, plain));
  plain.FontSize = 29;
  EXPECT_FALSE(IsTableCellChromeCandidate(&context, plain));
}

// The cell paddings 7, -3, 50 and 2 differ from the chrome paddings 10 and 4, so a result shows
// which set was used. The negative top one tells raw paddings from clamped ones.
THtmlLayoutCell InlineChromeCell() {
  THtmlLayoutCell cell;
  cell.HasInlineChrome = true;
  cell.LinkHref = u"https://example.org";
  cell.InlineChromePaddingLeft = 10;
  cell.InlineChromePaddingRight = 10;
  cell.InlineChromePaddingTop = 4;
  cell.InlineChromePaddingBottom = 4;
  cell.FontSize = 16;
  cell.PaddingLeft = 7;
  cell.PaddingTop = -3;
  cell.PaddingRight = 50;
  cell.PaddingBottom = 2;
  return cell;
}

TEST(HtmlTableCellChrome, ChromeBoxWidthPlaceAndPaddings) {
  TFakeChromeContext context;
  const TRectF cellRect{100, 50, 400, 150};  // 300 × 100
  struct Case {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    TRectF Box;
    float Pads[4];  // left, top, right, bottom
  };
  const Case cases[] = {
      // label "abc" is 30 wide + 10 + 10 = 50, raised to the minimum 72; height 18 (the normal
      // line of 16 px text) + 4 + 4.
      {"minimum width, centred", [](THtmlLayoutCell& c) { c.InlineChromeAlign = mtaCenter; },
       {214, 50, 286, 76}, {10, 4, 10, 4}},
      {"left", [](THtmlLayoutCell& c) { c.InlineChromeAlign = mtaLeft; }, {100, 50, 172, 76}, {10, 4, 10, 4}},
      {"auto follows the cell's right align",
       [](THtmlLayoutCell& c) {
         // The right edge stays at 400 and the minimum width 72 puts the left one at 328.
         c.InlineChromeAlign = mtaAuto;
         c.Align = mtaRight;
       },
       {328, 50, 400, 76}, {10, 4, 10, 4}},
      {"explicit width beyond the cell is kept", [](THtmlLayoutCell& c) { c.InlineChromeWidthPx = 500; },
       {100, 50, 600, 76}, {10, 4, 10, 4}},
      {"explicit width just beyond the cell is capped", [](THtmlLayoutCell& c) { c.InlineChromeWidthPx = 300.4f; },
       {100, 50, 400, 76}, {10, 4, 10, 4}},
      {"percent of the inset work area",
       [](THtmlLayoutCell& c) {
         // The insets leave 300 - 20 - 80 = 200, half of which is 100, so the box runs from 120 to
         // 220. Its top moves down by 10 to 60.
         c.InlineChromeWidthPercent = 50;
         c.InlineChromeOuterInsetLeft = 20;
         c.InlineChromeOuterInsetTop = 10;
         c.InlineChromeOuterInsetRight = 80;
       },
       {120, 60, 220, 86}, {10, 4, 10, 4}},
      {"borders widen the box and the paddings",
       [](THtmlLayoutCell& c) {
         // Left takes its own side width 30, the other sides fall back to 2. Paddings become 10 +
         // 30 = 40 on the left and 10 + 2 = 12 on the right; with the 30 wide label that makes 82.
         // The declared height 60 exceeds the content's and sets the bottom at 110.
         c.BorderWidth = 2;
         c.BorderEdges = THtmlBorderEdges{}.Include(hbeLeft).Include(hbeTop).Include(hbeRight).Include(hbeBottom);
         c.BorderSideWidths[hbeLeft] = 30;
         c.HeightPx = 60;
       },
       {100, 50, 182, 110}, {40, 6, 12, 6}},
      {"cell surface keeps the cell rectangle", [](THtmlLayoutCell& c) { c.InlineChromeUsesCellSurface = true; },
       {100, 50, 400, 150}, {10, 4, 10, 4}},
      {"no inline chrome: own rectangle, paddings clamped at 0",
       [](THtmlLayoutCell& c) {
         // The left border of 3 is not added here: the left padding stays 7, while the top one
         // rises from -3 to 0.
         c.HasInlineChrome = false;
         c.SectionKind = mlsCta;
         c.BorderWidth = 3;
         c.BorderEdges = THtmlBorderEdges{}.Include(hbeLeft);
       },
       {100, 50, 400, 150}, {7, 0, 50, 2}},
      {"no label: raw paddings", [](THtmlLayoutCell& c) { c.Text.clear(); }, {100, 50, 400, 150}, {7, -3, 50, 2}},
      {"no candidate: raw paddings",
       [](THtmlLayoutCell& c) {
         // The link has to go as well as the inline chrome for the cell to stop being a candidate.
         c.HasInlineChrome = false;
         c.LinkHref.clear();
       },
       {100, 50, 400, 150}, {7, -3, 50, 2}},
  };
  for (const Case& c : cases) {
    THtmlLayoutCell cell = InlineChromeCell();
    // Set before the change runs, so that a case can clear the label again.
    cell.Text = u"abc";
    c.Change(cell);
    float pads[4] = {};
    // The label arrives wrapped in white space that must not be measured: six characters would
    // give 60 + 20 = 80 instead of the minimum 72. With the text cleared only white space remains,
    // which counts as no label.
    const TRectF box =
        ResolveTableCellChromeBox(&context, cellRect, u"  " + cell.Text + u"\n", cell, pads[0], pads[1], pads[2],
                                  pads[3]);
    EXPECT_FLOAT_EQ(box.Left, c.Box.Left) << c.Name;
    EXPECT_FLOAT_EQ(box.Top, c.Box.Top) << c.Name;
    EXPECT_FLOAT_EQ(box.Right, c.Box.Right) << c.Name;
    EXPECT_FLOAT_EQ(box.Bottom, c.Box.Bottom) << c.Name;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(pads[i], c.Pads[i]) << c.Name << " padding " << i;
  }
}

TEST(HtmlTableCellChrome, VisualElementTagsAreFoundInAnyCase) {
  EXPECT_TRUE(HtmlHasVisualElementTag(u"<p>x</p><IMG src=a>"));
  EXPECT_TRUE(HtmlHasVisualElementTag(u"<Svg/>"));
  EXPECT_TRUE(HtmlHasVisualElementTag(u"<hr>"));
  // The words stand as text between tags, so matching the bare names would wrongly succeed here.
  EXPECT_FALSE(HtmlHasVisualElementTag(u"<p>image</p><span>input</span>"));
  EXPECT_FALSE(HtmlHasVisualElementTag(u""));
}

}  // namespace
