// The optimise and compare commands of the main window.
#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/tools/zefPdf.Optimize.h"

// Two commands take the open document as input and put their result elsewhere: optimising writes a
// file the user picks, comparing fills a new tab and a text panel. Both throw without a document,
// put their questions before the slow work, run that work inside ZpBusy and take the bytes out
// through captured locals. Choices come back as translated labels, so the quality texts compared
// here must be the same ZpTr texts that OptimizeDocument offers; any other text gives 75. A
// resolution entry that is no number gives 0.
TpdfOptimizeOptions ZpOptimizeOptionsOf(const std::string& ADpi, const std::string& AQuality, bool ARemoveMetadata) {
  TpdfOptimizeOptions o = TpdfOptimizeOptions::Default();
  o.ImageDpi = StrToIntDef(ADpi, 0);
  o.JpegQuality = AQuality == ZpTr("Niedrig (kleinste Datei)") ? 50 : AQuality == ZpTr("Hoch") ? 90 : 75;
  o.RemoveMetadata = ARemoveMetadata;
  return o;
}

// Whole kilobytes, rounded down but held at 1 or more, so a tiny file is not shown as 0 KB: 500
// bytes give 1, 5000 give 4.
int64_t ZpShownKb(int64_t ABytes) { return std::max<int64_t>(1, ABytes / 1024); }

void TzpMainForm::OptimizeDocument(TzpDocument* ADoc) {
  if (!ADoc) throw Exception(ZpTr("Kein Dokument geöffnet."));
  const std::vector<std::string> qualities = {ZpTr("Niedrig (kleinste Datei)"), ZpTr("Mittel"), ZpTr("Hoch")};
  std::vector<TzpField> F = {
      TzpField::Choice(ZpTr("Bilder höchstens (dpi)"), {"72", "96", "150", "200", "300", ZpTr("Nicht verkleinern")},
                       "150"),
      TzpField::Choice(ZpTr("Bildqualität"), qualities, qualities[1]),
      TzpField::Choice(ZpTr("Metadaten und Programmangaben entfernen"), ZpYesNoChoices(), ZpTr("Nein")),
      TzpField::Choice(ZpTr("Für schnelle Webansicht optimieren (linearisieren)"), ZpYesNoChoices(), ZpTr("Nein"))};
  if (!ZpAsk(ZpTr("Dateigröße verringern"), F)) return;
  const TpdfOptimizeOptions O = ZpOptimizeOptionsOf(F[0].Value, F[1].Value, ZpIsYes(F[2].Value));
  const bool linearize = ZpIsYes(F[3].Value);
  TpdfOptimizeReport R;
  TBytes B;
  ZpBusy(ZpTr("Dateigröße verringern"), [&] {
    B = ZpOptimize(ADoc, O, R);
    if (linearize) B = ZpLinearizeBytes(B, ADoc->Password());
  });
  std::string path;
  const std::string proposed = std::filesystem::path(ADoc->Title()).stem().string() + "_" + ZpTr("optimiert") + ".pdf";
  if (!ZpSaveFile(ZpTr("Optimiertes Dokument speichern"), ZpFilterPdf(), proposed, path)) return;
  WriteAllBytes(path, B);
  // The second size is that of the bytes written, not a figure from the report, so it includes the
  // effect of linearising.
  ZpInfo(ZpTrFmt("Gespeichert: %s", {path}) + "\n" +
         ZpTrFmt("Größe: %d KB → %d KB", {ZpShownKb(R.BytesBefore), ZpShownKb(static_cast<int64_t>(B.size()))}) + "\n" +
         ZpTrFmt("Bilder verkleinert: %d, neu komprimiert: %d, doppelte Objekte: %d",
                 {R.ImagesDownsampled, R.ImagesRecompressed, R.Duplicates}));
}

void TzpMainForm::CompareDocument(TzpDocument* ADoc) {
  if (!ADoc) throw Exception(ZpTr("Kein Dokument geöffnet."));
  std::string LFile;
  if (!ZpOpenFile(ZpTr("Ältere Fassung zum Vergleich wählen"), ZpFilterPdf(), LFile, false)) return;
  std::string LSummary;
  TBytes B;
  {
    // The older version lives only in this block: it is freed before the report opens, and only B
    // and LSummary outlive it.
    auto LOld = std::make_unique<TzpDocument>();
    ZpBusy(ZpTr("Fassungen vergleichen"), [&] {
      LOld->LoadPdf(LFile, ReadAllBytes(LFile), "");
      B = ZpCompareDocuments(LOld.get(), ADoc, LSummary);
    });
  }
  auto report = std::make_unique<TzpDocument>();
  report->LoadConverted(ZpTr("Vergleich") + " – " + ADoc->Title(), std::move(B));
  AddDocumentTab(std::move(report));
  ShowTextPanel(ZpTr("Vergleich"), LSummary);
}
