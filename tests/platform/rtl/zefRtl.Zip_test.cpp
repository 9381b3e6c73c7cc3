// ZIP in memory: Python's zipfile and unzip judge what we write; our reader reads it back.
#include "platform/rtl/zefRtl.Zip.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

size_t Find(const TBytes& b, std::string_view sig) {
  const auto it = std::search(b.begin(), b.end(), sig.begin(), sig.end());
  return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

void PutLe(TBytes& b, size_t at, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The message of the first failure in opening the archive and reading every entry, "" when all is read.
std::string ReadAllError(const TBytes& zip) {
  try {
    TZipFile z(zip);
    for (int32_t i = 0; i < z.Count(); ++i) z.Read(i);
  } catch (const EZipException& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// Sizes, offsets and counts of the headers at the 32-bit wrap points (and 2^31 for signed
// readers): each archive is refused with a ZIP message or reads as the bytes it really holds,
// none is read past its end.
TEST(Zip, WrapPointRowsRefused) {
  TZipWriter w;
  w.Add("a.xml", std::string(3000, 'a'));
  const TBytes zip = w.Finish();
  const size_t local = Find(zip, "PK\x03\x04"), central = Find(zip, "PK\x01\x02"), end = Find(zip, "PK\x05\x06");
  ASSERT_TRUE(local != std::string::npos && central != std::string::npos && end != std::string::npos);
  const struct {
    const char* Name;
    size_t At;
    uint64_t Value;
    int Bytes;
    const char* Error;  // exact message ("" when the entry reads whole), nullptr for any ZIP message
  } rows[] = {
      {"unpacked size 2^32-1", central + 24, 0xFFFFFFFF, 4, nullptr},
      {"unpacked size 2^31", central + 24, 0x80000000, 4, "ZIP: Eintrag zu groß"},
      {"packed size 2^32-1", central + 20, 0xFFFFFFFF, 4, nullptr},
      // The deflate stream ends itself within the bytes there are, and its checksum holds.
      {"packed size 2^31", central + 20, 0x80000000, 4, ""},
      {"local header at 2^32-1", central + 42, 0xFFFFFFFF, 4, nullptr},
      {"local header at 2^31", central + 42, 0x80000000, 4, nullptr},
      {"name length 65535", central + 28, 0xFFFF, 2, nullptr},
      {"extra length 65535", central + 30, 0xFFFF, 2, nullptr},
      {"local name length 65535", local + 26, 0xFFFF, 2, nullptr},
      {"65535 entries", end + 10, 0xFFFF, 2, nullptr},
      {"directory 2^32-1 long", end + 12, 0xFFFFFFFF, 4, nullptr},
      {"directory at 2^32-1", end + 16, 0xFFFFFFFF, 4, nullptr},
      {"directory at 2^31", end + 16, 0x80000000, 4, nullptr},
  };
  EXPECT_EQ(ReadAllError(zip), "");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TBytes bad = zip;
    PutLe(bad, row.At, row.Value, row.Bytes);
    const std::string error = ReadAllError(bad);
    if (row.Error) EXPECT_EQ(error, row.Error);
    else EXPECT_EQ(error.rfind("ZIP: ", 0), 0u) << error;
  }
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
