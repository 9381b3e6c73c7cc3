#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(Rtl, RoundHalfEven) {
  struct { double in; int64_t out; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2},
                                                 {-2.6, -3}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(Rtl, Guids) {
  TGUID g;
  ASSERT_TRUE(TryStringToGUID("{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}", g));
  EXPECT_EQ(GUIDToString(g), "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}");
  EXPECT_EQ(g.D1, 0x0A1B2C3Du);
  EXPECT_EQ(g.D2, 0x4E5F);
  EXPECT_EQ(g.D4[0], 0x8C);
  EXPECT_EQ(g.D4[7], 0xD3);
  TGUID lower;
  ASSERT_TRUE(TryStringToGUID("{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}", lower));
  EXPECT_EQ(lower, g);
  for (const char* bad : {"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D}",
                          "{0A1B2C3D+4E5F-4A6B-8C7D-8E9FA0B1C2D3}", "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2DX}",
                          "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}x", ""})
    EXPECT_FALSE(TryStringToGUID(bad, g)) << bad;
  // New ones: version 4, the RFC 4122 variant, and different each time.
  TGUID a = CreateGUID(), b = CreateGUID();
  EXPECT_NE(a, b);
  for (const TGUID& n : {a, b}) {
    EXPECT_EQ(n.D3 >> 12, 4);
    EXPECT_EQ(n.D4[0] >> 6, 2);
    TGUID back;
    ASSERT_TRUE(TryStringToGUID(GUIDToString(n), back));
    EXPECT_EQ(back, n);
  }
}

TEST(Rtl, FormatPatterns) {
  EXPECT_EQ(Format("Kein indirektes Objekt an Position %d.", {42}), "Kein indirektes Objekt an Position 42.");
  EXPECT_EQ(Format("%d von %d (%d %%)", {2, 5, 40}), "2 von 5 (40 %)");
  EXPECT_EQ(Format("%s|%5s|%-5s|", {"a", "b", "c"}), "a|    b|c    |");
  // Widths and precisions count characters, never bytes of a UTF-8 sequence.
  EXPECT_EQ(Format("%-7s|%7s|%.2s|%.1s|%.9s|", {"Müller", "Straße", "Mü", "€uro", "ab"}), "Müller | Straße|Mü|€|ab|");
  EXPECT_EQ(Format("%.2d %x %.4x", {7, 255, 10}), "07 FF 000A");
  EXPECT_EQ(Format("%.2f %.0f %f", {1.005, 2.5, -0.001}), "1.00 2 0.00");
  EXPECT_EQ(Format("%g %g %g %g", {0.1, 1e20, 123456.0, 1.0 / 3}), "0.1 1E+20 123456 0.333333333333333");
  EXPECT_EQ(Format("%n", {1234567.891}, TFormatSettings::German()), "1.234.567,89");
  EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
  EXPECT_EQ(FloatToStr(2.5), "2.5");
}

TEST(Rtl, FormatRejectsMismatchedArguments) {
  // A pattern that asks for more or other arguments raises instead of reading past them.
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%d", {"x"}), EConvertError);
  EXPECT_THROW(Format("%5:s", {"x"}), EConvertError);
  EXPECT_THROW(Format("%", {}), EConvertError);
  EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(Rtl, NumberConversions) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64("-42", v));
  EXPECT_EQ(v, -42);
  EXPECT_FALSE(TryStrToInt64("4x", v));
  EXPECT_FALSE(TryStrToInt64("", v));
  EXPECT_EQ(StrToIntDef("99999999999", 7), 7);
  double d = 0;
  EXPECT_TRUE(TryStrToFloat("1,5", d, TFormatSettings::German()));
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_FALSE(TryStrToFloat("abc", d));
}

// Exact decimal reading: ties to even on the last place, digits past 40 only decide the
// rounding, nothing beyond 64 bits.
TEST(Rtl, ScaledDecimalReading) {
  struct {
    const char* Text;
    char Sep;
    bool Ok;
    int64_t Raw;
  } cases[] = {
      {"0,285", ',', true, 2850},
      {" 922337203685477.5807 ", '.', true, INT64_MAX},
      {"922337203685477.5808", '.', false, 0},
      {"-922337203685477.5808", '.', true, INT64_MIN},
      {"0.00005", '.', true, 0},
      {"0.00015", '.', true, 2},
      {"-0.00025", '.', true, -2},
      {"1.00005000000000000000000000000000000000000000001", '.', true, 10001},
      {"12345678901234567890123456789012345678901234567890e-40", '.', true, 12345678901235},
      {"+1e3", '.', true, 10000000},
      {"1e-99999", '.', true, 0},
      {"1e99999", '.', false, 0},
      {"1,5", '.', false, 0},
      {".5", '.', true, 5000},
      {"", '.', false, 0},
      {"1e", '.', false, 0},
      {"1.2.3", '.', false, 0},
  };
  for (const auto& c : cases) {
    int64_t raw = 0;
    EXPECT_EQ(TryStrToScaled(c.Text, 4, raw, c.Sep), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(raw, c.Raw) << c.Text;
    }
  }
  EXPECT_EQ(DecimalToStrGeneral(INT64_MAX, 4, 15, -5, true), "922337203685478");
  EXPECT_EQ(DecimalToStrGeneral(-15, 4, 15, -5, true), "-0.0015");
  EXPECT_EQ(DecimalToStrGeneral(99999999999999995, 0, 15, -5, true), "1E17");
  EXPECT_EQ(FormatDecimal("#,##0.00", INT64_MIN, 4, TFormatSettings::German()), "-922.337.203.685.477,58");
}

TEST(Rtl, Unicode) {
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Grüße 😀")), "Grüße 😀");
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
  EXPECT_EQ(CodePointCount("Grüße"), 5u);
  EXPECT_TRUE(IsValidUtf8("ä€😀"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));       // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
  // Long ASCII runs are checked eight bytes at a time: a bad byte at every offset around the
  // word boundaries is still found, and a sequence split across a boundary still passes.
  for (size_t at = 0; at < 20; ++at) {
    std::string s(20, 'a');
    s[at] = '\xC3';
    EXPECT_FALSE(IsValidUtf8(s)) << at;
    if (at + 1 < s.size()) s[at + 1] = '\xA4';
    EXPECT_EQ(IsValidUtf8(s), at + 1 < s.size()) << at;
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
  // Each width at the edges of its range, and lone surrogates at the start, the middle and the end.
  const std::pair<std::u16string, std::string> toUtf8[] = {
      {u"", ""},
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {std::u16string{0xDC00, u'a', 0xD800, u'b', 0xD83D}, "\xEF\xBF\xBD" "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"}};
  for (const auto& [in, want] : toUtf8) EXPECT_EQ(Utf16ToUtf8(in), want) << want;
  // ASCII runs go eight units at a time: a wider unit or a pair at every offset around the
  // block edges comes out as written, and so does the ASCII around it.
  for (size_t at = 0; at < 20; ++at) {
    for (const auto& [unit, bytes] : std::initializer_list<std::pair<std::u16string, std::string>>{
             {u"\u00E4", "\xC3\xA4"}, {u"\u20AC", "\xE2\x82\xAC"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}}) {
      std::u16string in(20, u'a');
      in.replace(at, 1, unit);
      std::string want(20, 'a');
      want.replace(at, 1, bytes);
      EXPECT_EQ(Utf16ToUtf8(in), want) << at;
    }
  }
  // Undecodable bytes become U+FFFD one byte at a time; what follows them is read again.
  const std::pair<std::string, std::u16string> toUtf16[] = {
      {"", u""},
      {"a\xC3", u"a\uFFFD"},
      {"\xC0\x80z", u"\uFFFD\uFFFDz"},
      {"\xE2\x82x", u"\uFFFD\uFFFDx"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80\xC3\xA4", u"\U0001F600\u00E4"}};
  for (const auto& [in, want] : toUtf16) EXPECT_EQ(Utf8ToUtf16(in), want) << in;
  EXPECT_EQ(Latin1ToUtf8("\xE4"), "ä");
  EXPECT_EQ(Utf8ToLatin1Truncating("ä"), "\xE4");
  EXPECT_EQ(Trim("  a b \t\n"), "a b");
  EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
  EXPECT_TRUE(SameText("--Validate", "--vALIDATE"));
  // Character classes: digits of every script, letters but not marks or letter numbers,
  // white space of the Z categories and the controls, never a lone surrogate.
  EXPECT_TRUE(UnicodeIsDecimalDigit(U'\u0663'));
  EXPECT_FALSE(UnicodeIsDecimalDigit(U'\u00B2'));
  EXPECT_TRUE(UnicodeIsLetter(U'\u00DF'));
  EXPECT_FALSE(UnicodeIsLetter(U'\u2160'));
  EXPECT_FALSE(UnicodeIsLetter(0xD800));
  EXPECT_TRUE(UnicodeIsWhiteSpace(U'\u00A0'));
  EXPECT_TRUE(UnicodeIsWhiteSpace(U'\u2029'));
  EXPECT_TRUE(UnicodeIsWhiteSpace(U'\t'));
  EXPECT_FALSE(UnicodeIsWhiteSpace(U'\u200B'));
}

// The code page of the ASN.1 text types: the 0x80..0x9F block differs from Latin-1.
TEST(Rtl, Cp1252) {
  EXPECT_EQ(Utf8ToCp1252("a€üŸ漢"), "a\x80\xFC\x9F?");
  EXPECT_EQ(Cp1252ToUtf8("a\x80\xFC\x9F\x81"), "a€üŸ\u0081");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Rtl, StreamsAndFiles) {
  zef::test::TTempDir dir;
  TMemoryStream ms;
  ms.WriteBytes({1, 2, 3});
  ms.SetPosition(1);
  EXPECT_EQ(ms.ReadToEnd(), (TBytes{2, 3}));
  ms.SaveToFile(dir.File("a.bin"));
  EXPECT_EQ(ReadAllBytes(dir.File("a.bin")), (TBytes{1, 2, 3}));
  EXPECT_THROW(ReadAllBytes(dir.File("missing")), EFOpenError);
  EXPECT_THROW(ReadAllBytes(dir.Path()), EFOpenError);
  EXPECT_THROW(WriteAllBytes(dir.File("no/such/dir"), {}), EFCreateError);
  TFileStream f(dir.File("a.bin"), fmOpenRead);
  uint8_t b[4];
  EXPECT_EQ(f.Read(b, 4), 3);
  EXPECT_THROW(f.ReadBuffer(b, 1), EReadError);
}

// Small writes are gathered into pieces; one of a piece or more goes on whole after what waits,
// so the buffer never grows to hold it: the target sees the bytes in order, in these writes.
TEST(Rtl, AppendBufferHandsLargeWritesStraightOn) {
  struct TCounting : TMemoryStream {
    std::vector<int64_t> Writes;
    int64_t Write(const void* buffer, int64_t count) override {
      Writes.push_back(count);
      return TMemoryStream::Write(buffer, count);
    }
  } target;
  constexpr auto kPiece = static_cast<int64_t>(TAppendBufferStream::kPiece);
  TBytes expected;
  TAppendBufferStream out(target);
  const auto put = [&](int64_t count, uint8_t value) {
    const TBytes b(static_cast<size_t>(count), value);
    out.WriteBuffer(b.data(), count);
    expected.insert(expected.end(), b.begin(), b.end());
  };
  for (int i = 0; i < 3; ++i) put(100, static_cast<uint8_t>(i));
  put(3 * kPiece, 7);
  put(10, 8);
  put(kPiece - 10, 9);  // fills the piece: it goes on at once
  put(kPiece, 10);
  put(5, 11);
  EXPECT_EQ(out.Position(), static_cast<int64_t>(expected.size()));
  out.Flush();
  EXPECT_EQ(target.Writes, (std::vector<int64_t>{300, 3 * kPiece, kPiece, kPiece, 5}));
  EXPECT_TRUE(target.Bytes() == expected);
}

// Replacing a file goes through a temporary file: the permission bits stay, a link stays a
// link, no temporary file is left behind, and a folder as target is refused.
TEST(Rtl, ReplaceFileBytes) {
  zef::test::TTempDir dir;
  const std::string file = dir.File("a.bin"), link = dir.File("link.bin");
  WriteAllBytes(file, {1});
  ::chmod(file.c_str(), 0604);
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  ReplaceFileBytes(link, {7, 8});
  EXPECT_EQ(ReadAllBytes(file), (TBytes{7, 8}));
  struct stat st {}, lst {};
  ::stat(file.c_str(), &st);
  ::lstat(link.c_str(), &lst);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  // A new file appears whole, with the bits the user's mask leaves of rw for all.
  ReplaceFileBytes(dir.File("neu.bin"), {5});
  EXPECT_EQ(ReadAllBytes(dir.File("neu.bin")), (TBytes{5}));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ::stat(dir.File("neu.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_THROW(ReplaceFileBytes(dir.Path(), {1}), EFCreateError);
  EXPECT_THROW(ReplaceFileBytes(dir.File("fehlt/x.bin"), {1}), EFCreateError);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);
  EXPECT_TRUE(SameFile(link, file));
  EXPECT_TRUE(SameFile(dir.Path() + "/./a.bin", file));
  EXPECT_FALSE(SameFile(dir.File("A.bin"), file));
  EXPECT_TRUE(SameFile(dir.File("fehlt"), dir.File("fehlt")));
}

// A new file only ever takes a free name: a file, a folder or a link (even a dangling one) under
// the name stays as it was, and a failure names the file.
TEST(Rtl, WriteNewFileBytesTakesOnlyAFreeName) {
  zef::test::TTempDir dir;
  WriteAllBytes(dir.File("da.bin"), {1});
  ASSERT_EQ(::symlink(dir.File("nirgends").c_str(), dir.File("lose.bin").c_str()), 0);
  std::filesystem::create_directory(dir.File("ordner"));
  EXPECT_TRUE(WriteNewFileBytes(dir.File("neu.bin"), {5, 6}));
  EXPECT_EQ(ReadAllBytes(dir.File("neu.bin")), (TBytes{5, 6}));
  for (const char* taken : {"da.bin", "lose.bin", "ordner", "neu.bin"})
    EXPECT_FALSE(WriteNewFileBytes(dir.File(taken), {9})) << taken;
  EXPECT_EQ(ReadAllBytes(dir.File("da.bin")), (TBytes{1}));
  EXPECT_EQ(ReadAllBytes(dir.File("neu.bin")), (TBytes{5, 6}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("lose.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("nirgends")));
  try {
    WriteNewFileBytes(dir.File("fehlt/x.bin"), {1});
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Datei " + dir.File("fehlt/x.bin") +
                                         " kann nicht erstellt werden: Datei oder Ordner nicht gefunden.");
  }
  int hidden = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) hidden += e.path().filename().string()[0] == '.';
  EXPECT_EQ(hidden, 0);
}

// Where a file system has no hard links, a new file takes its name by a rename that never
// replaces: a file, a dangling link or a folder under the name stays, and so does the source.
TEST(Rtl, RenameToNewNameNeverReplaces) {
  zef::test::TTempDir dir;
  WriteAllBytes(dir.File("da.bin"), {1});
  ASSERT_EQ(::symlink(dir.File("nirgends").c_str(), dir.File("lose.bin").c_str()), 0);
  std::filesystem::create_directory(dir.File("ordner"));
  WriteAllBytes(dir.File("quelle"), {5});
  for (const char* taken : {"da.bin", "lose.bin", "ordner"}) {
    EXPECT_FALSE(RenameToNewName(dir.File("quelle"), dir.File(taken))) << taken;
    EXPECT_EQ(ReadAllBytes(dir.File("quelle")), (TBytes{5})) << taken;
  }
  EXPECT_EQ(ReadAllBytes(dir.File("da.bin")), (TBytes{1}));
  EXPECT_TRUE(RenameToNewName(dir.File("quelle"), dir.File("neu.bin")));
  EXPECT_EQ(ReadAllBytes(dir.File("neu.bin")), (TBytes{5}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("quelle")));
  EXPECT_THROW(RenameToNewName(dir.File("quelle"), dir.File("x.bin")), EFCreateError);
}

// Files of a batch are written unnamed, put on disk as a group and named last: nothing shows
// under a name before its Link, a name taken meanwhile stays as it was (the bytes can be read
// back), and a file never named leaves nothing behind.
TEST(Rtl, PendingNewFilesGetTheirNamesLast) {
  zef::test::TTempDir dir;
  std::vector<std::unique_ptr<TPendingNewFile>> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(TPendingNewFile::Write(dir.File("p" + std::to_string(i) + ".bin"), TBytes(5000 + i, uint8_t(i))));
    ASSERT_NE(files.back(), nullptr);
  }
  auto lost = TPendingNewFile::Write(dir.File("verworfen.bin"), {1, 2});
  auto alone = TPendingNewFile::Write(dir.File("allein.bin"), {4});  // flushed at its Link
  for (auto& f : files) f->StartWriting();  // on the disk's way, still without a name
  lost->StartWriting();
  EXPECT_EQ(files[2]->Size(), 5002u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
  WriteAllBytes(dir.File("p1.bin"), {9});  // came up meanwhile
  std::vector<TPendingNewFile*> group;
  for (auto& f : files) group.push_back(f.get());
  SyncPendingNewFiles(group);
  EXPECT_EQ(files[0]->Link(), TPendingNewFile::lkNamed);
  EXPECT_EQ(files[1]->Link(), TPendingNewFile::lkTaken);
  EXPECT_EQ(files[2]->Link(), TPendingNewFile::lkNamed);
  EXPECT_EQ(alone->Link(), TPendingNewFile::lkNamed);
  EXPECT_EQ(files[1]->ReadBack(), TBytes(5001, 1));
  lost.reset();
  files.clear();
  alone.reset();
  EXPECT_EQ(ReadAllBytes(dir.File("p0.bin")), TBytes(5000, 0));
  EXPECT_EQ(ReadAllBytes(dir.File("p1.bin")), (TBytes{9}));
  EXPECT_EQ(ReadAllBytes(dir.File("p2.bin")), TBytes(5002, 2));
  EXPECT_EQ(ReadAllBytes(dir.File("allein.bin")), (TBytes{4}));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"allein.bin", "p0.bin", "p1.bin", "p2.bin"}));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st {};
  ::stat(dir.File("p0.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  // No folder, no unnamed file: the caller writes the file itself and gets its error there.
  EXPECT_EQ(TPendingNewFile::Write(dir.File("fehlt/x.bin"), {1}), nullptr);
}

// A replacement waits beside its file and is renamed over it at its Link, as ReplaceFileBytes
// does: the bits kept, a link followed; one never named leaves the file and nothing else.
TEST(Rtl, PendingReplacementsKeepTheFileUntilTheirLink) {
  zef::test::TTempDir dir;
  const std::string file = dir.File("a.bin"), link = dir.File("verweis.bin"), kept = dir.File("bleibt.bin");
  WriteAllBytes(file, {1});
  WriteAllBytes(kept, {2});
  ::chmod(file.c_str(), 0604);
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  auto viaLink = TPendingNewFile::WriteReplacement(link, {7, 8});
  auto dropped = TPendingNewFile::WriteReplacement(kept, {3});
  dropped->StartWriting();
  EXPECT_EQ(ReadAllBytes(file), (TBytes{1}));
  SyncPendingNewFiles({viaLink.get(), dropped.get()});
  EXPECT_EQ(viaLink->Link(), TPendingNewFile::lkNamed);
  viaLink.reset();
  dropped.reset();
  EXPECT_EQ(ReadAllBytes(file), (TBytes{7, 8}));
  EXPECT_EQ(ReadAllBytes(kept), (TBytes{2}));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
  std::filesystem::create_directory(dir.File("ordner"));
  EXPECT_THROW(TPendingNewFile::WriteReplacement(dir.File("ordner"), {1}), EFCreateError);
}

TEST(Rtl, Digests) {
  EXPECT_EQ(BytesToHex(MD5({})), "d41d8cd98f00b204e9800998ecf8427e");
  TBytes abc{'a', 'b', 'c'};
  EXPECT_EQ(BytesToHex(SHA256(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  THash h(hkSHA1);
  h.Update(std::string_view("ab"));
  h.Update(std::string_view("c"));
  EXPECT_EQ(BytesToHex(h.Final()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(SHA512(abc).size(), 64u);
  EXPECT_EQ(SHA384(abc).size(), 48u);
}

}  // namespace
