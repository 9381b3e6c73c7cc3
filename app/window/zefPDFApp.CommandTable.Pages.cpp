// The commands of the groups "page", "outline" and "layout": arranging, inserting and taking out
// pages, bookmarks and the page design (header and footer, watermark, boxes, several per sheet).
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/write/zefPdf.Outline.h"

void TzpMainCommands::Pages(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto page = [](TzpMainForm& F, P C) { F.CmdPage(C.Name); };
  static const std::pair<const char*, const char*> kPages[] = {
      {"rotateleft", "Seite links drehen"}, {"rotateright", "Seite rechts drehen"}, {"moveup", "Nach vorn"},
      {"movedown", "Nach hinten"},          {"insertblank", "Leere Seite"},         {"delete", "Seite löschen"},
      {"insertfile", "Seiten einfügen"},    {"extract", "Seiten herausziehen"},     {"split", "Teilen"}};
  for (const auto& [name, caption] : kPages) T.Add(std::string("page.") + name, caption, page);
  T.AddGroup("page", page);

  T.Add("outline.add", "Lesezeichen hinzufügen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    TzpPageView* view = F.CurrentView();
    std::string title = ZpTrFmt("Seite %d", {view->CurrentPage() + 1});
    if (view->HasSelection()) {
      const std::string text = view->SelectedText();
      title = text.substr(0, text.find_first_of("\r\n"));
    }
    if (ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) && !title.empty())
      ZpAddBookmark(doc, title, view->CurrentPage());
    F.ShowPanel("outline");
  });
  // The other bookmark commands work on the one the bookmarks panel has selected.
  using TzpOutlineStep = void (*)(TzpDocument& ADoc, TpdfOutlineItem& ARoot, TpdfOutlineItem& AItem);
  using D = TzpDocument&;
  using I = TpdfOutlineItem&;
  const auto outlineStep = [](TzpOutlineStep AStep) -> TzpCommandHandler {
    return [AStep](TzpMainForm& F, P) {
      TzpDocument& doc = *F.CurrentDocument();
      F.CurrentView();
      auto* panel = dynamic_cast<TzpOutlinePanel*>(F.SidePanel("outline"));
      if (panel) panel->Refresh(false);
      TpdfOutlineItem* item = panel ? panel->SelectedItem() : nullptr;
      if (!item || !panel->Root()) throw Exception(ZpTr("Bitte zuerst ein Lesezeichen auswählen."));
      AStep(doc, *panel->Root(), *item);
    };
  };
  T.Add("outline.rename", "Lesezeichen", outlineStep([](D ADoc, I ARoot, I AItem) {
          std::string title = AItem.Title;
          if (!ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) || title.empty()) return;
          AItem.Title = title;
          ZpSetBookmarks(ADoc, ARoot);
        }));
  T.Add("outline.delete", "Löschen", outlineStep([](D ADoc, I ARoot, I AItem) {
          ZpRemoveOutlineItem(ARoot, &AItem);
          ZpSetBookmarks(ADoc, ARoot);
        }));
  // Other names only ask for a selected bookmark.
  T.AddGroup("outline", outlineStep([](D, I, I) {}));

  const auto layout = [](TzpMainForm& F, P C) { F.CmdLayout(C.Name); };
  static const std::pair<const char*, const char*> kLayout[] = {
      {"headerfooter", "Kopf- und Fußzeile"}, {"watermark", "Wasserzeichen"},
      {"background", "Hintergrund"},          {"labels", "Seitenbeschriftung"},
      {"crop", "Zuschneiden"},                {"resize", "Seitengröße"},
      {"nup", "Mehrere Seiten pro Blatt"},    {"remove", "Gestaltung entfernen"}};
  for (const auto& [name, caption] : kLayout) T.Add(std::string("layout.") + name, caption, layout);
  T.AddGroup("layout", layout);
}
