/*
 * Checks how FindTable turns the lines around a table header into invoice items. Except for the
 * test of the cell helpers, the tests place words at fixed coordinates with TLayoutBuilder, hand
 * the layout to a TTableRun, and compare the resulting item fields, the marked lines or the German
 * trace texts. Vertical distances matter as much as words here, because they decide whether a line
 * joins the row above, is passed over or ends the table. The trace is a shared switch: a TTableRun
 * sets it when built, and Run copies the lines and then turns it off. The last two tests feed
 * oversized layouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/einvoice/RecognizeTestLayout.h"

using zef::test::TLayoutBuilder;

namespace {

// Five columns: Pos, Bezeichnung, Menge, Einzelpreis, Betrag; size 10 gives a font unit of 10
// and a gap of (baseline distance - 10) between two lines.
const std::vector<double> kX{50, 100, 250, 320, 450};

// The default baseline of 600 leaves a first row at 585 only half a font unit below the header (15
// - 10 = 5).
void Header(TLayoutBuilder& B, double AY = 600, int32_t APage = 0) {
  const std::vector<std::string> h{"Pos", "Bezeichnung", "Menge", "Einzelpreis", "Betrag"};
  for (size_t i = 0; i < h.size(); ++i) B.Add(h[i], kX[i], AY, 10, false, APage);
}

// An empty cell adds no word at all, so a value's column shows only in its x position: {"", "vor
// Ort"} puts one text at x 100, under Bezeichnung. ACells may be shorter than kX but never longer,
// because its index goes straight into kX.
void Row(TLayoutBuilder& B, double AY, const std::vector<std::string>& ACells, int32_t APage = 0) {
  for (size_t i = 0; i < ACells.size(); ++i)
    if (!ACells[i].empty()) B.Add(ACells[i], kX[i], AY, 10, false, APage);
}

// Runs the table step alone on one layout. Layout is declared before R so that it exists when the
// recogniser is made from it and is destroyed after it.
struct TTableRun {
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::unique_ptr<TRecognizer> R;
  std::vector<std::string> Trace;
  // A recogniser writes to the trace that was on when it was made.
  explicit TTableRun(const TLayoutBuilder& B, bool ATrace = true) : Layout(B.Build()) {
    EiSetRecognizeTraceOn(ATrace);
    R = std::make_unique<TRecognizer>(*Layout, nullptr, nullptr, nullptr);
    // FindTable is called directly, so the tests supply the state it works with: FInv receives the
    // items, and dsComma makes "50,00" read as 50.
    R->FInv = std::make_unique<TeiExtractedInvoice>();
    R->FStyle = dsComma;
  }
  void Run() {
    R->FindTable();
    // The lines are copied before the switch goes off. The null test covers a run made with ATrace
    // false, whose Trace then stays empty.
    if (const auto t = EiRecognizeTrace()) Trace = t->Lines();
    EiSetRecognizeTraceOn(false);
  }
  std::vector<std::string> Values(TeiLineKey AKey) const {
    std::vector<std::string> r;
    for (const auto& l : R->FInv->Lines()) r.push_back(l->Fields[AKey].Value);
    return r;
  }
  bool Traced(const std::string& ALine) const { return std::find(Trace.begin(), Trace.end(), ALine) != Trace.end(); }
};

using TLines = std::vector<std::pair<double, std::vector<std::string>>>;
// The amounts 100, 200 and 50 are tied to the cases below: 300,00 is the running sum of the first
// two rows and 350,00 the total of all three. Changing one of them turns a skipped subtotal into
// an ordinary row.
const std::vector<std::string> kRow1{"1", "Beratung", "2", "50,00", "100,00"};
const std::vector<std::string> kRow2{"2", "Schulung", "2", "100,00", "200,00"};
const std::vector<std::string> kRow3{"3", "Material", "1", "50,00", "50,00"};

// With size 10 the gap in units is (distance - 10) / 10. A text line at 565 below a row at 585 is
// 1 unit away and joins, at 545 it is 3 units away and is dropped while the table goes on, and at
// 540 the 3.5 units end the table, so the row at 526 is lost too.
TEST(RecognizeTableRows, RowsContinuationsSubtotalsGroupsAndTheEndOfTheTable) {
  struct TCase {
    std::string Name;
    TLines Lines;
    std::vector<std::string> Descriptions;
    std::string TraceLine;  // must appear when not empty
  };
  const std::vector<TCase> cases{
      {"wrap 1 unit below joins", {{585, kRow1}, {565, {"", "vor Ort"}}}, {"Beratung vor Ort"}, ""},
      {"wrap 3 units below is passed over",
       {{585, kRow1}, {545, {"", "vor Ort"}}, {531, kRow2}},
       {"Beratung", "Schulung"},
       ""},
      {"3.5 units below ends the table",
       {{585, kRow1}, {540, {"", "vor Ort"}}, {526, kRow2}},
       {"Beratung"},
       "  Ende: Abstand vor Zeile 2"},
      {"bracketed amount is not joined", {{585, kRow1}, {565, {"", "Anfahrt (12,50 EUR)"}}}, {"Beratung"}, ""},
      {"running sum is skipped",
       {{585, kRow1}, {571, kRow2}, {557, {"", "", "", "", "300,00"}}, {543, kRow3}},
       {"Beratung", "Schulung", "Material"},
       "  Zwischensumme übersprungen: Zeile 3"},
      {"an amount other than the sum is a row",
       {{585, kRow1}, {571, kRow2}, {557, {"", "", "", "", "250,00"}}},
       {"Beratung", "Schulung", ""},
       ""},
      {"one digit is no amount", {{585, kRow1}, {571, {"", "", "", "", "1"}}, {557, kRow2}}, {"Beratung", "Schulung"}, ""},
      {"seven digits are no amount",
       {{585, kRow1}, {571, {"", "", "", "", "1234567"}}, {557, kRow2}},
       {"Beratung", "Schulung"},
       ""},
      {"group heading with the sum below is removed",
       {{585, {"", "Gruppe A", "", "", "300,00"}}, {571, kRow1}, {557, kRow2}},
       {"Beratung", "Schulung"},
       "  Gruppenkopf übersprungen: Zeile 1"},
      {"group heading with another sum stays",
       {{585, {"", "Gruppe A", "", "", "300,00"}}, {571, kRow1}, {557, {"2", "Schulung", "1", "150,00", "150,00"}}},
       {"Gruppe A", "Beratung", "Schulung"},
       ""},
      {"totals label ends the table",
       {{585, kRow1}, {571, {"", "Gesamtbetrag", "", "", "100,00"}}, {557, kRow2}},
       {"Beratung"},
       "  Ende: Summenzeile 2"},
      {"allowance label without digit does not end it",
       {{585, kRow1}, {548, {"", "Rabatt"}}, {534, kRow2}},
       {"Beratung", "Schulung"},
       ""},
      {"allowance label with amount ends it",
       {{585, kRow1}, {571, {"", "Rabatt", "", "", "10,00"}}, {557, kRow2}},
       {"Beratung"},
       ""},
      {"tax line with rate ends it",
       {{585, kRow1}, {571, {"", "zzgl. 19 % MwSt", "", "", "19,00"}}, {557, kRow2}},
       {"Beratung"},
       ""},
  };
  for (const TCase& c : cases) {
    TLayoutBuilder b;
    Header(b);
    for (const auto& [y, cells] : c.Lines) Row(b, y, cells);
    TTableRun run(b);
    run.Run();
    EXPECT_EQ(run.Values(lkDescription), c.Descriptions) << c.Name;
    // In these cases the table counts as found exactly when at least one item came out.
    EXPECT_EQ(run.R->FTableFound, !c.Descriptions.empty()) << c.Name;
    if (!c.TraceLine.empty()) {
      EXPECT_TRUE(run.Traced(c.TraceLine)) << c.Name;
    }
  }
}

TEST(RecognizeTableRows, RowTraceAndTableLines) {
  TLayoutBuilder b;
  Header(b);
  Row(b, 585, kRow1);
  Row(b, 565, {"", "vor Ort"});
  Row(b, 545, {"", "Gesamtbetrag", "", "", "100,00"});
  TTableRun run(b);
  run.Run();
  EXPECT_TRUE(run.Traced("  Zeile 1: Betrag \"100,00\" Preis \"50,00\" Menge \"2\" Text \"Beratung\"")) << run.Trace[0];
  // Lines run from top to bottom: 0 is the header, 1 the row, 2 its continuation and 3 the total.
  const auto& lines = run.Layout->Pages()[0]->Lines();
  EXPECT_TRUE(run.R->FRowLines.Contains(lines[1].get()));
  EXPECT_TRUE(run.R->FRowLines.Contains(lines[2].get()));
  EXPECT_FALSE(run.R->IsTableLine(lines[3].get()));  // the totals line stays for the totals step
  ASSERT_EQ(run.R->FInv->Lines().size(), 1u);
  const TeiExtractedLine& item = *run.R->FInv->Lines()[0];
  EXPECT_EQ(item.Source.Page, 0);
  // The y axis points up, so the item's area takes its Top from the row and its Bottom from the
  // continuation below it.
  EXPECT_DOUBLE_EQ(item.Source.R.Top, lines[1]->R.Top);
  EXPECT_DOUBLE_EQ(item.Source.R.Bottom, lines[2]->R.Bottom);  // widened by the continuation
  // Value holds the normalised number, while SourceText keeps the text as printed.
  EXPECT_EQ(item.Fields[lkNetAmount].Value, "100");
  EXPECT_EQ(item.Fields[lkNetAmount].SourceText, "100,00");
  EXPECT_EQ(item.Fields[lkPosition].Value, "1");
  EXPECT_FALSE(item.Uncertain);

  // No header: no rows at all.
  TLayoutBuilder none;
  Row(none, 585, kRow1);
  TTableRun n(none);
  n.Run();
  EXPECT_TRUE(n.R->FInv->Lines().empty());
  EXPECT_FALSE(n.R->FTableFound);
  EXPECT_TRUE(n.Traced("Tabelle: kein Kopf gefunden"));
}

// The same third row is read on page 1 either way, but its continuation joins only where the page
// repeats the header. The gap between the two is 1 unit in both runs, so distance is not what
// separates them.
TEST(RecognizeTableRows, LaterPagesWithAndWithoutARepeatedHeader) {
  for (const bool repeated : {false, true}) {
    TLayoutBuilder b;
    Header(b);
    Row(b, 585, kRow1);
    Row(b, 571, kRow2);
    double y = 800;
    if (repeated) {
      Header(b, y, 1);
      y -= 15;
    } else {
      // Without a header this opening text must become neither an item nor a part of "Schulung"
      // from the page before.
      Row(b, y, {"", "Fortsetzung der Leistungen"}, 1);
      y -= 20;
    }
    Row(b, y, kRow3, 1);
    Row(b, y - 20, {"", "vor Ort"}, 1);
    Row(b, y - 40, {"", "Gesamtbetrag", "", "", "350,00"}, 1);
    TTableRun run(b);
    run.Run();
    const std::vector<std::string> want{"Beratung", "Schulung", repeated ? "Material vor Ort" : "Material"};
    EXPECT_EQ(run.Values(lkDescription), want) << repeated;
    EXPECT_EQ(run.R->FHeaderLines.Contains(run.Layout->Pages()[1]->Lines()[0].get()), repeated);
  }
}

// Each row leaves out or varies one thing, and the rule name and confidence show how the field was
// obtained. Rows stand 14 apart, a gap of 0.4 units.
TEST(RecognizeTableRows, LineItemFieldRules) {
  TLayoutBuilder b;
  const std::vector<std::pair<std::string, double>> header{{"Pos", 30},         {"Bezeichnung", 60}, {"Hours", 200},
                                                           {"Einheit", 240},    {"Einzelpreis", 290}, {"Rabatt", 360},
                                                           {"MwSt %", 410},     {"Betrag", 480}};
  for (const auto& [t, x] : header) b.Add(t, x, 600);
  const std::vector<std::vector<std::string>> rows{
      {"1", "Beratung", "2", "", "50,00", "10 %", "19 %", "90,00"},
      {"2", "Montage", "3 Stk", "", "20,00", "", "", "60,00"},
      {"3", "Wartung", "1", "Wumpe", "40,00", "", "", "40,00"},
      {"4", "Lizenz", "2", "", "", "10 %", "", "60,00"},
      {"5", "Upgrade", "", "", "25,00", "", "", "25,00"},
      {"6", "Pauschale", "", "", "", "", "", "75,00"},
      {"7", "Kabel", "2,5m", "", "4,00", "", "", "10,00"},
  };
  double y = 585;
  for (const auto& r : rows) {
    for (size_t i = 0; i < r.size(); ++i)
      if (!r[i].empty()) b.Add(r[i], header[i].second, y);
    y -= 14;
  }
  TTableRun run(b);
  run.Run();
  const auto& items = run.R->FInv->Lines();
  ASSERT_EQ(items.size(), 7u);
  auto f = [&](size_t I, TeiLineKey K) { return items[I]->Fields[K]; };

  EXPECT_EQ(f(0, lkQuantity).Value, "2");
  // The unit cell is empty, so the unit comes from the column label "Hours". It has no place of
  // its own in the row, hence no Source.
  EXPECT_EQ(f(0, lkUnit).Value, "HUR");
  EXPECT_EQ(f(0, lkUnit).Rule, "header-unit");
  EXPECT_EQ(f(0, lkUnit).Confidence, 65);
  EXPECT_FALSE(f(0, lkUnit).Source.HasValue());
  // 2 × 50 is 100, and 10 % of that is 10.00, which leaves the printed 90,00. Row index 3 has the
  // same percentage but no unit price, and there the discount stays unset.
  EXPECT_EQ(f(0, lkDiscount).Decimal(), EiDecimalOf("10.00"));
  EXPECT_EQ(f(0, lkDiscount).Rule, "table-percent");
  EXPECT_EQ(f(0, lkDiscount).Confidence, 65);
  EXPECT_EQ(f(0, lkVatRate).Decimal(), EiDecimalOf("19"));
  EXPECT_EQ(f(0, lkUnitPrice).Decimal(), EiDecimalOf("50"));
  EXPECT_FALSE(items[0]->Uncertain);

  EXPECT_EQ(f(1, lkQuantity).Value, "3");
  EXPECT_EQ(f(1, lkUnit).Value, "C62");
  EXPECT_EQ(f(1, lkUnit).Rule, "table-unit");
  EXPECT_EQ(f(1, lkUnit).Confidence, 70);
  EXPECT_EQ(f(1, lkUnit).SourceText, "Stk");

  // An unknown unit is not passed through: Value stays empty, and the word survives in the note,
  // which also goes with an uncertain item.
  EXPECT_EQ(f(2, lkUnit).Value, "");
  EXPECT_EQ(f(2, lkUnit).Rule, "table-unknown-unit");
  EXPECT_EQ(f(2, lkUnit).Confidence, 30);
  EXPECT_EQ(items[2]->Note, "Einheit „Wumpe“ unbekannt");
  EXPECT_TRUE(items[2]->Uncertain);

  EXPECT_FALSE(f(3, lkDiscount).IsSet());  // a percentage without unit price
  EXPECT_TRUE(items[3]->Uncertain);

  // Price and amount are both 25,00, so a quantity of 1 fits and the item is not marked uncertain.
  EXPECT_EQ(f(4, lkQuantity).Value, "1");
  EXPECT_EQ(f(4, lkQuantity).Rule, "implied-qty");
  EXPECT_EQ(f(4, lkQuantity).Confidence, 55);
  EXPECT_FALSE(items[4]->Uncertain);

  // With nothing but an amount, both quantity and price are derived from it. That is weaker
  // evidence than above: the confidence is 50 instead of 55, and the item is uncertain.
  EXPECT_EQ(f(5, lkQuantity).Rule, "implied-qty");
  EXPECT_EQ(f(5, lkQuantity).Confidence, 50);
  EXPECT_EQ(f(5, lkUnitPrice).Decimal(), EiDecimalOf("75"));
  EXPECT_EQ(f(5, lkUnitPrice).Rule, "implied-price");
  EXPECT_EQ(f(5, lkUnitPrice).SourceText, "75,00");
  EXPECT_TRUE(items[5]->Uncertain);
  // The unit written onto the number.
  EXPECT_EQ(f(6, lkQuantity).Value, "2.5");
  EXPECT_EQ(f(6, lkUnit).Value, "MTR");
  EXPECT_EQ(f(6, lkUnit).SourceText, "m");
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(f(i, lkPosition).Value, std::to_string(i + 1));
}

TEST(RecognizeTableRows, CellHelpers) {
  const std::vector<std::pair<std::string, std::string>> leading{
      {"12,50 EUR/Std", "12,50"}, {"1.234,56 €", "1.234,56"}, {"€ 12,50 netto", "€ 12,50"},
      {"12,50", "12,50"},         {" Text ", " Text "},       {"-3,00 Gutschrift", "-3,00"}};
  // A currency sign in front stays with the number, whatever follows the number is cut, and text
  // without an amount comes back unchanged, spaces included.
  for (const auto& [in, out] : leading) EXPECT_EQ(EiLeadingAmountText(in), out) << in;
  TRow row;
  EiAppendCell(row, crDescription, "Beratung", TeiRect::Create(10, 10, 50, 20));
  // Appending joins the texts with one space and grows the rectangle to cover both parts: the
  // bottom falls from 10 to 0 while the right edge stays at the wider 50.
  EiAppendCell(row, crDescription, "vor Ort", TeiRect::Create(10, 0, 40, 9));
  EXPECT_EQ(row.Cells[crDescription], "Beratung vor Ort");
  EXPECT_DOUBLE_EQ(row.CellRects[crDescription].Bottom, 0);
  EXPECT_DOUBLE_EQ(row.CellRects[crDescription].Right, 50);
  EXPECT_TRUE(row.CellRects[crAmount].IsEmpty());
}

}  // namespace

namespace {

// The trace is off, since a line for each of the 400 × 50 = 20000 rows would only add bulk. The
// last position shows that no row was lost on the way, and item 4 that continuations still join.
TEST(RecognizeTableRowsHostile, TwentyThousandRows) {
  TLayoutBuilder b;
  zef::test::AddTableInvoice(b, 400, 50);
  TTableRun run(b, false);
  run.Run();
  EXPECT_EQ(run.R->FInv->Lines().size(), 20000u);
  EXPECT_EQ(run.R->FInv->Lines().back()->Fields[lkPosition].Value, "20000");
  EXPECT_EQ(run.R->FInv->Lines()[4]->Fields[lkDescription].Value, "Beratung f vor Ort f");
}

// The five labels repeat 100 times, up to x = 10 + 70 × 499 = 34940. Only upper bounds are
// checked, because the point is that the run ends with no more columns than cells and no more
// items than rows.
TEST(RecognizeTableRowsHostile, HeaderLineOfFiveHundredCells) {
  TLayoutBuilder b;
  const std::vector<std::string> h{"Pos", "Bezeichnung", "Menge", "Einzelpreis", "Betrag"};
  for (int32_t i = 0; i < 500; ++i) b.Add(h[static_cast<size_t>(i) % h.size()], 10 + 70.0 * i, 600, 10);
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t k = 0; k < 500; ++k) b.Add(k % 5 == 1 ? "Text" : "12,50", 10 + 70.0 * k, 585 - 14.0 * i, 10);
  TTableRun run(b, false);
  run.Run();
  EXPECT_LE(run.R->FColumns.size(), 500u);
  EXPECT_LE(run.R->FInv->Lines().size(), 5u);
}

}  // namespace
