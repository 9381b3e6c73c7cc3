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

// Only set widths of a content box grow; unset ones (0 or below) stay unset.
TEST(HtmlLayoutGeometry, ContentBoxWidthsBecomeBorderBoxWidths) {
  float minW = 0, w = 200, maxW = -1;
  AddBoxEdgesToWidths(minW, w, maxW, mbxContentBox, 10, 10, 1);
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

TEST(HtmlTextTransform, LettersTakeTheirOneToOneCaseMapping) {
  struct TCase {
    const char* Text;
    THtmlTextTransformKind Kind;
    const char* Want;
  };
  const TCase cases[] = {
      {"hello wORLD-x (y)", mttCapitalize, "Hello World-X (Y)"},
      {"o'neil", mttCapitalize, "O'neil"},
      {"3d model", mttCapitalize, "3d Model"},
      {"McDonald", mttCapitalize, "Mcdonald"},
      {"a.b/c[d\te\nf", mttCapitalize, "A.b/C[D\tE\nF"},
      {"éclair au chocolat", mttCapitalize, "Éclair Au Chocolat"},
      {"x\xF0\x9F\x98\x80y z", mttCapitalize, "X\xF0\x9F\x98\x80y Z"},  // a surrogate starts no word
      {"tu código: añádelo", mttUppercase, "TU CÓDIGO: AÑÁDELO"},
      {"σοφία", mttUppercase, "ΣΟΦΊΑ"},
      // Mappings that would change the text's length keep the letter: offsets into it stay valid.
      {"straße", mttUppercase, "STRAßE"},
      {"\xF0\x90\x90\xA8", mttUppercase, "\xF0\x90\x90\xA8"},
      {"ÉCOLE", mttLowercase, "école"},
      {"MiXeD", mttNone, "MiXeD"},
      {"", mttCapitalize, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(U8(ApplyHtmlTextTransform(U(c.Text), c.Kind)), c.Want) << c.Text << " " << int(c.Kind);
  EXPECT_EQ(ApplyHtmlTextTransform(u"ab", static_cast<THtmlTextTransformKind>(9)), u"ab");
}

}  // namespace uHtmlViewerLayoutGeometry_test
