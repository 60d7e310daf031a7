#pragma once
// Shortcut resolution: ".lnk" files (the Windows shell-link format) read by our own parser.
// Pure file reading; any thread may call it.

#include <cstdint>
#include <span>
#include <string>

namespace brivell {

// Path unchanged when its lower-cased extension is not ".lnk"; otherwise the shortcut's
// target. Raises EBrivellError when the file cannot be read or holds no usable target.
std::string ResolveShortcut(const std::string& Path);

// The target stored in shell-link bytes: the link information's local base path plus its
// common suffix (the Unicode forms when present), else the relative path joined to
// LinkFolder ("/"-terminated). At most 260 characters, trailing controls and spaces
// removed. Raises EBrivellError on damaged or truncated data.
std::string ParseShellLink(std::span<const uint8_t> Data, const std::string& LinkFolder);

}  // namespace brivell
