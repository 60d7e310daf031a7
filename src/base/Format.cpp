/*
 * Implements FormatText as one left-to-right scan of Format, splicing in arguments.
 */
#include "base/Format.h"

namespace brivell {

std::string FormatText(std::string_view Format, std::initializer_list<std::string_view> Args) {
  std::string out;
  out.reserve(Format.size() + 32);
  auto next = Args.begin();
  size_t i = 0;
  while (i < Format.size()) {
    const size_t at = Format.find("%s", i);
    if (at == std::string_view::npos || next == Args.end()) {
      out.append(Format.substr(i));
      break;
    }
    out.append(Format.substr(i, at - i));
    out.append(*next++);
    // Searching resumes in Format after the placeholder, never inside the argument; "%s of %s"
    // with {"3"} gives "3 of %s".
    i = at + 2;
  }
  return out;
}

}  // namespace brivell
