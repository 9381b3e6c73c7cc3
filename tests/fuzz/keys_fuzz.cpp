// Key import from arbitrary bytes: as a private key, as a SubjectPublicKeyInfo, and a
// verification with whatever key came out. Verification never raises the toolkit's errors.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoPk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 14)) return 0;
  const TBytes bytes(data, data + size);
  const TBytes digest = PdfHash(haSha256, bytes);
  try {
    const TpdfPrivateKey k = TpdfPrivateKey::FromDer(bytes);
    (void)k.Pub.Description();
    (void)PdfVerifyWithKey(k.Pub, haSha256, digest, bytes);
  } catch (const EpdfCrypto&) {
  } catch (const EpdfAsn1&) {
  }
  try {
    const TpdfPublicKey pub = TpdfPublicKey::FromSpki(bytes);
    (void)pub.BitSize();
    (void)PdfVerifyWithKey(pub, haSha256, digest, bytes, true, -1, haNone);
    (void)PdfVerifyWithKey(pub, haSha1, digest, TBytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size / 2)));
  } catch (const EpdfCrypto&) {
  } catch (const EpdfAsn1&) {
  }
  return 0;
}
