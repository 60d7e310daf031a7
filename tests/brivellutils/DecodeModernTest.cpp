// AVIF, JPEG XL and HEIF: fixtures written by the libraries' own encoders (libavif with aom,
// libjxl, libheif with x265), decoded back and compared with the encoder's input; animations,
// odd sizes, names and signatures, and damaged or lying files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "brivellutils/Errors.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using TBytes = std::vector<uint8_t>;
using codec::TSampleImage;

enum class TFormat { fAvif, fJxl, fHeif };

const char* FormatName(TFormat f) {
  return f == TFormat::fAvif ? "avif" : f == TFormat::fJxl ? "jxl" : "heif";
}

// A picture of Bits-bit samples: smooth ramps (so that the lossy HEVC path stays close) with
// a fine pattern in the low bits, and alpha from fully transparent to opaque.
TSampleImage MakeSamples(int32_t w, int32_t h, int Bits, bool Alpha, uint32_t Seed = 0) {
  TSampleImage s;
  s.Width = w, s.Height = h, s.Bits = Bits, s.Alpha = Alpha;
  // Bits 10 gives max 1023. Products are formed in 64 bits before dividing.
  const uint32_t max = (1u << Bits) - 1;
  s.Rgba.resize(size_t(w) * size_t(h) * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint16_t* p = &s.Rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // Seed shifts red by 7 per step and wraps modulo max+1, so the frames of an animation
      // differ.
      p[0] = uint16_t((uint64_t(x + Seed * 7) * max / std::max(1, w - 1)) % (max + 1));
      p[1] = uint16_t(uint64_t(y) * max / std::max(1, h - 1));
      p[2] = uint16_t((uint64_t(x + y) * max / std::max(1, w + h - 2) + Seed * 40) % (max + 1));
      p[3] = uint16_t(Alpha ? (x == 0 && y == 0
                                   ? 0
                                   : max / 4 + uint64_t(x) * (max - max / 4) / std::max(1, w - 1))
                            : max);
    }
  return s;
}

// HEIF encodes only frames[0], whatever the span holds. Lossless reaches only the AVIF encoder.
TBytes Encode(TFormat f, std::span<const TSampleImage> frames, bool Lossless = true) {
  TBytes out;
  switch (f) {
    case TFormat::fAvif:
      codec::EncodeAvifSamples(frames, Lossless, out);
      break;
    case TFormat::fJxl:
      codec::EncodeJxlSamples(frames, out);
      break;
    case TFormat::fHeif:
      codec::EncodeHeifSamples(frames[0], out);
      break;
  }
  return out;
}

TBytes Encode(TFormat f, const TSampleImage& s) {
  return Encode(f, std::span<const TSampleImage>(&s, 1));
}

// Largest difference of a straight BGRA bitmap from the samples, scaled to 8 bits with
// rounding; colour is compared only where the pixel is visible.
int MaxDifference(const TBitmap32& b, const TSampleImage& s) {
  const uint32_t max = (1u << s.Bits) - 1;
  int worst = 0;
  for (int32_t y = 0; y < s.Height; ++y)
    for (int32_t x = 0; x < s.Width; ++x) {
      const uint16_t* p = &s.Rgba[(size_t(y) * size_t(s.Width) + size_t(x)) * 4];
      const TColor32 c = b.Pixel(x, y);
      // Channels are read from bits 24, 16, 8 and 0 as alpha, red, green and blue. Alpha is
      // checked at every pixel, including the transparent corner.
      const int a = int(c >> 24);
      worst = std::max(worst, std::abs(a - codec::ScaleSample(p[3], max)));
      if (a == 0) continue;
      worst = std::max(worst, std::abs(int(c >> 16 & 0xFF) - codec::ScaleSample(p[0], max)));
      worst = std::max(worst, std::abs(int(c >> 8 & 0xFF) - codec::ScaleSample(p[1], max)));
      worst = std::max(worst, std::abs(int(c & 0xFF) - codec::ScaleSample(p[2], max)));
    }
  return worst;
}

TEST(DecodeModernTest, StillsMatchTheEncodersInput) {
  // Tolerances: lossless AVIF and JPEG XL differ only by the scaling to 8 bits (AVIF stores
  // 16-bit input as 12 bits, one more rounding); HEVC at quality 100, 4:4:4, is near-lossless.
  const struct {
    const char* Name;
    TFormat Format;
    int Bits;
    bool Alpha;
    int32_t Width, Height;
    int Tolerance;
  } cases[] = {
      {"avif 8-bit", TFormat::fAvif, 8, false, 33, 21, 0},
      {"avif 8-bit alpha", TFormat::fAvif, 8, true, 33, 21, 0},
      {"avif 10-bit", TFormat::fAvif, 10, false, 33, 21, 1},
      {"avif 12-bit alpha", TFormat::fAvif, 12, true, 33, 21, 1},
      {"avif 16-bit", TFormat::fAvif, 16, true, 20, 20, 1},
      {"avif 1 x 1", TFormat::fAvif, 8, false, 1, 1, 0},
      {"avif 4097 x 3", TFormat::fAvif, 8, true, 4097, 3, 0},
      {"jxl 8-bit", TFormat::fJxl, 8, false, 33, 21, 0},
      {"jxl 8-bit alpha", TFormat::fJxl, 8, true, 33, 21, 0},
      {"jxl 10-bit alpha", TFormat::fJxl, 10, true, 33, 21, 1},
      {"jxl 12-bit", TFormat::fJxl, 12, false, 33, 21, 1},
      {"jxl 16-bit alpha", TFormat::fJxl, 16, true, 20, 20, 1},
      {"jxl 1 x 1", TFormat::fJxl, 8, true, 1, 1, 0},
      {"jxl 4097 x 3", TFormat::fJxl, 8, false, 4097, 3, 0},
      {"heif 8-bit", TFormat::fHeif, 8, false, 64, 48, 6},
      {"heif 8-bit alpha", TFormat::fHeif, 8, true, 64, 48, 6},
      {"heif 10-bit", TFormat::fHeif, 10, false, 64, 48, 6},
      {"heif 12-bit alpha", TFormat::fHeif, 12, true, 64, 48, 6},
      {"heif 1 x 1", TFormat::fHeif, 8, false, 1, 1, 6},
      {"heif 4097 x 3", TFormat::fHeif, 8, false, 4097, 3, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSampleImage input = MakeSamples(c.Width, c.Height, c.Bits, c.Alpha);
    const TBytes bytes = Encode(c.Format, input);
    TBitmap32 b;
    DecodeImage(b, bytes);
    ASSERT_EQ(b.Width(), c.Width);
    ASSERT_EQ(b.Height(), c.Height);
    EXPECT_LE(MaxDifference(b, input), c.Tolerance);
    // Without alpha, MakeSamples writes max as every alpha sample, so the corner must decode fully
    // opaque.
    if (!c.Alpha) {
      EXPECT_EQ(b.Pixel(0, 0) >> 24, 0xFFu);
    }

    // The same image through the all-frames entry: one straight frame without a delay.
    TBitmap32Frames frames;
    DecodeImageFrames(frames, bytes);
    ASSERT_EQ(frames.Count(), 1u);
    EXPECT_EQ(frames[0].FDelay, 0u);
    EXPECT_LE(MaxDifference(frames[0], input), c.Tolerance);

    // The type comes from the bytes, and the header query must agree with the decoded size.
    const TImageType type = codec::SniffImageType(bytes);
    EXPECT_EQ(GetImageSize(bytes, type), (TImageSize{c.Width, c.Height}));
  }
}

TEST(DecodeModernTest, AnimationsBecomeFramesWithDelays) {
  for (const TFormat f : {TFormat::fAvif, TFormat::fJxl}) {
    SCOPED_TRACE(FormatName(f));
    std::vector<TSampleImage> input;
    const uint32_t delays[] = {40, 100, 250};
    for (uint32_t i = 0; i < 3; ++i) {
      // Seed i makes each frame's colours differ. The delays are expected back unchanged in
      // FDelay.
      input.push_back(MakeSamples(24, 16, 8, true, i));
      input.back().Delay = delays[i];
    }
    const TBytes bytes = Encode(f, input);
    TBitmap32Frames frames;
    DecodeImageFrames(frames, bytes);
    ASSERT_EQ(frames.Count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].FDelay, delays[i]);
      ASSERT_EQ(frames[i].Width(), 24);
      // Frames of an animation are premultiplied: the transparent corner is exactly 0.
      EXPECT_EQ(frames[i].Pixel(0, 0), 0u);
      const TColor32 c = frames[i].Pixel(23, 15);
      const uint16_t* p = &input[i].Rgba[(15 * 24 + 23) * 4];
      // At 8 bits no scaling is needed, so alpha compares raw. At (23,15), alpha is 63 + 23*192/23
      // = 255, so the premultiplied red there equals p[0] within 1.
      EXPECT_EQ(c >> 24, p[3]);
      EXPECT_NEAR(int(c >> 16 & 0xFF), (p[0] * p[3] + 127) / 255, 1);
    }
    // The first frame alone, straight.
    TBitmap32 first;
    DecodeImage(first, bytes);
    // The first frame alone is straight and lossless, so it must match exactly.
    EXPECT_LE(MaxDifference(first, input[0]), 0);
  }
}

TEST(DecodeModernTest, AvifRotationAndMirrorAreApplied) {
  // A 3 x 2 picture stored with its display transformations; the pixel shown at (x, y).
  const TSampleImage base = MakeSamples(3, 2, 8, false);
  // Gives the expected 8-bit pixel of base at (x, y) as opaque ARGB. Lossless 8-bit decoding lets
  // the cases compare exactly.
  auto at = [&](int32_t x, int32_t y) {
    const uint16_t* p = &base.Rgba[(size_t(y) * 3 + size_t(x)) * 4];
    return TColor32(0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  };
  // Rotation counts quarter turns anti-clockwise. Mirror -1 means none, 1 exchanges left and
  // right, and 0 exchanges top and bottom. Example: a quarter turn of the 3x2 image gives 2x3,
  // with the old top-right (2,0) at the new top-left.
  const struct {
    const char* Name;
    int Rotation, Mirror;
    TImageSize Size;
    TColor32 TopLeft, TopRight;
  } cases[] = {
      {"none", 0, -1, {3, 2}, at(0, 0), at(2, 0)},
      {"quarter turn anti-clockwise", 1, -1, {2, 3}, at(2, 0), at(2, 1)},
      {"half turn", 2, -1, {3, 2}, at(2, 1), at(0, 1)},
      {"quarter turn clockwise", 3, -1, {2, 3}, at(0, 1), at(0, 0)},
      {"left and right exchanged", 0, 1, {3, 2}, at(2, 0), at(0, 0)},
      {"top and bottom exchanged", 0, 0, {3, 2}, at(0, 1), at(2, 1)},
      {"turned, then mirrored", 1, 1, {2, 3}, at(2, 1), at(2, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSampleImage s = base;
    s.Rotation = c.Rotation;
    s.Mirror = c.Mirror;
    const TBytes bytes = Encode(TFormat::fAvif, s);
    EXPECT_EQ(GetImageSize(bytes, TImageType::itAvif), c.Size);
    TBitmap32 b;
    DecodeImage(b, bytes);
    ASSERT_EQ((TImageSize{b.Width(), b.Height()}), c.Size);
    EXPECT_EQ(b.Pixel(0, 0), c.TopLeft);
    EXPECT_EQ(b.Pixel(c.Size.Width - 1, 0), c.TopRight);
  }
}

TEST(DecodeModernTest, TypesFromNamesAndSignatures) {
  const struct {
    const char* Name;
    TImageType Type;
  } names[] = {{"a.avif", TImageType::itAvif}, {"B.AVIF", TImageType::itAvif},
               {"c.jxl", TImageType::itJxl},   {"d.heic", TImageType::itHeif},
               {"e.HEIF", TImageType::itHeif}, {".hidden.avif", TImageType::itUnk},
               {"f.avifs", TImageType::itUnk}, {"g.jxl.txt", TImageType::itUnk}};
  // Per the table, matching ignores case, the name must end with the exact extension, and a
  // leading-dot name is unknown.
  for (const auto& n : names) EXPECT_EQ(GetImageType(n.Name), n.Type) << n.Name;
  // The first seven types keep their numbers; the new ones follow them.
  EXPECT_EQ(int(TImageType::itTiff), 6);
  EXPECT_EQ(int(TImageType::itAvif), 7);
  EXPECT_EQ(int(TImageType::itJxl), 8);
  EXPECT_EQ(int(TImageType::itHeif), 9);

  // Builds an ftyp box: a big-endian size (16 bytes for size, type, major brand and minor version,
  // plus 4 per compatible brand), then the brands. Two compatible brands give size 24.
  auto ftyp = [](const char* major, std::vector<const char*> compatible) {
    TBytes b = {0, 0, 0, uint8_t(16 + 4 * compatible.size()), 'f', 't', 'y', 'p'};
    b.insert(b.end(), major, major + 4);
    b.insert(b.end(), {0, 0, 0, 0});
    for (const char* c : compatible) b.insert(b.end(), c, c + 4);
    return b;
  };
  const struct {
    const char* Name;
    TBytes Bytes;
    TImageType Type;
  } sigs[] = {
      {"avif brand", ftyp("avif", {"mif1", "miaf"}), TImageType::itAvif},
      {"avis brand", ftyp("avis", {}), TImageType::itAvif},
      {"mif1 with avif compatible", ftyp("mif1", {"avif"}), TImageType::itAvif},
      {"heic brand", ftyp("heic", {"mif1"}), TImageType::itHeif},
      {"mif1 alone", ftyp("mif1", {"heic"}), TImageType::itHeif},
      {"mp4 video", ftyp("isom", {"mp41"}), TImageType::itUnk},
      {"jxl codestream", {0xFF, 0x0A, 0x00}, TImageType::itJxl},
      {"jxl container",
       {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A},
       TImageType::itJxl},
      {"short", {0, 0, 0, 0x10, 'f', 't', 'y', 'p'}, TImageType::itUnk},
  };
  // The "short" sample claims 16 bytes but holds only 8, and must come out unknown.
  for (const auto& s : sigs) EXPECT_EQ(codec::SniffImageType(s.Bytes), s.Type) << s.Name;
}

// Runs every entry point on the bytes; only the program's own errors may escape.
void DecodeEverything(TByteSpan s) {
  // Each entry point runs in its own try, so one throwing does not skip the others. Any exception
  // that is not an EBrivellError leaves this function and fails the test.
  const std::function<void()> calls[] = {
      [&] {
        TBitmap32 b;
        DecodeImage(b, s);
      },
      [&] {
        TBitmap32Frames f;
        DecodeImageFrames(f, s);
      },
      [&] {
        // The size query is tried under every type from 0 through itHeif, including the wrong
        // ones.
        for (int t = 0; t <= int(TImageType::itHeif); ++t) GetImageSize(s, TImageType(t));
      },
      [&] {
        TBitmap32 b;
        DecodeImageReduced(b, s, false, {16, 16}, int64_t(1) << 22);
      },
  };
  for (const auto& call : calls) {
    try {
      call();
    } catch (const EBrivellError&) {
    }
  }
}

struct TSample {
  const char* Name;
  TBytes Bytes;
};

std::vector<TSample> DamageSamples() {
  // A two-frame 12x8 animation with delay 50, built from seeds 0 and 1 so the frames differ.
  std::vector<TSampleImage> anim = {MakeSamples(12, 8, 8, true, 0), MakeSamples(12, 8, 8, true, 1)};
  anim[0].Delay = anim[1].Delay = 50;
  return {
      {"avif", Encode(TFormat::fAvif, MakeSamples(16, 12, 10, true))},
      {"avif sequence", Encode(TFormat::fAvif, anim)},
      {"jxl", Encode(TFormat::fJxl, MakeSamples(16, 12, 8, true))},
      {"jxl animation", Encode(TFormat::fJxl, anim)},
      {"heif", Encode(TFormat::fHeif, MakeSamples(16, 12, 8, true))},
  };
}

TEST(DecodeModernTest, TruncatedFilesFailCleanly) {
  for (const TSample& s : DamageSamples()) {
    SCOPED_TRACE(s.Name);
    const size_t n = s.Bytes.size();
    // The step n/60 cuts each sample at about 60 lengths, at least 1 byte apart. For n = 1200 that
    // is every 20 bytes.
    for (size_t len = 0; len < n; len += std::max<size_t>(1, n / 60)) {
      SCOPED_TRACE(len);
      const TByteSpan cut(s.Bytes.data(), len);
      DecodeEverything(cut);
      // Well before the end every decode of all frames is the one clean error.
      if (len < n * 9 / 10) {
        TBitmap32Frames f;
        try {
          DecodeImageFrames(f, cut);
          ADD_FAILURE() << "decoded a cut file";
        } catch (const EInvalidGraphic& e) {
          EXPECT_STREQ(e.what(), "Invalid stream format");
        }
      }
    }
  }
}

TEST(DecodeModernTest, CorruptFilesFailCleanly) {
  // A xorshift generator with a fixed seed, so the same corruptions are produced on every run.
  uint32_t rng = 2024;
  auto next = [&] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  for (const TSample& s : DamageSamples()) {
    SCOPED_TRACE(s.Name);
    for (int variant = 0; variant < 120; ++variant) {
      TBytes b = s.Bytes;
      // Each variant changes one to three bytes.
      for (int c = 1 + int(next() % 3); c > 0; --c) {
        // Half of the positions fall in the first 400 bytes, or the whole file if it is shorter.
        // The rest fall anywhere.
        const size_t at = next() % 2 ? next() % std::min<size_t>(400, b.size()) : next() % b.size();
        b[at] = uint8_t(next());
      }
      DecodeEverything(b);
    }
  }
}

void PutBE32(TBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
}

// Every "ispe" (image spatial extent) property of an AVIF or HEIF file set to w x h.
TBytes WithExtent(TBytes b, uint32_t w, uint32_t h) {
  for (size_t i = 0; i + 16 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, "ispe", 4) == 0) {
      PutBE32(b, i + 8, w);
      PutBE32(b, i + 12, h);
    }
  return b;
}

// A JPEG XL codestream whose size header claims w x h: the small-image header of the
// encoded file (1 + 5 + 3 bits for a square multiple of 8) replaced bit by bit with the
// long form (selector 2: 18-bit sizes); the rest of the stream follows unchanged.
TBytes JxlClaiming(uint32_t w, uint32_t h) {
  TBytes orig = Encode(TFormat::fJxl, MakeSamples(8, 8, 8, false));
  EXPECT_EQ(orig[0], 0xFF);
  std::vector<bool> bits;
  for (size_t i = 2; i < orig.size(); ++i)
    for (int k = 0; k < 8; ++k) bits.push_back(orig[i] >> k & 1);
  EXPECT_TRUE(bits[0]);                                   // small
  // A nonzero ratio means the original has no width field, so the rest of the stream starts at bit
  // 9.
  EXPECT_NE((bits[6] | bits[7] << 1 | bits[8] << 2), 0);  // a ratio: no separate width
  std::vector<bool> header = {false};
  auto put = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) header.push_back(v >> k & 1);
  };
  // put(2, 2) writes 2 as two bits, least significant first. For a claim of 16385, the 18-bit
  // field holds 16384.
  put(2, 2), put(h - 1, 18), put(0, 3), put(2, 2), put(w - 1, 18);
  header.insert(header.end(), bits.begin() + 9, bits.end());
  TBytes out = {0xFF, 0x0A};
  for (size_t i = 0; i < header.size(); i += 8) {
    uint8_t v = 0;
    for (size_t k = 0; k < 8 && i + k < header.size(); ++k) v |= uint8_t(header[i + k]) << k;
    out.push_back(v);
  }
  return out;
}

TEST(DecodeModernTest, SizesPastTheLimitAreRefusedBeforeDecoding) {
  const TBytes avif = Encode(TFormat::fAvif, MakeSamples(8, 8, 8, false));
  const TBytes heif = Encode(TFormat::fHeif, MakeSamples(8, 8, 8, false));
  const struct {
    const char* Name;
    TBytes Stream;
  } cases[] = {
      {"avif 20000 x 20000", WithExtent(avif, 20000, 20000)},
      {"avif 16385 x 16385", WithExtent(avif, 16385, 16385)},
      {"avif 0 x 8", WithExtent(avif, 0, 8)},
      {"heif 20000 x 20000", WithExtent(heif, 20000, 20000)},
      {"heif 2^31 x 1", WithExtent(heif, 0x80000000u, 1)},
      {"jxl 200000 x 200000", JxlClaiming(200000, 200000)},
      {"jxl 16385 x 16385", JxlClaiming(16385, 16385)},
  };
  // Besides the exception, both outputs must stay empty, so nothing partial is left behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b;
    EXPECT_THROW(DecodeImage(b, c.Stream), EInvalidGraphic);
    EXPECT_TRUE(b.Empty());
    TBitmap32Frames f;
    EXPECT_THROW(DecodeImageFrames(f, c.Stream), EInvalidGraphic);
    EXPECT_TRUE(f.Empty());
  }
  // The header query reads the claim without decoding anything.
  EXPECT_EQ(GetImageSize(JxlClaiming(16385, 16385), TImageType::itJxl), (TImageSize{16385, 16385}));
}

TEST(DecodeModernTest, ReducedDecodeChecksTheBudgetFirst) {
  const TBytes jxl = Encode(TFormat::fJxl, MakeSamples(300, 200, 8, false));
  TBitmap32 b;
  // The budget is compared with the source's 300*200 = 60000 pixels. One less throws, and exactly
  // 60000 decodes at full size, even though the target is 30x20.
  EXPECT_THROW(DecodeImageReduced(b, jxl, false, {30, 20}, 300 * 200 - 1), EInvalidGraphic);
  EXPECT_EQ(DecodeImageReduced(b, jxl, false, {30, 20}, 300 * 200), (TImageSize{300, 200}));
  EXPECT_EQ(b.Width(), 300);
}

TEST(DecodeModernTest, SaveAsReencodesOnlyToTheClassicTypes) {
  TBitmap32 page(4, 4);
  TBytes out;
  // EncodeImage refuses all three modern types and writes nothing into out.
  for (const TImageType t : {TImageType::itAvif, TImageType::itJxl, TImageType::itHeif})
    EXPECT_FALSE(EncodeImage(page, t, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace brivell
