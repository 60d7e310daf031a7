// Decoding a 2000 x 3000 page through the project's decoders against the bare library calls
// on the same bytes, and header size queries of every type.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "brivellutils/ImageDecode.h"

namespace {

using namespace brivell;

// A scanned-page look: a paper gradient with dark "text" strokes and a little noise.
const TBitmap32& Page() {
  // The page is built once, on the first call, and kept for the whole process, so every benchmark
  // here encodes and decodes the same pixels.
  static const TBitmap32 page = [] {
    TBitmap32 b(2000, 3000);
    uint32_t rng = 1;
    for (int32_t y = 0; y < b.Height(); ++y) {
      TColor32* row = b.ScanLine(y);
      for (int32_t x = 0; x < b.Width(); ++x) {
        // Linear congruential step with multiplier 1664525 and increment 1013904223, wrapping
        // modulo 2^32 as unsigned arithmetic. Seeded with 1, it makes the page identical on every
        // run.
        rng = rng * 1664525u + 1013904223u;
        // The top three bits give noise from 0 to 7.
        const uint32_t noise = rng >> 29;
        // The paper value drops by one every 200 rows. Row 0 gives 235 plus noise; row 2999 gives
        // 235 - 14 = 221 plus noise.
        uint32_t v = 235 - uint32_t(y) / 200 + noise;
        // Strokes fill one 12-row band in every 36 rows, inside x 151..1849. They are broken into
        // 28-pixel runs with 7-pixel gaps, where (x / 7) % 5 is 0, and take the value 30 to 37.
        if ((y / 12) % 3 == 0 && (x / 7) % 5 != 0 && x > 150 && x < 1850) v = 30 + noise;
        // The channel bytes are v, v - 5 and v - 12 under an opaque alpha byte. Since v stays
        // between 30 and 242, none of them wraps or overflows a byte.
        row[x] = 0xFF000000u | (v << 16) | ((v - 5) << 8) | (v - 12);
      }
    }
    return b;
  }();
  return page;
}

const std::vector<uint8_t>& Encoded(TImageType t) {
  // There is one slot per type, indexed by the type's integer value (0 to 6).
  static std::vector<uint8_t> cache[7];
  auto& bytes = cache[int(t)];
  // An empty vector means the type is not encoded yet. After that the same bytes are returned to
  // every caller.
  if (bytes.empty()) {
    // WebP goes through the frames encoder with a one-frame list; the other types use EncodeImage
    // on the page directly.
    if (t == TImageType::itWebP) {
      TBitmap32Frames one;
      // The cast assigns the page through the new frame's TBitmap32 part, so only the bitmap part
      // of the frame is set.
      static_cast<TBitmap32&>(one.Add()) = Page();
      EncodeWebPFrames(one, bytes);
    } else {
      EncodeImage(Page(), t, bytes);
    }
  }
  return bytes;
}

void BM_DecodeJpeg(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itJpeg);
  TBitmap32 b;
  for (auto _ : state) {
    DecodeImage(b, bytes);
    // Keeping the pixel pointer observable stops the decode from being optimised away.
    benchmark::DoNotOptimize(b.Bits());
  }
  // 6.0e6 is the page's 2000 x 3000 pixels. kIsRate divides the total by elapsed seconds, giving
  // pixels decoded per second.
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: BGRA rows into a buffer allocated once.
void BM_DecodeJpegBareLibrary(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itJpeg);
  // The buffer holds 2000 * 3000 * 4 = 24,000,000 bytes and is allocated once, outside the timed
  // loop. The row offsets below assume the image has exactly this size.
  std::vector<uint8_t> out(size_t(2000) * 3000 * 4);
  for (auto _ : state) {
    // A whole decompressor is created and destroyed in every iteration, so setup cost is timed, as
    // it is in the project's decoder.
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    // JCS_EXT_BGRA is a libjpeg-turbo colour space. It has to be set after the header is read and
    // before jpeg_start_decompress.
    d.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      // Each scanline lands at output_scanline * width * 4 bytes into the buffer.
      JSAMPROW row = out.data() + size_t(d.output_scanline) * d.output_width * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeJpegBareLibrary)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itPng);
  TBitmap32 b;
  for (auto _ : state) {
    DecodeImage(b, bytes);
    benchmark::DoNotOptimize(b.Bits());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

// State for libpng's custom read callback: Data is the encoded PNG and Pos is the next byte to
// hand out.
struct TMemReader {
  const uint8_t* Data;
  size_t Pos;
};

// Copies exactly n bytes and advances Pos, with no end check. The bytes must therefore hold a
// whole PNG.
void ReadMem(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<TMemReader*>(png_get_io_ptr(png));
  std::memcpy(out, r->Data + r->Pos, n);
  r->Pos += n;
}

// libpng alone with the same transforms (RGB to BGRA), rows into a buffer allocated once.
void BM_DecodePngBareLibrary(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itPng);
  std::vector<uint8_t> out(size_t(2000) * 3000 * 4);
  for (auto _ : state) {
    TMemReader reader{bytes.data(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadMem);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // png_set_bgr swaps the channel order, and the filler adds a 0xFF alpha after each pixel,
    // giving 4 bytes a pixel. png_read_update_info applies both before any row is read.
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Row y lands at y * w * 4 in the buffer allocated once above.
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, out.data() + size_t(y) * w * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePngBareLibrary)->Unit(benchmark::kMillisecond);

void BM_GetImageSize(benchmark::State& state) {
  // The argument is a type's integer value; six types are registered below.
  const TImageType t = TImageType(state.range(0));
  const auto& bytes = Encoded(t);
  // Only the header query is timed, because the bytes are encoded before the loop starts.
  for (auto _ : state) benchmark::DoNotOptimize(GetImageSize(bytes, t));
  // The names are indexed by type value, so their order must follow TImageType's values.
  static const char* const kNames[] = {"unk", "png", "jpeg", "gif", "bmp", "webp", "tiff"};
  state.SetLabel(kNames[int(t)]);
}
BENCHMARK(BM_GetImageSize)
    ->Arg(int(TImageType::itPng))
    ->Arg(int(TImageType::itJpeg))
    ->Arg(int(TImageType::itGif))
    ->Arg(int(TImageType::itBmp))
    ->Arg(int(TImageType::itWebP))
    ->Arg(int(TImageType::itTiff))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
