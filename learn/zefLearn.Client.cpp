/*
 * Loads the learning library once, copies its functions into one table and wraps its store and
 * model handles in objects that free them. Text goes out as UTF-16 and comes back through a length
 * call followed by a filling call; features travel in a box that lives for one call. Failures the
 * wrappers report are raised as EzlError with the text from ZlLastError. Opening a TzlRemoteStore
 * binds the library first, because the shared table holds null pointers until then. The store
 * hands out the models, and each keeps a pointer back to it for saving.
 */
#include "learn/zefLearn.Client.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using zc = char16_t;
using TStore = void*;
using TModel = void*;
using TBox = void*;

// The library's functions in binding order; the order is part of the contract.
struct TApi {
  // The members are filled by copying a plain array of addresses over the struct, so each one must
  // stand at the same position as its name in kNames. A new function goes into both lists at the
  // same place, and the count in the assertion changes with it.
  int32_t (*zl_abi)();
  int32_t (*zl_last_error)(zc*, int32_t);
  TStore (*zl_store_open)(const zc*, const zc*, const zc*);
  void (*zl_store_close)(TStore);
  int32_t (*zl_store_get_meta)(TStore, const zc*, zc*, int32_t);
  int32_t (*zl_store_set_meta)(TStore, const zc*, const zc*);
  int32_t (*zl_store_delete_model)(TStore, const zc*);
  int32_t (*zl_store_add_example)(TStore, TModel, const zc*, const zc*, TBox, const zc*, double);
  int32_t (*zl_store_example_count)(TStore, const zc*);
  int32_t (*zl_store_replay)(TStore, TModel, const zc*, int32_t);
  int32_t (*zl_store_clear_examples)(TStore, const zc*);
  int32_t (*zl_store_note)(TStore, const zc*, const zc*, int32_t);
  int32_t (*zl_store_put_doc)(TStore, const zc*, const zc*, const uint8_t*, int32_t);
  int32_t (*zl_store_get_doc)(TStore, const zc*, const zc*, uint8_t*, int32_t);
  int32_t (*zl_store_delete_doc)(TStore, const zc*, const zc*);
  int32_t (*zl_store_list_docs)(TStore, const zc*, zc*, int32_t);
  TModel (*zl_model_create)(int32_t);
  TModel (*zl_model_create_net)(int32_t, int32_t);
  int32_t (*zl_model_hidden)(TModel);
  void (*zl_model_free)(TModel);
  TModel (*zl_model_load)(TStore, const zc*);
  int32_t (*zl_model_save)(TStore, TModel, const zc*, const zc*);
  TModel (*zl_model_from_json)(const zc*);
  int32_t (*zl_model_to_json)(TModel, zc*, int32_t);
  TModel (*zl_model_from_bytes)(const uint8_t*, int32_t);
  int32_t (*zl_model_to_bytes)(TModel, uint8_t*, int32_t);
  int32_t (*zl_model_class_count)(TModel);
  int32_t (*zl_model_class_name)(TModel, int32_t, zc*, int32_t);
  int64_t (*zl_model_steps)(TModel);
  int32_t (*zl_model_version)(TModel, zc*, int32_t);
  int32_t (*zl_model_set_version)(TModel, const zc*);
  int32_t (*zl_model_set_rate)(TModel, double);
  TBox (*zl_features_create)();
  void (*zl_features_free)(TBox);
  void (*zl_features_clear)(TBox);
  int32_t (*zl_features_add)(TBox, const zc*, double);
  double (*zl_predict)(TModel, TBox, zc*, int32_t);
  double (*zl_predict_prob)(TModel, TBox, const zc*);
  int32_t (*zl_learn)(TModel, TBox, const zc*, double);
  int32_t (*zl_explain)(TModel, TBox, const zc*, zc*, int32_t);
};

constexpr const char* kNames[] = {
    "zl_abi",           "zl_last_error",          "zl_store_open",        "zl_store_close",
    "zl_store_get_meta", "zl_store_set_meta",     "zl_store_delete_model", "zl_store_add_example",
    "zl_store_example_count", "zl_store_replay",  "zl_store_clear_examples", "zl_store_note",
    "zl_store_put_doc", "zl_store_get_doc",       "zl_store_delete_doc",  "zl_store_list_docs",
    "zl_model_create",  "zl_model_create_net",    "zl_model_hidden",      "zl_model_free",
    "zl_model_load",    "zl_model_save",          "zl_model_from_json",   "zl_model_to_json",
    "zl_model_from_bytes", "zl_model_to_bytes",   "zl_model_class_count", "zl_model_class_name",
    "zl_model_steps",   "zl_model_version",       "zl_model_set_version", "zl_model_set_rate",
    "zl_features_create", "zl_features_free",     "zl_features_clear",    "zl_features_add",
    "zl_predict",       "zl_predict_prob",        "zl_learn",             "zl_explain"};
constexpr size_t kFunctionCount = sizeof kNames / sizeof kNames[0];
// Guards the copy in ZlBindLibrary: the struct must be exactly as large as the array of addresses.
// It checks size and count only; two swapped members of the same size would still pass, so the
// order has to be kept by hand.
static_assert(kFunctionCount == 40 && sizeof(TApi) == kFunctionCount * sizeof(void*));

// Handle is set last, after all names are found and the interface version fits, so a non-null
// Handle means that Api is complete. Attempted without a Handle means that Error holds the reason
// for the failure.
struct TBinding {
  void* Handle = nullptr;
  bool Attempted = false;
  std::string Error;
  std::string PathOverride;  // tests only
  TApi Api{};
};

// The one binding of the process, built at first use; the library path, the error text and each
// library call go through it.
TBinding& Binding() {
  static TBinding b;
  return b;
}

const TApi& Api() { return Binding().Api; }

std::string ExecutableDir() {
  std::error_code ec;
  // The link names the running program's file, so the result doesn't depend on the current
  // directory. The error_code form reports a failed read as an empty string instead of raising.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// Texts cross the boundary as NUL-terminated UTF-16; an empty text is "", never null.
std::u16string U(const std::string& AText) { return Utf8ToUtf16(AText); }

// The two-call read: the length first, then exactly that many units with room for the NUL.
template <typename F>
std::string ReadText(F&& ACall) {
  // ACall runs twice and must give the same text both times, so callers convert their arguments
  // before the lambda rather than inside it. For a text of 5 units the first call returns 5, the
  // buffer gets 6 and the second call is told 6. A failure and an empty text both come back as "",
  // so a caller that has to tell them apart can't use this helper.
  const int32_t n = ACall(nullptr, 0);
  if (n <= 0) return {};
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  const int32_t m = ACall(buf.data(), n + 1);
  if (m < 0) return {};
  // Drops the unit kept for the NUL, and more if the second call reports a shorter text. The
  // smaller of the two lengths never reaches past what was allocated.
  buf.resize(static_cast<size_t>(std::min(m, n)));
  return Utf16ToUtf8(buf);
}

// Call it straight after the failing call: the text is read before the exception unwinds, so it is
// fetched before a TBoxGuard on the stack calls the library again to free its box.
[[noreturn]] void RaiseLast() { throw EzlError(ZlLastError()); }

// A filled feature box for one call, released on every path.
class TBoxGuard {
 public:
  explicit TBoxGuard(const std::vector<TzlFeature>& AFeatures) : FBox(Api().zl_features_create()) {
    if (!FBox) RaiseLast();
    // The converted key is a temporary that lives until the end of the full expression, so its
    // pointer holds for the length of the call. The same goes for the other U(...).c_str()
    // arguments here.
    for (const TzlFeature& f : AFeatures) Api().zl_features_add(FBox, U(f.Key).c_str(), f.Value);
  }
  ~TBoxGuard() {
    if (FBox) Api().zl_features_free(FBox);
  }
  // Copying is off because two guards with the same box would free it twice.
  TBoxGuard(const TBoxGuard&) = delete;
  TBoxGuard& operator=(const TBoxGuard&) = delete;
  TBox Get() const { return FBox; }

 private:
  TBox FBox;
};

std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> r;
  size_t start = 0;
  // Empty lines are left out: "a\n\nb" gives "a" and "b", and an empty text gives no lines. The
  // last line needs no newline; end is then the text size, and start moves one past it, which ends
  // the loop.
  while (start <= AText.size()) {
    size_t end = AText.find('\n', start);
    if (end == std::string::npos) end = AText.size();
    if (end > start) r.push_back(AText.substr(start, end - start));
    start = end + 1;
  }
  return r;
}

}  // namespace

std::string ZlLibraryPath() {
  // A path set by ResetBindingForTests wins over the program's folder.
  if (!Binding().PathOverride.empty()) return Binding().PathOverride;
  return (std::filesystem::path(ExecutableDir()) / "libzefLearn.so").string();
}

bool ZlBindLibrary(std::string& AError) {
  TBinding& b = Binding();
  AError.clear();
  if (b.Handle) return true;
  // A failed attempt isn't repeated: later calls return the stored text without touching the disk,
  // even if the library file has appeared since.
  if (b.Attempted) {
    AError = b.Error;
    return false;
  }
  b.Attempted = true;
  const std::string path = ZlLibraryPath();
  std::error_code ec;
  // Checked apart from dlopen so that a missing file and a file that can't be loaded get different
  // messages.
  if (!std::filesystem::is_regular_file(path, ec)) {
    b.Error = "zefLearn: Bibliothek nicht gefunden: " + path;
    AError = b.Error;
    return false;
  }
  // RTLD_LOCAL keeps the library's names out of the lookup for libraries loaded later; dlsym with
  // this handle still finds them.
  void* h = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!h) {
    b.Error = "zefLearn: Bibliothek lässt sich nicht laden: " + path;
    AError = b.Error;
    return false;
  }
  void* table[kFunctionCount] = {};
  std::string error;
  for (size_t i = 0; i < kFunctionCount && error.empty(); ++i) {
    ::dlerror();
    // The error state is emptied just before, so a message found afterwards belongs to this
    // lookup. The loop stops at the first missing name, and that name goes into the error text.
    table[i] = ::dlsym(h, kNames[i]);
    if (!table[i] || ::dlerror()) error = std::string("zefLearn: Funktion fehlt: ") + kNames[i];
  }
  if (error.empty()) {
    // The table is filled in one step once all names are found. zl_abi is then the first function
    // called, before Handle marks the library as usable.
    std::memcpy(&b.Api, table, sizeof table);
    if (const int32_t abi = b.Api.zl_abi(); abi != 1)
      error = "zefLearn: Bibliothek hat ABI " + std::to_string(abi) + ", erwartet 1";
  }
  if (!error.empty()) {
    // Clearing the table before the library is closed leaves no pointers into unloaded code.
    b.Api = TApi{};
    ::dlclose(h);
    b.Error = error;
    AError = error;
    return false;
  }
  b.Handle = h;
  return true;
}

void ZlRequireLibrary() {
  std::string error;
  if (!ZlBindLibrary(error)) throw EzlError(error);
}

std::string ZlLastError() {
  // Without a bound library zl_last_error is a null pointer, so the stored binding error answers
  // instead. It is empty if no binding has been tried yet.
  if (!Binding().Handle) return Binding().Error;
  return ReadText([](zc* ABuf, int32_t ACap) { return Api().zl_last_error(ABuf, ACap); });
}

namespace zef::learn::detail {
void ResetBindingForTests(const std::string& APath) {
  // Puts the binding back to its starting state, so the next ZlBindLibrary tries again. An empty
  // APath brings back the program's folder.
  TBinding& b = Binding();
  if (b.Handle) ::dlclose(b.Handle);
  b.Handle = nullptr;
  b.Attempted = false;
  b.Error.clear();
  b.Api = TApi{};
  b.PathOverride = APath;
}
}  // namespace zef::learn::detail

// ---------------------------------------------------------------------------------------------
// Model

TzlRemoteModel::TzlRemoteModel(void* AHandle, TzlRemoteStore* AStore, std::string AName)
    : FHandle(AHandle), FStore(AStore), FName(std::move(AName)) {}

TzlRemoteModel::~TzlRemoteModel() {
  // Frees through the shared table, so the library must still be bound when a model is destroyed.
  if (FHandle) Api().zl_model_free(FHandle);
}

TzlPrediction TzlRemoteModel::Predict(const std::vector<TzlFeature>& AFeatures) {
  TzlPrediction r;
  TBoxGuard box(AFeatures);
  std::u16string best(256, u'\0');
  const double confidence = Api().zl_predict(FHandle, box.Get(), best.data(), 256);
  // A negative confidence is the library's sign of failure; zero is a valid result.
  if (confidence < 0) RaiseLast();
  r.Confidence = confidence;
  // The buffer starts out filled with NULs, so the name ends at the first one and the rest is cut
  // off.
  best.resize(std::char_traits<char16_t>::length(best.data()));
  r.Best = Utf16ToUtf8(best);
  // One box serves the whole prediction, with a further library call for each class. The scores
  // follow the library's class order and aren't sorted by probability.
  for (const std::string& name : ClassNames())
    r.Scores.push_back(TzlClassScore{name, Api().zl_predict_prob(FHandle, box.Get(), U(name).c_str())});
  return r;
}

void TzlRemoteModel::Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight,
                           const std::string& ASource) {
  {
    // The inner block frees this box before AddExample builds its own from the same features.
    TBoxGuard box(AFeatures);
    if (Api().zl_learn(FHandle, box.Get(), U(AClassName).c_str(), AWeight) == 0) RaiseLast();
  }
  // Runs only after a successful learning step, so a refused example is never stored. If storing
  // or saving raises, the model in memory has already learned the example.
  if (FAutoSave && FStore) {
    FStore->AddExample(*this, AFeatures, AClassName, AWeight, ASource);
    FStore->SaveModel(*this, "");
  }
}

std::vector<TzlContribution> TzlRemoteModel::Explain(const std::vector<TzlFeature>& AFeatures,
                                                     const std::string& AClassName) {
  std::vector<TzlContribution> r;
  std::string text;
  {
    TBoxGuard box(AFeatures);
    // Converted once and kept outside the lambda, because ReadText calls it twice.
    const std::u16string name = U(AClassName);
    text = ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_explain(FHandle, box.Get(), name.c_str(), ABuf, ACap); });
  }
  for (const std::string& line : SplitLines(text)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // Cuts at tabs and keeps empty fields, so "a\t\t1" gives three fields with an empty one in
      // the middle. The last field runs to the end of the line.
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // A row needs a feature name and three numbers; shorter rows are skipped and fields after the
    // fourth are ignored.
    if (f.size() < 4) continue;
    try {
      r.push_back(TzlContribution{f[0], ZlFloatOf(f[1]), ZlFloatOf(f[2]), ZlFloatOf(f[3])});
    } catch (const Exception&) {
      // A row the library wrote badly is left out rather than failing the explanation.
    }
  }
  return r;
}

std::vector<std::string> TzlRemoteModel::ClassNames() {
  std::vector<std::string> r;
  if (!FHandle) return r;
  // A name that can't be read stays in the list as "", so positions in the result keep matching
  // the library's class indexes.
  const int32_t n = Api().zl_model_class_count(FHandle);
  for (int32_t i = 0; i < n; ++i)
    r.push_back(ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_model_class_name(FHandle, i, ABuf, ACap); }));
  return r;
}

// A model without classes has nothing to predict yet and counts as not ready.
bool TzlRemoteModel::Ready() { return FHandle && Api().zl_model_class_count(FHandle) > 0; }

int64_t TzlRemoteModel::Steps() const { return Api().zl_model_steps(FHandle); }
int32_t TzlRemoteModel::Hidden() const { return Api().zl_model_hidden(FHandle); }
std::string TzlRemoteModel::Version() const {
  return ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_model_version(FHandle, ABuf, ACap); });
}
void TzlRemoteModel::SetVersion(const std::string& AVersion) { Api().zl_model_set_version(FHandle, U(AVersion).c_str()); }
void TzlRemoteModel::SetLearningRate(double ARate) { Api().zl_model_set_rate(FHandle, ARate); }
std::string TzlRemoteModel::ToJson() const {
  return ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_model_to_json(FHandle, ABuf, ACap); });
}
TBytes TzlRemoteModel::ToBytes() const {
  // The same two calls as in ReadText, but bytes have no NUL, so the capacity is exactly n. Zero
  // and negative results both give an empty array.
  const int32_t n = Api().zl_model_to_bytes(FHandle, nullptr, 0);
  if (n < 1) return {};
  TBytes r(static_cast<size_t>(n));
  const int32_t m = Api().zl_model_to_bytes(FHandle, r.data(), n);
  if (m < 1) return {};
  r.resize(static_cast<size_t>(std::min(m, n)));
  return r;
}
void TzlRemoteModel::Save(const std::string& ABaseVersion) {
  // A model without a store is left as it is, with no error.
  if (FStore) FStore->SaveModel(*this, ABaseVersion);
}

// ---------------------------------------------------------------------------------------------
// Store

TzlRemoteStore::TzlRemoteStore(std::string AFileName, const std::string& APassword, const std::string& AInstallation)
    : FFileName(std::move(AFileName)) {
  // Must come before the first call through Api(). If it or the opening raises, the destructor
  // doesn't run, and there is no handle to close.
  ZlRequireLibrary();
  FHandle = Api().zl_store_open(U(FFileName).c_str(), U(APassword).c_str(), U(AInstallation).c_str());
  if (!FHandle) RaiseLast();
}

TzlRemoteStore::~TzlRemoteStore() {
  if (FHandle) Api().zl_store_close(FHandle);
}

std::unique_ptr<TzlRemoteModel> TzlRemoteStore::LoadModel(const std::string& AName) {
  void* h = Api().zl_model_load(FHandle, U(AName).c_str());
  if (!h) {
    // A null handle has two meanings, told apart by the error text: empty means that no such model
    // is stored, anything else is a real failure.
    const std::string error = ZlLastError();
    if (error.empty()) return nullptr;
    throw EzlError(error);
  }
  return std::make_unique<TzlRemoteModel>(h, this, AName);
}

std::unique_ptr<TzlRemoteModel> TzlRemoteStore::ModelFromJson(const std::string& AName, const std::string& AJson) {
  // The library gets no store here, so the name lives only in the wrapper until the model is saved
  // under it.
  void* h = Api().zl_model_from_json(U(AJson).c_str());
  if (!h) RaiseLast();
  return std::make_unique<TzlRemoteModel>(h, this, AName);
}

std::unique_ptr<TzlRemoteModel> TzlRemoteStore::ModelFromBytes(const std::string& AName, const TBytes& ABytes) {
  if (ABytes.empty()) RaiseLast();
  void* h = Api().zl_model_from_bytes(ABytes.data(), static_cast<int32_t>(ABytes.size()));
  if (!h) RaiseLast();
  return std::make_unique<TzlRemoteModel>(h, this, AName);
}

std::unique_ptr<TzlRemoteModel> TzlRemoteStore::NewModel(const std::string& AName, int32_t ADimension,
                                                         int32_t AHidden) {
  // As with ModelFromJson, the store knows nothing of the new model until it is saved.
  void* h = AHidden <= 0 ? Api().zl_model_create(ADimension) : Api().zl_model_create_net(ADimension, AHidden);
  if (!h) RaiseLast();
  return std::make_unique<TzlRemoteModel>(h, this, AName);
}

void TzlRemoteStore::SaveModel(TzlRemoteModel& AModel, const std::string& ABaseVersion) {
  // The model goes into this store under its own FName, whichever store created it. Zero means
  // failure here, as in the other calls compared with 0; Replay and the length calls use negative
  // numbers.
  if (Api().zl_model_save(FHandle, AModel.FHandle, U(AModel.FName).c_str(), U(ABaseVersion).c_str()) == 0)
    RaiseLast();
}

void TzlRemoteStore::DeleteModel(const std::string& AName) {
  if (Api().zl_store_delete_model(FHandle, U(AName).c_str()) == 0) RaiseLast();
}

void TzlRemoteStore::AddExample(TzlRemoteModel& AModel, const std::vector<TzlFeature>& AFeatures,
                                const std::string& AClassName, double AWeight, const std::string& ASource) {
  TBoxGuard box(AFeatures);
  if (Api().zl_store_add_example(FHandle, AModel.FHandle, U(AModel.FName).c_str(), U(AClassName).c_str(), box.Get(),
                                 U(ASource).c_str(), AWeight) == 0)
    RaiseLast();
}

int32_t TzlRemoteStore::ExampleCount(const std::string& AName) {
  return Api().zl_store_example_count(FHandle, U(AName).c_str());
}

int32_t TzlRemoteStore::Replay(TzlRemoteModel& AModel, int32_t AEpochs) {
  const int32_t n = Api().zl_store_replay(FHandle, AModel.FHandle, U(AModel.FName).c_str(), AEpochs);
  // Zero is a valid result, for instance to be returned as it is; only a negative number raises.
  if (n < 0) RaiseLast();
  return n;
}

void TzlRemoteStore::ClearExamples(const std::string& AName) {
  Api().zl_store_clear_examples(FHandle, U(AName).c_str());
}

void TzlRemoteStore::NotePrediction(const std::string& AName, const std::string& AClassName, bool ACorrected) {
  Api().zl_store_note(FHandle, U(AName).c_str(), U(AClassName).c_str(), ACorrected ? 1 : 0);
}

void TzlRemoteStore::SetMeta(const std::string& AKey, const std::string& AValue) {
  Api().zl_store_set_meta(FHandle, U(AKey).c_str(), U(AValue).c_str());
}

void TzlRemoteStore::DeleteDocument(const std::string& AKind, const std::string& AKey) {
  Api().zl_store_delete_doc(FHandle, U(AKind).c_str(), U(AKey).c_str());
}

std::string TzlRemoteStore::GetMeta(const std::string& AKey, const std::string& ADefault) {
  const std::u16string key = U(AKey);
  const std::string v =
      ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_store_get_meta(FHandle, key.c_str(), ABuf, ACap); });
  return v.empty() ? ADefault : v;
}

void TzlRemoteStore::PutDocument(const std::string& AKind, const std::string& AKey, const TBytes& AData) {
  // An empty document is passed as a null pointer with length 0, so it never depends on what
  // data() gives for an empty array.
  if (Api().zl_store_put_doc(FHandle, U(AKind).c_str(), U(AKey).c_str(), AData.empty() ? nullptr : AData.data(),
                             static_cast<int32_t>(AData.size())) == 0)
    RaiseLast();
}

bool TzlRemoteStore::GetDocument(const std::string& AKind, const std::string& AKey, TBytes& AData) {
  AData.clear();
  const std::u16string kind = U(AKind), key = U(AKey);
  // Reads the length itself instead of using ReadText, because absent (negative) and empty (zero)
  // must stay distinct. AData is cleared first, so no bytes of an earlier document survive a false
  // result.
  const int32_t n = Api().zl_store_get_doc(FHandle, kind.c_str(), key.c_str(), nullptr, 0);
  if (n < 0) return false;
  if (n == 0) return true;
  AData.resize(static_cast<size_t>(n));
  const int32_t m = Api().zl_store_get_doc(FHandle, kind.c_str(), key.c_str(), AData.data(), n);
  if (m < 0) {
    AData.clear();
    return false;
  }
  // The document came back shorter than announced, so the unused tail is cut off.
  if (m < n) AData.resize(static_cast<size_t>(m));
  return true;
}

std::vector<std::string> TzlRemoteStore::ListDocuments(const std::string& AKind) {
  const std::u16string kind = U(AKind);
  // The library sends the list as one text with an entry per line; no text gives an empty list.
  return SplitLines(
      ReadText([&](zc* ABuf, int32_t ACap) { return Api().zl_store_list_docs(FHandle, kind.c_str(), ABuf, ACap); }));
}
