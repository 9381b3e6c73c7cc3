// Editing existing page content block by block, on a layout of PdfAnalyzePage: deleting,
// transforming, rotating and replacing the image of blocks. Every routine rewrites the
// content at most once; analyse the page again before the next edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/zefPdf.Color.h"
#include "pdf/zefPdf.Types.h"
#include "pdf/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfPageLayout;

// The look of set text.
struct TpdfTextStyle {
  std::string Family;
  bool Bold = false;
  bool Italic = false;
  double Size = 0;
  TpdfRGB Color;
  TpdfTextAlign Align = taLeft;
  double LineSpacing = 1.2;
  // The style that reproduces block Index of the layout.
  static TpdfTextStyle FromBlock(const TpdfPageLayout& Layout, int32_t Index);
};

// Every routine first checks that the layout still describes the page: a layout whose Data
// differs from the page's content raises EpdfError and changes nothing.

// Removes the operators of the listed blocks; indices out of range are skipped, and a list
// without a valid index leaves the page untouched.
void PdfDeleteBlocks(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Indices);
// Turns block Index by QuarterTurns × 90 degrees counter-clockwise about its box's centre.
void PdfRotateBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, int32_t QuarterTurns);
// Replaces block Index by the JPEG or PNG picture in Data, fitted into its box.
void PdfReplaceBlockImage(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TBytes& Data);
// Applies the page-space transform T to the operators of block Index; text objects raise
// EpdfError "Dieser Inhalt kann nur neu gesetzt werden.".
void PdfTransformBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfMatrix& T);

// Writes the page content anew from the layout: operators in Remove (each with its path)
// left out, the line Before in front of operator InsertBefore and After behind InsertAfter
// (-1 for none). The page gets one unfiltered content stream.
void PdfRewriteContent(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Remove,
                       int32_t InsertBefore, int32_t InsertAfter, const std::string& Before, const std::string& After);
void PdfRemoveOps(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Ops);
// The matrix that, set with cm where the current matrix is CTM, applies the page-space
// transform T to what is drawn afterwards.
TpdfMatrix PdfConjugateMatrix(const TpdfMatrix& CTM, const TpdfMatrix& T);
// Raises EpdfError when the page's content no longer equals the layout's Data.
void PdfCheckLayout(TpdfDocument* Doc, const TpdfPageLayout& Layout);

// The installed family for a font name (subset tag and style suffix dropped, the standard
// names mapped to "Arial", "Times New Roman", "Courier New"), with its weight and slope.
std::string PdfFamilyFromFontName(const std::string& Name, bool& Bold, bool& Italic);
// Sets Text in an installed font into R (its bottom lowered to the media box's), scaled
// horizontally towards FitWidth when given. The font is found and the text measured before
// anything changes: EpdfError when no font stands in for the family or a line would fall
// below the box.
void PdfSetTextWithSystemFont(TpdfDocument* Doc, int32_t PageIndex, const TpdfRect& R, const std::string& Text,
                              const TpdfTextStyle& Style, const std::string& FitText, double FitWidth);
// Moves and resizes block Index into NewBox: text blocks are set anew in an installed font,
// others transformed. Text whose shown codes have no Unicode mapping is refused (EpdfError)
// rather than set with wrong characters.
void PdfMoveBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfRect& NewBox);
