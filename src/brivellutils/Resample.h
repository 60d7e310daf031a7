#pragma once
// Quality resamplers: the separable kernel resampler with its thirteen classic kernels,
// and the two resamplers that hand the whole scaling to libswscale ("Linear" and
// "Lanczos (better quality)").
//
// Every resampler here keeps no per-call state: one object may serve bitmaps on several
// threads at once. Kernels are immutable once built.

#include <array>
#include <atomic>
#include <memory>

#include "brivellutils/Bitmap32.h"

namespace brivell {

// A reconstruction filter: Filter(x) is the weight of a source sample x pixels away from the
// sampling point (at scale 1); it is 0 for |x| >= Width().
class TCustomKernel {
 public:
  virtual ~TCustomKernel() = default;
  virtual double Filter(double X) const = 0;
  virtual double Width() const = 0;
};

// Box: 1 on [-0.5, 0.5).
class TBoxKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 0.5; }
};

// Tent (triangle) of radius 1.
class TLinearKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 1; }
};

// Raised cosine of radius 1: (1 + cos(pi x)) / 2.
class TCosineKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 1; }
};

// Cubic B-spline (smoothing, never negative), radius 2.
class TSplineKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 2; }
};

// Keys cubic convolution with a = -0.5 (Catmull-Rom), radius 2.
class TCubicKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 2; }
};

// Mitchell-Netravali cubic with B = C = 1/3, radius 2.
class TMitchellKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 2; }
};

// Lanczos: sinc(x) sinc(x / 3), radius 3.
class TLanczosKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 3; }
};

// Gaussian exp(-2 x^2) (sigma 0.5), cut at radius 2 where it is below 0.0004.
class TGaussianKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 2; }
};

// sinc(x) under a window of radius 3: Blackman, Hann, Hamming, or the hyperbolic-sine
// window sinh(a sqrt(1 - (x/3)^2)) / sinh(a) with a = 3 ("sinsh").
class TWindowedSincKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 3; }

 protected:
  // The window's value at |x| / Width() = T, T in [0, 1).
  virtual double Window(double T) const = 0;
};

class TBlackmanKernel : public TWindowedSincKernel {
 protected:
  double Window(double T) const override;
};

class THannKernel : public TWindowedSincKernel {
 protected:
  double Window(double T) const override;
};

class THammingKernel : public TWindowedSincKernel {
 protected:
  double Window(double T) const override;
};

class TSinshKernel : public TWindowedSincKernel {
 protected:
  double Window(double T) const override;
};

// Hermite: the smooth step 2|x|^3 - 3x^2 + 1, radius 1.
class THermiteKernel : public TCustomKernel {
 public:
  double Filter(double X) const override;
  double Width() const override { return 1; }
};

// Separable convolution with a kernel that is stretched by the reduction factor when
// shrinking (so every source pixel contributes) and used as it is when enlarging. Samples
// beyond the source rectangle repeat its edge pixels. Weights are 14-bit fixed point that
// sum to exactly 1, so a constant image stays constant. Channels are filtered independently
// (straight alpha).
class TKernelResampler : public IResampler {
 public:
  explicit TKernelResampler(std::shared_ptr<const TCustomKernel> Kernel);
  const std::shared_ptr<const TCustomKernel>& Kernel() const { return FKernel; }
  void Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip, const TBitmap32& Src,
                const TRect& SrcRect) const override;

 private:
  std::shared_ptr<const TCustomKernel> FKernel;
};

// Number of Lanczos lobes the libswscale Lanczos resampler asks for. Process-wide; 1.0 at
// start-up, then the option "lanczosquality". Any thread may read it; the user-interface
// thread sets it.
double LanczosQuality();
void SetLanczosQuality(double Quality);

// libswscale's marker for "use your default value" in a scaler parameter.
inline constexpr double kSwsParamDefault = 123456.0;

// Scales the whole source into the whole destination with libswscale, in one call. A part of
// either bitmap, or a destination of 16 pixels or less in either direction, leaves the
// destination untouched. The pixels are written as they are (no draw mode).
class TFFCustomResampler : public IResampler {
 public:
  TFFCustomResampler() : FParams{kSwsParamDefault, kSwsParamDefault} {}
  void Resample(TBitmap32& Dst, const TRect& DstRect, const TRect& DstClip, const TBitmap32& Src,
                const TRect& SrcRect) const override;

  // The libswscale algorithm flags.
  virtual int GetScaleFlags() const = 0;
  // Adjusts the scaler parameters for one scaling. Works on a copy of FParams so that a
  // resampler shared between threads never changes.
  virtual void PrepareParams(std::array<double, 2>& Params) const { (void)Params; }

  const std::array<double, 2>& Params() const { return FParams; }

 protected:
  std::array<double, 2> FParams;
};

// libswscale bilinear ("Linear").
class TFFLinearResampler : public TFFCustomResampler {
 public:
  int GetScaleFlags() const override { return 2; }
};

// libswscale Lanczos ("Lanczos (better quality)"), with LanczosQuality() lobes.
class TFFLanczosResampler : public TFFCustomResampler {
 public:
  int GetScaleFlags() const override { return 0x200; }
  void PrepareParams(std::array<double, 2>& Params) const override;
};

// Readies libswscale (linked, so always present) and keeps its warnings about buffer
// alignment off standard error; true when usable. Call once at start-up.
bool LoadSwscale();

}  // namespace brivell
