// Reduced-size decoding for thumbnails: never smaller than the fitted size, much smaller
// than the full page where the format allows it, and refused past its pixel budget.

#include <cmath>

#include <gtest/gtest.h>

#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"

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

}  // namespace
}  // namespace brivell::test
