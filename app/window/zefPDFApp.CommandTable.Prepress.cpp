// The commands of print production: preflight, PDF/X, colour conversion, text to paths, page
// boxes and printer's marks.
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Prepress(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto prepress = [](TzpMainForm& F, P C) { F.CmdPrepress(C.Name); };
  static const std::pair<const char*, const char*> kPrepress[] = {
      {"preflight", "Preflight"},
      {"pdfx", "PDF/X erzeugen"},
      {"cmyk", "In CMYK umwandeln"},
      {"textpaths", "Schriften in Pfade umwandeln"},
      {"boxes", "Endformat und Anschnitt"},
      {"marks", "Druckmarken hinzufügen"}};
  for (const auto& [name, caption] : kPrepress) T.Add(std::string("prepress.") + name, caption, prepress);
  T.AddGroup("prepress", prepress);
}
