// Invoice signatures: canonicalising a generated 20 MB invoice beside xmllint --c14n, and
// signing and checking a 10 MB invoice with RSA-2048.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "einvoice/sign/zefEInvoice.Sign.h"

namespace {

// Measures canonicalising, signing and verifying generated UBL invoices, with xmllint as the
// yardstick for canonicalisation. MakeUbl produces the input for every benchmark here; Ubl20 keeps
// one 20 MB copy for the canonicalisation runs, while the signing runs build their own 10 MB text.
// TBenchSigner supplies a throwaway key with a matching certificate. Input, keys and, for
// verification, the signed document are prepared before the timed loops.
std::string MakeUbl(size_t ATargetBytes) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
      "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
      "  <cbc:ID>R-1</cbc:ID>\n";
  // The size is tested before each line is added, so the result passes the target by at most one
  // line plus the closing tag.
  for (int i = 1; x.size() < ATargetBytes; ++i) {
    const std::string n = std::to_string(i);
    x += "  <cac:InvoiceLine>\n    <cbc:ID>" + n + "</cbc:ID>\n    <cbc:InvoicedQuantity unitCode=\"H87\">3</cbc:InvoicedQuantity>\n"
         "    <cbc:LineExtensionAmount currencyID=\"EUR\">29.97</cbc:LineExtensionAmount>\n"
         "    <cac:Item><cbc:Name>Schraube M8 &amp; Mutter, Pos. " + n + "</cbc:Name></cac:Item>\n"
         "    <cac:Price><cbc:PriceAmount currencyID=\"EUR\">9.99</cbc:PriceAmount></cac:Price>\n  </cac:InvoiceLine>\n";
  }
  return x + "</Invoice>\n";
}

// Built on first use and then shared: 20u << 20 is 20,971,520 bytes as the target.
const std::string& Ubl20() {
  static const std::string x = MakeUbl(20u << 20);
  return x;
}

// Member order matters: Cert is initialised from Key, so Key must be declared first. The
// certificate is signed with its own key.
struct TBenchSigner {
  TpdfPrivateKey Key = PdfGenerateRsaKey(2048);
  std::unique_ptr<TpdfCertificate> Cert =
      PdfCreateCertificate(TpdfCertRequest::Create("Bench Signer"), Key.Pub, nullptr, Key);
  // The signer borrows the certificate by raw pointer, so this object must outlive it; the
  // benchmarks hold it in a static. The lambda carries its own copy of the key and does not refer
  // back to this object.
  TpdfSigner Signer() const {
    TpdfSigner s;
    s.Certificate = Cert.get();
    const TpdfPrivateKey k = Key;
    s.Sign = [k](TpdfHashAlg AAlg, const TBytes& ADigest) { return PdfSignWithKey(k, AAlg, ADigest); };
    return s;
  }
};

// Parses once outside the loop, so only canonicalisation is timed.
void BM_Canonicalise20MB(benchmark::State& state) {
  auto doc = CParse(Ubl20());
  for (auto _ : state) benchmark::DoNotOptimize(CCanonBytes(*doc, ecInclusiveComments, nullptr, nullptr, {}));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Ubl20().size()));
}
BENCHMARK(BM_Canonicalise20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Parses in every round as well; the gap to BM_Canonicalise20MB is roughly the cost of parsing and
// freeing the document.
void BM_ParseAndCanonicalise20MB(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = CParse(Ubl20());
    benchmark::DoNotOptimize(CCanonBytes(*doc, ecInclusiveComments, nullptr, nullptr, {}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Ubl20().size()));
}
BENCHMARK(BM_ParseAndCanonicalise20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XmllintC14n20MB(benchmark::State& state) {
  char path[] = "/tmp/zef-sign-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return state.SkipWithError("no temporary file");
  (void)!write(fd, Ubl20().data(), Ubl20().size());
  close(fd);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system((std::string("xmllint --c14n '") + path + "' > /dev/null").c_str());
    // The work happens in a child process, whose CPU time the library does not count for this one.
    // Wall time is therefore passed in by hand, which UseManualTime below requires; it includes
    // starting the shell and xmllint.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) state.SkipWithError("xmllint failed or is missing");
  }
  unlink(path);
}
BENCHMARK(BM_XmllintC14n20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SignXml10MB(benchmark::State& state) {
  static const TBenchSigner signer;
  const std::string x = MakeUbl(10u << 20);
  const TBytes bytes(x.begin(), x.end());
  for (auto _ : state) benchmark::DoNotOptimize(EiSignXml(bytes, signer.Signer(), TeiXadesOptions::Bes()));
  // Counts the unsigned text, as BM_VerifyXml10MB does, so the two rates share one base.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_SignXml10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VerifyXml10MB(benchmark::State& state) {
  static const TBenchSigner signer;
  const std::string x = MakeUbl(10u << 20);
  const TBytes signedDoc = EiSignXml(TBytes(x.begin(), x.end()), signer.Signer(), TeiXadesOptions::Bes());
  for (auto _ : state) {
    const TeiSignatureCheck c = EiVerifyXmlSignature(signedDoc);
    // Without this check a verification that gave up early would show up as a fast one.
    if (!c.Valid) state.SkipWithError("signature did not verify");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_VerifyXml10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
