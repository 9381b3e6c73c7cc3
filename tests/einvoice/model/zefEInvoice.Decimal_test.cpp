// Exact decimal: the documented edge cases and a differential run against Python's decimal.
#include "einvoice/model/zefEInvoice.Decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {

// Parse throws EeiDecimalError on a malformed literal, so a typo in a test value ends the test
// instead of passing as an empty number.
TeiDecimal D(const char* s) { return TeiDecimal::Parse(s); }

// Shows the stored pair instead of the printed text, so a trailing zero left in the mantissa is
// noticed: 1.50 must give 15/1, not 150/2. The "e" separates an empty value from zero, as both
// hold 0/0.
std::string Raw(const TeiDecimal& v) {
  return std::to_string(v.FMantissa) + "/" + std::to_string(v.FScale) + (v.FHasValue ? "" : "e");
}

// Gives "" when nothing was thrown, so a missing error shows as a text mismatch. An exception of
// another type is not caught and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EeiDecimalError& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// The mantissa must fit in 2^63-1: 922337203685477580.7 just does at scale 1, while .8 is one too
// many. -2^63 is refused although int64_t could hold it. Zeros at the end of the fraction do not
// count towards the 18 decimals.
TEST(EiDecimal, ParseTable) {
  struct Case {
    const char* Text;
    const char* Expect;  // "mantissa/scale" or "" for failure
  } cases[] = {
      {"1.50", "15/1"},
      {"1.000000000000000000000", "1/0"},
      {"0.0000000000000000001", ""},  // a significant 19th fractional digit
      {"0.000000000000000001", "1/18"},
      {" +7 ", "7/0"},
      {"5.", "5/0"},
      {".5", "5/1"},
      {".", ""},
      {"-", ""},
      {"", ""},
      {"1,5", ""},
      {"1e3", ""},
      {"1.2.3", ""},
      {"- 5", ""},
      {"9223372036854775807", "9223372036854775807/0"},
      {"9223372036854775808", ""},
      {"-9223372036854775808", ""},
      {"-0.00", "0/0"},
      {"922337203685477580.7", "9223372036854775807/1"},
      {"922337203685477580.8", ""},
      {"\t12.340\n", "1234/2"},
  };
  for (const auto& c : cases) {
    // The preset 99 shows that a failed TryParse overwrites its output with the empty value: 0/0e
    // is expected, not 99/0.
    TeiDecimal v = TeiDecimal::FromInt(99);
    const bool ok = TeiDecimal::TryParse(c.Text, v);
    EXPECT_EQ(ok, *c.Expect != 0) << '"' << c.Text << '"';
    EXPECT_EQ(Raw(v), *c.Expect ? std::string(c.Expect) : "0/0e") << '"' << c.Text << '"';
  }
  EXPECT_EQ(D("-0.00").ToString(), "0");
  // The message quotes the input untrimmed, with its leading blank.
  EXPECT_EQ(ErrorOf([] { TeiDecimal::Parse(" 1,5"); }), "Keine gültige Dezimalzahl: \" 1,5\"");
}

TEST(EiDecimal, RoundDivideMultiplyPrint) {
  // Halves round away from zero for both signs; rounding half to even would give 2.34 here.
  EXPECT_EQ(D("2.345").Round(2).ToString(), "2.35");
  EXPECT_EQ(D("-2.345").Round(2).ToString(), "-2.35");
  EXPECT_EQ(D("2.3449").Round(2).ToString(), "2.34");
  // A negative number of places acts as 0; it does not round to tens or thousands.
  EXPECT_EQ(D("2.5").Round(-3).ToString(), "3");
  // Empty stays empty through Round and WithScale, unlike in an addition, which yields a real
  // zero.
  EXPECT_TRUE(TeiDecimal().Round(2).IsEmpty());
  EXPECT_TRUE(TeiDecimal().WithScale(4).IsEmpty());

  EXPECT_EQ(TeiDecimal(1).Divide(3, 2).ToString(), "0.33");
  EXPECT_EQ(TeiDecimal(2).Divide(3, 2).ToString(), "0.67");
  EXPECT_EQ(TeiDecimal(-2).Divide(3, 2).ToString(), "-0.67");
  EXPECT_EQ(TeiDecimal(10).Divide(D("0.5"), 0).ToString(), "20");
  // An empty divisor counts as zero.
  EXPECT_EQ(ErrorOf([] { TeiDecimal(1).Divide(TeiDecimal(), 2); }), "Dezimalzahl: Division durch null");
  // Divide refuses 18 places, although a stored scale may be 18.
  EXPECT_EQ(ErrorOf([] { TeiDecimal(1).Divide(3, 18); }), "Dezimalzahl: Stellenzahl außerhalb des Bereichs");
  // A divisor with many digits used to lose them; the quotient is now exact.
  EXPECT_EQ(D("2").Divide(D("0.000000000000000003"), 0).ToString(), "666666666666666667");
  EXPECT_EQ(D("1000000").Divide(D("3.000000000000000001"), 10).ToString(), "333333.3333333333");
  EXPECT_EQ(D("1").Divide(D("0.000000000000000007"), 0).ToString(), "142857142857142857");
  // The quotient would be ten times the largest mantissa.
  EXPECT_EQ(ErrorOf([] { D("9223372036854775807").Divide(D("0.1"), 0); }), "Dezimalzahl: Überlauf bei Division");

  const TeiDecimal a = D("0.1234567891"), b = D("0.123456789012");
  // The scales 10 and 12 add up to 22, over the limit of 18, so the right operand is first rounded
  // to 18 - 10 = 8 decimals. The next check pins this, and with it that the order of the factors
  // can matter.
  EXPECT_EQ((a * b).FScale, 18);
  EXPECT_EQ(Raw(a * b), Raw(a * b.Round(8)));
  EXPECT_EQ(Raw(D("0.5") * D("0.5")), "25/2");
  EXPECT_EQ((D("0.5") * D("0.5")).ToString(), "0.25");

  // The argument is a minimum: 7 is padded to 7.00, but 1.2345 keeps its four decimals.
  EXPECT_EQ(TeiDecimal(7).ToString(2), "7.00");
  EXPECT_EQ(D("1.2345").ToString(2), "1.2345");
  EXPECT_EQ(TeiDecimal::Create(5, 2).ToString(), "0.05");
  EXPECT_EQ(D("1.50").ToString(), "1.5");
  EXPECT_EQ(D("2.50").Decimals(), 1);
  EXPECT_EQ(D("100").Decimals(), 0);
  EXPECT_EQ(ErrorOf([] { TeiDecimal::Create(1, 19); }), "Dezimalzahl: Stellenzahl außerhalb des Bereichs");
  EXPECT_EQ(ErrorOf([] { TeiDecimal(1).ToString(19); }), "Dezimalzahl: Stellenzahl außerhalb des Bereichs");
  EXPECT_EQ(TeiDecimal::FromDouble(2.5, 2).ToString(), "2.5");
  EXPECT_EQ(TeiDecimal::FromDouble(-1.239, 2).ToString(), "-1.24");
  // The double goes through fixed-point text, so the 30th decimal is refused by the same rule as
  // in Parse, and the message quotes that text.
  EXPECT_EQ(ErrorOf([] { TeiDecimal::FromDouble(1e-30, 40); }), "Keine gültige Dezimalzahl: \"0.000000000000000000000000000001\"");
  // Only the start is compared, because 1e300 written out has some 300 digits.
  EXPECT_EQ(ErrorOf([] { TeiDecimal::FromDouble(1e300, 2); }).rfind("Keine gültige Dezimalzahl: ", 0), 0u);
  EXPECT_DOUBLE_EQ(D("-12.25").ToDouble(), -12.25);
}

TEST(EiDecimal, EmptyValueAndComparison) {
  const TeiDecimal e;
  EXPECT_TRUE(e == TeiDecimal());
  // Empty differs from zero in a comparison, yet IsZero holds for both; code that must tell absent
  // from 0 has to ask IsEmpty or HasValue.
  EXPECT_FALSE(e == TeiDecimal::Zero());
  EXPECT_TRUE(e != TeiDecimal::Zero());
  EXPECT_TRUE(e < 1);
  EXPECT_TRUE(e.IsZero());
  const TeiDecimal sum = e + e;
  EXPECT_TRUE(sum.HasValue());
  EXPECT_TRUE(sum == 0);
  EXPECT_EQ(e.ToString(2), "");
  EXPECT_TRUE(D("19") == D("19.00"));
  // Both sides need a common scale, and the left mantissa times ten no longer fits, so even a
  // comparison can throw.
  EXPECT_EQ(ErrorOf([] { (void)D("9223372036854775807").Compare(D("0.1")); }), "Dezimalzahl: Überlauf");
  // -2^63 never appears as a result, so negating any value is safe.
  EXPECT_EQ(ErrorOf([] { (void)(D("-9223372036854775807") - TeiDecimal(1)); }), "Dezimalzahl: Überlauf");
  EXPECT_EQ(ErrorOf([] { (void)(D("9223372036854775807") + TeiDecimal(1)); }), "Dezimalzahl: Überlauf");
  static_assert(sizeof(TeiDecimal) == 16);
  static_assert(std::is_trivially_copyable_v<TeiDecimal>);
  // 64-bit integers and doubles must go through FromInt or FromDouble; int32_t converts by itself,
  // which lets tests write sum == 0.
  static_assert(!std::is_convertible_v<int64_t, TeiDecimal>);
  static_assert(!std::is_convertible_v<double, TeiDecimal>);
  static_assert(std::is_convertible_v<int32_t, TeiDecimal>);
}

namespace {

// Reads "mantissa/scale", such as 15/1 for 1.5; the slash must be present. Going through Create
// keeps the text parser out of the arithmetic checks.
TeiDecimal Operand(const std::string& s) {
  const size_t slash = s.find('/');
  int64_t m = 0;
  int32_t sc = 0;
  std::from_chars(s.data(), s.data() + slash, m);
  std::from_chars(s.data() + slash + 1, s.data() + s.size(), sc);
  return TeiDecimal::Create(m, sc);
}

std::string Unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      r += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n') r += '\n';
    else if (c == 'r') r += '\r';
    else if (c == 't') r += '\t';
    else if (c == '\\') r += '\\';
    else if (c == 'x' && i + 2 < s.size()) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return r;
}

// Empty fields are kept, so "a||b" gives three parts. There is at least one part even for an empty
// line, which p[0] and p.back() below rely on.
std::vector<std::string> SplitBar(const std::string& line) {
  std::vector<std::string> parts;
  size_t b = 0;
  for (size_t e; (e = line.find('|', b)) != std::string::npos; b = e + 1) parts.push_back(line.substr(b, e - b));
  parts.push_back(line.substr(b));
  return parts;
}

}  // namespace

TEST(EiDecimal, AgreesWithPythonDecimal) {
  ZEF_REQUIRE(zef::test::HavePython(), "/usr/bin/python3");
  const auto r = zef::test::RunProgram(
      {"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/decimal_oracle.py", "20261217", "4000"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string line;
  int checked = 0, failures = 0;
  // Stops after 20 mismatches, so one broad error does not flood the log.
  while (std::getline(in, line) && failures < 20) {
    const auto p = SplitBar(line);
    const std::string& op = p[0];
    std::string got;
    try {
      if (op == "parse") {
        TeiDecimal v;
        // Compares the stored pair and the printed text together: 1.50 gives "15/1=1.5".
        got = TeiDecimal::TryParse(Unescape(p[1]), v) ? std::to_string(v.FMantissa) + "/" +
                                                             std::to_string(v.FScale) + "=" + v.ToString()
                                                       : "fail";
      } else {
        const TeiDecimal a = Operand(p[1]);
        TeiDecimal v;
        if (op == "add") v = a + Operand(p[2]);
        else if (op == "sub") v = a - Operand(p[2]);
        else if (op == "mul") v = a * Operand(p[2]);
        else if (op == "div") v = a.Divide(Operand(p[2]), std::stoi(p[3]));
        else if (op == "round") v = a.Round(std::stoi(p[2]));
        else if (op == "withscale") v = a.WithScale(std::stoi(p[2]));
        // Compare yields an int, not a decimal, so its result bypasses v.
        if (op == "compare")
          got = std::to_string(a.Compare(Operand(p[2])));
        else
          got = std::to_string(v.FMantissa) + "/" + std::to_string(v.FScale);
      }
    } catch (const EeiDecimalError&) {
      // Errors are results too: the script must expect "error" for just the rows where the class
      // throws.
      got = "error";
    }
    ++checked;
    // The last field of a row is the expected result.
    if (got != p.back()) {
      ++failures;
      ADD_FAILURE() << line << "\n  got " << got;
    }
  }
  EXPECT_EQ(failures, 0);
  // Without this, a script that printed nothing would pass.
  EXPECT_GT(checked, 0);
}
