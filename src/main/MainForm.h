#pragma once
// TMainForm: the reader window. It owns the engine (and through it the book), the command
// table, the page view, and implements IReaderView, the engine's one way to the user
// interface, by handing each call to the feature class that does the work: TNavigator (showing
// pages, turning, scrolling, the idle pump), TSpreadDisplay (drawing the spread and its overlays),
// TBookLoader (opening books, password, progress), TKeyDispatcher (the application-wide key
// and button hook) and the menus. Everything here runs on the user-interface thread.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/SettingsWindow.h"
#include "main/Commands.h"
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

enum class TMouseState { msNormal, msDraging, msWheeling, msScrolling, msZooming };

// The window's reading state; the feature classes read and write it. The options are not
// here: they are read once per LoadSettings into TReaderOptions (Options()).
struct TReaderState {
  bool FClosing = false;
  bool FGeneratingThumbnails = false;
  bool FPrinting = false;

  // Scrolling and page turning.
  TMouseState FMouseState = TMouseState::msNormal;
  int FScrollByX = 0, FScrollByY = 0;
  int64_t FPerfFrequency = 0, FPerfCounter = 0;
  int FScrollStopCount = 0;
  int FScrollState = 0;
  bool FProcessMess = false;
  bool FDisplayingPage = false;
  int FZoomWidth = 0;

  // Drawing.
  int FDisplayBitmapCount = 0;
};

class TMainForm : public QMainWindow, public IReaderView {
  Q_OBJECT
 public:
  // Takes the core objects; Core.Config must outlive the window.
  explicit TMainForm(TReaderCore Core, QWidget* Parent = nullptr);
  ~TMainForm() override;

  TReaderState& State() { return FState; }
  // The options as read by the last LoadSettings; the fit and filter commands keep
  // Pipeline.FFit and Pipeline.FFilter up to date.
  TReaderOptions& Options() { return FOptions; }
  TCommandList& Commands() { return FCommands; }
  TCommand& Command(TCommandId Id) { return FCommands[Id]; }
  TImageViewer& View() { return *FView; }
  TNavigator& Navigator() { return *FNavigator; }
  TSpreadDisplay& Display() { return *FDisplay; }
  TBookLoader& Loader() { return *FLoader; }
  TMainMenus& Menus() { return *FMenus; }
  TUpdateCheck& UpdateCheck() { return *FUpdateCheck; }
  IBookPipeline& Book() { return *FCore.Engine; }
  ILoadDriver& Driver() { return *FCore.Engine; }
  TConfig& Settings() { return *FCore.Config; }
  TPasswordDlg& PasswordDlg();
  QTimer& TimerPageNum() { return FTimerPageNum; }
  QTimer& SlideshowTimer() { return FSlideshow; }
  // Runs while a new view size settles; its end draws the spread again.
  const QTimer& ResizeRedisplayTimer() const { return FResizeRedisplay; }

  // The translation of a text through the active catalogue.
  std::string Tr(const std::string& Text) const;

  // No load, no thumbnail generation, no printing.
  bool IsIdle() const;
  // Reads every option once (ReadReaderOptions) under one lock of the store, applies it to
  // the engine, the commands and the window, then the stored shortcuts. What cannot be read
  // keeps its default and is reported in the error box.
  void LoadSettings();
  void ApplyShortcuts();
  // The options in the store's order: fit and filter first, the full-screen or full-desktop
  // command last; commands are checked, not executed, except those two modes.
  void ApplyOptions(const TReaderOptions& Options);
  // Commands and menu headings through the catalogue.
  void Translate();

  // Private messages of the window, delivered as queued calls.
  void PostLoadArchive();   // 1025: open the command line
  void PostEndUpdate();     // 1026: end a suspended redraw
  void PostRefreshCache();  // 1027: prepare the spreads around the current one

  // The paths given on the command line (message 1025 opens them).
  void SetCommandLine(std::vector<std::string> Paths) { FCommandLine = std::move(Paths); }

  // One pass of the idle work: command updates and the idle pump.
  void IdlePass();

  // IReaderView: what the engine asks of the window, handed on to the feature classes.
  void ClearView() override;
  void DisplayPage(int32_t Index, bool SyncThumbnails) override;
  TSpreadLayout SpreadLayout() const override;
  void ShowPageInfo() override;
  void BringToFront() override;
  bool Busy() const override { return FState.FGeneratingThumbnails || FState.FPrinting; }
  bool Closing() const override { return FState.FClosing; }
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
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void BindHandlers();
  void WMLoadArchive();

  TReaderCore FCore;
  TReaderState FState;
  TReaderOptions FOptions;
  TCommandList FCommands;
  TImageViewer* FView = nullptr;
  std::unique_ptr<TSpreadDisplay> FDisplay;
  std::unique_ptr<TNavigator> FNavigator;
  std::unique_ptr<TBookLoader> FLoader;
  std::unique_ptr<TKeyDispatcher> FKeys;
  std::unique_ptr<TMainMenus> FMenus;
  std::unique_ptr<TUpdateCheck> FUpdateCheck;
  QPointer<TPasswordDlg> FPasswordDlg;
  QTimer FTick;
  QTimer FTimerPageNum;
  QTimer FSlideshow;
  QTimer FResizeRedisplay;
  bool FIdleQueued = false;
  bool FRefreshQueued = false;
  std::vector<std::string> FCommandLine;
};

}  // namespace brivell
