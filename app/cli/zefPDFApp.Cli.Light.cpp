// The commands of the light start: they need the engine only, so the program runs them
// before (and without) loading the window module. The rest of the command line is in
// zefPDFApp.Cli.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include <sys/stat.h>

#include "app/cli/zefPDFApp.Cli.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "app/document/zefPDFApp.ReadWarnings.h"
#include "app/services/zefPDFApp.I18n.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"

namespace {

std::vector<std::string> GArgs;
std::unique_ptr<std::vector<std::string>> GLines;  // exists only while a command runs
int GExitCode = 0;

int ZpCliHelp() {
  ZpCliOut(ZpCliHelpText());
  return 0;
}

// A line of a writer's report about what it had to repair or rewrite: standard output, with the
// label of the warnings on standard error, in the user's language.
void ZpCliOutWarning(const std::string& AText) { ZpCliOut(ZpTr("Warnung") + ": " + AText); }

// The objects nothing read are read once more, so that the warnings name all the damage (as
// qpdf --check does); a failing check changes no result: the report is out already.
void ZpCliCheckObjects(TpdfDocument* APdf) {
  if (!APdf) return;
  try {
    APdf->CheckObjects();
  } catch (const EpdfError&) {
  }
}

// "--text": the text of all pages, a form feed between pages, as one result entry. The
// pages go out as they are read, so a long document never holds its whole text.
int ZpCliText() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  if (GLines) GLines->emplace_back();
  std::vector<std::string> warnings;
  PdfDocumentText(
      doc->Pdf(),
      [](std::string_view APiece) {
        std::fwrite(APiece.data(), 1, APiece.size(), stdout);
        if (GLines) GLines->back() += APiece;
      },
      &warnings);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // Standard output holds the text alone; a page cut at the text limits is said beside it.
  for (const std::string& w : warnings) ZpCliWarn(w);
  ZpCliCheckObjects(doc->Pdf());
  return 0;
}

// "--render": one page as a PNG file (page 1-based, default 1; resolution default 96 dpi).
// "--render in.pdf out.png [dpi]" leaves the page out: a second argument that is no number is
// the image, and the resolution follows it.
int ZpCliRender() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  int32_t number = 0;
  const bool pageLeftOut = !ZpCliArg(2).empty() && !TryStrToInt(ZpCliArg(2), number);
  const int32_t page = pageLeftOut ? 1 : StrToIntDef(ZpCliArg(2), 1);
  const int32_t dpi = StrToIntDef(ZpCliArg(pageLeftOut ? 3 : 4), 96);
  // Below 1 dpi every page would come out as one pixel and pass as a rendering. A resolution
  // whose page image passes the surface's side limit fails in the renderer, before any drawing.
  if (dpi < 1) throw Exception(ZpTrFmt("Ungültige Auflösung: %d dpi.", {dpi}));
  const std::string out = ZpCliArg(pageLeftOut ? 2 : 3);
  std::vector<std::string> warnings;
  ISkImage img = PdfRenderPageToImage(doc->Pdf(), page - 1, &warnings, dpi / 72.0);
  TBytes png = PdfSkImageEncode(img, false, 80);
  if (png.empty()) throw Exception(ZpTr("Seite konnte nicht als PNG kodiert werden."));
  WriteAllBytes(out, png);
  ZpCliOut(Format("geschrieben: %s (%d x %d)", {out, img->Width(), img->Height()}));
  // What the image lacks is said beside it, as --text does.
  for (const std::string& w : warnings) ZpCliWarn(w);
  return 0;
}

// "--info": file, version, page count, encryption, metadata and e-invoice lines.
int ZpCliInfo() {
  const std::string path = ZpCliArg(1);
  auto doc = ZpCliOpenDocument(path);
  TpdfDocument* pdf = doc->Pdf();
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  TpdfMetadata meta;
  meta.Load(pdf);
  ZpCliOut("Datei: " + path);
  ZpCliOut(Format("PDF %s, %d Seiten, verschlüsselt: %s",
                  {pdf->Version(), pdf->PageCount(), pdf->IsEncrypted() ? "True" : "False"}));
  ZpCliOut("Titel: " + meta.Title);
  ZpCliOut("Autor: " + meta.Author);
  if (meta.PdfAPart > 0) ZpCliOut(Format("PDF/A-%d%s", {meta.PdfAPart, meta.PdfAConformance}));
  if (doc->HasInvoice())
    ZpCliOut("E-Rechnung: " + doc->InvoiceSyntaxName() + ", " + doc->Invoice()->GuidelineId);
  else
    ZpCliOut("E-Rechnung: keine");
  ZpCliCheckObjects(pdf);
  return 0;
}

// A file without pages is no document other readers accept (poppler refuses a page count
// of 0): a writing command reports it instead of writing it.
void ZpCliRequirePages(TpdfDocument* APdf) {
  if (!APdf || APdf->PageCount() == 0) throw Exception(ZpTr("Das Dokument hat keine lesbaren Seiten."));
}


// "--convert": the invoice of a PDF or an XML file written in another profile; the profile
// name is checked before anything is read.
int ZpCliConvert() {
  TeiProfile profile;
  if (!EiProfileByName(ZpCliArg(3), profile)) {
    // The enumeration's names are the words the lookup takes.
    static const char* const kNames[] = {"EN16931Ubl",     "EN16931Cii",   "XRechnungUbl",   "XRechnungCii",
                                         "Peppol",         "FacturXMinimum", "FacturXBasicWL", "FacturXBasic",
                                         "FacturXEN16931", "FacturXExtended", "NLCius",       "CiusRO",
                                         "CiusPT",         "CiusHR",       "Oioubl3",        "Oioubl21",
                                         "FatturaPA",      "Facturae",     "EbInterface",    "KSeF",
                                         "Isdoc",          "Finvoice"};
    std::string names;
    for (const char* n : kNames) names += std::string(names.empty() ? "" : " ") + n;
    ZpCliOut(ZpTrFmt("Unbekanntes Profil: %s", {ZpCliArg(3)}) + " (" + names + ")");
    return 2;
  }
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  if (!doc->HasInvoice()) {
    ZpCliOut(ZpTrFmt("Keine E-Rechnung: %s", {ZpCliArg(1)}));
    return 1;
  }
  // A fresh reading, so that the writer never works on the document's own invoice.
  const std::unique_ptr<TeiInvoice> invoice = EiLoadInvoice(doc->InvoiceXml());
  std::vector<std::string> notes;
  const TBytes xml = ZpConvertInvoice(*invoice, profile, &notes);
  const std::string out = ZpCliArg(2);
  WriteAllBytes(out, xml);
  ZpCliOut("geschrieben: " + out + " (" + EiProfileInfo(profile).Name + ")");
  ZpCliPrintNotes(notes);
  return 0;
}

// "--optimieren": a smaller copy (image resolution default 150 dpi, JPEG quality 75).
int ZpCliOptimize() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  ZpCliRequirePages(doc->Pdf());
  TpdfOptimizeOptions options = TpdfOptimizeOptions::Default();
  if (const std::string dpi = ZpCliArg(3); !dpi.empty()) options.ImageDpi = StrToIntDef(dpi, 150);
  if (const std::string quality = ZpCliArg(4); !quality.empty()) options.JpegQuality = StrToIntDef(quality, 75);
  TpdfOptimizeReport report;
  const std::string out = ZpCliArg(2);
  // The command needs the opened file no more once its copy is made.
  // Closing says what reading it repaired. The new file is written as it is made.
  ZpOptimizeToFile(doc.get(), options, report, [&] { doc.reset(); }, out);
  ZpCliOut("geschrieben: " + out);
  ZpCliOut(report.Summary());
  for (const std::string& w : report.Warnings) ZpCliOutWarning(w);
  return 0;
}

// "--linearisieren": a linearised copy for fast web view.
int ZpCliLinearize() {
  const std::string out = ZpCliArg(2);
  std::vector<std::string> warnings;
  std::vector<TpdfWarning> read;
  ZpLinearizeFile(ZpCliArg(1), ZpCliPassword(), out, &warnings, &read);
  ZpCliOut("geschrieben: " + out);
  for (const std::string& w : warnings) ZpCliOutWarning(w);
  for (const TpdfWarning& w : read) ZpCliWarn(w);
  return 0;
}

// "--vergleichen": the summary of the second document against the first; the comparison
// PDF when a third argument names it. Exit 0 only when there are no differences.
int ZpCliCompare() {
  // Two files read: each warning line names its file.
  auto older = ZpCliOpenDocument(ZpCliArg(1), true);
  auto newer = ZpCliOpenDocument(ZpCliArg(2), true);
  // The report holds the pages of both: what a repair read as content but names no stream is
  // dropped, as every writer drops it.
  std::vector<std::string> repaired;
  if (!ZpCliArg(3).empty())
    for (TzpDocument* doc : {older.get(), newer.get()})
      if (doc->Pdf() && doc->Pdf()->Repaired()) PdfJoinWarnings(repaired, PdfRequireReadableContent(doc->Pdf()));
  std::string summary;
  bool identical = false;
  const TBytes report = ZpCompareDocuments(older.get(), newer.get(), summary, &identical);
  ZpCliOut(summary);
  if (const std::string out = ZpCliArg(3); !out.empty()) {
    WriteAllBytes(out, report);
    ZpCliOut(ZpTrFmt("geschrieben: %s", {out}));
  }
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  return identical ? 0 : 1;
}

// "--pfade": the text of every page as outlines.
int ZpCliTextToPaths() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  ZpCliRequirePages(doc->Pdf());
  // Content the conversion leaves alone goes out as it stands: damage is named and rewritten
  // from what reads, as the other writers do.
  const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
  const std::string report = ZpConvertTextToPaths(doc.get(), {});
  const std::string out = ZpCliArg(2);
  WriteAllBytes(out, doc->SaveToBytes());
  ZpCliOut("geschrieben: " + out);
  ZpCliOut(report);
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  return 0;
}

// "--umwandeln": another file type to PDF, or a document to page images, TIFF, text or office
// formats named by the output's extension (resolution default 150 dpi).
int ZpCliExport() {
  const std::string in = ZpCliArg(1), out = ZpCliArg(2);
  TBytes data = ReadAllBytes(in);
  const size_t slash = out.find_last_of('/');
  const size_t dot = out.rfind('.');
  std::string format =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : LowerCase(out.substr(dot));
  while (StartsStr(".", format)) format.erase(0, 1);
  if (format == "tiff") format = "tif";
  if (format == "jpeg") format = "jpg";
  const int32_t dpi = StrToIntDef(ZpCliArg(3), 150);
  TBytes converted = ZpConvertToPdf(in, data);
  if (!converted.empty() && format == "pdf") {
    WriteAllBytes(out, converted);
    ZpCliOut("geschrieben: " + out);
    return 0;
  }
  // A PDF read here says its warnings when it closes, as with the other commands.
  TzpCliDocument doc(new TzpDocument());
  if (!converted.empty())
    doc->LoadConverted(in.substr(in.find_last_of('/') + 1), std::move(converted));
  else
    doc->LoadPdf(in, std::move(data), ZpCliPassword());
  ZpCliRequirePages(doc->Pdf());
  // A PDF to a PDF is a rewritten copy, not page images under a .pdf name; damaged content is
  // named and written anew from what reads, as by the other writers.
  if (format == "pdf") {
    ZpCliRequirePages(doc->Pdf());
    const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
    WriteAllBytes(out, doc->SaveToBytes());
    ZpCliOut("geschrieben: " + out);
    for (const std::string& w : repaired) ZpCliOutWarning(w);
    return 0;
  }
  for (const std::string& path : ZpExportDocument(*doc, format, out, dpi, {})) ZpCliOut("geschrieben: " + path);
  return 0;
}

// The prepress target of a command-line word; anything unknown, also nothing, is PDF/X-4.
TpdfXVersion ZpCliXVersionOf(const std::string& AWord) {
  static const std::pair<const char*, TpdfXVersion> kWords[] = {
      {"x1a", pxX1a}, {"x3", pxX3}, {"x4", pxX4}, {"x6", pxX6}, {"vt1", pxVT1},
      {"vt", pxVT1},  {"e1", pxE1}, {"e", pxE1},  {"druck", pxNone}};
  for (const auto& [word, version] : kWords)
    if (SameText(AWord, word)) return version;
  return pxX4;
}

// "--preflight": the report of the check against the target; exit 1 when it holds errors.
int ZpCliPreflight() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  int32_t errors = 0;
  const std::string report = ZpPreflight(doc.get(), ZpCliXVersionOf(ZpCliArg(2)), 300, 150, &errors);
  ZpCliOut(report);
  // By the count, not by the report's words: a file name may hold them too.
  return errors > 0 ? 1 : 0;
}

// "--pdfx": the print-ready copy (bleed 3 mm, spot colours kept), then the notes and the
// closing preflight; exit 1 when that still finds errors.
int ZpCliPdfX() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  // A copy without pages is no print-ready file, whatever its preflight says.
  ZpCliRequirePages(doc->Pdf());
  const std::string profileFile = ZpCliArg(4);
  const TBytes profile = profileFile.empty() ? TBytes() : ReadAllBytes(profileFile);
  // The page content goes out as it stands: damage is named and rewritten from what reads.
  const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
  int32_t errors = 0;
  const std::string report = ZpMakePdfX(doc.get(), ZpCliXVersionOf(ZpCliArg(3)), profile, 3.0, false, &errors);
  const std::string out = ZpCliArg(2);
  WriteAllBytes(out, ZpPdfXBytes(doc.get()));
  ZpCliOut(ZpTrFmt("geschrieben: %s", {out}));
  ZpCliOut(report);
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  // Content that did not survive is a finding, as with the PDF/A copy.
  return errors > 0 || !repaired.empty() ? 1 : 0;
}

// "--pdfa": a PDF/A copy (PDF/A-3b unless a variant is given), the notes of the conversion
// and our own check of the file as written.
int ZpCliPdfA() {
  TpdfAFlavour flavour = TpdfAFlavour::Make(3, u'B');
  if (const std::string word = ZpCliArg(3); !word.empty() && !ZpPdfAFlavourOf(word, flavour)) {
    ZpCliOut(ZpTrFmt("Unbekannte PDF/A-Variante: %s", {word}) + " (1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f)");
    return 2;
  }
  const std::string out = ZpCliArg(2);
  std::vector<std::string> notes, repaired;
  TBytes bytes;
  {
    // The converter takes encryption off only where the file's rights allow changes.
    auto doc = ZpCliWatched(TpdfDocument::LoadFromFile(ZpCliArg(1), ZpCliPassword()));
    ZpCliRequirePages(doc.get());
    // Damage is named before the converter rewrites the content from what it can read.
    repaired = PdfRequireReadableContent(doc.get());
    notes = PdfConvertA(doc.get(), flavour);
    // What the converter leaves of the page content goes out as it stands: it must be readable.
    for (std::string& w : PdfRequireReadableContent(doc.get())) repaired.push_back(std::move(w));
    bytes = doc->SaveToBytes();
  }
  // The copy waits beside the target until our own check has read it: a file the check cannot
  // read is no PDF/A file to hand out, and whatever the target held stays.
  const std::unique_ptr<TPendingNewFile> file = TPendingNewFile::WriteReplacement(out, bytes);
  file->StartWriting();  // the disk works while the check reads
  std::vector<TpdfAIssue> issues;
  {
    auto written = TpdfDocument::LoadFromBytes(std::move(bytes));
    issues = PdfValidateA(written.get(), flavour);
  }
  file->Link();
  ZpCliOut(ZpTrFmt("geschrieben: %s", {out}) + " (" + flavour.Name() + ")");
  for (const std::string& n : notes) ZpCliOut(ZpTr("Hinweis") + ": " + n);
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  if (!issues.empty()) {
    ZpCliOut(Trim(PdfAIssuesText(issues)));
    return 1;
  }
  // Content that did not survive is a finding of its own, whatever the check says of the rest.
  if (!repaired.empty()) return 1;
  ZpCliOut(ZpTrFmt("Keine Befunde (%s, eigene Prüfung).", {flavour.Name()}));
  return 0;
}

// "--pdfua": our PDF/UA check of the file; exit 0 only without findings.
int ZpCliPdfUA() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  int32_t findings = 0;
  ZpCliOut(ZpCheckPdfUA(doc.get(), &findings));
  return findings > 0 ? 1 : 0;
}

// "--barrierefrei": the tagged copy, its notes; exit by our PDF/UA check of it.
int ZpCliAccessible() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  const std::string lang = ZpCliArg(3).empty() ? std::string("de-DE") : ZpCliArg(3);
  // The tagger keeps content it cannot read as it was stored: damage is named and rewritten first.
  const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
  const std::string report = ZpMakePdfUA(doc.get(), lang, "");
  const std::string out = ZpCliArg(2);
  doc->SaveTo(out, false);
  ZpCliOut(ZpTrFmt("geschrieben: %s", {out}));
  ZpCliOut(report);
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  int32_t findings = 0;
  ZpCheckPdfUA(doc.get(), &findings);
  return repaired.empty() && findings == 0 ? 0 : 1;
}

// "--validate": the report on standard output, optionally as a text or HTML file; exit 0
// only for a document that carries a valid e-invoice.
int ZpCliValidate() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  ZpCliOut(Trim(ZpValidationReport(*doc)));
  const std::string report = ZpCliOption("report");
  if (!report.empty()) {
    const size_t dot = report.rfind('.');
    const bool text = dot != std::string::npos && SameText(report.substr(dot), ".txt");
    const std::string body = text ? ZpValidationReport(*doc) : ZpValidationReportHtml(*doc);
    TBytes out = {0xEF, 0xBB, 0xBF};
    out.insert(out.end(), body.begin(), body.end());
    WriteAllBytes(report, out);
  }
  return doc->HasInvoice() && doc->Validation()->IsValid() ? 0 : 1;
}

// "--zugferd": the PDF with the invoice XML embedded as a hybrid e-invoice, our PDF/A check
// of it, and the validation report when the invoice is not valid.
int ZpCliZugferd() {
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  const TBytes xml = ReadAllBytes(ZpCliArg(2));
  std::vector<std::string> notes;
  // The PDF/A-3 copy keeps the page content: damage is named and rewritten from what reads.
  const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
  ZpEmbedInvoice(*doc, xml, &notes);
  const std::string out = ZpCliArg(3);
  doc->SaveTo(out, false);
  ZpCliOut("geschrieben: " + out);
  ZpCliPrintNotes(notes);
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  ZpCliOut(ZpCheckPdfA(*doc));
  if (repaired.empty() && doc->HasInvoice() && doc->Validation()->IsValid()) return 0;
  ZpCliOut(Trim(ZpValidationReport(*doc)));
  return 1;
}

// "--rechnungen": every invoice of the folder and its subfolders; exit 0 when all are valid.
int ZpCliInvoices() {
  int valid = 0, total = 0;
  std::vector<TzpReadWarnings> read;
  ZpCliOut(Trim(ZpBatchValidateInvoices(ZpCliArg(1), true, valid, total, &read)));
  for (const TzpReadWarnings& file : read)
    for (const TpdfWarning& w : file.Records) ZpCliWarn(w, file.File);
  return valid == total ? 0 : 1;
}

// "--ocr": an invisible text layer on the pages without text (language default "de"),
// straightened first where the scan is skewed.
int ZpCliOcr() {
  // Recognition takes its time: a missing output name is told before it, not after.
  if (ZpCliArg(1).empty() || ZpCliArg(2).empty()) {
    ZpCliOut("Aufruf: --ocr <eingabe.pdf> <ausgabe.pdf> [sprachen]");
    return 2;
  }
  auto doc = ZpCliOpenDocument(ZpCliArg(1));
  const std::string languages = ZpCliArg(3).empty() ? std::string("de") : ZpCliArg(3);
  // The text layer joins the page content as it stands: damage is named and rewritten first.
  const std::vector<std::string> repaired = PdfRequireReadableContent(doc->Pdf());
  const int32_t pages = ZpOcrDocument(doc.get(), languages, true, true);
  const std::string out = ZpCliArg(2);
  WriteAllBytes(out, doc->SaveToBytes());
  ZpCliOut("geschrieben: " + out);
  ZpCliOut(Format("Text erkannt: %d Seiten", {pages}));
  for (const std::string& w : repaired) ZpCliOutWarning(w);
  return 0;
}

const TzpCliCommand kLightCommands[] = {
    {"--text", ZpCliText}, {"--render", ZpCliRender}, {"--info", ZpCliInfo}, {"--help", ZpCliHelp},
    {"--convert", ZpCliConvert},
    {"--validate", ZpCliValidate},
    {"--zugferd", ZpCliZugferd},
    {"--rechnungen", ZpCliInvoices},
    {"--pdfa", ZpCliPdfA},
    {"--pdfua", ZpCliPdfUA},
    {"--barrierefrei", ZpCliAccessible},
    {"--umwandeln", ZpCliExport},
    {"--vergleichen", ZpCliCompare},
    {"--optimieren", ZpCliOptimize},
    {"--preflight", ZpCliPreflight},
    {"--pdfx", ZpCliPdfX},
    {"--pfade", ZpCliTextToPaths},
    {"--linearisieren", ZpCliLinearize},
    {"--ocr", ZpCliOcr},
    {"--erfassen", ZpCliCapture},
    {"--signieren", ZpCliSign},
    {"--signaturen", ZpCliSignatures},
    {"--aktion", ZpCliAction},
    {"--eu-vertrauensliste", ZpCliEuTrustList},
    {"--lerndaten-teilen", ZpCliLearnShare},
    {"--lerndaten-abholen", ZpCliLearnFetch},
    {"--hilfefrage", ZpCliHelpQuestion},
};

// The usage line of each command that works on files: called without its file, it prints the
// line and ends with exit code 2 (other missing arguments are the command's own errors).
struct TzpCliUsage {
  const char* Name;
  const char* Line;
};
const TzpCliUsage kUsages[] = {
    {"--text", "--text <datei.pdf>"},
    {"--render", "--render <datei.pdf> [seite] <bild.png> [dpi]"},
    {"--info", "--info <datei.pdf>"},
    {"--convert", "--convert <rechnung.pdf|.xml> <ausgabe.xml> <profil>"},
    {"--validate", "--validate <rechnung.pdf|.xml> [--report=bericht.txt|.html]"},
    {"--zugferd", "--zugferd <eingabe.pdf> <rechnung.xml> <ausgabe.pdf>"},
    {"--rechnungen", "--rechnungen <ordner>"},
    {"--pdfa", "--pdfa <eingabe.pdf> <ausgabe.pdf> [variante]"},
    {"--pdfua", "--pdfua <datei.pdf>"},
    {"--barrierefrei", "--barrierefrei <eingabe.pdf> <ausgabe.pdf> [sprache]"},
    {"--umwandeln", "--umwandeln <eingabe> <ausgabe> [dpi]"},
    {"--vergleichen", "--vergleichen <alt.pdf> <neu.pdf> [bericht.pdf]"},
    {"--optimieren", "--optimieren <eingabe.pdf> <ausgabe.pdf> [dpi] [qualität]"},
    {"--preflight", "--preflight <datei.pdf> [ziel]"},
    {"--pdfx", "--pdfx <eingabe.pdf> <ausgabe.pdf> [ziel] [profil.icc]"},
    {"--pfade", "--pfade <eingabe.pdf> <ausgabe.pdf>"},
    {"--linearisieren", "--linearisieren <eingabe.pdf> <ausgabe.pdf>"},
    {"--signieren", "--signieren <eingabe.pdf> <ausgabe.pdf> <id.p12> [kennwort] [stufe] [zeitstempel-url]"},
    {"--signaturen", "--signaturen <datei.pdf>"},
    {"--aktion", "--aktion <aktion> <datei|ordner> <ausgabeordner>"},
};

// Both names exist and are one file (the same device and inode, through symbolic and hard links
// and relative names); a name that does not exist yet is no file to lose.
bool SameExistingFile(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  struct stat sa {}, sb {};
  return ::stat(A.c_str(), &sa) == 0 && ::stat(B.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// One output of a run and the inputs it must not replace.
struct TzpCliOutputRule {
  std::string Output;
  std::vector<std::string> Inputs;
};

// The outputs of the command that would replace an input with another kind of document (an
// image, a text, a report, another invoice), each with the inputs it must not be. The result
// file of "--out=" is no input of any command. The PDF writers that rewrite a PDF may write over
// their input (the new file replaces it whole); only the other files they read are kept.
std::vector<TzpCliOutputRule> ZpCliOutputRules(const std::string& ACommand) {
  std::vector<TzpCliOutputRule> rules;
  std::vector<std::string> inputs;
  auto arg = [](int n) { return ZpCliArg(n); };
  const std::string c = ACommand;
  if (c == "--text" || c == "--info" || c == "--pdfua" || c == "--preflight" || c == "--signaturen" ||
      c == "--pdfa" || c == "--barrierefrei" || c == "--optimieren" || c == "--pfade" || c == "--linearisieren" ||
      c == "--ocr") {
    inputs = {arg(1)};
  } else if (c == "--render") {
    inputs = {arg(1)};
    int32_t number = 0;
    const bool pageLeftOut = !arg(2).empty() && !TryStrToInt(arg(2), number);
    rules.push_back({arg(pageLeftOut ? 2 : 3), inputs});
  } else if (c == "--convert") {
    inputs = {arg(1)};
    rules.push_back({arg(2), inputs});
  } else if (c == "--validate") {
    inputs = {arg(1)};
    rules.push_back({ZpCliOption("report"), inputs});
  } else if (c == "--zugferd") {
    inputs = {arg(1), arg(2)};
    rules.push_back({arg(3), {arg(2)}});
  } else if (c == "--pdfx") {
    inputs = {arg(1), arg(4)};
    rules.push_back({arg(2), {arg(4)}});
  } else if (c == "--signieren") {
    inputs = {arg(1), arg(3)};
    rules.push_back({arg(2), {arg(3)}});
  } else if (c == "--vergleichen") {
    inputs = {arg(1), arg(2)};
    rules.push_back({arg(3), inputs});
  } else if (c == "--erfassen") {
    inputs = {arg(1)};
    // Only the ZUGFeRD copy is a PDF again; the draft and the invoice XML are not.
    const std::string out = arg(2), ziel = LowerCase(ZpCliOption("ziel"));
    const size_t dot = out.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : LowerCase(out.substr(dot));
    if (ext == ".json" || ziel == "cii" || (ziel != "zugferd" && ext != ".pdf")) rules.push_back({out, inputs});
  } else if (c == "--umwandeln") {
    inputs = {arg(1)};
    const std::string in = arg(1), out = arg(2);
    const size_t slash = out.find_last_of('/');
    const size_t dot = out.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string ext = hasExt ? out.substr(dot) : std::string();
    std::string format = LowerCase(ext);
    while (StartsStr(".", format)) format.erase(0, 1);
    // A PDF to a PDF is a rewritten copy; everything else is another kind of file.
    bool inputIsPdf = false;
    if (const std::unique_ptr<TMappedFile> mapped = TMappedFile::Open(in))
      inputIsPdf = ZpLooksLikePdf(TBytes(mapped->Data(), mapped->Data() + std::min<size_t>(mapped->Size(), 1024)));
    if (!(inputIsPdf && format == "pdf")) {
      rules.push_back({out, inputs});
      // Page images are named "name_001.ext" and on beside the target: the input may be one.
      const std::string folder = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
      const std::string stem = out.substr(folder.size(), (hasExt ? dot : out.size()) - folder.size());
      const std::string inName = in.substr(in.find_last_of('/') == std::string::npos ? 0 : in.find_last_of('/') + 1);
      if (inName.size() > stem.size() + 1 + ext.size() && StartsStr(stem + "_", inName) &&
          inName.compare(inName.size() - ext.size(), ext.size(), ext) == 0) {
        const std::string digits = inName.substr(stem.size() + 1, inName.size() - stem.size() - 1 - ext.size());
        if (std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
          rules.push_back({folder + inName, inputs});
      }
    }
  } else if (c == "--aktion") {
    inputs = {arg(1), arg(2)};
  }
  rules.push_back({ZpCliOption("out"), inputs});
  return rules;
}

// Refuses a run whose output would replace one of its inputs with another kind of document,
// before anything is read or written: prints the error and returns true. AResultFileIsInput: the
// result file of "--out=" is an input, so that it must not be written either.
bool ZpCliRefuseOutputOverInput(const std::string& ACommand, bool& AResultFileIsInput) {
  AResultFileIsInput = false;
  const std::string resultFile = ZpCliOption("out");
  for (const TzpCliOutputRule& rule : ZpCliOutputRules(ACommand))
    for (const std::string& input : rule.Inputs)
      if (SameExistingFile(rule.Output, input)) {
        AResultFileIsInput = std::any_of(rule.Inputs.begin(), rule.Inputs.end(),
                                         [&](const std::string& AIn) { return SameExistingFile(resultFile, AIn); });
        ZpCliOut(ZpTrFmt("Fehler: %s",
                         {ZpTrFmt("Die Ausgabe %s ist zugleich die Eingabe %s und würde sie ersetzen: bitte einen "
                                  "anderen Namen wählen.",
                                  {rule.Output, input})}));
        return true;
      }
  return false;
}

void WriteResultFile(const std::string& path, const std::vector<std::string>& lines) {
  TBytes out = {0xEF, 0xBB, 0xBF};
  for (const auto& l : lines) {
    out.insert(out.end(), l.begin(), l.end());
    out.push_back('\n');
  }
  WriteAllBytes(path, out);
}

}  // namespace

std::string ZpCliHelpText() {
  return ZpTr("zefPDF – Befehle:") +
         " --validate, --convert, --zugferd, --erfassen, --pdfa, --pdfua, --barrierefrei, --signieren, "
         "--signaturen, --umwandeln, --vergleichen, --optimieren, --aktion, --ocr, --rechnungen, "
         "--linearisieren, --preflight, --pdfx, --pfade, --text, --render, --info, --selftest, "
         "--eu-vertrauensliste, --hilfefrage, --lerndaten-teilen, --lerndaten-abholen, --help";
}

namespace {

// What a file is by its first bytes, for the error on a file that is neither PDF nor XML.
std::string KindOf(const TBytes& AData) {
  using namespace std::string_view_literals;
  static const std::pair<std::string_view, const char*> kMagic[] = {
      {"\x89PNG"sv, "PNG-Bild"},
      {"\xFF\xD8\xFF"sv, "JPEG-Bild"},
      {"GIF8"sv, "GIF-Bild"},
      {"II*\0"sv, "TIFF-Bild"},
      {"MM\0*"sv, "TIFF-Bild"},
      {"PK\x03\x04"sv, "ZIP-Archiv (auch DOCX, XLSX, PPTX)"},
      {"\xD0\xCF\x11\xE0"sv, "altes Office-Dokument"},
      {"{\\rtf"sv, "RTF-Dokument"},
      {"%!PS"sv, "PostScript-Datei"},
      {"\x1F\x8B"sv, "gzip-Archiv"},
      {"RIFF"sv, "RIFF-Datei (z. B. WebP)"}};
  const std::string_view head(reinterpret_cast<const char*>(AData.data()), std::min<size_t>(AData.size(), 16));
  for (const auto& [magic, kind] : kMagic)
    if (head.starts_with(magic)) return kind;
  if (AData.empty()) return "leere Datei";
  return "unbekanntes Format";
}

// XML starts, after a byte order mark and white space, with "<" (in UTF-16 with its zero byte).
bool LooksLikeXml(const TBytes& AData) {
  if (AData.size() >= 2 && ((AData[0] == 0xFF && AData[1] == 0xFE) || (AData[0] == 0xFE && AData[1] == 0xFF))) return true;
  if (AData.size() >= 2 && ((AData[0] == '<' && AData[1] == 0) || (AData[0] == 0 && AData[1] == '<'))) return true;
  size_t i = AData.size() >= 3 && AData[0] == 0xEF && AData[1] == 0xBB && AData[2] == 0xBF ? 3 : 0;
  while (i < AData.size() && (AData[i] == ' ' || AData[i] == '\t' || AData[i] == '\r' || AData[i] == '\n')) ++i;
  return i < AData.size() && AData[i] == '<';
}

}  // namespace

void ZpCliWarn(std::string_view AGermanText) {
  const std::string line = ZpTr("Warnung") + ": " + ZpTr(AGermanText) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ZpCliWarn(const TpdfWarning& AWarning, std::string_view AFile) {
  std::string place;
  if (AWarning.Num >= 0 && AWarning.Offset >= 0)
    place = " (" + ZpTrFmt("Objekt %d %d, Offset %d", {AWarning.Num, AWarning.Gen, AWarning.Offset}) + ")";
  else if (AWarning.Num >= 0)
    place = " (" + ZpTrFmt("Objekt %d %d", {AWarning.Num, AWarning.Gen}) + ")";
  else if (AWarning.Offset >= 0)
    place = " (" + ZpTrFmt("Offset %d", {AWarning.Offset}) + ")";
  const std::vector<TFormatArg> args(AWarning.Args.begin(), AWarning.Args.end());
  const std::string text = args.empty() ? ZpTr(AWarning.Pattern) : ZpTrFmt(AWarning.Pattern, args);
  // The place before the text, as qpdf writes it.
  std::string line = ZpTr("Warnung") + place + ": " + text + "\n";
  if (!AFile.empty()) line = std::string(AFile) + ": " + line;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void TzpCliWarnOnClose::operator()(TpdfDocument* APdf) const {
  // Also while an error unwinds: what was repaired helps to read the error.
  try {
    if (APdf)
      for (const TpdfWarning& w : APdf->WarningRecords()) ZpCliWarn(w, File);
  } catch (...) {
  }
  delete APdf;
}

void TzpCliWarnOnClose::operator()(TzpDocument* ADocument) const {
  try {
    if (ADocument)
      for (const TpdfWarning& w : ADocument->ReadWarnings()) ZpCliWarn(w, File);
  } catch (...) {
  }
  delete ADocument;
}

namespace {

// The commands that work on pages. A PDF whose page tree gives none is refused as it opens, so
// that no command reports success for a file it had no page to work on.
void ZpCliRequirePagesOfCommand(TpdfDocument* APdf) {
  static const char* const kPageCommands[] = {"--text",      "--render",     "--zugferd", "--barrierefrei",
                                              "--umwandeln", "--vergleichen", "--optimieren", "--preflight",
                                              "--pdfx",      "--pfade",      "--ocr",     "--erfassen",
                                              "--signieren", "--pdfua",      "--pdfa"};
  const std::string command = LowerCase(ZpCliArg(0));
  for (const char* name : kPageCommands)
    if (command == name) ZpCliRequirePages(APdf);
}

}  // namespace

TzpCliPdf ZpCliWatched(std::unique_ptr<TpdfDocument> APdf) {
  TzpCliPdf pdf(APdf.release());
  ZpCliRequirePagesOfCommand(pdf.get());
  return pdf;
}

TzpCliDocument ZpCliOpenDocument(const std::string& APath, bool ANameFile) {
  TzpCliDocument doc(new TzpDocument(), TzpCliWarnOnClose{ANameFile ? APath : std::string()});
  // Commands that work on the pages alone do not read and judge an e-invoice the file carries:
  // its XML, model and findings would stand beside the copy they make.
  static const char* const kWithoutInvoice[] = {"--optimieren", "--text", "--render"};
  for (const char* name : kWithoutInvoice)
    if (LowerCase(ZpCliArg(0)) == name) doc->SetInvoiceDetection(false);
  // A command reads its PDF once: through a mapping, whose pages the long runs give back as
  // they go, a large file is never held whole.
  if (const std::unique_ptr<TMappedFile> mapped = TMappedFile::Open(APath)) {
    const TBytes head(mapped->Data(), mapped->Data() + std::min<size_t>(mapped->Size(), 1024));
    if (ZpLooksLikePdf(head)) {
      doc->LoadMappedPdf(APath, ZpCliPassword());
      ZpCliRequirePagesOfCommand(doc->Pdf());
      return doc;
    }
  }
  TBytes data = ReadAllBytes(APath);
  if (ZpLooksLikePdf(data)) {
    doc->LoadPdf(APath, std::move(data), ZpCliPassword());
    ZpCliRequirePagesOfCommand(doc->Pdf());
  } else if (LooksLikeXml(data))
    doc->LoadInvoiceXml(APath, data);
  else
    throw Exception(Format("%s ist weder PDF noch XML: %s.", {APath, KindOf(data)}));
  return doc;
}

void ZpCliSetArgs(int argc, char** argv) {
  GArgs.assign(argv, argv + argc);
}

int ZpCliExitCode() { return GExitCode; }

void ZpCliOut(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (GLines) GLines->emplace_back(line);
}

std::string ZpCliArg(int n) {
  if (n < 0 || GArgs.size() < 2) return {};
  if (n == 0) return GArgs[1];
  int pos = 0;
  for (size_t i = 2; i < GArgs.size(); ++i) {
    if (StartsStr("--", GArgs[i])) continue;
    if (++pos == n) return GArgs[i];
  }
  return {};
}

std::string ZpCliOption(std::string_view name) {
  std::string prefix = "--" + std::string(name) + "=";
  for (size_t i = 1; i < GArgs.size(); ++i) {
    const std::string& a = GArgs[i];
    if (!StartsText(prefix, a)) continue;
    std::string v = a.substr(prefix.size());
    size_t b = 0, e = v.size();
    while (b < e && v[b] == '"') ++b;
    while (e > b && v[e - 1] == '"') --e;
    return v.substr(b, e - b);  // the first occurrence wins, even when empty
  }
  return {};
}

std::string ZpCliPassword() {
  std::string password = ZpCliOption("password");
  // An argument shows in the process list; the environment does not.
  if (password.empty())
    if (const char* env = std::getenv("ZEFPDF_PASSWORD")) password = env;
  return password;
}

// One result entry "Hinweise:" with the notes, one per line.
void ZpCliPrintNotes(const std::vector<std::string>& ANotes) {
  if (ANotes.empty()) return;
  std::string text = "Hinweise:\n";
  for (size_t i = 0; i < ANotes.size(); ++i) text += (i ? "\n" : "") + ANotes[i];
  ZpCliOut(Trim(text));
}

void ZpCliSetArgs(std::vector<std::string> AArgs) { GArgs = std::move(AArgs); }

const std::vector<std::string>& ZpCliArgs() { return GArgs; }

void ZpCliSetExitCode(int ACode) { GExitCode = ACode; }

bool ZpRunCliCommands(const std::vector<std::string>& argv, const std::vector<TzpCliCommand>& AMore) {
  GArgs = argv;
  if (GArgs.size() < 2) return false;
  const std::string first = LowerCase(GArgs[1]);
  const TzpCliCommand* cmd = nullptr;
  for (const auto& c : kLightCommands)
    if (first == c.Name) cmd = &c;
  for (const auto& c : AMore)
    if (first == c.Name) cmd = &c;
  if (!cmd) return false;
  // Scripts read the German lines; a language asked for by name makes them that language's.
  if (std::any_of(GArgs.begin() + 2, GArgs.end(), [](const std::string& a) { return StartsText("--sprache=", a); }))
    ZpLanguageInit();

  // The lines are kept only for a result file.
  std::string out = ZpCliOption("out");
  if (!out.empty()) GLines = std::make_unique<std::vector<std::string>>();
  int code;
  const TzpCliUsage* usage = nullptr;
  for (const auto& u : kUsages)
    if (first == u.Name && ZpCliArg(1).empty()) usage = &u;
  bool resultFileIsInput = false;
  try {
    if (usage) {
      ZpCliOut(std::string("Aufruf: ") + usage->Line);
      code = 2;
    } else if (ZpCliRefuseOutputOverInput(first, resultFileIsInput)) {
      code = 1;
    } else {
      code = cmd->Handler();
    }
  } catch (const std::exception& e) {
    ZpCliOut(ZpTrFmt("Fehler: %s", {std::string(e.what())}));
    code = 1;
  }
  if (!out.empty() && !resultFileIsInput) {
    try {
      WriteResultFile(out, *GLines);
    } catch (const std::exception& e) {
      // The result file is part of the outcome: a failure to write it is reported, not hidden.
      std::fprintf(stderr, "%s\n", ZpTrFmt("Fehler: %s", {std::string(e.what())}).c_str());
      code = 1;
    }
  }
  GLines.reset();
  GExitCode = code;
  return true;
}

bool ZpRunCliLight() { return ZpRunCliCommands(std::vector<std::string>(GArgs), {}); }
