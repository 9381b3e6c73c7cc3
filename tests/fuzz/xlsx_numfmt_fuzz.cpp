// Spreadsheet number formats: the first 8 bytes are the value, the rest the format code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pdf/office/zefPdf.Xlsx.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 4096) return 0;
  double x = 0;
  std::memcpy(&x, data, sizeof x);
  const std::string code(reinterpret_cast<const char*>(data + 8), size - 8);
  static const TFormatSettings settings = TFormatSettings::GermanFull();
  try {
    (void)FormatCellValue(static_cast<int32_t>(data[8]) % 50, code, (data[8] & 1) != 0, settings, x);
  } catch (const Exception&) {
    // pictures the run time refuses
  }
  return 0;
}
