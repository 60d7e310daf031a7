#pragma once
// Helpers of the thumbnailer tests: a private temporary folder, running the real programs
// with their exit status and peak memory, and small page images of one colour.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"

namespace brivell::thumb::test {

// A fresh folder under the system temp folder, removed with the object; HOME and the XDG
// folders point into it while it lives, so nothing touches the real user's files.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

struct TRunResult {
  int ExitCode = -1;      // 128 + signal when killed
  int64_t PeakRssKb = 0;  // the child's peak resident memory
};

// Runs Program with Args (no shell), standard output and error discarded unless Output is
// given, and waits for it.
TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      std::string* Output = nullptr);
// Runs a shell command in Folder with its output discarded; true when it exits with 0.
bool Shell(const std::string& Folder, const std::string& Command);
std::string Quote(const std::string& s);
bool HaveProgram(const std::string& Name);

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes);
void WriteFile(const std::string& Path, const std::string& Text);
std::vector<uint8_t> ReadFile(const std::string& Path);
bool FileExists(const std::string& Path);

// An opaque Width x Height page of one colour (0xRRGGBB), encoded as PNG, JPEG or WebP.
std::vector<uint8_t> PagePng(int32_t Width, int32_t Height, uint32_t Rgb);
std::vector<uint8_t> PageJpeg(int32_t Width, int32_t Height, uint32_t Rgb);
std::vector<uint8_t> PageWebP(int32_t Width, int32_t Height, uint32_t Rgb);

// Decodes a PNG file written by the thumbnailer; empty when it cannot be read.
TBitmap32 ReadPng(const std::string& Path);
// True when the colour is within Tolerance of Rgb in every channel (JPEG and WebP are lossy).
bool NearColour(TColor32 Pixel, uint32_t Rgb, int Tolerance = 6);

}  // namespace brivell::thumb::test
