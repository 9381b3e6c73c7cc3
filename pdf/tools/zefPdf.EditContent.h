// Editing existing page content block by block, on a layout of PdfAnalyzePage: deleting,
// transforming, rotating and replacing the image of blocks. Every routine rewrites the
// content at most once; analyse the page again before the next edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfPageLayout;
class TpdfFont;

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
// Removes block Index and sets NewText (line breaks start paragraphs) in a widened copy of
// its box: in the page's own font when it can show every character, else in a similar
// installed font stretched towards the page font's width. Font and fit are settled before
// the page changes (EpdfError for a missing font or lines that would be lost).
void PdfReplaceBlockText(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const std::string& NewText,
                         const TpdfTextStyle& Style);
// The installed family PdfReplaceBlockText uses for the block when the page font cannot serve.
std::string PdfBlockFontFamily(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index);
// An installed family that resembles the page font: Style.Family when installed, else
// "Courier New", "Times New Roman" or "Arial" by the font's look and name.
std::string PdfSubstituteFamily(TpdfFont* Font, const TpdfTextStyle& Style);
