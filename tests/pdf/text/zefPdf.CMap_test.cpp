/*
 * Checks how CMap programs turn the bytes of PDF strings into codes, and codes into CIDs or
 * Unicode text. Most tests hand a short program to the parser and ask the resulting map about
 * codes inside, between and outside its ranges. The last two load maps by name from a folder on
 * disk, where one map can build on another through usecmap. That folder is a shared setting, so
 * the test that changes it puts it back.
 */
#include "pdf/text/zefPdf.CMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace {
using namespace zef::test;
std::unique_ptr<TpdfCMap> P(std::string_view s) { return TpdfCMap::Parse(PdfBytes(s)); }
// Returns an empty string both for a code without a mapping and for one mapped to nothing, as the
// result of CodeToUnicode is dropped.
std::string U(const TpdfCMap& m, uint32_t c) {
  std::string t;
  m.CodeToUnicode(c, t);
  return t;
}
}  // namespace

TEST(CMap, CodespaceMatching) {
  auto m = P("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange");
  TBytes d = {0x41, 0x81, 0x40, 0xA0};
  int32_t len = 0;
  EXPECT_EQ(m->ReadCode(d, 0, len), 0x41u);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(m->ReadCode(d, 1, len), 0x8140u);
  EXPECT_EQ(len, 2);
  // 0xA0 starts neither range, yet one byte is consumed, so a reading loop still moves on.
  EXPECT_EQ(m->ReadCode(d, 3, len), 0xA0u);
  EXPECT_EQ(len, 1);
  auto id = TpdfCMap::CreateIdentity(false);
  TBytes odd = {0x12, 0x34, 0x56};
  // One byte is left of a two-byte code: the value is that byte, but the length stays 2. A caller
  // adding it lands past the end and must test its position with "less than", not "equal".
  EXPECT_EQ(id->ReadCode(odd, 2, len), 0x56u);
  EXPECT_EQ(len, 2);
  EXPECT_FALSE(id->HasUnicode());
  EXPECT_EQ(id->Name(), "Identity-H");
}

TEST(CMap, NamesModesAndCids) {
  auto a = P("/Identity-V usecmap");
  EXPECT_TRUE(a->IsIdentity());
  // Taking over a vertical map by usecmap brings its mapping, not its writing direction.
  EXPECT_FALSE(a->Vertical());
  auto b = P("/CMapName /Foo-V def /WMode 1 def");
  EXPECT_TRUE(b->Vertical());
  EXPECT_EQ(b->Name(), "Foo-V");
  auto c = P("2 begincidrange <0000> <00FF> 1 <0010> <0020> 500 endcidrange 1 begincidchar <0300> 7 endcidchar");
  // Both ranges contain 0x15. The first one wins with 1 + 0x15 = 0x16; the second would give 500 +
  // 5 = 505.
  EXPECT_EQ(c->CodeToCid(0x15), 0x16u);
  EXPECT_EQ(c->CodeToCid(0x300), 7u);
  EXPECT_EQ(c->CodeToCid(0x5000), 0u);
  // Many disjoint ranges take the sorted lookup.
  std::string many = "begincidrange ";
  // Written from the highest range down, so a lookup that relies on order has to sort first. Code
  // 0x21 is 33, offset 1 in the range of i = 2, hence CID 201.
  for (int i = 20; i >= 0; --i) many += "<" + IntToHex(i * 16, 4) + "> <" + IntToHex(i * 16 + 15, 4) + "> " + std::to_string(i * 100) + " ";
  auto d = P(many + "endcidrange");
  EXPECT_EQ(d->CodeToCid(0x21), 201u);
  EXPECT_EQ(d->CodeToCid(0x1000), 0u);
}

TEST(CMap, UnicodeMappings) {
  auto m = P("beginbfrange <0041> <0043> <0061> <01> <03> [<0041> /x <0043>] <10> <12> <> <20> <10> <0041> endbfrange "
             "beginbfchar <05> <0058> <05> <0059> <06> /Z <07> <D83DDE00> endbfchar");
  EXPECT_EQ(U(*m, 0x42), "b");
  EXPECT_EQ(U(*m, 1), "A");
  // The array has a name in the place of code 2; that entry stays unmapped without shifting code
  // 3.
  EXPECT_EQ(U(*m, 2), "");
  EXPECT_EQ(U(*m, 3), "C");
  EXPECT_EQ(U(*m, 0x11), "");
  // 0x15 lies between the ends of the reversed range <20> <10>, which maps nothing.
  EXPECT_EQ(U(*m, 0x15), "");
  // For a repeated bfchar the later entry wins, unlike overlapping CID ranges.
  EXPECT_EQ(U(*m, 5), "Y");
  EXPECT_EQ(U(*m, 6), "Z");
  EXPECT_EQ(U(*m, 7), "\U0001F600");
  EXPECT_TRUE(m->HasUnicode());
  // The inferred codespace: all codes below 256.
  ASSERT_EQ(m->CodeRanges().size(), 1u);
  EXPECT_EQ(m->CodeRanges()[0].Bytes, 1);
  // The upper end 0x100 no longer fits one byte, so the whole inferred codespace becomes two bytes
  // wide.
  EXPECT_EQ(P("beginbfrange <0000> <0100> <0041> endbfrange")->CodeRanges()[0].Bytes, 2);
  auto one = P("beginbfchar <20> <0020> <41> <0041> <FF> <00FF> endbfchar");
  EXPECT_EQ(one->CodeRanges()[0].Bytes, 1);
  auto two = P("beginbfchar <20> <0020> <41> <0041> <FF> <00FF> <0100> <0100> endbfchar");
  EXPECT_EQ(two->CodeRanges()[0].Bytes, 2);
  // A range whose destination wraps its last code unit stays within 16 bits.
  auto wrap = P("beginbfrange <00> <FF> <FFFF> <FFFFFFFF> <FFFFFFFF> [<0041> <0042>] endbfrange");
  EXPECT_EQ(Utf8ToUtf16(U(*wrap, 1)), std::u16string(1, u'\0'));
  // The range starts and ends at the largest 32-bit code: a loop counting up to and including it
  // in uint32_t would never end.
  EXPECT_EQ(U(*wrap, 0xFFFFFFFF), "A");
}

TEST(CMap, HostilePrograms) {
  // A huge declared count with many entries: ranges are capped, reading stays linear.
  std::string s = "10000000 begincodespacerange ";
  for (int i = 0; i < 20000; ++i) s += "<00> <FF> ";
  s += "endcodespacerange";
  auto m = P(s);
  EXPECT_LE(m->CodeRanges().size(), 256u);
  // Unterminated sections and arrays end with the data.
  P("beginbfrange <00> <05> [<0041> <0042>");
  // These calls have no expectations; returning at all is the result.
  P("begincidrange <00> <05>");
  P("beginbfchar <00>");
  P(std::string(5000, '<'));
}

// Predefined CMaps from poppler-data: codes become the collection's CIDs, and a vertical CMap
// keeps the horizontal one's mappings (usecmap) under its own overrides.
TEST(CMap, PredefinedFromPopplerData) {
  ZEF_REQUIRE_FILES("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H", "/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-V");
  auto h = TpdfCMap::Predefined("90ms-RKSJ-H");
  auto v = TpdfCMap::Predefined("90ms-RKSJ-V");
  ASSERT_TRUE(h && v);
  // Compares the returned pointers, so a second request must yield the same object.
  EXPECT_EQ(TpdfCMap::Predefined("90ms-RKSJ-H"), h);  // read once
  EXPECT_EQ(h->Name(), "90ms-RKSJ-H");
  EXPECT_FALSE(h->Vertical());
  EXPECT_TRUE(v->Vertical());
  // 0x8141 and 0x8143 have vertical forms of their own; the other two codes show the inherited
  // CIDs.
  const struct {
    uint32_t Code, H, V;
  } cases[] = {{0x41, 264, 264}, {0x8141, 634, 7887}, {0x8143, 636, 8268}, {0x889F, 1125, 1125}};
  for (const auto& c : cases) {
    EXPECT_EQ(h->CodeToCid(c.Code), c.H) << std::hex << c.Code;
    EXPECT_EQ(v->CodeToCid(c.Code), c.V) << std::hex << c.Code;
  }
  // One and two bytes mixed, in the vertical CMap through the codespace it uses.
  const TBytes text = {0x41, 0x88, 0x9F, 0xB1};
  int32_t pos = 0, len = 0;
  std::vector<std::pair<uint32_t, int32_t>> codes;
  while (pos < int32_t(text.size())) {
    uint32_t code = v->ReadCode(text, pos, len);
    codes.push_back({code, len});
    pos += len;
  }
  EXPECT_EQ(codes, (std::vector<std::pair<uint32_t, int32_t>>{{0x41, 1}, {0x889F, 2}, {0xB1, 1}}));
  // Embedded programs use predefined CMaps too.
  auto own = P("/90ms-RKSJ-H usecmap 1 begincidchar <8141> 9999 endcidchar");
  EXPECT_EQ(own->CodeToCid(0x8141), 9999u);
  EXPECT_EQ(own->CodeToCid(0x8142), 635u);
  // Names that would leave the folder, are empty or match no file give null, and so does
  // Identity-H, which comes from CreateIdentity instead.
  for (const char* bad : {"Identity-H", "../cidToUnicode/Adobe-Japan1", "-H", "", "NoSuchCMap-H"})
    EXPECT_EQ(TpdfCMap::Predefined(bad), nullptr) << bad;
}

// A folder of crafted CMaps: chains that loop or run deep end, a huge file is not read.
TEST(CMap, PredefinedChainsBounded) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/cMap/Adobe-Japan1";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir.Path() + "/cidToUnicode");
  // Each file maps a single code to CID 100 + code, so a CID found through a chain tells which
  // file supplied it.
  auto cmap = [&](const std::string& name, const std::string& uses, int code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", code);
    std::string s = (uses.empty() ? "" : "/" + uses + " usecmap ") + "/CMapName /" + name +
                    " def 1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <" + hex + "> " +
                    std::to_string(100 + code) + " endcidchar";
    WriteText(folder + "/" + name, s);
  };
  cmap("Loop-A", "Loop-B", 1);
  cmap("Loop-B", "Loop-A", 2);
  for (int i = 0; i < 30; ++i) cmap("Deep-" + std::to_string(i), "Deep-" + std::to_string(i + 1), i + 10);
  WriteText(folder + "/Huge-H", std::string(5 << 20, ' '));
  const std::string before = PdfCjkDataFolder();
  PdfSetCjkDataFolder(dir.Path());
  auto a = TpdfCMap::Predefined("Loop-A");
  auto deep = TpdfCMap::Predefined("Deep-0");
  auto huge = TpdfCMap::Predefined("Huge-H");
  // Restored before the first ASSERT, because a failing one leaves the test at once and later
  // tests would read the temporary folder.
  PdfSetCjkDataFolder(before);
  ASSERT_TRUE(a && deep);
  EXPECT_EQ(a->CodeToCid(1), 101u);
  EXPECT_EQ(a->CodeToCid(2), 102u);
  EXPECT_EQ(deep->CodeToCid(10), 110u);
  // Deep-0 counts as the first level, so the last one reached is Deep-(kMaxUseDepth - 1), whose
  // code is 10 more than its number.
  EXPECT_EQ(deep->CodeToCid(10 + TpdfCMap::kMaxUseDepth - 1), 110u + TpdfCMap::kMaxUseDepth - 1);
  EXPECT_EQ(deep->CodeToCid(10 + 25), 0u);  // past the depth the chain is cut
  EXPECT_EQ(huge, nullptr);
}
