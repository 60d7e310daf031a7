#pragma once
// Shortcut codes of the reader: a 16-bit value holding a virtual-key code in the low byte
// plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt. The settings store keeps these
// numbers; the key texts ("Ctrl+L", "Esc", "PgDn") are what menus and the shortcut editor
// show. Everything here is pure and may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace brivell {

using TShortCut = uint16_t;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

// Virtual-key codes used by the default shortcuts and the slow-scrolling hook.
namespace vk {
inline constexpr uint8_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20,
                         Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                         Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, Apps = 0x5D,
                         Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D,
                         Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, OemPlus = 0xBB, OemComma = 0xBC,
                         OemMinus = 0xBD, OemPeriod = 0xBE;
}  // namespace vk

// The text of a code: modifiers in the order "Shift+", "Ctrl+", "Alt+", then the key name.
// An empty string for 0 or a key without a name.
std::string ShortCutToText(TShortCut Code);

// Parses a key text as ShortCutToText writes it (prefixes in any order, case-insensitive
// key names). Returns 0 for an empty or unknown text.
TShortCut TextToShortCut(std::string_view Text);

}  // namespace brivell
