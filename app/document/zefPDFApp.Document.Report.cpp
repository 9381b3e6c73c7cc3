#include "app/document/zefPDFApp.Document.Report.h"

#include <memory>
#include <vector>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.InvoiceTexts.h"
#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/validate/zefEInvoice.Report.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

// The document as the report asks it; owns the document when it opened it itself.
class TzpReportSubject final : public TeiReportSubject {
 public:
  explicit TzpReportSubject(TzpDocument& ADocument) : FDoc(ADocument) {}
  explicit TzpReportSubject(std::unique_ptr<TzpDocument> AOwned) : FOwned(std::move(AOwned)), FDoc(*FOwned) {}

  std::string Title() override { return FDoc.Title(); }
  const TeiInvoice* Invoice() override { return FDoc.Invoice(); }
  const TeiValidationResult* Validation() override { return FDoc.Validation(); }
  std::string SyntaxName() override { return FDoc.InvoiceSyntaxName(); }
  std::string InvoiceError() override { return FDoc.InvoiceError(); }
  const TeiReportAttachment* Attachment() override {
    const TzpHybridInfo& hy = FDoc.Hybrid();
    if (!hy.Found) return nullptr;
    FAttachment = {hy.FileName, hy.Relationship, hy.XmpConformance, hy.XmpVersion, hy.PdfAPart, hy.PdfAConformance};
    return &FAttachment;
  }
  bool Consistency(std::string& ASummary, std::vector<std::string>& ALines) override {
    const TeiConsistencyReport report = FDoc.Consistency();
    ASummary = ZpConsistencySummary(report);
    ALines = ZpConsistencyLines(report);
    return report.Differences() > 0;
  }

 private:
  std::unique_ptr<TzpDocument> FOwned;
  TzpDocument& FDoc;
  TeiReportAttachment FAttachment;
};

std::unique_ptr<TeiReportSubject> OpenPdf(const std::string& AFile) {
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadPdf(AFile, ReadAllBytes(AFile), "");
  return std::make_unique<TzpReportSubject>(std::move(doc));
}

}  // namespace

std::string ZpValidationReport(TzpDocument& ADocument) {
  TzpReportSubject subject(ADocument);
  return EiValidationReport(subject);
}

std::string ZpValidationReportHtml(TzpDocument& ADocument) {
  TzpReportSubject subject(ADocument);
  return EiValidationReportHtml(subject, ZpLanguageCurrent());
}

std::string ZpBatchValidateInvoices(const std::string& AFolder, bool ARecursive, int& AValid, int& ATotal) {
  return EiBatchValidateInvoices(AFolder, ARecursive, AValid, ATotal, &OpenPdf);
}
