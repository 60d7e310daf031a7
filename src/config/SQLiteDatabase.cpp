/*
 * Implements the database access layer on SQLite's UTF-16 API. Create opens the file, and Prepare
 * compiles a command that keeps the connection alive through a shared pointer. A command's Run
 * binds JSON parameters and steps the statement, returning rows as JSON arrays or objects.
 * StartTransaction issues BEGIN and returns a scope whose End commits, or rolls back once any Run
 * inside it has failed. Text is bound with a trailing U+0000 and cut at its first zero when read
 * back, so stored values round-trip.
 */
#include "config/SQLiteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/Utf.h"

namespace brivell {

// ---- base classes and blobs ----

TDBConnection::TDBConnection(IJsonValue Options) : FOptions(std::move(Options)) {}
TDBContext::TDBContext() : FOptions(JsonObject()) {}
// Starts with an empty options object; Run reads "firstone" and "array" from it, so a command
// prepared without them returns every row as an object.
TDBCommand::TDBCommand() : FOptions(JsonObject()) {}

// A blob is a JSON string value: its plain string is the placeholder below, while AsJson writes
// the bytes as base64.
TDBBinary::TDBBinary(std::vector<uint8_t> Bytes)
    : TJsonValue(TJsonKind::stString), FBytes(std::move(Bytes)) {
  FString = "[BINARY]";
}

// Encodes each group of three bytes as four characters. Example: 4 bytes give one full group (4
// characters) plus a tail of 2 characters and "==", 8 in all, which matches the reserved (4 + 2) /
// 3 * 4 = 8.
std::string Base64Encode(const std::vector<uint8_t>& Bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((Bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= Bytes.size(); i += 3) {
    uint32_t v = (uint32_t{Bytes[i]} << 16) | (uint32_t{Bytes[i + 1]} << 8) | Bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of one byte yields two characters and "=="; a tail of two bytes yields three characters
  // and one "=".
  size_t rest = Bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{Bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{Bytes[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string TDBBinary::AsJson() const {
  return '"' + Base64Encode(FBytes) + '"';
}

// ---- error texts ----

const char* SQLiteOpenErrorText(int Code) {
  // Indexed by the primary result code, so slot 0 (SQLITE_OK) has no text and codes 1..26 map
  // directly.
  static const char* const kTexts[] = {
      nullptr,
      "SQL error or missing database",
      "Internal logic error in SQLite",
      "Access permission denied",
      "Callback routine requested an abort",
      "The database file is locked",
      "A table in the database is locked",
      "A malloc() failed",
      "Attempt to write a readonly database",
      "Operation terminated by sqlite3_interrupt()",
      "Some kind of disk I/O error occurred",
      "The database disk image is malformed",
      "NOT USED. Table or record not found",
      "Insertion failed because database is full",
      "Unable to open the database file",
      "NOT USED. Database lock protocol error",
      "Database is empty",
      "The database schema changed",
      "String or BLOB exceeds size limit",
      "Abort due to constraint violation",
      "Data type mismatch",
      "Library used incorrectly",
      "Uses OS features not supported on host",
      "Authorization denied",
      "Auxiliary database format error",
      "2nd parameter to sqlite3_bind out of range",
      "File opened that is not a database file",
  };
  if (Code >= 1 && Code <= 26) return kTexts[Code];
  if (Code == 100) return "sqlite3_step() has another row ready";
  if (Code == 101) return "sqlite3_step() has finished executing";
  return nullptr;
}

void TDBSQLiteConnection::RaiseLastError() const {
  // sqlite3_errmsg16 yields null on a missing handle or an allocation failure, reported here as
  // out of memory; the code is masked to its low byte, the primary code of an extended one.
  const void* msg = FDbHandle ? sqlite3_errmsg16(FDbHandle) : nullptr;
  if (!msg) throw EDatabaseError("out of memory", SQLITE_NOMEM);
  throw EDatabaseError(Utf16ToUtf8(static_cast<const char16_t*>(msg)),
                       sqlite3_errcode(FDbHandle) & 0xFF);
}

void TDBSQLiteConnection::Check(int Code) const {
  // Any positive code raises, including 100 and 101, so this is only for calls whose success is
  // SQLITE_OK.
  if (Code > 0) RaiseLastError();
}

// ---- transaction scope ----

namespace {

// Transaction scope: End runs once, choosing ROLLBACK when a failed Run marked the scope, else
// COMMIT; the destructor calls End and swallows its failure.
class TDBSQLiteContext : public TDBContext {
 public:
  explicit TDBSQLiteContext(std::shared_ptr<TDBSQLiteConnection> Connection)
      : FConnection(std::move(Connection)) {}

  ~TDBSQLiteContext() override {
    try {
      End();
    } catch (const std::exception&) {
      // Nobody is left to report to: the connection rolls back whatever stays open when it
      // closes.
    }
  }

  void End() override {
    if (FEnded) return;
    // Set before the statement runs, so a COMMIT that throws is not attempted again by the
    // destructor.
    FEnded = true;
    const char* sql = RollbackPending() ? "ROLLBACK" : "COMMIT";
    FConnection->Check(sqlite3_exec(FConnection->Handle(), sql, nullptr, nullptr, nullptr));
  }

 private:
  std::shared_ptr<TDBSQLiteConnection> FConnection;
  bool FEnded = false;
};

// ---- commands ----

constexpr int kBusyPauseMs = 10;
constexpr int kBusyLimitMs = 5000;

class TDBSQLiteCommand : public TDBCommand {
 public:
  TDBSQLiteCommand(std::shared_ptr<TDBSQLiteConnection> Connection, std::string_view Sql)
      : FConnection(std::move(Connection)) {
    FOptions->Put("sql", JsonString(Sql));
    std::u16string text = Utf8ToUtf16(Sql);
    // With a null tail pointer only the first statement in Sql is compiled; any text after it is
    // ignored.
    int rc = sqlite3_prepare16_v2(FConnection->Handle(), text.c_str(), -1, &FStHandle, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(FStHandle);
      FStHandle = nullptr;
      FConnection->RaiseLastError();
    }
    // SQL that is empty or only comments compiles with SQLITE_OK but no statement handle.
    if (!FStHandle) throw EDatabaseError("SQL statement is empty");
  }

  ~TDBSQLiteCommand() override {
    // sqlite3_finalize repeats the last run's error code, which was reported by that run.
    sqlite3_finalize(FStHandle);
  }

  IJsonValue Run(const IJsonValue& Params, const IDBContext& Scope) override {
    // The first run uses the freshly compiled statement; every later run resets it before
    // rebinding.
    if (FNeedReset)
      sqlite3_reset(FStHandle);
    else
      FNeedReset = true;
    bool firstOne = FOptions->GetBoolean("firstone");
    bool asArray = FOptions->GetBoolean("array");
    int n = sqlite3_bind_parameter_count(FStHandle);
    // Clears all parameters to NULL so a parameter left unbound this run does not keep the
    // previous run's value.
    for (int i = 1; i <= n; ++i) sqlite3_bind_null(FStHandle, i);
    try {
      if (n >= 1) {
        switch (KindOf(Params)) {
          case TJsonKind::stArray: {
            TJsonKind first = Params->Count() > 0 ? KindOf(Params->At(0)) : TJsonKind::stNull;
            // An array counts as one positional set only when its length equals the parameter
            // count and its first element is a scalar. Otherwise each element is run as its own
            // set: a two-parameter statement given [[1,"a"],[2,"b"]] runs twice and returns an
            // array of both results.
            if (Params->Count() == static_cast<size_t>(n) && first != TJsonKind::stObject &&
                first != TJsonKind::stArray) {
              for (int i = 0; i < n; ++i) Bind(i + 1, Params->At(static_cast<size_t>(i)));
            } else {
              IJsonValue results = JsonArray();
              for (const auto& set : Params->Elements()) results->Append(Run(set, Scope));
              return results;
            }
            break;
          }
          case TJsonKind::stObject:
            for (const auto& [name, value] : Params->Members()) {
              // Named parameters are looked up as ":name"; a member with no such parameter gets
              // index 0, which Bind skips.
              std::string param = ':' + name;
              Bind(sqlite3_bind_parameter_index(FStHandle, param.c_str()), value);
            }
            break;
          default:
            Bind(1, Params);
        }
      }
      return Step(firstOne, asArray);
    } catch (...) {
      // Any failure while binding or stepping marks the enclosing scope so its End rolls back.
      if (Scope) Scope->SetRollback();
      throw;
    }
  }

 private:
  void Bind(int Index, const IJsonValue& Value) {
    if (Index <= 0) return;
    if (auto* blob = dynamic_cast<const IDBBlob*>(Value.get())) {
      const auto& bytes = blob->Stream();
      sqlite3_bind_blob64(FStHandle, Index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      return;
    }
    switch (KindOf(Value)) {
      case TJsonKind::stNull:
        sqlite3_bind_null(FStHandle, Index);
        break;
      case TJsonKind::stBoolean:
        sqlite3_bind_int(FStHandle, Index, Value->AsBoolean() ? 1 : 0);
        break;
      case TJsonKind::stDouble:
      case TJsonKind::stCurrency:
        sqlite3_bind_double(FStHandle, Index, Value->AsDouble());
        break;
      case TJsonKind::stInt:
        sqlite3_bind_int64(FStHandle, Index, Value->AsInteger());
        break;
      case TJsonKind::stString: {
        // The terminating zero is part of the bound text: every stored text ends in U+0000.
        std::u16string text = Utf8ToUtf16(Value->AsString());
        // The byte length counts the terminating zero that c_str guarantees: "ab" is bound as 6
        // bytes, two characters plus U+0000.
        sqlite3_bind_text16(FStHandle, Index, text.c_str(), static_cast<int>(text.size() * 2 + 2),
                            SQLITE_TRANSIENT);
        break;
      }
      default:
        break;  // objects, arrays and methods leave the parameter NULL
    }
  }

  IJsonValue Column(int I) {
    switch (sqlite3_column_type(FStHandle, I)) {
      case SQLITE_INTEGER:
        return JsonInt(sqlite3_column_int64(FStHandle, I));
      case SQLITE_FLOAT:
        return JsonDouble(sqlite3_column_double(FStHandle, I));
      case SQLITE_TEXT: {
        // The length is taken after the text pointer, as SQLite requires, so it counts UTF-16
        // bytes of the converted value.
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(FStHandle, I));
        size_t units = static_cast<size_t>(sqlite3_column_bytes16(FStHandle, I)) / 2;
        if (!p) return JsonString("");
        std::u16string_view text(p, units);
        // Cuts the value at its first zero, dropping the U+0000 that Bind appends to every text.
        size_t zero = text.find(u'\0');
        if (zero != std::u16string_view::npos) text = text.substr(0, zero);
        return JsonString(Utf16ToUtf8(text));
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(FStHandle, I));
        int len = sqlite3_column_bytes(FStHandle, I);
        std::vector<uint8_t> bytes;
        if (p && len > 0) bytes.assign(p, p + len);
        return std::make_shared<TDBBinary>(std::move(bytes));
      }
      default:
        return JsonNull();
    }
  }

  IJsonValue Row(int ColumnCount, bool AsArray) {
    // Object rows are keyed by column name; a column without a name gets an empty key.
    IJsonValue row = AsArray ? JsonArray() : JsonObject();
    for (int i = 0; i < ColumnCount; ++i) {
      if (AsArray) {
        row->Append(Column(i));
      } else {
        const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(FStHandle, i));
        row->Put(name ? Utf16ToUtf8(name) : std::string(), Column(i));
      }
    }
    return row;
  }

  IJsonValue Step(bool FirstOne, bool AsArray) {
    int c = sqlite3_column_count(FStHandle);
    // With FirstOne the result is the first row, or null when there is none; a statement without
    // result columns also returns null; otherwise an array of all rows.
    IJsonValue result = (FirstOne || c <= 0) ? nullptr : JsonArray();
    int waited = 0;
    for (;;) {
      int rc = sqlite3_step(FStHandle);
      if (rc == SQLITE_BUSY) {
        // Each busy answer sleeps 10 ms; after more than 5000 ms without a row the busy error is
        // raised. The counter restarts after each row.
        if (waited > kBusyLimitMs) FConnection->RaiseLastError();
        waited += kBusyPauseMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
        continue;
      }
      if (rc == SQLITE_ROW) {
        IJsonValue row = Row(c, AsArray);
        if (FirstOne) return row;
        if (result) result->Append(std::move(row));
        waited = 0;
        continue;
      }
      if (rc == SQLITE_DONE) return result;
      FConnection->RaiseLastError();
    }
  }

  std::shared_ptr<TDBSQLiteConnection> FConnection;
  sqlite3_stmt* FStHandle = nullptr;
  bool FNeedReset = false;
};

}  // namespace

// ---- connection ----

TDBSQLiteConnection::TDBSQLiteConnection(IJsonValue Options) : TDBConnection(std::move(Options)) {}

IDBConnection TDBSQLiteConnection::Create(const IJsonValue& Options) {
  // Copies the caller's members into the connection's own object; a non-object Options leaves it
  // empty, so no file is opened.
  IJsonValue own = JsonObject();
  if (KindOf(Options) == TJsonKind::stObject)
    for (const auto& [name, value] : Options->Members()) own->Put(name, value);
  std::shared_ptr<TDBSQLiteConnection> c(new TDBSQLiteConnection(own));
  if (own->Has("databasename")) {
    std::u16string path = Utf8ToUtf16(own->GetString("databasename"));
    int rc = sqlite3_open16(path.c_str(), &c->FDbHandle);
    if (rc != SQLITE_OK) {
      // The code is masked to its primary byte before looking up its text.
      const char* text = SQLiteOpenErrorText(rc & 0xFF);
      if (text) {
        sqlite3_close(c->FDbHandle);
        c->FDbHandle = nullptr;
        throw EDatabaseError(text, rc & 0xFF);
      }
    }
  }
  return c;
}

TDBSQLiteConnection::~TDBSQLiteConnection() {
  // A close that fails here has nobody to report to; _v2 defers it until the last
  // statement is gone instead of leaking the handle.
  if (FDbHandle) sqlite3_close_v2(FDbHandle);
}

void TDBSQLiteConnection::Close() {
  if (!FDbHandle) return;
  // sqlite3_close fails while statements are still unfinalized; the handle is then kept and the
  // error raised.
  Check(sqlite3_close(FDbHandle));
  FDbHandle = nullptr;
}

IDBContext TDBSQLiteConnection::StartTransaction(const IJsonValue& Options) {
  // A string Options becomes the transaction kind, e.g. "IMMEDIATE" gives "BEGIN IMMEDIATE
  // TRANSACTION"; any other value gives the default kind.
  std::string sql = "BEGIN TRANSACTION";
  // The text becomes part of the statement: callers pass a transaction kind of their own
  // ("IMMEDIATE"), never outside input.
  if (KindOf(Options) == TJsonKind::stString) sql = "BEGIN " + Options->AsString() + " TRANSACTION";
  if (!FDbHandle) throw EDatabaseError(SQLiteOpenErrorText(SQLITE_MISUSE));
  Check(sqlite3_exec(FDbHandle, sql.c_str(), nullptr, nullptr, nullptr));
  auto ctx = std::make_shared<TDBSQLiteContext>(
      std::static_pointer_cast<TDBSQLiteConnection>(shared_from_this()));
  return ctx;
}

IDBCommand TDBSQLiteConnection::Prepare(std::string_view Sql) {
  if (!FDbHandle) throw EDatabaseError(SQLiteOpenErrorText(SQLITE_MISUSE));
  return std::make_shared<TDBSQLiteCommand>(
      std::static_pointer_cast<TDBSQLiteConnection>(shared_from_this()), Sql);
}

IDBCommand TDBSQLiteConnection::Prepare(std::string_view Sql, bool FirstOne, bool AsArray) {
  IDBCommand cmd = Prepare(Sql);
  // Stores the flags that Run reads on every run; they can be changed later through the command's
  // options.
  cmd->Options()->Put("firstone", JsonBool(FirstOne));
  cmd->Options()->Put("array", JsonBool(AsArray));
  return cmd;
}

void TDBSQLiteConnection::RunScript(std::string_view Sql) {
  if (!FDbHandle) throw EDatabaseError(SQLiteOpenErrorText(SQLITE_MISUSE));
  // Copied so the text is zero-terminated for sqlite3_exec, which runs every statement in it in
  // order and stops at the first error.
  std::string text(Sql);
  Check(sqlite3_exec(FDbHandle, text.c_str(), nullptr, nullptr, nullptr));
}

int TDBSQLiteConnection::ProbeSchema() {
  if (!FDbHandle) return SQLITE_MISUSE;
  sqlite3_stmt* st = nullptr;
  // Compiling this statement reads the schema, so a file that is not a database fails here; the
  // statement is never stepped.
  int rc = sqlite3_prepare_v2(FDbHandle, "SELECT 1 FROM sqlite_master LIMIT 0", -1, &st, nullptr);
  sqlite3_finalize(st);
  return rc & 0xFF;
}

}  // namespace brivell
