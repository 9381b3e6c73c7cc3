// The cascade for single nodes and whole trees: rule order, passes, the fix-ups after the rules,
// the resolved-style cache against uncached resolution, the computed style map and trace lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerStyles_Cascade_test {

using zef::test::html::U;
using zef::test::html::U8;

const THtmlNode* ById(const THtmlNode* ANode, std::u16string_view AId) {
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = ById(c.get(), AId)) return f;
  return nullptr;
}

std::unique_ptr<THtmlCssStylesheet> SheetOf(const std::u16string& ACss) {
  auto sheet = std::make_unique<THtmlCssStylesheet>();
  THtmlCssParseContext c;
  c.ViewportWidth = 800;
  c.ScreenWidth = 800;
  c.Sheet = sheet.get();
  sheet->FViewportWidth = 800;
  ParseCssRulesInto(c, ACss);
  return sheet;
}

// Every element's style resolved with a fresh sheet (no cached records) against the map's parent.
void ExpectCacheOnEqualsCacheOff(const THtmlNode* ARoot, const THtmlCssStylesheet& ASheet,
                                 const THtmlComputedStyleMap& AMap, const std::string& AWhat) {
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->Children) stack.push_back(c.get());
    if (n->Kind != hnElement || !n->Parent) continue;
    const THtmlResolvedStyle* parent = AMap.Find(n->Parent);
    ASSERT_NE(parent, nullptr);
    std::unique_ptr<THtmlCssStylesheet> fresh = ASheet.CloneRulesOnly();
    const THtmlResolvedStyle uncached = ResolveHtmlNodeStyle(n, *parent, fresh.get());
    EXPECT_TRUE(uncached == AMap.At(n)) << AWhat << " " << U8(n->TagName) << " id=" << U8(n->Attr(u"id"));
  }
}

TEST(HtmlCssCascade, RuleOrderPassesAndFixUps) {
  struct TCase {
    const char16_t* Css;
    const char* Html;
    std::function<bool(const THtmlResolvedStyle&)> Holds;
  };
  constexpr TAlphaColor red = 0xFFFF0000, blue = 0xFF0000FF, lime = 0xFF00FF00;
  const TCase cases[] = {
      {u"#x { color: red } p { color: blue }", "<p id=x>t</p>", [](auto& s) { return s.FontColor == red; }},
      {u"p { color: red } p { color: blue }", "<p id=x>t</p>", [](auto& s) { return s.FontColor == blue; }},
      {u"#x { color: red }", "<p id=x style='color: blue'>t</p>", [](auto& s) { return s.FontColor == blue; }},
      {u"p { color: red !important }", "<p id=x style='color: blue'>t</p>", [](auto& s) { return s.FontColor == red; }},
      {u"#x { color: red !important }", "<p id=x style='color: lime !important'>t</p>", [](auto& s) { return s.FontColor == lime; }},
      {u"div p { color: red }", "<div><section><p id=x>t</p></section></div>", [](auto& s) { return s.FontColor == red; }},
      {u"div > p { color: red }", "<div><section><p id=x>t</p></section></div>", [](auto& s) { return s.FontColor != red; }},
      {u"td { display: block }", "<table><tr><td id=x>t</table>", [](auto& s) { return s.Display == mdTableCell; }},
      {u"td { display: none }", "<table><tr><td id=x>t</table>", [](auto& s) { return s.Display == mdHidden; }},
      {u"img { display: block }", "<img id=x>", [](auto& s) { return s.Display == mdImage && s.ReplacedIsBlock; }},
      {u"img { display: inline-block }", "<img id=x>", [](auto& s) { return s.Display == mdImage && !s.ReplacedIsBlock; }},
      {u"div { min-width: 300px; max-width: 200px }", "<div id=x>t</div>", [](auto& s) {
         return s.MinWidthPx == 300 && s.MaxWidthPx == 300;
       }},
      {u"p { color: red }", "<div id=x style='visibility:hidden;height:0'>t</div>", [](auto& s) { return s.Display == mdHidden; }},
      {u"p { color: red }", "<div id=x style='visibility:hidden;height:0;background:red'>t</div>", [](auto& s) {
         return s.Display == mdBlock;
       }},
      {u"p { color: red }", "<div id=x style='height:0'>t</div>", [](auto& s) { return s.Display == mdBlock; }},
      {u"font { color: red }", "<font id=x color=blue>t</font>", [](auto& s) { return s.FontColor == red; }},
      {u"p { width: 50% }", "<div style='width: 400px'><p id=x>t</p></div>", [](auto& s) { return s.WidthPercent == 50; }},
      {u"p { left: 50% }", "<div style='width: 400px'><p id=x>t</p></div>", [](auto& s) { return s.PositionLeftPx == 200; }},
      // A font-relative line height, of the property or the font shorthand, is read at the element's
      // final font size; pixels, numbers and "inherit" keep theirs, and a child inherits the pixels.
      {u"td { font-size: 14px; line-height: 1.5em }", "<table><tr><td id=x style='font-size:30px'>t</table>",
       [](auto& s) { return s.LineHeight == 45; }},
      {u".a { line-height: 150% } .b { font-size: 20px }", "<p id=x class='a b'>t</p>",
       [](auto& s) { return s.LineHeight == 30; }},
      {u"p { font-size: 20px !important } p { line-height: 2em; font-size: 10px }", "<p id=x>t</p>",
       [](auto& s) { return s.LineHeight == 40; }},
      {u"p { line-height: 1.5rem } p { font-size: 30px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 24; }},
      {u"p { line-height: 21px } p { font-size: 30px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 21; }},
      {u"p { line-height: 1.5 } p { font-size: 30px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 45; }},
      {u"p { font-size: 10px; line-height: 2em } p { line-height: inherit; font-size: 20px }", "<p id=x>t</p>",
       [](auto& s) { return s.LineHeight == 20; }},
      {u"p { font: 10px/2em Arial } p { font-size: 20px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 40; }},
      {u"p { font: 10px/21px Arial } p { font-size: 20px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 21; }},
      {u"p { font: 10px Arial } p { font-size: 20px }", "<p id=x>t</p>", [](auto& s) { return s.LineHeight == 0; }},
      {u"div { font-size: 10px; line-height: 2em }", "<div><p id=x style='font-size:30px'>t</p></div>",
       [](auto& s) { return s.LineHeight == 20; }},
      // A font size in em or per cent is one of the parent's, whatever an earlier block set.
      {u"p { font-size: 20px } .x { font-size: 80% }", "<div style='font-size:10px'><p id=x class=x>t</p></div>",
       [](auto& s) { return s.FontSize == 8; }},
      {u"p { font-size: 20px }", "<p id=x style='font-size:1.5em'>t</p>", [](auto& s) { return s.FontSize == 24; }},
      {u"p { font-size: 20px; font-size: 150% }", "<div style='font-size:10px'><p id=x>t</p></div>",
       [](auto& s) { return s.FontSize == 15; }},
      {u"p { font-size: 20px } p { font-size: larger }", "<p id=x>t</p>",
       [](auto& s) { return std::abs(s.FontSize - 19.2f) < 0.01f; }},
      // "inherit" takes the parent's value back over an earlier rule of the element.
      {u"h3, a { color: blue } a { color: red } h3 { color: inherit }", "<a href=#><h3 id=x>1</h3></a>",
       [](auto& s) { return s.FontColor == red; }},
      {u"p { font-size: 30px; text-transform: uppercase; letter-spacing: 3px }"
       u" .x { font-size: inherit; text-transform: inherit; letter-spacing: inherit }",
       "<div style='font-size:10px'><p id=x class=x>t</p></div>",
       [](auto& s) { return s.FontSize == 10 && s.TextTransform == mttNone && s.LetterSpacing == 0; }},
      {u"p { color: red }", "<div style='color:blue'><p id=x style='color:inherit'>t</p></div>",
       [](auto& s) { return s.FontColor == blue; }},
  };
  for (const TCase& c : cases) {
    const auto root = ParseHtmlTree(U(c.Html));
    const auto sheet = SheetOf(c.Css);
    THtmlComputedStyleMap map;
    map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
    const THtmlNode* x = ById(root.get(), u"x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(c.Holds(map.At(x))) << U8(c.Css) << " " << c.Html;
  }
}

// In quirks mode a table starts from the initial font size, weight, style and line height, not
// the body's; rules on the table or its cells still apply, and one sheet resolves the same table
// apart in either mode. In standards mode the table inherits.
TEST(HtmlCssCascade, QuirksModeTablesStartFromTheInitialFont) {
  const std::u16string css = u"body { font-size: 13px; line-height: 20px; font-weight: bold; font-style: italic }"
                             u" .t { font-size: 14px; line-height: 17px } .c { font-weight: bold }";
  const auto root = ParseHtmlTree(u"<body><table id=a><tr><td id=x>t</table><table class=t><tr><td id=y>t</table>"
                                  u"<table><tr><td id=z class=c>t</table><p id=p>t</p></body>");
  const auto sheet = SheetOf(css);
  struct TMode {
    bool Own = HtmlStylesQuirksMode();
    ~TMode() { HtmlStylesQuirksMode() = Own; }
  } restore;
  for (const bool quirks : {true, false, true}) {
    HtmlStylesQuirksMode() = quirks;
    THtmlComputedStyleMap map;
    map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
    const THtmlResolvedStyle& x = map.At(ById(root.get(), u"x"));
    const THtmlResolvedStyle& y = map.At(ById(root.get(), u"y"));
    const THtmlResolvedStyle& z = map.At(ById(root.get(), u"z"));
    const THtmlResolvedStyle& p = map.At(ById(root.get(), u"p"));
    EXPECT_EQ(x.FontSize, quirks ? 16 : 13) << quirks;
    EXPECT_EQ(x.LineHeight, quirks ? 0 : 20) << quirks;
    EXPECT_EQ(x.Bold, !quirks) << quirks;
    EXPECT_EQ(x.Italic, !quirks) << quirks;
    EXPECT_EQ(y.FontSize, 14) << quirks;
    EXPECT_EQ(y.LineHeight, 17) << quirks;
    EXPECT_TRUE(z.Bold) << quirks;
    EXPECT_EQ(p.FontSize, 13) << quirks;
    EXPECT_TRUE(p.Bold) << quirks;
  }
}

// A link's underline runs through its inline text but not into inline-blocks, inline-tables,
// floats or positioned boxes inside it; those keep an underline only of their own.
TEST(HtmlCssCascade, UnderlinesStopAtAtomicAndOutOfFlowBoxes) {
  const auto root = ParseHtmlTree(
      u"<body><a href=\"#\"><span id=plain>a</span><span id=ib style=\"display:inline-block\">b</span>"
      u"<span id=ibtext style=\"display:inline-block\"><b id=in>c</b></span>"
      u"<span id=fl style=\"float:left\">d</span><span id=abs style=\"position:absolute\">e</span>"
      u"<span id=own style=\"display:inline-block;text-decoration:underline\">f</span>"
      u"<span id=ruled class=r>g</span><span id=offset style=\"display:inline-block;text-underline-offset:2px\">h</span>"
      u"<a id=link href=\"#\" style=\"display:inline-block\">i</a></a></body>");
  const auto sheet = SheetOf(u".r { display: inline-block; text-decoration: underline }");
  THtmlComputedStyleMap map;
  map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
  const std::pair<const char16_t*, bool> cases[] = {{u"plain", true},   {u"ib", false},   {u"in", false},
                                                    {u"fl", false},      {u"abs", false},  {u"own", true},
                                                    {u"ruled", true},    {u"offset", false}, {u"link", true}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(map.At(ById(root.get(), cases[i].first)).Underline, cases[i].second) << "case " << i;
}

TEST(HtmlCssCascade, CacheOnEqualsCacheOff) {
  // Nodes that share tag, the old key's attributes and parent record but resolve differently.
  const std::u16string css =
      u"li:first-child { color: red } h1 + p { color: red } .sidebar p { color: blue } "
      u"a[href^=https] { color: green } select { border-width: 3px }";
  const std::u16string html =
      u"<ul><li>a</li><li>b</li></ul><h1>h</h1><p>after</p><p>later</p>"
      u"<div class=sidebar><p>in</p></div><div><p>out</p></div>"
      u"<a href='https://x'>s</a><a href='http://x'>p</a><a href=h><div>block</div></a><a href=h>inline</a>"
      u"<select><option>short</option></select><select><option>a much longer option</option></select>"
      u"<ul><li><ul><li>deep</li></ul></li></ul><ol><li type=I>o</li></ol><ul><li type=I>u</li></ul>";
  const auto root = ParseHtmlTree(html);
  const auto sheet = SheetOf(css);
  THtmlComputedStyleMap map;
  map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
  ExpectCacheOnEqualsCacheOff(root.get(), *sheet, map, "fixture");

  // Random trees and sheets over a few tags, classes and attribute values.
  std::mt19937 rng(144);
  const char* tags[] = {"div", "p", "span", "li", "ul", "a", "b", "td"};
  const char* classes[] = {"", "a", "b", "a b"};
  const char* selectors[] = {"div", "p", ".a", ".b", "div p", "ul > li", "li:first-child", "p + p", "a[href]",
                             "span.a", "*", "div .b", "li:last-child", "[title=x]"};
  const char* decls[] = {"color: red", "font-size: 20px", "display: block", "margin-top: 3px !important",
                         "line-height: 1.5", "font-weight: bold", "width: 50%", "color: blue !important"};
  for (int round = 0; round < 20; ++round) {
    std::u16string sheetText;
    for (int i = 0; i < 8; ++i)
      sheetText += U(std::string(selectors[rng() % std::size(selectors)]) + " { " + decls[rng() % std::size(decls)] + " }\n");
    std::string page;
    std::function<void(int)> emit = [&](int depth) {
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) {
        const char* tag = tags[rng() % std::size(tags)];
        page += std::string("<") + tag + " class='" + classes[rng() % std::size(classes)] + "'" +
                (rng() % 3 == 0 ? " title=x" : "") + (rng() % 3 == 0 ? " href=h" : "") + ">t";
        if (depth < 4) emit(depth + 1);
        page += std::string("</") + tag + ">";
      }
    };
    emit(0);
    const auto tree = ParseHtmlTree(U(page));
    const auto randomSheet = SheetOf(sheetText);
    THtmlComputedStyleMap randomMap;
    randomMap.Build(tree.get(), DefaultHtmlResolvedStyle(), randomSheet.get());
    ExpectCacheOnEqualsCacheOff(tree.get(), *randomSheet, randomMap, "round " + std::to_string(round));
  }
}

// The td elements below a node, in document order.
void CellsOf(const THtmlNode* ANode, std::vector<const THtmlNode*>& ACells) {
  if (ANode->Kind == hnElement && ANode->TagName == u"td") ACells.push_back(ANode);
  for (const auto& c : ANode->Children) CellsOf(c.get(), ACells);
}

// A cell's defaults read its table's attributes, so like cells (same tag, attributes, rules and
// parent record) of different tables must not share a cached record: each gets its own padding,
// in either order of resolution.
TEST(HtmlCssCascade, LikeCellsOfDifferentTablesKeepTheirOwnPadding) {
  struct TTable {
    const char* Open;
    float Padding;
  };
  const TTable tables[] = {
      {"<table cellpadding=0>", 0},
      {"<table>", 1},
      {"<table cellpadding=3><tbody>", 3},
      // A page's presentation table without spacing pads its cells as any other.
      {"<table role=presentation style='border-spacing:0'>", 1},
      // The kinds of table the engine writes itself for flex rows and inline-blocks.
      {"<table role=presentation data-htmlviewer-engine-table=1 style='border-spacing:0'>", 0},
      {"<table data-htmlviewer-flex-row=1>", 0},
  };
  for (size_t first = 0; first < std::size(tables); ++first) {
    for (size_t second = 0; second < std::size(tables); ++second) {
      if (first == second) continue;
      const std::string html = std::string(tables[first].Open) + "<tr><td>t</td></tr></table>" + tables[second].Open +
                               "<tr><td>t</td></tr></table>";
      const std::string what = tables[first].Open + std::string(" then ") + tables[second].Open;
      const auto root = ParseHtmlTree(U(html));
      const auto sheet = SheetOf(u"td { color: red }");
      THtmlComputedStyleMap map;
      map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
      std::vector<const THtmlNode*> cells;
      CellsOf(root.get(), cells);
      ASSERT_EQ(cells.size(), 2u) << what;
      const THtmlNode *a = cells[0], *b = cells[1];
      EXPECT_EQ(map.At(a).PaddingLeft, tables[first].Padding) << what;
      EXPECT_EQ(map.At(b).PaddingTop, tables[second].Padding) << what;
      // The second cell's parent record equals the first's, so only the key tells them apart.
      ASSERT_TRUE(map.At(a->Parent) == map.At(b->Parent)) << what;
      const std::vector<int32_t> matched{0};
      if (tables[first].Padding != tables[second].Padding)
        EXPECT_FALSE(ComputeResolvedStyleCacheKey(a, map.At(a->Parent), matched) ==
                     ComputeResolvedStyleCacheKey(b, map.At(b->Parent), matched))
            << what;
      ExpectCacheOnEqualsCacheOff(root.get(), *sheet, map, what);
    }
  }
  // Like cells of like tables still share one record.
  const auto root = ParseHtmlTree(u"<table><tr><td>t</table><table><tr><td>t</table>");
  const auto sheet = SheetOf(u"");
  THtmlComputedStyleMap map;
  map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
  std::vector<const THtmlNode*> cells;
  CellsOf(root.get(), cells);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_TRUE(ComputeResolvedStyleCacheKey(cells[0], map.At(cells[0]->Parent), {}) ==
              ComputeResolvedStyleCacheKey(cells[1], map.At(cells[1]->Parent), {}));
}

// A tree large enough to be resolved on several threads gives every node the record the plain
// walk down from the root gives it.
TEST(HtmlCssCascade, LargeTreeResolvedBesideEachOtherAsAlone) {
  const std::u16string css =
      u".box p { color: red } ul ul li { font-size: 11px } a[href^=https] { color: green } "
      u"li:first-child { font-weight: bold } .box > .box { margin-left: 4px } td + td { color: blue }";
  std::string page = "<div class=box><div class=box>";
  for (int i = 0; i < 1200; ++i)
    page += "<div class=box><p>a<a href='https://x" + std::to_string(i % 7) +
            "'>l</a></p><ul><li>x<ul><li>y</li><li>z</li></ul></li></ul>"
            "<table><tr><td>1</td><td>2</td></tr></table></div>";
  page += "</div></div>";
  const auto tree = ParseHtmlTree(U(page));
  size_t nodes = 0;
  std::vector<const THtmlNode*> stack{tree.get()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    ++nodes;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  ASSERT_GE(nodes, kHtmlStyleTreeParallelMinNodes);
  const auto sheet = SheetOf(css);
  THtmlComputedStyleMap map;
  map.Build(tree.get(), DefaultHtmlResolvedStyle(), sheet.get());
  ASSERT_EQ(map.Count(), nodes);

  const std::unique_ptr<THtmlCssStylesheet> fresh = sheet->CloneRulesOnly();
  size_t compared = 0;
  std::function<void(const THtmlNode*, const THtmlResolvedStyle&)> walk = [&](const THtmlNode* n,
                                                                                const THtmlResolvedStyle& parent) {
    const THtmlResolvedStyle own = n->Kind == hnElement ? ResolveHtmlNodeStyle(n, parent, fresh.get())
                                                        : ResolveHtmlElementDefaults(n, parent);
    ++compared;
    EXPECT_TRUE(own == map.At(n)) << U8(n->TagName);
    for (const auto& c : n->Children) walk(c.get(), own);
  };
  walk(tree.get(), DefaultHtmlResolvedStyle());
  EXPECT_EQ(compared, nodes);
  size_t visited = 0;
  map.ForEach([&](const THtmlNode*, const THtmlResolvedStyle&) { ++visited; });
  EXPECT_EQ(visited, nodes);
  // The 1,200 like boxes share their records: a few per kind of node, not one per node. Handed
  // over, the lists hold them all but the few upper nodes', and the map is empty.
  const size_t records = map.RecordCount();
  EXPECT_LT(records, 100u) << nodes << " nodes";
  size_t inBlocks = 0;
  for (const auto& block : map.TakeBlocks()) inBlocks += block.size();
  EXPECT_GT(inBlocks, 0u);
  EXPECT_LT(inBlocks, records);
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.Find(tree.get()), nullptr);
}

TEST(HtmlCssCascade, ComputedStyleMapAndActiveMap) {
  const auto root = ParseHtmlTree(u"<div><b id=x>bold<!--c--></b></div>");
  const auto other = ParseHtmlTree(u"<p>other</p>");
  const auto sheet = SheetOf(u"b { color: red }");
  THtmlComputedStyleMap map;
  map.Build(root.get(), DefaultHtmlResolvedStyle(), sheet.get());
  const THtmlNode* b = ById(root.get(), u"x");
  THtmlResolvedStyle s;
  ASSERT_TRUE(map.TryGetStyle(b->Children[0].get(), {}, s));  // the text inside <b>
  EXPECT_TRUE(s.Bold);
  EXPECT_EQ(s.Display, mdInline);
  EXPECT_EQ(s.FontColor, 0xFFFF0000u);
  std::vector<const THtmlNode*> all{root.get()};  // every node, whatever its kind
  while (!all.empty()) {
    const THtmlNode* n = all.back();
    all.pop_back();
    EXPECT_TRUE(map.TryGetStyle(n, {}, s)) << int(n->Kind);
    for (const auto& c : n->Children) all.push_back(c.get());
  }
  EXPECT_FALSE(map.TryGetStyle(nullptr, {}, s));
  EXPECT_FALSE(map.TryGetStyle(other->Children[0].get(), {}, s));
  EXPECT_TRUE(s == THtmlResolvedStyle{});

  // A second build with another base style replaces the first.
  THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  base.FontSize = 30;
  map.Build(root.get(), base, sheet.get());
  EXPECT_EQ(map.At(b).FontSize, 30);

  // With the map active the parent passed in does not matter, nor does the sheet.
  SetActiveHtmlStyleMap(&map);
  THtmlResolvedStyle odd = DefaultHtmlResolvedStyle();
  odd.FontSize = 5;
  EXPECT_EQ(ResolveHtmlNodeStyle(b, odd, nullptr).FontSize, 30);
  SetActiveHtmlStyleMap(nullptr);
  EXPECT_EQ(ResolveHtmlNodeStyle(b, odd, sheet.get()).FontSize, 5);
  // Without a sheet the element defaults alone.
  EXPECT_TRUE(ResolveHtmlNodeStyle(b, odd, nullptr) == ResolveHtmlElementDefaults(b, odd));
}

TEST(HtmlCssCascade, DeepTreeAndTraceLines) {
  // 100,000 nested elements: the walk keeps its own stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<span>";
  const auto tree = ParseHtmlTree(U(deep));
  const auto sheet = SheetOf(u"span { color: red }");
  THtmlComputedStyleMap map;
  map.Build(tree.get(), DefaultHtmlResolvedStyle(), sheet.get());
  EXPECT_GE(map.Count(), 100000u);

  // 20,000 lists below a chain of 20,000 elements: their nesting walks share one pass up the chain.
  std::string lists;
  for (int i = 0; i < 20000; ++i) lists += "<div>";
  for (int i = 0; i < 20000; ++i) lists += "<ul id=l></ul>";
  const auto listTree = ParseHtmlTree(U(lists));
  zef::html::detail::ListLevelSteps() = 0;
  THtmlComputedStyleMap listMap;
  listMap.Build(listTree.get(), DefaultHtmlResolvedStyle(), sheet.get());
  EXPECT_LE(zef::html::detail::ListLevelSteps(), 4u * 40000u);
  EXPECT_EQ(listMap.At(ById(listTree.get(), u"l")).ListStyleType, mlstDisc);

  // Nested lists past the parser's limit stand as thousands of siblings, each resolved in a task
  // with a memo of its own: each walk ends at the third list above it, not at the root.
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "<ul><li>";
  const auto nestedTree = ParseHtmlTree(U(nested));
  const THtmlNode* item = nestedTree.get();
  while (!item->Children.empty()) item = item->Children.back().get();
  ASSERT_EQ(item->TagName, u"li");
  std::vector<std::unique_ptr<THtmlNode>> siblings;
  zef::html::detail::ListLevelSteps() = 0;
  for (int i = 0; i < 2000; ++i) {
    auto ul = std::make_unique<THtmlNode>(hnElement);
    ul->TagName = u"ul";
    ul->Parent = const_cast<THtmlNode*>(item);
    const zef::html::detail::TListLevelScope scope;
    EXPECT_EQ(ListNestingBulletStyle(ul.get()), mlstSquare);
    siblings.push_back(std::move(ul));
  }
  EXPECT_LE(zef::html::detail::ListLevelSteps(), 8u * 2000u);
  // Below one and two lists the count still looks past the chain's top.
  for (const auto& [html, style] : {std::pair{"<ul id=l></ul>", mlstDisc}, {"<div><ul><li><ul id=l></ul>", mlstCircle}}) {
    const auto t = ParseHtmlTree(U(html));
    const zef::html::detail::TListLevelScope scope;
    EXPECT_EQ(ListNestingBulletStyle(ById(t.get(), u"l")), style) << html;
  }

  std::vector<std::string> lines;
  const zef::test::html::TScopedComponentLog log(
      [&lines](const std::u16string& category, const std::u16string& message) {
        lines.push_back(U8(category) + " " + U8(message));
      },
      zef::test::html::TScopedComponentLog::tlThisThread);
  const auto root = ParseHtmlTree(u"<div class=outer><p id=x class='big Item-Title'>t</p><p id=y>u</p></div>");
  const auto traced = SheetOf(u"p { color: red } .item-title { font-weight: bold !important }");
  THtmlComputedStyleMap tracedMap;
  tracedMap.Build(root.get(), DefaultHtmlResolvedStyle(), traced.get());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("MAILHTML css-trace start tag=p class=big item-title parentClass=outer inline= candidates=2 "
                           "viewport=800.00 parentWidth=0.00 parentMax=0.00 rules=2 hasModule=False hasBottom=False",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "MAILHTML css-trace match phase=normal tag=p class=big item-title selector=p style=color: red");
  EXPECT_EQ(lines[4].substr(0, 40), "MAILHTML css-trace match phase=important");
  EXPECT_EQ(lines[5], "MAILHTML css-trace final tag=p class=big item-title font=16.00 line=0.00 bold=True display=1 align=0");
}

}  // namespace uHtmlViewerStyles_Cascade_test
