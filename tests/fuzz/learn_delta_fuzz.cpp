// Model deltas: the index text and the value text, split at the first line feed, applied
// to a small hidden model. A rejected delta leaves no result; an applied one loads again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "learn/zefLearn.Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static const char* const kBase =
      R"({"format":"zefLearn/1","dimension":16,"hidden":2,"classes":["a","b"],"b1":[0.01,0.02],)"
      R"("w1":{"3":[0.5,-0.25]},"weights":{"a":{"0":0.1,"2":-0.3},"b":{"1":0.2}}})";
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\n');
  const std::string_view index = in.substr(0, cut);
  const std::string_view value = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  for (double maxNorm : {0.0, 2.0}) {
    std::string result, error;
    int32_t count = 0;
    const bool ok = ZlApplyDelta(kBase, index, value, "f", result, count, error, maxNorm);
    if (ok != error.empty() || ok != !result.empty()) __builtin_trap();
    if (ok) {
      TzlClassifier m(16, 0);
      m.LoadFromJson(result);
    }
  }
  return 0;
}
