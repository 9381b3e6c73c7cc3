/*
 * Table-driven checks of the text and number helpers that turn printed invoice text into
 * comparable strings and decimal values. The text side covers the comparison form, headings set
 * with spaces between their letters, and letters misread for digits. The number side covers
 * parsing in a given notation, a cheaper test of whether text has the shape of an amount, and the
 * choice of notation from a whole set of lines. That choice yields the same style values that the
 * parser takes, where dsAuto leaves the decision to the single number. The tests share no state,
 * and a failing row prints its input.
 */
#include "einvoice/zefEInvoice.Parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both forms lower the case, spell out umlauts and ß, turn runs of separators into one space and
// trim the ends. Only the folded form also strips accents, so "café" differs between the columns
// while "Größe" does not. The degree sign survives in the plain form but folds to a space, which
// then merges with its neighbour: "N° de pièce" becomes "n de piece".
TEST(EiNormalizeText, ComparisonForm) {
  struct {
    const char* In;
    const char* Plain;
    const char* Folded;
  } cases[] = {
      {"", "", ""},
      {" - / ", "", ""},
      {"ÄÖÜ", "aeoeue", "aeoeue"},
      {"Straße", "strasse", "strasse"},
      {"Größe", "groesse", "groesse"},
      {"Montant à payer", "montant à payer", "montant a payer"},
      {"café", "café", "cafe"},
      {"Rechnungs-Datum:", "rechnungs datum", "rechnungs datum"},
      {"  USt-IdNr / VAT ID ", "ust idnr vat id", "ust idnr vat id"},
      {"N° de pièce", "n° de pièce", "n de piece"},
      {"°", "°", ""},
      {"Zahlbar\u00A0bis\u2003(sofort)", "zahlbar bis sofort", "zahlbar bis sofort"},
      {"ŁÓDŹ", "łódź", "lodz"},
      {"Menge·Preis", "menge preis", "menge preis"},
      {"A&B, 5% + 'x'", "a&b, 5% + 'x'", "a&b, 5% + 'x'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EiNormalizeText(c.In, false), c.Plain) << c.In;
    EXPECT_EQ(EiNormalizeText(c.In, true), c.Folded) << c.In;
  }
  // An empty result means the character has no folding of its own, not that it is deleted: 'x'
  // stays in folded text, and 'ä' is spelled out as "ae" in both forms without this function.
  EXPECT_EQ(EiFoldChar(U'ž'), "z");
  EXPECT_EQ(EiFoldChar(U'º'), " ");
  EXPECT_EQ(EiFoldChar(U'ä'), "");
  EXPECT_EQ(EiFoldChar(U'x'), "");
}

// A run of at least three single letters is joined; two stay apart, so "Nr a b 12 x y z" becomes
// "Nr a b 12 xyz". Digits end a run and are not joined themselves. The width of a gap does not
// count, so "R E C H N U N G   N R" loses its word boundary too.
TEST(EiJoinSpacedLetters, LetterSpacedHeadings) {
  struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"F A C T U R E", "FACTURE"},
      {"a b", "a b"},
      {"Re 1 2", "Re 1 2"},
      {"Rechnung  Nr 1 2 3", "Rechnung Nr 1 2 3"},
      {"R e c h n u n g 1 2", "Rechnung 1 2"},
      {"R E C H N U N G   N R", "RECHNUNGNR"},
      {"X a b Y", "XabY"},
      {"Nr a b 12 x y z", "Nr a b 12 xyz"},
      {"Ü B E R", "ÜBER"},
      {"a b c\td e", "abcde"},
  };
  for (const auto& c : cases) EXPECT_EQ(EiJoinSpacedLetters(c.In), c.Want) << c.In;
  // The opposite direction works by characters and not by bytes: "äö" is four bytes in UTF-8 but
  // gets a single space.
  EXPECT_EQ(EiSpaceLetters("abc"), "a b c");
  EXPECT_EQ(EiSpaceLetters("äö"), "ä ö");
  EXPECT_EQ(EiSpaceLetters(""), "");
}

// Letters such as O, l, S and Z become digits only in words that pass as numbers, so the S of
// "Summe" stays while "S55Z" turns into 5552. One foreign letter keeps the whole word as it is,
// and the spacing between words is preserved.
TEST(EiRepairOcrDigits, LookAlikesInNumbers) {
  struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"1O.5O", "10.50"}, {"IBAN", "IBAN"},  {"A1", "A1"},       {"12|4", "12|4"},      {"1O0", "100"},
      {"2O2l", "2021"},   {"Summe 1O,5O €", "Summe 10,50 €"},    {"a  1O5", "a  105"},  {"S55Z", "5552"},
      {"ab12", "ab12"},  // letters not next to digits? "b" is, but b is no look-alike
      {"12abc", "12abc"},  // three letters
  };
  for (const auto& c : cases) EXPECT_EQ(EiRepairOcrDigits(c.In), c.Want) << c.In;
}

// A currency code or sign may stand on either side, and a minus may lead, trail or be written as
// parentheses. Two minus marks do not cancel out: "(-5)" is still -5. Groups after the first need
// three digits, so "12 15" and "1.23.456" fail. The value must fit a signed 64-bit integer:
// 9223372036854775807 passes and the next number fails.
TEST(EiParseAmount, Notations) {
  struct {
    const char* In;
    // The style settles numbers that can be read two ways: "1.500" is 1500 with dsComma and 1.5
    // with dsPoint.
    TeiDecimalStyle Style;
    const char* Want;  // nullptr: fails
  } cases[] = {
      {"1.234,56 €", dsAuto, "1234.56"},  {"1,234.56", dsAuto, "1234.56"},   {"1 234,56", dsAuto, "1234.56"},
      {"1'234.50", dsAuto, "1234.5"},     {"(12,00)", dsAuto, "-12"},        {"12,00-", dsAuto, "-12"},
      {"−5", dsAuto, "-5"},               {"1,500", dsAuto, "1500"},         {"1,5", dsAuto, "1.5"},
      {"12 15", dsAuto, nullptr},         {"1.2.3", dsAuto, nullptr},        {"EUR", dsAuto, nullptr},
      {"US$ 5", dsAuto, nullptr},         {"abc", dsAuto, nullptr},          {"1,23456", dsAuto, "1.23456"},
      {"1,234", dsComma, "1.234"},        {"12,345", dsComma, "12345"},      {"1.500", dsComma, "1500"},
      {"1,500", dsPoint, "1500"},         {"1.500", dsPoint, "1.5"},         {"12.345", dsPoint, "12.345"},
      {"1.234.567,89", dsAuto, "1234567.89"}, {"1,234,567.89", dsAuto, "1234567.89"},
      {"1.23.456", dsAuto, nullptr},      {"1,2,3", dsAuto, nullptr},        {"EUR 1.234,00", dsAuto, "1234"},
      {"1 234 567", dsAuto, "1234567"},   {"1\u202F234,5", dsAuto, "1234.5"}, {"1\u00A0234,50", dsAuto, "1234.5"},
      {"+7", dsAuto, "7"},                {"-(5)", dsAuto, nullptr},         {"(-5)", dsAuto, "-5"},
      {"-5-", dsAuto, "-5"},              {"", dsAuto, nullptr},             {"()", dsAuto, nullptr},
      {"usd 3.50", dsAuto, "3.5"},        {"5,-", dsAuto, "-5"},          {"1.", dsAuto, "1"},
      {"0.0000000000000000001", dsAuto, nullptr},  // 19 decimals
      {"9223372036854775807", dsAuto, "9223372036854775807"},
      {"9223372036854775808", dsAuto, nullptr},
  };
  for (const auto& c : cases) {
    // The value starts out set, so the failing rows prove that a failed parse clears it and does
    // not leave the old 99 behind.
    TeiDecimal v = TeiDecimal::FromInt(99);
    const bool ok = EiParseAmount(c.In, c.Style, v);
    if (c.Want) {
      EXPECT_TRUE(ok) << c.In;
      EXPECT_EQ(v.ToString(), c.Want) << c.In;
    } else {
      EXPECT_FALSE(ok) << c.In;
      EXPECT_FALSE(v.HasValue()) << c.In;
    }
  }
  TeiDecimal v;
  // The flag says whether the comma is the decimal sign: with true the point groups thousands,
  // with false it starts the decimals.
  EXPECT_TRUE(EiParseAmountIn("1.500", true, v));
  EXPECT_EQ(v.ToString(), "1500");
  EXPECT_TRUE(EiParseAmountIn("1.500", false, v));
  EXPECT_EQ(v.ToString(), "1.5");
}

// The shape test is stricter than the parser: four decimals pass but "1,23456" does not, although
// EiParseAmount reads it as 1.23456.
TEST(EiParseAmount, ShapeTest) {
  struct {
    const char* In;
    bool Want;
  } cases[] = {
      {"1.234,56 €", true}, {"(12,00)", true}, {"−3", true},      {"12345,6789", true}, {"1,23456", false},
      {"12 15", false},     {"1 234,56", true}, {"abc", false},   {"EUR", false},       {"1'234.5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EiLooksLikeAmount(c.In), c.Want) << c.In;
  // Codes match in either case and at both ends, but only as whole words, so the EUR within "EURO"
  // is left alone.
  EXPECT_EQ(EiStripCurrency(" eur 5 € "), "5");
  EXPECT_EQ(EiStripCurrency("EURO 5"), "EURO 5");
}

// Each line adds points for the comma or the point notation, and the higher sum wins. A tie, or no
// evidence at all, gives dsAuto.
TEST(EiDetectDecimalStyle, DominantNotation) {
  auto style = [](std::vector<std::string> ALines) { return EiDetectDecimalStyle(ALines); };
  EXPECT_EQ(style({"Summe 1.234,56", "MwSt 19,00"}), dsComma);
  EXPECT_EQ(style({"Total 1,234.56"}), dsPoint);
  EXPECT_EQ(style({"Qty 3"}), dsAuto);
  EXPECT_EQ(style({}), dsAuto);
  // A strong and a weak comma match (4) against weak point matches.
  EXPECT_EQ(style({"1.234,56", "3.50 4.25"}), dsComma);
  // Four weak point matches equal the 4 of the comma line, so neither side wins; the fifth in the
  // next check tips it to dsPoint.
  EXPECT_EQ(style({"1.234,56", "3.50 4.25 1.10 2.20"}), dsAuto);
  EXPECT_EQ(style({"1.234,56", "3.50 4.25 1.10 2.20 5.55"}), dsPoint);
  // A weak match needs exactly two decimals.
  EXPECT_EQ(style({"1,234", "2,5"}), dsAuto);
}

// Length alone must not cost stack or excessive time, whichever path rejects the text.
TEST(EiParseAmount, HostileInputStaysBounded) {
  // A megabyte of digits: no crash, no hang, and no value (it cannot fit 64 bits).
  const std::string digits(1 << 20, '7');
  TeiDecimal v;
  EXPECT_FALSE(EiParseAmount(digits, dsAuto, v));
  EXPECT_FALSE(v.HasValue());
  EXPECT_FALSE(EiParseAmount(digits + ",5", dsComma, v));
  // The groups are well formed, so it is the size of the value that makes this fail, not the
  // notation.
  std::string grouped = "1";
  for (int i = 0; i < 100000; ++i) grouped += " 234";
  EXPECT_FALSE(EiParseAmount(grouped, dsAuto, v));
  // The final letter spoils the match only after the whole digit run has been read, the costly
  // case for a matcher that backtracks.
  EXPECT_FALSE(EiLooksLikeAmount(digits + "x"));
}

}  // namespace
