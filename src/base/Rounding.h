#pragma once
// round(x) as the reader uses it: the nearest integer, halves to the even neighbour (2.5 gives
// 2, 3.5 gives 4, -2.5 gives -2). Inline: the page geometry rounds on every display.

#include <cmath>
#include <cstdint>
#include <limits>

namespace brivell {

// Clamped to the int32 range; NaN gives 0.
inline int32_t RoundHalfEven(double Value) {
  if (std::isnan(Value)) return 0;
  const double r = std::nearbyint(Value);  // the default rounding mode: to nearest, ties to even
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

// Clamped to the int64 range; NaN gives 0.
inline int64_t RoundHalfEven64(double Value) {
  if (std::isnan(Value)) return 0;
  const double r = std::nearbyint(Value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

}  // namespace brivell
