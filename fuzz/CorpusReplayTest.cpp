// Replays every file of fuzz/corpus/<target>/ through that target's entry point, so seeds
// and the inputs that once crashed a parser run with the normal test suite (and under the
// address and undefined-behaviour sanitizers in the sanitizer build).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplayTest : public ::testing::TestWithParam<brivell::fuzz::TFuzzTarget> {};

TEST_P(CorpusReplayTest, EveryFileRunsCleanly) {
  const auto& target = GetParam();
  // BRIVELL_FUZZ_CORPUS in the environment replays another corpus tree instead, such as
  // the folders a fuzzing run grew, under this build's compiler and sanitizers.
  const char* other = std::getenv("BRIVELL_FUZZ_CORPUS");
  const fs::path folder = fs::path(other && *other ? other : BRIVELL_FUZZ_CORPUS) / target.Name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // An empty folder would make this test pass without running the parser at all.
  ASSERT_FALSE(files.empty()) << "no corpus files in " << folder;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = ReadAll(file);
    // A crash or an abort of the target ends the test program; a return value other than 0
    // is not defined for libFuzzer targets.
    EXPECT_EQ(target.Entry(bytes.data(), bytes.size()), 0);
  }
  // The empty input is the first thing a fuzzer tries.
  EXPECT_EQ(target.Entry(nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplayTest,
                         ::testing::ValuesIn(brivell::fuzz::kFuzzTargets),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
