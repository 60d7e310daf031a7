#pragma once
// TSpreadDisplay: puts the current spread on the page view. UpdateDisplay turns the spread's
// prepared frame into the view's display bitmap at display scale and picks the background;
// AdvanceAnimation swaps in the next frame of an animated page; ShowPageInfo sets the
// caption and draws the page number over the page. User-interface thread only.

#include <string>

#include "brivellutils/Bitmap32.h"

namespace brivell {

class TMainForm;

// The on-screen text and the caption of a spread (numbers count across all open books).
struct TPageInfoText {
  std::string Text;
  std::string Caption;
};

class TSpreadDisplay {
 public:
  explicit TSpreadDisplay(TMainForm& Form);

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

  TPageInfoText PageInfo() const;
  // The permanent empty bitmap shown when there is no current page.
  const TBitmap32& NullImage() const { return FNULLImage; }

 private:
  TMainForm& F;
  TBitmap32 FNULLImage;
};

}  // namespace brivell
