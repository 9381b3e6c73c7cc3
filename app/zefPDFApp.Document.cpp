#include "app/zefPDFApp.Document.h"

#include <cstring>

#include "app/zefPDFApp.I18n.h"
#include "einvoice/zefEInvoice.Formats.h"
#include "einvoice/zefEInvoice.Model.h"
#include "einvoice/zefEInvoice.Validate.h"
#include "einvoice/zefEInvoice.Xml.h"
#include "pdf/zefPdf.Attachments.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Text.h"

namespace {

// The file-name part of a path (after the last delimiter).
std::string FileNamePart(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Local name of the first element of XML bytes; empty when there is none.
std::string RootLocalName(const TBytes& data) {
  std::string_view s(reinterpret_cast<const char*>(data.data()), data.size());
  size_t i = 0;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < s.size()) {
    size_t lt = s.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= s.size()) return {};
    char c = s[lt + 1];
    if (c == '?') {
      size_t e = s.find("?>", lt + 2);
      if (e == std::string_view::npos) return {};
      i = e + 2;
    } else if (s.substr(lt, 4) == "<!--") {
      size_t e = s.find("-->", lt + 4);
      if (e == std::string_view::npos) return {};
      i = e + 3;
    } else if (c == '!') {
      // DOCTYPE, possibly with an internal subset in brackets.
      int depth = 0;
      size_t j = lt + 2;
      for (; j < s.size(); ++j) {
        if (s[j] == '[') ++depth;
        else if (s[j] == ']') --depth;
        else if (s[j] == '>' && depth <= 0) break;
      }
      i = j + 1;
    } else {
      size_t b = lt + 1, e = b;
      while (e < s.size() && !std::strchr(" \t\r\n/>", s[e])) ++e;
      std::string_view name = s.substr(b, e - b);
      size_t colon = name.find(':');
      if (colon != std::string_view::npos) name = name.substr(colon + 1);
      return std::string(name);
    }
  }
  return {};
}

}  // namespace

TzpDocument::TzpDocument() = default;

TzpDocument::~TzpDocument() { ClearCaches(); }

void TzpDocument::SetPdf(std::unique_ptr<TpdfDocument> ANew) {
  ClearCaches();
  FPdf = std::move(ANew);
  ++FVersion;
}

TBytes TzpDocument::SaveToBytes() {
  if (!FPdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  return FPdf->SaveToBytes(TpdfSaveOptions::Default());
}

void TzpDocument::PdfChanged() {
  ClearCaches();
  FModified = true;
  ++FVersion;
}

void TzpDocument::ClearCaches() {
  FTexts.clear();
  FExtractor.reset();
}

void TzpDocument::LoadPdf(const std::string& AFileName, TBytes AData, const std::string& APassword) {
  SetPdf(TpdfDocument::LoadFromBytes(std::move(AData), APassword));
  // Building the page list here makes a broken page tree fail at opening time.
  FPdf->PageCount();
  FPassword = APassword;
  FFileName = AFileName;
  FTitle = FileNamePart(AFileName);
  FKind = dkPdf;
  FModified = false;
  FUndo.clear();
  FRedo.clear();
  DetectInvoice();
}

namespace {

// The attached invoice of a hybrid PDF: the well-known file names first, then any .xml file.
const TpdfAttachment* ChooseInvoiceAttachment(const std::vector<TpdfAttachment>& AList) {
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"})
    for (const auto& a : AList)
      if (SameText(a.FileName, name)) return &a;
  for (const auto& a : AList)
    if (a.FileName.size() >= 4 && SameText(a.FileName.substr(a.FileName.size() - 4), ".xml")) return &a;
  return nullptr;
}

}  // namespace

// Reads the invoice a PDF carries as an attachment; never raises: a PDF whose invoice
// cannot be read opens normally and InvoiceError tells why.
void TzpDocument::DetectInvoice() {
  FValidation.reset();
  FInvoice.reset();
  FInvoiceXml.clear();
  FInvoiceError.clear();
  FInvoiceSyntaxName.clear();
  if (!FPdf) return;
  try {
    const auto list = PdfListAttachments(FPdf.get());
    const TpdfAttachment* chosen = ChooseInvoiceAttachment(list);
    if (!chosen || !PdfExtractAttachment(FPdf.get(), chosen->FileName, FInvoiceXml)) return;
    auto xml = TeiXmlDocument::Parse(FInvoiceXml);
    // Any XML attachment is a candidate, so one that no syntax claims is no invoice at all.
    const TeiSyntax syntax = EiDetectSyntax(xml.get());
    if (syntax == esUnknown) return;
    auto invoice = EiReadInvoice(*xml);
    FInvoiceSyntaxName = EiSyntaxDisplayName(syntax);
    FValidation = EiValidate(*invoice);
    FInvoice = std::move(invoice);
  } catch (const std::exception& e) {
    FValidation.reset();
    FInvoice.reset();
    FInvoiceError = e.what();
  }
}

void TzpDocument::LoadInvoiceXml(const std::string& AFileName, const TBytes& AData) {
  FValidation.reset();
  FInvoice.reset();
  std::string root = RootLocalName(AData);
  if (root.empty()) throw Exception(ZpTr("Die Datei ist weder ein PDF noch XML."));
  auto xml = TeiXmlDocument::Parse(AData);
  const TeiSyntax syntax = EiDetectSyntax(xml.get());
  if (syntax == esUnknown) throw Exception(ZpTrFmt("Keine bekannte E-Rechnung (Wurzelelement %s).", {root}));
  auto invoice = EiReadInvoice(*xml);
  xml.reset();
  // A decimal overflow propagates: the file cannot be judged, so it does not load.
  auto validation = EiValidate(*invoice);
  FInvoice = std::move(invoice);
  FValidation = std::move(validation);
  FInvoiceSyntaxName = EiSyntaxDisplayName(syntax);
  FInvoiceXml = AData;
  FInvoiceError.clear();
  FFileName = AFileName;
  FTitle = FileNamePart(AFileName);
  FKind = dkInvoiceXml;
  FModified = false;
  FUndo.clear();
  FRedo.clear();
}

TpdfPageText* TzpDocument::PageText(int32_t APageIndex) {
  auto it = FTexts.find(APageIndex);
  if (it != FTexts.end()) return it->second.get();
  if (!FExtractor) FExtractor = std::make_unique<TpdfTextExtractor>(FPdf.get());
  auto text = FExtractor->Extract(FPdf->GetPage(APageIndex));
  TpdfPageText* raw = text.get();
  FTexts[APageIndex] = std::move(text);
  return raw;
}

bool ZpLooksLikePdf(const TBytes& AData) {
  if (AData.size() < 5) return false;
  const size_t last = std::min<size_t>(AData.size() - 5, 1019);
  for (size_t i = 0; i <= last; ++i)
    if (std::memcmp(AData.data() + i, "%PDF-", 5) == 0) return true;
  return false;
}
