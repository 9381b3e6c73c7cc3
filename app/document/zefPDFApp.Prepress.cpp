/*
 * Runs the print checks and conversions on a document and turns their results into report text.
 * Each operation on a document first gets its PDF through PdfOf, which raises when there is none.
 * Changes run inside a TzpChange, while ZpPreflight works on a reloaded copy. ZpMakePdfX joins
 * both: it converts the open document, then runs ZpPreflight on the outcome and puts the
 * conversion notes in front of that report.
 */
#include "app/document/zefPDFApp.Prepress.h"

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"

#include <algorithm>
#include <filesystem>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/prepress/zefPdf.TextToPaths.h"

namespace {

// Callers run this before they dereference ADoc themselves, so a null document ends in this
// exception and not in a null access.
TpdfDocument* PdfOf(TzpDocument* ADoc) {
  TpdfDocument* pdf = ADoc ? ADoc->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  return pdf;
}

}  // namespace

std::vector<std::string> ZpXVersionChoices() {
  return {"PDF/X-1a:2003", "PDF/X-3:2003", "PDF/X-4", "PDF/X-6", "PDF/VT-1", "PDF/E-1",
          ZpTr("Allgemeine Druckprüfung")};
}

// Searches for the mark anywhere in the text, case-sensitively, and the first hit wins:
// "PDF/X-1a:2003" contains "X-1a" and gives pxX1a. The general print check contains no mark and so
// gives pxNone.
TpdfXVersion ZpXVersionOf(const std::string& AText) {
  static const std::pair<const char*, TpdfXVersion> kHits[] = {{"X-1a", pxX1a}, {"X-3", pxX3}, {"X-4", pxX4},
                                                               {"X-6", pxX6},   {"VT-1", pxVT1}, {"E-1", pxE1}};
  for (const auto& [text, version] : kHits)
    if (AText.find(text) != std::string::npos) return version;
  return pxNone;
}

std::string ZpPreflightReport(TpdfXVersion AVersion, const std::vector<TpdfPreflightIssue>& AIssues) {
  int32_t errors = 0, warnings = 0;
  for (const TpdfPreflightIssue& i : AIssues) {
    // Each comparison adds 0 or 1. Findings of another severity are in neither count but still get
    // their line below.
    errors += i.Severity == psError;
    warnings += i.Severity == psWarning;
  }
  const std::string heading = AVersion == pxNone ? ZpTr("Allgemeine Druckprüfung") : PdfXVersionName(AVersion);
  std::string text = heading + ": " + ZpTrFmt("%d Fehler, %d Warnungen.", {errors, warnings});
  for (const TpdfPreflightIssue& i : AIssues) {
    text += '\n';
    text += i.Severity == psError ? ZpTr("FEHLER") : i.Severity == psWarning ? ZpTr("Warnung") : ZpTr("Hinweis");
    text += " [" + i.Code + "] ";
    // Page is zero-based and negative for a finding without a page, so 2 is printed as "Seite 3".
    // A finding with Count 4 ends in "(4×)", one with Count 1 has no such suffix.
    if (i.Page >= 0) text += ZpTrFmt("Seite %d", {i.Page + 1}) + ": ";
    text += i.Text;
    if (i.Count > 1) text += Format(" (%d×)", {i.Count});
    if (i.Fixable) text += " – " + ZpTr("behebbar");
  }
  return text;
}

std::string ZpPreflight(TzpDocument* ADoc, TpdfXVersion AVersion, double AMaxInk, double AMinImageDpi,
                        int32_t* AErrors) {
  TpdfDocument* pdf = PdfOf(ADoc);
  // The check runs on a copy, so that the open document is never touched by it.
  std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc->Password());
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(AVersion);
  o.MaxInk = AMaxInk;
  o.MinImageDpi = AMinImageDpi;
  // Document and plate raster must both come from the copy, so that the inks are measured on the
  // same pages that are checked.
  const std::vector<TpdfPreflightIssue> issues = PdfPreflight(copy.get(), o, PdfSkiaPlateRaster(copy.get(), {}));
  // Counts by the same severity as the report's heading, so the two numbers agree.
  if (AErrors)
    *AErrors = static_cast<int32_t>(std::count_if(issues.begin(), issues.end(),
                                                  [](const TpdfPreflightIssue& i) { return i.Severity == psError; }));
  return ZpPreflightReport(AVersion, issues);
}

std::string ZpMakePdfX(TzpDocument* ADoc, TpdfXVersion AVersion, const TBytes& AProfile, double ABleedMm,
                       bool ASpotsToProcess, int32_t* AErrors) {
  TpdfDocument* pdf = PdfOf(ADoc);
  TpdfMakeXOptions o = TpdfMakeXOptions::Create(AVersion);
  o.OutputProfile = AProfile;
  if (!AProfile.empty()) {
    // The profile is parsed only to prove it readable and to take its description; the conversion
    // itself gets the raw bytes. This stands before the TzpChange, so a bad profile leaves the
    // document unchanged.
    std::unique_ptr<TpdfIccProfile> icc = TpdfIccProfile::Load(AProfile);
    if (!icc) throw Exception(ZpTr("Das ICC-Profil ist nicht lesbar."));
    o.OutputCondition = icc->Description().empty() ? "ICC" : icc->Description();
  }
  o.BleedMm = ABleedMm;
  o.SpotsToProcess = ASpotsToProcess;
  // The title is the file name without folder and last extension: "plakat.pdf" gives "plakat".
  o.Title = std::filesystem::path(ADoc->FileName()).stem().string();
  std::vector<std::string> notes;
  {
    TzpChange change(*ADoc);
    notes = PdfMakeX(pdf, o, PdfSkiaPlateRaster(pdf, AProfile));
  }
  std::string text;
  for (const std::string& n : notes) text += (text.empty() ? "" : "\n") + n;
  if (!text.empty()) text += "\n\n";
  // The preflight saves and reloads the document after the change has ended, so it judges the
  // converted state, and it also fills AErrors.
  return text + ZpPreflight(ADoc, AVersion, 0, 0, AErrors);
}

std::string ZpConvertCmyk(TzpDocument* ADoc, bool ASpotsToProcess, const TBytes& AProfile) {
  TpdfDocument* pdf = PdfOf(ADoc);
  std::vector<std::string> notes;
  {
    TzpChange change(*ADoc);
    notes = PdfConvertCmyk(pdf, ASpotsToProcess, AProfile);
  }
  std::string text;
  for (const std::string& n : notes) text += (text.empty() ? "" : "\n") + n;
  return text;
}

TBytes ZpPdfXBytes(TzpDocument* ADoc) {
  TpdfDocument* pdf = PdfOf(ADoc);
  // The save options follow from the version the document itself claims, not from a choice of the
  // caller.
  return pdf->SaveToBytes(PdfXSaveOptions(PdfClaimedX(pdf)));
}

void ZpSetPrintBoxes(TzpDocument* ADoc, double ABleedMm) {
  TpdfDocument* pdf = PdfOf(ADoc);
  TzpChange change(*ADoc);
  PdfSetPrintBoxes(pdf, {}, ABleedMm);
}

void ZpAddPrinterMarks(TzpDocument* ADoc, const TpdfPrinterMarks& AMarks) {
  TpdfDocument* pdf = PdfOf(ADoc);
  TzpChange change(*ADoc);
  PdfAddPrinterMarks(pdf, AMarks, {});
}

std::string ZpTextToPathsReportText(const TpdfTextToPathsReport& r) {
  std::vector<std::string> lines;
  // KeptGlyphs counts here too: a document whose 5 characters all stay text reports 0 converted
  // and then 5 kept, not that it has no text.
  if (r.Glyphs + r.Type3Glyphs + r.Invisible + r.KeptGlyphs != 0)
    lines.push_back(ZpTrFmt("%d Zeichen auf %d von %d Seiten in Pfade umgewandelt.",
                            {r.Glyphs + r.Type3Glyphs, r.PagesChanged, r.Pages}));
  else
    lines.push_back(ZpTr("Das Dokument enthält keinen Text, der umgewandelt werden kann."));
  // These glyphs are already part of the first line's sum: 100 Glyphs and 20 Type3Glyphs give 120
  // there and "Davon 20" here.
  if (r.Type3Glyphs > 0) lines.push_back(ZpTrFmt("Davon %d Zeichen aus Type-3-Schriften (als Form).", {r.Type3Glyphs}));
  if (r.Substituted > 0)
    lines.push_back(ZpTrFmt("%d Zeichen nicht eingebetteter Schriften mit der Ersatzschrift der Anzeige.", {r.Substituted}));
  if (r.Invisible > 0)
    lines.push_back(ZpTrFmt("%d unsichtbare Zeichen entfernt (z. B. Texterkennung).", {r.Invisible}));
  if (r.Forms + r.Annotations > 0)
    lines.push_back(ZpTrFmt("Umgewandelte Formen und Muster: %d, Kommentare: %d.", {r.Forms, r.Annotations}));
  if (r.FontsRemoved > 0) lines.push_back(ZpTrFmt("%d Schriften aus dem Dokument entfernt.", {r.FontsRemoved}));
  if (r.KeptGlyphs > 0) lines.push_back(ZpTrFmt("%d Zeichen bleiben Text.", {r.KeptGlyphs}));
  for (const std::string& n : r.Notes) lines.push_back(n);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // Each line was given a line feed; this removes the last one.
  return TrimRight(text);
}

std::string ZpConvertTextToPaths(TzpDocument* ADoc, const std::vector<int32_t>& APages) {
  TpdfDocument* pdf = PdfOf(ADoc);
  TpdfTextToPathsReport report;
  {
    TzpChange change(*ADoc);
    report = PdfTextToPaths(pdf, APages);
  }
  return ZpTextToPathsReportText(report);
}
