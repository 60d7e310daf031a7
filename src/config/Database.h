#pragma once
// The database access layer: a connection to one database file, a transaction scope whose
// release ends the transaction, and prepared commands whose results come back as JSON values.
//
// Connections, scopes and commands are reference-counted; scopes and commands hold a counted
// reference to their connection, so the file stays open while any of them exists. The layer
// keeps no shared state and holds no locks: a connection and everything made from it is used
// by one thread at a time. Every failure is an EDatabaseError carrying the message text only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "config/JsonValue.h"

namespace brivell {

class EDatabaseError : public EBrivellError {
 public:
  // Code: SQLite's primary result code when known (0 otherwise). The text is what the user
  // sees; the code only lets the store recognise a damaged file.
  explicit EDatabaseError(const std::string& Message, int Code = 0)
      : EBrivellError(Message), FCode(Code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

// A value that carries bytes (a blob column, or a blob parameter).
class IDBBlob {
 public:
  virtual ~IDBBlob() = default;
  virtual const std::vector<uint8_t>& Stream() const = 0;
};

// A blob as a JSON value: string kind with the text "[BINARY]" and a copy of the bytes. As a
// Boolean it is true when it holds a byte, as an integer it is its length, and its JSON text
// is the base64 form of its bytes in double quotes.
class TDBBinary : public TJsonValue, public IDBBlob {
 public:
  explicit TDBBinary(std::vector<uint8_t> Bytes);
  std::string AsString() const override { return "[BINARY]"; }
  int64_t AsInteger() const override { return static_cast<int64_t>(FBytes.size()); }
  bool AsBoolean() const override { return !FBytes.empty(); }
  std::string AsJson() const override;
  const std::vector<uint8_t>& Stream() const override { return FBytes; }

 private:
  std::vector<uint8_t> FBytes;
};

// Standard base64 with '=' padding and no line breaks.
std::string Base64Encode(const std::vector<uint8_t>& Bytes);

class TDBConnection;
class TDBContext;
class TDBCommand;
using IDBConnection = std::shared_ptr<TDBConnection>;
using IDBContext = std::shared_ptr<TDBContext>;
using IDBCommand = std::shared_ptr<TDBCommand>;

class TDBConnection : public std::enable_shared_from_this<TDBConnection> {
 public:
  virtual ~TDBConnection() = default;
  // The options the connection was created with ("databasename" and any others).
  const IJsonValue& Options() const { return FOptions; }

  // Executes "BEGIN TRANSACTION", or "BEGIN <Options> TRANSACTION" when Options is a string
  // (a transaction kind: DEFERRED, IMMEDIATE, EXCLUSIVE).
  virtual IDBContext StartTransaction(const IJsonValue& Options) = 0;
  // Compiles Sql; the command returns all rows, each as an object keyed by column name.
  virtual IDBCommand Prepare(std::string_view Sql) = 0;
  // As above with "firstone" (the first row only, as one value) and "array" (rows as arrays).
  virtual IDBCommand Prepare(std::string_view Sql, bool FirstOne, bool AsArray) = 0;
  // Executes Sql at once (table and index creation).
  virtual void RunScript(std::string_view Sql) = 0;
  // Closes the file now and reports a failure; the destructor closes silently otherwise.
  // Fails while a command made from this connection still exists.
  virtual void Close() = 0;

 protected:
  explicit TDBConnection(IJsonValue Options);
  IJsonValue FOptions;
};

class TDBContext {
 public:
  virtual ~TDBContext() = default;
  // Holds "rollback" (set when a command run in this scope failed) and "connection".
  const IJsonValue& Options() const { return FOptions; }
  bool RollbackPending() const { return FOptions->GetBoolean("rollback"); }
  void SetRollback() { FOptions->Put("rollback", JsonBool(true)); }
  // Ends the transaction now: "ROLLBACK" when "rollback" is set, otherwise "COMMIT"; raises
  // on failure. Runs at most once; the destructor runs it (silently) when nobody did.
  virtual void End() = 0;

 protected:
  TDBContext();
  IJsonValue FOptions;
};

class TDBCommand {
 public:
  virtual ~TDBCommand() = default;
  // Holds "sql", "firstone", "array".
  const IJsonValue& Options() const { return FOptions; }

  // Runs the statement. Params: an array of exactly as many scalars as the statement has
  // parameters binds them in order; any other array is a list of parameter sets (one run per
  // element, results collected in an array); an object binds each member to the parameter
  // named ":member"; any other value binds to parameter 1. Parameters that get no value are
  // NULL. Result: null for a statement without result columns, the first row or null with
  // "firstone", otherwise an array of rows. A failure marks Scope for rollback.
  virtual IJsonValue Run(const IJsonValue& Params, const IDBContext& Scope = nullptr) = 0;
  // The plain values become an array first.
  IJsonValue Run(std::initializer_list<TJsonArg> Values, const IDBContext& Scope = nullptr) {
    return Run(JsonArrayOf(Values), Scope);
  }

 protected:
  TDBCommand();
  IJsonValue FOptions;
};

}  // namespace brivell
