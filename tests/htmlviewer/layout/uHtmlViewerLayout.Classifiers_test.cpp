// The layout-table classifiers: markup tests, rule rows, presentation, builder and legacy
// tables, shapes, decorated and article tables, wrapper cells and cards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Classifiers_test {

using zef::test::html::ElementById;
using zef::test::html::U;

// Parses short HTML strings and checks the classifiers' answers against tables of cases, most of
// them pairs that differ in one attribute, so that a limit shows between two neighbours. TDoc
// keeps the node tree and the stylesheet of the same text together, and Id hands out a pointer
// into that tree, which is valid while the TDoc lives. Rows supplies repeated markup wherever a
// row count decides the answer. The last tests build trees by hand, for shapes a parse would not
// give or would not nest so deep.
struct TDoc {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  explicit TDoc(std::string_view html) : Root(ParseHtmlTree(U(html))), Sheet(ParseDocumentStylesheet(U(html), 800)) {}
  const THtmlNode* Id(const char* id) const { return ElementById(Root.get(), U(id)); }
};

// Joins n copies of the row with nothing between them, so the caller has to add the table tags. A
// count of zero gives an empty string.
std::string Rows(int n, const std::string& row = "<tr><td>Row text</td></tr>") {
  std::string out;
  for (int i = 0; i < n; ++i) out += row;
  return out;
}

TEST(HtmlLayoutClassifiers, MarkupAndRuleRows) {
  struct TCase {
    const char* Html;
    bool Thin;
  };
  // A thin rule needs both a small declared height and something to draw. Heights of 4 and 4.5
  // pass and 5 does not; height 1 without a border or background fails, and so does a border
  // without a height. The last case puts the height and the colour on a cell instead of the row.
  const TCase cases[] = {
      {"<table><tr id=\"x\" height=\"5\" style=\"border-top:1px solid\"><td></td></tr></table>", false},
      {"<table><tr id=\"x\" height=\"4\" style=\"border-top:1px solid\"><td></td></tr></table>", true},
      {"<table><tr id=\"x\" style=\"height:4.5px;border-top:1px solid\"><td></td></tr></table>", true},
      {"<table><tr id=\"x\" height=\"1\"><td></td></tr></table>", false},
      {"<table><tr id=\"x\" style=\"border-top:1px solid\"><td></td></tr></table>", false},
      {"<table><tr><td id=\"x\" height=\"2\" bgcolor=\"#000\"></td></tr></table>", true},
  };
  // The temporary TDoc lives until the comparison is done, so the node pointer is still valid
  // inside the call. Storing the result of Id in a variable first would leave it dangling.
  for (const TCase& c : cases) EXPECT_EQ(IsThinRuleRow(TDoc(c.Html).Id("x")), c.Thin) << c.Html;
  // Starts at a value other than 0, so the check below proves that the call resets its output even
  // when it returns false for a null node.
  float h = 9;
  EXPECT_FALSE(TryGetDeclaredHeightPx(nullptr, h));
  EXPECT_EQ(h, 0);

  struct TTable {
    const char* Html;
    bool Markup, Presentation;
  };
  // The header cell in the first four cases keeps the legacy rule out of play, so role, width with
  // border, and class are judged by themselves. Border 0 beside width 600 counts as layout markup
  // and border 1 does not. The role is matched without regard to case.
  const TTable tables[] = {
      {"<table id=\"t\" role=\"Presentation\"><tr><th>x</th></tr></table>", true, true},
      {"<table id=\"t\" width=\"600\" border=\"0\"><tr><th>x</th></tr></table>", true, false},
      {"<table id=\"t\" width=\"600\" border=\"1\"><tr><th>x</th></tr></table>", false, false},
      {"<table id=\"t\" class=\"Container\"><tr><th>x</th></tr></table>", false, true},
      {"<table id=\"t\" id2=\"\"><tr><td>x</td></tr></table>", false, true},  // legacy: a plain small grid
  };
  for (const TTable& c : tables) {
    TDoc d(c.Html);
    EXPECT_EQ(HasLayoutTableMarkup(d.Id("t")), c.Markup) << c.Html;
    EXPECT_EQ(IsPresentationTable(d.Id("t")), c.Presentation) << c.Html;
  }
  // The value is trimmed and compared without regard to case, and "middle" counts as centred. The
  // British spelling is not an accepted keyword.
  EXPECT_TRUE(IsCenterAlignValue(u" Middle "));
  EXPECT_FALSE(IsCenterAlignValue(u"centre"));
}

TEST(HtmlLayoutClassifiers, BuilderAndLegacyTables) {
  struct TCase {
    std::string Html;
    bool Builder, Legacy;
  };
  const std::string two = "<tr><td>a</td><td>b</td></tr>";
  // Size matters for tables without layout attributes: two rows of two cells pass, while six such
  // rows, 12 cells, fail. Five cells in a row or a colspan also fail, until border and cellspacing
  // of 0, or a width of 600, speak for layout. Rows of single links get more room: nine pass and
  // 17 do not. "contents" shows that the class has to match more closely than by a shared
  // beginning.
  const TCase cases[] = {
      {"<table id=\"t\" class=\"Container\">" + two + "</table>", true, true},
      {"<table id=\"section-2\">" + two + "</table>", true, true},
      {"<table id=\"t\" class=\"contents\">" + two + "</table>", false, true},
      {"<table id=\"t\">" + two + two + "</table>", false, true},
      {"<table id=\"t\">" + Rows(6, two) + "</table>", false, false},
      {"<table id=\"t\"><tr><th>a</th><td>b</td></tr></table>", false, false},
      {"<table id=\"t\"><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td></tr></table>", false, false},
      {"<table id=\"t\" border=\"0\" cellspacing=\"0\"><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td></tr></table>",
       false, true},
      {"<table id=\"t\"><tr><td colspan=\"2\">a</td></tr>" + two + "</table>", false, false},
      {"<table id=\"t\" width=\"600\"><tr><td colspan=\"2\">a</td></tr>" + two + "</table>", false, true},
      {"<table id=\"t\">" + Rows(9, "<tr><td><a href=\"u\">a</a></td></tr>") + "</table>", false, true},
      {"<table id=\"t\">" + Rows(17, "<tr><td><a href=\"u\">a</a></td></tr>") + "</table>", false, false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    // The id is itself under test in the second case, so that table cannot be called "t" and is
    // looked up by its own name.
    const THtmlNode* t = d.Id("t") ? d.Id("t") : d.Id("section-2");
    EXPECT_EQ(HasBuilderTableClass(t), c.Builder) << c.Html;
    EXPECT_EQ(IsLegacyLayoutTable(t), c.Legacy) << c.Html;
  }
  // Text standing directly in a row (the parser moves it out of the table; an edit need not).
  auto table = zef::html::detail::NewElement(u"table");
  // AppendChild returns the child it has just added, still owned by its parent, which is what lets
  // the next line put the text into the cell in one chain.
  THtmlNode* row = table->AppendChild(zef::html::detail::NewElement(u"tr"));
  row->AppendChild(zef::html::detail::NewElement(u"td"))->AppendChild(zef::html::detail::NewText(u"a"));
  // The same table is asked before and after the loose text is added, so nothing but that text can
  // account for the changed answer.
  EXPECT_TRUE(IsLegacyLayoutTable(table.get()));
  row->AppendChild(zef::html::detail::NewText(u"loose"));
  EXPECT_FALSE(IsLegacyLayoutTable(table.get()));
}

TEST(HtmlLayoutClassifiers, ShapesAndCompactColumns) {
  TDoc d("<table id=\"one\"><tr><td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>"
         "<table id=\"span\"><tr><td colspan=\"2\">x</td></tr></table>");
  int32_t widest = 0, rows = 0;
  // The outer row has one cell and the row of the nested table has two, and the result is 2:
  // nested rows take part in the scan. That is why the outer table is not single-column either.
  ScanTableRowWidths(widest, rows, d.Id("one"));
  EXPECT_EQ(widest, 2);
  EXPECT_FALSE(IsSingleColumnTable(d.Id("one")));
  // One cell with a colspan of 2 still stands for two columns.
  EXPECT_FALSE(IsSingleColumnTable(d.Id("span")));
  EXPECT_TRUE(IsSingleColumnTable(TDoc("<table id=\"t\">" + Rows(3) + "</table>").Id("t")));

  // The two rows have the same shape and differ in the link, which by itself can make a table
  // compact when it has neither a width nor centring.
  const std::string withLink = "<tr><td><img src=\"a.png\"></td><td><a href=\"u\">go</a></td></tr>";
  const std::string plain = "<tr><td><img src=\"a.png\"></td><td>text</td></tr>";
  struct TCase {
    std::string Html;
    bool Compact;
  };
  // Without a link, width 600 or centring is enough and width 700 is not. Nine rows fail even with
  // links. In the case of eight plain rows and a wrapper row, the nested row makes ten, so the
  // outer table fails and the answer depends on whether the inner table is centred.
  const TCase cases[] = {
      {"<table id=\"t\">" + withLink + plain + plain + "</table>", true},
      {"<table id=\"t\">" + plain + plain + plain + "</table>", false},
      {"<table id=\"t\" width=\"600\">" + plain + plain + plain + "</table>", true},
      {"<table id=\"t\" width=\"700\">" + plain + plain + plain + "</table>", false},
      {"<table id=\"t\" align=\"center\">" + plain + "</table>", true},
      {"<table id=\"t\">" + Rows(9, withLink) + "</table>", false},
      {"<div id=\"t\"><table align=\"center\"><tr><td>a</td><td>b</td></tr></table></div>", true},
      // The rows of nested tables count for the tables around them: past eight the outer one fails,
      // a compact table inside it still qualifies, and a table holding one is compact itself.
      {"<table id=\"t\">" + Rows(8, plain) + "<tr><td><table align=\"center\">" + plain + "</table></td></tr></table>",
       true},
      {"<table id=\"t\">" + Rows(8, plain) + "<tr><td><table>" + plain + "</table></td></tr></table>", false},
      {"<table id=\"t\"><tr><td><div><table>" + plain + "</table></div></td><td><a href=\"u\">go</a></td></tr></table>",
       true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsCompactMultiColumnTable(TDoc(c.Html).Id("t")), c.Compact) << c.Html;
}

TEST(HtmlLayoutClassifiers, DecoratedAndArticleTables) {
  // Builds count rows and puts the mark into those whose number, counted from 1, is in the list.
  // For example, {4, 5} with a count of 10 gives three plain rows, two marked ones and five plain
  // ones. An empty list leaves all rows plain.
  auto rowsWith = [](std::initializer_list<int> marked, const std::string& mark, int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
      bool m = false;
      for (int k : marked) m = m || k == i;
      out += m ? "<tr " + mark + "><td>Row</td></tr>" : "<tr><td>Row</td></tr>";
    }
    return out;
  };
  struct TCase {
    std::string Rows;
    bool Decorated;
  };
  // Position counts as well as decoration. Two coloured rows in the middle make the table
  // decorated, but the same two at the top do not. Likewise one thin rule does so as row 4 of 5
  // and not as row 1.
  const TCase cases[] = {
      {rowsWith({}, "", 10), false},
      {rowsWith({4, 5}, "bgcolor=\"#eee\"", 10), true},
      {rowsWith({1, 2}, "bgcolor=\"#eee\"", 10), false},
      {rowsWith({1}, "height=\"1\" bgcolor=\"#000\"", 5), false},
      {rowsWith({4}, "height=\"1\" bgcolor=\"#000\"", 5), true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsDecoratedLayoutTable(TDoc("<table id=\"t\">" + c.Rows + "</table>").Id("t")), c.Decorated) << c.Rows;

  // Five rows: three paragraphs of 60 characters, the first two in padded cells, then two very
  // short rows. The body stays the same for all the cases below, so the attributes alone decide.
  const std::string body = "<tr><td style=\"padding:8px\"><p>" + std::string(60, 'a') + "</p></td></tr>"
                           "<tr><td style=\"padding:8px\"><p>" + std::string(60, 'b') + "</p></td></tr>"
                           "<tr><td><p>" + std::string(60, 'c') + "</p></td></tr><tr><td>x</td></tr><tr><td>y</td></tr>";
  struct TArticle {
    const char* Attributes;
    bool Article;
  };
  // At width 700 a background is enough. At 800 the table must also be centred, by align or by an
  // automatic left margin. Width 300 is too narrow, and 700 without a background is refused.
  const TArticle articles[] = {
      {"width=\"700\" bgcolor=\"#fff\"", true},
      {"width=\"800\" bgcolor=\"#fff\"", false},
      {"width=\"800\" bgcolor=\"#fff\" align=\"center\"", true},
      {"width=\"800\" bgcolor=\"#fff\" style=\"margin-left: auto\"", true},
      {"width=\"700\"", false},
      {"width=\"300\" bgcolor=\"#fff\"", false},
  };
  for (const TArticle& a : articles) {
    TDoc d(std::string("<div><table id=\"t\" ") + a.Attributes + ">" + body + "</table></div>");
    EXPECT_EQ(IsCenteredArticleTable(d.Id("t")), a.Article) << a.Attributes;
    // Follows first children down to the first paragraph, through whatever row group the parser
    // put in between. The search that starts there must climb back to this table exactly when it
    // is an article table.
    const THtmlNode* inner = d.Id("t")->Children[0].get();
    while (!inner->Children.empty() && inner->TagName != u"p") inner = inner->Children[0].get();
    EXPECT_EQ(FindEnclosingLayoutTable(inner) == d.Id("t"), a.Article) << a.Attributes;
  }
}

TEST(HtmlLayoutClassifiers, WrapperCellsAndCards) {
  // Three cells of one row: a table next to a style element, which does not count as content; a
  // table in a coloured cell; and a table with a paragraph beside it. Only the first is a plain
  // wrapper.
  TDoc w("<table><tr><td id=\"plain\"><style>x{}</style><table id=\"in\" width=\"500\" align=\"center\" "
         "role=\"presentation\"><tr><td>" + std::string(30, 'w') + " words</td></tr><tr><td><p>More</p></td></tr>"
         "</table></td><td id=\"bg\" bgcolor=\"#fff\"><table></table></td><td id=\"two\"><table></table><p>x</p></td>"
         "</tr></table>");
  EXPECT_TRUE(IsPlainWrapperCell(w.Id("plain"), w.Sheet.get()));
  EXPECT_FALSE(IsPlainWrapperCell(w.Id("bg"), w.Sheet.get()));
  EXPECT_FALSE(IsPlainWrapperCell(w.Id("two"), w.Sheet.get()));
  EXPECT_TRUE(IsCenteredTableInWrapperCell(w.Id("in"), w.Sheet.get()));

  // The first card has padding, a background, centring and a full sentence. The second is centred
  // and padded, but its text is too short, and the third has the sentence without centring or
  // decoration.
  TDoc c("<table id=\"card\" role=\"presentation\" align=\"center\"><tr><td style=\"padding:16px;background-color:#eee\">"
         "<p>A card with enough text to count</p></td></tr></table>"
         "<table id=\"short\" role=\"presentation\" align=\"center\"><tr><td style=\"padding:16px\">Tiny</td></tr></table>"
         "<table id=\"bare\" role=\"presentation\"><tr><td>A card with enough text to count</td></tr></table>");
  EXPECT_TRUE(IsCenteredCardTable(c.Id("card"), c.Sheet.get()));
  EXPECT_FALSE(IsCenteredCardTable(c.Id("short"), c.Sheet.get()));
  EXPECT_FALSE(IsCenteredCardTable(c.Id("bare"), c.Sheet.get()));

  // The first table stands alone in its scope element, with a caption next to the image. The
  // second has a paragraph before it in the scope and a cell that holds just the image.
  TDoc s("<div data-htmlviewer-scope=\"1\"><table id=\"row\" role=\"presentation\" width=\"300\" align=\"center\"><tr><td>"
         "<img src=\"a.png\"> caption</td></tr></table></div>"
         "<div data-htmlviewer-scope=\"1\"><p>x</p><table id=\"crowded\" role=\"presentation\" width=\"300\" "
         "align=\"center\"><tr><td><img src=\"a.png\"></td></tr></table></div>");
  EXPECT_TRUE(IsScopedCompactTable(s.Id("row"), s.Sheet.get()));
  EXPECT_FALSE(IsScopedCompactTable(s.Id("crowded"), s.Sheet.get()));
}

// A chain of 100000 elements would exhaust the stack if a classifier, or the release of the tree
// at the end, used one call frame per level. The table has no rows or cells at all, so the answers
// are all negative.
TEST(HtmlLayoutClassifiersHostile, HundredThousandNestedDivs) {
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* n = root->AppendChild(zef::html::detail::NewElement(u"table"));
  const THtmlNode* table = n;
  for (int i = 0; i < 100000; ++i) n = n->AppendChild(zef::html::detail::NewElement(u"div"));
  n->AppendChild(zef::html::detail::NewText(u"deep"));
  EXPECT_FALSE(IsLegacyLayoutTable(table));
  EXPECT_FALSE(IsSingleColumnTable(table));
  EXPECT_FALSE(IsCompactMultiColumnTable(table));
  EXPECT_FALSE(IsDecoratedLayoutTable(table));
  EXPECT_FALSE(IsCenteredArticleTable(table));
  // Here n is the innermost div, so the search has to climb the whole chain, and it finds a table
  // at the top that does not qualify.
  EXPECT_EQ(FindEnclosingLayoutTable(n), nullptr);
  // The stylesheet is null in this call, and the answer still has to be a plain false.
  EXPECT_FALSE(IsCenteredCardTable(table, nullptr));
  int32_t counter = 0;
  CountDecoratedRowsOrCells(counter, table);
  EXPECT_EQ(counter, 0);
}

}  // namespace uHtmlViewerLayout_Classifiers_test
