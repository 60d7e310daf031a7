// Fuzz target: the ".lnk" shell-link parser. A target it returns is at most 260 characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "base/Errors.h"
#include "sources/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  try {
    const std::string target = ParseShellLink(std::span<const uint8_t>(Data, Size), "/links/");
    if (target.empty()) std::abort();  // "no usable target" must raise instead
  } catch (const EBrivellError&) {
  }
  return 0;
}
