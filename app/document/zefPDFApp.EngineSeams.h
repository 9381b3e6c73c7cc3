// What the application document needs from engines that have not landed yet: one small seam
// per engine. Each default answers "none" (or keeps what exists today); the engine's own work
// replaces its seam by the real call, so the document does not change when it lands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TeiInvoice;

// --- E-invoice: hybrid PDFs and the visual rendering ---

// Where and how a PDF embeds an invoice (the fields of the e-invoice engine's record).
struct TzpHybridInfo {
  bool Found = false;
  std::string FileName;
  TBytes Xml;
  std::string XmpNamespace;
  std::string XmpConformance;
  std::string XmpVersion;
  std::string XmpDocumentType;
  std::string Relationship;
  int32_t PdfAPart = 0;
  std::string PdfAConformance;
};

// The invoice attachment of a PDF and what its XMP says about it (EiFindHybridXml). Errors of
// the PDF engine pass through.
TzpHybridInfo ZpFindHybridXml(TpdfDocument* ADocument);
// The visual rendering of an invoice as a new PDF that the caller owns (EiRenderInvoice).
std::unique_ptr<TpdfDocument> ZpRenderInvoice(const TeiInvoice& AInvoice);
