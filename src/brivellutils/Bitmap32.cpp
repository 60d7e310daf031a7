#include "brivellutils/Bitmap32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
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

namespace {

// Large pixel blocks freed lately, kept for the next bitmap of about their size: the pages of
// a book mostly share one size, so a page turn decodes, joins and scales into memory that is
// already mapped instead of faulting in fresh pages from the system (a 2000 x 3000 page is
// 6000 faults). At most three blocks and 96 MiB are kept; a block is reused for a bitmap
// that needs at least two thirds of it. Under AddressSanitizer nothing is kept, so that a
// use after free is still found.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptBlocks = 0;
#else
constexpr size_t kKeptBlocks = 3;
#endif
constexpr size_t kMinKeptPixels = size_t{1} << 20;   // 4 MiB
constexpr size_t kMaxKeptPixels = size_t{24} << 20;  // 96 MiB in all

struct TKeptPixels {
  std::mutex Lock;
  std::vector<std::pair<TColor32*, size_t>> Blocks;  // oldest first
  size_t Pixels = 0;
};

TKeptPixels& Kept() {
  static TKeptPixels* kept = [] {
    auto* k = new TKeptPixels;  // never destroyed: bitmaps may outlive statics
    k->Blocks.reserve(kKeptBlocks + 1);
    return k;
  }();
  return *kept;
}

TColor32* AcquirePixels(size_t Count, size_t& Capacity) {
  if (kKeptBlocks > 0 && Count >= kMinKeptPixels) {
    TKeptPixels& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.Lock);
    auto best = kept.Blocks.end();
    for (auto it = kept.Blocks.begin(); it != kept.Blocks.end(); ++it)
      if (it->second >= Count && it->second <= Count + Count / 2 &&
          (best == kept.Blocks.end() || it->second < best->second))
        best = it;
    if (best != kept.Blocks.end()) {
      TColor32* bits = best->first;
      Capacity = best->second;
      kept.Pixels -= Capacity;
      kept.Blocks.erase(best);
      return bits;
    }
  }
  Capacity = Count;
  return new TColor32[Count];
}

}  // namespace

void TPixelsRelease::operator()(TColor32* Bits) const noexcept {
  if (!Bits) return;
  if (kKeptBlocks > 0 && Capacity >= kMinKeptPixels && Capacity <= kMaxKeptPixels) {
    TKeptPixels& kept = Kept();
    // The blocks pushed out are given back after the lock, which never waits on the system.
    TColor32* evicted[kKeptBlocks + 1] = {};
    size_t n = 0;
    {
      std::lock_guard<std::mutex> guard(kept.Lock);
      kept.Blocks.emplace_back(Bits, Capacity);  // room reserved: never allocates
      kept.Pixels += Capacity;
      while (kept.Blocks.size() > kKeptBlocks || kept.Pixels > kMaxKeptPixels) {
        kept.Pixels -= kept.Blocks.front().second;
        evicted[n++] = kept.Blocks.front().first;
        kept.Blocks.erase(kept.Blocks.begin());
      }
    }
    for (size_t i = 0; i < n; ++i) delete[] evicted[i];
    return;
  }
  delete[] Bits;
}

void TBitmap32::Allocate(int32_t Width, int32_t Height) {
  if (Width < 0 || Height < 0 || int64_t(Width) * Height > kMaxBitmapPixels)
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(Width) + " x " +
                          std::to_string(Height));
  const size_t count = size_t(Width) * size_t(Height);
  const size_t capacity = FBits.get_deleter().Capacity;
  if (count == 0) {
    FBits.reset();
  } else if (!FBits || capacity < count || capacity > count + count / 2) {
    // The old block goes first: it may be the one that fits.
    FBits.reset();
    size_t got = 0;
    TColor32* bits = AcquirePixels(count, got);
    FBits = std::unique_ptr<TColor32[], TPixelsRelease>(bits, TPixelsRelease{got});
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
  // column spans and their reciprocals are worked out once. For each destination row the
  // source rows of its blocks are added up column by column into one row of per-channel
  // sums (a plain loop over bytes that the compiler turns into vector adds), and each
  // destination pixel then adds the few column sums of its block: every source pixel is
  // read once, and there are no divisions per pixel.
  const int32_t cw = DstClip.Width();
  if (cw <= 0 || DstClip.Height() <= 0) return;
  std::vector<int32_t> xs0(static_cast<size_t>(cw)), xs1(static_cast<size_t>(cw));
  std::vector<float> invNx(static_cast<size_t>(cw));
  int32_t cx0 = INT32_MAX, cx1 = 0;
  for (int32_t i = 0; i < cw; ++i) {
    const int64_t dx = DstClip.Left + i - DstRect.Left;
    int32_t x0 = int32_t(dx * sw / dw), x1 = int32_t((dx + 1) * sw / dw);
    if (x1 <= x0) x1 = x0 + 1;
    xs0[size_t(i)] = x0;
    xs1[size_t(i)] = x1;
    invNx[size_t(i)] = 1.0f / float(x1 - x0);
    cx0 = std::min(cx0, x0);
    cx1 = std::max(cx1, x1);
  }
#if defined(__SSE2__)
  // Reductions to half or less on neither side (a page fitted a little smaller than it is)
  // have blocks of one or two pixels each way. There each block is summed as if it were
  // 2 x 2, a one-pixel side counted twice, so every sum is four times the average and fits
  // 16 bits, and (sum + 2) >> 2 rounds exactly as the general path does: the whole row goes
  // through vector adds and shifts, two pixels at a time.
  if (int64_t(sw) <= 2 * int64_t(dw) && int64_t(sh) <= 2 * int64_t(dh)) {
    const size_t width = size_t(cx1 - cx0) * 4;
    std::vector<uint16_t> pairs(width);
    const __m128i two = _mm_set1_epi16(2);
    const bool opaque = Src.DrawMode == TDrawMode::dmOpaque;
    for (int32_t y = DstClip.Top; y < DstClip.Bottom; ++y) {
      const int64_t dy = y - DstRect.Top;
      const int32_t y0 = int32_t(dy * sh / dh);
      const int32_t y1 = std::max(int32_t((dy + 1) * sh / dh), y0 + 1);
      const auto* __restrict top =
          reinterpret_cast<const uint8_t*>(Src.ScanLine(SrcRect.Top + y0) + SrcRect.Left + cx0);
      const auto* __restrict bottom =
          reinterpret_cast<const uint8_t*>(Src.ScanLine(SrcRect.Top + y1 - 1) + SrcRect.Left + cx0);
      uint16_t* __restrict v = pairs.data();
      for (size_t k = 0; k < width; ++k) v[k] = uint16_t(top[k] + bottom[k]);
      // The block's first and last column: the same one for a one-pixel-wide block.
      auto sum = [&](int32_t i) {
        const uint16_t* a = v + size_t(xs0[size_t(i)] - cx0) * 4;
        const uint16_t* b = v + size_t(xs1[size_t(i)] - 1 - cx0) * 4;
        return _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
      };
      TColor32* d = Dst.ScanLine(y) + DstClip.Left;
      int32_t i = 0;
      if (opaque)
        for (; i + 1 < cw; i += 2) {
          __m128i t = _mm_unpacklo_epi64(sum(i), sum(i + 1));
          t = _mm_srli_epi16(_mm_add_epi16(t, two), 2);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(t, t));
        }
      for (; i < cw; ++i) {
        const __m128i t = _mm_srli_epi16(_mm_add_epi16(sum(i), two), 2);
        CombinePixel(TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(t, t))), d[i], Src.DrawMode,
                     Src.OuterColor);
      }
    }
    return;
  }
#endif
  // Sums of the source columns [cx0, cx1), four channels each in memory order (B, G, R, A).
  // Blocks whose sums stay below 2^31 (all but absurd reductions) take the 32-bit path, four
  // channels at once; the others add in 64 bits. Both round the same: sum * (1 / n) + 0.5 in
  // single precision, truncated.
  const size_t span = size_t(cx1 - cx0) * 4;
  const bool narrow = (int64_t(sw) / dw + 2) * (int64_t(sh) / dh + 2) * 255 <= INT32_MAX;
  auto rows = [&]<typename TSum>(TSum) {
    std::vector<TSum> sums(span);
    for (int32_t y = DstClip.Top; y < DstClip.Bottom; ++y) {
      const int64_t dy = y - DstRect.Top;
      int32_t y0 = int32_t(dy * sh / dh), y1 = int32_t((dy + 1) * sh / dh);
      if (y1 <= y0) y1 = y0 + 1;
      const float invNy = 1.0f / float(y1 - y0);
      {
        TSum* __restrict acc = sums.data();
        const auto* __restrict first =
            reinterpret_cast<const uint8_t*>(Src.ScanLine(SrcRect.Top + y0) + SrcRect.Left + cx0);
        for (size_t k = 0; k < span; ++k) acc[k] = first[k];
        for (int32_t yy = y0 + 1; yy < y1; ++yy) {
          const auto* __restrict row =
              reinterpret_cast<const uint8_t*>(Src.ScanLine(SrcRect.Top + yy) + SrcRect.Left + cx0);
          for (size_t k = 0; k < span; ++k) acc[k] += row[k];
        }
      }
      TColor32* d = Dst.ScanLine(y) + DstClip.Left;
      for (int32_t i = 0; i < cw; ++i) {
        const int32_t x0 = xs0[size_t(i)] - cx0, x1 = xs1[size_t(i)] - cx0;
        const float inv = invNx[size_t(i)] * invNy;
        TColor32 c;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<TSum, uint32_t>) {
          __m128i t = _mm_setzero_si128();
          for (int32_t x = x0; x < x1; ++x)
            t = _mm_add_epi32(
                t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.data() + size_t(x) * 4)));
          const __m128 f =
              _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(t), _mm_set1_ps(inv)), _mm_set1_ps(0.5f));
          __m128i q = _mm_cvttps_epi32(f);
          q = _mm_packs_epi32(q, q);
          q = _mm_packus_epi16(q, q);
          c = TColor32(_mm_cvtsi128_si32(q));
        } else
#endif
        {
          uint64_t b = 0, g = 0, r = 0, a = 0;
          for (int32_t x = x0; x < x1; ++x) {
            const TSum* p = sums.data() + size_t(x) * 4;
            b += p[0];
            g += p[1];
            r += p[2];
            a += p[3];
          }
          // A constant block (and a one-pixel block) gives exactly its value.
          auto avg = [inv](uint64_t sum) { return TColor32(float(sum) * inv + 0.5f); };
          c = avg(a) << 24 | avg(r) << 16 | avg(g) << 8 | avg(b);
        }
        CombinePixel(c, d[i], Src.DrawMode, Src.OuterColor);
      }
    }
  };
  if (narrow)
    rows(uint32_t{});
  else
    rows(uint64_t{});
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
