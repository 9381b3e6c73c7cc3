/*
 * Picks the invoice XML among a PDF's attachments and returns its bytes with the file name and, if
 * the attachment has one, the relationship name.
 */
#include "app/zefPDFApp.EngineSeams.h"

#include "pdf/zefPdf.Attachments.h"
#include "pdf/zefPdf.Document.h"

namespace {

// The well-known invoice file names first, then any .xml file.
const TpdfAttachment* ChooseInvoiceAttachment(const std::vector<TpdfAttachment>& AList) {
  // The order of names outranks the order of attachments: "factur-x.xml" wins even if
  // "xrechnung.xml" is listed before it.
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"})
    for (const auto& a : AList)
      if (SameText(a.FileName, name)) return &a;
  for (const auto& a : AList)
    if (a.FileName.size() >= 4 && SameText(a.FileName.substr(a.FileName.size() - 4), ".xml")) return &a;
  return nullptr;
}

}  // namespace

TzpHybridInfo ZpFindHybridXml(TpdfDocument* ADocument) {
  TzpHybridInfo info;
  if (!ADocument) return info;
  const auto list = PdfListAttachments(ADocument);
  const TpdfAttachment* chosen = ChooseInvoiceAttachment(list);
  // Found is set only after the bytes were extracted, so a chosen attachment that fails to extract
  // is reported as not found.
  if (!chosen || !PdfExtractAttachment(ADocument, chosen->FileName, info.Xml)) return info;
  info.Found = true;
  info.FileName = chosen->FileName;
  if (chosen->HasRelationship) info.Relationship = PdfAFRelationshipName(chosen->Relationship);
  return info;
}

std::unique_ptr<TpdfDocument> ZpRenderInvoice(const TeiInvoice&) { return nullptr; }

int32_t ZpLayoutDynamicXfa(TpdfDocument*) { return 0; }
