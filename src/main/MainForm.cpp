/*
 * Builds the reader window and hands everything the engine and the widgets ask of it to the
 * feature objects it owns. The constructor creates the command actions, the page view, the
 * thumbnail strip and the slider, then the feature objects, with the menus built before the
 * history menus that take four of their submenus. It then starts three timers and queues the
 * command-line load. Engine requests (IReaderView) are one-line hand-offs to the navigator,
 * loader, thumbnail strip or slider. Deferred work goes through queued calls to this window, so it
 * runs after the current event returns, and flags keep the idle pass and the cache refresh from
 * being queued twice.
 */
#include "main/MainForm.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QShowEvent>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "config/Config.h"
#include "gettext/Translate.h"
#include "main/BookLoader.h"
#include "main/HistoryMenus.h"
#include "main/Icons.h"
#include "main/ImageViewer.h"
#include "main/KeyDispatcher.h"
#include "main/LeapMotion.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/PageExport.h"
#include "main/PageSlider.h"
#include "main/PasswordDlg.h"
#include "main/Pointer.h"
#include "main/ProductInfo.h"
#include "main/SpreadDisplay.h"
#include "main/ThumbStrip.h"
#include "main/UpdateCheck.h"
#include "main/WindowModes.h"

namespace brivell {

using enum TCommandId;

TMainForm::TMainForm(TReaderCore Core, QWidget* Parent)
    : QMainWindow(Parent), FCore(std::move(Core)) {
  FCore.Engine->Attach(*this);
  setObjectName("MainForm");
  setWindowTitle(QStringLiteral("Brivell"));
  // The placement used when none is stored: client area 763 x 570 at (321, 268).
  setGeometry(321, 268, 763, 570);
  FCommands.CreateActions(this);
  // Only commands that name an icon get one; an empty Icon leaves the action without an icon.
  for (int i = 0; i < FCommands.Count(); ++i) {
    TCommand& c = FCommands.At(i);
    if (!c.Icon.empty()) c.Action->setIcon(ProjectIcon(c.Icon));
  }
  FView = new TImageViewer(this);
  FView->setObjectName("ImageViewer");
  // The thumbnail strip with its splitter at the left of the page view, the page slider
  // panel below both.
  FThumbs = std::make_unique<TThumbStrip>(*this);
  FSlider = std::make_unique<TPageSlider>(*this);
  auto* central = new QWidget(this);
  central->setObjectName("ReaderArea");
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Stretch 1 gives all spare height to the thumbnail dock and page view, while the slider panel
  // keeps its own height.
  column->addWidget(FThumbs->Dock(FView), 1);
  column->addWidget(FSlider->Panel());
  setCentralWidget(central);
  FDisplay = std::make_unique<TSpreadDisplay>(*this);
  FNavigator = std::make_unique<TNavigator>(*this);
  FLoader = std::make_unique<TBookLoader>(*this);
  FPointer = std::make_unique<TPointer>(*this);
  FLeapMotion = std::make_unique<TLeapMotion>(*this);
  FMenus = std::make_unique<TMainMenus>(*this);
  FUpdateCheck = std::make_unique<TUpdateCheck>(
      this, [this](const std::string& T) { return Tr(T); }, ProductWebSite());
  // BuildBand must run before THistoryMenus is built: it fills the four submenu pointers read just
  // below, which are null until then.
  setMenuWidget(FMenus->BuildBand());
  FModes = std::make_unique<TWindowModes>(*this);
  // The history menus reach the engine, the context menu and the error box only through these
  // callbacks. The second one rebuilds the context menu, which holds copies of the menu bar's
  // submenus.
  FHistoryMenus = std::make_unique<THistoryMenus>(
      THistoryMenus::TMenus{FMenus->OpenRecent(), FMenus->ResumeRecent(), FMenus->BookmarkGoto(),
                            FMenus->BookmarkDelete()},
      [this]() { return FCore.Engine->History(); }, [this]() { FMenus->UpdateContextMenu(); },
      [this](const std::string& Text) { FLoader->ShowError(Text); });
  FExport = std::make_unique<TPageExport>(*this);
  BindHandlers();

  // Wheel, resize and context-menu events of the page view go straight to the navigator, the
  // window modes and the menus.
  FView->OnWheel = [this](int Delta, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
    FNavigator->Wheel(Delta, Mods, Buttons);
  };
  FView->OnResized = [this]() { FModes->ViewResized(); };
  FView->OnContextMenu = [this](QPoint Pos) { FMenus->PopupAt(Pos); };

  // The page-number timer is only configured here. StartPageNumberTimer starts it, and each
  // timeout goes to the spread display.
  FTimerPageNum.setInterval(3000);
  connect(&FTimerPageNum, &QTimer::timeout, this, [this]() { FDisplay->TimerPageNumFired(); });
  FSlideshow.setInterval(3000);
  // The slideshow timer runs the whole time. A tick scrolls only while acAutoSlide is checked, so
  // toggling the command needs no timer calls. Each tick is one ScrollDownStep, which also turns
  // the page at the end of the view.
  connect(&FSlideshow, &QTimer::timeout, this, [this]() {
    if (Command(acAutoSlide).Checked) FNavigator->ScrollDownStep();
  });

  // Start-up: translation, options, stored shortcuts, menus, open dialog filter, drops.
  Translate();
  LoadSettings();
  // Runs after Translate and LoadSettings because CopyMenu copies heading text, so the context
  // menu gets the translated captions.
  FMenus->UpdateContextMenu();
  FLoader->BuildOpenDialogFilter();
  setAcceptDrops(true);

  // Installed on the application, the key filter sees events for every widget before they do. It
  // is created after all other features, so anything it dispatches to already exists.
  FKeys = std::make_unique<TKeyDispatcher>(*this);
  qApp->installEventFilter(FKeys.get());
  // The tick only wakes the event loop so that the idle work runs at least every 10 ms.
  FTick.setInterval(10);
  connect(&FTick, &QTimer::timeout, this, [this]() { IdlePass(); });
  FTick.start();
  FSlideshow.start();
  // Queued, so WMLoadArchive runs only once the event loop turns. Paths given through
  // SetCommandLine after construction are therefore still opened.
  PostLoadArchive();
}

TMainForm::~TMainForm() {
  // Tracking stops first: nothing may reach the page view from the library's thread after this.
  FLeapMotion.reset();
  // The filter is removed before FKeys is destroyed with the other members, so the application
  // never holds a filter that is gone.
  qApp->removeEventFilter(FKeys.get());
  // The dialog has no parent. The QPointer reads null if it was already destroyed, and deleting
  // null does nothing.
  delete FPasswordDlg.data();
}

std::string TMainForm::Tr(const std::string& Text) const {
  return TranslateText(Text);
}

void TMainForm::ShowError(const std::string& Text) {
  FLoader->ShowError(Text);
}

void TMainForm::FinishAnimations() {
  FNavigator->FinishAnimations();
}

bool TMainForm::IsIdle() const {
  return !FCore.Engine->Loading() && !FGeneratingThumbnails && !FPrinting;
}

TPasswordDlg& TMainForm::PasswordDlg() {
  // Created on first use and reused after that; the dialog translates through TranslateText
  // directly.
  if (!FPasswordDlg)
    FPasswordDlg = new TPasswordDlg([](const std::string& T) { return TranslateText(T); });
  return *FPasswordDlg;
}

void TMainForm::PostLoadArchive() {
  QMetaObject::invokeMethod(
      this, [this]() { WMLoadArchive(); }, Qt::QueuedConnection);
}

void TMainForm::PostEndUpdate() {
  QMetaObject::invokeMethod(
      this,
      [this]() {
        // FDontScroll is still set while EndDisplayUpdate redraws and is cleared only afterwards.
        FDisplay->EndDisplayUpdate();
        FView->FDontScroll = false;
      },
      Qt::QueuedConnection);
}

void TMainForm::PostRefreshCache() {
  // Any number of requests made before the queued call runs collapse into one refresh. The flag is
  // cleared inside the call, so a request made after that queues a new one.
  if (FRefreshQueued) return;
  FRefreshQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this]() {
        FRefreshQueued = false;
        // CurrentSpread is -1 when nothing is open or the current page has no spread yet, and then
        // there is nothing to cache.
        if (FNavigator->CurrentSpread() >= 0)
          Book().RefreshCache(FView->PixelWidth(), FView->PixelHeight());
      },
      Qt::QueuedConnection);
}

void TMainForm::WMLoadArchive() {
  try {
    // A failure while opening the command-line paths ends in the error box instead of escaping the
    // queued call.
    FLoader->AutoLoadArchives(FCommandLine, nullptr);
  } catch (const std::exception& e) {
    FLoader->ShowError(e.what());
  }
}

void TMainForm::IdlePass() {
  // IdlePump clears done while an animation still has steps left; an exception leaves it as it
  // was.
  bool done = true;
  try {
    FCommands.UpdateAll();
    // The side tabs follow the enabled state of the page commands, which the update above
    // may just have changed (a book's first page is shown before its commands are enabled).
    FPointer->UpdateSideTabs();
    FNavigator->IdlePump(done);
  } catch (const std::exception&) {
    // An animation step that fails leaves the page as it is; the next pass tries again.
  }
  // While an animation is unfinished, another pass is queued at once instead of waiting for the 10
  // ms tick. FIdleQueued keeps at most one such call waiting.
  if (!done && !FIdleQueued) {
    FIdleQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
          FIdleQueued = false;
          IdlePass();
        },
        Qt::QueuedConnection);
  }
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  try {
    // One group of the store for what closing writes: the history here, the window's
    // geometry beside it.
    TConfigUpdate group(Settings());
    try {
      // With automatic clearing, the whole history is wiped instead of recording this book's
      // position.
      if (FOptions.Loading.FAutoClearHistory)
        Settings().clearHistory();
      else if (Book().CurrentImage() != -1 && !Driver().Loading())
        Driver().StoreReadingPosition();  // a load cut short has no position worth keeping
    } catch (const std::exception&) {
      // The placement is still written when the history cannot be.
    }
    FModes->StoreClosingPlacement();
  } catch (const std::exception&) {
    // Closing goes on even when nothing can be written.
  }
  // These steps run whatever happened above. The engine learns of the close and both timers stop
  // before the event is accepted, so no idle pass or slideshow step runs during shutdown.
  FClosing = true;
  Driver().SetClosing();
  FTick.stop();
  FSlideshow.stop();
  Event->accept();
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Tracking starts on each show, following the command's state at that moment.
  if (FCommands[acLeapMotion].Checked) FLeapMotion->StartTracking();
}

void TMainForm::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // FModes is null until the constructor builds it, and these handlers can be reached before that
  // point.
  if (Event->type() == QEvent::WindowStateChange && FModes) FModes->WindowStateChanged();
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  if (FModes) FModes->WindowGeometryChanged();
}

void TMainForm::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  if (FModes) FModes->WindowGeometryChanged();
}

const QTimer& TMainForm::ResizeRedisplayTimer() const {
  return FModes->RedrawTimer();
}

QWidget& TMainForm::TopBand() {
  return *FMenus->Band();
}

void TMainForm::PlaceOverlays() {
  FDisplay->PlaceNumberOverlay();
  FPointer->PlaceSideTabs();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  // Any drag carrying URLs is accepted; whether they are local files is sorted out on drop.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
  std::vector<std::string> paths;
  // Non-local URLs are skipped without a message; if none are local, AcceptFiles receives an empty
  // list.
  for (const QUrl& url : Event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  Event->acceptProposedAction();
  // Loading runs after the drop has been answered, as the system's drop message does.
  QMetaObject::invokeMethod(
      this,
      [this, paths]() {
        try {
          FLoader->AcceptFiles(paths);
        } catch (const std::exception& e) {
          FLoader->ShowError(e.what());
        }
      },
      Qt::QueuedConnection);
}

// --- IReaderView ---

void TMainForm::ClearView() {
  FView->ClearBitmap();
}

void TMainForm::ClearThumbnails() {
  FThumbs->Clear();
}

void TMainForm::GenerateThumbnails() {
  FThumbs->GenerateIfVisible();
}

void TMainForm::DisplayPage(int32_t Index, bool SyncThumbnails) {
  FNavigator->DisplayPage(Index, SyncThumbnails);
}

void TMainForm::PageShown(int Index, bool SyncThumbnails) {
  FSlider->PageShown(Index);
  // The slider follows at once. Centring the thumbnail is queued, so it runs after the current
  // display work returns.
  if (SyncThumbnails)
    QMetaObject::invokeMethod(
        this, [this]() { FThumbs->CenterThumbnail(); }, Qt::QueuedConnection);
}

TSpreadLayout TMainForm::SpreadLayout() const {
  // The four values are taken from the checked states of the double-page, cover, forward-one-page
  // and right-to-left commands, in that order.
  return {FCommands[acDoublePage].Checked, FCommands[acCover].Checked,
          FCommands[actForwardOnePage].Checked, FCommands[acJapaneseMode].Checked};
}

void TMainForm::SetBookRightToLeft(bool RightToLeft) {
  // The user's own choice is the stored "japanesemode": Ctrl+J stores every change.
  bool japanese = RightToLeft;
  // A book that reports left-to-right still reads right-to-left when the stored option says so.
  // For example, RightToLeft false with stored japanesemode true gives true. If the store cannot
  // be read, the option loaded at start-up decides.
  if (!japanese) {
    try {
      japanese = Settings().getOption(opt::japanesemode);
    } catch (const EBrivellError&) {
      japanese = FOptions.Pipeline.FJapaneseMode;
    }
  }
  TCommand& mode = FCommands[acJapaneseMode];
  // When the command already matches, the engine's prepare options are left untouched, so they are
  // only reset on a real change.
  if (mode.Checked == japanese) return;
  mode.Checked = japanese;
  Book().SetPrepareOptions(FCommands[acAutoColors].Checked, FCommands[acShadow].Checked,
                           FOptions.Pipeline.FShadowColor, japanese);
}

void TMainForm::ShowPageInfo() {
  FDisplay->ShowPageInfo();
}

void TMainForm::BringToFront() {
  raise();
  activateWindow();
}

void TMainForm::ProcessPendingEvents() {
  // FinishAnimations also processes pending events between its idle pumps.
  FNavigator->FinishAnimations();
}

void TMainForm::RebuildRecentMenus() {
  FHistoryMenus->BuildRecentMenus();
}

void TMainForm::SetOpenDialogFolder(const std::string& Folder) {
  FLoader->SetInitialFolder(Folder);
}

void TMainForm::ShowLoadingError(const std::string& FileName, bool Warning) {
  // The loader builds the message text from the file name; Warning passes through unchanged.
  FLoader->ShowError(FLoader->LoadErrorText(FileName), Warning);
}

bool TMainForm::RunPasswordDialog(std::string& Password) {
  return FLoader->RunPasswordDialog(Password);
}

void TMainForm::DrawProgressText(TBitmap32& Bitmap, const std::string& Text) {
  FLoader->DrawProgressText(Bitmap, Text);
}

void TMainForm::ShowProgress(TBitmap32& Bitmap) {
  FLoader->ShowProgress(Bitmap);
}

void TMainForm::UpdateProgress(TBitmap32& Bitmap) {
  FLoader->UpdateProgress(Bitmap);
}

void TMainForm::HideProgress() {
  FLoader->HideProgress();
}

}  // namespace brivell
