// The page layout commands: header and footer, watermark, background, page labels, crop, page
// size, several pages per sheet, and taking off what these tools added.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.PageTools.h"

// Page layout commands, picked by name in one handler that works on the current document. A branch
// asks for its values or a confirmation first and leaves the document alone when the user cancels;
// the editing branches then construct a TzpChange and call the page tool while that object is
// alive. Several pages per sheet is different: it builds a second document and opens it through
// OpenBytes. The helpers ahead of the handler turn typed numbers, translated choices and page
// ranges into what the tools take.
double ZpLayoutNumber(const std::string& AText, double ADefault) { return ZpTypedDecimal(AText, ADefault); }

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined. A value of 2.9 gives 2, and -2.9 gives -2.
int32_t ZpLayoutInteger(const std::string& AText, int32_t ADefault) {
  // Truncated toward zero; a number beyond the integers is held at their ends.
  const double v = std::trunc(ZpLayoutNumber(AText, ADefault));
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Turns the placeholders as the user's language shows them into the German ones handed to the page
// tool. If the language shows "<<Page>>", the text "Page <<Page>>" becomes "Page <<Seite>>";
// German placeholders typed directly stay as they are.
std::string ZpCanonicalPlaceholders(const std::string& AText) {
  std::string t = AText;
  // "<<Seiten>>" first: the shown "<<Seite>>" may be the start of the shown "<<Seiten>>".
  const std::pair<std::string, std::string> kPairs[] = {{ZpTr("<<Seiten>>"), "<<Seiten>>"}, {ZpTr("<<Seite>>"), "<<Seite>>"}};
  for (const auto& [shown, german] : kPairs) {
    // An empty search text would match at every position and the loop below would never end. The
    // search also resumes behind the inserted text, so a replacement is not searched again.
    if (shown.empty() || shown == german) continue;
    for (size_t at = t.find(shown); at != std::string::npos; at = t.find(shown, at + german.size()))
      t.replace(at, shown.size(), german);
  }
  return t;
}

// Cuts at the last dot only: "Brief.v2.pdf" gives "Brief.v2". A leading dot, as in ".profile", is
// no extension, and neither is a dot in a folder name, as in "a.b/Brief"; such titles come back
// whole.
std::string ZpTitleWithoutExtension(const std::string& ATitle) {
  const size_t dot = ATitle.rfind('.'), slash = ATitle.find_last_of("/\\");
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash)) return ATitle;
  return ATitle.substr(0, dot);
}

namespace {

TzpField PageRangeField() { return TzpField::Text(ZpTr("Seiten (leer = alle, z. B. 1-3, 5)"), ""); }

// Without a PDF the page count is 0, so the range is parsed against an empty document.
std::vector<int32_t> PagesOf(TzpDocument& ADoc, const std::string& AText) {
  return ZpParsePageRange(AText, ADoc.Pdf() ? ADoc.Pdf()->PageCount() : 0);
}

// Compares against the translated names offered in the watermark dialog. Black has no case of its
// own: it and any unknown text leave all three components at 0.
void WatermarkColor(const std::string& AChoice, double (&AColor)[3]) {
  double r = 0, g = 0, b = 0;
  if (AChoice == ZpTr("Grau"))
    r = g = b = 0.55;
  else if (AChoice == ZpTr("Rot"))
    r = 0.8;
  else if (AChoice == ZpTr("Blau"))
    g = 0.25, b = 0.7;
  AColor[0] = r, AColor[1] = g, AColor[2] = b;
}

// Accepts both kinds of slash; an empty path, as of a document without a file, stays empty.
std::string BareName(const std::string& APath) {
  const size_t slash = APath.find_last_of("/\\");
  return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

}  // namespace

// Needs a current document, since the pointer is dereferenced at once. An unknown name matches no
// branch and does nothing. Answers are read by their index in f, so adding or moving a field means
// adjusting the indexes below it.
void TzpMainForm::CmdLayout(const std::string& AName) {
  TzpDocument& doc = *CurrentDocument();
  TpdfDocument* pdf = &zef::app::detail::PdfOf(doc);
  if (AName == "headerfooter") {
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Kopfzeile links"), ""),
                               TzpField::Text(ZpTr("Kopfzeile Mitte"), ""),
                               TzpField::Text(ZpTr("Kopfzeile rechts"), ""),
                               TzpField::Text(ZpTr("Fußzeile links"), ""),
                               TzpField::Text(ZpTr("Fußzeile Mitte"), ZpTr("Seite <<Seite>> von <<Seiten>>")),
                               TzpField::Text(ZpTr("Fußzeile rechts"), ""),
                               TzpField::Choice(ZpTr("Schriftgröße"), {"7", "8", "9", "10", "11", "12", "14"}, "9"),
                               TzpField::Text(ZpTr("Bates-Präfix (Platzhalter <<Bates>>)"), ""),
                               TzpField::Text(ZpTr("Bates-Startnummer"), "1"),
                               PageRangeField()};
    if (!ZpAsk(ZpTr("Kopf- und Fußzeile"), f)) return;
    TpdfHeaderFooter o = TpdfHeaderFooter::Default();
    // Same order as the first six fields of the dialog; the loop pairs them by index.
    std::string* texts[] = {&o.HeaderLeft, &o.HeaderCenter, &o.HeaderRight, &o.FooterLeft, &o.FooterCenter, &o.FooterRight};
    for (size_t i = 0; i < 6; ++i) *texts[i] = ZpCanonicalPlaceholders(f[i].Value);
    o.FontSize = ZpLayoutNumber(f[6].Value, 9);
    o.BatesPrefix = f[7].Value;
    o.BatesStart = ZpLayoutInteger(f[8].Value, 1);
    o.FileName = BareName(doc.FileName());
    o.Title = doc.Title();
    // Worked out before the change is constructed, so an error in the range comes up with no
    // change begun.
    const std::vector<int32_t> pages = PagesOf(doc, f[9].Value);
    TzpChange change(doc);
    PdfAddHeaderFooter(pdf, o, pages);
  } else if (AName == "watermark") {
    const std::string before = ZpTr("Vor dem Inhalt"), behind = ZpTr("Hinter dem Inhalt");
    std::vector<TzpField> f = {
        TzpField::Text(ZpTr("Text"), ZpTr("ENTWURF")),
        TzpField::Choice(ZpTr("Farbe"), {ZpTr("Grau"), ZpTr("Rot"), ZpTr("Blau"), ZpTr("Schwarz")}, ZpTr("Grau")),
        TzpField::Choice(ZpTr("Deckkraft in Prozent"), {"10", "20", "30", "50", "70", "100"}, "30"),
        TzpField::Choice(ZpTr("Winkel"), {"0", "30", "45", "60", "90"}, "45"),
        TzpField::Choice(ZpTr("Lage"), {before, behind},
                         ZpSettings().GetInt("watermark.behind", 0) == 1 ? behind : before),
        PageRangeField()};
    if (!ZpAsk(ZpTr("Wasserzeichen"), f)) return;
    TpdfWatermark o = TpdfWatermark::Default();
    o.Text = f[0].Value;
    WatermarkColor(f[1].Value, o.Color);
    // The dialog asks in percent, the option takes a fraction: 30 becomes 0.3.
    o.Opacity = ZpLayoutNumber(f[2].Value, 30) / 100;
    o.Angle = ZpLayoutNumber(f[3].Value, 45);
    o.Behind = f[4].Value == behind;
    // Remembered as soon as the dialog is confirmed, so the next watermark dialog proposes the
    // same position even if adding this one fails.
    ZpSettings().SetInt("watermark.behind", o.Behind ? 1 : 0);
    ZpSettings().Save();
    const std::vector<int32_t> pages = PagesOf(doc, f[5].Value);
    TzpChange change(doc);
    PdfAddWatermark(pdf, o, pages);
  } else if (AName == "background") {
    const std::vector<std::string> colours = {ZpTr("Hellgelb"), ZpTr("Hellgrau"), ZpTr("Hellblau"), ZpTr("Hellgrün")};
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Farbe"), colours, colours[0]), PageRangeField()};
    if (!ZpAsk(ZpTr("Hintergrund"), f)) return;
    // Starts as the light yellow of the first choice, which therefore needs no case below.
    double r = 1, g = 1, b = 0.88;
    if (f[0].Value == colours[1])
      r = g = b = 0.94;
    else if (f[0].Value == colours[2])
      r = 0.9, g = 0.95, b = 1;
    else if (f[0].Value == colours[3])
      r = 0.92, g = 1, b = 0.92;
    const std::vector<int32_t> pages = PagesOf(doc, f[1].Value);
    TzpChange change(doc);
    PdfAddBackground(pdf, pages, r, g, b);
  } else if (AName == "labels") {
    const std::vector<std::string> styles = {ZpTr("1, 2, 3"), ZpTr("i, ii, iii"), ZpTr("I, II, III"), ZpTr("a, b, c"),
                                             ZpTr("A, B, C")};
    const std::string replace = ZpTr("Ersetzen"), extend = ZpTr("Ergänzen");
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Ab Seite"), "1"), TzpField::Choice(ZpTr("Art"), styles, styles[0]),
                               TzpField::Text(ZpTr("Präfix"), ""), TzpField::Text(ZpTr("Beginnen mit"), "1"),
                               TzpField::Choice(ZpTr("Bisherige Beschriftungen"), {replace, extend}, extend)};
    if (!ZpAsk(ZpTr("Seitenbeschriftung"), f)) return;
    const int32_t count = pdf->PageCount();
    // From the user's count from 1 to an index from 0, held within the document: with 12 pages,
    // "20" gives 11 and "0" gives 0. The inner max keeps the upper bound from falling below the
    // lower one when there are no pages.
    const int32_t start = std::clamp(ZpLayoutInteger(f[0].Value, 1) - 1, 0, std::max(0, count - 1));
    static const TpdfPageLabelStyle kStyles[] = {plsDecimal, plsLowerRoman, plsUpperRoman, plsLowerLetters,
                                                 plsUpperLetters};
    TpdfPageLabelRange range;
    range.StartPage = start;
    // The labels in styles and the values in kStyles are matched by position, so both lists must
    // keep the same order and length.
    for (size_t i = 0; i < styles.size(); ++i)
      if (f[1].Value == styles[i]) range.Style = kStyles[i];
    range.Prefix = f[2].Value;
    range.StartNumber = std::max(1, ZpLayoutInteger(f[3].Value, 1));
    std::vector<TpdfPageLabelRange> ranges;
    if (f[4].Value == extend && start > 0) ranges.push_back(TpdfPageLabelRange{});
    ranges.push_back(range);
    TzpChange change(doc);
    PdfSetPageLabels(pdf, ranges);
  } else if (AName == "crop") {
    std::vector<TzpField> f = {TzpField::Text(ZpTr("Rand links (mm)"), "10"), TzpField::Text(ZpTr("Rand unten (mm)"), "10"),
                               TzpField::Text(ZpTr("Rand rechts (mm)"), "10"), TzpField::Text(ZpTr("Rand oben (mm)"), "10"),
                               PageRangeField()};
    if (!ZpAsk(ZpTr("Zuschneiden"), f)) return;
    TzpChange change(doc);
    const std::vector<int32_t> pages = PagesOf(doc, f[4].Value);
    double m[4];
    // Millimetres to points, 72 to the inch: 10 mm are about 28.35. The order is left, bottom,
    // right, top, as in the dialog.
    for (size_t i = 0; i < 4; ++i) m[i] = ZpLayoutNumber(f[i].Value, 0) * 72 / 25.4;
    PdfCropPages(pdf, pages, pbCrop, m[0], m[1], m[2], m[3]);
  } else if (AName == "resize") {
    const std::string a4q = ZpTr("A4 quer"), fit = ZpTr("Einpassen");
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Format"), {"A3", "A4", "A5", a4q, "Letter", "Legal"}, "A4"),
                               TzpField::Choice(ZpTr("Inhalt"), {fit, ZpTr("Nicht skalieren")}, fit), PageRangeField()};
    if (!ZpAsk(ZpTr("Seitengröße"), f)) return;
    // Sizes are in points. A4 upright is the starting value and has no case below; A4 landscape is
    // the same pair swapped.
    double w = 595.276, h = 841.89;
    const std::string& s = f[0].Value;
    if (s == "A3")
      w = 841.89, h = 1190.55;
    else if (s == "A5")
      w = 419.53, h = 595.276;
    else if (s == a4q)
      w = 841.89, h = 595.276;
    else if (s == "Letter")
      w = 612, h = 792;
    else if (s == "Legal")
      w = 612, h = 1008;
    TzpChange change(doc);
    const std::vector<int32_t> pages = PagesOf(doc, f[2].Value);
    PdfResizePages(pdf, pages, f[1].Value == fit, w, h);
  } else if (AName == "nup") {
    const std::string yes = ZpTr("Ja");
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Seiten pro Blatt"), {"2", "4", "6", "9", "16"}, "2"),
                               TzpField::Choice(ZpTr("Rahmen"), {yes, ZpTr("Nein")}, ZpTr("Nein"))};
    if (!ZpAsk(ZpTr("Mehrere Seiten pro Blatt"), f)) return;
    // The values for two pages per sheet, which the switch leaves untouched in its default case.
    int32_t cols = 2, rows = 1;
    bool landscape = true;
    // The square grids turn the sheet upright, so its cells keep the proportions of an A4 page;
    // two and six pages stay on a landscape sheet.
    switch (ZpLayoutInteger(f[0].Value, 2)) {
      case 4: cols = 2, rows = 2, landscape = false; break;
      case 6: cols = 3, rows = 2; break;
      case 9: cols = 3, rows = 3, landscape = false; break;
      case 16: cols = 4, rows = 4, landscape = false; break;
      default: break;
    }
    const double w = landscape ? 841.89 : 595.276, h = landscape ? 595.276 : 841.89;
    const std::unique_ptr<TpdfDocument> sheets = PdfNUp(pdf, cols, rows, f[1].Value == yes, w, h, 18);
    const TBytes bytes = sheets->SaveToBytes();
    // "Brief.pdf" with 4 pages per sheet opens as "Brief (4).pdf". As that is not the absolute
    // path of an existing file, OpenBytes leaves the new tab without a file name, and a save
    // cannot land on the source document.
    OpenBytes(ZpTitleWithoutExtension(doc.Title()) + " (" + f[0].Value + ").pdf", bytes, "");
  } else if (AName == "remove") {
    if (!ZpConfirm(ZpTr("Kopf- und Fußzeilen, Wasserzeichen und Hintergründe entfernen, die mit zefPDF hinzugefügt "
                        "wurden?")))
      return;
    TzpChange change(doc);
    // Just these three kinds are taken off; page labels, cropping and page sizes set by the other
    // branches are not part of the set.
    TpdfAdditions all;
    all.Include(paHeaderFooter);
    all.Include(paWatermark);
    all.Include(paBackground);
    ZpInfo(ZpTrFmt("%d Seiten geändert.", {PdfRemoveAdditions(pdf, all)}));
  }
}
