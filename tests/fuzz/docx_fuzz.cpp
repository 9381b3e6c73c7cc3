// DOCX import: package, styles, numbering and body into a flow document. Typesetting is
// the flow's own target; here only the reader runs.
#include <cstddef>
#include <cstdint>

#include "pdf/office/zefPdf.Docx.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256 << 10)) return 0;
  const TBytes bytes(data, data + size);
  if (!PdfIsDocx(bytes)) return 0;
  try {
    (void)PdfReadDocx(bytes);
  } catch (const Exception&) {
    // damaged packages and XML
  }
  return 0;
}
