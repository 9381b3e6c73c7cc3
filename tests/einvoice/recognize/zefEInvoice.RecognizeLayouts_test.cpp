// Whole recognitions of invoice pages in layouts of other makers, built in code: one-line
// headings with number and date, number labels of the buyer's block, totals by their labels or in
// a table of several columns, quantities written with their unit, party blocks of real letters and
// line-item tables with two-line headers and sub-lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace RecognizeLayouts_test {

using zef::test::TLayoutBuilder;

// German: the heading carries number and date, the buyer's window a customer "Nummer", the
// quantity cell its unit, and the totals sit in a box with the largest figure above the total.
void GermanHeading(TLayoutBuilder& B) {
  B.Add("Holzbau Keller GmbH", 50, 790, 16, true);
  B.Add("Sägewerkstraße 4 · 79100 Freiburg", 50, 772, 9);
  // The sender's line over the window in tiny type. It stands in the addressee's column and
  // repeats the seller, so it must not become the buyer's name.
  B.Add("Holzbau Keller GmbH · Sägewerkstraße 4 · 79100 Freiburg", 50, 700, 7);
  B.Add("Gasthaus Linde", 50, 686, 10);
  // A customer number behind the bare word "Nummer", between name and street. It must neither
  // break up the address nor win against 471102 in the heading.
  B.Add("Nummer: GE2020211", 50, 672, 10);
  B.Add("Marktplatz 3", 50, 658, 10);
  B.Add("79098 Freiburg", 50, 644, 10);
  B.Add("Handelsrechnung Nr. 471102 vom 05.03.2018", 50, 560, 14, true);
  B.Add("Pos.", 50, 520, 10).Add("Bezeichnung", 90, 520, 10).Add("Menge", 300, 520, 10);
  B.Add("Einzelpreis", 380, 520, 10).Add("Betrag", 500, 520, 10);
  // Quantity and unit share one cell, and the unit has to be split off: 20 times 9.90 is 198.00.
  B.Add("1", 50, 505, 10).Add("Trennblätter A4", 90, 505, 10).Add("20 Stk.", 300, 505, 10);
  B.Add("9,90", 390, 505, 10).Add("198,00", 505, 505, 10);
  B.Add("2", 50, 491, 10).Add("Ordner breit", 90, 491, 10).Add("5 Stk.", 300, 491, 10);
  B.Add("3,50", 390, 491, 10).Add("17,50", 510, 491, 10);
  // The figures agree with each other: 198.00 + 17.50 = 215.50, 19 % of it is 40.95, together
  // 256.45.
  B.Add("Nettobetrag", 350, 450, 10).Add("215,50", 505, 450, 10);
  B.Add("USt 19 %", 350, 436, 10).Add("40,95", 510, 436, 10);
  B.Add("Gesamtbetrag", 350, 422, 10, true).Add("256,45", 505, 422, 10, true);
  B.Add("Steuernummer 06/123/45678 · USt-IdNr. DE811209378", 50, 80, 8);
}

// French: "Facture n° … du …", and the amount to pay below a larger gross total (a deposit paid).
void FrenchBalance(TLayoutBuilder& B) {
  B.Add("Atelier Morel SARL", 50, 790, 16, true);
  B.Add("12 rue des Tanneurs · 67000 Strasbourg", 50, 772, 9);
  B.Add("Librairie Vautrin", 330, 700, 10);
  B.Add("8 place Kléber", 330, 686, 10);
  B.Add("67000 Strasbourg", 330, 672, 10);
  // Number and date stand in one heading, joined by "du". The date can only be read day first, as
  // there is no month 14.
  B.Add("Facture n° F-2024-117 du 14/06/2024", 50, 600, 14, true);
  B.Add("Désignation", 50, 560, 10).Add("Qté", 300, 560, 10).Add("Prix unitaire", 370, 560, 10);
  B.Add("Montant HT", 490, 560, 10);
  // 25 times 19.00 is 475.00. The next row has the same quantity at 3.00, which brings the net
  // total to 550.00.
  B.Add("Reliure cuir", 50, 545, 10).Add("25", 305, 545, 10).Add("19,00", 385, 545, 10).Add("475,00", 500, 545, 10);
  B.Add("Dorure titre", 50, 531, 10).Add("25", 305, 531, 10).Add("3,00", 390, 531, 10).Add("75,00", 505, 531, 10);
  B.Add("Total HT", 350, 490, 10).Add("550,00", 500, 490, 10);
  B.Add("TVA 20 %", 350, 476, 10).Add("110,00", 500, 476, 10);
  B.Add("Total TTC", 350, 462, 10).Add("660,00", 500, 462, 10);
  // The deposit is what sets the two totals apart: 660.00 less 276.25 leaves 383.75, and that is
  // the payable amount although the gross is larger.
  B.Add("Acompte versé", 350, 448, 10).Add("276,25", 500, 448, 10);
  B.Add("Solde à payer", 350, 434, 10, true).Add("383,75", 500, 434, 10, true);
  // Registration and VAT numbers at the foot are long runs of digits that compete with the invoice
  // number.
  B.Add("SIRET 123 456 789 00012 · TVA intracommunautaire FR40123456824", 50, 80, 8);
}

// English: "Invoice No." in a label table on the right, "Amount due" under the totals.
void EnglishTable(TLayoutBuilder& B) {
  B.Add("Northwind Tools Ltd", 50, 790, 16, true);
  B.Add("14 Mill Lane, Leeds LS1 4AB", 50, 772, 9);
  B.Add("Invoice", 50, 720, 18, true);
  // Labels and values are separate texts in two columns, so a value has to be found to the right
  // of its label. "Customer No." two rows further down has the same shape and must not supply the
  // number.
  B.Add("Invoice No.", 350, 700, 10).Add("INV-20931", 450, 700, 10);
  // Both parts could be a month. Nothing on the page points to month first, so 7 March is
  // expected.
  B.Add("Invoice Date", 350, 686, 10).Add("07/03/2024", 450, 686, 10);
  B.Add("Customer No.", 350, 672, 10).Add("C-5521", 450, 672, 10);
  // Shares its height with "Invoice No." on the right. The buyer's address therefore has to be
  // read down its own column and not across the page.
  B.Add("Bill to:", 50, 700, 10, true);
  B.Add("Harbour Cafe", 50, 686, 10);
  B.Add("2 Quay Street", 50, 672, 10);
  B.Add("Hull HU1 1AA", 50, 658, 10);
  B.Add("Description", 50, 600, 10).Add("Qty", 300, 600, 10).Add("Unit price", 370, 600, 10);
  B.Add("Amount", 500, 600, 10);
  // 2 times 340.00 is 680.00; with 136.00 VAT that makes the 816.00 due.
  B.Add("Espresso grinder", 50, 585, 10).Add("2", 305, 585, 10).Add("340.00", 380, 585, 10);
  B.Add("680.00", 500, 585, 10);
  B.Add("Subtotal", 350, 540, 10).Add("680.00", 500, 540, 10);
  B.Add("VAT 20%", 350, 526, 10).Add("136.00", 500, 526, 10);
  B.Add("Amount due", 350, 512, 10, true).Add("816.00", 500, 512, 10, true);
  B.Add("VAT Reg. No. GB123456789", 50, 80, 8);
}

// German totals as a table: a row of labels over a row per VAT rate and a row of their sums.
void GermanTotalsTable(TLayoutBuilder& B) {
  B.Add("Getränke Vogt KG", 50, 790, 16, true);
  B.Add("Brunnenweg 7 · 34117 Kassel", 50, 772, 9);
  // The sender's line again stands directly over the addressee and names the seller, not the
  // buyer.
  B.Add("Getränke Vogt KG · Brunnenweg 7 · 34117 Kassel", 50, 700, 7);
  B.Add("Kiosk am Park", 50, 686, 10);
  B.Add("Parkallee 2", 50, 672, 10);
  B.Add("34119 Kassel", 50, 658, 10);
  B.Add("Rechnung", 50, 600, 14, true);
  B.Add("Beleg-Nr: RK-2207", 350, 600, 10);
  B.Add("Beleg-Datum: 16.09.2013", 350, 586, 10);
  B.Add("Artikel", 50, 540, 10).Add("Menge", 250, 540, 10).Add("Preis", 330, 540, 10).Add("Betrag", 480, 540, 10);
  // The unit shares the cell with the quantity: 12 times 1.25 is 15.00, and 2 times 14.50 is
  // 29.00.
  B.Add("Apfelsaft 1 l", 50, 525, 10).Add("12 Fl.", 250, 525, 10).Add("1,25", 335, 525, 10);
  B.Add("15,00", 485, 525, 10);
  B.Add("Bier Kasten", 50, 511, 10).Add("2 Kst.", 250, 511, 10).Add("14,50", 330, 511, 10);
  B.Add("29,00", 485, 511, 10);
  B.Add("Warenwert", 150, 470, 9).Add("Nettobetrag", 250, 470, 9).Add("MwSt-Betrag", 340, 470, 9);
  B.Add("MwSt-%", 420, 470, 9).Add("Endbetrag", 480, 470, 9);
  // One row per VAT rate: 15.00 at 7 % gives 1.05 and 16.05. The next row, at 19 %, adds 5.51 to
  // 29.00 and comes to 34.51.
  B.Add("15,00", 155, 456, 9).Add("15,00", 255, 456, 9).Add("1,05", 350, 456, 9).Add("7,0", 425, 456, 9);
  B.Add("16,05", 485, 456, 9);
  B.Add("29,00", 155, 442, 9).Add("29,00", 255, 442, 9).Add("5,51", 350, 442, 9).Add("19,0", 425, 442, 9);
  B.Add("34,51", 485, 442, 9);
  // The row of sums has no label of its own, and the currency stands in the rate column. It is
  // known by its figures: 15.00 + 29.00 = 44.00, 1.05 + 5.51 = 6.56 and 16.05 + 34.51 = 50.56.
  B.Add("44,00", 155, 428, 9).Add("44,00", 255, 428, 9).Add("6,56", 350, 428, 9).Add("EUR", 425, 428, 9);
  B.Add("50,56", 485, 428, 9);
  // A footer right below, with a number under a label's column.
  B.Add("Getränke Vogt KG", 50, 414, 9).Add("HRB Nr.", 270, 414, 9).Add("372876", 345, 414, 9);
  B.Add("USt-IdNr.: DE136695976", 50, 80, 8);
}

// The expected texts are in normal form: dates as year-month-day, decimals with a point and
// without trailing zeros, so a printed 9,90 is compared as "9.9".
struct TCase {
  const char* Name;
  std::function<void(TLayoutBuilder&)> Page;
  const char *Number, *IssueDate, *Payable, *Seller, *Buyer, *FirstQuantity, *FirstPrice;
};

TEST(RecognizeLayouts, HeadingsPartiesTotalsAndQuantities) {
  const TCase cases[] = {
      {"de", GermanHeading, "471102", "2018-03-05", "256.45", "Holzbau Keller GmbH", "Gasthaus Linde", "20", "9.9"},
      {"fr", FrenchBalance, "F-2024-117", "2024-06-14", "383.75", "Atelier Morel SARL", "Librairie Vautrin", "25",
       "19"},
      {"de-table", GermanTotalsTable, "RK-2207", "2013-09-16", "50.56", "Getränke Vogt KG", "Kiosk am Park", "12",
       "1.25"},
      {"en", EnglishTable, "INV-20931", "2024-03-07", "816", "Northwind Tools Ltd", "Harbour Cafe", "2", "340"},
  };
  for (const TCase& c : cases) {
    // Adds the name of the layout to a failure message; without it the shared checks would not
    // tell which page went wrong.
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    c.Page(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), c.Number);
    EXPECT_EQ(inv->Get(fkIssueDate), c.IssueDate);
    EXPECT_EQ(inv->Get(fkPayable), c.Payable);
    EXPECT_EQ(inv->Get(fkSellerName), c.Seller);
    EXPECT_EQ(inv->Get(fkBuyerName), c.Buyer);
    // Has to stop the test rather than only report, because the checks after it read the first
    // line.
    ASSERT_FALSE(inv->Lines().empty());
    EXPECT_EQ(inv->Lines()[0]->Fields[lkQuantity].Decimal().ToString(), c.FirstQuantity);
    EXPECT_EQ(inv->Lines()[0]->Fields[lkUnitPrice].Decimal().ToString(), c.FirstPrice);
  }
}

// The table header on two lines, the lower completing the upper ("Preis/" over "Einheit"), and a
// quantity column headed only in the upper line.
void TwoLineHeader(TLayoutBuilder& B) {
  // The upper header line stands 9 units over the lower. "Menge" has nothing below it, and its
  // neighbour "Meng.-" begins alike but is the first half of the unit column.
  B.Add("Unsere", 60, 560, 7).Add("Menge", 306, 560, 7).Add("Meng.-", 335, 560, 7).Add("Preis/", 424, 560, 7);
  B.Add("Pos", 46, 551, 7).Add("Art.Nr.", 60, 551, 7).Add("Artikelbeschreibung", 187, 551, 7);
  B.Add("einheit", 335, 551, 7).Add("Einheit", 421, 551, 7).Add("Entgelt", 522, 551, 7).Add("USt. %", 552, 551, 7);
  // The figures confirm the columns: 20 times 9.90 is 198.00, and in the second row 50 times 5.50
  // is 275.00.
  B.Add("1", 50, 535).Add("TB100A4", 60, 535).Add("Trennblätter A4", 187, 535).Add("20", 306, 535);
  B.Add("Stk.", 335, 535).Add("9,90", 423, 535).Add("198,00", 512, 535).Add("19", 562, 535);
  // Stands 13 units under the first row and holds a long number, but fills only the description
  // column, so it is no item.
  B.Add("GTIN: 4012345001235", 187, 522);
  B.Add("2", 50, 505).Add("ARNR2", 60, 505).Add("Joghurt Banane", 187, 505).Add("50", 306, 505);
  B.Add("Stk.", 335, 505).Add("5,50", 423, 505).Add("275,00", 512, 505).Add("7", 568, 505);
  B.Add("Rechnungssumme Netto", 60, 470).Add("473,00", 512, 470);
}

// Lines below an item that carry a discount per piece or a gross price are part of the item; a
// GLN or GTIN well below the table is no quantity or price.
void SubLines(TLayoutBuilder& B) {
  B.Add("Art.-Nr.", 40, 560, 8).Add("Bezeichnung", 112, 560, 8).Add("Menge", 242, 560, 8);
  B.Add("Preis", 347, 560, 8).Add("Betrag", 525, 560, 8);
  // The article number is itself thirteen digits long and must not be mistaken for a figure of the
  // row.
  B.Add("4123456000021", 40, 540, 8).Add("Gelierzucker", 112, 540, 8).Add("50 Stk.", 242, 540, 8);
  B.Add("1,4500", 357, 540, 8).Add("72,50", 540, 540, 8);
  // The two lines below explain the price: 50 pieces at the gross 1.50 are 75.00, less 2.50 leaves
  // 72.50, which is 50 times 1.45. The row's own 1.45 is the price to keep, not the gross one.
  B.Add("Artikelrabatt 1: 2,00%", 112, 531, 8).Add("Rabatt: -0,03 €/Stk.", 319, 531, 8);
  B.Add("Bruttopreis: 1,5000 €", 112, 522, 8).Add("Artikelgesamtrabatt: -2,50 €", 237, 522, 8);
  B.Add("4123456000038", 40, 505, 8).Add("Mischpalette", 112, 505, 8).Add("2 Stk.", 242, 505, 8);
  // The same arithmetic again: 2 times 30.00 less 1.80 is 58.20, or 2 times 29.10.
  B.Add("29,1000", 357, 505, 8).Add("58,20", 540, 505, 8);
  B.Add("Bruttopreis: 30,0000 €", 112, 496, 8).Add("Artikelgesamtrabatt: -1,80 €", 237, 496, 8);
  // This number stands in the price column, and the one in the next line in the quantity column.
  // Only their distance from the rows and the missing other cells tell them from item figures.
  B.Add("Leergut: EAN", 112, 470, 8).Add("4000001234561", 347, 470, 8);
  B.Add("Hersteller: GLN", 112, 440, 8).Add("4333741002207", 242, 440, 8);
}

// A description printed up to the quantity, and a discount line of its own below the item: the
// amount beside quantity times price is before the discount.
void DiscountLine(TLayoutBuilder& B) {
  B.Add("Pos", 50, 560).Add("Artikelbeschreibung", 90, 560).Add("Menge", 293, 560).Add("Einheit", 324, 560);
  B.Add("Preis", 410, 560).Add("Entgelt", 520, 560);
  // The long description pushes the quantity to x 250, left of its heading at 293, so the
  // heading's position alone would miss it. 3.00 times 4.00 equals the 12.00 at the right.
  B.Add("1", 50, 540).Add("Kunstrasen grün 3m breit, Rolle", 90, 540).Add("3,00", 250, 540).Add("m²", 324, 540);
  B.Add("4,00", 410, 540).Add("12,00", 520, 540);
  // The discount reduces the item's amount: 12.00 less 2.00 gives the expected 10, while quantity
  // and price stay as printed.
  B.Add("abzgl.", 353, 526).Add("16,7% Rabatt", 400, 526).Add("-2,00", 522, 526);
  // Here the unit is printed with the quantity although it has a column of its own; the kilogram
  // must end up in the unit field.
  B.Add("2", 50, 508).Add("Schweinesteak", 90, 508).Add("5,000 kg", 293, 508).Add("5,50", 410, 508);
  B.Add("27,50", 520, 508);
  // 37.50 is 10.00 + 27.50, so the subtotal agrees with the amount after the discount.
  B.Add("Zwischensumme", 90, 480).Add("37,50", 520, 480);
}

// No quantity heading: the column whose values times the unit price give the amount.
void QuantityByProduct(TLayoutBuilder& B) {
  // The first column is headed like a row number, but it holds the quantities.
  B.Add("#", 60, 560, 12).Add("Produkt", 120, 560, 12).Add("USt", 291, 560, 12);
  B.Add("Einzelpreis", 346, 560, 12).Add("Summe", 421, 560, 12);
  B.Add("1,00", 60, 535, 12).Add("Gestaltung", 120, 535, 12).Add("7%", 291, 535, 12);
  B.Add("160,00 €", 346, 535, 12).Add("160,00 €", 421, 535, 12);
  // Only the product settles it: 400 times 0.79 is 316.00. In the first row 1 times 160.00 would
  // fit a row number just as well.
  B.Add("400,00", 60, 515, 12).Add("Luftballon", 120, 515, 12).Add("19%", 291, 515, 12);
  B.Add("0,79 €", 346, 515, 12).Add("316,00 €", 421, 515, 12);
  B.Add("Summe netto: 476,00 €", 57, 480, 12);
}

// A label over the buyer's window that follows the seller's identifier line in the same column.
void LabelInTheWindow(TLayoutBuilder& B) {
  // The small labels start at x 39, left of the text they head at 51. They name the role of the
  // block below and are no part of its address.
  B.Add("Rechnungsersteller", 39, 797, 6.5);
  B.Add("Lieferant GmbH", 51, 780, 10.5).Add("RECHNUNG", 353, 766, 10.5);
  B.Add("Lieferantenstraße 20", 51, 766, 10.5);
  B.Add("80333 München", 51, 752, 10.5).Add("Rechnungsnummer", 353, 752, 10.5).Add("471102", 541, 752, 10.5);
  B.Add("Deutschland", 51, 738, 10.5).Add("Rechnungsdatum", 353, 738, 10.5).Add("05.06.2013", 524, 738, 10.5);
  // Ends the seller's block. The buyer's label follows 14 units lower in the same column, so
  // seller and buyer must be parted here although the gap is small.
  B.Add("GLN: 4000001123452", 51, 710, 6.5);
  B.Add("Rechnungsempfänger", 39, 696, 6.5);
  B.Add("Kunden AG Mitte", 51, 682, 10.5);
  B.Add("Hans Muster", 51, 668, 10.5);
  B.Add("Kundenstraße 15", 51, 654, 10.5);
  B.Add("69876 Frankfurt", 51, 640, 10.5);
  // A total without any table above it; the expected count of item lines is 0.
  B.Add("Gesamtbetrag", 350, 500).Add("119,00", 500, 500);
}

// One column down the page: the sender's two lines over the window, the addressee with a
// salutation line, the agent's office, then the letter, whose text names an address and holds
// the one item above its totals.
void InsuranceColumn(TLayoutBuilder& B) {
  // Empty strings stand for blank lines. They print nothing but still move y down, which makes the
  // gaps that part the sender, the addressee and the agent's office.
  const char* const lines[] = {"MVM Musterhafter", "Versicherungsverein Musterstadt a.G.", "", "Herrn", "Max Mustermann",
                               "Musterstr. 11", "12346 Bad Musterhausen", "", "Versicherungsbüro", "Muster",
                               "Musterstr. 12", "12345 Musterstadt", "Tel.: 0123/45678", "", "Beitragsrechnung", "",
                               "Sehr geehrter Herr Mustermann,", "zu Ihrer Wohngebäudeversicherung berechnen wir:",
                               "Versicherungsort: Muster Str. 11, 12345 Bad Musterhausen", "",
                               "Vereinbarter Versicherungsschutz:", "", "Wohngebäudeversicherung",
                               "- Feuerversicherung - Teil A § 2", "- Leitungswasserversicherung - Teil A § 3",
                               "- Sturmversicherung - Teil A § 4", "Gesamtbeitrag", "Versicherungsteuer 19 %",
                               "Rechnungsbetrag", "", "Bankverbindung: IBAN DE75123456780000001234, BIC WELADED1MST"};
  double y = 762;
  for (const std::string l : lines) {
    // A blank entry adds no text at all, so the recogniser sees a gap and not an empty line.
    if (!l.empty()) B.Add(l, 71, y);
    // Compares the whole line, so the sentence that merely mentions the insurance gets no amount.
    // The item and the sum both show 1,000.00; with 190.00 tax they lead to 1,190.00.
    if (l == "Wohngebäudeversicherung" || l == "Gesamtbeitrag") B.Add("1.000,00 €", 422, y);
    // Starts further right than the other amounts because the text is shorter, which keeps the
    // figures roughly aligned at their right edge.
    if (l == "Versicherungsteuer 19 %") B.Add("190,00 €", 431, y);
    if (l == "Rechnungsbetrag") B.Add("1.190,00 €", 422, y);
    y -= 11.5;
  }
}

TEST(RecognizeLayouts, PartiesOfRealLetterLayouts) {
  // Only the parties and the number of items are compared. For the letter the salutation line is
  // expected as part of the buyer's name, and its item count of 1 shows that the lines of cover
  // and the totals were not taken for items.
  const struct {
    const char* Name;
    std::function<void(TLayoutBuilder&)> Page;
    const char *Seller, *Buyer;
    size_t Lines;
  } cases[] = {
      {"label in the window", LabelInTheWindow, "Lieferant GmbH", "Kunden AG Mitte", 0},
      {"insurance column", InsuranceColumn, "MVM Musterhafter", "Herrn Max Mustermann", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    c.Page(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkSellerName), c.Seller);
    EXPECT_EQ(inv->Get(fkBuyerName), c.Buyer);
    EXPECT_EQ(inv->Lines().size(), c.Lines);
  }
}

// Rows close together that are no sub-lines: items without an amount column, and a credit
// note's negative amount alone below a negative item.
void CloseRows(TLayoutBuilder& B) {
  // The header has no amount column, so quantity and price are all a row can offer; the expected
  // amounts are empty and are not worked out from the two.
  B.Add("Bezeichnung", 50, 560).Add("Menge", 300, 560).Add("Einzelpreis", 400, 560);
  B.Add("Beratung", 50, 545).Add("2", 305, 545).Add("50,00", 410, 545);
  // Only 12 units below the row before, as close as a sub-line might be. Its own quantity and
  // price make it an item.
  B.Add("Reise", 50, 533).Add("1", 305, 533).Add("80,00", 410, 533);
}
void CreditNote(TLayoutBuilder& B) {
  B.Add("Bezeichnung", 50, 560).Add("Menge", 300, 560).Add("Preis", 400, 560).Add("Betrag", 500, 560);
  // Quantity and amount are both negative, -2 times 5.00 being -10.00, and the line keeps the
  // signs: no heading on this page calls it a credit note.
  B.Add("Rücknahme Ordner", 50, 545).Add("-2", 305, 545).Add("5,00", 410, 545).Add("-10,00", 500, 545);
  // A lone amount under an item could pass for a discount on it. It is expected as an item with
  // quantity 1 and the amount as its price, and -10.00 - 3.00 matches the total of -13.00.
  B.Add("Pfand", 50, 533).Add("-3,00", 505, 533);
  B.Add("Gesamtbetrag", 350, 500).Add("-13,00", 500, 500);
}

// A column of discounts and charges headed on two lines, its discount under the row's label.
void DiscountsColumn(TLayoutBuilder& B) {
  // The heading "Nachlässe /" goes on with "Zuschläge" ten units lower; together they head one
  // column between price and total.
  B.Add("Pos.", 60, 560).Add("Produkt", 85, 560).Add("Menge", 280, 560).Add("Einzelpreis", 336, 560);
  B.Add("Nachlässe /", 427, 560).Add("Gesamtpreis", 497, 560);
  B.Add("Zuschläge", 430, 550);
  B.Add("1", 60, 530).Add("12345 - Toller Artikel", 85, 530).Add("1,5", 290, 530).Add("10,00 €", 350, 530);
  // The words of the discount stand in the row itself and its figure one line below: 1.5 times
  // 10.00 is 15.00, less 0.10 gives 14.90. The price stays at 10.
  B.Add("Rabatt Pos. 1:", 425, 530).Add("14,90 €", 510, 530);
  B.Add("- 0,10 €", 445, 520);
  B.Add("Gesamtbetrag Netto", 85, 490).Add("14,90 €", 510, 490);
}

// A charge labelled right of the items, in their figures' columns, is a total and no item.
void ChargeBelowItems(TLayoutBuilder& B) {
  B.Add("#", 50, 560).Add("Description", 80, 560).Add("Quantity", 300, 560).Add("Unit price", 380, 560);
  B.Add("Net", 480, 560);
  // The only item: 25 times 2.06 is 51.50.
  B.Add("1", 50, 545).Add("Screws M10", 80, 545).Add("25,00", 310, 545).Add("2,06", 390, 545);
  B.Add("51,50", 480, 545);
  // The label starts under the quantity heading and the figure under the net amounts, so the line
  // fits the table's columns. With nothing in the description column it belongs to the totals.
  B.Add("Surcharge/charge:", 300, 525).Add("0,00 €", 480, 525);
  B.Add("Discount:", 300, 513).Add("0,00 €", 480, 513);
  B.Add("Total amount (net):", 300, 501).Add("51,50 €", 480, 501);
}

// Items in sections whose titles are set off by dashes.
void SectionTitles(TLayoutBuilder& B) {
  B.Add("Description", 32, 560).Add("Quantity", 300, 560).Add("Unit Price", 380, 560).Add("Amount", 500, 560);
  // A title between header and first row. It carries no figures and must not be read as an item or
  // as the start of a description.
  B.Add("--- Non Food ---", 34, 540);
  // The quantity is followed by a word for its unit, and the amount has the currency sign in
  // front, so both cells need cutting before they can be compared as numbers.
  B.Add("Office Chair", 32, 526).Add("1.00 Units", 300, 526).Add("70.00", 390, 526).Add("$ 70.00", 500, 526);
  // Stands 14 units under the first item, where a continued description would be; the dashes mark
  // it as a title.
  B.Add("--- Food Products ---", 34, 512);
  B.Add("Olive Oil", 32, 498).Add("2.00 L", 300, 498).Add("1.00", 390, 498).Add("$ 2.00", 500, 498);
  // 70.00 + 2.00 makes 72.00, so two items account for the whole total.
  B.Add("Total", 400, 470).Add("$ 72.00", 500, 470);
}

// A header on staggered lines, the line total headed only half a line above; items spaced wide,
// each text over its figures; an allowance of the whole invoice after them.
void StaggeredHeaderWideItems(TLayoutBuilder& B) {
  // The header is spread over three heights, 456, 452 and 446. "TOTAL HT" stands 4 units over the
  // main line and "(EUR)" 6 below it, yet all of them head the same table.
  B.Add("UNIT", 346, 456, 7).Add("TOTAL HT", 474, 456, 7);
  B.Add("Ligne", 45, 452, 7).Add("DESIGNATION", 145, 452, 7).Add("P.U. HT (EUR)", 296, 452, 7);
  B.Add("Qté", 384, 452, 7).Add("Charge (+)", 422, 452, 7).Add("TVA", 527, 452, 7);
  B.Add("(EUR)", 480, 446, 7);
  const struct {
    const char *Text, *Price, *Qty, *Amount;
    double Y;
  } items[] = {{"PRESTATION SUPPORT", "60,00", "1,00", "60,00", 420},
               {"FOURNITURES DIVERSES", "10,00", "3,00", "30,00", 380},
               {"APPEL", "5,00", "1,00", "5,00", 340}};
  int32_t n = 0;
  for (const auto& it : items) {
    // The text stands 7 units over the figures of its item, while items are 40 apart, so text and
    // figures have to be joined across two heights.
    B.Add(it.Text, 121, it.Y, 7);
    // The counter supplies the row number printed in the first column, 1 to 3.
    B.Add(std::to_string(++n), 50, it.Y - 7, 7).Add(it.Price, 320, it.Y - 7, 7).Add("PCE", 347, it.Y - 7, 7);
    B.Add(it.Qty, 393, it.Y - 7, 7).Add(it.Amount, 492, it.Y - 7, 7).Add("20,00%", 523, it.Y - 7, 7);
  }
  // Has a text, an amount and a rate much like an item, but reduces the whole invoice: 60 + 30 + 5
  // = 95, less 5 is the 90.00 below. A fourth line would be wrong.
  B.Add("REMISE : REMISE COMMERCIALE", 121, 310, 7).Add("5,00% sur 100,00 EUR", 360, 310, 7);
  B.Add("-5,00", 492, 310, 7).Add("20,00%", 523, 310, 7);
  B.Add("TOTAL HT", 400, 280, 7).Add("90,00", 492, 280, 7);
}

TEST(RecognizeLayouts, LineItemsOfRealTableLayouts) {
  // Expected figures of a row as normalised text; an empty text stands for a figure the row does
  // not have.
  struct TLine {
    const char *Quantity, *Price, *Amount;
  };
  const struct {
    const char* Name;
    std::function<void(TLayoutBuilder&)> Page;
    std::vector<TLine> Lines;
  } cases[] = {
      {"two-line header", TwoLineHeader, {{"20", "9.9", "198"}, {"50", "5.5", "275"}}},
      {"sub-lines", SubLines, {{"50", "1.45", "72.5"}, {"2", "29.1", "58.2"}}},
      {"discount line", DiscountLine, {{"3", "4", "10"}, {"5", "5.5", "27.5"}}},
      {"quantity by product", QuantityByProduct, {{"1", "160", "160"}, {"400", "0.79", "316"}}},
      {"close rows", CloseRows, {{"2", "50", ""}, {"1", "80", ""}}},
      {"credit note", CreditNote, {{"-2", "5", "-10"}, {"1", "-3", "-3"}}},
      {"discounts column", DiscountsColumn, {{"1.5", "10", "14.9"}}},
      {"charge below the items", ChargeBelowItems, {{"25", "2.06", "51.5"}}},
      {"section titles", SectionTitles, {{"1", "70", "70"}, {"2", "1", "2"}}},
      {"staggered header, wide items", StaggeredHeaderWideItems, {{"1", "60", "60"}, {"3", "10", "30"}, {"1", "5", "5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    c.Page(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Lines().size(), c.Lines.size());
    // Bounded by both sizes: with a wrong number of lines the count is reported, the rows that
    // exist are still compared, and nothing is read past the end.
    for (size_t i = 0; i < c.Lines.size() && i < inv->Lines().size(); ++i) {
      const auto& f = inv->Lines()[i]->Fields;
      EXPECT_EQ(f[lkQuantity].Decimal().ToString(), c.Lines[i].Quantity) << i;
      EXPECT_EQ(f[lkUnitPrice].Decimal().ToString(), c.Lines[i].Price) << i;
      EXPECT_EQ(f[lkNetAmount].Decimal().ToString(), c.Lines[i].Amount) << i;
    }
  }
  // The discount line's own figure, and the unit that went with the quantity.
  TLayoutBuilder b;
  // The same page once more, for details the table above has no room for.
  DiscountLine(b);
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(inv->Lines().size(), 2u);
  // The discount is stored as a positive figure although the page prints -2,00, and its rule
  // records that it came from a line under the row.
  EXPECT_EQ(inv->Lines()[0]->Fields[lkDiscount].Value, "2");
  EXPECT_EQ(inv->Lines()[0]->Fields[lkDiscount].Rule, "table-subline");
  // The printed "kg" is turned into the unit code KGM, not copied.
  EXPECT_EQ(inv->Lines()[1]->Fields[lkUnit].Value, "KGM");
  // A section's title is no part of the item above it.
  TLayoutBuilder sections;
  SectionTitles(sections);
  const auto sectionsLayout = sections.Build();
  const auto sectionsInv = EiRecognize(*sectionsLayout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(sectionsInv->Lines().size(), 2u);
  EXPECT_EQ(sectionsInv->Lines()[0]->Description(), "Office Chair");
}

// The order of day and month in slashed dates is the document's: a date elsewhere on the page
// whose first or second part cannot be a month decides it, whatever the currency sign says.
TEST(RecognizeLayouts, SlashedDatesReadInTheDocumentsOrder) {
  // Only the due date and the currency change. A 15 in second place makes 03/04 the 4th of March,
  // a 15 in first place makes it the 3rd of April; with 04/05 both orders remain possible and the
  // currency sign has to decide.
  const struct {
    const char *Name, *Due, *Currency, *Issue;
  } cases[] = {
      {"month first, no dollar", "04/15/2024", "USD", "2024-03-04"},
      {"day first", "15/04/2024", "GBP", "2024-04-03"},
      {"day first despite the dollar", "15/04/2024", "$", "2024-04-03"},
      {"month first with the dollar", "04/15/2024", "$", "2024-03-04"},
      {"nothing decides: the dollar's habit", "04/05/2024", "$", "2024-03-04"},
      {"nothing decides: day first", "04/05/2024", "GBP", "2024-04-03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    b.Add("Lakeside Printing Inc.", 50, 790, 16, true);
    b.Add("Invoice", 50, 720, 18, true);
    b.Add("Invoice No.", 350, 700).Add("10482", 450, 700);
    // Valid in either order, so this date cannot settle the question by itself.
    b.Add("Invoice Date", 350, 686).Add("03/04/2024", 450, 686);
    b.Add("Due Date", 350, 672).Add(c.Due, 450, 672);
    // The currency stands in front of the amounts, either as a code or as the dollar sign.
    b.Add("Subtotal", 350, 540).Add(std::string(c.Currency) + " 100.00", 480, 540);
    b.Add("Sales Tax 8%", 350, 526).Add(std::string(c.Currency) + " 8.00", 480, 526);
    b.Add("Total Due", 350, 512, 10, true).Add(std::string(c.Currency) + " 108.00", 480, 512, 10, true);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkIssueDate), c.Issue);
  }
}

// Layouts of the header and the parties: a row of labels over a row of values ("Invoice #" over
// its number), a party's name over two lines beside its "Name:" label, a salutation line above
// the name, a bank line below the sender's footer line, an attention line under the company, and
// specks of a scan between label and value.
TEST(RecognizeLayouts, LabelRowsTwoLineNamesAndIdentifierLines) {
  {
    TLayoutBuilder b;
    b.Add("Invoice", 50, 720, 18, true);
    // Four labels in one row, their values 12 units lower at the same x. Reading to the right of a
    // label would find only the next label.
    b.Add("Invoice #", 50, 615, 8.5, true).Add("Invoice Date", 171, 615, 8.5, true);
    b.Add("Order Date", 292, 615, 8.5, true).Add("Due Date", 413, 615, 8.5, true);
    // The order date 02/27/2024 fixes month first for the page, so the issue date is 4 March. The
    // four values also have to stay under their own labels, since three of them are dates.
    b.Add("10482", 50, 603).Add("03/04/2024", 171, 603).Add("02/27/2024", 292, 603).Add("04/03/2024", 413, 603);
    b.Add("Total Due", 350, 512, 10, true).Add("108.00 USD", 480, 512, 10, true);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), "10482");
    EXPECT_EQ(inv->Get(fkIssueDate), "2024-03-04");
  }
  {
    // A speck between label and value, read as a mark of its own or after the label's colon.
    TLayoutBuilder b;
    b.Add("Invoice", 50, 720, 18, true);
    // The speck is a text of its own at x 425, nearer to the label than the number at 450, so the
    // search must step over it.
    b.Add("Invoice No.:", 350, 700).Add("»", 425, 700).Add("INV-7731", 450, 700);
    // Here the speck is attached to the label and must not spoil the match on the label's words.
    // The pound sign below leaves the date day first, 3 April.
    b.Add("Invoice date: »", 350, 686).Add("03/04/2024", 450, 686);
    b.Add("Total", 350, 512, 10, true).Add("£127.08", 480, 512, 10, true);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), "INV-7731");
    EXPECT_EQ(inv->Get(fkIssueDate), "2024-04-03");
  }
  {
    TLayoutBuilder b;
    b.Add("Rechnung Nr. 00.123-2018 vom 18.04.2018", 50, 780, 12, true);
    b.Add("Verkäufer", 50, 700, 10, true);
    // A bare "Nummer:" under the heading for the seller is the seller's number and not the
    // invoice's.
    b.Add("Nummer:", 50, 686).Add("549910", 300, 686);
    // The first half of the name stands 12 units above the line that carries "Name:". Starting at
    // the label would lose it, so the lines above and beside the label are joined.
    b.Add("MVM Musterhafter", 300, 674);
    b.Add("Name:", 50, 662).Add("Versicherungsverein Musterstadt a.G.", 300, 662);
    b.Add("Anschrift:", 50, 630).Add("Musterstr. 12", 300, 630);
    b.Add("DE 12345 Musterstadt", 300, 618);
    b.Add("Käufer", 50, 580, 10, true);
    // The salutation stands above the labelled line in the same way and is kept as part of the
    // buyer's name.
    b.Add("Herrn", 300, 566);
    b.Add("Name:", 50, 554).Add("Max Mustermann", 300, 554);
    b.Add("Anschrift:", 50, 522).Add("Musterstr. 11", 300, 522);
    b.Add("DE 12346 Bad Musterhausen", 300, 510);
    b.Add("Gesamtbetrag", 350, 400).Add("119,00", 500, 400);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkSellerName), "MVM Musterhafter Versicherungsverein Musterstadt a.G.");
    EXPECT_EQ(inv->Get(fkBuyerName), "Herrn Max Mustermann");
  }
  {
    TLayoutBuilder b;
    b.Add("Rechnung", 50, 640, 18, true);
    b.Add("Rechnungsnummer: RE-77", 350, 700).Add("Datum: 05.03.2024", 350, 686);
    // The addressee stands above the heading, with the number and date to its right at about the
    // same heights.
    b.Add("Gemeente Zandvoort", 50, 730);
    // An attention line between name and street; it must not replace the organisation above it as
    // the buyer.
    b.Add("t.a.v. de heer J. de Boer", 50, 717);
    b.Add("Kerkplein 3", 50, 704);
    b.Add("2042 JA Zandvoort", 50, 691);
    b.Add("Gesamtbetrag", 350, 400).Add("119,00", 500, 400);
    // The seller appears only here, at the foot in small type. The name ends at the first spaced
    // dash.
    b.Add("Drukkerij Van Dam B.V. - Stationsstraat 12 - 1012 AB Amsterdam", 60, 60, 7);
    // The bank line is 10 units below and looks like part of the same footer, but it must not keep
    // the line above from being read as the sender's.
    b.Add("IBAN NL91 ABNA 0417 1643 00 - BIC ABNANL2A", 60, 50, 7);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkBuyerName), "Gemeente Zandvoort");
    EXPECT_EQ(inv->Get(fkSellerName), "Drukkerij Van Dam B.V.");
  }
  {
    // A heading in far larger type over its party, and a sender line whose dots read as "+" and "-".
    const struct {
      const char *Name, *First;
      double FirstSize;
      const char* Buyer;
    } cases[] = {{"large heading", "Cliente:", 18, "Ayuntamiento de Toledo"},
                 {"sender line", "Tipografia Bianchi S.r.l. + Via Roma 12 - 20121 Milano", 9, "Ayuntamiento de Toledo"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      TLayoutBuilder b;
      b.Add("Factura", 50, 640, 18, true);
      b.Add("Factura nº F-2024-0930", 350, 700).Add("Fecha: 30/09/2024", 350, 686);
      // Stands 19 units over the name. As a large heading it names the party below; as a sender's
      // line it holds a full address of its own and belongs to someone else.
      b.Add(c.First, 50, 736, c.FirstSize);
      b.Add("Ayuntamiento de Toledo", 50, 717);
      b.Add("Plaza Nueva 3", 50, 704);
      b.Add("45001 Toledo", 50, 691);
      b.Add("Total factura", 350, 400).Add("177,14", 500, 400);
      const auto layout = b.Build();
      const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(inv->Get(fkBuyerName), c.Buyer);
    }
  }
}

// A credit note printed with negative amounts is carried with positive ones, as its type 381
// says; a VAT or gross amount whose sign the reading lost is put right by net + VAT = gross and
// marked.
TEST(RecognizeLayouts, CreditNotesAndTheSumsCheck) {
  // Checked tells whether the tax field's rule carries the "+check" mark. With the sign lost, -100
  // + 19 is -81 and not -119, so the tax must be -19; in the invoice, 100 - 19 is 81 and not 119,
  // so it must be 19. The speck in the last row stands before the gross, so the tax stays
  // unmarked.
  const struct {
    const char *Name, *Heading, *Net, *Tax, *Gross, *Type, *WantTax;
    bool Checked;
  } cases[] = {
      {"credit note", "Gutschrift", "-100,00", "-19,00", "-119,00", "381", "19", false},
      {"credit note, VAT sign lost", "Gutschrift", "-100,00", "19,00", "-119,00", "381", "19", true},
      {"invoice, VAT sign misread", "Rechnung", "100,00", "-19,00", "119,00", "380", "19", true},
      {"invoice", "Rechnung", "100,00", "19,00", "119,00", "380", "19", false},
      {"invoice, a speck read as the gross's minus", "Rechnung", "100,00", "19,00", "- 119,00", "380", "19", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    b.Add(c.Heading, 50, 720, 18, true);
    b.Add("Nummer: GS-44", 350, 700).Add("Datum: 17.05.2024", 350, 686);
    b.Add("Bezeichnung", 50, 560).Add("Menge", 300, 560).Add("Preis", 400, 560).Add("Betrag", 500, 560);
    // The items follow the sign of the net total, so that -60.00 and -40.00 add up to -100.00 on a
    // credit note.
    const bool negative = c.Net[0] == '-';
    // Quantity and price are printed without a sign in all cases, 10 times 6.00; only the amount
    // turns negative.
    b.Add("Kopierpapier", 50, 545).Add("10", 305, 545).Add("6,00", 410, 545).Add(negative ? "-60,00" : "60,00", 500, 545);
    b.Add("Ordner", 50, 531).Add("20", 305, 531).Add("2,00", 410, 531).Add(negative ? "-40,00" : "40,00", 500, 531);
    b.Add("Summe netto", 350, 500).Add(c.Net, 500, 500);
    b.Add("MwSt. 19 %", 350, 486).Add(c.Tax, 500, 486);
    b.Add("Gesamtbetrag", 350, 472, 10, true).Add(c.Gross, 500, 472, 10, true);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkDocumentType), c.Type);
    EXPECT_EQ(inv->Get(fkNetTotal), "100");
    // Credit notes and invoices lead to the same positive figures; what tells them apart is the
    // type, 381 or 380.
    EXPECT_EQ(inv->Get(fkTaxTotal), c.WantTax);
    EXPECT_EQ(inv->Get(fkGrossTotal), "119");
    EXPECT_EQ(inv->Fields[fkTaxTotal].Rule.find("+check") != std::string::npos, c.Checked)
        << inv->Fields[fkTaxTotal].Rule;
    ASSERT_EQ(inv->Lines().size(), 2u);
    // The line amounts are turned positive together with the totals. If only the totals were
    // turned, lines and sums would contradict each other.
    EXPECT_EQ(inv->Lines()[0]->Fields[lkNetAmount].Value, "60");
    EXPECT_EQ(inv->Lines()[1]->Fields[lkQuantity].Value, "20");
    // The gross the invoice works out itself has to agree with the printed 119, which also shows
    // that the signs match throughout.
    EXPECT_EQ(inv->ComputedGrossTotal().ToString(), "119");
  }
}

// Header layouts of other senders, each a kind: the number inside the heading line, a label glued
// to its number, labels naming another document's number or date, the letter's place and date
// beside a print date, long dates, and totals under their column headers. Where the page names no
// invoice number, the field stays empty rather than taking the customer's or order's.
TEST(RecognizeLayouts, HeaderKindsOfOtherSenders) {
  // An empty Number is an expectation of its own: the page names no number for the invoice. Gross
  // is 119 for all cases because they share one body.
  const struct {
    const char* Name;
    std::function<void(TLayoutBuilder&)> Header;
    const char *Number, *IssueDate, *Gross;
  } cases[] = {
      {"number in the heading, other numbers labelled",
       [](TLayoutBuilder& B) {
         // Three numbers of other things, each with a label ending in "Nr.", stand above the
         // heading. Their labels say whose they are, so none may be taken.
         B.Add("Kunden-Nr.: 998877", 350, 700).Add("Bestell-Nr.: 4500123456", 350, 686);
         B.Add("81669 München", 50, 672).Add("Lieferschein-Nr.: LS-88123", 350, 672);
         // The code 380 in brackets comes before the number and must not be read as the number
         // itself.
         B.Add("Handelsrechnung (380) Nr. R87654321012345 vom 15.11.2024", 50, 620, 12, true);
       },
       "R87654321012345", "2024-11-15", "119"},
      {"label glued to its number",
       [](TLayoutBuilder& B) {
         // No blank between "n°" and the digits, so splitting the line at blanks would not part
         // label and number.
         B.Add("Facture n°562044387", 50, 620, 14, true);
         B.Add("Date : 31/12/2018", 350, 700).Add("N° client : 40117", 350, 686);
       },
       "562044387", "2018-12-31", "119"},
      {"the credited invoice's number and date",
       [](TLayoutBuilder& B) {
         B.Add("AVOIR", 50, 620, 16, true);
         // Both values belong to the invoice being credited. The number stays empty, and the date
         // has to come from the plain "Date" label in the next line.
         B.Add("DATE DE FACTURE ASSOCIÉE : 30/11/2018", 330, 700).Add("Facture liée FA-2018-0010", 330, 686);
         B.Add("Date : 31/12/2018", 330, 672);
       },
       "", "2018-12-31", "119"},
      {"place and date beside a print date",
       [](TLayoutBuilder& B) {
         B.Add("Kunden-Nummer:", 350, 700).Add("40117", 460, 700);
         // A plain "Datum" two days before the letter's own date. The date behind the place name
         // is the stronger sign, so 1 November is expected.
         B.Add("Datum:", 350, 686).Add("30.10.2024", 460, 686);
         B.Add("München, den 01.11.2024", 400, 640);
         B.Add("Rechnung Nr. 2024-1187", 50, 620, 14, true);
       },
       "2024-1187", "2024-11-01", "119"},
      {"long English date in the heading",
       [](TLayoutBuilder& B) {
         B.Add("PO Number: 480021", 350, 700);
         // Number and date share the heading. The date is written out and set off by a dash, so
         // the number has to end before it.
         B.Add("Tax Invoice #10045 – February 17, 2026", 50, 620, 13, true);
       },
       "10045", "2026-02-17", "119"},
      {"a kind of invoice with a number word, beside the corrected invoice's number",
       [](TLayoutBuilder& B) {
         B.Add("Rechnungskorrektur", 50, 730, 16, true);
         // The kind of document is joined to the label's number word, and its value stands in the
         // next column.
         B.Add("Rechnungskorrektur-Nr.:", 330, 700).Add("RK-2024-017", 460, 700);
         // This label contains "Rechnung Nr." too, but the "Zu" in front makes it a reference to
         // the corrected invoice.
         B.Add("Zu Rechnung Nr.:", 330, 686).Add("RE-2024-0815", 460, 686);
         B.Add("Datum:", 330, 672).Add("17.05.2024", 460, 672);
       },
       "RK-2024-017", "2024-05-17", "119"},
      {"a prominent line numbers the document, no heading names its kind",
       [](TLayoutBuilder& B) { B.Add("Buchungsbeleg, keine Rechnung Nr. 880123 vom 12.03.2024", 50, 620, 12, true); },
       "880123", "2024-03-12", "119"},
      {"a kind of two words before the number",
       [](TLayoutBuilder& B) {
         // The heading has two words before the sign; the number follows without a blank and keeps
         // its letters.
         B.Add("Credit Memo #CM-10023", 50, 620, 16, true);
         B.Add("Date Issued:", 350, 700).Add("March 3, 2024", 450, 700);
       },
       "CM-10023", "2024-03-03", "119"},
      {"bare number labels whose owner stands before or above them",
       [](TLayoutBuilder& B) {
         B.Add("Rechnung", 50, 620, 16, true);
         // "Nummer:" says nothing about its owner; the heading 14 units above it does.
         B.Add("Kunde", 350, 714, 10, true).Add("Nummer: 998877", 350, 700);
         // Here the owner stands before the bare "Nr." in the same line. With both numbers spoken
         // for, the field stays empty.
         B.Add("Bestellung", 350, 680).Add("Nr. 4500123", 450, 680);
         B.Add("Datum: 12.03.2024", 350, 666);
       },
       "", "2024-03-12", "119"},
      {"only customer and order numbers",
       [](TLayoutBuilder& B) {
         B.Add("Rechnung", 50, 620, 16, true);
         // The owner is part of the label's word, so the ending "nummer" alone must not be enough.
         B.Add("Kundennummer: 998877", 350, 700).Add("Bestellnummer: 4711", 350, 686);
         B.Add("Datum: 12.03.2024", 350, 672);
       },
       "", "2024-03-12", "119"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    b.Add("Muster GmbH", 350, 790, 15, true).Add("Hauptstraße 5 · 10115 Berlin", 350, 776, 8);
    // The headers use heights between 620 and 730, below the letterhead and above the table, so
    // the shared parts do not run into them.
    c.Header(b);
    b.Add("Bezeichnung", 50, 560).Add("Menge", 300, 560).Add("Preis", 400, 560).Add("Betrag", 500, 560);
    // 10 times 6.00 and 20 times 2.00 give the net 100.00; with 19.00 VAT the gross is 119.00.
    b.Add("Kopierpapier", 50, 545).Add("10", 305, 545).Add("6,00", 410, 545).Add("60,00", 500, 545);
    b.Add("Ordner", 50, 531).Add("20", 305, 531).Add("2,00", 410, 531).Add("40,00", 500, 531);
    b.Add("Summe netto", 350, 500).Add("100,00", 500, 500);
    b.Add("MwSt. 19 %", 350, 486).Add("19,00", 500, 486);
    b.Add("Summe gesamt", 350, 472, 10, true).Add("119,00", 500, 472, 10, true);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    // On failure the rule that filled the field is printed, which shows which source won.
    EXPECT_EQ(inv->Get(fkNumber), c.Number) << inv->Fields[fkNumber].Rule;
    EXPECT_EQ(inv->Get(fkIssueDate), c.IssueDate) << inv->Fields[fkIssueDate].Rule;
    EXPECT_EQ(inv->Get(fkGrossTotal), c.Gross) << inv->Fields[fkGrossTotal].Rule;
  }
}

// Totals of other senders: column headers with the amounts on the line below (a row of several
// labels, one carrying its rate, or one label alone naming the amount due), and a total in the
// line of its label with the thousands grouped by a space. A corrective invoice keeps the minus of
// its amounts; a bare "Total" header alone over an amount is not trusted.
TEST(RecognizeLayouts, TotalsOfOtherSenders) {
  const struct {
    const char* Name;
    std::function<void(TLayoutBuilder&)> Totals;
    const char *Heading, *Gross, *Payable;
  } cases[] = {
      {"row of headers",
       [](TLayoutBuilder& B) {
         // Three labels in one row with the amounts 14 units lower at the same x. The middle label
         // carries its rate, and that 20 is not the tax amount.
         B.Add("TOTAL HT", 300, 470, 8.5, true).Add("TVA 20 %", 400, 470, 8.5, true);
         B.Add("TOTAL TTC", 490, 470, 8.5, true);
         B.Add("100,00 €", 300, 456).Add("20,00 €", 400, 456).Add("120,00 €", 490, 456, 10, true);
       },
       "Facture", "120", "120"},
      {"amount due alone",
       [](TLayoutBuilder& B) {
         B.Add("Account Number", 50, 650, 8.5, true).Add("Invoice Number", 200, 650, 8.5, true);
         B.Add("Amount Due", 450, 650, 8.5, true);
         // Each value stands below its label, so the account number must not be taken for the
         // amount due. With no other total on the page, 120 serves as gross and as payable.
         B.Add("59822646", 50, 636).Add("INV-2025-316", 200, 636).Add("£120.00", 450, 636);
       },
       "Invoice", "120", "120"},
      {"corrective invoice keeps its sign",
       [](TLayoutBuilder& B) {
         // The signs are kept, -196.19 - 37.28 = -233.47, unlike a page headed "Gutschrift", whose
         // amounts are turned positive.
         B.Add("Nettobetrag", 350, 470).Add("-196,19 €", 490, 470);
         B.Add("MwSt. 19 %", 350, 456).Add("-37,28 €", 490, 456);
         B.Add("Gesamtbetrag", 350, 442, 10, true).Add("-233,47 €", 490, 442, 10, true);
       },
       "Rechnungskorrektur", "-233.47", "-233.47"},
      {"thousands grouped by a space in the label's line",
       [](TLayoutBuilder& B) {
         // Label and amount are one text. The blank inside 2 058,74 groups thousands; cutting
         // there would leave 2 or 58.74.
         B.Add("Montant total TTC : 2 058,74 €", 330, 470, 10, true).Add("dont TVA 10 % : 187,16 €", 330, 456);
       },
       "Facture", "2058.74", "2058.74"},
      {"the gross line lost, nothing left to pay",
       [](TLayoutBuilder& B) {
         B.Add("Nettobetrag", 350, 470).Add("100,00 €", 490, 470);
         B.Add("MwSt. 7 %", 350, 456).Add("7,00 €", 490, 456);
         // Zero is a value here and not a missing one: the payable is 0, while the gross is worked
         // out as 100.00 + 7.00 = 107.
         B.Add("Offener Betrag", 350, 442, 10, true).Add("0,00 €", 490, 442, 10, true);
       },
       "Rechnung", "107", "0"},
      {"bare total header",
       [](TLayoutBuilder& B) { B.Add("Total", 490, 470, 8.5, true).Add("7.50", 490, 456); },
       "Invoice", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    // No item table is laid out, so the totals have to be found without rows that could confirm
    // them.
    b.Add("Muster Ltd", 350, 790, 15, true).Add("5 High Street, London", 350, 776, 8);
    b.Add(c.Heading, 50, 720, 16, true);
    c.Totals(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkGrossTotal), c.Gross) << inv->Fields[fkGrossTotal].Rule;
    EXPECT_EQ(inv->Get(fkPayable), c.Payable) << inv->Fields[fkPayable].Rule;
  }
}

}  // namespace RecognizeLayouts_test

namespace RecognizeLayouts_test {

// Printed e-invoices of other programs, one kind each: the print form of an e-invoice with its
// reference lines, header blocks on the right, totals under headers or in the VAT table, labels of
// more languages, three decimals, dates without separators, heading words over the parties. A
// field that is not sure stays empty.
TEST(RecognizeLayouts, KindsOfPrintedEInvoices) {
  using TExpect = std::vector<std::pair<TeiFieldKey, std::string>>;
  // The items most pages share, 60.00 + 40.00 = 100.00, at heights 560 to 531.
  auto items = [](TLayoutBuilder& B) {
    B.Add("Bezeichnung", 50, 560).Add("Menge", 300, 560).Add("Preis", 400, 560).Add("Betrag", 500, 560);
    B.Add("Kopierpapier", 50, 545).Add("10", 305, 545).Add("6,00", 410, 545).Add("60,00", 500, 545);
    B.Add("Ordner", 50, 531).Add("20", 305, 531).Add("2,00", 410, 531).Add("40,00", 500, 531);
  };
  // The plain totals that go with those items. Pages that test totals of their own leave this out,
  // because two sets of totals on one page would compete.
  auto totals = [](TLayoutBuilder& B) {
    B.Add("Summe netto", 350, 500).Add("100,00", 500, 500);
    B.Add("MwSt. 19 %", 350, 486).Add("19,00", 500, 486);
    B.Add("Summe gesamt", 350, 472, 10, true).Add("119,00", 500, 472, 10, true);
  };
  const struct {
    // Want lists only the fields a page is about; what else is recognised on it goes unchecked.
    const char* Name;
    std::function<void(TLayoutBuilder&)> Page;
    TExpect Want;
  } cases[] = {
      {"labels of other documents and values are references",
       [&](TLayoutBuilder& B) {
         B.Add("Atelier Morel SARL", 50, 790, 15, true);
         // The label ends in "N° :" and the number is a text of its own 140 units to the right.
         B.Add("FACTURE N° :", 330, 790, 9, true).Add("F20180027", 470, 790, 9, true);
         B.Add("Date :", 330, 778, 8, true).Add("31/12/2018", 470, 778, 8, true);
         // "A1" and the delivery note's number follow labels with the same build as the invoice's.
         // They are references and must not replace the number.
         B.Add("TYPE DE PROCESSUS : A1", 50, 640, 7, true).Add("N° BON DE LIVRAISON : BL-4711", 330, 640, 7, true);
         B.Add("N° DE CLIENT : 40117", 50, 630, 7);
         // The start of the service, a month before the issue date; its label begins with "DATE"
         // but goes on to name something else.
         B.Add("DATE DE DEBUT DE PRESTATION : 01/12/2018", 50, 620, 7);
         items(B);
         totals(B);
       },
       {{fkDocumentType, "380"}, {fkNumber, "F20180027"}, {fkIssueDate, "2018-12-31"}}},
      {"the heading's block: kind, then date and number on lines of their own",
       [&](TLayoutBuilder& B) {
         B.Add("FACTURE", 470, 790, 22, true);
         // Neither date nor number has a label that names the invoice. They count because they
         // stand right under the kind of document, and 20 as the first part makes the date day
         // first.
         B.Add("20/09/2023", 500, 766, 11);
         B.Add("nº 2023-6013", 493, 752, 11, true);
         items(B);
         totals(B);
       },
       {{fkNumber, "2023-6013"}, {fkIssueDate, "2023-09-20"}}},
      {"a series before the running number",
       [&](TLayoutBuilder& B) {
         // The series letters belong to the number. Stopping at the blank would give only "FV".
         B.Add("Faktura nr FV 7/2021", 385, 790, 10);
         B.Add("Data wystawienia: 2021-04-26", 313, 770, 8);
         items(B);
         totals(B);
       },
       {{fkNumber, "FV 7/2021"}, {fkIssueDate, "2021-04-26"}}},
      {"dates without separators, with a spaced comma, with a written month",
       [&](TLayoutBuilder& B) {
         B.Add("Rechnung", 50, 720, 16, true);
         // One label covers delivery and invoice date, so its date has to serve as the issue date
         // as well.
         B.Add("Rechnungsnummer: RE-2019-03", 50, 690).Add("Liefer- und Rechnungsdatum: 8. Mai 2019", 300, 690);
         // Eight digits without separators are read as year, month and day. A second due date
         // stands to the right with a blank before its comma; the first is the one expected.
         B.Add("Fälligkeitsdatum: 20260815", 50, 676).Add("Due date: August 3 , 2026", 300, 676);
         items(B);
         totals(B);
       },
       {{fkIssueDate, "2019-05-08"}, {fkDueDate, "2026-08-15"}}},
      {"a year printed with four digits is read as printed",
       [&](TLayoutBuilder& B) {
         B.Add("Invoice", 50, 720, 16, true);
         B.Add("Invoice number:", 300, 700).Add("6063636771001", 450, 700);
         // The year must not be turned into 2001: the field shows what is printed.
         B.Add("Invoice date:", 300, 686).Add("01.01.0001", 450, 686);
         items(B);
         totals(B);
       },
       {{fkNumber, "6063636771001"}, {fkIssueDate, "0001-01-01"}}},
      {"totals headers over their amounts, conditions of payment beside them",
       [&](TLayoutBuilder& B) {
         B.Add("Facture", 50, 720, 16, true);
         items(B);
         // The VAT table has bases and tax amounts under labels much like those of the totals
         // below it.
         B.Add("Détail TVA", 90, 510, 7, true).Add("Code", 337, 510, 7, true).Add("Taux", 366, 510, 7, true);
         B.Add("Base TVA", 399, 510, 7, true).Add("Montant TVA", 451, 510, 7, true);
         // The tax column adds up to the printed total: 2.20 + 0.00 + 2.70 = 4.90.
         B.Add("S", 342, 500, 6).Add("20,00%", 363, 500, 6).Add("11,00", 417, 500, 6).Add("2,20", 484, 500, 6);
         B.Add("DEBOURS", 153, 491, 6).Add("E", 342, 491, 6).Add("0,00%", 365, 491, 6).Add("60,00", 417, 491, 6);
         B.Add("0,00", 484, 491, 6);
         B.Add("S", 342, 482, 6).Add("10,00%", 363, 482, 6).Add("27,00", 417, 482, 6).Add("2,70", 484, 482, 6);
         B.Add("Tout retard de paiement engendre une pénalité", 50, 470, 6);
         // The amounts for these three headers come 22 units lower, with two lines of payment
         // conditions at the left in between. Looking only at the next text line would find no
         // figures.
         B.Add("TOTAL HT", 348, 466, 7, true).Add("TOTAL TVA", 400, 466, 7, true).Add("TOTAL TTC", 455, 466, 7, true);
         B.Add("de trois fois le taux d'intérêt légal.", 50, 460, 6);
         B.Add("Indemnité forfaitaire pour frais de recouvrement", 50, 452, 6);
         B.Add("Les réglements reçus avant l'échéance", 50, 444, 6);
         // The last line of the conditions has the same height as the amounts. The figures have to
         // be matched by column: 100.00 + 4.90 = 104.90.
         B.Add("100,00", 352, 444, 6).Add("4,90", 406, 444, 6).Add("104,90", 460, 444, 6);
         // Boxes of their own below: not the sums of the rows above.
         B.Add("Acompte :", 404, 436, 7).Add("0,00", 478, 436, 7);
         B.Add("NET A PAYER", 320, 422, 8, true).Add("104,90 EUR", 455, 422, 8, true);
       },
       {{fkNetTotal, "100"}, {fkTaxTotal, "4.9"}, {fkGrossTotal, "104.9"}}},
      {"totals in the VAT table's total row, the amount due in a box beside it",
       [&](TLayoutBuilder& B) {
         B.Add("Faktura nr 5/2021", 385, 790, 10, true);
         B.Add("Lp", 43, 560, 8).Add("Nazwa", 153, 560, 8).Add("Ilość", 310, 560, 8).Add("Cena netto", 341, 560, 8);
         B.Add("Wartość netto", 431, 560, 8).Add("Wartość brutto", 493, 560, 8);
         // The row number and the name are one text, "1 Testy".
         B.Add("1 Testy", 50, 548, 8).Add("1", 327, 548, 8).Add("33,00", 365, 548, 8).Add("33,00", 466, 548, 8);
         B.Add("40,59", 530, 548, 8);
         B.Add("2 Dokumentacja", 50, 536, 8).Add("2", 327, 536, 8).Add("44,00", 365, 536, 8).Add("88,00", 466, 536, 8);
         B.Add("108,24", 525, 536, 8);
         B.Add("Stawka VAT", 48, 500, 8).Add("Wartość netto", 107, 500, 8).Add("Kwota VAT", 175, 500, 8);
         // The VAT table on the left and a payment box on the right share their lines. The 0,00
         // belongs to "already paid" and is not the amount due.
         B.Add("Wartość brutto", 230, 500, 8).Add("Zapłacono", 410, 500, 8).Add("0,00 PLN", 518, 500, 8);
         B.Add("23%", 62, 488, 8).Add("121,00", 137, 488, 8).Add("27,83", 204, 488, 8).Add("148,83", 261, 488, 8);
         B.Add("Do zapłaty", 410, 488, 8).Add("148,83 PLN", 509, 488, 8);
         // The total row of the VAT table: 121.00 + 27.83 = 148.83. The next line puts the same
         // label at the same height in the other box.
         B.Add("Razem", 58, 476, 8).Add("121,00", 137, 476, 8).Add("27,83", 204, 476, 8).Add("148,83", 261, 476, 8);
         B.Add("Razem", 410, 476, 8).Add("148,83 PLN", 509, 476, 8);
       },
       {{fkNetTotal, "121"}, {fkTaxTotal, "27.83"}, {fkGrossTotal, "148.83"}, {fkPayable, "148.83"}}},
      {"the balance beside a payment, three decimals, sums after charges",
       [&](TLayoutBuilder& B) {
         B.Add("Facture", 50, 720, 16, true);
         items(B);
         B.Add("Total HT ( EUR )", 300, 500).Add("1 326,00", 480, 500);
         // Three decimals behind the comma, not a group of thousands: 1,326.00 + 130.272 =
         // 1,456.272.
         B.Add("Total Taxes ( EUR )", 300, 486).Add("130,272", 480, 486);
         B.Add("Total TTC ( EUR )", 300, 472).Add("1 456,272", 480, 472);
         // A payment with date and amount in the same line as the balance. 1,456.272 less 147.00
         // is 1,309.272, printed as 1 309,27, and that is the payable amount.
         B.Add("Vir SEPA", 34, 458, 7).Add("31/10/2017", 180, 458, 7).Add("147,00 €", 274, 458, 7);
         B.Add("Solde à payer", 400, 458, 7).Add("1 309,27 €", 480, 458, 7);
       },
       {{fkTaxTotal, "130.272"}, {fkGrossTotal, "1456.272"}, {fkPayable, "1309.27"}}},
      {"the total after charges and allowances, not the lines' sum",
       [&](TLayoutBuilder& B) {
         B.Add("Handelsrechnung Nr. R87654321012345 vom 06.08.2018", 50, 760, 12, true);
         // Delivery note and order number in one text, the first with the same digits as the
         // invoice number but another letter.
         B.Add("Lieferschein: L87654321012345 | Bestellung: B123456789", 50, 746, 8);
         items(B);
         // The lines' sum of 100.00 comes first, but the net total is the 90.00 left after the
         // allowance. The tax confirms it: 19 % of 90.00 is 17.10, which makes 107.10.
         B.Add("Positionssumme", 100, 500).Add("100,00 EUR", 480, 500);
         B.Add("Gesamtbetrag der Abschläge", 100, 486).Add("-10,00 EUR", 480, 486);
         B.Add("Rechnungssumme ohne USt.", 100, 472).Add("90,00 EUR", 480, 472);
         B.Add("Steuerbetrag", 100, 458).Add("17,10 EUR", 480, 458);
         B.Add("Bruttosumme / Zahlbetrag", 100, 444).Add("107,10 EUR", 480, 444);
       },
       {{fkDocumentType, "380"}, {fkNumber, "R87654321012345"}, {fkNetTotal, "90"}, {fkGrossTotal, "107.1"}}},
      {"English totals: an allowance at a rate is no tax line",
       [&](TLayoutBuilder& B) {
         B.Add("Invoice", 50, 720, 16, true);
         B.Add("Invoice Number:", 330, 700).Add("INV-2023-00789", 450, 700);
         items(B);
         B.Add("Line Total Amount", 71, 500).Add("€135.00", 502, 500);
         // Contains the word "Tax" and a rate, but its amount is an allowance: 135.00 less 13.50
         // is the net 121.50.
         B.Add("Allowance (Tax: 19.00%): Discount", 71, 486).Add("- €13.50", 502, 486);
         B.Add("Net Total Amount", 71, 472).Add("€121.50", 502, 472);
         // The real tax line: 19 % of 121.50 is 23.09 rounded, and the gross 144.59.
         B.Add("Value Added Tax (19.00%)", 71, 458).Add("€23.09", 507, 458);
         B.Add("Gross Total Amount", 71, 444, 10, true).Add("€144.59", 501, 444, 10, true);
         // The prepaid 10.00 separates gross and payable: 144.59 less 10.00 leaves 134.59.
         B.Add("Prepaid Amount", 71, 430).Add("€10.00", 505, 430);
         B.Add("Open Amount", 71, 416, 10, true).Add("€134.59", 501, 416, 10, true);
       },
       {{fkNetTotal, "121.5"}, {fkTaxTotal, "23.09"}, {fkGrossTotal, "144.59"}, {fkPayable, "134.59"}}},
      {"a booking aid of one line",
       [&](TLayoutBuilder& B) { B.Add("Invoice-ID: RE20248731, Total: 238 EUR", 50, 360, 30); },
       {{fkNumber, "RE20248731"}, {fkGrossTotal, "238"}}},
      {"the sender's line at the head names the seller; the delivery address is no party",
       [&](TLayoutBuilder& B) {
         // The sender's whole address in one small line at the head; the name is the part before
         // the first dash.
         B.Add("Atelier Morel SARL - 12 rue des Tanneurs - 67000 Strasbourg - France", 170, 800, 8);
         B.Add("TVA : FR40123456824 - SIRET : 12345678900012", 170, 790, 8);
         B.Add("Facture FA-2017-0008", 31, 740, 19, true);
         // The delivery address on the left bears the same company name as the recipient on the
         // right and lies at nearly the same heights, so the columns must be kept apart.
         B.Add("Adresse de livraison", 37, 712, 10, true).Add("Librairie Vautrin", 326, 700, 11);
         B.Add("Librairie Vautrin", 37, 698, 10).Add("Marc Vautrin", 326, 687, 11);
         B.Add("8 place Kléber", 37, 686, 10).Add("8 place Kléber", 326, 674, 11);
         B.Add("67000 Strasbourg", 37, 674, 10).Add("67000 Strasbourg", 326, 661, 11);
         B.Add("Date de facture", 34, 620).Add("03/11/2017", 155, 620);
         items(B);
         // The headers of the VAT table share the line with the net total. "Base" and "Amount" go
         // with the figures below them, not with the 100.00 at the right.
         B.Add("Tax", 91, 500).Add("Base", 188, 500).Add("Amount", 254, 500).Add("Net total", 454, 500);
         B.Add("100,00 €", 515, 500);
         B.Add("TVA 0% livraisons intracommunautaires", 34, 490, 7).Add("100,00 €", 196, 490, 7).Add("0,00 €", 282, 490, 7);
         // A tax total of zero has to be recognised as 0 and not left empty.
         B.Add("(vente)", 34, 482).Add("Tax Total", 451, 482).Add("0,00 €", 534, 482);
         B.Add("Total", 470, 468, 10, true).Add("100,00 €", 515, 468, 10, true);
         // The rest still owed, 70.00 of the 100.00, is the payable amount under a label that does
         // not say "due".
         B.Add("Residual", 452, 454, 10, true).Add("70,00 €", 520, 454, 10, true);
       },
       {{fkSellerName, "Atelier Morel SARL"}, {fkBuyerName, "Librairie Vautrin"}, {fkNetTotal, "100"},
        {fkTaxTotal, "0"}, {fkGrossTotal, "100"}, {fkPayable, "70"}}},
      {"the sender's address at the head, the recipient indented lower right",
       [&](TLayoutBuilder& B) {
         // No legal form marks the seller as a company, and the post code follows the city and
         // state instead of leading the line.
         B.Add("Cedar Works", 30, 790).Add("4557 De Silva St", 30, 776).Add("Fremont CA 94538", 30, 762);
         B.Add("United States", 30, 748);
         // The buyer's name ends at the comma; the person behind it is not part of it.
         B.Add("Blue Office, Jane Doe", 354, 690).Add("215 Vine St", 354, 676).Add("Scranton PA 18503", 354, 662);
         B.Add("United States", 354, 648);
         B.Add("Invoice INV/2023/03/0008", 30, 620, 20);
         items(B);
         totals(B);
       },
       {{fkSellerName, "Cedar Works"}, {fkSellerPostCode, "94538"}, {fkBuyerName, "Blue Office"},
        {fkBuyerStreet, "215 Vine St"}}},
      {"a factored invoice names its kind under the heading",
       [&](TLayoutBuilder& B) {
         B.Add("FACTURE", 330, 790, 12, true);
         // The word that makes the kind 393 instead of 380 stands 12 units under the heading, in
         // one text with the number label.
         B.Add("AFFACTURÉE N°", 330, 778, 9, true).Add("FA-2023-17", 470, 778, 9, true);
         B.Add("Date :", 330, 766, 9, true).Add("01/02/2023", 470, 766, 9, true);
         items(B);
         totals(B);
       },
       {{fkDocumentType, "393"}, {fkNumber, "FA-2023-17"}, {fkIssueDate, "2023-02-01"}}},
      {"the mail of the delivery address is not the seller's",
       [&](TLayoutBuilder& B) {
         B.Add("Atelier Morel SARL - 12 rue des Tanneurs - 67000 Strasbourg - France", 170, 800, 8);
         B.Add("Facture FA-2017-0009", 31, 760, 19, true);
         B.Add("Librairie Vautrin", 326, 730, 11).Add("8 place Kléber", 326, 717, 11);
         B.Add("67000 Strasbourg", 326, 704, 11);
         // The delivery address follows the sender's side of the page and ends in a mail address.
         B.Add("Adresse de livraison", 37, 690, 10, true).Add("Dépôt Vautrin", 37, 676, 10);
         B.Add("3 rue du Port", 37, 664, 10).Add("67100 Strasbourg", 37, 652, 10);
         // The only mail address on the page. It lies in the delivery block, so the seller's mail
         // has to stay empty rather than take it.
         B.Add("depot@vautrin.fr", 37, 640, 10);
         items(B);
         totals(B);
       },
       {{fkBuyerName, "Librairie Vautrin"}, {fkSellerEmail, ""}}},
      {"headings and contact lines over the parties are no names",
       [&](TLayoutBuilder& B) {
         B.Add("FACTURE N° :", 296, 790, 9, true).Add("F20220023", 428, 790, 9, true);
         // Headings over both columns. In plain capitals they look like company names, but the
         // names follow one line lower on the left and two lines lower on the right.
         B.Add("SELLER TRADE NAME", 90, 766, 7, true).Add("Adresse du Client", 296, 766, 7, true);
         B.Add("LE FOURNISSEUR", 90, 756, 7, true).Add("Contact Acheteur", 303, 756, 7, true);
         B.Add("35 rue d'ici", 90, 747, 7, true).Add("L'ACHETEUR", 303, 747, 7, true);
         B.Add("75018 PARIS", 90, 738, 7, true).Add("1, rue de l'acheteur", 303, 738, 7, true);
         B.Add("38000 Grenoble", 303, 729, 7, true);
         // A second pair of headings under the addresses; the lines below them are identifiers and
         // no further parties.
         B.Add("Nos références", 90, 700, 7, true).Add("Vos identifiants", 296, 700, 7, true);
         B.Add("N° DE CLIENT : REFCLI0215", 90, 691, 7, true).Add("SIREN : 987 654 321", 303, 691, 7, true);
         items(B);
         totals(B);
       },
       {{fkSellerName, "LE FOURNISSEUR"}, {fkBuyerName, "L'ACHETEUR"}, {fkNumber, "F20220023"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    c.Page(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    // A mismatch prints the field's key and the rule that filled it; the key is needed because all
    // fields of a page share this one line.
    for (const auto& [key, value] : c.Want) EXPECT_EQ(inv->Get(key), value) << key << " " << inv->Fields[key].Rule;
  }
}

// A date of the year 1 is what the page prints: it is kept, and the draft warns that it is unsure.
TEST(RecognizeLayouts, ImplausibleIssueDateIsAWarning) {
  TLayoutBuilder b;
  b.Add("Invoice", 50, 720, 16, true);
  b.Add("Invoice number:", 300, 700).Add("6063636771001", 450, 700);
  b.Add("Invoice date:", 300, 686).Add("01.01.0001", 450, 686);
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(inv->Get(fkIssueDate), "0001-01-01");
  // The date must also convert to a value: year 1 is unusual but a valid calendar date, so it must
  // not come out as 0.
  EXPECT_NE(inv->Fields[fkIssueDate].DateValue(), 0);
  bool uncertain = false, format = false;
  // The list may hold issues for other fields as well, so only those tied to the issue date are
  // looked at.
  for (const TeiIssue& issue : inv->Issues(etZugferd))
    if (issue.HasField && issue.Field == fkIssueDate) {
      // Severity and code have to match together: doubt about the date may warn but must not count
      // as an error.
      uncertain = uncertain || (issue.Severity == isWarning && issue.Code == "uncertain");
      // A "format" issue would say that the text is no date at all, which is not so here.
      format = format || issue.Code == "format";
    }
  EXPECT_TRUE(uncertain);
  EXPECT_FALSE(format);
}

// An original and its copy are read as one page: every line stands on both, yet none is a
// running header. Pages of one layout with other numbers are no copies.
TEST(RecognizeLayouts, CopiesOfTheFirstPage) {
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "second invoice");
    TLayoutBuilder b;
    for (int32_t p = 0; p < 2; ++p) {
      // Page 0 is the same in both runs. With copy set, page 1 repeats it word for word; otherwise
      // number, item and quantity change.
      const bool first = copy || p == 0;
      b.Add("Muster GmbH", 50, 800, 15, true, p).Add("Hauptstraße 5 · 10115 Berlin", 50, 786, 8, false, p);
      b.Add("Kiosk am Park", 50, 700, 10, false, p).Add("Parkallee 2", 50, 686, 10, false, p);
      b.Add("34119 Kassel", 50, 672, 10, false, p);
      b.Add(first ? "Rechnung Nr. 2021-17" : "Rechnung Nr. 2021-18", 350, 640, 12, true, p);
      // Date, addresses and totals are equal in both runs, so agreement in these alone must not
      // make a page a copy.
      b.Add("Rechnungsdatum: 26.04.2021", 350, 620, 10, false, p);
      b.Add("Bezeichnung", 50, 560, 10, false, p).Add("Menge", 300, 560, 10, false, p);
      b.Add("Betrag", 500, 560, 10, false, p);
      b.Add(first ? "Kopierpapier" : "Ordner", 50, 545, 10, false, p).Add(first ? "10" : "20", 305, 545, 10, false, p);
      b.Add("100,00", 500, 545, 10, false, p);
      b.Add("Summe netto", 350, 500, 10, false, p).Add("100,00", 500, 500, 10, false, p);
      b.Add("MwSt. 19 %", 350, 486, 10, false, p).Add("19,00", 500, 486, 10, false, p);
      b.Add("Summe gesamt", 350, 472, 10, true, p).Add("119,00", 500, 472, 10, true, p);
    }
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    // The copy still counts as a page of the document; only its content is left out.
    EXPECT_EQ(inv->PageCount, 2);
    if (copy) {
      EXPECT_EQ(inv->Get(fkNumber), "2021-17");
      EXPECT_EQ(inv->Get(fkGrossTotal), "119");
      // One item and not two: reading the copy as well would double the lines while the total
      // stays at 119.
      EXPECT_EQ(inv->Lines().size(), 1u);
    } else {
      EXPECT_EQ(inv->Lines().size(), 2u) << "both pages' items";
    }
  }
}

}  // namespace RecognizeLayouts_test

namespace RecognizeLayouts_test {

// Sub-lines of a row in the other columns only (the price after a discount, the words of an
// allowance) belong to the row: the rows below them are read too.
TEST(RecognizeLayouts, SubLinesInOtherColumns) {
  TLayoutBuilder b;
  b.Add("Apex Solutions Ltd. · 123 Business Road · EC1A 1BB London", 76, 790, 7);
  b.Add("Invoice", 76, 740, 16, true);
  // Six columns; "Allowances" is one of its own between price and tax, and the lines below the
  // first row run down in it.
  b.Add("Item", 76, 700, 8, true).Add("Product", 98, 700, 8, true).Add("Quantity", 249, 700, 8, true);
  b.Add("Unit Price", 311, 700, 8, true).Add("Allowances", 386, 700, 8, true).Add("Tax", 468, 700, 8, true);
  b.Add("Total Price", 505, 700, 8, true);
  b.Add("1", 76, 686, 8).Add("Industrial Fasteners", 98, 686, 8).Add("5 kg", 270, 686, 8).Add("€20.00", 320, 686, 8);
  b.Add("Volume Discount", 390, 686, 8).Add("19%", 468, 686, 8).Add("€90.00", 520, 686, 8);
  // The price after the discount, 9 units under the row and only in the price and allowance
  // columns. It continues the row above and opens no new one.
  b.Add("= €19.00", 316, 677, 8).Add("Applied:", 400, 677, 8);
  b.Add("Special Handling", 392, 668, 8);
  b.Add("Fee:", 420, 659, 8);
  // A labelled text under the item in the description column, still part of the first item.
  b.Add("Product Description:", 98, 650, 8).Add("Stainless steel fasteners", 200, 650, 8);
  // The second item follows at the same 9 units as the sub-lines, so distance cannot tell them
  // apart; its row number, quantity, price and amount do.
  b.Add("2", 76, 641, 8).Add("Filter Cartridges", 98, 641, 8).Add("3 kg", 270, 641, 8).Add("€15.00", 320, 641, 8);
  b.Add("19%", 468, 641, 8).Add("€45.00", 520, 641, 8);
  // 90.00 + 45.00 = 135.00, so both rows are needed to reach the net total; with 25.65 VAT the
  // gross is 160.65.
  b.Add("Net Total Amount", 300, 600).Add("€135.00", 500, 600);
  b.Add("VAT 19%", 300, 586).Add("€25.65", 505, 586);
  b.Add("Gross Total Amount", 300, 572, 10, true).Add("€160.65", 500, 572, 10, true);
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(inv->Lines().size(), 2u);
  // The second row is the one that would be lost if reading stopped at the sub-lines of the first.
  EXPECT_EQ(inv->Lines()[1]->Fields[lkNetAmount].Value, "45");
  EXPECT_EQ(inv->Get(fkGrossTotal), "160.65");
}

// A discount rate under the price and the discount under the amount are the row's discount, no
// item of their own.
TEST(RecognizeLayouts, DiscountRateUnderThePrice) {
  TLayoutBuilder b;
  b.Add("Muster GmbH · Hauptstraße 5 · 10115 Berlin", 57, 790, 7);
  b.Add("Rechnung", 57, 740, 16, true);
  // Most headings are abbreviations, with "EP" over the price and "GP" over the amount, so the
  // columns have to be known from very short texts.
  b.Add("Pos.", 57, 460, 8.5, true).Add("Menge", 85, 460, 8.5, true).Add("ME", 128, 460, 8.5, true);
  b.Add("Art-Nr.", 170, 460, 8.5, true).Add("Bezeichnung", 255, 460, 8.5, true).Add("EP", 429, 460, 8.5, true);
  b.Add("GP", 485, 460, 8.5, true);
  b.Add("1", 57, 441, 8.5).Add("1,00", 85, 441, 8.5).Add("Anzahl", 128, 441, 8.5).Add("12345", 170, 441, 8.5);
  b.Add("Toller Artikel", 255, 441, 8.5).Add("10,0000", 408, 441, 8.5).Add("10,00", 475, 441, 8.5);
  // Two figures in the price and amount columns make this look like an item. They are the rate and
  // the amount of the discount: 1 % of 10.00 is 0.10, which leaves 9.90.
  b.Add("1,00 %", 414, 431, 8.5).Add("- 0,10", 474, 431, 8.5);
  b.Add("Summe Waren", 57, 415, 8.5, true).Add("9,90", 479, 415, 8.5, true);
  // Repeats the sum of the goods without a tax line in between, and is taken as the gross total.
  b.Add("Rechnungssumme", 57, 405, 8.5, true).Add("9,90", 479, 405, 8.5, true);
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(inv->Lines().size(), 1u);
  EXPECT_EQ(inv->Get(fkGrossTotal), "9.9");
}

}  // namespace RecognizeLayouts_test
