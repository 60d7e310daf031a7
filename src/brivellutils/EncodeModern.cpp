// AVIF, JPEG XL and HEIF writing through libavif, libjxl and libheif, from plain samples of
// any depth: the demo book's pages and the tests' fixtures.

#include <avif/avif.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "brivellutils/ImageCodecs.h"

#if defined(__SANITIZE_ADDRESS__)
// x265 allocates tables per bit depth on the first encode and keeps them until the process
// ends (only x265_cleanup, which libheif's plug-in calls at heif_deinit, frees them): state
// of the library, not a leak, so the leak checker of sanitizer builds is told to skip it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:x265_malloc\n";
}
#endif

namespace brivell {

namespace codec {

namespace {

// Every frame must match the first in size, alpha and depth, hold 8 to 16 bits and exactly four
// samples per pixel; the encoders then take the layout from Frames[0]. An empty span throws.
void CheckFrames(std::span<const TSampleImage> Frames) {
  if (Frames.empty()) ThrowInvalidGraphic();
  for (const TSampleImage& f : Frames)
    if (f.Width <= 0 || f.Height <= 0 || f.Bits < 8 || f.Bits > 16 ||
        f.Rgba.size() != size_t(f.Width) * size_t(f.Height) * 4 || f.Width != Frames[0].Width ||
        f.Height != Frames[0].Height || f.Alpha != Frames[0].Alpha || f.Bits != Frames[0].Bits)
      ThrowInvalidGraphic();
}

// The samples as the encoders take them: Channels per pixel, bytes for 8 bits, native
// 16-bit words otherwise, rescaled from Bits to ToBits bits.
std::vector<uint8_t> Packed(const TSampleImage& f, int Channels, int ToBits) {
  const size_t n = size_t(f.Width) * size_t(f.Height);
  // from and to are the top values of each depth, and scale rounds to nearest: 10-bit 512 to 8
  // bits gives (512 * 255 + 511) / 1023 = 128. Even at 16 bits the product stays below 2^32.
  const uint32_t from = (1u << f.Bits) - 1, to = (1u << ToBits) - 1;
  auto scale = [&](uint32_t v) { return from == to ? v : (v * to + from / 2) / from; };
  std::vector<uint8_t> out(n * size_t(Channels) * (ToBits > 8 ? 2 : 1));
  uint8_t* b = out.data();
  // Above 8 bits the same buffer is filled as native 16-bit words, which is why it was sized at
  // two bytes per sample.
  uint16_t* w = reinterpret_cast<uint16_t*>(out.data());
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < Channels; ++c) {
      // Out-of-range samples are clamped to the source maximum first; channels are read in R, G,
      // B, A order, so Channels 3 drops alpha.
      const uint32_t v = scale(std::min<uint32_t>(f.Rgba[i * 4 + size_t(c)], from));
      if (ToBits > 8)
        w[i * size_t(Channels) + size_t(c)] = uint16_t(v);
      else
        b[i * size_t(Channels) + size_t(c)] = uint8_t(v);
    }
  return out;
}

// One deleter type with two overloads serves both the encoder and the image unique_ptr.
struct TAvifEncoderDeleter {
  void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// Frees the encoded output on every exit, after its bytes have been appended to Out.
struct TRWData {
  avifRWData D = AVIF_DATA_EMPTY;
  ~TRWData() { avifRWDataFree(&D); }
};

struct TJxlEncoderDeleter {
  void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};

struct THeifDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
  void operator()(heif_image* i) const { heif_image_release(i); }
};

// HEIF write callback: UserData is Out, so the file is appended after existing content, and it
// always reports success.
heif_error AppendToVector(heif_context*, const void* Data, size_t Size, void* UserData) {
  auto* out = static_cast<std::vector<uint8_t>*>(UserData);
  const auto* p = static_cast<const uint8_t*>(Data);
  out->insert(out->end(), p, p + Size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

// Each TColor32 is read as 0xAARRGGBB and keeps its 8-bit channel values; Alpha turns true at the
// first pixel that is not fully opaque and stays true.
TSampleImage SamplesOf(const TBitmap32& Bitmap, uint32_t Delay) {
  TSampleImage s;
  s.Width = Bitmap.Width();
  s.Height = Bitmap.Height();
  s.Delay = Delay;
  s.Rgba.resize(Bitmap.PixelCount() * 4);
  for (size_t i = 0; i < Bitmap.PixelCount(); ++i) {
    const TColor32 c = Bitmap.Bits()[i];
    s.Rgba[i * 4] = uint16_t(c >> 16 & 0xFF);
    s.Rgba[i * 4 + 1] = uint16_t(c >> 8 & 0xFF);
    s.Rgba[i * 4 + 2] = uint16_t(c & 0xFF);
    s.Rgba[i * 4 + 3] = uint16_t(c >> 24);
    s.Alpha = s.Alpha || c >> 24 != 0xFF;
  }
  return s;
}

void EncodeAvifSamples(std::span<const TSampleImage> Frames, bool Lossless,
                       std::vector<uint8_t>& Out) {
  CheckFrames(Frames);
  const TSampleImage& first = Frames[0];
  // Picks the smallest of 8, 10 and 12 that holds the samples: 9 bits go to 10, and 16 bits to 12,
  // with Packed rescaling 65535 to 4095.
  const int bits = first.Bits <= 8 ? 8 : first.Bits <= 10 ? 10 : 12;
  std::unique_ptr<avifEncoder, TAvifEncoderDeleter> enc(avifEncoderCreate());
  if (!enc) ThrowInvalidGraphic();
  enc->speed = AVIF_SPEED_FASTEST;
  enc->maxThreads = 2;
  // A timescale of 1000 makes each frame's Delay a duration in milliseconds.
  enc->timescale = 1000;
  // The same fixed quantizer is set as both minimum and maximum, for colour and for alpha.
  const int q = Lossless ? AVIF_QUANTIZER_LOSSLESS : 4;
  enc->minQuantizer = enc->maxQuantizer = q;
  enc->minQuantizerAlpha = enc->maxQuantizerAlpha = q;
  for (const TSampleImage& f : Frames) {
    std::unique_ptr<avifImage, TAvifEncoderDeleter> image(avifImageCreate(
        uint32_t(f.Width), uint32_t(f.Height), uint32_t(bits), AVIF_PIXEL_FORMAT_YUV444));
    if (!image) ThrowInvalidGraphic();
    image->yuvRange = AVIF_RANGE_FULL;
    if (f.Rotation != 0) {
      image->transformFlags |= AVIF_TRANSFORM_IROT;
      // Only the low two bits count, so a Rotation of 5 encodes as 1.
      image->irot.angle = uint8_t(f.Rotation & 3);
    }
    // A negative Mirror means no mirroring; otherwise its low bit picks the mode.
    if (f.Mirror >= 0) {
      image->transformFlags |= AVIF_TRANSFORM_IMIR;
      image->imir.mode = uint8_t(f.Mirror & 1);
    }
    // The identity matrix keeps RGB unmixed, which lossless coding needs alongside the lossless
    // quantizer.
    if (Lossless) image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = f.Alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = uint32_t(bits);
    std::vector<uint8_t> pixels = Packed(f, f.Alpha ? 4 : 3, bits);
    rgb.pixels = pixels.data();
    // Rows are packed tightly: the width times the byte size of one pixel in the chosen format and
    // depth.
    rgb.rowBytes = uint32_t(f.Width) * avifRGBImagePixelSize(&rgb);
    if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK) ThrowInvalidGraphic();
    // Every frame of a sequence is a key frame: aom's inter frames at quantizer 0 with the
    // identity matrix came back as copies of the first frame.
    const avifAddImageFlags flags =
        Frames.size() == 1 ? AVIF_ADD_IMAGE_FLAG_SINGLE : AVIF_ADD_IMAGE_FLAG_FORCE_KEYFRAME;
    // A zero delay would give a zero duration, so at least 1 ms is passed.
    if (avifEncoderAddImage(enc.get(), image.get(), std::max<uint32_t>(f.Delay, 1), flags) !=
        AVIF_RESULT_OK)
      ThrowInvalidGraphic();
  }
  TRWData data;
  if (avifEncoderFinish(enc.get(), &data.D) != AVIF_RESULT_OK) ThrowInvalidGraphic();
  Out.insert(Out.end(), data.D.data, data.D.data + data.D.size);
}

void EncodeJxlSamples(std::span<const TSampleImage> Frames, std::vector<uint8_t>& Out) {
  CheckFrames(Frames);
  const TSampleImage& first = Frames[0];
  std::unique_ptr<JxlEncoder, TJxlEncoderDeleter> enc(JxlEncoderCreate(nullptr));
  if (!enc) ThrowInvalidGraphic();
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(first.Width);
  info.ysize = uint32_t(first.Height);
  // bits_per_sample states the samples' true depth even when they are sent widened to 16-bit
  // words.
  info.bits_per_sample = uint32_t(first.Bits);
  info.num_color_channels = 3;
  info.alpha_bits = first.Alpha ? uint32_t(first.Bits) : 0;
  info.num_extra_channels = first.Alpha ? 1 : 0;
  info.uses_original_profile = JXL_TRUE;
  const bool animated = Frames.size() > 1;
  if (animated) {
    info.have_animation = JXL_TRUE;
    // 1000 ticks per second, so the frame durations below are milliseconds; num_loops 0 repeats
    // for ever.
    info.animation.tps_numerator = 1000;
    info.animation.tps_denominator = 1;
    info.animation.num_loops = 0;
  }
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(enc.get(), &srgb) != JXL_ENC_SUCCESS)
    ThrowInvalidGraphic();
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  if (!settings || JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3) !=
          JXL_ENC_SUCCESS)
    ThrowInvalidGraphic();
  const int channels = first.Alpha ? 4 : 3;
  // Only 8- or 16-bit words are sent: 10-bit 1023, for example, is packed as 65535.
  const int toBits = first.Bits > 8 ? 16 : 8;  // 16-bit input is full range
  const JxlPixelFormat format{uint32_t(channels), toBits > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                              JXL_NATIVE_ENDIAN, 0};
  for (const TSampleImage& f : Frames) {
    if (animated) {
      JxlFrameHeader header;
      JxlEncoderInitFrameHeader(&header);
      // Without animation no frame header is set, so a single frame carries no duration.
      header.duration = f.Delay;
      if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) ThrowInvalidGraphic();
    }
    const std::vector<uint8_t> pixels = Packed(f, channels, toBits);
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
      ThrowInvalidGraphic();
  }
  // Input is closed before output is drained so that the encoder can finish the stream.
  JxlEncoderCloseInput(enc.get());
  std::vector<uint8_t> buffer(4096);
  size_t used = 0;
  // The encoder advances next and shrinks avail; used is rebuilt from next because resize may move
  // the buffer, which doubles (4096, 8192, ...) while more output is needed.
  for (;;) {
    uint8_t* next = buffer.data() + used;
    size_t avail = buffer.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc.get(), &next, &avail);
    used = size_t(next - buffer.data());
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) ThrowInvalidGraphic();
    buffer.resize(buffer.size() * 2);
  }
  // Only the used bytes are appended; the unused tail of the last doubling is dropped.
  Out.insert(Out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(used));
}

void EncodeHeifSamples(const TSampleImage& Image, std::vector<uint8_t>& Out) {
  CheckFrames({&Image, 1});
  // The plane depth is Bits itself, with no rescaling, so only 8, 10 and 12 are accepted.
  if (Image.Bits != 8 && Image.Bits != 10 && Image.Bits != 12) ThrowInvalidGraphic();
  std::unique_ptr<heif_context, THeifDeleter> ctx(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (!ctx ||
      heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code !=
          heif_error_Ok)
    ThrowInvalidGraphic();
  std::unique_ptr<heif_encoder, THeifDeleter> enc(rawEncoder);
  heif_encoder_set_lossy_quality(enc.get(), 100);
  heif_encoder_set_parameter_string(enc.get(), "chroma", "444");
  const bool deep = Image.Bits > 8;
  // Deep images use little-endian interleaved layouts with two bytes per sample.
  const heif_chroma chroma =
      deep ? (Image.Alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (Image.Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* rawImage = nullptr;
  if (heif_image_create(Image.Width, Image.Height, heif_colorspace_RGB, chroma, &rawImage).code !=
      heif_error_Ok)
    ThrowInvalidGraphic();
  std::unique_ptr<heif_image, THeifDeleter> image(rawImage);
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, Image.Width, Image.Height,
                           Image.Bits)
          .code != heif_error_Ok)
    ThrowInvalidGraphic();
  // The plane's stride can exceed the packed row, so rows are copied one at a time at their own
  // offsets.
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  if (!plane) ThrowInvalidGraphic();
  const int channels = Image.Alpha ? 4 : 3;
  const std::vector<uint8_t> pixels = Packed(Image, channels, Image.Bits);
  const size_t row = size_t(Image.Width) * size_t(channels) * (deep ? 2 : 1);
  for (int32_t y = 0; y < Image.Height; ++y)
    std::memcpy(plane + size_t(y) * size_t(stride), pixels.data() + size_t(y) * row, row);
  if (heif_context_encode_image(ctx.get(), image.get(), enc.get(), nullptr, nullptr).code !=
      heif_error_Ok)
    ThrowInvalidGraphic();
  // Writer API version 1; Out reaches AppendToVector as its user data.
  heif_writer writer{1, AppendToVector};
  if (heif_context_write(ctx.get(), &writer, &Out).code != heif_error_Ok) ThrowInvalidGraphic();
}

}  // namespace codec

namespace {

// If any frame has a pixel that is not fully opaque, every frame is marked Alpha, because
// CheckFrames demands one alpha setting for all frames. Each frame's FDelay becomes its Delay.
std::vector<codec::TSampleImage> SamplesOfFrames(const TBitmap32Frames& Frames) {
  if (Frames.Empty()) codec::ThrowInvalidGraphic();
  std::vector<codec::TSampleImage> samples;
  bool alpha = false;
  for (size_t i = 0; i < Frames.Count(); ++i) {
    if (Frames[i].Empty()) codec::ThrowInvalidGraphic();
    samples.push_back(codec::SamplesOf(Frames[i], Frames[i].FDelay));
    alpha = alpha || samples.back().Alpha;
  }
  for (auto& s : samples) s.Alpha = alpha;
  return samples;
}

}  // namespace

// Always encoded lossy here, at the fixed quantizer of EncodeAvifSamples.
void EncodeAvifFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out) {
  codec::EncodeAvifSamples(SamplesOfFrames(Frames), false, Out);
}

void EncodeJxlFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out) {
  codec::EncodeJxlSamples(SamplesOfFrames(Frames), Out);
}

}  // namespace brivell
