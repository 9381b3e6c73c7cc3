// ZIP in memory: Python's zipfile and unzip judge what we write; our reader reads it back.
#include "platform/rtl/zefRtl.Zip.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"

namespace zefRtl_Zip_test {

namespace {

using zef::test::RunProgram;
using zef::test::TTempDir;

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

TBytes SampleArchive() {
  TZipWriter w;
  w.Add("[Content_Types].xml", std::string_view("<Types/>"));
  w.Add("word/document.xml", std::string(20000, 'a'));  // compresses well
  w.Add("leer.txt", std::string_view());
  w.Add("ä/ü.txt", std::string_view("Grüße"));
  return w.Finish();
}

void SaveBytes(const std::string& path, const TBytes& b) {
  zef::test::WriteText(path, std::string(b.begin(), b.end()));
}

TEST(Zip, PythonReadsEntriesInOrderDeflatedWithFixedTimes) {
  ZEF_REQUIRE_TOOLS("python3");
  TTempDir dir;
  SaveBytes(dir.File("a.zip"), SampleArchive());
  const auto r = RunProgram({"/usr/bin/python3", "-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for i in z.infolist():\n"
                             "  print(i.filename, i.compress_type, i.date_time[:3], len(z.read(i)))\n",
                             dir.File("a.zip")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output,
            "[Content_Types].xml 8 (1980, 1, 1) 8\n"
            "word/document.xml 8 (1980, 1, 1) 20000\n"
            "leer.txt 8 (1980, 1, 1) 0\n"
            "ä/ü.txt 8 (1980, 1, 1) 7\n");
}

TEST(Zip, SameInputGivesSameBytesWhateverTheTimeZone) {
  const TBytes a = SampleArchive();
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  tzset();
  const TBytes b = SampleArchive();
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(a, b);
}

TEST(Zip, ReaderFindsEntriesByExactName) {
  const TBytes zip = SampleArchive();
  TZipFile z(zip);
  ASSERT_EQ(z.Count(), 4);
  EXPECT_EQ(z.FileName(3), "ä/ü.txt");
  EXPECT_EQ(z.IndexOf("word/document.xml"), 1);
  EXPECT_EQ(z.IndexOf("WORD/document.xml"), -1);
  EXPECT_EQ(z.Read("word/document.xml").size(), 20000u);
  EXPECT_EQ(z.Read("ä/ü.txt"), Bytes("Grüße"));
  EXPECT_TRUE(z.Read("fehlt").empty());
  EXPECT_THROW(z.Read(7), EZipException);
  // An entry larger than the caller allows is refused, not unpacked.
  EXPECT_THROW(z.Read(1, 1000), EZipException);
}

TEST(Zip, DamagedInputRaises) {
  const TBytes zip = SampleArchive();
  EXPECT_THROW(TZipFile(Bytes("kein Archiv")), EZipException);
  EXPECT_THROW(TZipFile{TBytes()}, EZipException);
  TBytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(zip.size() / 2));
  EXPECT_THROW(TZipFile{cut}, EZipException);
  // A flipped byte in the compressed data fails the checksum when read.
  TBytes bad = zip;
  const size_t at = 30 + std::string_view("[Content_Types].xml").size() + 3;
  bad[at] ^= 0xFF;
  TZipFile z(bad);
  EXPECT_THROW(z.Read(0), EZipException);
}

TEST(Zip, WriterRefusesDuplicateAndEmptyNames) {
  TZipWriter w;
  EXPECT_THROW(w.Add("", std::string_view("x")), EZipException);
  w.Add("a", std::string_view("1"));
  w.Add("a", std::string_view("2"));
  EXPECT_THROW(w.Finish(), EZipException);
  TZipWriter empty;
  const TBytes e = empty.Finish();
  TZipFile z(e);
  EXPECT_EQ(z.Count(), 0);
}

TEST(Zip, UnzipListsTheOrder) {
  ZEF_REQUIRE_TOOLS("unzip");
  TTempDir dir;
  SaveBytes(dir.File("a.zip"), SampleArchive());
  const auto r = RunProgram({"unzip", "-Z1", dir.File("a.zip")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "[Content_Types].xml\nword/document.xml\nleer.txt\nä/ü.txt\n");
}

}  // namespace

}  // namespace zefRtl_Zip_test
