// Animated WebP writing through libwebpmux's WebPAnimEncoder, losslessly, one frame per
// bitmap with its FDelay as the frame's duration.

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

struct TAnimEncoderDeleter {
  void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// Frees the frame's imported pixels when the picture leaves scope, including when
// WebPAnimEncoderAdd throws.
struct TPicture {
  WebPPicture P;
  TPicture() { WebPPictureInit(&P); }
  ~TPicture() { WebPPictureFree(&P); }
};

// Owns the assembled file bytes until they have been copied into Out.
struct TWebPBytes {
  WebPData D;
  TWebPBytes() { WebPDataInit(&D); }
  ~TWebPBytes() { WebPDataClear(&D); }
};

}  // namespace

void EncodeWebPFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out) {
  using codec::ThrowInvalidGraphic;
  if (Frames.Empty()) ThrowInvalidGraphic();
  // The canvas takes the largest width and the largest height over all frames, e.g. frames of 10 x
  // 30 and 20 x 5 give a 20 x 30 canvas.
  int32_t w = 0, h = 0;
  for (size_t i = 0; i < Frames.Count(); ++i) {
    if (Frames[i].Empty()) ThrowInvalidGraphic();
    w = std::max(w, Frames[i].Width());
    h = std::max(h, Frames[i].Height());
  }
  if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION) ThrowInvalidGraphic();
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) ThrowInvalidGraphic();
  options.anim_params.loop_count = 0;
  std::unique_ptr<WebPAnimEncoder, TAnimEncoderDeleter> enc(WebPAnimEncoderNew(w, h, &options));
  if (!enc) ThrowInvalidGraphic();
  WebPConfig config;
  if (!WebPConfigInit(&config)) ThrowInvalidGraphic();
  // Lossless, so quality and method change only encoding effort and file size, never the pixels.
  config.lossless = 1;
  config.quality = 50;
  config.method = 2;
  int timestamp = 0;
  for (size_t i = 0; i < Frames.Count(); ++i) {
    const TBitmap32Frame& frame = Frames[i];
    // Every picture must cover the canvas; a smaller frame sits at (0, 0) on transparency.
    TBitmap32 canvas;
    const TBitmap32* source = &frame;
    if (frame.Width() != w || frame.Height() != h) {
      canvas.SetSize(w, h);
      canvas.Clear(0);
      TBitmap32 copy(frame);
      // Opaque drawing copies the frame's alpha as it is instead of blending it onto the
      // transparent canvas.
      copy.DrawMode = TDrawMode::dmOpaque;
      copy.DrawTo(canvas, 0, 0);
      source = &canvas;
    }
    TPicture pic;
    pic.P.use_argb = 1;
    pic.P.width = w;
    pic.P.height = h;
    // The stride is w * 4 because source is always the full canvas width after the padding step.
    if (!WebPPictureImportBGRA(&pic.P, reinterpret_cast<const uint8_t*>(source->Bits()), w * 4))
      ThrowInvalidGraphic();
    if (!WebPAnimEncoderAdd(enc.get(), &pic.P, timestamp, &config)) ThrowInvalidGraphic();
    // timestamp is the start of the next frame; e.g. FDelay 100 starts it 100 ms later, and each
    // delay is capped at 2^24 ms before it is added.
    timestamp += int(std::min<uint32_t>(frame.FDelay, 1u << 24));
  }
  // A null picture marks the end time, which gives the last frame its duration.
  if (!WebPAnimEncoderAdd(enc.get(), nullptr, timestamp, nullptr)) ThrowInvalidGraphic();
  TWebPBytes data;
  if (!WebPAnimEncoderAssemble(enc.get(), &data.D)) ThrowInvalidGraphic();
  // Appends after everything has succeeded, so Out gains nothing when any step throws.
  Out.insert(Out.end(), data.D.bytes, data.D.bytes + data.D.size);
}

}  // namespace brivell
