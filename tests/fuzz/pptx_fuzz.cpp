// PPTX import: a ZIP package of XML parts to PDF pages. The input cap keeps the page count
// small (every slide needs an entry of its own in the archive).
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/office/zefPdf.Pptx.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return 0;
  const TBytes bytes(data, data + size);
  (void)PdfIsPptx(bytes);
  auto doc = TpdfDocument::Create();
  try {
    PdfImportPptx(*doc, bytes);
    if (doc->PageCount() > 200) return 0;
    (void)doc->SaveToBytes();
  } catch (const Exception&) {
    // no ZIP archive, no XML, no presentation part
  }
  return 0;
}
