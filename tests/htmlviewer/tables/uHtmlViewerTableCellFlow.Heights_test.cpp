// Cell heights from the flow: insets, the 2 px allowance, spacers, the bitmap variant, declared
// heights, inline chrome borders and the measure cache; and the placement of a cell's content.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/htmlviewer/HtmlTableTestSupport.h"
#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"

namespace uHtmlViewerTableCellHeight_test {

using zef::test::html::TFakeCellFlowContext;

THtmlLayoutCell TextCell(const std::u16string& AText, bool APresentation = false) {
  THtmlLayoutCell c;
  c.Text = AText;
  c.FontSize = 13;
  c.TableIsPresentation = APresentation;
  return c;
}

// A non-null stand-in: the flow code only hands bitmaps on.
const TBitmap* SomeBitmap() { return reinterpret_cast<const TBitmap*>(&SomeBitmap); }

TEST(HtmlTableCellHeight, HeightsByRule) {
  struct TCase {
    const char* Name;
    THtmlLayoutCell Cell;
    float FlowHeight;  // the fake's height of a text or nested block
    float Plain, WithBitmap;
  };
  THtmlLayoutCell padded = TextCell(u"Text");
  padded.PaddingTop = padded.PaddingBottom = 5;
  THtmlLayoutCell paddedPres = padded;
  paddedPres.TableIsPresentation = true;
  THtmlLayoutCell declared = TextCell(u"Text", true);
  declared.HeightPx = 50;
  THtmlLayoutCell image;  // one 100 px image with a 120 px line
  image.ImageUrl = u"a.png";
  image.ImageHeight = 100;
  image.LineHeight = 120;
  image.FontSize = 13;
  THtmlLayoutCell emptyPres = THtmlLayoutCell{};
  emptyPres.TableIsPresentation = true;
  emptyPres.FontSize = 13;
  THtmlLayoutCell coloured = THtmlLayoutCell{};
  coloured.BackgroundColor = 0xFFFF0000;
  THtmlLayoutCell percent = TextCell(u"Text");
  percent.PaddingTopPercent = 10;  // of the 200 px width
  const TCase cases[] = {
      {"ordinary text", padded, 16, 26, 26},
      {"presentation text", paddedPres, 16, 26, 26},
      {"declared height above the flow", declared, 30, 50, 50},
      {"flow above the declared height", declared, 80, 80, 80},
      {"image with a line height", image, 16, 120, 120},
      {"empty ordinary cell", THtmlLayoutCell{}, 16, 0, 20},
      {"empty presentation cell", emptyPres, 16, 0, 0},
      {"empty cell with a background", coloured, 16, 0, 20},
      {"percent padding resolved at the width", percent, 16, 36, 36},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ctx = std::make_shared<TFakeCellFlowContext>();
    ctx->TextHeight = c.FlowHeight;
    EXPECT_EQ(MeasureTableCellHeight(ctx, c.Cell, 200), c.Plain);
    EXPECT_EQ(MeasureTableCellHeightWithBitmap(ctx, c.Cell, SomeBitmap(), 200), c.WithBitmap);
  }
}

TEST(HtmlTableCellHeight, SpacersAreAnsweredUncached) {
  auto ctx = std::make_shared<TFakeCellFlowContext>();
  THtmlLayoutCell spacer;
  spacer.TableIsPresentation = true;
  spacer.FontSize = 1;
  spacer.Text = u"\u00A0";
  THtmlLayoutCell explicitSpacer;
  explicitSpacer.HeightPx = 10;
  explicitSpacer.PaddingTop = 4;
  explicitSpacer.PaddingBottom = 8;
  EXPECT_EQ(MeasureTableCellHeight(ctx, spacer, 200), 0);
  EXPECT_EQ(MeasureTableCellHeight(ctx, explicitSpacer, 200), 12);
  EXPECT_EQ(MeasureTableCellHeightWithBitmap(ctx, explicitSpacer, SomeBitmap(), 200), 12);
  EXPECT_EQ(ctx->KeyBuilds, 0u);
  EXPECT_EQ(ctx->CacheStores, 0u);
}

TEST(HtmlTableCellHeight, TheSecondAskComesFromTheMeasureCache) {
  auto ctx = std::make_shared<TFakeCellFlowContext>();
  THtmlLayoutCell cell = TextCell(u"Text");
  EXPECT_EQ(MeasureTableCellHeight(ctx, cell, 200), 16);
  ctx->TextHeight = 99;  // a new flow would say otherwise
  EXPECT_EQ(MeasureTableCellHeight(ctx, cell, 200), 16);
  EXPECT_EQ(ctx->ParagraphMeasures, 1u);
  EXPECT_EQ(ctx->CacheStores, 1u);
  EXPECT_EQ(MeasureTableCellHeight(nullptr, cell, 200), 0);
}

TEST(HtmlTableCellHeight, InlineChromeInsetsAndBorderSides) {
  auto ctx = std::make_shared<TFakeCellFlowContext>();
  THtmlLayoutCell cell = TextCell(u"Buy now");
  cell.HasInlineChrome = true;
  cell.PaddingTop = cell.PaddingBottom = 50;  // replaced by the chrome's insets
  cell.InlineChromePaddingTop = cell.InlineChromePaddingBottom = 6;
  cell.InlineChromeOuterInsetTop = 3;
  cell.InlineChromeOuterInsetBottom = 1;
  cell.BorderWidth = 2;
  cell.BorderEdges.Include(hbeTop);
  EXPECT_EQ(ResolveCellBorderSideWidth(cell, hbeTop), 2);     // side width 0: the border width
  EXPECT_EQ(ResolveCellBorderSideWidth(cell, hbeBottom), 0);  // not an edge of the cell
  cell.BorderSideWidths[hbeTop] = 4;
  EXPECT_EQ(ResolveCellBorderSideWidth(cell, hbeTop), 4);
  // 16 + (3 + 6 + 4) + (1 + 6 + 0)
  EXPECT_EQ(MeasureTableCellHeight(ctx, cell, 200), 36);
  cell.HeightPx = 60;  // the outer insets and the declared height
  cell.Text = u"Buy later";
  EXPECT_EQ(MeasureTableCellHeightWithBitmap(ctx, cell, SomeBitmap(), 200), 64);
}

// ---- Content placement ----

TEST(HtmlTableCellContent, PaddingsGiveWayToOneLine) {
  auto ctx = std::make_shared<TFakeCellFlowContext>();
  THtmlLayoutCell cell;
  cell.FontSize = 20;
  cell.PaddingTop = cell.PaddingBottom = 20;
  cell.Text = u"Hi";
  THtmlPreparedTableCellContent p;
  // The line kept free is the content's measured height (16 px here), not more than the
  // larger of 18 and 1.5 x the font size: 24 px of room for 40 px of paddings.
  ASSERT_TRUE(PrepareTableCellContent(ctx, cell, u"", TRectF{0, 0, 200, 40}, nullptr, p));
  EXPECT_EQ(p.InnerRect.Top, 12);
  EXPECT_EQ(p.InnerRect.Bottom, 28);
  ASSERT_EQ(p.Fragments.size(), 1u);
  EXPECT_EQ(p.Fragments[0].Text, u"Hi");
  EXPECT_EQ(p.Fragments[0].Rect.Top, 12);
  EXPECT_EQ(p.FlowFragments.size(), 1u);
  // A row as tall as its paddings and content keeps the paddings.
  ASSERT_TRUE(PrepareTableCellContent(ctx, cell, u"", TRectF{0, 0, 200, 56}, nullptr, p));
  EXPECT_EQ(p.InnerRect.Top, 20);
  EXPECT_EQ(p.InnerRect.Bottom, 36);

  cell.Text.clear();  // nothing to show: the paddings stay and nothing fits
  EXPECT_FALSE(PrepareTableCellContent(ctx, cell, u"", TRectF{0, 0, 200, 40}, nullptr, p));
  EXPECT_EQ(p.InnerRect.Height(), 0);
  EXPECT_TRUE(p.Fragments.empty());

  cell.Text = u"Shop";
  cell.SectionKind = mlsCta;  // the line is 1.8 × 20, but the content is 16 px high
  cell.PaddingTop = 30;
  cell.PaddingBottom = 10;
  ASSERT_TRUE(PrepareTableCellContent(ctx, cell, u"", TRectF{0, 0, 200, 40}, nullptr, p));
  EXPECT_FLOAT_EQ(p.InnerRect.Height(), 16);
  EXPECT_FLOAT_EQ(p.InnerRect.Top, 18);

  // Paddings that take the whole width leave the content no room, yet it shows from the left
  // padding on, overflowing to the right as a browser paints it.
  cell.PaddingLeft = 120;
  cell.PaddingRight = 80;
  ASSERT_TRUE(PrepareTableCellContent(ctx, cell, u"", TRectF{0, 0, 200, 40}, nullptr, p));
  EXPECT_FLOAT_EQ(p.InnerRect.Left, 120);
  ASSERT_EQ(p.Fragments.size(), 1u);
  EXPECT_EQ(p.Fragments[0].Text, u"Shop");
  EXPECT_FLOAT_EQ(p.Fragments[0].Rect.Left, 120);
}

TEST(HtmlTableCellContent, TextRectangles) {
  struct TCase {
    const char* Name;
    float InnerWidth, MaxWidth, Indent;
    THtmlTextAlign Align;
    float Left, Right;  // relative to the inner rectangle
    bool Block = false;
  };
  const TCase cases[] = {
      {"spans the inner rectangle", 100, 0, 0, mtaLeft, 0, 100},
      {"a block centred at its maximum width", 100, 60, 0, mtaCenter, 20, 80, true},
      {"a block right at its maximum width", 100, 60, 0, mtaRight, 40, 100, true},
      {"a cell's maximum width leaves its text the column", 100, 60, 0, mtaCenter, 0, 100},
      {"too narrow: cut at the right edge", 30, 0, 0, mtaLeft, 0, 30},
      {"too narrow and centred", 30, 0, 0, mtaCenter, 0, 30},
      {"indent capped 20 before the right edge", 40, 0, 30, mtaLeft, 20, 40},
      {"small indent", 100, 0, 10, mtaLeft, 10, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THtmlLayoutCell cell;
    cell.IsBlockBox = c.Block;
    cell.MaxWidthPx = c.MaxWidth;
    cell.TextIndent = c.Indent;
    cell.Align = c.Align;
    const TRectF inner{50, 10, 50 + c.InnerWidth, 70};
    const TRectF r = ResolveCellTextRect(cell, inner);
    EXPECT_EQ(r.Left - 50, c.Left);
    EXPECT_EQ(r.Right - 50, c.Right);
    EXPECT_EQ(r.Top, 10);
    EXPECT_EQ(r.Bottom, 70);
  }
}

TEST(HtmlTableCellContent, AlignedBoxes) {
  const TRectF rect{100, 10, 130, 60};
  const TRectF right = AlignTableCellBox(mtaRight, rect, 50, 20);
  EXPECT_EQ(right.Left, 80);
  EXPECT_EQ(right.Right, 130);
  EXPECT_EQ(right.Top, 10);
  EXPECT_EQ(right.Bottom, 30);
  EXPECT_EQ(AlignTableCellBox(mtaCenter, rect, 50, 20).Left, 100);
  EXPECT_EQ(AlignTableCellBox(mtaCenter, rect, 10, 20).Left, 110);
  EXPECT_EQ(AlignTableCellBox(mtaLeft, rect, 10, 20).Left, 100);
}

}  // namespace uHtmlViewerTableCellHeight_test
