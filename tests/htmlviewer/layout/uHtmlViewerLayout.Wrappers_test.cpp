// One-cell wrapper tables that dissolve into their cell, and the style merge behind it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"

namespace uHtmlViewerLayout_Wrappers_test {

using zef::test::html::ElementById;
using zef::test::html::U;

using TDoc = zef::test::html::TLayoutDoc;

// Each property merges by its own rule, so the two styles get different numbers wherever the rule
// would otherwise not show. Opacities and scales multiply, margins add up, and the left padding is
// the child's alone. Where only one style sets a property, as with the background, the text
// alignment or the font colour, that value comes through.
TEST(HtmlLayoutWrappers, MergeKeepsTheContainersLook) {
  THtmlResolvedStyle box = DefaultHtmlResolvedStyle();
  THtmlResolvedStyle child = DefaultHtmlResolvedStyle();
  box.Opacity = child.Opacity = 0.5f;
  box.MarginTop = 10;
  child.MarginTop = 5;
  box.FilterGrayscale = 0.8f;
  child.FilterGrayscale = 0.5f;
  box.BackgroundColor = 0xFF336699;
  box.BorderRadius = 4;
  child.BorderRadius = 9;
  box.WidthPx = 600;
  box.PaddingLeft = 12;
  child.PaddingLeft = 3;
  box.TransformScaleX = 2;
  child.TransformScaleX = 1.5f;
  box.TransformOriginX = 10;
  box.TextAlign = mtaCenter;
  child.FontColor = 0xFF112233;
  THtmlResolvedStyle m = MergeContainerStyle(box, child);
  EXPECT_FLOAT_EQ(m.Opacity, 0.25f);
  EXPECT_EQ(m.MarginTop, 15);
  // The grey amounts add up but stop at full strength: 0.8 + 0.5 gives 1.3, which is held at 1.
  EXPECT_EQ(m.FilterGrayscale, 1);
  EXPECT_EQ(m.BackgroundColor, 0xFF336699u);
  EXPECT_EQ(m.BorderRadius, 9);
  // Padding does not add up as margins do: the child's 3 stands, neither 12 + 3 = 15 nor the
  // container's larger 12.
  EXPECT_EQ(m.PaddingLeft, 3);
  EXPECT_EQ(m.TransformScaleX, 3);
  EXPECT_EQ(m.TransformOriginX, 10);
  EXPECT_EQ(m.TextAlign, mtaCenter);
  EXPECT_EQ(m.FontColor, 0xFF112233u);
  // A width taken from the container is its outer width; the child's own width keeps its sizing.
  EXPECT_EQ(m.WidthPx, 600);
  EXPECT_EQ(m.BoxSizingKind, mbxBorderBox);
  // The same box is merged again, so only the child's new width can turn the result from 600 to
  // 200 and the sizing back to content box.
  child.WidthPx = 200;
  m = MergeContainerStyle(box, child);
  EXPECT_EQ(m.WidthPx, 200);
  EXPECT_EQ(m.BoxSizingKind, mbxContentBox);
}

// The colour cases turn on what lies behind the table: white over the bare body dissolves, white
// over a grey div does not, yet the same grey div with rounded corners lets it through.
TEST(HtmlLayoutWrappers, PromotesCentredFullWidthCells) {
  const std::string table = "<table id=t role=presentation width=100% align=center bgcolor=\"#ffffff\"><tr><td id=c>"
                            "<table><tr><td>content</td></tr></table></td></tr></table>";
  struct TCase {
    const char* Name;
    std::string Html;
    bool Promoted;
  };
  const TCase cases[] = {
      {"white in body", "<body>" + table + "</body>", true},
      {"grey table", "<body><table id=t role=presentation width=100% align=center bgcolor=\"#eeeeee\"><tr><td id=c>"
                     "<table><tr><td>content</td></tr></table></td></tr></table></body>",
       false},
      {"white in grey div", "<body><div style=\"background:#eeeeee\">" + table + "</div></body>", false},
      {"white in rounded grey div",
       "<body><div style=\"background:#eeeeee;border-radius:8px\">" + table + "</div></body>", true},
      {"padded table", "<body><table id=t role=presentation width=100% align=center style=\"padding:4px\"><tr><td id=c>"
                       "<table><tr><td>content</td></tr></table></td></tr></table></body>",
       false},
      {"not centred", "<body><table id=t role=presentation width=100%><tr><td id=c>"
                      "<table><tr><td>content</td></tr></table></td></tr></table></body>",
       false},
      {"text beside the table", "<body><table id=t role=presentation width=100% align=center><tr><td id=c>"
                                "loose<table><tr><td>content</td></tr></table></td></tr></table></body>",
       false},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Html);
    // Both results are declared inside the loop, so no case can pass on a cell or style left by
    // the one before. They are checked only after a promotion.
    const THtmlNode* cell = nullptr;
    THtmlResolvedStyle merged;
    EXPECT_EQ(TryPromoteFullWidthCell(d.Id("t"), d.Own("t"), d.Sheet.get(), cell, merged), c.Promoted) << c.Name;
    if (c.Promoted) {
      EXPECT_EQ(cell, d.Id("c")) << c.Name;
      // The table's align=center places the table and is not handed on as text alignment, unlike
      // the mtaCenter that a plain MergeContainerStyle passes to the child.
      EXPECT_EQ(merged.TextAlign, mtaAuto) << c.Name;
    }
  }
}

// A chain may have up to four divs between body and table; the fifth ends it. Text after the table
// ends it too, while a script and white space do not count as content.
TEST(HtmlLayoutWrappers, TopLevelChainsAndWrapperTables) {
  // The inner text goes right after the table, inside the innermost div, so it is a sibling of the
  // table.
  const auto nested = [](int wrappers, const std::string& inner) {
    std::string html = "<body>";
    for (int i = 0; i < wrappers; ++i) html += "<div>";
    html += "<table id=t><tr><td>x</td></tr></table>" + inner;
    for (int i = 0; i < wrappers; ++i) html += "</div>";
    return html + "</body>";
  };
  // The temporary TDoc lives until the end of the full expression, so the node from Id stays valid
  // during the call. Keeping that pointer for a later statement would leave it dangling.
  EXPECT_TRUE(IsTopLevelTableChain(TDoc(nested(4, "")).Id("t")));
  EXPECT_FALSE(IsTopLevelTableChain(TDoc(nested(5, "")).Id("t")));
  EXPECT_FALSE(IsTopLevelTableChain(TDoc(nested(1, "more text")).Id("t")));
  EXPECT_TRUE(IsTopLevelTableChain(TDoc(nested(1, "<script>x</script> ")).Id("t")));

  // Tables a and b both hold a nested table, but b's button class rules it out. Table c has only
  // text and passes with the responsive-td class on its cell. Table d's single cell is hidden, and
  // e has two cells.
  TDoc cells("<table id=a><tr><td id=ca><table><tr><td>x</td></tr></table></td></tr></table>"
             "<table id=b class=\"big-Button\"><tr><td><table><tr><td>x</td></tr></table></td></tr></table>"
             "<table id=c><tr><td id=cc class=\"responsive-td\">x</td></tr></table>"
             "<table id=d><tr><td style=\"display:none\"><table><tr><td>x</td></tr></table></td></tr></table>"
             "<table id=e><tr><td>a</td><td>b</td></tr></table>");
  const THtmlNode* cell = nullptr;
  THtmlResolvedStyle cs;
  EXPECT_TRUE(IsSingleCellWrapperTable(cells.Id("a"), cells.Own("a"), cells.Sheet.get(), cell, cs));
  EXPECT_EQ(cell, cells.Id("ca"));
  EXPECT_FALSE(IsSingleCellWrapperTable(cells.Id("b"), cells.Own("b"), cells.Sheet.get(), cell, cs));
  EXPECT_TRUE(IsSingleCellWrapperTable(cells.Id("c"), cells.Own("c"), cells.Sheet.get(), cell, cs));
  EXPECT_FALSE(IsSingleCellWrapperTable(cells.Id("d"), cells.Own("d"), cells.Sheet.get(), cell, cs));
  EXPECT_FALSE(IsSingleCellWrapperTable(cells.Id("e"), cells.Own("e"), cells.Sheet.get(), cell, cs));
  // One pointer runs through all the calls, so null here shows that a refusal does not leave the
  // cell of an earlier accepted table behind.
  EXPECT_EQ(cell, nullptr);

  // The class is found at any depth tried here: the span lies two levels below x. The u- prefix
  // alone is not enough, as u-rows shows.
  TDoc cols("<div id=x><p><span class=\"u-col u-col-100\">x</span></p></div><div id=y class=\"u-rows\">y</div>");
  EXPECT_TRUE(HasBuilderColumnClass(cols.Id("x")));
  EXPECT_FALSE(HasBuilderColumnClass(cols.Id("y")));
  TDoc sole("<td id=a><style></style><div style=\"display:none\">x</div><table></table></td>"
            "<td id=b><table></table><p>x</p></td>");
  // The style element and the hidden div do not count, which leaves the table as the only visible
  // child; in b the paragraph counts.
  EXPECT_TRUE(SoleVisibleChildIsTable(sole.Id("a"), sole.Own("a"), sole.Sheet.get()));
  EXPECT_FALSE(SoleVisibleChildIsTable(sole.Id("b"), sole.Own("b"), sole.Sheet.get()));
}

// The records share one set of effect fields, each with its own defaults: the value-initialised
// style all zero, a fresh layout record opaque at unit scale, a fresh scene box turning about its
// centre. A wrapper's clip inset replaces the child's only when it has one.
TEST(HtmlLayoutWrappers, EffectFieldsKeepEachRecordsDefaults) {
  // It takes the shared field set itself, so one check serves the cell, which converts to it, and
  // the block, which reaches it through Effects.
  const auto unit = [](const THtmlBoxEffectFields& e) {
    return e.Opacity == 1 && e.TransformScaleX == 1 && e.TransformScaleY == 1 && e.FilterBrightness == 1 &&
           e.TransformOriginX == 0 && !e.TransformOriginXIsPercent && !e.HasTransform && !e.HasClipPathInset;
  };
  // Plain braces give zeros, not a drawable style. Since opacities multiply in a merge, a style
  // made this way would turn the result fully transparent, so the merge tests start from
  // DefaultHtmlResolvedStyle.
  const THtmlResolvedStyle style{};
  EXPECT_EQ(style.Opacity, 0);
  EXPECT_EQ(style.TransformScaleX, 0);
  EXPECT_EQ(style.FilterBrightness, 0);
  EXPECT_TRUE(unit(THtmlLayoutCell{}));
  EXPECT_TRUE(unit(*THtmlLayoutBlock{}.Effects));
  const THtmlPaintItem item{};
  EXPECT_EQ(item.Effects().TransformOriginX, 50);
  EXPECT_TRUE(item.Effects().TransformOriginYIsPercent);
  EXPECT_EQ(item.Effects().TransformScaleY, 1);
  EXPECT_EQ(item.Opacity, 1);

  THtmlResolvedStyle box = DefaultHtmlResolvedStyle(), child = DefaultHtmlResolvedStyle();
  child.HasClipPathInset = true;
  child.ClipPathInsetLeft = 7;
  EXPECT_EQ(MergeContainerStyle(box, child).ClipPathInsetLeft, 7);
  box.HasClipPathInset = true;
  box.ClipPathInsetTop = 3;
  const THtmlResolvedStyle m = MergeContainerStyle(box, child);
  EXPECT_TRUE(m.HasClipPathInset);
  EXPECT_EQ(m.ClipPathInsetTop, 3);
  // The inset moves as a whole: once the box has one, its unset left side of 0 wins over the
  // child's 7, and sides are neither added nor mixed.
  EXPECT_EQ(m.ClipPathInsetLeft, 0);
}

}  // namespace uHtmlViewerLayout_Wrappers_test
