#pragma once
// Fit and zoom geometry: the display scale of a spread from the eight fit rules, fit to
// screen and the zoom factor, and the zoom steps.
//
// A TFitGeometry is a plain value: the user-interface thread owns the live one; the page
// pipeline hands copies to its workers (PagePipeline.h), so no field is shared across threads.

#include <cstdint>

#include "base/Rounding.h"
#include "brivellutils/Bitmap32.h"
#include "brivellutils/ImageDecode.h"
#include "sources/PageEnums.h"

namespace brivell {

// Bit numbers of the fit rules: portrait/landscape, under/over, height/width.
enum class TFitOption : uint8_t { foPUH = 0, foPUW, foPOH, foPOW, foLUH, foLUW, foLOH, foLOW };

// A set of fit rules, bit n for rule n (the option "fit" stores this byte).
struct TFitOptions {
  uint8_t Bits = 0;
  bool Contains(TFitOption o) const { return (Bits >> unsigned(o)) & 1u; }
  void Include(TFitOption o) { Bits = uint8_t(Bits | (1u << unsigned(o))); }
  void Exclude(TFitOption o) { Bits = uint8_t(Bits & ~(1u << unsigned(o))); }
  bool operator==(const TFitOptions&) const = default;
};

// {foPOW, foLOH}: shrink portrait pages to the view's width, landscape ones to its height.
inline constexpr TFitOptions kDefaultFitOptions{0x48};
inline constexpr TFitOptions kAllFitOptions{0xFF};

// The page turns no narrower than a thumbnail cell when zooming out.
inline constexpr int32_t kMinZoomWidth = 213;
inline constexpr float kMaxZoomStep = 10.0f;

struct TFitGeometry {
  // The visible image area of the page view, in pixels (scroll bars excluded).
  int32_t ImgDispWidth = 0;
  int32_t ImgDispHeight = 0;
  TFitOptions FFitOptions = kDefaultFitOptions;
  bool FFitAll = false;  // fit to screen: all eight rules, zoom ignored
  float FZoom = 1.0f;
  int32_t FZoomWidth = 0;  // displayed width the zoom animation moves towards

  // The display scale for an image of Width x Height; with HalfWidth the display width is
  // halved first (integer division). Never divides by zero: an empty image gets 1.
  double FitScale(int32_t Width, int32_t Height, bool HalfWidth) const;
  double BitmapScale(const TBitmap32& Bitmap) const {
    return FitScale(Bitmap.Width(), Bitmap.Height(), false);
  }

  // FZoomWidth = round(BitmapScale(Current) x Current's width), halves to even.
  void ComputeZoomWidth(const TBitmap32& Current);

  // The zoom steps. Each returns true when it changed the zoom, false when it did nothing;
  // on true the caller drops every display-size frame and starts the zoom animation.
  // Zoom in: nothing at 10 or more; otherwise x1.15 stored as a float.
  bool ZoomIn(const TBitmap32& Current);
  // Zoom out: x(1/1.15) as a float, taken back when the page would be 213 pixels wide or less.
  bool ZoomOut(const TBitmap32& Current);
  // A pinch: nothing at 10 or more (or for a value that is not a finite number); taken back
  // like zoom out.
  bool SetZoom(float Value, const TBitmap32& Current);
  // The fixed zooms (tag / 100).
  void SetFixedZoom(int32_t Tag, const TBitmap32& Current);
};

// The rule a toolbar fit command (acFitA ... acFitD, Tag 0-3: under height, under width, over
// width, over height) toggles: the portrait rule when Current is narrower than tall, else the
// landscape one.
TFitOption ToolbarFitOption(int32_t Tag, const TBitmap32& Current);

// The size a page rendered on demand is asked for: emThumb fits it into a 213 x 300 cell,
// emScale enlarges it by its fit scale (display width halved in double-page mode) when that
// is above 1; otherwise, and for an empty size, the natural size.
TImageSize ExtractSize(TExtractMode Mode, int32_t Width, int32_t Height,
                       const TFitGeometry& Geometry, bool DoublePage);

}  // namespace brivell
