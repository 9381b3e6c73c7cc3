// URI parsing and reference resolution (RFC 3986 section 5.4 examples).
#include "platform/rtl/zefRtl.Uri.h"

#include <gtest/gtest.h>

namespace {

// Scheme and host keep the case they were written in, and the delimiters are not part of the
// stored values.
TEST(Uri, ParsesEveryPart) {
  TUri u;
  ASSERT_TRUE(UriTryParse("HTTPS://user:pw@Example.org:8443/a/b?x=1&y#frag", u));
  EXPECT_EQ(u.Scheme, "HTTPS");
  EXPECT_EQ(u.UserName, "user");
  EXPECT_EQ(u.Password, "pw");
  EXPECT_EQ(u.Host, "Example.org");
  EXPECT_EQ(u.Port, 8443);
  EXPECT_EQ(u.Path, "/a/b");
  EXPECT_EQ(u.Query, "x=1&y");
  EXPECT_EQ(u.Fragment, "frag");
  ASSERT_TRUE(UriTryParse("https://[::1]/x", u));
  EXPECT_EQ(u.Host, "[::1]");
  // No port is written, so the default of the scheme applies.
  EXPECT_EQ(u.EffectivePort(), 443);
  ASSERT_TRUE(UriTryParse("https://h:/x", u));
  // A colon without digits counts as no port, which is stored as -1.
  EXPECT_EQ(u.Port, -1);
}

TEST(Uri, RefusesMalformedText) {
  // 65536 is one past the largest port. Raw non-ASCII bytes are refused, as is a text without a
  // scheme.
  const char* bad[] = {"https://h/a b",     "https://h:65536/",    "https://h:8x/", "1http://h/",
                       "https://h/%zz",     "https://h/\x7f",      "https://[::1/", "https://h<>/",
                       "/relative/only",    "https://h/\xc3\xa4"};
  for (const char* text : bad) {
    TUri u;
    EXPECT_FALSE(UriTryParse(text, u)) << text;
  }
}

TEST(Uri, ResolvesReferences) {
  // A relative path replaces what follows the last slash, "d;p", and drops the query: "g" gives
  // /b/c/g. An empty reference or a bare fragment keeps both. Surplus ".." steps stop at the root,
  // so "../../../g" gives /g.
  const std::string base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},           {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"},        {"..", "http://a/b/"},
      {"../g", "http://a/b/g"}, {"../../g", "http://a/g"},      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},   {"/../g", "http://a/g"},        {"g/../h", "http://a/b/c/h"}};
  for (const auto& [ref, expected] : cases) {
    std::string out;
    ASSERT_TRUE(UriTryResolve(base, ref, out)) << ref;
    EXPECT_EQ(out, expected) << ref;
  }
  std::string out;
  // A base without a scheme cannot anchor a reference, so the call fails.
  EXPECT_FALSE(UriTryResolve("/no/scheme", "g", out));
}

}  // namespace
