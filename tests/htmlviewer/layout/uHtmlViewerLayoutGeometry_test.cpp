// Box edges, border-box widths, percentage paddings and the text transforms.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayoutGeometry_test {

using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlLayoutGeometry, EdgeSumsIgnoreNegativeEdges) {
  struct TCase {
    float Left, Right, Border, Sum;
  };
  const TCase cases[] = {{-4, 3, -1, 3}, {2, 2, 1.5f, 7}, {0, 0, 0, 0}, {0.1f, 0.2f, 0, 0.3f}, {-1, -1, -1, 0}};
  for (const TCase& c : cases)
    EXPECT_FLOAT_EQ(SumBoxEdges(c.Left, c.Right, c.Border), c.Sum) << c.Left << " " << c.Right << " " << c.Border;
}

// Each side's border counts with its own width; a side left out of the edges counts none, and no
// edges at all stand for the border all round.
TEST(HtmlLayoutGeometry, HorizontalBordersCountEachSide) {
  struct TCase {
    float All;
    std::initializer_list<THtmlBorderEdge> Edges;
    THtmlBorderSideWidths Sides;
    float Sum;
  };
  const TCase cases[] = {
      {10, {hbeTop, hbeRight, hbeBottom, hbeLeft}, {10, 4, 10, 4}, 8},
      {16, {hbeTop, hbeRight, hbeBottom, hbeLeft}, {2, 8, 2, 16}, 24},
      {10, {hbeLeft}, {0, 0, 0, 10}, 10},
      {10, {hbeTop, hbeBottom}, {10, 0, 10, 0}, 0},
      {3, {hbeRight, hbeLeft}, {0, 0, 0, 0}, 6},
      {5, {}, {0, 0, 0, 0}, 10},
      {0, {hbeLeft, hbeRight}, {0, 4, 0, 4}, 0},
  };
  for (const TCase& c : cases) {
    THtmlBorderEdges edges{};
    for (const THtmlBorderEdge e : c.Edges) edges.Include(e);
    EXPECT_FLOAT_EQ(HorizontalBorderWidth(c.All, edges, c.Sides), c.Sum) << c.All << " " << c.Sides[1] << " " << c.Sides[3];
  }
}

// Only set widths of a content box grow; unset ones (0 or below) stay unset.
TEST(HtmlLayoutGeometry, ContentBoxWidthsBecomeBorderBoxWidths) {
  float minW = 0, w = 200, maxW = -1;
  AddBoxEdgesToWidths(minW, w, maxW, mbxContentBox, 10, 10, 2);
  EXPECT_EQ(minW, 0);
  EXPECT_EQ(w, 222);
  EXPECT_EQ(maxW, -1);
  minW = 50, w = 200, maxW = 300;
  AddBoxEdgesToWidths(minW, w, maxW, mbxBorderBox, 10, 10, 1);
  EXPECT_EQ(minW, 50);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(maxW, 300);
  AddBoxEdgesToWidths(minW, w, maxW, mbxContentBox, -10, -10, 0);
  EXPECT_EQ(w, 200);
  AddBoxEdgesToWidths(minW, w, maxW, mbxContentBox, 1, 2, 0);
  EXPECT_EQ(minW, 53);
  EXPECT_EQ(maxW, 303);
}

// Percentages fold into pixels once and are cleared, for cells and blocks alike; the layout
// module's forwarders do the same.
TEST(HtmlLayoutGeometry, PercentPaddingsResolveOnce) {
  THtmlLayoutCell cell;
  cell.PaddingLeft = 4;
  cell.PaddingLeftPercent = 5;
  cell.PaddingTop = -3;
  cell.PaddingRightPercent = 10;
  cell.PaddingBottom = 2;
  ResolveCellPercentPaddings(cell, 200);
  EXPECT_EQ(cell.PaddingLeft, 14);
  EXPECT_EQ(cell.PaddingTop, 0);
  EXPECT_EQ(cell.PaddingRight, 20);
  EXPECT_EQ(cell.PaddingBottom, 2);
  EXPECT_EQ(cell.PaddingLeftPercent + cell.PaddingRightPercent, 0);
  ResolveCellPaddingsAtWidth(cell, 1000);
  EXPECT_EQ(cell.PaddingLeft, 14);

  THtmlLayoutBlock block;
  block.PaddingLeft = 4;
  block.Rare.Mut().PaddingLeftPercent = 5;
  block.Rare.Mut().PaddingBottomPercent = 50;
  ResolveBlockPaddingsAtWidth(block, -50);
  EXPECT_EQ(block.PaddingLeft, 4);
  EXPECT_EQ(block.PaddingBottom, 0);
  EXPECT_EQ(block.Rare->PaddingBottomPercent, 0);
}

// A cell registered with its table's width answers that width while its scope lives, an inner
// scope's over an outer's, and its own width again once the scopes end; a cell without
// percentage paddings is never registered.
TEST(HtmlLayoutGeometry, CellPercentBasisScopesNestAndEnd) {
  THtmlLayoutCell cell, plain;
  cell.PaddingTopPercent = 10;
  {
    THtmlCellPercentBasisScope outer;
    outer.Add(cell, 600);
    outer.Add(plain, 600);
    EXPECT_EQ(CellPercentPaddingBasis(cell, 100), 600);
    EXPECT_EQ(CellPercentPaddingBasis(plain, 100), 100);
    {
      THtmlCellPercentBasisScope inner;
      inner.Add(cell, 300);
      inner.Add(cell, -5);
      EXPECT_EQ(CellPercentPaddingBasis(cell, 100), 300);
    }
    EXPECT_EQ(CellPercentPaddingBasis(cell, 100), 600);
  }
  EXPECT_EQ(CellPercentPaddingBasis(cell, 100), 100);
}

TEST(HtmlTextTransform, LettersTakeTheirUnicodeCaseMapping) {
  struct TCase {
    const char* Text;
    THtmlTextTransformKind Kind;
    const char* Want;
  };
  const TCase cases[] = {
      // Capitalize raises the first letter of each word and leaves the others as they are.
      {"hello wORLD-x (y)", mttCapitalize, "Hello WORLD-X (Y)"},
      {"iPhone McDonald eBay", mttCapitalize, "IPhone McDonald EBay"},
      // One apostrophe or middle dot between letters stays inside the word; full stops, colons,
      // commas, quotes and other punctuation end it; an underscore joins; digits lead a word.
      {"o'neil l’eau col·lega 1'b a''b", mttCapitalize, "O'neil L’eau Col·lega 1'B A''B"},
      {"a.b x@y.com one,two;three:four \"q\" «g»", mttCapitalize,
       "A.B X@Y.Com One,Two;Three:Four \"Q\" «G»"},
      {"3d model_name _x a\tb\nc", mttCapitalize, "3d Model_name _x A\tB\nC"},
      // Combining marks and soft hyphens lie inside the word; a no-break space ends it.
      {"e\xCC\x81té ab\xC2\xAD" "cd x\xC2\xA0y", mttCapitalize, "E\xCC\x81té Ab\xC2\xAD" "cd X\xC2\xA0Y"},
      {"éclair au chocolat", mttCapitalize, "Éclair Au Chocolat"},
      {"x\xF0\x9F\x98\x80y z", mttCapitalize, "X\xF0\x9F\x98\x80Y Z"},  // a pictograph ends the word
      {"tu código: añádelo", mttUppercase, "TU CÓDIGO: AÑÁDELO"},
      {"σοφία", mttUppercase, "ΣΟΦΊΑ"},
      // Upper and lower case take the full mappings, which may change the length; a capital sigma
      // lowers to the final form at a word's end. Capitalize takes the one-to-one title case.
      {"straße ﬁne ŉ ǰ", mttUppercase, "STRASSE FINE \xCA\xBCN J\xCC\x8C"},
      {"\xF0\x90\x90\xA8", mttUppercase, "\xF0\x90\x90\x80"},
      {"ÉCOLE ΟΔΟΣ ΑΣ. İ", mttLowercase, "école οδος ας. i\xCC\x87"},
      {"ǆx ßa ﬁne", mttCapitalize, "ǅx ßa ﬁne"},
      // Alphabetic signs are letters (ⅱ, ⓐ, a letter outside the basic plane); a combining mark
      // starts no word; each CJK character is a word of its own.
      {"ⅱa ⓐb \xF0\x9D\x90\x9A" "b \xCD\x85" "a 日本a 한국a", mttCapitalize,
       "Ⅱa Ⓐb \xF0\x9D\x90\x9A" "b \xCD\x85" "A 日本A 한국A"},
      {"\xF0\x90\x90\xA8x", mttCapitalize, "\xF0\x90\x90\x80x"},
      {"MiXeD", mttNone, "MiXeD"},
      {"", mttCapitalize, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(U8(ApplyHtmlTextTransform(U(c.Text), c.Kind)), c.Want) << c.Text << " " << int(c.Kind);
  EXPECT_EQ(ApplyHtmlTextTransform(u"ab", static_cast<THtmlTextTransformKind>(9)), u"ab");
}

}  // namespace uHtmlViewerLayoutGeometry_test
