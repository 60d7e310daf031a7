#pragma once
// TMainForm: the reader window: the widgets, the command binding and the IReaderView
// implementation. It owns the engine (and through it the book), the command table, the page
// view and the feature classes, and hands each engine call to the feature that does the work:
// TNavigator (showing pages, turning, scrolling, the idle pump), TSpreadDisplay (the display
// frame and its overlays), TBookLoader (opening books, password, progress), TKeyDispatcher (the
// application-wide key and button hook) and the menus. Each feature sees the window only
// through its own interface (FeatureHosts.h). Everything here runs on the user-interface thread.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/SettingsWindow.h"
#include "main/Commands.h"
#include "main/FeatureHosts.h"
#include "main/ReaderCore.h"
#include "reader/ReaderOptions.h"
#include "reader/ReaderView.h"

class QMenu;
class QMenuBar;
class QToolBar;

namespace brivell {

class TImageViewer;
class TNavigator;
class TSpreadDisplay;
class TBookLoader;
class TKeyDispatcher;
class TPasswordDlg;
class TMainMenus;
class TUpdateCheck;
class THistoryMenus;
class TPageExport;
class TPointer;
class TLeapMotion;
class TWindowModes;
class TThumbStrip;
class TPageSlider;

class TMainForm : public QMainWindow,
                  public IReaderView,
                  public INavigatorHost,
                  public IDisplayHost,
                  public ILoaderHost,
                  public IKeyHost,
                  public IMenusHost,
                  public IExportHost,
                  public IPointerHost,
                  public IConfigHost,
                  public ILeapMotionHost,
                  public IWindowModesHost,
                  public IThumbHost,
                  public ISliderHost {
  Q_OBJECT
 public:
  // Takes the core objects; Core.Config must outlive the window.
  explicit TMainForm(TReaderCore Core, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // The options as read by the last LoadSettings; the fit and filter commands keep
  // Pipeline.FFit and Pipeline.FFilter up to date.
  TReaderOptions& Options() { return FOptions; }
  const TReaderOptions& Options() const override { return FOptions; }
  TCommandList& Commands() override { return FCommands; }
  TCommand& Command(TCommandId Id) override { return FCommands[Id]; }
  QWidget& Window() override { return *this; }
  TImageViewer& View() override { return *FView; }
  TNavigator& Navigator() override { return *FNavigator; }
  TSpreadDisplay& Display() override { return *FDisplay; }
  TBookLoader& Loader() { return *FLoader; }
  TMainMenus& Menus() override { return *FMenus; }
  TUpdateCheck& UpdateCheck() { return *FUpdateCheck; }
  THistoryMenus& HistoryMenus() { return *FHistoryMenus; }
  TPageExport& Export() { return *FExport; }
  void ShowError(const std::string& Text) override;
  void SetPrinting(bool Printing) override { FPrinting = Printing; }
  void FinishAnimations() override;
  TPointer& Pointer() override { return *FPointer; }
  TLeapMotion& LeapMotion() { return *FLeapMotion; }
  TThumbStrip& ThumbStrip() override { return *FThumbs; }
  TPageSlider& Slider() { return *FSlider; }
  void SetGeneratingThumbnails(bool Generating) override { FGeneratingThumbnails = Generating; }
  void PageShown(int Index, bool SyncThumbnails) override;
  IBookPipeline& Book() override { return *FCore.Engine; }
  ILoadDriver& Driver() override { return *FCore.Engine; }
  TConfig& Settings() override { return *FCore.Config; }
  TPasswordDlg& PasswordDlg() override;
  QTimer& TimerPageNum() override { return FTimerPageNum; }
  QTimer& SlideshowTimer() { return FSlideshow; }
  TWindowModes& Modes() { return *FModes; }
  // Runs from a view resize until the spread is drawn again at the new size.
  const QTimer& ResizeRedisplayTimer() const;
  QWidget& TopBand() override;
  void PlaceOverlays() override;

  // The translation of a text through the active catalogue.
  std::string Tr(const std::string& Text) const override;

  // No load, no thumbnail generation, no printing.
  bool IsIdle() const;
  // Reads every option once (ReadReaderOptions) under one lock of the store, applies it to
  // the engine, the commands and the window, then the stored shortcuts. What cannot be read
  // keeps its default and is reported in the error box.
  void LoadSettings() override;
  void ApplyShortcuts();
  // IConfigHost: the settings dialog's changes.
  void ApplyChangedOptions(const TReaderOptions& Options) override;
  void SetToolbarOptions(bool ShowToolbar, bool KeepToolbarVisible) override;
  void SetSmallCursor(bool Small) override;
  bool SmallCursor() const override;
  // The options in the store's order: fit and filter first, the full-screen or full-desktop
  // command last; commands are checked, not executed, except those two modes.
  void ApplyOptions(const TReaderOptions& Options);
  // Commands and menu headings through the catalogue.
  void Translate();

  // Private messages of the window, delivered as queued calls.
  void PostLoadArchive();            // 1025: open the command line
  void PostEndUpdate() override;     // 1026: end a suspended redraw
  void PostRefreshCache() override;  // 1027: prepare the spreads around the current one

  // The paths given on the command line (message 1025 opens them).
  void SetCommandLine(std::vector<std::string> Paths) { FCommandLine = std::move(Paths); }

  // One pass of the idle work: command updates and the idle pump.
  void IdlePass() override;

  // IReaderView: what the engine asks of the window, handed on to the feature classes.
  void ClearView() override;
  void ClearThumbnails() override;
  void GenerateThumbnails() override;
  void DisplayPage(int32_t Index, bool SyncThumbnails) override;
  TSpreadLayout SpreadLayout() const override;
  void ShowPageInfo() override;
  void SetBookRightToLeft(bool RightToLeft) override;
  void BringToFront() override;
  bool Busy() const override { return FGeneratingThumbnails || FPrinting; }
  bool Closing() const override { return FClosing; }
  void ProcessPendingEvents() override;
  void StartPageNumberTimer() override { FTimerPageNum.start(); }
  void PostCacheRefresh() override { PostRefreshCache(); }
  void RebuildRecentMenus() override;
  void SetOpenDialogFolder(const std::string& Folder) override;
  void ShowLoadingError(const std::string& FileName, bool Warning) override;
  bool RunPasswordDialog(std::string& Password) override;
  void DrawProgressText(TBitmap32& Bitmap, const std::string& Text) override;
  void ShowProgress(TBitmap32& Bitmap) override;
  void UpdateProgress(TBitmap32& Bitmap) override;
  void HideProgress() override;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // Hand tracking starts when the window is shown with acLeapMotion checked.
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void BindHandlers();
  void WMLoadArchive();

  TReaderCore FCore;
  // The user agreed to close; thumbnail generation runs; a print job runs.
  bool FClosing = false;
  bool FGeneratingThumbnails = false;
  bool FPrinting = false;
  TReaderOptions FOptions;
  TCommandList FCommands;
  TImageViewer* FView = nullptr;
  std::unique_ptr<TSpreadDisplay> FDisplay;
  std::unique_ptr<TNavigator> FNavigator;
  std::unique_ptr<TBookLoader> FLoader;
  std::unique_ptr<TKeyDispatcher> FKeys;
  std::unique_ptr<TMainMenus> FMenus;
  std::unique_ptr<TUpdateCheck> FUpdateCheck;
  std::unique_ptr<THistoryMenus> FHistoryMenus;
  std::unique_ptr<TPageExport> FExport;
  std::unique_ptr<TPointer> FPointer;
  std::unique_ptr<TLeapMotion> FLeapMotion;
  std::unique_ptr<TWindowModes> FModes;
  std::unique_ptr<TThumbStrip> FThumbs;
  std::unique_ptr<TPageSlider> FSlider;
  QPointer<TPasswordDlg> FPasswordDlg;
  QTimer FTick;
  QTimer FTimerPageNum;
  QTimer FSlideshow;
  bool FIdleQueued = false;
  bool FRefreshQueued = false;
  std::vector<std::string> FCommandLine;
};

}  // namespace brivell
