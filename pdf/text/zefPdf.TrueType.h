// sfnt font files (TrueType, OpenType, one face of a collection): table directory,
// metrics, names, cmap and post lookups, advances, raw glyf records and subsetting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Objects.h"

// Unreadable font data.
class EpdfFontError : public EpdfError {
 public:
  using EpdfError::EpdfError;
};

struct TpdfSfntTable {
  std::string Tag;
  uint32_t Offset = 0;  // from the start of the data, also inside a collection
  uint32_t Length = 0;
};

using TpdfGlyphCodeMap = std::unordered_map<uint32_t, uint16_t>;

// One face of an sfnt file held in memory. Lookups that fill caches (CmapLookup,
// GlyphByName, GlyphToUnicode) are const but not thread-safe: one thread at a time.
class TpdfTrueType {
 public:
  // Parses face AIndex of the data (an index outside a collection means face 0).
  // Raises EpdfFontError for unreadable data.
  explicit TpdfTrueType(TBytes AData, int32_t AIndex = 0);
  ~TpdfTrueType();
  TpdfTrueType(const TpdfTrueType&) = delete;
  TpdfTrueType& operator=(const TpdfTrueType&) = delete;

  // Reads the whole file; file errors of the run-time library propagate.
  static std::unique_ptr<TpdfTrueType> LoadFromFile(const std::string& AFileName, int32_t AIndex = 0);
  // Faces in a "ttcf" collection, 1 for anything else.
  static int32_t CollectionCount(std::span<const uint8_t> AData);

  const TBytes& Data() const { return FData; }
  bool HasTable(std::string_view ATag) const;
  // A copy of the table's bytes, empty when absent.
  TBytes TableData(std::string_view ATag) const;
  // The table's bytes in place (empty when absent); valid as long as this object.
  std::span<const uint8_t> TableSpan(std::string_view ATag) const;
  const std::map<std::string, TpdfSfntTable>& Tables() const { return FTables; }

  // Glyph through the preferred cmap subtable, 0 when unmapped.
  uint16_t GlyphIndex(uint32_t ACodePoint) const;
  bool HasChar(uint32_t ACodePoint) const { return GlyphIndex(ACodePoint) != 0; }
  // Lookup in one specific subtable (read on first request, then cached).
  bool CmapLookup(uint16_t APlatform, uint16_t AEncoding, uint32_t ACode, uint16_t& AGlyph) const;
  bool HasCmap(uint16_t APlatform, uint16_t AEncoding) const;
  // Glyph from the post table names, 0 when absent.
  uint16_t GlyphByName(const std::string& AName) const;
  // A new map glyph -> code point from the cmap and the post names.
  std::unordered_map<uint16_t, uint32_t> GlyphToUnicode() const;
  // The preferred cmap subtable, code point -> glyph.
  const TpdfGlyphCodeMap& Cmap() const { return FCmap; }

  int32_t Advance(uint16_t AGlyph) const;
  double Advance1000(uint16_t AGlyph) const;
  // The glyph's glyf record, empty for an empty or unavailable glyph.
  TBytes GlyphData(uint16_t AGlyph) const;
  // The same bytes in place; valid as long as this object.
  std::span<const uint8_t> GlyphSpan(uint16_t AGlyph) const;

  // A new sfnt file holding AGlyphs (and their components) with the source's glyph
  // numbering; ACmap is the complete cmap table to write (none when empty); AAdvances
  // overrides advances per glyph (negative = the source's). Raises EpdfFontError for
  // fonts with PostScript outlines.
  TBytes Subset(std::span<const uint16_t> AGlyphs, std::span<const uint8_t> ACmap = {},
                std::span<const int32_t> AAdvances = {}) const;

  // The face as a file of its own: the data as loaded for a plain font file, the face's
  // tables under its own sfnt version for a face of a collection.
  TBytes FaceData() const;

  bool CanEmbed() const { return (FFsType & 0x0F) != 2; }
  bool CanSubset() const { return (FFsType & 0x0100) == 0; }
  bool IsBold() const { return FWeight >= 600 || (FMacStyle & 1) != 0; }
  bool IsItalic() const { return FItalicAngle != 0 || (FMacStyle & 2) != 0; }

  int32_t UnitsPerEm() const { return FUnitsPerEm; }
  int32_t NumGlyphs() const { return FNumGlyphs; }
  int32_t Ascender() const { return FAscender; }
  int32_t Descender() const { return FDescender; }
  int32_t LineGap() const { return FLineGap; }
  int32_t XMin() const { return FXMin; }
  int32_t YMin() const { return FYMin; }
  int32_t XMax() const { return FXMax; }
  int32_t YMax() const { return FYMax; }
  int32_t CapHeight() const { return FCapHeight; }
  int32_t XHeight() const { return FXHeight; }
  int32_t Weight() const { return FWeight; }
  uint16_t FsType() const { return FFsType; }
  double ItalicAngle() const { return FItalicAngle; }
  bool FixedPitch() const { return FFixedPitch; }
  uint16_t MacStyle() const { return FMacStyle; }
  const std::string& Family() const { return FFamily; }
  const std::string& Subfamily() const { return FSubfamily; }
  const std::string& FullName() const { return FFullName; }
  const std::string& PostScriptName() const { return FPostScriptName; }
  bool SymbolCmap() const { return FSymbolCmap; }
  bool IsCFF() const { return FIsCFF; }

 private:
  void ReadNames();
  void ReadCmap();
  void BuildPostNames() const;
  const TpdfSfntTable* FindTable(std::string_view ATag) const;

  TBytes FData;
  uint32_t FBase = 0;
  std::map<std::string, TpdfSfntTable> FTables;
  int32_t FUnitsPerEm = 1000, FIndexToLoc = 0, FNumGlyphs = 0, FNumHMetrics = 0;
  int32_t FAscender = 0, FDescender = 0, FLineGap = 0;
  int32_t FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0;
  int32_t FCapHeight = 0, FXHeight = 0, FWeight = 400;
  uint16_t FFsType = 0;
  double FItalicAngle = 0;
  bool FFixedPitch = false;
  uint16_t FMacStyle = 0;
  std::string FFamily, FSubfamily, FFullName, FPostScriptName;
  TpdfGlyphCodeMap FCmap;
  mutable std::unordered_map<uint32_t, std::unique_ptr<TpdfGlyphCodeMap>> FSubCmaps;
  mutable std::unique_ptr<std::unordered_map<std::string, uint16_t>> FPostNames;
  bool FSymbolCmap = false;
  bool FIsCFF = false;
};
