// The validation report of a document's e-invoice, as plain text and as an HTML page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TeiInvoice;
class TeiValidationResult;

// The invoice attachment of a hybrid PDF and what its XMP and PDF/A say about it.
struct TeiReportAttachment {
  std::string FileName;
  std::string Relationship;
  std::string XmpConformance;
  std::string XmpVersion;
  int32_t PdfAPart = 0;
  std::string PdfAConformance;
};

// What the report asks of the document it reports on; the document reads its invoice on demand.
class TeiReportSubject {
 public:
  virtual ~TeiReportSubject() = default;
  virtual std::string Title() = 0;
  // Both nullptr when the document holds no readable invoice.
  virtual const TeiInvoice* Invoice() = 0;
  virtual const TeiValidationResult* Validation() = 0;
  virtual std::string SyntaxName() = 0;
  // Why the invoice could not be read; "" when it could or there is none.
  virtual std::string InvoiceError() = 0;
  // nullptr unless the invoice is the attachment of a PDF.
  virtual const TeiReportAttachment* Attachment() = 0;
  // Of an attached invoice: the summary of how its pages agree with the XML and a line per value
  // that differs or is not shown; true when values differ.
  virtual bool Consistency(std::string& ASummary, std::vector<std::string>& ALines) = 0;
};

// Title and date lines, then the invoice, the verdict and the findings; LF line ends.
std::string EiValidationReport(TeiReportSubject& ASubject);
// The same as a self-contained HTML page in the language given; every text from the document is
// escaped.
std::string EiValidationReportHtml(TeiReportSubject& ASubject, const std::string& ALanguage);

// Opens a PDF for the folder check; errors of reading it pass through.
// The files are read side by side: the opener may be called from several threads at once.
using TeiReportPdfOpener = std::function<std::unique_ptr<TeiReportSubject>(const std::string& AFile)>;

// Validates every .xml and .pdf invoice of the folder (and its subfolders when recursive;
// directory links are not followed); files in ordinal path order. Returns the report that
// starts with "%d von %d Rechnungen gültig.".
std::string EiBatchValidateInvoices(const std::string& AFolder, bool ARecursive, int& AValid, int& ATotal,
                                    const TeiReportPdfOpener& AOpenPdf);
