/*
 * Shows the editor for keyboard shortcuts, which works on its own copy of the bindings until OK
 * writes it to the settings. A stroke on the list, the key field or the form passes through
 * CaptureKey to Assign, which takes the key from its former command and refills the list. Because
 * the filter hides commands, FRows translates list rows into indexes of FActions. The window runs
 * modally or stands open beside the program, and GOpenEditor tells the two apart. The last
 * function builds an unseen editor and reports texts that do not fit.
 */
#include "app/services/zefPDFApp.KeysForm.h"

#include <algorithm>
#include <memory>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The editor opened without a modal loop, else null. A modal one is never entered here, which
// Finish relies on.
TzpKeysForm* GOpenEditor = nullptr;

// For Top and Bottom alignment the parent sets the width, so the height is the one size needed.
TLayout* NewLayout(TFmxObject* AParent, TAlignLayout AAlign, float AHeight) {
  auto* l = new TLayout(AParent);
  l->SetParent(AParent);
  l->SetAlign(AAlign);
  l->SetHeight(AHeight);
  return l;
}

TLabel* NewLabel(TFmxObject* AParent, const std::string& AText, float AWidth) {
  auto* l = new TLabel(AParent);
  l->SetParent(AParent);
  l->SetAlign(TAlignLayout::Left);
  l->SetWidth(AWidth);
  l->SetText(AText);
  return l;
}

// The height does not follow the text; a translation that needs more lines is reported by
// ZpKeysDialogLayoutProblems as "abgeschnitten".
TWrapLabel* NewWrapLabel(TFmxObject* AParent, const std::string& AText, float AHeight) {
  auto* l = new TWrapLabel(AParent);
  l->SetParent(AParent);
  l->SetAlign(TAlignLayout::Top);
  l->SetHeight(AHeight);
  l->SetWordWrap(true);
  l->SetVertTextAlign(taLeading);
  l->SetText(AText);
  return l;
}

// Takes the space the aligned neighbours leave, such as the label on its left.
TEdit* NewEdit(TFmxObject* AParent, const std::string& APrompt) {
  auto* e = new TEdit(AParent);
  e->SetParent(AParent);
  e->SetAlign(TAlignLayout::Client);
  e->SetTextPrompt(APrompt);
  e->SetCanFocus(true);
  return e;
}

}  // namespace

// FillList runs near the end because it reads the filter field, the list, FActions and FKeys,
// which must all exist by then.
TzpKeysForm::TzpKeysForm() : TForm(nullptr) {
  Application().Initialize();
  SetCaption(ZpTr("Tastenbelegung"));
  BorderStyle = TFmxFormBorderStyle::Sizeable;
  Position = TFormPosition::MainFormCenter;
  SetClientWidth(720);
  SetClientHeight(620);
  // At 560 wide the header and hint texts no longer fit their rows.
  FmxSetMinimumClientSize(*this, 620, 420);
  SetPadding({12, 12, 12, 12});
  FActions = ZpKeyActions();
  // The working copy: Abbrechen just drops it, and the bindings in use stay as they were.
  for (const TzpKeyAction& a : FActions) FKeys[a.Id] = ZpKeyOf(a.Id);

  TLayout* header = NewLayout(this, TAlignLayout::Top, 64);
  NewWrapLabel(header,
               ZpTr("Befehl in der Liste wählen und die gewünschte Tastenkombination drücken. Die Vorgaben entsprechen "
                    "den in PDF-Programmen üblichen Kürzeln; die Belegung gilt je Benutzer."),
               36);
  TLayout* filterRow = NewLayout(header, TAlignLayout::Bottom, 26);
  NewLabel(filterRow, ZpTr("Filter"), 60);
  FFilter = NewEdit(filterRow, ZpTr("Befehl oder Gruppe"));
  FFilter->OnChange = [this](TControl*) { FillList(); };

  // The 112 hold the key row (8 margin + 30), the hint (4 + 36) and the buttons (30), 108
  // together; a taller row needs a taller footer.
  TLayout* footer = NewLayout(this, TAlignLayout::Bottom, 112);
  TLayout* keyRow = NewLayout(footer, TAlignLayout::Top, 30);
  keyRow->SetMargins({0, 8, 0, 0});
  NewLabel(keyRow, ZpTr("Taste für den gewählten Befehl drücken:"), 250);
  FKeyEdit = NewEdit(keyRow, ZpTr("z. B. F6, Strg+Umschalt+F2 …"));
  // Nothing can be typed here; the field displays the key that CaptureKey assigned.
  FKeyEdit->SetReadOnly(true);
  FHint = NewWrapLabel(footer,
                       ZpTr("Belegbar: F1–F12, Entf, Einfg, Pos1, Ende, BildAuf, BildAb sowie Buchstaben, Ziffern, Plus "
                            "und Minus mit Strg oder Alt; jeweils mit Umschalt kombinierbar. Eine Taste gilt nur für "
                            "einen Befehl."),
                       36);
  FHint->SetMargins({0, 4, 0, 0});
  TLayout* buttons = NewLayout(footer, TAlignLayout::Bottom, 30);
  auto addButton = [&](const std::string& AText) { return ZpDialogBarButton(this, buttons, AText); };
  // Right-aligned controls line up from the right edge in the order they are made.
  TButton* cancel = addButton(ZpTr("Abbrechen"));
  cancel->Cancel = true;
  cancel->OnClick = [this](TControl*) { Finish(mrCancel); };
  TButton* ok = addButton(ZpTr("OK"));
  ok->Default = true;
  ok->OnClick = [this](TControl*) {
    // Saving comes first, so the new bindings are in force when the caller sees mrOk.
    TestSave();
    Finish(mrOk);
  };
  addButton(ZpTr("Vorgabe"))->OnClick = [this](TControl*) { ResetToDefaults(); };
  addButton(ZpTr("Keine Taste"))->OnClick = [this](TControl*) {
    const int32_t a = SelectedAction();
    // The empty text takes the key away; TestSave stores that as "-" if the command has a default.
    if (a >= 0) Assign(a, {});
  };

  FList = new TListBox(this);
  FList->SetParent(this);
  FList->SetAlign(TAlignLayout::Client);
  FList->SetMargins({0, 6, 0, 0});
  FList->SetCanFocus(true);
  FList->ItemHeight = 26;
  FList->OnChange = [this](TControl*) { ShowSelectedKey(); };

  // One handler for the controls and the form, so a stroke is caught wherever the focus is;
  // CaptureKey itself lets the filter field's strokes pass.
  auto capture = [this](TControl* s, uint16_t& k, char32_t& c, TShiftState sh) { CaptureKey(s, k, c, sh); };
  FKeyEdit->OnKeyDown = capture;
  FList->OnKeyDown = capture;
  FFilter->OnKeyDown = capture;
  OnKeyDown = [this](TCommonCustomForm* f, uint16_t& k, char32_t& c, TShiftState sh) { CaptureKey(f, k, c, sh); };
  FillList();
  ZpThemeAufObjektAnwenden(this);
  Realign();
}

TzpKeysForm::~TzpKeysForm() {
  // The comparison keeps a modal or layout-check form from clearing the pointer to another editor
  // that is still open.
  if (GOpenEditor == this) GOpenEditor = nullptr;
}

// Returns an index into FActions, not a row: if the filter leaves actions 4 and 9, row 1 gives 9.
// Without a selection it is -1.
int32_t TzpKeysForm::SelectedAction() const {
  const int32_t row = FList->ItemIndex();
  return row >= 0 && row < static_cast<int32_t>(FRows.size()) ? FRows[static_cast<size_t>(row)] : -1;
}

void TzpKeysForm::ShowSelectedKey() {
  const int32_t a = SelectedAction();
  FKeyEdit->SetText(a < 0 ? std::string() : ZpKeyDisplay(FKeys[FActions[static_cast<size_t>(a)].Id]));
}

void TzpKeysForm::FillList() {
  // Must be read before FRows is cleared, as it is looked up there. It names the action, so the
  // selection follows the command to its new row.
  const int32_t remembered = SelectedAction();
  const std::string filter = UnicodeLowerCase(Trim(FFilter->Text()));
  std::vector<std::string> items, details;
  FRows.clear();
  int32_t select = -1;
  for (size_t i = 0; i < FActions.size(); ++i) {
    const TzpKeyAction& a = FActions[i];
    if (!filter.empty() && UnicodeLowerCase(a.Name).find(filter) == std::string::npos &&
        UnicodeLowerCase(a.Group).find(filter) == std::string::npos)
      continue;
    // If the filter hides the remembered command, select stays -1 and nothing is selected.
    if (static_cast<int32_t>(i) == remembered) select = static_cast<int32_t>(items.size());
    items.push_back(a.Group + " – " + a.Name);
    details.push_back(ZpKeyDisplay(FKeys[a.Id]));
    // Grows in step with items, which is what makes a list row a valid index into FRows.
    FRows.push_back(static_cast<int32_t>(i));
  }
  FList->SetItemDetails(std::move(details));
  // The list is filled once, with the selection made after it.
  FList->SetItemIndex(-1);
  FList->SetItems(std::move(items));
  FList->SetItemIndex(select);
}

void TzpKeysForm::Assign(int32_t AAction, const std::string& AKeyText) {
  if (AAction < 0 || AAction >= static_cast<int32_t>(FActions.size())) return;
  const TzpKeyAction& target = FActions[static_cast<size_t>(AAction)];
  // A key belongs to one command, but any number may have none, so the empty text skips the
  // search. Giving F4 to file.keys empties view.panel:thumbs and says so in the hint. The fixed
  // alternates are not searched; a binding wins over them in ZpCommandForKey.
  if (!AKeyText.empty())
    for (const TzpKeyAction& other : FActions) {
      if (other.Id == target.Id) continue;
      std::string& held = FKeys[other.Id];
      if (!held.empty() && SameText(held, AKeyText)) {
        held.clear();
        FHint->SetText(ZpTrFmt("Hinweis: %s war mit „%s“ belegt – dort entfernt.", {ZpKeyDisplay(AKeyText), other.Name}));
      }
    }
  FKeys[target.Id] = AKeyText;
  FKeyEdit->SetText(ZpKeyDisplay(AKeyText));
  FillList();
}

void TzpKeysForm::CaptureKey(TFmxObject* ASender, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  // The filter field's own keys are typing, never a binding.
  if (ASender == FFilter || FFilter->IsFocused()) return;
  const std::string text = ZpKeyText(AKey, AKeyChar, AShift);
  // Enter, Escape, Tab and bare arrow keys have no shortcut text, so they still work the buttons,
  // the focus and the list.
  if (text.empty()) return;
  // Zero marks the stroke as used up; otherwise Ende, for example, could also move the list
  // selection.
  AKey = 0;
  AKeyChar = 0;
  const int32_t a = SelectedAction();
  if (a < 0) {
    FHint->SetText(ZpTr("Bitte zuerst einen Befehl in der Liste wählen."));
    return;
  }
  Assign(a, text);
}

// Changes the working copy alone; the settings follow with OK.
void TzpKeysForm::ResetToDefaults() {
  for (const TzpKeyAction& a : FActions) FKeys[a.Id] = a.Default;
  FHint->SetText(ZpTr("Alle Befehle wieder mit den Vorgabetasten belegt."));
  FillList();
  // FillList does not write the key field itself, so it is refreshed here.
  ShowSelectedKey();
}

void TzpKeysForm::Finish(TModalResult AResult) {
  // Worked out before the calls below, which may change GOpenEditor. A modal loop ends through the
  // modal result, while the other window has to close itself.
  const bool modal = GOpenEditor != this;
  SetModalResult(AResult);
  if (!modal) Close();
}

// Takes the same path as a captured stroke, but needs no focus or selection. An unknown id does
// nothing.
void TzpKeysForm::TestAssign(std::string_view AId, std::string_view AKeyText) {
  for (size_t i = 0; i < FActions.size(); ++i)
    if (FActions[i].Id == AId) return Assign(static_cast<int32_t>(i), std::string(AKeyText));
}

std::string TzpKeysForm::TestKeyOf(std::string_view AId) const {
  const auto it = FKeys.find(AId);
  return it == FKeys.end() ? std::string() : it->second;
}

// Also the save step of the OK button, so it is not for tests alone.
void TzpKeysForm::TestSave() {
  for (const TzpKeyAction& a : FActions) {
    const std::string key = TestKeyOf(a.Id);
    // The default is tested first, so a command that has none and holds none, like file.print,
    // stores "" and not "-". For file.open, "Strg+O" stores "", "F6" stores "F6" and no key stores
    // "-".
    if (SameText(key, a.Default)) ZpSetKey(a.Id, "");
    else if (!key.empty()) ZpSetKey(a.Id, key);
    else ZpSetKey(a.Id, "-");
  }
  // ZpSetKey changes the store in memory; one save after the loop covers all commands.
  ZpSettings().Save();
}

int32_t TzpKeysForm::TestRowCount() const { return static_cast<int32_t>(FRows.size()); }

// True only after OK in the modal form. The other form returns false at once, while the window is
// still open.
bool ZpShowKeysDialog(bool AModal) {
  auto form = std::make_unique<TzpKeysForm>();
  // Either way the editor opens with the keyboard in the list of commands.
  form->FList->SetFocus();
  if (!AModal) {
    // Entered before Show, so Finish already recognises the window as not modal.
    GOpenEditor = form.release();
    GOpenEditor->Show();
    return false;
  }
  return zef::app::detail::RunDialog(*form) == mrOk;
}

TzpKeysForm* ZpKeysDialog() { return GOpenEditor; }

// ---- Layout check -------------------------------------------------------------------------

namespace {

// Walks the tree depth first. Plain layouts add no entry, so a container is not reported as
// overlapping its own content.
void CollectTexts(TFmxObject* AObj, std::vector<std::pair<TControl*, std::string>>& AOut) {
  if (auto* t = dynamic_cast<TTextControl*>(AObj)) AOut.emplace_back(t, t->Text());
  else if (auto* e = dynamic_cast<TEdit*>(AObj)) AOut.emplace_back(e, e->TextPrompt());
  else if (auto* l = dynamic_cast<TListBox*>(AObj)) AOut.emplace_back(l, "Befehlsliste");
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) CollectTexts(AObj->Children(i), AOut);
}

}  // namespace

// An empty result means no problem was found. A width or height of 0 or less keeps the
// constructor's 720 by 620.
std::string ZpKeysDialogLayoutProblems(int32_t AWidth, int32_t AHeight) {
  TzpKeysForm form;
  if (AWidth > 0) form.SetClientWidth(AWidth);
  if (AHeight > 0) form.SetClientHeight(AHeight);
  form.Realign();
  std::vector<std::pair<TControl*, std::string>> texts;
  CollectTexts(&form, texts);
  std::string report;
  const float w = static_cast<float>(form.ClientWidth()), h = static_cast<float>(form.ClientHeight());
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& [c, text] = texts[i];
    const TRectF r = c->AbsoluteRect();
    // Half a unit of rounding is allowed at the edges; a control squeezed below 1 in width or
    // height is reported here too.
    if (r.Left < -0.5f || r.Top < -0.5f || r.Right > w + 0.5f || r.Bottom > h + 0.5f || r.Width() < 1 || r.Height() < 1)
      report += "außerhalb: " + text + "; ";
    if (auto* wrap = dynamic_cast<TWrapLabel*>(c); wrap && wrap->WrappedHeight() > wrap->Height() + 0.5f)
      report += "abgeschnitten: " + text + "; ";
    // Starting at i + 1 compares each pair once and never a control with itself.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const TRectF u = texts[j].first->AbsoluteRect();
      // The width and height of the common area, negative when the two are apart. Neighbours that
      // touch give 0; edges at 100 and 98 give 2, which counts only if the other direction also
      // exceeds 1.
      const float dx = std::min(r.Right, u.Right) - std::max(r.Left, u.Left);
      const float dy = std::min(r.Bottom, u.Bottom) - std::max(r.Top, u.Top);
      if (dx > 1 && dy > 1) report += "überlappt: " + text + " / " + texts[j].second + "; ";
    }
  }
  return report;
}
