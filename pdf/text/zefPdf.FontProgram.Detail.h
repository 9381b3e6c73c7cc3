// What the Type 1 and the Type 2 charstring interpreters share (private to the font programs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Path.h"

namespace zef::pdf::detail {

// The operand stack, the current point and the path of one glyph build, with the number
// encoding and the path operators both charstring formats have.
struct TCharstringMachine {
  static constexpr int32_t kMaxStack = 96;
  // Subroutines that call themselves many times over would multiply to no end within
  // the level limit; one glyph build executes at most this many operators and numbers.
  static constexpr int64_t kMaxSteps = 1 << 18;

  TCharstringMachine(TpdfPath& APath, const TpdfPoint& AOrigin, int32_t AStackSize)
      : P(APath), O(AOrigin), StackSize(AStackSize < kMaxStack ? AStackSize : kMaxStack) {}

  TpdfPath& P;  // the caller's path, outlives the build
  TpdfPoint O;
  int32_t StackSize;
  double S[kMaxStack];
  int32_t N = 0;
  double X = 0, Y = 0;
  bool Open = false;
  bool Ended = false;
  int64_t Steps = 0;

  void Push(double v) {
    if (N < StackSize) S[N++] = v;
  }
  // Counts one operator or number; false, and the build ends, once the budget is spent.
  bool Step() {
    if (++Steps <= kMaxSteps) return true;
    Ended = true;
    return false;
  }
  // When byte AB (just read, AI past it) starts a number, pushes it, moves AI past its
  // bytes and answers true; operators give false. Type 2 adds the 16-bit form (28) and
  // reads the 5-byte form as 16.16 fixed point, Type 1 as an integer.
  bool ReadNumber(std::span<const uint8_t> ACs, size_t& AI, uint8_t AB, bool AType2);
  // A new subpath at the current point moved by (dx, dy); the open one is closed.
  void MoveBy(double dx, double dy);
  void LineBy(double dx, double dy);
  void Curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc);
};

}  // namespace zef::pdf::detail
