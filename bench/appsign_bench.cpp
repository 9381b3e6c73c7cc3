// Verifying a signed 50 MB file the way the status bar and "--signaturen" do (opening the
// application document, offline verification), beside `pdfsig` on the same file; the
// counter "pdfsig_cpu_s" is pdfsig's CPU time for one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Random.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// A one-page PDF with a 50 MiB image is written by hand, signed once through the application
// document and saved under a temporary name that carries the process id. Big() builds this on its
// first call and keeps it until the program ends, when the destructor deletes the file. Key
// generation and signing are thus done before the timed loop, while each round reads the file
// again, opens it in a new document and verifies it.
struct TBigSigned {
  TpdfPrivateKey Key = PdfGenerateRsaKey(2048);
  // Members are initialised in declaration order, and this initialiser reads Key, so Key has to
  // stay declared above Cert.
  std::unique_ptr<TpdfCertificate> Cert =
      PdfCreateCertificate(TpdfCertRequest::Create("Bench Signer"), Key.Pub, nullptr, Key);
  TBytes File;
  std::string Path = "/tmp/zef_appsign_bench_" + std::to_string(getpid()) + ".pdf";
  TBigSigned() {
    // One incompressible 50 MB image: the digest over the signed ranges dominates.
    const TBytes noise = PdfRandomBytes(50 << 20);
    std::string head = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                       "/ColorSpace /DeviceGray /Length " + std::to_string(noise.size()) + " >>\nstream\n";
    TBytes pdf;
    auto add = [&pdf](const std::string& s) { pdf.insert(pdf.end(), s.begin(), s.end()); };
    std::vector<size_t> offsets;
    add("%PDF-1.7\n");
    // Each offset is taken just before its object is appended, so offsets[i] belongs to object i +
    // 1. The first is 9, the length of the header line.
    offsets.push_back(pdf.size());
    add("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    offsets.push_back(pdf.size());
    add("2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n");
    offsets.push_back(pdf.size());
    add("3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /B 4 0 R >> >> >> "
        "endobj\n");
    offsets.push_back(pdf.size());
    add("4 0 obj " + head);
    pdf.insert(pdf.end(), noise.begin(), noise.end());
    add("\nendstream endobj\n");
    const size_t xref = pdf.size();
    add("xref\n0 5\n0000000000 65535 f \n");
    for (size_t o : offsets) {
      // A cross-reference entry is exactly 20 bytes, so the offset is padded to ten digits: 9
      // becomes 0000000009.
      std::string n = std::to_string(o);
      add(std::string(10 - n.size(), '0') + n + " 00000 n \n");
    }
    add("trailer << /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    TzpDocument d;
    d.LoadPdf("big.pdf", std::move(pdf), "");
    File = ZpSignDocument(d, TpdfSigner::FromKey(Cert.get(), {}, Key), TpdfSignOptions::Default());
    WriteAllBytes(Path, File);
  }
  ~TBigSigned() { unlink(Path.c_str()); }
};

const TBigSigned& Big() {
  static const TBigSigned f;
  return f;
}

void BM_VerifySigned50MB(benchmark::State& state) {
  const TBigSigned& f = Big();
  for (auto _ : state) {
    TzpDocument d;
    d.LoadPdf(f.Path, ReadAllBytes(f.Path), "");
    const auto infos = ZpVerifySignatures(d, false);
    // Without this check a verification that stops early would be reported as a fast one.
    if (infos.size() != 1 || !infos[0].DigestValid) state.SkipWithError("unexpected verdict");
    benchmark::DoNotOptimize(infos);
  }
  state.counters["pdfsig_cpu_s"] = ToolCpuSeconds({"pdfsig", f.Path});
}
BENCHMARK(BM_VerifySigned50MB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
