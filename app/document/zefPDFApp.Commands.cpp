/*
 * Carries out the page, metadata, attachment, bookmark and accessibility operations on an open
 * document. Those that alter it reach the PDF through PdfOf, which throws when there is none, and
 * make their edit while a TzpChange is in scope, which forms the undo step. Input that can be
 * refused beforehand is checked before that scope opens. Where follow-up work needs the finished
 * edit, such as refreshing the invoice or running the PDF/UA check, an inner block closes the
 * change first. Page extraction, range parsing and the PDF/UA check open no change.
 */
#include "app/document/zefPDFApp.Commands.h"

#include <algorithm>
#include <limits>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Outline.h"

namespace {

// A4 portrait in points: the page of a document that has none yet.
const TpdfRect kA4 = TpdfRect::Create(0, 0, 595.28, 841.89);

using zef::app::detail::PdfOf;

// A typed page number: decimal or "$" hexadecimal within 32 bits, as the run-time library's
// StrToInt reads it; anything else raises its EConvertError.
int32_t PageNumber(const std::string& AText) {
  const int64_t v = StrToInt64(AText);
  // Without this test the cast would wrap: 4294967297 would become 1 and quietly select the first
  // page.
  if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("'" + AText + "' ist kein gültiger Integerwert");
  return static_cast<int32_t>(v);
}

std::string BareFileName(const std::string& APath) {
  // Only "/" separates folders here. A path that ends in one gives an empty name.
  const size_t p = APath.find_last_of('/');
  return p == std::string::npos ? APath : APath.substr(p + 1);
}

}  // namespace

TpdfDocument& zef::app::detail::PdfOf(TzpDocument& ADoc) {
  if (!ADoc.Pdf()) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  return *ADoc.Pdf();
}

void ZpRotatePages(TzpDocument& ADoc, const std::vector<int32_t>& APages, int32_t ADegrees) {
  TpdfDocument& pdf = PdfOf(ADoc);
  TzpChange change(ADoc);
  for (int32_t index : APages) {
    TpdfPage* page = pdf.GetPage(index);
    // 64-bit: any degrees a caller passes, without overflow.
    const int64_t turned = (static_cast<int64_t>(ADegrees) + page->Rotate() + 360) % 360;
    // Adding 360 keeps a left turn positive: -90 on an upright page gives 270, and 90 on a page at
    // 270 gives 0.
    page->SetRotate(static_cast<int32_t>(turned));
  }
}

void ZpDeletePages(TzpDocument& ADoc, const std::vector<int32_t>& APages) {
  TpdfDocument& pdf = PdfOf(ADoc);
  // A duplicate would delete one page too many: the page that moved into its place.
  std::vector<int32_t> sorted = APages;
  // std::unique drops only neighbouring duplicates, so the sort must come first: {2, 0, 2} becomes
  // {0, 2}. The loop at the end relies on the same ascending order.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Compares distinct pages, so {0, 0} is allowed in a document of two pages.
  if (static_cast<int64_t>(sorted.size()) >= pdf.PageCount())
    throw Exception(ZpTr("Mindestens eine Seite muss erhalten bleiben."));
  TzpChange change(ADoc);
  // From the back, so that every index still names the page it named before.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) pdf.DeletePage(*it);
}

void ZpMovePage(TzpDocument& ADoc, int32_t AFrom, int32_t ATo) {
  TpdfDocument& pdf = PdfOf(ADoc);
  if (ATo == AFrom || ATo < 0 || ATo >= pdf.PageCount()) return;
  TzpChange change(ADoc);
  pdf.MovePage(AFrom, ATo);
}

void ZpInsertBlankPage(TzpDocument& ADoc, int32_t AIndex) {
  TpdfDocument& pdf = PdfOf(ADoc);
  const int32_t count = pdf.PageCount();
  // The index is limited to existing pages: 3 takes the size of page index 2, 0 that of the first
  // page, and one past the end that of the last. An empty document needs its own branch, as
  // std::clamp must not get an upper bound below the lower one.
  const TpdfRect box = count == 0 ? kA4 : pdf.GetPage(std::clamp(AIndex - 1, 0, count - 1))->MediaBox();
  TzpChange change(ADoc);
  // The upper bound is count here, not count - 1, since inserting at count appends.
  pdf.InsertPage(std::clamp(AIndex, 0, count), box);
}

void ZpInsertPdf(TzpDocument& ADoc, const TBytes& AData, const std::string& APassword, int32_t AIndex) {
  TpdfDocument& pdf = PdfOf(ADoc);
  auto source = TpdfDocument::LoadFromBytes(AData, APassword);
  // Reading the page tree here makes a broken one fail before the document changes.
  const int32_t n = source->PageCount();
  std::vector<int32_t> pages(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) pages[static_cast<size_t>(i)] = i;
  TzpChange change(ADoc);
  pdf.ImportPages(source.get(), pages, AIndex);
}

TBytes ZpExtractPages(TzpDocument& ADoc, const std::vector<int32_t>& APages) {
  TpdfDocument& pdf = PdfOf(ADoc);
  auto target = TpdfDocument::Create();
  // The open document is only the source, so no TzpChange is needed. The order and any repeats in
  // APages are handed on as given.
  target->ImportPages(&pdf, APages, -1);
  return target->SaveToBytes(TpdfSaveOptions::Default());
}

std::vector<int32_t> ZpParsePageRange(const std::string& AText, int32_t APageCount) {
  std::vector<int32_t> result;
  const std::string text = Trim(AText);
  if (text.empty()) {
    for (int32_t i = 0; i < APageCount; ++i) result.push_back(i);
    return result;
  }
  // One flag for each page keeps the result free of duplicates while preserving the typed order:
  // "5, 1-3, 2" yields 4, 0, 1, 2.
  std::vector<bool> taken(static_cast<size_t>(std::max(APageCount, 0)), false);
  size_t from = 0;
  while (from <= text.size()) {
    // npos is the largest size_t, so the minimum is the nearer separator, and npos only when
    // neither is left.
    const size_t stop = std::min(text.find(',', from), text.find(';', from));
    const std::string part = Trim(std::string_view(text).substr(from, stop == std::string::npos ? std::string::npos : stop - from));
    // Going one past the size ends the loop after the last part. A trailing separator leaves from
    // equal to the size, which costs one more pass with an empty part that is skipped.
    from = stop == std::string::npos ? text.size() + 1 : stop + 1;
    if (part.empty()) continue;
    int32_t first = 0, last = 0;
    // The first dash splits the part, so "-2" is the range from the first page to page 2 and not a
    // negative number.
    const size_t dash = part.find('-');
    if (dash == std::string::npos) {
      first = last = PageNumber(part);
    } else {
      // An open or unreadable end stands for the first or the last page.
      if (!TryStrToInt(Trim(std::string_view(part).substr(0, dash)), first)) first = 1;
      if (!TryStrToInt(Trim(std::string_view(part).substr(dash + 1)), last)) last = APageCount;
    }
    // A range typed backwards counts as well: "5-3" selects pages 3, 4 and 5, in ascending order.
    if (last < first) std::swap(first, last);
    // Cuts the range to the document: "8-20" with 10 pages gives 8 to 10, and a range wholly
    // outside gives nothing. The 64-bit counter can step past the largest 32-bit page number
    // without overflow.
    for (int64_t p = std::max(first, 1); p <= std::min(last, APageCount); ++p) {
      if (taken[static_cast<size_t>(p - 1)]) continue;
      taken[static_cast<size_t>(p - 1)] = true;
      result.push_back(static_cast<int32_t>(p - 1));
    }
  }
  if (result.empty()) throw Exception(ZpTrFmt("Keine gültigen Seiten in \"%s\".", {AText}));
  return result;
}

void ZpSetMetadata(TzpDocument& ADoc, const std::string& ATitle, const std::string& AAuthor,
                   const std::string& ASubject, const std::string& AKeywords) {
  TpdfDocument& pdf = PdfOf(ADoc);
  TzpChange change(ADoc);
  TpdfMetadata meta;
  // Loaded first so that the record holds the document's present values; only the four texts below
  // are then overwritten before it is saved.
  meta.Load(&pdf);
  meta.Title = ATitle;
  meta.Author = AAuthor;
  meta.Subject = ASubject;
  meta.Keywords = AKeywords;
  meta.Save(&pdf, true);
}

std::string ZpAttachmentMimeType(const std::string& AFileName) {
  // The folder part is dropped first, so that a dot in it is not taken for the start of an
  // extension: "v1.2/readme" has none and gets the general type.
  const std::string name = BareFileName(AFileName);
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
  if (ext == ".xml") return "text/xml";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".txt") return "text/plain";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".csv") return "text/csv";
  return "application/octet-stream";
}

void ZpAddAttachment(TzpDocument& ADoc, const std::string& AFileName, const TBytes& AData,
                     const std::string& ADescription) {
  TpdfDocument& pdf = PdfOf(ADoc);
  {
    TzpChange change(ADoc);
    PdfAddAttachment(&pdf, BareFileName(AFileName), AData, ZpAttachmentMimeType(AFileName), ADescription,
                     afrSupplement, true);
  }
  // The new file may be the invoice that makes this a hybrid PDF.
  ADoc.RefreshInvoice();
}

void ZpRemoveAttachment(TzpDocument& ADoc, const std::string& AName) {
  TpdfDocument& pdf = PdfOf(ADoc);
  bool removed = false;
  {
    TzpChange change(ADoc);
    // The result leaves the block in a variable, so that the error below is raised after the
    // change has closed.
    removed = PdfRemoveAttachment(&pdf, AName);
  }
  if (!removed) throw Exception(ZpTrFmt("Anhang \"%s\" nicht gefunden.", {AName}));
  ADoc.RefreshInvoice();
}

void ZpSetBookmarks(TzpDocument& ADoc, const TpdfOutlineItem& ARoot) {
  TpdfDocument& pdf = PdfOf(ADoc);
  TzpChange change(ADoc);
  PdfWriteOutline(&pdf, &ARoot);
}

void ZpAddBookmark(TzpDocument& ADoc, const std::string& ATitle, int32_t APageIndex) {
  // Reads the whole tree, extends it and writes it back. ZpSetBookmarks opens the undo step, so an
  // error while reading leaves none behind.
  auto tree = PdfReadOutline(&PdfOf(ADoc));
  tree->Add(ATitle, APageIndex, std::numeric_limits<double>::quiet_NaN());
  ZpSetBookmarks(ADoc, *tree);
}

std::string ZpCheckPdfUA(TzpDocument* ADocument, int32_t* AFindings) {
  TpdfDocument* pdf = ADocument ? ADocument->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  // The header check reads file bytes, so the check runs on the document as it would be saved.
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADocument->Password());
  int32_t part = 0;
  // Only a file that claims part 2 is checked against it; no claim, or any other part, means the
  // part 1 rules.
  if (!PdfClaimedUA(copy.get(), part) || part != 2) part = 1;
  const std::vector<TpdfAIssue> issues = part == 2 ? PdfValidateUA2(copy.get()) : PdfValidateUA1(copy.get());
  // Set before the early return, so that a caller gets 0 for a document without findings.
  if (AFindings) *AFindings = static_cast<int32_t>(issues.size());
  if (issues.empty()) return ZpTrFmt("Keine Befunde (PDF/UA-%d, eigene Prüfung).", {part});
  std::string text = PdfAIssuesText(issues);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return ZpTrFmt("Befunde (PDF/UA-%d, Barrierefreiheit):", {part}) + "\n" + text;
}

std::string ZpMakePdfUA(TzpDocument* ADocument, const std::string& ALang, const std::string& ATitle) {
  if (!ADocument) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  TpdfDocument& pdf = PdfOf(*ADocument);
  TpdfAutoTagOptions options = TpdfAutoTagOptions::Default();
  options.Lang = ALang;
  options.Title = ATitle;
  std::vector<std::string> notes;
  {
    // The block closes the change before ZpCheckPdfUA saves and reloads the document, so the
    // report describes the tagged state. The notes are kept outside it for the text below.
    TzpChange change(*ADocument);
    notes = PdfAutoTag(&pdf, options);
  }
  std::string result;
  if (!notes.empty()) {
    result = ZpTr("Hinweise:") + "\n- ";
    for (size_t i = 0; i < notes.size(); ++i) result += (i ? "\n- " : "") + ZpTr(notes[i]);
    result += "\n\n";
  }
  return result + ZpCheckPdfUA(ADocument);
}
