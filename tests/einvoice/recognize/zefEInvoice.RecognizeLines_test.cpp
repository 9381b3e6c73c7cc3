/*
 * Checks how invoice items are found on a page without a table heading and how gross item amounts
 * are turned into net ones. Most tests draw a small page, build a recognizer run from it, plant
 * the totals by hand and then call a single step, so earlier steps have no part in the outcome.
 * Totals and flags must be in place before the step is called, because the step weighs the item
 * amounts against them. One test sends a whole page through EiRecognize instead, and the last one
 * tries very large inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace zefEInvoice_RecognizeLines_test {

using zef::test::TLayoutBuilder;

namespace {

struct TStepRun : zef::test::TRecognizerRun {
  explicit TStepRun(const TLayoutBuilder& B) : TRecognizerRun(B, dsComma) {}
  // Searches the first page only and compares baselines exactly, so pass the very number the row
  // was drawn with. The result is null when no line matches, and the pointer belongs to the layout
  // held by this run.
  const TeiTextLine* LineAt(double ABaseline) const {
    for (const auto& l : Layout->Pages()[0]->Lines())
      if (l->Baseline == ABaseline) return l.get();
    return nullptr;
  }
  // The total as if the totals step had read it from the line at the baseline.
  void Total(TeiFieldKey AKey, const std::string& AValue, double ABaseline) {
    const TeiTextLine* l = LineAt(ABaseline);
    // A failed ASSERT leaves only this helper: the calling test goes on, but without the total.
    ASSERT_NE(l, nullptr);
    // The last segment is the amount in a row of label and amount, so its rectangle becomes the
    // source. That place on the page is what makes the total usable as an anchor for
    // FindFreeLines.
    Inv().SetRecognized(AKey, AValue, EiSourceOf(0, l->Segments.back().R), l->Text, "label", 80);
  }
  // The index is not checked here, so assert the number of items before reading one.
  const TeiField& L(size_t AItem, TeiLineKey AKey) const { return Inv().Lines()[AItem]->Fields[AKey]; }
};

// One line of segments placed far apart, so that each text is a segment of its own.
void Row(TLayoutBuilder& B, double ABaseline, const std::vector<std::string>& ATexts) {
  double x = 50;
  for (const std::string& t : ATexts) {
    B.Add(t, x, ABaseline);
    // The step is at least 130 and grows for texts longer than 18 bytes. The 26 characters of
    // "Gesamtbetrag der Lieferung" give 5 * 26 + 40 = 170, so the amount after it starts at 220
    // and stays a segment of its own.
    x += std::max(130.0, 5.0 * static_cast<double>(t.size()) + 40);
  }
}

// Two service lines above a net total of 30,00 at baseline 400.
TLayoutBuilder TwoServices(const std::string& ASecondAmount = "10,00") {
  // The item amounts are 20,00 and 10,00, which add up to the 30,00 of the total. Another second
  // amount breaks or keeps that sum as a test needs.
  TLayoutBuilder b;
  b.Add("Rechnung", 50, 760, 16, true);
  Row(b, 600, {"Beratung", "2", "10,00", "20,00"});
  Row(b, 580, {"Fahrtkosten", ASecondAmount});
  Row(b, 400, {"Nettobetrag", "30,00"});
  return b;
}

}  // namespace

TEST(RecognizeLines, FreeLinesWithFactorPairOrAsLumpSum) {
  TStepRun s(TwoServices());
  s.Total(fkNetTotal, "30.00", 400);
  // Set by hand because the step that would find the rate is not run here. Both items take their
  // 19 from it, under the rule "single-rate".
  s.R->FSingleRate = TeiDecimal(19);
  s.R->FindFreeLines();
  ASSERT_EQ(s.Inv().Lines().size(), 2u);
  EXPECT_EQ(s.L(0, lkDescription).Value, "Beratung");
  EXPECT_EQ(s.L(0, lkDescription).Rule, "free-line");
  EXPECT_EQ(s.L(0, lkDescription).Confidence, 60);
  // 2 * 10,00 = 20,00, so the two numbers before the amount are taken as quantity and unit price.
  // Values come out without trailing zeros: "20,00" is stored as "20".
  EXPECT_EQ(s.L(0, lkNetAmount).Value, "20");
  EXPECT_EQ(s.L(0, lkNetAmount).Confidence, 70);
  EXPECT_EQ(s.L(0, lkQuantity).Value, "2");
  EXPECT_EQ(s.L(0, lkUnitPrice).Value, "10");
  EXPECT_EQ(s.L(0, lkUnitPrice).Rule, "free-line");
  EXPECT_EQ(s.L(0, lkUnitPrice).Confidence, 65);
  EXPECT_FALSE(s.L(0, lkUnit).IsSet());
  EXPECT_EQ(s.L(1, lkQuantity).Value, "1");
  EXPECT_EQ(s.L(1, lkQuantity).Rule, "lump-sum");
  // The quantity 1 is not printed on the page and so has no source. The unit price is the printed
  // amount itself and keeps its place.
  EXPECT_FALSE(s.L(1, lkQuantity).Source.HasValue());
  EXPECT_EQ(s.L(1, lkUnitPrice).Value, "10");
  EXPECT_TRUE(s.L(1, lkUnitPrice).Source.HasValue());
  EXPECT_EQ(s.L(1, lkUnit).Value, "C62");
  EXPECT_EQ(s.L(1, lkUnit).Confidence, 55);
  for (const auto& item : s.Inv().Lines()) {
    EXPECT_TRUE(item->Uncertain);
    EXPECT_EQ(item->Note, "Position ohne Tabellenkopf erkannt");
    EXPECT_EQ(item->Fields[lkVatRate].Value, "19");
    EXPECT_EQ(item->Fields[lkVatRate].Rule, "single-rate");
  }
  // The lines are now item lines: later steps skip them.
  EXPECT_TRUE(s.R->IsTableLine(s.LineAt(600)));
  EXPECT_EQ(s.L(0, lkDescription).Source.R.Left, s.LineAt(600)->Segments[0].R.Left);
}

TEST(RecognizeLines, FreeLinesNeedASumThatMatchesATotal) {
  {
    // 20,00 + 9,99 = 29,99 is one cent short of 30.00, and that is enough to reject both lines.
    // The step takes the whole set or nothing.
    TStepRun s(TwoServices("9,99"));
    s.Total(fkNetTotal, "30.00", 400);
    s.R->FindFreeLines();
    EXPECT_TRUE(s.Inv().Lines().empty());
  }
  {
    // The gross total is the anchor when the net total has no source; "€" after the amount is dropped.
    TStepRun s(TwoServices("10,00 €"));
    // This net total has a value but no rectangle, so it cannot be the anchor. The lines add up to
    // 30,00, which matches the gross total at baseline 400.
    s.Inv().SetRecognized(fkNetTotal, "25.21", EiNoSource(), "", "derived", 50);
    s.Total(fkGrossTotal, "30.00", 400);
    s.R->FindFreeLines();
    EXPECT_EQ(s.Inv().Lines().size(), 2u);
  }
  {
    TStepRun s(TwoServices());
    // The sum matches here, so the missing source alone keeps the items out.
    s.Inv().SetRecognized(fkNetTotal, "30.00", EiNoSource(), "", "derived", 50);
    s.R->FindFreeLines();
    EXPECT_TRUE(s.Inv().Lines().empty()) << "no total with a place on the page";
  }
  {
    TStepRun s(TwoServices());
    s.Total(fkNetTotal, "30.00", 400);
    // A table that was already found switches the step off, even with a matching sum.
    s.R->FTableFound = true;
    s.R->FindFreeLines();
    EXPECT_TRUE(s.Inv().Lines().empty());
  }
  // 40 lines of 1,00 make 40 items; 41 make none although the sum matches.
  for (int32_t n : {40, 41}) {
    TLayoutBuilder b;
    // With 41 rows the last one lies at 660 - 12 * 40 = 180, still above the total at 100.
    // Position therefore drops no row, and the limit on their number decides. The rows are all
    // alike, which shows that equal lines are not merged.
    for (int32_t i = 0; i < n; ++i) Row(b, 660 - 12 * i, {"Artikel", "1,00"});
    Row(b, 100, {"Nettobetrag", std::to_string(n) + ",00"});
    TStepRun s(b);
    s.Total(fkNetTotal, std::to_string(n) + ".00", 100);
    s.R->FindFreeLines();
    EXPECT_EQ(s.Inv().Lines().size(), n == 40 ? 40u : 0u) << n;
  }
}

TEST(RecognizeLines, FreeLineCandidatesThatAreDropped) {
  // Each case adds a line of 5,00 that must not count: counted, the sum would miss the net total.
  struct TCase {
    const char* Name;
    // Add draws on the page before the layout is built. Setup runs afterwards, because it needs
    // the finished lines to mark them or to point at them.
    std::function<void(TLayoutBuilder&)> Add;
    std::function<void(TStepRun&)> Setup;
  };
  const auto none = [](TStepRun&) {};
  const std::vector<TCase> cases = {
      {"totals label", [](TLayoutBuilder& b) { Row(b, 560, {"Zwischensumme", "5,00"}); }, none},
      {"totals label prefix", [](TLayoutBuilder& b) { Row(b, 560, {"Gesamtbetrag der Lieferung", "5,00"}); }, none},
      {"field label", [](TLayoutBuilder& b) { Row(b, 560, {"Rechnungsdatum", "5,00"}); }, none},
      {"percentage", [](TLayoutBuilder& b) { Row(b, 560, {"Rabatt", "5,00 %"}); }, none},
      {"no amount shape", [](TLayoutBuilder& b) { Row(b, 560, {"Beratung", "5"}); }, none},
      {"no letters", [](TLayoutBuilder& b) { Row(b, 560, {"12", "5,00"}); }, none},
      {"one segment", [](TLayoutBuilder& b) { b.Add("Material 5,00", 50, 560); }, none},
      {"top fifth", [](TLayoutBuilder& b) { Row(b, 700, {"Material", "5,00"}); }, none},
      {"below the total", [](TLayoutBuilder& b) { Row(b, 380, {"Material", "5,00"}); }, none},
      {"repeated", [](TLayoutBuilder& b) { Row(b, 560, {"Material", "5,00"}); },
       [](TStepRun& s) { const_cast<TeiTextLine*>(s.LineAt(560))->Repeated = true; }},
      {"table line", [](TLayoutBuilder& b) { Row(b, 560, {"Material", "5,00"}); },
       [](TStepRun& s) { s.R->FRowLines.Add(s.LineAt(560)); }},
      {"header field", [](TLayoutBuilder& b) { Row(b, 560, {"Material", "5,00"}); },
       [](TStepRun& s) {
         // The source is the rectangle of the amount segment, so the 5,00 is already taken by a
         // header field and cannot be an item amount too.
         s.Inv().SetRecognized(fkCustomerNumber, "5,00", EiSourceOf(0, s.LineAt(560)->Segments[1].R), "", "x", 50);
       }},
      {"address block", [](TLayoutBuilder& b) { Row(b, 560, {"Hauptstraße", "5,00"}); },
       [](TStepRun& s) {
         TRecognizer::TBlock block;
         block.Lines = {s.LineAt(560)};
         // The street flag is what makes this an address block. The block at the end of this test
         // lacks it, and its line is counted.
         block.HasStreet = true;
         s.R->FBlocks.push_back(block);
       }},
      {"above the buyer block", [](TLayoutBuilder& b) { Row(b, 640, {"Material", "5,00"}); },
       [](TStepRun& s) {
         TRecognizer::TBlock block;
         // The block reaches from 620 to 660, so the added row at 640 is not below it, while the
         // service rows at 600 and 580 are. The block counts as the buyer's only through the index
         // set below.
         block.R = TeiRect::Create(50, 620, 200, 660);
         s.R->FBlocks.push_back(block);
         s.R->FBuyerBlock = 0;
       }},
  };
  for (const TCase& c : cases) {
    TLayoutBuilder b = TwoServices();
    c.Add(b);
    TStepRun s(b);
    // The total stays at 30.00 in each case, so a counted extra line would make 35,00 and leave no
    // items at all. Two items prove that just the extra line was dropped.
    s.Total(fkNetTotal, "30.00", 400);
    c.Setup(s);
    s.R->FindFreeLines();
    EXPECT_EQ(s.Inv().Lines().size(), 2u) << c.Name;
  }
  // A block without street or postcode holds no address lines: its line counts.
  TLayoutBuilder b = TwoServices();
  Row(b, 560, {"Material", "5,00"});
  TStepRun s(b);
  // 20,00 + 10,00 + 5,00 = 35,00: the total is raised so that the sum fits only if the third line
  // counts.
  s.Total(fkNetTotal, "35.00", 400);
  TRecognizer::TBlock block;
  block.Lines = {s.LineAt(560)};
  s.R->FBlocks.push_back(block);
  s.R->FindFreeLines();
  EXPECT_EQ(s.Inv().Lines().size(), 3u);
}

TEST(RecognizeLines, TotalLabelPrefixes) {
  EXPECT_TRUE(EiStartsWithTotalLabel("Zwischensumme"));
  // Letters set apart by spaces are read as one word, and further words may follow the label.
  EXPECT_TRUE(EiStartsWithTotalLabel("Z w i s c h e n s u m m e netto"));
  EXPECT_TRUE(EiStartsWithTotalLabel("Gesamtbetrag inkl. MwSt"));
  // The label must end where a word ends. Here "Gesamtbetrag" is only the front part of a longer
  // word.
  EXPECT_FALSE(EiStartsWithTotalLabel("Gesamtbetragsaufstellung"));
  EXPECT_FALSE(EiStartsWithTotalLabel("Beratung"));
  EXPECT_FALSE(EiStartsWithTotalLabel(""));
}

namespace {

// A draft with net 100,00, gross 119,00 and the given gross line amounts at ARate (empty: none).
struct TGrossRun : TStepRun {
  TGrossRun(const std::vector<std::string>& AAmounts, const std::string& ARate, bool AGross = true)
      : TStepRun(TLayoutBuilder().Add("Rechnung", 50, 760)) {
    Inv().SetRecognized(fkNetTotal, "100.00", EiNoSource(), "", "label", 80);
    // With AGross false the 119.00 is stored as the payable amount and there is no gross total, so
    // the step has to compare with the payable amount.
    Inv().SetRecognized(AGross ? fkGrossTotal : fkPayable, "119.00", EiNoSource(), "", "label", 80);
    for (const std::string& a : AAmounts) {
      TeiExtractedLine* l = Inv().AddLine();
      // The amount gets a place and a source text, the unit price neither, so a test can see that
      // conversion keeps the origin of the amount.
      l->Fields[lkNetAmount] = TeiField::Recognized(a, EiSourceOf(0, TeiRect::Create(400, 600, 450, 610)), "row " + a,
                                                    "table", 85);
      l->Fields[lkUnitPrice] = TeiField::Recognized(a, EiNoSource(), "", "table", 80);
      // Without a rate on the item, conversion depends on FSingleRate.
      if (!ARate.empty()) l->Fields[lkVatRate] = TeiField::Recognized(ARate, EiNoSource(), "", "table", 80);
    }
  }
};

}  // namespace

TEST(RecognizeLines, GrossLinesBecomeNet) {
  {
    // 119.00 / 1.19 = 100.00, which is the net total. Confidence falls from 85 to 65 for the
    // amount and from 80 to 60 for the price, as both are now calculated and no longer read.
    TGrossRun s({"119.00"}, "19");
    s.R->ConvertGrossLines();
    EXPECT_EQ(s.L(0, lkNetAmount).Value, "100");
    EXPECT_EQ(s.L(0, lkNetAmount).Rule, "gross-line");
    EXPECT_EQ(s.L(0, lkNetAmount).Confidence, 65);
    EXPECT_EQ(s.L(0, lkNetAmount).SourceText, "row 119.00");
    EXPECT_TRUE(s.L(0, lkNetAmount).Source.HasValue());
    EXPECT_EQ(s.L(0, lkUnitPrice).Value, "100");
    EXPECT_EQ(s.L(0, lkUnitPrice).Confidence, 60);
    EXPECT_EQ(s.Inv().Lines()[0]->Note, "Bruttobetrag in Netto umgerechnet");
  }
  {
    // Rounded nets add up to 100,01: the largest (the first of equals) takes the cent back.
    TGrossRun s({"39.67", "39.67", "39.66"}, "", false);
    // 39.67 / 1.19 = 33.3361 rounds to 33.34 and 39.66 / 1.19 = 33.3277 to 33.33. The nets make
    // 33.34 + 33.34 + 33.33 = 100.01, so the first item drops to 33.33. The unit price keeps four
    // decimals and takes no part in this.
    s.R->FSingleRate = TeiDecimal(19);
    // A note that is already there must survive; only items without one get the note on
    // conversion.
    s.Inv().Lines()[0]->Note = "Position ohne Tabellenkopf erkannt";
    s.R->ConvertGrossLines();
    EXPECT_EQ(s.L(0, lkNetAmount).Value, "33.33");
    EXPECT_EQ(s.L(1, lkNetAmount).Value, "33.34");
    EXPECT_EQ(s.L(2, lkNetAmount).Value, "33.33");
    EXPECT_EQ(s.L(1, lkUnitPrice).Value, "33.3361");
    EXPECT_EQ(s.Inv().Lines()[0]->Note, "Position ohne Tabellenkopf erkannt");
    EXPECT_EQ(s.Inv().Lines()[1]->Note, "Bruttobetrag in Netto umgerechnet");
  }
  // 60 + 40 is already the net total of 100. A rate of -100 % would make the divisor 1 - 1 = 0. At
  // 7 % the net would be 119 / 1.07 = 111.21, not 100. And 118 is neither 100 nor 119.
  struct {
    const char* Name;
    std::vector<std::string> Amounts;
    const char* Rate;
  } unchanged[] = {
      {"sum is the net total", {"60.00", "40.00"}, "19"},
      {"no rate at all", {"119.00"}, ""},
      {"rate of -100 %", {"119.00"}, "-100"},
      {"nets miss the net total", {"119.00"}, "7"},
      {"sum near neither", {"118.00"}, "19"},
  };
  for (const auto& c : unchanged) {
    TGrossRun s(c.Amounts, c.Rate);
    s.R->ConvertGrossLines();
    // The rule "table" shows that the amount was not rewritten.
    EXPECT_EQ(s.L(0, lkNetAmount).Rule, "table") << c.Name;
    EXPECT_EQ(s.Inv().Lines()[0]->Note, "") << c.Name;
  }
  TGrossRun empty({"119.00"}, "19");
  empty.Inv().Lines()[0]->Fields[lkNetAmount] = TeiField::Unset();
  empty.Inv().AddLine()->Fields[lkNetAmount] = TeiField::Recognized("119.00", EiNoSource(), "", "table", 85);
  empty.R->ConvertGrossLines();
  EXPECT_EQ(empty.L(1, lkNetAmount).Rule, "table") << "an item without amount stops the step";
}

TEST(RecognizeLines, InvoiceWithoutTableGetsItsLinesFromTheRun) {
  TLayoutBuilder b;
  b.Add("Muster GmbH · Hauptstraße 1 · 12345 Berlin", 50, 800, 8);
  b.Add("Rechnung", 50, 700, 16, true);
  b.Add("Rechnungsnummer: RE-77", 350, 680);
  b.Add("Rechnungsdatum: 12.03.2024", 350, 666);
  Row(b, 600, {"Beratung", "2", "10,00", "20,00 €"});
  Row(b, 586, {"Fahrtkosten", "10,00 €"});
  b.Add("Nettobetrag", 300, 400).Add("30,00 €", 450, 400);
  // 19 % of 30,00 is 5,70, and both make the gross 35,70. The rate expected on the items below
  // comes from this line, as nothing is planted in this test.
  b.Add("USt 19 %", 300, 386).Add("5,70 €", 450, 386);
  b.Add("Gesamtbetrag", 300, 372, 10, true).Add("35,70 €", 450, 372, 10, true);
  auto layout = b.Build();
  auto inv = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(inv->Lines().size(), 2u);
  EXPECT_EQ(inv->Lines()[0]->Fields[lkNetAmount].Value, "20");
  EXPECT_EQ(inv->Lines()[1]->Fields[lkUnitPrice].Value, "10");
  EXPECT_EQ(inv->Lines()[1]->Fields[lkVatRate].Value, "19");
  EXPECT_EQ(inv->Get(fkNetTotal), "30");
}

TEST(RecognizeLinesHostile, ThreeHundredAmountLinesAndTenThousandItems) {
  TLayoutBuilder b;
  // The last row lies at 660 - 1.9 * 299 = 91.9, above the total at 60. The type size of 1 keeps
  // rows this close apart, which the ASSERT below confirms.
  for (int32_t i = 0; i < 300; ++i) b.Add("Artikel", 50, 660 - 1.9 * i, 1).Add("1,00", 200, 660 - 1.9 * i, 1);
  Row(b, 60, {"Nettobetrag", "300,00"});
  TStepRun s(b);
  ASSERT_GE(s.Layout->Pages()[0]->Lines().size(), 300u);
  s.Total(fkNetTotal, "300.00", 60);
  s.R->FindFreeLines();
  EXPECT_TRUE(s.Inv().Lines().empty());

  TGrossRun g({}, "");
  // Replaces the 100.00 and 119.00 set by the constructor. 10000 items of 1.19 make 11900.00
  // gross, and 1.19 / 1.19 = 1 each makes 10000.00 net, so no cent has to be moved.
  g.Inv().SetRecognized(fkNetTotal, "10000.00", EiNoSource(), "", "label", 80);
  g.Inv().SetRecognized(fkGrossTotal, "11900.00", EiNoSource(), "", "label", 80);
  for (int32_t i = 0; i < 10000; ++i) {
    TeiExtractedLine* l = g.Inv().AddLine();
    l->Fields[lkNetAmount] = TeiField::Recognized("1.19", EiNoSource(), "", "table", 85);
    l->Fields[lkVatRate] = TeiField::Recognized("19", EiNoSource(), "", "table", 85);
  }
  g.R->ConvertGrossLines();
  EXPECT_EQ(g.L(9999, lkNetAmount).Value, "1");
  EXPECT_EQ(g.L(0, lkNetAmount).Rule, "gross-line");
}

}  // namespace zefEInvoice_RecognizeLines_test
