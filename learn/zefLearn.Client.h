// The learning library at run time: libzefLearn.so beside the program, loaded on first use and
// bound by name (interface version 1), its store and model handles wrapped as objects. The first
// failure to bind is kept for the whole run. Nothing here locks: callers serialise every use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "learn/zefLearn.Types.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// The program's folder joined with "libzefLearn.so"; no other folder is looked at.
std::string ZlLibraryPath();
// Loads and binds once per run; true with an empty error while bound, else the kept error text.
bool ZlBindLibrary(std::string& AError);
// Raises EzlError with the binding error when the library cannot be bound.
void ZlRequireLibrary();
// Bound: the calling thread's last error of the library ("" when none); else the binding error.
std::string ZlLastError();

class TzlRemoteStore;

// One model of the library. Learn stores the example and saves the model when FAutoSave is on
// and the model belongs to a store; the store must outlive its models.
class TzlRemoteModel : public IzlLearner {
 public:
  // Takes ownership of the handle.
  TzlRemoteModel(void* AHandle, TzlRemoteStore* AStore, std::string AName);
  ~TzlRemoteModel() override;
  TzlRemoteModel(const TzlRemoteModel&) = delete;
  TzlRemoteModel& operator=(const TzlRemoteModel&) = delete;

  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) override;
  void Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight,
             const std::string& ASource) override;
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>& AFeatures,
                                       const std::string& AClassName) override;
  std::vector<std::string> ClassNames() override;
  bool Ready() override;

  int64_t Steps() const;
  int32_t Hidden() const;
  std::string Version() const;
  void SetVersion(const std::string& AVersion);
  void SetLearningRate(double ARate);
  // "zefLearn/1" JSON; the binary form is empty when the library reports no bytes.
  std::string ToJson() const;
  TBytes ToBytes() const;
  void Save(const std::string& ABaseVersion);

  void* Handle() const { return FHandle; }
  const std::string& Name() const { return FName; }

  void* FHandle = nullptr;
  TzlRemoteStore* FStore = nullptr;
  std::string FName;
  bool FAutoSave = true;
};

// One open store file of the library.
class TzlRemoteStore {
 public:
  // Binds the library and opens (or creates) the file; raises EzlError with the library's text.
  TzlRemoteStore(std::string AFileName, const std::string& APassword, const std::string& AInstallation);
  virtual ~TzlRemoteStore();
  TzlRemoteStore(const TzlRemoteStore&) = delete;
  TzlRemoteStore& operator=(const TzlRemoteStore&) = delete;

  // nullptr when no model of that name is stored; a library failure raises.
  std::unique_ptr<TzlRemoteModel> LoadModel(const std::string& AName);
  std::unique_ptr<TzlRemoteModel> ModelFromJson(const std::string& AName, const std::string& AJson);
  std::unique_ptr<TzlRemoteModel> ModelFromBytes(const std::string& AName, const TBytes& ABytes);
  // A hidden size of 0 or below gives a linear model.
  std::unique_ptr<TzlRemoteModel> NewModel(const std::string& AName, int32_t ADimension, int32_t AHidden);
  // An empty base version keeps the stored one.
  void SaveModel(TzlRemoteModel& AModel, const std::string& ABaseVersion);
  void DeleteModel(const std::string& AName);
  void AddExample(TzlRemoteModel& AModel, const std::vector<TzlFeature>& AFeatures, const std::string& AClassName,
                  double AWeight, const std::string& ASource);
  // -1 on failure; never raises.
  int32_t ExampleCount(const std::string& AName);
  int32_t Replay(TzlRemoteModel& AModel, int32_t AEpochs);
  // These four ignore the library's result.
  void ClearExamples(const std::string& AName);
  void NotePrediction(const std::string& AName, const std::string& AClassName, bool ACorrected);
  void SetMeta(const std::string& AKey, const std::string& AValue);
  void DeleteDocument(const std::string& AKind, const std::string& AKey);
  // ADefault for a missing key, an empty value and a failure.
  std::string GetMeta(const std::string& AKey, const std::string& ADefault);
  void PutDocument(const std::string& AKind, const std::string& AKey, const TBytes& AData);
  // False when absent or on failure; true with no bytes for an empty document.
  bool GetDocument(const std::string& AKind, const std::string& AKey, TBytes& AData);
  std::vector<std::string> ListDocuments(const std::string& AKind);

  const std::string& FileName() const { return FFileName; }

  void* FHandle = nullptr;
  std::string FFileName;
};

namespace zef::learn::detail {
// Tests: bind the library at this path instead of the program's, forgetting earlier attempts
// (a bound library is closed first; no model or store of it may be alive).
void ResetBindingForTests(const std::string& APath);
}  // namespace zef::learn::detail
