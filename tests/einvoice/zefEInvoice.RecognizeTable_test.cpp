/*
 * Checks how a line of an invoice is recognised as the header of its item table. The steps are
 * tested singly first: words printed without gaps are cut apart, a label is mapped to a column
 * role, and roles are shared out among the cells of one line. The last test runs them together
 * through TRecognizer on a layout built from placed text. Cell shapes and the names of the roles
 * are checked on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/zefEInvoice.Learn.h"
#include "einvoice/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

std::vector<std::string> Texts(const std::vector<TeiTextWord>& AWords) {
  std::vector<std::string> r;
  for (const auto& w : AWords) r.push_back(w.Text);
  return r;
}

// Builds a word 5 units wide per byte, starting at 100. The width equals the character count only
// for ASCII text, which the tests here use.
TeiTextWord Word(const std::string& AText) {
  TeiTextWord w;
  w.Text = AText;
  w.R = TeiRect::Create(100, 500, 100 + 5.0 * static_cast<double>(AText.size()), 510);
  w.FontSize = 10;
  return w;
}

// Cuts are made only where known header words meet, so an inner capital is not enough: "MwSt"
// stays in one piece.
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
  // The word has 41 characters over 205 units. "Position" takes 8 of them, so the second piece
  // starts at 100 + 8 * 5 = 140 and the last one ends at 305.
  EXPECT_DOUBLE_EQ(p[0].R.Left, 100);
  EXPECT_DOUBLE_EQ(p[1].R.Left, 140);
  EXPECT_DOUBLE_EQ(p.back().R.Right, 100 + 5.0 * 41);
}

TEST(RecognizeTableHeader, LabelRolesIgnorePercentAndCurrency) {
  EXPECT_EQ(EiColumnLabelRole("MwSt %"), crVat);
  EXPECT_EQ(EiColumnLabelRole("Betrag EUR"), crAmount);
  EXPECT_EQ(EiColumnLabelRole("Einzelpreis €"), crUnitPrice);
  EXPECT_EQ(EiColumnLabelRole("Menge netto"), crQuantity);  // ending dropped on a miss
  // A currency is ignored beside a label, but alone it leaves nothing to name a column.
  EXPECT_EQ(EiColumnLabelRole("EUR"), crNone);
  EXPECT_EQ(EiColumnLabelRoles(""), 0u);
}

// The roles are written into the cells passed in, and the result tells whether the line counts as
// a header.
TEST(RecognizeTableHeader, RolesAreAssignedOnceAndNeedThreeWithAnAmount) {
  // The cells get empty rectangles and no role, so the outcome rests on their texts and order
  // alone.
  auto cells = [](const std::vector<std::string>& ATexts) {
    std::vector<THeaderCell> r;
    for (const auto& t : ATexts) r.push_back({t, TeiRect::Empty(), crNone});
    return r;
  };
  auto five = cells({"Pos", "Bezeichnung", "Menge", "Einzelpreis", "Betrag"});
  ASSERT_TRUE(EiAssignColumnRoles(five));
  const std::vector<TeiColumnRole> want{crPosition, crDescription, crQuantity, crUnitPrice, crAmount};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(five[i].Role, want[i]) << five[i].Text;

  auto two = cells({"Bezeichnung", "Betrag"});
  // An amount column is present, but two roles are too few for a header.
  EXPECT_FALSE(EiAssignColumnRoles(two));

  // Without a description label the first open cell but the last becomes the description.
  auto open = cells({"Pos", "Artikeltext frei", "Menge", "Betrag", "Notiz"});
  // Pos, Menge and Betrag supply three roles, so the unknown second cell can be taken as the
  // description. "Notiz" is unknown too but stands last and stays without a role.
  ASSERT_TRUE(EiAssignColumnRoles(open));
  EXPECT_EQ(open[1].Role, crDescription);
  EXPECT_EQ(open[4].Role, crNone);

  // A second amount label does not take the used role.
  auto twice = cells({"Bezeichnung", "Menge", "Betrag", "Betrag"});
  // Cells are served from left to right, so the first "Betrag" keeps the role.
  ASSERT_TRUE(EiAssignColumnRoles(twice));
  EXPECT_EQ(twice[2].Role, crAmount);
  EXPECT_EQ(twice[3].Role, crNone);
}

// The shape codes tell apart percentages (1), amounts with two decimals (2), bare integers (3),
// numbers with a unit (4), dates (5) and words (6). Empty text and pure punctuation give 0.
TEST(RecognizeTableHeader, CellShapesAndRoleNames) {
  const std::vector<std::pair<std::string, int32_t>> shapes{
      {"", 0},       {"12.03.2024", 5}, {"19 %", 1},  {"19,5%", 1}, {"1.234,56", 2}, {"€ 12,50", 2},
      {"12,50-", 2}, {"3 Stk", 4},      {"2,5 h", 4}, {"12", 3},    {"Beratung", 6}, {"#?!", 0}};
  for (const auto& [text, shape] : shapes) EXPECT_EQ(EiCellShape(text), shape) << text;
  // Each role must survive the way to its name and back. The loop steps through the enum by
  // number, so a role added between crPosition and crIgnore is tested as well, while crNone is not
  // part of it.
  for (int r = crPosition; r <= crIgnore; ++r) {
    TeiColumnRole back = crNone;
    ASSERT_TRUE(EiColumnRoleByName(EiColumnRoleName(static_cast<TeiColumnRole>(r)), back));
    EXPECT_EQ(back, r);
  }
  TeiColumnRole none = crNone;
  // Unknown and empty names are reported as failure, not mapped to some default role.
  EXPECT_FALSE(EiColumnRoleByName("sonst", none));
  EXPECT_FALSE(EiColumnRoleByName("", none));
}

TEST(RecognizeTableHeader, HeaderCellsOfALine) {
  zef::test::TLayoutBuilder b;
  b.Add("PositionBezeichnungMengeEinzelpreisBetrag", 50, 700);
  b.Add("Pos", 50, 600).Add("Bezeichnung", 100, 600).Add("Menge", 250, 600).Add("MwSt %", 320, 600);
  b.Add("Betrag", 420, 600).Add("EUR", 480, 600);
  b.Add("Wir danken Ihnen sehr herzlich für Menge und Betrag", 50, 500);
  const auto layout = b.Build();
  const auto& lines = layout->Pages()[0]->Lines();
  // Three heights give three lines, the one with the largest y first. The checks below index into
  // them, so a wrong count has to stop the test here.
  ASSERT_EQ(lines.size(), 3u);

  // The whole header is a single word on the page, so the five cells can come only from cutting it
  // up.
  const auto glued = TRecognizer::HeaderCells(*lines[0]);
  ASSERT_EQ(glued.size(), 5u);
  const std::vector<TeiColumnRole> want{crPosition, crDescription, crQuantity, crUnitPrice, crAmount};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(glued[i].Role, want[i]) << glued[i].Text;

  const auto cells = TRecognizer::HeaderCells(*lines[1]);
  ASSERT_EQ(cells.size(), 5u);  // the currency cell widens the amount cell
  EXPECT_EQ(cells[3].Role, crVat);
  EXPECT_EQ(cells[4].Text, "Betrag");
  // The amount cell keeps its own text but reaches to the right edge of "EUR", so its column
  // covers the width of both segments.
  EXPECT_DOUBLE_EQ(cells[4].R.Right, lines[1]->Segments.back().R.Right);
  // Two label words are not enough: the last line contains "Menge" and "Betrag" too but must not
  // pass as a header.
  EXPECT_TRUE(TRecognizer::IsRepeatedHeader(*lines[1]));
  EXPECT_FALSE(TRecognizer::IsRepeatedHeader(*lines[2]));  // a sentence of one segment
}

}  // namespace
