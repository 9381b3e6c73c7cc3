// CII and first-version ZUGFeRD files from arbitrary bytes: parsed, read, written again in
// every scope, and the full-scope output read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "einvoice/syntax/zefEInvoice.Zugferd1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(std::span<const uint8_t>(data, size));
  } catch (const EeiXmlError&) {
    return 0;
  }
  std::unique_ptr<TeiInvoice> inv;
  if (EiIsCii(doc.get())) inv = EiReadCii(*doc);
  else if (EiIsZugferd1(doc.get())) inv = EiReadZugferd1(*doc);
  else return 0;
  // Reading never fails on content, and whatever was read is written in every scope.
  for (TeiCiiScope s : {csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended}) {
    std::vector<std::string> notes;
    auto out = EiWriteCii(*inv, s, &notes);
    if (!EiIsCii(out.get())) std::abort();
    if (s == csFull) {
      const std::string text = out->SaveToString(false);
      (void)EiReadCii(*TeiXmlDocument::ParseString(text));
    }
  }
  return 0;
}
