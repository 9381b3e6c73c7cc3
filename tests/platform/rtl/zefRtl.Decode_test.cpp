// Text decoding of UTF-16 and code page 1252, judged by glibc's iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::string IconvToUtf8(const char* from, const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size(), dstLeft = out.size();
  char* dst = out.data();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "<iconv error>";
  out.resize(out.size() - dstLeft);
  return out;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(RtlDecode, Cp1252EveryByteAsIconv) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const std::string in(1, static_cast<char>(b));
    EXPECT_EQ(Cp1252ToUtf8(in), IconvToUtf8("CP1252", in)) << "byte " << b;
  }
  // The unassigned bytes keep their C1 code points rather than vanishing.
  EXPECT_EQ(Cp1252ToUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");
}

TEST(RtlDecode, Utf16BothOrdersAsIconv) {
  const std::string text = "Grüße € 😀 \xEF\xBF\xBD <a/>";
  const std::string le = IconvToUtf8("UTF-8", text);  // identity check of iconv itself
  ASSERT_EQ(le, text);
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  iconv_close(cd);
  for (const char* enc : {"UTF-16LE", "UTF-16BE"}) {
    // Encode with iconv, decode with ours.
    iconv_t c = iconv_open(enc, "UTF-8");
    std::string out(text.size() * 4, '\0');
    char* src = const_cast<char*>(text.data());
    size_t sl = text.size(), dl = out.size();
    char* dst = out.data();
    ASSERT_NE(iconv(c, &src, &sl, &dst, &dl), static_cast<size_t>(-1));
    iconv_close(c);
    out.resize(out.size() - dl);
    const bool be = std::string(enc) == "UTF-16BE";
    EXPECT_EQ(be ? Utf16BEToUtf8(Bytes(out)) : Utf16LEToUtf8(Bytes(out)), text) << enc;
    // A cut pair and a lone last byte end in replacement characters, never past the end.
    const std::string cut = out.substr(0, out.size() - 13);
    const std::string got = be ? Utf16BEToUtf8(Bytes(cut)) : Utf16LEToUtf8(Bytes(cut));
    EXPECT_TRUE(IsValidUtf8(got));
    EXPECT_NE(got.find("\xEF\xBF\xBD"), std::string::npos);
  }
  EXPECT_EQ(Utf16LEToUtf8(Bytes(std::string("\x3D\xD8", 2))), "\xEF\xBF\xBD");  // lone high surrogate
}

TEST(RtlDecode, Utf8Sanitized) {
  EXPECT_EQ(Utf8Sanitized("ok ä"), "ok ä");
  EXPECT_EQ(Utf8Sanitized("a\xC3(\xFF"), "a\xEF\xBF\xBD(\xEF\xBF\xBD");
}
