// Static answers for document preparation: media queries at the tolerance edges, constants and
// conditions declared in a script, simple selectors and DOM queries over a small page, the
// navigation properties, and a document ten thousand elements deep.
#include <gtest/gtest.h>

#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_Static_test {

using zef::test::html::ElementById;
using zef::test::html::U;
using zef::test::html::U8;

// The requested width is taken over while the height stays at 1600. The script engine is off by
// default even though an engine kind is already set.
TEST(HtmlScriptStatic, DefaultOptions) {
  const THtmlViewerPrepareOptions o = DefaultPipelineOptions(640);
  EXPECT_EQ(o.ContentProfile, hvcpEmail);
  EXPECT_EQ(o.ViewportWidth, 640);
  EXPECT_EQ(o.ViewportHeight, 1600);
  EXPECT_FALSE(o.EnableJavaScriptEngine);
  EXPECT_EQ(o.JavaScriptEngine, hjseInternal);
  EXPECT_EQ(o.JavaScriptDelayMs, 1200);
  EXPECT_TRUE(o.BaseUrl.empty() && o.JavaScriptUserDataRoot.empty());
}

// Minimum and maximum widths allow a small tolerance: 600px holds at 599.995 but not at 599.98,
// and an exact width accepts 0.4 of difference but not 0.6. Height is measured against 768,
// whatever width is passed, so orientation turns at that width and 768 itself counts as landscape.
// A width of 0 meets even min-width: 1000px. A comma list holds if one part does, and features
// such as hover or color do not hold.
TEST(HtmlScriptStatic, MediaQueries) {
  const struct {
    const char* Query;
    float Width;
    bool Holds;
  } cases[] = {
      {"", 800, false},                          {" , ", 800, false},
      {"screen", 800, true},                     {"print", 800, true},
      {"not screen", 800, false},                {"(min-width: 1000px)", 0, true},
      {"(min-width: 600px)", 599.995f, true},    {"(min-width: 600px)", 599.98f, false},
      {"(max-width: 600px)", 600.005f, true},    {"(max-width: 600px)", 600.02f, false},
      {"(width: 800px)", 800.4f, true},          {"(width: 800px)", 800.6f, false},
      {"(min-width: 0)", 800, false},            {"(min-width: 40em)", 800, false},
      {"(max-width: 600px), (min-width: 1000px)", 1200, true},
      {"(max-width: 600px), (min-width: 1000px)", 800, false},
      {"not all and (max-width: 600px)", 800, true},
      {"not screen and (max-width: 600px)", 500, false},
      {"(orientation: landscape)", 768, true},   {"(orientation: landscape)", 767.98f, false},
      {"(orientation: portrait)", 700, true},    {"(orientation: portrait)", 768, false},
      {"(orientation: square)", 768, false},     {"(hover: hover)", 800, false},
      {"(color)", 800, false},                   {"ONLY SCREEN AND (MIN-WIDTH: 500PX)", 800, true},
      {"(min-height: 700px) and (max-height: 800.5px)", 100, true},
      {"(height: 768)", 100, true},              {"(min-width: 500px) and (max-width: 700px)", 800, false},
      {"(min-width:500.5 px)", 500.495f, true},
  };
  for (const auto& c : cases) EXPECT_EQ(EvaluateMediaQuery(U(c.Query), c.Width), c.Holds) << c.Query << " @" << c.Width;
  float v = 1;
  EXPECT_TRUE(ParseMediaQueryLength(u" 12.5PX ", v));
  EXPECT_EQ(v, 12.5f);
  // A dot needs a digit after it. The failed parse also sets the result to 0 rather than leaving
  // the 12.5 from the call before.
  EXPECT_FALSE(ParseMediaQueryLength(u"12.", v));
  EXPECT_EQ(v, 0);
}

TEST(HtmlScriptStatic, ConstantsAndConditions) {
  const std::u16string source =
      u"const title = 'First';\nlet title = \"Second\";\nconst today = new Date();\n"
      u"const when = today.toLocaleDateString('en-US', options);\nvar empty = '';\n"
      u"const narrow = window.matchMedia('(max-width: 600px)').matches;\nlet on = TRUE;\nvar off = false;\n"
      u"var a.b = true;\nvar id = 'u-' + Math.floor(100000000 + Math.random() * 900000000);";
  // The clock is pinned so that the date below does not depend on when the test runs.
  SetStaticScriptClock(1700000000 + 12 * 3600);  // the middle of 15 November 2023 in UTC
  // The name title is declared twice, and the first declaration wins.
  EXPECT_EQ(ResolveStaticScriptConstant(source, u"title"), u"First");
  // The expression contains Math.random(), yet it resolves to a fixed id, so the result can be
  // compared exactly.
  EXPECT_EQ(ResolveStaticScriptConstant(source, u"id"), u"u-123456789");
  const std::u16string when = ResolveStaticScriptConstant(source, u"when");
  // The date follows the local time zone of the machine. The pinned moment is 10:13 UTC on the
  // 15th, which is 00:13 on the 16th at UTC+14 and 22:13 on the 14th at UTC-12, so three days are
  // accepted.
  EXPECT_TRUE(when == u"November 15, 2023" || when == u"November 14, 2023" || when == u"November 16, 2023")
      << U8(when);
  // Here the source does not declare today, so there is no date to format and the answer is empty.
  EXPECT_EQ(ResolveStaticScriptConstant(u"const when = today.toLocaleDateString('en-US', options);", u"when"), u"");
  EXPECT_EQ(ResolveStaticScriptConstant(source, u"missing"), u"");
  // Takes the pinned time away again so that it does not carry over into later tests.
  SetStaticScriptClock(0);

  std::u16string s;
  EXPECT_TRUE(ResolveStaticStringExpression(source, u" '' ", s));
  EXPECT_EQ(s, u"");
  EXPECT_TRUE(ResolveStaticStringExpression(source, u"\"a'b\"", s));
  EXPECT_EQ(s, u"a'b");
  // A literal '' is a valid result, but a name whose constant is empty is not:
  // ResolveStaticScriptConstant answers a missing name with empty text too, so the two look the
  // same.
  EXPECT_FALSE(ResolveStaticStringExpression(source, u"empty", s));
  EXPECT_TRUE(ResolveStaticStringExpression(source, u"title", s));
  EXPECT_EQ(s, u"First");
  EXPECT_FALSE(ResolveStaticStringExpression(source, u"'a\nb'", s));
  EXPECT_FALSE(ResolveStaticStringExpression(source, u"'a\"", s));

  const struct {
    const char* Expression;
    float Width;
    bool Known;
    bool Value;
  } cases[] = {
      {"true", 800, true, true},          {"FALSE", 800, true, false},     {"!!true", 800, true, true},
      {"! ! ! true", 800, true, false},   {"narrow", 500, true, true},      {"narrow", 800, true, false},
      {"!narrow", 800, true, true},       {"window.matchMedia(\"(min-width: 700px)\").matches", 800, true, true},
      {"on", 800, true, true},            {"off", 800, true, false},        {"undeclared", 800, false, false},
      {"", 800, false, false},            {"!", 800, false, false},         {"a.b", 800, true, true},
      {"a+b", 800, false, false},
  };
  for (const auto& c : cases) {
    // Starts from the opposite of the expected value, so a row passes only if the call writes its
    // result. For an unknown condition that means it is set to false.
    bool value = !c.Value;
    EXPECT_EQ(EvaluateStaticBooleanCondition(source, U(c.Expression), value, c.Width), c.Known) << c.Expression;
    EXPECT_EQ(value, c.Value) << c.Expression;
  }
  bool value = true;
  // A hundred thousand negations with no operand stay unknown. With true behind them the even
  // count cancels out to true. The length checks that a long chain does not exhaust the stack.
  EXPECT_FALSE(EvaluateStaticBooleanCondition(source, std::u16string(100000, u'!'), value, 800));
  EXPECT_TRUE(EvaluateStaticBooleanCondition(source, std::u16string(100000, u'!') + u"true", value, 800));
  EXPECT_TRUE(value);
}

TEST(HtmlScriptStatic, SelectorsAndDomQueries) {
  const auto root = BuildHtmlNodeTree(
      u"<div id=main data-x=A><p class=c>one</p> <span data-x=''>e</span><p id=p2 data-x=' b '>two</p>"
      u"<section><p data-x=B>deep</p></section></div><p id=tail>t</p>",
      true);
  THtmlNode* main = const_cast<THtmlNode*>(ElementById(root.get(), u"main"));
  ASSERT_NE(main, nullptr);
  // Writes the matches as tag#id in result order, so one string checks both the choice and the
  // order. An element without an id shows as p#.
  const auto ids = [](const std::vector<THtmlNode*>& nodes) {
    std::string out;
    for (const THtmlNode* n : nodes) out += (out.empty() ? "" : ",") + U8(n->TagName) + "#" + U8(n->Attr(u"id"));
    return out;
  };
  TSimpleScriptSelector sel;
  // Tag, attribute name and value are lowered, and blanks around the parts are dropped.
  ASSERT_TRUE(ParseSimpleScriptSelector(u" P [ DATA-X = \"b\" ] ", sel));
  EXPECT_EQ(sel.TagName, u"p");
  EXPECT_EQ(sel.AttrName, u"data-x");
  EXPECT_EQ(sel.AttrValue, u"b");
  EXPECT_TRUE(sel.HasAttributeFilter && sel.HasExplicitValue);
  for (const char16_t* other : {u"", u"#main", u".c", u"div p", u"p, div", u"[]", u"p[a][b]"})
    EXPECT_FALSE(ParseSimpleScriptSelector(other, sel)) << U8(other);

  const std::pair<const char16_t*, const char*> cases[] = {
      {u"p", "p#,p#p2,p#"},      {u"[data-x]", "div#main,p#p2,p#"}, {u"p[data-x=b]", "p#p2,p#"},
      {u"div", "div#main"},      {u"section > p", "p#"},            {u".c", "p#"},
      {u"span[data-x]", ""},             {u"p[data-x='B ']", ""},
  };
  // The start node itself can match, which is why div#main appears for div. An empty data-x counts
  // as absent, so the span is left out. Stored values are compared trimmed and without case: ' b '
  // and B both match b, but the quoted 'B ' with its trailing blank matches neither.
  for (const auto& [selector, want] : cases) EXPECT_EQ(ids(SelectHtmlNodes(main, selector)), want) << U8(selector);
  // Unlike SelectHtmlNodes, the search for the first match leaves out the start node, and main
  // contains no other div.
  EXPECT_EQ(SelectFirstHtmlNode(main, u"div"), nullptr);
  EXPECT_EQ(SelectFirstHtmlNode(main, u"p[data-x]")->Attr(u"id"), u"p2");
  EXPECT_EQ(SelectFirstHtmlNode(main, u"  "), nullptr);
  EXPECT_EQ(SelectFirstHtmlNode(nullptr, u"p"), nullptr);

  THtmlNode* deep = SelectHtmlNodes(main, u"section p").front();
  EXPECT_EQ(ClosestHtmlElement(deep, u"div"), main);
  // The search upwards begins with the node itself, so a p is its own closest p.
  EXPECT_EQ(ClosestHtmlElement(deep, u"p"), deep);
  EXPECT_EQ(ClosestHtmlElement(deep, u"table"), nullptr);
  EXPECT_EQ(FindHtmlElementById(root.get(), u"MAIN"), main);
  EXPECT_EQ(FindHtmlElementById(root.get(), u""), nullptr);
  EXPECT_EQ(FindHtmlNodeByNodeId(root.get(), deep->NodeId), deep);
  EXPECT_EQ(FindHtmlNodeByNodeId(root.get(), 0xFFFFFFFFFFFFull), nullptr);

  // Navigation: element names skip text nodes; the root has no siblings.
  THtmlNode* target = main;
  THtmlNode* p2 = const_cast<THtmlNode*>(ElementById(root.get(), u"p2"));
  const struct {
    THtmlNode* From;
    const char16_t* Name;
    std::string Want;
  } nav[] = {
      {p2, u"parentNode", "div"},        {p2, u"PARENTELEMENT", "div"},     {main, u"firstChild", "p"},
      {main, u"lastElementChild", "section"}, {p2, u"previousSibling", "span"}, {p2, u"nextElementSibling", "section"},
      {main->Children[0].get(), u"nextSibling", "#text"}, {main->Children[0].get(), u"nextElementSibling", "span"},
      {main->Children[0].get(), u"previousElementSibling", "null"},        {root.get(), u"nextSibling", "null"},
      {root.get(), u"parentNode", "null"},
  };
  for (const auto& n : nav) {
    // The return value says whether the name is a navigation property, not whether a node was
    // found: nextSibling of the root returns true with a null target, while ownerDocument below
    // returns false.
    ASSERT_TRUE(TryGetDomNavigationProperty(n.From, n.Name, target)) << U8(n.Name);
    EXPECT_EQ(target ? (target->Kind == hnElement ? U8(target->TagName) : std::string("#text")) : "null", n.Want)
        << U8(n.Name);
  }
  EXPECT_FALSE(TryGetDomNavigationProperty(main, u"ownerDocument", target));
  EXPECT_FALSE(TryGetDomNavigationProperty(nullptr, u"parentNode", target));
  // Index 1 is the span among the element children, but the blank text after the first p among all
  // child nodes.
  ASSERT_TRUE(TryGetDomChildAt(main, u"children", 1, target));
  EXPECT_EQ(target->TagName, u"span");
  ASSERT_TRUE(TryGetDomChildAt(main, u"childNodes", 1, target));
  EXPECT_EQ(target->Kind, hnText);
  // An index past the end is answered with true and a null node, while a negative index or an
  // unknown list name returns false.
  ASSERT_TRUE(TryGetDomChildAt(main, u"children", 9, target));
  EXPECT_EQ(target, nullptr);
  EXPECT_FALSE(TryGetDomChildAt(main, u"children", -1, target));
  EXPECT_FALSE(TryGetDomChildAt(main, u"kids", 0, target));

  EXPECT_FALSE(IsScriptIdentStart(u'1'));
  // Letters outside ASCII, such as é, are not accepted in identifiers.
  EXPECT_FALSE(IsScriptIdentStart(u'\u00e9'));
  EXPECT_FALSE(IsScriptIdentChar(u'\u0100'));
  EXPECT_TRUE(IsScriptIdentStart(u'$') && IsScriptIdentStart(u'_') && IsScriptIdentChar(u'1'));
}

// A chain of nested div elements below a document node, built by hand: the parser stops
// opening elements long before this depth.
std::unique_ptr<THtmlNode> DeepDocument(int ADepth, THtmlNode*& ADeepest) {
  auto root = std::make_unique<THtmlNode>(hnDocument);
  THtmlNode* at = root.get();
  for (int i = 0; i < ADepth; ++i) {
    auto e = std::make_unique<THtmlNode>(hnElement);
    // The topmost element is the one section, so a search for it from the bottom has to climb the
    // whole chain.
    e->TagName = i == 0 ? u"section" : u"div";
    // Ids run from 1, so the deepest element has the depth itself as its id.
    e->NodeId = static_cast<uint64_t>(i + 1);
    if (i == ADepth - 1) e->Attributes.Add(u"id", u"bottom");
    // AppendChild takes ownership and returns the child, which becomes the parent for the next
    // round.
    at = at->AppendChild(std::move(e));
  }
  // The deepest node belongs to the returned tree, so this pointer is valid only while the caller
  // keeps the root.
  ADeepest = at;
  return root;
}

TEST(HtmlScriptStatic, ClosestLooksAtFiveHundredTwelveNodes) {
  THtmlNode* deepest = nullptr;
  const auto root = DeepDocument(600, deepest);
  // The section is the first element; put it 511 and then 512 levels above the node asked.
  THtmlNode* at511 = deepest;
  THtmlNode* section = root->Children[0].get();
  // The deepest of 600 elements is 599 levels below the first. The loop climbs 88 parents to reach
  // the node 511 levels below it.
  int distance = 599;
  while (distance > 511) {
    at511 = at511->Parent;
    --distance;
  }
  EXPECT_EQ(ClosestHtmlElement(at511, u"section"), section);
  // One level further down the section would be the 513th node looked at, counting the start node,
  // so it is no longer found.
  EXPECT_EQ(ClosestHtmlElement(at511->Children[0].get(), u"section"), nullptr);
}

TEST(HtmlScriptStatic, DocumentTenThousandElementsDeep) {
  const double start = zef::test::CpuSeconds();
  THtmlNode* deepest = nullptr;
  const auto root = DeepDocument(10000, deepest);
  const std::vector<THtmlNode*> divs = SelectHtmlNodes(root.get(), u"div");
  // All of the 10000 elements except the section at the top are divs.
  ASSERT_EQ(divs.size(), 9999u);
  // Results come in document order, so the deepest div is the last one.
  EXPECT_EQ(divs.back(), deepest);
  EXPECT_EQ(SelectHtmlNodes(root.get(), u"[id=bottom]").front(), deepest);
  EXPECT_EQ(SelectFirstHtmlNode(root.get(), u"div[id]"), deepest);
  EXPECT_EQ(FindHtmlElementById(root.get(), u"BOTTOM"), deepest);
  EXPECT_EQ(FindHtmlNodeByNodeId(root.get(), 10000), deepest);
  // The section does exist, but it lies 9999 levels up, far beyond the 512 nodes the search looks
  // at.
  EXPECT_EQ(ClosestHtmlElement(deepest, u"section"), nullptr);
  // Measures processor time from before the tree was built, so a search whose cost grows badly
  // with depth fails here.
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerJavaScriptEngine_Static_test
