/*
 * Checks ParseShellLink and ResolveShortcut against shell-link files that MakeLink builds byte by
 * byte in memory. MakeLink lays out the header, an optional ID list, the link information with
 * ANSI and optional Unicode path strings, and counted string data, and sets the flag bits to
 * match. The Targets cases cover the paths a link can yield: a local base plus suffix, the Unicode
 * form taking precedence, and a relative path joined to the link's folder. The other tests cut or
 * corrupt a good link, and every such link must raise EBrivellError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "base/Errors.h"
#include "sources/ShellLink.h"

namespace brivell {
namespace {

using TBytes = std::vector<uint8_t>;

// Bytes go low byte first, so Put32(b, 0x4C) appends 4C 00 00 00; Put32 writes the low half and
// then the high half.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Each UTF-16 code unit becomes two little-endian bytes. Counted strings in the string data pass
// Terminate false, because their length is written before them.
void PutWide(TBytes& b, const std::u16string& s, bool Terminate) {
  for (char16_t c : s) Put16(b, c);
  if (Terminate) Put16(b, 0);
}

// Tests fill this by brace order: IdList, LocalBase, LocalBaseWide, Suffix, Relative, Name.
struct TLinkFields {
  bool IdList = false;
  std::string LocalBase;         // ANSI form in the link information
  std::u16string LocalBaseWide;  // Unicode form (header size 0x24)
  std::string Suffix;
  std::u16string Relative;  // string data (Unicode)
  std::u16string Name;      // string data before the relative path
};

// A shell-link file as the shell writes it: header, optional ID list, link information,
// string data.
TBytes MakeLink(const TLinkFields& s) {
  TBytes b;
  Put32(b, 0x4C);
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), clsid, clsid + 16);
  // Each non-empty field turns on its flag: 0x01 ID list, 0x02 link information, 0x04 name, 0x08
  // relative path.
  uint32_t flags = 0x80;  // Unicode strings
  if (s.IdList) flags |= 0x01;
  if (!s.LocalBase.empty() || !s.LocalBaseWide.empty()) flags |= 0x02;
  if (!s.Name.empty()) flags |= 0x04;
  if (!s.Relative.empty()) flags |= 0x08;
  Put32(b, flags);
  // Zero-pads the rest of the header so the ID list starts at 0x4C, the size written in the first
  // word.
  b.resize(0x4C, 0);
  if (s.IdList) {
    // A 16-bit size of 6 followed by six bytes, so the parser must step over exactly 8 bytes to
    // reach the link information.
    Put16(b, 6);
    b.insert(b.end(), {4, 0, 0xAA, 0xBB, 0, 0});
  }
  if (flags & 0x02) {
    const bool wide = !s.LocalBaseWide.empty();
    // Seven header words make 0x1C. The two Unicode offsets add 8, giving 0x24.
    const uint32_t header = wide ? 0x24 : 0x1C;
    TBytes strings;
    // Offsets count from the start of the link information. With LocalBase "/books/" (7 bytes plus
    // NUL) and a 0x1C header, the base is at 0x1C and the suffix at 0x24.
    const uint32_t baseOff = header + 0;
    strings.insert(strings.end(), s.LocalBase.begin(), s.LocalBase.end());
    strings.push_back(0);
    const uint32_t suffixOff = header + uint32_t(strings.size());
    strings.insert(strings.end(), s.Suffix.begin(), s.Suffix.end());
    strings.push_back(0);
    uint32_t baseWideOff = 0, suffixWideOff = 0;
    if (wide) {
      baseWideOff = header + uint32_t(strings.size());
      PutWide(strings, s.LocalBaseWide, true);
      suffixWideOff = header + uint32_t(strings.size());
      // The suffix is widened one char at a time, which gives the right code units only for ASCII
      // text.
      PutWide(strings, std::u16string(s.Suffix.begin(), s.Suffix.end()), true);
    }
    TBytes info;
    // The first word is the total size of the link information: header plus strings.
    Put32(info, header + uint32_t(strings.size()));
    Put32(info, header);
    Put32(info, 1);  // volume id and local base path
    Put32(info, 0);  // volume id offset (not read)
    Put32(info, baseOff);
    Put32(info, 0);
    Put32(info, suffixOff);
    if (wide) {
      Put32(info, baseWideOff);
      Put32(info, suffixWideOff);
    }
    info.insert(info.end(), strings.begin(), strings.end());
    b.insert(b.end(), info.begin(), info.end());
  }
  // Name is written before Relative, in the same order as their flag bits.
  if (!s.Name.empty()) {
    Put16(b, uint32_t(s.Name.size()));
    PutWide(b, s.Name, false);
  }
  if (!s.Relative.empty()) {
    Put16(b, uint32_t(s.Relative.size()));
    PutWide(b, s.Relative, false);
  }
  return b;
}

// "/links/" is passed as the link's own folder. Backslashes in the relative path come out as
// slashes joined to that folder, and the Unicode base is returned as UTF-8 (ü becomes C3 BC).
TEST(ShellLinkTest, Targets) {
  struct TCase {
    const char* Name;
    TLinkFields Fields;
    std::string Expected;
  };
  const TCase cases[] = {
      {"ansi local path", {true, "/books/", {}, "vol1.cbz"}, "/books/vol1.cbz"},
      {"unicode local path wins",
       {false, "/bad/", u"/b\u00FCcher/", "x.cbz"},
       "/b\xC3\xBC"
       "cher/x.cbz"},
      {"relative path beside the link",
       {false, "", {}, "", u"..\\comics\\a.cbr", u"A comic"},
       "/links/../comics/a.cbr"},
      {"trailing spaces and controls removed", {false, "/books/a.cbz  \t", {}, ""}, "/books/a.cbz"},
  };
  // Each case names itself in the failure message so a broken case can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(ParseShellLink(MakeLink(c.Fields), "/links/"), c.Expected) << c.Name;
}

// Every byte sequence here must throw rather than return a partial path.
TEST(ShellLinkTest, DamagedLinksRaise) {
  const TBytes good = MakeLink({true, "/books/", {}, "vol1.cbz"});
  struct TCase {
    const char* Name;
    TBytes Bytes;
  };
  std::vector<TCase> cases = {
      {"empty", {}},
      {"not a link", TBytes(100, 'x')},
      {"no target at all", MakeLink({})},
  };
  // The cuts land inside the header, at its end, four bytes into the 8-byte ID list, and three
  // bytes before the end of the suffix string.
  for (size_t cut : {size_t(10), size_t(0x4C), size_t(0x4C + 4), good.size() - 3}) {
    cases.push_back({"truncated", TBytes(good.begin(), good.begin() + std::ptrdiff_t(cut))});
  }
  TBytes hugeOffset = good;
  // 0x4C + 8 skips the header and ID list, and +16 reaches the fifth word, the local base offset.
  // Its low two bytes change from 0x1C 00 to FF FF, giving offset 0xFFFF.
  hugeOffset[0x4C + 8 + 16] = 0xFF;  // local base path offset far outside
  hugeOffset[0x4C + 8 + 17] = 0xFF;
  cases.push_back({"offset outside the link information", hugeOffset});
  for (const auto& c : cases)
    EXPECT_THROW(ParseShellLink(c.Bytes, "/links/"), EBrivellError) << c.Name;
}

// The extension test ignores case, since "book.LNK" resolves. plain.cbz is never written yet comes
// back unchanged, so a name that is not a link is not opened.
TEST(ShellLinkTest, ResolveShortcutFiles) {
  testing::TTempDir dir;
  testing::WriteFile(dir / "book.LNK", MakeLink({false, dir.Path(), {}, "book.cbz"}));
  EXPECT_EQ(ResolveShortcut(dir / "book.LNK"), dir / "book.cbz");
  EXPECT_EQ(ResolveShortcut(dir / "plain.cbz"), dir / "plain.cbz");
  EXPECT_THROW(ResolveShortcut(dir / "missing.lnk"), EBrivellError);
  // The text overload takes a std::string built from a char pointer, so it stops at the first NUL
  // and the file holds the single byte 'L'.
  testing::WriteFile(dir / "short.lnk", "L\0\0");
  EXPECT_THROW(ResolveShortcut(dir / "short.lnk"), EBrivellError);
}

}  // namespace
}  // namespace brivell
