// The layout records: reset values and value semantics of blocks, runs and cells.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

namespace uHtmlViewerLayoutModel_test {

// A reset block draws: opaque black text, full opacity, unit scale and brightness; every size
// and table figure is 0 (not set) and every list is empty.
TEST(HtmlLayoutModel, ResetBlockDrawsAndLeavesSizesUnset) {
  const THtmlLayoutBlock b;
  EXPECT_EQ(b.Kind, mlbParagraph);
  EXPECT_EQ(b.FontColor, 0xFF000000u);
  EXPECT_EQ(b.Opacity, 1.0f);
  EXPECT_EQ(b.TransformScaleX, 1.0f);
  EXPECT_EQ(b.TransformScaleY, 1.0f);
  EXPECT_EQ(b.FilterBrightness, 1.0f);
  for (const float v : {b.WidthPx, b.HeightPx, b.MinWidthPx, b.MaxWidthPx, b.MinHeightPx, b.MaxHeightPx, b.FontSize,
                        b.LineHeight, b.PaddingLeft, b.MarginTop, b.BorderWidth, b.MetaWidth, b.MetaHeight,
                        b.TransformRotationDeg, b.FilterBlurPx, b.FlexGrow, b.FlexShrink})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(b.BackgroundColor, 0u);
  EXPECT_EQ(b.Level, 0);
  EXPECT_EQ(b.TableColumnCount, 0);
  EXPECT_EQ(b.FormControlKind, hfckNone);
  EXPECT_EQ(b.SectionKind, mlsNone);
  EXPECT_EQ(b.TableSectionKind, mtsBody);
  EXPECT_FALSE(b.HasTransform || b.HasFilter || b.VisibilityHidden || b.IsFlexContainer);
  EXPECT_TRUE(b.Runs.empty() && b.Cells.empty() && b.CellItems.empty() && b.TableGridSlots.empty());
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
  THtmlLayoutBlock copy = b;
  copy.Runs[0].Text = u"b";
  copy.CellItems[0].Runs[0].Text = u"c";
  EXPECT_EQ(b.Runs[0].Text, u"a");
  EXPECT_EQ(b.CellItems[0].Runs[0].Text, u"");

  auto list = std::make_shared<std::vector<THtmlLayoutBlock>>(std::vector<THtmlLayoutBlock>{b});
  THtmlLayoutCacheEntry entry{list};
  const THtmlLayoutBlockList shared = entry.Blocks;
  THtmlLayoutBlock mine = (*shared)[0];
  mine.Runs.clear();
  EXPECT_EQ(shared.get(), list.get());
  EXPECT_EQ((*entry.Blocks)[0].Runs.size(), 1u);
}

// A reset builder state is a fresh one: no pending content, output, body style, spans or list
// counts survive into the next build.
TEST(HtmlLayoutModel, BuilderStateResetsToFresh) {
  const auto list = ParseHtmlTree(u"<ol><li>a<li>b</ol>");
  const THtmlNode* ol = list->Children[0].get();
  THtmlLayoutBuilderState s;
  s.BlockStyled = true;
  s.PendingKind = mlbHeading;
  s.PendingLevel = 2;
  s.PendingBlock.Opacity = 0.5f;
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
  EXPECT_EQ(s.PendingBlock.Opacity, 1.0f);
  EXPECT_TRUE(s.PendingRuns.empty() && s.Blocks.empty() && s.PendingRowSpans.empty());
  EXPECT_EQ(s.BodyStyle, THtmlResolvedStyle());
  EXPECT_EQ(s.ViewportWidth, 0);
  EXPECT_EQ(s.ListOrdinals.VisitedChildren(), 0u);
}

}  // namespace uHtmlViewerLayoutModel_test
