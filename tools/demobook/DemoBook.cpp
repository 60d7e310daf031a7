// brivell-demobook OUTPUT.cbz
// Draws the pages of the demo book, encodes them in every format the reader knows (JPEG,
// PNG with transparency, animated GIF, animated WebP, TIFF, BMP, one landscape double
// spread) and packs them as a zip comic book.

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoFont.h"
#include "brivellutils/ImageDecode.h"

namespace {

using brivell::TBitmap32;
using brivell::TBitmap32Frame;
using brivell::TBitmap32Frames;
using brivell::TColor32;
using brivell::TImageType;
namespace demo = brivell::demo;

// Portrait pages in a 2:3 ratio; the double spread is two of them side by side.
constexpr int kPageW = 900, kPageH = 1350;

// Packs alpha into the top byte, then red, green and blue; a defaults to opaque.
TColor32 Rgb(int r, int g, int b, int a = 255) {
  return TColor32(a) << 24 | TColor32(r) << 16 | TColor32(g) << 8 | TColor32(b);
}

// Interpolates each of the four channels linearly, rounding half away from zero, so halfway
// between 0 and 255 gives 128. t = 0 returns c1 and t = 1 returns c2.
TColor32 Mix(TColor32 c1, TColor32 c2, double t) {
  auto ch = [&](int s) {
    const double a = (c1 >> s) & 0xFF, b = (c2 >> s) & 0xFF;
    return TColor32(std::lround(a + (b - a) * t)) << s;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

void VerticalGradient(TBitmap32& b, const brivell::TRect& r, TColor32 top, TColor32 bottom) {
  // Fills one row at a time: the first row gets top and the last exactly bottom. max(1, ...)
  // avoids division by zero for a one-row rectangle.
  for (int y = r.Top; y < r.Bottom; ++y)
    b.FillRect({r.Left, y, r.Right, y + 1},
               Mix(top, bottom, double(y - r.Top) / std::max(1, r.Height() - 1)));
}

void FillCircle(TBitmap32& b, int cx, int cy, int radius, TColor32 c) {
  // Rows are clipped to the bitmap. Each row spans a half-width dx = sqrt(radius² − dy²) on either
  // side of cx.
  for (int y = std::max(0, cy - radius); y <= std::min(b.Height() - 1, cy + radius); ++y) {
    const int dy = y - cy;
    const int dx = int(std::sqrt(double(radius) * radius - double(dy) * dy));
    b.FillRect({cx - dx, y, cx + dx + 1, y + 1}, c);
  }
}

// Draws four bands inside r, each width thick, overlapping at the corners.
void Frame(TBitmap32& b, const brivell::TRect& r, int width, TColor32 c) {
  b.FillRect({r.Left, r.Top, r.Right, r.Top + width}, c);
  b.FillRect({r.Left, r.Bottom - width, r.Right, r.Bottom}, c);
  b.FillRect({r.Left, r.Top, r.Left + width, r.Bottom}, c);
  b.FillRect({r.Right - width, r.Top, r.Right, r.Bottom}, c);
}

void CentredText(TBitmap32& b, int y, const std::string& text, int scale, TColor32 c) {
  // Centres the text horizontally by subtracting its width at the same scale; text wider than the
  // bitmap gets a negative x.
  demo::DrawText(b, (b.Width() - demo::TextWidth(text, scale)) / 2, y, text, scale, c);
}

// The page number, large, in a white box at the foot of the page.
void PageNumber(TBitmap32& b, const std::string& number, int centreX) {
  // The box pads the number by 20 pixels on each side and sits 30 pixels above the bottom edge.
  const int scale = 10, w = demo::TextWidth(number, scale) + 40, h = 7 * scale + 40;
  const brivell::TRect box{centreX - w / 2, b.Height() - h - 30, centreX + w / 2, b.Height() - 30};
  b.FillRect(box, Rgb(255, 255, 255));
  Frame(b, box, 4, Rgb(20, 20, 20));
  demo::DrawText(b, box.Left + 20, box.Top + 20, number, scale, Rgb(20, 20, 20));
}

// A comic page: a paper background with a grid of coloured panels.
TBitmap32 PanelPage(int page, int rows, TColor32 paper, TColor32 ink, TColor32 tint) {
  TBitmap32 b(kPageW, kPageH);
  b.Clear(paper);
  const int margin = 50, gutter = 24, top = 60, bottom = kPageH - 190;
  // With rows = 3, bottom is 1160, so each row is (1160 − 60 − 48) / 3 = 350 pixels, and the
  // remainder is left unused.
  const int rowH = (bottom - top - gutter * (rows - 1)) / rows;
  for (int r = 0; r < rows; ++r) {
    // Columns cycle 1, 2, 3 down the page and shift with the page number: on page 2 the first row
    // has 1 + 2 % 3 = 3 panels.
    const int cols = 1 + (r + page) % 3;
    // For three columns, each is (900 − 100 − 48) / 3 = 250 pixels wide.
    const int colW = (kPageW - 2 * margin - gutter * (cols - 1)) / cols;
    for (int c = 0; c < cols; ++c) {
      const brivell::TRect p{margin + c * (colW + gutter), top + r * (rowH + gutter),
                             margin + c * (colW + gutter) + colW, top + r * (rowH + gutter) + rowH};
      // Each panel fades from a pale tint at the top to a dark one at the bottom. Its disc has a
      // radius of a quarter of the shorter side and lightens column by column.
      VerticalGradient(b, p, Mix(tint, paper, 0.6), Mix(tint, ink, 0.3));
      FillCircle(b, (p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2,
                 std::min(p.Width(), p.Height()) / 4, Mix(tint, Rgb(255, 255, 255), 0.5 + 0.1 * c));
      Frame(b, p, 6, ink);
    }
  }
  // A small label goes at the top left; the large number box at the foot comes from PageNumber.
  demo::DrawText(b, margin, 20, "PAGE " + std::to_string(page), 4, ink);
  PageNumber(b, std::to_string(page), kPageW / 2);
  return b;
}

TBitmap32 Cover() {
  TBitmap32 b(kPageW, kPageH);
  VerticalGradient(b, b.BoundsRect(), Rgb(20, 40, 120), Rgb(150, 40, 110));
  FillCircle(b, kPageW / 2, 620, 260, Rgb(250, 200, 60));
  FillCircle(b, kPageW / 2 - 90, 570, 40, Rgb(30, 30, 30));
  FillCircle(b, kPageW / 2 + 90, 570, 40, Rgb(30, 30, 30));
  b.FillRect({kPageW / 2 - 120, 720, kPageW / 2 + 120, 745}, Rgb(30, 30, 30));
  CentredText(b, 120, "BRIVELL", 18, Rgb(255, 255, 255));
  CentredText(b, 280, "DEMO BOOK", 8, Rgb(255, 230, 150));
  PageNumber(b, "1", kPageW / 2);
  return b;
}

TBitmap32 BackCover(int page) {
  TBitmap32 b(kPageW, kPageH);
  VerticalGradient(b, b.BoundsRect(), Rgb(30, 30, 40), Rgb(90, 90, 110));
  CentredText(b, 560, "THE END", 16, Rgb(240, 240, 240));
  PageNumber(b, std::to_string(page), kPageW / 2);
  return b;
}

// A landscape double spread: one wide scene across two pages, numbered on both halves.
TBitmap32 DoubleSpread(int firstPage) {
  // Twice the page width, so a reader gets one landscape image for pages firstPage and firstPage +
  // 1.
  TBitmap32 b(2 * kPageW, kPageH);
  VerticalGradient(b, {0, 0, b.Width(), 800}, Rgb(90, 160, 230), Rgb(240, 200, 150));
  VerticalGradient(b, {0, 800, b.Width(), kPageH}, Rgb(60, 130, 60), Rgb(20, 60, 30));
  FillCircle(b, b.Width() / 2, 800, 220, Rgb(255, 150, 40));
  for (int i = 0; i < 9; ++i) {
    // Nine bars, 200 pixels apart, stand on the horizon at y 800. Their heights follow 120 + (i *
    // 53) % 200, so i = 4 gives 132.
    const int x = 80 + i * 200, h = 120 + (i * 53) % 200;
    b.FillRect({x, 800 - h, x + 90, 800}, Rgb(40, 40, 60));
  }
  CentredText(b, 80, "DOUBLE SPREAD", 10, Rgb(255, 255, 255));
  // Each half carries its own number, centred on that half.
  PageNumber(b, std::to_string(firstPage), kPageW / 2);
  PageNumber(b, std::to_string(firstPage + 1), kPageW + kPageW / 2);
  return b;
}

// A page with transparent surroundings and a translucent disc.
TBitmap32 TransparentPage(int page) {
  TBitmap32 b(kPageW, kPageH);
  // All four channels are zero, so everything outside the drawn shapes is fully transparent.
  b.Clear(0x00000000);
  b.FillRect({100, 150, kPageW - 100, kPageH - 300}, Rgb(250, 250, 240));
  Frame(b, {100, 150, kPageW - 100, kPageH - 300}, 6, Rgb(20, 20, 20));
  // The disc's alpha of 140 is the translucent part of the page.
  FillCircle(b, kPageW / 2, 600, 300, Rgb(200, 30, 30, 140));
  CentredText(b, 80, "TRANSPARENT PNG", 6, Rgb(20, 20, 20, 255));
  PageNumber(b, std::to_string(page), kPageW / 2);
  return b;
}

// Frames of an animation: a ball travelling round a panel, with the page number.
TBitmap32Frames Animation(int page, const std::string& label, int frames, uint32_t delay,
                          TColor32 ball) {
  TBitmap32Frames out;
  const int w = 600, h = 900;
  // Frame i puts the ball at angle 2πi / frames on a circle of radius 170 around (300, 400); with
  // 12 frames it moves 30 degrees per frame.
  for (int i = 0; i < frames; ++i) {
    auto f = std::make_unique<TBitmap32Frame>(w, h);
    f->Clear(Rgb(245, 240, 225));
    Frame(*f, {40, 120, w - 40, h - 200}, 6, Rgb(30, 30, 30));
    const double t = 2 * std::numbers::pi * i / frames;
    FillCircle(*f, w / 2 + int(170 * std::cos(t)), 400 + int(170 * std::sin(t)), 60, ball);
    demo::DrawText(*f, 40, 40, label, 5, Rgb(30, 30, 30));
    PageNumber(*f, std::to_string(page), w / 2);
    // Every frame carries the same delay value given by the caller.
    f->FDelay = delay;
    out.Add(std::move(f));
  }
  return out;
}

std::vector<uint8_t> Encode(const TBitmap32& b, TImageType type) {
  std::vector<uint8_t> out;
  // A false return from EncodeImage becomes an exception, which main reports with exit status 1.
  if (!brivell::EncodeImage(b, type, out)) throw std::runtime_error("encoder missing");
  return out;
}

struct Entry {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Writes the entries in vector order through libarchive's zip writer, header before data for each;
// any failure throws with libarchive's message.
void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_size(entry, la_int64_t(e.bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1767225600, 0);  // fixed time: the same book every build
    if (archive_write_header(a, entry) != ARCHIVE_OK ||
        archive_write_data(a, e.bytes.data(), e.bytes.size()) < 0)
      throw std::runtime_error(archive_error_string(a));
    archive_entry_free(entry);
  }
  if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  archive_write_free(a);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output path, is accepted; anything else is a usage error with status
  // 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: brivell-demobook OUTPUT.cbz\n");
    return 2;
  }
  try {
    const TColor32 paper = Rgb(250, 246, 235), ink = Rgb(25, 25, 30);
    std::vector<Entry> book;
    // Names are zero-padded, so plain name order matches page order; 04-05 holds both halves of
    // the spread.
    book.push_back({"01.jpg", Encode(Cover(), TImageType::itJpeg)});
    book.push_back(
        {"02.jpg", Encode(PanelPage(2, 3, paper, ink, Rgb(70, 130, 200)), TImageType::itJpeg)});
    // Greyish, low-contrast page: what automatic levels is for.
    book.push_back(
        {"03.png", Encode(PanelPage(3, 4, Rgb(205, 200, 190), Rgb(70, 70, 70), Rgb(150, 140, 120)),
                          TImageType::itPng)});
    book.push_back({"04-05.jpg", Encode(DoubleSpread(4), TImageType::itJpeg)});
    {
      std::vector<uint8_t> gif;
      // Twelve frames at delay 80 each: a red ball for the GIF and a blue one for the WebP.
      brivell::EncodeGifFrames(Animation(6, "ANIMATED GIF", 12, 80, Rgb(220, 40, 40)), gif);
      book.push_back({"06.gif", std::move(gif)});
      std::vector<uint8_t> webp;
      brivell::EncodeWebPFrames(Animation(7, "ANIMATED WEBP", 12, 80, Rgb(40, 90, 220)), webp);
      book.push_back({"07.webp", std::move(webp)});
    }
    book.push_back({"08.png", Encode(TransparentPage(8), TImageType::itPng)});
    book.push_back(
        {"09.tif", Encode(PanelPage(9, 2, paper, ink, Rgb(120, 180, 90)), TImageType::itTiff)});
    book.push_back(
        {"10.bmp", Encode(PanelPage(10, 3, paper, ink, Rgb(200, 120, 60)), TImageType::itBmp)});
    book.push_back(
        {"11.jpg", Encode(PanelPage(11, 4, paper, ink, Rgb(160, 80, 170)), TImageType::itJpeg)});
    book.push_back(
        {"12.png", Encode(PanelPage(12, 2, paper, ink, Rgb(60, 170, 170)), TImageType::itPng)});
    // The newer formats, written by libavif's and libjxl's own encoders.
    {
      TBitmap32Frames avifPage, jxlPage;
      // The frame encoders take frame lists, so each page is copied into a new frame through its
      // TBitmap32 base.
      static_cast<TBitmap32&>(avifPage.Add()) = PanelPage(13, 3, paper, ink, Rgb(230, 170, 40));
      static_cast<TBitmap32&>(jxlPage.Add()) = PanelPage(14, 4, paper, ink, Rgb(90, 120, 230));
      std::vector<uint8_t> avif, jxl;
      brivell::EncodeAvifFrames(avifPage, avif);
      brivell::EncodeJxlFrames(jxlPage, jxl);
      book.push_back({"13.avif", std::move(avif)});
      book.push_back({"14.jxl", std::move(jxl)});
    }
    book.push_back({"15.jpg", Encode(BackCover(15), TImageType::itJpeg)});
    // PageCount is 15 although only 14 image files are packed, because 04-05.jpg counts as two
    // pages.
    const char* info =
        "<?xml version=\"1.0\"?>\n<ComicInfo><Title>Brivell demo book</Title>"
        "<PageCount>15</PageCount></ComicInfo>\n";
    book.push_back(
        {"ComicInfo.xml", std::vector<uint8_t>(info, info + std::char_traits<char>::length(info))});
    // Every page is encoded before WriteZip is called, so a failed encoder leaves no output file;
    // an error while writing reaches the catch below.
    WriteZip(argv[1], book);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brivell-demobook: %s\n", e.what());
    return 1;
  }
  return 0;
}
