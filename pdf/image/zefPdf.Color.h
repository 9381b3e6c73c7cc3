// PDF functions (sampled, exponential, stitching, PostScript calculator, arrays), colour
// spaces with their conversion to sRGB, device CMYK through the CMYK table, ink amounts and
// the per-thread single-ink plate mode of prepress.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfIccTransform;
class TpdfIccReverse;
class TpdfLexer;

// R, G, B sRGB-encoded in 0..1: the result of every colour conversion.
struct TpdfRGB {
  double R = 0;
  double G = 0;
  double B = 0;
};

// ---------------------------------------------------------------------------------------
// Functions

// A PDF function. Loading never raises: objects that are no supported function give
// nullptr. Evaluation never raises either. A calculator function keeps its operand stack in
// the object, so one function must not be evaluated on two threads at once.
class TpdfFunction {
 public:
  virtual ~TpdfFunction();
  // The function for a dictionary, stream or array (references followed through the
  // document, which may be nullptr for direct objects); nullptr when unsupported or
  // malformed. The caller owns the result.
  static std::unique_ptr<TpdfFunction> Load(TpdfDocument* document, TpdfObject* object);

  virtual std::vector<double> Evaluate(std::span<const double> in) const = 0;
  // The base version: the number of Range pairs.
  virtual int32_t OutputCount() const;

  const std::vector<double>& Domain() const { return FDomain; }
  const std::vector<double>& Range() const { return FRange; }

 protected:
  TpdfFunction() = default;
  void ClampToDomain(std::vector<double>& v) const;
  void ClampToRange(std::vector<double>& v) const;
  std::vector<double> FDomain;
  std::vector<double> FRange;
  friend class TFunctionLoader;
};

// Type 0: samples on a grid, interpolated multilinearly.
class TFuncSampled final : public TpdfFunction {
 public:
  std::vector<double> Evaluate(std::span<const double> in) const override;
  int32_t OutputCount() const override { return FOutputs; }

 private:
  std::vector<int32_t> FSize;
  int32_t FBits = 8;
  std::vector<double> FEncode;
  std::vector<double> FDecode;
  // Normalised 0..1, the outputs of one grid point together. Samples that the stream data
  // does not reach are 0 and are not stored.
  std::vector<double> FSamples;
  int32_t FOutputs = 0;
  friend class TFunctionLoader;
};

// Type 2: C0 + x^N * (C1 - C0).
class TFuncExp final : public TpdfFunction {
 public:
  std::vector<double> Evaluate(std::span<const double> in) const override;
  int32_t OutputCount() const override { return static_cast<int32_t>(FC0.size()); }

 private:
  std::vector<double> FC0;
  std::vector<double> FC1;
  double FN = 1;
  friend class TFunctionLoader;
};

// Type 3: one-input subfunctions over the parts of the domain.
class TFuncStitch final : public TpdfFunction {
 public:
  TFuncStitch();
  ~TFuncStitch() override;
  std::vector<double> Evaluate(std::span<const double> in) const override;
  int32_t OutputCount() const override;
  const std::vector<std::unique_ptr<TpdfFunction>>& Functions() const { return FFunctions; }

 private:
  std::vector<std::unique_ptr<TpdfFunction>> FFunctions;
  std::vector<double> FBounds;
  std::vector<double> FEncode;
  friend class TFunctionLoader;
};

// An array of one-output functions, one per output.
class TFuncArray final : public TpdfFunction {
 public:
  TFuncArray();
  ~TFuncArray() override;
  std::vector<double> Evaluate(std::span<const double> in) const override;
  int32_t OutputCount() const override { return static_cast<int32_t>(FFunctions.size()); }
  const std::vector<std::unique_ptr<TpdfFunction>>& Functions() const { return FFunctions; }

 private:
  std::vector<std::unique_ptr<TpdfFunction>> FFunctions;
  friend class TFunctionLoader;
};

// One compiled calculator instruction.
struct TPsOp {
  // 0 number, 1 operator, 2 "if", 3 "ifelse".
  int32_t Kind = 0;
  double Value = 0;
  std::string Name;
  int32_t Block1 = 0;
  int32_t Block2 = 0;
  // The operator resolved from Name at compile time (-1: unknown, does nothing).
  int32_t Code = -1;
};

// Type 4: the PostScript calculator.
class TFuncPostScript final : public TpdfFunction {
 public:
  // Compiles the program; a program that does not start with "{" stays empty.
  explicit TFuncPostScript(std::span<const uint8_t> code);
  ~TFuncPostScript() override;
  std::vector<double> Evaluate(std::span<const double> in) const override;
  // Procedures nested deeper than the calculator allows: the program was refused.
  bool TooDeep() const { return FTooDeep; }
  const std::vector<std::vector<TPsOp>>& Blocks() const { return FBlocks; }

 private:
  int32_t CompileBlock(TpdfLexer& lexer, int32_t depth);
  void RunBlock(int32_t block) const;
  void Push(double v) const;
  double Pop() const;
  void Operator(int32_t code) const;
  std::vector<std::vector<TPsOp>> FBlocks;
  mutable std::vector<double> FStack;
  mutable int32_t FSP = 0;
  bool FTooDeep = false;
  friend class TFunctionLoader;
};

// ---------------------------------------------------------------------------------------
// Colour spaces

enum TpdfColorSpaceKind : uint8_t { csGray = 0, csRGB, csCMYK, csLab, csIndexed, csSeparation, csDeviceN, csPattern };

// A resolved PDF colour space. ICCBased spaces become csGray, csRGB or csCMYK with a shared
// profile transform; CalGray and CalRGB become plain csGray and csRGB. Conversion reads only
// immutable data and the calling thread's plate state, except that a tint transform that is
// a calculator function must not run on two threads at once.
class TpdfColorSpace {
 public:
  ~TpdfColorSpace();
  TpdfColorSpace(const TpdfColorSpace&) = delete;
  TpdfColorSpace& operator=(const TpdfColorSpace&) = delete;

  // Never fails: damaged or unknown spaces fall back, in the end to DeviceRGB. Named spaces
  // are looked up in the resources' "ColorSpace" dictionary. The caller owns the result.
  static std::unique_ptr<TpdfColorSpace> Load(TpdfDocument* document, TpdfObject* object, TpdfDict* resources);
  static std::unique_ptr<TpdfColorSpace> Gray();
  static std::unique_ptr<TpdfColorSpace> RGB();
  static std::unique_ptr<TpdfColorSpace> CMYK();

  TpdfColorSpaceKind Kind() const { return FKind; }
  int32_t Components() const { return FComponents; }
  // Base of Indexed, alternate of Separation and DeviceN, underlying space of Pattern.
  const TpdfColorSpace* Base() const { return FBase.get(); }
  bool IsNone() const { return FNone; }
  bool HasIcc() const { return FIcc != nullptr; }
  const TpdfIccTransform* Icc() const { return FIcc.get(); }
  const std::vector<std::string>& Names() const { return FNames; }
  const TpdfFunction* Tint() const { return FTint.get(); }
  int32_t HiVal() const { return FHiVal; }
  const TBytes& Lookup() const { return FLookup; }
  const std::array<double, 3>& White() const { return FWhite; }
  const std::array<double, 4>& LabRange() const { return FLabRange; }

  // sRGB of the components; in plate mode the plate grey. Never raises.
  TpdfRGB ToRGB(std::span<const double> comps) const;
  std::vector<double> InitialColor() const;
  std::vector<double> DefaultDecode(int32_t bits) const;
  // A profile that can be replaced by plain sRGB or grey.
  bool IccIsSRgb() const;

  // How much of the ink the colour puts down, 0..1. Output may be nullptr. Never raises.
  double InkAmount(std::span<const double> comps, std::string_view ink, bool spotsToProcess,
                   const TpdfIccReverse* output) const;
  // Whether the colour paints on the ink's plate; opm is the overprint mode (0 or 1).
  bool PaintsInk(std::span<const double> comps, std::string_view ink, bool spotsToProcess, int32_t opm) const;

 private:
  TpdfColorSpace(TpdfColorSpaceKind kind, int32_t components);
  TpdfRGB Convert(std::span<const double> comps) const;
  void SetWhite(const std::array<double, 3>& white);
  friend class TColorSpaceLoader;

  TpdfColorSpaceKind FKind;
  int32_t FComponents;
  std::unique_ptr<TpdfColorSpace> FBase;
  TBytes FLookup;
  int32_t FHiVal = 0;
  std::unique_ptr<TpdfFunction> FTint;
  bool FNone = false;
  std::array<double, 3> FWhite{0.9505, 1, 1.089};
  std::array<double, 4> FLabRange{-100, 100, -100, 100};
  // Shared with every space of the same profile bytes; stays valid after the cache let go.
  std::shared_ptr<const TpdfIccTransform> FIcc;
  std::vector<std::string> FNames;
  // Lab: chromatic adaptation (Bradford) from FWhite to the D65 white of sRGB.
  std::array<double, 9> FLabAdapt{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Device CMYK to sRGB through the CMYK table, interpolated over the 16 corners of a cell.
TpdfRGB PdfCmykToRgb(double c, double m, double y, double k);
// The same for ACount pixels of 8-bit CMYK samples (4 bytes each) into 8-bit sRGB (3 bytes each),
// each sample first mapped through its component's Decode pair (ADecode: 0 1 0 1 0 1 0 1 for none).
void PdfCmykToRgbRow8(const uint8_t* ASamples, uint8_t* ARgb, size_t ACount, std::span<const double, 8> ADecode);

// ---------------------------------------------------------------------------------------
// Ink amounts and the single-ink plate mode

// 0..3 for "Cyan", "Magenta", "Yellow", "Black" (case-sensitive), else -1.
int32_t PdfProcessInkIndex(std::string_view ink);
bool PdfIsProcessInk(std::string_view ink);
// Separates sRGB into process inks, through the output profile's reverse table when it has
// four channels, otherwise with the simple formula.
void PdfRgbToCmyk(double r, double g, double b, const TpdfIccReverse* output, double& c, double& m, double& y,
                  double& k);

// The calling thread's plate mode. The output transform is borrowed: the caller keeps it
// alive until PdfEndPlateMode.
void PdfBeginPlateMode(std::string_view ink, bool spotsToProcess, const TpdfIccReverse* output);
void PdfEndPlateMode();
void PdfSetPlateOverprint(bool enabled);
bool PdfPlateModeActive();
// True when the mode is on, overprint is simulated and the colour does not paint on the plate.
bool PdfPlateSkipsColor(const TpdfColorSpace* space, std::span<const double> comps, int32_t opm);
