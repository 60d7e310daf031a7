// Decoding a 2000 x 3000 AVIF, JPEG XL and HEIF page through the project's decoders against
// the bare library calls on the same bytes (decoder, one thread, 8-bit RGBA into a buffer of
// the library's or our own), and their header size queries. The project's decode writes
// into the bitmap (AVIF, JPEG XL) or converts libheif's planes once (HEIF).

#include <avif/avif.h>
#include <benchmark/benchmark.h>
#include <jxl/decode.h>
#include <libheif/heif.h>

#include <cstdint>
#include <vector>

#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace {

using namespace brivell;

// The page of bench_decode.cpp: a paper gradient with dark "text" strokes and a little noise.
TBitmap32 MakePage() {
  // Called from Encoded once per format, so the pixels are rebuilt for each of the three
  // encodings.
  TBitmap32 b(2000, 3000);
  uint32_t rng = 1;
  for (int32_t y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      rng = rng * 1664525u + 1013904223u;
      const uint32_t noise = rng >> 29;
      uint32_t v = 235 - uint32_t(y) / 200 + noise;
      if ((y / 12) % 3 == 0 && (x / 7) % 5 != 0 && x > 150 && x < 1850) v = 30 + noise;
      row[x] = 0xFF000000u | (v << 16) | ((v - 5) << 8) | (v - 12);
    }
  }
  return b;
}

const std::vector<uint8_t>& Encoded(TImageType t) {
  // One cache per format. Any type other than AVIF or JPEG XL falls into the HEIF slot.
  static std::vector<uint8_t> avif, jxl, heif;
  std::vector<uint8_t>& bytes = t == TImageType::itAvif  ? avif
                                : t == TImageType::itJxl ? jxl
                                                         : heif;
  if (bytes.empty()) {
    TBitmap32Frames one;
    static_cast<TBitmap32&>(one.Add()) = MakePage();
    // HEIF is encoded from the frame's samples through the codec layer. AVIF and JPEG XL go
    // through their frames encoders.
    if (t == TImageType::itAvif)
      EncodeAvifFrames(one, bytes);
    else if (t == TImageType::itJxl)
      EncodeJxlFrames(one, bytes);
    else
      codec::EncodeHeifSamples(codec::SamplesOf(one[0]), bytes);
  }
  return bytes;
}

// Shared body of the three project benchmarks. It decodes the cached bytes into one bitmap reused
// across iterations and reports 2000 x 3000 = 6.0e6 pixels per iteration as a rate.
void Project(benchmark::State& state, TImageType t) {
  const auto& bytes = Encoded(t);
  TBitmap32 b;
  for (auto _ : state) {
    // DecodeImage receives only the bytes, not t, so it works out the format itself.
    DecodeImage(b, bytes);
    benchmark::DoNotOptimize(b.Bits());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeAvif(benchmark::State& state) {
  Project(state, TImageType::itAvif);
}
BENCHMARK(BM_DecodeAvif)->Unit(benchmark::kMillisecond);

void BM_DecodeAvifBareLibrary(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itAvif);
  for (auto _ : state) {
    // Decoder, image and RGB buffer are created and freed in every iteration, so their allocation
    // is part of the timing.
    avifDecoder* d = avifDecoderCreate();
    d->maxThreads = 1;
    avifImage* image = avifImageCreateEmpty();
    if (avifDecoderReadMemory(d, image, bytes.data(), bytes.size()) != AVIF_RESULT_OK)
      state.SkipWithError("decode failed");
    avifRGBImage rgb;
    // The defaults take size and depth from the decoded image. Depth 8 and BGRA then replace them
    // before allocation, so the buffer has 4 bytes a pixel.
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    avifRGBImageAllocatePixels(&rgb);
    // The YUV-to-RGB conversion is counted as part of the decode.
    avifImageYUVToRGB(image, &rgb);
    benchmark::DoNotOptimize(rgb.pixels);
    avifRGBImageFreePixels(&rgb);
    avifImageDestroy(image);
    avifDecoderDestroy(d);
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAvifBareLibrary)->Unit(benchmark::kMillisecond);

void BM_DecodeJxl(benchmark::State& state) {
  Project(state, TImageType::itJxl);
}
BENCHMARK(BM_DecodeJxl)->Unit(benchmark::kMillisecond);

void BM_DecodeJxlBareLibrary(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itJxl);
  // Kept outside the loop: after the first iteration, resizing to the same size leaves the
  // capacity in place, so no new allocation happens.
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    JxlDecoder* d = JxlDecoderCreate(nullptr);
    // Only basic info and the full image are subscribed, so no other events are reported.
    JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(d, bytes.data(), bytes.size());
    // Closing the input tells the decoder that every byte is present, so it never waits for more.
    JxlDecoderCloseInput(d);
    // Four channels of uint8 in native byte order, with no row alignment.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (bool done = false; !done;) {
      switch (JxlDecoderProcessInput(d)) {
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
          size_t size = 0;
          // The size follows from the format: 2000 * 3000 * 4 = 24,000,000 bytes.
          JxlDecoderImageOutBufferSize(d, &format, &size);
          pixels.resize(size);
          JxlDecoderSetImageOutBuffer(d, &format, pixels.data(), size);
          break;
        }
        case JXL_DEC_BASIC_INFO:
          break;
        // Reaching the full image ends the loop without waiting for the success status; the
        // decoder is destroyed right after.
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS:
          done = true;
          break;
        // Any other status ends the loop and marks the run as failed.
        default:
          state.SkipWithError("decode failed");
          done = true;
      }
    }
    benchmark::DoNotOptimize(pixels.data());
    JxlDecoderDestroy(d);
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeJxlBareLibrary)->Unit(benchmark::kMillisecond);

void BM_DecodeHeif(benchmark::State& state) {
  Project(state, TImageType::itHeif);
}
BENCHMARK(BM_DecodeHeif)->Unit(benchmark::kMillisecond);

void BM_DecodeHeifBareLibrary(benchmark::State& state) {
  const auto& bytes = Encoded(TImageType::itHeif);
  for (auto _ : state) {
    heif_context* ctx = heif_context_alloc();
    // Reading without a copy requires the bytes to outlive ctx. Here they are held in Encoded's
    // static cache.
    heif_context_read_from_memory_without_copy(ctx, bytes.data(), bytes.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(ctx, &handle);
    heif_image* image = nullptr;
    // Decodes to interleaved RGB, 3 bytes a pixel with no alpha, kept in libheif's own plane.
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
      state.SkipWithError("decode failed");
    int stride = 0;
    // Taking the plane pointer stands in for using the result; no copy into a buffer of our own is
    // made.
    benchmark::DoNotOptimize(
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(ctx);
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(6.0e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeHeifBareLibrary)->Unit(benchmark::kMillisecond);

void BM_GetModernImageSize(benchmark::State& state) {
  const TImageType t = TImageType(state.range(0));
  const auto& bytes = Encoded(t);
  for (auto _ : state) benchmark::DoNotOptimize(GetImageSize(bytes, t));
  // Any type other than AVIF or JPEG XL is labelled heif.
  state.SetLabel(t == TImageType::itAvif ? "avif" : t == TImageType::itJxl ? "jxl" : "heif");
}
BENCHMARK(BM_GetModernImageSize)
    ->Arg(int(TImageType::itAvif))
    ->Arg(int(TImageType::itJxl))
    ->Arg(int(TImageType::itHeif))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
