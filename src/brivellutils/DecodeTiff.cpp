// TIFF through libtiff over in-memory streams: decoding the first page to straight BGRA,
// reading the first directory's size, and writing one page per bitmap.
//
// Every libtiff handle gets its own silent error and warning handlers, so decodes on
// different threads share nothing. A multi-page TIFF decodes as its first page only.

#include <tiffio.h>

#include <algorithm>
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

void DecodeTiff(TBitmap32& Bitmap, TByteSpan Stream) {
  TTiffFile file{Stream};
  TTiffPtr tif = OpenTiff(file, "r");
  if (!tif) ThrowInvalidGraphic();
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
    ThrowInvalidGraphic();
  CheckImageSize(w, h);
  char message[1024];
  if (!TIFFRGBAImageOK(tif.get(), message)) ThrowInvalidGraphic();
  Bitmap.SetSizeForOverwrite(int32_t(w), int32_t(h));
  // libtiff writes R, G, B, A bytes (0xAABBGGRR words), premultiplied when the page has alpha.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, Bitmap.Bits(), ORIENTATION_TOPLEFT, 1)) {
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
