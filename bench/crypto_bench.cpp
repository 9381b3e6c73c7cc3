// Signing and verifying per second, to set beside `openssl speed rsa2048 ecdsap256`.
#include <benchmark/benchmark.h>

#include "pdf/pki/zefPdf.CryptoPk.h"

namespace {

// Times RSA-2048 and ECDSA P-256 signatures over SHA-256 digests, with one key per algorithm that
// is created on first use and then shared by signing and verifying. The verify benchmarks make
// their signature before the loop, so only the check is timed. Items processed equal the
// iterations, which makes the report show operations per second.
const TpdfPrivateKey& RsaKey() {
  static const TpdfPrivateKey k = PdfGenerateRsaKey(2048);
  return k;
}

const TpdfPrivateKey& EcKey() {
  static const TpdfPrivateKey k = [] {
    TpdfPrivateKey key;
    key.KeyType = pkEc;
    // A fixed private scalar gives the same EC key in every run, whereas the RSA key is generated
    // anew.
    key.D = TpdfBig::FromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
    key.Pub.KeyType = pkEc;
    key.Pub.Curve = ecP256;
    const TpdfCurveParams c = PdfCurveParams(ecP256);
    // The public point is the scalar times the curve's base point, converted back to affine
    // coordinates for Pub.X and Pub.Y.
    EcToAffine(c, EcMultiply(c, key.D, EcFromAffine(c.Gx, c.Gy)), key.Pub.X, key.Pub.Y);
    return key;
  }();
  return k;
}

void BM_Rsa2048Sign(benchmark::State& state) {
  const TBytes digest = PdfHash(haSha256, TBytes{1, 2, 3});
  for (auto _ : state) benchmark::DoNotOptimize(PdfSignWithKey(RsaKey(), haSha256, digest));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rsa2048Sign)->Unit(benchmark::kMicrosecond);

void BM_Rsa2048Verify(benchmark::State& state) {
  const TBytes digest = PdfHash(haSha256, TBytes{1, 2, 3});
  const TBytes sig = PdfSignWithKey(RsaKey(), haSha256, digest);
  for (auto _ : state) benchmark::DoNotOptimize(PdfVerifyWithKey(RsaKey().Pub, haSha256, digest, sig));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rsa2048Verify)->Unit(benchmark::kMicrosecond);

void BM_EcdsaP256Sign(benchmark::State& state) {
  TBytes data{1, 2, 3, 0};
  for (auto _ : state) {
    ++data[3];  // a fresh digest each time, as in real use
    // The hash is computed inside the loop here, so its cost is part of the ECDSA signing time,
    // unlike in the RSA benchmark.
    benchmark::DoNotOptimize(PdfSignWithKey(EcKey(), haSha256, PdfHash(haSha256, data)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EcdsaP256Sign)->Unit(benchmark::kMicrosecond);

void BM_EcdsaP256Verify(benchmark::State& state) {
  const TBytes digest = PdfHash(haSha256, TBytes{1, 2, 3});
  const TBytes sig = PdfSignWithKey(EcKey(), haSha256, digest);
  for (auto _ : state) benchmark::DoNotOptimize(PdfVerifyWithKey(EcKey().Pub, haSha256, digest, sig));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EcdsaP256Verify)->Unit(benchmark::kMicrosecond);

}  // namespace
