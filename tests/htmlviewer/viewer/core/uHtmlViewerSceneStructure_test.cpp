// The scene structure pass (fragments, objects, tree, property trees, chunks, contexts, layers)
// over small hand-made scenes, and the structure invariants on the dumps of real pages.
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace uHtmlViewerSceneStructure_test {

THtmlPaintItem Box(float AL, float AT, float AR, float AB, THtmlPaintItemKind AKind = mpiText) {
  THtmlPaintItem item;
  item.Kind = AKind;
  item.Rect = {AL, AT, AR, AB};
  item.FillColor = 0xFF336699;
  return item;
}

// A kernel whose fragment j stands for block j under fragment AParents[j].
THtmlSceneStructure SceneOverKernel(const std::vector<int32_t>& AParents, const std::vector<THtmlPaintItem>& AItems) {
  THtmlSceneStructure s;
  s.Blocks.resize(AParents.size());
  auto kernel = std::make_shared<THtmlLayoutKernel>();
  for (size_t j = 0; j < AParents.size(); ++j) {
    THtmlNgFragment f;
    f.ParentIndex = AParents[j];
    f.BlockIndex = static_cast<int32_t>(j);
    f.Kind = mnfBlock;
    kernel->Fragments.push_back(f);
    kernel->BlockToFragmentIndexes.push_back(static_cast<int32_t>(j));
  }
  s.LayoutKernel = kernel;
  s.Items = AItems;
  for (size_t i = 0; i < s.Items.size() && i < AParents.size(); ++i) s.Items.Edit()[i].SourceBlockIndex = static_cast<int32_t>(i);
  return s;
}

// The invariants every full build keeps.
void ExpectStructureInvariants(const THtmlSceneStructure& S) {
  for (size_t i = 0; i < S.LayoutFragments.size(); ++i) {
    EXPECT_LT(S.LayoutFragments[i].ParentIndex, static_cast<int32_t>(i));
    EXPECT_EQ(FragmentTreeNodeIndex(S, static_cast<int32_t>(i)), static_cast<int32_t>(i));
  }
  ASSERT_EQ(S.LayoutObjects.size(), S.Items.size());
  for (size_t i = 0; i < S.Items.size(); ++i) {
    EXPECT_EQ(S.LayoutObjects[i].ItemIndex, static_cast<int32_t>(i));
    EXPECT_EQ(S.LayoutFragments[static_cast<size_t>(S.ItemRootFragmentIndexes[i])].ItemIndex, static_cast<int32_t>(i));
  }
  EXPECT_EQ(S.DirtyFragmentFlags.size(), S.LayoutFragments.size());
  EXPECT_EQ(S.DirtyLayoutObjectFlags.size(), S.LayoutObjects.size());
  EXPECT_EQ(S.DirtyFragmentTreeNodeFlags.size(), S.FragmentTreeNodes.size());
  EXPECT_EQ(S.DirtyPaintChunkFlags.size(), S.PaintChunks.size());
  EXPECT_EQ(S.DirtyContextFlags.size(), S.StackingContexts.size());
  EXPECT_EQ(S.DirtyPaintLayerFlags.size(), S.PaintLayers.size());
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) EXPECT_LT(S.PaintLayers[i].ParentLayerIndex, static_cast<int32_t>(i));
  for (size_t i = 1; i < S.StackingContexts.size(); ++i)
    EXPECT_LT(S.StackingContexts[i].ParentIndex, static_cast<int32_t>(i));
}

TEST(HtmlSceneStructure, FragmentsOfTokensRowsAndCellsFollowTheirRoot) {
  THtmlPaintItem table = Box(0, 0, 300, 60, mpiTableGroup);
  for (int i = 0; i < 2; ++i) {
    THtmlTextLayoutToken t;
    t.Rect = {10.0f * i, 0, 10.0f * i + 8, 10};
    t.Text = u"ab";
    table.TextTokens.push_back(t);
  }
  table.EditTable().TableRowRects = {{0, 0, 300, 60}};
  table.EditTable().CellRects = {{0, 0, 100, 60}, {100, 0, 200, 60}, {200, 0, 300, 60}};
  THtmlLayoutCell cell;
  cell.Opacity = 0.5f;
  table.EditTable().CellItems = {cell};
  table.EditTable().TableCells.resize(2);
  table.EditTable().TableCells[1].ContentResumeSignature = u"sig";
  THtmlPaintItem text = Box(0, 70, 300, 90);
  text.TextTokens = table.TextTokens;

  for (bool structureOnly : {false, true}) {
    SCOPED_TRACE(structureOnly);
    THtmlSceneStructure s;
    s.Items = {table, text};
    BuildPaintLayers(s, structureOnly);
    ExpectStructureInvariants(s);
    const auto& f = s.LayoutFragments;
    const std::vector<THtmlLayoutFragmentKind> want = {mlfTableRow, mlfBlock, mlfTextToken, mlfTextToken, mlfTableRow,
                                                      mlfTableCell, mlfTableCell, mlfTableCell};
    // Roots of both items first (no kernel), then the children item by item; the text item's
    // tokens only outside the structure-only pass.
    const size_t expected = want.size() + (structureOnly ? 0 : 2);
    ASSERT_EQ(f.size(), expected);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f[i].Kind, want[i]) << i;
    for (size_t i = 2; i < 8; ++i) EXPECT_EQ(f[i].ParentIndex, 0) << i;
    EXPECT_FLOAT_EQ(f[5].Opacity(), 0.5f);
    EXPECT_FLOAT_EQ(f[6].Opacity(), 1);
    EXPECT_FALSE(f[7].HasLocalClipRect());
    EXPECT_EQ(f[6].ResumeSignature(), u"sig");
    EXPECT_TRUE(f[7].ResumeSignature().empty());
    EXPECT_FALSE(f[2].ResumeSignature().empty());
    EXPECT_EQ(f[1].ResumeSignature().empty(), structureOnly);
    // Roots carry their item's signature and tokens their own, as the scene routines build them.
    EXPECT_EQ(f[2].ResumeSignature(), Utf8ToUtf16(BuildTextTokenSignature(table.TextTokens[0])));
    EXPECT_EQ(f[0].ResumeSignature(), structureOnly ? u"" : Utf8ToUtf16(BuildPaintItemSignature(table)));
  }
}

TEST(HtmlSceneStructure, StoredValuesAreClamped) {
  struct TCase {
    const char* Name;
    void (*Set)(THtmlPaintItem&);
    bool (*Check)(const THtmlLayoutFragment&);
  } cases[] = {
      {"opacity 1.7", [](THtmlPaintItem& i) { i.Opacity = 1.7f; }, [](const THtmlLayoutFragment& f) { return f.Opacity() == 1; }},
      {"scale 0.0005",
       [](THtmlPaintItem& i) { i.EditEffects().HasTransform = true, i.EditEffects().TransformScaleX = 0.0005f; },
       [](const THtmlLayoutFragment& f) { return f.Effects().TransformScaleX == 1; }},
      {"brightness 9",
       [](THtmlPaintItem& i) { i.EditEffects().HasFilter = true, i.EditEffects().FilterBrightness = 9; },
       [](const THtmlLayoutFragment& f) { return f.Effects().FilterBrightness == 8; }},
      {"blur -3",
       [](THtmlPaintItem& i) { i.EditEffects().HasFilter = true, i.EditEffects().FilterBlurPx = -3; },
       [](const THtmlLayoutFragment& f) { return f.Effects().FilterBlurPx == 0; }},
      {"radius -2", [](THtmlPaintItem& i) { i.CornerRadius = -2; }, [](const THtmlLayoutFragment& f) { return f.CornerRadius() == 0; }},
  };
  for (const TCase& c : cases) {
    THtmlSceneStructure s;
    s.Items = {Box(0, 0, 10, 10)};
    c.Set(s.Items.Edit()[0]);
    BuildPaintLayers(s, false);
    ASSERT_FALSE(s.LayoutFragments.empty()) << c.Name;
    EXPECT_TRUE(c.Check(s.LayoutFragments[0])) << c.Name;
  }
}

TEST(HtmlSceneStructure, KernelBoxesParentTheirItems) {
  // Block 0 holds blocks 1 and 2; block 3 has no item; item 3 names no block.
  std::vector<THtmlPaintItem> items = {Box(0, 0, 100, 100, mpiContainer), Box(0, 0, 50, 10), Box(0, 10, 50, 20)};
  THtmlSceneStructure s = SceneOverKernel({-1, 0, 0, 0}, items);
  s.Items.Edit().push_back(Box(0, 200, 10, 210));
  BuildPaintLayers(s, false);
  ExpectStructureInvariants(s);
  ASSERT_EQ(s.LayoutFragments.size(), 5u);
  EXPECT_EQ(s.ItemRootFragmentIndexes, (std::vector<int32_t>{0, 1, 2, 4}));
  EXPECT_EQ(s.LayoutFragments[3].ItemIndex, -1);
  EXPECT_EQ(s.LayoutFragments[3].PaintOrder, 3);  // a bare box keeps its block's order
  EXPECT_EQ(s.LayoutFragments[4].ParentIndex, -1);
  EXPECT_EQ(s.LayoutObjects[1].ParentIndex, 0);
  EXPECT_EQ(s.LayoutObjects[3].ParentIndex, -1);
  EXPECT_EQ(s.LayoutObjects[0].ChildObjectIndexes, (THtmlNgChildIndexes{1, 2}));
  const std::span<const int32_t> children = s.FragmentTreeNodes.Children(0);
  EXPECT_EQ(std::vector<int32_t>(children.begin(), children.end()), (std::vector<int32_t>{1, 2, 3}));
  // A node's bounds are its fragment's until they are held apart; then a fragment moved in place
  // leaves its node where it was built, and the next pass gives the bounds back to the fragments.
  const auto top = [&s](int32_t ANode) { return FragmentTreeNodeBoundsOf(s, ANode).Top; };
  const float built = s.LayoutFragments[1].Bounds.Top;
  EXPECT_EQ(top(1), built);
  HoldFragmentTreeNodeBounds(s);
  s.LayoutFragments[1].Bounds.Top += 40;
  EXPECT_EQ(top(1), built);
  BuildPaintLayers(s, false);
  EXPECT_TRUE(s.FragmentTreeNodeBounds.empty());
  EXPECT_EQ(top(1), s.LayoutFragments[1].Bounds.Top);

  // Two kernel boxes of one block: the item's root is the later one, both carry its kind.
  THtmlSceneStructure twice = SceneOverKernel({-1, -1}, {Box(0, 0, 10, 10, mpiImage)});
  auto kernel = std::make_shared<THtmlLayoutKernel>(*twice.LayoutKernel);
  kernel->Fragments[1].BlockIndex = 0;
  twice.LayoutKernel = kernel;
  BuildPaintLayers(twice, false);
  EXPECT_EQ(twice.ItemRootFragmentIndexes[0], 1);
  EXPECT_EQ(twice.LayoutFragments[0].Kind, mlfImage);
  EXPECT_EQ(twice.LayoutFragments[0].ItemIndex, 0);
}

TEST(HtmlSceneStructure, DirtyFlagsFollowTheStructureLength) {
  THtmlSceneStructure s;
  s.Items = {Box(0, 0, 10, 10), Box(0, 10, 10, 20)};
  BuildPaintLayers(s, false);
  s.DirtyFragmentFlags[0] = THtmlDocumentDirtyFlags{hddfLayout};
  s.LayoutFragments.push_back({});
  SyncDirtyFragmentFlags(s);
  ASSERT_EQ(s.DirtyFragmentFlags.size(), 3u);
  EXPECT_TRUE(s.DirtyFragmentFlags[0].Contains(hddfLayout));
  EXPECT_TRUE(s.DirtyFragmentFlags[2].Empty());
  s.LayoutFragments.resize(1);
  SyncDirtyFragmentFlags(s);
  ASSERT_EQ(s.DirtyFragmentFlags.size(), 1u);
  EXPECT_TRUE(s.DirtyFragmentFlags[0].Contains(hddfLayout));
}

// Clip, effect and transform nodes over a kernel: fragment 0 is the outer box.
TEST(HtmlSceneStructure, PropertyNodesAreSharedAndCombined) {
  THtmlPaintItem outer = Box(0, 0, 100, 100, mpiContainer);
  outer.OverflowHidden = true;
  outer.Opacity = 0.5f;
  outer.EditEffects().HasFilter = true;
  outer.EditEffects().FilterBrightness = 4;
  outer.EditEffects().FilterGrayscale = 0.7f;
  THtmlPaintItem inner = Box(10, 10, 50, 50, mpiContainer);
  inner.Opacity = 0.5f;
  inner.EditEffects().HasFilter = true;
  inner.EditEffects().FilterBrightness = 4;
  inner.EditEffects().FilterGrayscale = 0.6f;
  THtmlPaintItem other = Box(200, 0, 300, 100, mpiContainer);  // same rectangle size, other box
  other.OverflowHidden = true;
  THtmlSceneStructure s = SceneOverKernel({-1, 0, 0, -1, 3}, {outer, inner, Box(0, 60, 10, 70), other, Box(200, 0, 210, 10)});
  BuildPaintLayers(s, false);
  ExpectStructureInvariants(s);
  const int32_t a = EnsureClipNodeForFragment(s, 1), b = EnsureClipNodeForFragment(s, 2);
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(EnsureClipNodeForFragment(s, 4), a);
  const size_t clipCount = s.ClipNodes.size();
  EXPECT_EQ(EnsureClipNodeForFragment(s, 2), a);
  EXPECT_EQ(s.ClipNodes.size(), clipCount);

  const int32_t e = EnsureEffectNodeForFragment(s, 1);
  EXPECT_FLOAT_EQ(s.EffectNodes[static_cast<size_t>(e)].CombinedOpacity, 0.25f);
  EXPECT_FLOAT_EQ(s.EffectNodes[static_cast<size_t>(e)].CombinedBrightness, 8);
  EXPECT_FLOAT_EQ(s.EffectNodes[static_cast<size_t>(e)].CombinedGrayscale, 1);
  const int32_t parent = EnsureEffectNodeForFragment(s, 0);
  EXPECT_FLOAT_EQ(RelativeEffectOpacity(s, e, parent), 0.5f);
  EXPECT_EQ(EnsureEffectNodeForFragment(s, 3), 0);  // a box with no effect anywhere above it
  EXPECT_EQ(EnsureTransformNodeForFragment(s, 3), 0);

  // Clips that do not overlap are no clip at all.
  THtmlPaintItem left = Box(0, 0, 10, 10, mpiContainer), right = Box(20, 0, 30, 10, mpiContainer);
  left.OverflowHidden = right.OverflowHidden = true;
  THtmlSceneStructure apart = SceneOverKernel({-1, 0, 1}, {left, right, Box(0, 0, 5, 5)});
  BuildPaintLayers(apart, false);
  TRectF rect;
  std::vector<int32_t> chain;
  EXPECT_FALSE(CollectFragmentClipChain(apart, 2, rect, chain));
  EXPECT_EQ(EnsureClipNodeForFragment(apart, 2), 0);
}

TEST(HtmlSceneStructure, RelativeTransformsAgainstTheRoot) {
  THtmlPaintItem scaled = Box(0, 0, 100, 100);
  scaled.EditEffects().HasTransform = true;
  scaled.EditEffects().TransformScaleX = 2;
  scaled.EditEffects().TransformScaleY = 3;
  THtmlPaintItem turned = Box(0, 200, 100, 300);
  turned.EditEffects().HasTransform = true;
  turned.EditEffects().TransformRotationDeg = 90;
  THtmlSceneStructure s;
  s.Items = {scaled, turned};
  BuildPaintLayers(s, false);
  const TMatrix m = RelativeTransformMatrix(s, EnsureTransformNodeForFragment(s, 0), 0);
  EXPECT_NEAR(RelativeTransformScale(m).X, 2, 1e-4);
  EXPECT_NEAR(RelativeTransformScale(m).Y, 3, 1e-4);
  EXPECT_NEAR(RelativeTransformRotation(RelativeTransformMatrix(s, EnsureTransformNodeForFragment(s, 1), 0)), 90, 1e-3);
}

TEST(HtmlSceneStructure, ChunksAndPhases) {
  auto positioned = [](THtmlPaintItem i, int32_t z) {
    i.PositionKind = mpRelative;
    i.ZIndex = z;
    return i;
  };
  THtmlPaintItem floated = Box(0, 40, 10, 50);
  floated.FloatKind = mfLeft;
  THtmlPaintItem negative = Box(0, 50, 10, 60);
  negative.ZIndex = -1;
  THtmlPaintItem translucent = Box(0, 90, 10, 100);
  translucent.Opacity = 0.5f;
  THtmlSceneStructure s;
  s.Items = {Box(0, 0, 10, 10),  Box(0, 10, 10, 20),  Box(0, 20, 10, 30, mpiTableGroup), Box(0, 30, 10, 40),
             floated,            negative,            positioned(Box(0, 60, 10, 70), 0), positioned(Box(0, 70, 10, 80), 0),
             positioned(Box(0, 80, 10, 90), 5), translucent};
  BuildPaintLayers(s, false);
  ExpectStructureInvariants(s);
  struct TWant {
    std::vector<int32_t> Items;
    THtmlPaintChunkKind Kind;
    THtmlStackingContextPhase Phase;
  } want[] = {
      {{0, 1}, mpcNormalFlow, mscpInFlow},       {{2}, mpcNormalFlow, mscpInFlow},
      {{3}, mpcNormalFlow, mscpInFlow},          {{4}, mpcFloat, mscpFloat},
      {{5}, mpcNormalFlow, mscpNegativeZ},       {{6, 7}, mpcPositioned, mscpPositionedAuto},
      {{8}, mpcStackingContext, mscpPositiveZ},  {{9}, mpcStackingContext, mscpInFlow},
  };
  ASSERT_EQ(s.PaintChunks.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::vector<int32_t>(s.PaintChunks[i].ItemIndexes.begin(), s.PaintChunks[i].ItemIndexes.end()), want[i].Items);
    EXPECT_EQ(s.PaintChunks[i].Kind, want[i].Kind);
  }
  EXPECT_FLOAT_EQ(s.PaintChunks[0].Bounds.Bottom, 20);
  // Two contexts besides the root: z-index 5 and opacity; the z-index -1 chunk opens none.
  ASSERT_EQ(s.StackingContexts.size(), 3u);
  EXPECT_EQ(s.StackingContexts[1].Phase, mscpPositiveZ);
  EXPECT_EQ(s.StackingContexts[2].Phase, mscpInFlow);
  EXPECT_EQ(s.PaintChunks[5].ContextIndex, 0);

  // Layers of the root context in phase order; only the translucent context gets a group.
  std::vector<int32_t> chunkOrder;
  for (const THtmlPaintLayer& l : s.PaintLayers)
    if (l.ParentLayerIndex < 0) chunkOrder.push_back(l.IsGroupLayer ? -1 : l.ChunkIndex);
  EXPECT_EQ(chunkOrder, (std::vector<int32_t>{4, 0, 1, 2, -1, 3, 5, 6}));
  const auto group = std::find_if(s.PaintLayers.begin(), s.PaintLayers.end(), [](const THtmlPaintLayer& l) { return l.IsGroupLayer; });
  ASSERT_NE(group, s.PaintLayers.end());
  EXPECT_FLOAT_EQ(group->CompositeOpacity, 0.5f);
  ASSERT_EQ(group->ChildLayerIndexes.size(), 1u);
  EXPECT_FLOAT_EQ(s.PaintLayers[static_cast<size_t>(group->ChildLayerIndexes[0])].CompositeOpacity, 1);

  // Two paragraphs in different parent boxes never share a chunk.
  THtmlSceneStructure parents = SceneOverKernel({-1, -1, 0, 1}, {Box(0, 0, 10, 10, mpiContainer), Box(0, 10, 10, 20, mpiContainer),
                                                                 Box(0, 0, 10, 5), Box(0, 10, 10, 15)});
  BuildPaintLayers(parents, false);
  EXPECT_EQ(parents.PaintChunks.size(), 4u);
}

// Plain items nested in boxes that no item paints (a list item inside the lists of its
// ancestors) share their ancestor's chunk and layer; a box between them that clips, fades,
// moves, positions or stacks what is inside it starts a chunk for the items below it.
TEST(HtmlSceneStructure, NestedPlainItemsShareTheirAncestorsChunk) {
  // Items 0, 1, 2 stand in blocks 1, 3, 5; blocks 2 and 4 are bare boxes, each inside the last.
  struct TCase {
    const char* Name;
    size_t BareBlock;
    void (*Style)(THtmlLayoutBlock&);
    std::vector<std::vector<int32_t>> Chunks;
  } cases[] = {
      {"plain", 2, [](THtmlLayoutBlock&) {}, {{0, 1, 2}}},
      {"overflow hidden", 2, [](THtmlLayoutBlock& b) { b.Effects.Mut().OverflowHidden = true; }, {{0}, {1, 2}}},
      {"opacity", 4, [](THtmlLayoutBlock& b) { b.Effects.Mut().Opacity = 0.5f; }, {{0, 1}, {2}}},
      {"relative", 2, [](THtmlLayoutBlock& b) { b.PositionKind = mpRelative; }, {{0}, {1, 2}}},
      {"z-index", 4, [](THtmlLayoutBlock& b) { b.PositionKind = mpRelative, b.Position.Mut().ZIndex = 2; }, {{0, 1}, {2}}},
      {"transform", 2, [](THtmlLayoutBlock& b) { b.Effects.Mut().HasTransform = true, b.Effects.Mut().TransformTranslateX = 5; }, {{0}, {1, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THtmlSceneStructure s =
        SceneOverKernel({-1, 0, 0, 2, 2, 4}, {Box(0, 0, 100, 10), Box(10, 10, 100, 20), Box(20, 20, 100, 30)});
    for (int32_t i = 0; i < 3; ++i) s.Items.Edit()[static_cast<size_t>(i)].SourceBlockIndex = 2 * i + 1;
    c.Style(s.Blocks[c.BareBlock]);
    BuildPaintLayers(s, false);
    ExpectStructureInvariants(s);
    std::vector<std::vector<int32_t>> chunks;
    for (const THtmlPaintChunk& k : s.PaintChunks) chunks.emplace_back(k.ItemIndexes.begin(), k.ItemIndexes.end());
    EXPECT_EQ(chunks, c.Chunks);
    // A layer a chunk, painting every item once.
    std::vector<int32_t> painted;
    for (const THtmlPaintLayer& l : s.PaintLayers) painted.insert(painted.end(), l.ItemIndexes.begin(), l.ItemIndexes.end());
    std::sort(painted.begin(), painted.end());
    EXPECT_EQ(painted, (std::vector<int32_t>{0, 1, 2}));
  }
}

TEST(HtmlSceneStructure, StackingPaintOrder) {
  auto node = [](THtmlStackingContextPhase p, int32_t z, int32_t order) {
    return THtmlStackingPaintNode{spnkChunk, 0, p, order, z};
  };
  struct TCase {
    THtmlStackingPaintNode A, B;
    bool After;
  } cases[] = {
      {node(mscpNegativeZ, -1, 0), node(mscpNegativeZ, -5, 9), true},  // z decides in the z phases
      {node(mscpInFlow, 9, 1), node(mscpInFlow, -3, 2), false},        // paint order alone in flow
      {node(mscpPositiveZ, 1, 0), node(mscpPositionedAuto, 0, 9), true},
      {node(mscpPositiveZ, 2, 3), node(mscpPositiveZ, 2, 4), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(StackingPaintNodeComesAfter(c.A, c.B), c.After);
}

TEST(HtmlSceneStructure, GroupBoundsGrowByMovedChildrenAndBlur) {
  THtmlPaintItem group = Box(0, 0, 100, 100, mpiContainer);
  group.EditEffects().HasFilter = true;
  group.EditEffects().FilterBlurPx = 3;
  THtmlPaintItem moved = Box(50, 0, 100, 50, mpiContainer);
  moved.EditEffects().HasTransform = true;
  moved.EditEffects().TransformTranslateX = 50;
  THtmlSceneStructure s = SceneOverKernel({-1, 0}, {group, moved});
  BuildPaintLayers(s, false);
  ASSERT_FALSE(s.PaintLayers.empty());
  ASSERT_TRUE(s.PaintLayers[0].IsGroupLayer);
  // The moved child reaches 50 px further right than its untransformed bounds, and the blur
  // adds 6 px on every side of the union.
  const THtmlPaintLayer& g = s.PaintLayers[0];
  ASSERT_EQ(g.ChildLayerIndexes.size(), 2u);
  const THtmlPaintLayer& own = s.PaintLayers[static_cast<size_t>(g.ChildLayerIndexes[0])];
  const THtmlPaintLayer& child = s.PaintLayers[static_cast<size_t>(g.ChildLayerIndexes[1])];
  EXPECT_NEAR(child.RelativeTransformX, 50, 0.01);
  EXPECT_NEAR(g.Bounds.Left, own.Bounds.Left - 6, 0.01);
  EXPECT_NEAR(g.Bounds.Right, std::max(own.Bounds.Right, child.Bounds.Right + 50) + 6, 0.01);
  EXPECT_FALSE(s.LastPaintLayersTrace.empty());
  // Nothing to build keeps the trace; a chain mark past the end changes nothing.
  s.LastPaintLayersTrace = "kept";
  s.Items.clear();
  BuildPaintLayers(s, false);
  EXPECT_EQ(s.LastPaintLayersTrace, "kept");
  EXPECT_TRUE(s.PaintLayers.empty());
  MarkPaintLayerChainDirty(s, 5);
}

TEST(HtmlSceneStructure, DeepTranslucentNestingStaysLinear) {
  constexpr int32_t kDepth = 10000;
  std::vector<int32_t> parents(kDepth);
  std::vector<THtmlPaintItem> items(kDepth);
  for (int32_t j = 0; j < kDepth; ++j) {
    parents[static_cast<size_t>(j)] = j - 1;
    items[static_cast<size_t>(j)] = Box(0, 0, 100, 100, mpiContainer);
    items[static_cast<size_t>(j)].Opacity = 0.99f;
  }
  THtmlSceneStructure s = SceneOverKernel(parents, items);
  const auto start = std::chrono::steady_clock::now();
  BuildPaintLayers(s, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // far hang guard
  ExpectStructureInvariants(s);
  EXPECT_EQ(s.EffectNodes.size(), static_cast<size_t>(kDepth) + 1);
  EXPECT_EQ(s.StackingContexts.size(), static_cast<size_t>(kDepth) + 1);
  EXPECT_EQ(s.PaintLayers.size(), static_cast<size_t>(2 * kDepth));
}

TEST(HtmlSceneStructure, ManyItemsAndExtremeScales) {
  THtmlSceneStructure s;
  s.Items.Edit().resize(100000);
  for (size_t i = 0; i < s.Items.size(); ++i) s.Items.Edit()[i] = Box(0, static_cast<float>(i), 10, static_cast<float>(i) + 1);
  s.Items.Edit()[10].EditEffects().HasTransform = true;
  s.Items.Edit()[10].EditEffects().TransformScaleX = 1e6f;
  s.Items.Edit()[11].EditEffects().HasTransform = true;
  s.Items.Edit()[11].EditEffects().TransformScaleY = 1e-6f;
  BuildPaintLayers(s, false);
  ExpectStructureInvariants(s);
  EXPECT_EQ(s.LayoutFragments[11].Effects().TransformScaleY, 1);  // too small to be a scale
  EXPECT_EQ(s.PaintChunks.size(), 4u);                  // 0..9, the two contexts, the rest
}

TEST(HtmlSceneStructure, DumpInvariantsOfFixturePages) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  const char* pages[] = {
      "<p>one</p><p>two</p><div style='position:relative;z-index:-1'>under</div>",
      "<div style='opacity:.5;overflow:hidden;border-radius:8px'><p>a</p><div style='transform:rotate(10deg)'>b</div></div>",
      "<table><tr><td style='opacity:.7'>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table><p style='float:left'>f</p>",
      "<div style='filter:blur(3px) brightness(2)'><div style='position:absolute;z-index:4'>x</div></div>",
  };
  const std::string check =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "f=d['layoutFragments'];t=d['fragmentTreeNodes'];o=d['layoutObjects']\n"
      "assert all(x['parentIndex']<i for i,x in enumerate(f))\n"
      "assert all(x['sourceFragmentIndex']==i for i,x in enumerate(t)) and len(t)==len(f)\n"
      "assert len(o)==d['itemCount'] and all(x['itemIndex']==i for i,x in enumerate(o))\n"
      "assert d['layoutFragmentCount']==len(f) and d['paintLayerCount']==len(d['paintLayers'])\n"
      "assert d['stackingContextCount']==max(0,len(d['stackingContexts'])-1)\n"
      "assert all(x['parentLayerIndex']<i for i,x in enumerate(d['paintLayers']))\n"
      "assert d['itemCount']==0 or d['paintChunkCount']>0\n"
      "print('ok')\n";
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("check.py"), check);
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    zef::test::WriteText(dir.File("p.html"), std::string("<html><body>") + page + "</body></html>");
    const auto run = zef::test::RunProgram({probe, "scene", dir.File("p.html"), "--width=600", "--dump"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    zef::test::WriteText(dir.File("dump.json"), run.Output);
    const auto r = zef::test::RunProgram({"/usr/bin/python3", dir.File("check.py"), dir.File("dump.json")});
    EXPECT_EQ(r.Output, "ok\n");
  }
}

// A resume signature gives back exactly the text it was given, the digests it holds as numbers
// (leading zeros included) as well as any other text.
TEST(HtmlSceneStructure, ResumeSignaturesKeepTheirText) {
  for (const std::u16string text : {u"", u"0000000000000000", u"00f0e1d2c3b4a596", u"ffffffffffffffff",
                                    u"ABCDEF0123456789", u"0123456789abcde", u"0123456789abcdef0", u"sig"}) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    THtmlResumeSignature s;
    s = text;
    EXPECT_EQ(s.Text(), text);
    EXPECT_EQ(s.empty(), text.empty());
    EXPECT_TRUE(s == text);
    EXPECT_FALSE(s == std::u16string(u"0000000000000001"));
    const THtmlResumeSignature copy = s;
    EXPECT_TRUE(copy == s);
  }
}

// A deep page is shown as the viewer shows it (prepared, laid out, its structure and layers built,
// painted) in bytes that grow by a constant per layout block: the structure's arrays, and the
// heap's peak of the whole process (the probe counts every allocation). Writing the thousands of
// code units of each level's node paths into a scene dump on the way once cost some 130 KB a level;
// a structure that copied the scene's items and held every fragment's text fields inline some
// 1.6 KB a block of a nested list; the transform and filter fields held in every fragment 140 B a
// block of a list; the kernel's arrays with the slack of their doubling 80 B a block; resume
// signatures as sixteen UTF-16 digits on the heap 57 B a block of a list; a paint chunk and a layer
// for every nested list item 210 B a block of a list; the transform, filter and background
// placement fields held in every item 47 B a block of a list, its link and form control key as two
// empty strings 26 B, a font family of its own 30 B, its unset border sides and break token 17 B,
// the padding between its field groups 20 B, an empty text string 12 B; the padding of the
// kernel's fragments and spaces 20 B.
// The structure once held in every fragment, tree node and layout object the fields few boxes set
// (z-index, opacity, corner, clip, transform), the tree nodes' parents, objects, build-time
// bounds and a child list each, an object index per fragment, a resume signature of 24 B and
// the property trees' memos for as long as the page was shown: some 320 B a block of a list,
// 210 B of a div.
// The layout's blocks themselves are counted too (their records, runs and what they own), and the
// heap's peak once the page is prepared: blocks that carried every rare field group inline and a
// string of their own for the font family took some 730 (div) and 870 (list items) bytes a block
// and prepared a deep list in 2.6 KB a block; their flags a byte each, a list marker in a string
// of its own, the run's inline box paint inline and node path steps in a fixed room some 430 (div)
// and 520 (list items) bytes a block.
TEST(HtmlSceneStructure, DeepPagesAreShownInBytesLinearInTheirDepth) {
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  struct TCase {
    const char* Open;
    const char* Close;
    bool ItemPerLevel;
    double MaxScenePerBlock, MaxStructurePerBlock, MaxHeapPerBlock, MaxBlockBytesPerBlock, MaxPreparePerBlock;
  };
  const TCase cases[] = {{"<div>", "</div>", false, 320, 144, 3584, 368, 2112},
                         {"<ul><li>", "</li></ul>", true, 448, 288, 4352, 432, 2048}};
  zef::test::TTempDir dir;
  for (const TCase& c : cases) {
    double structure[2] = {}, heap[2] = {}, block[2] = {};
    const int levels[2] = {2000, 8000};
    for (int k = 0; k < 2; ++k) {
      const int n = levels[k];
      SCOPED_TRACE(std::string(c.Open) + " x " + std::to_string(n));
      std::string html = "<html><body>";
      for (int i = 0; i < n; ++i) html += c.Open;
      html += "x";
      for (int i = 0; i < n; ++i) html += c.Close;
      zef::test::WriteText(dir.File("deep.html"), html + "</body></html>");
      const auto run =
          zef::test::RunProgramApart({probe, "png", dir.File("deep.html"), dir.File("deep.png"), "--timings"});
      ASSERT_EQ(run.ExitCode, 0) << run.Errors;
      // The counts are the probe's line of standard error that starts the JSON object.
      const size_t at = run.Errors.find("{\"prepareMs\"");
      ASSERT_NE(at, std::string::npos) << run.Errors;
      TJsonValue counts;
      ASSERT_TRUE(JsonTryParse(run.Errors.substr(at, run.Errors.find('\n', at) - at), counts)) << run.Errors;
      const auto number = [&counts](const char* AName) {
        const TJsonValue* v = counts.Find(AName);
        return v ? v->AsNumber() : -1.0;
      };
      if (c.ItemPerLevel) EXPECT_EQ(number("items"), n);
      // Past the parser's nesting limit the levels stand as siblings, a block or two each.
      const double blocks = number("blocks");
      ASSERT_GE(blocks, n / 2);
      structure[k] = number("structureBytes") / blocks;
      heap[k] = number("heapPeakBytes") / blocks;
      EXPECT_LE(number("sceneBytes") / blocks, c.MaxScenePerBlock);
      block[k] = number("blockBytes") / blocks;
      EXPECT_LE(structure[k], c.MaxStructurePerBlock);
      EXPECT_LE(heap[k], c.MaxHeapPerBlock);
      EXPECT_GT(block[k], 0);
      EXPECT_LE(block[k], c.MaxBlockBytesPerBlock);
      // The deeper page only: each thread's count is exact to 64 KB, a share the small page feels.
      if (k == 1) EXPECT_LE(number("preparePeakBytes") / blocks, c.MaxPreparePerBlock);
    }
    EXPECT_LE(block[1], block[0] * 1.05) << c.Open;
    // Four times the depth, the same bytes a block (the smaller page carries the fixed costs).
    EXPECT_LE(structure[1], structure[0] * 1.15) << c.Open;
    EXPECT_LE(heap[1], heap[0] * 1.25) << c.Open;
  }
}

// A machine of one processor resolves a large page's styles without helpers, and into the same
// blocks of records as with them: once a map of a node per record, it held a deep list in some
// 1.6 times the bytes a block.
TEST(HtmlSceneStructure, DeepListsTakeTheSameBytesOnOneProcessor) {
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  if (CPU_COUNT(&set) < 2) GTEST_SKIP() << "one processor only: nothing to compare";
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  zef::test::TTempDir dir;
  std::string html = "<html><body>";
  for (int i = 0; i < 20000; ++i) html += "<ul><li>";
  html += "x";
  for (int i = 0; i < 20000; ++i) html += "</li></ul>";
  zef::test::WriteText(dir.File("deep.html"), html + "</body></html>");
  double heap[2] = {};
  for (int k = 0; k < 2; ++k) {
    std::vector<std::string> argv = {probe, "png", dir.File("deep.html"), dir.File("deep.png"), "--timings"};
    if (k == 1) argv.insert(argv.begin(), {"taskset", "-c", std::to_string(first)});
    const auto run = zef::test::RunProgramApart(argv);
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const size_t at = run.Errors.find("{\"prepareMs\"");
    ASSERT_NE(at, std::string::npos) << run.Errors;
    TJsonValue counts;
    ASSERT_TRUE(JsonTryParse(run.Errors.substr(at, run.Errors.find('\n', at) - at), counts)) << run.Errors;
    const TJsonValue* peak = counts.Find("heapPeakBytes");
    const TJsonValue* blocks = counts.Find("blocks");
    ASSERT_TRUE(peak && blocks && blocks->AsNumber() > 0);
    heap[k] = peak->AsNumber() / blocks->AsNumber();
  }
  EXPECT_LE(heap[1], heap[0] * 1.2) << "all processors " << heap[0] << " B a block, one " << heap[1];
}

}  // namespace uHtmlViewerSceneStructure_test
