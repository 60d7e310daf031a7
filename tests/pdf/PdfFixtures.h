#pragma once
// PDF fixtures of the renderer and source tests, and a renderer process driven over pipes.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PdfWriter.h"

namespace brivell::testing {

// Natural size of a page of Points points at 150 dpi.
inline int32_t At150(double Points) {
  return int32_t(Points * 150 / 72 + 0.5);
}

// Pages: 288 x 432 (600 x 900), 432 x 288 (900 x 600), 288 x 432 turned 90 degrees
// (shown 900 x 600), 612 x 792 turned 180 degrees (1275 x 1650).
tools::TPdfWriter MixedPages();
// A page of 144 x 96 points (300 x 200 at 150 dpi) in four coloured quadrants: top-left red,
// top-right green, bottom-left blue, bottom-right white; turned by Rotate degrees.
tools::TPdfWriter Quadrants(int Rotate = 0);
// Count plain pages of 288 x 384 points (600 x 800 at 150 dpi).
tools::TPdfWriter PlainPages(int Count);

// The Open message for Path (UTF-8 in, UTF-16LE on the wire).
std::vector<uint8_t> OpenMessage(const std::string& Path);
std::vector<uint8_t> RenderMessage(int32_t Page, int32_t Width, int32_t Height);
std::vector<uint8_t> LE32(std::initializer_list<int32_t> Values);

// A renderer started with its standard input and output on pipes.
class TRendererProcess {
 public:
  explicit TRendererProcess(const std::string& Program = BRIVELL_TAVRIN);
  ~TRendererProcess();
  TRendererProcess(const TRendererProcess&) = delete;
  TRendererProcess& operator=(const TRendererProcess&) = delete;

  void Write(const std::vector<uint8_t>& Bytes);
  // Exactly Count bytes, failing the test after 20 s without them.
  std::vector<uint8_t> Read(size_t Count);
  // Everything until the end of the output.
  std::vector<uint8_t> ReadToEnd();
  void CloseInput();
  // Waits for the exit; the exit status as waitpid gives it.
  int Wait();

  pid_t Pid = -1;

 private:
  int FIn = -1, FOut = -1;
  bool FWaited = false;
};

}  // namespace brivell::testing
