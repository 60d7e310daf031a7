// Image types from file names and pixel sizes from headers.

#include <gtest/gtest.h>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;

TEST(ImageTypeTest, TypeFromName) {
  // The cases show that the match ignores case and only the last extension counts. A file name
  // that is nothing but a dotted name (".jpg", ".hidden.jpg") is unknown, and dots or extensions
  // in directory parts are ignored.
  const struct {
    const char* Name;
    TImageType Type;
  } cases[] = {
      {"page.jpg", TImageType::itJpeg},     {"page.jpeg", TImageType::itJpeg},
      {"PAGE.JPG", TImageType::itJpeg},     {"a/b.c/page.JpEg", TImageType::itJpeg},
      {"page.png", TImageType::itPng},      {"page.gif", TImageType::itGif},
      {"page.bmp", TImageType::itBmp},      {"page.webp", TImageType::itWebP},
      {"page.tif", TImageType::itTiff},     {"page.TIFF", TImageType::itTiff},
      {"page.jpe", TImageType::itUnk},      {"page.jpg.txt", TImageType::itUnk},
      {".jpg", TImageType::itUnk},          {"dir/.hidden.jpg", TImageType::itUnk},
      {".dir/page.png", TImageType::itPng}, {"page", TImageType::itUnk},
      {"dir.png/page", TImageType::itUnk},  {"", TImageType::itUnk},
      {"page.", TImageType::itUnk},         {"archive.cbz", TImageType::itUnk},
  };
  for (const auto& c : cases) EXPECT_EQ(GetImageType(c.Name), c.Type) << c.Name;
}

TEST(ImageTypeTest, SizeFromEveryHeader) {
  const TBitmap32 page = test::MakePattern(37, 23);
  auto encoded = [&](TImageType t) {
    TBytes out;
    EXPECT_TRUE(EncodeImage(page, t, out));
    return out;
  };
  test::TBmpRecipe topDown;
  topDown.Width = 5;
  // A negative height marks a top-down BMP, and the size query must return it with its sign.
  topDown.Height = -3;
  topDown.Pixels.assign(15, 0x123456);
  test::TBmpRecipe core;
  // A 12-byte header is the OS/2 core form, read with its own field layout.
  core.HeaderSize = 12;
  core.Width = 6;
  core.Height = 4;
  core.Pixels.assign(24, 0x123456);
  TBitmap32Frames anim;
  for (int i = 0; i < 2; ++i) {
    // 41 x 19 differs from the 37 x 23 page, so the animated case shows the canvas size is read
    // from the animation itself.
    anim.Add().SetSize(41, 19);
    anim.Last().Clear(0xFF000000u | uint32_t(i) * 0x102030u);
    anim.Last().FDelay = 100;
  }
  TBytes animWebP;
  EncodeWebPFrames(anim, animWebP);

  // Worked header cases: the GIF width bytes 0x34 0x12 are little-endian 0x1234, and its height
  // has one byte 0x07 with the missing one read as 0, giving 7. The BMP width has three 0xFF bytes
  // and a missing fourth, giving 0x00FFFFFF. The PNG width 0xFFFFFFFE read as a signed 32-bit
  // value is -2. A PNG stream given as WebP yields 0 x 0 rather than raising.
  const struct {
    const char* Name;
    TBytes Stream;
    TImageType Type;
    TImageSize Size;
  } cases[] = {
      {"png", encoded(TImageType::itPng), TImageType::itPng, {37, 23}},
      {"jpeg", encoded(TImageType::itJpeg), TImageType::itJpeg, {37, 23}},
      {"gif", encoded(TImageType::itGif), TImageType::itGif, {37, 23}},
      {"bmp", encoded(TImageType::itBmp), TImageType::itBmp, {37, 23}},
      {"tiff", encoded(TImageType::itTiff), TImageType::itTiff, {37, 23}},
      {"webp still", test::BuildWebPStill(page), TImageType::itWebP, {37, 23}},
      {"webp animated", animWebP, TImageType::itWebP, {41, 19}},
      {"top-down bmp keeps its sign", test::BuildBmp(topDown), TImageType::itBmp, {5, -3}},
      {"bmp with the OS/2 core header", test::BuildBmp(core), TImageType::itBmp, {6, 4}},
      {"unknown type", encoded(TImageType::itPng), TImageType::itUnk, {0, 0}},
      {"png named webp", encoded(TImageType::itPng), TImageType::itWebP, {0, 0}},
      // Header-only types read missing bytes as 0 and never raise.
      {"empty png", {}, TImageType::itPng, {0, 0}},
      {"short gif",
       {'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 0x07},
       TImageType::itGif,
       {0x1234, 7}},
      {"short bmp",
       {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF},
       TImageType::itBmp,
       {0x00FFFFFF, 0}},
      {"png width above 2^31",
       {0x89, 'P', 'N', 'G', 13,   10,   26,   10,   0, 0, 0, 13,
        'I',  'H', 'D', 'R', 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 2},
       TImageType::itPng,
       {-2, 2}},
      {"empty webp", {}, TImageType::itWebP, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetImageSize(c.Stream, c.Type), c.Size) << c.Name;
  }
}

TEST(ImageTypeTest, SizeOfUnreadableJpegOrTiffRaises) {
  const TBytes garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
  // A little-endian TIFF header whose first directory offset, 0x7FFFFFFF, lies far past the 8
  // bytes given.
  const TBytes tiffGarbage = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  const struct {
    const char* Name;
    TBytes Stream;
    TImageType Type;
  } cases[] = {
      {"truncated jpeg", garbage, TImageType::itJpeg},
      {"empty jpeg", {}, TImageType::itJpeg},
      {"webp named jpeg", test::BuildWebPStill(test::MakePattern(2, 2)), TImageType::itJpeg},
      {"tiff with a bad directory offset", tiffGarbage, TImageType::itTiff},
      {"empty tiff", {}, TImageType::itTiff},
  };
  // Unlike the header-only types, JPEG and TIFF size queries raise EInvalidGraphic on unreadable
  // input instead of returning 0 x 0.
  for (const auto& c : cases)
    EXPECT_THROW(GetImageSize(c.Stream, c.Type), EInvalidGraphic) << c.Name;
}

TEST(ImageTypeTest, WebPLibrariesAreLinked) {
  EXPECT_TRUE(LoadWebPLibraries());
}

}  // namespace
}  // namespace brivell
