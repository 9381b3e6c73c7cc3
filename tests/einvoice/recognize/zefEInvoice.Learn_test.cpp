/*
 * Checks the text features which the party, field and column learners are fed with, and the
 * helpers that name classes, labels and value shapes. A block, segment or column is described by
 * hand, turned into features, and reduced by Keys to a set of names that ExpectHas or a direct
 * count looks into. Joined names with an ampersand stand for two features present together. The
 * tests check selected names, so further features do not break them.
 */
#include "einvoice/recognize/zefEInvoice.Learn.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Asserts on the way that each feature has the value 1.0, since the set keeps only the names. A
// name given twice is seen once.
std::set<std::string> Keys(const std::vector<TzlFeature>& AFeatures) {
  std::set<std::string> keys;
  for (const TzlFeature& f : AFeatures) {
    EXPECT_EQ(f.Value, 1.0) << f.Key;
    keys.insert(f.Key);
  }
  return keys;
}

// Reports each missing name with the case it belongs to; names beyond AWant are accepted.
void ExpectHas(const std::set<std::string>& AKeys, const std::vector<std::string>& AWant, const std::string& ACase) {
  for (const std::string& w : AWant) EXPECT_TRUE(AKeys.count(w)) << ACase << ": " << w;
}

TEST(LearnFeatures, PartyBlocks) {
  TeiLearnBlock top;
  // Page coordinates grow upwards while the y feature counts from the top edge, hence the
  // subtraction from 842. The left edge gives 357 / 595 = 0.6.
  top.R = TeiRect::Create(357, 842 - 0.05 * 842 - 60, 500, 842 - 0.05 * 842);  // y 0.05, x 0.6
  top.Texts = {"Muster GmbH", "Hauptstraße 5", "12345 Berlin", "Tel. +49 30 1234567"};
  top.Bold = true;
  top.FontSize = 9;
  top.MaxFontSize = 9;
  const auto k = Keys(EiPartyFeatures(top, 595, 842, 9));
  ExpectHas(k, {"y:b0", "x:b3", "y:b0&x:b3", "seite:erste", "lage:rechts", "zeilen:b3", "erste:fett", "hat:firma",
                "erste:firma", "hat:plz", "hat:strasse", "hat:telefon", "label:keine", "plz&y:b0", "plz&rechts",
                "plz&kontakt"},
            "top");
  EXPECT_FALSE(k.count("anschriftfeld"));
  // The postcode stands in the third line and the phone number follows it, so the last line is no
  // postcode line.
  EXPECT_FALSE(k.count("letzte:plz"));

  TeiLearnBlock window;
  window.Page = 1;
  // Top edge at 0.2 of the page height and left edge at 60 / 595 = 0.1, where a window envelope
  // shows the address.
  window.R = TeiRect::Create(60, 842 - 0.3 * 842 - 50, 250, 842 - 0.2 * 842);
  window.Texts = {"z. Hd. Frau Muster", "Beispielweg 3", "80331 München"};
  window.LabelText = "rechnungsadresse";
  // Width 0, height -1 and font size 0 must fall back to defaults instead of being used in a
  // division.
  const auto w = Keys(EiPartyFeatures(window, 0, -1, 0));  // page and font defaults
  ExpectHas(w, {"seite:weitere", "lage:links", "anschriftfeld", "hat:zuhanden", "letzte:plz", "label:kaeufer",
                "plz&anschriftfeld"},
            "window");
  EXPECT_FALSE(w.count("hat:firma"));
  EXPECT_FALSE(w.count("letzte:land"));
  // The label's words choose the party: lieferant means the seller, an unknown word gives the
  // class for other labels, and no label at all gave label:keine above.
  window.LabelText = "lieferant";
  EXPECT_TRUE(Keys(EiPartyFeatures(window, 595, 842, 9)).count("label:verkaeufer"));
  window.LabelText = "irgendwas";
  EXPECT_TRUE(Keys(EiPartyFeatures(window, 595, 842, 9)).count("label:andere"));
}

TEST(LearnFeatures, FieldSegments) {
  struct {
    const char* Text;
    std::vector<std::string> Want;
  } cases[] = {
      {"Kundennummer 4711", {"wert:gemischt", "inline:kundennummer", "inline:kundennummer&wert:gemischt"}},
      {"RE-2024-17", {"wert:kennung"}},
      {"Betrag 1.234,56 EUR", {"wert:gemischt", "hat:betrag"}},
      {"1.234,56 EUR", {"wert:betrag", "hat:betrag"}},
      {"DE89 3704 0044 0532 0130 00", {"wert:iban"}},
      {"12.03.2024", {"wert:datum"}},
      {"19 %", {"wert:prozent"}},
      {"4711", {"wert:zahl"}},
      {"Datum: heute", {"wert:text", "hat:doppelpunkt"}},
  };
  for (const auto& c : cases) {
    TeiLearnSegment s;
    s.Text = c.Text;
    s.R = TeiRect::Create(400, 700, 500, 710);
    // Index 1 of 2 makes this the last segment of its line.
    s.SegmentIndex = 1;
    s.SegmentCount = 2;
    ExpectHas(Keys(EiFieldFeatures(s, 595, 842, 9)), c.Want, c.Text);
  }
  TeiLearnSegment s;
  s.Text = "1.234,56";
  s.R = TeiRect::Create(400, 700, 500, 710);
  s.LeftLabel = "Summe netto";
  s.AboveLabel = "Rechnungs-Nr. 4";  // a digit: no label
  s.Bold = true;
  s.SegmentIndex = 1;
  s.SegmentCount = 2;
  s.LineAbove = true;
  s.InCell = true;
  const auto k = Keys(EiFieldFeatures(s, 595, 842, 9));
  ExpectHas(k, {"links:summe netto", "links:summe netto&wert:betrag", "oben:keine", "segment:letztes", "fett",
                "betrag&fett", "betrag&letztes", "linie:oben", "linie:oben&wert:betrag", "zelle", "zelle&wert:betrag",
                "x:b4", "y:b1&wert:betrag", "lage:rechts"},
            "amount");
  EXPECT_FALSE(k.count("segment:einziges"));
  // An only segment counts as first and as single. The cell flag set above still holds, which the
  // joined name with the label above relies on.
  s.SegmentIndex = 0;
  s.SegmentCount = 1;
  s.AboveLabel = "Netto";
  ExpectHas(Keys(EiFieldFeatures(s, 595, 842, 9)), {"segment:erstes", "segment:einziges", "zelle&oben:netto"}, "one");
}

TEST(LearnFeatures, TableColumns) {
  // The empty cell must not keep the column from being recognised as amounts.
  const std::vector<std::string> cells = {"1,00", "2,50", ""};
  const auto k = Keys(EiColumnFeatures("Einzelpreis EUR", cells, true, 0.8));
  ExpectHas(k, {"kopf:einzelpreis", "kopf6:einze", "kopf:eur", "kopftext:einzelpreis eur", "anteil:betrag:b2",
                "wertart:betrag", "x:b4", "rechts", "rechts&wertart:betrag", "kopf:einzelpreis&wertart:betrag"},
            "price");
  const std::vector<std::string> none;
  ExpectHas(Keys(EiColumnFeatures("", none, false, 0)), {"kopf:leer", "wertart:keine", "x:b0"}, "empty");
  // Words made of digits give no header word.
  const auto n = Keys(EiColumnFeatures("Pos 1 2 3 4", none, false, 0));
  EXPECT_TRUE(n.count("kopf:pos"));
  EXPECT_FALSE(n.count("kopf:1"));
  EXPECT_FALSE(n.count("kopftext:pos 1 2 3 4"));  // five words
}

TEST(LearnFeatures, ClassNamesLabelKeysAndShapes) {
  // Starts with a key that none of the calls below should yield, so the comparison with
  // fkIssueDate proves that the successful call wrote it.
  TeiFieldKey k = fkDocumentType;
  EXPECT_FALSE(EiFieldKeyOfClass("IssueDate", k));
  EXPECT_TRUE(EiFieldKeyOfClass("issueDate", k));
  EXPECT_EQ(k, fkIssueDate);
  EXPECT_FALSE(EiFieldKeyOfClass("sonst", k));
  // A real field name is refused as well when the field is not among the learnable ones.
  EXPECT_FALSE(EiFieldKeyOfClass("sellerName", k));
  EXPECT_EQ(EiFieldClassName(fkPayable), "payable");
  EXPECT_EQ(EiFieldClassName(fkSellerName), "sonst");
  int32_t learnable = 0;
  for (int32_t i = 0; i < kEiFieldKeyCount; ++i)
    if (EiFieldClassName(static_cast<TeiFieldKey>(i)) != "sonst") ++learnable;
  // Pins the number of learnable keys; making another key learnable has to change this number too.
  EXPECT_EQ(learnable, 15);
  EXPECT_EQ(EiColumnRoleName(crUnitPrice), "einzelpreis");
  EXPECT_EQ(EiColumnRoleName(crIgnore), "ignorieren");
  EXPECT_EQ(EiColumnRoleName(crNone), "");

  // A digit in the label leaves no key, and neither does the five-word label after it; otherwise
  // punctuation is dropped and case folded.
  EXPECT_EQ(EiLabelKey("Rechnungs-Nr. 4"), "");
  EXPECT_EQ(EiLabelKey("Datum der Lieferung laut Vertrag"), "");
  EXPECT_EQ(EiLabelKey(" Rechnungs-Nr.: "), "rechnungs nr");
  EXPECT_EQ(EiLabelKey(""), "");
  struct {
    const char* Text;
    const char* Shape;
  } shapes[] = {{"", ""},           {"12.03.2024", "datum"}, {"19 %", "prozent"}, {"€ 1.234,56", "betrag"},
                {"3 Stk.", "mengeeinheit"}, {"42", "ganz"},  {"A-4711", "kennung"}, {"Beratung", "text"},
                {"--", "sonst"}};
  for (const auto& c : shapes) EXPECT_EQ(EiValueShape(c.Text), c.Shape) << c.Text;
  // Blanks do not count: two digits among four characters. Text of blanks alone gives 0 instead of
  // dividing by zero.
  EXPECT_DOUBLE_EQ(EiDigitShare("ab 12"), 0.5);
  EXPECT_DOUBLE_EQ(EiDigitShare("   "), 0.0);
}

}  // namespace
