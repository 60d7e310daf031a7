#pragma once
// What the page view shows for the current spread, decided by the engine: the display
// bitmap at display size, the background colour, the page-number text and the caption. The
// window only wraps it into its toolkit; brivell-cli render writes the same bitmap to a file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Color.h"
#include "brivellutils/Bitmap32.h"

namespace brivell {

// The on-screen page numbers ("3/10", "3,4/10", Japanese "4,3/10") and the window caption
// (the path, or "[path + path]" in screen order) of a spread; numbers count across all open
// books.
struct TPageInfoText {
  std::string Text;
  std::string Caption;
};

// How the view's background is chosen.
struct TDisplayOptions {
  bool AutoBackground = false;  // the dominant border colour of the spread's first frame
  TColor BackColor{};           // else this ("backcolor")
};

struct TDisplayFrame {
  // The display bitmap, opaque, shown at scale 1. Either the spread's ready display-size
  // frame, shared with the spread (the view shows it without a copy and the spread may drop
  // it meanwhile), or a bitmap made for this frame (Own). Both empty without a current page.
  // Composing into a frame whose Own already has the size needed reuses its memory (the view
  // hands its previous bitmap in, so a page turn allocates nothing).
  std::shared_ptr<const TBitmap32> Shared;
  TBitmap32 Own;
  TColor Background{};
  TPageInfoText Info;
  // The display scale of the spread's processed frame (fit rules and zoom).
  double Scale = 1;

  const TBitmap32& Bitmap() const { return Shared ? *Shared : Own; }
};

// The prepared frames of a spread as composing reads them (under the spread's lock).
struct TSpreadFrames {
  const TBitmap32* Current = nullptr;        // current processed frame; nullptr when unprepared
  const TBitmap32* First = nullptr;          // first processed frame
  std::shared_ptr<const TBitmap32> Resized;  // current display-size frame, when made
};

// Sets Frame's bitmap and background from a spread shown at Scale: a copy of the frame at
// scale 1, the display-size frame when it is ready, else the fast stretch while the user
// waits (draft when reducing or enlarging a little, point sampling from twice the size on).
void ComposeDisplayBitmap(TDisplayFrame& Frame, const TSpreadFrames& Frames, double Scale,
                          const TDisplayOptions& Options);

// The page text and caption of a spread showing Img1 (and Img2 >= 0) of PageCount pages.
TPageInfoText SpreadInfoText(int32_t Img1, int32_t Img2, int32_t PageCount, bool Japanese,
                             const std::function<std::string(int32_t)>& PathOf);

}  // namespace brivell
