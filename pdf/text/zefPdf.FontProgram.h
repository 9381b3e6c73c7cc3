// Embedded font programs (TrueType/OpenType, CFF, Type 1) answering glyph outlines
// in glyph space, glyph lookups by name, code and CID, and advances.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Path.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfTrueType;

// Abstract font program. Glyph indices are zero-based; -1 means "no such glyph" for
// every lookup. Programs cache outlines: one thread at a time.
class TpdfFontProgram {
 public:
  virtual ~TpdfFontProgram();
  // Glyph space to text space.
  const TpdfMatrix& FontMatrix() const { return FMatrix; }

  virtual int32_t GlyphCount() const = 0;
  // Clears APath and builds the glyph's outline; false only when the program cannot
  // produce an outline for the index.
  virtual bool GlyphPath(int32_t AGid, TpdfPath& APath) = 0;
  virtual int32_t GidByName(const std::string& AName) const;
  virtual int32_t GidByCode(int32_t ACode) const;
  virtual std::string GlyphName(int32_t AGid) const;
  virtual int32_t GidByCid(int32_t ACid) const;
  // Advance in glyph-space units, -1 when the program has none for the glyph.
  virtual double Advance(int32_t AGid);
  // The program's data ends before all of its glyphs (a damaged file): glyphs it lacks were lost.
  virtual bool Incomplete() const { return false; }

 protected:
  TpdfFontProgram();
  // The advance that building a charstring glyph records in AWidths; the glyph is built
  // once when it is missing there. -1 when the build records none.
  double RecordedAdvance(const std::unordered_map<int32_t, double>& AWidths, int32_t AGid);
  TpdfMatrix FMatrix;
};

// Compact Font Format program: FontFile3 Type1C / CIDFontType0C and the "CFF " table
// of OpenType fonts. Raises EpdfError for data without a usable header or Top DICT.
class TpdfCffProgram : public TpdfFontProgram {
 public:
  explicit TpdfCffProgram(TBytes AData);
  ~TpdfCffProgram() override;

  int32_t GlyphCount() const override { return static_cast<int32_t>(FCharStrings.size()); }
  bool GlyphPath(int32_t AGid, TpdfPath& APath) override;
  int32_t GidByName(const std::string& AName) const override;
  int32_t GidByCode(int32_t ACode) const override;
  std::string GlyphName(int32_t AGid) const override;
  int32_t GidByCid(int32_t ACid) const override;
  double Advance(int32_t AGid) override;
  bool CIDKeyed() const { return FCIDKeyed; }

 private:
  struct TType2Run;
  using TByteSpans = std::vector<std::span<const uint8_t>>;

  void Parse();
  void ReadPrivate(const std::vector<double>* APrivate, size_t AFd);
  std::string SidString(int32_t ASid) const;
  bool BuildGlyph(int32_t AGid, TpdfPath& APath, int32_t ADepth, const TpdfPoint& AOrigin);

  TBytes FData;
  TByteSpans FCharStrings;          // slices of FData
  TByteSpans FGSubrs;
  std::vector<TByteSpans> FSubrs;   // per font DICT
  std::vector<double> FDefaultWidth, FNominalWidth;
  std::vector<uint8_t> FFDSelect;
  std::vector<int32_t> FCharset;
  std::array<int32_t, 256> FEncoding;
  bool FCIDKeyed = false;
  std::vector<std::string> FStrings;
  std::unordered_map<std::string, int32_t> FNames;
  std::unordered_map<int32_t, int32_t> FCidToGid;
  std::unordered_map<int32_t, TpdfPath> FCache;
  std::unordered_map<int32_t, double> FWidths;
};

// TrueType/OpenType program over a TpdfTrueType (glyf outlines, or a CFF program over
// the font's "CFF " table). Character codes are mapped by the caller through Font().
class TpdfTrueTypeProgram : public TpdfFontProgram {
 public:
  // Takes ownership of AFont; errors of the CFF table's program propagate.
  explicit TpdfTrueTypeProgram(std::unique_ptr<TpdfTrueType> AFont);
  ~TpdfTrueTypeProgram() override;

  const TpdfTrueType& Font() const { return *FFont; }
  int32_t GlyphCount() const override;
  bool GlyphPath(int32_t AGid, TpdfPath& APath) override;
  int32_t GidByName(const std::string& AName) const override;
  double Advance(int32_t AGid) override;

 private:
  struct TGlyfRun;

  std::unique_ptr<TpdfTrueType> FFont;
  std::unique_ptr<TpdfFontProgram> FCff;
  std::unordered_map<int32_t, TpdfPath> FCache;
};

// Type 1 program (FontFile): clear text plus eexec-encrypted private part.
// ALength1 is the clear text's length (0 when unknown). Raises EConvertError for a
// hexadecimal encrypted part that cannot be converted.
class TpdfType1Program : public TpdfFontProgram {
 public:
  TpdfType1Program(const TBytes& AData, int32_t ALength1);
  ~TpdfType1Program() override;

  int32_t GlyphCount() const override { return static_cast<int32_t>(FGlyphs.size()); }
  bool GlyphPath(int32_t AGid, TpdfPath& APath) override;
  int32_t GidByName(const std::string& AName) const override;
  int32_t GidByCode(int32_t ACode) const override;
  std::string GlyphName(int32_t AGid) const override;
  double Advance(int32_t AGid) override;
  // Without CharStrings, or with fewer glyphs than the dictionary declares.
  bool Incomplete() const override { return FIncomplete; }
  int32_t LenIV() const { return FLenIV; }

 private:
  struct TType1Run;

  void Parse(const TBytes& AData, int32_t ALength1);
  bool BuildGlyph(int32_t AGid, TpdfPath& APath, int32_t ADepth, const TpdfPoint& AOrigin, double& AWidth);

  std::vector<TBytes> FSubrs;
  std::vector<std::string> FGlyphNames;
  std::vector<TBytes> FGlyphs;
  std::unordered_map<std::string, int32_t> FByName;
  std::array<std::string, 256> FEncoding;
  std::unordered_map<int32_t, TpdfPath> FCache;
  std::unordered_map<int32_t, double> FWidths;
  int32_t FLenIV = 4;
  bool FIncomplete = false;
};

class TpdfFont;

// The font's embedded program, nullptr when it has none of a kind read here; damaged data
// raises the program's errors.
std::unique_ptr<TpdfFontProgram> PdfLoadEmbeddedProgram(TpdfFont* AFont);
// The glyph of a code in the font's own embedded program, -1 for none.
int32_t PdfEmbeddedGid(TpdfFont* AFont, TpdfFontProgram* AProgram, uint32_t ACode);
