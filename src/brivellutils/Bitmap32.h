#pragma once
// TBitmap32: a 32-bit bitmap, one 0xAARRGGBB word per pixel, row-major, no padding.
// In memory each pixel is the bytes B, G, R, A, the layout QImage::Format_ARGB32 wraps
// without copying. A bitmap given a new size starts opaque black (0xFF000000); giving it
// the size it already has keeps the pixels.
//
// A bitmap is used by one thread at a time; distinct bitmaps may be used on distinct threads.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Color.h"

namespace brivell {

inline constexpr TColor32 clBlack32 = 0xFF000000u;
inline constexpr TColor32 clWhite32 = 0xFFFFFFFFu;

// The largest bitmap the program creates: 2^28 pixels (1 GiB of pixel memory), e.g. a
// 16384 x 16384 page. Decoders check the size an image claims against it before allocating.
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

// Intersection of two rectangles (empty when they do not overlap).
TRect IntersectRect(const TRect& a, const TRect& b);

enum class TDrawMode : uint8_t {
  dmOpaque,       // copy every source pixel
  dmBlend,        // alpha-blend the source over the destination
  dmTransparent,  // skip source pixels equal to the source's outer colour
};

class TBitmap32;

// How a bitmap is drawn stretched. Implementations keep no per-call state and may be shared
// by bitmaps on different threads.
class IResampler {
 public:
  virtual ~IResampler() = default;
  // Draws SrcRect of Src scaled into DstRect of Dst, touching only pixels inside DstClip
  // (already clipped to Dst). Pixels are combined with Src's draw mode.
  virtual void Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip,
                        const TBitmap32& Src, const TRect& SrcRect) const = 0;
};

// Point sampling: each destination pixel takes the source pixel under its centre.
class TNearestResampler : public IResampler {
 public:
  void Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip, const TBitmap32& Src,
                const TRect& SrcRect) const override;
};

// Fast reduction: when shrinking, each destination pixel is the box average of the source
// pixels it covers (fixed-point, integer only); when enlarging, point sampling.
class TDraftResampler : public IResampler {
 public:
  void Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip, const TBitmap32& Src,
                const TRect& SrcRect) const override;
};

// Combines one source pixel into a destination pixel by a draw mode.
TColor32 BlendPixel(TColor32 Src, TColor32 Dst);

// Gives a bitmap's pixel block back: to a small store of recently freed large blocks that the
// next bitmaps of about that size reuse (Bitmap32.cpp), or to the system.
struct TPixelsRelease {
  size_t Capacity = 0;  // pixels the block holds
  void operator()(TColor32* Bits) const noexcept;
};

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t Width, int32_t Height);
  TBitmap32(const TBitmap32& Other);
  TBitmap32& operator=(const TBitmap32& Other);
  TBitmap32(TBitmap32&& Other) noexcept;
  TBitmap32& operator=(TBitmap32&& Other) noexcept;
  virtual ~TBitmap32() = default;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }
  size_t PixelCount() const { return size_t(FWidth) * size_t(FHeight); }

  // Sizes the bitmap. A new size fills it with opaque black; the same size keeps the pixels.
  // Throws EInvalidGraphic for negative sizes or more than kMaxBitmapPixels pixels.
  void SetSize(int32_t Width, int32_t Height);
  // Like SetSize, but a new size leaves the pixels undefined: for decoders that write every
  // pixel themselves, saving a pass over the memory.
  void SetSizeForOverwrite(int32_t Width, int32_t Height);

  TColor32* Bits() { return FBits.get(); }
  const TColor32* Bits() const { return FBits.get(); }
  TColor32* ScanLine(int32_t y) { return FBits.get() + size_t(y) * size_t(FWidth); }
  const TColor32* ScanLine(int32_t y) const { return FBits.get() + size_t(y) * size_t(FWidth); }
  TColor32 Pixel(int32_t x, int32_t y) const { return ScanLine(y)[x]; }
  void SetPixel(int32_t x, int32_t y, TColor32 c) { ScanLine(y)[x] = c; }

  void Clear(TColor32 Color);
  // Fills the rectangle, clipped to the bitmap.
  void FillRect(const TRect& Rect, TColor32 Color);

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  TColor32 OuterColor = 0;
  // How this bitmap is drawn stretched; nearest neighbour when empty.
  std::shared_ptr<const IResampler> Resampler;

  // Draws this bitmap at (X, Y) on Dst, clipped to Dst, with this bitmap's draw mode.
  void DrawTo(TBitmap32& Dst, int32_t X, int32_t Y) const;
  // Draws SrcRect of this bitmap stretched into DstRect of Dst through the resampler.
  void DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect) const;
  void DrawTo(TBitmap32& Dst, const TRect& DstRect) const { DrawTo(Dst, DstRect, BoundsRect()); }

  // Observers learn of changes through this counter (the display compares it).
  uint64_t ChangeCount() const { return FChangeCount; }
  void Changed() { ++FChangeCount; }

 private:
  void Allocate(int32_t Width, int32_t Height);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::unique_ptr<TColor32[], TPixelsRelease> FBits;
  uint64_t FChangeCount = 0;
};

// Writes one pixel into Dst by a draw mode (used by resamplers).
inline void CombinePixel(TColor32 Src, TColor32& Dst, TDrawMode Mode, TColor32 OuterColor) {
  switch (Mode) {
    case TDrawMode::dmOpaque:
      Dst = Src;
      break;
    case TDrawMode::dmBlend:
      Dst = BlendPixel(Src, Dst);
      break;
    case TDrawMode::dmTransparent:
      if (Src != OuterColor) Dst = Src;
      break;
  }
}

// Quarter turns in place: Rotate90 clockwise (the top row becomes the rightmost column),
// Rotate270 counter-clockwise, Rotate180 half-way.
void Rotate90(TBitmap32& Bitmap);
void Rotate180(TBitmap32& Bitmap);
void Rotate270(TBitmap32& Bitmap);

}  // namespace brivell
