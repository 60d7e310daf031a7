// GIF writing: each frame quantised to its own palette of at most 256 colours by
// libimagequant and written by giflib as a full-screen image at (0, 0). Pixels with alpha 0
// become the transparent index; every other pixel is written opaque.

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <memory>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

using namespace codec;

// Output callback passed to EGifOpen: UserData is the Out vector, so every chunk giflib emits is
// appended after whatever Out already held, and returning n reports the whole chunk as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Owns the giflib handle so that an exception closes it; after the explicit close below, Gif is
// reset to null so the destructor does not close it a second time.
struct TGifWriter {
  GifFileType* Gif = nullptr;
  ~TGifWriter() {
    int err = 0;
    if (Gif) EGifCloseFile(Gif, &err);
  }
  void Check(int result) const {
    if (result == GIF_ERROR) ThrowInvalidGraphic();
  }
};

// These three wrappers free the libimagequant objects in reverse order of creation as Quantize
// unwinds, including when a step throws.
struct TLiqAttr {
  liq_attr* P = liq_attr_create();
  ~TLiqAttr() { liq_attr_destroy(P); }
};
struct TLiqImage {
  liq_image* P = nullptr;
  ~TLiqImage() {
    if (P) liq_image_destroy(P);
  }
};
struct TLiqResult {
  liq_result* P = nullptr;
  ~TLiqResult() {
    if (P) liq_result_destroy(P);
  }
};

struct TQuantized {
  std::vector<uint8_t> Indices;
  std::vector<GifColorType> Colors;
  int Transparent = NO_TRANSPARENT_COLOR;
};

// Pixels go from 0xAARRGGBB to RGBA bytes with alpha forced to 0 or 255, so the quantiser only
// ever sees opaque colours plus one transparent value.
TQuantized Quantize(const TBitmap32& Bitmap) {
  const size_t n = Bitmap.PixelCount();
  std::vector<uint8_t> rgba(n * 4);
  bool anyTransparent = false;
  const TColor32* p = Bitmap.Bits();
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = p[i];
    uint8_t* d = &rgba[i * 4];
    // Every fully transparent pixel becomes the same zero RGBA value, so they all share one
    // palette slot instead of spending colours on their hidden RGB.
    if ((c >> 24) == 0) {
      d[0] = d[1] = d[2] = d[3] = 0;
      anyTransparent = true;
    } else {
      d[0] = uint8_t(c >> 16), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c), d[3] = 0xFF;
    }
  }
  TLiqAttr attr;
  if (!attr.P) ThrowInvalidGraphic();
  liq_set_max_colors(attr.P, 256);
  liq_set_speed(attr.P, 6);
  TLiqImage image;
  image.P = liq_image_create_rgba(attr.P, rgba.data(), Bitmap.Width(), Bitmap.Height(), 0);
  if (!image.P) ThrowInvalidGraphic();
  TLiqResult result;
  if (liq_image_quantize(image.P, attr.P, &result.P) != LIQ_OK) ThrowInvalidGraphic();
  TQuantized q;
  q.Indices.resize(n);
  if (liq_write_remapped_image(result.P, image.P, q.Indices.data(), n) != LIQ_OK)
    ThrowInvalidGraphic();
  const liq_palette* pal = liq_get_palette(result.P);
  // A GIF table has no alpha, so only RGB is kept; the first entry with alpha below 128 becomes
  // the transparent index.
  for (unsigned i = 0; i < pal->count; ++i) {
    q.Colors.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
    if (anyTransparent && q.Transparent < 0 && pal->entries[i].a < 128) q.Transparent = int(i);
  }
  if (anyTransparent) {
    if (q.Transparent < 0) {
      // A full 256-entry table leaves no room to append a transparent slot, so the frame cannot be
      // written.
      if (q.Colors.size() >= 256) ThrowInvalidGraphic();
      q.Transparent = int(q.Colors.size());
      q.Colors.push_back({0, 0, 0});
    }
    // Each zero-alpha pixel is set to the transparent index after remapping, whatever colour the
    // remap chose for it.
    for (size_t i = 0; i < n; ++i)
      if (rgba[i * 4 + 3] == 0) q.Indices[i] = uint8_t(q.Transparent);
  }
  // giflib wants a power-of-two table of at least two entries.
  size_t size = 2;
  while (size < q.Colors.size()) size *= 2;
  // Padding entries are black; for example 5 colours grow to a table of 8, and 200 colours to 256.
  q.Colors.resize(size, GifColorType{0, 0, 0});
  return q;
}

}  // namespace

// The logical screen takes the largest width and the largest height over all frames, and every
// frame is placed at its top left corner.
void EncodeGifFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out) {
  if (Frames.Empty()) ThrowInvalidGraphic();
  int32_t sw = 0, sh = 0;
  for (size_t i = 0; i < Frames.Count(); ++i) {
    // GIF stores dimensions in 16-bit fields, hence the 0xFFFF limit.
    if (Frames[i].Empty() || Frames[i].Width() > 0xFFFF || Frames[i].Height() > 0xFFFF)
      ThrowInvalidGraphic();
    sw = std::max(sw, Frames[i].Width());
    sh = std::max(sh, Frames[i].Height());
  }
  // On any failure Out is cut back to this length, so a partial GIF never stays appended behind
  // earlier content.
  const size_t start = Out.size();
  try {
    int err = 0;
    TGifWriter w;
    w.Gif = EGifOpen(&Out, GifWrite, &err);
    if (!w.Gif) ThrowInvalidGraphic();
    // true selects the GIF89a signature, which the extension blocks written below require.
    EGifSetGifVersion(w.Gif, true);
    // Colour resolution 8, background index 0 and no global table: each frame carries its own
    // local colour table.
    w.Check(EGifPutScreenDesc(w.Gif, sw, sh, 8, 0, nullptr));
    const bool animated = Frames.Count() > 1;
    if (animated) {
      // NETSCAPE2.0 application block: loop for ever.
      static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
      // Sub-block id 1 followed by a 16-bit little-endian loop count of 0, which means repeat for
      // ever.
      static const GifByteType kLoop[] = {1, 0, 0};
      w.Check(EGifPutExtensionLeader(w.Gif, APPLICATION_EXT_FUNC_CODE));
      w.Check(EGifPutExtensionBlock(w.Gif, sizeof kApp, kApp));
      w.Check(EGifPutExtensionBlock(w.Gif, sizeof kLoop, kLoop));
      w.Check(EGifPutExtensionTrailer(w.Gif));
    }
    for (size_t f = 0; f < Frames.Count(); ++f) {
      const TBitmap32Frame& frame = Frames[f];
      TQuantized q = Quantize(frame);
      // A still image without transparency gets no graphics control block.
      if (animated || q.Transparent >= 0) {
        // Disposal "unspecified": a full-screen frame is then shown exactly as stored.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        // FDelay is in milliseconds and GIF counts hundredths of a second, rounded to nearest: 95
        // ms gives (95 + 5) / 10 = 10, and anything under 5 ms gives 0.
        gcb.DelayTime = int(std::min<uint32_t>((frame.FDelay + 5) / 10, 0xFFFF));
        gcb.TransparentColor = q.Transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        w.Check(EGifPutExtension(w.Gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext));
      }
      // Held by unique_ptr so the map is freed on every path, including a throw while writing
      // rows.
      std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
          GifMakeMapObject(int(q.Colors.size()), q.Colors.data()), GifFreeMapObject);
      if (!map) ThrowInvalidGraphic();
      w.Check(EGifPutImageDesc(w.Gif, 0, 0, frame.Width(), frame.Height(), false, map.get()));
      for (int32_t y = 0; y < frame.Height(); ++y)
        w.Check(EGifPutLine(w.Gif, q.Indices.data() + size_t(y) * size_t(frame.Width()),
                            frame.Width()));
    }
    // Closing writes the trailer, and its result can only be checked here; a close from the
    // destructor during unwinding is ignored.
    const int closed = EGifCloseFile(w.Gif, &err);
    w.Gif = nullptr;
    if (closed == GIF_ERROR) ThrowInvalidGraphic();
  } catch (...) {
    Out.resize(start);
    throw;
  }
}

}  // namespace brivell
