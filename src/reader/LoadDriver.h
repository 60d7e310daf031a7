#pragma once
// TLoadDriver: the toolkit-free load driver of the reader engine. It holds the loading flags,
// replaces the entries of the book (TBook, owned by the engine) with the pages of a list of
// paths (AutoLoadArchives, LoadArchives), answers the sources' password requests
// and progress reports, and runs "Load next/previous file".
//
// Everything runs on the user-interface thread. What only a window can do (draw, show a
// dialog or an error box, process pending events, lay out and display pages) goes through
// ILoadWindow; history rows and the "lastopenfolder" option through ILoadSettings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/Book.h"
#include "reader/ProgressOverlay.h"
#include "reader/ReaderOptions.h"
#include "sources/ImageArchive.h"
#include "sources/LoadContext.h"

namespace brivell {

// The window side of loading. Every call comes from the user-interface thread. Every method
// is pure: an implementation that misses one does not compile.
class ILoadWindow {
 public:
  virtual ~ILoadWindow() = default;
  virtual void BringToFront() = 0;
  // No thumbnail generation and no printing running (loading is checked by the driver).
  virtual bool IsIdle() = 0;
  // Stores the reading position of the displayed book (history).
  virtual void StoreReadingPosition() = 0;
  // Clears the spreads and removes the thumbnail strip's layers.
  virtual void ClearPages() = 0;
  // Drops the prepared bitmaps of every spread still in the page list.
  virtual void DropPreparedBitmaps() = 0;
  // Processes pending window events (repaint, input) between long steps.
  virtual void ProcessMessages() = 0;
  // Groups the book into spreads.
  virtual void RecalcPages() = 0;
  // Shows image Index; it becomes the book's current image.
  virtual void DisplayPage(int32_t Index, bool SyncThumbnails) = 0;
  // Generates thumbnails when the strip is visible.
  virtual void GenerateThumbnails() = 0;
  virtual void EnablePageNumberTimer() = 0;
  // Rebuilds the recent-book menus and then the context menu.
  virtual void RebuildRecentMenus() = 0;
  // Asks for the page cache around the current page to be filled (queued).
  virtual void PostCacheRefresh() = 0;
  // Refreshes caption and page number.
  virtual void RefreshCaption() = 0;
  virtual void RefreshPageInfo() = 0;
  virtual void SetOpenDialogFolder(const std::string& Folder) = 0;
  // A source moved the first entry into an empty book: show it now when no resume is
  // pending and double-page mode is off (the window checks the latter).
  virtual void ShowFirstPageEarly() = 0;
  // The modal error box "Error when loading file %s" (translated), or a warning box.
  virtual void ShowLoadingError(const std::string& FileName, bool Warning) = 0;
  // The password dialog, pre-filled with Password; Password then holds the edit text,
  // confirmed or not (the edit box keeps it between prompts). True when confirmed with OK.
  virtual bool RunPasswordDialog(std::string& Password) = 0;
  // Draws the caption (translated) at (3, 2) in opaque white on the overlay bitmap.
  virtual void DrawProgressText(TBitmap32& Bitmap, const std::string& Text) = 0;
  // Shows the overlay bitmap as layer 2 at the bottom-left of the visible area, or hides it.
  virtual void ShowProgress(TBitmap32& Bitmap) = 0;
  // The overlay bitmap changed (the bar grew): layer 2 shows it as it is now, in place.
  virtual void UpdateProgress(TBitmap32& Bitmap) = 0;
  virtual void HideProgress() = 0;
  // The book being loaded asks to be read right to left (its ComicInfo.xml, with the option
  // "comicinfodirection" on), or, false, the book before it did and this one does not: the
  // window turns Japanese mode on, or back to the user's own choice. Called before the book
  // is grouped into spreads.
  virtual void SetBookRightToLeft(bool RightToLeft) = 0;
};

// History row of a book.
struct TComicRow {
  int32_t Id = 0;
  int32_t LastPage = 0;
};

// The settings store as loading sees it.
class ILoadSettings {
 public:
  virtual ~ILoadSettings() = default;
  // The history row of Path, created when missing.
  virtual TComicRow OpenComic(const std::string& Path) = 0;
  // Option "lastopenfolder".
  virtual void SetLastOpenFolder(const std::string& Folder) = 0;
};

class TLoadDriver : public ILoadContext {
 public:
  // Book, Window and Settings outlive the driver.
  TLoadDriver(TBook& Book, ILoadWindow& Window, ILoadSettings& Settings);
  ~TLoadDriver() override;

  // Resume step around LoadArchives: with "autoresume" and exactly one path, the book opens
  // at the stored last page. Used by the command line, dropped files and the open commands.
  void AutoLoadArchives(const std::vector<std::string>& Archives,
                        const TOnLoadingError& OnError = {});
  // Replaces the book with the pages of Archives (volume i + 1 for path i). Ignored, after
  // storing the reading position, while another load, thumbnail generation or printing runs.
  void LoadArchives(const std::vector<std::string>& Archives, const TOnLoadingError& OnError = {});

  // "Load next file" (Direction +1) and "Load previous file" (-1): neighbours that fail to
  // load are skipped silently. Returns the path that loaded, or "".
  std::string LoadNeighbourFile(int Direction);
  // Both neighbour commands are enabled exactly when a page is displayed and nothing runs.
  bool NeighbourCommandEnabled();
  bool IsIdle() { return !FArchivesLoading && FWindow.IsIdle(); }

  // The book is cleared and freed (the window's destruction, tests).
  void ClearBook();

  // ILoadContext
  void EnterPasswordScope() override;
  void LeavePasswordScope() override;
  int AskPassword(std::string& Password) override;
  int ProgressOverlay(const void* Sender, bool Total, int64_t Value) override;
  void HideProgress() override;
  void ProcessMessages() override { FWindow.ProcessMessages(); }
  bool Closing() const override { return FClosing; }
  bool AlphabeticSort() const override { return FOptions.FAlphabeticSort; }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override;
  size_t ImageCount() const override { return FBook.Count(); }
  void ShowFirstPageEarly() override;
  void RefreshPageInfo() override { FWindow.RefreshPageInfo(); }
  int32_t OpenComic(const std::string& FileName) override;
  void ShowLoadingError(const std::string& FileName, bool Warning) override;
  void ComicInfoRead(const TComicInfo& Info) override;

  TBook& Book() { return FBook; }
  const TBook& Book() const { return FBook; }

  // The loading state.
  bool FArchivesLoading = false;
  bool FSelectingFile = false;
  bool FPasswordDefined = false;
  int32_t FPasswordCount = 0;
  bool FResuming = false;
  bool FClosing = false;
  // The first ComicInfo.xml a source reported during the current load.
  std::optional<TComicInfo> FComicInfo;
  // The book shown reads right to left because its ComicInfo.xml asked for it.
  bool FBookRightToLeft = false;
  // The loading options ("folderrecursion", "searchforarchives", "alphabeticsort",
  // "autoresume", "autoloadnextfile", "comicinfodirection"); TReader::ApplyOptions sets them.
  TLoadOptions FOptions;

  // The password dialog's edit text, kept between prompts.
  std::string FPasswordText;
  TProgressOverlay FProgress;

 private:
  void LoadArchive(const std::string& ArchiveName, int32_t Volume, const TOnLoadingError& OnError);
  void AddPath(const std::string& Path, int32_t Volume, const TOnLoadingError& OnError);
  // Tells the window the reading direction of the book just loaded (see SetBookRightToLeft).
  void ApplyBookDirection();

  TBook& FBook;
  ILoadWindow& FWindow;
  ILoadSettings& FSettings;
};

}  // namespace brivell
