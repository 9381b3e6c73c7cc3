// Validating a 1,000-page file with three signatures and a document security store: the
// byte ranges, digests, CMS signatures, chains and the classification of the revisions
// after the first two signatures. BM_WriteVerifyBenchFile leaves the file in /tmp for a
// side-by-side run of `pdfsig -nocert`.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr int kPages = 1000;

struct TBenchFile {
  TpdfPrivateKey Key = PdfGenerateRsaKey(2048);
  std::unique_ptr<TpdfCertificate> Cert =
      PdfCreateCertificate(TpdfCertRequest::Create("Bench Signer"), Key.Pub, nullptr, Key);
  TBytes File;
  TBenchFile() {
    auto doc = TpdfDocument::Create();
    for (int i = 0; i < kPages; ++i) {
      TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
      const std::string content = "BT /F1 12 Tf 72 712 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
      page->SetContentData(TBytes(content.begin(), content.end()), true);
    }
    File = doc->SaveToBytes();
    const TpdfSigner signer = TpdfSigner::FromKey(Cert.get(), {}, Key);
    for (int k = 0; k < 3; ++k) {
      auto d = TpdfDocument::LoadFromBytes(File);
      File = PdfSignDocument(d.get(), signer, TpdfSignOptions::Default());
    }
    auto d = TpdfDocument::LoadFromBytes(File);
    File = PdfAddLtv(d.get(), nullptr, nullptr);
  }
};

const TBenchFile& Bench() {
  static const TBenchFile f;
  return f;
}

void BM_VerifyThousandPagesThreeSignatures(benchmark::State& state) {
  const TBenchFile& f = Bench();
  TpdfCertificateList trusted;
  trusted.AddUnique(f.Cert.get());
  TpdfVerifyOptions o;
  o.Trusted = &trusted;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(f.File);
    const auto infos = PdfVerifySignatures(doc.get(), o);
    if (infos.size() != 3 || infos[0].Validity != svValid) state.SkipWithError("unexpected verdict");
    benchmark::DoNotOptimize(infos);
  }
}
BENCHMARK(BM_VerifyThousandPagesThreeSignatures)->Unit(benchmark::kMillisecond);

void BM_WriteVerifyBenchFile(benchmark::State& state) {
  for (auto _ : state) WriteAllBytes("/tmp/zef_sigverify_bench.pdf", Bench().File);
}
BENCHMARK(BM_WriteVerifyBenchFile)->Iterations(1);

}  // namespace
