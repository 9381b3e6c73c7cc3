/*
 * Exercises the data sources behind a report: CSV text and files, rows held in memory, tables
 * copied from a source, and the search for parameter names in SQL. Most checks walk a source from
 * First to Eof and turn fields and values into one line of text, which is compared with a literal.
 * Such a walk leaves the source at its end, and First has to be called before values are read
 * again. One test writes a random CSV file and compares the cells with those Python's csv module
 * reads from it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <random>
#include <sstream>

#include "tests/common/TestSupport.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Data.h"

namespace Data_test {

namespace {

// The letters are indexed by the numeric Kind, so their order must match the enumeration. A
// decimal of one and a half shows as "d:1,5".
std::string Show(const TzrValue& v) {
  static const char kinds[] = "nbidfsD";
  return std::string(1, kinds[v.Kind]) + ":" + Utf16ToUtf8(v.AsText());
}

// An empty result means that nothing was thrown.
std::string ErrorOf(const std::function<void()>& f) {
  try { f(); } catch (const Exception& e) { return e.Message(); }
  return "";
}

std::shared_ptr<TzrCsvDataSource> Csv(const std::string& text) { return TzrCsvDataSource::FromText(u"t", Utf8ToUtf16(text)); }

// Fields as "Name:type" and rows as shown values, one line each.
std::string Dump(IzrDataSource& s) {
  std::string out;
  // Field types appear as their numbers: 0 is text, 1 integer, 2 decimal and 5 date.
  for (int k = 0; k < s.FieldCount(); ++k) out += Utf16ToUtf8(s.GetField(k).Name) + ":" + std::to_string(s.GetField(k).FieldType) + " ";
  for (s.First(); !s.Eof(); s.Next()) {
    out += "|";
    for (int k = 0; k < s.FieldCount(); ++k) out += " " + Show(s.GetValue(k));
  }
  return out;
}

TEST(ReportData, CsvReadsFieldsTypesAndRows) {
  // A column takes one type for all its rows: 1 and 2.5 together make decimals, and a number one
  // above the 64-bit range turns the column into text. Decimal comma and point are both
  // understood, so "1.234,5" is 1234,5 while "1.234" alone is 1,234. Empty header names are filled
  // by position, as in "Feld2". Blank lines at the end are dropped, but one in the middle of a
  // single-column file is a row with a null value.
  struct { const char* text; const char* dump; } cases[] = {
      {"Name;Betrag\r\nA;1,50\r\nB;2\r\n\r\n", "Name:0 Betrag:2 | s:A d:1,5| s:B d:2"},
      {"a,b\nq,\"1,5\"\n", "a:0 b:2 | s:q d:1,5"},
      {"Name;;\nx;y;z", "Name:0 Feld2:0 Feld3:0 | s:x s:y s:z"},
      {"a\tb;c\n1\t2;3", "a\tb:0 c:1 | s:1\t2 i:3"},
      {"a b\n1", "a b:1 | i:1"},
      {"n\n1\n\n3\n", "n:1 | i:1| n:| i:3"},
      {"n\n1\n2.5", "n:2 | d:1| d:2,5"},
      {"n\n01.02.2024\n2024-02-01", "n:5 | D:01.02.2024| D:01.02.2024"},
      {"n\n1.2.24", "n:2 | s:1.2.24"},
      {"n\n$10\n0x1F\n-x10", "n:1 | i:16| i:31| i:-16"},
      {"n;x\n1.234,5;a\n1.234;b", "n:2 x:0 | d:1234,5 s:a| d:1,234 s:b"},
      {"a;b", "a:0 b:0 "},
      {"a;b\n\"He said \"\"hi\"\"\";x", "a:0 b:0 | s:He said \"hi\" s:x"},
      {"a;b\na\"b;c\"d;e", "a:0 b:0 | s:ab;cd s:e"},
      // A quoted field keeps its line break instead of making a second row.
      {"Notiz\n\"Zeile 1\nZeile 2\"\n", "Notiz:0 | s:Zeile 1\nZeile 2"},
      {"n\n9223372036854775807\n-9223372036854775808", "n:1 | i:9223372036854775807| i:-9223372036854775808"},
      {"n\n9223372036854775808", "n:0 | s:9223372036854775808"},
  };
  for (const auto& c : cases) {
    // Catching inside the loop reports the failing case and lets the remaining ones run.
    try {
      EXPECT_EQ(Dump(*Csv(c.text)), c.dump) << c.text;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.text << ": " << e.Message();
    }
  }
}

TEST(ReportData, CsvErrors) {
  EXPECT_EQ(ErrorOf([] { Csv("a;b\nx;y\nx;y;z"); }), "CSV Zeile 3: 3 Werte, erwartet 2.");
  // With two columns an empty line in the middle is an error, since it yields one value instead of
  // two.
  EXPECT_EQ(ErrorOf([] { Csv("a;b\nx;y\n\nx;y"); }), "CSV Zeile 3: 1 Werte, erwartet 2.");
  // Lines are counted physically, also after a field with a line break.
  EXPECT_EQ(ErrorOf([] { Csv("a;b\n\"x\ny\";1\nz"); }), "CSV Zeile 4: 1 Werte, erwartet 2.");
  // Lines holding only blanks or tabs do not count as a header.
  EXPECT_EQ(ErrorOf([] { Csv(" \r\n\t\n"); }), "CSV ohne Kopfzeile.");
  EXPECT_EQ(ErrorOf([] { Csv(""); }), "CSV ohne Kopfzeile.");
  EXPECT_EQ(ErrorOf([] { TzrCsvDataSource::CreateFromFile(u"t", "/nonexistent/x.csv"); }),
            "CSV-Datei nicht gefunden: /nonexistent/x.csv");
  zef::test::TTempDir dir;
  // Opening a named pipe for reading blocks until someone writes to it, so the kind of file has to
  // be checked before it is opened.
  std::string fifo = dir.File("pipe.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf([&] { TzrCsvDataSource::CreateFromFile(u"t", fifo); }), "CSV-Datei ist keine reguläre Datei: " + fifo);
  // The byte order mark must not end up in the first field name, which would then no longer equal
  // "Name".
  zef::test::WriteText(dir.File("bom.csv"), "\xEF\xBB\xBFName;Wert\nÄpfel;3\n");
  auto src = TzrCsvDataSource::CreateFromFile(u"Obst", dir.File("bom.csv"));
  EXPECT_EQ(Dump(*src), "Name:0 Wert:1 | s:Äpfel i:3");
  EXPECT_EQ(src->FileName(), dir.File("bom.csv"));
}

TEST(ReportData, CsvHostileInputs) {
  // Ten megabytes in one unclosed quote: one field, read in linear time.
  std::u16string huge = u"a\n\"" + std::u16string(10 << 20, u'x');
  auto src = TzrCsvDataSource::FromText(u"t", huge);
  ASSERT_EQ(src->RowCount(), 1);
  src->First();
  EXPECT_EQ(src->GetValue(0).S.size(), size_t(10) << 20);
  // A header of separators only.
  auto seps = TzrCsvDataSource::FromText(u"t", std::u16string(100000, u';') + u"\n" + std::u16string(100000, u';'));
  // 100000 separators delimit 100001 fields. Names for empty headers count from 1, so index 100000
  // becomes "Feld100001".
  EXPECT_EQ(seps->FieldCount(), 100001);
  EXPECT_EQ(Utf16ToUtf8(seps->GetField(100000).Name), "Feld100001");
}

// Python's csv module reads the same file; every cell must agree.
TEST(ReportData, CsvAgreesWithPythonCsv) {
  ZEF_REQUIRE_TOOLS("python3");
  // The fixed seed yields the same file on each run, so a mismatch can be reproduced.
  std::mt19937 rng(104);
  const char* pieces[] = {"a", "ß", "x y", ";", ",", "\"", "\n", "\r\n", "€", "z"};
  std::string text;
  std::vector<std::vector<std::string>> expected;
  for (int r = 0; r < 300; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < 4; ++c) {
      // The leading "k" keeps cells from being empty or looking like numbers or dates. The columns
      // therefore stay text, and AsText gives back what was in the file.
      std::string cell = "k";
      int n = static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) cell += pieces[rng() % 10];
      row.push_back(cell);
      // Quotes are required around separators, quotes and line breaks; about a quarter of the
      // other cells get them as well, so that both spellings of plain text occur.
      bool quote = cell.find_first_of(";\"\r\n") != std::string::npos || rng() % 4 == 0;
      std::string written = cell;
      if (quote) {
        written.clear();
        // A quote inside a quoted cell is doubled. Going byte by byte is fine for UTF-8, whose
        // multi-byte characters contain no byte equal to a quote.
        for (char ch : cell) written += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        written = "\"" + written + "\"";
      }
      text += (c ? ";" : "") + written;
    }
    text += r % 2 ? "\r\n" : "\n";
    expected.push_back(row);
  }
  zef::test::TTempDir dir;
  const std::string file = dir.File("oracle.csv");
  zef::test::WriteText(file, text);
  // Python prints the cells in hex because they may contain blanks and line breaks, which would
  // upset the reading by line and word below. An empty cell is printed as "-", since the stream
  // extraction would skip an empty word.
  auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import csv,sys\n"
       "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'):\n"
       "    print(' '.join(c.encode().hex() or '-' for c in row))\n",
       file});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  auto src = TzrCsvDataSource::CreateFromFile(u"t", file);
  std::istringstream lines(run.Output);
  std::string line;
  // The first row is our header.
  ASSERT_TRUE(std::getline(lines, line));
  src->First();
  int rows = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(src->Eof());
    std::istringstream cells(line);
    std::string hex;
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(cells >> hex);
      std::string ours = Utf16ToUtf8(src->GetValue(k).AsText());
      std::string oursHex = BytesToHex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ours.data()), ours.size()));
      EXPECT_EQ(oursHex, hex == "-" ? "" : hex) << "row " << rows << " cell " << k;
    }
    src->Next();
    ++rows;
  }
  EXPECT_TRUE(src->Eof());
  // Of the 300 written rows one serves as the header.
  EXPECT_EQ(rows, 299);
}

TEST(ReportData, MemorySourceAndTables) {
  auto src = std::make_shared<TzrMemoryDataSource>(u"Kunden");
  src->AddField(u"Betrag", zftDecimal).AddField(u"Nr", zftInteger).AddField(u"Name", zftText).AddField(u"Tag", zftDate);
  // Values are converted to the type of their field: "7" becomes an integer, 12 a text and
  // "05.03.2025" a date.
  src->AddRow({1.5, "7", 12, "05.03.2025"});
  // True stays a boolean even in a decimal field, 2.9 is cut to 2, and 45000.5 is a day number
  // whose half is noon, giving 15.03.2023 12:00.
  src->AddRow({true, 2.9, 3.25, 45000.5});
  int dummy = 0;
  // Currency carries four implied decimals, so 12345 is 1,2345. A null pointer becomes a null
  // value, whereas a pointer to something is refused below.
  src->AddRow({TzrHostValue::Currency(12345), static_cast<const void*>(nullptr), u'x', nullptr});
  EXPECT_EQ(ErrorOf([&] { src->AddRow({1, 2, 3}); }), "Kunden: 3 Werte für 4 Felder.");
  EXPECT_EQ(ErrorOf([&] { src->AddRow({1, 2, 3, static_cast<const void*>(&dummy)}); }), "Zeiger als Wert nicht möglich.");
  EXPECT_EQ(ErrorOf([&] { src->AddRow({1, 2, 3, TzrHostValue::Other()}); }), "Nicht unterstützter Werttyp.");
  EXPECT_EQ(ErrorOf([&] { src->AddRow({"x", 2, 3, 4}); }), "\"x\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([&] { src->AddValues({TzrValue::Null()}); }), "Kunden: 1 Werte für 4 Felder.");
  // None of the refused rows may leave anything behind, so the count is still three.
  EXPECT_EQ(src->RowCount(), 3);
  EXPECT_EQ(Dump(*src),
            "Betrag:2 Nr:1 Name:0 Tag:5 | d:1,5 i:7 s:12 D:05.03.2025| b:Ja i:2 s:3,25 D:15.03.2023 12:00| d:1,2345 n: s:x n:");
  // The dump has moved the source past its last row, where there is no value to read.
  EXPECT_THROW(src->GetValue(0), EListError);
  EXPECT_THROW(src->GetField(4), EListError);

  TzrDataTable table(*src);
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.FieldIndex(u"BETRAG"), 0);
  EXPECT_EQ(table.FieldIndex(u"Fehlt"), -1);
  // A view lists row numbers of its source table, in any order and with repeats: view row 0 is
  // table row 2, and view rows 1 and 2 are both table row 0.
  TzrDataTable view = TzrDataTable::CreateView(table, {2, 0, 0});
  {
    TzrDataTable copy = table;  // the view outlives its source table
  }
  src.reset();
  EXPECT_EQ(view.RowCount(), 3);
  EXPECT_EQ(Show(view.Value(1, 1)), "i:7");
  EXPECT_EQ(Show(view.Value(0, 2)), "s:x");
  EXPECT_EQ(view.Fields().size(), 4u);
}

TEST(ReportData, SqlParameterNames) {
  // Names inside quoted text and the "::" of a cast are passed over. A repeated name is listed
  // once, but "id" and "ID" differ in case and count as two.
  auto names = ZrSqlParamNames(u"select * from t where a = :id and b = ':x' and c = :ID and d::int = :id and e = :_ä1");
  EXPECT_EQ(names, (std::vector<std::u16string>{u"id", u"ID", u"_ä1"}));
  // The doubled quote belongs to the literal and the third one ends it, so :x lies inside the text
  // and :y outside.
  EXPECT_EQ(ZrSqlParamNames(u"a = ':x''':y'"), std::vector<std::u16string>{u"y"});
}

}  // namespace

}  // namespace Data_test
