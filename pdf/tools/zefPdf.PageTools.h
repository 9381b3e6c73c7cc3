// Page tools: headers, footers, watermarks and backgrounds added as marked pagination
// artifacts (and removed again by their ZPTool key); page boxes, sizes, labels and N-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Sets.h"

class TpdfDocument;
class TpdfPage;
class TpdfCanvas;

struct TpdfHeaderFooter {
  std::string HeaderLeft, HeaderCenter, HeaderRight, FooterLeft, FooterCenter, FooterRight;
  std::string FontFamily;
  double FontSize = 9;
  double Color[3] = {0, 0, 0};
  double MarginX = 36;
  double MarginY = 24;
  std::string BatesPrefix, BatesSuffix;
  int32_t BatesStart = 1;
  int32_t BatesDigits = 6;
  std::string FileName, Title;
  static TpdfHeaderFooter Default();
};

struct TpdfWatermark {
  std::string Text;
  std::string FontFamily;
  double FontSize = 0;
  double Color[3] = {0.6, 0.6, 0.6};
  double Opacity = 0.3;
  double Angle = 45;
  bool Behind = false;
  static TpdfWatermark Default();
};

enum TpdfAddition : uint8_t { paHeaderFooter = 0, paWatermark, paBackground };
using TpdfAdditions = TSet<TpdfAddition>;

// Page selections: zero-based indices in the given order; empty means every page.
// A bad index raises EpdfError from TpdfDocument::GetPage; pages before it keep their change.

// No installed font for the family raises EpdfError before any page changes.
void PdfAddHeaderFooter(TpdfDocument* Doc, const TpdfHeaderFooter& Settings, const std::vector<int32_t>& Pages);
void PdfAddWatermark(TpdfDocument* Doc, const TpdfWatermark& Settings, const std::vector<int32_t>& Pages);
void PdfAddBackground(TpdfDocument* Doc, const std::vector<int32_t>& Pages, double R, double G, double B);
// Removes the marked additions of those kinds; returns the number of pages changed.
int32_t PdfRemoveAdditions(TpdfDocument* Doc, TpdfAdditions Kinds);

std::string PdfExpandPlaceholders(const std::string& Template, const TpdfHeaderFooter& Settings, int32_t PageNumber,
                                  int32_t PageCount, int32_t BatesNumber);
void PdfBeginAddition(TpdfCanvas* Canvas, TpdfAddition Kind, const std::string& Subtype);
void PdfEndAddition(TpdfCanvas* Canvas);
// Puts the stream just appended by a canvas in front of the page's other content.
void PdfMoveContentBehind(TpdfPage* Page);

enum TpdfPageBoxKind : uint8_t { pbCrop = 0, pbTrim, pbBleed, pbArt, pbMedia };
enum TpdfPageLabelStyle : uint8_t {
  plsDecimal = 0,
  plsUpperRoman,
  plsLowerRoman,
  plsUpperLetters,
  plsLowerLetters,
  plsNone
};

struct TpdfPageLabelRange {
  int32_t StartPage = 0;
  TpdfPageLabelStyle Style = plsDecimal;
  std::string Prefix;
  int32_t StartNumber = 1;
};

// Raises EpdfError "Die Ränder sind größer als die Seite." when less than a point is left.
void PdfCropPages(TpdfDocument* Doc, const std::vector<int32_t>& Pages, TpdfPageBoxKind Box, double Left,
                  double Bottom, double Right, double Top);
// With ScaleContent the visible area is scaled to fit and centred (annotations follow);
// without, the page keeps its top-left corner. Raises EpdfError for a size without area.
void PdfResizePages(TpdfDocument* Doc, const std::vector<int32_t>& Pages, bool ScaleContent, double Width,
                    double Height);
// Replaces the page labels (written in ascending StartPage); an empty array removes them.
void PdfSetPageLabels(TpdfDocument* Doc, std::vector<TpdfPageLabelRange> Ranges);
// A new document with Cols × Rows pages of Doc per sheet; Doc is not changed. Raises
// EpdfError for fewer than one column or row, or cells or page boxes without area.
std::unique_ptr<TpdfDocument> PdfNUp(TpdfDocument* Doc, int32_t Cols, int32_t Rows, bool Frames, double SheetWidth,
                                     double SheetHeight, double Margin);
