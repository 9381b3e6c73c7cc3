// The commands of the document as a whole: properties, redacting, flattening, scanning, text
// recognition, export, optimising, comparing ("doc."), media, attachments, the structure tags and
// the batch actions.
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.h"

void TzpMainCommands::Document(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("doc.metadata:", "Dokumenteigenschaften",
        [](TzpMainForm& F, P C) { ZpApplyMetadataCommand(*F.CurrentDocument(), C.Argument); });
  T.Add("doc.redactsearch", "Suchen und schwärzen", [](TzpMainForm& F, P C) {
    F.DocRedactCommand(C.Name);
  });
  T.Add("doc.sanitize", "Verborgenes entfernen", [](TzpMainForm& F, P C) {
    F.DocRedactCommand(C.Name);
  });
  T.Add("doc.flatten", "Felder fixieren", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    if (ZpConfirm(ZpTr("Formularfelder fest in die Seiten übernehmen? Sie sind danach nicht mehr ausfüllbar.")))
      F.RunConversion(ZpTr("Felder fixieren"), "flat", &doc, [](TzpDocument& d) { ZpFlattenForm(d); }, false);
  });
  T.Add("doc.fromscanner", "PDF aus Scanner", [](TzpMainForm& F, P) { F.ScanDocument(); });
  T.Add("doc.fromimages", "PDF aus Bildern", [](TzpMainForm& F, P) { F.DocumentFromImages(); });
  T.Add("doc.ocr", "Text erkennen (OCR)", [](TzpMainForm& F, P) { F.OcrDocument(F.CurrentDocument()); });
  T.Add("doc.export", "Exportieren", [](TzpMainForm& F, P) { F.ExportDocument(F.CurrentDocument()); });
  T.Add("doc.optimize", "Dateigröße verringern", [](TzpMainForm& F, P) { F.OptimizeDocument(F.CurrentDocument()); });
  T.Add("doc.compare", "Fassungen vergleichen", [](TzpMainForm& F, P) { F.CompareDocument(F.CurrentDocument()); });
  // Other names only need the open document.
  T.AddGroup("doc", [](TzpMainForm& F, P) { F.CurrentDocument(); });

  T.Add("media.insert", "Medium einfügen", [](TzpMainForm& F, P C) { F.CmdMedia(C.Name); });
  T.Add("media.list", "Medien im Dokument", [](TzpMainForm& F, P C) { F.CmdMedia(C.Name); });
  T.AddGroup("media", [](TzpMainForm& F, P C) { F.CmdMedia(C.Name); });

  // The attachment commands work on the one the attachments panel has selected.
  const auto selectedAttachment = [](TzpMainForm& F) {
    F.CurrentDocument();
    auto* list = dynamic_cast<TzpAttachPanel*>(F.SidePanel("attachments"));
    return list ? list->SelectedName() : std::string();
  };
  T.Add("attach.add", "Anhang hinzufügen", [](TzpMainForm& F, P) {
    if (ZpAttachAdd(*F.CurrentDocument(), zef::app::detail::MainCommandDialogs()) > 0) F.ShowPanel("attachments");
  });
  T.Add("attach.remove", "Anhang entfernen", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    ZpAttachRemove(*F.CurrentDocument(), selected, zef::app::detail::MainCommandDialogs());
  });
  T.Add("attach.save", "Anhang speichern", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    ZpAttachSave(*F.CurrentDocument(), selected, zef::app::detail::MainCommandDialogs());
  });
  T.Add("attach.open", "Anhang öffnen", [selectedAttachment](TzpMainForm& F, P) {
    const std::string selected = selectedAttachment(F);
    TzpAttachmentOpen o = ZpAttachOpen(*F.CurrentDocument(), selected);
    if (o.AsDocument)
      F.OpenBytes(o.Name, o.Data, "");
    else
      F.ShowTextPanel(o.Name, ZpAttachmentText(o.Data));
  });
  T.AddGroup("attach", [](TzpMainForm& F, P) { F.CurrentDocument(); });

  const auto tags = [](TzpMainForm& F, P C) { F.CmdTags(C.Name); };
  T.Add("tags.type", "Typ ändern", tags);
  T.Add("tags.alt", "Alternativtext", tags);
  T.Add("tags.up", "Nach oben", tags);
  T.Add("tags.down", "Nach unten", tags);
  T.Add("tags.delete", "Löschen", tags);
  T.AddGroup("tags", tags);

  const auto action = [](TzpMainForm& F, P C) { F.CmdActions(C.Name); };
  T.Add("action.run", "Aktion ausführen", action);
  T.Add("action.edit", "Aktionen bearbeiten", action);
  // Any other name runs an action.
  T.AddGroup("action", action);
}
