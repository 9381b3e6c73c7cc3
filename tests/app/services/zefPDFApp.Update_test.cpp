// Update offers: the twelve refusals, the URL rule and the manifest signature, with a P-256
// key and signatures made by openssl.
#include "app/services/zefPDFApp.Update.h"
#include "app/services/zefPDFApp.UpdateDialog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <algorithm>
#include <tuple>
#include <functional>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// A release key made by openssl, release values naming it and a valid signed offer.
class TUpdateTestBase : public ::testing::Test {
 protected:
  // Runs once per suite, so the tests of a suite share one folder and one key pair, while release
  // values and offers are set up anew for each test. The private key is written twice: as PEM for
  // the openssl command line and as DER for the program's own signing code.
  static void SetUpTestSuite() {
    FDir = new TTempDir();
    FKey = FDir->File("release.pem");
    const TRunResult made = RunProgram({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", FKey});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    // In DER this is a SubjectPublicKeyInfo whose last field is the point as 04, X, Y; SetUp
    // relies on that order when it cuts the key out.
    const TRunResult pub = RunProgram({"openssl", "ec", "-in", FKey, "-pubout", "-outform", "DER", "-out", FDir->File("pub.der")});
    ASSERT_EQ(pub.ExitCode, 0) << pub.Output;
    const TRunResult der = RunProgram({"openssl", "pkey", "-in", FKey, "-outform", "DER", "-out", FDir->File("key.der")});
    ASSERT_EQ(der.ExitCode, 0) << der.Output;
  }
  // Resetting the pointer matters because FDir belongs to the base class and the next suite
  // derived from it fills it again.
  static void TearDownTestSuite() {
    delete FDir;
    FDir = nullptr;
  }
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("openssl");
    const std::string spki = ReadText(FDir->File("pub.der"));
    ASSERT_GE(spki.size(), 64u);
    FRelease.UpdateHost = "updates.zefpdf.test";
    // The uncompressed point ends the file, so its last 64 bytes are X and Y of 32 bytes each,
    // without the 04 marker in front of them.
    FRelease.PublicKeyXY = ToBytes(spki.substr(spki.size() - 64));
    FRelease.KeyId = "zefpdf-test-key-000001";
    FRelease.ApplicationGuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    // The address of a member is handed over, so TearDown has to take it back before the fixture
    // object is destroyed.
    ZpSetUpdateReleaseValues(&FRelease);
    // Overrides the platform's own answer so that valid offers get past the installation step;
    // std::nullopt in TearDown removes the override.
    ZpSetUpdateCanInstall(true);
  }
  void TearDown() override {
    ZpSetUpdateReleaseValues(nullptr);
    ZpSetUpdateCanInstall(std::nullopt);
  }

  static TBytes PrivateKeyDer() { return ToBytes(ReadText(FDir->File("key.der"))); }

  // The manifest of an offer, with AExtra members in front.
  std::string Manifest(const TzpUpdateInfo& AInfo, const std::string& AExtra) const {
    // A name that occurs in AExtra is left out of the members added below, so an extra member
    // replaces the regular one instead of doubling it. With "application_guid":"" as AExtra the
    // manifest has an empty GUID and otherwise the offer's values.
    std::string text = "{" + AExtra + (AExtra.empty() ? "" : ",");
    auto add = [&](const char* name, const std::string& value) {
      // The search includes the quotes, so a longer name that merely contains this one does not
      // suppress it. Values are inserted without JSON escaping and must not hold quotes or
      // backslashes.
      if (AExtra.find(std::string("\"") + name + "\"") == std::string::npos)
        text += std::string("\"") + name + "\":\"" + value + "\",";
    };
    add("application_guid", FRelease.ApplicationGuid);
    add("version", AInfo.LatestVersion);
    add("release_channel", AInfo.ReleaseChannel);
    add("artifact_type", AInfo.ArtifactType);
    add("platform_os", AInfo.PlatformOs);
    add("cpu_arch", AInfo.CpuArch);
    add("file_name", AInfo.FileName);
    // The size is a JSON number without quotes, which add cannot write, so it repeats the check
    // for an overriding member itself.
    if (AExtra.find("\"file_size_bytes\"") == std::string::npos)
      text += "\"file_size_bytes\":" + std::to_string(AInfo.FileSize) + ",";
    add("checksum_sha256", AInfo.ChecksumSha256);
    add("signature_algorithm", AInfo.SignatureAlgorithm);
    add("signing_key_id", AInfo.SigningKeyId);
    // Each member was written with a comma behind it; the last comma becomes the closing brace.
    text.back() = '}';
    return text;
  }

  // openssl's DER signature of the text.
  static TBytes SignDer(const std::string& AText) {
    // The same two file names serve every call, so a signature has to be read back before the next
    // one is made, as happens here.
    const std::string in = FDir->File("manifest.json"), out = FDir->File("manifest.sig");
    WriteText(in, AText);
    const TRunResult r = RunProgram({"openssl", "dgst", "-sha256", "-sign", FKey, "-out", out, in});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ToBytes(ReadText(out));
  }

  // SEQUENCE { INTEGER r, INTEGER s } as r and s of 32 bytes each.
  static TBytes DerToRaw(const TBytes& ADer) {
    // The program expects r and s as two fixed 32-byte halves, while DER stores integers of
    // varying length.
    TBytes raw;
    // Skips the SEQUENCE tag and its length. One length byte is enough: two integers of at most 33
    // bytes with their two-byte headers make 70 bytes, below the 128 where DER needs a longer
    // length form.
    size_t pos = 2;
    for (int part = 0; part < 2; ++part) {
      // At pos stands the INTEGER tag, behind it the length and then the value.
      const size_t length = ADer.at(pos + 1);
      // DER puts a zero byte before a value whose top bit is set, so r can take 33 bytes; the loop
      // drops that byte again.
      TBytes value(ADer.begin() + pos + 2, ADer.begin() + pos + 2 + length);
      while (value.size() > 32 && value[0] == 0) value.erase(value.begin());
      // A value with leading zero bytes is shorter in DER. One of 31 bytes gets a single zero in
      // front, which keeps s starting at offset 32.
      raw.insert(raw.end(), 32 - value.size(), 0);
      raw.insert(raw.end(), value.begin(), value.end());
      pos += 2 + length;
    }
    return raw;
  }

  // Signs whatever text it is given, whether or not it agrees with the fields of AInfo. Tests use
  // this to make offers whose signature is good but whose manifest differs from the offer.
  void Resign(TzpUpdateInfo& AInfo, const std::string& AText) const {
    AInfo.UpdateManifestText = AText;
    AInfo.UpdateManifestSignature = Base64Encode(DerToRaw(SignDer(AText)));
  }

  // The manifest is built from the finished fields, so a field changed later no longer matches it
  // unless the caller signs again. DownloadPageUrl is the exception among the changed fields:
  // Manifest does not write it.
  TzpUpdateInfo Offer(const std::string& AChecksum = std::string(64, 'a'), int64_t ASize = 36782803) const {
    TzpUpdateInfo info;
    info.UpdateAvailable = true;
    info.LatestVersion = "1.1.0.40";
    info.ReleaseChannel = "stable";
    info.DownloadPageUrl = "https://updates.zefpdf.test/files/zefPDF-1.1.0.40.dmg";
    info.ChecksumSha256 = AChecksum;
    info.SignatureAlgorithm = "ecdsa-p256-sha256";
    info.SigningKeyId = FRelease.KeyId;
    info.ArtifactType = "dmg";
    info.PlatformOs = "macos";
    // Taken from the running build, so the offer fits on either architecture.
    info.CpuArch = ZpUpdateCpuArch();
    info.FileName = FFileName;
    info.FileSize = ASize;
    Resign(info, Manifest(info, ""));
    return info;
  }

  TzpUpdateReleaseValues FRelease;
  // Tests run in parallel processes that share the update folder: one image name per test.
  std::string FFileName = std::string("zefPDF-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dmg";
  // Declared in the base class, so all fixtures derived from it use the same pointer; suites run
  // one after another, each with a folder of its own.
  static inline TTempDir* FDir = nullptr;
  static inline std::string FKey;
};

// Adds nothing to the base; it gives the tests of the offer rules a suite name of their own.
class UpdateOffer : public TUpdateTestBase {};

TEST_F(UpdateOffer, ValidOfferPasses) {
  const TzpUpdateInfo info = Offer();
  // Starts with a text so that the test also proves that success empties the error.
  std::string error = "stale";
  EXPECT_TRUE(TzpUpdateInstaller::ValidateUpdateInfo(info, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(TzpUpdateInstaller::VerifyManifestSignature(info.UpdateManifestText, info.UpdateManifestSignature));
}

// Most cases change one field of a signed offer and do not sign again. That they still get the
// message of their own step, and not the one about the signature, shows that the field checks come
// first and the signature last.
TEST_F(UpdateOffer, TwelveRefusalsInOrder) {
  using TChange = std::function<void(TzpUpdateInfo&)>;
  const std::string keyBad = "Das Update wurde nicht mit dem zefPDF-Freigabeschlüssel signiert.";
  const std::string mismatch = "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein.";
  const std::vector<std::pair<TChange, std::string>> cases = {
      // An offer without a new version is refused first, whatever else is wrong.
      {[](TzpUpdateInfo& i) { i.UpdateAvailable = false; i.FileName = "x"; }, "Die Updateinformation enthält keine neue Version."},
      {[](TzpUpdateInfo& i) { i.PlatformOs = "windows"; }, "Das angebotene Update ist kein macOS-Installationsabbild (DMG)."},
      {[](TzpUpdateInfo& i) { i.ArtifactType = "exe"; }, "Das angebotene Update ist kein macOS-Installationsabbild (DMG)."},
      {[](TzpUpdateInfo& i) { i.CpuArch = "ppc"; }, "Das angebotene Setup passt nicht zur Architektur dieser zefPDF-Installation."},
      {[](TzpUpdateInfo& i) { i.FileName = "sub/zefPDF.dmg"; }, "Der Dateiname des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.FileName = "zefPDF.dmg.exe"; }, "Der Dateiname des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.FileName = "zef\nPDF.dmg"; }, "Der Dateiname des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.FileName = "a:b.dmg"; }, "Der Dateiname des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.FileSize = 0; }, "Die gemeldete Größe des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.FileSize = 536870913; }, "Die gemeldete Größe des Updates ist ungültig."},
      {[](TzpUpdateInfo& i) { i.ChecksumSha256.pop_back(); }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
      {[](TzpUpdateInfo& i) { i.ChecksumSha256 += "0"; }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
      {[](TzpUpdateInfo& i) { i.ChecksumSha256[5] = 'g'; }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
      {[](TzpUpdateInfo& i) { i.SignatureAlgorithm = "rsa-sha256"; }, keyBad},
      {[](TzpUpdateInfo& i) { i.SigningKeyId = "someone-elses-key-0001"; }, keyBad},
      {[](TzpUpdateInfo& i) { i.DownloadPageUrl = "https://evil.example/zefPDF.dmg"; },
       "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
      {[](TzpUpdateInfo& i) { i.UpdateManifestText = "[1,2]"; }, "Das signierte Update-Manifest ist ungültig."},
      {[](TzpUpdateInfo& i) { i.UpdateManifestText = "{\"version\":"; }, "Das signierte Update-Manifest ist ungültig."},
      {[](TzpUpdateInfo& i) { i.LatestVersion = "9.9.9.9"; }, mismatch},
      {[](TzpUpdateInfo& i) { i.FileSize = 36782804; }, mismatch},
      {[this](TzpUpdateInfo& i) { Resign(i, Manifest(i, "\"application_guid\":\"\"")); }, mismatch},
      {[this](TzpUpdateInfo& i) { Resign(i, Manifest(i, "\"file_size_bytes\":\"36782803x\"")); }, mismatch},
      {[](TzpUpdateInfo& i) { i.UpdateManifestText.insert(1, " "); }, "Die Signatur des Update-Manifests ist ungültig."},
  };
  // Signed once and copied for each case, so openssl is not started for every row of the table.
  const TzpUpdateInfo valid = Offer();
  for (const auto& [change, message] : cases) {
    TzpUpdateInfo info = valid;
    change(info);
    std::string error;
    EXPECT_FALSE(TzpUpdateInstaller::ValidateUpdateInfo(info, error)) << message;
    EXPECT_EQ(error, message);
  }
  // Step 9 on this platform: no automatic installation.
  ZpSetUpdateCanInstall(std::nullopt);
  // With the override gone the untouched offer is refused, which shows that this step does not
  // depend on the offer's content.
  std::string error;
  EXPECT_FALSE(TzpUpdateInstaller::ValidateUpdateInfo(valid, error));
  EXPECT_EQ(error, "Die automatische Installation ist nur unter Windows und macOS verfügbar.");
}

TEST_F(UpdateOffer, LenientFormsThatPass) {
  // The first entry is the largest size that passes, 512 * 1024 * 1024 bytes; one byte more is
  // refused in the test above. The others show that letter case does not matter for the extension,
  // the checksum and the algorithm name.
  const std::vector<std::function<void(TzpUpdateInfo&)>> cases = {
      [](TzpUpdateInfo& i) { i.FileSize = 536870912; },
      [](TzpUpdateInfo& i) { i.FileName = "zefPDF-1.1.DMG"; },
      [](TzpUpdateInfo& i) { i.ChecksumSha256 = UpperCase(i.ChecksumSha256); },
      [](TzpUpdateInfo& i) { i.SignatureAlgorithm = "ECDSA-P256-SHA256"; },
      [](TzpUpdateInfo& i) { i.DownloadPageUrl = "  https://UPDATES.zefpdf.test:443/a/b?c=d  "; },
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    TzpUpdateInfo info = Offer();
    cases[n](info);
    // Signs again after the change, because the manifest has to repeat the changed values. The two
    // additional members, which no offer field corresponds to, must not lead to a refusal.
    Resign(info, Manifest(info, "\"schema_version\":2,\"purpose\":\"x\""));
    std::string error;
    EXPECT_TRUE(TzpUpdateInstaller::ValidateUpdateInfo(info, error)) << n << ": " << error;
  }
  // The size as a JSON number and as a string both match.
  for (const char* size : {"36782803", "\"36782803\""}) {
    TzpUpdateInfo info = Offer();
    std::string text = Manifest(info, "");
    // The 26 characters replaced are the quoted name with 17, the colon and the eight digits. The
    // first round puts the same text back, the second one puts the digits in quotes.
    text.replace(text.find("\"file_size_bytes\":36782803"), 26, std::string("\"file_size_bytes\":") + size);
    Resign(info, text);
    std::string error;
    EXPECT_TRUE(TzpUpdateInstaller::ValidateUpdateInfo(info, error)) << size << ": " << error;
  }
}

TEST_F(UpdateOffer, UrlRule) {
  // Blanks around the address are dropped, but a line break at its end or a tab inside the host
  // refuses it. The host is compared as a whole, so a longer name that begins with the allowed one
  // fails, and port 443 may be written out while other ports may not.
  const std::pair<const char*, bool> cases[] = {
      {"https://updates.zefpdf.test/zefPDF.dmg", true},
      {"https://updates.zefpdf.test:443/any/path?x=1", true},
      {"  https://updates.zefpdf.test/a  ", true},
      {"HTTPS://Updates.ZefPdf.Test/a", true},
      {"http://updates.zefpdf.test/a", false},
      {"https://updates.zefpdf.test:8443/a", false},
      {"https://user@updates.zefpdf.test/a", false},
      {"https://:pw@updates.zefpdf.test/a", false},
      {"https://updates.zefpdf.test/a#frag", false},
      {"https://updates.zefpdf.test/a\n", false},
      {"https://updates.zefpdf\t.test/a", false},
      {"https://updates.zefpdf.test.evil.example/a", false},
      {"https://evil.example/updates.zefpdf.test", false},
      {"//updates.zefpdf.test/a", false},
      {"   ", false},
      {"https://updates.zefpdf.test:99999/a", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(ZpIsAllowedUpdateUrl(url), allowed) << url;
}

TEST_F(UpdateOffer, SignatureForms) {
  const TzpUpdateInfo info = Offer();
  // Decoding first makes sure that the two wrong lengths below are 63 and 65 bytes, one to each
  // side of the valid 64.
  TBytes raw = Base64Decode(info.UpdateManifestSignature);
  ASSERT_EQ(raw.size(), 64u);
  // White space around the Base64 text is tolerated.
  EXPECT_TRUE(ZpVerifyEcdsaP256(info.UpdateManifestText, "  " + info.UpdateManifestSignature + "\n"));
  TBytes shorter(raw.begin(), raw.end() - 1), longer = raw;
  longer.push_back(0);
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText, Base64Encode(shorter)));
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText, Base64Encode(longer)));
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText, "not base64!"));
  // One blank behind the text changes its hash, so the manifest has to be checked byte for byte as
  // received and not as rewritten JSON.
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText + " ", info.UpdateManifestSignature));
  // The DER form openssl wrote is no raw r followed by s.
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText, Base64Encode(SignDer(info.UpdateManifestText))));
  // A zero r or s never verifies.
  EXPECT_FALSE(ZpVerifyEcdsaP256(info.UpdateManifestText, Base64Encode(TBytes(64, 0))));

  // An r whose first bytes look like a DER SEQUENCE header is still read as r.
  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(PrivateKeyDer());
  // About one signature in 256 has an r that starts with 0x30, the SEQUENCE tag. Changing the text
  // gives a new r each time, and 5000 attempts miss that byte with a chance of roughly one in
  // several hundred million.
  for (int n = 0; n < 5000; ++n) {
    const std::string text = "{\"nonce\":" + std::to_string(n) + "}";
    // Signing inside the process spares an openssl run for every attempt; DerToRaw then brings the
    // result to the same form as in the offers.
    const TBytes der = EcdsaSign(key, haSha256, PdfHash(haSha256, ToBytes(text)));
    const TBytes rs = DerToRaw(der);
    if (rs[0] != 0x30) continue;
    EXPECT_TRUE(ZpVerifyEcdsaP256(text, Base64Encode(rs))) << n;
    // The first hit decides the test; the failure below is reached when the loop never found a
    // fitting r.
    return;
  }
  FAIL() << "no signature starting like a DER header found";
}


// The built-in release values keep their forms: a point on P-256, a 22-character key id and a
// lower-case GUID; they name no host, so no address passes until one is configured.
TEST(UpdateRelease, BuiltInValuesAreWellFormed) {
  // No fixture has set release values here, so these are the ones compiled into the program.
  const TzpUpdateReleaseValues& release = ZpUpdateReleaseValues();
  ASSERT_EQ(release.PublicKeyXY.size(), 64u);
  // The two halves are read as X and Y and put into the curve equation, which catches a mistyped
  // byte or exchanged halves that the length check would let through.
  EXPECT_TRUE(EcIsOnCurve(PdfCurveParams(ecP256), TpdfBig::FromBytes(release.PublicKeyXY, 0, 32),
                          TpdfBig::FromBytes(release.PublicKeyXY, 32, 32)));
  EXPECT_EQ(release.KeyId.size(), 22u);
  EXPECT_EQ(release.KeyId, LowerCase(release.KeyId));
  ASSERT_EQ(release.ApplicationGuid.size(), 36u);
  // Positions 8, 13, 18 and 23 hold the hyphens of the 8-4-4-4-12 form; capitals fail the test.
  for (size_t i = 0; i < 36; ++i) {
    const char c = release.ApplicationGuid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(c, '-');
    else
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << i;
  }
  EXPECT_EQ(release.UpdateHost, "");
  EXPECT_FALSE(ZpUpdateCanInstall());
}

// Without a configured host the check says so at once and asks nobody; a host in the setting
// (a plain name only) is the one the addresses must name.
TEST(UpdateRelease, CheckIsOffUntilAHostIsConfigured) {
  zef::test::AppTestSettings();
  // Removes a query function set by a test, so that the check takes its regular way to the host.
  ZpSetUpdateQuery(nullptr);
  struct TCase {
    const char* Setting;
    const char* Host;
  };
  // A path, a query or a port in the setting makes the whole value void; it is not cut down to the
  // host name in front.
  const TCase cases[] = {{"", ""}, {"  ", ""}, {"evil.test/x?", ""}, {"a.test:8443", ""}, {"updates.example.test", "updates.example.test"}};
  for (const TCase& c : cases) {
    ZpSettings().SetString("update.server", c.Setting);
    // Has to follow the change of the setting, since this call brings the new value into the
    // release host.
    ZpTakeConfiguredUpdateHost();
    EXPECT_EQ(ZpUpdateHost(), c.Host) << c.Setting;
    // The same address is tried in every round: it passes in the last one, where the setting names
    // its host, and fails in the others.
    EXPECT_EQ(ZpIsAllowedUpdateUrl("https://updates.example.test/zefPDF.dmg"), *c.Host != 0) << c.Setting;
    // With no host configured, an address without a host would equal the empty name; it has to be
    // refused all the same.
    EXPECT_FALSE(ZpIsAllowedUpdateUrl("https:///zefPDF.dmg")) << c.Setting;
  }
  // The last case left a real host in the setting, and the check below expects none.
  ZpSettings().SetString("update.server", "");
  zef::app::detail::ResetScriptForTests();
  zef::app::detail::ResetUpdateFlagsForTests();
  // Scripted mode collects the information box instead of showing it.
  ZpScriptAnswer({});
  ZpScriptClear();
  ZpScriptMessages().clear();
  // No main loop is served between this call and the expectations, so the message has to be
  // produced within the call and no check may be left running.
  ZpCheckForUpdates();
  EXPECT_FALSE(ZpUpdateCheckRunning());
  EXPECT_EQ(ZpScriptMessages(), std::vector<std::string>{"Info: Für diese Ausgabe ist kein Update-Server eingerichtet; die "
                                                         "Updateprüfung ist ausgeschaltet."});
  TzpUpdateInfo info;
  // The query refuses by itself too, for callers that reach it without going through the check.
  EXPECT_THROW(ZpQueryUpdateHost(info), Exception);
  zef::app::detail::ResetScriptForTests();
}

TEST(UpdateRedirect, ResolvesAndChecksEveryTarget) {
  TzpUpdateReleaseValues release{"updates.zefpdf.test", TBytes(64, 1), "k", "g"};
  // Points to a local variable, so it is taken back further down before the function ends.
  ZpSetUpdateReleaseValues(&release);
  // The folder of this address matters for relative targets: "../c.dmg" starts in /a/b/, goes up
  // to /a/ and gives /a/c.dmg. "//mirror.example/z" takes over the https scheme but names another
  // host.
  const std::string base = "https://updates.zefpdf.test/a/b/file.dmg";
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"/x/y.dmg", true, "https://updates.zefpdf.test/x/y.dmg"},
      {"../c.dmg", true, "https://updates.zefpdf.test/a/c.dmg"},
      {"  https://updates.zefpdf.test/z  ", true, "https://updates.zefpdf.test/z"},
      {"http://updates.zefpdf.test/z", false, "http://updates.zefpdf.test/z"},
      {"https://mirror.example/z", false, "https://mirror.example/z"},
      {"//mirror.example/z", false, "https://mirror.example/z"},
      {"", false, ""},
      {"https://bad host/", false, ""},
  };
  for (const auto& [location, allowed, target] : cases) {
    // The result is overwritten on refusal as well: with the resolved address if there is one, as
    // for the foreign host, and with an empty text if the target is empty or cannot be parsed.
    std::string result = "stale";
    EXPECT_EQ(ZpResolveUpdateRedirect(base, location, result), allowed) << location;
    EXPECT_EQ(result, target) << location;
  }
  ZpSetUpdateReleaseValues(nullptr);
  for (int32_t status : {301, 302, 303, 307, 308}) EXPECT_TRUE(ZpIsRedirectStatus(status));
  // Some 3xx codes are among these: 300, 304, 305 and 306 do not count as redirects to follow.
  for (int32_t status : {200, 300, 304, 305, 306, 309, 404}) EXPECT_FALSE(ZpIsRedirectStatus(status));
}

TEST(UpdateDiskImage, NeedsKolyTrailer) {
  TTempDir dir;
  // The marker has to begin exactly 512 bytes before the end. 4096 bytes put it at 3584, and 3583
  // fails by one byte. In the 1023-byte image it stands in the right place, at 511, but the file
  // is below the smallest accepted size of 1024.
  auto image = [&](size_t ASize, size_t AKolyAt) {
    std::string bytes(ASize, 'x');
    if (AKolyAt + 4 <= ASize) bytes.replace(AKolyAt, 4, "koly");
    WriteText(dir.File("i.dmg"), bytes);
    return ZpIsDiskImage(dir.File("i.dmg"));
  };
  EXPECT_TRUE(image(1024, 512));
  EXPECT_TRUE(image(4096, 3584));
  EXPECT_FALSE(image(1023, 511));
  EXPECT_FALSE(image(4096, 3583));
  // A file that cannot be read gives false and no exception.
  EXPECT_FALSE(ZpIsDiskImage(dir.File("missing.dmg")));
}

// An HTTPS server for the update host on loopback, with a test CA that libcurl trusts only here.
class UpdateDownload : public TUpdateTestBase {
 protected:
  // The base comes first because it sets the release values that name the host for which the
  // certificate is made here.
  void SetUp() override {
    TUpdateTestBase::SetUp();
    ZEF_REQUIRE_TOOLS("openssl", "python3");
    std::string ca, cert, key;
    // Returns an empty text on success and fills in the paths of the CA, the certificate and its
    // key.
    ASSERT_EQ(MakeTestTlsCertificates(FDir->Path(), "updates.zefpdf.test", ca, cert, key), "");
    FRoutes = FDir->File("routes.json");
    FLog = FDir->File("requests.log");
    WriteText(FRoutes, "{}");
    WriteText(FLog, "");
    FServer = std::make_unique<TLoopbackServer>(std::vector<std::string>{
        "/usr/bin/python3", ZEF_SOURCE_DIR "/tests/app/update_server.py", cert, key, FRoutes, FLog});
    const std::string port = FServer->Port();
    ASSERT_FALSE(port.empty()) << "server did not start";
    // The second value has the form libcurl uses to redirect connections: host, port, then the
    // real host and port. Addresses therefore keep the release host and the standard port, so the
    // URL rule and the certificate check run unchanged while the connection goes to loopback.
    ZpSetUpdateTransport(ca, "updates.zefpdf.test:443:127.0.0.1:" + port);
  }
  // The transport override goes first, so nothing still points to the server's port when the
  // server is stopped.
  void TearDown() override {
    ZpSetUpdateTransport("", "");
    FServer.reset();  // the server ends when its input closes
    TUpdateTestBase::TearDown();
  }

  // Emptying the log together with the change makes Requests count from the latest call of Routes.
  void Routes(const std::string& AJson) { WriteText(FRoutes, AJson); WriteText(FLog, ""); }
  // The server log holds one line per request.
  int Requests() const {
    const std::string log = ReadText(FLog);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
  // A disk image of ASize bytes with its trailer; its path in the fixture folder.
  std::string Image(size_t ASize, bool AKoly = true) {
    std::string bytes(ASize, '\0');
    // Repeats every 251 bytes, which fits no power of two, so a block that is lost, doubled or
    // moved changes the checksum.
    for (size_t i = 0; i < ASize; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    // ASize has to be at least 512, or the unsigned subtraction wraps around.
    if (AKoly) bytes.replace(ASize - 512, 4, "koly");
    const std::string path = FDir->File("image-" + std::to_string(ASize) + (AKoly ? "" : "-plain") + ".bin");
    WriteText(path, bytes);
    // A side effect that Offered depends on: the hash belongs to the image made last. A test that
    // makes several images has to save the hash and put it back.
    FImageHash = BytesToHex(SHA256(ToBytes(bytes)));
    return path;
  }
  // Image has to run first, because the checksum comes from FImageHash. The address can be changed
  // after signing since the manifest does not contain it.
  TzpUpdateInfo Offered(size_t ASize, const std::string& APath = "/files/zefPDF.dmg") {
    TzpUpdateInfo info = Offer(FImageHash, static_cast<int64_t>(ASize));
    info.DownloadPageUrl = "https://updates.zefpdf.test" + APath;
    return info;
  }
  // Runs one download and checks the rules that hold for every outcome: success and an empty error
  // go together, the ".part" working file is gone, and a failure leaves the file name empty. The
  // returned error is what the tests compare.
  std::string Download(const TzpUpdateInfo& AInfo, std::string& AFile, TzpUpdateProgress AProgress = nullptr,
                       TzpUpdateCancelled ACancelled = nullptr) {
    TzpUpdateInstaller installer(std::move(AProgress), std::move(ACancelled));
    std::string error;
    const bool ok = installer.DownloadAndVerify(AInfo, AFile, error);
    EXPECT_EQ(ok, error.empty()) << error;
    EXPECT_FALSE(std::filesystem::exists(ZpUpdateFolder() + "/" + AInfo.FileName + ".part"));
    if (!ok) {
      EXPECT_EQ(AFile, "");
    }
    return error;
  }

  std::string FRoutes, FLog, FImageHash;
  std::unique_ptr<TLoopbackServer> FServer;
};

TEST_F(UpdateDownload, FollowsThreeRedirectsAndReplacesAnOlderImage) {
  const std::string body = Image(300000);
  // The chain mixes an absolute address, an absolute path and a relative one: from /r2/x,
  // "../final?token=1" leads to /final?token=1. Route keys include the query.
  Routes(R"({"/files/zefPDF.dmg": {"status": 302, "location": "https://updates.zefpdf.test/r1"},
             "/r1": {"status": 301, "location": "/r2/x"},
             "/r2/x": {"status": 307, "location": "../final?token=1"},
             "/final?token=1": {"body": ")" + body + R"(", "chunks": 4}})");
  const TzpUpdateInfo info = Offered(300000);
  const std::string final = ZpUpdateFolder() + "/" + info.FileName;
  // A file of that name already exists, so the finished download has to replace it and may not
  // stop at it.
  WriteText(final, "an older image");
  std::vector<int64_t> received;
  std::string file;
  // The total is the announced size in every call, and the amount read is cumulative: it never
  // goes down and ends at the full size.
  EXPECT_EQ(Download(info, file, [&](int64_t ARead, int64_t ATotal) {
              EXPECT_EQ(ATotal, 300000);
              received.push_back(ARead);
            }), "");
  EXPECT_EQ(file, final);
  EXPECT_EQ(ReadText(final), ReadText(body));
  // Three redirects and the final answer make four requests.
  EXPECT_EQ(Requests(), 4);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), 300000);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  // The update folder lies outside the fixture's temporary folder, so the test has to clean up
  // there itself.
  std::filesystem::remove(final);
}

TEST_F(UpdateDownload, RefusedResponsesAndRedirects) {
  // Needed for its checksum alone; no route serves this image.
  Image(2048);
  const std::string redirect = R"({"status": 302, "location": ")";
  // In the first case the answers of the original address, /1 and /2 are followed. The fourth
  // redirect, sent by /3, is one too many, so /4 is never requested and the count stays at 4. A
  // 302 without a location is treated like a redirect to a foreign host.
  const std::tuple<std::string, int, std::string> cases[] = {
      {R"({"/files/zefPDF.dmg": )" + redirect + R"(/1"}, "/1": )" + redirect + R"(/2"}, "/2": )" + redirect +
           R"(/3"}, "/3": )" + redirect + R"(/4"}})",
       4, "Der Update-Download enthält zu viele Weiterleitungen."},
      {R"({"/files/zefPDF.dmg": {"status": 304}})", 1, "Der Update-Server antwortete mit HTTP 304."},
      {R"({"/files/zefPDF.dmg": {"status": 404}})", 1, "Der Update-Server antwortete mit HTTP 404."},
      {R"({"/files/zefPDF.dmg": )" + redirect + R"(http://updates.zefpdf.test/1"}})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
      {R"({"/files/zefPDF.dmg": )" + redirect + R"(https://mirror.example/1"}})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
      {R"({"/files/zefPDF.dmg": {"status": 302}})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
  };
  for (const auto& [routes, requests, message] : cases) {
    Routes(routes);
    std::string file;
    EXPECT_EQ(Download(Offered(2048), file), message);
    EXPECT_EQ(Requests(), requests) << message;
  }
  // An offer for another host is refused before any request.
  Routes("{}");
  TzpUpdateInfo foreign = Offered(2048);
  foreign.DownloadPageUrl = "https://mirror.example/zefPDF.dmg";
  std::string file;
  EXPECT_EQ(Download(foreign, file), "Der Update-Download stammt nicht vom freigegebenen Update-Server.");
  // Routes emptied the log just before, so zero proves that the address was checked before a
  // connection was made.
  EXPECT_EQ(Requests(), 0);
}

TEST_F(UpdateDownload, VerifiesSizeChecksumAndTrailer) {
  const std::string good = Image(4096);
  // Saved because the next call of Image overwrites FImageHash.
  const std::string goodHash = FImageHash;
  const std::string longer = Image(8192);
  // Has the same size as the good image but no trailer, and its own file name, so it does not
  // overwrite that one.
  const std::string plain = Image(4096, false);
  const std::string plainHash = FImageHash;
  const std::string route = R"({"/files/zefPDF.dmg": {"body": ")";
  std::string file;
  // A longer body is cut off one byte past the announced size.
  Routes(route + longer + R"("}})");
  // The offer describes the 4096-byte image correctly, so the size of the 8192-byte answer is what
  // differs.
  FImageHash = goodHash;
  EXPECT_EQ(Download(Offered(4096), file), "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein.");
  Routes(route + good + R"("}})");
  // Well formed with its 64 digits, so it passes the check of the offer and fails only after the
  // download.
  FImageHash = std::string(64, '0');
  EXPECT_EQ(Download(Offered(4096), file), "Die SHA-256-Prüfsumme des Downloads ist ungültig.");
  Routes(route + plain + R"("}})");
  // Size and checksum fit this file, which leaves the missing trailer as the reason for the
  // refusal.
  FImageHash = plainHash;
  EXPECT_EQ(Download(Offered(4096), file), "Die heruntergeladene Datei ist kein gültiges macOS-Installationsabbild.");
  // The checksum in capitals matches.
  Routes(route + good + R"("}})");
  FImageHash = UpperCase(goodHash);
  EXPECT_EQ(Download(Offered(4096), file), "");
  std::filesystem::remove(file);
}

TEST_F(UpdateDownload, CancelLeavesNoWorkingFile) {
  const std::string body = Image(2000000);
  Routes(R"({"/files/zefPDF.dmg": {"body": ")" + body + R"(", "chunks": 50}})");
  int calls = 0;
  std::string file;
  // The progress function counts and the cancel function answers yes from the second report on.
  // With 50 chunks there is plenty left to load, so exactly two calls show that the question is
  // asked before a third report.
  EXPECT_EQ(Download(Offered(2000000), file, [&](int64_t, int64_t) { ++calls; }, [&] { return calls >= 2; }),
            "Der Update-Download wurde abgebrochen.");
  EXPECT_EQ(calls, 2);
}

// ---- The update dialog and the update check --------------------------------------------------

class UpdateDialog : public UpdateDownload {
 protected:
  void SetUp() override {
    UpdateDownload::SetUp();
    Application().Initialize();
    zef::app::detail::ResetScriptForTests();
    zef::app::detail::ResetUpdateFlagsForTests();
    // Scripted mode collects the information boxes instead of showing them.
    ZpScriptAnswer({});
    ZpScriptClear();
    ZpScriptMessages().clear();
    FPages.clear();
    // Records the addresses instead of opening a browser; TearDown puts the regular function back.
    ZpUpdateOpenPageHook = [this](const std::string& AUrl) { FPages.push_back(AUrl); };
    // Set after the base SetUp has already handed over FRelease; the test of the download page
    // expects this value to arrive there.
    FRelease.DownloadPage = "https://updates.zefpdf.test/download";
  }
  void TearDown() override {
    zef::app::detail::SetDialogHook(nullptr);
    ZpSetUpdateQuery(nullptr);
    ZpUpdateOpenPageHook = [](const std::string& AUrl) { ZpOpenExternalUrl(AUrl); };
    zef::app::detail::ResetScriptForTests();
    zef::app::detail::ResetUpdateFlagsForTests();
    UpdateDownload::TearDown();
  }
  // Runs AStep inside the modal loop of every update dialog shown.
  void OnDialog(std::function<void(TzpUpdateForm*)> AStep) {
    // The hook is handed a form that is being shown. The step is queued, so it runs once the modal
    // loop serves the queue and can click buttons and close the form there. AStep is copied
    // because the hook outlives this call.
    zef::app::detail::SetDialogHook([this, AStep](TForm* form) {
      ++FShown;
      auto* dialog = dynamic_cast<TzpUpdateForm*>(form);
      ASSERT_NE(dialog, nullptr);
      TThread::ForceQueue(nullptr, [AStep, dialog] { AStep(dialog); });
    });
  }
  // Runs AThen once the dialog's download has ended (its end step ran).
  static void AfterDownload(TzpUpdateForm* ADialog, std::function<void()> AThen) {
    // Asks again on each turn of the queue until the download has ended. Queueing instead of
    // looping leaves the main thread free to run the download's end step, without which
    // Downloading would never change.
    TThread::ForceQueue(nullptr, [ADialog, AThen] {
      if (ADialog->Downloading()) AfterDownload(ADialog, AThen);
      else AThen();
    });
  }
  // Serves the main loop until the manual check's result step ran.
  static void WaitForCheck() {
    // The limit turns a check that never finishes into a failed test instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZpUpdateCheckRunning() && std::chrono::steady_clock::now() < limit) Application().ProcessMessages();
    ASSERT_FALSE(ZpUpdateCheckRunning());
    // One more turn serves whatever the result step itself has put into the queue.
    Application().ProcessMessages();
  }
  // Carries no manifest or signature; the flag decides whether the check ends in the information
  // box or in the dialog.
  std::string OfferJson(bool AAvailable) {
    return std::string(R"({"UpdateAvailable": )") + (AAvailable ? "true" : "false") +
           R"(, "LatestVersion": "1.1.0.40", "FileSize": 36782803, "Title": "zefPDF 1.1.0.40"})";
  }
  std::string OfferRoute() const {
    // The server compares the whole address including its query, so this also fixes the names, the
    // order and the values of the parameters the program sends.
    return "/api/v1/offer?application=" + FRelease.ApplicationGuid + "&version=1.1.1.12&arch=" + ZpUpdateCpuArch();
  }

  int FShown = 0;
  std::vector<std::string> FPages;
};

TEST_F(UpdateDialog, ManualCheckAgainstTheUpdateHost) {
  const std::string offers = FDir->File("offers");
  std::filesystem::create_directories(offers);
  const std::string none = offers + "/none.json", newer = offers + "/newer.json", broken = offers + "/broken.json";
  WriteText(none, OfferJson(false));
  WriteText(newer, OfferJson(true));
  WriteText(broken, "<html>");
  const std::string unable = "Die Updateprüfung ist gerade nicht möglich. Bitte prüfen Sie die Internetverbindung.";
  const std::string route = "{\"" + OfferRoute() + "\": ";
  // Each row gives the answer of the server, the expected box and how often the dialog appears.
  // Failures share a first line and add their cause on a second one.
  const std::tuple<std::string, std::string, int> cases[] = {
      {route + R"({"body": ")" + none + "\"}}", "Info: Sie verwenden bereits die aktuelle zefPDF-Version (1.1.1.12).", 0},
      {route + R"({"status": 500}})", "Info: " + unable + "\nDer Update-Server antwortete mit HTTP 500.", 0},
      // Redirects are not followed: the one request is all.
      {route + R"({"status": 302, "location": "https://updates.zefpdf.test/x"}})",
       "Info: " + unable + "\nZu viele Weiterleitungen bei https://updates.zefpdf.test" + OfferRoute() + ".", 0},
      {route + R"({"body": ")" + broken + "\"}}", "Info: " + unable + "\nDie Antwort des Update-Servers ist ungültig.", 0},
      {route + R"({"body": ")" + newer + "\"}}", "", 1},
  };
  // Closes the dialog at once; otherwise its modal loop would keep the check from coming to an
  // end.
  OnDialog([](TzpUpdateForm* d) { d->LaterClick(nullptr); });
  for (const auto& [routes, message, shown] : cases) {
    SCOPED_TRACE(routes);
    Routes(routes);
    FShown = 0;
    ZpScriptMessages().clear();
    ZpCheckForUpdates();
    WaitForCheck();
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(FShown, shown);
    if (message.empty()) EXPECT_TRUE(ZpScriptMessages().empty());
    else EXPECT_EQ(ZpScriptMessages(), std::vector<std::string>{message});
  }
  EXPECT_FALSE(ZpQuitWithoutAsking());
}

TEST_F(UpdateDialog, CancelAndFailedDownloadKeepTheDialogOpen) {
  const std::string body = Image(2000000);
  TzpUpdateInfo info = Offered(2000000);
  std::vector<std::string> seen;
  // The steps are nested because each attempt may start only after the one before has ended. The
  // innermost one closes the dialog, which ends the modal loop and lets ZpShowUpdateDialog return.
  OnDialog([&](TzpUpdateForm* d) {
    EXPECT_EQ(d->InstallButton()->Text(), "Jetzt aktualisieren");
    // Closing the window during the download only cancels it.
    Routes(R"({"/files/zefPDF.dmg": {"body": ")" + body + R"(", "chunks": 50}})");
    d->InstallClick(nullptr);
    // Checked directly after the click, so the dialog has to switch to its download state before
    // InstallClick returns.
    EXPECT_FALSE(d->InstallButton()->Enabled());
    EXPECT_EQ(d->LaterButton()->Text(), "Abbrechen");
    EXPECT_TRUE(d->ProgressBar()->Visible());
    d->Close();
    EXPECT_TRUE(d->Visible());
    AfterDownload(d, [&, d] {
      seen.push_back(d->StatusLabel()->Text());
      EXPECT_EQ(d->StatusLabel()->FontColor(), 0xFFC83C32u);
      EXPECT_FALSE(d->ProgressBar()->Visible());
      EXPECT_TRUE(d->InstallButton()->Enabled());
      EXPECT_EQ(d->LaterButton()->Text(), "Später");
      EXPECT_TRUE(d->Visible());
      // A new attempt that the server refuses; then "Abbrechen" during a third one.
      Routes(R"({"/files/zefPDF.dmg": {"status": 404}})");
      // Proves that the dialog can start again after a cancelled download, and that an error of
      // the server shows up in the status line with its cause.
      d->InstallClick(nullptr);
      AfterDownload(d, [&, d] {
        seen.push_back(d->StatusLabel()->Text());
        Routes(R"({"/files/zefPDF.dmg": {"body": ")" + body + R"(", "chunks": 50}})");
        d->InstallClick(nullptr);
        // The same button has two meanings: during a download it cancels, as here, and without one
        // it closes the dialog, as in the last step.
        d->LaterClick(nullptr);
        AfterDownload(d, [&, d] {
          seen.push_back(d->StatusLabel()->Text());
          d->LaterClick(nullptr);
        });
      });
    });
  });
  EXPECT_FALSE(ZpShowUpdateDialog(info));
  EXPECT_EQ(seen, (std::vector<std::string>{"Der Download wurde abgebrochen.",
                                            "Das Update konnte nicht geladen werden: Der Update-Server antwortete mit HTTP 404.",
                                            "Der Download wurde abgebrochen."}));
  // Neither the cancelled attempts nor the refused one may leave an image under the final name.
  EXPECT_FALSE(std::filesystem::exists(ZpUpdateFolder() + "/" + info.FileName));
}

TEST_F(UpdateDialog, ProgressTextLayoutAndGrab) {
  // SetUp allows installation, so this call covers the install variant; the second one covers the
  // variant with the download page.
  EXPECT_EQ(ZpUpdateDialogLayoutProblems(), "");
  ZpSetUpdateCanInstall(false);
  EXPECT_EQ(ZpUpdateDialogLayoutProblems(), "");
  TzpUpdateInfo info = Offer();
  info.ReleaseNotes = "Versionshinweise";
  // Built while installation is switched off, which gives the button and the status line the texts
  // for the download page.
  TzpUpdateForm form(info);
  EXPECT_EQ(form.ClientWidth(), 640);
  EXPECT_EQ(form.ClientHeight(), 250);
  EXPECT_EQ(form.Caption(), "zefPDF aktualisieren");
  EXPECT_EQ(form.InstallButton()->Text(), "Downloadseite öffnen");
  EXPECT_EQ(form.StatusLabel()->Text(), "Bitte installieren Sie die neue Version von der zefPDF-Downloadseite.");
  // The texts on the dialog: the version, never the release notes or the offer's title.
  std::vector<std::string> texts;
  // Walks the whole tree of child objects, so a text nested in a panel is found as well.
  std::function<void(const TFmxObject*)> collect = [&](const TFmxObject* AObject) {
    if (const auto* t = dynamic_cast<const TTextControl*>(AObject)) texts.push_back(t->Text());
    for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) collect(AObject->Children(i));
  };
  collect(&form);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Version 1.1.0.40"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Versionshinweise"), texts.end());
  // The text counts in units of 1048576 bytes: 10485760 gives 10.0 and 36782803 gives 35.08, shown
  // as 35.1. The bar itself holds plain bytes.
  form.ShowProgress(10485760, 36782803);
  EXPECT_EQ(form.StatusLabel()->Text(), "Das Update wird heruntergeladen … 10.0 von 35.1 MB");
  EXPECT_FLOAT_EQ(form.ProgressBar()->Value(), 10485760.0f);
  // A total of 0 or less changes neither bar nor text.
  form.ShowProgress(20000000, 0);
  form.ShowProgress(20000000, -1);
  EXPECT_EQ(form.StatusLabel()->Text(), "Das Update wird heruntergeladen … 10.0 von 35.1 MB");
  EXPECT_FLOAT_EQ(form.ProgressBar()->Value(), 10485760.0f);
  // The grab: side panel, background, and no control showing the release notes.
  const TBitmap shot = form.MakeScreenshot();
  ASSERT_GE(shot.Width(), 640);
  EXPECT_EQ(shot.Pixel(20, 230), 0xFF2B579Au);
  EXPECT_EQ(shot.Pixel(630, 10), 0xFFF5F9FDu);
  const std::string png = FDir->File("update-dialog.png");
  const std::vector<uint8_t> bytes = form.MakeScreenshotPng();
  WriteText(png, std::string(bytes.begin(), bytes.end()));
  EXPECT_GT(bytes.size(), 1000u);
}

TEST_F(UpdateDialog, DownloadPageAnnouncementsAndSelfTest) {
  ZpSetUpdateCanInstall(false);
  TzpUpdateInfo info = Offer();
  // "Downloadseite öffnen" hands the maker's page on and closes; a second announcement while
  // the dialog shows is dropped.
  OnDialog([&](TzpUpdateForm* d) {
    // Called while the dialog is open. FShown stays at 1 below, so this announcement neither opens
    // a second dialog nor waits for the first to close.
    ZpOnUpdateAvailable(nullptr, info);
    d->InstallClick(nullptr);
  });
  // On the main thread the dialog runs within this call, so the expectations below already see it
  // closed.
  ZpOnUpdateAvailable(nullptr, info);
  EXPECT_EQ(FShown, 1);
  EXPECT_EQ(FPages, std::vector<std::string>{"https://updates.zefpdf.test/download"});
  EXPECT_FALSE(ZpQuitWithoutAsking());
  // "Später" closes without starting anything; an offer without a new version shows nothing.
  OnDialog([](TzpUpdateForm* d) { d->LaterClick(nullptr); });
  FShown = 0;
  EXPECT_FALSE(ZpShowUpdateDialog(info));
  info.UpdateAvailable = false;
  // FShown stays at 1 from the call before, which proves that the missing new version keeps the
  // dialog away.
  ZpUpdateOfferReceived(info);
  EXPECT_EQ(FShown, 1);
  info.UpdateAvailable = true;
  // An announcement from another thread is queued; during a manual check it shows no dialog,
  // the check's own result does.
  FShown = 0;
  ZpSetUpdateQuery([&](TzpUpdateInfo& AOffer) {
    // The join makes certain that the announcement has been queued before the check delivers its
    // own result.
    std::thread([&] { ZpOnUpdateAvailable(nullptr, info); }).join();
    AOffer.UpdateAvailable = false;
    return true;
  });
  ZpCheckForUpdates();
  WaitForCheck();
  // Serves the queue until it is empty, so the announcement has had its chance before the
  // expectation that no dialog appeared.
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(FShown, 0);
  EXPECT_EQ(ZpScriptMessages(), std::vector<std::string>{"Info: Sie verwenden bereits die aktuelle zefPDF-Version (1.1.1.12)."});
  // Outside a check the queued announcement shows the dialog.
  std::thread([&] { ZpOnUpdateAvailable(nullptr, info); }).join();
  // Still zero after the thread has ended: a foreign thread may only queue the dialog, and the
  // main thread shows it in the loop below.
  EXPECT_EQ(FShown, 0);
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(FShown, 1);
  // A query that raises: the information carries its message on a second line.
  ZpScriptMessages().clear();
  // The exception has to be caught on the way to the result step, so that the check ends normally
  // and reports the text.
  ZpSetUpdateQuery([](TzpUpdateInfo&) -> bool { throw Exception("kaputt"); });
  ZpCheckForUpdates();
  WaitForCheck();
  EXPECT_EQ(ZpScriptMessages(),
            std::vector<std::string>{
                "Info: Die Updateprüfung ist gerade nicht möglich. Bitte prüfen Sie die Internetverbindung.\nkaputt"});
  // Under the self-test announcements are ignored.
  const std::vector<std::string> saved = ZpProgramArgs();
  // The switch is recognised in capitals and with a value behind it. The saved arguments are put
  // back before the expectation, so later tests do not run as a self-test.
  ZpSetProgramArgs(std::vector<std::string>{"zefPDF", "--SELFTEST=kurz"});
  ZpOnUpdateAvailable(nullptr, info);
  ZpSetProgramArgs(saved);
  // Still the one dialog from the queued announcement above.
  EXPECT_EQ(FShown, 1);
}

}  // namespace
