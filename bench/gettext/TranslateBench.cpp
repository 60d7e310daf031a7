// TranslateText lookups on a 1,000-entry catalogue: hits spread over the catalogue and
// misses (a text with no entry), which every untranslated caption pays.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MoWriter.h"  // the tests' catalogue writer (test_support)
#include "gettext/MoFile.h"
#include "gettext/Translate.h"

namespace brivell {
namespace {

struct TCatalogue {
  TCatalogue() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivell-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    Folder = tmpl;
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 1000; ++i) {
      // 7919 shares no factor with 100000, so i from 0 to 999 gives 1000 distinct ids scattered
      // over the range. For example, i = 2 gives 15838.
      std::string id = "Interface text number " + std::to_string(i * 7919 % 100000);
      entries[id] = "Texte de l'interface " + std::to_string(i);
      Keys.push_back(id);
    }
    test::WriteFile(Folder + "/fr_fr.mo", test::MakeMo(entries));
    // Loads the catalogue for fr/FR from Folder, which holds fr_fr.mo, so later TranslateText
    // calls find these entries.
    LoadCatalogue({"fr", "FR"}, {Folder});
  }
  ~TCatalogue() {
    // The catalogue is unloaded before its folder is removed.
    UnloadCatalogue();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  std::string Folder;
  std::vector<std::string> Keys;
};

void BM_TranslateTextHit(benchmark::State& State) {
  TCatalogue cat;
  size_t i = 0;
  // Cycles through the keys in insertion order, so each lookup is a different text until the index
  // wraps.
  for (auto _ : State) benchmark::DoNotOptimize(TranslateText(cat.Keys[i++ % cat.Keys.size()]));
  // Reports lookups per second.
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TranslateTextHit);

void BM_TranslateTextMiss(benchmark::State& State) {
  TCatalogue cat;
  // The text has no entry, so every call misses.
  for (auto _ : State) benchmark::DoNotOptimize(TranslateText("Calculate thumbnails ..."));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TranslateTextMiss);

void BM_OpenCatalogue(benchmark::State& State) {
  TCatalogue cat;
  for (auto _ : State) {
    // Each iteration opens and parses the file anew; Count is kept observable so the work is not
    // optimised away.
    TMoFile mo(cat.Folder + "/fr_fr.mo");
    benchmark::DoNotOptimize(mo.Count());
  }
}
BENCHMARK(BM_OpenCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivell

BENCHMARK_MAIN();
