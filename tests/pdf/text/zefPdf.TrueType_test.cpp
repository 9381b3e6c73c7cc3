#include "pdf/text/zefPdf.TrueType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/common/SfntBuilder.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FreeTypeOracle.h"

namespace zefPdf_TrueType_test {

using namespace zef::test;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ErrorOf(const TBytes& data) {
  try {
    TpdfTrueType f(data);
  } catch (const EpdfFontError& e) {
    return e.Message();
  }
  return "";
}

// Minimal font with the three required tables plus extras.
TBytes BareFont(std::map<std::string, TBytes> extra = {}, uint16_t upem = 1000) {
  extra["head"] = HeadTable(upem, 0);
  if (!extra.count("hhea")) extra["hhea"] = HheaTable(800, -200, 0);
  extra["maxp"] = MaxpTable(3);
  return MakeSfnt(extra);
}

uint32_t Sum32(const TBytes& b) {
  uint32_t s = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < b.size() ? b[i + k] : 0);
    s += w;
  }
  return s;
}

// Records come back with the padding that follows them in glyf.
bool SameRecord(const TBytes& got, const TBytes& want) {
  return got.size() == ((want.size() + 3) & ~size_t(3)) && std::equal(want.begin(), want.end(), got.begin());
}

}  // namespace

TEST(TrueTypeTest, RejectsUnreadableData) {
  EXPECT_EQ(ErrorOf(TBytes(11, 0)), "Schriftdatei ist zu kurz.");
  // A head record that points beyond the data makes the table absent.
  TBytes f = BareFont();
  for (size_t i = 12; i + 16 <= f.size(); i += 16)
    if (std::memcmp(f.data() + i, "head", 4) == 0) f[i + 8] = 0x7F;
  EXPECT_EQ(ErrorOf(f), "Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen).");
  // A directory that claims more tables than the data holds.
  TBytes cut = BareFont();
  cut[4] = 0x7F;
  EXPECT_EQ(ErrorOf(cut), "Schriftdaten beschädigt (Lesen hinter dem Ende).");
}

TEST(TrueTypeTest, CollectionFaceChoice) {
  // Three faces sharing one table directory; the third names a different font.
  const TBytes face = BareFont({{"name", NameTable({{3, 1, 1033, 1, "Face"}})}});
  TBe ttc;
  ttc.Tag("ttcf").U32(0x00010000).U32(3).U32(24).U32(24).U32(24);
  TBytes data = ttc.B;
  // Table offsets of the face count from the start of its own data: shift them.
  TBytes shifted = face;
  const uint32_t n = shifted[4] << 8 | shifted[5];
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = 12 + 16 * i + 8;
    uint32_t off = shifted[at] << 24 | shifted[at + 1] << 16 | shifted[at + 2] << 8 | shifted[at + 3];
    off += 24;
    shifted[at] = off >> 24, shifted[at + 1] = off >> 16, shifted[at + 2] = off >> 8, shifted[at + 3] = off;
  }
  data.insert(data.end(), shifted.begin(), shifted.end());
  EXPECT_EQ(TpdfTrueType::CollectionCount(data), 3);
  EXPECT_EQ(TpdfTrueType::CollectionCount(face), 1);
  for (int32_t idx : {7, -1, 2}) {
    TpdfTrueType f(data, idx);
    EXPECT_EQ(f.Family(), "Face");
  }
}

TEST(TrueTypeTest, CmapSubtableChoice) {
  const TBytes symbol = CmapFormat4({{0xF041, 5}});
  const TBytes mac = CmapFormat4({{0x41, 9}});
  {
    TpdfTrueType f(BareFont({{"cmap", CmapTable({{1, 0, mac}, {3, 0, symbol}})}}));
    EXPECT_TRUE(f.SymbolCmap());
    EXPECT_EQ(f.GlyphIndex(0x41), 5);
    EXPECT_EQ(f.GlyphIndex(0xF041), 5);
    uint16_t g = 0;
    EXPECT_TRUE(f.CmapLookup(1, 0, 0x41, g));
    EXPECT_EQ(g, 9);
    EXPECT_TRUE(f.HasCmap(1, 0));
    EXPECT_FALSE(f.HasCmap(3, 1));
    EXPECT_TRUE(f.GlyphToUnicode().empty());  // symbol fonts recover nothing from the cmap
  }
  const TBytes bmp = CmapFormat4({{0x41, 1}});
  const TBytes full = CmapFormat12({{0x41, 0x41, 2}});
  for (bool fullFirst : {false, true}) {
    const auto cmap = fullFirst ? CmapTable({{3, 10, full}, {3, 1, bmp}}) : CmapTable({{3, 1, bmp}, {3, 10, full}});
    TpdfTrueType f(BareFont({{"cmap", cmap}}));
    EXPECT_EQ(f.GlyphIndex(0x41), 2);
    EXPECT_FALSE(f.SymbolCmap());
  }
  TpdfTrueType none(BareFont({{"cmap", CmapTable({{3, 2, bmp}, {1, 1, mac}})}}));
  EXPECT_TRUE(none.Cmap().empty());
}

TEST(TrueTypeTest, CmapFormats) {
  // Format 4 segment 0041-0043 with idDelta FFC3: 41 maps to glyph 4.
  TBe f4;
  f4.U16(4).U16(32).U16(0).U16(4).U16(0).U16(0).U16(0);
  f4.U16(0x43).U16(0xFFFF).U16(0).U16(0x41).U16(0xFFFF).U16(0xFFC3).U16(1).U16(0).U16(0);
  TpdfTrueType a(BareFont({{"cmap", CmapTable({{3, 1, f4.B}})}}));
  EXPECT_EQ(a.GlyphIndex(0x41), 4);
  EXPECT_EQ(a.GlyphIndex(0x43), 6);
  EXPECT_EQ(a.GlyphIndex(0xFFFF), 0);

  // Format 12: a group of 200001 codes is used, one of 200002 skipped.
  TpdfTrueType b(BareFont({{"cmap", CmapTable({{3, 10, CmapFormat12({{0, 200000, 1}})}})}}));
  EXPECT_EQ(b.GlyphIndex(200000), static_cast<uint16_t>(200001 % 65536));
  TpdfTrueType c(BareFont({{"cmap", CmapTable({{3, 10, CmapFormat12({{0, 200001, 1}, {5, 4, 3}})}})}}));
  EXPECT_TRUE(c.Cmap().empty());

  // Format 0 and 6 keep zeros; format 2 gives nothing.
  TBe f0;
  f0.U16(0).U16(262).U16(0);
  for (int i = 0; i < 256; ++i) f0.U8(i == 65 ? 3 : 0);
  TpdfTrueType d(BareFont({{"cmap", CmapTable({{1, 0, f0.B}})}}));
  EXPECT_EQ(d.Cmap().size(), 256u);
  EXPECT_EQ(d.GlyphIndex(65), 3);
  TBe f6;
  f6.U16(6).U16(14).U16(0).U16(0x30).U16(2).U16(0).U16(7);
  TpdfTrueType e(BareFont({{"cmap", CmapTable({{3, 1, f6.B}})}}));
  EXPECT_EQ(e.Cmap().size(), 2u);
  EXPECT_EQ(e.GlyphIndex(0x31), 7);
}

TEST(TrueTypeTest, HostileCmapsAreBounded) {
  // 8000 overlapping segments 0000-FFFE: the walk stops at its budget instead of
  // doing half a billion steps.
  const uint32_t segs = 8000;
  TBe f4;
  f4.U16(4).U16(0).U16(0).U16(segs * 2).U16(0).U16(0).U16(0);
  for (uint32_t i = 0; i < segs; ++i) f4.U16(0xFFFE);
  f4.U16(0);
  for (uint32_t i = 0; i < segs; ++i) f4.U16(0);
  for (uint32_t i = 0; i < segs; ++i) f4.U16(1);
  for (uint32_t i = 0; i < segs; ++i) f4.U16(0);
  TpdfTrueType a(BareFont({{"cmap", CmapTable({{3, 1, f4.B}})}}));
  EXPECT_EQ(a.GlyphIndex(0x100), 0x101);
  // A format 12 table cut short inside its groups fails the font as damaged.
  TBytes f12 = CmapFormat12({{0x41, 0x42, 1}});
  f12[15] = 200;  // 200 groups claimed
  EXPECT_EQ(ErrorOf(BareFont({{"cmap", CmapTable({{3, 10, f12}})}})), "Schriftdaten beschädigt (Lesen hinter dem Ende).");
}

namespace {

void Put32(TBytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Offset of the directory record of a table.
size_t RecordOf(const TBytes& f, const char* tag) {
  for (size_t i = 12; i + 16 <= f.size(); i += 16)
    if (std::memcmp(f.data() + i, tag, 4) == 0) return i;
  return 0;
}

}  // namespace

// Offsets, lengths and counts at the points where 32-bit sums and products wrap: each font is
// refused with its message (or reads as the tables it really has), never read out of bounds.
TEST(TrueTypeTest, WrapPointRows) {
  const std::string past = "Schriftdaten beschädigt (Lesen hinter dem Ende).";
  const std::string noSfnt = "Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen).";
  TBytes f12 = CmapFormat12({{0x41, 0x42, 1}});
  const struct {
    const char* Name;
    std::function<void(TBytes&)> Patch;
    std::string Error;
  } rows[] = {
      {"head at 2^32-1, 2^32-1 long", [](TBytes& f) { Put32(f, RecordOf(f, "head") + 8, 0xFFFFFFFF), Put32(f, RecordOf(f, "head") + 12, 0xFFFFFFFF); }, noSfnt},
      {"head at 2^31, 2^31 long (sum 2^32)", [](TBytes& f) { Put32(f, RecordOf(f, "head") + 8, 0x80000000), Put32(f, RecordOf(f, "head") + 12, 0x80000000); }, noSfnt},
      {"head 2^32-1 long from 1", [](TBytes& f) { Put32(f, RecordOf(f, "head") + 8, 1), Put32(f, RecordOf(f, "head") + 12, 0xFFFFFFFF); }, noSfnt},
      {"65535 tables", [](TBytes& f) { f[4] = 0xFF, f[5] = 0xFF; }, past},
      {"collection of 2^32-1 faces", [](TBytes& f) { f = MakeCollection({f}, 0xFFFFFFFF); }, ""},
      {"collection face at 2^32-1", [](TBytes& f) { f = MakeCollection({f}); Put32(f, 12, 0xFFFFFFFF); }, past},
      {"cmap of 2^32-1 groups (x 12 wraps)", [&](TBytes& f) {
         TBytes g = f12;
         Put32(g, 12, 0xFFFFFFFF);
         f = BareFont({{"cmap", CmapTable({{3, 10, g}})}});
       }, past},
      {"cmap of 2^28+1 groups (x 12 wraps to 12)", [&](TBytes& f) {
         TBytes g = f12;
         Put32(g, 12, 0x10000001);
         f = BareFont({{"cmap", CmapTable({{3, 10, g}})}});
       }, past},
      {"cmap subtable at 2^32-1", [&](TBytes& f) {
         f = BareFont({{"cmap", CmapTable({{3, 10, f12}})}});
         const size_t rec = RecordOf(f, "cmap");
         const size_t cmap = size_t(f[rec + 8]) << 24 | size_t(f[rec + 9]) << 16 | size_t(f[rec + 10]) << 8 | f[rec + 11];
         Put32(f, cmap + 8, 0xFFFFFFFF);  // the offset of its one subtable
       }, past},
      {"65535 glyphs, 65535 metrics, no hmtx", [](TBytes& f) {
         f = MakeSfnt({{"head", HeadTable(1000, 0)}, {"hhea", HheaTable(800, -200, 0xFFFF)}, {"maxp", MaxpTable(0xFFFF)}});
       }, ""},
      {"glyph 0 of 2^32-1 bytes (long loca)", [](TBytes& f) {
         f = MakeGlyfFont({SimpleGlyph({{{0, 0, true}, {100, 0, true}, {0, 100, true}}})}, {.LongLoca = true});
         const size_t rec = RecordOf(f, "loca");
         const size_t loca = size_t(f[rec + 8]) << 24 | size_t(f[rec + 9]) << 16 | size_t(f[rec + 10]) << 8 | f[rec + 11];
         Put32(f, loca + 4, 0xFFFFFFFF);
       }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TBytes f = BareFont();
    row.Patch(f);
    EXPECT_EQ(ErrorOf(f), row.Error);
    if (!row.Error.empty()) continue;
    // What the font really holds: no metrics (half the em) and no character map.
    TpdfTrueType t(f);
    EXPECT_EQ(t.Advance(0xFFFF), 500);
    EXPECT_EQ(t.GlyphIndex(0x41), 0);
    EXPECT_TRUE(t.GlyphData(0).empty());
  }
}

TEST(TrueTypeTest, MetricsDefaults) {
  TpdfTrueType a(BareFont({}, 0));
  EXPECT_EQ(a.UnitsPerEm(), 1000);
  EXPECT_EQ(a.Advance(1), 500);  // no hmtx: half the em
  EXPECT_EQ(a.Ascender(), 800);
  EXPECT_EQ(a.CapHeight(), 560);  // 0.7 of the ascender
  EXPECT_EQ(a.XHeight(), 400);
  EXPECT_EQ(a.Weight(), 400);
  EXPECT_TRUE(a.CanEmbed());

  TBe h;
  h.U16(600).S16(0).U16(700).S16(0);
  TpdfTrueType b(BareFont({{"hhea", HheaTable(800, -200, 2)}, {"hmtx", h.B}}, 2048));
  EXPECT_EQ(b.Advance(0), 600);
  EXPECT_EQ(b.Advance(1), 700);
  EXPECT_EQ(b.Advance(2), 700);  // beyond numberOfHMetrics: the last long metric
  EXPECT_DOUBLE_EQ(b.Advance1000(0), 600 * 1000.0 / 2048);
}

TEST(TrueTypeTest, EmbeddingFlags) {
  struct TCase {
    uint16_t FsType;
    bool Embed, Subset;
  } cases[] = {{0x0000, true, true}, {0x0004, true, true}, {0x0008, true, true},
               {0x0002, false, true}, {0x0102, false, false}, {0x0100, true, false}};
  for (const auto& c : cases) {
    TBe os2;
    os2.U16(1).S16(500).U16(700).U16(5).U16(c.FsType).Zeros(60);
    TpdfTrueType f(BareFont({{"OS/2", os2.B}}));
    EXPECT_EQ(f.CanEmbed(), c.Embed) << c.FsType;
    EXPECT_EQ(f.CanSubset(), c.Subset) << c.FsType;
    EXPECT_TRUE(f.IsBold());
  }
}

TEST(TrueTypeTest, NameRecordPrecedence) {
  const auto family = [](std::vector<TNameRecord> recs) {
    return TpdfTrueType(BareFont({{"name", NameTable(recs)}})).Family();
  };
  EXPECT_EQ(family({{3, 1, 1031, 1, "Deutsch"}, {3, 1, 1033, 1, "English"}}), "English");
  EXPECT_EQ(family({{3, 1, 1033, 1, "English"}, {3, 1, 1031, 1, "Deutsch"}}), "English");
  EXPECT_EQ(family({{1, 0, 0, 1, "Mac"}, {3, 1, 1031, 1, "Deutsch"}}), "Mac");
  // A record whose string runs past the data is ignored.
  TBytes name = NameTable({{3, 1, 1033, 6, "PS"}});
  name[6 + 10 + 1] = 0xF0;  // string offset far away
  EXPECT_EQ(TpdfTrueType(BareFont({{"name", name}})).PostScriptName(), "");
}

TEST(TrueTypeTest, GlyphDataThroughLoca) {
  // Short loca entries 0010, 0010 give an empty glyph; 0010, 0020 the 32 bytes from 32.
  TBytes glyf(128);
  for (size_t i = 0; i < glyf.size(); ++i) glyf[i] = static_cast<uint8_t>(i);
  TBe loca;
  loca.U16(0).U16(0x10).U16(0x10).U16(0x20).U16(0x08);  // the last pair runs backwards
  TBytes f = MakeSfnt({{"head", HeadTable(1000, 0)}, {"hhea", HheaTable(800, -200, 0)}, {"maxp", MaxpTable(4)},
                       {"glyf", glyf}, {"loca", loca.B}});
  TpdfTrueType t(f);
  EXPECT_EQ(t.GlyphData(0).size(), 32u);
  EXPECT_TRUE(t.GlyphData(1).empty());
  const TBytes g2 = t.GlyphData(2);
  ASSERT_EQ(g2.size(), 32u);
  EXPECT_EQ(g2[0], 32);
  EXPECT_TRUE(t.GlyphData(3).empty());  // out of order
  EXPECT_TRUE(t.GlyphData(4).empty());  // beyond the glyph count
}

TEST(TrueTypeTest, PostNames) {
  TBe post;
  post.U32(0x00020000).Zeros(28).U16(4).U16(0).U16(36).U16(258).U16(259);
  post.U8(5).Bytes({'a', '.', 'a', 'l', 't'}).U8(7).Bytes({'u', 'n', 'i', '0', '0', 'E', '9'});
  TpdfTrueType f(BareFont({{"post", post.B}, {"cmap", CmapTable({{3, 1, CmapFormat4({{0x42, 1}})}})}}));
  EXPECT_EQ(f.GlyphByName("A"), 1);
  EXPECT_EQ(f.GlyphByName("a.alt"), 2);
  EXPECT_EQ(f.GlyphByName("uni00E9"), 3);
  EXPECT_EQ(f.GlyphByName("missing"), 0);
  const auto u = f.GlyphToUnicode();
  EXPECT_EQ(u.at(1), 0x42u);  // the cmap wins over the post name
  EXPECT_EQ(u.at(3), 0xE9u);
  EXPECT_EQ(u.at(2), 0x61u);  // "a.alt" through the glyph list

  // A version 2 table whose index array runs past the data keeps the names read so far.
  TBe cut;
  cut.U32(0x00020000).Zeros(28).U16(60000).U16(36);
  TpdfTrueType g(BareFont({{"post", cut.B}}));
  EXPECT_EQ(g.GlyphByName("A"), 0);
  EXPECT_EQ(g.GlyphByName(".notdef"), 0);
  EXPECT_NO_THROW(g.GlyphToUnicode());
}

TEST(TrueTypeTest, DejaVuAgreesWithFreeType) {
  ZEF_REQUIRE_FILES(kDejaVu);
  auto f = TpdfTrueType::LoadFromFile(kDejaVu);
  TFreeTypeFace ft(kDejaVu);
  ASSERT_TRUE(ft.Ok());
  EXPECT_EQ(f->Family(), "DejaVu Sans");
  EXPECT_EQ(f->PostScriptName(), "DejaVuSans");
  EXPECT_EQ(f->UnitsPerEm(), ft.Face()->units_per_EM);
  EXPECT_EQ(f->NumGlyphs(), ft.Face()->num_glyphs);
  EXPECT_FALSE(f->IsCFF());
  for (uint32_t cp : {0x41u, 0x67u, 0xE9u, 0x20ACu, 0x3A9u, 0x1D400u}) {
    const uint16_t g = f->GlyphIndex(cp);
    EXPECT_EQ(g, FT_Get_Char_Index(ft.Face(), cp)) << cp;
    if (g == 0) continue;
    ASSERT_TRUE(ft.Load(g));
    EXPECT_EQ(f->Advance(g), ft.Advance()) << cp;
    EXPECT_EQ(f->GlyphByName("A"), f->GlyphIndex('A'));
  }
  const auto u = f->GlyphToUnicode();
  EXPECT_EQ(u.at(f->GlyphIndex(0x20AC)), 0x20ACu);
}

TEST(TrueTypeSubsetTest, StructureOfSyntheticSubset) {
  const TBytes square = SimpleGlyph({{{0, 0, true}, {100, 0, true}, {100, 100, true}}});
  // Glyph 3 is a composite of itself and glyph 4, which is a composite of glyph 1.
  const TBytes comp3 = CompositeGlyph({{3}, {4}});
  const TBytes comp4 = CompositeGlyph({{1, 10, 0}});
  TSfntOptions o;
  o.Advances = {600};
  o.Extra["kern"] = TBytes(8, 1);
  TBe post;
  post.U32(0x00020000).Zeros(28).U16(0);
  o.Post = post.B;
  TpdfTrueType src(MakeGlyfFont({square, square, TBytes{1, 2, 3}, comp3, comp4, square}, o));
  const uint16_t want[] = {3, 2, 900};
  const int32_t adv[] = {500, -1};
  const TBytes cmap = CmapTable({{3, 1, CmapFormat4({{0x41, 3}})}});
  const TBytes out = src.Subset(want, cmap, adv);

  EXPECT_EQ(Sum32(out), 0xB1B0AFBAu);
  TpdfTrueType sub(out);
  EXPECT_EQ(sub.NumGlyphs(), 6);
  EXPECT_EQ(sub.GlyphIndex(0x41), 3);
  EXPECT_FALSE(sub.HasTable("kern"));
  EXPECT_TRUE(sub.HasTable("hmtx"));
  // Kept: 0, 1 (through 4), 2, 3, 4; dropped: 5.
  EXPECT_TRUE(SameRecord(sub.GlyphData(0), square));
  EXPECT_TRUE(SameRecord(sub.GlyphData(1), square));
  EXPECT_TRUE(SameRecord(sub.GlyphData(3), comp3));
  EXPECT_TRUE(SameRecord(sub.GlyphData(4), comp4));
  EXPECT_TRUE(sub.GlyphData(5).empty());
  // The 3-byte record is padded: the next glyph starts on a multiple of 4.
  const auto loca = sub.TableSpan("loca");
  ASSERT_EQ(loca.size(), 7u * 2);
  EXPECT_EQ(loca[2 * 3 + 1] * 2 % 4, 0);
  EXPECT_EQ(sub.GlyphSpan(2).size(), 4u);
  // Advances: 500 for glyph 0, the source's for the others; hhea counts all glyphs.
  EXPECT_EQ(sub.Advance(0), 500);
  EXPECT_EQ(sub.Advance(1), 600);
  EXPECT_EQ(sub.Advance(5), 600);
  // post keeps no names.
  EXPECT_EQ(sub.GlyphByName(".notdef"), 0);
  EXPECT_EQ(sub.TableSpan("post").size(), 32u);
  EXPECT_EQ(sub.TableSpan("post")[1], 3);

  // No glyphs and no cmap: glyph 0 only, no cmap table.
  TpdfTrueType bare(src.Subset({}));
  EXPECT_FALSE(bare.HasTable("cmap"));
  EXPECT_TRUE(SameRecord(bare.GlyphData(0), square));
  EXPECT_TRUE(bare.GlyphData(1).empty());
}

TEST(TrueTypeSubsetTest, LocaFormatThreshold) {
  // One glyph of n bytes, plus the empty glyph 0.
  for (const auto& [size, longLoca] : {std::pair{131068u, false}, std::pair{131072u, true}}) {
    TBytes big(size, 0);
    big[0] = 0;  // zero contours
    TpdfTrueType src(MakeGlyfFont({TBytes{}, big}, {.LongLoca = true}));
    const uint16_t g[] = {1};
    TpdfTrueType sub(src.Subset(g));
    EXPECT_EQ(sub.TableSpan("head")[51], longLoca ? 1 : 0) << size;
    EXPECT_EQ(sub.GlyphSpan(1).size(), size);
  }
}

TEST(TrueTypeSubsetTest, RefusesPostScriptOutlines) {
  TpdfTrueType f(BareFont({{"CFF ", TBytes(8, 0)}}));
  EXPECT_TRUE(f.IsCFF());
  try {
    f.Subset({});
    FAIL();
  } catch (const EpdfFontError& e) {
    EXPECT_EQ(e.Message(), "Teilmengen werden nur für TrueType-Umrisse erzeugt.");
  }
}

TEST(TrueTypeSubsetTest, DejaVuSubsetLoadsInFreeType) {
  ZEF_REQUIRE_FILES(kDejaVu);
  auto src = TpdfTrueType::LoadFromFile(kDejaVu);
  std::vector<uint16_t> want;
  for (uint32_t cp : {0x41u, 0x67u, 0xE9u, 0x20ACu, 0x1EA0u}) want.push_back(src->GlyphIndex(cp));
  const TBytes cmap = CmapTable({{3, 1, CmapFormat4({{0x41, want[0]}, {0x67, want[1]}})}});
  const TBytes out = src->Subset(want, cmap);
  EXPECT_LT(out.size(), src->Data().size() / 10);
  TFreeTypeFace sub(out);
  TFreeTypeFace orig(kDejaVu);
  ASSERT_TRUE(sub.Ok());
  EXPECT_EQ(sub.Face()->num_glyphs, orig.Face()->num_glyphs);
  EXPECT_EQ(FT_Get_Char_Index(sub.Face(), 0x67), want[1]);
  for (uint16_t g : want) {
    ASSERT_TRUE(orig.Load(g));
    const FT_BBox a = orig.ExactBox();
    const int points = orig.Points();
    const long advance = orig.Advance();
    ASSERT_TRUE(sub.Load(g)) << g;
    const FT_BBox b = sub.ExactBox();
    EXPECT_EQ(sub.Points(), points) << g;
    EXPECT_EQ(sub.Advance(), advance) << g;
    EXPECT_EQ(a.xMin, b.xMin);
    EXPECT_EQ(a.yMin, b.yMin);
    EXPECT_EQ(a.xMax, b.xMax);
    EXPECT_EQ(a.yMax, b.yMax);
  }
  // A glyph that was not asked for is empty in the subset.
  const uint16_t other = src->GlyphIndex('Z');
  ASSERT_TRUE(sub.Load(other));
  EXPECT_EQ(sub.Points(), 0);
}

}  // namespace zefPdf_TrueType_test
