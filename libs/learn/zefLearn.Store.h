// Learning library: the store of models, taught examples, prediction statistics,
// documents and metadata in one SQLite database file, encrypted when a password is given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "learn/zefLearn.Types.h"
#include "platform/rtl/zefRtl.DateUtils.h"

struct sqlite3;
class TzlClassifier;

struct TzlExampleRow {
  int64_t Id = 0;
  std::string ModelName;
  std::string ClassName;
  std::vector<TzlHashedFeature> Features;
  double Weight = 0;
  std::string Source;
  std::string Installation;
  TDateTime Time = 0;  // UTC; 0 when the stored text is no valid time stamp
};

struct TzlClassStat {
  std::string ClassName;
  int32_t Predictions = 0;
  int32_t Corrections = 0;
};

// One store object is used by one thread at a time. Several objects (also in other
// processes) may share a file: every write that reads before it writes runs in one
// immediate transaction, and a statement waits up to 5 s for another connection's lock.
// Database errors raise EzlError with the database's message.
class TzlStore {
 public:
  // Stored model data larger than this is refused on loading (a model's two weight
  // blocks are each capped at 256 MiB).
  static constexpr int64_t kDefaultMaxModelBytes = int64_t(600) << 20;

  TzlStore(std::string AFileName, std::string APassword);
  ~TzlStore();
  TzlStore(const TzlStore&) = delete;
  TzlStore& operator=(const TzlStore&) = delete;

  // Creates the folder and the database when missing; any failure raises EzlError
  // "zefLearn: Ablage kann nicht geöffnet werden (…)" and leaves the store closed.
  void Open();
  void Close();
  bool IsOpen() const { return FConn != nullptr; }

  const std::string& FileName() const { return FFileName; }
  const std::string& Installation() const { return FInstallation; }
  void SetInstallation(std::string v) { FInstallation = std::move(v); }
  int64_t MaxModelBytes() const { return FMaxModelBytes; }
  void SetMaxModelBytes(int64_t v) { FMaxModelBytes = v; }

  // Null when the store has no such model; the caller owns the result.
  std::unique_ptr<TzlClassifier> LoadModel(const std::string& AName);
  // An empty base version keeps the stored one.
  void SaveModel(const TzlClassifier& AModel, const std::string& AName, const std::string& ABaseVersion);
  std::vector<std::string> ModelNames();
  bool HasModel(const std::string& AName);
  std::string BaseVersion(const std::string& AName);
  // The model with its examples and statistics, all or nothing.
  void DeleteModel(const std::string& AName);

  // The model only gives the dimension for hashing; it is not changed.
  void AddExample(const std::string& AModelName, const TzlClassifier& AModel, const TzlExample& AExample);
  void AddHashedExample(const std::string& AModelName, const std::string& AClassName,
                        std::span<const TzlHashedFeature> AFeatures, double AWeight, const std::string& ASource);
  int32_t ExampleCount(const std::string& AModelName);
  // Oldest first; AMax > 0 stops after that many rows.
  std::vector<TzlExampleRow> Examples(const std::string& AModelName, int32_t AMax);
  // Teaches the stored examples again in storing order (AEpochs below 1 counts as 1), the
  // learning rate falling by 0.8 per epoch and restored afterwards; the number of rows.
  int32_t Replay(const std::string& AModelName, TzlClassifier& AModel, int32_t AEpochs);
  void ClearExamples(const std::string& AModelName);

  void NotePrediction(const std::string& AModelName, const std::string& AClassName, bool ACorrected);
  std::vector<TzlClassStat> Stats(const std::string& AModelName);

  std::string GetMeta(const std::string& AKey, const std::string& ADefault);
  void SetMeta(const std::string& AKey, const std::string& AValue);

  // Each put raises the document's version by one (1 for a new document).
  void PutDocument(const std::string& AKind, const std::string& AKey, std::span<const uint8_t> AData);
  bool GetDocument(const std::string& AKind, const std::string& AKey, TBytes& AData);
  void DeleteDocument(const std::string& AKind, const std::string& AKey);
  std::vector<std::string> ListDocuments(const std::string& AKind);

  // True when the file has at least 16 bytes and does not begin with the SQLite header.
  static bool LooksEncrypted(const std::string& AFileName);

 private:
  class TQuery;
  class TTransaction;
  friend class TQuery;
  friend class TTransaction;
  sqlite3* Conn() const;
  void Exec(const char* ASql);
  void EnsureSchema();

  sqlite3* FConn = nullptr;
  std::string FFileName;
  std::string FPassword;
  std::string FInstallation;
  int64_t FMaxModelBytes = kDefaultMaxModelBytes;
};

// Number text of stored values: 15 significant digits, no trailing zeros, "E" form below
// 0.00001 and beyond 15 integer digits ("1E-6").
std::string ZlFloatText(double AValue);
// "index=value" pieces separated by one space.
std::string ZlHashedToText(std::span<const TzlHashedFeature> AFeatures);
// A piece without "=" has the value 1; an index that is no integer reads as 0; a value
// that is no number raises EConvertError.
std::vector<TzlHashedFeature> ZlHashedFromText(std::string_view AText);
// UTF-8 "yyyy-mm-ddThh:nn:ss.zzzZ".
std::string ZlTimeStamp(TDateTime AUtc);
