/*
 * Keeps models, training examples, prediction counters, metadata and documents in one SQLite file,
 * keyed through SQLCipher when a password is given. Open connects, sets the key and creates the
 * tables; before that and after Close, Conn raises for whatever needs the database. Statements run
 * through TQuery, and steps that must succeed together are wrapped in a TTransaction. Models are
 * stored in their binary form, examples as text of hashed indexes that Replay feeds back into a
 * model.
 */
#include "libs/learn/zefLearn.Store.h"

// Has to precede the include, because the SQLCipher header declares sqlite3_key only when this is
// defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "learn/zefLearn.Model.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Run at each open, so every statement must tolerate existing objects. IF NOT EXISTS leaves an
// existing table as it is, so a column added here does not reach files already created. The
// primary keys carry logic too: SaveModel and SetMeta replace by them, and NotePrediction relies
// on its key to ignore a second insert. The index serves reading one model's examples in id order.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (schluessel TEXT PRIMARY KEY, wert TEXT)",
    "CREATE TABLE IF NOT EXISTS modelle (name TEXT PRIMARY KEY, version TEXT, basis_version TEXT, dimension "
    "INTEGER, klassen INTEGER, schritte INTEGER, gewichte BLOB, geaendert TEXT)",
    "CREATE TABLE IF NOT EXISTS beispiele (id INTEGER PRIMARY KEY AUTOINCREMENT, modell TEXT NOT NULL, klasse TEXT "
    "NOT NULL, merkmale TEXT NOT NULL, gewicht REAL NOT NULL DEFAULT 1, quelle TEXT, installation TEXT, zeit TEXT "
    "NOT NULL)",
    "CREATE INDEX IF NOT EXISTS ix_beispiele_modell ON beispiele (modell, id)",
    "CREATE TABLE IF NOT EXISTS statistik (modell TEXT NOT NULL, klasse TEXT NOT NULL, vorhersagen INTEGER NOT NULL "
    "DEFAULT 0, korrekturen INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (modell, klasse))",
    "CREATE TABLE IF NOT EXISTS dokumente (art TEXT NOT NULL, schluessel TEXT NOT NULL, daten BLOB, version INTEGER "
    "NOT NULL DEFAULT 1, geaendert TEXT, PRIMARY KEY (art, schluessel))",
};

// Has to be called before any other SQLite call on the connection, since the message describes the
// most recent one.
[[noreturn]] void RaiseDb(sqlite3* ADb) { throw EzlError(ADb ? sqlite3_errmsg(ADb) : "database closed"); }

std::string NowStamp() { return ZlTimeStamp(NowUTC()); }

}  // namespace

// One prepared statement with parameters bound by name; finalised with the object.
class TzlStore::TQuery {
 public:
  // Conn raises when the store is closed. When preparing fails the destructor does not run, which
  // leaks nothing because SQLite then sets the statement to null.
  TQuery(const TzlStore& AStore, const char* ASql) : FDb(AStore.Conn()) {
    if (sqlite3_prepare_v2(FDb, ASql, -1, &FStmt, nullptr) != SQLITE_OK) RaiseDb(FDb);
  }
  ~TQuery() { sqlite3_finalize(FStmt); }
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  TQuery& Text(const char* AName, const std::string& AValue) {
    // The explicit length keeps zero bytes inside the text, and SQLITE_TRANSIENT makes SQLite copy
    // it, so the string need not outlive this call.
    Check(sqlite3_bind_text64(FStmt, Index(AName), AValue.data(), AValue.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
  }
  TQuery& Int(const char* AName, int64_t AValue) {
    Check(sqlite3_bind_int64(FStmt, Index(AName), AValue));
    return *this;
  }
  TQuery& Real(const char* AName, double AValue) {
    Check(sqlite3_bind_double(FStmt, Index(AName), AValue));
    return *this;
  }
  TQuery& Blob(const char* AName, std::span<const uint8_t> AValue) {
    // An empty blob stays a blob, not NULL.
    if (AValue.empty())
      Check(sqlite3_bind_zeroblob(FStmt, Index(AName), 0));
    else
      Check(sqlite3_bind_blob64(FStmt, Index(AName), AValue.data(), AValue.size(), SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool Next() {
    // Stepping is what executes a statement, so an insert or delete also takes effect only here.
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    RaiseDb(FDb);
  }
  void Run() {
    // Steps until done; rows, if there are any, are discarded.
    while (Next()) {
    }
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(FStmt, i); }
  double ColReal(int i) const { return sqlite3_column_double(FStmt, i); }
  std::string ColText(int i) const {
    // The text is fetched before its length, because this call may convert the value and
    // sqlite3_column_bytes then reports the UTF-8 size. NULL becomes an empty string.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return p ? std::string(p, size_t(sqlite3_column_bytes(FStmt, i))) : std::string();
  }
  int64_t ColSize(int i) const { return sqlite3_column_bytes(FStmt, i); }
  TBytes ColBlob(int i) const {
    auto p = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, i));
    int n = sqlite3_column_bytes(FStmt, i);
    return p && n > 0 ? TBytes(p, p + n) : TBytes();
  }

 private:
  int Index(const char* AName) {
    // The name includes its colon, as in ":n". SQLite numbers parameters from 1, so 0 means the
    // statement has no such parameter.
    int i = sqlite3_bind_parameter_index(FStmt, AName);
    if (i == 0) throw EzlError(std::string("zefLearn: Parameter fehlt (") + AName + ")");
    return i;
  }
  void Check(int rc) {
    if (rc != SQLITE_OK) RaiseDb(FDb);
  }

  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// BEGIN IMMEDIATE takes the write lock before the first read, so two stores on one file
// wait for each other instead of failing halfway. Nested use joins the outer transaction.
class TzlStore::TTransaction {
 public:
  // Autocommit is on only while no transaction is open, so a nested object finds it off and leaves
  // begin, commit and rollback to the outer one.
  explicit TTransaction(TzlStore& AStore) : FStore(AStore), FOwn(sqlite3_get_autocommit(AStore.Conn()) != 0) {
    if (FOwn) FStore.Exec("BEGIN IMMEDIATE");
  }
  ~TTransaction() {
    // Autocommit is checked again because SQLite ends the transaction itself on some errors, and a
    // second rollback would fail. The direct sqlite3_exec is used because Exec raises, which a
    // destructor must not do.
    if (FOwn && !FDone && FStore.FConn && !sqlite3_get_autocommit(FStore.FConn))
      sqlite3_exec(FStore.FConn, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    if (FOwn) FStore.Exec("COMMIT");
    // Reached only when COMMIT succeeded; if it raises, the destructor still rolls back.
    FDone = true;
  }

 private:
  TzlStore& FStore;
  bool FOwn;
  bool FDone = false;
};

TzlStore::TzlStore(std::string AFileName, std::string APassword)
    : FFileName(std::move(AFileName)), FPassword(std::move(APassword)) {}

TzlStore::~TzlStore() { Close(); }

// The single gate to the connection: callers get an exception instead of a null handle.
sqlite3* TzlStore::Conn() const {
  if (!FConn) throw EzlError("zefLearn: Ablage ist nicht geöffnet.");
  return FConn;
}

void TzlStore::Exec(const char* ASql) {
  char* err = nullptr;
  if (sqlite3_exec(Conn(), ASql, nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied before sqlite3_free releases the buffer; SQLite may also fail without supplying one,
    // and then the connection's own message is used.
    std::string msg = err ? err : sqlite3_errmsg(FConn);
    sqlite3_free(err);
    throw EzlError(msg);
  }
}

void TzlStore::Open() {
  // Opening an open store does nothing.
  if (FConn) return;
  try {
    std::filesystem::path dir = std::filesystem::path(FFileName).parent_path();
    // A bare file name has no parent directory, and there is nothing to create.
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) throw EzlError(ec.message());
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(FFileName.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE, nullptr);
    // Stored before the result is checked, because SQLite usually hands out a connection even when
    // opening fails, and Close in the handler below must release it.
    FConn = db;
    if (rc != SQLITE_OK) RaiseDb(db);
    // The key goes through the API, never into SQL text.
    if (!FPassword.empty() && sqlite3_key(db, FPassword.data(), int(FPassword.size())) != SQLITE_OK) RaiseDb(db);
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    Exec("PRAGMA locking_mode=NORMAL");
    Exec("PRAGMA synchronous=NORMAL");
    // Takes effect only while the database is still empty; an existing file keeps its encoding.
    Exec("PRAGMA encoding='UTF-8'");
    EnsureSchema();
  } catch (const std::exception& e) {
    // Leaves the store closed, so a later Open starts afresh.
    Close();
    throw EzlError(std::string("zefLearn: Ablage kann nicht geöffnet werden (") + e.what() + ")");
  }
}

void TzlStore::Close() {
  if (FConn) {
    // With the v2 call, a connection that still has unfinished statements is released once the
    // last of them is finalised.
    sqlite3_close_v2(FConn);
    FConn = nullptr;
  }
}

void TzlStore::EnsureSchema() {
  for (const char* sql : kSchema) Exec(sql);
  // The write lock is taken before "schema" is read, so of two stores opening a new file together
  // only one writes these entries. The SetMeta calls join this transaction.
  TTransaction t(*this);
  if (GetMeta("schema", "").empty()) {
    SetMeta("schema", "1");
    SetMeta("format", "zefLearn/" + IntToStr(1));
    SetMeta("angelegt", NowStamp());
  }
  t.Commit();
}

std::unique_ptr<TzlClassifier> TzlStore::LoadModel(const std::string& AName) {
  TQuery q(*this, "SELECT gewichte FROM modelle WHERE name = :n");
  q.Text(":n", AName);
  // A missing row, a NULL and an empty blob all count as no model and give null rather than an
  // exception.
  if (!q.Next() || q.ColSize(0) == 0) return nullptr;
  // Checked before the blob is copied into memory; a size exactly at the limit is accepted.
  if (q.ColSize(0) > FMaxModelBytes)
    throw EzlError("zefLearn: Modelldaten zu groß (" + IntToStr(q.ColSize(0)) + " Bytes).");
  TBytes data = q.ColBlob(0);
  auto model = std::make_unique<TzlClassifier>(65536, 0);
  model->LoadFromBytes(data);
  return model;
}

void TzlStore::SaveModel(const TzlClassifier& AModel, const std::string& AName, const std::string& ABaseVersion) {
  // Serialised before the transaction begins, so the write lock is not held during that work.
  TBytes data = AModel.SaveToBytes();
  TTransaction t(*this);
  // INSERT OR REPLACE drops the old row, so its base version has to be read first and written
  // back. The transaction keeps another store from changing it in between.
  std::string base = ABaseVersion.empty() ? BaseVersion(AName) : ABaseVersion;
  TQuery q(*this,
           "INSERT OR REPLACE INTO modelle (name, version, basis_version, dimension, klassen, schritte, gewichte, "
           "geaendert) VALUES (:n, :v, :b, :d, :k, :s, :g, :z)");
  q.Text(":n", AName)
      .Text(":v", AModel.Version())
      .Text(":b", base)
      .Int(":d", AModel.Dimension())
      .Int(":k", AModel.ClassCount())
      .Int(":s", AModel.Steps())
      .Blob(":g", data)
      .Text(":z", NowStamp())
      .Run();
  t.Commit();
}

std::vector<std::string> TzlStore::ModelNames() {
  TQuery q(*this, "SELECT name FROM modelle ORDER BY name");
  std::vector<std::string> r;
  while (q.Next()) r.push_back(q.ColText(0));
  return r;
}

bool TzlStore::HasModel(const std::string& AName) {
  TQuery q(*this, "SELECT 1 FROM modelle WHERE name = :n");
  q.Text(":n", AName);
  // Tests only for the row; LoadModel still gives null when that row holds no weights.
  return q.Next();
}

std::string TzlStore::BaseVersion(const std::string& AName) {
  TQuery q(*this, "SELECT basis_version FROM modelle WHERE name = :n");
  q.Text(":n", AName);
  // Empty both when the model is unknown and when no base version is recorded.
  return q.Next() ? q.ColText(0) : std::string();
}

void TzlStore::DeleteModel(const std::string& AName) {
  // Examples, counters and model go together or not at all. Documents are keyed by kind and key,
  // not by model, and stay.
  TTransaction t(*this);
  TQuery(*this, "DELETE FROM beispiele WHERE modell = :n").Text(":n", AName).Run();
  TQuery(*this, "DELETE FROM statistik WHERE modell = :n").Text(":n", AName).Run();
  TQuery(*this, "DELETE FROM modelle WHERE name = :n").Text(":n", AName).Run();
  t.Commit();
}

void TzlStore::AddExample(const std::string& AModelName, const TzlClassifier& AModel, const TzlExample& AExample) {
  // Only the hashed form is stored and the keys are lost, so the row fits models of this dimension
  // only.
  auto hashed = ZlHashFeatures(AExample.Features, AModel.Dimension());
  AddHashedExample(AModelName, AExample.ClassName, hashed, AExample.Weight, AExample.Source);
}

void TzlStore::AddHashedExample(const std::string& AModelName, const std::string& AClassName,
                                std::span<const TzlHashedFeature> AFeatures, double AWeight,
                                const std::string& ASource) {
  TQuery q(*this,
           "INSERT INTO beispiele (modell, klasse, merkmale, gewicht, quelle, installation, zeit) VALUES (:m, :k, "
           ":f, :g, :q, :i, :z)");
  q.Text(":m", AModelName)
      .Text(":k", AClassName)
      .Text(":f", ZlHashedToText(AFeatures))
      .Real(":g", AWeight)
      .Text(":q", ASource)
      .Text(":i", FInstallation)
      .Text(":z", NowStamp())
      .Run();
}

int32_t TzlStore::ExampleCount(const std::string& AModelName) {
  TQuery q(*this, "SELECT COUNT(*) FROM beispiele WHERE modell = :m");
  q.Text(":m", AModelName);
  return q.Next() ? int32_t(q.ColInt(0)) : 0;
}

std::vector<TzlExampleRow> TzlStore::Examples(const std::string& AModelName, int32_t AMax) {
  TQuery q(*this,
           "SELECT id, modell, klasse, merkmale, gewicht, quelle, installation, zeit FROM beispiele WHERE modell = "
           ":m ORDER BY id");
  q.Text(":m", AModelName);
  std::vector<TzlExampleRow> rows;
  // The limit is tested before Next, so no row is fetched beyond it; 0 or below means no limit.
  // Ids ascend, so a limit keeps the oldest rows.
  while ((AMax <= 0 || int32_t(rows.size()) < AMax) && q.Next()) {
    TzlExampleRow& r = rows.emplace_back();
    r.Id = q.ColInt(0);
    r.ModelName = q.ColText(1);
    r.ClassName = q.ColText(2);
    r.Features = ZlHashedFromText(q.ColText(3));
    r.Weight = q.ColReal(4);
    r.Source = q.ColText(5);
    r.Installation = q.ColText(6);
    // An unreadable time becomes 0 instead of making the whole list fail.
    if (!TryISO8601ToDate(q.ColText(7), r.Time)) r.Time = 0;
  }
  return rows;
}

int32_t TzlStore::Replay(const std::string& AModelName, TzlClassifier& AModel, int32_t AEpochs) {
  std::vector<TzlExampleRow> rows = Examples(AModelName, 0);
  if (rows.empty()) return 0;
  // Shared once so that the hidden model's replay ring keeps references, not copies.
  std::vector<TzlHashedArray> features;
  features.reserve(rows.size());
  // Moves the features out of the rows; only the class name and weight of a row are used
  // afterwards.
  for (auto& r : rows) features.push_back(std::make_shared<const std::vector<TzlHashedFeature>>(std::move(r.Features)));
  struct TRateGuard {
    TzlClassifier& M;
    double Saved;
    // Restores the caller's learning rate even when a learning step raises.
    ~TRateGuard() { M.SetLearningRate(Saved); }
  } guard{AModel, AModel.LearningRate()};
  int32_t epochs = AEpochs > 0 ? AEpochs : 1;
  for (int32_t e = 0; e < epochs; ++e) {
    // Examples run in stored order in each epoch, without shuffling. From a rate of 0.1, three
    // epochs use 0.1, 0.08 and 0.064.
    for (size_t i = 0; i < rows.size(); ++i) AModel.LearnHashed(features[i], rows[i].ClassName, rows[i].Weight);
    AModel.SetLearningRate(AModel.LearningRate() * 0.8);
  }
  return int32_t(rows.size());
}

void TzlStore::ClearExamples(const std::string& AModelName) {
  // The model itself and its counters are left alone.
  TQuery(*this, "DELETE FROM beispiele WHERE modell = :m").Text(":m", AModelName).Run();
}

void TzlStore::NotePrediction(const std::string& AModelName, const std::string& AClassName, bool ACorrected) {
  TTransaction t(*this);
  // Creates the counters at 0 for a new pair and leaves existing ones untouched, so the update
  // below finds a row. A first prediction that was corrected ends at 1 and 1.
  TQuery(*this,
         "INSERT OR IGNORE INTO statistik (modell, klasse, vorhersagen, korrekturen) VALUES (:m, :k, 0, 0)")
      .Text(":m", AModelName)
      .Text(":k", AClassName)
      .Run();
  TQuery(*this,
         "UPDATE statistik SET vorhersagen = vorhersagen + 1, korrekturen = korrekturen + :c WHERE modell = :m AND "
         "klasse = :k")
      .Int(":c", ACorrected ? 1 : 0)
      .Text(":m", AModelName)
      .Text(":k", AClassName)
      .Run();
  t.Commit();
}

std::vector<TzlClassStat> TzlStore::Stats(const std::string& AModelName) {
  TQuery q(*this, "SELECT klasse, vorhersagen, korrekturen FROM statistik WHERE modell = :m ORDER BY klasse");
  q.Text(":m", AModelName);
  std::vector<TzlClassStat> r;
  while (q.Next()) r.push_back({q.ColText(0), int32_t(q.ColInt(1)), int32_t(q.ColInt(2))});
  return r;
}

std::string TzlStore::GetMeta(const std::string& AKey, const std::string& ADefault) {
  TQuery q(*this, "SELECT wert FROM meta WHERE schluessel = :k");
  q.Text(":k", AKey);
  // The default stands in for a missing key only; a stored empty text comes back as empty.
  return q.Next() ? q.ColText(0) : ADefault;
}

void TzlStore::SetMeta(const std::string& AKey, const std::string& AValue) {
  TTransaction t(*this);
  TQuery(*this, "INSERT OR REPLACE INTO meta (schluessel, wert) VALUES (:k, :v)").Text(":k", AKey).Text(":v", AValue).Run();
  t.Commit();
}

void TzlStore::PutDocument(const std::string& AKind, const std::string& AKey, std::span<const uint8_t> AData) {
  std::string now = NowStamp();
  TTransaction t(*this);
  // Updating first lets the version count on from the stored value, which a replace would lose.
  // The first write gives version 1, the second 2, even when the data is the same.
  TQuery(*this,
         "UPDATE dokumente SET daten = :d, version = version + 1, geaendert = :z WHERE art = :a AND schluessel = :k")
      .Blob(":d", AData)
      .Text(":z", now)
      .Text(":a", AKind)
      .Text(":k", AKey)
      .Run();
  // Must directly follow the update, because sqlite3_changes reports the most recently completed
  // change statement. Zero means the document does not exist yet.
  if (sqlite3_changes(FConn) == 0)
    TQuery(*this, "INSERT INTO dokumente (art, schluessel, daten, version, geaendert) VALUES (:a, :k, :d, 1, :z)")
        .Text(":a", AKind)
        .Text(":k", AKey)
        .Blob(":d", AData)
        .Text(":z", now)
        .Run();
  t.Commit();
}

bool TzlStore::GetDocument(const std::string& AKind, const std::string& AKey, TBytes& AData) {
  TQuery q(*this, "SELECT daten FROM dokumente WHERE art = :a AND schluessel = :k");
  q.Text(":a", AKind).Text(":k", AKey);
  if (!q.Next()) {
    // Cleared so that the caller does not go on with data from an earlier call; an existing empty
    // document differs by returning true.
    AData.clear();
    return false;
  }
  AData = q.ColBlob(0);
  return true;
}

void TzlStore::DeleteDocument(const std::string& AKind, const std::string& AKey) {
  TQuery(*this, "DELETE FROM dokumente WHERE art = :a AND schluessel = :k").Text(":a", AKind).Text(":k", AKey).Run();
}

std::vector<std::string> TzlStore::ListDocuments(const std::string& AKind) {
  TQuery q(*this, "SELECT schluessel FROM dokumente WHERE art = :a ORDER BY schluessel");
  q.Text(":a", AKind);
  std::vector<std::string> r;
  while (q.Next()) r.push_back(q.ColText(0));
  return r;
}

bool TzlStore::LooksEncrypted(const std::string& AFileName) {
  std::ifstream f(AFileName, std::ios::binary);
  char head[16];
  // A missing file or one shorter than 16 bytes gives false, so a new or empty file does not count
  // as encrypted.
  if (!f || !f.read(head, 16)) return false;
  // A plain SQLite file begins with this header, while SQLCipher by default leaves no readable
  // header. A true result therefore means only that the header differs, not that a password fits.
  return std::memcmp(head, "SQLite format 3", 16) != 0;  // the literal's terminating zero is the 16th byte
}

// Stored examples and the rows of zl_explain share this form; it must stay readable by ZlFloatOf,
// which parses the stored values again.
std::string ZlFloatText(double AValue) { return FloatToStrGeneral(AValue, 15, -5, true); }

std::string ZlHashedToText(std::span<const TzlHashedFeature> AFeatures) {
  std::string r;
  for (const auto& f : AFeatures) {
    // Each piece adds text, so the result is empty only before the first feature and no space
    // leads or trails.
    if (!r.empty()) r += ' ';
    r += IntToStr(f.Index);
    r += '=';
    r += ZlFloatText(f.Value);
  }
  return r;
}

std::vector<TzlHashedFeature> ZlHashedFromText(std::string_view AText) {
  std::vector<TzlHashedFeature> r;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t end = AText.find(' ', pos);
    if (end == std::string_view::npos) end = AText.size();
    std::string_view piece = AText.substr(pos, end - pos);
    pos = end + 1;
    // Skips the empty pieces that repeated, leading or trailing spaces produce.
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    TzlHashedFeature f;
    // A bare index means plain presence: "3=0.5 7" gives index 3 with 0.5 and index 7 with 1.0. An
    // index that is no number becomes 0, while a bad value raises EConvertError.
    if (eq == std::string_view::npos) {
      f.Index = StrToIntDef(piece, 0);
      f.Value = 1.0;
    } else {
      f.Index = StrToIntDef(piece.substr(0, eq), 0);
      f.Value = ZlFloatOf(piece.substr(eq + 1));
    }
    r.push_back(f);
  }
  return r;
}

// The argument must already be UTC, since the closing Z is appended without any conversion. Fixed
// widths make four-digit years sort as text in time order, and Examples parses this form back.
std::string ZlTimeStamp(TDateTime AUtc) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AUtc, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, mo, d, h, mi, s, ms);
  return buf;
}
