#pragma once
// "%s" formatting of user-visible texts ("Error when loading file %s").

#include <initializer_list>
#include <string>
#include <string_view>

namespace brivell {

// Replaces each "%s" of Format, left to right, with the next of Args. A "%s" beyond the
// arguments stays as it is, and an argument is never searched for "%s" itself, so a path
// holding "%s" is copied verbatim. Other "%" sequences are kept. Pure; any thread.
std::string FormatText(std::string_view Format, std::initializer_list<std::string_view> Args);

inline std::string FormatText(std::string_view Format, std::string_view Arg) {
  return FormatText(Format, {Arg});
}

}  // namespace brivell
