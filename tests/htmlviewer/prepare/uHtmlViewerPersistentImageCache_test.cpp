/*
 * Tests an image cache on disk that keeps each entry as two files, a .json description and a .data
 * file with the bytes, both named by a digest of the address. The cache is reached through free
 * functions that share one directory setting, one clock and one cleanup thread, so the fixture
 * sets these up before each test and undoes them afterwards. The tests store an entry, change its
 * files or move the clock, and then check what a read or a cleanup leaves behind. No test waits
 * for real time to pass.
 */
#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "platform/rtl/zefRtl.Json.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

TDateTime Utc(int y, int mo, int d, int h, int mi) {
  TDateTime v = 0;
  TryEncodeDateTime(y, mo, d, h, mi, 0, 0, v);
  return v;
}

TBytes Bytes(size_t ACount, uint8_t AFill = 0x42) { return TBytes(ACount, AFill); }

class HtmlPersistentImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(Utc(2026, 5, 4, 10, 0));
    SetPersistentImageCacheDirectory(FDir.File("cache"));
  }
  // The order matters: the cleanup thread is stopped before the clock is cleared, so it cannot
  // judge entries by the real time while a test is being taken down.
  void TearDown() override {
    SetPersistentImageCacheDirectory("");
    StopPersistentImageCleanupThread();
    ClearClock();
  }
  // Builds the path of one of an entry's two files from the cache's own key, so that tests can
  // inspect or damage it.
  std::string Path(const std::u16string& AUrl, const char* AExt) {
    return FDir.File("cache/" + PersistentImageCacheKey(AUrl) + AExt);
  }
  bool Read(const std::u16string& AUrl, TBytes* ABytes = nullptr) {
    TBytes bytes;
    std::u16string finalUrl, type;
    const bool hit = TryReadPersistentHtmlImage(AUrl, bytes, finalUrl, type);
    if (ABytes) *ABytes = bytes;
    return hit;
  }
  TTempDir FDir;
};

}  // namespace

TEST(HtmlPersistentImageCacheOff, NothingHappensWithoutADirectory) {
  // Tests in one process share the cleanup thread. Stopping it first means that the last check
  // tells whether the calls below started one.
  StopPersistentImageCleanupThread();
  SetPersistentImageCacheDirectory("");
  TBytes bytes;
  std::u16string f, t;
  EXPECT_FALSE(TryReadPersistentHtmlImage(u"https://a.test/i.png", bytes, f, t));
  EXPECT_FALSE(StorePersistentHtmlImage(u"https://a.test/i.png", u"", u"image/png", Bytes(3)));
  EXPECT_FALSE(RemovePersistentHtmlImage(u"https://a.test/i.png"));
  EXPECT_FALSE(PersistentImageCleanupThreadStarted());
}

TEST_F(HtmlPersistentImageCache, StoresUnderTheDigestOfTheAddress) {
  ZEF_REQUIRE_TOOLS("python3", "sha256sum");
  const std::u16string url = u"https://img.test/a\u00e4.png";
  // The blanks and line break around the address are trimmed before the key is made, since the
  // entry is found under the bare address below. The final address is trimmed as well.
  ASSERT_TRUE(StorePersistentHtmlImage(u" " + url + u"\r\n", u" https://cdn.test/a.png ", u"image/png", Bytes(5)));
  // The file names are sha256sum of the address's UTF-8 bytes.
  WriteText(FDir.File("url.txt"), "https://img.test/a\xC3\xA4.png");
  const TRunResult sum = RunProgram({"sha256sum", FDir.File("url.txt")});
  ASSERT_EQ(sum.ExitCode, 0);
  // The output of sha256sum begins with the digest as 64 hex digits, followed by the file name,
  // which is cut off here.
  EXPECT_EQ(PersistentImageCacheKey(url), sum.Output.substr(0, 64));
  TBytes bytes;
  std::u16string finalUrl, type;
  ASSERT_TRUE(TryReadPersistentHtmlImage(url, bytes, finalUrl, type));
  EXPECT_EQ(bytes, Bytes(5));
  EXPECT_EQ(finalUrl, u"https://cdn.test/a.png");
  EXPECT_EQ(type, u"image/png");
  // The address is compared as written: a host that differs only in case has another digest and so
  // is a miss.
  EXPECT_FALSE(Read(u"https://IMG.test/a\u00e4.png"));
  const std::string json = ReadText(Path(url, ".json"));
  EXPECT_EQ(json, "\xEF\xBB\xBF{\"version\":1,\"url\":\"https://img.test/a\\u00e4.png\",\"finalUrl\":\"https://cdn.test/a.png\","
                  "\"contentType\":\"image/png\",\"storedAtUtc\":\"2026-05-04T10:00:00.000Z\",\"byteCount\":5}");
  // Reads the description with an independent parser. The utf-8-sig codec accepts the byte order
  // mark, and the pairs hook returns the members in file order.
  WriteText(FDir.File("order.py"),
            "import json, sys\n"
            "print([k for k, _ in json.loads(open(sys.argv[1], encoding='utf-8-sig').read(), object_pairs_hook=lambda p: p)])\n");
  const TRunResult order = RunProgram({"/usr/bin/python3", FDir.File("order.py"), Path(url, ".json")});
  EXPECT_EQ(order.Output, "['version', 'url', 'finalUrl', 'contentType', 'storedAtUtc', 'byteCount']\n");
  for (const char* ext : {".json", ".data"}) {
    struct stat st {};
    ASSERT_EQ(stat(Path(url, ext).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << ext;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.File("cache")), {}), 2);  // no .tmp left
  EXPECT_TRUE(RemovePersistentHtmlImage(url));
  EXPECT_FALSE(Read(url));
}

TEST_F(HtmlPersistentImageCache, EntryLimitsAndDamagedEntries) {
  EXPECT_FALSE(StorePersistentHtmlImage(u"https://a.test/0", u"", u"", {}));
  // The limit is inclusive: exactly kPersistentImageMaxBytes is stored, one byte more is refused.
  // Empty data and a blank address are refused too.
  EXPECT_FALSE(StorePersistentHtmlImage(u"https://a.test/big", u"", u"", Bytes(kPersistentImageMaxBytes + 1)));
  EXPECT_TRUE(StorePersistentHtmlImage(u"https://a.test/max", u"", u"", Bytes(kPersistentImageMaxBytes)));
  EXPECT_FALSE(StorePersistentHtmlImage(u" \t", u"", u"", Bytes(1)));

  const std::u16string url = u"https://a.test/i.png";
  // Stores a good entry, damages it and reads it. True means that the read was a miss and that
  // both files are gone, so a bad entry is not left to be tried again.
  auto damaged = [&](const std::function<void()>& ADamage) {
    EXPECT_TRUE(StorePersistentHtmlImage(url, u"", u"", Bytes(100)));
    ADamage();
    const bool hit = Read(url);
    const bool gone = !std::filesystem::exists(Path(url, ".json")) && !std::filesystem::exists(Path(url, ".data"));
    return !hit && gone;
  };
  // The description still says 100 bytes while the data file now has 99.
  EXPECT_TRUE(damaged([&] { std::filesystem::resize_file(Path(url, ".data"), 99); }));
  // The file name still fits the address but the description now names j.png, so the stored
  // address must be checked as well as the digest.
  EXPECT_TRUE(damaged([&] {
    std::string json = ReadText(Path(url, ".json"));
    json.replace(json.find("i.png"), 5, "j.png");
    WriteText(Path(url, ".json"), json);
  }));
  EXPECT_TRUE(damaged([&] { WriteText(Path(url, ".json"), "{\"version\":1"); }));
  // An entry is valid only while it is younger than 21 days. At exactly 21 days it is already
  // removed, and one minute earlier, as checked below, it is still a hit.
  EXPECT_TRUE(damaged([&] { SetClock(Utc(2026, 5, 25, 10, 0)); }));  // exactly 21 days
  // A cleanup woken at the later time must end before the clock goes back, or it judges the
  // fresh entry by the later time.
  StopPersistentImageCleanupThread();
  SetClock(Utc(2026, 5, 4, 10, 0));
  ASSERT_TRUE(StorePersistentHtmlImage(url, u"", u"", Bytes(100)));
  SetClock(Utc(2026, 5, 25, 9, 59));  // 21 days minus a minute
  EXPECT_TRUE(Read(url));
}

TEST_F(HtmlPersistentImageCache, CleanupRemovesOrphansAndOldTemporaries) {
  ASSERT_TRUE(StorePersistentHtmlImage(u"https://a.test/old", u"", u"", Bytes(3)));
  SetClock(Utc(2026, 5, 9, 10, 0));
  ASSERT_TRUE(StorePersistentHtmlImage(u"https://a.test/keep", u"", u"", Bytes(3)));
  const TDateTime cleanup = Utc(2026, 5, 26, 10, 0);  // "old" is past its 21 days, "keep" is not
  const std::string orphan = FDir.File("cache/" + std::string(64, 'a') + ".data");
  const std::string young = FDir.File("cache/x.data.0.tmp"), stale = FDir.File("cache/y.json.1.tmp");
  for (const std::string& f : {orphan, young, stale}) WriteText(f, "t");
  const time_t at = static_cast<time_t>(DateTimeToUnix(cleanup));
  // Both times count back from the cleanup time: a temporary file 23 hours old must stay, one 25
  // hours old must go.
  const struct utimbuf youngTime{at - 23 * 3600, at - 23 * 3600}, staleTime{at - 25 * 3600, at - 25 * 3600};
  ASSERT_EQ(utime(young.c_str(), &youngTime), 0);
  ASSERT_EQ(utime(stale.c_str(), &staleTime), 0);
  // The clock still stands at 9 May, when "old" is 5 days of age. Its removal shows that the
  // passed time decides: by then "old" is 22 days and "keep" 17 days of age.
  CleanupPersistentImageCache(cleanup);
  EXPECT_FALSE(std::filesystem::exists(Path(u"https://a.test/old", ".json")));
  EXPECT_FALSE(std::filesystem::exists(Path(u"https://a.test/old", ".data")));
  EXPECT_TRUE(std::filesystem::exists(Path(u"https://a.test/keep", ".json")));
  EXPECT_TRUE(std::filesystem::exists(Path(u"https://a.test/keep", ".data")));
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_TRUE(std::filesystem::exists(young));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(HtmlPersistentImageCache, CleanupWakesOncePerUtcDay) {
  ASSERT_TRUE(StorePersistentHtmlImage(u"https://a.test/i", u"", u"", Bytes(3)));  // first: no description yet
  const int64_t before = PersistentImageCleanupWakeCount();
  SetPersistentImageCacheDirectory(FDir.File("cache"));  // a new setting starts a new schedule
  Read(u"https://a.test/i");
  Read(u"https://a.test/i");
  // The first read under the new setting wakes the cleanup and the second, on the same day, does
  // not.
  EXPECT_EQ(PersistentImageCleanupWakeCount(), before + 1);
  EXPECT_TRUE(PersistentImageCleanupThreadStarted());
  SetClock(Utc(2026, 5, 4, 23, 59));
  Read(u"https://a.test/i");
  EXPECT_EQ(PersistentImageCleanupWakeCount(), before + 1);
  // Only two minutes after the last read, but past midnight UTC. The calendar date decides, not 24
  // hours since the last wake.
  SetClock(Utc(2026, 5, 5, 0, 1));
  Read(u"https://a.test/i");
  EXPECT_EQ(PersistentImageCleanupWakeCount(), before + 2);
}
