// CMS SignedData from arbitrary bytes: reading, the signature and digest checks, the TSTInfo
// and adding an unsigned attribute. Verification never raises.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoCms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes bytes(data, data + size);
  try {
    TpdfCms cms(bytes);
    (void)cms.VerifySignature();
    (void)cms.DigestMatches(cms.HashContent(cms.EContent()));
    for (const TpdfCertificate* c : cms.Certificates()) (void)cms.VerifySignature(c);
    (void)cms.TstInfo();
    for (const TBytes& t : cms.TimestampTokens()) (void)TpdfCms(t).TstInfo();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  } catch (const EConvertError&) {
  } catch (const EArgumentOutOfRangeException&) {
  }
  try {
    TpdfCms again(PdfCmsAddUnsignedAttr(bytes, kOidTimestampToken, TBytes{0x05, 0x00}));
    (void)again.TimestampTokens();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  } catch (const EConvertError&) {
  } catch (const EArgumentOutOfRangeException&) {
  }
  return 0;
}
