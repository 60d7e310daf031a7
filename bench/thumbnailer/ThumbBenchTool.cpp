// bench_thumbnailer_tool: the helper of thumbnailer_bench.sh.
//
//   book OUT.cbz PAGES WIDTH HEIGHT          a zip book of JPEG pages (stored entries)
//   books DIR COUNT PAGES WIDTH HEIGHT       COUNT such books in DIR
//   time LABEL REPEAT PROGRAM ARGS...        runs the program REPEAT times (after one warm-up)
//   each LABEL DIR PROGRAM ARGS...           runs it once per file of DIR; "{}" in ARGS is the
//                                            file, "{out}" a scratch output path
//
// Timings are wall-clock per whole process; peak memory is the child's maximum resident set.

#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brivellutils/ImageDecode.h"

namespace {

namespace fs = std::filesystem;
using namespace brivell;

// A page that looks like comic art to a JPEG encoder: paper, panel borders, shaded areas
// and fine detail.
std::vector<uint8_t> MakePage(int32_t Width, int32_t Height, uint32_t Seed) {
  // Clears the page to a paper colour, draws a 3 × 2 grid of dark panels, fills each panel's
  // inside with a diagonal shade plus per-pixel grain, then encodes the bitmap as JPEG.
  TBitmap32 page(Width, Height);
  page.Clear(0xFFF4F0E6u);
  uint32_t s = Seed * 2654435761u + 1;
  // This is a linear congruential step, and uint32_t arithmetic wraps modulo 2^32; different seeds
  // start at different states, so each page gets its own shades and grain.
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  const int32_t rows = 3, cols = 2, margin = Width / 25;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // With Width 1000 the margin is 40 and the columns span 40..480 and 520..960, which leaves a
      // 40-pixel gutter between the panels and a 40-pixel edge on the right.
      const TRect panel{margin + c * (Width - margin) / cols, margin + r * (Height - margin) / rows,
                        (c + 1) * (Width - margin) / cols, (r + 1) * (Height - margin) / rows};
      page.FillRect(panel, 0xFF101010u);
      // The inside is inset by 8 pixels so that an 8-pixel dark border stays around it.
      const TRect inner{panel.Left + 8, panel.Top + 8, panel.Right - 8, panel.Bottom - 8};
      const uint32_t base = next();
      for (int32_t y = inner.Top; y < inner.Bottom; ++y) {
        TColor32* row = page.ScanLine(y);
        for (int32_t x = inner.Left; x < inner.Right; ++x) {
          const uint32_t shade = (uint32_t(x * 3 + y) + base) & 0xFF;
          // The grain is the top 4 bits of the next value, 0..15. XOR with it changes only the low
          // 4 bits of each channel, so every channel stays within 0..255; the green term is at
          // most 127 + 60 = 187.
          const uint32_t grain = next() >> 28;
          row[x] = 0xFF000000u | ((shade ^ grain) << 16) | (((shade / 2 + 60) ^ grain) << 8) |
                   ((255 - shade) ^ grain);
        }
      }
    }
  std::vector<uint8_t> jpeg;
  EncodeImage(page, TImageType::itJpeg, jpeg);
  return jpeg;
}

void WriteBook(const std::string& Path, int Pages,
               const std::vector<std::vector<uint8_t>>& Encoded) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
  if (archive_write_open_filename(a, Path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + Path);
  for (int i = 0; i < Pages; ++i) {
    // Pages cycle through Encoded by index, so with 12 encodings page013 has the same bytes as
    // page001; Encoded must not be empty when Pages is above 0.
    const std::vector<uint8_t>& bytes = Encoded[size_t(i) % Encoded.size()];
    char name[32];
    std::snprintf(name, sizeof name, "page%03d.jpg", i + 1);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

std::vector<std::vector<uint8_t>> Pages(int Count, int32_t Width, int32_t Height) {
  std::vector<std::vector<uint8_t>> pages;
  for (int i = 0; i < Count; ++i) pages.push_back(MakePage(Width, Height, uint32_t(i)));
  return pages;
}

struct TRun {
  double Ms;
  long RssKb;
  int Exit;
};

// The timing covers fork, exec, the child's whole run and the wait. The child silences its output
// and exits with 126 if that fails or 127 if exec fails. wait4 returns that child's resource use,
// whose ru_maxrss is its peak resident set in kilobytes on Linux.
TRun RunOnce(const std::vector<std::string>& Argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal reports 128 plus the signal number, so SIGSEGV gives 139.
  return {ms, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper middle value: of four times, the third smallest.
  return v.empty() ? 0 : v[v.size() / 2];
}

int Time(const std::string& Label, int Repeat, const std::vector<std::string>& Argv) {
  RunOnce(Argv);  // warm-up: libraries and the book in the page cache
  std::vector<double> ms;
  long rss = 0;
  int failures = 0;
  for (int i = 0; i < Repeat; ++i) {
    const TRun r = RunOnce(Argv);
    ms.push_back(r.Ms);
    // Peak RSS is the largest value across the runs, and failures count the runs with a non-zero
    // exit.
    rss = std::max(rss, r.RssKb);
    failures += r.Exit != 0;
  }
  std::printf("%-44s median %8.1f ms  min %8.1f ms  peak RSS %7.1f MiB  failures %d/%d\n",
              Label.c_str(), Median(ms), *std::min_element(ms.begin(), ms.end()), rss / 1024.0,
              failures, Repeat);
  return 0;
}

int Each(const std::string& Label, const std::string& Dir, const std::vector<std::string>& Argv) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(Dir))
    if (e.is_regular_file()) files.push_back(e.path());
  // Sorted paths give the same run order every time; all runs share one output path named after
  // this process, which is deleted afterwards.
  std::sort(files.begin(), files.end());
  const std::string out =
      (fs::temp_directory_path() / ("bench-thumb-" + std::to_string(getpid()) + ".png")).string();
  std::vector<double> ms;
  long rss = 0;
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& f : files) {
    std::vector<std::string> argv;
    // Only arguments that are exactly "{}" or "{out}" are replaced, not arguments that merely
    // contain them.
    for (const auto& a : Argv) argv.push_back(a == "{}" ? f.string() : a == "{out}" ? out : a);
    const TRun r = RunOnce(argv);
    ms.push_back(r.Ms);
    rss = std::max(rss, r.RssKb);
    failures += r.Exit != 0;
  }
  const double total =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::remove(out.c_str());
  std::printf(
      "%-44s total %8.0f ms for %zu books  median %6.1f ms/book  peak RSS %7.1f MiB  failures %d\n",
      Label.c_str(), total, files.size(), Median(ms), rss / 1024.0, failures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "book") {
      WriteBook(a[1], std::stoi(a[2]),
                Pages(std::min(12, std::stoi(a[2])), std::stoi(a[3]), std::stoi(a[4])));
      return 0;
    }
    if (a.size() == 6 && a[0] == "books") {
      const auto pages = Pages(12, std::stoi(a[4]), std::stoi(a[5]));
      fs::create_directories(a[1]);
      for (int i = 0, n = std::stoi(a[2]); i < n; ++i) {
        // Each book starts on a different page of the set.
        std::vector<std::vector<uint8_t>> order(pages.begin() + i % 12, pages.end());
        // Book i rotates the set to begin at page i % 12: for i = 14 it holds pages 2..11 then
        // 0..1, so neighbouring books differ in the order of their bytes.
        order.insert(order.end(), pages.begin(), pages.begin() + i % 12);
        char name[32];
        std::snprintf(name, sizeof name, "book%03d.cbz", i + 1);
        WriteBook((fs::path(a[1]) / name).string(), std::stoi(a[3]), order);
      }
      return 0;
    }
    // std::stoi throws on a non-numeric argument; the handler below prints the error and exits
    // with 1.
    if (a.size() >= 4 && a[0] == "time")
      return Time(a[1], std::stoi(a[2]), {a.begin() + 3, a.end()});
    if (a.size() >= 4 && a[0] == "each") return Each(a[1], a[2], {a.begin() + 3, a.end()});
  } catch (const std::exception& e) {
    std::cerr << "bench_thumbnailer_tool: " << e.what() << '\n';
    return 1;
  }
  // Any other command or argument count ends here with status 2.
  std::cerr << "usage: bench_thumbnailer_tool book|books|time|each ...\n";
  return 2;
}
