/*
 * Adapts a document to the interface that the e-invoice report writers query, so that the report
 * on an open document and the folder check share one subject class. The folder check passes the
 * batch validator a callback that opens a PDF as a subject owning its document. When destroyed,
 * that subject hands its read warnings to a collector shared by the whole run, which is emptied
 * after the batch returns.
 */
#include "app/document/zefPDFApp.Document.Report.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.InvoiceTexts.h"
#include "app/document/zefPDFApp.ReadWarnings.h"
#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/validate/zefEInvoice.Report.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

// The document as the report asks it; owns the document when it opened it itself.
class TzpReportSubject : public TeiReportSubject {
 public:
  explicit TzpReportSubject(TzpDocument& ADocument) : FDoc(ADocument) {}
  explicit TzpReportSubject(std::unique_ptr<TzpDocument> AOwned) : FOwned(std::move(AOwned)), FDoc(*FOwned) {}
  const TzpDocument& Document() const { return FDoc; }

  std::string Title() override { return FDoc.Title(); }
  const TeiInvoice* Invoice() override { return FDoc.Invoice(); }
  const TeiValidationResult* Validation() override { return FDoc.Validation(); }
  std::string SyntaxName() override { return FDoc.InvoiceSyntaxName(); }
  std::string InvoiceError() override { return FDoc.InvoiceError(); }
  const TeiReportAttachment* Attachment() override {
    const TzpHybridInfo& hy = FDoc.Hybrid();
    if (!hy.Found) return nullptr;
    // Kept in a member because the caller gets a pointer: it stays valid as long as this subject,
    // and the next call overwrites what it points to.
    FAttachment = {hy.FileName, hy.Relationship, hy.XmpConformance, hy.XmpVersion, hy.PdfAPart, hy.PdfAConformance};
    return &FAttachment;
  }
  // True means that differences were found; both outputs are filled either way. A comparison that
  // threw inside the document arrives here as an empty report, not as an exception.
  bool Consistency(std::string& ASummary, std::vector<std::string>& ALines) override {
    const TeiConsistencyReport report = FDoc.Consistency();
    ASummary = ZpConsistencySummary(report);
    ALines = ZpConsistencyLines(report);
    return report.Differences() > 0;
  }

 private:
  // Must stay declared before FDoc: members are initialised in this order, and the owning
  // constructor binds FDoc to *FOwned.
  std::unique_ptr<TzpDocument> FOwned;
  TzpDocument& FDoc;
  TeiReportAttachment FAttachment;
};

// What the folder check's documents repaired while they were read, by file; the files are
// read side by side.
class TReadCollector {
 public:
  void Add(const std::string& AFile, const TzpDocument& ADocument) {
    // Copied before the lock is taken, so parallel readers wait only for the map insertion.
    std::vector<TpdfWarning> records = ADocument.ReadWarnings();
    if (records.empty()) return;
    const std::lock_guard<std::mutex> lock(FLock);
    FByFile[AFile] = std::move(records);
  }
  // In the order of the report, which is that of the file names.
  std::vector<TzpReadWarnings> Take() {
    // Takes no lock and moves the records out, so call it once, after the last Add.
    std::vector<TzpReadWarnings> out;
    for (auto& [file, records] : FByFile) out.push_back({file, std::move(records)});
    return out;
  }

 private:
  std::mutex FLock;
  std::map<std::string, std::vector<TpdfWarning>> FByFile;
};

// Owns the document it opened, and gives its warnings to the collector when it is done,
// also when reading it failed halfway.
class TzpOpenedPdf final : public TzpReportSubject {
 public:
  TzpOpenedPdf(std::unique_ptr<TzpDocument> ADocument, std::string AFile, TReadCollector* ACollector)
      : TzpReportSubject(std::move(ADocument)), FFile(std::move(AFile)), FCollector(ACollector) {}
  ~TzpOpenedPdf() override {
    // The base class still holds the document here, since its members are destroyed after this
    // body. Reading the warnings this late includes those recorded after opening.
    if (FCollector) FCollector->Add(FFile, Document());
  }
  TzpOpenedPdf(const TzpOpenedPdf&) = delete;
  TzpOpenedPdf& operator=(const TzpOpenedPdf&) = delete;

 private:
  std::string FFile;
  TReadCollector* FCollector;
};

std::unique_ptr<TeiReportSubject> OpenPdf(const std::string& AFile, TReadCollector* ACollector) {
  auto doc = std::make_unique<TzpDocument>();
  try {
    doc->LoadPdf(AFile, ReadAllBytes(AFile), "");
  } catch (...) {
    // No subject exists yet to report in its destructor. If the page tree fails after parsing, the
    // document already holds the PDF and its warnings; if parsing itself fails, there are none to
    // add.
    if (ACollector) ACollector->Add(AFile, *doc);
    throw;
  }
  return std::make_unique<TzpOpenedPdf>(std::move(doc), AFile, ACollector);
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

std::string ZpBatchValidateInvoices(const std::string& AFolder, bool ARecursive, int& AValid, int& ATotal,
                                    std::vector<TzpReadWarnings>* AReadWarnings) {
  // Declared outside the batch call because the subjects keep a raw pointer to it until they are
  // destroyed.
  TReadCollector collector;
  TReadCollector* collect = AReadWarnings ? &collector : nullptr;
  std::string report = EiBatchValidateInvoices(AFolder, ARecursive, AValid, ATotal,
                                               [collect](const std::string& AFile) { return OpenPdf(AFile, collect); });
  // Replaces the caller's list instead of appending; if the batch throws, the list stays
  // untouched.
  if (AReadWarnings) *AReadWarnings = collector.Take();
  return report;
}
