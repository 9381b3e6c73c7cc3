// The docking manager's pure data: tab groups and splits per dock surface, floating surfaces,
// auto-hidden panels per window edge, their JSON form, and the geometry of a tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/skia/zefSkia.h"
#include "ui/dock/model/zefDockManager.Types.h"

// A declaration is enough for the signatures below, so users of the model do not have to include
// the JSON header.
class TJsonValue;
class TzefDockSplitNode;

// Common base of the tree nodes. A node is owned by its parent split or, as root, by its site; a
// detached node belongs to whoever extracted it. Copying is disabled because parent and child
// pointers would then refer to the wrong tree.
class TzefDockNode {
 public:
  TzefDockNode() = default;
  // Virtual because splits, sites and CompactNode delete nodes through base pointers.
  virtual ~TzefDockNode() = default;
  TzefDockNode(const TzefDockNode&) = delete;
  TzefDockNode& operator=(const TzefDockNode&) = delete;

  TzefDockSplitNode* Parent() const { return FParent; }
  // The node without parent above this one (itself when it has none).
  TzefDockNode* TopNode();
  // Decides which static_cast the callers use, so the answer must match the real class.
  virtual bool IsSplit() const = 0;

  // The node's share of its parent's length. Between edits the values may be mere weights;
  // NormalizeSizes scales siblings to a sum of 1, and CompactSite sets a root to 1.
  double Size = 1.0;

 private:
  friend class TzefDockSplitNode;
  // Written only by the split that takes in or releases the node. Null for a root and for a
  // detached node alike, so SiteOf is needed to tell them apart.
  TzefDockSplitNode* FParent = nullptr;
};

// Leaf of the tree: an ordered list of unique panel ids, one of them active. A group may be empty
// during an edit, but Normalize deletes it.
class TzefDockTabNode : public TzefDockNode {
 public:
  explicit TzefDockTabNode(std::string AId) : FId(std::move(AId)) {}
  bool IsSplit() const override { return false; }

  const std::string& Id() const { return FId; }
  int Count() const { return static_cast<int>(FPanels.size()); }
  int ActiveIndex() const { return FActiveIndex; }
  void SetActiveIndex(int AIndex);
  std::string ActivePanel() const;

  int IndexOf(std::string_view APanelId) const;
  bool Contains(std::string_view APanelId) const { return IndexOf(APanelId) >= 0; }
  void Insert(int AIndex, const std::string& APanelId);
  void Remove(std::string_view APanelId);
  void Move(int ACurIndex, int ANewIndex);
  bool Activate(std::string_view APanelId);
  const std::vector<std::string>& PanelsArray() const { return FPanels; }
  // Raises the list's index error outside 0..Count-1.
  const std::string& GetPanel(int AIndex) const;
  // Appends an id the caller knows to be absent (the reader's path for huge groups).
  void AppendAbsent(std::string APanelId);

 private:
  // The layout fills in missing group ids after loading and reads the panel list directly while
  // filtering.
  friend class TzefDockLayout;
  std::string FId;
  std::vector<std::string> FPanels;
  // -1 while the group is empty, otherwise within 0..Count-1; the methods that change the list
  // keep it so.
  int FActiveIndex = -1;
};

// Inner node that divides its space among its children in one direction. After Normalize a split
// has at least two children and no child split of its own orientation.
class TzefDockSplitNode : public TzefDockNode {
 public:
  explicit TzefDockSplitNode(TzefDockOrientation AOrientation) : Orientation(AOrientation) {}
  ~TzefDockSplitNode() override;
  bool IsSplit() const override { return true; }

  int Count() const { return static_cast<int>(FChildren.size()); }
  // Takes ownership of a parentless node; an index outside 0..Count appends.
  void Insert(int AIndex, TzefDockNode* ANode);
  // Relies on Insert treating -1 as the end of the list.
  void Add(TzefDockNode* ANode) { Insert(-1, ANode); }
  // Gives the node back to the caller; nullptr when it is no child.
  TzefDockNode* Extract(TzefDockNode* ANode);
  // Empties the split and passes ownership of the returned nodes to the caller.
  std::vector<TzefDockNode*> ExtractAll();
  int IndexOf(const TzefDockNode* ANode) const;
  TzefDockNode* GetChild(int AIndex) const;
  // Repairs sizes that are no positive finite number and scales them to add up to 1.
  void NormalizeSizes();

  TzefDockOrientation Orientation;

 private:
  // Owned raw pointers in layout order: a node docked at a leading position comes before its
  // anchor.
  std::vector<TzefDockNode*> FChildren;
};

// One dock surface, either the main area or a floating one, and the owner of its tree. Only the
// layout can create or change the tree's root.
class TzefDockSite {
 public:
  TzefDockSite(std::string AId, bool AFloating) : FId(std::move(AId)), FFloating(AFloating) {}
  ~TzefDockSite() { delete FRoot; }
  TzefDockSite(const TzefDockSite&) = delete;
  TzefDockSite& operator=(const TzefDockSite&) = delete;

  const std::string& Id() const { return FId; }
  bool Floating() const { return FFloating; }
  bool Inner() const { return FInner; }
  TzefDockNode* Root() const { return FRoot; }
  bool ContainsNode(TzefDockNode* ANode) const;
  void CollectTabNodes(std::vector<TzefDockTabNode*>& AList) const;
  TzefDockTabNode* FirstTabNode() const;
  std::vector<std::string> PanelIds() const;
  int PanelCount() const;

  // Stored as left, top, right and bottom, so the default is 400 wide and 300 high. Saved only for
  // floating sites.
  TRectF Bounds{100, 100, 500, 400};

 private:
  friend class TzefDockLayout;
  std::string FId;
  bool FFloating;
  bool FInner = false;
  // Null for an empty site. Normalize keeps the main site in that state but removes a floating
  // one.
  TzefDockNode* FRoot = nullptr;
};

struct TzefDockAutoHideItem {
  std::string PanelId;
  float Size = 0;  // flyout size in pixels, never below 40
  // Id of the tab group the panel was hidden from; items with the same key on one edge return
  // together. A loaded item without a key uses its own panel id and so returns alone.
  std::string GroupKey;
};

// What a caller needs to dock a hidden group again: its edge, its flyout size and its panels in
// their listed order.
struct TzefDockAutoHideRestore {
  TzefDockPosition Side = dkLeft;
  float Size = 0;
  std::vector<std::string> PanelIds;
};

// Owner of the whole model. A panel is meant to be in one place only, a tab group or an auto-hide
// list, so DockPanel and FloatPanel remove it from its old place first.
class TzefDockLayout {
 public:
  using TChangeEvent = std::function<void(TzefDockLayout* ASender)>;

  TzefDockLayout();
  ~TzefDockLayout();
  TzefDockLayout(const TzefDockLayout&) = delete;
  TzefDockLayout& operator=(const TzefDockLayout&) = delete;

  TzefDockSite* Main() const { return FMain.get(); }
  int FloatingCount() const { return static_cast<int>(FFloating.size()); }
  TzefDockSite* GetFloatingSite(int AIndex) const;
  const std::string& ActiveGroupId() const { return FActiveGroupId; }
  // Stored without a check and without a notification. The next Normalize clears an id that no
  // group has.
  void SetActiveGroupId(std::string AId) { FActiveGroupId = std::move(AId); }
  TChangeEvent OnChange;

  // Brackets may be nested; every call needs its own EndUpdate, or OnChange stays silent.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Clear();

  TzefDockSite* SiteOf(TzefDockNode* ANode) const;
  TzefDockSite* FindSite(std::string_view ASiteId) const;
  TzefDockTabNode* FindTabNode(std::string_view APanelId) const;
  TzefDockTabNode* FindTabNodeById(std::string_view AGroupId) const;
  // Looks at tab groups only. For an auto-hidden panel this is false, and IsAutoHidden has to be
  // asked.
  bool ContainsPanel(std::string_view APanelId) const { return FindTabNode(APanelId) != nullptr; }
  std::vector<std::string> PanelIds() const;
  void CollectTabNodes(std::vector<TzefDockTabNode*>& AList) const;

  // ATarget takes precedence over ASite, and without both the main site is used. AIndex matters
  // only for dkCenter, AFraction only for the edges. Returns the group that holds the panel
  // afterwards.
  TzefDockTabNode* DockPanel(const std::string& APanelId, TzefDockPosition APosition, TzefDockTabNode* ATarget,
                             TzefDockSite* ASite, int AIndex, double AFraction);
  TzefDockSite* FloatPanel(const std::string& APanelId, const TRectF& ABounds, bool AInner);
  bool RemovePanel(const std::string& APanelId);
  bool ActivatePanel(std::string_view APanelId);
  void RetainPanels(const std::vector<std::string>& AKnownPanels);
  void Normalize();

  bool IsAutoHidden(std::string_view APanelId) const;
  bool IsAutoHidden(std::string_view APanelId, TzefDockPosition& ASide) const;
  int AutoHideCount(TzefDockPosition ASide) const { return static_cast<int>(FAutoHide[ASide].size()); }
  const TzefDockAutoHideItem& AutoHideItem(TzefDockPosition ASide, int AIndex) const;
  void AutoHideGroup(TzefDockTabNode* AGroup, TzefDockPosition ASide, float ASize);
  bool TakeAutoHideGroup(std::string_view APanelId, TzefDockAutoHideRestore& ARestore);
  void SetAutoHideSize(std::string_view APanelId, float ASize);
  bool RemoveAutoHide(std::string_view APanelId);

  // The JSON form ("zefDockManager.Layout", version 3). Loading replaces the whole model or,
  // on an error, raises EzefDockLayoutError and changes nothing.
  TJsonValue SaveToJSON() const;
  void LoadFromJSON(const TJsonValue* AObj);
  std::string SaveToString(bool AIndent) const;
  void LoadFromString(std::string_view AText);

  std::string NextGroupId();
  std::string NextFloatId();
  void ReplaceNode(TzefDockNode* AOld, TzefDockNode* ANew);
  void InsertBeside(TzefDockNode* AAnchor, TzefDockNode* ANew, TzefDockPosition APosition, double AFraction);
  TzefDockNode* CompactNode(TzefDockNode* ANode);
  void CompactSite(TzefDockSite* ASite);

 private:
  void Changed();
  void RemoveQuietly(TzefDockTabNode* AGroup, std::string_view APanelId);

  std::unique_ptr<TzefDockSite> FMain;
  // Held by pointer, so a site keeps its address when others are added or removed.
  std::vector<std::unique_ptr<TzefDockSite>> FFloating;
  int FNextGroup = 1;
  int FNextFloat = 1;
  std::string FActiveGroupId;
  // Indexed by TzefDockPosition. Only the slots dkLeft to dkBottom are filled.
  std::vector<TzefDockAutoHideItem> FAutoHide[6];
  int FUpdateCount = 0;
};

// Refers to a group without owning it, so the pointer is valid only as long as the tree keeps that
// node.
struct TzefDockArrangedGroup {
  TzefDockTabNode* Node = nullptr;
  TRectF Rect;
};

struct TzefDockArrangedSplitter {
  TzefDockSplitNode* Split = nullptr;
  int Index = 0;  // between child Index and child Index + 1
  TRectF Rect;
};

class TzefDockArrangement {
 public:
  const std::vector<TzefDockArrangedGroup>& Groups() const { return FGroups; }
  const std::vector<TzefDockArrangedSplitter>& Splitters() const { return FSplitters; }
  void Clear();
  bool TryGetNodeRect(const TzefDockNode* ANode, TRectF& ARect) const;

 private:
  friend class TzefDockArranger;
  std::vector<TzefDockArrangedGroup> FGroups;
  std::vector<TzefDockArrangedSplitter> FSplitters;
  // Keyed by node address. After an edit that deletes nodes, entries may refer to nodes that no
  // longer exist.
  std::unordered_map<const TzefDockNode*, TRectF> FRects;
};

using TzefDockMinSizeFunc = std::function<TSizeF(TzefDockTabNode*)>;

class TzefDockArranger {
 public:
  TzefDockArranger(float ASplitterSize, TzefDockMinSizeFunc AMinSizeFunc)
      : SplitterSize(ASplitterSize), FMinSizeFunc(std::move(AMinSizeFunc)) {}
  TSizeF MinSize(TzefDockNode* ANode) const;
  std::vector<float> ChildLengths(TzefDockSplitNode* ASplit, float ATotal) const;
  void Arrange(TzefDockNode* ARoot, const TRectF& ARect, TzefDockArrangement& AResult) const;
  void ResizeSplit(TzefDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
                   float ADelta) const;
  // Length along the split's direction: a size of 300 by 200 gives 200 for doVertical and 300 for
  // doHorizontal.
  static float AxisLength(const TSizeF& ASize, TzefDockOrientation AOrientation) {
    return AOrientation == doVertical ? ASize.Height : ASize.Width;
  }

  float SplitterSize;

 private:
  void ArrangeNode(TzefDockNode* ANode, const TRectF& ARect, TzefDockArrangement& AResult) const;
  TzefDockMinSizeFunc FMinSizeFunc;
};
