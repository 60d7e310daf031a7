/*
 * The binding's error texts; FormatText fills the %s markers, so the arguments must match them in
 * number.
 */
#pragma once
// Texts of the hand-tracking binding.

namespace brivell::leap {

inline constexpr const char* kErrLoadLibrary = "Can't load %s";
inline constexpr const char* kErrNotLeapLibrary = "%s is not a hand-tracking library (no %s)";
inline constexpr const char* kErrNotBound = "The hand-tracking library is not loaded";
inline constexpr const char* kErrTooManyListeners = "Too many hand-tracking listeners";

}  // namespace brivell::leap
