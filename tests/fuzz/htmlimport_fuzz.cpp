// HTML import: bytes to text, the reader's flow document, typesetting into pages. The input
// cap keeps the page count small (every page needs text from the input).
#include <cstddef>
#include <cstdint>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/office/zefPdf.Flow.h"
#include "pdf/office/zefPdf.HtmlImport.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (16 << 10)) return 0;
  const TBytes bytes(data, data + size);
  const std::string text = PdfDecodeHtml(bytes);
  auto flow = PdfHtmlToFlow(text, "");
  auto doc = TpdfDocument::Create();
  try {
    PdfTypesetFlow(*flow, *doc);
    (void)doc->SaveToBytes();
  } catch (const Exception&) {
    // coordinates beyond what a PDF can hold
  }
  return 0;
}
