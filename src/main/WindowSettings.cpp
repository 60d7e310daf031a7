// The window side of the settings store and of the catalogues: LoadSettings reads every
// option once into TReaderOptions and applies it to the engine, the commands and the window;
// ApplyShortcuts lays the stored shortcuts over the built-in ones; Translate passes captions,
// hints and menu headings through the catalogue.

#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <optional>

#include "config/Config.h"
#include "main/BookLoader.h"
#include "main/HistoryMenus.h"
#include "main/ImageViewer.h"
#include "main/LeapMotion.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/Pointer.h"
#include "main/ThumbStrip.h"
#include "main/WindowModes.h"

namespace brivell {

using enum TCommandId;

namespace {

// The window's commands by name, for the stored shortcuts.
class TShortcutCommands : public IShortcutTarget {
 public:
  explicit TShortcutCommands(TMainForm& Form) : F(Form) {}
  ICommandShortcuts* FindCommand(std::string_view Name) override { return F.Commands().Find(Name); }

 private:
  TMainForm& F;
};

}  // namespace

void TMainForm::LoadSettings() {
  std::vector<std::string> errors;
  {
    // One lock for the options and the shortcuts, as one batch of reads.
    std::optional<TConfigLock> lock;
    try {
      lock.emplace(Settings());
    } catch (const std::exception&) {
      // Each read below reports the failure and keeps its default.
    }
    const QRect g = geometry();
    ApplyOptions(ReadReaderOptions(Settings(), {g.x(), g.y(), g.width(), g.height()}, errors));
    try {
      TShortcutCommands commands(*this);
      Settings().ApplyShortcuts(commands);
    } catch (const std::exception& e) {
      // The built-in shortcuts stay.
      if (std::find(errors.begin(), errors.end(), e.what()) == errors.end())
        errors.push_back(e.what());
    }
  }
  // The recent-book and bookmark submenus as the store has them now.
  for (auto build : {&THistoryMenus::BuildRecentMenus, &THistoryMenus::BuildBookmarkMenus}) {
    try {
      ((*FHistoryMenus).*build)();
    } catch (const std::exception& e) {
      if (std::find(errors.begin(), errors.end(), e.what()) == errors.end())
        errors.push_back(e.what());
    }
  }
  FCommands.UpdateAll();
  // The window may still be under construction: the error box waits for the event loop.
  for (const std::string& e : errors)
    QMetaObject::invokeMethod(
        this, [this, e]() { FLoader->ShowError(e); }, Qt::QueuedConnection);
}

void TMainForm::ApplyShortcuts() {
  TShortcutCommands commands(*this);
  Settings().ApplyShortcuts(commands);
  for (int i = 0; i < FCommands.Count(); ++i) FCommands.At(i).SyncAction();
}

void TMainForm::ApplyOptions(const TReaderOptions& O) {
  FOptions = O;
  const TPipelineOptions& p = O.Pipeline;
  const TViewOptions& v = O.View;
  Command(acFitAll).Checked = p.FFitAll;
  Command(acDoublePage).Checked = p.FDblPage;
  Command(actForwardOnePage).Checked = p.FForwardOnePage;
  Command(acAutoColors).Checked = p.FAutoColor;
  FSlideshow.setInterval(std::max(1, v.FSlideshowInterval));
  FView->SetBackColor(v.FBackColor);
  // The strip and its splitter follow the page view's colour.
  if (FThumbs) FThumbs->SyncBackColor();
  Command(acJapaneseMode).Checked = p.FJapaneseMode;
  Command(acCover).Checked = p.FCover;
  Command(acShadow).Checked = p.FShadow2Pages;
  Command(acLeapMotion).Checked = v.FLeapMotion;
  // Options read again while the window is up (the settings dialog's Reset): tracking follows
  // the command. At start-up the window is not shown yet; showing it starts tracking.
  if (isVisible()) {
    if (v.FLeapMotion)
      FLeapMotion->StartTracking();
    else
      FLeapMotion->StopTracking();
  }
  // Layout, fit rules, processing, scaling method, cache size and the loading options.
  FCore.Engine->ApplyOptions(O);
  // Placement, mode, top band and scroll bars.
  FModes->ApplyOptions(v);
  Command(acShowToolbar).Update();
  for (int i = 0; i < FCommands.Count(); ++i) FCommands.At(i).SyncAction();
}

void TMainForm::ApplyChangedOptions(const TReaderOptions& O) {
  const bool shadowChanged = O.Pipeline.FShadowColor != FOptions.Pipeline.FShadowColor;
  FOptions.Loading = O.Loading;
  FOptions.Pipeline = O.Pipeline;
  // The commands hold these since start-up (the fit and filter commands keep their fields
  // up to date themselves): the engine must get what the user sees checked, not the values
  // read at start-up.
  TPipelineOptions& p = FOptions.Pipeline;
  p.FFitAll = Command(acFitAll).Checked;
  p.FDblPage = Command(acDoublePage).Checked;
  p.FForwardOnePage = Command(actForwardOnePage).Checked;
  p.FAutoColor = Command(acAutoColors).Checked;
  p.FJapaneseMode = Command(acJapaneseMode).Checked;
  p.FCover = Command(acCover).Checked;
  p.FShadow2Pages = Command(acShadow).Checked;
  // The view options the dialog edits; bounds and modes belong to the window.
  const TViewOptions& v = O.View;
  FOptions.View.FSlideshowInterval = v.FSlideshowInterval;
  FOptions.View.FBackColor = v.FBackColor;
  FOptions.View.FSmoothScrolling = v.FSmoothScrolling;
  FOptions.View.FScrollSize = v.FScrollSize;
  FOptions.View.FAutoBackground = v.FAutoBackground;
  FOptions.View.FScrollAttempts = v.FScrollAttempts;
  FOptions.View.FOnScreenInfos = v.FOnScreenInfos;
  FOptions.View.FSlowScrolling = v.FSlowScrolling;
  FSlideshow.setInterval(std::max(1, v.FSlideshowInterval));
  FView->SetBackColor(v.FBackColor);
  FThumbs->SyncBackColor();
  // Cache size, Lanczos quality, the loading options and the shadow colour for new frames.
  FCore.Engine->ApplyOptions(FOptions);
  if (shadowChanged) {
    // The shadow is drawn when a spread is prepared: prepare the shown one again.
    Book().SetPrepareOptions(Command(acAutoColors).Checked, Command(acShadow).Checked,
                             FOptions.Pipeline.FShadowColor, Command(acJapaneseMode).Checked);
    Book().DropPreparedBitmaps(false);
  }
  if (FNavigator->HasCurrentPage()) FNavigator->Redisplay();
}

void TMainForm::SetToolbarOptions(bool ShowToolbar, bool KeepToolbarVisible) {
  FOptions.View.FShowToolbar = ShowToolbar;
  FOptions.View.FKeepToolbarVisible = KeepToolbarVisible;
  FModes->SetToolbarFlags(ShowToolbar, KeepToolbarVisible);
  Command(acShowToolbar).Update();
  Command(acShowToolbar).SyncAction();
}

void TMainForm::SetSmallCursor(bool Small) {
  FPointer->SetSmallCursor(Small);
}

bool TMainForm::SmallCursor() const {
  return FPointer->SmallCursor();
}

void TMainForm::Translate() {
  for (int i = 0; i < FCommands.Count(); ++i) {
    TCommand& c = FCommands.At(i);
    c.Caption = Tr(c.Caption);
    if (!c.Hint.empty()) c.Hint = Tr(c.Hint);
    c.SyncAction();
  }
  FMenus->TranslateHeadings();
}

}  // namespace brivell
