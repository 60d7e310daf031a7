#pragma once
// Whole-bitmap pixel operations: automatic levels and the colour map it applies, the
// dominant border colour, and the seam shadow of a two-page spread.
// None keeps state; any thread may run them at once on different bitmaps.

#include <array>
#include <cstdint>

#include "brivellutils/Bitmap32.h"

namespace brivell {

// Entry j is the new value of a colour channel whose old value is j.
using TColorMap = std::array<uint8_t, 256>;

// The black point K and white point W that automatic levels finds for a bitmap, and
// whether it would change the bitmap at all.
struct TAutoLevels {
  int BlackPoint = 0;
  int WhitePoint = 255;
  bool Changes = false;
};

// Finds the levels from the luminance histogram of every pixel that is not exactly
// opaque black. A bitmap whose smoothed histogram is flat (for example one made only of
// opaque black) has no levels to find: Changes is false.
TAutoLevels FindAutoLevels(const TBitmap32& Bitmap);

// The linear stretch that maps BlackPoint to 0 and WhitePoint to 255.
TColorMap LevelsColorMap(int BlackPoint, int WhitePoint);

// Stretches the bitmap's contrast in place. With KeepAlpha false every corrected pixel
// becomes opaque. An empty or flat bitmap is left unchanged.
void ApplyAutoLevels(TBitmap32& Bitmap, bool KeepAlpha);

// Destination becomes Source with red, green and blue mapped through Map; alpha stays with
// KeepAlpha, else becomes 0xFF. Destination may be Source. Raises EBrivellError
// "The source is nil" / "Destination is nil" for missing bitmaps.
void ApplyColorMap(TBitmap32* Destination, const TBitmap32* Source, const TColorMap& Map,
                   bool KeepAlpha);

// The most frequent pixel value on the border (top and bottom rows first, then the sides);
// among equally frequent colours the one that first reached that count wins.
// The bitmap must have pixels.
TColor32 DominantBorderColor(const TBitmap32& Bitmap);

// Blends a shadow fading away from column X over Width div 20 columns on each side of the
// seam: rows [0, LeftHeight) left of it, rows [0, RightHeight) right of it. ShadowRGB is
// 0x00RRGGBB. Pixels keep their alpha. Columns and rows outside the bitmap are skipped.
void DrawSeamShadow(TBitmap32& Bitmap, int32_t X, int32_t LeftHeight, int32_t RightHeight,
                    TColor32 ShadowRGB);

}  // namespace brivell
