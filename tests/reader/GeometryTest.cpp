/*
 * Checks TFitGeometry on a 1000 x 800 view. It covers how FitScale derives a scale from the rule
 * bits, fit to screen, zoom and half width; how zoom steps are limited and rounded; which fit
 * option each toolbar tag picks for a bitmap's shape; and the sizes ExtractSize yields per mode.
 * Expected scales are computed in float and then widened, so EXPECT_EQ compares them exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reader/FitScale.h"

namespace brivell {
namespace {

TFitGeometry View(int32_t w = 1000, int32_t h = 800) {
  TFitGeometry g;
  g.ImgDispWidth = w;
  g.ImgDispHeight = h;
  return g;
}

TEST(FitScaleTest, RulesTable) {
  struct Case {
    const char* name;
    uint8_t rules;
    bool fitAll;
    float zoom;
    int32_t w, h;
    bool half;
    double want;
  };
  // Worked values: portrait 1500 x 2000 over width gives 1000/1500 ≈ 0.667, and landscape 2000 x
  // 1500 over height gives 800/1500 ≈ 0.533. Fit to screen takes the smaller of 1000/1500 and
  // 800/2000, which is 0.4. Half width shrinks the view to 500, so 800 x 1200 gives 500/800. Zero
  // width returns the zoom itself, 3, while all rules with zero height return 1.
  const Case cases[] = {
      {"default, portrait wider than view: over width", 0x48, false, 1, 1500, 2000, false,
       double(1000.0f / 1500.0f)},
      {"default, small portrait: natural size", 0x48, false, 1, 800, 1000, false, 1},
      {"default, landscape spread: over height", 0x48, false, 1, 2000, 1500, false,
       double(float(800.0 / 1500.0))},
      {"fit to screen: the smaller ratio", 0x48, true, 1, 1500, 2000, false, double(0.4f)},
      {"fit to screen ignores the zoom", 0x48, true, 2, 1500, 2000, false, double(0.4f)},
      {"all eight rules ignore the zoom too", 0xFF, false, 2, 1500, 2000, false, double(0.4f)},
      {"zoom multiplies", 0x48, false, 2, 1500, 2000, false, double(1000.0f / 1500.0f) * 2},
      {"square follows landscape rules", 0x08, false, 1, 1000, 1000, false, 1},
      {"square, landscape over height", 0x40, false, 1, 1000, 1000, false, double(0.8f)},
      {"edge equal: under and over width both hold", 0x0A, false, 1, 1000, 1200, false, 1},
      {"under width enlarges", 0x02, false, 1, 500, 900, false, 2},
      {"under width does not shrink", 0x02, false, 1, 1500, 2000, false, 1},
      {"both fit, equal ratios: f", 0xFF, false, 1, 500, 400, false, 2},
      {"zero width", 0x48, false, 3, 0, 100, false, 3},
      {"zero height, all rules", 0xFF, false, 3, 100, 0, false, 1},
      {"half width", 0x08, false, 1, 800, 1200, true, double(500.0f / 800.0f)},
  };
  // Every case starts from a fresh default view and sets only the rules, fit-all flag and zoom.
  for (const auto& c : cases) {
    TFitGeometry g = View();
    g.FFitOptions.Bits = c.rules;
    g.FFitAll = c.fitAll;
    g.FZoom = c.zoom;
    EXPECT_EQ(g.FitScale(c.w, c.h, c.half), c.want) << c.name;
  }
}

TEST(FitScaleTest, SinglePrecisionValues) {
  TFitGeometry g = View();
  // 1000/1500 in float is 0.6666667f, and 0.6666667 x 2000 ≈ 1333.3 rounds to 1333.
  EXPECT_EQ(float(g.FitScale(1500, 2000, false)), 0.6666667f);
  EXPECT_EQ(g.FitScale(2000, 1500, false), double(0.53333336f));
  // Displayed 1000 x 1333.
  EXPECT_EQ(RoundHalfEven(g.FitScale(1500, 2000, false) * 2000), 1333);
}

TEST(FitScaleTest, DegenerateViewsNeverDivideByZero) {
  struct Case {
    const char* name;
    int32_t vw, vh, w, h;
  };
  // With fit to screen and half width on, a zero view, a zero image and an INT32_MAX-wide image
  // must each still yield a finite, non-negative scale.
  const Case cases[] = {{"zero view", 0, 0, 1500, 2000},
                        {"1 x 1 view", 1, 1, 1500, 2000},
                        {"zero image", 0, 0, 0, 0},
                        {"huge image", 1000, 800, std::numeric_limits<int32_t>::max(), 3}};
  for (const auto& c : cases) {
    TFitGeometry g = View(c.vw, c.vh);
    g.FFitAll = true;
    const double s = g.FitScale(c.w, c.h, true);
    EXPECT_TRUE(std::isfinite(s)) << c.name;
    EXPECT_GE(s, 0) << c.name;
  }
}

// Each ZoomIn multiplies by 1.15, and 1.15^17 ≈ 10.76. The eighteenth step is refused and leaves
// the zoom unchanged. FZoomWidth equals the natural scale 1000/1500, times the zoom, times 1500,
// rounded half to even.
TEST(ZoomTest, SeventeenZoomInsThenNothing) {
  TFitGeometry g = View();
  TBitmap32 page(1500, 2000);
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(g.ZoomIn(page)) << i;
  EXPECT_NEAR(g.FZoom, 10.76, 0.01);
  const float z = g.FZoom;
  EXPECT_FALSE(g.ZoomIn(page));
  EXPECT_EQ(g.FZoom, z);
  EXPECT_EQ(g.FZoomWidth, RoundHalfEven(double(1000.0f / 1500.0f) * double(z) * 1500));
}

// The product is rounded to float at every step, so zooming out by 1/1.15 need not land exactly on
// 1. The expectation repeats the same roundings instead.
TEST(ZoomTest, ZoomStepsAreStoredAsFloats) {
  TFitGeometry g = View();
  TBitmap32 page(800, 1000);
  g.ZoomIn(page);
  EXPECT_EQ(g.FZoom, float(1.0 * 1.15));
  g.ZoomOut(page);
  EXPECT_EQ(g.FZoom, float(double(float(1.15)) * 0.8695652173913043));
}

TEST(ZoomTest, ZoomOutStopsAbove213Pixels) {
  TFitGeometry g = View();
  TBitmap32 page(300, 400);  // natural size under the default rules
  g.FZoom = 0.75f;           // 225 pixels wide
  // 225 x 0.8695652 ≈ 195.7 rounds to 196, which is not above 213. ZoomOut still returns true but
  // restores 0.75. Starting from 1.0, 300 x 0.8695652 ≈ 260.9 gives 261, which is kept.
  EXPECT_TRUE(g.ZoomOut(page));
  EXPECT_EQ(g.FZoom, 0.75f) << "225 x 0.87 = 196 <= 213: taken back";
  EXPECT_EQ(g.FZoomWidth, 225);
  g.FZoom = 1.0f;
  g.ZoomOut(page);
  EXPECT_EQ(g.FZoom, float(0.8695652173913043));
  EXPECT_EQ(g.FZoomWidth, 261);
}

TEST(ZoomTest, SetZoomTable) {
  struct Case {
    const char* name;
    float value;
    bool acts;
    float want;
  };
  // Values of 10 and above, NaN and infinity are refused with false. Values that are too small,
  // zero or negative act (true) but leave the zoom at 1.
  const Case cases[] = {
      {"pinch to 2", 2.0f, true, 2.0f},
      {"10 is refused", 10.0f, false, 1.0f},
      {"past 10 refused", 55.0f, false, 1.0f},
      {"too small is taken back", 0.1f, true, 1.0f},
      {"zero taken back", 0.0f, true, 1.0f},
      {"negative taken back", -3.0f, true, 1.0f},
      {"not a number refused", std::numeric_limits<float>::quiet_NaN(), false, 1.0f},
      {"infinity refused", std::numeric_limits<float>::infinity(), false, 1.0f},
  };
  for (const auto& c : cases) {
    TFitGeometry g = View();
    TBitmap32 page(1500, 2000);
    EXPECT_EQ(g.SetZoom(c.value, page), c.acts) << c.name;
    EXPECT_EQ(g.FZoom, c.want) << c.name;
  }
}

TEST(ZoomTest, FixedZoomsAndEmptyBitmap) {
  TFitGeometry g = View();
  TBitmap32 empty;
  // The argument is a percentage, so 125 gives 1.25. An empty bitmap gives a zoom width of 0.
  g.SetFixedZoom(125, empty);
  EXPECT_EQ(g.FZoom, 1.25f);
  EXPECT_EQ(g.FZoomWidth, 0);
  // Ties round to the even neighbour, and values beyond int32_t saturate at its maximum.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<int32_t>::max());
}

// Tags 0 to 3 pick under height, under width, over width and over height. The bitmap's shape
// chooses the portrait or landscape variant, and a square counts as landscape.
TEST(FitScaleTest, ToolbarCommandsFollowTheCurrentBitmap) {
  const TBitmap32 portrait(100, 200), landscape(200, 100), square(100, 100);
  const struct {
    int32_t tag;
    const TBitmap32& bitmap;
    TFitOption want;
  } cases[] = {{0, portrait, TFitOption::foPUH},  {1, portrait, TFitOption::foPUW},
               {2, portrait, TFitOption::foPOW},  {3, portrait, TFitOption::foPOH},
               {0, landscape, TFitOption::foLUH}, {2, landscape, TFitOption::foLOW},
               {3, square, TFitOption::foLOH}};
  for (const auto& c : cases) EXPECT_EQ(ToolbarFitOption(c.tag, c.bitmap), c.want) << c.tag;
}

TEST(FitScaleTest, ExtractSizes) {
  TFitGeometry g = View();
  g.FFitOptions.Bits = 0x0F;  // every portrait rule: fit the page into the view
  struct Case {
    const char* name;
    TExtractMode mode;
    int32_t w, h;
    bool dbl;
    TImageSize want;
  };
  // Thumbnails fit into 213 x 300: 1000 x 1000 scales by 213/1000, and 600 x 1200 by 300/1200 =
  // 0.25. Scale mode enlarges 400 x 500 by min(1000/400, 800/500) = 1.6 to 640 x 800, and leaves
  // 2000 x 3000 natural. A double page fits a 500-wide half, so 200 x 300 scales by 2.5 to 500 x
  // 750.
  const Case cases[] = {
      {"ideal is natural", TExtractMode::emIdeal, 500, 700, false, {500, 700}},
      {"print is natural", TExtractMode::emPrint, 500, 700, false, {500, 700}},
      {"thumbnail fits 213 x 300", TExtractMode::emThumb, 1000, 1000, false, {213, 213}},
      {"thumbnail of a tall page", TExtractMode::emThumb, 600, 1200, false, {150, 300}},
      {"scale enlarges a small page", TExtractMode::emScale, 400, 500, false, {640, 800}},
      {"scale keeps a large page natural", TExtractMode::emScale, 2000, 3000, false, {2000, 3000}},
      {"double page halves the width", TExtractMode::emScale, 200, 300, true, {500, 750}},
      {"empty page", TExtractMode::emThumb, 0, 0, false, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractSize(c.mode, c.w, c.h, g, c.dbl), c.want) << c.name;
}

}  // namespace
}  // namespace brivell
