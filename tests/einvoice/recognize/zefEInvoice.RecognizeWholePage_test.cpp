// Whole recognitions where the page as a whole decides: totals chosen as a set that adds up, the
// document type printed as its code, items printed as boxes of labelled values or as lines without
// a table header, quantities set over the middle of their row, and a heading read whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace RecognizeWholePage_test {

using zef::test::TLayoutBuilder;

void Sender(TLayoutBuilder& B, const char* AHeading) {
  B.Add("Muster Handel GmbH", 50, 790, 15, true).Add("Hauptstraße 5, 10115 Berlin", 50, 776, 8);
  B.Add(AHeading, 50, 720, 16, true);
}

// One label and its amount per line, the amounts in a column on the right.
void Pairs(TLayoutBuilder& B, double ATop, std::initializer_list<std::pair<const char*, const char*>> APairs) {
  double y = ATop;
  for (const auto& [label, amount] : APairs) {
    B.Add(label, 60, y, 10).Add(amount, 480, y, 10);
    y -= 14;
  }
}

TEST(RecognizeWholePage, TotalsAreChosenAsASetThatAddsUp) {
  struct TCase {
    const char* Name;
    const char* Heading;
    std::function<void(TLayoutBuilder&)> Totals;
    const char *Net, *Tax, *Gross, *Payable;
  } cases[] = {
      // The same label for net and gross, the tax base of the VAT breakdown last.
      {"one label for net and gross", "Rechnung",
       [](TLayoutBuilder& B) {
         Pairs(B, 600,
               {{"Summe aller Positionen", "286,52"}, {"Summe Nachlässe", "0,00"}, {"Gesamtsumme", "286,52"},
                {"Summe Umsatzsteuer", "54,44"}, {"Gesamtsumme", "340,96"}, {"Gezahlter Betrag", "0,00"},
                {"Fälliger Betrag", "340,96"}});
         Pairs(B, 480, {{"Gesamtsumme", "286,52"}, {"Umsatzsteuerbetrag", "54,44"}});
         Pairs(B, 400, {{"Gesamtpreis (netto)", "173,10"}, {"Gesamtpreis (netto)", "113,42"}});
       },
       "286.52", "54.44", "340.96", "340.96"},
      // A printed zero VAT pairs the net with an equal gross; the item's net total is no net.
      {"zero VAT", "Rechnung",
       [](TLayoutBuilder& B) {
         Pairs(B, 600,
               {{"Gesamtsumme", "380,00"}, {"Summe Umsatzsteuer", "0,00"}, {"Gesamtsumme", "380,00"},
                {"Fälliger Betrag", "380,00"}});
         Pairs(B, 500, {{"Gesamtpreis (netto)", "120,00"}});
       },
       "380", "0", "380", "380"},
      {"currency before the amount, the only total", "Invoice",
       [](TLayoutBuilder& B) {
         B.Add("SUBTOTAL", 60, 600).Add("$36,415.15", 300, 600);
         B.Add("Sales Tax 8.875%: $3,231.84", 300, 580);
         B.Add("Total: $39,646.99", 340, 560);
       },
       "36415.15", "3231.84", "39646.99", "39646.99"},
      // A narrow cell wraps each amount under its label's currency sign.
      {"amounts wrapped under the currency", "Factuur",
       [](TLayoutBuilder& B) {
         double y = 600;
         for (const auto& [label, amount] : std::vector<std::pair<const char*, const char*>>{
                  {"Totaal excl. btw", "5.912,76"}, {"btw 21%", "1.241,68"}, {"TOTAAL INCL. BTW", "7.154,44"}}) {
           B.Add(label, 400, y, 10).Add("€", 540, y, 10).Add(amount, 505, y - 14, 10);
           y -= 48;
         }
       },
       "5912.76", "1241.68", "7154.44", "7154.44"},
      // A narrow cell wraps its currency under the amount and is set centred beside the label.
      {"amount above its label, the currency below", "Facture",
       [](TLayoutBuilder& B) {
         double y = 600;
         for (const auto& [label, amount] : std::vector<std::pair<const char*, const char*>>{
                  {"Sous-total HT", "10.290,48"}, {"TVA 21 %", "2.161,00"}, {"Total TTC", "12.451,48"}}) {
           B.Add(label, 60, y, 10).Add(amount, 485 - 5.0 * static_cast<double>(std::string(amount).size()), y + 7, 10);
           B.Add("EUR", 470, y - 7, 10);
           y -= 30;
         }
       },
       "10290.48", "2161", "12451.48", "12451.48"},
      {"the złoty's sign after the amount", "Faktura VAT",
       [](TLayoutBuilder& B) {
         Pairs(B, 600, {{"Razem netto", "1 000,00 zł"}, {"VAT 23 %", "230,00 zł"}, {"Razem brutto", "1 230,00 zł"}});
       },
       "1000", "230", "1230", "1230"},
      {"a VAT line with thousands grouped by a space", "Facture",
       [](TLayoutBuilder& B) {
         B.Add("Total HT : 86 956,80 €", 330, 600).Add("TVA 20 % : 17 391,36 €", 330, 586);
         B.Add("Total TTC : 104 348,16 €", 330, 572);
       },
       "86956.8", "17391.36", "104348.16", "104348.16"},
      // A payment term in days is no net.
      {"payment term beside the totals", "Invoice",
       [](TLayoutBuilder& B) {
         B.Add("Terms", 60, 640).Add("Net: 30", 200, 640);
         Pairs(B, 600, {{"Subtotal", "$1,000.00"}, {"Tax", "$80.00"}, {"Total", "$1,080.00"}});
       },
       "1000", "80", "1080", "1080"},
      {"amount due under a row of headers", "Invoice",
       [](TLayoutBuilder& B) {
         B.Add("INVOICE NO.", 60, 660).Add("DATE", 250, 660).Add("AMOUNT DUE", 450, 660);
         B.Add("1234", 60, 646).Add("01/02/2027", 250, 646).Add("$4,302.00", 450, 646);
         Pairs(B, 600, {{"Subtotal", "$3,984.00"}, {"Tax", "$318.72"}, {"Total", "$4,302.72"}});
       },
       "3984", "318.72", "4302.72", "4302"},
      {"a payment made before", "Facture",
       [](TLayoutBuilder& B) {
         Pairs(B, 600, {{"Total HT", "32 107,07 €"}, {"TVA 20 %", "6 421,41 €"}, {"Total TTC", "38 528,48 €"}});
         B.Add("Payé: 1 000,00 €", 60, 556).Add("Montant dû: 37 528,48 €", 330, 556);
       },
       "32107.07", "6421.41", "38528.48", "37528.48"},
      // The subtotal holds the VAT already: the VAT is not added twice.
      {"a subtotal with the VAT in it", "Facture",
       [](TLayoutBuilder& B) {
         Pairs(B, 600, {{"Sous-total", "2 049,60 €"}, {"dont TVA 20 %", "341,60 €"}, {"Net à payer", "2 049,60 €"}});
       },
       "1708", "341.6", "2049.6", "2049.6"},
      // Nothing adds up: a second plain total is not taken for the net.
      {"undecided stays empty", "Rechnung",
       [](TLayoutBuilder& B) { Pairs(B, 600, {{"Gesamtsumme", "100,00"}, {"Gesamtsumme", "150,00"}}); }, "", "",
       "150", "150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    Sender(b, c.Heading);
    c.Totals(b);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNetTotal), c.Net) << inv->Fields[fkNetTotal].Rule;
    EXPECT_EQ(inv->Get(fkTaxTotal), c.Tax) << inv->Fields[fkTaxTotal].Rule;
    EXPECT_EQ(inv->Get(fkGrossTotal), c.Gross) << inv->Fields[fkGrossTotal].Rule;
    EXPECT_EQ(inv->Get(fkPayable), c.Payable) << inv->Fields[fkPayable].Rule;
  }
}

TEST(RecognizeWholePage, DocumentTypePrintedAsItsCode) {
  struct TCase {
    const char* Name;
    std::function<void(TLayoutBuilder&)> Data;
    const char *Type, *Rule;
  } cases[] = {
      {"label and code in one segment", [](TLayoutBuilder& B) { B.Add("Rechnungsart: 575", 60, 640); }, "575",
       "type-code"},
      {"code in the next column",
       [](TLayoutBuilder& B) { B.Add("Invoice type:", 60, 640).Add("381", 200, 640); }, "381", "type-code"},
      // No code of the list: the heading's word decides.
      {"no code of the list", [](TLayoutBuilder& B) { B.Add("Rechnungsart: 999", 60, 640); }, "380", "heading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    Sender(b, "Rechnung");
    c.Data(b);
    Pairs(b, 560, {{"Nettobetrag", "100,00"}, {"MwSt 19 %", "19,00"}, {"Gesamtbetrag", "119,00"}});
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkDocumentType), c.Type);
    EXPECT_EQ(inv->Fields[fkDocumentType].Rule, c.Rule);
  }
}

// The type comes from the label that numbers the document, never from a totals label.
TEST(RecognizeWholePage, DocumentTypeNotFromATotalsLabel) {
  TLayoutBuilder b;
  b.Add("Officine Galli S.r.l.", 50, 790, 12, true);
  b.Add("Fornitore", 50, 760).Add("Cliente", 250, 760).Add("Nota di credito #CN-RE-2027-7413", 400, 760);
  Pairs(b, 600, {{"Imponibile", "550,03"}, {"IVA 22 %", "121,01"}});
  b.Add("Totale fattura:", 300, 560, 11, true).Add("€ 671,04", 480, 560, 11, true);
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(inv->Get(fkNumber), "CN-RE-2027-7413");
  EXPECT_EQ(inv->Get(fkDocumentType), "381") << inv->Fields[fkDocumentType].Rule;
}

std::vector<std::string> Descriptions(const TeiExtractedInvoice& AInv) {
  std::vector<std::string> out;
  for (const auto& l : AInv.Lines()) out.push_back(l->Fields[lkDescription].Value + "|" + l->Fields[lkQuantity].Value);
  return out;
}

TEST(RecognizeWholePage, ItemsInBoxesOfLabelledValues) {
  TLayoutBuilder b;
  Sender(b, "Rechnung");
  b.Add("Name:", 60, 680).Add("Kunde AG", 200, 680);
  Pairs(b, 640, {{"Summe aller Positionen", "20,16"}, {"Summe Umsatzsteuer", "3,83"}, {"Gesamtsumme", "23,99"}});
  // Two boxes with the same values: their lines read alike and are still items.
  double y = 560;
  for (const char* name : {"Miettage", "Navigation"}) {
    b.Add("Position:", 60, y).Add("1", 200, y);
    b.Add("Menge", 60, y - 20).Add("2", 300, y - 20);
    b.Add("Einheit", 60, y - 34).Add("DAY", 300, y - 34);
    b.Add("Preis pro Einheit (netto)", 60, y - 48).Add("5,04", 300, y - 48);
    b.Add("Gesamtpreis (netto)", 60, y - 62).Add("10,08", 300, y - 62);
    b.Add("Bezeichnung:", 60, y - 82).Add(name, 200, y - 82);
    y -= 130;
  }
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Descriptions(*inv), (std::vector<std::string>{"Miettage|2", "Navigation|2"}));
  EXPECT_EQ(inv->Get(fkNetTotal), "20.16");
}

TEST(RecognizeWholePage, ItemLinesWithoutATableHeader) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Items;
    const char *Subtotal, *Tax, *Total;
    std::vector<std::string> Want;
    bool Centred = false;  // the amount half a line above its text, the currency half a line below
    const char* Discount = nullptr;  // a discount row and the net below the subtotal
    const char* Net = nullptr;
  } cases[] = {
      {"a count before the text, the currency in front",
       {{"8 × Stainless bolts", "$1,610.64"}, {"4 × Travel expenses", "$3,412.96"}},
       "$5,023.60", "$445.84", "$5,469.44",
       {"Stainless bolts|8", "Travel expenses|4"}},
      {"thousands grouped by a space",
       {{"Câble électrique", "2 358,84 €"}, {"Licence logiciel", "3 109,12 €"}},
       "5 467,96 €", "1 093,59 €", "6 561,55 €",
       {"Câble électrique|1", "Licence logiciel|1"}},
      // The lines must add up: one that reads as a charge label counts only where it is needed.
      {"an item named like a charge",
       {{"Transport", "€ 638,24"}, {"Training", "€ 4.155,80"}},
       "€ 4.794,04", "€ 1.006,75", "€ 5.800,79",
       {"Transport|1", "Training|1"}},
      {"a narrow amount cell set centred beside its text",
       {{"Maintenance annuelle", "804,75"}, {"Licence logiciel", "1.308,75"}},
       "2.113,50 EUR", "422,70 EUR", "2.536,20 EUR",
       {"Maintenance annuelle|1", "Licence logiciel|1"}, true},
      // A charge's word with the goods it names is an item where the lines need it, and counts once.
      {"an item that opens with a charge's word",
       {{"Transport palette", "635,32 €"}, {"Maintenance annuelle", "1 324,30 €"}},
       "1 959,62 €", "391,92 €", "2 351,54 €",
       {"Transport palette|1", "Maintenance annuelle|1"}},
      // The subtotal right below holds the line named like a charge: an item, though the other lines
      // with it read as a charge add up to the net as well.
      {"a line named like a charge over the subtotal",
       {{"Asesoría fiscal", "2.767,50 €"}, {"Instalación eléctrica", "2.635,08 €"}, {"Transporte", "365,03 €"}},
       "5.767,61 €", "1.174,86 €", "6.769,44 €",
       {"Asesoría fiscal|1", "Instalación eléctrica|1", "Transporte|1"}, false, "-173,03 €", "5.594,58 €"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    Sender(b, "Invoice");
    double y = 640;
    for (const auto& [text, amount] : c.Items) {
      if (c.Centred)
        b.Add(text, 60, y).Add(amount, 525 - 5.0 * static_cast<double>(std::string(amount).size()), y + 7).Add("EUR", 510, y - 7);
      else
        b.Add(text, 60, y).Add(amount, 480, y);
      y -= c.Centred ? 30 : 24;
    }
    b.Add("Subtotal", 60, y).Add(c.Subtotal, 480, y);
    if (c.Discount) {
      b.Add("Discount 3%", 60, y - 24).Add(c.Discount, 480, y - 24);
      b.Add("Net amount", 60, y - 48).Add(c.Net, 480, y - 48);
      y -= 48;
    }
    b.Add("VAT 20 %", 60, y - 24).Add(c.Tax, 480, y - 24);
    b.Add("Total", 60, y - 48).Add(c.Total, 480, y - 48);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Descriptions(*inv), c.Want);
    EXPECT_EQ(inv->Allowances().size(), c.Discount ? 1u : 0u);
  }
}

TEST(RecognizeWholePage, QuantityCentredOverItsRowAndATableBesideADate) {
  TLayoutBuilder b;
  Sender(b, "Rechnung 2027/FV/1896");
  b.Add("Artikel", 45, 600).Add("Menge", 340, 600).Add("Einzelpreis", 412, 600).Add("Betrag", 523, 600);
  double y = 570;
  for (const auto& [name, qty, price, amount] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"Druck Flyer A5", "25", "328,75 €", "8.218,75 €"},
           {"Softwarelizenz", "5", "93,11 €", "465,55 €"},
           {"Webhosting", "3", "538,67 €", "1.616,01 €"}}) {
    // The quantity a little above the row's baseline, its unit a little below; the last row's
    // description wraps around it, its first line beside the quantity.
    b.Add(qty, 356, y + 5, 10).Add("Std.", 352, y - 6, 8);
    if (std::string(name) == "Webhosting") b.Add("laut Auftrag", 45, y + 5, 10);
    b.Add(name, 45, y).Add(price, 420, y).Add(amount, 505, y);
    y -= 35;
  }
  b.Add("Zahlbar innerhalb von 14 Tagen.", 45, y - 10).Add("Fällig am 3. Juni 2027", 400, y - 10);
  Pairs(b, y - 40, {{"Zwischensumme", "10.300,31 €"}, {"USt. 19 %", "1.957,06 €"}, {"Gesamtbetrag", "12.257,37 €"}});
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> quantities;
  for (const auto& l : inv->Lines()) quantities.push_back(l->Fields[lkQuantity].Value);
  EXPECT_EQ(quantities, (std::vector<std::string>{"25", "5", "3"}));
  ASSERT_EQ(inv->Lines().size(), 3u);
  EXPECT_EQ(inv->Lines()[0]->Fields[lkDescription].Value, "Druck Flyer A5");
}

TEST(RecognizeWholePage, HeadingWithTypeNumberAndDate) {
  struct TCase {
    const char* Line;
    const char* Date;
    const char* Want;
  } cases[] = {
      {"Factuur R2702939", "23-12-2027", "2027-12-23"},
      {"Invoice 6428/2027", "September 28, 2027", "2027-09-28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    TLayoutBuilder b;
    b.Add("Muster Handel GmbH", 50, 790, 15, true);
    b.Add(c.Line, 50, 700, 11).Add(c.Date, 420, 700, 11);
    Pairs(b, 600, {{"Subtotal", "100.00"}, {"VAT 21 %", "21.00"}, {"Total", "121.00"}});
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkIssueDate), c.Want) << inv->Fields[fkIssueDate].Rule;
  }
}

// A mail printed with its logo line alone on the first page and the rest on the next; a button
// "Pay Invoice" above the heading that carries the number.
TEST(RecognizeWholePage, MailWithItsLogoAloneOnTheFirstPage) {
  struct TCase {
    const char* Heading;
    const char* Date;
    const char* Number;
    const char* IssueDate;
    const char* Type;
  } cases[] = {
      {"Factura rectificativa GS-RE-2027-1772", "08/04/2027", "GS-RE-2027-1772", "2027-04-08", "384"},
      {"Faktura VAT R2709263", "18 grudnia 2027", "R2709263", "2027-12-18", "380"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Heading);
    TLayoutBuilder b;
    b.Add("Distribuciones Peña S.A.", 60, 800, 14, true, 0);
    b.Add("Hola Bodegas Almendral S.L.,", 60, 800, 12, true, 1);
    b.Add("Thanks for using Distribuciones Peña S.A.. This is an invoice for", 60, 784, 12, false, 1);
    b.Add("Pay Invoice", 240, 700, 12, true, 1);
    b.Add(c.Heading, 60, 640, 12, true, 1).Add(c.Date, 430, 640, 12, false, 1);
    b.Add("Descripción", 60, 610, 10, true, 1).Add("Importe", 440, 610, 10, true, 1);
    double y = 590;
    for (const auto& [label, amount] : {std::pair{"Pintura", "1.781,60 €"}, std::pair{"Subtotal", "1.781,60 €"},
                                        std::pair{"IVA 21%", "374,14 €"}, std::pair{"Total factura", "2.155,74 €"}}) {
      b.Add(label, 60, y, 10, false, 1).Add(amount, 440, y, 10, false, 1);
      y -= 14;
    }
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), c.Number) << inv->Fields[fkNumber].Rule;
    EXPECT_EQ(inv->Get(fkIssueDate), c.IssueDate) << inv->Fields[fkIssueDate].Rule;
    EXPECT_EQ(inv->Get(fkDocumentType), c.Type) << inv->Fields[fkDocumentType].Rule;
    EXPECT_EQ(inv->Get(fkSellerName), "Distribuciones Peña S.A.") << inv->Fields[fkSellerName].Rule;
    EXPECT_EQ(inv->Get(fkBuyerName), "Bodegas Almendral S.L.") << inv->Fields[fkBuyerName].Rule;
  }
}

// The visualisation of another stylesheet: one heading holds type code, number and date; labels
// below name another document and the parties' own numbers.
TEST(RecognizeWholePage, HeadingReadWholeAmongOtherDocumentsLabels) {
  TLayoutBuilder b;
  b.Add("Handelsrechnung (380) Nr. R87654321012345 vom 01.10.2025 - WARENRECHNUNG", 40, 790, 12, true);
  b.Add("Verkäufer", 40, 750, 10, true).Add("Käufer", 320, 750, 10, true);
  b.Add("Name:", 40, 736).Add("Lieferant GmbH", 120, 736).Add("Name:", 320, 736).Add("Kunden AG", 400, 736);
  b.Add("Nummer:", 40, 722).Add("998877", 120, 722).Add("Nummer:", 320, 722).Add("GE2020211", 400, 722);
  b.Add("Lieferschein:", 40, 690).Add("L87654321012", 160, 690);
  b.Add("Bestellung:", 40, 676).Add("B4711", 160, 676);
  Pairs(b, 600, {{"Summe Positionen", "100,00"}, {"Umsatzsteuer 19 %", "19,00"}, {"Gesamtbetrag", "119,00"}});
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(inv->Get(fkNumber), "R87654321012345") << inv->Fields[fkNumber].Rule;
  EXPECT_EQ(inv->Get(fkIssueDate), "2025-10-01") << inv->Fields[fkIssueDate].Rule;
  EXPECT_EQ(inv->Get(fkDocumentType), "380") << inv->Fields[fkDocumentType].Rule;
}

TEST(RecognizeWholePage, LabelsOfNumberDateAndVat) {
  struct TCase {
    const char *Heading, *NumberLabel, *DateLabel, *Date, *VatLabel, *Net, *Vat, *Gross;
    const char *WantDate, *WantTax;
  } cases[] = {
      {"Rechnung", "Rechnung #:", "Ausgabedatum:", "05.01.2026", "MwSt 19 %", "100,00", "19,00", "119,00",
       "2026-01-05", "19"},
      {"Nota de crédito", "Nota de crédito #:", "Fecha de emisión:", "05/01/2026", "Impuestas 21 %", "100,00",
       "21,00", "121,00", "2026-01-05", "21"},
      {"Factuur", "Factuur #:", "Factuurdatum:", "05-01-2026", "BTW 21%", "100,00", "21,00", "121,00",
       "2026-01-05", "21"},
      {"Facture", "Facture n°", "Date de délivrance :", "05/01/2026", "TVA 20 %", "100,00", "20,00", "120,00",
       "2026-01-05", "20"},
      {"Fattura", "Fattura n.", "Data di rilascio:", "05/01/2026", "Tasse 22 %", "100,00", "22,00", "122,00",
       "2026-01-05", "22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NumberLabel);
    TLayoutBuilder b;
    Sender(b, c.Heading);
    b.Add(c.NumberLabel, 300, 680).Add("A-2026-17", 430, 680);
    b.Add(c.DateLabel, 300, 666).Add(c.Date, 430, 666);
    Pairs(b, 600, {{"Subtotal", c.Net}, {c.VatLabel, c.Vat}, {"Total", c.Gross}});
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), "A-2026-17") << inv->Fields[fkNumber].Rule;
    EXPECT_EQ(inv->Get(fkIssueDate), c.WantDate) << inv->Fields[fkIssueDate].Rule;
    EXPECT_EQ(inv->Get(fkTaxTotal), c.WantTax) << inv->Fields[fkTaxTotal].Rule;
    ASSERT_EQ(inv->Taxes().size(), 1u);
  }
}

TEST(RecognizeWholePage, NumberOfAHeadingNeverAnAmount) {
  struct TCase {
    const char *Heading, *Above, *Want;
    bool AfterPartyHeadings = false;  // "Sprzedawca   Nabywca" open the heading's line
  } cases[] = {
      {"Faktura VAT INV/2027/7284", "Do zapłaty: 119,00 zł", "INV/2027/7284"},
      // The kind's word over the amount to pay names no number.
      {"Facture", "Facture: 8 803,39 €", ""},
      {"Faktura VAT #FAC-27-7264", "Data wystawienia: 11.12.2027", "FAC-27-7264", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Heading);
    TLayoutBuilder b;
    b.Add("Muster Handel GmbH", 50, 790, 15, true);
    b.Add(c.Above, 300, 760, 12);
    if (c.AfterPartyHeadings)
      b.Add("Sprzedawca", 50, 720, 10, true).Add("Nabywca", 200, 720, 10, true).Add(c.Heading, 360, 720, 12, true);
    else
      b.Add(c.Heading, 50, 720, 16, true);
    Pairs(b, 600, {{"Razem netto", "100,00"}, {"VAT 19 %", "19,00"}, {"Razem brutto", "119,00"}});
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkNumber), c.Want) << inv->Fields[fkNumber].Rule;
  }
}

TEST(RecognizeWholePage, NumberWrappedAtItsHyphen) {
  TLayoutBuilder b;
  Sender(b, "Rechnung");
  b.Add("Rechnungsnummer:", 300, 680).Add("R2026011-", 420, 680);
  b.Add("EN", 420, 668);
  b.Add("Rechnungsdatum:", 300, 650).Add("05.01.2026", 420, 650);
  Pairs(b, 600, {{"Nettobetrag", "100,00"}, {"MwSt 19 %", "19,00"}, {"Gesamtbetrag", "119,00"}});
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(inv->Get(fkNumber), "R2026011-EN") << inv->Fields[fkNumber].Rule;
}

// A currency the page names only by the złoty's sign or by an ISO code outside the common ones is
// read from the amounts; a currency word inside another word is none.
TEST(RecognizeWholePage, CurrencyOfTheAmounts) {
  const struct {
    const char *Gross, *Currency;
  } cases[] = {{"1 428,05 zł", "PLN"}, {"CAD 4,378.76", "CAD"}, {"AUD 12.00", "AUD"}, {"380,00 ABCADE", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Gross);
    TLayoutBuilder b;
    Sender(b, "Rechnung");
    Pairs(b, 600, {{"Gesamtbetrag", c.Gross}});
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->Get(fkCurrency), c.Currency) << inv->Fields[fkCurrency].Rule;
  }
}

}  // namespace RecognizeWholePage_test
