// The loader's cookie file: long-lived, well-formed cookies of the shared jar in a JSON file
// of our own, replaced safely and read back after every write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html {

namespace detail_cookies {

constexpr size_t kCookieTextMaxChars = 65536;
constexpr size_t kCookieNameValueMaxBytes = 4096;
constexpr size_t kCookieDomainPathMaxBytes = 1024;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// A rename is durable only once its directory entry is flushed too, so the folder itself is opened
// and synced. This is best effort: a folder that can't be opened is skipped and the save still
// counts.
void SyncFolder(const std::string& AFolder) {
  const int fd = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A text shorter than three bytes just compares unequal, so empty and tiny files pass through
// unchanged.
std::string StripBom(std::string AText) {
  if (AText.compare(0, 3, kUtf8Bom) == 0) AText.erase(0, 3);
  return AText;
}

}  // namespace detail_cookies

using namespace detail_cookies;

// Empty text passes only with AAllowEmpty, which IsPersistableCookie grants to the value alone; a
// name, domain or path must hold something.
bool IsSafeCookieText(std::string_view AText, bool AAllowEmpty) {
  if (!AAllowEmpty && AText.empty()) return false;
  if (CodePointCount(AText) > kCookieTextMaxChars) return false;
  // The length 3 is spelled out because the set begins with NUL, which would otherwise end the
  // literal and leave no characters to search for.
  return AText.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// Filter for both directions: SerializeCookieJar skips what fails here, and LoadPersistentCookies
// applies it again to each entry read back.
bool IsPersistableCookie(const THttpCookie& ACookie) {
  if (!IsSafeCookieText(ACookie.Name, false) || !IsSafeCookieText(ACookie.Domain, false) ||
      !IsSafeCookieText(ACookie.Path, false) || !IsSafeCookieText(ACookie.Value, true))
    return false;
  // Sizes are bytes, and name and value share one limit: a name of 96 bytes leaves 4000 for the
  // value.
  if (ACookie.Name.size() + ACookie.Value.size() > kCookieNameValueMaxBytes ||
      ACookie.Domain.size() > kCookieDomainPathMaxBytes || ACookie.Path.size() > kCookieDomainPathMaxBytes)
    return false;
  if (ACookie.Name.find_first_of(";=") != std::string::npos) return false;
  // Works on a copy, so the cookie keeps its domain as written. ".example.com" is checked as
  // "example.com", while a domain of dots alone ends up empty and is refused.
  std::string domain = Trim(ACookie.Domain);
  while (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  if (domain.empty() || domain.find_first_of("/\\: ") != std::string::npos) return false;
  if (ACookie.Path.empty() || ACookie.Path[0] != '/') return false;
  // The jar holds UTC, so the expiry is compared with UTC.
  return ACookie.Expires > NowUTC();
}

bool RestrictFileToOwner(const std::string& APath) { return chmod(APath.c_str(), S_IRUSR | S_IWUSR) == 0; }

// The text serves two purposes: it is the file's content after the byte order mark, and it is the
// snapshot that later saves compare with to see whether anything changed.
std::string THtmlBrowserResourceLoader::SerializeCookieJar() {
  TJsonWriteOptions options;
  options.EscapeNonAscii = true;
  TJsonWriter w(options);
  w.BeginObject();
  w.Key("version");
  w.Integer(1);
  w.Key("cookies");
  w.BeginArray();
  size_t written = 0;
  for (const THttpCookie& cookie : FCookieManager->List()) {
    // The cap counts cookies written, not cookies looked at, so skipped ones use up no place.
    if (written >= kHtmlCookieFileMaxCookies) break;
    if (!IsPersistableCookie(cookie)) continue;
    w.BeginObject();
    w.Key("name");
    w.String(cookie.Name);
    w.Key("value");
    w.String(cookie.Value);
    w.Key("expires");
    w.Number(cookie.Expires);
    w.Key("domain");
    w.String(cookie.Domain);
    w.Key("path");
    w.String(cookie.Path);
    w.Key("secure");
    w.Bool(cookie.Secure);
    w.Key("httpOnly");
    w.Bool(cookie.HttpOnly);
    w.EndObject();
    ++written;
  }
  w.EndArray();
  w.EndObject();
  return w.TakeText();
}

// Takes no lock itself; the callers here hold FCookiePersistenceLock. The new text goes to a
// temporary file in the target's folder, is renamed over the target and then read back. True means
// that the file holds the current state or, without AForce, that nothing changed since the last
// good save or load.
bool THtmlBrowserResourceLoader::SavePersistentCookies(bool AForce) {
  if (FCookieStoragePath.empty()) return false;
  std::string temp;
  bool result = false;
  try {
    const std::string state = SerializeCookieJar();
    if (!AForce && state == FLastPersistentCookieState) return true;
    if (static_cast<int64_t>(state.size()) > kHtmlCookieFileMaxBytes) return false;
    const std::filesystem::path target(FCookieStoragePath);
    const std::string folder = target.parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Created owner-only and exclusively: nobody else can have opened it first.
    bool written = false;
    for (int attempt = 0; attempt < 8 && !written; ++attempt) {
      // The temporary file sits beside the target because rename can't cross file systems. The
      // substr drops the braces around the GUID's 36 characters.
      temp = folder + "/." + target.filename().string() + "." + GUIDToString(CreateGUID()).substr(1, 36) + ".tmp";
      written = WriteNewOwnerOnlyFile(temp, std::string(kUtf8Bom) + state, true);
      // Only a name already taken is worth another try with a new GUID; any other error would just
      // repeat.
      if (!written && errno != EEXIST) break;
    }
    if (written && RestrictFileToOwner(temp)) {
      const std::string backup = FCookieStoragePath + ".bak";
      bool placed = false;
      struct stat st {};
      // lstat looks at the name itself, so even a symbolic link pointing nowhere counts as an
      // existing entry.
      if (lstat(FCookieStoragePath.c_str(), &st) == 0) {
        // A backup left by an interrupted save must go first, since link fails when its new name
        // exists.
        unlink(backup.c_str());
        // The old file stays reachable as the backup until the new one is in place.
        if (link(FCookieStoragePath.c_str(), backup.c_str()) == 0) {
          placed = rename(temp.c_str(), FCookieStoragePath.c_str()) == 0;
          if (placed) SyncFolder(folder);
          // Dropped even when the rename failed, as the old file then still stands under its own
          // name.
          unlink(backup.c_str());
        }
      } else {
        placed = rename(temp.c_str(), FCookieStoragePath.c_str()) == 0;
        if (placed) SyncFolder(folder);
      }
      std::string back;
      // The three extra bytes make room for the byte order mark, which the size check on the state
      // did not count.
      if (placed && ReadRegularFile(FCookieStoragePath, kHtmlCookieFileMaxBytes + 3, back) &&
          StripBom(back) == state && RestrictFileToOwner(FCookieStoragePath)) {
        // The snapshot moves on only after the read-back matched, so a failed save is tried again
        // next time instead of being taken for unchanged.
        FLastPersistentCookieState = state;
        result = true;
      }
    }
  } catch (const std::exception&) {
    result = false;
  }
  // After a successful rename this name is gone and the call does nothing; on the failure paths it
  // removes the leftover.
  if (!temp.empty()) unlink(temp.c_str());
  return result;
}

// Takes no lock either. A path that is unset or can't be examined counts as success, and the jar
// as it stands becomes the snapshot.
bool THtmlBrowserResourceLoader::LoadPersistentCookies() {
  struct stat st {};
  if (FCookieStoragePath.empty() || stat(FCookieStoragePath.c_str(), &st) != 0) {
    FLastPersistentCookieState = SerializeCookieJar();
    return true;
  }
  if (st.st_size <= 0 || st.st_size > kHtmlCookieFileMaxBytes) return false;
  try {
    std::string text;
    // The exception ends in the handler below, which empties the jar as for any other failure
    // while loading.
    if (!ReadRegularFile(FCookieStoragePath, kHtmlCookieFileMaxBytes, text))
      throw EFOpenError("Cookie-Datei nicht lesbar.");
    text = StripBom(std::move(text));
    TJsonValue root;
    if (!JsonTryParse(text, root) || !root.IsObject()) return false;
    int64_t version = 0;
    const TJsonValue* v = root.Member("version");
    if (!v || !v->TryGetInt64(version) || version != 1) return false;
    const TJsonValue* cookies = root.Member("cookies");
    if (!cookies || !cookies->IsArray()) return false;
    // Here the cap counts entries looked at, including those skipped below.
    const size_t count = std::min(cookies->Count(), kHtmlCookieFileMaxCookies);
    for (size_t i = 0; i < count; ++i) {
      const TJsonValue& item = cookies->Item(i);
      if (!item.IsObject()) continue;
      auto str = [&](const char* AName) {
        const TJsonValue* m = item.Member(AName);
        return m && m->IsString() ? m->AsString() : std::string();
      };
      auto flag = [&](const char* AName) {
        const TJsonValue* m = item.Member(AName);
        return m && m->AsBool();
      };
      THttpCookie cookie;
      cookie.Name = str("name");
      cookie.Value = str("value");
      cookie.Domain = str("domain");
      cookie.Path = str("path");
      cookie.Secure = flag("secure");
      cookie.HttpOnly = flag("httpOnly");
      const TJsonValue* expires = item.Member("expires");
      double e = 0;
      if (expires && expires->IsNumber() && expires->TryGetDouble(e)) cookie.Expires = e;
      // Also drops cookies that expired since the file was written.
      if (!IsPersistableCookie(cookie)) continue;
      cookie.Domain = Trim(cookie.Domain);
      if (!FCookieManager->Add(cookie)) throw EConvertError("Cookie abgelehnt.");
    }
    // The snapshot is the file's own text, so if entries were dropped, the next serialization
    // differs and the file is rewritten.
    FLastPersistentCookieState = text;
    return true;
  } catch (const std::exception&) {
    // All or nothing: cookies added before the failure don't stay behind in the jar.
    FCookieManager->Clear();
    return false;
  }
}

void THtmlBrowserResourceLoader::ConfigurePersistentCookies(const std::u16string& AStoragePath) {
  std::string path = Utf16ToUtf8(AStoragePath);
  path = Trim(path);
  if (!path.empty()) {
    std::error_code ec;
    // Normalizing makes different spellings of one path equal, such as "/a/b/../c" and "/a/c", so
    // the comparison below doesn't reload the jar needlessly.
    path = std::filesystem::absolute(path, ec).lexically_normal().string();
  }
  std::lock_guard guard(FCookiePersistenceLock);
  // Paths compare exactly: letter case names other files here.
  if (path == FCookieStoragePath) return;
  // The jar is emptied before the path changes, so cookies of the old storage never reach the new
  // file.
  FCookieManager->Clear();
  FCookieStoragePath = path;
  FLastPersistentCookieState.clear();
  if (!path.empty())
    LoadPersistentCookies();
  else
    FLastPersistentCookieState = SerializeCookieJar();
}

void THtmlBrowserResourceLoader::ClearCookies() {
  std::lock_guard guard(FCookiePersistenceLock);
  FCookieManager->Clear();
  FLastPersistentCookieState.clear();
  // Writing the emptied jar removes the old cookies from disk as well, not just from memory.
  if (!FCookieStoragePath.empty())
    SavePersistentCookies(true);
  else
    FLastPersistentCookieState = SerializeCookieJar();
}

void THtmlBrowserResourceLoader::PersistCookiesAfterResponse(const THttpClientResult* AResponse) {
  // Responses that set no cookie leave before the lock is taken.
  if (!AResponse || AResponse->CookiesSet <= 0) return;
  std::lock_guard guard(FCookiePersistenceLock);
  if (FCookieStoragePath.empty()) return;
  // Unforced, so a response that set only cookies IsPersistableCookie refuses causes no write.
  SavePersistentCookies(false);
}

}  // namespace zef::html
