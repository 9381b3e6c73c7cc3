// Container blocks and their gates, promoted wrappers, nested containers and transparent
// wrappers; the "MAILHTML" lines are caught by a sink and compared as text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Containers_test {

using zef::test::html::U;
using zef::test::html::U8;
using TDoc = zef::test::html::TLayoutDoc;

using TLogSink = zef::test::html::TMailLogSink;

// Offers elements to TryAppendContainerBlock and compares the blocks it adds, and the log lines it
// writes, with exact expectations; later tests ask the promotion and wrapper predicates directly.
// TBuild joins a parsed document to a builder state that points at the document's stylesheet,
// which works because the base class is constructed before State. Blocks accumulate in State from
// one offer to the next, so counts and indices depend on the order of offers. A log sink has to
// exist before the offer whose lines it should catch.
struct TBuild : TDoc {
  THtmlLayoutBuilderState State;
  explicit TBuild(const std::string& AHtml) : TDoc(AHtml) {
    State.Stylesheet = Sheet.get();
    State.ViewportWidth = 600;
  }
  // The element offered as the walk does: its promoted HTML, or the given text.
  bool Offer(const char* AId, bool AForce = false, const std::u16string* AHtml = nullptr) {
    // The style and the node come from the document even when the caller supplies its own text, so
    // a test can pair any HTML with the class and style of a known element.
    const THtmlResolvedStyle s = Own(AId);
    const std::u16string html = AHtml ? *AHtml : PromotedContainerSourceHtml(State, Id(AId), s);
    return TryAppendContainerBlock(State, s, mlsNone, html, Id(AId), AForce);
  }
};

// A count of zero or below gives an empty string, which Tables relies on when no padding is left
// to add.
std::string Repeat(const std::string& AText, int ACount) {
  std::string r;
  for (int i = 0; i < ACount; ++i) r += AText;
  return r;
}

// These gates hold even with force set: blank text, anchors that do not pair up, and too much text
// are refused all the same.
TEST(HtmlLayoutContainers, EarlyGatesRejectWithTheirLines) {
  TLogSink log;
  TBuild d("<div id=h class=\"Hero  Top\">x</div>");
  const std::u16string blank = u" \n\t ";
  EXPECT_FALSE(d.Offer("h", true, &blank));
  // Two anchors are opened and one is closed, as happens when a fragment is cut in the middle of a
  // link.
  const std::u16string anchors = u"<a href=1>a</a><a href=2>b";
  EXPECT_FALSE(d.Offer("h", true, &anchors));
  // Both tag names begin with the letter a but are not anchors, so the balance check must not
  // count them. The text is 27 units long, the nestedLen in its log line.
  const std::u16string area = u"<area href=1><abbr>x</abbr>";
  // The paragraph takes 3 + 21993 + 4 = 22000 units and the comment 4 + 7993 + 3 = 8000. The total
  // of 30000 is over the limit, yet the text is accepted because comments are left out of the
  // measured length.
  const std::u16string comments = U("<p>" + std::string(21993, 'x') + "</p><!--" + std::string(7993, 'c') + "-->");
  ASSERT_EQ(comments.size(), 30000u);
  const std::u16string oversized = U(std::string(24577, 'y'));
  EXPECT_FALSE(d.Offer("h", true, &oversized));
  EXPECT_TRUE(d.Offer("h", true, &area));
  EXPECT_TRUE(d.Offer("h", true, &comments));
  // The lines follow the order of the offers. The class is written in lower case, with its double
  // space kept.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{
                           "container reject empty div class=hero  top",
                           "container reject unbalanced-anchor-fragment div class=hero  top",
                           "container reject oversized len=24577 effective=24577 div class=hero  top",
                           "container add nestedLen=27 bg=False bgColor=00000000 tables=0 rows=0 div class=hero  top",
                           "container add nestedLen=30000 bg=False bgColor=00000000 tables=0 rows=0 div class=hero  top",
                       }));
  // Three refusals and two acceptances: a refused offer must leave no block behind.
  ASSERT_EQ(d.State.Blocks.size(), 2u);
  EXPECT_EQ(d.State.Blocks[0].Kind, mlbContainer);
  EXPECT_EQ(U8(d.State.Blocks[0].NestedHtml), U8(area));
  // The length gate is the bound: one unit more comment-free text is refused.
  const std::u16string over = comments + U(std::string(2577, 'z'));
  // The extra 2577 units bring the text without its comment to 22000 + 2577 = 24577, while the
  // whole length is 32577. The line reports both numbers.
  EXPECT_FALSE(d.Offer("h", true, &over));
  EXPECT_EQ(log.Lines.back(), "container reject oversized len=32577 effective=24577 div class=hero  top");
}

TEST(HtmlLayoutContainers, ShapeGates) {
  // Six tables of one row each. The count of 24 elements expected below is six times table, tbody,
  // tr and td, the tbody being added by the parser.
  const std::string tables = Repeat("<table><tr><td>cell</td></tr></table>", 6);
  {
    TLogSink log;
    // The refusal is the same as for the next element, but without a telling class or a background
    // nothing is logged. An empty log therefore does not mean that the offer was accepted.
    TBuild plain("<div id=p>" + tables + "</div>");
    EXPECT_FALSE(plain.Offer("p"));
    EXPECT_TRUE(log.Lines.empty()) << "neither a hero nor a background node";
    TBuild hero("<div id=p class=banner>" + tables + "</div>");
    EXPECT_FALSE(hero.Offer("p"));
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"container reject marketing-tree tables=6 rows=6 elems=24 "
                                                   "markers=0 hero=False div class=banner"}));
    // Force keeps what passes the first three gates.
    EXPECT_TRUE(hero.Offer("p", true));
    EXPECT_TRUE(plain.Offer("p", true));
  }
  // A centred column of 40 elements and no tables passes every gate up to the text test.
  const std::string items = Repeat("<span>word</span>", 39);
  // The image and 39 spans make the 40 elements. The 600 expected in the block is the max-width of
  // the style.
  TBuild column("<div id=c style=\"max-width:600px;margin:0 auto\"><img src=a.png width=10>" + items + "</div>");
  EXPECT_TRUE(column.Offer("c"));
  ASSERT_EQ(column.State.Blocks.size(), 1u);
  EXPECT_EQ(column.State.Blocks[0].MaxWidthPx, 600);
  // The same column in a bare wrapper of the kind that fails the media gate.
  TLogSink log;
  // Six divs with one image each make 12 elements, the container itself not counted. The
  // background is what gets this refusal logged.
  TBuild media("<div id=m style=\"background:#fff\">" + Repeat("<div><img src=a.png width=1></div>", 6) + "</div>");
  EXPECT_FALSE(media.Offer("m"));
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"container reject div-media elems=12 divs=6 images=6 div class="}));
}

TEST(HtmlLayoutContainers, RejectionsByShape) {
  // Coloured cells are what makes these rows decorated; the rows of the next string are bare and
  // add nothing but their number.
  const std::string decoratedRows = Repeat("<tr><td bgcolor=\"#eeeeee\">row</td></tr>", 3);
  const std::string column = Repeat("<tr><td>row</td></tr>", 4);
  // The cases run without force and expect exactly one line, which names the gate that stopped
  // them. A change in the order of the gates can therefore alter a line even if the offer is still
  // refused. The first case and the one with max-width hold the same decorated table, but the
  // centred column gets past the first row check and is stopped by a later one. In the
  // div-table-heavy case, two tables of four rows give rows=8.
  struct TCase {
    std::string Html;
    const char* Id;
    const char* Line;
  } cases[] = {
      {"<div id=x class=hero><table>" + decoratedRows + "</table></div>", "x", "container reject styled-rows div class=hero"},
      {"<div id=x class=hero><table width=300><tr><td>a</td><td>b</td></tr></table></div>", "x",
       "container reject compact-multicol div class=hero"},
      {"<table><tr><td id=x class=hero><p>in</p></td></tr>" + decoratedRows + "</table>", "x",
       "container reject styled-wrapper-cell td class=hero"},
      {"<table><tr><td><div id=x class=hero><p>in</p></div></td></tr>" + decoratedRows + "</table>", "x",
       "container reject neutral-wrapper-in-cell div class=hero"},
      {"<table id=x class=hero>" + Repeat("<tr><td>row</td></tr>", 7) + "<tr><td><table><tr><td>a</td></tr></table>"
       "<table><tr><td>b</td></tr></table></td></tr></table>", "x", "container reject table-heavy table class=hero"},
      {"<div id=x class=hero><table>" + column + "</table><table>" + column + "</table></div>", "x",
       "container reject div-table-heavy markers=0 rows=8 images=0 div class=hero"},
      {"<div id=x class=hero style=\"max-width:600px;margin:0 auto\"><table>" + decoratedRows + "</table></div>", "x",
       "container reject desc-styled-rows div class=hero"},
      {"<div id=x class=hero><p>A paragraph of flowing text.</p></div>", "x", "container reject flow-text div class=hero"},
  };
  for (const TCase& c : cases) {
    TLogSink log;
    TBuild d(c.Html);
    EXPECT_FALSE(d.Offer(c.Id)) << c.Html;
    EXPECT_EQ(log.Lines, (std::vector<std::string>{c.Line})) << c.Html;
    EXPECT_TRUE(d.State.Blocks.empty());
  }
  // Decorated rows of a one-column table of its own are no reason to refuse it; Force skips every shape test.
  TBuild own("<table id=x class=hero>" + decoratedRows + "</table>");
  EXPECT_TRUE(own.Offer("x"));
  // Takes the table-heavy case by its index, so a case inserted before it would change what is
  // forced here.
  TBuild forced(cases[4].Html);
  EXPECT_TRUE(forced.Offer("x", true));
  // The same paragraph without padding is the flow-text refusal above; 10px of padding turns the
  // answer round.
  TBuild padded("<div id=x class=hero style=\"padding:10px\"><p>A paragraph of flowing text.</p></div>");
  EXPECT_TRUE(padded.Offer("x")) << "a padded box of text is kept whole";
}

TEST(HtmlLayoutContainers, BlockTakesTheBoxOfItsInnerTable) {
  TLogSink log;
  TBuild d("<body><p>before</p><div id=w style=\"margin:0 auto;background:#ff0000\"><table width=600 align=center>"
           "<tr><td>x</td></tr></table></div></body>");
  // An unfinished run is waiting when the container arrives. It has to be flushed into a block of
  // its own first, or the text would end up after the container, and so the container is at index
  // 1.
  d.State.PendingRuns.push_back(THtmlLayoutRun());
  ASSERT_TRUE(d.Offer("w"));
  ASSERT_EQ(d.State.Blocks.size(), 2u) << "the pending block goes first";
  const THtmlLayoutBlock& b = d.State.Blocks[1];
  EXPECT_EQ(b.Kind, mlbContainer);
  // The div has no width of its own; the 600 comes from the table inside it.
  EXPECT_EQ(b.WidthPx, 600);
  EXPECT_TRUE(b.MarginLeftAuto && b.MarginRightAuto);
  EXPECT_EQ(b.TextAlign, mtaAuto) << "the centring came with auto margins";
  EXPECT_EQ(b.BackgroundColor, 0xFFFF0000u);
  EXPECT_EQ(U8(b.SourceNodePath.Text()), U8(HtmlNodePath(d.Id("w"))));
  EXPECT_FALSE(b.PreserveNestedTableMinContent) << "no table around it and no width of its own";
  ASSERT_EQ(log.Lines.size(), 1u);
  // The length is taken from the stored block, so the check does not depend on how the promoted
  // HTML is serialized. The colour is logged with its alpha byte first.
  EXPECT_EQ(log.Lines[0], "container add nestedLen=" + std::to_string(b.NestedHtml.size()) +
                              " bg=False bgColor=FFFF0000 tables=1 rows=1 div class=");
}

TEST(HtmlLayoutContainers, EscapingZIndex) {
  // Expected is the highest positive z-index that reaches the container's surroundings. Opacity
  // below 1 creates a stacking context, on the container or in between, and keeps the 5 inside,
  // which gives 0. Hidden content is skipped, and a z-index on an unpositioned element has no
  // effect.
  struct TCase {
    const char* Html;
    int32_t Expected;
  } cases[] = {
      {"<div id=c><div style=\"position:relative;z-index:5\">x</div></div>", 5},
      {"<div id=c style=\"opacity:0.5\"><div style=\"position:relative;z-index:5\">x</div></div>", 0},
      {"<div id=c><div style=\"opacity:0.5\"><div style=\"position:relative;z-index:5\">x</div></div></div>", 0},
      // A positioned child that creates a stacking context counts; what it holds does not.
      {"<div id=c><div style=\"position:absolute;z-index:2\"><i style=\"position:relative;z-index:9\">x</i></div></div>", 2},
      {"<div id=c><div style=\"display:none\"><i style=\"position:relative;z-index:9\">x</i></div>"
       "<b style=\"z-index:7\">static</b></div>", 0},
  };
  for (const TCase& c : cases) {
    TBuild d(c.Html);
    EXPECT_EQ(MaxEscapingZIndex(d.Id("c"), d.Own("c"), d.Sheet.get()), c.Expected) << c.Html;
  }
  // The first case again, this time through a whole offer, to see that the value is stored in the
  // block's position data. Force keeps the shape gates from refusing such a small div.
  TBuild d(cases[0].Html);
  ASSERT_TRUE(d.Offer("c", true));
  EXPECT_TRUE(d.State.Blocks[0].Position->HasEscapingPositiveZIndex);
  EXPECT_EQ(d.State.Blocks[0].Position->EscapingPositiveZIndex, 5);
}

TEST(HtmlLayoutContainers, FullWidthTableTag) {
  // Attribute and declaration are both set to 100%, and whichever is absent is added. In the third
  // case the old width : 50% is cut out and the new declaration goes to the front, leaving the
  // rest of the style as it was. A tag that is not a table, or that never closes, comes back
  // unchanged.
  struct TCase {
    const char* Html;
    const char* Expected;
  } cases[] = {
      // The declaration too: a class rule's width would beat the attribute.
      {"<table width=\"600\" style=\"width:600px;color:red\"><tr>",
       "<table width=\"100%\" style=\"width:100%;color:red\"><tr>"},
      {"<TABLE border=0><tr>", "<TABLE style=\"width:100%\" width=\"100%\" border=0><tr>"},
      {"<table style='color:red; width : 50%' width=50%>", "<table style='width:100%;color:red; ' width=\"100%\">"},
      {"<div width=5>", "<div width=5>"},
      {"<table", "<table"},
  };
  for (const TCase& c : cases) EXPECT_EQ(U8(ForceTableTagFullWidth(U(c.Html))), c.Expected) << c.Html;
}

// ---- Promotion ----

TEST(HtmlLayoutPromoted, NeverPromotedTwice) {
  TBuild d("<table id=t class=contentTable width=500 style=\"width:500px\"><tr><td><table><tr><td>in</td></tr>"
           "</table></td></tr></table>");
  // Shows that the table qualifies at first, so the refusal at the end is due to what promotion
  // did to it.
  ASSERT_TRUE(IsPromotedContainerCandidate(d.Id("t"), d.Sheet.get()));
  const std::u16string html = PromotedContainerSourceHtml(d.State, d.Id("t"), d.Own("t"));
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // compares a prefix. The prefix holds the marker attribute and both widths changed from 500 to
  // 100%.
  EXPECT_EQ(U8(html).rfind("<table data-htmlviewer-promoted-container-source=\"1\" id=\"t\" class=\"contentTable\" "
                           "width=\"100%\" style=\"width:100%;\"><tbody>", 0), 0u) << U8(html);
  TDoc nested(U8(html));
  // The first table in the reparsed text is the outer, marked one and not the table in its cell.
  const THtmlNode* again = FindFirstDescendantTable(nested.Root.get());
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(IsPromotedContainerCandidate(again, nested.Sheet.get()));
}

std::string Tables(int ATables, int ARows, int AElements) {
  // ATables tables of ARows rows in all, one cell each, padded with spans to AElements elements.
  std::string r;
  int rows = 0, elements = 0;
  for (int t = 0; t < ATables; ++t) {
    r += "<table>";
    ++elements;
    // Spreads the remainder over the first tables: 20 rows in six tables give 4, 4, 3, 3, 3 and 3.
    const int n = ARows / ATables + (t < ARows % ATables ? 1 : 0);
    // A row adds two elements, tr and td; a tbody added by the parser is not in this count.
    for (int i = 0; i < n; ++i, ++rows, elements += 2) r += "<tr><td>row</td></tr>";
    r += "</table>";
  }
  // Tables(6, 20, 150) has 6 + 40 = 46 elements so far and gets 104 spans. If the tables already
  // reach AElements, no span is added.
  r += Repeat("<span>s</span>", AElements - elements);
  return r;
}

TEST(HtmlLayoutPromoted, CandidateLimits) {
  // Six tables with 30 rows and 200 elements are too much, but five tables of that size pass, and
  // so do six with 20 rows and 150 elements. Two columns of the mj-column-per-50 class refuse the
  // wrapper, while one beside a plain div does not.
  struct TCase {
    std::string Html;
    bool Candidate;
  } cases[] = {
      {"<div id=w>" + Tables(6, 30, 200) + "</div>", false},
      {"<div id=w>" + Tables(5, 30, 200) + "</div>", true},
      {"<div id=w>" + Tables(6, 20, 150) + "</div>", true},
      {"<div id=w><div class=\"mj-column-per-50\">" + Tables(1, 1, 3) + "</div><div class=\"mj-column-per-50\">x</div></div>",
       false},
      {"<div id=w><div class=\"mj-column-per-50\">" + Tables(1, 1, 3) + "</div><div>x</div></div>", true},
      {"<div id=w><img src=a.png>" + Tables(1, 1, 3) + "</div>", false},  // an unsized image
      {"<div id=w><h2>Title</h2><p>text</p></div>", false},                  // text blocks without a table
      {"<div id=w style=\"padding:4px\"><span>plain text</span></div>", false},
      {"<div id=w></div>", false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    EXPECT_EQ(IsPromotedContainerCandidate(d.Id("w"), d.Sheet.get()), c.Candidate) << c.Html;
  }
}

TEST(HtmlLayoutPromoted, WrapperTablesSectionsAndBadges) {
  TDoc d("<table id=content class=contentTable><tr><td>x</td></tr><tr><td>y</td></tr></table>"
         "<table id=button class=\"contentTable button\"><tr><td>x</td></tr></table>"
         "<table id=two class=content><tr><td>x</td><td>y</td></tr></table>"
         "<div id=rel style=\"position:relative\"><i>x</i></div>"
         "<p><span id=relspan style=\"position:relative\"><i>x</i></span></p>"
         "<span id=relblock style=\"position:relative\"><div>x</div></span>"
         "<div id=mce class=mceSection><i>x</i></div><div id=mcepad class=mceSection style=\"padding:4px\"><i>x</i></div>"
         "<div id=mcetab class=mceSection><table><tr><td>x</td></tr></table></div>"
         "<table id=badge role=presentation width=200 align=center><tr><td><img src=a.png width=80></td></tr></table>"
         "<table id=wide role=presentation width=240 align=center><tr><td><img src=a.png width=80></td></tr></table>"
         "<table id=left role=presentation width=240><tr><td><img src=a.png width=80></td></tr></table>");
  // A contentTable class qualifies a table with one cell per row. A button class beside it rules
  // it out, as do two cells in a row, and a div is refused whatever its style.
  EXPECT_TRUE(IsPromotableWrapperTable(d.Id("content"), d.Own("content"), d.Sheet.get()));
  EXPECT_FALSE(IsPromotableWrapperTable(d.Id("button"), d.Own("button"), d.Sheet.get()));
  EXPECT_FALSE(IsPromotableWrapperTable(d.Id("two"), d.Own("two"), d.Sheet.get()));
  EXPECT_FALSE(IsPromotableWrapperTable(d.Id("rel"), d.Own("rel"), d.Sheet.get()));
  EXPECT_TRUE(IsBuilderSectionContainer(d.Id("rel"), d.Own("rel")));
  // A relative inline element of inline content is text on its line; one holding a block is a box.
  EXPECT_FALSE(IsBuilderSectionContainer(d.Id("relspan"), d.Own("relspan")));
  EXPECT_TRUE(IsBuilderSectionContainer(d.Id("relblock"), d.Own("relblock")));
  // The mceSection class is not enough by itself: the section needs padding or a table inside.
  EXPECT_FALSE(IsBuilderSectionContainer(d.Id("mce"), d.Own("mce")));
  EXPECT_TRUE(IsBuilderSectionContainer(d.Id("mcepad"), d.Own("mcepad")));
  EXPECT_TRUE(IsBuilderSectionContainer(d.Id("mcetab"), d.Own("mcetab")));
  // Width 200 is too narrow and 240 is enough, but without centring the 240 does not count.
  EXPECT_FALSE(IsCentredBadgeTable(d.Id("badge"), d.Own("badge"), d.Sheet.get()));
  EXPECT_TRUE(IsCentredBadgeTable(d.Id("wide"), d.Own("wide"), d.Sheet.get()));
  EXPECT_FALSE(IsCentredBadgeTable(d.Id("left"), d.Own("left"), d.Sheet.get()));
}

TEST(HtmlLayoutPromoted, InheritScopeAncestor) {
  // The spaces around the 1 are deliberate: the attribute value is trimmed before it is compared.
  TDoc d("<div data-htmlviewer-scope=\" 1 \"><table id=in><tr><td>x</td></tr></table></div>"
         "<table id=out><tr><td>x</td></tr></table>");
  EXPECT_TRUE(HasInheritScopeAncestor(d.Id("in")));
  EXPECT_FALSE(HasInheritScopeAncestor(d.Id("out")));
}

// ---- Nested containers and transparent wrappers ----

TEST(HtmlLayoutNested, NestedContainersAndTransparentWrappers) {
  const std::string table = "<table><tr><td>t</td></tr></table>";
  struct TCase {
    std::string Html;
    bool Nested;
    bool Transparent;
  } cases[] = {
      {"<div id=n style=\"background-color:#eee\"><h2>Head</h2><p>para</p></div>", true, false},
      {"<div id=n><h2>Head</h2><p>para</p></div>", false, false},
      {"<div id=n style=\"display:inline-block;background:#eee\"><h2>Head</h2></div>", false, false},
      {"<div id=n>" + table + "</div>", false, true},
      {"<div id=n style=\"margin:0 20px\">" + table + "</div>", true, false},
      {"<div id=n><h2>Head</h2>" + Repeat("<div>b</div>", 12) + "</div>", false, false},
      {"<center id=n>" + table + "</center>", false, true},
      {"<center id=n style=\"margin-bottom:10px\">" + table + "</center>", false, false},
      {"<div id=n class=u-row-container style=\"display:table;background:#f00\"><div>" + table + "</div></div>", true,
       true},
      {"<div id=n>text " + table + "</div>", true, false},
      {"<div id=n>text <a href=1>l</a></div>", false, false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    EXPECT_EQ(IsNestedLayoutContainer(d.Id("n"), d.Own("n"), d.Sheet.get()), c.Nested) << c.Html;
    EXPECT_EQ(IsTransparentWrapper(d.Id("n"), d.Own("n")), c.Transparent) << c.Html;
  }
}

}  // namespace uHtmlViewerLayout_Containers_test
