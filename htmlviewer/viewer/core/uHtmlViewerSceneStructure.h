// The scene structure behind a viewport's paint items: layout fragments (one per kernel box, per
// item without one, and per text token, table row and table cell), layout objects (one per item)
// and the fragment tree; the clip, effect and transform property trees; paint chunks and the
// stacking-context tree; and the paint layers the canvas composites. Dense arrays that refer to
// one another by index (-1 for none, a parent always before its children), rebuilt whole by
// BuildPaintLayers and held by the viewport in one THtmlSceneStructure. Main thread only; no
// index given from outside raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

struct THtmlSceneDumpSource;

// The paint items the structure reads: the adopted scene's own list, shared while nothing edits
// it (a deep page's items are tens of megabytes), or a list of its own, which the first Edit()
// of a shared list takes as a copy. Reads never copy.
class THtmlStructureItems {
 public:
  using TList = std::vector<THtmlPaintItem>;
  THtmlStructureItems() = default;
  THtmlStructureItems(TList AItems) : FOwn(std::move(AItems)) {}
  THtmlStructureItems& operator=(TList AItems) {
    FShared.reset();
    FOwn = std::move(AItems);
    ++FGeneration;
    return *this;
  }
  // Reads the list from now on without copying it; the owner keeps it unchanged while shared.
  void Share(std::shared_ptr<const TList> AItems) {
    FShared = std::move(AItems);
    TList().swap(FOwn);
    ++FGeneration;
  }
  // Changes with every new list and every Edit(): what was derived from the items at one
  // generation still holds while it stays.
  uint64_t Generation() const { return FGeneration; }
  bool IsShared() const { return FShared != nullptr; }
  const TList& View() const { return FShared ? *FShared : FOwn; }
  operator const TList&() const { return View(); }
  TList& Edit() {
    ++FGeneration;
    if (FShared) {
      FOwn = *FShared;
      FShared.reset();
    }
    return FOwn;
  }
  size_t size() const { return View().size(); }
  bool empty() const { return View().empty(); }
  const THtmlPaintItem& operator[](size_t AIndex) const { return View()[AIndex]; }
  TList::const_iterator begin() const { return View().begin(); }
  TList::const_iterator end() const { return View().end(); }
  const THtmlPaintItem* data() const { return View().data(); }
  void clear() {
    FShared.reset();
    TList().swap(FOwn);
    ++FGeneration;
  }

 private:
  std::shared_ptr<const TList> FShared;
  TList FOwn;
  uint64_t FGeneration = 1;
};

struct THtmlSceneStructure {
  // Inputs: the layout blocks, the laid-out kernel over them and the ordered paint items.
  std::vector<THtmlLayoutBlock> Blocks;
  std::shared_ptr<const THtmlLayoutKernel> LayoutKernel;  // null: no kernel
  THtmlStructureItems Items;

  std::vector<int32_t> ItemRootFragmentIndexes;
  std::vector<THtmlLayoutFragment> LayoutFragments;
  std::vector<THtmlLayoutObject> LayoutObjects;
  THtmlFragmentTree FragmentTreeNodes;
  // The tree nodes' bounds once a partial refresh edits fragments or nodes; empty while every
  // node's bounds are its fragment's as built (a deep page then holds none).
  std::vector<TRectF> FragmentTreeNodeBounds;
  // The layout object of each item (a fragment's is its item's).
  std::vector<int32_t> ItemLayoutObjectIndexes;
  std::vector<THtmlClipPropertyNode> ClipNodes;
  std::vector<THtmlEffectPropertyNode> EffectNodes;
  std::vector<THtmlTransformPropertyNode> TransformNodes;
  std::vector<THtmlPaintChunk> PaintChunks;
  std::vector<THtmlStackingContext> StackingContexts;
  std::vector<THtmlPaintLayer> PaintLayers;
  std::vector<THtmlDocumentDirtyFlags> DirtyFragmentFlags;
  std::vector<THtmlDocumentDirtyFlags> DirtyLayoutObjectFlags;
  std::vector<THtmlDocumentDirtyFlags> DirtyFragmentTreeNodeFlags;
  std::vector<THtmlDocumentDirtyFlags> DirtyPaintChunkFlags;
  std::vector<THtmlDocumentDirtyFlags> DirtyContextFlags;
  std::vector<THtmlDocumentDirtyFlags> DirtyPaintLayerFlags;
  // The items' generation the layers' bounds were last widened to (0: not since the last pass).
  uint64_t LayersWidenedAt = 0;
  // The items' visual bounds of the top-level layers with many items, in layer order, taken when
  // the layers are widened and valid while LayersWidenedAt holds: painting a band of a long layer
  // finds its items by two binary searches instead of measuring every item of the layer.
  struct TLayerItemBounds {
    int32_t Layer = -1;
    std::vector<TRectF> Bounds;
    std::vector<float> MostBottomUpTo, LeastTopFrom;  // running over the items, each way
  };
  std::vector<TLayerItemBounds> LayerItemBounds;  // ascending by layer
  // By layer, taken with the widened bounds: a plain top-level layer whose blocks' boxes paint in
  // a pass before all content, because an inline fill reaches out of its line box here or into
  // this layer from an earlier one.
  std::vector<uint8_t> LayerBoxesFirst;
  // Milliseconds of the stages of the last pass that built layers.
  std::string LastPaintLayersTrace;
  // The innermost property node of each fragment and the nodes by (parent, fragment), so that a
  // deep chain of ancestors is walked once. Valid while the trees and fragments stay as built;
  // whoever edits fragments in place calls ResetPropertyNodeMemos.
  std::vector<int32_t> ClipNodeMemo, EffectNodeMemo, TransformNodeMemo;
  std::unordered_map<uint64_t, int32_t> ClipNodeLookup, EffectNodeLookup, TransformNodeLookup;
};

// Layout kernel, fragments, objects and the fragment tree.
void RebuildLayoutKernel(THtmlSceneStructure& S, float AWidth);
void BuildLayoutFragments(THtmlSceneStructure& S, bool AStructureOnly);
void BuildLayoutObjectsAndFragmentTree(THtmlSceneStructure& S);
int32_t FragmentLayoutObjectIndex(const THtmlSceneStructure& S, int32_t AFragmentIndex);
int32_t FragmentTreeNodeIndex(const THtmlSceneStructure& S, int32_t AFragmentIndex);
// The parent node of a tree node: its fragment's parent when that comes before it, else -1.
int32_t FragmentTreeNodeParent(const THtmlSceneStructure& S, int32_t ANodeIndex);
TRectF FragmentTreeNodeBoundsOf(const THtmlSceneStructure& S, int32_t ANodeIndex);
// Takes every node's bounds apart from its fragment's, before either is edited in place.
void HoldFragmentTreeNodeBounds(THtmlSceneStructure& S);
// Resize to the structure's length; surviving entries keep their flags, new ones are empty.
void SyncDirtyFragmentFlags(THtmlSceneStructure& S);
void ClearDirtyFragmentFlags(THtmlSceneStructure& S);
void SyncDirtyStructureFlags(THtmlSceneStructure& S);
void ClearDirtyStructureFlags(THtmlSceneStructure& S);

// Property trees. Nodes are shared by fragments with the same contributing ancestors; node 0 of
// each tree is the root that contributes nothing.
void EnsureRootPropertyNodes(THtmlSceneStructure& S);
void ResetPropertyNodeMemos(THtmlSceneStructure& S);
// Frees the memos but keeps the nodes by (parent, fragment), so that a later ask finds the same
// nodes: the pass's memos would hold 12 B a fragment for as long as the page is shown.
void DropPropertyNodeMemos(THtmlSceneStructure& S);
TRectF FragmentClipRect(const THtmlSceneStructure& S, int32_t AFragmentIndex);
// The intersection of the clips of the fragment and its ancestors, innermost first in the list;
// false (and an empty list) when nothing clips or the clips do not overlap.
bool CollectFragmentClipChain(const THtmlSceneStructure& S, int32_t AFragmentIndex, TRectF& AClipRect,
                              std::vector<int32_t>& AFragmentIndexes);
int32_t EnsureClipNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex);
int32_t EnsureEffectNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex);
int32_t EnsureTransformNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex);
bool TryGetClipNodeRect(const THtmlSceneStructure& S, int32_t ANodeIndex, TRectF& ARect);
float EffectNodeCombinedOpacity(const THtmlSceneStructure& S, int32_t ANodeIndex);
float EffectNodeLocalOpacity(const THtmlSceneStructure& S, int32_t ANodeIndex);
float EffectNodeLocalBlur(const THtmlSceneStructure& S, int32_t ANodeIndex);
float EffectNodeLocalBrightness(const THtmlSceneStructure& S, int32_t ANodeIndex);
float EffectNodeLocalGrayscale(const THtmlSceneStructure& S, int32_t ANodeIndex);
TMatrix TransformNodeCombinedMatrix(const THtmlSceneStructure& S, int32_t ANodeIndex);
// A node's combined values relative to a parent node's (either may be missing).
float RelativeEffectOpacity(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode);
float RelativeEffectBlur(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode);
float RelativeEffectBrightness(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode);
float RelativeEffectGrayscale(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode);
TMatrix RelativeTransformMatrix(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode);
TPointF RelativeTransformTranslation(const TMatrix& ARelative);
TPointF RelativeTransformScale(const TMatrix& ARelative);
float RelativeTransformRotation(const TMatrix& ARelative);

// Paint chunks and stacking contexts.
int32_t PositionedZOrderClass(THtmlPositionKind APositionKind, int32_t AZIndex);
void BuildPaintChunks(THtmlSceneStructure& S);
void BuildStackingContexts(THtmlSceneStructure& S);
int32_t PaintChunkRootFragment(const THtmlSceneStructure& S, int32_t AChunkIndex);

// The whole structure pass over Items (which must be in paint order); nothing when there are no
// items or no chunks, and then the trace keeps its text.
void BuildPaintLayers(THtmlSceneStructure& S, bool AStructureOnly);
// Frees the layer bitmaps and empties every structure array (not the inputs).
void ClearPaintLayers(THtmlSceneStructure& S);
void MarkPaintLayersDirty(THtmlSceneStructure& S);
void MarkPaintLayerChainDirty(THtmlSceneStructure& S, int32_t ALayerIndex);
// Whether node a paints after node b inside one stacking context.
bool StackingPaintNodeComesAfter(const THtmlStackingPaintNode& A, const THtmlStackingPaintNode& B);

// The heap the structure holds: its own copy of the items (none while it shares the scene's) and
// every array it built, with the lists and texts inside their records (not the shared kernel, nor
// the layers' bitmaps).
int64_t SceneStructureBytes(const THtmlSceneStructure& S);

// Points the dump's views at the structure's arrays (the caller fills the document fields).
void FillSceneDumpStructure(const THtmlSceneStructure& S, THtmlSceneDumpSource& ASource);
