/*
 * Checks how a resource loader keeps cookies in a JSON file: which cookies may be stored, the
 * file's exact bytes and mode, when it is rewritten, and its limits on count and size. Tests fill
 * the jar directly and then pass the loader a made-up response, which triggers the save.
 * ConfigurePersistentCookies loads whatever the file holds at that moment, so a test that reads
 * must write its text first and then configure a fresh loader. Each test with a file works in its
 * own temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

// ADaysFromNow is in days and may be fractional: 1.0 / 24 is one hour ahead, -1 expired yesterday.
// Zero is special and leaves Expires at 0, which marks a session cookie.
THttpCookie Cookie(const std::string& AName, const std::string& AValue, double ADaysFromNow = 10,
                   const std::string& ADomain = "example.test") {
  THttpCookie c;
  c.Name = AName;
  c.Value = AValue;
  c.Domain = ADomain;
  c.Path = "/";
  c.Expires = ADaysFromNow == 0 ? 0 : NowUTC() + ADaysFromNow;
  return c;
}

// Persists the jar as a response that set cookies would.
void AfterCookieResponse(THtmlBrowserResourceLoader& ALoader) {
  // The jar was filled by hand, so the count in the result is what tells the loader that cookies
  // arrived. A result left at its defaults causes no save.
  THttpClientResult r;
  r.CookiesSet = 1;
  ALoader.PersistCookiesAfterResponse(&r);
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. The
// tests use this to show that no helper file stays beside the cookie file.
std::vector<std::string> FolderNames(const std::string& AFolder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string CookieNames(THtmlBrowserResourceLoader& ALoader) {
  std::string names;
  for (const THttpCookie& c : ALoader.CookieJar().List()) names += c.Name + ",";
  return names;
}

}  // namespace

TEST(HtmlCookieFile, PersistableCookiesByTheirText) {
  // Expiry is UTC on both sides, whatever the local zone says.
  const char* oldTz = std::getenv("TZ");
  // setenv may invalidate the pointer getenv returned, so the text is copied first. Afterwards
  // oldTz is only tested for null, which tells an unset variable from an empty one.
  const std::string savedTz = oldTz ? oldTz : "";
  // With a 14 hour offset, one side using local time would shift the comparison far beyond the one
  // hour this cookie has left.
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
  tzset();
  THttpCookie soon = Cookie("a", "b", 1.0 / 24);
  EXPECT_TRUE(IsPersistableCookie(soon));
  // The zone belongs to the whole process, so it is put back before the other checks and tests
  // run.
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  // Each refused row differs from the plain cookie in one respect. The size limit counts name and
  // value together: "n" plus 4095 bytes is 4096 and passes, "n" plus 4096 is 4097 and fails.
  const struct {
    const char* Name;
    THttpCookie C;
    bool Ok;
  } cases[] = {
      {"plain", Cookie("n", "v"), true},
      {"empty value", Cookie("n", ""), true},
      {"leading dot", Cookie("n", "v", 10, ".example.test"), true},
      {"session", Cookie("n", "v", 0), false},
      {"expired", Cookie("n", "v", -1), false},
      {"= in name", Cookie("a=b", "v"), false},
      {"; in name", Cookie("a;b", "v"), false},
      {"line break in value", Cookie("n", "a\nb"), false},
      {"colon in domain", Cookie("n", "v", 10, "example.test:80"), false},
      {"only dots", Cookie("n", "v", 10, ".."), false},
      {"name and value over 4096 bytes", Cookie("n", std::string(4096, 'x')), false},
      {"4096 bytes", Cookie("n", std::string(4095, 'x')), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPersistableCookie(c.C), c.Ok) << c.Name;
  THttpCookie relative = Cookie("n", "v");
  relative.Path = "docs";
  EXPECT_FALSE(IsPersistableCookie(relative));
  // The second argument decides whether empty text is acceptable, as for a cookie value but not
  // for a name.
  EXPECT_FALSE(IsSafeCookieText("", false));
  EXPECT_TRUE(IsSafeCookieText("", true));
  // The length 3 is given explicitly because a plain literal would end at the NUL and test only
  // "a".
  EXPECT_FALSE(IsSafeCookieText(std::string("a\0b", 3), true));
  EXPECT_FALSE(IsSafeCookieText(std::string(65537, 'x'), true));
}

TEST(HtmlCookieFile, WritesTheFileByteForByteAndReadsItBack) {
  ZEF_REQUIRE_TOOLS("python3", "jq");
  TTempDir dir;
  const std::string path = dir.File("jar/cookies.json");
  {
    THtmlBrowserResourceLoader loader(0, 0);
    // The blanks around the path must be trimmed, as the next check compares with the bare path.
    loader.ConfigurePersistentCookies(U("  " + path + " "));
    EXPECT_EQ(loader.CookieStoragePath(), path);
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing written before cookies arrive
    // The value mixes non-ASCII letters, a blank and quotes, so one cookie covers both kinds of
    // JSON escaping.
    THttpCookie keep = Cookie("keep", "gr\xC3\xBC\xC3\x9F \"q\"", 10, ".example.test");
    keep.Secure = true;
    keep.HttpOnly = true;
    ASSERT_TRUE(loader.CookieJar().Add(keep));
    // This cookie sits in the jar but must not reach the file; the second loader below finds only
    // "keep".
    ASSERT_TRUE(loader.CookieJar().Add(Cookie("session", "s", 0)));
    AfterCookieResponse(loader);
    // Checked while the loader is still alive, so the write came from the response and not from
    // destruction.
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  const std::string text = ReadText(path);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const std::string json = text.substr(3);
  EXPECT_EQ(json.find_first_of(" \n"), json.find(" \\\"q"));  // compact: the only blank is inside the value
  EXPECT_NE(json.find("gr\\u00fc\\u00df"), std::string::npos) << json;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass.
  for (unsigned char c : json) EXPECT_LT(c, 0x80);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderNames(dir.File("jar")), std::vector<std::string>{"cookies.json"});
  // The pairs hook keeps each object as a list of pairs, so the script can print the member order,
  // and utf-8-sig skips the byte order mark.
  WriteText(dir.File("order.py"),
            "import json, sys\n"
            "d = json.loads(open(sys.argv[1], encoding='utf-8-sig').read(), object_pairs_hook=lambda p: p)\n"
            "print([k for k, _ in d]); print([[k for k, _ in c] for c in dict(d)['cookies']])\n"
            "print(dict(dict(d)['cookies'][0])['value'])\n");
  const TRunResult order = RunProgram({"/usr/bin/python3", dir.File("order.py"), path});
  ASSERT_EQ(order.ExitCode, 0) << order.Output;
  EXPECT_EQ(order.Output,
            "['version', 'cookies']\n[['name', 'value', 'expires', 'domain', 'path', 'secure', 'httpOnly']]\n"
            "gr\xC3\xBC\xC3\x9F \"q\"\n");
  WriteText(dir.File("nobom.json"), json);
  const TRunResult jq = RunProgram({"jq", "-c", ".version, [.cookies[] | .domain, .secure, .httpOnly]", dir.File("nobom.json")});
  EXPECT_EQ(jq.Output, "1\n[\".example.test\",true,true]\n");

  THtmlBrowserResourceLoader again(0, 0);
  again.ConfigurePersistentCookies(U(path));
  EXPECT_EQ(CookieNames(again), "keep,");
  // The leading dot in the domain lets the cookie go to the www host.
  EXPECT_EQ(again.CookieJar().CookieHeaderFor("https://www.example.test/x"), "keep=gr\xC3\xBC\xC3\x9F \"q\"");
  EXPECT_EQ(again.CookieJar().CookieHeaderFor("http://www.example.test/x"), "");  // secure
  // The same path again neither clears nor reloads.
  ASSERT_TRUE(again.CookieJar().Add(Cookie("mem", "1", 0)));
  // "mem" is a session cookie that exists in memory only, so a reload or a clear would lose it.
  again.ConfigurePersistentCookies(U(path));
  EXPECT_EQ(CookieNames(again), "keep,mem,");
  // Clearing writes at once, with no response needed, and leaves a valid file with an empty list.
  again.ClearCookies();
  EXPECT_EQ(ReadText(path), "\xEF\xBB\xBF{\"version\":1,\"cookies\":[]}");
  EXPECT_EQ(FolderNames(dir.File("jar")), std::vector<std::string>{"cookies.json"});
}

TEST(HtmlCookieFile, WritesOnlyWhenTheJarChanged) {
  TTempDir dir;
  const std::string path = dir.File("c.json");
  THtmlBrowserResourceLoader loader(0, 0);
  loader.ConfigurePersistentCookies(U(path));
  THttpClientResult none;
  loader.PersistCookiesAfterResponse(&none);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(loader.CookieJar().Add(Cookie("a", "1")));
  AfterCookieResponse(loader);
  ASSERT_TRUE(std::filesystem::exists(path));
  WriteText(path, "sentinel");  // a second save of the same state leaves it alone
  AfterCookieResponse(loader);
  EXPECT_EQ(ReadText(path), "sentinel");
}

TEST(HtmlCookieFile, BoundsOnCountAndSize) {
  TTempDir dir;
  const std::string path = dir.File("c.json");
  {
    THtmlBrowserResourceLoader loader(0, 0);
    loader.ConfigurePersistentCookies(U(path));
    // Every cookie has its own name and domain, so none replaces another and a limit per domain
    // could not explain the one that is dropped.
    for (int i = 0; i < 3301; ++i) ASSERT_TRUE(loader.CookieJar().Add(Cookie("c" + std::to_string(i), "v", 10, "h" + std::to_string(i) + ".test")));
    AfterCookieResponse(loader);
  }
  TJsonValue root;
  ASSERT_TRUE(JsonTryParse(ReadText(path), root));
  EXPECT_EQ(root.Member("cookies")->Count(), 3300u);

  // A file of 4000 entries yields 3300.
  std::string many = "{\"version\":1,\"cookies\":[";
  const std::string expires = JsonNumberText(NowUTC() + 10);
  for (int i = 0; i < 4000; ++i)
    many += std::string(i ? "," : "") + "{\"name\":\"c" + std::to_string(i) + "\",\"value\":\"v\",\"expires\":" + expires +
            ",\"domain\":\"h" + std::to_string(i) + ".test\",\"path\":\"/\"}";
  many += "]}";
  WriteText(path, many);
  {
    THtmlBrowserResourceLoader loader(0, 0);
    loader.ConfigurePersistentCookies(U(path));
    EXPECT_EQ(loader.CookieJar().List().size(), 3300u);
  }
  // Exactly 1 MiB is read, one byte more is not; other versions and shapes are ignored.
  const std::string one = "{\"version\":1,\"cookies\":[{\"name\":\"x\",\"value\":\"v\",\"expires\":" + expires +
                          ",\"domain\":\"a.test\",\"path\":\"/\"}]}";
  // Trailing blanks are valid JSON, so the padding changes the size and nothing else: 1048576 is
  // 1024 * 1024.
  const struct {
    std::string Text;
    size_t Expected;
  } files[] = {{one + std::string(1048576 - one.size(), ' '), 1},
               {one + std::string(1048577 - one.size(), ' '), 0},
               {"{\"version\":2,\"cookies\":[]}", 0},
               {"{\"version\":1,\"cookies\":{}}", 0},
               {"[1]", 0},
               {"", 0}};
  for (const auto& f : files) {
    WriteText(path, f.Text);
    THtmlBrowserResourceLoader loader(0, 0);
    loader.ConfigurePersistentCookies(U(path));
    EXPECT_EQ(loader.CookieJar().List().size(), f.Expected) << f.Text.size();
  }
}
