/*
 * Runs a modal dialog in which the user reorders a group's quick steps. The template's Execute
 * builds the form around the group and shows it. Moves and resets only permute FOrder, a list of
 * indices into the group's steps, and the list box rows follow that order one to one. After each
 * change the rows are refilled, then the details and button states are brought up to date from the
 * selected row. The OK button's handler copies the steps back in the chosen order; Cancel leaves
 * the group as it was.
 */
#include "ui/ribbon/zefRibbon.DialogTemplate.h"

#include <memory>
#include <numeric>

#include "platform/fmx/zefFmx.WrapLabel.h"
#include "ui/ribbon/zefRibbon.QuickStepsGroup.h"

namespace {

constexpr const char* kDefaultTitle = "QuickSteps verwalten";

}  // namespace

// Only an empty title is filled, so one set earlier stays. Switching to another kind later does
// not take the default title back.
void TZefRibbonDialogTemplate::SetDialogKind(TZefRibbonDialogKind AValue) {
  FDialogKind = AValue;
  if (Title.empty() && AValue == rdkQuickSteps) Title = kDefaultTitle;
}

// A context that is not a quick steps group gives false without showing anything. The form lives
// just for this call, so a pointer kept from OnDialogShowing dangles after the return. The new
// order is written by the OK button's handler, not here.
bool TZefRibbonDialogTemplate::Execute(TControl* AContext) {
  auto* group = dynamic_cast<TZefRibbonQuickStepsGroup*>(AContext);
  if (FDialogKind != rdkQuickSteps || !group) return false;
  auto dialog = std::make_unique<TZefRibbonQuickStepsDialogForm>(nullptr, group, Title.empty() ? kDefaultTitle : Title);
  if (OnDialogShowing) OnDialogShowing(dialog.get());
  return dialog->ShowModal() == mrOk;
}

TZefRibbonQuickStepsDialogForm::TZefRibbonQuickStepsDialogForm(TComponent* AOwner, TZefRibbonQuickStepsGroup* AGroup,
                                                               const std::string& ATitle)
    : TForm(AOwner), FGroup(AGroup) {
  BorderStyle = TFmxFormBorderStyle::Single;
  SetCaption(ATitle);
  Position = TFormPosition::ScreenCenter;
  SetClientWidth(560);
  SetClientHeight(420);

  // The button bar comes first so that it spans the whole width: beside the list its five
  // buttons would not fit.
  auto* bar = new TLayout(this);
  bar->SetParent(this);
  bar->SetAlign(TAlignLayout::Bottom);
  bar->SetHeight(46);
  bar->SetPadding({10, 6, 10, 8});
  auto* line = new TLine(this);
  line->SetParent(bar);
  line->SetAlign(TAlignLayout::Top);
  line->SetHeight(1);
  line->LineType = TLineType::Top;
  line->Stroke = {bkSolid, 0xFFB7C1CC, 1};
  // The widths are tight: 168 + 90 + 80 + 90 + 80 plus five margins of 6 make 538, and the bar has
  // 560 - 20 = 540 inside its padding. A wider caption needs a wider form.
  auto button = [&](const char* AText, float AWidth, TAlignLayout AAlign) {
    auto* b = new TButton(this);
    b->SetParent(bar);
    b->SetText(AText);
    b->SetAlign(AAlign);
    b->SetWidth(AWidth);
    b->SetMargins({0, 6, 6, 0});
    return b;
  };
  FResetButton = button("Auf Standard zurücksetzen", 168, TAlignLayout::Left);
  FResetButton->OnClick = [this](TControl*) { Reset(); };
  FMoveDownButton = button("Nach unten", 90, TAlignLayout::Left);
  FMoveDownButton->OnClick = [this](TControl*) { Move(1); };
  FMoveUpButton = button("Nach oben", 80, TAlignLayout::Left);
  FMoveUpButton->OnClick = [this](TControl*) { Move(-1); };
  FCancelButton = button("Abbrechen", 90, TAlignLayout::Right);
  FCancelButton->ModalResult = mrCancel;
  FCancelButton->Cancel = true;
  FOkButton = button("OK", 80, TAlignLayout::Right);
  FOkButton->ModalResult = mrOk;
  FOkButton->Default = true;
  FOkButton->OnClick = [this](TControl*) { ApplyOrder(); };

  auto* left = new TLayout(this);
  left->SetParent(this);
  left->SetAlign(TAlignLayout::Left);
  left->SetWidth(214);
  left->SetPadding({10, 10, 8, 10});
  FItemsList = new TListBox(this);
  FItemsList->SetParent(left);
  FItemsList->SetAlign(TAlignLayout::Client);
  // ShowDetails writes to value labels that are created further down, so nothing may fire this
  // handler before they exist. FillList detaches it while it fills the list.
  FItemsList->OnChange = [this](TControl*) {
    ShowDetails();
    UpdateButtons();
  };

  // Row r shows the group's step FOrder[r], starting with 0, 1, 2 and so on. Without a group the
  // order stays empty and the dialog opens with no rows.
  if (FGroup) {
    FOrder.resize(static_cast<size_t>(FGroup->QuickSteps().Count()));
    std::iota(FOrder.begin(), FOrder.end(), 0);
  }

  auto* details = new TLayout(this);
  details->SetParent(this);
  details->SetAlign(TAlignLayout::Client);
  details->SetPadding({6, 10, 10, 52});
  // The panel gets its width from the alignment, so this must run before Width is read. At 560
  // with a list of 214 the panel is 346 wide, which leaves 346 - 6 - 10 - 132 = 198 for the
  // values.
  Realign();
  // Rows start inside the padding; the values take the rest of the panel's width.
  const float valueWidth = std::max(60.0f, details->Width() - 6 - 10 - 132);
  auto row = [&](float ATop, float AHeight, const char* ACaption) {
    auto* caption = new TLabel(this);
    caption->SetParent(details);
    caption->StyledSettings = 0;
    caption->SetText(ACaption);
    caption->SetBounds(6, 10 + ATop, 120, AHeight);
    caption->SetVertTextAlign(taLeading);
    auto* value = new TWrapLabel(this);
    value->SetParent(details);
    value->StyledSettings = 0;
    value->SetBounds(6 + 122, 10 + ATop, valueWidth, AHeight);
    value->SetVertTextAlign(taLeading);
    return value;
  };
  FDescriptionValue = row(0, 52, "Beschreibung:");
  FPrimaryActionValue = row(58, 22, "Aktion 1:");
  FSecondaryActionValue = row(82, 22, "Aktion 2:");
  FShortcutValue = row(106, 22, "Tastenkombination:");
  FInfoValue = row(130, 88, "QuickInfo:");

  FillList();
  ShowDetails();
  UpdateButtons();
}

int32_t TZefRibbonQuickStepsDialogForm::Selected() const { return FItemsList->ItemIndex(); }

// Rebuilds the rows from FOrder and keeps the selected position, not the selected step. Callers
// refresh details and buttons themselves, because the change handler is silent here.
void TZefRibbonQuickStepsDialogForm::FillList() {
  std::vector<std::string> texts;
  texts.reserve(FOrder.size());
  const int32_t n = FGroup ? FGroup->QuickSteps().Count() : 0;
  // An index the group no longer has gives an empty row instead of being skipped, so that row
  // numbers still match positions in FOrder.
  for (int32_t i : FOrder) texts.push_back(i < n ? FGroup->QuickSteps().Items(i)->Caption() : std::string());
  const int32_t keep = FItemsList->ItemIndex();
  const auto onChange = std::move(FItemsList->OnChange);
  FItemsList->OnChange = nullptr;
  FItemsList->SetItems(std::move(texts));
  const int32_t count = static_cast<int32_t>(FOrder.size());
  // No selection becomes the first row and a position past the end becomes the last: with 3 rows,
  // -1 gives 0 and 5 gives 2.
  if (count > 0) FItemsList->SetItemIndex(keep < 0 ? 0 : keep >= count ? count - 1 : keep);
  FItemsList->OnChange = onChange;
}

std::vector<std::string> TZefRibbonQuickStepsDialogForm::DetailTexts() const {
  return {FDescriptionValue->Text(), FPrimaryActionValue->Text(), FSecondaryActionValue->Text(),
          FShortcutValue->Text(), FInfoValue->Text()};
}

// Both the row and the step index it maps to are checked, since the group may have lost steps in
// the meantime. When either is out of range the five values are cleared.
void TZefRibbonQuickStepsDialogForm::ShowDetails() {
  const int32_t p = Selected();
  const TZefRibbonQuickStepItem* item = nullptr;
  if (FGroup && p >= 0 && p < static_cast<int32_t>(FOrder.size()) &&
      FOrder[static_cast<size_t>(p)] < FGroup->QuickSteps().Count())
    item = FGroup->QuickSteps().Items(FOrder[static_cast<size_t>(p)]);
  FDescriptionValue->SetText(item ? item->Description() : std::string());
  FPrimaryActionValue->SetText(item ? item->PrimaryAction() : std::string());
  FSecondaryActionValue->SetText(item ? item->SecondaryAction() : std::string());
  FShortcutValue->SetText(item ? item->ShortcutText() : std::string());
  FInfoValue->SetText(item ? item->QuickInfo() : std::string());
}

// With no selection p is -1 and both buttons go off. With 3 rows, row 0 can only move down and row
// 2 only up.
void TZefRibbonQuickStepsDialogForm::UpdateButtons() {
  const int32_t p = Selected(), n = static_cast<int32_t>(FOrder.size());
  FMoveUpButton->SetEnabled(p > 0 && n > 1);
  FMoveDownButton->SetEnabled(n >= 2 && p >= 0 && p < n - 1);
}

// Swaps the selected step with its neighbour and lets the selection follow it. With order 0, 1, 2
// and row 1 selected, a delta of 1 gives 0, 2, 1; FillList keeps row 1, so row 2 has to be
// selected afterwards.
void TZefRibbonQuickStepsDialogForm::Move(int32_t ADelta) {
  const int32_t p = Selected(), n = static_cast<int32_t>(FOrder.size()), target = p + ADelta;
  if (p < 0 || p >= n || target < 0 || target >= n) return;
  std::swap(FOrder[static_cast<size_t>(p)], FOrder[static_cast<size_t>(target)]);
  FillList();
  FItemsList->SetItemIndex(target);
  ShowDetails();
  UpdateButtons();
}

void TZefRibbonQuickStepsDialogForm::Reset() {
  // The order the dialog opened with is the group's own.
  std::iota(FOrder.begin(), FOrder.end(), 0);
  FillList();
  ShowDetails();
  UpdateButtons();
}

// The indices count from the order the group has before this call. The steps are copied into a
// separate collection first, because the group's own items are still being read while the new
// sequence is built. If the number of steps has changed, nothing is written.
void TZefRibbonQuickStepsDialogForm::ApplyOrder() {
  if (!FGroup || static_cast<int32_t>(FOrder.size()) != FGroup->QuickSteps().Count()) return;
  TZefRibbonQuickStepItems reordered(nullptr);
  for (int32_t i : FOrder) reordered.Add()->Assign(*FGroup->QuickSteps().Items(i));
  FGroup->SetQuickSteps(reordered);
}
