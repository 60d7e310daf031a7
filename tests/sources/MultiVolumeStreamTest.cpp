/*
 * Checks that a stream opened on one numbered volume of a split set reads on through the later
 * volumes in natural name order. It also checks that reading past the last volume returns what was
 * read along with a failing result, and that seeks follow the listed rules. The fixture writes
 * three volumes plus an unrelated earlier file into a temporary folder, and each test builds a
 * fresh stream on one volume name. In the expectations, 0 is the success result and 1 the failure
 * result.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sources/MultiVolumeStream.h"

namespace brivell {
namespace {

// Volumes: set.7z.001 = "abcd", set.7z.002 = "efghij", set.7z.010 = "kl"; an earlier file
// "aaa.txt" sorts before the first volume and is never read.
struct TVolumes : ::testing::Test {
  testing::TTempDir Dir;
  void SetUp() override {
    testing::WriteFile(Dir / "aaa.txt", "zzz");
    testing::WriteFile(Dir / "set.7z.001", "abcd");
    testing::WriteFile(Dir / "set.7z.002", "efghij");
    testing::WriteFile(Dir / "set.7z.010", "kl");
  }
  // Sizes the buffer to Count and then trims it to the count Read reports, so a short read yields
  // only the bytes received while Result carries Read's own code.
  std::string ReadAll(TMultiVolumeStream& s, uint32_t Count, int& Result) {
    std::string out(Count, '\0');
    uint32_t got = 0;
    Result = s.Read(out.data(), Count, &got);
    out.resize(got);
    return out;
  }
};

TEST_F(TVolumes, ReadsAcrossVolumesInNaturalOrder) {
  TMultiVolumeStream s(Dir / "set.7z.001", false);
  int result = -1;
  EXPECT_EQ(ReadAll(s, 3, result), "abc");
  EXPECT_EQ(result, 0);
  // The three bytes all came from set.7z.001, so only one volume is counted so far.
  EXPECT_EQ(s.VolumeCount(), 1);
  // Nine bytes cross both boundaries: "d" ends volume 001, "efghij" is 002 and "kl" is 010, so 1 +
  // 6 + 2 = 9, with 010 following 002 by number.
  EXPECT_EQ(ReadAll(s, 9, result), "defghijkl");
  EXPECT_EQ(result, 0);
  // Once the set is exhausted, a read gets nothing and result 1.
  EXPECT_EQ(ReadAll(s, 5, result), "");
  EXPECT_EQ(result, 1);
}

TEST_F(TVolumes, ReadPastTheLastVolumeFailsWithWhatWasRead) {
  // Opening on the second volume starts there, so only 6 + 2 = 8 of the 20 requested bytes exist;
  // they are still returned with result 1.
  TMultiVolumeStream s(Dir / "set.7z.002", false);
  int result = -1;
  EXPECT_EQ(ReadAll(s, 20, result), "efghijkl");
  EXPECT_EQ(result, 1);
}

TEST_F(TVolumes, SeekRules) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int64_t, TSeekOrigin>> Seeks;
    int Result;
    uint64_t Position;
    std::string Next2;  // the next two bytes read after the seeks ("" when failed)
  };
  using O = TSeekOrigin;
  // Total size is 4 + 6 + 2 = 12, so offset 11 is the last byte "l" and 13 fails; in the soEnd
  // case the reported 4 is 6 - 2 inside the six-byte second volume, and the read gives its last
  // two bytes "ij".
  const TCase cases[] = {
      {"start inside first", {{2, O::soBeginning}}, 0, 2, "cd"},
      {"start at a volume end stays in it", {{4, O::soBeginning}}, 0, 4, "ef"},
      {"start in the third volume", {{11, O::soBeginning}}, 0, 11, "l"},
      {"start past everything", {{13, O::soBeginning}}, 1, 0, ""},
      {"current forward across", {{1, O::soBeginning}, {5, O::soCurrent}}, 0, 6, "gh"},
      {"current negative refused", {{5, O::soBeginning}, {-1, O::soCurrent}}, 1, 0, ""},
      {"end of the current volume only", {{5, O::soBeginning}, {-2, O::soEnd}}, 0, 4, "ij"},
  };
  for (const auto& c : cases) {
    TMultiVolumeStream s(Dir / "set.7z.001", false);
    int result = 0;
    uint64_t pos = 0;
    // Each seek overwrites result and pos, so only the last seek of a case is checked.
    for (const auto& [offset, origin] : c.Seeks) result = s.Seek(offset, origin, &pos);
    EXPECT_EQ(result, c.Result) << c.Name;
    if (c.Result == 0) {
      EXPECT_EQ(pos, c.Position) << c.Name;
      int r = 0;
      // The read count is Next2's length, so the "l" case reads a single byte.
      EXPECT_EQ(ReadAll(s, uint32_t(c.Next2.size()), r), c.Next2) << c.Name;
    }
  }
}

TEST(MultiVolumeStreamTest, MissingFirstVolumeRaises) {
  // The constructor throws EStreamError when the named first volume cannot be opened.
  EXPECT_THROW(TMultiVolumeStream("/nonexistent/x.7z", false), EStreamError);
}

}  // namespace
}  // namespace brivell
