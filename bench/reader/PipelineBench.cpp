// The sixteen scaling methods on a page reduced to screen size and enlarged, our kernel
// Lanczos and cubic beside libswscale's on the same bitmaps, and a spread's preparation.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "brivellutils/ImageDecode.h"
#include "brivellutils/Resample.h"
#include "reader/PagePipeline.h"
#include "reader/ResamplerChoice.h"
#include "sources/ImageArchive.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace brivell {
namespace {

// Builds a deterministic test picture: a diagonal ramp from the low byte of x*7+y*3, XORed with
// 0..15 of noise from a fixed-seed sequence, so equal sizes always give equal pixels.
TBitmap32 Picture(int32_t w, int32_t h) {
  TBitmap32 b(w, h);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // A 32-bit linear congruential step that wraps modulo 2^32; only its top four bits (s >> 28,
      // 0..15) are used as noise.
      s = s * 1664525u + 1013904223u;
      const uint32_t v = (uint32_t(x * 7 + y * 3) & 0xFF) ^ (s >> 28);
      // Opaque pixel with red v, green 3v truncated to a byte and blue 255-v; for example v = 7
      // gives 0xFF0715F8.
      b.SetPixel(x, y, 0xFF000000u | v << 16 | ((v * 3) & 0xFF) << 8 | (255 - v));
    }
  return b;
}

// Mode 1: 3000x4500 -> 1000x1500; 0: 800x1200 -> 1600x2400; 2: 2000x3000 -> 1920x2880 (a
// page fitted to the width of a 1920-pixel view).
const TBitmap32& Source(int64_t Mode) {
  // Function-local statics are built once on first use and shared by every benchmark, so the cost
  // of Picture stays out of all timings.
  static const TBitmap32 big = Picture(3000, 4500);
  static const TBitmap32 small = Picture(800, 1200);
  static const TBitmap32 page = Picture(2000, 3000);
  // Mode 2 picks the page and any other non-zero mode picks the big picture; for example Mode 3
  // also returns the 3000 x 4500 bitmap.
  return Mode == 2 ? page : Mode ? big : small;
}

// Each target pairs with Source: 3000 to 1000 is a third, 800 to 1600 doubles, and 2000 to 1920
// scales by 0.96.
TBitmap32 Target(int64_t Mode) {
  return Mode == 2 ? TBitmap32(1920, 2880) : Mode ? TBitmap32(1000, 1500) : TBitmap32(1600, 2400);
}

// Args: filter index, mode (Source).
void BM_Filter(benchmark::State& state) {
  const int32_t filter = int32_t(state.range(0));
  TBitmap32 src = Source(state.range(1));
  // The resampler is chosen before the loop, so only DrawTo is timed.
  ApplyResampler(src, SetRessampler(filter));
  TBitmap32 dst = Target(state.range(1));
  for (auto _ : state) {
    src.DrawTo(dst, dst.BoundsRect());
    benchmark::DoNotOptimize(dst.Bits());
  }
  // kIsRate divides by elapsed seconds; for example 1000 x 1500 = 1.5 Mpixel over 100 iterations
  // in one second reports 150.
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(dst.PixelCount()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void FilterArgs(benchmark::internal::Benchmark* b) {
  // Registers 48 runs: all 16 filters for the reduction, then the enlargement, then the width fit.
  for (int64_t mode : {1, 0, 2})
    for (int64_t f = 0; f < 16; ++f) b->Args({f, mode});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Filter)->Apply(FilterArgs);

// Our kernels against libswscale's same-named filters on the same bitmaps.
void BM_KernelLanczos(benchmark::State& state) {
  TBitmap32 src = Source(state.range(0));
  // Sets the kernel resampler directly, bypassing the filter index that BM_Filter passes to
  // SetRessampler.
  src.Resampler = std::make_shared<TKernelResampler>(std::make_shared<TLanczosKernel>());
  TBitmap32 dst = Target(state.range(0));
  for (auto _ : state) src.DrawTo(dst, dst.BoundsRect());
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(dst.PixelCount()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KernelLanczos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_KernelCubic(benchmark::State& state) {
  TBitmap32 src = Source(state.range(0));
  src.Resampler = std::make_shared<TKernelResampler>(std::make_shared<TCubicKernel>());
  TBitmap32 dst = Target(state.range(0));
  for (auto _ : state) src.DrawTo(dst, dst.BoundsRect());
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(dst.PixelCount()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KernelCubic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// libswscale with three-lobe Lanczos (its default) and bicubic, called the way our resampler does.
void SwscaleRun(benchmark::State& state, int flags) {
  const TBitmap32& src = Source(state.range(0));
  TBitmap32 dst = Target(state.range(0));
  const int sw = src.Width(), sh = src.Height();
  // Row stride rounded up to a multiple of 16 pixels: width 3000 gives 3008 * 4 = 12032 bytes,
  // while 800 and 2000 need no padding.
  const size_t stride = size_t((sw + 15) / 16 * 16) * 4;
  for (auto _ : state) {
    // The context, the buffer and the row copy are redone on every iteration, so their cost is
    // part of each swscale timing.
    SwsContext* ctx = sws_getContext(sw, sh, AV_PIX_FMT_BGRA, dst.Width(), dst.Height(),
                                     AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    // Holds sh rows at the padded stride plus 16 more bytes.
    std::vector<uint8_t> buffer(stride * size_t(sh) + 16);
    for (int y = 0; y < sh; ++y)
      std::memcpy(buffer.data() + size_t(y) * stride, src.ScanLine(y), size_t(sw) * 4);
    const uint8_t* sp[4] = {buffer.data()};
    const int ss[4] = {int(stride)};
    uint8_t* dp[4] = {reinterpret_cast<uint8_t*>(dst.Bits())};
    const int ds[4] = {dst.Width() * 4};
    // BGRA is packed, so only plane 0 of the pointer and stride arrays is filled.
    sws_scale(ctx, sp, ss, 0, sh, dp, ds);
    sws_freeContext(ctx);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(dst.PixelCount()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
void BM_SwscaleLanczos3(benchmark::State& state) {
  SwscaleRun(state, SWS_LANCZOS);
}
void BM_SwscaleBicubic(benchmark::State& state) {
  SwscaleRun(state, SWS_BICUBIC);
}
BENCHMARK(BM_SwscaleLanczos3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwscaleBicubic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A two-page JPEG spread (2000 x 3000 each): decode, join, shadow, and scale to 1920 x 1080
// with the default filter (draft) or Lanczos (9).
std::unique_ptr<TImageStream> JpegPage(const char* name, uint32_t seed) {
  TBitmap32 b = Picture(2000, 3000);
  // Writes the seed into pixel (0, 0), so the two pages differ by that one pixel.
  b.SetPixel(0, 0, seed);
  std::vector<uint8_t> bytes;
  EncodeImage(b, TImageType::itJpeg, bytes);
  auto p = std::make_unique<TImageStream>("bench.cbz", name, 0, TImageType::itJpeg, 1, 0);
  // The encoded JPEG lives in the entry's memory stream, so decoding reads no file.
  p->FStream.Write(bytes.data(), int64_t(bytes.size()));
  return p;
}

void BM_PrepareSpread(benchmark::State& state) {
  TBook book;
  book.Append(JpegPage("1.jpg", 1));
  book.Append(JpegPage("2.jpg", 2));
  TPagePipeline pipe(book, 1);
  pipe.UpdateSettings([&](TPipelineSettings& s) {
    s.Geometry.ImgDispWidth = 1920;
    s.Geometry.ImgDispHeight = 1080;
    s.Process.FResampler = SetRessampler(int32_t(state.range(0)));
  });
  // Double-page layout must be set before RecalcPages so that FPageList[0] holds both pages as one
  // spread.
  pipe.FLayout.FDoublePage = true;
  pipe.RecalcPages();
  book.SetCurrentImage(0);
  for (auto _ : state) {
    // Prepared bitmaps are dropped first so each UpdateResized redoes the decode, join, shadow and
    // scale instead of finding a ready frame.
    pipe.DropPreparedBitmaps(true);
    pipe.UpdateResized(pipe.FPageList[0], true);
  }
  pipe.ReleaseBook();
}
BENCHMARK(BM_PrepareSpread)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);

// Showing a spread whose display-size frame is ready: the frame is shared, not copied.
void BM_ShowReadySpread(benchmark::State& state) {
  TBook book;
  book.Append(JpegPage("1.jpg", 1));
  book.Append(JpegPage("2.jpg", 2));
  TPagePipeline pipe(book, 1);
  pipe.UpdateSettings([&](TPipelineSettings& s) {
    s.Geometry.ImgDispWidth = 1920;
    s.Geometry.ImgDispHeight = 1080;
  });
  pipe.FLayout.FDoublePage = true;
  pipe.RecalcPages();
  book.SetCurrentImage(0);
  // Prepared once before the loop, so each timed call only fetches the ready display frame.
  pipe.UpdateResized(pipe.FPageList[0], true);
  for (auto _ : state) benchmark::DoNotOptimize(pipe.DisplayFrame({false, TColor{}}));
  pipe.ReleaseBook();
}
BENCHMARK(BM_ShowReadySpread)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivell

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
