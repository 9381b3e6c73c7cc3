/*
 * Checks how a report turns a data source name into rows, and how parameter values reach an SQL
 * query. TDb supplies a three-row SQLite table, and TSqliteConnection runs the report's queries
 * against it and keeps the parameters it was handed, so a test can inspect the binding as well as
 * the rows. Lookups go through TryFindDataSource, which reports a failure in its error text, or
 * through FindDataSource. The connection borrows the raw database handle, so each test declares
 * TDb before the report and the connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Model.h"
#include "tests/common/TestSupport.h"

namespace {

// The host's connection: an SQLite database that binds every parameter by name.
class TSqliteConnection : public IzrSqlConnection {
 public:
  TSqliteConnection(std::u16string AName, sqlite3* ADb) : FName(std::move(AName)), FDb(ADb) {}
  std::u16string GetName() const override { return FName; }
  // Set before the statement is prepared, so it describes the latest call even when the SQL fails.
  std::vector<TzrSqlParam> LastParams;

  // Copies the whole result into a memory source, so the rows stay usable after the statement is
  // finalized.
  IzrDataSourcePtr OpenQuery(const std::u16string& ASourceName, const std::u16string& ASql,
                             const std::vector<TzrSqlParam>& AParams) override {
    LastParams = AParams;
    sqlite3_stmt* st = nullptr;
    const std::string sql = Utf16ToUtf8(ASql);
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw EzrDataError(sqlite3_errmsg(FDb));
    // Finalizes the statement on each way out from here, including the throw after the row loop.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    for (const TzrSqlParam& p : AParams) {
      // The parameter names arrive without a prefix, but SQLite counts the colon as part of the
      // name. Index 0 means the statement has no such parameter, since bind positions start at 1.
      const int index = sqlite3_bind_parameter_index(st, (":" + Utf16ToUtf8(p.Name)).c_str());
      if (index == 0) continue;
      switch (p.Value.Kind) {
        case vkNull: sqlite3_bind_null(st, index); break;
        case vkInt: sqlite3_bind_int64(st, index, p.Value.I); break;
        case vkBool: sqlite3_bind_int(st, index, p.Value.B ? 1 : 0); break;
        case vkFloat: sqlite3_bind_double(st, index, p.Value.F); break;
        default: {
          const std::string text = Utf16ToUtf8(p.Value.AsText());
          // SQLITE_TRANSIENT makes SQLite take its own copy; text is destroyed at the end of this
          // block, before the statement is stepped.
          sqlite3_bind_text(st, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
      }
    }
    auto result = std::make_shared<TzrMemoryDataSource>(ASourceName);
    const int columns = sqlite3_column_count(st);
    // Columns are declared as text whatever their SQL type, so jahr arrives as "2023" and not as a
    // number.
    for (int c = 0; c < columns; ++c) result->AddField(Utf8ToUtf16(sqlite3_column_name(st, c)), zftText);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      TzrRow row;
      for (int c = 0; c < columns; ++c) {
        // A null pointer here stands for SQL NULL and must not be confused with an empty string.
        // The buffer lasts only until the next step, so it is converted at once.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        row.push_back(text ? TzrValue::FromString(Utf8ToUtf16(text)) : TzrValue::Null());
      }
      result->AddValues(std::move(row));
    }
    // The loop also ends on an error; without this check a partial result would pass as a complete
    // one.
    if (rc != SQLITE_DONE) throw EzrDataError(sqlite3_errmsg(FDb));
    return result;
  }

 private:
  std::u16string FName;
  sqlite3* FDb;
};

struct TDb {
  sqlite3* Db = nullptr;
  TDb() {
    sqlite3_open(":memory:", &Db);
    sqlite3_exec(Db,
                 "CREATE TABLE t(jahr INTEGER, kunde TEXT);"
                 "INSERT INTO t VALUES (2023,'A'),(2024,'B'),(2024,NULL);",
                 nullptr, nullptr, nullptr);
  }
  ~TDb() { sqlite3_close(Db); }
  // Reads the table directly, past report and connection; -1 tells a failed count from an empty
  // table.
  int Count() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(Db, "SELECT count(*) FROM t", -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
};

// The fallback text turns a missing exception into a readable mismatch. Exceptions that are not an
// EzrError pass through and fail the test.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

int Rows(const IzrDataSourcePtr& ASource) {
  int n = 0;
  for (ASource->First(); !ASource->Eof(); ASource->Next()) ++n;
  return n;
}

TEST(ReportSources, ResolutionOrderRegisteredSqlCsv) {
  TDb db;
  zef::test::TTempDir dir;
  const std::string csv = dir.File("umsatz.csv");
  zef::test::WriteText(csv, "Name;Betrag\nA;1\n");
  TzrReport r;
  r.AddCsvSource("umsatz", csv);
  std::string error;
  ASSERT_NE(r.TryFindDataSource("UMSATZ", error), nullptr);
  EXPECT_EQ(Rows(r.FindDataSource("umsatz")), 1);

  // This definition hides the CSV entry of the same name: the lookup now fails on the missing
  // connection instead of falling back to the file. The blanks around both names are dropped.
  r.AddSqlSource(" umsatz ", " db ", "SELECT * FROM t");
  EXPECT_EQ(r.SqlSourceNames(), std::vector<std::string>{"umsatz"});
  EXPECT_EQ(r.TryFindDataSource("umsatz", error), nullptr);
  EXPECT_EQ(error, "Verbindung \"db\" ist nicht angemeldet.");
  EXPECT_TRUE(r.HasDataSource("umsatz"));  // answered from the CSV file
  auto connection = std::make_shared<TSqliteConnection>(u"DB", db.Db);
  r.RegisterConnection(connection);
  // Three rows come from table t, where the CSV file would give one. The connection is called "DB"
  // and is found as "db"; the success also clears the old error text.
  EXPECT_EQ(Rows(r.TryFindDataSource("umsatz", error)), 3);
  EXPECT_EQ(error, "");

  auto registered = std::make_shared<TzrMemoryDataSource>(u"Umsatz");
  r.RegisterDataSource(registered);
  EXPECT_EQ(r.TryFindDataSource("uMSATZ", error), registered);
  // One name is listed although three kinds of source share it, in the spelling of the registered
  // one, which wins. Unregistering brings the SQL spelling back.
  EXPECT_EQ(r.DataSourceNames(), std::vector<std::string>{"Umsatz"});
  r.UnregisterDataSource("UMSATZ");
  EXPECT_EQ(r.DataSourceNames(), std::vector<std::string>{"umsatz"});

  r.AddSqlSource("fehler", "db", "SELECT * FROM fehlt");
  EXPECT_EQ(r.TryFindDataSource("fehler", error), nullptr);
  EXPECT_EQ(error, "no such table: fehlt");

  // CSV entries: points refused, "=" in a name found again, missing files resolve to nothing.
  EXPECT_EQ(ErrorOf([&] { r.AddCsvSource("kunden.csv", csv); }),
            "Name der Datenquelle \"kunden.csv\" darf keinen Punkt enthalten.");
  EXPECT_EQ(ErrorOf([&] { r.AddCsvSource("  ", csv); }), "Datenquelle ohne Namen.");
  EXPECT_EQ(ErrorOf([&] { r.RegisterDataSource(std::make_shared<TzrMemoryDataSource>(u"   ")); }),
            "Datenquelle ohne Namen.");
  r.AddCsvSource("a=b", csv);
  EXPECT_EQ(r.CsvSourceFile("A=B"), csv);
  EXPECT_NE(r.FindDataSource("a=b"), nullptr);
  r.AddCsvSource("kunden", dir.File("fehlt.csv"));
  r.AddCsvSource("kunden", csv);
  EXPECT_EQ(r.CsvSourceNames(), (std::vector<std::string>{"umsatz", "a=b", "kunden"}));
  // Unlike a failing query, a missing CSV file leaves the error text empty.
  r.AddCsvSource("leer", dir.File("nix.csv"));
  EXPECT_EQ(r.TryFindDataSource("leer", error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(r.HasDataSource("leer"));

  EXPECT_EQ(ErrorOf([&] { r.AddSqlSource("1umsatz", "db", "x"); }),
            "Name der Datenquelle \"1umsatz\": nur Buchstaben, Ziffern und _.");
  EXPECT_EQ(ErrorOf([&] { r.AddSqlSource("u", "db", "  "); }), "Bitte eine Abfrage angeben.");
  // Replaces the entry in place: the new spelling stands first, still ahead of "fehler".
  r.AddSqlSource("UMSATZ", "db", "SELECT 1");
  EXPECT_EQ(r.SqlSourceNames(), (std::vector<std::string>{"UMSATZ", "fehler"}));
}

TEST(ReportSources, ParametersBindByNameAndStayData) {
  TDb db;
  TzrReport r;
  auto connection = std::make_shared<TSqliteConnection>(u"db", db.Db);
  r.RegisterConnection(connection);
  r.SetProperty("parameters", R"([{"name":"jahr","type":"integer","default":"2023"},{"name":"flag","type":"boolean",)"
                              R"("default":"Ja"},{"name":"name","type":"text"}])");
  // The four names appear in the order of LastParams[0] to [3]: jahr, kunde, flag, name. kunde has
  // no definition in the list above.
  r.AddSqlSource("q", "db", "SELECT * FROM t WHERE jahr = :jahr OR kunde = :kunde OR :flag OR kunde = :name");
  struct TCase {
    const char* Jahr;  // nullptr: no stored value
    const char* Default;
    TzrValueKind Kind;
    int64_t Value;
  } cases[] = {{"2024", "2023", vkInt, 2024}, {nullptr, "2023", vkInt, 2023}, {nullptr, "20x", vkInt, 0},
               {"", "2023", vkNull, 0}};
  for (const TCase& c : cases) {
    r.ClearParameterValues();
    r.FParameters[0].DefaultValue = c.Default;
    if (c.Jahr) r.SetParameterValue("JAHR", c.Jahr);
    ASSERT_NE(r.FindDataSource("q"), nullptr);
    ASSERT_EQ(connection->LastParams.size(), 4u);
    EXPECT_EQ(Utf16ToUtf8(connection->LastParams[0].Name), "jahr");
    EXPECT_EQ(connection->LastParams[0].Value.Kind, c.Kind);
    EXPECT_EQ(connection->LastParams[0].Value.I, c.Value);
    EXPECT_EQ(connection->LastParams[1].Value.Kind, vkNull);  // kunde is not defined
    EXPECT_EQ(connection->LastParams[2].Value.Kind, vkBool);
    EXPECT_FALSE(connection->LastParams[2].Value.B);  // the default Ja is not normalised
  }
  // Storing normalises "ja" to "true", which is why it binds as true here while the raw default
  // did not.
  r.SetParameterValue("flag", "ja");
  EXPECT_EQ(r.ParameterText("FLAG"), "true");
  EXPECT_TRUE(r.HasParameterValue("Flag"));
  r.FindDataSource("q");
  EXPECT_TRUE(connection->LastParams[2].Value.B);
  EXPECT_EQ(ErrorOf([&] { r.SetParameterValue("monat", "1"); }), "Unbekannter Parameter \"monat\".");
  EXPECT_EQ(ErrorOf([&] { r.SetParameterValue("jahr", "20x"); }), "jahr: \"20x\" ist keine Ganzzahl.");

  // A hostile value reaches the database as one bound text.
  r.SetParameterValue("name", "x'); DROP TABLE t; --");
  // The other conditions must match nothing, or the row count would say nothing about name: flag
  // was still true and would return all three rows, and no row has jahr 1.
  r.SetParameterValue("flag", "nein");
  r.SetParameterValue("jahr", "1");
  auto rows = r.FindDataSource("q");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(Rows(rows), 0);
  EXPECT_EQ(db.Count(), 3);

  // The render copy shares the connection and carries the values.
  auto copy = r.CreateRenderCopy();
  EXPECT_EQ(copy->ParameterText("name"), "x'); DROP TABLE t; --");
  EXPECT_EQ(copy->FindConnection("DB"), connection);
  EXPECT_EQ(copy->ConnectionNames(), std::vector<std::string>{"db"});
}

}  // namespace
