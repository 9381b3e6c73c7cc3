/*
 * Bridges the application document to the e-invoice engine by handing two calls on and copying the
 * engine's hybrid record field by field into the application's own type. A field added to both
 * records reaches the application only once it is also copied here.
 */
#include "app/document/zefPDFApp.EngineSeams.h"

#include <utility>

#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"

TzpHybridInfo ZpFindHybridXml(TpdfDocument* ADocument) {
  TzpHybridInfo info;
  if (!ADocument) return info;
  TeiHybridInfo found = EiFindHybridXml(ADocument);
  info.Found = found.Found;
  info.FileName = std::move(found.FileName);
  info.Xml = std::move(found.Xml);
  info.XmpNamespace = std::move(found.XmpNamespace);
  info.XmpConformance = std::move(found.XmpConformance);
  info.XmpVersion = std::move(found.XmpVersion);
  info.XmpDocumentType = std::move(found.XmpDocumentType);
  info.Relationship = std::move(found.Relationship);
  info.PdfAPart = found.PdfAPart;
  info.PdfAConformance = std::move(found.PdfAConformance);
  return info;
}

std::unique_ptr<TpdfDocument> ZpRenderInvoice(const TeiInvoice& AInvoice) { return EiRenderInvoice(AInvoice); }
