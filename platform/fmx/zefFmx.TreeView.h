// A tree view painted through TCanvas: items with text, a tag object and children, expanded or
// collapsed, one selected item, a row per shown item indented by its level. A click selects a
// row; a click on its arrow (or a double click) opens or closes it; the wheel and the scroll bar
// scroll, and a selected item is brought into sight. The arrow keys move through the rows and
// open and close items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.RowScroll.h"

class TTreeView;

class TTreeViewItem {
 public:
  const std::string& Text() const { return FText; }
  void SetText(std::string AText) { FText = std::move(AText); }
  // Borrowed object the item stands for.
  void* TagObject = nullptr;
  bool IsExpanded() const { return FExpanded; }
  void SetExpanded(bool v);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TTreeViewItem* Items(int32_t i) const { return FItems[static_cast<size_t>(i)].get(); }
  TTreeViewItem* ParentItem() const { return FParent; }
  // Nesting depth: 0 for top-level items.
  int32_t Level() const;
  // Global index: position in the depth-first order of all items.
  int32_t GlobalIndex() const { return FGlobalIndex; }

 private:
  friend class TTreeView;
  std::string FText;
  bool FExpanded = false;
  std::vector<std::unique_ptr<TTreeViewItem>> FItems;
  TTreeViewItem* FParent = nullptr;  // null for top-level items
  TTreeView* FTree = nullptr;        // owns the item through its parent chain
  int32_t FGlobalIndex = -1;
};

class TTreeView : public TRowScrollControl {
 public:
  explicit TTreeView(TComponent* AOwner);
  ~TTreeView() override;
  const char* ClassName() const override { return "TTreeView"; }

  // Adds an item at the end of AParent's children (top level for null).
  TTreeViewItem* AddItem(TTreeViewItem* AParent, const std::string& AText, void* ATagObject = nullptr);
  void Clear();
  // Between BeginUpdate and EndUpdate the tree neither repaints nor renumbers.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TTreeViewItem* Items(int32_t i) const { return FItems[static_cast<size_t>(i)].get(); }
  // All items at every level.
  int32_t GlobalCount() const { return static_cast<int32_t>(FGlobal.size()); }
  TTreeViewItem* ItemByGlobalIndex(int32_t AIndex) const;
  TTreeViewItem* Selected() const { return FSelected; }
  // Null clears the selection; fires OnChange when it changed. The item's parents are opened
  // and its row scrolled into sight.
  void SetSelected(TTreeViewItem* AItem);
  // The items currently shown (their parents all expanded), in order.
  std::vector<TTreeViewItem*> ShownItems() const;
  // The shown item whose row holds the local point, or null.
  TTreeViewItem* ItemAt(float X, float Y) const;

  float Indent = 16;
  TFont Font;
  TAlphaColor TextColor = TAlphaColors::Black;
  TAlphaColor SelectionColor = 0xFFCCE4F7;
  TAlphaColor BackgroundColor = TAlphaColors::Null;
  // Fires after the selection changed.
  std::function<void(TTreeView*)> OnChange;
  // Fires when the user clicked a row (after its selection).
  std::function<void(TTreeView*, TTreeViewItem*)> OnItemClick;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  int32_t RowCount() const override { return FShownCount; }
  int32_t SelectedRow() const override;
  void SelectRow(int32_t ARow) override;
  // Right opens the selected item, Left closes it or goes to its parent.
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override;

 private:
  friend class TTreeViewItem;
  void Renumber();
  void Changed();
  std::vector<std::unique_ptr<TTreeViewItem>> FItems;
  std::vector<TTreeViewItem*> FGlobal;
  TTreeViewItem* FSelected = nullptr;  // one of the items, or null
  int32_t FUpdating = 0;
  int32_t FShownCount = 0;  // rows of ShownItems, counted when the items change
};
