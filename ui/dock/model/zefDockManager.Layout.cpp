/*
 * Holds docked panels in trees of splits and tab groups, one tree per site, and edits those trees
 * as pure data. Lookups climb parent pointers to a root or walk down to the tab groups. Docking
 * and removing change a group or tree, run Normalize to delete empty groups, merge nested splits
 * and repair sizes, then notify through Changed. Normalize can free nodes and floating sites, so
 * pointers taken before an edit may be dead after it. Panels hidden at a window edge live outside
 * the trees, in per-edge lists.
 */
#include "ui/dock/model/zefDockManager.Layout.h"

#include <algorithm>
#include <cassert>
#include <cmath>

TzefDockNode* TzefDockNode::TopNode() {
  // Climbs to the node without a parent. For a node in a site that is the site's root, which is
  // how SiteOf and ContainsNode tell where a node belongs.
  TzefDockNode* n = this;
  while (n->FParent) n = n->FParent;
  return n;
}

// Tab group

void TzefDockTabNode::SetActiveIndex(int AIndex) {
  // The empty case must come first: std::clamp needs its low bound not above its high bound, and
  // an empty group would pass 0 and -1.
  if (FPanels.empty())
    FActiveIndex = -1;
  else
    FActiveIndex = std::clamp(AIndex, 0, Count() - 1);
}

std::string TzefDockTabNode::ActivePanel() const {
  return FActiveIndex >= 0 && FActiveIndex < Count() ? FPanels[FActiveIndex] : std::string();
}

// Compares panel ids exactly, whereas group ids, site ids and auto-hide entries are matched
// through SameDockId.
int TzefDockTabNode::IndexOf(std::string_view APanelId) const {
  for (size_t i = 0; i < FPanels.size(); ++i)
    if (FPanels[i] == APanelId) return static_cast<int>(i);
  return -1;
}

void TzefDockTabNode::Insert(int AIndex, const std::string& APanelId) {
  // Keeps ids unique within the group. A panel that is already here keeps its place, even if
  // another index is asked for.
  if (Contains(APanelId)) return;
  if (AIndex < 0 || AIndex > Count()) AIndex = Count();
  FPanels.insert(FPanels.begin() + AIndex, APanelId);
  // The active index follows its panel, not its position: with panel 1 active, an insert at 0
  // makes it 2. The first panel of an empty group becomes active at once; later ones need
  // Activate.
  if (FActiveIndex == -1)
    FActiveIndex = AIndex;
  else if (FActiveIndex >= AIndex)
    ++FActiveIndex;
}

void TzefDockTabNode::Remove(std::string_view APanelId) {
  const int i = IndexOf(APanelId);
  if (i < 0) return;
  FPanels.erase(FPanels.begin() + i);
  // Removing a panel before the active one shifts the index so that the same panel stays active:
  // A, B, C with C active at 2 becomes B, C with C at 1.
  if (i < FActiveIndex) --FActiveIndex;
  // Covers the removal of the active panel itself: its right neighbour takes over at the same
  // index, the last index is clamped down, and an emptied group ends at -1.
  SetActiveIndex(FActiveIndex);
}

// ANewIndex is the position the panel has after the move: moving 0 to 2 in A, B, C gives B, C, A.
// An invalid source is ignored, while an invalid target is clamped.
void TzefDockTabNode::Move(int ACurIndex, int ANewIndex) {
  if (ACurIndex < 0 || ACurIndex >= Count()) return;
  ANewIndex = std::clamp(ANewIndex, 0, Count() - 1);
  if (ANewIndex == ACurIndex) return;
  // The active panel is remembered by id, as a copy, before its string may be moved out of the
  // list. Its index is looked up again once the order is final.
  const std::string active = ActivePanel();
  std::string id = std::move(FPanels[ACurIndex]);
  FPanels.erase(FPanels.begin() + ACurIndex);
  FPanels.insert(FPanels.begin() + ANewIndex, std::move(id));
  FActiveIndex = active.empty() ? -1 : IndexOf(active);
}

// Skips the duplicate scan that Insert does, so the caller must guarantee that the id is not in
// the group yet.
void TzefDockTabNode::AppendAbsent(std::string APanelId) {
  FPanels.push_back(std::move(APanelId));
  if (FActiveIndex == -1) FActiveIndex = Count() - 1;
}

// An unknown id returns false and leaves the active panel as it was.
bool TzefDockTabNode::Activate(std::string_view APanelId) {
  const int i = IndexOf(APanelId);
  if (i < 0) return false;
  FActiveIndex = i;
  return true;
}

const std::string& TzefDockTabNode::GetPanel(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndexError(AIndex);
  return FPanels[AIndex];
}

// Split

TzefDockSplitNode::~TzefDockSplitNode() {
  // Deletes the whole subtree, since child splits do the same in turn. Nodes that must outlive the
  // split have to be taken out with Extract or ExtractAll first.
  for (TzefDockNode* c : FChildren) delete c;
}

void TzefDockSplitNode::Insert(int AIndex, TzefDockNode* ANode) {
  // A node listed under two splits would be deleted twice, so it must be extracted from its old
  // parent before it comes here.
  assert(ANode->FParent == nullptr && "Knoten hängt bereits in einem Splitter.");
  if (AIndex < 0 || AIndex > Count()) AIndex = Count();
  FChildren.insert(FChildren.begin() + AIndex, ANode);
  ANode->FParent = this;
}

TzefDockNode* TzefDockSplitNode::Extract(TzefDockNode* ANode) {
  const int i = IndexOf(ANode);
  if (i < 0) return nullptr;
  FChildren.erase(FChildren.begin() + i);
  // Clearing the parent hands ownership to the caller and lets the node pass the assertion in
  // Insert when it is placed again.
  ANode->FParent = nullptr;
  return ANode;
}

std::vector<TzefDockNode*> TzefDockSplitNode::ExtractAll() {
  std::vector<TzefDockNode*> out;
  // The swap leaves the split empty, so it can be deleted without its former children, or refilled
  // while the caller walks the returned list.
  out.swap(FChildren);
  for (TzefDockNode* c : out) c->FParent = nullptr;
  return out;
}

int TzefDockSplitNode::IndexOf(const TzefDockNode* ANode) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i] == ANode) return static_cast<int>(i);
  return -1;
}

TzefDockNode* TzefDockSplitNode::GetChild(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndexError(AIndex);
  return FChildren[AIndex];
}

// Turns sizes into shares that add up to 1. A size that is zero, negative or not finite first
// becomes 1/n: sizes 2 and NaN become 2 and 0.5, then 0.8 and 0.2.
void TzefDockSplitNode::NormalizeSizes() {
  const size_t n = FChildren.size();
  if (n == 0) return;
  double sum = 0;
  for (TzefDockNode* c : FChildren) {
    if (!std::isfinite(c->Size) || c->Size <= 0) c->Size = 1.0 / n;
    sum += c->Size;
  }
  // Huge finite sizes can add up to infinity: scale them down first.
  if (!std::isfinite(sum)) {
    sum = 0;
    for (TzefDockNode* c : FChildren) sum += c->Size / n;
    // Divides by n before dividing by the sum, so no step overflows: two sizes of 1.5e308 become
    // 0.75e308 each, add up to 1.5e308 and end at 0.5 each.
    for (TzefDockNode* c : FChildren) c->Size = c->Size / n / sum;
    return;
  }
  for (TzefDockNode* c : FChildren) c->Size /= sum;
}

// Site

static void CollectTabs(TzefDockNode* ANode, std::vector<TzefDockTabNode*>& AList) {
  // Explicit stack: depth-first, children in order, without recursion.
  std::vector<TzefDockNode*> stack;
  if (ANode) stack.push_back(ANode);
  while (!stack.empty()) {
    TzefDockNode* n = stack.back();
    stack.pop_back();
    if (!n->IsSplit()) {
      AList.push_back(static_cast<TzefDockTabNode*>(n));
      continue;
    }
    auto* s = static_cast<TzefDockSplitNode*>(n);
    // Pushed in reverse because the stack hands out the last entry first. For A beside a split of
    // B and C, the groups come out as A, B, C.
    for (int i = s->Count() - 1; i >= 0; --i) stack.push_back(s->GetChild(i));
  }
}

bool TzefDockSite::ContainsNode(TzefDockNode* ANode) const {
  // Compares roots instead of searching the tree, so the cost depends on the node's depth and not
  // on the size of the site.
  return ANode && FRoot && ANode->TopNode() == FRoot;
}

void TzefDockSite::CollectTabNodes(std::vector<TzefDockTabNode*>& AList) const { CollectTabs(FRoot, AList); }

// Follows the first child down to a tab group. The result is null for an empty site and also when
// the path ends in a split without children.
TzefDockTabNode* TzefDockSite::FirstTabNode() const {
  TzefDockNode* n = FRoot;
  while (n && n->IsSplit()) {
    auto* s = static_cast<TzefDockSplitNode*>(n);
    n = s->Count() > 0 ? s->GetChild(0) : nullptr;
  }
  return static_cast<TzefDockTabNode*>(n);
}

std::vector<std::string> TzefDockSite::PanelIds() const {
  std::vector<TzefDockTabNode*> groups;
  CollectTabNodes(groups);
  std::vector<std::string> out;
  for (TzefDockTabNode* g : groups) out.insert(out.end(), g->PanelsArray().begin(), g->PanelsArray().end());
  return out;
}

int TzefDockSite::PanelCount() const {
  std::vector<TzefDockTabNode*> groups;
  CollectTabNodes(groups);
  int n = 0;
  for (TzefDockTabNode* g : groups) n += g->Count();
  return n;
}

// Layout

TzefDockLayout::TzefDockLayout() : FMain(std::make_unique<TzefDockSite>("main", false)) {}
TzefDockLayout::~TzefDockLayout() = default;

TzefDockSite* TzefDockLayout::GetFloatingSite(int AIndex) const {
  if (AIndex < 0 || AIndex >= FloatingCount()) RaiseListIndexError(AIndex);
  return FFloating[AIndex].get();
}

void TzefDockLayout::Changed() {
  // Silent while an update bracket is open; EndUpdate makes up for it with one call at the end.
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// Only the outermost call notifies: after two BeginUpdate calls the first EndUpdate brings the
// count to 1 and stays silent, the second reaches 0. It notifies even if nothing was changed in
// between, and a call without an open bracket is ignored.
void TzefDockLayout::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

// Empties the main site but keeps the site object, while floating sites are destroyed. The id
// counters can restart at 1 because no group or floating site is left that could clash.
void TzefDockLayout::Clear() {
  delete FMain->FRoot;
  FMain->FRoot = nullptr;
  FFloating.clear();
  for (auto& list : FAutoHide) list.clear();
  FActiveGroupId.clear();
  FNextGroup = 1;
  FNextFloat = 1;
  Changed();
}

TzefDockSite* TzefDockLayout::SiteOf(TzefDockNode* ANode) const {
  if (!ANode) return nullptr;
  // Identifies the site by its root pointer, so a node that is detached or belongs to another
  // layout yields null.
  TzefDockNode* t = ANode->TopNode();
  if (FMain->FRoot == t) return FMain.get();
  for (const auto& s : FFloating)
    if (s->FRoot == t) return s.get();
  return nullptr;
}

TzefDockSite* TzefDockLayout::FindSite(std::string_view ASiteId) const {
  if (SameDockId(FMain->Id(), ASiteId)) return FMain.get();
  for (const auto& s : FFloating)
    if (SameDockId(s->Id(), ASiteId)) return s.get();
  return nullptr;
}

void TzefDockLayout::CollectTabNodes(std::vector<TzefDockTabNode*>& AList) const {
  FMain->CollectTabNodes(AList);
  for (const auto& s : FFloating) s->CollectTabNodes(AList);
}

TzefDockTabNode* TzefDockLayout::FindTabNode(std::string_view APanelId) const {
  std::vector<TzefDockTabNode*> groups;
  CollectTabNodes(groups);
  for (TzefDockTabNode* g : groups)
    if (g->Contains(APanelId)) return g;
  return nullptr;
}

TzefDockTabNode* TzefDockLayout::FindTabNodeById(std::string_view AGroupId) const {
  // An empty id means no group, so it must not match a group whose id is still blank while a
  // layout is being loaded.
  if (AGroupId.empty()) return nullptr;
  std::vector<TzefDockTabNode*> groups;
  CollectTabNodes(groups);
  for (TzefDockTabNode* g : groups)
    if (SameDockId(g->Id(), AGroupId)) return g;
  return nullptr;
}

std::vector<std::string> TzefDockLayout::PanelIds() const {
  std::vector<std::string> out = FMain->PanelIds();
  for (const auto& s : FFloating) {
    std::vector<std::string> ids = s->PanelIds();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  return out;
}

// The counter moves on with each attempt, so two calls give different ids even if the first group
// has not been put into a tree yet. Ids already used by a group in a site are skipped.
std::string TzefDockLayout::NextGroupId() {
  for (;;) {
    std::string id = "g" + std::to_string(FNextGroup++);
    if (!FindTabNodeById(id)) return id;
  }
}

std::string TzefDockLayout::NextFloatId() {
  for (;;) {
    std::string id = "f" + std::to_string(FNextFloat++);
    if (!FindSite(id)) return id;
  }
}

// Puts ANew where AOld was and leaves AOld detached and owned by the caller. Sizes are not carried
// over; InsertBeside does that itself.
void TzefDockLayout::ReplaceNode(TzefDockNode* AOld, TzefDockNode* ANew) {
  if (TzefDockSplitNode* p = AOld->Parent()) {
    // The index has to be read before Extract, which closes the gap in the child list.
    const int i = p->IndexOf(AOld);
    p->Extract(AOld);
    p->Insert(i, ANew);
    return;
  }
  TzefDockSite* site = SiteOf(AOld);
  if (!site) throw EzefDockError("Knoten gehört zu keiner Dockfläche.");
  site->FRoot = ANew;
}

void TzefDockLayout::InsertBeside(TzefDockNode* AAnchor, TzefDockNode* ANew, TzefDockPosition APosition,
                                  double AFraction) {
  const TzefDockOrientation orientation = IsVerticalDockPosition(APosition) ? doVertical : doHorizontal;
  const bool before = IsLeadingDockPosition(APosition);
  // Neither side gets less than 5 percent of the space that is divided.
  const double f = std::clamp(AFraction, 0.05, 0.95);
  TzefDockSplitNode* parent = AAnchor->Parent();
  if (parent && parent->Orientation == orientation) {
    // The parent already runs in the right direction, so the anchor shares its own slot and the
    // siblings keep theirs: an anchor of 0.4 with fraction 0.25 becomes 0.3 beside a new node of
    // 0.1.
    const double s = AAnchor->Size;
    ANew->Size = s * f;
    AAnchor->Size = s - s * f;
    const int i = parent->IndexOf(AAnchor);
    parent->Insert(before ? i : i + 1, ANew);
    return;
  }
  auto* split = new TzefDockSplitNode(orientation);
  // The new split takes the anchor's slot first. This also detaches the anchor, which has to be
  // parentless before it can be added to the split below.
  ReplaceNode(AAnchor, split);
  // The split inherits the anchor's share of the outer parent. It must be copied before the
  // anchor's size is overwritten with its share inside the new split.
  split->Size = AAnchor->Size;
  AAnchor->Size = 1 - f;
  ANew->Size = f;
  split->Add(before ? ANew : AAnchor);
  split->Add(before ? AAnchor : ANew);
}

// Takes ownership of the subtree and returns what is left of it, which may be a different node or
// null. Works bottom-up, so children are already compact when their split is judged. The argument
// may have been deleted, so callers go on with the result only.
TzefDockNode* TzefDockLayout::CompactNode(TzefDockNode* ANode) {
  if (!ANode) return nullptr;
  if (!ANode->IsSplit()) {
    if (static_cast<TzefDockTabNode*>(ANode)->Count() > 0) return ANode;
    delete ANode;
    return nullptr;
  }
  auto* split = static_cast<TzefDockSplitNode*>(ANode);
  // The children are taken out and those that survive are added back, so the list can be rebuilt
  // while nodes are deleted, merged or replaced.
  for (TzefDockNode* child : split->ExtractAll()) {
    TzefDockNode* c = CompactNode(child);
    if (!c) continue;
    // A split inside a split of the same direction adds nothing to the layout, so its children
    // move up into this one in their order.
    if (c->IsSplit() && static_cast<TzefDockSplitNode*>(c)->Orientation == split->Orientation) {
      auto* inner = static_cast<TzefDockSplitNode*>(c);
      std::vector<TzefDockNode*> grand = inner->ExtractAll();
      double t = 0;
      for (TzefDockNode* g : grand) t += std::max(g->Size, 0.0);
      const double own = std::max(inner->Size, 0.0);
      for (TzefDockNode* g : grand) {
        // Grandchildren divide the share that their split had: an inner split of 0.5 holding 0.25
        // and 0.75 yields 0.125 and 0.375, so nothing moves on screen.
        g->Size = t > 0 ? g->Size * own / t : g->Size / static_cast<double>(grand.size());
        split->Add(g);
      }
      // The inner split was emptied by ExtractAll, so this frees only the split itself.
      delete inner;
      continue;
    }
    split->Add(c);
  }
  if (split->Count() == 0) {
    delete split;
    return nullptr;
  }
  if (split->Count() == 1) {
    TzefDockNode* only = split->ExtractAll()[0];
    // A lone child replaces its split and takes over the split's share of the outer parent; its
    // own size was relative to the split that goes away.
    only->Size = split->Size;
    delete split;
    return only;
  }
  split->NormalizeSizes();
  return split;
}

void TzefDockLayout::CompactSite(TzefDockSite* ASite) {
  TzefDockNode* root = ASite->FRoot;
  // The site lets go of its tree while CompactNode may delete the old root, then receives
  // whichever node remains.
  ASite->FRoot = nullptr;
  ASite->FRoot = CompactNode(root);
  if (ASite->FRoot) ASite->FRoot->Size = 1.0;
}

void TzefDockLayout::Normalize() {
  CompactSite(FMain.get());
  // Runs backwards so that erasing a site does not shift those still to be checked. The main site
  // stays even when it is empty.
  for (size_t i = FFloating.size(); i-- > 0;) {
    CompactSite(FFloating[i].get());
    if (!FFloating[i]->FRoot) FFloating.erase(FFloating.begin() + static_cast<ptrdiff_t>(i));
  }
  // The active id may name a group that was just deleted. It is cleared, and no other group is
  // chosen in its place.
  if (!FindTabNodeById(FActiveGroupId)) FActiveGroupId.clear();
}

void TzefDockLayout::RemoveQuietly(TzefDockTabNode* AGroup, std::string_view APanelId) {
  // The removal is one step of a larger change: the caller notifies at its end.
  BeginUpdate();
  AGroup->Remove(APanelId);
  Normalize();
  // Lowers the count directly instead of calling EndUpdate, which would raise OnChange in the
  // middle of the change.
  --FUpdateCount;
}

TzefDockTabNode* TzefDockLayout::DockPanel(const std::string& APanelId, TzefDockPosition APosition,
                                           TzefDockTabNode* ATarget, TzefDockSite* ASite, int AIndex,
                                           double AFraction) {
  CheckDockId(APanelId);
  if (APosition == dkFloat) throw EzefDockError("dkFloat bitte über FloatPanel ausführen.");
  // Keeps a panel from being docked and auto-hidden at the same time.
  RemoveAutoHide(APanelId);
  TzefDockSite* site = ASite ? ASite : FMain.get();
  if (ATarget) {
    // A target group decides the site, and ASite is then ignored.
    site = SiteOf(ATarget);
    if (!site) throw EzefDockError("Die Zielgruppe gehört nicht zu diesem Layout.");
  }
  // Center without a target means the site's first group, so the panel joins existing tabs where
  // there are some.
  if (APosition == dkCenter && !ATarget) ATarget = site->FirstTabNode();
  if (TzefDockTabNode* c = FindTabNode(APanelId)) {
    if (c == ATarget) {
      if (APosition == dkCenter) {
        // The panel is already in the target group, so this only reorders the tabs. A negative
        // index keeps its place, and a too large one means the end.
        if (AIndex >= 0) c->Move(c->IndexOf(APanelId), std::min(AIndex, c->Count() - 1));
        c->Activate(APanelId);
        FActiveGroupId = c->Id();
        Changed();
        return c;
      }
      // A group cannot be split from itself when this panel is all it holds, so the layout stays
      // as it is.
      if (c->Count() == 1) return c;
    } else if (!ATarget && site->ContainsNode(c) && site->PanelCount() == 1) {
      // The panel is alone in the site whose edge it should go to. Removing it first would empty
      // the site, and Normalize would destroy a floating one that is still needed below.
      return c;
    }
    // The target and the chosen site hold other panels as well, so both survive this.
    RemoveQuietly(c, APanelId);
  }
  TzefDockTabNode* result;
  if (APosition == dkCenter && ATarget) {
    ATarget->Insert(AIndex, APanelId);
    result = ATarget;
  } else if (APosition == dkCenter) {
    result = new TzefDockTabNode(NextGroupId());
    result->Insert(-1, APanelId);
    if (site->FRoot)
      InsertBeside(site->FRoot, result, dkRight, 0.5);
    else
      site->FRoot = result;
  } else {
    result = new TzefDockTabNode(NextGroupId());
    result->Insert(-1, APanelId);
    double f = AFraction;
    // Written as a negation so that NaN takes the default too: half of a target group, or a
    // quarter of the whole site.
    if (!(f > 0)) f = ATarget ? 0.5 : 0.25;
    // Without a target the whole tree is the anchor, so the new group runs along the full edge of
    // the site.
    TzefDockNode* anchor = ATarget ? static_cast<TzefDockNode*>(ATarget) : site->FRoot;
    if (anchor)
      InsertBeside(anchor, result, APosition, f);
    else
      site->FRoot = result;
  }
  // Insert keeps the previously active tab, so the new panel has to be activated explicitly.
  result->Activate(APanelId);
  FActiveGroupId = result->Id();
  // Merges the split that InsertBeside may have put around the root. Docking left with 0.25 beside
  // a horizontal root of two halves gives one split of 0.25, 0.375 and 0.375. The new group holds
  // a panel and therefore survives.
  Normalize();
  Changed();
  return result;
}

TzefDockSite* TzefDockLayout::FloatPanel(const std::string& APanelId, const TRectF& ABounds, bool AInner) {
  CheckDockId(APanelId);
  RemoveAutoHide(APanelId);
  if (TzefDockTabNode* c = FindTabNode(APanelId)) {
    TzefDockSite* site = SiteOf(c);
    // A panel that already floats alone in a window of the same kind is only repositioned, so the
    // site keeps its id and object. With a different inner flag the site is replaced by a new one.
    if (site && site->Floating() && site->Inner() == AInner && site->PanelCount() == 1) {
      site->Bounds = ABounds;
      Changed();
      return site;
    }
    RemoveQuietly(c, APanelId);
  }
  auto site = std::make_unique<TzefDockSite>(NextFloatId(), true);
  site->FInner = AInner;
  site->Bounds = ABounds;
  auto* group = new TzefDockTabNode(NextGroupId());
  group->Insert(-1, APanelId);
  site->FRoot = group;
  FFloating.push_back(std::move(site));
  FActiveGroupId = group->Id();
  Changed();
  return FFloating.back().get();
}

bool TzefDockLayout::RemovePanel(const std::string& APanelId) {
  // Looks in the tab groups first and in the auto-hide lists second. OnChange is raised only if
  // the panel was found in one of them.
  if (TzefDockTabNode* c = FindTabNode(APanelId)) {
    c->Remove(APanelId);
    Normalize();
    Changed();
    return true;
  }
  if (!RemoveAutoHide(APanelId)) return false;
  Changed();
  return true;
}

bool TzefDockLayout::ActivatePanel(std::string_view APanelId) {
  TzefDockTabNode* c = FindTabNode(APanelId);
  if (!c) return false;
  c->Activate(APanelId);
  FActiveGroupId = c->Id();
  return true;
}

void TzefDockLayout::RetainPanels(const std::vector<std::string>& AKnownPanels) {
  auto known = [&](const std::string& id) {
    return std::find(AKnownPanels.begin(), AKnownPanels.end(), id) != AKnownPanels.end();
  };
  std::vector<TzefDockTabNode*> groups;
  CollectTabNodes(groups);
  // Walks each group from the end so that removals do not shift unchecked panels. Emptied groups
  // stay allocated until Normalize runs below, which keeps the collected pointers valid.
  for (TzefDockTabNode* g : groups)
    for (int i = g->Count() - 1; i >= 0; --i)
      if (!known(g->FPanels[i])) g->Remove(std::string(g->FPanels[i]));
  for (int side = dkLeft; side <= dkBottom; ++side) {
    auto& list = FAutoHide[side];
    for (size_t i = list.size(); i-- > 0;)
      if (!known(list[i].PanelId)) list.erase(list.begin() + static_cast<ptrdiff_t>(i));
  }
  Normalize();
  Changed();
}

bool TzefDockLayout::IsAutoHidden(std::string_view APanelId) const {
  TzefDockPosition side;
  return IsAutoHidden(APanelId, side);
}

bool TzefDockLayout::IsAutoHidden(std::string_view APanelId, TzefDockPosition& ASide) const {
  for (int side = dkLeft; side <= dkBottom; ++side)
    for (const TzefDockAutoHideItem& item : FAutoHide[side])
      if (SameDockId(item.PanelId, APanelId)) {
        ASide = static_cast<TzefDockPosition>(side);
        return true;
      }
  ASide = dkLeft;
  return false;
}

const TzefDockAutoHideItem& TzefDockLayout::AutoHideItem(TzefDockPosition ASide, int AIndex) const {
  if (AIndex < 0 || AIndex >= AutoHideCount(ASide)) RaiseListIndexError(AIndex);
  return FAutoHide[ASide][AIndex];
}

void TzefDockLayout::AutoHideGroup(TzefDockTabNode* AGroup, TzefDockPosition ASide, float ASize) {
  // Auto-hide lists are filled for the edges dkLeft to dkBottom only, so a position beyond them is
  // refused.
  if (!AGroup || ASide > dkBottom)
    throw EzefDockError("Automatisch ausblenden braucht eine Gruppe und einen Rand.");
  if (SiteOf(AGroup) != FMain.get())
    throw EzefDockError("Automatisch ausblenden ist nur in der Hauptfläche möglich.");
  // Works on a copy because Remove changes the group's own list during the loop.
  const std::vector<std::string> ids = AGroup->PanelsArray();
  for (const std::string& id : ids) {
    // The group id is stored as the key that later brings these panels back together. With the
    // constant as first argument, std::max also turns a NaN size into 40.
    FAutoHide[ASide].push_back({id, std::max(40.0f, ASize), AGroup->Id()});
    AGroup->Remove(id);
  }
  // The group is empty now and is deleted here, so AGroup must not be used after this call.
  Normalize();
  Changed();
}

// Takes out the panel together with those hidden from the same group and hands back their ids,
// edge and size; docking them again is left to the caller. If the panel is not hidden, the result
// has no ids and its other fields are untouched.
bool TzefDockLayout::TakeAutoHideGroup(std::string_view APanelId, TzefDockAutoHideRestore& ARestore) {
  ARestore.PanelIds.clear();
  TzefDockPosition side;
  if (!IsAutoHidden(APanelId, side)) return false;
  auto& list = FAutoHide[side];
  std::string key;
  for (const TzefDockAutoHideItem& item : list)
    if (SameDockId(item.PanelId, APanelId)) {
      key = item.GroupKey;
      ARestore.Size = item.Size;
    }
  ARestore.Side = side;
  std::vector<TzefDockAutoHideItem> kept;
  for (TzefDockAutoHideItem& item : list) {
    // With keys g1, g2, g1 and a request for the first panel, the first and third ids are returned
    // in order and the g2 item stays.
    if (item.GroupKey == key)
      ARestore.PanelIds.push_back(item.PanelId);
    else
      kept.push_back(std::move(item));
  }
  list.swap(kept);
  Changed();
  return true;
}

void TzefDockLayout::SetAutoHideSize(std::string_view APanelId, float ASize) {
  TzefDockPosition side;
  if (!IsAutoHidden(APanelId, side)) return;
  for (TzefDockAutoHideItem& item : FAutoHide[side])
    if (SameDockId(item.PanelId, APanelId)) item.Size = std::max(40.0f, ASize);
}

// Does not notify, because DockPanel and FloatPanel use it as one step of a larger change.
// RemovePanel calls Changed itself afterwards.
bool TzefDockLayout::RemoveAutoHide(std::string_view APanelId) {
  bool removed = false;
  for (int side = dkLeft; side <= dkBottom; ++side) {
    auto& list = FAutoHide[side];
    const auto end = std::remove_if(list.begin(), list.end(),
                                    [&](const TzefDockAutoHideItem& i) { return SameDockId(i.PanelId, APanelId); });
    // Must be evaluated before the erase, which invalidates the iterator.
    removed |= end != list.end();
    list.erase(end, list.end());
  }
  return removed;
}
