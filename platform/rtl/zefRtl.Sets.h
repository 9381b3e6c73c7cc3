// Run-time library layer: sets of an enumeration (a bit set over values 0..63, or over fewer
// values in a narrower word where a record fixes the set's size).
#pragma once

#include <cstdint>
#include <initializer_list>

template <typename E, typename TBits = uint64_t>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { FBits &= static_cast<TBits>(~Bit(e)); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }
  static constexpr TSet FromBits(uint64_t b) { TSet s; s.FBits = static_cast<TBits>(b); return s; }
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr TBits Bit(E e) { return static_cast<TBits>(TBits{1} << static_cast<unsigned>(e)); }
  TBits FBits = 0;
};
