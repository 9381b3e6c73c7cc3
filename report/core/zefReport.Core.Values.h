// Report engine: the one value type of expressions, data rows and parameters, its
// conversions, order and display formatting with the report's German conventions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EzrExpressionError, Exception)

enum TzrValueKind : uint8_t { vkNull, vkBool, vkInt, vkDecimal, vkFloat, vkString, vkDate };

// Decimals hold the value times 10,000 (four fraction digits).
inline constexpr int64_t kZrDecimalScale = 10000;

struct TzrValue {
  TzrValueKind Kind = vkNull;
  bool B = false;
  int64_t I = 0;
  int64_t D = 0;
  double F = 0;
  std::u16string S;
  double T = 0;

  static TzrValue Null() { return {}; }
  static TzrValue FromBool(bool v);
  static TzrValue FromInt(int64_t v);
  // The raw scaled integer (value × 10,000).
  static TzrValue FromDecimal(int64_t raw);
  static TzrValue FromFloat(double v);
  static TzrValue FromString(std::u16string v);
  static TzrValue FromDate(double v);

  bool IsNull() const { return Kind == vkNull; }
  bool IsNumeric() const { return Kind == vkInt || Kind == vkDecimal || Kind == vkFloat; }

  bool AsBool() const;
  double AsFloat() const;
  // Raw scaled integer.
  int64_t AsDecimal() const;
  int64_t AsInt() const;
  std::u16string AsText() const;
  double AsDate() const;
};

// The report's format settings: "," and "." as separators, dates "dd.mm.yyyy".
TFormatSettings ZrFormatSettings();

// Negative, zero or positive as A orders before, with or after B.
int ZrCompareValues(const TzrValue& A, const TzrValue& B);

// Display text of a value with an optional number or date pattern.
std::u16string ZrFormatValue(const TzrValue& AValue, std::u16string_view APattern);

// Helpers shared with expressions and data sources.
// Reads a decimal text with "." as separator, rounded to four places ties to even.
bool ZrTryParseDecimal(std::string_view AText, int64_t& ARaw);
// Day.month.year in the report settings (the whole text).
bool ZrTryReportDate(std::string_view AText, double& ADate);
// Rounds a double to an int64, ties to even; EInvalidOperation outside the range.
int64_t ZrRoundToInt64(double v);
int64_t ZrTruncToInt64(double v);
// Text of a raw decimal ("3,5", "-0,0001").
std::string ZrDecimalText(int64_t ARaw, char ASeparator = ',');
// Number pattern (sections ";", 0 # . , E+ E-, quotes) and date pattern with the report
// settings.
std::string ZrFormatFloat(std::string_view APattern, double AValue);
std::string ZrFormatDateTime(std::string_view APattern, double AValue);
