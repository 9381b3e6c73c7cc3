#include "htmlviewer/css/uHtmlViewerCssSelectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerCssSelectors_test {

using zef::test::html::U;

const char* const kPage =
    "<div id=top class='big warn' lang=en-GB>"
    "<h1 id=h1>T</h1><!-- c --> text <p id=p1 class=Note>a</p><p id=p2><b id=b1></b></p><p id=p3> </p>"
    "<p id=p4><!--x--></p>"
    "<em id=e1><b id=bb><em id=e2><span id=s2>y</span></em></b></em>"
    "<ul id=ul><li id=l1>1</li><li id=l2>2</li><li id=l3>3</li></ul>"
    "<a id=a1 href=x title='a b'>l</a><a id=a2 class=external href=y>m</a>"
    "<input id=i1 type=Checkbox disabled><span id=sp lang=en></span><span id=sq lang=english></span>"
    "</div>";

const THtmlNode* FindById(const THtmlNode* n, std::u16string_view id) {
  if (n->Kind == hnElement && n->Attr(u"id") == id) return n;
  for (const auto& c : n->Children)
    if (const THtmlNode* f = FindById(c.get(), id)) return f;
  return nullptr;
}

class HtmlCssSelectors : public ::testing::Test {
 protected:
  // Comments are kept, so that the sibling and ":empty" cases see them.
  std::unique_ptr<THtmlNode> FRoot = BuildHtmlNodeTree(U(kPage), true);
  const THtmlNode* Node(const char* id) {
    const THtmlNode* n = FindById(FRoot.get(), U(id));
    EXPECT_NE(n, nullptr) << id;
    return n;
  }
};

TEST_F(HtmlCssSelectors, MatchingTable) {
  struct Row {
    const char* Selector;
    const char* Id;
    bool Matches;
  };
  const Row rows[] = {
      {"div > p", "p1", true},
      {"div b", "b1", true},
      {"h1 + p", "p1", true},  // the comment and the text between do not count
      {"h1 + p", "p2", false},
      {"h1 ~ p", "p3", true},
      {"ul ~ p", "p1", false},
      // The nearest em ancestor is taken and its Parent is no div; the farther one is not tried.
      {"div > em span", "s2", false},
      {"div > em > b > em span", "s2", true},
      {"> p", "p1", true},
      {"+ p", "p1", false},
      {"~ p", "p1", false},
      {"p >", "p1", false},
      {"P.NOTE", "p1", true},
      {"#Top", "top", true},
      {"#top#h1", "h1", true},  // a later id replaces the earlier
      {"[TYPE=checkbox]", "i1", true},
      {"[disabled]", "i1", false},
      {"[title='']", "h1", true},
      {"[href^='']", "h1", true},
      {"[href$=\"\"]", "h1", true},
      {"[href*='']", "a1", false},
      {"[href*=X]", "a1", true},
      {"[class~=warn]", "top", true},
      {"[class~=war]", "top", false},
      {"[lang|=en]", "sp", true},
      {"[lang|=en]", "top", true},
      {"[lang|=en]", "sq", false},
      {"[title='a b']", "a1", false},
      {"[title", "a1", false},
      {"[=x]", "a1", false},
      {"a:not(.external)", "a1", true},
      {"a:not(.external)", "a2", false},
      {":not(.a .b)", "a1", false},
      {":not()", "a1", false},
      {":is(h1,p)", "h1", true},
      {":is(h1,p)", "p1", true},
      {":is(h1, p)", "h1", false},
      {":is(h1, p)", "p1", false},
      {":where(#nope,li)", "l1", true},
      {"li:nth-child(odd)", "l1", true},
      {"li:nth-child(odd)", "l3", true},
      {"li:nth-child(odd)", "l2", false},
      {"li:nth-child(2)", "l2", true},
      {"li:nth-child(EVEN)", "l2", true},
      {"li:nth-child(2n+1)", "l1", false},
      {"li:nth-child(0)", "l1", false},
      {"li:nth-child(x)", "l1", false},
      {"li:nth-last-child(1)", "l3", true},
      {"li:nth-last-of-type(3)", "l1", true},
      {"p:nth-of-type(2)", "p2", true},
      {"p:empty", "p3", true},
      {"p:empty", "p4", true},
      {"p:empty", "p2", false},
      {"a:hover", "a1", false},
      {"p::first-line", "p1", false},
      {"input:focus", "i1", false},
      {"*.warn", "top", true},
      {"li:first-child", "l1", true},
      {"li:last-child", "l3", true},
      {"li:only-child", "l1", false},
      {"ul:only-of-type", "ul", true},
      {"p:first-of-type", "p1", true},
      {"p:last-of-type", "p4", true},
      {"b:only-child", "b1", true},
      {"a:link", "a1", true},
      {"h1:any-link", "h1", false},
      {"#", "h1", false},
      {"p.", "p1", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MatchesCssSelector(U(r.Selector), Node(r.Id)), r.Matches) << r.Selector << " on " << r.Id;
  // The ancestor walk reaches the document node, which "*" matches; the element below it is
  // the root.
  EXPECT_TRUE(MatchesCssSelector(u"*", FRoot.get()));
  EXPECT_TRUE(MatchesCssSelector(u"* > div", Node("top")));
  EXPECT_FALSE(MatchesCssSelector(u"* > * > div", Node("top")));
  EXPECT_TRUE(MatchesCssSelector(u":root", Node("top")));
  EXPECT_FALSE(MatchesCssSelector(u":root", Node("p1")));
  EXPECT_FALSE(MatchesCssSelector(u"*", nullptr));
  EXPECT_FALSE(MatchesCssSelector(u"  ", Node("top")));
  EXPECT_TRUE(MatchesCompoundSelector(u"li:nth-child(2)", Node("l2")));
  EXPECT_FALSE(MatchesCompoundSelector(u"ul li", Node("l2")));
  EXPECT_TRUE(MatchesCompoundSelector(u"[class~=warn]", Node("top")));
}

TEST_F(HtmlCssSelectors, SpecificityKeyCompoundAndLists) {
  const std::pair<const char*, int32_t> rows[] = {
      {"#nav .item a", 10101}, {"ul li", 2},       {"*", 0},
      {"a:not(#x)", 10001},    {":is(#a,.b)", 10000}, {":where(#a) p", 1},
      {"input[type=text]:focus", 201}, {"p::first-line", 201}, {"div > p + a ~ b", 4},
      {"[x", 100},  // an unclosed bracket still counts
  };
  for (const auto& [sel, spec] : rows) EXPECT_EQ(CssSelectorSpecificity(U(sel)), spec) << sel;
  // b carries into a's places.
  std::u16string many;
  for (int i = 0; i < 100; ++i) many += u".c";
  EXPECT_EQ(CssSelectorSpecificity(many), 10000);

  EXPECT_EQ(ExtractCssKeyCompound(u"div > p.note"), u"p.note");
  EXPECT_EQ(ExtractCssKeyCompound(u" > "), u"");
  EXPECT_EQ(ExtractCssKeyCompound(u"a ~"), u"a");
  EXPECT_EQ(SplitCssSelectorList(u"a, :is(b, c) ,, d"), (std::vector<std::u16string>{u"a", u":is(b, c)", u"d"}));
  EXPECT_EQ(SplitCssSelectorList(u"a) , b"), (std::vector<std::u16string>{u"a)", u"b"}));
  EXPECT_EQ(NormalizeCssSelectorWhitespace(u"\t a \r\n   b\x01" u"c \n"), u"a b\x01" u"c");
}

// Nesting beyond the limit never matches and adds nothing to the specificity.
TEST_F(HtmlCssSelectors, NestingLimit) {
  const auto nested = [](const char16_t* fn, int levels, const char16_t* inner) {
    std::u16string s;
    for (int i = 0; i < levels; ++i) s += fn;
    s += inner;
    s += std::u16string(static_cast<size_t>(levels), u')');
    return s;
  };
  for (const char16_t* fn : {u":is(", u":where("}) {
    EXPECT_TRUE(MatchesCssSelector(nested(fn, kCssSelectorNestingLimit, u"li"), Node("l1")));
    EXPECT_FALSE(MatchesCssSelector(nested(fn, kCssSelectorNestingLimit + 1, u"li"), Node("l1")));
  }
  // An odd number of negations of ".zz" holds on an element without it, unless it is too deep.
  EXPECT_TRUE(MatchesCssSelector(nested(u":not(", kCssSelectorNestingLimit - 1, u".zz"), Node("l1")));
  EXPECT_FALSE(MatchesCssSelector(nested(u":not(", kCssSelectorNestingLimit, u".zz"), Node("l1")));
  EXPECT_FALSE(MatchesCssSelector(nested(u":not(", kCssSelectorNestingLimit + 1, u".zz"), Node("l1")));
  EXPECT_FALSE(MatchesCssSelector(nested(u":not(", kCssSelectorNestingLimit + 2, u".zz"), Node("l1")));
  EXPECT_EQ(CssSelectorSpecificity(nested(u":is(", kCssSelectorNestingLimit, u"#a")), 10000);
  EXPECT_EQ(CssSelectorSpecificity(nested(u":is(", kCssSelectorNestingLimit + 1, u"#a")), 0);
  EXPECT_EQ(CssSelectorSpecificity(nested(u":not(", kCssSelectorNestingLimit, u"#a")), 10000);
  EXPECT_EQ(CssSelectorSpecificity(u"p" + nested(u":not(", kCssSelectorNestingLimit + 1, u"#a")), 1);
}

// Each hostile selector's work is bounded by its length: nesting stops at the limit, and every
// step of a long chain reads its compound a bounded number of times.
TEST_F(HtmlCssSelectors, HostileSelectors) {
  auto& work = zef::html::detail::SelectorWork();
  const double start = zef::test::CpuSeconds();
  const auto within = [&](const std::u16string& sel, uint64_t compounds, uint64_t units) {
    EXPECT_LE(work.Compounds, compounds) << sel.size();
    EXPECT_LE(work.ReadUnits + work.ScannedUnits, units) << sel.size();
    work = {};
  };
  std::u16string deep;
  for (int i = 0; i < 100000; ++i) deep += u":not(";
  work = {};
  EXPECT_FALSE(MatchesCssSelector(u"li" + deep, Node("l1")));
  within(deep, 1, deep.size() + 2);
  deep += u".x" + std::u16string(100000, u')');
  EXPECT_FALSE(MatchesCssSelector(u"li" + deep, Node("l1")));
  within(deep, kCssSelectorNestingLimit + 1, (kCssSelectorNestingLimit + 1) * (deep.size() + 2));
  EXPECT_EQ(CssSelectorSpecificity(u"li" + deep), 1);
  within(deep, 0, (kCssSelectorNestingLimit + 1) * (deep.size() + 2));
  // A megabyte of descendant steps, and of sibling steps, over a small tree: the walk ends at
  // the top of the tree or at the first sibling, so only the first few compounds are read.
  const size_t treeDepth = 4;
  std::u16string wide;
  while (wide.size() < 1000000) wide += u"* ";
  EXPECT_FALSE(MatchesCssSelector(wide + u"li", Node("l1")));
  within(wide, treeDepth + 2, 8 * wide.size());
  std::u16string sib;
  while (sib.size() < 1000000) sib += u"li~";
  EXPECT_FALSE(MatchesCssSelector(sib + u"li", Node("l3")));
  within(sib, 4, 8 * sib.size());
  EXPECT_EQ(ExtractCssKeyCompound(wide + u"li"), u"li");
  EXPECT_GT(CssSelectorSpecificity(wide + u"li"), 0);
  within(wide, 0, 2 * wide.size());
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace uHtmlViewerCssSelectors_test
