#pragma once
// The two colour forms of the program, as distinct types so one is never taken for the other:
//   TColor    0x00BBGGRR  options ("backcolor", "shadowcolor") and the window system;
//   TColor32  0xAARRGGBB  the word of a bitmap pixel, alpha 0xFF where opaque.
// Color32Of and ColorOf are the only conversions between them.

#include <cstdint>

namespace brivell {

// A window-system colour, 0x00BBGGRR. Write a constant as TColor{0x464646}.
enum class TColor : uint32_t {};

// A bitmap pixel word, 0xAARRGGBB: the storage of every TBitmap32 row.
using TColor32 = uint32_t;

// The pixel form of a window-system colour, with the given alpha.
constexpr TColor32 Color32Of(TColor Color, uint8_t Alpha = 0xFF) {
  const auto c = static_cast<uint32_t>(Color);
  return (uint32_t(Alpha) << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The window-system form of a pixel colour; alpha is dropped.
constexpr TColor ColorOf(TColor32 Color) {
  return TColor(((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu));
}

// The stored integer of a colour option and back (the bits unchanged).
constexpr uint32_t ColorValue(TColor Color) {
  return static_cast<uint32_t>(Color);
}

}  // namespace brivell
