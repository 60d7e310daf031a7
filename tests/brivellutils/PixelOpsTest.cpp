#include "brivellutils/PixelOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "brivellutils/Errors.h"

namespace brivell {
namespace {

TColor32 Grey(int g, uint32_t alpha = 0xFF) {
  return alpha << 24 | uint32_t(g) * 0x010101u;
}

// A one-row bitmap holding Count(level) grey pixels of each luminance level.
TBitmap32 HistogramBitmap(const std::function<int(int)>& Count) {
  std::vector<TColor32> px;
  for (int l = 0; l < 256; ++l)
    for (int k = 0; k < Count(l); ++k) px.push_back(Grey(l, 0xFE));  // not opaque black
  TBitmap32 b(int32_t(px.size()), 1);
  std::copy(px.begin(), px.end(), b.Bits());
  return b;
}

TEST(AutoLevels, FindsBlackAndWhitePoints) {
  struct Case {
    const char* name;
    std::function<int(int)> count;
    int black, white;
  };
  const Case cases[] = {
      // A smoothed histogram rising steeply from level 0: the third consecutive rise is the
      // one from entry 2 to entry 3. Flooring in the in-place smoothing keeps the plateau one
      // below the unsmoothed entry 255, so the peak is 255 and white lands on 256 - 2.
      {"steep rise", [](int l) { return std::min(l, 10) * 1000; }, 2, 254},
      // Nothing below 70 rises: black point 70.
      {"dark end flat", [](int l) { return l == 150 ? 50 : 0; }, 70, 255},
      // Paper peak at 240, above 256 - K = 186: white is where the scan down from the peak
      // finds three non-rising steps.
      {"paper above floor",
       [](int l) { return std::max(0, 3000 - 100 * std::abs(l - 240)) + (l < 200 ? 1000 : 0); }, 70,
       206},
      // Paper peak at 241, at or below 256 - K = 248: white is 248.
      {"paper below floor",
       [](int l) { return l >= 236 && l <= 244 ? 4000 : (l >= 10 && l < 236 ? 200 : 0); }, 8, 248},
  };
  for (const auto& c : cases) {
    const TAutoLevels lv = FindAutoLevels(HistogramBitmap(c.count));
    EXPECT_EQ(lv.BlackPoint, c.black) << c.name;
    EXPECT_EQ(lv.WhitePoint, c.white) << c.name;
    EXPECT_TRUE(lv.Changes) << c.name;
  }
}

TEST(AutoLevels, StretchesAndMakesOpaque) {
  TBitmap32 b = HistogramBitmap([](int l) { return l == 150 ? 50 : 0; });
  b.SetPixel(0, 0, 0x10969696);  // translucent level 150
  ApplyAutoLevels(b, false);
  // Black point 70, white point 255: 150 -> (150 - 70) * 255 / 185 = 110.
  EXPECT_EQ(b.Pixel(0, 0), 0xFF6E6E6Eu);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF6E6E6Eu);
}

TEST(AutoLevels, LeavesEmptyAndFlatBitmapsAlone) {
  TBitmap32 empty;
  EXPECT_NO_THROW(ApplyAutoLevels(empty, false));
  TBitmap32 black(8, 8);  // opaque black is left out of the histogram: it is flat
  black.SetPixel(3, 3, 0x00000000);
  black.SetPixel(3, 3, 0xFF000000);
  ApplyAutoLevels(black, false);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(black.Bits()[i], clBlack32);
}

TEST(ColorMap, MapsChannelsAndAlpha) {
  TColorMap invert{};
  for (int j = 0; j < 256; ++j) invert[j] = uint8_t(255 - j);
  struct Case {
    const char* name;
    bool keepAlpha;
    TColor32 in, out;
  };
  const Case cases[] = {
      {"alpha made opaque", false, 0x40102030, 0xFFEFDFCF},
      {"alpha kept", true, 0x40102030, 0x40EFDFCF},
  };
  for (const auto& c : cases) {
    TBitmap32 src(2, 1), dst;
    src.Clear(c.in);
    ApplyColorMap(&dst, &src, invert, c.keepAlpha);
    ASSERT_EQ(dst.Width(), 2) << c.name;
    EXPECT_EQ(dst.Pixel(1, 0), c.out) << c.name;
    EXPECT_EQ(src.Pixel(1, 0), c.in) << c.name;
  }
}

TEST(ColorMap, MissingBitmapsRaise) {
  TColorMap m{};
  TBitmap32 b(1, 1);
  try {
    ApplyColorMap(&b, nullptr, m, false);
    FAIL();
  } catch (const EBrivellError& e) {
    EXPECT_STREQ(e.what(), "The source is nil");
  }
  try {
    ApplyColorMap(nullptr, &b, m, false);
    FAIL();
  } catch (const EBrivellError& e) {
    EXPECT_STREQ(e.what(), "Destination is nil");
  }
}

TEST(BorderColor, MostFrequentFirstToReachWins) {
  const TColor32 W = clWhite32, K = clBlack32, R = 0xFFFF0000;
  struct Case {
    const char* name;
    int w, h;
    std::vector<TColor32> px;
    TColor32 expected;
  };
  const Case cases[] = {
      {"white frame", 3, 3, {W, W, W, W, K, W, W, W, W}, W},
      // Top/bottom rows: W (0,0), K (0,2), W, K, W, K -> 3 each, W reached 3 first... then
      // sides add K, K: black wins outright.
      {"sides decide", 3, 3, {W, W, W, K, R, K, K, K, K}, K},
      // One row: every pixel counted twice; W reaches 2 before K does.
      {"one row tie", 2, 1, {W, K}, W},
      {"one column", 1, 3, {R, K, K}, K},
  };
  for (const auto& c : cases) {
    TBitmap32 b(c.w, c.h);
    std::copy(c.px.begin(), c.px.end(), b.Bits());
    EXPECT_EQ(DominantBorderColor(b), c.expected) << c.name;
  }
}

TEST(SeamShadow, WidthAndFade) {
  struct Case {
    const char* name;
    int width;
    int shadowColumns;
  };
  const Case cases[] = {{"2000 wide", 2000, 100}, {"narrow", 19, 0}, {"20 wide", 20, 1}};
  for (const auto& c : cases) {
    TBitmap32 b(c.width, 4);
    b.Clear(0x80FFFFFF);
    const int x = c.width / 2;
    DrawSeamShadow(b, x, 4, 2, 0x000000);
    int touched = 0;
    for (int col = 0; col < c.width; ++col) touched += b.Pixel(col, 0) != 0x80FFFFFFu;
    EXPECT_EQ(touched, 2 * c.shadowColumns) << c.name;
    if (c.shadowColumns == 0) continue;
    // Alpha stays; darkest next to the seam; right page only on its 2 rows.
    EXPECT_EQ(b.Pixel(x - 1, 3) >> 24, 0x80u) << c.name;
    if (c.shadowColumns > 1) {
      EXPECT_LT(b.Pixel(x, 1) & 0xFF, b.Pixel(x + c.shadowColumns - 1, 1) & 0xFF) << c.name;
    }
    EXPECT_EQ(b.Pixel(x, 2), 0x80FFFFFFu) << c.name;
    EXPECT_NE(b.Pixel(x - 1, 2), 0x80FFFFFFu) << c.name;
  }
  // 2000 wide: a(0) = round(150 cos(pi / 202)) = 150 -> 255 * 105 / 255 = 105 next to the seam,
  // a(99) = round(150 cos(100 pi / 202)) = 2 at the outer edge.
  TBitmap32 b(2000, 1);
  b.Clear(clWhite32);
  DrawSeamShadow(b, 1000, 1, 1, 0);
  EXPECT_EQ(b.Pixel(999, 0), 0xFF696969u);
  EXPECT_EQ(b.Pixel(1000, 0), 0xFF696969u);
  EXPECT_EQ(b.Pixel(900, 0), 0xFFFDFDFDu);
  EXPECT_EQ(b.Pixel(899, 0), clWhite32);
}

}  // namespace
}  // namespace brivell
