/*
 * Checks how bytes and headers from the web become text, data and cookies. Text decoding and data
 * URLs are table-driven: each row goes through one call and is compared with the expected result.
 * The cookie tests cover both ways to a Cookie header, from a plain list with a given time and
 * from a jar that is filled, listed and cleared. Both apply domain, path and Secure rules to the
 * request URL.
 */
#include "platform/rtl/zefRtl.WebText.h"

#include <gtest/gtest.h>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Http.h"

namespace {

TBytes B(std::string_view s) { return TBytes(s.begin(), s.end()); }

}  // namespace

TEST(RtlWebText, DecodesByBomThenLabelThenUtf8) {
  // A label may be a bare charset name or a whole Content-Type value. A byte order mark overrides
  // it, and an empty or unknown label falls back to UTF-8, where an undecodable byte becomes
  // U+FFFD.
  const struct {
    std::string Bytes;
    std::string Label;
    std::u16string Text;
  } cases[] = {
      {"Gr\xFC\xDF", "text/html; charset=ISO-8859-1", u"Gr\u00fc\u00df"},
      {"\x80", "latin1", u"\u20ac"},  // browsers read latin1 as windows-1252
      {"\x80", "text/plain;charset=\"us-ascii\"", u"\u20ac"},
      {"\xA4", "iso-8859-15", u"\u20ac"},
      {"\x82\xA0", "Shift_JIS", u"\u3042"},
      {"\xEF\xBB\xBFGr\xC3\xBC", "windows-1252", u"Gr\u00fc"},  // the BOM wins
      {std::string("\xFE\xFF\x00\x41", 4), "utf-8", u"A"},
      {"Gr\xC3\xBC", "", u"Gr\u00fc"},
      {"Gr\xC3\xBC", "x-unknown-label", u"Gr\u00fc"},
      {"a\xFF" "b", "", u"a\ufffdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeWebText(B(c.Bytes), c.Label), c.Text) << c.Bytes << " / " << c.Label;
  // The parameter name is found in any case, and the blanks and quotes around its value are
  // dropped.
  EXPECT_EQ(CharsetFromContentType("text/html; foo=bar; CHARSET = 'utf-8' "), "utf-8");
  EXPECT_EQ(CharsetFromContentType("text/html"), "");
}

TEST(RtlWebText, DataUrls) {
  const struct {
    std::string Url;
    bool Ok;
    std::string Data, Type;
  } cases[] = {
      {"data:image/png;base64,UE5H", true, "PNG", "image/png"},
      {" DATA:Image/PNG;BASE64,UE 5H\n", true, "PNG", "image/png"},
      {"data:,a%20b%41", true, "a bA", "text/plain"},
      {"data:image/svg+xml;charset=utf-8,%3Csvg%3E", true, "<svg>", "image/svg+xml"},
      {"data:image/png;base64,U%45%35H", true, "PNG", "image/png"},
      {"data:image/png;base64,@@@", false, "", ""},
      {"data:image/png;base64", false, "", ""},
      {"http://a/b", false, "", ""},
  };
  for (const auto& c : cases) {
    // Both outputs start with junk, so the failing rows also prove that a refused URL leaves them
    // empty and not with old content.
    TBytes data{1};
    std::string type = "x";
    EXPECT_EQ(DecodeDataUrl(c.Url, data, type), c.Ok) << c.Url;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.Data) << c.Url;
    EXPECT_EQ(type, c.Type) << c.Url;
  }
  // Incomplete or non-hex escapes stay as written.
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

// The Cookie header a request would carry, by the matching rules of browsers.
TEST(RtlHttpCookies, HeaderForAUrl) {
  TDateTime now = 46000;
  // An expiry of 0 marks a cookie without an end date; it is sent although 0 lies before now.
  auto c = [](std::string AName, std::string ADomain, std::string APath, bool ASub = false, bool ASecure = false,
              double AExpires = 0) {
    THttpCookie k;
    k.Name = AName;
    k.Value = "v";
    k.Domain = ADomain;
    k.Path = APath;
    k.IncludeSubdomains = ASub;
    k.Secure = ASecure;
    k.Expires = AExpires;
    return k;
  };
  const std::vector<THttpCookie> jar{
      c("host", "shop.test", "/"),           c("sub", ".shop.test", "/", true),
      c("deep", "shop.test", "/cart/items"), c("cart", "shop.test", "/cart"),
      c("sec", "shop.test", "/", false, true), c("old", "shop.test", "/", false, false, now - 1),
      c("later", "shop.test", "/", false, false, now + 1), c("other", "othershop.test", "/", true)};
  // Longer paths come first, and equal ones keep the order of the list: /cart/items/1 gives deep,
  // cart, then the "/" cookies. A path matches at segment borders, so /cart does not cover /cartx.
  // A domain likewise matches at a dot, so xshop.test gets nothing.
  const struct {
    std::string Url, Header;
  } cases[] = {
      {"http://shop.test/", "host=v; sub=v; later=v"},
      {"https://shop.test/cart/items/1", "deep=v; cart=v; host=v; sub=v; sec=v; later=v"},
      {"http://shop.test/cartx", "host=v; sub=v; later=v"},
      {"http://www.shop.test/cart", "sub=v"},
      {"http://SHOP.test/cart/", "cart=v; host=v; sub=v; later=v"},
      {"http://xshop.test/", ""},
      {"ftp://shop.test/", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(HttpCookieHeaderFromList(jar, k.Url, now), k.Header) << k.Url;
}

TEST(RtlHttpCookies, JarListsWhatItWasGiven) {
  THttpCookieJar jar;
  THttpCookie k;
  k.Name = "n";
  k.Value = "v w";
  // IncludeSubdomains is not set here; the leading dot alone makes the jar report it as true
  // below.
  k.Domain = ".a.test";
  k.Path = "/p";
  k.Expires = UnixToDateTime(4102444800);  // 2100-01-01
  k.Secure = true;
  k.HttpOnly = true;
  ASSERT_TRUE(jar.Add(k));
  // A tab in the value makes Add refuse the cookie, and the one stored before under the same name
  // keeps its value.
  k.Value = "a\tb";
  EXPECT_FALSE(jar.Add(k));
  const std::vector<THttpCookie> list = jar.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Value, "v w");
  EXPECT_EQ(list[0].Domain, ".a.test");
  EXPECT_TRUE(list[0].IncludeSubdomains);
  EXPECT_TRUE(list[0].Secure);
  EXPECT_TRUE(list[0].HttpOnly);
  // The date survives the trip through the jar to the exact second.
  EXPECT_EQ(DateTimeToUnix(list[0].Expires), 4102444800);
  EXPECT_EQ(jar.CookieHeaderFor("https://b.a.test/p/q"), "n=v w");
  jar.Clear();
  EXPECT_TRUE(jar.List().empty());
}
