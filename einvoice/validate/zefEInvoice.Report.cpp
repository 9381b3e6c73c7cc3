/*
 * Turns the validation result of an e-invoice into a plain text report, an HTML page or a summary
 * of a whole folder. The two single reports ask a TeiReportSubject for invoice, findings and
 * attachment, and share NotEn16931Line for the remark on the small profiles. The folder check
 * collects paths, sorts them and lets CheckInvoiceFile fill one TInvoiceCheck per file, on several
 * threads when no progress hook is set. The results are merged on the calling thread in path
 * order, so the report does not depend on which worker finished first.
 */
#include "einvoice/validate/zefEInvoice.Report.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Progress.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Pads to two digits, 5 gives "05"; a longer number is written out as far as the buffer allows.
std::string TwoDigits(int32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(v));
  return buf;
}

std::string NowLocalText() {
  const int64_t utc = DateTimeToUnix(NowUTC());
  int32_t y, mo, d, h, mi, s, ms;
  // The offset is asked for the same instant that is shown, so the text follows the local time
  // valid at that moment.
  DecodeDateTime(UnixToDateTime(utc + LocalOffsetAt(utc)), y, mo, d, h, mi, s, ms);
  return std::to_string(y) + "-" + TwoDigits(mo) + "-" + TwoDigits(d) + " " + TwoDigits(h) + ":" + TwoDigits(mi);
}

std::string ShortDate(TDate date) {
  // Zero stands for no date and gives an empty text, not the calendar's day zero.
  if (date == 0) return {};
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(date, y, mo, d, h, mi, s, ms);
  return TwoDigits(d) + "." + TwoDigits(mo) + "." + std::to_string(y);
}

std::string Esc(const std::string& text) { return EiXmlEscape(text, false); }

// A MINIMUM or BASIC WL document passes its profile's few rules, yet it is no invoice by EN 16931:
// what the standard's rules would find missing, beside that verdict; empty for other profiles.
std::string NotEn16931Line(const TeiInvoice& AInvoice, const TeiValidationResult& AValidation) {
  const TeiRuleSets sets = AValidation.RuleSets();
  const bool minimum = sets.Contains(rsFacturXMinimum);
  // Other profiles leave here, before the cost of a second validation.
  if (!minimum && !sets.Contains(rsFacturXBasicWL)) return {};
  std::unique_ptr<TeiValidationResult> full;
  try {
    full = EiValidateWith(AInvoice, TeiRuleSets{rsEN16931});
  } catch (const std::exception&) {
    // The remark is an extra: if the second validation throws, it is dropped and the report is
    // still written.
    return {};
  }
  // The count is that of the rules listed, each once.
  std::vector<std::string> seen;
  std::string rules;
  for (const TeiFinding& f : full->Findings()) {
    // Findings below error level are skipped, and a rule that fails several times is listed once.
    // Errors from rules A, B and A give the count 2 and the list "A, B".
    if (f.Severity != svError || std::find(seen.begin(), seen.end(), f.RuleId) != seen.end()) continue;
    seen.push_back(f.RuleId);
    rules += (rules.empty() ? "" : ", ") + f.RuleId;
  }
  return RtlTrFmt("Keine Rechnung nach EN 16931: dem Profil %s fehlt, was EN 16931 verlangt (%d Fehler: %s).",
                 {std::string(minimum ? "MINIMUM" : "BASIC WL"), static_cast<int32_t>(seen.size()), rules});
}

}  // namespace

std::string EiValidationReport(TeiReportSubject& ADocument) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line(RtlTrFmt("Prüfbericht zefPDF – %s", {ADocument.Title()}));
  line(RtlTrFmt("Erstellt: %s", {NowLocalText()}));
  const TeiInvoice* inv = ADocument.Invoice();
  const TeiValidationResult* val = ADocument.Validation();
  // Both must be there: the lines below dereference the invoice and the result without asking
  // again.
  if (inv && val) {
    line(RtlTrFmt("Format: %s", {ADocument.SyntaxName()}));
    line(RtlTrFmt("Regelwerk (BT-24): %s", {inv->GuidelineId}));
    if (const TeiReportAttachment* hy = ADocument.Attachment())
      line(RtlTrFmt("Anlage: %s (%s), XMP %s %s, PDF/A-%d%s", {hy->FileName, hy->Relationship, hy->XmpConformance,
                                                                hy->XmpVersion, hy->PdfAPart, hy->PdfAConformance}));
    line(RtlTrFmt("Rechnung %s vom %s, %s %s", {inv->Id, ShortDate(inv->IssueDate),
                                                inv->PayableAmount.OrZero().ToString(2), inv->CurrencyCode}));
    line("");
    if (val->ErrorCount() == 0)
      line(RtlTrFmt("Ergebnis: gültig (%d Warnungen)", {val->WarningCount()}));
    else
      line(RtlTrFmt("Ergebnis: UNGÜLTIG (%d Fehler, %d Warnungen)", {val->ErrorCount(), val->WarningCount()}));
    // Written after the verdict and without touching it: a document can be valid by its own
    // profile's rules and still carry this line.
    if (const std::string plain = NotEn16931Line(*inv, *val); !plain.empty()) line(plain);
    for (const TeiFinding& f : val->Findings()) line("  " + f.ToString());
    if (ADocument.Attachment()) {
      std::string summary;
      std::vector<std::string> lines;
      // Fills both the summary and the lines. The returned flag is not needed here; the HTML
      // report uses it to choose the colour.
      ADocument.Consistency(summary, lines);
      line("");
      line(summary);
      for (const std::string& text : lines) line("  " + text);
    }
  } else if (!ADocument.InvoiceError().empty()) {
    line(RtlTrFmt("Rechnung nicht lesbar: %s", {ADocument.InvoiceError()}));
  } else {
    line(RtlTr("Keine E-Rechnung gefunden."));
  }
  return out;
}

std::string EiValidationReportHtml(TeiReportSubject& ADocument, const std::string& ALanguage) {
  std::string h = "<!doctype html><html lang=\"" + Esc(ALanguage) + "\"><head><meta charset=\"utf-8\"><title>";
  h += Esc(RtlTr("Prüfbericht")) + " " + Esc(ADocument.Title());
  h += "</title><style>body{font-family:Zefwerk Sans,Arial,sans-serif;color:#14263B;margin:24px}h1{color:#1264A3;"
       "font-weight:400}table{border-collapse:collapse}td,th{border:1px solid #BFD0E2;padding:4px 8px;text-align:"
       "left}th{background:#EEF3F8}.f{color:#B00020}.w{color:#8A6D00}</style></head><body>";
  h += "<h1>" + Esc(RtlTr("Prüfbericht")) + " – " + Esc(ADocument.Title()) + "</h1>";
  const TeiInvoice* inv = ADocument.Invoice();
  const TeiValidationResult* val = ADocument.Validation();
  if (inv && val) {
    h += "<p>" + Esc(RtlTrFmt("Format: %s", {ADocument.SyntaxName()})) + "<br>" +
         Esc(RtlTrFmt("Regelwerk: %s", {inv->GuidelineId})) + "<br>" + Esc(RtlTrFmt("Rechnung %s", {inv->Id})) +
         "</p>";
    // Both branches leave the paragraph open; the line with the counts closes it.
    if (val->ErrorCount() == 0)
      h += "<p><b>" + Esc(RtlTr("Gültig")) + "</b>";
    else
      h += "<p class=\"f\"><b>" + Esc(RtlTr("Ungültig")) + "</b>";
    h += " – " + Esc(RtlTrFmt("%d Fehler, %d Warnungen", {val->ErrorCount(), val->WarningCount()})) + "</p>";
    if (const std::string plain = NotEn16931Line(*inv, *val); !plain.empty()) h += "<p class=\"f\">" + Esc(plain) + "</p>";
    h += "<table><tr><th>" + Esc(RtlTr("Regel")) + "</th><th>" + Esc(RtlTr("Schwere")) + "</th><th>" +
         Esc(RtlTr("Text")) + "</th><th>" + Esc(RtlTr("Begriff")) + "</th><th>" + Esc(RtlTr("Ort")) + "</th></tr>";
    for (const TeiFinding& f : val->Findings()) {
      // Anything that is not an error gets the warning colour, whatever its severity.
      h += f.Severity == svError ? "<tr class=\"f\"><td>" : "<tr class=\"w\"><td>";
      // The text is translated first and escaped afterwards; the other way round the lookup would
      // get the escaped form instead of the message itself.
      h += Esc(f.RuleId) + "</td><td>" + Esc(RtlTr(EiSeverityWord(f.Severity))) + "</td><td>" + Esc(RtlTr(f.Text)) +
           "</td><td>" + Esc(f.Term) + "</td><td>" + Esc(f.Location) + "</td></tr>";
    }
    h += "</table>";
    if (ADocument.Attachment()) {
      std::string summary;
      std::vector<std::string> lines;
      const bool differs = ADocument.Consistency(summary, lines);
      h += "<h2>" + Esc(RtlTr("Sichtdarstellung und XML")) + "</h2><p";
      if (differs) h += " class=\"f\"";
      h += ">" + Esc(summary) + "</p>";
      // Without this test a document with no differences would get an empty list element.
      if (!lines.empty()) {
        h += "<ul>";
        for (const std::string& text : lines) h += "<li>" + Esc(text) + "</li>";
        h += "</ul>";
      }
    }
  } else {
    h += "<p>" + Esc(RtlTr("Keine E-Rechnung gefunden.")) + "</p>";
  }
  return h + "</body></html>";
}

namespace {

// The result of one file, written by the one thread that checks it and read after all are done.
// The defaults mean "not an invoice": such a file adds neither to the totals nor to the report.
// Fatal carries an exception across the thread border.
struct TInvoiceCheck {
  bool Counted = false;
  bool Valid = false;
  std::string Lines;
  std::exception_ptr Fatal;
};

// One file of a folder check: its report lines; a PDF without an invoice is not counted.
TInvoiceCheck CheckInvoiceFile(const std::string& file, const std::string& AFolder, const TeiReportPdfOpener& AOpenPdf) {
  namespace fs = std::filesystem;
  TInvoiceCheck r;
  std::string& lines = r.Lines;
  const fs::path path(file);
  // Lower case, so that "A.XML" is checked like "a.xml".
  const std::string ext = LowerCase(path.extension().string());
  if (ext != ".xml" && ext != ".pdf") return r;
  try {
    // These owners are declared outside the branches because the references taken below point into
    // them: an XML file fills the last two, a PDF only the first.
    std::unique_ptr<TeiReportSubject> doc;
    std::unique_ptr<TeiInvoice> xmlInvoice;
    std::unique_ptr<TeiValidationResult> xmlValidation;
    if (ext == ".pdf") {
      doc = AOpenPdf(file);
      // Thrown so that a PDF with an unreadable invoice is handled by the catch blocks below and
      // not passed over like a PDF without one.
      if (const std::string error = doc->InvoiceError(); !error.empty()) throw Exception(error);
      if (!doc->Invoice() || !doc->Validation()) return r;  // a PDF without invoice is not counted
    } else {
      xmlInvoice = EiLoadInvoice(ReadAllBytes(file));
      xmlValidation = EiValidate(*xmlInvoice);
    }
    const TeiInvoice& invoice = xmlInvoice ? *xmlInvoice : *doc->Invoice();
    const TeiValidationResult& val = xmlValidation ? *xmlValidation : *doc->Validation();
    r.Counted = true;
    const std::string rel = path.lexically_relative(AFolder).generic_string();
    lines += rel + " – " + invoice.Id + " – ";
    if (val.IsValid()) {
      r.Valid = true;
      lines += RtlTrFmt("gültig (%d Warnungen)", {val.WarningCount()}) + "\n";
    } else {
      lines += RtlTrFmt("UNGÜLTIG: %d Fehler, %d Warnungen", {val.ErrorCount(), val.WarningCount()}) + "\n";
      // Trimmed before it is indented, so that the first finding keeps its indent too.
      std::string indented = "    ";
      // A report "a", line end, "b", line end is trimmed to two lines and becomes "    a" and "
      // b"; the final TrimRight takes off blanks left at the end.
      for (char c : Trim(val.Report())) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
      lines += TrimRight(indented) + "\n";
    }
  } catch (const std::exception& e) {
    r.Counted = true;
    r.Valid = false;
    // The path from the folder, as for readable files: two broken files of the same name in
    // different subfolders stay apart.
    lines = path.lexically_relative(AFolder).generic_string() + " – " + RtlTr("nicht lesbar") + ": " + e.what() + "\n";
  } catch (...) {
    // Whatever is not a std::exception is kept for the caller. It must not leave this function on
    // a worker, since an exception that escapes a std::thread ends the process.
    r.Fatal = std::current_exception();
  }
  return r;
}

}  // namespace

std::string EiBatchValidateInvoices(const std::string& AFolder, bool ARecursive, int& AValid, int& ATotal,
                                    const TeiReportPdfOpener& AOpenPdf) {
  namespace fs = std::filesystem;
  // Both totals are reset before anything can throw, so the caller never sees counts of an earlier
  // run.
  AValid = 0;
  ATotal = 0;
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that is not there must not read as "all invoices valid".
  if (!fs::is_directory(AFolder, ec)) throw Exception(RtlTrFmt("Ordner nicht gefunden: %s", {AFolder}));
  auto collect = [&](auto it) {
    // Unreadable subfolders are skipped; directory links are never entered, so a link
    // loop cannot make the walk endless.
    for (auto end = decltype(it)(); it != end; it.increment(ec)) {
      if (ec) break;
      // A separate error code: a failed query for one entry must only skip that entry, while an
      // error in ec ends the walk.
      std::error_code fec;
      // is_regular_file follows links, so a link to a file is taken in although links to
      // directories are not entered.
      if (it->is_regular_file(fec)) files.push_back(it->path().string());
    }
  };
  const auto opts = fs::directory_options::skip_permission_denied;
  if (ARecursive)
    collect(fs::recursive_directory_iterator(AFolder, opts, ec));
  else
    collect(fs::directory_iterator(AFolder, opts, ec));
  // Directory iteration has no defined order; sorting fixes the order of the report lines.
  std::sort(files.begin(), files.end());

  // Sized in full before any thread starts. Each worker writes only the elements of its own
  // indices, so no lock is needed, but the vector must not grow meanwhile.
  std::vector<TInvoiceCheck> checks(files.size());
  auto check = [&](size_t i) { checks[i] = CheckInvoiceFile(files[i], AFolder, AOpenPdf); };
  // Without anyone watching the progress the files are checked side by side, one document per
  // worker; the first alone, so that what is made on first use exists before workers share it.
  if (!PdfProgressHook && files.size() > 2) {
    size_t first = 0;
    // Goes on until a file really counted as an invoice. If the first three files are text files
    // and the fourth is an invoice, first ends at 4 and the workers begin there.
    while (first < files.size()) {
      check(first);
      if (checks[first++].Counted) break;
    }
    // Declared before the pool and left only after the joins, so the scope covers the workers'
    // whole run.
    const TBatchHeapScope batchHeap;
    std::atomic<size_t> next{first};
    // No more workers than files left: with 10 files, first at 4 and 8 processors this gives 6. If
    // none are left it is 0 and the pool stays empty.
    const size_t workers =
        std::min<size_t>(static_cast<size_t>(TThread::ProcessorCount()), files.size() - std::min(first, files.size()));
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w)
      pool.emplace_back([&] {
        // The atomic increment hands out each index once, so a worker with short files simply
        // takes more of them.
        for (size_t i = next++; i < files.size(); i = next++) check(i);
      });
    // The workers use next, files and checks by reference, so all must have ended before these are
    // read or go out of scope.
    for (std::thread& t : pool) t.join();
  } else {
    // The busy dialog shows how many files are done.
    for (size_t i = 0; i < files.size(); ++i) {
      PdfProgress(static_cast<int32_t>(i), static_cast<int32_t>(files.size()));
      check(i);
    }
  }
  std::string lines;
  for (TInvoiceCheck& c : checks) {
    // With several such failures the first in path order is raised, whichever thread met its own
    // first.
    if (c.Fatal) std::rethrow_exception(c.Fatal);
    if (!c.Counted) continue;
    ++ATotal;
    if (c.Valid) ++AValid;
    lines += c.Lines;
  }
  return RtlTrFmt("%d von %d Rechnungen gültig.", {AValid, ATotal}) + "\n\n" + lines;
}
