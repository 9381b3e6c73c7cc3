// Helpers of the learning store tests: a second, independent connection to a store file.
#pragma once

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// Opens the file with SQLCipher's own API (keyed when a key is given) to read or tamper
// with what the store wrote.
class TRawDb {
 public:
  TRawDb(const std::string& AFile, const std::string& AKey) {
    if (sqlite3_open(AFile.c_str(), &FDb) != SQLITE_OK) throw Exception("open failed");
    if (!AKey.empty()) sqlite3_key(FDb, AKey.data(), int(AKey.size()));
  }
  ~TRawDb() { sqlite3_close(FDb); }
  TRawDb(const TRawDb&) = delete;
  TRawDb& operator=(const TRawDb&) = delete;
  // The first column of the first row as text ("" for none); raises on an SQL error.
  std::string Scalar(const std::string& ASql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(FDb, ASql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw Exception(sqlite3_errmsg(FDb));
    std::string r;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0)) r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Exception(sqlite3_errmsg(FDb));
    return r;
  }

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace zef::test
