// Hybrid invoices: PDF/A-3 documents carrying the invoice's CII XML as an associated file
// and describing it in their XMP (Factur-X, ZUGFeRD 2, XRechnung CII); made from an invoice
// or an existing PDF, and found and read again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TeiInvoice;
class TpdfDocument;

enum TeiHybridVersion : uint8_t {
  hvFacturX = 0,  // Factur-X and ZUGFeRD 2.1+/XRechnung naming
  hvZugferd20,    // ZUGFeRD 2.0 naming
  hvZugferd1      // ZUGFeRD 1.0 naming (read and embed only)
};

struct TeiHybridInfo {
  bool Found = false;  // the embedded XML was found and its bytes extracted
  std::string FileName;
  TBytes Xml;
  std::string XmpNamespace;  // which of the three namespace URIs the XMP mentions
  std::string XmpConformance;
  std::string XmpVersion;
  std::string XmpDocumentType;
  std::string Relationship;  // AFRelationship name, empty when the file spec has none
  int32_t PdfAPart = 0;
  std::string PdfAConformance;
};

// XMP conformance level of a guideline identifier (BT-24); "EN 16931" by default.
std::string EiHybridConformance(const std::string& AGuidelineId);
// The extension-schema description and the property values, two rdf:Description elements.
// Values are escaped as XML text.
std::string EiHybridXmp(const std::string& ANamespace, const std::string& APrefix, const std::string& AFileName,
                        const std::string& AVersion, const std::string& AConformance);
// Attaches the XML (associated, Data for MINIMUM and BASIC WL, else Alternative) and makes
// the document PDF/A-3b with the fragment in its XMP. All three versions are accepted.
void EiEmbedInvoiceXml(TpdfDocument* ADocument, const TBytes& AXml, const std::string& AConformance,
                       TeiHybridVersion AVersion);
// Writes the invoice as CII in the scope of its GuidelineId and embeds it. Raises
// EeiXmlError for ZUGFeRD 1.0 before anything is changed.
void EiMakeHybrid(TpdfDocument* ADocument, const TeiInvoice& AInvoice, TeiHybridVersion AVersion,
                  std::vector<std::string>* AWarnings);
// Renders the invoice, makes it hybrid and returns the saved bytes.
TBytes EiCreateHybridPdf(const TeiInvoice& AInvoice, TeiHybridVersion AVersion, std::vector<std::string>* AWarnings);
// The embedded invoice XML (well-known names first, then any .xml) and the XMP facts.
TeiHybridInfo EiFindHybridXml(TpdfDocument* ADocument);
// The embedded invoice read as CII, UBL or ZUGFeRD 1.0; nullptr when none was found or the
// XML is of another syntax (AInfo is filled either way). Parse and reader errors pass on.
std::unique_ptr<TeiInvoice> EiReadHybridInvoice(TpdfDocument* ADocument, TeiHybridInfo& AInfo);
