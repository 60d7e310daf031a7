// WebP through libwebp and its demux library: the first frame or every frame of a still or
// animated WebP, composed on the canvas by the frames' offsets, dispose and blend methods.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

using namespace codec;

constexpr uint32_t kFragmentsFlag = 0x1;  // the old VP8X "fragments" bit

struct TDemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
using TDemuxPtr = std::unique_ptr<WebPDemuxer, TDemuxDeleter>;

struct TFrameIterator {
  WebPIterator It{};
  ~TFrameIterator() { WebPDemuxReleaseIterator(&It); }
};

struct TWebPImage {
  TDemuxPtr Demux;
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  TColor32 Background = 0;
  uint32_t FrameCount = 0;
};

TWebPImage OpenWebP(TByteSpan Stream) {
  if (!WebPGetInfo(Stream.data(), Stream.size(), nullptr, nullptr))
    throw EBrivellError("not a webp image");
  // This libwebp's demuxer refuses the fragments bit outright; read it from the VP8X header
  // first so that such a file gets its own message.
  if (Stream.size() > 20 && std::memcmp(Stream.data() + 12, "VP8X", 4) == 0 &&
      (Stream[20] & kFragmentsFlag))
    throw EBrivellError("Webp: Image fragments are not supported for now!");
  const WebPData data{Stream.data(), Stream.size()};
  TWebPImage img;
  img.Demux.reset(WebPDemux(&data));
  if (!img.Demux) throw EBrivellError("Webp: Could not create demuxing object!");
  if (WebPDemuxGetI(img.Demux.get(), WEBP_FF_FORMAT_FLAGS) & kFragmentsFlag)
    throw EBrivellError("Webp: Image fragments are not supported for now!");
  const uint32_t w = WebPDemuxGetI(img.Demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t h = WebPDemuxGetI(img.Demux.get(), WEBP_FF_CANVAS_HEIGHT);
  CheckImageSize(w, h);
  img.CanvasWidth = int32_t(w);
  img.CanvasHeight = int32_t(h);
  // The ANIM chunk stores B, G, R, A bytes, which read little-endian is 0xAARRGGBB.
  img.Background = WebPDemuxGetI(img.Demux.get(), WEBP_FF_BACKGROUND_COLOR);
  img.FrameCount = WebPDemuxGetI(img.Demux.get(), WEBP_FF_FRAME_COUNT);
  return img;
}

void DecodeInto(const WebPIterator& it, TBitmap32& Bitmap) {
  // A bitstream smaller than its frame would leave part of the bitmap unwritten.
  int w = 0, h = 0;
  if (!WebPGetInfo(it.fragment.bytes, it.fragment.size, &w, &h) || w != Bitmap.Width() ||
      h != Bitmap.Height())
    ThrowInvalidGraphic();
  const size_t stride = size_t(Bitmap.Width()) * 4;
  if (!WebPDecodeBGRAInto(it.fragment.bytes, it.fragment.size,
                          reinterpret_cast<uint8_t*>(Bitmap.Bits()),
                          stride * size_t(Bitmap.Height()), int(stride)))
    ThrowInvalidGraphic();
  Bitmap.Changed();
}

// Draws the iterator's frame onto Canvas, which holds what lies under it or, when Fresh,
// nothing yet (it then starts opaque black).
void DrawFrame(const WebPIterator& it, const TWebPImage& img, TBitmap32& Canvas, bool Fresh) {
  CheckImageSize(it.width, it.height);
  const bool blend = it.blend_method == WEBP_MUX_BLEND;
  if (it.x_offset == 0 && it.y_offset == 0 && it.width == Canvas.Width() &&
      it.height == Canvas.Height() && (!blend || !it.has_alpha)) {
    // The frame replaces the whole canvas: decode straight into it.
    try {
      DecodeInto(it, Canvas);
    } catch (const EInvalidGraphic&) {
      if (Fresh) BlackenRows(Canvas, 0);
      throw;
    }
    return;
  }
  if (it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND)
    Canvas.Clear(img.Background);
  else if (Fresh)
    Canvas.Clear(clBlack32);
  TBitmap32 frame;
  frame.SetSizeForOverwrite(it.width, it.height);
  DecodeInto(it, frame);
  frame.DrawMode = blend ? TDrawMode::dmBlend : TDrawMode::dmOpaque;
  frame.DrawTo(Canvas, it.x_offset, it.y_offset);
}

}  // namespace

bool LoadWebPLibraries() {
  return true;
}

void DecodeWebP(TBitmap32& Bitmap, TByteSpan Stream) {
  TWebPImage img = OpenWebP(Stream);
  TFrameIterator fi;
  if (!WebPDemuxGetFrame(img.Demux.get(), 1, &fi.It)) return;
  // Whatever the caller's bitmap held, the first frame lies on an opaque black canvas.
  Bitmap.SetSizeForOverwrite(img.CanvasWidth, img.CanvasHeight);
  DrawFrame(fi.It, img, Bitmap, true);
}

void DecodeWebPFrames(TBitmap32Frames& Frames, TByteSpan Stream) {
  TWebPImage img = OpenWebP(Stream);
  TFrameIterator fi;
  if (!WebPDemuxGetFrame(img.Demux.get(), 1, &fi.It)) return;
  TFrameBudget budget;
  const TBitmap32Frame* previous = nullptr;  // owned by Frames
  do {
    budget.Charge(img.CanvasWidth, img.CanvasHeight);
    auto canvas = std::make_unique<TBitmap32Frame>();
    if (!previous)
      canvas->SetSizeForOverwrite(img.CanvasWidth, img.CanvasHeight);
    else
      static_cast<TBitmap32&>(*canvas) = *previous;
    DrawFrame(fi.It, img, *canvas, previous == nullptr);
    canvas->FDelay = uint32_t(std::max(fi.It.duration, 0));
    if (img.FrameCount > 1 && canvas->FDelay < 20) canvas->FDelay = 90;
    previous = &Frames.Add(std::move(canvas));
  } while (WebPDemuxNextFrame(&fi.It));
}

namespace codec {

TImageSize GetWebPSize(TByteSpan Stream) {
  int w = 0, h = 0;
  if (!WebPGetInfo(Stream.data(), Stream.size(), &w, &h)) return {};
  return {w, h};
}

}  // namespace codec

}  // namespace brivell
