/*
 * Implements decimal arithmetic on a signed 64-bit mantissa and a scale of 0 to 18, so 12.50 can
 * be held as 1250 with scale 2. Addition, subtraction and comparison first bring both operands to
 * a common scale, while multiplication adds the scales and division works in 128 bits. Results
 * that do not fit raise EeiDecimalError instead of wrapping. A separate flag tells a value from no
 * value, and text output depends on it.
 */
#include "einvoice/model/zefEInvoice.Decimal.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int64_t kMax = INT64_MAX;
// The index is the exponent. 10^18 is the largest power of ten an int64_t can hold, which sets the
// limit for the scale.
constexpr int64_t kPow10[19] = {1LL,
                                10LL,
                                100LL,
                                1000LL,
                                10000LL,
                                100000LL,
                                1000000LL,
                                10000000LL,
                                100000000LL,
                                1000000000LL,
                                10000000000LL,
                                100000000000LL,
                                1000000000000LL,
                                10000000000000LL,
                                100000000000000LL,
                                1000000000000000LL,
                                10000000000000000LL,
                                100000000000000000LL,
                                1000000000000000000LL};

[[noreturn]] void RaiseScale() { throw EeiDecimalError("Dezimalzahl: Stellenzahl außerhalb des Bereichs"); }
[[noreturn]] void RaiseOverflow() { throw EeiDecimalError("Dezimalzahl: Überlauf"); }

int64_t Pow10(int32_t n) {
  if (n < 0 || n > 18) RaiseScale();
  return kPow10[n];
}

// -2^63 is kept out of every result so that Abs and Negate cannot overflow.
int64_t Checked(int64_t v) {
  if (v == INT64_MIN) RaiseOverflow();
  return v;
}

int64_t MulGuarded(int64_t a, int64_t b) {
  int64_t r;
  // The built-in reports overflow without performing undefined signed arithmetic, so the check
  // does not come too late.
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return Checked(r);
}

int64_t AddGuarded(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) RaiseOverflow();
  return Checked(r);
}

// Both mantissas at the larger scale.
void Align(const TeiDecimal& A, const TeiDecimal& B, int64_t& a, int64_t& b, int32_t& scale) {
  // 1.5 and 0.25 become 150 and 25 at scale 2. The operand that already has the larger scale is
  // multiplied by 1; the other may overflow and raise, so even a comparison can throw.
  scale = A.FScale > B.FScale ? A.FScale : B.FScale;
  a = MulGuarded(A.FMantissa, Pow10(scale - A.FScale));
  b = MulGuarded(B.FMantissa, Pow10(scale - B.FScale));
}

// Checks nothing: callers must pass a scale of 0 to 18 and a mantissa other than INT64_MIN.
TeiDecimal Make(int64_t m, int32_t scale, bool hasValue) {
  TeiDecimal r;
  r.FMantissa = m;
  r.FScale = static_cast<uint8_t>(scale);
  r.FHasValue = hasValue;
  return r;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

TeiDecimal TeiDecimal::Create(int64_t AMantissa, int32_t AScale) {
  if (AScale < 0 || AScale > 18) RaiseScale();
  return Make(Checked(AMantissa), AScale, true);
}

TeiDecimal TeiDecimal::Normalized() const {
  TeiDecimal r = *this;
  // 1250 at scale 2 becomes 125 at scale 1. Zero is divisible by 10 at each step, so it ends at
  // scale 0; whole numbers keep their trailing zeros.
  while (r.FScale > 0 && r.FMantissa % 10 == 0) {
    r.FMantissa /= 10;
    --r.FScale;
  }
  return r;
}

int32_t TeiDecimal::Decimals() const { return Normalized().FScale; }

bool TeiDecimal::TryParse(std::string_view AText, TeiDecimal& AValue) {
  // Reset first, so a failed parse leaves a default value and not the caller's old one.
  AValue = TeiDecimal();
  size_t b = 0, e = AText.size();
  while (b < e && IsBlank(AText[b])) ++b;
  while (e > b && IsBlank(AText[e - 1])) --e;
  if (b == e) return false;
  bool negative = false;
  if (AText[b] == '-' || AText[b] == '+') {
    negative = AText[b] == '-';
    ++b;
  }
  int64_t m = 0;
  int32_t scale = 0, pending = 0;
  bool point = false, digits = false;
  for (size_t i = b; i < e; ++i) {
    const char c = AText[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    const int d = c - '0';
    if (!point) {
      // The limit is rearranged so that m * 10 + d is computed only when it fits.
      if (m > (kMax - d) / 10) return false;
      m = m * 10 + d;
    } else if (d == 0) {
      ++pending;  // trailing zeros are never stored, so they may be arbitrarily many
    } else {
      // Zeros after the point are counted and only written when a nonzero digit follows. In 1.050
      // the 5 finds one pending zero, so m goes from 1 to 100 and then 105 at scale 2; the last
      // zero is dropped. More than 18 significant places are refused.
      if (pending + scale + 1 >= 19) return false;
      for (int32_t k = 0; k <= pending; ++k) {
        // The smallest m whose tenfold exceeds the int64_t maximum.
        if (m >= 922337203685477581LL) return false;
        m *= 10;
      }
      scale += pending + 1;
      pending = 0;
      if (m > kMax - d) return false;
      m += d;
    }
  }
  // Refuses a lone sign or point, while ".5" and "5." pass.
  if (!digits) return false;
  AValue = Make(negative ? -m : m, scale, true);
  return true;
}

TeiDecimal TeiDecimal::Parse(std::string_view AText) {
  TeiDecimal r;
  if (!TryParse(AText, r))
    throw EeiDecimalError("Keine gültige Dezimalzahl: \"" + std::string(AText) + "\"");
  return r;
}

TeiDecimal TeiDecimal::FromDouble(double AValue, int32_t ADecimals) {
  // More digits than this can only add significant fractional digits beyond 18, which the
  // parser refuses anyway; the bound keeps the buffer fixed.
  constexpr int32_t kMaxDigits = 400;
  if (ADecimals < 0) ADecimals = 0;
  if (ADecimals > kMaxDigits) ADecimals = kMaxDigits;
  // Finite doubles have at most 309 integer digits; inf and nan print as such and are
  // refused by the parser with the usual message.
  char buf[320 + kMaxDigits];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::fixed, ADecimals);
  // A sign, 309 integer digits, the point and 400 decimals take 711 of the 720 bytes. Should the
  // conversion still fail, "inf" makes Parse throw.
  std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("inf");
  // Zeros are stripped only behind a point, so 100 stays 100 while 12.500 becomes 12.5.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return Parse(text);
}

TeiDecimal TeiDecimal::Round(int32_t ADecimals) const {
  if (ADecimals < 0) ADecimals = 0;
  if (ADecimals >= FScale) return *this;
  const int64_t p = kPow10[FScale - ADecimals];
  int64_t q = FMantissa / p;
  const int64_t r = FMantissa % p;
  // Rounds halves away from zero: 2.345 to two places gives q = 234 and r = 5, hence 2.35, and
  // -2.345 gives -2.35. Doubling r cannot overflow, as it is below 10^18.
  if (2 * (r < 0 ? -r : r) >= p) q += FMantissa >= 0 ? 1 : -1;
  return Make(q, ADecimals, FHasValue);
}

TeiDecimal TeiDecimal::WithScale(int32_t ADecimals) const {
  if (ADecimals < FScale) return Round(ADecimals);
  if (ADecimals > 18) RaiseScale();
  // Pads with zeros, 5 becoming 500 at scale 2, and raises if the longer mantissa does not fit.
  return Make(MulGuarded(FMantissa, Pow10(ADecimals - FScale)), ADecimals, FHasValue);
}

TeiDecimal TeiDecimal::Abs() const { return Make(FMantissa < 0 ? -FMantissa : FMantissa, FScale, FHasValue); }
TeiDecimal TeiDecimal::Negate() const { return Make(-FMantissa, FScale, FHasValue); }

TeiDecimal TeiDecimal::Divide(const TeiDecimal& B, int32_t ADecimals) const {
  if (B.FMantissa == 0) throw EeiDecimalError("Dezimalzahl: Division durch null");
  if (ADecimals < 0 || ADecimals >= 18) RaiseScale();
  using u128 = unsigned __int128;
  const uint64_t a = static_cast<uint64_t>(FMantissa < 0 ? -FMantissa : FMantissa);
  const uint64_t b = static_cast<uint64_t>(B.FMantissa < 0 ? -B.FMantissa : B.FMantissa);
  // Quotient digits wanted: a / b * 10^k.
  const int32_t k = ADecimals + B.FScale - FScale;
  u128 q, r, den;
  if (k >= 0) {
    // Long division one digit at a time keeps every step within 128 bits; q only grows,
    // so it is checked as it goes.
    den = b;
    q = a / b;
    r = a % b;
    for (int32_t i = 0; i < k; ++i) {
      // Stopping early is enough, because the range check after the loop then raises.
      if (q > static_cast<u128>(kMax)) break;
      r *= 10;
      q = q * 10 + r / den;
      r %= den;
    }
  } else {
    den = static_cast<u128>(b) * static_cast<uint64_t>(kPow10[-k]);  // below 2^123
    q = a / den;
    r = a % den;
  }
  // Works on magnitudes, so halves round away from zero once the sign is put back.
  if (2 * r >= den) ++q;
  if (q > static_cast<u128>(kMax)) throw EeiDecimalError("Dezimalzahl: Überlauf bei Division");
  const int64_t m = static_cast<int64_t>(q);
  return Make((FMantissa < 0) != (B.FMantissa < 0) ? -m : m, ADecimals, true);
}

std::string TeiDecimal::ToString(int32_t AMinDecimals) const {
  if (!FHasValue) return std::string();
  TeiDecimal v = Normalized();
  // AMinDecimals is a lower bound, not a rounding: 12.5 prints as 12.50 with 2, and 1.234 keeps
  // its three places.
  if (v.FScale < AMinDecimals) v = v.WithScale(AMinDecimals);
  const uint64_t mag = static_cast<uint64_t>(v.FMantissa < 0 ? -v.FMantissa : v.FMantissa);
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, mag);
  std::string d(digits, res.ptr);
  if (v.FScale > 0) {
    // Ensures a digit before the point: 5 at scale 2 is padded to 005 and then becomes 0.05.
    if (d.size() <= v.FScale) d.insert(0, v.FScale + 1 - d.size(), '0');
    d.insert(d.size() - v.FScale, 1, '.');
  }
  if (v.FMantissa < 0) d.insert(0, 1, '-');
  return d;
}

double TeiDecimal::ToDouble() const {
  return static_cast<double>(FMantissa) / static_cast<double>(kPow10[FScale <= 18 ? FScale : 18]);
}

int32_t TeiDecimal::Compare(const TeiDecimal& B) const {
  int64_t a, b;
  int32_t scale;
  // Compares by value, so 1.5 equals 1.50. The has-value flag plays no part.
  Align(*this, B, a, b, scale);
  return a < b ? -1 : (a > b ? 1 : 0);
}

TeiDecimal operator+(const TeiDecimal& A, const TeiDecimal& B) {
  int64_t a, b;
  int32_t scale;
  Align(A.OrZero(), B.OrZero(), a, b, scale);
  return Make(AddGuarded(a, b), scale, true);
}

TeiDecimal operator-(const TeiDecimal& A, const TeiDecimal& B) {
  int64_t a, b;
  int32_t scale;
  Align(A.OrZero(), B.OrZero(), a, b, scale);
  // Negating b cannot overflow, because Align lets no INT64_MIN through.
  return Make(AddGuarded(a, -b), scale, true);
}

TeiDecimal operator*(const TeiDecimal& A, const TeiDecimal& B) {
  // Dropping trailing zeros first keeps the product small and avoids needless rounding: 2.50 *
  // 4.00 is computed as 25 * 4 at scale 1.
  TeiDecimal a = A.OrZero().Normalized(), b = B.OrZero().Normalized();
  // The factor with more places is rounded until the scales add up to 18: with 12 and 10 places,
  // the first is cut to 8.
  if (a.FScale + b.FScale > 18) {
    if (a.FScale > b.FScale)
      a = a.Round(18 - b.FScale);
    else
      b = b.Round(18 - a.FScale);
  }
  return Make(MulGuarded(a.FMantissa, b.FMantissa), a.FScale + b.FScale, true);
}
