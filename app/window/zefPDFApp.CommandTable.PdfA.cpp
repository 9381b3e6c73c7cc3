// The commands of archiving and accessibility: PDF/A and PDF/UA copies and checks.
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

namespace {
// The open document; the tab is checked first, as for every command on the whole document.
TzpDocument* ArchiveDocument(TzpMainForm& F) {
  if (!F.ActiveTab()) throw Exception(ZpTr("Kein Dokument geöffnet."));
  return F.CurrentDocument();
}
}  // namespace

void TzpMainCommands::PdfA(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("doc.pdfa", "PDF/A erzeugen", [](TzpMainForm& F, P) {
    TzpDocument* doc = ArchiveDocument(F);
    TpdfAFlavour flavour;
    if (!F.AskPdfAFlavour(ZpTr("In PDF/A umwandeln"), flavour)) return;
    std::string report;
    F.RunConversion(
        ZpTr("PDF/A erzeugen"), "pdfa", doc, [&](TzpDocument& d) { report = ZpMakePdfA(d, flavour); }, false);
    ZpInfo(report);
  });
  T.Add("doc.pdfacheck", "PDF/A prüfen", [](TzpMainForm& F, P) { ZpInfo(ZpCheckPdfA(*ArchiveDocument(F))); });
  T.Add("doc.pdfua", "Barrierefrei machen", [](TzpMainForm& F, P) { F.MakeAccessible(ArchiveDocument(F)); });
  T.Add("doc.pdfuacheck", "PDF/UA prüfen", [](TzpMainForm& F, P) { ZpInfo(ZpCheckPdfUA(ArchiveDocument(F))); });
  T.Add("file.savepdfa", "Kopie als PDF/A …", [](TzpMainForm& F, P) { F.SavePdfACopy(); });
}
