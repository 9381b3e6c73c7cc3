// The commands of archiving and accessibility: PDF/A and PDF/UA copies and checks.
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

// Registers the making and checking of PDF/A and PDF/UA. The checks show their report at once,
// while the conversion asks for the flavour first and then runs through the window's
// RunConversion.
void TzpMainCommands::PdfA(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("doc.pdfa", "PDF/A erzeugen", [](TzpMainForm& F, P) {
    TzpDocument* doc = F.CurrentDocument();
    TpdfAFlavour flavour;
    if (!F.AskPdfAFlavour(ZpTr("In PDF/A umwandeln"), flavour)) return;
    std::string report;
    // The step captures report and flavour by reference and fills report while it runs. The
    // message below therefore has to wait until RunConversion has returned.
    F.RunConversion(
        ZpTr("PDF/A erzeugen"), "pdfa", doc, [&](TzpDocument& d) { report = ZpMakePdfA(d, flavour); }, false);
    ZpInfo(report + F.ConversionSavedNote());
  });
  T.Add("doc.pdfacheck", "PDF/A prüfen", [](TzpMainForm& F, P) { ZpInfo(ZpCheckPdfA(*F.CurrentDocument())); });
  T.Add("doc.pdfua", "Barrierefrei machen", [](TzpMainForm& F, P) { F.MakeAccessible(F.CurrentDocument()); });
  T.Add("doc.pdfuacheck", "PDF/UA prüfen", [](TzpMainForm& F, P) { ZpInfo(ZpCheckPdfUA(F.CurrentDocument())); });
  T.Add("file.savepdfa", "Kopie als PDF/A …", [](TzpMainForm& F, P) { F.SavePdfACopy(); });
}
