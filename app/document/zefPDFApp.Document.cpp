#include "app/document/zefPDFApp.Document.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/forms/zefPdf.XfaLayout.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The file-name part of a path (after the last delimiter).
std::string FileNamePart(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Local name of the first element of XML text; empty when there is none.
std::string RootLocalNameOf(std::string_view s) {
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

// The same for XML bytes. UTF-16 with a byte-order mark is decoded first, as the invoice XML
// parser decodes it; every other encoding of invoice XML keeps the ASCII bytes of its markup.
std::string RootLocalName(const TBytes& data) {
  if (data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    const std::span<const uint8_t> body(data.data() + 2, data.size() - 2);
    return RootLocalNameOf(data[0] == 0xFF ? Utf16LEToUtf8(body) : Utf16BEToUtf8(body));
  }
  return RootLocalNameOf(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The attachment is meant as the document's invoice: it has one of the file names that hybrid
// invoices use, or the XMP describes an embedded invoice.
bool NamedAsInvoice(const TzpHybridInfo& AHybrid) {
  const std::string name = LowerCase(AHybrid.FileName);
  return name == "factur-x.xml" || name == "xrechnung.xml" || name == "zugferd-invoice.xml" ||
         !AHybrid.XmpNamespace.empty() || !AHybrid.XmpDocumentType.empty();
}

// A4 portrait in points.
const TpdfRect kA4 = TpdfRect::Create(0, 0, 595.28, 841.89);

[[noreturn]] void RaiseNoPdf() { throw Exception(ZpTr("Das Dokument enthält kein PDF.")); }

}  // namespace

TzpDocument::TzpDocument() = default;

TzpDocument::~TzpDocument() {
  // A notification queued by a worker must not reach a freed document.
  TThread::RemoveQueuedEvents(this);
  ClearCaches();
}

namespace {

// Appends the records AInto does not hold yet; a damaged file reread after an incremental save
// names the same damage again.
void JoinWarnings(std::vector<TpdfWarning>& AInto, const std::vector<TpdfWarning>& AMore) {
  for (const TpdfWarning& w : AMore)
    if (AInto.size() < TpdfWarningBudget::kMaxWarnings && std::find(AInto.begin(), AInto.end(), w) == AInto.end())
      AInto.push_back(w);
}

}  // namespace

std::vector<TpdfWarning> TzpDocument::ReadWarnings() const {
  std::vector<TpdfWarning> out = FEarlierWarnings;
  if (FPdf) JoinWarnings(out, FPdf->WarningRecords());
  return out;
}

void TzpDocument::SetPdf(std::unique_ptr<TpdfDocument> ANew) {
  ClearCaches();
  if (FPdf) JoinWarnings(FEarlierWarnings, FPdf->WarningRecords());
  FPdf = std::move(ANew);
  ++FVersion;
}

void TzpDocument::ClearCaches() {
  FTexts.clear();
  FExtractor.reset();
  FRenderer.reset();
}

void TzpDocument::ReadXfaKind(bool ACopyDataToFields) {
  FXfaKind = FPdf ? PdfXfaKind(FPdf.get()) : TpdfXfaKind::xkNone;
  if (ACopyDataToFields && FXfaKind == TpdfXfaKind::xkStatic) {
    try {
      PdfXfaDataToFields(FPdf.get());
    } catch (const std::exception&) {
      // The fields keep their own values; the form still opens.
    }
  }
}

void TzpDocument::LoadPdf(const std::string& AFileName, TBytes AData, const std::string& APassword) {
  SetPdf(TpdfDocument::LoadFromBytes(std::move(AData), APassword));
  SettleLoadedPdf(AFileName, APassword);
}

void TzpDocument::LoadMappedPdf(const std::string& AFileName, const std::string& APassword) {
  SetPdf(TpdfDocument::LoadMappedFile(AFileName, APassword));
  SettleLoadedPdf(AFileName, APassword);
}

void TzpDocument::SettleLoadedPdf(const std::string& AFileName, const std::string& APassword) {
  FEarlierWarnings.clear();  // a file of its own
  // Building the page list here makes a broken page tree fail at opening time.
  FPdf->PageCount();
  FPassword = APassword;
  FFileName = AFileName;
  FDisk = {};
  FTitle = FileNamePart(AFileName);
  FKind = dkPdf;
  ReadXfaKind(true);
  FModified = false;
  FUndo.clear();
  FRedo.clear();
  DetectInvoice();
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
  auto rendering = ZpRenderInvoice(*invoice);
  FInvoice = std::move(invoice);
  FValidation = std::move(validation);
  FInvoiceSyntax = syntax;
  FInvoiceSyntaxName = EiSyntaxDisplayName(syntax);
  FInvoiceXml = AData;
  FInvoiceError.clear();
  FHybrid = {};
  FConsistencyDone = false;
  if (rendering) SetPdf(std::move(rendering));
  FEarlierWarnings.clear();
  FFileName = AFileName;
  FDisk = {};
  FTitle = FileNamePart(AFileName);
  FKind = dkInvoiceXml;
  FModified = false;
  FUndo.clear();
  FRedo.clear();
}

void TzpDocument::NewEmpty() {
  SetPdf(TpdfDocument::Create());
  FEarlierWarnings.clear();
  FPdf->InsertPage(0, kA4);
  FFileName.clear();
  FDisk = {};
  FTitle = ZpTr("Neu.pdf");
  FKind = dkPdf;
  FXfaKind = TpdfXfaKind::xkNone;
  FModified = true;
  RefreshInvoice();
}

void TzpDocument::LoadConverted(const std::string& ATitle, TBytes APdf) {
  SetPdf(TpdfDocument::LoadFromBytes(std::move(APdf), ""));
  FEarlierWarnings.clear();
  FFileName.clear();
  FDisk = {};
  FTitle = std::filesystem::path(ATitle).replace_extension(".pdf").string();
  FKind = dkPdf;
  FModified = true;
  RefreshInvoice();
}

void TzpDocument::StoreXfaData() {
  try {
    if (FPdf && PdfXfaKind(FPdf.get()) == TpdfXfaKind::xkStatic) PdfFieldsToXfaData(FPdf.get());
  } catch (const std::exception&) {
    // The AcroForm keeps the values; readers without XFA still see them.
  }
}

void TzpDocument::SaveTo(const std::string& AFileName, bool AIncremental) {
  if (!FPdf) RaiseNoPdf();
  StoreXfaData();
  // Signed bytes must stay as they are: a document holding signatures is always appended to.
  const bool incremental = !FPdf->OriginalData().empty() &&
                           ((AIncremental && SameFile(AFileName, FFileName)) || PdfHasSignatures(FPdf.get()));
  TBytes bytes = FPdf->SaveToBytes(incremental ? TpdfSaveOptions::Incremental() : TpdfSaveOptions::Default());
  // Parsed before the file is touched: bytes we could not read back never replace the file.
  auto saved = TpdfDocument::LoadFromBytes(bytes, FPassword);
  ReplaceFileBytes(AFileName, bytes);
  SetPdf(std::move(saved));
  FFileName = AFileName;
  RememberDiskFile(&bytes);
  FTitle = FileNamePart(AFileName);
  FKind = dkPdf;
  FModified = false;
  DetectInvoice();
  NotifyChanged();
}

namespace {

constexpr size_t kZpStampBlock = 64 * 1024;

// The digest of the first and the last block of AData (one block when it is that short).
TBytes StampDigest(std::span<const uint8_t> AData) {
  const size_t n = AData.size(), head = std::min(n, kZpStampBlock), tail = std::min(n - head, kZpStampBlock);
  TBytes both(AData.begin(), AData.begin() + static_cast<std::ptrdiff_t>(head));
  both.insert(both.end(), AData.end() - static_cast<std::ptrdiff_t>(tail), AData.end());
  return SHA256(both);
}

// The same read from the file: its first and its last block only.
bool FileStampDigest(const std::string& AFileName, int64_t ASize, TBytes& ADigest) {
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) return false;
  const size_t n = static_cast<size_t>(ASize), head = std::min(n, kZpStampBlock), tail = std::min(n - head, kZpStampBlock);
  TBytes both(head + tail);
  in.read(reinterpret_cast<char*>(both.data()), static_cast<std::streamsize>(head));
  if (tail > 0) {
    in.seekg(static_cast<std::streamoff>(n - tail));
    in.read(reinterpret_cast<char*>(both.data() + head), static_cast<std::streamsize>(tail));
  }
  if (!in) return false;
  ADigest = SHA256(both);
  return true;
}

bool StatFile(const std::string& AFileName, int64_t& ASize, int64_t& AMTimeNs) {
  struct stat st{};
  if (::stat(AFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ASize = static_cast<int64_t>(st.st_size);
  AMTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

void TzpDocument::RememberDiskFile(const TBytes* ARead) {
  FDisk = {};
  TzpDiskStamp s;
  if (FFileName.empty() || !StatFile(FFileName, s.Size, s.MTimeNs)) return;
  if (ARead) {
    // What was read: a file grown or shrunk since shows in its size.
    s.Digest = StampDigest(*ARead);
    if (static_cast<int64_t>(ARead->size()) != s.Size) s.Size = -1;
  } else if (!FileStampDigest(FFileName, s.Size, s.Digest)) {
    return;
  }
  s.Known = true;
  FDisk = std::move(s);
}

bool TzpDocument::FileChangedOnDisk() const {
  if (!FDisk.Known || FFileName.empty()) return false;
  int64_t size = 0, mtime = 0;
  if (!StatFile(FFileName, size, mtime)) return false;
  if (size != FDisk.Size || mtime != FDisk.MTimeNs) return true;
  TBytes digest;
  // A file that can no longer be read is not the one remembered.
  return !FileStampDigest(FFileName, size, digest) || digest != FDisk.Digest;
}

TBytes TzpDocument::SaveToBytes() {
  if (!FPdf) RaiseNoPdf();
  StoreXfaData();
  return FPdf->SaveToBytes(TpdfSaveOptions::Default());
}

TzpSnapshot TzpDocument::TakeSnapshot() {
  TzpSnapshot s;
  s.Password = FPassword;
  if (!FPdf) return s;
  // A signed document's snapshot keeps the signed bytes in front, so that undoing to it and
  // saving still appends to what was signed.
  const bool keepSigned = !FPdf->OriginalData().empty() && PdfHasSignatures(FPdf.get());
  s.Data = FPdf->SaveToBytes(keepSigned ? TpdfSaveOptions::Incremental() : TpdfSaveOptions::Default());
  return s;
}

std::unique_ptr<TpdfDocument> TzpDocument::ParseSnapshot(const TzpSnapshot& ASnapshot) const {
  if (ASnapshot.Data.empty()) return nullptr;  // taken while the document held no PDF
  auto pdf = TpdfDocument::LoadFromBytes(ASnapshot.Data, ASnapshot.Password);
  pdf->PageCount();
  return pdf;
}

void TzpDocument::ApplySnapshot(std::unique_ptr<TpdfDocument> APdf, const std::string& APassword) {
  FPassword = APassword;
  SetPdf(std::move(APdf));
  ReadXfaKind(false);
  FModified = true;
  RefreshInvoice();
  Changed();
}

void TzpDocument::SetUndoEnabled(bool AEnabled) {
  FUndoEnabled = AEnabled;
  if (AEnabled) return;
  FUndo.clear();
  FRedo.clear();
}

void TzpDocument::BeginChange() {
  if (FChangeDepth == 0 && FUndoEnabled) FPendingUndo = TakeSnapshot();
  ++FChangeDepth;
}

void TzpDocument::EndChange() {
  if (FChangeDepth <= 0) return;  // an unmatched EndChange has no step to close
  if (--FChangeDepth > 0) return;
  // Switched off inside the bracket: the snapshot taken at its start goes too.
  if (FUndoEnabled) {
    FUndo.push_back(std::move(FPendingUndo));
    if (FUndo.size() > kZpMaxUndo) FUndo.erase(FUndo.begin(), FUndo.end() - kZpMaxUndo);
  }
  FPendingUndo = {};
  FRedo.clear();
  FModified = true;
  Changed();
}

void TzpDocument::Changed() {
  ClearCaches();
  ++FVersion;
  NotifyChanged();
}

void TzpDocument::NotifyChanged() {
  if (!FOnChanged) return;
  if (TThread::IsMainThread()) {
    TNotifyEvent handler = FOnChanged;  // the handler may free this document
    handler(this);
    return;
  }
  bool expected = false;
  if (!FChangeQueued.compare_exchange_strong(expected, true)) return;  // one is waiting already
  TThread::ForceQueue(this, [this] { QueuedChanged(); });
}

void TzpDocument::QueuedChanged() {
  // Cleared first: a change made while the handler runs queues a new notification.
  FChangeQueued = false;
  if (!FOnChanged) return;
  TNotifyEvent handler = FOnChanged;
  handler(this);
}

void TzpDocument::Undo() { StepTo(FUndo, FRedo); }

// Not trimmed on the way back: every redo entry came from an undo, so the undo list cannot
// outgrow its bound.
void TzpDocument::Redo() { StepTo(FRedo, FUndo); }

void TzpDocument::StepTo(std::vector<TzpSnapshot>& AFrom, std::vector<TzpSnapshot>& ATo) {
  if (AFrom.empty()) return;
  TzpSnapshot current = TakeSnapshot();
  // Parsed before either list changes: a snapshot that no longer parses leaves both as they were.
  auto pdf = ParseSnapshot(AFrom.back());
  const std::string password = AFrom.back().Password;
  AFrom.pop_back();
  ATo.push_back(std::move(current));
  ApplySnapshot(std::move(pdf), password);
}

TpdfPageText* TzpDocument::PageText(int32_t APageIndex) {
  if (!FPdf) RaiseNoPdf();
  auto it = FTexts.find(APageIndex);
  if (it != FTexts.end()) return it->second.get();
  if (!FExtractor) FExtractor = std::make_unique<TpdfTextExtractor>(FPdf.get());
  auto text = FExtractor->Extract(FPdf->GetPage(APageIndex));
  TpdfPageText* raw = text.get();
  FTexts[APageIndex] = std::move(text);
  return raw;
}

TpdfRenderer* TzpDocument::Renderer() {
  if (FRenderer) return FRenderer.get();
  if (!FPdf) RaiseNoPdf();
  FRenderer = std::make_unique<TpdfRenderer>(FPdf.get());
  if (FLayers)
    for (const auto& [num, visible] : *FLayers)
      if (TpdfObject* ocg = FPdf->GetObject(num)) FRenderer->SetLayerVisible(ocg, visible);
  return FRenderer.get();
}

void TzpDocument::SetLayerVisible(int32_t ANum, bool AVisible) {
  if (!FLayers) FLayers = std::make_unique<std::map<int32_t, bool>>();
  (*FLayers)[ANum] = AVisible;
  Changed();
}

bool TzpDocument::LayerVisible(int32_t ANum) {
  if (FLayers) {
    auto it = FLayers->find(ANum);
    if (it != FLayers->end()) return it->second;
  }
  return Renderer()->LayerVisible(FPdf->GetObject(ANum));
}

void TzpDocument::SetPreview(bool AOn) {
  if (AOn == FPreview) return;
  FPreview = AOn;
  Changed();
}

void TzpDocument::SetInkVisible(const std::string& AInk, bool AVisible) {
  if (!FHiddenInks) FHiddenInks = std::make_unique<std::map<std::string, bool>>();
  if (AVisible)
    FHiddenInks->erase(AInk);
  else
    (*FHiddenInks)[AInk] = true;
  if (FPreview) Changed();
}

bool TzpDocument::InkVisible(const std::string& AInk) const { return !FHiddenInks || !FHiddenInks->count(AInk); }

void TzpDocument::SetInkLimit(double ALimit) {
  FInkLimit = ALimit;
  if (FPreview) Changed();
}

void TzpDocument::SetOverprint(bool AOn) {
  FNoOverprint = !AOn;
  if (FPreview) Changed();
}

int32_t TzpDocument::RenderDynamicXfa() {
  int32_t pages = 0;
  {
    // One undo step even when the layout built nothing.
    TzpChange change(*this);
    pages = PdfRenderDynamicXfa(FPdf.get());
    if (pages > 0) FXfaKind = TpdfXfaKind::xkNone;
  }
  return pages;
}

void TzpDocument::ReloadFrom(TBytes AData, const std::string& APassword) {
  SetPdf(TpdfDocument::LoadFromBytes(std::move(AData), APassword));
  FPassword = APassword;
}

void TzpDocument::RefreshInvoice() {
  // A document opened from invoice XML keeps the invoice read from its XML.
  if (FKind == dkPdf) DetectInvoice();
}

// Reads the invoice a PDF carries; never raises: a PDF whose invoice cannot be read opens
// normally and InvoiceError tells why.
void TzpDocument::DetectInvoice() {
  FValidation.reset();
  FInvoice.reset();
  FConsistencyDone = false;
  FConsistency = {};
  FInvoiceXml.clear();
  FInvoiceError.clear();
  FInvoiceSyntax = esUnknown;
  FInvoiceSyntaxName.clear();
  FHybrid = {};
  if (!FPdf || !FDetectsInvoice) return;
  try {
    FHybrid = ZpFindHybridXml(FPdf.get());
  } catch (const std::exception& e) {
    FHybrid = {};
    FInvoiceError = e.what();
    return;
  }
  if (!FHybrid.Found) return;
  try {
    // The one copy of the XML is the document's; the attachment's record keeps its names.
    FInvoiceXml = std::move(FHybrid.Xml);
    FHybrid.Xml.clear();
    auto xml = TeiXmlDocument::Parse(FInvoiceXml);
    const TeiSyntax syntax = EiDetectSyntax(xml.get());
    if (syntax == esUnknown && !NamedAsInvoice(FHybrid)) {
      // Any XML attachment is a candidate. One that neither carries an invoice's file name nor
      // is declared in the XMP, and whose root no syntax claims, is an ordinary attachment.
      FHybrid = {};
      FInvoiceXml.clear();
      return;
    }
    FInvoiceSyntax = syntax;
    // For a syntax no reader knows this raises the reason, which the document then reports.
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

TeiConsistencyReport TzpDocument::Consistency() {
  if (!FConsistencyDone) {
    FConsistencyDone = true;
    FConsistency = {};
    if (FKind == dkPdf && FPdf && FInvoice && FHybrid.Found) {
      try {
        FConsistency = EiPdfConsistency(FPdf.get(), *FInvoice);
      } catch (const std::exception&) {
        FConsistency = {};
      }
    }
  }
  return FConsistency;
}

TzpChange::~TzpChange() noexcept(false) {
  if (std::uncaught_exceptions() > FExceptions) {
    try {
      FDocument.EndChange();
    } catch (const std::exception&) {
      // The change's own error is the one the caller needs.
    }
    return;
  }
  FDocument.EndChange();
}

bool ZpLooksLikePdf(const TBytes& AData) {
  if (AData.size() < 5) return false;
  const size_t last = std::min<size_t>(AData.size() - 5, 1019);
  for (size_t i = 0; i <= last; ++i)
    if (std::memcmp(AData.data() + i, "%PDF-", 5) == 0) return true;
  return false;
}
