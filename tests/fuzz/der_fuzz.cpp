// The BER/DER reader over arbitrary bytes: every element is walked and read as each
// value type; only the toolkit's and the run-time library's conversion errors may leave.
#include <cstddef>
#include <cstdint>

#include "pdf/pki/zefPdf.CryptoAsn1.h"

namespace {
void Walk(const TpdfDer& d, int depth, int& budget) {
  if (--budget < 0 || depth > 32) return;
  try {
    (void)d.AsOid();
    (void)d.AsInt();
    (void)d.AsBig();
    (void)d.AsBits();
    (void)d.AsString();
    (void)d.AsTime();
  } catch (const EConvertError&) {
  } catch (const EArgumentOutOfRangeException&) {
  }
  (void)d.AsOctets();
  (void)d.Raw();
  if (d.IsConstructed())
    for (const TpdfDer& c : d.Children()) Walk(c, depth + 1, budget);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  try {
    TpdfDer d;
    if (!TpdfDer::TryParse(TBytes(data, data + size), d)) return 0;
    int budget = 10000;
    Walk(d, 0, budget);
  } catch (const EpdfAsn1&) {
  }
  return 0;
}
