#pragma once
// What the window benchmarks share: a settings store of their own, pages to read and the
// books made of them.

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// A Width x Height page with some structure so the codec has real work: gradients and
// 40-pixel bars placed by Seed, encoded as Type.
inline std::vector<uint8_t> BarsPage(int Width, int Height, int Seed, TImageType Type) {
  TBitmap32 b(Width, Height);
  for (int y = 0; y < Height; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < Width; ++x)
      row[x] = 0xFF000000u | uint32_t(((x * 255 / Width) << 16) | ((y * 255 / Height) << 8) |
                                      (((x / 40 + y / 40 + Seed) % 2) * 200));
  }
  std::vector<uint8_t> out;
  EncodeImage(b, Type, out);
  return out;
}

// A .cbz with its entries stored, as comic books usually are: Count pages "00001.EXT", ...,
// page I holding PageBytes(I). A book already at Path is kept. Returns its size in bytes.
inline size_t WriteStoredBook(const std::filesystem::path& Path, int Count, const char* Ext,
                              const std::function<std::vector<uint8_t>(int)>& PageBytes) {
  if (!std::filesystem::exists(Path)) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_zip_set_compression_store(a);
    archive_write_open_filename(a, Path.c_str());
    for (int i = 0; i < Count; ++i) {
      const std::vector<uint8_t> bytes = PageBytes(i);
      char name[32];
      std::snprintf(name, sizeof name, "%05d.%s", i + 1, Ext);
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
  return size_t(std::filesystem::file_size(Path));
}

}  // namespace brivell::bench
