// Run-time library layer: checked size arithmetic.
//
// Every size, offset and count computed from outside data (a file, a stream, a package, a
// script) goes through these helpers before it is compared with a limit or allocated: a width
// times a height of two 32-bit values wraps, and a wrapped product once passed the size check
// of an image reader and gave an 8-byte buffer for a page of rows. scripts/check-size-arithmetic finds
// products of file values that bypass them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

// a * b or a + b in R; false (R unspecified) when the exact result does not fit R.
template <typename A, typename B, typename R>
[[nodiscard]] constexpr bool CheckedMul(A a, B b, R& r) noexcept {
  return !__builtin_mul_overflow(a, b, &r);
}
template <typename A, typename B, typename R>
[[nodiscard]] constexpr bool CheckedAdd(A a, B b, R& r) noexcept {
  return !__builtin_add_overflow(a, b, &r);
}

// The product of the factors when every factor is at least 0 and the product is at most
// Limit; nullopt otherwise (a negative factor, an overflow or a product past the limit).
[[nodiscard]] constexpr std::optional<int64_t> CheckedProduct(std::initializer_list<int64_t> Factors,
                                                              int64_t Limit) noexcept {
  int64_t r = 1;
  for (const int64_t f : Factors)
    if (f < 0 || __builtin_mul_overflow(r, f, &r)) return std::nullopt;
  if (r > Limit) return std::nullopt;
  return r;
}

// Bytes of one row of Width pixels of Samples samples at Bits bits each, (W × S × B + 7) div 8,
// when every value is at least 0 and the result is at most Limit; nullopt otherwise.
[[nodiscard]] constexpr std::optional<int64_t> CheckedRowBytes(int64_t Width, int64_t Samples, int64_t Bits,
                                                               int64_t Limit) noexcept {
  const std::optional<int64_t> bits = CheckedProduct({Width, Samples, Bits}, INT64_MAX - 7);
  if (!bits) return std::nullopt;
  const int64_t r = (*bits + 7) / 8;
  if (r > Limit) return std::nullopt;
  return r;
}
