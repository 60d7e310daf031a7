#pragma once
// The reader's own pointer shapes and the images of the overlay layers the pointer works with
// (the auto-scroll marker and the page-turn side tabs), drawn from simple shapes.

#include <QCursor>

#include "brivellutils/Bitmap32.h"

namespace brivell {

// Pointer numbers: the hands, the nine auto-scroll directions laid out like a numeric keypad
// (1 up-left ... 5 origin ... 9 down-right) and the small spot that replaces the hands.
enum class TPointerShape : int {
  crArrow = 0,
  crNone = -1,
  crHand3 = -21,  // over a side tab
  crHand1 = -23,  // over a page that can be dragged (open hand)
  crHand2 = -24,  // while dragging (closed hand)
  crWheel1 = -25,
  crWheel5 = -29,
  crWheel9 = -33,
  crSpot = -36
};

// The cursor for a pointer number; built once and kept.
const QCursor& PointerCursor(TPointerShape Shape);
// Auto-scroll direction Digit (1..9) to its pointer number.
TPointerShape WheelShape(int Digit);

// The built-in layer images, straight alpha: 0 the auto-scroll marker, 1 the left tab, 2 the
// right tab, 3 the right tab pressed, 4 the left tab pressed.
enum TLayerImage : int { liAutoScroll = 0, liLeftTab, liRightTab, liRightPressed, liLeftPressed };
const TBitmap32& LayerImage(TLayerImage Index);

}  // namespace brivell
