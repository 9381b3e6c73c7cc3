/*
 * Checks an offered update, downloads it and hands out the file name only when the checks have
 * passed. DownloadAndVerify first runs ValidateUpdateInfo, which tests the announced fields,
 * compares them with the manifest text and verifies the manifest's ECDSA signature. The download
 * then goes to a ".part" file, with each redirect held to the same address rule as the first
 * address. Size, SHA-256 and the disk image mark are checked before the file gets its final name.
 * The release values, the configured host, the install switch and the transport settings are
 * process-wide state that has to be set before a check or download uses it.
 */
#include "app/services/zefPDFApp.Update.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "pdf/pki/zefPdf.CryptoAsn1.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Uri.h"

namespace {

constexpr int64_t kMaxUpdateSize = 536870912;  // 512 MiB

// The release line's values; the private key stays with the release process.
const TzpUpdateReleaseValues& BuiltInReleaseValues() {
  // Built once, at first use. ToBytes(64) fixes the key's length at the 64 bytes that
  // ZpVerifyEcdsaP256 demands before it splits them into X and Y of 32 bytes each.
  static const TzpUpdateReleaseValues values{
      "",
      TpdfBig::FromHex("1612a622e1e9d6a7001a368ba40986ffdff9751c7f38cf0975e288f141a836ff"
                       "1b9a7f07ce8d490724c06021a01cd01d8c62d1fb41ca3c73c517c78ef652b362")
          .ToBytes(64),
      "zefpdf-release-2026-01", "b00a5f42-037d-4832-8538-e1e75d5186bf", "https://www.zef-werk.de/zefpdf/download"};
  return values;
}

// Not owned: an object passed to ZpSetUpdateReleaseValues must live until another one or null is
// set. Null selects the built-in values.
const TzpUpdateReleaseValues* GReleaseValues = nullptr;
std::mutex GHostLock;
std::string GConfiguredHost;  // guarded by GHostLock

// Letters, digits, dots and hyphens: a host name and nothing that could change the address.
bool IsPlainHostName(std::string_view AHost) {
  // 253 is the longest host name DNS allows. A port, a path or a user name fails in the loop, as
  // ":", "/" and "@" are not in the list.
  if (AHost.empty() || AHost.size() > 253 || AHost.front() == '.' || AHost.front() == '-') return false;
  for (const char c : AHost)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  return true;
}
// Empty means the platform's default, which ZpUpdateCanInstall gives as false.
std::optional<bool> GCanInstall;
std::string GCaFile, GConnectTo;

// Characters no file name may hold on any of the platforms a download may land on.
bool IsPlainFileName(const std::string& AName) {
  if (AName.empty() || AName == "." || AName == "..") return false;
  // Unsigned, because bytes from 0x80 up would be negative in a signed char and count as control
  // characters; this way UTF-8 names pass.
  for (unsigned char c : AName)
    if (c < 0x20 || c == 0x7f || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

bool CheckUpdateFileName(const std::string& AFileName) {
  const size_t slash = AFileName.rfind('/');
  if (slash != std::string::npos) return false;  // the text after the last "/" is not the whole text
  if (!IsPlainFileName(AFileName)) return false;
  // The last dot counts, in any case of letters: "setup.DMG" passes, "setup.dmg.exe" does not.
  const size_t dot = AFileName.rfind('.');
  return dot != std::string::npos && SameText(std::string_view(AFileName).substr(dot), ".dmg");
}

// Gives −1 for whatever is not a plain decimal integer in the 64-bit range, such as "", "12.0",
// "1e3" or " 5". The caller compares it with a size already known to be at least 1, so −1 cannot
// match.
int64_t ManifestInteger(const std::string& AText) {
  int64_t value = -1;
  if (AText.empty()) return -1;
  for (size_t i = 0; i < AText.size(); ++i)
    if (!(AText[i] >= '0' && AText[i] <= '9') && !(i == 0 && AText[i] == '-')) return -1;
  return TryStrToInt64(AText, value) ? value : -1;
}

// Returns false so that a check can set its message and leave in one statement.
bool Fail(std::string& AErrorText, std::string_view AMessage) {
  AErrorText = ZpTr(AMessage);
  return false;
}

// Carries a translated message out of the download loop; the catch block of DownloadAndVerify
// turns it into the error text.
class EUpdateError : public Exception {
 public:
  using Exception::Exception;
};

struct TFileClose {
  // unique_ptr does not call this for a null pointer, so a failed fopen needs no test here.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Reads in blocks of 1 MiB, so memory use does not grow with the file. Throws when the file cannot
// be opened or read.
std::string ZpUpdateFileSha256(const std::string& APath) {
  std::unique_ptr<std::FILE, TFileClose> f(std::fopen(APath.c_str(), "rb"));
  if (!f) throw EFOpenError(Format("Die Datei %s kann nicht geöffnet werden.", {APath}));
  THash hash(hkSHA256);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
    if (n > 0) hash.Update(std::span<const uint8_t>(buffer.data(), n));
    // A short block means the end or an error. A file of exactly 1 MiB takes a second read that
    // returns 0 bytes.
    if (n < buffer.size()) break;
  }
  // Without this test a read error would pass for the end of the file, and the hash would cover
  // just its first part.
  if (std::ferror(f.get())) throw EReadError(Format("Die Datei %s kann nicht gelesen werden.", {APath}));
  return BytesToHex(hash.Final());
}

const TzpUpdateReleaseValues& ZpUpdateReleaseValues() {
  return GReleaseValues ? *GReleaseValues : BuiltInReleaseValues();
}

void ZpSetUpdateReleaseValues(const TzpUpdateReleaseValues* AValues) { GReleaseValues = AValues; }

// The release line's host takes precedence; the configured one counts when that is empty. If both
// are empty, ZpIsAllowedUpdateUrl refuses every address.
std::string ZpUpdateHost() {
  if (const std::string& host = ZpUpdateReleaseValues().UpdateHost; !host.empty()) return host;
  const std::lock_guard<std::mutex> lock(GHostLock);
  // The copy is made while the lock is still held.
  return GConfiguredHost;
}

void ZpTakeConfiguredUpdateHost() {
  const std::string host = Trim(ZpSettings().GetString("update.server", ""));
  const std::lock_guard<std::mutex> lock(GHostLock);
  // An unusable setting clears the host taken earlier instead of leaving it in force.
  GConfiguredHost = IsPlainHostName(host) ? host : std::string();
}

// Fixed when the program is built. The words must equal those in the manifest's "cpu_arch",
// because ValidateUpdateInfo compares the two.
std::string ZpUpdateCpuArch() {
#if defined(__aarch64__)
  return "arm64";
#else
  return "x86_64";
#endif
}

// No installer for this platform's packages: the dialog offers the download page instead.
bool ZpUpdateCanInstall() { return GCanInstall.value_or(false); }

// An empty value restores the default. ValidateUpdateInfo asks for this switch, so unless it is
// set to true DownloadAndVerify stops before it creates a folder or opens a connection.
void ZpSetUpdateCanInstall(std::optional<bool> ACanInstall) { GCanInstall = ACanInstall; }

// Takes effect with the next DownloadAndVerify, which copies both values into its HTTP options.
void ZpSetUpdateTransport(const std::string& ACaFile, const std::string& AConnectTo) {
  GCaFile = ACaFile;
  GConnectTo = AConnectTo;
}

void ZpUpdateTransport(std::string& ACaFile, std::string& AConnectTo) {
  ACaFile = GCaFile;
  AConnectTo = GConnectTo;
}

bool ZpIsSha256Hex(std::string_view AText) {
  if (AText.size() != 64) return false;
  for (char c : AText)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Strings and numbers both come back as text, so 1048576 and "1048576" are equal to the caller. A
// missing member, null, a boolean, an object or an array gives the empty text, and the caller
// cannot tell these apart.
std::string ZpUpdateJsonField(const TJsonValue* AObject, std::string_view AName) {
  if (!AObject || !AObject->IsObject()) return {};
  const TJsonValue* member = AObject->Find(AName);
  if (!member) return {};
  if (member->IsString()) return member->AsString();
  if (member->IsNumber()) return member->Text();
  return {};
}

// Used for the first address and for each redirect target. The host must match whole, so a
// subdomain of it is refused. The port may be left out or written as 443; a user name, a password
// or a fragment leads to refusal, and so does any exception.
bool ZpIsAllowedUpdateUrl(const std::string& AUrl) {
  try {
    const std::string trimmed = Trim(AUrl);
    if (trimmed.empty()) return false;
    // Looks at the text before trimming, so a line break at either end is refused too.
    for (unsigned char c : AUrl)
      if (c < 0x20) return false;
    TUri uri;
    if (!UriTryParse(trimmed, uri)) return false;
    const std::string host = ZpUpdateHost();
    return !host.empty() && SameText(uri.Scheme, "https") && uri.HasAuthority && SameText(uri.Host, host) &&
           uri.EffectivePort() == 443 && uri.UserName.empty() && uri.Password.empty() && uri.Fragment.empty();
  } catch (...) {
    return false;
  }
}

// The hash covers the manifest text byte for byte, so the text must be passed as received; parsing
// and writing it out again would break the signature. A malformed signature, a key of the wrong
// length and an exception all give false.
bool ZpVerifyEcdsaP256(const std::string& AManifestText, const std::string& ASignatureBase64) {
  try {
    TBytes raw;
    // The signature arrives as two raw 32-byte numbers, 64 bytes in all, and PdfVerifyWithKey is
    // given them as a DER sequence.
    if (!Base64TryDecode(Trim(ASignatureBase64), raw) || raw.size() != 64) return false;
    // Always r followed by s, even when the bytes happen to begin like a DER header.
    const TBytes der = DerSequence({DerInteger(TpdfBig::FromBytes(raw, 0, 32)), DerInteger(TpdfBig::FromBytes(raw, 32, 32))});
    const TBytes digest =
        PdfHash(haSha256, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AManifestText.data()), AManifestText.size()));
    const TBytes& xy = ZpUpdateReleaseValues().PublicKeyXY;
    if (xy.size() != 64) return false;
    TpdfPublicKey key;
    key.KeyType = pkEc;
    key.Curve = ecP256;
    key.X = TpdfBig::FromBytes(xy, 0, 32);
    key.Y = TpdfBig::FromBytes(xy, 32, 32);
    return PdfVerifyWithKey(key, haSha256, digest, der);
  } catch (...) {
    return false;
  }
}

// Both callbacks may be empty; each use tests for that first.
TzpUpdateInstaller::TzpUpdateInstaller(TzpUpdateProgress AProgress, TzpUpdateCancelled ACancelled)
    : FCancelled(std::move(ACancelled)), FProgress(std::move(AProgress)) {}

bool TzpUpdateInstaller::VerifyManifestSignature(const std::string& AManifestText, const std::string& ASignatureBase64) {
  return ZpVerifyEcdsaP256(AManifestText, ASignatureBase64);
}

// The cheap field checks come first and the signature last. The comparison with the manifest and
// the signature need each other: the signature covers just the manifest text, and the comparison
// ties the fields in AInfo, which the download uses, to that text.
bool TzpUpdateInstaller::ValidateUpdateInfo(const TzpUpdateInfo& AInfo, std::string& AErrorText) {
  AErrorText.clear();
  try {
    const TzpUpdateReleaseValues& release = ZpUpdateReleaseValues();
    if (!AInfo.UpdateAvailable) return Fail(AErrorText, "Die Updateinformation enthält keine neue Version.");
    if (!SameText(AInfo.PlatformOs, "macos") || !SameText(AInfo.ArtifactType, "dmg"))
      return Fail(AErrorText, "Das angebotene Update ist kein macOS-Installationsabbild (DMG).");
    if (!SameText(AInfo.CpuArch, ZpUpdateCpuArch()))
      return Fail(AErrorText, "Das angebotene Setup passt nicht zur Architektur dieser zefPDF-Installation.");
    if (!CheckUpdateFileName(AInfo.FileName)) return Fail(AErrorText, "Der Dateiname des Updates ist ungültig.");
    // The upper limit also keeps the later conversion to size_t and the added byte from
    // overflowing.
    if (AInfo.FileSize < 1 || AInfo.FileSize > kMaxUpdateSize)
      return Fail(AErrorText, "Die gemeldete Größe des Updates ist ungültig.");
    if (!ZpIsSha256Hex(AInfo.ChecksumSha256)) return Fail(AErrorText, "Für das Update fehlt eine gültige SHA-256-Prüfsumme.");
    if (!SameText(AInfo.SignatureAlgorithm, "ecdsa-p256-sha256") || !SameText(AInfo.SigningKeyId, release.KeyId))
      return Fail(AErrorText, "Das Update wurde nicht mit dem zefPDF-Freigabeschlüssel signiert.");
    if (!ZpIsAllowedUpdateUrl(AInfo.DownloadPageUrl))
      return Fail(AErrorText, "Der Update-Download stammt nicht vom freigegebenen Update-Server.");
    if (!ZpUpdateCanInstall())
      return Fail(AErrorText, "Die automatische Installation ist nur unter Windows und macOS verfügbar.");
    {
      TJsonValue manifest;
      if (!JsonTryParse(AInfo.UpdateManifestText, manifest) || !manifest.IsObject())
        return Fail(AErrorText, "Das signierte Update-Manifest ist ungültig.");
      // Texts are compared without regard to case. The application's id comes from the release
      // values and not from AInfo, so a manifest for another product does not match.
      const std::pair<const char*, std::string> expected[] = {
          {"application_guid", release.ApplicationGuid}, {"version", AInfo.LatestVersion},
          {"release_channel", AInfo.ReleaseChannel},     {"artifact_type", AInfo.ArtifactType},
          {"platform_os", AInfo.PlatformOs},             {"cpu_arch", AInfo.CpuArch},
          {"file_name", AInfo.FileName}};
      bool same = true;
      for (const auto& [name, value] : expected) same = same && SameText(ZpUpdateJsonField(&manifest, name), value);
      same = same && ManifestInteger(ZpUpdateJsonField(&manifest, "file_size_bytes")) == AInfo.FileSize;
      same = same && SameText(ZpUpdateJsonField(&manifest, "checksum_sha256"), AInfo.ChecksumSha256) &&
             SameText(ZpUpdateJsonField(&manifest, "signature_algorithm"), AInfo.SignatureAlgorithm) &&
             SameText(ZpUpdateJsonField(&manifest, "signing_key_id"), AInfo.SigningKeyId);
      if (!same) return Fail(AErrorText, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein.");
    }
    if (!ZpVerifyEcdsaP256(AInfo.UpdateManifestText, AInfo.UpdateManifestSignature))
      return Fail(AErrorText, "Die Signatur des Update-Manifests ist ungültig.");
    return true;
  } catch (const std::exception& e) {
    AErrorText = e.what();
    return false;
  }
}

std::string ZpUpdateFolder() {
  // Inside the private temporary folder (0700): nobody else can swap the verified image.
  const std::filesystem::path folder = std::filesystem::path(PrivateTempFolder()) / "Updates";
  // An existing folder is no error here; its permissions are then set to 0700 again. Failures
  // throw, and DownloadAndVerify reports them.
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return folder.string();
}

// Other 3xx codes, such as 304, are not followed and end the download as an error.
bool ZpIsRedirectStatus(int32_t AStatus) {
  return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
}

// A relative Location is resolved against the address that sent it, and the result has to pass the
// same rule as a first address. AResult is meant for use after true: when that rule refuses the
// address, the text stays in it.
bool ZpResolveUpdateRedirect(const std::string& ACurrent, const std::string& ALocation, std::string& AResult) {
  AResult.clear();
  try {
    const std::string location = Trim(ALocation);
    if (location.empty()) return false;
    if (!UriTryResolve(ACurrent, location, AResult)) {
      AResult.clear();
      return false;
    }
    return ZpIsAllowedUpdateUrl(AResult);
  } catch (...) {
    AResult.clear();
    return false;
  }
}

bool ZpIsDiskImage(const std::string& APath) {
  std::unique_ptr<std::FILE, TFileClose> f(std::fopen(APath.c_str(), "rb"));
  if (!f) return false;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.get());
  // A disk image ends with a 512-byte block that begins with "koly"; in a file of 10240 bytes it
  // starts at 9728. The lower limit of 1024 also catches the −1 that ftell returns on failure.
  if (size < 1024 || std::fseek(f.get(), size - 512, SEEK_SET) != 0) return false;
  char magic[4] = {0};
  return std::fread(magic, 1, 4, f.get()) == 4 && std::string_view(magic, 4) == "koly";
}

// Asks for cancellation before reporting, so no progress is shown once the user has stopped. The
// progress callback takes the bytes read first and the total second, the reverse of the order
// here.
void TzpUpdateInstaller::ReceiveData(int64_t AContentLength, int64_t AReadCount, bool& AAbort) {
  if (FCancelled) AAbort = FCancelled();
  if (!AAbort && FProgress) FProgress(AReadCount, AContentLength);
}

// After true, AInstallerFileName is the checked file; after false it is empty and AErrorText holds
// the reason.
bool TzpUpdateInstaller::DownloadAndVerify(const TzpUpdateInfo& AInfo, std::string& AInstallerFileName,
                                           std::string& AErrorText) {
  AInstallerFileName.clear();
  AErrorText.clear();
  // Comes before any file access, because FileName becomes part of a path below and has been
  // checked for separators by then.
  if (!ValidateUpdateInfo(AInfo, AErrorText)) return false;
  std::string workFile;
  try {
    const std::filesystem::path folder = ZpUpdateFolder();
    AInstallerFileName = (folder / AInfo.FileName).string();
    // The final name appears just for a file that has passed the checks; until then the data stays
    // under ".part".
    workFile = AInstallerFileName + ".part";
    std::error_code ignored;
    // A remainder of an earlier attempt has to go, because the "x" in the open mode below makes
    // fopen fail on an existing file.
    std::filesystem::remove(workFile, ignored);
    THttpOptions options;
    options.ConnectTimeoutMs = 15000;
    options.ResponseTimeoutMs = 600000;
    options.UserAgent = "zefPDF Update/" + AInfo.LatestVersion;
    // One byte over the announced size is enough to fail the size check.
    options.MaxBody = static_cast<size_t>(AInfo.FileSize) + 1;
    options.CaFile = GCaFile;
    options.ConnectTo = GConnectTo;
    {
      std::unique_ptr<std::FILE, TFileClose> file(std::fopen(workFile.c_str(), "wbx"));
      if (!file) throw EFCreateError(Format("Die Datei %s kann nicht angelegt werden.", {workFile}));
      const THttpReceive receive = [this](int64_t ALength, int64_t ARead, bool& AAbort) { ReceiveData(ALength, ARead, AAbort); };
      std::string address = AInfo.DownloadPageUrl;
      // Follows three redirects at most, so a fourth request is the last; if it is answered with a
      // redirect too, the download fails.
      for (int32_t redirects = 0;; ++redirects) {
        // The body of a redirect answer may already be in the file. Flushing first keeps buffered
        // bytes from being written after the cut, and rewinding makes the next body start at 0.
        std::fflush(file.get());
        std::filesystem::resize_file(workFile, 0);
        std::rewind(file.get());
        const THttpFileResult response = HttpGetToFile(Trim(address), file.get(), options, receive);
        // Leaves the verdict to the checks after the loop: a cancelled download is reported there,
        // and an incomplete file fails the size check.
        if (response.Aborted) break;
        if (response.Status >= 200 && response.Status <= 299) break;
        if (!ZpIsRedirectStatus(response.Status))
          throw EUpdateError(ZpTrFmt("Der Update-Server antwortete mit HTTP %d.", {response.Status}));
        if (redirects == 3) throw EUpdateError(ZpTr("Der Update-Download enthält zu viele Weiterleitungen."));
        std::string next;
        if (!ZpResolveUpdateRedirect(Trim(address), response.Location, next))
          throw EUpdateError(ZpTr("Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."));
        address = next;
      }
      // Buffered data may reach the disk only now, so a full disk can show up in this result.
      // Calling release() keeps the deleter from closing the file again. The file must be closed
      // before its size and hash are taken by path.
      if (std::fclose(file.release()) != 0) throw EWriteError(Format("Die Datei %s kann nicht geschrieben werden.", {workFile}));
    }
    if (FCancelled && FCancelled()) throw EUpdateError(ZpTr("Der Update-Download wurde abgebrochen."));
    if (static_cast<int64_t>(std::filesystem::file_size(workFile)) != AInfo.FileSize)
      throw EUpdateError(ZpTr("Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."));
    // The expected value has been matched with the signed manifest in ValidateUpdateInfo.
    if (!SameText(ZpUpdateFileSha256(workFile), AInfo.ChecksumSha256))
      throw EUpdateError(ZpTr("Die SHA-256-Prüfsumme des Downloads ist ungültig."));
    if (!ZpIsDiskImage(workFile))
      throw EUpdateError(ZpTr("Die heruntergeladene Datei ist kein gültiges macOS-Installationsabbild."));
    // An older download of the same name is replaced; if there is none, remove does nothing. Both
    // names lie in one folder, so the rename moves no data.
    std::filesystem::remove(AInstallerFileName);
    std::filesystem::rename(workFile, AInstallerFileName);
    return true;
  } catch (const std::exception& e) {
    AErrorText = e.what();
    AInstallerFileName.clear();
    std::error_code ignored;
    // The name is still empty if creating the folder failed. The file handle is closed by now, as
    // leaving the inner block released it.
    if (!workFile.empty()) std::filesystem::remove(workFile, ignored);
    return false;
  }
}
