// The read-only XML tree: parse with and without whitespace, walk every lookup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/core/zefPdf.MiniXml.h"
#include "platform/rtl/zefRtl.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view x(reinterpret_cast<const char*>(data), size);
  for (const bool keep : {false, true}) {
    try {
      auto root = PdfParseXml(x, keep);
      (void)root->InnerText();
      (void)root->Find("b");
      (void)root->AttrLocal("a");
      for (TpdfXmlNode* e : root->Elements()) (void)e->Child("c");
    } catch (const Exception&) {
      // no root element
    }
  }
  (void)PdfXmlDecodeEntities(x);
  return 0;
}
