// Fuzz target: the ".mo" catalogue reader, mapped and read into a buffer, with lookups of
// fixed message ids and of ids taken from the input itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "gettext/MoFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const std::string path = fuzz::WriteScratchFile("default.mo", Data, Size);
  const std::string_view tail(reinterpret_cast<const char*>(Data) + (Size > 16 ? Size - 16 : 0),
                              Size > 16 ? 16 : Size);
  for (const bool mapped : {true, false}) {
    try {
      TMoFile mo(path, 0, 0, mapped);
      std::string translation;
      for (const std::string_view id : {std::string_view(""), std::string_view("Open"),
                                        std::string_view("Error when loading file %s"), tail})
        (void)mo.GetText(id, translation);
    } catch (const EBrivellError&) {
    }
  }
  return 0;
}
