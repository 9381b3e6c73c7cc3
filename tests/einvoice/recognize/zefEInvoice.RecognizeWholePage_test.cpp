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
      {"the złoty's sign after the amount", "Faktura VAT",
       [](TLayoutBuilder& B) {
         Pairs(B, 600, {{"Razem netto", "1 000,00 zł"}, {"VAT 23 %", "230,00 zł"}, {"Razem brutto", "1 230,00 zł"}});
       },
       "1000", "230", "1230", "1230"},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutBuilder b;
    Sender(b, "Invoice");
    double y = 640;
    for (const auto& [text, amount] : c.Items) {
      b.Add(text, 60, y).Add(amount, 480, y);
      y -= 24;
    }
    b.Add("Subtotal", 60, y).Add(c.Subtotal, 480, y);
    b.Add("VAT 20 %", 60, y - 24).Add(c.Tax, 480, y - 24);
    b.Add("Total", 60, y - 48).Add(c.Total, 480, y - 48);
    const auto layout = b.Build();
    const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Descriptions(*inv), c.Want);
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
    // The quantity a little above the row's baseline, its unit a little below.
    b.Add(qty, 356, y + 5, 10).Add("Std.", 352, y - 6, 8);
    b.Add(name, 45, y).Add(price, 420, y).Add(amount, 505, y);
    y -= 35;
  }
  b.Add("Zahlbar innerhalb von 14 Tagen.", 45, y - 10).Add("Fällig am 3. Juni 2027", 400, y - 10);
  Pairs(b, y - 40, {{"Zwischensumme", "10.300,31 €"}, {"USt. 19 %", "1.957,06 €"}, {"Gesamtbetrag", "12.257,37 €"}});
  const auto layout = b.Build();
  const auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Descriptions(*inv),
            (std::vector<std::string>{"Druck Flyer A5|25", "Softwarelizenz|5", "Webhosting|3"}));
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

}  // namespace RecognizeWholePage_test
