#pragma once
// UTF-8 <-> UTF-16 for the database layer, which talks to SQLite through its UTF-16 API.
//
// Linux file names are bytes and need not be valid UTF-8. So that such a path survives a
// round trip through the database, a byte that is not part of a valid UTF-8 sequence becomes
// the lone surrogate U+DC80..U+DCFF and turns back into the same byte on the way out. Any
// other lone surrogate reads back as U+FFFD.

#include <string>
#include <string_view>

namespace brivell {

std::u16string Utf8ToUtf16(std::string_view Text);
std::string Utf16ToUtf8(std::u16string_view Text);

}  // namespace brivell
