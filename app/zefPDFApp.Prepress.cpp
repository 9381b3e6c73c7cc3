/*
 * Converts page text to outlines inside a TzpChange and words the resulting counts as a report.
 * The first line is always present; the others appear only for counts above zero, followed by the
 * converter's own notes.
 */
#include "app/zefPDFApp.Prepress.h"

#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "pdf/zefPdf.TextToPaths.h"

std::string ZpTextToPathsReportText(const TpdfTextToPathsReport& r) {
  std::vector<std::string> lines;
  // Kept and invisible glyphs count as text found too, so a run that converted nothing can still
  // report 0 characters here instead of claiming there was no text.
  if (r.Glyphs + r.Type3Glyphs + r.Invisible + r.KeptGlyphs != 0)
    lines.push_back(ZpTrFmt("%d Zeichen auf %d von %d Seiten in Pfade umgewandelt.",
                            {r.Glyphs + r.Type3Glyphs, r.PagesChanged, r.Pages}));
  else
    lines.push_back(ZpTr("Das Dokument enthält keinen Text, der umgewandelt werden kann."));
  // A part of the total above, not an addition: 120 Glyphs and 5 Type3Glyphs read as 125
  // converted, 5 of them Type 3.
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
  return TrimRight(text);
}

std::string ZpConvertTextToPaths(TzpDocument* ADoc, const std::vector<int32_t>& APages) {
  TpdfDocument* pdf = ADoc ? ADoc->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  TpdfTextToPathsReport report;
  {
    // A non-null pdf implies a non-null ADoc; the report is declared outside the block to outlive
    // the change.
    TzpChange change(*ADoc);
    report = PdfTextToPaths(pdf, APages);
  }
  return ZpTextToPathsReportText(report);
}
