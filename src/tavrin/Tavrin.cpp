// tavrin: renders the pages of one PDF file for the reader, over its standard input and
// output. All integers on the wire are little-endian 32-bit.
//
//   in:  Open    = length L, then L bytes of the file's path in UTF-16LE
//   out: sizes   = one (width, height) record per page at 150 dpi, then (0, 0)
//   in:  Render  = page (from 0), width, height
//   out: page    = length L, then a BMP file of exactly width x height (L = 0: no page)
//
// The program serves Render requests until its input ends. The protocol stream is the only
// thing it ever writes: standard output and standard error are pointed at /dev/null before
// poppler (or fontconfig below it) can print anything, and poppler's own error reports are
// silenced.

#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Rounding.h"
#include "base/Utf.h"

namespace {

// The reader's limit for one bitmap (kMaxBitmapPixels in brivellutils).
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// A path longer than this many bytes is not a path.
constexpr int32_t kMaxPathBytes = 1 << 20;
constexpr double kNaturalDpi = 150;

int gIn = 0;    // the reader's requests
int gOut = -1;  // the protocol stream (the original standard output)

// Reads exactly Count bytes; false at end of input or on an error.
bool ReadAll(void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = read(gIn, p, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Count -= size_t(n);
  }
  return true;
}

// Writes every byte or ends the program: a reader that stopped listening is gone.
void WriteAll(const void* Buffer, size_t Count) {
  auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = write(gOut, p, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    p += n;
    Count -= size_t(n);
  }
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

int32_t GetLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

void WriteLE32(uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  WriteAll(b, 4);
}

// UTF-16LE to UTF-8 by the reader's rules (base/Utf.h): the lone units 0xDC80..0xDCFF the
// reader sends for bytes that are not UTF-8 become those bytes again, so such a path opens.
std::string PathFromUtf16(const std::vector<uint8_t>& Bytes) {
  std::u16string units(Bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(uint32_t(Bytes[2 * i]) | uint32_t(Bytes[2 * i + 1]) << 8);
  return brivell::Utf16ToUtf8(units);
}

// The Open message; "" when it is malformed.
bool ReadOpen(std::string& Path) {
  uint8_t b[4];
  if (!ReadAll(b, 4)) return false;
  const int32_t length = GetLE32(b);
  if (length < 0 || length > kMaxPathBytes) return true;  // no usable path: no pages
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!ReadAll(bytes.data(), bytes.size())) return false;
  Path = PathFromUtf16(bytes);
  return true;
}

// One page as the reader sees it: the crop box in points, turned by the page's rotation.
struct TPageBox {
  double Width = 0, Height = 0;
};

TPageBox DisplayedBox(const poppler::page& Page) {
  const poppler::rectf r = Page.page_rect(poppler::crop_box);
  TPageBox box{std::abs(r.width()), std::abs(r.height())};
  const auto o = Page.orientation();
  if (o == poppler::page::landscape || o == poppler::page::seascape)
    std::swap(box.Width, box.Height);
  return box;
}

int32_t NaturalPixels(double Points) {
  // Every page keeps at least one pixel, so no page ends the size list early.
  return std::max(1, brivell::RoundHalfEven(Points * kNaturalDpi / 72.0));
}

class TRenderer {
 public:
  // Opens the file and writes the page-size records.
  void Open(const std::string& Path) {
    if (!Path.empty()) FDocument.reset(poppler::document::load_from_file(Path));
    if (FDocument && FDocument->is_locked()) FDocument.reset();
    const int count = FDocument ? FDocument->pages() : 0;
    std::vector<uint8_t> records;
    records.reserve(size_t(count + 1) * 8);
    FPages.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      FPages[size_t(i)].reset(FDocument->create_page(i));
      TPageBox box;
      if (FPages[size_t(i)]) box = DisplayedBox(*FPages[size_t(i)]);
      uint8_t rec[8];
      PutLE32(rec, uint32_t(NaturalPixels(box.Width)));
      PutLE32(rec + 4, uint32_t(NaturalPixels(box.Height)));
      records.insert(records.end(), rec, rec + 8);
    }
    records.insert(records.end(), 8, 0);
    WriteAll(records.data(), records.size());
    FRenderer.set_render_hints(poppler::page_renderer::antialiasing |
                               poppler::page_renderer::text_antialiasing |
                               poppler::page_renderer::text_hinting);
    FRenderer.set_image_format(poppler::image::format_argb32);
    FRenderer.set_paper_color(0xFFFFFFFF);
  }

  // Answers one Render request.
  void Render(int32_t PageNum, int32_t Width, int32_t Height) {
    if (PageNum < 0 || size_t(PageNum) >= FPages.size() || !FPages[size_t(PageNum)] || Width <= 0 ||
        Height <= 0 || int64_t(Width) * Height > kMaxPixels) {
      WriteLE32(0);
      return;
    }
    const poppler::page& page = *FPages[size_t(PageNum)];
    const TPageBox box = DisplayedBox(page);
    if (!(box.Width > 0) || !(box.Height > 0)) {
      WriteLE32(0);
      return;
    }
    // The resolutions that make the displayed page exactly Width x Height; the slice from
    // (0, 0) fixes the bitmap's size whatever rounding the resolutions carry.
    const double xres = 72.0 * Width / box.Width, yres = 72.0 * Height / box.Height;
    const poppler::image img = FRenderer.render_page(&page, xres, yres, 0, 0, Width, Height);
    if (!img.is_valid() || img.width() != Width || img.height() != Height ||
        img.format() != poppler::image::format_argb32) {
      WriteLE32(0);
      return;
    }
    WriteBmp(img);
  }

 private:
  // A 32-bit top-down BMP whose rows are poppler's rows as they are (B, G, R, padding bytes
  // on a little-endian machine); the paper is opaque white, so the fourth byte is unused.
  void WriteBmp(const poppler::image& Img) {
    constexpr uint32_t kHeaders = 14 + 40;
    const uint32_t w = uint32_t(Img.width()), h = uint32_t(Img.height());
    const uint32_t rowBytes = w * 4, dataBytes = rowBytes * h;
    uint8_t head[4 + kHeaders] = {};
    PutLE32(head, kHeaders + dataBytes);  // reply length
    uint8_t* f = head + 4;
    f[0] = 'B';
    f[1] = 'M';
    PutLE32(f + 2, kHeaders + dataBytes);
    PutLE32(f + 10, kHeaders);
    PutLE32(f + 14, 40);
    PutLE32(f + 18, w);
    PutLE32(f + 22, uint32_t(-int32_t(h)));  // negative height: rows from the top
    f[26] = 1;                               // planes
    f[28] = 32;                              // bits per pixel, BI_RGB
    PutLE32(f + 34, dataBytes);
    PutLE32(f + 38, 5906);  // 150 dpi in pixels per metre
    PutLE32(f + 42, 5906);
    WriteAll(head, sizeof head);
    const char* data = Img.const_data();
    const int stride = Img.bytes_per_row();
    if (stride == int(rowBytes)) {
      WriteAll(data, dataBytes);
    } else {
      for (uint32_t y = 0; y < h; ++y) WriteAll(data + size_t(y) * size_t(stride), rowBytes);
    }
  }

  std::unique_ptr<poppler::document> FDocument;
  std::vector<std::unique_ptr<poppler::page>> FPages;
  poppler::page_renderer FRenderer;
};

void Silent(const std::string&, void*) {}

}  // namespace

int main() {
  // A reader that went away shows as a failed write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Keep the protocol stream on a private descriptor and point 1 and 2 at /dev/null, so no
  // library message can ever reach the reader's pipe.
  gOut = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (gOut < 0) return 1;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  poppler::set_debug_error_function(Silent, nullptr);

  std::string path;
  if (!ReadOpen(path)) return 0;
  TRenderer renderer;
  renderer.Open(path);
  uint8_t request[12];
  while (ReadAll(request, sizeof request))
    renderer.Render(GetLE32(request), GetLE32(request + 4), GetLE32(request + 8));
  return 0;
}
