/*
 * Checks Base64 coding in both directions, for known pairs and for all byte values, and which
 * input the decoder skips or refuses.
 */
#include "platform/rtl/zefRtl.Base64.h"

#include <gtest/gtest.h>

namespace {

TBytes B(const std::string& s) { return TBytes(s.begin(), s.end()); }

TEST(RtlBase64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(Base64Encode(B(plain)), coded);
    EXPECT_EQ(Base64Decode(coded), B(plain));
  }
  // 256 bytes leave a remainder of one after groups of three, so this round trip also covers
  // padding with two signs.
  const TBytes all = [] {
    TBytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
  }();
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(RtlBase64, LayoutCharactersSkippedOthersRefused) {
  EXPECT_EQ(Base64Decode(" Zm9v\r\n\tYmFy \n"), B("foobar"));
  // These fail for a foreign character, missing padding, data after padding, too much padding and
  // the URL alphabet's "-".
  for (const char* bad : {"Zm9v!mFy", "Zm9", "Zg==Zm9v", "Z===", "Zm-v"}) EXPECT_THROW(Base64Decode(bad), EConvertError) << bad;
}

}  // namespace
