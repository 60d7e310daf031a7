// PDF books: open to first page against pdftoppm rendering the same page at the same size,
// the Open exchange on light and heavy pages (it must not render), and a warm page turn
// against the same turn in an archive book.
//
// Run from a Release build: build/release/bin/bench_pdf (tavrin lies beside it; pdftoppm
// comes from poppler-utils, the same poppler as tavrin).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "PdfWriter.h"
#include "brivellutils/ImageDecode.h"
#include "reader/PagePipeline.h"
#include "sources/PdfArchive.h"

extern char** environ;

namespace brivell {
namespace {

// A load context with nothing behind it: the benchmarks drive the source directly.
class TBenchContext : public ILoadContext {
 public:
  void EnterPasswordScope() override {}
  void LeavePasswordScope() override {}
  int AskPassword(std::string&) override { return 1; }
  int ProgressOverlay(const void*, bool, int64_t) override { return 0; }
  void ProcessMessages() override {}
  bool Closing() const override { return false; }
  bool AlphabeticSort() const override { return false; }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override {
    Book.push_back(std::move(Entry));
  }
  size_t ImageCount() const override { return Book.size(); }
  int32_t OpenComic(const std::string&) override { return 1; }
  void ShowLoadingError(const std::string&, bool) override {}
  TImageList Book;
};

// CPU seconds used by reaped children so far: the renderer's and pdftoppm's own work, which
// stays comparable when the machine is busy and wall-clock times are not.
double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Adds the per-iteration CPU time of reaped children since Start as the counter child_cpu_ms.
void ReportChildCpu(benchmark::State& State, double Start) {
  State.counters["child_cpu_ms"] =
      benchmark::Counter((ChildCpuSeconds() - Start) * 1000, benchmark::Counter::kAvgIterations);
}

std::string Folder() {
  static const std::string folder = [] {
    const auto p =
        std::filesystem::temp_directory_path() / ("brivell-bench-pdf-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string() + "/";
  }();
  return folder;
}

// 500 US-letter pages (612 x 792 points, 1275 x 1650 at 150 dpi) of comic panels; a heavy
// page carries Extra more small rectangles.
std::string FiveHundredPages(int Extra) {
  const std::string path = Folder() + "pages" + std::to_string(Extra) + ".pdf";
  if (std::filesystem::exists(path)) return path;
  tools::TPdfWriter w;
  for (int i = 0; i < 500; ++i) {
    const size_t p = w.AddPage(612, 792);
    w.FillRect(p, 0, 0, 612, 792, 0xFAF7F0);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) {
        w.FillRect(p, 30 + c * 280, 60 + r * 240, 272, 232, 0x1A1A1A);
        w.FillRect(p, 33 + c * 280, 63 + r * 240, 266, 226,
                   0x336699u + uint32_t(r * 0x202000 + c * 0x40));
      }
    for (int k = 0; k < Extra; ++k)
      w.FillRect(p, (k * 37) % 600, (k * 53) % 780, 3, 3, uint32_t(k * 2654435761u) & 0xFFFFFF);
    w.DrawNumber(p, 540, 20, 30, i + 1, 0x1A1A1A);
  }
  w.WriteFile(path);
  return path;
}

void BM_OpenToFirstPage500Pages(benchmark::State& State) {
  const std::string path = FiveHundredPages(0);
  TBenchContext context;
  const double cpu = ChildCpuSeconds();
  for (auto _ : State) {
    auto source = std::make_shared<TPDFArchive>(context, path);
    TBitmap32 b;
    source->GetBitmap32(0, b, TExtractMode::emIdeal, TRotateOption::roNormal);
    benchmark::DoNotOptimize(b.Bits());
    State.PauseTiming();
    source.reset();  // closing is not part of the way to the first page
    State.ResumeTiming();
  }
  ReportChildCpu(State, cpu);
}
BENCHMARK(BM_OpenToFirstPage500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: pdftoppm renders page 1 of the same file at the same size to a file.
void BM_PdftoppmFirstPage500Pages(benchmark::State& State) {
  const std::string path = FiveHundredPages(0), out = Folder() + "first";
  const char* argv[] = {"pdftoppm",    "-f",        "1",           "-l",   "1",
                        "-scale-to-x", "1275",      "-scale-to-y", "1650", "-singlefile",
                        path.c_str(),  out.c_str(), nullptr};
  const double cpu = ChildCpuSeconds();
  for (auto _ : State) {
    pid_t pid;
    if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      State.SkipWithError("pdftoppm is missing (poppler-utils)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      State.SkipWithError("pdftoppm failed");
      break;
    }
  }
  ReportChildCpu(State, cpu);
}
BENCHMARK(BM_PdftoppmFirstPage500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Open exchange alone (start, Open, 500 size records) on light and on heavy pages: the
// same time for both shows that nothing is rendered. Arg: extra rectangles per page.
void BM_PageSizes500Pages(benchmark::State& State) {
  const std::string path = FiveHundredPages(int(State.range(0)));
  TBenchContext context;
  for (auto _ : State) {
    auto source = std::make_shared<TPDFArchive>(context, path);
    benchmark::DoNotOptimize(source->PageCount());
    State.PauseTiming();
    source.reset();
    State.ResumeTiming();
  }
  State.counters["file_kib"] = double(std::filesystem::file_size(path)) / 1024;
}
BENCHMARK(BM_PageSizes500Pages)->Arg(0)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One render of a heavy page, to set against the Open exchange above.
void BM_RenderHeavyPage(benchmark::State& State) {
  TBenchContext context;
  auto source = std::make_shared<TPDFArchive>(context, FiveHundredPages(4000));
  for (auto _ : State) {
    TBitmap32 b;
    source->GetBitmap32(0, b, TExtractMode::emIdeal, TRotateOption::roNormal);
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(BM_RenderHeavyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page turn with the cache window warm: the spread's display-size frame is ready, so the
// turn shares it as the display bitmap, for a PDF book as for an archive (Arg 1:
// PDF pages, Arg 0: the same pages as in-memory BMP entries).
void BM_WarmPageTurn(benchmark::State& State) {
  const bool pdf = State.range(0) == 1;
  TBenchContext context;
  auto source = std::make_shared<TPDFArchive>(context, FiveHundredPages(0));
  TBook book;
  for (int32_t i = 0; i < 2; ++i) {
    if (pdf) {
      book.Append(std::make_unique<TImageDynamic>(source, "bench.pdf",
                                                  "pdf" + std::to_string(i) + ".png", 1, 1, i));
    } else {
      TBitmap32 b;
      source->GetBitmap32(i, b, TExtractMode::emIdeal, TRotateOption::roNormal);
      std::vector<uint8_t> bytes;
      EncodeImage(b, TImageType::itBmp, bytes);
      auto e = std::make_unique<TImageStream>("bench.cbz", std::to_string(i) + ".bmp", 1,
                                              TImageType::itBmp, 1, i);
      e->FStream.Write(bytes.data(), int64_t(bytes.size()));
      book.Append(std::move(e));
    }
  }
  TPagePipeline pipe(book, 1);
  pipe.UpdateSettings([&](TPipelineSettings& s) {
    s.Geometry.ImgDispWidth = 1920;
    s.Geometry.ImgDispHeight = 1080;
  });
  pipe.FLayout.FDoublePage = true;
  pipe.RecalcPages();
  book.SetCurrentImage(0);
  pipe.UpdateResized(pipe.FPageList[0], true);
  TDisplayFrame frame;
  for (auto _ : State) {
    frame = pipe.DisplayFrame({false, TColor{}}, true);
    benchmark::DoNotOptimize(frame.Bitmap().Width());
  }
  State.counters["display_w"] = frame.Bitmap().Width();
  State.counters["display_h"] = frame.Bitmap().Height();
  pipe.ReleaseBook();
}
BENCHMARK(BM_WarmPageTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivell

BENCHMARK_MAIN();
