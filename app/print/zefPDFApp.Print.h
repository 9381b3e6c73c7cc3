// Printing of PDF documents: pages rendered as images and arranged onto the sheets of a
// report display list (one per sheet, N-up, booklet, poster), page ranges, and the direct
// print of a whole document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/rendering/zefReport.Rendering.DisplayList.h"

class TzpDocument;

enum TzpPrintArrange : uint8_t { paNormal = 0, paMultiple, paBooklet, paPoster };
enum TzpPrintSizing : uint8_t { psFit = 0, psActual, psShrink, psCustom };
enum TzpPrintOrientation : uint8_t { poAuto = 0, poPortrait, poLandscape };
enum TzpPrintOrder : uint8_t { ooHorizontal = 0, ooHorizontalReversed, ooVertical, ooVerticalReversed };
enum TzpBookletSides : uint8_t { bsBoth = 0, bsFront, bsBack };
enum TzpPrintRange : uint8_t { prAll = 0, prCurrent, prPages };
enum TzpPrintSubset : uint8_t { psAllPages = 0, psOddPages, psEvenPages };

struct TzpPrintLayout {
  TzpPrintArrange Arrange = paNormal;
  int32_t PerSheet = 2;
  bool Frames = false;
  int32_t PosterScale = 200;
  double Overlap = 18.0;  // points
  bool CutMarks = true;
  bool Annotations = true;
  bool Grayscale = false;
  double SheetWidth = 595.28;   // points, portrait
  double SheetHeight = 841.89;  // points, portrait
  TzpPrintSizing Sizing = psFit;
  int32_t Scale = 100;
  TzpPrintOrientation Orientation = poAuto;
  bool PaperFromPage = true;
  int32_t Cols = 0;
  int32_t Rows = 0;
  bool AllOnOne = false;
  TzpPrintOrder Order = ooHorizontal;
  TzpBookletSides BookletSides = bsBoth;
  bool BindRight = false;
  bool PosterLabels = true;
  bool PosterLargeOnly = false;
  static TzpPrintLayout Default() { return {}; }
};

// At most this many pixels per page image: a larger page is rendered at a lower resolution
// (its sheet keeps its size).
inline constexpr double kZpPrintPixelBudget = 32.0 * 1024 * 1024;
// At most this many poster tiles of one page.
inline constexpr int32_t kZpMaxPosterTiles = 400;

// Zero-based pages of a range text ("1-3, 5", "8-", "5-3"); false with APages empty when the
// text is invalid.
bool ZpParsePageRanges(const std::string& AText, int32_t APageCount, std::vector<int32_t>& APages);
std::vector<int32_t> ZpPrintPages(int32_t APageCount, TzpPrintRange ARange, const std::string& AText,
                                  int32_t ACurrentPage, TzpPrintSubset ASubset, bool AReverse);
void ZpPrintGrid(const TzpPrintLayout& ALayout, int32_t APageCount, double APageWidth, double APageHeight,
                 int32_t& ACols, int32_t& ARows, bool& ALandscape);
// The sheets of the pages (zero-based, in printing order). ASheetIndex -1 fills every sheet;
// n >= 0 makes every sheet but fills (and renders pages for) only sheet n.
std::unique_ptr<TzrRenderedReport> ZpBuildPrintSheets(TzpDocument* ADocument, const std::vector<int32_t>& APages,
                                                      int32_t ADpi, const TzpPrintLayout& ALayout,
                                                      int32_t ASheetIndex);
// Pages AFirst..ALast (1-based; 0 or less: from the start / to the end) with the layout.
std::unique_ptr<TzrRenderedReport> ZpBuildPrintReport(TzpDocument* ADocument, int32_t AFirst, int32_t ALast,
                                                      int32_t ADpi, const TzpPrintLayout& ALayout);
// The older form: one sheet per page, sized like the page image.
std::unique_ptr<TzrRenderedReport> ZpBuildPrintReport(TzpDocument* ADocument, int32_t AFirst, int32_t ALast,
                                                      int32_t ADpi);
// Prints the whole document with the layout on the default printer, then calls ADone (when
// given) with the empty string.
void ZpPrintDirect(TzpDocument* ADocument, const TzpPrintLayout& ALayout,
                   const std::function<void(const std::string&)>& ADone);
