// Fuzz target for pages made from outside files: pictures (TIFF, JPEG, PNG) and plain text.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Export.Pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;  // larger inputs only slow the fuzzer down
  // The first byte chooses the page size and whether the rest is a picture or a text.
  const uint8_t mode = data[0];
  const TBytes bytes(data + 1, data + size);
  auto doc = TpdfDocument::Create();
  const auto pageSize = static_cast<TpdfImportPageSize>(mode % 3);
  try {
    if (mode & 0x80)
      PdfAddTextPages(doc.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pageSize,
                      (mode & 0x40) ? 2000 : 11);
    else
      PdfAddImagePages(doc.get(), {bytes}, pageSize);
    doc->SaveToBytes();
  } catch (const std::exception&) {
  }
  return 0;
}
