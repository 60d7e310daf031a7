#include "brivellutils/Bitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "brivellutils/Errors.h"
#include "brivellutils/Frames.h"

namespace brivell {
namespace {

TEST(Bitmap32, NewSizeIsOpaqueBlackSameSizeKeepsPixels) {
  TBitmap32 b(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), 0xFF000000u);
  b.SetPixel(1, 1, 0x12345678);
  b.SetSize(3, 2);
  EXPECT_EQ(b.Pixel(1, 1), 0x12345678u);
  b.SetSize(2, 3);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF000000u);
}

TEST(Bitmap32, RejectsNegativeAndAbsurdSizes) {
  TBitmap32 b;
  EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphic);
  EXPECT_THROW(b.SetSize(100000, 100000), EInvalidGraphic);
  EXPECT_NO_THROW(b.SetSize(0, 7));
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap32, DrawModesAndClipping) {
  struct Case {
    const char* name;
    TDrawMode mode;
    TColor32 src;
    TColor32 expected;
  };
  const Case cases[] = {
      {"opaque copies alpha too", TDrawMode::dmOpaque, 0x00112233, 0x00112233},
      {"blend transparent keeps dst", TDrawMode::dmBlend, 0x00FFFFFF, 0xFF000080},
      {"blend opaque replaces", TDrawMode::dmBlend, 0xFF102030, 0xFF102030},
      {"blend half", TDrawMode::dmBlend, 0x80FF0000, 0xFF800040},
      {"key skips outer colour", TDrawMode::dmTransparent, 0x00000000, 0xFF000080},
      {"key draws other colours", TDrawMode::dmTransparent, 0x00000001, 0x00000001},
  };
  for (const auto& c : cases) {
    TBitmap32 dst(4, 4);
    dst.Clear(0xFF000080);
    TBitmap32 src(3, 3);
    src.Clear(c.src);
    src.DrawMode = c.mode;
    src.DrawTo(dst, 2, -1);  // only the 2 x 2 lower-left part lands
    EXPECT_EQ(dst.Pixel(2, 0), c.expected) << c.name;
    EXPECT_EQ(dst.Pixel(3, 1), c.expected) << c.name;
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF000080u) << c.name;
    EXPECT_EQ(dst.Pixel(2, 2), 0xFF000080u) << c.name;
  }
}

TEST(Bitmap32, StretchedDrawKeepsConstantImagesConstant) {
  const std::shared_ptr<const IResampler> resamplers[] = {std::make_shared<TNearestResampler>(),
                                                          std::make_shared<TDraftResampler>()};
  for (const auto& r : resamplers) {
    for (auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{40, 3}}) {
      TBitmap32 src(13, 9);
      src.Clear(0xFF406080);
      src.Resampler = r;
      TBitmap32 dst(w, h);
      src.DrawTo(dst, dst.BoundsRect());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst.Pixel(x, y), 0xFF406080u);
    }
  }
}

TEST(Bitmap32, DraftAveragesWhenShrinking) {
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, 0xFF000000);
  src.SetPixel(1, 0, 0xFFFEFEFE);
  src.Resampler = std::make_shared<TDraftResampler>();
  TBitmap32 dst(1, 1);
  src.DrawTo(dst, dst.BoundsRect());
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF7F7F7Fu);
}

// The draft box average against a plain per-pixel reference: every destination pixel is the
// rounded mean of the source block under it, for shrinking on both axes, on one axis only,
// a part of the source, and a clipped destination, both for strong reductions and for those
// whose blocks are at most 2 x 2 pixels.
TEST(Bitmap32, DraftMatchesThePlainBoxAverage) {
  struct TCase {
    const char* name;
    int sw, sh;
    TRect srcRect, dstRect, clip;
  };
  const TCase cases[] = {
      {"2000x3000 to 720x1080",
       2000,
       3000,
       {0, 0, 2000, 3000},
       {0, 0, 720, 1080},
       {0, 0, 720, 1080}},
      {"odd ratios", 101, 77, {0, 0, 101, 77}, {0, 0, 13, 11}, {0, 0, 13, 11}},
      {"wider, shorter", 40, 90, {0, 0, 40, 90}, {0, 0, 55, 20}, {0, 0, 55, 20}},
      {"part of the source", 64, 64, {5, 7, 50, 60}, {0, 0, 20, 17}, {0, 0, 20, 17}},
      {"clipped destination", 64, 48, {0, 0, 64, 48}, {-3, -2, 27, 19}, {2, 1, 20, 15}},
      {"to one pixel", 300, 200, {0, 0, 300, 200}, {0, 0, 1, 1}, {0, 0, 1, 1}},
      // Blocks of at most 2 x 2 pixels take the paired path.
      {"a little smaller", 200, 300, {0, 0, 200, 300}, {0, 0, 192, 288}, {0, 0, 192, 288}},
      {"just over half", 199, 101, {0, 0, 199, 101}, {0, 0, 100, 51}, {0, 0, 100, 51}},
      {"exactly half", 64, 32, {0, 0, 64, 32}, {0, 0, 32, 16}, {0, 0, 32, 16}},
      {"wider, a little shorter", 40, 30, {0, 0, 40, 30}, {0, 0, 55, 20}, {0, 0, 55, 20}},
      {"paired, part and odd clip", 90, 70, {3, 4, 80, 61}, {-1, 2, 60, 50}, {1, 3, 26, 40}},
      // Sums past 2^31 take the 64-bit path.
      {"nine million pixels to two", 3000, 3000, {0, 0, 3000, 3000}, {0, 0, 2, 1}, {0, 0, 2, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 src(c.sw, c.sh);
    uint32_t seed = 12345;
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) src.SetPixel(x, y, seed = seed * 1664525u + 1013904223u);
    TBitmap32 dst(c.dstRect.Right + 5, c.dstRect.Bottom + 5);
    dst.Clear(0xFF123456);
    TDraftResampler().Resample(dst, c.dstRect, c.clip, src, c.srcRect);
    const int sw = c.srcRect.Width(), sh = c.srcRect.Height();
    const int dw = c.dstRect.Width(), dh = c.dstRect.Height();
    for (int y = 0; y < dst.Height(); ++y) {
      for (int x = 0; x < dst.Width(); ++x) {
        if (x < c.clip.Left || x >= c.clip.Right || y < c.clip.Top || y >= c.clip.Bottom) {
          ASSERT_EQ(dst.Pixel(x, y), 0xFF123456u) << x << "," << y << " outside the clip";
          continue;
        }
        const int64_t dx = x - c.dstRect.Left, dy = y - c.dstRect.Top;
        int x0 = int(dx * sw / dw), x1 = int((dx + 1) * sw / dw);
        int y0 = int(dy * sh / dh), y1 = int((dy + 1) * sh / dh);
        x1 = std::max(x1, x0 + 1);
        y1 = std::max(y1, y0 + 1);
        uint64_t sum[4] = {};
        for (int yy = y0; yy < y1; ++yy)
          for (int xx = x0; xx < x1; ++xx) {
            const TColor32 p = src.Pixel(c.srcRect.Left + xx, c.srcRect.Top + yy);
            for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
          }
        const float inv = (1.0f / float(x1 - x0)) * (1.0f / float(y1 - y0));
        TColor32 expected = 0;
        for (int k = 0; k < 4; ++k) expected |= TColor32(float(sum[k]) * inv + 0.5f) << (8 * k);
        ASSERT_EQ(dst.Pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

// A page-sized block freed by one bitmap serves the next bitmap of about that size (no fresh
// memory from the system per page), and a reused block never shows the old pixels.
TEST(Bitmap32, LargeBlocksAreReusedAndCleared) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "blocks are not kept under AddressSanitizer";
#endif
  const TColor32* first = nullptr;
  {
    TBitmap32 page(2000, 3000);
    page.Clear(0xFFABCDEF);
    first = page.Bits();
  }
  TBitmap32 next(1990, 3010);
  EXPECT_EQ(next.Bits(), first);
  for (int32_t y = 0; y < next.Height(); y += 97)
    for (int32_t x = 0; x < next.Width(); x += 89) ASSERT_EQ(next.Pixel(x, y), clBlack32);
  // Much smaller or larger bitmaps take memory of their own size.
  TBitmap32 small(1000, 1000), large(4000, 6000);
  EXPECT_NE(small.Bits(), first);
  EXPECT_NE(large.Bits(), first);
}

TEST(Frames, QuarterTurns) {
  // 3 x 2 source:  A B C
  //                D E F
  TBitmap32Frames frames;
  auto& f = frames.Add();
  f.SetSize(3, 2);
  f.FDelay = 40;
  const TColor32 A = 1, B = 2, C = 3, D = 4, E = 5, F = 6;
  TColor32 v[] = {A, B, C, D, E, F};
  for (int i = 0; i < 6; ++i) f.SetPixel(i % 3, i / 3, v[i]);

  frames.Rotate90();  // clockwise: D A / E B / F C
  ASSERT_EQ(frames[0].Width(), 2);
  ASSERT_EQ(frames[0].Height(), 3);
  EXPECT_EQ(frames[0].Pixel(0, 0), D);
  EXPECT_EQ(frames[0].Pixel(1, 0), A);
  EXPECT_EQ(frames[0].Pixel(1, 2), C);
  EXPECT_EQ(frames[0].FDelay, 40u);

  frames.Rotate270();  // back
  EXPECT_EQ(frames[0].Pixel(0, 0), A);
  EXPECT_EQ(frames[0].Pixel(2, 1), F);

  frames.Rotate180();  // F E D / C B A
  EXPECT_EQ(frames[0].Pixel(0, 0), F);
  EXPECT_EQ(frames[0].Pixel(2, 1), A);
}

}  // namespace
}  // namespace brivell
