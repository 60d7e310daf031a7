#include "brivellutils/Bitmap32.h"

#include <gtest/gtest.h>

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
