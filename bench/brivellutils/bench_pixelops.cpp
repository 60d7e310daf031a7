// Pixel operations on a 2000 x 3000 page.
#include <benchmark/benchmark.h>

#include <random>

#include "brivellutils/PixelOps.h"

namespace {

brivell::TBitmap32 MakePage() {
  brivell::TBitmap32 b(2000, 3000);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> ink(20, 120);
  for (size_t i = 0; i < b.PixelCount(); ++i) {
    // Seed 7 makes the page repeatable. About one pixel in eight is ink from 20 to 120; the rest
    // is paper from 235 to 244.
    const uint32_t g = (rng() % 8 == 0) ? uint32_t(ink(rng)) : 235u + rng() % 10;
    // Multiplying by 0x010101 puts the same gray in all three channel bytes, e.g. 240 gives
    // 0xF0F0F0.
    b.Bits()[i] = 0xFF000000u | g * 0x010101u;
  }
  return b;
}

void BM_ApplyAutoLevels(benchmark::State& state) {
  const brivell::TBitmap32 page = MakePage();
  brivell::TBitmap32 work(page.Width(), page.Height());
  for (auto _ : state) {
    // The untimed copy means each timed call starts from the original page, not from the previous
    // call's result.
    state.PauseTiming();
    work = page;
    state.ResumeTiming();
    brivell::ApplyAutoLevels(work, false);
    benchmark::DoNotOptimize(work.Bits());
  }
  // 6,000,000 pixels / 1e6 per iteration, as a rate, gives megapixels per second.
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(page.PixelCount()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyAutoLevels)->Unit(benchmark::kMillisecond);

void BM_DominantBorderColor(benchmark::State& state) {
  const brivell::TBitmap32 page = MakePage();
  for (auto _ : state) benchmark::DoNotOptimize(brivell::DominantBorderColor(page));
}
BENCHMARK(BM_DominantBorderColor)->Unit(benchmark::kMicrosecond);

void BM_DrawSeamShadow(benchmark::State& state) {
  brivell::TBitmap32 spread(4000, 3000);
  // The same spread is drawn on in every iteration, so each call draws over the earlier shadows.
  for (auto _ : state) brivell::DrawSeamShadow(spread, 2000, 3000, 3000, 0x202020);
}
BENCHMARK(BM_DrawSeamShadow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
