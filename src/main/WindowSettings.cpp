// The window side of the settings store and of the catalogues: LoadSettings reads every
// option into the window's state and commands, ApplyShortcuts lays the stored shortcuts over
// the built-in ones, Translate passes captions, hints and menu headings through the catalogue.

#include <QScreen>
#include <QToolBar>
#include <algorithm>

#include "brivellutils/Resample.h"
#include "config/Config.h"
#include "main/BookLoader.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"

namespace brivell {

using enum TCommandId;

namespace {

// What the settings store calls back into while it applies the stored settings.
class TSettingsApplier : public ISettingsWindow {
 public:
  explicit TSettingsApplier(TMainForm& Form) : F(Form) {}
  ICommandShortcuts* FindCommand(std::string_view Name) override { return F.Commands().Find(Name); }
  TWindowBounds CurrentBounds() const override {
    const QRect g = F.geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void ApplySettings(const TLoadedSettings& Settings) override { F.ApplySettings(Settings); }
  void RebuildHistoryMenus() override {}

 private:
  TMainForm& F;
};

}  // namespace

void TMainForm::LoadSettings() {
  TSettingsApplier applier(*this);
  try {
    Settings().LoadSettings(applier);
  } catch (const std::exception& e) {
    // What could not be read keeps its default and the window starts anyway; the error box
    // waits until the event loop runs (the window may still be under construction).
    const std::string text = e.what();
    QMetaObject::invokeMethod(
        this, [this, text]() { FLoader->ShowError(text); }, Qt::QueuedConnection);
  }
  FCommands.UpdateAll();
}

void TMainForm::ApplyShortcuts() {
  TSettingsApplier applier(*this);
  Settings().ApplyShortcuts(applier);
  for (int i = 0; i < FCommands.Count(); ++i) FCommands.At(i).SyncAction();
}

void TMainForm::ApplySettings(const TLoadedSettings& L) {
  auto& s = FState;
  s.FFitOptions = L.Fit;
  s.FFilter = L.Filter;
  try {
    Book().SetRessampler(s.FFilter);
  } catch (const std::exception&) {
    // A stored filter outside 0..15 (a damaged store) keeps the resampler chosen so far.
  }
  Command(acFitAll).Checked = L.FitAll;
  Command(acDoublePage).Checked = L.DblPage;
  Command(actForwardOnePage).Checked = L.ForwardOnePage;
  Command(acAutoColors).Checked = L.AutoColor;
  FSlideshow.setInterval(std::max(1, L.SlideshowInterval));
  if (L.ScrollBars) FView->SetScrollBarsVisible(true);
  s.FBackColor = L.BackColor;
  FView->SetBackColor(s.FBackColor);
  s.FShadowColor = L.ShadowColor;
  s.FKeepToolbarVisible = L.KeepToolbarVisible;
  s.FShowToolbar = L.ShowToolbar;
  Command(acShowToolbar).Checked = s.FShowToolbar;
  FMenus->ToolBar()->setVisible(s.FShowToolbar);
  Command(acJapaneseMode).Checked = L.JapaneseMode;
  Command(acCover).Checked = L.Cover;
  Command(acShadow).Checked = L.Shadow2Pages;
  s.FSmoothScrolling = L.SmoothScrolling;
  s.FScrollSize = L.ScrollSize;
  s.FAutoBackground = L.AutoBackground;
  s.FScrollAttempts = L.ScrollAttempts;
  s.FAutoLoadNextFile = L.AutoLoadNextFile;
  Command(acLeapMotion).Checked = L.LeapMotion;
  s.FAutoClearHistory = L.AutoClearHistory;
  s.FOnScreenInfos = L.OnScreenInfos;
  s.FSlowScrolling = L.SlowScrolling;
  s.FThumbViewSize = L.ThumbViewSize;
  // The settings dialog offers 1 to 6 lobes; a damaged store cannot ask libswscale for more
  // or for none.
  s.FLanczosQuality = std::clamp(L.LanczosQuality, 1, 6);
  SetLanczosQuality(s.FLanczosQuality);
  s.FCacheSize = L.CacheSize;
  s.FSmallCursor = L.SmallCursor;
  Driver().SetLoadOptions(L);
  setGeometry(L.Bounds.Left, L.Bounds.Top, L.Bounds.Width, L.Bounds.Height);
  Book().SetFitOptions(s.FFitOptions, L.FitAll);
  Book().SetPrepareOptions(L.AutoColor, L.Shadow2Pages, s.FShadowColor, L.JapaneseMode);
  for (int i = 0; i < FCommands.Count(); ++i) FCommands.At(i).SyncAction();
  if (L.FullScreen)
    Command(acFullscreen).Execute();
  else if (L.FullDesktop)
    Command(acFullDesktop).Execute();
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
