// GIF frames composed on the logical screen: background, disposal 0..7, the restore point,
// the pending clear, positions, delays, and clipping of frames outside the screen.

#include <gtest/gtest.h>

#include <algorithm>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TGifFrameRecipe;
using test::TGifRecipe;

constexpr TColor32 kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kGrey = 0xFF808080, kBlack = 0xFF000000;
// Global palette: 0 red, 1 green, 2 blue, 3 white, 4 grey (background), 5 transparent slot.
const std::vector<TColor32> kPalette = {kRed, kGreen, kBlue, kWhite, kGrey, 0xFF123456};
constexpr uint8_t R = 0, G = 1, B = 2, W = 3, T = 5;

// Frame fills a whole rectangle with one index and gives every frame index 5 as its transparent
// index. A fill of T therefore gives a fully transparent frame, and any other fill is opaque.
// Indices holds w*h entries in row-major order, so a test can change one pixel afterwards:
// Indices[1] is row 0, column 1.
TGifFrameRecipe Frame(int32_t left, int32_t top, int32_t w, int32_t h, int disposal, uint8_t fill,
                      int delay = 10) {
  TGifFrameRecipe f;
  f.Left = left, f.Top = top, f.Width = w, f.Height = h;
  f.Disposal = disposal;
  f.Delay = delay;
  f.Transparent = T;
  f.Indices.assign(size_t(w) * size_t(h), fill);
  return f;
}

// The screen's pixels as a string of letters, row by row, for readable expectations:
// r g b w (colours), . (background grey), k (opaque black), 0 (transparent zero).
std::string Picture(const TBitmap32& b) {
  std::string s;
  for (int32_t y = 0; y < b.Height(); ++y) {
    if (y) s += '|';
    for (int32_t x = 0; x < b.Width(); ++x) {
      switch (b.Pixel(x, y)) {
        case kRed:
          s += 'r';
          break;
        case kGreen:
          s += 'g';
          break;
        case kBlue:
          s += 'b';
          break;
        case kWhite:
          s += 'w';
          break;
        case kGrey:
          s += '.';
          break;
        case kBlack:
          s += 'k';
          break;
        case 0:
          s += '0';
          break;
        default:
          s += '?';
          break;
      }
    }
  }
  return s;
}

// Pictures and Delays run in step with the decoded frames. The loop checks the frame count against
// Pictures before reading Delays, so Delays needs at least as many entries.
struct TCase {
  const char* Name;
  TGifRecipe Recipe;
  std::vector<std::string> Pictures;  // one per decoded frame
  std::vector<uint32_t> Delays;
};

// Every composed case uses a 4x2 screen with the shared palette. The background defaults to index
// 4, so uncovered pixels show as '.'. Passing an index past the table, such as 200, selects the
// black fallback.
TGifRecipe Screen(std::vector<TGifFrameRecipe> frames, int background = 4) {
  TGifRecipe s;
  s.ScreenWidth = 4;
  s.ScreenHeight = 2;
  s.GlobalPalette = kPalette;
  s.BackgroundIndex = background;
  s.Frames = std::move(frames);
  return s;
}

TEST(DecodeGifTest, Composition) {
  // holey covers the screen with disposal 0 and has one transparent pixel at (1,0). A full-screen
  // disposal 0 frame is appended as decoded, so that pixel reads '0' in "r0rr|rrrr".
  TGifFrameRecipe holey = Frame(0, 0, 4, 2, 0, R);
  holey.Indices[1] = T;
  // The left pixel of keyedHole lands on screen (1,0) and is transparent. Under disposal 1 only
  // (2,0) turns green, and (1,0) keeps the red beneath it.
  TGifFrameRecipe keyedHole = Frame(1, 0, 2, 1, 1, G);
  keyedHole.Indices[0] = T;
  // Without a graphic control block the decoder has to fall back to its defaults. The case below
  // expects delay 90 for it.
  TGifFrameRecipe noGce = Frame(0, 0, 1, 1, 0, B);
  noGce.WriteGce = false;

  // Worked case for disposal 2: the second frame paints x 1..2 green. Its area goes back to grey
  // before the third frame, giving "r..r|r..r", and the third frame then puts blue at (3,1).
  // Delays are written as 10 hundredths and expected as 100.
  const TCase cases[] = {
      {"disposal 0, full screen: appended as decoded, transparency kept",
       Screen({holey, Frame(0, 0, 1, 1, 0, G)}),
       {"r0rr|rrrr", "g0rr|rrrr"}, {100, 100}},
      {"disposal 0, smaller: drawn opaque over the background, transparent stays 0",
       Screen({Frame(1, 0, 2, 1, 0, T), Frame(0, 1, 1, 1, 0, B)}),
       {".00.|....", ".00.|b..."}, {100, 100}},
      {"disposal 1: keeps the canvas, skips transparent pixels",
       Screen({Frame(0, 0, 4, 2, 1, R), keyedHole}),
       {"rrrr|rrrr", "rrgr|rrrr"}, {100, 100}},
      {"disposal 2: the frame's area is cleared to the background before the next frame",
       Screen({Frame(0, 0, 4, 2, 1, R), Frame(1, 0, 2, 2, 2, G), Frame(3, 1, 1, 1, 1, B)}),
       {"rrrr|rrrr", "rggr|rggr", "r..r|r..b"}, {100, 100, 100}},
      {"disposal 3: drawn on a copy of the restore point",
       Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 1, 1, 3, G), Frame(1, 0, 1, 1, 3, B)}),
       {"rrrr|rrrr", "grrr|rrrr", "rbrr|rrrr"}, {100, 100, 100}},
      {"disposal 3 first: starts from the background-filled screen",
       Screen({Frame(2, 1, 1, 1, 3, W), Frame(0, 0, 1, 1, 1, G)}),
       {"....|..w.", "g...|..w."}, {100, 100}},
      {"pending clear is applied to a restore-point canvas too",
       Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 2, 1, 2, G), Frame(3, 0, 1, 1, 3, B)}),
       {"rrrr|rrrr", "ggrr|rrrr", "..rb|rrrr"}, {100, 100, 100}},
      {"a full-screen disposal 0 frame leaves the pending clear for the next composed frame",
       Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 2, 1, 2, G), Frame(0, 0, 4, 2, 0, B),
               Frame(3, 1, 1, 1, 1, W), Frame(3, 0, 1, 1, 3, R)}),
       {"rrrr|rrrr", "ggrr|rrrr", "bbbb|bbbb", "..bb|bbbw", "..br|bbbw"},
       {100, 100, 100, 100, 100}},
      {"disposal 4 to 7 produce no frame",
       Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 1, 1, 4, G), Frame(0, 0, 1, 1, 7, G),
               Frame(1, 0, 1, 1, 1, B)}),
       {"rrrr|rrrr", "rbrr|rrrr"}, {100, 100}},
      {"delays below 2 become 9; others are hundredths",
       Screen({Frame(0, 0, 4, 2, 1, R, 0), Frame(0, 0, 1, 1, 1, G, 1), Frame(0, 0, 1, 1, 1, B, 5),
               Frame(0, 0, 1, 1, 1, W, 2)}),
       {"rrrr|rrrr", "grrr|rrrr", "brrr|rrrr", "wrrr|rrrr"}, {90, 90, 50, 20}},
      {"no global table: black background",
       [] {
         // With the global table removed, every frame carries the same palette locally. The
         // indices still resolve, but the screen background becomes black ('k').
         TGifRecipe s = Screen({Frame(0, 0, 1, 1, 1, G), Frame(1, 1, 1, 1, 1, B)});
         s.GlobalPalette.clear();
         for (auto& f : s.Frames) f.LocalPalette = kPalette;
         return s;
       }(),
       {"gkkk|kkkk", "gkkk|kbkk"}, {100, 100}},
      {"background index past the global table: black background",
       Screen({Frame(0, 0, 1, 1, 1, G), Frame(1, 1, 1, 1, 1, B)}, 200),
       {"gkkk|kkkk", "gkkk|kbkk"}, {100, 100}},
      {"frames partly or wholly outside the screen are clipped",
       Screen({Frame(3, 1, 5, 5, 1, G), Frame(100, 100, 3, 3, 1, B), Frame(2, 0, 9, 1, 2, W),
               Frame(0, 0, 1, 1, 1, R)}),
       {"....|...g", "....|...g", "..ww|...g", "r...|...g"}, {100, 100, 100, 100}},
      {"no graphic control extension: disposal 0, delay 0 -> 90 ms",
       Screen({Frame(0, 0, 4, 2, 1, W), noGce}), {"wwww|wwww", "bwww|wwww"}, {100, 90}},
      {"local palette overrides the global one",
       [] {
         // The second frame's index 0 is looked up in its own two-entry table, which gives blue
         // instead of the global red.
         TGifRecipe s = Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 1, 1, 1, 0)});
         s.Frames[1].LocalPalette = {kBlue, kWhite};
         return s;
       }(),
       {"rrrr|rrrr", "brrr|rrrr"}, {100, 100}},
  };
  // An ASSERT failure inside this loop returns from the whole test, so any cases after a count
  // mismatch are not checked.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32Frames frames;
    DecodeImageFrames(frames, test::BuildGif(c.Recipe));
    ASSERT_EQ(frames.Count(), c.Pictures.size());
    for (size_t i = 0; i < frames.Count(); ++i) {
      EXPECT_EQ(Picture(frames[i]), c.Pictures[i]) << "frame " << i;
      EXPECT_EQ(frames[i].FDelay, c.Delays[i]) << "frame " << i;
    }
  }
}

TEST(DecodeGifTest, LongGraphicControlBlockIsReadFromItsFirstFourBytes) {
  // The second frame's graphic control block is one byte longer than usual. Its disposal
  // (3) and delay (5) must be its own, not the first frame's (1 and 10).
  TGifRecipe s =
      Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 1, 1, 3, G, 5), Frame(1, 0, 1, 1, 3, B)});
  test::TBytes bytes = test::BuildGif(s);
  // A graphic control block starts with introducer 0x21, label 0xF9 and size 4. Offsets 3..6 hold
  // the packed flags, the delay and the transparent index, and offset 7 holds the terminator.
  const uint8_t gce[] = {0x21, 0xF9, 0x04};
  auto first = std::search(bytes.begin(), bytes.end(), std::begin(gce), std::end(gce));
  // The search starts one past the first match so that the first frame's block is not found again.
  auto second = std::search(first + 1, bytes.end(), std::begin(gce), std::end(gce));
  ASSERT_NE(second, bytes.end());
  // Setting the size byte to 5 and inserting a zero at offset 7 adds a fifth data byte. The
  // original terminator then follows that extra byte.
  second[2] = 0x05;
  bytes.insert(second + 7, 0x00);  // the extra byte, before the block terminator
  TBitmap32Frames frames;
  DecodeImageFrames(frames, bytes);
  ASSERT_EQ(frames.Count(), 3u);
  EXPECT_EQ(frames[1].FDelay, 50u);
  EXPECT_EQ(Picture(frames[1]), "grrr|rrrr");
  // A disposal 3 frame does not become the restore point itself, so the third frame is drawn on
  // the first frame's red screen.
  EXPECT_EQ(Picture(frames[2]), "rbrr|rrrr");  // the restore point is still the first frame
}

TEST(DecodeGifTest, OneFrameIsAStillImageOfItsOwnSize) {
  // A single frame keeps its own size (not the screen's), straight alpha, no delay.
  TGifRecipe s = Screen({Frame(1, 1, 3, 1, 2, T, 50)});
  s.Frames[0].Indices = {R, T, B};
  TBitmap32Frames frames;
  DecodeImageFrames(frames, test::BuildGif(s));
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames[0].Width(), 3);
  EXPECT_EQ(frames[0].Height(), 1);
  EXPECT_EQ(frames[0].FDelay, 0u);
  EXPECT_EQ(frames[0].Pixel(0, 0), kRed);
  EXPECT_EQ(frames[0].Pixel(1, 0), 0x00123456u);  // straight: colour kept, alpha 0
  EXPECT_EQ(frames[0].Pixel(2, 0), kBlue);
}

TEST(DecodeGifTest, DecodeImageGivesTheFirstFrameStraight) {
  TGifRecipe s = Screen({Frame(0, 0, 2, 2, 1, R), Frame(0, 0, 4, 2, 1, G)});
  // In the 2x2 first frame, index 3 in row-major order is pixel (1,1). That pixel becomes
  // transparent while keeping its colour.
  s.Frames[0].Indices[3] = T;
  TBitmap32 b;
  DecodeImage(b, test::BuildGif(s));
  ASSERT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Pixel(0, 0), kRed);
  EXPECT_EQ(b.Pixel(1, 1), 0x00123456u);
}

TEST(DecodeGifTest, InterlacedRowsLandInDisplayOrder) {
  // Column 0 of row y holds y % 4, so each row can be told apart. Eleven rows reach all four
  // interlace passes (rows 0,8; then 4; then 2,6,10; then the odd rows).
  TGifFrameRecipe f = Frame(0, 0, 2, 11, 0, R);
  for (int32_t y = 0; y < 11; ++y) f.Indices[size_t(y) * 2] = uint8_t(y % 4);
  f.Interlaced = true;
  TGifRecipe s = Screen({f});
  TBitmap32 b;
  DecodeImage(b, test::BuildGif(s));
  ASSERT_EQ(b.Height(), 11);
  for (int32_t y = 0; y < 11; ++y) EXPECT_EQ(b.Pixel(0, y), kPalette[size_t(y % 4)]) << y;
}

TEST(DecodeGifTest, MissingTrailerKeepsCompleteFrames) {
  TGifRecipe s = Screen({Frame(0, 0, 4, 2, 1, R), Frame(0, 0, 1, 1, 1, G)});
  s.Trailer = false;
  TBitmap32Frames frames;
  DecodeImageFrames(frames, test::BuildGif(s));
  EXPECT_EQ(frames.Count(), 2u);
}

TEST(DecodeGifTest, FramesAreAppendedAfterExistingOnes) {
  TBitmap32Frames frames;
  // A 1x1 frame already sits at index 0, so the decoded frames must land at indexes 1 and 2.
  frames.Add().SetSize(1, 1);
  DecodeImageFrames(frames,
                    test::BuildGif(Screen({Frame(0, 0, 1, 1, 1, G), Frame(1, 0, 1, 1, 1, B)})));
  ASSERT_EQ(frames.Count(), 3u);
  // The first composed frame starts from the screen, not from the frame already listed.
  EXPECT_EQ(Picture(frames[1]), "g...|....");
  EXPECT_EQ(Picture(frames[2]), "gb..|....");
}

// The ramp spreads the 2^CodeSize values over 0..255. With code size 2, the step is 255/3 = 85
// (0x55). With code size 4, index 5 gives 5*255/15 = 85 and index 10 gives 170 (0xAA). With code
// size 8, each index maps to itself.
TEST(DecodeGifTest, NoColourTableGivesAGreyRamp) {
  // Neither a global nor a local table: the indices become a grey ramp over the values the
  // LZW code size allows.
  const struct {
    const char* Name;
    int CodeSize;
    std::vector<uint8_t> Indices;
    std::vector<TColor32> Want;
  } cases[] = {
      {"code size 2", 2, {0, 1, 2, 3}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"code size 4", 4, {0, 5, 15, 10}, {0xFF000000, 0xFF555555, 0xFFFFFFFF, 0xFFAAAAAA}},
      {"code size 8", 8, {0, 1, 128, 255}, {0xFF000000, 0xFF010101, 0xFF808080, 0xFFFFFFFF}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TGifRecipe s;
    s.ScreenWidth = 4;
    TGifFrameRecipe f;
    f.Width = 4;
    f.Indices = k.Indices;
    f.MinCodeSize = k.CodeSize;
    f.WriteGce = false;
    // Two frames send DecodeImageFrames down the animation path. The second frame is the reverse
    // of the first, so its pixel (0,0) is the last index, whose ramp value is Want[3].
    s.Frames = {f, f};
    s.Frames[1].Indices = std::vector<uint8_t>(k.Indices.rbegin(), k.Indices.rend());
    const test::TBytes bytes = test::BuildGif(s);
    TBitmap32 b;
    DecodeImage(b, bytes);
    // The screen is 4x1 here, so the first four values of Bits() are the whole image.
    EXPECT_EQ(std::vector<TColor32>(b.Bits(), b.Bits() + 4), k.Want);
    // Every frame of an animation without tables uses the ramp too.
    TBitmap32Frames frames;
    DecodeImageFrames(frames, bytes);
    ASSERT_EQ(frames.Count(), 2u);
    EXPECT_EQ(frames[1].Pixel(0, 0), k.Want[3]);
  }
}

TEST(DecodeGifTest, DamagedLaterFramesKeepTheFramesBefore) {
  const TGifRecipe good = Screen({Frame(0, 0, 4, 2, 1, R), Frame(1, 0, 1, 1, 1, G),
                                  Frame(2, 0, 1, 1, 1, B), Frame(3, 0, 1, 1, 1, W)});
  const test::TBytes full = test::BuildGif(good);
  TGifRecipe firstTwo = good;
  firstTwo.Frames.resize(2);
  firstTwo.Trailer = false;
  // head is used as a byte prefix of full: the cut case below copies full's bytes starting at
  // head.size().
  const test::TBytes head = test::BuildGif(firstTwo);

  test::TBytes strayHeader = head;  // a second file's header where a record should start
  const test::TBytes again = test::BuildGif(good);
  strayHeader.insert(strayHeader.end(), again.begin(), again.end());

  test::TBytes cutInFrame = head;  // the third frame's image data stops half-way
  cutInFrame.insert(cutInFrame.end(), full.begin() + std::ptrdiff_t(head.size()),
                    full.begin() + std::ptrdiff_t(head.size() + 20));

  test::TBytes badRecord = head;  // a record type that does not exist
  // 0x99 is neither an extension, an image descriptor nor a trailer.
  badRecord.insert(badRecord.end(), {0x99, 0x01, 0x02});

  // No global table: the first frame brings its own, the third has none.
  TGifRecipe local = good;
  local.GlobalPalette.clear();
  // Only the first two frames get a table. Frames 2 and 3 have no palette at all, because the
  // global table is gone.
  for (size_t i = 0; i < 2; ++i) local.Frames[i].LocalPalette = kPalette;
  const test::TBytes noPalette = test::BuildGif(local);

  const struct {
    const char* Name;
    test::TBytes Bytes;
    std::vector<std::string> Pictures;
  } cases[] = {
      {"stray second header", strayHeader, {"rrrr|rrrr", "rgrr|rrrr"}},
      {"cut inside the third frame", cutInFrame, {"rrrr|rrrr", "rgrr|rrrr"}},
      {"unknown record", badRecord, {"rrrr|rrrr", "rgrr|rrrr"}},
      {"later frame without a colour table", noPalette, {"rrrr|rrrr", "rgrr|rrrr"}},
      {"undamaged", full, {"rrrr|rrrr", "rgrr|rrrr", "rgbr|rrrr", "rgbw|rrrr"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TBitmap32Frames frames;
    ASSERT_NO_THROW(DecodeImageFrames(frames, k.Bytes));
    std::vector<std::string> got;
    for (size_t i = 0; i < frames.Count(); ++i) got.push_back(Picture(frames[i]));
    EXPECT_EQ(got, k.Pictures);
  }

  // Damage inside the first frame still fails the file.
  test::TBytes cutFirst = full;
  // The 13-byte header, a 6-colour table padded to 8 entries (24 bytes), the 8-byte control block
  // and the 10-byte image descriptor come first. Adding 5 more bytes ends the file inside the
  // first frame's image data.
  cutFirst.resize(13 + 3 * 8 + 8 + 10 + 5);
  TBitmap32Frames frames;
  EXPECT_THROW(DecodeImageFrames(frames, cutFirst), EInvalidGraphic);
}

TEST(DecodeGifTest, DamageLeavingOneFrameGivesTheStillImageAtItsOwnSize) {
  // What is left is a one-image GIF, decoded at its own rectangle as such a file is.
  TGifRecipe s = Screen({Frame(1, 0, 2, 1, 1, G), Frame(0, 0, 1, 1, 1, B)});
  TGifRecipe first = s;
  first.Frames.resize(1);
  first.Trailer = false;
  test::TBytes bytes = test::BuildGif(first);
  // After one complete frame comes a bare header instead of a record. Only the first frame
  // survives, at its own 2x1 rectangle.
  bytes.insert(bytes.end(), {'G', 'I', 'F', '8', '9', 'a'});
  TBitmap32Frames frames;
  DecodeImageFrames(frames, bytes);
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(Picture(frames[0]), "gg");
}

}  // namespace
}  // namespace brivell
