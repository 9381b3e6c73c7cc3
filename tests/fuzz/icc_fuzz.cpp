// ICC profiles from arbitrary bytes: parsing, tabulation both ways, the description.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/image/zefPdf.Icc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::span<const uint8_t> bytes(data, size);
  auto profile = TpdfIccProfile::Load(bytes);
  // Bytes that Load refuses end here; the calls below need a profile.
  if (!profile) return 0;
  (void)profile->Description();
  (void)profile->IsSRgbLike();
  // Only the forward transform may throw an Exception; one from the reverse direction below
  // reaches the fuzzer.
  try {
    TpdfIccTransform forward(*profile);
    // Four values are enough for a profile with up to four channels.
    const double in[4] = {0.1, 0.5, 0.9, 0.3};
    double r, g, b;
    forward.ToSRGB(in, r, g, b);
  } catch (const Exception&) {
  }
  // The reverse tables are built only for a profile that reports it can convert from XYZ.
  if (profile->CanFromXYZ()) {
    TpdfIccReverse reverse(*profile);
    double out[4];
    reverse.FromSRGB(0.2, 0.4, 0.6, out);
  }
  return 0;
}
