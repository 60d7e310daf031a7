// A stand-in for the PDF renderer that misbehaves on purpose. It speaks the renderer's wire
// format, but the "PDF" it is asked to open is a script of lines:
//
//   sizes W H [W H ...]   the page sizes it reports (then the closing record)
//   sizes-stall           reports nothing and waits forever
//   sizes-cut W H ...     reports these records, then ends its output without a closing one
//   sizes-negative        reports a record with a negative width
//   page N ACTION         how it answers Render for page N; default "ok":
//                         ok        a BMP of the requested size in a colour of the page
//                         bmp24     the same as a 24-bit BMP with rows from the bottom
//                         zero      a zero-length reply
//                         tiny      a reply of 10 bytes that are no image
//                         stall     never answers
//                         die       starts a reply of 1000 bytes, sends 10, exits
//                         garbage   announces 0x7FFFFFF0 bytes
//                         negative  announces -5 bytes
//                         die-once  "die" in the first renderer only (marker file beside
//                                   the log), "ok" afterwards
//   exit-after-sizes      exits right after the sizes
//   log FILE              appends "open", "render N W H" and "eof" lines to FILE
//
// It writes nothing else, and exits when its input ends.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string gLog;

void Log(const std::string& Line) {
  if (gLog.empty()) return;
  std::ofstream f(gLog, std::ios::app);
  f << Line << '\n';
}

bool ReadAll(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t r = read(0, b, n);
    if (r <= 0) return false;
    b += r;
    n -= size_t(r);
  }
  return true;
}

void WriteAll(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    const ssize_t r = write(1, b, n);
    if (r <= 0) _exit(0);
    b += r;
    n -= size_t(r);
  }
}

void Put32(std::vector<uint8_t>& o, int32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

[[noreturn]] void StallForever() {
  for (;;) pause();
}

std::vector<uint8_t> Bmp(int32_t W, int32_t H, uint32_t Rgb) {
  std::vector<uint8_t> o;
  const int32_t data = W * H * 4;
  Put32(o, 54 + data);
  o.push_back('B');
  o.push_back('M');
  Put32(o, 54 + data);
  Put32(o, 0);
  Put32(o, 54);
  Put32(o, 40);
  Put32(o, W);
  Put32(o, -H);
  o.push_back(1);
  o.push_back(0);
  o.push_back(32);
  o.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(o, 0);
  const size_t head = o.size();
  o.resize(head + size_t(W) * size_t(H) * 4);
  const uint8_t px[4] = {uint8_t(Rgb), uint8_t(Rgb >> 8), uint8_t(Rgb >> 16), 0};
  for (size_t i = head; i < o.size(); i += 4) std::memcpy(&o[i], px, 4);
  return o;
}

// The same page as a 24-bit BMP with rows from the bottom (padded to 4 bytes).
std::vector<uint8_t> Bmp24(int32_t W, int32_t H, uint32_t Rgb) {
  std::vector<uint8_t> o;
  const int32_t stride = (W * 3 + 3) / 4 * 4, data = stride * H;
  Put32(o, 54 + data);
  o.push_back('B');
  o.push_back('M');
  Put32(o, 54 + data);
  Put32(o, 0);
  Put32(o, 54);
  Put32(o, 40);
  Put32(o, W);
  Put32(o, H);
  o.push_back(1);
  o.push_back(0);
  o.push_back(24);
  o.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(o, 0);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      o.push_back(uint8_t(Rgb));
      o.push_back(uint8_t(Rgb >> 8));
      o.push_back(uint8_t(Rgb >> 16));
    }
    o.resize(o.size() + size_t(stride - W * 3));
  }
  return o;
}

}  // namespace

int main() {
  uint8_t b[12];
  if (!ReadAll(b, 4)) return 0;
  std::vector<uint8_t> utf16(size_t(Get32(b)));
  if (!ReadAll(utf16.data(), utf16.size())) return 0;
  std::string path;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) path += char(utf16[i]);  // ASCII test paths

  std::ifstream script(path);
  std::map<int32_t, std::string> actions;
  std::vector<uint8_t> sizes;
  bool closing = true, exitAfterSizes = false;
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "sizes" || word == "sizes-cut") {
      closing = word == "sizes";
      int32_t v;
      while (in >> v) Put32(sizes, v);
    } else if (word == "sizes-stall") {
      StallForever();
    } else if (word == "sizes-negative") {
      Put32(sizes, -600);
      Put32(sizes, 800);
    } else if (word == "page") {
      int32_t n;
      std::string action;
      in >> n >> action;
      actions[n] = action;
    } else if (word == "exit-after-sizes") {
      exitAfterSizes = true;
    } else if (word == "log") {
      in >> gLog;
    }
  }
  Log("open");
  if (closing) {
    Put32(sizes, 0);
    Put32(sizes, 0);
  }
  WriteAll(sizes.data(), sizes.size());
  if (!closing || exitAfterSizes) return 0;

  while (ReadAll(b, 12)) {
    const int32_t page = Get32(b), w = Get32(b + 4), h = Get32(b + 8);
    Log("render " + std::to_string(page) + " " + std::to_string(w) + " " + std::to_string(h));
    std::string action = actions.count(page) ? actions[page] : "ok";
    if (action == "die-once") {
      const std::string marker = gLog + ".died";
      if (access(marker.c_str(), F_OK) == 0) {
        action = "ok";
      } else {
        std::ofstream(marker) << "x";
        action = "die";
      }
    }
    std::vector<uint8_t> o;
    if (action == "zero") {
      Put32(o, 0);
    } else if (action == "stall") {
      StallForever();
    } else if (action == "die") {
      Put32(o, 1000);
      o.resize(o.size() + 10);
      WriteAll(o.data(), o.size());
      _exit(1);
    } else if (action == "garbage") {
      Put32(o, 0x7FFFFFF0);
    } else if (action == "negative") {
      Put32(o, -5);
    } else if (action == "tiny") {
      Put32(o, 10);
      o.resize(o.size() + 10, 'x');
    } else if (action == "bmp24") {
      o = Bmp24(w, h, 0x102030u + uint32_t(page) * 0x10);
    } else {
      o = Bmp(w, h, 0x102030u + uint32_t(page) * 0x10);
    }
    WriteAll(o.data(), o.size());
  }
  Log("eof");
  return 0;
}
