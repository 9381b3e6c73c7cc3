#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Values.h"

namespace {

std::string Text(const TzrValue& v) { return Utf16ToUtf8(v.AsText()); }
TzrValue Str(const char* s) { return TzrValue::FromString(Utf8ToUtf16(s)); }
TzrValue Dec(double v) { return TzrValue::FromDecimal(std::llround(v * 10000)); }
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  double v = 0;
  TryEncodeDateTime(y, m, d, h, n, s, 0, v);
  return v;
}
template <class F>
std::string ErrorOf(F f) {
  try { f(); } catch (const Exception& e) { return e.Message(); }
  return "";
}

TEST(ReportValues, ConversionsBetweenKinds) {
  EXPECT_TRUE(Str("TRUE").AsBool());
  EXPECT_TRUE(Str("1").AsBool());
  EXPECT_FALSE(Str("2").AsBool());
  EXPECT_FALSE(Str(" 1").AsBool());
  EXPECT_FALSE(TzrValue::FromDate(45000).AsBool());
  EXPECT_DOUBLE_EQ(Str("1,5").AsFloat(), 1.5);
  EXPECT_DOUBLE_EQ(Str(" 7 ").AsFloat(), 7);
  EXPECT_EQ(ErrorOf([] { Str("1.234,5").AsFloat(); }), "\"1.234,5\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { Str("1,2,3").AsFloat(); }), "\"1,2,3\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { Str("1e999").AsFloat(); }), "\"1e999\" ist keine Zahl.");
  EXPECT_EQ(TzrValue::FromFloat(0.00005).AsDecimal(), 0);
  EXPECT_EQ(TzrValue::FromFloat(0.00025).AsDecimal(), 2);
  EXPECT_EQ(Str("2,00005").AsDecimal(), 20000);
  EXPECT_EQ(Str("2,00015").AsDecimal(), 20002);
  EXPECT_EQ(Dec(-2.7).AsInt(), -2);
  EXPECT_EQ(TzrValue::FromFloat(-2.7).AsInt(), -2);
  EXPECT_EQ(Str("2,9").AsInt(), 2);
  EXPECT_EQ(TzrValue::FromDate(45000.5).AsDecimal(), 0);
  EXPECT_THROW(TzrValue::FromFloat(1e19).AsInt(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromFloat(1e16).AsDecimal(), EInvalidOperation);
  // Integers beyond the decimal range refuse instead of wrapping.
  EXPECT_EQ(TzrValue::FromInt(922337203685477).AsDecimal(), 9223372036854770000);
  EXPECT_THROW(TzrValue::FromInt(922337203685478).AsDecimal(), EInvalidOperation);
  EXPECT_THROW(TzrValue::FromInt(-922337203685478).AsDecimal(), EInvalidOperation);
}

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
  EXPECT_EQ(ZrCompareValues(TzrValue::FromFloat(0.1 + 0.2), TzrValue::FromFloat(0.3)), 0);
  EXPECT_GT(ZrCompareValues(Str("a"), Str("B")), 0);
  EXPECT_LT(ZrCompareValues(TzrValue::FromInt(10), Str("9")), 0);
  EXPECT_LT(ZrCompareValues(TzrValue::FromBool(false), TzrValue::FromBool(true)), 0);
  EXPECT_LT(ZrCompareValues(Str("ab"), Str("abc")), 0);
  EXPECT_EQ(ZrCompareValues(TzrValue::FromDate(Date(2025, 3, 5)), Str("05.03.2025")), 0);
  EXPECT_THROW(ZrCompareValues(TzrValue::FromDate(1), Str("x")), EzrExpressionError);
  // Code-unit order: U+FB01 comes after the surrogates of U+1F600.
  EXPECT_GT(ZrCompareValues(Str("\xEF\xAC\x81"), Str("\xF0\x9F\x98\x80")), 0);
}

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
