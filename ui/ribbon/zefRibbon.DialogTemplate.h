// The options dialog a ribbon group runs from its option button: for a quick steps group, a
// modal window that lists the steps, shows the selected one's details and reorders them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.Group.h"

class TListBox;
class TWrapLabel;
class TZefRibbonQuickStepsGroup;
class TZefRibbonQuickStepsDialogForm;

enum TZefRibbonDialogKind : uint8_t { rdkNone, rdkQuickSteps };

class TZefRibbonDialogTemplate : public TComponent, public IZefRibbonOptionsDialog {
 public:
  explicit TZefRibbonDialogTemplate(TComponent* AOwner) : TComponent(AOwner) {}
  const char* ClassName() const override { return "TZefRibbonDialogTemplate"; }

  TZefRibbonDialogKind DialogKind() const { return FDialogKind; }
  // rdkQuickSteps gives an empty title "QuickSteps verwalten".
  void SetDialogKind(TZefRibbonDialogKind AValue);
  std::string Title;
  // Raised with the dialog just before it is shown modally.
  std::function<void(TZefRibbonQuickStepsDialogForm*)> OnDialogShowing;

  // Shows the dialog for a quick steps group; true only when it was closed with OK.
  bool Execute(TControl* AContext) override;

 private:
  TZefRibbonDialogKind FDialogKind = rdkNone;
};

class TZefRibbonQuickStepsDialogForm : public TForm {
 public:
  TZefRibbonQuickStepsDialogForm(TComponent* AOwner, TZefRibbonQuickStepsGroup* AGroup, const std::string& ATitle);
  const char* ClassName() const override { return "TZefRibbonQuickStepsDialogForm"; }

  const std::vector<int32_t>& Order() const { return FOrder; }
  TListBox* ItemsList() const { return FItemsList; }
  TButton* MoveUpButton() const { return FMoveUpButton; }
  TButton* MoveDownButton() const { return FMoveDownButton; }
  TButton* ResetButton() const { return FResetButton; }
  TButton* OkButton() const { return FOkButton; }
  TButton* CancelButton() const { return FCancelButton; }
  // The five values: description, action 1, action 2, shortcut, quick info.
  std::vector<std::string> DetailTexts() const;
  // Writes the order into the group when the group still has as many steps.
  void ApplyOrder();

 private:
  void FillList();
  void ShowDetails();
  void UpdateButtons();
  void Move(int32_t ADelta);
  void Reset();
  int32_t Selected() const;

  TWrapLabel* FDescriptionValue = nullptr;
  TZefRibbonQuickStepsGroup* FGroup;  // not owned
  TWrapLabel* FInfoValue = nullptr;
  TListBox* FItemsList = nullptr;
  TButton* FMoveDownButton = nullptr;
  TButton* FMoveUpButton = nullptr;
  std::vector<int32_t> FOrder;
  TWrapLabel* FPrimaryActionValue = nullptr;
  TWrapLabel* FSecondaryActionValue = nullptr;
  TWrapLabel* FShortcutValue = nullptr;
  TButton* FResetButton = nullptr;
  TButton* FOkButton = nullptr;
  TButton* FCancelButton = nullptr;
};
