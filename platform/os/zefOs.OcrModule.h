// The C interface of the text recognition module (libzefPDFOcr.so), which the system's text
// recognition loads at its first use.
#pragma once

constexpr int kZefOcrAbi = 2;
constexpr int kZefOcrOk = 0;
constexpr int kZefOcrNoLanguage = 1;
constexpr int kZefOcrFailed = 2;

// One word in reading order: its UTF-8 text (nullptr for a line start without a word) and box
// in pixels; ALineStart is 1 for the first word of a text line, ALineHeight that line's height.
using TZefOcrWordSink = void (*)(void* AContext, const char* AText, int ALeft, int ATop, int ARight, int ABottom,
                                 int ALineStart, int ALineHeight);

extern "C" {
int zefpdf_ocr_abi();
// Recognises rows of AWidth x ABytesPerPixel bytes, RGBA (4) or grey (1), with the language
// data in AFolder.
int zefpdf_ocr_recognize(const unsigned char* APixels, int AWidth, int AHeight, int ABytesPerPixel, const char* AFolder,
                         const char* ALanguages, int ADpi, TZefOcrWordSink ASink, void* AContext);
}
