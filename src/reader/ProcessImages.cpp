/*
 * Decodes a spread's pages into full-resolution bitmaps: one page gives all its frames, two pages
 * give one joined bitmap. Joining takes each page's first frame, enlarges the shorter one to the
 * taller's height and copies the rows side by side with alpha forced opaque. Levels and the seam
 * shadow come after. Any exception on the two-page path turns Target into a copy of the error
 * image, which is built once.
 */
#include "reader/ProcessImages.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "brivellutils/Errors.h"
#include "brivellutils/PixelOps.h"
#include "reader/FitScale.h"

namespace brivell {

namespace {

TBitmap32 MakeErrorImage() {
  // A 32 x 32 red disc with a white cross, on transparent black.
  constexpr int32_t n = 32;
  TBitmap32 b(n, n);
  b.Clear(0);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      // Pixels outside a circle of radius 15 around the bitmap centre stay transparent.
      if (dx * dx + dy * dy > (n / 2.0 - 1) * (n / 2.0 - 1)) continue;
      // Points where |dx| and |dy| differ by less than 2.2 lie near both diagonals; limiting |dx|
      // to under 8.5 gives a short X.
      const bool cross = std::abs(std::abs(dx) - std::abs(dy)) < 2.2 && std::abs(dx) < 8.5;
      b.SetPixel(x, y, cross ? 0xFFFFFFFFu : 0xFFD02020u);
    }
  return b;
}

// Enlarges Small to Height rows, keeping its aspect, with the user's resampler.
void EnlargeToHeight(TBitmap32& Small, int32_t Height, const TResamplerChoice& Choice) {
  // The product in 64 bits: two tall pages must not overflow.
  const int64_t product = int64_t(Height) * int64_t(Small.Width());
  // Keeps the aspect: a 300 x 400 page enlarged to 800 rows gets 800 * 300 / 400 = 600 columns.
  const int32_t width = RoundHalfEven(double(product) / double(Small.Height()));
  TBitmap32 big(width, Height);
  ApplyResampler(Small, Choice);
  Small.DrawTo(big, big.BoundsRect());
  Small = std::move(big);
}

}  // namespace

const TBitmap32& ErrorImage() {
  static const TBitmap32 image = MakeErrorImage();
  return image;
}

void ProcessImages(TImageArchive& Page, TBitmap32Frames& Frames, const TProcessOptions& Options) {
  Page.SaveToBitmap32(Frames, TExtractMode::emScale);
  if (Options.FAutoColors)
    for (size_t i = 0; i < Frames.Count(); ++i) ApplyAutoLevels(Frames[i], false);
}

void ProcessImages(TImageArchive& Page, TBitmap32& Target, TImageArchive* Partner,
                   const TProcessOptions& Options) {
  if (!Partner) {
    // Decode errors here are not caught and go to the caller.
    Page.SaveToBitmap32Frame(Target, TExtractMode::emScale);
    if (Options.FAutoColors) ApplyAutoLevels(Target, false);
    return;
  }
  try {
    TBitmap32 a, b;
    Page.SaveToBitmap32Frame(a, TExtractMode::emScale);
    Partner->SaveToBitmap32Frame(b, TExtractMode::emScale);
    // This keeps a zero height away from the division in EnlargeToHeight; the throw leads to the
    // error image.
    if (a.Empty() || b.Empty()) throw EInvalidGraphic("Invalid stream format");
    if (a.Height() < b.Height())
      EnlargeToHeight(a, b.Height(), Options.FResampler);
    else if (b.Height() < a.Height())
      EnlargeToHeight(b, a.Height(), Options.FResampler);

    // Both heights are now equal: joining 600 x 800 and 500 x 800 gives 1100 x 800.
    const int32_t w = a.Width() + b.Width(), h = a.Height();
    // Each row is filled completely by the two copies below.
    Target.SetSizeForOverwrite(w, h);
    for (int32_t y = 0; y < h; ++y) {
      TColor32* row = Target.ScanLine(y);
      std::memcpy(row, a.ScanLine(y), size_t(a.Width()) * 4);
      std::memcpy(row + a.Width(), b.ScanLine(y), size_t(b.Width()) * 4);
      for (int32_t x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    Target.Changed();
    if (Options.FAutoColors) ApplyAutoLevels(Target, false);
    if (Options.FShadow)
      DrawSeamShadow(Target, a.Width(), a.Height(), b.Height(), Color32Of(Options.FShadowColor, 0));
  } catch (const std::exception&) {
    // A failed two-page spread shows the error image and reading goes on.
    Target = ErrorImage();
  }
}

}  // namespace brivell
