// Certificate and CMS reading, the paths every signature validation walks, and filling a
// certificate list the size of a trust store.
#include <benchmark/benchmark.h>

#include "pdf/pki/zefPdf.CryptoCms.h"

namespace {

// A key, a certificate signed with that same key and a CMS signature over a three-byte message are
// made once and shared by the benchmarks, which keeps the slow RSA key generation out of the
// loops. Reading benchmarks work on the encoded bytes. The list benchmark derives many distinct
// certificates from the one by altering its serial number.
struct TSetup {
  TpdfPrivateKey Key;
  std::unique_ptr<TpdfCertificate> Cert;
  TBytes Cms;
};

const TSetup& Setup() {
  static const TSetup s = [] {
    TSetup t;
    t.Key = PdfGenerateRsaKey(2048);
    TpdfCertRequest r = TpdfCertRequest::Create("Bench");
    r.Email = "bench@example.org";
    r.CrlUrl = "http://crl.example.org/x.crl";
    r.OcspUrl = "http://ocsp.example.org";
    t.Cert = PdfCreateCertificate(r, t.Key.Pub, nullptr, t.Key);
    t.Cms = PdfCmsSign(PdfHash(haSha256, TBytes{1, 2, 3}), TpdfCmsSignParams::Create(t.Cert.get(), t.Key, haSha256));
    return t;
  }();
  return s;
}

void BM_CertificateParse(benchmark::State& state) {
  const TBytes der = Setup().Cert->Raw();
  for (auto _ : state) benchmark::DoNotOptimize(TpdfCertificate(der));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CertificateParse)->Unit(benchmark::kMicrosecond);

void BM_CmsReadAndVerify(benchmark::State& state) {
  for (auto _ : state) {
    // Parsing the message and checking its signature are timed together.
    TpdfCms cms(Setup().Cms);
    benchmark::DoNotOptimize(cms.VerifySignature());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CmsReadAndVerify)->Unit(benchmark::kMicrosecond);

void BM_CertificateListAddUnique(benchmark::State& state) {
  const TBytes der = Setup().Cert->Raw();
  // In a version 3 certificate the first child is the signed part, whose child 0 is the version
  // and child 1 the serial number.
  const TpdfDer serial = TpdfDer::Parse(der).Child(0).Child(1);
  std::vector<TBytes> many;
  for (int64_t i = 0; i < state.range(0); ++i) {
    TBytes c = der;
    // Two serial bytes take the index, low byte first: 4,999 gives 0x87, 0x13. The length stays
    // the same, so the DER remains well formed, and the first byte is left alone.
    c[static_cast<size_t>(serial.ContentOffset()) + 1] = static_cast<uint8_t>(i);
    c[static_cast<size_t>(serial.ContentOffset()) + 2] = static_cast<uint8_t>(i >> 8);
    many.push_back(std::move(c));
  }
  for (auto _ : state) {
    TpdfCertificateList list;
    // Nothing is a duplicate, so every certificate is kept, and parsing each one is part of the
    // time.
    for (const TBytes& c : many) list.AddUnique(std::make_unique<TpdfCertificate>(c));
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CertificateListAddUnique)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
