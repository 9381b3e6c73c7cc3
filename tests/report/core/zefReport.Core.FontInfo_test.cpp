/*
 * Checks the reading of family name and embedding flags from font files, and the decision whether
 * a font may be embedded. Small fonts are assembled in memory from a table directory, a name table
 * and an OS/2 table, and single bytes are then overwritten to produce false offsets, lengths and
 * counts. Installed fonts and variants written by fonttools serve as a second opinion, with
 * fonttools and fc-scan giving the expected answers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "report/core/zefReport.Core.FontInfo.h"
#include "tests/common/TestSupport.h"

namespace {

// Font files store numbers with the high byte first. The bytes are overwritten in place, so the
// string must already reach past the position.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v >> 16);
  Put16(s, at + 2, v & 0xFFFF);
}

// A table directory at offset 0 with the given tables laid out after it.
std::string MakeFont(const std::vector<std::pair<std::string, std::string>>& ATables,
                     std::string AVersion = std::string("\0\1\0\0", 4)) {
  // The header takes 12 bytes: the four of the version, then eight that stay zero except for the
  // table count at offset 4.
  std::string s = AVersion + std::string(8, '\0');
  Put16(s, 4, static_cast<uint32_t>(ATables.size()));
  // The whole directory is reserved before the first table is added, so the current length of the
  // string is always the offset of the next table. With two tables the first one starts at 12 + 2
  // * 16 = 44.
  s += std::string(16 * ATables.size(), '\0');
  for (size_t i = 0; i < ATables.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    s.replace(rec, 4, ATables[i].first);
    // Offset and length have to be written before the table is appended, while the string still
    // ends where the table will begin.
    Put32(s, rec + 8, static_cast<uint32_t>(s.size()));
    Put32(s, rec + 12, static_cast<uint32_t>(ATables[i].second.size()));
    s += ATables[i].second;
  }
  return s;
}

struct TName {
  uint16_t Platform, Encoding, Id;
  // Raw bytes in the encoding named by Platform and Encoding; NameTable does not convert them.
  std::string Bytes;
};

std::string NameTable(const std::vector<TName>& ANames) {
  std::string s(6 + 12 * ANames.size(), '\0');
  Put16(s, 2, static_cast<uint32_t>(ANames.size()));
  // The strings start right behind the records, at 6 + 12 per name, which is 30 for two names.
  Put16(s, 4, static_cast<uint32_t>(s.size()));
  std::string storage;
  for (size_t i = 0; i < ANames.size(); ++i) {
    const size_t rec = 6 + 12 * i;
    Put16(s, rec, ANames[i].Platform);
    Put16(s, rec + 2, ANames[i].Encoding);
    Put16(s, rec + 6, ANames[i].Id);
    Put16(s, rec + 8, static_cast<uint32_t>(ANames[i].Bytes.size()));
    // Counted from the start of the string storage, not of the table, and taken before the string
    // is added.
    Put16(s, rec + 10, static_cast<uint32_t>(storage.size()));
    storage += ANames[i].Bytes;
  }
  return s + storage;
}

// Puts a zero byte in front of each character, which is correct UTF-16 only for ASCII input.
std::string Utf16Be(const std::string& AAscii) {
  std::string s;
  for (char c : AAscii) s += std::string(1, '\0') + c;
  return s;
}

std::string Os2(uint16_t AFsType, size_t ALength = 96) {
  std::string s(ALength, '\0');
  // The flags occupy bytes 8 and 9, so a table shorter than 10 bytes has no room for them. The
  // 8-byte case relies on this and has its OS/2 table ignored.
  if (ALength >= 10) Put16(s, 8, AFsType);
  return s;
}

// The reader gets a view of the string's bytes, not a copy, so the string has to outlive the call.
bool Probe(const std::string& AFont, TzrFontInfo& AInfo) {
  return ZrReadFontInfo({reinterpret_cast<const uint8_t*>(AFont.data()), AFont.size()}, AInfo);
}

TEST(ReportFontInfo, ReadsFamilyAndFlagsAndRefusesMalformedFiles) {
  // Holds a plain family name with ID 1 and a typographic one with ID 16; the latter is preferred
  // although it comes second.
  const std::string win1 = NameTable({{3, 1, 1, Utf16Be("Fam")}, {3, 1, 16, Utf16Be("Typo")}});
  struct TCase {
    const char* What;
    std::string Font;
    bool Ok;
    std::string Family;
    uint16_t FsType;
    bool HasOS2;
  } cases[] = {
      {"11 bytes", std::string(11, '\0'), false, "", 0, false},
      {"no tables", MakeFont({}), false, "", 0, false},
      {"typographic family wins", MakeFont({{"OS/2", Os2(4)}, {"name", win1}}), true, "Typo", 4, true},
      {"first family in record order",
       MakeFont({{"name", NameTable({{3, 1, 1, Utf16Be("Erste")}, {3, 1, 1, Utf16Be("Zweite")}})}}), true, "Erste", 0,
       false},
      {"Mac Roman byte per character", MakeFont({{"name", NameTable({{1, 0, 1, "A\x8E"}})}}), true, "A\xC2\x8E", 0,
       false},
      {"other encodings skipped", MakeFont({{"name", NameTable({{1, 1, 1, "X"}, {3, 1, 1, Utf16Be("Y")}})}}), true,
       "Y", 0, false},
      {"OS/2 of 8 bytes ignored", MakeFont({{"OS/2", Os2(2, 8)}, {"name", win1}}), true, "Typo", 0, false},
      {"OpenType CFF", MakeFont({{"name", win1}}, "OTTO"), true, "Typo", 0, false},
      {"Type 1 tag", MakeFont({{"name", win1}}, "%!PS"), false, "", 0, false},
      {"WOFF tag", MakeFont({{"name", win1}}, "wOFF"), false, "", 0, false},
  };
  for (const TCase& c : cases) {
    // A fresh object per case, so that after a refused file the expected values are simply the
    // defaults.
    TzrFontInfo info;
    EXPECT_EQ(Probe(c.Font, info), c.Ok) << c.What;
    EXPECT_EQ(info.Family, c.Family) << c.What;
    EXPECT_EQ(info.FsType, c.FsType) << c.What;
    EXPECT_EQ(info.HasOS2, c.HasOS2) << c.What;
  }

  TzrFontInfo info;
  // A table running past the end counts as missing, even with a later record of the same tag.
  std::string font = MakeFont({{"name", win1}, {"name", win1}});
  // 12 + 12 is the length field of the first directory record. The second record is still intact,
  // but it does not replace the broken one.
  Put32(font, 12 + 12, 100000);
  EXPECT_FALSE(Probe(font, info));
  // A name string beyond the end fails the whole reading.
  font = MakeFont({{"name", win1}});
  // The name table starts at 12 + 16 = 28, its first record 6 bytes later, and the string offset
  // sits 10 bytes into that record.
  Put16(font, 12 + 16 + 6 + 10, 60000);
  EXPECT_FALSE(Probe(font, info));
  // 65,535 claimed tables in a short file.
  font = MakeFont({{"name", win1}});
  Put16(font, 4, 65535);
  // The result is not compared; the call only has to return although the directory claims far more
  // records than the file holds.
  Probe(font, info);
  // A collection claiming 4,294,967,295 fonts: only the first offset counts.
  const std::string inner = MakeFont({{"OS/2", Os2(8)}, {"name", win1}});
  // The collection header has 16 bytes: tag, version, number of fonts and a single offset. The
  // explicit length 8 is needed because the literal contains zero bytes.
  std::string ttc = std::string("ttcf\0\1\0\0", 8) + std::string(8, '\0');
  Put32(ttc, 8, 0xFFFFFFFFu);
  Put32(ttc, 12, 16);
  // Offsets inside the inner font are relative to its own start; shift them.
  std::string shifted = inner;
  // Table offsets in a collection count from the start of the file. Header 16, font header 12 and
  // two records of 16 put OS/2 at 60, and its 96 bytes put the name table at 156.
  for (size_t i = 0; i < 2; ++i) Put32(shifted, 12 + 16 * i + 8, static_cast<uint32_t>(16 + 12 + 32 + (i ? 96 : 0)));
  EXPECT_TRUE(Probe(ttc + shifted, info));
  EXPECT_EQ(info.Family, "Typo");
  EXPECT_EQ(info.FsType, 8);
  // Adding 16 to this offset gives exactly 2^32, so a bounds check done in 32 bits would wrap to 0
  // and let it pass.
  Put32(ttc, 12, 0xFFFFFFF0u);
  EXPECT_FALSE(Probe(ttc + shifted, info));
}

TEST(ReportFontInfo, EmbeddingPermissions) {
  // Bit 0x0002 forbids embedding and bit 0x0200 allows bitmaps only. Both are tested as bits
  // within the value, and the ban wins when both are set, as in 0x0202 and 0x020A.
  struct TCase {
    uint16_t FsType;
    const char* Message;
  } cases[] = {
      {0x0000, ""},
      {0x0004, ""},
      {0x0008, ""},
      {0x0100, ""},
      {0x0002, "Die Lizenz der Schrift \"F\" verbietet das Einbetten (fsType 0x0002)."},
      {0x0003, "Die Lizenz der Schrift \"F\" verbietet das Einbetten (fsType 0x0003)."},
      {0x0202, "Die Lizenz der Schrift \"F\" verbietet das Einbetten (fsType 0x0202)."},
      {0x0200, "Die Schrift \"F\" darf nur als Bitmap eingebettet werden (fsType 0x0200)."},
      {0x020A, "Die Lizenz der Schrift \"F\" verbietet das Einbetten (fsType 0x020A)."},
      {0x0208, "Die Schrift \"F\" darf nur als Bitmap eingebettet werden (fsType 0x0208)."},
  };
  for (const TCase& c : cases) {
    // Starts with old text to show that a permitted font clears the message instead of leaving it
    // as it was.
    std::string message = "alt";
    EXPECT_EQ(ZrCheckFontEmbedding({"F", c.FsType, true}, message), std::string(c.Message).empty()) << c.FsType;
    EXPECT_EQ(message, c.Message);
  }
}

TEST(ReportFontInfo, InstalledFontsAgreeWithFontconfigAndFonttools) {
  const std::vector<std::string> fonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                          "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                          "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
  ZEF_REQUIRE_FILES(fonts[0], fonts[1], fonts[2]);
  ZEF_REQUIRE_TOOLS("fc-scan");
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  zef::test::TTempDir dir;
  // Variants with other fsType values, written by fonttools, also as a collection.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont, TTCollection\n"
      "src, out = sys.argv[1], sys.argv[2]\n"
      "for flags in (0x0002, 0x0004, 0x0008, 0x0200):\n"
      "    f = TTFont(src); f['OS/2'].fsType = flags; f.save(f'{out}/v{flags:04X}.ttf')\n"
      "c = TTCollection(); c.fonts = [TTFont(f'{out}/v0200.ttf'), TTFont(src)]; c.save(f'{out}/c.ttc')\n"
      "for path in sys.argv[3:]:\n"
      "    f = TTFont(path, fontNumber=0); n = f['name']\n"
      "    fam = n.getDebugName(16) or n.getDebugName(1)\n"
      "    print(f'{fam}|{f[\"OS/2\"].fsType}')\n";
  std::vector<std::string> probe = fonts;
  // The names must match those the script builds from the flags in four hex digits. Python writes
  // these files before it reads them back in the same run.
  for (const char* v : {"v0002.ttf", "v0004.ttf", "v0008.ttf", "v0200.ttf", "c.ttc"}) probe.push_back(dir.File(v));
  // After the script come the source font, the output folder and then the fonts to report on,
  // which the script takes from argument 3 onwards.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, fonts[0], dir.Path()};
  argv.insert(argv.end(), probe.begin(), probe.end());
  const auto run = zef::test::RunProgram(argv);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::istringstream lines(run.Output);
  for (const std::string& path : probe) {
    std::string line;
    // The script prints one line per font in the order of its arguments, so lines and paths
    // advance together.
    ASSERT_TRUE(std::getline(lines, line));
    const TBytes data = ReadAllBytes(path);
    TzrFontInfo info;
    ASSERT_TRUE(ZrReadFontInfo(data, info)) << path;
    // For the collection the script reads font number 0, whose flags are 0x0200. The reader must
    // pick that same first font and report 512.
    EXPECT_EQ(info.Family + "|" + std::to_string(info.FsType), line) << path;
    const auto fc = zef::test::RunProgram({"fc-scan", "--format", "%{family}", path});
    // fontconfig lists the family names, the typographic one among them.
    EXPECT_NE(fc.Output.find(info.Family), std::string::npos) << fc.Output;
  }
}

}  // namespace
