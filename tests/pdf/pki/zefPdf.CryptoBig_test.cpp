/*
 * Tests the unsigned big integer TpdfBig, first with fixed values for conversions, error texts and
 * small edge cases, then with random operands checked by Python. The random test writes its
 * operands to one text file and its own results to a string, lets a Python script compute the same
 * columns, and compares the two texts. Operand order and column order therefore have to agree
 * between the C++ loop and the script.
 */
#include "pdf/pki/zefPdf.CryptoBig.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/pdf/CryptoOracle.h"

namespace {

using zef::test::Hex;

TpdfBig H(const char* AHex) { return TpdfBig::FromHex(AHex); }

// Turns an EpdfCrypto into its text and gives "" when nothing is thrown. An EConvertError passes
// through, which is why malformed hex is tested with EXPECT_THROW instead.
std::string CryptoMessage(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EpdfCrypto& e) {
    return e.Message();
  }
  return "";
}

TEST(CryptoBig, BytesHexAndConversions) {
  EXPECT_EQ(TpdfBig::FromBytes(TBytes{0, 0, 1, 2}), TpdfBig::FromBytes(TBytes{1, 2}));
  // A length of 0 asks for the shortest form, so the two leading zero bytes disappear. A larger
  // length pads on the left, and one that is too small raises an error rather than cutting off
  // digits.
  EXPECT_EQ(Hex(TpdfBig::FromBytes(TBytes{0, 0, 1, 2}).ToBytes(0)), "0102");
  EXPECT_EQ(Hex(TpdfBig::FromInt(0x12345).ToBytes(4)), "00012345");
  EXPECT_EQ(CryptoMessage([] { TpdfBig::FromInt(0x12345).ToBytes(2); }), "Zahl zu groß für die Ausgabelänge.");
  EXPECT_TRUE(TpdfBig::Zero().ToBytes(0).empty());
  EXPECT_EQ(TpdfBig::Zero().ToHex(), "");
  // Colons and spaces between the digits are skipped, so 01 00 01 gives 65537. An odd number of
  // digits counts as if a 0 stood in front.
  EXPECT_EQ(TpdfBig::FromHex("01:00 01"), TpdfBig::FromInt(65537));
  EXPECT_EQ(TpdfBig::FromHex("abc"), TpdfBig::FromInt(0x0ABC));
  EXPECT_EQ(TpdfBig::FromHex(""), TpdfBig::Zero());
  EXPECT_THROW(TpdfBig::FromHex("0g"), EConvertError);
  // The second argument is the offset and the third the count, so the 9s on both sides stay out.
  EXPECT_EQ(TpdfBig::FromBytes(TBytes{9, 1, 2, 3, 9}, 1, 3), TpdfBig::FromInt(0x010203));
  EXPECT_EQ(TpdfBig::FromBytes(TBytes{9}, 0, 0), TpdfBig::Zero());
  // ToUInt64 keeps the low 64 bits of a longer value.
  EXPECT_EQ(H("AB0102030405060708").ToUInt64(), 0x0102030405060708ull);
  EXPECT_EQ(TpdfBig::FromInt(0).BitLength(), 0);
  // 0100000000 is 2 to the power of 32: bit 32 is the single set bit, which makes 33 bits and 5
  // bytes. Bits beyond the top, such as 500, read as false.
  EXPECT_EQ(H("0100000000").BitLength(), 33);
  EXPECT_EQ(H("0100000000").ByteLength(), 5);
  EXPECT_TRUE(H("0100000000").TestBit(32));
  EXPECT_FALSE(H("0100000000").TestBit(31));
  EXPECT_FALSE(H("0100000000").TestBit(500));
  EXPECT_TRUE(TpdfBig::One().IsOne() && TpdfBig::One().IsOdd() && TpdfBig::Zero().IsZero());
}

TEST(CryptoBig, ErrorsAndSmallCases) {
  // There are no negative values, so a difference below zero is an error; ModSub is the way to
  // wrap around, as in 2 - 5 + 7 = 4 further down.
  EXPECT_EQ(CryptoMessage([] { TpdfBig::One() - TpdfBig::FromInt(2); }), "Negative Differenz.");
  EXPECT_EQ(CryptoMessage([] { TpdfBig::One() / TpdfBig::Zero(); }), "Division durch null.");
  EXPECT_EQ(CryptoMessage([] { TpdfBig::One() % TpdfBig::Zero(); }), "Division durch null.");
  EXPECT_EQ(CryptoMessage([] { TpdfBig::One().ModPow(TpdfBig::One(), TpdfBig::Zero()); }), "Division durch null.");
  EXPECT_EQ(CryptoMessage([] { TpdfBig::ModMul(TpdfBig::One(), TpdfBig::One(), TpdfBig::Zero()); }),
            "Division durch null.");
  // 6 and 9 share the factor 3, so no inverse exists. For 3 modulo 7 it is 5, because 15 = 2 * 7 +
  // 1.
  EXPECT_EQ(CryptoMessage([] { TpdfBig::FromInt(6).ModInverse(TpdfBig::FromInt(9)); }), "Kein Inverses vorhanden.");
  EXPECT_EQ(TpdfBig::FromInt(3).ModInverse(TpdfBig::FromInt(7)), TpdfBig::FromInt(5));
  EXPECT_EQ(TpdfBig::FromInt(12345).ModPow(TpdfBig::Zero(), TpdfBig::FromInt(97)), TpdfBig::One());
  // Modulo 1 every number is 0, so the usual result path may not hand back 1 here.
  EXPECT_EQ(TpdfBig::FromInt(12345).ModPow(TpdfBig::FromInt(5), TpdfBig::One()), TpdfBig::Zero());
  EXPECT_EQ(TpdfBig::Gcd(TpdfBig::Zero(), TpdfBig::Zero()), TpdfBig::Zero());
  EXPECT_EQ(TpdfBig::ModSub(TpdfBig::FromInt(2), TpdfBig::FromInt(5), TpdfBig::FromInt(7)), TpdfBig::FromInt(4));
  EXPECT_EQ(TpdfBig::ModAdd(TpdfBig::FromInt(5), TpdfBig::FromInt(4), TpdfBig::FromInt(7)), TpdfBig::FromInt(2));
  // More limbs decide alone.
  EXPECT_EQ(TpdfBig::Compare(H("010000000000000000"), H("FFFFFFFFFFFFFFFF")), 1);
  EXPECT_EQ(TpdfBig::Compare(TpdfBig::Zero(), TpdfBig::One()), -1);
  EXPECT_TRUE(H("FF") >= H("FF") && H("FE") < H("FF") && H("FF") != H("FE"));
}

// Random operations over many sizes (limb borders, divisors with the top bit set or of
// two limbs) judged by Python's integers.
TEST(CryptoBig, RandomOperationsAgreeWithPython) {
  ZEF_REQUIRE_TOOLS("python3");
  // The fixed seed makes a failing run repeatable with the same build.
  std::mt19937_64 rng(55);
  auto random = [&](int bits, bool topSet) {
    TBytes b(static_cast<size_t>((bits + 7) / 8));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    if (!b.empty()) {
      // Clears the bits above the wanted size in the first byte: 33 bits take 5 bytes, and FF >> 7
      // leaves one bit of the first. With topSet that bit is then forced on, so the number has
      // exactly the requested length.
      if (bits % 8) b[0] &= static_cast<uint8_t>(0xFF >> (8 - bits % 8));
      if (topSet) b[0] |= static_cast<uint8_t>(bits % 8 ? 1 << (bits % 8 - 1) : 0x80);
    }
    return TpdfBig::FromBytes(b);
  };
  const int sizes[] = {1, 31, 32, 33, 63, 64, 65, 96, 128, 255, 256, 521, 1024, 2048};
  std::ostringstream in, expected;
  // ToHex of zero is empty, which would drop a column and shift the ones after it, so zero is
  // written as "0".
  auto hx = [](const TpdfBig& v) { return v.IsZero() ? std::string("0") : v.ToHex(); };
  for (int round = 0; round < 120; ++round) {
    const TpdfBig a = random(sizes[rng() % std::size(sizes)], rng() % 2);
    TpdfBig b = random(sizes[rng() % std::size(sizes)], rng() % 2);
    // Small sizes often draw 0, which neither DivMod nor Python's division accepts.
    if (b.IsZero()) b = TpdfBig::FromInt(7);
    TpdfBig m = random(sizes[rng() % std::size(sizes)], true);
    // A one-bit draw with its top bit set is exactly 1. Modulus 1 has its own check among the
    // small cases, so 11 takes its place here.
    if (m.IsZero() || m.IsOne()) m = TpdfBig::FromInt(11);
    const int shift = static_cast<int>(rng() % 100);
    TpdfBig q, r;
    TpdfBig::DivMod(a, b, q, r);
    const TpdfBig e = round % 10 == 0 ? TpdfBig::FromInt(65537) : random(static_cast<int>(rng() % 300), false);
    in << hx(a) << ' ' << hx(b) << ' ' << hx(m) << ' ' << hx(e) << ' ' << shift << '\n';
    // The columns follow the print call in the script. The larger operand comes first in the
    // difference, matching abs(a - b) there.
    expected << hx(a + b) << ' ' << hx(a >= b ? a - b : b - a) << ' ' << hx(a * b) << ' ' << hx(q) << ' ' << hx(r)
             << ' ' << hx(TpdfBig::Gcd(a, b)) << ' ' << hx(a.ModPow(e, m)) << ' ' << hx(TpdfBig::ModMul(a, b, m))
             << ' ' << hx(a.ShiftLeft(shift)) << ' ' << hx(a.ShiftRight(shift)) << ' ';
    // The inverse is asked for only when a and m are coprime; otherwise both sides write "-" so
    // that the rows keep the same number of columns.
    if (TpdfBig::Gcd(a % m, m).IsOne()) expected << hx(a.ModInverse(m)) << '\n';
    else expected << "-\n";
  }
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.txt"), in.str());
  const std::string script =
      "import math, sys\n"
      "h = lambda v: format(v, 'X') if v else '0'\n"
      "for line in open(sys.argv[1]):\n"
      "    a, b, m, e, s = line.split(); a, b, m, e, s = int(a, 16), int(b, 16), int(m, 16), int(e, 16), int(s)\n"
      "    inv = h(pow(a, -1, m)) if math.gcd(a % m, m) == 1 else '-'\n"
      "    print(h(a + b), h(abs(a - b)), h(a * b), h(a // b), h(a % b), h(math.gcd(a, b)), h(pow(a, e, m)),\n"
      "          h(a * b % m), h(a << s), h(a >> s), inv)\n";
  const zef::test::TRunResult res = zef::test::RunProgram({"/usr/bin/python3", "-c", script, dir.File("in.txt")});
  ASSERT_EQ(res.ExitCode, 0) << res.Output;
  // ToHex pads to whole bytes; Python does not: compare the numbers' hex without leading zeros.
  std::string ours = expected.str(), theirs = res.Output;
  // Splits at white space and removes leading zeros, but leaves the last digit, so "0ABC" becomes
  // "ABC" and "0" stays "0". Line breaks vanish too, while letter case still counts.
  auto strip = [](std::string s) {
    std::istringstream is(s);
    std::string tok, out;
    while (is >> tok) {
      size_t i = 0;
      while (i + 1 < tok.size() && tok[i] == '0') ++i;
      out += tok.substr(i) + ' ';
    }
    return out;
  };
  EXPECT_EQ(strip(ours), strip(theirs));
}

}  // namespace
