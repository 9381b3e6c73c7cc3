// Signing a 1,000-page file of about 50 MB: opening, the new revision, the byte ranges
// hashed in one pass over the file, and the CMS. Compare the hashing rate with
// `openssl dgst -sha256` on the file written by BM_WriteBenchFile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.Classes.h"

namespace {

constexpr int kPages = 1000;
constexpr size_t kContentBytes = 50000;  // per page: 1,000 pages make about 50 MB

// A classic file whose pages carry large uncompressed content streams (comments, so
// readers skip them cheaply).
const TBytes& FiftyMegabytes() {
  static const TBytes bytes = [] {
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body) {
      offsets.push_back(s.size());
      s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    add("<</Type/Pages/Count " + std::to_string(kPages) + "/Kids[" + kids + "]>>");
    std::string filler;
    uint32_t x = 12345;
    while (filler.size() < kContentBytes) {
      filler += "% ";
      for (int k = 0; k < 76; ++k) {
        x = x * 1103515245 + 12345;
        filler += static_cast<char>('A' + (x >> 16) % 26);
      }
      filler += "\n";
    }
    for (int i = 0; i < kPages; ++i) {
      add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents " + std::to_string(4 + 2 * i) + " 0 R>>");
      const std::string content = filler + "BT /F1 12 Tf 72 712 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
      add("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[24];
    for (size_t off : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", off);
      s += line;
    }
    s += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return TBytes(s.begin(), s.end());
  }();
  return bytes;
}

struct TBenchSigner {
  TpdfPrivateKey Key = PdfGenerateRsaKey(2048);
  std::unique_ptr<TpdfCertificate> Cert =
      PdfCreateCertificate(TpdfCertRequest::Create("Bench Signer"), Key.Pub, nullptr, Key);
  TpdfSigner Signer = TpdfSigner::FromKey(Cert.get(), {}, Key);
};

const TBenchSigner& BenchSigner() {
  static const TBenchSigner s;
  return s;
}

// The whole road at level B-B: open, add the field, save the revision, hash, sign, patch.
void BM_SignFiftyMegabytes(benchmark::State& state) {
  const TBytes& file = FiftyMegabytes();
  const TBenchSigner& s = BenchSigner();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(file);
    TpdfSignOptions o = TpdfSignOptions::Default();
    o.SigningTimeUtc = 46000;
    benchmark::DoNotOptimize(PdfSignDocument(doc.get(), s.Signer, o));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_SignFiftyMegabytes)->Unit(benchmark::kMillisecond);

// The byte ranges alone: placeholder search, ByteRange patch and the one-pass digest.
void BM_PrepareByteRange(benchmark::State& state) {
  // A fresh revision with the placeholders, as signing saves it.
  auto again = TpdfDocument::LoadFromBytes(FiftyMegabytes());
  PdfAddSignatureField(again.get(), 0, TpdfRect(), "Bench");
  TpdfDict* field = nullptr;
  TpdfDict* widget = nullptr;
  PdfGetSignatureField(again.get(), "Bench", field, widget);
  auto sig = std::make_unique<TpdfDict>();
  sig->Put("ByteRange", TpdfArray::FromNumbers({0.0, 1111111111.0, 2222222222.0, 3333333333.0}));
  sig->Put("Contents", std::make_unique<TpdfString>(TBytes(8192, 0), true));
  field->Put("V", again->AddRef(std::move(sig)));
  const TBytes saved = PdfSaveRevision(again.get());
  for (auto _ : state) {
    TBytes copy = saved;  // the preparation takes the bytes over
    benchmark::DoNotOptimize(PdfPrepareByteRange(std::move(copy), 8192, haSha256));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(saved.size()));
}
BENCHMARK(BM_PrepareByteRange)->Unit(benchmark::kMillisecond);

// Writes the file for the comparison: `openssl dgst -sha256 /tmp/zef_sign_bench.pdf`.
void BM_WriteBenchFile(benchmark::State& state) {
  for (auto _ : state) {
    TFileStream f("/tmp/zef_sign_bench.pdf", fmCreate);
    f.WriteBuffer(FiftyMegabytes().data(), static_cast<int64_t>(FiftyMegabytes().size()));
  }
}
BENCHMARK(BM_WriteBenchFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
