#pragma once
// The SQLite implementation of the database access layer, on SQLite's UTF-16 API.
//
// Every text bound as a parameter carries one trailing U+0000 (the stored value is one
// character longer than the text); every text read back is taken up to its first zero, so
// values round-trip unchanged and equality lookups match. A step that meets a busy database
// sleeps 10 ms and tries again, failing once more than 5000 ms have passed for the same row.

#include "config/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brivell {

class TDBSQLiteConnection : public TDBConnection {
 public:
  // Merges Options into the connection's members and, when "databasename" is present, opens
  // (or creates) that file. Raises the open-code text ("Unable to open the database file", ...)
  // when SQLite cannot open it.
  static IDBConnection Create(const IJsonValue& Options);
  ~TDBSQLiteConnection() override;

  IDBContext StartTransaction(const IJsonValue& Options) override;
  IDBCommand Prepare(std::string_view Sql) override;
  IDBCommand Prepare(std::string_view Sql, bool FirstOne, bool AsArray) override;
  void RunScript(std::string_view Sql) override;
  void Close() override;

  // The primary SQLite result code of compiling a statement that reads the schema: 0 when the
  // file is a readable database, 26 (not a database) or 11 (malformed) for a damaged file.
  int ProbeSchema();

  sqlite3* Handle() const { return FDbHandle; }
  // Raises the handle's current message (sqlite3_errmsg16).
  [[noreturn]] void RaiseLastError() const;
  // Raises the handle's message when Code is an error (> 0).
  void Check(int Code) const;

 private:
  explicit TDBSQLiteConnection(IJsonValue Options);
  sqlite3* FDbHandle = nullptr;
};

// The text of an open failure code, or nullptr for a code without one.
const char* SQLiteOpenErrorText(int Code);

}  // namespace brivell
