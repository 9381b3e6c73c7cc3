// The commands of the groups "page", "outline" and "layout": arranging, inserting and taking out
// pages, bookmarks and the page design (header and footer, watermark, boxes, several per sheet).
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Pages(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto page = [](TzpMainForm& F, P C) { F.CmdPage(C.Name); };
  static const std::pair<const char*, const char*> kPages[] = {
      {"rotateleft", "Seite links drehen"}, {"rotateright", "Seite rechts drehen"}, {"moveup", "Nach vorn"},
      {"movedown", "Nach hinten"},          {"insertblank", "Leere Seite"},         {"delete", "Seite löschen"},
      {"insertfile", "Seiten einfügen"},    {"extract", "Seiten herausziehen"},     {"split", "Teilen"}};
  for (const auto& [name, caption] : kPages) T.Add(std::string("page.") + name, caption, page);
  T.AddGroup("page", page);

  const auto outline = [](TzpMainForm& F, P C) { F.CmdOutline(C.Name); };
  T.Add("outline.add", "Lesezeichen hinzufügen", outline);
  T.Add("outline.rename", "Lesezeichen", outline);
  T.Add("outline.delete", "Löschen", outline);
  T.AddGroup("outline", outline);

  const auto layout = [](TzpMainForm& F, P C) { F.CmdLayout(C.Name); };
  static const std::pair<const char*, const char*> kLayout[] = {
      {"headerfooter", "Kopf- und Fußzeile"}, {"watermark", "Wasserzeichen"},
      {"background", "Hintergrund"},          {"labels", "Seitenbeschriftung"},
      {"crop", "Zuschneiden"},                {"resize", "Seitengröße"},
      {"nup", "Mehrere Seiten pro Blatt"},    {"remove", "Gestaltung entfernen"}};
  for (const auto& [name, caption] : kLayout) T.Add(std::string("layout.") + name, caption, layout);
  T.AddGroup("layout", layout);
}
