// The JSON parser and writer: what parses is written, and what we write parses to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/zefRtl.Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TJsonValue v;
  if (!JsonTryParse(std::string_view(reinterpret_cast<const char*>(data), size), v)) return 0;
  (void)ZpJsonStr(v, "a.b[0].c", "x");
  for (const TJsonWriteOptions o : {TJsonWriteOptions{0, false}, TJsonWriteOptions{2, true}}) {
    const std::string once = JsonToString(v, o);
    TJsonValue back;
    if (!JsonTryParse(once, back)) __builtin_trap();
    // Numbers keep 15 digits: the second writing is stable.
    const std::string twice = JsonToString(back, o);
    TJsonValue third;
    if (!JsonTryParse(twice, third) || JsonToString(third, o) != twice) __builtin_trap();
  }
  return 0;
}
