#pragma once
// What each feature class of the window may use of it. TMainForm implements every interface
// here; a feature class holds only its own, so what it reaches of the window is written down
// in one place and nothing else (the other features' state, the engine's loading, the
// settings) is in reach by accident. User-interface thread only.

#include <string>

#include "main/Commands.h"
#include "main/ReaderCore.h"
#include "reader/ReaderOptions.h"

class QTimer;
class QWidget;

namespace brivell {

class TConfig;
class TImageViewer;
class TMainMenus;
class TNavigator;
class TPasswordDlg;
class TPointer;
class TSpreadDisplay;
class TThumbStrip;
class TPageSlider;

// The window as a parent of dialogs and menus and as the context of queued calls.
class IWindowWidget {
 public:
  virtual ~IWindowWidget() = default;
  virtual QWidget& Window() = 0;
};

// TNavigator: showing pages, turning, scrolling and zooming.
class INavigatorHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual IBookPipeline& Book() = 0;
  virtual TSpreadDisplay& Display() = 0;
  virtual const TReaderOptions& Options() const = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  // "zoomreset", read at each page change.
  virtual TConfig& Settings() = 0;
  // One pass of the idle work (command updates, the idle pump).
  virtual void IdlePass() = 0;
  // DisplayPage has shown the requested image Index: the slider follows it, and the strip
  // centres its row when SyncThumbnails.
  virtual void PageShown(int Index, bool SyncThumbnails) = 0;
};

// TSpreadDisplay: the engine's display frame on the page view, the caption and overlays.
class IDisplayHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual IBookPipeline& Book() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual const TReaderOptions& Options() const = 0;
  virtual ILoadDriver& Driver() = 0;
  virtual QTimer& TimerPageNum() = 0;
  // Queues the preparation of the spreads around the current one.
  virtual void PostRefreshCache() = 0;
};

// TBookLoader: dialogs, drops, the error box, the password prompt, the progress layer.
class ILoaderHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual ILoadDriver& Driver() = 0;
  virtual TConfig& Settings() = 0;
  virtual TPasswordDlg& PasswordDlg() = 0;
  virtual std::string Tr(const std::string& Text) const = 0;
  // acAutoColors: the open dialog's preview follows it.
  virtual TCommand& Command(TCommandId Id) = 0;
  // Lets pending animations finish before the open dialog loads a preview.
  virtual void FinishAnimations() = 0;
};

// TKeyDispatcher: the application-wide key and button hook.
class IKeyHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual TMainMenus& Menus() = 0;
  virtual const TReaderOptions& Options() const = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  virtual TCommandList& Commands() = 0;
  virtual void IdlePass() = 0;
  // The strip takes the scroll keys while it has the focus.
  virtual TThumbStrip& ThumbStrip() = 0;
};

// TPageExport: saving, copying and printing pages.
class IExportHost : public virtual IWindowWidget {
 public:
  virtual IBookPipeline& Book() = 0;
  virtual TImageViewer& View() = 0;
  // "lastsavefolder".
  virtual TConfig& Settings() = 0;
  virtual std::string Tr(const std::string& Text) const = 0;
  // The window's error box.
  virtual void ShowError(const std::string& Text) = 0;
  // The user agreed to close the window.
  virtual bool Closing() const = 0;
  // A print job runs: the window is not idle (no load, no second job).
  virtual void SetPrinting(bool Printing) = 0;
  // Lets pending events and animations run during a long job.
  virtual void FinishAnimations() = 0;
};

// TPointer: mouse, pen and touch on the page view.
class IPointerHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual IBookPipeline& Book() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual const TReaderOptions& Options() const = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  // "smallcursor", "magnifierwidth", "magnifierheight".
  virtual TConfig& Settings() = 0;
  virtual void IdlePass() = 0;
};

// TLeapMotion: hand tracking; its gestures reach the page view and the page commands.
class ILeapMotionHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  // FLeaping: the next pointer events come from the hand.
  virtual TPointer& Pointer() = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  // The window's error box.
  virtual void ShowError(const std::string& Text) = 0;
};

// TWindowModes: full screen, full desktop, placement, the top band, scroll bars, resizing.
class IWindowModesHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual IBookPipeline& Book() = 0;
  virtual ILoadDriver& Driver() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual TSpreadDisplay& Display() = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  // Placement, mode and band options are written the moment they change.
  virtual TConfig& Settings() = 0;
  // The top band: menu bar and toolbar, shown and hidden together.
  virtual QWidget& TopBand() = 0;
  // The page view's side tabs and other overlays placed again after a resize.
  virtual void PlaceOverlays() = 0;
};

// TThumbStrip: the thumbnail strip at the left edge, its generation and input.
class IThumbHost : public virtual IWindowWidget {
 public:
  virtual TImageViewer& View() = 0;
  virtual IBookPipeline& Book() = 0;
  virtual ILoadDriver& Driver() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual TSpreadDisplay& Display() = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
  // "thumbviewsize".
  virtual TConfig& Settings() = 0;
  // The user agreed to close the window: generation stops before the next image.
  virtual bool Closing() const = 0;
  // Generation runs: the window is not idle and the strip and slider commands are disabled.
  virtual void SetGeneratingThumbnails(bool Generating) = 0;
  // Ends a suspended redraw of the page view (queued).
  virtual void PostEndUpdate() = 0;
};

// TPageSlider: the page slider panel at the bottom.
class ISliderHost : public virtual IWindowWidget {
 public:
  virtual IBookPipeline& Book() = 0;
  virtual TNavigator& Navigator() = 0;
  virtual TCommand& Command(TCommandId Id) = 0;
};

// TMainMenus: the menu band, toolbar and context menu over the commands.
class IMenusHost : public virtual IWindowWidget {
 public:
  virtual TCommand& Command(TCommandId Id) = 0;
  virtual std::string Tr(const std::string& Text) const = 0;
};

// TConfigDlg: the settings dialog and its shortcut editor. Each change is stored by the
// dialog and applied here at once.
class IConfigHost : public virtual IWindowWidget {
 public:
  virtual TConfig& Settings() = 0;
  virtual std::string Tr(const std::string& Text) const = 0;
  virtual const TReaderOptions& Options() const = 0;
  // The window's error box.
  virtual void ShowError(const std::string& Text) = 0;
  // Applies a changed set of the options the window holds to the engine, the page view and
  // the timers at once; the window's bounds and modes are left as they are.
  virtual void ApplyChangedOptions(const TReaderOptions& Options) = 0;
  // "showtoolbar" and "keeptoolbarvisible": the panel follows the one of the current mode.
  virtual void SetToolbarOptions(bool ShowToolbar, bool KeepToolbarVisible) = 0;
  virtual void SetSmallCursor(bool Small) = 0;
  virtual bool SmallCursor() const = 0;
  // The commands and the menu bar whose tree the shortcut editor shows.
  virtual TCommandList& Commands() = 0;
  virtual TMainMenus& Menus() = 0;
  // Every option and the stored shortcuts from the store again, the recent and bookmark menus
  // rebuilt (the dialog's Reset).
  virtual void LoadSettings() = 0;
};

}  // namespace brivell
