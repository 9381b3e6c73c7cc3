/*
 * Checks which HTTP responses may be cached and for how long, and how the loader fetches from
 * files, data: URLs, HTTP and HTTPS. The rule tests feed fake headers to the parsing and freshness
 * functions under a fixed clock, so lifetimes come out as exact seconds. The cache tests store
 * entries directly and watch which ones are evicted. The server tests count the requests that
 * arrive, which tells an answer from the cache apart from one that was fetched again. The clock
 * and the transport settings are shared by the whole process, so a test that changes them must put
 * them back.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

// Response headers from a table.
class TFakeHeaders : public THtmlResponseHeaders {
 public:
  // Keeps the order of the table, which matters if a name is listed twice, because the lookup
  // returns the first match.
  TFakeHeaders(std::initializer_list<std::pair<std::u16string, std::u16string>> AItems) : FItems(AItems) {}
  // Compares names exactly, including letter case, so a row must spell a header the way the cache
  // rules ask for it. A header not in the table gives an empty string.
  std::u16string Header(std::u16string_view AName) const override {
    for (const auto& [name, value] : FItems)
      if (Utf16ToUtf8(name) == Utf16ToUtf8(AName)) return value;
    return {};
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> FItems;
};

// Ignores whether the encoding succeeded, so callers must pass a date that exists.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  TDateTime v = 0;
  TryEncodeDateTime(y, mo, d, h, mi, s, 0, v);
  return v;
}

// Whole seconds, truncated towards zero. The result is exact only under TFixedClock; with a
// running clock, time passes between storing a value and reading it here.
int64_t SecondsFromNow(TDateTime AValue) {
  return (DateTimeToMilliseconds(AValue) - DateTimeToMilliseconds(NowUTC())) / 1000;
}

// Holds the clock still for one scope. Clearing it in the destructor also covers an ASSERT that
// leaves the test early, which would otherwise carry the fixed time into later tests.
struct TFixedClock {
  explicit TFixedClock(TDateTime AUtc) { SetClock(AUtc); }
  ~TFixedClock() { ClearClock(); }
};

}  // namespace

TEST(HtmlCacheRules, DirectivesReadAsBrowsersRead) {
  // Directive names match in any letter case, on either side of the comparison.
  EXPECT_TRUE(HeaderHasDirective(u"public, No-Store", u"no-store"));
  EXPECT_TRUE(HeaderHasDirective(u" max-age = 5 ,x", u"MAX-AGE"));
  // The whole name has to match; no-storex merely begins with the wanted one.
  EXPECT_FALSE(HeaderHasDirective(u"no-storex, private", u"no-store"));
  // The first directive of the name decides: max-age=1, max-age=9 gives 1, and max-age=x,
  // max-age=9 fails instead of moving on to the 9. Quotes around the number are accepted.
  // Negative, empty, non-numeric and 64-bit overflowing values are refused.
  const struct {
    std::u16string Header;
    bool Ok;
    int64_t Value;
  } cases[] = {{u"max-age=60", true, 60},         {u"public, MAX-AGE = \"120\"", true, 120},
               {u"max-age=-1", false, 0},         {u"max-age=abc", false, 0},
               {u"max-age=1, max-age=9", true, 1}, {u"max-age=x, max-age=9", false, 0},
               {u"max-age", false, 0},            {u"max-age=\"\"", false, 0},
               {u"s-maxage=5", false, 0},         {u"max-age=99999999999999999999999", false, 0}};
  for (const auto& c : cases) {
    // Starts at a value that no row expects, so the 0 in the failing rows proves that the function
    // resets its output.
    int64_t v = 77;
    EXPECT_EQ(TryGetHeaderDirectiveInt64(c.Header, u"max-age", v), c.Ok) << U8(c.Header);
    EXPECT_EQ(v, c.Value) << U8(c.Header);
  }
}

// Three forms of one instant; python's email.utils must agree on every generated date.
TEST(HtmlCacheRules, HttpDatesOfAllFormsAgreeWithPython) {
  ZEF_REQUIRE_TOOLS("python3");
  // The century of a two-digit year depends on the current year, so the clock has to stand still
  // for the expected dates to hold.
  TFixedClock clock(At(2026, 6, 1));
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::vector<std::string> texts;
  std::vector<TDateTime> expected;
  // The multipliers spread the 40 dates over months, days and times. For i = 5 this gives 26
  // December 1985, 15:55:05. Days stop at 28, so each one exists in any month.
  for (int i = 0; i < 40; ++i) {
    const int year = 1980 + i % 46, month = 1 + i * 7 % 12, day = 1 + i * 5 % 28;
    const int h = i * 3 % 24, mi = i * 11 % 60, s = i * 13 % 60;
    const TDateTime v = At(year, month, day, h, mi, s);
    // DayOfWeek counts from 1 for Sunday, while the name tables start at index 0.
    const int wd = DayOfWeek(v) - 1;
    char buf[3][80];
    std::snprintf(buf[0], 80, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[wd], day, kMonths[month - 1], year, h, mi, s);
    // This form drops the century, which the parser has to restore.
    std::snprintf(buf[1], 80, "%s, %02d-%s-%02d %02d:%02d:%02d GMT", kLongDays[wd], day, kMonths[month - 1], year % 100,
                  h, mi, s);
    // Here the day is padded with a blank instead of a zero and no time zone is given.
    std::snprintf(buf[2], 80, "%s %s %2d %02d:%02d:%02d %04d", kDays[wd], kMonths[month - 1], day, h, mi, s, year);
    // The three texts of a date are appended in the order of buf, so index 1 is the form with the
    // two-digit year. Seen from 2026, 80 to 99 mean 1980 to 1999, and 00 to 19 mean 2000 to 2019.
    for (int f = 0; f < 3; ++f) {
      texts.push_back(buf[f]);
      // Two-digit years within 50 years after 2026 are this century's.
      expected.push_back(f == 1 && year < 2000 && year % 100 <= 76 ? At(year + 100, month, day, h, mi, s) : v);
    }
  }
  TTempDir dir;
  std::string list;
  for (const std::string& t : texts) list += t + "\n";
  WriteText(dir.File("dates.txt"), list);
  // The script prints one Unix time per input line. The form without a zone gives python a date
  // without one, and timestamp() would read that as local time, so UTC is filled in first.
  WriteText(dir.File("p.py"),
            "import sys, email.utils, datetime\n"
            "for line in open(sys.argv[1]):\n"
            "    d = email.utils.parsedate_to_datetime(line.strip())\n"
            "    if d.tzinfo is None: d = d.replace(tzinfo=datetime.timezone.utc)\n"
            "    print(int(d.timestamp()))\n");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("p.py"), dir.File("dates.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<int64_t> python;
  // Takes one number per line break, so text after the last break would be ignored.
  for (size_t pos = 0, end; (end = r.Output.find('\n', pos)) != std::string::npos; pos = end + 1)
    python.push_back(StrToInt64(r.Output.substr(pos, end - pos)));
  // Must be fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(python.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    TDateTime v = 0;
    ASSERT_TRUE(TryParseHttpDate(U(texts[i]), v)) << texts[i];
    // Compared as whole Unix seconds, which avoids differences from the floating-point
    // representation of a date.
    EXPECT_EQ(DateTimeToUnix(v), DateTimeToUnix(expected[i])) << texts[i];
    EXPECT_EQ(DateTimeToUnix(v), python[i]) << texts[i];
  }
}

TEST(HtmlCacheRules, HttpDatesRefuseWhatIsNoDate) {
  TFixedClock clock(At(2026, 6, 1));
  TDateTime v = 0;
  // 76 is exactly 50 years after 2026 and still belongs to this century. Only the year counts,
  // since November 2076 is already more than 50 years after the fixed June date. Names may be in
  // lower case, and the weekday is not checked against the date: that day is a Friday.
  EXPECT_TRUE(TryParseHttpDate(u"sunday, 06-nov-76 08:49:37 GMT", v));
  EXPECT_EQ(DateTimeToUnix(v), DateTimeToUnix(At(2076, 11, 6, 8, 49, 37)));
  // 77 would be 51 years ahead, so it falls back to 1977.
  EXPECT_TRUE(TryParseHttpDate(u"Sunday, 06-Nov-77 08:49:37 GMT", v));
  EXPECT_EQ(DateTimeToUnix(v), DateTimeToUnix(At(1977, 11, 6, 8, 49, 37)));
  // Each text breaks one thing: no zone, a zone other than GMT, 31 April, second 60, an unknown
  // month, hour 24, day 0, and finally two texts that hold no date at all.
  for (const char16_t* bad : {u"Sun, 06 Nov 1994 08:49:37", u"Sun, 06 Nov 1994 08:49:37 UTC", u"Thu, 31 Apr 2025 10:00:00 GMT",
                              u"Sun, 06 Nov 1994 08:49:60 GMT", u"Sun, 06 Foo 1994 08:49:37 GMT",
                              u"Sun, 06 Nov 1994 24:00:00 GMT", u"Sun Nov  0 08:49:37 1994", u"", u"0"}) {
    EXPECT_FALSE(TryParseHttpDate(bad, v)) << U8(bad);
    // The value still holds the 1977 date when the first bad text is parsed, so zero here shows
    // that a failure clears the output.
    EXPECT_EQ(v, 0);
  }
}

// Freshness of a new 200 response, one row per header combination.
TEST(HtmlCacheRules, FreshnessOfNewResponses) {
  // The same instant as the Date header below, so lifetimes come out without any correction for
  // age.
  TFixedClock clock(At(2026, 3, 10, 12));
  const std::u16string date = u"Tue, 10 Mar 2026 12:00:00 GMT";
  // Cacheable is the return value expected from ApplyResponseCacheHeaders. In the heuristic row,
  // Last-Modified lies ten days before Date; ten days are 864000 seconds and a tenth of that is
  // 86400. A max-age of 60 with an Age of 20 leaves 40, and with an Age of 100 it leaves 0, not a
  // negative lifetime. In the rows for no-store and Vary star, the lifetime of 60 is still worked
  // out although the response may not be stored.
  const struct {
    const char* Name;
    TFakeHeaders Headers;
    int32_t Status;
    bool Cacheable;
    bool MustRevalidate;
    int64_t Lifetime;  // seconds from now (checked when not revalidating)
  } cases[] = {
      {"max-age", {{u"Cache-Control", u"max-age=600"}}, 200, true, false, 600},
      {"max-age 0", {{u"Cache-Control", u"max-age=0"}}, 200, true, false, 0},
      {"twenty years cut to ten", {{u"Cache-Control", u"max-age=630720000"}}, 200, true, false, 315360000},
      {"age beyond max-age", {{u"Cache-Control", u"max-age=60"}, {u"Age", u"100"}}, 200, true, false, 0},
      {"age subtracted", {{u"Cache-Control", u"max-age=60"}, {u"Age", u"20"}}, 200, true, false, 40},
      {"negative max-age falls to Expires",
       {{u"Cache-Control", u"max-age=-5"}, {u"Date", date}, {u"Expires", u"Tue, 10 Mar 2026 13:00:00 GMT"}}, 200, true,
       false, 3600},
      {"Expires before Date", {{u"Date", date}, {u"Expires", u"Tue, 10 Mar 2026 11:00:00 GMT"}}, 200, true, false, 0},
      {"Expires without Date", {{u"Expires", u"Tue, 10 Mar 2026 12:10:00 GMT"}}, 200, true, false, 600},
      {"heuristic tenth", {{u"Date", date}, {u"Last-Modified", u"Sat, 28 Feb 2026 12:00:00 GMT"}}, 200, true, false,
       86400},
      {"no heuristic for 201", {{u"Date", date}, {u"Last-Modified", u"Sat, 28 Feb 2026 12:00:00 GMT"}}, 201, true,
       true, 0},
      {"no heuristic with must-revalidate",
       {{u"Cache-Control", u"must-revalidate"}, {u"Last-Modified", u"Sat, 28 Feb 2026 12:00:00 GMT"}}, 200, true, true,
       0},
      {"no-cache", {{u"Cache-Control", u"no-cache, max-age=600"}}, 200, true, true, 0},
      {"Pragma without Cache-Control", {{u"Pragma", u" No-Cache "}, {u"Expires", u"Tue, 10 Mar 2026 13:00:00 GMT"}}, 200,
       true, true, 0},
      {"no-store anywhere", {{u"Cache-Control", u"public, max-age=60, no-store"}}, 200, false, false, 60},
      {"Vary star", {{u"Cache-Control", u"max-age=60"}, {u"Vary", u"Accept, *"}}, 200, false, false, 60},
      {"nothing", {}, 200, true, true, 0},
  };
  for (const auto& c : cases) {
    THtmlBrowserBinaryResource entry;
    entry.StatusCode = c.Status;
    // Left over on purpose: none of the rows sends an ETag, so the old one must vanish.
    entry.ETag = u"stale";
    // The false says that this is a new response and not the answer to a revalidation; the next
    // test passes true.
    EXPECT_EQ(ApplyResponseCacheHeaders(entry, c.Headers, false, u"*/*", u""), c.Cacheable) << c.Name;
    EXPECT_EQ(entry.MustRevalidate, c.MustRevalidate) << c.Name;
    EXPECT_EQ(entry.ETag, u"") << c.Name;  // a new response replaces every field
    if (!c.MustRevalidate) {
      EXPECT_EQ(SecondsFromNow(entry.FreshUntilUtc), c.Lifetime) << c.Name;
    }
    // A lifetime of 0 needs no MustRevalidate to count as not fresh. Being fresh says nothing
    // about being storable: the no-store row passes here as fresh.
    EXPECT_EQ(IsCachedResourceFresh(entry), !c.MustRevalidate && c.Lifetime > 0) << c.Name;
  }
}

TEST(HtmlCacheRules, RevalidationKeepsWhatTheAnswerLacks) {
  TFixedClock clock(At(2026, 3, 10, 12));
  THtmlBrowserBinaryResource entry;
  entry.StatusCode = 200;
  // Sets up an entry with both validators that is out of date from the start.
  ASSERT_TRUE(ApplyResponseCacheHeaders(
      entry, TFakeHeaders{{u"Cache-Control", u"max-age=0"}, {u"ETag", u"\"a\""}, {u"Last-Modified", u"Sat, 28 Feb 2026 12:00:00 GMT"}},
      false, u"*/*", u""));
  EXPECT_FALSE(IsCachedResourceFresh(entry));
  entry.CacheControl.clear();  // now only the heuristic of the stored Last-Modified can apply
  // Now with true, as for a 304: the ETag sent replaces the old one, while Last-Modified, which
  // this answer lacks, is kept.
  ASSERT_TRUE(ApplyResponseCacheHeaders(entry, TFakeHeaders{{u"ETag", u"\"b\""}, {u"Date", u"Tue, 10 Mar 2026 12:00:00 GMT"}},
                                        true, u"*/*", u""));
  EXPECT_EQ(entry.ETag, u"\"b\"");
  EXPECT_EQ(entry.LastModified, u"Sat, 28 Feb 2026 12:00:00 GMT");
  // Proves that the kept Last-Modified was used: ten days between it and the new Date, divided by
  // ten, make one day.
  EXPECT_EQ(SecondsFromNow(entry.FreshUntilUtc), 86400);
  EXPECT_TRUE(IsCachedResourceFresh(entry));
}

TEST(HtmlCacheRules, VarySignatureNamesOnlyWhatWeSend) {
  // Each line holds the name's length, the lower-case name, the value's length and the value. With
  // the lengths in front, a value containing a line break or an equals sign cannot be mistaken for
  // another field.
  EXPECT_EQ(BuildVaryRequestSignature(u"Accept, Cookie", u"*/*", u""), u"6:accept=3:*/*\n6:cookie=0:\n");
  // The empty list item is skipped. X-Custom is a header the loader does not send, so its value
  // has length 0, while User-Agent gets the loader's own 14 characters.
  EXPECT_EQ(BuildVaryRequestSignature(u" , X-Custom,user-agent", u"a", u"b"),
            u"8:x-custom=0:\n10:user-agent=14:zefBrowser/1.0\n");
  // The length counts UTF-16 units: s=ä is 3, although it would take 4 bytes in UTF-8.
  EXPECT_EQ(BuildVaryRequestSignature(u"Cookie", u"", u"s=\u00e4"), u"6:cookie=3:s=\u00e4\n");
}

TEST(HtmlResourceCache, EvictsLeastRecentlyUsedWithinBothLimits) {
  THtmlBrowserResourceLoader loader(256, 1000);
  auto entry = [](size_t ABytes) {
    THtmlBrowserBinaryResource e;
    e.Bytes.assign(ABytes, 7);
    return e;
  };
  // Fills the limit of 256 entries exactly while using just 256 of the 1000 bytes, so the next
  // store hits the entry limit and not the byte limit.
  for (int i = 0; i < 256; ++i) loader.StoreCachedResource(u"k" + U(std::to_string(i)), entry(1));
  THtmlBrowserBinaryResource hit;
  ASSERT_TRUE(loader.TryGetCachedResource(u"k0", hit));  // protects the oldest
  // Entry number 257 pushes one out. Since k0 has just been read, k1 is now the least recently
  // used.
  loader.StoreCachedResource(u"k256", entry(1));
  EXPECT_EQ(loader.CacheEntryCount(), 256u);
  EXPECT_TRUE(loader.TryGetCachedResource(u"k0", hit));
  EXPECT_FALSE(loader.TryGetCachedResource(u"k1", hit));
  // 700 bytes push out the oldest entries until the byte count fits.
  loader.StoreCachedResource(u"big", entry(800));
  // 256 entries of one byte plus these 800 make 1056, which is 56 too many. Eviction starts with
  // the least recently used, so k2 goes first, and it must spare the entry just stored.
  EXPECT_LE(loader.CacheByteCount(), 1000);
  EXPECT_TRUE(loader.TryGetCachedResource(u"big", hit));
  EXPECT_FALSE(loader.TryGetCachedResource(u"k2", hit));
  // Too big for the limit: not stored, and the older entry under its key is gone.
  const int64_t before = loader.CacheByteCount();
  loader.StoreCachedResource(u"big", entry(1001));
  EXPECT_FALSE(loader.TryGetCachedResource(u"big", hit));
  // The count falls by exactly the 800 bytes of the old entry, so the refused store evicted
  // nothing else.
  EXPECT_EQ(loader.CacheByteCount(), before - 800);
  // If either limit is zero or negative, the cache is switched off and a store has no effect.
  for (const auto& [entries, bytes] : {std::pair<int32_t, int64_t>{0, 100}, {10, 0}, {-3, 100}, {10, -1}}) {
    THtmlBrowserResourceLoader none(entries, bytes);
    none.StoreCachedResource(u"a", entry(1));
    EXPECT_EQ(none.CacheEntryCount(), 0u);
  }
}

TEST(HtmlResourceLoader, CacheKeysAndAcceptHeaders) {
  // The key joins URL, kind and Accept value, so the same address fetched for another purpose gets
  // an entry of its own.
  EXPECT_EQ(BuildResourceCacheKey(u"https://a.test/s.css", hbrkStylesheet, DefaultAcceptHeader(hbrkStylesheet)),
            u"https://a.test/s.css|kind=1|accept=text/css,*/*;q=0.3");
  // The Accept value is trimmed and lower-cased, while the URL goes in untouched, fragment
  // included.
  EXPECT_EQ(BuildResourceCacheKey(u"u#f", hbrkImage, u"  Image/PNG "), u"u#f|kind=3|accept=image/png");
  // An Accept value made up of blanks is left out of the key altogether.
  EXPECT_EQ(BuildResourceCacheKey(u"u", hbrkBinary, u" "), u"u|kind=4");
  // The limits are 16 MiB for documents, 32 MiB for images and 8 MiB for other binary data.
  EXPECT_EQ(HtmlResourceSizeLimit(hbrkDocument), 16 << 20);
  EXPECT_EQ(HtmlResourceSizeLimit(hbrkImage), 32 << 20);
  EXPECT_EQ(HtmlResourceSizeLimit(hbrkBinary), 8 << 20);
}

// Local files and data: images, which never reach the network.
TEST(HtmlResourceLoader, LocalFilesAndDataUrls) {
  TTempDir dir;
  // The blanks and the umlaut in the names make the test depend on percent decoding: the URL
  // spells them %20 and %C3%A4.
  std::filesystem::create_directories(dir.File("a b"));
  WriteText(dir.File("a b/p ä.png"), "PNGDATA");
  THtmlBrowserResourceLoader loader(16, 1 << 20);
  TBytes bytes;
  std::u16string finalUrl, mime;
  const std::u16string fileUrl = U("FILE://" + dir.Path() + "/a%20b/p%20%C3%A4.png");
  // Blanks around the URL are dropped and the scheme is accepted in capitals. The final URL keeps
  // that spelling instead of being rewritten.
  ASSERT_TRUE(loader.FetchBytes(u"  " + fileUrl, bytes, finalUrl, mime, hbrkImage, u"", nullptr));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNGDATA");
  EXPECT_EQ(finalUrl, fileUrl);
  // The content is not a real PNG, so the type has to come from the file name.
  EXPECT_EQ(mime, u"image/png");
  EXPECT_TRUE(loader.FetchBytes(U(dir.File("a b/p ä.png")), bytes, finalUrl, mime, hbrkBinary, u"", nullptr));
  // Origin is the page that asks; left empty, local files may be read. The two rows with a web
  // origin name the same file that was fetched above, so the origin alone makes them fail. The
  // data: image is refused here for its kind, hbrkBinary, and accepted below as hbrkImage.
  const struct {
    std::string Url;
    THtmlBrowserResourceKind Kind;
    std::string Origin;
  } refused[] = {
      {"file://" + dir.Path() + "/a%20b", hbrkBinary, ""},           // a folder
      {dir.File("a b"), hbrkBinary, ""},                               // a folder by path
      {"file://" + dir.Path() + "/missing.png", hbrkImage, ""},       // no file: never reaches the client
      {"file://" + dir.Path() + "/a%20b/p%20%C3%A4.png%00.txt", hbrkImage, ""},  // a decoded NUL
      {"file:///dev/zero", hbrkBinary, ""},                            // a device
      {dir.File("a b/p ä.png"), hbrkImage, "https://web.test/page"},  // a web page reads no files
      {"file://" + dir.Path() + "/a%20b/p%20%C3%A4.png", hbrkImage, "http://web.test/"},
      {"data:image/png;base64,UE5H", hbrkBinary, ""},
      {"javascript:alert(1)", hbrkImage, ""},
      {"about:blank", hbrkDocument, ""},
      {"   ", hbrkImage, ""},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(loader.FetchBytes(U(r.Url), bytes, finalUrl, mime, r.Kind, u"", nullptr, U(r.Origin))) << r.Url;
  // A web page may use an image data: URL although it may not read files, since the bytes are in
  // the URL itself.
  ASSERT_TRUE(loader.FetchBytes(u"data:image/png;base64,UE5H", bytes, finalUrl, mime, hbrkImage, u"", nullptr,
                                u"https://web.test/"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG");
  EXPECT_EQ(mime, u"image/png");
}

TEST(HtmlResourceLoader, LocalFilesOverTheirKindsLimitAreRefused) {
  TTempDir dir;
  // Extends an empty file to the wanted size, which takes hardly any time or disk space where the
  // file system supports sparse files.
  auto sized = [&](const std::string& AName, int64_t ASize) {
    WriteText(dir.File(AName), "");
    std::filesystem::resize_file(dir.File(AName), static_cast<uintmax_t>(ASize));  // sparse
    return U(dir.File(AName));
  };
  // With no cache, each fetch has to look at the file again.
  THtmlBrowserResourceLoader loader(0, 0);
  TBytes bytes;
  std::u16string finalUrl, mime;
  // The limit itself is still allowed; one byte more is refused on the next line.
  EXPECT_TRUE(loader.FetchBytes(sized("font.bin", kHtmlResourceBinaryLimit), bytes, finalUrl, mime, hbrkBinary, u"", nullptr));
  EXPECT_FALSE(loader.FetchBytes(sized("font2.bin", kHtmlResourceBinaryLimit + 1), bytes, finalUrl, mime, hbrkBinary, u"",
                                 nullptr));
  // The same size passes as an image, because the limit depends on the kind asked for and the one
  // for images is larger.
  EXPECT_TRUE(loader.FetchBytes(sized("font2.bin", kHtmlResourceBinaryLimit + 1), bytes, finalUrl, mime, hbrkImage, u"",
                                nullptr));
  EXPECT_FALSE(loader.FetchBytes(sized("page.html", kHtmlResourceTextLimit + 1), bytes, finalUrl, mime, hbrkDocument, u"",
                                 nullptr));
}

TEST(HtmlResourceLoader, TextHonoursBomAndCharset) {
  TTempDir dir;
  // These two bytes are not valid UTF-8, and nothing tells the loader that they are Latin-1.
  WriteText(dir.File("latin.txt"), "Gr\xFC\xDF");
  // The length is given explicitly because the text contains zero bytes, at the first of which a
  // plain C string would end.
  WriteText(dir.File("utf16.txt"), std::string("\xFF\xFE\x41\x00\xE4\x00", 6));
  WriteText(dir.File("plain.txt"), "Gr\xC3\xBC\xC3\x9F");
  THtmlBrowserResourceLoader loader(16, 1 << 20);
  std::u16string text;
  // The byte order mark is enough to recognise UTF-16; it does not show up in the text.
  ASSERT_TRUE(loader.FetchText(U(dir.File("utf16.txt")), text, hbrkText, nullptr));
  EXPECT_EQ(text, u"A\u00e4");
  ASSERT_TRUE(loader.FetchText(U(dir.File("plain.txt")), text, hbrkText, nullptr));
  EXPECT_EQ(text, u"Gr\u00fc\u00df");
  ASSERT_TRUE(loader.FetchText(U(dir.File("latin.txt")), text, hbrkText, nullptr));
  EXPECT_EQ(text, u"Gr\ufffd\ufffd");  // no label on a local file: UTF-8 with replacements
}

// Against a scripted loopback server.
class HtmlResourceHttp : public ::testing::Test {
 protected:
  // Routes are left to each test, since the answers are what the tests differ in.
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("python3");
    FServer = std::make_unique<THtmlResourceServer>(FDir.Path());
    ASSERT_FALSE(FServer->Port().empty()) << "server did not start";
  }
  // Uses hbrkImage by default, and the kind is part of the cache key, so two calls share an entry
  // only if kind and Accept agree as well. The body is handed over even when the fetch fails, and
  // FFinalUrl keeps the address of the latest call. Exceptions pass through to the test.
  bool Fetch(THtmlBrowserResourceLoader& ALoader, const std::string& APath, std::string* ABody = nullptr,
             THtmlBrowserResourceKind AKind = hbrkImage, const std::u16string& AAccept = u"",
             const THtmlBrowserCancelQuery& ACancel = nullptr) {
    TBytes bytes;
    std::u16string mime;
    const bool ok = ALoader.FetchBytes(U(FServer->Url(APath)), bytes, FFinalUrl, mime, AKind, AAccept, ACancel);
    if (ABody) *ABody = std::string(bytes.begin(), bytes.end());
    return ok;
  }
  // Comes before FServer so that it is destroyed after it, as the server works inside this folder.
  TTempDir FDir;
  std::unique_ptr<THtmlResourceServer> FServer;
  std::u16string FFinalUrl;
};

TEST_F(HtmlResourceHttp, CacheAnswersRevalidatesAndForgets) {
  FServer->Routes(R"({
    "/fresh": {"body": "F", "headers": [["Cache-Control", "max-age=600"]]},
    "/stale": {"body": "S", "headers": [["Cache-Control", "max-age=0"], ["ETag", "\"v1\""]]},
    "/nostore": {"body": "N", "headers": [["Cache-Control", "no-store"]]},
    "/empty": {"body": ""},
    "/gone": {"status": 404, "body": "x"}})");
  THtmlBrowserResourceLoader loader(256, 64 << 20);
  std::string body;
  ASSERT_TRUE(Fetch(loader, "/fresh", &body));
  ASSERT_TRUE(Fetch(loader, "/fresh", &body));
  EXPECT_EQ(body, "F");
  EXPECT_EQ(FServer->Count("/fresh"), 1);
  // Another kind or Accept header is another entry.
  ASSERT_TRUE(Fetch(loader, "/fresh", nullptr, hbrkBinary));
  ASSERT_TRUE(Fetch(loader, "/fresh", nullptr, hbrkImage, u"image/webp"));
  EXPECT_EQ(FServer->Count("/fresh"), 3);
  EXPECT_EQ(FServer->LastHeader("/fresh", "Accept"), "image/webp");
  EXPECT_EQ(FServer->LastHeader("/fresh", "Accept-Encoding"), "identity");
  EXPECT_EQ(FServer->LastHeader("/fresh", "Accept-Language"), "de-DE,de;q=0.9,en;q=0.8");
  EXPECT_EQ(FServer->LastHeader("/fresh", "User-Agent"), "zefBrowser/1.0");

  ASSERT_TRUE(Fetch(loader, "/stale", &body));
  // There is nothing stored yet, so the first request carries no validator.
  EXPECT_EQ(FServer->LastHeader("/stale", "If-None-Match"), "");
  // From here on the server confirms the stored copy instead of sending a body, and gives it a new
  // ETag and ten minutes of life.
  FServer->Routes(R"({"/stale": {"status": 304, "headers": [["ETag", "\"v2\""], ["Cache-Control", "max-age=600"]]}})");
  ASSERT_TRUE(Fetch(loader, "/stale", &body));
  EXPECT_EQ(body, "S");  // the stored body survives the 304
  EXPECT_EQ(FServer->LastHeader("/stale", "If-None-Match"), "\"v1\"");
  ASSERT_TRUE(Fetch(loader, "/stale", &body));
  EXPECT_EQ(FServer->Count("/stale"), 2);  // fresh again after the 304
  FServer->Routes(R"({"/nostore": {"body": "N", "headers": [["Cache-Control", "no-store"]]},
                      "/empty": {"body": ""}, "/gone": {"status": 404, "body": "x"},
                      "/orphan304": {"status": 304}})");
  // Taken before the /nostore fetch, so that the comparison shows whether that response was
  // stored.
  const size_t entries = loader.CacheEntryCount();
  ASSERT_TRUE(Fetch(loader, "/nostore", &body));
  EXPECT_EQ(body, "N");
  EXPECT_EQ(loader.CacheEntryCount(), entries);
  // An empty body counts as a failed fetch even with a good status.
  EXPECT_FALSE(Fetch(loader, "/empty"));
  EXPECT_FALSE(Fetch(loader, "/gone"));
  // A 304 without a stored entry confirms nothing, so there is no body to return.
  EXPECT_FALSE(Fetch(loader, "/orphan304"));
}

TEST_F(HtmlResourceHttp, TheEntryAfterTheLimitEvictsTheLeastRecentlyUsed) {
  FServer->Routes(R"({"/e": {"body": "e", "headers": [["Cache-Control", "max-age=600"]]}})");
  THtmlBrowserResourceLoader loader(kHtmlSharedCacheEntries, kHtmlSharedCacheBytes);
  // Runs once more than the cache has room for; each query string makes a separate key.
  for (int i = 0; i <= kHtmlSharedCacheEntries; ++i) {
    ASSERT_TRUE(Fetch(loader, "/e?" + std::to_string(i)));
    // The cache is exactly full at this point. Reading /e?0 makes /e?1 the least recently used, so
    // the last round evicts that one.
    if (i == kHtmlSharedCacheEntries - 1) {
      ASSERT_TRUE(Fetch(loader, "/e?0"));  // a hit protects the first
    }
  }
  EXPECT_EQ(loader.CacheEntryCount(), static_cast<size_t>(kHtmlSharedCacheEntries));
  ASSERT_TRUE(Fetch(loader, "/e?0"));
  ASSERT_TRUE(Fetch(loader, "/e?1"));
  // Still one request, so /e?0 stayed in the cache all along, while /e?1 had to be fetched a
  // second time.
  EXPECT_EQ(FServer->Count("/e?0"), 1);
  EXPECT_EQ(FServer->Count("/e?1"), 2);
}

TEST_F(HtmlResourceHttp, VaryCookieMissesAfterLogin) {
  FServer->Routes(R"({
    "/page": {"body": "P", "headers": [["Cache-Control", "max-age=600"], ["Vary", "Cookie"]]},
    "/login": {"body": "ok", "headers": [["Set-Cookie", "sid=1; Path=/; Max-Age=3600"]]}})");
  THtmlBrowserResourceLoader loader(256, 64 << 20);
  // Names the file for the cookies. The check further down shows that neither this call nor a
  // response without cookies creates it.
  loader.ConfigurePersistentCookies(U(FDir.File("cookies.json")));
  ASSERT_TRUE(Fetch(loader, "/page"));
  ASSERT_TRUE(Fetch(loader, "/page"));
  EXPECT_EQ(FServer->Count("/page"), 1);
  EXPECT_FALSE(std::filesystem::exists(FDir.File("cookies.json")));
  ASSERT_TRUE(Fetch(loader, "/login"));
  // The response that set the cookie wrote the file.
  EXPECT_NE(ReadText(FDir.File("cookies.json")).find("\"name\":\"sid\""), std::string::npos);
  EXPECT_EQ(loader.CookieJar().CookieHeaderFor(FServer->Url("/page")), "sid=1");
  // The stored page is fresh for ten minutes, but it was stored for a request without a cookie.
  // Now sid=1 would be sent, the Vary signature differs, and the page is fetched again.
  ASSERT_TRUE(Fetch(loader, "/page"));
  EXPECT_EQ(FServer->Count("/page"), 2);
  EXPECT_EQ(FServer->LastHeader("/page", "Cookie"), "sid=1");
  // The second answer was stored with the cookie's signature, so this call is a hit and the count
  // stays at 2.
  ASSERT_TRUE(Fetch(loader, "/page"));
  EXPECT_EQ(FServer->Count("/page"), 2);
}

TEST_F(HtmlResourceHttp, RedirectsAreBoundedCheckedAndReported) {
  std::string routes = "{";
  // Builds the chain /r0 to /r5 and on to /end. The first five targets are relative, such as r1,
  // so the loader must resolve them against the address that sent them; the last one is an
  // absolute path.
  for (int i = 0; i < 6; ++i)
    routes += "\"/r" + std::to_string(i) + "\": {\"status\": 302, \"headers\": [[\"Location\", \"" +
              (i == 5 ? std::string("/end") : "r" + std::to_string(i + 1)) + "\"]]},";
  routes += R"("/end": {"body": "E"}, "/tofile": {"status": 301, "headers": [["Location", "file:///etc/passwd"]]}})";
  FServer->Routes(routes);
  // Without a cache, the second walk along the chain has to follow the redirects again.
  THtmlBrowserResourceLoader loader(0, 0);
  std::vector<std::u16string> hops;
  // Records the target of each hop as the loader reports it, already resolved to a full URL.
  loader.SetRedirectObserver([&](const std::u16string&, const std::u16string& ATo) { hops.push_back(ATo); });
  std::string body;
  ASSERT_TRUE(Fetch(loader, "/r1", &body));  // five hops
  EXPECT_EQ(body, "E");
  EXPECT_EQ(FFinalUrl, U(FServer->Url("/end")));
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(hops.size(), 5u);
  EXPECT_EQ(hops[0], U(FServer->Url("/r2")));
  // Starting one step earlier adds a sixth hop, and five is the maximum.
  EXPECT_FALSE(Fetch(loader, "/r0"));  // six
  // A redirect must not lead from the web to a local file, even though a file: URL can be fetched
  // directly.
  EXPECT_FALSE(Fetch(loader, "/tofile"));
}

TEST_F(HtmlResourceHttp, LimitsStallsAndCancel) {
  FServer->Routes(R"({
    "/huge": {"body": "x", "length": 1073741824},
    "/endless": {"endless": true},
    "/stall": {"body": "abcdef", "stall": 30},
    "/slow": {"body": "abcdef", "stall": 30}})");
  THtmlBrowserResourceLoader loader(16, 1 << 20);
  // The announced length is 1 GiB, far above the 32 MiB for images.
  EXPECT_FALSE(Fetch(loader, "/huge"));
  // This body never ends, so the size limit has to stop it while reading. The kind hbrkBinary
  // keeps the wait short with its limit of 8 MiB.
  EXPECT_FALSE(Fetch(loader, "/endless", nullptr, hbrkBinary));
  // Cuts the time the transport waits for data to 1000 ms, so that the stall is noticed within a
  // second.
  SetHtmlBrowserTransportForTesting({"", 1000});
  {
    THtmlBrowserResourceLoader stalling(16, 1 << 20);
    // A stall throws, unlike the refusals above and the cancel below, which return false.
    EXPECT_THROW(Fetch(stalling, "/stall"), EHttpError);
  }
  SetHtmlBrowserTransportForTesting({});
  // A cancel during a stall ends the call long before the 30 s stall limit would.
  std::atomic<bool> cancel{false};
  std::thread flip([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // The query is called from inside the fetch while the other thread sets the flag, which is why
  // the flag is atomic.
  EXPECT_FALSE(Fetch(loader, "/slow", nullptr, hbrkImage, u"", [&] { return cancel.load(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // far hang guard
  // Has to be reached on all paths, so the checks above are EXPECT: a joinable thread that is
  // destroyed ends the program.
  flip.join();
  SetHtmlBrowserTransportForTesting({});
}

TEST_F(HtmlResourceHttp, TextDecodesTheAnnouncedCharset) {
  // The two routes pull in different directions: /latin can be read only by its label, while the
  // label on /bom contradicts its byte order mark.
  FServer->Routes(R"({
    "/latin": {"body": "Gr\u00fc\u00df", "latin1": true, "headers": [["Content-Type", "text/html; charset=ISO-8859-1"]]},
    "/bom": {"hex": "efbbbf47c3bc", "headers": [["Content-Type", "text/html; charset=windows-1252"]]}})");
  THtmlBrowserResourceLoader loader(16, 1 << 20);
  std::u16string text, finalUrl;
  ASSERT_TRUE(loader.FetchDocument(U(FServer->Url("/latin")), text, finalUrl, nullptr));
  EXPECT_EQ(text, u"Gr\u00fc\u00df");
  EXPECT_EQ(finalUrl, U(FServer->Url("/latin")));
  // The byte order mark wins over the announced windows-1252, under which the ü would have come
  // out as two characters.
  ASSERT_TRUE(loader.FetchText(U(FServer->Url("/bom")), text, hbrkText, nullptr));
  EXPECT_EQ(text, u"G\u00fc");
}

TEST_F(HtmlResourceHttp, PoolKeepsAtMostSixteenIdleClients) {
  // No answer before all twenty asked: twenty clients are open at once, however the threads run.
  FServer->Routes(R"({"/slow": {"body": "abc", "gate": 20}})");
  // The cache is off, since a stored answer would let some threads finish without opening a
  // client, and the gate would then wait in vain for its twentieth request.
  THtmlBrowserResourceLoader loader(0, 0);
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&] {
      TBytes bytes;
      std::u16string f, m;
      // An exception that leaves a thread's function terminates the process, so it is swallowed
      // here. The count goes up either way and means finished threads, not successful fetches.
      try {
        loader.FetchBytes(U(FServer->Url("/slow")), bytes, f, m, hbrkImage, u"", nullptr);
      } catch (const std::exception&) {
      }
      ++done;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 20);
  // Twenty clients come back to the pool; sixteen are kept for reuse and the other four are
  // dropped.
  EXPECT_EQ(loader.IdleClientCount(), 16u);
}

TEST(HtmlResourceHttps, VerifiesAgainstTheTrustedCertificate) {
  ZEF_REQUIRE_TOOLS("python3", "openssl");
  TTempDir dir;
  std::string ca, cert, key;
  ASSERT_EQ(MakeLoopbackCertificate(dir.Path(), ca, cert, key), "");
  THtmlResourceServer tls(dir.Path(), cert, key);
  // A second server without a certificate, the target of the redirect from https to http.
  THtmlResourceServer plain(dir.Path());
  ASSERT_FALSE(tls.Port().empty());
  ASSERT_FALSE(plain.Port().empty());
  // The raw strings are joined around the address of the plain server, so that server must already
  // have its port.
  tls.Routes(R"({"/img": {"body": "T", "headers": [["Cache-Control", "max-age=60"]]},
                 "/down": {"status": 302, "headers": [["Location", ")" + plain.Url("/img") + R"("]]}})");
  plain.Routes(R"({"/img": {"body": "P"}})");
  TBytes bytes;
  std::u16string f, m;
  {
    // Fetches before the test's certificate authority is made known, so verification fails, and
    // that raises an exception instead of returning false.
    THtmlBrowserResourceLoader untrusted(0, 0);
    EXPECT_THROW(untrusted.FetchBytes(U(tls.Url("/img", true)), bytes, f, m, hbrkImage, u"", nullptr), EHttpError);
  }
  // Adds the authority that the test made and keeps the normal response timeout.
  SetHtmlBrowserTransportForTesting({ca, kHtmlResponseTimeoutMs});
  THtmlBrowserResourceLoader loader(16, 1 << 20);
  ASSERT_TRUE(loader.FetchBytes(U(tls.Url("/img", true)), bytes, f, m, hbrkImage, u"", nullptr));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "T");
  EXPECT_FALSE(loader.FetchBytes(U(tls.Url("/down", true)), bytes, f, m, hbrkImage, u"", nullptr));  // https to http
  // The redirect is refused before the plain server is contacted, not after its answer has been
  // read.
  EXPECT_EQ(plain.Count("/img"), 0);
  // Puts the default transport back, as later tests in this process would otherwise go on using
  // this authority.
  SetHtmlBrowserTransportForTesting({});
}
