// JSON model files: text that is no model raises, a loaded model predicts and writes
// JSON that parses again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "learn/zefLearn.Model.h"
#include "platform/rtl/zefRtl.Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TzlClassifier m(16, 0);
  try {
    m.LoadFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EzlError&) {
    return 0;
  } catch (const EInvalidCast&) {
    return 0;
  }
  TJsonValue out;
  if (!JsonTryParse(m.ToJson(), out)) __builtin_trap();
  (void)m.Predict(std::vector<TzlFeature>{ZlFeature("a", 1), ZlFeature("b", -2)});
  (void)m.SaveToBytes();
  return 0;
}
