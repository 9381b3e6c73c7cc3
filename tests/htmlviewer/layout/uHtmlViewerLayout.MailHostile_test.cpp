// Hostile input for the mail recognisers: huge spans, tables nested far deeper than any parse
// nests, and a button label of a megabyte. Each answers without crashing, within its bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_MailHostile_test {

using zef::html::detail::NewElement;
using zef::html::detail::NewText;
using zef::test::html::ElementById;
using zef::test::html::U;

// Feeds extreme trees to the layout recognisers and checks both their answers and, in two tests,
// the CPU time they take. Each test gets a node tree, either by parsing markup or by growing it
// with this helper, then a stylesheet, and passes chosen nodes with a base style to one recogniser
// after another. The helper returns the child it appended, so calls can be nested to step
// downward. The tree stays owned by its root, so every raw node pointer is valid only while that
// root lives.
THtmlNode* Add(THtmlNode* AParent, std::u16string_view ATag) { return AParent->AppendChild(NewElement(ATag)); }

TEST(HtmlLayoutMailHostile, HugeSpans) {
  // 2147483647 is the largest signed 32-bit value, so adding even one more column to such a span
  // no longer fits that type; the second row asks for 4294967294.
  const std::u16string html = U("<table id=t><col span=\"2147483647\" width=5><tr><td id=a colspan=\"2147483647\" "
                                "rowspan=\"2147483647\"><a href=\"/x\">Go</a></td></tr>"
                                "<tr><td colspan=\"2147483647\">b</td><td colspan=\"2147483647\">c</td></tr></table>");
  auto root = ParseHtmlTree(html);
  auto sheet = ParseDocumentStylesheet(html, 800);
  const THtmlNode* t = ElementById(root.get(), u"t");
  const THtmlNode* a = ElementById(root.get(), u"a");
  std::vector<float> minimum, minPercent, hints, percent;
  BuildColumnHints(t, DefaultHtmlResolvedStyle(), sheet.get(), minimum, minPercent, hints, percent);
  // The column count is capped: the col and the cells ask for billions of columns, yet the hints
  // hold 96 entries, so memory does not follow the markup.
  EXPECT_EQ(hints.size(), 96u);
  // The second row's two spans add up past 32 bits; the first cell spans less than that.
  EXPECT_FALSE(SpansFullTableWidth(a));
  float before = 0, after = 0;
  EXPECT_TRUE(IsButtonCell(a, DefaultHtmlResolvedStyle(), sheet.get(), before, after));
  THtmlTableBoxAlignment alignment;
  EXPECT_FALSE(ResolveTableBoxAlignment(a, DefaultHtmlResolvedStyle(), sheet.get(), alignment));
}

TEST(HtmlLayoutMailHostile, TablesNestedThousandsDeep) {
  // table > tr > td, 1,000 times, built by hand: a parse would stop nesting at kHtmlMaxNesting.
  auto root = NewElement(u"body");
  THtmlNode* cell = root.get();
  THtmlNode* outerCell = nullptr;
  // Each round goes three levels down (table, tr, td), so the last cell lies 3,000 levels below
  // the body. The first round's cell is kept as the far end for searches that go downward.
  for (int i = 0; i < 1000; ++i) {
    THtmlNode* table = Add(cell, u"table");
    table->Attributes.Add(u"align", u"center");
    table->Attributes.Add(u"class", u"hero mj-column-per-100");
    cell = Add(Add(table, u"tr"), u"td");
    cell->Attributes.Add(u"style", u"background:#eee;border-radius:4px");
    if (!outerCell) outerCell = cell;
  }
  THtmlNode* link = Add(cell, u"a");
  link->Attributes.Add(u"href", u"/deep");
  link->AppendChild(NewText(u"Deep"));
  Add(cell, u"img")->Attributes.Add(u"src", u"deep.png");
  auto sheet = ParseDocumentStylesheet(u"", 800);
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();

  // The clock starts once the tree and stylesheet exist, so the limit at the end covers the
  // recognisers alone.
  const double start = zef::test::CpuSeconds();
  EXPECT_EQ(ClassifyLayoutSection(root->Children[0].get(), base), mlsHero);
  THtmlTableBoxAlignment a;
  EXPECT_TRUE(ResolveTableBoxAlignment(link, base, sheet.get(), a));
  EXPECT_EQ(a.Align, mtaCenter);
  THtmlLayoutBlock block;
  AdoptTableAlignment(block, link, base, sheet.get());
  EXPECT_TRUE(block.MarginLeftAuto);
  // The link lies beyond the depth the searches go: they answer without it, and from it the
  // climbs stop after as many tables.
  THtmlButton button;
  EXPECT_FALSE(FindButton(root.get(), base, sheet.get(), button));
  // From the innermost cell the link is a direct child, so the search that fails from the root
  // succeeds here.
  EXPECT_TRUE(FindButton(cell, base, sheet.get(), button));
  EXPECT_EQ(button.Text, u"Deep");
  THtmlCtaCell cta;
  // The result is not asserted; the call has only to return within the time limit.
  FindCtaCell(link, sheet.get(), cta);
  float before = 0, after = 0;
  // From this cell the link is 999 × 3 + 1 = 2,998 levels down, out of the search's reach.
  EXPECT_FALSE(IsButtonCell(outerCell, base, sheet.get(), before, after));
  THtmlCellImage image;
  ExtractCellImage(outerCell, base, sheet.get(), CellImageTakenTest(sheet.get()), image);
  EXPECT_TRUE(image.Url.empty());
  THtmlTextAlign align;
  float l, t, r, b;
  // The outputs start unset and are not read afterwards, as the call is expected to return false.
  EXPECT_FALSE(SingleImageCellInsets(outerCell, base, sheet.get(), align, l, t, r, b));
  EXPECT_TRUE(HasBuilderColumnClass(root.get()));
  EXPECT_FALSE(IsTopLevelTableChain(NearestTable(link)));
  EXPECT_TRUE(SpansFullTableWidth(cell));
  EXPECT_TRUE(TablesAreImageWrappers(root.get()));  // each one-cell table wraps the one image
  EXPECT_FALSE(HasBlockLinkWithSeveralBlocks(root.get()));
  THtmlResolvedStyle style = base;
  AdoptButtonTextStyle(root.get(), base, sheet.get(), style);
  // The only link goes to /deep, so no early match can cut this search short.
  EXPECT_FALSE(HasStyledLinkTo(root.get(), u"/elsewhere", sheet.get()));
  EXPECT_EQ(TextOutsideLinks(root.get()), u"");
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLayoutMailHostile, MegabyteButtonLabel) {
  // 1 << 20 is 1,048,576 characters, all in one text node inside the link.
  const std::string label(1 << 20, 'x');
  const std::u16string html = U("<table><tr><td id=c><a id=a href=\"/x\" style=\"background:#f00;padding:9px\">" +
                                label + "</a></td></tr></table>");
  auto root = ParseHtmlTree(html);
  auto sheet = ParseDocumentStylesheet(html, 800);
  const THtmlNode* c = ElementById(root.get(), u"c");
  const THtmlResolvedStyle cs = ResolveHtmlNodeStyle(c, DefaultHtmlResolvedStyle(), sheet.get());
  const double start = zef::test::CpuSeconds();
  THtmlButton button;
  // Later checks read the button, so a failure here ends the test.
  ASSERT_TRUE(FindButton(c, cs, sheet.get(), button));
  // The label comes back whole: finding the button does not shorten its text, whereas the button
  // cell test below turns the same cell down for its length.
  EXPECT_EQ(button.Text.size(), label.size());
  float before = 0, after = 0;
  EXPECT_FALSE(IsButtonCell(c, cs, sheet.get(), before, after));  // far past 64 units
  EXPECT_EQ(ClassifyLayoutSection(c, cs), mlsNone);
  THtmlCtaCell cta;
  EXPECT_FALSE(FindCtaCell(ElementById(root.get(), u"a"), sheet.get(), cta));
  EXPECT_TRUE(IsSoleLinkContent(c));
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerLayout_MailHostile_test
