/*
 * Shows the program's modal messages, questions, file choosers and input forms, and can answer
 * them from a script instead. The questions first call ZpScriptNext; in scripted mode they take
 * the next queued answer and build no window, so answers must be queued beforehand in the order
 * the questions come. Otherwise they use the platform's dialogs or a form built here, which is
 * shown through RunDialog, where a hook can reach it. Messages in scripted mode are collected in a
 * list and use up no answer.
 */
#include "app/services/zefPDFApp.Dialogs.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>

#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.WrapLabel.h"

namespace {

// Turned on by the first scripted answer or cancel. It stays on when the queue runs empty; only
// ResetScriptForTests turns it off.
bool GScripted = false;
// Created on first use, so it doesn't depend on the order in which static objects are initialised.
std::deque<TScriptEntry>& Queue() {
  static std::deque<TScriptEntry> q;
  return q;
}
// Called by RunDialog with the finished form just before it is shown; empty means no hook.
std::function<void(TForm*)> GDialogHook;

// "ja"/"nein" compared with the letters a to z folded, nothing else.
bool IsWord(const std::vector<std::string>& AValues, std::string_view AWord) {
  if (AValues.empty()) return false;
  const std::string& v = AValues.front();
  // Only the first value counts and it must match in full: "JA" matches "ja", "j" and " ja" don't.
  // AWord must be given in lower case, since only the value is folded.
  if (v.size() != AWord.size()) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != AWord[i]) return false;
  }
  return true;
}

void InstallHelpKey(TForm& AForm) {
  AForm.OnKeyDown = [](TCommonCustomForm* f, uint16_t& key, char32_t& ch, TShiftState shift) {
    TzpHelpKeys::FormKeyDown(f, key, ch, shift);
  };
}

// Goes through RunDialog rather than straight to ShowModal, so that the hook sees these forms too.
TModalResult ShowDialog(TForm& AForm) { return zef::app::detail::RunDialog(AForm); }

// The form owns the button and frees it, while AParent, which may be a bar or a background,
// decides where it sits. A click closes the dialog with AResult.
TButton* AddButton(TForm& AForm, TFmxObject* AParent, const std::string& AText, TModalResult AResult) {
  auto* b = new TButton(&AForm);
  b->SetParent(AParent);
  b->SetText(AText);
  b->ModalResult = AResult;
  b->SetCanFocus(true);
  return b;
}

// The form has no owner, so the returned pointer alone keeps it alive; controls created with the
// form as owner go with it.
std::unique_ptr<TForm> NewDialog(const std::string& ATitle, TFmxFormBorderStyle ABorder, TBorderIcons AIcons) {
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetCaption(ATitle);
  form->BorderStyle = ABorder;
  form->BorderIcons = AIcons;
  form->Position = TFormPosition::MainFormCenter;
  InstallHelpKey(*form);
  return form;
}

// The extension of a name's last part, dot included ("" when none).
std::string ExtensionOf(const std::string& AName) {
  const size_t slash = AName.find_last_of('/');
  const size_t dot = AName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/report" has no extension. "a.tar.gz"
  // gives ".gz", and "name." gives a bare ".".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return AName.substr(dot);
}

}  // namespace

// ---- Scripted answers ---------------------------------------------------------------------

void ZpScriptAnswer(const std::vector<std::string>& AValues) {
  Queue().push_back(TScriptEntry{false, AValues});
  GScripted = true;
}

void ZpScriptCancel() {
  Queue().push_back(TScriptEntry{true, {}});
  GScripted = true;
}

// Drops the pending answers but leaves scripted mode on: the next question raises instead of
// opening a dialog.
void ZpScriptClear() { Queue().clear(); }

bool ZpScriptActive() { return GScripted; }

// Filled by ZpInfo and ZpError in scripted mode. Clearing or resetting the script doesn't empty
// it, so that is up to the reader of the list.
std::vector<std::string>& ZpScriptMessages() {
  static std::vector<std::string> messages;
  return messages;
}

// False tells the caller to show its real dialog, true that AEntry holds the answer.
bool ZpScriptNext(TScriptEntry& AEntry) {
  AEntry = TScriptEntry{};
  if (!GScripted) return false;
  // An unexpected question fails at once, where a modal dialog would leave an unattended run
  // hanging.
  if (Queue().empty()) throw Exception("Selbsttest: keine vorbereitete Antwort für eine Rückfrage.");
  // Moved out before the pop, which destroys the front element.
  AEntry = std::move(Queue().front());
  Queue().pop_front();
  return true;
}

// ---- Messages and questions ---------------------------------------------------------------

void ZpInfo(const std::string& AText) {
  if (GScripted) {
    ZpScriptMessages().push_back("Info: " + AText);
    return;
  }
  TDialogServiceSync::MessageDialog(AText, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK, 0);
}

void ZpError(const std::string& AText) {
  if (GScripted) {
    ZpScriptMessages().push_back("Fehler: " + AText);
    return;
  }
  TDialogServiceSync::MessageDialog(AText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK, 0);
}

bool ZpConfirm(const std::string& AText) {
  TScriptEntry e;
  // A scripted answer without values means yes, but a given value must be "ja"; anything else is
  // no. ZpConfirmCancel works the other way round and takes only "nein" as no.
  if (ZpScriptNext(e)) return !e.Cancel && (e.Values.empty() || IsWord(e.Values, "ja"));
  return TDialogServiceSync::MessageDialog(AText, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                           TMsgDlgBtn::mbYes, 0) == mrYes;
}

// Returns mrYes, mrNo or mrCancel on both paths, so callers needn't know whether a script
// answered.
int32_t ZpConfirmCancel(const std::string& AText) {
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel) return mrCancel;
    return IsWord(e.Values, "nein") ? mrNo : mrYes;
  }
  return TDialogServiceSync::MessageDialog(
      AText, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
      TMsgDlgBtn::mbYes, 0);
}

// Returns 0 for the first choice, 1 for the second and 2 for cancel. The dialog is an ordinary
// yes, no and cancel box with its buttons relabelled, and the switch turns their results back into
// the index.
int32_t ZpChooseOfThree(const std::string& AText, const std::string& AFirst, const std::string& ASecond,
                        const std::string& ACancel) {
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel || e.Values.empty()) return 2;
    const std::string& v = e.Values.front();
    // A script may name the choice by its untranslated text or by its translation; a text that
    // fits neither counts as cancel.
    if (v == AFirst || v == ZpTr(AFirst)) return 0;
    if (v == ASecond || v == ZpTr(ASecond)) return 1;
    return 2;
  }
  switch (TDialogServiceSync::MessageDialog(AText, TMsgDlgType::mtWarning,
                                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
                                            TMsgDlgBtn::mbYes, 0, {ZpTr(AFirst), ZpTr(ASecond), ZpTr(ACancel)})) {
    case mrYes:
      return 0;
    case mrNo:
      return 1;
    default:
      return 2;
  }
}

// ---- Files and folders --------------------------------------------------------------------

bool ZpOpenFile(const std::string& ATitle, const std::string& AFilter, std::string& AFileNames, bool AMultiSelect) {
  // Cleared up front, so that a cancelled choice leaves no earlier names behind.
  AFileNames.clear();
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel || e.Values.empty()) return false;
    // Several names are returned in one string, one per line: "/a.pdf" and "/b.pdf" become
    // "/a.pdf\n/b.pdf", with no line break at the end.
    for (size_t i = 0; i < e.Values.size(); ++i) AFileNames += (i ? "\n" : "") + e.Values[i];
    return true;
  }
  TOpenDialog dlg(nullptr);
  dlg.Title = ATitle;
  dlg.Filter = AFilter;
  dlg.AllowMultiSelect = AMultiSelect;
  if (!dlg.Execute()) return false;
  std::string joined;
  for (size_t i = 0; i < dlg.Files.size(); ++i) joined += (i ? "\n" : "") + dlg.Files[i];
  AFileNames = Trim(joined);
  return true;
}

bool ZpSaveFile(const std::string& ATitle, const std::string& AFilter, const std::string& AProposedName,
                std::string& AFileName) {
  AFileName.clear();
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel || e.Values.empty()) return false;
    // A scripted name is used exactly as given; no extension is added.
    AFileName = e.Values.front();
    return true;
  }
  TSaveDialog dlg(nullptr);
  dlg.Title = ATitle;
  dlg.Filter = AFilter;
  // A proposal with a path is split into start folder and name: "/home/u/a.pdf" opens in "/home/u"
  // with "a.pdf" filled in.
  const size_t slash = AProposedName.find_last_of('/');
  if (slash != std::string::npos) {
    dlg.InitialDir = AProposedName.substr(0, slash);
    // For "/a.pdf" the part before the slash is empty although the root folder is meant.
    if (dlg.InitialDir.empty()) dlg.InitialDir = "/";
    dlg.FileName = AProposedName.substr(slash + 1);
  } else {
    dlg.FileName = AProposedName;
  }
  const std::string ext = ExtensionOf(AProposedName);
  // The dialog adds the extension itself, so that it asks about the file that will be written.
  if (ext.size() > 1) dlg.DefaultExt = ext.substr(1);
  if (!dlg.Execute()) return false;
  AFileName = dlg.FileName;
  // Covers a name that still comes back without an extension: "rechnung" becomes "rechnung.pdf"
  // when the proposal ended in ".pdf". An extension the user typed is kept, even a different one.
  if (ExtensionOf(AFileName).empty() && !ext.empty()) AFileName += ext;
  return true;
}

// AFolder is both the start folder and the result. An empty scripted value counts as cancel and
// leaves it unchanged.
bool ZpSelectFolder(const std::string& ATitle, std::string& AFolder) {
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel || e.Values.empty() || e.Values.front().empty()) return false;
    AFolder = e.Values.front();
    return true;
  }
  // The first AFolder is where the chooser opens, the second receives the choice.
  return SelectDirectory(ATitle, AFolder, AFolder);
}

// ---- Text viewer --------------------------------------------------------------------------

void ZpShowText(const std::string& ATitle, const std::string& AText) {
  // Takes no scripted answer; the form is shown through RunDialog, so the dialog hook does reach
  // it.
  auto form = NewDialog(ATitle, TFmxFormBorderStyle::Sizeable, biSystemMenu | biMaximize);
  form->SetClientWidth(960);
  form->SetClientHeight(720);
  FmxSetMinimumClientSize(*form, 480, 320);
  auto* bar = new TLayout(form.get());
  bar->SetParent(form.get());
  bar->SetAlign(TAlignLayout::Bottom);
  bar->SetHeight(52);
  TButton* close = AddButton(*form, bar, ZpTr("Schließen"), mrOk);
  close->SetAlign(TAlignLayout::Right);
  close->SetWidth(110);
  // With 12 above and below, the bar's height of 52 leaves the button 28.
  close->SetMargins({0, 12, 16, 12});
  close->Default = true;
  // One button is both default and cancel, so Enter and Escape each close the viewer.
  close->Cancel = true;
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->SetAlign(TAlignLayout::Client);
  memo->SetMargins({16, 16, 16, 0});
  memo->SetReadOnly(true);
  memo->SetText(AText);
  ZpThemeAufObjektAnwenden(form.get());
  close->SetFocus();
  ShowDialog(*form);
}

// ---- Filters ------------------------------------------------------------------------------

std::string ZpFilterPdf() { return ZpTr("PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*"); }
// A filter is a row of caption and pattern pairs separated by bars. The whole string goes through
// ZpTr, so a translation must keep the bars and the patterns.
std::string ZpFilterXml() { return ZpTr("XML-Dateien (*.xml)|*.xml|Alle Dateien (*.*)|*.*"); }
std::string ZpFilterImage() { return ZpTr("Bilder (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg"); }
std::string ZpFilterAll() { return ZpTr("Alle Dateien (*.*)|*.*"); }
std::string ZpFilterHtml() { return ZpTr("HTML-Bericht (*.html)|*.html|Text (*.txt)|*.txt"); }

std::string ZpFilterOpen() {
  // The first pair combines PDF files and invoices. In the last pair, for files to be converted,
  // only the caption is translated; its patterns are appended as they stand.
  return ZpTr("PDF und E-Rechnungen (*.pdf;*.xml;*.xsig;*.p7m)|*.pdf;*.xml;*.xsig;*.p7m|PDF-Dateien (*.pdf)|*.pdf|"
              "XML-Rechnungen (*.xml;*.xsig;*.p7m)|*.xml;*.xsig;*.p7m|Alle Dateien (*.*)|*.*") +
         "|" + ZpTr("Bilder, Text, Office und HTML (in PDF umwandeln)") +
         " (*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm)|"
         "*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm";
}

// ---- Field dialog -------------------------------------------------------------------------

TzpField TzpField::Text(const std::string& ACaption, const std::string& AValue) {
  return TzpField{ACaption, AValue, fkText, {}};
}
TzpField TzpField::Password(const std::string& ACaption) { return TzpField{ACaption, {}, fkPassword, {}}; }
TzpField TzpField::Memo(const std::string& ACaption, const std::string& AValue) {
  return TzpField{ACaption, AValue, fkMemo, {}};
}
TzpField TzpField::Choice(const std::string& ACaption, const std::vector<std::string>& AChoices,
                          const std::string& AValue) {
  return TzpField{ACaption, AValue, fkChoice, AChoices};
}
TzpField TzpField::Folder(const std::string& ACaption, const std::string& AValue, const std::string& ADefaultFolder) {
  // The default folder travels as the only entry of Choices, from where ZpAsk hands it to the
  // folder button.
  return TzpField{ACaption, AValue, fkFolder, {ADefaultFolder}};
}

void TzpFolderPick::Click(TControl* /*ASender*/) {
  if (!Edit) return;
  std::string folder = Trim(Edit->Text());
  std::error_code ec;
  // The typed folder is where the chooser opens if it exists; otherwise the default takes its
  // place. The error_code overload keeps an unreadable path from raising.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = DefaultDir;
  // The box changes only after a folder was chosen; on cancel the typed text stays, even if it
  // names no folder.
  if (ZpSelectFolder(ZpTr("Ordner wählen"), folder)) Edit->SetText(folder);
}

bool ZpAsk(const std::string& ATitle, std::vector<TzpField>& AFields) {
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel) return false;
    // Scripted values go to the fields in order. Surplus ones are ignored, and fields without one
    // keep the value they came with.
    for (size_t k = 0; k < e.Values.size() && k < AFields.size(); ++k) AFields[k].Value = e.Values[k];
    return true;
  }
  auto form = NewDialog(ATitle, TFmxFormBorderStyle::Single, biSystemMenu);
  // Holds exactly one control per field, in field order; the read-back at the end relies on
  // inputs[k] belonging to AFields[k]. A new field kind must add its control here too.
  std::vector<TControl*> inputs;
  // The top edge of the next row. A caption takes 22, a single-line input 34 and a memo 118, so
  // two text fields end at 16 + 2 * 56 = 128, which puts the buttons at 136 and makes the client
  // area 180 high.
  float y = 16;
  for (const TzpField& f : AFields) {
    auto* caption = new TLabel(form.get());
    caption->SetParent(form.get());
    caption->SetBounds(16, y, 420, 20);
    caption->SetText(f.Caption);
    y += 22;
    switch (f.Kind) {
      case fkMemo: {
        auto* m = new TMemo(form.get());
        m->SetParent(form.get());
        m->SetBounds(16, y, 420, 110);
        m->SetText(f.Value);
        m->SetCanFocus(true);
        inputs.push_back(m);
        y += 118;
        break;
      }
      case fkChoice: {
        auto* c = new TComboBox(form.get());
        c->SetParent(form.get());
        c->SetBounds(16, y, 420, 26);
        c->SetItems(f.Choices);
        // A value that isn't among the choices selects the first one; an empty list selects
        // nothing. With duplicates the first match wins.
        int32_t index = f.Choices.empty() ? -1 : 0;
        for (size_t i = 0; i < f.Choices.size(); ++i)
          if (f.Choices[i] == f.Value) {
            index = static_cast<int32_t>(i);
            break;
          }
        c->SetItemIndex(index);
        c->SetCanFocus(true);
        inputs.push_back(c);
        y += 34;
        break;
      }
      case fkFolder: {
        auto* edit = new TEdit(form.get());
        edit->SetParent(form.get());
        // Box, gap and button share the width of the other rows: 380 + 4 + 36 = 420.
        edit->SetBounds(16, y, 380, 26);
        edit->SetText(f.Value);
        edit->SetCanFocus(true);
        auto* button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(400, y, 36, 26);
        button->SetText("…");
        // Owned by the form, so the click handler's pointer lasts as long as the button does.
        auto* pick = new TzpFolderPick(form.get());
        pick->Edit = edit;
        if (!f.Choices.empty()) pick->DefaultDir = f.Choices.front();
        button->OnClick = [pick](TControl* sender) { pick->Click(sender); };
        inputs.push_back(edit);
        y += 34;
        break;
      }
      case fkText:
      case fkPassword: {
        auto* edit = new TEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(16, y, 420, 26);
        edit->SetText(f.Value);
        edit->SetPassword(f.Kind == fkPassword);
        edit->SetCanFocus(true);
        inputs.push_back(edit);
        y += 34;
        break;
      }
    }
  }
  TButton* ok = AddButton(*form, form.get(), ZpTr("OK"), mrOk);
  ok->SetBounds(240, y + 8, 96, 28);
  ok->Default = true;
  TButton* cancel = AddButton(*form, form.get(), ZpTr("Abbrechen"), mrCancel);
  cancel->SetBounds(340, y + 8, 96, 28);
  cancel->Cancel = true;
  form->SetClientWidth(452);
  form->SetClientHeight(static_cast<int32_t>(std::lround(y + 52)));
  ZpThemeAufObjektAnwenden(form.get());
  // A choice whose longest entry is wider than the rows (a long translation) widens the dialog,
  // so that the closed box shows the chosen entry whole; bounded by what a screen holds.
  float need = 420;
  for (TControl* input : inputs)
    if (auto* combo = dynamic_cast<TComboBox*>(input)) need = std::max(need, std::ceil(combo->FittingWidth()) + 4);
  need = std::min(need, 900.0f);
  // If a choice needs 505, extra is 85: the OK button moves from 240 to 325 and the client width
  // grows from 452 to 537, which keeps the right margin at 16.
  if (const float extra = need - 420; extra > 0) {
    for (int32_t i = 0; i < form->ChildrenCount(); ++i) {
      auto* c = dynamic_cast<TControl*>(form->Children(i));
      if (!c) continue;
      // Buttons move and wide controls stretch. The limit of 380 takes in the folder box as well
      // as the full rows, so the box still ends just before its button, which moves by the same
      // amount.
      if (dynamic_cast<TButton*>(c)) c->SetPosition(c->Left() + extra, c->Top());
      else if (c->Width() >= 380) c->SetWidth(c->Width() + extra);
    }
    form->SetClientWidth(static_cast<int32_t>(std::lround(452 + extra)));
  }
  if (!inputs.empty()) inputs.front()->SetFocus();
  // Leaving without OK returns before anything is read back, so AFields keeps its values.
  if (ShowDialog(*form) != mrOk) return false;
  for (size_t k = 0; k < AFields.size(); ++k) {
    TControl* input = inputs[k];
    if (auto* edit = dynamic_cast<TEdit*>(input)) {
      AFields[k].Value = edit->Text();
    } else if (auto* memo = dynamic_cast<TMemo*>(input)) {
      AFields[k].Value = memo->Text();
    } else if (auto* combo = dynamic_cast<TComboBox*>(input)) {
      const int32_t i = combo->ItemIndex();
      // With nothing selected, as with an empty list, the field keeps its old value.
      if (i >= 0 && i < static_cast<int32_t>(combo->Items().size()))
        AFields[k].Value = combo->Items()[static_cast<size_t>(i)];
    }
  }
  return true;
}

bool ZpAskText(const std::string& ATitle, const std::string& ACaption, std::string& AText, bool AMultiLine) {
  // A single-field call of ZpAsk, so scripted answers work here too; AText is written only after
  // OK.
  std::vector<TzpField> fields{AMultiLine ? TzpField::Memo(ACaption, AText) : TzpField::Text(ACaption, AText)};
  if (!ZpAsk(ATitle, fields)) return false;
  AText = fields.front().Value;
  return true;
}

// ---- Quit confirmation ----------------------------------------------------------------------

bool ZpConfirmQuit(const std::string& AAppName, bool& ADontAskAgain) {
  ADontAskAgain = false;
  TScriptEntry e;
  if (ZpScriptNext(e)) {
    if (e.Cancel) return false;
    // Anything but "nein" quits, an answer without values included. The script can't tick the box,
    // so ADontAskAgain stays false.
    return !IsWord(e.Values, "nein");
  }
  const TzpPalette pal = ZpPalette();
  auto form = NewDialog(ZpTrFmt("%s beenden", {AAppName}), TFmxFormBorderStyle::Single, biSystemMenu);
  form->SetClientWidth(420);
  form->SetClientHeight(150);
  auto* back = new TRectangle(form.get());
  back->SetParent(form.get());
  // Fills the whole form with the palette's colour; the other controls have it as their parent, so
  // they are drawn on top of it.
  back->SetAlign(TAlignLayout::Contents);
  back->Fill = {bkSolid, pal.Inhalt};
  back->Stroke.Kind = bkNone;
  auto* label = new TWrapLabel(form.get());
  label->SetParent(back);
  label->SetBounds(24, 20, 372, 40);
  // Takes size and colour out of the style's hands; otherwise the style would override the two
  // values set below.
  label->StyledSettings &= static_cast<TStyledSettings>(~(ssSize | ssFontColor));
  label->Font().Size = 14;
  // The size was written straight into the font object, so the label is told about it separately.
  label->FontChanged();
  label->SetFontColor(pal.Text);
  label->SetText(ZpTrFmt("Möchten Sie %s wirklich beenden?", {AAppName}));
  auto* box = new TCheckBox(form.get());
  box->SetParent(back);
  box->SetBounds(24, 66, 372, 22);
  box->SetText(ZpTr("Nicht mehr fragen"));
  box->SetCanFocus(true);
  TButton* quit = AddButton(*form, back, ZpTr("Beenden"), mrYes);
  quit->SetBounds(168, 104, 110, 30);
  quit->Default = true;
  TButton* cancel = AddButton(*form, back, ZpTr("Abbrechen"), mrCancel);
  cancel->SetBounds(286, 104, 110, 30);
  cancel->Cancel = true;
  if (ShowDialog(*form) != mrYes) return false;
  // The tick is read only when quitting was confirmed; after a cancel ADontAskAgain is false even
  // if the box was ticked.
  ADontAskAgain = box->IsChecked();
  return true;
}

namespace zef::app::detail {
// The hook stays for all later dialogs until it is replaced; an empty function removes it.
void SetDialogHook(std::function<void(TForm*)> AHook) { GDialogHook = std::move(AHook); }

// Goes back to real dialogs and drops the pending answers. Collected messages and the dialog hook
// are left as they are.
void ResetScriptForTests() {
  GScripted = false;
  Queue().clear();
}

int32_t RunDialog(TForm& AForm) {
  // Runs before ShowModal because that call returns only once the dialog is closed.
  if (GDialogHook) GDialogHook(&AForm);
  return AForm.ShowModal();
}
}  // namespace zef::app::detail

// Sets no modal result, so the caller has to give the button one or a click handler. AOwner frees
// it, while ABar only places it.
TButton* ZpDialogBarButton(TComponent* AOwner, TControl* ABar, const std::string& AText) {
  auto* b = new TButton(AOwner);
  b->SetParent(ABar);
  b->SetAlign(TAlignLayout::Right);
  b->SetWidth(120);
  b->SetMargins({8, 0, 0, 0});
  b->SetText(AText);
  b->SetCanFocus(true);
  return b;
}
