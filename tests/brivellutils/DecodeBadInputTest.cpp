// Damaged, truncated and lying images of every type end in an error or a clean result,
// never a crash, a hang or an allocation past the pixel limit; decodes of different
// streams run concurrently.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "DecodeFixtures.h"
#include "brivellutils/Errors.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using test::TBytes;

// Runs every entry point on the bytes; only the program's own errors may escape.
void DecodeEverything(TByteSpan s) {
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
        TBitmap32 b;
        DecodeWebP(b, s);
      },
      [&] {
        TBitmap32Frames f;
        DecodeWebPFrames(f, s);
      },
      [&] {
        for (int t = 0; t <= int(TImageType::itTiff); ++t) GetImageSize(s, TImageType(t));
      },
  };
  for (const auto& call : calls) {
    try {
      call();
    } catch (const EBrivellError&) {
    }
  }
}

int64_t ClaimedPixels(TByteSpan s) {
  try {
    const TImageSize size = GetImageSize(s, codec::SniffImageType(s));
    return int64_t(std::abs(int64_t(size.Width))) * std::abs(int64_t(size.Height));
  } catch (const EBrivellError&) {
    return 0;
  }
}

struct TSample {
  const char* Name;
  TBytes Bytes;
};

std::vector<TSample> Samples() {
  TBitmap32 page = test::MakePattern(40, 30);
  page.FillRect({0, 0, 8, 8}, 0x40FF0000);
  auto enc = [&](TImageType t) {
    TBytes b;
    EncodeImage(page, t, b);
    return b;
  };
  test::TGifRecipe gif;
  gif.ScreenWidth = 12, gif.ScreenHeight = 10;
  gif.GlobalPalette = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) {
    test::TGifFrameRecipe f;
    f.Left = i, f.Top = i, f.Width = 8, f.Height = 6, f.Disposal = i, f.Delay = 3;
    f.Transparent = 3;
    f.Interlaced = i == 2;
    for (int p = 0; p < 48; ++p) f.Indices.push_back(uint8_t((p + i) % 4));
    gif.Frames.push_back(f);
  }
  test::TBmpRecipe bmp8;
  bmp8.Width = 13, bmp8.Height = -7, bmp8.Bpp = 8;
  bmp8.Palette = {0xFF000000, 0xFFFFFFFF, 0xFF808080};
  for (int p = 0; p < 91; ++p) bmp8.Pixels.push_back(uint32_t(p % 3));
  std::vector<test::TWebPFrameRecipe> webp(3);
  for (int i = 0; i < 3; ++i) {
    webp[size_t(i)].Bitmap = test::MakePattern(10 - 2 * i, 8, uint32_t(i));
    webp[size_t(i)].X = 2 * i;
    webp[size_t(i)].DisposeToBackground = i == 1;
    webp[size_t(i)].Blend = i != 2;
  }
  const TBitmap32 p2 = test::MakePattern(5, 5);
  const TBitmap32* pages[] = {&page, &p2};
  TBytes tiff2;
  codec::EncodeTiffPages(pages, tiff2);
  test::TPngRecipe png16{23, 17, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, {}, {}, {}};
  for (uint32_t i = 0; i < 23 * 17 * 4; ++i) png16.Samples.push_back(uint16_t(i * 7919));
  test::TBmpRecipe rle8;
  rle8.Width = 20, rle8.Height = 6, rle8.Bpp = 8, rle8.Compression = 1;
  rle8.Palette = {0xFF000000, 0xFFFFFFFF, 0xFF808080};
  rle8.RawData = {5, 1, 0, 4, 2, 1, 2, 0, 0, 0, 0, 2, 3, 1, 7, 2, 0, 0, 20, 1, 0, 1};
  std::vector<uint8_t> cmyk(16 * 16 * 4);
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(i * 13);
  return {
      {"png", enc(TImageType::itPng)},
      {"png 16-bit interlaced", test::BuildPng(png16)},
      {"jpeg progressive", test::BuildProgressiveJpeg(page)},
      {"jpeg cmyk", test::BuildCmykJpeg(16, 16, cmyk, true)},
      {"bmp rle8", test::BuildBmp(rle8)},
      {"jpeg", enc(TImageType::itJpeg)},
      {"gif", test::BuildGif(gif)},
      {"bmp 32", enc(TImageType::itBmp)},
      {"bmp 8", test::BuildBmp(bmp8)},
      {"tiff", tiff2},
      {"webp still", test::BuildWebPStill(page)},
      {"webp animated", test::BuildWebPAnim(12, 8, 0xFF000000, webp)},
  };
}

TEST(DecodeBadInputTest, TruncatedStreams) {
  for (const TSample& s : Samples()) {
    SCOPED_TRACE(s.Name);
    const size_t n = s.Bytes.size();
    const size_t step = std::max<size_t>(1, n / 150);
    for (size_t len = 0; len < n; len += step) DecodeEverything(TByteSpan(s.Bytes.data(), len));
    DecodeEverything(TByteSpan(s.Bytes.data(), n - 1));
  }
}

TEST(DecodeBadInputTest, CorruptedStreams) {
  uint32_t rng = 12345;
  auto next = [&] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  for (const TSample& s : Samples()) {
    SCOPED_TRACE(s.Name);
    for (int variant = 0; variant < 300; ++variant) {
      TBytes b = s.Bytes;
      const int changes = 1 + int(next() % 4);
      for (int c = 0; c < changes; ++c) {
        // Headers are where lies do harm: half of the changes hit the first 64 bytes.
        const size_t at = next() % 2 ? next() % std::min<size_t>(64, b.size()) : next() % b.size();
        b[at] = uint8_t(next());
      }
      // A header changed into a large but allowed size is a valid claim whose decode only
      // costs time; the size lies are the absurd-size cases below.
      if (ClaimedPixels(b) > (int64_t(1) << 22)) continue;
      DecodeEverything(b);
    }
  }
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

void PutBE(TBytes& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}
void PutLE(TBytes& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TBytes PngClaiming(uint32_t w, uint32_t h) {
  TBytes b = test::BuildPng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {1, 2, 3}});
  PutBE(b, 16, w, 4);
  PutBE(b, 20, h, 4);
  PutBE(b, 29, Crc32(b.data() + 12, 17), 4);  // a valid IHDR, so only the size is wrong
  return b;
}

TBytes JpegClaiming(uint32_t w, uint32_t h) {
  TBytes b;
  EncodeImage(test::MakePattern(16, 16), TImageType::itJpeg, b);
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      PutBE(b, i + 5, h, 2);
      PutBE(b, i + 7, w, 2);
      break;
    }
  return b;
}

TBytes GifClaiming(int32_t screenW, int32_t screenH, int32_t frameW, int32_t frameH, int frames) {
  test::TGifRecipe s;
  s.ScreenWidth = 4, s.ScreenHeight = 4;
  s.GlobalPalette = {0xFF000000, 0xFFFFFFFF};
  for (int i = 0; i < frames; ++i) {
    test::TGifFrameRecipe f;
    f.Indices = {1};
    s.Frames.push_back(f);
  }
  TBytes b = test::BuildGif(s);
  PutLE(b, 6, uint32_t(screenW), 2);
  PutLE(b, 8, uint32_t(screenH), 2);
  // The first image descriptor follows header, table (2 colours) and the 8-byte GCE.
  const size_t desc = 13 + 6 + 8;
  PutLE(b, desc + 5, uint32_t(frameW), 2);
  PutLE(b, desc + 7, uint32_t(frameH), 2);
  return b;
}

TBytes BmpClaiming(int32_t w, int32_t h, uint16_t bpp = 24, uint32_t compression = 0) {
  test::TBmpRecipe s;
  s.Pixels = {0x102030};
  TBytes b = test::BuildBmp(s);
  PutLE(b, 18, uint32_t(w), 4);
  PutLE(b, 22, uint32_t(h), 4);
  PutLE(b, 28, bpp, 2);
  PutLE(b, 30, compression, 4);
  return b;
}

// A minimal little-endian TIFF: one 8-bit grey strip of 4 bytes, claiming w x h.
TBytes TiffClaiming(uint32_t w, uint32_t h) {
  TBytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                              {273, 4}, {277, 3}, {278, 4}, {279, 4}};
  const uint32_t values[] = {w, h, 8, 1, 1, 0 /* patched */, 1, h, 4};
  const size_t count = std::size(values);
  b.resize(8 + 2 + count * 12 + 4, 0);
  PutLE(b, 8, uint32_t(count), 2);
  const uint32_t dataAt = uint32_t(b.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 10 + i * 12;
    PutLE(b, e, tags[i][0], 2);
    PutLE(b, e + 2, tags[i][1], 2);
    PutLE(b, e + 4, 1, 4);
    PutLE(b, e + 8, tags[i][0] == 273 ? dataAt : values[i], 4);
  }
  b.insert(b.end(), {10, 20, 30, 40});
  return b;
}

TBytes WebPWithCanvas(uint32_t w, uint32_t h) {
  std::vector<test::TWebPFrameRecipe> frames(2);
  frames[0].Bitmap = test::MakeSolid(4, 4, 0xFFFF0000);
  frames[1].Bitmap = test::MakeSolid(2, 2, 0xFF0000FF);
  TBytes b = test::BuildWebPAnim(4, 4, 0, frames);
  PutLE(b, 24, w - 1, 3);  // VP8X canvas fields store size - 1
  PutLE(b, 27, h - 1, 3);
  return b;
}

TEST(DecodeBadInputTest, AbsurdSizesFailBeforeAllocating) {
  const struct {
    const char* Name;
    TBytes Stream;
    bool Frames;  // decode all frames (else the first only)
  } cases[] = {
      {"png 100000 x 100000", PngClaiming(100000, 100000), false},
      {"png one pixel past the limit", PngClaiming(16385, 16385), false},
      {"png zero width", PngClaiming(0, 5), false},
      {"png width 2^31 - 1", PngClaiming(0x7FFFFFFF, 1), false},
      {"jpeg 65000 x 65000", JpegClaiming(65000, 65000), false},
      {"jpeg zero height", JpegClaiming(16, 0), false},
      {"gif screen 65535 x 65535", GifClaiming(65535, 65535, 1, 1, 2), true},
      {"gif screen 0 x 0", GifClaiming(0, 0, 1, 1, 2), true},
      {"gif frame 65535 x 65535", GifClaiming(4, 4, 65535, 65535, 1), false},
      {"gif frame 0 x 3", GifClaiming(4, 4, 0, 3, 1), false},
      {"bmp 100000 x 100000", BmpClaiming(100000, 100000), false},
      {"bmp negative width", BmpClaiming(-5, 1), false},
      {"bmp zero height", BmpClaiming(1, 0), false},
      {"bmp height -2^31", BmpClaiming(1, INT32_MIN), false},
      {"bmp pixels missing", BmpClaiming(1000, 1000), false},
      {"bmp 7 bits per pixel", BmpClaiming(1, 1, 7), false},
      {"bmp run-length at 24 bits", BmpClaiming(1, 1, 24, 1), false},
      {"bmp unknown compression", BmpClaiming(1, 1, 8, 9), false},
      {"tiff 100000 x 100000", TiffClaiming(100000, 100000), false},
      {"tiff zero width", TiffClaiming(0, 1), false},
      {"webp canvas 100000 x 100000", WebPWithCanvas(100000, 100000), true},
      {"webp canvas 100000 x 100000, first frame", WebPWithCanvas(100000, 100000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool webp = codec::SniffImageType(c.Stream) == TImageType::itWebP;
    if (c.Frames) {
      TBitmap32Frames f;
      EXPECT_THROW(webp ? DecodeWebPFrames(f, c.Stream) : DecodeImageFrames(f, c.Stream),
                   EBrivellError);
    } else {
      TBitmap32 b;
      EXPECT_THROW(webp ? DecodeWebP(b, c.Stream) : DecodeImage(b, c.Stream), EBrivellError);
    }
  }
}

TEST(DecodeBadInputTest, PartlyDecodedBitmapHasNoStaleRows) {
  // Cut in the middle of its image data, a PNG keeps the rows it decoded; the others are
  // opaque black rather than whatever the memory held.
  const TBitmap32 page = test::MakePattern(256, 256);
  TBytes png;
  EncodeImage(page, TImageType::itPng, png);
  png.resize(png.size() / 2);
  TBitmap32 b;
  EXPECT_THROW(DecodeImage(b, png), EInvalidGraphic);
  ASSERT_EQ(b.Width(), 256);
  int decoded = 0, black = 0;
  for (int32_t y = 0; y < 256; ++y) {
    bool same = true, dark = true;
    for (int32_t x = 0; x < 256; ++x) {
      same = same && b.Pixel(x, y) == page.Pixel(x, y);
      dark = dark && b.Pixel(x, y) == clBlack32;
    }
    EXPECT_TRUE(same || dark) << "row " << y;
    decoded += same;
    black += dark;
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(black, 0);

  // Complete pixel data without the chunks that follow it is a whole image.
  TBytes full;
  EncodeImage(page, TImageType::itPng, full);
  full.resize(full.size() - 12);  // no IEND
  DecodeImage(b, full);
  EXPECT_EQ(b.Pixel(255, 255), page.Pixel(255, 255));
}

TEST(DecodeBadInputTest, TinyMinimalTiffDecodes) {
  // The hand-made TIFF of the size cases is itself valid, so their failure is the size's.
  TBitmap32 b;
  DecodeImage(b, TiffClaiming(2, 2));
  ASSERT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF282828u);
}

TEST(DecodeBadInputTest, WebPCanvasSmallerThanItsFrames) {
  // Either the demuxer refuses it or the frames are clipped to the canvas it states.
  const TBytes b = WebPWithCanvas(2, 2);
  try {
    TBitmap32Frames f;
    DecodeWebPFrames(f, b);
    for (size_t i = 0; i < f.Count(); ++i) EXPECT_EQ(f[i].Width(), 2);
  } catch (const EBrivellError&) {
  }
}

TEST(DecodeBadInputTest, AnimationMemoryIsBounded) {
  // 200 frames of one pixel on a 16384 x 16384 screen would need 200 GiB of canvases.
  test::TGifRecipe s;
  s.ScreenWidth = 16384, s.ScreenHeight = 16384;
  s.GlobalPalette = {0xFF000000, 0xFFFFFFFF};
  // Reserved disposal values show nothing, so only the budget check can stop this early:
  // use them for all but the frames the budget allows, which keeps the test light.
  for (int i = 0; i < 200; ++i) {
    test::TGifFrameRecipe f;
    f.Disposal = i < 197 ? 4 : 1;
    f.Indices = {1};
    s.Frames.push_back(f);
  }
  TBitmap32Frames frames;
  EXPECT_THROW(DecodeImageFrames(frames, test::BuildGif(s)), EInvalidGraphic);
  EXPECT_LE(frames.Count(), 2u);
}

TEST(DecodeBadInputTest, ConcurrentDecodesOfDifferentStreams) {
  const std::vector<TSample> samples = Samples();
  // Reference results from one thread.
  std::vector<std::vector<TColor32>> want;
  auto decode = [](const TSample& s) {
    TBitmap32Frames f;
    if (codec::SniffImageType(s.Bytes) == TImageType::itWebP)
      DecodeWebPFrames(f, s.Bytes);
    else
      DecodeImageFrames(f, s.Bytes);
    std::vector<TColor32> px;
    for (size_t i = 0; i < f.Count(); ++i)
      px.insert(px.end(), f[i].Bits(), f[i].Bits() + f[i].PixelCount());
    return px;
  };
  for (const TSample& s : samples) want.push_back(decode(s));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round)
        for (size_t i = 0; i < samples.size(); ++i) {
          const size_t k = (i + size_t(t)) % samples.size();
          if (decode(samples[k]) != want[k]) ++mismatches;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A PNG of one pixel with a chunk inserted after IHDR: Length as stated, Data as present
// (the CRC follows only when the data is complete).
TBytes PngWithChunk(const char* Type, uint32_t Length, const TBytes& Data) {
  TBytes b = test::BuildPng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {10, 20, 30}});
  TBytes chunk(8);
  PutBE(chunk, 0, Length, 4);
  std::memcpy(chunk.data() + 4, Type, 4);
  chunk.insert(chunk.end(), Data.begin(), Data.end());
  if (Data.size() == Length) {
    chunk.resize(chunk.size() + 4);
    PutBE(chunk, chunk.size() - 4, Crc32(chunk.data() + 4, Data.size() + 4), 4);
  }
  b.insert(b.begin() + 33, chunk.begin(), chunk.end());
  return b;
}

TEST(DecodeBadInputTest, PngAncillaryChunks) {
  const TBytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  const struct {
    const char* Name;
    TBytes Stream;
    bool Decodes;
  } cases[] = {
      {"text chunk", PngWithChunk("tEXt", uint32_t(text.size()), text), true},
      {"private chunk", PngWithChunk("prVt", 3, {1, 2, 3}), true},
      {"text chunk claiming 1 GiB", PngWithChunk("tEXt", 0x40000000, {'a', 0}), false},
      {"compressed text claiming 1 GiB", PngWithChunk("zTXt", 0x40000000, {'a', 0, 0}), false},
      {"colour profile claiming 1 GiB", PngWithChunk("iCCP", 0x40000000, {'p', 0, 0}), false},
      {"private chunk claiming 1 GiB", PngWithChunk("prVt", 0x40000000, {1}), false},
      {"palette claiming 1 GiB", PngWithChunk("sPLT", 0x40000000, {'p', 0, 8}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b;
    if (c.Decodes) {
      DecodeImage(b, c.Stream);
      EXPECT_EQ(b.Pixel(0, 0), 0xFF0A141Eu);
    } else {
      EXPECT_THROW(DecodeImage(b, c.Stream), EInvalidGraphic);
    }
  }
}

// A TIFF whose single strip holds Stored bytes of Compression data while the page claims
// w x h 8-bit grey pixels.
TBytes TiffStripClaiming(uint32_t w, uint32_t h, uint16_t Compression, const TBytes& Stored) {
  TBytes b = TiffClaiming(w, h);
  PutLE(b, 10 + 3 * 12 + 8, Compression, 2);              // tag 259
  PutLE(b, 10 + 8 * 12 + 8, uint32_t(Stored.size()), 4);  // tag 279
  b.resize(b.size() - 4);
  b.insert(b.end(), Stored.begin(), Stored.end());
  return b;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space the process uses now.
uint64_t AddressSpaceInUse() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Runs in a death-test child: exits 0 when the decode is refused as an invalid image.
[[noreturn]] void DecodeWithinAddressSpace(TByteSpan s, rlim_t Limit) {
  const rlimit r{Limit, Limit};
  setrlimit(RLIMIT_AS, &r);
  try {
    TBitmap32 b;
    DecodeImage(b, s);
  } catch (const EInvalidGraphic&) {
    _exit(0);
  } catch (...) {
    _exit(2);
  }
  _exit(1);
}

TEST(DecodeBadInputTest, SmallFilesClaimingHugePagesStayWithinMemory) {
  // Each file is tiny but claims a page of hundreds of megabytes (the pixel limit allows up
  // to 1 GiB). Decoded in a child process that may grow its address space by 64 MiB only,
  // each must be refused with "Invalid stream format", not run out of memory.
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve address space of their own";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TBytes zeros(120, 0);
  const struct {
    const char* Name;
    TBytes Stream;
  } cases[] = {
      {"png with a 1 GiB text chunk", PngWithChunk("tEXt", 0x40000000, {'a', 0})},
      {"png with a 1 GiB private chunk", PngWithChunk("prVt", 0x3FFFFFF0, {})},
      {"png claiming 16000 x 16000", PngClaiming(16000, 16000)},
      {"tiff claiming 8000 x 8000", TiffClaiming(8000, 8000)},
      {"tiff claiming 16000 x 16000, 120 bytes of LZW", TiffStripClaiming(16000, 16000, 5, zeros)},
      {"tiff claiming 16000 x 16000, 120 bytes of deflate",
       TiffStripClaiming(16000, 16000, 8, zeros)},
      {"tiff claiming 16000 x 16000, 120 bytes of PackBits",
       TiffStripClaiming(16000, 16000, 32773, zeros)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_LT(c.Stream.size(), 300u);
    const rlim_t limit = rlim_t(AddressSpaceInUse() + (uint64_t{64} << 20));
    EXPECT_EXIT(DecodeWithinAddressSpace(c.Stream, limit), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace brivell
