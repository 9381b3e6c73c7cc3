// Updates: the offer of the update service, its signed manifest, the download of the disk
// image over HTTPS and its verification before anything may run it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TJsonValue;

// One offer of the update service, copied by value wherever it is held.
struct TzpUpdateInfo {
  bool UpdateAvailable = false;
  std::string LatestVersion;
  std::string ReleaseChannel;
  bool Mandatory = false;
  std::string Title;
  std::string ReleaseNotes;
  std::string DownloadPageUrl;
  std::string ChecksumSha256;
  std::string SignatureAlgorithm;
  std::string SigningKeyId;
  std::string UpdateManifestSignature;  // Base64 of r followed by s (64 bytes)
  std::string UpdateManifestText;       // JSON exactly as signed
  std::string ArtifactId;
  std::string ArtifactType;
  std::string PlatformOs;
  std::string CpuArch;
  std::string FileName;
  int64_t FileSize = 0;
  std::string Locale;
  bool IsCached = false;
  TDateTime CachedAtUtc = 0;
  TDateTime CacheValidUntilUtc = 0;
  TDateTime DownloadUrlValidUntilUtc = 0;
  bool HasDownloadUrlValidUntilUtc = false;
  std::string LastSyncError;
};

// The values fixed for a release line.
struct TzpUpdateReleaseValues {
  std::string UpdateHost;       // every update address names this host
  TBytes PublicKeyXY;           // P-256 point: X then Y, 32 bytes each, big-endian
  std::string KeyId;            // 22 lower-case ASCII characters
  std::string ApplicationGuid;  // 36 characters, lower-case hexadecimal with hyphens
  std::string DownloadPage;     // the maker's page for installing by hand
};

// No update service exists for this build: the built-in values name no host.
const TzpUpdateReleaseValues& ZpUpdateReleaseValues();
// Seam for tests: other release values (nullptr restores the built-in ones). Not thread-safe.
void ZpSetUpdateReleaseValues(const TzpUpdateReleaseValues* AValues);
// The host the update check talks to: the release values' host, else the one configured in the
// setting "update.server" (a plain host name) as last taken by ZpTakeConfiguredUpdateHost.
// Empty: no host, no check, nothing leaves the machine. Safe on any thread.
std::string ZpUpdateHost();
// Takes the configured host from the settings (main thread).
void ZpTakeConfiguredUpdateHost();

// Seams for tests: whether automatic installation counts as supported (nullopt: the
// platform's answer), and a CA file and libcurl connect-to entry for the downloads. The
// program never sets them.
void ZpSetUpdateCanInstall(std::optional<bool> ACanInstall);
void ZpSetUpdateTransport(const std::string& ACaFile, const std::string& AConnectTo);
void ZpUpdateTransport(std::string& ACaFile, std::string& AConnectTo);

using TzpUpdateProgress = std::function<void(int64_t AReceived, int64_t ATotal)>;
using TzpUpdateCancelled = std::function<bool()>;

class TzpUpdateInstaller {
 public:
  TzpUpdateInstaller(TzpUpdateProgress AProgress, TzpUpdateCancelled ACancelled);

  // True with AErrorText empty when the offer passes every check; else the translated reason
  // of the first check that failed. Never raises.
  static bool ValidateUpdateInfo(const TzpUpdateInfo& AUpdateInfo, std::string& AErrorText);
  static bool VerifyManifestSignature(const std::string& AManifestText, const std::string& ASignatureBase64);

  // Validates, downloads into the update folder and proves size, SHA-256 and disk-image
  // trailer. True: AInstallerFileName names the verified image. False: AInstallerFileName is
  // empty, AErrorText holds the reason and no working file is left.
  bool DownloadAndVerify(const TzpUpdateInfo& AUpdateInfo, std::string& AInstallerFileName, std::string& AErrorText);
  // Writes the installer script beside the image and starts it detached: it waits for this
  // process to end, swaps the application bundle for the image's and starts the new version.
  static bool LaunchInstaller(const std::string& AInstallerFileName, const std::string& AApplicationFileName,
                              std::string& AErrorText);
  // The switches of the Windows setup program for a silent update of that installation.
  static std::string BuildInstallerParameters(const std::string& AApplicationFileName);

  // Per received chunk: asks the cancel query (its answer aborts) and reports progress.
  void ReceiveData(int64_t AContentLength, int64_t AReadCount, bool& AAbort);

 private:
  TzpUpdateCancelled FCancelled;
  TzpUpdateProgress FProgress;
};

bool ZpVerifyEcdsaP256(const std::string& AManifestText, const std::string& ASignatureBase64);
bool ZpIsAllowedUpdateUrl(const std::string& AUrl);
bool ZpIsSha256Hex(std::string_view AText);
std::string ZpUpdateCpuArch();
bool ZpUpdateCanInstall();
// A member of the manifest as text: a string's contents, a number's literal; empty when the
// object or the member is missing.
std::string ZpUpdateJsonField(const TJsonValue* AObject, std::string_view AName);

// The folder of downloaded images inside the private temporary folder.
std::string ZpUpdateFolder();
// AResult is ALocation resolved against ACurrent; true when it may be followed.
bool ZpResolveUpdateRedirect(const std::string& ACurrent, const std::string& ALocation, std::string& AResult);
bool ZpIsRedirectStatus(int32_t AStatus);
// SHA-256 of a file as lower-case hexadecimal, read in 1 MiB blocks.
std::string ZpUpdateFileSha256(const std::string& APath);
// An Apple UDIF image: at least 1024 bytes and "koly" 512 bytes before the end.
bool ZpIsDiskImage(const std::string& APath);

// The ".app" folder an executable lies in (…/X.app/Contents/MacOS/exe), else empty.
std::string ZpAppBundleOfExecutable(const std::string& AExecutable);
// The text as one single-quoted POSIX shell word.
std::string ZpShellQuote(std::string_view AText);
// The installer script's text.
std::string ZpUpdateInstallerScript();

// Opens a web or mail address with the desktop's handler (xdg-open, no shell); raises for any
// other kind of address.
void ZpOpenExternalUrl(const std::string& AUrl);
// Starts a program found on PATH with an argument vector (no shell), in its own session and
// with no standard streams; returns its process id. With AReap a thread collects its exit,
// else the caller must wait for it. Raises when it cannot be started.
int32_t ZpStartProgram(const std::vector<std::string>& AArgs, bool AReap);
// Starts a new instance of this program, detached, without a shell.
void ZpRestartApplication();
