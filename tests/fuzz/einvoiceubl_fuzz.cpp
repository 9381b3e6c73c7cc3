// UBL and OIOUBL invoices and credit notes from arbitrary bytes: parsed, read by both readers,
// written in both document kinds and as OIOUBL, and the written forms read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Oioubl.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(std::span<const uint8_t>(data, size));
  } catch (const EeiXmlError&) {
    return 0;
  }
  if (!EiIsUbl(doc.get())) return 0;
  const auto inv = EiReadUbl(*doc);
  for (bool credit : {false, true}) {
    auto out = EiWriteUbl(*inv, credit);
    if (!EiIsUbl(out.get())) std::abort();
    (void)EiReadUbl(*TeiXmlDocument::ParseString(out->SaveToString(false)));
  }
  const auto dk = EiReadOioubl(*doc);
  std::vector<std::string> warnings;
  auto out = EiWriteOioubl(*dk, &warnings, [] { return std::string(36, '0'); });
  (void)EiReadOioubl(*TeiXmlDocument::ParseString(out->SaveToString(false)));
  return 0;
}
