// Font resources: codes, Unicode, widths and style of a PDF font dictionary, and the
// per-consumer font cache.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.Std14.h"

class TpdfDocument;
class TpdfDict;
class TpdfStream;
class TpdfCMap;
class TpdfFontProgram;

enum TpdfFontKind : uint8_t { fkType1, fkTrueType, fkType3, fkType0, fkUnknown };
enum TpdfFontFileKind : uint8_t { ffNone, ffType1, ffTrueType, ffCFF, ffCIDCFF, ffOpenType };

struct TpdfCharCode {
  uint32_t Code = 0;
  int32_t Length = 1;
  bool IsWordSpace = false;  // a one-byte code 32
};

// Metrics of vertical writing in 1/1000 of text space: the displacement W1 along y (negative:
// downwards) and the position vector (Vx, Vy) from the glyph's horizontal origin to its vertical one.
struct TpdfVerticalMetrics {
  double W1 = -1000, Vx = 0, Vy = 880;
};

class TpdfFont {
 public:
  // Reads the font dictionary; errors of the document layer propagate.
  TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict);
  ~TpdfFont();
  TpdfFont(const TpdfFont&) = delete;
  TpdfFont& operator=(const TpdfFont&) = delete;

  std::vector<TpdfCharCode> ReadCodes(std::span<const uint8_t> ABytes) const;
  // UTF-8 text of a code, "" when none is known.
  std::string Unicode(uint32_t ACode);
  // As Unicode, without the guesses of composite fonts.
  std::string UnicodeStrict(uint32_t ACode);
  // A code that WinAnsiEncoding leaves unused (127, 129, 141, 143, 144, 157) and no Differences
  // entry names, in a font that names WinAnsiEncoding as its encoding or base encoding (not the
  // default of a TrueType font without one): shown and read as the bullet.
  bool WinAnsiBullet(uint32_t ACode) const;
  // The text a reader gets for the code: the ToUnicode map first, then the bullet of
  // WinAnsiBullet, then Unicode.
  std::string ShownUnicode(uint32_t ACode);
  // Advance in 1/1000 of text space.
  double Width(uint32_t ACode);
  // A simple font (not Type 3) without Widths and without standard metrics: its glyphs' own
  // advances space it.
  bool LacksWidths() const {
    return (FKind == fkType1 || FKind == fkTrueType) && FWidths.empty() && FStd14 < 0 && FSymbolTable == 0;
  }
  // For a font that LacksWidths: the advance of the code's glyph in the embedded program, AWidth
  // when the font embeds none, the program has no advance for it or cannot be read.
  double ProgramWidth(uint32_t ACode, double AWidth);
  // The advance a reader spaces the code by: Width, or for a font that LacksWidths its glyph's
  // own advance in the embedded program.
  double Advance(uint32_t ACode) {
    const double w = Width(ACode);
    return LacksWidths() ? ProgramWidth(ACode, w) : w;
  }
  // For a composite font of vertical writing: W2 and DW2 of the descendant.
  TpdfVerticalMetrics VerticalMetrics(uint32_t ACode);
  std::string GlyphName(uint32_t ACode) const;
  uint32_t Cid(uint32_t ACode) const;
  uint32_t Gid(uint32_t ACid) const;
  bool IsBold() const;
  bool IsItalic() const;
  bool IsSymbolic() const;
  bool IsFixedPitch() const;
  bool IsSerif() const;

  TpdfDocument* Document() const { return FDocument; }
  TpdfDict* Dict() const { return FDict; }
  TpdfFontKind Kind() const { return FKind; }
  const std::string& Subtype() const { return FSubtype; }
  const std::string& BaseFont() const { return FBaseFont; }
  const TpdfSimpleEncoding& Encoding() const { return FEncoding; }
  bool HasEncoding() const { return FHasEncoding; }
  TpdfCMap* ToUnicodeMap() const { return FToUnicode.get(); }
  const TpdfCMap* CMap() const { return FCMap.get(); }
  // The Adobe character collection of a composite font ("GB1", "CNS1", "Japan1", "Korea1"), "" for others.
  const std::string& Collection() const { return FCollection; }
  // The text of a code's CID in its collection's table (poppler-data), "" when there is none.
  std::string CollectionText(uint32_t ACode);
  // The font names a predefined CMap or an Adobe collection whose tables are not installed.
  bool CjkDataMissing() const { return FCjkDataMissing; }
  TpdfDict* Descendant() const { return FDescendant; }
  TpdfDict* Descriptor() const { return FDescriptor; }
  bool CidToGidIdentity() const { return FCidToGidIdentity; }
  const TpdfMatrix& FontMatrix() const { return FFontMatrix; }
  int32_t Std14Index() const { return FStd14; }
  int32_t Flags() const { return FFlags; }
  double Ascent() const { return FAscent; }
  double Descent() const { return FDescent; }
  double CapHeight() const { return FCapHeight; }
  double ItalicAngle() const { return FItalicAngle; }
  const TpdfRect& BBox() const { return FBBox; }
  TpdfStream* FontFile() const { return FFontFile; }
  TpdfFontFileKind FontFileKind() const { return FFontFileKind; }
  bool Vertical() const { return FVertical; }

 private:
  void LoadDescriptor(TpdfDict* AFontDict);
  void LoadSimple();
  void LoadBuiltinEncoding();
  void LoadType0();
  void ReadW(const class TpdfArray* AW);
  void ReadW2(const class TpdfArray* AW2);
  std::string ComputeUnicode(uint32_t ACode);
  double ComputeWidth(uint32_t ACode);
  double StandardWidth(uint32_t ACode);
  void BuildGlyphUnicode();

  TpdfDocument* FDocument;  // owns the dictionaries; outlives the font
  TpdfDict* FDict;
  TpdfFontKind FKind = fkUnknown;
  std::string FSubtype;
  std::string FBaseFont;
  TpdfSimpleEncoding FEncoding;
  bool FHasEncoding = false;
  bool FWinAnsiBase = false;
  std::unique_ptr<TpdfCMap> FToUnicode;
  std::shared_ptr<const TpdfCMap> FCMap;  // a predefined one is shared by all fonts
  bool FCjkDataMissing = false;
  std::string FCollection;
  const std::vector<uint32_t>* FCollectionTable = nullptr;
  bool FCollectionTried = false;
  TpdfDict* FDescendant = nullptr;
  TpdfDict* FDescriptor = nullptr;
  int32_t FFirstChar = 0;
  std::vector<double> FWidths;
  double FMissingWidth = 0;
  // CID widths as disjoint runs sorted by first CID (memory follows the W array, not the CIDs).
  struct TCidRun {
    uint32_t Low, High;
    double Width;
  };
  std::vector<TCidRun> FCidWidths;
  double FDefaultWidth = 0;
  struct TVerticalRun {
    uint32_t Low, High;
    TpdfVerticalMetrics Metrics;
  };
  std::vector<TVerticalRun> FCidVertical;
  double FDefaultVy = 880, FDefaultW1 = -1000;
  std::vector<uint8_t> FCidToGid;
  bool FCidToGidIdentity = false;
  TpdfMatrix FFontMatrix;
  int32_t FStd14 = -1;
  int32_t FSymbolTable = 0;
  int32_t FFlags = 0;
  double FAscent = 800, FDescent = -200, FCapHeight = 700, FItalicAngle = 0;
  TpdfRect FBBox;
  TpdfStream* FFontFile = nullptr;
  TpdfFontFileKind FFontFileKind = ffNone;
  bool FVertical = false;
  std::unique_ptr<std::unordered_map<uint16_t, uint32_t>> FGlyphUnicode;
  bool FGlyphUnicodeTried = false;
  bool FStrictUnicode = false;
  // Per-code results of one-byte codes, filled on first use.
  std::array<std::string, 256> FUniCache;
  std::bitset<256> FUniCached;
  std::array<double, 256> FWidthCache{};
  std::bitset<256> FWidthCached;
  // The embedded program and its advances per one-byte code (NaN: not asked yet), on first use.
  std::unique_ptr<TpdfFontProgram> FProgram;
  bool FProgramTried = false;
  std::unique_ptr<std::array<double, 256>> FProgramWidths;
};

// One TpdfFont per font dictionary (by identity) for one consumer of one document.
class TpdfFontCache {
 public:
  explicit TpdfFontCache(TpdfDocument* ADocument);
  ~TpdfFontCache();
  TpdfFontCache(const TpdfFontCache&) = delete;
  TpdfFontCache& operator=(const TpdfFontCache&) = delete;
  // nullptr for nullptr; errors of creation propagate and nothing is entered.
  TpdfFont* Get(TpdfDict* ADict);
  TpdfDocument* Document() const { return FDocument; }
  size_t Count() const { return FFonts.size(); }
  // Frees every font and gives the memory of their programs and ToUnicode maps back to the
  // document (TpdfDocument::ReleaseStream). Fonts handed out before are gone.
  void Clear();

 private:
  TpdfDocument* FDocument;  // outlives the cache
  std::unordered_map<const TpdfDict*, std::unique_ptr<TpdfFont>> FFonts;
};
