// The HTML viewer's resource loader: local files, data: images and http(s) through pooled
// clients with one cookie jar, an in-memory response cache with HTTP freshness rules, and an
// optional cookie file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class THttpClient;
class THttpCookieJar;
struct THttpClientResult;
struct THttpCookie;

namespace zef::html {

struct THtmlBrowserDownloadResult;
struct THtmlBrowserNavigationResourceResult;
class THtmlBrowserTransfer;

enum THtmlBrowserResourceKind : uint8_t { hbrkDocument = 0, hbrkStylesheet = 1, hbrkText = 2, hbrkImage = 3, hbrkBinary = 4 };

using THtmlBrowserCancelQuery = std::function<bool()>;
bool IsCancelRequested(const THtmlBrowserCancelQuery& AQuery);

// Body limits per kind: the announced length, the received count and a local file's size.
inline constexpr int64_t kHtmlResourceTextLimit = int64_t{16} << 20;   // documents, stylesheets, text
inline constexpr int64_t kHtmlResourceImageLimit = int64_t{32} << 20;  // the disk cache's entry limit
inline constexpr int64_t kHtmlResourceBinaryLimit = int64_t{8} << 20;  // fonts and other binaries
int64_t HtmlResourceSizeLimit(THtmlBrowserResourceKind AKind);

inline constexpr int32_t kHtmlSharedCacheEntries = 256;
inline constexpr int64_t kHtmlSharedCacheBytes = 67108864;
inline constexpr int32_t kHtmlIdleHttpClients = 16;
inline constexpr int32_t kHtmlMaxRedirects = 5;
inline constexpr int32_t kHtmlConnectTimeoutMs = 15000;
inline constexpr int32_t kHtmlResponseTimeoutMs = 30000;
inline constexpr char16_t kHtmlBrowserUserAgent[] = u"zefBrowser/1.0";
inline constexpr char16_t kHtmlBrowserAcceptLanguage[] = u"de-DE,de;q=0.9,en;q=0.8";

struct THtmlBrowserBinaryResource {
  TBytes Bytes;
  std::u16string FinalUrl;
  std::u16string MimeType;
  std::u16string ContentDisposition, CacheControl, ETag, ExpiresHeader, LastModified, Vary;
  std::u16string VaryRequestSignature;
  TDateTime StoredAtUtc = 0, FreshUntilUtc = 0;
  bool MustRevalidate = false;
  bool IsLocal = false;
  int32_t StatusCode = 0;
  uint64_t LastAccessSequence = 0;
};

struct THtmlBrowserTextResource {
  std::u16string Text, FinalUrl, MimeType;
};

// The response headers the cache rules read (a view of a client result, or of a test's table).
class THtmlResponseHeaders {
 public:
  virtual ~THtmlResponseHeaders() = default;
  // The last header of that name (letter case ignored), trimmed; empty when absent.
  virtual std::u16string Header(std::u16string_view AName) const = 0;
};

// ---- cache validation rules ----
bool ApplyResponseCacheHeaders(THtmlBrowserBinaryResource& AEntry, const THtmlResponseHeaders& AResponse,
                               bool ARevalidation, std::u16string_view AAccept, std::u16string_view ACookieHeader);
bool IsCachedResourceFresh(const THtmlBrowserBinaryResource& AEntry);
std::u16string BuildVaryRequestSignature(std::u16string_view AVary, std::u16string_view AAccept,
                                         std::u16string_view ACookieHeader);
bool TryParseHttpDate(std::u16string_view AText, TDateTime& AValue);
bool HeaderHasDirective(std::u16string_view AHeaderValue, std::u16string_view AName);
bool TryGetHeaderDirectiveInt64(std::u16string_view AHeaderValue, std::u16string_view AName, int64_t& AValue);

// ---- loader helpers ----
// AOriginUrl is the URL of the document asking: empty or not http(s) for a local document
// (help, legal texts, chat), which may read local files; a web document may not.
bool IsFetchableResourceUrl(std::u16string_view AUrl, THtmlBrowserResourceKind AKind,
                            std::u16string_view AOriginUrl = {});
bool TryResolveLocalPath(std::u16string_view AUrl, std::string& APath);
std::u16string MimeTypeFromExtension(std::string_view APath);
std::u16string BuildResourceCacheKey(std::u16string_view AUrl, THtmlBrowserResourceKind AKind,
                                     std::u16string_view AAccept);
std::u16string DefaultAcceptHeader(THtmlBrowserResourceKind AKind);

// Follows the hops of one transfer: the final URL, the size limit and the cancel query.
class THtmlBrowserRedirectTracker {
 public:
  THtmlBrowserRedirectTracker(std::u16string_view ARequestedUrl, THtmlBrowserCancelQuery AShouldCancel,
                              int64_t AMaxResponseBytes);
  // The client's redirect hook: false refuses the hop.
  bool Redirect(const std::string& AFrom, const std::string& ATo);
  // The client's progress hook.
  void ReceiveData(int64_t AContentLength, int64_t AReadCount, bool& AAbort);
  const std::u16string& FinalUrl() const { return FFinalUrl; }
  bool ResponseTooLarge() const { return FResponseTooLarge; }
  // Reports every allowed hop (from, to) to an observer (the browser's history).
  std::function<void(const std::u16string&, const std::u16string&)> OnRedirect;

 private:
  THtmlBrowserCancelQuery FShouldCancel;
  std::u16string FFinalUrl;
  int64_t FMaxResponseBytes;
  bool FResponseTooLarge = false;
};

// Transport settings tests change (the program never does): an extra CA file trusted with
// verification on, and the stall limit.
struct THtmlBrowserTransportForTesting {
  std::string CaFile;
  int32_t ResponseTimeoutMs = kHtmlResponseTimeoutMs;
};
void SetHtmlBrowserTransportForTesting(const THtmlBrowserTransportForTesting& ASettings);

class THtmlBrowserResourceLoader {
 public:
  THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes);
  ~THtmlBrowserResourceLoader();
  THtmlBrowserResourceLoader(const THtmlBrowserResourceLoader&) = delete;
  THtmlBrowserResourceLoader& operator=(const THtmlBrowserResourceLoader&) = delete;

  void ClearCache();
  void ClearCookies();
  void ConfigurePersistentCookies(const std::u16string& AStoragePath);
  const std::string& CookieStoragePath() const { return FCookieStoragePath; }

  bool FetchBytes(const std::u16string& AUrl, TBytes& ABytes, std::u16string& AFinalUrl, std::u16string& AMimeType,
                  THtmlBrowserResourceKind AKind, const std::u16string& AAcceptHeader,
                  const THtmlBrowserCancelQuery& AShouldCancel, std::u16string_view AOriginUrl = {});
  bool FetchText(const std::u16string& AUrl, std::u16string& AText, THtmlBrowserResourceKind AKind,
                 const THtmlBrowserCancelQuery& AShouldCancel, std::u16string_view AOriginUrl = {});
  bool FetchDocument(const std::u16string& AUrl, std::u16string& AText, std::u16string& AFinalUrl,
                     const THtmlBrowserCancelQuery& AShouldCancel, std::u16string_view AOriginUrl = {});

  // A link followed or a form sent (uHtmlViewerBrowserNavigation): a document to show, an answer
  // without content, or a file saved into the folder. False for refused requests, failures,
  // limits and cancels; exceptions for network, file and programming errors.
  bool FetchNavigationRequest(const std::u16string& AUrl, const std::u16string& ADownloadDirectory,
                              const std::u16string& AMethod, const std::u16string& AContentType, const TBytes& ABody,
                              THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes,
                              int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel);
  bool FetchNavigationOrDownload(const std::u16string& AUrl, const std::u16string& ADownloadDirectory,
                                 THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes,
                                 int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel);
  // Saves an http(s) or data: URL as a file of the folder (created when missing).
  bool DownloadToDirectory(const std::u16string& AUrl, const std::u16string& ADirectory,
                           THtmlBrowserDownloadResult& ADownload, int64_t AMaxBytes,
                           const std::u16string& AFallbackFileName, const THtmlBrowserCancelQuery& AShouldCancel);

  // Every redirect hop a fetch follows is reported here (from, to), on the fetching thread.
  void SetRedirectObserver(std::function<void(const std::u16string&, const std::u16string&)> AObserver);

  // For the cache rules and tests.
  bool CachedVaryMatches(const THtmlBrowserBinaryResource& AEntry, std::u16string_view AUrl,
                         std::u16string_view AAccept);
  THttpCookieJar& CookieJar() { return *FCookieManager; }
  size_t CacheEntryCount();
  int64_t CacheByteCount();
  bool TryGetCachedResource(const std::u16string& AKey, THtmlBrowserBinaryResource& AEntry);
  void StoreCachedResource(const std::u16string& AKey, THtmlBrowserBinaryResource AEntry);
  void RemoveCachedResource(const std::u16string& AKey);
  size_t IdleClientCount();

  // Cookie file (the caller of the two file operations holds the persistence lock).
  bool SavePersistentCookies(bool AForce);
  bool LoadPersistentCookies();
  std::string SerializeCookieJar();
  void PersistCookiesAfterResponse(const THttpClientResult* AResponse);

 private:
  friend class THtmlBrowserTransfer;
  std::unique_ptr<THttpClient> AcquireHttpClient();
  void ReleaseHttpClient(std::unique_ptr<THttpClient> AClient);
  std::unique_ptr<THttpClient> CreateHttpClient();
  void TrimBinaryCache();

  std::mutex FCacheLock;
  std::unordered_map<std::u16string, THtmlBrowserBinaryResource> FBinaryCache;
  int64_t FCacheByteCount = 0;
  uint64_t FCacheSequence = 0;
  int64_t FMaxCacheBytes;
  int32_t FMaxCacheEntries;
  std::unique_ptr<THttpCookieJar> FCookieManager;
  std::recursive_mutex FCookiePersistenceLock;
  std::string FCookieStoragePath;
  std::string FLastPersistentCookieState;
  std::mutex FHttpClientLock;
  std::vector<std::unique_ptr<THttpClient>> FIdleHttpClients;
  std::mutex FObserverLock;
  std::function<void(const std::u16string&, const std::u16string&)> FRedirectObserver;
};

THtmlBrowserResourceLoader& SharedHtmlBrowserResourceLoader();

// ---- cookie file rules ----
inline constexpr int64_t kHtmlCookieFileMaxBytes = 1048576;
inline constexpr size_t kHtmlCookieFileMaxCookies = 3300;
bool IsSafeCookieText(std::string_view AText, bool AAllowEmpty);
bool IsPersistableCookie(const THttpCookie& ACookie);
bool RestrictFileToOwner(const std::string& APath);

}  // namespace zef::html
