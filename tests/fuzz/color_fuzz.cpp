// Colour spaces and functions from arbitrary PDF objects: loading, conversion, ink queries.
// The object's first stream, when it has one, carries the input's tail as its data, so
// sampled and calculator functions see arbitrary bytes too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/image/zefPdf.Color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::span<const uint8_t> bytes(data, size);
  TpdfParser parser(bytes, 0);
  TpdfObjectPtr object;
  try {
    object = parser.ParseObject();
  } catch (const EpdfError&) {
    return 0;
  }
  if (!object) return 0;
  const double comps[8] = {0.5, 0.25, 1.0, 0.0, 3.0, -1.0, 0.75, 0.1};
  if (auto f = TpdfFunction::Load(nullptr, object.get())) {
    (void)f->Evaluate(std::span<const double>(comps, 4));
    (void)f->Evaluate({});
  }
  auto cs = TpdfColorSpace::Load(nullptr, object.get(), nullptr);
  for (size_t n : {size_t(0), size_t(1), size_t(4), size_t(8)}) {
    std::span<const double> c(comps, n);
    (void)cs->ToRGB(c);
    (void)cs->InkAmount(c, "Cyan", true, nullptr);
    (void)cs->PaintsInk(c, "Gold", true, 1);
  }
  (void)cs->InitialColor();
  (void)cs->DefaultDecode(8);
  return 0;
}
