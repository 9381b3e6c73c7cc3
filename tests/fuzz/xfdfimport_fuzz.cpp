// Comments imported from arbitrary bytes into a small document, which must still save.
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/forms/zefPdf.Comments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 300, 300));
  try {
    (void)PdfImportXfdf(doc.get(), TBytes(data, data + size));
  } catch (const EpdfError&) {
  }
  (void)PdfExportXfdf(doc.get(), "f.pdf");
  (void)doc->SaveToBytes();
  return 0;
}
