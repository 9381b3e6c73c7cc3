// The commands of the groups "page", "outline" and "layout": arranging, inserting and taking out
// pages, bookmarks and the page design (header and footer, watermark, boxes, several per sheet).
#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/write/zefPdf.Outline.h"

// Registers the commands that change the order, content and design of pages, and those for
// bookmarks. Names with the same needs share one handler, which tells them apart by C.Name, the
// part after the dot: "page.rotateleft" arrives as "rotateleft". Page commands take their target
// from the thumbnails and the active view, bookmark commands from the tree held by the outline
// panel. The changes themselves are made by the window and by the functions called here.
void TzpMainCommands::Pages(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  // The arranging commands work on the pages selected in the thumbnails and the current page.
  const auto arrange = [](TzpMainForm& F, P C) {
    // Called for its check, not its result: the tab is dereferenced below without a test of its
    // own, so this has to come first.
    F.CurrentDocument();
    std::vector<int32_t> selection;
    // Without a thumbnails panel the selection stays empty, and the view passed along is what
    // still tells the current page.
    if (auto* thumbs = dynamic_cast<TzpThumbPanel*>(F.SidePanel("thumbs"))) selection = thumbs->SelectedPages();
    TzpDocTab* tab = F.ActiveTab();
    ZpRunPageCommand(*tab->Doc, tab->View, C.Name, selection, zef::app::detail::MainCommandDialogs());
  };
  static const std::pair<const char*, const char*> kArrange[] = {
      {"rotateleft", "Seite links drehen"}, {"rotateright", "Seite rechts drehen"}, {"moveup", "Nach vorn"},
      {"movedown", "Nach hinten"},          {"insertblank", "Leere Seite"},         {"delete", "Seite löschen"}};
  for (const auto& [name, caption] : kArrange) T.Add(std::string("page.") + name, caption, arrange);
  // Inserting, extracting and splitting start at the current page.
  const auto withFiles = [](TzpMainForm& F, P C) {
    F.CurrentDocument();
    TzpPageView* view = F.ActiveTab()->View;
    // The page index counts from 0; a missing view or a negative page becomes 0.
    F.PageFileCommand(C.Name, view ? std::max(0, view->CurrentPage()) : 0);
  };
  T.Add("page.insertfile", "Seiten einfügen", withFiles);
  T.Add("page.extract", "Seiten herausziehen", withFiles);
  T.Add("page.split", "Teilen", withFiles);
  // Other names do nothing to the pages.
  T.AddGroup("page", arrange);

  T.Add("outline.add", "Lesezeichen hinzufügen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    TzpPageView* view = F.CurrentView();
    // The suggested title shows the page number as people count it: index 0 gives "Seite 1".
    std::string title = ZpTrFmt("Seite %d", {view->CurrentPage() + 1});
    if (view->HasSelection()) {
      const std::string text = view->SelectedText();
      // Only the first line of a selection serves as title: "Kapitel 1\r\nText" gives "Kapitel 1".
      // Without a line break the whole text is taken.
      title = text.substr(0, text.find_first_of("\r\n"));
    }
    if (ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) && !title.empty())
      ZpAddBookmark(doc, title, view->CurrentPage());
    // The panel opens even if the user cancelled and no bookmark was added.
    F.ShowPanel("outline");
  });
  // The other bookmark commands work on the one the bookmarks panel has selected.
  using TzpOutlineStep = void (*)(TzpDocument& ADoc, TpdfOutlineItem& ARoot, TpdfOutlineItem& AItem);
  using D = TzpDocument&;
  using I = TpdfOutlineItem&;
  // Wraps a step into a handler that finds the selected bookmark first. The step is a plain
  // function pointer, so the lambdas passed in cannot capture anything; what they need comes as
  // arguments.
  const auto outlineStep = [](TzpOutlineStep AStep) -> TzpCommandHandler {
    return [AStep](TzpMainForm& F, P) {
      TzpDocument& doc = *F.CurrentDocument();
      F.CurrentView();
      auto* panel = dynamic_cast<TzpOutlinePanel*>(F.SidePanel("outline"));
      // Refreshing comes before asking for the selection, because the item is a pointer into the
      // panel's tree and a later rebuild could leave it dangling.
      if (panel) panel->Refresh(false);
      TpdfOutlineItem* item = panel ? panel->SelectedItem() : nullptr;
      if (!item || !panel->Root()) throw Exception(ZpTr("Bitte zuerst ein Lesezeichen auswählen."));
      AStep(doc, *panel->Root(), *item);
    };
  };
  T.Add("outline.rename", "Lesezeichen", outlineStep([](D ADoc, I ARoot, I AItem) {
          std::string title = AItem.Title;
          if (!ZpAskText(ZpTr("Lesezeichen"), ZpTr("Titel:"), title) || title.empty()) return;
          // The item is part of the tree under ARoot, so changing it in place is enough before the
          // whole tree is written to the document.
          AItem.Title = title;
          ZpSetBookmarks(ADoc, ARoot);
        }));
  T.Add("outline.delete", "Löschen", outlineStep([](D ADoc, I ARoot, I AItem) {
          // AItem must not be used after this call, as it has been taken out of the tree.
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
