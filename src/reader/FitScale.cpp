/*
 * Computes the display scale of a page from the view size, the enabled fit rules and the zoom
 * factor. It also steps that zoom factor. Every zoom setter ends in ComputeZoomWidth, so the
 * animation target follows the new FZoom. ExtractSize reuses FitScale to size pages rendered on
 * demand.
 */
#include "reader/FitScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivell {

double TFitGeometry::FitScale(int32_t Width, int32_t Height, bool HalfWidth) const {
  const int32_t dw = HalfWidth ? ImgDispWidth / 2 : ImgDispWidth;
  const int32_t dh = ImgDispHeight;
  const TFitOptions rules = FFitAll ? kAllFitOptions : FFitOptions;
  float d = 1.0f;
  if (Width != 0 && Height != 0) {
    // Both ratios are single precision: the scale must match the stored float exactly.
    const float f = float(double(dw) / double(Width));
    const float e = float(double(dh) / double(Height));
    const bool portrait = Width < Height;
    const TFitOption uw = portrait ? TFitOption::foPUW : TFitOption::foLUW;
    const TFitOption ow = portrait ? TFitOption::foPOW : TFitOption::foLOW;
    const TFitOption uh = portrait ? TFitOption::foPUH : TFitOption::foLUH;
    const TFitOption oh = portrait ? TFitOption::foPOH : TFitOption::foLOH;
    // A dimension fits when its under rule is on and the image is no larger, or its over rule is
    // on and the image is no smaller. Example: a 1000 x 1500 portrait page in a 1000 x 800 view
    // under the default rules gives widthFits (foPOW, 1000 >= 1000) and no heightFits, so d = f =
    // 1.0.
    const bool widthFits =
        (rules.Contains(uw) && Width <= dw) || (rules.Contains(ow) && Width >= dw);
    const bool heightFits =
        (rules.Contains(uh) && Height <= dh) || (rules.Contains(oh) && Height >= dh);
    // When both dimensions fit, the smaller ratio keeps the whole image inside; with all rules the
    // page above gets min(0.533, 1.0).
    if (widthFits && heightFits)
      d = e < f ? e : f;
    else if (widthFits)
      d = f;
    else if (heightFits)
      d = e;
  }
  // The zoom is ignored whenever the effective set is all eight rules, whether from FFitAll or
  // because FFitOptions holds them all.
  if (rules == kAllFitOptions) return d;
  return double(d) * double(FZoom);
}

void TFitGeometry::ComputeZoomWidth(const TBitmap32& Current) {
  FZoomWidth = RoundHalfEven(BitmapScale(Current) * double(Current.Width()));
}

bool TFitGeometry::ZoomIn(const TBitmap32& Current) {
  if (!(FZoom < kMaxZoomStep)) return false;
  FZoom = float(double(FZoom) * 1.15);
  ComputeZoomWidth(Current);
  return true;
}

bool TFitGeometry::ZoomOut(const TBitmap32& Current) {
  const float previous = FZoom;
  FZoom = float(double(FZoom) * 0.8695652173913043);
  ComputeZoomWidth(Current);
  if (FZoomWidth <= kMinZoomWidth) {
    FZoom = previous;
    ComputeZoomWidth(Current);
  }
  return true;
}

bool TFitGeometry::SetZoom(float Value, const TBitmap32& Current) {
  if (!std::isfinite(Value) || Value >= kMaxZoomStep) return false;
  const float previous = FZoom;
  FZoom = Value;
  ComputeZoomWidth(Current);
  if (FZoomWidth <= kMinZoomWidth) {
    FZoom = previous;
    ComputeZoomWidth(Current);
  }
  return true;
}

void TFitGeometry::SetFixedZoom(int32_t Tag, const TBitmap32& Current) {
  FZoom = float(double(Tag) / 100.0);
  ComputeZoomWidth(Current);
}

TFitOption ToolbarFitOption(int32_t Tag, const TBitmap32& Current) {
  const bool portrait = Current.Width() < Current.Height();
  switch (Tag) {
    case 0:
      return portrait ? TFitOption::foPUH : TFitOption::foLUH;
    case 1:
      return portrait ? TFitOption::foPUW : TFitOption::foLUW;
    case 2:
      return portrait ? TFitOption::foPOW : TFitOption::foLOW;
    default:
      return portrait ? TFitOption::foPOH : TFitOption::foLOH;
  }
}

TImageSize ExtractSize(TExtractMode Mode, int32_t Width, int32_t Height,
                       const TFitGeometry& Geometry, bool DoublePage) {
  if (Width <= 0 || Height <= 0) return {Width, Height};
  double s = 1;
  if (Mode == TExtractMode::emThumb) {
    // A 1000 x 1500 page gives min(0.213, 0.2) = 0.2, so it is rendered at 200 x 300.
    s = std::min(213.0 / Width, 300.0 / Height);
  } else if (Mode == TExtractMode::emScale) {
    s = Geometry.FitScale(Width, Height, DoublePage);
    // This test is negated so that a NaN scale also falls back to the natural size; a scale of 1
    // or below never shrinks the render.
    if (!(s > 1)) return {Width, Height};
  } else {
    return {Width, Height};
  }
  return {RoundHalfEven(Width * s), RoundHalfEven(Height * s)};
}

}  // namespace brivell
