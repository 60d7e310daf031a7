// Fuzz target: the lenient JSON reader. Whatever it accepts must print as JSON text that it
// reads back, and printing and reading must then agree (the database layer passes values
// as that text).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/JsonValue.h"

namespace {

std::string Print(const brivell::IJsonValue& Value) {
  return Value ? Value->AsJson() : std::string("null");
}

// Reads back JSON text that the value model printed itself; it must always be readable.
brivell::IJsonValue ReadBack(const std::string& Printed) {
  brivell::IJsonValue value;
  if (!brivell::ParseJson(Printed, value)) {
    std::fprintf(stderr, "printed JSON does not read back: %s\n", Printed.c_str());
    std::abort();
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  IJsonValue value;
  if (!ParseJson(text, value)) return 0;
  // The first print may change a number's kind (a double 2.0 prints as "2" and reads back
  // as an integer, -0.0 as 0); from then on printing and reading must agree exactly.
  const std::string once = Print(ReadBack(Print(value)));
  const std::string twice = Print(ReadBack(once));
  if (once != twice) {
    std::fprintf(stderr, "JSON changed on a round trip:\n%s\n%s\n", once.c_str(), twice.c_str());
    std::abort();
  }
  return 0;
}
