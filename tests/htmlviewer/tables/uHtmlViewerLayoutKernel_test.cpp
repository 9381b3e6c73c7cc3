// The layout kernel over block lists made here: stacking, margins, parents, floats and centred
// boxes, flex and grid placement, track lists, line boxes and kernel table fragments, and the
// hostile inputs (deep paths, huge repeat counts and spans, lengths that are not finite).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlKernelJson.h"
#include "tests/htmlviewer/HtmlKernelTestSupport.h"

namespace uHtmlViewerLayoutKernel_test {

using namespace zef::test::html;

THtmlLayoutBlock Box(std::string_view APath, float AWidth = 0, float AHeight = 0) {
  THtmlLayoutBlock b = KernelBlock(mlbContainer, APath);
  b.WidthPx = AWidth;
  b.HeightPx = AHeight;
  return b;
}

TEST(HtmlLayoutKernel, EmptyListAndZeroWidthGiveTheViewportOnly) {
  const THtmlLayoutKernel k = BuildLayoutKernel({}, 0);
  EXPECT_EQ(k.ViewportWidth, 1);
  ASSERT_EQ(k.Fragments.size(), 1u);
  ASSERT_EQ(k.ConstraintSpaces.size(), 1u);
  EXPECT_EQ(k.ConstraintSpaces[0].OwnerFragmentIndex, 0);
  EXPECT_EQ(k.Fragments[0].Bounds.Right, 1);
  EXPECT_EQ(k.EstimatedContentHeight, 0);
}

// Child lists hold two indexes in place and move to the heap past them: every count on both
// sides keeps its indexes through copies, moves and assignments between the two storages.
TEST(HtmlLayoutKernel, ChildListsKeepTheirIndexesAcrossStorages) {
  auto listOf = [](int32_t ACount) {
    THtmlNgChildIndexes l;
    for (int32_t i = 0; i < ACount; ++i) l.push_back(10 * i + 1);
    return l;
  };
  auto expect = [](const THtmlNgChildIndexes& AList, int32_t ACount, const char* AWhat) {
    ASSERT_EQ(AList.size(), static_cast<size_t>(ACount)) << AWhat;
    for (int32_t i = 0; i < ACount; ++i) EXPECT_EQ(AList[static_cast<size_t>(i)], 10 * i + 1) << AWhat << " " << i;
  };
  for (const int32_t n : {0, 1, 2, 3, 5, 40}) {
    SCOPED_TRACE(n);
    const THtmlNgChildIndexes a = listOf(n);
    expect(a, n, "built");
    THtmlNgChildIndexes copy(a);
    expect(copy, n, "copied");
    THtmlNgChildIndexes moved(std::move(copy));
    expect(moved, n, "moved");
    EXPECT_TRUE(copy.empty());
    copy.push_back(7);  // a list moved from takes indexes again
    EXPECT_EQ(copy.size(), 1u);
    for (const int32_t m : {0, 2, 3, 40}) {
      THtmlNgChildIndexes other = listOf(m);
      other = a;
      expect(other, n, "assigned");
      THtmlNgChildIndexes target = listOf(m);
      target = listOf(n);
      expect(target, n, "move-assigned");
    }
    EXPECT_TRUE(moved == a);
    std::vector<int32_t> backwards;
    for (int32_t i = n - 1; i >= 0; --i) backwards.push_back(10 * i + 1);
    EXPECT_EQ(std::vector<int32_t>(a.rbegin(), a.rend()), backwards);
  }
}

TEST(HtmlLayoutKernel, AdjacentParagraphMarginsCollapseOnlyWhenBothHaveLineHeights) {
  struct TCase {
    const char* Tag;
    float LineHeightA, LineHeightB;
    float Gap;
  } cases[] = {{"p", 16, 16, 20}, {"p", 0, 16, 32}, {"p", 16, 0, 32}, {"div", 0, 0, 20}};
  for (const TCase& c : cases) {
    THtmlLayoutBlock a = KernelText(std::string("html[0]/body[1]/") + c.Tag + "[0]", "one");
    THtmlLayoutBlock b = KernelText(std::string("html[0]/body[1]/") + c.Tag + "[1]", "two");
    a.AllowAdjacentParagraphMarginCollapse = b.AllowAdjacentParagraphMarginCollapse = true;
    a.MarginBottom = 20;
    b.MarginTop = 12;
    a.LineHeight = c.LineHeightA;
    b.LineHeight = c.LineHeightB;
    const std::vector<THtmlLayoutBlock> blocks{a, b};
    const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 400);
    ExpectKernelInvariants(k, blocks.size());
    EXPECT_NEAR(BlockFragment(k, 1).Bounds.Top - BlockFragment(k, 0).Bounds.Bottom, c.Gap, 0.01) << c.Tag;
    EXPECT_NEAR(k.EstimatedContentHeight, BlockFragment(k, 1).Bounds.Bottom, 0.01);
  }
}

TEST(HtmlLayoutKernel, ParentsByPathPrefixAndLatestDuplicate) {
  std::vector<THtmlLayoutBlock> blocks{Box("a[0]"), Box("a[0]"), Box("a[0]/b[0]/c[0]"), Box("z[0]/y[0]")};
  blocks[2].ParentNodePath = u"missing[0]";
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 400);
  ExpectKernelInvariants(k, blocks.size());
  EXPECT_EQ(BlockFragment(k, 2).ParentIndex, k.BlockToFragmentIndexes[1]);  // the later of the two a[0]
  EXPECT_EQ(BlockFragment(k, 3).ParentIndex, 0);
  EXPECT_EQ(BlockFragment(k, 0).ParentIndex, 0);
}

TEST(HtmlLayoutKernel, FloatsAndAbsoluteBoxes) {
  // A right float against the right edge that neither pushes its sibling nor enlarges its parent.
  THtmlLayoutBlock parent = Box("d[0]", 300);
  THtmlLayoutBlock fl = KernelText("d[0]/p[0]", "floated");
  fl.FloatKind = mfRight;
  fl.WidthPx = 100;
  fl.MarginRight = 10;
  fl.Rare.Mut().MinHeightPx = 200;
  const THtmlLayoutBlock next = KernelText("d[0]/p[1]", "next");
  // An absolutely positioned, centred box with a child that moves along.
  // Its parent grows after the walk (a 300 px child), and the box is centred again in the grown box.
  THtmlLayoutBlock holder = Box("e[0]", 300);
  const THtmlLayoutBlock tall = Box("e[0]/t[0]", 0, 300);
  THtmlLayoutBlock centred = Box("e[0]/a[0]", 100, 50);
  centred.PositionKind = mpAbsolute;
  centred.Position.Mut().PositionCenterX = centred.Position.Mut().PositionCenterY = true;
  centred.PaddingLeft = 5;
  const THtmlLayoutBlock inner = Box("e[0]/a[0]/i[0]", 20, 10);
  const std::vector<THtmlLayoutBlock> blocks{parent, fl, next, holder, tall, centred, inner};
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 400);
  ExpectKernelInvariants(k, blocks.size());
  const THtmlNgFragment& d = BlockFragment(k, 0);
  EXPECT_NEAR(BlockFragment(k, 1).Bounds.Right, d.ContentBox.Right - 10, 0.01);
  EXPECT_TRUE(BlockFragment(k, 1).IsOutOfFlow);
  EXPECT_NEAR(BlockFragment(k, 2).Bounds.Top, d.ContentBox.Top, 0.01);
  EXPECT_LT(d.Bounds.Bottom, BlockFragment(k, 1).Bounds.Bottom);
  const THtmlNgFragment& e = BlockFragment(k, 3);
  const THtmlNgFragment& a = BlockFragment(k, 5);
  EXPECT_NEAR(e.ContentBox.Height(), 300, 0.01);
  EXPECT_NEAR(a.Bounds.Left - e.ContentBox.Left, 100, 0.01);
  EXPECT_NEAR(a.Bounds.Top - e.ContentBox.Top, 125, 0.01);
  EXPECT_NEAR(BlockFragment(k, 6).Bounds.Left, a.ContentBox.Left, 0.01);
  EXPECT_NEAR(BlockFragment(k, 6).Bounds.Top, a.ContentBox.Top, 0.01);
  const THtmlNgConstraintSpace& space = k.ConstraintSpaces[a.ConstraintSpaceIndex];
  EXPECT_EQ(space.OwnerFragmentIndex, k.BlockToFragmentIndexes[5]);
  EXPECT_NEAR(space.OriginY - e.ContentBox.Top, 125 + 11, 0.01);  // placed at (28 - 50) / 2, moved with its owner
}

// Three 100 px items in a 250 px row: shrink without wrap, two lines with it; grow by factors.
TEST(HtmlLayoutKernel, FlexRowsShrinkGrowAndWrap) {
  struct TCase {
    float Width;
    bool Wrap;
    std::vector<float> Items, Grow;
    std::vector<float> X, W;
    std::vector<int32_t> Lines;
  } cases[] = {
      {250, false, {100, 100, 100}, {0, 0, 0}, {0, 86.667f, 173.333f}, {76.667f, 76.667f, 76.667f}, {0, 0, 0}},
      {250, true, {100, 100, 100}, {0, 0, 0}, {0, 110, 0}, {100, 100, 100}, {0, 0, 1}},
      {350, false, {50, 50}, {1, 2}, {0, 133.333f}, {133.333f, 216.667f}, {0, 0}},
  };
  for (const TCase& c : cases) {
    THtmlLayoutBlock flex = Box("f[0]", c.Width);
    flex.FlexGrid.Mut().IsFlexContainer = true;
    flex.FlexGrid.Mut().FlexWrap = c.Wrap ? mfwWrap : mfwNoWrap;
    flex.FlexGrid.Mut().FlexGap = flex.FlexGrid.Mut().GridRowGap = c.Width == 250 ? 10 : 0;
    std::vector<THtmlLayoutBlock> blocks{flex};
    for (size_t i = 0; i < c.Items.size(); ++i) {
      THtmlLayoutBlock item = Box("f[0]/i[" + std::to_string(i) + "]", c.Items[i]);
      item.FlexShrink = 1;
      item.FlexGrid.Mut().FlexGrow = c.Grow[i];
      blocks.push_back(item);
    }
    const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
    ExpectKernelInvariants(k, blocks.size());
    const THtmlNgFragment& container = BlockFragment(k, 0);
    int32_t lines = 0;
    for (size_t i = 0; i < c.Items.size(); ++i) {
      const THtmlNgFragment& f = BlockFragment(k, i + 1);
      EXPECT_NEAR(f.Bounds.Left - container.ContentBox.Left, c.X[i], 0.01) << i;
      EXPECT_NEAR(f.Bounds.Width(), c.W[i], 0.01) << i;
      EXPECT_GE(f.Bounds.Width(), 12);
      const THtmlNgFragment& wrapper = k.Fragments[f.ParentIndex];
      ASSERT_EQ(wrapper.Kind, mnfFlexItem);
      const THtmlNgFragment& line = k.Fragments[wrapper.ParentIndex];
      ASSERT_EQ(line.Kind, mnfFlexLine);
      EXPECT_EQ(line.ParentIndex, k.BlockToFragmentIndexes[0]);
      EXPECT_NE(line.SourceNodePath.Text().find(u"/flex-line[" + U(std::to_string(c.Lines[i])) + u"]"), std::u16string::npos);
      EXPECT_LE(line.Bounds.Top, f.Bounds.Top);
      EXPECT_GE(line.Bounds.Bottom, f.Bounds.Bottom);
      lines = std::max(lines, c.Lines[i] + 1);
    }
    EXPECT_EQ(CountFragments(k, mnfFlexLine), lines);
    if (c.Wrap) {
      EXPECT_NEAR(BlockFragment(k, 3).Bounds.Top - BlockFragment(k, 1).Bounds.Top, 28 + 10, 0.01);
    }
  }
}

// Three fr columns of 100; a full-width item after a one-column one; the next item goes below
// it, or with dense packing into the hole of row 0.
TEST(HtmlLayoutKernel, GridAutoPlacementAndDenseFill) {
  for (const bool dense : {false, true}) {
    THtmlLayoutBlock grid = Box("g[0]", 300);
    grid.FlexGrid.Mut().IsGridContainer = true;
    grid.FlexGrid.Mut().GridTemplateColumnsText = u"1fr 1fr 1fr";
    grid.FlexGrid.Mut().GridAutoFlowDense = dense;
    THtmlLayoutBlock wide = Box("g[0]/i[1]");
    wide.GridColumnSpan = 3;
    const std::vector<THtmlLayoutBlock> blocks{grid, Box("g[0]/i[0]"), wide, Box("g[0]/i[2]")};
    const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
    ExpectKernelInvariants(k, blocks.size());
    const TRectF C = BlockFragment(k, 0).ContentBox;
    EXPECT_EQ(k.Fragments[BlockFragment(k, 1).ParentIndex].Kind, mnfGridItem);
    EXPECT_NEAR(BlockFragment(k, 2).Bounds.Top - C.Top, 28, 0.01);
    EXPECT_NEAR(BlockFragment(k, 2).Bounds.Width(), 300, 0.01);
    const TRectF last = BlockFragment(k, 3).Bounds;
    EXPECT_NEAR(last.Left - C.Left, dense ? 100 : 0, 0.01) << dense;
    EXPECT_NEAR(last.Top - C.Top, dense ? 0 : 56, 0.01) << dense;
  }
}

TEST(HtmlLayoutKernel, GridNamedAreasLinesAndColumnFlowPastTheLastColumn) {
  THtmlLayoutBlock grid = Box("g[0]", 300);
  grid.FlexGrid.Mut().IsGridContainer = true;
  grid.FlexGrid.Mut().GridTemplateColumnsText = u"100px 100px 100px";
  grid.FlexGrid.Mut().GridTemplateAreasText = u"\"a a .\" \"b c c\"";
  THtmlLayoutBlock named = Box("g[0]/i[0]");
  named.FlexGrid.Mut().GridAreaName = u"A";
  THtmlLayoutBlock lines = Box("g[0]/i[1]");
  lines.FlexGrid.Mut().GridColumnStart = 2;
  lines.FlexGrid.Mut().GridColumnEnd = 4;
  lines.FlexGrid.Mut().GridRowStart = 3;
  const std::vector<THtmlLayoutBlock> blocks{grid, named, lines};
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
  const TRectF C = BlockFragment(k, 0).ContentBox;
  EXPECT_NEAR(BlockFragment(k, 1).Bounds.Left - C.Left, 0, 0.01);
  EXPECT_NEAR(BlockFragment(k, 1).Bounds.Width(), 200, 0.01);
  EXPECT_NEAR(BlockFragment(k, 2).Bounds.Left - C.Left, 100, 0.01);
  EXPECT_NEAR(BlockFragment(k, 2).Bounds.Width(), 200, 0.01);

  // Column flow: once row 0 of both columns is used the cursor leaves the grid; the item lands in
  // the last column instead of past it.
  THtmlLayoutBlock flow = Box("h[0]", 200);
  flow.FlexGrid.Mut().IsGridContainer = true;
  flow.FlexGrid.Mut().GridAutoFlow = mgafColumn;
  flow.FlexGrid.Mut().GridTemplateColumnsText = u"100px 100px";
  const std::vector<THtmlLayoutBlock> columnFlow{flow, Box("h[0]/i[0]"), Box("h[0]/i[1]"), Box("h[0]/i[2]")};
  const THtmlLayoutKernel kc = BuildLayoutKernel(columnFlow, 800);
  ExpectKernelInvariants(kc, columnFlow.size());
  const TRectF F = BlockFragment(kc, 0).ContentBox;
  EXPECT_NEAR(BlockFragment(kc, 3).Bounds.Left - F.Left, 100, 0.01);
  EXPECT_NEAR(BlockFragment(kc, 3).Bounds.Right - F.Left, 200, 0.01);
}

TEST(HtmlLayoutKernel, TrackListsExpandAndSize) {
  struct TExpand {
    const char16_t* Text;
    float Available, Gap;
    int32_t Items;
    size_t Tokens;
  } expands[] = {{u"repeat(3, 1fr 2fr)", 400, 0, 1, 6},
                 {u"repeat(2, repeat(2, 10px))", 400, 0, 1, 4},
                 {u"repeat(auto-fill, 100px)", 450, 10, 1, 4},
                 {u"repeat(auto-fit, 100px)", 50, 10, 1, 1},
                 {u"repeat(auto-fill, 1fr)", 600, 0, 5, 5},
                 {u"REPEAT(2, minmax(10px, 1fr)) 5px", 400, 0, 1, 3},
                 {u"repeat(2000000000, 1px)", 400, 0, 1, 1000}};
  for (const TExpand& e : expands)
    EXPECT_EQ(ExpandGridTrackList(e.Text, e.Items, e.Available, e.Gap).size(), e.Tokens) << U8(e.Text);

  struct TSize {
    const char16_t* Text;
    float Available, Gap;
    int32_t Count;
    std::vector<float> Sizes;
  } sizes[] = {{u"100px 1fr 2fr", 400, 0, 3, {100, 100, 200}},
               {u"auto 100px auto", 400, 0, 3, {150, 100, 150}},
               {u"auto 1fr", 400, 0, 2, {24, 376}},
               {u"minmax(100px, 1fr) minmax(100px, 1fr)", 500, 20, 2, {240, 240}},
               {u"12pt 10em 0.5fr", 100, 0, 3, {12, 1, 87}},
               {u"fit-content(50%)", 400, 0, 1, {24}},
               {u"", 300, 0, 3, {100, 100, 100}}};
  for (const TSize& s : sizes) {
    const std::vector<float> got = SizeGridTracks(s.Text, s.Count, u"", {}, {}, s.Available, s.Gap);
    ASSERT_EQ(got.size(), s.Sizes.size()) << U8(s.Text);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], s.Sizes[i], 0.01) << U8(s.Text) << " " << i;
  }
  EXPECT_EQ(ResolveGridLength(u"12PT", 100, 7), 12);
  EXPECT_EQ(ResolveGridLength(u"1,5px", 100, 7), 7);  // a comma is no decimal separator
}

TEST(HtmlLayoutKernel, InlineLinesAndWidths) {
  struct TCase {
    const char* Text;
    float Width;
    bool BreakAll;
    std::vector<float> Widths;
  } cases[] = {{"", 100, false, {1}},
               {"abc def", 30, false, {16.8f, 16.8f}},
               {"abc def", 40, false, {36.4f}},
               {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij", 100, false, {100}},
               {"abcd", 12, true, {11.2f, 11.2f}}};
  for (const TCase& c : cases) {
    THtmlLayoutBlock b = KernelText("p[0]", c.Text);
    if (c.BreakAll) b.WordBreakKind = mwbBreakAll;
    std::vector<float> w, h;
    LayoutInlineLines(b, c.Width, w, h);
    ASSERT_EQ(w.size(), c.Widths.size()) << c.Text;
    for (size_t i = 0; i < w.size(); ++i) {
      EXPECT_NEAR(w[i], c.Widths[i], 0.01) << c.Text;
      EXPECT_NEAR(h[i], 11, 0.01);  // a line of 10 px Arial: its face's 9 + 2 px
    }
  }
  THtmlLayoutBlock b = KernelBlock(mlbContainer, "d[0]");
  b.WidthPx = 500;
  b.Rare.Mut().MinWidthPx = 600;
  b.MaxWidthPx = 550;
  EXPECT_EQ(ResolveUsedWidth(b, false, 800), 550);
  // A plain button's label is measured: wide letters make a wider button than narrow ones.
  THtmlLayoutBlock wide = KernelBlock(mlbButton, "b[0]"), narrow = KernelBlock(mlbButton, "b[1]");
  wide.FontSize = narrow.FontSize = 16;
  wide.Rare.Mut().MetaText = u"WWWW";
  narrow.Rare.Mut().MetaText = u"iiii";
  EXPECT_GT(EstimatePreferredWidth(wide, 800), EstimatePreferredWidth(narrow, 800) + 10);
  // Shrunk to fit, it is its measured label with the paddings and its own left and right borders,
  // nothing more.
  THtmlLayoutBlock bare = KernelBlock(mlbButton, "b[2]");
  bare.FontSize = 16;
  bare.Rare.Mut().MetaText = u"Pay Invoice";
  EXPECT_NEAR(EstimatePreferredWidth(bare, 800),
              MeasureHtmlTextWidth(nullptr, u"Pay Invoice", 0, bare.FontFamily, 16, 0), 0.01);
  THtmlLayoutBlock framed = bare;
  framed.PaddingLeft = 5;
  framed.PaddingRight = 7;
  framed.BorderWidth = 18;
  framed.Rare.Mut().BorderSideWidths = {10, 18, 10, 4};
  EXPECT_NEAR(EstimatePreferredWidth(framed, 800), EstimatePreferredWidth(bare, 800) + 34, 0.01);
  framed.Rare.Mut().BorderSideWidths = {};
  framed.BorderWidth = 3;
  EXPECT_NEAR(EstimatePreferredWidth(framed, 800), EstimatePreferredWidth(bare, 800) + 18, 0.01);
  // Its least width counts the side borders it draws too: a rule under it adds nothing.
  THtmlLayoutBlock ruled = bare;
  ruled.BorderWidth = 3;
  ruled.BorderEdges = THtmlBorderEdges{}.Include(hbeBottom);
  EXPECT_NEAR(EstimateMinContentWidth(ruled, 800), EstimateMinContentWidth(bare, 800), 0.01);
  ruled.BorderWidth = 18;
  ruled.BorderEdges = {};
  ruled.Rare.Mut().BorderSideWidths = {10, 18, 10, 4};
  EXPECT_NEAR(EstimateMinContentWidth(ruled, 800), EstimateMinContentWidth(bare, 800) + 22, 0.01);
  // fit-content() of "aaaa bbbb cccc dddd": min-content 22.4 (one word), max-content 91.2.
  for (const auto& [limit, width] : {std::pair{50.0f, 50.0f}, {200.0f, 91.2f}, {10.0f, 22.4f}}) {
    THtmlLayoutBlock t = KernelText("p[0]", "aaaa bbbb cccc dddd");
    t.Rare.Mut().WidthIntrinsicSize.Kind = misFitContent;
    t.Rare.Mut().WidthIntrinsicSize.LimitPx = limit;
    EXPECT_NEAR(ResolveUsedWidth(t, false, 800), width, 0.01) << limit;
  }
}

// Heights by kind and the height properties; an explicit height never shrinks the estimate.
TEST(HtmlLayoutKernel, BlockHeightEstimates) {
  std::string hundredWords;
  for (int i = 0; i < 100; ++i) hundredWords += "abc ";
  THtmlLayoutBlock text = KernelText("p[0]", hundredWords);  // five words a line at 100 px: 20 lines
  text.LineHeight = 15;
  text.PaddingTop = text.PaddingBottom = 5;
  text.BorderWidth = 1;
  THtmlLayoutBlock explicitHeight = text, capped = text;
  explicitHeight.HeightPx = 100;
  capped.HasMaxHeightPx = true;
  capped.Rare.Mut().MaxHeightPx = 100;
  THtmlLayoutBlock row = KernelBlock(mlbTableRow, "tr[0]");
  row.CellItems.emplace_back().ImageHeight = 80;
  THtmlLayoutBlock button = KernelBlock(mlbButton, "b[0]");
  button.Rare.Mut().MetaText = u"Send";
  THtmlLayoutBlock control = button;
  control.FormControlKind = hfckSubmit;
  control.HeightPx = 20;
  THtmlLayoutBlock ratio = KernelBlock(mlbImage, "img[0]");
  ratio.Rare.Mut().HasAspectRatio = true;
  ratio.Rare.Mut().AspectRatioWidth = 2;
  ratio.Rare.Mut().AspectRatioHeight = 1;
  THtmlLayoutBlock rule = KernelBlock(mlbRule, "hr[0]");
  rule.BorderWidth = 3;
  const struct {
    const THtmlLayoutBlock* Block;
    float Width, Height;
  } cases[] = {{&text, 102, 312},  {&explicitHeight, 102, 312}, {&capped, 102, 112}, {&row, 300, 88},
               {&button, 300, 32}, {&control, 300, 20},         {&ratio, 200, 100},  {&rule, 300, 9}};
  THtmlKernelBuildState state;
  for (const auto& c : cases)
    EXPECT_NEAR(EstimateBlockHeight(state, -1, *c.Block, c.Width), c.Height, 0.01) << U8(c.Block->SourceNodePath.Text());
}

// Line boxes of a block whose height is capped stay inside its content box.
TEST(HtmlLayoutKernel, LineBoxesOfACappedBlockStayInside) {
  THtmlLayoutBlock p = KernelText("p[0]", "one two three four five six seven eight nine ten eleven twelve");
  p.HasMaxHeightPx = true;
  p.Rare.Mut().MaxHeightPx = 30;
  const std::vector<THtmlLayoutBlock> blocks{p};
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 60);
  ExpectKernelInvariants(k, 1);
  const THtmlNgFragment& f = BlockFragment(k, 0);
  int32_t lines = 0;
  for (const int32_t c : f.ChildIndexes) {
    const THtmlNgFragment& line = k.Fragments[c];
    ASSERT_EQ(line.Kind, mnfLineBox);
    EXPECT_LE(line.Bounds.Top, line.Bounds.Bottom);
    EXPECT_GE(line.Bounds.Top, f.ContentBox.Top);
    EXPECT_LE(line.Bounds.Bottom, f.ContentBox.Bottom);
    ++lines;
  }
  EXPECT_GT(lines, 3);
}

THtmlLayoutBlock Row(std::string_view APath, std::string_view AKey, int32_t ACells,
                     THtmlLayoutTableSectionKind ASection = mtsBody) {
  THtmlLayoutBlock r = KernelBlock(mlbTableRow, APath);
  r.TableKey = U(AKey);
  r.Table.Mut().TableSectionKind = ASection;
  r.Table.Mut().TableColumnCount = ACells;
  for (int32_t c = 0; c < ACells; ++c) {
    THtmlLayoutCell cell;
    cell.ColumnIndex = c;
    r.CellItems.push_back(cell);
  }
  return r;
}

TEST(HtmlLayoutKernel, TableWrapperSectionsAndCells) {
  std::vector<THtmlLayoutBlock> blocks{Row("t[0]/thead[0]/tr[0]", " t ", 3, mtsHead), Row("t[0]/tbody[1]/tr[0]", "t", 3),
                                       Row("t[0]/tbody[1]/tr[1]", "t", 3)};
  for (THtmlLayoutBlock& b : blocks) b.Rare.Mut().TableCellSpacing = 2;
  THtmlLayoutKernel k;
  THtmlKernelBuildState state;
  BuildLayoutKernelInto(state, k, blocks, 300);
  ExpectKernelInvariants(k, blocks.size());
  EXPECT_EQ(CountFragments(k, mnfTableWrapper), 1);
  ASSERT_EQ(CountFragments(k, mnfTableSection), 2);
  EXPECT_EQ(CountFragments(k, mnfTableCell), 9);
  const THtmlNgFragment& head = k.Fragments[BlockFragment(k, 0).ParentIndex];
  const THtmlNgFragment& body = k.Fragments[BlockFragment(k, 1).ParentIndex];
  EXPECT_EQ(head.SourceNodePath, u"t/thead");
  EXPECT_EQ(body.SourceNodePath, u"t/tbody");
  EXPECT_NEAR(body.Bounds.Top, BlockFragment(k, 0).Bounds.Bottom, 0.01);
  const THtmlNgFragment& row = BlockFragment(k, 1);
  const float offsets[] = {0, 100.667f, 201.333f};
  ASSERT_EQ(row.ChildIndexes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const THtmlNgFragment& cell = k.Fragments[row.ChildIndexes[i]];
    EXPECT_EQ(cell.Kind, mnfTableCell);
    EXPECT_NEAR(cell.Bounds.Left - row.ContentBox.Left, offsets[i], 0.01);
    EXPECT_NEAR(cell.Bounds.Width(), 98.667, 0.01);
  }
  EXPECT_EQ(state.ColumnEstimateCount, 1);  // one estimate for the table, not one per row
  // The passes after the walk add nothing when run again.
  const size_t fragments = k.Fragments.size();
  BuildMissingTableFragments(state);
  BuildMissingLineBoxFragments(state);
  EXPECT_EQ(k.Fragments.size(), fragments);
}

TEST(HtmlLayoutKernel, KernelColumnsAndCellMinimums) {
  std::vector<float> w, o;
  THtmlLayoutBlock hinted = Row("t[0]/tr[0]", "t", 0);
  hinted.Table.Mut().TableColumnHints = {100, 100};
  EstimateKernelTableColumns(hinted, 150, w, o);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[0], 75, 0.01);
  EXPECT_NEAR(o[1], 75, 0.01);
  EstimateKernelTableColumns(Row("t[0]/tr[0]", "t", 0), 10, w, o);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], 24);

  // Nested table widths: the attribute, and the style attribute's declaration wherever it stands.
  struct TCase {
    const char16_t* Html;
    float Width;
  } cases[] = {{u"<table width=\"600\">", 600},
               {u"<table style=\"width:600px\">", 600},
               {u"<table class=x style='color:red; width: 600px !important'>", 600},
               {u"<table width=\"60%\">", 48},              // only the longest word
               {u"<table style=\"max-width:600px\">", 96},  // likewise
               {u"<TABLE data-style=\"width:600px\">", 100}};
  for (const TCase& c : cases) {
    THtmlLayoutCell cell;
    cell.NestedHtml = c.Html;
    EXPECT_NEAR(EstimateKernelCellMinWidth(800, cell), c.Width, 0.01) << U8(c.Html);
  }
  THtmlLayoutCell padded;
  padded.NestedHtml = u"<table style=\"width:600px\">";
  padded.PaddingLeft = padded.PaddingRight = 10;
  padded.BorderWidth = 1;
  EXPECT_NEAR(EstimateKernelCellMinWidth(800, padded), 622, 0.01);
  EXPECT_NEAR(EstimateKernelCellMinWidth(500, padded), 500, 0.01);
}

// Rows inside a flex item get their table from the pass after the walk; the wrapper and the
// sections made there come after the rows, and still grow with a cell wider than the row.
TEST(HtmlLayoutKernel, GrowthReachesAncestorsOfRowsMovedUnderLaterSections) {
  THtmlLayoutBlock flex = Box("f[0]", 300);
  flex.FlexGrid.Mut().IsFlexContainer = true;
  flex.FlexGrid.Mut().FlexDirection = mfdColumn;
  THtmlLayoutBlock row = Row("f[0]/tr[0]", "t", 1);
  row.CellItems[0].WidthPx = 500;
  const std::vector<THtmlLayoutBlock> blocks{flex, row};
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
  ExpectKernelInvariants(k, blocks.size());
  const THtmlNgFragment& r = BlockFragment(k, 1);
  ASSERT_EQ(r.ChildIndexes.size(), 1u);
  const float right = k.Fragments[r.ChildIndexes[0]].Bounds.Right;
  EXPECT_GE(right, r.Bounds.Left + 500 - 0.01);
  int32_t f = r.ParentIndex;
  int32_t seen = 0;
  while (f > 0) {
    EXPECT_GE(k.Fragments[f].Bounds.Right, right - 0.01) << f << " kind " << int(k.Fragments[f].Kind);
    if (k.Fragments[f].Kind == mnfTableWrapper || k.Fragments[f].Kind == mnfTableSection) ++seen;
    f = k.Fragments[f].ParentIndex;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_GT(r.ParentIndex, k.BlockToFragmentIndexes[1]);
}

// The dump tool's reading and writing: the sample block list gives a kernel whose JSON reads
// back with one entry per block and the fragments' kinds by name.
TEST(HtmlLayoutKernel, DumpJsonOfTheSampleBlockList) {
  const std::string text = zef::test::ReadText(std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/htmlviewer/kernel_blocks.json");
  std::vector<THtmlLayoutBlock> blocks;
  float width = 0;
  std::string error;
  ASSERT_TRUE(ReadKernelBlocksJson(text, blocks, width, error)) << error;
  ASSERT_EQ(blocks.size(), 10u);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(blocks[9].CellItems.size(), 2u);
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, width);
  ExpectKernelInvariants(k, blocks.size());
  TJsonValue out;
  ASSERT_TRUE(JsonTryParse(KernelToJson(k), out));
  ASSERT_EQ(out.Member("BlockToFragmentIndexes")->Count(), blocks.size());
  ASSERT_EQ(out.Member("Fragments")->Count(), k.Fragments.size());
  EXPECT_EQ(out.Member("Fragments")->Item(0).Member("Kind")->AsString(), "Viewport");
  EXPECT_FALSE(ReadKernelBlocksJson("[1]", blocks, width, error));
  // The nested table's style width keeps its column at least 300 wide.
  const THtmlNgFragment& row = BlockFragment(k, 9);
  ASSERT_EQ(row.ChildIndexes.size(), 2u);
  EXPECT_GE(k.Fragments[row.ChildIndexes[1]].Bounds.Width(), 300);
}

// ---- Hostile input ----

TEST(HtmlLayoutKernelHostile, ManyBlocksOnOnePath) {
  std::vector<THtmlLayoutBlock> same(100000, KernelText("html[0]/body[1]/p[0]", "x"));
  const THtmlLayoutKernel k = BuildLayoutKernel(same, 800);
  ASSERT_EQ(k.BlockToFragmentIndexes.size(), same.size());
  EXPECT_EQ(BlockFragment(k, 99999).ParentIndex, 0);
  EXPECT_EQ(k.Fragments[0].ChildIndexes.size(), same.size());

}

// Past the parser's nesting limit the divs stand as siblings at the limit, and mail preparation
// writes them so: each is a block whose node paths run to thousands of code units. A block, its
// fragments and spaces, and its siblings name the same few paths, each extending its parent's: the
// code units held grow by a step per block and line box, not by a path (ten named per block).
TEST(HtmlLayoutKernelHostile, DeepPageHoldsEachPathStepOnce) {
  std::u16string html = u"<body>";
  for (int i = 0; i < 500; ++i) html += u"<div>";
  for (int i = 0; i < 1000; ++i) html += u"<div></div>";
  html += u"x";
  const std::vector<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, u"", 800, 0);
  ASSERT_GT(blocks.size(), 1000u);
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
  ExpectKernelInvariants(k, blocks.size());
  std::unordered_set<const void*> seen;
  size_t held = 0, own = 0, named = 0;
  auto count = [&](THtmlSharedPath APath) {
    named += APath.size();
    // A step seen before was seen with all the steps before it.
    for (; !APath.empty() && seen.insert(APath.StepIdentity()).second; APath = APath.Parent())
      held += APath.LastStep().size();
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    const THtmlLayoutBlock& b = blocks[i];
    own += b.SourceNodePath.size();
    count(b.SourceNodePath);
    count(b.ParentNodePath);
    count(b.FormattingContextPath);
    // The values stay those of the node: its path, its parent's, and the context's one of them.
    if (i > 0 && !b.SourceNodePath.empty()) {
      EXPECT_EQ(b.ParentNodePath, ParentNodePathOf(b.SourceNodePath.Text())) << i;
      EXPECT_TRUE(b.FormattingContextPath == b.SourceNodePath || b.FormattingContextPath == b.ParentNodePath) << i;
    }
    const int32_t f = k.BlockToFragmentIndexes[i];
    if (f >= 0) EXPECT_EQ(k.Fragments[static_cast<size_t>(f)].SourceNodePath, b.SourceNodePath.Text()) << i;
  }
  for (const THtmlNgFragment& f : k.Fragments) {
    count(f.SourceNodePath);
    count(f.FormattingContextPath);
  }
  for (const THtmlNgConstraintSpace& s : k.ConstraintSpaces) {
    count(s.OwnerNodePath);
    count(s.FormattingContextPath);
  }
  ASSERT_GT(own, blocks.size() * 2000);
  EXPECT_GT(named, 6 * own);
  // The 500 steps down to the limit, then one step for each block and each line box.
  EXPECT_LE(held, 500 * 12 + blocks.size() * 2 * 12);
}

// Many items in one flex and one grid container, the grid's all pinned to one cell.
TEST(HtmlLayoutKernelHostile, ManyItemsInOneContainer) {
  std::vector<THtmlLayoutBlock> wide{Box("f[0]", 300), Box("g[1]", 300)};
  wide[0].FlexGrid.Mut().IsFlexContainer = true;
  wide[0].FlexGrid.Mut().FlexWrap = mfwWrap;
  wide[1].FlexGrid.Mut().IsGridContainer = true;
  wide[1].FlexGrid.Mut().GridTemplateColumnsText = u"repeat(auto-fill, 10px)";
  for (int i = 0; i < 20000; ++i) {
    wide.push_back(Box("f[0]/i[" + std::to_string(i) + "]", 50, 10));
    THtmlLayoutBlock pinned = Box("g[1]/i[" + std::to_string(i) + "]");
    pinned.FlexGrid.Mut().GridColumnStart = pinned.FlexGrid.Mut().GridRowStart = 1;
    wide.push_back(pinned);
  }
  THtmlLayoutKernel kw;
  THtmlKernelBuildState ws;
  BuildLayoutKernelInto(ws, kw, wide, 800);
  ExpectKernelInvariants(kw, wide.size());
  // Each container laid out once for all its items; the grid again in its final height.
  EXPECT_EQ(ws.ContainerLayoutCount, 3);
  EXPECT_EQ(CountFragments(kw, mnfFlexLine), 20000 / 6 + 1);
}

TEST(HtmlLayoutKernelHostile, DeepPathChain) {
  std::vector<THtmlLayoutBlock> chain;
  std::u16string path = u"d[0]";
  for (int i = 0; i < 2000; ++i, path += u"/d[0]") {
    chain.push_back(Box(""));
    chain.back().SourceNodePath = chain.back().FormattingContextPath = path;
  }
  const THtmlLayoutKernel kc = BuildLayoutKernel(chain, 800);
  ExpectKernelInvariants(kc, chain.size());
  for (size_t i = 1; i < chain.size(); ++i)
    ASSERT_EQ(BlockFragment(kc, i).ParentIndex, kc.BlockToFragmentIndexes[i - 1]) << i;
}

// Blocks only at every 50th level of a path 4,000 levels deep, their parents found by walking up
// the path: each looks up the 50 steps to the block above it, not the whole path.
TEST(HtmlLayoutKernelHostile, SparseDeepPathsFindTheirParentsInLinearWork) {
  std::vector<THtmlLayoutBlock> chain;
  std::u16string path = u"d[0]";
  for (int i = 1; i <= 4000; ++i, path += u"/d[0]")
    if (i % 50 == 0) {
      chain.push_back(Box(""));
      chain.back().SourceNodePath = chain.back().FormattingContextPath = path;
    }
  THtmlLayoutKernel kc;
  THtmlKernelBuildState cs;
  BuildLayoutKernelInto(cs, kc, chain, 800);
  ExpectKernelInvariants(kc, chain.size());
  for (size_t i = 1; i < chain.size(); ++i)
    ASSERT_EQ(BlockFragment(kc, i).ParentIndex, kc.BlockToFragmentIndexes[i - 1]) << i;
  EXPECT_LE(cs.ParentPathStepsRead, 4000 + 2 * static_cast<int64_t>(chain.size()));
}

// Past the nesting limit thousands of sibling blocks stand below an element that has no block of
// its own: they share one walk up its path, which is repeated only when a block enters a path no
// longer than it.
TEST(HtmlLayoutKernelHostile, SiblingsBelowAPathWithoutBlockShareOneWalk) {
  std::u16string deep = u"d[0]";
  for (int i = 0; i < 200; ++i) deep += u"/d[0]";
  std::vector<THtmlLayoutBlock> blocks{Box("")};
  blocks[0].SourceNodePath = blocks[0].FormattingContextPath = u"d[0]";
  const THtmlSharedPath parent = deep;
  for (int i = 0; i < 2000; ++i) {
    blocks.push_back(Box(""));
    blocks.back().ParentNodePath = parent;
    blocks.back().SourceNodePath = blocks.back().FormattingContextPath = parent + (u"/x[" + U(std::to_string(i)) + u"]");
  }
  // A block at the top of the chain between them starts the walk again, from a nearer answer.
  blocks.push_back(Box(""));
  blocks.back().SourceNodePath = blocks.back().FormattingContextPath = u"d[0]/d[0]";
  for (int i = 0; i < 2; ++i) {
    blocks.push_back(Box(""));
    blocks.back().ParentNodePath = parent;
    blocks.back().SourceNodePath = blocks.back().FormattingContextPath = parent + (u"/y[" + U(std::to_string(i)) + u"]");
  }
  THtmlLayoutKernel k;
  THtmlKernelBuildState s;
  BuildLayoutKernelInto(s, k, blocks, 800);
  ExpectKernelInvariants(k, blocks.size());
  EXPECT_LE(s.ParentPathStepsRead, 2 * 200 + 3 * static_cast<int64_t>(blocks.size()));
  for (size_t i = 1; i <= 2000; ++i) ASSERT_EQ(BlockFragment(k, i).ParentIndex, k.BlockToFragmentIndexes[0]) << i;
  const int32_t nearer = k.BlockToFragmentIndexes[2001];
  EXPECT_EQ(BlockFragment(k, 2002).ParentIndex, nearer);
  EXPECT_EQ(BlockFragment(k, 2003).ParentIndex, nearer);
}

TEST(HtmlLayoutKernelHostile, RepeatNestingAndHugeSpans) {
  std::u16string nested = u"1px";
  for (int i = 0; i < 10; ++i) nested = u"repeat(2, " + nested + u")";
  EXPECT_EQ(ExpandGridTrackList(nested, 1, 400, 0).size(), 1000u);
  std::u16string deep = u"1px";
  for (int i = 0; i < 5000; ++i) deep = u"repeat(1, " + deep + u")";
  EXPECT_LE(ExpandGridTrackList(deep, 1, 400, 0).size(), 1000u);

  THtmlLayoutBlock grid = Box("g[0]", 300);
  grid.FlexGrid.Mut().IsGridContainer = true;
  grid.FlexGrid.Mut().GridTemplateColumnsText = u"repeat(2000000000, 1px)";
  THtmlLayoutBlock a = Box("g[0]/i[0]");
  a.GridColumnSpan = a.GridRowSpan = INT32_MAX;
  THtmlLayoutBlock b = Box("g[0]/i[1]");
  b.FlexGrid.Mut().GridColumnStart = INT32_MAX;
  b.FlexGrid.Mut().GridColumnEnd = INT32_MAX;
  b.FlexGrid.Mut().GridRowEnd = INT32_MAX;
  b.FlexGrid.Mut().GridRowEndIsSpan = true;
  THtmlLayoutBlock row = Row("t[0]/tr[0]", "t", 2);
  row.Table.Mut().TableColumnCount = INT32_MAX;
  row.CellItems[0].ColSpan = row.CellItems[1].RowSpan = INT32_MAX;
  row.CellItems[1].ColumnIndex = INT32_MAX;
  std::vector<THtmlLayoutBlock> blocks{grid, a, b, row};
  // Dense packing of many items that each span a thousand columns and rows.
  THtmlLayoutBlock dense = Box("h[0]", 300);
  dense.FlexGrid.Mut().IsGridContainer = true;
  dense.FlexGrid.Mut().GridAutoFlowDense = true;
  blocks.push_back(dense);
  for (int i = 0; i < 2000; ++i) {
    THtmlLayoutBlock item = Box("h[0]/i[" + std::to_string(i) + "]");
    item.GridColumnSpan = item.GridRowSpan = 1000;
    blocks.push_back(item);
  }
  const auto start = std::chrono::steady_clock::now();
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // hang guard only
  ExpectKernelInvariants(k, blocks.size());
  EXPECT_EQ(CountFragments(k, mnfTableCell), 2);
}

TEST(HtmlLayoutKernelHostile, LengthsThatAreNotFiniteOrHuge) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<THtmlLayoutBlock> blocks;
  const float huge = std::numeric_limits<float>::max();
  for (const float v : {nan, inf, -inf, huge, -huge}) {
    THtmlLayoutBlock b = KernelText("p[" + std::to_string(blocks.size()) + "]", "some text here");
    b.WidthPx = b.MarginTop = b.MarginLeft = b.PaddingLeft = b.FontSize = b.LineHeight =
        b.Position.Mut().PositionLeftPx = v;
    b.HeightPx = b.Rare.Mut().MaxHeightPx = b.FlexGrid.Mut().FlexGap = b.Rare.Mut().TextIndent =
        b.Rare.Mut().LetterSpacing = v;
    b.HasMaxHeightPx = true;
    blocks.push_back(b);
    THtmlLayoutBlock f = Box("f[" + std::to_string(blocks.size()) + "]", v, v);
    f.FlexGrid.Mut().IsFlexContainer = true;
    f.FlexGrid.Mut().FlexGap = f.FlexGrid.Mut().GridRowGap = v;
    blocks.push_back(f);
    THtmlLayoutBlock item = Box(U8(f.SourceNodePath.Text()) + "/i[0]", v);
    item.FlexGrid.Mut().FlexGrow = item.FlexShrink = item.FlexGrid.Mut().FlexBasisPx = v;
    item.PositionKind = mpAbsolute;
    item.Position.Mut().PositionTopPx = v;
    blocks.push_back(item);
    THtmlLayoutBlock row = Row("t[" + std::to_string(blocks.size()) + "]/tr[0]", "t" + std::to_string(blocks.size()), 1);
    row.Table.Mut().TableColumnHints = {v};
    row.CellItems[0].PaddingLeftPercent = row.CellItems[0].FontSize = v;
    blocks.push_back(row);
  }
  const THtmlLayoutKernel k = BuildLayoutKernel(blocks, nan);
  EXPECT_EQ(k.ViewportWidth, 1);
  ExpectKernelInvariants(k, blocks.size());
  EXPECT_TRUE(std::isfinite(k.EstimatedContentHeight));
  const THtmlLayoutKernel wide = BuildLayoutKernel(blocks, huge);
  ExpectKernelInvariants(wide, blocks.size());
  EXPECT_TRUE(std::isfinite(wide.EstimatedContentHeight));
  const std::vector<float> tracks = SizeGridTracks(u"1e300px 1e30% 3e38fr", 3, u"", {}, {}, huge, huge);
  for (const float t : tracks) EXPECT_TRUE(std::isfinite(t));
}

// Each level of nested flex containers is laid out a bounded number of times, so the work grows
// linearly with the depth (it doubled per level when every item re-laid its container).
TEST(HtmlLayoutKernelHostile, NestedFlexContainersCostLinearWork) {
  auto work = [](int ADepth) {
    std::vector<THtmlLayoutBlock> blocks;
    std::string path = "f[0]";
    for (int i = 0; i < ADepth; ++i, path += "/f[0]") {
      THtmlLayoutBlock f = Box(path);
      f.FlexGrid.Mut().IsFlexContainer = true;
      f.FlexGrid.Mut().FlexDirection = i % 2 ? mfdColumn : mfdRow;
      blocks.push_back(f);
      blocks.push_back(KernelText(path + "/p[1]", "side text"));
    }
    THtmlLayoutKernel k;
    THtmlKernelBuildState state;
    BuildLayoutKernelInto(state, k, blocks, 800);
    ExpectKernelInvariants(k, blocks.size());
    return state.EstimateCount + state.ContainerLayoutCount;
  };
  const int64_t w10 = work(10), w20 = work(20), w30 = work(30);
  RecordProperty("work", std::to_string(w10) + " " + std::to_string(w20) + " " + std::to_string(w30));
  EXPECT_LE(w30 - w20, 2 * (w20 - w10) + 8) << w10 << " " << w20 << " " << w30;
  EXPECT_LE(w30, 60 * 30) << w30;
}

}  // namespace uHtmlViewerLayoutKernel_test
