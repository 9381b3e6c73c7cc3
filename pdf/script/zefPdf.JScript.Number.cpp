// Form JavaScript: a number as the text that scripts see.
//
// Integral values below 1e21 print all their exact digits; other values take the fewest significant
// digits (up to 17) whose value, rounded half up, lies strictly inside the half gaps to the
// neighbouring doubles. Most numbers get the same digits as std::to_chars; numbers where the two may part (a tie
// in the last digit, a candidate on a gap's edge, a power of two) take the exact decimal path.
#include <bit>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/script/zefPdf.JScript.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Exact unsigned decimal value in limbs of nine digits, least significant first.
class TDecimal {
 public:
  explicit TDecimal(uint64_t v) {
    do {
      FLimbs.push_back(static_cast<uint32_t>(v % kBase));
      v /= kBase;
    } while (v);
  }
  void Mul(uint32_t f) {
    uint64_t carry = 0;
    for (uint32_t& l : FLimbs) {
      const uint64_t x = static_cast<uint64_t>(l) * f + carry;
      l = static_cast<uint32_t>(x % kBase);
      carry = x / kBase;
    }
    while (carry) {
      FLimbs.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  // Times ABase^ACount, in steps that stay below 2^32.
  void MulPow(uint32_t ABase, int ACount) {
    const int step = ABase == 2 ? 29 : 13;  // 2^29 and 5^13 both fit in 32 bits
    uint32_t big = 1;
    for (int i = 0; i < step; ++i) big *= ABase;
    for (; ACount >= step; ACount -= step) Mul(big);
    uint32_t rest = 1;
    for (int i = 0; i < ACount; ++i) rest *= ABase;
    if (rest > 1) Mul(rest);
  }
  std::string Digits() const {
    std::string s = std::to_string(FLimbs.back());
    char buf[16];
    for (size_t i = FLimbs.size() - 1; i-- > 0;) {
      snprintf(buf, sizeof buf, "%09u", FLimbs[i]);
      s += buf;
    }
    return s;
  }

 private:
  static constexpr uint32_t kBase = 1000000000u;
  std::vector<uint32_t> FLimbs;
};

// A decimal value: digits D times 10^-S.
struct TDec {
  std::string D;
  int S = 0;
};

// k * 2^f exactly.
TDec Expansion(uint64_t k, int f) {
  TDecimal d(k);
  if (f < 0) {
    d.MulPow(5, -f);
    return {d.Digits(), -f};
  }
  d.MulPow(2, f);
  return {d.Digits(), 0};
}

TDec RoundTo(const TDec& v, size_t p) {
  if (v.D.size() <= p) return v;
  TDec r{v.D.substr(0, p), v.S - static_cast<int>(v.D.size() - p)};
  if (v.D[p] >= '5') {
    size_t i = p;
    while (i > 0 && r.D[i - 1] == '9') r.D[--i] = '0';
    if (i == 0) r.D.insert(r.D.begin(), '1');
    else ++r.D[i - 1];
  }
  return r;
}

int Compare(TDec a, TDec b) {
  if (a.S < b.S) a.D.append(static_cast<size_t>(b.S - a.S), '0');
  else if (b.S < a.S) b.D.append(static_cast<size_t>(a.S - b.S), '0');
  auto strip = [](std::string& s) {
    const size_t nz = s.find_first_not_of('0');
    s.erase(0, nz == std::string::npos ? s.size() - 1 : nz);
  };
  strip(a.D);
  strip(b.D);
  if (a.D.size() != b.D.size()) return a.D.size() < b.D.size() ? -1 : 1;
  const int c = a.D.compare(b.D);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The digits and the decimal point's place (value = 0.D × 10^n) of the magnitude m × 2^e. Below a
// power of two the next double is only half as far: a text inside the wider gap would read back
// as that smaller double.
void ExactDigits(uint64_t m, int e, bool powerOfTwo, std::string& digits, int& n) {
  const TDec v = Expansion(m, e), hi = Expansion(2 * m + 1, e - 1);
  const TDec lo = powerOfTwo ? Expansion(4 * m - 1, e - 2) : Expansion(2 * m - 1, e - 1);
  TDec r;
  bool found = false;
  for (size_t p = 1; p <= 17 && !found; ++p) {
    r = RoundTo(v, p);
    found = Compare(lo, r) < 0 && Compare(r, hi) < 0;
  }
  if (!found) r = RoundTo(v, 17);
  while (r.D.size() > 1 && r.D.back() == '0') {
    r.D.pop_back();
    --r.S;
  }
  digits = r.D;
  n = static_cast<int>(r.D.size()) - r.S;
}


// True when a × 2^f (a odd) may have a decimal expansion of at most 18 significant digits: only
// then can it be a tie of a shorter rounding or lie on the edge of a gap.
bool MayBeShortDecimal(uint64_t a, int f) {
  if (f < 0) return std::log10(static_cast<double>(a)) - f * 0.69897000433601880 < 19.5;
  const double digits = std::log10(static_cast<double>(a)) + f * 0.30102999566398120;
  int fives = 0;
  for (uint64_t x = a; x % 5 == 0 && fives < f; x /= 5) ++fives;
  return digits - fives < 19.5;
}

bool NeedsExactPath(uint64_t m, int e, bool powerOfTwo) {
  if (powerOfTwo) return true;
  const int t = std::countr_zero(m);
  if (MayBeShortDecimal(m >> t, e + t)) return true;
  return MayBeShortDecimal(2 * m - 1, e - 1) || MayBeShortDecimal(2 * m + 1, e - 1);
}

}  // namespace

namespace zef::pdf::detail {

std::string JsNumberText(double x, bool AExactOnly) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";
  const bool negative = x < 0;
  const double a = std::fabs(x);
  if (a < 1e21 && std::trunc(a) == a) {
    // Every integral double below 1e21 has at most 70 bits: its exact digits.
    int exp = 0;
    const double frac = std::frexp(a, &exp);
    const uint64_t mant = static_cast<uint64_t>(std::ldexp(frac, 53));
    const TDec v = Expansion(mant, exp - 53);
    std::string d = v.D.substr(0, v.D.size() - static_cast<size_t>(v.S));
    return (negative ? "-" : "") + d;
  }
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int E = static_cast<int>(bits >> 52);
  const uint64_t F = bits & ((uint64_t(1) << 52) - 1);
  const uint64_t m = E == 0 ? F : F + (uint64_t(1) << 52);
  const int e = E == 0 ? -1074 : E - 1075;
  std::string digits;
  int n = 0;
  const bool powerOfTwo = E > 1 && F == 0;
  if (AExactOnly || NeedsExactPath(m, e, powerOfTwo)) {
    ExactDigits(m, e, powerOfTwo, digits, n);
  } else {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    const size_t ePos = s.find('e');
    int exp10 = 0;
    std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    for (size_t i = 0; i < ePos; ++i)
      if (s[i] != '.') digits.push_back(s[i]);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    n = exp10 + 1;
  }
  return JsDigitsText(digits, n, negative);
}

}  // namespace zef::pdf::detail

std::u16string JsNumToStr(double AValue) {
  const std::string t = zef::pdf::detail::JsNumberText(AValue, false);
  return std::u16string(t.begin(), t.end());
}
