/*
 * Exercises the totals step of the recogniser on small synthetic invoices. A test places labels
 * and amounts at chosen coordinates, wraps the layout in a run object with comma decimals, and
 * calls only the totals search, not the full recognition. Line items and locked fields therefore
 * have to be put into the recogniser before the run, since the search reads them and may write a
 * VAT rate back into the items. The results are checked by value, by the rule name that tells
 * which path produced them, and by confidence, which rises or falls with whether net, tax and
 * gross add up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace zefEInvoice_RecognizeTotals_test {

using zef::test::TLayoutBuilder;

namespace {

// Label at the left, amount at the right: two segments per line.
struct TTotalsRun : zef::test::TRecognizerRun {
  // The comma style is fixed here, so the amounts in these tests have to be written the German
  // way: "100,00" is one hundred.
  explicit TTotalsRun(const TLayoutBuilder& B) : TRecognizerRun(B, dsComma) {}
  void Run() { R->FindTotals(); }
};

// Rows are laid out top to bottom in list order: y grows upwards, so the baselines are 300, 286,
// 272 and so on. An empty amount leaves the label alone on its row.
TLayoutBuilder Lines(const std::vector<std::pair<std::string, std::string>>& ALines) {
  TLayoutBuilder b;
  double y = 300;
  for (const auto& [label, amount] : ALines) {
    b.Add(label, 300, y);
    if (!amount.empty()) b.Add(amount, 480, y);
    y -= 14;
  }
  return b;
}

TEST(RecognizeTotals, NetTaxLineAndGrossGiveConsistentTotalsAndTheSingleRate) {
  TTotalsRun run(Lines({{"Nettobetrag", "100,00"}, {"MwSt 19 %", "19,00"}, {"Gesamtbetrag", "119,00"}}));
  // Added before the run and without a rate. The tax line's 19 % is the only rate on the page, so
  // the run writes it into this item, which the last two checks read through the same pointer.
  TeiExtractedLine* item = run.R->FInv->AddLine();
  item->Fields[lkNetAmount] = TeiField::Recognized("100", EiNoSource(), "", "x", 80);
  run.Run();
  EXPECT_EQ(run.F(fkNetTotal).Decimal(), EiDecimalOf("100.00"));
  EXPECT_EQ(run.F(fkTaxTotal).Decimal(), EiDecimalOf("19.00"));
  EXPECT_EQ(run.F(fkGrossTotal).Decimal(), EiDecimalOf("119.00"));
  EXPECT_EQ(run.F(fkNetTotal).Rule, "total:Nettobetrag");
  // 100 + 19 = 119, so the three totals confirm each other and their confidence is at least 92.
  for (TeiFieldKey k : {fkNetTotal, fkTaxTotal, fkGrossTotal}) EXPECT_GE(run.F(k).Confidence, 92);
  // No row names an amount due, so the gross is taken over, with a lower confidence than the
  // agreeing totals have.
  EXPECT_EQ(run.F(fkPayable).Rule, "gross-as-payable");
  EXPECT_EQ(run.F(fkPayable).Confidence, 80);
  ASSERT_EQ(run.R->FInv->Taxes().size(), 1u);
  const TeiExtractedTax& tax = run.R->FInv->Taxes()[0];
  EXPECT_EQ(tax.Rate.Decimal(), EiDecimalOf("19"));
  EXPECT_EQ(tax.Tax.Decimal(), EiDecimalOf("19.00"));
  EXPECT_EQ(tax.Category, "S");
  EXPECT_EQ(run.R->FSingleRate, EiDecimalOf("19"));
  EXPECT_EQ(item->Fields[lkVatRate].Rule, "single-rate");
  EXPECT_EQ(item->Fields[lkVatRate].Decimal(), EiDecimalOf("19"));
}

// The label may carry the rate: the percentage test applies to the amount only.
TEST(RecognizeTotals, VatLineWithBaseAsOneSegmentAndAsTwo) {
  TLayoutBuilder one;
  one.Add("USt 19 % auf 100,00 EUR 19,00", 300, 300);
  TLayoutBuilder two;
  two.Add("USt 19 % auf 100,00 EUR", 300, 300).Add("19,00", 480, 300);
  for (const TLayoutBuilder* b : {&one, &two}) {
    TTotalsRun run(*b);
    run.Run();
    ASSERT_EQ(run.R->FInv->Taxes().size(), 1u);
    const TeiExtractedTax& tax = run.R->FInv->Taxes()[0];
    EXPECT_EQ(tax.Taxable.Decimal(), EiDecimalOf("100.00"));
    EXPECT_EQ(tax.Taxable.Rule, "tax-line");
    EXPECT_EQ(tax.Taxable.Confidence, 70);
    EXPECT_EQ(tax.Tax.Decimal(), EiDecimalOf("19.00"));
    EXPECT_EQ(run.F(fkTaxTotal).Decimal(), EiDecimalOf("19.00"));
  }
}

TEST(RecognizeTotals, RateRowsPairTaxableAndTaxOrMakeNothing) {
  struct TCase {
    std::string Tax;
    bool Entry;
  };
  // 19 % of 100,00 is 19,00, so the first row becomes a tax entry. With 25,00 the two amounts do
  // not fit the printed rate, and the row must give no entry at all rather than a wrong one.
  for (const TCase& c : {TCase{"19,00", true}, TCase{"25,00", false}}) {
    TLayoutBuilder b;
    b.Add("MwSt 19 %", 300, 300).Add("100,00", 400, 300).Add(c.Tax, 480, 300);
    TTotalsRun run(b);
    run.Run();
    ASSERT_EQ(run.R->FInv->Taxes().size(), c.Entry ? 1u : 0u) << c.Tax;
    if (!c.Entry) continue;
    const TeiExtractedTax& tax = run.R->FInv->Taxes()[0];
    EXPECT_EQ(tax.Taxable.Decimal(), EiDecimalOf("100.00"));
    EXPECT_EQ(tax.Taxable.Rule, "tax-row");
    EXPECT_EQ(tax.Taxable.Confidence, 75);
    EXPECT_EQ(tax.Tax.Decimal(), EiDecimalOf("19.00"));
    EXPECT_EQ(tax.Tax.Rule, "tax-row");
  }
}

TEST(RecognizeTotals, LabelsThatAreNoTotals) {
  // Like a VAT line, this row has a percentage and an amount, so only its label keeps it out of
  // the taxes.
  TTotalsRun skonto(Lines({{"Skonto 2 %", "2,38"}}));
  skonto.Run();
  EXPECT_TRUE(skonto.R->FInv->Taxes().empty());
  EXPECT_FALSE(skonto.F(fkTaxTotal).IsSet());

  TTotalsRun brutto(Lines({{"Netto inkl. Fracht", "100,00"}}));
  brutto.Run();
  EXPECT_FALSE(brutto.F(fkNetTotal).IsSet());
}

TEST(RecognizeTotals, LabelsAboveAmountsArePairedByOverlap) {
  TLayoutBuilder b;
  b.Add("Nettobetrag", 200, 300).Add("MwSt", 320, 300).Add("Gesamtbetrag", 420, 300);
  // The amounts start 5, 2 and 5 units to the right of their labels, so pairing by equal left
  // edges would fail here.
  b.Add("100,00", 205, 286).Add("19,00", 322, 286).Add("119,00", 425, 286);
  TTotalsRun run(b);
  run.Run();
  EXPECT_EQ(run.F(fkNetTotal).Decimal(), EiDecimalOf("100.00"));
  EXPECT_EQ(run.F(fkTaxTotal).Decimal(), EiDecimalOf("19.00"));
  EXPECT_EQ(run.F(fkGrossTotal).Decimal(), EiDecimalOf("119.00"));
  EXPECT_EQ(run.F(fkGrossTotal).Rule, "total:Gesamtbetrag");
}

TEST(RecognizeTotals, DerivationsFromTwoTotalsOrOne) {
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Lines;
    TeiFieldKey Key;
    std::string Value, Rule;
    int32_t Confidence;
  };
  // A missing total comes from the other two: 119 - 100 = 19, 100 + 19 = 119, 119 - 19 = 100. A
  // difference of 131 - 100 = 31 is over 30 % of the net and is not taken as tax. Computed totals
  // get 55, less than the 60 or 80 of an amount copied from a single printed total.
  const std::vector<TCase> cases{
      {{{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "119,00"}}, fkTaxTotal, "19.00", "gross-minus-net", 55},
      {{{"Nettobetrag", "100,00"}, {"Gesamtbetrag", "131,00"}}, fkTaxTotal, "", "", 0},  // over 30 %
      {{{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}}, fkGrossTotal, "119.00", "net-plus-tax", 55},
      {{{"MwSt", "19,00"}, {"Gesamtbetrag", "119,00"}}, fkNetTotal, "100.00", "gross-minus-tax", 55},
      {{{"Zahlbetrag", "119,00"}}, fkGrossTotal, "119.00", "payable-as-gross", 60},
      {{{"Gesamtbetrag", "119,00"}}, fkPayable, "119.00", "gross-as-payable", 80},
  };
  for (const TCase& c : cases) {
    TTotalsRun run(Lines(c.Lines));
    run.Run();
    const TeiField& f = run.F(c.Key);
    // The failure message shows the second row's amount; the modulo falls back to index 0 for a
    // case with one row (1 % 1 = 0), which would otherwise be read out of bounds.
    EXPECT_EQ(f.Decimal(), EiDecimalOf(c.Value)) << c.Lines[1 % c.Lines.size()].second;
    EXPECT_EQ(f.Rule, c.Rule);
    EXPECT_EQ(f.Confidence, c.Confidence);
  }
}

TEST(RecognizeTotals, DisagreeingTotalsLoseConfidenceAndTaxGivesDerivedRate) {
  TTotalsRun bad(Lines({{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}, {"Gesamtbetrag", "150,00"}}));
  bad.Run();
  // 100 + 19 is not 150, so net and gross drop to 55 or less, while the tax keeps a higher
  // confidence.
  EXPECT_LE(bad.F(fkNetTotal).Confidence, 55);
  EXPECT_LE(bad.F(fkGrossTotal).Confidence, 55);
  EXPECT_GT(bad.F(fkTaxTotal).Confidence, 55);

  TTotalsRun derived(Lines({{"Nettobetrag", "100,00"}, {"MwSt", "19,00"}}));
  TeiExtractedLine* item = derived.R->FInv->AddLine();
  derived.Run();
  // No rate is printed; 19 / 100 gives 19 %, hence the different rule name on the item.
  EXPECT_EQ(derived.R->FSingleRate, EiDecimalOf("19"));
  EXPECT_EQ(item->Fields[lkVatRate].Rule, "derived-rate");
}

TEST(RecognizeTotals, ConsistencySearchPicksTheTripleThatAddsUp) {
  // An unlabelled amount completes net + tax = gross.
  TTotalsRun run(Lines({{"Nettobetrag", "100,00"}, {"MwSt 19 %", "19,00"}, {"Gesamtbetrag", "150,00"},
                        {"Lieferwert", "119,00"}}));
  run.Run();
  EXPECT_EQ(run.F(fkGrossTotal).Decimal(), EiDecimalOf("119.00"));
  EXPECT_EQ(run.F(fkGrossTotal).Rule, "consistency:Lieferwert");
  EXPECT_EQ(run.F(fkGrossTotal).Confidence, 92);  // raised: the three now agree
  EXPECT_EQ(run.F(fkNetTotal).Rule, "total:Nettobetrag");

  // A locked net total stops the search.
  TTotalsRun locked(Lines({{"Nettobetrag", "100,00"}, {"MwSt 19 %", "19,00"}, {"Gesamtbetrag", "150,00"},
                           {"Lieferwert", "119,00"}}));
  // Has to be set before the run. The 119,00 that would fit is still on the page, yet the gross
  // stays at 150.
  locked.R->FLocked.Include(fkNetTotal);
  locked.Run();
  EXPECT_EQ(locked.F(fkGrossTotal).Decimal(), EiDecimalOf("150.00"));

  // Over 30 % of the net is never a tax.
  TTotalsRun over(Lines({{"Nettobetrag", "100,00"}, {"Steuer", "31,00"}, {"Rechnungssumme", "131,00"},
                         {"Gesamtbetrag", "150,00"}}));
  over.Run();
  EXPECT_EQ(over.F(fkGrossTotal).Decimal(), EiDecimalOf("150.00"));
}

TEST(RecognizeTotals, LineItemSumStandsInForAMissingNetLabel) {
  TTotalsRun run(Lines({{"MwSt 19 %", "19,00"}, {"Lieferwert", "119,00"}}));
  // The items' 60 + 40 = 100 supplies the net, and 100 + 19 matches the printed 119,00. As a
  // computed sum, the net has no place on the page, so its source stays empty.
  run.R->FInv->AddLine()->Fields[lkNetAmount] = TeiField::Recognized("60", EiNoSource(), "", "x", 80);
  run.R->FInv->AddLine()->Fields[lkNetAmount] = TeiField::Recognized("40", EiNoSource(), "", "x", 80);
  run.Run();
  EXPECT_EQ(run.F(fkNetTotal).Decimal(), EiDecimalOf("100.00"));
  EXPECT_EQ(run.F(fkNetTotal).Rule, "consistency:lines-sum");
  EXPECT_EQ(run.F(fkNetTotal).Confidence, 92);
  EXPECT_FALSE(run.F(fkNetTotal).Source.HasValue());
  EXPECT_EQ(run.F(fkGrossTotal).Rule, "consistency:Lieferwert");
}

TEST(RecognizeTotalsHostile, ManyUnlabelledAmountsSkipTheSearch) {
  // Among the unlabelled amounts is 119,00, which would complete the triple; past the cap of
  // combinations the search is skipped and the labelled values stay.
  for (int32_t count : {10, 120}) {
    TLayoutBuilder b;
    b.Add("Nettobetrag", 300, 800).Add("100,00", 480, 800);
    b.Add("MwSt", 300, 786).Add("19,00", 480, 786);
    b.Add("Gesamtbetrag", 300, 772).Add("150,00", 480, 772);
    for (int32_t i = 0; i < count; ++i) {
      // Fifty rows per page keep the baselines between 700 and 112; 120 rows need pages 0 to 2.
      const int32_t page = i / 50;
      const double y = 700 - 12 * (i % 50);
      b.Add("Posten " + std::string(1, static_cast<char>('a' + i % 26)), 300, y, 10, false, page);
      // The amounts run upwards from 110, so 119,00 is the tenth one and is present with both
      // counts. Only the number of candidates decides the outcome.
      b.Add(std::to_string(110 + i) + ",00", 480, y, 10, false, page);
    }
    TTotalsRun run(b);
    run.Run();
    EXPECT_EQ(run.F(fkGrossTotal).Decimal(), EiDecimalOf(count == 10 ? "119.00" : "150.00")) << count;
  }
}

}  // namespace

}  // namespace zefEInvoice_RecognizeTotals_test
