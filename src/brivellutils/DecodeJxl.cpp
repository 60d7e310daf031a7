// JPEG XL through libjxl: a still image or every frame of an animation, decoded straight
// into the bitmap's memory as 8-bit RGBA, then turned into BGRA words in place.
//
// libjxl reports the basic information (size, orientation, alpha, animation) before it
// asks for an output buffer, so the claimed size is checked against kMaxBitmapPixels before
// any bitmap exists. Samples of any depth, integer or float, reach us scaled to 8 bits with
// rounding by libjxl; images stored in XYB are converted by libjxl to sRGB. Orientation is
// applied by libjxl. Frames are coalesced by libjxl: each covers the whole canvas.

#include <jxl/decode.h>

#include <memory>
#include <utility>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

using namespace codec;

struct TJxlDecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
using TJxlDecoderPtr = std::unique_ptr<JxlDecoder, TJxlDecoderDeleter>;

TJxlDecoderPtr CreateDecoder(TByteSpan Stream, int Events) {
  TJxlDecoderPtr d(JxlDecoderCreate(nullptr));
  if (!d || JxlDecoderSubscribeEvents(d.get(), Events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d.get(), Stream.data(), Stream.size()) != JXL_DEC_SUCCESS)
    return nullptr;
  JxlDecoderCloseInput(d.get());  // the whole file is there: missing bytes are an error
  return d;
}

// The size as shown: orientations 5 to 8 swap the stored width and height.
TImageSize ShownSize(const JxlBasicInfo& Info) {
  const bool transposed = Info.orientation >= JXL_ORIENT_TRANSPOSE;
  const uint32_t w = transposed ? Info.ysize : Info.xsize;
  const uint32_t h = transposed ? Info.xsize : Info.ysize;
  if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) return {};
  return {int32_t(w), int32_t(h)};
}

// RGBA bytes as libjxl writes them become 0xAARRGGBB words (bytes B, G, R, A): swap R and B.
void RgbaToBgra(TBitmap32& Bitmap) {
  uint8_t* p = reinterpret_cast<uint8_t*>(Bitmap.Bits());
  const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
  for (size_t i = 0; i < n; ++i, p += 4) std::swap(p[0], p[2]);
  Bitmap.Changed();
}

// Decodes Stream: into Still (the first frame only, straight) when given, else every frame
// appended to Frames (premultiplied once there is a second one).
void DecodeFrames(TByteSpan Stream, TBitmap32* Still, TBitmap32Frames* Frames) {
  const TJxlDecoderPtr d = CreateDecoder(
      Stream, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE);
  if (!d) ThrowInvalidGraphic();
  // Straight alpha, whatever the file stores; animation frames are premultiplied by us.
  if (JxlDecoderSetUnpremultiplyAlpha(d.get(), JXL_TRUE) != JXL_DEC_SUCCESS) ThrowInvalidGraphic();
  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo info{};
  TImageSize size;
  double msPerTick = 0;
  uint32_t duration = 0;
  TFrameBudget budget;
  std::unique_ptr<TBitmap32Frame> frame;
  TBitmap32* target = nullptr;  // what libjxl writes into: Still or frame
  size_t done = 0;
  for (;;) {
    switch (JxlDecoderProcessInput(d.get())) {
      case JXL_DEC_BASIC_INFO:
        if (JxlDecoderGetBasicInfo(d.get(), &info) != JXL_DEC_SUCCESS) ThrowInvalidGraphic();
        size = ShownSize(info);
        CheckImageSize(size.Width, size.Height);
        if (info.have_animation && info.animation.tps_numerator > 0)
          msPerTick = 1000.0 * info.animation.tps_denominator / info.animation.tps_numerator;
        break;
      case JXL_DEC_COLOR_ENCODING: {
        // Only a choice for images stored in XYB; the others keep their own space.
        JxlColorEncoding srgb{};
        srgb.color_space =
            info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
        srgb.white_point = JXL_WHITE_POINT_D65;
        srgb.primaries = JXL_PRIMARIES_SRGB;
        srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
        srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
        JxlDecoderSetPreferredColorProfile(d.get(), &srgb);
        break;
      }
      case JXL_DEC_FRAME: {
        JxlFrameHeader header{};
        if (JxlDecoderGetFrameHeader(d.get(), &header) != JXL_DEC_SUCCESS) ThrowInvalidGraphic();
        duration = header.duration;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t bytes = 0;
        if (JxlDecoderImageOutBufferSize(d.get(), &format, &bytes) != JXL_DEC_SUCCESS ||
            bytes != size_t(size.Width) * size_t(size.Height) * 4)
          ThrowInvalidGraphic();
        if (Still) {
          target = Still;
        } else {
          budget.Charge(size.Width, size.Height);
          frame = std::make_unique<TBitmap32Frame>();
          target = frame.get();
        }
        target->SetSizeForOverwrite(size.Width, size.Height);
        if (JxlDecoderSetImageOutBuffer(d.get(), &format, target->Bits(), bytes) !=
            JXL_DEC_SUCCESS) {
          BlackenRows(*target, 0);
          ThrowInvalidGraphic();
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        if (!target) ThrowInvalidGraphic();
        RgbaToBgra(*target);
        if (Still) return;
        if (info.have_animation) frame->FDelay = AnimationDelay(duration * msPerTick);
        if (++done == 2) PremultiplyPixels(Frames->Last());
        if (done >= 2) PremultiplyPixels(*frame);
        Frames->Add(std::move(frame));
        target = nullptr;
        break;
      case JXL_DEC_SUCCESS:
        if (Still) ThrowInvalidGraphic();  // no frame at all
        // One frame of an animation is a still image: no delay.
        if (done == 1) Frames->Last().FDelay = 0;
        if (done == 0) ThrowInvalidGraphic();
        return;
      default:  // JXL_DEC_ERROR, and JXL_DEC_NEED_MORE_INPUT for a cut file
        if (target) BlackenRows(*target, 0);
        ThrowInvalidGraphic();
    }
  }
}

}  // namespace

namespace codec {

void DecodeJxl(TBitmap32& Bitmap, TByteSpan Stream) {
  DecodeFrames(Stream, &Bitmap, nullptr);
}

void DecodeJxlFrames(TBitmap32Frames& Frames, TByteSpan Stream) {
  DecodeFrames(Stream, nullptr, &Frames);
}

TImageSize GetJxlSize(TByteSpan Stream) {
  const TJxlDecoderPtr d = CreateDecoder(Stream, JXL_DEC_BASIC_INFO);
  if (!d || JxlDecoderProcessInput(d.get()) != JXL_DEC_BASIC_INFO) return {};
  JxlBasicInfo info{};
  if (JxlDecoderGetBasicInfo(d.get(), &info) != JXL_DEC_SUCCESS) return {};
  return ShownSize(info);
}

}  // namespace codec

}  // namespace brivell
