// Every encoder read back by the decoders.

#include <gtest/gtest.h>

#include <cstdlib>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;

// Returns the largest absolute difference over all four 8-bit channels, alpha included. For
// example, 0xFF102030 against 0xFF132030 gives 3.
int MaxChannelDiff(TColor32 a, TColor32 b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8)
    d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// A page with smooth areas (for JPEG) and a transparent corner when Alpha is set.
TBitmap32 MakePage(int32_t w, int32_t h, bool Alpha) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Red ramps with x and green with y. At w = 64, x = 63 gives 63 * 255 / 64 = 251.
      const uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), bl = 128;
      uint32_t a = 0xFF;
      if (Alpha && x < w / 3 && y < h / 3) a = 0;
      // The last two columns are half transparent. At 64 x 48 they never overlap the transparent
      // top-left third, which ends at x = 20.
      if (Alpha && x >= w - 2) a = 0x80;
      b.SetPixel(x, y, a << 24 | r << 16 | g << 8 | bl);
    }
  return b;
}

TEST(EncodeRoundTripTest, StillFormats) {
  const struct {
    const char* Name;
    TImageType Type;
    bool Alpha;
    // JPEG and the dithered GIF palette are lossy, hence their larger tolerances.
    int Tolerance;  // per channel, on pixels that are not fully transparent
  } cases[] = {
      {"png opaque", TImageType::itPng, false, 0},
      {"png alpha", TImageType::itPng, true, 0},
      {"bmp opaque", TImageType::itBmp, false, 0},
      {"bmp alpha", TImageType::itBmp, true, 0},
      {"tiff opaque", TImageType::itTiff, false, 0},
      {"tiff alpha", TImageType::itTiff, true, 1},
      {"jpeg", TImageType::itJpeg, false, 12},
      {"gif (dithered palette)", TImageType::itGif, false, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBitmap32 page = MakePage(64, 48, c.Alpha);
    TBytes bytes;
    ASSERT_TRUE(EncodeImage(page, c.Type, bytes));
    TBitmap32 back;
    DecodeImage(back, bytes);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    int worst = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const TColor32 want = page.Pixel(x, y), got = back.Pixel(x, y);
        // A fully transparent pixel's colour need not survive, so only its zero alpha is checked.
        if ((want >> 24) == 0) {
          EXPECT_EQ(got >> 24, 0u) << x << "," << y;
          continue;
        }
        worst = std::max(worst, MaxChannelDiff(want, got));
      }
    EXPECT_LE(worst, c.Tolerance);
  }
}

TEST(EncodeRoundTripTest, GifKeepsTransparencyAndOpaqueColours) {
  // The page uses only three colours (transparent, dark blue, white), so the GIF palette can hold
  // them exactly.
  TBitmap32 page = test::MakeSolid(20, 10, 0xFF112233);
  page.FillRect({0, 0, 5, 5}, 0x00000000);
  page.FillRect({10, 0, 20, 10}, 0xFFFFFFFF);
  TBytes bytes;
  ASSERT_TRUE(EncodeImage(page, TImageType::itGif, bytes));
  TBitmap32 back;
  DecodeImage(back, bytes);
  EXPECT_EQ(back.Pixel(2, 2) >> 24, 0u);
  EXPECT_EQ(back.Pixel(7, 7), 0xFF112233u);
  EXPECT_EQ(back.Pixel(15, 5), 0xFFFFFFFFu);
}

TEST(EncodeRoundTripTest, WebPAndUnknownWriteNothing) {
  const TBitmap32 page = test::MakePattern(4, 4);
  for (TImageType t : {TImageType::itWebP, TImageType::itUnk}) {
    // A refused type must return false and leave the existing bytes untouched.
    TBytes out = {1, 2, 3};
    EXPECT_FALSE(EncodeImage(page, t, out));
    EXPECT_EQ(out, (TBytes{1, 2, 3}));
  }
}

TEST(EncodeRoundTripTest, EncodersAppendAfterExistingBytes) {
  const TBitmap32 page = test::MakePattern(9, 7);
  TBytes out = {0xAB};
  ASSERT_TRUE(EncodeImage(page, TImageType::itPng, out));
  ASSERT_GT(out.size(), 1u);
  EXPECT_EQ(out[0], 0xAB);
  TBitmap32 back;
  // Decoding from byte 1 shows the PNG was appended whole after the 0xAB already in the buffer.
  DecodeImage(back, TByteSpan(out).subspan(1));
  EXPECT_EQ(back.Pixel(3, 4), page.Pixel(3, 4));
}

TEST(EncodeRoundTripTest, EmptyBitmapIsRefused) {
  const TBitmap32 empty;
  for (TImageType t : {TImageType::itPng, TImageType::itJpeg, TImageType::itGif, TImageType::itBmp,
                       TImageType::itTiff}) {
    TBytes out;
    // The refusal must raise before anything is appended.
    EXPECT_THROW(EncodeImage(empty, t, out), EInvalidGraphic) << int(t);
    EXPECT_TRUE(out.empty());
  }
}

TEST(EncodeRoundTripTest, AnimatedGifKeepsDelaysAndTransparency) {
  TBitmap32Frames frames;
  const uint32_t delays[] = {100, 40, 250};
  for (int i = 0; i < 3; ++i) {
    TBitmap32Frame& f = frames.Add();
    f.SetSize(16, 12);
    // Each frame gets a different opaque red, 0x40, 0x80 and 0xC0, with a transparent corner.
    f.Clear(0xFF000000u | uint32_t(0x40 * (i + 1)) << 16);
    f.FillRect({0, 0, 4, 4}, 0);  // transparent corner
    f.FDelay = delays[i];
  }
  TBytes bytes;
  EncodeGifFrames(frames, bytes);
  TBitmap32Frames back;
  DecodeImageFrames(back, bytes);
  ASSERT_EQ(back.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].FDelay, delays[i]);
    EXPECT_EQ(back[i].Width(), 16);
    EXPECT_EQ(back[i].Pixel(1, 1), 0u);  // premultiplied transparent
    EXPECT_EQ(back[i].Pixel(8, 8), frames[i].Pixel(8, 8));
  }
}

TEST(EncodeRoundTripTest, AnimatedWebPKeepsFramesAndDurations) {
  TBitmap32Frames frames;
  const uint32_t delays[] = {120, 80, 200};
  for (int i = 0; i < 3; ++i) {
    TBitmap32Frame& f = frames.Add();
    static_cast<TBitmap32&>(f) = test::MakePattern(24, 18, uint32_t(i));
    f.FDelay = delays[i];
  }
  TBytes bytes;
  EncodeWebPFrames(frames, bytes);
  TBitmap32Frames back;
  DecodeWebPFrames(back, bytes);
  ASSERT_EQ(back.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].FDelay, delays[i]);
    // The pixels must match exactly, with no tolerance.
    for (int32_t y = 0; y < 18; ++y)
      for (int32_t x = 0; x < 24; ++x)
        ASSERT_EQ(back[i].Pixel(x, y), frames[i].Pixel(x, y)) << x << "," << y;
  }
  TBitmap32 first;
  DecodeWebP(first, bytes);
  EXPECT_EQ(first.Pixel(5, 5), frames[0].Pixel(5, 5));
}

TEST(EncodeRoundTripTest, MultiPageTiffDecodesAsItsFirstPage) {
  const TBitmap32 p1 = test::MakePattern(10, 8, 1), p2 = test::MakePattern(30, 20, 2);
  const TBitmap32* pages[] = {&p1, &p2};
  TBytes bytes;
  codec::EncodeTiffPages(pages, bytes);
  // The size query reads only the first page's header, 10 x 8, not the later 30 x 20 page.
  EXPECT_EQ(GetImageSize(bytes, TImageType::itTiff), (TImageSize{10, 8}));
  TBitmap32Frames frames;
  DecodeImageFrames(frames, bytes);
  ASSERT_EQ(frames.Count(), 1u);
  // A multi-page TIFF gives one frame with no delay.
  EXPECT_EQ(frames[0].FDelay, 0u);
  ASSERT_EQ(frames[0].Width(), 10);
  EXPECT_EQ(frames[0].Pixel(7, 6), p1.Pixel(7, 6));
}

}  // namespace
}  // namespace brivell
