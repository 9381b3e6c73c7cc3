// The application's open document: one PDF document plus what the application keeps around
// it (file, title, how it was opened, password, change state with snapshot undo, page texts,
// the renderer, view settings and the e-invoice it carries). Headless: its change
// notification reaches the main thread through the run-time library's queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.EngineSeams.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
struct TpdfWarning;
class TpdfPageText;
class TpdfRenderer;
class TpdfTextExtractor;
class TeiInvoice;
class TeiValidationResult;
enum class TpdfXfaKind : uint8_t;
enum TeiSyntax : uint8_t;

enum TzpDocumentKind : uint8_t { dkPdf = 0, dkInvoiceXml };

// One undo or redo step: the whole PDF as saved, and the password to parse it again.
struct TzpSnapshot {
  TBytes Data;
  std::string Password;
};

// The document's file as it was read or last written: its size, modification time and a digest
// of its first and last blocks, to tell whether another program wrote it since.
struct TzpDiskStamp {
  bool Known = false;
  int64_t Size = 0;
  int64_t MTimeNs = 0;
  TBytes Digest;
};

// At most this many undo steps are kept.
inline constexpr size_t kZpMaxUndo = 20;

class TzpDocument {
 public:
  using TNotifyEvent = std::function<void(TzpDocument* ASender)>;

  TzpDocument();
  // Withdraws notifications still waiting in the main-thread queue.
  ~TzpDocument();
  TzpDocument(const TzpDocument&) = delete;
  TzpDocument& operator=(const TzpDocument&) = delete;

  // Loading: exactly one of these after creation. A parse error propagates before the PDF
  // changed.
  void LoadPdf(const std::string& AFileName, TBytes AData, const std::string& APassword);
  // The same for a file read through a mapping (TpdfDocument::LoadMappedFile): for a run that
  // reads a large document once and need not hold all of it.
  void LoadMappedPdf(const std::string& AFileName, const std::string& APassword);
  // Reads e-invoice XML; raises "Keine bekannte E-Rechnung (Wurzelelement %s)." for a root
  // element that no invoice syntax claims.
  void LoadInvoiceXml(const std::string& AFileName, const TBytes& AData);
  // A new document with one A4 page.
  void NewEmpty();
  // The PDF of a conversion or a report, titled after ATitle with the extension ".pdf".
  void LoadConverted(const std::string& ATitle, TBytes APdf);

  // Writes the PDF to the file: an update appended to the loaded bytes when saving over the
  // own file with AIncremental, or whenever the PDF holds signatures; else a full rewrite.
  // The file is replaced through a temporary file, so a failure leaves it as it was, and
  // the document too (name, title, kind, modified flag). Notifies once on success.
  void SaveTo(const std::string& AFileName, bool AIncremental);
  // A full save; the document does not change.
  TBytes SaveToBytes();

  // Change brackets: the outermost pair is one undo step and one notification. Every
  // BeginChange is answered by one EndChange, also when the change failed (TzpChange).
  void BeginChange();
  void EndChange();
  // Caches go, Version grows, listeners hear of it; no undo step, modified flag untouched.
  void Changed();

  // A document of a batch job keeps no undo steps: each change would otherwise save the whole
  // document once more. Changes still notify and set the modified flag.
  void SetUndoEnabled(bool AEnabled);
  bool UndoEnabled() const { return FUndoEnabled; }
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  // A snapshot that no longer parses raises and leaves document and both lists as they were.
  void Undo();
  void Redo();

  // The page's extracted text, cached until the next change. Borrowed.
  TpdfPageText* PageText(int32_t APageIndex);
  // The renderer shared by views, thumbnails and printing until the next change. Borrowed.
  TpdfRenderer* Renderer();

  // View settings: each notifies without an undo step and without the modified flag.
  void SetLayerVisible(int32_t ANum, bool AVisible);
  bool LayerVisible(int32_t ANum);
  void SetPreview(bool AOn);
  void SetInkVisible(const std::string& AInk, bool AVisible);
  bool InkVisible(const std::string& AInk) const;
  void SetInkLimit(double ALimit);
  void SetOverprint(bool AOn);
  bool Overprint() const { return !FNoOverprint; }

  // Lays a dynamic XFA form out into static pages as one undo step; the number of pages built.
  int32_t RenderDynamicXfa();
  // Replaces the PDF by new file bytes (encrypting, decrypting, signing); no notification,
  // callers run it inside their own change bracket.
  void ReloadFrom(TBytes AData, const std::string& APassword);

  // Looks for the invoice of the PDF again (documents opened from PDF); never raises.
  void RefreshInvoice();
  // A batch job that asks nothing of the invoice loads without reading it: a PDF carrying one
  // then opens as one without. Takes effect at the next load or refresh.
  void SetInvoiceDetection(bool AOn) { FDetectsInvoice = AOn; }
  bool HasInvoice() const { return FInvoice != nullptr; }
  // Computed once per invoice detection; a copy.
  TeiConsistencyReport Consistency();

  TpdfDocument* Pdf() const { return FPdf.get(); }
  // What reading the opened file repaired: the warnings of the current PDF and of those it
  // replaced by saving, reloading or undoing since the file was opened, each record once.
  std::vector<TpdfWarning> ReadWarnings() const;
  const std::string& FileName() const { return FFileName; }
  // Another name forgets what was known of the file on disk.
  void SetFileName(const std::string& v) {
    if (v != FFileName) FDisk = {};
    FFileName = v;
  }
  // Remembers FileName as it stands on disk; its digest from ARead, the bytes read from it, when
  // given (a file changed between reading and this call then counts as changed). Loading
  // forgets it, saving remembers what it wrote.
  void RememberDiskFile(const TBytes* ARead = nullptr);
  // True when FileName on disk is no longer the file remembered (size, modification time or the
  // digest of its first and last blocks differ). False when nothing is remembered or the file
  // is gone: writing then loses nothing.
  bool FileChangedOnDisk() const;
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  TzpDocumentKind Kind() const { return FKind; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& v) { FPassword = v; }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }
  int32_t Version() const { return FVersion; }
  // Borrowed; both live until the next invoice detection or load.
  const TeiInvoice* Invoice() const { return FInvoice.get(); }
  const TeiValidationResult* Validation() const { return FValidation.get(); }
  const TBytes& InvoiceXml() const { return FInvoiceXml; }
  TeiSyntax InvoiceSyntax() const { return FInvoiceSyntax; }
  // Display name of the invoice syntax; empty without an invoice.
  const std::string& InvoiceSyntaxName() const { return FInvoiceSyntaxName; }
  const TzpHybridInfo& Hybrid() const { return FHybrid; }
  const std::string& InvoiceError() const { return FInvoiceError; }
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent e) { FOnChanged = std::move(e); }
  bool Preview() const { return FPreview; }
  TpdfXfaKind XfaKind() const { return FXfaKind; }
  double InkLimit() const { return FInkLimit; }

 private:
  void SetPdf(std::unique_ptr<TpdfDocument> ANew);
  // What both loaders do once the PDF is read.
  void SettleLoadedPdf(const std::string& AFileName, const std::string& APassword);
  void ClearCaches();
  void DetectInvoice();
  void StoreXfaData();
  void NotifyChanged();
  void QueuedChanged();
  TzpSnapshot TakeSnapshot();
  // Parsing comes first so that a failure changes nothing; Apply cannot fail to parse.
  std::unique_ptr<TpdfDocument> ParseSnapshot(const TzpSnapshot& ASnapshot) const;
  void ApplySnapshot(std::unique_ptr<TpdfDocument> APdf, const std::string& APassword);
  // Undo and redo: the newest entry of AFrom becomes the document, the current state goes to ATo.
  void StepTo(std::vector<TzpSnapshot>& AFrom, std::vector<TzpSnapshot>& ATo);
  void ReadXfaKind(bool ACopyDataToFields);

  std::unique_ptr<TpdfDocument> FPdf;
  // The warnings of the PDFs SetPdf replaced since the file was opened.
  std::vector<TpdfWarning> FEarlierWarnings;
  std::string FFileName;
  TzpDiskStamp FDisk;
  std::string FTitle;
  TzpDocumentKind FKind = dkPdf;
  std::string FPassword;
  bool FModified = false;
  int32_t FVersion = 0;
  std::vector<TzpSnapshot> FUndo;
  std::vector<TzpSnapshot> FRedo;
  TzpSnapshot FPendingUndo;
  int32_t FChangeDepth = 0;
  bool FUndoEnabled = true;
  bool FDetectsInvoice = true;
  std::map<int32_t, std::unique_ptr<TpdfPageText>> FTexts;
  std::unique_ptr<TpdfTextExtractor> FExtractor;
  std::unique_ptr<TpdfRenderer> FRenderer;
  std::unique_ptr<TeiInvoice> FInvoice;
  TBytes FInvoiceXml;
  TeiSyntax FInvoiceSyntax{};  // esUnknown
  std::string FInvoiceSyntaxName;
  TzpHybridInfo FHybrid;
  std::unique_ptr<TeiValidationResult> FValidation;
  TeiConsistencyReport FConsistency;
  bool FConsistencyDone = false;
  std::string FInvoiceError;
  TNotifyEvent FOnChanged;
  // Set by a worker when it queues a notification, cleared on the main thread.
  std::atomic<bool> FChangeQueued{false};
  std::unique_ptr<std::map<int32_t, bool>> FLayers;
  TpdfXfaKind FXfaKind{};  // xkNone
  bool FPreview = false;
  std::unique_ptr<std::map<std::string, bool>> FHiddenInks;
  double FInkLimit = 0;
  bool FNoOverprint = false;
};

// One change bracket for the life of the object: BeginChange now, EndChange when it goes,
// also when the change raised. While an exception unwinds, a failure of EndChange itself is
// dropped so that the first error reaches the caller.
class TzpChange {
 public:
  explicit TzpChange(TzpDocument& ADocument) : FDocument(ADocument), FExceptions(std::uncaught_exceptions()) {
    FDocument.BeginChange();
  }
  ~TzpChange() noexcept(false);
  TzpChange(const TzpChange&) = delete;
  TzpChange& operator=(const TzpChange&) = delete;

 private:
  TzpDocument& FDocument;  // outlives the bracket
  int FExceptions;
};

// True when "%PDF-" starts within the first 1024 bytes (at offset 0 .. min(length - 5, 1019)).
bool ZpLooksLikePdf(const TBytes& AData);
