// Base64 of RFC 4648; openssl judges a large random buffer.
#include "platform/rtl/zefRtl.Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/common/TestSupport.h"

namespace {

std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }
TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// Lengths 0 to 6 cover each remainder of three: one byte left over gives two padding signs, two
// give one, none gives none.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(Base64Encode(Bytes(plain)), coded);
    TBytes out;
    EXPECT_TRUE(Base64TryDecode(coded, out)) << coded;
    EXPECT_EQ(Str(out), plain);
  }
}

TEST(Base64, DecodeToleranceAndErrors) {
  // Line breaks, blanks, tabs and a missing padding are accepted.
  const std::pair<const char*, const char*> good[] = {
      {"Zm9v\r\nYmFy", "foobar"}, {"Zm9v\tYmFy", "foobar"}, {" Zm9v YmE= \n", "fooba"}, {"Zm9vYg", "foob"}, {"Zm8", "fo"}};
  // "Zm9vYg" has six digits: four make three bytes, and the last two hold 12 bits, enough for one
  // more.
  for (const auto& [coded, plain] : good) EXPECT_EQ(Str(Base64Decode(coded)), plain) << coded;
  // Anything else fails with nothing decoded.
  for (const char* bad : {"Zm9v*mFy", "Z", "Zm9vY", "Zg==Zg==", "Zg=", "Zm8==", "Zm9v-_"}) {
    // Filled beforehand, so the check for empty proves that a failure clears the output. Among the
    // refused: a lone last digit, whose 6 bits make no byte, data after padding, a wrong count of
    // padding signs and the URL alphabet.
    TBytes out{1, 2};
    EXPECT_FALSE(Base64TryDecodeLenient(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

TEST(Base64, AgreesWithOpenssl) {
  ZEF_REQUIRE_TOOLS("openssl");
  // The fixed seed gives the same bytes on every run. 100000 is 3 * 33333 + 1, so the text also
  // ends in a padded group.
  std::mt19937 rng(7);
  TBytes data(100000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("b64"), Base64Encode(data));
  // The encoder writes one long line, which openssl reads only with -A.
  const auto r = zef::test::RunProgram({"openssl", "base64", "-d", "-A", "-in", dir.File("b64"), "-out", dir.File("bin")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(zef::test::ReadText(dir.File("bin")), Str(data));
  // openssl's 64-column output decodes to the same bytes.
  const auto w = zef::test::RunProgram({"openssl", "base64", "-in", dir.File("bin"), "-out", dir.File("wrapped")});
  ASSERT_EQ(w.ExitCode, 0);
  EXPECT_EQ(Base64Decode(zef::test::ReadText(dir.File("wrapped"))), data);
}

}  // namespace
