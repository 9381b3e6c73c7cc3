// Recipient envelopes of certificate-encrypted documents from arbitrary bytes: opening
// never raises, whatever the identity answers.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoPubSec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes bytes(data, data + size);
  // An identity that hands back a key cut from the encrypted key, so every cipher is reached.
  const TpdfRecipientDecrypt id = [](const TBytes&, const TpdfBig&, const TBytes& AEnc) -> TBytes {
    if (AEnc.empty()) return {};
    return TBytes(AEnc.begin(), AEnc.begin() + static_cast<ptrdiff_t>(std::min<size_t>(AEnc.size(), 32)));
  };
  (void)PdfOpenPubSecEnvelope(bytes, id);
  return 0;
}
