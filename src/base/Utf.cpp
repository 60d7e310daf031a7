/*
 * Converts between UTF-8, UTF-16 and UTF-32 strings. Every UTF-8 output goes through AppendUtf8,
 * and every non-ASCII UTF-8 read through DecodeUtf8. AppendUtf8 writes code points 0xDC80–0xDCFF
 * as the single raw bytes 0x80–0xFF, and other invalid code points as kReplacementChar.
 */
#include "base/Utf.h"

namespace brivell {

void AppendUtf8(std::string& Out, char32_t Cp) {
  if (Cp >= 0xDC80 && Cp <= 0xDCFF) {
    // 0xDCE9 becomes the byte 0xE9.
    Out += static_cast<char>(Cp - 0xDC00);  // an escaped raw byte
    return;
  }
  // Other surrogates and values above 0x10FFFF cannot be encoded, so they become kReplacementChar.
  if ((Cp >= 0xD800 && Cp < 0xE000) || Cp > 0x10FFFF) Cp = kReplacementChar;
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    // U+00E9 gives 0xC3 0xA9.
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view Text) {
  std::u16string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    const auto b = static_cast<uint8_t>(Text[i]);
    if (b < 0x80) {  // the common case, one unit a byte
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // The loop relies on DecodeUtf8 moving i past the sequence it read.
    char32_t cp = DecodeUtf8(Text, i);
    if (cp >= 0x10000) {
      // Split into a surrogate pair: U+1F600 gives 0xF600, then 0xD800 + 0x3D and 0xDC00 + 0x200,
      // that is 0xD83D 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  const size_t n = Text.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = Text[i];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    // Only a high surrogate directly followed by a low one is combined. A lone surrogate goes to
    // AppendUtf8 unchanged, which turns 0xDC80–0xDCFF into raw bytes and any other into
    // kReplacementChar.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00u);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u32string Utf8ToUtf32(std::string_view Text) {
  std::u32string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) out += DecodeUtf8(Text, i);
  return out;
}

std::string Utf32ToUtf8(std::u32string_view Text) {
  std::string out;
  out.reserve(Text.size());
  // Invalid code points get the same replacements as in AppendUtf8.
  for (const char32_t cp : Text) AppendUtf8(out, cp);
  return out;
}

}  // namespace brivell
