// brivell-demopdf OUT.pdf: writes the demo PDF, a few comic-like pages of coloured panels
// drawn with the project's own PDF writer: portrait pages, a landscape spread and a page
// quarter-turned by /Rotate 90, each with its number in the bottom corner.

#include <cstdio>
#include <string>

#include "PdfWriter.h"

namespace {

using brivell::tools::TPdfWriter;

constexpr uint32_t kPalette[] = {0xE4572E, 0x29335C, 0xF3A712, 0xA8C686,
                                 0x669BBC, 0xDB2B39, 0x3F88C5, 0x44BBA4};

// A page of Rows x Cols panels with gutters, its number at the bottom right.
void PanelPage(TPdfWriter& W, double Width, double Height, int Rows, int Cols, int Number,
               int Rotate = 0) {
  const size_t p = W.AddPage(Width, Height, Rotate);
  W.FillRect(p, 0, 0, Width, Height, 0xFAF7F0);
  const double margin = 24, gutter = 10, footer = 36;
  const double cw = (Width - 2 * margin - (Cols - 1) * gutter) / Cols;
  const double ch = (Height - 2 * margin - footer - (Rows - 1) * gutter) / Rows;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const double x = margin + c * (cw + gutter), y = margin + footer + r * (ch + gutter);
      const uint32_t colour = kPalette[size_t(Number * 3 + r * Cols + c) % std::size(kPalette)];
      W.FillRect(p, x - 2, y - 2, cw + 4, ch + 4, 0x1A1A1A);
      W.FillRect(p, x, y, cw, ch, colour);
      // A "sun" and a "hill" in every panel, so pages read as pictures.
      W.FillRect(p, x + cw * 0.65, y + ch * 0.6, cw * 0.18, ch * 0.22, 0xFFF1A8);
      W.FillRect(p, x, y, cw, ch * 0.25, colour ^ 0x303030);
    }
  W.DrawNumber(p, Width - margin - 40, margin - 6, 30, Number, 0x1A1A1A);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brivell-demopdf OUT.pdf\n");
    return 2;
  }
  TPdfWriter w;
  PanelPage(w, 420, 595, 1, 1, 1);  // cover: one big panel
  PanelPage(w, 420, 595, 3, 2, 2);
  PanelPage(w, 420, 595, 2, 1, 3);
  PanelPage(w, 840, 595, 2, 3, 4);      // a landscape spread
  PanelPage(w, 595, 420, 2, 2, 5, 90);  // a page the file turns a quarter (/Rotate 90)
  PanelPage(w, 420, 595, 4, 2, 6);
  PanelPage(w, 420, 595, 1, 1, 7);
  if (!w.WriteFile(argv[1])) {
    std::fprintf(stderr, "brivell-demopdf: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
