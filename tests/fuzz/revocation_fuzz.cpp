// CRLs and OCSP responses from arbitrary bytes: reading a CRL with its checks, and the
// OCSP check, which never raises.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pdf/pki/zefPdf.CryptoRevocation.h"

namespace {

// One self-signed certificate serves as certificate and issuer: the check runs to the end.
const TpdfCertificate& Cert() {
  static const std::unique_ptr<TpdfCertificate> c = [] {
    TpdfPrivateKey key = PdfGenerateRsaKey(1024);
    return PdfCreateCertificate(TpdfCertRequest::Create("Fuzz"), key.Pub, nullptr, key);
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes bytes(data, data + size);
  try {
    const TpdfCrl crl(bytes);
    TDateTime at = 0;
    (void)crl.IsRevoked(Cert().Serial(), at);
    (void)crl.VerifiedBy(Cert());
    (void)crl.Covers(Cert());
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  } catch (const EConvertError&) {
  }
  (void)PdfCheckOcsp(bytes, Cert(), Cert());
  return 0;
}
