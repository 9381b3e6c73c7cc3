// Checking and adopting an 8 MiB signed base-model artefact: Base64, size, SHA-256, ECDSA
// P-256 and JSON checks, then the store. The key and signature come from openssl.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/services/zefPDFApp.Settings.h"
#include "learn/zefLearn.Client.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Hash.h"

namespace {

// Prepares a signed 8 MiB artefact in a temporary folder and times the call that checks and adopts
// it. The constructor writes the text to a file, has openssl create a key pair and sign that file,
// and then fills the artefact's fields from the same bytes. The public key reaches the checking
// code through the test key set, so signature and key belong together. The fixture is a static
// built on first use, before the timing loop, and its destructor shuts learning down before it
// deletes the folder.
struct TFixture {
  std::string Dir;
  TzpLearnShareKeys Keys;
  TJsonValue Artifact;

  TFixture() {
    char tmpl[] = "/tmp/zefLearnShareBenchXXXXXX";
    Dir = mkdtemp(tmpl);
    zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
    // The configuration folder is set before the settings are first fetched, so they come from the
    // temporary folder and not from the user's own.
    ZpSetProgramArgs({"zefPDF", "--config=" + Dir});
    ZpSettings();
    std::string text = "{\"schema\":\"zefEInvoice-calibration/1\",\"version\":\"kalibrierung/1\",\"fill\":\"";
    // The padding leaves room for the two closing characters, which makes the text exactly
    // 8,388,608 bytes, or 8 * 1024 * 1024.
    text += std::string(8388608 - text.size() - 2, 'x') + "\"}";
    WriteAllBytes(Dir + "/a.json", TBytes(text.begin(), text.end()));
    // Joined with &&, so the first failing command ends the chain and its exit code reaches the
    // test below. The signature covers a.json, which holds the same bytes as the data hashed and
    // encoded further down.
    const std::string sh = "cd " + Dir +
                           " && openssl ecparam -name prime256v1 -genkey -noout -out k.pem"
                           " && openssl pkey -in k.pem -pubout -outform DER -out k.der"
                           " && openssl dgst -sha256 -sign k.pem -out a.sig a.json";
    if (std::system(sh.c_str()) != 0) std::abort();
    const TBytes data(text.begin(), text.end());
    Keys = {Base64Encode(ReadAllBytes(Dir + "/k.der")), "bench-base-key-00000001", "", "bench-shrd-key-00000001",
            "zeflearn-shared-delta/1", "zefai"};
    // Passes the address of a member, which stays valid as long as the static fixture lives.
    zef::app::detail::SetLearnShareKeysForTests(&Keys);
    const std::string hex = BytesToHex(PdfHash(haSha256, data));
    Artifact = TJsonValue::Object();
    Artifact.Add("key_id", TJsonValue::String(Keys.BaseKeyId));
    Artifact.Add("signature_algorithm", TJsonValue::String("ecdsa-p256-sha256-der"));
    Artifact.Add("artifact_base64", TJsonValue::String(Base64Encode(data)));
    Artifact.Add("size", TJsonValue::Integer(static_cast<int64_t>(data.size())));
    Artifact.Add("sha256", TJsonValue::String(hex));
    Artifact.Add("signature", TJsonValue::String(Base64Encode(ReadAllBytes(Dir + "/a.sig"))));
    Artifact.Add("feature_version", TJsonValue::String("kalibrierung/1"));
  }
  ~TFixture() {
    ZpLearnShutdown();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TFixture& F() {
  static TFixture f;
  return f;
}

// The first run adopts; every later one passes all checks and is refused as already adopted.
void BM_CheckAndAdopt8MiB(benchmark::State& AState) {
  TFixture& f = F();
  for (auto _ : AState) {
    std::string message;
    ZpLearnApplyBaseModelArtifact("kalibrierung", &f.Artifact, message);
    benchmark::DoNotOptimize(message);
  }
  // Counts the decoded artefact; its Base64 text is a third longer, 11,184,812 characters.
  AState.SetBytesProcessed(AState.iterations() * 8388608);
}
BENCHMARK(BM_CheckAndAdopt8MiB)->Unit(benchmark::kMillisecond);

}  // namespace
