/*
 * Checks how a table header is recognised and turned into columns, from single label texts up to a
 * complete FindTable run. The early tests call the helpers directly: glued words are split, labels
 * and value shapes are classified, and roles are given out. The later ones build a layout and let
 * TRecognizer work on it, where cells without a known label can take a role from a learner or from
 * the values printed below. Tests that read the trace must turn it on before making the recogniser
 * and copy its lines before turning it off.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

using zef::test::TLayoutBuilder;

// A learner that always gives the same class with the same confidence.
class TFixedLearner : public IzlLearner {
 public:
  // The features are ignored and nothing is learnt, so a test controls exactly which class and
  // confidence the recogniser is offered for a column.
  TFixedLearner(std::string AClass, double AConfidence) : FClass(std::move(AClass)), FConfidence(AConfidence) {}
  TzlPrediction Predict(const std::vector<TzlFeature>&) override { return {FClass, FConfidence, {}}; }
  void Learn(const std::vector<TzlFeature>&, const std::string&, double, const std::string&) override {}
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>&, const std::string&) override { return {}; }
  std::vector<std::string> ClassNames() override { return {}; }
  bool Ready() override { return true; }

 private:
  std::string FClass;
  double FConfidence;
};

// Header cells at the given left edges on baseline 600, six rows of values below.
void AddHeader(TLayoutBuilder& B, const std::vector<std::pair<std::string, double>>& ACells, double ABaseline = 600) {
  for (const auto& [text, x] : ACells) B.Add(text, x, ABaseline);
}
// The rows sit on baselines 585, 571 and so on down to 515. AText receives the row index from 0
// and the column index, which lets a column count upwards or repeat one value.
void AddRows(TLayoutBuilder& B, const std::vector<double>& AXs, const std::function<std::string(int, size_t)>& AText) {
  for (int i = 0; i < 6; ++i)
    for (size_t c = 0; c < AXs.size(); ++c) B.Add(AText(i, c), AXs[c], 585 - 14.0 * i);
}

std::vector<TeiColumnRole> Roles(const std::vector<THeaderCell>& ACells) {
  std::vector<TeiColumnRole> r;
  for (const auto& c : ACells) r.push_back(c.Role);
  return r;
}

std::vector<std::string> Texts(const std::vector<TeiTextWord>& AWords) {
  std::vector<std::string> r;
  for (const auto& w : AWords) r.push_back(w.Text);
  return r;
}

// Each byte is 5 wide from x = 100, so the position of every piece after a split can be worked out
// from the ASCII text alone.
TeiTextWord Word(const std::string& AText) {
  TeiTextWord w;
  w.Text = AText;
  w.R = TeiRect::Create(100, 500, 100 + 5.0 * static_cast<double>(AText.size()), 510);
  w.FontSize = 10;
  return w;
}

// Splitting must not harm ordinary words: "Bezeichnung" and "MwSt" come back as a single piece.
// The dot and the percent sign stay with the piece in front of them.
TEST(RecognizeTableHeader, GluedHeaderWordsSplitIntoTheirPieces) {
  struct TCase {
    std::string Word;
    std::vector<std::string> Pieces;
  };
  const std::vector<TCase> cases{
      {"PositionBezeichnungMengeEinzelpreisBetrag", {"Position", "Bezeichnung", "Menge", "Einzelpreis", "Betrag"}},
      {"Bezeichnung", {"Bezeichnung"}},       // one word, no cut
      {"MwSt", {"MwSt"}},                     // short words stay whole
      {"Menge%Rabatt", {"Menge%", "Rabatt"}},  // the percent sign ends its word
      {"ArtikelNr.Menge", {"Artikel", "Nr.", "Menge"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Texts(EiSplitGluedWord(Word(c.Word))), c.Pieces) << c.Word;
  // The pieces share the word's width by characters.
  const auto p = EiSplitGluedWord(Word("PositionBezeichnungMengeEinzelpreisBetrag"));
  // "Position" has 8 of the 41 characters, so the second piece starts at 100 + 8 × 5 = 140 and the
  // last one ends at 100 + 41 × 5 = 305.
  EXPECT_DOUBLE_EQ(p[0].R.Left, 100);
  EXPECT_DOUBLE_EQ(p[1].R.Left, 140);
  EXPECT_DOUBLE_EQ(p.back().R.Right, 100 + 5.0 * 41);
}

// A label made of a currency alone has no role. HeaderCellsOfALine relies on this kind of cell:
// there "EUR" widens the amount column instead of forming one.
TEST(RecognizeTableHeader, LabelRolesIgnorePercentAndCurrency) {
  EXPECT_EQ(EiColumnLabelRole("MwSt %"), crVat);
  EXPECT_EQ(EiColumnLabelRole("Betrag EUR"), crAmount);
  EXPECT_EQ(EiColumnLabelRole("Einzelpreis €"), crUnitPrice);
  EXPECT_EQ(EiColumnLabelRole("Menge netto"), crQuantity);  // ending dropped on a miss
  EXPECT_EQ(EiColumnLabelRole("EUR"), crNone);
  EXPECT_EQ(EiColumnLabelRoles(""), 0u);
}

// "Bezeichnung" and "Betrag" alone are refused. The case with two "Betrag" cells passes with
// exactly three roles, since the second one stays crNone and does not count.
TEST(RecognizeTableHeader, RolesAreAssignedOnceAndNeedThreeWithAnAmount) {
  auto cells = [](const std::vector<std::string>& ATexts) {
    std::vector<THeaderCell> r;
    // The rectangles can stay empty because these cases are decided by the texts and their order.
    for (const auto& t : ATexts) r.push_back({t, TeiRect::Empty(), crNone});
    return r;
  };
  auto five = cells({"Pos", "Bezeichnung", "Menge", "Einzelpreis", "Betrag"});
  ASSERT_TRUE(EiAssignColumnRoles(five));
  const std::vector<TeiColumnRole> want{crPosition, crDescription, crQuantity, crUnitPrice, crAmount};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(five[i].Role, want[i]) << five[i].Text;

  auto two = cells({"Bezeichnung", "Betrag"});
  EXPECT_FALSE(EiAssignColumnRoles(two));

  // Without a description label the first open cell but the last becomes the description.
  auto open = cells({"Pos", "Artikeltext frei", "Menge", "Betrag", "Notiz"});
  ASSERT_TRUE(EiAssignColumnRoles(open));
  EXPECT_EQ(open[1].Role, crDescription);
  EXPECT_EQ(open[4].Role, crNone);

  // A second amount label does not take the used role.
  auto twice = cells({"Bezeichnung", "Menge", "Betrag", "Betrag"});
  ASSERT_TRUE(EiAssignColumnRoles(twice));
  EXPECT_EQ(twice[2].Role, crAmount);
  EXPECT_EQ(twice[3].Role, crNone);
}

// The codes group cell texts by form: 5 for the date, 1 for percentages, 2 for money, also with a
// trailing minus, 4 for a number with a unit, 3 for a bare whole number and 6 for words. Empty
// text and mere punctuation both give 0.
TEST(RecognizeTableHeader, CellShapesAndRoleNames) {
  const std::vector<std::pair<std::string, int32_t>> shapes{
      {"", 0},       {"12.03.2024", 5}, {"19 %", 1},  {"19,5%", 1}, {"1.234,56", 2}, {"€ 12,50", 2},
      {"12,50-", 2}, {"3 Stk", 4},      {"2,5 h", 4}, {"12", 3},    {"Beratung", 6}, {"#?!", 0}};
  for (const auto& [text, shape] : shapes) EXPECT_EQ(EiCellShape(text), shape) << text;
  // Every value between crPosition and crIgnore must have a name that leads back to it, so a role
  // added in between needs a distinct one. Learners name their classes with these texts.
  for (int r = crPosition; r <= crIgnore; ++r) {
    TeiColumnRole back = crNone;
    ASSERT_TRUE(EiColumnRoleByName(EiColumnRoleName(static_cast<TeiColumnRole>(r)), back));
    EXPECT_EQ(back, r);
  }
  TeiColumnRole none = crNone;
  EXPECT_FALSE(EiColumnRoleByName("sonst", none));
  EXPECT_FALSE(EiColumnRoleByName("", none));
}

// The three lines are a header glued into one word, a header with separate cells, and a sentence
// that merely mentions two labels.
TEST(RecognizeTableHeader, HeaderCellsOfALine) {
  zef::test::TLayoutBuilder b;
  b.Add("PositionBezeichnungMengeEinzelpreisBetrag", 50, 700);
  b.Add("Pos", 50, 600).Add("Bezeichnung", 100, 600).Add("Menge", 250, 600).Add("MwSt %", 320, 600);
  b.Add("Betrag", 420, 600).Add("EUR", 480, 600);
  b.Add("Wir danken Ihnen sehr herzlich für Menge und Betrag", 50, 500);
  const auto layout = b.Build();
  const auto& lines = layout->Pages()[0]->Lines();
  ASSERT_EQ(lines.size(), 3u);

  const auto glued = TRecognizer::HeaderCells(*lines[0]);
  ASSERT_EQ(glued.size(), 5u);
  const std::vector<TeiColumnRole> want{crPosition, crDescription, crQuantity, crUnitPrice, crAmount};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(glued[i].Role, want[i]) << glued[i].Text;

  const auto cells = TRecognizer::HeaderCells(*lines[1]);
  ASSERT_EQ(cells.size(), 5u);  // the currency cell widens the amount cell
  EXPECT_EQ(cells[3].Role, crVat);
  EXPECT_EQ(cells[4].Text, "Betrag");
  // The text stays "Betrag", but the right edge is that of the "EUR" segment, so six segments give
  // five cells.
  EXPECT_DOUBLE_EQ(cells[4].R.Right, lines[1]->Segments.back().R.Right);
  EXPECT_TRUE(TRecognizer::IsRepeatedHeader(*lines[1]));
  EXPECT_FALSE(TRecognizer::IsRepeatedHeader(*lines[2]));  // a sentence of one segment
}

TEST(RecognizeTableHeader, FindTableTakesTheFirstHeaderAndSetsColumns) {
  TLayoutBuilder b;
  b.Add("Rechnung", 50, 700, 16, true);
  b.Add("Wir berechnen Ihnen die folgenden Leistungen wie vereinbart", 50, 650);
  AddHeader(b, {{"Pos", 50}, {"Bezeichnung", 100}, {"Menge", 250}, {"Einzelpreis", 320}, {"Betrag", 450}});
  AddRows(b, {50, 100, 250, 320, 450}, [](int i, size_t c) {
    const std::vector<std::string> v{std::to_string(i + 1), "Beratung", "2", "95,00", "190,00"};
    return v[c];
  });
  const auto layout = b.Build();
  EiSetRecognizeTraceOn(true);
  TRecognizer r(*layout, nullptr, nullptr, nullptr);
  r.FInv = std::make_unique<TeiExtractedInvoice>();
  r.FindTable();
  const auto trace = EiRecognizeTrace()->Lines();
  EiSetRecognizeTraceOn(false);

  const auto& lines = layout->Pages()[0]->Lines();
  ASSERT_EQ(r.FTableHeader, lines[2].get());
  EXPECT_TRUE(r.FHeaderLines.Contains(lines[2].get()));
  EXPECT_FALSE(r.IsTableLine(lines[1].get()));
  ASSERT_EQ(r.FColumns.size(), 5u);
  const std::vector<TeiColumnRole> want{crPosition, crDescription, crQuantity, crUnitPrice, crAmount};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.FColumns[i].Role, want[i]) << i;
  EXPECT_DOUBLE_EQ(r.FColumns[0].XFrom, 0);
  // Neighbouring columns meet halfway between the end of one label and the start of the next: (65
  // + 100) / 2 = 82.5. The outer columns reach the page edges, so no value falls beside the table.
  EXPECT_DOUBLE_EQ(r.FColumns[0].XTo, (65 + 100) / 2.0);  // "Pos" is 15 wide
  EXPECT_DOUBLE_EQ(r.FColumns[1].XFrom, r.FColumns[0].XTo);
  EXPECT_DOUBLE_EQ(r.FColumns[4].XTo, 595);  // the last column ends at the page width
  EXPECT_EQ(r.FColumns[3].HeaderText, "Einzelpreis");
  EXPECT_EQ(r.FHeaderColumns.size(), 5u);
  EXPECT_FALSE(r.FColumnsPreset);
  ASSERT_GE(trace.size(), 6u);
  // The trace counts pages from 1 but lines and cells from 0. Each cell line ends with the number
  // of its role.
  EXPECT_EQ(trace[0], "Tabelle: Kopf Seite 1 Zeile 2");
  EXPECT_EQ(trace[1], "  Zelle 0 x=50..65 Pos = 1");
  EXPECT_EQ(trace[5], "  Zelle 4 x=450..480 Betrag = 8");

  // Without a header line nothing is set.
  TLayoutBuilder none;
  none.Add("Bezeichnung", 100, 600).Add("Betrag", 450, 600);  // two roles only
  none.Add("Menge x Preis = Betrag", 50, 560);
  none.Add("Position Bezeichnung Menge Einzelpreis Betrag und noch mehr", 50, 520);  // a sentence
  const auto noLayout = none.Build();
  EiSetRecognizeTraceOn(true);
  TRecognizer n(*noLayout, nullptr, nullptr, nullptr);
  n.FInv = std::make_unique<TeiExtractedInvoice>();
  n.FindTable();
  const auto noTrace = EiRecognizeTrace()->Lines();
  EiSetRecognizeTraceOn(false);
  EXPECT_EQ(n.FTableHeader, nullptr);
  EXPECT_TRUE(n.FColumns.empty());
  EXPECT_TRUE(n.FHeaderLines.Items().empty());
  EXPECT_EQ(noTrace, std::vector<std::string>{"Tabelle: kein Kopf gefunden"});
}

// Labels such as "Xa" or "Yb" say nothing, so the six rows below decide. A whole-number column is
// the position only when it counts from 1; the same count starting at 2 is taken as a quantity. A
// lone open money column beside a labelled amount becomes the unit price.
TEST(RecognizeTableHeader, OpenCellsTakeRolesFromTheValuesBelow) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Header;
    std::function<std::string(int, size_t)> Row;
    std::vector<TeiColumnRole> Want;
  };
  const std::vector<double> xs{50, 120, 300, 400};
  const std::vector<TCase> cases{
      {"counting from 1 is the position",
       {"Xa", "Bezeichnung", "Yb", "Betrag"},
       [](int i, size_t c) { return std::vector<std::string>{std::to_string(i + 1), "Beratung", "95,00", "95,00"}[c]; },
       {crPosition, crDescription, crUnitPrice, crAmount}},
      {"counting from 2 is a quantity",
       {"Xa", "Bezeichnung", "Yb", "Betrag"},
       [](int i, size_t c) { return std::vector<std::string>{std::to_string(i + 2), "Beratung", "95,00", "95,00"}[c]; },
       {crQuantity, crDescription, crUnitPrice, crAmount}},
      {"two open money columns: right amount, left unit price",
       {"Pos", "Bezeichnung", "Yb", "Zc"},
       [](int i, size_t c) { return std::vector<std::string>{std::to_string(i + 1), "Beratung", "95,00", "190,00"}[c]; },
       {crPosition, crDescription, crUnitPrice, crAmount}},
      {"percentages are the rate, dates are ignored",
       {"Xa", "Bezeichnung", "Yb", "Betrag", "Zc"},
       [](int i, size_t c) {
         // The last column holds "x0", "x1" and so on, plain text that fits no free role because
         // the description is already labelled. It stays crNone, whereas the date column is
         // actively set to crIgnore.
         return std::vector<std::string>{"12.03.2024", "Beratung", "19 %", "95,00", "x" + std::to_string(i)}[c];
       },
       {crIgnore, crDescription, crVat, crAmount, crNone}},
  };
  for (const TCase& c : cases) {
    TLayoutBuilder b;
    std::vector<std::pair<std::string, double>> header;
    std::vector<double> x = xs;
    // Only the last case has a fifth column, which gets its own left edge here.
    if (c.Header.size() > x.size()) x.push_back(500);
    for (size_t i = 0; i < c.Header.size(); ++i) header.emplace_back(c.Header[i], x[i]);
    AddHeader(b, header);
    AddRows(b, x, c.Row);
    const auto layout = b.Build();
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    std::vector<THeaderCell> cells;
    EXPECT_TRUE(r.IsTableHeader(*layout->Pages()[0]->Lines()[0], cells)) << c.Name;
    EXPECT_EQ(Roles(cells), c.Want) << c.Name;
  }
}

// "Yb" is the only cell without a known label. Its values of 95,00 would make it the unit price,
// so any other role there proves that the learner was followed. The bar is inclusive: 0.7 is taken
// and 0.69 is not.
TEST(RecognizeTableHeader, ColumnLearnerNeedsSeventyPercentAndAFreeRole) {
  struct TCase {
    std::string Class;
    double Confidence;
    TeiColumnRole Want;
  };
  const std::vector<TCase> cases{
      {"rabatt", 0.69, crUnitPrice},  // below the bar: the shapes decide
      {"rabatt", 0.7, crDiscount},
      {"betrag", 0.9, crUnitPrice},   // the amount role is taken
      {"sonstwas", 0.9, crUnitPrice}, // no role of that name
      {"ignorieren", 0.8, crIgnore},
  };
  for (const TCase& c : cases) {
    TLayoutBuilder b;
    AddHeader(b, {{"Pos", 50}, {"Bezeichnung", 100}, {"Menge", 250}, {"Yb", 320}, {"Betrag", 450}});
    AddRows(b, {50, 100, 250, 320, 450}, [](int i, size_t k) {
      return std::vector<std::string>{std::to_string(i + 1), "Beratung", "2", "95,00", "190,00"}[k];
    });
    const auto layout = b.Build();
    EiSetRecognizeTraceOn(true);
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FColumnLearner = std::make_shared<TFixedLearner>(c.Class, c.Confidence);
    std::vector<THeaderCell> cells;
    EXPECT_TRUE(r.IsTableHeader(*layout->Pages()[0]->Lines()[0], cells));
    const auto trace = EiRecognizeTrace()->Lines();
    EiSetRecognizeTraceOn(false);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[3].Role, c.Want) << c.Class << " " << c.Confidence;
    // The learner offers the same class for any cell, so this shows that labelled cells keep their
    // role.
    EXPECT_EQ(cells[4].Role, crAmount);
    const bool taken = c.Want != crUnitPrice;
    // A refused prediction leaves no trace line; an accepted one leaves exactly one.
    EXPECT_EQ(trace.size(), taken ? 1u : 0u) << c.Class;
    if (taken && !trace.empty()) {
      EXPECT_EQ(trace[0], "  Modell: Yb → " + c.Class + " (" + (c.Confidence == 0.7 ? "0.70" : "0.80") + ")");
    }
  }
}

// "Nummer" has no role of its own, but "Laufende Nummer" is the position. At 612 the upper line is
// 12 above the header and is joined; at 640 it is 40 above, and the header stands without it.
TEST(RecognizeTableHeader, HeaderOnTwoLinesIsJoinedWhenItGainsRoles) {
  for (const double above : {612.0, 640.0}) {  // close above the header, then too far away
    TLayoutBuilder b;
    b.Add("Laufende", 50, above);
    AddHeader(b, {{"Nummer", 50}, {"Bezeichnung", 120}, {"Einzelpreis", 320}, {"Betrag", 450}});
    const auto layout = b.Build();
    const auto& lines = layout->Pages()[0]->Lines();
    ASSERT_EQ(lines.size(), 2u);
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FindTable();
    ASSERT_EQ(r.FTableHeader, lines[1].get());
    const bool near = above < 620;
    EXPECT_EQ(r.FHeaderLines.Contains(lines[0].get()), near);
    ASSERT_EQ(r.FTableCells.size(), 4u);
    EXPECT_EQ(r.FTableCells[0].Text, near ? "Laufende Nummer" : "Nummer");
    EXPECT_EQ(r.FTableCells[0].Role, near ? crPosition : crNone);
    // A cell without a role stays in FTableCells but forms no column, so four cells give three
    // columns when the lines are not joined.
    EXPECT_EQ(r.FColumns.size(), near ? 4u : 3u);
    // A description in the first column reaches the left page edge.
    if (!near) {
      EXPECT_DOUBLE_EQ(r.FColumns[0].XFrom, 0);
    }
  }
}

// The header finds three columns. Against a preset of four it loses and its columns are only kept
// in FHeaderColumns; against a preset of two it wins, replaces FColumns and clears FColumnsPreset.
TEST(RecognizeTableHeader, PresetColumnsStayWhenTheHeaderHasFewer) {
  TLayoutBuilder b;
  AddHeader(b, {{"Bezeichnung", 100}, {"Menge", 250}, {"Betrag", 450}});
  const auto layout = b.Build();
  const std::vector<TColumn> preset{{crDescription, 40, 200, ""}, {crQuantity, 200, 300, ""},
                                    {crUnitPrice, 300, 400, ""}, {crAmount, 400, 595, ""}};
  TRecognizer r(*layout, nullptr, nullptr, nullptr);
  r.FInv = std::make_unique<TeiExtractedInvoice>();
  r.FColumns = preset;
  r.FColumnsPreset = true;
  r.FindTable();
  EXPECT_TRUE(r.FColumnsPreset);
  ASSERT_EQ(r.FColumns.size(), 4u);
  // Even a preset that is kept is adjusted at the edge: the description starts at 0 instead of the
  // preset 40, while the inner border at 200 is left alone.
  EXPECT_DOUBLE_EQ(r.FColumns[0].XFrom, 0);  // the description reaches the page edge
  EXPECT_DOUBLE_EQ(r.FColumns[1].XFrom, 200);
  ASSERT_EQ(r.FHeaderColumns.size(), 3u);  // kept as fallback

  TRecognizer more(*layout, nullptr, nullptr, nullptr);
  more.FInv = std::make_unique<TeiExtractedInvoice>();
  more.FColumns = {preset[0], preset[3]};
  more.FColumnsPreset = true;
  more.FindTable();
  EXPECT_FALSE(more.FColumnsPreset);
  ASSERT_EQ(more.FColumns.size(), 3u);
  EXPECT_EQ(more.FColumns[1].Role, crQuantity);
}

}  // namespace
