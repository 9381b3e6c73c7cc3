// The prepress commands of the main window: preflight, PDF/X, CMYK, text to outlines, print
// boxes and printer marks.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/prepress/zefPdf.Prepress.h"

// Lets a number be typed the German or the English way: "2,5" and "2.5" both give 2.5. Blank text,
// text that does not parse and non-finite results give ADefault, so the caller needs no error
// path. Sign and size are passed on as typed.
double ZpDialogDecimal(const std::string& AText, double ADefault) {
  std::string t = Trim(AText);
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  return TryStrToFloat(t, v) && std::isfinite(v) ? v : ADefault;
}

namespace {

// The profile step: false when the user cancelled the file choice.
bool ChooseProfile(const std::string& AChoice, TBytes& AProfile) {
  // Cleared before the choice is looked at, so an empty array on return with true tells the
  // conversion that no file was picked.
  AProfile.clear();
  // The dialog hands back the visible text, so this compares translated captions. The literal must
  // stay identical to the second entry of OutputConditions, or the file dialog would not open.
  if (AChoice != ZpTr("ICC-Profil aus Datei …")) return true;
  std::string file;
  if (!ZpOpenFile(ZpTr("ICC-Profil wählen"), ZpTr("ICC-Profile") + " (*.icc;*.icm)|*.icc;*.icm", file, false))
    return false;
  AProfile = ReadAllBytes(file);
  return true;
}

// The callers preselect front(), so the entry that needs no further dialog has to stay first.
std::vector<std::string> OutputConditions() {
  return {ZpTr("Eigenes CMYK-Profil (zefPDF)"), ZpTr("ICC-Profil aus Datei …")};
}

}  // namespace

// Each branch asks for its options first, then does the work, then reports. Cancelling a dialog
// returns before the document is touched.
void TzpMainForm::CmdPrepress(const std::string& AName) {
  static const char* const kNames[] = {"preflight", "pdfx", "cmyk", "textpaths", "boxes", "marks"};
  // An unknown name is dropped without a message, even when no document is open. The check also
  // carries the final else below: once the other names are handled, "marks" is what remains. A
  // name added to the list needs its own branch, or it would add printer marks.
  if (std::find(std::begin(kNames), std::end(kNames), AName) == std::end(kNames)) return;
  TzpDocument* D = CurrentDocument();
  if (!D) throw Exception(ZpTr("Kein Dokument geöffnet."));
  std::string LReport;
  TBytes LProfile;
  if (AName == "preflight") {
    const std::vector<std::string> choices = ZpXVersionChoices();
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Prüfprofil"), choices, choices.front()),
                               TzpField::Text(ZpTr("Höchster Gesamtfarbauftrag (%)"), "300"),
                               TzpField::Text(ZpTr("Mindestauflösung für Bilder (dpi)"), "150")};
    if (!ZpAsk(ZpTr("Preflight"), f)) return;
    const TpdfXVersion version = ZpXVersionOf(f[0].Value);
    // The fallbacks repeat the presets of the two fields, so unreadable input acts as if the field
    // had been left alone.
    const double ink = ZpDialogDecimal(f[1].Value, 300), dpi = ZpDialogDecimal(f[2].Value, 150);
    // The lambda fills LReport by reference, and the panel in the next statement reads it, so the
    // work has to be finished when ZpBusy returns.
    ZpBusy(ZpTr("Preflight"), [&] { LReport = ZpPreflight(D, version, ink, dpi); });
    ShowTextPanel(ZpTr("Preflight"), LReport);
  } else if (AName == "pdfx") {
    // Names of standards, left untranslated because the chosen text itself goes to ZpXVersionOf.
    const std::vector<std::string> norms = {"PDF/X-1a:2003", "PDF/X-3:2003", "PDF/X-4", "PDF/X-6", "PDF/VT-1", "PDF/E-1"};
    const std::vector<std::string> conditions = OutputConditions();
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Norm"), norms, "PDF/X-4"),
                               TzpField::Choice(ZpTr("Ausgabebedingung"), conditions, conditions.front()),
                               TzpField::Text(ZpTr("Anschnitt (mm)"), "3"),
                               TzpField::Choice(ZpTr("Sonderfarben in Prozessfarben umwandeln"), ZpYesNoChoices(),
                                                ZpTr("Nein"))};
    if (!ZpAsk(ZpTr("PDF/X erzeugen"), f)) return;
    // The profile is asked for before RunConversion starts, so cancelling the file choice abandons
    // the command with nothing converted.
    if (!ChooseProfile(f[1].Value, LProfile)) return;
    const TpdfXVersion version = ZpXVersionOf(f[0].Value);
    // Unreadable text means 0 here, not the preset 3: "3,5" gives 3.5 and "abc" gives no bleed.
    const double bleed = ZpDialogDecimal(f[2].Value, 0);
    const bool spots = ZpIsYes(f[3].Value);
    // The work must go to the document passed in as d, not to D, because RunConversion decides
    // which document is converted.
    RunConversion(
        ZpTr("PDF/X erzeugen"), "pdfx", D,
        [&](TzpDocument& d) { LReport = ZpMakePdfX(&d, version, LProfile, bleed, spots); }, false);
    ShowTextPanel(ZpTr("PDF/X"), LReport + ConversionSavedNote());
  } else if (AName == "cmyk") {
    const std::vector<std::string> conditions = OutputConditions();
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Ausgabebedingung"), conditions, conditions.front()),
                               TzpField::Choice(ZpTr("Sonderfarben in Prozessfarben umwandeln"), ZpYesNoChoices(),
                                                ZpTr("Nein"))};
    if (!ZpAsk(ZpTr("In CMYK umwandeln"), f)) return;
    if (!ChooseProfile(f[0].Value, LProfile)) return;
    const bool spots = ZpIsYes(f[1].Value);
    RunConversion(
        ZpTr("In CMYK umwandeln"), "cmyk", D,
        [&](TzpDocument& d) { LReport = ZpConvertCmyk(&d, spots, LProfile); }, false);
    // An empty report selects the plain success message; otherwise the report follows on its own
    // line. ConversionSavedNote is asked after RunConversion has run.
    ZpInfo((LReport.empty() ? ZpTr("Alle Farben sind jetzt CMYK, Graustufen oder Sonderfarben.")
                            : ZpTr("Farben umgewandelt.") + "\n" + LReport) +
           ConversionSavedNote());
  } else if (AName == "textpaths") {
    // There is nothing to choose here, so a confirmation takes the place of the option dialog;
    // refusing it ends the command.
    if (!ZpConfirm(ZpTr("Alle Schriften in Pfade umwandeln?") + "\n\n" +
                   ZpTr("Der Text wird durch die Umrisse seiner Zeichen ersetzt. Das Aussehen bleibt gleich, das "
                        "Dokument braucht danach keine Schriften mehr.") +
                   "\n\n" +
                   ZpTr("Danach ist der Text nicht mehr durchsuchbar und nicht mehr kopierbar. Behalten Sie das "
                        "Original und speichern Sie das Ergebnis mit „Speichern unter“.")))
      return;
    RunConversion(
        ZpTr("Schriften in Pfade umwandeln"), "paths", D,
        [&](TzpDocument& d) { LReport = ZpConvertTextToPaths(&d, {}); }, false);
    ZpInfo(LReport + ConversionSavedNote());
  } else if (AName == "boxes") {
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Anschnitt (mm)"), "3")};
    if (!ZpAsk(ZpTr("Endformat und Anschnitt"), f)) return;
    // Applied to D itself, without RunConversion, so the open document changes and no saved note
    // is shown. The printer marks work the same way.
    ZpSetPrintBoxes(D, ZpDialogDecimal(f[0].Value, 0));
    ZpInfo(ZpTr("Endformat (TrimBox) und Anschnitt (BleedBox) gesetzt."));
  } else {
    // Starting from Default() gives members that the dialog does not ask about a defined value.
    TpdfPrinterMarks marks = TpdfPrinterMarks::Default();
    const std::vector<std::string> yesNo = ZpYesNoChoices();
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Anschnitt (mm)"), "3"),
                               TzpField::Choice(ZpTr("Schnittmarken"), yesNo, ZpTr("Ja")),
                               TzpField::Choice(ZpTr("Anschnittmarken"), yesNo, ZpTr("Nein")),
                               TzpField::Choice(ZpTr("Passermarken"), yesNo, ZpTr("Ja")),
                               TzpField::Choice(ZpTr("Farbkontrollstreifen"), yesNo, ZpTr("Ja")),
                               TzpField::Choice(ZpTr("Seiteninformation"), yesNo, ZpTr("Ja"))};
    if (!ZpAsk(ZpTr("Druckmarken hinzufügen"), f)) return;
    // The indexes follow the order of the field list above; moving a field there means renumbering
    // here.
    marks.BleedMm = ZpDialogDecimal(f[0].Value, 3);
    marks.CropMarks = ZpIsYes(f[1].Value);
    marks.BleedMarks = ZpIsYes(f[2].Value);
    marks.RegistrationMarks = ZpIsYes(f[3].Value);
    marks.ColorBars = ZpIsYes(f[4].Value);
    marks.PageInfo = ZpIsYes(f[5].Value);
    // The folder is cut off, so "C:/jobs/flyer.pdf" puts "flyer.pdf" into the marks. A document
    // without a file name gives an empty text.
    marks.Info = std::filesystem::path(D->FileName()).filename().string();
    ZpAddPrinterMarks(D, marks);
  }
}
