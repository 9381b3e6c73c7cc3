// The application's text recognition: Tesseract as engine, the page renderer as rasteriser,
// and the OCR operation on a document.
#pragma once

#include <string>
#include <vector>

#include "pdf/tools/zefPdf.Ocr.h"

class TzpDocument;

// True when recognition data of at least one language is installed.
bool ZpOcrAvailable();
// "Tesseract".
std::string ZpOcrEngineName();
// The installed recognition languages as two-letter codes ("de", "en", ...).
std::vector<std::string> ZpOcrLanguages();
// The languages a recognition reads: those asked for ("de", "de+en"), English when none is asked.
std::string ZpOcrRecognitionLanguages(const std::string& ALanguages);
// Recognises with ZpOcrRecognitionLanguages of the argument. Raises
// "Texterkennung ist auf diesem System nicht verfügbar." without installed data.
TpdfOcrResult ZpOcrRecognize(const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguages);
TpdfOcrEngine ZpOcrEngine();
// Page rasters of the document (borrowed; it outlives the rasteriser).
TpdfPageRgbaRaster ZpOcrRaster(TpdfDocument* ADocument);
// The same rasters in grey, one byte per pixel, as the recognition reads them: a quarter of the
// memory and no colour copy of each page.
TpdfPageRgbaRaster ZpOcrGreyRaster(TpdfDocument* ADocument);
// The recognition pass over all pages at 300 dpi as one change of the document; returns the
// number of pages that got a text layer.
int32_t ZpOcrDocument(TzpDocument* ADoc, const std::string& ALanguages, bool AOnlyWithoutText, bool ADeskew);
