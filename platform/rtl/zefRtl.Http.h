// HTTP(S) client on libcurl: http and https only, redirects followed here with every hop
// checked, a size limit on every body and TLS verification always on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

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
