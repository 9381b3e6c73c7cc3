// The e-invoice operations: turning the open PDF into a hybrid invoice and writing an
// invoice in another syntax.
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"

using zef::app::detail::PdfOf;

// Parsing, syntax detection and reading all come before TzpChange, so XML that throws there leaves
// the document untouched.
void ZpEmbedInvoice(TzpDocument& ADoc, const TBytes& AXml, std::vector<std::string>* ANotes) {
  TpdfDocument& pdf = PdfOf(ADoc);
  if (pdf.IsEncrypted()) throw Exception(ZpTr("Verschlüsselte Dateien können keine ZUGFeRD-Rechnung werden."));
  TeiSyntax syntax = esUnknown;
  std::unique_ptr<TeiInvoice> invoice;
  {
    const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(AXml);
    syntax = EiDetectSyntax(xml.get());
    if (syntax == esUnknown) throw Exception(ZpTr("Die Datei ist keine bekannte E-Rechnung."));
    invoice = EiReadInvoice(*xml);
  }
  {
    TzpChange change(ADoc);
    if (syntax == esCii) {
      // The given bytes go in as they are; the parsed invoice supplies only the guideline
      // identifier that decides the conformance level.
      EiEmbedInvoiceXml(&pdf, AXml, EiHybridConformance(invoice->GuidelineId), hvFacturX);
    } else {
      if (ANotes)
        ANotes->push_back(ZpTrFmt("Die Rechnung wurde aus %s nach UN/CEFACT CII (EN 16931) umgewandelt.",
                                  {EiSyntaxDisplayName(syntax)}));
      // The search matches anywhere in the identifier: a longer one that contains "en16931" stays,
      // while an empty one is replaced. This must precede EiMakeHybrid, which gets the invoice
      // with its final identifier.
      if (invoice->GuidelineId.find("en16931") == std::string::npos)
        invoice->GuidelineId = "urn:cen.eu:en16931:2017";
      EiMakeHybrid(&pdf, *invoice, hvFacturX, ANotes);
    }
  }
  invoice.reset();
  // Reached only when embedding succeeded, and after the block above has closed the change.
  ADoc.RefreshInvoice();
}

TBytes ZpConvertInvoice(TeiInvoice& AInvoice, TeiProfile AProfile, std::vector<std::string>* ANotes) {
  return EiInvoiceToXml(AInvoice, AProfile, ANotes);
}
