// The clip, effect and transform property trees of the scene structure.
#include <algorithm>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

namespace zef::html::detail_property_trees {

// The sign is tested before the cast, so -1, which stands for no node in this code, is refused; in
// an empty list no index is valid.
bool ValidNode(int32_t AIndex, size_t ACount) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ACount; }

// A rectangle with zero or negative width or height has no area, even if its other side is long.
bool PositiveArea(const TRectF& R) { return R.Width() > 0 && R.Height() > 0; }

// Each rectangle inside the other grown by the tolerance.
bool SameRect(const TRectF& A, const TRectF& B, float ATolerance) {
  // With a tolerance of 0.05, edges at 10.00 and 10.04 still match, and edges at 10.00 and 10.10
  // do not.
  return RectContainsRect(A, B, ATolerance) && RectContainsRect(B, A, ATolerance);
}

// The defaults change nothing when combined with a parent: opacity and brightness are multiplied,
// so they start at 1, while blur and grayscale are added and start at 0.
struct TEffectValues {
  float Opacity = 1, Blur = 0, Brightness = 1, Grayscale = 0;
};

TEffectValues FragmentEffectValues(const THtmlLayoutFragment& AFragment) {
  TEffectValues v;
  v.Opacity = std::clamp(AFragment.Opacity(), 0.0f, 1.0f);
  const THtmlSceneTransformFilterFields& F = AFragment.Effects();
  // Filter numbers count only when the fragment has a filter; opacity is read in either case. Out
  // of range values are pulled in, so a blur of -3 becomes 0 and a brightness of 12 becomes 8.
  if (F.HasFilter) {
    v.Blur = std::max(0.0f, F.FilterBlurPx);
    v.Brightness = std::clamp(F.FilterBrightness, 0.0f, 8.0f);
    v.Grayscale = std::clamp(F.FilterGrayscale, 0.0f, 1.0f);
  }
  return v;
}

// Differences too small to matter make no node: an opacity of 0.9995 is 0.0005 away from 1 and is
// ignored, 0.998 counts. Blur and grayscale need no absolute value because FragmentEffectValues
// has already kept them from going below 0.
bool ContributesEffect(const TEffectValues& V) {
  return std::fabs(V.Opacity - 1) > 0.001f || V.Blur > 0.01f || std::fabs(V.Brightness - 1) > 0.001f ||
         V.Grayscale > 0.001f;
}

// The origin is not tested, because without a translation, scale, rotation or skew it has nothing
// to act on.
bool ContributesTransform(const THtmlLayoutFragment& AFragment) {
  const THtmlSceneTransformFilterFields& F = AFragment.Effects();
  return F.HasTransform &&
         (std::fabs(F.TransformTranslateX) > 0.01f || std::fabs(F.TransformTranslateY) > 0.01f ||
          std::fabs(F.TransformScaleX - 1) > 0.001f || std::fabs(F.TransformScaleY - 1) > 0.001f ||
          std::fabs(F.TransformRotationDeg) > 0.01f || std::fabs(F.TransformSkewXDeg) > 0.01f ||
          std::fabs(F.TransformSkewYDeg) > 0.01f);
}

bool Near(float A, float B, float ATolerance) { return std::fabs(A - B) <= ATolerance; }

}  // namespace zef::html::detail_property_trees

using namespace zef::html::detail_property_trees;

// A tree made anew forgets what was remembered of the old one.
void EnsureRootPropertyNodes(THtmlSceneStructure& S) {
  // Node 0 is the root of each tree and the state of a fragment with nothing of its own above it.
  // The Ensure functions call this first, since their steps index the node list with the parent's
  // state and would read past the end of an empty list.
  if (S.ClipNodes.empty()) {
    S.ClipNodes.push_back(RootClipPropertyNode());
    // Memo and lookup hold indexes into the old list; kept, they would name nodes that the new
    // list does not have.
    S.ClipNodeMemo.clear();
    S.ClipNodeLookup.clear();
  }
  if (S.EffectNodes.empty()) {
    S.EffectNodes.push_back(RootEffectPropertyNode());
    S.EffectNodeMemo.clear();
    S.EffectNodeLookup.clear();
  }
  if (S.TransformNodes.empty()) {
    S.TransformNodes.push_back(RootTransformPropertyNode());
    S.TransformNodeMemo.clear();
    S.TransformNodeLookup.clear();
  }
}

// A local clip rectangle comes first, then the item's rectangle if the fragment is the root of its
// item, and the fragment's own bounds last. A bad index gives an empty rectangle, which the
// callers treat as no clip.
TRectF FragmentClipRect(const THtmlSceneStructure& S, int32_t AFragmentIndex) {
  if (!ValidNode(AFragmentIndex, S.LayoutFragments.size())) return {};
  const THtmlLayoutFragment& f = S.LayoutFragments[static_cast<size_t>(AFragmentIndex)];
  if (f.HasLocalClipRect()) return f.LocalClipRect();
  // The item index is checked against both lists, as each of them is indexed with it.
  if (ValidNode(f.ItemIndex, S.Items.size()) && ValidNode(f.ItemIndex, S.ItemRootFragmentIndexes.size()) &&
      S.ItemRootFragmentIndexes[static_cast<size_t>(f.ItemIndex)] == AFragmentIndex)
    return S.Items[static_cast<size_t>(f.ItemIndex)].Rect;
  return f.Bounds;
}

// Walks from the fragment up to the top and intersects the clips on the way, so the fragment
// indexes come innermost first. A clip from x 0 to 100 inside one from 50 to 200 leaves 50 to 100.
// False means either no clip at all or clips that do not overlap; both leave the two outputs
// empty.
bool CollectFragmentClipChain(const THtmlSceneStructure& S, int32_t AFragmentIndex, TRectF& AClipRect,
                              std::vector<int32_t>& AFragmentIndexes) {
  AClipRect = {};
  AFragmentIndexes.clear();
  bool taken = false;
  int32_t node = FragmentTreeNodeIndex(S, AFragmentIndex);
  // A valid chain cannot be longer than the number of nodes, so the counter ends the walk if the
  // parent links ever form a ring.
  size_t steps = 0;
  while (ValidNode(node, S.FragmentTreeNodes.size()) && steps++ <= S.FragmentTreeNodes.size()) {
    // The node's number is used as the fragment's number, so the two lists must run in parallel;
    // the check below stops the walk where the fragment list is shorter.
    const int32_t f = node;
    if (!ValidNode(f, S.LayoutFragments.size())) break;
    const THtmlLayoutFragment& frag = S.LayoutFragments[static_cast<size_t>(f)];
    if (frag.OverflowHidden || frag.HasLocalClipRect()) {
      const TRectF r = FragmentClipRect(S, f);
      // A clip without area is passed over and does not empty the result;
      // EnsureClipNodeForFragment follows the same rule.
      if (PositiveArea(r)) {
        AClipRect = taken ? IntersectSceneRects(AClipRect, r) : r;
        taken = true;
        AFragmentIndexes.push_back(f);
        // Further intersections cannot make an empty rectangle larger, so the rest of the chain
        // need not be looked at.
        if (!PositiveArea(AClipRect)) break;
      }
    }
    node = FragmentTreeNodeParent(S, node);
  }
  if (taken && PositiveArea(AClipRect)) return true;
  AClipRect = {};
  AFragmentIndexes.clear();
  return false;
}

namespace zef::html::detail_property_trees {

constexpr int32_t kEmptyClipState = -2;  // the clips of the chain do not overlap
// Marks a memo entry that has not been worked out. It differs from the empty clip state, so that
// state can be remembered like a node index, which is 0 or more.
constexpr int32_t kUnresolved = -1;

// The parent's node takes the upper 32 bits and the fragment the lower: parent 2 and fragment 5
// give 2 * 4294967296 + 5 = 8589934597. The casts to uint32_t keep a negative fragment number from
// spreading its sign over the parent's half. With the parent in the key, a fragment that comes
// under another node gets an entry of its own.
uint64_t NodeKey(int32_t AParent, int32_t AFragment) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(AParent)) << 32) | static_cast<uint32_t>(AFragment);
}

// Gives -1 at the top of the tree and for numbers outside it, which ends the upward walk in
// ResolveFragmentState.
int32_t ParentFragmentInTree(const THtmlSceneStructure& S, int32_t AFragment) {
  const int32_t node = FragmentTreeNodeIndex(S, AFragment);
  if (!ValidNode(node, S.FragmentTreeNodes.size())) return -1;
  const int32_t parent = FragmentTreeNodeParent(S, node);
  if (!ValidNode(parent, S.FragmentTreeNodes.size())) return -1;
  return parent;
}

// The state of a fragment from the state of its parent fragment (0 at the top): walks up to the
// first resolved ancestor, then resolves the path downwards, each fragment once.
template <typename TStep>
int32_t ResolveFragmentState(const THtmlSceneStructure& S, std::vector<int32_t>& AMemo, int32_t AFragment,
                             TStep AStep) {
  if (!ValidNode(AFragment, S.LayoutFragments.size())) return 0;
  // The memo starts afresh when the number of fragments changes. A change that keeps the number is
  // not noticed here, so the memos must then be emptied by one of the two functions below.
  if (AMemo.size() != S.LayoutFragments.size()) AMemo.assign(S.LayoutFragments.size(), kUnresolved);
  // The path is kept in a list and not on the call stack, so the depth of nesting does not matter
  // to the stack.
  std::vector<int32_t> path;
  int32_t f = AFragment;
  int32_t state = 0;
  while (ValidNode(f, AMemo.size()) && path.size() <= AMemo.size()) {
    // If fragment 3 is already resolved to state 1 and 9 lies in 7, which lies in 3, the path
    // holds 9 and 7. The second loop then steps 7 from state 1 and 9 from the state of 7.
    if (AMemo[static_cast<size_t>(f)] != kUnresolved) {
      state = AMemo[static_cast<size_t>(f)];
      break;
    }
    path.push_back(f);
    const int32_t p = ParentFragmentInTree(S, f);
    if (p >= f) break;  // parents precede children; anything else is treated as the top
    f = p;
  }
  // The path was gathered from the inside out and each step needs its parent's state, so it is run
  // backwards. Each result is stored, and a sibling asked for later stops at the shared parent.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    state = AStep(state, *it);
    AMemo[static_cast<size_t>(*it)] = state;
  }
  return state;
}

}  // namespace zef::html::detail_property_trees

// Swapping with an empty vector gives the memory back, which clear need not do. The lookups stay,
// so resolving again finds unchanged nodes through them and does not append them a second time.
void DropPropertyNodeMemos(THtmlSceneStructure& S) {
  std::vector<int32_t>().swap(S.ClipNodeMemo);
  std::vector<int32_t>().swap(S.EffectNodeMemo);
  std::vector<int32_t>().swap(S.TransformNodeMemo);
}

// The lookups are emptied along with the memos, so nodes resolved after this are appended as new
// ones; the node lists themselves are not touched.
void ResetPropertyNodeMemos(THtmlSceneStructure& S) {
  S.ClipNodeMemo.clear();
  S.EffectNodeMemo.clear();
  S.TransformNodeMemo.clear();
  S.ClipNodeLookup.clear();
  S.EffectNodeLookup.clear();
  S.TransformNodeLookup.clear();
}

int32_t EnsureClipNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex) {
  EnsureRootPropertyNodes(S);
  const int32_t state = ResolveFragmentState(S, S.ClipNodeMemo, AFragmentIndex, [&S](int32_t AParent, int32_t f) {
    // Once the clips above do not overlap, no clip further in can undo that, so the state is
    // passed down as it is.
    if (AParent == kEmptyClipState) return kEmptyClipState;
    const THtmlLayoutFragment& frag = S.LayoutFragments[static_cast<size_t>(f)];
    if (!frag.OverflowHidden && !frag.HasLocalClipRect()) return AParent;
    const TRectF r = FragmentClipRect(S, f);
    if (!PositiveArea(r)) return AParent;
    // The lookup may outlive the memo, so a node found in it is used again only if its rectangle
    // still matches. If not, a new node is appended and the key moved to it; the old node keeps
    // its place, so indexes already handed out still point to the same nodes.
    const auto known = S.ClipNodeLookup.find(NodeKey(AParent, f));
    if (known != S.ClipNodeLookup.end() && SameRect(S.ClipNodes[static_cast<size_t>(known->second)].ClipRect, r, 0.05f))
      return known->second;
    // This reference is good only until the push_back below, which may move the list, so the
    // combined rectangle has to be worked out before it.
    const THtmlClipPropertyNode& p = S.ClipNodes[static_cast<size_t>(AParent)];
    THtmlClipPropertyNode node;
    node.ParentIndex = AParent;
    node.FragmentIndex = f;
    node.HasClipRect = true;
    node.ClipRect = r;
    // A parent clip from x 0 to 100 and an own clip from 80 to 150 combine to 80 to 100. Without a
    // clip above, the own rectangle is the combined one.
    node.CombinedClipRect = p.HasCombinedClipRect ? IntersectSceneRects(p.CombinedClipRect, r) : r;
    node.HasCombinedClipRect = PositiveArea(node.CombinedClipRect);
    // Clips that do not overlap count as no clip at all, for this fragment and all inside it.
    if (!node.HasCombinedClipRect) return kEmptyClipState;
    S.ClipNodes.push_back(node);
    const auto index = static_cast<int32_t>(S.ClipNodes.size() - 1);
    S.ClipNodeLookup[NodeKey(AParent, f)] = index;
    return index;
  });
  // The memo keeps the empty clip state, but callers get the root index 0 for it, so they can use
  // the result as an index without a special case.
  return state == kEmptyClipState ? 0 : std::clamp(state, 0, static_cast<int32_t>(S.ClipNodes.size()) - 1);
}

int32_t EnsureEffectNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex) {
  EnsureRootPropertyNodes(S);
  return ResolveFragmentState(S, S.EffectNodeMemo, AFragmentIndex, [&S](int32_t AParent, int32_t f) {
    const TEffectValues v = FragmentEffectValues(S.LayoutFragments[static_cast<size_t>(f)]);
    if (!ContributesEffect(v)) return AParent;
    const auto known = S.EffectNodeLookup.find(NodeKey(AParent, f));
    if (known != S.EffectNodeLookup.end()) {
      const THtmlEffectPropertyNode& e = S.EffectNodes[static_cast<size_t>(known->second)];
      // Comparing local values is enough: an ancestor changed beyond these tolerances has got a
      // new node, and its new index makes a different key.
      if (Near(e.LocalOpacity, v.Opacity, 0.001f) && Near(e.LocalBlurPx, v.Blur, 0.01f) &&
          Near(e.LocalBrightness, v.Brightness, 0.001f) && Near(e.LocalGrayscale, v.Grayscale, 0.001f))
        return known->second;
    }
    const THtmlEffectPropertyNode& p = S.EffectNodes[static_cast<size_t>(AParent)];
    THtmlEffectPropertyNode node;
    node.ParentIndex = AParent;
    node.FragmentIndex = f;
    node.LocalOpacity = v.Opacity;
    node.LocalBlurPx = v.Blur;
    node.LocalBrightness = v.Brightness;
    node.LocalGrayscale = v.Grayscale;
    // Opacity and brightness multiply, blur and grayscale add. A parent with opacity 0.5, blur 2
    // and grayscale 0.7 and a fragment with 0.5, 3 and 0.6 give 0.25, 5 and 1, the last cut down
    // from 1.3.
    node.CombinedOpacity = EffectNodeCombinedOpacity(S, AParent) * v.Opacity;
    node.CombinedBlurPx = p.CombinedBlurPx + v.Blur;
    node.CombinedBrightness = std::clamp(p.CombinedBrightness * v.Brightness, 0.0f, 8.0f);
    node.CombinedGrayscale = std::clamp(p.CombinedGrayscale + v.Grayscale, 0.0f, 1.0f);
    S.EffectNodes.push_back(node);
    const auto index = static_cast<int32_t>(S.EffectNodes.size() - 1);
    S.EffectNodeLookup[NodeKey(AParent, f)] = index;
    return index;
  });
}

int32_t EnsureTransformNodeForFragment(THtmlSceneStructure& S, int32_t AFragmentIndex) {
  EnsureRootPropertyNodes(S);
  return ResolveFragmentState(S, S.TransformNodeMemo, AFragmentIndex, [&S](int32_t AParent, int32_t f) {
    if (!ContributesTransform(S.LayoutFragments[static_cast<size_t>(f)])) return AParent;
    const THtmlSceneTransformFilterFields& fr = S.LayoutFragments[static_cast<size_t>(f)].Effects();
    THtmlTransformPropertyNode v;
    v.TranslateX = fr.TransformTranslateX;
    v.TranslateY = fr.TransformTranslateY;
    // A scale of zero would give a matrix without an inverse, and RelativeTransformMatrix inverts
    // the combined matrix, so both scales go through NonZeroScale before they are compared or
    // used.
    v.ScaleX = NonZeroScale(fr.TransformScaleX);
    v.ScaleY = NonZeroScale(fr.TransformScaleY);
    v.RotationDeg = fr.TransformRotationDeg;
    v.OriginX = fr.TransformOriginX;
    v.OriginY = fr.TransformOriginY;
    v.OriginXIsPercent = fr.TransformOriginXIsPercent;
    v.OriginYIsPercent = fr.TransformOriginYIsPercent;
    v.SkewXDeg = fr.TransformSkewXDeg;
    v.SkewYDeg = fr.TransformSkewYDeg;
    const auto known = S.TransformNodeLookup.find(NodeKey(AParent, f));
    if (known != S.TransformNodeLookup.end()) {
      const THtmlTransformPropertyNode& t = S.TransformNodes[static_cast<size_t>(known->second)];
      // The percent flags must match exactly, since an origin of 50 percent and one of 50 units
      // are different points although the numbers agree.
      if (t.OriginXIsPercent == v.OriginXIsPercent && t.OriginYIsPercent == v.OriginYIsPercent &&
          Near(t.TranslateX, v.TranslateX, 0.01f) && Near(t.TranslateY, v.TranslateY, 0.01f) &&
          Near(t.ScaleX, v.ScaleX, 0.001f) && Near(t.ScaleY, v.ScaleY, 0.001f) &&
          Near(t.RotationDeg, v.RotationDeg, 0.01f) && Near(t.OriginX, v.OriginX, 0.01f) &&
          Near(t.OriginY, v.OriginY, 0.01f) && Near(t.SkewXDeg, v.SkewXDeg, 0.01f) &&
          Near(t.SkewYDeg, v.SkewYDeg, 0.01f))
        return known->second;
    }
    v.ParentIndex = AParent;
    v.FragmentIndex = f;
    v.IsRoot = false;
    v.LocalMatrix = BuildItemTransformMatrix(S.LayoutFragments[static_cast<size_t>(f)].Bounds, v.OriginXIsPercent,
                                             v.OriginYIsPercent, v.TranslateX, v.TranslateY, v.ScaleX, v.ScaleY,
                                             v.RotationDeg, v.OriginX, v.OriginY, v.SkewXDeg, v.SkewYDeg);
    // The own matrix stands on the left, so a point goes through the fragment's transform first
    // and the ancestors' after it. With an own shift of 10 inside a scale of 2, x = 5 becomes 15
    // and then 30; the other order would give 20.
    v.CombinedMatrix = v.LocalMatrix * TransformNodeCombinedMatrix(S, AParent);
    // Judged by the local matrix alone, so it says nothing about the transforms of the ancestors.
    v.IsIdentity = IsIdentityMatrix(v.LocalMatrix);
    S.TransformNodes.push_back(v);
    const auto index = static_cast<int32_t>(S.TransformNodes.size() - 1);
    S.TransformNodeLookup[NodeKey(AParent, f)] = index;
    return index;
  });
}

// The rectangle is emptied first, so after false the caller holds an empty one and not an old
// value.
bool TryGetClipNodeRect(const THtmlSceneStructure& S, int32_t ANodeIndex, TRectF& ARect) {
  ARect = {};
  if (!ValidNode(ANodeIndex, S.ClipNodes.size())) return false;
  const THtmlClipPropertyNode& n = S.ClipNodes[static_cast<size_t>(ANodeIndex)];
  if (!n.HasCombinedClipRect) return false;
  ARect = n.CombinedClipRect;
  return true;
}

// An index outside the tree gives full opacity, which changes nothing; the readers below likewise
// fall back to their neutral value.
float EffectNodeCombinedOpacity(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.EffectNodes.size())
             ? std::clamp(S.EffectNodes[static_cast<size_t>(ANodeIndex)].CombinedOpacity, 0.0f, 1.0f)
             : 1.0f;
}

// The local readers give the node's own share, without what its ancestors add.
float EffectNodeLocalOpacity(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.EffectNodes.size())
             ? std::clamp(S.EffectNodes[static_cast<size_t>(ANodeIndex)].LocalOpacity, 0.0f, 1.0f)
             : 1.0f;
}

float EffectNodeLocalBlur(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.EffectNodes.size())
             ? std::max(0.0f, S.EffectNodes[static_cast<size_t>(ANodeIndex)].LocalBlurPx)
             : 0.0f;
}

float EffectNodeLocalBrightness(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.EffectNodes.size())
             ? std::clamp(S.EffectNodes[static_cast<size_t>(ANodeIndex)].LocalBrightness, 0.0f, 8.0f)
             : 1.0f;
}

float EffectNodeLocalGrayscale(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.EffectNodes.size())
             ? std::clamp(S.EffectNodes[static_cast<size_t>(ANodeIndex)].LocalGrayscale, 0.0f, 1.0f)
             : 0.0f;
}

TMatrix TransformNodeCombinedMatrix(const THtmlSceneStructure& S, int32_t ANodeIndex) {
  return ValidNode(ANodeIndex, S.TransformNodes.size()) ? S.TransformNodes[static_cast<size_t>(ANodeIndex)].CombinedMatrix
                                                        : TMatrix();
}

float RelativeEffectOpacity(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode) {
  const float oa = EffectNodeCombinedOpacity(S, ANode), ob = EffectNodeCombinedOpacity(S, AParentNode);
  if (ob > 0.0001f) return std::clamp(oa / ob, 0.0f, 1.0f);
  return oa > 0 ? 1.0f : 0.0f;
}

// Blur was added up, so the parent's part is subtracted: 5 under 2 leaves 3. The result never
// drops below 0, even if the second node is not an ancestor.
float RelativeEffectBlur(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode) {
  const bool hasA = ValidNode(ANode, S.EffectNodes.size()), hasB = ValidNode(AParentNode, S.EffectNodes.size());
  const float ba = hasA ? std::max(0.0f, S.EffectNodes[static_cast<size_t>(ANode)].CombinedBlurPx) : 0.0f;
  if (!hasB) return ba;
  return std::max(0.0f, ba - std::max(0.0f, S.EffectNodes[static_cast<size_t>(AParentNode)].CombinedBlurPx));
}

float RelativeEffectBrightness(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode) {
  const bool hasA = ValidNode(ANode, S.EffectNodes.size()), hasB = ValidNode(AParentNode, S.EffectNodes.size());
  const float ra =
      hasA ? std::clamp(S.EffectNodes[static_cast<size_t>(ANode)].CombinedBrightness, 0.0f, 8.0f) : 1.0f;
  if (!hasB) return ra;
  const float rb = std::clamp(S.EffectNodes[static_cast<size_t>(AParentNode)].CombinedBrightness, 0.0f, 8.0f);
  // Brightness is a product as well, so 1.5 under 0.5 gives 3; for a parent close to 0 the neutral
  // 1 is returned in place of a division.
  return rb > 0.0001f ? std::clamp(ra / rb, 0.0f, 8.0f) : 1.0f;
}

float RelativeEffectGrayscale(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode) {
  const bool hasA = ValidNode(ANode, S.EffectNodes.size()), hasB = ValidNode(AParentNode, S.EffectNodes.size());
  const float ga = hasA ? std::clamp(S.EffectNodes[static_cast<size_t>(ANode)].CombinedGrayscale, 0.0f, 1.0f) : 0.0f;
  if (!hasB) return ga;
  const float gb = std::clamp(S.EffectNodes[static_cast<size_t>(AParentNode)].CombinedGrayscale, 0.0f, 1.0f);
  // Grayscale was added up, so 0.75 under 0.25 leaves 0.5.
  return std::clamp(ga - gb, 0.0f, 1.0f);
}

// The combined matrix is the own one times the parent's, so the parent's inverse must stand on the
// right to cancel the ancestors; on the left it would not.
TMatrix RelativeTransformMatrix(const THtmlSceneStructure& S, int32_t ANode, int32_t AParentNode) {
  return TransformNodeCombinedMatrix(S, ANode) * InvertAffineMatrix(TransformNodeCombinedMatrix(S, AParentNode));
}

TPointF RelativeTransformTranslation(const TMatrix& ARelative) { return {ARelative.m31, ARelative.m32}; }

TPointF RelativeTransformScale(const TMatrix& ARelative) {
  // The length of each row is the scale of that axis, because a rotation does not change it: the
  // row (0, 2) gives 2. Lengths carry no sign, so a mirrored axis also yields a positive scale.
  return {NonZeroScale(std::hypot(ARelative.m11, ARelative.m12)), NonZeroScale(std::hypot(ARelative.m21, ARelative.m22))};
}

float RelativeTransformRotation(const TMatrix& ARelative) {
  // The angle of the first row, turned from radians into degrees: m11 = 0 and m12 = 1 give 90.
  // Results lie between -180 and 180.
  return static_cast<float>(std::atan2(ARelative.m12, ARelative.m11) * 57.29577951308232);
}
