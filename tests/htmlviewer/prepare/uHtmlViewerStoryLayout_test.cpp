// Layout axes, width classes, layout signatures, sibling fit and story runs, from styles the
// page's own CSS gives and from hand-set style records.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerStoryLayout.h"
#include "tests/htmlviewer/HtmlStoryTestSupport.h"

namespace uHtmlViewerStoryLayout_test {

using zef::test::html::StoryWords;
using zef::test::html::TStoryPage;
using zef::test::html::U;
using zef::test::html::U8;

TEST(HtmlStoryLayout, ContainerAxes) {
  // Several rows are near misses of each other. A flex display with a column direction wins over
  // the table tag. Floated div children make an implicitrow, but floated list items in a ul leave
  // flow. Widths of 30 + 70 or 50 + 50 fill the line and make a row; 35 + 40 = 75 does not, nor
  // does a single child of 25 %.
  struct {
    const char* Html;
    const char* Axis;
  } rows[] = {
      {"<table id=t style=\"display:flex;flex-direction:column\"><tr><td>a</td></tr></table>", "column"},
      {"<div id=t style=\"display:flex\"><p>a</p><p>b</p></div>", "row"},
      {"<div id=t style=\"display:grid\"><p>a</p></div>", "grid"},
      {"<table id=t><thead><tr><td>a</td></tr></thead><tbody><tr><td>b</td></tr></tbody></table>", "tablesection"},
      {"<table><tbody id=t><tr><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td></tr><tr><td>4</td></tr>"
       "<tr><td>5</td></tr><caption>c</caption></tbody></table>",
       "tablesection"},
      {"<div id=t><div style=\"float:left\">a</div><div style=\"float:left\">b</div></div>", "implicitrow"},
      {"<div id=t><div style=\"width:30%\">a</div><div style=\"width:70%\">b</div></div>", "implicitrow"},
      {"<div id=t><div style=\"width:50%\">a</div><div style=\"width:50%\">b</div></div>", "implicitrow"},
      {"<div id=t><div style=\"width:35%\">a</div><div style=\"width:40%\">b</div></div>", "flow"},
      {"<div id=t><div style=\"width:25%\">a</div></div>", "flow"},
      {"<ul id=t><li style=\"float:left\">a</li><li style=\"float:left\">b</li></ul>", "flow"},
  };
  for (const auto& r : rows) {
    TStoryPage page(std::string("<body>") + r.Html + "</body>");
    const THtmlNode* t = page.ById("t");
    ASSERT_NE(t, nullptr) << r.Html;
    EXPECT_EQ(U8(LayoutAxisName(page.Context, ClassifyContainerAxis(page.Context, t, page.StyleOf(t)))), r.Axis)
        << r.Html;
  }
}

TEST(HtmlStoryLayout, WidthClassesAndSignatures) {
  const TPrimaryContentContext c;
  struct {
    float Percent, MaxPercent, MaxPx, Px;
    const char* Class;
  } rows[] = {
      {84.9f, 90, 0, 0, "full"}, {100, 0, 0, 0, "full"}, {0, 0, 680, 0, "wide"}, {0, 0, 679, 0, "main"},
      {0, 0, 600, 0, "main"},    {0, 0, 0, 240, "narrow"}, {0, 0, 0, 241, ""},  {60, 0, 0, 0, "wide"},
  };
  // Apart from the first row, a row sets one width and leaves the others at 0. The pairs mark the
  // limits: a maximum of 680 px is wide and 679 is main, while a width of 240 px is narrow and 241
  // gives no class.
  for (const auto& r : rows) {
    THtmlResolvedStyle s{};
    s.WidthPercent = r.Percent;
    s.MaxWidthPercent = r.MaxPercent;
    s.MaxWidthPx = r.MaxPx;
    s.WidthPx = r.Px;
    EXPECT_EQ(U8(WidthClassName(c, s)), r.Class) << r.Percent << " " << r.MaxPx << " " << r.Px;
  }
  TStoryPage page("<body><table><tr><td id=t style=\"margin:0 auto\">x</td></tr></table><p id=p>y</p></body>");
  // The signature joins tag, axis, centring and cell mark. The plain paragraph in the next check
  // has nothing to tell beyond its tag and gets an empty signature, not a short one.
  EXPECT_EQ(U8(NodeLayoutSignature(page.Context, page.ById("t"), page.StyleOf(page.ById("t")))), "td|flow|center|cell");
  EXPECT_EQ(U8(NodeLayoutSignature(page.Context, page.ById("p"), page.StyleOf(page.ById("p")))), "");
}

TEST(HtmlStoryLayout, NeighbourhoodOfEqualListsScores911) {
  std::string cards;
  for (int i = 0; i < 5; ++i)
    cards += "<div class=copy id=c" + std::to_string(i) + " style=\"float:" + (i % 2 ? "right" : "left") +
             "\">card " + std::to_string(i) + "</div>";
  TStoryPage page("<body><div style=\"display:flex\"><div style=\"width:50%\">" + cards + "</div></div></body>");
  // The middle card has two cards on both sides, which lets its neighbour list reach five entries.
  // Comparing the card with itself makes both pairs of lists equal.
  const THtmlNode* x = page.ById("c2");
  // The sizes are asserted first because the score depends on them: three ancestors give 255 + 96
  // = 351, five neighbours 350 + 140 + 70 = 560, together 911.
  ASSERT_EQ(AncestorLayoutSignatures(page.Context, x).size(), 3u);
  ASSERT_EQ(NeighbourLayoutSignatures(page.Context, x).size(), 5u);
  // 85 × 3 + 32 × 3 for the ancestors, 70 × 5 + 28 × 5 + 70 for the windows.
  EXPECT_DOUBLE_EQ(NeighbourhoodSimilarity(page.Context, x, x), 911);
  EXPECT_DOUBLE_EQ(NeighbourhoodSimilarity(page.Context, x, nullptr), 0);
}

TEST(HtmlStoryLayout, SiblingFit) {
  TStoryPage page("<body><table><tr><td id=a>a</td><td id=b>b</td></tr></table><div id=d>d</div>"
                   "<aside id=s>s</aside></body>");
  const TPrimaryContentContext& c = page.Context;
  // The styles are set by hand and passed beside the nodes, so the widths used here come from
  // these records and not from the page.
  THtmlResolvedStyle a{}, b{};
  a.Display = b.Display = mdTableCell;
  a.WidthPercent = 48;
  b.WidthPercent = 50;
  EXPECT_DOUBLE_EQ(SiblingLayoutFit(c, page.ById("a"), a, page.ById("b"), b, hlaTableRow), 470);
  THtmlResolvedStyle d{}, s{};
  d.WidthPercent = 65;
  s.WidthPercent = 30;
  EXPECT_DOUBLE_EQ(SiblingLayoutFit(c, page.ById("d"), d, page.ById("s"), s, hlaImplicitRow), -900);
  // Nodes and styles are the same as in the check above, 65 % beside 30 %; the axis alone moves
  // the fit from −900 to −320.
  EXPECT_DOUBLE_EQ(SiblingLayoutFit(c, page.ById("d"), d, page.ById("s"), s, hlaFlow), -320);

  // The order of the two classes matters. A full seed accepts wide but a wide seed refuses full,
  // and a narrow seed accepts main but not the reverse. A seed without a class accepts even
  // narrow.
  struct {
    const char* Seed;
    const char* Width;
    bool Compatible;
  } pairs[] = {{"wide", "main", true}, {"wide", "full", false}, {"main", "narrow", false}, {"narrow", "main", true},
               {"", "narrow", true},   {"main", "wide", true},  {"full", "wide", true}};
  for (const auto& p : pairs) EXPECT_EQ(WidthClassesCompatible(c, U(p.Seed), U(p.Width)), p.Compatible) << p.Seed;
}

TEST(HtmlStoryLayout, StoryRuns) {
  const TPrimaryContentContext c;
  std::vector<THtmlResolvedStyle> styles(5);
  int32_t first = 0, last = 0;
  // The run starts at index 2 and grows both ways: 1 joins with values 60 and 90, then 0 with 50
  // and 300, and 3 with 90 and 100. Index 4, with 10 and 40, stays out.
  EXPECT_TRUE(ExtendStoryRun(c, styles, {50, 60, 80, 90, 10}, {300, 90, 300, 100, 40}, hlaFlow, 2, first, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 3);
  // A fit at the threshold passes with an incompatible width; a lower fit does not.
  styles[1].WidthPercent = 20;  // narrow against a wide seed
  styles[2].WidthPercent = 70;
  EXPECT_TRUE(ExtendStoryRun(c, styles, {10, 60, 80, 90, 10}, {0, 126, 300, 0, 0}, hlaFlow, 2, first, last));
  EXPECT_EQ(first, 1);
  // One point less of fit, 125 instead of 126, cuts off index 1, and index 3 has 0 in both lists.
  // The run is then the seed alone: the result is false, but first and last still name it.
  EXPECT_FALSE(ExtendStoryRun(c, styles, {50, 60, 80, 0, 10}, {0, 125, 300, 0, 0}, hlaFlow, 2, first, last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 2);
  // Two entries in one list against five in the other cannot be paired by index, so the call
  // refuses and sets first to −1 rather than to the seed.
  EXPECT_FALSE(ExtendStoryRun(c, styles, {1, 2}, {1, 2, 3, 4, 5}, hlaFlow, 0, first, last));
  EXPECT_EQ(first, -1);
  // Five styles have the indexes 0 to 4, so a seed of 5 is one past the end.
  EXPECT_FALSE(ExtendStoryRun(c, styles, {50, 60, 80, 90, 10}, {300, 90, 300, 100, 40}, hlaFlow, 5, first, last));
}

}  // namespace uHtmlViewerStoryLayout_test
