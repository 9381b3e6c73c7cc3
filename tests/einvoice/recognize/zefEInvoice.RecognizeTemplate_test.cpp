#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/einvoice/RecognizeTestLayout.h"

using zef::test::TLayoutBuilder;

namespace {

// The rectangle TLayoutBuilder gives a text of size 10.
TeiRect TextRect(const std::string& AText, double ALeft, double ABaseline) {
  return TeiRect::Create(ALeft, ABaseline - 2, ALeft + 5.0 * static_cast<double>(Utf8ToUtf16(AText).size()),
                         ABaseline + 8);
}

const char* kLetterhead = "Nordlicht Software GmbH · Hafenstraße 3 · 20457 Hamburg";

// A template recognised by the letterhead line alone.
std::unique_ptr<TeiTemplate> NordlichtTemplate() {
  auto t = std::make_unique<TeiTemplate>();
  t->Name = "Nordlicht";
  t->Markers().push_back({mkText, kLetterhead, 0, TeiRect::Empty()});
  return t;
}

TEST(RecognizeTemplate, FieldRulesReadTheirRegionAndLockTheKey) {
  TLayoutBuilder b;
  b.Add(kLetterhead, 50, 800, 10);
  struct TCase {
    TeiFieldKey Key;
    std::string Text;  // printed at x 50 on its own line
    std::string Value;  // empty: the rule is skipped and the key stays open
  };
  const std::vector<TCase> cases{
      {fkIssueDate, "03.04.2024", "2024-04-03"},
      {fkBuyerName, "Muster GmbH,", "Muster GmbH"},
      {fkSellerCountry, "D-10115 Berlin", "DE"},
      {fkBuyerCountry, "Berlin", ""},
      {fkSellerCity, "Hauptstraße 5", ""},
      {fkBuyerCity, "10115 Berlin", "Berlin"},
      {fkBuyerPostCode, "10115 Berlin", "10115"},
      {fkDueDate, "kein Datum", ""},
  };
  double y = 700;
  std::vector<TeiRect> rects;
  for (const TCase& c : cases) {
    b.Add(c.Text, 50, y);
    rects.push_back(TextRect(c.Text, 50, y));
    y -= 30;
  }
  // Only the right end of a word: its centre lies outside the widened region.
  b.Add("K-4711-0815", 300, 400);
  const auto layout = b.Build();
  const TeiPageLayout& page = *layout->Pages()[0];
  auto t = NordlichtTemplate();
  t->DecimalComma = true;
  for (size_t i = 0; i < cases.size(); ++i) t->Rules().push_back({cases[i].Key, true, "", 0, page.Normalize(rects[i])});
  t->Rules().push_back({fkCustomerNumber, true, "", 0, page.Normalize(TeiRect::Create(340, 398, 356, 408))});
  t->Rules().push_back({fkNumber, true, "", 3, page.Normalize(rects[0])});   // no such page
  t->Rules().push_back({fkOrderReference, false, "", 0, page.Normalize(rects[0])});  // disabled
  t->VatCategory = "E";
  t->VatExemptionReason = "Kleinunternehmer";

  TRecognizer r(*layout, t.get(), nullptr, nullptr);
  r.FInv = std::make_unique<TeiExtractedInvoice>();
  r.ApplyTemplate();
  ASSERT_TRUE(r.FTemplateMatch.Applicable);
  EXPECT_EQ(r.FInv->TemplateId, t->Id);
  EXPECT_EQ(r.FInv->TemplateName, "Nordlicht");
  EXPECT_EQ(r.FInv->VatCategory, "E");
  EXPECT_EQ(r.FInv->VatExemptionReason, "Kleinunternehmer");
  EXPECT_EQ(r.FStyle, dsComma);
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const TeiField& f = r.FInv->Fields[c.Key];
    EXPECT_EQ(r.FLocked.Contains(c.Key), !c.Value.empty()) << c.Text;
    if (c.Value.empty()) {
      EXPECT_FALSE(f.IsSet()) << c.Text;
      continue;
    }
    EXPECT_EQ(f.Value, c.Value) << c.Text;
    EXPECT_EQ(f.Rule, "template");
    EXPECT_EQ(f.Confidence, 90);
    EXPECT_EQ(f.SourceText, c.Text);
    EXPECT_EQ(f.Source.Page, 0);
    EXPECT_DOUBLE_EQ(f.Source.R.Left, rects[i].Left) << c.Text;  // the words, not the widened box
  }
  for (TeiFieldKey k : {fkCustomerNumber, fkNumber, fkOrderReference}) EXPECT_FALSE(r.FLocked.Contains(k)) << k;
  // A later rule step leaves the locked field alone.
  r.SetField(fkIssueDate, "2020-01-01", nullptr, TeiRect::Empty(), "label-inline:datum", 70);
  EXPECT_EQ(r.FInv->Fields[fkIssueDate].Value, "2024-04-03");

  // Without a matching marker nothing of the template is used.
  auto other = std::make_unique<TeiTemplate>();
  other->Markers().push_back({mkText, "Ganz Andere Firma KG · Weg 1 · 99999 Irgendwo", 0, TeiRect::Empty()});
  other->Rules() = t->Rules();
  TRecognizer o(*layout, other.get(), nullptr, nullptr);
  o.FInv = std::make_unique<TeiExtractedInvoice>();
  o.ApplyTemplate();
  o.ApplyTemplateColumns();
  EXPECT_FALSE(o.FTemplateMatch.Applicable);
  EXPECT_TRUE(o.FInv->TemplateId.empty());
  EXPECT_FALSE(o.FInv->Fields[fkIssueDate].IsSet());
  EXPECT_FALSE(o.FColumnsPreset);
}

TEST(RecognizeTemplate, ColumnPresetFoldsUnitsAndDropsWideNumberColumns) {
  struct TCase {
    std::string Name;
    std::vector<TeiTemplateColumn> Columns;
    double TableTop;
    std::vector<std::pair<double, double>> Want;  // empty: no preset
  };
  const std::vector<TCase> cases{
      {"unit over quantity folds",
       {{lkDescription, 0.1, 0.5}, {lkQuantity, 0.50, 0.58}, {lkUnit, 0.55, 0.60}, {lkNetAmount, 0.80, 0.95}},
       0.3,
       {{59.5, 297.5}, {297.5, 357}, {476, 565.25}}},
      {"small overlap drops the unit only",
       {{lkDescription, 0.1, 0.5}, {lkQuantity, 0.50, 0.58}, {lkUnit, 0.575, 0.65}, {lkNetAmount, 0.80, 0.95}},
       0.3,
       {{59.5, 297.5}, {297.5, 345.1}, {476, 565.25}}},
      {"no overlap keeps both",
       {{lkQuantity, 0.50, 0.58}, {lkUnit, 0.60, 0.65}},
       0.3,
       {{297.5, 345.1}, {357, 386.75}}},
      {"amount 0.30 wide", {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.6, 0.9}}, 0.3, {}},
      {"single column", {{lkNetAmount, 0.8, 0.95}}, 0.3, {}},
      {"no table top", {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.8, 0.95}}, -1, {}},
  };
  TLayoutBuilder b;
  b.Add(kLetterhead, 50, 800);
  const auto layout = b.Build();
  for (const TCase& c : cases) {
    auto t = NordlichtTemplate();
    t->Columns() = c.Columns;
    t->TableTop = c.TableTop;
    TRecognizer r(*layout, t.get(), nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.ApplyTemplate();
    r.ApplyTemplateColumns();
    EXPECT_EQ(r.FColumnsPreset, !c.Want.empty()) << c.Name;
    if (c.Want.empty()) {
      EXPECT_TRUE(r.FColumns.empty()) << c.Name;
      continue;
    }
    ASSERT_EQ(r.FColumns.size(), c.Want.size()) << c.Name;
    for (size_t i = 0; i < c.Want.size(); ++i) {
      EXPECT_NEAR(r.FColumns[i].XFrom, c.Want[i].first, 1e-9) << c.Name << " " << i;
      EXPECT_NEAR(r.FColumns[i].XTo, c.Want[i].second, 1e-9) << c.Name << " " << i;
    }
  }
}

// One supplier's invoice as its generator prints it: the same layout with other values.
struct TSibling {
  std::string Letterhead = kLetterhead;
  std::string VatId = "DE811234567";
  std::string Number, Date, Customer, Buyer, BuyerStreet, BuyerCity;
  std::vector<std::pair<std::string, std::string>> Rows;  // description, amount
  std::string Net, Tax, Gross;
};

std::unique_ptr<TeiDocumentLayout> SiblingLayout(const TSibling& S, bool AStrayDate) {
  TLayoutBuilder b;
  b.Add(S.Letterhead, 50, 800, 8);
  b.Add("USt-IdNr. " + S.VatId, 50, 788, 8);
  b.Add(S.Buyer, 50, 720).Add(S.BuyerStreet, 50, 706).Add(S.BuyerCity, 50, 692);
  b.Add("Rechnung", 50, 650, 16, true);
  if (AStrayDate) b.Add("Rechnungsdatum: 01.02.2023 (Erstdruck)", 50, 632);
  b.Add("Rechnungsnummer", 330, 720).Add(S.Number, 470, 720);
  b.Add("Rechnungsdatum", 330, 706).Add(S.Date, 470, 706);
  b.Add("Kundennummer", 330, 692).Add(S.Customer, 470, 692);
  b.Add("Pos", 50, 600).Add("Bezeichnung", 100, 600).Add("Menge", 300, 600).Add("Betrag", 450, 600);
  double y = 585;
  for (size_t i = 0; i < S.Rows.size(); ++i) {
    b.Add(std::to_string(i + 1), 50, y).Add(S.Rows[i].first, 100, y).Add("1", 300, y).Add(S.Rows[i].second, 450, y);
    y -= 14;
  }
  y -= 20;
  b.Add("Nettobetrag", 330, y).Add(S.Net, 470, y);
  b.Add("Umsatzsteuer 19 %", 330, y - 14).Add(S.Tax, 470, y - 14);
  b.Add("Gesamtbetrag", 330, y - 28).Add(S.Gross, 470, y - 28);
  return b.Build();
}

// The confirmed capture of a sibling: its values, located on its page.
std::unique_ptr<TeiExtractedInvoice> SiblingTruth(const TSibling& S, const TeiDocumentLayout& ALayout) {
  auto d = std::make_unique<TeiExtractedInvoice>();
  d->DecimalComma = true;
  d->SetManual(fkNumber, S.Number);
  std::string iso;
  EiParseAnyDate(S.Date, iso);
  d->SetManual(fkIssueDate, iso);
  d->SetManual(fkCustomerNumber, S.Customer);
  d->SetManual(fkBuyerName, S.Buyer);
  d->SetManual(fkSellerVatId, S.VatId);
  // Amounts in the canonical form the recogniser writes.
  TRecognizer canon(ALayout, nullptr, nullptr, nullptr);
  canon.FStyle = dsComma;
  for (auto [key, text] : {std::pair{fkNetTotal, S.Net}, {fkTaxTotal, S.Tax}, {fkGrossTotal, S.Gross}}) {
    std::string v = text;
    EXPECT_TRUE(canon.NormalizeValue(key, v)) << text;
    d->SetManual(key, v);
  }
  d->Confirmed = true;
  EiLocateFieldSources(&ALayout, d.get());
  return d;
}

TEST(RecognizeTemplate, ATemplateFromOneInvoiceFillsAndLocksItsSibling) {
  TSibling a{.Number = "RE-1001", .Date = "12.03.2024", .Customer = "K-4711", .Buyer = "Kunde AG",
             .BuyerStreet = "Hauptstraße 1", .BuyerCity = "10115 Berlin",
             .Rows = {{"Beratung", "100,00"}, {"Schulung", "200,00"}},
             .Net = "300,00", .Tax = "57,00", .Gross = "357,00"};
  // Same rows count, so the totals stand where they stood; values of about the same width.
  TSibling b{.Number = "RE-2087", .Date = "05.11.2024", .Customer = "K-5120", .Buyer = "Meyer OHG",
             .BuyerStreet = "Industrieweg 7a", .BuyerCity = "80331 München",
             .Rows = {{"Wartung", "1.250,00"}, {"Anfahrt", "99,50"}},
             .Net = "1.349,50", .Tax = "256,41", .Gross = "1.605,91"};
  const auto layoutA = SiblingLayout(a, false);
  const auto truthA = SiblingTruth(a, *layoutA);
  const auto t = EiTemplateFromExtraction(*truthA, *layoutA, "Nordlicht");
  std::string keys;
  for (const auto& rule : t->Rules()) keys += std::string(EiFieldNames[rule.Key]) + " ";
  ASSERT_EQ(t->Rules().size(), 8u) << keys;

  const auto layoutB = SiblingLayout(b, true);
  const auto truthB = SiblingTruth(b, *layoutB);
  TRecognizer r(*layoutB, t.get(), nullptr, nullptr);
  const auto draft = r.Run();
  ASSERT_TRUE(r.FTemplateMatch.Applicable);
  EXPECT_EQ(draft->TemplateId, t->Id);
  for (const TeiTemplateFieldRule& rule : t->Rules()) {
    EXPECT_TRUE(r.FLocked.Contains(rule.Key)) << EiFieldNames[rule.Key];
    EXPECT_EQ(draft->Fields[rule.Key].Rule, "template") << EiFieldNames[rule.Key];
    EXPECT_EQ(draft->Get(rule.Key), truthB->Get(rule.Key)) << EiFieldNames[rule.Key];
  }
  // The stray label line names another date; the locked field keeps the template's.
  EXPECT_EQ(draft->Get(fkIssueDate), "2024-11-05");
  ASSERT_EQ(draft->Lines().size(), 2u);
  EXPECT_EQ(draft->Lines()[1]->Fields[lkNetAmount].Value, "99.5");

  // Without the template the label rule does read the stray date.
  TRecognizer plain(*layoutB, nullptr, nullptr, nullptr);
  const auto plainDraft = plain.Run();
  EXPECT_NE(plainDraft->Get(fkIssueDate), "2024-11-05");

  // Another supplier's template does not apply.
  TSibling c = b;
  c.Letterhead = "Südwind Handel KG · Marktplatz 9 · 70173 Stuttgart";
  c.VatId = "DE298765432";
  const auto layoutC = SiblingLayout(c, false);
  const auto otherT = EiTemplateFromExtraction(*SiblingTruth(c, *layoutC), *layoutC, "Südwind");
  TRecognizer o(*layoutB, otherT.get(), nullptr, nullptr);
  const auto otherDraft = o.Run();
  EXPECT_FALSE(o.FTemplateMatch.Applicable);
  EXPECT_TRUE(otherDraft->TemplateId.empty());
  for (const TeiField& f : otherDraft->Fields) EXPECT_NE(f.Rule, "template");
}

// A confirmed invoice of one sender teaches the form to another sender's invoice of the same form:
// its values are read from the places that hold values of their kinds (a longer name whole), its
// totals, which move with its lines, by the rules; a page of another form is not read so.
TEST(RecognizeTemplate, AnotherSendersInvoiceOfTheSameForm) {
  TSibling a{.Number = "RE-1001", .Date = "12.03.2024", .Customer = "K-4711", .Buyer = "Kunde AG",
             .BuyerStreet = "Hauptstraße 1", .BuyerCity = "10115 Berlin",
             .Rows = {{"Beratung", "100,00"}, {"Schulung", "200,00"}},
             .Net = "300,00", .Tax = "57,00", .Gross = "357,00"};
  TSibling b{.Letterhead = "Südwind Handel KG · Marktplatz 9 · 70173 Stuttgart", .VatId = "DE298765432",
             .Number = "SW-77", .Date = "05.11.2024", .Customer = "K-5120", .Buyer = "Meyer & Söhne Industriebedarf OHG",
             .BuyerStreet = "Industrieweg 7a", .BuyerCity = "80331 München",
             .Rows = {{"Wartung", "1.250,00"}, {"Anfahrt", "99,50"}, {"Material", "50,00"}},
             .Net = "1.399,50", .Tax = "265,91", .Gross = "1.665,41"};
  const auto layoutA = SiblingLayout(a, false);
  auto truthA = SiblingTruth(a, *layoutA);
  truthA->SetManual(fkBuyerStreet, a.BuyerStreet);
  truthA->SetManual(fkBuyerPostCode, "10115");
  truthA->SetManual(fkBuyerCity, "Berlin");
  EiLocateFieldSources(layoutA.get(), truthA.get());
  const auto t = EiTemplateFromExtraction(*truthA, *layoutA, "Nordlicht");

  const auto layoutB = SiblingLayout(b, false);
  const TeiTemplateMatch m = t->Match(*layoutB);
  EXPECT_EQ(m.Found, 0);
  ASSERT_TRUE(m.Applicable);
  EXPECT_TRUE(m.LayoutOnly);
  TRecognizer r(*layoutB, t.get(), nullptr, nullptr);
  const auto draft = r.Run();
  for (const auto& [key, want] : std::vector<std::pair<TeiFieldKey, std::string>>{
           {fkNumber, "SW-77"}, {fkIssueDate, "2024-11-05"}, {fkBuyerName, b.Buyer}, {fkBuyerCity, "München"}})
    EXPECT_EQ(draft->Get(key), want) << EiFieldNames[key];
  EXPECT_EQ(draft->Get(fkNetTotal), "1399.5");
  // The totals stand one row lower (a third item): read by the template at their labels' rows.
  EXPECT_EQ(draft->Get(fkGrossTotal), "1665.41");
  EXPECT_EQ(draft->Fields[fkGrossTotal].Rule, "template");

  // The same values at other places: another form.
  TLayoutBuilder other;
  other.Add(b.Letterhead, 50, 800, 8).Add("Rechnung", 50, 760, 16, true);
  other.Add("Rechnungsnummer", 50, 700).Add(b.Number, 200, 700).Add("Rechnungsdatum", 50, 686).Add(b.Date, 200, 686);
  other.Add(b.Buyer, 330, 600).Add(b.BuyerStreet, 330, 586).Add(b.BuyerCity, 330, 572);
  EXPECT_FALSE(t->Match(*other.Build()).Applicable);
}

}  // namespace

namespace {

// The document's header knows three columns, the template four: the preset cuts the rows, and
// a text outside the preset falls back to the header's column.
TEST(RecognizeTemplate, PresetColumnsCutTheRowsUnlessTheHeaderKnowsMore) {
  TLayoutBuilder b;
  b.Add(kLetterhead, 50, 800);
  b.Add("Bezeichnung", 100, 600).Add("Menge", 250, 600).Add("Betrag", 450, 600);
  b.Add("1", 50, 585).Add("Beratung", 100, 585).Add("2", 250, 585).Add("50,00", 320, 585).Add("100,00", 450, 585);
  const auto layout = b.Build();
  auto t = NordlichtTemplate();
  t->TableTop = 0.3;
  t->Columns() = {{lkDescription, 0.15, 0.40}, {lkQuantity, 0.40, 0.50}, {lkUnitPrice, 0.50, 0.70},
                  {lkNetAmount, 0.70, 0.90}};
  for (const bool withTemplate : {false, true}) {
    TRecognizer r(*layout, withTemplate ? t.get() : nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FStyle = dsComma;
    if (withTemplate) {
      r.ApplyTemplate();
      r.ApplyTemplateColumns();
    }
    r.FindTable();
    EXPECT_EQ(r.FColumnsPreset, withTemplate);
    ASSERT_EQ(r.FInv->Lines().size(), 1u);
    const auto& f = r.FInv->Lines()[0]->Fields;
    EXPECT_EQ(f[lkQuantity].Value, "2");
    EXPECT_EQ(f[lkNetAmount].Value, "100");
    if (withTemplate) {
      EXPECT_EQ(f[lkUnitPrice].Value, "50");
      EXPECT_EQ(f[lkUnitPrice].Rule, "table");
      EXPECT_EQ(f[lkDescription].Value, "1 Beratung");  // "1" lies left of the preset
    } else {
      EXPECT_FALSE(f[lkUnitPrice].IsSet());  // the header has no price column
    }
  }
}

}  // namespace

namespace {

// A totals block that prints every row it has: "Gesamtsumme" stands for the net and again for the
// gross, rows of allowances appear only where there are some.
std::unique_ptr<TeiDocumentLayout> TotalsBlockLayout(const std::vector<std::pair<std::string, std::string>>& ARows) {
  TLayoutBuilder b;
  b.Add(kLetterhead, 50, 800, 8);
  b.Add("USt-IdNr. DE811234567", 50, 788, 8);
  b.Add("Gesamtbeträge der Rechnung", 50, 600, 12, true);
  double y = 580;
  for (const auto& [label, amount] : ARows) {
    b.Add(label, 50, y).Add(amount, 480, y);
    y -= 16;
  }
  return b.Build();
}

TEST(RecognizeTemplate, TotalsAreFoundAgainByTheirLabelsWhenRowsComeAndGo) {
  const auto first = TotalsBlockLayout({{"Summe aller Positionen", "100,00"},
                                        {"Gesamtsumme", "100,00"},
                                        {"Summe Umsatzsteuer", "19,00"},
                                        {"Gesamtsumme", "119,00"},
                                        {"Fälliger Betrag", "119,00"}});
  TeiExtractedInvoice truth;
  truth.DecimalComma = true;
  truth.SetManual(fkSellerVatId, "DE811234567");
  for (auto [key, value] : {std::pair{fkNetTotal, "100.00"}, {fkTaxTotal, "19.00"}, {fkGrossTotal, "119.00"},
                            {fkPayable, "119.00"}})
    truth.SetManual(key, value);
  EiLocateFieldSources(first.get(), &truth);
  // Printed twice or three times, each amount is placed by its row: the net right above the VAT,
  // the gross right below it, the amount due by its label.
  const TeiPageLayout& page = *first->Pages()[0];
  for (auto [key, label] : {std::pair{fkNetTotal, "Gesamtsumme"}, {fkTaxTotal, "Summe Umsatzsteuer"},
                            {fkGrossTotal, "Gesamtsumme"}, {fkPayable, "Fälliger Betrag"}}) {
    ASSERT_TRUE(truth.Fields[key].Source.HasValue()) << EiFieldNames[key];
    const auto lines = page.LinesIn(truth.Fields[key].Source.R);
    ASSERT_EQ(lines.size(), 1u) << EiFieldNames[key];
    EXPECT_TRUE(lines[0]->Text.starts_with(label)) << EiFieldNames[key] << ": " << lines[0]->Text;
  }
  const auto made = EiTemplateFromExtraction(truth, *first, "Nordlicht");
  // The anchors survive the stored form.
  TeiTemplate t;
  t.LoadFromString(made->SaveToString());
  TeiTemplateFieldRule gross;
  ASSERT_TRUE(t.RuleFor(fkGrossTotal, gross));
  EXPECT_EQ(gross.AnchorText, "gesamtsumme");
  EXPECT_EQ(gross.AnchorIndex, 1);

  struct TCase {
    std::vector<std::pair<std::string, std::string>> Rows;
    std::string Net, Tax, Gross, Payable;  // empty: not read by the template
  };
  const std::vector<TCase> cases{
      // Allowance rows above: every total moves down.
      {{{"Summe aller Positionen", "250,00"}, {"Summe Nachlässe", "20,00"}, {"Summe Zuschläge", "0,00"},
        {"Gesamtsumme", "230,00"}, {"Summe Umsatzsteuer", "43,70"}, {"Gesamtsumme", "273,70"},
        {"Gezahlter Betrag", "73,70"}, {"Fälliger Betrag", "200,00"}},
       "230", "43.7", "273.7", "200"},
      // No line sum: the totals move up.
      {{{"Gesamtsumme", "80,00"}, {"Summe Umsatzsteuer", "15,20"}, {"Gesamtsumme", "95,20"},
        {"Fälliger Betrag", "95,20"}},
       "80", "15.2", "95.2", "95.2"},
      // The VAT split by rates: one rate's row is not the VAT total.
      {{{"Summe aller Positionen", "300,00"}, {"Gesamtsumme", "300,00"}, {"Summe Umsatzsteuer 19 %", "19,00"},
        {"Summe Umsatzsteuer 7 %", "14,00"}, {"Gesamtsumme", "333,00"}, {"Fälliger Betrag", "333,00"}},
       "300", "", "333", "333"},
      // The second "Gesamtsumme" is missing: the gross is not taken from another row.
      {{{"Summe aller Positionen", "50,00"}, {"Gesamtsumme", "50,00"}, {"Summe Umsatzsteuer", "9,50"}},
       "50", "9.5", "", ""},
  };
  for (const TCase& c : cases) {
    const auto layout = TotalsBlockLayout(c.Rows);
    TRecognizer r(*layout, &t, nullptr, nullptr);
    const auto draft = r.Run();
    for (auto [key, want] : {std::pair{fkNetTotal, c.Net}, {fkTaxTotal, c.Tax}, {fkGrossTotal, c.Gross},
                             {fkPayable, c.Payable}}) {
      const TeiField& f = draft->Fields[key];
      if (want.empty())
        EXPECT_NE(f.Rule, "template") << EiFieldNames[key] << " " << c.Rows.size();
      else
        EXPECT_EQ(f.Value + " " + f.Rule, want + " template") << EiFieldNames[key] << " " << c.Rows.size();
    }
  }

  // The VAT learned on the row of a block printed per rate: with two rates the row holds one
  // rate's VAT, and the template leaves the total to the rules.
  const auto single = TotalsBlockLayout({{"Gesamtsumme", "100,00"}, {"Gesamtsumme", "119,00"},
                                         {"Umsatzsteuersatz", "19 %"}, {"Umsatzsteuerbetrag", "19,00"}});
  TeiExtractedInvoice one;
  one.DecimalComma = true;
  one.SetManual(fkSellerVatId, "DE811234567");
  one.SetManual(fkTaxTotal, "19.00");
  EiLocateFieldSources(single.get(), &one);
  const auto perRate = EiTemplateFromExtraction(one, *single, "Nordlicht");
  for (const bool twoRates : {false, true}) {
    std::vector<std::pair<std::string, std::string>> rows{
        {"Gesamtsumme", "300,00"}, {"Gesamtsumme", "333,00"}, {"Umsatzsteuersatz", "19 %"},
        {"Umsatzsteuerbetrag", twoRates ? "19,00" : "33,00"}};
    if (twoRates) rows.insert(rows.end(), {{"Umsatzsteuersatz", "7 %"}, {"Umsatzsteuerbetrag", "14,00"}});
    const auto layout = TotalsBlockLayout(rows);
    TRecognizer r(*layout, perRate.get(), nullptr, nullptr);
    const auto draft = r.Run();
    EXPECT_EQ(draft->Fields[fkTaxTotal].Rule == "template", !twoRates) << draft->Get(fkTaxTotal);
  }
}

}  // namespace

// A template's place that now holds another number (the gross place on the customer number's row
// of this invoice) gives totals that do not add up: the page's own totals, which add up, stand
// instead; a template whose totals add up keeps them.
TEST(RecognizeTemplate, TotalsThatDoNotAddUpGiveWayToThePagesOwn) {
  TLayoutBuilder b;
  b.Add(kLetterhead, 50, 800, 10);
  b.Add("Rechnung", 50, 740, 16, true);
  const struct {
    const char *Label, *Amount;
    double Y;
  } rows[] = {{"Nettobetrag", "100,00", 600}, {"Umsatzsteuer 19 %", "19,00", 586}, {"Gesamtbetrag", "119,00", 572}};
  for (const auto& row : rows) b.Add(row.Label, 300, row.Y, 10).Add(row.Amount, 480, row.Y, 10);
  b.Add("Kundennummer", 300, 650, 10).Add("4711", 480, 650, 10);
  const auto layout = b.Build();
  const TeiPageLayout& page = *layout->Pages()[0];
  for (const bool shifted : {true, false}) {
    SCOPED_TRACE(shifted ? "gross place on another row" : "places on their rows");
    auto t = NordlichtTemplate();
    t->DecimalComma = true;
    t->Rules().push_back({fkNetTotal, true, "", 0, page.Normalize(TextRect("100,00", 480, 600))});
    t->Rules().push_back({fkTaxTotal, true, "", 0, page.Normalize(TextRect("19,00", 480, 586))});
    t->Rules().push_back(
        {fkGrossTotal, true, "", 0,
         page.Normalize(shifted ? TextRect("4711", 480, 650) : TextRect("119,00", 480, 572))});
    const auto inv = EiRecognize(*layout, t.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(inv->TemplateId, t->Id);
    EXPECT_EQ(inv->Get(fkNetTotal), "100");
    EXPECT_EQ(inv->Get(fkTaxTotal), "19");
    EXPECT_EQ(inv->Get(fkGrossTotal), "119") << inv->Fields[fkGrossTotal].Rule;
    EXPECT_EQ(inv->Fields[fkGrossTotal].Rule == "template", !shifted);
  }
}
