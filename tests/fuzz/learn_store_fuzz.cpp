// Stored feature texts of the learning store, read back and replayed into a small hidden
// model. A text either reads completely or raises the conversion error; what it reads
// writes and reads again to the same indexes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "learn/zefLearn.Model.h"
#include "libs/learn/zefLearn.Store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<TzlHashedFeature> features;
  try {
    features = ZlHashedFromText(in);
  } catch (const EConvertError&) {
    return 0;
  }
  const auto again = ZlHashedFromText(ZlHashedToText(features));
  if (again.size() != features.size()) __builtin_trap();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].Index != features[i].Index) __builtin_trap();
  TzlClassifier m(16, 2);
  m.LearnHashed(features, "a", 1);
  m.LearnHashed(std::move(features), "b", 0.5);
  return 0;
}
