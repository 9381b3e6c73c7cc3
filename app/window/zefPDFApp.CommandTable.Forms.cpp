// The commands of the groups "form" and "layers": form fields and the visibility of layers.
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/write/zefPdf.Layers.h"

void TzpMainCommands::Forms(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  const auto form = [](TzpMainForm& F, P C) { F.CmdForm(C.Name); };
  static const std::pair<const char*, const char*> kForm[] = {
      {"detect", "Felder erkennen"},   {"edit", "Feld bearbeiten"},       {"delete", "Feld löschen"},
      {"taborder", "Tab-Reihenfolge"}, {"export", "Daten exportieren"}, {"import", "Daten importieren"}};
  for (const auto& [name, caption] : kForm) T.Add(std::string("form.") + name, caption, form);
  T.AddGroup("form", form);

  // The layer commands refresh the layers panel afterwards.
  using TzpLayerStep = void (*)(TzpDocument& ADoc);
  const auto layerStep = [](TzpLayerStep AStep) -> TzpCommandHandler {
    return [AStep](TzpMainForm& F, P) {
      TzpDocument* d = F.CurrentDocument();
      if (!d->Pdf()) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
      AStep(*d);
      if (TzpPanel* p = F.SidePanel("layers")) p->Refresh(true);
    };
  };
  // View overrides only: the file and the undo list stay as they are.
  T.Add("layers.showall", "Ebenen", layerStep([](TzpDocument& d) {
          for (const TpdfLayer& l : PdfReadLayers(d.Pdf()))
            if (!l.IsLabel) d.SetLayerVisible(l.Num, true);
        }));
  // The visibility shown becomes the file's default, as one undo step.
  T.Add("layers.default", "Ebenen", layerStep([](TzpDocument& d) {
          const std::vector<TpdfLayer> layers = PdfReadLayers(d.Pdf());
          TzpChange change(d);
          for (const TpdfLayer& l : layers)
            if (!l.IsLabel) PdfSetLayerVisible(d.Pdf(), l.Num, d.LayerVisible(l.Num));
        }));
  T.AddGroup("layers", layerStep([](TzpDocument&) {}));
}
