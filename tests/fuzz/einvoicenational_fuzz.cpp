// FatturaPA, Facturae and ebInterface documents from arbitrary bytes: parsed, read by the
// reader whose root test passes, written again in all three syntaxes and the written forms
// read back. Decimal overflow in a reader's totals or a writer's arithmetic is the one
// exception allowed through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "einvoice/syntax/zefEInvoice.EbInterface.h"
#include "einvoice/syntax/zefEInvoice.Facturae.h"
#include "einvoice/syntax/zefEInvoice.FatturaPA.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"

namespace {

std::unique_ptr<TeiInvoice> ReadAny(const TeiXmlDocument& ADoc) {
  if (EiIsFatturaPA(&ADoc)) return EiReadFatturaPA(ADoc);
  if (EiIsFacturae(&ADoc)) return EiReadFacturae(ADoc);
  if (EiIsEbInterface(&ADoc)) return EiReadEbInterface(ADoc);
  return nullptr;
}

void RoundTrip(const TeiInvoice& AInv) {
  std::vector<std::string> notes;
  auto a = EiWriteFatturaPA(AInv, &notes);
  if (!EiIsFatturaPA(a.get())) std::abort();
  (void)EiReadFatturaPA(*TeiXmlDocument::ParseString(a->SaveToString(false)));
  auto b = EiWriteFacturae(AInv, &notes);
  if (!EiIsFacturae(b.get())) std::abort();
  (void)EiReadFacturae(*TeiXmlDocument::ParseString(b->SaveToString(false)));
  auto c = EiWriteEbInterface(AInv, nullptr);
  if (!EiIsEbInterface(c.get())) std::abort();
  (void)EiReadEbInterface(*TeiXmlDocument::ParseString(c->SaveToString(false)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<TeiXmlDocument> doc;
  try {
    doc = TeiXmlDocument::Parse(std::span<const uint8_t>(data, size));
  } catch (const EeiXmlError&) {
    return 0;
  }
  try {
    const auto inv = ReadAny(*doc);
    if (inv) RoundTrip(*inv);
  } catch (const EeiDecimalError&) {
  }
  return 0;
}
