#pragma once
// TPdfWriter: a tiny PDF writer for the demo PDF and the tests. Pages are vector drawings
// (filled rectangles in RGB) on a media box in points, optionally turned by /Rotate. No
// fonts, no compression: the file is plain PDF 1.4 with a correct cross-reference table.

#include <cstdint>
#include <string>
#include <vector>

namespace brivell::tools {

class TPdfWriter {
 public:
  // Adds a page of Width x Height points turned by Rotate (0, 90, 180, 270) degrees.
  // Returns its index.
  size_t AddPage(double Width, double Height, int Rotate = 0);
  // Fills a rectangle of the page's own (unrotated) coordinates, origin at the bottom-left,
  // with the colour 0xRRGGBB.
  void FillRect(size_t Page, double X, double Y, double W, double H, uint32_t Rgb);
  // Draws the number Value in seven-segment digits, each Height points tall.
  void DrawNumber(size_t Page, double X, double Y, double Height, int Value, uint32_t Rgb);

  // Marks the file as encrypted with the standard handler and an unknown user password, so
  // a reader cannot open it.
  bool FLocked = false;

  // The complete file.
  std::string Write() const;
  // Writes the file; false when it cannot be written.
  bool WriteFile(const std::string& FileName) const;

 private:
  struct TPage {
    double Width = 0, Height = 0;
    int Rotate = 0;
    std::string Content;
  };
  std::vector<TPage> FPages;
};

}  // namespace brivell::tools
