// HTTP(S) client on libcurl: http and https only, redirects followed here with every hop
// checked, a size limit on every body and TLS verification always on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

struct THttpOptions {
  int32_t ConnectTimeoutMs = 20000;
  // The answer may stall this long before the exchange is given up.
  int32_t ResponseTimeoutMs = 20000;
  std::string UserAgent = "zefPDF";
  size_t MaxBody = size_t{64} << 20;
  int32_t MaxRedirects = 5;
  // Extra CA bundle file for TLS (empty: the system's).
  std::string CaFile;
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

// GET for an empty body, else POST with the content type. Raises EHttpError for a
// refused address ("Adresse nicht erlaubt: %s"), a redirect to one, too many redirects,
// an answer over the size limit and transport errors (with libcurl's text).
THttpResponse HttpRequest(const std::string& AUrl, const std::string& AContentType, const TBytes& ABody,
                          const THttpOptions& AOptions = {});
// "http://" or "https://" (letters in any case).
bool HttpIsWebUrl(const std::string& AUrl);
