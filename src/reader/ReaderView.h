#pragma once
// IReaderView: the one interface through which the reader engine reaches a user interface.
// The window implements it (TMainForm); the engine never names the window. Everything here is
// called on the user-interface thread.

#include <cstdint>
#include <string>

#include "brivellutils/Bitmap32.h"

namespace brivell {

// One spread: the indices of its first and second image (-1 when it shows one image).
struct TSpreadRef {
  int img1 = -1;
  int img2 = -1;
};

// The grouping options of the spreads, as the view's commands have them checked.
struct TSpreadLayout {
  bool DoublePage = false;
  bool Cover = false;
  bool ForwardOnePage = false;
  bool JapaneseMode = false;
};

class IReaderView {
 public:
  virtual ~IReaderView() = default;

  // Empties the page view (before the book's entries go).
  virtual void ClearView() = 0;
  // Shows image Index (its spread): prepares, fits, draws, caption and page number.
  virtual void DisplayPage(int32_t Index, bool SyncThumbnails) = 0;
  // The spread grouping the view's commands ask for.
  virtual TSpreadLayout SpreadLayout() const = 0;
  // Removes every thumbnail of the strip (the book's entries go next).
  virtual void ClearThumbnails() = 0;
  // Generates the thumbnails of the book when the strip is visible.
  virtual void GenerateThumbnails() = 0;
  // Refreshes the caption and the page-number overlay.
  virtual void ShowPageInfo() = 0;
  // Japanese mode for the book being loaded (its ComicInfo.xml asks for right to left), or,
  // false, back to the user's own choice; the spreads are grouped afterwards.
  virtual void SetBookRightToLeft(bool RightToLeft) = 0;

  // The window to the front (a load was asked for from outside).
  virtual void BringToFront() = 0;
  // Thumbnail generation or printing runs.
  virtual bool Busy() const = 0;
  // The user agreed to close the view.
  virtual bool Closing() const = 0;
  // Processes pending window events (repaint, input) and finishes running animations.
  virtual void ProcessPendingEvents() = 0;
  // Timers and queued work: the page-number overlay's timer, filling the cache window.
  virtual void StartPageNumberTimer() = 0;
  virtual void PostCacheRefresh() = 0;
  // Rebuilds the recent-book menus and the context menu.
  virtual void RebuildRecentMenus() = 0;
  // The folder the open dialogs start in when "lastopenfolder" is not stored.
  virtual void SetOpenDialogFolder(const std::string& Folder) = 0;

  // The modal error box "Error when loading file %s" for FileName (translated), or a
  // warning box.
  virtual void ShowLoadingError(const std::string& FileName, bool Warning) = 0;
  // The password prompt, pre-filled with Password; Password then holds the edit text. True
  // when confirmed.
  virtual bool RunPasswordDialog(std::string& Password) = 0;
  // The progress overlay (layer 2): caption drawn on the overlay bitmap, shown, redrawn in
  // place as the bar grows, hidden.
  virtual void DrawProgressText(TBitmap32& Bitmap, const std::string& Text) = 0;
  virtual void ShowProgress(TBitmap32& Bitmap) = 0;
  virtual void UpdateProgress(TBitmap32& Bitmap) = 0;
  virtual void HideProgress() = 0;
};

}  // namespace brivell
