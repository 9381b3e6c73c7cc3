// XMP packets: property lookup, the carrying of foreign properties, and dates read from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  const std::string_view x(reinterpret_cast<const char*>(data), size);
  try {
    for (const char* name : {"dc:title", "dc:creator", "pdfaid:part", "xmp:CreateDate", "rdf:li"})
      (void)TpdfMetadata::XmpValue(x, name);
  } catch (const EArgumentOutOfRangeException&) {
    // a character reference to a surrogate or beyond U+10FFFF
  }
  const std::string kept = zef::pdf::detail::XmpForeignDescriptions(x, x.substr(0, size / 2));
  (void)PdfXmpAddUAExtension(x);
  TDateTime d = 0;
  (void)PdfParseDate(x, d);
  (void)PdfParseIsoDate(x, d);
  (void)PdfDateString(d);
  (void)kept;
  return 0;
}
