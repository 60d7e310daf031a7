/*
 * Builds a PDF in memory. AddPage appends a page record, and FillRect and DrawNumber append fill
 * operators to that page's content string. Write then serialises the catalog, the page tree, a
 * page and a contents object per page, an optional encryption dictionary, and finally the
 * cross-reference table and trailer. A page must be added before anything is drawn on it, because
 * drawing looks the page up by index.
 */
#include "PdfWriter.h"

#include <cstdio>
#include <fstream>

namespace brivell::tools {

namespace {

// Fixed three decimals keep every number in plain PDF real syntax, e.g. 0.5 becomes "0.500" and
// never an exponent form.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Segments a..g of each digit, as bit 0..6.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

}  // namespace

size_t TPdfWriter::AddPage(double Width, double Height, int Rotate) {
  FPages.push_back({Width, Height, Rotate, {}});
  return FPages.size() - 1;
}

void TPdfWriter::FillRect(size_t Page, double X, double Y, double W, double H, uint32_t Rgb) {
  // at() throws std::out_of_range for an index that AddPage never returned.
  std::string& c = FPages.at(Page).Content;
  // Each channel is scaled to 0..1 for the rg operator, e.g. 0xFA gives 250/255 = 0.980; "re f"
  // then fills the rectangle.
  c += Num(((Rgb >> 16) & 0xFF) / 255.0) + " " + Num(((Rgb >> 8) & 0xFF) / 255.0) + " " +
       Num((Rgb & 0xFF) / 255.0) + " rg " + Num(X) + " " + Num(Y) + " " + Num(W) + " " + Num(H) +
       " re f\n";
}

void TPdfWriter::DrawNumber(size_t Page, double X, double Y, double Height, int Value,
                            uint32_t Rgb) {
  // Only the magnitude is drawn, so no minus sign appears.
  const std::string digits = std::to_string(Value < 0 ? -Value : Value);
  // Segments are w wide and t thick, e.g. Height 30 gives w = 15, t = 3.75 and half-height h = 15.
  const double h = Height / 2, t = Height / 8, w = Height / 2;
  double x = X;
  for (const char ch : digits) {
    const uint8_t s = kSegments[ch - '0'];
    // a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle
    if (s & 0x01) FillRect(Page, x, Y + 2 * h - t, w, t, Rgb);
    if (s & 0x02) FillRect(Page, x + w - t, Y + h, t, h, Rgb);
    if (s & 0x04) FillRect(Page, x + w - t, Y, t, h, Rgb);
    if (s & 0x08) FillRect(Page, x, Y, w, t, Rgb);
    if (s & 0x10) FillRect(Page, x, Y, t, h, Rgb);
    if (s & 0x20) FillRect(Page, x, Y + h, t, h, Rgb);
    // The middle bar starts t/2 below the half line so it is centred on it.
    if (s & 0x40) FillRect(Page, x, Y + h - t / 2, w, t, Rgb);
    // Digits advance by their width plus a gap of two thicknesses: 15 + 7.5 = 22.5 for Height 30.
    x += w + t * 2;
  }
}

std::string TPdfWriter::Write() const {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;  // offset of object n at index n - 1
  // Records object n's byte offset before its header, growing offsets so index n - 1 exists; the
  // xref table is built from these offsets.
  auto begin = [&](size_t n) {
    if (offsets.size() < n) offsets.resize(n);
    offsets[n - 1] = out.size();
    out += std::to_string(n) + " 0 obj\n";
  };
  // Objects: 1 catalog, 2 page tree, then per page i: 3 + 2i page, 4 + 2i contents, then the
  // encryption dictionary last.
  const size_t n = FPages.size();
  begin(1);
  out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin(2);
  out += "<< /Type /Pages /Kids [";
  for (size_t i = 0; i < n; ++i) out += " " + std::to_string(3 + 2 * i) + " 0 R";
  out += " ] /Count " + std::to_string(n) + " >>\nendobj\n";
  for (size_t i = 0; i < n; ++i) {
    const TPage& p = FPages[i];
    begin(3 + 2 * i);
    out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(p.Width) + " " + Num(p.Height) +
           "] /Rotate " + std::to_string(p.Rotate) + " /Resources << >> /Contents " +
           std::to_string(4 + 2 * i) + " 0 R >>\nendobj\n";
    begin(4 + 2 * i);
    out += "<< /Length " + std::to_string(p.Content.size()) + " >>\nstream\n" + p.Content +
           "\nendstream\nendobj\n";
  }
  // The encryption object takes the first number after the last contents object, e.g. 9 for three
  // pages.
  const size_t encrypt = 3 + 2 * n;
  if (FLocked) {
    // O and U that match no password: the empty user password fails, so does any other.
    begin(encrypt);
    out += "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + std::string(64, 'A') +
           "> /U <" + std::string(64, 'B') + "> >>\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the free-list head, so the count is the number of offsets plus one.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t o : offsets) {
    char line[24];
    // Each entry is exactly 20 bytes: the ten-digit offset, the generation, the type, a space and
    // a newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R";
  if (FLocked)
    out += " /Encrypt " + std::to_string(encrypt) + " 0 R /ID [<" + std::string(32, '1') + "> <" +
           std::string(32, '1') + ">]";
  // startxref gives the byte position where "xref" begins.
  out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

bool TPdfWriter::WriteFile(const std::string& FileName) const {
  std::ofstream f(FileName, std::ios::binary | std::ios::trunc);
  const std::string bytes = Write();
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // The stream state is false both when the file could not be opened and when the write failed.
  return bool(f);
}

}  // namespace brivell::tools
