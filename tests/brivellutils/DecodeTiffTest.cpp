// TIFF pages as real files carry them: every orientation, sample depths and formats libtiff's
// RGBA reader refuses (12-bit, 32-bit integer, 16/32/64-bit floating point, 16-bit CMYK),
// CIELab, strips, tiles and separate planes, both byte orders.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;
using test::TTiffRecipe;

// Packs sample values row by row at the given depth and format (host byte order for whole
// bytes, a most-significant-bit-first stream for other depths, rows padded to a byte).
TBytes Pack(uint16_t Bits, uint16_t Format, size_t SamplesPerRow, const std::vector<double>& v) {
  // Each row gets (SamplesPerRow * Bits + 7) / 8 zeroed bytes, so bit-packed depths end on a byte
  // boundary and the OR below starts from clear bits. For example, four 12-bit samples take (48 +
  // 7) / 8 = 6 bytes, and three take (36 + 7) / 8 = 5 bytes, the last 4 bits being padding.
  TBytes out;
  for (size_t row = 0; row * SamplesPerRow < v.size(); ++row) {
    const size_t start = out.size();
    // The bit cursor restarts at zero for every row, because each row's bytes begin at start.
    uint64_t bit = 0;
    out.resize(start + (SamplesPerRow * Bits + 7) / 8, 0);
    for (size_t i = 0; i < SamplesPerRow; ++i) {
      const double x = v[row * SamplesPerRow + i];
      // The pointer is taken after the resize, since growing the vector can move its storage.
      uint8_t* p = out.data() + start;
      if (Format == SAMPLEFORMAT_IEEEFP && Bits == 32) {
        const float f = float(x);
        std::memcpy(p + i * 4, &f, 4);
      } else if (Format == SAMPLEFORMAT_IEEEFP && Bits == 64) {
        std::memcpy(p + i * 8, &x, 8);
      } else if (Bits == 16) {
        // Going through int64_t lets negative values wrap to their two's-complement pattern, so -1
        // is written as 0xFFFF for signed 16-bit samples. Raw bit patterns, such as the half-float
        // cases, pass through unchanged.
        const uint16_t u = uint16_t(int64_t(x));
        std::memcpy(p + i * 2, &u, 2);
      } else if (Bits == 32) {
        // 4294967295.0 fits in int64_t and becomes 0xFFFFFFFF, and -5 becomes 0xFFFFFFFB.
        const uint32_t u = uint32_t(int64_t(x));
        std::memcpy(p + i * 4, &u, 4);
      } else {
        // Every other depth, 8 bits included, goes bit by bit, most significant bit first. A
        // 12-bit 4095 followed by a 12-bit 0 gives the bytes 0xFF 0xF0 0x00.
        const uint64_t u = uint64_t(int64_t(x));
        for (int k = Bits - 1; k >= 0; --k, ++bit)
          if ((u >> k) & 1) p[bit / 8] |= uint8_t(0x80 >> (bit % 8));
      }
    }
  }
  return out;
}

// The samples are given row-major and interleaved per pixel, so one row holds w * spp of them in
// contiguous (chunky) layout.
TTiffRecipe Recipe(uint32_t w, uint32_t h, uint16_t photometric, uint16_t bits, uint16_t spp,
                   uint16_t format, const std::vector<double>& samples) {
  TTiffRecipe r;
  r.Width = w, r.Height = h, r.Photometric = photometric, r.Bits = bits, r.Spp = spp;
  r.SampleFormat = format;
  r.Data = Pack(bits, format, size_t(w) * spp, samples);
  return r;
}

// The decoded pixels, or none (with a test failure) when the decode raises.
std::vector<TColor32> Decode(const TBytes& bytes, int32_t& w, int32_t& h) {
  TBitmap32 b;
  try {
    DecodeImage(b, bytes);
  } catch (const EBrivellError& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
  // On a raised decode the function returns early and w and h keep whatever the caller set.
  w = b.Width(), h = b.Height();
  return {b.Bits(), b.Bits() + b.PixelCount()};
}

TEST(DecodeTiffTest, EveryOrientationShowsThePageUpright) {
  // Stored 3 x 2 page "a b c / d e f"; each orientation's display, row by row.
  const TColor32 a = 0xFF100000, b = 0xFF200000, c = 0xFF300000, d = 0xFF400000, e = 0xFF500000,
                 f = 0xFF600000;
  // Orientations 5 to 8 transpose the page, so their expected width and height swap from 3 x 2 to
  // 2 x 3.
  const struct {
    uint16_t Orientation;
    int32_t Width, Height;
    std::vector<TColor32> Want;
  } cases[] = {
      {1, 3, 2, {a, b, c, d, e, f}}, {2, 3, 2, {c, b, a, f, e, d}}, {3, 3, 2, {f, e, d, c, b, a}},
      {4, 3, 2, {d, e, f, a, b, c}}, {5, 2, 3, {a, d, b, e, c, f}}, {6, 2, 3, {d, a, e, b, f, c}},
      {7, 2, 3, {f, c, e, b, d, a}}, {8, 2, 3, {c, f, b, e, a, d}},
  };
  std::vector<double> rgb8, rgbFloat;
  // Only the red byte differs between a and f (0x10 to 0x60). The float recipe stores it as r /
  // 255, so both encodings should come back as the same 8-bit value, for example 16 -> 16/255 ->
  // 16.
  for (TColor32 px : {a, b, c, d, e, f}) {
    const double r = (px >> 16) & 0xFF;
    rgb8.insert(rgb8.end(), {r, 0, 0});
    rgbFloat.insert(rgbFloat.end(), {r / 255, 0, 0});
  }
  // Through libtiff's RGBA reader and through the scanline reader.
  const TTiffRecipe encodings[] = {
      Recipe(3, 2, PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, rgb8),
      Recipe(3, 2, PHOTOMETRIC_RGB, 32, 3, SAMPLEFORMAT_IEEEFP, rgbFloat),
  };
  for (const TTiffRecipe& base : encodings) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "orientation " << k.Orientation << ", bits " << base.Bits);
      // Each orientation starts from a fresh copy of the base recipe, so only the Orientation tag
      // differs between runs.
      TTiffRecipe r = base;
      r.Orientation = k.Orientation;
      const TBytes bytes = test::BuildTiff(r);
      int32_t w = 0, h = 0;
      EXPECT_EQ(Decode(bytes, w, h), k.Want);
      EXPECT_EQ(w, k.Width);
      EXPECT_EQ(h, k.Height);
      // The header-only size query must report the same swapped dimensions as the full decode.
      EXPECT_EQ(GetImageSize(bytes, TImageType::itTiff), (TImageSize{k.Width, k.Height}));
    }
  }
}

TEST(DecodeTiffTest, SampleDepthsAndFormatsScaleTo8Bits) {
  const double nan = std::nan("");
  // Each helper takes the recipe by value and returns a modified copy, so they nest, as in
  // compressed(bigEndian(...)).
  auto withRange = [](TTiffRecipe r, double lo, double hi) {
    r.SMin = lo, r.SMax = hi;
    return r;
  };
  auto bigEndian = [](TTiffRecipe r) {
    r.BigEndian = true;
    return r;
  };
  auto compressed = [](TTiffRecipe r, uint16_t c) {
    r.Compression = c;
    return r;
  };
  auto alpha = [](TTiffRecipe r, uint16_t kind) {
    r.Extra = {kind};
    return r;
  };
  const uint16_t U = SAMPLEFORMAT_UINT, I = SAMPLEFORMAT_INT, F = SAMPLEFORMAT_IEEEFP;
  const uint16_t grey = PHOTOMETRIC_MINISBLACK, rgb = PHOTOMETRIC_RGB, cmyk = PHOTOMETRIC_SEPARATED;
  // Expected values follow the full sample range. A 12-bit 2048 lands on 0x80 and a 12-bit 1 on 0.
  // A signed 32-bit 1073741824 is half of 2147483647. In the float cases, 2 clamps to white and
  // NaN goes to black. With the stated range -1..3, the value 1 is the midpoint. Premultiplied
  // 0.5, 0.25 at alpha 0.5 equals straight 1, 0.5, so both alpha cases expect the same 0x80FF8000.
  const struct {
    const char* Name;
    TTiffRecipe Recipe;
    std::vector<TColor32> Want;
  } cases[] = {
      {"grey 12-bit",
       Recipe(4, 1, grey, 12, 1, U, {0, 4095, 2048, 1}),
       {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF000000}},
      {"grey 12-bit, white is zero",
       [&] {
         // With MINISWHITE the scale is inverted: 0 must come out white and 4095 black.
         TTiffRecipe r = Recipe(2, 1, PHOTOMETRIC_MINISWHITE, 12, 1, U, {0, 4095});
         return r;
       }(),
       {0xFFFFFFFF, 0xFF000000}},
      {"rgb 12-bit, LZW",
       compressed(Recipe(2, 1, rgb, 12, 3, U, {4095, 0, 0, 0, 0, 4095}), COMPRESSION_LZW),
       {0xFFFF0000, 0xFF0000FF}},
      {"grey 32-bit unsigned",
       Recipe(3, 1, grey, 32, 1, U, {0, 4294967295.0, 2147483648.0}),
       {0xFF000000, 0xFFFFFFFF, 0xFF808080}},
      {"grey 32-bit signed: negative clips to black",
       Recipe(3, 1, grey, 32, 1, I, {-5, 2147483647.0, 1073741824.0}),
       {0xFF000000, 0xFFFFFFFF, 0xFF808080}},
      {"grey 16-bit signed", Recipe(2, 1, grey, 16, 1, I, {-1, 32767}), {0xFF000000, 0xFFFFFFFF}},
      {"grey 32-bit float, 0..1 with out-of-range and NaN",
       Recipe(5, 1, grey, 32, 1, F, {0, 1, 0.5, 2, nan}),
       {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFF000000}},
      {"grey 32-bit float with a stated sample range",
       withRange(Recipe(3, 1, grey, 32, 1, F, {-1, 1, 3}), -1, 3),
       {0xFF000000, 0xFF808080, 0xFFFFFFFF}},
      {"rgb 64-bit float",
       Recipe(2, 1, rgb, 64, 3, F, {1, 0.25, 0, 0, 0, 1}),
       {0xFFFF4000, 0xFF0000FF}},
      {"grey 16-bit float (half)",
       Recipe(2, 1, grey, 16, 1, F, {0x3800, 0x3C00}),
       {0xFF808080, 0xFFFFFFFF}},
      {"rgba 32-bit float, straight alpha",
       alpha(Recipe(1, 1, rgb, 32, 4, F, {1, 0.5, 0, 0.5}), EXTRASAMPLE_UNASSALPHA),
       {0x80FF8000}},
      {"rgba 32-bit float, premultiplied alpha",
       alpha(Recipe(1, 1, rgb, 32, 4, F, {0.5, 0.25, 0, 0.5}), EXTRASAMPLE_ASSOCALPHA),
       {0x80FF8000}},
      {"cmyk 16-bit",
       Recipe(4, 1, cmyk, 16, 4, U,
              {65535, 0, 0, 0, 0, 0, 0, 65535, 0, 0, 0, 0, 0, 65535, 65535, 0}),
       {0xFF00FFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFF0000}},
      {"cmyk 8-bit (libtiff's own reader)",
       Recipe(2, 1, cmyk, 8, 4, U, {255, 0, 0, 0, 0, 0, 0, 0}),
       {0xFF00FFFF, 0xFFFFFFFF}},
      {"cmyk 16-bit, big-endian",
       bigEndian(Recipe(2, 1, cmyk, 16, 4, U, {0, 65535, 0, 0, 0, 0, 0, 0})),
       {0xFFFF00FF, 0xFFFFFFFF}},
      {"grey 32-bit float, big-endian, deflate",
       compressed(bigEndian(Recipe(2, 1, grey, 32, 1, F, {0.5, 1})), COMPRESSION_ADOBE_DEFLATE),
       {0xFF808080, 0xFFFFFFFF}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    const TBytes bytes = test::BuildTiff(k.Recipe);
    // An empty result means BuildTiff could not write the recipe, and decoding it would only add
    // an unrelated failure.
    ASSERT_FALSE(bytes.empty());
    int32_t w = 0, h = 0;
    EXPECT_EQ(Decode(bytes, w, h), k.Want);
  }
}

TEST(DecodeTiffTest, PlanesTilesAndStripsGiveTheSamePage) {
  // A 37 x 21 RGB page of 16-bit CMYK: several strips, edge tiles, separate planes.
  const uint32_t w = 37, h = 21;
  // The planar buffer stores all of plane 0 for the page, then plane 1, and so on, each plane w *
  // h samples long.
  std::vector<double> contig, planar(size_t(w) * h * 4);
  std::vector<TColor32> want;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The multipliers only spread the four channels over the 16-bit range so that neighbouring
      // pixels differ. The modulo keeps each value at or below 65535.
      const double c[4] = {double((x * 1771) % 65536), double((y * 3001) % 65536),
                           double(((x + y) * 911) % 65536), double((x * y * 37) % 65536)};
      for (int k = 0; k < 4; ++k) {
        contig.push_back(c[k]);
        planar[size_t(k) * w * h + size_t(y) * w + x] = c[k];
      }
      // The expected channel is (1 - C) * (1 - K) scaled to 255 and rounded half up. C = 0 with K
      // = 0 gives 255, and K = 65535 gives 0 whatever C is.
      auto ch = [&](double v) {
        const double r = (1 - v / 65535) * (1 - c[3] / 65535);
        return TColor32(std::floor(r * 255 + 0.5));
      };
      want.push_back(0xFF000000u | ch(c[0]) << 16 | ch(c[1]) << 8 | ch(c[2]));
    }
  TTiffRecipe strips = Recipe(w, h, PHOTOMETRIC_SEPARATED, 16, 4, SAMPLEFORMAT_UINT, contig);
  // 4 rows per strip over 21 rows makes 6 strips, the last holding a single row.
  strips.RowsPerStrip = 4;
  TTiffRecipe tiles = strips;
  // 16 x 16 tiles over 37 x 21 need 3 tile columns and 2 tile rows, so the right and bottom tiles
  // stick out past the page.
  tiles.TileSize = 16;
  TTiffRecipe planes = strips;
  planes.Planar = PLANARCONFIG_SEPARATE;
  // Each plane row has w samples, and packing w per row lays the 4 * h rows of the planes one
  // after another.
  planes.Data = Pack(16, SAMPLEFORMAT_UINT, w, planar);
  TTiffRecipe tiledPlanes = planes;
  tiledPlanes.TileSize = 16;
  const struct {
    const char* Name;
    TTiffRecipe Recipe;
  } cases[] = {{"strips", strips},
               {"tiles", tiles},
               {"separate planes", planes},
               {"tiled separate planes", tiledPlanes}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    int32_t dw = 0, dh = 0;
    EXPECT_EQ(Decode(test::BuildTiff(k.Recipe), dw, dh), want);
    EXPECT_EQ(dw, int32_t(w));
  }
}

TEST(DecodeTiffTest, CieLabConvertsFromD50ToSrgb) {
  // L*, a*, b* as written (CIELab: a and b signed; ICCLab: offset by half the range), and
  // the sRGB colour expected; Lab white must not pick up a yellow cast.
  auto lab8 = [](double L, double a, double b) {
    // L* 0..100 maps to 0..255. a* and b* are stored as signed bytes in their unsigned form, so
    // -112.03 rounds to -112 and is written as 144.
    return std::vector<double>{std::round(L * 255 / 100), double(uint8_t(int8_t(std::lround(a)))),
                               double(uint8_t(int8_t(std::lround(b))))};
  };
  auto lab16 = [](double L, double a, double b) {
    // The 16-bit form scales a* and b* by 256 as signed 16-bit values, so -79.29 gives -20298,
    // written as 45238.
    return std::vector<double>{std::round(L * 65535 / 100),
                               double(uint16_t(int16_t(std::lround(a * 256)))),
                               double(uint16_t(int16_t(std::lround(b * 256))))};
  };
  auto icc8 = [](double L, double a, double b) {
    // The ICC encoding offsets a* and b* by 128 instead, so 81 is written as 209.
    return std::vector<double>{std::round(L * 255 / 100), a + 128, b + 128};
  };
  const struct {
    const char* Name;
    uint16_t Photometric, Bits;
    std::vector<double> Samples;
    TColor32 Want;
  } cases[] = {
      {"white, 8-bit", PHOTOMETRIC_CIELAB, 8, lab8(100, 0, 0), 0xFFFFFFFF},
      {"black, 8-bit", PHOTOMETRIC_CIELAB, 8, lab8(0, 0, 0), 0xFF000000},
      {"sRGB red, 8-bit", PHOTOMETRIC_CIELAB, 8, lab8(54.29, 80.81, 69.89), 0xFFFF0000},
      {"sRGB blue, 8-bit", PHOTOMETRIC_CIELAB, 8, lab8(29.57, 68.30, -112.03), 0xFF0000FF},
      {"white, 16-bit", PHOTOMETRIC_CIELAB, 16, lab16(100, 0, 0), 0xFFFFFFFF},
      {"sRGB green, 16-bit", PHOTOMETRIC_CIELAB, 16, lab16(87.82, -79.29, 80.99), 0xFF00FF00},
      {"white, ICC encoding", PHOTOMETRIC_ICCLAB, 8, icc8(100, 0, 0), 0xFFFFFFFF},
      {"sRGB red, ICC encoding", PHOTOMETRIC_ICCLAB, 8, icc8(54, 81, 70), 0xFFFF0000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TTiffRecipe r = Recipe(1, 1, k.Photometric, k.Bits, 3, SAMPLEFORMAT_UINT, k.Samples);
    int32_t w = 0, h = 0;
    // at(0) raises on an empty result from a failed decode instead of reading past the vector.
    const TColor32 got = Decode(test::BuildTiff(r), w, h).at(0);
    EXPECT_EQ(got >> 24, 0xFFu);
    // The colour channels may be off by up to 3 after the D50 to sRGB conversion, but alpha must
    // be exactly opaque.
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((k.Want >> shift) & 0xFF), 3) << std::hex << got;
  }
}

}  // namespace
}  // namespace brivell
