/*
 * Computes unsigned big-integer arithmetic with OpenSSL BIGNUMs behind an immutable value type. A
 * typical operation writes into a fresh BIGNUM owned by TBn, checks OpenSSL's return code and
 * hands the result to Adopt. Adopt turns a numeric zero into the null pointer, and IsZero relies
 * on that by testing the pointer alone. Operands reach OpenSSL through Handle, which supplies a
 * constant BIGNUM for zero, and operations that need working space borrow the calling thread's
 * context.
 */
#include "pdf/pki/zefPdf.CryptoBig.h"

#include <openssl/bn.h>

#include <algorithm>

namespace {

// Owns a result until it is released to Adopt, so an exception from Check leaks nothing. The
// number is wiped before it is freed, since intermediate results can be secret too.
struct TBnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using TBn = std::unique_ptr<BIGNUM, TBnFree>;

}  // namespace

// One scratch context per thread: BN_CTX is not shareable, and making one per call is costly.
bignum_ctx* TpdfBig::Scratch() {
  // Lives until its thread ends. A failed allocation stays nullptr and is reported on each call of
  // Scratch.
  struct THolder {
    BN_CTX* C = BN_CTX_new();
    ~THolder() { BN_CTX_free(C); }
  };
  thread_local THolder holder;
  if (!holder.C) throw EOutOfMemory("Zu wenig Speicher.");
  return holder.C;
}

namespace {
BN_CTX* Ctx() { return TpdfBig::Scratch(); }

TBn NewBn() {
  BIGNUM* b = BN_new();
  if (!b) throw EOutOfMemory("Zu wenig Speicher.");
  return TBn(b);
}

const BIGNUM* Arg(const TpdfBig& v) { return v.Handle(); }

// The OpenSSL functions passed through here return 0 on failure.
void Check(int ok) {
  if (!ok) throw EpdfCrypto("Rechenfehler in der Ganzzahlarithmetik.");
}

[[noreturn]] void DivisionByZero() { throw EpdfCrypto("Division durch null."); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The pointer stays owned by this value or by the static zero: callers must not free it, and must
// keep a copy of the value alive while they use it.
const bignum_st* TpdfBig::Handle() const {
  // Zero has no BIGNUM of its own.
  static const BIGNUM* const kZero = [] {
    BIGNUM* z = BN_new();
    BN_zero(z);
    return z;
  }();
  return FValue ? FValue.get() : kZero;
}

// Duplicates the number, so the caller keeps ownership of ABn, unlike with Adopt.
TpdfBig TpdfBig::Copy(const bignum_st* ABn) {
  if (!ABn || BN_is_zero(ABn)) return {};
  BIGNUM* b = BN_dup(ABn);
  if (!b) throw EOutOfMemory("Zu wenig Speicher.");
  return Adopt(b);
}

// The caller must not use or free ABn afterwards. A zero is freed at once and represented by null,
// the invariant that IsZero depends on.
TpdfBig TpdfBig::Adopt(bignum_st* ABn) {
  TpdfBig r;
  if (!ABn) return r;
  if (BN_is_zero(ABn)) {
    BN_clear_free(ABn);
    return r;
  }
  r.FValue = std::shared_ptr<const BIGNUM>(ABn, [](const BIGNUM* b) { BN_clear_free(const_cast<BIGNUM*>(b)); });
  return r;
}

TpdfBig TpdfBig::FromInt(uint64_t AValue) {
  TBn b = NewBn();
  Check(BN_set_word(b.get(), AValue));
  return Adopt(b.release());
}

TpdfBig TpdfBig::FromBytes(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return {};
  BIGNUM* b = BN_bin2bn(ABytes.data(), static_cast<int>(ABytes.size()), nullptr);
  if (!b) throw EOutOfMemory("Zu wenig Speicher.");
  return Adopt(b);
}

TpdfBig TpdfBig::FromBytes(std::span<const uint8_t> ABytes, int32_t AStart, int32_t ACount) {
  // Tested before the range, so a count of 0 gives zero even when the start lies outside the span.
  if (ACount <= 0) return {};
  if (AStart < 0 || static_cast<size_t>(AStart) > ABytes.size() ||
      static_cast<size_t>(ACount) > ABytes.size() - static_cast<size_t>(AStart))
    RaiseArgumentOutOfRange();
  return FromBytes(ABytes.subspan(static_cast<size_t>(AStart), static_cast<size_t>(ACount)));
}

TpdfBig TpdfBig::FromHex(std::string_view AHex) {
  std::string s;
  s.reserve(AHex.size() + 1);
  for (char c : AHex)
    if (c != ' ' && c != ':') s += c;
  // Done after the separators are gone, so they do not affect the parity: "A:BC" becomes "0ABC"
  // and then the bytes 0A BC.
  if (s.size() % 2) s.insert(s.begin(), '0');
  TBytes bytes(s.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) throw EConvertError("'$" + s.substr(2 * i, 2) + "' ist kein gültiger ganzzahliger Wert.");
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return FromBytes(bytes);
}

// A fixed length pads with leading zeros: 258 gives 00 00 01 02 for ALength 4 and 01 02 for 0. For
// zero the vector's own zero fill is the result.
TBytes TpdfBig::ToBytes(int32_t ALength) const {
  const int32_t n = ByteLength();
  if (ALength > 0 && ALength < n) throw EpdfCrypto("Zahl zu groß für die Ausgabelänge.");
  const int32_t len = ALength > 0 ? ALength : n;
  TBytes r(static_cast<size_t>(len));
  if (len > 0 && FValue) BN_bn2binpad(FValue.get(), r.data(), len);
  return r;
}

std::string TpdfBig::ToHex() const {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : ToBytes(0)) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

uint64_t TpdfBig::ToUInt64() const {
  if (!FValue) return 0;
  uint8_t low[8] = {};
  // The low eight bytes, big-endian, whatever the length of the value.
  const TBytes all = ToBytes(0);
  const size_t n = std::min<size_t>(8, all.size());
  // Right-aligned: a three-byte value fills low[5] to low[7], and a longer one loses its leading
  // bytes.
  std::copy(all.end() - static_cast<std::ptrdiff_t>(n), all.end(), low + 8 - n);
  uint64_t v = 0;
  for (uint8_t b : low) v = (v << 8) | b;
  return v;
}

bool TpdfBig::IsZero() const { return !FValue; }
bool TpdfBig::IsOne() const { return FValue && BN_is_one(FValue.get()); }
bool TpdfBig::IsOdd() const { return FValue && BN_is_odd(FValue.get()); }
int32_t TpdfBig::BitLength() const { return FValue ? BN_num_bits(FValue.get()) : 0; }

bool TpdfBig::TestBit(int32_t AIndex) const {
  if (!FValue || AIndex < 0 || AIndex >= BitLength()) return false;
  return BN_is_bit_set(FValue.get(), AIndex) != 0;
}

TpdfBig TpdfBig::ShiftRight(int32_t ABits) const {
  if (ABits < 0) RaiseArgumentOutOfRange();
  // Also catches zero, whose bit length is 0, so FValue is not null below.
  if (ABits >= BitLength()) return {};
  TBn r = NewBn();
  Check(BN_rshift(r.get(), FValue.get(), ABits));
  return Adopt(r.release());
}

TpdfBig TpdfBig::ShiftLeft(int32_t ABits) const {
  if (ABits < 0) RaiseArgumentOutOfRange();
  if (!FValue) return {};
  TBn r = NewBn();
  Check(BN_lshift(r.get(), FValue.get(), ABits));
  return Adopt(r.release());
}

int32_t TpdfBig::Compare(const TpdfBig& A, const TpdfBig& B) {
  const int c = BN_cmp(Arg(A), Arg(B));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Q and R are assigned after the computation, so they may be the same objects as A or B, but must
// differ from each other. 17 by 5 gives 3 and 2.
void TpdfBig::DivMod(const TpdfBig& A, const TpdfBig& B, TpdfBig& Q, TpdfBig& R) {
  if (B.IsZero()) DivisionByZero();
  TBn q = NewBn(), r = NewBn();
  Check(BN_div(q.get(), r.get(), Arg(A), Arg(B), Ctx()));
  Q = Adopt(q.release());
  R = Adopt(r.release());
}

TpdfBig TpdfBig::ModAdd(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M) {
  TpdfBig s = A + B;
  // With both operands below M the sum is below 2M, so one subtraction is enough: 5 + 6 modulo 7
  // is 11 - 7 = 4.
  return s >= M ? s - M : s;
}

TpdfBig TpdfBig::ModSub(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M) {
  // M is added first because operator- refuses a negative result: 2 - 5 modulo 7 is 9 - 5 = 4.
  return A >= B ? A - B : (A + M) - B;
}

TpdfBig TpdfBig::ModMul(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M) {
  if (M.IsZero()) DivisionByZero();
  TBn r = NewBn();
  Check(BN_mod_mul(r.get(), Arg(A), Arg(B), Arg(M), Ctx()));
  return Adopt(r.release());
}

TpdfBig TpdfBig::Gcd(const TpdfBig& A, const TpdfBig& B) {
  TBn r = NewBn();
  Check(BN_gcd(r.get(), Arg(A), Arg(B), Ctx()));
  return Adopt(r.release());
}

TpdfBig TpdfBig::ModPow(const TpdfBig& E, const TpdfBig& M) const {
  if (M.IsOne()) return {};
  if (M.IsZero()) DivisionByZero();
  TBn r = NewBn();
  Check(BN_mod_exp(r.get(), Arg(*this), Arg(E), Arg(M), Ctx()));
  return Adopt(r.release());
}

TpdfBig TpdfBig::ModInverse(const TpdfBig& M) const {
  if (M.IsZero()) DivisionByZero();
  if (M.IsOne()) return {};  // everything is congruent modulo 1
  // An inverse exists only for coprime numbers: 3 modulo 7 has 5, while 2 modulo 4 has gcd 2 and
  // is refused. A multiple of M reduces to zero, whose gcd with M is M, and is refused as well.
  if (!Gcd(*this % M, M).IsOne()) throw EpdfCrypto("Kein Inverses vorhanden.");
  BIGNUM* r = BN_mod_inverse(nullptr, Arg(*this), Arg(M), Ctx());
  if (!r) throw EpdfCrypto("Kein Inverses vorhanden.");
  return Adopt(r);
}

TpdfBig operator+(const TpdfBig& A, const TpdfBig& B) {
  // Values are immutable, so the other operand can be returned as a sharing copy without new
  // arithmetic.
  if (A.IsZero()) return B;
  if (B.IsZero()) return A;
  TBn r = NewBn();
  Check(BN_add(r.get(), Arg(A), Arg(B)));
  return TpdfBig::Adopt(r.release());
}

TpdfBig operator-(const TpdfBig& A, const TpdfBig& B) {
  // The type has no sign, so this check must precede BN_sub, which would deliver a negative
  // number. Equal operands give a zero that Adopt normalises.
  if (A < B) throw EpdfCrypto("Negative Differenz.");
  if (B.IsZero()) return A;
  TBn r = NewBn();
  Check(BN_sub(r.get(), Arg(A), Arg(B)));
  return TpdfBig::Adopt(r.release());
}

TpdfBig operator*(const TpdfBig& A, const TpdfBig& B) {
  if (A.IsZero() || B.IsZero()) return {};
  TBn r = NewBn();
  Check(BN_mul(r.get(), Arg(A), Arg(B), Ctx()));
  return TpdfBig::Adopt(r.release());
}

// DivMod raises the error for a zero divisor; the remainder is discarded.
TpdfBig operator/(const TpdfBig& A, const TpdfBig& B) {
  TpdfBig q, r;
  TpdfBig::DivMod(A, B, q, r);
  return q;
}

TpdfBig operator%(const TpdfBig& A, const TpdfBig& B) {
  if (B.IsZero()) DivisionByZero();
  TBn r = NewBn();
  Check(BN_mod(r.get(), Arg(A), Arg(B), Ctx()));
  return TpdfBig::Adopt(r.release());
}
