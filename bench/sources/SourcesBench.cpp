// Natural order, sorting a 10,000-page book, and loading a 1,000-entry RAR and a 500-image
// folder. Loads report the bytes held by the book and the heap in use afterwards, so the
// memory overhead over the compressed bytes shows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

#include "RarWriter.h"
#include "TestSupport.h"
#include "sources/Folders.h"
#include "sources/ImageArchive.h"
#include "sources/NaturalCompare.h"
#include "sources/RarArchive.h"

namespace brivell {
namespace {

// Makes Count page names, 40 pages to a chapter, and shuffles them with a fixed seed so every run
// sorts the same order; index 85 gives "Chapter 3/Page_6.jpg" (85 / 40 + 1 = 3, 85 % 40 + 1 = 6).
std::vector<std::string> BookNames(size_t Count) {
  std::vector<std::string> names;
  std::mt19937 rng(42);
  for (size_t i = 0; i < Count; ++i)
    names.push_back("Chapter " + std::to_string(i / 40 + 1) + "/Page_" +
                    std::to_string(i % 40 + 1) + ".jpg");
  std::shuffle(names.begin(), names.end(), rng);
  return names;
}

void BM_NaturalCompare(benchmark::State& state) {
  const auto names = BookNames(1024);
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 1023 cycles over the 1024 names and compares each name with the next; at i =
    // 1023 the second index wraps to 0.
    benchmark::DoNotOptimize(NaturalCompare(names[i & 1023], names[(i + 1) & 1023], false, false));
    ++i;
  }
}
BENCHMARK(BM_NaturalCompare);

void BM_SortBook10000(benchmark::State& state) {
  const auto names = BookNames(10'000);
  for (auto _ : state) {
    // The list is rebuilt untimed in every iteration, so each timed sort starts again from the
    // shuffled order rather than from a list that is already sorted.
    state.PauseTiming();
    TImageList book;
    for (const auto& n : names)
      book.push_back(std::make_unique<TImageStream>("/b.cbz", n, 1, TImageType::itJpeg, 1, 0));
    state.ResumeTiming();
    SortBook(book, false);
    benchmark::DoNotOptimize(book.data());
  }
}
BENCHMARK(BM_SortBook10000)->Unit(benchmark::kMillisecond);

// The number of bytes that glibc malloc reports as allocated now, read through mallinfo2.
size_t HeapInUse() {
  return mallinfo2().uordblks;
}

void ReportMemory(benchmark::State& state, const testing::TFakeContext& Context,
                  size_t HeapBefore) {
  size_t bytes = 0;
  // The dynamic_cast to a reference throws std::bad_cast if an entry is not a TImageStream.
  for (const auto& e : Context.Book)
    bytes += dynamic_cast<const TImageStream&>(*e).FStream.ByteCount();
  state.counters["book_MB"] = double(bytes) / (1 << 20);
  state.counters["heap_MB"] = double(HeapInUse() - HeapBefore) / (1 << 20);
}

void BM_LoadRar1000(benchmark::State& state) {
  testing::TTempDir dir;
  std::vector<testing::TRarEntry> entries;
  std::mt19937 rng(1);
  for (int i = 0; i < 1000; ++i) {
    // Page sizes run from 40,000 to 59,999 bytes of random data, about 50 MB in all.
    std::vector<uint8_t> data(40'000 + rng() % 20'000);
    for (auto& b : data) b = uint8_t(rng());
    entries.push_back({"page" + std::to_string(i) + ".jpg", std::move(data)});
  }
  testing::WriteRarFile(dir / "book.cbr", int(state.range(0)), entries);
  // The source pages are released once written, so they are not held while the loads run.
  entries.clear();
  for (auto _ : state) {
    // Each iteration takes its own baseline, and the context and archive go out of scope at its
    // end, which frees the book before the next iteration.
    const size_t before = HeapInUse();
    testing::TFakeContext context;
    TRar5Archive archive(context, dir / "book.cbr");
    archive.LoadPicturesStream(1, {});
    state.PauseTiming();
    ReportMemory(state, context, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadRar1000)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_ScanFolder500(benchmark::State& state) {
  testing::TTempDir dir;
  std::mt19937 rng(2);
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> data(40'000 + rng() % 20'000);
    for (auto& b : data) b = uint8_t(rng());
    testing::WriteFile(dir / ("p" + std::to_string(i) + ".jpg"), data);
  }
  for (auto _ : state) {
    const size_t before = HeapInUse();
    testing::TFakeContext context;
    ScanFolder(context, dir.Path(), 2, dir.Path(), 1, 1);
    SortBook(context.Book, false);
    state.PauseTiming();
    ReportMemory(state, context, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScanFolder500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brivell

BENCHMARK_MAIN();
