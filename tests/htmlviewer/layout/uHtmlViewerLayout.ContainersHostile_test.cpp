// Hostile input for the container path and the table rewrites: wide and deep trees built by hand
// (deeper than any parse nests). Each answers within its bounds, without exhausting the stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayout_ContainersHostile_test {

using zef::html::detail::NewElement;
using zef::html::detail::NewText;

THtmlNode* Add(THtmlNode* AParent, std::u16string_view ATag, std::u16string_view AStyle = u"") {
  THtmlNode* n = AParent->AppendChild(NewElement(ATag));
  if (!AStyle.empty()) n->Attributes.Add(u"style", AStyle);
  return n;
}

struct THostile {
  std::unique_ptr<THtmlNode> Root = NewElement(u"body");
  std::unique_ptr<THtmlCssStylesheet> Sheet = ParseDocumentStylesheet(u"", 800);
  THtmlLayoutBuilderState State;
  THostile() {
    State.Stylesheet = Sheet.get();
    State.ViewportWidth = 600;
  }
  THtmlResolvedStyle Style(const THtmlNode* N) const {
    return ResolveHtmlNodeStyle(N, DefaultHtmlResolvedStyle(), Sheet.get());
  }
};

TEST(HtmlLayoutContainersHostile, HundredThousandFlexChildren) {
  THostile h;
  THtmlNode* flex = Add(h.Root.get(), u"div", u"display:flex");
  for (int i = 0; i < 100000; ++i) Add(flex, u"div")->AppendChild(NewText(u"x"));
  EXPECT_EQ(FlexContainerToTableHtml(h.State, flex, h.Style(flex)), u"");
  // Its parent finds nothing converted and serializes nothing.
  EXPECT_EQ(ChildrenHtmlWithFlexTables(h.State, h.Root.get(), h.Style(h.Root.get())), u"");
}

TEST(HtmlLayoutContainersHostile, FlexRowsNestedThousandDeep) {
  THostile h;
  THtmlNode* level = h.Root.get();
  for (int i = 0; i < 1000; ++i) {
    THtmlNode* row = Add(level, u"div", u"display:flex;gap:2px");
    Add(row, u"span")->AppendChild(NewText(u"x"));
    level = row;
  }
  THtmlNode* top = h.Root->Children[0].get();
  const THtmlResolvedStyle s = h.Style(top);
  EXPECT_GT(MeasureFlexItemWidth(h.State, top, s), 0);
  const std::u16string r = FlexContainerToTableHtml(h.State, top, s);
  EXPECT_EQ(r.rfind(u"<table role=\"presentation\"", 0), 0u);
  // Written no deeper than the serializers go: bounded by that depth, not by the tree's.
  EXPECT_LT(r.size(), kHtmlMaxNesting * 400);
  EXPECT_FALSE(ChildrenHtmlWithFlexTables(h.State, h.Root.get(), h.Style(h.Root.get())).empty());
}

TEST(HtmlLayoutContainersHostile, TenThousandCssTableCells) {
  THostile h;
  THtmlNode* table = Add(h.Root.get(), u"div", u"display:table");
  for (int i = 0; i < 10000; ++i) Add(table, u"div", u"display:table-cell")->AppendChild(NewText(u"c"));
  EXPECT_EQ(CssTableFallbackHtml(table, h.Style(table), h.Sheet.get()), u"");
}

TEST(HtmlLayoutContainersHostile, CandidatesNestedThousandLevelsEachOffered) {
  // Every level is a styled card holding the next: each is offered as the walk offers it.
  THostile h;
  std::vector<THtmlNode*> levels;
  THtmlNode* parent = h.Root.get();
  for (int i = 0; i < 1000; ++i) {
    THtmlNode* card = Add(parent, u"div", u"background:#eee;padding:4px");
    card->AppendChild(NewText(u"card text"));
    levels.push_back(card);
    parent = card;
  }
  size_t accepted = 0, oversized = 0;
  for (THtmlNode* card : levels) {
    const THtmlResolvedStyle s = h.Style(card);
    const std::u16string html = PromotedContainerSourceHtml(h.State, card, s);
    if (CommentFreeHtmlLength(html) > kContainerMaxHtmlLength) ++oversized;
    if (TryAppendContainerBlock(h.State, s, mlsNone, html, card, false)) ++accepted;
  }
  ASSERT_EQ(h.State.Blocks.size(), accepted);
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(oversized, 0u) << "the outer levels are refused by length";
  // What the nested layouts would lay out again: every accepted text within the length gate.
  for (const THtmlLayoutBlock& b : h.State.Blocks) EXPECT_LE(CommentFreeHtmlLength(b.NestedHtml), kContainerMaxHtmlLength);
  EXPECT_EQ(accepted + oversized, levels.size());
}

}  // namespace uHtmlViewerLayout_ContainersHostile_test
