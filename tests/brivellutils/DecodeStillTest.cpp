// Still images: PNG colour types and depths, BMP header forms and depths, CMYK and grey
// JPEG, TIFF alpha; all come out as straight BGRA.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;

// 16-bit samples scaled to 8 bits with rounding.
uint32_t To8(uint32_t v16) {
  // Adding half the divisor before dividing rounds to nearest: 0x8080 (32896) gives (8388480 +
  // 32767) / 65535 = 128, the 0x80 the grey 16-bit case expects, while 0 and 0xFFFF map to 0 and
  // 255.
  return (v16 * 255 + 32767) / 65535;
}

// Each recipe is built into a PNG and decoded, and the pixels are compared as 0xAARRGGBB words
// with straight alpha, so a transparent pixel keeps its colour: grey 4-bit sample 3 matches the
// tRNS value and becomes 0x00333333 (3 * 17 = 0x33), not zero.
TEST(DecodeStillTest, PngColourTypesAndDepths) {
  using test::TPngRecipe;
  const struct {
    const char* Name;
    TPngRecipe Recipe;
    // Low-depth grey samples are stretched to 8 bits, so 2-bit steps of one become steps of 0x55.
    std::vector<TColor32> Want;  // row-major
  } cases[] = {
      {"grey 1-bit",
       {4, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0, 1, 1, 0}},
       {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}},
      {"grey 2-bit",
       {4, 1, PNG_COLOR_TYPE_GRAY, 2, false, {}, {}, {0, 1, 2, 3}},
       {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"grey 4-bit with tRNS",
       {2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {}, uint16_t(3), {3, 15}},
       {0x00333333, 0xFFFFFFFF}},
      {"grey 16-bit",
       {2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {0x8080, 0x1234}},
       {0xFF808080, 0xFF000000u | To8(0x1234) * 0x010101u}},
      {"grey+alpha 8-bit",
       {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {0x40, 0x80}},
       {0x80404040}},
      {"rgb 8-bit",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {1, 2, 3, 250, 251, 252}},
       {0xFF010203, 0xFFFAFBFC}},
      {"rgba 16-bit",
       {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, {0xFFFF, 0x7FFF, 0x0101, 0x8000}},
       {To8(0x8000) << 24 | 0xFF0000u | To8(0x7FFF) << 8 | To8(0x0101)}},
      {"palette 2-bit with tRNS",
       {3,
        1,
        PNG_COLOR_TYPE_PALETTE,
        2,
        false,
        {0x00102030, 0x80405060, 0xFF708090},
        {},
        {0, 1, 2}},
       {0x00102030, 0x80405060, 0xFF708090}},
      {"palette 8-bit opaque",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0xFFABCDEF, 0xFF010101}, {}, {1, 0}},
       {0xFF010101, 0xFFABCDEF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b;
    DecodeImage(b, test::BuildPng(c.Recipe));
    // Asserted rather than expected, so a wrong size stops the case before the pixel loop indexes
    // past the bitmap.
    ASSERT_EQ(b.Width(), int32_t(c.Recipe.Width));
    ASSERT_EQ(b.Height(), int32_t(c.Recipe.Height));
    for (size_t i = 0; i < c.Want.size(); ++i)
      EXPECT_EQ(b.Bits()[i], c.Want[i]) << "pixel " << i << std::hex << " got " << b.Bits()[i];
  }
}

// 13 x 11 is not a multiple of the 8 x 8 Adam7 block, so the interlace passes end in partial
// blocks at the right and bottom edges.
TEST(DecodeStillTest, InterlacedPngEqualsItsPlainTwin) {
  test::TPngRecipe recipe{13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
  // i * 37 % 256 gives neighbouring samples distinct values, so a pixel placed by the wrong pass
  // shows as a mismatch.
  for (uint32_t i = 0; i < 13 * 11 * 4; ++i) recipe.Samples.push_back(uint16_t(i * 37 % 256));
  TBitmap32 plain, interlaced;
  DecodeImage(plain, test::BuildPng(recipe));
  recipe.Interlaced = true;
  DecodeImage(interlaced, test::BuildPng(recipe));
  // Checked first so the loop below can index both bitmaps with the same count.
  ASSERT_EQ(interlaced.PixelCount(), plain.PixelCount());
  for (size_t i = 0; i < plain.PixelCount(); ++i)
    ASSERT_EQ(interlaced.Bits()[i], plain.Bits()[i]) << i;
}

TEST(DecodeStillTest, BmpForms) {
  using test::TBmpRecipe;
  const std::vector<TColor32> pal = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  auto recipe = [](uint32_t header, int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                   std::vector<uint32_t> px) {
    TBmpRecipe s;
    s.HeaderSize = header, s.Width = w, s.Height = h, s.Bpp = bpp, s.Compression = compression;
    s.Pixels = std::move(px);
    return s;
  };
  // Width 9 makes each 1-bit row spill one pixel into a second byte; Pixels are listed top row
  // first in every recipe, so the bottom-up and top-down 8-bit cases expect the same output.
  TBmpRecipe b1 = recipe(40, 9, 2, 1, 0, {0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0});
  b1.Palette = {0xFF000000, 0xFFFFFFFF};
  TBmpRecipe b4 = recipe(40, 3, 2, 4, 0, {0, 1, 2, 3, 2, 1});
  b4.Palette = pal;
  TBmpRecipe b8TopDown = recipe(40, 3, -2, 8, 0, {0, 1, 2, 3, 2, 1});
  b8TopDown.Palette = pal;
  // Only four palette entries exist, so index 7 must come out opaque black.
  TBmpRecipe b8Short = recipe(40, 2, 1, 8, 0, {1, 7});  // index past the palette: black
  b8Short.Palette = pal;
  // A 12-byte header is the OS/2 core form.
  TBmpRecipe core = recipe(12, 2, 2, 8, 0, {0, 1, 2, 3});
  core.Palette = pal;
  // Compression 3 is bit fields: 0xF800 fills the red mask and 0x07E0 the green one, giving pure
  // red and pure green.
  TBmpRecipe b565 = recipe(40, 2, 1, 16, 3, {0xF800, 0x07E0});
  b565.Masks[0] = 0xF800, b565.Masks[1] = 0x07E0, b565.Masks[2] = 0x001F;
  // The 124-byte V5 header carries an alpha mask, so alpha is kept, unlike the BI_RGB 32-bit case
  // where the fourth byte becomes 0xFF.
  TBmpRecipe v5Alpha = recipe(124, 2, 1, 32, 3, {0x80102030, 0x00FFFFFF});
  v5Alpha.Masks[0] = 0xFF0000, v5Alpha.Masks[1] = 0xFF00, v5Alpha.Masks[2] = 0xFF,
  v5Alpha.Masks[3] = 0xFF000000;

  TBmpRecipe rle8 = recipe(40, 4, 3, 8, 1, {});
  rle8.Palette = pal;
  // Rows are stored bottom-up, so this first row becomes pixels 8 to 11 of the output; pixel 11 is
  // never written and stays index 0.
  rle8.RawData = {3, 1, 0, 0,              // bottom row: run of three 1s, end of line
                  0, 3, 2, 3, 1, 0,        // literal 2 3 1, padded to 16 bits
                  0, 0, 0, 2, 2, 0, 2, 3,  // end of line, move right by 2, run of two 3s
                  0, 1};                   // end of bitmap
  // One 7-pixel row: the run alternates nibbles 1 and 2 over three pixels, the literal adds 3, 0
  // and 2, and the seventh pixel is never written.
  TBmpRecipe rle4 = recipe(40, 7, 1, 4, 2, {});
  rle4.Palette = pal;
  rle4.RawData = {3, 0x12, 0, 3, 0x30, 0x20, 0, 1};  // run 1 2 1, literal 3 0 2

  const struct {
    const char* Name;
    TBmpRecipe Recipe;
    std::vector<TColor32> Want;
  } cases[] = {
      {"RLE8 with literal, delta and unreached pixels",
       rle8,
       {pal[0], pal[0], pal[3], pal[3], pal[2], pal[3], pal[1], pal[0], pal[1], pal[1], pal[1],
        pal[0]}},
      {"RLE4", rle4, {pal[1], pal[2], pal[1], pal[3], pal[0], pal[2], pal[0]}},
      {"1-bit",
       b1,
       {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"4-bit bottom-up",
       b4,
       {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
      {"8-bit top-down",
       b8TopDown,
       {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
      {"8-bit index past the palette", b8Short, {0xFFFF0000, 0xFF000000}},
      {"OS/2 core header", core, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      {"16-bit 5-5-5", recipe(40, 2, 1, 16, 0, {0x7C00, 0x001F}), {0xFFFF0000, 0xFF0000FF}},
      {"16-bit 5-6-5 bit fields", b565, {0xFFFF0000, 0xFF00FF00}},
      {"24-bit",
       recipe(40, 2, 2, 24, 0, {0x010203, 0x040506, 0x070809, 0xFFFEFD}),
       {0xFF010203, 0xFF040506, 0xFF070809, 0xFFFFFEFD}},
      {"32-bit BI_RGB ignores the fourth byte",
       recipe(40, 1, 1, 32, 0, {0x00ABCDEF}),
       {0xFFABCDEF}},
      {"32-bit V5 with alpha mask", v5Alpha, {0x80102030, 0x00FFFFFF}},
  };
  // Width and height are checked before reading pixels; a negative recipe height means top-down,
  // so its absolute value is the row count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b;
    DecodeImage(b, test::BuildBmp(c.Recipe));
    ASSERT_EQ(b.Width(), c.Recipe.Width);
    ASSERT_EQ(b.Height(), std::abs(c.Recipe.Height));
    for (size_t i = 0; i < c.Want.size(); ++i)
      EXPECT_EQ(b.Bits()[i], c.Want[i]) << "pixel " << i << std::hex << " got " << b.Bits()[i];
  }
}

// Returns the largest difference across all four channels, alpha included, so a wrong alpha fails
// the tolerance as well.
int Diff(TColor32 a, TColor32 b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8)
    d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// Full cyan ink leaves no red, so it decodes to 0xFF00FFFF; the test runs once with Adobe-inverted
// samples and once with plain ones, and both must reach the same colours.
TEST(DecodeStillTest, CmykJpeg) {
  // Four 8 x 8 blocks of full cyan, magenta, yellow and black ink; Adobe files store the
  // inverse of the ink amount.
  const uint8_t inks[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
  const TColor32 want[4] = {0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0xFF000000};
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe (inverted)" : "plain");
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x)
        for (int k = 0; k < 4; ++k)
          cmyk.push_back(adobe ? uint8_t(255 - inks[x / 8][k]) : inks[x / 8][k]);
    TBitmap32 b;
    DecodeImage(b, test::BuildCmykJpeg(32, 8, cmyk, adobe));
    ASSERT_EQ(b.Width(), 32);
    // Each colour fills one 8 x 8 block, and the block centre (x * 8 + 4, 4) is read; the
    // tolerance of 3 allows for lossy coding.
    for (int block = 0; block < 4; ++block)
      EXPECT_LE(Diff(b.Pixel(block * 8 + 4, 4), want[block]), 3)
          << block << std::hex << " got " << b.Pixel(block * 8 + 4, 4);
  }
}

TEST(DecodeStillTest, GreyJpeg) {
  std::vector<uint8_t> grey(16 * 8);
  // The left eight columns are 0x20 and the right eight 0xE0; the sampled points sit away from the
  // edge at x = 8, where lossy coding blurs the step.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = i % 16 < 8 ? 0x20 : 0xE0;
  TBitmap32 b;
  DecodeImage(b, test::BuildGreyJpeg(16, 8, grey));
  EXPECT_LE(Diff(b.Pixel(2, 2), 0xFF202020), 2);
  EXPECT_LE(Diff(b.Pixel(13, 5), 0xFFE0E0E0), 2);
}

TEST(DecodeStillTest, ProgressiveJpegAndItsScanLimit) {
  const TBitmap32 page = test::MakeSolid(24, 16, 0xFF3060C0);
  const TBytes progressive = test::BuildProgressiveJpeg(page);
  TBitmap32 b;
  DecodeImage(b, progressive);
  EXPECT_LE(Diff(b.Pixel(12, 8), 0xFF3060C0), 3);

  // The last scan repeated until the file has 1200 scans: each costs a pass over the whole
  // image, so such a file is refused rather than decoded for ever.
  size_t lastScan = 0;
  // Records the offset of the last 0xFF 0xDA start-of-scan marker.
  for (size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) lastScan = i;
  ASSERT_GT(lastScan, 0u);
  // Copies that scan up to, but not including, the final two bytes, which the test takes to be the
  // end-of-image marker.
  const TBytes scan(progressive.begin() + std::ptrdiff_t(lastScan), progressive.end() - 2);
  TBytes endless(progressive.begin(), progressive.end() - 2);
  for (int i = 0; i < 1200; ++i) endless.insert(endless.end(), scan.begin(), scan.end());
  // The end marker goes back on, so the file is well formed apart from its 1200 repeated scans.
  endless.insert(endless.end(), {0xFF, 0xD9});
  EXPECT_THROW(DecodeImage(b, endless), EInvalidGraphic);
}

// Every still format must yield exactly one frame, with no frame delay.
TEST(DecodeStillTest, StillImagesAreOneFrameWithoutDelay) {
  const TBitmap32 page = test::MakePattern(7, 5);
  for (TImageType t :
       {TImageType::itPng, TImageType::itJpeg, TImageType::itBmp, TImageType::itTiff}) {
    TBytes bytes;
    ASSERT_TRUE(EncodeImage(page, t, bytes));
    TBitmap32Frames frames;
    DecodeImageFrames(frames, bytes);
    ASSERT_EQ(frames.Count(), 1u) << int(t);
    EXPECT_EQ(frames[0].FDelay, 0u);
    EXPECT_EQ(frames[0].Width(), 7);
  }
}

TEST(DecodeStillTest, SameSizeBitmapIsFullyOverwritten) {
  // A decoder reusing the caller's same-sized bitmap must not leave old pixels behind.
  TBitmap32 page = test::MakeSolid(6, 4, 0xFF204060);
  // One fully transparent pixel, so a leftover opaque white pixel from the reused bitmap would
  // show up in its alpha.
  page.SetPixel(5, 3, 0x00000000);
  for (TImageType t :
       {TImageType::itPng, TImageType::itBmp, TImageType::itTiff, TImageType::itGif}) {
    TBytes bytes;
    ASSERT_TRUE(EncodeImage(page, t, bytes));
    // Prefilled with opaque white at the same 6 x 4 size, so a decoder may reuse its storage.
    TBitmap32 b = test::MakeSolid(6, 4, 0xFFFFFFFF);
    DecodeImage(b, bytes);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF204060u) << int(t);
    // Only the alpha is checked here, because the colour of a fully transparent pixel is not
    // compared.
    EXPECT_EQ(b.Pixel(5, 3) >> 24, 0u) << int(t);
  }
}

}  // namespace
}  // namespace brivell
