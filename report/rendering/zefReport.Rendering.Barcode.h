// Report engine: barcode encoders. Linear codes (Code 128, GS1-128, Code 39, EAN-13, EAN-8,
// UPC-A, Interleaved 2 of 5, ITF-14) become strings of modules with the texts printed beside
// them; QR codes become module matrices. Sizes, quiet zones and drawing belong to the caller.
// Every rejection raises EzrBarcodeError with a German message the drawing shows in place of
// the code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/core/zefReport.Core.Objects.h"

ZEF_DECLARE_EXCEPTION(EzrBarcodeError, Exception)

struct TzrBarcode1D {
  // One character per module, "1" dark and "0" light, without quiet zone.
  std::string Modules;
  // EAN-13, EAN-8, UPC-A: "1" at the guard modules (drawn longer); empty for other types.
  std::string Guards;
  std::string Human;
  std::string HumanLeft;
  std::string HumanRight;
};

// Texts are UTF-8.
TzrBarcode1D ZrBarcode1D(TzrBarcodeType AType, std::string_view AText);

// Code 128 symbol values from the start code to the last data value (no check value, no stop);
// the character U+0001 stands for FNC1.
std::vector<int32_t> ZrEncodeCode128(std::string_view AText, bool AGs1);
// Modules of the values, then the check character and the stop pattern. Values must lie in
// 0 .. 105 (EArgumentOutOfRangeException otherwise).
std::string ZrCode128Modules(std::span<const int32_t> AValues);
// "(01)…(10)…" to Code 128 data with FNC1 (U+0001) after fields of variable length;
// AHuman gets the fields rebuilt with their parentheses.
std::string ZrParseGs1(std::string_view AText, std::string& AHuman);
// Fixed data length of an application identifier, or -1 for variable length.
int32_t ZrGs1FieldLength(std::string_view AIdentifier);
// The trimmed digits with the check digit (appended when ALength - 1 digits are given).
std::string ZrCheckEanDigits(std::string_view AText, int32_t ALength, std::string_view ATypeName);
// GS1 modulo-10 check digit of ASCII digits.
int32_t ZrMod10CheckDigit(std::string_view ADigits);
TzrBarcode1D ZrEan13Modules(std::string_view ADigits);
TzrBarcode1D ZrEan8Modules(std::string_view ADigits);
// An even number of digits.
std::string ZrItfModules(std::string_view ADigits);

// Rows of columns from the top-left corner, 1 dark and 0 light, without quiet zone.
using TzrQrMatrix = std::vector<std::vector<uint8_t>>;

// The smallest version that holds the text in one segment (numeric, alphanumeric or the
// UTF-8 bytes), with the mask of the lowest penalty.
TzrQrMatrix ZrEncodeQr(std::string_view AText, TzrQrLevel ALevel);
// The ACount error-correction codewords of a data block.
TBytes ZrReedSolomon(std::span<const uint8_t> AData, int32_t ACount);
// Data codewords of a version (1 .. 40) at a level; 0 outside the versions.
int32_t ZrQrDataCodewords(int32_t AVersion, TzrQrLevel ALevel);
int32_t ZrQrPenalty(const TzrQrMatrix& AMatrix);
