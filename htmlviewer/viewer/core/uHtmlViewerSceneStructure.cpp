/*
 * Builds the derived layers of a scene from its blocks and paint items: a flat list of layout
 * fragments, then one layout object per item, then the fragment tree. Links between them are
 * indexes into the scene's arrays, with -1 for none, so they hold only until the array they point
 * into is rebuilt. The order is therefore fixed: kernel, fragments, then objects and tree, each
 * step reading what the one before left in the scene. Fragments are laid down parents first, which
 * the later lookups rely on. The rest keeps the dirty flags in step with the arrays, empties them,
 * estimates their memory and hands views of them to the dump.
 */
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_structure {

// Rejects -1 as well as an index past the end, so callers can pass a link straight in without
// testing for "none" first. An empty array accepts no index.
bool ValidIndex(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

// Signatures are UTF-8; fragments keep text as UTF-16.
std::u16string ToU16(const std::string& AText) { return Utf8ToUtf16(AText); }

// Only images and table rows keep a kind of their own; the other structural kinds fold into
// containers, and the rest into blocks. The result lasts only for a fragment without an item,
// since ApplyPaintItemToFragment overwrites Kind.
THtmlLayoutFragmentKind KernelFragmentKind(THtmlNgFragmentKind AKind) {
  switch (AKind) {
    case mnfViewport: case mnfContainer: case mnfFlexContainer: case mnfFlexLine: case mnfFlexItem:
    case mnfGridContainer: case mnfGridItem: case mnfTableWrapper: case mnfTableSection: return mlfContainer;
    case mnfImage: return mlfImage;
    case mnfTableRow: return mlfTableRow;
    default: return mlfBlock;
  }
}

// Table rows and table groups share one object kind, so code that must tell them apart has to look
// at the item through ItemIndex.
THtmlLayoutObjectKind ObjectKindForItem(const THtmlPaintItem& AItem) {
  switch (AItem.Kind) {
    case mpiImage: return mloImage;
    case mpiTableRow:
    case mpiTableGroup: return mloTableRow;
    case mpiContainer: return mloContainer;
    default: return mloBlock;
  }
}

// The stored values stay in the ranges painting understands.
void ClampFragmentEffects(THtmlLayoutFragment& F) {
  if (F.RareRecord.Has()) {
    // With a NaN the comparisons inside clamp are false and the NaN comes through, which is why
    // the next line tests the result again. For other values -0.5 gives 0 and 1.5 gives 1.
    const float opacity = std::clamp(F.Opacity(), 0.0f, 1.0f);
    F.SetOpacity(opacity >= 0 ? opacity : 1);  // NaN: 1
  }
  // Written as a negation so that a NaN radius enters the branch too. There max returns its first
  // argument, 0, when the comparison with NaN fails; with the arguments swapped the NaN would
  // stay.
  if (F.RareRecord.Has() && !(F.CornerRadius() > 0)) {
    THtmlLayoutFragmentClip clip = F.RareRecord->Clip;
    clip.CornerRadius = std::max(0.0f, clip.CornerRadius);
    F.SetClip(clip);
  }
  if (!F.HasEffects()) return;
  THtmlSceneTransformFilterFields e = F.Effects();
  // A scale of 0 on either axis leaves a transform that has no inverse, so both pass through
  // NonZeroScale before they are stored. Brightness may exceed 1, up to 8, while grayscale is a
  // share from 0 to 1.
  e.TransformScaleX = NonZeroScale(e.TransformScaleX);
  e.TransformScaleY = NonZeroScale(e.TransformScaleY);
  e.FilterBlurPx = std::max(0.0f, e.FilterBlurPx);
  e.FilterBrightness = std::clamp(e.FilterBrightness, 0.0f, 8.0f);
  e.FilterGrayscale = std::clamp(e.FilterGrayscale, 0.0f, 1.0f);
  F.SetEffects(e);
}

void CopyTransformAndFilter(const THtmlTransformFilterFields& ASrc, THtmlLayoutFragment& F) { F.SetEffects(ASrc); }

// F.Bounds must be set before the call, because the clip-path insets are resolved against it. When
// the block also has an item, ApplyPaintItemToFragment runs afterwards and its values win.
void ApplyBlockStyleToFragment(const THtmlLayoutBlock& B, int32_t ABlockIndex, THtmlLayoutFragment& F) {
  F.PaintOrder = ABlockIndex;
  F.SetZIndex(B.Position->ZIndex);
  F.PositionKind = B.PositionKind;
  F.OverflowHidden = B.Effects->OverflowHidden;
  F.SetOpacity(B.Effects->Opacity);
  // Works on a copy of the clip: the radius and the resolved rectangle are both put into it, and
  // one SetClip near the end stores them together.
  THtmlLayoutFragmentClip clip = F.RareRecord->Clip;
  clip.CornerRadius = B.Rare->BorderRadius;
  CopyTransformAndFilter(*B.Effects, F);
  // The source is touched only when the block has meta text or a meta URL, so other block
  // fragments are not given a source for nothing.
  if (!B.Rare->MetaText.empty() || !B.Rare->MetaUrl.empty()) {
    THtmlLayoutFragmentSource source = F.Source();
    source.Text = B.Rare->MetaText;
    source.Url = B.Rare->MetaUrl;
    F.SetSource(std::move(source));
  }
  const THtmlBoxEffectFields& e = *B.Effects;
  clip.HasLocalClipRect = TryResolveClipPathInsetRect(
      F.Bounds, e.HasClipPathInset, e.ClipPathInsetTopIsPercent, e.ClipPathInsetRightIsPercent,
      e.ClipPathInsetBottomIsPercent, e.ClipPathInsetLeftIsPercent, clip.LocalClipRect, e.ClipPathInsetTop,
      e.ClipPathInsetRight, e.ClipPathInsetBottom, e.ClipPathInsetLeft);
  F.SetClip(clip);
  ClampFragmentEffects(F);
}

// The item's signature joins its root fragment later, built from its token signatures.
void ApplyPaintItemToFragment(const THtmlPaintItem& AItem, int32_t AItemIndex, THtmlLayoutFragment& F) {
  // Copies just the placement part of the item, so that the local clip can be adjusted before the
  // whole placement replaces the fragment's.
  THtmlSceneBoxPlacement placement = static_cast<const THtmlSceneBoxPlacement&>(AItem);
  // An item without a local clip keeps the one ApplyBlockStyleToFragment resolved from the block's
  // clip-path. Without this step SetPlacement would wipe it out.
  if (!AItem.HasLocalClipRect) {
    placement.HasLocalClipRect = F.HasLocalClipRect();
    placement.LocalClipRect = F.LocalClipRect();
  }
  F.SetPlacement(placement);
  F.SetEffects(AItem.Effects());
  ClampFragmentEffects(F);
  F.Kind = FragmentKindForItem(AItem);
  F.ItemIndex = AItemIndex;
  // Starts from an empty source, so any meta text or URL the block supplied is dropped in favour
  // of the item's own text and URL.
  THtmlLayoutFragmentSource source;
  source.HasTextBreakToken = AItem.HasTextBreakToken;
  source.SetTextBreakToken(AItem.TextBreakToken());
  source.Text = AItem.Text;
  source.Url = AItem.Url;
  F.SetSource(std::move(source));
  F.SetResumeSignature(THtmlResumeSignature());
}

// Takes order, z-index and position kind from the item but not its opacity, clip or effects; a
// caller that needs those sets them itself, as the table cells do. ARoot must be the index of a
// fragment already in the list, to keep parents ahead of children.
THtmlLayoutFragment ChildFragmentOf(const THtmlPaintItem& AItem, int32_t AItemIndex, int32_t ARoot,
                                    THtmlLayoutFragmentKind AKind, const TRectF& ABounds) {
  THtmlLayoutFragment f;
  f.Kind = AKind;
  f.ParentIndex = ARoot;
  f.ItemIndex = AItemIndex;
  f.Bounds = ABounds;
  f.PaintOrder = AItem.PaintOrder;
  f.SetZIndex(AItem.ZIndex);
  f.PositionKind = AItem.PositionKind;
  return f;
}

// A structure-only build leaves out the token fragments except for table rows and table groups.
// The capacity count and the filling loop in BuildLayoutFragments both ask here, so they agree on
// how many there will be.
bool WantsTokenFragments(const THtmlPaintItem& AItem, bool AStructureOnly) {
  return !AStructureOnly || AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup;
}

// Only the length is adjusted: flags at indexes that remain keep their values and added entries
// start empty. After a rebuild the old values describe other elements, hence the ClearFlags call
// that follows there.
template <typename TList>
void SyncFlags(std::vector<THtmlDocumentDirtyFlags>& AFlags, const TList& AStructure) {
  if (AFlags.size() != AStructure.size()) AFlags.resize(AStructure.size());
}

void ClearFlags(std::vector<THtmlDocumentDirtyFlags>& AFlags) {
  std::fill(AFlags.begin(), AFlags.end(), THtmlDocumentDirtyFlags());
}

// Children listed in ascending index: counted first, then each list sized once and filled.
template <typename TNode, typename TList, typename TParentOf>
void FillChildLists(std::vector<TNode>& ANodes, TList TNode::*AList, TParentOf AParentOf) {
  // For parents -1, 0, 0, 1 the counts are 2, 1, 0, 0, and the lists become {1, 2} for node 0 and
  // {3} for node 1. A node whose parent index is invalid appears in no list.
  std::vector<int32_t> counts(ANodes.size(), 0);
  for (size_t i = 0; i < ANodes.size(); ++i) {
    const int32_t p = AParentOf(ANodes[i]);
    if (ValidIndex(p, ANodes.size())) ++counts[static_cast<size_t>(p)];
  }
  for (size_t i = 0; i < ANodes.size(); ++i) {
    (ANodes[i].*AList).clear();
    (ANodes[i].*AList).reserve(static_cast<size_t>(counts[i]));
  }
  for (size_t i = 0; i < ANodes.size(); ++i) {
    const int32_t p = AParentOf(ANodes[i]);
    if (ValidIndex(p, ANodes.size())) (ANodes[static_cast<size_t>(p)].*AList).push_back(static_cast<int32_t>(i));
  }
}

}  // namespace zef::html::detail_structure

using namespace zef::html::detail_structure;

// The kernel is replaced as a whole and not edited, so another holder of the old pointer keeps a
// consistent one. Fragments built earlier still reflect the old kernel until BuildLayoutFragments
// runs again.
void RebuildLayoutKernel(THtmlSceneStructure& S, float AWidth) {
  if (S.Blocks.empty())
    S.LayoutKernel.reset();
  else
    S.LayoutKernel = std::make_shared<const THtmlLayoutKernel>(BuildHtmlLayoutKernel(S.Blocks, AWidth));
}

// Works in three passes: a fragment for each kernel fragment, one for each item that has no root
// yet, then the tokens, rows and cells of each item. That order puts parents before children,
// which BuildLayoutObjectsAndFragmentTree uses. AStructureOnly skips the item signatures and most
// token fragments.
void BuildLayoutFragments(THtmlSceneStructure& S, bool AStructureOnly) {
  static const THtmlLayoutKernel kEmptyKernel{};
  const THtmlLayoutKernel& kernel = S.LayoutKernel ? *S.LayoutKernel : kEmptyKernel;
  const size_t itemCount = S.Items.size(), blockCount = S.Blocks.size(), kernelCount = kernel.Fragments.size();
  // An upper bound, because an item that shares its block's kernel fragment is counted twice. With
  // 3 kernel fragments and 2 items, one of them sharing and one holding 4 wanted tokens, 9 places
  // are reserved and 8 used; shrink_to_fit asks for the rest back.
  size_t capacity = kernelCount + itemCount;
  for (const THtmlPaintItem& item : S.Items) {
    capacity += item.Table().TableRowRects.size() + item.Table().CellRects.size();
    if (WantsTokenFragments(item, AStructureOnly)) capacity += item.TextTokens.size();
  }
  std::vector<THtmlLayoutFragment>& out = S.LayoutFragments;
  out.clear();
  out.reserve(capacity);
  auto add = [&out](THtmlLayoutFragment&& F) {
    ClampFragmentEffects(F);
    out.push_back(std::move(F));
    return static_cast<int32_t>(out.size() - 1);
  };

  S.ItemRootFragmentIndexes.assign(itemCount, -1);
  // Of several items from one block only the first merges into the block's kernel fragment. If
  // items 4 and 5 both come from block 2, item 4 takes that fragment and item 5 gets its own in
  // the second pass, placed below it.
  std::vector<int32_t> firstItemOfBlock(blockCount, -1);
  for (size_t i = 0; i < itemCount; ++i) {
    const int32_t b = S.Items[i].SourceBlockIndex;
    if (ValidIndex(b, blockCount) && firstItemOfBlock[static_cast<size_t>(b)] < 0)
      firstItemOfBlock[static_cast<size_t>(b)] = static_cast<int32_t>(i);
  }
  std::vector<int32_t> kernelToFragment(kernelCount, -1);
  // (fragment, item) of every fragment that carries its item's signature.
  std::vector<std::pair<int32_t, int32_t>> signedFragments;
  // Left empty in a structure-only build, so each access has to stay behind a test of
  // AStructureOnly.
  std::vector<THtmlResumeSignature> itemSignatures(AStructureOnly ? 0 : itemCount);
  std::vector<std::string> tokenSignatures;

  for (size_t j = 0; j < kernelCount; ++j) {
    const THtmlNgFragment& k = kernel.Fragments[j];
    THtmlLayoutFragment f;
    f.Kind = KernelFragmentKind(k.Kind);
    // A kernel parent later in the kernel has no fragment yet: the fragment stays top-level.
    f.ParentIndex = ValidIndex(k.ParentIndex, kernelCount) ? kernelToFragment[static_cast<size_t>(k.ParentIndex)] : -1;
    f.Bounds = k.Bounds;
    int32_t owner = -1;
    if (ValidIndex(k.BlockIndex, blockCount)) {
      ApplyBlockStyleToFragment(S.Blocks[static_cast<size_t>(k.BlockIndex)], k.BlockIndex, f);
      owner = firstItemOfBlock[static_cast<size_t>(k.BlockIndex)];
      if (owner >= 0) ApplyPaintItemToFragment(S.Items[static_cast<size_t>(owner)], owner, f);
      // The current size is the index the fragment will get from the add below, so nothing may be
      // added to the list between this line and that call.
      if (owner >= 0) signedFragments.emplace_back(static_cast<int32_t>(out.size()), owner);
      // The bounds grow only now, after the block's clip-path has been resolved against the plain
      // kernel box. Widening them earlier would shift percentage insets.
      if (owner >= 0) f.Bounds = UnionSceneRects(f.Bounds, PaintItemVisualBounds(S.Items[static_cast<size_t>(owner)]));
    }
    const int32_t index = add(std::move(f));
    kernelToFragment[j] = index;
    // If several kernel fragments name the same block, each takes the item's style and signature,
    // but the last one becomes the item's root and receives its tokens, rows and cells.
    if (owner >= 0) S.ItemRootFragmentIndexes[static_cast<size_t>(owner)] = index;
  }

  for (size_t i = 0; i < itemCount; ++i) {
    if (S.ItemRootFragmentIndexes[i] >= 0) continue;
    const THtmlPaintItem& item = S.Items[i];
    THtmlLayoutFragment f;
    const int32_t b = item.SourceBlockIndex;
    // Hangs the item under the fragment of its block. An item with no valid block, or whose block
    // has no kernel fragment, stays top-level.
    if (ValidIndex(b, kernel.BlockToFragmentIndexes.size())) {
      const int32_t k = kernel.BlockToFragmentIndexes[static_cast<size_t>(b)];
      if (ValidIndex(k, kernelCount)) f.ParentIndex = kernelToFragment[static_cast<size_t>(k)];
    }
    ApplyPaintItemToFragment(item, static_cast<int32_t>(i), f);
    signedFragments.emplace_back(static_cast<int32_t>(out.size()), static_cast<int32_t>(i));
    f.Bounds = PaintItemVisualBounds(item);
    S.ItemRootFragmentIndexes[i] = add(std::move(f));
  }

  for (size_t i = 0; i < itemCount; ++i) {
    const int32_t r = S.ItemRootFragmentIndexes[i];
    if (!ValidIndex(r, out.size())) continue;
    const THtmlPaintItem& item = S.Items[i];
    const auto ii = static_cast<int32_t>(i);
    const bool tokenFragments = WantsTokenFragments(item, AStructureOnly);
    // The token signatures are built once per item and used twice: combined into the item's
    // signature, and stored one by one on the token fragments. The list is reused, so it must be
    // emptied for each item.
    tokenSignatures.clear();
    if (tokenFragments || !AStructureOnly)
      for (const THtmlTextLayoutToken& token : item.TextTokens) tokenSignatures.push_back(BuildTextTokenSignature(token));
    if (!AStructureOnly) itemSignatures[i] = ToU16(BuildPaintItemSignature(item, tokenSignatures));
    if (tokenFragments)
      for (size_t t = 0; t < item.TextTokens.size(); ++t) {
        const THtmlTextLayoutToken& token = item.TextTokens[t];
        THtmlLayoutFragment f = ChildFragmentOf(item, ii, r, mlfTextToken, token.Rect);
        THtmlLayoutFragmentSource source;
        SetTokenFragmentSource(source, token);
        f.SetSource(std::move(source));
        f.SetResumeSignature(ToU16(tokenSignatures[t]));
        add(std::move(f));
      }
    for (const TRectF& row : item.Table().TableRowRects) add(ChildFragmentOf(item, ii, r, mlfTableRow, row));
    for (size_t k = 0; k < item.Table().CellRects.size(); ++k) {
      THtmlLayoutFragment f = ChildFragmentOf(item, ii, r, mlfTableCell, item.Table().CellRects[k]);
      // CellItems and TableCells are matched to CellRects by position and may be shorter. A cell
      // beyond the end of either still gets its fragment, just without the style or the signature
      // that list would supply.
      if (k < item.Table().CellItems.size()) {
        const THtmlLayoutCell& cell = item.Table().CellItems[k];
        f.SetOpacity(cell.Opacity);
        THtmlLayoutFragmentClip clip;
        clip.CornerRadius = cell.BorderRadius;
        f.OverflowHidden = cell.OverflowHidden;
        CopyTransformAndFilter(cell, f);
        // Insets are resolved against the cell's own rectangle, not against the bounds of the
        // table item it belongs to.
        clip.HasLocalClipRect = TryResolveClipPathInsetRect(
            item.Table().CellRects[k], cell.HasClipPathInset, cell.ClipPathInsetTopIsPercent,
            cell.ClipPathInsetRightIsPercent, cell.ClipPathInsetBottomIsPercent, cell.ClipPathInsetLeftIsPercent,
            clip.LocalClipRect, cell.ClipPathInsetTop, cell.ClipPathInsetRight, cell.ClipPathInsetBottom,
            cell.ClipPathInsetLeft);
        f.SetClip(clip);
      }
      if (k < item.Table().TableCells.size()) {
        const THtmlPaintTableCellMeta& meta = item.Table().TableCells[k];
        if (meta.HasTextBreakToken) {
          THtmlLayoutFragmentSource& source = f.EditSource();
          source.HasTextBreakToken = true;
          source.SetTextBreakToken(meta.TextBreakToken);
        }
        // The cell's signature is copied from its metadata and not computed, so cells carry one in
        // structure-only builds too.
        f.SetResumeSignature(meta.ContentResumeSignature);
      }
      add(std::move(f));
    }
  }
  // Root fragments were added before the third pass computed the item signatures, so they are
  // filled in here. One item's signature can go to several fragments.
  if (!AStructureOnly)
    for (const auto& [fragment, item] : signedFragments)
      out[static_cast<size_t>(fragment)].SetResumeSignature(itemSignatures[static_cast<size_t>(item)]);
  out.shrink_to_fit();
  SyncDirtyFragmentFlags(S);
  ClearDirtyFragmentFlags(S);
  // Objects, tree, chunks, contexts and layers are not rebuilt by this method, so their flags take
  // the sizes those arrays have at this moment. Whoever rebuilds one of them afterwards has to
  // sync again.
  SyncDirtyStructureFlags(S);
  ClearDirtyStructureFlags(S);
}

// Needs the fragments and ItemRootFragmentIndexes of the same BuildLayoutFragments run. The parent
// of an object is found through the fragments: the nearest fragment above its root that belongs to
// an item names it.
void BuildLayoutObjectsAndFragmentTree(THtmlSceneStructure& S) {
  const size_t itemCount = S.Items.size(), fragmentCount = S.LayoutFragments.size();
  S.LayoutObjects.clear();
  S.LayoutObjects.reserve(itemCount);
  std::vector<int32_t>& itemToObject = S.ItemLayoutObjectIndexes;
  itemToObject.assign(itemCount, -1);

  for (size_t i = 0; i < itemCount && i < S.ItemRootFragmentIndexes.size(); ++i) {
    const int32_t r = S.ItemRootFragmentIndexes[i];
    // Items without a root fragment are skipped, so object and item indexes can differ. If item 1
    // of 3 has none, the map reads 0, -1, 1; go through ItemLayoutObjectIndexes instead of using
    // an item index directly.
    if (!ValidIndex(r, fragmentCount)) continue;
    const THtmlLayoutFragment& f = S.LayoutFragments[static_cast<size_t>(r)];
    THtmlLayoutObject o;
    o.CopyPlacementFrom(f);
    o.Kind = ObjectKindForItem(S.Items[i]);
    o.ItemIndex = static_cast<int32_t>(i);
    o.RootFragmentIndex = r;
    o.Bounds = f.Bounds;
    const auto n = static_cast<int32_t>(S.LayoutObjects.size());
    S.LayoutObjects.push_back(std::move(o));
    itemToObject[i] = n;
  }
  // The nearest object up from each fragment (its own included), in one pass: parents precede
  // children, so a parent's answer is there before its child asks. Walking up from every object
  // cost a deep page the depth for each of its items.
  std::vector<int32_t> nearestObject(fragmentCount, -1);
  for (size_t f = 0; f < fragmentCount; ++f) {
    const int32_t owner = FragmentLayoutObjectIndex(S, static_cast<int32_t>(f));
    const int32_t parent = S.LayoutFragments[f].ParentIndex;
    if (owner >= 0) {
      nearestObject[f] = owner;
    } else if (ValidIndex(parent, f)) {
      nearestObject[f] = nearestObject[static_cast<size_t>(parent)];
    } else {
      // A parent after its child (never built so): walked, at most the fragment count of steps.
      for (int32_t p = parent, steps = 0; ValidIndex(p, fragmentCount) && steps++ < static_cast<int32_t>(fragmentCount);
           p = S.LayoutFragments[static_cast<size_t>(p)].ParentIndex)
        if (FragmentLayoutObjectIndex(S, p) >= 0) {
          nearestObject[f] = FragmentLayoutObjectIndex(S, p);
          break;
        }
    }
  }
  for (THtmlLayoutObject& o : S.LayoutObjects) {
    // The search starts at the root's parent, since the root's own entry is the object itself. If
    // fragment 2 is the root of object 1 and its parent 1 is a plain container under fragment 0,
    // the root of object 0, then entry 1 holds 0 and object 1 gets parent 0.
    const int32_t f = S.LayoutFragments[static_cast<size_t>(o.RootFragmentIndex)].ParentIndex;
    o.ParentIndex = ValidIndex(f, fragmentCount) ? nearestObject[static_cast<size_t>(f)] : -1;
  }
  FillChildLists(S.LayoutObjects, &THtmlLayoutObject::ChildObjectIndexes,
                 [](const THtmlLayoutObject& o) { return o.ParentIndex; });

  // Swapping with a temporary gives the memory back, which clear would not do. The empty list also
  // makes FragmentTreeNodeBoundsOf read the new fragments' bounds again.
  std::vector<TRectF>().swap(S.FragmentTreeNodeBounds);
  for (size_t i = 0; i < fragmentCount; ++i) {
    const int32_t object = FragmentLayoutObjectIndex(S, static_cast<int32_t>(i));
    // Token, row and cell fragments lead to the same object as their root, so only the root may
    // set the object's node index; otherwise the last child would win.
    if (ValidIndex(object, S.LayoutObjects.size()) &&
        S.LayoutObjects[static_cast<size_t>(object)].RootFragmentIndex == static_cast<int32_t>(i))
      S.LayoutObjects[static_cast<size_t>(object)].FragmentTreeNodeIndex = static_cast<int32_t>(i);
  }
  // A parent after its child (never built so) makes the child a root.
  S.FragmentTreeNodes.Build(fragmentCount,
                            [&S](size_t i) { return S.LayoutFragments[i].ParentIndex; });
}

// Goes from the fragment to its item and from there to the item's object, so the tokens, rows and
// cells of an item all give that item's object. ItemLayoutObjectIndexes must be filled first.
int32_t FragmentLayoutObjectIndex(const THtmlSceneStructure& S, int32_t AFragmentIndex) {
  if (!ValidIndex(AFragmentIndex, S.LayoutFragments.size())) return -1;
  const int32_t item = S.LayoutFragments[static_cast<size_t>(AFragmentIndex)].ItemIndex;
  return ValidIndex(item, S.ItemLayoutObjectIndexes.size()) ? S.ItemLayoutObjectIndexes[static_cast<size_t>(item)]
                                                            : -1;
}

TRectF FragmentTreeNodeBoundsOf(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  if (!ValidIndex(ANodeIndex, S.FragmentTreeNodes.size())) return {};
  // Once separate bounds are held they decide alone: a node past their end gets an empty
  // rectangle, not its fragment's bounds.
  if (!S.FragmentTreeNodeBounds.empty())
    return ValidIndex(ANodeIndex, S.FragmentTreeNodeBounds.size()) ? S.FragmentTreeNodeBounds[static_cast<size_t>(ANodeIndex)]
                                                                   : TRectF{};
  return ValidIndex(ANodeIndex, S.LayoutFragments.size()) ? S.LayoutFragments[static_cast<size_t>(ANodeIndex)].Bounds
                                                          : TRectF{};
}

// Call it before changing fragment bounds that the tree should not follow: from then on
// FragmentTreeNodeBoundsOf answers from this copy. A second call keeps the first copy, until the
// tree is rebuilt or the scene cleared.
void HoldFragmentTreeNodeBounds(THtmlSceneStructure& S) {
  if (!S.FragmentTreeNodeBounds.empty() || S.FragmentTreeNodes.empty()) return;
  S.FragmentTreeNodeBounds.resize(S.FragmentTreeNodes.size());
  for (size_t i = 0; i < S.FragmentTreeNodes.size() && i < S.LayoutFragments.size(); ++i)
    S.FragmentTreeNodeBounds[i] = S.LayoutFragments[i].Bounds;
}

int32_t FragmentTreeNodeParent(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  if (!ValidIndex(ANodeIndex, S.FragmentTreeNodes.size()) || !ValidIndex(ANodeIndex, S.LayoutFragments.size()))
    return -1;
  // A parent after its child (never built so) gets none.
  const int32_t p = S.LayoutFragments[static_cast<size_t>(ANodeIndex)].ParentIndex;
  // The parent must have a lower index than the node, so node 5 with parent 7 answers -1, in line
  // with the tree making such a node a root. Node 0 has no parent by the same test.
  return ValidIndex(p, static_cast<size_t>(ANodeIndex)) ? p : -1;
}

int32_t FragmentTreeNodeIndex(const THtmlSceneStructure& S, int32_t AFragmentIndex) {
  // The tree holds a node per fragment at the fragment's own index.
  return ValidIndex(AFragmentIndex, S.FragmentTreeNodes.size()) ? AFragmentIndex : -1;
}

void SyncDirtyFragmentFlags(THtmlSceneStructure& S) { SyncFlags(S.DirtyFragmentFlags, S.LayoutFragments); }
void ClearDirtyFragmentFlags(THtmlSceneStructure& S) { ClearFlags(S.DirtyFragmentFlags); }

void SyncDirtyStructureFlags(THtmlSceneStructure& S) {
  SyncFlags(S.DirtyLayoutObjectFlags, S.LayoutObjects);
  SyncFlags(S.DirtyFragmentTreeNodeFlags, S.FragmentTreeNodes);
  SyncFlags(S.DirtyPaintChunkFlags, S.PaintChunks);
  SyncFlags(S.DirtyContextFlags, S.StackingContexts);
  SyncFlags(S.DirtyPaintLayerFlags, S.PaintLayers);
}

void ClearDirtyStructureFlags(THtmlSceneStructure& S) {
  ClearFlags(S.DirtyLayoutObjectFlags);
  ClearFlags(S.DirtyFragmentTreeNodeFlags);
  ClearFlags(S.DirtyPaintChunkFlags);
  ClearFlags(S.DirtyContextFlags);
  ClearFlags(S.DirtyPaintLayerFlags);
}

// Empties far more than the layers: fragments, objects, tree, property nodes, chunks, contexts and
// flags go too. Blocks, items and the layout kernel stay, so everything can be built again from
// them.
void ClearPaintLayers(THtmlSceneStructure& S) {
  for (THtmlPaintLayer& layer : S.PaintLayers) {
    layer.Bitmap.reset();
    layer.ViewportBitmap.reset();
  }
  S.PaintLayers.clear();
  S.LayersWidenedAt = 0;
  S.LayerItemBounds.clear();
  S.StackingContexts.clear();
  S.ClipNodes.clear();
  S.EffectNodes.clear();
  S.TransformNodes.clear();
  S.PaintChunks.clear();
  S.ItemRootFragmentIndexes.clear();
  S.LayoutFragments.clear();
  S.LayoutObjects.clear();
  S.FragmentTreeNodes.clear();
  S.FragmentTreeNodeBounds.clear();
  S.ItemLayoutObjectIndexes.clear();
  for (auto* flags : {&S.DirtyFragmentFlags, &S.DirtyLayoutObjectFlags, &S.DirtyFragmentTreeNodeFlags,
                      &S.DirtyPaintChunkFlags, &S.DirtyContextFlags, &S.DirtyPaintLayerFlags})
    flags->clear();
  // Goes together with emptying the clip, effect and transform nodes above, so that no remembered
  // lookup outlives the nodes it was made for.
  ResetPropertyNodeMemos(S);
}

void MarkPaintLayersDirty(THtmlSceneStructure& S) {
  for (THtmlPaintLayer& layer : S.PaintLayers) layer.Dirty = true;
}

// Marks the layer and its ancestors, not its siblings or children: for layer 5 under 2 under 0,
// these three become dirty. An invalid index marks nothing, and the guard stops the walk even if
// the parent links formed a loop.
void MarkPaintLayerChainDirty(THtmlSceneStructure& S, int32_t ALayerIndex) {
  // Parents come before their children, so the chain ends.
  int32_t guard = static_cast<int32_t>(S.PaintLayers.size());
  while (ValidIndex(ALayerIndex, S.PaintLayers.size()) && guard-- >= 0) {
    THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
    layer.Dirty = true;
    ALayerIndex = layer.ParentLayerIndex;
  }
}

namespace zef::html::detail_structure {

// Counts capacity, not size, so room kept after a clear still shows. Memory owned by the elements
// is not included and has to be added per element.
template <typename T>
int64_t ArrayBytes(const std::vector<T>& AArray) {
  return static_cast<int64_t>(AArray.capacity() * sizeof(T));
}
int64_t ArrayBytes(const THtmlNgChildIndexes& AList) {
  // Two indexes live inside the list; more are sized exactly on the heap.
  return AList.size() > 2 ? static_cast<int64_t>(AList.size() * sizeof(int32_t)) : 0;
}
// A capacity of 20 counts as 42 bytes: 21 units of 2 bytes, the extra one for the terminator.
int64_t TextBytes(const std::u16string& AText) {
  // Short texts live inside the string object.
  return AText.capacity() > 7 ? static_cast<int64_t>((AText.capacity() + 1) * sizeof(char16_t)) : 0;
}
// An estimate, as the real size of a node depends on the standard library in use.
template <typename K, typename V>
int64_t LookupBytes(const std::unordered_map<K, V>& AMap) {
  // A bucket pointer each, and a node of the pair and its link per entry.
  return static_cast<int64_t>(AMap.bucket_count() * sizeof(void*) + AMap.size() * (sizeof(std::pair<K, V>) + 16));
}

}  // namespace zef::html::detail_structure

// Adds the arrays first and then what their elements hold on the heap. Items shared with another
// holder count as nothing, neither the array nor their contents. The layout kernel and the layers'
// bitmaps are not part of the total.
int64_t SceneStructureBytes(const THtmlSceneStructure& S) {
  int64_t n = ArrayBytes(S.Blocks) + (S.Items.IsShared() ? 0 : ArrayBytes(S.Items.View())) + ArrayBytes(S.ItemRootFragmentIndexes) +
              ArrayBytes(S.LayoutFragments) + ArrayBytes(S.LayoutObjects) + S.FragmentTreeNodes.HeapBytes() + ArrayBytes(S.FragmentTreeNodeBounds) +
              ArrayBytes(S.ItemLayoutObjectIndexes) +
              ArrayBytes(S.ClipNodes) + ArrayBytes(S.EffectNodes) + ArrayBytes(S.TransformNodes) +
              ArrayBytes(S.PaintChunks) + ArrayBytes(S.StackingContexts) + ArrayBytes(S.PaintLayers) +
              ArrayBytes(S.DirtyFragmentFlags) + ArrayBytes(S.DirtyLayoutObjectFlags) +
              ArrayBytes(S.DirtyFragmentTreeNodeFlags) + ArrayBytes(S.DirtyPaintChunkFlags) +
              ArrayBytes(S.DirtyContextFlags) + ArrayBytes(S.DirtyPaintLayerFlags) + ArrayBytes(S.ClipNodeMemo) +
              ArrayBytes(S.EffectNodeMemo) + ArrayBytes(S.TransformNodeMemo) + LookupBytes(S.ClipNodeLookup) +
              LookupBytes(S.EffectNodeLookup) + LookupBytes(S.TransformNodeLookup) + ArrayBytes(S.LayerItemBounds);
  for (const THtmlSceneStructure::TLayerItemBounds& b : S.LayerItemBounds)
    n += ArrayBytes(b.Bounds) + ArrayBytes(b.MostBottomUpTo) + ArrayBytes(b.LeastTopFrom);
  if (!S.Items.IsShared())
    for (const THtmlPaintItem& item : S.Items) n += EstimatePaintItemHeapBytes(item);
  for (const THtmlLayoutFragment& f : S.LayoutFragments) {
    // Source and rare records exist only on fragments that need them, so each is counted where
    // present. A non-empty URL adds a string object of its own besides its characters.
    if (f.SourceRecord.Has())
      n += static_cast<int64_t>(sizeof(THtmlLayoutFragmentSource)) + TextBytes(f.Source().Text) +
           (f.Source().Url.empty() ? 0 : static_cast<int64_t>(sizeof(std::u16string)) + TextBytes(f.Source().Url)) +
           (f.Source().TextBreakTokenRecord.Has() ? static_cast<int64_t>(sizeof(THtmlTextLayoutBreakToken)) : 0);
    if (f.RareRecord.Has())
      n += static_cast<int64_t>(sizeof(THtmlLayoutRarePlacement)) + TextBytes(f.RareRecord->ResumeSignatureText);
  }
  for (const THtmlLayoutObject& o : S.LayoutObjects)
    n += ArrayBytes(o.ChildObjectIndexes) +
         (o.RareRecord.Has() ? static_cast<int64_t>(sizeof(THtmlLayoutRarePlacement)) : 0);
  for (const THtmlPaintChunk& c : S.PaintChunks) n += ArrayBytes(c.ItemIndexes) + ArrayBytes(c.FragmentIndexes);
  for (const THtmlStackingContext& c : S.StackingContexts)
    n += ArrayBytes(c.ChunkIndexes) + ArrayBytes(c.ChildContextIndexes) + ArrayBytes(c.ClipFragmentIndexes);
  for (const THtmlPaintLayer& l : S.PaintLayers)
    n += ArrayBytes(l.ChildLayerIndexes) + ArrayBytes(l.ItemIndexes) + ArrayBytes(l.FragmentIndexes) +
         ArrayBytes(l.ClipFragmentIndexes);
  return n;
}

// Copies no scene data apart from the block count: the spans and pointers refer into S, so it must
// stay alive and unchanged until the dump is written. The remaining fields, such as widths,
// lifecycle phase and probes, are left for the caller to fill.
void FillSceneDumpStructure(const THtmlSceneStructure& S, THtmlSceneDumpSource& ASource) {
  ASource.BlockCount = static_cast<int64_t>(S.Blocks.size());
  ASource.Items = S.Items;
  ASource.LayoutKernel = S.LayoutKernel.get();
  ASource.LayoutFragments = S.LayoutFragments;
  ASource.LayoutObjects = S.LayoutObjects;
  ASource.FragmentTreeNodes = &S.FragmentTreeNodes;
  ASource.FragmentTreeNodeBounds = S.FragmentTreeNodeBounds;
  ASource.PaintChunks = S.PaintChunks;
  ASource.StackingContexts = S.StackingContexts;
  ASource.ClipNodes = S.ClipNodes;
  ASource.EffectNodes = S.EffectNodes;
  ASource.TransformNodes = S.TransformNodes;
  ASource.PaintLayers = S.PaintLayers;
  ASource.DirtyFragmentFlags = S.DirtyFragmentFlags;
  ASource.DirtyLayoutObjectFlags = S.DirtyLayoutObjectFlags;
  ASource.DirtyPaintChunkFlags = S.DirtyPaintChunkFlags;
  ASource.DirtyContextFlags = S.DirtyContextFlags;
  ASource.DirtyPaintLayerFlags = S.DirtyPaintLayerFlags;
}
