// Invoice XML parsed from arbitrary bytes, written again and read back; the same bytes
// as decimal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "einvoice/zefEInvoice.Decimal.h"
#include "einvoice/zefEInvoice.Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TeiDecimal d;
  if (TeiDecimal::TryParse(text, d)) {
    // What was read prints and reads back to the same value.
    TeiDecimal back;
    if (!TeiDecimal::TryParse(d.ToString(), back) || !(back == d)) std::abort();
  }
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(std::span<const uint8_t>(data, size));
  } catch (const EeiXmlError&) {
    return 0;
  }
  // Whatever was read is written as XML that reads again.
  for (bool indent : {false, true}) {
    const std::string out = doc->SaveToString(indent);
    try {
      (void)TeiXmlDocument::ParseString(out);
    } catch (const EeiXmlError&) {
      std::abort();
    }
  }
  return 0;
}
