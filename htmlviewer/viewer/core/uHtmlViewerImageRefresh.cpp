/*
 * Decides whether an arrived image calls for nothing, a repaint or a layout, and carries that
 * decision through the scene as dirty flags. Loaded keys mark layers and the fragment subtrees of
 * their items; PropagateDirtyFragmentFlags then takes the fragment flags up through tree nodes,
 * layout objects, chunks, stacking contexts and layers. RepaintDirtyRootLayers comes last, since
 * it reads only the layer marks. The marking functions share the flag arrays of the scene
 * structure and only add flags, so repeating a mark is harmless.
 */
#include "htmlviewer/viewer/core/uHtmlViewerImageRefresh.h"

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

namespace zef::html::detail_imgrefresh {

template <class V>
bool InRange(int32_t AIndex, const V& AVector) {
  // Negative indexes fail here, which is how the parent walks below end at a root.
  return AIndex >= 0 && static_cast<size_t>(AIndex) < AVector.size();
}

void AddFlags(THtmlDocumentDirtyFlags& AEntry, THtmlDocumentDirtyFlags AFlags) { AEntry = AEntry + AFlags; }

// The product of two flag sets is their intersection: hddfLayout alone gives false, while
// kLayoutDirtyFlags gives true because it also holds the paint phases.
bool TouchesPaint(THtmlDocumentDirtyFlags AFlags) { return !(AFlags * kPaintPhaseDirtyFlags).Empty(); }

}  // namespace zef::html::detail_imgrefresh

using namespace zef::html::detail_imgrefresh;

// Tests that can demand a layout come first and return at once; the weaker repaint matches are
// gathered after them.
THtmlImageRefreshMode ImageRefreshModeForPaintItem(const THtmlPaintItem& AItem, const std::u16string& AKey) {
  if (IsBlankViewerText(AKey)) return hirmNone;
  // Both hints must be positive for the box to be settled: a width hint of 300 with a height hint
  // of 0 still needs a layout.
  if (!AItem.Image().ImageKey.empty() && SameViewerImageUrl(AItem.Image().ImageKey, AKey) &&
      !(AItem.Image().ImageWidthHint > 0 && AItem.Image().ImageHeightHint > 0))
    return hirmLayout;
  // An image inside a line of text asks for a layout whatever its size, as no hints are looked at
  // here.
  for (const THtmlTextLayoutToken& token : AItem.TextTokens)
    if (token.Kind == mlrImage && !token.Item().ImageKey.empty() && SameViewerImageUrl(token.Item().ImageKey, AKey))
      return hirmLayout;
  THtmlImageRefreshMode mode = hirmNone;
  for (const THtmlLayoutCell& cell : AItem.Table().CellItems) {
    mode = MaxImageRefreshMode(mode, LayoutCellImageRefreshMode(cell, AKey));
    if (mode == hirmLayout) return mode;
  }
  // Plain assignment cannot lower a layout result, because one has already returned above. A match
  // here has both size hints, so new pixels are enough.
  if (!AItem.Image().ImageKey.empty() && SameViewerImageUrl(AItem.Image().ImageKey, AKey)) mode = hirmRepaint;
  if (!AItem.Background().BackgroundImageKey.empty() && SameViewerImageUrl(AItem.Background().BackgroundImageKey, AKey))
    mode = hirmRepaint;
  for (const THtmlPaintTableRow& row : AItem.Table().TableRows)
    if (!row.BackgroundImageKey.empty() && SameViewerImageUrl(row.BackgroundImageKey, AKey)) mode = hirmRepaint;
  // Nested HTML whose image decides a box's size needs a layout too, not only a repaint.
  if (!AItem.Nested().NestedHtml.empty())
    mode = MaxImageRefreshMode(mode, HtmlImageRefreshMode(AItem.Nested().NestedHtml, AKey));
  return mode;
}

THtmlImageRefreshMode DocumentImageRefreshMode(const std::vector<THtmlPaintItem>& AItems, const std::u16string& AHtml,
                                              const std::u16string& AUrl, bool AAllowRemoteImages,
                                              bool AShowingSkeleton) {
  if (AShowingSkeleton || AHtml.empty() || IsBlankViewerText(AUrl)) return hirmNone;
  const std::u16string url = TrimViewerText(AUrl);
  THtmlImageRefreshMode mode = hirmNone;
  for (const THtmlPaintItem& item : AItems) {
    mode = MaxImageRefreshMode(mode, ImageRefreshModeForPaintItem(item, url));
    // Layout is the strongest answer, so neither the remaining items nor the HTML can change it.
    if (mode == hirmLayout) return mode;
  }
  if (IsRemoteImageUrl(url) && !AAllowRemoteImages) return mode;
  return MaxImageRefreshMode(mode, HtmlImageRefreshMode(AHtml, url));
}

bool AnyFragmentDirty(const THtmlSceneStructure& S, THtmlDocumentDirtyFlags AMask) {
  if (AMask.Empty()) return false;
  for (const THtmlDocumentDirtyFlags& f : S.DirtyFragmentFlags)
    if (!(f * AMask).Empty()) return true;
  return false;
}

// Every structure must have been built, and at least one fragment must carry a paint-phase flag; a
// paint flag on the document alone does not qualify. Style or layout on the document rules the
// partial path out.
bool CanUsePartialPaintUpdate(const THtmlSceneStructure& S, THtmlDocumentDirtyFlags ADocumentFlags) {
  return !S.Items.empty() && !S.LayoutFragments.empty() && !S.PaintChunks.empty() && !S.StackingContexts.empty() &&
         !S.PaintLayers.empty() && !ADocumentFlags.Contains(hddfStyle) && !ADocumentFlags.Contains(hddfLayout) &&
         AnyFragmentDirty(S, kPaintPhaseDirtyFlags);
}

void MarkFragmentSubtreeDirty(THtmlSceneStructure& S, int32_t AFragmentIndex, THtmlDocumentDirtyFlags AFlags) {
  SyncDirtyFragmentFlags(S);
  if (!InRange(AFragmentIndex, S.LayoutFragments)) return;
  const int32_t root = FragmentTreeNodeIndex(S, AFragmentIndex);
  // A fragment without a tree node has no subtree to walk, so it alone is marked.
  if (root < 0) {
    if (InRange(AFragmentIndex, S.DirtyFragmentFlags))
      AddFlags(S.DirtyFragmentFlags[static_cast<size_t>(AFragmentIndex)], AFlags);
    return;
  }
  // Each node is visited once: the tree has no cycles, and the walk stops after as many pops as
  // there are nodes in case a corrupted array had one.
  std::vector<int32_t> stack{root};
  size_t budget = S.FragmentTreeNodes.size();
  while (!stack.empty() && budget-- > 0) {
    const int32_t n = stack.back();
    stack.pop_back();
    if (!InRange(n, S.FragmentTreeNodes)) continue;
    // The node number indexes the fragment flags directly, so the walk relies on a node sharing
    // its fragment's number.
    if (InRange(n, S.DirtyFragmentFlags)) AddFlags(S.DirtyFragmentFlags[static_cast<size_t>(n)], AFlags);
    for (int32_t child : S.FragmentTreeNodes.Children(static_cast<size_t>(n))) stack.push_back(child);
  }
}

// Each layer takes the strongest refresh that any of its items needs for any of the keys, and is
// marked once with it.
void MarkLayersDirtyForLoadedImages(THtmlSceneStructure& S, const std::vector<std::u16string>& AKeys) {
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) {
    THtmlImageRefreshMode mode = hirmNone;
    for (int32_t c : S.PaintLayers[i].ItemIndexes) {
      if (!InRange(c, S.Items)) continue;
      for (const std::u16string& key : AKeys) {
        mode = MaxImageRefreshMode(mode, ImageRefreshModeForPaintItem(S.Items[static_cast<size_t>(c)], key));
        if (mode == hirmLayout) break;
      }
      // The break above leaves only the key loop; this one ends the item loop too.
      if (mode == hirmLayout) break;
    }
    if (mode == hirmNone) continue;
    MarkPaintLayerChainDirty(S, static_cast<int32_t>(i));
    const THtmlDocumentDirtyFlags flags = mode == hirmLayout ? kLayoutDirtyFlags : kRepaintDirtyFlags;
    // All items of the layer are marked, not just those showing the image: with one match among
    // five items, all five root fragments and their subtrees get the flags.
    for (int32_t c : S.PaintLayers[i].ItemIndexes)
      if (InRange(c, S.ItemRootFragmentIndexes))
        MarkFragmentSubtreeDirty(S, S.ItemRootFragmentIndexes[static_cast<size_t>(c)], flags);
  }
}

void MarkTreeNodeChainDirty(THtmlSceneStructure& S, int32_t ANodeIndex, THtmlDocumentDirtyFlags AFlags) {
  if (AFlags.Empty()) return;
  SyncDirtyStructureFlags(S);
  // A parent has a smaller index than its child, so the walk ends; the guard covers bad arrays.
  size_t guard = S.DirtyFragmentTreeNodeFlags.size() + 1;
  while (InRange(ANodeIndex, S.DirtyFragmentTreeNodeFlags) && InRange(ANodeIndex, S.FragmentTreeNodes) &&
         guard-- > 0) {
    AddFlags(S.DirtyFragmentTreeNodeFlags[static_cast<size_t>(ANodeIndex)], AFlags);
    ANodeIndex = FragmentTreeNodeParent(S, ANodeIndex);
  }
}

void MarkLayoutObjectChainDirty(THtmlSceneStructure& S, int32_t AObjectIndex, THtmlDocumentDirtyFlags AFlags) {
  if (AFlags.Empty()) return;
  SyncDirtyStructureFlags(S);
  // The guard bounds the walk if parent links form a loop: three objects allow at most four steps.
  size_t guard = S.DirtyLayoutObjectFlags.size() + 1;
  while (InRange(AObjectIndex, S.DirtyLayoutObjectFlags) && InRange(AObjectIndex, S.LayoutObjects) && guard-- > 0) {
    AddFlags(S.DirtyLayoutObjectFlags[static_cast<size_t>(AObjectIndex)], AFlags);
    AObjectIndex = S.LayoutObjects[static_cast<size_t>(AObjectIndex)].ParentIndex;
  }
}

void MarkPaintLayerFlagsDirty(THtmlSceneStructure& S, int32_t ALayerIndex, THtmlDocumentDirtyFlags AFlags) {
  if (AFlags.Empty()) return;
  SyncDirtyStructureFlags(S);
  size_t guard = S.DirtyPaintLayerFlags.size() + 1;
  while (InRange(ALayerIndex, S.DirtyPaintLayerFlags) && InRange(ALayerIndex, S.PaintLayers) && guard-- > 0) {
    AddFlags(S.DirtyPaintLayerFlags[static_cast<size_t>(ALayerIndex)], AFlags);
    THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
    // The layer's own mark concerns pixels only, so flags without a paint phase are recorded in
    // the array but leave it alone.
    if (TouchesPaint(AFlags)) layer.Dirty = true;
    // Going up to the root matters: RepaintDirtyRootLayers skips layers that have a parent, so a
    // change in a child shows only through its ancestors' marks.
    ALayerIndex = layer.ParentLayerIndex;
  }
}

// Marks the chunk, then its stacking context with all ancestors, then each layer drawn from the
// chunk with its ancestors. Every call scans all layers, so callers with many changes should merge
// their flags per chunk first.
void MarkPaintChunkDirty(THtmlSceneStructure& S, int32_t AChunkIndex, THtmlDocumentDirtyFlags AFlags) {
  if (AFlags.Empty()) return;
  SyncDirtyStructureFlags(S);
  if (!InRange(AChunkIndex, S.DirtyPaintChunkFlags) || !InRange(AChunkIndex, S.PaintChunks)) return;
  AddFlags(S.DirtyPaintChunkFlags[static_cast<size_t>(AChunkIndex)], AFlags);
  int32_t context = S.PaintChunks[static_cast<size_t>(AChunkIndex)].ContextIndex;
  size_t guard = S.DirtyContextFlags.size() + 1;
  while (InRange(context, S.DirtyContextFlags) && InRange(context, S.StackingContexts) && guard-- > 0) {
    AddFlags(S.DirtyContextFlags[static_cast<size_t>(context)], AFlags);
    context = S.StackingContexts[static_cast<size_t>(context)].ParentIndex;
  }
  for (size_t l = 0; l < S.PaintLayers.size(); ++l)
    if (S.PaintLayers[l].ChunkIndex == AChunkIndex) MarkPaintLayerFlagsDirty(S, static_cast<int32_t>(l), AFlags);
}

void PropagateDirtyFragmentFlags(THtmlSceneStructure& S) {
  SyncDirtyFragmentFlags(S);
  SyncDirtyStructureFlags(S);
  // The chunk of each fragment's root comes from one map of fragment to chunk, and each chunk is
  // marked once with the union of its flags, so many dirty fragments cost no chunk or layer scans
  // each (adding flags is an or, so the order does not matter).
  std::vector<int32_t> chunkOfFragment;
  std::vector<THtmlDocumentDirtyFlags> chunkFlags(S.PaintChunks.size());
  for (size_t i = 0; i < S.DirtyFragmentFlags.size(); ++i) {
    const THtmlDocumentDirtyFlags f = S.DirtyFragmentFlags[i];
    if (f.Empty()) continue;
    const int32_t fragment = static_cast<int32_t>(i);
    const int32_t node = FragmentTreeNodeIndex(S, fragment);
    if (node >= 0) MarkTreeNodeChainDirty(S, node, f);
    const int32_t object = FragmentLayoutObjectIndex(S, fragment);
    // Without a layout object there is no way to a chunk, so such a fragment marks only its tree
    // nodes.
    if (object < 0) continue;
    MarkLayoutObjectChainDirty(S, object, f);
    // The map is built at the first dirty fragment that needs it; a clean scene never pays for it.
    if (chunkOfFragment.empty()) {
      chunkOfFragment.assign(S.LayoutFragments.size(), -1);
      // Chunks are walked backwards so that the lowest index wins: for a fragment listed in chunks
      // 2 and 5, 5 is written first and 2 replaces it.
      for (size_t k = S.PaintChunks.size(); k-- > 0;)
        for (int32_t fi : S.PaintChunks[k].FragmentIndexes)
          if (InRange(fi, chunkOfFragment)) chunkOfFragment[static_cast<size_t>(fi)] = static_cast<int32_t>(k);
    }
    // The chunk is looked up by the object's root fragment, so a dirty inner fragment reaches it
    // even if the chunk lists only the root.
    const int32_t root = S.LayoutObjects[static_cast<size_t>(object)].RootFragmentIndex;
    const int32_t chunk = InRange(root, chunkOfFragment) ? chunkOfFragment[static_cast<size_t>(root)] : -1;
    if (chunk >= 0) AddFlags(chunkFlags[static_cast<size_t>(chunk)], f);
  }
  for (size_t k = 0; k < chunkFlags.size(); ++k)
    if (!chunkFlags[k].Empty()) MarkPaintChunkDirty(S, static_cast<int32_t>(k), chunkFlags[k]);
}

void RepaintDirtyRootLayers(THtmlSceneStructure& S, THtmlLayerPainter& APainter) {
  if (S.PaintLayers.empty()) return;
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) {
    THtmlPaintLayer& layer = S.PaintLayers[i];
    if (layer.ParentLayerIndex >= 0) continue;
    // Nothing here resizes the flag array, so it may be shorter than the layers; a layer beyond
    // its end is judged by its own mark.
    const bool flagged = i < S.DirtyPaintLayerFlags.size() && !S.DirtyPaintLayerFlags[i].Empty();
    if (!layer.Dirty && !flagged) continue;
    if (APainter.LayerNeedsBitmap(static_cast<int32_t>(i)))
      APainter.EnsureLayerBitmap(static_cast<int32_t>(i));
    else
      layer.Bitmap.reset();
  }
}
