// Reduced-size decoding for thumbnails and divided decoding for display: never smaller than
// the fitted size, much smaller than the full page where the format allows it, and refused
// past its pixel budget.

#include <cmath>

#include <gtest/gtest.h>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"
#include "brivellutils/Resample.h"

namespace brivell::test {
namespace {

constexpr TColor32 kColour = 0xFF3C78B4u;

std::vector<uint8_t> Encoded(int32_t Width, int32_t Height, TImageType Type) {
  TBitmap32 page(Width, Height);
  page.Clear(kColour);
  std::vector<uint8_t> out;
  if (Type == TImageType::itWebP) {
    TBitmap32Frames frames;
    auto frame = std::make_unique<TBitmap32Frame>();
    static_cast<TBitmap32&>(*frame) = page;
    frames.Add(std::move(frame));
    EncodeWebPFrames(frames, out);
  } else {
    EncodeImage(page, Type, out);
  }
  return out;
}

bool Near(TColor32 a, TColor32 b) {
  for (int s : {0, 8, 16})
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 6) return false;
  return true;
}

TEST(DecodeImageReduced, CoversTheFittedSizeAtAFractionOfTheFullOne) {
  struct TCase {
    const char* Name;
    TImageType Type;
    TImageSize Full, Box, Decoded;
  };
  const TCase cases[] = {
      // 1200 x 1800 fitted into 256 is 170 x 255: DCT scaling by 2/8 gives 300 x 450.
      {"jpeg reduced by 2/8", TImageType::itJpeg, {1200, 1800}, {256, 256}, {300, 450}},
      {"jpeg reduced by 1/8", TImageType::itJpeg, {2000, 3000}, {256, 256}, {250, 375}},
      {"jpeg small page at full size", TImageType::itJpeg, {50, 80}, {256, 256}, {50, 80}},
      {"jpeg without a box", TImageType::itJpeg, {64, 48}, {0, 0}, {64, 48}},
      // WebP is scaled to the fitted size itself.
      {"webp scaled", TImageType::itWebP, {900, 600}, {128, 128}, {128, 85}},
      {"webp small page at full size", TImageType::itWebP, {30, 20}, {128, 128}, {30, 20}},
      {"png at full size", TImageType::itPng, {300, 200}, {64, 64}, {300, 200}},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> bytes = Encoded(c.Full.Width, c.Full.Height, c.Type);
    TBitmap32 bitmap;
    const TImageSize full =
        DecodeImageReduced(bitmap, bytes, c.Type == TImageType::itWebP, c.Box, kMaxBitmapPixels);
    EXPECT_EQ(full, c.Full) << c.Name;
    EXPECT_EQ(bitmap.Width(), c.Decoded.Width) << c.Name;
    EXPECT_EQ(bitmap.Height(), c.Decoded.Height) << c.Name;
    EXPECT_TRUE(Near(bitmap.Pixel(bitmap.Width() / 2, bitmap.Height() / 2), kColour)) << c.Name;
  }
}

TEST(DecodeImageReduced, NeverBelowTheSingleRatioFittedSize) {
  // Boxes whose fitted height lands exactly on a DCT step: the decode must still cover it.
  const std::vector<uint8_t> bytes = Encoded(800, 1600, TImageType::itJpeg);
  for (int32_t box : {100, 200, 256, 400, 799, 800}) {
    TBitmap32 bitmap;
    DecodeImageReduced(bitmap, bytes, false, {box, box}, kMaxBitmapPixels);
    const float x = float(std::min(double(box) / 1600, double(box) / 800));
    EXPECT_GE(bitmap.Width(), int32_t(std::floor(800 * double(x)))) << box;
    EXPECT_GE(bitmap.Height(), int32_t(std::floor(1600 * double(x)))) << box;
  }
}

TEST(DecodeImageReduced, RefusesPagesPastThePixelBudget) {
  struct TCase {
    const char* Name;
    TImageType Type;
    TImageSize Box;
    bool Refused;
  };
  const TCase cases[] = {
      {"png larger than the budget", TImageType::itPng, {64, 64}, true},
      {"jpeg reduced below the budget", TImageType::itJpeg, {64, 64}, false},
      {"jpeg at full size past the budget", TImageType::itJpeg, {0, 0}, true},
      {"webp scaled below the budget", TImageType::itWebP, {64, 64}, false},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> bytes = Encoded(400, 400, c.Type);
    TBitmap32 bitmap;
    auto decode = [&] {
      DecodeImageReduced(bitmap, bytes, c.Type == TImageType::itWebP, c.Box, 100 * 100);
    };
    if (c.Refused) {
      EXPECT_THROW(decode(), EInvalidGraphic) << c.Name;
      EXPECT_TRUE(bitmap.Empty()) << c.Name;
    } else {
      EXPECT_NO_THROW(decode()) << c.Name;
    }
  }
}

// Pages decoded at 1/d for display: each side rounded up as libjpeg-turbo rounds it, any
// answer other than 2, 4 or 8 meaning full size, and the pixels close to the box average of
// the full decode (what the draft resampler would have made of it).
TEST(DecodeImageDivided, DividesAJpegByTheChosenDivisor) {
  struct TCase {
    int Answer;
    int Used;
    TImageSize Decoded;
  };
  const TCase cases[] = {
      {1, 1, {1001, 1503}}, {2, 2, {501, 752}},   {4, 4, {251, 376}},
      {8, 8, {126, 188}},   {3, 1, {1001, 1503}}, {0, 1, {1001, 1503}},
  };
  // A smooth picture: DCT scaling and a box average agree closely on it, as on scanned pages.
  TBitmap32 picture(1001, 1503);
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x)
      picture.SetPixel(x, y,
                       0xFF000000u | uint32_t(x * 255 / 1000) << 16 |
                           uint32_t(y * 255 / 1502) << 8 | uint32_t((x + y) * 255 / 2503));
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodeImage(picture, TImageType::itJpeg, jpeg));
  TBitmap32 full;
  DecodeImage(full, jpeg);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answer);
    TImageSize asked;
    TBitmap32 bitmap;
    const int used = DecodeImageDivided(bitmap, jpeg, [&](TImageSize Full) {
      asked = Full;
      return c.Answer;
    });
    EXPECT_EQ(asked, (TImageSize{1001, 1503}));
    EXPECT_EQ(used, c.Used);
    ASSERT_EQ((TImageSize{bitmap.Width(), bitmap.Height()}), c.Decoded);
    TBitmap32 boxed(bitmap.Width(), bitmap.Height());
    TBitmap32 source = full;
    source.Resampler = std::make_shared<TDraftResampler>();
    source.DrawTo(boxed, boxed.BoundsRect());
    int worst = 0;
    for (int32_t y = 2; y < bitmap.Height() - 2; y += 7)
      for (int32_t x = 2; x < bitmap.Width() - 2; x += 7)
        for (int s : {0, 8, 16})
          worst = std::max(worst, std::abs(int(bitmap.Pixel(x, y) >> s & 0xFF) -
                                           int(boxed.Pixel(x, y) >> s & 0xFF)));
    EXPECT_LE(worst, 12);
  }
}

TEST(DecodeImageDivided, LeavesOtherImagesToTheirDecoders) {
  auto never = [](TImageSize) -> int {
    ADD_FAILURE() << "no divisor is asked for";
    return 2;
  };
  // Not a JPEG: nothing is decoded.
  TBitmap32 bitmap(3, 3);
  EXPECT_EQ(DecodeImageDivided(bitmap, Encoded(300, 200, TImageType::itPng), never), 0);
  EXPECT_EQ(bitmap.Width(), 3);
  // CMYK: the full decoder, at full size.
  const std::vector<uint8_t> cmyk(size_t(40) * 30 * 4, 0);
  EXPECT_EQ(DecodeImageDivided(bitmap, BuildCmykJpeg(40, 30, cmyk, false), never), 1);
  EXPECT_EQ((TImageSize{bitmap.Width(), bitmap.Height()}), (TImageSize{40, 30}));
  // A JPEG cut inside its header raises, divided or not.
  std::vector<uint8_t> cut = Encoded(400, 400, TImageType::itJpeg);
  cut.resize(40);
  EXPECT_THROW(DecodeImageDivided(bitmap, cut, [](TImageSize) { return 2; }), EInvalidGraphic);
}

}  // namespace
}  // namespace brivell::test
