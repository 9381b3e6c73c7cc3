// Time-stamp responses and requests from arbitrary bytes: the token of a response with its
// TSTInfo, and the local responder answering the bytes as a request.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoCms.h"

namespace {
struct TResponder {
  TpdfPrivateKey Key;
  std::unique_ptr<TpdfCertificate> Cert;
};
// The key and certificate are built on the first call and then reused for later inputs, so their
// cost is paid once.
const TResponder& Responder() {
  static const TResponder r = [] {
    TResponder t;
    t.Key.KeyType = pkEc;
    t.Key.D = TpdfBig::FromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
    t.Key.Pub.KeyType = pkEc;
    t.Key.Pub.Curve = ecP256;
    const TpdfCurveParams c = PdfCurveParams(ecP256);
    // The public point is the private number times the curve's generator, and it must be set
    // before the certificate below is made from it.
    EcToAffine(c, EcMultiply(c, t.Key.D, EcFromAffine(c.Gx, c.Gy)), t.Key.Pub.X, t.Key.Pub.Y);
    t.Cert = PdfCreateCertificate(TpdfCertRequest::Create("Fuzz TSA", 46000.0), t.Key.Pub, nullptr, t.Key);
    return t;
  }();
  return r;
}
}  // namespace

// The two halves have separate try blocks, so bytes that fail as a response are still tried as a
// request. Conversion and range errors are accepted only in the first half; from the responder or
// its own reply they would escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const TBytes bytes(data, data + size);
  try {
    TpdfCms token(PdfTimestampToken(bytes));
    (void)token.TstInfo();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  } catch (const EConvertError&) {
  } catch (const EArgumentOutOfRangeException&) {
  }
  try {
    const TResponder& r = Responder();
    const TBytes resp = PdfTimestampRespond(bytes, r.Cert.get(), r.Key, {}, TpdfBig::One(), 46000.0);
    (void)TpdfCms(PdfTimestampToken(resp)).TstInfo();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  return 0;
}
