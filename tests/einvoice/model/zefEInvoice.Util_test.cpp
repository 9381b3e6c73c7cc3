// Text helpers and the country table (checked against Debian's iso-codes).
#include "einvoice/model/zefEInvoice.Util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "einvoice/model/zefEInvoice.Countries.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {
// Uses EXPECT_TRUE because gtest's ASSERT macros cannot stand in a function that returns a value.
// A date that cannot be encoded is reported as a failure, yet the helper still returns v.
TDate Date(int y, int m, int d) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, m, d, 0, 0, 0, 0, v));
  return v;
}
}  // namespace

// A result of 0 means both "no date" and "not readable", so 1899-12-30, whose day number is 0,
// cannot be told from a failure. Dates before it are negative numbers and still have to parse and
// print, as 1850-06-01 does.
TEST(EiUtil, Dates) {
  struct Case {
    const char* Text;
    TDate Expect;
  } cases[] = {
      {"2024-02-29", Date(2024, 2, 29)},
      {"2023-02-29", 0},
      {"20240115", Date(2024, 1, 15)},
      {"20240115T10:30:00+01:00", Date(2024, 1, 15)},
      {" 2024-01-15T10:30:00Z ", Date(2024, 1, 15)},
      {"2024-1-5", 0},
      {"15.01.2024", 0},
      {"", 0},
      {"0000-01-01", 0},
      {"2024-13-01", 0},
      {"9999-12-31", Date(9999, 12, 31)},
      {"1899-12-30", 0},  // a real date, but it is the value that means "no date"
      {"1850-06-01", Date(1850, 6, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(EiParseDate(c.Text), c.Expect) << c.Text;

  EXPECT_EQ(EiIsoDate(0), "");
  EXPECT_EQ(EiCompactDate(0), "");
  // A German locale must not change the separators.
  const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // setlocale returns null when the German locale is not installed. These checks then run in the
  // locale already set, and there is nothing to put back afterwards.
  EXPECT_EQ(EiIsoDate(Date(2024, 1, 5)), "2024-01-05");
  EXPECT_EQ(EiCompactDate(Date(2024, 1, 5)), "20240105");
  EXPECT_EQ(EiIsoDate(Date(1850, 6, 1)), "1850-06-01");
  if (old) std::setlocale(LC_ALL, "C");

  EXPECT_EQ(EiDecimalOf(" 12.50 ").ToString(2), "12.50");
  // The decimal separator is a point whatever the language, so "12,5" gives an empty decimal and
  // not 12.5 or 125. An empty decimal in turn prints as empty text, not as zero.
  EXPECT_TRUE(EiDecimalOf("12,5").IsEmpty());
  EXPECT_EQ(EiDecimalText(TeiDecimal()), "");
  // Create takes the digits and the number of decimals: -5 with 2 decimals is -0.05. The sign has
  // to survive although the whole part is 0.
  EXPECT_EQ(EiDecimalText(TeiDecimal::Create(-5, 2)), "-0.05");
}

// A code of one to three characters between two # signs is split off, provided the note has more
// than four characters. In the other rows the code comes back empty and the whole note stays in
// the text, # signs included.
TEST(EiUtil, NoteSubjects) {
  struct Case {
    const char* Note;
    const char* Code;
    const char* Text;
  } cases[] = {
      {"#AAI#Bitte zahlen", "AAI", "Bitte zahlen"},
      {"#ABCD#x", "", "#ABCD#x"},
      {"#AB#", "", "#AB#"},  // four characters: too short to carry a code
      {"#AAI#", "AAI", ""},
      {"#A#bc", "A", "bc"},
      {"#A#b", "", "#A#b"},  // four characters again
      {"##abc", "", "##abc"},
      {"Text", "", "Text"},
  };
  for (const auto& c : cases) {
    // The code starts as "x", so a split that forgot to clear it would fail in the rows that
    // expect an empty code.
    std::string code = "x", text;
    EiSplitNoteSubject(c.Note, code, text);
    EXPECT_EQ(code, c.Code) << c.Note;
    EXPECT_EQ(text, c.Text) << c.Note;
  }
  EXPECT_EQ(EiJoinNoteSubject("", "Hallo"), "Hallo");
  // Joining and splitting give back code and text, except where the joined note has at
  // most 4 characters ("#AB#", "#A#", "#A#x"), which is too short to be split.
  for (const char* code : {"A", "AB", "AAI"})
    for (const char* text : {"", "x", "Bitte #zahlen#"}) {
      std::string c, t;
      EiSplitNoteSubject(EiJoinNoteSubject(code, text), c, t);
      // The two # signs add 2 characters, so code and text of at most 2 together make a note of at
      // most 4. "AB" with "" gives "#AB#", which is not split; "AAI" with "" gives 5 characters
      // and is.
      const bool exception = std::string(code).size() + std::string(text).size() <= 2;
      EXPECT_EQ(c, exception ? "" : code) << code << "/" << text;
      if (!exception) {
        EXPECT_EQ(t, text);
      }
    }
}

TEST(EiCountries, LookupsAndDocumentedNames) {
  EXPECT_EQ(EiCountryCount(), 249);
  // Lookups ignore case but do not trim: "de" is found, " DE" is not. Codes missing from the table
  // give an empty string, not an error.
  EXPECT_EQ(EiCountryAlpha3("de"), "DEU");
  EXPECT_EQ(EiCountryAlpha3(" DE"), "");
  EXPECT_EQ(EiCountryAlpha2("che"), "CH");
  EXPECT_EQ(EiCountryName("XK"), "");
  EXPECT_EQ(EiCountryName("EU"), "");
  // The first argument picks the column: 0 is the two-letter code, 1 the three-letter code, and 2
  // is no column, hence -1. Rows count from 0, so the last of 249 is 248.
  EXPECT_EQ(EiCountryIndex(0, "AD"), 0);
  EXPECT_EQ(EiCountryIndex(1, "ZWE"), 248);
  EXPECT_EQ(EiCountryIndex(2, "DE"), -1);
  const std::pair<const char*, const char*> names[] = {
      {"AX", "Åland Islands"}, {"BO", "Bolivia, Plurinational State of"},
      {"CD", "Congo, The Democratic Republic of the"}, {"CI", "Côte d'Ivoire"}, {"CZ", "Czechia"},
      {"FK", "Falkland Islands (Malvinas)"}, {"GB", "United Kingdom"}, {"IR", "Iran, Islamic Republic of"},
      {"KP", "Korea, Democratic People's Republic of"}, {"KR", "Korea, Republic of"},
      {"MF", "Saint Martin (French part)"}, {"MK", "North Macedonia"}, {"PS", "Palestine, State of"},
      {"RU", "Russian Federation"}, {"SZ", "Eswatini"}, {"TR", "Türkiye"}, {"TW", "Taiwan, Province of China"},
      {"US", "United States"}, {"VA", "Holy See (Vatican City State)"},
      {"VE", "Venezuela, Bolivarian Republic of"}, {"VG", "Virgin Islands, British"},
      {"VI", "Virgin Islands, U.S."}, {"VN", "Viet Nam"}, {"BL", "Saint Barthélemy"}, {"CW", "Curaçao"},
      {"RE", "Réunion"}, {"SX", "Sint Maarten (Dutch part)"}};
  for (const auto& [code, name] : names) EXPECT_EQ(EiCountryName(code), name) << code;
}

TEST(EiCountries, AllRowsEqualIsoCodes) {
  const char* json = "/usr/share/iso-codes/json/iso_3166-1.json";
  ZEF_REQUIRE(zef::test::HavePython() && FileExists(json), "iso-codes");
  // The rows are sorted by two-letter code before printing, so the comparison below checks the
  // order of the table as well as its content. Writing encoded bytes keeps Python's output
  // independent of the locale.
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import json,sys\n"
       "rows = sorted(json.load(open(sys.argv[1], encoding='utf-8'))['3166-1'], key=lambda r: r['alpha_2'])\n"
       "sys.stdout.buffer.write(''.join('%s|%s|%s\\n' % (r['alpha_2'], r['alpha_3'], r['name']) for r in rows)"
       ".encode('utf-8'))\n",
       json});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string line;
  int32_t i = 0;
  while (std::getline(in, line)) {
    // Stops before EiCountry is asked for a row past the end, should iso-codes have more countries
    // than the table.
    ASSERT_LT(i, EiCountryCount());
    const TeiCountry& c = EiCountry(i++);
    EXPECT_EQ(std::string(c.Alpha2) + "|" + c.Alpha3 + "|" + c.Name, line);
  }
  // Catches the opposite case, where the list ends early or is empty and the loop alone would have
  // passed.
  EXPECT_EQ(i, EiCountryCount());
}
