#pragma once
// What the window benchmarks share: a settings store of their own and a page to read.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/ImageDecode.h"
#include "config/Config.h"

namespace brivell::bench {

// A fresh settings store in a new folder below Folder.
inline std::unique_ptr<TConfig> MakeBenchConfig(const std::filesystem::path& Folder) {
  const std::filesystem::path db = Folder / ("db" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(db);
  TConfigSetup setup;
  setup.DatabaseFolder = db.string();
  setup.LoadLanguage = false;
  return std::make_unique<TConfig>(setup);
}

// A temporary folder "brivell-bench-NAME-PID" holding book/page.png, one Width x Height page
// of gradients and a checker of 50-pixel squares; made once per process and name.
inline std::filesystem::path PatternPageFolder(const std::string& Name, int Width, int Height) {
  namespace fs = std::filesystem;
  const fs::path d =
      fs::temp_directory_path() / ("brivell-bench-" + Name + "-" + std::to_string(getpid()));
  if (fs::exists(d / "book" / "page.png")) return d;
  fs::create_directories(d / "book");
  TBitmap32 b(Width, Height);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, y,
                 0xFF000000u |
                     uint32_t((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x / 50 + y / 50) % 2) * 200));
  std::vector<uint8_t> png;
  EncodeImage(b, TImageType::itPng, png);
  FILE* f = std::fopen((d / "book" / "page.png").c_str(), "wb");
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  return d;
}

}  // namespace brivell::bench
