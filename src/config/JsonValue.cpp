/*
 * Implements the dynamic JSON value. The factory functions build shared values of one kind, the As
 * methods convert between kinds, and AsJson writes JSON text. A private lenient reader behind
 * ParseJson turns text back into values. Objects keep members in first-insertion order in a
 * vector, with Put replacing an existing name in place, and array elements may be absent pointers,
 * written as null. Currency shares FInt with integers, scaled by 10000 in every conversion.
 */
#include "config/JsonValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/Rounding.h"
#include "base/Utf.h"

namespace brivell {

namespace {

// Rounds to the nearest integer, ties to even. Division truncates toward zero, so r carries the
// sign of Scaled: 35000 gives q 3, r 5000, q odd, so 4; 25000 stays 2; -35000 gives q -3, r -5000,
// so -4.
int64_t CurrencyToInteger(int64_t Scaled) {
  int64_t q = Scaled / 10000, r = Scaled % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

std::string CurrencyToText(int64_t Scaled) {
  bool neg = Scaled < 0;
  // Negating through uint64_t keeps the magnitude of the most negative int64_t representable.
  uint64_t mag = neg ? 0 - static_cast<uint64_t>(Scaled) : static_cast<uint64_t>(Scaled);
  std::string s = std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // The fraction is padded to four digits before trailing zeros are trimmed: Scaled 10005 gives
    // frac 5, "0005", so "1.0005"; -12500 gives "25", so "-1.25". A whole value prints with no
    // point.
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    s += '.' + f;
  }
  return neg ? '-' + s : s;
}

bool WholeTextInteger(std::string_view T, int64_t& Out) {
  if (T.empty()) return false;
  const char* b = T.data();
  const char* e = b + T.size();
  // std::from_chars accepts a leading minus but not a plus, so one plus is skipped here; "+42"
  // reads 42 and "+-4" fails.
  if (*b == '+') {
    ++b;
    if (b != e && *b == '-') return false;  // one sign only
  }
  auto [p, ec] = std::from_chars(b, e, Out);
  // The whole text must be consumed and fit in 64 bits: " 42", "42x" and out-of-range digits all
  // fail.
  return ec == std::errc() && p == e;
}

void AppendQuoted(std::string& Out, std::string_view S) {
  Out += '"';
  for (unsigned char c : S) {
    switch (c) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '\b':
        Out += "\\b";
        break;
      case '\f':
        Out += "\\f";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          Out += "\\u00";
          Out += kHex[c >> 4];
          Out += kHex[c & 15];
        } else {
          Out += static_cast<char>(c);
        }
    }
  }
  Out += '"';
}

}  // namespace

std::string DoubleToText(double Value) {
  if (!std::isfinite(Value)) return "null";  // JSON has no text for these
  char buf[64];
  // std::to_chars without a format gives the shortest text that reads back as the same double.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, Value);
  (void)ec;
  return std::string(buf, p);
}

std::string TJsonValue::AsString() const {
  switch (FKind) {
    case TJsonKind::stNull:
      return "";
    case TJsonKind::stBoolean:
      return FBool ? "true" : "false";
    case TJsonKind::stInt:
      return std::to_string(FInt);
    case TJsonKind::stDouble:
      return DoubleToText(FDouble);
    case TJsonKind::stCurrency:
      return CurrencyToText(FInt);
    case TJsonKind::stString:
      return FString;
    case TJsonKind::stObject:
    case TJsonKind::stArray:
      // Containers have no scalar text, so they give their JSON text.
      return AsJson();
    case TJsonKind::stMethod:
      return "";
  }
  return "";
}

int64_t TJsonValue::AsInteger() const {
  switch (FKind) {
    case TJsonKind::stBoolean:
      return FBool ? 1 : 0;
    case TJsonKind::stInt:
      return FInt;
    case TJsonKind::stDouble:
      return RoundHalfEven64(FDouble);
    case TJsonKind::stCurrency:
      return CurrencyToInteger(FInt);
    case TJsonKind::stString: {
      int64_t v = 0;
      // A string that is not wholly an integer, such as "1.5" or "12 ", reads as 0 rather than
      // failing.
      return WholeTextInteger(FString, v) ? v : 0;
    }
    default:
      return 0;
  }
}

bool TJsonValue::AsBoolean() const {
  switch (FKind) {
    case TJsonKind::stBoolean:
      return FBool;
    case TJsonKind::stInt:
    case TJsonKind::stCurrency:
      return FInt != 0;
    case TJsonKind::stDouble:
      return FDouble != 0;
    case TJsonKind::stString:
      return !FString.empty();
    case TJsonKind::stObject:
      return !FMembers.empty();
    case TJsonKind::stArray:
      return !FElements.empty();
    default:
      return false;
  }
}

double TJsonValue::AsDouble() const {
  switch (FKind) {
    case TJsonKind::stDouble:
      return FDouble;
    case TJsonKind::stCurrency:
      return static_cast<double>(FInt) / 10000.0;
    case TJsonKind::stString: {
      double d = 0;
      auto [p, ec] = std::from_chars(FString.data(), FString.data() + FString.size(), d);
      // As with AsInteger, only text consumed whole counts; anything else gives 0.
      return ec == std::errc() && p == FString.data() + FString.size() ? d : 0;
    }
    default:
      // Booleans and integers go through AsInteger, so true gives 1.0; null, objects, arrays and
      // methods give 0.
      return static_cast<double>(AsInteger());
  }
}

std::string TJsonValue::AsJson() const {
  switch (FKind) {
    case TJsonKind::stNull:
    case TJsonKind::stMethod:
      return "null";
    case TJsonKind::stString: {
      std::string s;
      AppendQuoted(s, FString);
      return s;
    }
    case TJsonKind::stObject: {
      std::string s = "{";
      bool first = true;
      for (const auto& [name, value] : FMembers) {
        if (!first) s += ',';
        first = false;
        AppendQuoted(s, name);
        s += ':';
        // A member may hold an absent pointer, which is written as null.
        s += value ? value->AsJson() : "null";
      }
      return s + '}';
    }
    case TJsonKind::stArray: {
      std::string s = "[";
      for (size_t i = 0; i < FElements.size(); ++i) {
        if (i) s += ',';
        s += FElements[i] ? FElements[i]->AsJson() : "null";
      }
      return s + ']';
    }
    default:
      // Booleans, integers, doubles and currency use their AsString text, which is valid JSON for
      // each; a non-finite double gives null.
      return AsString();
  }
}

IJsonValue TJsonValue::Get(std::string_view Name) const {
  // Linear search where the first match wins. On any kind other than object, FMembers is empty, so
  // the result is absent.
  for (const auto& [name, value] : FMembers)
    if (name == Name) return value;
  return nullptr;
}

bool TJsonValue::Has(std::string_view Name) const {
  for (const auto& m : FMembers)
    if (m.first == Name) return true;
  return false;
}

void TJsonValue::Put(std::string_view Name, IJsonValue Value) {
  if (FKind != TJsonKind::stObject) throw std::logic_error("JSON value is not an object");
  // An existing name is replaced in place, keeping its position, so a name occurs at most once.
  for (auto& m : FMembers)
    if (m.first == Name) {
      m.second = std::move(Value);
      return;
    }
  FMembers.emplace_back(std::string(Name), std::move(Value));
}

std::string TJsonValue::GetString(std::string_view Name) const {
  return brivell::AsString(Get(Name));
}
int64_t TJsonValue::GetInteger(std::string_view Name) const {
  return brivell::AsInteger(Get(Name));
}
bool TJsonValue::GetBoolean(std::string_view Name) const {
  return brivell::AsBoolean(Get(Name));
}

void TJsonValue::Append(IJsonValue Value) {
  if (FKind != TJsonKind::stArray) throw std::logic_error("JSON value is not an array");
  FElements.push_back(std::move(Value));
}

size_t TJsonValue::Count() const {
  if (FKind == TJsonKind::stObject) return FMembers.size();
  return FElements.size();
}

IJsonValue TJsonValue::At(size_t Index) const {
  // std::vector::at throws std::out_of_range, also on every non-array, whose element list is
  // empty.
  return FElements.at(Index);
}

IJsonValue JsonNull() {
  return std::make_shared<TJsonValue>(TJsonKind::stNull);
}
// The factories are friends of TJsonValue so they can set the protected field that matches the
// kind.
IJsonValue JsonBool(bool Value) {
  auto v = std::make_shared<TJsonValue>(TJsonKind::stBoolean);
  v->FBool = Value;
  return v;
}
IJsonValue JsonInt(int64_t Value) {
  auto v = std::make_shared<TJsonValue>(TJsonKind::stInt);
  v->FInt = Value;
  return v;
}
IJsonValue JsonDouble(double Value) {
  auto v = std::make_shared<TJsonValue>(TJsonKind::stDouble);
  v->FDouble = Value;
  return v;
}
IJsonValue JsonCurrency(TCurrency Value) {
  auto v = std::make_shared<TJsonValue>(TJsonKind::stCurrency);
  v->FInt = Value.Scaled;
  return v;
}
IJsonValue JsonString(std::string_view Value) {
  auto v = std::make_shared<TJsonValue>(TJsonKind::stString);
  v->FString.assign(Value);
  return v;
}
IJsonValue JsonObject() {
  return std::make_shared<TJsonValue>(TJsonKind::stObject);
}
IJsonValue JsonArray() {
  return std::make_shared<TJsonValue>(TJsonKind::stArray);
}

TJsonKind KindOf(const IJsonValue& Value) {
  return Value ? Value->Kind() : TJsonKind::stNull;
}
std::string AsString(const IJsonValue& Value) {
  return Value ? Value->AsString() : std::string();
}
int64_t AsInteger(const IJsonValue& Value) {
  return Value ? Value->AsInteger() : 0;
}
bool AsBoolean(const IJsonValue& Value) {
  // An absent value is false without a call.
  return Value && Value->AsBoolean();
}

IJsonValue JsonArrayOf(std::initializer_list<TJsonArg> Values) {
  IJsonValue a = JsonArray();
  // A nullptr argument appends an absent element, which AsJson writes as null.
  for (const auto& v : Values) a->Append(v.Value());
  return a;
}

IJsonValue JsonArrayOf(const std::vector<TJsonArg>& Values) {
  IJsonValue a = JsonArray();
  for (const auto& v : Values) a->Append(v.Value());
  return a;
}

IJsonValue JsonObjectOf(std::initializer_list<TJsonArg> NamesAndValues) {
  if (NamesAndValues.size() % 2 != 0) throw std::invalid_argument("JSON member without a value");
  IJsonValue o = JsonObject();
  // Steps two at a time; the size check above ensures it + 1 exists. A repeated name replaces the
  // earlier value through Put: ("a", 1, "a", 2) gives {"a":2}.
  for (auto it = NamesAndValues.begin(); it != NamesAndValues.end(); it += 2) {
    if (KindOf(it->Value()) != TJsonKind::stString)
      throw std::invalid_argument("JSON member name is not a string");
    o->Put(it->Value()->AsString(), (it + 1)->Value());
  }
  return o;
}

// ---- lenient reader ----

namespace {

// Recursive-descent parser over a view of the text. FPos is its only state and moves forward,
// except where Number and String step back to a saved position.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view Text) : FText(Text) {}

  bool Value(IJsonValue& Out, int Depth) {
    // Depth grows by one per nested object or array, so a value nested more than 256 levels deep
    // fails instead of recursing further.
    if (Depth > 256) return false;
    SkipSpace();
    if (FPos >= FText.size()) return false;
    char c = FText[FPos];
    if (c == '{') return Object(Out, Depth);
    if (c == '[') return Array(Out, Depth);
    if (c == '"' || c == '\'') {
      std::string s;
      if (!String(s)) return false;
      Out = JsonString(s);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(Out);
    if (Word("true")) {
      Out = JsonBool(true);
      return true;
    }
    if (Word("false")) {
      Out = JsonBool(false);
      return true;
    }
    if (Word("null")) {
      Out = JsonNull();
      return true;
    }
    return false;
  }

 private:
  void SkipSpace() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++FPos;
      } else if (FText.substr(FPos, 2) == "//") {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else if (FText.substr(FPos, 2) == "/*") {
        // An unterminated block comment consumes the rest of the text; a line comment stops at the
        // newline, which the next pass skips as space.
        size_t e = FText.find("*/", FPos + 2);
        FPos = e == std::string_view::npos ? FText.size() : e + 2;
      } else {
        break;
      }
    }
  }

  // Characters of an unquoted word: ASCII letters, digits, underscore, dollar and every byte from
  // 0x80, so UTF-8 names pass.
  static bool IsIdent(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
  }

  bool Word(std::string_view W) {
    if (FText.substr(FPos, W.size()) != W) return false;
    size_t e = FPos + W.size();
    // A keyword must end at a non-identifier character: "true," matches but "trueish" does not.
    if (e < FText.size() && IsIdent(FText[e])) return false;
    FPos = e;
    return true;
  }

  bool Number(IJsonValue& Out) {
    size_t start = FPos;
    if (FText[FPos] == '-') ++FPos;
    bool isInt = true;
    auto digits = [&] {
      size_t s = FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      return FPos > s;
    };
    if (!digits()) return false;
    // A point or exponent with no digits after it is put back and left as trailing text: "1."
    // reads the integer 1, and "2e" reads 2.
    if (FPos < FText.size() && FText[FPos] == '.') {
      size_t save = FPos++;
      if (digits())
        isInt = false;
      else
        FPos = save;
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      size_t save = FPos++;
      if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
      if (digits())
        isInt = false;
      else
        FPos = save;
    }
    const char* b = FText.data() + start;
    const char* e = FText.data() + FPos;
    // Leading zeros are accepted: "007" reads 7.
    if (isInt) {
      int64_t v = 0;
      auto [p, ec] = std::from_chars(b, e, v);
      if (ec == std::errc() && p == e) {
        Out = JsonInt(v);
        return true;
      }
      // too large for 64 bits: read it as a double
    }
    double d = 0;
    auto [p, ec] = std::from_chars(b, e, d);
    // A magnitude beyond double range still counts as a number rather than failing the parse.
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return false;
    Out = JsonDouble(d);
    return true;
  }

  bool Hex4(uint32_t& Out) {
    // Needs exactly four hex digits of either case; FPos advances past each one read.
    if (FPos + 4 > FText.size()) return false;
    Out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = FText[FPos++];
      Out <<= 4;
      if (c >= '0' && c <= '9')
        Out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        Out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        Out |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  bool String(std::string& Out) {
    // The opening quote, single or double, is the only closing one, so an apostrophe sits
    // unescaped inside double quotes. Raw characters, control bytes included, are copied as they
    // are.
    char quote = FText[FPos++];
    while (FPos < FText.size()) {
      char c = FText[FPos++];
      if (c == quote) return true;
      if (c != '\\') {
        Out += c;
        continue;
      }
      if (FPos >= FText.size()) return false;
      char e = FText[FPos++];
      switch (e) {
        case 'b':
          Out += '\b';
          break;
        case 'f':
          Out += '\f';
          break;
        case 'n':
          Out += '\n';
          break;
        case 'r':
          Out += '\r';
          break;
        case 't':
          Out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && FText.substr(FPos, 2) == "\\u") {
            size_t save = FPos;
            FPos += 2;
            uint32_t lo = 0;
            if (Hex4(lo) && lo >= 0xDC00 && lo < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else
              FPos = save;
          }
          // A lone U+DC80..U+DCFF is an escaped raw byte; other lone surrogates give U+FFFD.
          AppendUtf8(Out, cp);
          break;
        }
        default:
          Out += e;  // \" \\ \/ \' and any other escaped character as itself
      }
    }
    return false;  // unterminated
  }

  bool Name(std::string& Out) {
    SkipSpace();
    if (FPos >= FText.size()) return false;
    // A name may be quoted with either quote or bare. A bare name is a run of identifier
    // characters, so 1a passes and an empty run fails.
    if (FText[FPos] == '"' || FText[FPos] == '\'') return String(Out);
    size_t s = FPos;
    while (FPos < FText.size() && IsIdent(FText[FPos])) ++FPos;
    if (FPos == s) return false;
    Out.assign(FText.substr(s, FPos - s));
    return true;
  }

  bool Object(IJsonValue& Out, int Depth) {
    ++FPos;
    IJsonValue o = JsonObject();
    SkipSpace();
    if (FPos < FText.size() && FText[FPos] == '}') {
      ++FPos;
      Out = o;
      return true;
    }
    for (;;) {
      std::string name;
      if (!Name(name)) return false;
      SkipSpace();
      // The name must be followed by a colon. Bare names are not checked against keywords, so
      // true: 1 is a member named true.
      if (FPos >= FText.size() || FText[FPos] != ':') return false;
      ++FPos;
      IJsonValue v;
      if (!Value(v, Depth + 1)) return false;
      // A repeated name replaces the earlier value at its first position, through Put.
      o->Put(name, v);
      SkipSpace();
      if (FPos >= FText.size()) return false;
      if (FText[FPos] == ',') {
        ++FPos;
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == '}') break;  // trailing comma
        continue;
      }
      if (FText[FPos] == '}') break;
      return false;
    }
    ++FPos;
    Out = o;
    return true;
  }

  bool Array(IJsonValue& Out, int Depth) {
    ++FPos;
    IJsonValue a = JsonArray();
    SkipSpace();
    // An empty array holds only space or comments; [,] fails because a comma is not a value.
    if (FPos < FText.size() && FText[FPos] == ']') {
      ++FPos;
      Out = a;
      return true;
    }
    for (;;) {
      IJsonValue v;
      if (!Value(v, Depth + 1)) return false;
      a->Append(v);
      SkipSpace();
      if (FPos >= FText.size()) return false;
      if (FText[FPos] == ',') {
        ++FPos;
        SkipSpace();
        // One trailing comma is allowed before the bracket, as in objects: [1,2,] gives two
        // elements.
        if (FPos < FText.size() && FText[FPos] == ']') break;
        continue;
      }
      if (FText[FPos] == ']') break;
      return false;
    }
    ++FPos;
    Out = a;
    return true;
  }

  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

bool ParseJson(std::string_view Text, IJsonValue& Out) {
  TJsonReader r(Text);
  IJsonValue v;
  // Out is assigned only on success, so a failed parse keeps the caller's value.
  if (!r.Value(v, 0)) return false;
  Out = std::move(v);
  return true;
}

}  // namespace brivell
