// HEIF and HEIC through libheif: the primary image, with its rotation and mirroring applied,
// as straight 8-bit BGRA.
//
// libheif reads the container (boxes, item sizes) without decoding, so the size the primary
// image claims is checked against kMaxBitmapPixels before the codec runs. libheif decodes into
// its own planes (it cannot write into ours); the one pass that follows turns its RGB(A)
// rows into BGRA words and scales deeper samples to 8 bits with rounding.

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

using namespace codec;

struct THeifDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  void operator()(heif_image* i) const { heif_image_release(i); }
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
template <typename T>
using THeifPtr = std::unique_ptr<T, THeifDeleter>;

struct THeifFile {
  THeifPtr<heif_context> Context;
  THeifPtr<heif_image_handle> Primary;
};

// The container read in place (the context keeps pointers into Stream); false when unreadable.
bool OpenHeif(TByteSpan Stream, THeifFile& File) {
  File.Context.reset(heif_context_alloc());
  if (!File.Context) return false;
  if (heif_context_read_from_memory_without_copy(File.Context.get(), Stream.data(), Stream.size(),
                                                 nullptr)
          .code != heif_error_Ok)
    return false;
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(File.Context.get(), &primary).code != heif_error_Ok)
    return false;
  File.Primary.reset(primary);
  return true;
}

// Writes libheif's interleaved rows into Bitmap (already sized) as BGRA words.
void CopyRows(const heif_image& Image, TBitmap32& Bitmap, bool Alpha, bool Deep) {
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(&Image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) ThrowInvalidGraphic();
  const int channels = Alpha ? 4 : 3;
  const int bits = heif_image_get_bits_per_pixel_range(&Image, heif_channel_interleaved);
  if (Deep && (bits <= 8 || bits > 16)) ThrowInvalidGraphic();
  const uint32_t maxValue = Deep ? (1u << bits) - 1 : 255;
  const int32_t w = Bitmap.Width();
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* src = plane + size_t(y) * size_t(stride);
    TColor32* dst = Bitmap.ScanLine(y);
    if (!Deep) {
      for (int32_t x = 0; x < w; ++x, src += channels)
        dst[x] = TColor32(Alpha ? src[3] : 255) << 24 | TColor32(src[0]) << 16 |
                 TColor32(src[1]) << 8 | src[2];
    } else {
      // 16-bit little-endian words holding samples of `bits` bits.
      auto sample = [&](int i) {
        return ScaleSample(uint32_t(src[2 * i]) | uint32_t(src[2 * i + 1]) << 8, maxValue);
      };
      for (int32_t x = 0; x < w; ++x, src += 2 * channels)
        dst[x] = TColor32(Alpha ? sample(3) : 255) << 24 | TColor32(sample(0)) << 16 |
                 TColor32(sample(1)) << 8 | sample(2);
    }
  }
}

// Premultiplied files store colour multiplied by alpha; bitmaps of stills hold straight BGRA.
void Unpremultiply(TBitmap32& Bitmap) {
  TColor32* p = Bitmap.Bits();
  const size_t n = Bitmap.PixelCount();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i], a = c >> 24;
    if (a == 255) continue;
    if (a == 0) {
      p[i] = 0;
      continue;
    }
    auto div = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    p[i] = a << 24 | div(c >> 16 & 0xFF) << 16 | div(c >> 8 & 0xFF) << 8 | div(c & 0xFF);
  }
}

}  // namespace

namespace codec {

void DecodeHeif(TBitmap32& Bitmap, TByteSpan Stream) {
  THeifFile file;
  if (!OpenHeif(Stream, file)) ThrowInvalidGraphic();
  heif_image_handle* primary = file.Primary.get();
  CheckImageSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
  const heif_chroma chroma =
      deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  THeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
  if (!options) ThrowInvalidGraphic();
  options->convert_hdr_to_8bit = 0;  // deeper samples are scaled here, with rounding
  heif_image* decoded = nullptr;
  const heif_error err =
      heif_decode_image(primary, &decoded, heif_colorspace_RGB, chroma, options.get());
  const THeifPtr<heif_image> image(decoded);
  if (err.code != heif_error_Ok || !image) ThrowInvalidGraphic();
  const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
  CheckImageSize(w, h);
  Bitmap.SetSizeForOverwrite(w, h);
  try {
    CopyRows(*image, Bitmap, alpha, deep);
  } catch (const EInvalidGraphic&) {
    BlackenRows(Bitmap, 0);
    throw;
  }
  if (alpha && heif_image_handle_is_premultiplied_alpha(primary)) Unpremultiply(Bitmap);
  Bitmap.Changed();
}

TImageSize GetHeifSize(TByteSpan Stream) {
  THeifFile file;
  if (!OpenHeif(Stream, file)) return {};
  return {heif_image_handle_get_width(file.Primary.get()),
          heif_image_handle_get_height(file.Primary.get())};
}

}  // namespace codec

}  // namespace brivell
