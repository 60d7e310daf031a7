// PNG through libpng: every colour type, bit depth, tRNS and interlacing to straight BGRA
// rows written straight into the bitmap, and encoding.
//
// libpng reports errors by longjmp to png_jmpbuf; the setjmp sits in the function that owns
// the png structures, and no object with a destructor is created between it and the calls
// that may jump.

#include <png.h>

#include <algorithm>
#include <cstring>

#include "brivellutils/ImageCodecs.h"

namespace brivell::codec {

namespace {

struct TPngReader {
  TByteSpan Data;
  size_t Pos = 0;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<TPngReader*>(png_get_io_ptr(png));
  if (n > r->Data.size() - r->Pos) png_error(png, "truncated");
  std::memcpy(out, r->Data.data() + r->Pos, n);
  r->Pos += n;
}

void PngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The bytes of image data (IDAT) that lie inside the stream, read from the chunk headers.
uint64_t StoredImageData(TByteSpan s) {
  uint64_t total = 0;
  for (size_t pos = 8; pos + 8 <= s.size();) {
    const uint64_t length = ReadBE32(s, pos);
    const uint64_t available = s.size() - (pos + 8);
    if (std::memcmp(s.data() + pos + 4, "IDAT", 4) == 0) total += std::min(length, available);
    if (std::memcmp(s.data() + pos + 4, "IEND", 4) == 0 || length + 12 > available + 4) break;
    pos += size_t(length) + 12;
  }
  return total;
}

// Ancillary chunks that do not change the pixels: skipped unread, so a chunk that claims
// a gigabyte costs nothing.
constexpr png_byte kSkippedChunks[] =
    "bKGD"
    "\0"
    "cHRM"
    "\0"
    "eXIf"
    "\0"
    "gAMA"
    "\0"
    "hIST"
    "\0"
    "iCCP"
    "\0"
    "iTXt"
    "\0"
    "oFFs"
    "\0"
    "pCAL"
    "\0"
    "pHYs"
    "\0"
    "sBIT"
    "\0"
    "sCAL"
    "\0"
    "sPLT"
    "\0"
    "sRGB"
    "\0"
    "tEXt"
    "\0"
    "tIME"
    "\0"
    "zTXt";

struct TPngRead {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngRead() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

}  // namespace

void DecodePng(TBitmap32& Bitmap, TByteSpan Stream) {
  TPngReader reader{Stream};
  TPngRead r;
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!r.Png) ThrowInvalidGraphic();
  r.Info = png_create_info_struct(r.Png);
  if (!r.Info) ThrowInvalidGraphic();
  volatile bool sized = false;  // read after a longjmp
  volatile bool interlaced = false;
  if (setjmp(png_jmpbuf(r.Png))) {
    // Rows above the one being read are complete unless later passes were still to come.
    if (sized) BlackenRows(Bitmap, interlaced ? 0 : int32_t(png_get_current_row_number(r.Png)));
    ThrowInvalidGraphic();
  }
  png_set_read_fn(r.Png, &reader, PngRead);
  // The pixels are what count: a damaged ancillary chunk or a colour profile is skipped.
  png_set_crc_action(r.Png, PNG_CRC_WARN_DISCARD, PNG_CRC_ERROR_QUIT);
  png_set_option(r.Png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  // Only chunks that cannot hold more than the stream are ever allocated, and few of them.
  png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              int(sizeof(kSkippedChunks) / 5));
  png_set_chunk_malloc_max(r.Png, std::max<png_alloc_size_t>(Stream.size(), 1));
  png_set_chunk_cache_max(r.Png, 128);
  png_set_user_limits(r.Png, png_uint_32(kMaxBitmapPixels), png_uint_32(kMaxBitmapPixels));
  png_read_info(r.Png, r.Info);
  const png_uint_32 w = png_get_image_width(r.Png, r.Info);
  const png_uint_32 h = png_get_image_height(r.Png, r.Info);
  CheckImageSize(w, h);
  // Deflate expands at most 1032 times: image data that cannot hold the rows it claims is
  // refused before the bitmap is allocated.
  const uint64_t rawBytes = uint64_t(h) * (uint64_t(png_get_rowbytes(r.Png, r.Info)) + 1);
  if (rawBytes > StoredImageData(Stream) * 1032 + 1024) ThrowInvalidGraphic();
  const int colorType = png_get_color_type(r.Png, r.Info);
  png_set_expand(r.Png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(r.Png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(r.Png);
  png_set_bgr(r.Png);
  png_set_add_alpha(r.Png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
  const int passes = png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  if (png_get_rowbytes(r.Png, r.Info) != size_t(w) * 4) ThrowInvalidGraphic();
  Bitmap.SetSizeForOverwrite(int32_t(w), int32_t(h));
  interlaced = passes > 1;
  sized = true;
  // Later passes of an interlaced image fill in rows that earlier passes started.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y)
      png_read_row(r.Png, reinterpret_cast<png_bytep>(Bitmap.ScanLine(int32_t(y))), nullptr);
  // The pixels are complete here; chunks after the image data are not read, so a file cut
  // short after its pixel data still shows.
  Bitmap.Changed();
}

namespace {

void PngWrite(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

struct TPngWrite {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWrite() { png_destroy_write_struct(&Png, &Info); }
};

bool IsOpaque(const TBitmap32& Bitmap) {
  const TColor32* p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.PixelCount(); i < n; ++i)
    if ((p[i] >> 24) != 0xFF) return false;
  return true;
}

}  // namespace

void EncodePng(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, int Level) {
  if (Bitmap.Empty()) ThrowInvalidGraphic();
  const size_t start = Out.size();
  const bool opaque = IsOpaque(Bitmap);
  TPngWrite w;
  w.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!w.Png) ThrowInvalidGraphic();
  w.Info = png_create_info_struct(w.Png);
  if (!w.Info) ThrowInvalidGraphic();
  if (setjmp(png_jmpbuf(w.Png))) {
    Out.resize(start);
    ThrowInvalidGraphic();
  }
  png_set_write_fn(w.Png, &Out, PngWrite, PngFlush);
  png_set_IHDR(w.Png, w.Info, png_uint_32(Bitmap.Width()), png_uint_32(Bitmap.Height()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (Level >= 0) png_set_compression_level(w.Png, Level);
  // At zlib's fastest level every row takes the Sub filter, instead of libpng trying all five
  // on each row: a tenth less time for a file a little larger.
  if (Level == 1) png_set_filter(w.Png, 0, PNG_FILTER_SUB);
  png_write_info(w.Png, w.Info);
  png_set_bgr(w.Png);
  if (opaque) png_set_filler(w.Png, 0, PNG_FILLER_AFTER);  // drops the alpha byte
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    png_write_row(w.Png, reinterpret_cast<png_const_bytep>(Bitmap.ScanLine(y)));
  png_write_end(w.Png, nullptr);
}

}  // namespace brivell::codec
