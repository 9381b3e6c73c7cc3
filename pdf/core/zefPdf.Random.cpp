#include "pdf/core/zefPdf.Random.h"

#include "platform/rtl/zefRtl.Classes.h"

TBytes PdfRandomBytes(int32_t ACount) {
  if (ACount < 0) RaiseArgumentOutOfRange();
  if (ACount == 0) return {};
  TBytes result(static_cast<size_t>(ACount));
  TFileStream device("/dev/urandom", fmOpenRead);
  // A short read is an error: partial randomness must never reach a key.
  if (device.Read(result.data(), ACount) != ACount)
    throw EFileStreamError("Zufallsquelle /dev/urandom nicht lesbar.");
  return result;
}
