// The one UTF-8 / UTF-16 / UTF-32 conversion, above all on input that is not valid text.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf.h"

namespace brivell {
namespace {

// One row of the conversion table: Utf16 is the expected result for Utf8.
struct TUtf8Case {
  const char* Name;
  std::string Utf8;
  std::u16string Utf16;
  std::string Back;  // Utf16ToUtf8(Utf8ToUtf16(Utf8)): equal to Utf8 except where noted
};

// Each byte that is not part of a valid sequence becomes U+DC00 plus the byte (0xE9 becomes
// U+DCE9). That way overlongs, encoded surrogates, values above U+10FFFF and bytes F8..FF all come
// back byte for byte. A zero byte is ordinary text.
TEST(Utf, Utf8ToUtf16AndBack) {
  const TUtf8Case cases[] = {
      {"empty", "", u"", ""},
      {"ascii", "Book 12.cbz", u"Book 12.cbz", "Book 12.cbz"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"highest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"Latin-1 byte", "caf\xE9.cbz", u"caf\xDCE9.cbz", "caf\xE9.cbz"},
      {"stray continuation", "a\x80z", u"a\xDC80z", "a\x80z"},
      {"truncated at the end", "a\xE2\x82", u"a\xDCE2\xDC82", "a\xE2\x82"},
      {"lead followed by ascii", "\xC3(", u"\xDCC3(", "\xC3("},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF", "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF", "\xE0\x80\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", "\xF4\x90\x80\x80"},
      {"bytes F8..FF", "\xF8\xFF", u"\xDCF8\xDCFF", "\xF8\xFF"},
      {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3),
       std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf8ToUtf16(c.Utf8), c.Utf16);
    EXPECT_EQ(Utf16ToUtf8(c.Utf16), c.Back);
    // The same rules through UTF-32.
    EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(c.Utf8)), c.Back);
  }
}

// From UTF-16, only a high surrogate followed by a low one forms a scalar. U+DC80..U+DCFF turn
// back into the single bytes 0x80..0xFF, and every other lone surrogate becomes U+FFFD (EF BF BD).
TEST(Utf, LoneSurrogatesFromUtf16) {
  struct TCase {
    const char* Name;
    std::u16string Utf16;
    std::string Utf8;
  } cases[] = {
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"lone high at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
      {"lone high before ascii", u"\xD83Dz", "\xEF\xBF\xBDz"},
      {"lone low outside the byte escapes", u"\xDC00\xDD00\xDFFF",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"byte escapes", u"\xDC80\xDCFF", "\x80\xFF"},
      {"escape below the byte range", u"\xDC7F", "\xEF\xBF\xBD"},
      {"two highs", u"\xD800\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf16ToUtf8(c.Utf16), c.Utf8);
  }
}

// Values above U+10FFFF and surrogates become U+FFFD, except the byte escapes: U+DC80 gives byte
// 0x80.
TEST(Utf, CodePointsOutsideUnicodeFromUtf32) {
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0x110000, 0xFFFFFFFF}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0xDC80}), "\x80");
}

// pos moves past what was decoded. The euro sign takes all three of its bytes. The truncated E2 82
// yields one escape per byte, so the '!' after them is still read as itself.
TEST(Utf, DecodeUtf8StepsOverEachByteOfBadInput) {
  const std::string text = "\xE2\x82\xAC\xE2\x82!";
  size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(text, pos), U'\u20AC');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(DecodeUtf8(text, pos), char32_t(0xDCE2));
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(DecodeUtf8(text, pos), char32_t(0xDC82));
  EXPECT_EQ(DecodeUtf8(text, pos), U'!');
  EXPECT_EQ(pos, text.size());
}

// Every byte string of up to two bytes survives the round trip through UTF-16.
TEST(Utf, EveryShortByteStringRoundTrips) {
  // All 65,536 two-byte strings, zero bytes included. ASSERT_EQ ends the test at the first failing
  // pair.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const std::string s{char(a), char(b)};
      ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s) << a << " " << b;
    }
}

}  // namespace
}  // namespace brivell
