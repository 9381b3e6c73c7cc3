// Binary model files (ZLM1, ZLM2): damaged files raise, a loaded model saves the same
// bytes again and predicts.
#include <cstddef>
#include <cstdint>

#include "learn/zefLearn.Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TzlClassifier m(16, 0);
  try {
    m.LoadFromBytes(std::span<const uint8_t>(data, size));
  } catch (const EzlError&) {
    return 0;
  } catch (const EReadError&) {
    return 0;
  }
  const TBytes saved = m.SaveToBytes();
  TzlClassifier again(16, 0);
  again.LoadFromBytes(saved);
  const TBytes saved2 = again.SaveToBytes();
  // Only non-zero weights are stored, and a hidden model's unit weights start from their
  // initial values: an output weight of exactly 0 comes back as its initial value. After
  // one round trip the bytes must be stable.
  if (m.Hidden() == 0 && saved2 != saved) __builtin_trap();
  TzlClassifier third(16, 0);
  third.LoadFromBytes(saved2);
  if (third.SaveToBytes() != saved2) __builtin_trap();
  (void)m.Predict(std::vector<TzlFeature>{ZlFeature("a", 1), ZlFeature("b", -2)});
  (void)m.Explain(std::vector<TzlFeature>{ZlFeature("a", 1)}, m.ClassCount() ? m.ClassNames()[0] : "");
  (void)m.ToJson();
  return 0;
}
