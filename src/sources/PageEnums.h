#pragma once
// Small enumerations carried by every page entry: its rotation and what a decode is for.

#include <cstdint>

namespace brivell {

// A page's rotation: roLeft a quarter turn counter-clockwise, roRight clockwise, roInvert
// a half turn. Stored as its ordinal.
enum class TRotateOption : uint8_t { roNormal = 0, roLeft = 1, roRight = 2, roInvert = 3 };

// What a decode is for; only sources that render on demand act on it (in-memory images
// are always decoded at natural size).
enum class TExtractMode : uint8_t { emIdeal = 0, emThumb = 1, emScale = 2, emPrint = 3 };

}  // namespace brivell
