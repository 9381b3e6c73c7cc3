// The commands of the groups "form" and "layers": form fields and the visibility of layers.
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Forms(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto form = [](TzpMainForm& F, P C) { F.CmdForm(C.Name); };
  static const std::pair<const char*, const char*> kForm[] = {
      {"detect", "Felder erkennen"},   {"edit", "Feld bearbeiten"},       {"delete", "Feld löschen"},
      {"taborder", "Tab-Reihenfolge"}, {"export", "Daten exportieren"}, {"import", "Daten importieren"}};
  for (const auto& [name, caption] : kForm) T.Add(std::string("form.") + name, caption, form);
  T.AddGroup("form", form);

  const auto layers = [](TzpMainForm& F, P C) { F.CmdLayers(C.Name); };
  T.Add("layers.showall", "Ebenen", layers);
  T.Add("layers.default", "Ebenen", layers);
  T.AddGroup("layers", layers);
}
