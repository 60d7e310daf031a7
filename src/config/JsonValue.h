#pragma once
// IJsonValue: the dynamic value in which the database layer takes parameters and returns
// rows, and in which the settings store converts typed options.
//
// Values are reference-counted (std::shared_ptr) and freed with their last reference. An
// absent value (a null IJsonValue) reads as kind stNull everywhere. Strings hold UTF-8 text.
// A value is used by one thread at a time.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivell {

enum class TJsonKind : uint8_t {
  stNull = 0,
  stBoolean = 1,
  stDouble = 2,
  stCurrency = 3,
  stInt = 4,
  stObject = 5,
  stArray = 6,
  stString = 7,
  stMethod = 8,
};

// Fixed-point number with four decimals: Scaled is the value times 10000.
struct TCurrency {
  int64_t Scaled = 0;
  bool operator==(const TCurrency&) const = default;
};

class TJsonValue;
using IJsonValue = std::shared_ptr<TJsonValue>;
using TJsonMembers = std::vector<std::pair<std::string, IJsonValue>>;

class TJsonValue {
 public:
  explicit TJsonValue(TJsonKind Kind = TJsonKind::stNull) : FKind(Kind) {}
  virtual ~TJsonValue() = default;
  TJsonValue(const TJsonValue&) = delete;
  TJsonValue& operator=(const TJsonValue&) = delete;

  TJsonKind Kind() const { return FKind; }

  // Conversions: null "" / 0 / false; boolean "true"/"false" / 1,0; integer digits / itself /
  // non-zero; double JSON number text with a point / rounded half-to-even / non-zero; string
  // itself / its value when the whole text is a decimal integer, else 0 / non-empty.
  virtual std::string AsString() const;
  virtual int64_t AsInteger() const;
  virtual bool AsBoolean() const;
  double AsDouble() const;
  // JSON text of the whole value.
  virtual std::string AsJson() const;

  // Object operations (on any other kind: Get gives null, Put throws std::logic_error).
  IJsonValue Get(std::string_view Name) const;
  void Put(std::string_view Name, IJsonValue Value);
  bool Has(std::string_view Name) const;
  const TJsonMembers& Members() const { return FMembers; }
  // Typed member reads: "" / 0 / false when the member is missing or null.
  std::string GetString(std::string_view Name) const;
  int64_t GetInteger(std::string_view Name) const;
  bool GetBoolean(std::string_view Name) const;

  // Array operations (At is bounds-checked and throws std::out_of_range).
  void Append(IJsonValue Value);
  size_t Count() const;
  IJsonValue At(size_t Index) const;
  const std::vector<IJsonValue>& Elements() const { return FElements; }

 protected:
  friend IJsonValue JsonBool(bool);
  friend IJsonValue JsonInt(int64_t);
  friend IJsonValue JsonDouble(double);
  friend IJsonValue JsonCurrency(TCurrency);
  friend IJsonValue JsonString(std::string_view);

  TJsonKind FKind;
  bool FBool = false;
  int64_t FInt = 0;  // stInt value, or stCurrency scaled by 10000
  double FDouble = 0;
  std::string FString;
  TJsonMembers FMembers;
  std::vector<IJsonValue> FElements;
};

// Construction.
IJsonValue JsonNull();
IJsonValue JsonBool(bool Value);
IJsonValue JsonInt(int64_t Value);
IJsonValue JsonDouble(double Value);
IJsonValue JsonCurrency(TCurrency Value);
IJsonValue JsonString(std::string_view Value);
IJsonValue JsonObject();
IJsonValue JsonArray();

// The same reads on a value that may be absent.
TJsonKind KindOf(const IJsonValue& Value);
std::string AsString(const IJsonValue& Value);
int64_t AsInteger(const IJsonValue& Value);
bool AsBoolean(const IJsonValue& Value);

// The text form of a double: shortest round-trip digits, always with a point.
std::string DoubleToText(double Value);

// One plain value of a builder list: integers, Booleans, characters and strings, doubles,
// currency, a JSON value (taken as it is) or nullptr (an absent element).
class TJsonArg {
 public:
  TJsonArg(std::nullptr_t) {}
  TJsonArg(bool V) : FValue(JsonBool(V)) {}
  TJsonArg(int V) : FValue(JsonInt(V)) {}
  TJsonArg(unsigned V) : FValue(JsonInt(V)) {}
  TJsonArg(long V) : FValue(JsonInt(V)) {}
  TJsonArg(long long V) : FValue(JsonInt(V)) {}
  TJsonArg(unsigned long V) : FValue(JsonInt(static_cast<int64_t>(V))) {}
  TJsonArg(double V) : FValue(JsonDouble(V)) {}
  TJsonArg(char V) : FValue(JsonString(std::string_view(&V, 1))) {}
  TJsonArg(const char* V) : FValue(JsonString(V)) {}
  TJsonArg(std::string_view V) : FValue(JsonString(V)) {}
  TJsonArg(const std::string& V) : FValue(JsonString(V)) {}
  TJsonArg(TCurrency V) : FValue(JsonCurrency(V)) {}
  TJsonArg(IJsonValue V) : FValue(std::move(V)) {}
  template <typename T>
  TJsonArg(std::shared_ptr<T> V) : FValue(std::move(V)) {}

  const IJsonValue& Value() const { return FValue; }

 private:
  IJsonValue FValue;
};

// A list of plain values to an array, element by element.
IJsonValue JsonArrayOf(std::initializer_list<TJsonArg> Values);
IJsonValue JsonArrayOf(const std::vector<TJsonArg>& Values);
// Alternating names and values to an object. Throws std::invalid_argument when a name is
// not a string or the last name has no value.
IJsonValue JsonObjectOf(std::initializer_list<TJsonArg> NamesAndValues);

// Lenient reader: the JSON value at the start of Text (after white space); trailing text is
// accepted. Also takes single-quoted strings and unquoted member names. Returns false when
// the text does not start with a JSON value. Nesting deeper than 256 levels fails.
bool ParseJson(std::string_view Text, IJsonValue& Out);

}  // namespace brivell
