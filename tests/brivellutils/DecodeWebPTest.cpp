// WebP stills and animations: canvas, offsets, dispose and blend methods, durations, and
// the three WebP error texts.

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;
using test::TWebPFrameRecipe;

constexpr TColor32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kGreen = 0xFF00FF00;

// Builds a frame recipe of one solid colour at offset (x, y), with a default duration of 100 ms.
TWebPFrameRecipe Solid(int32_t w, int32_t h, TColor32 c, int32_t x = 0, int32_t y = 0,
                       int duration = 100) {
  TWebPFrameRecipe f;
  f.Bitmap = test::MakeSolid(w, h, c);
  f.X = x, f.Y = y, f.Duration = duration;
  return f;
}

TEST(DecodeWebPTest, StillWithAlphaIsBlendedOverOpaqueBlack) {
  TBitmap32 page = test::MakeSolid(4, 2, kRed);
  // Fully transparent white must come out black, and half-transparent white as 0x80 grey, after
  // blending over opaque black.
  page.SetPixel(0, 0, 0x00FFFFFF);
  page.SetPixel(1, 0, 0x80FFFFFF);
  TBitmap32 b = test::MakeSolid(4, 2, kGreen);  // old content of the same size must not show
  DecodeWebP(b, test::BuildWebPStill(page));
  ASSERT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Pixel(0, 0), kBlack);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF808080u);
  EXPECT_EQ(b.Pixel(2, 1), kRed);
}

TEST(DecodeWebPTest, OpaqueStillIsExact) {
  const TBitmap32 page = test::MakePattern(33, 17);
  TBitmap32 b;
  DecodeWebP(b, test::BuildWebPStill(page));
  ASSERT_EQ(b.Width(), 33);
  // ASSERT stops at the first mismatching pixel and reports its index.
  for (size_t i = 0; i < page.PixelCount(); ++i) ASSERT_EQ(b.Bits()[i], page.Bits()[i]) << i;
  TBitmap32Frames frames;
  // A still run through the frame decoder must give exactly one frame with the same pixels.
  DecodeWebPFrames(frames, test::BuildWebPStill(page));
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames[0].Pixel(32, 16), page.Pixel(32, 16));
}

TEST(DecodeWebPTest, AnimationComposition) {
  // Placed at canvas (2, 0), so its own pixel (0, 0) is canvas (2, 0).
  TWebPFrameRecipe half = Solid(2, 2, 0x00000000, 2, 0);  // fully transparent
  half.Bitmap.SetPixel(0, 0, kBlue);
  TWebPFrameRecipe halfNoBlend = half;
  halfNoBlend.Blend = false;
  // This frame sits on the lower-left quarter, canvas rows 2 and 3.
  TWebPFrameRecipe disposing = Solid(2, 2, kBlue, 0, 2);
  disposing.DisposeToBackground = true;

  struct TWant {
    int32_t X, Y;
    TColor32 Color;
  };
  const struct {
    const char* Name;
    std::vector<TWebPFrameRecipe> Frames;
    std::vector<std::vector<TWant>> Want;  // per frame, sampled pixels
    std::vector<uint32_t> Delays;
  } cases[] = {
      {"offset frame drawn over a copy of the previous frame",
       {Solid(4, 4, kRed), Solid(2, 2, kBlue, 2, 2)},
       {{{0, 0, kRed}, {3, 3, kRed}}, {{0, 0, kRed}, {2, 2, kBlue}, {3, 3, kBlue}, {1, 1, kRed}}},
       {100, 100}},
      {"blending keeps what lies under transparent pixels",
       {Solid(4, 4, kRed), half},
       {{}, {{2, 0, kBlue}, {3, 0, kRed}, {3, 1, kRed}}},
       {100, 100}},
      {"no blending copies transparent pixels",
       {Solid(4, 4, kRed), halfNoBlend},
       {{}, {{2, 0, kBlue}, {0, 0, kRed}}},
       {100, 100}},
      {"dispose to background fills the whole canvas before the frame is drawn",
       {Solid(4, 4, kRed), disposing},
       {{}, {{0, 0, 0xFF112233}, {3, 3, 0xFF112233}, {0, 2, kBlue}, {1, 3, kBlue}}},
       {100, 100}},
      {"first frame smaller than the canvas lies on opaque black",
       {Solid(2, 2, kRed, 2, 2), Solid(2, 2, kBlue)},
       {{{0, 0, kBlack}, {2, 2, kRed}}, {{0, 0, kBlue}, {3, 3, kRed}, {3, 0, kBlack}}},
       {100, 100}},
      {"durations below 20 ms become 90 ms",
       {Solid(4, 4, kRed, 0, 0, 10), Solid(4, 4, kBlue, 0, 0, 0), Solid(4, 4, kRed, 0, 0, 20)},
       {{}, {}, {}},
       {90, 90, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case draws on a 4 x 4 canvas with background 0xFF112233, the colour the dispose case
    // expects to see.
    const TBytes bytes = test::BuildWebPAnim(4, 4, 0xFF112233, c.Frames);
    ASSERT_FALSE(bytes.empty());
    TBitmap32Frames frames;
    DecodeWebPFrames(frames, bytes);
    ASSERT_EQ(frames.Count(), c.Want.size());
    for (size_t i = 0; i < frames.Count(); ++i) {
      ASSERT_EQ(frames[i].Width(), 4);
      ASSERT_EQ(frames[i].Height(), 4);
      // The delay table shows that only durations under 20 ms are replaced, so 20 is kept as it
      // is.
      EXPECT_EQ(frames[i].FDelay, c.Delays[i]) << "frame " << i;
      for (const TWant& w : c.Want[i])
        EXPECT_EQ(frames[i].Pixel(w.X, w.Y), w.Color)
            << "frame " << i << " at " << w.X << "," << w.Y << std::hex << " got "
            << frames[i].Pixel(w.X, w.Y);
    }
    // The still decode is the first frame.
    TBitmap32 first;
    DecodeWebP(first, bytes);
    // The still decode must show the same sampled pixels as frame 0 of the frame decode.
    for (const TWant& w : c.Want[0]) EXPECT_EQ(first.Pixel(w.X, w.Y), w.Color);
  }
}

// Lossy pages keep their transparency in a separate alpha chunk in front of the VP8 data.
TEST(DecodeWebPTest, LossyWithAlphaChunk) {
  TBitmap32 page = test::MakeSolid(8, 4, 0xFF808080);
  // The left 4 x 4 half is fully transparent and the right half is opaque mid-grey.
  page.FillRect({0, 0, 4, 4}, 0x00FFFFFF);
  uint8_t* out = nullptr;
  // The pixels are handed over as bytes in memory at quality 90, with a stride of 8 pixels * 4
  // bytes.
  const size_t size =
      WebPEncodeBGRA(reinterpret_cast<const uint8_t*>(page.Bits()), 8, 4, 8 * 4, 90, &out);
  ASSERT_GT(size, 0u);
  const TBytes still(out, out + size);
  WebPFree(out);
  // Lossy coding moves the grey, so any opaque pixel whose blue byte lies in 113..143 is accepted.
  auto grey = [](TColor32 c) {
    const int g = int(c & 0xFF);
    return (c >> 24) == 0xFF && g > 112 && g < 144;
  };

  TBitmap32 b;
  DecodeWebP(b, still);
  ASSERT_EQ(b.Width(), 8);
  // The transparent half of the lossy still, blended over opaque black, gives black.
  EXPECT_EQ(b.Pixel(1, 1), kBlack);
  EXPECT_TRUE(grey(b.Pixel(6, 2))) << std::hex << b.Pixel(6, 2);

  // The same bitstream as the second frame of an animation, blended over red.
  WebPMux* mux = WebPMuxNew();
  const TBytes red = test::BuildWebPStill(test::MakeSolid(8, 4, kRed));
  // The red frame comes first and the lossy still second, both with blending on.
  for (const TBytes* f : {&red, &still}) {
    WebPMuxFrameInfo info{};
    info.bitstream = {f->data(), f->size()};
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.blend_method = WEBP_MUX_BLEND;
    ASSERT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
  }
  // The fields are background colour and loop count, both 0.
  const WebPMuxAnimParams params{0, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, 8, 4);
  WebPData data;
  WebPDataInit(&data);
  ASSERT_EQ(WebPMuxAssemble(mux, &data), WEBP_MUX_OK);
  const TBytes anim(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPMuxDelete(mux);
  TBitmap32Frames frames;
  DecodeWebPFrames(frames, anim);
  ASSERT_EQ(frames.Count(), 2u);
  // With blending on, the still's transparent half keeps the red of frame 0.
  EXPECT_EQ(frames[1].Pixel(1, 1), kRed);
  EXPECT_TRUE(grey(frames[1].Pixel(6, 2))) << std::hex << frames[1].Pixel(6, 2);
}

TEST(DecodeWebPTest, OneFrameAnimationKeepsItsDuration) {
  TBitmap32Frames frames;
  // Offset, so that the muxer keeps it an animation rather than a still image.
  DecodeWebPFrames(frames, test::BuildWebPAnim(4, 4, 0, {Solid(2, 2, kRed, 2, 2, 10)}));
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames[0].FDelay, 10u);
}

TEST(DecodeWebPTest, ErrorTexts) {
  TBytes anim = test::BuildWebPAnim(4, 4, 0, {Solid(4, 4, kRed), Solid(2, 2, kBlue)});
  // Dropping the last 10 bytes cuts the second frame short.
  TBytes truncated(anim.begin(), anim.end() - 10);
  TBytes fragments = anim;
  fragments[20] |= 0x01;  // VP8X flags byte
  const struct {
    const char* Name;
    TBytes Stream;
    const char* Text;
  } cases[] = {
      {"empty", {}, "not a webp image"},
      {"a PNG",
       [] {
         TBytes b;
         EncodeImage(test::MakePattern(2, 2), TImageType::itPng, b);
         return b;
       }(),
       "not a webp image"},
      {"animation cut short", truncated, "Webp: Could not create demuxing object!"},
      {"fragments flag", fragments, "Webp: Image fragments are not supported for now!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each stream goes through both the frame decoder and the still decoder, and both must raise
    // the same text.
    for (int still = 0; still < 2; ++still) {
      try {
        if (still) {
          TBitmap32 b;
          DecodeWebP(b, c.Stream);
        } else {
          TBitmap32Frames f;
          DecodeWebPFrames(f, c.Stream);
        }
        // Reached only when the decode returned without raising.
        ADD_FAILURE() << "no error";
      } catch (const EBrivellError& e) {
        EXPECT_STREQ(e.what(), c.Text);
      }
    }
  }
}

}  // namespace
}  // namespace brivell
