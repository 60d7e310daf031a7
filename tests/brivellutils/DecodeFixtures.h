#pragma once
// Builders of small encoded images for the decoder and encoder tests. Each builder gives
// the test full control of the fields it is about (GIF disposal, positions and palettes;
// BMP header forms; PNG colour types; CMYK JPEG; WebP frame options).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Frames.h"

namespace brivell::test {

using TBytes = std::vector<uint8_t>;

// An opaque bitmap whose every pixel differs from its neighbours (a function of x, y, Seed).
TBitmap32 MakePattern(int32_t Width, int32_t Height, uint32_t Seed = 0);
TColor32 PatternPixel(int32_t x, int32_t y, uint32_t Seed);

// --- GIF, written byte by byte (uncompressed LZW: literal codes with regular clears) ---
struct TGifFrameRecipe {
  int32_t Left = 0, Top = 0, Width = 1, Height = 1;
  int Disposal = 0;      // 0..7, written as given
  int Delay = 0;         // hundredths of a second
  int Transparent = -1;  // index, or -1 for none
  bool WriteGce = true;  // a graphic control extension before the image
  bool Interlaced = false;
  std::vector<TColor32> LocalPalette;  // empty: none
  std::vector<uint8_t> Indices;        // Width x Height, row-major (display order)
  int MinCodeSize = 8;                 // the LZW minimum code size written (2..8)
};
struct TGifRecipe {
  int32_t ScreenWidth = 1, ScreenHeight = 1;
  std::vector<TColor32> GlobalPalette;  // empty: no global table
  int BackgroundIndex = 0;
  std::vector<TGifFrameRecipe> Frames;
  bool Trailer = true;
};
TBytes BuildGif(const TGifRecipe& Recipe);

// --- BMP, written byte by byte ---
struct TBmpRecipe {
  uint32_t HeaderSize = 40;       // 12 (OS/2 core), 40, 108 or 124
  int32_t Width = 1, Height = 1;  // negative height: top-down rows
  uint16_t Bpp = 24;
  uint32_t Compression = 0;          // 0 BI_RGB, 3 BI_BITFIELDS
  uint32_t Masks[4] = {0, 0, 0, 0};  // R, G, B, A for BI_BITFIELDS
  std::vector<TColor32> Palette;
  // Raw pixel value of each displayed pixel (palette index, 16/32-bit word, or 0xRRGGBB).
  std::vector<uint32_t> Pixels;
  // When set, written as the pixel data instead of Pixels (run-length streams).
  std::vector<uint8_t> RawData;
};
TBytes BuildBmp(const TBmpRecipe& Recipe);

// --- PNG through libpng, any colour type and depth ---
struct TPngRecipe {
  uint32_t Width = 1, Height = 1;
  int ColorType = 2;  // PNG_COLOR_TYPE_*
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<TColor32> Palette;     // for palette images (alpha goes to tRNS)
  std::optional<uint16_t> GreyTrns;  // tRNS grey value for grey images
  std::vector<uint16_t> Samples;     // Width x Height x channels, each at BitDepth
};
TBytes BuildPng(const TPngRecipe& Recipe);

// --- JPEG through libjpeg: CMYK (optionally with the Adobe marker) and greyscale ---
// Cmyk holds C, M, Y, K bytes per pixel as they are to be stored.
TBytes BuildCmykJpeg(int32_t Width, int32_t Height, const std::vector<uint8_t>& Cmyk,
                     bool AdobeMarker);
TBytes BuildGreyJpeg(int32_t Width, int32_t Height, const std::vector<uint8_t>& Grey);
// A progressive (multi-scan) colour JPEG.
TBytes BuildProgressiveJpeg(const TBitmap32& Bitmap);

// --- WebP: an animation assembled frame by frame with the mux library ---
struct TWebPFrameRecipe {
  TBitmap32 Bitmap;      // straight BGRA
  int32_t X = 0, Y = 0;  // even offsets
  int Duration = 100;
  bool DisposeToBackground = false;
  bool Blend = true;
};
TBytes BuildWebPAnim(int32_t CanvasWidth, int32_t CanvasHeight, TColor32 Background,
                     const std::vector<TWebPFrameRecipe>& Frames);
// A still lossless WebP.
TBytes BuildWebPStill(const TBitmap32& Bitmap);

// --- TIFF through libtiff, any sample layout the library writes ---
struct TTiffRecipe {
  uint32_t Width = 1, Height = 1;
  uint16_t Photometric = 1;  // PHOTOMETRIC_*
  uint16_t Bits = 8, Spp = 1;
  uint16_t SampleFormat = 1;  // SAMPLEFORMAT_*
  uint16_t Orientation = 1, Planar = 1, Compression = 1;
  std::vector<uint16_t> Extra;  // EXTRASAMPLE_* of the samples past the colours
  std::optional<double> SMin, SMax;
  bool BigEndian = false;
  uint32_t TileSize = 0;      // 0: strips; else square tiles (a multiple of 16)
  uint32_t RowsPerStrip = 0;  // 0: one strip
  // Packed rows in host byte order, as TIFFWriteScanline takes them: the whole image for
  // contiguous samples, else one plane after the other.
  std::vector<uint8_t> Data;
};
TBytes BuildTiff(const TTiffRecipe& Recipe);

// A bitmap of a single colour.
TBitmap32 MakeSolid(int32_t Width, int32_t Height, TColor32 Color);

}  // namespace brivell::test
