// BMP reading and writing in our own code: 1, 4, 8, 16, 24 and 32 bits per pixel, BI_RGB and
// BI_BITFIELDS (also the 4-mask BI_ALPHABITFIELDS), BI_RLE8 and BI_RLE4, bottom-up and
// top-down rows, and the OS/2 core header.

#include <bit>
#include <cstring>

#include "brivellutils/ImageCodecs.h"

namespace brivell::codec {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr size_t kFileHeaderSize = 14;

// One channel of a bit-field pixel scaled to 0..255.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  explicit TChannel(uint32_t mask) : Mask(mask) {
    if (!mask) return;
    Shift = std::countr_zero(mask);
    // A mask with holes counts as its lowest contiguous run of bits.
    const int bits = std::countr_one(mask >> Shift);
    Max = bits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1;
  }
  uint32_t Get(uint32_t px, uint32_t ifAbsent) const {
    if (!Mask) return ifAbsent;
    const uint64_t v = (px >> Shift) & Max;
    return uint32_t((v * 255 + Max / 2) / Max);
  }
};

// Run-length data: pairs of (count, value), escapes for end of line, end of bitmap, a move
// (delta) and literal runs. Pixels it never reaches keep palette entry 0, as zeroed bits
// would; runs past the right edge or the last row are dropped.
void DecodeRle(TBitmap32& Bitmap, TByteSpan s, size_t pos, uint32_t bpp, bool topDown,
               const TColor32* palette, size_t paletteCount) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  auto color = [&](uint32_t index) { return index < paletteCount ? palette[index] : clBlack32; };
  Bitmap.Clear(color(0));
  int64_t x = 0, row = 0;  // row in storage order
  auto put = [&](uint32_t index) {
    if (x < w && row < h)
      Bitmap.SetPixel(int32_t(x), int32_t(topDown ? row : h - 1 - row), color(index));
    ++x;
  };
  while (pos + 1 < s.size() && row < h) {
    const uint32_t count = s[pos], value = s[pos + 1];
    pos += 2;
    if (count) {
      for (uint32_t i = 0; i < count && x < w; ++i)
        put(bpp == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (pos + 1 >= s.size()) break;
      x += s[pos];
      row += s[pos + 1];
      pos += 2;
    } else {
      const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
      if (pos + bytes > s.size()) ThrowInvalidGraphic();
      for (uint32_t i = 0; i < value; ++i)
        put(bpp == 8 ? s[pos + i] : (i % 2 ? s[pos + i / 2] & 0x0F : s[pos + i / 2] >> 4));
      pos += (bytes + 1) & ~size_t(1);  // literal runs are padded to 16 bits
    }
  }
  Bitmap.Changed();
}

}  // namespace

void DecodeBmp(TBitmap32& Bitmap, TByteSpan s) {
  if (s.size() < kFileHeaderSize + 12 || s[0] != 'B' || s[1] != 'M') ThrowInvalidGraphic();
  const uint32_t dataOffset = ReadLE32(s, 10);
  const uint32_t headerSize = ReadLE32(s, 14);
  int64_t width, height;
  uint32_t bpp, compression = kBiRgb, colorsUsed = 0;
  size_t paletteEntry = 4;
  size_t paletteOffset = kFileHeaderSize + headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (headerSize == 12) {
    width = ReadLE16(s, 18);
    height = ReadLE16(s, 20);
    bpp = ReadLE16(s, 24);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    width = int32_t(ReadLE32(s, 18));
    height = int32_t(ReadLE32(s, 22));
    bpp = ReadLE16(s, 28);
    compression = ReadLE32(s, 30);
    colorsUsed = ReadLE32(s, 46);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // Masks sit inside a V2 or later header, or right after a 40-byte one.
      const size_t count = compression == kBiAlphaBitfields || headerSize >= 56 ? 4 : 3;
      for (size_t i = 0; i < count; ++i) masks[i] = ReadLE32(s, kFileHeaderSize + 40 + i * 4);
      if (headerSize == 40) paletteOffset += count * 4;
    }
  } else {
    ThrowInvalidGraphic();
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  CheckImageSize(width, height);

  bool indexed = false;
  switch (bpp) {
    case 1:
    case 4:
    case 8:
      indexed = true;
      if (compression != kBiRgb && !(compression == kBiRle8 && bpp == 8) &&
          !(compression == kBiRle4 && bpp == 4))
        ThrowInvalidGraphic();
      break;
    case 16:
      if (compression == kBiRgb) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
      } else if (compression != kBiBitfields && compression != kBiAlphaBitfields) {
        ThrowInvalidGraphic();
      }
      break;
    case 24:
      if (compression != kBiRgb) ThrowInvalidGraphic();
      break;
    case 32:
      if (compression == kBiRgb) {
        // The fourth byte of a plain 32-bit BMP is padding, not alpha.
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
      } else if (compression != kBiBitfields && compression != kBiAlphaBitfields) {
        ThrowInvalidGraphic();
      }
      break;
    default:
      ThrowInvalidGraphic();
  }

  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
  if (dataOffset > s.size() || (!rle && stride * uint64_t(height) > s.size() - dataOffset))
    ThrowInvalidGraphic();

  TColor32 palette[256];
  size_t paletteCount = 0;
  if (indexed) {
    size_t wanted = colorsUsed && colorsUsed < (1u << bpp) ? colorsUsed : (size_t(1) << bpp);
    for (; paletteCount < wanted; ++paletteCount) {
      const size_t at = paletteOffset + paletteCount * paletteEntry;
      if (at + paletteEntry > s.size()) break;
      palette[paletteCount] =
          0xFF000000u | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 1]) << 8 | s[at];
    }
  }
  const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

  Bitmap.SetSizeForOverwrite(int32_t(width), int32_t(height));
  if (rle) return DecodeRle(Bitmap, s, dataOffset, bpp, topDown, palette, paletteCount);
  const int32_t w = int32_t(width), h = int32_t(height);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = s.data() + dataOffset + stride * uint64_t(topDown ? y : h - 1 - y);
    TColor32* dst = Bitmap.ScanLine(y);
    if (indexed) {
      const uint32_t perByte = 8 / bpp, mask = (1u << bpp) - 1;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t shift = 8 - bpp * (uint32_t(x) % perByte + 1);
        const uint32_t index = (src[uint32_t(x) / perByte] >> shift) & mask;
        dst[x] = index < paletteCount ? palette[index] : clBlack32;
      }
    } else if (bpp == 24) {
      for (int32_t x = 0; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    } else {
      const size_t bytes = bpp / 8;
      for (int32_t x = 0; x < w; ++x, src += bytes) {
        const uint32_t px =
            bytes == 2 ? uint32_t(src[0] | src[1] << 8)
                       : uint32_t(src[0] | src[1] << 8 | src[2] << 16) | uint32_t(src[3]) << 24;
        dst[x] = alpha.Get(px, 0xFF) << 24 | red.Get(px, 0) << 16 | green.Get(px, 0) << 8 |
                 blue.Get(px, 0);
      }
    }
  }
  Bitmap.Changed();
}

namespace {

void PutLE16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void PutLE32(std::vector<uint8_t>& o, uint32_t v) {
  PutLE16(o, v & 0xFFFF);
  PutLE16(o, v >> 16);
}

}  // namespace

void EncodeBmp(const TBitmap32& Bitmap, std::vector<uint8_t>& Out) {
  if (Bitmap.Empty()) ThrowInvalidGraphic();
  const TColor32* bits = Bitmap.Bits();
  bool opaque = true;
  for (size_t i = 0, n = Bitmap.PixelCount(); i < n && opaque; ++i)
    opaque = (bits[i] >> 24) == 0xFF;
  // Opaque pages go out as the plain 24-bit form every reader knows; pages with alpha as
  // 32-bit with a V4 header whose masks name the alpha byte.
  const uint32_t w = uint32_t(Bitmap.Width()), h = uint32_t(Bitmap.Height());
  const uint32_t headerSize = opaque ? 40 : 108;
  const uint32_t stride = opaque ? (w * 3 + 3) / 4 * 4 : w * 4;
  const uint32_t dataOffset = uint32_t(kFileHeaderSize) + headerSize;
  const uint64_t fileSize = uint64_t(dataOffset) + uint64_t(stride) * h;
  if (fileSize > 0xFFFFFFFFu) ThrowInvalidGraphic();
  Out.reserve(Out.size() + size_t(fileSize));
  Out.push_back('B');
  Out.push_back('M');
  PutLE32(Out, uint32_t(fileSize));
  PutLE32(Out, 0);
  PutLE32(Out, dataOffset);
  PutLE32(Out, headerSize);
  PutLE32(Out, w);
  PutLE32(Out, h);  // positive: bottom-up rows
  PutLE16(Out, 1);
  PutLE16(Out, opaque ? 24 : 32);
  PutLE32(Out, opaque ? kBiRgb : kBiBitfields);
  PutLE32(Out, stride * h);
  PutLE32(Out, 2835);  // 72 dpi in pixels per metre
  PutLE32(Out, 2835);
  PutLE32(Out, 0);
  PutLE32(Out, 0);
  if (!opaque) {
    PutLE32(Out, 0x00FF0000);
    PutLE32(Out, 0x0000FF00);
    PutLE32(Out, 0x000000FF);
    PutLE32(Out, 0xFF000000);
    PutLE32(Out, 0x73524742);           // 'sRGB'
    Out.insert(Out.end(), 36 + 12, 0);  // end points and gamma, unused for sRGB
  }
  for (int32_t y = int32_t(h) - 1; y >= 0; --y) {
    const TColor32* row = Bitmap.ScanLine(y);
    if (opaque) {
      for (uint32_t x = 0; x < w; ++x) {
        Out.push_back(uint8_t(row[x]));
        Out.push_back(uint8_t(row[x] >> 8));
        Out.push_back(uint8_t(row[x] >> 16));
      }
      Out.insert(Out.end(), stride - w * 3, 0);
    } else {
      const auto* b = reinterpret_cast<const uint8_t*>(row);
      Out.insert(Out.end(), b, b + size_t(w) * 4);
    }
  }
}

}  // namespace brivell::codec
