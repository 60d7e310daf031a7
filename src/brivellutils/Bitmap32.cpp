#include "brivellutils/Bitmap32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brivellutils/Errors.h"

namespace brivell {

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Empty()) return {};
  return r;
}

TColor32 BlendPixel(TColor32 Src, TColor32 Dst) {
  const uint32_t a = Src >> 24;
  if (a == 0) return Dst;
  if (a == 0xFF) return Src;
  // Each channel moves from the destination towards the source by a/255; the result is
  // opaque, as blending onto a page always is.
  const uint32_t na = 255 - a;
  auto mix = [&](int shift) {
    const uint32_t s = (Src >> shift) & 0xFF, d = (Dst >> shift) & 0xFF;
    uint32_t v = s * a + d * na + 128;
    v = (v + (v >> 8)) >> 8;  // exact round(v / 255) for v < 65536
    return v << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

TBitmap32::TBitmap32(int32_t Width, int32_t Height) {
  SetSize(Width, Height);
}

TBitmap32::TBitmap32(const TBitmap32& Other)
    : DrawMode(Other.DrawMode), OuterColor(Other.OuterColor), Resampler(Other.Resampler) {
  Allocate(Other.FWidth, Other.FHeight);
  if (PixelCount()) std::memcpy(FBits.get(), Other.FBits.get(), PixelCount() * 4);
}

TBitmap32& TBitmap32::operator=(const TBitmap32& Other) {
  if (this == &Other) return *this;
  if (FWidth != Other.FWidth || FHeight != Other.FHeight) Allocate(Other.FWidth, Other.FHeight);
  if (PixelCount()) std::memcpy(FBits.get(), Other.FBits.get(), PixelCount() * 4);
  DrawMode = Other.DrawMode;
  OuterColor = Other.OuterColor;
  Resampler = Other.Resampler;
  Changed();
  return *this;
}

TBitmap32::TBitmap32(TBitmap32&& Other) noexcept
    : DrawMode(Other.DrawMode),
      OuterColor(Other.OuterColor),
      Resampler(std::move(Other.Resampler)),
      FWidth(Other.FWidth),
      FHeight(Other.FHeight),
      FBits(std::move(Other.FBits)) {
  Other.FWidth = Other.FHeight = 0;
}

TBitmap32& TBitmap32::operator=(TBitmap32&& Other) noexcept {
  if (this == &Other) return *this;
  FWidth = Other.FWidth;
  FHeight = Other.FHeight;
  FBits = std::move(Other.FBits);
  DrawMode = Other.DrawMode;
  OuterColor = Other.OuterColor;
  Resampler = std::move(Other.Resampler);
  Other.FWidth = Other.FHeight = 0;
  Changed();
  return *this;
}

void TBitmap32::Allocate(int32_t Width, int32_t Height) {
  if (Width < 0 || Height < 0 || int64_t(Width) * Height > kMaxBitmapPixels)
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(Width) + " x " +
                          std::to_string(Height));
  if (Width == 0 || Height == 0) {
    FBits.reset();
  } else {
    FBits.reset(new TColor32[size_t(Width) * size_t(Height)]);
  }
  FWidth = Width;
  FHeight = Height;
}

void TBitmap32::SetSizeForOverwrite(int32_t Width, int32_t Height) {
  if (Width == FWidth && Height == FHeight) return;
  Allocate(Width, Height);
  Changed();
}

void TBitmap32::SetSize(int32_t Width, int32_t Height) {
  if (Width == FWidth && Height == FHeight) return;
  Allocate(Width, Height);
  Clear(clBlack32);
}

void TBitmap32::Clear(TColor32 Color) {
  std::fill_n(FBits.get(), PixelCount(), Color);
  Changed();
}

void TBitmap32::FillRect(const TRect& Rect, TColor32 Color) {
  const TRect r = IntersectRect(Rect, BoundsRect());
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    std::fill(ScanLine(y) + r.Left, ScanLine(y) + r.Right, Color);
  Changed();
}

void TBitmap32::DrawTo(TBitmap32& Dst, int32_t X, int32_t Y) const {
  const TRect dstRect{X, Y, X + FWidth, Y + FHeight};
  const TRect clip = IntersectRect(dstRect, Dst.BoundsRect());
  if (clip.Empty()) return;
  const int32_t w = clip.Width();
  for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
    const TColor32* s = ScanLine(y - Y) + (clip.Left - X);
    TColor32* d = Dst.ScanLine(y) + clip.Left;
    switch (DrawMode) {
      case TDrawMode::dmOpaque:
        std::memcpy(d, s, size_t(w) * 4);
        break;
      case TDrawMode::dmBlend:
        for (int32_t i = 0; i < w; ++i) d[i] = BlendPixel(s[i], d[i]);
        break;
      case TDrawMode::dmTransparent:
        for (int32_t i = 0; i < w; ++i)
          if (s[i] != OuterColor) d[i] = s[i];
        break;
    }
  }
  Dst.Changed();
}

void TBitmap32::DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect) const {
  if (DstRect.Empty() || SrcRect.Empty() || Empty()) return;
  const TRect clip = IntersectRect(DstRect, Dst.BoundsRect());
  if (clip.Empty()) return;
  const TRect src = IntersectRect(SrcRect, BoundsRect());
  if (src != SrcRect) return;  // a source rectangle outside the bitmap draws nothing
  if (DstRect.Width() == SrcRect.Width() && DstRect.Height() == SrcRect.Height()) {
    // Same size: a clipped copy, no resampling.
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
      const TColor32* s =
          ScanLine(SrcRect.Top + y - DstRect.Top) + SrcRect.Left + (clip.Left - DstRect.Left);
      TColor32* d = Dst.ScanLine(y) + clip.Left;
      for (int32_t i = 0; i < clip.Width(); ++i) CombinePixel(s[i], d[i], DrawMode, OuterColor);
    }
    Dst.Changed();
    return;
  }
  static const TNearestResampler nearest;
  const IResampler& r = Resampler ? *Resampler : nearest;
  r.Resample(Dst, DstRect, clip, *this, SrcRect);
  Dst.Changed();
}

void TNearestResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip,
                                 const TBitmap32& Src, const TRect& SrcRect) const {
  // 16.16 fixed point steps, sampling at pixel centres.
  const int64_t sx = (int64_t(SrcRect.Width()) << 16) / DstRect.Width();
  const int64_t sy = (int64_t(SrcRect.Height()) << 16) / DstRect.Height();
  for (int32_t y = DstClip.Top; y < DstClip.Bottom; ++y) {
    int64_t fy = (int64_t(y - DstRect.Top) * sy + sy / 2) >> 16;
    fy = std::min<int64_t>(fy, SrcRect.Height() - 1);
    const TColor32* s = Src.ScanLine(SrcRect.Top + int32_t(fy)) + SrcRect.Left;
    TColor32* d = Dst.ScanLine(y);
    for (int32_t x = DstClip.Left; x < DstClip.Right; ++x) {
      int64_t fx = (int64_t(x - DstRect.Left) * sx + sx / 2) >> 16;
      fx = std::min<int64_t>(fx, SrcRect.Width() - 1);
      CombinePixel(s[fx], d[x], Src.DrawMode, Src.OuterColor);
    }
  }
}

void TDraftResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip,
                               const TBitmap32& Src, const TRect& SrcRect) const {
  const int32_t sw = SrcRect.Width(), sh = SrcRect.Height();
  const int32_t dw = DstRect.Width(), dh = DstRect.Height();
  if (dw >= sw && dh >= sh) {
    TNearestResampler().Resample(Dst, DstRect, DstClip, Src, SrcRect);
    return;
  }
  // Box average of the source block [x0, x1) x [y0, y1) under each destination pixel. The
  // column spans and their reciprocals are worked out once; the per-pixel work is sums and
  // multiplies, no divisions.
  const int32_t cw = DstClip.Width();
  std::vector<int32_t> xs0(static_cast<size_t>(cw)), xs1(static_cast<size_t>(cw));
  std::vector<float> invNx(static_cast<size_t>(cw));
  for (int32_t i = 0; i < cw; ++i) {
    const int64_t dx = DstClip.Left + i - DstRect.Left;
    int32_t x0 = int32_t(dx * sw / dw), x1 = int32_t((dx + 1) * sw / dw);
    if (x1 <= x0) x1 = x0 + 1;
    xs0[size_t(i)] = x0;
    xs1[size_t(i)] = x1;
    invNx[size_t(i)] = 1.0f / float(x1 - x0);
  }
  for (int32_t y = DstClip.Top; y < DstClip.Bottom; ++y) {
    const int64_t dy = y - DstRect.Top;
    int32_t y0 = int32_t(dy * sh / dh), y1 = int32_t((dy + 1) * sh / dh);
    if (y1 <= y0) y1 = y0 + 1;
    const float invNy = 1.0f / float(y1 - y0);
    TColor32* d = Dst.ScanLine(y) + DstClip.Left;
    for (int32_t i = 0; i < cw; ++i) {
      const int32_t x0 = xs0[size_t(i)], x1 = xs1[size_t(i)];
      if (x1 - x0 == 1 && y1 - y0 == 1) {  // near scale 1 most blocks are one pixel
        CombinePixel(Src.ScanLine(SrcRect.Top + y0)[SrcRect.Left + x0], d[i], Src.DrawMode,
                     Src.OuterColor);
        continue;
      }
      uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int32_t yy = y0; yy < y1; ++yy) {
        const TColor32* s = Src.ScanLine(SrcRect.Top + yy) + SrcRect.Left;
        for (int32_t xx = x0; xx < x1; ++xx) {
          const TColor32 c = s[xx];
          a += c >> 24;
          r += (c >> 16) & 0xFF;
          g += (c >> 8) & 0xFF;
          b += c & 0xFF;
        }
      }
      // sum / n rounded to nearest; a constant block gives exactly its value.
      const float inv = invNx[size_t(i)] * invNy;
      auto avg = [inv](uint64_t sum) { return TColor32(float(sum) * inv + 0.5f); };
      const TColor32 c = avg(a) << 24 | avg(r) << 16 | avg(g) << 8 | avg(b);
      CombinePixel(c, d[i], Src.DrawMode, Src.OuterColor);
    }
  }
}

namespace {

// Turns Bitmap a quarter: Map(x, y) gives the destination pixel of source (x, y).
template <typename Map>
void Turn(TBitmap32& Bitmap, bool swap, Map map) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (Bitmap.Empty()) {
    if (swap) Bitmap.SetSize(h, w);
    return;
  }
  TBitmap32 out;
  out.SetSizeForOverwrite(swap ? h : w, swap ? w : h);
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* s = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const auto [dx, dy] = map(x, y, w, h);
      out.ScanLine(dy)[dx] = s[x];
    }
  }
  out.DrawMode = Bitmap.DrawMode;
  out.OuterColor = Bitmap.OuterColor;
  out.Resampler = Bitmap.Resampler;
  Bitmap = std::move(out);
}

struct XY {
  int32_t x, y;
};

}  // namespace

void Rotate90(TBitmap32& Bitmap) {
  Turn(Bitmap, true, [](int32_t x, int32_t y, int32_t, int32_t h) { return XY{h - 1 - y, x}; });
}

void Rotate180(TBitmap32& Bitmap) {
  Turn(Bitmap, false, [](int32_t x, int32_t y, int32_t w, int32_t h) {
    return XY{w - 1 - x, h - 1 - y};
  });
}

void Rotate270(TBitmap32& Bitmap) {
  Turn(Bitmap, true, [](int32_t x, int32_t y, int32_t w, int32_t) { return XY{y, w - 1 - x}; });
}

}  // namespace brivell
