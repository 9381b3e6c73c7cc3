/*
 * Embeds an invoice's XML in a PDF and gets it out again. On the way out EiCreateHybridPdf renders
 * the invoice, EiMakeHybrid writes it as CII, and EiEmbedInvoiceXml attaches the bytes and turns
 * the document into PDF/A-3 with matching XMP. On the way in EiFindHybridXml picks an attachment
 * and gathers the XMP facts, and EiReadHybridInvoice parses the bytes and chooses a reader by
 * syntax. GuidelineId decides both the CII scope and the conformance level, which keeps the XML
 * and its description in step.
 */
#include "einvoice/syntax/zefEInvoice.Hybrid.h"

#include <string_view>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "einvoice/syntax/zefEInvoice.Zugferd1.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"

namespace {

// These three are written into new documents through NamingOf and searched for in existing ones by
// EiFindHybridXml, so changing a text affects both directions.
constexpr const char* kNsFacturX = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
constexpr const char* kNsZugferd20 = "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#";
constexpr const char* kNsZugferd1 = "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#";

// Values that belong together. FileName names the attachment and is repeated as DocumentFileName
// in the XMP, where the two have to agree.
struct TNaming {
  std::string FileName;
  const char* Namespace;
  const char* Prefix;
};

// The conformance level matters for hvFacturX alone: "XRECHNUNG" changes the file name to
// "xrechnung.xml", while namespace and prefix remain those of Factur-X.
TNaming NamingOf(TeiHybridVersion AVersion, const std::string& AConformance) {
  switch (AVersion) {
    case hvZugferd20:
      return {"zugferd-invoice.xml", kNsZugferd20, "zf"};
    case hvZugferd1:
      return {"ZUGFeRD-invoice.xml", kNsZugferd1, "zf"};
    case hvFacturX:
    default:
      return {AConformance == "XRECHNUNG" ? "xrechnung.xml" : "factur-x.xml", kNsFacturX, "fx"};
  }
}

bool HasXmlExtension(const std::string& AName) {
  // The length is tested first because size() - 4 would wrap around for a shorter name.
  return AName.size() >= 4 && SameText(AName.substr(AName.size() - 4), ".xml");
}

// The names form the outer loop, so their order beats the order in the PDF: if
// "zugferd-invoice.xml" is listed before "factur-x.xml", the latter still wins. The result points
// into AList and is valid only while that list lives; nullptr means no candidate.
const TpdfAttachment* ChooseAttachment(const std::vector<TpdfAttachment>& AList) {
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml"})
    for (const auto& a : AList)
      if (SameText(a.FileName, name)) return &a;
  for (const auto& a : AList)
    if (HasXmlExtension(a.FileName)) return &a;
  return nullptr;
}

// The first bytes of an attachment tell whether it can be an invoice's XML at all; only then
// is it read whole. Invoices carrying their documents in Base64 reach tens of megabytes.
constexpr int64_t kInvoiceProbeBytes = int64_t{4} << 20;
// Limit of the second, full read: 64 << 20 = 67108864 bytes. A larger attachment counts as not
// found.
constexpr int64_t kMaxInvoiceXmlBytes = int64_t{64} << 20;

// XML whose first part names an invoice root (CII, UBL, the first ZUGFeRD).
bool CouldBeInvoiceXml(const TBytes& AData) {
  // Steps over a UTF-8 byte order mark and then white space, since the first significant byte has
  // to be "<".
  size_t i = AData.size() >= 3 && AData[0] == 0xEF && AData[1] == 0xBB && AData[2] == 0xBF ? 3 : 0;
  while (i < AData.size() && (AData[i] == ' ' || AData[i] == '\t' || AData[i] == '\r' || AData[i] == '\n')) ++i;
  if (i >= AData.size() || AData[i] != '<') return false;
  const std::string_view text(reinterpret_cast<const char*>(AData.data()), AData.size());
  // The second search catches a root such as CrossIndustryDocument, which does not contain
  // "Invoice".
  return text.find("Invoice") != std::string_view::npos || text.find("CrossIndustry") != std::string_view::npos;
}

// ZUGFeRD 1.0 is read, never written.
void RefuseZugferd1(TeiHybridVersion AVersion) {
  if (AVersion == hvZugferd1)
    throw EeiXmlError("ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden.");
}

}  // namespace

std::string EiHybridConformance(const std::string& AGuidelineId) {
  // Searched from top to bottom and the first hit wins, so "basicwl" must stand before "basic":
  // "urn:factur-x.eu:1p0:basicwl" contains both and would otherwise yield BASIC. Entries have to
  // be lower case because the guideline is lowered before the search.
  static const std::pair<std::string_view, const char*> kLevels[] = {
      {"factur-x.eu:1p0:minimum", "MINIMUM"},
      {"factur-x.eu:1p0:basicwl", "BASIC WL"},
      {"factur-x.eu:1p0:basic", "BASIC"},
      {"factur-x.eu:1p0:extended", "EXTENDED"},
      // ZUGFeRD 2.0 named the same levels under its own URN.
      {"zugferd.de:2p0:minimum", "MINIMUM"},
      {"zugferd.de:2p0:basicwl", "BASIC WL"},
      {"zugferd.de:2p0:basic", "BASIC"},
      {"zugferd.de:2p0:extended", "EXTENDED"},
      {"xeinkauf.de:kosit:xrechnung", "XRECHNUNG"},
      {"ferd:crossindustrydocument:invoice:1p0:comfort", "COMFORT"},
      {"ferd:crossindustrydocument:invoice:1p0:extended", "EXTENDED"},
      {"ferd:crossindustrydocument:invoice:1p0:basic", "BASIC"}};
  const std::string guideline = LowerCase(AGuidelineId);
  for (const auto& [text, level] : kLevels)
    if (guideline.find(text) != std::string::npos) return level;
  return "EN 16931";
}

std::string EiHybridXmp(const std::string& ANamespace, const std::string& APrefix, const std::string& AFileName,
                        const std::string& AVersion, const std::string& AConformance) {
  // PDF/A requires properties outside its predefined schemas to be declared in an extension
  // schema. These names must match the ones written through element below, or a property would go
  // undeclared.
  static const std::pair<const char*, const char*> kProperties[] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"}};
  // The namespace and file name may come from outside (the routine is public): escaped.
  const std::string ns = PdfXmlEscape(ANamespace);
  const std::string prefix = PdfXmlEscape(APrefix);
  std::string x;
  x.reserve(2048);
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
       "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
       "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"><pdfaExtension:schemas><rdf:Bag>"
       "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
       "<pdfaSchema:namespaceURI>";
  x += ns;
  x += "</pdfaSchema:namespaceURI><pdfaSchema:prefix>";
  x += prefix;
  x += "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>";
  for (const auto& [name, description] : kProperties) {
    x += "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>";
    x += name;
    x += "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
         "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>";
    x += description;
    x += "</pdfaProperty:description></rdf:li>";
  }
  x += "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";
  x += "<rdf:Description rdf:about=\"\" xmlns:" + prefix + "=\"" + ns + "\">";
  // Namespace and prefix are escaped already, so just the value is escaped here; doing the prefix
  // again would escape it twice.
  const auto element = [&](const char* AName, const std::string& AValue) {
    x += "<" + prefix + ":" + AName + ">" + PdfXmlEscape(AValue) + "</" + prefix + ":" + AName + ">";
  };
  element("DocumentType", "INVOICE");
  element("DocumentFileName", AFileName);
  element("Version", AVersion);
  element("ConformanceLevel", AConformance);
  x += "</rdf:Description>";
  return x;
}

void EiEmbedInvoiceXml(TpdfDocument* ADocument, const TBytes& AXml, const std::string& AConformance,
                       TeiHybridVersion AVersion) {
  const TNaming naming = NamingOf(AVersion, AConformance);
  const TpdfAFRelationship relationship =
      AConformance == "MINIMUM" || AConformance == "BASIC WL" ? afrData : afrAlternative;
  PdfAddAttachment(ADocument, naming.FileName, AXml, "text/xml", "Rechnung als XML (" + AConformance + ")",
                   relationship, true);
  TpdfAOptions options = TpdfAOptions::Default();
  // Part 3 is needed: PDF/A-1 forbids embedded files and PDF/A-2 admits only PDF/A ones, so
  // neither could carry the XML.
  options.Part = 3;
  options.Conformance = "B";
  options.XmpExtra = EiHybridXmp(naming.Namespace, naming.Prefix, naming.FileName, "1.0", AConformance);
  options.Producer = "zefEInvoice (zefPdf)";
  PdfMakeA(ADocument, options);
}

// ADocument is touched last: if the CII writer raises, the PDF is still as it was. No profile is
// applied, so the invoice goes out under its own guideline, and an empty one gives the level "EN
// 16931".
void EiMakeHybrid(TpdfDocument* ADocument, const TeiInvoice& AInvoice, TeiHybridVersion AVersion,
                  std::vector<std::string>* AWarnings) {
  RefuseZugferd1(AVersion);
  const std::string level = EiHybridConformance(AInvoice.GuidelineId);
  TBytes xml;
  {
    // The inner block frees the XML tree before the PDF work starts; from there on the bytes are
    // enough.
    auto doc = EiWriteCii(AInvoice, EiCiiScopeOf(AInvoice.GuidelineId), AWarnings);
    xml = doc->SaveToBytes(true);
  }
  EiEmbedInvoiceXml(ADocument, xml, level, AVersion);
}

TBytes EiCreateHybridPdf(const TeiInvoice& AInvoice, TeiHybridVersion AVersion, std::vector<std::string>* AWarnings) {
  // Checked here as well, so that the refusal comes before the rendering and not after it.
  RefuseZugferd1(AVersion);
  auto doc = EiRenderInvoice(AInvoice);
  EiMakeHybrid(doc.get(), AInvoice, AVersion, AWarnings);
  return doc->SaveToBytes();
}

// Finding nothing is no error. When an attachment was chosen but its bytes were refused, Found is
// false while FileName still names it.
TeiHybridInfo EiFindHybridXml(TpdfDocument* ADocument) {
  TeiHybridInfo info;
  const auto list = PdfListAttachments(ADocument);
  if (const TpdfAttachment* chosen = ChooseAttachment(list)) {
    info.FileName = chosen->FileName;
    bool cut = false;
    // The first read stops at 4 MiB, and cut tells whether more was there. A file of 1 MiB is
    // complete at this point and is accepted without a look at its content.
    info.Found = PdfExtractAttachment(ADocument, chosen->FileName, info.Xml, kInvoiceProbeBytes, &cut);
    if (info.Found && cut) {
      // The order counts: first the look at the probe, then the second read, which replaces
      // info.Xml and cut, then the test of the new cut. An invoice of 10 MiB is read twice and
      // found; one of 70 MiB is cut again and refused.
      info.Found = CouldBeInvoiceXml(info.Xml) &&
                   PdfExtractAttachment(ADocument, chosen->FileName, info.Xml, kMaxInvoiceXmlBytes, &cut) && !cut;
      // Drops the partial bytes, so that Xml does not hold a truncated file.
      if (!info.Found) info.Xml.clear();
    }
    if (chosen->HasRelationship) info.Relationship = PdfAFRelationshipName(chosen->Relationship);
  }
  const std::string xmp = TpdfMetadata::XmpOf(ADocument);
  // "fx" is asked first and "zf" fills the values still empty, separately for each property.
  for (const char* prefix : {"fx", "zf"}) {
    const std::string p = prefix;
    if (info.XmpConformance.empty()) info.XmpConformance = TpdfMetadata::XmpValue(xmp, p + ":ConformanceLevel");
    if (info.XmpVersion.empty()) info.XmpVersion = TpdfMetadata::XmpValue(xmp, p + ":Version");
    if (info.XmpDocumentType.empty()) info.XmpDocumentType = TpdfMetadata::XmpValue(xmp, p + ":DocumentType");
  }
  // The first of these URIs that occurs anywhere in the XMP text is reported.
  for (const char* ns : {kNsFacturX, kNsZugferd20, kNsZugferd1})
    if (xmp.find(ns) != std::string::npos) {
      info.XmpNamespace = ns;
      break;
    }
  TpdfMetadata meta;
  meta.Load(ADocument);
  info.PdfAPart = meta.PdfAPart;
  info.PdfAConformance = meta.PdfAConformance;
  return info;
}

std::unique_ptr<TeiInvoice> EiReadHybridInvoice(TpdfDocument* ADocument, TeiHybridInfo& AInfo) {
  // Filled before parsing starts, so the caller has the facts about the attachment even if a later
  // step raises.
  AInfo = EiFindHybridXml(ADocument);
  if (!AInfo.Found) return nullptr;
  const auto doc = TeiXmlDocument::Parse(AInfo.Xml);
  TeiDateFaultScope dates;
  std::unique_ptr<TeiInvoice> inv;
  // Dispatches itself because EiReadInvoice would raise for another syntax. Here inv stays null,
  // which both steps below tolerate.
  if (EiIsCii(doc.get())) inv = EiReadCii(*doc);
  else if (EiIsUbl(doc.get())) inv = EiReadUbl(*doc);
  else if (EiIsZugferd1(doc.get())) inv = EiReadZugferd1(*doc);
  EiNoteSourceXmlFault(inv.get(), *doc);
  if (inv) inv->SourceDateFault = dates.First();
  return inv;
}
