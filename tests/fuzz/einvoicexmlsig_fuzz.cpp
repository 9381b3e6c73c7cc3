// XML signature checks of arbitrary bytes: problems become messages; only an unreadable
// certificate in KeyInfo may raise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "einvoice/sign/zefEInvoice.Sign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const TBytes bytes(data, data + size);
  try {
    const TeiSignatureCheck c = EiVerifyXmlSignature(bytes);
    if (c.Valid && !c.Found) std::abort();
    if (c.Messages.empty() && !c.Found) std::abort();
  } catch (const Exception&) {
  }
  return 0;
}
