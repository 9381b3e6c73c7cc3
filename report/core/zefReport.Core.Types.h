// Report engine: the shared vocabulary of reports and display lists: report lengths in
// micrometres, layout enumerations with their stored keys and German captions, the paper
// table, colour texts, image format detection, element names, UTC time stamps and the
// report model's exception classes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

ZEF_DECLARE_EXCEPTION(EzrError, Exception)
ZEF_DECLARE_EXCEPTION(EzrFormatError, EzrError)

// Micrometres per PDF point and the inverse.
inline constexpr double kZrMicronsPerPoint = 25400.0 / 72.0;
inline constexpr double kZrPointsPerMicron = 72.0 / 25400.0;

enum TzrBandKind : uint8_t {
  bkReportTitle, bkPageHeader, bkGroupHeader, bkMasterData, bkDetailHeader, bkDetailData, bkDetailFooter,
  bkGroupFooter, bkPageFooter, bkReportSummary
};
enum TzrHAlign : uint8_t { haLeft, haCenter, haRight, haJustify };
enum TzrVAlign : uint8_t { vaTop, vaCenter, vaBottom };
enum TzrOrientation : uint8_t { orPortrait, orLandscape };
enum TzrLineStyle : uint8_t { lsSolid, lsDash, lsDot, lsDashDot };
enum TzrBorderSide : uint8_t { bsLeft, bsTop, bsRight, bsBottom };
using TzrBorderSides = TSet<TzrBorderSide>;
enum TzrImageMode : uint8_t { imStretch, imFit, imCenter };
enum TzrTextDirection : uint8_t { tdLeftToRight, tdRightToLeft };

struct TzrPaperSize {
  std::string Key;
  std::string Caption;
  int64_t Width = 0;
  int64_t Height = 0;
};

// Length conversions; the rounding ones raise EInvalidOperation when the result leaves Int64.
int64_t ZrMmToLength(double AMm);
double ZrLengthToMm(int64_t ALength);
double ZrLengthToPt(int64_t ALength);
int64_t ZrPtToLength(double APt);

std::string ZrBandKindKey(TzrBandKind AValue);
std::string ZrBandKindCaption(TzrBandKind AValue);
bool ZrTryParseBandKind(std::string_view AText, TzrBandKind& AValue);
std::string ZrHAlignKey(TzrHAlign AValue);
std::string ZrHAlignCaption(TzrHAlign AValue);
bool ZrTryParseHAlign(std::string_view AText, TzrHAlign& AValue);
std::string ZrVAlignKey(TzrVAlign AValue);
std::string ZrVAlignCaption(TzrVAlign AValue);
bool ZrTryParseVAlign(std::string_view AText, TzrVAlign& AValue);
std::string ZrOrientationKey(TzrOrientation AValue);
std::string ZrOrientationCaption(TzrOrientation AValue);
bool ZrTryParseOrientation(std::string_view AText, TzrOrientation& AValue);
std::string ZrLineStyleKey(TzrLineStyle AValue);
std::string ZrLineStyleCaption(TzrLineStyle AValue);
bool ZrTryParseLineStyle(std::string_view AText, TzrLineStyle& AValue);
std::string ZrImageModeKey(TzrImageMode AValue);
std::string ZrImageModeCaption(TzrImageMode AValue);
bool ZrTryParseImageMode(std::string_view AText, TzrImageMode& AValue);
std::string ZrBorderSideCaption(TzrBorderSide AValue);

int32_t ZrPaperCount();
// Raises EArgumentOutOfRangeException outside 0 .. ZrPaperCount() - 1.
TzrPaperSize ZrPaperByIndex(int32_t AIndex);
bool ZrTryFindPaper(std::string_view AKey, TzrPaperSize& APaper);
std::string ZrPaperKeyForSize(int64_t AWidth, int64_t AHeight, bool& ALandscape);
std::string ZrPaperCaption(std::string_view AKey);

std::string ZrColorToText(uint32_t AColor);
bool ZrTryTextToColor(std::string_view AText, uint32_t& AColor);

// "png", "jpeg", "gif", "bmp", "webp", "svg" or "".
std::string ZrDetectImageFormat(std::span<const uint8_t> AData);
bool ZrIsSvgData(std::span<const uint8_t> AData);

bool ZrIsValidName(std::string_view AText);
std::string ZrNowUtcText();
bool ZrIsUtcTimestamp(std::string_view AText);
