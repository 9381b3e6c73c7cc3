// Whole documents from arbitrary bytes: load (with repair), list pages, read contents and
// every object.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"

// A single try covers the whole sequence, so an EpdfError at any step ends the input normally. The
// caps of 100 pages and 5000 objects bound the work when a small file claims huge counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    int32_t pages = doc->PageCount();
    for (int32_t i = 0; i < pages && i < 100; ++i) {
      TpdfPage* p = doc->GetPage(i);
      (void)p->ContentData();
      (void)p->CropBox();
      (void)p->Rotate();
      (void)p->Resources();
    }
    for (int32_t n = 0; n <= doc->MaxObjectNumber() && n < 5000; ++n) (void)doc->GetObject(n);
    if (pages > 0) {
      doc->InsertPage(0, TpdfRect::Create(0, 0, 10, 10));
      // PageCount() is read again because the insertion has changed it.
      doc->MovePage(0, doc->PageCount() - 1);
      doc->DeletePage(0);
    }
  } catch (const EpdfError&) {
  }
  return 0;
}
