// XLSX import: workbook, shared strings, styles and sheets into a flow document.
#include <cstddef>
#include <cstdint>

#include "pdf/office/zefPdf.Xlsx.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256 << 10)) return 0;
  const TBytes bytes(data, data + size);
  if (!PdfIsXlsx(bytes)) return 0;
  try {
    (void)PdfReadXlsx(bytes, TFormatSettings::GermanFull());
  } catch (const Exception&) {
    // damaged packages and XML, sheets beyond the cell limit
  }
  return 0;
}
