#include "pdf/core/zefPdf.Random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/rtl/zefRtl.Classes.h"

TBytes PdfRandomBytes(int32_t ACount) {
  if (ACount < 0) RaiseArgumentOutOfRange();
  if (ACount == 0) return {};
  TBytes result(static_cast<size_t>(ACount));
  // The kernel's generator without a file handle (the same source as /dev/urandom); the device
  // only where the call is missing or filtered.
  size_t got = 0;
  while (got < result.size()) {
    const ssize_t n = getrandom(result.data() + got, result.size() - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (got == result.size()) return result;
  TFileStream device("/dev/urandom", fmOpenRead);
  // A short read is an error: partial randomness must never reach a key.
  if (device.Read(result.data(), ACount) != ACount)
    throw EFileStreamError("Zufallsquelle /dev/urandom nicht lesbar.");
  return result;
}
