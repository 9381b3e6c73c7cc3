// A ribbon group that shows named quick steps as a small gallery (up to two columns of three
// rows) with a drop-down arrow. The arrow opens a popup with every step, a new-step entry with
// three presets and a manage entry that runs the group's options dialog. In the compact
// presentations the whole group is one command that opens the same popup.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.Types.h"

class TZefRibbonPopupMenu;
class TZefRibbonQuickStepItems;
class TZefRibbonQuickStepsGroup;

class TZefRibbonQuickStepItem {
 public:
  explicit TZefRibbonQuickStepItem(TZefRibbonQuickStepItems* ACollection) : FCollection(ACollection) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string AValue);
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string AValue);
  const std::string& Glyph() const { return FGlyph; }
  void SetGlyph(std::string AValue);
  const std::string& PrimaryAction() const { return FPrimaryAction; }
  void SetPrimaryAction(std::string AValue);
  const std::string& SecondaryAction() const { return FSecondaryAction; }
  void SetSecondaryAction(std::string AValue);
  const std::string& ShortcutText() const { return FShortcutText; }
  void SetShortcutText(std::string AValue);
  const std::string& QuickInfo() const { return FQuickInfo; }
  void SetQuickInfo(std::string AValue);
  // Copies all seven values.
  void Assign(const TZefRibbonQuickStepItem& ASource);

 private:
  void Changed();
  TZefRibbonQuickStepItems* FCollection;
  std::string FCaption, FDescription, FGlyph, FPrimaryAction, FQuickInfo, FSecondaryAction, FShortcutText;
};

// The steps of a group; every change reaches the owning group.
class TZefRibbonQuickStepItems {
 public:
  explicit TZefRibbonQuickStepItems(TZefRibbonQuickStepsGroup* AOwner) : FOwner(AOwner) {}
  TZefRibbonQuickStepsGroup* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TZefRibbonQuickStepItem* Items(int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).get(); }
  TZefRibbonQuickStepItem* Add();
  void Delete(int32_t AIndex);
  void Clear();
  // The items of ASource, copied.
  void Assign(const TZefRibbonQuickStepItems& ASource);
  // Batches changes into one report.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();

 private:
  TZefRibbonQuickStepsGroup* FOwner;
  std::vector<std::unique_ptr<TZefRibbonQuickStepItem>> FItems;
  int32_t FUpdateCount = 0;
};

class TZefRibbonQuickStepsGroup : public TZefRibbonGroup, public IZefRibbonCompactCommand {
 public:
  explicit TZefRibbonQuickStepsGroup(TComponent* AOwner);
  ~TZefRibbonQuickStepsGroup() override;
  const char* ClassName() const override { return "TZefRibbonQuickStepsGroup"; }

  const std::string& ManageQuickStepsCaption() const { return FManageQuickStepsCaption; }
  void SetManageQuickStepsCaption(const std::string& AValue);
  const std::string& NewQuickStepCaption() const { return FNewQuickStepCaption; }
  void SetNewQuickStepCaption(const std::string& AValue);
  float PopupWidth() const { return FPopupWidth; }
  // ≤ 0 is automatic (0), else at least 140.
  void SetPopupWidth(float AValue);
  TZefRibbonQuickStepItems& QuickSteps() { return *FItems; }
  void SetQuickSteps(const TZefRibbonQuickStepItems& AValue) { FItems->Assign(AValue); }
  // A quick step chosen from the gallery or the popup: the group and the step's index.
  std::function<void(TZefRibbonQuickStepsGroup*, int32_t)> OnQuickStepClick;

  // IZefRibbonCompactCommand
  std::string CompactCommandCaption() override;
  void ExecuteCompactCommand(TControl* AOpener) override;
  // The popups are rebuilt on next use and the page lays out again.
  void QuickStepsChanged();

  float PreferredWidth() const override;
  void UpdateLayout() override { Repaint(); }

  // Geometry and state, open to tests.
  int32_t VisibleCount() const;
  TRectF ArrowRect() const;
  TRectF RowRect(int32_t AIndex) const;
  // −2 the arrow, a row index, or −1.
  int32_t HitTestAt(float X, float Y) const;
  TZefRibbonPopupMenu* PopupMenu() const { return FPopupMenu; }
  TZefRibbonPopupMenu* NewPopupMenu() const { return FNewPopupMenu; }
  int32_t HoverItemIndex() const { return FHoverItemIndex; }
  int32_t PressedItemIndex() const { return FPressedItemIndex; }
  // Builds the popups when missing and sizes them (needs a parent).
  void BuildPopups();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoMouseLeave() override;
  void Paint(TCanvas& ACanvas) override;

 private:
  float RowWidth(int32_t AIndex) const;
  float ColumnWidth(int32_t AColumn) const;
  void FreePopups();
  void RunQuickStep(int32_t AIndex);

  bool FHoverArrow = false;
  int32_t FHoverItemIndex = -1;
  std::unique_ptr<TZefRibbonQuickStepItems> FItems;
  std::string FManageQuickStepsCaption = "QuickSteps verwalten...";
  TZefRibbonPopupMenu* FNewPopupMenu = nullptr;  // owned, free-notified
  std::string FNewQuickStepCaption = "Neuer QuickStep";
  TZefRibbonPopupMenu* FPopupMenu = nullptr;  // owned, free-notified
  float FPopupWidth = 0;
  bool FPressedArrow = false;
  int32_t FPressedItemIndex = -1;
};

// The source scaled to fit the target, centred; empty for an empty target or source.
TRectF ZefRibbonAspectFit(const TRectF& ASource, const TRectF& ATarget);
