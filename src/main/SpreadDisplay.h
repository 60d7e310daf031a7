#pragma once
// TSpreadDisplay: puts the current spread on the page view. UpdateDisplay shows the engine's
// display frame (bitmap at display scale, background); AdvanceAnimation swaps in the next frame of
// an animated page; ShowPageInfo sets the caption and draws the page number over the page.
// User-interface thread only.

#include <string>

#include "brivellutils/Bitmap32.h"
#include "main/FeatureHosts.h"
#include "reader/DisplayFrame.h"

namespace brivell {

class TSpreadDisplay {
 public:
  explicit TSpreadDisplay(IDisplayHost& Host);

  void UpdateDisplay(bool AfterPageChange);
  void BeginDisplayUpdate();
  void EndDisplayUpdate();
  void AdvanceAnimation();
  void ShowPageInfo();
  // Draws Text on the number layer (black box with alpha 0xAA, white text, 20 pixels wider
  // than the text) at the view's bottom-right corner and restarts the hide timer.
  void ShowNumberOverlay(const std::string& Text);
  // Places the number layer again after a resize.
  void PlaceNumberOverlay();
  // Hides the number layer (the page-number timer, unless a book is loading).
  void TimerPageNumFired();

  // The permanent empty bitmap (a spread with no processed frame).
  const TBitmap32& NullImage() const { return FNULLImage; }

 private:
  IDisplayHost& F;
  TBitmap32 FNULLImage;
  // Open BeginDisplayUpdate calls; the last EndDisplayUpdate draws the spread again.
  int FDisplayBitmapCount = 0;
};

}  // namespace brivell
