// Buttons of HTML mail and button cells: styled links, framed one-cell tables, percentage links
// around a button table, call-to-action cells, and the chrome a button cell draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Buttons_test {

using zef::test::html::ElementById;
using zef::test::html::U;

struct TDoc : zef::test::html::TLayoutDoc {
  using TLayoutDoc::TLayoutDoc;
  bool Button(const char* id, THtmlButton& b) const {
    const THtmlNode* n = Id(id);
    const THtmlResolvedStyle parent =
        n->Parent ? ResolveHtmlNodeStyle(n->Parent, DefaultHtmlResolvedStyle(), Sheet.get()) : DefaultHtmlResolvedStyle();
    return FindButton(n, parent, Sheet.get(), b);
  }
};

TEST(HtmlLayoutButtons, StyledLinksAndFramedTables) {
  const std::string link = "<a id=a href=\" https://x.test/buy \" style=\"background:#0a0;display:inline-block;"
                           "padding:10px 20px;";
  struct TCase {
    std::string Html;
    bool Inline;
  };
  const TCase cases[] = {{link + "\">Buy now</a>", true},
                         {link + "width:auto\">Buy now</a>", true},
                         {link + "width:180px\">Buy now</a>", false}};
  for (const TCase& c : cases) {
    TDoc d("<div>" + c.Html + "</div>");
    THtmlButton b;
    ASSERT_TRUE(d.Button("a", b)) << c.Html;
    EXPECT_EQ(b.Text, u"Buy now");
    EXPECT_EQ(b.Href, u"https://x.test/buy");
    EXPECT_EQ(b.Style.BackgroundColor, 0xFF00AA00u);
    EXPECT_EQ(b.InlineBlock, c.Inline) << c.Html;
  }

  TDoc framed("<table id=t role=presentation><tr><td style=\"background:#123456;border-radius:6px;padding:12px\">"
              "<a href=\"/go\" style=\"color:#ffffff\">Start</a></td></tr></table>");
  THtmlButton b;
  ASSERT_TRUE(framed.Button("t", b));
  EXPECT_EQ(b.Text, u"Start");
  EXPECT_EQ(b.Style.BackgroundColor, 0xFF123456u);
  EXPECT_EQ(b.Style.BorderRadius, 6);
  EXPECT_EQ(b.Style.FontColor, 0xFFFFFFFFu);

  // Rounded corners on a link that paints nothing (the framework button of a nested one-cell
  // table): the cell's colour stays the button's, with or without a frame of its own.
  for (const char* look : {"border-radius:3px", "border-radius:3px;border:0 solid #2199e8", ""}) {
    TDoc rounded(std::string("<style>table.button table td{color:#fefefe;background:#2199e8}"
                             "table.button table td a{color:#fefefe;display:inline-block;padding:8px 16px;") +
                 look + "}</style><table class=button id=t><tr><td><table><tr><td><a href=\"/seat\">Reserve a seat"
                        "</a></td></tr></table></td></tr></table>");
    ASSERT_TRUE(rounded.Button("t", b)) << look;
    EXPECT_EQ(b.Text, u"Reserve a seat");
    EXPECT_EQ(b.Style.BackgroundColor, 0xFF2199E8u) << look;
    EXPECT_EQ(b.Style.BorderRadius, 0) << look;
  }

  // A data table with two links and no button class is not taken itself: its cells are searched.
  TDoc data("<table id=t><tr><th>a</th><th>b</th></tr><tr><td><a href=1>one</a></td>"
            "<td><a href=2 style=\"background:#f00\">two</a></td></tr></table>");
  ASSERT_TRUE(data.Button("t", b));
  EXPECT_EQ(b.Text, u"two");
  TDoc none("<table id=t><tr><th>a</th><th>b</th></tr><tr><td><a href=1>one</a></td>"
            "<td><a href=2>two</a></td></tr></table>");
  EXPECT_FALSE(none.Button("t", b));
  EXPECT_TRUE(b.Text.empty());
  TDoc paragraphs("<div><a id=a href=\"/x\" style=\"display:block;background:#f00;padding:9px\"><p>one</p><p>two</p>"
                  "<p>three</p></a></div>");
  EXPECT_FALSE(paragraphs.Button("a", b));
  TDoc hidden("<div><a id=a href=\"/x\" style=\"display:none;background:#f00\">x</a></div>");
  EXPECT_FALSE(hidden.Button("a", b));
}

TEST(HtmlLayoutButtons, CallToActionCellsAndWrappedTables) {
  // The link has no look of its own: only its coloured, centred cell makes it a button.
  const auto cta = [](size_t length) {
    return "<table id=t role=presentation bgcolor=\"#ff0000\"><tr><td id=c align=center><a id=a href=\"/r\">" +
           std::string(length, 'x') + "</a></td></tr></table>";
  };
  for (const size_t length : {size_t{64}, size_t{65}}) {
    TDoc d(cta(length));
    THtmlCtaCell cell;
    EXPECT_EQ(FindCtaCell(d.Id("a"), d.Sheet.get(), cell), length == 64) << length;
    EXPECT_EQ(IsButtonLink(d.Id("a"), d.Own("a"), d.Own("c"), d.Sheet.get()), length == 64) << length;
    if (length == 64) {
      EXPECT_EQ(cell.Table, d.Id("t"));
      EXPECT_EQ(cell.Cell, d.Id("c"));
      EXPECT_EQ(cell.TableStyle.BackgroundColor, 0xFFFF0000u);
    }
  }

  const auto wrapped = [](const char* inner) {
    return std::string("<a id=a href=\"https://x.test/r\" style=\"width:100%;display:block\">"
                       "<table id=t role=presentation><tr><td id=c style=\"background:#336699;border-radius:20px\">"
                       "<a href=\"") + inner + "\">Join</a></td></tr></table></a>";
  };
  TDoc same(wrapped("HTTPS://x.test/r"));
  const THtmlNode* table = nullptr;
  const THtmlNode* cell = nullptr;
  EXPECT_TRUE(FindLinkWrappedButtonTable(same.Id("a"), same.Sheet.get(), table, cell));
  EXPECT_EQ(table, same.Id("t"));
  THtmlResolvedStyle look = same.Own("a");
  ApplyCtaCellStyle(same.Id("a"), same.Sheet.get(), look);
  EXPECT_EQ(look.BackgroundColor, 0xFF336699u);
  EXPECT_EQ(look.BorderRadius, 20);
  EXPECT_EQ(look.WidthPercent, 100);
  TDoc other(wrapped("https://x.test/elsewhere"));
  EXPECT_FALSE(FindLinkWrappedButtonTable(other.Id("a"), other.Sheet.get(), table, cell));
  EXPECT_EQ(table, nullptr);

  THtmlResolvedStyle width = DefaultHtmlResolvedStyle();
  THtmlResolvedStyle cellStyle = DefaultHtmlResolvedStyle();
  cellStyle.WidthPx = 100;
  cellStyle.PaddingLeft = cellStyle.PaddingRight = 10;
  cellStyle.BorderWidth = 2;
  AdoptCtaWidth(DefaultHtmlResolvedStyle(), cellStyle, width);
  EXPECT_EQ(width.WidthPx, 124);  // a content-box cell's width with its edges
  EXPECT_EQ(width.BoxSizingKind, mbxBorderBox);

  // A link framed by a border of its own but without a fill stands on its cell's fill: the
  // button keeps that fill (white label on the cell's colour), and the link's own box.
  TDoc framed("<table role=presentation><tr><td id=c style=\"border-radius:8px;background-color:#5b5bd6\">"
              "<a id=a href=\"/go\" style=\"display:inline-block;padding:14px 24px;border:1px solid #5b5bd6;"
              "border-radius:8px;color:#ffffff\">Get started</a></td></tr></table>");
  THtmlButton framedButton;
  ASSERT_TRUE(framed.Button("a", framedButton));
  EXPECT_EQ(framedButton.Style.BackgroundColor, 0xFF5B5BD6u);
  EXPECT_EQ(framedButton.Style.PaddingLeft, 24);
  EXPECT_EQ(framedButton.Style.FontColor, 0xFFFFFFFFu);

  TDoc sole("<td id=a>&nbsp;<a href=x>Go</a></td><td id=b>More <a href=x>Go</a></td>");
  EXPECT_TRUE(IsSoleLinkContent(sole.Id("a")));
  EXPECT_FALSE(IsSoleLinkContent(sole.Id("b")));
  EXPECT_TRUE(LinksShareHref(sole.Id("a"), u"X"));
  EXPECT_FALSE(LinksShareHref(sole.Id("a"), u""));
}

struct TCellDoc : TDoc {
  using TDoc::TDoc;
  bool IsButton(float& before, float& after) const {
    return IsButtonCell(Id("c"), Own("c"), Sheet.get(), before, after);
  }
};

TEST(HtmlLayoutButtonCells, RecognisesButtonCells) {
  const std::string styled = "style=\"background:#e00;padding:10px;color:#fff\"";
  struct TCase {
    const char* Name;
    std::string Cell;
    bool Button;
  };
  const TCase cases[] = {
      {"one link", "<a href=\"/a\" " + styled + ">Go</a>", true},
      {"two targets", "<a href=\"/a\">Go</a><a href=\"/b\">Or here</a>", false},
      {"a word beside", "Now <a href=\"/a\">Go</a>", false},
      {"65 units", "<a href=\"/a\">" + std::string(65, 'x') + "</a>", false},
      {"64 units", "<a href=\"/a\">" + std::string(64, 'x') + "</a>", true},
      {"image", "<a href=\"/a\"><img src=\"b.png\"></a>", false},
  };
  for (const TCase& c : cases) {
    TCellDoc d("<table><tr><td id=c>" + c.Cell + "</td></tr></table>");
    float before = 0, after = 0;
    EXPECT_EQ(d.IsButton(before, after), c.Button) << c.Name;
  }
  // Two tables and two links to one target, one 100% wide: a button cell inside a button
  // wrapper when the cell spans its table.
  const auto wrapper = [](const char* cls, const char* side) {
    return std::string("<div class=\"") + cls + "\"><table><tr><td id=c colspan=2>"
           "<table><tr><td><a href=\"/a\" style=\"width:100%\">Go</a></td></tr></table>"
           "<table><tr><td><a href=\"/A\">Go</a></td></tr></table></td>" + side + "</tr></table></div>";
  };
  float before = 0, after = 0;
  EXPECT_TRUE(TCellDoc(wrapper("button-wrapper", "")).IsButton(before, after));
  EXPECT_FALSE(TCellDoc(wrapper("plain", "")).IsButton(before, after));
  EXPECT_FALSE(TCellDoc(wrapper("button-wrapper", "</tr><tr><td>a</td><td>b</td><td>c</td>")).IsButton(before, after));
}

TEST(HtmlLayoutButtonCells, FillsTheChrome) {
  TCellDoc d("<table><tr><td id=c style=\"padding-top:5px\"><p style=\"line-height:20px\">&nbsp;</p>"
             "<a href=\" /go \" style=\"background:#e00;padding:10px 16px;width:120px;border:2px solid #000;"
             "color:#fff\">Go</a><br></td></tr></table>");
  float before = 0, after = 0;
  ASSERT_TRUE(d.IsButton(before, after));
  EXPECT_EQ(before, 20);
  EXPECT_EQ(after, 0);  // the line break after the link ends the link's line: no line of its own
  THtmlLayoutCell cell;
  cell.PaddingTop = 5;
  cell.Align = mtaCenter;
  ASSERT_TRUE(FillButtonCellChrome(cell, d.Id("c"), d.Own("c"), d.Sheet.get(), before, after));
  EXPECT_TRUE(cell.HasInlineChrome);
  EXPECT_EQ(cell.InlineChromeAlign, mtaCenter);
  EXPECT_EQ(cell.InlineChromeOuterInsetTop, 25);
  EXPECT_EQ(cell.PaddingTop, 25);
  EXPECT_EQ(cell.Text, u"Go");
  EXPECT_EQ(cell.LinkHref, u"/go");
  EXPECT_EQ(cell.SectionKind, mlsCta);
  EXPECT_EQ(cell.BackgroundColor, 0xFFEE0000u);
  EXPECT_EQ(cell.InlineChromeWidthPx, 120 + 16 + 16 + 2 + 2);  // content box with its edges
  EXPECT_FALSE(cell.InlineChromeWidthAuto);
  EXPECT_EQ(cell.InlineChromePaddingLeft, 16);
  EXPECT_FALSE(cell.InlineChromeUsesCellSurface);  // the cell has no colour of its own

  // In a full-width table, a button of the cell's own colour is drawn on the cell surface; a link
  // painting another colour keeps its own.
  struct TSurface {
    const char* LinkColour;
    bool UsesCell;
    TAlphaColor Background;
  };
  for (const TSurface& c : {TSurface{"#336699", true, 0xFF336699}, TSurface{"#ff0000", false, 0xFFFF0000}}) {
    TCellDoc d(std::string("<table width=100%><tr><td id=c bgcolor=\"#336699\"><a href=\"/go\" style=\"background:") +
               c.LinkColour + ";padding:8px\">Go</a></td></tr></table>");
    ASSERT_TRUE(d.IsButton(before, after)) << c.LinkColour;
    THtmlLayoutCell on;
    on.BackgroundColor = 0xFF336699;
    ASSERT_TRUE(FillButtonCellChrome(on, d.Id("c"), d.Own("c"), d.Sheet.get(), before, after));
    EXPECT_EQ(on.InlineChromeUsesCellSurface, c.UsesCell) << c.LinkColour;
    EXPECT_EQ(on.BackgroundColor, c.Background) << c.LinkColour;
  }
  // Inline-block: the chrome shrinks to its label whatever width the sheet gives it.
  TCellDoc shrink("<style>.b{width:200px}</style><table><tr><td id=c><a class=b href=\"/go\" "
                  "style=\"background:#336699;display:inline-block;padding:8px\">Go</a></td></tr></table>");
  ASSERT_TRUE(shrink.IsButton(before, after));
  THtmlLayoutCell third;
  ASSERT_TRUE(FillButtonCellChrome(third, shrink.Id("c"), shrink.Own("c"), shrink.Sheet.get(), before, after));
  EXPECT_EQ(third.WidthPx, 200);
  EXPECT_TRUE(third.InlineChromeWidthAuto);
  EXPECT_EQ(third.InlineChromeWidthPx, 0);
  EXPECT_EQ(third.InlineChromeWidthPercent, 0);

  TCellDoc plain("<table><tr><td id=c>no link here</td></tr></table>");
  THtmlLayoutCell untouched;
  untouched.Text = u"kept";
  EXPECT_FALSE(FillButtonCellChrome(untouched, plain.Id("c"), plain.Own("c"), plain.Sheet.get(), 0, 0));
  EXPECT_EQ(untouched.Text, u"kept");
  EXPECT_FALSE(untouched.HasInlineChrome);
}

}  // namespace uHtmlViewerLayout_Buttons_test
