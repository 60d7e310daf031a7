/*
 * FindAutoLevels builds a luminance histogram, smooths and normalises it, takes a black point from
 * its first steady rise and, for bright images, a white point below the peak; LevelsColorMap turns
 * the two points into a linear 256-entry map that ApplyColorMap applies to each colour channel.
 * DominantBorderColor returns the most frequent colour of the outermost pixels. DrawSeamShadow
 * darkens the columns on both sides of a vertical seam with a cosine fade.
 */
#include "brivellutils/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "base/Rounding.h"
#include "brivellutils/Errors.h"

namespace brivell {

namespace {

using THistogram = std::array<int64_t, 256>;

// Per-channel luminance weights: L = (R * 61 + G * 174 + B * 21) shr 8.
struct TLumTables {
  // The weights add up to 256, so white gives (255 * 256) >> 8 = 255.
  std::array<uint32_t, 256> r, g, b;
  TLumTables() {
    for (uint32_t v = 0; v < 256; ++v) {
      r[v] = v * 61;
      g[v] = v * 174;
      b[v] = v * 21;
    }
  }
};

THistogram LuminanceHistogram(const TBitmap32& Bitmap) {
  static const TLumTables t;
  // Four interleaved histograms keep runs of equal pixels from serialising on one counter.
  std::array<std::array<uint32_t, 257>, 4> h{};
  const TColor32* p = Bitmap.Bits();
  const size_t n = Bitmap.PixelCount();
  // Opaque black pixels are left out: they are also what a freshly sized bitmap holds. They
  // are counted in the spare bucket 256, which is then ignored.
  auto bucket = [&](TColor32 c) {
    const uint32_t l = (t.r[(c >> 16) & 0xFF] + t.g[(c >> 8) & 0xFF] + t.b[c & 0xFF]) >> 8;
    return c == clBlack32 ? 256u : l;
  };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++h[0][bucket(p[i])];
    ++h[1][bucket(p[i + 1])];
    ++h[2][bucket(p[i + 2])];
    ++h[3][bucket(p[i + 3])];
  }
  // The last pixels when the count is not a multiple of four.
  for (; i < n; ++i) ++h[0][bucket(p[i])];
  THistogram out{};
  // Bucket 256, the opaque black pixels, is never copied into the result.
  for (int l = 0; l < 256; ++l) out[l] = int64_t(h[0][l]) + h[1][l] + h[2][l] + h[3][l];
  return out;
}

}  // namespace

TAutoLevels FindAutoLevels(const TBitmap32& Bitmap) {
  TAutoLevels r;
  if (Bitmap.Empty()) return r;
  THistogram H = LuminanceHistogram(Bitmap);

  // Smoothing works in place, so the left part of each window already holds smoothed values.
  for (int i = 0; i <= 254; ++i) {
    // The window is three levels on each side, cut to 0..255; i = 0 averages H[0..3], and H[255]
    // is never smoothed.
    const int lo = i - 3 <= 0 ? 0 : i - 3;
    const int hi = i + 3 >= 255 ? 255 : i + 3;
    int64_t sum = 0;
    for (int k = lo; k <= hi; ++k) sum += H[k];
    H[i] = sum / (hi - lo + 1);
  }

  int64_t mn = H[0], mx = 0;
  for (int i = 0; i < 256; ++i) mn = std::min(mn, H[i]);
  for (int i = 0; i < 256; ++i) mx = std::max(mx, H[i]);
  // E.g. a bitmap of opaque black only leaves every bucket 0.
  if (mx == mn) return r;  // flat histogram: nothing to stretch
  int peak = 0;
  while (H[peak] != mx) ++peak;
  // Rescales the histogram to 0..255.
  for (auto& v : H) v = (v - mn) * 255 / (mx - mn);

  int K = 70;
  // K is the first i below 70 where H rose three times in a row up to H[i + 1], so it is at least
  // 2; 70 when no such rise exists.
  for (int i = 0, rises = 0; i < 70; ++i) {
    rises = H[i + 1] > H[i] ? rises + 1 : 0;
    if (rises == 3) {
      K = i;
      break;
    }
  }

  int W = 255;
  if (peak > 200) {
    // With K = 10 the white point starts at 246; when the peak lies above it, the search walks
    // down from the peak and stops at the third level in a row not above its left neighbour.
    const int floorLevel = 256 - K;
    W = floorLevel;
    if (peak > floorLevel) {
      for (int a = peak, steps = 0; a > floorLevel; --a) {
        steps = H[a] <= H[a - 1] ? steps + 1 : 0;
        if (steps == 3) {
          W = a;
          break;
        }
      }
    }
  }

  r.BlackPoint = K;
  r.WhitePoint = W;
  r.Changes = !(K <= 0 && W >= 255);
  return r;
}

TColorMap LevelsColorMap(int BlackPoint, int WhitePoint) {
  TColorMap M{};
  for (int j = 0; j < 256; ++j) {
    if (j < BlackPoint)
      M[j] = 0;
    else if (j < WhitePoint)
      M[j] = uint8_t((j - BlackPoint) * 255 / (WhitePoint - BlackPoint));
    else
      M[j] = 255;
  }
  return M;
}

void ApplyAutoLevels(TBitmap32& Bitmap, bool KeepAlpha) {
  const TAutoLevels levels = FindAutoLevels(Bitmap);
  if (!levels.Changes) return;
  ApplyColorMap(&Bitmap, &Bitmap, LevelsColorMap(levels.BlackPoint, levels.WhitePoint), KeepAlpha);
}

void ApplyColorMap(TBitmap32* Destination, const TBitmap32* Source, const TColorMap& Map,
                   bool KeepAlpha) {
  if (!Source) throw EBrivellError("The source is nil");
  if (!Destination) throw EBrivellError("Destination is nil");
  // In place the size is kept; otherwise the destination takes the source's size without clearing,
  // since every pixel is written below.
  if (Destination != Source) Destination->SetSizeForOverwrite(Source->Width(), Source->Height());
  const TColor32* s = Source->Bits();
  TColor32* d = Destination->Bits();
  const size_t n = Source->PixelCount();
  // Without KeepAlpha every output pixel becomes opaque.
  const TColor32 alphaMask = KeepAlpha ? 0 : 0xFF000000u;
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = s[i];
    d[i] = ((c & 0xFF000000u) | alphaMask) | TColor32(Map[(c >> 16) & 0xFF]) << 16 |
           TColor32(Map[(c >> 8) & 0xFF]) << 8 | Map[c & 0xFF];
  }
  Destination->Changed();
}

TColor32 DominantBorderColor(const TBitmap32& Bitmap) {
  std::unordered_map<TColor32, int32_t> counts;
  TColor32 best = 0;
  int32_t bestCount = 0;
  // Ties go to the colour that reached the highest count first.
  auto count = [&](int32_t x, int32_t y) {
    const TColor32 c = Bitmap.Pixel(x, y);
    const int32_t n = ++counts[c];
    if (n > bestCount) {
      bestCount = n;
      best = c;
    }
  };
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w <= 0 || h <= 0) return best;
  // Top and bottom rows, then the side columns without the corners; a bitmap one pixel high or
  // wide counts those pixels twice.
  for (int32_t x = 0; x < w; ++x) {
    count(x, 0);
    count(x, h - 1);
  }
  for (int32_t y = 1; y <= h - 2; ++y) {
    count(0, y);
    count(w - 1, y);
  }
  return best;
}

void DrawSeamShadow(TBitmap32& Bitmap, int32_t X, int32_t LeftHeight, int32_t RightHeight,
                    TColor32 ShadowRGB) {
  // The shadow is a twentieth of the width on each side, so a bitmap under 20 pixels wide gets
  // none.
  const int32_t n = Bitmap.Width() / 20;
  const uint32_t sr = (ShadowRGB >> 16) & 0xFF, sg = (ShadowRGB >> 8) & 0xFF, sb = ShadowRGB & 0xFF;
  if (n <= 0) return;
  // Darkest next to the seam, fading to almost nothing at the outer edge.
  std::vector<uint32_t> alpha(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // With n = 3 the angles are pi/8, pi/4 and 3pi/8, giving alphas 139, 106 and 57.
    const double angle = (i + 1) * std::numbers::pi / 2 / (n + 1);
    alpha[size_t(i)] = uint32_t(RoundHalfEven(150 * std::cos(angle)));
  }
  auto blend = [&](TColor32& p, uint32_t a) {
    const uint32_t na = 255 - a;
    auto mix = [&](uint32_t s, uint32_t d) {
      const uint32_t v = s * a + d * na + 128;
      // Adding 128 first turns the shift pair into rounding rather than truncation.
      return (v + (v >> 8)) >> 8;  // round(v / 255)
    };
    // Only the colour channels are blended; alpha is kept.
    p = (p & 0xFF000000u) | mix(sr, (p >> 16) & 0xFF) << 16 | mix(sg, (p >> 8) & 0xFF) << 8 |
        mix(sb, p & 0xFF);
  };
  // Row by row, so each row's shadow columns are touched while they are in the cache.
  const int32_t w = Bitmap.Width();
  // Each side is shaded only down to its own height, and no row beyond the bitmap is touched.
  const int32_t rows = std::min(std::max(LeftHeight, RightHeight), Bitmap.Height());
  for (int32_t y = 0; y < rows; ++y) {
    TColor32* line = Bitmap.ScanLine(y);
    for (int32_t i = 0; i < n; ++i) {
      // Left columns run from X - 1 down to X - n, right columns from X to X + n - 1; columns
      // outside the bitmap are skipped.
      const int32_t left = X - i - 1, right = X + i;
      if (y < LeftHeight && left >= 0 && left < w) blend(line[left], alpha[size_t(i)]);
      if (y < RightHeight && right >= 0 && right < w) blend(line[right], alpha[size_t(i)]);
    }
  }
  Bitmap.Changed();
}

}  // namespace brivell
