/*
 * Table-driven tests pin down how config JSON values convert to text, integers and booleans, how
 * they serialize, how the lenient reader accepts or rejects text, and which C++ types the
 * marshaller fills from each value kind. Each table row runs under SCOPED_TRACE with its name, so
 * a failing row is identified. The reader is also fed deterministic pseudo-random text to show it
 * returns rather than crashing.
 */
#include "config/JsonValue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <locale>

#include "config/JsonMarshaller.h"

namespace brivell {
namespace {

// Each row gives one value and what AsString, AsInteger and AsBoolean must return; an absent value
// (nullptr) and JSON null behave alike, giving empty text, 0 and false.
TEST(JsonValue, ConversionTable) {
  struct Case {
    const char* name;
    IJsonValue value;
    const char* text;
    int64_t integer;
    bool boolean;
  };
  // Doubles and currency round half to even: 0.5 gives 0, 1.5 and 2.5 both give 2, -2.5 gives -2,
  // and 1e300 saturates at the int64_t maximum. Currency counts ten-thousandths, so 12500 reads as
  // 1.25 and 25000 as 2.5, rounding to 2. A string becomes an integer only when it is all digits
  // with an optional sign, so "12a", " 1" and "+-5" give 0, and any non-empty string, even
  // "false", is true.
  const Case cases[] = {
      {"absent", nullptr, "", 0, false},
      {"null", JsonNull(), "", 0, false},
      {"true", JsonBool(true), "true", 1, true},
      {"false", JsonBool(false), "false", 0, false},
      {"negative integer", JsonInt(-42), "-42", -42, true},
      {"zero", JsonInt(0), "0", 0, false},
      {"half", JsonDouble(0.5), "0.5", 0, true},
      {"one and a half", JsonDouble(1.5), "1.5", 2, true},
      {"two and a half", JsonDouble(2.5), "2.5", 2, true},
      {"minus two and a half", JsonDouble(-2.5), "-2.5", -2, true},
      {"huge double", JsonDouble(1e300), "1e+300", std::numeric_limits<int64_t>::max(), true},
      {"currency", JsonCurrency({12500}), "1.25", 1, true},
      {"currency half to even", JsonCurrency({25000}), "2.5", 2, true},
      {"negative currency", JsonCurrency({-5}), "-0.0005", 0, true},
      {"digits", JsonString("123"), "123", 123, true},
      {"signed digits", JsonString("-7"), "-7", -7, true},
      {"digits then text", JsonString("12a"), "12a", 0, true},
      {"spaces", JsonString(" 1"), " 1", 0, true},
      {"plus then minus", JsonString("+-5"), "+-5", 0, true},
      {"empty string", JsonString(""), "", 0, false},
      {"word false is a non-empty string", JsonString("false"), "false", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(c.value), c.text);
    EXPECT_EQ(AsInteger(c.value), c.integer);
    EXPECT_EQ(AsBoolean(c.value), c.boolean);
  }
}

// Numbers must be written with a point even when the global C++ locale or the C library's
// LC_NUMERIC uses a comma.
TEST(JsonValue, DoubleTextUsesAPointWhateverTheLocale) {
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // A classic locale whose only change is a comma decimal point; locale::global returns the
  // previous locale so it can be put back below.
  std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  EXPECT_EQ(JsonDouble(0.5)->AsString(), "0.5");
  EXPECT_EQ(JsonArrayOf({0.25})->AsJson(), "[0.25]");
  std::locale::global(saved);
  // The C library's own decimal separator, where such a locale is installed.
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  // This half runs only where one of these locales is installed; otherwise setlocale returns null
  // and the check is skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(JsonDouble(0.5)->AsString(), "0.5");
    EXPECT_EQ(JsonCurrency({5000})->AsString(), "0.5");
    std::setlocale(LC_NUMERIC, old.c_str());
  }
}

TEST(JsonValue, ObjectsAndArrays) {
  // JsonObjectOf takes alternating keys and values; nullptr and JsonNull both store a null member,
  // and a plain "x" becomes a string.
  IJsonValue o = JsonObjectOf({"a", 1, "b", nullptr, "c", JsonNull(), "s", "x"});
  o->Put("a", JsonInt(2));  // replaces
  // Put on an existing key replaces it, so a, b, c and s still make four members.
  EXPECT_EQ(o->Count(), 4u);
  EXPECT_EQ(o->GetInteger("a"), 2);
  // A null member reads as 0, like a missing key; on a missing key the getters give empty text,
  // false and a null pointer.
  EXPECT_EQ(o->GetInteger("b"), 0);
  EXPECT_EQ(o->GetInteger("c"), 0);
  EXPECT_EQ(o->GetString("missing"), "");
  EXPECT_FALSE(o->GetBoolean("missing"));
  EXPECT_EQ(o->Get("missing"), nullptr);
  // Serialization keeps members in the order given and writes null members as null.
  EXPECT_EQ(o->AsJson(), R"({"a":2,"b":null,"c":null,"s":"x"})");
  // An odd number of items, or a key that is not a string, throws invalid_argument.
  EXPECT_THROW(JsonObjectOf({"a"}), std::invalid_argument);
  EXPECT_THROW(JsonObjectOf({1, 2}), std::invalid_argument);

  // Plain C++ values are wrapped by type: 1 << 40 stays an integer, a char becomes a one-letter
  // string, TCurrency a currency and nullptr null.
  IJsonValue a = JsonArrayOf(
      {1, int64_t{1} << 40, true, 'c', std::string("s"), 2.5, TCurrency{10000}, o, nullptr});
  const TJsonKind kinds[] = {TJsonKind::stInt,      TJsonKind::stInt,    TJsonKind::stBoolean,
                             TJsonKind::stString,   TJsonKind::stString, TJsonKind::stDouble,
                             TJsonKind::stCurrency, TJsonKind::stObject, TJsonKind::stNull};
  ASSERT_EQ(a->Count(), std::size(kinds));
  for (size_t i = 0; i < a->Count(); ++i) EXPECT_EQ(KindOf(a->At(i)), kinds[i]) << i;
  EXPECT_EQ(a->At(6), a->Elements()[6]);
  EXPECT_EQ(a->At(3)->AsString(), "c");
  EXPECT_EQ(a->At(7), o);  // a JSON value is taken as it is
  // At checks bounds: index 9 is one past the nine elements.
  EXPECT_THROW(a->At(9), std::out_of_range);
  // Put is an object operation; on an array it throws logic_error.
  EXPECT_THROW(a->Put("x", nullptr), std::logic_error);
  EXPECT_EQ(JsonString("q\"\\\n\x01")->AsJson(), R"("q\"\\\n\u0001")");
}

// Each row is an input, whether parsing succeeds, and the resulting kind and text. The reader
// takes one value and ignores what follows it, so "  false trailing", "-3.5e1x" and "[...] rest"
// succeed, yet "truex" fails. An integer too large for int64_t becomes a double. Objects may use
// bare or single-quoted keys, trailing commas and block comments.
TEST(JsonValue, LenientReader) {
  struct Case {
    const char* text;
    bool ok;
    TJsonKind kind;
    const char* asText;
  };
  const Case cases[] = {
      {"true", true, TJsonKind::stBoolean, "true"},
      {"  false trailing", true, TJsonKind::stBoolean, "false"},
      {"12", true, TJsonKind::stInt, "12"},
      {"-3.5e1x", true, TJsonKind::stDouble, "-35"},
      {"99999999999999999999", true, TJsonKind::stDouble, "1e+20"},
      {"null", true, TJsonKind::stNull, ""},
      {"\"a\\u00e9\\ud834\\udd1e\"", true, TJsonKind::stString, "a\xc3\xa9\xf0\x9d\x84\x9e"},
      {"\"\\udc80 \\ud800\"", true, TJsonKind::stString, "\x80 \xef\xbf\xbd"},
      {"'single'", true, TJsonKind::stString, "single"},
      {"{a: 1, 'b': [1, 2,], /* c */ \"c\": {}}", true, TJsonKind::stObject,
       R"({"a":1,"b":[1,2],"c":{}})"},
      {"[1, [2, [3]]] rest", true, TJsonKind::stArray, "[1,[2,[3]]]"},
      {"", false, TJsonKind::stNull, ""},
      {"yes", false, TJsonKind::stNull, ""},
      {"truex", false, TJsonKind::stNull, ""},
      {"\"open", false, TJsonKind::stNull, ""},
      {"[1, 2", false, TJsonKind::stNull, ""},
      {"{\"a\" 1}", false, TJsonKind::stNull, ""},
      {"-", false, TJsonKind::stNull, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IJsonValue v;
    ASSERT_EQ(ParseJson(c.text, v), c.ok);
    // Failed rows check only the return value; v is not inspected.
    if (!c.ok) continue;
    EXPECT_EQ(KindOf(v), c.kind);
    EXPECT_EQ(AsString(v), c.asText);
  }
  // Deep nesting fails instead of exhausting the stack.
  IJsonValue v;
  // Nesting depth is limited: 100000 open brackets are rejected, while 200 balanced levels still
  // parse.
  EXPECT_FALSE(ParseJson(std::string(100000, '['), v));
  EXPECT_TRUE(ParseJson(std::string(200, '[') + std::string(200, ']'), v));
}

// Hand-edited option values reach the reader: arbitrary text must parse or fail, never crash
// or loop (the sanitizer build checks the memory side).
TEST(JsonValue, ReaderSurvivesArbitraryText) {
  // The alphabet mixes JSON punctuation, keyword letters, comment characters, a control byte and a
  // byte above 0x7F.
  const std::string alphabet = "{}[]\"'\\:,.-+eE0123456789tfnrul/* \n\x01\xff";
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run tries the same 20000 texts;
  // uint32_t arithmetic wraps modulo 2^32.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    size_t len = next() % 40;
    // Shifting away the low 8 bits avoids the short cycles that the low bits of a
    // power-of-two-modulus generator have.
    for (size_t i = 0; i < len; ++i) text += alphabet[(next() >> 8) % alphabet.size()];
    IJsonValue v;
    if (ParseJson(text, v)) {
      // Success must come with a value that can also be serialized.
      ASSERT_NE(v, nullptr) << text;
      (void)v->AsJson();
    }
  }
}

// Each row's ok field is a bit mask of the FromJson targets that accept the value: 15 means all
// four, 13 all but the byte, 9 only boolean and string, 8 only string, 0 none. Integers outside
// 0..255 fail the byte and 2^31 fails int32_t, yet every integer converts to true; doubles,
// currency, null and absent only become text. "255", "true" and "7 apples" convert to every type,
// while "0.5", quoted text and other words only become text.
TEST(JsonMarshaller, AcceptAndFailTable) {
  TJsonMarshaller m;
  struct Case {
    const char* name;
    IJsonValue value;
    int ok;  // bit 0 Boolean, bit 1 Byte, bit 2 Integer, bit 3 string
    bool b;
    int byte;
    int32_t integer;
    const char* text;
  };
  const Case cases[] = {
      {"boolean true", JsonBool(true), 15, true, 1, 1, "true"},
      {"integer 12", JsonInt(12), 15, true, 12, 12, "12"},
      {"integer 256", JsonInt(256), 13, true, 0, 256, "256"},
      {"integer -1", JsonInt(-1), 13, true, 0, -1, "-1"},
      {"integer 2^31", JsonInt(2147483648LL), 9, true, 0, 0, "2147483648"},
      {"double 1.0", JsonDouble(1.0), 8, false, 0, 0, "1"},
      {"currency", JsonCurrency({10000}), 8, false, 0, 0, "1"},
      {"null", JsonNull(), 8, false, 0, 0, ""},
      {"absent", nullptr, 8, false, 0, 0, ""},
      {"string 255", JsonString("255"), 15, true, 255, 255, "255"},
      {"string true", JsonString("true"), 15, true, 1, 1, "true"},
      {"string quoted", JsonString("\"true\""), 8, false, 0, 0, "\"true\""},
      {"string 0.5", JsonString("0.5"), 8, false, 0, 0, "0.5"},
      {"string with trailing text", JsonString("7 apples"), 15, true, 7, 7, "7 apples"},
      {"string word", JsonString("hello"), 8, false, 0, 0, "hello"},
      {"string null", JsonString("null"), 8, false, 0, 0, "null"},
      {"string array", JsonString("[1]"), 8, false, 0, 0, "[1]"},
      {"object", JsonObject(), 0, false, 0, 0, ""},
      {"array", JsonArray(), 0, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool b = false;
    uint8_t byte = 0;
    int32_t integer = 0;
    std::string text;
    ASSERT_EQ(m.FromJson(c.value, b), (c.ok & 1) != 0);
    if (c.ok & 1) {
      EXPECT_EQ(b, c.b);
    }
    ASSERT_EQ(m.FromJson(c.value, byte), (c.ok & 2) != 0);
    if (c.ok & 2) {
      EXPECT_EQ(byte, c.byte);
    }
    ASSERT_EQ(m.FromJson(c.value, integer), (c.ok & 4) != 0);
    if (c.ok & 4) {
      EXPECT_EQ(integer, c.integer);
    }
    ASSERT_EQ(m.FromJson(c.value, text), (c.ok & 8) != 0);
    if (c.ok & 8) {
      EXPECT_EQ(text, c.text);
    }
  }
  // ToJson maps each C++ type to a fixed kind: bool to boolean, uint8_t and int32_t to integer,
  // std::string to string.
  EXPECT_EQ(KindOf(m.ToJson(true)), TJsonKind::stBoolean);
  EXPECT_EQ(KindOf(m.ToJson(uint8_t{3})), TJsonKind::stInt);
  EXPECT_EQ(KindOf(m.ToJson(int32_t{-3})), TJsonKind::stInt);
  EXPECT_EQ(KindOf(m.ToJson(std::string("s"))), TJsonKind::stString);
}

}  // namespace
}  // namespace brivell
