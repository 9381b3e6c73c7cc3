/*
 * Pins down how report values convert, print, compare and format, with German number and date
 * text. The first tests use fixed tables through the short helpers Text, Str, Dec and Date. The
 * others take random input from fixed seeds, let Python compute the expected results in one run,
 * and compare line by line, so the order of the output must match the order of the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Values.h"

namespace {

std::string Text(const TzrValue& v) { return Utf16ToUtf8(v.AsText()); }
TzrValue Str(const char* s) { return TzrValue::FromString(Utf8ToUtf16(s)); }
// Decimals are integers counting ten-thousandths: Dec(3.5) passes 35000, and a raw -1 is -0,0001.
// Rounding instead of truncating keeps a product like 28999.999 from losing a unit.
TzrValue Dec(double v) { return TzrValue::FromDecimal(std::llround(v * 10000)); }
// Dates are days since 30 December 1899 with the time as a fraction, so 0.75 is 18:00 on day zero.
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  double v = 0;
  TryEncodeDateTime(y, m, d, h, n, s, 0, v);
  return v;
}
template <class F>
std::string ErrorOf(F f) {
  // Returns an empty string when nothing was thrown, so a missing error also fails against the
  // expected message.
  try { f(); } catch (const Exception& e) { return e.Message(); }
  return "";
}

TEST(ReportValues, ConversionsBetweenKinds) {
  EXPECT_TRUE(Str("TRUE").AsBool());
  EXPECT_TRUE(Str("1").AsBool());
  EXPECT_FALSE(Str("2").AsBool());
  // Text is not trimmed for AsBool, though AsFloat accepts " 7 " with its spaces.
  EXPECT_FALSE(Str(" 1").AsBool());
  EXPECT_FALSE(TzrValue::FromDate(45000).AsBool());
  EXPECT_DOUBLE_EQ(Str("1,5").AsFloat(), 1.5);
  EXPECT_DOUBLE_EQ(Str(" 7 ").AsFloat(), 7);
  // The comma is the decimal sign and a grouping dot is not accepted in input, although patterns
  // write one in output. Values too large for a double are refused with the same message.
  EXPECT_EQ(ErrorOf([] { Str("1.234,5").AsFloat(); }), "\"1.234,5\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { Str("1,2,3").AsFloat(); }), "\"1,2,3\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { Str("1e999").AsFloat(); }), "\"1e999\" ist keine Zahl.");
  // Ties go to the even neighbour: 0.00005 is half a unit and becomes 0, 0.00025 is 2.5 units and
  // becomes 2. Text follows the same rule, 20000.5 to 20000 and 20001.5 to 20002. AsInt, by
  // contrast, cuts towards zero.
  EXPECT_EQ(TzrValue::FromFloat(0.00005).AsDecimal(), 0);
  EXPECT_EQ(TzrValue::FromFloat(0.00025).AsDecimal(), 2);
  EXPECT_EQ(Str("2,00005").AsDecimal(), 20000);
  EXPECT_EQ(Str("2,00015").AsDecimal(), 20002);
  EXPECT_EQ(Dec(-2.7).AsInt(), -2);
  EXPECT_EQ(TzrValue::FromFloat(-2.7).AsInt(), -2);
  EXPECT_EQ(Str("2,9").AsInt(), 2);
  EXPECT_EQ(TzrValue::FromDate(45000.5).AsDecimal(), 0);
  // 1e19 is beyond a 64-bit integer. 1e16 would fit as an integer, but not once scaled by 10000
  // for a decimal.
  EXPECT_THROW(TzrValue::FromFloat(1e19).AsInt(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromFloat(1e16).AsDecimal(), EInvalidOperation);
  // Integers beyond the decimal range refuse instead of wrapping.
  EXPECT_EQ(TzrValue::FromInt(922337203685477).AsDecimal(), 9223372036854770000);
  // One more than the value above would scale to 9223372036854780000, past the 64-bit maximum of
  // 9223372036854775807.
  EXPECT_THROW(TzrValue::FromInt(922337203685478).AsDecimal(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromInt(-922337203685478).AsDecimal(), EInvalidOperation);
}

// Floats show up to 15 significant digits and switch to E notation from 1E15 upwards and below
// 0,0001. Dates without a time print the date alone, day zero prints the time alone, and seconds
// are cut, not rounded: 14:30:59 gives 14:30.
TEST(ReportValues, TextOfNumbersAndDates) {
  struct { TzrValue v; const char* text; } cases[] = {
      {TzrValue::FromFloat(1.0 / 3), "0,333333333333333"},
      {TzrValue::FromFloat(1e15), "1E15"},
      {TzrValue::FromFloat(1e20), "1E20"},
      {TzrValue::FromFloat(1.5e-5), "1,5E-5"},
      {TzrValue::FromFloat(123456789012345.0), "123456789012345"},
      {TzrValue::FromFloat(0.00001), "1E-5"},
      {TzrValue::FromFloat(0.0001), "0,0001"},
      {TzrValue::FromFloat(0.1), "0,1"},
      {TzrValue::FromFloat(0), "0"},
      {TzrValue::FromDecimal(100000), "10"},
      {Dec(3.5), "3,5"},
      {Dec(1234.5), "1234,5"},
      {TzrValue::FromDecimal(-1), "-0,0001"},
      {TzrValue::FromInt(-42), "-42"},
      {TzrValue::FromBool(true), "Ja"},
      {TzrValue::FromBool(false), "Nein"},
      {TzrValue::Null(), ""},
      {TzrValue::FromDate(Date(2025, 3, 5)), "05.03.2025"},
      {TzrValue::FromDate(Date(2025, 3, 5, 14, 30, 59)), "05.03.2025 14:30"},
      {TzrValue::FromDate(0.75), "18:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.v), c.text);
}

// Both day-first and ISO order are read, but a time after the date or a day the month does not
// have is an error, not a guess.
TEST(ReportValues, DatesFromText) {
  EXPECT_DOUBLE_EQ(Str("05.03.2025").AsDate(), Date(2025, 3, 5));
  EXPECT_DOUBLE_EQ(Str("2025-03-05").AsDate(), Date(2025, 3, 5));
  EXPECT_EQ(ErrorOf([] { Str("05.03.2025 10:00").AsDate(); }), "\"05.03.2025 10:00\" ist kein Datum.");
  EXPECT_EQ(ErrorOf([] { Str("31.02.2025").AsDate(); }), "\"31.02.2025\" ist kein Datum.");
}

TEST(ReportValues, Order) {
  EXPECT_EQ(ZrCompareValues(TzrValue::Null(), TzrValue::Null()), 0);
  EXPECT_LT(ZrCompareValues(TzrValue::Null(), TzrValue::FromInt(0)), 0);
  EXPECT_EQ(ZrCompareValues(TzrValue::FromInt(2), Dec(2.0)), 0);
  // 0.1 + 0.2 differs from 0.3 in the last bits of a double, so float comparison must allow a
  // small difference.
  EXPECT_EQ(ZrCompareValues(TzrValue::FromFloat(0.1 + 0.2), TzrValue::FromFloat(0.3)), 0);
  EXPECT_GT(ZrCompareValues(Str("a"), Str("B")), 0);
  // A number against text compares as text, where "10" comes before "9". A date against text goes
  // the other way: the text is read as a date, and text that is none raises an error.
  EXPECT_LT(ZrCompareValues(TzrValue::FromInt(10), Str("9")), 0);
  EXPECT_LT(ZrCompareValues(TzrValue::FromBool(false), TzrValue::FromBool(true)), 0);
  EXPECT_LT(ZrCompareValues(Str("ab"), Str("abc")), 0);
  EXPECT_EQ(ZrCompareValues(TzrValue::FromDate(Date(2025, 3, 5)), Str("05.03.2025")), 0);
  EXPECT_THROW(ZrCompareValues(TzrValue::FromDate(1), Str("x")), EzrExpressionError);
  // Code-unit order: U+FB01 comes after the surrogates of U+1F600.
  EXPECT_GT(ZrCompareValues(Str("\xEF\xAC\x81"), Str("\xF0\x9F\x98\x80")), 0);
}

// Patterns use the dot for decimals and the comma for grouping, while the output swaps them.
// Halves round away from zero here, 2.5 to 3 and 0.125 to 0,13, unlike AsDecimal. Sections after a
// semicolon serve negative numbers and zero, "mm" after "hh" means minutes, and day and month
// names are English.
TEST(ReportValues, FormatWithPatterns) {
  struct { TzrValue v; const char* pattern; const char* text; } cases[] = {
      {TzrValue::FromInt(5), "0.00", "5,00"},
      {Str("abc"), "0.00", "abc"},
      {TzrValue::FromDate(Date(2025, 3, 5)), "dddd, d. mmmm yyyy", "Wednesday, 5. March 2025"},
      {TzrValue::FromFloat(1234.5), "", "1234,5"},
      {TzrValue::FromFloat(1234.5), "#,##0.00", "1.234,50"},
      {TzrValue::FromFloat(0.5), "0", "1"},
      {TzrValue::FromFloat(-2), "0.0;(0.0)", "(2,0)"},
      {TzrValue::FromFloat(0), "0.0;(0.0);'null'", "null"},
      {TzrValue::FromFloat(-1.5), "0.00", "-1,50"},
      {TzrValue::FromFloat(1234567.891), "#,##0.##", "1.234.567,89"},
      {TzrValue::FromFloat(2.5), "0", "3"},
      {TzrValue::FromFloat(0.125), "0.00", "0,13"},
      {TzrValue::FromFloat(0.004), "0.00", "0,00"},
      {TzrValue::FromFloat(9.999), "0.00", "10,00"},
      {TzrValue::FromFloat(12345), "0.00E+00", "1,23E+04"},
      {TzrValue::FromFloat(0.00012), "0.0E-0", "1,2E-4"},
      {TzrValue::FromFloat(42), "'Nr. '0", "Nr. 42"},
      {TzrValue::FromFloat(42), "0 €", "42 €"},
      {Dec(1234.5), "#,##0.00", "1.234,50"},
      {TzrValue::FromDate(Date(2025, 3, 5, 14, 7, 9)), "hh:mm:ss", "14:07:09"},
      {TzrValue::FromDate(Date(2025, 3, 5, 14, 7, 9)), "h:nn am/pm", "2:07 pm"},
      {TzrValue::FromDate(Date(2025, 3, 5, 9, 7, 9)), "hh:nn AMPM", "09:07 AM"},
      {TzrValue::FromDate(Date(2025, 3, 5)), "ddd dd/mm/yy", "Wed 05.03.25"},
      {TzrValue::FromDate(Date(2025, 3, 5)), "mmm", "Mar"},
      {TzrValue::FromDate(Date(2025, 3, 5, 14, 7, 9)), "c", "05.03.2025 14:07:09"},
      {TzrValue::FromDate(Date(2025, 3, 5, 14, 7, 9)), "ddddd t", "05.03.2025 14:07"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(c.v, Utf8ToUtf16(c.pattern))), c.text) << c.pattern;
}

}  // namespace

#include <fstream>
#include <random>
#include <sstream>

#include "tests/common/TestSupport.h"
#include "report/core/zefReport.Core.Expr.h"

namespace {

// Takes raw ten-thousandths, so "*" with 15000 and 25000 multiplies 1.5 by 2.5. Both operands are
// constants, which is why the node can be evaluated with a null argument.
TzrValue Apply(const char* op, int64_t a, int64_t b) {
  TBinaryNode n;
  n.Op = op;
  n.Left = std::make_unique<TConstNode>(TzrValue::FromDecimal(a));
  n.Right = std::make_unique<TConstNode>(TzrValue::FromDecimal(b));
  return n.Evaluate(nullptr);
}

// Python's decimal module: "*" exact, "/" within one ten-thousandth (the quotient goes through
// a double), both quantized to four places with ties to even.
TEST(ReportValues, DecimalArithmeticAgreesWithPythonDecimal) {
  ZEF_REQUIRE_TOOLS("python3");
  // A fixed seed gives the same pairs on each run, so a failure can be repeated.
  std::mt19937_64 rng(104);
  zef::test::TTempDir dir;
  const std::string file = dir.File("pairs.txt");
  std::vector<std::pair<int64_t, int64_t>> pairs;
  {
    // The enclosing block closes the file before Python opens it.
    std::ofstream out(file);
    for (int i = 0; i < 100000; ++i) {
      // a covers about ±100 million and b about ±1000 after scaling. Every third b is at most 0.1
      // in size to produce large quotients, and zero is replaced by 7 so that the division is
      // defined.
      int64_t a = static_cast<int64_t>(rng() % 2000000000000ULL) - 1000000000000LL;
      int64_t b = static_cast<int64_t>(rng() % 20000000ULL) - 10000000LL;
      if (i % 3 == 0) b = static_cast<int64_t>(rng() % 2001) - 1000;
      if (b == 0) b = 7;
      pairs.emplace_back(a, b);
      out << a << ' ' << b << '\n';
    }
  }
  auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys\n"
       "from decimal import Decimal, getcontext, ROUND_HALF_EVEN\n"
       "getcontext().prec = 60\n"
       "q = Decimal('0.0001')\n"
       "out = []\n"
       "for line in open(sys.argv[1]):\n"
       "    a, b = (Decimal(int(x)) / 10000 for x in line.split())\n"
       "    m = (a * b).quantize(q, rounding=ROUND_HALF_EVEN)\n"
       "    d = (a / b).quantize(q, rounding=ROUND_HALF_EVEN)\n"
       "    out.append('%d %d' % (int(m * 10000), int(d * 10000)))\n"
       "print('\\n'.join(out))\n",
       file});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream lines(run.Output);
  int checked = 0;
  for (const auto& [a, b] : pairs) {
    int64_t mul = 0, div = 0;
    // Stops at once if Python printed fewer lines than there are pairs; otherwise the remaining
    // comparisons would run against stale or zero values.
    ASSERT_TRUE(lines >> mul >> div);
    ASSERT_EQ(Apply("*", a, b).D, mul) << a << " * " << b;
    ASSERT_LE(std::llabs(Apply("/", a, b).D - div), 1) << a << " / " << b;
    ++checked;
  }
  EXPECT_EQ(checked, 100000);
}

// The significant digits of the float text against Python's '%.14e'.
TEST(ReportValues, FloatTextAgreesWithPythonDigits) {
  ZEF_REQUIRE_TOOLS("python3");
  std::mt19937_64 rng(1041);
  zef::test::TTempDir dir;
  const std::string file = dir.File("floats.txt");
  std::vector<double> values;
  {
    std::ofstream out(file);
    // 17 places after the point in scientific form identify a double exactly, so Python works on
    // the same value and not on a rounded copy.
    out.precision(17);
    for (int i = 0; i < 100000; ++i) {
      // The mantissa lies from 1 up to 2 and the exponent from -30 to 29, so both notations occur
      // and v is never zero.
      double m = static_cast<double>(rng() % 1000000000000000ULL) / 1e15 + 1;
      int e = static_cast<int>(rng() % 60) - 30;
      double v = m * std::pow(10.0, e) * (rng() % 2 ? 1 : -1);
      values.push_back(v);
      out << std::scientific << v << '\n';
    }
  }
  auto run = zef::test::RunProgram({"/usr/bin/python3", "-c",
                                     "import sys\n"
                                     "print('\\n'.join('%.14e' % float(l) for l in open(sys.argv[1])))\n",
                                     file});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream lines(run.Output);
  for (double v : values) {
    std::string py;
    ASSERT_TRUE(lines >> py);
    // Python: "-1.23450000000000e+05" -> digits "12345", exponent 5.
    std::string pyDigits;
    size_t e = py.find('e');
    for (size_t i = 0; i < e; ++i)
      if (py[i] >= '0' && py[i] <= '9') pyDigits += py[i];
    while (pyDigits.size() > 1 && pyDigits.back() == '0') pyDigits.pop_back();
    int pyExp = std::stoi(py.substr(e + 1));
    std::string ours = Text(TzrValue::FromFloat(v));
    std::string digits;
    size_t ourE = ours.find('E');
    // Without an "E" ourE is npos, the largest size_t, so the minimum falls back to the full
    // length.
    for (size_t i = 0; i < std::min(ours.size(), ourE); ++i)
      if (ours[i] >= '0' && ours[i] <= '9') digits += ours[i];
    // Plain notation has leading zeros that Python's form lacks: "0,00012" yields "000012", which
    // is cut to "12" before comparing.
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    ASSERT_EQ(digits, pyDigits) << ours << " vs " << py;
    bool sci = ourE != std::string::npos;
    // Python's exponent after rounding to 15 digits decides the notation: above 14 or below -4 the
    // text must carry an "E".
    ASSERT_EQ(sci, pyExp > 14 || pyExp < -4) << ours;
    ASSERT_EQ(ours[0] == '-', v < 0);
  }
}

}  // namespace

namespace {

// Day and month names and week days against Python's datetime and calendar.
TEST(ReportValues, DateNamesAgreeWithPythonCalendar) {
  ZEF_REQUIRE_TOOLS("python3");
  std::mt19937 rng(5032025);
  std::vector<int64_t> days;
  std::string arg;
  for (int i = 0; i < 2000; ++i) {
    days.push_back(static_cast<int64_t>(rng() % 2900000) - 650000);  // years about 120 to 9800
    // The days travel as a single argument that Python splits at the spaces, so no file is needed.
    arg += std::to_string(days.back()) + " ";
  }
  auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys, calendar, datetime\n"
       "base = datetime.date(1899, 12, 30)\n"
       "for d in sys.argv[1].split():\n"
       "    x = base + datetime.timedelta(days=int(d))\n"
       "    print('%s|%s|%s|%s|%d.%d.%04d' % (calendar.day_name[x.weekday()], calendar.day_abbr[x.weekday()],\n"
       "          calendar.month_name[x.month], calendar.month_abbr[x.month], x.day, x.month, x.year))\n",
       arg});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream lines(run.Output);
  for (int64_t d : days) {
    std::string py;
    ASSERT_TRUE(std::getline(lines, py));
    // The bars are plain text in the pattern and separate the fields as in Python's output. One
    // comparison thus covers long and short names as well as the unpadded day and month.
    EXPECT_EQ(ZrFormatDateTime("dddd|ddd|mmmm|mmm|d.m.yyyy", static_cast<double>(d)), py) << d;
  }
  EXPECT_EQ(ZrFormatDateTime("dddd", Date(2025, 3, 5)), "Wednesday");
}

}  // namespace
