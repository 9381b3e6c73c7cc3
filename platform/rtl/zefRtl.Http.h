// HTTP(S) client on libcurl: http and https only, redirects followed here with every hop
// checked, a size limit on every body and TLS verification always on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

struct THttpOptions {
  int32_t ConnectTimeoutMs = 20000;
  // The answer may stall this long before the exchange is given up.
  int32_t ResponseTimeoutMs = 20000;
  // The whole exchange may take this long (0: no limit).
  int32_t TotalTimeoutMs = 0;
  std::string UserAgent = "zefPDF";
  size_t MaxBody = size_t{64} << 20;
  int32_t MaxRedirects = 5;
  // Extra CA bundle file for TLS (empty: the system's).
  std::string CaFile;
  // Seam for tests: libcurl's connect-to entry ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"); the
  // program never sets it.
  std::string ConnectTo;
};

struct THttpResponse {
  int32_t Status = 0;
  TBytes Body;
  std::string Url;  // the last hop
};

class EHttpError : public Exception {
 public:
  using Exception::Exception;
};

// The text of a failed transfer to AUrl: our own words for the common failures of the network
// library (ACode is its error number) in the user's language, its own text ADetail after them in
// parentheses; ADetail alone for the rare ones.
std::string HttpFailureText(const std::string& AUrl, int ACode, const std::string& ADetail);

// GET for an empty body, else POST with the content type. Raises EHttpError for a
// refused address ("Adresse nicht erlaubt: %s"), a redirect to one, too many redirects,
// an answer over the size limit and transport errors (with libcurl's text).
THttpResponse HttpRequest(const std::string& AUrl, const std::string& AContentType, const TBytes& ABody,
                          const THttpOptions& AOptions = {});
// "http://" or "https://" (letters in any case).
bool HttpIsWebUrl(const std::string& AUrl);

// Per received chunk of HttpGetToFile: the announced length (-1 when none) and the bytes
// received so far; setting AAbort stops the transfer.
using THttpReceive = std::function<void(int64_t AContentLength, int64_t AReadCount, bool& AAbort)>;

struct THttpFileResult {
  int32_t Status = 0;
  std::string Location;  // the "Location" header as sent, empty when none
  bool Aborted = false;  // the receive handler stopped the transfer
  bool Truncated = false;  // the body was cut off after MaxBody bytes
};

// One GET of AUrl (no redirect followed) whose body streams into AFile. A body over
// AOptions.MaxBody is cut off after MaxBody bytes (Truncated). Raises EHttpError for a refused
// address and transport errors; an abort by AReceive or a cut-off body raise nothing.
THttpFileResult HttpGetToFile(const std::string& AUrl, std::FILE* AFile, const THttpOptions& AOptions,
                              const THttpReceive& AReceive);

// ---- Pooled clients with a shared cookie jar ----

// One cookie as the jar keeps it. Expires is UTC (0 for a session cookie).
struct THttpCookie {
  std::string Name, Value, Domain, Path;
  double Expires = 0;  // TDateTime in UTC
  bool Secure = false;
  bool HttpOnly = false;
  // The domain matches its subdomains too (written with a leading dot).
  bool IncludeSubdomains = false;
};

// A cookie jar that many clients on many threads share (libcurl's share interface with
// its own locks). Responses set cookies into it; requests send what matches.
class THttpCookieJar {
 public:
  THttpCookieJar();
  ~THttpCookieJar();
  THttpCookieJar(const THttpCookieJar&) = delete;
  THttpCookieJar& operator=(const THttpCookieJar&) = delete;

  std::vector<THttpCookie> List();
  void Clear();
  // Adds a cookie as if a server had set it; false when the jar refused it.
  bool Add(const THttpCookie& ACookie);
  // The "Cookie" header value a request to AUrl would carry: domain, path, secure and expiry
  // matched as browsers do, longer paths first. libcurl does not expose it.
  std::string CookieHeaderFor(const std::string& AUrl);

  void* Share() const { return FShare; }

 private:
  void* FShare = nullptr;  // CURLSH
  void* FEasy = nullptr;   // private handle for listing and adding, under FEasyLock
  std::mutex FEasyLock;
  std::mutex FLocks[8];
  static void LockFn(void*, int, int, void*);
  static void UnlockFn(void*, int, void*);
};

// The Cookie header value for AUrl over a cookie list (exposed for tests).
std::string HttpCookieHeaderFromList(const std::vector<THttpCookie>& ACookies, const std::string& AUrl,
                                     double ANowUtc);

struct THttpClientResult {
  int32_t Status = 0;
  TBytes Body;
  std::string FinalUrl;
  std::string ContentType;
  // Response headers of the final hop, names as sent.
  std::vector<std::pair<std::string, std::string>> Headers;
  int32_t CookiesSet = 0;        // Set-Cookie headers over all hops
  bool Aborted = false;          // the receive hook stopped the transfer
  bool TooLarge = false;         // announced or received length over MaxBody
  bool RedirectRefused = false;  // a hop to another scheme, https to http, or vetoed by the hook
  bool TooManyRedirects = false;

  // The last header of that name (letter case ignored), trimmed; empty when absent.
  std::string Header(std::string_view AName) const;
};

// Called before every redirect hop with the URL left and the absolute target; false refuses it.
using THttpRedirectHook = std::function<bool(const std::string& AFrom, const std::string& ATo)>;

class TStream;

// Per received piece of a streamed body: the announced length (-1 when none), the bytes received
// so far with this piece, and the piece; setting AAbort stops the transfer.
using THttpChunk = std::function<void(int64_t AContentLength, int64_t AReadCount, const uint8_t* AData,
                                      uint32_t ALength, bool& AAbort)>;

// One request of THttpClient::Send.
struct THttpClientRequest {
  std::string Method = "GET";  // "GET" or "POST"
  std::vector<std::string> Headers;
  TBytes Body;  // POST only; its type goes into Headers
  THttpRedirectHook Redirect;
  THttpReceive Receive;
  // Either set: the final answer's body streams there (Content written, Chunk called) instead of
  // into the result's Body. Bodies of redirect answers are dropped.
  TStream* Content = nullptr;
  THttpChunk Chunk;
};

// One reusable client (keep-alive connections survive between requests). Not for two
// threads at once. Options: MaxBody limits each body (announced and received), the response
// time-out is a stall limit (under one byte a second that long), not a total.
class THttpClient {
 public:
  THttpClient(const THttpOptions& AOptions, THttpCookieJar* AJar);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  THttpOptions& Options() { return FOptions; }
  // Headers sent with every request ("Name: value").
  std::vector<std::string>& DefaultHeaders() { return FDefaultHeaders; }

  // GET with extra headers; redirects followed here (at most Options().MaxRedirects, each hop
  // checked). Raises EHttpError for transport errors (with libcurl's text) and refused start
  // addresses; limits, aborts and refused hops are flags of the result.
  THttpClientResult Get(const std::string& AUrl, const std::vector<std::string>& AHeaders,
                        const THttpRedirectHook& ARedirect = nullptr, const THttpReceive& AReceive = nullptr);
  // GET or POST as Get, with the body streamed when asked. A POST answered by 301, 302 or 303
  // goes on as a GET without body (as browsers do); 307 and 308 repeat the POST. An exception of
  // the content stream or the chunk hook ends the transfer and is raised again here.
  THttpClientResult Send(const std::string& AUrl, const THttpClientRequest& ARequest);

 private:
  THttpOptions FOptions;
  THttpCookieJar* FJar;
  std::vector<std::string> FDefaultHeaders;
  void* FCurl = nullptr;
};
