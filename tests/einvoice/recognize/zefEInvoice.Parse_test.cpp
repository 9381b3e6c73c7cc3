/*
 * Checks the parsers and finders that read amounts, dates, identifiers, countries, units,
 * addresses and headings out of printed text, and the label lists used to recognise fields. Most
 * tests run a table of inputs and expected results through one function and preset the output, so
 * that a failure shows whether it was cleared or kept. Dates, check digits and country names are
 * also compared with a Python script, whose lines ForOracleLines splits and hands to a callback.
 * The label lists are process-wide and can be extended, so the test that extends them affects
 * later ones.
 */
#include "einvoice/recognize/zefEInvoice.Parse.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "einvoice/model/zefEInvoice.CodeLists.h"
#include "einvoice/model/zefEInvoice.Countries.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {

// Both forms lower the case, turn punctuation such as hyphens and colons into single blanks and
// spell German umlauts as ae, oe and ue. Other accents go only in the folded form: à payer stays
// in the plain one and becomes a payer in the folded one.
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
  // Returns the replacement as text, and an empty one when there is nothing to fold. The umlaut
  // gives an empty result too, because normalising has already spelled it as ae. The ordinal sign
  // turns into a blank, not into a letter.
  EXPECT_EQ(EiFoldChar(U'ž'), "z");
  EXPECT_EQ(EiFoldChar(U'º'), " ");
  EXPECT_EQ(EiFoldChar(U'ä'), "");
  EXPECT_EQ(EiFoldChar(U'x'), "");
}

// Three or more single letters in a row are joined, while two stay apart because they may be words
// of their own. Digits end a run: the 1 2 after the spaced word remains separate. Wide gaps do
// not, so the spaced RECHNUNG and NR become one word.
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
  EXPECT_EQ(EiSpaceLetters("abc"), "a b c");
  // Each umlaut takes two bytes in UTF-8, so the blank must go between characters, not between
  // bytes.
  EXPECT_EQ(EiSpaceLetters("äö"), "ä ö");
  EXPECT_EQ(EiSpaceLetters(""), "");
}

// O becomes 0, l becomes 1, S becomes 5 and Z becomes 2, but only in words that already look like
// numbers: IBAN and A1 stay. Spacing is kept, as the double blank in the eighth case shows.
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

// With dsAuto the separators decide. If both occur, the last one is the decimal sign. A single one
// before exactly three digits groups thousands, so 1,500 is 1500 while 1,5 is 1.5. Groups of a
// wrong length, as in 1.23.456, refuse the whole text. A minus sign, in front or behind, and
// brackets make the value negative.
TEST(EiParseAmount, Notations) {
  struct {
    const char* In;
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
    // Presetting 99 proves that a refused text clears the value instead of leaving an old amount
    // standing.
    TeiDecimal v = TeiDecimal::FromInt(99);
    const bool ok = EiParseAmount(c.In, c.Style, v);
    if (c.Want) {
      EXPECT_TRUE(ok) << c.In;
      // The text form drops trailing zeros, hence 1234.5 for 1'234.50.
      EXPECT_EQ(v.ToString(), c.Want) << c.In;
    } else {
      EXPECT_FALSE(ok) << c.In;
      EXPECT_FALSE(v.HasValue()) << c.In;
    }
  }
  TeiDecimal v;
  // The flag tells whether the comma is the decimal sign: with true the point in 1.500 groups
  // thousands, with false it is the decimal point.
  EXPECT_TRUE(EiParseAmountIn("1.500", true, v));
  EXPECT_EQ(v.ToString(), "1500");
  EXPECT_TRUE(EiParseAmountIn("1.500", false, v));
  EXPECT_EQ(v.ToString(), "1.5");
}

// The shape test is narrower than the parser in places: 1,23456 can be read as a value but does
// not look like an amount.
TEST(EiParseAmount, ShapeTest) {
  struct {
    const char* In;
    bool Want;
  } cases[] = {
      {"1.234,56 €", true}, {"(12,00)", true}, {"−3", true},      {"12345,6789", true}, {"1,23456", false},
      {"12 15", false},     {"1 234,56", true}, {"abc", false},   {"EUR", false},       {"1'234.5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EiLooksLikeAmount(c.In), c.Want) << c.In;
  // Currency marks go from both ends, whatever their case, but only as whole words; EURO is not
  // taken for EUR plus a letter.
  EXPECT_EQ(EiStripCurrency(" eur 5 € "), "5");
  EXPECT_EQ(EiStripCurrency("EURO 5"), "EURO 5");
}

// A raised digit or a number with a closing bracket is a footnote only behind an amount with two
// decimals. So 12,00 1) gives 12, whereas 12 1) and 12,5¹ are refused. A bare 1 without a bracket
// is no marker, and digits printed directly behind belong to the number: 1.234,561 has three
// decimals.
TEST(EiParseAmount, FootnoteMarkerAfterAmount) {
  struct {
    const char* In;
    const char* Want;  // nullptr: fails
  } cases[] = {
      {"1.234,56 €¹", "1234.56"},   {"1.234,56¹", "1234.56"},    {"1.234,56 1)", "1234.56"},
      {"1.234,56 EUR 12)", "1234.56"}, {"12,50 ²)", "12.5"},     {"1,234.56³", "1234.56"},
      {"12,00- ⁴", "-12"},          {"1.234,56", "1234.56"},     {"12,50", "12.5"},
      {"(12,00)", "-12"},           {"1,5", "1.5"},              {"1.234,56 1", nullptr},
      {"12,00 1)", "12"},           {"12 1)", nullptr},          {"(12,00 1)", nullptr},
      {"1.234,561", "1234.561"},    {"12,5¹", nullptr},          {"¹", nullptr},
      {")", nullptr},
  };
  for (const auto& c : cases) {
    TeiDecimal v;
    const bool ok = EiParseAmount(c.In, dsAuto, v);
    EXPECT_EQ(ok, c.Want != nullptr) << c.In;
    if (c.Want) {
      EXPECT_EQ(v.ToString(), c.Want) << c.In;
    }
    // For these inputs the shape test and the parser have to agree; a marker known to just one of
    // them would show here.
    EXPECT_EQ(EiLooksLikeAmount(c.In), c.Want != nullptr) << c.In;
  }
}

// Matches of both notations are counted over all lines and the larger sum wins; no match or a tie
// gives dsAuto.
TEST(EiDetectDecimalStyle, DominantNotation) {
  auto style = [](std::vector<std::string> ALines) { return EiDetectDecimalStyle(ALines); };
  EXPECT_EQ(style({"Summe 1.234,56", "MwSt 19,00"}), dsComma);
  EXPECT_EQ(style({"Total 1,234.56"}), dsPoint);
  EXPECT_EQ(style({"Qty 3"}), dsAuto);
  EXPECT_EQ(style({}), dsAuto);
  // A strong and a weak comma match (4) against weak point matches.
  EXPECT_EQ(style({"1.234,56", "3.50 4.25"}), dsComma);
  // The comma amount weighs 4 and each short point amount 1. Two points lose, four give a tie, and
  // the fifth below tips the result to the point.
  EXPECT_EQ(style({"1.234,56", "3.50 4.25 1.10 2.20"}), dsAuto);
  EXPECT_EQ(style({"1.234,56", "3.50 4.25 1.10 2.20 5.55"}), dsPoint);
  // A weak match needs exactly two decimals.
  EXPECT_EQ(style({"1,234", "2,5"}), dsAuto);
  // Opening hours with points are times, not decimals: the few comma amounts decide.
  EXPECT_EQ(style({"Mo.-Fr. 08.30 - 12.30 Uhr", "Mo.-Fr. 14.00 - 17.00 Uhr", "Mo-Fr 8.00-20.00 Uhr, Sa 8.00-14.00 Uhr",
                   "Gesamtbeitrag 50,00 €", "Versicherungsteuer 9,50 €"}),
            dsComma);
  // The time counts for nothing, so 12.50 alone decides for the point.
  EXPECT_EQ(style({"ab 9.30 Uhr", "Total 12.50"}), dsPoint);
}

TEST(EiParseAmount, HostileInputStaysBounded) {
  // A megabyte of digits: no crash, no hang, and no value (it cannot fit 64 bits).
  const std::string digits(1 << 20, '7');
  // The input sizes here aim at run time: a parser that tries every split again or recurses per
  // digit would hang or exhaust the stack.
  TeiDecimal v;
  EXPECT_FALSE(EiParseAmount(digits, dsAuto, v));
  EXPECT_FALSE(v.HasValue());
  EXPECT_FALSE(EiParseAmount(digits + ",5", dsComma, v));
  // Each group is well formed, so the text is refused for its size and not for its notation.
  std::string grouped = "1";
  for (int i = 0; i < 100000; ++i) grouped += " 234";
  EXPECT_FALSE(EiParseAmount(grouped, dsAuto, v));
  // The letter at the very end makes the match fail after all digits have been consumed, the
  // costliest moment for a matcher that goes back.
  EXPECT_FALSE(EiLooksLikeAmount(digits + "x"));
}


// Empty fields are kept, also behind a final bar: n bars give n + 1 parts. The checks below
// address parts by position and rely on that.
std::vector<std::string> SplitBar(const std::string& ALine) {
  std::vector<std::string> parts;
  size_t b = 0;
  for (size_t e; (e = ALine.find('|', b)) != std::string::npos; b = e + 1) parts.push_back(ALine.substr(b, e - b));
  parts.push_back(ALine.substr(b));
  return parts;
}

// Runs the reference script and hands every line's fields to the check.
template <typename F>
void ForOracleLines(const std::vector<std::string>& AArgs, F ACheck) {
  std::vector<std::string> argv{"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/parse_oracle.py"};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  const auto r = zef::test::RunProgram(argv);
  // A failed ASSERT leaves only this helper, not the calling test. The callers therefore also
  // check how many cases they have seen.
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string line;
  while (std::getline(in, line)) ACheck(SplitBar(line));
}

std::string Iso(std::string_view AText, bool AMonthFirst) {
  // The preset makes a failure readable: a cleared output gives fail: alone, an untouched one
  // would give fail:unchanged.
  std::string iso = "unchanged";
  return EiParseDateStyle(AText, AMonthFirst, iso) ? iso : "fail:" + iso;
}

TEST(EiParseDate, Forms) {
  // Two-digit years belong to this century, so 99 means 2099, and the four-digit 1989 is refused.
  // With slashes the flag decides between day and month, unless one part exceeds 12: 13/01/2024 is
  // 13 January either way. Both parts above 12 fail.
  struct {
    const char* In;
    bool MonthFirst;
    const char* Want;  // "fail:" when the date is refused (Iso then cleared)
  } cases[] = {
      {"2024-02-29", false, "2024-02-29"},
      {"2023-02-29", false, "fail:"},
      // A year printed with four digits is the year printed, never one of this century.
      {"0024-05-01", false, "fail:"},
      {"01.01.0001", false, "fail:"},
      {"01/01/0001", true, "fail:"},
      {"5.3.24", false, "2024-03-05"},
      {"31.12.99", false, "2099-12-31"},
      {"31.12.1989", false, "fail:"},
      {"01.01.1989", false, "fail:"},
      {"31.04.2024", false, "fail:"},
      {"03.04.2024", true, "2024-04-03"},  // dotted dates are always day-first
      {"03/04/2024", false, "2024-04-03"},
      {"03/04/2024", true, "2024-03-04"},
      {"13/01/2024", false, "2024-01-13"},
      {"13/01/2024", true, "2024-01-13"},
      {"13/14/2024", false, "fail:"},
      {"3-4-2024", false, "2024-04-03"},
      {"1. Mai 2024", false, "2024-05-01"},
      {"1 mai 2024", false, "2024-05-01"},
      {"1 de mayo de 2024", false, "2024-05-01"},
      {"1 maja 2024 r.", false, "2024-05-01"},
      {"5. März 2024", false, "2024-03-05"},
      {"12 października 2024", false, "2024-10-12"},
      {"May 1, 2024", false, "2024-05-01"},
      {"Sept. 5 2024", false, "2024-09-05"},
      {"Foo 1, 2024", false, "fail:"},
      // Ordinals and the hyphenated month of English invoices.
      {"5th March 2024", false, "2024-03-05"},
      {"March 5th, 2024", false, "2024-03-05"},
      {"1er mars 2024", false, "2024-03-01"},
      {"05-Mar-2024", false, "2024-03-05"},
      {"05-Mar-24", true, "2024-03-05"},
      {"05-Foo-24", false, "fail:"},
      {"30 Februar 2024", false, "fail:"},
      {"  2024-01-02\t", false, "2024-01-02"},
      {"01.02-2024", false, "fail:"},
      {"", false, "fail:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso(c.In, c.MonthFirst), c.Want) << c.In << " " << c.MonthFirst;

  // Unlike EiParseDateStyle, this function leaves the output as it was when no date is found.
  std::string iso = "kept";
  EXPECT_FALSE(EiParseAnyDate("31.02.2024", iso));
  EXPECT_EQ(iso, "kept");
  EXPECT_TRUE(EiParseAnyDate(" 03/04/2024 ", iso));
  EXPECT_EQ(iso, "2024-04-03");
  EXPECT_TRUE(EiParseAnyDate("04/13/2024", iso));  // day-first fails only by the swap rule
  EXPECT_EQ(iso, "2024-04-13");

  // Read as printed: any four-digit year, the calendar still checked; two-digit years as usual.
  struct {
    const char* In;
    const char* Want;
  } printed[] = {{"01.01.0001", "0001-01-01"}, {"0024-05-01", "0024-05-01"}, {"31.12.1989", "1989-12-31"},
                 {"29.02.0001", "fail:"},      {"5.3.24", "2024-03-05"},     {"01.01.00001", "fail:"}};
  for (const auto& c : printed) {
    std::string out = "unchanged";
    // The year 1 is no leap year, so 29 February is refused even though any four-digit year is
    // accepted here.
    EXPECT_EQ(EiParsePrintedDate(c.In, false, out) ? out : "fail:", c.Want) << c.In;
  }

  // Only the shape counts: month 13, day 45 and the unknown month Foo pass, so a match does not
  // promise that parsing succeeds.
  for (const char* shape : {"01.02-2024", "2024-13-45", "5 Foo 2024", "Foo 1, 2024", "1.2.24"})
    EXPECT_TRUE(EiLooksLikeDate(shape)) << shape;
  // The whole text has to be the date; words around it or a letter behind it are refused.
  for (const char* shape : {"2024/01/02", "1.2.2024x", "Rechnung 1.2.2024", ""}) EXPECT_FALSE(EiLooksLikeDate(shape)) << shape;
}

// A name may be cut to three letters, but not to two: ma could be March or May, ju June or July,
// and both give 0. The names come from several languages, such as Polish sie for August.
TEST(EiMonthOf, NamesAndAbbreviations) {
  struct {
    const char* In;
    int32_t Want;
  } cases[] = {{"März", 3}, {"MAERZ", 3}, {"mar", 3}, {"sie", 8}, {"pazdziernik", 10}, {"Października", 10},
               {"août", 8}, {"Dez.", 12}, {"ma", 0}, {"ju", 0}, {"mei", 5}, {"juin", 6}, {"xyz", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(EiMonthOf(c.In), c.Want) << c.In;
}

TEST(EiParseDate, EveryDayAgreesWithPythonCalendar) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  int checked = 0, failures = 0;
  ForOracleLines({"dates"}, [&](const std::vector<std::string>& p) {
    // A line holds year, month, day and the expected ISO date, or a dash where the date must be
    // refused.
    const std::string &y = p[1], &m = p[2], &d = p[3], &want = p[4];
    auto two = [](const std::string& s) { return s.size() < 2 ? "0" + s : s; };
    // Writes the same day in six notations, padded and unpadded. The slashed month-first form is
    // the one that needs the flag, because without it 03/04 would be read day-first.
    std::vector<std::pair<std::string, bool>> forms = {
        {y + "-" + two(m) + "-" + two(d), false}, {d + "." + m + "." + y, false},
        {two(d) + "." + two(m) + "." + y, false}, {d + "/" + m + "/" + y, false},
        {two(m) + "/" + two(d) + "/" + y, true},  {d + "-" + m + "-" + y, false}};
    // Two-digit years are read as 20xx, so the short form is tried only where it can mean the same
    // year.
    if (y.starts_with("20") && y != "2100") forms.push_back({two(d) + "." + two(m) + "." + y.substr(2), false});
    for (const auto& [text, monthFirst] : forms) {
      std::string iso;
      const bool ok = monthFirst ? EiParseDateStyle(text, true, iso) : EiParseAnyDate(text, iso);
      const std::string got = ok ? iso : "-";
      ++checked;
      // Counts each mismatch but prints just the first 19, so a general error does not flood the
      // output.
      if (got != want && ++failures < 20) ADD_FAILURE() << text << " gave " << got << ", want " << want;
    }
  });
  EXPECT_EQ(failures, 0);
  // Without this floor the test would pass if the script had delivered nothing.
  EXPECT_GT(checked, 250000);
}

// A rate is a number before a percent sign or one that follows a tax word such as MwSt or TVA. A
// bare tax word gives none.
TEST(EiFindVatRate, Percentages) {
  struct {
    const char* In;
    const char* Want;  // "" when none is found
  } cases[] = {{"zzgl. 19% MwSt", "19"}, {"19,00 %", "19"}, {"7.5%", "7.5"}, {"MwSt. 19", "19"}, {"USt 7", "7"},
               {"100%", "0"}, {"kein Satz", ""}, {"TVA 5,5", "5.5"}, {"10\u00A0%", "10"}, {"mwst", ""}};
  for (const auto& c : cases) {
    TeiDecimal rate = TeiDecimal::FromInt(99);
    const bool found = EiFindVatRate(c.In, rate);
    // Not found is compared as empty text, which keeps it apart from a rate of 0 that was found.
    EXPECT_EQ(found ? rate.ToString() : std::string(), c.Want) << c.In;
    if (!found) {
      EXPECT_FALSE(rate.HasValue()) << c.In;
    }
  }
  for (const char* yes : {"19 %", "7,5%", "5%", "5\u202F%"}) EXPECT_TRUE(EiHasPercent(yes)) << yes;
  // The sign alone is not enough, a digit has to stand before it.
  for (const char* no : {"%", "x %", ""}) EXPECT_FALSE(EiHasPercent(no)) << no;
}

// Dots, hyphens and blanks inside the number are dropped. Swiss MWST stays part of the id only
// when attached to the digits. Lower-case prefixes are not accepted, and with two ids in the line
// the first one wins.
TEST(EiFindVatId, Identifiers) {
  struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"USt-IdNr.: DE 123.456.789", "DE123456789"},
      {"de123456789", ""},
      {"CHE-123.456.789 MWST", "CHE123456789"},
      {"CHE-123.456.789MWST", "CHE123456789MWST"},
      {"ATU 12345678", "ATU12345678"},
      {"NL123456789B01", "NL123456789B01"},
      {"VAT: GB 123 4567 89", "GB123456789"},
      {"EL-123456789 und DE123456789", "EL123456789"},
      {"DE1234567890", ""},  // ten digits are no German id
      {"Tel. 030 1234", ""},
  };
  for (const auto& c : cases) {
    std::string id = "x";
    // The expected text also tells whether something must be found; an empty one demands both a
    // false result and a cleared output.
    EXPECT_EQ(EiFindVatId(c.In, id), *c.Want != 0) << c.In;
    EXPECT_EQ(id, c.Want) << c.In;
  }
  // The check refuses only what it can calculate: DE12345678 is too short for a check digit and DE
  // has no digits, yet both pass. A Belgian number is accepted with and without its leading zero.
  struct {
    const char* Id;
    bool Ok;
  } sums[] = {{"DE136695976", true},  {"DE136695977", false}, {"NL123456789B01", true}, {"DE12345678", true},
              {"FR12345678901", true}, {"ATU13585627", true}, {"ATU13585626", false},  {"BE0428759497", true},
              {"BE428759497", true},  {"BE0428759498", false}, {"IT00743110157", true},  {"DK13585628", true},
              {"FI20774740", true},   {"PL8567346215", true},  {"PL8567346216", false},  {"SE556188840401", true},
              {"SE556188840402", false}, {"DE", true}};
  for (const auto& c : sums) EXPECT_EQ(EiVatIdChecksumOk(c.Id), c.Ok) << c.Id;
  // Doubling every second digit from the right, less 9 where above 9, gives 28, the other digits
  // add 42, and 70 is divisible by 10. With a final 0 the sum is 67.
  EXPECT_TRUE(EiLuhnValid("79927398713"));
  EXPECT_FALSE(EiLuhnValid("79927398710"));
}

TEST(EiFindIban, BankIdentifiers) {
  std::string v;
  EXPECT_TRUE(EiFindIban("IBAN: de89 3704 0044 0532 0130 00", v));
  EXPECT_EQ(v, "DE89370400440532013000");
  // A candidate with wrong check digits does not end the search; the valid number behind it is
  // found.
  EXPECT_TRUE(EiFindIban("DE88 3704 0044 0532 0130 00 oder DE89 3704 0044 0532 0130 00", v));
  EXPECT_EQ(v, "DE89370400440532013000");
  EXPECT_FALSE(EiFindIban("DE88370400440532013000", v));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(EiIbanChecksumOk("DE893704004405"));
  // The plain check expects compact upper-case text. Blanks and lower case are handled by
  // EiFindIban before.
  EXPECT_FALSE(EiIbanChecksumOk("de89370400440532013000"));
  EXPECT_TRUE(EiIbanChecksumOk("DE89370400440532013000"));

  // Eight or eleven characters whose fifth and sixth letter are a country code. DEUTSCHE passes
  // because SC is one, so the form alone cannot tell a bank code from a word. XX is no country,
  // and the search goes on to COBADEFF.
  struct {
    const char* In;
    const char* Want;
  } bics[] = {
      {"BIC: cobadeffxxx", "COBADEFFXXX"},
      {"SWIFT-Code COBA DE FF", "COBADEFF"},
      {"Bank: DEUTSCHE BANK", "DEUTSCHE"},
      {"BIC: ABCDXX12", ""},
      {"BIC: ABCDXX12 bei COBADEFF", "COBADEFF"},
      {"BIC/SWIFT: MARKDEF1100", "MARKDEF1100"},
      {"keine Angabe", ""},
  };
  for (const auto& c : bics) {
    EXPECT_EQ(EiFindBic(c.In, v), *c.Want != 0) << c.In;
    EXPECT_EQ(v, c.Want) << c.In;
  }
  EXPECT_TRUE(EiFindEmail("Mail: rechnung@muster-gmbh.de, Tel", v));
  EXPECT_EQ(v, "rechnung@muster-gmbh.de");
  // The domain needs a dot.
  EXPECT_FALSE(EiFindEmail("info@localhost", v));
  // Accepted are ten digits in a row or groups parted by slashes. Fourteen digits and the short
  // phone number 030/1234 are refused.
  struct {
    const char* In;
    const char* Want;
  } tax[] = {{"St.-Nr. 12/345/67890", "12/345/67890"}, {"Steuernummer 1234567890", "1234567890"},
             {"12345678901234", ""}, {"123/4567/8901", "123/4567/8901"}, {"Tel 030/1234", ""}};
  for (const auto& c : tax) {
    EXPECT_EQ(EiFindTaxNumber(c.In, v), *c.Want != 0) << c.In;
    EXPECT_EQ(v, c.Want) << c.In;
  }
}

TEST(EiFindIban, CheckDigitsAgreeWithPythonStdnum) {
  ZEF_REQUIRE_PYTHON_MODULE("stdnum");
  // One counter for each kind of number, checked at the end so that none of the four can drop out
  // unnoticed.
  int counts[4] = {};
  int failures = 0;
  ForOracleLines({"ids", "20261213", "3000"}, [&](const std::vector<std::string>& p) {
    const std::string& kind = p[0];
    const std::string& number = p[1];
    std::string found;
    std::string got, want = p[2];
    if (kind == "vat") {
      ++counts[0];
      got = EiVatIdChecksumOk(number) ? "1" : "0";
      std::string id;
      // The finder may miss the number here, but must not report a different one.
      if (EiFindVatId("USt-IdNr.: " + number, id) && id != number) got = "found " + id;
    } else if (kind == "iban") {
      ++counts[1];
      got = EiIbanChecksumOk(number) ? "1" : "0";
      std::string spaced;
      // Puts a blank before every fourth character after the first, the way an IBAN is printed.
      for (size_t i = 0; i < number.size(); ++i) spaced += (i > 0 && i % 4 == 0 ? " " : "") + number.substr(i, 1);
      // The finder has to succeed exactly when the check digits are right, and then return the
      // number without blanks.
      if (EiFindIban("IBAN " + spaced, found) != (want == "1") || (want == "1" && found != number)) got = "found " + found;
    } else if (kind == "bic") {
      ++counts[2];
      // Ours also asks that letters 5 and 6 are a country; python-stdnum checks the shape only.
      const bool country = !EiCountryName(number.substr(4, 2)).empty();
      got = EiFindBic("BIC: " + number, found) && found == number ? "1" : "0";
      // Where the country is unknown the script's yes becomes a no, so the stricter rule is
      // expected and not counted as a mismatch.
      if (!country) want = "0";
    } else if (kind == "stnr") {
      ++counts[3];
      got = EiFindTaxNumber("Steuernummer " + number, found) ? found : "-";
      // Tax numbers are expected back unchanged, so the number itself is the wanted value; the
      // third part of the line is its formatted form.
      want = number;
      std::string formatted;
      if (EiFindTaxNumber("St.-Nr. " + p[2], formatted) && formatted != p[2]) got = "formatted " + formatted;
    }
    if (got != want && ++failures < 20) ADD_FAILURE() << kind << " " << number << ": got " << got << ", want " << want;
  });
  EXPECT_EQ(failures, 0);
  for (int c : counts) EXPECT_GT(c, 300);
}

TEST(EiCountryCodeOf, CountriesCurrenciesUnits) {
  // The result does not follow the position in the text: EUR wins over the CHF before it. Codes
  // count as whole words in either case, hence nothing for EURO.
  struct {
    const char* In;
    const char* Want;
  } currencies[] = {{"1.234,00 €", "EUR"}, {"Total USD 12.00", "USD"}, {"US$ 5", "USD"}, {"£3", "GBP"},
                    {"12,00 zł", ""},      {"PLN 12", "PLN"},          {"eur 5", "EUR"},  {"CHF 10 / EUR 9", "EUR"},
                    {"SEK 100", "SEK"},    {"EURO", ""}};
  for (const auto& c : currencies) EXPECT_EQ(EiCurrencyOf(c.In), c.Want) << c.In;

  // Names in several languages, the plate letter D and some three-letter codes are known. Two
  // capital letters pass as they are, even XY, so a result is not proof of an existing country.
  struct {
    const char* In;
    const char* Want;
  } countries[] = {{"Deutschland", "DE"}, {"ÖSTERREICH", "AT"}, {"Pays-Bas", "NL"}, {"Belgique", "BE"},
                   {"U.K.", ""},          {"UK", "GB"},         {"D", "DE"},        {"XY", "XY"},
                   {"Atlantis", ""},      {"België", "BE"},     {"ESP", "ES"},      {"USA", "US"},
                   {"FIN", "FI"},         {"SLO", "SI"},        {"SVN", "SI"},      {"BRA", ""},
                   {"ÖÜ", ""},            {"", ""},             {"Royaume-Uni", "GB"}, {"Ελλάδα", "GR"}};
  for (const auto& c : countries) EXPECT_EQ(EiCountryCodeOf(c.In), c.Want) << c.In;
  EXPECT_EQ(EiCountryCodeOfAlias("royaume uni"), "GB");
  EXPECT_EQ(EiCountryCodeOfAlias("Royaume-Uni"), "");  // keys are normalised

  // The country letters have to stand before a postcode and be parted from it by a hyphen or
  // blank; four letters are no prefix.
  struct {
    const char* In;
    const char* Want;
  } prefixes[] = {{"D-10115 Berlin", "DE"}, {"CH-8001 Zürich", "CH"}, {"NL-1011 Amsterdam", "NL"},
                  {"12345 Berlin", ""},     {"ABCD-1234 X", ""},      {"A 1010 Wien", "AT"}};
  for (const auto& c : prefixes) EXPECT_EQ(EiCountryOfPostcodePrefix(c.In), c.Want) << c.In;

  struct {
    const char* In;
    const char* Want;
  } units[] = {{"Stk.", "C62"},  {"STK", "C62"},    {"Stück", "C62"}, {"Std.", "HUR"}, {"Tage", "DAY"},
               {"Monat", "MON"}, {"Woche", "WEE"},  {"Jahr", "ANN"},  {"min", "MIN"},  {"kg", "KGM"},
               {"g", "GRM"},     {"t", "TNE"},      {"Liter", "LTR"}, {"ml", "MLT"},   {"m", "MTR"},
               {"cm", "CMT"},    {"mm", "MMT"},     {"km", "KMT"},    {"m²", "MTK"},   {"m-2", "MTK"},
               {"m³", "MTQ"},    {"Paket", "XPK"},  {"Karton", "XCT"}, {"Palette", "XPX"}, {"Satz", "SET"},
               {"Pauschale", "LS"}, {"kWh", "KWH"}, {"Stunden", "HUR"}, {"Dutzend", ""}, {"", ""}};
  // Collects the distinct codes, so that several words for one unit, like Stk. and Stück, count
  // once.
  std::set<std::string> codes;
  for (const auto& c : units) {
    EXPECT_EQ(EiUnitCode(c.In), c.Want) << c.In;
    if (*c.Want) codes.insert(c.Want);
  }
  EXPECT_EQ(codes.size(), 24u);  // one word of every unit row
  // Ties the table to the code list: a unit word must not lead to a code the list does not
  // contain.
  for (const auto& code : codes) EXPECT_TRUE(EiInCodeList(clUnits, code)) << code;
}

TEST(EiCountryCodeOf, AliasesAgreeWithIsoCodes) {
  ZEF_REQUIRE_FILES("/usr/share/iso-codes/json/iso_3166-1.json", "/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo");
  std::set<std::string> matched;
  ForOracleLines({"countries"}, [&](const std::vector<std::string>& p) {
    // A part holds code, language and name. Names unknown as aliases are skipped, so the test
    // finds wrong assignments; missing ones show only in the total below.
    const std::string code = EiCountryCodeOfAlias(EiNormalizeText(p[3], false));
    if (code.empty()) return;
    EXPECT_EQ(code, p[1]) << p[2] << " " << p[3];
    // Code and language together, so each translation counts once.
    matched.insert(p[1] + p[2]);
  });
  // Most of the 33 countries have their English name and their six translations as aliases.
  EXPECT_GT(matched.size(), 150u);
  EXPECT_EQ(matched.count("DEde") + matched.count("ATen") + matched.count("NLnl") + matched.count("PLpl"), 4u);
}

// The postcode may come first or last, and a country name behind the city is dropped. Five digits
// after a city need more, a state code or a country: Paris 75001 is refused. The state stays with
// the city, and Fremont CA is written with a comma.
TEST(EiParseAddressLine, PostcodeForms) {
  struct {
    const char* In;
    const char* PostCode;  // "" when the line is refused
    const char* City;
  } cases[] = {
      {"10115 Berlin", "10115", "Berlin"},
      {"D-10115 Berlin", "10115", "Berlin"},
      {"A-1010 Wien", "1010", "Wien"},
      {"1010 Wien", "1010", "Wien"},
      {"1234AB Amsterdam", "1234AB", "Amsterdam"},
      {"1011 AB Amsterdam", "1011 AB", "Amsterdam"},
      {"00-950 Warszawa", "00-950", "Warszawa"},
      {"1000-001 Lisboa", "1000-001", "Lisboa"},
      {"111 22 Stockholm", "111 22", "Stockholm"},
      {"Springfield, IL 62704", "62704", "Springfield, IL"},
      {"Dublin 2 D02 X285", "D02 X285", "Dublin 2"},
      {"75001 Paris France", "75001", "Paris"},
      {"12345 Berlin Deutschland", "12345", "Berlin"},
      {"Wien 1010 Österreich", "1010", "Wien"},
      {"Paris 75001", "", ""},
      {"Tel. (+49) 30 123456", "", ""},
      {"London SW1A 1AA", "SW1A 1AA", "London"},
      {"SW1A 1AA", "SW1A 1AA", ""},
      {"M1 1AA Manchester", "M1 1AA", "Manchester"},
      {"D02 XA00 Dublin", "D02 XA00", "Dublin"},
      // A house number before its street is no postcode.
      {"4557 De Silva St", "", ""},
      {"1242 chemin de l'olive", "", ""},
      {"Fremont CA 94538", "94538", "Fremont, CA"},
      {"Hauptstraße 5", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Both presets must be gone after a refusal; a half-filled pair of postcode and city would be
    // caught.
    std::string pc = "x", city = "y";
    EXPECT_EQ(EiParseAddressLine(c.In, pc, city), *c.PostCode != 0) << c.In;
    EXPECT_EQ(pc, c.PostCode) << c.In;
    EXPECT_EQ(city, c.City) << c.In;
  }
  // Searches inside a longer line. The city ends at a separator or before a word such as
  // Amtsgericht. The small word am is no city after Kontakt, but is taken after the label PLZ.
  struct {
    const char* In;
    const char* PostCode;
    const char* City;
  } found[] = {
      {"Muster GmbH · Hauptstr. 1 · 12345 Musterstadt · Tel 0123", "12345", "Musterstadt"},
      {"Sitz: 12345 Musterstadt Amtsgericht X", "12345", "Musterstadt"},
      {"Kontakt, 60311 am", "", ""},
      {"PLZ 12345 am", "12345", "am"},
      {"Muster AG, D-80331 München, Deutschland", "80331", "München"},
      {"Rechnung vom 5. Mai", "", ""},
  };
  for (const auto& c : found) {
    std::string pc = "x", city = "y";
    EXPECT_EQ(EiFindPostcodeCity(c.In, pc, city), *c.PostCode != 0) << c.In;
    EXPECT_EQ(pc, c.PostCode) << c.In;
    EXPECT_EQ(city, c.City) << c.In;
  }
}

// Neither test includes the other: a house number range passes only the first, the hyphenated
// Haupt-Straße only the second. Words like Seite or Konto before a number are refused by both.
TEST(EiLooksLikeStreet, StreetLines) {
  struct {
    const char* In;
    bool Street;
    bool StreetLine;
  } cases[] = {
      {"Hauptstraße 12a", true, true},        {"Hauptstr. 5", true, true},
      {"Hauptstraße 12-14", true, false},     {"Haupt-Straße 12", false, true},
      {"Am Rathaus 3", true, true},           {"221B Baker Street", true, false},
      {"12, rue de la Paix", true, false},    {"Via Roma 10", true, true},
      {"Keizersgracht 123", true, true},      {"Postfach 10 20 30", true, false},
      {"Rechnungsnummer: 12", false, false},  {"Berlin", false, false},
      {"Lindenweg 7", true, true},            {"Seite 2", false, false},
      {"Konto 12", false, false},             {"Muster GmbH · Hauptstr. 1", false, false},
      {"ul. Marszałkowska 10", true, false},  {"87 camino de la calor", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EiLooksLikeStreet(c.In), c.Street) << c.In;
    EXPECT_EQ(EiLooksLikeStreetLine(c.In), c.StreetLine) << c.In;
  }
  // The sizes are fixed on purpose: adding or removing a heading has to change the number here as
  // well.
  EXPECT_EQ(EiBuyerHeadings().size(), 48u);
  EXPECT_EQ(EiDeliveryHeadings().size(), 35u);
  EXPECT_EQ(EiSellerHeadings().size(), 33u);
  // The headings must already stand in their unfolded normal form.
  for (const auto& list : {EiBuyerHeadings(), EiDeliveryHeadings(), EiSellerHeadings()})
    for (const auto& w : list) EXPECT_EQ(EiNormalizeText(w, false), w);
}

TEST(EiParseAmount, HostileLinesThroughEveryFinder) {
  // A megabyte of digits and separators: every finder and parser returns, none hangs.
  std::string line;
  // The loop below takes the remainder by 14, the number of pieces, so both have to change
  // together.
  const char* pieces[] = {"12", ".", "345", ",", "6", " ", "78", "/", "9", "-", "0", "%", "DE", "1"};
  for (size_t i = 0; line.size() < (1u << 20); ++i) line += pieces[i % 14];
  std::string s1, s2;
  TeiDecimal d;
  // Results are ignored from here on; what counts is that each call comes back in reasonable time.
  EiParseAnyDate(line, s1);
  EiLooksLikeDate(line);
  EiFindVatRate(line, d);
  EiHasPercent(line);
  EiFindVatId(line, s1);
  EiFindIban(line, s1);
  EiFindBic(line, s1);
  EiFindEmail(line, s1);
  EiFindTaxNumber(line, s1);
  EiCurrencyOf(line);
  EiCountryCodeOf(line);
  EiCountryOfPostcodePrefix(line);
  EiUnitCode(line);
  EiParseAddressLine(line, s1, s2);
  EiFindPostcodeCity(line, s1, s2);
  EiLooksLikeStreet(line);
  EiLooksLikeStreetLine(line);
  EiMonthOf(line);
  EXPECT_EQ(EiDocumentTypeOf(line), "");
  // Pure digits leave a finder no separator to stop at, which makes this a second kind of long
  // input.
  const std::string digits(1u << 20, '7');
  EXPECT_FALSE(EiFindVatId(digits, s1));
  EXPECT_FALSE(EiFindIban(digits, s1));
  EXPECT_FALSE(EiFindPostcodeCity(digits, s1, s2));
  EXPECT_FALSE(EiParseAnyDate(digits, s1));
}

// Known headings give a type code. Kinds that are recognised but not handled return their trimmed
// text behind a prefix, and they take precedence: a credit note for a part invoice is unsupported,
// not 381. A sentence such as Ihre Rechnung vom 5. März is no heading.
TEST(EiDocumentTypeOf, Headings) {
  struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"RECHNUNG", "380"},
      {"R E C H N U N G", "380"},
      {"Rechnung Nr. 2024-001", "380"},
      {"Invoice", "380"},
      {"Ihre Faktura Nr: 17", "380"},
      {"Gutschrift", "381"},
      {"Credit Note 12", "381"},
      {"Rechnungskorrektur", "384"},
      {"Stornorechnung", "384"},
      {"Proforma-Rechnung", "unsupported:Proforma-Rechnung"},
      {"Lieferschein", "unsupported:Lieferschein"},
      {"Schlussrechnung", "unsupported:Schlussrechnung"},
      {"  Angebot Nr. 17 ", "unsupported:Angebot Nr. 17"},
      {"Gutschrift zur Abschlagsrechnung", "unsupported:Gutschrift zur Abschlagsrechnung"},
      {"Auftragsbestätigung", "unsupported:Auftragsbestätigung"},
      {"Relevé de compte", "unsupported:Relevé de compte"},
      {"Faktura korygująca", "384"},
      {"AFFACTURÉE N°", "393"},
      {"Facture affacturée F-17", "393"},
      {"Avoir affacturé", "396"},
      {"Ihre Rechnung vom 5. März", ""},
      {"Seite 1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EiDocumentTypeOf(c.In), c.Want) << c.In;
}

TEST(EiFieldLabels, ListsInBuildOrder) {
  const auto& fields = EiFieldLabels();
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields[0].Text, "rechnungsnummer");
  EXPECT_EQ(fields[0].Key, fkNumber);
  EXPECT_EQ(fields[0].Lang, "de");
  EXPECT_EQ(fields[0].Weight, 3);

  // Every German and English entry of a list comes before its first entry of another language.
  auto germanEnglishFirst = [](const auto& AList) {
    // Once another language has appeared, a German or English entry breaks the order. Returning
    // the flag at the end also fails a list that holds no other language at all.
    bool other = false;
    for (const auto& e : AList) {
      const bool deEn = e.Lang == "de" || e.Lang == "en";
      if (other && deEn) return false;
      other = other || !deEn;
    }
    return other;
  };
  EXPECT_TRUE(germanEnglishFirst(fields));
  EXPECT_TRUE(germanEnglishFirst(EiColumnLabels()));
  EXPECT_TRUE(germanEnglishFirst(EiTotalLabels()));

  // Writes each entry as name, language and weight, so that one comparison shows duplicates too.
  auto fieldEntries = [&](std::string_view AText) {
    std::vector<std::string> r;
    for (const auto& e : fields)
      if (e.Text == AText) r.push_back(std::string(EiFieldNames[e.Key]) + "/" + e.Lang + "/" + std::to_string(e.Weight));
    return r;
  };
  EXPECT_EQ(fieldEntries("numéro de facture"), std::vector<std::string>{"number/fr/3"});
  EXPECT_EQ(fieldEntries("numero de facture"), std::vector<std::string>{"number/fr/3"});
  // An umlaut is already spelled out in the normal form, so folding changes nothing and no twin is
  // added.
  EXPECT_EQ(fieldEntries("faelligkeitsdatum"), std::vector<std::string>{"dueDate/de/3"});
  int iban = 0;
  for (const auto& e : fields)
    if (e.Key == fkIban) {
      ++iban;
      EXPECT_EQ(e.Text, "iban");
    }
  EXPECT_EQ(iban, 2);
  // A folded twin follows its unfolded entry directly.
  for (size_t i = 0; i + 1 < fields.size(); ++i)
    if (fields[i].Text == "numéro de facture") {
      EXPECT_EQ(fields[i + 1].Text, "numero de facture");
    }

  // The word total stands in both lists with different meanings, an amount column in a header and
  // the gross sum in the totals.
  bool totalColumn = false, totalGross = false;
  for (const auto& e : EiColumnLabels()) totalColumn |= e.Text == "total" && e.Role == crAmount && e.Lang == "en";
  for (const auto& e : EiTotalLabels())
    totalGross |= e.Text == "total" && e.Kind == tkGross && e.Lang == "en" && e.Weight == 2;
  EXPECT_TRUE(totalColumn);
  EXPECT_TRUE(totalGross);

  // The listed keys carry the texts of the size table per language.
  auto count = [&](TeiFieldKey AKey, std::string_view ALang) {
    size_t n = 0;  // a folded twin counts with its text
    // Only entries that folding leaves unchanged are counted. The accented numéro de facture is
    // skipped and its twin counted, which makes one for the pair.
    for (const auto& e : fields)
      if (e.Key == AKey && e.Lang == ALang && EiNormalizeText(e.Text, true) == e.Text) ++n;
    return n;
  };
  EXPECT_EQ(count(fkNumber, "de"), 21u);
  EXPECT_EQ(count(fkNumber, "es"), 20u);
  EXPECT_EQ(count(fkIssueDate, "en"), 11u);
  EXPECT_EQ(count(fkSellerVatId, "it"), 10u);
  EXPECT_EQ(count(fkBic, "fr"), 0u);
  for (const auto& e : fields) {
    EXPECT_EQ(EiNormalizeText(e.Text, false), e.Text);
    EXPECT_TRUE(e.Weight >= 1 && e.Weight <= 3);
    EXPECT_FALSE(e.Text.empty());
  }
}

// The added entries stay for the rest of the process. ListsInBuildOrder has to run before, because
// a German entry at the end breaks the order it checks.
TEST(EiFieldLabels, AddersStoreNormalisedAndFolded) {
  const size_t before = EiFieldLabels().size();
  EiAddFieldLabel(fkCurrency, "Währung", "de", 3);
  ASSERT_EQ(EiFieldLabels().size(), before + 1);
  EXPECT_EQ(EiFieldLabels().back().Text, "waehrung");
  const std::string_view dates[] = {"Date d'échéance"};
  EiAddFieldLabels(fkDueDate, dates, "fr", 3);
  // One more for the currency and two for the French date, whose accents call for a folded twin.
  ASSERT_EQ(EiFieldLabels().size(), before + 3);
  EXPECT_EQ(EiFieldLabels()[before + 1].Text, "date d'échéance");
  EXPECT_EQ(EiFieldLabels()[before + 2].Text, "date d'echeance");
  const size_t totals = EiTotalLabels().size();
  const std::string_view de[] = {"Rundung"}, en[] = {"Rounding"};
  EiAddTotalLabels(tkRounding, de, en, 3);
  ASSERT_EQ(EiTotalLabels().size(), totals + 2);
  // The German texts are added before the English ones.
  EXPECT_EQ(EiTotalLabels()[totals].Lang, "de");
  EXPECT_EQ(EiTotalLabels()[totals + 1].Lang, "en");
}

}  // namespace

// The text layer's look-alikes in plain form, and amounts never read a hundred times too large.
TEST(EiCleanText, LookAlikesAndNotations) {
  // Special blanks and dashes become plain ones, ligatures and full-width digits are spelled out,
  // and the soft hyphen disappears so that a divided word is whole again.
  const struct {
    const char* In;
    const char* Out;
  } clean[] = {
      {"Nr.\u00a0471102", "Nr. 471102"},   {"a\u2009b\u202fc\u3000d", "a b c d"},
      {"RE\u20132024\u2014001", "RE-2024-001"}, {"\u221212,50", "-12,50"},
      {"Rech\u00adnung", "Rechnung"},    {"\ufb01rma \ufb02ach", "firma flach"},
      {"\uff11\uff12\uff13\uff0c\uff14\uff15", "123,45"}, {"plain ASCII", "plain ASCII"},
  };
  for (const auto& c : clean) EXPECT_EQ(EiCleanText(c.In), c.Out) << c.In;

  // The style gives way where it cannot fit: two digits behind the comma are no group of
  // thousands, so 41,18 stays 41.18 under dsPoint and does not become 4118. With three digits the
  // style holds, and 1,234 is 1234.
  const struct {
    const char* In;
    TeiDecimalStyle Style;
    const char* Value;
  } amounts[] = {
      {"41,18", dsPoint, "41.18"},       {"41,18 €", dsPoint, "41.18"}, {"1,234", dsPoint, "1234"},
      {"1.234,50", dsPoint, "1234.5"},   {"0,79", dsComma, "0.79"},     {"12.5", dsComma, "12.5"},
  };
  for (const auto& a : amounts) {
    TeiDecimal d;
    ASSERT_TRUE(EiParseAmount(a.In, a.Style, d)) << a.In;
    EXPECT_EQ(d.ToString(), a.Value) << a.In;
  }
  // Judges a single text by the same signs; a dotted date gives no notation.
  EXPECT_EQ(EiAmountNotation("Bruttosumme 41,18"), dsComma);
  EXPECT_EQ(EiAmountNotation("Total 1,234.50"), dsPoint);
  EXPECT_EQ(EiAmountNotation("am 11.09.2018"), dsAuto);
  // Dotted dates are no decimal points: a few comma amounts among many dates decide.
  const std::vector<std::string> lines = {"11.09.2018; 14.09.2018; 19.09.2018; 24.09.2018", "Summe 380,00"};
  EXPECT_EQ(EiDetectDecimalStyle(lines), dsComma);
}
