// Certificates from arbitrary bytes (DER or PEM bundles): construction and every accessor.
// Only the toolkit's and the run-time library's conversion errors may leave the reader.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoX509.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  try {
    TpdfCertificateList list;
    for (auto& c : PdfCertificatesFromBytes(TBytes(data, data + size))) {
      (void)c->Subject();
      (void)c->Issuer();
      (void)c->DisplayName();
      (void)c->IssuerDisplayName();
      (void)c->Email();
      (void)c->Fingerprint(haSha1);
      (void)c->ToPem();
      (void)c->ValidAt(c->NotBefore());
      const TpdfCertificate* added = list.AddUnique(std::move(c));
      (void)list.FindIssuerOf(*added);
      std::string problem;
      (void)PdfCheckChain({added, added}, added->NotAfter(), "1.3.6.1.5.5.7.3.8", problem);
    }
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  } catch (const EConvertError&) {
  } catch (const EArgumentOutOfRangeException&) {
  }
  return 0;
}
