// Translating form trees lives apart from the texts, so that the command line, which translates
// texts only, never links the controls.
#include "app/services/zefPDFApp.I18n.h"

#include <string>
#include <string_view>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"

namespace {

// Trees of forms are a few hundred controls deep at most; deeper is a cycle or an attack.
constexpr int kMaxControlDepth = 256;

void TranslateTree(TFmxObject* AObject, int ADepth) {
  if (!AObject || ADepth > kMaxControlDepth) return;
  if (auto* f = dynamic_cast<TCommonCustomForm*>(AObject)) f->SetCaption(ZpTr(f->Caption()));
  if (auto* c = dynamic_cast<TControl*>(AObject)) c->SetHint(ZpTr(c->Hint()));
  if (auto* t = dynamic_cast<TTextControl*>(AObject)) t->SetText(ZpTr(t->Text()));
  else if (auto* x = dynamic_cast<TText*>(AObject)) x->SetText(ZpTr(x->Text()));
  if (auto* e = dynamic_cast<TEdit*>(AObject)) e->SetTextPrompt(ZpTr(e->TextPrompt()));
  if (auto* cb = dynamic_cast<TComboBox*>(AObject); cb && !dynamic_cast<TListBox*>(AObject)) {
    std::vector<std::string> items = cb->Items();
    for (auto& i : items) i = ZpTr(i);
    const int32_t index = cb->ItemIndex();
    cb->SetItems(std::move(items));
    cb->SetItemIndex(index);
  }
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) TranslateTree(AObject->Children(i), ADepth + 1);
}


// Qt's file dialog in the program's language: Qt brings no translation for many of them (none
// for Greek). A source text with a mnemonic gets one on the first letter of ours; "%s" becomes
// Qt's "%1".
std::string ToolkitText(std::string_view AContext, std::string_view ASource) {
  const std::string lang = ZpLanguageCurrent();
  if (lang == "de" || lang == "en") return std::string();
  struct TRow {
    std::string_view Context, Source, German;
  };
  static constexpr TRow kRows[] = {
      {"QFileDialog", "Look in:", "Suchen in:"},
      {"QFileDialog", "File &name:", "Dateiname:"},
      {"QFileDialog", "Files of type:", "Dateityp:"},
      {"QFileDialog", "&Open", "Öffnen"},
      {"QFileDialog", "Open", "Öffnen"},
      {"QFileDialog", "&Save", "Speichern"},
      {"QFileDialog", "Save As", "Speichern unter"},
      {"QFileDialog", "&Delete", "Löschen"},
      {"QFileDialog", "Back", "Zurück"},
      {"QFileDialog", "Forward", "Vorwärts"},
      {"QFileDialog", "Parent Directory", "Übergeordneter Ordner"},
      {"QFileDialog", "Create New Folder", "Neuer Ordner"},
      {"QFileDialog", "New Folder", "Neuer Ordner"},
      {"QFileDialog", "&New Folder", "Neuer Ordner"},
      {"QFileDialog", "List View", "Listenansicht"},
      {"QFileDialog", "Detail View", "Detailansicht"},
      {"QFileDialog", "My Computer", "Dieser Computer"},
      {"QFileDialog", "Folder", "Ordner"},
      {"QFileDialog", "File Folder", "Ordner"},
      {"QFileDialog", "File", "Datei"},
      {"QFileDialog", "%1 File", "%s-Datei"},
      {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%s existiert bereits. Ersetzen?"},
      {"QFileSystemModel", "Computer", "Dieser Computer"},
      {"QFileSystemModel", "My Computer", "Dieser Computer"},
      {"QFileSystemModel", "Name", "Name"},
      {"QFileSystemModel", "Size", "Größe"},
      {"QFileSystemModel", "Type", "Typ"},
      {"QFileSystemModel", "Kind", "Typ"},
      {"QFileSystemModel", "Date Modified", "Geändert am"},
      {"QPlatformTheme", "OK", "OK"},
      {"QPlatformTheme", "Cancel", "Abbrechen"},
      {"QPlatformTheme", "Open", "Öffnen"},
      {"QPlatformTheme", "Save", "Speichern"},
      {"QPlatformTheme", "Close", "Schließen"},
      {"QPlatformTheme", "&Yes", "Ja"},
      {"QPlatformTheme", "&No", "Nein"},
  };
  for (const TRow& r : kRows) {
    if (r.Context != AContext || r.Source != ASource) continue;
    std::string text = ZpTr(r.German);
    if (const size_t p = text.find("%s"); p != std::string::npos) text.replace(p, 2, "%1");
    if (r.Source.find('&') != std::string_view::npos) text.insert(0, "&");
    return text;
  }
  return std::string();
}

}  // namespace

void ZpTrControls(TFmxObject* ARoot) {
  if (!ARoot || ZpLanguageCurrent() == "de") return;
  TranslateTree(ARoot, 0);
}

void ZpInstallToolkitTexts() { FmxSetToolkitTexts(&ToolkitText); }
