// New pages made from pictures (JPEG, PNG, single- and multi-page TIFF) and from plain text,
// appended to a document through the page canvas.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

enum TpdfImportPageSize : uint8_t { ipImage = 0, ipA4, ipLetter };

// One page per picture in order, one per page of a TIFF file (at its own resolution, other
// pictures at 96 dpi). ipImage makes the page the picture's size; A4 (595.28 x 841.89) and
// Letter (612 x 792) centre it, landscape for a wide picture, never enlarged, 18 points clear
// of the edges. Reader errors propagate; pages of earlier pictures stay.
void PdfAddImagePages(TpdfDocument* ADocument, const std::vector<TBytes>& APictures, TpdfImportPageSize ASize);

// The text in "Arial" on portrait pages (ipImage counts as A4) with 56.7-point margins,
// wrapped to the width, lines 1.3 x the font size apart; a form feed starts a page, a tab is
// four spaces. An empty text adds no page.
void PdfAddTextPages(TpdfDocument* ADocument, std::string_view AText, TpdfImportPageSize ASize, double AFontSize);
