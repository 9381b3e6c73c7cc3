// The runs of table cells and the inline content tests behind them, over parsed fragments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_CellRuns_test {

using zef::test::html::U;
using zef::test::html::U8;
using TDoc = zef::test::html::TLayoutDoc;

// Texts of different nodes never merge (their sources do not continue each other).
// The runs in one line: texts with "|" between runs, "^" for a structural break, "<img>" for an
// image, LINE SEPARATOR as "LS", PARAGRAPH SEPARATOR as "PS", LF as "LF".
std::string Describe(const std::vector<THtmlLayoutRun>& ARuns) {
  // The "|" is written only once there is output, so leading runs with empty text leave no trace
  // in the result.
  std::string out;
  for (const THtmlLayoutRun& r : ARuns) {
    if (!out.empty()) out += "|";
    if (r.IsStructuralBreak) out += "^";
    // Images and controls are shown by their marker alone; any text they carry is skipped.
    if (r.Kind == mlrImage) {
      out += "<img>";
      continue;
    }
    if (r.Kind == mlrFormControl) {
      out += "<control>";
      continue;
    }
    // Each UTF-16 unit is converted by itself, so fixtures should stay with characters that need
    // only one unit.
    for (const char16_t c : r.Text) {
      if (c == u'\u2028') out += "LS";
      else if (c == u'\u2029') out += "PS";
      else if (c == u'\n') out += "LF";
      else out += U8(std::u16string(1, c));
    }
  }
  return out;
}

// Collects the runs of the element with id "c", which each fixture has to provide, starting from
// that cell's own resolved style.
std::vector<THtmlLayoutRun> CellRuns(const TDoc& d, bool AImageGroupRow = false) {
  std::vector<THtmlLayoutRun> runs;
  CollectCellRuns(d.Id("c"), d.Own("c"), d.Sheet.get(), runs, AImageGroupRow);
  return runs;
}

TEST(HtmlLayoutCellRuns, StructureBecomesSeparators) {
  // A br becomes a run of its own, kept at the start of a cell but dropped at its end. Blocks
  // instead append their separator to the text before them: PS for paragraphs with a margin, LS
  // for those without, LF for a paragraph holding only blanks and a comment. An image with a
  // source is a run only beside other content; one without a source turns into bracketed text. A
  // nested table, a one-pixel image and hidden text add nothing.
  const struct {
    const char* Cell;
    const char* Runs;
  } cases[] = {
      {"one<br>two", "one|^LS|two"},
      {"<br>two", "^LS|two"},
      {"one<br>", "one"},
      {"<p style=\"margin:0 0 16px;font-size:16px\">a</p><p style=\"margin:0 0 16px;font-size:16px\">b</p>",
       "aPS|bPS"},
      {"<p style=\"margin:0\">a</p><p style=\"margin:0\">b</p>", "aLS|bLS"},
      // Block boundaries break the line, as in a browser.
      {"<div>a</div><div>b</div>", "aLS|bLS"},
      {"<h3>a</h3>b", "aLS|b"},
      {"a<div></div>b", "aLS|b"},
      {"a<p> <!--zefmail-layout-text-source-id=9--> </p>b", "aLF|b"},
      {"<img alt=\"word\">", "[word]"},
      {"<img>", "[Bild]"},
      {"<img src=\"a.png\">", ""},
      {"<span>x</span> <img src=\"a.png\">", "x| |<img>"},
      {"<img src=\"https://t.test/open/1\" width=1 height=1> x", " x"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", ""},
      {"a<hr>b", "aLS|b"},
      {"<input value=v> <b>c</b>", "<control>| |c"},
      {"<span style=\"display:none\">gone</span>kept", "kept"},
  };
  for (const auto& c : cases) {
    TDoc d(std::string("<table><tr><td id=c>") + c.Cell + "</td></tr></table>");
    EXPECT_EQ(Describe(CellRuns(d)), c.Runs) << c.Cell;
  }
  // The break run carries its br; in an image group row a lone image is a run.
  TDoc d("<table><tr><td id=c>one<br id=b>two <img src=\"a.png\"></td></tr></table>");
  // The four runs are "one", the break, "two " with its blank, and the image.
  const std::vector<THtmlLayoutRun> runs = CellRuns(d);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].SourceNodeId, LayoutSourceNodeId(d.Id("b")));
  // The br counts as one unit of source text, though it has no characters in the tree.
  EXPECT_EQ(runs[1].SourceTextLength, 1);
  TDoc lone("<table><tr><td id=c><img src=\"a.png\"></td></tr></table>");
  // The same cell gives no runs in the table above, where the flag is off.
  EXPECT_EQ(Describe(CellRuns(lone, true)), "<img>");
}

TEST(HtmlLayoutCellRuns, TrimAndUniformFont) {
  // Trimming must keep each run's source range in step with its text. Cutting the blank before "a"
  // moves the offset from 0 to 1 and the length from 2 to 1; cutting the two blanks after "b" only
  // shortens the length from 3 to 1.
  std::vector<THtmlLayoutRun> runs(2);
  runs[0].Text = u" a";
  runs[0].SourceNodeId = 5;
  runs[0].SourceTextLength = 2;
  runs[1].Text = u"b  ";
  runs[1].SourceNodeId = 6;
  runs[1].SourceTextLength = 3;
  TrimCellRuns(runs);
  EXPECT_EQ(runs[0].Text, u"a");
  EXPECT_EQ(runs[0].SourceTextOffset, 1);
  EXPECT_EQ(runs[0].SourceTextLength, 1);
  EXPECT_EQ(runs[1].Text, u"b");
  EXPECT_EQ(runs[1].SourceTextLength, 1);
  // Emptied runs stay; preserved white space and separators are no white space here.
  std::vector<THtmlLayoutRun> edges(3);
  edges[0].Text = u"  ";
  edges[1].Text = u"\u2028x";
  edges[2].Text = u" y ";
  edges[2].PreserveWhitespace = true;
  TrimCellRuns(edges);
  // The size is asserted first because the lines below index all three runs.
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].Text, u"");
  EXPECT_EQ(edges[1].Text, u"\u2028x");
  EXPECT_EQ(edges[2].Text, u" y ");
  // The joined text loses its last blank even though the preserved run itself still ends in one.
  EXPECT_EQ(RunsText(edges), u"\u2028x y");

  // The size is taken when all runs share it; weight and face only where they share those too
  // (a bold first word made the whole cell's nested text bold).
  const struct {
    float First, Second;
    bool SecondLikeFirst;  // the second run bold and in Arial as well
    // The size expected on the cell, where 0 means that nothing was adopted. Sizes 14 and 14.005
    // count as equal and the first is taken; 14 and 16 do not. A shared size of 0.5 is too small
    // to be adopted.
    float Adopted;
  } fonts[] = {{14, 14.005f, true, 14}, {14, 14, false, 14}, {14, 16, true, 0}, {0.5f, 0.5f, true, 0}};
  for (const auto& f : fonts) {
    THtmlLayoutCell cell;
    cell.Runs.resize(3);
    cell.Runs[0].Text = u"a";
    cell.Runs[0].FontSize = f.First;
    cell.Runs[0].Bold = true;
    cell.Runs[0].FontFamily = u"Arial";
    cell.Runs[1].Text = u" ";  // blank: not considered
    cell.Runs[1].FontSize = 30;
    cell.Runs[2].Text = u"b";
    cell.Runs[2].FontSize = f.Second;
    cell.Runs[2].Bold = f.SecondLikeFirst;
    if (f.SecondLikeFirst) cell.Runs[2].FontFamily = u"Arial";
    AdoptUniformRunFont(cell);
    EXPECT_FLOAT_EQ(cell.FontSize, f.Adopted) << f.First << "/" << f.Second;
    // Weight and face depend on the size as well: the 14/16 row has both runs bold and in Arial,
    // yet the cell takes neither.
    const bool shared = f.Adopted > 0 && f.SecondLikeFirst;
    EXPECT_EQ(cell.Bold, shared) << f.First << "/" << f.Second;
    EXPECT_EQ(cell.FontFamily, shared ? u"Arial" : u"") << f.First << "/" << f.Second;
  }
  // A cell shown from its children's html keeps its own font: its runs hold only part of its text.
  for (const bool nested : {false, true}) {
    THtmlLayoutCell cell;
    (nested ? cell.NestedHtml : cell.ContentHtml) = u"<table><tr><td>c</td></tr></table>";
    cell.Runs.resize(1);
    cell.Runs[0].Text = u"a";
    cell.Runs[0].FontSize = 17;
    cell.Runs[0].Bold = true;
    AdoptUniformRunFont(cell);
    // The default 0 has to survive; 17 would mean that the run's font was taken.
    EXPECT_FLOAT_EQ(cell.FontSize, 0) << nested;
    EXPECT_FALSE(cell.Bold) << nested;
  }
}

TEST(HtmlLayoutCellRuns, BreaksAreNeverDoubled) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  std::vector<THtmlLayoutRun> runs;
  // With no runs there is no line to end, so nothing is added.
  EnsureCellLineBreak(runs, s, true);
  EXPECT_TRUE(runs.empty());
  AppendTextRuns(runs, u"a", s, nullptr);
  EnsureCellLineBreak(runs, s, false);
  EnsureCellLineBreak(runs, s, true);  // the plain LF becomes a hard break
  EnsureCellLineBreak(runs, s, true);
  // No "|" in the result: the break sits in the text of the last run and is not a run of its own.
  EXPECT_EQ(Describe(runs), "aLS");
  // A paragraph break is still added after a line break, but a second one after the first is not.
  AppendCellParagraphBreak(runs, s);
  AppendCellParagraphBreak(runs, s);
  EXPECT_EQ(Describe(runs), "aLSPS");
  EXPECT_TRUE(runs[0].PreserveLineBreaks);
  EXPECT_TRUE(RunsEndWithBreak(runs));
  EXPECT_TRUE(RunsHaveContent(runs));
  EXPECT_FALSE(RunsHaveImage(runs));
  std::vector<THtmlLayoutRun> blank;
  // An empty list is not blank: that takes at least one run, and white space in it.
  EXPECT_FALSE(RunsAreBlank(blank));
  AppendTextRuns(blank, u"  ", s, nullptr);
  EXPECT_TRUE(RunsAreBlank(blank));
  EXPECT_FALSE(RunsHaveContent(blank));
}

TEST(HtmlLayoutInlineTests, VisuallyEmpty) {
  // Blanks, zero-width characters, br, empty inline elements and hidden text leave a paragraph
  // empty. A nested block does not, even with nothing in it, nor does an img without a source. The
  // doubly escaped "&amp;nbsp;" still counts as a blank, while "&amp;amp;" counts as text.
  const struct {
    const char* Html;
    bool Empty;
  } cases[] = {
      {"<p id=x>&amp;nbsp;</p>", true},
      {"<p id=x> &nbsp; \u200B\uFEFF&#160;<br><span></span><b style=\"display:none\">t</b></p>", true},
      {"<div id=x><div>text</div></div>", false},
      {"<div id=x><div></div></div>", false},
      {"<p id=x><span><img></span></p>", false},
      {"<p id=x><span>&amp;amp;</span></p>", false},
  };
  for (const auto& c : cases) {
    TDoc d(c.Html);
    EXPECT_EQ(IsVisuallyEmpty(d.Id("x"), d.Sheet.get()), c.Empty) << c.Html;
  }
}

TEST(HtmlLayoutInlineTests, ImagesSharingALine) {
  const struct {
    const char* Html;
    // Shares asks for other content on the image's own line, Beside for other content anywhere in
    // its cell, and Taken whether the image is handled as the cell's image. Taken does not follow
    // from the other two: text after a div and a nested table after a link both give false and
    // true, but only the image before the table is taken.
    bool Shares, Beside, Taken;
  } cases[] = {
      {"<table><tr><td><img id=x src=a.png></td></tr></table>", false, false, true},
      {"<table><tr><td><p><span><a href=/l><img id=x src=a.png></a></span> text</p></td></tr></table>", true, true,
       false},
      {"<table><tr><td><div><img id=x src=a.png></div>text</td></tr></table>", false, true, false},
      {"<p>a<img id=x src=a.png style=\"display:block\"></p>", false, false, true},
      {"<p>a<img id=x src=a.png style=\"display: block\"></p>", true, false, false},
      {"<p><span style=\"display : block\"><img id=x src=a.png></span>b</p>", false, false, true},
      {"<table><tr><td><a href=/x>logo</a><a href=/l><img id=x src=a.png></a></td></tr></table>", true, true, false},
      {"<table><tr><td><a href=/l><img id=x src=a.png></a><table><tr><td>text</td></tr></table></td></tr></table>",
       false, true, true},
  };
  for (const auto& c : cases) {
    TDoc d(c.Html);
    const THtmlNode* x = d.Id("x");
    // The parent's style as the walk hands it down.
    const THtmlResolvedStyle parent = ResolveHtmlNodeStyle(x->Parent, DefaultHtmlResolvedStyle(), d.Sheet.get());
    EXPECT_EQ(ImageSharesLine(x, parent, d.Sheet.get()), c.Shares) << c.Html;
    EXPECT_EQ(HasContentBesideInCell(x, parent, d.Sheet.get()), c.Beside) << c.Html;
    // The call with the sheet returns a predicate, which then gets the node and its parent's
    // style.
    EXPECT_EQ(CellImageTakenTest(d.Sheet.get())(x, parent), c.Taken) << c.Html;
  }
}

TEST(HtmlLayoutInlineTests, FollowingContentAndTrackingPixels) {
  // The search leaves inline wrappers but stops at the block: "b" after a closing span is found,
  // "b" after the closing p is not. Hidden text and a literal no-break space do not count as
  // content.
  const struct {
    const char* Html;
    bool Following;
  } following[] = {
      {"<p>a<br id=x></p>", false},
      {"<p>a<br id=x>b</p>", true},
      {"<p><span>a<br id=x></span>b</p>", true},
      {"<p>a<br id=x>\u00A0</p>", false},
      {"<p>a<br id=x>&nbsp;</p>", true},  // the tree keeps the reference,
      {"<p>a<br id=x><span style=\"display:none\">b</span></p>", false},
      {"<div><p>a<br id=x></p>b</div>", false},
  };
  for (const auto& c : following) {
    TDoc d(c.Html);
    const THtmlNode* x = d.Id("x");
    // Only the parent is resolved, on top of the default style, so styles set further up do not
    // reach these cases.
    const THtmlResolvedStyle parent = ResolveHtmlNodeStyle(x->Parent, DefaultHtmlResolvedStyle(), d.Sheet.get());
    EXPECT_EQ(HasFollowingContentInBlock(x, parent, d.Sheet.get()), c.Following) << c.Html;
  }
  // At least one tracking image is needed, so an empty div fails. Wrappers and no-break spaces
  // around it are ignored, but an alt text, a missing source, visible text or a form control each
  // rule the element out.
  const struct {
    const char* Html;
    bool Only;
  } pixels[] = {
      {"<div id=x><img src=\"https://m.test/open?id=1\" width=1 height=1></div>", true},
      {"<div id=x></div>", false},
      {"<div id=x><div><img src=\"https://m.test/track.gif\" width=1 height=1></div>\u00A0</div>", true},
      {"<div id=x><img src=\"https://m.test/track.gif\" width=1 height=1 alt=\"t\"></div>", false},
      {"<div id=x><img src=\"https://m.test/open.gif\" width=1 height=1>x</div>", false},
      {"<div id=x><img width=1 height=1></div>", false},
      {"<div id=x><img src=\"https://m.test/open.gif\" width=1 height=1><input type=text></div>", false},
  };
  for (const auto& c : pixels) {
    TDoc d(c.Html);
    EXPECT_EQ(IsTrackingPixelOnly(d.Id("x"), DefaultHtmlResolvedStyle(), d.Sheet.get()), c.Only) << c.Html;
  }
}

TEST(HtmlLayoutInlineTests, LeadImagesSingleImagesAndSoleCells) {
  // The cell has to start with a single image, bare or inside wrappers, and go on to a table with
  // only blanks between. A second image, text in between, the reverse order or no table at all
  // gives false.
  const struct {
    const char* Cell;
    bool Lead;
  } leads[] = {
      {"<a href=/l><img src=a.png></a><table><tr><td>t</td></tr></table>", true},
      {"<table><tr><td>t</td></tr></table><img src=a.png>", false},
      {"<img src=a.png>text<table><tr><td>t</td></tr></table>", false},
      {"<div><span><img src=a.png></span></div> <table></table>", true},
      {"<div><img src=a.png><img src=b.png></div><table></table>", false},
      {"<img src=a.png>", false},
  };
  for (const auto& c : leads) {
    TDoc d(std::string("<table><tr><td id=c>") + c.Cell + "</td></tr></table>");
    EXPECT_EQ(IsLeadElementAndTableCell(d.Id("c")), c.Lead) << c.Cell;
  }
  TDoc one("<table id=t><tbody><tr><td id=a>x<table><tr><td>n</td><td>m</td></tr></table></td></tr></tbody></table>");
  // Despite its name the function answers yes or no: whether the given cell is alone in the
  // table's only row. The two cells of the nested table do not count.
  EXPECT_TRUE(CountRowsAndCells(one.Id("t"), one.Id("a")));
  TDoc two("<table id=t><tr><td id=a>x</td><td id=b>y</td></tr></table>");
  EXPECT_FALSE(CountRowsAndCells(two.Id("t"), two.Id("a")));
  EXPECT_FALSE(CountRowsAndCells(two.Id("t"), two.Id("b")));
  // An empty second row is enough to fail.
  TDoc rows("<table id=t><tr><td id=a>x</td></tr><tr></tr></table>");
  EXPECT_FALSE(CountRowsAndCells(rows.Id("t"), rows.Id("a")));
  TDoc media("<div id=x><span><hr></span></div><p id=y><b>t</b></p>");
  // An hr counts as media too, at any depth; bold text does not.
  EXPECT_TRUE(ContainsMediaElement(media.Id("x")));
  EXPECT_FALSE(ContainsMediaElement(media.Id("y")));
  TDoc plain("<div id=x>a <b>b</b><br>c<span style=\"display:none\">h</span></div>");
  // The br becomes a line feed and the hidden span is left out.
  EXPECT_EQ(NodePlainText(plain.Id("x"), DefaultHtmlResolvedStyle(), plain.Sheet.get()), u"a b\nc");
}

}  // namespace uHtmlViewerLayout_CellRuns_test
