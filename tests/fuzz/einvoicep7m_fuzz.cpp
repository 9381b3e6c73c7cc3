// ".p7m" containers from arbitrary bytes, DER or Base64: content or a PKI error.
#include <cstddef>
#include <cstdint>

#include "einvoice/sign/zefEInvoice.Sign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  try {
    (void)EiUnwrapP7m(TBytes(data, data + size));
  } catch (const Exception&) {
  }
  return 0;
}
