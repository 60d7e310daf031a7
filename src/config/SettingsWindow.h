#pragma once
// What the settings store needs from the main window to apply the stored shortcuts, and the
// window's bounds as the options "posx", "posy", "width", "height" describe them.

#include <cstdint>
#include <string_view>

#include "config/JsonMarshaller.h"

namespace brivell {

// A shortcut as a 16-bit code: the virtual-key code in the low byte plus 0x2000 for Shift,
// 0x4000 for Ctrl and 0x8000 for Alt (16466 is Ctrl+R).
using TShortCut = uint16_t;

// The shortcuts of one command of the window's command table.
class ICommandShortcuts {
 public:
  virtual ~ICommandShortcuts() = default;
  // 0 means no primary shortcut.
  virtual void SetPrimaryShortcut(TShortCut Value) = 0;
  virtual void ClearSecondaryShortcuts() = 0;
  // Appends Value (with its text form) to the secondary shortcut list.
  virtual void AddSecondaryShortcut(TShortCut Value) = 0;
};

class IShortcutTarget {
 public:
  virtual ~IShortcutTarget() = default;
  // The command named Name ("acResumeLast"), or nullptr when the window has none.
  virtual ICommandShortcuts* FindCommand(std::string_view Name) = 0;
};

struct TWindowBounds {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TWindowBounds&) const = default;
};

}  // namespace brivell
