// Exact fixed-point decimal of every amount, quantity, price and rate of an invoice.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EeiDecimalError, Exception)

// Value = FMantissa * 10^-FScale; FHasValue false is the empty (absent) value.
// Every operation raises EeiDecimalError instead of overflowing; the magnitude of a
// mantissa never exceeds 2^63-1, so negating is always safe.
struct TeiDecimal {
  int64_t FMantissa = 0;
  uint8_t FScale = 0;
  bool FHasValue = false;

  constexpr TeiDecimal() = default;
  // Implicit from a 32-bit integer only; wider integers go through FromInt.
  TeiDecimal(int32_t AValue) : FMantissa(AValue), FScale(0), FHasValue(true) {}
  template <typename T>
    requires((std::integral<T> || std::floating_point<T>) && !std::same_as<T, int32_t>)
  TeiDecimal(T) = delete;

  static TeiDecimal Create(int64_t AMantissa, int32_t AScale);
  static TeiDecimal FromInt(int64_t AValue) { return Create(AValue, 0); }
  // Raises "Keine gültige Dezimalzahl: "…"" with the text as passed.
  static TeiDecimal Parse(std::string_view AText);
  // Never raises; on failure AValue is the empty value.
  static bool TryParse(std::string_view AText, TeiDecimal& AValue);
  static TeiDecimal FromDouble(double AValue, int32_t ADecimals);
  static TeiDecimal Empty() { return {}; }
  static TeiDecimal Zero() { return Create(0, 0); }

  bool IsEmpty() const { return !FHasValue; }
  bool HasValue() const { return FHasValue; }
  bool IsZero() const { return FMantissa == 0; }
  int32_t Sign() const { return FMantissa < 0 ? -1 : (FMantissa > 0 ? 1 : 0); }
  int32_t Decimals() const;
  TeiDecimal Round(int32_t ADecimals) const;
  TeiDecimal WithScale(int32_t ADecimals) const;
  TeiDecimal Abs() const;
  TeiDecimal Negate() const;
  // Quotient rounded half away from zero to ADecimals (0..17) digits, exact for every
  // quotient that fits.
  TeiDecimal Divide(const TeiDecimal& B, int32_t ADecimals) const;
  std::string ToString(int32_t AMinDecimals = 0) const;
  double ToDouble() const;
  TeiDecimal OrZero() const { return FHasValue ? *this : Zero(); }
  int32_t Compare(const TeiDecimal& B) const;

  TeiDecimal Normalized() const;
};

TeiDecimal operator+(const TeiDecimal& A, const TeiDecimal& B);
TeiDecimal operator-(const TeiDecimal& A, const TeiDecimal& B);
TeiDecimal operator*(const TeiDecimal& A, const TeiDecimal& B);
inline TeiDecimal operator-(const TeiDecimal& A) { return A.Negate(); }
// Equal only with equal empty flags; the ordering operators count empty as zero.
inline bool operator==(const TeiDecimal& A, const TeiDecimal& B) {
  return A.FHasValue == B.FHasValue && A.Compare(B) == 0;
}
inline bool operator!=(const TeiDecimal& A, const TeiDecimal& B) { return !(A == B); }
inline bool operator<(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) < 0; }
inline bool operator<=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) <= 0; }
inline bool operator>(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) > 0; }
inline bool operator>=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) >= 0; }
