// Loading comic books through the 7-Zip sources: time to the first page, whole-book
// extraction against the 7z program on the same file, and memory held after loading.
//
// The books are made once per run under the system temp folder (BRIVELL_BENCH_DIR to
// choose another) with the 7z program: N pages of 1 MiB incompressible bytes named .jpg,
// as JPEG pages are, in a zip (.cbz) or a solid 7z (.cb7).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sources/FormatDetect.h"
#include "sources/ImageArchive.h"
#include "sources/LoadContext.h"
#include "sources/SourceSelection.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kPageSize = 1 << 20;

class TBenchContext : public brivell::ILoadContext {
 public:
  void EnterPasswordScope() override {}
  void LeavePasswordScope() override {}
  int AskPassword(std::string&) override { return 1; }
  int ProgressOverlay(const void*, bool, int64_t) override { return 0; }
  void ProcessMessages() override {}
  bool Closing() const override { return FClosing; }
  bool AlphabeticSort() const override { return false; }
  void AppendImage(std::unique_ptr<brivell::TImageArchive> Entry) override {
    Book.push_back(std::move(Entry));
  }
  size_t ImageCount() const override { return Book.size(); }
  void ShowFirstPageEarly() override {
    FirstPage = Clock::now();
    if (StopAtFirstPage) FClosing = true;
  }
  int32_t OpenComic(const std::string&) override { return 1; }
  void ShowLoadingError(const std::string& FileName, bool) override { Failed = FileName; }

  brivell::TImageList Book;
  Clock::time_point FirstPage{};
  bool StopAtFirstPage = false;
  bool FClosing = false;
  std::string Failed;
};

fs::path BenchFolder() {
  static fs::path folder = [] {
    const char* env = std::getenv("BRIVELL_BENCH_DIR");
    fs::path p = env ? fs::path(env) : fs::temp_directory_path() / "brivell-bench-sevenzip";
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

// A book of Pages pages in the given 7z archive type ("zip" or "7z"); made once.
std::string Book(int Pages, const std::string& Type) {
  fs::path book =
      BenchFolder() / ("book" + std::to_string(Pages) + (Type == "zip" ? ".cbz" : ".cb7"));
  if (fs::exists(book)) return book.string();
  fs::path pages = BenchFolder() / ("pages" + std::to_string(Pages));
  fs::create_directories(pages);
  std::vector<char> bytes(kPageSize);
  uint64_t x = 88172645463325252ull;
  for (int i = 1; i <= Pages; ++i) {
    for (auto& b : bytes) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = char(x >> 32);
    }
    char name[32];
    std::snprintf(name, sizeof name, "page%03d.jpg", i);
    std::ofstream(pages / name, std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string switches = Type == "zip" ? "-tzip -mx1" : "-t7z -mx1 -ms=on";
  std::string cmd =
      "cd '" + pages.string() + "' && 7z a " + switches + " '" + book.string() + "' . >/dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
  fs::remove_all(pages);
  return book.string();
}

void LoadBook(TBenchContext& ctx, const std::string& Path) {
  auto source = brivell::CreateArchive(brivell::DetectFormat(Path), ctx, Path);
  source->LoadPicturesStream(1, {});
}

// A field of /proc/self/status in bytes ("VmRSS:" now, "VmHWM:" the peak).
int64_t StatusBytes(const std::string& Field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == Field) {
      int64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// Memory held by a loaded book against the bytes of its pages.
void BM_MemoryAfterLoading(benchmark::State& state) {
  std::string book = Book(300, "zip");
  for (auto _ : state) {
    // Resets the peak to the present size, so that VmHWM afterwards is this load's peak.
    std::ofstream("/proc/self/clear_refs") << "5";
    int64_t before = StatusBytes("VmRSS:");
    TBenchContext ctx;
    LoadBook(ctx, book);
    int64_t after = StatusBytes("VmRSS:");
    int64_t peak = StatusBytes("VmHWM:");
    int64_t pages = 0;
    for (auto& e : ctx.Book) pages += static_cast<brivell::TImageStream&>(*e).FStream.Size();
    state.counters["page_MiB"] = double(pages) / (1 << 20);
    state.counters["rss_growth_MiB"] = double(after - before) / (1 << 20);
    state.counters["overhead_MiB"] = double(after - before - pages) / (1 << 20);
    state.counters["peak_growth_MiB"] = double(peak - before) / (1 << 20);
  }
}
BENCHMARK(BM_MemoryAfterLoading)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the start of a load to the moment the first page's bytes are complete; the load is
// then stopped as a closing window stops it.
void BM_TimeToFirstPage(benchmark::State& state) {
  std::string book = Book(int(state.range(0)), "zip");
  for (auto _ : state) {
    TBenchContext ctx;
    ctx.StopAtFirstPage = true;
    auto start = Clock::now();
    LoadBook(ctx, book);
    if (ctx.FirstPage == Clock::time_point{}) state.SkipWithError("no early first page");
    state.SetIterationTime(std::chrono::duration<double>(ctx.FirstPage - start).count());
  }
  state.counters["pages"] = double(state.range(0));
}
BENCHMARK(BM_TimeToFirstPage)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole book into page entries.
void BM_LoadWholeBook(benchmark::State& state, const std::string& Type) {
  std::string book = Book(300, Type);
  int64_t bytes = 0;
  for (auto _ : state) {
    TBenchContext ctx;
    LoadBook(ctx, book);
    bytes = 0;
    for (auto& e : ctx.Book) bytes += static_cast<brivell::TImageStream&>(*e).FStream.Size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK_CAPTURE(BM_LoadWholeBook, cbz, std::string("zip"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadWholeBook, cb7, std::string("7z"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 7z program extracting the same book to a pipe, for comparison.
void BM_7zProgramExtract(benchmark::State& state, const std::string& Type) {
  std::string book = Book(300, Type);
  std::string cmd = "7z x -so '" + book + "' > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("7z failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * 300 * int64_t(kPageSize));
}
BENCHMARK_CAPTURE(BM_7zProgramExtract, cbz, std::string("zip"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_7zProgramExtract, cb7, std::string("7z"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
