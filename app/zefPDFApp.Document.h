// The application's open document: one PDF document plus what the application keeps
// around it (file, title, how it was opened, password, change state, page texts).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfPageText;
class TpdfTextExtractor;
class TeiInvoice;
class TeiValidationResult;

enum TzpDocumentKind : uint8_t { dkPdf = 0, dkInvoiceXml };

// One undo or redo step: the whole PDF as a full save, and the password to parse it.
struct TzpSnapshot {
  TBytes Data;
  std::string Password;
};

class TzpDocument {
 public:
  using TNotifyEvent = std::function<void(TzpDocument* ASender)>;

  TzpDocument();
  ~TzpDocument();
  TzpDocument(const TzpDocument&) = delete;
  TzpDocument& operator=(const TzpDocument&) = delete;

  // Parses the bytes with the password; a parse error propagates before anything changed.
  void LoadPdf(const std::string& AFileName, TBytes AData, const std::string& APassword);
  // Reads e-invoice XML; raises "Keine bekannte E-Rechnung (Wurzelelement %s)." for a root
  // element that no invoice syntax claims.
  void LoadInvoiceXml(const std::string& AFileName, const TBytes& AData);

  // The page's extracted text, cached until the PDF changes. Borrowed.
  TpdfPageText* PageText(int32_t APageIndex);
  bool HasInvoice() const { return FInvoice != nullptr; }
  // Borrowed; both live until the next invoice detection or load.
  const TeiInvoice* Invoice() const { return FInvoice.get(); }
  const TeiValidationResult* Validation() const { return FValidation.get(); }
  // Display name of the invoice syntax; empty without an invoice.
  const std::string& InvoiceSyntaxName() const { return FInvoiceSyntaxName; }
  // A full save of the PDF (raises when the document holds none).
  TBytes SaveToBytes();
  // An engine changed the PDF in place: cached page texts go, the document counts as
  // modified and its version grows.
  void PdfChanged();
  // Looks for the invoice of the PDF again; never raises (InvoiceError tells why not).
  void RefreshInvoice() { DetectInvoice(); }

  TpdfDocument* Pdf() const { return FPdf.get(); }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& v) { FFileName = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  TzpDocumentKind Kind() const { return FKind; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& v) { FPassword = v; }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }
  int32_t Version() const { return FVersion; }
  const std::string& InvoiceError() const { return FInvoiceError; }
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent e) { FOnChanged = std::move(e); }

 private:
  void SetPdf(std::unique_ptr<TpdfDocument> ANew);
  void ClearCaches();
  void DetectInvoice();

  std::unique_ptr<TpdfDocument> FPdf;
  std::string FFileName;
  std::string FTitle;
  TzpDocumentKind FKind = dkPdf;
  std::string FPassword;
  bool FModified = false;
  int32_t FVersion = 0;
  std::vector<TzpSnapshot> FUndo;
  std::vector<TzpSnapshot> FRedo;
  TzpSnapshot FPendingUndo;
  int32_t FChangeDepth = 0;
  std::map<int32_t, std::unique_ptr<TpdfPageText>> FTexts;
  std::unique_ptr<TpdfTextExtractor> FExtractor;
  std::unique_ptr<TeiInvoice> FInvoice;
  std::unique_ptr<TeiValidationResult> FValidation;
  std::string FInvoiceSyntaxName;
  TBytes FInvoiceXml;
  std::string FInvoiceError;
  TNotifyEvent FOnChanged;
  bool FChangeQueued = false;
};

// True when "%PDF-" starts within the first 1024 bytes (at offset 0 .. min(length - 5, 1019)).
bool ZpLooksLikePdf(const TBytes& AData);
