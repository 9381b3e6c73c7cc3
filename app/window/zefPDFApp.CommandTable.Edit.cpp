// The commands of the group "edit": undo, redo, copying and selecting text.
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"

void TzpMainCommands::Edit(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("edit.copy", "Kopieren", [](TzpMainForm& F, P) { F.CopySelection(); });
  T.Add("edit.selectall", "Seite auswählen", [](TzpMainForm& F, P) { F.CurrentView()->SelectAllOnPage(); });
  T.Add("edit.undo", "Rückgängig", [](TzpMainForm& F, P) { F.CurrentDocument()->Undo(); },
        [](const TzpDocument* D) { return D && D->CanUndo(); });
  T.Add("edit.redo", "Wiederholen", [](TzpMainForm& F, P) { F.CurrentDocument()->Redo(); },
        [](const TzpDocument* D) { return D && D->CanRedo(); });
  // Other names need no document and do nothing.
  T.AddGroup("edit", [](TzpMainForm&, P) {});
}
