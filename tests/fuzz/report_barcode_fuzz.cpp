// Barcode texts from report data: the first byte picks the type and the QR level, the rest is
// the text. Every input gives modules or a barcode error, and the results keep their shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/rendering/zefReport.Rendering.Barcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const auto type = static_cast<TzrBarcodeType>(data[0] % 10);
  const auto level = static_cast<TzrQrLevel>((data[0] >> 4) % 4);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const TzrBarcode1D b = ZrBarcode1D(type, text);
    if (b.Modules.empty() || b.Modules.find_first_not_of("01") != std::string::npos) __builtin_trap();
    if (!b.Guards.empty() && b.Guards.size() != b.Modules.size()) __builtin_trap();
  } catch (const EzrBarcodeError&) {
  }
  try {
    const TzrQrMatrix m = ZrEncodeQr(text, level);
    if (m.size() < 21 || m.size() > 177 || (m.size() - 17) % 4 != 0) __builtin_trap();
    for (const auto& row : m)
      if (row.size() != m.size()) __builtin_trap();
  } catch (const EzrBarcodeError&) {
  }
  return 0;
}
