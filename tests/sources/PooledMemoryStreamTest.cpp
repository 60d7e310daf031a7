/*
 * Checks TPooledMemoryStream, a stream kept in blocks whose size is given to the constructor. The
 * tests check that the block count follows the size and that invalid reads and writes are refused.
 * They also check that seeking is never clamped and that a write past the end grows the stream.
 * Further tests round-trip data through files at several block sizes, show that sizes of 2^31 and
 * above throw, and show that positions near the int64 limit neither wrap nor change the size.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>

#include "TestSupport.h"
#include "sources/PooledMemoryStream.h"

namespace brivell {
namespace {

TEST(PooledMemoryStreamTest, BlocksFollowSize) {
  TPooledMemoryStream s(4);
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(s.Write(data, 10), 10);
  // Ten bytes in four-byte blocks need ceil(10 / 4) = 3 blocks.
  EXPECT_EQ(s.BlockCount(), 3u);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 10);
  // Shrinking to 4 frees all but one block and pulls the position back from 10 to 4.
  s.SetSize(4);
  EXPECT_EQ(s.BlockCount(), 1u);
  EXPECT_EQ(s.Position(), 4);
  s.Seek(2, TSeekOrigin::soBeginning);
  uint8_t out[5] = {};
  // From position 2 in a four-byte stream, only 2 bytes remain, so a five-byte read returns 2.
  EXPECT_EQ(s.Read(out, 5), 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
}

TEST(PooledMemoryStreamTest, RefusedReadsAndWrites) {
  struct TCase {
    const char* Name;
    int64_t Position;
    int64_t Count;
  };
  // The last case starts at -5 and ends at 0, so no byte would land at or after 0; every case must
  // leave Write and Read returning 0 and the size at 0.
  const TCase cases[] = {
      {"negative position", -1, 4},
      {"negative count", 0, -1},
      {"ends at or before 0", -5, 5},
  };
  for (const auto& c : cases) {
    TPooledMemoryStream s(4);
    uint8_t buf[8] = {};
    // Seek accepts negative positions, so the refusal must come from Write and Read themselves.
    s.Seek(c.Position, TSeekOrigin::soBeginning);
    EXPECT_EQ(s.Write(buf, c.Count), 0) << c.Name;
    EXPECT_EQ(s.Read(buf, c.Count), 0) << c.Name;
    EXPECT_EQ(s.Size(), 0) << c.Name;
  }
}

TEST(PooledMemoryStreamTest, SeekIsNotClamped) {
  TPooledMemoryStream s(8);
  s.SetSize(5);
  // soEnd gives 5 + 3 = 8, then soCurrent gives 8 - 20 = -12; neither result is clamped to the
  // stream.
  EXPECT_EQ(s.Seek(3, TSeekOrigin::soEnd), 8);
  EXPECT_EQ(s.Seek(-20, TSeekOrigin::soCurrent), -12);
  // Writing past the end grows the stream.
  s.Seek(12, TSeekOrigin::soBeginning);
  const uint8_t b = 7;
  EXPECT_EQ(s.Write(&b, 1), 1);
  EXPECT_EQ(s.Size(), 13);
}

TEST(PooledMemoryStreamTest, RoundTripsThroughStreamsAndFiles) {
  std::vector<uint8_t> data(100'003);
  std::mt19937 rng(7);
  for (auto& v : data) v = uint8_t(rng());
  // The block sizes are 1, 7 (which divides neither 999 nor the data size), two powers of two, and
  // 200000, which is larger than the whole data so the stream fits in one block.
  for (int32_t page : {1, 7, 4096, 65536, 200'000}) {
    TPooledMemoryStream s(page);
    // Unaligned writes in pieces.
    for (size_t at = 0; at < data.size(); at += 999)
      s.Write(data.data() + at, int64_t(std::min<size_t>(999, data.size() - at)));
    testing::TTempDir dir;
    s.SaveToFile(dir / "out.bin");
    EXPECT_EQ(testing::ReadFile(dir / "out.bin"), data) << page;
    TPooledMemoryStream back(page);
    back.LoadFromFile(dir / "out.bin");
    std::vector<uint8_t> read(data.size());
    back.Seek(0, TSeekOrigin::soBeginning);
    // The read asks for 10 bytes more than are stored and must return exactly the stored size.
    EXPECT_EQ(back.Read(read.data(), int64_t(read.size()) + 10), int64_t(data.size())) << page;
    EXPECT_EQ(read, data) << page;
  }
}

TEST(PooledMemoryStreamTest, SizeBeyond32BitsIsRefused) {
  TPooledMemoryStream s(4096);
  // A size of 2^31 is refused; a two-byte write at 2^31 - 1 would end at 2^31 + 1 and also throws,
  // and BlockCount 0 shows the failed write allocated nothing.
  EXPECT_THROW(s.SetSize(int64_t{1} << 31), EStreamError);
  s.Seek((int64_t{1} << 31) - 1, TSeekOrigin::soBeginning);
  const uint8_t b[2] = {};
  EXPECT_THROW(s.Write(b, 2), EStreamError);
  EXPECT_EQ(s.BlockCount(), 0u);
}

TEST(PooledMemoryStreamTest, PositionsNearTheInt64LimitDoNotOverflow) {
  // A position far past the end plus a count must not wrap around: a write there is too
  // large, a read there finds nothing.
  struct TCase {
    const char* Name;
    int64_t Position;
    int64_t Count;
    int64_t Read;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Position plus count would overflow int64 in the first two cases; in the third case the read
  // from 1 gets bytes 1..3 of the four-byte stream, so it returns 3.
  const TCase cases[] = {
      {"at the limit", kMax, 1, 0},
      {"just below the limit", kMax - 1, 8, 0},
      {"huge count", 1, kMax, 3},
  };
  for (const auto& c : cases) {
    TPooledMemoryStream s(16);
    s.SetSize(4);
    uint8_t buf[8] = {};
    s.Seek(c.Position, TSeekOrigin::soBeginning);
    EXPECT_THROW(s.Write(buf, c.Count), EStreamError) << c.Name;
    s.Seek(c.Position, TSeekOrigin::soBeginning);
    EXPECT_EQ(s.Read(buf, c.Count), c.Read) << c.Name;
    // A failed write must leave the size at 4.
    EXPECT_EQ(s.Size(), 4) << c.Name;
  }
  TPooledMemoryStream s(16);
  s.Seek(kMax, TSeekOrigin::soBeginning);
  // A seek one past kMax stays at kMax instead of wrapping, and soEnd with int64 min on an empty
  // stream returns min.
  EXPECT_EQ(s.Seek(1, TSeekOrigin::soCurrent), kMax);
  EXPECT_EQ(s.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soEnd),
            std::numeric_limits<int64_t>::min());
}

}  // namespace
}  // namespace brivell
