// The commands of the groups "tool", "color" and "annot": the page tools, the colour of new
// annotations and the work on the selected annotation and on all comments.
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Annotations(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  static const std::pair<const char*, const char*> kTools[] = {
      {"select", "Auswählen"},      {"hand", "Hand"},
      {"note", "Notiz"},            {"freetext", "Textfeld"},
      {"highlight", "Hervorheben"}, {"underline", "Unterstreichen"},
      {"strikeout", "Durchstreichen"}, {"ink", "Freihand"},
      {"rect", "Rechteck"},         {"ellipse", "Ellipse"},
      {"line", "Linie"},            {"stamp", "Stempel"},
      {"text", "Text hinzufügen"},  {"image", "Bild hinzufügen"},
      {"redact", "Abdecken"},       {"edit", "Inhalt bearbeiten"},
      {"field", "Feld hinzufügen"}, {"sign", "Signieren"},
      {"sigfield", "Signaturfeld"}, {"polygon", "Polygon"},
      {"cloud", "Wolke"},           {"polyline", "Linienzug"},
      {"area", "Fläche"},           {"distance", "Distanz"},
      {"callout", "Legende"},       {"caret", "Text einfügen"}};
  const auto tool = [](TzpMainForm& F, P C) { F.CmdTool(C.Argument); };
  for (const auto& [name, caption] : kTools) T.Add(std::string("tool:") + name, caption, tool);
  // An unknown tool name sets no tool.
  T.AddGroup("tool", tool);

  static const std::pair<const char*, const char*> kColors[] = {
      {"rot", "Rot"},         {"blau", "Blau"},       {"gruen", "Grün"},       {"gelb", "Gelb"},
      {"orange", "Orange"},   {"violett", "Violett"}, {"schwarz", "Schwarz"}, {"mehr", "Weitere Farben …"}};
  const auto color = [](TzpMainForm& F, P C) { F.CmdColor(C.Argument); };
  for (const auto& [name, caption] : kColors) T.Add(std::string("color:") + name, caption, color);
  // Any other colour name is red.
  T.AddGroup("color", color);

  // The measuring scale needs no document; the other annotation commands do.
  T.Add("annot.scale", "Maßstab", [](TzpMainForm& F, P C) { F.CmdComments(C.Name); });
  T.Add("annot.edit", "Text ändern", [](TzpMainForm& F, P) {
    F.CurrentDocument();
    F.EditAnnotation();
  });
  T.Add("annot.delete", "Anmerkung löschen", [](TzpMainForm& F, P) {
    F.CurrentDocument();
    F.DeleteAnnotation();
  });
  const auto comments = [](TzpMainForm& F, P C) {
    F.CurrentDocument();
    F.CmdComments(C.Name);
  };
  static const std::pair<const char*, const char*> kComments[] = {
      {"reply", "Antworten"},      {"status", "Status"},          {"replace", "Text ersetzen"},
      {"export", "Exportieren"},   {"import", "Importieren"},     {"summary", "Zusammenfassen"},
      {"flatten", "Fixieren"}};
  for (const auto& [name, caption] : kComments) T.Add(std::string("annot.") + name, caption, comments);
  T.AddGroup("annot", comments);
}
