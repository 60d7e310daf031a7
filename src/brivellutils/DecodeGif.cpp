// GIF through giflib: the first frame as a still image, or every frame composed on the
// logical screen the way an animation is shown (background, disposal 0..7 with the restore
// point and the pending clear, frame positions, delays).
//
// Frames are read record by record rather than with DGifSlurp, so the size each frame
// claims is checked before anything is allocated for it, and damage after the first frame
// keeps the frames before it.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "brivellutils/ImageCodecs.h"

namespace brivell::codec {

namespace {

struct TGifReader {
  TByteSpan Data;
  size_t Pos = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<TGifReader*>(gif->UserData);
  if (n <= 0) return 0;
  const size_t count = std::min(size_t(n), r->Data.size() - r->Pos);
  std::memcpy(out, r->Data.data() + r->Pos, count);
  r->Pos += count;
  return int(count);
}

struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};
using TGifPtr = std::unique_ptr<GifFileType, TGifCloser>;

// One image of the file as stored: its descriptor, graphic control values and indices.
struct TGifImage {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // Straight colours, alpha 0xFF. Frames without a local table share the global one, so
  // thousands of tiny frames do not each hold a copy of it.
  std::shared_ptr<const std::vector<TColor32>> Palette;
  int Transparent = NO_TRANSPARENT_COLOR;
  int Disposal = 0;
  uint32_t Delay = 0;  // hundredths of a second
  std::vector<uint8_t> Indices;

  // Converts to BGRA: transparent pixels keep their colour with alpha 0 (straight) or
  // become exactly 0 (premultiplied). Indices past the palette are opaque black.
  void ToBitmap(TBitmap32& Bitmap, bool Premultiplied) const {
    TColor32 lut[256];
    const std::vector<TColor32>& palette = *Palette;
    for (int i = 0; i < 256; ++i)
      lut[i] = size_t(i) < palette.size() ? palette[size_t(i)] : clBlack32;
    if (Transparent >= 0 && Transparent < 256)
      lut[Transparent] = Premultiplied ? 0 : lut[Transparent] & 0x00FFFFFFu;
    Bitmap.SetSizeForOverwrite(Width, Height);
    TColor32* p = Bitmap.Bits();
    for (size_t i = 0, n = Indices.size(); i < n; ++i) p[i] = lut[Indices[i]];
    Bitmap.Changed();
  }
};

struct TGifFile {
  int32_t ScreenWidth = 0, ScreenHeight = 0;
  std::optional<TColor32> Background;
  std::vector<TGifImage> Images;
};

std::vector<TColor32> ToPalette(const ColorMapObject* map) {
  std::vector<TColor32> p;
  if (!map || !map->Colors) return p;
  const int count = std::min(map->ColorCount, 256);
  p.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    p.push_back(0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
  }
  return p;
}

// A grey ramp over the values the frame's code size allows, for images that come with no
// colour table at all (browsers show them the same way).
std::vector<TColor32> GreyRamp(int CodeSize) {
  const int count = 1 << std::clamp(CodeSize, 1, 8);
  std::vector<TColor32> p;
  p.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const uint32_t v = uint32_t(i * 255 / (count - 1));
    p.push_back(0xFF000000u | v << 16 | v << 8 | v);
  }
  return p;
}

// A read failure inside the file's records; the images complete before it are kept.
struct EGifDamaged {};

// Reads the file's images in order, stopping after MaxImages. Damage after the first
// complete image (a cut-off file, a stray record, a later frame without a colour table when
// the earlier ones had one) ends the file there: the images read so far are kept.
TGifFile ReadGif(TByteSpan Stream, size_t MaxImages, TFrameBudget& Budget) {
  TGifReader reader{Stream};
  int err = 0;
  TGifPtr gif(DGifOpen(&reader, GifRead, &err));
  if (!gif) ThrowInvalidGraphic();
  TGifFile file;
  file.ScreenWidth = gif->SWidth;
  file.ScreenHeight = gif->SHeight;
  const auto global = std::make_shared<const std::vector<TColor32>>(ToPalette(gif->SColorMap));
  if (gif->SColorMap && gif->SBackGroundColor >= 0 &&
      size_t(gif->SBackGroundColor) < global->size())
    file.Background = (*global)[size_t(gif->SBackGroundColor)];

  GraphicsControlBlock gcb{};
  bool haveGcb = false;
  bool hadPalette = false;  // an earlier image came with a colour table
  auto damaged = [] { throw EGifDamaged{}; };
  while (file.Images.size() < MaxImages) {
    try {
      GifRecordType type;
      if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) damaged();
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) damaged();
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          // The fields are the block's first four bytes. giflib refuses any other block
          // length and would leave the previous frame's values in place, so pass it 4.
          DGifExtensionToGCB(4, ext + 1, &gcb);
          haveGcb = true;
        }
        while (ext) {
          if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) damaged();
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) damaged();
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) damaged();
      const GifImageDesc& desc = gif->Image;
      if (desc.Width <= 0 || desc.Height <= 0 ||
          int64_t(desc.Width) * desc.Height > kMaxBitmapPixels)
        damaged();
      Budget.Charge(desc.Width, (int64_t(desc.Height) + 3) / 4);  // one byte per index
      TGifImage image;
      image.Left = desc.Left;
      image.Top = desc.Top;
      image.Width = desc.Width;
      image.Height = desc.Height;
      if (desc.ColorMap) {
        image.Palette = std::make_shared<const std::vector<TColor32>>(ToPalette(desc.ColorMap));
      } else if (!global->empty()) {
        image.Palette = global;
      } else {
        if (hadPalette) damaged();
        // giflib has just read the image data's first byte, its LZW minimum code size.
        const int codeSize = reader.Pos > 0 ? Stream[reader.Pos - 1] : 8;
        image.Palette = std::make_shared<const std::vector<TColor32>>(GreyRamp(codeSize));
      }
      if (image.Palette->empty()) damaged();
      if (haveGcb) {
        image.Transparent = gcb.TransparentColor;
        image.Disposal = gcb.DisposalMode;
        image.Delay = uint32_t(gcb.DelayTime);
      }
      haveGcb = false;
      image.Indices.resize(size_t(image.Width) * size_t(image.Height));
      auto readRow = [&](int32_t y) {
        if (DGifGetLine(gif.get(), image.Indices.data() + size_t(y) * size_t(image.Width),
                        image.Width) == GIF_ERROR)
          damaged();
      };
      if (desc.Interlace) {
        static constexpr int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int32_t y = kStart[pass]; y < image.Height; y += kStep[pass]) readRow(y);
      } else {
        for (int32_t y = 0; y < image.Height; ++y) readRow(y);
      }
      hadPalette = hadPalette || desc.ColorMap || !global->empty();
      file.Images.push_back(std::move(image));
    } catch (const EGifDamaged&) {
      if (file.Images.empty()) ThrowInvalidGraphic();
      break;
    }
  }
  if (file.Images.empty()) ThrowInvalidGraphic();
  return file;
}

}  // namespace

void DecodeGif(TBitmap32& Bitmap, TByteSpan Stream) {
  TFrameBudget budget;
  const TGifFile file = ReadGif(Stream, 1, budget);
  file.Images.front().ToBitmap(Bitmap, false);
}

void DecodeGifFrames(TBitmap32Frames& Frames, TByteSpan Stream) {
  TFrameBudget budget;
  const TGifFile file = ReadGif(Stream, SIZE_MAX, budget);
  if (file.Images.size() == 1) {
    auto frame = std::make_unique<TBitmap32Frame>();
    file.Images.front().ToBitmap(*frame, false);
    Frames.Add(std::move(frame));
    return;
  }

  const TColor32 background = file.Background.value_or(clBlack32);
  const int32_t sw = file.ScreenWidth, sh = file.ScreenHeight;
  CheckImageSize(sw, sh);
  const TBitmap32Frame* restore = nullptr;  // owned by Frames
  std::optional<TRect> pendingClear;
  bool appended = false;  // whether this decode has appended a frame yet

  auto screenCanvas = [&](uint32_t delay) {
    auto canvas = std::make_unique<TBitmap32Frame>();
    canvas->SetSize(sw, sh);
    canvas->Clear(background);
    canvas->FDelay = delay;
    return canvas;
  };
  auto applyPendingClear = [&](TBitmap32& canvas) {
    if (pendingClear) canvas.FillRect(*pendingClear, background);
    pendingClear.reset();
  };
  // The canvas a frame is drawn on: the logical screen for the first frame, else a copy of
  // the frame shown before it.
  auto compose = [&](uint32_t delay) {
    std::unique_ptr<TBitmap32Frame> canvas;
    if (!appended) {
      canvas = screenCanvas(delay);
    } else {
      canvas = std::make_unique<TBitmap32Frame>();
      static_cast<TBitmap32&>(*canvas) = Frames.Last();
      canvas->FDelay = delay;
    }
    applyPendingClear(*canvas);
    return canvas;
  };
  auto append = [&](std::unique_ptr<TBitmap32Frame> frame) -> TBitmap32Frame& {
    appended = true;
    frame->DrawMode = TDrawMode::dmOpaque;
    frame->OuterColor = 0;
    return Frames.Add(std::move(frame));
  };

  for (const TGifImage& image : file.Images) {
    if (image.Disposal >= 4) continue;  // reserved values show nothing
    budget.Charge(sw, sh);
    auto source = std::make_unique<TBitmap32Frame>();
    image.ToBitmap(*source, true);
    const uint32_t delay = (image.Delay < 2 ? 9 : image.Delay) * 10;
    switch (image.Disposal) {
      case 0:
        if (image.Width == sw && image.Height == sh) {
          // A full-screen frame is shown as decoded, its transparent pixels included.
          source->FDelay = delay;
          restore = &append(std::move(source));
        } else {
          auto canvas = compose(delay);
          source->DrawMode = TDrawMode::dmOpaque;
          source->DrawTo(*canvas, image.Left, image.Top);
          append(std::move(canvas));
        }
        break;
      case 1:
      case 2: {
        auto canvas = compose(delay);
        source->DrawMode = TDrawMode::dmTransparent;
        source->OuterColor = 0;
        source->DrawTo(*canvas, image.Left, image.Top);
        restore = &append(std::move(canvas));
        if (image.Disposal == 2)
          pendingClear =
              TRect{image.Left, image.Top, image.Left + image.Width, image.Top + image.Height};
        break;
      }
      case 3: {
        std::unique_ptr<TBitmap32Frame> canvas;
        if (restore) {
          canvas = std::make_unique<TBitmap32Frame>();
          static_cast<TBitmap32&>(*canvas) = *restore;
          canvas->FDelay = delay;
        } else {
          canvas = screenCanvas(delay);
        }
        applyPendingClear(*canvas);
        source->DrawMode = TDrawMode::dmTransparent;
        source->OuterColor = 0;
        source->DrawTo(*canvas, image.Left, image.Top);
        append(std::move(canvas));
        break;
      }
    }
  }
}

}  // namespace brivell::codec
