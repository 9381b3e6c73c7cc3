// Section roles of mail templates, the cell shape tests and the cell image with its insets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Sections_test {

using zef::test::html::ElementById;
using zef::test::html::U;

using TDoc = zef::test::html::TLayoutDoc;

// The tests for the roles run in a fixed order and the first match wins, so many cases satisfy two
// of them on purpose and expect the earlier one.
TEST(HtmlLayoutSections, ClassifiesRolesInOrder) {
  struct TCase {
    const char* Html;
    THtmlLayoutSectionKind Kind;
  };
  // The order shows as footer before hero (a background image on a footer class) and speaker
  // before call to action ("Our team" in a cta class). Words and class names match in any letter
  // case. A card needs more than its class, here rounded corners, and the template table counts
  // from a width of 600, so 599 fails.
  const TCase cases[] = {
      {"<div id=x class=\"site-footer\" style=\"background-image:url(a.png)\">x</div>", mlsFooter},
      {"<td id=x>To stop these mails, UnSubscribe here</td>", mlsFooter},
      {"<div id=x class=hero>Meet the speaker <a href=\"/unsubscribe\">Unsubscribe</a></div>", mlsFooter},
      // The words are read in the tag, id, class, widget type and text as one line.
      {"<div id=x data-widget-type=\"Email\">Preferences</div>", mlsFooter},
      {"<p id=x>See us on YouTube</p>", mlsFooter},
      {"<div id=x class=cta>Our team</div>", mlsSpeaker},
      {"<a id=x href=\"/r\">Register now</a>", mlsCta},
      {"<div id=x class=\"btn-Button\">Register now</div>", mlsCta},
      // Register now without a link of its own or a button class goes on to the later tests.
      {"<table><tr><td id=x>Register now <a href=\"/r\">here</a></td></tr></table>", mlsNone},
      {"<td id=x class=\"banner\">Register now <a href=\"/r\">here</a></td>", mlsHero},
      {"<div id=x data-widget-type=\"linked_image\">pic</div>", mlsHero},
      {"<div id=x class=card>plain</div>", mlsNone},
      {"<div id=x class=card style=\"border-radius:8px\">round</div>", mlsCard},
      {"<div id=x style=\"background-image:url(b.png)\">bg</div>", mlsHero},
      {"<table id=x class=\"TemplateTable\" style=\"width:600px\"><tr><td>x</td></tr></table>", mlsHero},
      {"<table id=x class=\"templateTable\" style=\"width:599px\"><tr><td>x</td></tr></table>", mlsNone},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    EXPECT_EQ(ClassifyLayoutSection(d.Id("x"), d.Own("x")), c.Kind) << c.Html;
  }
}

// These tests read only the tree, without a style sheet, and decide how a cell or table is laid
// out. Most shapes come with a near twin that must fail.
TEST(HtmlLayoutSections, CellShapes) {
  const std::string img = "<img src=\"a.png\">";
  // The two lengths lie on either side of a limit: 30 characters under an image are text in their
  // own right, 20 are no more than a short caption.
  const std::string caption30(30, 'c'), caption20(20, 'c');
  TDoc d("<table><tr>"
         "<td id=a>" + img + "<p>" + caption30 + "</p></td>"
         "<td id=b>" + img + "<p>" + caption20 + "</p></td>"
         "<td id=c><p>Just words</p><p>and more</p></td>"
         "<td id=d><p>words</p><div>block</div></td>"
         "<td id=e><a href=1><img src=1></a><a href=2><img src=2></a><a href=3><img src=3></a>"
         "<a href=4><img src=4></a></td>"
         "<td id=f><a href=1><img src=1></a><a href=2><img src=2></a><table><tr><td>t</td></tr></table></td>"
         "<td id=g class=mcnFollow><a href=1><img src=1></a><a href=2><img src=2></a><table><tr><td>t</td></tr></table></td>"
         "<td id=h><table id=w><tr><td><a href=x>" + img + "</a></td></tr></table></td>"
         "<td id=i><table id=w2><tr><td>" + img + "</td><td>x</td></tr></table></td>"
         "</tr></table>");
  EXPECT_TRUE(IsSingleImageTextCell(d.Id("a")));
  EXPECT_FALSE(IsSingleImageCell(d.Id("a")));  // a paragraph is a text block
  EXPECT_FALSE(IsSingleImageTextCell(d.Id("b")));
  // A cell of paragraphs alone passes; one div among them is enough to fail.
  EXPECT_TRUE(IsSimpleParagraphCell(d.Id("c")));
  EXPECT_FALSE(IsSimpleParagraphCell(d.Id("d")));
  // Four linked images form a group. Two of them beside a nested table do not, unless the cell has
  // the class mcnFollow, which is the only difference between the cells f and g.
  EXPECT_TRUE(IsImageGroupRow(d.Id("e")));
  EXPECT_FALSE(IsImageGroupRow(d.Id("f")));
  EXPECT_TRUE(IsImageGroupRow(d.Id("g")));
  EXPECT_TRUE(IsImageWrapperTable(d.Id("w")));
  // The test looks through the wrapper table, so the cell counts as if it held the image directly.
  EXPECT_TRUE(IsSingleImageCell(d.Id("h")));
  EXPECT_FALSE(IsImageWrapperTable(d.Id("w2")));  // two cells
  EXPECT_FALSE(IsSingleImageCell(d.Id("i")));
  // Wrappers inside wrappers: each nested table is checked too, against the image of the one around it.
  const auto wrap = [](const std::string& inner) { return "<table><tr><td>" + inner + "</td></tr></table>"; };
  // Three nestings of one-cell tables. In the first only wrappers surround the linked image. The
  // second has an innermost table with an extra empty cell, and the third has a table of text
  // beside the image; each of these spoils the whole chain.
  TDoc nested("<table><tr><td id=a>" + wrap(wrap("<a href=x>" + img + "</a>")) + "</td>"
              "<td id=b>" + wrap("<table><tr><td>" + img + "</td><td></td></tr></table>") + "</td>"
              "<td id=c>" + wrap(img + wrap("t")) + "</td></tr></table>");
  EXPECT_TRUE(IsSingleImageCell(nested.Id("a")));
  EXPECT_FALSE(IsSingleImageCell(nested.Id("b")));
  EXPECT_FALSE(IsSingleImageCell(nested.Id("c")));
  // The 20 characters stand in a span here, so they are inline. In cell a above it was the
  // paragraph that ruled the image cell out.
  TDoc caption("<table><tr><td id=x>" + img + "<span>" + caption20 + "</span></td></tr></table>");
  EXPECT_TRUE(IsSingleImageCell(caption.Id("x")));  // a short caption beside one image

  // Both links hold two paragraphs and differ only in the table around the second. The blanks
  // around the colon show that the style is not matched as one fixed piece of text.
  TDoc links("<div id=x><div><a style=\"display : block\"><p>one</p><p>two</p></a></div></div>"
             "<div id=y><table><tr><td><a style=\"display:block\"><p>one</p><p>two</p></a></td></tr></table></div>");
  EXPECT_TRUE(HasBlockLinkWithSeveralBlocks(links.Id("x")));
  EXPECT_FALSE(HasBlockLinkWithSeveralBlocks(links.Id("y")));  // nested tables are not entered

  const std::string words(60, 'w');
  // Three layouts of mail builders, each known by its class names. The third has no text at all,
  // so the button block class is enough by itself.
  TDoc builder("<div id=x><div class=\"mj-column-per-100\"><div class=\"mj-column-per-50\">" + words +
               "</div></div></div><div id=y><div class=\"responsive-td\"><div class=header>" + words +
               "</div></div></div><div id=z><div class=buttonblock></div></div>");
  EXPECT_TRUE(IsMailBuilderWrapper(builder.Id("x")));
  EXPECT_TRUE(IsMailBuilderWrapper(builder.Id("y")));
  EXPECT_TRUE(IsMailBuilderWrapper(builder.Id("z")));
  // The same column markup does not count from one level further in: the outer column with just
  // one column below it is not a wrapper.
  EXPECT_FALSE(IsMailBuilderWrapper(builder.Id("x")->Children[0].get()));

  // Tables a and b differ only in the width, which makes b an ordinary table. The inline-block
  // style and the social share class each suffice on their own, the latter even with a width set.
  TDoc compact("<table id=a role=presentation align=center><tr><td><a href=\"#\">Go</a></td></tr></table>"
               "<table id=b role=presentation align=center width=200><tr><td><a href=\"#\">Go</a></td></tr></table>"
               "<table id=c style=\"display:inline-block\"><tr><td>x</td></tr></table>"
               "<table id=d class=\"socialshare-innerTable\" width=9><tr><td>x</td></tr></table>");
  EXPECT_TRUE(IsCompactInlineTable(compact.Id("a")));
  EXPECT_FALSE(IsCompactInlineTable(compact.Id("b")));
  EXPECT_TRUE(IsCompactInlineTable(compact.Id("c")));
  EXPECT_TRUE(IsCompactInlineTable(compact.Id("d")));

  EXPECT_FALSE(HtmlHasTextFormatting(u"<p>one</p>"));
  // One paragraph is just text, but a second one or a line break means the layout of the text
  // matters. Tags match in any letter case.
  EXPECT_TRUE(HtmlHasTextFormatting(u"<p>one</p><p>two</p>"));
  EXPECT_TRUE(HtmlHasTextFormatting(u"one<BR>two"));
  EXPECT_TRUE(HtmlHasPlainBlocks(u"<UL><li>a</li></ul>"));
  // A style on the block makes it more than plain, and blank input holds no block at all.
  EXPECT_FALSE(HtmlHasPlainBlocks(u"<p style=\"padding:4px\">a</p>"));
  EXPECT_FALSE(HtmlHasPlainBlocks(u"  "));
}

// Stands in for the inline content tests: an image stands alone unless its parent holds text.
TEST(HtmlLayoutCellImages, FindsTheImageOfACell) {
  // An empty Url means that no image may be found; Link is compared only when there is one.
  struct TCase {
    const char* Name;
    std::string Cell;
    std::string Url, Link;
  };
  // A wrapper is followed to its image and link as long as every table has a single cell. A
  // tracking pixel is passed over in favour of the next image, a hidden image is never taken, and
  // blanks around a link target are trimmed.
  const TCase cases[] = {
      {"linked image", "<a href=\" https://x.test/go \"><img src=\"banner.png\" width=300></a>", "banner.png",
       "https://x.test/go"},
      {"one-cell wrapper", "<table><tr><td><a href=\"/l\"><img src=\"w.png\"></a></td></tr></table>", "w.png", "/l"},
      {"two-cell wrapper", "<table><tr><td><img src=\"w.png\"></td><td></td></tr></table>", "", ""},
      {"wrapper in a wrapper",
       "<table><tr><td><table><tr><td><a href=\"/l\"><img src=\"n.png\"></a></td></tr></table></td></tr></table>",
       "n.png", "/l"},
      {"two-cell table in a wrapper",
       "<table><tr><td><table><tr><td><img src=\"n.png\"></td><td></td></tr></table></td></tr></table>", "", ""},
      {"tracker then banner", "<img src=\"https://t.test/open/1\" width=1 height=1><img src=\"b.png\">", "b.png", ""},
      {"hidden image", "<img src=\"h.png\" style=\"display:none\">", "", ""},
      {"image beside text", "<span>Text <img src=\"t.png\"></span>", "", ""},
  };
  for (const TCase& c : cases) {
    TDoc d("<table><tr><td id=c>" + c.Cell + "</td></tr></table>");
    THtmlCellImage image;
    // The last argument but one is asked about each candidate image, so the search and the
    // decision whether an image stands alone stay separate.
    ExtractCellImage(d.Id("c"), d.Own("c"), d.Sheet.get(), CellImageTakenTest(d.Sheet.get()), image);
    EXPECT_EQ(image.Url, U(c.Url)) << c.Name;
    if (!c.Url.empty()) {
      EXPECT_EQ(image.LinkHref, U(c.Link)) << c.Name;
    }
  }
  TDoc d("<table><tr><td id=c><img id=i src=\"p.png\" width=\"120\" alt=\" Logo \" "
         "style=\"max-width:100%;border-radius:6px;max-height:80px;text-align:right\" height=40></td></tr></table>");
  THtmlCellImage image;
  // Sizes come from the attributes and limits from the style. A maximum width in percent is kept
  // as a percentage, while the maximum height is kept in pixels.
  ExtractCellImage(d.Id("c"), d.Own("c"), d.Sheet.get(), CellImageTakenTest(d.Sheet.get()), image);
  EXPECT_EQ(image.Width, 120);
  EXPECT_EQ(image.Height, 40);
  EXPECT_EQ(image.Alt, u"Logo");
  EXPECT_EQ(image.MaxWidthPercent, 100);
  EXPECT_EQ(image.MaxHeightPx, 80);
  EXPECT_EQ(image.BorderRadius, 6);
  EXPECT_EQ(image.SourceNodeId, d.Id("i")->NodeId);
  // The test decides: an image it refuses is passed over.
  THtmlCellImage refused;
  // The same cell gave its image a moment ago, so the empty result can only come from the refusing
  // test.
  ExtractCellImage(d.Id("c"), d.Own("c"), d.Sheet.get(), [](const THtmlNode*, const THtmlResolvedStyle&) { return false; },
                   refused);
  EXPECT_TRUE(refused.Url.empty());
}

// The space around a cell's only image is the sum over the elements between cell and image: the
// div gives 8 on each side, the paragraph 10 more at the bottom, hence 18. The alignment comes
// from the paragraph.
TEST(HtmlLayoutCellImages, InsetsSumTheWrappers) {
  TDoc d("<table><tr><td id=c><div style=\"padding:8px\"><p style=\"margin:0 0 10px 0;text-align:center\">"
         "<img src=\"a.png\"></p></div></td>"
         "<td id=h><img src=\"h.png\" style=\"display:none\"></td></tr></table>");
  THtmlTextAlign align = mtaLeft;
  // The start values are deliberately wrong, so an output that the call leaves unwritten shows up.
  float l = 1, t = 1, r = 1, b = 1;
  EXPECT_TRUE(SingleImageCellInsets(d.Id("c"), d.Own("c"), d.Sheet.get(), align, l, t, r, b));
  EXPECT_EQ(l, 8);
  EXPECT_EQ(t, 8);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(b, 18);
  EXPECT_EQ(align, mtaCenter);
  // On failure the outputs are overwritten too: the insets go to 0 and the alignment to automatic,
  // so nothing of the successful call before remains.
  EXPECT_FALSE(SingleImageCellInsets(d.Id("h"), d.Own("h"), d.Sheet.get(), align, l, t, r, b));
  EXPECT_EQ(l + t + r + b, 0);
  EXPECT_EQ(align, mtaAuto);
}

}  // namespace uHtmlViewerLayout_Sections_test
