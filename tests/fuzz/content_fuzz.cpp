// Content streams read operation by operation, with the operation ranges checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/text/zefPdf.Content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TpdfContentParser p(TBytes(data, data + size));
  std::string op;
  int32_t end = 0;
  while (p.Next(op)) {
    // Operations cover the data in order without gaps.
    if (p.OpStart() != end || p.OpEnd() < p.OpStart() || p.OpEnd() > static_cast<int32_t>(size)) std::abort();
    end = p.OpEnd();
    (void)p.Number(0, 0);
    (void)p.Name(1);
  }
  return 0;
}
