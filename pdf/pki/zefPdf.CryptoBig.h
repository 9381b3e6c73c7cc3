// Unsigned arbitrary-precision integers of the public-key toolkit, computed with OpenSSL's
// BIGNUM, and the toolkit's exception class.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.SysUtils.h"

struct bignum_st;
struct bignum_ctx;

// Arithmetic, key, signature and cipher errors of the toolkit (German messages).
ZEF_DECLARE_EXCEPTION(EpdfCrypto, Exception)

// An immutable unsigned integer. Copies share one value; every operation builds a new one.
// Values are wiped when the last copy goes, since private keys are held in them.
class TpdfBig {
 public:
  TpdfBig() = default;  // zero

  static TpdfBig Zero() { return {}; }
  static TpdfBig One() { return FromInt(1); }
  static TpdfBig FromInt(uint64_t AValue);
  // Unsigned big-endian; empty gives 0.
  static TpdfBig FromBytes(std::span<const uint8_t> ABytes);
  static TpdfBig FromBytes(std::span<const uint8_t> ABytes, int32_t AStart, int32_t ACount);
  // Blanks and colons are ignored; an odd count gets a leading "0". A character that is
  // not a hex digit raises EConvertError.
  static TpdfBig FromHex(std::string_view AHex);

  // Big-endian bytes: exactly ALength bytes when ALength > 0 (EpdfCrypto when the value
  // needs more), the minimal form otherwise (empty for zero).
  TBytes ToBytes(int32_t ALength = 0) const;
  // Upper-case hex of the minimal bytes; empty for zero.
  std::string ToHex() const;
  // The low 64 bits.
  uint64_t ToUInt64() const;
  bool IsZero() const;
  bool IsOne() const;
  bool IsOdd() const;
  int32_t BitLength() const;
  int32_t ByteLength() const { return (BitLength() + 7) / 8; }
  bool TestBit(int32_t AIndex) const;
  TpdfBig ShiftRight(int32_t ABits) const;
  TpdfBig ShiftLeft(int32_t ABits) const;

  static int32_t Compare(const TpdfBig& A, const TpdfBig& B);
  // Raises "Division durch null." for B = 0.
  static void DivMod(const TpdfBig& A, const TpdfBig& B, TpdfBig& Q, TpdfBig& R);
  // A and B below M.
  static TpdfBig ModAdd(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  static TpdfBig ModSub(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  static TpdfBig ModMul(const TpdfBig& A, const TpdfBig& B, const TpdfBig& M);
  static TpdfBig Gcd(const TpdfBig& A, const TpdfBig& B);

  // this^E mod M (1 mod 1 is 0).
  TpdfBig ModPow(const TpdfBig& E, const TpdfBig& M) const;
  // x with this * x = 1 (mod M); "Kein Inverses vorhanden." when there is none.
  TpdfBig ModInverse(const TpdfBig& M) const;

  friend TpdfBig operator+(const TpdfBig& A, const TpdfBig& B);
  // Raises "Negative Differenz." when A < B.
  friend TpdfBig operator-(const TpdfBig& A, const TpdfBig& B);
  friend TpdfBig operator*(const TpdfBig& A, const TpdfBig& B);
  friend TpdfBig operator/(const TpdfBig& A, const TpdfBig& B);
  friend TpdfBig operator%(const TpdfBig& A, const TpdfBig& B);
  friend bool operator==(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) == 0; }
  friend bool operator!=(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) != 0; }
  friend bool operator<(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) < 0; }
  friend bool operator<=(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) <= 0; }
  friend bool operator>(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) > 0; }
  friend bool operator>=(const TpdfBig& A, const TpdfBig& B) { return Compare(A, B) >= 0; }

  // For the toolkit's own units: the BIGNUM (never nullptr; zero is a shared constant), a
  // value that takes ownership of a BIGNUM (nullptr gives zero), a copy of a BIGNUM, and
  // the calling thread's scratch context.
  const bignum_st* Handle() const;
  static TpdfBig Adopt(bignum_st* ABn);
  static TpdfBig Copy(const bignum_st* ABn);
  static bignum_ctx* Scratch();

 private:
  std::shared_ptr<const bignum_st> FValue;  // nullptr is zero
};
