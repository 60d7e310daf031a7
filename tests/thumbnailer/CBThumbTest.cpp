// The thumbnail object's operations and the fitting rule, called in process.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "ThumbTestSupport.h"
#include "brivellutils/ImageDecode.h"
#include "brivellutils/PixelOps.h"
#include "sources/sevenzip/SevenZip.h"
#include "thumbnailer/CBThumb.h"
#include "thumbnailer/ThumbExtract.h"

namespace brivell::thumb::test {
namespace {

// The ratio is the smaller of MaxW/W and MaxH/H in float, and both sides are floored. For {50,80}
// the ratio is min(5.12, 3.2) = 3.2, giving 160x256. For {1,16384} the ratio is 0.015625, so the
// width floors to 0 and the result is {0,0}.
TEST(FittedSize, SinglePrecisionRatioAndFlooredSides) {
  struct TCase {
    const char* Name;
    TImageSize Full;
    int32_t MaxW, MaxH;
    TImageSize Expected;
  };
  const TCase cases[] = {
      {"small tall page enlarged", {50, 80}, 256, 256, {160, 256}},
      {"small wide page enlarged", {80, 50}, 256, 256, {256, 160}},
      {"large page reduced", {1200, 1800}, 256, 256, {170, 256}},
      // 256 / 3000 in single precision lies just below the true ratio: 255.99... floors to 255.
      {"large page, single ratio floors below the box", {2000, 3000}, 256, 256, {170, 255}},
      {"one pixel past the box", {100, 257}, 256, 256, {99, 255}},
      {"box narrower than tall", {100, 100}, 100, 50, {50, 50}},
      {"exact fit", {256, 128}, 256, 256, {256, 128}},
      {"a side would vanish", {1, 16384}, 256, 256, {0, 0}},
      {"empty page", {0, 0}, 256, 256, {0, 0}},
      {"empty box", {50, 80}, 0, 256, {0, 0}},
  };
  for (const TCase& c : cases) EXPECT_EQ(FittedSize(c.Full, c.MaxW, c.MaxH), c.Expected) << c.Name;
}

// The ratio comes from the full size {2000,3000}, giving 170x255. The reduced 100x150 alone would
// give 170x256.
TEST(ScaleToFit, ReducedDecodeScaledToTheFullPagesSize) {
  TBitmap32 reduced(100, 150);
  reduced.Clear(0xFF336699u);
  ASSERT_TRUE(ScaleToFit(reduced, 256, 256, {2000, 3000}));
  EXPECT_EQ(reduced.Width(), 170);
  EXPECT_EQ(reduced.Height(), 255);
  // A constant page stays constant through the draft resampler.
  for (int32_t y = 0; y < reduced.Height(); ++y)
    for (int32_t x = 0; x < reduced.Width(); ++x) ASSERT_EQ(reduced.Pixel(x, y), 0xFF336699u);
}

// Fails on an empty bitmap and when the fitted size collapses to zero, and then leaves the strip
// empty.
TEST(ScaleToFit, NothingToScaleFails) {
  TBitmap32 empty;
  EXPECT_FALSE(ScaleToFit(empty, 256, 256));
  TBitmap32 strip(1, 16384);
  EXPECT_FALSE(ScaleToFit(strip, 256, 256));
  EXPECT_TRUE(strip.Empty());
}

// Content signatures decide first. cbt, tar, arj and lzh go by name whatever they hold, and
// unknown content falls back to the extension, with case ignored ("a.ZIP").
TEST(ChooseThumbHandler, MagicBytesWinOverTheExtension) {
  using K = TThumbHandlerKind;
  using sevenzip::ClassIdOfFormat;
  struct TCase {
    const char* Name;
    const char* File;
    std::string Bytes;  // empty: the file is not created
    K Kind;
    int Format;  // 7-Zip format code for hkSevenZip
  };
  const TCase cases[] = {
      {"cbt by name whatever it holds", "a.cbt", "PK\3\4", K::hkSevenZip, 4},
      {"tar by name", "a.tar", "xxxx", K::hkSevenZip, 4},
      {"arj by name", "a.arj", "Rar!", K::hkSevenZip, 6},
      {"lzh by name", "a.lzh", "PK\3\4", K::hkSevenZip, 7},
      {"cbz holding RAR", "a.cbz", "Rar!\x1a\x07", K::hkRar, 0},
      {"cbr holding zip", "a.cbr", "PK\3\4", K::hkSevenZip, 2},
      {"cabinet", "a.cbz", "MSCF", K::hkSevenZip, 5},
      {"7z", "a.cbr", std::string("7z\xbc\xaf", 4), K::hkSevenZip, 3},
      {"unknown text named cbr", "a.cbr", "text", K::hkRar, 0},
      {"unknown text named zip", "a.ZIP", "text", K::hkSevenZip, 2},
      {"unknown text named cb7", "a.cb7", "text", K::hkNone, 0},
      {"zip named txt", "a.txt", "PK", K::hkSevenZip, 2},
      {"missing file", "missing.cbz", "", K::hkNone, 0},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    const std::string path = dir / c.File;
    // Clears any earlier file at this path, so an empty Bytes really means the file is absent.
    std::remove(path.c_str());
    if (!c.Bytes.empty()) WriteFile(path, c.Bytes);
    const TThumbHandler h = ChooseThumbHandler(path);
    EXPECT_EQ(h.Kind, c.Kind) << c.Name;
    if (c.Kind == K::hkSevenZip) {
      EXPECT_TRUE(h.ClassId == ClassIdOfFormat(c.Format)) << c.Name;
    }
  }
}

// The page is a 40x60 bitmap, grey 0x64 on the left and 0x96 on the right, zipped by running the
// external 7z command, which must be on the PATH. FBook is declared after FDir, so FDir already
// exists when FBook is built.
class CBThumbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A grey page of two narrow levels: automatic levels stretches it, the thumbnail keeps it.
    TBitmap32 page(40, 60);
    page.Clear(0xFF646464u);
    page.FillRect({20, 0, 40, 60}, 0xFF969696u);
    std::vector<uint8_t> png;
    EncodeImage(page, TImageType::itPng, png);
    WriteFile(FDir / "stage/1.png", png);
    ASSERT_TRUE(Shell(FDir / "stage", "7z a -tzip " + Quote(FBook) + " 1.png"));
  }

  TTempDir FDir;
  std::string FBook = FDir / "book.cbz";
};

// Priority is always reset to 0 and CACHE|REFRESH are ORed into any flags given. ASYNC answers
// E_PENDING, a null size keeps kDefaultThumbSize, and a file error answers E_FAIL without storing
// the size.
TEST_F(CBThumbTest, GetLocationAnswersByFlagsAndLock) {
  struct TCase {
    const char* Name;
    bool Locked;
    bool GiveFlags;
    uint32_t Flags;
    const TSize* Size;
    HRESULT Result;
    uint32_t FlagsAfter;
    TSize SizeAfter;
  };
  static constexpr TSize k64{64, 64};
  const TCase cases[] = {
      {"synchronous with a size", false, true, 0, &k64, S_OK, IEIFLAG_CACHE | IEIFLAG_REFRESH, k64},
      {"asynchronous", false, true, IEIFLAG_ASYNC, &k64, E_PENDING,
       IEIFLAG_ASYNC | IEIFLAG_CACHE | IEIFLAG_REFRESH, k64},
      {"no size given", false, true, 0, nullptr, S_OK, IEIFLAG_CACHE | IEIFLAG_REFRESH,
       kDefaultThumbSize},
      {"no flags given", false, false, 0, &k64, S_OK, 0, k64},
      {"locked file", true, true, IEIFLAG_ASYNC, &k64, E_FAIL,
       IEIFLAG_ASYNC | IEIFLAG_CACHE | IEIFLAG_REFRESH, kDefaultThumbSize},
  };
  for (const TCase& c : cases) {
    int lockFd = -1;
    if (c.Locked) {
      lockFd = ::open(FBook.c_str(), O_RDONLY | O_CLOEXEC);
      // The exclusive flock is held only across Initialize, so the error recorded there must
      // persist after the lock is dropped.
      ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    }
    TCBThumb thumb;
    ASSERT_EQ(thumb.Initialize(FBook, 0), S_OK);
    if (lockFd >= 0) ::close(lockFd);
    EXPECT_EQ(thumb.FileError(), c.Locked) << c.Name;
    int32_t priority = 7;
    uint32_t flags = c.Flags;
    EXPECT_EQ(thumb.GetLocation(&priority, c.Size, 32, c.GiveFlags ? &flags : nullptr), c.Result)
        << c.Name;
    EXPECT_EQ(priority, 0) << c.Name;
    if (c.GiveFlags) {
      EXPECT_EQ(flags, c.FlagsAfter) << c.Name;
    }
    EXPECT_EQ(thumb.Size(), c.SizeAfter) << c.Name;
  }
}

// Load still returns S_OK, but every later call reports the file error: E_FAIL, S_FALSE with an
// empty bitmap, or 1.
TEST_F(CBThumbTest, MissingFileCountsAsLocked) {
  TCBThumb thumb;
  EXPECT_EQ(thumb.Load(FDir / "gone.cbz", 0), S_OK);
  EXPECT_TRUE(thumb.FileError());
  EXPECT_EQ(thumb.GetLocation(nullptr, nullptr, 32, nullptr), E_FAIL);
  TBitmap32 bitmap;
  TThumbAlpha alpha = TThumbAlpha::WTSAT_UNKNOWN;
  EXPECT_EQ(thumb.GetThumbnail(256, bitmap, alpha), S_FALSE);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(thumb.Extract(bitmap), 1);
  timespec t{};
  EXPECT_EQ(thumb.GetDateStamp(t), 1);
}

// GetLocation stores 20x30, so both paths fit into it. The modern bitmap keeps the original greys,
// while the legacy one matches ApplyAutoLevels(modern, false) pixel for pixel.
TEST_F(CBThumbTest, OnlyTheLegacyExtractionAppliesAutomaticLevels) {
  TCBThumb thumb;
  ASSERT_EQ(thumb.Initialize(FBook, 0), S_OK);
  const TSize size{20, 30};
  uint32_t flags = 0;
  ASSERT_EQ(thumb.GetLocation(nullptr, &size, 32, &flags), S_OK);

  TBitmap32 legacy, modern;
  ASSERT_EQ(thumb.Extract(legacy), S_OK);
  TThumbAlpha alpha = TThumbAlpha::WTSAT_UNKNOWN;
  ASSERT_EQ(thumb.GetThumbnail(30, modern, alpha), S_OK);
  EXPECT_EQ(alpha, TThumbAlpha::WTSAT_RGB);
  EXPECT_EQ(legacy.Width(), 20);
  EXPECT_EQ(legacy.Height(), 30);
  EXPECT_EQ(modern.Width(), 20);
  EXPECT_EQ(modern.Height(), 30);

  EXPECT_EQ(modern.Pixel(2, 15), 0xFF646464u);
  EXPECT_EQ(modern.Pixel(17, 15), 0xFF969696u);
  TBitmap32 levelled(modern);
  ApplyAutoLevels(levelled, false);
  EXPECT_NE(levelled.Pixel(2, 15), modern.Pixel(2, 15));
  for (int32_t y = 0; y < legacy.Height(); ++y)
    for (int32_t x = 0; x < legacy.Width(); ++x)
      ASSERT_EQ(legacy.Pixel(x, y), levelled.Pixel(x, y));
}

TEST_F(CBThumbTest, DateStampIsTheLastWriteTime) {
  const timespec times[2] = {{1000, 0}, {1700000000, 123456789}};
  // Access time 1000 and modification time 1700000000.123456789. The stamp must match the
  // modification time, nanoseconds included.
  ASSERT_EQ(::utimensat(AT_FDCWD, FBook.c_str(), times, 0), 0);
  TCBThumb thumb;
  thumb.Initialize(FBook, 0);
  timespec t{};
  ASSERT_EQ(thumb.GetDateStamp(t), S_OK);
  EXPECT_EQ(t.tv_sec, 1700000000);
  EXPECT_EQ(t.tv_nsec, 123456789);
}

// All five persistence calls return E_NOTIMPL, even on a thumbnail never initialized.
TEST(CBThumb, PersistenceCallsAreNotImplemented) {
  TCBThumb thumb;
  for (HRESULT r : {thumb.GetClassID(), thumb.IsDirty(), thumb.Save(), thumb.SaveCompleted(),
                    thumb.GetCurFile()})
    EXPECT_EQ(r, E_NOTIMPL);
}

}  // namespace
}  // namespace brivell::thumb::test
