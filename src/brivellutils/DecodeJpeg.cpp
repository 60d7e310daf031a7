// JPEG through libjpeg-turbo: header sizes, decoding straight into the bitmap's memory as
// BGRA, and encoding.
//
// libjpeg reports errors through error_exit, which must not return; it longjmps back to the
// function that started the work, which turns it into EInvalidGraphic. No object with a
// destructor lives between a setjmp and the library calls that may jump to it.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "brivellutils/ImageCodecs.h"
#include "brivellutils/JpegSupport.h"

namespace brivell::codec {

namespace {

// CMYK as Adobe writes it is stored inverted (0 = full ink); plain CMYK is not.
inline TColor32 CmykToBgra(uint32_t c, uint32_t m, uint32_t y, uint32_t k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  auto mul = [](uint32_t a, uint32_t b) {
    const uint32_t v = a * b + 128;
    return (v + (v >> 8)) >> 8;
  };
  return 0xFF000000u | mul(c, k) << 16 | mul(m, k) << 8 | mul(y, k);
}

}  // namespace

void DecodeJpeg(TBitmap32& Bitmap, TByteSpan Stream) {
  TJpegError err;
  TDecompressor d;
  volatile bool sized = false;  // read after a longjmp
  InitJpegError(err);
  d.Info.err = &err.Mgr;
  if (setjmp(err.Jump)) {
    if (sized) BlackenRows(Bitmap, int32_t(d.Info.output_scanline));
    ThrowInvalidGraphic();
  }
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  d.Progress.progress_monitor = JpegProgress;
  d.Info.progress = &d.Progress;
  jpeg_mem_src(&d.Info, Stream.data(), static_cast<unsigned long>(Stream.size()));
  jpeg_read_header(&d.Info, TRUE);
  CheckImageSize(d.Info.image_width, d.Info.image_height);
  const bool cmyk = d.Info.jpeg_color_space == JCS_CMYK || d.Info.jpeg_color_space == JCS_YCCK;
  d.Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  d.Info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d.Info);
  if (d.Info.output_components != 4) JpegErrorExit(reinterpret_cast<j_common_ptr>(&d.Info));
  Bitmap.SetSizeForOverwrite(int32_t(d.Info.output_width), int32_t(d.Info.output_height));
  sized = true;
  // CMYK rows are decoded in place: four bytes per pixel either way, converted row by row.
  const bool inverted = d.Info.saw_Adobe_marker;
  while (d.Info.output_scanline < d.Info.output_height) {
    const int32_t y = int32_t(d.Info.output_scanline);
    JSAMPROW row = reinterpret_cast<JSAMPROW>(Bitmap.ScanLine(y));
    jpeg_read_scanlines(&d.Info, &row, 1);
    if (cmyk) {
      TColor32* p = Bitmap.ScanLine(y);
      for (int32_t x = 0; x < Bitmap.Width(); ++x) {
        const uint8_t* b = row + size_t(x) * 4;
        p[x] = CmykToBgra(b[0], b[1], b[2], b[3], inverted);
      }
    }
  }
  jpeg_finish_decompress(&d.Info);
  Bitmap.Changed();
}

TImageSize GetJpegSize(TByteSpan Stream) {
  TJpegError err;
  TDecompressor d;
  InitJpegError(err);
  d.Info.err = &err.Mgr;
  if (setjmp(err.Jump)) ThrowInvalidGraphic();
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  jpeg_mem_src(&d.Info, Stream.data(), static_cast<unsigned long>(Stream.size()));
  jpeg_read_header(&d.Info, TRUE);
  return {int32_t(d.Info.image_width), int32_t(d.Info.image_height)};
}

namespace {

// Appends compressed bytes to a vector through a fixed staging block.
struct TVectorDest {
  jpeg_destination_mgr Mgr;
  std::vector<uint8_t>* Out;
  JOCTET Block[16384];
};

void DestInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  d->Mgr.next_output_byte = d->Block;
  d->Mgr.free_in_buffer = sizeof d->Block;
}

boolean DestEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  d->Out->insert(d->Out->end(), d->Block, d->Block + sizeof d->Block);
  d->Mgr.next_output_byte = d->Block;
  d->Mgr.free_in_buffer = sizeof d->Block;
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  d->Out->insert(d->Out->end(), d->Block, d->Block + (sizeof d->Block - d->Mgr.free_in_buffer));
}

struct TCompressor {
  jpeg_compress_struct Info{};
  bool Created = false;
  ~TCompressor() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

}  // namespace

void EncodeJpeg(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Out) {
  if (Bitmap.Empty()) ThrowInvalidGraphic();
  TJpegError err;
  TCompressor c;
  TVectorDest dest;
  const size_t start = Out.size();
  InitJpegError(err);
  c.Info.err = &err.Mgr;
  if (setjmp(err.Jump)) {
    Out.resize(start);
    ThrowInvalidGraphic();
  }
  jpeg_create_compress(&c.Info);
  c.Created = true;
  dest.Mgr.init_destination = DestInit;
  dest.Mgr.empty_output_buffer = DestEmpty;
  dest.Mgr.term_destination = DestTerm;
  dest.Out = &Out;
  c.Info.dest = &dest.Mgr;
  c.Info.image_width = JDIMENSION(Bitmap.Width());
  c.Info.image_height = JDIMENSION(Bitmap.Height());
  c.Info.input_components = 4;
  c.Info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&c.Info);
  jpeg_set_quality(&c.Info, Quality, TRUE);
  jpeg_start_compress(&c.Info, TRUE);
  while (c.Info.next_scanline < c.Info.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        const_cast<TColor32*>(Bitmap.ScanLine(int32_t(c.Info.next_scanline))));
    jpeg_write_scanlines(&c.Info, &row, 1);
  }
  jpeg_finish_compress(&c.Info);
}

}  // namespace brivell::codec
