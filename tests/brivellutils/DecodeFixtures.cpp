/*
 * Builds test images in memory: a repeatable colour pattern, solid fills, and encoders that turn
 * recipe structs into GIF, BMP, PNG, JPEG, WebP and TIFF streams, so tests can make valid files
 * and then patch or cut their headers. GIF and BMP bytes are written by hand here. PNG, JPEG, WebP
 * and TIFF go through libpng, libjpeg, libwebp's encoder and mux, and libtiff. When libpng fails,
 * when the WebP mux cannot assemble, or when TIFF setup or writing fails, the builder returns an
 * empty byte vector instead of throwing. Because pattern pixels depend only on position and seed,
 * a test can rebuild the expected image at any time and compare it with decoded output.
 */
#include "DecodeFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace brivell::test {

// Hashes x, y and Seed together and keeps the low 24 bits as the colour. Alpha is always 0xFF, so
// every pattern pixel is opaque, and neighbouring pixels differ, which makes shifted or swapped
// rows show up.
TColor32 PatternPixel(int32_t x, int32_t y, uint32_t Seed) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ Seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return 0xFF000000u | (h & 0xFFFFFF);
}

// The same size and seed always give the same pixels, so the tests can re-create an expected image
// instead of storing it.
TBitmap32 MakePattern(int32_t Width, int32_t Height, uint32_t Seed) {
  TBitmap32 b(Width, Height);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) b.SetPixel(x, y, PatternPixel(x, y, Seed));
  return b;
}

TBitmap32 MakeSolid(int32_t Width, int32_t Height, TColor32 Color) {
  TBitmap32 b(Width, Height);
  b.Clear(Color);
  return b;
}

namespace {

// Writes little-endian. Put32 writes the low half first, so 0x11223344 becomes the bytes 44 33 22
// 11.
void Put16(TBytes& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// Writes a colour table padded to a power of two; returns log2(size) - 1.
int PutColorTable(TBytes& o, const std::vector<TColor32>& p) {
  // Starts at two entries, so even a one-colour palette writes a table of two. Three colours raise
  // bits to 2: four entries are written, the fourth padded with 0, and the function returns 1.
  // That is the value the GIF size field needs, since a table holds 2^(field+1) entries.
  int bits = 1;
  while ((size_t(1) << bits) < p.size()) ++bits;
  for (size_t i = 0; i < (size_t(1) << bits); ++i) {
    const TColor32 c = i < p.size() ? p[i] : 0;
    o.push_back(uint8_t(c >> 16));
    o.push_back(uint8_t(c >> 8));
    o.push_back(uint8_t(c));
  }
  return bits - 1;
}

// LZW data of literal codes only, widening the codes exactly when giflib's decoder does,
// with a clear code before the table would pass 12 bits.
void PutLzw(TBytes& o, const std::vector<uint8_t>& indices, int minCodeSize) {
  o.push_back(uint8_t(minCodeSize));
  // The clear code follows the literal range and end-of-information follows the clear code. With
  // minCodeSize 2, clear is 4 and eoi is 5.
  const uint32_t clear = 1u << minCodeSize, eoi = clear + 1;
  TBytes packed;
  uint32_t acc = 0;
  int nbits = 0, width = minCodeSize + 1;
  uint32_t running = 0, max = 0;
  // Packs each code least significant bit first into acc and moves whole bytes into packed. It
  // then keeps the decoder's table state: a clear resets the width and the next free code to eoi +
  // 1, and any other code counts as one new table entry, widening the codes once running passes
  // max, but never beyond 12 bits.
  auto code = [&](uint32_t c) {
    acc |= c << nbits;
    nbits += width;
    while (nbits >= 8) {
      packed.push_back(uint8_t(acc));
      acc >>= 8;
      nbits -= 8;
    }
    if (c == clear) {
      width = minCodeSize + 1;
      running = eoi + 1;
      max = 1u << width;
    } else if (running < 4097 && ++running > max && width < 12) {
      max <<= 1;
      ++width;
    }
  };
  code(clear);
  for (uint8_t index : indices) {
    // A clear code well before the 4096-entry table fills keeps the width bounded. The stream
    // holds only literals, so resetting the table loses nothing.
    if (running >= 4000) code(clear);
    code(index);
  }
  code(eoi);
  // Flushes the last partial byte; its unused high bits stay zero.
  if (nbits) packed.push_back(uint8_t(acc));
  // Splits the data into sub-blocks of at most 255 bytes, each led by its length byte. The zero
  // byte after the loop ends the chain.
  for (size_t i = 0; i < packed.size(); i += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - i);
    o.push_back(uint8_t(n));
    o.insert(o.end(), packed.begin() + std::ptrdiff_t(i), packed.begin() + std::ptrdiff_t(i + n));
  }
  o.push_back(0);
}

}  // namespace

TBytes BuildGif(const TGifRecipe& s) {
  // Writes the header and then the logical screen size as little-endian 16-bit fields. Values are
  // cut to 16 bits, so widths up to 65535 can be stated.
  TBytes o = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(o, uint32_t(s.ScreenWidth));
  Put16(o, uint32_t(s.ScreenHeight));
  const bool global = !s.GlobalPalette.empty();
  TBytes table;
  const int gbits = global ? PutColorTable(table, s.GlobalPalette) : 0;
  // The high bit flags a global table, and the low bits carry the size code from PutColorTable.
  // The next two bytes are the background index and a zero aspect byte.
  o.push_back(uint8_t((global ? 0x80 : 0) | 0x70 | gbits));
  o.push_back(uint8_t(s.BackgroundIndex));
  o.push_back(0);
  o.insert(o.end(), table.begin(), table.end());
  for (const TGifFrameRecipe& f : s.Frames) {
    // Graphic control extension: disposal goes in bits 2 to 4, masked to three bits so reserved
    // values such as 4 pass through unchanged. The transparency flag is set only when Transparent
    // is not negative; otherwise the index byte is written as 0.
    if (f.WriteGce) {
      o.insert(o.end(), {0x21, 0xF9, 0x04});
      o.push_back(uint8_t((f.Disposal & 7) << 2 | (f.Transparent >= 0 ? 1 : 0)));
      Put16(o, uint32_t(f.Delay));
      o.push_back(uint8_t(f.Transparent >= 0 ? f.Transparent : 0));
      o.push_back(0);
    }
    o.push_back(0x2C);
    Put16(o, uint32_t(f.Left));
    Put16(o, uint32_t(f.Top));
    Put16(o, uint32_t(f.Width));
    Put16(o, uint32_t(f.Height));
    // table is reused for the local palette, so it is cleared first to avoid emitting the global
    // one again.
    table.clear();
    const bool local = !f.LocalPalette.empty();
    const int lbits = local ? PutColorTable(table, f.LocalPalette) : 0;
    o.push_back(uint8_t((local ? 0x80 : 0) | (f.Interlaced ? 0x40 : 0) | lbits));
    o.insert(o.end(), table.begin(), table.end());
    std::vector<uint8_t> stored;
    // Interlaced rows are stored in four passes that start at rows 0, 4, 2 and 1 and step by 8, 8,
    // 4 and 2. A 6-row frame is stored as rows 0, 4, 2, 1, 3, 5. Indices must hold Width × Height
    // entries.
    if (f.Interlaced) {
      static constexpr int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = kStart[pass]; y < f.Height; y += kStep[pass])
          stored.insert(stored.end(), f.Indices.begin() + std::ptrdiff_t(y) * f.Width,
                        f.Indices.begin() + std::ptrdiff_t(y + 1) * f.Width);
    } else {
      stored = f.Indices;
    }
    // The code size comes from the recipe as given and is not derived from the palette, so
    // mismatching sizes can be built.
    PutLzw(o, stored, f.MinCodeSize);
  }
  // The trailer byte is optional, so a recipe can leave it out.
  if (s.Trailer) o.push_back(0x3B);
  return o;
}

TBytes BuildBmp(const TBmpRecipe& s) {
  // A 12-byte header selects the core layout, with 16-bit dimensions and 3-byte palette entries. A
  // 40-byte header with compression 3 is followed by three mask words.
  const bool core = s.HeaderSize == 12;
  const size_t extraMasks = s.HeaderSize == 40 && s.Compression == 3 ? 12 : 0;
  const size_t entry = core ? 3 : 4;
  const size_t dataOffset = 14 + s.HeaderSize + extraMasks + s.Palette.size() * entry;
  const int32_t h = s.Height < 0 ? -s.Height : s.Height;
  // Row bits are rounded up to a multiple of 32. Width 13 at 8 bpp is 104 bits, (104 + 31) / 32 =
  // 4, so each row is 16 bytes.
  const size_t stride = (size_t(s.Width) * s.Bpp + 31) / 32 * 4;
  TBytes o = {'B', 'M'};
  // The file size and image size fields count the computed rows even when RawData supplies
  // different bytes.
  Put32(o, uint32_t(dataOffset + stride * size_t(h)));
  Put32(o, 0);
  Put32(o, uint32_t(dataOffset));
  Put32(o, s.HeaderSize);
  if (core) {
    Put16(o, uint32_t(s.Width));
    Put16(o, uint32_t(s.Height));
    Put16(o, 1);
    Put16(o, s.Bpp);
  } else {
    Put32(o, uint32_t(s.Width));
    Put32(o, uint32_t(s.Height));
    Put16(o, 1);
    Put16(o, s.Bpp);
    Put32(o, s.Compression);
    Put32(o, uint32_t(stride * size_t(h)));
    Put32(o, 2835);
    Put32(o, 2835);
    Put32(o, uint32_t(s.Palette.size()));
    Put32(o, 0);
    // For longer headers the masks are written in place and the rest is zero-filled up to
    // HeaderSize. Masks must fit inside that header.
    if (s.HeaderSize > 40) {
      for (uint32_t m : s.Masks) Put32(o, m);
      o.resize(14 + s.HeaderSize, 0);
    } else if (extraMasks) {
      for (int i = 0; i < 3; ++i) Put32(o, s.Masks[i]);
    }
  }
  for (TColor32 c : s.Palette) {
    o.push_back(uint8_t(c));
    o.push_back(uint8_t(c >> 8));
    o.push_back(uint8_t(c >> 16));
    if (!core) o.push_back(0);
  }
  // RawData, such as run-length data, is copied as is and Pixels is ignored.
  if (!s.RawData.empty()) {
    o.insert(o.end(), s.RawData.begin(), s.RawData.end());
    return o;
  }
  for (int32_t row = 0; row < h; ++row) {
    // A negative height means top-down storage, so the first stored row is displayed row 0.
    // Otherwise the rows are stored bottom-up.
    const int32_t y = s.Height < 0 ? row : h - 1 - row;  // displayed row stored here
    TBytes line(stride, 0);
    for (int32_t x = 0; x < s.Width; ++x) {
      const uint32_t v = s.Pixels[size_t(y) * size_t(s.Width) + size_t(x)];
      // For 8 bpp or fewer, Pixels holds palette indices; otherwise it holds raw little-endian
      // pixel values. Any other Bpp leaves the row zeroed.
      switch (s.Bpp) {
        case 1:
        case 4:
        case 8: {
          // The leftmost pixel goes in the high bits. At 4 bpp, x = 1 is bit 4, and the shift 8 −
          // 4 − 4 = 0 puts it in the low nibble of byte 0.
          const size_t bit = size_t(x) * s.Bpp;
          line[bit / 8] |= uint8_t(v << (8 - s.Bpp - bit % 8));
          break;
        }
        case 16:
          line[size_t(x) * 2] = uint8_t(v);
          line[size_t(x) * 2 + 1] = uint8_t(v >> 8);
          break;
        case 24:
          line[size_t(x) * 3] = uint8_t(v);
          line[size_t(x) * 3 + 1] = uint8_t(v >> 8);
          line[size_t(x) * 3 + 2] = uint8_t(v >> 16);
          break;
        case 32:
          for (int i = 0; i < 4; ++i) line[size_t(x) * 4 + size_t(i)] = uint8_t(v >> (8 * i));
          break;
      }
    }
    o.insert(o.end(), line.begin(), line.end());
  }
  return o;
}

namespace {

// libpng's write callback: appends each chunk of output to the TBytes passed as the io pointer.
void PngWriteToVector(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngNoFlush(png_structp) {}

// Gives the samples per pixel for each PNG colour type. The default of 4 covers RGB with alpha.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

TBytes BuildPng(const TPngRecipe& s) {
  TBytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int ch = Channels(s.ColorType);
  const size_t stride = (size_t(s.Width) * size_t(ch) * size_t(s.BitDepth) + 7) / 8;
  std::vector<TBytes> rows(s.Height, TBytes(stride, 0));
  for (uint32_t y = 0; y < s.Height; ++y)
    for (size_t i = 0; i < size_t(s.Width) * size_t(ch); ++i) {
      // Samples holds one 16-bit value per sample, row after row, Width × channels values per row.
      const uint16_t v = s.Samples[size_t(y) * s.Width * size_t(ch) + i];
      if (s.BitDepth == 16) {
        // 16-bit samples are stored big-endian, as PNG requires.
        rows[y][i * 2] = uint8_t(v >> 8);
        rows[y][i * 2 + 1] = uint8_t(v);
      } else if (s.BitDepth == 8) {
        rows[y][i] = uint8_t(v);
      } else {
        // Depths below 8 are packed from the high bit down, like the BMP rows above.
        const size_t bit = i * size_t(s.BitDepth);
        rows[y][bit / 8] |= uint8_t(v << (8 - s.BitDepth - int(bit % 8)));
      }
    }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // libpng reports errors by jumping back here. The structs are then freed and an empty stream is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteToVector, PngNoFlush);
  png_set_IHDR(png, info, s.Width, s.Height, s.BitDepth, s.ColorType,
               s.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette's alpha bytes become a tRNS chunk. Trailing fully opaque entries are dropped
  // because missing entries count as opaque, so an all-opaque palette writes no tRNS at all.
  if (s.ColorType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> plte;
    std::vector<png_byte> trns;
    for (TColor32 c : s.Palette) {
      plte.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
      trns.push_back(png_byte(c >> 24));
    }
    while (!trns.empty() && trns.back() == 0xFF) trns.pop_back();
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
  }
  // A grey key colour is written as a tRNS entry that has no palette part.
  if (s.GreyTrns) {
    png_color_16 grey{};
    grey.gray = *s.GreyTrns;
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

TBytes CompressJpeg(int32_t w, int32_t h, const uint8_t* data, int components, J_COLOR_SPACE in,
                    J_COLOR_SPACE stored, bool adobe, bool progressive = false) {
  // Compresses to a memory buffer: in describes the layout of the input rows, and stored is the
  // colour space written to the file.
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = in;
  jpeg_set_defaults(&c);
  // Called after jpeg_set_defaults, which picks a colour space from in_color_space; this call
  // overrides that choice.
  jpeg_set_colorspace(&c, stored);
  c.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Each row pointer is found from next_scanline, so data must hold w × h × components bytes.
    JSAMPROW row =
        const_cast<JSAMPROW>(data + size_t(c.next_scanline) * size_t(w) * size_t(components));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  TBytes out(buf, buf + size);
  jpeg_destroy_compress(&c);
  // The buffer that jpeg_mem_dest allocated is released with free once it has been copied.
  free(buf);
  return out;
}

}  // namespace

TBytes BuildCmykJpeg(int32_t Width, int32_t Height, const std::vector<uint8_t>& Cmyk,
                     bool AdobeMarker) {
  return CompressJpeg(Width, Height, Cmyk.data(), 4, JCS_CMYK, JCS_CMYK, AdobeMarker);
}

TBytes BuildGreyJpeg(int32_t Width, int32_t Height, const std::vector<uint8_t>& Grey) {
  return CompressJpeg(Width, Height, Grey.data(), 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false);
}

TBytes BuildProgressiveJpeg(const TBitmap32& Bitmap) {
  // Reads the 32-bit pixels as bytes in blue, green, red, alpha order, four per pixel.
  return CompressJpeg(Bitmap.Width(), Bitmap.Height(),
                      reinterpret_cast<const uint8_t*>(Bitmap.Bits()), 4, JCS_EXT_BGRA, JCS_YCbCr,
                      false, true);
}

// Lossless encoding, so decoding gives back exactly the bitmap's pixels. The row stride is Width ×
// 4 bytes.
TBytes BuildWebPStill(const TBitmap32& Bitmap) {
  uint8_t* out = nullptr;
  const size_t size =
      WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(Bitmap.Bits()), Bitmap.Width(),
                             Bitmap.Height(), Bitmap.Width() * 4, &out);
  TBytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

TBytes BuildWebPAnim(int32_t CanvasWidth, int32_t CanvasHeight, TColor32 Background,
                     const std::vector<TWebPFrameRecipe>& Frames) {
  WebPMux* mux = WebPMuxNew();
  for (const TWebPFrameRecipe& f : Frames) {
    TBytes still = BuildWebPStill(f.Bitmap);
    WebPMuxFrameInfo info{};
    info.bitstream = {still.data(), still.size()};
    info.x_offset = f.X;
    info.y_offset = f.Y;
    info.duration = f.Duration;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method =
        f.DisposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
    info.blend_method = f.Blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
    // Each frame is encoded as a lossless still and pushed with copy_data set, so the mux keeps
    // its own copy after still goes out of scope.
    WebPMuxPushFrame(mux, &info, 1);
  }
  // The background colour goes first, followed by a loop count of 0.
  const WebPMuxAnimParams params{Background, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, CanvasWidth, CanvasHeight);
  WebPData data;
  WebPDataInit(&data);
  TBytes out;
  if (WebPMuxAssemble(mux, &data) == WEBP_MUX_OK) out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPMuxDelete(mux);
  return out;
}

TBytes BuildTiff(const TTiffRecipe& s) {
  // libtiff writes to a path, so a unique temporary file is made, closed, reopened by TIFFOpen,
  // read back, and removed at the end. The mode "wb" writes big-endian and "wl" little-endian.
  char path[] = "/tmp/brivell-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  TBytes out;
  TIFF* t = TIFFOpen(path, s.BigEndian ? "wb" : "wl");
  if (t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.Width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.Height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.Bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.Spp);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.SampleFormat);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.Photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.Planar);
    TIFFSetField(t, TIFFTAG_ORIENTATION, s.Orientation);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.Compression);
    if (s.Photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (!s.Extra.empty())
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(s.Extra.size()), s.Extra.data());
    if (s.SMin) TIFFSetField(t, TIFFTAG_SMINSAMPLEVALUE, *s.SMin);
    if (s.SMax) TIFFSetField(t, TIFFTAG_SMAXSAMPLEVALUE, *s.SMax);
    // With separate planes each plane holds one sample per pixel. Data must hold exactly planes ×
    // planeBytes bytes; otherwise nothing is written and the result is empty.
    const uint16_t planes = s.Planar == PLANARCONFIG_SEPARATE ? s.Spp : 1;
    const size_t perPixel = planes > 1 ? 1 : s.Spp;
    // Width 3 with one 4-bit sample is 12 bits, so each row is 2 bytes.
    const size_t rowBytes = (size_t(s.Width) * perPixel * s.Bits + 7) / 8;
    const size_t planeBytes = rowBytes * s.Height;
    bool ok = s.Data.size() == planeBytes * planes;
    if (ok && s.TileSize) {
      // Samples must be whole bytes here; edge tiles are padded with zeros.
      TIFFSetField(t, TIFFTAG_TILEWIDTH, s.TileSize);
      TIFFSetField(t, TIFFTAG_TILELENGTH, s.TileSize);
      const size_t pixelBytes = perPixel * s.Bits / 8;
      // Every tile is a full TIFFTileSize buffer that is zeroed first, so the part of an edge tile
      // past the image stays zero.
      TBytes tile(size_t(TIFFTileSize(t)));
      for (uint16_t p = 0; p < planes && ok; ++p)
        for (uint32_t ty = 0; ty < s.Height && ok; ty += s.TileSize)
          for (uint32_t tx = 0; tx < s.Width && ok; tx += s.TileSize) {
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t y = ty; y < std::min(s.Height, ty + s.TileSize); ++y)
              for (uint32_t x = tx; x < std::min(s.Width, tx + s.TileSize); ++x)
                std::memcpy(tile.data() + ((y - ty) * s.TileSize + (x - tx)) * pixelBytes,
                            s.Data.data() + p * planeBytes + y * rowBytes + x * pixelBytes,
                            pixelBytes);
            ok = TIFFWriteTile(t, tile.data(), tx, ty, 0, p) >= 0;
          }
    } else if (ok) {
      // A RowsPerStrip of 0 puts the whole image in one strip.
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.RowsPerStrip ? s.RowsPerStrip : s.Height);
      TBytes row(rowBytes);
      for (uint16_t p = 0; p < planes && ok; ++p)
        for (uint32_t y = 0; y < s.Height && ok; ++y) {
          // libtiff may byte-swap the row in place, so it gets a copy.
          std::memcpy(row.data(), s.Data.data() + p * planeBytes + y * rowBytes, rowBytes);
          ok = TIFFWriteScanline(t, row.data(), y, p) >= 0;
        }
    }
    TIFFClose(t);
    if (ok) {
      if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
          out.insert(out.end(), buf, buf + n);
        std::fclose(f);
      }
    }
  }
  // The temporary file is removed whether or not writing succeeded.
  std::remove(path);
  return out;
}

}  // namespace brivell::test
