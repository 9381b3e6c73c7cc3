// Accessibility of arbitrary documents: the PDF/UA-1 check, automatic tagging without the
// PDF/A conversion, and the check of the tagged result.
#include <cstddef>
#include <cstdint>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  try {
    auto doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    if (doc->PageCount() > 20) return 0;
    (void)PdfValidateUA1(doc.get());
    TpdfAutoTagOptions options = TpdfAutoTagOptions::Default();
    options.PdfA = false;
    (void)PdfAutoTag(doc.get(), options);
    auto tagged = TpdfDocument::LoadFromBytes(doc->SaveToBytes(), "");
    (void)PdfValidateUA1(tagged.get());
  } catch (const Exception&) {
  }
  return 0;
}
