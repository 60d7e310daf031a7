#pragma once
// The reader's command table: every user-visible operation is one TCommand, and menus,
// toolbar, context menu, keys, mouse buttons, wheel and tests all run commands through
// TCommand::Execute. The list order is fixed: when a key matches several commands the first
// one in list order decides. Commands live on the user-interface thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsWindow.h"
#include "main/ShortCut.h"

class QAction;
class QObject;

namespace brivell {

// The 83 commands in list order.
enum class TCommandId : int {
  acLoadFiles,
  acSaveToFile,
  acSaveToClipboard,
  acExit,
  acMinimize,
  acFullscreen,
  acFullDesktop,
  acFirstPage,
  acLastPage,
  acNextPage,
  acPreviousPage,
  acPrint,
  acPrinterSetup,
  acFitPUH,
  acFitPUW,
  acFitPOH,
  acFitPOW,
  acFitLUH,
  acFitLUW,
  acFitLOH,
  acFitLOW,
  acFitAll,
  acAutoColors,
  acResNearest,
  acResLinear,
  acResDraft,
  acResKernBox,
  acResKernLinear,
  acResKernCosine,
  acResKernSpline,
  acResKernCubic,
  acResKernMitchell,
  acResKernLanczos,
  acResKernGaussian,
  acResKernBlackman,
  acResKernTHann,
  acResKernHamming,
  acResKernSinsh,
  acResKernHermite,
  acDoublePage,
  acResumeLast,
  acWebSite,
  acRoThisLeft,
  acRoThisRight,
  acAutoSlide,
  acScrollBars,
  acConfig,
  acCheckUpdate,
  acAbout,
  acNextVolume,
  acPreviousVolume,
  acOpenFolder,
  acClearHistory,
  acJapaneseMode,
  acRotateReset,
  acFitA,
  acFitB,
  acFitC,
  acFitD,
  acThumbSlider,
  acShadow,
  acZoomIn,
  acZoomOut,
  acZoom100,
  acZoom125,
  acZoom150,
  acZoom200,
  acZoom400,
  acMagnifier,
  acLeapMotion,
  acSlider,
  actScrollDown,
  actScrollUp,
  acCover,
  actScrollLeft,
  actScrollRight,
  actRotateAllLeft,
  actRotateAllRight,
  actRotateAllReset,
  actAddBookmark,
  actForwardOnePage,
  acSplit,
  acShowToolbar,
  Count
};

inline constexpr int kCommandCount = static_cast<int>(TCommandId::Count);

struct TSecondaryShortCut {
  std::string Text;
  TShortCut Code = 0;
  bool operator==(const TSecondaryShortCut&) const = default;
};

class TCommand : public ICommandShortcuts {
 public:
  TCommandId Id{};
  std::string Name;
  std::string Category;
  std::string Caption;
  std::string Hint;
  std::string Icon;  // name of the project icon, empty for none
  TShortCut ShortCut = 0;
  std::vector<TSecondaryShortCut> SecondaryShortCuts;
  bool AutoCheck = false;
  bool Checkable = false;  // shows a check mark in menus
  bool Checked = false;
  bool Enabled = true;
  int Tag = 0;

  // The handlers; both optional. OnUpdate sets Enabled and, for some commands, Checked.
  std::function<void(TCommand&)> OnExecute;
  std::function<void(TCommand&)> OnUpdate;

  // Runs the update rule; when enabled, flips an auto-check command, then runs the execute
  // handler. Returns whether the command was enabled. Exceptions of the handler go on.
  bool Execute();
  // Runs the update rule and returns the enabled state.
  bool IsEnabled();
  // Runs the update rule and shows the result on the bound action.
  void Update();
  // Whether Code is the primary shortcut or one of the secondary ones.
  bool MatchesShortCut(TShortCut Code) const;
  // Replaces the secondary list, giving each code its key text.
  void SetSecondaryShortCuts(const std::vector<TShortCut>& Codes);

  // ICommandShortcuts: stored shortcuts replace the built-in ones.
  void SetPrimaryShortcut(TShortCut Value) override;
  void ClearSecondaryShortcuts() override;
  void AddSecondaryShortcut(TShortCut Value) override;

  // The menu and toolbar face of the command (owned by the Qt parent given to Bind).
  QAction* Action = nullptr;
  // Copies caption, hint, shortcut text, checked and enabled states onto Action.
  void SyncAction() const;
};

// The ordered, owning list of the 83 commands with their built-in captions, hints, icons,
// shortcuts, flags and tags. Handlers are attached by the window's feature classes.
class TCommandList {
 public:
  TCommandList();
  TCommandList(const TCommandList&) = delete;
  TCommandList& operator=(const TCommandList&) = delete;

  TCommand& operator[](TCommandId Id) { return *FItems[static_cast<size_t>(Id)]; }
  const TCommand& operator[](TCommandId Id) const { return *FItems[static_cast<size_t>(Id)]; }
  TCommand& At(int Index) { return *FItems[static_cast<size_t>(Index)]; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The command of that name, or nullptr.
  TCommand* Find(std::string_view Name);

  // The first command in list order whose primary or secondary shortcut is Code; nullptr
  // when none (and for Code 0).
  TCommand* MatchShortCut(TShortCut Code);

  // Key dispatch: the first matching command decides; it is executed. Returns whether a
  // command matched and was enabled (a disabled match is not executed and no later command
  // is tried; the key then goes on to the focused control).
  bool DispatchShortCut(TShortCut Code);

  // Gives every command its built-in primary shortcut and secondary list again (the
  // settings dialog's Reset, after the stored shortcuts were deleted).
  void RestoreBuiltInShortCuts();

  // Runs every update rule (idle pass).
  void UpdateAll();

  // Creates one QAction per command, parented to Parent; triggering it executes the command.
  void CreateActions(QObject* Parent);

 private:
  std::vector<std::unique_ptr<TCommand>> FItems;
};

}  // namespace brivell
