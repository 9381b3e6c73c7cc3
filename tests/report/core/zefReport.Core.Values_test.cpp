/*
 * Checks how report values convert, compare, calculate and turn into text. The first tests compare
 * small tables and single calls with fixed German texts and limits. The later ones draw amounts,
 * floats or dates from fixed seeds, hand them to a Python script and read its answers back in the
 * same order, so each loop walks its inputs and the output lines in step. Decimals travel as raw
 * int64 counts of ten-thousandths, so 15000 means 1,5. The money test sends each amount through
 * the report formatter and the script engine's functions and holds both to the same Python
 * columns.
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
// The raw form is the value times 10000. Rounding instead of truncating keeps a product that lands
// just below a whole number from losing one unit.
TzrValue Dec(double v) { return TzrValue::FromDecimal(std::llround(v * 10000)); }
// The success flag is dropped, so callers must pass a date and time that exist.
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  double v = 0;
  TryEncodeDateTime(y, m, d, h, n, s, 0, v);
  return v;
}
// Gives an empty string when nothing is thrown, so comparing with a message also fails if the
// conversion went through. An exception not derived from Exception passes on to the test
// framework.
template <class F>
std::string ErrorOf(F f) {
  try { f(); } catch (const Exception& e) { return e.Message(); }
  return "";
}

TEST(ReportValues, ConversionsBetweenKinds) {
  EXPECT_TRUE(Str("TRUE").AsBool());
  EXPECT_TRUE(Str("1").AsBool());
  EXPECT_FALSE(Str("2").AsBool());
  // The bool conversion does not trim, unlike AsFloat, which reads " 7 " as 7.
  EXPECT_FALSE(Str(" 1").AsBool());
  // A date is not true, although its day number is not zero.
  EXPECT_FALSE(TzrValue::FromDate(45000).AsBool());
  EXPECT_DOUBLE_EQ(Str("1,5").AsFloat(), 1.5);
  EXPECT_DOUBLE_EQ(Str(" 7 ").AsFloat(), 7);
  // The comma is the decimal separator and a dot for thousands is refused, not skipped.
  EXPECT_EQ(ErrorOf([] { Str("1.234,5").AsFloat(); }), "\"1.234,5\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { Str("1,2,3").AsFloat(); }), "\"1,2,3\" ist keine Zahl.");
  // A number too large for a double is reported like malformed text and does not become infinity.
  EXPECT_EQ(ErrorOf([] { Str("1e999").AsFloat(); }), "\"1e999\" ist keine Zahl.");
  // Ties go to the even unit: 0.00005 is 0.5 units and gives 0, 0.00025 is 2.5 units and gives 2.
  // The text cases below follow the same rule, with 20000.5 going down to 20000 and 20001.5 up to
  // 20002.
  EXPECT_EQ(TzrValue::FromFloat(0.00005).AsDecimal(), 0);
  EXPECT_EQ(TzrValue::FromFloat(0.00025).AsDecimal(), 2);
  EXPECT_EQ(Str("2,00005").AsDecimal(), 20000);
  EXPECT_EQ(Str("2,00015").AsDecimal(), 20002);
  // AsInt cuts towards zero for decimals, floats and text. Both floor and rounding would give -3
  // here.
  EXPECT_EQ(Dec(-2.7).AsInt(), -2);
  EXPECT_EQ(TzrValue::FromFloat(-2.7).AsInt(), -2);
  EXPECT_EQ(Str("2,9").AsInt(), 2);
  EXPECT_EQ(TzrValue::FromDate(45000.5).AsDecimal(), 0);
  EXPECT_THROW(TzrValue::FromFloat(1e19).AsInt(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromFloat(1e16).AsDecimal(), EInvalidOperation);
  // Integers beyond the decimal range refuse instead of wrapping.
  EXPECT_EQ(TzrValue::FromInt(922337203685477).AsDecimal(), 9223372036854770000);
  // Times 10000 this is 9223372036854780000, just above the int64 maximum of 9223372036854775807.
  // The integer one smaller still fits.
  EXPECT_THROW(TzrValue::FromInt(922337203685478).AsDecimal(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromInt(-922337203685478).AsDecimal(), EInvalidOperation);
}

TEST(ReportValues, TextOfNumbersAndDates) {
  // Floats show up to 15 significant digits and switch to E notation from 1E15 upwards and below
  // 0,0001. Decimals drop trailing zeros. A date shows its time only if it has one, cuts the
  // seconds (14:30:59 gives 14:30), and shows the time alone when the day number is 0, so 0.75
  // becomes 18:00.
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

TEST(ReportValues, DatesFromText) {
  EXPECT_DOUBLE_EQ(Str("05.03.2025").AsDate(), Date(2025, 3, 5));
  EXPECT_DOUBLE_EQ(Str("2025-03-05").AsDate(), Date(2025, 3, 5));
  // Text with a time is refused as a whole instead of being cut to its date.
  EXPECT_EQ(ErrorOf([] { Str("05.03.2025 10:00").AsDate(); }), "\"05.03.2025 10:00\" ist kein Datum.");
  // A day the month does not have is an error and does not roll over into March.
  EXPECT_EQ(ErrorOf([] { Str("31.02.2025").AsDate(); }), "\"31.02.2025\" ist kein Datum.");
}

TEST(ReportValues, Order) {
  EXPECT_EQ(ZrCompareValues(TzrValue::Null(), TzrValue::Null()), 0);
  // Null sorts before every value tried here, even before 0, and equals itself.
  EXPECT_LT(ZrCompareValues(TzrValue::Null(), TzrValue::FromInt(0)), 0);
  EXPECT_EQ(ZrCompareValues(TzrValue::FromInt(2), Dec(2.0)), 0);
  // The doubles differ, as 0.1 + 0.2 is slightly above 0.3, so the comparison must not be a plain
  // == on them.
  EXPECT_EQ(ZrCompareValues(TzrValue::FromFloat(0.1 + 0.2), TzrValue::FromFloat(0.3)), 0);
  // Upper case comes first, because "B" is 0x42 and "a" is 0x61.
  EXPECT_GT(ZrCompareValues(Str("a"), Str("B")), 0);
  // A number against a string compares as text, so "10" comes before "9".
  EXPECT_LT(ZrCompareValues(TzrValue::FromInt(10), Str("9")), 0);
  EXPECT_LT(ZrCompareValues(TzrValue::FromBool(false), TzrValue::FromBool(true)), 0);
  EXPECT_LT(ZrCompareValues(Str("ab"), Str("abc")), 0);
  EXPECT_EQ(ZrCompareValues(TzrValue::FromDate(Date(2025, 3, 5)), Str("05.03.2025")), 0);
  // Against a date the string has to parse as a date. If it does not, the comparison throws
  // instead of falling back to text order.
  EXPECT_THROW(ZrCompareValues(TzrValue::FromDate(1), Str("x")), EzrExpressionError);
  // Code-unit order: U+FB01 comes after the surrogates of U+1F600.
  EXPECT_GT(ZrCompareValues(Str("\xEF\xAC\x81"), Str("\xF0\x9F\x98\x80")), 0);
}

TEST(ReportValues, FormatWithPatterns) {
  // Patterns use the dot for decimals and the comma for grouping, and the output swaps them for
  // the German separators. Halves round away from zero (2.5 gives 3), unlike the ties to even in
  // AsDecimal. Sections stand for positive, negative and zero. A negative section supplies its own
  // sign, so -2 gives (2,0), while a single section gets a minus. After hours, mm means minutes.
  // Text ignores a number pattern.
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

// Builds the operator node by hand, so the arithmetic is tested without the parser. Both operands
// are raw ten-thousandths, and constants need no context, hence the nullptr.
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
  std::mt19937_64 rng(104);
  zef::test::TTempDir dir;
  const std::string file = dir.File("pairs.txt");
  std::vector<std::pair<int64_t, int64_t>> pairs;
  {
    // The inner block closes the stream, so the file is complete on disk before Python opens it.
    std::ofstream out(file);
    for (int i = 0; i < 100000; ++i) {
      // a stays within ±100 million and b within ±1000. The largest raw product is about 1e15 and
      // the largest raw quotient about 1e16, so neither leaves the int64 range.
      int64_t a = static_cast<int64_t>(rng() % 2000000000000ULL) - 1000000000000LL;
      int64_t b = static_cast<int64_t>(rng() % 20000000ULL) - 10000000LL;
      // Every third divisor is at most 0.1 in magnitude, which brings in large quotients and
      // products with many digits to round.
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
    // Stops as soon as the output is shorter than the input. Otherwise later pairs would be
    // compared with zeros.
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
    // In scientific form this writes 18 significant digits, enough for Python to read back exactly
    // the same double.
    out.precision(17);
    for (int i = 0; i < 100000; ++i) {
      // The mantissa lies from 1 up to 2 and the exponent from -30 to 29, so values fall on both
      // sides of the limits for E notation.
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
    // Stopping at the e keeps the exponent's digits out of the significant ones.
    for (size_t i = 0; i < e; ++i)
      if (py[i] >= '0' && py[i] <= '9') pyDigits += py[i];
    while (pyDigits.size() > 1 && pyDigits.back() == '0') pyDigits.pop_back();
    int pyExp = std::stoi(py.substr(e + 1));
    std::string ours = Text(TzrValue::FromFloat(v));
    std::string digits;
    // Without an E this is npos, and the std::min below then takes in the whole text.
    size_t ourE = ours.find('E');
    for (size_t i = 0; i < std::min(ours.size(), ourE); ++i)
      if (ours[i] >= '0' && ours[i] <= '9') digits += ours[i];
    // Plain notation brings zeros that are not significant: 0,00123 gives "000123" and is cut to
    // "123", and 1200 ends as "12". Python's form never starts with such zeros for a nonzero
    // number.
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    ASSERT_EQ(digits, pyDigits) << ours << " vs " << py;
    bool sci = ourE != std::string::npos;
    // Python's exponent is taken after rounding to 15 digits, so a value that rounds up to 1e15
    // counts as one that needs E notation.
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
    // The cast comes before the subtraction, since an unsigned result would wrap for draws below
    // 650000. The resulting days stay inside the years 1 to 9999 that Python's date type can hold.
    days.push_back(static_cast<int64_t>(rng() % 2900000) - 650000);  // years about 120 to 9800
    arg += std::to_string(days.back()) + " ";
  }
  // Day 0 is 30 December 1899, the same base as the report's dates. The names come out in English
  // because the script never sets a locale. The 2000 numbers take at most 16,000 characters, which
  // fits in one argument.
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
    // yyyy pads to four digits as Python's %04d does, which matters for years before 1000, while d
    // and m stay unpadded.
    EXPECT_EQ(ZrFormatDateTime("dddd|ddd|mmmm|mmm|d.m.yyyy", static_cast<double>(d)), py) << d;
  }
  EXPECT_EQ(ZrFormatDateTime("dddd", Date(2025, 3, 5)), "Wednesday");
}

}  // namespace

#include "pascalscript/zefPascalScript.Engine.h"

namespace zefReport_Values_money {

// Amounts for the money table: random ones of every length, then the cases that decide
// rounding: x.xx5 (and its neighbours) at every magnitude, the ends of the range, negative
// half cents.
std::vector<int64_t> MoneyAmounts() {
  std::mt19937_64 rng(128);
  std::vector<int64_t> v;
  for (int i = 0; i < 10000; ++i) {
    // Drawing the length first gives short amounts the same share as long ones. Uniform 64-bit
    // numbers would nearly all have 18 or 19 digits.
    const int len = 1 + static_cast<int>(rng() % 19);
    uint64_t mod = 1;
    for (int k = 0; k < len && k < 18; ++k) mod *= 10;
    // 10^19 does not fit into int64, so 19 digits take a random number shifted right by one. That
    // is never negative and at most INT64_MAX, so negating it below cannot overflow.
    int64_t m = len == 19 ? static_cast<int64_t>(rng() >> 1) : static_cast<int64_t>(rng() % mod);
    v.push_back(rng() % 2 ? -m : m);
  }
  // base grows as 1, 12, 123 and so on. One cent is 100 raw units, so base 123 with tail 50 is
  // 1,2350 and rounds to 1,24, while tail 49 gives 1,23. Seventeen digits are the most that still
  // fit after the multiplication by 100.
  int64_t base = 0;
  for (int m = 1; m <= 17; ++m) {
    base = base * 10 + m % 10;
    for (int64_t tail : {49, 50, 51}) {
      v.push_back(base * 100 + tail);
      v.push_back(-(base * 100 + tail));
    }
  }
  // INT64_MIN has no positive counterpart, so code that negates the amount before formatting fails
  // here. -50 rounds to -0,01, while -49 becomes 0,00 without a minus.
  for (int64_t r : {INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1, int64_t{-50}, int64_t{-150},
                    int64_t{-250}, int64_t{-10050}, int64_t{-5}, int64_t{-49}, int64_t{50}, int64_t{0}})
    v.push_back(r);
  return v;
}

// Python's decimal rounds the exact amounts half away from zero (ROUND_HALF_UP) and writes
// them with German separators; the report formats and the script's FormatCurr, Format %m and
// Format %f must agree with it on every amount.
TEST(ReportValues, MoneyFormatsAgreeWithPythonDecimal) {
  ZEF_REQUIRE_TOOLS("python3");
  const std::vector<int64_t> amounts = MoneyAmounts();
  zef::test::TTempDir dir;
  const std::string file = dir.File("amounts.txt");
  {
    std::ofstream out(file);
    for (int64_t r : amounts) out << r << '\n';
  }
  // For each amount Python prints four columns separated by tabs: two places, two places grouped,
  // four places, and grouped with the euro sign. A -49 rounds to a negative zero, which is not
  // below 0, so it gets no minus. Writing UTF-8 bytes directly keeps the euro sign independent of
  // the locale.
  auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys\n"
       "from decimal import Decimal, getcontext, ROUND_HALF_UP\n"
       "getcontext().prec = 60\n"
       "def fmt(raw, places, group):\n"
       "    d = Decimal(raw).scaleb(-4).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)\n"
       "    ip, _, fp = format(abs(d), 'f').partition('.')\n"
       "    if group:\n"
       "        ip = ''.join(('.' if i and (len(ip) - i) % 3 == 0 else '') + c for i, c in enumerate(ip))\n"
       "    return d < 0, ip + (',' + fp if places else '')\n"
       "out = []\n"
       "for line in open(sys.argv[1]):\n"
       "    raw = int(line)\n"
       "    cols = []\n"
       "    for places, group in ((2, False), (2, True), (4, False)):\n"
       "        neg, text = fmt(raw, places, group)\n"
       "        cols.append(('-' if neg else '') + text)\n"
       "    neg, text = fmt(raw, 2, True)\n"
       "    cols.append(('-' if neg else '') + text + ' \\u20ac')\n"
       "    out.append('\\t'.join(cols))\n"
       "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n",
       file});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // lib is a reference obtained from the engine, so the engine is declared first and outlives it.
  TzefPascalScript engine;
  const TzpsHostRegistry& lib = engine.StandardLibrary();
  const TzpsNativeFunction formatCurr = lib.FunctionAt(lib.FindFunction(u"FormatCurr")).Func;
  const TzpsNativeFunction format = lib.FunctionAt(lib.FindFunction(u"Format")).Func;
  auto curr = [&](const char16_t* picture, int64_t raw) {
    return Utf16ToUtf8(formatCurr({TzpsValue::FromString(picture), TzpsValue::FromCurr(raw)}).S);
  };
  // Format takes its values as an array in the second argument, so the single amount is wrapped in
  // an array of one.
  auto fmt = [&](const char16_t* pattern, int64_t raw) {
    TzpsValue args = TzpsValue::NewArray(1);
    *args.Array()->ItemPtr(0) = TzpsValue::FromCurr(raw);
    return Utf16ToUtf8(format({TzpsValue::FromString(pattern), args}).S);
  };
  auto report = [](const char16_t* pattern, int64_t raw) {
    return Utf16ToUtf8(ZrFormatValue(TzrValue::FromDecimal(raw), pattern));
  };
  std::istringstream lines(run.Output);
  size_t checked = 0;
  for (int64_t raw : amounts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> want;
    std::istringstream cols(line);
    // Splitting at tabs keeps "1,50 €" in one piece, where >> would break it at the space.
    for (std::string c; std::getline(cols, c, '\t');) want.push_back(c);
    ASSERT_EQ(want.size(), 4u) << line;
    // Adds the raw amount to the message of any assertion that fails in this round.
    SCOPED_TRACE(raw);
    ASSERT_EQ(report(u"0.00", raw), want[0]);
    ASSERT_EQ(report(u"#,##0.00", raw), want[1]);
    ASSERT_EQ(report(u"0.0000", raw), want[2]);
    ASSERT_EQ(curr(u"0.00", raw), want[0]);
    ASSERT_EQ(curr(u"#,##0.00", raw), want[1]);
    ASSERT_EQ(curr(u"0.0000", raw), want[2]);
    ASSERT_EQ(fmt(u"%.2f", raw), want[0]);
    ASSERT_EQ(fmt(u"%m", raw), want[3]);
    ++checked;
  }
  EXPECT_EQ(checked, amounts.size());
}

// What the issue saw: 19 % of 1,50 is the decimal 0,285 and shows as 0,29; integers beyond
// the decimal range format from their own digits.
TEST(ReportValues, ExactDecimalsInDisplayFormats) {
  // 15000 × 1900 / 10000 is 2850, exactly 0,2850, and the half goes up. As a double 0.285 lies
  // just below the half and would show 0,28.
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(Apply("*", 15000, 1900), u"0.00")), "0,29");
  // A detour through a double would end in 808, because INT64_MAX rounds up to 2^63.
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(TzrValue::FromInt(INT64_MAX), u"#,##0")), "9.223.372.036.854.775.807");
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(TzrValue::FromDecimal(INT64_MAX), u"0.00E+00")), "9,22E+14");
  // 9,995 rounds to 10,0 at one decimal, so the mantissa has to go back to 1,0 and the exponent up
  // by one.
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(TzrValue::FromDecimal(99950), u"0.0E+0")), "1,0E+1");
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(TzrValue::FromDecimal(-50), u"0.00;(0.00);'null'")), "(0,01)");
  // The section is chosen after rounding: -0,0049 rounds to zero and takes the third section,
  // while -0,0050 above rounds to 0,01 and stays negative.
  EXPECT_EQ(Utf16ToUtf8(ZrFormatValue(TzrValue::FromDecimal(-49), u"0.00;(0.00);'null'")), "null");
}

}  // namespace zefReport_Values_money
