// Builders of small sfnt fonts for tests: tables, cmap subtables and glyf records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// Big-endian byte writer.
class TBe {
 public:
  TBe& U8(uint32_t v);
  TBe& U16(uint32_t v);
  TBe& S16(int32_t v) { return U16(static_cast<uint16_t>(v)); }
  TBe& U32(uint32_t v);
  TBe& Tag(const char* t);
  TBe& Bytes(const TBytes& b);
  TBe& Zeros(size_t n);
  TBytes B;
};

struct TGlyphPoint {
  int32_t X, Y;
  bool On;
};
// A simple glyph record: contours of absolute points (16-bit deltas, no flag repeats).
TBytes SimpleGlyph(const std::vector<std::vector<TGlyphPoint>>& contours);
struct TComponent {
  uint16_t Glyph;
  int32_t Dx = 0, Dy = 0;
  uint16_t ExtraFlags = 0x0002;  // ARGS_ARE_XY_VALUES by default
  std::vector<int32_t> Scale;    // F2Dot14 values: 1 (scale), 2 (x/y) or 4 (2x2)
};
TBytes CompositeGlyph(const std::vector<TComponent>& comps);

// cmap subtables.
TBytes CmapFormat4(const std::map<uint16_t, uint16_t>& map);
TBytes CmapFormat12(const std::vector<std::array<uint32_t, 3>>& groups);
// A cmap table from (platform, encoding, subtable) records, in the order given.
struct TCmapRecord {
  uint16_t Platform, Encoding;
  TBytes Subtable;
};
TBytes CmapTable(const std::vector<TCmapRecord>& records);

struct TSfntOptions {
  uint16_t UnitsPerEm = 1000;
  bool LongLoca = false;
  std::vector<uint16_t> Advances;  // hmtx advances (numberOfHMetrics = size); none: no hmtx
  TBytes Cmap;                     // cmap table (none when empty)
  TBytes Post;                     // post table (none when empty)
  TBytes Name;                     // name table (none when empty)
  TBytes Os2;                      // OS/2 table (none when empty)
  std::map<std::string, TBytes> Extra;  // more tables
};
// A complete TrueType font of the given glyf records.
TBytes MakeGlyfFont(const std::vector<TBytes>& glyphs, const TSfntOptions& o = {});
// An sfnt file of the given tables (sorted by tag).
TBytes MakeSfnt(const std::map<std::string, TBytes>& tables);
// Standard tables.
TBytes HeadTable(uint16_t upem, int16_t indexToLoc, uint16_t macStyle = 0);
TBytes HheaTable(int16_t ascender, int16_t descender, uint16_t numHMetrics);
TBytes MaxpTable(uint16_t numGlyphs);
// A name table of Windows (3, 1, language) records.
struct TNameRecord {
  uint16_t Platform, Encoding, Language, NameId;
  std::string Text;  // UTF-8 (ASCII for platform 1)
};
TBytes NameTable(const std::vector<TNameRecord>& records);

}  // namespace zef::test

namespace zef::test {
// A "ttcf" collection of whole sfnt files, their table offsets moved to their place.
TBytes MakeCollection(const std::vector<TBytes>& faces, uint32_t claimedCount = 0);
}  // namespace zef::test
