/*
 * Keeps learned models, their examples and saved templates in one store file on disk, and serves
 * them to the rest of the program through small locking handles. One process-wide state holds the
 * store, the models and the handles; most entry points take its recursive lock and open the store
 * on first use. A confirmed invoice becomes training samples, which a background thread learns
 * into the models and saves. Models start from a base text: a shared model if it belongs to the
 * current base, else the downloaded base, else the seed. When that base changes, the stored
 * examples are replayed into a new model. Shutdown gives running threads a grace period, closes
 * the store and joins what is left.
 */
#include "app/capture/zefPDFApp.Learn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Supplier.h"
#include "learn/zefLearn.Client.h"
#include "pdf/core/zefPdf.Random.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Json.h"

namespace fs = std::filesystem;

namespace {

// Fixed for every release that must open the same stores: changing either loses the stores.
constexpr const char* kStoreConstant = "zefPDFLearn|5b1d7c3e-8f42-4a6d-9c1e-2f7a9b3d6e40|";
constexpr const char* kNoInstallation = "zefPDF-anonymous";
// Both texts go into the hash of ZpLearnStoreIdentity, so the length checks stop the build when an
// edit adds or drops a character.
static_assert(std::char_traits<char>::length(kStoreConstant) == 49);
static_assert(std::char_traits<char>::length(kNoInstallation) == 16);

// Needed only when a learner has neither a stored model nor any base text to start from.
constexpr int32_t kEmptyDimension = 65536;
// Used both when opening finds a new base and when a model is adopted, so both ways rebuild a
// model alike.
constexpr int32_t kReplayEpochs = 3;

// Name is the key of the model and the prefix of its meta entries, so renaming one cuts it off
// from what is stored. Seed names the resource that SeedText loads.
struct TLearnerDef {
  const char* Name;
  const char* Seed;
};
// This table drives opening, status and reset, and decides which names have a model when a base is
// adopted. "kalibrierung" is deliberately handled apart: it is kept as a document without a
// learner.
constexpr TLearnerDef kLearners[] = {
    {"parteien", "LERN_PARTEIEN"}, {"felder", "LERN_FELDER"}, {"hilfe", ""}, {"spalten", "LERN_SPALTEN"}};

// A finished learning thread is joined when the next one starts or at shutdown.
struct TWorker {
  std::thread Thread;
  // Owned by both the thread and this entry, so the flag stays valid whichever goes first. It lets
  // JoinWorkers pick out threads it can join without a real wait.
  std::shared_ptr<std::atomic<bool>> Done;
};

struct TState {
  // Guards the store, both maps, Attempted and AsideFile. It must be recursive: public functions
  // hold it while calling ZpLearnOpenStore, which takes it again and then calls ZpLearnOpenModel,
  // which does so once more.
  std::recursive_mutex Lock;  // the learning lock
  std::unique_ptr<TzlRemoteStore> Store;
  // Set by the first opening, even a failed one, so that later calls do not repeat it each time.
  // ZpLearnReset clears it.
  bool Attempted = false;
  // Declared after Store and therefore destroyed before it. The explicit teardown paths keep the
  // same order, with ClearCaches ahead of Store.reset.
  std::map<std::string, std::unique_ptr<TzlRemoteModel>> Models;
  // Handles given out to callers. They may outlive the model of the same name, because they look
  // it up on each call.
  std::map<std::string, IzlLearnerPtr> Learners;
  std::string AsideFile;

  // Written by learning threads outside the learning lock.
  std::mutex ErrorLock;
  std::string LastError;

  // Learning threads started but not yet finished. Raised before the thread is created and lowered
  // under PendingLock.
  std::atomic<int32_t> Pending{0};
  // Atomic because entry points read it before taking any lock.
  std::atomic<bool> ShutDown{false};
  std::mutex PendingLock;  // with PendingDone: shutdown waits for pending to reach 0
  std::condition_variable PendingDone;
  std::mutex WorkersLock;
  std::vector<TWorker> Workers;

  // When set, replaces the resource lookup in SeedText.
  std::function<std::string(const std::string&)> Seeds;
  std::chrono::milliseconds Grace{5000};
  // Runs inside the learning thread while it holds the learning lock.
  std::function<void()> ThreadHook;

  // Destroying a std::thread that is still joinable ends the program, so the list must be emptied
  // first.
  ~TState() { JoinWorkers(); }

  // Moves the chosen threads out under WorkersLock and joins them after releasing it, so another
  // caller can add a thread meanwhile. Do not call it for all threads while holding the learning
  // lock: a queued thread needs that lock to finish, and both would wait forever.
  void JoinWorkers(bool AOnlyDone = false) {
    std::vector<TWorker> joinable;
    {
      std::lock_guard<std::mutex> g(WorkersLock);
      for (auto it = Workers.begin(); it != Workers.end();) {
        if (!AOnlyDone || it->Done->load()) {
          joinable.push_back(std::move(*it));
          it = Workers.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (TWorker& w : joinable)
      if (w.Thread.joinable()) w.Thread.join();
  }
};

// Built on first use, and C++ makes that first construction thread-safe.
TState& S() {
  static TState s;
  return s;
}

// Replaces the previous message; an empty text clears it. It may be called with the learning lock
// held, so nothing under ErrorLock may take the learning lock.
void SetLastError(const std::string& AText) {
  std::lock_guard<std::mutex> g(S().ErrorLock);
  S().LastError = AText;
}

std::string SeedText(const std::string& AResource) {
  if (AResource.empty()) return {};
  if (S().Seeds) return S().Seeds(AResource);
  return ZpResourceText(AResource);
}

const TLearnerDef* LearnerDef(const std::string& AName) {
  for (const TLearnerDef& d : kLearners)
    if (AName == d.Name) return &d;
  return nullptr;
}

std::string Utf8(const TBytes& AData) { return std::string(AData.begin(), AData.end()); }
TBytes Bytes(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// Gives "" for empty or broken JSON, for a missing version and for one that is not a string:
// {"version":"felder/7"} gives "felder/7", {"version":7} gives "". An empty result matters, since
// SharedFor accepts no shared model without a base version.
std::string JsonVersion(const std::string& AJson) {
  TJsonValue v;
  if (AJson.empty() || !JsonTryParse(AJson, v) || !v.IsObject()) return {};
  const TJsonValue* m = v.Find("version");
  return m && m->IsString() ? m->AsString() : std::string();
}

// The whole text must be a number that fits: "12" gives 12, while "12x", "" and an overflowing
// value give 0, which SharedFor reads as no shared model.
int32_t IntOf(const std::string& AText) {
  int32_t v = 0;
  const auto r = std::from_chars(AText.data(), AText.data() + AText.size(), v);
  return r.ec == std::errc() && r.ptr == AText.data() + AText.size() ? v : 0;
}

// Under the lock with a store: the downloaded base document, else "".
std::string DownloadedBase(const std::string& AName) {
  TBytes data;
  if (!S().Store || !S().Store->GetDocument("grundmodell-zefai", AName, data)) return {};
  return Utf8(data);
}

// Under the lock with a store: the shared model in force for that base version, else "".
std::string SharedFor(const std::string& AName, const std::string& ABaseVersion, int32_t& AVersion) {
  AVersion = 0;
  // Dereferenced without a test, so callers must have checked that the store is open.
  TzlRemoteStore& store = *S().Store;
  const int32_t version = IntOf(store.GetMeta(AName + ".gemeinsam", "0"));
  TBytes data;
  // A shared model counts only for the base it was adopted on. With version 4 recorded for
  // "felder/7", a change of the base to "felder/8" makes this test fail and AVersion stays 0, even
  // though the document is still stored.
  if (version < 1 || ABaseVersion.empty() || store.GetMeta(AName + ".gemeinsam.basis", "") != ABaseVersion ||
      !store.GetDocument("grundmodell", AName, data))
    return {};
  AVersion = version;
  return Utf8(data);
}

// A learner that always speaks to the model currently cached for its name.
class TzpLockedLearner : public IzlLearner {
 public:
  explicit TzpLockedLearner(std::string AName) : FName(std::move(AName)) {}

  // The model is looked up anew on each call, so a handle obtained earlier uses the replacement
  // after a rebuild or reset. Without a model the answer is a default prediction.
  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TzlRemoteModel* m = Model();
    return m ? m->Predict(AFeatures) : TzlPrediction{};
  }
  void Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight,
             const std::string& ASource) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TzlRemoteModel* m = Model();
    if (!m) return;
    m->Learn(AFeatures, AClassName, AWeight, ASource);
    if (S().Store) {
      // Besides changing the model, the example itself is stored, because Replay needs it to carry
      // the learning over to a new base. The save comes last and so includes this step.
      S().Store->AddExample(*m, AFeatures, AClassName, AWeight, ASource);
      S().Store->SaveModel(*m, "");
    }
  }
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>& AFeatures,
                                       const std::string& AClassName) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TzlRemoteModel* m = Model();
    return m ? m->Explain(AFeatures, AClassName) : std::vector<TzlContribution>{};
  }
  std::vector<std::string> ClassNames() override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TzlRemoteModel* m = Model();
    return m ? m->ClassNames() : std::vector<std::string>{};
  }
  bool Ready() override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TzlRemoteModel* m = Model();
    return m && m->Ready();
  }

 private:
  // The pointer is good only while the lock is held: Cache and ClearCaches destroy models under
  // that lock.
  TzlRemoteModel* Model() const {
    auto it = S().Models.find(FName);
    return it == S().Models.end() ? nullptr : it->second.get();
  }
  std::string FName;
};

// A base text (seed, downloaded base or shared model) that the library cannot read: it turns off
// that one learner, not the store with its templates and the other learners.
struct EzpUnreadableBase : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Only errors from reading the base text get the special type. Errors from saving or replaying
// keep theirs, and ZpLearnOpenStore then gives up the whole store.
std::unique_ptr<TzlRemoteModel> ModelOfBase(TzlRemoteStore& AStore, const std::string& AName,
                                            const std::string& ABase) {
  try {
    return AStore.ModelFromJson(AName, ABase);
  } catch (const std::exception& e) {
    throw EzpUnreadableBase(e.what());
  }
}

// The name is copied first because the model is moved away afterwards. Saving is switched off
// since callers save explicitly, once per list or step. An existing handle is kept, so callers
// that hold it reach the new model.
void Cache(std::unique_ptr<TzlRemoteModel> AModel) {
  const std::string name = AModel->FName;
  AModel->FAutoSave = false;
  S().Models[name] = std::move(AModel);
  if (!S().Learners.count(name)) S().Learners[name] = std::make_shared<TzpLockedLearner>(name);
}

// Holds only the document kind and asks for the current store on each call. It therefore keeps
// working across a reset; with no store, reads find nothing and writes and deletes are dropped.
class TzpTemplateStorage : public IeiTemplateStorage {
 public:
  explicit TzpTemplateStorage(std::string AKind) : FKind(std::move(AKind)) {}
  std::vector<std::string> Keys() override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    return S().Store ? S().Store->ListDocuments(FKind) : std::vector<std::string>{};
  }
  bool Read(const std::string& AKey, std::string& AText) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    TBytes data;
    // On false AText is left as it was.
    if (!S().Store || !S().Store->GetDocument(FKind, AKey, data)) return false;
    AText = Utf8(data);
    return true;
  }
  void Write(const std::string& AKey, const std::string& AText) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    if (S().Store) S().Store->PutDocument(FKind, AKey, Bytes(AText));
  }
  void Delete(const std::string& AKey) override {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    if (S().Store) S().Store->DeleteDocument(FKind, AKey);
  }

 private:
  std::string FKind;
};

// Handles still held by callers survive this and find no model until one of that name is cached
// again. Call it before the store is reset.
void ClearCaches() {
  S().Learners.clear();
  S().Models.clear();
}

// The first free name beside the store: "zefPDF.alt", then "zefPDF.2.alt", …
std::string FreeAsideName(const fs::path& AFile) {
  const fs::path dir = AFile.parent_path();
  const std::string stem = AFile.stem().string();
  std::error_code ec;
  for (int32_t i = 1;; ++i) {
    const fs::path p = dir / (i == 1 ? stem + ".alt" : stem + "." + std::to_string(i) + ".alt");
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // taken.
    if (!fs::exists(fs::symlink_status(p, ec))) return p.string();
  }
}

// Learns one list into one learner, under the lock; saved once at the end.
void LearnList(const std::vector<TeiLearnSample>& AList, const std::string& AName, double AWeight) {
  if (AList.empty()) return;
  auto it = S().Models.find(AName);
  if (it == S().Models.end() || !S().Store) return;
  TzlRemoteModel& m = *it->second;
  for (const TeiLearnSample& s : AList) {
    // Samples of the class "other" always weigh 1, whatever the list's weight: in a list of weight
    // 3 a named class learns with 3 and kEiClassOther with 1. The same weight is stored with the
    // example for the replay.
    const double w = s.ClassName == kEiClassOther ? 1.0 : AWeight;
    m.Learn(s.Features, s.ClassName, w, "bestaetigt");
    S().Store->AddExample(m, s.Features, s.ClassName, w, "bestaetigt");
  }
  S().Store->SaveModel(m, "");
}

std::string LearnFolderOf(const std::string& AFile) { return fs::path(AFile).parent_path().string(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings, identity

bool ZpLearnEnabled() { return ZpSettings().GetString("lernen.aktiv", "1") == "1"; }

std::string ZpLearnFile() { return (fs::path(ZpSettings().FDataDir) / "Learning" / "zefPDF.learn").string(); }

// Takes only ErrorLock, so it answers even while a learning thread holds the learning lock.
std::string ZpLearnLastError() {
  std::lock_guard<std::mutex> g(S().ErrorLock);
  return S().LastError;
}

std::string ZpLearnAsideFile() {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  return S().AsideFile;
}

// Returns the stored id or creates one; "" means that neither worked. An existing file is never
// overwritten: if its content is not acceptable, the exclusive open fails and the second read
// gives "" again.
std::string ZpInstallationId() {
  const fs::path file = fs::path(ZpSettings().FDir) / "installation-id";
  auto readId = [&]() {
    std::ifstream in(file, std::ios::binary);
    // 80 bytes hold the longest accepted id of 64 characters with some white space around it.
    std::string text(80, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    text = Trim(text);
    // A generated id is 36 characters plus a newline; after trimming, 36 lies within 16 to 64 and
    // is accepted. An empty file or text of several lines gives "".
    return text.size() >= 16 && text.size() <= 64 && text.find_first_of("\r\n") == std::string::npos ? text
                                                                                                          : std::string();
  };
  if (std::string id = readId(); !id.empty()) return id;
  std::string id;
  try {
    TBytes r = PdfRandomBytes(16);
    // The masks keep the random low bits and set the fixed high ones: 0xAB becomes 0x4B here, and
    // 0x3C becomes 0xBC in byte 8.
    r[6] = static_cast<uint8_t>((r[6] & 0x0F) | 0x40);  // version 4
    r[8] = static_cast<uint8_t>((r[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = BytesToHex(r);
    // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    id = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
  } catch (const Exception&) {
    return {};
  }
  std::error_code ec;
  // An error here is not examined, because the open below then fails and gives "".
  fs::create_directories(file.parent_path(), ec);
  // Created exclusively: a second process starting at the same moment reads the first one's id.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? readId() : std::string();
  const std::string line = id + "\n";
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  // A partly written id is removed, so that the next call can create a whole one instead of
  // reading a cut one.
  if (!ok) {
    ::unlink(file.c_str());
    return {};
  }
  return id;
}

// The result is the password of the store file, so the text must come out identical on each run;
// any change to its parts or separators gives a different password. Without an installation id the
// fixed replacement keeps it constant.
std::string ZpLearnStoreIdentity() {
  std::string id = ZpInstallationId();
  if (id.empty()) id = kNoInstallation;
  // The four environment values of earlier designs stay in the text as empty fields.
  const std::string text = std::string(kStoreConstant) + id + "|" + "" + "" + "|" + "" + "";
  return BytesToHex(SHA256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// ---------------------------------------------------------------------------------------------
// Store and learners

void ZpLearnOpenModel(const std::string& AName, const std::string& ASeedResource) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  if (!S().Store) return;
  TzlRemoteStore& store = *S().Store;
  // The downloaded base wins over the seed. baseVersion stays the version of this text even if a
  // shared model replaces it below, because the shared model is tied to it.
  std::string base = DownloadedBase(AName);
  if (base.empty()) base = SeedText(ASeedResource);
  const std::string baseVersion = JsonVersion(base);
  int32_t sharedVersion = 0;
  if (std::string shared = SharedFor(AName, baseVersion, sharedVersion); sharedVersion >= 1) {
    base = std::move(shared);
  } else if (store.GetMeta(AName + ".gemeinsam", "0") != "0") {
    // A shared version is recorded but no longer in force, usually because the base changed, so
    // its record and document are dropped.
    store.SetMeta(AName + ".gemeinsam", "0");
    store.DeleteDocument("grundmodell", AName);
  }
  std::unique_ptr<TzlRemoteModel> model = store.LoadModel(AName);
  if (!model) {
    // First start of this learner: begin from the base text, or from an empty model if there is
    // none.
    model = base.empty() ? store.NewModel(AName, kEmptyDimension, 0) : ModelOfBase(store, AName, base);
    store.SaveModel(*model, baseVersion);
    store.SetMeta(AName + ".basis", baseVersion);
  } else if (!base.empty() && store.GetMeta(AName + ".basis", "") != baseVersion) {
    // With "felder/7" recorded and "felder/8" as the base, a new model is read and the stored
    // examples are replayed into it. An unreadable base throws before anything is saved, so the
    // stored model and its recorded version remain. If the versions agree or there is no base, the
    // loaded model is used as it is.
    model = ModelOfBase(store, AName, base);
    store.Replay(*model, kReplayEpochs);
    store.SaveModel(*model, baseVersion);
    store.SetMeta(AName + ".basis", baseVersion);
  }
  Cache(std::move(model));
}

void ZpLearnOpenStore() {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  // Makes the call cheap to repeat, which is why nearly every entry point starts with it.
  if (S().Store || S().Attempted) return;
  S().Attempted = true;
  std::string error;
  if (!ZlBindLibrary(error)) {
    SetLastError(error);
    return;
  }
  // Registered after the state and the loaded library exist, so it runs before either is torn
  // down: no learning thread and no open store outlive the program's end, even without a call
  // to shutdown.
  static std::once_flag exitHook;
  // Once only, because a reset opens the store again within the same process.
  std::call_once(exitHook, [] { std::atexit([] { ZpLearnShutdown(); }); });
  try {
    const std::string file = ZpLearnFile();
    fs::create_directories(LearnFolderOf(file));
    const std::string password = ZpLearnStoreIdentity();
    const std::string installation = ZpInstallationId();
    try {
      S().Store = std::make_unique<TzlRemoteStore>(file, password, installation);
    } catch (const EzlError&) {
      std::error_code ec;
      // With no file there is nothing to set aside, so the failure goes to the outer handler.
      if (!fs::exists(file, ec)) throw;
      // Nothing is deleted: an older aside file keeps its own name.
      const std::string aside = FreeAsideName(file);
      // The file that would not open is moved away and a new store is started in its place. If the
      // rename or the second opening fails, the outer handler records the error.
      fs::rename(file, aside);
      S().AsideFile = aside;
      S().Store = std::make_unique<TzlRemoteStore>(file, password, installation);
    }
    std::string unreadable;
    for (const TLearnerDef& d : kLearners) {
      try {
        ZpLearnOpenModel(d.Name, d.Seed);
      } catch (const EzpUnreadableBase& e) {
        // Collects messages such as "felder: ...; spalten: ..." while the remaining learners still
        // open.
        unreadable += (unreadable.empty() ? "" : "; ") + std::string(d.Name) + ": " + e.what();
      }
    }
    // Also clears an older error when all learners could be read.
    SetLastError(unreadable);
  } catch (const std::exception& e) {
    SetLastError(e.what());
    // Models go before the store they came from, and no half-opened state stays behind.
    ClearCaches();
    S().Store.reset();
  }
}

IzlLearnerPtr ZpLearner(const std::string& AName) {
  // Tested before locking, so a caller is turned away at once instead of waiting for a learning
  // thread.
  if (!ZpLearnEnabled() || S().ShutDown) return nullptr;
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  auto it = S().Learners.find(AName);
  return it == S().Learners.end() ? nullptr : it->second;
}

namespace {
// Does not ask whether learning is switched on, so templates and suppliers are available either
// way. Null means shutdown or no store.
std::shared_ptr<IeiTemplateStorage> Storage(const char* AKind) {
  if (S().ShutDown) return nullptr;
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (!S().Store) return nullptr;
  return std::make_shared<TzpTemplateStorage>(AKind);
}
}  // namespace

std::shared_ptr<IeiTemplateStorage> ZpTemplateStorage() { return Storage("vorlage"); }
std::shared_ptr<IeiTemplateStorage> ZpSupplierStorage() { return Storage("lieferant"); }

std::string ZpLearnStatus() {
  if (!ZpLearnEnabled()) return ZpTr("aus");
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  std::string aside;
  if (!S().AsideFile.empty())
    aside = ZpTrFmt("Nicht lesbare Lernablage beiseitegelegt: %s", {S().AsideFile});
  // Without a store the status is the last error, or "-" if none was recorded, followed by the
  // note on the file set aside.
  if (!S().Store) {
    const std::string e = ZpLearnLastError();
    const std::string r = e.empty() ? "-" : e;
    return aside.empty() ? r : r + "; " + aside;
  }
  std::string r;
  for (const TLearnerDef& d : kLearners) {
    auto it = S().Models.find(d.Name);
    if (it == S().Models.end()) continue;
    if (!r.empty()) r += "; ";
    // A learner at version "felder/7" with 120 steps and 40 examples appears, untranslated, as
    // "felder/7: 120 Lernschritte, 40 Beispiele".
    r += ZpTrFmt("%s: %d Lernschritte, %d Beispiele",
                 {it->second->Version(), it->second->Steps(), S().Store->ExampleCount(d.Name)});
  }
  if (!aside.empty()) r += (r.empty() ? "" : "; ") + aside;
  return r;
}

std::string ZpLearnModelJson(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  auto it = S().Models.find(AName);
  return it == S().Models.end() ? std::string() : it->second->ToJson();
}

int32_t ZpLearnExampleCount(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  // -1 tells a missing store from a store with no examples.
  return S().Store ? S().Store->ExampleCount(AName) : -1;
}

void ZpLearnFromExtraction(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* ADraft) {
  if (!ALayout || !ADraft || !ADraft->Confirmed || !ZpLearnEnabled() || S().ShutDown) return;
  try {
    // Supplier learning runs on the calling thread. If it fails, the error is recorded and the
    // models still learn below.
    EiSetSupplierStorage(ZpSupplierStorage());
    EiLearnSupplier(ADraft);
  } catch (const std::exception& e) {
    SetLastError(e.what());
  }
  // Any open store learns: a learner without a model skips its list.
  {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    ZpLearnOpenStore();
    if (!S().Store) return;
  }
  // The samples are taken before the thread starts, because the layout and draft belong to the
  // caller and may be gone later. The thread captures only these shared lists.
  auto parties = std::make_shared<std::vector<TeiLearnSample>>(EiPartySamples(ALayout, ADraft));
  auto fields = std::make_shared<std::vector<TeiLearnSample>>(EiFieldSamples(ALayout, ADraft));
  auto columns = std::make_shared<std::vector<TeiLearnSample>>(EiColumnSamples(ALayout, ADraft));
  if (parties->empty() && fields->empty() && columns->empty()) return;
  // Raised before the thread exists, so that shutdown cannot see 0 while one is about to start.
  S().Pending.fetch_add(1);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([parties, fields, columns, done] {
    try {
      std::lock_guard<std::recursive_mutex> g(S().Lock);
      if (S().ThreadHook) S().ThreadHook();
      // Tested again because the store may have been closed while the thread waited for the lock.
      if (S().Store) {
        LearnList(*parties, "parteien", 2);
        LearnList(*fields, "felder", 3);
        LearnList(*columns, "spalten", 3);
      }
    } catch (const std::exception& e) {
      SetLastError(e.what());
    }
    {
      // Lowered under the lock that the waiting shutdown uses; otherwise the notification could
      // fall between its test and its sleep and be missed.
      std::lock_guard<std::mutex> g(S().PendingLock);
      S().Pending.fetch_sub(1);
    }
    S().PendingDone.notify_all();
    // The last statement, so a thread marked done has only to return.
    done->store(true);
  });
  // Clears away finished threads, so the list does not grow with each confirmed invoice.
  S().JoinWorkers(true);
  std::lock_guard<std::mutex> g(S().WorkersLock);
  S().Workers.push_back(TWorker{std::move(t), std::move(done)});
}

// Deletes the learners' models and the supplier documents; templates and the downloaded and shared
// bases are not deleted here. Closing and reopening then builds the learners anew from those
// bases.
void ZpLearnReset() {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (TzlRemoteStore* store = S().Store.get()) {
    for (const TLearnerDef& d : kLearners) {
      store->DeleteModel(d.Name);
      store->SetMeta(std::string(d.Name) + ".basis", "");
    }
    for (const std::string& key : store->ListDocuments("lieferant")) store->DeleteDocument("lieferant", key);
  }
  ClearCaches();
  S().Store.reset();
  S().Attempted = false;
  ZpLearnOpenStore();
}

void ZpLearnShutdown() {
  // The exchange threads reach the store: they end first.
  ZpLearnShareShutdown();
  TState& s = S();
  // Set before the wait, so that later extractions add no work.
  s.ShutDown = true;
  {
    std::unique_lock<std::mutex> g(s.PendingLock);
    // Waits at most Grace, 5 seconds by default, and then goes on whether or not threads remain.
    s.PendingDone.wait_for(g, s.Grace, [&] { return s.Pending.load() <= 0; });
  }
  {
    // Even after the grace period this waits for the thread that holds the lock to finish its
    // lists. The lock is released again before joining, since queued threads need it to end.
    std::lock_guard<std::recursive_mutex> g(s.Lock);
    ClearCaches();
    s.Store.reset();
  }
  // A thread still queued for the lock finds no store and ends; none outlives this call.
  s.JoinWorkers();
}

// ---------------------------------------------------------------------------------------------
// Base and shared models

std::string ZpLearnBuiltinJson(const std::string& AName) {
  std::string json;
  {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    ZpLearnOpenStore();
    json = DownloadedBase(AName);
  }
  if (!json.empty()) return json;
  const TLearnerDef* d = LearnerDef(AName);
  // A name without a learner, such as "kalibrierung", has no seed and so yields only a downloaded
  // document.
  return d ? SeedText(d->Seed) : std::string();
}

std::string ZpLearnBuiltinId(const std::string& AName) { return JsonVersion(ZpLearnBuiltinJson(AName)); }

int32_t ZpLearnSharedVersion(const std::string& AName) {
  const std::string id = ZpLearnBuiltinId(AName);
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (!S().Store) return 0;
  int32_t version = 0;
  // Only the version is wanted; the returned text is dropped.
  SharedFor(AName, id, version);
  return version;
}

std::string ZpLearnBaseJson(const std::string& AName) {
  const std::string id = ZpLearnBuiltinId(AName);
  {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    ZpLearnOpenStore();
    if (S().Store) {
      int32_t version = 0;
      std::string shared = SharedFor(AName, id, version);
      // Same precedence as in ZpLearnOpenModel: the shared model first, then the downloaded base,
      // then the seed.
      if (version >= 1) return shared;
    }
  }
  return ZpLearnBuiltinJson(AName);
}

std::string ZpLearnZefAiDocument(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  return DownloadedBase(AName);
}

std::string ZpLearnZefAiVersion(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  // This is the version of the downloaded base, unlike the ".basis" entry, which records the base
  // the current model was built on.
  return S().Store ? S().Store->GetMeta(AName + ".zefai.basis", "") : std::string();
}

std::string ZpLearnZefAiSha(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  return S().Store ? S().Store->GetMeta(AName + ".zefai.sha256", "") : std::string();
}

void ZpLearnSetZefAiSha(const std::string& AName, const std::string& ASha) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  // Stored in lower case, so compare the value read back with lower-case text.
  if (S().Store) S().Store->SetMeta(AName + ".zefai.sha256", LowerCase(ASha));
}

std::string ZpLearnZefAiHistory(const std::string& AName) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  return S().Store ? S().Store->GetMeta(AName + ".zefai.verlauf", "") : std::string();
}

void ZpLearnAddZefAiHistory(const std::string& AName, const std::string& AVersion, const std::string& ASha) {
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (!S().Store) return;
  std::string history = S().Store->GetMeta(AName + ".zefai.verlauf", "");
  // One line per entry, version and hash parted by a tab. Adding the same version twice gives two
  // lines.
  history += AVersion + "\t" + LowerCase(ASha) + "\n";
  S().Store->SetMeta(AName + ".zefai.verlauf", history);
}

namespace {
std::string NotReady() { return "Lernablage nicht bereit (" + ZpLearnLastError() + ")"; }

// Under the lock: a model of the JSON with saving switched off, or "" and the message.
std::unique_ptr<TzlRemoteModel> ReadModel(const std::string& AName, const std::string& AJson, std::string& AError) {
  // Needs an open store. It writes nothing itself, so an adoption can be refused here with the
  // store unchanged.
  try {
    auto m = S().Store->ModelFromJson(AName, AJson);
    m->FAutoSave = false;
    return m;
  } catch (const std::exception& e) {
    AError = std::string("Modell nicht lesbar: ") + e.what();
    return nullptr;
  }
}

// Under the lock: replays the stored examples into the new model and puts it in force.
void Rebuild(std::unique_ptr<TzlRemoteModel> AModel, const std::string& AName, const std::string& ABase) {
  TzlRemoteStore& store = *S().Store;
  store.Replay(*AModel, kReplayEpochs);
  store.SaveModel(*AModel, ABase);
  // ZpLearnOpenModel compares this entry with the base at the next start; without it the model
  // would be rebuilt again.
  store.SetMeta(AName + ".basis", ABase);
  Cache(std::move(AModel));
}
}  // namespace

bool ZpLearnAdoptBaseModel(const std::string& AName, const std::string& AJson, const std::string& AVersion,
                           std::string& AError) {
  AError.clear();
  const bool learner = LearnerDef(AName) != nullptr;
  if (!learner && AName != "kalibrierung") {
    AError = "unbekanntes Grundmodell";
    return false;
  }
  // The version must start with the name and a slash: for "felder", "felder/8" passes, while
  // "spalten/8" and "felder8" do not.
  if (AVersion.empty() || AVersion.rfind(AName + "/", 0) != 0) {
    AError = "Kennung passt nicht zum Modell";
    return false;
  }
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (!S().Store) {
    AError = NotReady();
    return false;
  }
  std::unique_ptr<TzlRemoteModel> model;
  // Read before the first write, so an unreadable model leaves the old base in force.
  if (learner && !(model = ReadModel(AName, AJson, AError))) return false;
  TzlRemoteStore& store = *S().Store;
  store.PutDocument("grundmodell-zefai", AName, Bytes(AJson));
  store.SetMeta(AName + ".zefai.basis", AVersion);
  if (learner) {
    // A shared model rests on the base being replaced, so it is dropped before the rebuild.
    store.SetMeta(AName + ".gemeinsam", "0");
    store.DeleteDocument("grundmodell", AName);
    Rebuild(std::move(model), AName, AVersion);
  }
  return true;
}

bool ZpLearnAdoptShared(const std::string& AName, const std::string& AJson, int32_t AVersion, std::string& AError) {
  AError.clear();
  const std::string id = ZpLearnBuiltinId(AName);
  // The shared model is recorded against this version, so a base without one cannot carry it.
  if (id.empty()) {
    AError = "kein mitgeliefertes Grundmodell";
    return false;
  }
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  ZpLearnOpenStore();
  if (!S().Store) {
    AError = NotReady();
    return false;
  }
  std::unique_ptr<TzlRemoteModel> model = ReadModel(AName, AJson, AError);
  if (!model) return false;
  TzlRemoteStore& store = *S().Store;
  store.PutDocument("grundmodell", AName, Bytes(AJson));
  store.SetMeta(AName + ".gemeinsam", std::to_string(AVersion));
  store.SetMeta(AName + ".gemeinsam.basis", id);
  // Records the version of the underlying base, not the shared one, because that is what the next
  // opening compares.
  Rebuild(std::move(model), AName, id);
  return true;
}

namespace zef::app::detail {
void LearnRestartForTests() {
  // Runs before the lock is taken: shutdown joins the threads, and they need the lock to finish.
  // Only afterwards are the flags cleared, so the next call opens the store again.
  ZpLearnShutdown();
  std::lock_guard<std::recursive_mutex> g(S().Lock);
  S().Attempted = false;
  S().ShutDown = false;
  S().AsideFile.clear();
  SetLastError("");
}
void SetLearnSeedsForTests(std::function<std::string(const std::string&)> ASeeds) { S().Seeds = std::move(ASeeds); }
void SetLearnGraceForTests(std::chrono::milliseconds AGrace) { S().Grace = AGrace; }
void JoinLearningForTests() { S().JoinWorkers(); }
void SetLearnThreadHookForTests(std::function<void()> AHook) { S().ThreadHook = std::move(AHook); }
}  // namespace zef::app::detail
