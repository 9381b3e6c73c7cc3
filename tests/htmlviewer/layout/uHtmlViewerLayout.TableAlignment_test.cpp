// Table rows and their attributes, table box alignment, and what an opened block takes from it:
// column hints, cell spacing, fixed layout, float, widths and centring from nested tables and
// wrappers, list insets, flex rows of blocks and hero children.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_TableAlignment_test {

using zef::test::html::ElementById;
using zef::test::html::U;

using TDoc = zef::test::html::TLayoutDoc;

// Row lookup works in both directions here: from a tr out to the table that owns it, and from a
// table to its first or last row. The nested table inside r1 is there so that a plain search
// through descendants would give a wrong answer.
TEST(HtmlLayoutTableRows, OwnerRowsAndSpacing) {
  TDoc d("<table id=t><tbody><tr id=r1><td id=c><table><tr id=inner><td>x</td></tr></table></td></tr>"
         "<tr id=r2><td>y</td></tr></tbody></table>");
  // The tr hangs under a tbody, so the walk has to pass the section element before it reaches the
  // table.
  EXPECT_EQ(RowOwnerTable(d.Id("r1")), d.Id("t"));
  EXPECT_EQ(FindTableRow(d.Id("t"), true), d.Id("r1"));
  EXPECT_EQ(FindTableRow(d.Id("t"), false), d.Id("r2"));  // the nested table's row is not the last
  // A tr placed straight into a cell belongs to no table the walk is in.
  TDoc loose("<table><tr><td><div><p id=p></p></div></td></tr></table>");
  // Id hands out a const node, and the cast is what lets the test append to it. The p belongs to
  // loose, which has to stay alive while cell and tr are in use.
  auto cell = const_cast<THtmlNode*>(loose.Id("p"));
  // Appending the tr by hand puts it under the p, however the parser would treat a stray tr tag.
  THtmlNode* tr = cell->AppendChild(zef::html::detail::NewElement(u"tr"));
  // A table does enclose the p, yet the answer is null: the tr has to be linked to its table
  // through the table's structure, not just lie somewhere inside it.
  EXPECT_EQ(RowOwnerTable(tr), nullptr);

  // The spacing between columns and the one between rows: two lengths of border-spacing set them
  // apart, one sets both; a negative length makes the declaration invalid.
  struct TCase {
    const char* Html;
    float Spacing, RowSpacing;
  };
  // The order of precedence shows in the numbers: border-collapse:collapse gives 0 whatever else
  // is set, then a valid border-spacing beats cellspacing (7 over 4), then cellspacing, then the
  // default of 2. An invalid border-spacing counts as not written, so 6px -1px falls back to the
  // attribute's 4 on both axes and does not keep the 6.
  const TCase cases[] = {
      {"<table id=t><tr><td>x</td></tr></table>", 2, 2},
      {"<table id=t cellspacing=0><tr><td>x</td></tr></table>", 0, 0},
      {"<table id=t cellspacing=\" 4PX \"><tr><td>x</td></tr></table>", 4, 4},
      // A percentage gives no spacing of the attribute's: the default holds, as in chromium.
      {"<table id=t cellspacing=10%><tr><td>x</td></tr></table>", 2, 2},
      {"<table id=t cellspacing=4 style=\"border-collapse:collapse\"><tr><td>x</td></tr></table>", 0, 0},
      {"<table id=t cellspacing=4 style=\"border-spacing:7px\"><tr><td>x</td></tr></table>", 7, 7},
      {"<table id=t cellspacing=4 style=\"border-spacing:20px 0\"><tr><td>x</td></tr></table>", 20, 0},
      {"<table id=t style=\"border-spacing: 0  15px \"><tr><td>x</td></tr></table>", 0, 15},
      {"<table id=t cellspacing=4 style=\"border-spacing:6px -1px\"><tr><td>x</td></tr></table>", 4, 4},
      {"<table id=t style=\"border-spacing:3px 9px;border-collapse:collapse\"><tr><td>x</td></tr></table>", 0, 0},
  };
  for (const TCase& c : cases) {
    // The document is built anew for each case and owns the node passed below, so it has to live
    // through both checks.
    TDoc t(c.Html);
    EXPECT_EQ(ResolveTableCellSpacing(t.Id("t"), t.Own("t")), c.Spacing) << c.Html;
    EXPECT_EQ(ResolveTableRowSpacing(t.Id("t"), t.Own("t")), c.RowSpacing) << c.Html;
  }
  // No table gives 0, not the default of 2 that a table without any spacing gets.
  EXPECT_EQ(ResolveTableCellSpacing(nullptr, DefaultHtmlResolvedStyle()), 0);
  // As chromium reads it: the leading digits; a sign, a percentage or no digits give none.
  for (const char16_t* text : {u"-3", u"+5", u"nan", u"10%", u"4.5%", u"abc", u""}) EXPECT_EQ(ParseCellSpacing(text), -1);
  // Blanks in front are skipped and reading stops at the first character that is no digit, so the
  // fraction is dropped and 2.5 gives 2.
  EXPECT_EQ(ParseCellSpacing(u" 2.5Px "), 2);
  EXPECT_EQ(ParseCellSpacing(u"4abc"), 4);
  EXPECT_EQ(ParseCellSpacing(u"5em"), 5);
  // An exponent is not read either: the digits end at the e, which leaves 1 and not a huge number.
  EXPECT_EQ(ParseCellSpacing(u"1e39"), 1);
  EXPECT_EQ(ParseCellSpacing(u"0"), 0);
}

TEST(HtmlLayoutTableRows, ColumnHints) {
  // The caller's vectors are handed on as they are, still holding the columns of the call before,
  // so each expectation also checks that old entries are gone. The minimum percentages are needed
  // for the call but are not checked.
  const auto hints = [](const std::string& html, std::vector<float>& minimum, std::vector<float>& px,
                        std::vector<float>& pct) {
    TDoc d(html);
    std::vector<float> minPct;
    BuildColumnHints(d.Id("t"), d.Own("t"), d.Sheet.get(), minimum, minPct, px, pct);
  };
  std::vector<float> minimum, px, pct;
  hints("<table id=t><colgroup span=3 style=\"width:50px\"></colgroup><tr><td>a</td></tr></table>", minimum, px, pct);
  // A colgroup without col children stands for as many columns as its span says, each with the
  // group's width.
  EXPECT_EQ(px, (std::vector<float>{50, 50, 50}));
  hints("<table id=t><col width=120 span=2><col width=50% style=\"min-width:30px\"><col style=\"width:25%\">"
        "<tr><td>a</td></tr></table>",
        minimum, px, pct);
  // The first col fills two entries through its span. The two percentage columns still take a
  // place, with 0 for no pixel width, so that an index means the same column in all the vectors.
  EXPECT_EQ(px, (std::vector<float>{120, 120, 0, 0}));
  // The percentage attribute reaches only the percent hint, through the resolved style.
  EXPECT_EQ(pct, (std::vector<float>{0, 0, 50, 25}));
  EXPECT_EQ(minimum, (std::vector<float>{0, 0, 30, 0}));
  // A colgroup with col children counts its cols, each filled under the group's style.
  hints("<table id=t><colgroup span=5><col width=10><col span=2 width=20></colgroup></table>", minimum, px, pct);
  // The group's span of 5 is ignored once it has cols: one col of 10 and one of 20 spanning two
  // make three columns.
  EXPECT_EQ(px, (std::vector<float>{10, 20, 20}));
  hints("<table id=t><col span=200 width=8><col width=9></table>", minimum, px, pct);
  // The hints stop at 96 columns, so a span of 200 is cut and the col of width 9 behind it gets no
  // entry. The assertion ends the test on a wrong size, before back() could be called on an empty
  // vector.
  ASSERT_EQ(px.size(), 96u);
  EXPECT_EQ(px.back(), 8);
  // The largest int as a span must neither overflow the column count nor ask for that much memory.
  // It fills the 96 entries by itself, and the negative span after it changes nothing.
  hints("<table id=t><col span=2147483647><col span=-4></table>", minimum, px, pct);
  EXPECT_EQ(px.size(), 96u);
  hints("<table id=t><tr><td>no columns</td></tr></table>", minimum, px, pct);
  // px held 96 entries from the call before, so an empty vector shows that a table without col
  // elements clears it.
  EXPECT_TRUE(px.empty());

  // 10,000 col elements: 96 entries, filled from the first 96.
  std::string many = "<table id=t>";
  // Widths run from 1 to 50 and repeat, which makes an entry traceable to its col: index 95 gives
  // 95 % 50 + 1 = 46.
  for (int i = 0; i < 10000; ++i) many += "<col width=" + std::to_string(i % 50 + 1) + ">";
  // The clock starts after the col elements are joined into the string, so the time measured is
  // mainly parsing and hint building.
  const double start = zef::test::CpuSeconds();
  hints(many + "</table>", minimum, px, pct);
  ASSERT_EQ(px.size(), 96u);
  EXPECT_EQ(px[95], 46);
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlLayoutTableRows, FixedLayoutFloatAndCellAlign) {
  struct TCase {
    const char* Html;
    bool Fixed;
  };
  // Property name and keyword match in any case, and blanks after the colon are allowed. The width
  // that fixed layout needs may come from the attribute or from the style, in pixels or as a
  // percentage.
  const TCase cases[] = {
      {"<table id=t width=300 style=\"TABLE-LAYOUT:FIXED\"></table>", true},
      {"<table id=t style=\"table-layout: fixed;width:50%\"></table>", true},
      // A table of automatic width has nothing to share out: laid out automatically.
      {"<table id=t style=\"table-layout:fixed\"></table>", false},
      {"<table id=t width=300></table>", false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    // This is a copy, so clearing the flag does not touch the style the document holds.
    THtmlResolvedStyle s = d.Own("t");
    s.TableLayoutFixed = false;  // only the attribute text decides here
    EXPECT_EQ(IsFixedTableLayout(d.Id("t"), s), c.Fixed) << c.Html;
  }
  THtmlResolvedStyle resolved = DefaultHtmlResolvedStyle();
  // The second way to fixed layout is the resolved style: flag and width set here are enough for
  // an element that gives false with the default style.
  resolved.TableLayoutFixed = true;
  resolved.WidthPx = 300;
  TDoc blank("<table id=t style=\"table-layout :fixed\"></table>");
  EXPECT_FALSE(IsFixedTableLayout(blank.Id("t"), DefaultHtmlResolvedStyle()));
  EXPECT_TRUE(IsFixedTableLayout(blank.Id("t"), resolved));

  TDoc f("<table id=t align=RIGHT><tr><td id=c align=middle><a id=a>x</a></td>"
         "<td id=c2 style=\"text-align:right\"><b id=b>y</b></td></tr></table>"
         "<table id=u align=left style=\"float:right\"><tr><td id=d>z</td></tr></table>");
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  // The search starts at a link deep inside the cell and climbs to the table; the attribute value
  // matches in any case.
  EXPECT_EQ(EnclosingTableFloat(f.Id("a"), base, f.Sheet.get()), mfRight);
  EXPECT_EQ(EnclosingTableFloat(f.Id("d"), base, f.Sheet.get()), mfRight);  // the style wins over align
  // The root has no table around it, which gives no float.
  EXPECT_EQ(EnclosingTableFloat(f.Root.get(), base, f.Sheet.get()), mfNone);
  // The value middle counts as centre for a cell, and the link takes it from the td above it.
  EXPECT_EQ(AncestorCellAlign(f.Id("a"), f.Sheet.get()), mtaCenter);
  // A cell's text-align works like its align attribute.
  EXPECT_EQ(AncestorCellAlign(f.Id("b"), f.Sheet.get()), mtaRight);
  // Only cells further out count. The table lies in none, so the alignment of its own cells does
  // not reach it.
  EXPECT_EQ(AncestorCellAlign(f.Id("t"), f.Sheet.get()), mtaAuto);
}

struct TAlignCase {
  const char* Name;
  std::string Html;
  // In these three, 0 stands for no such limit. Pixel width and percentage exclude each other: no
  // case expects both.
  float Width, WidthPercent, MaxWidth;
  THtmlTextAlign Align;
  // Auto margins carry the placement: both sides auto centre the box, and auto on the left alone
  // pushes it to the right. Align does not imply them, as align=right on the table itself expects
  // mtaRight with neither margin auto.
  bool AutoLeft, AutoRight;
};

TEST(HtmlLayoutTableAlignment, ResolvesFromTablesWrappersAndMarkers) {
  const std::string cell = "<tr><td>x</td></tr>";
  // The table's own pixel width beats the one outside, larger or smaller: 700 inside 500 stays 700
  // with no maximum. A percentage cannot stand alone, so 100% inside 640 keeps the 640 as its
  // maximum. A wrapper's maximum is dropped when the table has a pixel width, but its auto margins
  // still apply. For the inner wrapper the maximum is 480 plus 1 px of cell padding on each side,
  // 482.
  const TAlignCase cases[] = {
      {"centred 600", "<body><table id=t width=600 align=center>" + cell + "</table></body>", 600, 0, 0, mtaCenter,
       true, true},
      {"percent inside px", "<table width=640><tr><td><table id=t width=100%>" + cell + "</table></td></tr></table>",
       0, 100, 640, mtaAuto, false, false},
      {"700 then 500", "<table width=700><tr><td><table id=t width=500>" + cell + "</table></td></tr></table>", 500, 0,
       0, mtaAuto, false, false},
      {"500 then 700", "<table width=500><tr><td><table id=t width=700>" + cell + "</table></td></tr></table>", 700, 0,
       0, mtaAuto, false, false},
      {"right in centred",
       "<table align=center><tr><td><table id=t align=right>" + cell + "</table></td></tr></table>", 0, 0, 0,
       mtaRight, false, false},
      {"wrapper max-width", "<div style=\"max-width:600px;margin:0 auto\"><table id=t>" + cell + "</table></div>", 0, 0,
       600, mtaAuto, true, true},
      {"fixed ignores wrapper",
       "<div style=\"max-width:600px;margin:0 auto\"><table id=t width=400>" + cell + "</table></div>", 400, 0, 0,
       mtaAuto, true, true},
      {"box-align right", "<table><tr><td data-htmlviewer-box-align=right><table id=t>" + cell + "</table></td></tr></table>",
       0, 0, 0, mtaRight, true, false},
      {"inherit scope", "<div data-htmlviewer-inherit=1 data-htmlviewer-box-align=center style=\"text-align:center\">"
                        "<table id=t>" + cell + "</table></div>",
       0, 0, 0, mtaCenter, true, true},
      // The scope's CSS text-align is its lines': it leaves the table at the start.
      {"inherit scope aligns lines only",
       "<div data-htmlviewer-inherit=1 style=\"text-align:center\"><table id=t width=300>" + cell + "</table></div>",
       300, 0, 0, mtaAuto, false, false},
      {"centred takes cell width", "<table id=t align=center><tr><td style=\"width:320px\">x</td></tr></table>", 320, 0,
       0, mtaCenter, true, true},
      // The cell's own padding of 1 px lies around the wrapper.
      {"inner wrapper", "<table id=t><tr><td><div style=\"max-width:480px\">x</div></td></tr></table>", 0, 0, 482,
       mtaAuto, false, false},
      {"center element", "<center><table id=t>" + cell + "</table></center>", 0, 0, 0, mtaCenter, true, true},
      // A small centred one-link table is aligned alone, not by the wide table around it.
      {"compact inline", "<table width=700 align=right><tr><td><table id=t role=presentation align=center><tr><td>"
                         "<a href=\"#\">Go</a></td></tr></table></td></tr></table>",
       0, 0, 0, mtaCenter, true, true},
  };
  for (const TAlignCase& c : cases) {
    TDoc d(c.Html);
    // A fresh result for each case keeps the values of one from hiding a field the next leaves
    // unset.
    THtmlTableBoxAlignment a;
    EXPECT_TRUE(ResolveTableBoxAlignment(d.Id("t"), DefaultHtmlResolvedStyle(), d.Sheet.get(), a)) << c.Name;
    EXPECT_EQ(a.Width, c.Width) << c.Name;
    EXPECT_EQ(a.WidthPercent, c.WidthPercent) << c.Name;
    EXPECT_EQ(a.MaxWidth, c.MaxWidth) << c.Name;
    EXPECT_EQ(a.Align, c.Align) << c.Name;
    EXPECT_EQ(a.AutoLeft, c.AutoLeft) << c.Name;
    EXPECT_EQ(a.AutoRight, c.AutoRight) << c.Name;
  }
  TDoc none("<div id=x>no table</div>");
  THtmlTableBoxAlignment a;
  // The 5 is a leftover put there on purpose: where there is no table the call returns false and
  // must still reset the result, or a caller would see an old width.
  a.Width = 5;
  EXPECT_FALSE(ResolveTableBoxAlignment(none.Id("x"), DefaultHtmlResolvedStyle(), none.Sheet.get(), a));
  EXPECT_EQ(a.Width, 0);
}

TEST(HtmlLayoutBlockAlignment, AdoptsTableWidthsAndCentring) {
  TDoc d("<table width=600 align=center><tr><td><div id=a>x</div></td></tr></table>"
         "<table width=600><tr><td><table width=100%><tr><td><div id=b>x</div></td></tr></table></td></tr></table>"
         "<table width=300 align=right><tr><td><div id=c>x</div></td></tr></table>");
  THtmlLayoutBlock a;
  // The block starts empty and takes its values from the table around the div, found by climbing
  // from the node passed in.
  AdoptTableAlignment(a, d.Id("a"), DefaultHtmlResolvedStyle(), d.Sheet.get());
  EXPECT_EQ(a.WidthPx, 600);
  EXPECT_TRUE(a.MarginLeftAuto && a.MarginRightAuto);
  // Centring is expressed by the two auto margins, so the block must not float as well.
  EXPECT_EQ(a.FloatKind, mfNone);

  THtmlLayoutBlock b;
  AdoptTableAlignment(b, d.Id("b"), DefaultHtmlResolvedStyle(), d.Sheet.get());
  // The nearest table says 100% and the outer one 600 px. The percentage is kept as a percentage
  // and the 600 becomes its upper limit, not a width.
  EXPECT_EQ(b.WidthPercent, 100);
  EXPECT_EQ(b.WidthPx, 0);
  EXPECT_EQ(b.MaxWidthPx, 600);

  THtmlLayoutBlock c;
  AdoptTableAlignment(c, d.Id("c"), DefaultHtmlResolvedStyle(), d.Sheet.get());
  EXPECT_EQ(c.FloatKind, mfRight);  // no auto margins: the table's float

  // A box of its own keeps its width fields unless it constrains its width.
  THtmlLayoutBlock boxed;
  // A background makes the block a box of its own, so the first call leaves width and margins
  // alone even though the table is 600 wide and centred.
  boxed.BackgroundColor = 0xFFEEEEEE;
  AdoptTableAlignment(boxed, d.Id("a"), DefaultHtmlResolvedStyle(), d.Sheet.get());
  EXPECT_EQ(boxed.WidthPx, 0);
  EXPECT_FALSE(boxed.MarginLeftAuto);
  // The same block is used again, now with a maximum width. That counts as constraining its width,
  // so it takes the table's 600 and auto margins while its own maximum of 500 stays.
  boxed.MaxWidthPx = 500;
  AdoptTableAlignment(boxed, d.Id("a"), DefaultHtmlResolvedStyle(), d.Sheet.get());
  EXPECT_EQ(boxed.WidthPx, 600);
  EXPECT_EQ(boxed.MaxWidthPx, 500);
  EXPECT_TRUE(boxed.MarginLeftAuto);
}

TEST(HtmlLayoutBlockAlignment, ListInsetsAndContainerTests) {
  TDoc d("<ul id=u style=\"padding-left:40px;border:2px solid #000;margin:0 5px 0 7px;padding-right:3px\">"
         "<li id=li>x</li></ul><div id=d><li id=loose>y</li></div>");
  THtmlLayoutBlock item;
  // A value other than 0 shows how the inset is combined: the result is the list's 40 px padding
  // plus its 2 px border, 42, and not 52 with the 10 added.
  item.ListContentInset = 10;
  ApplyListItemInset(item, d.Id("li"), d.Own("u"));
  EXPECT_EQ(item.ListContentInset, 42);
  // On the left the margin takes only the list's margin, as border and padding have already gone
  // into the content inset.
  EXPECT_EQ(item.MarginLeft, 7);
  // The right side has no content inset, so margin, border and padding are all summed into the
  // margin: 10.
  EXPECT_EQ(item.MarginRight, 5 + 2 + 3);
  THtmlLayoutBlock loose;
  // The style passed in is the list's, but this li sits in a div. The parent element decides, so
  // nothing is applied.
  ApplyListItemInset(loose, d.Id("loose"), d.Own("u"));
  EXPECT_EQ(loose.ListContentInset, 0);

  struct TFlex {
    const char* Html;
    bool Row;
  };
  // A flex container counts as a row of blocks only if its content is blocks throughout: a span,
  // loose text or a table among the children rules it out. A gap is no obstacle, but a background
  // on the container is.
  const TFlex flex[] = {
      {"<div id=f style=\"display:flex\"><div>a</div><div>b</div></div>", true},
      {"<div id=f style=\"display:flex\"><span>a</span><div>b</div></div>", false},
      {"<div id=f style=\"display:flex;gap:8px\"><div>a</div><div>b</div></div>", true},
      {"<div id=f style=\"display:flex\"><div>a</div> text <div>b</div></div>", false},
      {"<div id=f style=\"display:flex\"><div>a</div>&amp;nbsp;<div style=\"display:none\">b</div></div>", false},
      {"<div id=f style=\"display:flex\"><div>a</div><table><tr><td>b</td></tr></table></div>", false},
      {"<div id=f style=\"display:flex;background:#eee\"><div>a</div><div>b</div></div>", false},
      {"<div id=f><div>a</div><div>b</div></div>", false},
  };
  for (const TFlex& c : flex) {
    TDoc t(c.Html);
    EXPECT_EQ(IsBlockFlexRow(t.Id("f"), t.Own("f"), t.Sheet.get()), c.Row) << c.Html;
  }

  TDoc hero("<table><tr><td id=c><div class=hero>plain</div><div class=\"Hero\" id=h "
            "style=\"background-image:url(a.png)\">x</div></td>"
            "<td id=c2><section id=b bgcolor=\"#fff\" class=\"top banner\">y</section></td></tr></table>");
  // The first div has the class hero but no background and is passed over. The second matches
  // although its class is written with a capital.
  EXPECT_EQ(FindHeroSectionChild(hero.Id("c")), hero.Id("h"));
  // A bgcolor attribute serves as the background here, and the class may be one word among
  // several.
  EXPECT_EQ(FindHeroSectionChild(hero.Id("c2")), hero.Id("b"));

  TDoc fallback("<div id=r><table id=a></table><table id=b data-htmlviewer-css-table-fallback=\" 1 \"></table></div>");
  // The marker's value is trimmed before it is compared, so " 1 " counts. The unmarked table in
  // front is skipped.
  EXPECT_EQ(FindCssTableFallbackTable(fallback.Id("r")), fallback.Id("b"));
  // Being a table is not enough: without the marker the result is null.
  EXPECT_EQ(FindCssTableFallbackTable(fallback.Id("a")), nullptr);

  TDoc kids("<div id=w><style>p{}</style><script></script><p>a</p>text<span>b</span></div>");
  // Only p and span count; style, script and the bare text between the elements do not.
  EXPECT_EQ(CountContentChildren(kids.Id("w")), 2);
}

}  // namespace uHtmlViewerLayout_TableAlignment_test
