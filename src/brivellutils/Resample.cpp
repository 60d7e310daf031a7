#include "brivellutils/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// BRIVELL_SCALAR_RESAMPLE keeps the portable loops only, so that they are built and tested
// on x86-64 as well.
#if defined(__SSE2__) && !defined(BRIVELL_SCALAR_RESAMPLE)
#define BRIVELL_RESAMPLE_SSE2 1
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace brivell {

namespace {

constexpr double kPi = std::numbers::pi;

double Sinc(double X) {
  if (X == 0) return 1;
  const double px = kPi * X;
  return std::sin(px) / px;
}

// Weights are fixed point with this many fraction bits.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// For each destination pixel of one axis: the first source index and the weights of the
// source pixels from there on (Count of them, at Stride per destination pixel).
struct TContributions {
  std::vector<int32_t> Start;
  std::vector<int32_t> Count;
  std::vector<int32_t> Weights;
  int32_t Stride = 0;
  int32_t Min = 0;  // lowest source index used
  int32_t Max = 0;  // highest source index used
};

// Contributions of a source axis of SrcLen pixels to destination pixels [From, To) of a
// destination axis of DstLen pixels.
TContributions Contributions(const TCustomKernel& Kernel, int32_t SrcLen, int32_t DstLen,
                             int32_t From, int32_t To) {
  TContributions c;
  const double scale = double(SrcLen) / double(DstLen);
  const double stretch = std::max(scale, 1.0);  // widen the kernel when reducing
  const double support = Kernel.Width() * stretch;
  // Every window spans at most this many source pixels (then clamped to the source).
  c.Stride = std::max<int32_t>(1, std::min<int32_t>(SrcLen, int32_t(std::ceil(support * 2)) + 2));
  const int32_t n = To - From;
  c.Start.resize(size_t(n));
  c.Count.resize(size_t(n));
  c.Weights.assign(size_t(n) * size_t(c.Stride), 0);
  c.Min = SrcLen;
  c.Max = -1;
  std::vector<double> w(size_t(c.Stride));
  for (int32_t i = 0; i < n; ++i) {
    const double center = (double(From + i) + 0.5) * scale - 0.5;
    int64_t lo = int64_t(std::ceil(center - support));
    int64_t hi = int64_t(std::floor(center + support));
    // Samples beyond the edges repeat the edge pixel: fold their weight onto it.
    const int32_t first = int32_t(std::clamp<int64_t>(lo, 0, SrcLen - 1));
    const int32_t last = int32_t(std::clamp<int64_t>(hi, 0, SrcLen - 1));
    int32_t count = last - first + 1;
    if (count > c.Stride) count = c.Stride;  // cannot happen by construction; stay in bounds
    std::fill(w.begin(), w.end(), 0.0);
    double sum = 0;
    for (int64_t j = lo; j <= hi; ++j) {
      const double v = Kernel.Filter((double(j) - center) / stretch);
      if (v == 0) continue;
      const int32_t k = int32_t(std::clamp<int64_t>(j, first, first + count - 1)) - first;
      w[size_t(k)] += v;
      sum += v;
    }
    if (sum == 0) {
      // The kernel misses every sample (a narrow box between pixels): take the nearest.
      const int32_t k =
          int32_t(std::clamp<int64_t>(std::llround(center), first, first + count - 1)) - first;
      w[size_t(k)] = 1;
      sum = 1;
    }
    int32_t* out = &c.Weights[size_t(i) * size_t(c.Stride)];
    int32_t total = 0, biggest = 0;
    for (int32_t k = 0; k < count; ++k) {
      out[k] = int32_t(std::lround(w[size_t(k)] / sum * kWeightOne));
      total += out[k];
      if (std::abs(out[k]) > std::abs(out[biggest])) biggest = k;
    }
    out[biggest] += kWeightOne - total;  // exact unit sum: a constant stays constant
    // Drop zero weights at both ends so the loops skip them.
    int32_t a = 0, b = count;
    while (a < b - 1 && out[a] == 0) ++a;
    while (b - 1 > a && out[b - 1] == 0) --b;
    if (a > 0) std::memmove(out, out + a, size_t(b - a) * sizeof(int32_t));
    std::fill(out + (b - a), out + c.Stride, 0);
    c.Start[size_t(i)] = first + a;
    c.Count[size_t(i)] = b - a;
    c.Min = std::min(c.Min, first + a);
    c.Max = std::max(c.Max, first + b - 1);
  }
  return c;
}

inline uint8_t ClampByte(int32_t Acc) {
  const int32_t v = (Acc + (kWeightOne >> 1)) >> kWeightBits;
  return uint8_t(std::clamp(v, 0, 255));
}

std::atomic<double> GLanczosQuality{1.0};

}  // namespace

double TBoxKernel::Filter(double X) const {
  return (X >= -0.5 && X < 0.5) ? 1.0 : 0.0;
}

double TLinearKernel::Filter(double X) const {
  X = std::abs(X);
  return X < 1 ? 1 - X : 0;
}

double TCosineKernel::Filter(double X) const {
  X = std::abs(X);
  return X < 1 ? (1 + std::cos(kPi * X)) / 2 : 0;
}

double TSplineKernel::Filter(double X) const {
  X = std::abs(X);
  if (X < 1) return 2.0 / 3.0 - X * X + X * X * X / 2;
  if (X < 2) {
    const double t = 2 - X;
    return t * t * t / 6;
  }
  return 0;
}

double TCubicKernel::Filter(double X) const {
  constexpr double a = -0.5;
  X = std::abs(X);
  if (X < 1) return (a + 2) * X * X * X - (a + 3) * X * X + 1;
  if (X < 2) return a * X * X * X - 5 * a * X * X + 8 * a * X - 4 * a;
  return 0;
}

double TMitchellKernel::Filter(double X) const {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  X = std::abs(X);
  const double x2 = X * X, x3 = x2 * X;
  if (X < 1) return ((12 - 9 * B - 6 * C) * x3 + (-18 + 12 * B + 6 * C) * x2 + (6 - 2 * B)) / 6;
  if (X < 2)
    return ((-B - 6 * C) * x3 + (6 * B + 30 * C) * x2 + (-12 * B - 48 * C) * X + (8 * B + 24 * C)) /
           6;
  return 0;
}

double TLanczosKernel::Filter(double X) const {
  X = std::abs(X);
  return X < 3 ? Sinc(X) * Sinc(X / 3) : 0;
}

double TGaussianKernel::Filter(double X) const {
  X = std::abs(X);
  return X < 2 ? std::exp(-2 * X * X) : 0;
}

double TWindowedSincKernel::Filter(double X) const {
  X = std::abs(X);
  const double w = Width();
  return X < w ? Sinc(X) * Window(X / w) : 0;
}

double TBlackmanKernel::Window(double T) const {
  return 0.42 + 0.5 * std::cos(kPi * T) + 0.08 * std::cos(2 * kPi * T);
}

double THannKernel::Window(double T) const {
  return 0.5 + 0.5 * std::cos(kPi * T);
}

double THammingKernel::Window(double T) const {
  return 0.54 + 0.46 * std::cos(kPi * T);
}

double TSinshKernel::Window(double T) const {
  constexpr double a = 3;
  return std::sinh(a * std::sqrt(std::max(0.0, 1 - T * T))) / std::sinh(a);
}

double THermiteKernel::Filter(double X) const {
  X = std::abs(X);
  return X < 1 ? (2 * X - 3) * X * X + 1 : 0;
}

TKernelResampler::TKernelResampler(std::shared_ptr<const TCustomKernel> Kernel)
    : FKernel(std::move(Kernel)) {
  if (!FKernel) FKernel = std::make_shared<TBoxKernel>();
}

void TKernelResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip,
                                const TBitmap32& Src, const TRect& SrcRect) const {
  const int32_t sw = SrcRect.Width(), sh = SrcRect.Height();
  const int32_t dw = DstRect.Width(), dh = DstRect.Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || DstClip.Empty()) return;
  const TContributions hc =
      Contributions(*FKernel, sw, dw, DstClip.Left - DstRect.Left, DstClip.Right - DstRect.Left);
  const TContributions vc =
      Contributions(*FKernel, sh, dh, DstClip.Top - DstRect.Top, DstClip.Bottom - DstRect.Top);

  // Rows are filtered vertically first (whole rows at once), then each destination pixel is
  // filtered horizontally from that one intermediate row.
  const int32_t colMin = hc.Min, cols = hc.Max - hc.Min + 1;
  const size_t n = size_t(cols) * 4;
  std::vector<int32_t> acc(n);
  // Padding: the paired horizontal loop may read one pixel past a window (with weight 0).
  std::vector<uint8_t> mid(n + 16);
  std::vector<TColor32> out(size_t(DstClip.Width()));
  const bool opaque = Src.DrawMode == TDrawMode::dmOpaque;
  auto row = [&](int32_t r) {
    return reinterpret_cast<const uint8_t*>(Src.ScanLine(SrcRect.Top + r) + SrcRect.Left + colMin);
  };

#if defined(BRIVELL_RESAMPLE_SSE2)
  // Horizontal weights as 16-bit pairs (tap t and t + 1 in one 32-bit word) for pmaddwd.
  std::vector<int32_t> hpairs(size_t(DstClip.Width()) * size_t((hc.Stride + 1) / 2));
  const size_t hpStride = size_t((hc.Stride + 1) / 2);
  for (int32_t x = 0; x < DstClip.Width(); ++x) {
    const int32_t* hw = &hc.Weights[size_t(x) * size_t(hc.Stride)];
    const int32_t count = hc.Count[size_t(x)];
    for (int32_t t = 0; t < count; t += 2) {
      const int32_t w0 = hw[t], w1 = t + 1 < count ? hw[t + 1] : 0;
      hpairs[size_t(x) * hpStride + size_t(t / 2)] =
          int32_t((uint32_t(w0) & 0xFFFFu) | (uint32_t(w1) << 16));
    }
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kWeightOne >> 1);
#endif

  for (int32_t y = DstClip.Top; y < DstClip.Bottom; ++y) {
    const size_t vi = size_t(y - DstClip.Top);
    const int32_t* vw = &vc.Weights[vi * size_t(vc.Stride)];
    const int32_t vstart = vc.Start[vi], vcount = vc.Count[vi];
    std::fill(acc.begin(), acc.end(), 0);
    int32_t* a = acc.data();
    int32_t t = 0;
#if defined(BRIVELL_RESAMPLE_SSE2)
    // Two source rows per step: their bytes interleaved as 16-bit pairs, one pmaddwd per
    // four channels.
    for (; t + 1 < vcount; t += 2) {
      const uint8_t* s0 = row(vstart + t);
      const uint8_t* s1 = row(vstart + t + 1);
      const __m128i w =
          _mm_set1_epi32(int32_t((uint32_t(vw[t]) & 0xFFFFu) | (uint32_t(vw[t + 1]) << 16)));
      size_t k = 0;
      for (; k + 16 <= n; k += 16) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + k));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + k));
        const __m128i lo0 = _mm_unpacklo_epi8(p0, zero), lo1 = _mm_unpacklo_epi8(p1, zero);
        const __m128i hi0 = _mm_unpackhi_epi8(p0, zero), hi1 = _mm_unpackhi_epi8(p1, zero);
        __m128i* ak = reinterpret_cast<__m128i*>(a + k);
        _mm_storeu_si128(ak + 0, _mm_add_epi32(_mm_loadu_si128(ak + 0),
                                               _mm_madd_epi16(_mm_unpacklo_epi16(lo0, lo1), w)));
        _mm_storeu_si128(ak + 1, _mm_add_epi32(_mm_loadu_si128(ak + 1),
                                               _mm_madd_epi16(_mm_unpackhi_epi16(lo0, lo1), w)));
        _mm_storeu_si128(ak + 2, _mm_add_epi32(_mm_loadu_si128(ak + 2),
                                               _mm_madd_epi16(_mm_unpacklo_epi16(hi0, hi1), w)));
        _mm_storeu_si128(ak + 3, _mm_add_epi32(_mm_loadu_si128(ak + 3),
                                               _mm_madd_epi16(_mm_unpackhi_epi16(hi0, hi1), w)));
      }
      for (; k < n; ++k) a[k] += vw[t] * int32_t(s0[k]) + vw[t + 1] * int32_t(s1[k]);
    }
#endif
    for (; t < vcount; ++t) {
      const int32_t wt = vw[t];
      const uint8_t* s0 = row(vstart + t);
      for (size_t k = 0; k < n; ++k) a[k] += wt * int32_t(s0[k]);
    }
    for (size_t k = 0; k < n; ++k) mid[k] = ClampByte(a[k]);

    for (int32_t x = 0; x < DstClip.Width(); ++x) {
      const uint8_t* p = mid.data() + size_t(hc.Start[size_t(x)] - colMin) * 4;
      const int32_t count = hc.Count[size_t(x)];
#if defined(BRIVELL_RESAMPLE_SSE2)
      const int32_t* hp = &hpairs[size_t(x) * hpStride];
      __m128i sum = zero;
      for (int32_t tt = 0; tt < count; tt += 2, p += 8) {
        // Two pixels b0 g0 r0 a0 b1 g1 r1 a1 regrouped as b0 b1 g0 g1 r0 r1 a0 a1.
        const __m128i px =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i pairs = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs, _mm_set1_epi32(hp[tt / 2])));
      }
      sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kWeightBits);
      const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
      out[size_t(x)] = TColor32(_mm_cvtsi128_si32(packed));
#else
      const int32_t* hw = &hc.Weights[size_t(x) * size_t(hc.Stride)];
      int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
      for (int32_t tt = 0; tt < count; ++tt, p += 4) {
        const int32_t wt = hw[tt];
        c0 += wt * p[0];
        c1 += wt * p[1];
        c2 += wt * p[2];
        c3 += wt * p[3];
      }
      uint8_t px[4] = {ClampByte(c0), ClampByte(c1), ClampByte(c2), ClampByte(c3)};
      std::memcpy(&out[size_t(x)], px, 4);
#endif
    }
    TColor32* d = Dst.ScanLine(y) + DstClip.Left;
    if (opaque) {
      std::memcpy(d, out.data(), out.size() * 4);
    } else {
      for (size_t x = 0; x < out.size(); ++x)
        CombinePixel(out[x], d[x], Src.DrawMode, Src.OuterColor);
    }
  }
}

double LanczosQuality() {
  return GLanczosQuality.load(std::memory_order_relaxed);
}

void SetLanczosQuality(double Quality) {
  GLanczosQuality.store(Quality, std::memory_order_relaxed);
}

void TFFLanczosResampler::PrepareParams(std::array<double, 2>& Params) const {
  Params[0] = LanczosQuality();
}

void TFFCustomResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip,
                                  const TBitmap32& Src, const TRect& SrcRect) const {
  (void)DstClip;
  if (SrcRect != Src.BoundsRect() || DstRect != Dst.BoundsRect()) return;
  const int32_t sw = Src.Width(), sh = Src.Height(), dw = Dst.Width(), dh = Dst.Height();
  if (dw <= 16 || dh <= 16 || sw <= 0 || sh <= 0) return;

  std::array<double, 2> params = FParams;
  PrepareParams(params);
  // Both sides use the same packed four-channel layout, so the channel order is kept as is.
  // One scaler per thread, kept while the sizes, flags and parameters stay the same: pages
  // of a book mostly share one size pair, and building the filters costs more than small
  // scales themselves. sws_getCachedContext frees and replaces it when anything differs.
  struct TCachedContext {
    SwsContext* p = nullptr;
    ~TCachedContext() { sws_freeContext(p); }
  };
  thread_local TCachedContext cached;
  cached.p = sws_getCachedContext(cached.p, sw, sh, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_BGRA,
                                  GetScaleFlags(), nullptr, nullptr, params.data());
  SwsContext* ctx = cached.p;
  if (!ctx) return;

  // libswscale reads source rows in 16-pixel blocks: give it rows padded to that.
  const size_t stridePixels = (size_t(sw) + 15) / 16 * 16;
  const size_t stride = stridePixels * 4;
  std::vector<uint8_t> buffer(stride * size_t(sh) + 16);
  for (int32_t y = 0; y < sh; ++y)
    std::memcpy(buffer.data() + size_t(y) * stride, Src.ScanLine(y), size_t(sw) * 4);

  const uint8_t* srcPlanes[4] = {buffer.data(), nullptr, nullptr, nullptr};
  const int srcStrides[4] = {int(stride), 0, 0, 0};
  uint8_t* dstPlanes[4] = {reinterpret_cast<uint8_t*>(Dst.Bits()), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {dw * 4, 0, 0, 0};
  sws_scale(ctx, srcPlanes, srcStrides, 0, sh, dstPlanes, dstStrides);
}

bool LoadSwscale() {
  // The destination rows are the bitmap's own, which need not be 16-byte aligned; libswscale
  // would warn about that on every context.
  av_log_set_level(AV_LOG_ERROR);
  return swscale_version() > 0;
}

}  // namespace brivell
