#pragma once
// A small built-in 5 x 7 pixel font for the demo book's page numbers and titles.

#include <string_view>

#include "brivellutils/Bitmap32.h"

namespace brivell::demo {

// Draws Text (digits, A-Z, space, '-', '/', '.') with its top-left corner at (X, Y), each
// font pixel a Scale x Scale square. Unknown characters are drawn as blanks.
void DrawText(TBitmap32& Bitmap, int X, int Y, std::string_view Text, int Scale, TColor32 Color);
// Width in pixels of Text drawn at Scale.
int TextWidth(std::string_view Text, int Scale);

}  // namespace brivell::demo
