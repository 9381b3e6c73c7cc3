// Flex containers rewritten as presentation tables, and CSS tables as one-row tables: the exact
// markup of each case, and every rewrite read back alike by html5lib and by our parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Flex_test {

using zef::test::html::U;
using zef::test::html::U8;
using TDoc = zef::test::html::TLayoutDoc;

// Builds small HTML documents, runs the flex and CSS-table rewrites on single nodes, and compares
// the resulting markup with strings put together from the shared row, gap and filler pieces below.
// An item's inner markup is not spelled out: it comes from the same serializer under the
// container's style, so the tests pin down the cells around it. An empty result means that a
// rewrite declined the node, and several tests rely on that. The last test walks whole mail
// fragments, collects each non-empty rewrite and compares the parse trees from two parsers.
const std::string kRowStart = "<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\"><tr>";
const std::string kRowEnd = "</tr></table>";
const std::string kSpacer = "<td style=\"width:100%;font-size:0;line-height:0;\">&nbsp;</td>";
// Has no width, so in the 100% wide table this cell takes the room that the fixed cells leave
// over.
const std::string kFiller = "<td style=\"font-size:0;line-height:0;\">&nbsp;</td>";
// Used for gaps between items and for margins alike, as both become an empty cell of a fixed
// whole-pixel width.
std::string WidthCell(int w) { return "<td style=\"width:" + std::to_string(w) + "px;font-size:0;line-height:0;\">&nbsp;</td>"; }

struct TFlexDoc : TDoc {
  // Points at the style sheet owned by the base, which is built before this member and destroyed
  // after it.
  THtmlLayoutBuilderState State;
  explicit TFlexDoc(const std::string& AHtml, float AWidth = 600) : TDoc(AHtml) {
    State.Stylesheet = Sheet.get();
    State.ViewportWidth = AWidth;
  }
  // An item as the conversion writes it: serialized under the container's style.
  std::string Item(const char* AId, const char* AContainer = "f") const {
    // The container's style is passed as the parent, so inherited values match what the conversion
    // sees. An item of a container with another id needs AContainer, or the strings will differ.
    return U8(SerializeStyledNodeHtml(Id(AId), Own(AContainer), Sheet.get(), State.ViewportWidth));
  }
  // Gives an empty string when the node is not converted, for instance when it is not a flex
  // container.
  std::string Flex(const char* AId = "f") {
    return U8(FlexContainerToTableHtml(State, Id(AId), Own(AId)));
  }
};

// Three items of 100 px and two gaps of 10 px need 320 px: this fits the default viewport of 600
// but not one of 250. AFourth is appended as raw markup after the third item.
std::string Row3(const std::string& AJustify, const std::string& AFourth = "") {
  return "<div id=f style=\"display:flex;gap:10px;" + AJustify + "\"><div id=a style=\"width:100px\">A</div>"
         "<div id=b style=\"width:100px\">B</div><div id=c style=\"width:100px\">C</div>" + AFourth + "</div>";
}

TEST(HtmlLayoutFlex, RowOfFixedItemsKeepsItsWidthsWithAFillerOrSpacers) {
  TFlexDoc d(Row3(""));
  // Captures the document by reference, as item markup must come from the same document as the row
  // it is compared with.
  const auto cell = [&](const char* id) { return "<td style=\"vertical-align:top;width:100px;white-space:nowrap;\">" + d.Item(id) + "</td>"; };
  // Each 10 px gap is a cell of its own between two items, none stands at the ends, and the filler
  // closes the row.
  EXPECT_EQ(d.Flex(), kRowStart + cell("a") + WidthCell(10) + cell("b") + WidthCell(10) + cell("c") + kFiller + kRowEnd);

  TFlexDoc c(Row3("justify-content:center"));
  const auto ccell = [&](const char* id) { return "<td style=\"vertical-align:top;width:100px;white-space:nowrap;\">" + c.Item(id) + "</td>"; };
  // Two spacers share the free room equally.
  const std::string half = "<td style=\"width:50%;font-size:0;line-height:0;\">&nbsp;</td>";
  // Centring puts a 50% cell at each end, and these replace the filler.
  EXPECT_EQ(c.Flex(), kRowStart + half + ccell("a") + WidthCell(10) + ccell("b") + WidthCell(10) + ccell("c") + half +
                          kRowEnd);

  // A fourth item without a width: the row still fits by measure (no-wrap), but no filler.
  TFlexDoc w(Row3("", "<div id=e>D</div>"));
  const std::string r = w.Flex();
  EXPECT_EQ(r.find(kFiller), std::string::npos) << r;
  // The cell of the fourth item must be followed at once by the row end. It carries no width, so
  // it can absorb the leftover room itself.
  EXPECT_NE(r.find("<td style=\"vertical-align:top;white-space:nowrap;\">" + w.Item("e") + "</td>" + kRowEnd),
            std::string::npos) << r;
  // Too narrow a viewport: neither.
  TFlexDoc n(Row3(""), 250);
  // The 320 px of items and gaps exceed 250 px, so the cells must not forbid wrapping.
  EXPECT_EQ(n.Flex().find("nowrap"), std::string::npos);
}

TEST(HtmlLayoutFlex, ItemCountDecidesTheShape) {
  std::string seven = "<div id=f style=\"display:flex\">";
  for (int i = 0; i < 7; ++i) seven += "<div>x</div>";
  TFlexDoc d7(seven + "<script>s</script></div>");
  // Seven elements are already too many, so the container is declined as a whole instead of being
  // cut short.
  EXPECT_EQ(d7.Flex(), "");
  // Text is an item of the container's font, between elements as alone.
  TFlexDoc d0("<div id=f style=\"display:flex\">only text</div>");
  // The bare text gets a cell with the font size, line height and alignment written out, since
  // there is no element to carry them. A lone item gets neither no-wrap nor a filler.
  EXPECT_EQ(d0.Flex(), kRowStart + "<td style=\"vertical-align:top;font-size:16px;line-height:normal;text-align:left;\">"
                                   "only text</td>" + kRowEnd);
  TFlexDoc mixed("<div id=f style=\"display:flex;line-height:20px\">Total <b id=b>12 &lt; 13</b>\n due </div>");
  const std::string m = mixed.Flex();
  // The source has a space after this word, and a line break and a space before the next text, so
  // both searches also check that each run is trimmed at its ends.
  EXPECT_NE(m.find(">Total</td>"), std::string::npos) << m;
  EXPECT_NE(m.find(">due</td>"), std::string::npos) << m;
  EXPECT_NE(m.find(mixed.Item("b")), std::string::npos) << m;
  EXPECT_NE(m.find("line-height:20px;"), std::string::npos) << m;
  TFlexDoc none("<div id=f>not flex<div>x</div></div>");
  // Without display:flex on the node itself nothing is rewritten, even though it has text and a
  // block child.
  EXPECT_EQ(none.Flex(), "");

  // One child carries the alignment from justify-content; no gap, no filler.
  TFlexDoc one("<div id=f style=\"display:flex;justify-content:flex-end;align-items:center;gap:10px\">"
               "<div id=a style=\"width:100px\">A</div></div>");
  // The declared 10 px gap leaves no trace, as there is no second item to separate. On the cell,
  // flex-end becomes text-align:right and align-items:center becomes vertical-align:middle.
  EXPECT_EQ(one.Flex(), kRowStart + "<td style=\"vertical-align:middle;width:100px;text-align:right;\">" + one.Item("a") +
                            "</td>" + kRowEnd);
  // An image of width 120 centred alone: a centred 120 px table inside the cell.
  TFlexDoc img("<div id=f style=\"display:flex;justify-content:center\"><img id=i src=\"p.png\" style=\"width:120px\"></div>");
  // The expected image tag is made from the plain serialized one by two edits, because the
  // conversion appends its declarations after the image's own style.
  std::string html = img.Item("i");
  // The offset 7 is the length of style=" and so lands just inside the quote. The first
  // width:120px inserted stands for the image's own value, the rest for what the conversion adds.
  html.insert(html.find("style=\"") + 7, "width:120px;vertical-align:middle;width:120px;margin-left:auto;margin-right:auto;");
  // Only the last of the three widths is directly followed by the closing quote, so the search
  // hits that one. Erasing 11 characters removes the declaration and keeps the quote.
  html.erase(html.find("width:120px\""), 11);  // the original value, now followed by ours
  EXPECT_EQ(img.Flex(), kRowStart + "<td style=\"vertical-align:top;width:120px;text-align:center;\">"
                        "<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" align=\"center\" width=\"120\" style=\"width:120px;margin-left:auto;"
                        "margin-right:auto;border-collapse:collapse;border-spacing:0;\"><tr><td align=\"center\" "
                        "style=\"padding:0;text-align:center;\">" + html + "</td></tr></table></td>" + kRowEnd);
}

TEST(HtmlLayoutFlex, ColumnsGapsAndMargins) {
  TFlexDoc col("<div id=f style=\"display:flex;flex-direction:column;gap:8px;align-items:center\">"
               "<p id=a>A</p><p id=b>B</p><p id=c>C</p></div>");
  // In a column the gap is a table row with a height, not a cell with a width.
  const std::string gapRow = "<tr><td style=\"height:8px;font-size:0;line-height:0;\">&nbsp;</td></tr>";
  const auto item = [&](const char* id) {
    // The cross axis of a column is horizontal, so here align-items:center turns into text-align,
    // while in a row it sets vertical-align.
    return "<tr><td style=\"text-align:center;vertical-align:top;\">" + col.Item(id) + "</td></tr>";
  };
  // Three items give two gap rows, none before the first or after the last. kRowStart does not fit
  // here because it already opens a row.
  EXPECT_EQ(col.Flex(), "<table role=\"presentation\" data-htmlviewer-engine-table=\"1\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">" +
                            item("a") + gapRow + item("b") + gapRow + item("c") + "</table>");

  // A left margin of 12: a 12 px spacer cell before the item, whose own margins are reset.
  TFlexDoc m("<div id=f style=\"display:flex\"><div id=a style=\"margin-left:12px;width:50px\">A</div>"
             "<div id=b style=\"width:50px\">B</div></div>");
  std::string a = m.Item("a");
  // The 10 skips width:50px, and the leading semicolon ends that declaration, which was the last
  // one. The later margin-left:0 overrides the item's own 12px, so the margin is not applied a
  // second time beside the spacer cell.
  a.insert(a.find("width:50px") + 10, ";margin-left:0;margin-right:0;");
  // No gap is declared, so the two item cells touch. The margin cell comes before the first one,
  // and the filler still ends the row.
  EXPECT_EQ(m.Flex(), kRowStart + WidthCell(12) + "<td style=\"vertical-align:top;width:50px;white-space:nowrap;\">" + a +
                          "</td><td style=\"vertical-align:top;width:50px;white-space:nowrap;\">" + m.Item("b") +
                          "</td>" + kFiller + kRowEnd);
}

TEST(HtmlLayoutFlex, TagAndStyleRewrites) {
  // The rows cover a missing final semicolon, which is added, and an existing one followed by a
  // space, which is not doubled. An upper-case STYLE is recognised, a tag without the attribute
  // gets one at its end, and input without a tag or with a blank style comes back unchanged.
  struct TCase {
    const char* Html;
    const char* Style;
    const char* Expected;
  } cases[] = {
      {"<img style=\"border:0\" src=\"a.png\">", "width:10px;", "<img style=\"border:0;width:10px;\" src=\"a.png\">"},
      {"<img style=\"border:0; \" src=a>", "x:1;", "<img style=\"border:0; x:1;\" src=a>"},
      {"<img STYLE=\"\">", "x:1;", "<img STYLE=\"x:1;\">"},
      {"<img src=a>tail", "x:1;", "<img src=a style=\"x:1;\">tail"},
      {"no tag", "x:1;", "no tag"},
      {"<img src=a>", "  ", "<img src=a>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(U8(InjectStyleIntoFirstTag(U(c.Html), U(c.Style))), c.Expected) << c.Html;
  // Both align attributes are replaced, whatever their case or quoting, so the old value cannot
  // survive in a duplicate. The width stays as written.
  EXPECT_EQ(U8(SetFirstTableAlign(u"<table align=left ALIGN='right' width=1><tr>", u"center")),
            "<table align=\"center\" align=\"center\" width=1><tr>");
  EXPECT_EQ(U8(SetFirstTableAlign(u"<table><tr>", u"center")), "<table align=\"center\"><tr>");
  // A zero margin yields no cell at all, so callers can append the result without a check.
  EXPECT_EQ(U8(MarginSpacerCell(0)), "");
  // A positive margin below half a pixel is raised to 1 px instead of rounding away to nothing.
  EXPECT_EQ(U8(MarginSpacerCell(0.4f)), WidthCell(1));
  EXPECT_EQ(U8(MarginSpacerCell(12.5f)), WidthCell(12));  // halves to even

  THtmlResolvedStyle row = DefaultHtmlResolvedStyle();
  row.IsFlexContainer = true;
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  s.BackgroundColor = 0x40AB12CD;  // alpha has no say
  s.BorderWidth = 1.25f;
  s.BorderColor = 0xFF00FF0A;
  s.WidthPx = 100;
  s.PaddingLeft = s.PaddingRight = 5;
  s.BorderRadius = 6;
  s.HeightPx = 20;
  // Block display keeps font size and line height out of the cell style; the inline item at the
  // end of this test gets both.
  s.Display = mdBlock;
  // With content-box sizing the cell must hold the whole box: 100 + 5 + 5 + 2 × 1.25 = 112.5,
  // written as 112. The height stays at 20 without the border added, and the border width keeps
  // its fraction.
  EXPECT_EQ(U8(FlexCellStyle(s, row)), "vertical-align:top;width:112px;height:20px;background-color:#AB12CD;"
                                       "border:1.25px solid #00FF0A;border-radius:6px;");
  s.BoxSizingKind = mbxBorderBox;
  s.BorderColor = 0x00FF0000;  // a transparent border is not written
  // A pixel width of 0 counts as unset, which lets the percentage below take effect.
  s.WidthPx = 0;
  s.WidthPercent = 33.333f;
  // The percentage is cut to two decimals, 33.333 to 33.33, and gets no padding or border added.
  // The radius stays although the border is gone.
  EXPECT_EQ(U8(FlexCellStyle(s, row)), "vertical-align:top;width:33.33%;height:20px;background-color:#AB12CD;"
                                       "border-radius:6px;");
  // An inline item is blockified: its cell takes its font size and line height.
  THtmlResolvedStyle span = DefaultHtmlResolvedStyle();
  span.FontSize = 13;
  span.LineHeight = 19.5f;
  EXPECT_EQ(U8(FlexCellStyle(span, row)), "vertical-align:top;font-size:13px;line-height:19.5px;");
}

TEST(HtmlLayoutFlex, ChildrenOfACellWithFlexRowsConverted) {
  TFlexDoc d("<table><tr><td id=td>Lead <div id=f style=\"display:flex\"><div id=a>A</div><div id=b>B</div></div>"
             "<span style=\"display:none\">gone</span><em>x</em></td><td id=plain><div>no flex</div></td></tr></table>");
  THtmlResolvedStyle cell = d.Own("td");
  // The flex row is resolved under the cell's style, as the function under test must do for its
  // child, so the two strings can match exactly.
  const std::string flex = U8(FlexContainerToTableHtml(d.State, d.Id("f"), ResolveHtmlNodeStyle(d.Id("f"), cell, d.Sheet.get())));
  const std::string r = U8(ChildrenHtmlWithFlexTables(d.State, d.Id("td"), cell));
  EXPECT_NE(r.find(flex), std::string::npos) << r;
  // The hidden span is left out of the converted content, while the visible element after it is
  // kept.
  EXPECT_EQ(r.find("gone"), std::string::npos);
  EXPECT_NE(r.find("<em>"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(r.rfind("<!--", 0), 0u) << "the leading text keeps its source id";
  // An empty result tells that no flex row was found among the children, not that the cell is
  // empty.
  EXPECT_EQ(ChildrenHtmlWithFlexTables(d.State, d.Id("plain"), d.Own("plain")), u"");
}

// ---- CSS tables ----

std::string CssTable(TDoc& d, const char* AId = "t") {
  return U8(CssTableFallbackHtml(d.Id(AId), d.Own(AId), d.Sheet.get()));
}

// The cells are joined without whitespace, so a case that needs text between cells has to add it
// itself.
std::string Cells(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += "<div style=\"display:table-cell\">c</div>";
  return r;
}

TEST(HtmlLayoutCssTables, RowOfCellsBecomesAPresentationTable) {
  // The cell display and widths come from the style sheet, so they must be written inline to show
  // up in the result. The comment, the hidden span and the line break between the cells must
  // neither become cells nor stop the rewrite.
  TDoc d("<style>#a{display:table-cell;width:120px}#b{display:table-cell;width:33.333%;vertical-align:middle}</style><div id=t style=\"display:table\"><div id=a class=\"k\" data-x='a\"b' style=\"color:red\">A <b>b</b></div>"
         "<!-- note --><span style=\"display:none\">h</span>\n<div id=b>B</div></div>");
  // Both cells are resolved under the style of the table node, the parent that the expected cell
  // content is serialized with.
  const THtmlResolvedStyle a = ResolveHtmlNodeStyle(d.Id("a"), d.Own("t"), d.Sheet.get());
  const THtmlResolvedStyle b = ResolveHtmlNodeStyle(d.Id("b"), d.Own("t"), d.Sheet.get());
  // Attributes are copied with the quote in data-x escaped. The cell's own declarations come
  // first, then display, width and vertical-align, so the resolved values win. The first cell sets
  // no vertical alignment and gets top, and 33.333% is written as 33.33%.
  EXPECT_EQ(CssTable(d),
            "<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"border-spacing:0;"
            "border-collapse:separate;\"><tbody><tr><td id=\"a\" class=\"k\" data-x=\"a&quot;b\" "
            "style=\"color:red;display:table-cell;width:120px;vertical-align:top;\">" +
                U8(SerializeStyledChildrenHtml(d.Id("a"), a, d.Sheet.get())) +
                "</td><td id=\"b\" style=\"display:table-cell;width:33.33%;vertical-align:middle;\">" +
                U8(SerializeStyledChildrenHtml(d.Id("b"), b, d.Sheet.get())) + "</td></tr></tbody></table>");
  // Without a style attribute the display comes first.
  TDoc plain("<section id=t style=\"display:table;table-layout:fixed;border-collapse:collapse\">" + Cells(2) + "</section>");
  const std::string p = CssTable(plain);
  // A declared border-collapse takes the place of the default separate, and no width is written as
  // none is declared.
  EXPECT_NE(p.find("border-spacing:0;table-layout:fixed;border-collapse:collapse;\">"), std::string::npos) << p;
  // These cells do have a style attribute, which already holds the display, so the appended one
  // appears as a second copy.
  EXPECT_NE(p.find("<td style=\"display:table-cell;display:table-cell;vertical-align:top;\">"), std::string::npos) << p;
  // Rows of cells become the table's rows, and its declared width is the table's.
  const std::string row = "<div style=\"display:table-row\">" + Cells(2) + "</div>";
  // The line breaks around the rows are whitespace only and do not count as loose content.
  TDoc rows("<div id=t style=\"display:table;width:40%\">\n" + row + "\n" + row + "\n</div>");
  const std::string r = CssTable(rows);
  EXPECT_NE(r.find("style=\"border-spacing:0;width:40%;border-collapse:separate;\"><tbody><tr><td"), std::string::npos) << r;
  EXPECT_NE(r.find("</td></tr><tr><td"), std::string::npos) << r;
}

TEST(HtmlLayoutCssTables, WhatPreventsTheRewrite) {
  // At least two cells and at most 32 are accepted in a row. Text between cells blocks the rewrite
  // unless it is blank, and &nbsp; counts as blank. A block among the cells, a row beside a bare
  // cell, text inside a row, a real table element or a missing display:table also block it.
  struct TCase {
    std::string Html;
    bool Rewritten;
  } cases[] = {
      {"<div id=t style=\"display:table\">" + Cells(2) + "</div>", true},
      {"<div id=t style=\"display:table\">" + Cells(1) + "</div>", false},
      {"<div id=t style=\"display:table\">" + Cells(1) + " loose &nbsp;text " + Cells(1) + "</div>", false},
      {"<div id=t style=\"display:table\">" + Cells(1) + " &nbsp; " + Cells(1) + "</div>", true},
      {"<div id=t style=\"display:table\">" + Cells(2) + "<div>block</div></div>", false},
      {"<div id=t style=\"display:table\">" + Cells(32) + "</div>", true},
      {"<div id=t style=\"display:table\">" + Cells(33) + "</div>", false},
      {"<table id=t style=\"display:table\"><tr><td>x</td><td>y</td></tr></table>", false},
      {"<div id=t>" + Cells(2) + "</div>", false},
      {"<div id=t style=\"display:table\"><div style=\"display:table-row\">" + Cells(2) + "</div></div>", true},
      {"<div id=t style=\"display:table\"><div style=\"display:table-row\">" + Cells(1) + "</div>" + Cells(1) + "</div>",
       false},
      {"<div id=t style=\"display:table\"><div style=\"display:table-row\">" + Cells(1) + "text</div></div>", false},
  };
  for (TCase& c : cases) {
    TDoc d(c.Html);
    // Only the decision is checked here, as any non-empty result counts as rewritten.
    EXPECT_EQ(!CssTable(d).empty(), c.Rewritten) << c.Html;
  }
}

TEST(HtmlLayoutCssTables, AncestorsLimitAndCentreTheTable) {
  // The limit comes from the middle ancestor: the outer 600px does not replace the tighter
  // 480.5px, and max-width:0 is not taken as a limit. The auto margins of that same ancestor
  // centre the table.
  TDoc d("<div style=\"max-width:600px\"><div style=\"max-width:480.5px;margin:0 auto\"><div style=\"max-width:0\">"
         "<div id=t style=\"display:table\">" + Cells(2) + "</div></div></div></div>");
  const std::string r = CssTable(d);
  EXPECT_NE(r.find("border-spacing:0;max-width:480.5px;margin-left:auto;margin-right:auto;border-collapse:separate;\">"),
            std::string::npos) << r;
}

// ---- Read back by a browser's parser ----

// Mail fragments holding flex rows, CSS tables, promotable tables and cells with flex children.
const char* const kRewriteMails[] = {
    "<div style=\"display:flex;gap:10px;justify-content:space-between\"><div style=\"width:100px\">A &amp; B</div>"
    "<img src=\"a.png\" width=\"80\" style=\"margin-left:4px\"><table><tr><td>T</td></tr></table></div>",
    "<div style=\"display:flex;justify-content:center\"><table align=left><tr><td>only</td></tr></table></div>",
    "<div style=\"display:flex;justify-content:space-evenly\"><img src=\"b.png\" style=\"width:120px\"></div>",
    "<div style=\"display:flex;flex-direction:column;gap:4px;justify-content:space-around\"><p>1</p><p>2 <a "
    "href=\"x?a=1&amp;b=2\">link</a></p></div>",
    "<div style=\"display:flex\"><span style=\"flex-shrink:1;overflow:hidden;white-space:nowrap\">long text</span>"
    "<b style=\"border:1px solid #123456;background:#abcdef;border-radius:3px\">b</b></div>",
    "<table><tr><td>Lead <div style=\"display:flex\"><div>A</div><div>B</div></div><br>tail</td></tr></table>",
    "<div style=\"max-width:500px;margin:0 auto\"><div style=\"display:table;border-collapse:collapse\">"
    "<div style=\"display:table-cell;width:50%\" title='a \"q\" &lt;'>L<ul><li>i</li></ul></div>"
    "<div style=\"display:table-cell;vertical-align:bottom\"><table><tr><td>n</td></tr></table></div></div></div>",
    "<table class=\"content\" width=\"600\" style=\"width:600px;color:red\"><tr><td>Promoted "
    "<a href=\"#\">x</a></td></tr></table>",
};

// The walk promotes tables and block wrappers, never a table's rows or sections, whose markup
// parses otherwise in a browser outside a table.
std::u16string PromotedContainerSource(const THtmlLayoutBuilderState& AState, const THtmlNode* n,
                                       const THtmlResolvedStyle& s) {
  // An empty string reads as declined, so the walk below adds nothing for these tags.
  if (AsciiMatchText(n->TagName, {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"})) return u"";
  return PromotedContainerSourceHtml(AState, n, s);
}

TEST(HtmlLayoutFlexRoundTrip, RewritesParseAlikeInHtml5lib) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  std::vector<std::string> docs;
  for (const char* mail : kRewriteMails) {
    // Each fragment becomes a full document with its own sheet and state, so styles cannot leak
    // from one mail to the next.
    TFlexDoc d(std::string("<html><body>") + mail + "</body></html>");
    std::vector<const THtmlNode*> stack{d.Root.get()};
    // Runs in step with the node stack: each entry is the style of the parent of the node at the
    // same index. The two must be pushed and popped together, or nodes would be resolved under the
    // wrong parent.
    std::vector<THtmlResolvedStyle> styles{DefaultHtmlResolvedStyle()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      // Copied and not referenced, because the pop below destroys the entry and later pushes can
      // move the storage.
      const THtmlResolvedStyle parent = styles.back();
      stack.pop_back();
      styles.pop_back();
      // Text and comments are dropped here. The root is let through whatever its kind, as its
      // children have to be reached.
      if (n->Kind != hnElement && n != d.Root.get()) continue;
      // The root has no style of its own to resolve and passes the defaults on to its children.
      const THtmlResolvedStyle s = n == d.Root.get() ? parent : ResolveHtmlNodeStyle(n, parent, d.Sheet.get());
      for (const auto& c : n->Children) {
        stack.push_back(c.get());
        styles.push_back(s);
      }
      if (n == d.Root.get()) continue;
      // All four rewrites are tried on each element, so one node can add several documents.
      // Elements nested in an already rewritten container are still visited and tried by
      // themselves.
      for (const std::u16string& r : {FlexContainerToTableHtml(d.State, n, s), ChildrenHtmlWithFlexTables(d.State, n, s),
                                      CssTableFallbackHtml(n, s, d.Sheet.get()),
                                      PromotedContainerSource(d.State, n, s)})
        if (!r.empty()) docs.push_back(U8(r));
    }
  }
  // Guards against a walk that yields little or nothing, since the comparison loop would then pass
  // without testing much.
  ASSERT_GT(docs.size(), 20u);
  // All documents go over in one call, and the trees are matched to them by index.
  const std::vector<std::string> theirs = zef::test::html::Html5libTrees(docs, {"--transparent", "tbody"});
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(theirs.size(), docs.size());
  // The failing markup is printed with the result, as an index alone would not tell which mail or
  // rewrite it came from.
  for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(zef::test::html::OurHtml5Tree(docs[i]), theirs[i]) << docs[i];
}

}  // namespace uHtmlViewerLayout_Flex_test
