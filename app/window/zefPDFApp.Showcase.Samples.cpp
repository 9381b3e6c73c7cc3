// The showcase's sample documents: the four-page project report and the XRechnung invoice.
// A source of its own outside the unity batches: the PDF writer's text alignments share names
// with the window toolkit's.
#include <limits>
#include <memory>
#include <string>

#include "app/window/zefPDFApp.Showcase.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.DateUtils.h"

namespace {

// ---- The sample project report -------------------------------------------------------------

struct TzpRgb {
  // Components run from 0 to 1, so {1, 1, 1} is white and {0, 0, 0} would be black.
  double R, G, B;
};
const TzpRgb kDarkBlue{0.169, 0.341, 0.604}, kAccent{0, 0.655, 0.882}, kHeading{0.12, 0.14, 0.18},
    kBody{0.22, 0.24, 0.28}, kLabel{0.35, 0.38, 0.43}, kRule{0.85, 0.87, 0.9}, kFoot{0.5, 0.53, 0.58},
    kWhite{1, 1, 1};
// A4 in PDF points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28. The origin is the lower left corner,
// so a larger y is higher on the page.
constexpr double kPageWidth = 595.28, kPageHeight = 841.89;

// Draws on exactly one page. Later drawing covers earlier drawing, so the page functions paint
// backgrounds first and put text on them afterwards.
class TzpReportPainter {
 public:
  // Both faces are looked up in the font set the caller shares between all pages. The painter
  // holds plain pointers and deletes none of them, so AFonts has to outlive it.
  TzpReportPainter(TpdfWriterFonts& AFonts, TpdfPage* APage)
      : FCanvas(&AFonts, APage),
        FRegular(AFonts.System("Helvetica", false, false)),
        FBold(AFonts.System("Helvetica", true, false)) {}
  // Page 1 needs the canvas for its grid lines, and the report writer needs it to finish the page.
  TpdfCanvas& Canvas() { return FCanvas; }
  void Fill(const TzpRgb& C) { FCanvas.SetFillColor(C.R, C.G, C.B); }
  // The order is left, bottom, right, top, so B is the smaller y. The fill colour stays set
  // afterwards.
  void Box(double L, double B, double R, double T, const TzpRgb& C) {
    Fill(C);
    FCanvas.Rectangle(TpdfRect::Create(L, B, R, T), true, false);
  }
  // Sets colour and font on each call, because Box and Paragraph leave their own fill colour
  // behind on the same canvas.
  void Text(double X, double Y, const std::string& S, bool ABold, double ASize, const TzpRgb& C) {
    Fill(C);
    FCanvas.SetFont(ABold ? FBold : FRegular, ASize);
    FCanvas.Text(X, Y, S);
  }
  // A line feed in S starts a new paragraph or list item; the rectangle sets the width available
  // to the lines.
  void Paragraph(double L, double B, double R, double T, const std::string& S) {
    Fill(kBody);
    FCanvas.SetFont(FRegular, 10.5);
    FCanvas.TextBox(TpdfRect::Create(L, B, R, T), S, taLeft, 1.35);
  }
  // Each page function calls this first. The header band reaches from 790 to the page top and the
  // accent strip fills the 4 points below it, sharing the edge at 790. Content keeps between x =
  // 56 and x = 539, which leaves about 56 points on either side, and above the footer rule at y =
  // 50.
  void Frame(int32_t APageNumber, const std::string& ATitle) {
    Box(0, 790, kPageWidth, kPageHeight, kDarkBlue);
    Box(0, 786, kPageWidth, 790, kAccent);
    Text(56, 810, "Kranich Planungsbüro", true, 11, kWhite);
    Text(430, 810, "Projektbericht · Seite " + std::to_string(APageNumber), false, 9, kWhite);
    Text(56, 740, ATitle, true, 22, kHeading);
    FCanvas.SetStrokeColor(kRule.R, kRule.G, kRule.B);
    FCanvas.SetLineWidth(0.6);
    FCanvas.Line(56, 50, 539, 50);
    Text(56, 36, "Beispieldokument mit erfundenen Inhalten · erstellt für die zefPDF-Dokumentation", false, 8, kFoot);
  }

 private:
  TpdfCanvas FCanvas;
  TpdfWriterFont* FRegular;
  TpdfWriterFont* FBold;
};

void ReportPage1(TzpReportPainter& P) {
  P.Frame(1, "Neubau Bürohaus Am Mühlbach");
  P.Text(56, 715, "Quartalsbericht 3/2026 · Stand 30. September 2026", true, 12, kDarkBlue);
  P.Paragraph(56, 560, 539, 700,
              "Der Rohbau ist seit Juli abgeschlossen; die Arbeiten an der Fassade und an der technischen "
              "Gebäudeausrüstung laufen im Plan. Das Dach ist dicht, die Fenster der Geschosse eins bis drei sind "
              "eingesetzt, und der Innenausbau kann wie vorgesehen im November beginnen.\n"
              "Die Kosten liegen mit 4,2 Mio. € knapp unter dem anteiligen Budget. Die Photovoltaik auf dem Dach "
              "und die Wärmepumpen decken nach der aktuellen Planung 92 % des Energiebedarfs des Gebäudes.");
  const char* values[] = {"68 %", "4,2 Mio. €", "92 %"};
  const char* labels[] = {"Baufortschritt gesamt", "Kosten bis September", "Energiedeckung (Plan)"};
  // The cards are 150 wide and start 165 apart, which leaves gaps of 15; the last one ends at 386
  // + 150 = 536, inside the right margin.
  const double xs[] = {56, 221, 386};
  for (int i = 0; i < 3; ++i) {
    P.Box(xs[i], 460, xs[i] + 150, 540, {0.94, 0.96, 0.99});
    // Painted after the card so that it covers the card's top 4 points, 536 to 540.
    P.Box(xs[i], 536, xs[i] + 150, 540, kAccent);
    P.Text(xs[i] + 14, 495, values[i], true, 24, kDarkBlue);
    P.Text(xs[i] + 14, 474, labels[i], false, 9, kLabel);
  }
  P.Text(56, 420, "Baufortschritt je Monat in Prozent der Planung", true, 12, kHeading);
  TpdfCanvas& c = P.Canvas();
  c.SetStrokeColor(kRule.R, kRule.G, kRule.B);
  c.SetLineWidth(0.6);
  // The lowest line, y = 180, is also the foot of the bars below; moving one means moving the
  // other.
  for (double y : {180.0, 230.0, 280.0, 330.0, 380.0}) c.Line(56, y, 539, y);
  const char* months[] = {"Apr", "Mai", "Jun", "Jul", "Aug", "Sep"};
  const int bars[] = {62, 74, 58, 81, 69, 88};
  for (int i = 0; i < 6; ++i) {
    // 2.2 points per percent: September's 88 gives h = 193.6, so the bar ends at 373.6, just under
    // the top grid line at 380. A value of 100 would reach 400 and still clear the heading at 420.
    // The last bar starts at 80 + 76 * 5 = 460 and ends at 500.
    const double x = 80 + 76 * i, h = 2.2 * bars[i];
    P.Box(x, 180, x + 40, 180 + h, i == 5 ? kAccent : kDarkBlue);
    P.Text(x + 8, 164, months[i], false, 9, kLabel);
    P.Text(x + 8, 186 + h, std::to_string(bars[i]), true, 9, kHeading);
  }
  P.Paragraph(56, 70, 539, 140,
              "Im Juni blieb der Fortschritt hinter dem Plan zurück, weil die Fassadenelemente drei Wochen später "
              "geliefert wurden; der Rückstand ist seit August aufgeholt.");
}

void ReportPage2(TzpReportPainter& P) {
  P.Frame(2, "Termine und Meilensteine");
  P.Box(56, 680, 539, 704, kDarkBlue);
  P.Text(64, 688, "Meilenstein", true, 10, kWhite);
  P.Text(300, 688, "Geplant", true, 10, kWhite);
  P.Text(390, 688, "Status", true, 10, kWhite);
  const char* rows[][3] = {{"Baugenehmigung", "02/2025", "erledigt"},
                           {"Erdarbeiten und Gründung", "06/2025", "erledigt"},
                           {"Rohbau", "07/2026", "erledigt"},
                           {"Fassade", "10/2026", "läuft – im Plan"},
                           {"Technische Gebäudeausrüstung", "12/2026", "läuft – im Plan"},
                           {"Innenausbau", "03/2027", "beginnt 11/2026"},
                           {"Außenanlagen", "04/2027", "geplant"},
                           {"Übergabe an die Nutzer", "05/2027", "geplant"}};
  // The bound has to match the number of rows. Row 0 spans 652 to 680 and so touches the table
  // head; each further row lies 28 lower, which puts row 7 at 456 to 484, above the paragraph that
  // starts at 410.
  for (int i = 0; i < 8; ++i) {
    // Only odd rows get a tint, painted before their text so that it does not cover it.
    if (i % 2 == 1) P.Box(56, 652 - 28 * i, 539, 680 - 28 * i, {0.96, 0.97, 0.99});
    const double y = 662 - 28 * i;
    P.Text(64, y, rows[i][0], false, 10, kBody);
    P.Text(300, y, rows[i][1], false, 10, kBody);
    P.Text(390, y, rows[i][2], false, 10, kBody);
  }
  P.Paragraph(56, 300, 539, 410,
              "Alle Meilensteine bis zum Rohbau wurden termingerecht erreicht. Ein Risiko für die Übergabe im Mai "
              "2027 bleibt die Lieferung der Lüftungsgeräte, deren Hersteller eine Verzögerung von bis zu sechs "
              "Wochen angekündigt hat; ein zweiter Lieferant ist angefragt.");
}

void ReportPage3(TzpReportPainter& P) {
  P.Frame(3, "Kosten und Budget");
  P.Paragraph(56, 600, 539, 710,
              "Bis Ende September sind 4,2 Mio. € abgerechnet. Rohbau und Fassade sind vollständig vergeben; bei der "
              "Haustechnik stehen zwei Nachträge zur Prüfung an. Die Reserve für Unvorhergesehenes ist zu einem "
              "Drittel in Anspruch genommen.");
  const char* labels[] = {"Rohbau", "Fassade", "Haustechnik", "Innenausbau"};
  const double shares[] = {1.0, 0.72, 0.48, 0.05};
  // The full track is 539 - 170 = 369 points wide, and the share scales that width: 0.48 gives
  // 177.12, so the dark bar ends at 347.12. A share above 1 would run past the right margin. The
  // pale track comes first because the dark bar lies on it.
  for (int i = 0; i < 4; ++i) {
    const double base = 560 - 40 * i;
    P.Text(56, base, labels[i], false, 10, kBody);
    P.Box(170, 552 - 40 * i, 539, 570 - 40 * i, {0.92, 0.94, 0.97});
    P.Box(170, 552 - 40 * i, 170 + 369 * shares[i], 570 - 40 * i, kDarkBlue);
  }
}

void ReportPage4(TzpReportPainter& P) {
  P.Frame(4, "Offene Punkte");
  P.Paragraph(56, 420, 539, 710,
              "1. Nachtrag Haustechnik (Lüftung im Erdgeschoss) prüfen und entscheiden.\n"
              "2. Zweiten Lieferanten für die Lüftungsgeräte beauftragen, falls die Verzögerung bestätigt wird.\n"
              "3. Farbkonzept der Flure mit den künftigen Nutzern abstimmen.\n"
              "4. Energiebilanz im Lenkungskreis im Oktober vorstellen.\n"
              "5. Termin für die Begehung mit der Bauaufsicht im November festlegen.");
}

// The time parts are all zero, so the result is a plain day. The success flag is not passed on;
// the callers give fixed calendar dates.
TDate SampleDay(int32_t AYear, int32_t AMonth, int32_t ADay) {
  TDateTime d = 0;
  TryEncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, 0, d);
  return d;
}

}  // namespace

void ZpShowcaseWriteReport(const std::string& AFileName) {
  auto doc = TpdfDocument::Create();
  // One font set serves all four pages, which is why it is created outside the loop and finished
  // only after it.
  TpdfWriterFonts fonts;
  using TPagePainter = void (*)(TzpReportPainter&);
  // The position in this table is the page index. The loop bounds and the bookmark titles further
  // down rely on the same four entries in the same order.
  const TPagePainter pages[] = {ReportPage1, ReportPage2, ReportPage3, ReportPage4};
  for (int i = 0; i < 4; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect::Create(0, 0, kPageWidth, kPageHeight));
    TzpReportPainter painter(fonts, page);
    pages[i](painter);
    // Closes this page's drawing before the painter goes out of scope at the end of the iteration.
    painter.Canvas().Finish();
  }
  // Has to follow the last page, since each page still draws with these fonts, and precede saving.
  fonts.Finish();
  // The root is only a container with an empty title and page -1; its children are the visible
  // bookmarks.
  TpdfOutlineItem root("", -1);
  const char* marks[] = {"Überblick und Kennzahlen", "Termine und Meilensteine", "Kosten und Budget", "Offene Punkte"};
  for (int i = 0; i < 4; ++i) root.Add(marks[i], i, std::numeric_limits<double>::quiet_NaN());
  PdfWriteOutline(doc.get(), &root);
  doc->SaveToFile(AFileName);
}

// Builds the invoice in memory only. Callers get a fresh object each time and own it, so one scene
// cannot alter the data of another.
std::unique_ptr<TeiInvoice> ZpShowcaseInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  inv->GuidelineId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  inv->BusinessProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  inv->Id = "RE-2026-10418";
  inv->IssueDate = SampleDay(2026, 10, 9);
  // 380 is the UN/EDIFACT code for a commercial invoice.
  inv->TypeCode = "380";
  inv->CurrencyCode = "EUR";
  // 9 October plus 30 days is 8 November, in step with the payment terms text; change the dates
  // and the text together.
  inv->DueDate = SampleDay(2026, 11, 8);
  inv->ActualDeliveryDate = SampleDay(2026, 10, 2);
  // The same routing number serves as the buyer's electronic address below, where scheme 0204
  // marks it as a Leitweg-ID; "EM" marks the seller's address as e-mail.
  inv->BuyerReference = "04011000-12345-34";
  inv->PaymentTermsText = "Zahlbar innerhalb von 30 Tagen ohne Abzug.";

  inv->Seller = std::make_unique<TeiParty>();
  inv->Seller->Name = "Lerche Büromöbel GmbH";
  inv->Seller->VatId = "DE123456789";
  inv->Seller->ElectronicAddress = TeiId::Create("rechnung@lerche-bueromoebel.example", "EM");
  inv->Seller->Address = std::make_unique<TeiAddress>();
  *inv->Seller->Address = TeiAddress{"Industriestraße 12", "", "", "Musterstadt", "12345", "", "DE"};
  inv->Seller->Contact = std::make_unique<TeiContact>();
  *inv->Seller->Contact = TeiContact{"Jana Teich", "+49 123 456789", "jana.teich@lerche-bueromoebel.example"};

  inv->Buyer = std::make_unique<TeiParty>();
  inv->Buyer->Name = "Beispielstadt – Amt für Gebäudewirtschaft";
  inv->Buyer->ElectronicAddress = TeiId::Create("04011000-12345-34", "0204");
  inv->Buyer->Address = std::make_unique<TeiAddress>();
  *inv->Buyer->Address = TeiAddress{"Rathausplatz 1", "", "", "Beispielstadt", "54321", "", "DE"};

  inv->Payment = std::make_unique<TeiPayment>();
  // 58 is the code for a SEPA credit transfer, so the payment has to carry an account, added in
  // the next statement.
  inv->Payment->MeansCode = "58";
  inv->Payment->CreditTransfers.push_back({"DE02120300000000202051", "Lerche Büromöbel GmbH", ""});

  // Prices are text so that they are parsed straight into decimals without a detour through binary
  // floating point. C62 is the unit code for a piece, HUR for an hour.
  struct {
    int Quantity;
    const char* Unit;
    const char* Price;
    const char* Name;
  } const lines[] = {{12, "C62", "489.00", "Schreibtisch höhenverstellbar, 160 × 80 cm"},
                     {12, "C62", "329.00", "Bürodrehstuhl ergonomisch"},
                     {12, "C62", "149.00", "Rollcontainer mit drei Schubladen"},
                     {6, "HUR", "68.00", "Montage und Einweisung"}};
  int n = 0;
  for (const auto& l : lines) {
    auto line = std::make_unique<TeiInvoiceLine>();
    // Incremented before use, so the line ids run from 1 to 4.
    line->Id = std::to_string(++n);
    line->Quantity = TeiDecimal::FromInt(l.Quantity);
    line->UnitCode = l.Unit;
    line->NetPrice = TeiDecimal::Parse(l.Price);
    line->VatCategory = "S";
    line->VatRate = TeiDecimal::Parse("19");
    line->ItemName = l.Name;
    inv->Lines().push_back(std::move(line));
  }
  // Runs after the last line is in, as no total is set by hand. For checking: 5868 + 3948 + 1788 +
  // 408 = 12012.00 net, plus 19 % VAT of 2282.28 makes 14294.28.
  inv->Calculate();
  return inv;
}

