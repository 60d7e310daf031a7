#pragma once
// What the settings store needs from the main window to apply the stored settings and
// shortcuts. The window implements these interfaces; the store reads, the window applies.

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

// Every option the main window applies when it starts or the settings are reset, read with
// the defaults of the option table (the bounds default to the window's current ones).
struct TLoadedSettings {
  uint8_t Fit = 0;
  int32_t Filter = 0;
  bool FitAll = false, DblPage = false, ForwardOnePage = false, AutoColor = false;
  int32_t SlideshowInterval = 0;
  bool ScrollBars = false;
  TColor BackColor = 0, ShadowColor = 0;
  bool KeepToolbarVisible = false, ShowToolbar = false;
  bool JapaneseMode = false, Cover = false, Shadow2Pages = false;
  bool SmoothScrolling = false;
  int32_t ScrollSize = 0;
  bool AutoBackground = false;
  int32_t ScrollAttempts = 0;
  bool AutoLoadNextFile = false;
  bool LeapMotion = false;
  bool AutoClearHistory = false, OnScreenInfos = false, SlowScrolling = false;
  int32_t ThumbViewSize = 0;
  int32_t LanczosQuality = 0;
  int32_t CacheSize = 0;
  bool SmallCursor = false, AlphabeticSort = false, SearchForArchives = false;
  int32_t FolderRecursion = 0;
  bool AutoResume = false;
  TWindowBounds Bounds;
  bool FullScreen = false, FullDesktop = false;
};

class ISettingsWindow : public IShortcutTarget {
 public:
  // The window's bounds now: the defaults of "posx", "posy", "width", "height".
  virtual TWindowBounds CurrentBounds() const = 0;
  // Applies the settings in the order of the fields (fit and filter first, the full-screen
  // or full-desktop command last); commands are checked, not executed, except the two modes.
  virtual void ApplySettings(const TLoadedSettings& Settings) = 0;
  // Rebuilds the recent-book and bookmark menus (after the shortcuts are applied).
  virtual void RebuildHistoryMenus() = 0;
};

}  // namespace brivell
