// Training samples of a confirmed draft for the party, column and field learners.
#include <gtest/gtest.h>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

using zef::test::TLayoutBuilder;

namespace {

// Takes the first segment whose text matches exactly, so a test text should occur once on its
// page. Without a match the test is marked failed but goes on with an empty rectangle. APage
// counts from 0 and must exist.
TeiRect RectOf(const TeiDocumentLayout& ALayout, const std::string& AText, int32_t APage = 0) {
  for (const auto& line : ALayout.Pages()[static_cast<size_t>(APage)]->Lines())
    for (const TeiSegment& s : line->Segments)
      if (s.Text == AText) return s.R;
  ADD_FAILURE() << "no segment " << AText;
  return {};
}

// Sets the field to the text as printed and points its source at that segment, as if a user had
// confirmed the value there. A second call for the same key replaces value and source.
void Locate(TeiExtractedInvoice& ADraft, TeiFieldKey AKey, const TeiDocumentLayout& ALayout, const std::string& AText,
            int32_t APage = 0) {
  ADraft.Fields[AKey] = TeiField::Manual(AText);
  ADraft.Fields[AKey].Source = EiSourceOf(APage, RectOf(ALayout, AText, APage));
}

// Keeps order and duplicates, so comparing the result also checks the order of the samples.
std::vector<std::string> Classes(const std::vector<TeiLearnSample>& ASamples) {
  std::vector<std::string> r;
  for (const auto& s : ASamples) r.push_back(s.ClassName);
  return r;
}

std::unique_ptr<TeiDocumentLayout> Letter() {
  TLayoutBuilder b;
  b.Add("Muster GmbH", 50, 780).Add("Hauptstraße 1", 50, 768).Add("12345 Berlin", 50, 756);
  b.Add("Kunde AG", 50, 700).Add("Nebenweg 7", 50, 688).Add("54321 Hamburg", 50, 676);
  b.Add("Rechnung", 50, 600, 16, true);
  b.Add("Rechnungsnummer: R-77", 350, 580);
  return b.Build();
}

TEST(LearnSamples, PartySamplesClassifyTheBlocksOfTheFirstPage) {
  const auto layout = Letter();
  TeiExtractedInvoice draft;
  EXPECT_TRUE(EiPartySamples(layout.get(), &draft).empty());  // no party has a source
  EXPECT_TRUE(EiPartySamples(nullptr, &draft).empty());
  // Name and city lie in the first and last line of the same block, so two sources point into each
  // address.
  Locate(draft, fkSellerName, *layout, "Muster GmbH");
  Locate(draft, fkSellerCity, *layout, "12345 Berlin");
  Locate(draft, fkBuyerName, *layout, "Kunde AG");
  Locate(draft, fkBuyerCity, *layout, "54321 Hamburg");
  const auto samples = EiPartySamples(layout.get(), &draft);
  const auto classes = Classes(samples);
  // Exactly one sample although two fields point into the block: samples are made per block, not
  // per field.
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "verkaeufer"), 1);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "kaeufer"), 1);
  for (const auto& s : samples) EXPECT_FALSE(s.Features.empty());
}

TEST(LearnSamples, FieldSamplesOfDigitSegmentsOnTheFirstTwoPages) {
  TLayoutBuilder b;
  // Each page has two segments with digits, the customer number and the page count; the label
  // Kundennummer has none and gives no sample. The page number inside the KD text keeps the texts
  // distinct for RectOf.
  for (int32_t p = 0; p < 3; ++p) {
    b.Add("Kundennummer", 50, 700, 10, false, p).Add("KD" + std::to_string(p) + "4711", 300, 700, 10, false, p);
    b.Add("Seite " + std::to_string(p + 1), 50, 100, 10, false, p);
  }
  const auto layout = b.Build();
  TeiExtractedInvoice draft;
  EXPECT_TRUE(EiFieldSamples(layout.get(), &draft).empty());  // nothing learnable located
  draft.Fields[fkSellerName] = TeiField::Manual("x");
  draft.Fields[fkSellerName].Source = EiSourceOf(0, RectOf(*layout, "KD04711"));
  EXPECT_TRUE(EiFieldSamples(layout.get(), &draft).empty());  // the seller name is not learnable
  Locate(draft, fkCustomerNumber, *layout, "KD24711", 2);  // third page: never sampled
  // One located learnable key is enough to start sampling. Its place on the third page matches
  // none of the four samples, so each gets the class for other text.
  EXPECT_EQ(Classes(EiFieldSamples(layout.get(), &draft)), (std::vector<std::string>(4, "sonst")));
  Locate(draft, fkCustomerNumber, *layout, "KD14711", 1);
  const auto samples = EiFieldSamples(layout.get(), &draft);
  // Two digit segments on each of the first two pages; the located one on page 2 is the key.
  EXPECT_EQ(Classes(samples), (std::vector<std::string>{"sonst", "sonst", "customerNumber", "sonst"}));
}

TEST(LearnSamples, ColumnSamplesFollowTheVotesOfTheLineValues) {
  TLayoutBuilder b;
  b.Add("Rechnung", 50, 700, 16, true);
  // Six columns, each followed by three value rows. Three of them will be named by line values of
  // the draft, the others have to be judged by their content.
  const std::vector<std::pair<std::string, double>> header{
      {"Pos", 50}, {"Bezeichnung", 100}, {"Menge", 250}, {"Notiz", 320}, {"Kennz", 390}, {"Betrag", 450}};
  for (const auto& [t, x] : header) b.Add(t, x, 600);
  for (int i = 0; i < 3; ++i) {
    // Rows are 14 apart below the header at 600: 585, 571 and 557. The draft lines further down
    // repeat this formula so that their sources hit the same rows.
    const double y = 585 - 14.0 * i;
    b.Add(std::to_string(i + 1), 50, y).Add("Beratung", 100, y).Add("2", 250, y).Add("frei", 320, y);
    b.Add("A" + std::to_string(i), 390, y).Add("190,00", 450, y);
  }
  const auto layout = b.Build();
  TeiExtractedInvoice draft;
  EXPECT_TRUE(EiColumnSamples(layout.get(), &draft).empty());  // no line items
  for (int i = 0; i < 3; ++i) {
    TeiExtractedLine* l = draft.AddLine();
    const double y = 585 - 14.0 * i;
    // Builds a small source box around a cell's baseline, 10 wide and from 2 below to 8 above it.
    auto at = [&](double x) { return EiSourceOf(0, TeiRect::Create(x, y - 2, x + 10, y + 8)); };
    l->Fields[lkQuantity] = TeiField::Manual("2");
    l->Fields[lkQuantity].Source = at(250);
    l->Fields[lkNetAmount] = TeiField::Manual("190.00");
    // The box starts 5 to the right of the cell, so a source need not begin exactly at the
    // column's left edge.
    l->Fields[lkNetAmount].Source = at(455);
    l->Fields[lkDescription] = TeiField::Manual("Beratung");
    l->Fields[lkDescription].Source = at(100);
    l->Fields[lkCharge] = TeiField::Manual("1");  // gives no vote
    l->Fields[lkCharge].Source = at(320);
  }
  const auto samples = EiColumnSamples(layout.get(), &draft);
  // Pos: digits without votes; Notiz: letters only, no sample; Kennz: digits without votes.
  EXPECT_EQ(Classes(samples), (std::vector<std::string>{"ignorieren", EiColumnRoleName(crDescription),
                                                         EiColumnRoleName(crQuantity), "ignorieren",
                                                         EiColumnRoleName(crAmount)}));

  // One column with one value gives no samples, even though the draft still has an amount source
  // at that place.
  TLayoutBuilder one;
  one.Add("Betrag", 450, 600).Add("190,00", 450, 585);
  const auto single = one.Build();
  EXPECT_TRUE(EiColumnSamples(single.get(), &draft).empty());
}

}  // namespace
