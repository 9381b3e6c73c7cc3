// The subtree queries and shared probes of the mail heuristics: bounded counters, finders,
// text content, compact text, content beside tables, box presence, inline style values,
// structured content, ancestor backgrounds and text samples.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_Queries_test {

using zef::test::html::ElementById;

// The layout's text content, apart from the forms module's global one of the same name.
namespace zl = zef::html::layout;
using zef::test::html::U;
using zef::test::html::U8;

struct TDoc {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  explicit TDoc(std::string_view html) : Root(ParseHtmlTree(U(html))), Sheet(ParseDocumentStylesheet(U(html), 800)) {}
  const THtmlNode* Id(const char* id) const { return ElementById(Root.get(), U(id)); }
  THtmlResolvedStyle Style(const THtmlNode* n) const {
    return ResolveHtmlNodeStyle(n, DefaultHtmlResolvedStyle(), Sheet.get());
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HtmlLayoutQueries, BoundedCountersAndFinders) {
  TDoc d("<table id=\"t\"><tr><td><table id=\"n\">" + Repeat("<tr><td class=\"A-b\">x</td></tr>", 50) +
         "</table></td></tr></table><div id=\"e\"><p class=\" Mj-Column-Per-50 \">a</p><p id=\"Section-Wrapper\" "
         "style=\" \">b</p><p style=\"color:red\">c</p><img id=\"i\"></div>");
  const THtmlNode* t = d.Id("t");
  EXPECT_EQ(CountDescendantTags(t, u"tr", 40), 40);
  EXPECT_EQ(CountDescendantTags(t, u"TR", 100), 51);
  EXPECT_EQ(CountDescendantTags(t, u"table", 10), 1);  // the node itself is not counted
  EXPECT_EQ(CountDescendantTags(t, u"tr", 0), 0);
  EXPECT_EQ(CountDescendantElements(d.Id("e"), 100), 4);
  EXPECT_EQ(CountClassOrIdContaining(d.Id("e"), u"mj-column-per-", 5), 1);
  EXPECT_EQ(CountClassOrIdContaining(d.Id("e"), u" section", 5), 1);  // class empty, then the space, then the id
  EXPECT_EQ(CountClassOrIdContaining(t, u"a-b", 7), 7);
  EXPECT_EQ(CountElementsWithClassOrId(d.Id("e"), 10), 3);  // the img's id counts too
  EXPECT_EQ(CountElementsWithStyle(d.Id("e"), 10), 1);
  EXPECT_EQ(FindFirstDescendantTable(t), d.Id("n"));
  EXPECT_TRUE(ContainsTable(t));
  EXPECT_FALSE(ContainsTable(d.Id("n")));
  EXPECT_TRUE(ContainsImage(d.Id("e")));
  EXPECT_FALSE(ContainsImage(t));
  const THtmlNode* cell = d.Id("n")->Children[0]->Children[0]->Children[0].get();  // tbody > tr > td, or tr > td
  const THtmlNode* td = NearestTableCell(cell);
  ASSERT_NE(td, nullptr);
  EXPECT_EQ(NearestTable(td), d.Id("n"));
  EXPECT_TRUE(IsSoleCellOfRow(td));
  EXPECT_EQ(NearestTable(d.Id("i")), nullptr);
}

TEST(HtmlLayoutQueries, SoleRowsCellsAndScopes) {
  struct TCase {
    const char* Html;
    bool Row, Cell;
  };
  const TCase cases[] = {
      {"<table id=\"t\"><tbody><tr><td>x</td></tr></tbody></table>", true, true},
      {"<table id=\"t\"><thead></thead><tbody><tr><td>x</td></tr></tbody></table>", false, false},
      {"<table id=\"t\"><tr><td>x</td></tr><tr><td>y</td></tr></table>", false, false},
      {"<table id=\"t\"><tr><td>x</td><td>y</td></tr></table>", true, false},
      {"<table id=\"t\"><tr><td colspan=\"2\">x</td></tr></table>", true, false},
      {"<table id=\"t\"><tr><td rowspan=\"x\">x</td></tr></table>", true, true},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    const THtmlNode* row = nullptr;
    const THtmlNode* cell = nullptr;
    EXPECT_EQ(FindSoleTableRow(d.Id("t"), row), c.Row) << c.Html;
    EXPECT_EQ(TryGetSoleCell(d.Id("t"), cell), c.Cell) << c.Html;
    if (c.Cell) { EXPECT_EQ(U8(cell->TagName), "td"); }
  }
  TDoc s("<html><body data-htmlviewer-scope=\"1\"><div id=\"a\"><p id=\"p\">x</p></div></body></html>");
  EXPECT_EQ(U8(FindInheritScope(s.Id("p"))->TagName), "body");
  TDoc n("<html><body><div data-htmlviewer-inherit=\" 1 \" id=\"a\"><p id=\"p\">x</p></div><p id=\"q\">y</p></body></html>");
  EXPECT_EQ(FindInheritScope(n.Id("p")), n.Id("a"));
  EXPECT_EQ(FindInheritScope(n.Id("q")), nullptr);
  EXPECT_TRUE(IsInheritOrScopeFlagged(n.Id("a")));
  EXPECT_FALSE(IsInheritOrScopeFlagged(n.Id("p")));

  TDoc v("<div id=\"v\"><style>x{}</style><p style=\"display:none\">h</p><p id=\"one\">a</p></div>"
         "<div id=\"w\"><p>a</p><p>b</p><p>c</p></div><div id=\"x\"><p>a</p> text </div>");
  EXPECT_EQ(CountVisibleElementChildren(v.Id("v"), v.Style(v.Id("v")), v.Sheet.get()), 1);
  EXPECT_EQ(CountVisibleElementChildren(v.Id("w"), v.Style(v.Id("w")), v.Sheet.get()), 2);
  EXPECT_EQ(CountVisibleElementChildren(v.Id("x"), v.Style(v.Id("x")), v.Sheet.get()), INT32_MAX);
  TDoc i("<div id=\"a\"><img width=\"10\"><img style=\"max-width:5px\"></div><div id=\"b\"><img style=\"x:1; WIDTH: 4px\">"
         "</div>");
  EXPECT_TRUE(ContainsUnsizedImage(i.Id("a")));
  EXPECT_FALSE(ContainsUnsizedImage(i.Id("b")));
}

TEST(HtmlLayoutQueries, TextContentAndCompactText) {
  TDoc d("<div id=\"d\"><p>a&amp;nbsp;b</p> <span>c </span></div><p id=\"e\">&amp;nbsp;</p>");
  // Each child after a space, each element trimmed at its end only.
  EXPECT_EQ(U8(zl::NodeTextContent(d.Id("d"))), "  a b    c");
  EXPECT_EQ(U8(zl::NodeTextContent(d.Id("e")->Children[0].get())), " ");
  EXPECT_EQ(U8(zl::NodeTextContent(d.Id("e"))), "");
  struct TCase {
    std::string Html;
    bool Compact;
  };
  const TCase cases[] = {
      {"<p>Eleven char</p>", false},
      {"<p>Twelve chars</p>", true},
      {"<p>First paragraph</p><br><br><p>Second one</p>", false},
      {"<p>First paragraph</p><br><p>Second one</p>", true},
      {"<h2>Heading</h2><p>A paragraph</p>", true},
      {"<h2>Heading</h2><h3>Two</h3><p>A paragraph</p>", false},
      {"<h2>Heading</h2><h3>Two headings</h3>", true},
      {"<p>With a list of text</p><ul><li>x</li></ul>", false},
      {"<p>Button link text</p><a style=\"display:inline-block;padding:4px\">Go</a>", false},
      {"<div style=\"height:40px;background:#eee\">A decorated box</div>", false},
      {"<p>a</p><p>b</p><p>" + std::string(96, 'x') + "</p>", false},
      // Raw no-break spaces, tabs and line ends around the text count as the references do.
      {"\xC2\xA0\t Eleven char\r\n\xC2\xA0", false},
      {"\xC2\xA0\t Twelve chars\r\n\xC2\xA0", true},
      {"&nbsp;\t Eleven char\r\n&nbsp;", false},
      {"&nbsp;\t Twelve chars\r\n&nbsp;", true},
      {"Twelve\xC2\xA0" "chars", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsCompactTextContainer(TDoc("<div id=\"c\">" + c.Html + "</div>").Id("c")), c.Compact) << c.Html;
}

TEST(HtmlLayoutQueries, ContentBesideTablesAndBoxPresence) {
  TDoc d("<table><tr><td id=\"c\"><table><tr><td>in</td></tr></table><a href=\"u\"><img src=\"a.png\"></a></td>"
         "<td id=\"t\"><table><tr><td>in</td></tr></table> Text </td><td id=\"e\"><table></table><span></span></td>"
         "<td id=\"b\"><table></table><div style=\"height:1px;background:#000\"></div></td></tr></table>"
         "<div id=\"br\"><br></div><span id=\"sbr\"><br></span><div id=\"nb\">&nbsp;</div><div id=\"nbc\">\u00A0</div><div id=\"plain\">x</div>");
  const auto beside = [&](const char* id, bool visible) {
    const THtmlNode* n = d.Id(id);
    return visible ? HasVisibleContentBesideTables(n, d.Style(n), d.Sheet.get())
                   : HasContentBesideTables(n, d.Style(n), d.Sheet.get());
  };
  EXPECT_TRUE(beside("c", false));
  EXPECT_FALSE(beside("c", true));
  EXPECT_TRUE(beside("t", false));
  EXPECT_TRUE(beside("t", true));
  EXPECT_FALSE(beside("e", false));
  EXPECT_FALSE(beside("e", true));
  EXPECT_FALSE(beside("b", false));
  EXPECT_TRUE(beside("b", true));
  for (const auto& [id, want] : {std::pair{"br", true}, std::pair{"sbr", false}, std::pair{"nb", true}, std::pair{"nbc", true},
                                 std::pair{"plain", false}})
    EXPECT_EQ(HasBoxPresence(d.Id(id), d.Style(d.Id(id))), want) << id;

  TDoc i("<a id=\"a\" href=\"u\"><img src=\"x.png\"></a><div id=\"n\">&nbsp;<img src=\"x.png\"></div>"
         "<table id=\"t\"><tr><td><img src=\"x.png\"></td></tr></table><div id=\"e\"></div>");
  EXPECT_TRUE(IsImageOnlyBranch(i.Id("a"), i.Style(i.Id("a")), i.Sheet.get()));
  EXPECT_FALSE(IsImageOnlyBranch(i.Id("n"), i.Style(i.Id("n")), i.Sheet.get()));
  EXPECT_FALSE(IsImageOnlyBranch(i.Id("e"), i.Style(i.Id("e")), i.Sheet.get()));
  EXPECT_TRUE(IsSingleImageTable(i.Id("t")));
}

TEST(HtmlLayoutProbes, InlineStyleValues) {
  struct TCase {
    const char16_t* Style;
    const char16_t* Name;
    bool Found;
    const char* Value;
  };
  const TCase cases[] = {
      {u"color: red; COLOR : blue", u"color", true, "blue"},
      {u"background-color: red", u"color", false, ""},
      {u"width:", u"width", false, ""},
      {u"color:red", u"", false, ""},
      {u"a.b: 1; ab: 2", u"a.b", true, "1"},  // metacharacters stand for themselves
      {u"  ;  margin : 0 auto ; ", u"margin", true, "0 auto"},
      // The name in another case, inside another name only, beside non-ASCII text, or absent.
      {u"Border-RADIUS: 4px", u"border-radius", true, "4px"},
      {u"x-border-radius: 4px", u"border-radius", false, ""},
      {u"font-family: \u00C9l\u00E9gante; border-radius:2px", u"border-radius", true, "2px"},
      {u"font-family: \u00C9l\u00E9gante", u"border-radius", false, ""},
      {u"padding: 6px", u"background-color", false, ""},
  };
  for (const TCase& c : cases) {
    std::u16string v = u"stale";
    EXPECT_EQ(TryGetInlineStyleValue(c.Style, c.Name, v), c.Found) << U8(c.Style);
    EXPECT_EQ(U8(v), c.Value) << U8(c.Style);
  }
  TDoc d("<div id=\"n\" style=\"background-image:none\"></div><div id=\"u\" style=\"background-image:url(a.png)\"></div>");
  EXPECT_FALSE(HasMeaningfulStyleValue(d.Id("n"), u"background-image"));
  EXPECT_TRUE(HasMeaningfulStyleValue(d.Id("u"), u"background-image"));
}

TEST(HtmlLayoutProbes, StructuredContentBackgroundsAndSamples) {
  struct TCase {
    std::string Inner;
    bool Structured;
  };
  const TCase cases[] = {
      {"<h3>x</h3>", true},
      // The text content counts the space before each child: three here.
      {"<div><div>" + std::string(21, 'y') + "</div></div>", true},
      {"<div><div>" + std::string(20, 'y') + "</div></div>", false},
      {"<p>x</p><div>y</div>", true},
      {"<img src=\"a\"><br><br>", true},
      {"<span class=\"mj-column-per-50\">x</span>", false},
      {"<span class=\"mj-column-per-50\">x</span><span class=\"u-row-container\">y</span>", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsStructuredContent(TDoc("<section id=\"s\">" + c.Inner + "</section>").Id("s")), c.Structured) << c.Inner;

  TDoc d("<div style=\"background-color:#808080;border-radius:8px\"><table style=\"background-color:#ffffff\"><tr>"
         "<td id=\"c\">x</td></tr></table><p id=\"p\">y</p></div>");
  EXPECT_EQ(AncestorLayoutBackground(d.Id("c"), d.Sheet.get()), 0xFFFFFFFFu);
  EXPECT_EQ(AncestorLayoutBackground(d.Id("p"), d.Sheet.get()), 0u);

  TDoc s("<div id=\"d\"><p>Hello world</p><p>second</p></div><div id=\"t\"><p>a</p><table><tr><td>skip</td></tr></table>"
         "<p>b</p></div><table id=\"top\"><tr><td>in</td></tr></table>");
  int32_t budget = 5;
  EXPECT_EQ(U8(VisibleTextSample(s.Id("d"), 0, budget)), "Hello");
  EXPECT_EQ(budget, 0);
  budget = 256;
  EXPECT_EQ(U8(VisibleTextSample(s.Id("t"), 0, budget)), "a b");
  budget = 256;
  EXPECT_EQ(U8(VisibleTextSample(s.Id("top"), 0, budget)), "in");
}

// Within a layout run the samples remember which children hold text: every element of a page
// sampled in the run gives what the plain walk gives, and the ancestors of a deep chain ending in
// thousands of text-free siblings (past the parser's nesting limit) do not each walk them again.
TEST(HtmlLayoutQueries, TextSamplesOfOneRunMatchThePlainWalkAndStayLinear) {
  const auto nested = [](int levels, const std::string& tail) {
    std::string html = "<html><body>";
    for (int i = 0; i < levels; ++i) html += "<ul><li>";
    html += tail;
    for (int i = 0; i < levels; ++i) html += "</li></ul>";
    return html + "</body></html>";
  };
  // Samples every element twice (two budgets) in one run; returns the nodes looked at and the
  // number of elements.
  const auto sampleAll = [](const std::string& page) {
    const auto root = ParseHtmlTree(U(page));
    std::vector<const THtmlNode*> elements;
    for (const THtmlNode* n : HtmlNodesInPreOrder(root.get()))
      if (n->Kind == hnElement) elements.push_back(n);
    const auto sample = [](const THtmlNode* e, int32_t budget) {
      std::u16string s = VisibleTextSample(e, 0, budget);
      return U8(s) + "|" + std::to_string(budget);
    };
    std::vector<std::string> plain;
    for (const int32_t budget : {256, 7})
      for (const THtmlNode* e : elements) plain.push_back(sample(e, budget));
    size_t k = 0;
    const uint64_t before = VisibleTextSampleVisits();
    THtmlLayoutRunMemo run;
    for (const int32_t budget : {256, 7})
      for (const THtmlNode* e : elements) EXPECT_EQ(sample(e, budget), plain[k++]) << page.substr(0, 60);
    return std::pair(VisibleTextSampleVisits() - before, elements.size());
  };
  const std::string mixed =
      "<div><style>p{}</style><p> first </p><table><tr><td>in table</td></tr></table><span>  </span>"
      "<div><div><b>" + std::string(300, 'w') + "  </b></div></div><i>after</i></div>";
  sampleAll(mixed);
  sampleAll(nested(1000, mixed + "<p>y</p>"));
  // Each added level adds an element or two below the limit: a few looks each, not one per ancestor.
  const auto [smallVisits, smallElements] = sampleAll(nested(3000, "x"));
  const auto [largeVisits, largeElements] = sampleAll(nested(12000, "x"));
  ASSERT_GT(largeElements, smallElements + 10000);
  EXPECT_LE(largeVisits - smallVisits, 8 * (largeElements - smallElements));
}

// Within a layout run the nearest table of each element of a page, asked in document order, is
// the one the plain climb finds, and a deep chain with thousands of siblings below the nesting
// limit costs a few steps per element, not a climb of every ancestor.
TEST(HtmlLayoutQueries, NearestTablesOfOneRunMatchThePlainClimbAndStayLinear) {
  const auto nested = [](int levels) {
    std::string html = "<html><body><table><tr><td><p>a</p></td></tr></table><div>";
    for (int i = 0; i < levels; ++i) html += i % 700 == 350 ? "<table><tr><td>" : "<ul><li>";
    return html + "x</div><p>after</p></body></html>";
  };
  const auto askAll = [](const std::string& page) {
    const auto root = ParseHtmlTree(U(page));
    const std::vector<const THtmlNode*> nodes = HtmlNodesInPreOrder(root.get());
    std::vector<const THtmlNode*> plain;
    for (const THtmlNode* n : nodes) plain.push_back(NearestTable(n));
    const uint64_t before = NearestTableSteps();
    {
      THtmlLayoutRunMemo run;
      for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(NearestTable(nodes[i]), plain[i]) << "node " << i;
      // A nested memo starts afresh and gives the outer one back.
      { THtmlLayoutRunMemo inner; }
      EXPECT_EQ(NearestTable(nodes.back()), plain.back());
    }
    return std::pair(NearestTableSteps() - before, nodes.size());
  };
  const auto [smallSteps, smallNodes] = askAll(nested(3000));
  const auto [largeSteps, largeNodes] = askAll(nested(12000));
  ASSERT_GT(largeNodes, smallNodes + 10000);
  EXPECT_LE(largeSteps - smallSteps, 4 * (largeNodes - smallNodes));
}

// What a browser's min-content width of a cell holds beside text, from declared widths alone.
TEST(HtmlLayoutQueries, DeclaredLeastContentWidth) {
  const struct {
    const char* Name;
    const char* Body;  // the content of <td id="c">
    float Least;
  } cases[] = {
      {"nothing declared", "<p>text</p><div>more</div>", 0},
      {"min-width block with its padding and margin",
       "<div style=\"min-width:300px;padding:0 10px;margin-left:5px\">x</div>", 325},
      {"border-box width", "<div style=\"width:200px;padding:0 20px;box-sizing:border-box\">x</div>", 200},
      {"px maximum caps the width, not the minimum",
       "<div style=\"width:500px;max-width:300px\">x</div><div style=\"min-width:350px;max-width:100px\">y</div>",
       350},
      {"percentage maximum does not cap", "<div style=\"width:600px;max-width:100%\">x</div>", 600},
      {"a wrapper inside a padded column of a nested table",
       "<table width=\"100%\" cellspacing=\"0\"><tr><th style=\"width:564px;padding:0 16px\"><center "
       "style=\"min-width:580px\">x</center></th></tr></table>",
       612},
      // 100 + the default cell padding 2, 50 + 10, three spacings of 4.
      {"cells of a row side by side with the spacing",
       "<table cellspacing=\"4\"><tr><td><div style=\"width:100px\">a</div></td><td style=\"padding:0 "
       "5px\"><div style=\"width:50px\">b</div></td></tr></table>",
       174},
      {"a cell's own width is only a preference",
       "<table width=\"100%\" cellspacing=\"0\"><tr><td style=\"width:400px\">x</td><td width=\"300\">y</td></tr>"
       "</table>",
       0},
      {"a fixed-layout table keeps its width",
       "<table style=\"width:200px;table-layout:fixed\" cellspacing=\"0\"><tr><td><div style=\"width:500px\">x"
       "</div></td></tr></table>",
       200},
      {"hidden and inline boxes do not count",
       "<div style=\"display:none;width:700px\">x</div><span style=\"width:800px\">y</span><div "
       "style=\"position:absolute;width:900px\">z</div>",
       0},
      {"an inline block counts", "<span style=\"display:inline-block;width:260px\">b</span>", 260},
      // A picture that does not load keeps its set box unless it shows its alternative text inline.
      {"a block picture of a set width", "<img width=\"640\" height=\"10\" alt=\"Hero\" style=\"display:block\">", 640},
      {"an inline block picture", "<img width=\"600\" alt=\"Logo\" style=\"display:inline-block\">", 600},
      {"a picture without text, with its margins", "<img style=\"width:300px;margin:0 10px\" alt=\"\"><img width=\"250\">",
       320},
      {"pictures of text, of a percentage or of no width do not count",
       "<img width=\"640\" height=\"10\" alt=\"Hero\"><img width=\"700\" style=\"display:block;max-width:100%\">"
       "<img style=\"display:block;width:50%\" width=\"800\"><img alt=\"\" style=\"display:block\">",
       0},
      // The box made of the table holds its paddings: they counted twice round a banner.
      {"the rows of a table made a box give their content alone",
       "<table data-htmlviewer-promoted-container-source=\"1\" cellspacing=\"0\" cellpadding=\"0\" style=\"padding:0 20px\"><tr><td>"
       "x</td></tr><tr><td><img width=\"550\" alt=\"\"></td></tr></table>",
       550},
      {"a border below takes no width",
       "<div style=\"width:200px;padding:0 10px;border-bottom:4px solid #000;box-sizing:content-box\">x</div>", 220},
  };
  const bool quirks = HtmlStylesQuirksMode();
  HtmlStylesQuirksMode() = false;
  const auto least = [](const std::string& ABody) {
    TDoc d(std::string("<table><tr><td id=\"c\">") + ABody + "</td></tr></table>");
    const THtmlNode* cell = d.Id("c");
    return cell ? DeclaredLeastContentWidth(cell, d.Style(cell), d.Sheet.get()) : -1.0f;
  };
  for (const auto& c : cases) EXPECT_NEAR(least(c.Body), c.Least, 0.01) << c.Name;
  // In quirks mode a picture that does not load keeps its size whatever its text.
  HtmlStylesQuirksMode() = true;
  EXPECT_NEAR(least("<img width=\"640\" height=\"10\" alt=\"Hero\">"), 640, 0.01);
  HtmlStylesQuirksMode() = quirks;
  EXPECT_EQ(DeclaredLeastContentWidth(nullptr, DefaultHtmlResolvedStyle(), nullptr), 0);
}

TEST(HtmlLayoutQueriesHostile, HundredThousandNestedDivs) {
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* n = root.get();
  for (int i = 0; i < 100000; ++i) n = n->AppendChild(zef::html::detail::NewElement(u"div"));
  n->AppendChild(zef::html::detail::NewElement(u"img"));
  n->AppendChild(zef::html::detail::NewText(u"deep text"));
  const THtmlNode* top = root->Children[0].get();
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  EXPECT_EQ(CountDescendantTags(top, u"img", 4), 1);
  EXPECT_EQ(CountClassOrIdContaining(top, u"x", 4), 0);
  EXPECT_EQ(CountElementsWithStyle(top, 4), 0);
  EXPECT_TRUE(ContainsImage(top));
  EXPECT_FALSE(ContainsTable(top));
  EXPECT_TRUE(ContainsUnsizedImage(top));
  const std::u16string text = zl::NodeTextContent(top);
  EXPECT_EQ(text.size(), 100000u + 1 + 9);  // a space per level, one before the text
  EXPECT_TRUE(text.ends_with(u"  deep text"));
  EXPECT_FALSE(IsCompactTextContainer(top));
  EXPECT_FALSE(IsImageOnlyBranch(top, base, nullptr));
  EXPECT_TRUE(HasContentBesideTables(top, base, nullptr));
  EXPECT_TRUE(IsStructuredContent(top));
  EXPECT_EQ(AncestorLayoutBackground(n, nullptr), 0u);
  int32_t budget = 256;
  EXPECT_EQ(VisibleTextSample(top, 0, budget), u"");  // deeper than any parse: not sampled
  EXPECT_EQ(FindInheritScope(n), nullptr);
  // Hostile nesting ends the walk instead of the stack.
  EXPECT_EQ(DeclaredLeastContentWidth(top, base, nullptr), 0);
}

TEST(HtmlLayoutQueries, StyleRefReadsTheMapsRecordInPlaceAndResolvesTheRest) {
  const TDoc doc("<style>.c{color:#123456} td{padding:3px}</style><table id=t><tr id=r><td id=c class=c "
                 "style=\"font-size:9px\">x</td></tr></table>");
  const THtmlNode* cell = doc.Id("c");
  const THtmlNode* row = doc.Id("r");
  ASSERT_TRUE(cell && row);
  THtmlResolvedStyle odd = DefaultHtmlResolvedStyle();
  odd.FontSize = 41;
  // Without a map: the cascade under the parent given, and the default parent for the own style.
  std::optional<THtmlResolvedStyle> a, b;
  EXPECT_TRUE(ResolveHtmlNodeStyleRef(cell, odd, doc.Sheet.get(), a) == ResolveHtmlNodeStyle(cell, odd, doc.Sheet.get()));
  EXPECT_TRUE(a.has_value());
  EXPECT_TRUE(ResolveOwnHtmlNodeStyleRef(row, doc.Sheet.get(), b) ==
              ResolveHtmlNodeStyle(row, DefaultHtmlResolvedStyle(), doc.Sheet.get()));
  // With the map active: its own record, not a copy, whatever the parent; a node it does not
  // hold is resolved as before.
  THtmlComputedStyleMap map;
  map.Build(doc.Root.get(), DefaultHtmlResolvedStyle(), doc.Sheet.get());
  SetActiveHtmlStyleMap(&map);
  std::optional<THtmlResolvedStyle> c, d, e;
  EXPECT_EQ(&ResolveHtmlNodeStyleRef(cell, odd, doc.Sheet.get(), c), map.Find(cell));
  EXPECT_EQ(&ResolveOwnHtmlNodeStyleRef(row, doc.Sheet.get(), d), map.Find(row));
  EXPECT_FALSE(c.has_value() || d.has_value());
  EXPECT_TRUE(ResolveHtmlNodeStyleRef(cell, odd, doc.Sheet.get(), c) == ResolveHtmlNodeStyle(cell, odd, doc.Sheet.get()));
  const auto other = ParseHtmlTree(U("<p id=o style=\"color:red\">y</p>"));
  const THtmlNode* stray = ElementById(other.get(), u"o");
  EXPECT_TRUE(ResolveHtmlNodeStyleRef(stray, odd, doc.Sheet.get(), e) == ResolveHtmlNodeStyle(stray, odd, doc.Sheet.get()));
  EXPECT_TRUE(e.has_value());
  SetActiveHtmlStyleMap(nullptr);
}

}  // namespace uHtmlViewerLayout_Queries_test

namespace uHtmlViewerLayout_Queries_test {

// The scan finds the very tags the pattern it stands for finds: case, word ends, quotes, unclosed
// and adjacent tags.
TEST(HtmlLayoutQueries, TableStartTagsAreThoseOfTheirPattern) {
  const char* cases[] = {
      "",
      "<table>",
      "<TABLE width=600><tr><td><Table\nstyle=\"width:300px\">x</table></table>",
      "<tables><table_x><table1><table-x><table/><table\t>",
      "<table a=\"b>c\"> <table",
      "<<table>><table",
      "text <table width='1' <table width=2>",
      "\xc3\xa4<table\xc3\xa4>",
  };
  for (const char* c : cases) {
    const std::u16string html = U(c);
    std::vector<std::u16string> expected, found;
    for (const TMatch& m : TCachedRegEx::Matches(html, u"(?is)<table\\b[^>]*>")) expected.push_back(m.Value);
    for (const std::u16string_view t : HtmlTableStartTags(html)) found.emplace_back(t);
    EXPECT_EQ(found, expected) << c;
  }
}

}  // namespace uHtmlViewerLayout_Queries_test
