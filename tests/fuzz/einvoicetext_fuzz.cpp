// Every finder and parser of invoice capture over arbitrary text, as PDF pages and OCR give it.
// None may raise, hang or read out of bounds, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/model/zefEInvoice.Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string a, b;
  TeiDecimal d;
  for (bool monthFirst : {false, true}) (void)EiParseDateStyle(text, monthFirst, a);
  (void)EiParseAnyDate(text, a);
  (void)EiLooksLikeDate(text);
  (void)EiMonthOf(text);
  (void)EiHasPercent(text);
  (void)EiFindVatRate(text, d);
  if (EiFindVatId(text, a)) (void)EiVatIdChecksumOk(a);
  if (EiFindIban(text, a) && !EiIbanChecksumOk(a)) __builtin_trap();
  (void)EiFindBic(text, a);
  (void)EiFindEmail(text, a);
  (void)EiFindTaxNumber(text, a);
  (void)EiCurrencyOf(text);
  (void)EiCountryCodeOf(text);
  (void)EiCountryOfPostcodePrefix(text);
  (void)EiUnitCode(text);
  (void)EiParseAddressLine(text, a, b);
  (void)EiFindPostcodeCity(text, a, b);
  (void)EiLooksLikeStreet(text);
  (void)EiLooksLikeStreetLine(text);
  (void)EiDocumentTypeOf(text);
  return 0;
}
