// Costs of the settings store as the reader pays them: one option read outside any lock
// (open, read, close: what the page display does for "zoomreset" on every page turn), the
// start-up batch of reads under one lock, and history updates.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/Config.h"

namespace brivell {
namespace {

class TBenchFolder {
 public:
  TBenchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivell-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FPath = tmpl;
    setenv("XDG_RUNTIME_DIR", FPath.c_str(), 1);
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

void BM_GetOptionUnlocked(benchmark::State& State) {
  TBenchFolder dir;
  TConfig config({dir.Path(), false});
  config.setOption(opt::zoomreset, true);
  for (auto _ : State) benchmark::DoNotOptimize(config.getOption(opt::zoomreset));
}
BENCHMARK(BM_GetOptionUnlocked)->Unit(benchmark::kMicrosecond);

void BM_SetOptionUnlocked(benchmark::State& State) {
  TBenchFolder dir;
  TConfig config({dir.Path(), false});
  int32_t v = 0;
  for (auto _ : State) config.setOption(opt::scrollsize, ++v);
}
BENCHMARK(BM_SetOptionUnlocked)->Unit(benchmark::kMicrosecond);

// 45 reads under one lock: the size of the window's start-up batch.
void BM_FortyFiveReadsUnderOneLock(benchmark::State& State) {
  TBenchFolder dir;
  TConfig config({dir.Path(), false});
  config.setOption(opt::fit, uint8_t{9});
  config.setOption(opt::language, std::string("fr_fr"));
  for (auto _ : State) {
    TConfigLock lock(config);
    for (int i = 0; i < 45; ++i) {
      const TOptionInfo& o = kOptionTable[i];
      if (o.Type == TOptionType::otString)
        benchmark::DoNotOptimize(config.getOption(opt::language, std::string()));
      else
        benchmark::DoNotOptimize(config.getOption(opt::slideshowinterval));
    }
  }
}
BENCHMARK(BM_FortyFiveReadsUnderOneLock)->Unit(benchmark::kMicrosecond);

void BM_OpenComicAndUpdate(benchmark::State& State) {
  TBenchFolder dir;
  TConfig config({dir.Path(), false});
  for (int i = 0; i < 1000; ++i) config.openComic("/books/" + std::to_string(i) + ".cbz");
  int i = 0;
  for (auto _ : State) {
    int64_t id =
        config.openComic("/books/" + std::to_string(i++ % 1000) + ".cbz")->GetInteger("id");
    config.UpdateComic(id, i);
  }
}
BENCHMARK(BM_OpenComicAndUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivell

BENCHMARK_MAIN();
