// Export of page content: the blocks of the page layout analysis become plain text, HTML,
// DOCX and XLSX; PPTX shows each page as a picture. The writers read the document, change
// nothing in it and return text or bytes; writing files is the caller's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

struct TpdfExportOptions {
  std::vector<int32_t> Pages;  // zero-based, in this order; empty: all pages
  bool Images = true;          // pictures, for the formats that carry them
  int32_t ImageDpi = 150;
  TpdfRegionRenderer Render;   // PNG of a page region; may be empty (no pictures then)
  std::string Title;           // empty: some formats take the document's title
  bool Artifacts = false;      // running headers, footers and page numbers as paragraphs
  static TpdfExportOptions Default() { return {}; }
};

// The pages' content as plain text (UTF-8, line feeds, a form feed between pages); always ends
// with exactly one line feed. A page index outside the document raises the EpdfError of
// TpdfDocument::GetPage; errors of the layout analysis pass through.
std::string PdfExportText(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
// One HTML5 document (UTF-8) with headings, paragraphs, lists, tables and pictures as data URLs.
// Errors as PdfExportText; a failing renderer only loses its picture.
std::string PdfExportHtml(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
// Office Open XML packages as ZIP bytes. Errors as PdfExportText, and EZipException of the ZIP
// layer. PPTX also raises EpdfError without a renderer or without pages, and passes on the
// renderer's errors; it reports progress per slide through PdfProgress.
TBytes PdfExportDocx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
TBytes PdfExportXlsx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
TBytes PdfExportPptx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions);
