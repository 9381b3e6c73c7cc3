#include "platform/rtl/zefRtl.Http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/rtl/zefRtl.Translate.h"

namespace {

struct TCurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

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
      throw EHttpError(Format("Antwort von %s ist zu groß.", {url}));
    if (code != CURLE_OK)
      throw EHttpError(RtlTrFmt("HTTP-Fehler bei %s: %s", {url, std::string(error[0] ? error : curl_easy_strerror(code))}));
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
    throw EHttpError(RtlTrFmt("HTTP-Fehler bei %s: %s", {AUrl, std::string(error[0] ? error : curl_easy_strerror(code))}));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  result.Status = static_cast<int32_t>(status);
  curl_header* header = nullptr;
  if (curl_easy_header(c, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header && header->value)
    result.Location = header->value;
  return result;
}
