// Style elements of a document into a style sheet: media queries against an injected screen,
// rule blocks and at-rules, the process-wide sheet cache and hostile documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Media_test {

using zef::test::html::U;
using zef::test::html::U8;
namespace detail = zef::html::detail;

// The screen of these tests: 1,440 x 900, put back to unknown afterwards.
class HtmlCssMedia : public ::testing::Test {
 protected:
  // The screen facts and the sheet cache outlive a single test, so both are put into a known state
  // here. The screen has to be set before Context runs, because Context copies the sizes when it
  // is called.
  void SetUp() override {
    SetScreenFacts({1440, 900, 1});
    detail::ClearStylesheetCache();
  }
  // A 1440 x 900 screen left behind would change device-width queries in later tests of the same
  // process, and cached sheets would change the counts they expect.
  void TearDown() override {
    ClearScreenFacts();
    detail::ClearStylesheetCache();
  }
  // Builds the context by way of HtmlScreenWidth and HtmlScreenHeight, so a test sees their
  // fallbacks too. With no screen known, the width falls back to AWidth and the height to the 0
  // passed in. ASheet may stay null for tests that only evaluate queries; those that add rules
  // pass a sheet.
  static THtmlCssParseContext Context(float AWidth, THtmlCssStylesheet* ASheet = nullptr) {
    THtmlCssParseContext c;
    c.ViewportWidth = AWidth;
    c.ScreenWidth = HtmlScreenWidth(AWidth);
    c.ScreenHeight = HtmlScreenHeight(0);
    c.Sheet = ASheet;
    return c;
  }
};

// Flattens a sheet to one "selector{text}" string per rule, in rule order, so that one comparison
// checks count, order and content. The strings are copies and may outlive the sheet.
std::vector<std::string> Selectors(const THtmlCssStylesheet& ASheet) {
  std::vector<std::string> out;
  for (const THtmlCssRule& r : ASheet.FRules) out.push_back(U8(r.Selector) + "{" + U8(r.StyleText) + "}");
  return out;
}

// Parses into a local sheet and hands back copied strings. It leaves the screen facts set, and
// TearDown of the fixture is what clears them, so it belongs in tests of that fixture.
std::vector<std::string> RulesOf(const char16_t* ACss) {
  THtmlCssStylesheet sheet;
  SetScreenFacts({1440, 900, 1});
  THtmlCssParseContext c;
  c.ViewportWidth = 800;
  c.ScreenWidth = 1440;
  c.ScreenHeight = 900;
  c.Sheet = &sheet;
  ParseCssRulesInto(c, ACss);
  return Selectors(sheet);
}

TEST_F(HtmlCssMedia, QueriesAt800OnA1440By900Screen) {
  const THtmlCssParseContext c = Context(800);
  // If the fixture's screen did not reach the context, the device-width rows below would fail for
  // a reason unrelated to the parser, so the test stops here.
  ASSERT_FLOAT_EQ(c.ScreenWidth, 1440);
  // Equality has a tolerance: a width of 800 matches 800.4px, but does not pass max-width 799.5px.
  // In queries, em and rem count 16 px, so 40em is 640 and holds, while 51em is 816 and fails. A
  // length needs a unit unless it is 0. The viewport is 800 x 900, hence portrait and exactly 8/9.
  // "and" and "or" may not be mixed on one level without parentheses, and "and(" without a space
  // makes the query false.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"@media screen and (max-width: 800px)", true},
      {u"@media (max-width: 799.5px)", false},
      {u"@media (min-width: 801px)", false},
      {u"@media (width: 800.4px)", true},
      {u"@media (400px < width <= 800px)", true},
      {u"@media (width > 800px)", false},
      {u"@media (width>=800px)", true},
      {u"@media (1000px > width)", true},
      {u"@media print", false},
      {u"@media not print", true},
      {u"@media not screen", false},
      {u"@media print, (min-width: 100px)", true},
      {u"@MEDIA ONLY SCREEN AND (ORIENTATION: PORTRAIT)", true},
      {u"@media (orientation: landscape)", false},
      {u"@media (min-width: 40em)", true},
      {u"@media (min-width: 51em)", false},
      {u"@media only screen and (max-width: 37.5em)", false},
      {u"@media (min-width: 50%)", false},
      {u"@media (min-width: 640)", false},
      {u"@media (min-width: 0)", true},
      {u"@media (min-width: 20rem)", true},
      {u"@media (min-device-width: 1440px) and (device-height: 900px)", true},
      {u"@media (min-aspect-ratio: 8/9)", true},
      {u"@media (aspect-ratio: 16/9)", false},
      {u"@media (prefers-color-scheme: dark)", false},
      {u"@media (prefers-color-scheme: light)", true},
      {u"@media (hover: hover)", false},
      {u"@media (pointer: fine)", true},
      {u"@media (min-resolution: 2dppx)", false},
      {u"@media (max-resolution: 192dpi)", true},
      {u"@media (-webkit-min-device-pixel-ratio: 1)", true},
      {u"@media (min-width: 100px) or (max-width: 10px)", true},
      {u"@media (max-width: 10px) or (max-width: 20px)", false},
      {u"@media not (max-width: 600px)", true},
      {u"@media screen and (not (max-width: 600px))", true},
      {u"@media ((min-width: 640px) and (max-width: 900px)) or (print)", true},
      {u"@media (min-width: 1px) and (min-width: 2px) or (min-width: 3px)", false},
      {u"@media screen and(min-width:640px)", false},
      {u"@media (min-width: 1px) and(min-width: 2px)", false},
      {u"@media screen or (min-width: 640px)", false},
      {u"@media (prefers-reduced-motion: no-preference) and (color)", true},
      {u"@media (prefers-reduced-motion: reduce)", false},
      {u"@media (forced-colors: active), (monochrome)", false},
      {u"@media (unknown-feature)", false},
      {u"@media tv", false},
      {u"@media", false},
      {u"@supports (display: grid)", false},
  };
  for (const auto& [prelude, want] : cases) EXPECT_EQ(EvaluateCssMediaQueryList(c, prelude), want) << U8(prelude);

  // Without a screen the device size is the viewport and the height falls back to 768.
  ClearScreenFacts();
  // Built only after the facts are cleared, since c above still holds the 1440 x 900 it copied.
  // Here ScreenHeight is 0, so even a least device height of 1px fails, while the viewport of 800
  // x 768 is landscape.
  const THtmlCssParseContext bare = Context(800);
  EXPECT_TRUE(EvaluateCssMediaQueryList(bare, u"@media (device-width: 800px) and (height: 768px)"));
  EXPECT_FALSE(EvaluateCssMediaQueryList(bare, u"@media (min-device-height: 1px)"));
  EXPECT_TRUE(EvaluateCssMediaQueryList(bare, u"@media (orientation: landscape)"));
}

TEST_F(HtmlCssMedia, RuleBlocksAndAtRules) {
  using V = std::vector<std::string>;
  // A semicolon inside a quoted url does not end the @import. The contents of @supports are kept
  // although the query evaluator answers false to that same prelude, so the block is not decided
  // by that function. Empty selectors in a list, empty bodies and blocks without a selector add no
  // rule, and parsing goes on behind them.
  const std::pair<const char16_t*, V> cases[] = {
      {u"@import url(a.css); p { color: red }", {"p{color: red}"}},
      {u"@import url(\"a;b.css\"); p { color: red }", {"p{color: red}"}},
      {u"@font-face { font-family: x } p { color: red }", {"p{color: red}"}},
      {u"@supports (display: grid) { p { color: red } }", {"p{color: red}"}},
      {u"@media print { p { color: red } } h1 { color: blue }", {"h1{color: blue}"}},
      {u"@media screen { @media (max-width: 900px) { a { x: 1 } } b { y: 2 } }", {"a{x: 1}", "b{y: 2}"}},
      {u"a, , b { color: red }", {"a{color: red}", "b{color: red}"}},
      {u"p { }", {}},
      {u"{ color: red } p { color: blue }", {"p{color: blue}"}},
      // An unterminated last block keeps all of its text.
      {u"p { color: red", {"p{color: red}"}},
      {u"@media screen { p { color: red }", {"p{color: red}"}},
      {u"just text", {}},
  };
  for (const auto& [css, want] : cases) EXPECT_EQ(RulesOf(css), want) << U8(css);

  // Kind, names and specificity of the key compound.
  THtmlCssStylesheet sheet;
  // The rules arrive in the sheet through c.Sheet, so the sheet must outlive the context.
  THtmlCssParseContext c = Context(800, &sheet);
  // One block gives one rule for each selector of the list, in source order, and each carries the
  // trimmed style text.
  AddCssRulesForBlock(c, u"div.note, #top, ul li:first-child", u" color: red ");
  ASSERT_EQ(sheet.FRules.size(), 3u);
  EXPECT_EQ(sheet.FRules[0].SelectorKind, mskTagClass);
  EXPECT_EQ(U8(sheet.FRules[0].ClassName), "note");
  // One tag and one class together: div.note comes to 101.
  EXPECT_EQ(sheet.FRules[0].Specificity, 101);
  EXPECT_EQ(sheet.FRules[1].SelectorKind, mskId);
  EXPECT_EQ(sheet.FRules[2].SelectorKind, mskComplex);
  EXPECT_EQ(U8(sheet.FRules[2].StyleText), "color: red");
}

TEST_F(HtmlCssMedia, SplittingHelpersAndDigest) {
  // Commas inside parentheses or quotes do not split. Pieces are trimmed, and the blank one after
  // the last comma is dropped.
  EXPECT_EQ(SplitCssTopLevel(u" a, (b, c) ,'d,e', ", u','),
            (std::vector<std::u16string>{u"a", u"(b, c)", u"'d,e'"}));
  EXPECT_TRUE(SplitCssTopLevel(u"  ", u',').empty());
  // Only outermost groups are returned, without their own parentheses: "( (b) c )" gives "(b) c".
  // A blank group and one that is never closed give nothing.
  EXPECT_EQ(ExtractCssParenGroups(u"(a) and ( (b) c ) ( ) (open"),
            (std::vector<std::u16string>{u"a", u"(b) c"}));
  uint64_t d = 14695981039346656037ull;
  // Even an empty text changes the digest by one round, an exclusive or with 255 and a
  // multiplication, so an additional empty text is not lost.
  HashCssText(d, u"");
  EXPECT_EQ(d, (14695981039346656037ull ^ 255u) * 1099511628211ull);
  uint64_t ab = 14695981039346656037ull, a_b = ab;
  HashCssText(ab, u"ab");
  HashCssText(a_b, u"a");
  HashCssText(a_b, u"b");
  EXPECT_NE(ab, a_b);  // the closing 255 keeps the texts apart
  float dppx = 0;
  // 192 dots per inch over 96 gives 2; the unit is matched without regard to case.
  EXPECT_TRUE(TryParseCssResolution(u"192DPI", dppx));
  EXPECT_FLOAT_EQ(dppx, 2);
  EXPECT_FALSE(TryParseCssResolution(u"x", dppx));
}

TEST_F(HtmlCssMedia, DocumentSheetsAndTheirCache) {
  // The stylesheet tag only begins like a style tag; its q rule must not turn up, nor may it count
  // as a style element. Comment markers vanish but the a rule between them stays.
  const std::u16string html =
      u"<html><head><STYLE type=text/css>/* c */ p { color: red } <!-- a { x: 1 } --></style>"
      u"<stylesheet>q { y: 2 }</stylesheet><style>@media (min-width: 900px) { b { z: 3 } }</style></head></html>";
  std::unique_ptr<THtmlCssStylesheet> first = ParseDocumentStylesheet(html, 800);
  EXPECT_EQ(Selectors(*first), (std::vector<std::string>{"p{color: red}", "a{x: 1}"}));
  const std::string key = U8(first->FCacheNamespace);
  // The key starts with viewport width, screen width and screen height, each times 100: 800
  // becomes 80000. These 19 characters are followed by the number of style texts and 16 characters
  // of digest.
  EXPECT_EQ(key.substr(0, 19), "80000|144000|90000|");
  EXPECT_EQ(key.substr(19, 2), "2|");
  EXPECT_EQ(key.size(), 21u + 16u);
  EXPECT_TRUE(detail::StylesheetCacheHolds(first->FCacheNamespace));

  // Another document whose style elements differ only in their comments, at a width of equal
  // key: a clone of the cached sheet with its own width.
  std::unique_ptr<THtmlCssStylesheet> second = ParseDocumentStylesheet(
      u"<body><style>/* other */ p { color: red } <!-- a { x: 1 } --></style>"
      u"<style media=x>@media (min-width: 900px) { b { z: 3 } }</style>",
      800.001f);
  // 800.001 times 100 still gives 80000 in the key, and comments are gone before the digest is
  // taken, so both documents share one key.
  EXPECT_EQ(U8(second->FCacheNamespace), key);
  EXPECT_FLOAT_EQ(second->FViewportWidth, 800.001f);
  EXPECT_EQ(Selectors(*second), Selectors(*first));
  // The second document was answered from the cache, so no entry was added.
  EXPECT_EQ(detail::StylesheetCacheCount(), 1u);
  // One more space is another text.
  std::unique_ptr<THtmlCssStylesheet> third = ParseDocumentStylesheet(
      u"<style>p { color: red }  <!-- a { x: 1 } --></style><style>@media (min-width: 900px) { b { z: 3 } }</style>",
      800);
  EXPECT_NE(U8(third->FCacheNamespace), key);
  EXPECT_EQ(detail::StylesheetCacheCount(), 2u);

  // At 1,000 pixels the media block applies and the key is a new one.
  std::unique_ptr<THtmlCssStylesheet> wide = ParseDocumentStylesheet(html, 1000);
  // The p and a rules plus the b rule, whose least width of 900 is now met.
  EXPECT_EQ(Selectors(*wide).size(), 3u);

  // A document without styles still yields a sheet, never null, with a key whose text count is 0.
  std::unique_ptr<THtmlCssStylesheet> none = ParseDocumentStylesheet(u"<p>no styles</p>", 800);
  EXPECT_TRUE(none->FRules.empty());
  EXPECT_EQ(U8(none->FCacheNamespace).substr(19, 2), "0|");

  // An element that holds nothing but a comment leaves no empty style element in the output.
  EXPECT_EQ(EmbedDocumentStyles(u"<style>/* c */ p{color:red}</style><style> /* only */ </style>"),
            u"<style data-htmlviewer-embedded-styles=\"1\">p{color:red}</style>");
  EXPECT_EQ(EmbedDocumentStyles(u"<style>a{}</style><style>b{}</style>"),
            u"<style data-htmlviewer-embedded-styles=\"1\">a{}</style>\n<style data-htmlviewer-embedded-styles=\"1\">b{}</style>");
  EXPECT_EQ(EmbedDocumentStyles(u"  "), u"");
  // Dashes and angle brackets that open no comment marker stay; each marker becomes a space.
  EXPECT_EQ(EmbedDocumentStyles(u"<style>a{margin:-1px}<!--b{c:d}-->e-->f<-!-g <! h--</style>"),
            u"<style data-htmlviewer-embedded-styles=\"1\">a{margin:-1px} b{c:d} e f<-!-g <! h--</style>");
}

TEST_F(HtmlCssMedia, CacheEvictsTheOldestByCountAndByCssBytes) {
  std::u16string firstKey;
  for (int i = 0; i < 49; ++i) {
    const std::u16string html = u"<style>p { width: " + U(std::to_string(i)) + u"px }</style>";
    const std::unique_ptr<THtmlCssStylesheet> s = ParseDocumentStylesheet(html, 800);
    // The sheet dies at the end of each round, so its key is copied out for the checks.
    if (i == 0) firstKey = s->FCacheNamespace;
    // At this point 48 sheets are stored and the first is still among them; the 49th pushes it
    // out. Asking whether a sheet is held does not make it younger.
    if (i == 47) { EXPECT_TRUE(detail::StylesheetCacheHolds(firstKey)); }
  }
  EXPECT_EQ(detail::StylesheetCacheCount(), 48u);
  EXPECT_FALSE(detail::StylesheetCacheHolds(firstKey));

  // Two documents of 20 MiB of CSS each: the second pushes the first out; one above the budget
  // is parsed but never cached.
  detail::ClearStylesheetCache();
  // 10,485,760 UTF-16 units of two bytes each are 20 MiB.
  const std::u16string pad(10u << 20, u' ');
  const std::unique_ptr<THtmlCssStylesheet> a = ParseDocumentStylesheet(u"<style>a{x:1}" + pad + u"</style>", 800);
  const std::unique_ptr<THtmlCssStylesheet> b = ParseDocumentStylesheet(u"<style>b{x:1}" + pad + u"</style>", 800);
  // The caller owns the returned sheet, so a can still be read after its cached counterpart is
  // evicted.
  EXPECT_FALSE(detail::StylesheetCacheHolds(a->FCacheNamespace));
  EXPECT_TRUE(detail::StylesheetCacheHolds(b->FCacheNamespace));
  EXPECT_LE(detail::StylesheetCacheCssBytes(), kStylesheetCacheMaxCssBytes);
  const std::unique_ptr<THtmlCssStylesheet> big =
      ParseDocumentStylesheet(u"<style>c{x:1}" + pad + pad + u"</style>", 800);
  EXPECT_EQ(big->FRules.size(), 1u);
  EXPECT_FALSE(detail::StylesheetCacheHolds(big->FCacheNamespace));
  // The oversized document must not push out entries that do fit.
  EXPECT_TRUE(detail::StylesheetCacheHolds(b->FCacheNamespace));
}

TEST_F(HtmlCssMedia, HostileDocumentsStayLinear) {
  // 5,000 unclosed style tags, with and without ">", and 5,000 unclosed comments: each scan
  // looks at every code unit a bounded number of times.
  for (const char16_t* unit : {u"<style ", u"<style>x", u"<style>/*"}) {
    std::u16string html;
    for (int i = 0; i < 5000; ++i) html += unit;
    html += u"</style>";
    // The counter is reset before each parse and counts units rather than time, so the result does
    // not depend on the machine. For "<style>x" there are 40,008 units and the bound is 160,032;
    // scanning to the end again from each tag would take about 100 million.
    detail::StyleScanUnits() = 0;
    const std::unique_ptr<THtmlCssStylesheet> s = ParseDocumentStylesheet(html, 800);
    EXPECT_LE(detail::StyleScanUnits(), 4 * html.size()) << U8(unit);
  }
  // 10 MB of CSS: 400,000 rules, every one kept, in one pass over the text.
  {
    std::u16string css;
    for (int i = 0; i < 400000; ++i) css += u"p.k" + U(std::to_string(i % 1000)) + u" { color: red }\n";
    // The shift works from left to right: 10 Mi halved is 5,242,880 units, which is 10 MiB of
    // UTF-16 text.
    ASSERT_GE(css.size(), 10u << 20 >> 1);
    detail::StyleScanUnits() = 0;
    const std::unique_ptr<THtmlCssStylesheet> big = ParseDocumentStylesheet(u"<style>" + css + u"</style>", 800);
    // Only 1,000 class names occur, so equal rules must not be merged.
    EXPECT_EQ(big->FRules.size(), 400000u);
    EXPECT_LE(detail::StyleScanUnits(), 4 * css.size());
  }
  // 10,000 nested @media blocks: the outer 32 levels apply, the deeper rules are skipped.
  std::u16string nested;
  for (int i = 0; i < 10000; ++i) {
    nested += u"@media screen { a" + U(std::to_string(i)) + u" { x: 1 } ";
  }
  nested += std::u16string(10000, u'}');
  const std::vector<std::string> rules = RulesOf(nested.c_str());
  // An assertion rather than an expectation, because back() on an empty vector is undefined.
  // Levels count from 0, so the last rule kept is a31.
  ASSERT_EQ(rules.size(), static_cast<size_t>(kCssMaxBlockNesting));
  EXPECT_EQ(rules.back(), "a31{x: 1}");
}

}  // namespace uHtmlViewerStyles_Media_test
