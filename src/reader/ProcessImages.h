#pragma once
// Page processing: decoding a spread's pages into its full-resolution frames, joining two
// pages side by side, automatic levels and the seam shadow.
//
// Runs on any thread; the caller owns the target bitmaps and holds the spread's lock. Page
// entries are only read (decoded).

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Frames.h"
#include "reader/ResamplerChoice.h"
#include "sources/ImageArchive.h"

namespace brivell {

// What processing asks for besides the pages; a copy is taken for each preparation.
struct TProcessOptions {
  bool FAutoColors = false;     // "autocolor"
  bool FShadow = true;          // "shadow2pages"
  TColor FShadowColor{};        // "shadowcolor", 0x00BBGGRR as the option stores it
  TResamplerChoice FResampler;  // the user's scaling method (enlarging the shorter page)
};

// One-page spread: every frame of the page (rotation applied), with automatic levels on each
// when asked. Decoding errors go to the caller; Frames then holds what was decoded so far.
void ProcessImages(TImageArchive& Page, TBitmap32Frames& Frames, const TProcessOptions& Options);

// Two-page spread: Page on the left, Partner on the right, first frames only, the shorter
// enlarged to the taller one's height, alpha made opaque, then automatic levels and the seam
// shadow. Any failure makes Target a copy of the error image and goes no further. Without a
// partner, Page alone is decoded into Target (errors go to the caller).
void ProcessImages(TImageArchive& Page, TBitmap32& Target, TImageArchive* Partner,
                   const TProcessOptions& Options);

// The small picture shown in place of a two-page spread that cannot be prepared.
const TBitmap32& ErrorImage();

}  // namespace brivell
