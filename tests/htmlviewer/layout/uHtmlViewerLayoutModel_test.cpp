// The layout records: reset values and value semantics of blocks, runs and cells.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerLayoutModel_test {

using zef::test::html::U8;

// A reset block draws: opaque black text, full opacity, unit scale and brightness; every size
// and table figure is 0 (not set) and every list is empty.
TEST(HtmlLayoutModel, ResetBlockDrawsAndLeavesSizesUnset) {
  const THtmlLayoutBlock b;
  EXPECT_EQ(b.Kind, mlbParagraph);
  EXPECT_EQ(b.FontColor, 0xFF000000u);
  EXPECT_EQ(b.Effects->Opacity, 1.0f);
  EXPECT_EQ(b.Effects->TransformScaleX, 1.0f);
  EXPECT_EQ(b.Effects->TransformScaleY, 1.0f);
  EXPECT_EQ(b.Effects->FilterBrightness, 1.0f);
  for (const float v :
       {b.WidthPx, b.HeightPx, b.Rare->MinWidthPx, b.MaxWidthPx, b.Rare->MinHeightPx, b.Rare->MaxHeightPx, b.FontSize,
        b.LineHeight, b.PaddingLeft, b.MarginTop, b.BorderWidth, b.Rare->MetaWidth, b.Rare->MetaHeight,
        b.Effects->TransformRotationDeg, b.Effects->FilterBlurPx, b.FlexGrid->FlexGrow, b.FlexShrink})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(b.BackgroundColor, 0u);
  EXPECT_EQ(b.Level, 0);
  EXPECT_EQ(b.Table->TableColumnCount, 0);
  EXPECT_EQ(b.FormControlKind, hfckNone);
  EXPECT_EQ(b.SectionKind, mlsNone);
  EXPECT_EQ(b.Table->TableSectionKind, mtsBody);
  EXPECT_FALSE(b.Effects->HasTransform || b.Effects->HasFilter || b.Effects->VisibilityHidden ||
               b.FlexGrid->IsFlexContainer);
  // It holds no effect group: the defaults are read, not stored.
  EXPECT_FALSE(b.Effects.Has());
  EXPECT_TRUE(b.Runs.empty() && b.Cells.empty() && b.CellItems.empty() && b.Table->TableGridSlots.empty());
  EXPECT_TRUE(b.SourceNodePath.empty() && b.NestedHtml.empty() && b.ListMarkerText.empty());

  const THtmlLayoutCell c;
  EXPECT_EQ(c.ColSpan, 1);
  EXPECT_EQ(c.RowSpan, 1);
  EXPECT_EQ(c.Opacity, 1.0f);
  EXPECT_EQ(c.FontColor, 0xFF000000u);
  EXPECT_EQ(c.BackgroundColor, 0u);
  EXPECT_FALSE(c.IsSpanContinuation);

  const THtmlLayoutRun r;
  EXPECT_EQ(r.Kind, mlrText);
  EXPECT_EQ(r.TabAlignment, hetaLeft);
  EXPECT_EQ(r.TabLeader, hetlNone);
  EXPECT_EQ(r.SourceNodeId, 0u);
}

// Records are values: a copied block owns its runs and cells, and a shared finished list is
// never changed through a consumer's copy of a block.
TEST(HtmlLayoutModel, CopiesAreIndependentAndFinishedListsShare) {
  THtmlLayoutBlock b;
  b.Runs.push_back({});
  b.Runs[0].Text = u"a";
  b.CellItems.push_back({});
  b.CellItems[0].Runs.push_back({});
  b.Table.Mut().TableColumnHints = {40};
  b.FlexGrid.Mut().GridAreaName = u"a";
  b.Rare.Mut().MetaUrl = u"a.png";
  THtmlLayoutBlock copy = b;
  copy.Runs[0].Text = u"b";
  copy.CellItems[0].Runs[0].Text = u"c";
  copy.Table.Mut().TableColumnHints[0] = 80;
  copy.FlexGrid.Mut().GridAreaName = u"b";
  copy.Rare.Mut().MetaUrl = u"b.png";
  EXPECT_EQ(b.Runs[0].Text, u"a");
  EXPECT_EQ(b.CellItems[0].Runs[0].Text, u"");
  EXPECT_EQ(b.Table->TableColumnHints, std::vector<float>{40});
  EXPECT_EQ(b.FlexGrid->GridAreaName, u"a");
  EXPECT_EQ(b.Rare->MetaUrl, u"a.png");
  // An assigned block takes the other's groups, and one without them reads the defaults again.
  copy = THtmlLayoutBlock{};
  EXPECT_FALSE(copy.Table.Held() || copy.FlexGrid.Held() || copy.Rare.Held());
  EXPECT_TRUE(copy.Table->TableColumnHints.empty() && copy.Rare->MetaUrl.empty());
  copy = b;
  EXPECT_EQ(copy.Rare->MetaUrl, u"a.png");

  auto list = std::make_shared<std::vector<THtmlLayoutBlock>>(std::vector<THtmlLayoutBlock>{b});
  THtmlLayoutCacheEntry entry{list};
  const THtmlLayoutBlockList shared = entry.Blocks;
  THtmlLayoutBlock mine = (*shared)[0];
  mine.Runs.clear();
  EXPECT_EQ(shared.get(), list.get());
  EXPECT_EQ((*entry.Blocks)[0].Runs.size(), 1u);
}

// A marker text is a value whether it lies in the record or on the heap: copies, moves and an
// assignment from its own text keep it; a held box paint is kept only where it is set.
TEST(HtmlLayoutModel, ShortTextsAndHeldValuesAreValues) {
  for (const std::u16string_view text : {u"", u"\u2022 ", u"12345. ", u"123456. ", u"xviii. and more"}) {
    const std::string what = U8(std::u16string(text));
    THtmlLayoutShortText a(text);
    EXPECT_EQ(a.View(), text) << what;
    EXPECT_EQ(a.empty(), text.empty()) << what;
    EXPECT_EQ(a.OwnBytes() > 0, text.size() > 7) << what;
    THtmlLayoutShortText copy = a;
    a = a.View();
    EXPECT_TRUE(a == text && copy == text) << what;
    THtmlLayoutShortText moved = std::move(copy);
    EXPECT_TRUE(moved == text && copy.empty()) << what;
    for (const std::u16string_view next : {u"1. ", u"a much longer marker"}) {
      THtmlLayoutShortText b(text);
      b = next;
      EXPECT_EQ(b.View(), next) << what;
      b = moved;
      EXPECT_EQ(b.View(), text) << what;
    }
  }

  THtmlLayoutRun plain, boxed;
  THtmlInlineBoxPaint paint;
  plain.BoxPaint = paint;
  paint.BorderSides[2] = 1;
  boxed.BoxPaint = paint;
  EXPECT_FALSE(plain.BoxPaint.Held());
  ASSERT_TRUE(boxed.BoxPaint.Held());
  THtmlLayoutRun copy = boxed;
  boxed.BoxPaint = THtmlInlineBoxPaint{};
  EXPECT_FALSE(boxed.BoxPaint.Held());
  EXPECT_TRUE(copy.BoxPaint->HasBorder() && !(copy.BoxPaint == plain.BoxPaint));
}

// A reset builder state is a fresh one: no pending content, output, body style, spans or list
// counts survive into the next build.
// A node path built from its text, or step by step, or by text that extends its last step, is the
// same path: equal, with one hash, the same text and the same parent (the text before the last
// "/"); only its last step is its own.
TEST(HtmlLayoutModel, SharedPathsCompareByTheirSteps) {
  struct TCase {
    std::u16string_view Base, Tail, Text, Parent, Last;
  } cases[] = {
      {u"", u"html[0]", u"html[0]", u"", u"html[0]"},
      {u"html[0]", u"/body[1]", u"html[0]/body[1]", u"html[0]", u"/body[1]"},
      {u"html[0]/body[1]", u"/div[2]/line[0]", u"html[0]/body[1]/div[2]/line[0]", u"html[0]/body[1]/div[2]", u"/line[0]"},
      {u"a[0]/cell[", u"3]", u"a[0]/cell[3]", u"a[0]", u"/cell[3]"},
      {u"", u"/x[0]", u"/x[0]", u"", u"/x[0]"},
      {u"viewport", u"", u"viewport", u"", u"viewport"},
      // Steps just within and just past what a node holds in place, and one joined past it.
      {u"html[0]", u"/line[12345]", u"html[0]/line[12345]", u"html[0]", u"/line[12345]"},
      {u"html[0]", u"/cell[1-2345]", u"html[0]/cell[1-2345]", u"html[0]", u"/cell[1-2345]"},
      {u"a[0]/cell[", u"12345-678]", u"a[0]/cell[12345-678]", u"a[0]", u"/cell[12345-678]"},
  };
  for (const TCase& c : cases) {
    const THtmlSharedPath built = THtmlSharedPath(c.Base) + c.Tail;
    const THtmlSharedPath whole(c.Text);
    const std::string what = U8(std::u16string(c.Text));
    EXPECT_EQ(built.Text(), c.Text) << what;
    EXPECT_TRUE(built == whole) << what;
    EXPECT_TRUE(built == c.Text) << what;
    EXPECT_EQ(built.Hash(), whole.Hash()) << what;
    EXPECT_EQ(built.size(), c.Text.size()) << what;
    EXPECT_EQ(built.Parent().Text(), c.Parent) << what;
    EXPECT_EQ(built.LastStep(), c.Last) << what;
    EXPECT_TRUE(built.starts_with(c.Text.substr(0, c.Text.size() / 2)) && built.ends_with(c.Last)) << what;
  }
  const THtmlSharedPath a(u"html[0]/body[1]/div[2]");
  // One unit more or less, or another step of the same length, is another path.
  for (const std::u16string_view other : {u"html[0]/body[1]/div[3]", u"html[0]/body[1]/div[2]x", u"html[0]/body[1]/div[",
                                          u"html[0]/body[1]", u"html[0]/body[1]div[2]"}) {
    EXPECT_FALSE(a == THtmlSharedPath(other)) << U8(std::u16string(other));
    EXPECT_FALSE(a == other) << U8(std::u16string(other));
  }
  EXPECT_FALSE(a.starts_with(u"html[0]/body[2]"));
  EXPECT_FALSE(a.ends_with(u"div[3]"));
  EXPECT_TRUE(THtmlSharedPath() == THtmlSharedPath(u""));
  // A child names its parent's steps: they are stored once.
  const THtmlSharedPath child = a + u"/p[0]";
  EXPECT_EQ(child.Parent().StepIdentity(), a.StepIdentity());
  EXPECT_LT(child.StepBytes(), 200u);
}

// A path far deeper than any parse is dropped step by step, not by a recursion as deep.
TEST(HtmlLayoutModel, DeepSharedPathIsFreedWithoutRecursion) {
  auto path = std::make_unique<THtmlSharedPath>(u"r[0]");
  for (int i = 0; i < 200000; ++i) *path = *path + u"/d[0]";
  EXPECT_EQ(path->size(), 4u + 5u * 200000u);
  path.reset();
}

TEST(HtmlLayoutModel, BuilderStateResetsToFresh) {
  const auto list = ParseHtmlTree(u"<ol><li>a<li>b</ol>");
  const THtmlNode* ol = list->Children[0].get();
  THtmlLayoutBuilderState s;
  s.BlockStyled = true;
  s.PendingKind = mlbHeading;
  s.PendingLevel = 2;
  s.PendingBlock.Effects.Mut().Opacity = 0.5f;
  s.PendingRuns.push_back({});
  s.Blocks.push_back({});
  s.ViewportWidth = 600;
  s.HasBodyStyle = true;
  s.BodyStyle.MarginTop = 8;
  s.PendingRowSpans[ol].push_back({2, 1, {}});
  ASSERT_EQ(s.ListOrdinals.Ordinal(ol, ol->Children[1].get()), 2);
  s.Reset();
  EXPECT_FALSE(s.BlockStyled || s.HasBodyStyle);
  EXPECT_EQ(s.PendingKind, mlbParagraph);
  EXPECT_EQ(s.PendingLevel, 0);
  EXPECT_EQ(s.PendingBlock.Effects->Opacity, 1.0f);
  EXPECT_TRUE(s.PendingRuns.empty() && s.Blocks.empty() && s.PendingRowSpans.empty());
  EXPECT_EQ(s.BodyStyle, THtmlResolvedStyle());
  EXPECT_EQ(s.ViewportWidth, 0);
  EXPECT_EQ(s.ListOrdinals.VisitedChildren(), 0u);
}

}  // namespace uHtmlViewerLayoutModel_test
