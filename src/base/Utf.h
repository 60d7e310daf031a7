#pragma once
// The one conversion between UTF-8 and UTF-16 / UTF-32 text.
//
// Linux file names are bytes and need not be valid UTF-8. So that such a name survives a
// round trip through UTF-16 (the database, the 7-Zip library's wide strings), a byte that is
// not part of a valid UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF and turns back
// into the same byte on the way out. Valid UTF-8 is never decoded to those code points (a
// surrogate encoded in UTF-8 is itself invalid), so the escape cannot be confused with text.
// Any other lone surrogate, and any value above U+10FFFF, reads back as U+FFFD.
//
// Every function is pure and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brivell {

// The replacement character for text that has no UTF-8 form.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at Text[Pos] and advances Pos past it. A byte that does not start a
// complete, shortest-form UTF-8 sequence of a scalar value gives 0xDC00 + byte (U+DC80..
// U+DCFF) and advances Pos by one. Pos must be below Text.size().
inline char32_t DecodeUtf8(std::string_view Text, size_t& Pos) {
  const auto b0 = static_cast<uint8_t>(Text[Pos]);
  if (b0 < 0x80) {
    ++Pos;
    return b0;
  }
  size_t len = 0;
  uint32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0)
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  bool ok = len > 0 && len <= Text.size() - Pos;
  for (size_t k = 1; ok && k < len; ++k) {
    const auto b = static_cast<uint8_t>(Text[Pos + k]);
    if ((b & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
    ++Pos;
    return 0xDC00u + b0;
  }
  Pos += len;
  return cp;
}

// Appends the UTF-8 form of Cp. U+DC80..U+DCFF append the raw byte they stand for; other
// surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& Out, char32_t Cp);

// UTF-8 to UTF-16 (supplementary characters as surrogate pairs), escaping stray bytes.
std::u16string Utf8ToUtf16(std::string_view Text);
// UTF-16 to UTF-8: pairs joined, U+DC80..U+DCFF back to their bytes, other lone surrogates
// as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// UTF-8 to UTF-32 (one unit per code point), escaping stray bytes.
std::u32string Utf8ToUtf32(std::string_view Text);
// UTF-32 to UTF-8 by AppendUtf8.
std::string Utf32ToUtf8(std::u32string_view Text);

}  // namespace brivell
