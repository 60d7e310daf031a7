// The start-up batch of option reads: every option the reader applies, read once under one
// lock of the store (ReadReaderOptions), as LoadSettings does in the window and brivell-cli.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/Config.h"
#include "reader/ReaderOptions.h"

namespace brivell {
namespace {

void BM_ReadReaderOptions(benchmark::State& State) {
  char pattern[] = "/tmp/brivell-optbench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) {
    State.SkipWithError("no temporary folder");
    return;
  }
  {
    TConfig config({dir, false});
    config.setOption(opt::dblpage, true);
    config.setOption(opt::scrollsize, 120);
    std::vector<std::string> errors;
    for (auto _ : State) {
      const TReaderOptions o = ReadReaderOptions(config, {0, 0, 800, 600}, errors);
      benchmark::DoNotOptimize(o.View.FScrollSize);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ReadReaderOptions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivell
