// The fast 64-bit identity hash: every bit and every length counts, seeds give other hashes, and
// many similar keys neither collide nor crowd into few buckets. The memoised MD5 of UTF-16 text
// gives the digest of its UTF-8 bytes, on repeats too.
#include "platform/rtl/zefRtl.Hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(FastHash64, EveryBitLengthAndSeedCounts) {
  std::vector<uint8_t> bytes(40, 0);
  std::set<uint64_t> seen;
  // Zero bytes appended still change the hash: the length is part of it.
  for (size_t n = 0; n <= bytes.size(); ++n)
    EXPECT_TRUE(seen.insert(FastHash64(std::span<const uint8_t>(bytes.data(), n))).second) << n;
  for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    std::vector<uint8_t> b = bytes;
    b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_TRUE(seen.insert(FastHash64(b)).second) << bit;
  }
  EXPECT_NE(FastHash64("abc"), FastHash64("abc", 1));
  EXPECT_EQ(FastHash64("abc"), FastHash64(std::string("abc")));
  // UTF-16 text hashes its code units' bytes.
  const std::u16string u = u"Grüße";
  EXPECT_EQ(FastHash64(std::u16string_view(u)),
            FastHash64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(u.data()), u.size() * 2)));
  EXPECT_EQ(Hash64Hex(0x0123456789abcdefull), "0123456789abcdef");
  EXPECT_EQ(Hash64Hex(0), "0000000000000000");
}

TEST(FastHash64, SimilarKeysSpreadEvenly) {
  constexpr int kKeys = 200000, kBuckets = 256;
  std::set<uint64_t> seen;
  std::vector<int> buckets(kBuckets), high(kBuckets);
  for (int i = 0; i < kKeys; ++i) {
    const uint64_t h = FastHash64("cell-height|" + std::to_string(i) + "|w=12000");
    EXPECT_TRUE(seen.insert(h).second) << i;
    ++buckets[h % kBuckets];
    ++high[h >> 56];
  }
  // Each bucket expects 781 keys; a fair hash stays well inside a third of that.
  for (int b = 0; b < kBuckets; ++b) {
    EXPECT_GT(buckets[b], 520) << b;
    EXPECT_LT(buckets[b], 1040) << b;
    EXPECT_GT(high[b], 520) << b;
    EXPECT_LT(high[b], 1040) << b;
  }
}

// Short and long texts, asked twice, and long texts one unit or one unit's length apart: each
// answer is the digest of that text's own UTF-8 bytes, never a remembered neighbour's.
TEST(Utf16Md5Hex, DigestsTheUtf8BytesOfEachText) {
  const auto md5 = [](const std::string& AUtf8) {
    return BytesToHex(MD5(std::span(reinterpret_cast<const uint8_t*>(AUtf8.data()), AUtf8.size())));
  };
  EXPECT_EQ(Utf16Md5Hex(u""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Utf16Md5Hex(u"abc"), "900150983cd24fb0d6963f7d28e17f72");
  const std::u16string longText(300, u'x');
  std::string longUtf8(300, 'x');
  std::u16string other = longText;
  other[150] = u'\u00fc';  // two UTF-8 bytes
  std::string otherUtf8 = longUtf8;
  otherUtf8.replace(150, 1, "\xc3\xbc");
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Utf16Md5Hex(longText), md5(longUtf8)) << pass;
    EXPECT_EQ(Utf16Md5Hex(other), md5(otherUtf8)) << pass;
    EXPECT_EQ(Utf16Md5Hex(std::u16string_view(longText).substr(1)), md5(longUtf8.substr(1))) << pass;
  }
  EXPECT_NE(Utf16Md5Hex(longText), Utf16Md5Hex(other));
}

}  // namespace
