// Reduced-size decoding for thumbnails and for pages shown well below their size:
// libjpeg-turbo's DCT scaling and libwebp's scaled decoding give a small bitmap at a fraction
// of a full decode's time and memory.
//
// libjpeg reports errors through error_exit, which longjmps back to the function that
// started the work; no object with a destructor lives between the setjmp and the calls.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <functional>

#include "brivellutils/ImageCodecs.h"
#include "brivellutils/JpegSupport.h"

namespace brivell {

namespace {

using namespace codec;

// The ratio that fits Full into Box; 1 (full size) without a box or when the image fits.
double FitRatio(TImageSize Full, TImageSize Box) {
  if (Box.Width <= 0 || Box.Height <= 0 || Full.Width <= 0 || Full.Height <= 0) return 1.0;
  return std::min(1.0, std::min(double(Box.Width) / Full.Width, double(Box.Height) / Full.Height));
}

// The caller stores the ratio in single precision before flooring its sizes; this margin
// keeps the reduced decode at or above every size that rounding can give.
constexpr double kRatioMargin = 1.0 + 1e-6;

void CheckPixels(int64_t Width, int64_t Height, int64_t MaxPixels) {
  if (Width <= 0 || Height <= 0 || Width * Height > MaxPixels) ThrowInvalidGraphic();
}

enum class TJpegOutcome { joDecoded, joCmyk };

// The scale numerator n (of n/8) that decodes Full no smaller than its fit into Box.
unsigned EighthsForBox(TImageSize Full, TImageSize Box) {
  const double ratio = FitRatio(Full, Box) * kRatioMargin;
  unsigned n = 1;
  while (n < 8 && n < ratio * 8) ++n;
  return n;
}

// Decodes a YCbCr or grey JPEG at scale n/8, n = Eighths(full size), straight into Bitmap as
// BGRA. CMYK files are left to the full decoder (joCmyk, Bitmap untouched).
TJpegOutcome DecodeJpegScaled(TBitmap32& Bitmap, TByteSpan Stream,
                              const std::function<unsigned(TImageSize)>& Eighths, int64_t MaxPixels,
                              TImageSize& Full) {
  TJpegError err;
  TDecompressor d;
  volatile bool sized = false;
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
  Full = {int32_t(d.Info.image_width), int32_t(d.Info.image_height)};
  if (d.Info.jpeg_color_space == JCS_CMYK || d.Info.jpeg_color_space == JCS_YCCK)
    return TJpegOutcome::joCmyk;
  d.Info.scale_num = std::clamp(Eighths(Full), 1u, 8u);
  d.Info.scale_denom = 8;
  d.Info.out_color_space = JCS_EXT_BGRA;
  d.Info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&d.Info);
  CheckPixels(d.Info.output_width, d.Info.output_height, MaxPixels);
  jpeg_start_decompress(&d.Info);
  if (d.Info.output_components != 4) JpegErrorExit(reinterpret_cast<j_common_ptr>(&d.Info));
  Bitmap.SetSizeForOverwrite(int32_t(d.Info.output_width), int32_t(d.Info.output_height));
  sized = true;
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(Bitmap.ScanLine(int32_t(d.Info.output_scanline)));
    jpeg_read_scanlines(&d.Info, &row, 1);
  }
  jpeg_finish_decompress(&d.Info);
  Bitmap.Changed();
  return TJpegOutcome::joDecoded;
}

// A still WebP scaled by libwebp to the fitted size; animations and files the
// scaled decoder refuses go to the full decoder.
TImageSize DecodeWebPScaled(TBitmap32& Bitmap, TByteSpan Stream, TImageSize Box,
                            int64_t MaxPixels) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(Stream.data(), Stream.size(), &features) != VP8_STATUS_OK) {
    DecodeWebP(Bitmap, Stream);  // raises the WebP texts
    return {Bitmap.Width(), Bitmap.Height()};
  }
  CheckImageSize(features.width, features.height);
  const TImageSize full{features.width, features.height};
  if (features.has_animation) {
    CheckPixels(full.Width, full.Height, MaxPixels);
    DecodeWebP(Bitmap, Stream);
    return {Bitmap.Width(), Bitmap.Height()};
  }
  const double ratio = FitRatio(full, Box) * kRatioMargin;
  const int32_t w = std::clamp(int32_t(std::floor(full.Width * ratio)), 1, full.Width);
  const int32_t h = std::clamp(int32_t(std::floor(full.Height * ratio)), 1, full.Height);
  CheckPixels(w, h, MaxPixels);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) ThrowInvalidGraphic();
  Bitmap.SetSizeForOverwrite(w, h);
  if (w != full.Width || h != full.Height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(Bitmap.Bits());
  config.output.u.RGBA.stride = w * 4;
  config.output.u.RGBA.size = size_t(w) * 4 * size_t(h);
  const VP8StatusCode status = WebPDecode(Stream.data(), Stream.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    BlackenRows(Bitmap, 0);
    ThrowInvalidGraphic();
  }
  Bitmap.Changed();
  return full;
}

}  // namespace

TImageSize DecodeImageReduced(TBitmap32& Bitmap, TByteSpan Stream, bool WebP, TImageSize Box,
                              int64_t MaxPixels) {
  if (WebP) return DecodeWebPScaled(Bitmap, Stream, Box, MaxPixels);
  const TImageType type = SniffImageType(Stream);
  if (type == TImageType::itJpeg) {
    TImageSize full;
    const auto eighths = [Box](TImageSize Full) { return EighthsForBox(Full, Box); };
    if (DecodeJpegScaled(Bitmap, Stream, eighths, MaxPixels, full) == TJpegOutcome::joDecoded)
      return full;
    CheckPixels(full.Width, full.Height, MaxPixels);
  } else if (type != TImageType::itUnk) {
    // Only a size the header states can be refused before the decode; the decoders check
    // what they find against kMaxBitmapPixels themselves.
    const TImageSize claimed = GetImageSize(Stream, type);
    if (claimed.Width > 0 && claimed.Height > 0)
      CheckPixels(claimed.Width, claimed.Height, MaxPixels);
  }
  DecodeImage(Bitmap, Stream);
  return {Bitmap.Width(), Bitmap.Height()};
}

int DecodeImageDivided(TBitmap32& Bitmap, TByteSpan Stream,
                       const std::function<int(TImageSize Full)>& Divisor) {
  if (SniffImageType(Stream) != TImageType::itJpeg) return 0;
  int used = 1;
  const auto eighths = [&Divisor, &used](TImageSize Full) {
    const int d = Divisor(Full);
    used = d == 2 || d == 4 || d == 8 ? d : 1;
    return unsigned(8 / used);
  };
  TImageSize full;
  if (DecodeJpegScaled(Bitmap, Stream, eighths, kMaxBitmapPixels, full) == TJpegOutcome::joCmyk) {
    DecodeImage(Bitmap, Stream);
    return 1;
  }
  return used;
}

}  // namespace brivell
