// The cascade against Chromium: generated pages of elements whose defaults agree, with author
// rules of type, class, id and attribute compounds, child and descendant combinators,
// "!important", style attributes and width media queries; each element's computed colour and
// font size must equal Chromium's getComputedStyle at an 800 pixel wide viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerStyles_Chromium_test {

using zef::test::html::U;
using zef::test::html::U8;

// One generated page. Css holds one rule per line and Body the markup. Elements is the number of
// elements and, while the page grows, the next free id, so the ids run from e0 to e(Elements - 1)
// without gaps and the test can loop over them.
struct TPage {
  std::string Css;
  std::string Body;
  int Elements = 0;
};

// Tags with the children the HTML parser keeps where they are; no tag repeats on a path, so the
// selectors need no backtracking.
const std::map<std::string, std::vector<std::string>> kChildren = {
    {"div", {"section", "ul", "p", "span"}}, {"section", {"div", "ul", "p", "span"}}, {"ul", {"li"}},
    {"li", {"div", "section", "p", "span"}}, {"p", {"span"}},                         {"span", {}}};
const char* kColors[] = {"red", "blue", "green", "#123456", "rgb(10, 20, 30)", "purple", "orange"};
const int kSizes[] = {10, 12, 14, 18, 20, 24, 31};

// Builds the elements first and the rules after them, drawing every choice from one generator
// seeded with ASeed. The draws form a single sequence, so adding, removing or moving a pick
// changes everything drawn after it for the same seed.
TPage Generate(uint32_t ASeed) {
  std::mt19937 rng(ASeed);
  // Gives 0 to n - 1, so pick(2) is true about half the time and pick(5) == 0 holds about once in
  // five. n must not be 0, as the remainder would be undefined.
  auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  TPage page;
  // Appends one element and its subtree to Body. path holds the tags open above it. A
  // std::function is used since the lambda calls itself.
  std::function<void(const std::string&, std::vector<std::string>&, int)> emit =
      [&](const std::string& tag, std::vector<std::string>& path, int depth) {
        // The id is taken before the children are emitted, so ids follow document order: a parent
        // e0 has e1 as its first child.
        const int id = page.Elements++;
        std::string open = "<" + tag + " id=e" + std::to_string(id);
        // Indexes the literal for one letter, giving class='a' or, one time in three, class='a b'.
        // "b b" can come up too; a repeated class matches like a single one.
        if (pick(2)) open += std::string(" class='") + "abc"[pick(3)] + (pick(3) == 0 ? " b" : "") + "'";
        if (pick(3) == 0) open += std::string(" data-k=") + "xy"[pick(2)];
        if (pick(5) == 0)
          open += std::string(" style='") + (pick(2) ? std::string("color: ") + kColors[pick(std::size(kColors))]
                                                     : "font-size: " + std::to_string(kSizes[pick(std::size(kSizes))]) + "px") +
                  (pick(3) == 0 ? " !important" : "") + "'";
        page.Body += open + ">t";
        path.push_back(tag);
        // Roots start at depth 0 and depth 4 gets no children, so a path has at most five
        // elements. Above that an element asks for 0 to 3.
        const int children = depth >= 4 ? 0 : static_cast<int>(pick(4));
        for (int i = 0; i < children; ++i) {
          std::vector<std::string> options;
          // Keeps the children allowed under this tag that are not open already. On the path div,
          // ul, li the candidates div, section, p and span lose div, leaving three.
          for (const std::string& c : kChildren.at(tag))
            if (std::find(path.begin(), path.end(), c) == path.end()) options.push_back(c);
          // A span has no children in the table, so this exit is reached there, and it keeps pick
          // from being called with 0.
          if (options.empty()) break;
          emit(options[pick(options.size())], path, depth + 1);
        }
        // Without this the tag would still count as an ancestor for the siblings that follow, and
        // their choices would shrink.
        path.pop_back();
        page.Body += "</" + tag + ">";
      };
  for (int i = 0; i < 12; ++i) {
    std::vector<std::string> path;
    emit(pick(2) ? "div" : "section", path, 0);
  }
  const char* tags[] = {"div", "section", "ul", "li", "p", "span"};
  // Makes one compound such as p.a#e7[data-k=x]; the type has to come first for CSS to accept it.
  // It draws ids below page.Elements, so it may run only after the loop above has emitted all
  // elements.
  auto compound = [&]() {
    std::string c;
    if (pick(2)) c += tags[pick(std::size(tags))];
    if (pick(2)) c += std::string(".") + "abc"[pick(3)];
    if (pick(6) == 0) c += "#e" + std::to_string(pick(static_cast<size_t>(page.Elements)));
    if (pick(4) == 0) c += std::string("[data-k=") + "xy"[pick(2)] + "]";
    // When no part was drawn a plain type stands in, since an empty compound would make the
    // selector invalid.
    if (c.empty()) c = tags[pick(std::size(tags))];
    return c;
  };
  // At 800 pixels the first, fourth and fifth hold and the other two do not. The limits 799, 800
  // and 801 show a comparison that is off by one at the edge.
  const char* media[] = {"(min-width: 700px)", "(max-width: 799px)", "(min-width: 801px)", "(max-width: 800px)",
                         "screen and (width >= 800px)"};
  for (int i = 0; i < 40; ++i) {
    std::string selector = compound();
    // Grows the selector leftwards by 0 to 2 ancestors, so the compound drawn first stays the
    // subject: p may become .a > p and then div .a > p.
    for (size_t k = pick(3); k > 0; --k) selector = compound() + (pick(2) ? " > " : " ") + selector;
    std::string decl = pick(2) ? std::string("color: ") + kColors[pick(std::size(kColors))]
                               : "font-size: " + std::to_string(kSizes[pick(std::size(kSizes))]) + "px";
    if (pick(5) == 0) decl += " !important";
    std::string rule = selector + " { " + decl + " }";
    if (pick(5) == 0) rule = std::string("@media ") + media[pick(std::size(media))] + " { " + rule + " }";
    page.Css += rule + "\n";
  }
  return page;
}

// Writes our style in the form the page script stores, so the two compare as text: 0xFF123456 at
// 14 pixels becomes "rgb(18, 52, 86)|14px". The alpha byte is left out, which fits as the colours
// used are opaque. %g prints whole sizes without decimals, as Chromium does.
std::string Expected(const THtmlResolvedStyle& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "rgb(%u, %u, %u)|%gpx", (s.FontColor >> 16) & 255, (s.FontColor >> 8) & 255,
                s.FontColor & 255, static_cast<double>(s.FontSize));
  return buf;
}

// Searches depth first in document order and returns the first match, or null. The result points
// into the tree, which must outlive it.
const THtmlNode* ById(const THtmlNode* ANode, std::u16string_view AId) {
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = ById(c.get(), AId)) return f;
  return nullptr;
}

// The page's DOM as chromium holds it once its scripts ran; empty when chromium failed.
std::string ChromiumDom(const std::string& AHtml) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("page.html"), AHtml);
  const auto r = zef::test::RunProgram({"chromium", "--headless", "--no-sandbox", "--window-size=800,600",
                                        "--dump-dom", "file://" + dir.File("page.html")});
  // Text before the html tag, such as the doctype, is cut. The tests read only ids and data-c from
  // this tree, so they do not miss it.
  const size_t start = r.ExitCode == 0 ? r.Output.find("<html") : std::string::npos;
  return start == std::string::npos ? std::string() : r.Output.substr(start);
}

TEST(HtmlCssChromium, ColourAndFontSizeOfGeneratedPages) {
  // A machine without chromium skips the test, but on CI its absence is a failure, so the
  // comparison cannot drop out there unnoticed.
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // The result travels in the data-c attribute, which the dumped DOM keeps. The generated
  // selectors test data-k only, so adding it changes no match.
  const char* kScript =
      "<script>for (const e of document.querySelectorAll('[id]')) { const s = getComputedStyle(e);"
      " e.setAttribute('data-c', s.color + '|' + s.fontSize); }</script>";
  size_t compared = 0;
  for (const uint32_t seed : {1u, 2u}) {
    const TPage page = Generate(seed);
    // Body and html are left open here; the script and the end tags are appended for Chromium
    // alone. The doctype keeps Chromium out of quirks mode.
    const std::string html = "<!DOCTYPE html><html><head><style>\n" + page.Css + "</style></head><body>" + page.Body;
    const std::string dom = ChromiumDom(html + kScript + "</body></html>");
    ASSERT_FALSE(dom.empty()) << "chromium gave no page for seed " << seed;
    const auto theirs = ParseHtmlTree(U(dom));

    // Ours: the page without the script, as a layout run does it.
    SetScreenFacts({800, 600, 1});
    const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(U(html), 800);
    const auto ours = ParseHtmlTree(U(html));
    THtmlComputedStyleMap map;
    map.Build(ours.get(), DefaultHtmlResolvedStyle(), sheet.get());
    // Cleared before the checks, since a failed ASSERT returns at once and would leave the facts
    // set for later tests.
    ClearScreenFacts();
    for (int i = 0; i < page.Elements; ++i) {
      const std::u16string id = U("e" + std::to_string(i));
      const THtmlNode* mine = ById(ours.get(), id);
      const THtmlNode* other = ById(theirs.get(), id);
      ASSERT_TRUE(mine && other) << U8(id);
      EXPECT_EQ(Expected(map.At(mine)), U8(other->Attr(u"data-c")))
          << "seed " << seed << " " << U8(id) << "\n" << page.Css;
      ++compared;
    }
  }
  // Guards against a generator that yields hardly any elements, with which the loop would pass
  // while comparing little.
  EXPECT_GT(compared, 100u);
}

// Media queries of the forms mail uses, each colouring an element of its own when it holds, at
// an 800 by 600 pixel window: ours hold where Chromium's do.
TEST(HtmlCssChromium, MediaQueriesHoldWhereChromiumsDo) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // No expected result stands beside a query, as Chromium's answer decides. Font-relative lengths
  // count from the initial 16 pixels: 40em is 640 and holds, 51em is 816 and does not. Malformed
  // forms are included, such as a length without a unit or "and" mixed with "or" without brackets.
  const char* kQueries[] = {
      "only screen and (min-width: 640px)", "only screen and (max-width: 639px)", "screen and (max-width:800px)",
      "(min-width: 801px)", "all and (min-width: 40em)", "(min-width: 51em)", "(max-width: 37.5em)",
      "(min-width: 20rem)", "(min-width: 50%)", "(min-width: 640)", "(min-width: 0)", "print", "not print",
      "not screen", "only print and (min-width: 1px)", "print, screen and (min-width: 600px)",
      "screen and (min-width: 600px) and (max-width: 900px)", "(max-width: 10px) or (min-width: 600px)",
      "(max-width: 10px) or (max-width: 20px)", "not (max-width: 600px)", "screen and (not (max-width: 600px))",
      "((min-width: 640px) and (max-width: 900px)) or (max-width: 1px)",
      "(min-width: 1px) and (min-width: 2px) or (min-width: 3px)", "screen and(min-width:640px)", "(min-width: 1px) and(min-width: 2px)",
      "(400px < width <= 800px)", "(width > 800px)", "(prefers-color-scheme: dark)",
      "(prefers-color-scheme: light)", "(prefers-reduced-motion: no-preference)", "(prefers-reduced-motion: reduce)",
      "(color)", "(monochrome)", "(forced-colors: active)", "(-webkit-min-device-pixel-ratio: 2)",
      "(min-resolution: 192dpi)", "(unknown-feature: 1)", "tv", "screen and (max-device-width: 480px)"};
  std::string css, body;
  for (size_t i = 0; i < std::size(kQueries); ++i) {
    // Each query has its own block and its own id, so q5 answers for the sixth entry alone. The
    // green differs from the default black, so the colour shows whether the block applied.
    css += std::string("@media ") + kQueries[i] + " { #q" + std::to_string(i) + " { color: rgb(0, 128, 0) } }\n";
    body += "<p id=q" + std::to_string(i) + ">q</p>";
  }
  const std::string html = "<!DOCTYPE html><html><head><style>\n" + css + "</style></head><body>" + body +
                           "<script>for (const e of document.querySelectorAll('[id]'))"
                           " e.setAttribute('data-c', getComputedStyle(e).color);</script></body></html>";
  const std::string dom = ChromiumDom(html);
  ASSERT_FALSE(dom.empty()) << "chromium gave no page";
  const auto theirs = ParseHtmlTree(U(dom));
  SetScreenFacts({800, 600, 1});
  THtmlCssParseContext context;
  context.ViewportWidth = 800;
  context.ScreenWidth = HtmlScreenWidth(800);
  context.ScreenHeight = HtmlScreenHeight(0);
  for (size_t i = 0; i < std::size(kQueries); ++i) {
    const THtmlNode* other = ById(theirs.get(), U("q" + std::to_string(i)));
    ASSERT_TRUE(other) << kQueries[i];
    // Compares with the exact text getComputedStyle gives, spaces included; the same colour
    // written otherwise would read as not holding.
    const bool holds = other->Attr(u"data-c") == u"rgb(0, 128, 0)";
    // Asks the evaluator directly, without a sheet or cascade, so a mismatch lies in the query
    // handling and not in rule matching.
    EXPECT_EQ(EvaluateCssMediaQueryList(context, U(std::string("@media ") + kQueries[i])), holds) << kQueries[i];
  }
  ClearScreenFacts();
}

}  // namespace uHtmlViewerStyles_Chromium_test
