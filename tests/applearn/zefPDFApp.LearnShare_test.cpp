// Learning data exchange against a fake learning service over HTTPS on the loopback: artefact
// checks, fetching base and shared models, the retry for older services, sharing with and
// without consent, hostile answers and the background threads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/cli/zefPDFApp.Cli.h"
#include "app/services/zefPDFApp.Settings.h"
#include "learn/zefLearn.Client.h"
#include "learn/zefLearn.Model.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

using namespace zef::app::detail;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;
using zef::test::ReadText;

namespace {

// Hands out the process-wide settings. The first call points --config at a temporary folder that
// lives until the program ends, so no test reads or writes the configuration of the user who runs
// it.
TzpSettings& Settings() {
  static TTempDir dir;
  // A static initialiser runs once. ZpSettings() is called while --config is in force, and the
  // plain arguments are put back afterwards so later code does not see the option.
  static bool once = [] {
    ZpSetProgramArgs({"zefPDF", "--config=" + dir.Path()});
    ZpSettings();
    ZpSetProgramArgs({"zefPDF"});
    return true;
  }();
  (void)once;
  return ZpSettings();
}

// Trains a throwaway model in a temporary store and returns its JSON. With four steps seed:0 is
// taught as b, seed:1 as a, seed:2 as b and seed:0 again as a. Another step count gives other
// weights under the same version, which the delta test needs.
std::string SeedJson(const std::string& AVersion, int32_t ASteps = 4, const std::string& AName = "seed") {
  TTempDir dir;
  TzlRemoteStore store(dir.File("seed.learn"), "", "");
  auto m = store.NewModel(AName, 4096, 0);
  // The model is wanted only as JSON. Its store and folder vanish when the function returns.
  m->FAutoSave = false;
  for (int32_t i = 0; i < ASteps; ++i) m->Learn({{"seed:" + std::to_string(i % 3), 1}}, i % 2 ? "a" : "b", 1, "");
  m->SetVersion(AVersion);
  // The library's models carry no name of their own: the learner's name goes in here.
  std::string json = m->ToJson();
  // The search text is eight characters long, so at + 8 is the first character of the value and
  // the next quote ends it. Without such a member the JSON is returned unchanged.
  const size_t at = json.find("\"name\":\"");
  if (at != std::string::npos) {
    const size_t end = json.find('"', at + 8);
    json.replace(at + 8, end - at - 8, AName);
  }
  return json;
}

// The signing key, its SubjectPublicKeyInfo and the service's TLS certificates, made once.
struct TKeys {
  // Sign() reads the private key from this folder again and again, so the folder has to live as
  // long as the keys do.
  TTempDir Dir;
  std::string Pem, Spki, Ca, Cert, Key, Error;
  TzpLearnShareKeys Table;
  TKeys() {
    // A constructor cannot use ASSERT, so failures are gathered in Error and SetUp stops the test
    // when it is not empty.
    Pem = Dir.File("sign.pem");
    auto r = RunProgram({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", Pem});
    if (r.ExitCode != 0) Error = r.Output;
    r = RunProgram({"openssl", "pkey", "-in", Pem, "-pubout", "-outform", "DER", "-out", Dir.File("spki.der")});
    if (r.ExitCode != 0) Error += r.Output;
    Spki = Base64Encode(ReadAllBytes(Dir.File("spki.der")));
    Error += zef::test::MakeTestTlsCertificates(Dir.Path(), "lernen.zefpdf.test", Ca, Cert, Key);
    // Base and shared models share one public key and differ only in their key id. An artefact
    // under the wrong id therefore carries a signature that would verify, and only the id check
    // can refuse it.
    Table = {Spki, "test-base-key-0000000001", Spki, "test-shared-key-00000001", "zeflearn-shared-delta/1", "zefai"};
    // Both literals have 24 characters and are cut to 23, the length of the id that the built-in
    // table uses further down. The cut ids still differ from each other.
    Table.BaseKeyId.resize(23);
    Table.SharedKeyId.resize(23);
  }
};

// The keys are made on first use, not at program start, so SetUp can ask for openssl before
// anything tries to run it.
TKeys& K() {
  static TKeys k;
  return k;
}

// openssl's DER signature over SHA-256 of the bytes, in Base64.
std::string Sign(const std::string& AData) {
  // Each call overwrites the same two files, so calls must follow one another and not run on
  // several threads.
  const std::string file = K().Dir.File("data.bin"), sig = K().Dir.File("data.sig");
  WriteAllBytes(file, zef::test::ToBytes(AData));
  auto r = RunProgram({"openssl", "dgst", "-sha256", "-sign", K().Pem, "-out", sig, file});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return Base64Encode(ReadAllBytes(sig));
}

// An answer's artefact with values that can be spoilt one at a time. Whatever a test leaves unset
// is worked out from Data in Json(), so a single assignment yields one wrong member while the rest
// stays consistent.
struct TArtifact {
  std::string KeyId, Algorithm = "ECDSA-P256-SHA256-DER", Data, Sha, Signature, FeatureVersion;
  // Any negative size means "take it from Data"; zero and above are sent as they stand.
  int64_t Size = -1;
  std::string Base64;  // empty: the data's
  std::string Json() const {
    TJsonValue a = TJsonValue::Object();
    a.Add("key_id", TJsonValue::String(KeyId));
    a.Add("signature_algorithm", TJsonValue::String(Algorithm));
    a.Add("artifact_base64", TJsonValue::String(Base64.empty() ? Base64Encode(zef::test::ToBytes(Data)) : Base64));
    a.Add("size", TJsonValue::Integer(Size >= 0 ? Size : static_cast<int64_t>(Data.size())));
    a.Add("sha256", TJsonValue::String(Sha.empty() ? BytesToHex(PdfHash(haSha256, zef::test::ToBytes(Data))) : Sha));
    // The derived signature starts openssl on every call. A test that sends the same artefact
    // repeatedly should keep the JSON text.
    a.Add("signature", TJsonValue::String(Signature.empty() ? Sign(Data) : Signature));
    // An empty value leaves the member out altogether. Shared models rely on this, as they carry
    // their feature version inside Data.
    if (!FeatureVersion.empty()) a.Add("feature_version", TJsonValue::String(FeatureVersion));
    return JsonToString(a);
  }
};

// Runs the client against a local TLS server. Answer() writes the file the server takes its
// replies from, the server logs each request to FLog, and Jq() reads that log back. A test sets
// the answers first, calls the client and then looks at both the returned line and the log.
class LearnShare : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("openssl", "python3", "jq");
    ASSERT_EQ(K().Error, "");
    zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
    TzpSettings& s = Settings();
    // Fresh folders for each test keep an earlier store or installation identifier from being
    // picked up.
    s.FDir = FDir.File("config");
    s.FDataDir = FDir.File("data");
    s.SetString("lernen.aktiv", "1");
    // The settings object outlives the fixture, so consent, counters and time stamps from an
    // earlier test have to be cleared by hand.
    s.SetString("lernen.teilen", "");
    s.SetString("lernen.teilen.belege", "");
    s.SetString("lernen.teilen.zuletzt", "");
    s.SetString("lernen.abholen.zuletzt", "");
    s.SetString("lernen.dienst", "https://lernen.zefpdf.test/dienst/");
    FSeeds["LERN_PARTEIEN"] = SeedJson("parteien/seed");
    FSeeds["LERN_FELDER"] = SeedJson("felder/seed");
    // The function holds this fixture's pointer and looks into FSeeds at call time. TearDown has
    // to remove it before the fixture is destroyed. A name without an entry yields an empty text,
    // meaning no seed.
    SetLearnSeedsForTests([this](const std::string& AName) {
      auto it = FSeeds.find(AName);
      return it == FSeeds.end() ? std::string() : it->second;
    });
    // The restarts come after folders and seeds are set, so that the next use of a learner starts
    // from these and not from the previous test's state.
    LearnRestartForTests();
    LearnShareRestartForTests();
    SetLearnShareKeysForTests(&K().Table);
    FLog = FDir.File("requests.log");
    FAnswers = FDir.File("answers.json");
    // Log and answers exist before the server starts, and an empty log lets Jq() work even if no
    // request ever arrives.
    WriteText(FLog, "");
    Answer("{}");
    FServer = std::make_unique<zef::test::TLoopbackServer>(std::vector<std::string>{
        "/usr/bin/python3", ZEF_SOURCE_DIR "/tests/app/learn_server.py", K().Cert, K().Key, FLog, FAnswers});
    ASSERT_FALSE(FServer->Port().empty()) << "server did not start";
    SetLearnShareTransportForTests(K().Ca, "lernen.zefpdf.test:443:127.0.0.1:" + FServer->Port());
  }
  // Stops the work first, then runs the calls still queued for the main thread, and restarts once
  // more so that nothing those calls touched reaches the next test. The server goes last, when
  // nobody is left to talk to it.
  void TearDown() override {
    LearnShareRestartForTests();
    while (TThread::CheckSynchronize()) {
    }
    LearnRestartForTests();
    LearnShareRestartForTests();
    SetLearnShareKeysForTests(nullptr);
    SetLearnShareTransportForTests("", "");
    // The delays hold for the whole process. Left at the zero values of the thread test, they
    // would let background runs start at once in later tests.
    SetLearnShareDelaysForTests(std::chrono::milliseconds(60000), std::chrono::milliseconds(3600000),
                                std::chrono::milliseconds(5000));
    SetLearnSeedsForTests(nullptr);
    Settings().SetString("lernen.dienst", "");
    FServer.reset();
  }
  // Replaces the answers while the server keeps running, so one test can play through many
  // replies.
  void Answer(const std::string& AJson) { WriteText(FAnswers, AJson); }
  // jq over all logged requests as one array.
  std::string Jq(const std::string& AFilter) {
    // The -s option gathers the logged requests into one array. An empty log becomes an empty
    // array, so a filter that counts gives 0 and does not fail.
    auto r = RunProgram({"jq", "-s", "-c", AFilter, FLog});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return Trim(r.Output);
  }
  // Wraps an artefact as the only reply of a path. With {} and version 2 it gives
  // [{"body":{"version":2,"available":true,"artifact":{}}}]; the caller adds the path in front.
  static std::string Available(const std::string& AArtifact, int32_t AVersion = 1) {
    return "[{\"body\":{\"version\":" + std::to_string(AVersion) + ",\"available\":true,\"artifact\":" + AArtifact +
           "}}]";
  }
  // A base model that should pass each check: the version stands both in the artefact and in the
  // model's own JSON, and the remaining values follow from Data.
  TArtifact Base(const std::string& AVersion, const std::string& AName = "parteien") {
    TArtifact a;
    a.KeyId = K().Table.BaseKeyId;
    a.FeatureVersion = AVersion;
    a.Data = SeedJson(AVersion, 4, AName);
    return a;
  }

  // Members are destroyed in reverse order, so the folder outlasts the server that reads and
  // writes in it.
  TTempDir FDir;
  std::map<std::string, std::string> FSeeds;
  std::string FLog, FAnswers;
  std::unique_ptr<zef::test::TLoopbackServer> FServer;
};

// Covers the three states in which no request may leave the program: no address, an address
// without TLS, and learning switched off. The empty log at the end of the address checks is the
// proof.
TEST_F(LearnShare, WithoutServiceBothCommandsReportAndSendNothing) {
  Settings().SetString("lernen.dienst", "");
  for (const char* command : {"--lerndaten-abholen", "--lerndaten-teilen"}) {
    // A missing service is reported in text and does not make the command fail, hence exit code 0.
    ASSERT_TRUE(ZpRunCli({"zefPDF", command}));
    EXPECT_EQ(ZpCliExitCode(), 0) << command;
  }
  const std::string report = ZpLearnFetchShared();
  EXPECT_NE(report.find("parteien: Grundmodell-Abfrage fehlgeschlagen (kein Lerndatendienst eingerichtet"),
            std::string::npos)
      << report;
  EXPECT_EQ(ZpLearnShareRun(), "Der Lerndatendienst ist nicht erreichbar (kein Lerndatendienst eingerichtet "
                               "(Einstellung „lernen.dienst“)).\n");
  Settings().SetString("lernen.dienst", "http://lernen.zefpdf.test");
  EXPECT_NE(ZpLearnFetchBaseModel("felder").find("https://"), std::string::npos);
  EXPECT_EQ(ReadText(FLog), "");
  // The unusable http address is still set here. Getting the "ausgeschaltet" line shows that the
  // switch is looked at before the address.
  Settings().SetString("lernen.aktiv", "0");
  EXPECT_EQ(ZpLearnFetchBaseModels(), "Lernen ist ausgeschaltet – nichts abgeholt.\n");
  EXPECT_EQ(ZpLearnFetchShared(), "Lernen ist ausgeschaltet – nichts abgeholt.\n");
}

// Each spoilt artefact must give exactly its line and leave nothing behind, then good ones are
// adopted in sequence. The lines also show which check answers first when several would fail.
TEST_F(LearnShare, BaseArtefactsPassEveryCheckOrAreRefusedWithTheirLine) {
  TArtifact huge = Base("parteien/zefai-1");
  // One byte more than 8 * 1024 * 1024. Digest and signature are wrong too, yet the size line is
  // expected, so the size has to be checked before them. Setting both by hand also spares hashing
  // and signing the large text.
  huge.Data.assign(8388609, ' ');
  huge.Sha = std::string(64, '0');
  huge.Signature = "AAAAAAAAAAA=";
  TArtifact longSig = Base("parteien/zefai-1");
  // A DER signature for P-256 has at most 72 bytes: two for the sequence and up to 35 for each of
  // its two numbers. 81 bytes cannot be one and must be refused like any bad signature.
  longSig.Signature = Base64Encode(TBytes(81, 0x30));
  TArtifact foreign = Base("parteien/zefai-1");
  foreign.KeyId = K().Table.SharedKeyId;
  // Only the version names another learner; the model's name inside the JSON is still parteien.
  // The refusal therefore rests on the part before the slash.
  TArtifact otherModel = Base("felder/zefai-1");
  TArtifact badSha = Base("parteien/zefai-1");
  badSha.Sha = std::string(64, 'a');
  TArtifact badSize = Base("parteien/zefai-1");
  badSize.Size = 3;
  TArtifact notJson = Base("parteien/zefai-1");
  // Changing Data is enough, because size, digest and signature are worked out later in Json().
  // All three fit, so only the JSON parser can refuse it.
  notJson.Data = "kein JSON";
  notJson.FeatureVersion = "parteien/zefai-1";
  TArtifact wrongSigner = Base("parteien/zefai-1");
  // A genuine signature by the right key, but over other bytes.
  wrongSigner.Signature = Sign("etwas anderes");
  TArtifact badBase64 = Base("parteien/zefai-1");
  badBase64.Base64 = "@@@@";
  TArtifact algorithm = Base("parteien/zefai-1");
  algorithm.Algorithm = "rsa-sha256";
  struct TCase {
    const char* What;
    TArtifact Artifact;
    std::string Line;
  } cases[] = {
      {"over 8 MiB", huge, "parteien: Größe passt nicht"},
      {"81-byte signature", longSig, "parteien: Signatur ungültig"},
      {"foreign key id", foreign, "parteien: unbekannter Signaturschlüssel"},
      {"other algorithm", algorithm, "parteien: unbekannter Signaturschlüssel"},
      {"felder/ for parteien", otherModel, "parteien: Kennung passt nicht zur Datei"},
      {"digest", badSha, "parteien: SHA-256 passt nicht"},
      {"size", badSize, "parteien: Größe passt nicht"},
      {"no JSON", notJson, "parteien: Artefakt ist kein JSON"},
      {"other signer", wrongSigner, "parteien: Signatur ungültig"},
      {"invalid Base64", badBase64, "parteien: Artefakt nicht lesbar"},
  };
  for (const TCase& c : cases) {
    Answer("{\"/v1/base-model\":" + Available(c.Artifact.Json()) + "}");
    EXPECT_EQ(ZpLearnFetchBaseModel("parteien"), c.Line) << c.What;
  }
  // None of the refused artefacts may have been recorded as adopted.
  EXPECT_EQ(ZpLearnZefAiVersion("parteien"), "");

  // Adopted with its digest in capitals; the same again, and an older one after a newer, not.
  TArtifact first = Base("parteien/zefai-1");
  first.Sha = UpperCase(BytesToHex(PdfHash(haSha256, zef::test::ToBytes(first.Data))));
  // Kept as text, so the very same artefact can be offered again and later once more after a newer
  // one.
  const std::string firstJson = first.Json();
  Answer("{\"/v1/base-model\":" + Available(firstJson) + "}");
  EXPECT_EQ(ZpLearnFetchBaseModel("parteien"), "parteien: Grundmodell parteien/zefai-1 von zefAI übernommen");
  EXPECT_EQ(ZpLearnFetchBaseModel("parteien"), "parteien: Grundmodell parteien/zefai-1 ist bereits übernommen");
  Answer("{\"/v1/base-model\":" + Available(Base("parteien/zefai-2").Json()) + "}");
  EXPECT_EQ(ZpLearnFetchBaseModel("parteien"), "parteien: Grundmodell parteien/zefai-2 von zefAI übernommen");
  Answer("{\"/v1/base-model\":" + Available(firstJson) + "}");
  EXPECT_EQ(ZpLearnFetchBaseModel("parteien"),
            "parteien: Grundmodell parteien/zefai-1 wurde früher schon übernommen und wird nicht erneut übernommen");
  EXPECT_EQ(ZpLearnZefAiVersion("parteien"), "parteien/zefai-2");
  // What the second request told the service it holds.
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/base-model\")][-1].body | [.have_feature_version, (.have_sha256 | length)]"),
            "[\"parteien/zefai-2\",64]");

  // The built-in table holds no real keys: a correctly signed artefact is not adopted.
  SetLearnShareKeysForTests(nullptr);
  TArtifact unset = Base("parteien/zefai-3");
  // This id has to exist in the built-in table. With an unknown one the line would speak of an
  // unknown key, and the signature check would never be reached.
  unset.KeyId = "zefai-base-unset-000000";
  Answer("{\"/v1/base-model\":" + Available(unset.Json()) + "}");
  EXPECT_EQ(ZpLearnFetchBaseModel("parteien"), "parteien: Signatur ungültig");
}

// Plays the service's part: a delta is built from two local models, packed as a shared model and
// adopted. The cases after it run against the state this adoption leaves.
TEST_F(LearnShare, SharedModelMadeByBuildDeltaIsAdoptedAndLaterOnesChecked) {
  const std::string builtin = ZpLearnBuiltinJson("parteien");
  ASSERT_FALSE(builtin.empty());
  const std::string id = ZpLearnBuiltinId("parteien");
  std::string indices, values;
  int32_t count = 0;
  double norm = 0;
  // Both models carry the same id but were trained for 4 and 12 steps, so their weights differ and
  // the delta is not empty. The count comes back in the adoption line below.
  ASSERT_TRUE(ZlBuildDelta(builtin, SeedJson(id, 12), 262144, indices, values, count, norm, 9.9));
  // Each artefact carries the same delta, so only version, base version and feature version decide
  // the outcome. The version goes into the signed data and into the reply around it, keeping the
  // two in agreement.
  const auto shared = [&](int32_t AVersion, int32_t ABase, const std::string& AFeature) {
    TArtifact a;
    a.KeyId = K().Table.SharedKeyId;
    a.Data = "{\"schema\":\"zeflearn-shared-delta/1\",\"encoding\":\"sparse-f16-base64\",\"model\":\"parteien\","
             "\"feature_version\":\"" + AFeature + "\",\"version\":" + std::to_string(AVersion) +
             ",\"base_version\":" + std::to_string(ABase) + ",\"indices\":\"" + indices + "\",\"values\":\"" + values +
             "\",\"contributors\":17}";
    return "{\"/v1/model\":" + Available(a.Json(), AVersion) + "}";
  };
  // Base version 0 means that the delta builds on the built-in model, with no shared model adopted
  // before.
  Answer(shared(2, 0, id));
  EXPECT_EQ(ZpLearnFetchSharedModel("parteien"),
            "parteien: Gesamtmodell Version 2 übernommen (" + std::to_string(count) + " Gewichte, 17 Rechner)");
  EXPECT_EQ(ZpLearnSharedVersion("parteien"), 2);
  EXPECT_NE(ZpLearnBaseJson("parteien").find(id + "+zefai/2"), std::string::npos);
  struct TCase {
    std::string Answer, Line;
  } cases[] = {
      {shared(2, 0, id), "parteien: Version 2 ist bereits übernommen"},
      {shared(4, 3, id), "parteien: baut auf Version 3 auf, übernommen ist 2"},
      {shared(4, 2, "parteien/anders"), "parteien: gehört zu einem anderen Grundmodell (parteien/anders)"},
  };
  // Version 2 is in force throughout. Version 4 built on 3 fails because 3 is not 2; version 4
  // built on 2 gets past that and fails on the foreign base model. No case may move the adopted
  // version.
  for (const TCase& c : cases) {
    Answer(c.Answer);
    EXPECT_EQ(ZpLearnFetchSharedModel("parteien"), c.Line);
  }
  EXPECT_EQ(ZpLearnSharedVersion("parteien"), 2);
}

TEST_F(LearnShare, OlderServiceIsAskedAgainWithoutOptionalMembers) {
  // The first reply is given only to requests without feature_version; others fall through to the
  // 400. That imitates a service which rejects members it does not know.
  Answer(R"({"/v1/model":[{"if_lacks":"feature_version","body":{"version":0}},
              {"status":400,"body":{"error":"client.invalid_request","message":"unbekanntes Feld"}}],
             "/v1/base-model":[{"body":{"version":1,"available":false,"feature_version":"x/1"}}]})");
  const std::string report = ZpLearnFetchShared();
  // Four base models come first, then two shared ones. The remark on the older service appears
  // once, although both shared models needed the second request.
  EXPECT_EQ(report,
            "parteien: Grundmodell x/1 ist aktuell\nfelder: Grundmodell x/1 ist aktuell\n"
            "spalten: Grundmodell x/1 ist aktuell\nkalibrierung: Grundmodell x/1 ist aktuell\n"
            "parteien: noch kein Gesamtmodell veröffentlicht\nfelder: noch kein Gesamtmodell veröffentlicht\n"
            "Der Lerndatendienst läuft in einer älteren Version und wurde ohne die optionalen Angaben gefragt.\n");
  // Two requests for each of the two models: first with the member, then without it. The refusal
  // of the first model does not shorten the attempt for the second.
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/model\") | .body | has(\"feature_version\")]"),
            "[true,false,true,false]");
  EXPECT_EQ(Jq("[.[] | .body.product] | unique"), "[\"zefpdf\"]");
  // A fetch notes its time even when it brought nothing new, so the next one is not due yet.
  EXPECT_FALSE(Settings().GetString("lernen.abholen.zuletzt", "").empty());
  EXPECT_FALSE(ZpLearnFetchDue());

  // Other failures are not retried; the status code heads the error.
  Answer(R"({"/v1/model":[{"status":503,"body":{"error":"server.busy","message":"später"}}]})");
  EXPECT_EQ(ZpLearnFetchSharedModel("felder"), "felder: Abfrage fehlgeschlagen (server.busy: später)");

  // Outside ASCII goes as \u escapes.
  TJsonValue body = TJsonValue::Object();
  body.Add("text", TJsonValue::String("Prüfung"));
  TJsonValue response;
  std::string error;
  ZpLearnRequest("model", std::move(body), response, error);
  EXPECT_EQ(Jq(".[-1].raw"), "\"{\\\"text\\\":\\\"Pr\\\\u00fcfung\\\"}\"");
}

TEST_F(LearnShare, HostileAnswersBecomeFailureLines) {
  // The nesting stands inside a string in the answers file, so the file itself stays flat. Only
  // the client meets 200000 brackets.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct TCase {
    const char* What;
    std::string Answers;
    std::string Start;
  } cases[] = {
      {"100 MB", R"({"/v1/model":[{"huge":104857600}]})", "felder: Abfrage fehlgeschlagen ("},
      {"deep", "{\"/v1/model\":[{\"body\":\"" + deep + "\"}]}", "felder: noch kein Gesamtmodell veröffentlicht"},
      {"to http", R"({"/v1/model":[{"redirect":"http://lernen.zefpdf.test/v1/model"}]})",
       "felder: Abfrage fehlgeschlagen (Weiterleitung nicht erlaubt: http://"},
  };
  for (const TCase& c : cases) {
    Answer(c.Answers);
    const std::string line = ZpLearnFetchSharedModel("felder");
    // Searching backwards from position 0 finds the text only at the very start. The rest of the
    // line is left open, as the reason for breaking off the 100 MB answer is not fixed here.
    EXPECT_EQ(line.rfind(c.Start, 0), 0u) << c.What << ": " << line;
  }
}

// Runs the same data through sharing twice, without and with consent, and compares what reached
// the service each time.
TEST_F(LearnShare, SharingSendsOnlyAfterConsent) {
  ZpLearner("parteien")->Learn({{"neu:1", 1}}, "a", 2, "test");
  // Together with the line above this makes four examples, the 4 that the contribution later
  // reports as its samples.
  for (int i = 0; i < 3; ++i) ZpLearner("parteien")->Learn({{"neu:2", 1}}, "b", 2, "test");
  auto storage = ZpTemplateStorage();
  ASSERT_NE(storage, nullptr);
  // More templates than one run sends: of these 150, exactly 100 are expected in the request. Each
  // gets its own number, DE100000000 up to DE100000149, so no two are alike.
  for (int i = 0; i < 150; ++i) {
    const std::string key = Format("t%03d", {i});
    storage->Write(key, "{\"id\":\"" + key + "\",\"name\":\"Lieferant\",\"markers\":[{\"kind\":0,\"value\":\"DE" +
                            std::to_string(100000000 + i) + "\"}]}");
  }
  Answer(R"({"/v1/status":[{"body":{"accepting":true,"templates_version":3,
               "models":[{"name":"PARTEIEN","current_version":2}]}}],
             "/v1/contributions":[{"body":{"contribution_status":"angenommen"}}],
             "/v1/templates":[{"body":{}}],
             "/v1/model":[{"body":{"version":0}}],
             "/v1/base-model":[{"body":{"version":0}}]})");
  // A marker for the counter: the run without consent has to leave it at 12, and the successful
  // one sets it to 0.
  Settings().SetString("lernen.teilen.belege", "12");
  // Off by default: status with opt_in false, fetch and status lines, nothing contributed.
  std::string report = ZpLearnShareRun();
  EXPECT_NE(report.find("Teilnahme: aus, Dienst nimmt Beiträge an: True, Vorlagenstand: 3\n"
                        "Teilen ist ausgeschaltet"),
            std::string::npos)
      << report;
  EXPECT_EQ(Jq("[.[] | .path] | map(select(. == \"/v1/contributions\" or . == \"/v1/templates\")) | length"), "0");
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/status\") | .body.opt_in]"), "[false]");
  EXPECT_EQ(Settings().GetString("lernen.teilen.belege", ""), "12");

  ZpSetLearnShare(true);
  // Giving consent reports to the service in the background. The restart waits for that, otherwise
  // the log could be read before the second status request is in it.
  LearnShareRestartForTests();  // the consent report has gone out
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/status\") | .body.opt_in]"), "[false,true]");
  report = ZpLearnShareRun();
  EXPECT_NE(report.find("felder: keine bestätigten Beispiele – nichts zu teilen\nVorlagen: 100 geteilt – ok\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Gewichte geteilt (Norm "), std::string::npos) << report;
  // The last two entries check form only: an id of 36 characters and a norm with at most four
  // decimals. A norm without a fraction counts as an empty one and passes.
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/contributions\") | .body | [.model, .samples, .confirmed_documents, "
               ".base_version, .schema, (.contribution_id | length), (.delta.l2_norm | tostring | split(\".\")[1] // \"\" | length <= 4)]]"),
            "[[\"parteien\",4,4,0,\"zeflearn-delta/1\",36,true]]");
  EXPECT_EQ(Jq("[.[] | select(.path == \"/v1/templates\") | .body.templates | length]"), "[100]");
  EXPECT_EQ(Settings().GetString("lernen.teilen.belege", ""), "0");
  EXPECT_TRUE(ZpLearnShareStatus().rfind("zuletzt geteilt: ", 0) == 0) << ZpLearnShareStatus();

  // Five versions on the service against none adopted: the learner waits for the shared model.
  TJsonValue status;
  // The status is handed in directly, so this check does not depend on the server's reply above,
  // which names another version.
  ASSERT_TRUE(JsonTryParse(R"({"models":[{"name":"parteien","current_version":5}]})", status));
  EXPECT_EQ(ZpLearnShareModel("parteien", "parteien/2", &status, 1),
            "parteien: Gesamtmodell Version 5 noch nicht übernommen – Beitrag folgt danach");
}

// Starts the export thread and the daily thread without delay, waits until the service has seen
// their work and checks that shutdown ends both and bars new ones.
TEST_F(LearnShare, BackgroundThreadsRunOnTheirDelaysAndShutdownJoinsThem) {
  Answer(R"({"/v1/status":[{"body":{"accepting":false}}],"/v1/model":[{"body":{"version":0}}],
             "/v1/base-model":[{"body":{"version":0}}]})");
  // Zero start delay lets both threads work at once, while the hour keeps the daily one from a
  // second round during the test.
  SetLearnShareDelaysForTests(std::chrono::milliseconds(0), std::chrono::hours(1), std::chrono::milliseconds(0));
  ZpLearnOpenStore();
  Settings().SetString("lernen.teilen", "1");
  ZpLearnShareAfterExport();
  EXPECT_EQ(Settings().GetString("lernen.teilen.belege", ""), "1");
  ZpLearnFetchDaily();
  // The repeated call must not start another thread. The count of 2 further down is one for the
  // export and one for the daily fetch.
  ZpLearnFetchDaily();
  // Both runs go out, then the daily thread waits its hour and the export thread has ended.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard only
  while (Jq("[.[] | select(.path == \"/v1/status\")] | length") != "1" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Still two after both have done their work, so threads that have ended are counted as well.
  EXPECT_EQ(LearnShareThreadsStartedForTests(), 2);
  // The daily thread is in its hour of waiting here. Shutdown has to wake it, or this call would
  // not return for an hour.
  ZpLearnShareShutdown();
  // One fetch asks for four base models: parteien, felder, spalten and kalibrierung. The sharing
  // run may fetch too, so four is the lower limit.
  EXPECT_GE(std::stoi(Jq("[.[] | select(.path == \"/v1/base-model\")] | length")), 4);
  // Their settings reach the store through the main thread.
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_FALSE(Settings().GetString("lernen.abholen.zuletzt", "").empty());
  // After shutdown nothing new starts.
  ZpLearnShareAfterExport();
  EXPECT_EQ(LearnShareThreadsStartedForTests(), 2);
}

}  // namespace

namespace {
// Needs no server and so stands outside the fixture. The clock is fixed at noon UTC, which makes
// the limit testable to the second.
TEST(LearnShareClock, FetchIsDueAfterTwentyFourWholeHours) {
  Settings();
  TDateTime now = 0;
  ASSERT_TRUE(TryISO8601ToDate("2026-03-10T12:00:00Z", now));
  SetClock(now);
  struct TCase {
    const char* Last;
    bool Due;
  } cases[] = {
      {"", true}, {"gestern", true}, {"2026-03-09T12:00:01Z", false}, {"2026-03-09T12:00:00Z", true},
      {"2026-03-10T13:00:00+02:00", false}, {"2026-03-11T12:00:00Z", false},
  };
  // One second short of 24 hours is not due, exactly 24 hours is. 13:00 at +02:00 is 11:00 UTC,
  // only an hour ago. A stamp in the future is not due, while an empty or unreadable one is.
  for (const TCase& c : cases) {
    ZpSettings().SetString("lernen.abholen.zuletzt", c.Last);
    EXPECT_EQ(ZpLearnFetchDue(), c.Due) << c.Last;
  }
  ZpSettings().SetString("lernen.teilen.zuletzt", "");
  EXPECT_EQ(ZpLearnShareStatus(), "noch nicht geteilt");
  // The fixed clock would otherwise stay in force for the tests that follow.
  ClearClock();
  ZpSettings().SetString("lernen.abholen.zuletzt", "");
}
}  // namespace
