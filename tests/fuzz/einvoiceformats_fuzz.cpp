// Any invoice XML from arbitrary bytes through the one entry point: loaded in whatever syntax
// it is detected as, written in every catalogue profile, and each output detected as the
// profile's syntax and loaded back. Our own refusals (Exception) are fine; anything else is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<TeiInvoice> inv;
  try {
    inv = EiLoadInvoice(std::span<const uint8_t>(data, size));
  } catch (const Exception&) {
    return 0;
  }
  const std::string spec = inv->GuidelineId;
  for (int32_t i = 0; i < kEiProfileCount; ++i) {
    const TeiProfile p = static_cast<TeiProfile>(i);
    std::vector<std::string> notes;
    TBytes out;
    try {
      out = EiInvoiceToXml(*inv, p, &notes);
    } catch (const EeiDecimalError&) {
      continue;  // amounts beyond the decimal range are refused, not written wrongly
    }
    if (inv->GuidelineId != spec) std::abort();
    const auto doc = TeiXmlDocument::Parse(out);
    if (EiDetectSyntax(doc.get()) != EiProfileInfo(p).Syntax) std::abort();
    try {
      (void)EiReadInvoice(*doc);
    } catch (const EeiDecimalError&) {
    }
  }
  return 0;
}
