#include "platform/rtl/zefRtl.Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Uri.h"

namespace {

struct TCurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Our words for the transfer failures a user meets (no network, a wrong address, a server away
// or slow, a certificate refused); the network library's text follows them.
const char* FailureWords(CURLcode ACode) {
  switch (ACode) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return RtlTrMark("Die Adresse ist ungültig.");
    case CURLE_COULDNT_RESOLVE_PROXY: return RtlTrMark("Der Proxy-Server wurde nicht gefunden.");
    case CURLE_COULDNT_RESOLVE_HOST:
      return RtlTrMark("Der Server wurde nicht gefunden. Bitte die Internetverbindung und die Adresse prüfen.");
    case CURLE_COULDNT_CONNECT: return RtlTrMark("Keine Verbindung zum Server möglich.");
    case CURLE_OPERATION_TIMEDOUT: return RtlTrMark("Der Server antwortet nicht (Zeitüberschreitung).");
    case CURLE_TOO_MANY_REDIRECTS: return RtlTrMark("Zu viele Weiterleitungen.");
    case CURLE_GOT_NOTHING: return RtlTrMark("Der Server hat keine Antwort gesendet.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return RtlTrMark("Die Verbindung zum Server wurde unterbrochen.");
    case CURLE_SSL_CONNECT_ERROR: return RtlTrMark("Die sichere Verbindung zum Server ist fehlgeschlagen.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return RtlTrMark("Das Zertifikat des Servers wurde nicht anerkannt.");
    default: return nullptr;
  }
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSink {
  TBytes* Body;
  size_t Limit;
  bool TooLarge = false;
};

size_t Write(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* sink = static_cast<TSink*>(AUser);
  const size_t n = ASize * ACount;
  if (sink->Body->size() + n > sink->Limit) {
    sink->TooLarge = true;
    return 0;  // ends the transfer
  }
  sink->Body->insert(sink->Body->end(), AData, AData + n);
  return n;
}

bool StartsWithNoCase(const std::string& AText, const char* APrefix) {
  for (size_t i = 0; APrefix[i]; ++i) {
    if (i >= AText.size()) return false;
    char c = AText[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != APrefix[i]) return false;
  }
  return true;
}

// The settings every request shares: web protocols only, no redirect followed by libcurl, TLS
// verified, the time-outs and the user agent.
void Configure(CURL* c, const std::string& AUrl, const THttpOptions& AOptions,
               std::unique_ptr<curl_slist, TSlistFree>& AConnectTo) {
  curl_easy_setopt(c, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!AOptions.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, AOptions.CaFile.c_str());
  if (!AOptions.ConnectTo.empty()) {
    AConnectTo.reset(curl_slist_append(nullptr, AOptions.ConnectTo.c_str()));
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, AConnectTo.get());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(AOptions.ConnectTimeoutMs));
  // A stalled answer: less than one byte a second for the response time-out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((AOptions.ResponseTimeoutMs + 999) / 1000));
  if (AOptions.TotalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(AOptions.TotalTimeoutMs));
  curl_easy_setopt(c, CURLOPT_USERAGENT, AOptions.UserAgent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

std::string HttpFailureText(const std::string& AUrl, int ACode, const std::string& ADetail) {
  const char* words = FailureWords(static_cast<CURLcode>(ACode));
  const std::string detail = ADetail.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(ACode))) : ADetail;
  return RtlTrFmt("HTTP-Fehler bei %s: %s", {AUrl, words ? RtlTr(words) + " (" + detail + ")" : detail});
}

bool HttpIsWebUrl(const std::string& AUrl) {
  return StartsWithNoCase(AUrl, "http://") || StartsWithNoCase(AUrl, "https://");
}

THttpResponse HttpRequest(const std::string& AUrl, const std::string& AContentType, const TBytes& ABody,
                          const THttpOptions& AOptions) {
  GlobalInit();
  THttpResponse r;
  std::string url = AUrl;
  bool post = !ABody.empty();
  for (int32_t hop = 0;; ++hop) {
    if (!HttpIsWebUrl(url)) throw EHttpError(Format("Adresse nicht erlaubt: %s", {url}));
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) throw EHttpError("HTTP-Client nicht verfügbar.");
    CURL* c = curl.get();
    r.Body.clear();
    TSink sink{&r.Body, AOptions.MaxBody};
    char error[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, TSlistFree> connectTo;
    Configure(c, url, AOptions, connectTo);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(AOptions.MaxBody));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    std::unique_ptr<curl_slist, TSlistFree> headers;
    if (post) {
      headers.reset(curl_slist_append(nullptr, ("Content-Type: " + AContentType).c_str()));
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, ABody.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
    }
    const CURLcode code = curl_easy_perform(c);
    if (sink.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
      throw EHttpError(RtlTrFmt("Antwort von %s ist zu groß.", {url}));
    if (code != CURLE_OK)
      throw EHttpError(HttpFailureText(url, code, error));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.Status = static_cast<int32_t>(status);
    r.Url = url;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return r;
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    if (!next) return r;
    if (hop >= AOptions.MaxRedirects) throw EHttpError(Format("Zu viele Weiterleitungen bei %s.", {AUrl}));
    const std::string target = next;
    // No other scheme and no step down from https to http.
    if (!HttpIsWebUrl(target) || (StartsWithNoCase(url, "https://") && !StartsWithNoCase(target, "https://")))
      throw EHttpError(Format("Weiterleitung nicht erlaubt: %s", {target}));
    if (status == 301 || status == 302 || status == 303) post = false;
    url = target;
    if (status != 307 && status != 308) post = false;
  }
}

namespace {

struct TFileSink {
  std::FILE* File;
  size_t Limit;
  size_t Written = 0;
  int64_t ContentLength = -1;
  const THttpReceive* Receive;
  CURL* Curl;
  THttpFileResult* Result;
  bool WriteFailed = false;
};

size_t WriteFile(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* sink = static_cast<TFileSink*>(AUser);
  const size_t n = ASize * ACount;
  // Only the body of a success reaches the file; redirect and error pages are dropped.
  long status = 0;
  curl_easy_getinfo(sink->Curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return n;
  size_t take = n;
  if (sink->Written + take > sink->Limit) {
    take = sink->Limit - sink->Written;
    sink->Result->Truncated = true;
  }
  if (take > 0 && std::fwrite(AData, 1, take, sink->File) != take) {
    sink->WriteFailed = true;
    return 0;
  }
  sink->Written += take;
  if (sink->Result->Truncated) return 0;
  if (*sink->Receive) {
    if (sink->ContentLength < 0) {
      curl_off_t length = -1;
      curl_easy_getinfo(sink->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      sink->ContentLength = static_cast<int64_t>(length);
    }
    bool abort = false;
    (*sink->Receive)(sink->ContentLength, static_cast<int64_t>(sink->Written), abort);
    if (abort) {
      sink->Result->Aborted = true;
      return 0;
    }
  }
  return n;
}

}  // namespace

THttpFileResult HttpGetToFile(const std::string& AUrl, std::FILE* AFile, const THttpOptions& AOptions,
                              const THttpReceive& AReceive) {
  GlobalInit();
  if (!HttpIsWebUrl(AUrl)) throw EHttpError(Format("Adresse nicht erlaubt: %s", {AUrl}));
  std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
  if (!curl) throw EHttpError("HTTP-Client nicht verfügbar.");
  CURL* c = curl.get();
  THttpFileResult result;
  TFileSink sink{AFile, AOptions.MaxBody, 0, -1, &AReceive, c, &result};
  char error[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, TSlistFree> connectTo;
  Configure(c, AUrl, AOptions, connectTo);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(c);
  if (sink.WriteFailed) throw EHttpError(Format("Schreibfehler beim Herunterladen von %s.", {AUrl}));
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && (result.Aborted || result.Truncated)))
    throw EHttpError(HttpFailureText(AUrl, code, error));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  result.Status = static_cast<int32_t>(status);
  curl_header* header = nullptr;
  if (curl_easy_header(c, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header && header->value)
    result.Location = header->value;
  return result;
}

// ---- Pooled clients with a shared cookie jar ----

namespace {


// One line of libcurl's cookie list (Netscape format); false for a malformed line.
bool ParseNetscapeCookieLine(std::string_view ALine, THttpCookie& ACookie) {
  ACookie = THttpCookie{};
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  if (ALine.substr(0, kHttpOnly.size()) == kHttpOnly) {
    ACookie.HttpOnly = true;
    ALine.remove_prefix(kHttpOnly.size());
  }
  std::string_view parts[7];
  for (int i = 0; i < 6; ++i) {
    const size_t tab = ALine.find('\t');
    if (tab == std::string_view::npos) return false;
    parts[i] = ALine.substr(0, tab);
    ALine.remove_prefix(tab + 1);
  }
  parts[6] = ALine;
  ACookie.Domain = std::string(parts[0]);
  ACookie.IncludeSubdomains = parts[1] == "TRUE";
  ACookie.Path = std::string(parts[2]);
  ACookie.Secure = parts[3] == "TRUE";
  int64_t expires = 0;
  if (!TryStrToInt64(parts[4], expires)) return false;
  ACookie.Expires = expires > 0 ? UnixToDateTime(expires) : 0;
  ACookie.Name = std::string(parts[5]);
  ACookie.Value = std::string(parts[6]);
  return true;
}

// Controls and tabs would break the line format libcurl reads.
bool HttpCookieFieldOk(std::string_view AText) {
  for (char c : AText)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

bool PathMatches(const std::string& ARequestPath, const std::string& ACookiePath) {
  if (ARequestPath == ACookiePath) return true;
  if (ARequestPath.compare(0, ACookiePath.size(), ACookiePath) != 0) return false;
  return (!ACookiePath.empty() && ACookiePath.back() == '/') || ARequestPath[ACookiePath.size()] == '/';
}

}  // namespace

std::string THttpClientResult::Header(std::string_view AName) const {
  const std::string name = LowerCase(AName);
  for (auto it = Headers.rbegin(); it != Headers.rend(); ++it)
    if (LowerCase(it->first) == name) return Trim(it->second);
  return {};
}

void THttpCookieJar::LockFn(void*, int AData, int, void* AUser) {
  static_cast<THttpCookieJar*>(AUser)->FLocks[static_cast<size_t>(AData) & 7].lock();
}
void THttpCookieJar::UnlockFn(void*, int AData, void* AUser) {
  static_cast<THttpCookieJar*>(AUser)->FLocks[static_cast<size_t>(AData) & 7].unlock();
}

THttpCookieJar::THttpCookieJar() {
  GlobalInit();
  CURLSH* share = curl_share_init();
  if (!share) throw EHttpError("HTTP-Client nicht verfügbar.");
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &THttpCookieJar::LockFn);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &THttpCookieJar::UnlockFn);
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  FShare = share;
  CURL* easy = curl_easy_init();
  if (!easy) {
    curl_share_cleanup(share);
    throw EHttpError("HTTP-Client nicht verfügbar.");
  }
  curl_easy_setopt(easy, CURLOPT_SHARE, share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on
  FEasy = easy;
}

THttpCookieJar::~THttpCookieJar() {
  curl_easy_cleanup(static_cast<CURL*>(FEasy));
  curl_share_cleanup(static_cast<CURLSH*>(FShare));
}

std::vector<THttpCookie> THttpCookieJar::List() {
  std::vector<THttpCookie> result;
  std::lock_guard guard(FEasyLock);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(FEasy), CURLINFO_COOKIELIST, &list) != CURLE_OK) return result;
  for (curl_slist* item = list; item; item = item->next) {
    THttpCookie cookie;
    if (item->data && ParseNetscapeCookieLine(item->data, cookie)) result.push_back(std::move(cookie));
  }
  curl_slist_free_all(list);
  return result;
}

void THttpCookieJar::Clear() {
  std::lock_guard guard(FEasyLock);
  curl_easy_setopt(static_cast<CURL*>(FEasy), CURLOPT_COOKIELIST, "ALL");
}

bool THttpCookieJar::Add(const THttpCookie& ACookie) {
  if (!HttpCookieFieldOk(ACookie.Name) || !HttpCookieFieldOk(ACookie.Value) || !HttpCookieFieldOk(ACookie.Domain) ||
      !HttpCookieFieldOk(ACookie.Path) || ACookie.Name.empty() || ACookie.Domain.empty())
    return false;
  const int64_t expires = ACookie.Expires > 0 ? DateTimeToUnix(ACookie.Expires) : 0;
  const bool subdomains = ACookie.IncludeSubdomains || ACookie.Domain[0] == '.';
  std::string line = (ACookie.HttpOnly ? "#HttpOnly_" : "") + ACookie.Domain + "\t" + (subdomains ? "TRUE" : "FALSE") +
                     "\t" + ACookie.Path + "\t" + (ACookie.Secure ? "TRUE" : "FALSE") + "\t" +
                     std::to_string(expires) + "\t" + ACookie.Name + "\t" + ACookie.Value;
  std::lock_guard guard(FEasyLock);
  return curl_easy_setopt(static_cast<CURL*>(FEasy), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

std::string THttpCookieJar::CookieHeaderFor(const std::string& AUrl) {
  return HttpCookieHeaderFromList(List(), AUrl, NowUTC());
}

std::string HttpCookieHeaderFromList(const std::vector<THttpCookie>& ACookies, const std::string& AUrl,
                                     double ANowUtc) {
  TUri uri;
  if (!UriTryParse(AUrl, uri) || !HttpIsWebUrl(AUrl)) return {};
  const std::string host = LowerCase(uri.Host);
  const bool secure = LowerCase(uri.Scheme) == "https";
  const std::string path = uri.Path.empty() ? "/" : uri.Path;
  std::vector<const THttpCookie*> matches;
  for (const THttpCookie& cookie : ACookies) {
    std::string domain = LowerCase(cookie.Domain);
    const bool leadingDot = !domain.empty() && domain[0] == '.';
    while (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    if (domain.empty()) continue;
    bool domainOk = host == domain;
    if (!domainOk && (cookie.IncludeSubdomains || leadingDot) && host.size() > domain.size())
      domainOk = host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                 host[host.size() - domain.size() - 1] == '.';
    if (!domainOk) continue;
    if (!PathMatches(path, cookie.Path.empty() ? "/" : cookie.Path)) continue;
    if (cookie.Secure && !secure) continue;
    if (cookie.Expires > 0 && cookie.Expires <= ANowUtc) continue;
    matches.push_back(&cookie);
  }
  // Longer paths first; the jar's order otherwise.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const THttpCookie* a, const THttpCookie* b) { return a->Path.size() > b->Path.size(); });
  std::string header;
  for (const THttpCookie* cookie : matches) {
    if (!header.empty()) header += "; ";
    header += cookie->Name + "=" + cookie->Value;
  }
  return header;
}

namespace {

struct TClientSink {
  TBytes* Body;
  size_t Limit;
  CURL* Curl;
  const THttpReceive* Receive;
  THttpClientResult* Result;
  int64_t ContentLength = -2;  // -2: not asked yet
  const THttpClientRequest* Request = nullptr;  // streams when its Content or Chunk is set
  uint64_t Received = 0;
  bool DropBody = false;  // a redirect answer's body
  std::exception_ptr Failure;
};

bool IsRedirectStatus(long AStatus) {
  return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
}

size_t ClientWrite(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* sink = static_cast<TClientSink*>(AUser);
  const size_t n = ASize * ACount;
  if (sink->ContentLength == -2) {
    curl_off_t length = -1;
    curl_easy_getinfo(sink->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    sink->ContentLength = static_cast<int64_t>(length);
    long status = 0;
    curl_easy_getinfo(sink->Curl, CURLINFO_RESPONSE_CODE, &status);
    sink->DropBody = IsRedirectStatus(status);
  }
  if (sink->Received + n > sink->Limit ||
      (sink->ContentLength > 0 && static_cast<uint64_t>(sink->ContentLength) > sink->Limit)) {
    sink->Result->TooLarge = true;
    return 0;
  }
  sink->Received += n;
  const THttpClientRequest* request = sink->Request;
  if (request && (request->Content || request->Chunk)) {
    if (sink->DropBody) return n;
    bool abort = false;
    try {
      if (request->Content) request->Content->WriteBuffer(AData, static_cast<int64_t>(n));
      if (request->Chunk)
        request->Chunk(sink->ContentLength, static_cast<int64_t>(sink->Received), reinterpret_cast<const uint8_t*>(AData),
                       static_cast<uint32_t>(n), abort);
    } catch (...) {
      sink->Failure = std::current_exception();
      return 0;
    }
    if (abort) {
      sink->Result->Aborted = true;
      return 0;
    }
  } else {
    sink->Body->insert(sink->Body->end(), AData, AData + n);
  }
  if (*sink->Receive) {
    bool abort = false;
    (*sink->Receive)(sink->ContentLength, static_cast<int64_t>(sink->Received), abort);
    if (abort) {
      sink->Result->Aborted = true;
      return 0;
    }
  }
  return n;
}

// Also called while nothing arrives, so that a cancel is seen during a stall.
int ClientProgress(void* AUser, curl_off_t ATotal, curl_off_t ANow, curl_off_t, curl_off_t) {
  auto* sink = static_cast<TClientSink*>(AUser);
  if (!*sink->Receive) return 0;
  bool abort = false;
  (*sink->Receive)(ATotal > 0 ? static_cast<int64_t>(ATotal) : -1, static_cast<int64_t>(ANow), abort);
  if (abort) sink->Result->Aborted = true;
  return abort ? 1 : 0;
}

}  // namespace

THttpClient::THttpClient(const THttpOptions& AOptions, THttpCookieJar* AJar) : FOptions(AOptions), FJar(AJar) {
  GlobalInit();
  FCurl = curl_easy_init();
  if (!FCurl) throw EHttpError("HTTP-Client nicht verfügbar.");
  // The handle is reused without reset (its connections stay open), so options that hold for
  // every request are set once; every request sets all the others anew.
  if (FJar) {
    curl_easy_setopt(static_cast<CURL*>(FCurl), CURLOPT_SHARE, static_cast<CURLSH*>(FJar->Share()));
    curl_easy_setopt(static_cast<CURL*>(FCurl), CURLOPT_COOKIEFILE, "");
  }
}

THttpClient::~THttpClient() { curl_easy_cleanup(static_cast<CURL*>(FCurl)); }

THttpClientResult THttpClient::Get(const std::string& AUrl, const std::vector<std::string>& AHeaders,
                                   const THttpRedirectHook& ARedirect, const THttpReceive& AReceive) {
  THttpClientRequest request;
  request.Headers = AHeaders;
  request.Redirect = ARedirect;
  request.Receive = AReceive;
  return Send(AUrl, request);
}

THttpClientResult THttpClient::Send(const std::string& AUrl, const THttpClientRequest& ARequest) {
  if (!HttpIsWebUrl(AUrl)) throw EHttpError(Format("Adresse nicht erlaubt: %s", {AUrl}));
  const THttpRedirectHook& ARedirect = ARequest.Redirect;
  const THttpReceive& AReceive = ARequest.Receive;
  const std::vector<std::string>& AHeaders = ARequest.Headers;
  bool post = ARequest.Method == "POST";
  THttpClientResult r;
  CURL* c = static_cast<CURL*>(FCurl);
  std::string url = AUrl;
  for (int32_t hop = 0;; ++hop) {
    r.Body.clear();
    r.Headers.clear();
    TClientSink sink{&r.Body, FOptions.MaxBody, c, &AReceive, &r};
    sink.Request = &ARequest;
    if (post) {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, ARequest.Body.empty() ? "" : reinterpret_cast<const char*>(ARequest.Body.data()));
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    char error[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, TSlistFree> connectTo;
    Configure(c, url, FOptions, connectTo);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FOptions.MaxBody));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ClientWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ClientProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, AReceive ? 0L : 1L);
    std::unique_ptr<curl_slist, TSlistFree> headers;
    curl_slist* list = nullptr;
    for (const std::vector<std::string>* group : {static_cast<const std::vector<std::string>*>(&FDefaultHeaders), &AHeaders})
      for (const std::string& h : *group) list = curl_slist_append(list, h.c_str());
    headers.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    const CURLcode code = curl_easy_perform(c);
    // Nothing of this hop's stack stays behind in the reused handle.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    if (sink.Failure) std::rethrow_exception(sink.Failure);
    if (r.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.TooLarge = true;
      r.Body.clear();
      return r;
    }
    if (r.Aborted) {
      r.Body.clear();
      return r;
    }
    if (code != CURLE_OK)
      throw EHttpError(HttpFailureText(url, code, error));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.Status = static_cast<int32_t>(status);
    r.FinalUrl = url;
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    r.ContentType = type ? Trim(type) : std::string();
    for (curl_header* prev = nullptr, *h; (h = curl_easy_nextheader(c, CURLH_HEADER, -1, prev)); prev = h) {
      r.Headers.emplace_back(h->name, h->value ? h->value : "");
      if (LowerCase(h->name) == "set-cookie") ++r.CookiesSet;
    }
    if (!IsRedirectStatus(status)) return r;
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    if (!next) return r;
    if (hop >= FOptions.MaxRedirects) {
      r.TooManyRedirects = true;
      r.Body.clear();
      return r;
    }
    const std::string target = next;
    // No other scheme and no step down from https to http.
    if (!HttpIsWebUrl(target) || (StartsWithNoCase(url, "https://") && !StartsWithNoCase(target, "https://")) ||
        (ARedirect && !ARedirect(url, target))) {
      r.RedirectRefused = true;
      r.Body.clear();
      return r;
    }
    url = target;
    if (status != 307 && status != 308) post = false;
  }
}
