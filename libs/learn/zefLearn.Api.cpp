/*
 * Exposes the store and the classifier to C callers as plain functions over opaque handles. A
 * handle is the object's own pointer: the open, create and load functions release ownership to the
 * caller, and the matching close or free function takes it back. Incoming UTF-16 texts become
 * UTF-8 before they reach the C++ objects, and results go back through two copy helpers that
 * report the full length. Most bodies run inside Guarded, which turns an exception into a failure
 * value and a message kept per thread.
 */
#include "libs/learn/zefLearn.Api.h"

#include <cstring>
#include <string>

#include "learn/zefLearn.Model.h"
#include "libs/learn/zefLearn.Store.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The features collected for the next call.
class TFeatureBox {
 public:
  // Keeps insertion order and duplicates; predict, learn and explain read it without emptying it,
  // so one box can serve several calls.
  std::vector<TzlFeature> Items;
};

// One message per thread, so a failure elsewhere cannot replace the one a caller is about to read.
// Success does not clear it in general; only zl_store_open and zl_model_load do, so the return
// value has to be checked first.
thread_local std::string GLastError;

void ZlSetLastError(std::string AMessage) { GLastError = std::move(AMessage); }

// A lone surrogate becomes U+FFFD; a null pointer is the empty text.
std::string ZlTextOf(const zl_char* AText) {
  if (!AText) return {};
  size_t n = 0;
  while (AText[n]) ++n;
  return Utf16ToUtf8(std::u16string_view(AText, n));
}

// Returns the length without the terminator whether or not anything was copied, so a call with a
// null buffer asks for the size. A text of 5 units needs a capacity of 6; with 5 the buffer stays
// untouched and 5 is returned.
int32_t ZlCopyText(const std::string& AText, zl_char* ABuf, int32_t ACap) {
  std::u16string u = Utf8ToUtf16(AText);
  auto len = int32_t(u.size());
  if (ABuf && len < ACap) {
    std::memcpy(ABuf, u.data(), u.size() * sizeof(zl_char));
    // The strict comparison above reserves this slot for the terminator.
    ABuf[len] = 0;
  }
  return len;
}

// Bytes carry no terminator, so 5 bytes fit a capacity of exactly 5. With less room nothing is
// written and the needed size is still returned.
int32_t ZlCopyBytes(const TBytes& AData, uint8_t* ABuf, int32_t ACap) {
  auto n = int32_t(AData.size());
  if (ABuf && n > 0 && ACap >= n) std::memcpy(ABuf, AData.data(), AData.size());
  return n;
}

// Every entry point: no exception leaves the library; a failure records its message and
// gives the failure value.
template <typename R, typename F>
R Guarded(R AFail, F&& ABody) noexcept {
  try {
    return ABody();
  } catch (const std::exception& e) {
    ZlSetLastError(e.what());
  } catch (...) {
    // Catches thrown values that are not derived from std::exception and so have no message of
    // their own.
    ZlSetLastError("zefLearn: unbekannter Fehler");
  }
  return AFail;
}

// Lends a void body a dummy result so that it can share Guarded's exception handling.
template <typename F>
void GuardedVoid(F&& ABody) noexcept {
  Guarded(0, [&] {
    ABody();
    return 0;
  });
}

// These casts check nothing: a handle must come from the matching open, create or load function
// and must not have been freed.
TzlStore* S(zl_store h) { return reinterpret_cast<TzlStore*>(h); }
TzlClassifier* M(zl_model h) { return reinterpret_cast<TzlClassifier*>(h); }
TFeatureBox* F(zl_features h) { return reinterpret_cast<TFeatureBox*>(h); }
zl_model ModelHandle(TzlClassifier* m) { return reinterpret_cast<zl_model>(m); }

zl_model NewLoadedModel(auto&& ALoad) {
  return Guarded<zl_model>(nullptr, [&] {
    // The dimension given here is only a starting shape that the loaded data replaces. The
    // unique_ptr frees the model when ALoad raises; ownership passes to the caller only after
    // loading succeeded.
    auto m = std::make_unique<TzlClassifier>(65536, 0);
    ALoad(*m);
    return ModelHandle(m.release());
  });
}

}  // namespace

extern "C" {

int32_t zl_abi(void) { return 1; }

int32_t zl_last_error(zl_char* buf, int32_t cap) {
  // Reading leaves the message in place, so a caller can ask for the length first and fetch the
  // text with a second call.
  return Guarded<int32_t>(-1, [&] { return ZlCopyText(GLastError, buf, cap); });
}

zl_store zl_store_open(const zl_char* path, const zl_char* password, const zl_char* installation) {
  return Guarded<zl_store>(nullptr, [&] {
    auto store = std::make_unique<TzlStore>(ZlTextOf(path), ZlTextOf(password));
    // Set before any example can be added, because the store writes this text into each example
    // row.
    store->SetInstallation(ZlTextOf(installation));
    store->Open();
    // Removes an older failure's message, so that after a successful open the text is empty.
    ZlSetLastError({});
    return reinterpret_cast<zl_store>(store.release());
  });
}

void zl_store_close(zl_store store) {
  GuardedVoid([&] {
    // Takes ownership before closing, so the store is freed on leaving the block. Models loaded
    // from it are separate objects and stay usable until zl_model_free.
    std::unique_ptr<TzlStore> s(S(store));
    s->Close();
  });
}

int32_t zl_store_get_meta(zl_store store, const zl_char* key, zl_char* buf, int32_t cap) {
  // A missing key gives length 0, just like a stored empty value; -1 means failure.
  return Guarded<int32_t>(-1, [&] { return ZlCopyText(S(store)->GetMeta(ZlTextOf(key), {}), buf, cap); });
}

int32_t zl_store_set_meta(zl_store store, const zl_char* key, const zl_char* value) {
  return Guarded<int32_t>(0, [&] {
    S(store)->SetMeta(ZlTextOf(key), ZlTextOf(value));
    return 1;
  });
}

int32_t zl_store_delete_model(zl_store store, const zl_char* name) {
  return Guarded<int32_t>(0, [&] {
    S(store)->DeleteModel(ZlTextOf(name));
    return 1;
  });
}

int32_t zl_store_add_example(zl_store store, zl_model model, const zl_char* name, const zl_char* label,
                             zl_features features, const zl_char* source, double weight) {
  return Guarded<int32_t>(0, [&] {
    // The model only supplies the dimension for hashing and learns nothing here. The features are
    // copied, so the caller's box stays filled.
    S(store)->AddExample(ZlTextOf(name), *M(model),
                         ZlExample(F(features)->Items, ZlTextOf(label), weight, ZlTextOf(source)));
    return 1;
  });
}

int32_t zl_store_example_count(zl_store store, const zl_char* name) {
  return Guarded<int32_t>(-1, [&] { return S(store)->ExampleCount(ZlTextOf(name)); });
}

int32_t zl_store_replay(zl_store store, zl_model model, const zl_char* name, int32_t epochs) {
  // The result is the number of stored examples, not multiplied by the epochs; 0 means there was
  // nothing to replay.
  return Guarded<int32_t>(-1, [&] { return S(store)->Replay(ZlTextOf(name), *M(model), epochs); });
}

int32_t zl_store_clear_examples(zl_store store, const zl_char* name) {
  return Guarded<int32_t>(0, [&] {
    S(store)->ClearExamples(ZlTextOf(name));
    return 1;
  });
}

int32_t zl_store_note(zl_store store, const zl_char* name, const zl_char* label, int32_t corrected) {
  return Guarded<int32_t>(0, [&] {
    S(store)->NotePrediction(ZlTextOf(name), ZlTextOf(label), corrected != 0);
    return 1;
  });
}

int32_t zl_store_put_doc(zl_store store, const zl_char* kind, const zl_char* key, const uint8_t* data,
                         int32_t len) {
  return Guarded<int32_t>(0, [&] {
    // A null pointer or a length of 0 or below stores an empty document instead of failing.
    size_t n = data && len > 0 ? size_t(len) : 0;
    S(store)->PutDocument(ZlTextOf(kind), ZlTextOf(key), std::span<const uint8_t>(data, n));
    return 1;
  });
}

int32_t zl_store_get_doc(zl_store store, const zl_char* kind, const zl_char* key, uint8_t* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] {
    TBytes data;
    // A missing document also gives -1 but sets no message, whereas an existing empty one gives 0.
    if (!S(store)->GetDocument(ZlTextOf(kind), ZlTextOf(key), data)) return -1;
    return ZlCopyBytes(data, buf, cap);
  });
}

int32_t zl_store_delete_doc(zl_store store, const zl_char* kind, const zl_char* key) {
  return Guarded<int32_t>(0, [&] {
    S(store)->DeleteDocument(ZlTextOf(kind), ZlTextOf(key));
    return 1;
  });
}

int32_t zl_store_list_docs(zl_store store, const zl_char* kind, zl_char* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] {
    std::string joined;
    std::vector<std::string> keys = S(store)->ListDocuments(ZlTextOf(kind));
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) joined += '\n';  // also after an empty key
      joined += keys[i];
    }
    return ZlCopyText(joined, buf, cap);
  });
}

zl_model zl_model_create(int32_t dimension) {
  return Guarded<zl_model>(nullptr, [&] { return ModelHandle(new TzlClassifier(dimension, 0)); });
}

zl_model zl_model_create_net(int32_t dimension, int32_t hidden) {
  return Guarded<zl_model>(nullptr, [&] { return ModelHandle(new TzlClassifier(dimension, hidden)); });
}

int32_t zl_model_hidden(zl_model model) {
  return Guarded<int32_t>(-1, [&] { return M(model)->Hidden(); });
}

void zl_model_free(zl_model model) {
  GuardedVoid([&] { delete M(model); });
}

zl_model zl_model_load(zl_store store, const zl_char* name) {
  // LoadModel returns null without raising when the name has no stored weights. Clearing the
  // message first lets the caller tell that case, null with an empty text, from a failed load.
  ZlSetLastError({});
  return Guarded<zl_model>(nullptr, [&] { return ModelHandle(S(store)->LoadModel(ZlTextOf(name)).release()); });
}

int32_t zl_model_save(zl_store store, zl_model model, const zl_char* name, const zl_char* base_version) {
  return Guarded<int32_t>(0, [&] {
    // A null or empty base version makes the store keep the one already recorded for this name.
    S(store)->SaveModel(*M(model), ZlTextOf(name), ZlTextOf(base_version));
    return 1;
  });
}

zl_model zl_model_from_json(const zl_char* json) {
  return NewLoadedModel([&](TzlClassifier& m) { m.LoadFromJson(ZlTextOf(json)); });
}

int32_t zl_model_to_json(zl_model model, zl_char* buf, int32_t cap) {
  // Each call serialises the whole model, so a size query followed by a fetch does the work twice,
  // and the model must not change in between.
  return Guarded<int32_t>(-1, [&] { return ZlCopyText(M(model)->ToJson(), buf, cap); });
}

zl_model zl_model_from_bytes(const uint8_t* data, int32_t len) {
  size_t n = data && len > 0 ? size_t(len) : 0;
  return NewLoadedModel([&](TzlClassifier& m) { m.LoadFromBytes(std::span<const uint8_t>(data, n)); });
}

int32_t zl_model_to_bytes(zl_model model, uint8_t* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] { return ZlCopyBytes(M(model)->SaveToBytes(), buf, cap); });
}

int32_t zl_model_class_count(zl_model model) {
  return Guarded<int32_t>(-1, [&] { return M(model)->ClassCount(); });
}

int32_t zl_model_class_name(zl_model model, int32_t index, zl_char* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] {
    const TzlClassifier& m = *M(model);
    // Valid indexes run from 0 to the class count minus 1; anything else gives -1 without a
    // message.
    if (index < 0 || index >= m.ClassCount()) return -1;
    return ZlCopyText(m.ClassNames()[size_t(index)], buf, cap);
  });
}

int64_t zl_model_steps(zl_model model) {
  return Guarded<int64_t>(-1, [&] { return M(model)->Steps(); });
}

int32_t zl_model_version(zl_model model, zl_char* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] { return ZlCopyText(M(model)->Version(), buf, cap); });
}

int32_t zl_model_set_version(zl_model model, const zl_char* version) {
  return Guarded<int32_t>(0, [&] {
    M(model)->SetVersion(ZlTextOf(version));
    return 1;
  });
}

int32_t zl_model_set_rate(zl_model model, double rate) {
  M(model)->SetLearningRate(rate);
  return 1;
}

zl_features zl_features_create(void) {
  return Guarded<zl_features>(nullptr, [&] { return reinterpret_cast<zl_features>(new TFeatureBox()); });
}

void zl_features_free(zl_features features) { delete F(features); }

void zl_features_clear(zl_features features) { F(features)->Items.clear(); }

int32_t zl_features_add(zl_features features, const zl_char* name, double value) {
  return Guarded<int32_t>(-1, [&] {
    auto& items = F(features)->Items;
    items.push_back(ZlFeature(ZlTextOf(name), value));
    // The new number of features; adding the same name again appends a second entry.
    return int32_t(items.size());
  });
}

double zl_predict(zl_model model, zl_features features, zl_char* buf, int32_t cap) {
  return Guarded<double>(-1, [&] {
    TzlPrediction p = M(model)->Predict(F(features)->Items);
    // The returned length is dropped here, so a buffer that is too small stays unchanged while the
    // confidence is still returned.
    ZlCopyText(p.Best, buf, cap);
    // An empty name means the model knows no class; 0 keeps that apart from the failure value -1.
    return p.Best.empty() ? 0.0 : p.Confidence;
  });
}

double zl_predict_prob(zl_model model, zl_features features, const zl_char* label) {
  // Runs a full prediction and picks one score from it; an unknown label gives 0.
  return Guarded<double>(-1, [&] { return M(model)->Predict(F(features)->Items).Probability(ZlTextOf(label)); });
}

int32_t zl_learn(zl_model model, zl_features features, const zl_char* label, double weight) {
  return Guarded<int32_t>(0, [&] {
    // Changes only the model in memory. Keeping the step takes zl_model_save, and keeping the
    // example for a later replay takes zl_store_add_example.
    M(model)->Learn(F(features)->Items, ZlTextOf(label), weight);
    return 1;
  });
}

int32_t zl_explain(zl_model model, zl_features features, const zl_char* label, zl_char* buf, int32_t cap) {
  return Guarded<int32_t>(-1, [&] {
    std::string text;
    for (const auto& c : M(model)->Explain(F(features)->Items, ZlTextOf(label))) {
      // One line per feature: key, value, weight and contribution, separated by tabs and each
      // ended by a line feed, in the order Explain ranks them. An unknown label gives an empty
      // text.
      text += c.Key + '\t' + ZlFloatText(c.Value) + '\t' + ZlFloatText(c.Weight) + '\t' +
              ZlFloatText(c.Contribution) + '\n';
    }
    return ZlCopyText(text, buf, cap);
  });
}

}  // extern "C"
