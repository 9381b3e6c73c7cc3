// Paint chunks, the stacking-context tree, the paint layers made from it, and the structure pass.
#include <algorithm>
#include <chrono>
#include <optional>
#include <cmath>
#include <cstdio>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

namespace zef::html::detail_paint_chunks {

// The index -1 stands for "none" all through this code, so parents, owners and roots can be passed
// here unchecked. Some callers pass a position in place of a size, to ask whether a parent comes
// before its child.
bool ValidAt(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

// The first fragment up from AFragment that owns a context other than the root; 0 when none.
int32_t NearestStackingContextOfFragment(const THtmlSceneStructure& S, const std::vector<int32_t>& AFragmentContext,
                                         int32_t AFragment) {
  // Two guards end the walk on a broken tree: the step count, and the stop at a parent that does
  // not come before its child. Either way the answer falls back to the root context, 0.
  size_t steps = 0;
  while (ValidAt(AFragment, S.LayoutFragments.size()) && steps++ <= S.LayoutFragments.size()) {
    const int32_t c = AFragmentContext[static_cast<size_t>(AFragment)];
    if (c > 0) return c;
    const int32_t parent = S.LayoutFragments[static_cast<size_t>(AFragment)].ParentIndex;
    if (parent >= AFragment) break;
    AFragment = parent;
  }
  return 0;
}

// Decides whether a context is drawn as one picture before it joins its parent. The root context
// does not qualify. A transform alone is no reason either: the layers under such a context then
// carry it in their own relative matrix. HasClipRect must be filled in already, which
// BuildStackingContexts does.
bool ContextNeedsGroupLayer(const THtmlSceneStructure& S, int32_t C) {
  if (C <= 0 || !ValidAt(C, S.StackingContexts.size())) return false;
  const THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(C)];
  if (ctx.HasClipRect) return true;
  if (ValidAt(ctx.OwnerFragmentIndex, S.LayoutFragments.size())) {
    const THtmlLayoutFragment& owner = S.LayoutFragments[static_cast<size_t>(ctx.OwnerFragmentIndex)];
    // Rounded corners are cut from a finished bitmap, so the owner's clipped content has to be
    // gathered in one. The 0.01 threshold is the same as in SetRoundingFrom; the two must agree,
    // or a group would be made with no rounding to apply.
    if (owner.Effects().IsolationIsolate || (owner.OverflowHidden && owner.CornerRadius() > 0.01f)) return true;
  }
  const int32_t e = ctx.EffectNodeIndex;
  // The tolerances swallow float noise: an opacity of 0.9995 is 0.0005 from 1 and makes no group,
  // while 0.99 does.
  return std::fabs(EffectNodeLocalOpacity(S, e) - 1) > 0.001f || EffectNodeLocalBlur(S, e) > 0.01f ||
         std::fabs(EffectNodeLocalBrightness(S, e) - 1) > 0.001f || EffectNodeLocalGrayscale(S, e) > 0.001f;
}

// L's effect and transform node indexes must be set before this call. The values are measured from
// the nodes of the enclosing group, because that group's own opacity, filters and matrix are
// applied when the group itself is composited; absolute values here would apply them twice.
void SetRelativeValues(const THtmlSceneStructure& S, THtmlPaintLayer& L, int32_t AParentEffect,
                       int32_t AParentTransform) {
  L.CompositeOpacity = RelativeEffectOpacity(S, L.EffectNodeIndex, AParentEffect);
  L.LocalBlurPx = RelativeEffectBlur(S, L.EffectNodeIndex, AParentEffect);
  L.LocalBrightness = RelativeEffectBrightness(S, L.EffectNodeIndex, AParentEffect);
  L.LocalGrayscale = RelativeEffectGrayscale(S, L.EffectNodeIndex, AParentEffect);
  L.RelativeTransformMatrix = RelativeTransformMatrix(S, L.TransformNodeIndex, AParentTransform);
  // The same transform split into parts. The layer painter composites with the matrix, so the
  // parts must be derived from it and not changed on their own.
  const TPointF t = RelativeTransformTranslation(L.RelativeTransformMatrix);
  const TPointF sc = RelativeTransformScale(L.RelativeTransformMatrix);
  L.RelativeTransformX = t.X;
  L.RelativeTransformY = t.Y;
  L.RelativeScaleX = sc.X;
  L.RelativeScaleY = sc.Y;
  L.RelativeRotationDeg = RelativeTransformRotation(L.RelativeTransformMatrix);
}

// Without a valid fragment the layer keeps its default rounding. The radius is stored even when
// nothing clips; HasRoundedClip is what tells the painter to cut the corners, and it needs hidden
// overflow as well.
void SetRoundingFrom(const THtmlSceneStructure& S, int32_t AFragment, THtmlPaintLayer& L) {
  if (!ValidAt(AFragment, S.LayoutFragments.size())) return;
  const THtmlLayoutFragment& f = S.LayoutFragments[static_cast<size_t>(AFragment)];
  L.CornerRadius = std::max(0.0f, f.CornerRadius());
  L.HasRoundedClip = f.OverflowHidden && f.CornerRadius() > 0.01f;
}

// The one place where layers are added and linked. A parent is already in the array when its child
// is appended, so a child's index is higher than its parent's; the painter relies on that (it
// skips children with c <= L) to end its recursion. A parent of -1 makes a top-level layer.
int32_t AppendLayer(THtmlSceneStructure& S, THtmlPaintLayer&& L, int32_t AParentLayer) {
  L.ParentLayerIndex = AParentLayer;
  S.PaintLayers.push_back(std::move(L));
  const auto index = static_cast<int32_t>(S.PaintLayers.size() - 1);
  if (ValidAt(AParentLayer, S.PaintLayers.size()))
    S.PaintLayers[static_cast<size_t>(AParentLayer)].ChildLayerIndexes.push_back(index);
  return index;
}

// C must be a valid context index, as it is used unchecked. E and T are the effect and transform
// nodes of the layer above. The group has no chunk of its own (-1): it shows what its child layers
// draw.
int32_t AddGroupPaintLayer(THtmlSceneStructure& S, int32_t C, int32_t AParentLayer, int32_t E, int32_t T) {
  const THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(C)];
  THtmlPaintLayer L;
  L.ContextIndex = L.OwnedContextIndex = C;
  L.ChunkIndex = -1;
  L.ClipNodeIndex = ctx.ClipNodeIndex;
  L.EffectNodeIndex = ctx.EffectNodeIndex;
  L.TransformNodeIndex = ctx.TransformNodeIndex;
  // A first value. BuildContextPaintLayers widens it once the group's child layers are known.
  L.Bounds = ctx.Bounds;
  // A clip that holds the whole context, within a tolerance of 0.5, cuts nothing and is left out,
  // which spares the painter the clipping.
  if (ctx.HasClipRect && !RectContainsRect(ctx.ClipRect, ctx.Bounds, 0.5f)) {
    L.HasClipRect = true;
    L.ClipRect = ctx.ClipRect;
    L.ClipFragmentIndexes = ctx.ClipFragmentIndexes;
  }
  L.IsStackingContext = L.IsGroupLayer = true;
  SetRelativeValues(S, L, E, T);
  SetRoundingFrom(S, ctx.OwnerFragmentIndex, L);
  if (ctx.OwnerFragmentIndex >= 0) L.FragmentIndexes = {ctx.OwnerFragmentIndex};
  return AppendLayer(S, std::move(L), AParentLayer);
}

// Whether a fragment or one of its ancestors in the fragment tree clips, for every fragment in one
// pass (a parent node comes before its child): a chunk under no clip need not walk its ancestors.
std::vector<bool> FragmentsUnderAClip(const THtmlSceneStructure& S) {
  // Both arrays are read at the same index, so the shorter one sets the range. A fragment past it
  // has no entry, and AddChunkPaintLayer then walks its ancestors.
  const size_t n = std::min(S.LayoutFragments.size(), S.FragmentTreeNodes.size());
  std::vector<bool> under(n, false);
  for (size_t f = 0; f < n; ++f) {
    const THtmlLayoutFragment& frag = S.LayoutFragments[f];
    const int32_t parent = FragmentTreeNodeParent(S, static_cast<int32_t>(f));
    // False is a promise that no clip applies, while true merely asks for the walk. A parent that
    // comes at or after its child has no answer yet, so the child is marked true to stay on the
    // correct side.
    under[f] = frag.OverflowHidden || frag.HasLocalClipRect() ||
               (ValidAt(parent, n) && (static_cast<size_t>(parent) >= f || under[static_cast<size_t>(parent)]));
  }
  return under;
}

// K is the chunk, C the context it paints in, E and T the effect and transform nodes of the
// enclosing group. An invalid chunk index adds no layer.
void AddChunkPaintLayer(THtmlSceneStructure& S, const std::vector<bool>& AUnderAClip, int32_t K, int32_t C,
                        int32_t AParentLayer, int32_t E, int32_t T) {
  if (!ValidAt(K, S.PaintChunks.size())) return;
  const THtmlPaintChunk& chunk = S.PaintChunks[static_cast<size_t>(K)];
  THtmlPaintLayer L;
  L.ContextIndex = C;
  L.ChunkIndex = K;
  L.ItemIndexes = chunk.ItemIndexes;
  L.FragmentIndexes = chunk.FragmentIndexes;
  // The chunk's bounds hold where its items end up; the layer's bitmap is drawn before the
  // transform, so it must also hold where they start, or a moved box loses what it moved away from.
  L.Bounds = chunk.Bounds;
  for (int32_t i : chunk.ItemIndexes)
    if (ValidAt(i, S.Items.size()) && S.Items[static_cast<size_t>(i)].Effects().HasTransform) {
      // Works on a copy, so the scene's item keeps its transform. For a box at x 0 to 100 that is
      // moved right by 300, the chunk's bounds give 300 to 400 and the flat copy 0 to 100, so the
      // layer covers 0 to 400.
      THtmlPaintItem flat = S.Items[static_cast<size_t>(i)];
      THtmlTransformFilterFields still = flat.Effects();
      still.HasTransform = false;
      flat.SetEffects(still);
      L.Bounds = UnionSceneRects(L.Bounds, PaintItemVisualBounds(flat));
    }
  L.IsStackingContext = chunk.IsStackingContext;
  const int32_t r = PaintChunkRootFragment(S, K);
  // With no fragment to ask, the layer takes the root clip node and the nodes of its parent. Its
  // relative values are then measured from a node to itself, so it adds no effect or transform.
  if (r < 0) {
    L.ClipNodeIndex = 0;
    L.EffectNodeIndex = E;
    L.TransformNodeIndex = T;
  } else {
    L.ClipNodeIndex = EnsureClipNodeForFragment(S, r);
    L.EffectNodeIndex = EnsureEffectNodeForFragment(S, r);
    L.TransformNodeIndex = EnsureTransformNodeForFragment(S, r);
  }
  SetRelativeValues(S, L, E, T);
  SetRoundingFrom(S, r, L);
  TRectF clip;
  std::vector<int32_t> chain;
  // A root fragment outside the table, -1 included, counts as possibly clipped. The cheap flag is
  // tested first, so the ancestor walk runs just where a clip can exist.
  const bool mayClip = !ValidAt(r, AUnderAClip.size()) || AUnderAClip[static_cast<size_t>(r)];
  // The clip is compared with L.Bounds, which were widened above for moved items, and not with the
  // chunk's narrower bounds.
  if (mayClip && CollectFragmentClipChain(S, r, clip, chain) && !RectContainsRect(clip, L.Bounds, 0.5f)) {
    L.HasClipRect = true;
    L.ClipRect = clip;
    L.ClipFragmentIndexes = std::move(chain);
  }
  AppendLayer(S, std::move(L), AParentLayer);
}

// Lists what paints inside a context, in paint order: its plain chunks and its child contexts. The
// chunk that created the context is not among them, as BuildStackingContexts leaves it out of
// ChunkIndexes; the caller paints it before these nodes.
std::vector<THtmlStackingPaintNode> BuildStackingPaintNodes(const THtmlSceneStructure& S, int32_t C) {
  const THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(C)];
  std::vector<THtmlStackingPaintNode> nodes;
  nodes.reserve(ctx.ChunkIndexes.size() + ctx.ChildContextIndexes.size());
  for (int32_t k : ctx.ChunkIndexes) {
    if (!ValidAt(k, S.PaintChunks.size())) continue;
    const THtmlPaintChunk& chunk = S.PaintChunks[static_cast<size_t>(k)];
    nodes.push_back({spnkChunk, k, StackingPhaseForChunk(chunk), chunk.PaintOrder, chunk.ZIndex});
  }
  for (int32_t c : ctx.ChildContextIndexes) {
    if (!ValidAt(c, S.StackingContexts.size())) continue;
    const THtmlStackingContext& child = S.StackingContexts[static_cast<size_t>(c)];
    nodes.push_back({spnkContext, c, child.Phase, child.PaintOrder, child.ZIndex});
  }
  // Stable: nodes equal in phase, z-index and paint order keep their list order.
  std::stable_sort(nodes.begin(), nodes.end(), [](const THtmlStackingPaintNode& a, const THtmlStackingPaintNode& b) {
    // The arguments are swapped on purpose: a goes first when b comes after a. Equal nodes give
    // false both ways, which the sort requires of its comparison.
    return StackingPaintNodeComesAfter(b, a);
  });
  return nodes;
}

// Contexts nest at most as deep as the fragment tree; an explicit stack keeps deep nesting off
// the call stack.
void BuildContextPaintLayers(THtmlSceneStructure& S) {
  // One context in progress. ParentLayer, Effect and Transform start as the values of the
  // enclosing layer and are replaced by the context's own if it gets a group layer, so that what
  // follows hangs under the group.
  struct TFrame {
    int32_t Context, ParentLayer, Effect, Transform;
    int32_t Group = -1;
    std::vector<THtmlStackingPaintNode> Nodes;
    size_t Next = 0;
    bool Started = false;
  };
  // A layer per chunk and at most one group layer per context: sized once, so that a deep page
  // does not hold the layers twice while the array grows.
  S.PaintLayers.reserve(S.PaintChunks.size() + S.StackingContexts.size());
  const std::vector<bool> underAClip = FragmentsUnderAClip(S);
  std::vector<TFrame> stack;
  // Starts at the root context with no parent layer and with node 0, the root, for both effect and
  // transform.
  stack.push_back({0, -1, 0, 0});
  while (!stack.empty()) {
    TFrame& fr = stack.back();
    const int32_t C = fr.Context;
    if (!fr.Started) {
      // A frame is seen again after each of its nodes; the flag keeps the group layer, the own
      // chunk and the node list from being made twice.
      fr.Started = true;
      if (!ValidAt(C, S.StackingContexts.size())) {
        stack.pop_back();
        continue;
      }
      // Once the group exists, layers below it attach to it and are measured from its nodes. An
      // owner with opacity 0.5 has it on the group, and its own chunk, which shares that effect
      // node, adds nothing to it.
      if (ContextNeedsGroupLayer(S, C)) {
        fr.Group = AddGroupPaintLayer(S, C, fr.ParentLayer, fr.Effect, fr.Transform);
        fr.ParentLayer = fr.Group;
        fr.Effect = S.StackingContexts[static_cast<size_t>(C)].EffectNodeIndex;
        fr.Transform = S.StackingContexts[static_cast<size_t>(C)].TransformNodeIndex;
      }
      // The owner's own chunk goes in before the sorted nodes, so the box's background lies below
      // even its children with a negative z-index.
      const int32_t own = S.StackingContexts[static_cast<size_t>(C)].ChunkIndex;
      if (own >= 0) AddChunkPaintLayer(S, underAClip, own, C, fr.ParentLayer, fr.Effect, fr.Transform);
      fr.Nodes = BuildStackingPaintNodes(S, C);
    }
    if (fr.Next < fr.Nodes.size()) {
      // The node is copied and Next moved on before anything is pushed, so the frame resumes at
      // the following node when the child is done.
      const THtmlStackingPaintNode node = fr.Nodes[fr.Next++];
      if (node.Kind == spnkChunk) {
        AddChunkPaintLayer(S, underAClip, node.Index, C, fr.ParentLayer, fr.Effect, fr.Transform);
      } else if (node.Index > C && stack.size() <= S.StackingContexts.size()) {
        // Children come after their parents, so the descent ends.
        TFrame child{node.Index, fr.ParentLayer, fr.Effect, fr.Transform};
        // The push may move the frames in memory, which leaves fr dangling. The child is therefore
        // filled from fr beforehand, and the loop restarts without touching fr again.
        stack.push_back(std::move(child));
      }
      continue;
    }
    // Reached when all nodes are done. Nested groups were popped earlier and have their final
    // bounds, so one look at the direct children is enough. Their bounds are taken through their
    // relative matrix, as that is where they show up in this group.
    if (fr.Group >= 0) {
      THtmlPaintLayer& g = S.PaintLayers[static_cast<size_t>(fr.Group)];
      TRectF bounds = g.Bounds;
      for (int32_t c : g.ChildLayerIndexes) {
        const THtmlPaintLayer& child = S.PaintLayers[static_cast<size_t>(c)];
        bounds = UnionSceneRects(bounds, TransformRectBounds(child.Bounds, child.RelativeTransformMatrix));
      }
      if (g.LocalBlurPx > 0.01f) {
        // Blur spreads past the edge, so the bitmap needs room for it: a blur of 4 adds 8 on each
        // side.
        const float grow = 2 * g.LocalBlurPx;
        bounds = {bounds.Left - grow, bounds.Top - grow, bounds.Right + grow, bounds.Bottom + grow};
      }
      g.Bounds = bounds;
      TRectF clip;
      // Tested again because the bounds have grown since AddGroupPaintLayer: a clip that held the
      // context's first bounds may cut the wider ones.
      if (TryGetClipNodeRect(S, g.ClipNodeIndex, clip) && !RectContainsRect(clip, g.Bounds, 0.5f)) {
        g.HasClipRect = true;
        g.ClipRect = clip;
      }
    }
    stack.pop_back();
  }
}

// A box of the kernel that no item paints and that gives what is inside it nothing of its own: no
// clip, effect, transform, position or stacking. Content below such boxes has the clips, effects,
// transforms and stacking context of the box above them.
bool PassesPropertiesThrough(const THtmlLayoutFragment& F) {
  const THtmlSceneTransformFilterFields& E = F.Effects();
  // Each test stands for something a descendant could inherit or be ordered by. BuildPaintChunks
  // merges items across boxes that pass here, so a new inherited property needs a test here too,
  // or items with different values would end up in one chunk.
  return F.ItemIndex < 0 && !F.OverflowHidden && !F.HasLocalClipRect() && std::fabs(F.Opacity() - 1) <= 0.001f &&
         !E.HasTransform && !E.HasFilter && !E.IsolationIsolate && F.PositionKind == mpStatic && F.ZIndex() == 0;
}

// Moves AStart to the present, so successive calls time successive stages. Fractions are cut off:
// a stage of 0.9 ms counts as 0.
int64_t PaintStageElapsedMs(std::chrono::steady_clock::time_point& AStart) {
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - AStart).count();
  AStart = now;
  return static_cast<int64_t>(ms);
}

}  // namespace zef::html::detail_paint_chunks

using namespace zef::html::detail_paint_chunks;

// Gives 0 for a negative z-index, 1 for static boxes, 2 for positioned ones at zero and 3 for
// positioned ones above it. A static box with z-index 5 is still 1, a relative one is 3, and -1
// gives 0 for either.
int32_t PositionedZOrderClass(THtmlPositionKind APositionKind, int32_t AZIndex) {
  if (AZIndex < 0) return 0;
  if (APositionKind == mpStatic) return 1;
  return AZIndex != 0 ? 3 : 2;
}

// Walks the fragments in order and gathers neighbouring items into one chunk as long as they share
// stacking, z-index, kind and inherited properties. The layout fragments and layout objects must
// be built first. Contexts are assigned later, by BuildStackingContexts.
void BuildPaintChunks(THtmlSceneStructure& S) {
  S.PaintChunks.clear();
  struct TOpen {
    THtmlPaintChunk Chunk;
    int32_t ZClass = 0;
    int32_t ParentFragment = -1;
  };
  std::optional<TOpen> open;
  // The fragments known to lie under the open chunk's parent through boxes that pass everything
  // through (stamped with the chunk's number): an item below them paints under the same clips,
  // effects, transforms and context as the chunk's first one, so a nested plain list item shares
  // its ancestor's chunk instead of opening one a level. The walk up is bounded: past the bound
  // an item opens a chunk of its own, which is never wrong.
  constexpr int kMostStepsToTheOpenChunk = 8;
  // Stamps make starting a new chunk cheap: raising openSerial outdates all earlier marks without
  // clearing the array. Both begin at -1 and so match, which does no harm because liesUnderOpen is
  // asked just while a chunk is open, when the serial is 0 or more.
  std::vector<int32_t> underOpen(S.LayoutFragments.size(), -1);
  int32_t openSerial = -1;
  const auto liesUnderOpen = [&S, &underOpen, &openSerial](int32_t AParent) {
    int32_t path[kMostStepsToTheOpenChunk];
    int steps = 0;
    for (int32_t f = AParent; ValidAt(f, underOpen.size());) {
      if (underOpen[static_cast<size_t>(f)] == openSerial) {
        // Success marks the whole path, so the next item below any of these boxes is answered at
        // once. This is what keeps long nested lists cheap in spite of the short walk.
        for (int k = 0; k < steps; ++k) underOpen[static_cast<size_t>(path[k])] = openSerial;
        return true;
      }
      const THtmlLayoutFragment& frag = S.LayoutFragments[static_cast<size_t>(f)];
      // The stamp is looked at before the limit, so up to eight plain boxes may lie between the
      // item and a known fragment. A parent that does not come earlier ends the walk, which rules
      // out a cycle.
      if (steps == kMostStepsToTheOpenChunk || !PassesPropertiesThrough(frag) || frag.ParentIndex >= f) return false;
      path[steps++] = f;
      f = frag.ParentIndex;
    }
    return false;
  };
  // Does nothing when no chunk is open, so it can be called freely. The lists are trimmed because
  // chunks stay in the scene after the build.
  auto flush = [&S, &open] {
    if (!open) return;
    open->Chunk.ItemIndexes.shrink_to_fit();
    open->Chunk.FragmentIndexes.shrink_to_fit();
    S.PaintChunks.push_back(std::move(open->Chunk));
    open.reset();
  };
  for (size_t i = 0; i < S.LayoutFragments.size(); ++i) {
    const int32_t o = FragmentLayoutObjectIndex(S, static_cast<int32_t>(i));
    if (!ValidAt(o, S.LayoutObjects.size())) continue;
    const THtmlLayoutObject& obj = S.LayoutObjects[static_cast<size_t>(o)];
    // An object may have several fragments; it is taken at its root fragment so that its item
    // enters the chunks once. Objects without a valid item have nothing to paint.
    if (obj.RootFragmentIndex != static_cast<int32_t>(i) || !ValidAt(obj.ItemIndex, S.Items.size())) continue;
    const THtmlPaintItem& item = S.Items[static_cast<size_t>(obj.ItemIndex)];
    const int32_t root = obj.RootFragmentIndex;
    const int32_t parent = S.LayoutFragments[static_cast<size_t>(root)].ParentIndex;
    const int32_t zClass = PositionedZOrderClass(obj.PositionKind, obj.ZIndex());
    // Such an item stands alone: it does not join the open chunk, and the flush at the end of the
    // loop keeps later items from joining it.
    const bool boundary = ItemNeedsLayoutObject(item);
    const bool creates = ItemEstablishesStackingContext(item);
    const THtmlPaintChunkKind kind = PaintChunkKindForItem(item);
    // The z-index is compared besides the class, because items at 2 and 5 are both class 3 but
    // must be sorted apart, and a chunk is sorted as a whole.
    if (open && !boundary && open->Chunk.IsStackingContext == creates && open->ZClass == zClass &&
        open->Chunk.ZIndex == obj.ZIndex() && open->Chunk.Kind == kind &&
        (open->ParentFragment == parent || liesUnderOpen(parent))) {
      open->Chunk.ItemIndexes.push_back(obj.ItemIndex);
      if (root >= 0) open->Chunk.FragmentIndexes.push_back(root);
      open->Chunk.Bounds = UnionSceneRects(open->Chunk.Bounds, PaintItemVisualBounds(item));
      continue;
    }
    flush();
    TOpen next;
    next.Chunk.Kind = kind;
    next.Chunk.ItemIndexes = {obj.ItemIndex};
    if (root >= 0) next.Chunk.FragmentIndexes = {root};
    next.Chunk.Bounds = PaintItemVisualBounds(item);
    // The chunk's sorting values come from its first item. Later ones join with the same z-index,
    // and their place within the chunk is their order in ItemIndexes.
    next.Chunk.PaintOrder = obj.PaintOrder;
    next.Chunk.ZIndex = obj.ZIndex();
    next.Chunk.PositionKind = obj.PositionKind;
    next.Chunk.OverflowHidden = obj.OverflowHidden;
    next.Chunk.IsStackingContext = creates;
    next.Chunk.ContextIndex = -1;
    next.ZClass = zClass;
    next.ParentFragment = parent;
    open = std::move(next);
    // The serial goes up before the parent is stamped; in the other order the stamp would belong
    // to the previous chunk and liesUnderOpen would miss it.
    ++openSerial;
    if (ValidAt(parent, underOpen.size())) underOpen[static_cast<size_t>(parent)] = openSerial;
    if (boundary) flush();
  }
  // The last chunk is still open when the fragments run out.
  flush();
}

// The fragment that speaks for a chunk's clip, effect and transform: its first one, or else the
// root fragment of its first item. The result is -1 when neither is there, which callers treat as
// the root.
int32_t PaintChunkRootFragment(const THtmlSceneStructure& S, int32_t AChunkIndex) {
  if (!ValidAt(AChunkIndex, S.PaintChunks.size())) return -1;
  const THtmlPaintChunk& chunk = S.PaintChunks[static_cast<size_t>(AChunkIndex)];
  if (!chunk.FragmentIndexes.empty()) return chunk.FragmentIndexes.front();
  if (!chunk.ItemIndexes.empty()) {
    const int32_t item = chunk.ItemIndexes.front();
    if (ValidAt(item, S.Items.size()) && ValidAt(item, S.ItemRootFragmentIndexes.size()))
      return S.ItemRootFragmentIndexes[static_cast<size_t>(item)];
  }
  return -1;
}

// Builds the context tree from the chunks: first a context for each chunk that creates one, then
// the parent links, the plain chunks, the bounds from the leaves up, and last the clips and
// property nodes. Later steps read what earlier ones stored, so the order matters.
void BuildStackingContexts(THtmlSceneStructure& S) {
  S.StackingContexts.clear();
  S.ClipNodes.clear();
  S.EffectNodes.clear();
  S.TransformNodes.clear();
  ResetPropertyNodeMemos(S);
  // Without chunks not even the root context is made. BuildPaintLayers checks for this before it
  // makes layers.
  if (S.PaintChunks.empty()) return;
  // Must come before other nodes are made: the layer code takes node 0 for the root.
  EnsureRootPropertyNodes(S);
  std::vector<int32_t> fragmentContext(S.LayoutFragments.size(), -1);
  // The root context is always index 0, so a context number above 0 means one owned by a fragment,
  // and 0 doubles as the fallback for everything without an owner.
  S.StackingContexts.push_back(RootStackingContext());
  for (size_t i = 0; i < S.PaintChunks.size(); ++i) {
    THtmlPaintChunk& chunk = S.PaintChunks[i];
    chunk.ContextIndex = -1;
    if (!chunk.IsStackingContext) continue;
    THtmlStackingContext ctx;
    ctx.ChunkIndex = static_cast<int32_t>(i);
    ctx.OwnerFragmentIndex = PaintChunkRootFragment(S, static_cast<int32_t>(i));
    ctx.OwnerLayoutObjectIndex = FragmentLayoutObjectIndex(S, ctx.OwnerFragmentIndex);
    ctx.OwnerFragmentTreeNodeIndex = FragmentTreeNodeIndex(S, ctx.OwnerFragmentIndex);
    ctx.Bounds = chunk.Bounds;
    ctx.PaintOrder = chunk.PaintOrder;
    ctx.ZIndex = chunk.ZIndex;
    ctx.PositionKind = chunk.PositionKind;
    ctx.Phase = StackingPhaseForChunk(chunk);
    const auto j = static_cast<int32_t>(S.StackingContexts.size());
    S.StackingContexts.push_back(std::move(ctx));
    chunk.ContextIndex = j;
    const int32_t owner = S.StackingContexts.back().OwnerFragmentIndex;
    if (ValidAt(owner, fragmentContext.size())) fragmentContext[static_cast<size_t>(owner)] = j;
  }
  // The nearest context up from each fragment, in one pass (parents precede children): walking up
  // from every chunk cost a deep page the depth for each of its items.
  std::vector<int32_t> nearestContext(S.LayoutFragments.size(), 0);
  for (size_t f = 0; f < S.LayoutFragments.size(); ++f) {
    const int32_t parent = S.LayoutFragments[f].ParentIndex;
    // ValidAt(parent, f) asks whether the parent comes earlier and so has its answer. If not, the
    // bounded walk finds it; for a fragment without a parent that ends after one step.
    nearestContext[f] = fragmentContext[f] > 0 ? fragmentContext[f]
                        : ValidAt(parent, f)   ? nearestContext[static_cast<size_t>(parent)]
                                               : NearestStackingContextOfFragment(S, fragmentContext, static_cast<int32_t>(f));
  }
  const auto nearest = [&nearestContext](int32_t AFragment) {
    return ValidAt(AFragment, nearestContext.size()) ? nearestContext[static_cast<size_t>(AFragment)] : 0;
  };
  for (size_t j = 1; j < S.StackingContexts.size(); ++j) {
    const int32_t owner = S.StackingContexts[j].OwnerFragmentIndex;
    // The search starts at the owner's parent, since the owner itself would find its own context.
    // If fragment 7 owns context 3 and its parent 4 lies in context 1, context 3 becomes a child
    // of 1. Without an owner the root is the parent.
    const int32_t start = ValidAt(owner, S.LayoutFragments.size())
                              ? S.LayoutFragments[static_cast<size_t>(owner)].ParentIndex
                              : -1;
    const int32_t parent = nearest(start);
    S.StackingContexts[j].ParentIndex = parent;
    S.StackingContexts[static_cast<size_t>(parent)].ChildContextIndexes.push_back(static_cast<int32_t>(j));
  }
  for (size_t i = 0; i < S.PaintChunks.size(); ++i) {
    THtmlPaintChunk& chunk = S.PaintChunks[i];
    if (chunk.IsStackingContext) continue;
    const int32_t c = nearest(PaintChunkRootFragment(S, static_cast<int32_t>(i)));
    chunk.ContextIndex = c;
    THtmlStackingContext& ctx = S.StackingContexts[static_cast<size_t>(c)];
    ctx.ChunkIndexes.push_back(static_cast<int32_t>(i));
    // Plain chunks widen their context; chunks that create a context are already in its bounds
    // from the first loop.
    ctx.Bounds = UnionSceneRects(ctx.Bounds, chunk.Bounds);
  }
  // Deepest first, each context's bounds reach all its ancestors: in descending index a child
  // (always after its parent) has its final bounds before it passes them on, one step each.
  for (size_t j = S.StackingContexts.size() - 1; j >= 1; --j) {
    const int32_t parent = S.StackingContexts[j].ParentIndex;
    if (ValidAt(parent, S.StackingContexts.size()) && static_cast<size_t>(parent) < j)
      S.StackingContexts[static_cast<size_t>(parent)].Bounds =
          UnionSceneRects(S.StackingContexts[static_cast<size_t>(parent)].Bounds, S.StackingContexts[j].Bounds);
  }
  for (size_t j = 1; j < S.StackingContexts.size(); ++j) {
    THtmlStackingContext& ctx = S.StackingContexts[j];
    const int32_t owner = ctx.OwnerFragmentIndex;
    // Must be done before the layers are built, as a clip here is one of the reasons for a group
    // layer in ContextNeedsGroupLayer.
    ctx.HasClipRect = CollectFragmentClipChain(S, owner, ctx.ClipRect, ctx.ClipFragmentIndexes);
    const int32_t clip = EnsureClipNodeForFragment(S, owner);
    const int32_t effect = EnsureEffectNodeForFragment(S, owner);
    const int32_t transform = EnsureTransformNodeForFragment(S, owner);
    // The calls above may change S, so the context is looked up again before the node indexes are
    // written.
    THtmlStackingContext& again = S.StackingContexts[j];
    again.ClipNodeIndex = clip;
    again.EffectNodeIndex = effect;
    again.TransformNodeIndex = transform;
  }
  // The root has no chunk of its own to take its order from, so it borrows from its first plain
  // chunk or, failing that, its first child context.
  THtmlStackingContext& root = S.StackingContexts[0];
  if (!root.ChunkIndexes.empty()) {
    const THtmlPaintChunk& first = S.PaintChunks[static_cast<size_t>(root.ChunkIndexes.front())];
    root.PaintOrder = first.PaintOrder;
    root.ZIndex = first.ZIndex;
    root.PositionKind = first.PositionKind;
  } else if (!root.ChildContextIndexes.empty()) {
    const THtmlStackingContext& first = S.StackingContexts[static_cast<size_t>(root.ChildContextIndexes.front())];
    root.PaintOrder = first.PaintOrder;
    root.ZIndex = first.ZIndex;
    root.PositionKind = first.PositionKind;
  }
}

// Sorts by phase, then by z-index within the negative and positive phases, then by paint order. In
// the negative phase -1 comes after -5, so -5 is painted first. In the other phases a differing
// z-index is ignored.
bool StackingPaintNodeComesAfter(const THtmlStackingPaintNode& A, const THtmlStackingPaintNode& B) {
  if (A.Phase != B.Phase) return A.Phase > B.Phase;
  if ((A.Phase == mscpNegativeZ || A.Phase == mscpPositiveZ) && A.ZIndex != B.ZIndex) return A.ZIndex > B.ZIndex;
  return A.PaintOrder > B.PaintOrder;
}

// Runs the whole structure pass in its fixed order, in which each stage reads the result of the
// one before: fragments, layout objects, chunks, contexts, layers. AStructureOnly matters to the
// fragment stage alone. A scene without items ends with its layers cleared.
void BuildPaintLayers(THtmlSceneStructure& S, bool AStructureOnly) {
  auto start = std::chrono::steady_clock::now();
  ClearPaintLayers(S);
  SyncDirtyStructureFlags(S);
  ClearDirtyStructureFlags(S);
  if (S.Items.empty()) return;
  BuildLayoutFragments(S, AStructureOnly);
  const int64_t fragmentsMs = PaintStageElapsedMs(start);
  BuildLayoutObjectsAndFragmentTree(S);
  const int64_t objectsMs = PaintStageElapsedMs(start);
  BuildPaintChunks(S);
  const int64_t chunksMs = PaintStageElapsedMs(start);
  BuildStackingContexts(S);
  const int64_t contextsMs = PaintStageElapsedMs(start);
  if (S.PaintChunks.empty()) {
    // The memos serve this build alone and are dropped on both ways out once the contexts have
    // been built.
    DropPropertyNodeMemos(S);
    return;
  }
  start = std::chrono::steady_clock::now();
  BuildContextPaintLayers(S);
  // Not earlier: making the chunk layers still asks for clip, effect and transform nodes by
  // fragment.
  DropPropertyNodeMemos(S);
  const int64_t layersMs = PaintStageElapsedMs(start);
  SyncDirtyStructureFlags(S);
  ClearDirtyStructureFlags(S);
  // The labels and spaces take 45 characters and five 64-bit numbers at most 100, so with the
  // final zero 146 of the 160 are needed. Another figure calls for a larger array.
  char trace[160];
  std::snprintf(trace, sizeof trace, "fragments=%lld objects=%lld chunks=%lld contexts=%lld layers=%lld",
                static_cast<long long>(fragmentsMs), static_cast<long long>(objectsMs),
                static_cast<long long>(chunksMs), static_cast<long long>(contextsMs),
                static_cast<long long>(layersMs));
  S.LastPaintLayersTrace = trace;
}
