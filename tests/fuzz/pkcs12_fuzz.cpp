// PKCS#12 digital IDs from arbitrary bytes, with an empty and a non-empty password.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoPkcs12.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes bytes(data, data + size);
  for (const char* pw : {"", "pw"}) {
    try {
      TpdfPkcs12 id = PdfReadPkcs12(bytes, pw);
      id.FreeCertificates();
    } catch (const EpdfAsn1&) {
    } catch (const EpdfCrypto&) {
    } catch (const EConvertError&) {
    } catch (const EArgumentOutOfRangeException&) {
    }
  }
  return 0;
}
