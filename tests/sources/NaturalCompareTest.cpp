/*
 * Checks NaturalCompare against a table of name pairs under two flags: one keeps or drops
 * extensions, the other switches to alphabetic code-unit order. Every pair is tried in both
 * orders, so the comparison must be antisymmetric. Further tests cover embedded NUL bytes and
 * TLogicalStringList, which sorts added names with the same comparison and finds a name's index.
 */
#include <gtest/gtest.h>

#include "sources/NaturalCompare.h"

namespace brivell {
namespace {

// Only the sign of a comparison is specified, so results are folded to -1, 0 or 1; for example,
// Sign(-7) is 0 - 1 = -1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

struct TCompareCase {
  const char* Name;
  const char* A;
  const char* B;
  bool WithExt;
  bool Alphabetic;
  int Expected;  // sign of NaturalCompare(A, B)
};

// Going by these rows, a space sorts after digits ("a 1" > "a1"), leading zeros do not change a
// number's value, digit runs past a length limit stop comparing by value and tie, and a
// supplementary character in alphabetic mode compares by its UTF-16 surrogates, which lie below
// U+E000.
const TCompareCase kCases[] = {
    {"numbers by value", "a2", "a10", true, false, -1},
    {"page2 before page10", "page2.jpg", "page10.jpg", false, false, -1},
    {"space is not a digit, digits first", "a 1", "a1", true, false, 1},
    {"case ignored", "A1", "a1", true, false, 0},
    {"leading zeros equal", "x007", "x7", true, false, 0},
    {"extensions ignored", "page1.jpg", "page1.png", false, false, 0},
    {"extensions kept", "page1.jpg", "page1.png", true, false, -1},
    {"alphabetic a10 before a2", "a10", "a2", true, true, -1},
    {"alphabetic case-sensitive", "B", "a", true, true, -1},
    {"alphabetic prefix first", "ab", "abc", true, true, -1},
    {"prefix first", "page", "page1", true, false, -1},
    {"ten digits below limit compare by value", "1234567890", "1234567891", true, false, -1},
    {"ten digits over limit compare equal", "9999999990", "9999999991", true, false, 0},
    {"accent just above base letter", "e", "\xC3\xA9", true, false, -1},
    {"accent below next letter", "\xC3\xA9", "f", true, false, -1},
    {"punctuation below letters", "_a", "aa", true, false, -1},
    {"dot in folder is not an extension", "v1.0/page", "v1.0/page", false, false, 0},
    {"folder dot kept when file has none", "dir.x/b", "dir.y/a", false, false, -1},
    {"units above 255 by code", "\xE4\xB8\x80", "\xE4\xBA\x8C", true, false, -1},
    {"latin below units above 255", "z", "\xC4\x80", true, false, -1},
    {"supplementary by UTF-16 units (surrogates below U+E000)", "\xF0\x9F\x98\x80", "\xEE\x80\x80",
     true, true, -1},
    {"invalid UTF-8 byte has a fixed place", "a\xFF", "a\xFE", true, false, 1},
    {"empty strings equal", "", "", true, false, 0},
    {"empty before anything", "", "a", true, false, -1},
    {"subfolder name sorts with files", "ch2/p1", "ch10/p1", true, false, -1},
};

TEST(NaturalCompareTest, Table) {
  for (const auto& c : kCases) {
    // The swapped call must give the negated sign, so equal pairs must also be equal when
    // reversed.
    EXPECT_EQ(Sign(NaturalCompare(c.A, c.B, c.WithExt, c.Alphabetic)), c.Expected) << c.Name;
    EXPECT_EQ(Sign(NaturalCompare(c.B, c.A, c.WithExt, c.Alphabetic)), -c.Expected)
        << c.Name << " (swapped)";
  }
}

TEST(NaturalCompareTest, NulBytesAreUnitsNotTerminators) {
  // The explicit length 3 keeps the NUL inside each string, so the comparison must go past it to
  // reach 'b' versus 'c'.
  const std::string a("a\0b", 3), b("a\0c", 3);
  EXPECT_LT(NaturalCompare(a, b, true, false), 0);
  EXPECT_LT(NaturalCompare(a, b, true, true), 0);
}

TEST(LogicalStringListTest, SortsNaturallyAndFinds) {
  // The second constructor flag turns on alphabetic order, as the next test shows; here it is off,
  // so the order is natural and ignores case.
  TLogicalStringList list(true, false);
  for (const char* s : {"vol10.cbz", "vol2.cbz", "Vol1.cbz", "notes.txt"}) list.Add(s);
  list.Sort();
  // Ignoring case puts "Vol1" between "notes" and "vol2", and the values 2 < 10 order the last two
  // names.
  EXPECT_EQ(list.Items(),
            (std::vector<std::string>{"notes.txt", "Vol1.cbz", "vol2.cbz", "vol10.cbz"}));
  // k starts at 99 to show that Find always writes it: a hit gives 2, and the miss "vol3.cbz"
  // gives 3, the slot between vol2 and vol10 where it would go.
  size_t k = 99;
  EXPECT_TRUE(list.Find("vol2.cbz", k));
  EXPECT_EQ(k, 2u);
  EXPECT_FALSE(list.Find("vol3.cbz", k));
  EXPECT_EQ(k, 3u);
}

TEST(LogicalStringListTest, AlphabeticFlagSortsByCodeUnits) {
  TLogicalStringList list(true, true);
  for (const char* s : {"a2", "a10", "B"}) list.Add(s);
  list.Sort();
  // In code-unit order, uppercase "B" precedes lowercase, and "a10" precedes "a2" because '1' <
  // '2'.
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"B", "a10", "a2"}));
}

}  // namespace
}  // namespace brivell
