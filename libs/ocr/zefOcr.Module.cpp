// The text recognition module (libzefPDFOcr.so): Tesseract behind a small C interface, loaded
// by the program at its first recognition, so that no other start maps Tesseract, Leptonica
// and OpenMP.
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/zefOs.OcrModule.h"

// Tesseract runs its loops on OpenMP threads that spin while they wait: on a busy machine a page
// took minutes instead of seconds. The program starts the runtime with one thread (pages run in
// parallel instead); when the user allows more, dynamic adjustment sizes every team by the idle
// processors. Adjustment asks the kernel for the load at every loop, a tenth of a page's time,
// so it is off when there is only one thread anyway.
extern "C" void omp_set_dynamic(int);
extern "C" int omp_get_thread_limit();

extern "C" int zefpdf_ocr_abi() { return kZefOcrAbi; }

extern "C" int zefpdf_ocr_recognize(const unsigned char* APixels, int AWidth, int AHeight, int ABytesPerPixel,
                                    const char* AFolder, const char* ALanguages, int ADpi, TZefOcrWordSink ASink,
                                    void* AContext) {
  try {
    // Initialising loads the language models (a large part of a page's time): one engine per
    // thread and language set serves every later page.
    thread_local std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines;
    auto& api = engines[std::string(AFolder) + "\n" + ALanguages];
    if (!api) {
      auto fresh = std::make_unique<tesseract::TessBaseAPI>();
      if (fresh->Init(AFolder, ALanguages, tesseract::OEM_DEFAULT) != 0) return kZefOcrNoLanguage;
      // The library's own default reads the page as one block of text; the page layout analysis
      // of the tesseract command finds the columns, rotated sidebars and table cells of a page.
      fresh->SetPageSegMode(tesseract::PSM_AUTO);
      api = std::move(fresh);
    }
    omp_set_dynamic(omp_get_thread_limit() > 1 ? 1 : 0);
    // The engine reads grey: handed colour it keeps the colour page as its source, and every
    // word it cuts out for the line recogniser is then a colour image encoded as PNG. The page
    // in grey, by the weights Leptonica's own conversion uses, costs a quarter of the memory; a
    // grey raster goes in as it is.
    std::vector<unsigned char> grey;
    const unsigned char* image = APixels;
    if (ABytesPerPixel != 1) {
      grey.resize(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight));
      const unsigned char* px = APixels;
      for (size_t i = 0; i < grey.size(); ++i, px += 4)
        grey[i] = static_cast<unsigned char>((307u * px[0] + 512u * px[1] + 205u * px[2] + 512u) >> 10);
      image = grey.data();
    }
    api->SetImage(image, AWidth, AHeight, 1, AWidth);
    api->SetSourceResolution(ADpi);
    if (api->Recognize(nullptr) != 0) {
      api->Clear();
      return kZefOcrFailed;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
      int lineHeight = 0;
      do {
        const bool lineStart = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        if (lineStart) {
          int l = 0, t = 0, r = 0, b = 0;
          lineHeight = it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) ? b - t : 0;
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        int l = 0, t = 0, r = 0, b = 0;
        const bool box = text && it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
        // A line start without a word still opens the line for the caller.
        ASink(AContext, box ? text.get() : nullptr, l, t, r, b, lineStart ? 1 : 0, lineHeight);
      } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    api->Clear();
    return kZefOcrOk;
  } catch (...) {
    return kZefOcrFailed;
  }
}
