/*
 * Checks every resampler in AllResamplers against properties that hold whatever the filter: a flat
 * colour stays flat, unit scale returns the source, a linear ramp survives downscaling, a box
 * filter averages, and clip and source rectangles are honoured. Each NamedResampler carries a
 * factory, so every loop builds a fresh instance. Scale attaches that instance to a copy of the
 * source and draws through DrawTo, which hands the work to the source bitmap's resampler. Noise
 * supplies pixels that repeat for the same seed. The swscale test changes the global Lanczos
 * quality and sets it back at its end.
 */
#include "brivellutils/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivell {
namespace {

// Pairs a label, used only in failure messages, with a factory that returns a new resampler on
// each call.
struct NamedResampler {
  std::string name;
  std::function<std::shared_ptr<const IResampler>()> make;
};

// One call builds one new kernel of type K and one TKernelResampler that holds it through a
// shared_ptr.
template <typename K>
NamedResampler Kernel(const char* name) {
  return {name, [] { return std::make_shared<TKernelResampler>(std::make_shared<K>()); }};
}

// Names beginning with "ff" mark the libswscale-backed resamplers;
// ConstantImageStaysConstantEverywhere picks them out by that prefix.
std::vector<NamedResampler> AllResamplers() {
  return {
      {"nearest", [] { return std::make_shared<TNearestResampler>(); }},
      {"draft", [] { return std::make_shared<TDraftResampler>(); }},
      {"fflinear", [] { return std::make_shared<TFFLinearResampler>(); }},
      {"fflanczos", [] { return std::make_shared<TFFLanczosResampler>(); }},
      Kernel<TBoxKernel>("box"),
      Kernel<TLinearKernel>("linear"),
      Kernel<TCosineKernel>("cosine"),
      Kernel<TSplineKernel>("spline"),
      Kernel<TCubicKernel>("cubic"),
      Kernel<TMitchellKernel>("mitchell"),
      Kernel<TLanczosKernel>("lanczos"),
      Kernel<TGaussianKernel>("gaussian"),
      Kernel<TBlackmanKernel>("blackman"),
      Kernel<THannKernel>("hann"),
      Kernel<THammingKernel>("hamming"),
      Kernel<TSinshKernel>("sinsh"),
      Kernel<THermiteKernel>("hermite"),
  };
}

// Deterministic noise so that every channel, including alpha, varies.
TBitmap32 Noise(int32_t w, int32_t h, uint32_t seed = 1) {
  TBitmap32 b(w, h);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // A linear congruential step modulo 2^32, relying on unsigned wrap-around. The whole 32-bit
      // state becomes the pixel, so all four bytes, alpha included, vary from pixel to pixel, and
      // the same seed gives the same image.
      s = s * 1664525u + 1013904223u;
      b.SetPixel(x, y, s);
    }
  return b;
}

// Works on a copy so the caller's bitmap keeps its own Resampler. Drawing the whole copy onto the
// destination's bounds is what makes the attached resampler do the scaling.
TBitmap32 Scale(const TBitmap32& src, const std::shared_ptr<const IResampler>& r, int32_t w,
                int32_t h) {
  TBitmap32 s = src;
  s.Resampler = r;
  TBitmap32 d(w, h);
  s.DrawTo(d, d.BoundsRect());
  return d;
}

// Shift 24 gives alpha; 16, 8 and 0 give the lower bytes in turn.
int Channel(TColor32 c, int shift) {
  return int((c >> shift) & 0xFF);
}

TEST(ResampleTest, ConstantImageStaysConstantEverywhere) {
  struct Size {
    int32_t sw, sh, dw, dh;
  };
  // The sizes cover downscaling, upscaling, a 1x1 source, a one-row target, swapped aspect and a
  // 1000x3 strip, so each axis both shrinks and grows.
  const Size sizes[] = {{300, 200, 97, 61}, {40, 30, 170, 113}, {1, 1, 33, 21},
                        {50, 50, 50, 1},    {64, 17, 17, 64},   {1000, 3, 18, 40}};
  for (const auto& r : AllResamplers()) {
    // libswscale rounds translucent alpha values of 0x80 and above up by one (a quirk of its
    // alpha path); colour channels, and alpha of opaque pages, stay exact.
    const bool swscale = r.name.starts_with("ff");
    // The alpha bytes are 0xFF, 0x80 (the rounding case of swscale) and 0x00.
    for (const TColor32 colour : {0xFFC81E5Au, 0x80C81E5Au, 0x00010203u}) {
      for (const auto& sz : sizes) {
        if (swscale && (sz.dw <= 16 || sz.dh <= 16)) continue;  // never scaled: too small for it
        TBitmap32 src(sz.sw, sz.sh);
        src.Clear(colour);
        const TBitmap32 d = Scale(src, r.make(), sz.dw, sz.dh);
        for (int32_t y = 0; y < d.Height(); ++y)
          for (int32_t x = 0; x < d.Width(); ++x) {
            const TColor32 got = d.Pixel(x, y);
            // Only swscale with alpha 0x80..0xFE may drift. For 0x80C81E5A, a result of 0x81C81E5A
            // passes, because its low 24 bits match and its alpha differs by exactly 1.
            const bool exact = !swscale || (colour >> 24) == 0xFF || (colour >> 24) < 0x80;
            if (exact) {
              ASSERT_EQ(got, colour) << r.name << " " << sz.sw << "x" << sz.sh << "->" << sz.dw
                                     << "x" << sz.dh << " at " << x << "," << y;
            } else {
              ASSERT_EQ(got & 0xFFFFFFu, colour & 0xFFFFFFu) << r.name;
              ASSERT_NEAR(Channel(got, 24), Channel(colour, 24), 1) << r.name;
            }
          }
      }
    }
  }
}

TEST(ResampleTest, IdentitySizeReturnsTheSource) {
  // 37x23 is above 16 on both sides, so the swscale resamplers take part as well. The comparison
  // is bit for bit.
  const TBitmap32 src = Noise(37, 23);
  for (const auto& r : AllResamplers()) {
    const TBitmap32 d = Scale(src, r.make(), 37, 23);
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 37; ++x) ASSERT_EQ(d.Pixel(x, y), src.Pixel(x, y)) << r.name;
  }
}

TEST(ResampleTest, InterpolatingKernelsReproduceTheSourceAtUnitScaleWhenCalledDirectly) {
  // Kernels that are 1 at 0 and 0 at every other integer pass samples through unchanged.
  const TBitmap32 src = Noise(29, 19, 7);
  // Spline and mitchell are left out because they are not 1 at 0 (2/3 and 8/9 in KernelShapes).
  const std::vector<NamedResampler> interpolating = {
      Kernel<TLinearKernel>("linear"), Kernel<TCosineKernel>("cosine"),
      Kernel<TCubicKernel>("cubic"),   Kernel<TLanczosKernel>("lanczos"),
      Kernel<THannKernel>("hann"),     Kernel<THermiteKernel>("hermite")};
  for (const auto& r : interpolating) {
    TBitmap32 d(29, 19);
    // Calls Resample directly, without DrawTo, with the destination, clip and source rectangles
    // each covering full bounds.
    r.make()->Resample(d, d.BoundsRect(), d.BoundsRect(), src, src.BoundsRect());
    for (int32_t y = 0; y < 19; ++y)
      for (int32_t x = 0; x < 29; ++x) ASSERT_EQ(d.Pixel(x, y), src.Pixel(x, y)) << r.name;
  }
}

TEST(ResampleTest, KernelShapes) {
  const auto pi = 3.14159265358979323846;
  auto sinc = [pi](double x) { return x == 0 ? 1.0 : std::sin(pi * x) / (pi * x); };
  struct Case {
    const char* name;
    std::shared_ptr<const TCustomKernel> k;
    double x, want, width;
  };
  // The cubic rows match the a = -0.5 form: at 0.5, 1.5*0.125 - 2.5*0.25 + 1 = 0.5625; at 1.5,
  // -0.5*(3.375 - 11.25 + 12 - 4) = -0.0625. Hermite at 0.25 is 2*0.015625 - 3*0.0625 + 1 =
  // 0.84375. The box is half-open: 1 at -0.5 and 0 at +0.5.
  const Case cases[] = {
      {"box inside", std::make_shared<TBoxKernel>(), 0.25, 1, 0.5},
      {"box left edge", std::make_shared<TBoxKernel>(), -0.5, 1, 0.5},
      {"box right edge", std::make_shared<TBoxKernel>(), 0.5, 0, 0.5},
      {"linear half", std::make_shared<TLinearKernel>(), -0.5, 0.5, 1},
      {"linear end", std::make_shared<TLinearKernel>(), 1, 0, 1},
      {"cosine half", std::make_shared<TCosineKernel>(), 0.5, 0.5, 1},
      {"cosine quarter", std::make_shared<TCosineKernel>(), 0.25, (1 + std::cos(pi / 4)) / 2, 1},
      {"spline zero", std::make_shared<TSplineKernel>(), 0, 2.0 / 3.0, 2},
      {"spline one", std::make_shared<TSplineKernel>(), 1, 1.0 / 6.0, 2},
      {"cubic zero", std::make_shared<TCubicKernel>(), 0, 1, 2},
      {"cubic one", std::make_shared<TCubicKernel>(), 1, 0, 2},
      {"cubic lobe", std::make_shared<TCubicKernel>(), 1.5, -0.0625, 2},
      {"cubic half", std::make_shared<TCubicKernel>(), 0.5, 0.5625, 2},
      {"mitchell zero", std::make_shared<TMitchellKernel>(), 0, 8.0 / 9.0, 2},
      {"mitchell one", std::make_shared<TMitchellKernel>(), 1, 1.0 / 18.0, 2},
      {"lanczos zero", std::make_shared<TLanczosKernel>(), 0, 1, 3},
      {"lanczos two", std::make_shared<TLanczosKernel>(), 2, 0, 3},
      {"lanczos 1.5", std::make_shared<TLanczosKernel>(), 1.5, sinc(1.5) * sinc(0.5), 3},
      {"gaussian zero", std::make_shared<TGaussianKernel>(), 0, 1, 2},
      {"gaussian half", std::make_shared<TGaussianKernel>(), 0.5, std::exp(-0.5), 2},
      {"blackman zero", std::make_shared<TBlackmanKernel>(), 0, 1, 3},
      {"blackman 1.5", std::make_shared<TBlackmanKernel>(), 1.5, sinc(1.5) * 0.34, 3},
      {"hann 1.5", std::make_shared<THannKernel>(), 1.5, sinc(1.5) * 0.5, 3},
      {"hamming 1.5", std::make_shared<THammingKernel>(), 1.5, sinc(1.5) * 0.54, 3},
      {"hamming past end", std::make_shared<THammingKernel>(), 3, 0, 3},
      {"sinsh zero", std::make_shared<TSinshKernel>(), 0, 1, 3},
      {"sinsh 1.5", std::make_shared<TSinshKernel>(), 1.5,
       sinc(1.5) * std::sinh(3 * std::sqrt(0.75)) / std::sinh(3.0), 3},
      {"hermite half", std::make_shared<THermiteKernel>(), 0.5, 0.5, 1},
      {"hermite quarter", std::make_shared<THermiteKernel>(), -0.25, 2 * 0.015625 - 3 * 0.0625 + 1,
       1},
  };
  for (const auto& c : cases) {
    // The expected values are computed in double from the same closed forms, so 1e-12 leaves room
    // only for evaluation order.
    EXPECT_NEAR(c.k->Filter(c.x), c.want, 1e-12) << c.name;
    EXPECT_EQ(c.k->Width(), c.width) << c.name;
    // Width 0.5 means the half-open box, where Filter(0.5) differs from Filter(-0.5) by design of
    // the case table. Every other kernel must be even.
    if (c.width != 0.5) {
      EXPECT_EQ(c.k->Filter(c.x), c.k->Filter(-c.x)) << c.name << " is symmetric";
    }
  }
}

// A smooth ramp downscaled by an integer factor: every filter that preserves linear
// functions puts each output pixel at the ramp's value at the output pixel's centre.
TEST(ResampleTest, DownscaledRampMatchesTheReference) {
  // Output pixel x covers source pixels 4x..4x+3, whose centre is 4x+2 = (x+0.5)*4. For x = 10
  // that gives want = ramp(42) = 20 + 200*42/400 = 41.
  const int32_t sw = 400, sh = 80, factor = 4;
  TBitmap32 src(sw, sh);
  auto ramp = [](double x) { return 20.0 + 200.0 * x / 400.0; };
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < sw; ++x) {
      const auto v = TColor32(std::lround(ramp(x + 0.5)));
      // Red and blue carry v while green carries 255 - v, so rising and falling slopes are checked
      // at once.
      src.SetPixel(x, y, 0xFF000000u | v << 16 | (255 - v) << 8 | v);
    }
  // Filters that are exact on ramps (symmetric, unit sum); the tolerance covers rounding of
  // the 8-bit source samples and the 14-bit weights.
  for (const auto& r : AllResamplers()) {
    // Every other resampler in the list, swscale included, must meet the ramp.
    if (r.name == "nearest") continue;  // point sampling picks one pixel, not the centre value
    const TBitmap32 d = Scale(src, r.make(), sw / factor, sh / factor);
    // Away from the edges, where the clamped border bends the ramp.
    for (int32_t x = 4; x < d.Width() - 4; ++x) {
      const double want = ramp((x + 0.5) * factor);
      for (int32_t y = 0; y < d.Height(); ++y) {
        const TColor32 c = d.Pixel(x, y);
        // 1.01 rather than 1 lets a full one-step rounding error pass despite floating-point slack
        // in want.
        ASSERT_NEAR(Channel(c, 16), want, 1.01) << r.name << " x=" << x;
        ASSERT_NEAR(Channel(c, 8), 255 - want, 1.01) << r.name << " x=" << x;
        // An opaque source must come out exactly opaque.
        ASSERT_EQ(Channel(c, 24), 255) << r.name;
      }
    }
  }
}

// At factor 2 the box filter averages each 2x2 block. For channel values 10, 20, 30 and 41 the
// mean is 25.25, so either 25 or 26 passes within 1.0.
TEST(ResampleTest, BoxHalvingAveragesPairs) {
  const TBitmap32 src = Noise(64, 32, 3);
  const TBitmap32 d =
      Scale(src, std::make_shared<TKernelResampler>(std::make_shared<TBoxKernel>()), 32, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      for (int shift : {0, 8, 16, 24}) {
        const int sum = Channel(src.Pixel(2 * x, 2 * y), shift) +
                        Channel(src.Pixel(2 * x + 1, 2 * y), shift) +
                        Channel(src.Pixel(2 * x, 2 * y + 1), shift) +
                        Channel(src.Pixel(2 * x + 1, 2 * y + 1), shift);
        ASSERT_NEAR(Channel(d.Pixel(x, y), shift), sum / 4.0, 1.0);
      }
}

TEST(ResampleTest, KernelResamplerHonoursClipAndSourceRectangle) {
  // The reference scales a physically cropped copy of source rectangle 40..100 x 20..70. Exact
  // equality below means sampling near that rectangle's edges reads nothing outside it, just as
  // the crop cannot.
  const TBitmap32 src = Noise(120, 90, 11);
  const TKernelResampler r(std::make_shared<TLanczosKernel>());
  // Whole: the 40..100 x 20..70 part of the source into 50 x 37.
  TBitmap32 crop(60, 50);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 60; ++x) crop.SetPixel(x, y, src.Pixel(40 + x, 20 + y));
  TBitmap32 whole(50, 37);
  r.Resample(whole, whole.BoundsRect(), whole.BoundsRect(), crop, crop.BoundsRect());

  // Same scaling from the source rectangle, placed at (5, 3) of a larger bitmap, clipped.
  TBitmap32 big(70, 50);
  big.Clear(0xFF123456u);
  const TRect dstRect{5, 3, 55, 40};
  const TRect clip{17, 10, 41, 30};
  // dstRect is 50x37 at (5,3), the size of whole, and clip lies inside it. So big(17,10) must
  // equal whole(12,7), and every pixel outside the clip keeps the clear colour.
  r.Resample(big, dstRect, clip, src, TRect{40, 20, 100, 70});
  for (int32_t y = 0; y < big.Height(); ++y)
    for (int32_t x = 0; x < big.Width(); ++x) {
      const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
      if (inside)
        ASSERT_EQ(big.Pixel(x, y), whole.Pixel(x - 5, y - 3)) << x << "," << y;
      else
        ASSERT_EQ(big.Pixel(x, y), 0xFF123456u) << x << "," << y;
    }
}

TEST(ResampleTest, KernelResamplerUsesTheSourceDrawMode) {
  // The source is entirely the key colour 0 under dmTransparent. A resampler that honours the draw
  // mode therefore leaves the green destination untouched everywhere, upscaled edges included.
  TBitmap32 src(10, 10);
  src.Clear(0u);  // fully transparent key colour
  src.DrawMode = TDrawMode::dmTransparent;
  src.OuterColor = 0u;
  src.Resampler = std::make_shared<TKernelResampler>(std::make_shared<TCubicKernel>());
  TBitmap32 d(25, 25);
  d.Clear(0xFF00FF00u);
  src.DrawTo(d, d.BoundsRect());
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 25; ++x) ASSERT_EQ(d.Pixel(x, y), 0xFF00FF00u);
}

TEST(ResampleTest, AbsurdReductionsStayBounded) {
  struct Case {
    const char* name;
    int32_t sw, sh, dw, dh;
  };
  // The cases are a 200000:1 horizontal reduction, a 50000:1 vertical one, and a 1x1 source
  // stretched to 500x2. Each must still give exactly the source colour at (0,0), so the weights
  // keep their full sum.
  const Case cases[] = {{"very wide to one", 200000, 1, 1, 1},
                        {"tall to one row", 3, 50000, 3, 1},
                        {"one pixel up", 1, 1, 500, 2}};
  for (const auto& c : cases) {
    TBitmap32 src(c.sw, c.sh);
    src.Clear(0xFF0A0B0Cu);
    const TBitmap32 d = Scale(
        src, std::make_shared<TKernelResampler>(std::make_shared<TLanczosKernel>()), c.dw, c.dh);
    EXPECT_EQ(d.Pixel(0, 0), 0xFF0A0B0Cu) << c.name;
  }
}

TEST(ResampleTest, SwscaleResamplersOnlyScaleWholeBitmapsLargerThan16) {
  const TBitmap32 src = Noise(100, 80, 5);
  struct Case {
    const char* name;
    int32_t dw, dh;
    TRect srcRect;
    bool part;  // draw into part of the destination
    bool changes;
  };
  // Only the 17x17 case changes the destination. Both sides must exceed 16, and the whole source
  // must map to the whole destination; anything else leaves the new bitmap opaque black.
  const Case cases[] = {
      {"16 x 16 thumbnail", 16, 16, {0, 0, 100, 80}, false, false},
      {"17 wide, 16 high", 17, 16, {0, 0, 100, 80}, false, false},
      {"16 wide, 40 high", 16, 40, {0, 0, 100, 80}, false, false},
      {"17 x 17", 17, 17, {0, 0, 100, 80}, false, true},
      {"part of the source", 50, 40, {0, 0, 60, 80}, false, false},
      {"part of the destination", 50, 40, {0, 0, 100, 80}, true, false},
  };
  for (const auto& r :
       {std::shared_ptr<const IResampler>(std::make_shared<TFFLinearResampler>()),
        std::shared_ptr<const IResampler>(std::make_shared<TFFLanczosResampler>())}) {
    for (const auto& c : cases) {
      TBitmap32 s = src;
      s.Resampler = r;
      TBitmap32 d(c.dw, c.dh);  // new: opaque black
      // part starts the rectangle at (1,1), so it no longer covers the whole destination.
      const TRect dstRect = c.part ? TRect{1, 1, c.dw, c.dh} : d.BoundsRect();
      s.DrawTo(d, dstRect, c.srcRect);
      bool allBlack = true;
      for (int32_t y = 0; y < c.dh; ++y)
        for (int32_t x = 0; x < c.dw; ++x) allBlack = allBlack && d.Pixel(x, y) == clBlack32;
      EXPECT_EQ(allBlack, !c.changes) << c.name;
    }
  }
}

TEST(ResampleTest, SwscaleLanczosTakesTheQualityAsLobes) {
  // The Lanczos quality is global, so it is saved here and restored at the end.
  const double saved = LanczosQuality();
  EXPECT_EQ(TFFLinearResampler().Params()[0], kSwsParamDefault);
  EXPECT_EQ(TFFLanczosResampler().Params()[1], kSwsParamDefault);
  // With quality 3, PrepareParams writes 3 into slot 0 of the Lanczos parameters and leaves slot 1
  // at the default. The linear resampler's slot 0 stays at the default.
  SetLanczosQuality(3);
  std::array<double, 2> p = TFFLanczosResampler().Params();
  TFFLanczosResampler().PrepareParams(p);
  EXPECT_EQ(p[0], 3.0);
  EXPECT_EQ(p[1], kSwsParamDefault);
  std::array<double, 2> q = TFFLinearResampler().Params();
  TFFLinearResampler().PrepareParams(q);
  EXPECT_EQ(q[0], kSwsParamDefault);

  // A 2000-pixel-wide page to 1000 pixels, three lobes: close to our own Lanczos 3 on a
  // smooth picture.
  TBitmap32 src(2000, 300);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 2000; ++x) {
      // v stays within 28..228, so nothing clips. Periods of about 377 pixels across and 283 down
      // keep the picture smooth next to a 2:1 reduction.
      const auto v = TColor32(128 + std::lround(100 * std::sin(x / 60.0) * std::cos(y / 45.0)));
      src.SetPixel(x, y, 0xFF000000u | v << 16 | v << 8 | v);
    }
  const TBitmap32 ff = Scale(src, std::make_shared<TFFLanczosResampler>(), 1000, 150);
  const TBitmap32 own =
      Scale(src, std::make_shared<TKernelResampler>(std::make_shared<TLanczosKernel>()), 1000, 150);
  int worst = 0;
  // Compares green only, skipping a 2-pixel border where the two edge treatments differ. No
  // interior pixel may differ by more than 3 levels.
  for (int32_t y = 2; y < 148; ++y)
    for (int32_t x = 2; x < 998; ++x)
      worst = std::max(worst, std::abs(Channel(ff.Pixel(x, y), 8) - Channel(own.Pixel(x, y), 8)));
  EXPECT_LE(worst, 3);
  SetLanczosQuality(saved);
}

}  // namespace
}  // namespace brivell
