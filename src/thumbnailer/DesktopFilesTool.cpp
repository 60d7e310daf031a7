// brivell-desktop-files SHAREDIR BINDIR: writes the desktop entries, the MIME package and the
// icons (SVG and PNG sizes) below SHAREDIR for programs installed in BINDIR, and prints each
// written path. Run by `cmake --install`; not installed itself.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "brivellutils/ImageDecode.h"
#include "thumbnailer/DesktopEntries.h"

namespace {

void Write(const std::filesystem::path& Path, const void* Data, size_t Size) {
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(Data), std::streamsize(Size));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + Path.string());
  std::cout << Path.string() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivell::thumb;
  if (argc != 3) {
    std::cerr << "usage: brivell-desktop-files SHAREDIR BINDIR\n";
    return 2;
  }
  try {
    const std::filesystem::path share = argv[1];
    const std::string bin = argv[2];
    for (const TDesktopFile& f : RegisteredFiles({bin + "/brivell", bin + "/brivell-thumbnailer"}))
      Write(share / f.RelativePath, f.Content.data(), f.Content.size());
    for (int32_t size : kIconSizes) {
      std::vector<uint8_t> png;
      brivell::EncodeImage(PaintIcon(size), brivell::TImageType::itPng, png);
      const std::string dim = std::to_string(size) + "x" + std::to_string(size);
      Write(share / "icons/hicolor" / dim / "apps/brivell.png", png.data(), png.size());
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "brivell-desktop-files: " << e.what() << '\n';
    return 1;
  }
}
