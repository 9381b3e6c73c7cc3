// Primary-content extraction: candidate scores as numbers, the choice of the winner, what the
// serialization keeps around it, the signal tokens the story rules compare, the lenient
// document shape, and hostile pages held to a count of style resolutions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerContentSignals.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerPrimaryContent_test {

using zef::test::html::U;
using zef::test::html::U8;

std::string Extract(const std::string& html) { return U8(ExtractPrimaryContentHtml(U(html))); }

// Sentence text of exactly ALength characters with ADots full stops at its end.
std::string Words(size_t ALength, size_t ADots = 0) {
  std::string s;
  while (s.size() < ALength) s += "word ";
  s.resize(ALength - ADots);
  if (!s.empty() && s.back() == ' ') s.back() = 'x';
  return s + std::string(ADots, '.');
}

// Statistics and score of the first element with the tag, in a tree of the page.
struct TScored {
  THtmlContentStats Stats;
  double Score = 0;
};

TScored ScoreFirst(const std::string& html, const char16_t* tag) {
  std::unique_ptr<THtmlNode> tree = ParseHtmlTree(U(html));
  std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(U(html), 0);
  TPrimaryContentContext ctx;
  ctx.Stylesheet = sheet.get();
  const THtmlNode* node = FindFirstElementByTag(tree.get(), tag);
  EXPECT_NE(node, nullptr);
  TScored r;
  r.Stats = ComputeContentStats(ctx, node, DefaultHtmlResolvedStyle(), false);
  r.Score = ScorePrimaryContentCandidate(node, tag, r.Stats);
  return r;
}

TEST(HtmlPrimaryContentScore, FixedWeightsGiveTheseScores) {
  const std::string p200 = "<p>" + Words(200, 2) + "</p>";
  const std::string linkHeavy = "<p>" + Words(60) + "<a href=x>" + Words(140) + "</a></p>";
  struct {
    const char* Name;
    std::string Html;
    const char16_t* Tag;
    double Score;
  } rows[] = {
      // 200 + 180 + 2 × 28 + 6 + 450.
      {"plain div", "<div>" + p200 + "</div>", u"div", 892},
      {"sidebar class", "<div class=sidebar>" + p200 + "</div>", u"div", 892 - 260},
      {"positive and negative word", "<div class=\"main-sidebar\">" + p200 + "</div>", u"div", 892 + 180 - 260},
      // 60 + 180 + 6 × 2 children + 450, less 1800 × 0.7.
      {"70 % link text", "<div>" + linkHeavy + "</div>", u"div", 60 + 180 + 12 + 450 - 1260},
      {"role navigation", "<div role=navigation>" + p200 + "</div>", u"div", 892 - 2200 - 260},
      {"main", "<main>" + p200 + "</main>", u"main", 892 - 450 + 2200},
      // A short text without paragraphs loses 850.
      {"short section", "<section>" + Words(50) + "</section>", u"section", 50 + 900 - 850},
      // 21 linked images: 42 links (each image and each link), less 18 × 42 − 360.
      {"many links", "<td>" + Words(300) + [] {
         std::string s;
         for (int i = 0; i < 21; ++i) s += "<a href=x><img src=i></a>";
         return s;
       }() + "</td>",
       u"td", 300 + 18 * 10 + 6 * 40 + 180 - (18 * 42 - 360)},
  };
  for (const auto& r : rows) {
    const TScored s = ScoreFirst("<body>" + r.Html + "</body>", r.Tag);
    EXPECT_DOUBLE_EQ(s.Score, r.Score) << r.Name;
  }
}

TEST(HtmlPrimaryContentScore, StatisticsCountWhatTheWalkSees) {
  // A linked image counts once for the image and once for the link.
  TScored s = ScoreFirst("<body><div><a href=x><img src=a></a></div></body>", u"div");
  EXPECT_EQ(s.Stats.ImageCount, 1);
  EXPECT_EQ(s.Stats.LinkCount, 2);
  // Script, style and hidden subtrees add nothing; white space runs count once.
  s = ScoreFirst("<head><style>.h{display:none}</style></head><body><div><script>var a='" + Words(500) +
                     "';</script><p class=h>" + Words(300) + "</p><span style=\"visibility:hidden\">xx</span>"
                     "<p>a  b\n\n c:</p><h2> </h2><h3>T</h3></div></body>",
                 u"div");
  EXPECT_EQ(s.Stats.TextLength, 7);
  EXPECT_EQ(s.Stats.PunctuationCount, 1);
  EXPECT_EQ(s.Stats.HeadingCount, 1);
  EXPECT_EQ(s.Stats.ParagraphCount, 0);
  // The lean tree holds no script element; the hidden ones still count as children.
  EXPECT_EQ(s.Stats.ChildElementCount, 5);
}

TEST(HtmlPrimaryContentExtract, ChoosesTheWinnerAndKeepsOnlyThePath) {
  const std::string article = "<p>" + Words(200, 2) + "</p>";
  struct {
    const char* Name;
    std::string Html;
    std::string Expected;
  } rows[] = {
      {"nav beside the article",
       "<body><nav><a href=a>Home</a><a href=b>News</a></nav><div>" + article + "</div><p>tail</p></body>",
       "<div>" + article + "</div>"},
      // Equal scores: the one offered first stays.
      {"tie keeps the first", "<body><div id=one>" + article + "</div><div id=two>" + article + "</div></body>",
       "<div id=\"one\">" + article + "</div>"},
      {"short main still wins", "<body><main>" + Words(50) + "</main><div><p>" + Words(40) + "</p></div></body>",
       "<main>" + Words(50) + "</main>"},
      {"short div is no candidate", "<body><div>" + Words(50) + "</div></body>", ""},
      {"hidden article div",
       "<head><style>#x{display:none}</style></head><body><div id=x>" + article + "</div><p>" + Words(30) +
           "</p></body>",
       ""},
      // The hidden main is no candidate for the tree, but the fallback's expression finds it.
      {"regular-expression fallback", "<body><main style=\"display:none\"> Hidden text </main></body>",
       "Hidden text"},
      // Deeper path: the wrapper keeps only the path child; the share bar beside it goes.
      {"wrapper level", "<body><div class=page><div class=share><a href=s>Share</a></div><article>" + article +
                            "</article></div></body>",
       "<div class=\"page\"><article>" + article + "</article></div>"},
  };
  for (const auto& r : rows) EXPECT_EQ(Extract(r.Html), r.Expected) << r.Name;
}

TEST(HtmlPrimaryContentExtract, StoryContextAroundThePath) {
  std::string links;
  for (int i = 0; i < 6; ++i) links += "<a href=l" + std::to_string(i) + ">Item " + std::to_string(i) + "</a> ";
  const std::string body = "<div class=story-body><p>" + Words(300, 3) + "</p><p>" + Words(250, 2) + "</p></div>";
  const std::string out = Extract("<body><div class=page><nav class=top>" + links +
                                  "</nav><h1 class=headline>The headline</h1>" + body + "<aside class=sidebar>" +
                                  links + "</aside></div></body>");
  SCOPED_TRACE(out);
  // The headline above the article belongs to its story; navigation and sidebar do not. (The
  // body's own children are never widened: only levels below it take story ranges.)
  EXPECT_EQ(out.find("<div class=\"page\"><h1 class=\"headline\">The headline</h1>"), 0u);
  EXPECT_NE(out.find("story-body"), std::string::npos);
  EXPECT_EQ(out.find("Item"), std::string::npos);
}

TEST(HtmlPrimaryContentExtract, InsideTheTargetBoilerplateIsDropped) {
  std::string links;
  for (int i = 0; i < 6; ++i) links += "<a href=l" + std::to_string(i) + ">Link " + std::to_string(i) + "</a> ";
  const std::string out = Extract("<body><article><h1>Title</h1><script>x()</script><p>" + Words(300, 3) +
                                  "</p><figure><img src=i></figure><div class=related>" + links +
                                  "</div></article></body>");
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("<h1>Title</h1>"), std::string::npos);
  EXPECT_EQ(out.find("<script"), std::string::npos);
  EXPECT_EQ(out.find("related"), std::string::npos);
  // A picture without text has link density 1 and stays outside the article's run of text.
  EXPECT_EQ(out.find("<figure>"), std::string::npos);
  // Two children give no range of the container's own: both stay, and every element gets an
  // end tag, void ones too.
  EXPECT_EQ(Extract("<body><article><p>" + Words(300, 3) + "</p><img src=i></article></body>"),
            "<article><p>" + Words(300, 3) + "</p><img src=\"i\"></img></article>");
}

TEST(HtmlPrimaryContentSerialize, ShouldDropSiblingRules) {
  std::string links;
  for (int i = 0; i < 8; ++i) links += "<a href=l>Link</a>";
  const std::string html = "<body><article id=target><p>" + Words(300, 3) + "</p></article><footer id=f950>" +
                           Words(950) + "</footer><footer id=f800>" + Words(800) +
                           "</footer><div id=ci role=contentinfo>" + Words(950) + "</div><script id=s>x</script>"
                           "<div id=share class=share-bar>" + links + "</div><div id=menu>" + links + "</div></body>";
  const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(U(html));
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(U(html), 0);
  TPrimaryContentContext ctx;
  ctx.Stylesheet = sheet.get();
  const THtmlNode* body = FindFirstElementByTag(tree.get(), u"body");
  const auto byId = [&](const char16_t* id) -> const THtmlNode* {
    for (const auto& c : body->Children)
      if (c->Kind == hnElement && c->Attr(u"id") == id) return c.get();
    return nullptr;
  };
  ctx.Target = byId(u"target");
  const THtmlResolvedStyle style = DefaultHtmlResolvedStyle();
  struct {
    const char16_t* Id;
    bool Drop;
  } rows[] = {{u"f950", false}, {u"f800", true}, {u"ci", true}, {u"share", true}, {u"menu", true}};
  for (const auto& r : rows) EXPECT_EQ(ShouldDropSibling(ctx, byId(r.Id), style), r.Drop) << U8(r.Id);
  // The lean tree holds no script; a hand-made one is always dropped, a node on the path never.
  THtmlNode script(hnElement);
  script.TagName = u"script";
  EXPECT_TRUE(ShouldDropSibling(ctx, &script, style));
  ctx.Path = {byId(u"menu")};
  EXPECT_FALSE(ShouldDropSibling(ctx, byId(u"menu"), style));
}

TEST(HtmlPrimaryContentSerialize, MergeStoryRangeJoinsOnlyTouchingRanges) {
  struct {
    bool Have;
    int First, Last;
    bool Found;
    int NewFirst, NewLast;
    bool ExpHave;
    int ExpFirst, ExpLast;
  } rows[] = {
      {false, 0, 0, false, 4, 5, false, 0, 0}, {false, 0, 0, true, 4, 5, true, 4, 5},
      {true, 2, 3, true, 5, 6, true, 2, 3},    {true, 2, 3, true, 4, 6, true, 2, 6},
      {true, 5, 6, true, 0, 4, true, 0, 6},    {true, 2, 8, true, 3, 4, true, 2, 8},
      {true, 2, 3, false, 0, 9, true, 2, 3},
  };
  for (const auto& r : rows) {
    bool have = r.Have;
    int32_t first = r.First, last = r.Last;
    MergeStoryRange(have, first, last, r.Found, r.NewFirst, r.NewLast);
    EXPECT_EQ(have, r.ExpHave);
    EXPECT_EQ(first, r.ExpFirst);
    EXPECT_EQ(last, r.ExpLast);
  }
}

TEST(HtmlPrimaryContentLenient, DocumentShapes) {
  const std::string shell = "<html><head><meta charset=\"utf-8\">";
  const std::string article = "<article><p>" + Words(200, 2) + "</p></article>";
  struct {
    const char* Name;
    std::string In;
    std::string Out;
  } rows[] = {
      {"blank", "   ", U8(WrapPlainTextDocument(u"", false))},
      {"plain text", "just words", U8(PlainTextToHtmlDocument(u"just words"))},
      {"primary content with body attributes and styles",
       "<html><head><style>p{color:red}</style></head><body class=\"b\"><nav><a href=x>Menu</a></nav>" + article +
           "</body></html>",
       shell + "<style>p{color:red}</style>\n</head><body class=\"b\">" + article + "</body></html>"},
  };
  for (const auto& r : rows) EXPECT_EQ(U8(PrepareHtmlForViewerLenient(U(r.In), true)), r.Out) << r.Name;
  // Without any candidate the whole body stays.
  const std::string body = "<p>short</p><nav>n</nav>";
  const std::string out = U8(PrepareHtmlForViewerLenient(U("<html><body>" + body + "</body></html>"), true));
  EXPECT_NE(out.find("<p>short</p>"), std::string::npos) << out;
  EXPECT_NE(out.find("<nav>n</nav>"), std::string::npos) << out;
  // Lone surrogates never reach the output.
  std::u16string broken = U("<body><main>a") + char16_t(0xD800) + U("b</main></body>");
  EXPECT_EQ(U8(ExtractPrimaryContentHtml(broken)), "<main>a?b</main>");
}

// ---- Signal tokens ----

TPrimaryContentContext NoContext() { return {}; }

const THtmlNode* FirstDiv(const std::unique_ptr<THtmlNode>& tree) { return FindFirstElementByTag(tree.get(), u"div"); }

TEST(HtmlPrimaryContentSignals, SignalTextAndTokens) {
  struct {
    const char* Attributes;
    const char* Text;
    const char* Tokens;
  } rows[] = {
      {"class=\"mainContent story-body\"", "main content story body", "main content story body"},
      {"class=sidebar-widget id=w3", "sidebar widget w3", "widget"},
      {"class=\"teaser2col 2col h2\"", "teaser2col 2col h2", "teaser2col teasercol 2col"},
      {"class=NEWSArticle", "newsarticle", "newsarticle"},
      {"class=\"-x\" itemtype=\"https://schema.org/NewsArticle http://e/Thing#part?x=1\"", " x news article part",
       "news article part"},
      {"role=Main aria-label=\"Top stories\" itemprop=articleBody", "main top stories article body",
       "main top stories article body"},
  };
  for (const auto& r : rows) {
    // A context answers for one tree only: it keeps what it computed per node.
    const TPrimaryContentContext c = NoContext();
    const auto tree = ParseHtmlTree(U(std::string("<div ") + r.Attributes + ">x</div>"));
    const std::u16string text = NodeSignalText(c, FirstDiv(tree));
    EXPECT_EQ(U8(text), r.Text) << r.Attributes;
    std::string joined;
    for (const auto& t : ExtractSignalTokens(c, text)) joined += (joined.empty() ? "" : " ") + U8(t);
    EXPECT_EQ(joined, r.Tokens) << r.Attributes;
  }
}

TEST(HtmlPrimaryContentSignals, AncestorTokensAndSharedCounts) {
  const TPrimaryContentContext c = NoContext();
  const auto tree = ParseHtmlTree(
      U("<div class=\"wrapper story\"><div class=story-list><div class=story>x</div></div></div>"));
  const THtmlNode* inner = FirstDiv(tree)->Children[0]->Children[0].get();
  auto tokens = CollectAncestorSignalTokens(c, inner);
  EXPECT_TRUE(StringArrayContains(tokens, u"story"));
  EXPECT_FALSE(StringArrayContains(tokens, u"list"));
  const auto second = ParseHtmlTree(U("<div class=content><p>x</p></div>"));
  tokens = CollectAncestorSignalTokens(NoContext(), FindFirstElementByTag(second.get(), u"p"));
  EXPECT_EQ(tokens, std::vector<std::u16string>{u"content"});

  TPrimaryContentContext ctx;
  ctx.ContextTokens = {u"story"};
  const auto third = ParseHtmlTree(
      U("<div><section class=story-teaser>a</section><section class=storyline>b</section></div>"));
  const THtmlNode* div = FirstDiv(third);
  EXPECT_EQ(CountSharedSignalTokens(ctx, div->Children[0].get()), 1);
  EXPECT_EQ(CountSharedSignalTokens(ctx, div->Children[1].get()), 0);
  // The descriptor of a parent on the path counts too.
  const auto tagged = ParseHtmlTree(U("<div class=story><p>a</p></div>"));
  TPrimaryContentContext onPath;
  onPath.ContextTokens = {u"story"};
  EXPECT_EQ(CountSharedSignalTokens(onPath, FirstDiv(tagged)->Children[0].get()), 0);
  onPath.Path = {FirstDiv(tagged)};
  EXPECT_EQ(CountSharedSignalTokens(onPath, FirstDiv(tagged)->Children[0].get()), 1);

  EXPECT_EQ(SharedTokenBonus(c, 0), 0);
  EXPECT_EQ(SharedTokenBonus(c, 1), 110);
  EXPECT_EQ(SharedTokenBonus(c, 2), 360);
  EXPECT_EQ(SharedTokenBonus(c, 3), 470);
  EXPECT_EQ(CountCommonSignalTokens(c, u"alpha beta gamma delta epsilon omega", u"omega epsilon delta gamma beta alpha"),
            4);
  EXPECT_EQ(CountSharedEditorialWords(c, u"story lead x", u"lead story hero"), 2);
}

TEST(HtmlPrimaryContentSignals, DescendantTextStopsAtFortyEightElements) {
  std::string html = "<div class=root>";
  for (int i = 0; i < 100; ++i) html += "<p class=c" + std::to_string(i) + "><b class=deep>x</b></p>";
  html += "</div>";
  const auto tree = ParseHtmlTree(U(html));
  const std::string text = U8(DescendantSignalText(NoContext(), FirstDiv(tree), 1));
  EXPECT_EQ(text.find(" div root p c0 p c1 "), 0u) << text;
  EXPECT_NE(text.find(" p c46 "), std::string::npos);
  EXPECT_EQ(text.find(" p c47 "), std::string::npos);
  EXPECT_EQ(text.find("deep"), std::string::npos);
  EXPECT_EQ(text.back(), ' ');
}

// ---- Hostile pages ----

// Ends with a result or the fallback, with style work linear in the elements: the scan resolves
// each once, the story rules a bounded number of times more (a subtree match visits at most 48).
void ExpectBoundedExtraction(const std::string& html, int64_t elements, bool expectContent) {
  constexpr int64_t kResolutionsPerElement = 64;
  ResetPrimaryContentStyleResolutions();
  const std::u16string out = ExtractPrimaryContentHtml(U(html));
  EXPECT_EQ(!out.empty(), expectContent);
  EXPECT_LE(PrimaryContentStyleResolutions(), kResolutionsPerElement * elements);
}

TEST(HtmlPrimaryContentHostile, HundredThousandSiblingDivs) {
  std::string s = "<body>";
  for (int i = 0; i < 100000; ++i) s += "<div>d.</div>";
  ExpectBoundedExtraction(s + "</body>", 100001, false);
}

TEST(HtmlPrimaryContentHostile, NestingToTheDepthLimit) {
  std::string s = "<body>";
  for (int i = 0; i < 600; ++i) s += "<div>";
  s += "<p>" + Words(400, 4) + "</p>";
  for (int i = 0; i < 600; ++i) s += "</div>";
  ExpectBoundedExtraction(s + "</body>", 602, true);
}

TEST(HtmlPrimaryContentHostile, OneMegabyteWithoutACandidate) {
  std::string s = "<body>";
  while (s.size() < (1u << 20)) s += "<span>no candidate here</span> ";
  ExpectBoundedExtraction(s + "</body>", 40000, false);
}

TEST(HtmlPrimaryContentHostile, ThousandClassWordsOnEveryElement) {
  std::string cls;
  for (int i = 0; i < 1000; ++i) cls += "w" + std::to_string(i) + " sidebar-x content ";
  std::string s = "<body>";
  for (int i = 0; i < 40; ++i)
    s += "<div class=\"" + cls + "\"><p class=\"" + cls + "\">" + Words(200, 2) + "</p></div>";
  ExpectBoundedExtraction(s + "</body>", 81, true);
}

}  // namespace uHtmlViewerPrimaryContent_test
