// TIFF through libtiff over in-memory streams: decoding the first page to straight BGRA in
// its display orientation, reading the first directory's size, and writing one page per
// bitmap. Pages libtiff's RGBA reader takes go through it; deeper, signed, floating-point,
// 16-bit CMYK and CIELab samples are read row by row (Lab converted by Little CMS).
//
// Every libtiff handle gets its own silent error and warning handlers, so decodes on
// different threads share nothing. A multi-page TIFF decodes as its first page only.

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "brivellutils/ImageCodecs.h"

namespace brivell::codec {

namespace {

// A growable in-memory file: reads come from Data (read-only streams) or Buffer (writes).
struct TTiffFile {
  TByteSpan Data;
  std::vector<uint8_t>* Buffer = nullptr;
  uint64_t Pos = 0;

  uint64_t Size() const { return Buffer ? Buffer->size() : Data.size(); }
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<TTiffFile*>(h);
  const uint8_t* base = f->Buffer ? f->Buffer->data() : f->Data.data();
  if (n < 0 || f->Pos >= f->Size()) return 0;
  const uint64_t count = std::min<uint64_t>(uint64_t(n), f->Size() - f->Pos);
  std::memcpy(buf, base + f->Pos, size_t(count));
  f->Pos += count;
  return tmsize_t(count);
}

tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<TTiffFile*>(h);
  if (!f->Buffer || n < 0) return -1;
  const uint64_t end = f->Pos + uint64_t(n);
  if (end > f->Buffer->size()) f->Buffer->resize(size_t(end));
  std::memcpy(f->Buffer->data() + f->Pos, buf, size_t(n));
  f->Pos = end;
  return n;
}

toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<TTiffFile*>(h);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = int64_t(f->Pos);
  if (whence == SEEK_END) base = int64_t(f->Size());
  const int64_t pos = base + int64_t(off);
  if (pos < 0) return toff_t(-1);
  f->Pos = uint64_t(pos);
  return f->Pos;
}

int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t h) {
  return static_cast<TTiffFile*>(h)->Size();
}
// No mapping: libtiff then reads each strip through TiffRead into buffers it bounds itself.
int TiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffSilent(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TTiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffCloser>;

TTiffPtr OpenTiff(TTiffFile& File, const char* Mode) {
  // Messages from code paths that have no handle yet still go to the global handlers.
  static std::once_flag silenceGlobal;
  std::call_once(silenceGlobal, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) ThrowInvalidGraphic();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffSilent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffSilent, nullptr);
  // A 16-bit RGBA page of the largest size allowed, in one strip.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxBitmapPixels * 8));
  TIFF* tif = TIFFClientOpenExt("memory", Mode, &File, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return TTiffPtr(tif);
}

}  // namespace

namespace {

struct TTiffLayout {
  uint32_t Width = 0, Height = 0;
  uint16_t Photometric = 0, Bits = 1, Spp = 1, SampleFormat = SAMPLEFORMAT_UINT;
  uint16_t Planar = PLANARCONFIG_CONTIG, Orientation = ORIENTATION_TOPLEFT;
  uint16_t Compression = COMPRESSION_NONE, InkSet = INKSET_CMYK;
  uint16_t ExtraCount = 0;
  const uint16_t* Extra = nullptr;
};

TTiffLayout ReadLayout(TIFF* t) {
  TTiffLayout l;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.Width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.Height))
    ThrowInvalidGraphic();
  // A page without the tag is read as the most common kind, as libtiff's own reader does.
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.Photometric)) l.Photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.Bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.Spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.SampleFormat);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.Planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &l.Orientation);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.Compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &l.InkSet);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &l.ExtraCount, &l.Extra);
  return l;
}

// The largest ratio of decoded to stored bytes a compression scheme can reach. Schemes with
// no tight bound (JPEG with arithmetic coding, LZMA, Zstandard, JBIG, ...) get a generous one.
uint64_t MaxExpansion(uint16_t Compression, uint64_t RowBytes) {
  switch (Compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // two bytes give at most 128
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
      return 1032;
    case COMPRESSION_LZW:
      return 4096;  // one 12-bit code stands for at most 4096 bytes
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return std::max<uint64_t>(64, RowBytes * 8);  // a blank row can cost a single bit
    default:
      return uint64_t{1} << 15;
  }
}

// Refuses a page whose stored strips or tiles cannot hold the pixels it claims, before
// anything proportional to its size is allocated: a file of a few hundred bytes must not
// cost hundreds of megabytes. Only bytes that lie inside the file count.
void CheckStoredDataCovers(TIFF* t, const TTiffLayout& l, uint64_t FileSize) {
  const bool tiled = TIFFIsTiled(t);
  const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  uint64_t decoded = 0;
  if (tiled) {
    decoded = uint64_t(TIFFTileSize64(t)) * count;
  } else {
    const uint64_t planes = l.Planar == PLANARCONFIG_SEPARATE ? l.Spp : 1;
    decoded = uint64_t(TIFFVStripSize64(t, l.Height)) * planes;
  }
  if (decoded == 0 || count == 0) ThrowInvalidGraphic();
  uint64_t stored = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(t, i);
    const uint64_t bytes = TIFFGetStrileByteCount(t, i);
    if (offset < FileSize) stored += std::min(bytes, FileSize - offset);
  }
  const uint64_t ratio = MaxExpansion(l.Compression, uint64_t(TIFFScanlineSize64(t)));
  // stored <= file size, so the product cannot overflow.
  if (decoded > stored * ratio + 1024) ThrowInvalidGraphic();
}

void FlipHorizontally(TBitmap32& b) {
  for (int32_t y = 0; y < b.Height(); ++y) std::reverse(b.ScanLine(y), b.ScanLine(y) + b.Width());
}

void FlipVertically(TBitmap32& b) {
  for (int32_t y = 0, z = b.Height() - 1; y < z; ++y, --z)
    std::swap_ranges(b.ScanLine(y), b.ScanLine(y) + b.Width(), b.ScanLine(z));
}

// Turns a page read in stored order (first stored row on top) into its display order by
// the Orientation tag. Orientations 5 to 8 store columns as rows, so width and height swap.
void ApplyOrientation(TBitmap32& b, uint16_t Orientation) {
  switch (Orientation) {
    case ORIENTATION_TOPRIGHT:
      FlipHorizontally(b);
      break;
    case ORIENTATION_BOTRIGHT:
      Rotate180(b);
      break;
    case ORIENTATION_BOTLEFT:
      FlipVertically(b);
      break;
    case ORIENTATION_LEFTTOP:  // transposed
      Rotate90(b);
      FlipHorizontally(b);
      break;
    case ORIENTATION_RIGHTTOP:
      Rotate90(b);
      break;
    case ORIENTATION_RIGHTBOT:  // transposed the other way
      Rotate90(b);
      FlipVertically(b);
      break;
    case ORIENTATION_LEFTBOT:
      Rotate270(b);
      break;
    default:
      break;
  }
}

// Pages libtiff's RGBA reader takes: read in stored order, then unpremultiplied. False,
// with nothing allocated, when the reader has no way to convert the page.
bool DecodeThroughRgba(TIFF* t, TBitmap32& Bitmap, const TTiffLayout& l) {
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&img, t, 1, message)) return false;
  // Asking for the page's own orientation makes libtiff flip nothing.
  img.req_orientation = img.orientation;
  Bitmap.SetSizeForOverwrite(int32_t(l.Width), int32_t(l.Height));
  // libtiff writes R, G, B, A bytes (0xAABBGGRR words), premultiplied when the page has alpha.
  const int ok = TIFFRGBAImageGet(&img, Bitmap.Bits(), l.Width, l.Height);
  TIFFRGBAImageEnd(&img);
  if (!ok) {
    BlackenRows(Bitmap, 0);
    ThrowInvalidGraphic();
  }
  TColor32* p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.PixelCount(); i < n; ++i) {
    const uint32_t c = p[i], a = c >> 24;
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (a != 0xFF) {
      if (a == 0) {
        r = g = b = 0;
      } else {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      }
    }
    p[i] = a << 24 | r << 16 | g << 8 | b;
  }
  return true;
}

// Hands out the packed bytes of each stored row, plane by plane, from strips or tiles.
class TRowSource {
 public:
  TRowSource(TIFF* t, const TTiffLayout& l) : FTiff(t) {
    FPlanes = l.Planar == PLANARCONFIG_SEPARATE ? l.Spp : 1;
    FTiled = TIFFIsTiled(t);
    if (FTiled) {
      TIFFGetField(t, TIFFTAG_TILEWIDTH, &FTileWidth);
      TIFFGetField(t, TIFFTAG_TILELENGTH, &FBandRows);
      if (FTileWidth == 0 || FBandRows == 0) ThrowInvalidGraphic();
      FTileBytes = uint64_t(TIFFTileSize64(t));
      FTileRowBytes = uint64_t(TIFFTileRowSize64(t));
      FTilesAcross = (l.Width + FTileWidth - 1) / FTileWidth;
      FRowBytes = FTileRowBytes * FTilesAcross;
      FBandBytes = FTileBytes * FTilesAcross;
    } else {
      TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &FBandRows);
      FBandRows = std::clamp<uint32_t>(FBandRows, 1, l.Height);
      FRowBytes = uint64_t(TIFFScanlineSize64(t));
      FBandBytes = uint64_t(TIFFStripSize64(t));
      FStripsPerPlane = (l.Height + FBandRows - 1) / FBandRows;
    }
    if (FRowBytes == 0 || FBandBytes == 0) ThrowInvalidGraphic();
    FBands.assign(FPlanes, {});
    FBandOf.assign(FPlanes, UINT32_MAX);
    FRows.assign(FPlanes, std::vector<uint8_t>(FTiled ? size_t(FRowBytes) : 0));
  }

  uint16_t Planes() const { return FPlanes; }
  uint64_t RowBytes() const { return FRowBytes; }

  // The packed bytes of stored row y of one plane (valid until the next call for the plane).
  const uint8_t* Row(uint32_t y, uint16_t Plane) {
    const uint32_t band = y / FBandRows;
    std::vector<uint8_t>& data = FBands[Plane];
    if (FBandOf[Plane] != band) {
      FBandOf[Plane] = UINT32_MAX;
      data.resize(size_t(FBandBytes));
      if (FTiled) {
        for (uint32_t tx = 0; tx < FTilesAcross; ++tx) {
          const uint32_t tile = TIFFComputeTile(FTiff, tx * FTileWidth, y, 0, Plane);
          if (TIFFReadEncodedTile(FTiff, tile, data.data() + tx * FTileBytes,
                                  tmsize_t(FTileBytes)) < 0)
            ThrowInvalidGraphic();
        }
      } else {
        const uint32_t strip = Plane * FStripsPerPlane + band;
        if (TIFFReadEncodedStrip(FTiff, strip, data.data(), tmsize_t(FBandBytes)) < 0)
          ThrowInvalidGraphic();
      }
      FBandOf[Plane] = band;
    }
    const uint32_t inBand = y % FBandRows;
    if (!FTiled) return data.data() + uint64_t(inBand) * FRowBytes;
    uint8_t* row = FRows[Plane].data();
    for (uint32_t tx = 0; tx < FTilesAcross; ++tx)
      std::memcpy(row + tx * FTileRowBytes,
                  data.data() + tx * FTileBytes + uint64_t(inBand) * FTileRowBytes,
                  size_t(FTileRowBytes));
    return row;
  }

 private:
  TIFF* FTiff;
  uint16_t FPlanes = 1;
  bool FTiled = false;
  uint32_t FTileWidth = 0, FBandRows = 1, FTilesAcross = 0, FStripsPerPlane = 0;
  uint64_t FTileBytes = 0, FTileRowBytes = 0, FRowBytes = 0, FBandBytes = 0;
  std::vector<std::vector<uint8_t>> FBands;
  std::vector<uint32_t> FBandOf;
  std::vector<std::vector<uint8_t>> FRows;  // a tiled row assembled per plane
};

double HalfToDouble(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  double v;
  if (exponent == 0)
    v = std::ldexp(mantissa, -24);
  else if (exponent == 31)
    v = mantissa ? std::nan("") : HUGE_VAL;
  else
    v = std::ldexp(mantissa + 1024, exponent - 25);
  return h & 0x8000 ? -v : v;
}

// Reads sample Index of a packed row as stored: libtiff has already put 16-, 24-, 32- and
// 64-bit samples in host order; other depths are a bit stream, most significant bit first.
double SampleValue(const uint8_t* Row, size_t Index, const TTiffLayout& l) {
  const uint16_t bits = l.Bits;
  if (l.SampleFormat == SAMPLEFORMAT_IEEEFP) {
    if (bits == 16) {
      uint16_t v;
      std::memcpy(&v, Row + Index * 2, 2);
      return HalfToDouble(v);
    }
    if (bits == 32) {
      float v;
      std::memcpy(&v, Row + Index * 4, 4);
      return v;
    }
    double v;
    std::memcpy(&v, Row + Index * 8, 8);
    return v;
  }
  uint32_t u = 0;
  switch (bits) {
    case 8:
      u = Row[Index];
      break;
    case 16: {
      uint16_t v;
      std::memcpy(&v, Row + Index * 2, 2);
      u = v;
      break;
    }
    case 32:
      std::memcpy(&u, Row + Index * 4, 4);
      break;
    case 24: {
      const uint8_t* p = Row + Index * 3;
      uint8_t host[4] = {p[0], p[1], p[2], 0};
      if constexpr (std::endian::native == std::endian::big)
        u = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      else
        std::memcpy(&u, host, 4);
      break;
    }
    default: {
      uint64_t bit = uint64_t(Index) * bits;
      for (uint16_t k = 0; k < bits; ++k, ++bit)
        u = u << 1 | ((Row[bit >> 3] >> (7 - (bit & 7))) & 1);
      break;
    }
  }
  if (l.SampleFormat == SAMPLEFORMAT_INT && bits < 32 && (u >> (bits - 1)) & 1)
    return double(int64_t(u) - (int64_t{1} << bits));
  if (l.SampleFormat == SAMPLEFORMAT_INT && bits == 32) return double(int32_t(u));
  return double(u);
}

uint8_t To8Bit(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return uint8_t(std::floor(v * 255 + 0.5));
}

struct TLcmsTransform {
  cmsContext Context = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  ~TLcmsTransform() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Context) cmsDeleteContext(Context);
  }
};

// Pages libtiff's RGBA reader refuses or gets wrong: any depth from 1 to 32 bits, signed and
// floating-point samples, 16-bit CMYK and CIELab, read row by row and scaled to 8 bits.
void DecodeScanlines(TIFF* t, TBitmap32& Bitmap, const TTiffLayout& l) {
  const bool lab = l.Photometric == PHOTOMETRIC_CIELAB || l.Photometric == PHOTOMETRIC_ICCLAB;
  uint16_t colours = 0;
  switch (l.Photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      colours = 1;
      break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      colours = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (l.InkSet != INKSET_CMYK) ThrowInvalidGraphic();
      colours = 4;
      break;
    default:
      ThrowInvalidGraphic();
  }
  const uint16_t fmt = l.SampleFormat;
  const bool depthOk =
      fmt == SAMPLEFORMAT_IEEEFP
          ? (l.Bits == 16 || l.Bits == 32 || l.Bits == 64)
          : (fmt == SAMPLEFORMAT_UINT || fmt == SAMPLEFORMAT_INT || fmt == SAMPLEFORMAT_VOID) &&
                l.Bits >= 1 && l.Bits <= 32;
  if (!depthOk || l.Spp < colours || (lab && l.Bits != 8 && l.Bits != 16)) ThrowInvalidGraphic();
  const int alphaKind = l.Spp > colours && l.ExtraCount > 0 ? l.Extra[0] : EXTRASAMPLE_UNSPECIFIED;
  const bool hasAlpha = alphaKind == EXTRASAMPLE_ASSOCALPHA || alphaKind == EXTRASAMPLE_UNASSALPHA;

  // Scale of the samples to 0..1: the stated sample range when the file gives one, else the
  // type's: 0..1 for floating point, 0..2^n - 1 for unsigned and 0..2^(n-1) - 1 for signed
  // samples (negative ones clip to 0).
  double low = 0, high = 1;
  if (fmt != SAMPLEFORMAT_IEEEFP)
    high = fmt == SAMPLEFORMAT_INT ? std::ldexp(1.0, l.Bits - 1) - 1 : std::ldexp(1.0, l.Bits) - 1;
  double smin = 0, smax = 0;
  if (!lab && TIFFGetField(t, TIFFTAG_SMINSAMPLEVALUE, &smin) &&
      TIFFGetField(t, TIFFTAG_SMAXSAMPLEVALUE, &smax) && smax > smin) {
    low = smin;
    high = smax;
  }
  const double scale = high > low ? 1 / (high - low) : 1;

  TRowSource rows(t, l);
  const uint16_t perPlane = rows.Planes() > 1 ? 1 : l.Spp;
  // A packed row must hold every sample the layout says it has.
  if (rows.RowBytes() * 8 < uint64_t(l.Width) * perPlane * l.Bits) ThrowInvalidGraphic();

  TLcmsTransform lcms;
  std::vector<cmsCIELab> labRow;
  if (lab) {
    // Lab in TIFF is relative to D50; the transform adapts it to sRGB's D65 white.
    lcms.Context = cmsCreateContext(nullptr, nullptr);
    if (!lcms.Context) ThrowInvalidGraphic();
    cmsHPROFILE labProfile = cmsCreateLab4ProfileTHR(lcms.Context, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(lcms.Context);
    if (labProfile && srgb)
      lcms.Transform = cmsCreateTransformTHR(lcms.Context, labProfile, TYPE_Lab_DBL, srgb,
                                             TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (labProfile) cmsCloseProfile(labProfile);
    if (srgb) cmsCloseProfile(srgb);
    if (!lcms.Transform) ThrowInvalidGraphic();
    labRow.resize(l.Width);
  }

  Bitmap.SetSizeForOverwrite(int32_t(l.Width), int32_t(l.Height));
  std::vector<double> px(l.Spp);
  std::vector<const uint8_t*> planes(rows.Planes());
  uint32_t y = 0;
  try {
    for (; y < l.Height; ++y) {
      for (uint16_t p = 0; p < rows.Planes(); ++p) planes[p] = rows.Row(y, p);
      TColor32* out = Bitmap.ScanLine(int32_t(y));
      for (uint32_t x = 0; x < l.Width; ++x) {
        for (uint16_t s = 0; s < l.Spp; ++s)
          px[s] = rows.Planes() > 1 ? SampleValue(planes[s], x, l)
                                    : SampleValue(planes[0], size_t(x) * l.Spp + s, l);
        double alpha = 1;
        if (hasAlpha) alpha = std::clamp((px[colours] - low) * scale, 0.0, 1.0);
        if (lab) {
          const double top = std::ldexp(1.0, l.Bits) - 1, half = std::ldexp(1.0, l.Bits - 1);
          double a = px[1], b = px[2];
          if (l.Photometric == PHOTOMETRIC_CIELAB) {  // stored as signed numbers
            if (a >= half) a -= 2 * half;
            if (b >= half) b -= 2 * half;
          } else {  // ICC encoding: offset by half the range
            a -= half;
            b -= half;
          }
          const double unit = l.Bits == 16 ? 256 : 1;
          labRow[x] = {px[0] * 100 / top, a / unit, b / unit};
          out[x] = TColor32(To8Bit(alpha)) << 24;
          continue;
        }
        double c[4];
        for (uint16_t k = 0; k < colours; ++k) {
          c[k] = std::clamp((px[k] - low) * scale, 0.0, 1.0);
          if (std::isnan(px[k])) c[k] = 0;
          if (alphaKind == EXTRASAMPLE_ASSOCALPHA)
            c[k] = alpha > 0 ? std::min(1.0, c[k] / alpha) : 0;
        }
        double r, g, bl;
        switch (l.Photometric) {
          case PHOTOMETRIC_MINISBLACK:
            r = g = bl = c[0];
            break;
          case PHOTOMETRIC_MINISWHITE:
            r = g = bl = 1 - c[0];
            break;
          case PHOTOMETRIC_RGB:
            r = c[0], g = c[1], bl = c[2];
            break;
          default:  // CMYK inks
            r = (1 - c[0]) * (1 - c[3]);
            g = (1 - c[1]) * (1 - c[3]);
            bl = (1 - c[2]) * (1 - c[3]);
            break;
        }
        out[x] = TColor32(To8Bit(alpha)) << 24 | TColor32(To8Bit(r)) << 16 |
                 TColor32(To8Bit(g)) << 8 | To8Bit(bl);
      }
      if (lab) {
        // Writes B, G, R and leaves the alpha bytes set above.
        cmsDoTransform(lcms.Transform, labRow.data(), out, l.Width);
      }
    }
  } catch (const EInvalidGraphic&) {
    BlackenRows(Bitmap, int32_t(y));
    throw;
  }
}

}  // namespace

void DecodeTiff(TBitmap32& Bitmap, TByteSpan Stream) {
  TTiffFile file{Stream};
  TTiffPtr tif = OpenTiff(file, "r");
  if (!tif) ThrowInvalidGraphic();
  const TTiffLayout l = ReadLayout(tif.get());
  CheckImageSize(l.Width, l.Height);
  CheckStoredDataCovers(tif.get(), l, Stream.size());
  const bool lab = l.Photometric == PHOTOMETRIC_CIELAB || l.Photometric == PHOTOMETRIC_ICCLAB;
  const bool plainIntegers =
      l.SampleFormat == SAMPLEFORMAT_UINT || l.SampleFormat == SAMPLEFORMAT_VOID;
  if (lab || !plainIntegers || !DecodeThroughRgba(tif.get(), Bitmap, l))
    DecodeScanlines(tif.get(), Bitmap, l);
  ApplyOrientation(Bitmap, l.Orientation);
  Bitmap.Changed();
}

TImageSize GetTiffSize(TByteSpan Stream) {
  TTiffFile file{Stream};
  TTiffPtr tif = OpenTiff(file, "r");
  if (!tif) ThrowInvalidGraphic();
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
    ThrowInvalidGraphic();
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  // Orientations 5 to 8 show stored rows as columns.
  if (orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT) std::swap(w, h);
  return {int32_t(w), int32_t(h)};
}

void EncodeTiffPages(std::span<const TBitmap32* const> Pages, std::vector<uint8_t>& Out) {
  if (Pages.empty()) ThrowInvalidGraphic();
  std::vector<uint8_t> buffer;
  TTiffFile file{{}, &buffer};
  TTiffPtr tif = OpenTiff(file, "w");
  if (!tif) ThrowInvalidGraphic();
  std::vector<uint8_t> row;
  for (size_t page = 0; page < Pages.size(); ++page) {
    const TBitmap32& bm = *Pages[page];
    if (bm.Empty()) ThrowInvalidGraphic();
    const TColor32* bits = bm.Bits();
    bool opaque = true;
    for (size_t i = 0, n = bm.PixelCount(); i < n && opaque; ++i) opaque = (bits[i] >> 24) == 0xFF;
    const uint16_t spp = opaque ? 3 : 4;
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(bm.Width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(bm.Height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (!opaque) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (Pages.size() > 1) {
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(Pages.size()));
    }
    row.resize(size_t(bm.Width()) * spp);
    for (int32_t y = 0; y < bm.Height(); ++y) {
      const TColor32* src = bm.ScanLine(y);
      uint8_t* d = row.data();
      for (int32_t x = 0; x < bm.Width(); ++x) {
        *d++ = uint8_t(src[x] >> 16);
        *d++ = uint8_t(src[x] >> 8);
        *d++ = uint8_t(src[x]);
        if (!opaque) *d++ = uint8_t(src[x] >> 24);
      }
      // The predictor rewrites the row in place, so it is a scratch copy.
      if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) ThrowInvalidGraphic();
    }
    if (!TIFFWriteDirectory(t)) ThrowInvalidGraphic();
  }
  tif.reset();  // flushes the last directory
  Out.insert(Out.end(), buffer.begin(), buffer.end());
}

}  // namespace brivell::codec
