// Fuzz target for the ZIP reader: list every entry, look it up by name and read it within a
// small size limit.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/zefRtl.Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;  // larger inputs only slow the fuzzer down
  try {
    TZipFile zip(std::span<const uint8_t>(data, size));
    for (int32_t i = 0; i < zip.Count() && i < 256; ++i) {
      try {
        const std::string name = zip.FileName(i);
        zip.IndexOf(name);
        zip.Read(i, 1 << 20);
      } catch (const EZipException&) {
      }
    }
  } catch (const EZipException&) {
  }
  return 0;
}
