// Objects parsed from arbitrary bytes, then written again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/core/zefPdf.Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::span<const uint8_t> bytes(data, size);
  TpdfParser p(bytes, 0);
  // Stream lengths given by reference come from the object number: 10 gives 9, while 0 and 64 give
  // -1, so a negative length occurs too.
  p.SetOnResolveLength([](int32_t num, int32_t) { return static_cast<int64_t>(num % 64) - 1; });
  try {
    for (int i = 0; i < 10000; ++i) {
      int64_t before = p.Lexer().Position();
      TpdfObjectPtr o = p.ParseObject();
      if (!o) break;
      (void)o->ToPdfBytes();
      (void)o->Clone();
      // An object that consumed no input would be parsed again at the same place, so the loop
      // stops there.
      if (p.Lexer().Position() == before) break;
    }
    TpdfParser q(bytes, 0);
    int32_t n, g;
    (void)q.ParseIndirect(n, g);
  } catch (const EpdfError&) {
  }
  return 0;
}
