// Fuzz target: the lenient JSON reader. Whatever it accepts must print as JSON text that it
// reads back to the same value (the settings store stores values that way).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/JsonValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  IJsonValue value;
  if (!ParseJson(text, value)) return 0;
  const std::string printed = value ? value->AsJson() : std::string("null");
  IJsonValue again;
  if (!ParseJson(printed, again)) {
    std::fprintf(stderr, "printed JSON does not read back: %s\n", printed.c_str());
    std::abort();
  }
  const std::string reprinted = again ? again->AsJson() : std::string("null");
  if (reprinted != printed) {
    std::fprintf(stderr, "JSON changed on a round trip:\n%s\n%s\n", printed.c_str(), reprinted.c_str());
    std::abort();
  }
  return 0;
}
